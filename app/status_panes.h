// The main window's status bar: three text panes whose right edges lie at 25 % and 50 % of
// the bar's width (the third takes the rest), each with its tool tip, and a size grip.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QSizeGrip;

class CStatusPanes : public QWidget
{
    Q_OBJECT

public:
    explicit CStatusPanes(QWidget* parent);

    static constexpr int PaneCount = 3;
    static constexpr int BarHeight = 25;

    void SetPaneText(int pane, const QString& text);
    void SetPaneTip(int pane, const QString& tip);
    QString PaneText(int pane) const;
    QString PaneTip(int pane) const;
    QLabel* Pane(int pane) const;
    QSizeGrip* Grip() const { return m_pGrip; }

    // Places the panes at 25 % and 50 % of the current width.
    void LayoutPanes();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::array<QLabel*, PaneCount> m_aPanes{};
    QSizeGrip* m_pGrip = nullptr;
};
