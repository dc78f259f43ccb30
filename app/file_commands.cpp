#include "app/file_commands.h"

#include "app/file_properties_dlg.h"
#include "platform/file_manager.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"

#include <QFileInfo>
#include <QUrl>

OpenResult OpenListFile(const QString& path)
{
    if (QFileInfo::exists(path))
    {
        // As an address, so a name with leading or trailing spaces stays the same name.
        const int result =
            platform::ShellOpen(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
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

void ShowFileProperties(const QString& path, QWidget* parent)
{
    if (platform::ShowItemProperties(path))
        return;
    CFilePropertiesDlg dialog(path, parent);
    dialog.exec();
}
