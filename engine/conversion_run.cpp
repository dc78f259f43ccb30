/*
 * Builds a lane's run settings from the user's settings and keeps its log, remembering the last
 * error line under a lock because stages log from their own threads.
 */
#include "engine/conversion_run.h"

#include "settings/app_settings.h"

RunSettings RunSettingsOf(const AppSettingsRecord& settings)
{
    // Fields not copied here, such as stageWaitMs and encoderLibrary, keep their defaults.
    RunSettings run;
    run.bitRateKbps = settings.BitRateKbps();
    run.outputFolder = settings.DesDir;
    run.copyTags = settings.CopyTags;
    return run;
}

CConversionRun::CConversionRun(IConversionOutput& output, RunSettings settings)
    : m_settings(std::move(settings)), m_output(output),
      m_pDecoded(std::make_unique<SampleRing>(SampleRingCapacity)),
      m_pProcessed(std::make_unique<SampleRing>(SampleRingCapacity))
{
}

void CConversionRun::Log(int level, const std::string& text)
{
    // Only error lines replace the kept error; every line still goes on to the output.
    if (level == LogError)
    {
        std::lock_guard lock(m_errorMutex);
        m_strLastError = text;
    }
    m_output.Log(level, text);
}

std::string CConversionRun::LastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_strLastError;
}

void CConversionRun::ForgetLastError()
{
    std::lock_guard lock(m_errorMutex);
    m_strLastError.clear();
}
