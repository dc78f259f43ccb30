#include "engine/batch_runner.h"

#include "engine/audio_processor.h"
#include "engine/destination_names.h"
#include "engine/mp3_encoder.h"
#include "engine/tag_copy.h"
#include "engine/wav_reader.h"
#include "platform/file_system.h"
#include "platform/tick.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

using platform::GetTickCount32;
using platform::TickDiff;

using platform::CreateFolderTree;
using platform::FolderOf;
using platform::PathExists;

namespace
{
const std::string SeparatorLine(99, '-');
const char ProcessingErrorLine[] = "An error occurred while processing audio data";

// Removes the file a task created at its destination after a stage was stopped by the bound,
// so that no partial file stays under the final name looking finished. Nothing else is ever
// removed: only the very file the encoder created, while it is still the one at that name.
void RemoveIncompleteFile(CConversionRun& run, const CConversionTask& task)
{
    if (!IsFileAt(task.destination, task.createdFile))
        return;
    if (unlink(task.destination.c_str()) == 0)
        run.Log(LogInfo,
                FormatText("The incomplete file %s was removed.", task.destination.c_str()));
    else
        run.Log(LogError, FormatText("The incomplete file %s could not be removed: %s",
                                     task.destination.c_str(), std::strerror(errno)));
}

// Tells the run's hook that the task has begun: its destination is prepared and its source
// checked (or one of them failed).
void TaskBegun(CConversionRun& run)
{
    if (run.m_taskBegun)
        run.m_taskBegun();
}

// Starts the task's stages, each with what it works on (the processing stage its chain, the
// encoder the processed ring), then performs the reading step on the calling thread. The chain
// outlives the stage threads (the caller waits for them).
bool RunTask(CConversionRun& run, CConversionTask& task, CProcessingChain& chain)
{
    ConversionRunState& state = run.m_run;
    CConversionTask::Set(task.readerBusy, true);
    state.processorThread.Release();

    bool result = false;
    try
    {
        if (!chain.Build())
        {
            state.Stop();
            run.Log(LogError, ProcessingErrorLine);
        }
        else
        {
            // Busy before the stage runs: the encoder must never take a processing stage that
            // has not started yet for one that has ended.
            CConversionTask::Set(task.processorBusy, true);
            if (!state.processorThread.Create([&chain] { return chain.Process(); }))
            {
                CConversionTask::Set(task.processorBusy, false);
                throw std::runtime_error("thread");
            }
            state.processorThread.Resume();
            // The encoder starts once the chain stands, so a task whose chain cannot be built
            // leaves no file behind.
            if (state.encoderThread.Create([&run, &task]
                                           { return EncodeTask(run, task, run.ProcessedRing()); }))
            {
                state.encoderThread.Resume();
            }
            else
            {
                state.Stop();
                run.Log(LogError, ProcessingErrorLine);
            }
            result = task.sourceType == FileTypeWav && ReadWav(run, task);
        }
    }
    catch (...)
    {
        state.Stop();
        run.Log(LogError, FormatText("An error occurred while decoding %s", task.source.c_str()));
        result = false;
    }
    CConversionTask::Set(task.readerBusy, false);
    state.samplesReady.Notify();
    return result;
}
} // namespace

PipelineStage WaitOrStopStage(CConversionRun& run, platform::CWorkerThread& thread)
{
    ConversionRunState& state = run.m_run;
    const unsigned timeoutMs = run.m_settings.stageWaitMs;
    if (!thread.IsCreated())
        return PipelineStage::None;
    // Idle time is counted per stage from its last progress. Only time in which the run is not
    // paused and the encoder is not waiting for the disk counts: a task paused near its end
    // would otherwise be cut short while the user is away, and a slow disk is no stopped stage.
    constexpr unsigned slice = 50;
    uint64_t processorSeen = state.processorProgress.load(std::memory_order_relaxed);
    uint64_t encoderSeen = state.encoderProgress.load(std::memory_order_relaxed);
    uint64_t processorIdle = 0; // ms
    uint64_t encoderIdle = 0;
    while (!thread.Wait(slice))
    {
        // Stopped by something else (a failure, the user cancelling): the thread follows by
        // itself within moments, and it is nothing the bound did.
        if (!state.IsRunning())
        {
            thread.Join();
            return PipelineStage::None;
        }
        const uint64_t processorNow = state.processorProgress.load(std::memory_order_relaxed);
        const uint64_t encoderNow = state.encoderProgress.load(std::memory_order_relaxed);
        if (processorNow != processorSeen)
        {
            processorSeen = processorNow;
            processorIdle = 0;
        }
        if (encoderNow != encoderSeen)
        {
            encoderSeen = encoderNow;
            encoderIdle = 0;
        }
        if (state.paused.load(std::memory_order_acquire) ||
            state.encoderWriting.load(std::memory_order_relaxed) ||
            state.waitingForUser.load(std::memory_order_relaxed))
            continue;
        processorIdle += slice;
        encoderIdle += slice;
        // The stages that still run; a stage that is moving keeps the whole pipeline waited for
        // (the other may only be waiting for it).
        const bool processorRuns = !state.processorThread.Wait(0);
        const bool encoderRuns = !state.encoderThread.Wait(0);
        if (!processorRuns && !encoderRuns)
            continue;
        if ((processorRuns && processorIdle < timeoutMs) ||
            (encoderRuns && encoderIdle < timeoutMs))
            continue;
        // The stage that stopped first is the one the other waits for.
        PipelineStage stopped = PipelineStage::Processing;
        if (!processorRuns || (encoderRuns && encoderIdle > processorIdle))
            stopped = PipelineStage::Encoding;
        run.Log(LogError, StageStoppedLine(stopped, timeoutMs));
        state.Stop();
        thread.Join();
        return stopped;
    }
    return PipelineStage::None;
}

