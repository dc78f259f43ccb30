// A look at the progress window converting a few generated WAV files, for trying by hand or
// under Xvfb. Not a test.
//   conv_prog_demo [--count N] [--seconds S] [--fail] [--out DIR] [--keep]
//     --count N    files to convert (default 4), at 44.1 kHz stereo, 22.05 kHz mono, 48 kHz ...
//     --seconds S  length of each file (default 20)
//     --fail       the encoder library cannot be loaded: the failed state
//     --out DIR    output folder (default: beside the generated files)
//     --keep       keep the generated files (and MP3s in the default folder) afterwards
#include "app/audio_file.h"
#include "app/conv_prog.h"
#include "app/task_builder.h"
#include "platform/message_box.h"
#include "platform/widget_message_box.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QMessageBox>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

// Tones with a little noise, a different pitch per channel.
bool WriteWav(const std::string& path, int rate, int channels, double seconds)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto frames = static_cast<sf_count_t>(seconds * rate);
    std::vector<float> block(static_cast<size_t>(4096 * channels));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    for (sf_count_t done = 0; done < frames;)
    {
        const sf_count_t n = std::min<sf_count_t>(4096, frames - done);
        for (sf_count_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const double t = static_cast<double>(done + i) / rate;
                block[static_cast<size_t>(i * channels + c)] =
                    static_cast<float>(0.4 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t)) +
                    noise(random);
            }
        sf_writef_float(file, block.data(), n);
        done += n;
    }
    return sf_close(file) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int count = 4;
    double seconds = 20;
    bool fail = false;
    bool keep = false;
    std::string out;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--count" && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(0.1, std::atof(argv[++i]));
        else if (arg == "--fail")
            fail = true;
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else
        {
            std::fprintf(stderr,
                         "usage: conv_prog_demo [--count N] [--seconds S] [--fail] [--out DIR] "
                         "[--keep]\n");
            return 2;
        }
    }

    QApplication app(argc, argv);
    platform::InstallWidgetMessageBoxes();

    char pattern[] = "/tmp/conv_prog_demo.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    std::filesystem::create_directories(folder + "/in");
    if (out.empty())
        out = folder + "/out";
    AppSettings.DesDir = std::filesystem::absolute(out).string() + "/";
    std::filesystem::create_directories(out);

    const struct
    {
        int rate;
        int channels;
    } kinds[] = {{44100, 2}, {22050, 1}, {48000, 2}, {32000, 1}};
    std::vector<SourceRow> rows;
    for (int i = 0; i < count; ++i)
    {
        const auto& kind = kinds[i % 4];
        SourceRow row;
        row.folder = folder + "/in/";
        row.name = "take " + std::to_string(i + 1) + ".wav";
        if (!WriteWav(row.folder + row.name, kind.rate, kind.channels, seconds))
            return 1;
        ProbeAudioFile(row.folder + row.name, row.name, DefaultFileTypeTable(), row.entry);
        rows.push_back(std::move(row));
    }
    int result = 0;
    {
        CConvProg dlg(RunSettingsOf(AppSettings));
        if (fail)
            dlg.Run().Settings().encoderLibrary = "liblame_enc_missing.so";
        uint64_t overallTotal = 0;
        for (CConversionTask& task : BuildConversionTasks(rows, AppSettings, overallTotal))
            dlg.Run().AddTask(std::move(task));
        result = dlg.exec();
    }
    if (keep)
    {
        std::printf("WAV files in %s/in, MP3s in %s\n", folder.c_str(), out.c_str());
    }
    else
    {
        // Long generated files take room: only what the user asked to keep stays.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        std::printf("generated files removed (--keep keeps them)\n");
    }
    return result;
}
