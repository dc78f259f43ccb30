// The About box: the program's icon, name, version and a link to its home page. Only OK
// closes it.
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
