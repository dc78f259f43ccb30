#include "app/processing_dlg.h"

#include "app/dialog_templates.h"
#include "app/processing_dlg_ids.h"
#include "controls/report_rules.h"
#include "platform/dialog_template.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>

CProcessing::CProcessing(QWidget* owner) : QDialog(owner)
{
    platform::BuildDialog(*this, app::g_tmplProcessing);
    setModal(false);
    m_timer.setSingleShot(true);
    m_timer.setInterval(ShowDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &CProcessing::OnTimer);
    if (auto* cancel =
            qobject_cast<QAbstractButton*>(platform::GetDlgItem(*this, app::IDC_BUSY_CANCEL)))
        connect(cancel, &QAbstractButton::clicked, this, &CProcessing::OnCancel);
    hide();
}

CProcessing::~CProcessing() = default;

void CProcessing::ShowAboveOwnerOutsideItsModality()
{
    // Qt blocks a window-modal box's owner together with every window whose transient parent
    // leads to it, but this dialog's Cancel must work while a box of the load is open on the
    // main window. The window system takes the owner as transient parent when the dialog is
    // shown (so it stays above the main window); Qt's own link is cut right after, which is
    // the one its modality reads.
    winId();
    QWindow* window = windowHandle();
    QWidget* owner = parentWidget();
    if (window && owner && owner->windowHandle())
        window->setTransientParent(owner->windowHandle());
    show();
    if (window)
        window->setTransientParent(nullptr);
}

void CProcessing::BeginBusy()
{
    if (QWidget* owner = parentWidget())
    {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    setWindowTitle(QString());
    m_timer.start();
}

void CProcessing::EndBusy()
{
    m_timer.stop();
    m_pYieldTo = nullptr;
    hide();
}

void CProcessing::SetReading(const QString& path)
{
    setWindowTitle(QStringLiteral("Reading  ") + path);
}

void CProcessing::OnTimer()
{
    if (!isVisible())
    {
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        // The dialog comes by itself, half a second into the load: a box of the load open by
        // then keeps the keyboard, or the Enter meant for its OK would press Cancel here. The
        // owner itself runs modally, so only a modal window above it counts.
        QWidget* modal = QApplication::activeModalWidget();
        const bool boxOpen = modal && modal != this && modal != parentWidget();
        m_pYieldTo = boxOpen ? modal : nullptr;
        setAttribute(Qt::WA_ShowWithoutActivating, boxOpen);
        ShowAboveOwnerOutsideItsModality();
    }
}

void CProcessing::OnCancel()
{
    g_bListBusy = true;
    if (m_fnCancel)
        m_fnCancel();
}

bool CProcessing::event(QEvent* event)
{
    // A window system that activates a window as it appears, asked or not, would take the
    // keyboard from the box: the first activation while that box is open hands it back. A
    // click on Cancel still cancels (the click goes to the button all the same); later
    // activations are left alone.
    if (event->type() == QEvent::WindowActivate && m_pYieldTo)
    {
        QWidget* box = m_pYieldTo;
        m_pYieldTo = nullptr;
        if (box->isVisible())
            box->activateWindow();
    }
    return QDialog::event(event);
}

void CProcessing::closeEvent(QCloseEvent* event)
{
    OnCancel();
    m_timer.stop();
    QDialog::closeEvent(event);
}
