/*
 * Turns a conversion's window messages into lines on a stdio stream: a log message prints a
 * numbered, timestamped line, the done message sets a flag, and any other message is dropped.
 * Message boxes go straight to ShowMessageBox.
 */
#include "platform/console_sink.h"

#include "platform/log_line.h"
#include "platform/message_box.h"

namespace platform
{

void CConsoleSink::PostMessage(WindowMessage message)
{
    if (message.id == WM_CONV_DONE)
    {
        m_bFinished = true;
        return;
    }
    if (message.id != WM_CONV_LOG)
        return;
    // The lock keeps each line's number in step with the order of the lines when several threads
    // log.
    std::lock_guard lock(m_mutex);
    ++m_nLines;
    std::fprintf(m_pOut, "%s%s %s\n", LogNumberText(m_nLines).c_str(), LogTimeText().c_str(),
                 OneLineText(message.text).c_str());
    // Flushed at once so each line appears even when the output is a pipe or a file.
    std::fflush(m_pOut);
}

void CConsoleSink::SendMessage(WindowMessage message)
{
    // No window waits on the answer, so sending is the same as posting.
    PostMessage(std::move(message));
}

int CConsoleSink::MessageBox(const std::string& text, unsigned flags)
{
    return ShowMessageBox(text, flags);
}

} // namespace platform
