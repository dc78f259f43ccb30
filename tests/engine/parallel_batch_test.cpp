// Several jobs converting one batch side by side: the same files as one job, distinct names,
// the log in list order, a failure that ends the run or only its task as the policy says, and a
// cancel that ends every job.
#include "engine/parallel_batch.h"

#include "tests/support/engine_fixture.h"
#include "tests/support/mp3_frames.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>

using namespace testing_support;
namespace fs = std::filesystem;

namespace
{

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesIn(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

// The log lines as the batch grouped them: every task's six lines (or its error lines) must be
// contiguous, so each group starts with the separator and names one source and destination.
struct TaskLines
{
    std::string source, destination, status;
    size_t lines = 0;
};
std::vector<TaskLines> GroupsOf(const std::vector<std::pair<int, std::string>>& log)
{
    const std::string separator(99, '-');
    std::vector<TaskLines> groups;
    for (const auto& [level, text] : log)
    {
        if (text == separator)
        {
            groups.emplace_back();
            continue;
        }
        if (groups.empty())
            return {};
        TaskLines& group = groups.back();
        ++group.lines;
        if (text.rfind("Source:  ", 0) == 0)
            group.source = text.substr(9);
        else if (text.rfind("Destination: ", 0) == 0)
            group.destination = text.substr(13);
        else if (text.rfind("Converting status: ", 0) == 0)
            group.status = text.substr(19);
    }
    return groups;
}

// The disk calls with which an encoder ends its file, counted on its thread (a new one for each
// task): 0 for every other step, then 1, 2 and so on. Between two chunks there is one disk call
// (the chunk's write); the flush's write is the first after the last chunk, and ending the file
// (closing and tagging it) begins with the next one.
int EndingCall(StageStep step)
{
    thread_local int callsSinceChunk = -1; // -1 before the first chunk
    if (step == StageStep::Encoding)
    {
        callsSinceChunk = 0;
        return 0;
    }
    if (step != StageStep::EncoderWriting || callsSinceChunk < 0)
        return 0;
    return std::max(++callsSinceChunk - 1, 0);
}

// Holds the jobs' endings in pairs, as a slow disk does: a job that has encoded and flushed its
// file waits at its first ending call until another job's encoder gets that far too, or makes
// any later ending call. Waits for no one once every task got that far.
class CEndingPairs
{
public:
    explicit CEndingPairs(size_t tasks) : m_tasks(tasks) {}

    void Step(StageStep step)
    {
        const int call = EndingCall(step);
        if (call == 0)
            return;
        std::unique_lock lock(m_mutex);
        const uint64_t arrival = ++m_arrivals;
        m_changed.notify_all();
        if (call != 1)
            return;
        ++m_ending;
        if (!m_changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return m_arrivals > arrival || m_ending == m_tasks; }))
            m_partnerMissed = true;
    }

    // True when a job waited in vain: the pairs were not formed and prove nothing.
    bool PartnerMissed()
    {
        std::lock_guard lock(m_mutex);
        return m_partnerMissed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const size_t m_tasks;
    uint64_t m_arrivals = 0; // ending calls of every job
    size_t m_ending = 0;     // jobs that have begun ending their file
    bool m_partnerMissed = false;
};

// Each file is whole and its Info frame counts its own frames (not another file's).
void ExpectOwnInfoFrames(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        const Mp3Frames mp3 = ReadMp3Frames(path);
        EXPECT_TRUE(mp3.whole) << path;
        EXPECT_EQ(mp3.tagName, "Info") << path;
        EXPECT_TRUE(mp3.countRecorded) << path;
        // The count leaves out the Info frame itself.
        if (mp3.whole && mp3.countRecorded)
        {
            EXPECT_EQ(mp3.recordedFrames + 1, mp3.frames) << path;
        }
    }
}

class ParallelBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings.DesDir = m_dir / "out/";
        AppSettings = m_settings;
    }

    std::string Wav(const std::string& name, WavSpec spec = {})
    {
        const std::string path = m_dir / name;
        fs::create_directories(fs::path(path).parent_path());
        WriteWav(path, spec);
        return path;
    }

    std::vector<CConversionTask> TasksFor(const std::vector<std::string>& sources,
                                          const std::string& outFolder)
    {
        AppSettingsRecord settings = m_settings;
        settings.DesDir = outFolder;
        std::vector<CConversionTask> tasks;
        for (const auto& source : sources)
            tasks.push_back(TaskFor(source, settings));
        return tasks;
    }

    std::string Out(const std::string& name) const { return m_dir / ("out/" + name); }

    TempDir m_dir;
    AppSettingsRecord m_settings;
};

TEST_F(ParallelBatchTest, JobsWriteTheSameFilesAsOneRunUnderDistinctNames)
{
    WavSpec mono22;
    mono22.rate = 22050;
    mono22.channels = 1;
    WavSpec stereo48;
    stereo48.rate = 48000;
    stereo48.seconds = 1.5;
    WavSpec phone;
    phone.rate = 8000;
    phone.channels = 1;
    const std::vector<std::string> sources = {
        Wav("a/same.wav"),           Wav("b/same.wav", mono22), Wav("c/same.wav", stereo48),
        Wav("taken.wav", phone),     Wav("plain.wav"),          Wav("d/plain.wav", mono22),
        Wav("e/sub/same.wav", phone)};
    // A file already there is never overwritten, in either way of running.
    for (const char* folder : {"one/", "four/"})
    {
        fs::create_directories(m_dir / folder);
        std::ofstream(m_dir / (std::string(folder) + "taken.mp3")) << "keep";
    }

    EngineRun one;
    for (auto& task : TasksFor(sources, m_dir / "one/"))
        one.Add(task);
    ASSERT_TRUE(one.Run());
    ASSERT_TRUE(one.Finished());

    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor(sources, m_dir / "four/"), 4, RunSettingsOf(m_settings));
    EXPECT_EQ(batch.Jobs(), 4u);
    ASSERT_TRUE(batch.Run());
    EXPECT_EQ(batch.Converted(), 7);
    EXPECT_EQ(output.Count(CRecordingOutput::Record::Finished), 1);

    const auto sequential = FilesIn(m_dir / "one");
    const auto parallel = FilesIn(m_dir / "four");
    ASSERT_EQ(sequential.size(), 8u); // seven MP3 files and the one that was there
    ASSERT_EQ(parallel.size(), 8u);
    for (const auto& [name, bytes] : sequential)
    {
        ASSERT_EQ(parallel.count(name), 1u) << name;
        EXPECT_EQ(parallel.at(name), bytes) << name;
    }
    EXPECT_EQ(ReadBytes(m_dir / "four/taken.mp3"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    for (const char* name : {"same.mp3", "same (2).mp3", "same (3).mp3", "same (4).mp3",
                             "plain.mp3", "plain (2).mp3", "taken (2).mp3"})
        EXPECT_EQ(parallel.count(name), 1u) << name;

    // Each task's lines together: seven groups of six, each naming its own source and
    // destination, then the totals.
    const auto groups = GroupsOf(output.LogLines());
    ASSERT_EQ(groups.size(), 8u);
    std::map<std::string, std::string> destinations;
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(groups[i].lines, 5u) << i;
        EXPECT_EQ(groups[i].status, "OK.") << i;
        destinations[groups[i].source] = groups[i].destination;
    }
    EXPECT_EQ(destinations.size(), 7u);
    // Names follow the order of the tasks, as one run gives them.
    EXPECT_EQ(destinations[sources[0] + "."], m_dir / "four/same.mp3.");
    EXPECT_EQ(destinations[sources[1] + "."], m_dir / "four/same (2).mp3.");
    EXPECT_EQ(destinations[sources[6] + "."], m_dir / "four/same (4).mp3.");
    EXPECT_EQ(groups[7].lines, 1u);
    EXPECT_EQ(output.LogLines().back().second.rfind("Total time elapsed ", 0), 0u);
}

