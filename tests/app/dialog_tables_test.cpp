// The program's dialog tables, built by the template builder: every control where its units
// say, of its kind, and named for assistive technology.
#include "app/about_dlg_ids.h"
#include "app/conv_prog_ids.h"
#include "app/dialog_templates.h"
#include "app/kota_dlg_ids.h"
#include "app/option_dlg_ids.h"
#include "app/processing_dlg_ids.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace platform;

namespace
{

// Is the widget of the kind its table row asks for?
bool HasKind(QWidget* w, ControlKind kind)
{
    // Each case turns the qobject_cast result into a bool, so a widget of another class fails.
    // Label and RightText both accept a QLabel; the first test tells them apart by alignment
    // instead. Control reaches the final return only for a kind value that none of the cases
    // names.
    switch (kind)
    {
    case ControlKind::PushButton:
        return qobject_cast<QPushButton*>(w);
    case ControlKind::Label:
    case ControlKind::RightText:
        return qobject_cast<QLabel*>(w);
    case ControlKind::GroupBox:
        return qobject_cast<QGroupBox*>(w);
    case ControlKind::EditBox:
        return qobject_cast<QLineEdit*>(w);
    case ControlKind::DropDownList:
        return qobject_cast<QComboBox*>(w);
    case ControlKind::SmoothProgress:
    case ControlKind::MarqueeProgress:
        return qobject_cast<QProgressBar*>(w);
    case ControlKind::ReportList:
        return qobject_cast<QTreeWidget*>(w);
    case ControlKind::CheckBox:
        return qobject_cast<QCheckBox*>(w);
    }
    return false;
}

// Combo boxes, progress bars, trees and check boxes fall through to the empty string. For rows of
// those kinds, the text comparison in the first test therefore passes only when the row's text is
// empty.
QString TextOf(QWidget* w)
{
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return QString();
}

// Builds the progress window from its table and checks that each widget's place, size, kind and
// text are mapped from the row's dialog units. These units come from the base units of the
// dialog's font.
TEST(DialogTemplate, ProgressWindowTemplateBuildsEveryControlWhereItsUnitsSay)
{
    QDialog dialog;
    const DialogBaseUnits base = BuildDialog(dialog, app::g_tmplConvProg);
    EXPECT_EQ(DialogUnits(dialog), base);
    // The base units must be the ones the dialog's font yields, so a different font rescales every
    // control along with the window.
    EXPECT_EQ(base, BaseUnitsForFont(dialog.font()));
    // The window's own size, 367 by 273 dialog units, goes through the same mapping as the
    // controls.
    EXPECT_EQ(dialog.size(), MapDialogRect(QRect(0, 0, 367, 273), base).size());
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    // A zero minimum and an unbounded maximum mean the builder fixed no size, so the user can
    // resize the window.
    EXPECT_EQ(dialog.minimumSize(), QSize(0, 0)); // resizable
    EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // This count must change together with the table. Otherwise the loop below would quietly check
    // a different set of rows.
    ASSERT_EQ(app::g_tmplConvProg.controls.size(), 28u);
    for (const DialogControl& c : app::g_tmplConvProg.controls)
    {
        // Puts the row's id into every failure message from this iteration.
        SCOPED_TRACE(c.id);
        QWidget* w = GetDlgItem(dialog, c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), &dialog);
        EXPECT_EQ(GetDlgCtrlID(*w), c.id);
        EXPECT_TRUE(HasKind(w, c.kind));
        EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text));
        EXPECT_EQ(w->geometry(), MapDialogRect(QRect(c.x, c.y, c.cx, c.cy), base));
        // A Label and a RightText row both become a QLabel, and the alignment is the only trace of
        // which one was asked for.
        if (auto* label = qobject_cast<QLabel*>(w))
        {
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask,
                      c.kind == ControlKind::RightText ? Qt::AlignRight : Qt::AlignLeft);
            // Plain text keeps a path containing characters such as '<' or '&' from being read as
            // rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText); // paths are never markup
        }
    }
    // An id that no row uses has to find nothing, rather than some other widget.
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);

    // The bar's range is 0 to 100 as built; nothing in the table row sets it.
    auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(dialog, app::IDC_PROG_CURRENT_BAR));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    auto* log = qobject_cast<QTreeWidget*>(GetDlgItem(dialog, app::IDC_PROG_LOG));
    // The log's column headers do not respond to clicks, and the log selects whole rows, several
    // at a time.
    EXPECT_FALSE(log->header()->sectionsClickable());
    EXPECT_EQ(log->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(log->selectionBehavior(), QAbstractItemView::SelectRows);

    // The frames lie beneath everything they frame; the rest keep the table's order.
    const QObjectList children = dialog.children();
    // Looks up a control's index among the dialog's children. Qt paints later siblings over
    // earlier ones, so this index is the stacking order.
    const auto at = [&](int id) { return children.indexOf(GetDlgItem(dialog, id)); };
    // Both frames come before the bar and caption they surround, even where the table lists them
    // later, so they stay underneath.
    EXPECT_LT(at(app::IDC_PROG_CURRENT_GROUP), at(app::IDC_PROG_CURRENT_BAR));
    EXPECT_LT(at(app::IDC_PROG_OVERALL_GROUP), at(app::IDC_PROG_CURRENT_BAR));
    EXPECT_LT(at(app::IDC_PROG_OVERALL_GROUP), at(app::IDC_PROG_CURRENT_DONE_LABEL));
    // Controls that are not frames keep the table's relative order: Clear, then Pause, then
    // Cancel.
    EXPECT_LT(at(app::IDC_PROG_CLEAR), at(app::IDC_PROG_PAUSE));
    EXPECT_LT(at(app::IDC_PROG_PAUSE), at(app::IDC_PROG_CANCEL));
    // Tab order follows the table.
    EXPECT_EQ(GetDlgItem(dialog, app::IDC_PROG_CLEAR)->nextInFocusChain(),
              GetDlgItem(dialog, app::IDC_PROG_PAUSE));
    // The focus chain follows the same order as the table, so Tab moves from Pause to Cancel.
    EXPECT_EQ(GetDlgItem(dialog, app::IDC_PROG_PAUSE)->nextInFocusChain(),
              GetDlgItem(dialog, app::IDC_PROG_CANCEL));
}

