// A run's reports in list order: the first unfinished task's pass at once and untimed, a later
// task's wait for every earlier one to end and then arrive as one timed group.
#include "engine/ordered_output.h"

#include "tests/support/recording_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::CRecordingOutput;

namespace
{

// What reached the output, as one text each: "begins 1", "line a", "group [b c]", "ends 1".
class CShowingOutput : public CRecordingOutput
{
public:
    void TaskBegins(int index, int) override
    {
        m_shown.push_back("begins " + std::to_string(index));
    }
    void TaskFinished(int index, int, const TaskResult&) override
    {
        m_shown.push_back("ends " + std::to_string(index));
    }
    void Log(int, const std::string& text) override { m_shown.push_back("line " + text); }
    void LogGroup(const std::vector<LogEntry>& lines) override
    {
        std::string group = "group [";
        for (const LogEntry& line : lines)
        {
            group += line.text + (&line == &lines.back() ? "]" : " ");
            m_timed &= line.time.size() == 8; // "hh:mm:ss"
        }
        m_shown.push_back(group);
    }

    std::vector<std::string> m_shown;
    bool m_timed = true;
};

TEST(OrderedOutput, LaterTasksWaitForEveryEarlierOneAndArriveTogether)
{
    CShowingOutput output;
    COrderedOutput ordered(output);
    ordered.TaskBegins(0, 4);
    ordered.TaskBegins(1, 4);
    ordered.Log(1, LogInfo, "b1");
    ordered.Log(0, LogInfo, "a1");
    ordered.TaskBegins(2, 4);
    ordered.Log(2, LogInfo, "c1");
    ordered.TaskFinished(2, 4, {}); // ends before the tasks before it
    ordered.Log(1, LogInfo, "b2");
    EXPECT_EQ(output.m_shown, (std::vector<std::string>{"begins 0", "line a1"}));
    EXPECT_EQ(ordered.FirstUnfinished(), 0);

    // The first ends: the second's held reports come together, then it goes on live; the third,
    // already ended, follows once the second ends; the fourth was handed out but never began.
    ordered.TaskFinished(0, 4, {});
    EXPECT_EQ(ordered.FirstUnfinished(), 1);
    ordered.Log(1, LogInfo, "b3");
    ordered.TaskSkipped(3);
    ordered.TaskFinished(1, 4, {});
    EXPECT_EQ(ordered.FirstUnfinished(), 4);
    EXPECT_EQ(output.m_shown, (std::vector<std::string>{"begins 0", "line a1", "ends 0", "begins 1",
                                                        "group [b1 b2]", "line b3", "ends 1",
                                                        "begins 2", "group [c1]", "ends 2"}));
    EXPECT_TRUE(output.m_timed);
}

TEST(OrderedOutput, FlushSendsWhatATaskThatNeverEndedHeldBack)
{
    CShowingOutput output;
    COrderedOutput ordered(output);
    ordered.Log(1, LogInfo, "b1");
    ordered.TaskFinished(1, 3, {});
    ordered.Log(2, LogError, "c1");
    ordered.Flush(); // task 0 never reported its end
    EXPECT_EQ(output.m_shown, (std::vector<std::string>{"group [b1]", "ends 1", "group [c1]"}));
}

} // namespace
