#include "app/file_commands.h"

#include "app/file_properties_dlg.h"
#include "app/native_names.h"
#include "platform/file_manager.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"

#include <sys/stat.h>

OpenResult OpenListFile(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
    {
        // As an address of the name's bytes, so a name with leading or trailing spaces, or
        // one that is not UTF-8, stays the same name.
        const int result = platform::ShellOpen(platform::LocalFileAddress(path));
        if (result > 32)
            return OpenResult::Opened;
        if (result == platform::ShellErrorNoAssociation)
        {
            platform::ShowMessageBox(NoApplicationText, platform::MbOk | platform::MbIconWarning);
            return OpenResult::NoApplication;
        }
        if (result != platform::ShellErrorFileNotFound &&
            result != platform::ShellErrorPathNotFound)
            return OpenResult::Failed;
        // Gone between the look and the open: the same as gone before.
    }
    const int answer =
        platform::ShowMessageBox(FileNotFoundText, platform::MbYesNo | platform::MbIconWarning);
    return answer == platform::IdYes ? OpenResult::RemoveRow : OpenResult::KeepRow;
}

void ShowFileProperties(const std::string& path, QWidget* parent)
{
    // The file manager is asked by a text: only a name that the text names again goes there.
    const QString text = app::FromNative(path);
    if (app::ToNative(text) == path && platform::ShowItemProperties(text))
        return;
    CFilePropertiesDlg dialog(path, parent);
    dialog.exec();
}
