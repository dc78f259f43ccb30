// The main window's list and loading: Add files and drops start the loader thread, whose rows
// the window appends under the busy dialog and sorts when the load ends.
#include "app/kota_dlg.h"

#include "app/audio_file.h"
#include "app/file_loader.h"
#include "app/kota_dlg_rows.h"
#include "app/list_state.h"
#include "app/processing_dlg.h"
#include "app/status_panes.h"
#include "controls/report_ctrl.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "platform/user_folders.h"
#include "platform/widget_message_box.h"
#include "platform/window_message.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using app::main_window::FromNative;

namespace
{
const char kLoadingCaption[] = "Loading files, this may takes up to minutes, please wait...";
const char kCaption[] = "Sonoria";
} // namespace

void CKOTADlg::SetHeaderSortImages(int column, bool ascending)
{
    for (int c = 0; c < m_pList->GetColumnCount(); ++c)
        m_pList->SetColumnImage(c, c == column ? (ascending ? 1 : 2) : 0, false);
}

void CKOTADlg::StopLoader()
{
    // The loader stops between two files; it may be sending to this thread meanwhile, so the
    // wait keeps serving messages.
    m_bBusy = false;
    if (!m_loaderThread.IsCreated())
        return;
    while (!m_loaderThread.Wait(0))
        platform::WaitServingMessages([this]() { return m_loaderThread.Wait(0); }, 100);
    m_loaderThread.Release();
}

void CKOTADlg::OnAddFiles()
{
    if (m_bClosing)
        return;
    StopLoader();
    // The dialog opens where the last files came from; first in the music folder when there
    // is one (a missing folder would be offered as a file name).
    // The same music folder the settings' default output folder is in.
    static QString s_strFolder = []()
    {
        const std::string music = platform::MusicFolder();
        return FromNative(!music.empty() && platform::FolderExists(music) ? music
                                                                          : platform::HomeFolder());
    }();
    // As addresses: a desktop's own dialog hands over the names' bytes in them, where a
    // decoded text would lose a name that is not UTF-8.
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList filters{QStringLiteral("Wav File (*.wav)"),
                              QStringLiteral("Audio Files (") +
                                  QString::fromStdString(ExtensionPatterns()) + u')'};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[app::RestoreOpenFilter(static_cast<int>(filters.size()))]);
    // A name typed without extension means the WAV file of that name.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setDirectoryUrl(QUrl::fromLocalFile(s_strFolder));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The filter the files were picked with is offered first next time, in later sessions too.
    if (accepted)
        app::SaveOpenFilter(
            std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter()))));
    const QList<QUrl> urls = accepted ? dialog.selectedUrls() : QList<QUrl>();
    LoadRequest request;
    request.source = LoadSource::Picked;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            request.paths.push_back(platform::LocalPathBytes(url));
    if (request.paths.empty())
        return;
    s_strFolder = QFileInfo(urls.front().toLocalFile()).absolutePath();
    StartLoad(std::move(request));
}

void CKOTADlg::StartLoad(LoadRequest request)
{
    // Nothing loads into a window that is not initialised yet or already closing.
    if (m_bClosing || !m_pBusyDlg)
        return;
    StopLoader();
    m_pList->SetRedraw(false);
    m_pBusyDlg->BeginBusy();
    m_bBusy = true;
    m_bLoading = true;
    setWindowTitle(QString::fromUtf8(kLoadingCaption));

    LoadCallbacks callbacks;
    callbacks.reading = [this](const std::string& path)
    {
        // Sent, not posted: the caption names this file before it is probed, so a box about
        // it never shows under the name of the file before.
        m_pMsg->SendMessage(WM_LOAD_READING, 0, 0, path);
    };
    callbacks.deliver = [this](std::vector<FileRow>&& rows)
    {
        m_pMsg->SendMessage(WM_APPEND_ROWS, 0, 0,
                            std::make_shared<std::vector<FileRow>>(std::move(rows)));
    };
    const FileTypeTable table = m_fileTypes;
    m_loaderThread.Create(
        [this, request = std::move(request), callbacks = std::move(callbacks), table]()
        {
            // The loader's boxes block this window only, clear of the busy dialog: its Cancel
            // stays usable while one is open.
            platform::CMessageBoxOwner boxOwner(this, m_pBusyDlg);
            try
            {
                LoadFiles(request, table, m_bBusy, callbacks);
            }
            catch (...)
            {
                platform::ShowMessageBox("An Error Occurred While Loading Files!",
                                         platform::MbOk | platform::MbIconError);
            }
            // The window ends the busy state even after a failure: the rows so far stay.
            m_pMsg->SendMessage(WM_LOAD_DONE);
            return 0;
        });
    m_loaderThread.Resume();
}

