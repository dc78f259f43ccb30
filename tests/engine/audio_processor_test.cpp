#include "engine/audio_processor.h"

#include "tests/support/child_process.h"
#include "tests/support/recording_output.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{

CConversionTask Task(uint32_t sourceRate, uint32_t sourceChannels, uint32_t destRate,
                     uint32_t destChannels)
{
    CConversionTask task;
    task.sourceRate = sourceRate;
    task.sourceChannels = sourceChannels;
    task.destRate = destRate;
    task.destChannels = destChannels;
    return task;
}

TEST(ProcessingChain, HoldsOnlyTheEffectsThatChangeSomething)
{
    using Names = std::vector<std::string>;
    struct Case
    {
        CConversionTask task;
        Names chain;
    } cases[] = {
        {Task(44100, 2, 44100, 2), {"input", "lowpass", "highpass", "output"}},
        {Task(44100, 1, 44100, 2), {"input", "channels", "lowpass", "highpass", "output"}},
        {Task(48000, 2, 44100, 2), {"input", "rate", "lowpass", "highpass", "output"}},
        {Task(48000, 6, 22050, 1), {"input", "channels", "rate", "lowpass", "highpass", "output"}},
        // Below 14000 Hz a 7000 Hz lowpass is above half the rate: libsox refuses it.
        {Task(44100, 2, 8000, 2), {"input", "rate", "highpass", "output"}},
        {Task(11025, 1, 11025, 1), {"input", "highpass", "output"}},
        {Task(12000, 1, 12000, 1), {"input", "highpass", "output"}},
        {Task(16000, 1, 16000, 1), {"input", "lowpass", "highpass", "output"}},
    };
    for (const auto& c : cases)
    {
        Names accepted;
        sox_effects_chain_t* chain = BuildProcessingChain(c.task, nullptr, &accepted);
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(accepted, c.chain)
            << c.task.sourceRate << " Hz x " << c.task.sourceChannels << " -> " << c.task.destRate
            << " Hz x " << c.task.destChannels;
        sox_delete_effects_chain(chain);
    }
}

// The first chains of a fresh process, built on several threads at the same moment (as the jobs
// of a batch start). libsox builds an effect's help text the first time the effect is looked up,
// without a lock; the engine's set-up must have done that before any chain is built.
int BuildFirstChainsAtOnce()
{
    InitAudioProcessing();
    constexpr int threads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> built{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back(
            [&]
            {
                ++ready;
                while (ready.load() < threads)
                {
                }
                sox_effects_chain_t* chain =
                    BuildProcessingChain(Task(48000, 6, 22050, 1), nullptr);
                if (chain)
                {
                    ++built;
                    sox_delete_effects_chain(chain);
                }
            });
    for (std::thread& worker : workers)
        worker.join();
    return built.load() == threads ? 0 : 1;
}

TEST(ProcessingChain, FirstChainsOfAProcessOnSeveralThreadsAtOnce)
{
    // The race is inside libsox, which ThreadSanitizer does not see; what it does see of libsox
    // (its allocations) it cannot tell synchronised by libsox's own OpenMP locks.
    if (testing_support::UnderThreadSanitizer())
        GTEST_SKIP() << "the race is in uninstrumented code";
    if (std::getenv("SONORIA_TEST_FIRST_CHAINS"))
        std::_Exit(BuildFirstChainsAtOnce());
    const std::string self = testing_support::ThisExecutable();
    ASSERT_FALSE(self.empty());
    testing_support::TempDir dir;
    // The race needs a fresh process each time, and it is narrow: many rounds.
    for (int round = 0; round < 40; ++round)
    {
        const testing_support::ChildResult r = testing_support::RunCommand(
            std::string("SONORIA_TEST_FIRST_CHAINS=1 exec '") + self +
                "' --gtest_filter=ProcessingChain.FirstChainsOfAProcessOnSeveralThreadsAtOnce",
            dir / "stdout.txt", dir / "stderr.txt", 30000);
        ASSERT_TRUE(r.Exited(0)) << "round " << round << ": timed out " << r.timedOut << ", signal "
                                 << r.signaled << ", code " << r.code;
    }
}

class ChainEndsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_run.m_run.running = true;
        m_effect.out_signal.channels = 2;
        m_effect.priv = &m_pEnds;
    }

    testing_support::CRecordingOutput m_sink;
    CConversionRun m_run{m_sink, RunSettings{}};
    CConversionTask m_task;
    ChainEnds m_ends{&m_run, &m_task};
    ChainEnds* m_pEnds = &m_ends; // what the chain's effects hold as private data
    sox_effect_t m_effect{};
};

