/*
 * Events from any thread are serialized by one mutex. Events for the task at m_nFirst go straight
 * to the output through Send. Events for later tasks are stored in m_held under their index. When
 * the first task finishes or is skipped, m_nFirst advances and ReleaseHeld replays the next task's
 * stored events. It keeps going through each following task whose stored events already include
 * its end.
 */
#include "engine/ordered_output.h"

#include "platform/log_line.h"

void COrderedOutput::TaskBegins(int index, int count)
{
    Post(index, {Event::Kind::Begins, count, {}, {}, {}, {}});
}

void COrderedOutput::TaskStarted(int index, int count, const std::string& source,
                                 const std::string& destination)
{
    Post(index, {Event::Kind::Started, count, source, destination, {}, {}});
}

void COrderedOutput::DestinationChanged(int index, const std::string& source,
                                        const std::string& destination)
{
    Post(index, {Event::Kind::Destination, 0, source, destination, {}, {}});
}

void COrderedOutput::Log(int index, int level, const std::string& text)
{
    Post(index, {Event::Kind::Line, 0, {}, {}, {level, text, {}}, {}});
}

void COrderedOutput::TaskFinished(int index, int count, const TaskResult& result)
{
    Post(index, {Event::Kind::Finished, count, {}, {}, {}, result});
}

void COrderedOutput::TaskSkipped(int index)
{
    Post(index, {Event::Kind::Skipped, 0, {}, {}, {}, {}});
}

void COrderedOutput::Post(int index, Event event)
{
    std::lock_guard lock(m_mutex);
    // A held line keeps the time it was logged at; a live one is timed by the output.
    if (event.kind == Event::Kind::Line && index != m_nFirst)
        event.line.time = platform::LogTimeText();
    Add(index, std::move(event));
}

int COrderedOutput::FirstUnfinished() const
{
    std::lock_guard lock(m_mutex);
    return m_nFirst;
}

void COrderedOutput::Flush()
{
    std::lock_guard lock(m_mutex);
    // Each pass sends one held task at least, ended or not.
    while (!m_held.empty())
    {
        // Jumping to the lowest held index treats every gap as ended. With m_nFirst 1 and held {3:
        // lines only, 5: finished}, the first pass sends task 3's lines and stops. The second pass
        // sends task 5 and leaves m_nFirst at 6.
        m_nFirst = m_held.begin()->first;
        ReleaseHeld();
    }
}

void COrderedOutput::Add(int index, Event event)
{
    // Events for an index below m_nFirst are dropped.
    if (index == m_nFirst)
        Send(index, event);
    else if (index > m_nFirst)
        m_held[index].push_back(std::move(event));
    // A task before the first has ended already: nothing of it may come any more.
}

void COrderedOutput::Send(int index, const Event& event)
{
    switch (event.kind)
    {
    case Event::Kind::Begins:
        m_output.TaskBegins(index, event.count);
        break;
    case Event::Kind::Started:
        m_output.TaskStarted(index, event.count, event.source, event.destination);
        break;
    case Event::Kind::Destination:
        m_output.DestinationChanged(event.source, event.destination);
        break;
    case Event::Kind::Line:
        m_output.Log(event.line.level, event.line.text);
        break;
    case Event::Kind::Finished:
        m_output.TaskFinished(index, event.count, event.result);
        // A finished task is reported, then moves the order on exactly as a skipped one does.
        [[fallthrough]];
    case Event::Kind::Skipped:
        ++m_nFirst;
        ReleaseHeld();
        break;
    }
}

void COrderedOutput::ReleaseHeld()
{
    for (;;)
    {
        const auto held = m_held.find(m_nFirst);
        if (held == m_held.end())
            return;
        const int index = held->first;
        // The entry is erased before anything is sent, so the loop only ever finds tasks not yet
        // replayed.
        std::vector<Event> events = std::move(held->second);
        m_held.erase(held);
        std::vector<LogEntry> lines;
        // Consecutive held lines go out as one LogGroup call. Any other event sends the pending
        // group first, so their order is kept.
        const auto sendLines = [&]
        {
            if (!lines.empty())
                m_output.LogGroup(lines);
            lines.clear();
        };
        bool ended = false;
        for (Event& event : events)
        {
            if (event.kind == Event::Kind::Line)
            {
                lines.push_back(std::move(event.line));
                continue;
            }
            sendLines();
            // The end is sent here rather than through Send, which would advance m_nFirst itself.
            // Any events stored after the end are discarded.
            if (event.kind == Event::Kind::Finished)
                m_output.TaskFinished(index, event.count, event.result);
            if (event.kind == Event::Kind::Finished || event.kind == Event::Kind::Skipped)
            {
                ended = true;
                break;
            }
            // Send never gets Finished or Skipped here, so it cannot re-enter ReleaseHeld.
            Send(index, event);
        }
        sendLines();
        if (!ended)
            return; // the task goes on: its next reports go out as they happen
        ++m_nFirst;
    }
}