int CKOTADlg::IconIndexFor(const std::string& path, const std::string& name)
{
    const std::string type = UpperExtension(name);
    const auto it = m_mapImageByType.find(type);
    if (it != m_mapImageByType.end())
        return it->second;
    static QFileIconProvider provider;
    QIcon icon = provider.icon(QFileInfo(FromNative(path)));
    if (icon.isNull())
        icon = provider.icon(QAbstractFileIconProvider::File);
    const int index = static_cast<int>(m_aImages.size());
    m_aImages.push_back(icon);
    m_pList->SetSmallImageList(m_aImages);
    m_mapImageByType.emplace(type, index);
    return index;
}

void CKOTADlg::AppendRow(FileRow& row)
{
    auto owned = std::make_unique<AudioFileEntry>(row.entry);
    AudioFileEntry* entry = owned.get();
    m_aEntries.emplace(entry, std::move(owned));

    const int image = IconIndexFor(row.path, row.texts[ColName]);
    const int r =
        m_pList->InsertRow(RowMaskText | RowMaskImage | RowMaskParam, m_pList->GetRowCount(),
                           FromNative(row.texts[ColName]), 0, 0, image, entry);
    m_nCurrentRow = r;
    m_pList->SetCellText(r, ColPath, FromNative(row.texts[ColPath]));
    m_pList->SetCellText(r, ColType, FromNative(row.texts[ColType]));
    m_pList->SetCellNumber(r, ColSize, entry->sizeMB, 2);
    m_pList->SetCellText(r, ColModified, QString::fromStdString(row.texts[ColModified]));
    m_pList->SetCellText(r, ColDuration, QString::fromStdString(row.texts[ColDuration]));
    m_pList->SetCellText(r, ColFrequency, QString::fromStdString(row.texts[ColFrequency]));
    m_pList->SetCellText(r, ColChannel, QString::fromStdString(row.texts[ColChannel]));
    if (entry->invalid)
        m_pList->SetCellTextColor(r, ColType, ReportRgb(255, 0, 0));
    m_totals.Add(*entry, row.probe);
}

void CKOTADlg::FinishLoad()
{
    m_pBusyDlg->EndBusy();
    UpdateTotalsPane();
    m_pStatusBar->SetPaneText(1, QStringLiteral(" No file selected"));
    m_pStatusBar->SetPaneTip(1, QStringLiteral("No file selected"));
    m_pList->SortRows(0, m_pList->GetRowCount() - 1, true);
    m_pList->SetRedraw(true);
    for (int c = 0; c < m_pList->GetColumnCount(); ++c)
        m_pList->SetColumnImage(c, 0, false);
    if (const auto& keys = m_pList->GetSortKeys(); !keys.empty())
        SetHeaderSortImages(keys.front().nColumn, keys.front().bAscending != 0);
    m_bBusy = false;
    m_bLoading = false;
    m_timerTotals.start();
    setWindowTitle(QString::fromUtf8(kCaption));
}

void CKOTADlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_bClosing && event->mimeData()->hasUrls())
    {
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
            {
                event->acceptProposedAction();
                return;
            }
    }
    event->ignore();
}

void CKOTADlg::dropEvent(QDropEvent* event)
{
    LoadRequest request;
    request.source = LoadSource::Dropped;
    // The address carries the name's bytes; its decoded text might not name the file.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            request.paths.push_back(platform::LocalPathBytes(url));
    if (request.paths.empty())
        return;
    event->acceptProposedAction();
    StartLoad(std::move(request));
}
