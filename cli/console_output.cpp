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

void CConsoleOutput::TaskStarted(int, int, const std::string& source, const std::string&)
{
    std::lock_guard lock(m_mutex);
    m_currentSource = source;
    m_bClipShown = false;
}

void CConsoleOutput::AudioMessage(unsigned /*level*/, const std::string& origin,
                                  const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (origin == "lowpass" && text.find("Nyquist") != std::string::npos && !m_bVerbose)
        return;
    const bool clipping = text.find(" clipped ") != std::string::npos;
    if (clipping && !m_bVerbose)
    {
        if (m_bClipShown)
            return;
        m_bClipShown = true;
        std::fprintf(m_pErr, "sonoria-batch: %s: %s\n",
                     platform::OneLineText(m_currentSource).c_str(),
                     platform::OneLineText(text).c_str());
    }
    else if (m_bVerbose)
    {
        std::fprintf(m_pErr, "sonoria-batch: %s%s%s: %s\n",
                     platform::OneLineText(m_currentSource).c_str(),
                     m_currentSource.empty() ? "" : ": ", origin.c_str(),
                     platform::OneLineText(text).c_str());
    }
    std::fflush(m_pErr);
}
