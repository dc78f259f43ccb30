/*
 * Tests CHyperLink, a label that takes the place of a dialog's static text and opens its target
 * through the desktop. A dialog is built from a small template with two labels and a push button.
 * The fixture installs DesktopServices whose message box, shell open and web page hooks record
 * their calls and return values the test sets, and restores the old services afterwards. The tests
 * take a link through attaching, fitting its rectangle to the text, hover and visited colours,
 * mouse, keyboard and accessibility activation, and the fallback from a failed shell open to the
 * web page handler and then to a warning box whose text comes from ErrorText.
 */
#include "controls/hyper_link.h"

#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"

#include <QAccessible>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using controls::CHyperLink;

namespace
{

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Labels 100 and 101 can become links, and 101 is empty so it can show a target set before
// attaching; 102 is a button, which attaching must refuse.
constexpr platform::DialogControl g_aLinkControls[] = {
    {100, platform::ControlKind::Label, "Sonoria home page", 10, 10, 150, 10, platform::CsNone},
    {101, platform::ControlKind::Label, "", 10, 30, 150, 10, platform::CsNone},
    {102, platform::ControlKind::PushButton, "OK", 10, 50, 50, 14, platform::CsNone},
};
constexpr platform::DialogTemplate g_tmplLink = {
    900, "Links", 200, 80, "Tahoma", 8, platform::DsNone, g_aLinkControls,
};

struct CapturedBox
{
    std::string text;
    unsigned flags;
};

// A dialog with two template labels, both made links; the desktop's actions and the message
// box are replaced so nothing is opened or shown for real.
class HyperLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::BuildDialog(m_dialog, g_tmplLink);
        platform::DesktopServices services;
        // The recorded box answers IdOk, so code that waits on the box carries straight on.
        services.messageBox = [this](const std::string& text, const std::string&, unsigned flags)
        {
            m_boxes.push_back({text, flags});
            return int(platform::IdOk);
        };
        services.shellOpen = [this](const QString& target)
        {
            m_calls.push_back(QStringLiteral("shell:") + target);
            // m_nShellResult and m_webResult are read at each call, so a test can change them
            // between clicks to steer the next open.
            return m_nShellResult;
        };
        services.webPage = [this](const QString& target) -> std::optional<int>
        {
            m_calls.push_back(QStringLiteral("web:") + target);
            return m_webResult;
        };
        m_old = platform::InstallDesktopServices(std::move(services));
    }
    void TearDown() override { platform::InstallDesktopServices(std::move(m_old)); }

    CHyperLink* AttachLink(int id = 100)
    {
        auto* link = new CHyperLink;
        // Attaching fails for a missing id or a control that is not a label; the unattached link
        // then has no parent, so it is deleted here.
        if (!link->SubclassDlgItem(id, m_dialog))
        {
            delete link;
            return nullptr;
        }
        return link;
    }

    void ShowDialog()
    {
        m_dialog.show();
        // Pixel grabs and pointer events need the dialog actually exposed on screen, not just
        // flagged visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }

    static void Click(CHyperLink* link)
    {
        // Three pixels in from the left at half height lands on the text, since the link's
        // rectangle shrinks to fit its text.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, link->height() / 2));
    }

    QDialog m_dialog;
    std::vector<CapturedBox> m_boxes;
    std::vector<QString> m_calls;
    int m_nShellResult = platform::ShellOpenOk;
    std::optional<int> m_webResult;
    // Installing returns the services that were in place before, and TearDown hands them back.
    platform::DesktopServices m_old; // put back at the end of each test
};

