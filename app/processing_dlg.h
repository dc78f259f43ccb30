// The busy dialog of a load: a marquee and Cancel, shown only when the load takes longer
// than half a second. One instance lives as long as the main window, hidden between loads.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

class CProcessing : public QDialog
{
    Q_OBJECT

public:
    // Built from its template, modeless, owned by the main window and hidden.
    explicit CProcessing(QWidget* owner);
    ~CProcessing() override;

    static constexpr int ShowDelayMs = 500;

    // Cancel and the close request call this (the main window stops the load); the dialog
    // then stays up until the load ends, or goes at once for a close request.
    void SetCancelHandler(std::function<void()> handler) { m_fnCancel = std::move(handler); }

    // The start of a load: centred over the owner, caption emptied, shown after the delay.
    void BeginBusy();
    // The end of a load: the pending show dropped, the dialog hidden.
    void EndBusy();
    // "Reading  " and the path of the file being read.
    void SetReading(const QString& path);

    bool IsShowPending() const { return m_timer.isActive(); }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer();
    void ShowAboveOwnerOutsideItsModality();
    void OnCancel();

    QTimer m_timer; // timer 1: the delayed show
    // The box of the load that was open when the dialog appeared, which keeps the keyboard.
    QPointer<QWidget> m_pYieldTo;
    std::function<void()> m_fnCancel;
};
