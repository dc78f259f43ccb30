// CKOTADlg: the program's main window. A toolbar, the file list and a three-pane status bar;
// adds files through a loader thread and the busy dialog, shows the totals of the list and
// of the selection, and saves its state when it closes. Its ids are in app/kota_dlg_ids.h.
// One class, its code by concern: kota_dlg.cpp (itself and its parts), kota_dlg_panes.cpp,
// kota_dlg_load.cpp, kota_dlg_commands.cpp, kota_dlg_convert.cpp and kota_dlg_state.cpp.
#pragma once

#include "app/file_entry.h"
#include "app/file_loader.h"
#include "controls/resize_dlg.h"
#include "platform/worker_thread.h"

#include <QIcon>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CProcessing;
class CReportCtrl;
class CStatusPanes;
class QMenu;
class QToolBar;
struct EditedCell;

namespace platform
{
class CMessageReceiver;
}

// The loader asks the window to append rows (a batch of FileRow), sent.
inline constexpr unsigned WM_APPEND_ROWS = 0x465;
// The loader names the file it is about to read, sent.
inline constexpr unsigned WM_LOAD_READING = 0x466;
// The loader has finished, sent as its last act.
inline constexpr unsigned WM_LOAD_DONE = 0x467;

// The main window's placement entry in the profile.
inline constexpr char16_t MainPlacementEntry[] = u"{08498238-9FCE-4F3C-861C-BE77C5E25FD5}";

class CKOTADlg : public controls::CResizeDlg
{
    Q_OBJECT

public:
    explicit CKOTADlg(QWidget* parent = nullptr);
    ~CKOTADlg() override;

    // --- Parts, for the commands and for tests ---
    CReportCtrl& List() const { return *m_pList; }
    CStatusPanes& StatusBar() const { return *m_pStatusBar; }
    QToolBar& ToolBar() const { return *m_pToolBar; }
    CProcessing& BusyDialog() const { return *m_pBusyDlg; }
    QMenu& ContextMenu() const { return *m_pContextMenu; }
    const FileListTotals& Totals() const { return m_totals; }
    // A load runs: from its start until its rows are sorted.
    bool IsLoading() const { return m_bLoading; }
    bool IsClosing() const { return m_bClosing; }

    // --- Commands ---
    // Add files: stops a running load, asks for files, loads them.
    void OnAddFiles();
    // Loads the given paths as Add files does after its dialog (the drop and tests use it).
    void StartLoad(LoadRequest request);
    void OnAbout();
    void OnDownloadLink();
    // The list commands. Those that change the list are refused while a load runs, so that
    // nothing changes the list under the loader.
    void OnOpen();
    void OnRemoveSelected();
    void OnSelectAll();
    void OnRename();
    void OnProperties();
    void OnConvertSelected();
    void OnConvertAll();
    void OnOptions();
    void OnRenameCommitted(const EditedCell& cell);
    void ConvertRows(bool selectedOnly);

    // --- Pane operations ---
    void UpdateTotalsPane();
    void UpdateSelectionPane();
    void RefreshAfterRemoval();
    void RecalcLayout();
    void ShowSettingsSummary();

    // The close sequence: settings, placement, columns and sort keys saved, the window
    // ended. Refused (false) while files load and when it already ran.
    bool CloseMainWindow();

    // The tool tips of the toolbar's buttons, in order.
    static const char* const ToolTips[5];

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateStatusBar();
    void CreateToolBar();
    void CreateAccelerators();
    void CreateContextMenu();
    void RestoreListState();
    void SaveListState();
    void WireMessages();

    void StopLoader();
    void AppendRow(FileRow& row);
    void FinishLoad();
    void SetHeaderSortImages(int column, bool ascending);
    int IconIndexFor(const std::string& path, const std::string& name);
    void OnRowRightClicked(int row, const QPoint& globalPos);
    void OnRowDoubleClicked(int row);
    void OnSelectionChanged();
    // A row's file, as the system's bytes.
    std::string RowFilePath(int row) const;
    int FindRowOfEntry(const AudioFileEntry* entry) const;

    CReportCtrl* m_pList = nullptr;
    CStatusPanes* m_pStatusBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    CProcessing* m_pBusyDlg = nullptr;
    QMenu* m_pContextMenu = nullptr;
    platform::CMessageReceiver* m_pMsg = nullptr;
    QIcon m_hIcon;

    int m_nCurrentRow = -1;
    std::atomic<bool> m_bBusy{false};
    bool m_bClosing = false;
    bool m_bLoading = false;
    platform::CWorkerThread m_loaderThread;
    FileListTotals m_totals;
    FileTypeTable m_fileTypes;
    // The rows' entries, owned here: the list only refers to them.
    std::unordered_map<AudioFileEntry*, std::unique_ptr<AudioFileEntry>> m_aEntries;
    // Small images of the list, one per file extension met.
    std::vector<QIcon> m_aImages;
    std::map<std::string, int> m_mapImageByType;

    QTimer m_timerLayout; // timer 1: one relayout a second after the first move
    QTimer m_timerTotals; // timer 2: the totals pane after a load
    bool m_bMovedOnce = false;
};
