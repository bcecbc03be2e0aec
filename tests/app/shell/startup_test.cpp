/*
 * Runs the start-up code, GameMain, WinMain and ChooseStartupLanguage, against a recording host
 * instead of the real system. A test sets the host's answers first (lock result, capabilities,
 * stored settings, languages), makes the call, and then reads the exit code, the call log, the
 * message boxes and the diagnostics. Since a host keeps its log and its answers, each run gets a
 * fresh one. Order is checked either as a whole sequence through InOrder or by comparing the
 * positions of two calls.
 */
#include <gtest/gtest.h>

#include "app/shell/startup.h"
#include "recording_startup_host.h"

namespace {

using Calls = std::vector<std::string>;

// Tests for a subsequence, not equality: with expected A, C the log A, B, C passes and C, A fails.
// Other calls in between are ignored, so a new start-up step does not break the tests, but an
// unexpected extra call goes unnoticed here.
bool InOrder(const RecordingStartupHost& host, const Calls& expected) {
    size_t at = 0;
    for (const std::string& call : host.calls)
        if (at < expected.size() && call == expected[at]) ++at;
    // Reaching the end means that every expected name was found in turn; an empty expectation is
    // true at once.
    return at == expected.size();
}

}  // namespace

TEST(GameMain, NormalStartRunsEveryStepInOrderAndTearsDownInOrder) {
    RecordingStartupHost host;
    EXPECT_EQ(GameMain("", host), kExitNormal);
    const Calls expected = {
        "OnlineInit", "OnlineIsRunning", "RecordMainThread", "InitVersionStrings", "ReadRegistrySettings",
        "ReadUserSettings", "InitTimer", "CreateFileSystems", "SelectDataFolder", "InstallCrashFilter", "SetLanguage",
        "LoadLocalizationTable", "LocalizeSetupDialog", "AcquireInstanceLock", "CreateNetworkManager",
        "NetworkManagerInit", "CheckGameExplorerAccess", "ProbeSystemCapabilities", "ChooseDeviceSettings",
        "InitJobSystem", "SetMainThreadAffinity", "SaveStickyKeys", "CreateMainWindow", "InitRenderDevice",
        "SetNormalPriority", "MainLoop", "EmptyGlobalReleaseList", "DestroyFileSystems", "ShutdownRenderDevice",
        "ReleaseDeviceManager", "WriteRegistrySettings", "RestoreStickyKeys", "StopJobWorkers", "OnlineShutdown",
        "ReleaseInstanceLock", "SetShutDownFlag"};
    EXPECT_TRUE(InOrder(host, expected));
    EXPECT_TRUE(host.boxes.empty());
    // Stored settings were read: the dialog is not asked for.
    ASSERT_EQ(host.chooseShowDialog.size(), 1u);
    EXPECT_FALSE(host.chooseShowDialog[0]);
}

// The search stops at the first folder whose table exists. In the first row PCENGLISH has one too
// but is not tried, as PC-W already matched; in the last row nothing matches and PCENGLISH, tried
// last, stays selected.
TEST(GameMain, LanguageFolderIsTheFirstHoldingATableElseTheLastTried) {
    struct Case {
        std::set<std::string> files;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {{"PC-W\\local\\locals.bin", "PCENGLISH\\local\\locals.bin"}, {"PC-W"}},
        {{"PC-PCH\\local\\locals.bin"}, {"PC-W", "PC-RUSS", "PC-PCH"}},
        {{}, {"PC-W", "PC-RUSS", "PC-PCH", "PCENGLISH"}},
    };
    for (const Case& c : cases) {
        RecordingStartupHost host;
        host.existingFiles = c.files;
        GameMain("", host);
        EXPECT_EQ(host.selectedFolders, c.tried);
        // The table load comes after the choice, whatever it found.
        EXPECT_LT(host.IndexOf("SelectDataFolder"), host.IndexOf("LoadLocalizationTable"));
    }
}

