// The main window itself: its construction, its parts (toolbar, keys, context menu, status
// bar), the messages it serves and the keys it keeps for itself.
#include "app/kota_dlg.h"

#include "app/about_dlg.h"
#include "app/app_icons.h"
#include "app/dialog_templates.h"
#include "app/home_page.h"
#include "app/kota_dlg_ids.h"
#include "app/kota_dlg_rows.h"
#include "app/processing_dlg.h"
#include "app/status_panes.h"
#include "controls/report_ctrl.h"
#include "controls/report_images.h"
#include "platform/dialog_template.h"
#include "platform/placement_store.h"
#include "platform/window_message.h"
#include "settings/settings_store.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <any>
#include <memory>
#include <vector>

using app::main_window::EntryOf;
using app::main_window::FromNative;

const char* const CKOTADlg::ToolTips[5] = {
    "Add audio files to the current file list",
    "Convert the files in the list",
    "Open the option dialog",
    "Visit the Sonoria home page to download the newest version",
    "About Sonoria",
};

CKOTADlg::CKOTADlg(QWidget* parent) : CResizeDlg(app::g_tmplMain, parent)
{
    m_hIcon = LoadAppIcon(AppIcon::Application);
    // It runs modally, but it has no owner to block: application-modal, it would block the
    // busy dialog, whose Cancel must work while a box of a load is open on this window.
    setWindowModality(Qt::WindowModal);

    // The template holds a plain list where the file list goes: our report control takes its
    // place and id.
    QWidget* placeholder = platform::GetDlgItem(*this, app::IDC_FILE_LIST);
    const QRect listRect = placeholder ? placeholder->geometry() : rect();
    const QString listName = placeholder ? placeholder->accessibleName() : QString();
    delete placeholder;
    m_pList = new CReportCtrl(this);
    m_pList->CreateReport(this, app::IDC_FILE_LIST, &listRect,
                          ReportStyleShowSelAlways | WindowStyleVisible);
    platform::SetDlgCtrlID(*m_pList, app::IDC_FILE_LIST);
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
    AddResizeItem(app::IDC_FILE_LIST, 1, 1, 1, 1);
    AddResizeItem(app::IDC_STATUS_BAR, 1, 1, 2, 2);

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
    platform::SetDlgCtrlID(*m_pStatusBar, app::IDC_STATUS_BAR);
    m_pStatusBar->setGeometry(0, height() - CStatusPanes::BarHeight, width(),
                              CStatusPanes::BarHeight);
    m_pStatusBar->show();
}

void CKOTADlg::CreateToolBar()
{
    m_pToolBar = new QToolBar(this);
    platform::SetDlgCtrlID(*m_pToolBar, app::IDC_REBAR);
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
        {app::ID_ADD_FILES, AppIcon::AddFiles, &CKOTADlg::OnAddFiles},
        {app::ID_CONVERT_ALL, AppIcon::Application, &CKOTADlg::OnConvertAll},
        {app::ID_OPTIONS, AppIcon::Options, &CKOTADlg::OnOptions},
        {app::ID_DOWNLOAD_LINK, AppIcon::Download, &CKOTADlg::OnDownloadLink},
        {app::ID_APP_ABOUT, AppIcon::About, &CKOTADlg::OnAbout},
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

void CKOTADlg::OnRowRightClicked(int row, const QPoint& globalPos)
{
    if (row < 0)
        return;
    m_pContextMenu->popup(globalPos);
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
