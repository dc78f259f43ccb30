// The progress window's buttons and its end: Pause/Resume (Open Dir after the run), Cancel,
// Clear, the run's threads when the window goes, and the keys and events it filters.
#include "app/conv_prog.h"

#include "engine/batch_runner.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "platform/window_message.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>

namespace
{
// How long each wait for the run's end serves the window's events before it looks again
// (nothing is killed, see WaitForRunThreads).
constexpr unsigned ThreadWaitMs = 1000;
} // namespace

void CConvProg::OnPauseButton()
{
    if (RunGoesOn())
    {
        const bool paused = !m_pRun->Paused();
        SetRunPaused(paused);
        m_pPauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        return;
    }
    // After the run (finished or failed): the output folder. The engine wrote into it relative
    // to this process's working folder, so that is the folder shown, whoever opens it.
    platform::ShellOpen(
        QString::fromStdString(platform::AbsolutePath(m_pRun->Settings().outputFolder)));
}

void CConvProg::OnCancelButton()
{
    if (m_bClosing || m_bAsking)
        return;
    if (RunGoesOn())
    {
        // The encoder stops while the question is open.
        const bool pausedBefore = m_pRun->Paused();
        SetRunPaused(true);
        m_bAsking = true;
        const int answer = platform::ShowMessageBox("Do You Want to Cancel?",
                                                    platform::MbYesNo | platform::MbIconQuestion);
        m_bAsking = false;
        if (answer != platform::IdYes)
        {
            // The run goes on as the user had it: a pause the user chose stays, matching the
            // button, which still reads "Resume".
            SetRunPaused(pausedBefore);
            return;
        }
        m_bClosing = true;
        if (!RunGoesOn())
        {
            // The run ended while the question was open: nothing is left to abort.
            WaitForRunThreads();
            done(0);
            return;
        }
        m_bAborting = true;
        StopRun();
        m_pPauseButton->setEnabled(false);
        m_pCancelButton->setEnabled(false);
        setWindowTitle(QStringLiteral("Aborting, Please Wait..."));
    }
    m_bClosing = true;
    m_runWatch.stop();
    WaitForRunThreads();
    done(0);
}

void CConvProg::SetRunPaused(bool paused)
{
    m_pRun->Pause(paused);
}

void CConvProg::StopRun()
{
    m_pRun->Cancel();
}

void CConvProg::WaitForRunThreads()
{
    StopRun();
    // Threads are never killed (that could leave the heap, a file or the encoder library
    // unusable), and this object must outlive them: every stage polls running, so the rest
    // follows within moments.
    while (!RunThreadsEnded())
        platform::WaitServingMessages([this]() { return RunThreadsEnded(); }, ThreadWaitMs);
}

bool CConvProg::RunThreadsEnded()
{
    // The run's batch thread waits for its lanes, each lane for its task's stage threads.
    return m_pRun->Wait(0);
}

void CConvProg::OnClearButton()
{
    m_pLog->clear();
    m_nWidestDescription = 0;
}

CConvProg::State CConvProg::CurrentState() const
{
    if (m_bAborting)
        return State::Aborting;
    if (m_bFinished)
        return State::Finished;
    if (m_bFailed || (m_bInitialised && !RunGoesOn()))
        return State::Failed;
    return State::Running;
}

void CConvProg::reject()
{
    // Esc never gets here (see eventFilter); the title bar's close button does.
    OnCancelButton();
}

void CConvProg::done(int result)
{
    // The window's destroy handling runs while it still shows, so its frame can be measured.
    DestroyWindow();
    CResizeDlg::done(result);
}

void CConvProg::OnDestroy()
{
    CResizeDlg::OnDestroy();
    // Only a window that was shown has a placement the user chose.
    if (m_bInitialised)
        platform::SavePlacement(m_placement, this, PlacementEntryName);
}

bool CConvProg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    else if (event->type() == QEvent::ToolTip && watched == m_pLog->viewport())
    {
        // A tip only for a cell whose text does not fit.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_pLog->indexAt(help->pos());
        const QRect cell = m_pLog->visualRect(index);
        if (index.isValid() && m_pLog->sizeHintForIndex(index).width() > cell.width())
            QToolTip::showText(help->globalPos(), index.data().toString(), m_pLog->viewport(),
                               cell);
        else
            QToolTip::hideText();
        return true;
    }
    return CResizeDlg::eventFilter(watched, event);
}