TEST_F(ParallelBatchTest, BrokenFileEndsOnlyItsOwnTaskWhenTheRunGoesOn)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(Wav("f" + std::to_string(i) + ".wav"));
    auto tasks = TasksFor(sources, m_dir / "out/");
    fs::remove(sources[2]); // gone between choosing and converting
    ASSERT_TRUE(fs::create_directories(m_dir / "out/f4.mp3")); // a name that is a folder

    CRecordingOutput output;
    CParallelBatch batch(output, tasks, 3, RunSettingsOf(m_settings));
    batch.SetFailurePolicy(FailurePolicy::GoOn);
    EXPECT_FALSE(batch.Run());
    EXPECT_EQ(batch.Converted(), 5);
    EXPECT_EQ(batch.Failed(), 1);
    EXPECT_EQ(output.Count(CRecordingOutput::Record::Finished), 0);
    for (const char* name : {"f0.mp3", "f1.mp3", "f3.mp3", "f4 (2).mp3", "f5.mp3"})
        EXPECT_TRUE(Decode(Out(name)).ok) << name;
    EXPECT_FALSE(fs::exists(m_dir / "out/f2.mp3"));

    // In list order, as one job logs them, then the totals.
    const auto groups = GroupsOf(output.LogLines());
    ASSERT_EQ(groups.size(), 7u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(groups[i].source, sources[i] + ".") << i;
        EXPECT_EQ(groups[i].status, i == 2 ? "ERROR." : "OK.") << i;
    }
    EXPECT_EQ(output.LogLines().back().second.rfind("Total time elapsed ", 0), 0u);

    // Every task's end reaches the output after its lines, in list order, the failed one with
    // its reason.
    using Record = CRecordingOutput::Record;
    std::vector<int> endedIndexes;
    size_t linesSeen = 0;
    for (const Record& r : output.Records())
    {
        if (r.kind == Record::Line)
            ++linesSeen;
        if (r.kind != Record::Ended)
            continue;
        endedIndexes.push_back(r.index);
        EXPECT_EQ(r.count, 6);
        EXPECT_EQ(linesSeen % 6, 0u) << "a task's end came in the middle of a group";
        if (r.index == 2)
        {
            EXPECT_EQ(r.outcome, TaskOutcome::Failed);
            EXPECT_EQ(r.text, "File Error: No such file or directory");
        }
        else
        {
            EXPECT_EQ(r.outcome, TaskOutcome::Converted) << r.index;
        }
    }
    EXPECT_EQ(endedIndexes, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The log's texts with every number as '#': times and speeds differ from run to run.
std::vector<std::string> Shape(const std::vector<std::pair<int, std::string>>& log)
{
    std::vector<std::string> shape;
    for (const auto& [level, text] : log)
    {
        std::string masked;
        for (const char c : text)
            if (c < '0' || c > '9')
                masked += c;
            else if (masked.empty() || masked.back() != '#')
                masked += '#';
        shape.push_back(std::to_string(level) + " " + masked);
    }
    return shape;
}

TEST_F(ParallelBatchTest, FailedTaskEndsTheRunOrOnlyItselfAsThePolicySaysWhateverTheJobs)
{
    std::vector<std::string> sources;
    for (int i = 1; i <= 4; ++i)
        sources.push_back(Wav("p" + std::to_string(i) + ".wav"));
    const auto tasks = TasksFor(sources, m_dir / "out/");
    fs::remove(sources[1]); // listed, then gone

    std::vector<std::string> oneJob; // the log of one job stopping at the failure
    for (const FailurePolicy policy : {FailurePolicy::StopAtFirstFailure, FailurePolicy::GoOn})
        for (const unsigned jobs : {1u, 2u, 3u})
        {
            const bool stops = policy == FailurePolicy::StopAtFirstFailure;
            SCOPED_TRACE((stops ? "stops, jobs " : "goes on, jobs ") + std::to_string(jobs));
            fs::remove_all(m_dir / "out");
            CRecordingOutput output;
            CParallelBatch batch(output, tasks, jobs, RunSettingsOf(m_settings));
            batch.SetFailurePolicy(policy);
            EXPECT_FALSE(batch.Run());
            EXPECT_EQ(output.Count(CRecordingOutput::Record::Finished), 0);
            std::vector<std::string> written;
            for (const auto& [name, bytes] : FilesIn(m_dir / "out"))
                written.push_back(name);
            std::sort(written.begin(), written.end());
            const auto groups = GroupsOf(output.LogLines());
            if (stops)
            {
                // Nothing begins after the failed task; the one before it ends whole.
                EXPECT_EQ(written, (std::vector<std::string>{"p1.mp3"}));
                EXPECT_EQ(batch.Converted(), 1);
                ASSERT_EQ(groups.size(), 2u); // no totals
                EXPECT_EQ(groups[0].status, "OK.");
                EXPECT_EQ(groups[1].status, "ERROR.");
                if (jobs == 1)
                    oneJob = Shape(output.LogLines());
                else
                    EXPECT_EQ(Shape(output.LogLines()), oneJob);
            }
            else
            {
                EXPECT_EQ(written, (std::vector<std::string>{"p1.mp3", "p3.mp3", "p4.mp3"}));
                EXPECT_EQ(batch.Converted(), 3);
                ASSERT_EQ(groups.size(), 5u); // four tasks in list order, then the totals
                for (size_t i = 0; i < 4; ++i)
                {
                    EXPECT_EQ(groups[i].source, sources[i] + ".") << i;
                    EXPECT_EQ(groups[i].status, i == 1 ? "ERROR." : "OK.") << i;
                }
                EXPECT_EQ(output.LogLines().back().second.rfind("Total time elapsed ", 0), 0u);
            }
        }
}

TEST_F(ParallelBatchTest, LongFirstTaskAndShortLaterOnesLogAsOneJobDoes)
{
    WavSpec longSpec;
    longSpec.seconds = 20;
    WavSpec shortSpec;
    shortSpec.seconds = 0.5;
    const std::vector<std::string> sources = {Wav("long.wav", longSpec), Wav("s1.wav", shortSpec),
                                              Wav("s2.wav", shortSpec), Wav("s3.wav", shortSpec)};
    std::vector<std::string> oneJob;
    for (const unsigned jobs : {1u, 2u})
    {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        fs::remove_all(m_dir / "out");
        CRecordingOutput output;
        RunSettings settings = RunSettingsOf(m_settings);
        settings.stageWaitMs = 120000; // the held encoder below is no stage standing still
        CParallelBatch batch(output, TasksFor(sources, m_dir / "out/"), jobs, settings);
        // The long task's encoder (the only one with many chunks: each encoder thread counts
        // its own) waits until the short ones have ended, so their lines are surely held back
        // behind its own.
        batch.SetStageStepHook(
            [&](StageStep step)
            {
                thread_local int chunks = 0;
                if (jobs == 2 && step == StageStep::Encoding && ++chunks == 100)
                {
                    EXPECT_TRUE(WaitUntil([&] { return batch.Converted() == 3; }, 60000));
                }
            });
        ASSERT_TRUE(batch.Run());
        // Every report in list order: each task begins, starts and ends before the next begins.
        using Record = CRecordingOutput::Record;
        int expected = 0;
        for (const Record& r : output.Records())
        {
            if (r.kind == Record::Begins)
            {
                EXPECT_EQ(r.index, expected);
            }
            else if (r.kind == Record::Ended)
            {
                EXPECT_EQ(r.index, expected);
                ++expected;
            }
        }
        EXPECT_EQ(expected, 4);
        if (jobs == 1)
            oneJob = Shape(output.LogLines());
        else
            EXPECT_EQ(Shape(output.LogLines()), oneJob);
    }
}

TEST_F(ParallelBatchTest, OutputLostWhileItIsWrittenFailsTheTaskAndTheBatch)
{
    WavSpec spec;
    spec.seconds = 3;
    const std::string source = Wav("lost.wav", spec);
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor({source}, m_dir / "out/"), 2, RunSettingsOf(m_settings));
    std::atomic<int> steps{0};
    // Once a little is written, the output folder is deleted with the open file in it.
    batch.SetStageStepHook(
        [&](StageStep step)
        {
            if (step == StageStep::Encoding && ++steps == 3)
                fs::remove_all(m_dir / "out");
        });
    EXPECT_FALSE(batch.Run());
    EXPECT_EQ(batch.Converted(), 0);
    EXPECT_EQ(batch.Failed(), 1);
    EXPECT_EQ(output.Count(CRecordingOutput::Record::Finished), 0);
    const auto texts = output.LogLines();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        std::make_pair(2, "Output file " + Out("lost.mp3") +
                                              " was removed or replaced while it was written.")),
              texts.end());
    const auto groups = GroupsOf(texts);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].status, "ERROR.");
}

