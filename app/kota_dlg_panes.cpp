// The main window's layout and status panes: where its parts go as it changes size, and the
// totals of the list, of the selection and the settings summary in the status bar.
#include "app/kota_dlg.h"

#include "app/file_entry.h"
#include "app/kota_dlg_rows.h"
#include "app/status_panes.h"
#include "controls/report_ctrl.h"
#include "settings/app_settings.h"

#include <QToolBar>

using app::main_window::EntryOf;

// Puts the status bar along the bottom edge at its fixed height and the tool bar along the top at
// the height it asks for, then repaints the tool bar and the list.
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
    // The base class handles the resize first, and only then are the bars placed against the new
    // width and height.
    CResizeDlg::resizeEvent(event);
    RecalcLayout();
}

void CKOTADlg::moveEvent(QMoveEvent* event)
{
    CResizeDlg::moveEvent(event);
    // Only the first move starts m_timerLayout; later moves get just the base handling.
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
    // Walks the selected rows by asking FindRow for the next selected row after the previous one,
    // starting from -1, until it returns a negative index.
    for (int row = m_pList->FindRow(StateSelected, -1); row >= 0;
         row = m_pList->FindRow(StateSelected, row))
    {
        if (const AudioFileEntry* entry = EntryOf(m_pList->GetRowUserData(row)))
        {
            mb += entry->sizeMB;
            sec += entry->durationSec;
        }
        // A selected row without an entry still counts toward the selection but adds no size or
        // duration.
        ++count;
    }
    m_pStatusBar->SetPaneText(1, QString::fromStdString(SelectionPaneText(count, mb, sec)));
}

void CKOTADlg::RefreshAfterRemoval()
{
    // Reshades the remaining rows, then rebuilds both the totals pane and the selection pane.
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
    // While m_bBusy or g_bListBusy is set, selection changes leave pane 1 as it was.
    if (m_bBusy || g_bListBusy)
        return;
    UpdateSelectionPane();
}
