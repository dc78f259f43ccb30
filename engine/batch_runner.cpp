#include "engine/batch_runner.h"

#include "engine/audio_processor.h"
#include "engine/mp3_encoder.h"
#include "engine/wav_reader.h"
#include "platform/tick.h"
#include "settings/app_settings.h"

#include <stdexcept>

using platform::GetTickCount32;
using platform::TickDiff;

using platform::CreateFolderTree;
using platform::FolderOf;
using platform::PathExists;

namespace
{
const std::string SeparatorLine(99, '-');
} // namespace

std::string MakeUniqueName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken)
{
    const std::string stem = platform::StemOf(path);
    const std::string ext = platform::ExtensionOf(path);
    for (int n = 2;; ++n)
    {
        std::string candidate = FormatText("%s (%d)%s", stem.c_str(), n, ext.c_str());
        if (taken ? !taken(candidate) : !PathExists(candidate))
            return candidate;
    }
}

bool CDestinationNames::Taken(const std::string& name) const
{
    return m_given.count(name) != 0 || PathExists(name);
}

std::string CDestinationNames::Give(const std::string& wanted, bool wantedMayDo)
{
    std::lock_guard lock(m_mutex);
    std::string name = wantedMayDo && !Taken(wanted)
                           ? wanted
                           : MakeUniqueName(wanted, [this](const std::string& candidate)
                                            { return Taken(candidate); });
    m_given.insert(name);
    return name;
}

std::string CDestinationNames::Reserve(const std::string& wanted)
{
    return Give(wanted, true);
}

std::string CDestinationNames::ReserveVariant(const std::string& wanted)
{
    return Give(wanted, false);
}

void WaitOrStopStage(platform::CWorkerThread& thread, ConversionRunState& run, unsigned timeoutMs)
{
    if (!thread.IsCreated())
        return;
    // Only time the run is not paused counts: a task paused near its end would otherwise be
    // cut short while the user is away.
    constexpr unsigned slice = 50;
    unsigned waited = 0;
    while (!thread.Wait(slice))
    {
        if (!run.paused.load(std::memory_order_acquire))
            waited += slice;
        if (waited >= timeoutMs)
        {
            run.Stop();
            thread.Join();
            return;
        }
    }
}

bool RunTask(CConvProgBase& prog, CConversionTask& task)
{
    ConversionRunState& run = prog.m_run;
    CConversionTask::Set(task.readerBusy, true);
    run.processorThread.Release();

    bool result = false;
    // Open check: the source must be a readable regular file now, before any stage starts
    // (the reader opens it the same way again, so a file that changes kind meanwhile is
    // refused there).
    std::string error;
    if (!platform::IsReadableRegularFile(task.source, &error))
    {
        prog.Log(LogError, FormatText("File Error: %s", error.c_str()));
        run.Stop();
        CConversionTask::Set(task.readerBusy, false);
        run.samplesReady.Notify();
        return false;
    }

    try
    {
        if (task.needsProcessing)
        {
            task.encoderInput = prog.m_pProcessedRing;
            if (!run.processorThread.Create([&prog, &task] { return ProcessTask(prog, task); }))
                throw std::runtime_error("thread");
            run.processorThread.Resume();
        }
        else
        {
            task.encoderInput = prog.m_pDecodedRing;
            if (!run.encoderThread.Create([&prog, &task] { return EncodeTask(prog, task); }))
                throw std::runtime_error("thread");
            run.encoderThread.Resume();
        }
        result = task.sourceType == FileTypeWav && ReadWav(prog, task);
    }
    catch (...)
    {
        run.Stop();
        prog.Log(LogError, FormatText("An error occurred while decoding %s", task.source.c_str()));
        result = false;
    }
    CConversionTask::Set(task.readerBusy, false);
    run.samplesReady.Notify();
    return result;
}

