// Where the conversion engine reports a run: one operation per event, in the engine's own
// terms. The progress window implements it with its own messages, the batch driver prints,
// tests record. Called from the engine's threads; an implementation must be thread-safe.
// How an output shows the events (timers, columns, titles) is its own business.
#pragma once

#include <string>
#include <vector>

// Log levels.
inline constexpr int LogInfo = 0;
inline constexpr int LogError = 2;

// A log line held back until the tasks before its own have ended; time is the wall-clock time
// it was logged at ("%02d:%02d:%02d").
struct LogEntry
{
    int level = LogInfo;
    std::string text;
    std::string time;
};

// How a task of a run ended.
enum class TaskOutcome
{
    Converted,
    Failed,   // its status line says "ERROR"; the run ends
    NoFolder, // the destination folder could not be created; the run ends at once
};

// A task's end: its outcome and, unless it was converted, the last error line the task logged
// before its status line (empty when none was, as when the user cancelled).
struct TaskResult
{
    TaskOutcome outcome = TaskOutcome::Converted;
    std::string reason;
};

class IConversionOutput
{
public:
    virtual ~IConversionOutput() = default;

    // The runner turns to task index (from 0) of count, before its destination is prepared.
    virtual void TaskBegins(int index, int count) = 0;
    // The task's source and its destination as it will be written (the free name chosen).
    virtual void TaskStarted(int index, int count, const std::string& source,
                             const std::string& destination) = 0;
    // The task of that source is written under another name than TaskStarted gave: that name
    // was taken after it was chosen, and the encoder took the next free one.
    virtual void DestinationChanged(const std::string& /*source*/,
                                    const std::string& /*destination*/)
    {
    }
    // The task has ended, after its last log line (its status line).
    virtual void TaskFinished(int index, int count, const TaskResult& result) = 0;
    // One log line; returns at once.
    virtual void Log(int level, const std::string& text) = 0;
    // Lines of one task that were held back until the tasks before it ended, shown together (no
    // other line between them), in order, each with the time it was logged at. An output that
    // shows no time shows them as separate lines.
    virtual void LogGroup(const std::vector<LogEntry>& lines)
    {
        for (const LogEntry& line : lines)
            Log(line.level, line.text);
    }
    // The current task's and the whole run's percentage. With wait the call returns once the
    // output has shown them; without, at once.
    virtual void Progress(float currentPercent, float overallPercent, bool wait) = 0;
    // The run finished with every task converted (not after a failure or cancellation).
    virtual void RunFinished() = 0;
    // Shows a box owned by the output's window and waits until the user closes it.
    virtual int MessageBox(const std::string& text, unsigned flags) = 0;
};

// The window title while task index (from 0) of count runs.
std::string ConvertingTitle(int index, int count);
