/*
 * Builds the texts of a properties window for one file, and the window itself. ReadFileProperties
 * takes the name and folder from the absolute path, sets every other value to "Unknown", then
 * replaces size and modified time from stat and duration, rate and channels from a probe with the
 * default file type table. The dialog's constructor calls it once and shows the seven texts as
 * labels in a form, with a Close button.
 */
#include "app/file_properties_dlg.h"

#include "app/audio_file.h"
#include "app/native_names.h"
#include "platform/file_system.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

using app::FromNative;
using app::ToNative;

namespace
{
QString Unknown()
{
    return QStringLiteral("Unknown");
}

// Whole seconds as the list's Duration column shows them: hours are not limited to two digits.
QString HoursMinutesSeconds(double seconds)
{
    // Negative, NaN or infinite seconds show as 00:00:00; 3725.9 truncates to 3725, giving
    // "01:02:05".
    const auto whole = seconds > 0 && std::isfinite(seconds) ? static_cast<qint64>(seconds) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600, 2, 10, QLatin1Char('0'))
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

FilePropertiesTexts ReadFileProperties(const std::string& path)
{
    const std::string absolute = platform::AbsolutePath(path);
    const std::string name = platform::FileNameOf(absolute);
    FilePropertiesTexts texts;
    texts.name = FromNative(name);
    texts.folder = FromNative(platform::FolderOf(absolute));
    // The separator is added only when missing, so a folder text that already ends with one keeps
    // a single "/".
    if (!texts.folder.endsWith(QLatin1Char('/')))
        texts.folder += QLatin1Char('/');
    // Starting from "Unknown" lets the early return below, or a refused probe, leave those values
    // as they are. Name and folder are filled even for a file that is gone.
    texts.size = texts.modified = texts.duration = texts.rate = texts.channels = Unknown();
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return texts;

    // A negative st_size is clamped to zero before the unsigned conversion.
    const auto bytes = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    texts.size = QStringLiteral("%1 MB (%2 bytes)").arg(BytesToMB(bytes), 0, 'f', 2).arg(bytes);
    texts.modified =
        QDateTime::fromSecsSinceEpoch(st.st_mtime).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));

    AudioFileEntry entry;
    // Only an Ok probe fills the three audio texts.
    if (ProbeAudioFile(path, name, DefaultFileTypeTable(), entry) == ProbeResult::Ok)
    {
        texts.duration = HoursMinutesSeconds(entry.durationSec);
        texts.rate = QStringLiteral("%1 Hz").arg(entry.sampleRate);
        texts.channels = QString::number(entry.channels);
    }
    return texts;
}

CFilePropertiesDlg::CFilePropertiesDlg(const std::string& path, QWidget* parent) : QDialog(parent)
{
    const FilePropertiesTexts texts = ReadFileProperties(path);
    setWindowTitle(QStringLiteral("%1 Properties").arg(texts.name));

    auto* form = new QFormLayout;
    // Each row refers to a field of texts, which lives until the constructor ends.
    const struct
    {
        const char* label;
        const char* objectName;
        const QString& value;
    } rows[] = {
        {"Name:", "name", texts.name},
        {"Folder:", "folder", texts.folder},
        {"Size:", "size", texts.size},
        {"Modified:", "modified", texts.modified},
        {"Duration:", "duration", texts.duration},
        {"Sample rate:", "rate", texts.rate},
        {"Channels:", "channels", texts.channels},
    };
    for (const auto& row : rows)
    {
        auto* value = new QLabel(row.value);
        value->setObjectName(QString::fromLatin1(row.objectName));
        // Plain text: a file name is never read as markup. Selectable, so a path can be copied.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(row.label), value);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Passing this makes it the dialog's layout, and Qt's parenting then owns the form, labels and
    // buttons.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}