TEST_F(HyperLinkTest, TakesTheTemplateLabelsPlaceAndFitsItsText)
{
    auto* const old = platform::GetDlgItem(m_dialog, 100);
    const QRect templateRect = old->geometry();
    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);

    // The link takes over id 100 and the old label is removed rather than hidden, so the link and
    // label 101 are the only labels left.
    EXPECT_EQ(platform::GetDlgItem(m_dialog, 100), link);
    EXPECT_EQ(m_dialog.findChildren<QLabel*>().size(), 2) << "the old label is gone";
    EXPECT_EQ(link->text(), Q("Sonoria home page"));
    EXPECT_EQ(link->Target(), Q("Sonoria home page"));
    EXPECT_EQ(link->toolTip(), Q("Sonoria home page"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // At rest the link shows the normal colour and no underline, and the tooltip repeats the
    // target, which defaults to the label's text.
    EXPECT_EQ(link->CurrentColor(), QColor(0, 0, 238));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 238));
    EXPECT_FALSE(link->font().underline());

    // Only the text answers the pointer: the rectangle shrinks to it, left and top in place.
    QFont underlined = link->font();
    underlined.setUnderline(true);
    // The text is measured in the underlined font, so the rectangle already fits the hover state;
    // only the size changes, and the top-left stays where the template put the label.
    const QSize text = QFontMetrics(underlined).size(0, link->text());
    EXPECT_EQ(link->geometry(), QRect(templateRect.topLeft(), text));

    // Setting a target after attaching changes only the target and the tooltip, never the shown
    // text.
    link->SetTarget(Q("https://sonoria.example/"));
    EXPECT_EQ(link->text(), Q("Sonoria home page")) << "the text stays";
    EXPECT_EQ(link->Target(), Q("https://sonoria.example/"));
    EXPECT_EQ(link->toolTip(), Q("https://sonoria.example/"));

    // A label without text shows the target given before the attach step.
    auto* empty = new CHyperLink;
    empty->SetTarget(Q("https://sonoria.example/help"));
    ASSERT_TRUE(empty->SubclassDlgItem(101, m_dialog));
    EXPECT_EQ(empty->text(), Q("https://sonoria.example/help"));

    CHyperLink other;
    EXPECT_FALSE(other.SubclassDlgItem(102, m_dialog)) << "a button is no static text";
    // Neither attach succeeds, so the stack object stays unattached and is destroyed normally at
    // the end of the test.
    EXPECT_FALSE(other.SubclassDlgItem(555, m_dialog));
}

TEST(HyperLinkAttach, LabelInALayoutKeepsItsPlace)
{
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    auto* first = new QLabel(Q("first"));
    auto* label = new QLabel(Q("https://sonoria.example/"));
    platform::SetDlgCtrlID(*label, 7);
    layout->addWidget(first);
    layout->addWidget(label);

    auto* link = new CHyperLink;
    ASSERT_TRUE(link->SubclassDlgItem(7, box));
    // The link takes the label's slot in the layout instead of being added, so it stays second and
    // the count stays 2.
    EXPECT_EQ(layout->indexOf(link), 1);
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(link->Target(), Q("https://sonoria.example/"));
}

TEST(HyperLinkFit, KeepsTheAlignedEdgeAndTheFrame)
{
    struct Case
    {
        const char* name;
        QRect window, client;
        QSize text;
        Qt::Alignment alignment;
        QRect expected;
    };
    // A 2-pixel frame on every side around a 100 x 20 client area at (12, 12).
    const QRect window(10, 10, 104, 24), client(12, 12, 100, 20);
    // Each rectangle keeps the 2-pixel frame, so a 41 x 13 text needs 45 x 17. Left and top anchor
    // at the window corner (10, 10); right puts the left edge at 10 + 104 - 45 = 69. Centring
    // trims the truncated half, 29, from both sides, which leaves 104 - 58 = 46, one pixel more
    // than the text needs.
    const Case cases[] = {
        {"left, top", window, client, {41, 13}, Qt::AlignLeft | Qt::AlignTop, {10, 10, 45, 17}},
        // (104 - 45) / 2 = 29 from each side; (24 - 17) / 2 = 3 from top and bottom.
        {"centred", window, client, {41, 13}, Qt::AlignCenter, {39, 13, 46, 18}},
        {"right", window, client, {41, 13}, Qt::AlignRight | Qt::AlignTop, {69, 10, 45, 17}},
        // A text wider than the control grows it; the halves truncate toward zero: -15 / 2 = -7.
        {"centred, growing",
         window,
         client,
         {115, 13},
         Qt::AlignHCenter | Qt::AlignTop,
         {3, 10, 118, 17}},
    };
    // In the growing case text plus frame is 119 wide, so 104 - 119 = -15 and each side moves out
    // by the truncated half, 7: the left edge goes to 10 - 7 = 3 and the width to 104 + 14 = 118,
    // not 119.
    for (const Case& c : cases)
        EXPECT_EQ(CHyperLink::FitRect(c.window, c.client, c.text, c.alignment), c.expected)
            << c.name;
}

// Counts the pixels painted exactly in `color`.
int PixelsOf(QWidget& widget, QColor color)
{
    // Converting to RGB32 drops alpha, so the comparison with rgb() is exact; anti-aliased edge
    // pixels never match and are not counted.
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color.rgb();
    return count;
}

