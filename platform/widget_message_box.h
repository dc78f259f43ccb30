// Message boxes as the desktop shows them: installs the platform message-box handler that
// opens a QMessageBox on the UI thread (a worker's box waits there for the user's answer).
#pragma once

namespace platform
{

void InstallWidgetMessageBoxes();

} // namespace platform
