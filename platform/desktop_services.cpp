/*
 * Keeps one process-wide DesktopServices record under a mutex. Installing swaps and returns the
 * old record, and reading returns a copy, so handlers run without the lock.
 */
#include "platform/desktop_services.h"

#include <mutex>

namespace platform
{
namespace
{
std::mutex g_mutex;
DesktopServices g_services; // under g_mutex
} // namespace

DesktopServices InstallDesktopServices(DesktopServices services)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_services, services);
    return services;
}

DesktopServices InstalledDesktopServices()
{
    std::lock_guard lock(g_mutex);
    return g_services;
}

} // namespace platform