TEST_F(HyperLinkTest, HoverUnderlinesInHoverColourAndLeavingRestores)
{
    // A large bold font gives glyph stems wide enough to carry the exact text colour.
    QFont big = platform::GetDlgItem(m_dialog, 100)->font();
    big.setPointSize(20);
    big.setBold(true);
    // The font goes on the template label before attaching, so the link that replaces the label
    // carries that font over.
    platform::GetDlgItem(m_dialog, 100)->setFont(big);
    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);
    ShowDialog();
    auto* button = platform::GetDlgItem(m_dialog, 102);

    // More than 20 pixels in the exact colour show that the text really paints with the link's
    // normal colour.
    EXPECT_GT(PixelsOf(*link, link->NormalColor()), 20);

    // Moving onto the text starts hovering: underline, the hover colour in the palette, and not
    // one pixel left in the normal colour.
    QTest::mouseMove(link, QPoint(4, link->height() / 2));
    EXPECT_TRUE(link->IsHovering());
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_GT(PixelsOf(*link, link->HoverColor()), 20);
    EXPECT_EQ(PixelsOf(*link, link->NormalColor()), 0);

    // Moving the pointer onto another widget is what leaves the link; the underline goes and the
    // normal colour comes back.
    QTest::mouseMove(button, QPoint(2, 2));
    EXPECT_FALSE(link->IsHovering());
    EXPECT_FALSE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 238));

    // After a visit: hover still shows the hover colour, leaving shows the visited one.
    Click(link);
    ASSERT_TRUE(link->IsVisited());
    QTest::mouseMove(link, QPoint(6, link->height() / 2));
    EXPECT_TRUE(link->IsHovering());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QTest::mouseMove(button, QPoint(2, 2));
    // Once visited, leaving shows the visited colour instead of the normal one, while hovering
    // still shows the hover colour.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(85, 26, 139));
    EXPECT_GT(PixelsOf(*link, link->VisitedColor()), 20);
}

TEST_F(HyperLinkTest, ClickOpensTheTargetThroughTheDesktop)
{
    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);
    link->SetTarget(Q("https://sonoria.example/"));
    ShowDialog();

    Click(link);
    // One click gives exactly one shell open with the target, and a successful open marks the link
    // visited without any message box.
    EXPECT_EQ(m_calls, std::vector<QString>{Q("shell:https://sonoria.example/")});
    EXPECT_TRUE(link->IsVisited());
    EXPECT_FALSE(link->IsHovering());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(85, 26, 139));
    EXPECT_TRUE(m_boxes.empty());

    // Another button, or a press that leaves the link before release, opens nothing.
    m_calls.clear();
    QTest::mouseClick(link, Qt::RightButton, {}, QPoint(3, 3));
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(3, 3));
    // The release lands 40 pixels past the right edge, outside the link, so the press does not
    // count as a click.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 40, 3));
    EXPECT_TRUE(m_calls.empty());
}

// By keyboard and for assistive technology: a tab stop between the controls of its table,
// opened by Space or Enter (not the dialog's default button), shown focused; a link by role
// whose press action opens it too.
TEST_F(HyperLinkTest, KeyboardAndAssistiveTechnologyOpenIt)
{
    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);
    link->SetTarget(Q("https://sonoria.example/"));
    auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(m_dialog, 102));
    ASSERT_NE(ok, nullptr);
    ok->setDefault(true);
    bool accepted = false;
    QObject::connect(&m_dialog, &QDialog::accepted, [&]() { accepted = true; });
    ShowDialog();
    m_dialog.activateWindow();
    ok->setFocus();
    // Backtab from the default button lands on the link, so the link is a tab stop placed just
    // before the button in the template's order.
    QTest::keyClick(ok, Qt::Key_Backtab);
    ASSERT_TRUE(link->hasFocus());
    // Keyboard focus shows the underline, as hover does.
    EXPECT_TRUE(link->font().underline());

    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return})
    {
        QTest::keyClick(link, key);
        EXPECT_EQ(m_calls, std::vector<QString>{Q("shell:https://sonoria.example/")});
        m_calls.clear();
    }
    // Space and Return were taken by the link, so the default button never fired and the dialog
    // was not accepted.
    EXPECT_FALSE(accepted);
    QTest::keyClick(link, Qt::Key_Tab);
    EXPECT_TRUE(ok->hasFocus());
    EXPECT_FALSE(link->font().underline());

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Link);
    EXPECT_EQ(iface->text(QAccessible::Name), Q("Sonoria home page"));
    EXPECT_EQ(iface->text(QAccessible::Value), Q("https://sonoria.example/"));
    ASSERT_NE(iface->actionInterface(), nullptr);
    // The press action opens through the same path as a click and sets the traversed state, which
    // follows the visited flag.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_calls, std::vector<QString>{Q("shell:https://sonoria.example/")});
    EXPECT_TRUE(iface->state().traversed);
}

