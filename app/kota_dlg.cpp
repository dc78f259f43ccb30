#include "app/kota_dlg.h"

#include "app/about_dlg.h"
#include "app/app_icons.h"
#include "app/file_commands.h"
#include "app/home_page.h"
#include "app/list_commands.h"
#include "app/list_state.h"
#include "app/processing_dlg.h"
#include "app/status_panes.h"
#include "controls/report_ctrl.h"
#include "controls/report_images.h"
#include "app/conv_prog.h"
#include "platform/dialog_template.h"
#include "app/dialog_templates.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/placement_store.h"
#include "platform/shell_open.h"
#include "platform/tick.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "app/option_dlg.h"
#include "settings/settings_store.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace
{

// Paths and names are the system's bytes; the list shows them decoded as the system does.
QString FromNative(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToNative(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

struct ColumnInfo
{
    const char* title;
    int format;
    int width;
};

constexpr ColumnInfo kColumns[FileColumnCount] = {
    {"Name", FormatLeft, 150},           {"Path", FormatLeft, 150},
    {"Type", FormatRight, 65},           {"Size(MB)", FormatRight, 85},
    {"Last Modified", FormatRight, 120}, {"Duration", FormatRight, 88},
    {"Frequency", FormatRight, 96},      {"Channel", FormatRight, 88},
};

const char kLoadingCaption[] = "Loading files, this may takes up to minutes, please wait...";
const char kCaption[] = "Sonoria";

const AudioFileEntry* EntryOf(const void* pUserData)
{
    return static_cast<const AudioFileEntry*>(pUserData);
}

// The row's entry as the window owns it (the key of m_aEntries).
AudioFileEntry* OwnedEntryOf(void* pUserData)
{
    return static_cast<AudioFileEntry*>(pUserData);
}

} // namespace

const char* const CKOTADlg::ToolTips[5] = {
    "Add audio files to the current file list",
    "Convert the files in the list",
    "Open the option dialog",
    "Visit the Sonoria home page to download the newest version",
    "About Sonoria",
};

CKOTADlg::CKOTADlg(QWidget* parent) : CResizeDlg(platform::g_tmplMain, parent)
{
    m_hIcon = LoadAppIcon(AppIcon::Application);

    // The template holds a plain list where the file list goes: our report control takes its
    // place and id.
    QWidget* placeholder = platform::GetDlgItem(*this, IDC_FILE_LIST);
    const QRect listRect = placeholder ? placeholder->geometry() : rect();
    const QString listName = placeholder ? placeholder->accessibleName() : QString();
    delete placeholder;
    m_pList = new CReportCtrl(this);
    m_pList->CreateReport(this, IDC_FILE_LIST, &listRect,
                          ReportStyleShowSelAlways | WindowStyleVisible);
    platform::SetDlgCtrlID(*m_pList, IDC_FILE_LIST);
    m_pList->setAccessibleName(listName);

    m_pMsg = new platform::CMessageReceiver(this);
    WireMessages();

    m_timerLayout.setSingleShot(true);
    m_timerLayout.setInterval(1000);
    connect(&m_timerLayout, &QTimer::timeout, this, &CKOTADlg::RecalcLayout);
    m_timerTotals.setSingleShot(true);
    m_timerTotals.setInterval(100);
    connect(&m_timerTotals, &QTimer::timeout, this,
            [this]()
            {
                UpdateTotalsPane();
                m_pStatusBar->repaint();
            });
    setAcceptDrops(true);
}

CKOTADlg::~CKOTADlg()
{
    StopLoader();
    DestroyWindow();
    // The list refers to the entries: it goes first.
    delete m_pList;
    m_pList = nullptr;
    m_aEntries.clear();
}

void CKOTADlg::WireMessages()
{
    m_pMsg->SetHandler(WM_APPEND_ROWS,
                       [this](platform::WindowMsg& msg) -> platform::LRESULT
                       {
                           auto rows =
                               std::any_cast<std::shared_ptr<std::vector<FileRow>>>(msg.payload);
                           for (FileRow& row : *rows)
                               AppendRow(row);
                           return 0;
                       });
    m_pMsg->SetHandler(WM_LOAD_READING,
                       [this](platform::WindowMsg& msg) -> platform::LRESULT
                       {
                           if (m_bLoading)
                               m_pBusyDlg->SetReading(
                                   FromNative(std::any_cast<std::string>(msg.payload)));
                           return 0;
                       });
    m_pMsg->SetHandler(WM_LOAD_DONE,
                       [this](platform::WindowMsg&) -> platform::LRESULT
                       {
                           FinishLoad();
                           return 0;
                       });
    m_pMsg->SetHandler(WM_REPORT_SORTED,
                       [this](platform::WindowMsg& msg) -> platform::LRESULT
                       {
                           SetHeaderSortImages(static_cast<int>(msg.wParam), msg.lParam != 0);
                           return 0;
                       });
    m_pMsg->SetHandler(WM_REPORT_EDITED,
                       [this](platform::WindowMsg& msg) -> platform::LRESULT
                       {
                           if (const auto* cell = reinterpret_cast<const EditedCell*>(msg.wParam))
                               OnRenameCommitted(*cell);
                           return 0;
                       });
}

// ---------------------------------------------------------------------------------------------
// Initialisation

bool CKOTADlg::OnInitDialog()
{
    CResizeDlg::OnInitDialog();
    setWindowIcon(m_hIcon);

    m_pBusyDlg = new CProcessing(this);
    m_pBusyDlg->SetCancelHandler([this]() { m_bBusy = false; });
    HideSizeGrip();

    m_bClosing = false;
    m_fileTypes = DefaultFileTypeTable();
    PrepareSettings();

    CreateStatusBar();
    CreateToolBar();
    CreateAccelerators();
    CreateContextMenu();

    m_bBusy = false;
    // The toolbar may be taller than the template left room for: the list starts below it.
    const int top = m_pToolBar->sizeHint().height();
    if (m_pList->y() < top)
        m_pList->setGeometry(m_pList->x(), top, m_pList->width(),
                             m_pList->height() - (top - m_pList->y()));
    AddResizeItem(IDC_FILE_LIST, 1, 1, 1, 1);
    AddResizeItem(IDC_STATUS_BAR, 1, 1, 2, 2);

    m_pList->SetNotifyWindow(m_pMsg);
    m_pList->SetReportExStyle(ReportExDoubleBuffer | ReportExInfoTip | ReportExHeaderDragDrop);
    m_pList->ApplyExplorerLook();
    RestoreListState();
    m_pList->SetHeaderImageList(MakeSortArrowImages());
    m_pList->EnableHeaderClicks(true);
    // Size, frequency and channels sort by value, every other column by its text.
    m_pList->SetValueColumn(ColSize, [](const void* p) { return p ? EntryOf(p)->sizeMB : 0.0; });
    m_pList->SetValueColumn(ColFrequency, [](const void* p)
                            { return p ? static_cast<double>(EntryOf(p)->sampleRate) : 0.0; });
    m_pList->SetValueColumn(ColChannel, [](const void* p)
                            { return p ? static_cast<double>(EntryOf(p)->channels) : 0.0; });
    m_pList->SetInvalidRowHook([](const void* p) { return p && EntryOf(p)->invalid != 0; });
    m_pList->EnableCellEditing(true);
    m_pList->AddEditableColumn(ColName);
    m_pList->ShowEmptyHints(true);
    // A header click, or the list's sort key, sorts the list: not while the loader appends to it.
    m_pList->header()->viewport()->installEventFilter(this);
    m_pList->installEventFilter(this);
    connect(m_pList, &CReportCtrl::RowRightClicked, this, &CKOTADlg::OnRowRightClicked);
    connect(m_pList, &CReportCtrl::RowDoubleClicked, this, &CKOTADlg::OnRowDoubleClicked);
    if (QItemSelectionModel* selection = m_pList->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &CKOTADlg::OnSelectionChanged);

    m_totals = {};
    RecalcLayout();

    SetPlacementEntry(QString::fromUtf16(MainPlacementEntry));
    if (!platform::RestorePlacement(GetPlacementStore(), this, PlacementEntry()))
        setWindowState(Qt::WindowMaximized);

    ShowSettingsSummary();
    return true;
}

void CKOTADlg::CreateStatusBar()
{
    m_pStatusBar = new CStatusPanes(this);
    platform::SetDlgCtrlID(*m_pStatusBar, IDC_STATUS_BAR);
    m_pStatusBar->setGeometry(0, height() - CStatusPanes::BarHeight, width(),
                              CStatusPanes::BarHeight);
    m_pStatusBar->show();
}

void CKOTADlg::CreateToolBar()
{
    m_pToolBar = new QToolBar(this);
    platform::SetDlgCtrlID(*m_pToolBar, IDC_REBAR);
    m_pToolBar->setAccessibleName(QStringLiteral("Toolbar"));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setIconSize(QSize(48, 48));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    struct Button
    {
        int id;
        AppIcon icon;
        void (CKOTADlg::*handler)();
    };
    const Button buttons[] = {
        {ID_ADD_FILES, AppIcon::AddFiles, &CKOTADlg::OnAddFiles},
        {ID_CONVERT_ALL, AppIcon::Application, &CKOTADlg::OnConvertAll},
        {ID_OPTIONS, AppIcon::Options, &CKOTADlg::OnOptions},
        {ID_DOWNLOAD_LINK, AppIcon::Download, &CKOTADlg::OnDownloadLink},
        {ID_APP_ABOUT, AppIcon::About, &CKOTADlg::OnAbout},
    };
    for (std::size_t i = 0; i < std::size(buttons); ++i)
    {
        QAction* action = m_pToolBar->addAction(LoadAppIcon(buttons[i].icon), QString());
        action->setToolTip(QString::fromUtf8(ToolTips[i]));
        // Icons only: assistive technology reads the tool tip.
        if (QWidget* button = m_pToolBar->widgetForAction(action))
            button->setAccessibleName(action->toolTip());
        action->setData(buttons[i].id);
        connect(action, &QAction::triggered, this, buttons[i].handler);
        // Tab reaches the buttons, Space presses them.
        if (QWidget* button = m_pToolBar->widgetForAction(action))
            button->setFocusPolicy(Qt::TabFocus);
    }
    // The button that shows the rest of the buttons in a narrow window is the only one without
    // an action: it has no icon text or tip for assistive technology to read.
    for (auto* button : m_pToolBar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    {
        const bool forAction =
            std::any_of(m_pToolBar->actions().cbegin(), m_pToolBar->actions().cend(),
                        [&](QAction* a) { return m_pToolBar->widgetForAction(a) == button; });
        if (!forAction)
            button->setAccessibleName(QStringLiteral("More toolbar buttons"));
    }
    m_pToolBar->show();
}

void CKOTADlg::CreateAccelerators()
{
    struct Accel
    {
        QKeySequence keys;
        void (CKOTADlg::*handler)();
    };
    const Accel accels[] = {
        {QKeySequence(Qt::Key_F6), &CKOTADlg::OnAddFiles},
        {QKeySequence(Qt::Key_F3), &CKOTADlg::OnConvertAll},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), &CKOTADlg::OnConvertSelected},
        {QKeySequence(Qt::CTRL | Qt::Key_O), &CKOTADlg::OnOptions},
        {QKeySequence(Qt::Key_Delete), &CKOTADlg::OnRemoveSelected},
        {QKeySequence(Qt::Key_F2), &CKOTADlg::OnRename},
        {QKeySequence(Qt::CTRL | Qt::Key_A), &CKOTADlg::OnSelectAll},
        // No title-bar menu to carry About on this platform: F1 opens it too.
        {QKeySequence(Qt::Key_F1), &CKOTADlg::OnAbout},
        // Every toolbar command has a key; the download link's is Ctrl+D.
        {QKeySequence(Qt::CTRL | Qt::Key_D), &CKOTADlg::OnDownloadLink},
    };
    for (const Accel& accel : accels)
    {
        auto* shortcut = new QShortcut(accel.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, accel.handler);
    }
}

void CKOTADlg::CreateContextMenu()
{
    m_pContextMenu = new QMenu(this);
    // The key as the action's own shortcut, not after a tab in its text: assistive technology
    // then reads the plain command name. Only while the menu is open, as the window's
    // accelerator serves it otherwise.
    QAction* convert = m_pContextMenu->addAction(QStringLiteral("Convert Selected"));
    convert->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    convert->setShortcutContext(Qt::WidgetShortcut);
    convert->setShortcutVisibleInContextMenu(true);
    // The menu measures an item in the action's font: bold here, as it is drawn, or the
    // default item's text is cut.
    QFont bold = m_pContextMenu->font();
    bold.setBold(true);
    convert->setFont(bold);
    connect(convert, &QAction::triggered, this, &CKOTADlg::OnConvertSelected);
    connect(m_pContextMenu->addAction(QStringLiteral("Open")), &QAction::triggered, this,
            &CKOTADlg::OnOpen);
    connect(m_pContextMenu->addAction(QStringLiteral("Properties")), &QAction::triggered, this,
            &CKOTADlg::OnProperties);
    m_pContextMenu->setDefaultAction(convert); // drawn bold
}

void CKOTADlg::RestoreListState()
{
    // The default widths were made for Tahoma 8 at 96 dpi, whose letters average about 5.6 px;
    // they grow and shrink with the list's font, so that a timestamp still fits its column.
    constexpr double DesignCharWidth = 5.6;
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double charWidth = QFontMetricsF(m_pList->font()).horizontalAdvance(letters) /
                             static_cast<double>(letters.size());
    const double scale = charWidth > 0 ? charWidth / DesignCharWidth : 1.0;
    for (int c = 0; c < FileColumnCount; ++c)
        m_pList->AddColumn(c, QString::fromUtf8(kColumns[c].title), kColumns[c].format,
                           static_cast<int>(std::lround(kColumns[c].width * scale)));
    // Stored widths, hidden columns and sort keys; column 0 ascending when none are stored.
    app::RestoreListState(*m_pList);
}

void CKOTADlg::SaveListState()
{
    // Failed writes leave the old values; nothing to tell the user while closing.
    app::SaveListState(*m_pList);
}

// ---------------------------------------------------------------------------------------------
// Layout and panes

void CKOTADlg::RecalcLayout()
{
    const int w = width();
    const int h = height();
    if (m_pStatusBar)
    {
        m_pStatusBar->setGeometry(0, h - CStatusPanes::BarHeight, w, CStatusPanes::BarHeight);
        m_pStatusBar->LayoutPanes();
    }
    if (m_pToolBar)
        m_pToolBar->setGeometry(0, 0, w, m_pToolBar->sizeHint().height());
    for (QWidget* part : {static_cast<QWidget*>(m_pToolBar), static_cast<QWidget*>(m_pList)})
        if (part)
            part->update();
}

void CKOTADlg::resizeEvent(QResizeEvent* event)
{
    CResizeDlg::resizeEvent(event);
    RecalcLayout();
}

void CKOTADlg::moveEvent(QMoveEvent* event)
{
    CResizeDlg::moveEvent(event);
    if (!m_bMovedOnce)
    {
        m_bMovedOnce = true;
        m_timerLayout.start();
    }
}

void CKOTADlg::UpdateTotalsPane()
{
    const QString text = QString::fromStdString(TotalsPaneText(m_totals));
    m_pStatusBar->SetPaneText(0, text);
    m_pStatusBar->SetPaneTip(0, text);
}

void CKOTADlg::UpdateSelectionPane()
{
    int count = 0;
    double mb = 0;
    double sec = 0;
    for (int row = m_pList->FindRow(StateSelected, -1); row >= 0;
         row = m_pList->FindRow(StateSelected, row))
    {
        if (const AudioFileEntry* entry = EntryOf(m_pList->GetRowUserData(row)))
        {
            mb += entry->sizeMB;
            sec += entry->durationSec;
        }
        ++count;
    }
    m_pStatusBar->SetPaneText(1, QString::fromStdString(SelectionPaneText(count, mb, sec)));
}

void CKOTADlg::RefreshAfterRemoval()
{
    m_pList->ApplyRowShading(false);
    UpdateTotalsPane();
    UpdateSelectionPane();
}

void CKOTADlg::ShowSettingsSummary()
{
    const QString text = QString::fromStdString(AppSettings.SettingsSummaryText());
    m_pStatusBar->SetPaneText(2, text);
    m_pStatusBar->SetPaneTip(2, text);
}

void CKOTADlg::OnSelectionChanged()
{
    if (m_bBusy || g_bListBusy)
        return;
    UpdateSelectionPane();
}

void CKOTADlg::SetHeaderSortImages(int column, bool ascending)
{
    for (int c = 0; c < m_pList->GetColumnCount(); ++c)
        m_pList->SetColumnImage(c, c == column ? (ascending ? 1 : 2) : 0, false);
}

// ---------------------------------------------------------------------------------------------
// Adding files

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
    static QString s_strFolder = []()
    {
        const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        return QFileInfo(music).isDir() ? music : QDir::homePath();
    }();
    // As addresses: a desktop's own dialog hands over the names' bytes in them, where a
    // decoded text would lose a name that is not UTF-8.
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Wav File (*.wav)"));
    // A name typed without extension means the WAV file of that name.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.setDirectoryUrl(QUrl::fromLocalFile(s_strFolder));
    const QList<QUrl> urls =
        dialog.exec() == QDialog::Accepted ? dialog.selectedUrls() : QList<QUrl>();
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

// ---------------------------------------------------------------------------------------------
// List notifications and commands

void CKOTADlg::OnRowRightClicked(int row, const QPoint& globalPos)
{
    if (row < 0)
        return;
    m_pContextMenu->popup(globalPos);
}

void CKOTADlg::OnRowDoubleClicked(int)
{
    if (m_pList->CountRows(StateSelected) > 0)
        ConvertRows(true);
}

void CKOTADlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CKOTADlg::OnDownloadLink()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(kHomePageUrl)));
}

