#include "cli/console_output.h"

#include "platform/log_line.h"
#include "platform/message_box.h"

void CConsoleOutput::Log(int, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    ++m_nLines;
    std::fprintf(m_pOut, "%s%s %s\n", platform::LogNumberText(m_nLines).c_str(),
                 platform::LogTimeText().c_str(), platform::OneLineText(text).c_str());
    std::fflush(m_pOut);
}

int CConsoleOutput::MessageBox(const std::string& text, unsigned flags)
{
    return platform::ShowMessageBox(text, flags);
}