// Each row spoils the host's answers in one way and expects one box, its exit code, and an end
// before the job system and the window are set up.
TEST(GameMain, FailuresShowTheirTextsAndEndWithTheirExitCodes) {
    struct Case {
        const char* name;
        // A plain function pointer, so the setup lambdas cannot capture; whatever they change has
        // to be on the host passed in.
        void (*setup)(RecordingStartupHost&);
        std::string caption, text;
        int exitCode;
    };
    const Case cases[] = {
        {"online init", [](RecordingStartupHost& h) { h.onlineInit = false; }, "5136", "5137", kExitStartupFailure},
        {"online not running", [](RecordingStartupHost& h) { h.onlineRunning = false; }, "5136", "5137",
         kExitStartupFailure},
        {"second instance", [](RecordingStartupHost& h) { h.lock = InstanceLockResult::HeldByOther; }, "5000", "5006",
         kExitSecondInstance},
        {"lock not creatable", [](RecordingStartupHost& h) { h.lock = InstanceLockResult::Failed; }, "5000", "5006",
         kExitSecondInstance},
        {"access denied", [](RecordingStartupHost& h) { h.explorerAccess = false; }, "5000", "5005", kExitAccessDenied},
        {"no device, remote", [](RecordingStartupHost& h) { h.capabilities = false; h.remoteSession = true; }, "5000",
         "5007", kExitStartupFailure},
        {"no device", [](RecordingStartupHost& h) { h.capabilities = false; }, "5000", "5008", kExitStartupFailure},
        {"no sse and no mmx", [](RecordingStartupHost& h) { h.sse = false; h.mmx = false; }, "5000", "5009",
         kExitStartupFailure},
        {"no mmx", [](RecordingStartupHost& h) { h.mmx = false; }, "5000", "5010", kExitStartupFailure},
        {"old system", [](RecordingStartupHost& h) { h.osVersion = false; }, "5000", "5011", kExitStartupFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStartupHost host;
        c.setup(host);
        EXPECT_EQ(GameMain("", host), c.exitCode);
        // Asserted because the next lines index the first box.
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].first, c.caption);
        EXPECT_EQ(host.boxes[0].second, c.text);
        EXPECT_FALSE(host.Called("CreateMainWindow"));
        EXPECT_FALSE(host.Called("InitJobSystem"));
    }
}

TEST(GameMain, OnlineFailureIsReportedOnlyAfterTheTextTableLoads) {
    RecordingStartupHost host;
    host.onlineRunning = false;
    GameMain("", host);
    // The message text comes from the table, so the failure found earlier is held back until the
    // table is loaded. The file systems opened for it are still destroyed.
    EXPECT_LT(host.IndexOf("LoadLocalizationTable"), host.IndexOf("ShowMessageBox"));
    EXPECT_FALSE(host.Called("AcquireInstanceLock"));
    EXPECT_TRUE(host.Called("DestroyFileSystems"));
    ASSERT_FALSE(host.diagnostics.empty());
    EXPECT_EQ(host.diagnostics[0], "Failed initializing steam because there is no steam client running");
}

// The same lock result as in the failure table, where box 5006 appears; with a running window to
// raise, the exit code stays the same but no box is shown.
TEST(GameMain, SecondInstanceWithAWindowToRaiseEndsSilentlyWithOne) {
    RecordingStartupHost host;
    host.lock = InstanceLockResult::HeldByOther;
    host.runningWindow = true;
    EXPECT_EQ(GameMain("", host), kExitSecondInstance);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_FALSE(host.Called("CreateNetworkManager"));
}

// The one box here is a notice, not a failure: the main loop still runs and the exit code is
// normal.
TEST(GameMain, DebugRuntimeIsReportedAndStartUpGoesOn) {
    RecordingStartupHost host;
    host.debugRuntime = true;
    EXPECT_EQ(GameMain("", host), kExitNormal);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].second, "5014");
    EXPECT_TRUE(host.Called("MainLoop"));
}

// With -setup the dialog is shown and the game does not start, whether it was accepted or
// cancelled. With -config, or without stored settings, accepting it leads on to the game.
// Cancelling is a normal exit here.
TEST(GameMain, SettingsDialogSwitchesAndFirstRun) {
    struct Case {
        const char* line;
        bool registryRead;
        bool chooseResult;
        bool dialog;
        bool plays;
        int exitCode;
    };
    const Case cases[] = {
        {"-setup", true, true, true, false, kExitNormal},
        {"-setup", true, false, true, false, kExitNormal},
        {"-config", true, true, true, true, kExitNormal},
        {"-SETUP -config", true, true, true, true, kExitNormal},  // -config wins
        {"", false, true, true, true, kExitNormal},                // first run
        {"", false, false, true, false, kExitNormal},               // first run, dialog cancelled
        {"", true, true, false, true, kExitNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.registryRead ? " stored" : " first run"));
        RecordingStartupHost host;
        host.registryRead = c.registryRead;
        host.chooseResults = {c.chooseResult};
        EXPECT_EQ(GameMain(c.line, host), c.exitCode);
        ASSERT_EQ(host.chooseShowDialog.size(), 1u);
        EXPECT_EQ(host.chooseShowDialog[0], c.dialog);
        EXPECT_EQ(host.Called("CreateMainWindow"), c.plays);
        EXPECT_EQ(host.Called("MainLoop"), c.plays);
        // Ending after the dialog still has to release what was opened before it.
        if (!c.plays) {
            EXPECT_TRUE(host.Called("ReleaseDeviceManager"));
            EXPECT_TRUE(host.Called("DestroyFileSystems"));
        }
    }
}