std::string StageStoppedLine(PipelineStage stage, unsigned timeoutMs)
{
    const double seconds = timeoutMs / 1000.0;
    return FormatText("The %s stage made no progress for %g %s and was stopped.",
                      stage == PipelineStage::Processing ? "processing" : "encoding", seconds,
                      seconds == 1.0 ? "second" : "seconds");
}

TaskOutcome ConvertTask(CConversionRun& run, CConversionTask task, int index, int count)
{
    ConversionRunState& state = run.m_run;
    IConversionOutput& output = run.Output();

    run.Log(LogInfo, SeparatorLine);
    const uint32_t taskStart = GetTickCount32();
    run.ForgetLastError();
    output.TaskBegins(index, count);

    const std::string folder = FolderOf(task.destination);
    if (!folder.empty() && !platform::IsDirectory(folder) && !CreateFolderTree(folder))
    {
        run.Log(LogError, FormatText("Fail to create folder %s !", folder.c_str()));
        state.Stop();
        TaskBegun(run);
        output.TaskFinished(index, count, {TaskOutcome::NoFolder, run.LastError()});
        return TaskOutcome::NoFolder;
    }
    // Side by side, the name was reserved when the task was handed out.
    if (!run.m_pNames && PathExists(task.destination))
        task.destination = MakeUniqueName(task.destination);

    output.TaskStarted(index, count, task.source, task.destination);
    run.Log(LogInfo, "Start a new converting task.");
    run.Log(LogInfo, FormatText("Source:  %s.", task.source.c_str()));
    run.Log(LogInfo, FormatText("Destination: %s.", task.destination.c_str()));

    state.currentDone = 0;
    state.currentSeconds = 0;
    state.taskStartTick = GetTickCount32();
    state.timesSet.store(true, std::memory_order_release);
    run.DecodedRing().Reset();
    run.ProcessedRing().Reset();

    // Open check: the source must be a readable regular file now, before any stage starts (the
    // reader opens it the same way again, so a file that changes kind meanwhile is refused
    // there).
    std::string error;
    const bool readable = platform::IsReadableRegularFile(task.source, &error);
    if (!readable)
    {
        run.Log(LogError, FormatText("File Error: %s", error.c_str()));
        state.Stop();
    }
    TaskBegun(run);

    CProcessingChain chain(run, task);
    if (!readable || !RunTask(run, task, chain))
        state.Stop();
    PipelineStage stopped = WaitOrStopStage(run, state.processorThread);
    if (run.m_processingEnded)
        run.m_processingEnded();
    const PipelineStage encoderStopped = WaitOrStopStage(run, state.encoderThread);
    if (stopped == PipelineStage::None)
        stopped = encoderStopped;
    // Both stage threads have ended: nothing refers to the task copy any more.
    state.processorThread.Release();
    state.encoderThread.Release();
    if (stopped != PipelineStage::None)
        RemoveIncompleteFile(run, task);

    if (!state.IsRunning())
    {
        // The line that says why, not the status line after it.
        const TaskResult result{TaskOutcome::Failed, run.LastError()};
        run.Log(LogError, "Converting status: ERROR.");
        output.TaskFinished(index, count, result);
        return TaskOutcome::Failed;
    }
    // The encoder put the source's tags in front of the audio. Tags it could not copy are one
    // line, after the stages and before the task's times, and never fail the conversion.
    if (!task.tagsNotCopied.empty())
        run.Log(LogInfo, TagWarningLine(task.tagsNotCopied));
    const float elapsed = static_cast<float>(TickDiff(GetTickCount32(), taskStart) / 1000.0);
    // Printed from 32-bit floats, as the figures are kept.
    run.Log(LogInfo,
            FormatText("Time elapsed %.2f secs, speed %.2fx.", static_cast<double>(elapsed),
                       static_cast<double>(state.currentSeconds.load() / elapsed)));
    run.Log(LogInfo, "Converting status: OK.");
    output.TaskFinished(index, count, {TaskOutcome::Converted, {}});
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
