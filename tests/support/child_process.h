// Runs a piece of a test in a child process with a bound, so that a regression that hangs
// (or kills its process) fails the test instead of stalling or ending the suite.
#pragma once

#include <functional>
#include <string>

namespace testing_support
{

struct ChildResult
{
    bool timedOut = false; // the child was still running at the bound and has been killed
    bool signaled = false; // ended by a signal (its number in code)
    int code = -1;         // exit status, or the signal number
    bool Exited(int status) const { return !timedOut && !signaled && code == status; }
};

// True in a ThreadSanitizer build, which cannot start threads in the child of a process that
// has threads, and sees nothing of what uninstrumented libraries do.
constexpr bool UnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The running test program's own path, for a test that runs itself again in a fresh process.
std::string ThisExecutable();

// Forks, runs body in the child and exits with its result. The child is killed (by its
// process id) when it outlives timeoutMs.
ChildResult RunInChild(const std::function<int()>& body, unsigned timeoutMs);

// Runs a shell command in a child with the given bound; stdout and stderr go to the files.
// fileSizeLimit, when nonzero, is the child's RLIMIT_FSIZE in bytes.
ChildResult RunCommand(const std::string& command, const std::string& stdoutFile,
                       const std::string& stderrFile, unsigned timeoutMs,
                       unsigned long fileSizeLimit = 0);

// Gives up the capabilities that let root read and enter any folder, for this process and
// every program it starts, so that a folder of mode 000 is unreadable to a test run as root
// too. False when they could not be given up. Meant for a child of RunInChild.
bool DropFileAccessOverride();

} // namespace testing_support