TEST(GameMain, DeviceFailureRetriesThroughTheDialogAndCancelIsAFailure) {
    RecordingStartupHost host;
    // One failure: the first window attempt fails, box 5012 appears, the dialog is forced open,
    // and the second attempt succeeds. That makes two settings choices in all.
    host.windowFailures = 1;
    EXPECT_EQ(GameMain("", host), kExitNormal);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].second, "5012");
    ASSERT_EQ(host.chooseShowDialog.size(), 2u);
    EXPECT_TRUE(host.chooseShowDialog[1]);
    EXPECT_TRUE(host.Called("MainLoop"));

    RecordingStartupHost cancelled;
    cancelled.windowFailures = 5;
    // The first answer accepts the initial settings, the second cancels the dialog shown after the
    // failed window. Unlike a cancel on first run, this ends with the failure code.
    cancelled.chooseResults = {true, false};
    EXPECT_EQ(GameMain("", cancelled), kExitStartupFailure);
    EXPECT_FALSE(cancelled.Called("MainLoop"));
    EXPECT_TRUE(cancelled.Called("DestroyMainWindow"));
    // The workers started before the window must not outlive the failure.
    EXPECT_TRUE(cancelled.Called("StopJobWorkers"));
    EXPECT_TRUE(cancelled.Called("ReleaseDeviceManager"));
}

TEST(GameMain, LobbySwitchJoinsAValidLobbyAndReportsAnInvalidOne) {
    RecordingStartupHost host;
    EXPECT_EQ(GameMain("-main_menu +connect_lobby 0000000000000ABC", host), kExitNormal);
    // Lower-cased first: "ABC" reads as hexadecimal abc.
    EXPECT_EQ(host.joinedLobby, (uint64_t{0x01800001} << 32) | 0xABCu);
    EXPECT_TRUE(host.mainMenu);
    // Joining needs the network manager to be initialised already.
    EXPECT_LT(host.IndexOf("NetworkManagerInit"), host.IndexOf("JoinLobbyAtStart"));

    RecordingStartupHost invalid;
    invalid.validLobby = false;
    GameMain("+connect_lobby zzzz", invalid);
    EXPECT_FALSE(invalid.Called("JoinLobbyAtStart"));
    EXPECT_NE(std::find(invalid.diagnostics.begin(), invalid.diagnostics.end(), "Invalid Server passed: zzzz"),
              invalid.diagnostics.end());
}

TEST(GameMain, RelaunchSwitchIsAcceptedAndOnlyAsksForTheRelaunch) {
    RecordingStartupHost host;
    EXPECT_EQ(WinMain("-RelaunchMCE", host), kExitNormal);
    ASSERT_FALSE(host.calls.empty());
    // The relaunch request has to be the last call, after the shutdown steps.
    EXPECT_EQ(host.calls.back(), "RelaunchMediaCenter");
    RecordingStartupHost plain;
    WinMain("", plain);
    EXPECT_FALSE(plain.Called("RelaunchMediaCenter"));
}

// The low ten bits of a Windows language id are the primary language: 0x0C0A gives 0x0A, Spanish,
// expected 4. In the last row 0x0800 gives 0, a neutral language, so the UI id 0x0407 decides and
// yields 2. Online names match regardless of case, and an unknown one gives 0 without asking the
// system.
TEST(StartupLanguage, OnlineNameOrSystemLanguage) {
    struct Case {
        bool online;
        const char* name;
        uint16_t id, uiId;
        int32_t expected;
    };
    const Case cases[] = {
        {true, "German", 0, 0, 2},  {true, "gErMaN", 0, 0, 2},  {true, "russian", 0, 0, 0},
        {true, "spanish", 0, 0, 4}, {true, "ITALIAN", 0, 0, 3}, {true, "french", 0, 0, 1},
        {true, "", 0x07, 0, 0},     // the online name wins, even when unknown
        {false, "", 0x0407, 0, 2},  // German (Germany): primary language 0x07
        {false, "", 0x040C, 0, 1},  {false, "", 0x0C0A, 0, 4}, {false, "", 0x0410, 0, 3},
        {false, "", 0x0409, 0, 0},
        {false, "", 0x0800, 0x0407, 2},  // falls back to the UI language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStartupHost host;
        host.onlineHasApps = c.online;
        host.onlineLanguage = c.name;
        host.languageId = c.id;
        host.uiLanguageId = c.uiId;
        EXPECT_EQ(ChooseStartupLanguage(host), c.expected);
    }
}
