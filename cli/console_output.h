// The batch driver's output: log lines go to stdout numbered and timed as the progress window
// shows them, each on one line; message boxes go to stderr.
#pragma once

#include "engine/conversion_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

class CConsoleOutput : public IConversionOutput
{
public:
    explicit CConsoleOutput(std::FILE* out = stdout) : m_pOut(out) {}

    void StartColumnTimer(unsigned) override {}
    void TaskBegins(int, int) override {}
    void TaskStarted(int, int, const std::string&, const std::string&) override {}
    void Log(int level, const std::string& text) override;
    void Progress(float, float, bool) override {}
    void RunFinished() override { m_bFinished = true; }
    int MessageBox(const std::string& text, unsigned flags) override;

    // True once the run has finished without failure.
    bool Finished() const { return m_bFinished.load(); }

private:
    std::FILE* m_pOut;
    std::mutex m_mutex; // keeps lines whole and numbered in arrival order
    unsigned m_nLines = 0;
    std::atomic<bool> m_bFinished{false};
};
