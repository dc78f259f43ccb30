// How many files sonoria-batch converts at once when --jobs is not given: the Files at once
// setting of its Config.ini, automatic meaning one per CPU it may run on (the count shows in what
// --stop-on-failure does: a second job begins the next file before the first one fails); and
// what a failed file does at every count: the others are converted and the log is in list order.
#include "tests/support/child_process.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace testing_support;

namespace
{

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

TEST(BatchJobs, StoredFilesAtOnceChoosesTheJobsUnlessTheFlagIsGiven)
{
    struct Case
    {
        const char* config; // Config.ini's [OUTPUT] lines
        const char* flag;
        const char* affinity; // CPUs the driver may run on ("" all of them)
        // The short file after the failing long one is converted: with --stop-on-failure only
        // a second job begins it before the long one fails.
        bool goesOn;
    };
    const Case cases[] = {
        {"FilesAtOnce=1\n", "", "", false},
        {"FilesAtOnce=2\n", "", "", true},
        {"FilesAtOnce=1\n", "--jobs 2", "", true},
        {"FilesAtOnce=2\n", "--jobs 1", "", false},
        // Automatic, a missing key and a value the dialog does not offer: one job per CPU.
        {"FilesAtOnce=0\n", "", "0", false},
        {"", "", "0", false},
        {"FilesAtOnce=5\n", "", "0", false},
        {"FilesAtOnce=0\n", "", "0,1", true},
        {"FilesAtOnce=junk\n", "", "0,1", true},
    };
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "needs two CPUs to tell one job from two";
    TempDir dir;
    WavSpec longSpec;
    longSpec.seconds = 4; // about 64 KB of MP3: more than the size limit lets through
    WriteWav(dir / "a-long.wav", longSpec);
    WavSpec shortSpec;
    shortSpec.seconds = 0.3;
    WriteWav(dir / "b-short.wav", shortSpec);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.config) + c.flag + " cpus " + c.affinity);
        std::filesystem::remove_all(dir / "mp3");
        {
            std::ofstream ini(dir / "Config.ini");
            ini << "[OUTPUT]\n" << c.config;
        }
        const std::string environment =
            *c.affinity ? std::string("taskset -c ") + c.affinity : std::string();
        const ChildResult r = RunCommand(
            "exec env " + environment + " " + SONORIA_BATCH_PATH + " --out " + Quoted(dir / "mp3") +
                " --config " + Quoted(dir / "Config.ini") + " --stop-on-failure " + c.flag + " " +
                Quoted(dir / "a-long.wav") + " " + Quoted(dir / "b-short.wav"),
            dir / "stdout.txt", dir / "stderr.txt", 60000, 16 * 1024);
        ASSERT_TRUE(r.Exited(1)) << "timed out " << r.timedOut << ", signal " << r.signaled
                                 << ", code " << r.code;
        EXPECT_EQ(Decode(dir / "mp3/b-short.mp3").ok, c.goesOn);
    }
}

TEST(BatchJobs, FailedFileLeavesTheOthersConvertedAndTheLogInListOrderWhateverTheJobs)
{
    TempDir dir;
    WavSpec shortSpec;
    shortSpec.seconds = 0.3;
    WavSpec longSpec;
    longSpec.seconds = 4; // about 64 KB of MP3: more than the size limit lets through
    const std::vector<std::string> names = {"p1", "p2", "p3", "p4"};
    for (const std::string& name : names)
        WriteWav(dir / (name + ".wav"), name == "p2" ? longSpec : shortSpec);
    for (const char* jobs : {"1", "2", "3"})
    {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        std::filesystem::remove_all(dir / "mp3");
        std::string command = std::string("exec ") + SONORIA_BATCH_PATH + " --out " +
                              Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                              " --jobs " + jobs;
        for (const std::string& name : names)
            command += " " + Quoted(dir / (name + ".wav"));
        const ChildResult r =
            RunCommand(command, dir / "stdout.txt", dir / "stderr.txt", 60000, 16 * 1024);
        ASSERT_TRUE(r.Exited(1)) << "timed out " << r.timedOut << ", signal " << r.signaled
                                 << ", code " << r.code;
        for (const char* name : {"p1", "p3", "p4"})
            EXPECT_TRUE(Decode(dir / ("mp3/" + std::string(name) + ".mp3")).ok) << name;
        // Each file's lines in the order given, the failed one's status among them, then the
        // totals.
        std::ifstream out(dir / "stdout.txt");
        std::vector<std::string> sources, statuses;
        std::string line, last;
        while (std::getline(out, line))
        {
            if (line.find("Source:  ") != std::string::npos)
                sources.push_back(line.substr(line.find("Source:  ") + 9));
            if (line.find("Converting status: ") != std::string::npos)
                statuses.push_back(line.substr(line.find("Converting status: ") + 19));
            last = line;
        }
        std::vector<std::string> expected;
        for (const std::string& name : names)
            expected.push_back(dir / (name + ".wav."));
        EXPECT_EQ(sources, expected);
        EXPECT_EQ(statuses, (std::vector<std::string>{"OK.", "ERROR.", "OK.", "OK."}));
        EXPECT_NE(last.find("Total time elapsed "), std::string::npos) << last;
    }
}

} // namespace
