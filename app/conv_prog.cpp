#include "app/conv_prog.h"

#include "app/conv_prog_ids.h"
#include "app/dialog_templates.h"
#include "controls/report_rules.h"
#include "engine/batch_runner.h"
#include "platform/desktop_notify.h"
#include "platform/dialog_template.h"
#include "platform/format_hms.h"
#include "platform/log_line.h"
#include "platform/message_box.h"
#include "platform/tick.h"
#include "platform/window_message.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

unsigned LogLineCounter = 0;
unsigned ProgressMessageCounter = 0;

namespace
{

using platform::LRESULT;
using platform::WindowMsg;

// The window's messages: each carries one of the run's reports over to this thread (WM_SETTEXT
// the texts a task names: the title, its source and its destination).
constexpr unsigned WM_SETTEXT = 0x000C;      // wParam: control id, 0 for the title
constexpr unsigned WM_CONV_PROGRESS = 0x464; // payload: ProgressPayload
constexpr unsigned WM_CONV_LOG = 0x465;      // wParam: level; payload: std::string
constexpr unsigned WM_CONV_DONE = 0x469;
constexpr unsigned WM_CONV_TASK_DONE = 0x46F; // lParam: task index; payload: TaskResult
// A later task's lines, held until the tasks before it ended, together.
constexpr unsigned WM_CONV_LOG_GROUP = 0x470; // payload: std::vector<LogEntry>

using namespace app;

// How often the Description column is fitted to its widest text while the run goes on.
constexpr int RefitPeriodMs = 1000;

// Log columns.
constexpr int ColNumber = 1;
constexpr int ColTime = 2;
constexpr int ColDescription = 3;

// The row's level, kept as the item's user value.
constexpr int LevelRole = Qt::UserRole;

const QColor InfoText(0, 0, 255);
const QColor ErrorText(255, 0, 0);
const QColor EvenRow(255, 255, 255);
const QColor OddRow(243, 245, 252);

struct ProgressPayload
{
    float current = 0;
    float overall = 0;
};

// A percentage as the panels take it: never above 100, and a value that is not a number
// (which cannot be drawn) as 0.
float ClampPercent(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::min(value, 100.0f);
}

QString PercentText(float value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.2lf%%", static_cast<double>(value));
    return QString::fromLatin1(buf);
}

QString SpeedText(float audioSeconds, float wallSeconds)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, " %5.2fx", static_cast<double>(audioSeconds / wallSeconds));
    return QString::fromLatin1(buf);
}

// The remaining time: the elapsed time scaled by the part still to do.
QString EtaText(float percent, float elapsed)
{
    return QString::fromStdString(
        platform::FormatHms(static_cast<double>((100.0f - percent) * elapsed / percent)));
}

QString HmsText(float seconds)
{
    return QString::fromStdString(platform::FormatHms(static_cast<double>(seconds)));
}

template <class T> T* Bind(const QWidget& dialog, int id)
{
    return qobject_cast<T*>(platform::GetDlgItem(dialog, id));
}

QString FilesText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// The level a log row's colour shows, in words for those who cannot see the colour.
QString LevelName(int level)
{
    return level == LogError ? QStringLiteral("Error") : QStringLiteral("Information");
}

constexpr char RunStatusName[] = "runStatus";

// The run's outcome, read as a notification: screen readers speak one when it appears.
class CRunStatusAccessible : public QAccessibleWidget
{
public:
    explicit CRunStatusAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* RunStatusFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLabel") && object && object->isWidgetType() &&
        object->objectName() == QLatin1String(RunStatusName))
        return new CRunStatusAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// Sentences joined so that each ends once with a full stop (or its own mark).
QString Sentences(const QStringList& parts)
{
    QString text;
    for (const QString& part : parts)
    {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += trimmed;
        if (!trimmed.endsWith(u'.') && !trimmed.endsWith(u'!') && !trimmed.endsWith(u'?'))
            text += QLatin1Char('.');
    }
    return text;
}

} // namespace

const QString CConvProg::PlacementEntryName =
    QStringLiteral("{104A7F6F-FFA3-4293-B808-9578D46FEC55}");

