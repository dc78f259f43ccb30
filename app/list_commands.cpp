/*
 * Renames a row's file inside its own folder, and builds a conversion run's task list after making
 * the output folder if it is missing.
 */
#include "app/list_commands.h"

#include "engine/batch_runner.h"
#include "platform/file_ops.h"
#include "platform/file_system.h"

#include <cerrno>

int RenameListFile(const std::string& oldPath, const std::string& newName)
{
    // A name, never a path: the file stays in its folder.
    if (!platform::IsPlainFileName(newName))
        return EINVAL;
    // The folder is everything up to and including the last slash, so "/a/b.mp3" renamed to
    // "c.mp3" becomes "/a/c.mp3"; a path without a slash gives an empty folder and a bare new
    // name.
    const auto slash = oldPath.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : oldPath.substr(0, slash + 1);
    return platform::RenameNoReplace(oldPath, folder + newName);
}

ConversionPlan PlanConversion(const std::vector<SourceRow>& rows, bool selectedOnly,
                              const AppSettingsRecord& settings)
{
    if (!settings.DesDir.empty() && !platform::PathExists(settings.DesDir))
        platform::CreateFolderTree(settings.DesDir);

    ConversionPlan plan;
    plan.tasks = BuildConversionTasks(rows, settings, plan.overallTotal, selectedOnly);
    return plan;
}
