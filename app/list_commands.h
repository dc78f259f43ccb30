// The file list commands' work that needs no window: giving a row's file a new name, and
// turning rows into the task list of a conversion run. The main window's handlers collect
// the rows, call these and show the results.
#pragma once

#include "app/task_builder.h"
#include "engine/conversion_task.h"
#include "settings/app_settings.h"

#include <cstdint>
#include <string>
#include <vector>

// Shown (warning icon, OK) when an in-place rename fails; the Name cell then gets its old text.
inline constexpr char RenameFailedText[] = "Fail to Rename File!";

// Gives the file at oldPath (its folder + its name) the name newName in the same folder.
// Returns 0 when done, else an errno value: EINVAL when newName is not a plain file name
// (empty, ".", "..", or with a "/"), EEXIST when the name is taken. Nothing is ever replaced
// and, on failure, the file keeps its old name.
int RenameListFile(const std::string& oldPath, const std::string& newName);

// What a conversion run is given.
struct ConversionPlan
{
    std::vector<CConversionTask> tasks;
    uint64_t overallTotal = 0; // the sum of the tasks' destSamples
};

// The convert commands' task list. Creates the output folder first when it is missing (a
// failure is left to the batch runner, which reports the destination folder); then, for the
// rows in the order given (the order the list shows), skips unselected rows when
// selectedOnly is set and invalid rows always, and builds one task per remaining row.
ConversionPlan PlanConversion(const std::vector<SourceRow>& rows, bool selectedOnly,
                              const AppSettingsRecord& settings);
