/*
 * Builds Qt dialogs from templates whose controls are placed in dialog units. BuildDialog picks
 * the font, derives base units from it, sizes the window, creates a widget per template control,
 * places each through MapDialogRect, then names them for accessibility once all exist. Each widget
 * carries its template id, and the dialog its base units, as dynamic properties that GetDlgItem,
 * GetDlgCtrlID and DialogUnits read back. Captioned value labels get an accessible interface that
 * reads caption and value as one name.
 */
#include "platform/dialog_template.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace platform
{
namespace
{

// Dynamic properties on built widgets.
constexpr char ControlIdProperty[] = "sonoriaControlId";
// Kept on the dialog, so DialogUnits returns the units used for layout even if the font changes
// later.
constexpr char BaseUnitsXProperty[] = "sonoriaBaseUnitsX";
constexpr char BaseUnitsYProperty[] = "sonoriaBaseUnitsY";

// A null text becomes an empty string.
QString Utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// --- Accessible names -----------------------------------------------------------------------

constexpr char AccessibleCaptionProperty[] = "sonoriaAccessibleCaption";

// A value label read with its caption: "Done: 12.50%", "Source:" while it is empty.
class CCaptionedLabelAccessible : public QAccessibleWidget
{
public:
    explicit CCaptionedLabelAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const QLabel*>(widget());
        // Other kinds of text, and a label given its own accessible name, keep Qt's default
        // answer.
        if (t != QAccessible::Name || !label->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        const QString caption = label->property(AccessibleCaptionProperty).toString();
        const QString value = label->text().trimmed();
        // Caption "Done:" and value "12.50%" give "Done: 12.50%"; an empty value gives the caption
        // alone.
        return value.isEmpty() ? caption : caption + u' ' + value;
    }
};

QAccessibleInterface* CaptionedLabelFactory(const QString& className, QObject* object)
{
    // Returning null leaves every other object to Qt's usual interfaces.
    if (className != QLatin1String("QLabel") || !object || !object->isWidgetType() ||
        !object->property(AccessibleCaptionProperty).isValid())
        return nullptr;
    return new CCaptionedLabelAccessible(static_cast<QWidget*>(object));
}

bool IsLabel(const DialogControl& c)
{
    return c.kind == ControlKind::Label || c.kind == ControlKind::RightText;
}

bool IsCaption(const DialogControl& c)
{
    // A label without text is a value slot, never a caption.
    return IsLabel(c) && c.text && *c.text;
}

bool OverlapsVertically(const DialogControl& a, const DialogControl& b)
{
    // Edges that only touch do not overlap: a control at y 10 with height 8 ends at 18 and misses
    // one starting at 18.
    return a.y < b.y + b.cy && b.y < a.y + a.cy;
}

bool OverlapsHorizontally(const DialogControl& a, const DialogControl& b)
{
    return a.x < b.x + b.cx && b.x < a.x + a.cx;
}

// The nearest caption left of `c` on its row.
const DialogControl* CaptionLeftOf(const DialogControl& c, std::span<const DialogControl> all)
{
    const DialogControl* best = nullptr;
    for (const DialogControl& other : all)
    {
        // A caption may reach one unit past c's left edge. Among those on the row, the one whose
        // right edge is furthest right wins.
        if (&other == &c || !IsCaption(other) || other.x + other.cx > c.x + 1 ||
            !OverlapsVertically(other, c))
            continue;
        if (!best || other.x + other.cx > best->x + best->cx)
            best = &other;
    }
    return best;
}

// A caption right above `c` (a few units at most, so a value line above a list is no caption).
const DialogControl* CaptionAbove(const DialogControl& c, std::span<const DialogControl> all)
{
    constexpr int MaxGap = 4;
    const DialogControl* best = nullptr;
    for (const DialogControl& other : all)
    {
        // Measured from the caption's bottom to c's top. A caption at y 10 with height 8 over c at
        // y 20 gives a gap of 2 and counts; c at y 24 gives 6 and does not; a negative gap means
        // overlap.
        const int gap = c.y - (other.y + other.cy);
        if (&other == &c || !IsCaption(other) || gap < 0 || gap > MaxGap ||
            !OverlapsHorizontally(other, c))
            continue;
        // The lowest caption, the one nearest c, wins.
        if (!best || other.y > best->y)
            best = &other;
    }
    return best;
}

// The innermost titled frame around `c`.
const DialogControl* FrameAround(const DialogControl& c, std::span<const DialogControl> all)
{
    const DialogControl* best = nullptr;
    for (const DialogControl& other : all)
    {
        // c must lie wholly inside the frame, edges included, and the frame must have a title.
        if (other.kind != ControlKind::GroupBox || !other.text || !*other.text || c.x < other.x ||
            c.y < other.y || c.x + c.cx > other.x + other.cx || c.y + c.cy > other.y + other.cy)
            continue;
        // The smallest area is the innermost of nested frames; on a tie the earlier one stays.
        if (!best || other.cx * other.cy < best->cx * best->cy)
            best = &other;
    }
    return best;
}

// A caption as a name: without its trailing colon and mnemonic marks.
QString NameFromCaption(const char* caption)
{
    // "&Bitrate: " becomes "Bitrate".
    QString name = QString::fromUtf8(caption).trimmed();
    name.remove(u'&');
    if (name.endsWith(u':'))
        name.chop(1);
    return name.trimmed();
}

// Names `control` where Qt would not: a text-bearing control keeps the name Qt derives from
// its current text, so a button renamed later (Pause, Resume) is read as it shows.
void NameControl(QWidget& control, const DialogControl& c, const DialogTemplate& tmpl,
                 const std::vector<QWidget*>& built)
{
    const auto widgetOf = [&](const DialogControl* d) -> QWidget*
    {
        // The caption pointers come from the tmpl.controls span, so their offset is the template
        // index, which is also the index into built.
        const auto i = static_cast<std::size_t>(d - tmpl.controls.data());
        return i < built.size() ? built[i] : nullptr;
    };
    if (c.accessibleName && *c.accessibleName)
    {
        control.setAccessibleName(QString::fromUtf8(c.accessibleName));
        return;
    }
    // A caption keeps the name Qt derives from its text; only a value label right of a caption
    // ending in a colon gets the composed name.
    if (IsLabel(c))
    {
        // A value beside its caption.
        const DialogControl* caption = CaptionLeftOf(c, tmpl.controls);
        auto* label = qobject_cast<QLabel*>(&control);
        if (label && caption && QString::fromUtf8(caption->text).trimmed().endsWith(u':'))
            SetAccessibleCaption(*label, QString::fromUtf8(caption->text).trimmed());
        return;
    }
    const bool hasText = c.text && *c.text;
    // A button or check box names itself by its text; an edit box's text is its content, not a
    // name, so it goes on to look for a caption.
    if (hasText && c.kind != ControlKind::EditBox)
        return;
    // The search tries a caption to the left, then one just above, then the enclosing titled
    // frame.
    const DialogControl* caption = CaptionLeftOf(c, tmpl.controls);
    if (!caption)
        caption = CaptionAbove(c, tmpl.controls);
    if (!caption)
        caption = FrameAround(c, tmpl.controls);
    if (caption)
    {
        control.setAccessibleName(NameFromCaption(caption->text));
        // The buddy lets the caption's mnemonic move focus to the control; a caption with no built
        // widget sets no buddy.
        if (auto* label = qobject_cast<QLabel*>(widgetOf(caption)))
            label->setBuddy(&control);
        return;
    }
    // Nothing in the dialog says what it is: the dialog's own caption does (a busy bar alone
    // in its dialog).
    if (tmpl.caption && *tmpl.caption)
        control.setAccessibleName(NameFromCaption(tmpl.caption));
}

QWidget* CreateControl(QDialog& dialog, const DialogControl& c)
{
    const QString text = Utf8(c.text);
    switch (c.kind)
    {
    case ControlKind::PushButton:
    {
        auto* button = new QPushButton(text, &dialog);
        // A default button is the one Enter presses.
        if (c.style & CsDefaultButton)
        {
            button->setDefault(true);
            button->setFocus();
        }
        return button;
    }
    case ControlKind::Label:
    case ControlKind::RightText:
    {
        auto* label = new QLabel(&dialog);
        // Labels show paths and file names: never read them as markup.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        // Top alignment keeps a one-line value level with its caption in a taller rectangle.
        label->setAlignment(Qt::AlignTop |
                            (c.kind == ControlKind::RightText ? Qt::AlignRight : Qt::AlignLeft));
        return label;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(text, &dialog);
    case ControlKind::CheckBox:
        return new QCheckBox(text, &dialog);
    case ControlKind::EditBox:
    {
        auto* edit = new QLineEdit(text, &dialog);
        // The frame is drawn only with CsBorder.
        edit->setFrame((c.style & CsBorder) != 0);
        return edit;
    }
    case ControlKind::DropDownList:
    {
        auto* combo = new QComboBox(&dialog);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::SmoothProgress:
    case ControlKind::MarqueeProgress:
    {
        auto* bar = new QProgressBar(&dialog);
        bar->setTextVisible(false);
        if (c.kind == ControlKind::MarqueeProgress)
            bar->setRange(0, 0); // Qt's busy indicator
        else
            bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    case ControlKind::ReportList:
    {
        auto* list = new QTreeWidget(&dialog);
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode((c.style & CsSingleSelect) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
        list->setSortingEnabled(false);
        // Sorting is off, so a clickable header only reports the click.
        list->header()->setSectionsClickable((c.style & CsNoSortHeader) == 0);
        list->header()->setStretchLastSection(false);
        list->setColumnCount(0);
        if (!(c.style & CsBorder))
            list->setFrameShape(QFrame::NoFrame);
        return list;
    }
    }
    // A kind the switch does not handle gives null, which BuildDialog keeps as an empty slot.
    return nullptr;
}

Qt::WindowFlags FlagsForStyle(unsigned style)
{
    // Any of these three styles makes a top-level window with its own buttons; otherwise it is a
    // dialog with a title and a close button only. CustomizeWindowHint limits the frame to the
    // hints listed.
    if (style & (DsMinimizeBox | DsMaximizeBox | DsAppWindow))
    {
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
        if (style & DsMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & DsMaximizeBox)
            flags |= Qt::WindowMaximizeButtonHint;
        return flags;
    }
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
           Qt::CustomizeWindowHint;
}

} // namespace

QString DialogFallbackFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont DialogFont(const char* family, int pointSize)
{
    QFont font(Utf8(family));
    // A point size of zero or below becomes 8.
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    // Font matching picks some installed family for a missing one; name the fallback
    // ourselves, so the dialog looks the same wherever the template's family is missing.
    if (QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0)
        font.setFamily(DialogFallbackFamily());
    return font;
}

DialogBaseUnits BaseUnitsForFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters make twice the average width after dividing by 26, and (x + 1) / 2 rounds it:
    // an advance of 364 gives 14, then 7. The height is the font's line height.
    return {(width / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int a, int b, int c)
{
    // A zero divisor, or a quotient outside 32-bit int, gives -1.
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t{a} * b;
    const std::int64_t half = (c < 0 ? -std::int64_t{c} : std::int64_t{c}) / 2;
    // Adding half the divisor's size before truncating rounds to nearest, halves away from zero:
    // (3, 7, 4) gives 21 / 4, which is 5.25 and rounds to 5; (5, 3, 2) gives 7.5, which rounds to
    // 8; (-5, 3, 2) gives -8.
    const std::int64_t q = (p >= 0 ? p + half : p - half) / c;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

QRect MapDialogRect(const QRect& units, DialogBaseUnits base)
{
    // A horizontal unit is a quarter of cx and a vertical one an eighth of cy. With base {7, 16},
    // x 10 maps to 70 / 4, which is 17.5 and rounds to 18. Edges are mapped, not sizes, so
    // neighbours share an edge with no rounding gap.
    const int left = MulDiv(units.x(), base.cx, 4);
    const int top = MulDiv(units.y(), base.cy, 8);
    const int right = MulDiv(units.x() + units.width(), base.cx, 4);
    const int bottom = MulDiv(units.y() + units.height(), base.cy, 8);
    return QRect(left, top, right - left, bottom - top);
}

DialogBaseUnits BuildDialog(QDialog& dialog, const DialogTemplate& tmpl)
{
    const QFont font = DialogFont(tmpl.fontFamily, tmpl.fontPointSize);
    // Set on the dialog so every child created below inherits the font the units were measured
    // with.
    dialog.setFont(font);
    const DialogBaseUnits base = BaseUnitsForFont(font);
    dialog.setProperty(BaseUnitsXProperty, base.cx);
    dialog.setProperty(BaseUnitsYProperty, base.cy);
    dialog.setWindowFlags(FlagsForStyle(tmpl.style));
    dialog.setWindowTitle(Utf8(tmpl.caption));
    dialog.setSizeGripEnabled(false);

    // The template size is the client size; only DsResizable lets the user change it.
    const QSize client = MapDialogRect(QRect(0, 0, tmpl.cx, tmpl.cy), base).size();
    if (tmpl.style & DsResizable)
        dialog.resize(client);
    else
        dialog.setFixedSize(client);

    QList<QWidget*> frames;
    std::vector<QWidget*> built;
    built.reserve(tmpl.controls.size());
    for (const DialogControl& c : tmpl.controls)
    {
        QWidget* control = CreateControl(dialog, c);
        // Kept even when null, so built[i] always matches tmpl.controls[i], as widgetOf and the
        // naming loop expect.
        built.push_back(control);
        if (!control)
            continue;
        control->setProperty(ControlIdProperty, c.id);
        QRect rect = MapDialogRect(QRect(c.x, c.y, c.cx, c.cy), base);
        // A drop-down list's template height is that of its open list; its closed height comes
        // from the font, as the platform's own lists do.
        if (c.kind == ControlKind::DropDownList)
            rect.setHeight(control->sizeHint().height());
        // Geometry is relative to the dialog, which is every control's parent.
        control->setGeometry(rect);
        if (c.style & CsDisabled)
            control->setEnabled(false);
        // Frames are gathered to be lowered once all controls exist.
        if (c.kind == ControlKind::GroupBox)
            frames.push_back(control);
    }
    // Names after all controls exist: a caption may come later in the table than its control.
    for (std::size_t i = 0; i < built.size(); ++i)
        if (built[i])
            NameControl(*built[i], tmpl.controls[i], tmpl, built);
    // A frame listed after the controls it frames would otherwise cover them and take their
    // clicks.
    for (QWidget* frame : frames)
        frame->lower();
    return base;
}

DialogBaseUnits DialogUnits(const QWidget& dialog)
{
    const QVariant x = dialog.property(BaseUnitsXProperty);
    const QVariant y = dialog.property(BaseUnitsYProperty);
    // Only BuildDialog sets both properties; any other widget gets units from its current font.
    if (x.isValid() && y.isValid())
        return {x.toInt(), y.toInt()};
    return BaseUnitsForFont(dialog.font());
}

QWidget* GetDlgItem(const QWidget& dialog, int id)
{
    // The search goes through all descendants and returns the first carrying the id.
    const auto children = dialog.findChildren<QWidget*>();
    for (QWidget* child : children)
    {
        const QVariant value = child->property(ControlIdProperty);
        if (value.isValid() && value.toInt() == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(const QWidget& control)
{
    const QVariant value = control.property(ControlIdProperty);
    return value.isValid() ? value.toInt() : 0;
}

void SetAccessibleCaption(QLabel& label, const QString& caption)
{
    // Runs once per process, on the first captioned label; static initialisation makes that once
    // thread-safe.
    static const bool installed = []()
    {
        QAccessible::installFactory(CaptionedLabelFactory);
        return true;
    }();
    (void)installed;
    // The factory looks for this property, so it must be set before the interface is next looked
    // up.
    label.setProperty(AccessibleCaptionProperty, caption);
    // Setting a text may already have made and cached the plain label's interface: drop it,
    // so the next look-up goes through the factory.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&label);
        iface && !dynamic_cast<CCaptionedLabelAccessible*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void SetDlgCtrlID(QWidget& control, int id)
{
    // The same property GetDlgItem and GetDlgCtrlID read.
    control.setProperty(ControlIdProperty, id);
}

} // namespace platform
