// The desktop services a test watches or answers, installed once for a scope.
#pragma once

#include "platform/desktop_services.h"

#include <utility>

namespace testing_support
{

// Installs the members that services sets over the record installed now (the others stay as
// they are) and puts the earlier record back when it goes.
class ScopedDesktopServices
{
public:
    explicit ScopedDesktopServices(const platform::DesktopServices& services)
    {
        platform::DesktopServices merged = platform::InstalledDesktopServices();
        if (services.messageBox)
            merged.messageBox = services.messageBox;
        if (services.shellOpen)
            merged.shellOpen = services.shellOpen;
        if (services.webPage)
            merged.webPage = services.webPage;
        if (services.notify)
            merged.notify = services.notify;
        if (services.itemProperties)
            merged.itemProperties = services.itemProperties;
        m_old = platform::InstallDesktopServices(std::move(merged));
    }
    ~ScopedDesktopServices() { platform::InstallDesktopServices(std::move(m_old)); }
    ScopedDesktopServices(const ScopedDesktopServices&) = delete;
    ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

private:
    platform::DesktopServices m_old;
};

} // namespace testing_support
