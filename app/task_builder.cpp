/*
 * Maps one list row to an MP3 conversion task and collects tasks for a whole list. The output
 * channels and rate come from the settings, applied to the source's own values, and then drive the
 * rate ratio and the expected sample count.
 */
#include "app/task_builder.h"

#include "platform/file_system.h"

std::string DestinationPath(const std::string& desDir, const std::string& name)
{
    return desDir + platform::StemOf(name) + ".mp3";
}

CConversionTask BuildConversionTask(const std::string& folder, const std::string& name,
                                    const AudioFileEntry& entry, const AppSettingsRecord& settings)
{
    CConversionTask task;
    task.source = folder + name;
    task.destination = DestinationPath(settings.DesDir, name);
    // The engine reads every format through libsndfile, under its one source type.
    task.sourceType = entry.type == AudioTypeNone ? entry.type : FileTypeWav;
    task.sourceRate = entry.sampleRate;
    task.sourceChannels = entry.channels;
    task.destType = FileTypeMp3;
    task.destChannels = settings.OutputChannels(task.sourceChannels);
    task.destRate = settings.OutputFrequency(task.sourceRate);
    // The ratio and destSamples depend on destRate and destChannels, so those two must be set
    // first.
    task.rateRatio =
        ComputeRateRatio(task.destRate, task.destChannels, task.sourceRate, task.sourceChannels);
    task.destSamples = ComputeDestSamples(task.rateRatio, entry.totalSamples, task.destChannels);
    return task;
}

std::vector<CConversionTask> BuildConversionTasks(const std::vector<SourceRow>& rows,
                                                  const AppSettingsRecord& settings,
                                                  uint64_t& overallTotal, bool selectedOnly)
{
    std::vector<CConversionTask> tasks;
    for (const auto& row : rows)
    {
        // Invalid rows are skipped even when selected.
        if (row.entry.invalid || (selectedOnly && !row.selected))
            continue;
        tasks.push_back(BuildConversionTask(row.folder, row.name, row.entry, settings));
        // Adds to the caller's value without resetting it, so the caller zeroes overallTotal for a
        // fresh sum.
        overallTotal += tasks.back().destSamples;
    }
    return tasks;
}
