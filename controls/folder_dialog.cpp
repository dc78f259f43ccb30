/*
 * Shows a modal QFileDialog that picks folders only and turns an accepted answer into a local
 * folder path. DoModal clears the last selection, sets up the dialog, routes currentChanged to
 * OnSelectionChanged and lets OnBrowseStarted pick the start folder. It then runs the dialog
 * through the shared g_runner when one is installed, or through exec() otherwise, and ResultFor
 * judges what came back.
 */
#include "controls/folder_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace controls
{
namespace
{
// UI thread only.
CFolderDialog::Runner g_runner;

// `folder`, or its nearest ancestor that exists; empty when none does.
QString ExistingFolderOrParent(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // Relative input is made absolute against the current directory, and "." and ".." are removed,
    // so the walk below climbs real parents.
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(path).isDir())
    {
        const QString parent = QFileInfo(path).path();
        // At the top, path() returns the string unchanged; stopping there ends the loop when not
        // even the root is a folder.
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

QString WithoutTrailingSlash(QString path)
{
    // Example: "/home/a//" becomes "/home/a", while "/" stays as the root.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

CFolderDialog::CFolderDialog(const QString& title, const QString& initialFolder, QWidget* parent,
                             unsigned flags)
    : m_strTitle(title), m_strInitialFolder(initialFolder), m_pParent(parent), m_nFlags(flags)
{
}

CFolderDialog::Runner CFolderDialog::SetRunner(Runner runner)
{
    // Swapping installs the new runner and leaves the old one in `runner` to be returned.
    std::swap(g_runner, runner);
    return runner;
}

void CFolderDialog::OnBrowseStarted(QFileDialog& dialog)
{
    const QString start = ExistingFolderOrParent(m_strInitialFolder);
    if (!start.isEmpty())
        dialog.setDirectory(start);
}

void CFolderDialog::OnSelectionChanged(const QString&) {}

int CFolderDialog::DoModal()
{
    m_strSelectedFolder.clear();
    QFileDialog dialog(m_pParent, m_strTitle);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (m_nFlags & BifReturnOnlyFsDirs)
        dialog.setSupportedSchemes({QStringLiteral("file")});
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                     [this](const QString& path) { OnSelectionChanged(path); });
    OnBrowseStarted(dialog);

    const int result = g_runner ? g_runner(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return IdCancel;
    // Only the first selected URL is judged.
    return ResultFor(dialog.selectedUrls(), m_strSelectedFolder);
}

int CFolderDialog::ResultFor(const QList<QUrl>& chosen, QString& folder)
{
    folder.clear();
    if (chosen.isEmpty() || !chosen.front().isLocalFile())
        return IdNoFileSystemPath;
    const QString path = WithoutTrailingSlash(chosen.front().toLocalFile());
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return IdNoFileSystemPath;
    folder = path;
    return IdOk;
}

} // namespace controls