TEST_F(ChainEndsTest, ShortSourceDrainsWholeThenEndsTheStream)
{
    const int samples[] = {1, 2, 3, 4, 5, 6};
    m_run.DecodedRing().Write(samples, 6);
    CConversionTask::Set(m_task.readerBusy, false);

    std::vector<sox_sample_t> out(8192);
    size_t count = 8191; // lowered to a whole number of frames
    EXPECT_EQ(InputDrain(&m_effect, out.data(), &count), SOX_SUCCESS);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 6),
              std::vector<int>(samples, samples + 6));

    count = 8192;
    EXPECT_EQ(InputDrain(&m_effect, out.data(), &count), SOX_EOF);
    EXPECT_EQ(count, 0u);
}

TEST_F(ChainEndsTest, DrainWaitsForAWholeBlockWhileTheReaderRuns)
{
    CConversionTask::Set(m_task.readerBusy, true);
    std::vector<int> block(100, 9);
    for (int i = 0; i < 3; ++i)
        m_run.DecodedRing().Write(block.data(), 100);
    std::vector<sox_sample_t> out(400);
    size_t count = 400;
    auto drained =
        std::async(std::launch::async, [&] { return InputDrain(&m_effect, out.data(), &count); });
    // Three quarters of the block must not be handed on while the reader runs. Nothing marks a
    // drain that keeps waiting, so this is a bound.
    EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    m_run.DecodedRing().Write(block.data(), 100);
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(drained.get(), SOX_SUCCESS);
    EXPECT_EQ(count, 400u);
}

TEST_F(ChainEndsTest, ClearingRunningEndsBothEnds)
{
    // The output waits for room in a full ring, the input for samples that never come.
    std::vector<int> fill(m_run.ProcessedRing().FreeSpace());
    m_run.ProcessedRing().Write(fill.data(), static_cast<uint32_t>(fill.size()));
    CConversionTask::Set(m_task.readerBusy, true);

    std::vector<sox_sample_t> in(64, 1), out(64), drainedSamples(64);
    size_t inCount = 64, outCount = 99;
    size_t count = 64;
    auto flowed =
        std::async(std::launch::async, [&]
                   { return OutputFlow(&m_effect, in.data(), out.data(), &inCount, &outCount); });
    auto drained = std::async(std::launch::async,
                              [&] { return InputDrain(&m_effect, drainedSamples.data(), &count); });
    // Both ends wait while the run goes on. Nothing marks a wait that goes on, so this is a
    // bound.
    EXPECT_EQ(flowed.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    EXPECT_EQ(drained.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    m_run.m_run.running = false;
    ASSERT_EQ(flowed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(drained.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(flowed.get(), SOX_EOF);
    EXPECT_EQ(outCount, 0u);
    EXPECT_EQ(drained.get(), SOX_EOF);
    EXPECT_EQ(count, 0u);
}

TEST_F(ChainEndsTest, OutputConsumesAllInputWhenThereIsRoom)
{
    std::vector<sox_sample_t> in = {10, 20, 30, 40}, out(4);
    size_t inCount = 4, outCount = 99;
    EXPECT_EQ(OutputFlow(&m_effect, in.data(), out.data(), &inCount, &outCount), SOX_SUCCESS);
    EXPECT_EQ(outCount, 0u);
    std::vector<int> got(4);
    EXPECT_EQ(m_run.ProcessedRing().Read(got.data(), 4), 4u);
    EXPECT_EQ(got, (std::vector<int>{10, 20, 30, 40}));
}

} // namespace
