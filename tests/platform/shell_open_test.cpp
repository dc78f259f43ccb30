#include "platform/shell_open.h"

#include "tests/support/temp_dir.h"

#include <QDir>

#include <fstream>

#include <gtest/gtest.h>

namespace
{

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

TEST(ShellOpen, TargetTextToAddress)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://sonoria.example/a b", "https://sonoria.example/a%20b"},
        {"mailto:someone@sonoria.example", "mailto:someone@sonoria.example"},
        {"/tmp/x y/#1.wav", "file:///tmp/x y/%231.wav"},
        {"  /tmp/a.wav  ", "file:///tmp/a.wav"},
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(platform::TargetUrl(QString::fromUtf8(text)), QUrl(QString::fromUtf8(url)))
            << text;
    EXPECT_EQ(platform::TargetUrl(QStringLiteral("~/Music")).toLocalFile(),
              QDir::homePath() + QStringLiteral("/Music"));

    // Text without a scheme is a path from the working folder, never a web address: an
    // output folder named "out" in Config.ini is a folder, not the host "out".
    const QString here = QDir::currentPath() + QLatin1Char('/');
    const std::pair<const char*, const char*> relative[] = {
        {"out", "out"},
        {"out/", "out/"},
        {"./mp3/new", "mp3/new"},
        {"www.sonoria.example", "www.sonoria.example"},
    };
    for (const auto& [text, path] : relative)
    {
        const QUrl url = platform::TargetUrl(QString::fromUtf8(text));
        EXPECT_TRUE(url.isLocalFile()) << text << " became " << url.toString().toStdString();
        EXPECT_EQ(QDir::cleanPath(url.toLocalFile()), QDir::cleanPath(here + Q(path))) << text;
    }
}

TEST(ShellOpen, MissingLocalTargetsReportTheShellsCodes)
{
    testing_support::TempDir dir;
    // The real action: these never reach the desktop, because nothing is there to open.
    const platform::ShellOpenHandler old = platform::SetShellOpenHandler({});
    EXPECT_EQ(platform::ShellOpen(Q(dir / "missing.wav")), platform::ShellErrorFileNotFound);
    EXPECT_EQ(platform::ShellOpen(Q(dir / "no folder/missing.wav")),
              platform::ShellErrorPathNotFound);
    EXPECT_EQ(platform::ShellOpen(QUrl::fromLocalFile(Q(dir / "gone.wav")).toString()),
              platform::ShellErrorFileNotFound);
    // A relative folder that is not there is missing too, rather than handed to a browser.
    EXPECT_EQ(platform::ShellOpen(QStringLiteral("no-such-file-here.wav")),
              platform::ShellErrorFileNotFound);

    // A replacement sees the target as given and its result is the result.
    QString seen;
    platform::SetShellOpenHandler(
        [&seen](const QString& target)
        {
            seen = target;
            return 77;
        });
    EXPECT_EQ(platform::ShellOpen(QStringLiteral("https://sonoria.example/")), 77);
    EXPECT_EQ(seen, QStringLiteral("https://sonoria.example/"));
    platform::SetShellOpenHandler(old);
}

TEST(ShellOpen, LocalAddressesCarryTheNamesBytes)
{
    testing_support::TempDir dir;
    // Names that are not UTF-8 included: the address must name the same file again.
    for (const std::string name : {"plain.wav", " a #1?.wav ", "caf\xc3\xa9.wav", "caf\xe9.wav",
                                   "\xff\xfe.wav", "back\\slash.wav", "new\nline.wav", "100%.wav"})
    {
        const std::string path = dir / name;
        const QString address = platform::LocalFileAddress(path);
        const QUrl url = platform::TargetUrl(address);
        EXPECT_TRUE(url.isLocalFile()) << name;
        EXPECT_EQ(platform::LocalPathBytes(url), path) << name;
        EXPECT_EQ(platform::MissingLocalTarget(url), platform::ShellErrorFileNotFound) << name;
        std::ofstream(path) << "x";
        EXPECT_EQ(platform::MissingLocalTarget(url), 0) << name;
    }
    EXPECT_EQ(platform::MissingLocalTarget(
                  platform::TargetUrl(platform::LocalFileAddress(dir / "none/caf\xe9.wav"))),
              platform::ShellErrorPathNotFound);
    EXPECT_EQ(platform::LocalPathBytes(QUrl(QStringLiteral("https://sonoria.example/a"))), "");
}

} // namespace