CConvProg::CConvProg(const RunSettings& settings, QWidget* parent)
    : CResizeDlg(app::g_tmplConvProg, parent),
      m_pRun(std::make_unique<CParallelBatch>(static_cast<IConversionOutput&>(*this), settings))
{
    m_pCurrentEta = Bind<QLabel>(*this, IDC_PROG_CURRENT_ETA);
    m_pCurrentElapsed = Bind<QLabel>(*this, IDC_PROG_CURRENT_ELAPSED);
    m_pOverallBar = Bind<QProgressBar>(*this, IDC_PROG_OVERALL_BAR);
    m_pCurrentBar = Bind<QProgressBar>(*this, IDC_PROG_CURRENT_BAR);
    m_pOverallEta = Bind<QLabel>(*this, IDC_PROG_OVERALL_ETA);
    m_pOverallElapsed = Bind<QLabel>(*this, IDC_PROG_OVERALL_ELAPSED);
    m_pLog = Bind<QTreeWidget>(*this, IDC_PROG_LOG);
    m_pPauseButton = Bind<QPushButton>(*this, IDC_PROG_PAUSE);
    m_pCancelButton = Bind<QPushButton>(*this, IDC_PROG_CANCEL);

    static const bool factoryInstalled = []()
    {
        QAccessible::installFactory(RunStatusFactory);
        return true;
    }();
    (void)factoryInstalled;
    m_pRunStatus = new QLabel(this);
    m_pRunStatus->setObjectName(QLatin1String(RunStatusName));
    m_pRunStatus->setGeometry(0, 0, 0, 0);
    m_pRunStatus->hide();
    UpdateAccessibleName();

    m_pReceiver = new platform::CMessageReceiver(this);
    m_pReceiver->SetHandler(WM_CONV_PROGRESS, [this](WindowMsg& m) { return OnConvProgress(m); });
    m_pReceiver->SetHandler(WM_CONV_LOG, [this](WindowMsg& m) { return OnConvLog(m); });
    m_pReceiver->SetHandler(WM_CONV_DONE, [this](WindowMsg& m) { return OnConvDone(m); });
    m_pReceiver->SetHandler(WM_SETTEXT, [this](WindowMsg& m) { return OnSetText(m); });
    m_pReceiver->SetHandler(WM_CONV_TASK_DONE, [this](WindowMsg& m) { return OnTaskFinished(m); });
    m_pReceiver->SetHandler(WM_CONV_LOG_GROUP, [this](WindowMsg& m) { return OnLogGroup(m); });

    connect(m_pPauseButton, &QPushButton::clicked, this, &CConvProg::OnPauseButton);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CConvProg::OnCancelButton);
    connect(Bind<QPushButton>(*this, IDC_PROG_CLEAR), &QPushButton::clicked, this,
            &CConvProg::OnClearButton);
    connect(&m_refitTimer, &QTimer::timeout, this, &CConvProg::OnRefitTimer);
    m_runWatch.setInterval(200);
    connect(&m_runWatch, &QTimer::timeout, this, &CConvProg::OnRunWatch);

    // Neither Esc nor Enter may close the window or press a button, whichever control has
    // the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    m_pLog->viewport()->installEventFilter(this);
    // Blank until the runner names the first task: an empty title would show the program's
    // name (a single space shows nothing).
    setWindowTitle(QStringLiteral(" "));
}

CConvProg::~CConvProg()
{
    // Threads of the run read this object until they end: stop them and wait, still serving
    // the events they may be waiting on.
    if (!RunThreadsEnded())
    {
        m_bClosing = true;
        WaitForRunThreads();
    }
    DestroyWindow();
}

// --- The engine's side: any thread --------------------------------------------------------

void CConvProg::TaskBegins(int index, int)
{
    m_pReceiver->PostMessage(WM_SETTEXT, 0, index, std::string());
}

void CConvProg::TaskStarted(int, int, const std::string& source, const std::string& destination)
{
    m_pReceiver->PostMessage(WM_SETTEXT, IDC_PROG_SOURCE, 0, source);
    m_pReceiver->PostMessage(WM_SETTEXT, IDC_PROG_DESTINATION, 0, destination);
}

void CConvProg::TaskFinished(int index, int, const TaskResult& result)
{
    m_pReceiver->PostMessage(WM_CONV_TASK_DONE, 0, index, result);
}

