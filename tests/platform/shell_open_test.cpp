#include "platform/shell_open.h"

#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <fstream>
#include <optional>
#include <sys/stat.h>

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
    platform::DesktopServices services = platform::InstalledDesktopServices();
    services.shellOpen = {};
    const platform::DesktopServices old = platform::InstallDesktopServices(services);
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
    services.shellOpen = [&seen](const QString& target)
    {
        seen = target;
        return 77;
    };
    platform::InstallDesktopServices(services);
    EXPECT_EQ(platform::ShellOpen(QStringLiteral("https://sonoria.example/")), 77);
    EXPECT_EQ(seen, QStringLiteral("https://sonoria.example/"));
    platform::InstallDesktopServices(old);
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

// The desktop's opener and the registered browser replaced by scripts in a folder that is
// the whole PATH: each records its argument in "arg" and ends with the given shell line.
class FakeOpeners : public testing::Test
{
protected:
    void SetUp() override
    {
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(m_dir.Path()));
        // The real actions.
        platform::DesktopServices services = platform::InstalledDesktopServices();
        services.shellOpen = {};
        services.webPage = {};
        m_oldServices = platform::InstallDesktopServices(std::move(services));
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        platform::InstallDesktopServices(std::move(m_oldServices));
    }

    void Script(const char* name, const std::string& ending)
    {
        const std::string path = m_dir / name;
        std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (m_dir / "arg") << "'\n"
                            << ending << "\n";
        chmod(path.c_str(), 0755);
    }
    // Ends once the file "go" exists (ten seconds at most), with `status`.
    std::string WaitForGo(int status) const
    {
        return "i=0; while [ ! -e '" + (m_dir / "go") +
               "' ] && [ $i -lt 200 ]; do /bin/sleep 0.05; i=$((i+1)); done; exit " +
               std::to_string(status);
    }
    std::string Argument() const
    {
        std::ifstream in(m_dir / "arg");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing_support::TempDir m_dir;
    QByteArray m_oldPath;
    platform::DesktopServices m_oldServices;
};

TEST_F(FakeOpeners, TheOpenersExitStatusIsTheResult)
{
    const std::string file = m_dir / "caf\xe9 #1.wav";
    std::ofstream(file) << "x";
    const struct
    {
        const char* ending;
        int result;
    } cases[] = {
        {"exit 0", platform::ShellOpenOk},
        {"exit 3", platform::ShellErrorNoAssociation},
        {"exit 2", platform::ShellErrorFileNotFound},
        {"exit 4", platform::ShellErrorAssocIncomplete},
        {"exit 5", platform::ShellErrorAccessDenied},
        {"exit 1", platform::ShellErrorOpenerFailed},
        {"exit 64", platform::ShellErrorOpenerFailed},
        {"kill -KILL $$", platform::ShellErrorOpenerFailed},
    };
    for (const auto& c : cases)
    {
        Script("xdg-open", c.ending);
        EXPECT_EQ(platform::ShellOpen(platform::LocalFileAddress(file)), c.result) << c.ending;
        // The file's own bytes, whatever its name's encoding.
        EXPECT_EQ(Argument(), file) << c.ending;
        EXPECT_EQ(platform::ShellOpen(QStringLiteral("https://sonoria.example/a b")), c.result)
            << c.ending;
        EXPECT_EQ(Argument(), "https://sonoria.example/a%20b") << c.ending;
    }
}

TEST_F(FakeOpeners, WaitServesEventsAndAnOpenerStillRunningHasTheTarget)
{
    int argc = 1;
    char name[] = "shell_open_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string go = m_dir / "go";

    // The opener answers only after an event of the waiting thread has run.
    Script("xdg-open", WaitForGo(3));
    QTimer::singleShot(0, [&go]() { std::ofstream(go) << "x"; });
    EXPECT_EQ(platform::ShellOpen(QStringLiteral("https://sonoria.example/")),
              platform::ShellErrorNoAssociation);

    // One that has not ended when the wait is over has started the application.
    std::remove(go.c_str());
    Script("xdg-open", WaitForGo(3));
    EXPECT_EQ(platform::ShellOpen(QStringLiteral("https://sonoria.example/")),
              platform::ShellOpenOk);
    std::ofstream(go) << "x";
}

TEST_F(FakeOpeners, TheWebPageHandlerIsTheRegisteredBrowser)
{
    EXPECT_EQ(platform::OpenWithWebPageHandler(QStringLiteral("https://sonoria.example/")),
              std::nullopt)
        << "no browser registered";
    const std::pair<const char*, int> cases[] = {
        {"exit 0", platform::ShellOpenOk},
        {"exit 1", platform::ShellErrorAssocIncomplete},
    };
    for (const auto& [ending, result] : cases)
    {
        Script("x-www-browser", ending);
        EXPECT_EQ(platform::OpenWithWebPageHandler(QStringLiteral("https://sonoria.example/")),
                  std::optional<int>(result))
            << ending;
        EXPECT_EQ(Argument(), "https://sonoria.example/");
    }
}

} // namespace
