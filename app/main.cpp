// The sonoria executable: the main window as a desktop program.
#include "app/kota_app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CKOTAApp theApp;
    theApp.InitInstance();
    return theApp.ExitCode();
}
