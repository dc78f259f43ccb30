/*
 * Runs test code in a forked child under a time bound and reports how the child ended. RunInChild
 * forks, runs the body in the child and polls for it in the parent, killing it past the bound.
 * RunCommand builds on RunInChild to run a shell command with output sent to files and an optional
 * file-size limit. DropFileAccessOverride is meant to run inside such a child, so that only that
 * process and what it starts lose root's file access.
 */
#include "tests/support/child_process.h"

#include "tests/support/wait.h"

#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support
{

std::string ThisExecutable()
{
    char self[4096];
    // readlink adds no terminating null and returns the length, so the string is built from n; on
    // failure the path is empty.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

bool DropFileAccessOverride()
{
    constexpr int dropped[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    // Root regains every capability of the bounding set at exec; an ordinary user has none of
    // them to lose.
    if (geteuid() == 0)
        for (const int cap : dropped)
            if (prctl(PR_CAPBSET_READ, cap) == 1 && prctl(PR_CAPBSET_DROP, cap) != 0)
                return false;
    // Version 3 of the capability interface uses two 32-bit words per set, so a capability number
    // selects data[cap / 32] and bit cap % 32.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : dropped)
    {
        const unsigned bit = 1u << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        // Clearing permitted keeps the process from raising them again, and clearing inheritable
        // keeps programs it executes from receiving them.
        data[cap / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

ChildResult RunInChild(const std::function<int()>& body, unsigned timeoutMs)
{
    ChildResult result;
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0)
    {
        // This is the exit code when body throws; _exit skips the atexit handlers and the
        // unflushed stdio buffers the child inherited from the parent.
        int code = 125;
        try
        {
            code = body();
        }
        catch (...)
        {
        }
        _exit(code);
    }
    int status = 0;
    pid_t done = 0;
    // done becomes the reaped pid, -1 on a waitpid error, or 0 while the child still runs, and it
    // keeps its last value after the wait.
    WaitUntil([&] { return (done = waitpid(pid, &status, WNOHANG)) != 0; }, timeoutMs);
    if (done < 0)
        return result;
    if (done == 0)
    {
        kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie remains.
        waitpid(pid, &status, 0);
        result.timedOut = true;
        return result;
    }
    if (WIFSIGNALED(status))
    {
        result.signaled = true;
        result.code = WTERMSIG(status);
    }
    else
    {
        result.code = WEXITSTATUS(status);
    }
    return result;
}

ChildResult RunCommand(const std::string& command, const std::string& stdoutFile,
                       const std::string& stderrFile, unsigned timeoutMs,
                       unsigned long fileSizeLimit)
{
    return RunInChild(
        [&]
        {
            if (fileSizeLimit)
            {
                struct rlimit limit
                {
                    fileSizeLimit, fileSizeLimit
                };
                // Soft and hard limits are set alike; a write past them raises SIGXFSZ, which by
                // default ends the child and shows as signaled.
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0)
                return 126;
            dup2(out, 1);
            dup2(err, 2);
            // exec keeps the signal dispositions the test set up only when they are ignored;
            // start from the defaults, as a shell would.
            std::signal(SIGXFSZ, SIG_DFL);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        timeoutMs);
}

} // namespace testing_support
