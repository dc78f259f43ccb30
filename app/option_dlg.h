// The Options dialog: the output folder, sampling frequency, channel mode, bit rate, files at
// once and tag copying of AppSettings, written back on OK; Reset returns every setting to its
// default at once and deletes Config.ini. The owner shows the settings summary again after DoModal,
// whatever it returned, and at once on SettingsReset. UI thread only. Its control ids are in
// app/option_dlg_ids.h.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

class COption : public QDialog
{
    Q_OBJECT

public:
    explicit COption(QWidget* parent);

    // Runs the dialog modally. IdOk (1) when OK stored the settings, IdCancel (2) otherwise;
    // after a reset the defaults stand either way (see WasReset).
    int DoModal();

    // A reset ran while the dialog was open: AppSettings holds the defaults and Config.ini is
    // gone, whatever DoModal returns.
    bool WasReset() const { return m_bWasReset; }

    // The entries of the three lists; a position is the stored index of its setting.
    static const QStringList& FrequencyEntries();
    static const QStringList& ChannelEntries();
    static const QStringList& BitRateEntries();
    // Automatic, then the counts of FilesAtOnceChoices.
    static const QStringList& FilesAtOnceEntries();

    void setVisible(bool visible) override;

signals:
    // A reset has just put the defaults into AppSettings: the summary shown is stale.
    void SettingsReset();

public slots:
    // OK: refuses an empty folder and one whose name holds a line break, else stores the folder
    // (ending in "/"), the list positions and the check box into AppSettings and closes.
    void accept() override;

protected:
    // Fills the controls from AppSettings; runs when the dialog first shows and after a reset.
    virtual void OnInitDialog();
    void OnBrowse();
    void OnReset();

private:
    QLineEdit* m_pFolder = nullptr;
    QComboBox* m_pFrequency = nullptr;
    QComboBox* m_pChannel = nullptr;
    QComboBox* m_pBitRate = nullptr;
    QComboBox* m_pFilesAtOnce = nullptr;
    QCheckBox* m_pCopyTags = nullptr;
    bool m_bInitialised = false;
    bool m_bWasReset = false;
};
