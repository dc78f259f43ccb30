/*
 * Runs the options dialog for the output folder, sampling frequency, channel mode, bit rate, files
 * converted at once and tag copying. The controls come from a dialog template and are filled from
 * AppSettings when the dialog is first shown. OK checks the folder and writes every choice back to
 * AppSettings. Cancel writes nothing back, though a reset done before it has already changed the
 * settings. Reset asks first, calls ResetSettings, refills the controls from the settings and
 * emits SettingsReset.
 */
#include "app/option_dlg.h"

#include "app/dialog_templates.h"
#include "app/native_names.h"
#include "app/option_dlg_ids.h"
#include "controls/folder_dialog.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

using app::FromNative;
using app::ToNative;

namespace
{
QStringList MakeList(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.push_back(QString::fromUtf8(text));
    return list;
}

// Looks the control up by its template id and casts it to T; qobject_cast gives null when the
// control is of another type.
template <typename T> T* Control(const QWidget& dialog, int id)
{
    return qobject_cast<T*>(platform::GetDlgItem(dialog, id));
}

// A stored position outside the list shows no selection rather than a wrong one.
void SelectPosition(QComboBox& list, int16_t position)
{
    // With 9 frequency entries, a stored 9 or -1 selects nothing.
    list.setCurrentIndex(position >= 0 && position < list.count() ? position : -1);
}
} // namespace

