// The main window's saved state: the file list's columns, widths and sort keys, and the close
// sequence that saves them with the settings and the window's placement.
#include "app/kota_dlg.h"

#include "app/file_entry.h"
#include "app/list_state.h"
#include "controls/report_ctrl.h"
#include "platform/placement_store.h"
#include "settings/settings_store.h"

#include <QCloseEvent>
#include <QFontMetricsF>

#include <cmath>

namespace
{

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

} // namespace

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