void CConvProg::DestinationChanged(const std::string&, const std::string& destination)
{
    // After TaskStarted's text, on the same queue: the name actually written is shown.
    m_pReceiver->PostMessage(WM_SETTEXT, IDC_PROG_DESTINATION, 0, destination);
}

void CConvProg::Log(int level, const std::string& text)
{
    m_pReceiver->PostMessage(WM_CONV_LOG, static_cast<platform::WPARAM>(level), 0, text);
}

void CConvProg::LogGroup(const std::vector<LogEntry>& lines)
{
    // One message, so no other line can come between them; each keeps its time.
    m_pReceiver->PostMessage(WM_CONV_LOG_GROUP, 0, 0, lines);
}

void CConvProg::Progress(float currentPercent, float overallPercent, bool wait)
{
    ProgressPayload payload{currentPercent, overallPercent};
    if (wait)
        m_pReceiver->SendMessage(WM_CONV_PROGRESS, 0, 0, payload);
    else
        m_pReceiver->PostMessage(WM_CONV_PROGRESS, 0, 0, payload);
}

void CConvProg::RunFinished()
{
    m_pReceiver->PostMessage(WM_CONV_DONE);
}

int CConvProg::MessageBox(const std::string& text, unsigned flags)
{
    const int result = platform::CallOnThreadOf(
        m_pReceiver, [&text, flags]() -> int { return platform::ShowMessageBox(text, flags); });
    // Not shown (the window went away first): as if answered with the first button.
    return result ? result : int(platform::IdOk);
}

// --- The window: user-interface thread ----------------------------------------------------

bool CConvProg::OnInitDialog()
{
    CResizeDlg::OnInitDialog();
    setWindowIcon(QApplication::windowIcon());
    m_pCurrentBar->setRange(0, 100);
    m_pCurrentBar->setValue(0);
    m_pOverallBar->setRange(0, 100);
    m_pOverallBar->setValue(0);
    SetupLogList();
    RegisterLayout();
    // Nothing stored (or nothing usable): the window keeps the place the platform gives a
    // dialog, centred on its parent.
    platform::RestorePlacement(m_placement, this, PlacementEntryName);
    m_bInitialised = true;

    m_pReceiver->PostMessage(WM_CONV_PROGRESS, 0, 0, ProgressPayload{0.0f, 0.0f});
    m_runWatch.start();
    // Sets the run going and starts its batch thread; with one job or many the run stops at the
    // first failed task.
    m_pRun->SetFailurePolicy(FailurePolicy::StopAtFirstFailure);
    const bool started = m_pRun->Start(m_nStartDelayMs);
    if (!started)
        AppendLogLine("Cannot start the conversion.", LogError);
    return true;
}

