// The progress window: it holds a conversion run, starts the batch runner when it opens and
// shows what the run reports (it is the run's output), which reaches it as its own window
// messages. The user pauses, resumes and cancels the run here, clears the log and, at the
// end, opens the run's output folder.
#pragma once

#include "controls/resize_dlg.h"
#include "engine/conversion_output.h"
#include "engine/parallel_batch.h"
#include "platform/placement_store.h"
#include "platform/window_message.h"

#include <QTimer>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The number shown beside the last log line of any progress window. Never reset: numbering
// goes on across runs and after Clear. User-interface thread only.
extern unsigned LogLineCounter;
// Progress messages handled while a run was going on. Never reset. User-interface thread only.
extern unsigned ProgressMessageCounter;

class CConvProg : public controls::CResizeDlg, public IConversionOutput
{
    Q_OBJECT

public:
    // The profile entry (section "Position") of the window's placement.
    static const QString PlacementEntryName;

    // A run with an empty task list and the given settings: the convert command adds its tasks
    // (Run().AddTask), then runs the window with exec(). The window object must outlive exec().
    explicit CConvProg(const RunSettings& settings, QWidget* parent = nullptr);
    // Waits, serving the window's events, until no thread of the run is left.
    ~CConvProg() override;

    // The run the window holds and shows.
    CParallelBatch& Run() { return *m_pRun; }

    // The pause before the runner's first log line, which lets the window appear first.
    void SetStartDelay(unsigned ms) { m_nStartDelayMs = ms; }
    // Files converted at once (set before the window opens). Whatever the number, the run stops
    // at the first failed task and its log reads as one job writes it.
    void SetJobs(unsigned jobs) { m_pRun->SetJobs(jobs); }

    // Adds one numbered, timed row to the log (user-interface thread); without a time, the
    // time now.
    void AppendLogLine(const std::string& text, int level, const std::string& time = {});

    // The engine's side, called from its threads: each becomes a message to this window.
    void TaskBegins(int index, int count) override;
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination) override;
    void TaskFinished(int index, int count, const TaskResult& result) override;
    void DestinationChanged(const std::string& source, const std::string& destination) override;
    void Log(int level, const std::string& text) override;
    void LogGroup(const std::vector<LogEntry>& lines) override;
    void Progress(float currentPercent, float overallPercent, bool wait) override;
    void RunFinished() override;
    int MessageBox(const std::string& text, unsigned flags) override;

    // What the window shows, for tests and tools.
    enum class State
    {
        Running,
        Finished,
        Failed,
        Aborting,
    };
    State CurrentState() const;
    // True once every thread of the run has ended (or none was started).
    bool RunThreadsEnded();

    // Ends the modal call; the window's destroy handling runs first.
    void done(int result) override;

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    platform::LRESULT OnConvProgress(platform::WindowMsg& msg);
    platform::LRESULT OnConvLog(platform::WindowMsg& msg);
    platform::LRESULT OnConvDone(platform::WindowMsg& msg);
    platform::LRESULT OnSetText(platform::WindowMsg& msg);
    platform::LRESULT OnTaskFinished(platform::WindowMsg& msg);
    platform::LRESULT OnLogGroup(platform::WindowMsg& msg);
    // The percentages a progress report carries, shown (times and speeds on every tenth).
    void ShowProgress(float current, float overall);
    // True while the run goes on: started, and neither finished, failed nor stopped.
    bool RunGoesOn() const;
    // Pauses or resumes the run, every job of it.
    void SetRunPaused(bool paused);
    // Stops the run, every job of it; nothing new begins.
    void StopRun();
    // Elapsed and remaining times and speeds from the run's ticks and counts, at c and o
    // percent; nothing changes until the task has run longer than minTaskSeconds.
    void ShowTimes(float c, float o, float minTaskSeconds);
    void OnPauseButton();
    void OnCancelButton();
    void OnClearButton();
    void OnRefitTimer();
    void OnRunWatch();
    void SetupLogList();
    void RegisterLayout();
    // Waits for the run's threads: each a bounded time, then until the last has ended.
    void WaitForRunThreads();
    void NotifyRunEnded(bool finished);
    // Says `text` to assistive technology, which reads the end of a run without the user
    // having to look for it.
    void Announce(const QString& text);
    // The window's title names it; a blank title leaves that to a name of its own.
    void UpdateAccessibleName();
    void SetText(int controlId, const QString& text);

    // The window's own placement; the base's entry stays empty, so the base saves nothing.
    platform::PlacementStore m_placement;
    // Bound controls.
    QLabel* m_pCurrentEta = nullptr;
    QLabel* m_pCurrentElapsed = nullptr;
    QProgressBar* m_pOverallBar = nullptr;
    QProgressBar* m_pCurrentBar = nullptr;
    QLabel* m_pOverallEta = nullptr;
    QLabel* m_pOverallElapsed = nullptr;
    QTreeWidget* m_pLog = nullptr;
    QPushButton* m_pPauseButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    // Not drawn (no size): shown with the run's outcome, so a screen reader announces it.
    QLabel* m_pRunStatus = nullptr;

    // Created in the constructor and never replaced: the engine's threads post to it.
    platform::CMessageReceiver* m_pReceiver = nullptr;
    // The run; it reports to this window, which outlives its threads (see the destructor).
    std::unique_ptr<CParallelBatch> m_pRun;
    int m_nBegun = 0;    // tasks begun, for the title
    QTimer m_refitTimer; // fits the Description column, once a second from the first task on
    QTimer m_runWatch;   // notices a run that ended on a failure (no message tells of it)
    unsigned m_nStartDelayMs = 500;
    int m_nWidestDescription = 0;
    bool m_bScrollPending = false; // the log scrolls to its last line once events are served
    int m_nTasksDone = 0;          // tasks converted, for the notification at the end
    std::string m_strLastError;    // why the run's failed task failed, for the same
    bool m_bInitialised = false;
    bool m_bFinished = false;
    bool m_bFailed = false;
    bool m_bAsking = false;   // the Cancel question is open
    bool m_bClosing = false;  // the window is closing once the run's threads have ended
    bool m_bAborting = false; // the user cancelled a running run
};
