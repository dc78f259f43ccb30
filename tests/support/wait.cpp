/*
 * Polls done about every millisecond until a steady-clock deadline. At the deadline done is asked
 * once more, so a condition met during the last sleep still counts as success.
 */
#include "tests/support/wait.h"

#include <chrono>
#include <thread>

namespace testing_support
{

bool WaitUntil(const std::function<bool()>& done, unsigned timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace testing_support