const QStringList& COption::FrequencyEntries()
{
    // An entry's position is what the settings store for it (Freq, LameChannel, LameBits), through
    // SelectPosition and accept, so the order of these lists must match the stored values.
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

const QStringList& COption::FilesAtOnceEntries()
{
    static const QStringList entries = []()
    {
        // Index 0 is Automatic and index i+1 is FilesAtOnceChoices[i]; each count is right-aligned
        // in three characters.
        QStringList list{QStringLiteral(" Automatic (one per processor core)")};
        for (int16_t count : FilesAtOnceChoices)
            list.push_back(QStringLiteral("%1").arg(count, 3));
        return list;
    }();
    return entries;
}

COption::COption(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, app::g_tmplOption);
    m_pFolder = Control<QLineEdit>(*this, app::IDC_OPT_FOLDER);
    m_pFrequency = Control<QComboBox>(*this, app::IDC_OPT_FREQUENCY);
    m_pChannel = Control<QComboBox>(*this, app::IDC_OPT_CHANNEL);
    m_pBitRate = Control<QComboBox>(*this, app::IDC_OPT_BIT_RATE);
    m_pFilesAtOnce = Control<QComboBox>(*this, app::IDC_OPT_FILES);
    m_pCopyTags = Control<QCheckBox>(*this, app::IDC_OPT_COPY_TAGS);

    // A closed list is taller than its template row, so its label would sit high beside it:
    // centre each label on its list's row.
    for (const auto& [labelId, listId] :
         {std::pair{app::IDC_OPT_FREQUENCY_LABEL, app::IDC_OPT_FREQUENCY},
          std::pair{app::IDC_OPT_CHANNEL_LABEL, app::IDC_OPT_CHANNEL},
          std::pair{app::IDC_OPT_BIT_RATE_LABEL, app::IDC_OPT_BIT_RATE},
          std::pair{app::IDC_OPT_FILES_LABEL, app::IDC_OPT_FILES}})
    {
        QLabel* label = Control<QLabel>(*this, labelId);
        const QWidget* list = platform::GetDlgItem(*this, listId);
        // The label keeps its x and width but takes its list's top and height.
        label->setGeometry(label->x(), list->y(), label->width(), list->height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    connect(Control<QPushButton>(*this, platform::IdOk), &QPushButton::clicked, this,
            &COption::accept);
    connect(Control<QPushButton>(*this, platform::IdCancel), &QPushButton::clicked, this,
            &COption::reject);
    connect(Control<QPushButton>(*this, app::IDC_OPT_RESET), &QPushButton::clicked, this,
            &COption::OnReset);
    connect(Control<QPushButton>(*this, app::IDC_OPT_BROWSE), &QPushButton::clicked, this,
            &COption::OnBrowse);
}

int COption::DoModal()
{
    // Maps Qt's result to the platform ids, so any close other than OK counts as cancel.
    return exec() == QDialog::Accepted ? platform::IdOk : platform::IdCancel;
}

void COption::setVisible(bool visible)
{
    // The controls are filled on the first show only, not in the constructor; later shows of the
    // same dialog do not reload AppSettings.
    if (visible && !m_bInitialised)
    {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void COption::OnInitDialog()
{
    Control<QPushButton>(*this, app::IDC_OPT_BROWSE)->setEnabled(true);
    m_pFolder->setText(FromNative(AppSettings.DesDir));
    // The cursor goes to the start, so a long path shows its beginning.
    m_pFolder->setCursorPosition(0);

    // Clearing first lets OnReset run this again without doubling the entries.
    m_pFrequency->clear();
    m_pChannel->clear();
    m_pBitRate->clear();
    m_pFilesAtOnce->clear();
    // The first entry is longer than the list is wide on some fonts; let it show whole.
    m_pFrequency->view()->setMinimumWidth(256);

    Control<QLabel>(*this, app::IDC_OPT_FREQUENCY_LABEL)
        ->setText(QStringLiteral("Sampling Frequency:"));
    Control<QLabel>(*this, app::IDC_OPT_CHANNEL_LABEL)->setText(QStringLiteral("Channel Mode:"));
    Control<QLabel>(*this, app::IDC_OPT_BIT_RATE_LABEL)
        ->setText(QStringLiteral("Bits per Second:"));

    m_pFrequency->addItems(FrequencyEntries());
    m_pChannel->addItems(ChannelEntries());
    m_pBitRate->addItems(BitRateEntries());
    m_pFilesAtOnce->addItems(FilesAtOnceEntries());

    SelectPosition(*m_pFrequency, AppSettings.Freq);
    SelectPosition(*m_pChannel, AppSettings.LameChannel);
    SelectPosition(*m_pBitRate, AppSettings.LameBits);
    // Files at once is matched by value, not by position: index 0 (Automatic) when the setting
    // matches no choice, else 1 plus its position; e.g. a setting equal to FilesAtOnceChoices[2]
    // selects index 3.
    const auto files = std::find(FilesAtOnceChoices.begin(), FilesAtOnceChoices.end(),
                                 AppSettings.FilesAtOnceSetting());
    m_pFilesAtOnce->setCurrentIndex(
        files == FilesAtOnceChoices.end()
            ? 0
            : 1 + static_cast<int>(std::distance(FilesAtOnceChoices.begin(), files)));
    m_pCopyTags->setChecked(AppSettings.CopyTags);

    Control<QPushButton>(*this, platform::IdOk)->setFocus();
}

void COption::OnBrowse()
{
    // Starts at the stored folder, not at one picked earlier while this dialog is open.
    controls::CFolderDialog picker(
        QStringLiteral("Specify the Output Folder"), FromNative(AppSettings.DesDir), this,
        controls::BifReturnOnlyFsDirs | controls::BifEditBox | controls::BifNewDialogStyle);
    // Only OK in the picker changes the field, and the folder is stored only when this dialog's OK
    // is pressed.
    if (picker.DoModal() == controls::CFolderDialog::IdOk)
    {
        m_pFolder->setText(picker.SelectedFolder());
        m_pFolder->setCursorPosition(0);
    }
}

void COption::accept()
{
    QString folder = m_pFolder->text();
    // An empty folder keeps the dialog open with an error, and nothing is stored.
    if (folder.isEmpty())
    {
        platform::ShowMessageBox("Invalidate Output Folder!",
                                 platform::MbOk | platform::MbIconError);
        return;
    }
    // Adds a trailing slash, so "/music/out" becomes "/music/out/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    std::string desDir = ToNative(folder);
    // Config.ini is read line by line, so such a name cannot be saved: taken here, it would be
    // lost at close without a word.
    if (desDir.find_first_of("\r\n") != std::string::npos)
    {
        platform::ShowMessageBox("The Output Folder's Name Contains a Line Break, Which the "
                                 "Settings File Cannot Store!\nPlease Choose Another Folder.",
                                 platform::MbOk | platform::MbIconError);
        return;
    }
    // From here on every control is written back; the returns above leave AppSettings untouched.
    AppSettings.DesDir = std::move(desDir);
    // A list without a selection stores -1, which the settings treat as out of range.
    AppSettings.Freq = static_cast<int16_t>(m_pFrequency->currentIndex());
    AppSettings.LameChannel = static_cast<int16_t>(m_pChannel->currentIndex());
    AppSettings.LameBits = static_cast<int16_t>(m_pBitRate->currentIndex());
    // Index 0 (Automatic) and any index out of range store DefaultFilesAtOnce; index i stores
    // FilesAtOnceChoices[i-1].
    const int files = m_pFilesAtOnce->currentIndex();
    AppSettings.FilesAtOnce = files >= 1 && files <= static_cast<int>(FilesAtOnceChoices.size())
                                  ? FilesAtOnceChoices[static_cast<size_t>(files - 1)]
                                  : DefaultFilesAtOnce;
    AppSettings.CopyTags = m_pCopyTags->isChecked();
    QDialog::accept();
}

void COption::OnReset()
{
    if (platform::ShowMessageBox("Reset ALL Options, Are You Sure?",
                                 platform::MbYesNo | platform::MbIconWarning) != platform::IdYes)
        return;
    // The settings change right away, before OK or Cancel, and the controls are then refilled from
    // them.
    ResetSettings();
    m_bWasReset = true;
    OnInitDialog();
    // Emitted after the controls hold the reset values.
    emit SettingsReset();
}