std::string CKOTADlg::RowFilePath(int row) const
{
    // The bytes the system gave, not the cells: a shown name that is not UTF-8 cannot name
    // its file again. A rename in place keeps them up to date.
    const AudioFileEntry* entry = EntryOf(m_pList->GetRowUserData(row));
    return entry ? entry->path : std::string();
}

int CKOTADlg::FindRowOfEntry(const AudioFileEntry* entry) const
{
    for (int row = 0; row < m_pList->GetRowCount(); ++row)
        if (m_pList->GetRowUserData(row) == entry)
            return row;
    return -1;
}

void CKOTADlg::OnOpen()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(row));
    if (OpenListFile(RowFilePath(row)) != OpenResult::RemoveRow)
        return;
    // The question was modal: look the row up again rather than trust its old index.
    const int current = FindRowOfEntry(entry);
    if (m_bLoading || current < 0)
        return;
    m_bBusy = true;
    if (entry)
        m_totals.Remove(*entry);
    m_pList->RemoveRow(current, false);
    m_aEntries.erase(entry);
    m_bBusy = false;
    RefreshAfterRemoval();
}

void CKOTADlg::OnRemoveSelected()
{
    if (m_bLoading)
        return;
    // An edit of a row that stays is kept, as a single removal keeps it; one of a row that
    // goes is dropped with it. A kept rename may show its box, so this comes first.
    if (m_pList->IsCellEditing())
    {
        const bool rowStays = (m_pList->QueryRowStates(m_pList->GetEditRow()) & StateSelected) == 0;
        m_pList->FinishCellEdit(rowStays);
    }
    m_bBusy = true;
    m_pList->SetRedraw(false);
    // The totals and entries row by row, the rows in one batch: one by one, removing
    // thousands of selected rows would move the rest of the list once per row.
    std::vector<AudioFileEntry*> gone;
    for (int row = m_pList->FindRow(StateSelected, -1); row >= 0;
         row = m_pList->FindRow(StateSelected, row))
    {
        AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(row));
        if (entry)
            m_totals.Remove(*entry);
        gone.push_back(entry);
    }
    m_pList->RemoveRows(StateSelected);
    for (AudioFileEntry* entry : gone)
        m_aEntries.erase(entry);
    RefreshAfterRemoval();
    m_pList->SetRedraw(true);
    m_bBusy = false;
}