TEST_F(ParallelBatchTest, NameTakenJustBeforeItsFileIsCreatedIsShownAsWritten)
{
    const std::string source = Wav("late.wav");
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor({source}, m_dir / "out/"), 1, RunSettingsOf(m_settings));
    std::atomic<bool> taken{false};
    // The first call that waits for the disk is the file's exclusive creation: another program
    // takes the name just before it.
    batch.SetStageStepHook(
        [&](StageStep step)
        {
            if (step == StageStep::EncoderWriting && !taken.exchange(true))
                std::ofstream(Out("late.mp3")) << "other";
        });
    ASSERT_TRUE(batch.Run());
    EXPECT_EQ(ReadBytes(Out("late.mp3")), (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
    EXPECT_TRUE(Decode(Out("late (2).mp3")).ok);
    const auto started = output.Records(CRecordingOutput::Record::Started);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].destination, Out("late.mp3"));
    const auto changed = output.Records(CRecordingOutput::Record::Destination);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].text, source);
    EXPECT_EQ(changed[0].destination, Out("late (2).mp3"));
}

TEST_F(ParallelBatchTest, JobBeginsItsNextFileWhileItsEncoderDrainsButNoThird)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(Wav("n" + std::to_string(i) + ".wav"));
    // One job converts one file after the other, on one lane.
    {
        CRecordingOutput output;
        CParallelBatch one(output, TasksFor(sources, m_dir / "out/"), 1, RunSettingsOf(m_settings));
        EXPECT_EQ(one.Lanes(), 1u);
    }
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor(sources, m_dir / "out/"), 2, RunSettingsOf(m_settings));
    EXPECT_EQ(batch.Jobs(), 2u);
    EXPECT_EQ(batch.Lanes(), 4u);
    // Every encoder stands still at its first chunk until released; the processing stages are
    // free, so each file is read and processed whole.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int encodersWaiting = 0;
    batch.SetStageStepHook(
        [&](StageStep step)
        {
            if (step != StageStep::Encoding)
                return;
            std::unique_lock lock(mutex);
            ++encodersWaiting;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
    const auto release = [&]
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    };
    auto run = std::async(std::launch::async, [&batch] { return batch.Run(); });
    // Declared after the run, so that a failed assertion releases the encoders before the run is
    // waited for.
    struct ReleaseOnExit
    {
        std::function<void()> release;
        ~ReleaseOnExit() { release(); }
    } const releaseOnExit{release};

    // Each job's second file begins while its first one's encoder is held...
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return encodersWaiting >= 4; }));
    }
    EXPECT_EQ(output.Count(CRecordingOutput::Record::Ended), 0);
    // ...but a job converts two files at most: the fifth waits for one of them to end (its
    // destination is the last name handed out, so it cannot have been made yet).
    EXPECT_FALSE(fs::exists(Out("n4.mp3")));
    for (const char* name : {"n0.mp3", "n1.mp3", "n2.mp3", "n3.mp3"})
        EXPECT_TRUE(fs::exists(Out(name))) << name;
    release();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(run.get());
    EXPECT_EQ(batch.Converted(), 5);
    for (const char* name : {"n0.mp3", "n1.mp3", "n2.mp3", "n3.mp3", "n4.mp3"})
        EXPECT_TRUE(Decode(Out(name)).ok) << name;
}

