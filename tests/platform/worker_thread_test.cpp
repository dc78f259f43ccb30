#include "platform/tick.h"
#include "platform/wakeup.h"
#include "platform/worker_thread.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cpuid.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using platform::CWorkerThread;

TEST(Tick, DifferencesWrapModulo32Bits)
{
    EXPECT_EQ(platform::TickDiff(5u, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(platform::TickDiff(1000u, 400u), 600u);
    const uint32_t a = platform::GetTickCount32();
    platform::SleepMs(20);
    EXPECT_GE(platform::TickDiff(platform::GetTickCount32(), a), 19u);
}

TEST(WorkerThread, BodyRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    CWorkerThread thread;
    ASSERT_TRUE(thread.Create(
        [&]
        {
            ran = true;
            return 7;
        }));
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_FALSE(thread.Wait(30)); // suspended: it cannot end
    EXPECT_FALSE(ran);
    thread.Resume();
    EXPECT_TRUE(thread.Wait(10000));
    EXPECT_TRUE(ran);
    EXPECT_EQ(thread.ExitCode(), 7);
    thread.Release();
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_TRUE(thread.Wait(0)); // no thread: nothing to wait for
}

TEST(WorkerThread, BoundedWaitTimesOutThenEndsOnceTheBodyStops)
{
    std::atomic<bool> running{true};
    CWorkerThread thread;
    ASSERT_TRUE(thread.Create(
        [&]
        {
            while (running)
                platform::SleepMs(1);
            return 0;
        }));
    thread.Resume();
    EXPECT_FALSE(thread.Wait(20));
    running = false; // how the engine "ends a thread by force"
    EXPECT_TRUE(thread.Wait(10000));
}

TEST(WorkerThread, ReleasedBeforeResumeNeverRunsItsBody)
{
    std::atomic<bool> ran{false};
    {
        CWorkerThread thread;
        ASSERT_TRUE(thread.Create(
            [&]
            {
                ran = true;
                return 0;
            }));
    } // destroyed while suspended
    EXPECT_FALSE(ran);
}

TEST(WorkerThread, SeveralWaitersMayWaitAtOnce)
{
    // The body ends only once both waiters are about to wait for it.
    std::atomic<int> waiting{0};
    CWorkerThread thread;
    ASSERT_TRUE(thread.Create(
        [&] { return testing_support::WaitUntil([&] { return waiting == 2; }, 10000) ? 1 : 2; }));
    thread.Resume();
    std::atomic<int> ended{0};
    CWorkerThread other;
    ASSERT_TRUE(other.Create(
        [&]
        {
            ++waiting;
            ended += thread.Wait(10000);
            return 0;
        }));
    other.Resume();
    ++waiting;
    ended += thread.Wait(10000);
    other.Join();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(thread.ExitCode(), 1);
}

} // namespace

namespace
{

TEST(WorkerThread, ForkedChildStartsWorkersThoughTheParentKeepsIdleThreads)
{
    // The parent's finished worker leaves an idle thread behind for the next one; a forked child
    // has no such thread and must start its own.
    if (testing_support::UnderThreadSanitizer())
        GTEST_SKIP() << "ThreadSanitizer cannot start threads in a forked child";
    platform::CWorkerThread parent;
    ASSERT_TRUE(parent.Create([] { return 1; }));
    parent.Resume();
    parent.Release();
    const testing_support::ChildResult child = testing_support::RunInChild(
        []
        {
            platform::CWorkerThread worker;
            if (!worker.Create([] { return 7; }))
                return 1;
            worker.Resume();
            worker.Join();
            return worker.ExitCode() == 7 ? 0 : 2;
        },
        20000);
    EXPECT_TRUE(child.Exited(0)) << "timed out " << child.timedOut << ", code " << child.code;
}

// Rounds of notifying a wake-up before and during its wait; returns 0 once all have ended.
int WakeUpRounds()
{
    platform::CWakeup wakeup;
    constexpr unsigned forever = 600000;
    wakeup.WaitFor(wakeup.Ticket(), 1); // nobody notifies: the bound ends it
    for (int round = 0; round < 200; ++round)
    {
        // Notified between the ticket and the wait.
        uint32_t ticket = wakeup.Ticket();
        wakeup.Notify();
        wakeup.WaitFor(ticket, forever);
        // Notified by another thread, before or during the wait.
        ticket = wakeup.Ticket();
        std::thread other([&] { wakeup.Notify(); });
        wakeup.WaitFor(ticket, forever);
        other.join();
    }
    return 0;
}

#if defined(__x86_64__)
// The processor's record of which register state is in use (XINUSE), where it keeps one; bit 2
// is the upper halves of the AVX registers.
bool UpperVectorStateReadable()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(0xD, 1, &a, &b, &c, &d) && (a & 4u) != 0 &&
           __builtin_cpu_supports("avx");
}
bool UpperVectorStateInUse()
{
    uint32_t low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & 4u) != 0;
}

TEST(WorkerThread, BodyStartsWithTheUpperVectorStateClearWhateverItsCreatorLeft)
{
    if (!UpperVectorStateReadable())
        GTEST_SKIP() << "this processor does not report the state of its AVX registers";
    // Created from a thread that left the upper halves in use, as the GUI toolkit does, and
    // more of them than the pool keeps idle, so that some are new threads that inherit it.
    std::thread creator(
        []
        {
            static const float one = 1.0f;
            asm volatile("vbroadcastss %0, %%ymm1" : : "m"(one) : "xmm1");
            ASSERT_TRUE(UpperVectorStateInUse());
            constexpr int count = 24;
            std::vector<std::unique_ptr<CWorkerThread>> threads;
            std::atomic<int> inUse{0};
            for (int i = 0; i < count; ++i)
            {
                threads.push_back(std::make_unique<CWorkerThread>());
                ASSERT_TRUE(threads.back()->Create(
                    [&inUse]
                    {
                        if (UpperVectorStateInUse())
                            ++inUse;
                        return 0;
                    }));
            }
            for (auto& thread : threads)
                thread->Resume();
            for (auto& thread : threads)
                thread->Join();
            EXPECT_EQ(inUse.load(), 0);
        });
    creator.join();
}
#endif

TEST(Wakeup, NoWakeUpIsLost)
{
    // The waits are bounded far beyond the child's own bound: a lost wake-up shows as a child
    // that does not end. The child is a fresh process: this one keeps idle worker threads from
    // the tests before, and ThreadSanitizer starts no thread in a child forked from it.
    if (std::getenv("SONORIA_TEST_WAKEUP_ROUNDS"))
        std::_Exit(WakeUpRounds());
    const std::string self = testing_support::ThisExecutable();
    ASSERT_FALSE(self.empty());
    testing_support::TempDir dir;
    const testing_support::ChildResult child = testing_support::RunCommand(
        "SONORIA_TEST_WAKEUP_ROUNDS=1 exec '" + self + "' --gtest_filter=Wakeup.NoWakeUpIsLost",
        dir / "stdout.txt", dir / "stderr.txt", 30000);
    EXPECT_TRUE(child.Exited(0)) << "timed out " << child.timedOut << ", code " << child.code;
}

} // namespace
