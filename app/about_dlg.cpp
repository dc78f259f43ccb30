/*
 * Builds the About box from its dialog template, then fills it in: the application icon, the
 * program name with its version in bold, and a hyperlink control that takes over the link item. OK
 * is wired to accept, while close events and reject do nothing, so accept is the only way the box
 * ends.
 */
#include "app/about_dlg.h"

#include "app/about_dlg_ids.h"
#include "app/app_icons.h"
#include "app/dialog_templates.h"
#include "app/home_page.h"
#include "controls/hyper_link.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, app::g_tmplAbout);
    // No close button: OK is the way out.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);

    // The pixmap is the label's size capped at 48 by 48; a 64x64 label gets a 48x48 image.
    if (auto* icon = qobject_cast<QLabel*>(platform::GetDlgItem(*this, app::IDC_ABOUT_ICON)))
        icon->setPixmap(OwnIcon(AppIcon::Application).pixmap(icon->size().boundedTo({48, 48})));
    if (auto* name = qobject_cast<QLabel*>(platform::GetDlgItem(*this, app::IDC_ABOUT_NAME)))
    {
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setText(QStringLiteral("Sonoria ") + QStringLiteral(SONORIA_VERSION));
    }
    // The home page link: the control's empty text shows its address, its tool tip too.
    auto* link = new controls::CHyperLink(this);
    link->SetTarget(QString::fromUtf8(kHomePageUrl));
    // When the link item cannot be taken over, the unused control is deleted so it does not stay
    // among the dialog's children.
    if (!link->SubclassDlgItem(app::IDC_ABOUT_LINK, *this))
        delete link;
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(*this, platform::IdOk)))
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window manager's close request from ending the dialog.
    event->ignore();
}

// Left empty so Esc, which calls reject, does nothing.
void CAboutDlg::reject() {}
