// A run's task reports put in list order, however many tasks convert at once: the first
// unfinished task's reports reach the output as they happen, as with one job; a later task's
// are held until every earlier task has finished, then reach the output together, each line
// with the time it was logged at. So the log reads as one job writes it.
#pragma once

#include "engine/conversion_output.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class COrderedOutput
{
public:
    explicit COrderedOutput(IConversionOutput& output) : m_output(output) {}
    COrderedOutput(const COrderedOutput&) = delete;
    COrderedOutput& operator=(const COrderedOutput&) = delete;

    // The reports of task index (from 0), from any thread; each task's own in the order made.
    void TaskBegins(int index, int count);
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination);
    void DestinationChanged(int index, const std::string& source, const std::string& destination);
    void Log(int index, int level, const std::string& text);
    // The task's last report: once it is the first unfinished one, the next task's come.
    void TaskFinished(int index, int count, const TaskResult& result);
    // A task that was handed out but never began: it holds no later task back.
    void TaskSkipped(int index);

    // The first task whose reports are not all out yet (its reports go out as they happen).
    int FirstUnfinished() const;
    // Sends whatever is still held, in task order, as if every earlier task had finished
    // (for a run that ends with a task that never reported its end).
    void Flush();

private:
    struct Event
    {
        enum class Kind
        {
            Begins,
            Started,
            Destination,
            Line,
            Finished,
            Skipped,
        };
        Kind kind = Kind::Line;
        int count = 0;
        std::string source;
        std::string destination;
        LogEntry line;
        TaskResult result;
    };

    // Takes the lock, times a held line and adds the event.
    void Post(int index, Event event);
    // Under m_mutex: forwards the event of the first unfinished task, or holds a later one's.
    void Add(int index, Event event);
    // Under m_mutex: sends one event; a task's end moves on to the next task's held ones.
    void Send(int index, const Event& event);
    // Under m_mutex: sends the held events of the task that just became the first unfinished
    // one, its lines in one group, and moves on as long as those include its end.
    void ReleaseHeld();

    IConversionOutput& m_output;
    mutable std::mutex m_mutex; // one report at a time reaches the output, in order
    int m_nFirst = 0;
    std::map<int, std::vector<Event>> m_held; // by task index, all above m_nFirst
};