// A library without beWriteInfoTag tags the stream closed last in the process, whichever job
// closed it.
TEST_F(ParallelBatchTest, LibraryWithoutInfoTagEntryTagsEachFileWithItsOwnFrames)
{
    // Different lengths, so that another file's Info frame counts other frames.
    std::vector<std::string> sources;
    std::vector<std::string> mp3s;
    for (int i = 0; i < 8; ++i)
    {
        WavSpec length;
        length.seconds = 0.5 + 0.25 * i;
        sources.push_back(Wav("len" + std::to_string(i) + ".wav", length));
        mp3s.push_back(Out("len" + std::to_string(i) + ".mp3"));
    }
    RunSettings settings = RunSettingsOf(m_settings);
    settings.encoderLibrary = "liblame_enc_notag.so";
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor(sources, m_dir / "out/"), 4, settings);
    CEndingPairs pairs(sources.size());
    batch.SetStageStepHook([&pairs](StageStep step) { pairs.Step(step); });
    ASSERT_TRUE(batch.Run());
    EXPECT_FALSE(pairs.PartnerMissed());
    ExpectOwnInfoFrames(mp3s);
}

TEST_F(ParallelBatchTest, JobWaitingForAnotherJobsSlowCloseIsNotStopped)
{
    // Without beWriteInfoTag one job's close and tag hold up the others' closes.
    const std::vector<std::string> sources = {Wav("slow.wav"), Wav("waits.wav")};
    RunSettings settings = RunSettingsOf(m_settings);
    settings.encoderLibrary = "liblame_enc_notag.so";
    settings.stageWaitMs = 500;
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor(sources, m_dir / "out/"), 2, settings);
    ASSERT_EQ(batch.Lanes(), 2u);
    // A lane stopped in the middle of its task: the bound ended its stage.
    const auto laneStopped = [&batch]
    {
        for (size_t lane = 0; lane < batch.Lanes(); ++lane)
            if (batch.LaneTask(lane) >= 0 && !batch.LaneState(lane).IsRunning())
                return true;
        return false;
    };
    std::atomic<bool> slowed{false};
    // The first job to close its file (its second ending call; the first is its wait for other
    // jobs' closes) closes slowly: past the other job's bound, or until that job was stopped.
    batch.SetStageStepHook(
        [&](StageStep step)
        {
            if (EndingCall(step) == 2 && !slowed.exchange(true))
                WaitUntil(laneStopped, 4 * settings.stageWaitMs);
        });
    EXPECT_TRUE(batch.Run());
    EXPECT_TRUE(slowed.load());
    EXPECT_EQ(batch.Converted(), 2);
    for (const auto& [level, text] : output.LogLines())
        EXPECT_EQ(text.find("made no progress"), std::string::npos) << text;
    ExpectOwnInfoFrames({Out("slow.mp3"), Out("waits.mp3")});
}

