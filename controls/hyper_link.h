// A static text of a dialog made into a link: coloured, underlined while the pointer is over
// it, its target in a tool tip, opened with the desktop's "open" action on a click (the
// registered web-page handler when that fails), and shown as visited after a successful open.
// UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

namespace controls
{

class CHyperLink : public QLabel
{
    Q_OBJECT

public:
    static constexpr QRgb DefaultNormalColor = qRgb(0, 0, 238);
    static constexpr QRgb DefaultVisitedColor = qRgb(85, 26, 139);
    static constexpr QRgb DefaultHoverColor = qRgb(255, 0, 0);

    explicit CHyperLink(QWidget* parent = nullptr);

    // Takes the place of the dialog's static control `id` (a QLabel built from a template):
    // its parent, id, geometry, text, alignment, font and tab position pass to this link and
    // the old label is deleted. Then the attach step runs: an empty target takes the text, an
    // empty text shows the target, and the link is fitted to its text. False, changing
    // nothing, when the dialog has no label with that id.
    bool SubclassDlgItem(int id, QWidget& dialog);
    // The attach step alone, for a link created in place rather than over a template label.
    void Attach();

    // What a click opens and the tool tip shows. Once attached, the link is fitted to its
    // text again (the text itself stays).
    void SetTarget(const QString& target);
    const QString& Target() const { return m_strTarget; }

    QColor NormalColor() const { return m_crNormal; }
    QColor VisitedColor() const { return m_crVisited; }
    QColor HoverColor() const { return m_crHover; }
    bool IsHovering() const { return m_bHovering; }
    bool IsVisited() const { return m_bVisited; }

    // The text colour the link paints with now: hover beats visited beats normal.
    QColor CurrentColor() const;

    // Opens `target`: the desktop's "open" action first, then the registered web-page handler.
    // Above 32 means success; otherwise the error code to report.
    static int OpenTarget(const QString& target);
    // The text of the error box for a failed open with result `r`.
    static QString ErrorText(int r);

    // The rectangle that fits a text of `text` size plus the frame around the client area,
    // kept in place by `alignment` (centred, right or left; vertically centred or top).
    static QRect FitRect(const QRect& window, const QRect& client, QSize text,
                         Qt::Alignment alignment);

signals:
    // After every click, with whether the target was opened.
    void Clicked(bool opened);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // By keyboard: a tab stop that Space or Enter opens, underlined and framed while it has
    // the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CHyperLinkAccessible;

    void FitToText();
    void SetHovering(bool hovering);
    void ApplyLook();
    void OnClicked();

    QString m_strTarget;
    QColor m_crNormal{DefaultNormalColor};
    QColor m_crVisited{DefaultVisitedColor};
    QColor m_crHover{DefaultHoverColor};
    bool m_bHovering = false;
    bool m_bVisited = false;
    bool m_bAttached = false;
    QFont m_fontNormal;
    QFont m_fontUnderline;
};

} // namespace controls