void CKOTADlg::OnSelectAll()
{
    if (m_bLoading)
        return;
    // One pane update at the end instead of one per row.
    m_bBusy = true;
    m_pList->ApplyStatesToRows(StateAll, StateSelected);
    m_bBusy = false;
    UpdateSelectionPane();
}

void CKOTADlg::OnRename()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    m_pList->SetEditOriginal(m_pList->GetCellText(row, ColName));
    m_pList->BeginCellEdit(row, ColName);
}

void CKOTADlg::OnRenameCommitted(const EditedCell& cell)
{
    // Not refused during a load: the cell already shows the new name, and the loader only
    // appends rows, so the file follows the cell.
    if (cell.nColumn != ColName || cell.nRow < 0 || cell.nRow >= m_pList->GetRowCount())
        return;
    const QString original = m_pList->GetEditOriginal();
    const QString name = m_pList->GetCellText(cell.nRow, ColName);
    // The file is found by its own bytes; the new name is the text typed.
    if (AudioFileEntry* entry = OwnedEntryOf(m_pList->GetRowUserData(cell.nRow)))
    {
        const std::string newName = ToNative(name);
        if (RenameListFile(entry->path, newName) == 0)
        {
            entry->path = FolderWithSeparator(entry->path) + newName;
            return;
        }
    }
    // The old name goes back first, so the editor does not linger over the box with the
    // refused name in it.
    m_pList->SetCellText(cell.nRow, ColName, original);
    platform::ShowMessageBox(RenameFailedText, platform::MbOk | platform::MbIconWarning);
}

