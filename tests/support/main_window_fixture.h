// The real main window under test, offscreen: the test's own HOME, configuration folder and
// profile, the settings at their defaults, message boxes recorded (on whatever thread shows
// them) and answered with `answer`, and a folder of files to load.
#pragma once

#include "app/kota_dlg.h"
#include "controls/report_ctrl.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{

class MainWindowFixture : public ::testing::Test
{
protected:
    static constexpr unsigned WaitMs = 20000;
    using Texts = std::vector<std::string>;

    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(user.Root() + "/profile"));
        AppSettings = AppSettingsRecord{};
        recorder.onBox = [this](const std::string& text)
        {
            boxes.push_back(text);
            if (onBox)
                onBox(text);
        };
    }

    // A shown main window (its initialisation runs when it is first shown).
    std::unique_ptr<CKOTADlg> Open()
    {
        auto dlg = std::make_unique<CKOTADlg>();
        dlg->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }

    // A shown, active main window holding the named files of `files`, sorted by name.
    std::unique_ptr<CKOTADlg> OpenWith(const std::vector<std::string>& names)
    {
        auto dlg = Open();
        dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        if (names.empty())
            return dlg;
        LoadRequest request;
        request.source = LoadSource::Picked;
        for (const std::string& name : names)
            request.paths.push_back(files / name);
        dlg->StartLoad(std::move(request));
        EXPECT_TRUE(WaitLoaded(*dlg));
        return dlg;
    }

    static bool WaitLoaded(CKOTADlg& dlg)
    {
        return platform::WaitServingMessages([&]() { return !dlg.IsLoading(); }, WaitMs);
    }

    static Texts Column(const CKOTADlg& dlg, int column)
    {
        Texts texts;
        for (int r = 0; r < dlg.List().GetRowCount(); ++r)
            texts.push_back(dlg.List().GetCellText(r, column).toStdString());
        return texts;
    }
    static Texts Names(const CKOTADlg& dlg) { return Column(dlg, ColName); }
    static bool Contains(const Texts& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Exactly the given rows selected.
    static void Select(CKOTADlg& dlg, std::initializer_list<int> rows)
    {
        dlg.List().ApplyStatesToRows(StateAll, StateUnselected);
        for (int row : rows)
            dlg.List().ApplyRowStates(row, StateSelected);
    }

    static QString Pane(const CKOTADlg& dlg, int pane) { return dlg.StatusBar().PaneText(pane); }

    // Runs fn on the window's thread from another one (the loader's, inside a box hook).
    template <class F> static auto OnUi(CKOTADlg& dlg, F fn)
    {
        return platform::CallOnThreadOf(&dlg, fn);
    }

    ScopedUserFolders user;
    MessageBoxRecorder recorder;
    TempDir files;
    std::vector<std::string> boxes;
    int& answer = recorder.answer;
    // Sees each box's text on the thread that shows it (the loader's, during a load).
    std::function<void(const std::string&)> onBox;
};

} // namespace testing_support
