/*
 * Turns a QLabel into a clickable link and exposes it to assistive technology. A link is either
 * attached in place or takes over a template label through SubclassDlgItem, which copies the
 * label's state and then runs Attach. Attach stores the normal and underlined fonts, fits the
 * widget to its text and applies the colours. Pointer, keyboard and accessibility presses all end
 * in OnClicked, which opens the target, records whether it was visited and reports failures. Hover
 * and focus changes feed ApplyLook, which picks the font and text colour.
 */
#include "controls/hyper_link.h"

#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace controls
{

// Assistive technology sees a link, named by its text, whose press action opens it as a
// click does.
class CHyperLinkAccessible : public QAccessibleWidget
{
public:
    explicit CHyperLinkAccessible(CHyperLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const CHyperLink* link = Link();
        // The label's own text names the link only while no accessible name has been set on the
        // widget.
        if (t == QAccessible::Name && link->accessibleName().isEmpty())
            return link->text();
        if (t == QAccessible::Value)
            return link->Target();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        // Traversed mirrors IsVisited, which only a successful open sets.
        s.traversed = Link()->IsVisited();
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override
    {
        // A press through assistive technology runs the same OnClicked as a mouse click, including
        // the warning box on failure.
        if (name == pressAction())
            Link()->OnClicked();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    CHyperLink* Link() const { return static_cast<CHyperLink*>(widget()); }
};

namespace
{

QAccessibleInterface* HyperLinkFactory(const QString& className, QObject* object)
{
    // The class name must match exactly, so classes derived from CHyperLink get no
    // CHyperLinkAccessible here; nullptr leaves the object to other factories or Qt's default.
    if (className == QLatin1String(CHyperLink::staticMetaObject.className()) && object)
        if (auto* link = qobject_cast<CHyperLink*>(object))
            return new CHyperLinkAccessible(link);
    return nullptr;
}

} // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    // The function-local static runs its initializer once, on the first link constructed, so the
    // factory is installed only once however many links exist.
    static const bool installed = []()
    {
        QAccessible::installFactory(HyperLinkFactory);
        return true;
    }();
    (void)installed;
    // Targets are addresses and paths, never markup, and Qt must not open them by itself.
    setTextFormat(Qt::PlainText);
    setOpenExternalLinks(false);
}

bool CHyperLink::SubclassDlgItem(int id, QWidget& dialog)
{
    auto* label = qobject_cast<QLabel*>(platform::GetDlgItem(dialog, id));
    // A label that already is this link is refused, so a second call with the same id changes
    // nothing.
    if (!label || label == this)
        return false;
    QWidget* parent = label->parentWidget();
    setParent(parent);
    platform::SetDlgCtrlID(*this, id);
    setGeometry(label->geometry());
    setText(label->text());
    setAlignment(label->alignment());
    setFont(label->font());
    setEnabled(label->isEnabled());
    // Keep the label's place among its siblings (drawing order) and in the tab chain.
    stackUnder(label);
    // setTabOrder puts the link right after the label, so once the label is deleted the link holds
    // the label's slot in the chain.
    if (parent)
        QWidget::setTabOrder(label, this);
    // Uses isHidden rather than isVisible: a label in a dialog not yet shown is not hidden, so the
    // link appears along with the dialog.
    setVisible(!label->isHidden());
    // A label placed by a layout keeps its place in it.
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(label, this);
    delete label;
    Attach();
    return true;
}

void CHyperLink::Attach()
{
    // Clicks and moves must reach the link even without a pressed button.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    // The target is filled from the text before the text is filled from the target. A link with
    // only one of them ends with both equal; for example, text "docs" and no target gives target
    // "docs".
    if (m_strTarget.isEmpty())
        m_strTarget = text();
    if (text().isEmpty())
        setText(m_strTarget);
    // Both fonts come from the font in effect now; ApplyLook sets one of them back on every call,
    // so a font set later is overwritten.
    m_fontNormal = font();
    m_fontUnderline = m_fontNormal;
    m_fontUnderline.setUnderline(true);
    m_bAttached = true;
    FitToText();
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_strTarget);
    ApplyLook();
}

void CHyperLink::SetTarget(const QString& target)
{
    m_strTarget = target;
    // Before attaching, only the target is stored; Attach fits the link and sets the tool tip
    // later.
    if (!m_bAttached)
        return;
    FitToText();
    setToolTip(m_strTarget);
}

QColor CHyperLink::CurrentColor() const
{
    if (m_bHovering)
        return m_crHover;
    return m_bVisited ? m_crVisited : m_crNormal;
}

QRect CHyperLink::FitRect(const QRect& window, const QRect& client, QSize text,
                          Qt::Alignment alignment)
{
    // Edges as the window system keeps them: right and bottom exclusive.
    int left = window.x();
    int top = window.y();
    int right = window.x() + window.width();
    int bottom = window.y() + window.height();
    // The frame is whatever the window has beyond its client area. Example: a window at (10,20) of
    // 100x30, a client of 96x26 and a text of 50x14 give w 54 and h 18.
    const int w = text.width() + (window.width() - client.width());
    const int h = text.height() + (window.height() - client.height());

    if (alignment & Qt::AlignVCenter)
    {
        // In the example, d is (30-18)/2 = 6, so top becomes 26 and bottom 44. An odd difference
        // leaves the spare pixel inside the rectangle.
        const int d = (window.height() - h) / 2; // truncates toward zero, also when growing
        top += d;
        bottom -= d;
    }
    else
    {
        // Top alignment keeps the top edge; in the example, bottom becomes 20+18 = 38.
        bottom = top + h;
    }

    if (alignment & Qt::AlignHCenter)
    {
        // In the example, d is (100-54)/2 = 23, so left 33 and right 87 keep the width 54 around
        // the old centre.
        const int d = (window.width() - w) / 2;
        left += d;
        right -= d;
    }
    else if (alignment & Qt::AlignRight)
    {
        left = right - w;
    }
    else
    {
        // Left alignment keeps the left edge; in the example, right becomes 10+54 = 64.
        right = left + w;
    }
    return QRect(left, top, right - left, bottom - top);
}

void CHyperLink::FitToText()
{
    // Only the text answers the pointer, not the empty rest of the template's rectangle.
    const int m = margin();
    // With a parent, the client rectangle is moved into the parent's coordinates to match
    // geometry(); only its size enters FitRect.
    const QRect client =
        contentsRect().adjusted(m, m, -m, -m).translated(parentWidget() ? pos() : QPoint());
    const QRect window = parentWidget() ? geometry() : rect();
    // The text is measured in the underlined font that hover and focus show; size() with no flags
    // also counts line breaks in the text.
    const QSize textSize = QFontMetrics(m_fontUnderline).size(0, text());
    const QRect fitted = FitRect(window, client, textSize, alignment());
    // Without a parent, only the size is applied, and the window stays where it is.
    if (parentWidget())
        setGeometry(fitted);
    else
        resize(fitted.size());
}

void CHyperLink::SetHovering(bool hovering)
{
    // An unchanged state returns early, so the stream of move events does not restyle the link
    // each time.
    if (m_bHovering == hovering)
        return;
    m_bHovering = hovering;
    ApplyLook();
}

void CHyperLink::ApplyLook()
{
    if (m_bAttached)
        setFont(m_bHovering || hasFocus() ? m_fontUnderline : m_fontNormal);
    QPalette pal = palette();
    // QLabel paints its text in WindowText, so the current colour goes into the widget's palette.
    pal.setColor(QPalette::WindowText, CurrentColor());
    setPalette(pal);
    update();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    SetHovering(true);
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    // Qt reports the pointer leaving, so no timer needs to watch for it.
    SetHovering(false);
    QLabel::leaveEvent(event);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // Sets hover again when the pointer moves after OnClicked cleared it without the pointer
    // leaving.
    if (rect().contains(event->position().toPoint()))
        SetHovering(true);
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left-button release inside the link opens it, so pressing and then dragging off the
    // link cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CHyperLink::hideEvent(QHideEvent* event)
{
    // Clearing hover on hide lets a link that is shown again start in its plain look.
    SetHovering(false);
    QLabel::hideEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Any modifier other than the keypad one sends the key on to QLabel: keypad Enter opens
        // the link, but Shift+Enter does not.
        if (event->modifiers() & ~Qt::KeypadModifier)
            break;
        event->accept();
        OnClicked();
        return;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    ApplyLook();
}

void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    ApplyLook();
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void CHyperLink::OnClicked()
{
    SetHovering(false);
    const int r = OpenTarget(m_strTarget);
    const bool opened = r > 32;
    // Visited takes the result of this click, so a failed open also clears an earlier visited
    // look.
    m_bVisited = opened;
    ApplyLook();
    if (!opened)
    {
        QApplication::beep();
        platform::ShowMessageBox(ErrorText(r).toStdString(),
                                 platform::MbOk | platform::MbIconWarning);
    }
    // Clicked is emitted for failures too, after the warning has been shown.
    emit Clicked(opened);
}

int CHyperLink::OpenTarget(const QString& target)
{
    const int r = platform::ShellOpen(target);
    if (r > 32)
        return r;
    // Without a registered web-page handler the shell's own code is what the user sees.
    return platform::OpenWithWebPageHandler(target).value_or(r);
}

QString CHyperLink::ErrorText(int r)
{
    const char* text = nullptr;
    switch (r)
    {
    case 0:
        text = "The operating system is out\nof memory or resources.";
        break;
    case 2:
        text = "The specified file was not found.";
        break;
    case 3:
        text = "The specified path was not found.";
        break;
    case 5:
        text = "The operating system denied\naccess to the specified file.";
        break;
    case 8:
        text = "There was not enough memory to complete the operation.";
        break;
    case 11:
        text = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
        break;
    case 26:
        text = "A sharing violation occurred. ";
        break;
    case 27:
        text = "The filename association is\nincomplete or invalid.";
        break;
    case 28:
        text = "The DDE transaction could not\nbe completed because the request timed out.";
        break;
    case 29:
        text = "The DDE transaction failed.";
        break;
    case 30:
        text = "The DDE transaction could not\nbe completed because other DDE "
               "transactions\nwere being processed.";
        break;
    case 31:
        text = "There is no application associated\nwith the given filename extension.";
        break;
    case 32:
        text = "The specified dynamic-link library was not found.";
        break;
    default:
        break;
    }
    // Codes without their own text fall back to the number; for example, 42 gives "Unknown Error
    // (42) occurred.". Every message carries the same heading.
    const QString detail =
        text ? QString::fromUtf8(text) : QStringLiteral("Unknown Error (%1) occurred.").arg(r);
    return QStringLiteral("Unable to open hyperlink:\n\n") + detail;
}

} // namespace controls
