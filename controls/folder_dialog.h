// The folder picker: a modal QFileDialog in folder mode that starts at a given folder and
// gives back a file-system path. Where the desktop offers its own folder chooser (through
// Qt's platform theme: the portal, GTK or KDE), that one is shown; otherwise Qt's own.
// UI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QFileDialog;
class QWidget;

namespace controls
{

// Flag bits of the folder picker, as callers pass them.
enum FolderDialogFlags : unsigned
{
    BifReturnOnlyFsDirs = 0x1, // only folders of the file system can be chosen
    BifStatusText = 0x4,       // no status line in this picker; accepted and ignored
    BifEditBox = 0x10,         // a box to type the folder into (the picker always has one)
    BifNewDialogStyle = 0x40,  // the resizable picker (always)
};

class CFolderDialog
{
public:
    // Results of DoModal.
    static constexpr int IdOk = 1;
    static constexpr int IdNoFileSystemPath = -1;
    static constexpr int IdCancel = 2;

    // `title` becomes the window title; `initialFolder` (may be empty) is where the picker
    // opens and what OK returns when the user picks nothing else.
    CFolderDialog(const QString& title, const QString& initialFolder, QWidget* parent,
                  unsigned flags);
    virtual ~CFolderDialog() = default;
    CFolderDialog(const CFolderDialog&) = delete;
    CFolderDialog& operator=(const CFolderDialog&) = delete;

    // IdOk with the chosen folder in SelectedFolder; IdNoFileSystemPath when the chosen item
    // is no local folder (SelectedFolder stays empty); IdCancel when the user cancelled.
    virtual int DoModal();

    const QString& Title() const { return m_strTitle; }
    const QString& InitialFolder() const { return m_strInitialFolder; }
    unsigned Flags() const { return m_nFlags; }
    // The chosen folder without a trailing "/" (except the root itself).
    const QString& SelectedFolder() const { return m_strSelectedFolder; }

    // Runs the configured dialog and returns its exec() result; tests replace it to drive or
    // inspect the dialog. An empty function restores exec(). Returns the previous one.
    using Runner = std::function<int(QFileDialog& dialog)>;
    static Runner SetRunner(Runner runner);

    // The result for what an accepted picker hands back, and the folder it names (empty
    // unless IdOk): a desktop's own chooser may return a network place, or a folder removed
    // after it was chosen.
    static int ResultFor(const QList<QUrl>& chosen, QString& folder);

protected:
    // The picker is about to open: the default starts it at InitialFolder (or, when that
    // folder is gone, at its nearest existing parent).
    virtual void OnBrowseStarted(QFileDialog& dialog);
    // The folder under the cursor changed (Qt's own picker only).
    virtual void OnSelectionChanged(const QString& folder);

private:
    QString m_strTitle;
    QString m_strInitialFolder;
    QString m_strSelectedFolder;
    QWidget* m_pParent;
    unsigned m_nFlags;
};

} // namespace controls
