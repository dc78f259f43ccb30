// A paused parallel batch: no job takes a task until it is resumed, and a cancel ends a
// paused batch without beginning anything.
#include "engine/parallel_batch.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace testing_support;

namespace
{

TEST(ParallelPause, PausedBatchBeginsNothingUntilResumedOrCancelled)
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
        // Nothing begins while paused: the bound runs out with no task begun.
        EXPECT_FALSE(
            WaitUntil([&] { return output.Count(CRecordingOutput::Record::Begins) > 0; }, 300));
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
            EXPECT_EQ(output.Count(CRecordingOutput::Record::Begins), 0);
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        }
    }
}

} // namespace
