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

std::string MakeUniqueName(const std::string& path)
{
    const std::string stem = platform::StemOf(path);
    const std::string ext = platform::ExtensionOf(path);
    for (int n = 2;; ++n)
    {
        std::string candidate = FormatText("%s (%d)%s", stem.c_str(), n, ext.c_str());
        if (!PathExists(candidate))
            return candidate;
    }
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
    CurrentTask = &task;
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
    return result;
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
        prog.Log(LogInfo, SeparatorLine);
        const uint32_t taskStart = GetTickCount32();
        output.TaskBegins(run.taskIndex, taskCount);
        CConversionTask task = run.tasks[static_cast<size_t>(run.taskIndex.load())];

        const std::string folder = FolderOf(task.destination);
        if (!folder.empty() && !PathExists(folder) && !CreateFolderTree(folder))
        {
            prog.Log(LogError, FormatText("Fail to create folder %s !", folder.c_str()));
            run.Stop();
            break;
        }
        if (PathExists(task.destination))
            task.destination = MakeUniqueName(task.destination);

        output.TaskStarted(run.taskIndex, taskCount, task.source, task.destination);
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
        CurrentTask = nullptr;

        if (run.IsRunning())
        {
            const float elapsed =
                static_cast<float>(TickDiff(GetTickCount32(), taskStart) / 1000.0);
            // Printed from 32-bit floats, as the figures are kept.
            prog.Log(LogInfo, FormatText("Time elapsed %.2f secs, speed %.2fx.",
                                         static_cast<double>(elapsed),
                                         static_cast<double>(run.currentSeconds.load() / elapsed)));
            prog.Log(LogInfo, "Converting status: OK.");
        }
        else
        {
            prog.Log(LogError, "Converting status: ERROR.");
        }
        ++run.taskIndex;
    }

    if (run.IsRunning())
    {
        if (taskCount > 1)
        {
            prog.Log(LogInfo, SeparatorLine);
            const float total =
                static_cast<float>(TickDiff(GetTickCount32(), run.batchStartTick) / 1000.0);
            prog.Log(LogInfo, FormatText("Total time elapsed %.2f secs, overall speed %.2fx.",
                                         static_cast<double>(total),
                                         static_cast<double>(run.overallSeconds.load() / total)));
        }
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