// What assistive technology reads for each control of a dialog.
struct AccessibleControl
{
    // Dialog control id, used to find the widget through GetDlgItem.
    int id;
    // Role that the accessibility interface has to report.
    QAccessible::Role role;
    // Exact Name text expected, compared as a UTF-8 std::string.
    const char* name;
};

// A fatal assertion in this helper ends only the helper. A missing control or interface therefore
// skips the rest of the list but not the rest of the calling test.
void ExpectAccessible(const QDialog& dialog, std::initializer_list<AccessibleControl> expected)
{
    for (const AccessibleControl& e : expected)
    {
        QWidget* control = GetDlgItem(dialog, e.id);
        ASSERT_NE(control, nullptr) << e.id;
        // Asks Qt for the interface that assistive technology would use for this widget.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr) << e.id;
        EXPECT_EQ(iface->role(), e.role) << e.id;
        // The name is read at call time, so it reflects any text set after BuildDialog.
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), e.name) << e.id;
    }
}

// Checks, for each dialog, where each control's accessible name comes from: a neighbouring
// caption, a table entry, its frame, the dialog title or the control's own text.
TEST(DialogTemplate, EveryControlIsNamedForAssistiveTechnology)
{
    using enum QAccessible::Role;
    {
        // Captions left of a list, above an edit box (listed last in the table), a name
        // given in the table, a button's own text.
        QDialog options;
        // The returned base units are not needed here, only the built widgets.
        BuildDialog(options, app::g_tmplOption);
        // The caption row itself keeps its colon, because its name is its own text, while the list
        // it labels is named without the colon.
        ExpectAccessible(options,
                         {
                             {IdOk, Button, "OK"},
                             {app::IDC_OPT_FOLDER, EditableText, "Output Folder"},
                             {app::IDC_OPT_BROWSE, Button, "Choose the output folder"},
                             {app::IDC_OPT_FREQUENCY, ComboBox, "Sampling Frequency"},
                             {app::IDC_OPT_CHANNEL, ComboBox, "Channel Mode"},
                             {app::IDC_OPT_BIT_RATE, ComboBox, "Bits per Second"},
                             {app::IDC_OPT_FILES, ComboBox, "Files at Once"},
                             {app::IDC_OPT_COPY_TAGS, CheckBox, "Copy tags from the source file"},
                             {app::IDC_OPT_FREQUENCY_LABEL, StaticText, "Sampling Frequency:"},
                         });
        // The caption names its control for the relation too.
        EXPECT_EQ(qobject_cast<QLabel*>(GetDlgItem(options, app::IDC_OPT_FREQUENCY_LABEL))->buddy(),
                  GetDlgItem(options, app::IDC_OPT_FREQUENCY));
    }
    {
        // Bars named by their frame, the log by the table, values read with their caption
        // (the caption alone while a value is empty); a renamed button is read as it shows.
        QDialog progress;
        BuildDialog(progress, app::g_tmplConvProg);
        // Giving the source a value shows the name joining caption and value. The destination is
        // left empty, so its name is the caption alone.
        qobject_cast<QLabel*>(GetDlgItem(progress, app::IDC_PROG_SOURCE))
            ->setText(QStringLiteral("/m/a.wav"));
        // Renaming Pause to Resume after the build shows the name follows the current text.
        qobject_cast<QPushButton*>(GetDlgItem(progress, app::IDC_PROG_PAUSE))
            ->setText(QStringLiteral("Resume"));
        ExpectAccessible(progress, {
                                       {app::IDC_PROG_CURRENT_BAR, ProgressBar, "Current Progress"},
                                       {app::IDC_PROG_OVERALL_BAR, ProgressBar, "Overall Progress"},
                                       {app::IDC_PROG_LOG, Tree, "Log"},
                                       {app::IDC_PROG_CURRENT_DONE, StaticText, "Done: 0.00%"},
                                       {app::IDC_PROG_CURRENT_SPEED, StaticText, "Speed: 0.00x"},
                                       {app::IDC_PROG_CURRENT_ETA, StaticText, "ETA: 00:00:00"},
                                       {app::IDC_PROG_CURRENT_DONE_LABEL, StaticText, "Done:"},
                                       {app::IDC_PROG_SOURCE, StaticText, "Source: /m/a.wav"},
                                       {app::IDC_PROG_DESTINATION, StaticText, "Destination:"},
                                       {app::IDC_PROG_CURRENT_GROUP, Grouping, "Current Progress"},
                                       {app::IDC_PROG_PAUSE, Button, "Resume"},
                                   });
    }
    {
        // A busy bar alone in its dialog takes the dialog's caption.
        QDialog busy;
        // The marquee bar has no frame or caption, so only the dialog's caption can name it.
        BuildDialog(busy, app::g_tmplProcessing);
        ExpectAccessible(busy, {{app::IDC_BUSY_MARQUEE, ProgressBar, "Processing Audio Files..."}});
    }
}

