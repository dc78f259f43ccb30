// One conversion through the progress window on the offscreen platform, for
// bench/progress_bench and bench/window_jobs_bench: the window opens, converts the files given,
// shows its finish state and closes. Prints the run's wall time, the time the window took to
// open and paint, and the user-interface thread's longest event-loop stall after that.
//   progress_bench_window [--jobs N] --out DIR FILE...
// --jobs is the Files at once setting: 0 automatic (one per core), 1 (the default) one file at
// a time.
// Settings are the defaults (128 kbps, automatic rate and channels), as the script gives
// sonoria-batch. Exit 0 when the run finished, 1 otherwise, 2 on a usage error.
#include "app/audio_file.h"
#include "app/conv_prog.h"
#include "app/task_builder.h"
#include "engine/parallel_batch.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Calls `then` once, after the watched window's first paint has been handled.
class CFirstPaint : public QObject
{
public:
    explicit CFirstPaint(std::function<void()> then) : m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_then)
        {
            QTimer::singleShot(0, this, m_then);
            m_then = nullptr;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};
} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::vector<std::string> files;
    int filesAtOnce = 1;
    bool usage = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--jobs" && i + 1 < argc)
            usage |= std::sscanf(argv[++i], "%d", &filesAtOnce) != 1 || filesAtOnce < 0;
        else
            files.push_back(arg);
    }
    if (usage || out.empty() || files.empty())
    {
        std::fprintf(stderr, "usage: progress_bench_window [--jobs N] --out DIR FILE...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    AppSettings.DesDir = std::filesystem::absolute(out).lexically_normal().string();
    if (AppSettings.DesDir.back() != '/')
        AppSettings.DesDir += '/';
    std::vector<SourceRow> rows;
    for (const auto& file : files)
    {
        const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
        SourceRow row;
        row.name = path.filename().string();
        row.folder = path.parent_path().string() + "/";
        if (ProbeAudioFile(row.folder + row.name, row.name, DefaultFileTypeTable(), row.entry) !=
            ProbeResult::Ok)
        {
            std::fprintf(stderr, "progress_bench_window: cannot read %s\n", file.c_str());
            return 1;
        }
        rows.push_back(std::move(row));
    }

    // Every stall over 10 ms on standard error, with its time since the window opened.
    const bool verbose = qEnvironmentVariableIsSet("SONORIA_BENCH_VERBOSE");
    bool finished = false;
    double runSeconds = 0;
    double openingMs = 0;
    qint64 longestGapNs = 0;
    {
        CConvProg dlg(RunSettingsOf(AppSettings));
        uint64_t overallTotal = 0;
        for (CConversionTask& task : BuildConversionTasks(rows, AppSettings, overallTotal))
            dlg.Run().AddTask(std::move(task));
        // No window needs time to appear here, and sonoria-batch has no start delay either.
        dlg.SetStartDelay(0);
        // As the main window hands the setting on.
        dlg.SetJobs(JobsForSetting(filesAtOnce));

        // The stall probe: a timer that should fire every 5 ms; a longer gap between two of
        // its ticks is time the event loop could not serve events.
        constexpr qint64 periodNs = 5'000'000;
        QElapsedTimer run;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout,
                         [&]()
                         {
                             const qint64 gap = sinceTick.nsecsElapsed() - periodNs;
                             if (verbose && gap > 10'000'000)
                                 std::fprintf(stderr, "stall %.1f ms at %.3f s\n",
                                              static_cast<double>(gap) / 1e6,
                                              static_cast<double>(run.nsecsElapsed()) / 1e9);
                             longestGapNs = std::max(longestGapNs, gap);
                             sinceTick.restart();
                             if (dlg.CurrentState() == CConvProg::State::Running)
                                 return;
                             finished = dlg.CurrentState() == CConvProg::State::Finished;
                             runSeconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
                             probe.stop();
                             dlg.done(0);
                         });
        // The probe starts once the window has painted for the first time: opening a window
        // (fonts, the first layout) is timed on its own.
        CFirstPaint firstPaint(
            [&]()
            {
                openingMs = static_cast<double>(run.nsecsElapsed()) / 1e6;
                sinceTick.start();
                probe.start();
            });
        dlg.installEventFilter(&firstPaint);
        run.start();
        dlg.exec();
    }
    std::printf("jobs=%u\n", JobsForSetting(filesAtOnce));
    std::printf("window_seconds=%.3f\n", runSeconds);
    std::printf("opening_ms=%.1f\n", openingMs);
    std::printf("longest_stall_ms=%.1f\n", static_cast<double>(longestGapNs) / 1e6);
    return finished ? 0 : 1;
}