TEST_F(ParallelBatchTest, CancelEndsEveryJobWithItsFileClosedAndTagged)
{
    WavSpec longSpec;
    longSpec.seconds = 60;
    const std::string source = Wav("long.wav", longSpec);
    CRecordingOutput output;
    CParallelBatch batch(output, TasksFor({source, source, source, source}, m_dir / "out/"), 2,
                         RunSettingsOf(m_settings));
    auto run = std::async(std::launch::async, [&batch] { return batch.Run(); });

    // Both jobs are encoding once both of their files hold some frames.
    const auto started = [&]
    {
        for (const char* name : {"long.mp3", "long (2).mp3"})
            if (!fs::exists(Out(name)) || fs::file_size(Out(name)) < 4096)
                return false;
        return true;
    };
    ASSERT_TRUE(testing_support::WaitUntil(started, 60000));
    batch.Cancel();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "a job did not end";
    EXPECT_FALSE(run.get());
    EXPECT_TRUE(batch.Cancelled());
    EXPECT_EQ(batch.Converted(), 0);

    EXPECT_EQ(FilesIn(m_dir / "out").size(), 2u); // no task started after the cancel
    for (const char* name : {"long.mp3", "long (2).mp3"})
    {
        EXPECT_TRUE(HasInfoTag(Out(name))) << name;
        const DecodedInfo mp3 = Decode(Out(name));
        EXPECT_TRUE(mp3.ok) << name;
        EXPECT_LT(mp3.Seconds(), 60.0) << name;
    }
    const auto groups = GroupsOf(output.LogLines());
    ASSERT_EQ(groups.size(), 2u); // no totals after a cancel
    for (const auto& group : groups)
        EXPECT_EQ(group.status, "ERROR.");
    EXPECT_EQ(output.Count(CRecordingOutput::Record::Finished), 0);
}

} // namespace
