#include "app/processing_dlg.h"

#include "controls/report_rules.h"
#include "platform/dialog_template.h"
#include "app/dialog_templates.h"

#include <QAbstractButton>
#include <QCloseEvent>

CProcessing::CProcessing(QWidget* owner) : QDialog(owner)
{
    platform::BuildDialog(*this, platform::g_tmplProcessing);
    setModal(false);
    m_timer.setSingleShot(true);
    m_timer.setInterval(ShowDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &CProcessing::OnTimer);
    if (auto* cancel = qobject_cast<QAbstractButton*>(platform::GetDlgItem(*this, 3)))
        connect(cancel, &QAbstractButton::clicked, this, &CProcessing::OnCancel);
    hide();
}

CProcessing::~CProcessing() = default;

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
        show();
    }
}

void CProcessing::OnCancel()
{
    g_bListBusy = true;
    if (m_fnCancel)
        m_fnCancel();
}

void CProcessing::closeEvent(QCloseEvent* event)
{
    OnCancel();
    m_timer.stop();
    QDialog::closeEvent(event);
}
