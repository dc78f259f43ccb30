// The batch driver's output: log lines go to stdout numbered and timed as the progress window
// shows them, each on one line; message boxes and libsox's messages that matter go to stderr.
// Once stdout cannot be written the log stops there and the conversion goes on; a reader that
// went away (a closed pipe) is no error, any other failure is said once on stderr.
#pragma once

#include "engine/audio_processor.h"
#include "engine/conversion_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CConsoleOutput : public IConversionOutput
{
public:
    explicit CConsoleOutput(std::FILE* out = stdout, std::FILE* err = stderr)
        : m_pOut(out), m_pErr(err)
    {
    }

    void TaskBegins(int, int) override {}
    void TaskStarted(int, int, const std::string&, const std::string&) override {}
    void TaskFinished(int, int, const TaskResult&) override {}
    void Log(int level, const std::string& text) override;
    void LogGroup(const std::vector<LogEntry>& lines) override;
    void Progress(float, float, bool) override {}
    void RunFinished() override { m_bFinished = true; }
    int MessageBox(const std::string& text, unsigned flags) override;

    // A message of libsox (an AudioMessageSink). The lowpass that libsox refuses below 14 kHz
    // is expected and changes nothing: silent. Clipping is shown once per task, with its
    // file's name. Everything else only when verbose.
    void ShowAudioMessage(const AudioMessage& message);
    void SetVerbose(bool verbose) { m_bVerbose = verbose; }

    // True once the run has finished without failure.
    bool Finished() const { return m_bFinished.load(); }

private:
    std::FILE* m_pOut;
    std::FILE* m_pErr;
    bool m_bVerbose = false;
    std::mutex m_mutex; // keeps lines whole and numbered in arrival order
    unsigned m_nLines = 0;
    std::atomic<bool> m_bFinished{false};
    std::set<uint64_t> m_clipShown; // the chains whose clipping was shown, under m_mutex
    bool m_bOutLost = false;        // the log can no longer be written, under m_mutex

    void PrintLine(const std::string& time, const std::string& text); // under m_mutex
    void FlushLog();                                                  // under m_mutex
};
