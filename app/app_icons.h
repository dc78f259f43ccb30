// The program's icons: the desktop theme's where it has one, else our own drawings compiled
// into the program, so no button is ever blank.
#pragma once

#include <QIcon>

enum class AppIcon
{
    Application, // always our own: it names the program in the taskbar and the About box
    AddFiles,
    Options,
    Download,
    About,
};

QIcon LoadAppIcon(AppIcon icon);
// Our own drawing alone (the theme not asked).
QIcon OwnIcon(AppIcon icon);
