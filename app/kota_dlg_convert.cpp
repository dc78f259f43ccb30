// The main window's converting: the Convert commands plan a run of the list's rows and hand
// it to a progress window; Options sets how the next run converts.
#include "app/kota_dlg.h"

#include "app/conv_prog.h"
#include "app/file_entry.h"
#include "app/kota_dlg_rows.h"
#include "app/list_commands.h"
#include "app/option_dlg.h"
#include "controls/report_ctrl.h"
#include "platform/file_system.h"
#include "settings/app_settings.h"

#include <cstddef>
#include <utility>
#include <vector>

using app::main_window::EntryOf;

void CKOTADlg::OnRowDoubleClicked(int)
{
    if (m_pList->CountRows(StateSelected) > 0)
        ConvertRows(true);
}

void CKOTADlg::OnConvertSelected()
{
    ConvertRows(true);
}

void CKOTADlg::OnConvertAll()
{
    ConvertRows(false);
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
        progress.SetJobs(JobsForSetting(AppSettings.FilesAtOnceSetting()));
        for (CConversionTask& task : plan.tasks)
            progress.Run().AddTask(std::move(task));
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

void CKOTADlg::OnOptions()
{
    COption options(this);
    // A reset writes the defaults at once, whatever the dialog then returns.
    connect(&options, &COption::SettingsReset, this, &CKOTADlg::ShowSettingsSummary);
    options.DoModal();
    ShowSettingsSummary();
}
