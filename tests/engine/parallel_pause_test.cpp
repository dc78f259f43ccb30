// A paused batch with several jobs: nothing is encoded until it is resumed, however many
// files have begun, and a cancel ends a paused batch with its begun files closed and tagged.
#include "engine/parallel_batch.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace testing_support;

namespace
{

TEST(ParallelPause, PausedBatchEncodesNothingUntilResumedOrCancelled)
{
    TempDir dir;
    AppSettingsRecord settings;
    settings.DesDir = dir / "out/";
    std::vector<CConversionTask> tasks;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
    {
        WavSpec spec;
        spec.seconds = 0.5;
        WriteWav(dir / name, spec);
        tasks.push_back(TaskFor(dir / name, settings));
    }
    for (const bool resume : {true, false})
    {
        SCOPED_TRACE(resume ? "resumed" : "cancelled");
        std::filesystem::remove_all(dir / "out");
        CRecordingOutput output;
        CParallelBatch batch(output, tasks, 2, RunSettingsOf(settings));
        batch.Pause(true);
        std::atomic<bool> ended{false};
        bool converted = false;
        std::thread runner(
            [&]
            {
                converted = batch.Run();
                ended = true;
            });
        // The first files begin (as one job begins its task when paused before it) and are
        // read, but nothing is encoded and nothing ends. Standing still is no event: a bound.
        ASSERT_TRUE(
            WaitUntil([&] { return output.Count(CRecordingOutput::Record::Begins) > 0; }, 60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(batch.Counters().overallDone, 0u);
        EXPECT_EQ(output.Count(CRecordingOutput::Record::Ended), 0);
        EXPECT_FALSE(ended.load());
        if (resume)
            batch.Pause(false);
        else
            batch.Cancel();
        const bool endedInTime = WaitUntil([&] { return ended.load(); }, 60000);
        if (!endedInTime)
            batch.Cancel(); // so that the join below ends
        runner.join();
        ASSERT_TRUE(endedInTime);
        EXPECT_EQ(converted, resume);
        if (resume)
        {
            EXPECT_EQ(batch.Converted(), 3);
            for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
                EXPECT_TRUE(HasInfoTag(dir / ("out/" + std::string(name)))) << name;
        }
        else
        {
            // What began is closed and tagged.
            EXPECT_EQ(batch.Converted(), 0);
            for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            {
                const std::string mp3 = dir / ("out/" + std::string(name));
                EXPECT_TRUE(!std::filesystem::exists(mp3) || HasInfoTag(mp3)) << name;
            }
        }
    }
}

} // namespace
