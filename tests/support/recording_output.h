// A conversion output that remembers everything it is given, for tests that run the engine
// without a window. Thread-safe: the engine's threads call it concurrently.
#pragma once

#include "engine/conversion_output.h"

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{

class CRecordingOutput : public IConversionOutput
{
public:
    struct Record
    {
        enum Kind
        {
            Begins,
            Started,
            Ended,       // TaskFinished
            Destination, // DestinationChanged
            Line,
            Progress,
            Finished,
            Box
        } kind = Line;
        int index = 0;           // Begins, Started, Ended; Line: level; Box: flags
        int count = 0;           // Begins, Started, Ended
        std::string text;        // Line, Box; Started, Destination: source; Ended: reason
        std::string destination; // Started, Destination
        float current = 0;       // Progress
        float overall = 0;       // Progress
        bool wait = false;       // Progress
        TaskOutcome outcome = TaskOutcome::Converted; // Ended
    };

    void TaskBegins(int index, int count) override;
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination) override;
    void TaskFinished(int index, int count, const TaskResult& result) override;
    void DestinationChanged(const std::string& source, const std::string& destination) override;
    void Log(int level, const std::string& text) override;
    void Progress(float currentPercent, float overallPercent, bool wait) override;
    void RunFinished() override;
    int MessageBox(const std::string& text, unsigned flags) override;

    // Called (outside the lock) for every record, on the caller's thread.
    void SetObserver(std::function<void(const Record&)> observer);

    std::vector<Record> Records() const;
    std::vector<Record> Records(Record::Kind kind) const;
    // The log lines in order, as (level, text).
    std::vector<std::pair<int, std::string>> LogLines() const;
    int Count(Record::Kind kind) const;
    std::vector<std::string> BoxTexts() const;

private:
    void Add(Record record);

    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    std::function<void(const Record&)> m_observer;
};

} // namespace testing_support