// Each id a window looks its controls up by names exactly one row of its table, of the kind
// the window expects; no two rows share an id, or the lookup would find the first only.
TEST(DialogTemplate, EveryNamedIdIsOneRowOfItsTableOfTheExpectedKind)
{
    using enum ControlKind;
    // An id that the window's code looks up, together with the kind it expects there.
    struct Named
    {
        int id;
        ControlKind kind;
    };
    // One dialog: a label for failure traces, its table, the dialog id the table must carry, and
    // the ids used on it.
    struct Case
    {
        const char* dialog;
        const DialogTemplate& table;
        int dialogId;
        std::vector<Named> named;
    };
    const Case cases[] = {
        {"main window", app::g_tmplMain, app::IDD_MAIN, {{app::IDC_FILE_LIST, ReportList}}},
        {"progress window",
         app::g_tmplConvProg,
         app::IDD_CONV_PROG,
         {{app::IDC_PROG_CURRENT_BAR, SmoothProgress},
          {app::IDC_PROG_OVERALL_BAR, SmoothProgress},
          {app::IDC_PROG_CURRENT_DONE, RightText},
          {app::IDC_PROG_OVERALL_DONE, RightText},
          {app::IDC_PROG_CURRENT_SPEED, RightText},
          {app::IDC_PROG_OVERALL_SPEED, RightText},
          {app::IDC_PROG_CURRENT_ELAPSED, RightText},
          {app::IDC_PROG_OVERALL_ELAPSED, RightText},
          {app::IDC_PROG_CURRENT_ETA, RightText},
          {app::IDC_PROG_OVERALL_ETA, RightText},
          {app::IDC_PROG_SOURCE, Label},
          {app::IDC_PROG_DESTINATION, Label},
          {app::IDC_PROG_LOG, ReportList},
          {app::IDC_PROG_CLEAR, PushButton},
          {app::IDC_PROG_PAUSE, PushButton},
          {app::IDC_PROG_CANCEL, PushButton}}},
        {"Options",
         app::g_tmplOption,
         app::IDD_OPTION,
         {{IdOk, PushButton},
          {IdCancel, PushButton},
          {app::IDC_OPT_FOLDER, EditBox},
          {app::IDC_OPT_BROWSE, PushButton},
          {app::IDC_OPT_FREQUENCY_LABEL, Label},
          {app::IDC_OPT_CHANNEL_LABEL, Label},
          {app::IDC_OPT_BIT_RATE_LABEL, Label},
          {app::IDC_OPT_FREQUENCY, DropDownList},
          {app::IDC_OPT_CHANNEL, DropDownList},
          {app::IDC_OPT_BIT_RATE, DropDownList},
          {app::IDC_OPT_FILES_LABEL, Label},
          {app::IDC_OPT_FILES, DropDownList},
          {app::IDC_OPT_COPY_TAGS, CheckBox},
          {app::IDC_OPT_BIT_RATE_NOTE, Label},
          {app::IDC_OPT_RESET, PushButton}}},
        {"busy dialog",
         app::g_tmplProcessing,
         app::IDD_PROCESSING,
         {{app::IDC_BUSY_MARQUEE, MarqueeProgress}, {app::IDC_BUSY_CANCEL, PushButton}}},
        {"About",
         app::g_tmplAbout,
         app::IDD_ABOUTBOX,
         {{app::IDC_ABOUT_ICON, Label},
          {app::IDC_ABOUT_NAME, Label},
          {app::IDC_ABOUT_DESCRIPTION, Label},
          {app::IDC_ABOUT_COPYRIGHT, Label},
          {app::IDC_ABOUT_LINK, Label},
          {IdOk, PushButton}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        // The table's own id has to match the window's dialog id constant.
        EXPECT_EQ(c.table.id, c.dialogId);
        std::set<int> seen;
        for (const DialogControl& row : c.table.controls)
        {
            // Rows with id -1 are never looked up, so any number of them may share it.
            if (row.id != -1)
            {
                // insert returns false in second when the id is already in the set, which marks a
                // repeated id.
                EXPECT_TRUE(seen.insert(row.id).second) << "id " << row.id << " twice";
            }
        }
        for (const Named& n : c.named)
        {
            // Counts rows instead of stopping at the first match, so both a missing id (0) and a
            // repeated id (2 or more) fail. Each matching row's kind is checked as well.
            int rows = 0;
            for (const DialogControl& row : c.table.controls)
                if (row.id == n.id)
                {
                    ++rows;
                    EXPECT_EQ(row.kind, n.kind) << "id " << n.id;
                }
            EXPECT_EQ(rows, 1) << "id " << n.id;
        }
    }
}

} // namespace
