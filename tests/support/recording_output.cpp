/*
 * Records every engine callback as a Record under one mutex and lets tests read copies of them.
 * Each callback fills the fields its kind uses and passes the record to Add, which stores it and
 * then hands it to the observer, if one is set. The query methods start from a locked copy of the
 * list and filter or project it, so they can run while engine threads keep adding.
 */
#include "tests/support/recording_output.h"

namespace testing_support
{

void CRecordingOutput::Add(Record record)
{
    std::function<void(const Record&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(record);
        // The observer is copied under the lock and called after the lock is released, so it may
        // call Records or SetObserver without deadlocking on the non-recursive mutex.
        observer = m_observer;
    }
    if (observer)
        observer(record);
}

void CRecordingOutput::TaskFinished(int index, int count, const TaskResult& result)
{
    Record r;
    r.kind = Record::Ended;
    r.index = index;
    r.count = count;
    r.text = result.reason;
    r.outcome = result.outcome;
    Add(std::move(r));
}

void CRecordingOutput::TaskBegins(int index, int count)
{
    Record r;
    r.kind = Record::Begins;
    r.index = index;
    r.count = count;
    Add(std::move(r));
}

void CRecordingOutput::TaskStarted(int index, int count, const std::string& source,
                                   const std::string& destination)
{
    Record r;
    r.kind = Record::Started;
    r.index = index;
    r.count = count;
    r.text = source;
    r.destination = destination;
    Add(std::move(r));
}

void CRecordingOutput::DestinationChanged(const std::string& source, const std::string& destination)
{
    Record r;
    r.kind = Record::Destination;
    r.text = source;
    r.destination = destination;
    Add(std::move(r));
}

void CRecordingOutput::Log(int level, const std::string& text)
{
    Record r;
    r.kind = Record::Line;
    r.index = level;
    r.text = text;
    Add(std::move(r));
}

void CRecordingOutput::Progress(float currentPercent, float overallPercent, bool wait)
{
    Record r;
    r.kind = Record::Progress;
    r.current = currentPercent;
    r.overall = overallPercent;
    r.wait = wait;
    Add(std::move(r));
}

void CRecordingOutput::RunFinished()
{
    Record r;
    r.kind = Record::Finished;
    Add(std::move(r));
}

int CRecordingOutput::MessageBox(const std::string& text, unsigned flags)
{
    Record r;
    r.kind = Record::Box;
    // The flags are kept in index, and the box is always answered with 1.
    r.index = static_cast<int>(flags);
    r.text = text;
    Add(std::move(r));
    return 1; // OK
}

void CRecordingOutput::SetObserver(std::function<void(const Record&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::vector<CRecordingOutput::Record> CRecordingOutput::Records() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers iterate without holding the lock.
    return m_records;
}

std::vector<CRecordingOutput::Record> CRecordingOutput::Records(Record::Kind kind) const
{
    std::vector<Record> out;
    // Filters a fresh copy, so its records can be moved out.
    for (auto& r : Records())
        if (r.kind == kind)
            out.push_back(std::move(r));
    return out;
}

std::vector<std::pair<int, std::string>> CRecordingOutput::LogLines() const
{
    std::vector<std::pair<int, std::string>> lines;
    for (const auto& r : Records(Record::Line))
        lines.emplace_back(r.index, r.text);
    return lines;
}

int CRecordingOutput::Count(Record::Kind kind) const
{
    // Builds the filtered vector only to count it.
    return static_cast<int>(Records(kind).size());
}

std::vector<std::string> CRecordingOutput::BoxTexts() const
{
    std::vector<std::string> out;
    for (const auto& r : Records(Record::Box))
        out.push_back(r.text);
    return out;
}

} // namespace testing_support
