// A bounded wait for an event, for test code on a thread that has no Qt events to serve: a
// hook on a worker thread, a test without Qt watching a child process. A thread with an event
// loop waits with QTest::qWaitFor instead, which serves its events meanwhile.
#pragma once

#include <functional>

namespace testing_support
{

// Polls done() (about every millisecond) until it holds or timeoutMs passes, and returns its
// last answer: the caller asserts on it, so a bound that runs out fails the test.
bool WaitUntil(const std::function<bool()>& done, unsigned timeoutMs);

} // namespace testing_support
