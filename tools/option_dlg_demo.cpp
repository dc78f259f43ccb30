// A look at the Options dialog, its folder picker and a hyperlink, by hand or under Xvfb.
// Not a test. Settings live in a temporary folder, so nothing of the user's is touched.
//   option_dlg_demo            the Options dialog
//   option_dlg_demo --picker   the folder picker on its own
//   option_dlg_demo --link     a dialog with a hyperlink
#include "app/option_dlg.h"
#include "controls/folder_dialog.h"
#include "controls/hyper_link.h"
#include "platform/widget_message_box.h"
#include "settings/settings_store.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    platform::InstallWidgetMessageBoxes();
    PrepareSettings();

    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "--picker") == 0)
    {
        controls::CFolderDialog picker(QStringLiteral("Specify the Output Folder"),
                                       QString::fromStdString(AppSettings.DesDir), nullptr, 0x51);
        const int result = picker.DoModal();
        std::printf("%d %s\n", result, picker.SelectedFolder().toUtf8().constData());
        return 0;
    }
    if (std::strcmp(mode, "--link") == 0)
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("About Sonoria"));
        dialog.resize(320, 120);
        auto* text = new QLabel(QStringLiteral("Sonoria converts WAV files to MP3."), &dialog);
        text->move(20, 20);
        auto* link = new controls::CHyperLink(&dialog);
        link->setText(QStringLiteral("Sonoria home page"));
        link->setGeometry(20, 60, 280, 20);
        link->Attach();
        link->SetTarget(QStringLiteral("https://sonoria.example/"));
        dialog.exec();
        return 0;
    }
    COption dlg(nullptr);
    QObject::connect(&dlg, &COption::SettingsReset,
                     []
                     { std::printf("summary: %s\n", AppSettings.SettingsSummaryText().c_str()); });
    const int result = dlg.DoModal();
    std::printf("result %d, summary: %s, folder %s\n", result,
                AppSettings.SettingsSummaryText().c_str(), AppSettings.DesDir.c_str());
    return 0;
}
