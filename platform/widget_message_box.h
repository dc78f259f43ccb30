// Message boxes as the desktop shows them: installs the platform message-box handler that
// opens a QMessageBox on the UI thread (a worker's box waits there for the user's answer).
#pragma once

class QWidget;

namespace platform
{

void InstallWidgetMessageBoxes();

// While one lives on a thread, the boxes that thread asks for belong to `owner`: window-modal,
// so they block the owner but leave the program's other windows usable. They are centred on
// the owner, unless that would cover `keepClear` (a window that must stay usable meanwhile):
// then they sit just below it, or above it when the screen has no room below. Both must
// outlive it.
class CMessageBoxOwner
{
public:
    explicit CMessageBoxOwner(QWidget* owner, QWidget* keepClear = nullptr);
    ~CMessageBoxOwner();
    CMessageBoxOwner(const CMessageBoxOwner&) = delete;
    CMessageBoxOwner& operator=(const CMessageBoxOwner&) = delete;

private:
    QWidget* m_pOldOwner;
    QWidget* m_pOldKeepClear;
};

} // namespace platform