TaskOutcome ConvertTask(CConvProgBase& prog, CConversionTask task, int index, int count)
{
    ConversionRunState& run = prog.m_run;
    IConversionOutput& output = prog.Output();

    prog.Log(LogInfo, SeparatorLine);
    const uint32_t taskStart = GetTickCount32();
    output.TaskBegins(index, count);

    const std::string folder = FolderOf(task.destination);
    if (!folder.empty() && !PathExists(folder) && !CreateFolderTree(folder))
    {
        prog.Log(LogError, FormatText("Fail to create folder %s !", folder.c_str()));
        run.Stop();
        return TaskOutcome::NoFolder;
    }
    // Side by side, the name was reserved when the task was handed out.
    if (!prog.m_pNames && PathExists(task.destination))
        task.destination = MakeUniqueName(task.destination);

    output.TaskStarted(index, count, task.source, task.destination);
    prog.Log(LogInfo, "Start a new converting task.");
    prog.Log(LogInfo, FormatText("Source:  %s.", task.source.c_str()));
    prog.Log(LogInfo, FormatText("Destination: %s.", task.destination.c_str()));

    run.currentDone = 0;
    run.currentSeconds = 0;
    run.taskStartTick = GetTickCount32();
    prog.m_pDecodedRing->Reset();
    prog.m_pProcessedRing->Reset();

    if (!RunTask(prog, task))
        run.Stop();
    if (task.needsProcessing)
        WaitOrStopStage(run.processorThread, run, prog.m_nStageWaitMs);
    WaitOrStopStage(run.encoderThread, run, prog.m_nStageWaitMs);
    // Both stage threads have ended: nothing refers to the task copy any more.
    run.processorThread.Release();
    run.encoderThread.Release();

    if (!run.IsRunning())
    {
        prog.Log(LogError, "Converting status: ERROR.");
        return TaskOutcome::Failed;
    }
    const float elapsed = static_cast<float>(TickDiff(GetTickCount32(), taskStart) / 1000.0);
    // Printed from 32-bit floats, as the figures are kept.
    prog.Log(LogInfo,
             FormatText("Time elapsed %.2f secs, speed %.2fx.", static_cast<double>(elapsed),
                        static_cast<double>(run.currentSeconds.load() / elapsed)));
    prog.Log(LogInfo, "Converting status: OK.");
    return TaskOutcome::Converted;
}

void LogTotals(IConversionOutput& output, uint32_t startTick, float convertedSeconds)
{
    output.Log(LogInfo, SeparatorLine);
    const float total = static_cast<float>(TickDiff(GetTickCount32(), startTick) / 1000.0);
    output.Log(LogInfo, FormatText("Total time elapsed %.2f secs, overall speed %.2fx.",
                                   static_cast<double>(total),
                                   static_cast<double>(convertedSeconds / total)));
}

int RunBatch(CConvProgBase* pProg, unsigned startDelayMs)
{
    CConvProgBase& prog = *pProg;
    ConversionRunState& run = prog.m_run;
    IConversionOutput& output = prog.Output();

    if (startDelayMs)
        platform::SleepMs(startDelayMs);
    output.StartColumnTimer(1000);
    run.batchStartTick = GetTickCount32();
    run.taskIndex = 0;

    const int taskCount = static_cast<int>(run.tasks.size());
    while (run.taskIndex < taskCount && run.IsRunning())
    {
        const int index = run.taskIndex;
        if (ConvertTask(prog, run.tasks[static_cast<size_t>(index)], index, taskCount) ==
            TaskOutcome::NoFolder)
            break;
        ++run.taskIndex;
    }

    if (run.IsRunning())
    {
        if (taskCount > 1)
            LogTotals(output, run.batchStartTick, run.overallSeconds.load());
        output.RunFinished();
    }
    return 0;
}

bool StartRun(CConvProgBase& prog, unsigned startDelayMs)
{
    InitAudioProcessing();
    if (!prog.m_pDecodedRing)
        prog.m_pDecodedRing = DecodedRing;
    if (!prog.m_pProcessedRing)
        prog.m_pProcessedRing = ProcessedRing;
    if (!prog.m_nBitRateKbps)
        prog.m_nBitRateKbps = AppSettings.BitRateKbps();
    if (!prog.m_pDecodedRing || !prog.m_pProcessedRing)
        return false;
    ActiveConvProg = &prog;
    prog.m_run.paused = false;
    prog.m_run.running = true;
    if (!prog.m_run.batchThread.Create([&prog, startDelayMs]
                                       { return RunBatch(&prog, startDelayMs); }))
    {
        prog.m_run.running = false;
        return false;
    }
    prog.m_run.batchThread.Resume();
    return true;
}
