#include "app/app_icons.h"

#include <QImageReader>

namespace
{

struct IconInfo
{
    const char* theme; // freedesktop icon name; nullptr: ours only
    const char* base;  // file stem under :/icons
};

IconInfo Info(AppIcon icon)
{
    switch (icon)
    {
    case AppIcon::Application:
        return {nullptr, "sonoria"};
    case AppIcon::AddFiles:
        return {"document-open", "add-files"};
    case AppIcon::Options:
        return {"preferences-system", "options"};
    case AppIcon::Download:
        return {"go-down", "download"};
    case AppIcon::About:
        return {"help-about", "about"};
    }
    return {nullptr, "sonoria"};
}

} // namespace

QIcon OwnIcon(AppIcon icon)
{
    // Resources live in the static library that uses them: load them once by hand.
    static const bool loaded = []()
    {
        Q_INIT_RESOURCE(sonoria);
        return true;
    }();
    (void)loaded;

    const QString base = QStringLiteral(":/icons/") + QString::fromLatin1(Info(icon).base);
    // The drawing itself scales cleanly where Qt reads SVG; elsewhere its renderings serve.
    if (QImageReader::supportedImageFormats().contains("svg"))
        return QIcon(base + QStringLiteral(".svg"));
    QIcon result;
    for (const int size : {16, 24, 48})
        result.addFile(base + u'-' + QString::number(size) + QStringLiteral(".png"),
                       QSize(size, size));
    return result;
}

QIcon LoadAppIcon(AppIcon icon)
{
    const IconInfo info = Info(icon);
    if (!info.theme)
        return OwnIcon(icon);
    return QIcon::fromTheme(QString::fromLatin1(info.theme), OwnIcon(icon));
}
