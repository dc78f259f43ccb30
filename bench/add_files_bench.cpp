// Adding many small WAV files to the main window, next to the bare cost of probing them.
//
//   add_files_bench [count [again]]  (default 10000; offscreen unless QT_QPA_PLATFORM is set;
//                                    with a second argument also a second load of the folder)
//
// Prints: the time of count sf_open/sf_close probes in a plain loop; the wall time from the
// start of a load (as after the open-file dialog, and as a dropped folder) until the list is
// sorted and repainted, and its ratio to the probe loop; the longest gap between two ticks of
// a 5 ms timer on the user-interface thread during the load; the memory the rows take.
#include "app/kota_dlg.h"
#include "controls/report_ctrl.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long ResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

bool WriteSmallWav(const std::string& path, int index)
{
    SF_INFO info{};
    info.samplerate = index % 2 ? 44100 : 22050;
    info.channels = 1 + index % 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<short> samples(static_cast<std::size_t>(400 * info.channels),
                               static_cast<short>(index));
    sf_writef_short(file, samples.data(), 400);
    sf_close(file);
    return true;
}

double ProbeLoopMs(const std::vector<std::string>& paths)
{
    const auto start = Clock::now();
    for (const std::string& path : paths)
    {
        SF_INFO info{};
        if (SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info))
            sf_close(file);
    }
    return Ms(Clock::now() - start);
}

struct LoadFigures
{
    double wallMs = 0;
    double longestStallMs = 0;
    long rowsKB = 0;
    int rows = 0;
};

// Loads `request` into a fresh window; with `first`, loads that before (unmeasured), as a
// user does who adds a second batch.
LoadFigures MeasureLoad(LoadRequest request, const LoadRequest* first = nullptr)
{
    LoadFigures figures;
    CKOTADlg dlg;
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    if (first)
    {
        dlg.StartLoad(*first);
        platform::WaitServingMessages([&]() { return !dlg.IsLoading(); }, 600000);
    }
    QApplication::processEvents();
    const long before = ResidentKB();

    // The user-interface thread's pulse: the longest gap between two ticks is the longest
    // time it served no events.
    QElapsedTimer pulse;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&]()
                     {
                         figures.longestStallMs =
                             std::max(figures.longestStallMs,
                                      static_cast<double>(pulse.nsecsElapsed()) / 1e6);
                         pulse.restart();
                     });

    const auto start = Clock::now();
    pulse.start();
    ticker.start();
    dlg.StartLoad(std::move(request));
    platform::WaitServingMessages([&]() { return !dlg.IsLoading(); }, 600000);
    dlg.List().viewport()->repaint();
    figures.wallMs = Ms(Clock::now() - start);
    QApplication::processEvents();
    ticker.stop();
    figures.longestStallMs =
        std::max(figures.longestStallMs, static_cast<double>(pulse.nsecsElapsed()) / 1e6);
    figures.rows = dlg.List().GetRowCount();
    figures.rowsKB = ResidentKB() - before;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the user's own settings or profile.
    QStandardPaths::setTestModeEnabled(true);
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("sonoria-add-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(work / "wav");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((work / "profile").string()));
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "take %05d.wav", (i * 7919) % count);
        paths.push_back((work / "wav" / name).string());
        if (!WriteSmallWav(paths.back(), i))
        {
            std::fprintf(stderr, "cannot write %s\n", paths.back().c_str());
            return 1;
        }
    }

    // Warm the cache, then take the better of two probe loops.
    ProbeLoopMs(paths);
    const double probeMs = std::min(ProbeLoopMs(paths), ProbeLoopMs(paths));
    std::printf("files: %d small WAV files\n", count);
    std::printf("probe loop (sf_open/sf_close): %.1f ms\n", probeMs);

    const LoadFigures picked = MeasureLoad({paths, LoadSource::Picked});
    const LoadRequest folder{{(work / "wav").string()}, LoadSource::Dropped};
    const LoadFigures dropped = MeasureLoad(folder);
    // The same files again onto the first load's sorted rows: two sorted runs for the sort.
    const LoadFigures again = argc > 2 ? MeasureLoad(folder, &folder) : LoadFigures{};
    for (const auto& [label, f] : {std::pair{"picked files", picked},
                                   {"dropped folder", dropped},
                                   {"the folder again onto its rows", again}})
    {
        if (f.rows == 0)
            continue;
        std::printf("load, %s: %d rows, %.1f ms to the sorted, repainted list = %.2fx the "
                    "probe loop (target <= 2.0x)\n",
                    label, f.rows, f.wallMs, f.wallMs / probeMs);
        std::printf("  longest stall of the UI event loop: %.1f ms (target <= 100 ms)\n",
                    f.longestStallMs);
        std::printf("  memory for the rows: %.1f MB (target < 80 MB)\n",
                    static_cast<double>(f.rowsKB) / 1024.0);
    }

    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return 0;
}