void CKOTADlg::OnProperties()
{
    if (m_bLoading)
        return;
    const int row = m_pList->FindRow(StateSelected, -1);
    if (row < 0)
        return;
    ShowFileProperties(RowFilePath(row), this);
}

void CKOTADlg::OnConvertSelected()
{
    ConvertRows(true);
}

void CKOTADlg::OnConvertAll()
{
    ConvertRows(false);
}

void CKOTADlg::OnOptions()
{
    COption options(this);
    // A reset writes the defaults at once, whatever the dialog then returns.
    connect(&options, &COption::SettingsReset, this, &CKOTADlg::ShowSettingsSummary);
    options.DoModal();
    ShowSettingsSummary();
}

void CKOTADlg::ConvertRows(bool selectedOnly)
{
    if (g_bListBusy || m_bBusy || m_bLoading)
        return;
    const int count = m_pList->GetRowCount();
    if (count == 0)
        return;
    // Nothing selected: nothing to do, not even the output folder to create.
    if (selectedOnly && m_pList->FindRow(StateSelected, -1) < 0)
        return;

    std::vector<SourceRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
    {
        const AudioFileEntry* entry = EntryOf(m_pList->GetRowUserData(row));
        const bool selected = (m_pList->QueryRowStates(row) & StateSelected) != 0;
        if (!entry || (selectedOnly && !selected))
            continue;
        // The source and the destination's name come from the file's own bytes.
        rows.push_back({FolderWithSeparator(entry->path), platform::FileNameOf(entry->path), *entry,
                        selected});
    }
    ConversionPlan plan = PlanConversion(rows, selectedOnly, AppSettings);
    if (plan.tasks.empty())
        return;
    {
        // The run lives in its window until the window closes; the window waits for the
        // run's threads before it goes.
        CConvProg progress(RunSettingsOf(AppSettings));
        progress.Run().m_run.tasks = std::move(plan.tasks);
        progress.Run().m_run.overallTotal = plan.overallTotal;
        progress.exec();
    }
    // A second start may have handed files over during the run; their load shows its own
    // totals when it ends.
    if (!m_bLoading)
    {
        UpdateTotalsPane();
        UpdateSelectionPane();
    }
}