TEST_F(HyperLinkTest, FailedOpenTriesTheWebPageHandlerThenReports)
{
    struct Case
    {
        const char* name;
        int shell;
        std::optional<int> web;
        bool opened;
        const char* box; // nullptr: no box
    };
    // Every failed shell open also tries the web page handler with the same target. A handler
    // result of 42 counts as opened; 2 counts as a failure whose code picks the box text, and with
    // no handler result the shell's own code picks it.
    const Case cases[] = {
        {"handler opens it", platform::ShellErrorNoAssociation, 42, true, nullptr},
        {"no handler: the shell's code", platform::ShellErrorNoAssociation, std::nullopt, false,
         "Unable to open hyperlink:\n\nThere is no application associated\n"
         "with the given filename extension."},
        {"handler fails: its code", platform::ShellErrorNoAssociation, 2, false,
         "Unable to open hyperlink:\n\nThe specified file was not found."},
        {"code outside the table", 4, std::nullopt, false,
         "Unable to open hyperlink:\n\nUnknown Error (4) occurred."},
    };
    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);
    link->SetTarget(Q("https://sonoria.example/"));
    ShowDialog();
    // The cases run in order on one link, so the second case also shows that a failed open takes
    // back the visited state left by the first.
    for (const Case& c : cases)
    {
        m_calls.clear();
        m_boxes.clear();
        m_nShellResult = c.shell;
        m_webResult = c.web;
        Click(link);
        EXPECT_EQ(m_calls, (std::vector<QString>{Q("shell:https://sonoria.example/"),
                                                 Q("web:https://sonoria.example/")}))
            << c.name;
        EXPECT_EQ(link->IsVisited(), c.opened) << c.name;
        if (c.box)
        {
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            EXPECT_EQ(m_boxes[0].text, c.box) << c.name;
            // The warning box has only the OK button and the warning icon, and after a failure the
            // link stays in the normal colour.
            EXPECT_EQ(m_boxes[0].flags, platform::MbOk | platform::MbIconWarning) << c.name;
            EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 238)) << c.name;
        }
        else
        {
            EXPECT_TRUE(m_boxes.empty()) << c.name;
        }
    }
}

TEST_F(HyperLinkTest, AnOpenerThatFindsNoApplicationLeavesTheLinkUnvisited)
{
    // The desktop's own actions, with an opener that finds nothing and no browser registered.
    platform::DesktopServices real = platform::InstalledDesktopServices();
    // With these hooks emptied the open goes to the desktop's own actions, which find their opener
    // on PATH.
    real.shellOpen = {};
    real.webPage = {};
    platform::InstallDesktopServices(std::move(real));
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // PATH holds only the temporary folder, so the failing script is the only opener found; it is
    // put back right after the click so nothing later sees the narrowed PATH.
    qputenv("PATH", QFile::encodeName(bin.path()));

    CHyperLink* link = AttachLink();
    ASSERT_NE(link, nullptr);
    link->SetTarget(Q("https://sonoria.example/"));
    ShowDialog();
    Click(link);
    qputenv("PATH", oldPath);

    EXPECT_FALSE(link->IsVisited());
    // A failed real open leaves the link unvisited in the normal colour and reports the
    // no-association text.
    EXPECT_EQ(link->CurrentColor(), QColor(0, 0, 238));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Unable to open hyperlink:\n\nThere is no application "
                               "associated\nwith the given filename extension.");
}

TEST(HyperLinkErrorText, EveryCodeOfTheTable)
{
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\n"
             "were being processed."},
        {32, "The specified dynamic-link library was not found."},
        {-7, "Unknown Error (-7) occurred."},
        {33, "Unknown Error (33) occurred."},
    };
    // Every text starts with the same heading; codes outside the table, whether negative or just
    // past the last entry, get the generic text with the number in it.
    for (const auto& [r, text] : cases)
        EXPECT_EQ(CHyperLink::ErrorText(r), Q("Unable to open hyperlink:\n\n") + Q(text)) << r;
}

} // namespace
