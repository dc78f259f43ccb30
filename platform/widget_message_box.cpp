#include "platform/widget_message_box.h"

#include "platform/message_box.h"
#include "platform/window_message.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace platform
{
namespace
{
thread_local QWidget* t_pBoxOwner = nullptr;
thread_local QWidget* t_pKeepClear = nullptr;

// The window manager's decoration around a top-level widget; null until the window manager
// has framed it.
QMargins Decoration(const QWidget& w)
{
    const QRect frame = w.frameGeometry();
    const QRect client = w.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

// Moves a shown box off `keepClear`: below it, else above it, on the box's screen. Right after
// a window is shown its frame is not known yet: the owner's decoration stands in for it.
void MoveClearOf(QWidget& box, const QWidget& keepClear, const QWidget& owner)
{
    constexpr int Gap = 8;
    const QMargins ownerDecoration = Decoration(owner);
    const auto decorationOf = [&](const QWidget& w)
    {
        const QMargins own = Decoration(w);
        return own.isNull() ? ownerDecoration : own;
    };
    // A window not on screen yet is framed from where it was placed.
    const QRect avoid =
        keepClear.isVisible()
            ? keepClear.geometry().marginsAdded(decorationOf(keepClear))
            : QRect(keepClear.pos(), keepClear.size().grownBy(decorationOf(keepClear)));
    const QMargins boxDecoration = Decoration(box);
    const QRect frame = box.geometry().marginsAdded(decorationOf(box));
    if (!frame.intersects(avoid))
        return;
    const QScreen* screen = box.screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const int left = std::clamp(avoid.center().x() - frame.width() / 2, room.left(),
                                std::max(room.left(), room.right() + 1 - frame.width()));
    QRect moved = frame;
    moved.moveTopLeft(QPoint(left, avoid.bottom() + 1 + Gap));
    if (room.isValid() && moved.bottom() > room.bottom())
    {
        moved.moveBottom(avoid.top() - 1 - Gap);
        if (moved.top() < room.top())
            return; // no room either side: centred it stays, and it can be moved by hand
    }
    // An unframed window is placed by its client area.
    const QMargins shift = boxDecoration.isNull() ? ownerDecoration : QMargins();
    box.move(moved.topLeft() + QPoint(shift.left(), shift.top()));
}
} // namespace

CMessageBoxOwner::CMessageBoxOwner(QWidget* owner, QWidget* keepClear)
    : m_pOldOwner(t_pBoxOwner), m_pOldKeepClear(t_pKeepClear)
{
    t_pBoxOwner = owner;
    t_pKeepClear = keepClear;
}

CMessageBoxOwner::~CMessageBoxOwner()
{
    t_pBoxOwner = m_pOldOwner;
    t_pKeepClear = m_pOldKeepClear;
}

void InstallWidgetMessageBoxes()
{
    DesktopServices services = InstalledDesktopServices();
    services.messageBox = [](const std::string& text, const std::string& caption,
                             unsigned flags) -> int
    {
        // The asking thread's owner, read on that thread.
        QWidget* owner = t_pBoxOwner;
        QWidget* keepClear = t_pKeepClear;
        return CallOnThreadOf(qApp,
                              [&]() -> int
                              {
                                  QMessageBox box(owner ? owner : QApplication::activeWindow());
                                  if (owner)
                                      box.setWindowModality(Qt::WindowModal);
                                  box.setWindowTitle(QString::fromStdString(caption));
                                  box.setText(QString::fromStdString(text));
                                  box.setTextFormat(Qt::PlainText);
                                  const unsigned buttons = flags & 0xF;
                                  const unsigned icon = flags & 0xF0;
                                  if (buttons == MbYesNo)
                                      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                                  else if (buttons == MbOkCancel)
                                      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
                                  else
                                      box.setStandardButtons(QMessageBox::Ok);
                                  // A box given no icon: the question mark for Yes and No, else the
                                  // warning.
                                  if (icon == MbIconError)
                                      box.setIcon(QMessageBox::Critical);
                                  else if (icon == MbIconInformation)
                                      box.setIcon(QMessageBox::Information);
                                  else if (icon == MbIconQuestion ||
                                           (icon == 0 && buttons == MbYesNo))
                                      box.setIcon(QMessageBox::Question);
                                  else
                                      box.setIcon(QMessageBox::Warning);
                                  if (owner && keepClear)
                                  {
                                      // Once shown, laid out and centred by Qt.
                                      QTimer::singleShot(0, &box,
                                                         [&box, keepClear, owner]()
                                                         { MoveClearOf(box, *keepClear, *owner); });
                                  }
                                  switch (box.exec())
                                  {
                                  case QMessageBox::Yes:
                                      return IdYes;
                                  case QMessageBox::No:
                                      return IdNo;
                                  case QMessageBox::Cancel:
                                      return IdCancel;
                                  default:
                                      return IdOk;
                                  }
                              });
    };
    InstallDesktopServices(std::move(services));
}

} // namespace platform
