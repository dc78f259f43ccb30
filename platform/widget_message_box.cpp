#include "platform/widget_message_box.h"

#include "platform/message_box.h"
#include "platform/window_message.h"

#include <QApplication>
#include <QMessageBox>

namespace platform
{

void InstallWidgetMessageBoxes()
{
    DesktopServices services = InstalledDesktopServices();
    services.messageBox = [](const std::string& text, const std::string& caption,
                             unsigned flags) -> int
    {
        return CallOnThreadOf(qApp,
                              [&]() -> int
                              {
                                  QMessageBox box(QApplication::activeWindow());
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