// ---------------------------------------------------------------------------------------------
// Keys and closing

void CKOTADlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape closes the main window.
    switch (event->key())
    {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        CResizeDlg::keyPressEvent(event);
    }
}

bool CKOTADlg::eventFilter(QObject* watched, QEvent* event)
{
    if (m_bLoading && m_pList && watched == m_pList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->keyCombination() == CReportCtrl::SortKey)
        return true;
    if (m_bLoading && m_pList && watched == m_pList->header()->viewport())
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return CResizeDlg::eventFilter(watched, event);
}

void CKOTADlg::reject()
{
    // Only the close sequence ends this window.
}

void CKOTADlg::closeEvent(QCloseEvent* event)
{
    if (!CloseMainWindow())
    {
        event->ignore();
        return;
    }
    event->accept();
}

bool CKOTADlg::CloseMainWindow()
{
    if (m_bClosing || m_bLoading)
        return false;
    m_bBusy = true;
    m_bClosing = true;
    SaveSettings();
    platform::SavePlacement(GetPlacementStore(), this, QString::fromUtf16(MainPlacementEntry));
    SaveListState();
    // Saved now: the destroy handling must not save the placement of a hidden window again.
    SetPlacementEntry(QString());
    done(QDialog::Accepted);
    return true;
}