void CConvProg::SetupLogList()
{
    m_pLog->setColumnCount(4);
    m_pLog->setHeaderLabels(
        {QString(), QStringLiteral("#"), QStringLiteral("Time"), QStringLiteral("Description")});
    QTreeWidgetItem* header = m_pLog->headerItem();
    // The empty first column carries each row's level; read, it says so.
    header->setData(0, Qt::AccessibleTextRole, QStringLiteral("Level"));
    header->setTextAlignment(ColNumber, Qt::AlignCenter);
    header->setTextAlignment(ColTime, Qt::AlignCenter);
    // The row's own item is always empty and takes no room.
    m_pLog->header()->setMinimumSectionSize(0);
    m_pLog->setColumnWidth(0, 0);
    m_pLog->setColumnWidth(ColNumber, 55);
    m_pLog->setColumnWidth(ColTime, 63);
    m_pLog->setColumnWidth(ColDescription, 500);
    m_pLog->header()->setSectionsMovable(true);
    m_pLog->setIndentation(0);
    m_pLog->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void CConvProg::RegisterLayout()
{
    using namespace controls;
    for (int id : {IDC_PROG_CURRENT_GROUP, IDC_PROG_OVERALL_GROUP, IDC_PROG_CURRENT_BAR,
                   IDC_PROG_OVERALL_BAR})
        AddResizeItem(id, RuleStretch, RuleStretch, RuleFixed, RuleFixed);
    for (int id : {IDC_PROG_CLEAR, IDC_PROG_PAUSE, IDC_PROG_CANCEL})
        AddResizeItem(id, RuleCenter, RuleCenter, RuleMove, RuleMove, 0, 1.0);
    for (int id :
         {IDC_PROG_CURRENT_DONE_LABEL, IDC_PROG_OVERALL_DONE_LABEL, IDC_PROG_CURRENT_SPEED_LABEL,
          IDC_PROG_OVERALL_SPEED_LABEL, IDC_PROG_CURRENT_ELAPSED_LABEL,
          IDC_PROG_OVERALL_ELAPSED_LABEL, IDC_PROG_CURRENT_ETA_LABEL, IDC_PROG_OVERALL_ETA_LABEL,
          IDC_PROG_CURRENT_DONE, IDC_PROG_OVERALL_DONE, IDC_PROG_CURRENT_SPEED,
          IDC_PROG_OVERALL_SPEED, IDC_PROG_CURRENT_ELAPSED, IDC_PROG_OVERALL_ELAPSED,
          IDC_PROG_CURRENT_ETA, IDC_PROG_OVERALL_ETA})
        AddResizeItem(id, RuleCenter, RuleCenter, RuleFixed, RuleFixed,
                      id == IDC_PROG_CURRENT_DONE ? int(ResizeClipOnErase) : 0, 1.0);
    for (int id : {IDC_PROG_SOURCE, IDC_PROG_DESTINATION})
        AddResizeItem(id, RuleStretch, RuleStretch, RuleFixed, RuleFixed, 0, 1.0);
    AddResizeItem(IDC_PROG_LOG, RuleStretch, RuleStretch, RuleStretch, RuleStretch, 0, 1.0);
}

void CConvProg::SetText(int controlId, const QString& text)
{
    if (auto* label = Bind<QLabel>(*this, controlId))
        label->setText(text);
}

bool CConvProg::RunGoesOn() const
{
    // A run that finished goes on until its finish message is shown, as the window's own
    // state says.
    return !m_bFinished && (m_pRun->IsRunning() || m_pRun->Finished());
}

LRESULT CConvProg::OnConvProgress(WindowMsg& msg)
{
    // The payload goes with the message, whether or not it is shown.
    if (!RunGoesOn())
        return 0;
    const auto* payload = std::any_cast<ProgressPayload>(&msg.payload);
    if (!payload)
        return 0;
    ShowProgress(payload->current, payload->overall);
    return 0;
}

void CConvProg::ShowProgress(float current, float overall)
{
    ++ProgressMessageCounter;
    const float c = ClampPercent(current);
    const float o = ClampPercent(overall);
    SetText(IDC_PROG_CURRENT_DONE, PercentText(c));
    SetText(IDC_PROG_OVERALL_DONE, PercentText(o));
    m_pOverallBar->setValue(static_cast<int>(o));
    m_pCurrentBar->setValue(static_cast<int>(c));

    // Times and speeds change about once a second: they are formatted on every tenth message.
    if (ProgressMessageCounter % 10 != 0)
        return;
    // Until the runner has set the run's start times there is nothing to measure from (the
    // ticks still hold 0, which would show the time since the machine started).
    if (!m_pRun->Counters().timesSet)
    {
        m_pCurrentElapsed->setText(HmsText(0));
        m_pOverallElapsed->setText(HmsText(0));
        return;
    }
    ShowTimes(c, o, 0.1f);
}

LRESULT CConvProg::OnLogGroup(WindowMsg& msg)
{
    const auto* lines = std::any_cast<std::vector<LogEntry>>(&msg.payload);
    if (!lines)
        return 0;
    // Each line keeps the time it was logged at; numbers follow the order shown.
    for (const LogEntry& line : *lines)
        AppendLogLine(line.text, line.level, line.time);
    return 0;
}

void CConvProg::ShowTimes(float c, float o, float minTaskSeconds)
{
    const RunCounters counters = m_pRun->Counters();
    const uint32_t now = platform::GetTickCount32();
    const auto tc = static_cast<float>(platform::TickDiff(now, counters.taskStartTick) / 1000.0);
    const auto ta = static_cast<float>(platform::TickDiff(now, counters.batchStartTick) / 1000.0);
    if (!(tc > minTaskSeconds))
        return;
    m_pCurrentElapsed->setText(HmsText(tc));
    if (c > 0)
        m_pCurrentEta->setText(EtaText(c, tc));
    m_pOverallElapsed->setText(HmsText(ta));
    if (o > 0)
        m_pOverallEta->setText(EtaText(o, ta));
    SetText(IDC_PROG_CURRENT_SPEED, SpeedText(counters.currentSeconds, tc));
    SetText(IDC_PROG_OVERALL_SPEED, SpeedText(counters.overallSeconds, ta));
}

LRESULT CConvProg::OnConvLog(WindowMsg& msg)
{
    const auto* text = std::any_cast<std::string>(&msg.payload);
    if (!text)
        return 0;
    AppendLogLine(*text, static_cast<int>(msg.wParam));
    return 0;
}

LRESULT CConvProg::OnTaskFinished(WindowMsg& msg)
{
    const auto* result = std::any_cast<TaskResult>(&msg.payload);
    // The failed task's own line says what went wrong (its status line only that it did).
    if (result && result->outcome != TaskOutcome::Converted)
        m_strLastError = result->reason;
    else if (result)
        ++m_nTasksDone;
    return 0;
}

void CConvProg::AppendLogLine(const std::string& text, int level, const std::string& time)
{
    ++LogLineCounter;
    const int row = m_pLog->topLevelItemCount();
    auto* item = new QTreeWidgetItem;
    item->setData(0, LevelRole, level);
    // The colour alone tells an error from information; the cells say it in words too.
    item->setData(0, Qt::AccessibleTextRole, LevelName(level));
    item->setData(ColDescription, Qt::AccessibleDescriptionRole, LevelName(level));
    item->setText(ColNumber, QString::fromStdString(platform::LogNumberText(LogLineCounter)));
    item->setText(ColTime, QString::fromStdString(time.empty() ? platform::LogTimeText() : time));
    item->setText(ColDescription, QString::fromStdString(platform::OneLineText(text)));
    item->setTextAlignment(ColNumber, Qt::AlignCenter);
    item->setTextAlignment(ColTime, Qt::AlignCenter);
    // The level picks the text colour, the row's parity the background; rows are only ever
    // appended or all removed, so a row's parity never changes.
    // On a dark palette both follow the file list's colour rule, so the text stays readable.
    const auto report = [](const QColor& c)
    {
        return ReportRgb(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                         static_cast<unsigned>(c.blue()));
    };
    const auto qcolor = [](ReportColor c)
    {
        return QColor(static_cast<int>(ReportRed(c)), static_cast<int>(ReportGreen(c)),
                      static_cast<int>(ReportBlue(c)));
    };
    const ReportColor window = report(m_pLog->palette().color(QPalette::Base));
    const ReportColor ink = report(m_pLog->palette().color(QPalette::Text));
    const ReportColor back = ThemedBackColor(report((row % 2) ? OddRow : EvenRow), window, ink);
    const QBrush foreground(qcolor(
        ThemedTextColor(report(level == LogError ? ErrorText : InfoText), back, window, ink)));
    const QBrush background(qcolor(back));
    for (int column = 0; column < 4; ++column)
    {
        item->setForeground(column, foreground);
        item->setBackground(column, background);
    }
    m_pLog->addTopLevelItem(item);
    // Scrolling lays out the whole log: once after every line that arrived together, not once
    // per line, which cost more with every line and held the conversion up.
    if (!m_bScrollPending)
    {
        m_bScrollPending = true;
        QTimer::singleShot(0, this,
                           [this]
                           {
                               m_bScrollPending = false;
                               m_pLog->scrollToBottom();
                           });
    }
    m_nWidestDescription =
        std::max(m_nWidestDescription,
                 m_pLog->sizeHintForIndex(m_pLog->model()->index(row, ColDescription)).width());
}

LRESULT CConvProg::OnConvDone(WindowMsg&)
{
    // A run the user is already abandoning stays abandoned.
    if (m_bClosing)
        return 0;
    m_bFinished = true;
    m_runWatch.stop();
    // Times refresh on every tenth progress message only: a short run may end before one came,
    // so the panels show the final times and speeds once here.
    if (m_pRun->Counters().timesSet)
        ShowTimes(100.0f, 100.0f, 0.0f);
    SetText(IDC_PROG_CURRENT_DONE, QStringLiteral("100.00%"));
    m_pCurrentBar->setValue(100);
    m_pCurrentEta->setText(QStringLiteral("00:00:00"));
    SetText(IDC_PROG_OVERALL_DONE, QStringLiteral("100.00%"));
    m_pOverallBar->setValue(100);
    m_pOverallEta->setText(QStringLiteral("00:00:00"));
    m_pPauseButton->setEnabled(true);
    m_pPauseButton->setText(QStringLiteral("Open Dir"));
    m_pCancelButton->setText(QStringLiteral("Finish"));
    setWindowTitle(QStringLiteral("Finished Converting"));
    AppendLogLine("Finished converting, all done", LogInfo);
    NotifyRunEnded(true);
    return 0;
}

LRESULT CConvProg::OnSetText(WindowMsg& msg)
{
    const auto* text = std::any_cast<std::string>(&msg.payload);
    if (!text)
        return 0;
    if (msg.wParam == 0)
    {
        // Tasks begin in list order ("Aborting" stays once the user cancelled).
        m_nBegun = std::max(m_nBegun, static_cast<int>(msg.lParam) + 1);
        if (!m_bClosing && !m_bFinished)
            setWindowTitle(QString::fromStdString(
                ConvertingTitle(m_nBegun - 1, static_cast<int>(m_pRun->Tasks().size()))));
        // The log's columns are fitted from the first task on, while the run goes on.
        if (!m_refitTimer.isActive() && RunGoesOn())
            m_refitTimer.start(RefitPeriodMs);
        return 0;
    }
    SetText(static_cast<int>(msg.wParam), QString::fromStdString(*text));
    return 0;
}

void CConvProg::OnRefitTimer()
{
    if (!RunGoesOn())
    {
        m_refitTimer.stop();
        return;
    }
    // The widest text is kept as rows arrive, so a long log costs nothing more here.
    if (m_nWidestDescription > 0 && m_pLog->columnWidth(ColDescription) != m_nWidestDescription)
        m_pLog->setColumnWidth(ColDescription, m_nWidestDescription);
}

void CConvProg::OnRunWatch()
{
    // A finished run's message is on its way.
    if (m_bFinished || m_bClosing || m_pRun->IsRunning() || !m_pRun->Wait(0) || m_pRun->Finished())
        return;
    // The run ended without its finish message: a stage failed.
    m_runWatch.stop();
    m_bFailed = true;
    NotifyRunEnded(false);
}

void CConvProg::NotifyRunEnded(bool finished)
{
    const int count = static_cast<int>(m_pRun->Tasks().size());
    QString summary;
    QStringList details;
    if (finished)
    {
        summary = QStringLiteral("Finished converting, all done");
        details << FilesText(count) + QStringLiteral(" converted.");
    }
    else
    {
        summary = QStringLiteral("Converting failed");
        const QString error = QString::fromStdString(platform::OneLineText(m_strLastError));
        if (!error.isEmpty())
            details << error;
        details << QStringLiteral("%1 of %2 converted.").arg(m_nTasksDone).arg(FilesText(count));
    }
    // Buttons renamed and a line added tell a screen reader nothing unless the user goes
    // looking; the outcome is said as it happens.
    Announce(Sentences(QStringList{summary} + details));
    // The user is looking elsewhere; where no notification service runs, nothing happens.
    if (isActiveWindow())
        return;
    platform::NotifyDesktop(summary, details.join(QLatin1Char('\n')));
}

void CConvProg::Announce(const QString& text)
{
    // Qt here has no announcement event: a notification that appears is what screen readers
    // speak, and the alert serves platforms that map alerts instead.
    m_pRunStatus->hide();
    m_pRunStatus->setText(text);
    m_pRunStatus->show();
    QAccessibleEvent alert(m_pRunStatus, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void CConvProg::UpdateAccessibleName()
{
    const QString name =
        windowTitle().trimmed().isEmpty() ? QStringLiteral("Conversion Progress") : QString();
    if (accessibleName() != name)
        setAccessibleName(name);
}

void CConvProg::changeEvent(QEvent* event)
{
    CResizeDlg::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        UpdateAccessibleName();
}
