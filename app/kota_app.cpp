#include "app/kota_app.h"

#include "app/app_icons.h"
#include "app/kota_dlg.h"
#include "platform/message_box.h"
#include "platform/single_instance.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

void CKOTAApp::InstallMessageBoxHandler()
{
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned flags) -> int
        {
            return platform::CallOnThreadOf(
                qApp,
                [&]() -> int
                {
                    QMessageBox box(QApplication::activeWindow());
                    box.setWindowTitle(QString::fromStdString(caption));
                    box.setText(QString::fromStdString(text));
                    box.setTextFormat(Qt::PlainText);
                    const unsigned buttons = flags & 0xF;
                    const unsigned icon = flags & 0xF0;
                    if (buttons == platform::MbYesNo)
                        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                    else if (buttons == platform::MbOkCancel)
                        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                    else
                        box.setStandardButtons(QMessageBox::Ok);
                    // A box given no icon: the question mark for Yes and No, else the warning.
                    if (icon == platform::MbIconError)
                        box.setIcon(QMessageBox::Critical);
                    else if (icon == platform::MbIconInformation)
                        box.setIcon(QMessageBox::Information);
                    else if (icon == platform::MbIconQuestion ||
                             (icon == 0 && buttons == platform::MbYesNo))
                        box.setIcon(QMessageBox::Question);
                    else
                        box.setIcon(QMessageBox::Warning);
                    switch (box.exec())
                    {
                    case QMessageBox::Yes:
                        return platform::IdYes;
                    case QMessageBox::No:
                        return platform::IdNo;
                    case QMessageBox::Cancel:
                        return platform::IdCancel;
                    default:
                        return platform::IdOk;
                    }
                });
        });
}

bool CKOTAApp::InitInstance()
{
    // The application name is the executable's file name without its extension: it names the
    // profile's group and, with the user, the single instance.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quillory.Sonoria"));
    QApplication::setWindowIcon(LoadAppIcon(AppIcon::Application));
    InstallMessageBoxHandler();

    // A second copy asks the first to show itself and ends without a window.
    platform::CSingleInstance instance(QCoreApplication::applicationName());
    if (!instance.Acquire())
    {
        instance.AskFirstToShow();
        m_nExitCode = 0;
        return false;
    }

    CKOTADlg dlg;
    QObject::connect(&instance, &platform::CSingleInstance::showRequested, &dlg,
                     [&dlg](const QStringList& files)
                     {
                         platform::ActivateWindow(&dlg);
                         // Files handed over are added as if dropped on the list.
                         if (files.isEmpty() || dlg.IsClosing())
                             return;
                         LoadRequest request;
                         request.source = LoadSource::Dropped;
                         for (const QString& file : files)
                             request.paths.push_back(QFile::encodeName(file).toStdString());
                         dlg.StartLoad(std::move(request));
                     });
    dlg.exec();
    // An orderly end after the close sequence saved everything.
    m_nExitCode = 0;
    return false;
}
