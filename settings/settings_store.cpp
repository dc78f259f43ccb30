#include "settings/settings_store.h"

#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
// DesDir is read up to the system's path limit: a shorter cap would turn a long folder chosen
// in Options into another, shorter folder on the next start.
constexpr size_t kDesDirBufferChars = PATH_MAX;

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

int16_t ReadShort(const char* section, const char* key, int16_t defaultValue,
                  const std::string& file)
{
    // Saturate rather than wrap, so a huge hand-edited number cannot turn into a legal index.
    const int value = platform::GetPrivateProfileInt(section, key, defaultValue, file);
    return static_cast<int16_t>(std::min(value, static_cast<int>(INT16_MAX)));
}
// The keys added after the first ones: a file that never had one stays as it was while its
// setting keeps the default, so it reads the same in any build; once written, it follows.
bool WriteNewerKey(const char* section, const char* key, const std::string& value, bool isDefault,
                   const std::string& file)
{
    if (isDefault &&
        platform::GetPrivateProfileString(section, key, "\n", 2, file) == std::string("\n", 1))
        return true;
    return platform::WritePrivateProfileString(section, key, value, file);
}
} // namespace

std::string DefaultOutputFolder()
{
    for (const std::string& folder : {platform::MusicFolder(), platform::DesktopFolder()})
        if (platform::FolderExists(folder))
            return WithTrailingSlash(folder);
    return WithTrailingSlash(platform::HomeFolder());
}

std::string SettingsFolderPath()
{
    return platform::GenericConfigFolder() + "/Sonoria";
}

std::string SettingsFilePath()
{
    return SettingsFolderPath() + "/Config.ini";
}

bool LoadSettingsFrom(const std::string& file, AppSettingsRecord& record)
{
    try
    {
        // A pipe would hang every read and a link to a device could read without end: such a
        // file is not read at all, and said once, here, rather than at every key.
        if (std::string problem; !platform::CanReadProfileFile(file, &problem))
        {
            platform::ShowMessageBox("The settings file " + file + " " + problem +
                                         "; the default settings are used.",
                                     platform::MbOk | platform::MbIconWarning);
            record = AppSettingsRecord{};
            record.DesDir = DefaultOutputFolder();
            return true;
        }
        // Each field is set as soon as it is read, so a failure part-way keeps what arrived.
        record.Filter = platform::GetPrivateProfileInt("OUTPUT", "Filter", DefaultFilter, file);
        record.LameBits = ReadShort("MP3", "LameBits", DefaultLameBits, file);
        record.LameChannel = ReadShort("MP3", "LameChannel", DefaultLameChannel, file);
        record.Freq = ReadShort("MP3", "Freq", DefaultFreq, file);
        // Both keys are newer than the others: a file without them reads the defaults, and a
        // value the program does not offer means the default too.
        record.FilesAtOnce = ReadShort("OUTPUT", "FilesAtOnce", DefaultFilesAtOnce, file);
        if (record.FilesAtOnceSetting() == 0)
            record.FilesAtOnce = DefaultFilesAtOnce;
        const std::string copyTags =
            platform::GetPrivateProfileString("MP3", "CopyTags", "", 8, file);
        record.CopyTags = copyTags == "0" || copyTags == "1" ? copyTags == "1" : DefaultCopyTags;
        const std::string defaultFolder = DefaultOutputFolder();
        std::string folder = platform::GetPrivateProfileString("OUTPUT", "DesDir", defaultFolder,
                                                               kDesDirBufferChars, file);
        // An empty value would send every output to the current folder; the default is meant.
        if (folder.empty())
            folder = defaultFolder;
        // The task builder appends file names directly, so the folder must end with "/".
        record.DesDir = WithTrailingSlash(std::move(folder));
        return true;
    }
    catch (const std::exception&)
    {
        platform::ShowMessageBox("An Error Occurred while loading settings!",
                                 platform::MbOk | platform::MbIconError);
        return false;
    }
}

bool LoadSettings()
{
    return LoadSettingsFrom(SettingsFilePath(), AppSettings);
}

bool SaveSettingsTo(const std::string& file, const AppSettingsRecord& record)
{
    try
    {
        // A refused write (read-only file, missing folder) is not shown to the user, but the
        // result still says the settings were not saved.
        bool ok = true;
        ok &= platform::WritePrivateProfileString("OUTPUT", "Filter", std::to_string(record.Filter),
                                                  file);
        ok &= platform::WritePrivateProfileString("OUTPUT", "DesDir", record.DesDir, file);
        ok &= platform::WritePrivateProfileString("MP3", "LameBits",
                                                  std::to_string(record.LameBits), file);
        ok &= platform::WritePrivateProfileString("MP3", "LameChannel",
                                                  std::to_string(record.LameChannel), file);
        ok &= platform::WritePrivateProfileString("MP3", "Freq", std::to_string(record.Freq), file);
        ok &= WriteNewerKey("OUTPUT", "FilesAtOnce", std::to_string(record.FilesAtOnceSetting()),
                            record.FilesAtOnceSetting() == DefaultFilesAtOnce, file);
        ok &= WriteNewerKey("MP3", "CopyTags", record.CopyTags ? "1" : "0",
                            record.CopyTags == DefaultCopyTags, file);
        return ok;
    }
    catch (const std::exception&)
    {
        platform::ShowMessageBox("An error occurred while saving settings!",
                                 platform::MbOk | platform::MbIconError);
        return false;
    }
}

bool SaveSettings()
{
    return SaveSettingsTo(SettingsFilePath(), AppSettings);
}

bool ResetSettings()
{
    const std::string file = SettingsFilePath();
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    {
        // Whatever the user put there (a pipe, a link to a device) is not ours to delete; it
        // was reported when the settings were loaded, so the defaults simply apply.
        AppSettings = AppSettingsRecord{};
        AppSettings.DesDir = DefaultOutputFolder();
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(file, ec); // a missing file is not an error
    const bool loaded = LoadSettings();
    return !ec && loaded;
}

void PrepareSettings()
{
    AppSettings.DesDir = DefaultOutputFolder();

    const std::string folder = SettingsFolderPath();
    if (!platform::CreateFolderTree(folder) || !platform::FolderExists(folder))
        platform::ShowMessageBox("Fail to create folder " + folder + " !!",
                                 platform::MbOk | platform::MbIconWarning);

    const std::string file = SettingsFilePath();
    if (platform::FileExists(file))
    {
        LoadSettings();
        return;
    }
    // An empty file marks where the first save goes. If it cannot be made, the folder message
    // above has already told the user; the defaults stand and the save at close will fail.
    // Without blocking: a pipe put there since the look above must not hang the start.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
}
