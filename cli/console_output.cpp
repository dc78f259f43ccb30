/*
 * Writes the batch driver's log and its audio messages. Log and LogGroup take the mutex, print
 * each line through PrintLine with a running number and a timestamp, then call FlushLog to check
 * that the stream still accepts output. After the first flush or stream error, m_bOutLost silences
 * every later line, and only an errno other than EPIPE is reported on stderr. ShowAudioMessage
 * filters libsox's messages by their text and, unless verbose, shows each chain's clipping only
 * once.
 */
#include "cli/console_output.h"

#include "platform/log_line.h"
#include "platform/message_box.h"

#include <cerrno>
#include <cstring>

void CConsoleOutput::PrintLine(const std::string& time, const std::string& text)
{
    // Lines that come after the output was lost return before the counter moves, so the numbering
    // stops with the last line written.
    if (m_bOutLost)
        return;
    // The counter is raised before printing, so the first line is numbered 1.
    ++m_nLines;
    std::fprintf(m_pOut, "%s%s %s\n", platform::LogNumberText(m_nLines).c_str(), time.c_str(),
                 platform::OneLineText(text).c_str());
}

void CConsoleOutput::FlushLog()
{
    // Returns at once when the output is already lost, or when the flush succeeded and the stream
    // has no error flag set. Only the first failure reaches the lines below.
    if (m_bOutLost || (std::fflush(m_pOut) == 0 && !std::ferror(m_pOut)))
        return;
    // errno is saved before any other call can overwrite it.
    const int error = errno;
    m_bOutLost = true;
    // EPIPE means the reader closed the pipe, which is not treated as an error worth reporting.
    if (error != EPIPE)
    {
        std::fprintf(m_pErr, "sonoria-batch: the log could not be written: %s\n",
                     std::strerror(error));
        std::fflush(m_pErr);
    }
}

void CConsoleOutput::Log(int, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    PrintLine(platform::LogTimeText(), text);
    FlushLog();
}

void CConsoleOutput::LogGroup(const std::vector<LogEntry>& lines)
{
    std::lock_guard lock(m_mutex);
    for (const LogEntry& line : lines)
        PrintLine(line.time, line.text);
    FlushLog();
}

int CConsoleOutput::MessageBox(const std::string& text, unsigned flags)
{
    return platform::ShowMessageBox(text, flags);
}

void CConsoleOutput::ShowAudioMessage(const AudioMessage& message)
{
    std::lock_guard lock(m_mutex);
    // Told by its text: the effect's name libsox gives may be another chain's when chains run
    // side by side.
    if (message.text.find("must be less than half the sample-rate") != std::string::npos &&
        !m_bVerbose)
        return;
    const bool clipping = message.text.find(" clipped ") != std::string::npos;
    const std::string source = platform::OneLineText(message.source);
    if (clipping && !m_bVerbose)
    {
        // insert returns false for a chain that is already in the set, so every clipping message
        // after a chain's first one returns here.
        if (!m_clipShown.insert(message.chain).second)
            return;
        std::fprintf(m_pErr, "sonoria-batch: %s: %s\n", source.c_str(),
                     platform::OneLineText(message.text).c_str());
    }
    else if (m_bVerbose)
    {
        std::fprintf(m_pErr, "sonoria-batch: %s%s%s: %s\n", source.c_str(),
                     source.empty() ? "" : ": ", message.origin.c_str(),
                     platform::OneLineText(message.text).c_str());
    }
    std::fflush(m_pErr);
}
