#include "app/option_dlg.h"

#include "controls/folder_dialog.h"
#include "platform/dialog_template.h"
#include "app/dialog_templates.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace
{
QStringList MakeList(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.push_back(QString::fromUtf8(text));
    return list;
}

template <typename T> T* Control(const QWidget& dialog, int id)
{
    return qobject_cast<T*>(platform::GetDlgItem(dialog, id));
}

// Paths are kept as the file system names them, in the locale's file-name encoding.
QString FolderText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A stored position outside the list shows no selection rather than a wrong one.
void SelectPosition(QComboBox& list, int16_t position)
{
    list.setCurrentIndex(position >= 0 && position < list.count() ? position : -1);
}
} // namespace

const QStringList& COption::FrequencyEntries()
{
    static const QStringList entries = MakeList({
        " Automatic (Fastest & Optimal Way, Recommended)",
        "   8000 Hertz",
        " 11025 Hertz",
        " 12000 Hertz",
        " 16000 Hertz",
        " 22050 Hertz",
        " 24000 Hertz",
        " 32000 Hertz",
        " 44100 Hertz",
    });
    return entries;
}

const QStringList& COption::ChannelEntries()
{
    static const QStringList entries = MakeList({
        " Automatic (Fastest & Optimal Way, Recommended)",
        " Mono",
        " Stereo",
    });
    return entries;
}

const QStringList& COption::BitRateEntries()
{
    static const QStringList entries = MakeList({
        "   8 kbits per second",
        "  16 kbits per second",
        "  24 kbits per second",
        "  32 kbits per second",
        "  40 kbits per second",
        "  48 kbits per second",
        "  56 kbits per second",
        "  64 kbits per second",
        "  80 kbits per second",
        "  96 kbits per second",
        " 112 kbits per second",
        " 128 kbits per second",
        " 160 kbits per second",
        " 192 kbits per second",
        " 224 kbits per second",
        " 256 kbits per second",
        " 320 kbits per second",
    });
    return entries;
}

COption::COption(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, platform::g_tmplOption);
    m_pFolder = Control<QLineEdit>(*this, IdcFolder);
    m_pFrequency = Control<QComboBox>(*this, IdcFrequency);
    m_pChannel = Control<QComboBox>(*this, IdcChannel);
    m_pBitRate = Control<QComboBox>(*this, IdcBitRate);

    // A closed list is taller than its template row, so its label would sit high beside it:
    // centre each label on its list's row.
    for (const auto& [labelId, listId] :
         {std::pair{IdcFrequencyLabel, IdcFrequency}, std::pair{IdcChannelLabel, IdcChannel},
          std::pair{IdcBitRateLabel, IdcBitRate}})
    {
        QLabel* label = Control<QLabel>(*this, labelId);
        const QWidget* list = platform::GetDlgItem(*this, listId);
        label->setGeometry(label->x(), list->y(), label->width(), list->height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    connect(Control<QPushButton>(*this, platform::IdOk), &QPushButton::clicked, this,
            &COption::accept);
    connect(Control<QPushButton>(*this, platform::IdCancel), &QPushButton::clicked, this,
            &COption::reject);
    connect(Control<QPushButton>(*this, IdcReset), &QPushButton::clicked, this, &COption::OnReset);
    connect(Control<QPushButton>(*this, IdcBrowse), &QPushButton::clicked, this,
            &COption::OnBrowse);
}

int COption::DoModal()
{
    return exec() == QDialog::Accepted ? platform::IdOk : platform::IdCancel;
}

void COption::setVisible(bool visible)
{
    if (visible && !m_bInitialised)
    {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void COption::OnInitDialog()
{
    Control<QPushButton>(*this, IdcBrowse)->setEnabled(true);
    m_pFolder->setText(FolderText(AppSettings.DesDir));
    m_pFolder->setCursorPosition(0);

    m_pFrequency->clear();
    m_pChannel->clear();
    m_pBitRate->clear();
    // The first entry is longer than the list is wide on some fonts; let it show whole.
    m_pFrequency->view()->setMinimumWidth(256);

    Control<QLabel>(*this, IdcFrequencyLabel)->setText(QStringLiteral("Sampling Frequency:"));
    Control<QLabel>(*this, IdcChannelLabel)->setText(QStringLiteral("Channel Mode:"));
    Control<QLabel>(*this, IdcBitRateLabel)->setText(QStringLiteral("Bits per Second:"));

    m_pFrequency->addItems(FrequencyEntries());
    m_pChannel->addItems(ChannelEntries());
    m_pBitRate->addItems(BitRateEntries());

    SelectPosition(*m_pFrequency, AppSettings.Freq);
    SelectPosition(*m_pChannel, AppSettings.LameChannel);
    SelectPosition(*m_pBitRate, AppSettings.LameBits);

    Control<QPushButton>(*this, platform::IdOk)->setFocus();
}

void COption::OnBrowse()
{
    // Starts at the stored folder, not at one picked earlier while this dialog is open.
    controls::CFolderDialog picker(
        QStringLiteral("Specify the Output Folder"), FolderText(AppSettings.DesDir), this,
        controls::BifReturnOnlyFsDirs | controls::BifEditBox | controls::BifNewDialogStyle);
    if (picker.DoModal() == controls::CFolderDialog::IdOk)
    {
        m_pFolder->setText(picker.SelectedFolder());
        m_pFolder->setCursorPosition(0);
    }
}

void COption::accept()
{
    QString folder = m_pFolder->text();
    if (folder.isEmpty())
    {
        platform::ShowMessageBox("Invalidate Output Folder!",
                                 platform::MbOk | platform::MbIconError);
        return;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    AppSettings.DesDir = QFile::encodeName(folder).toStdString();
    // A list without a selection stores -1, which the settings treat as out of range.
    AppSettings.Freq = static_cast<int16_t>(m_pFrequency->currentIndex());
    AppSettings.LameChannel = static_cast<int16_t>(m_pChannel->currentIndex());
    AppSettings.LameBits = static_cast<int16_t>(m_pBitRate->currentIndex());
    QDialog::accept();
}

void COption::OnReset()
{
    if (platform::ShowMessageBox("Reset ALL Options, Are You Sure?",
                                 platform::MbYesNo | platform::MbIconWarning) != platform::IdYes)
        return;
    ResetSettings();
    m_bWasReset = true;
    OnInitDialog();
    emit SettingsReset();
}
