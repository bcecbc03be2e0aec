/*
 * Checks the order of the game's start by running InitGame on a service object that writes down
 * each step's name instead of doing it. The recorded list is compared with the expected lists,
 * which are split where a failure can cut the sequence short. Other tests call the real start
 * state, scene and font routines and look at the global state these leave. That state is shared by
 * the whole program, so the tests reset it before or after use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/init_game.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/loaded_section.h"
#include "datagen/object_writer.h"
#include "ui/text/test_font.h"
#include "ui/text/text_renderer.h"
#include "core/tracker/game_tracker.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"
#include "data/stream/stream_groups.h"
#include "render/layer/terrain_callbacks.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

// Records every step; the data, device and flow answers are set per test.
class RecordingInit : public GameInitServices {
public:
    // Step names in the order InitGame ran them; the fields below are the answers a test chooses
    // beforehand, except requestedMainMenu, which is an output.
    std::vector<std::string> calls;
    // Zero lets the start go on; the early stop test uses 1.
    int32_t argumentResult = 0;
    bool inputStarts = true;
    bool playerOneDevice = true;
    bool mainMenu = false;
    bool requestedMainMenu = false;

    void Record(const char* name) { calls.push_back(name); }
    // These overrides replace the real steps completely, so InitGame runs without archives,
    // devices or a window.
    void ClearLevelLoadRequest() override { Record("ClearLevelLoadRequest"); }
    void InstallGameNotifier() override { Record("InstallGameNotifier"); }
    void CreateDecompressingFileSystem() override { Record("CreateDecompressingFileSystem"); }
    // The mode goes into the name only when it is 2. A call with another mode is recorded under a
    // different name and fails the list comparison.
    void SetRenderFrameMode(int32_t mode) override { Record(mode == 2 ? "SetRenderFrameMode(2)" : "SetRenderFrameMode"); }
    // The comma operator records the call first and then returns the chosen answer, so a failing
    // step still appears in the list.
    int32_t ReadArgumentFile() override { return Record("ReadArgumentFile"), argumentResult; }
    void RegisterSoundAndLightResourceTypes() override { Record("RegisterSoundAndLightResourceTypes"); }
    void RegisterMapSection() override { Record("RegisterMapSection"); }
    void CreateGameFlowStates() override { Record("CreateGameFlowStates"); }
    bool HasPlayerOneInputDevice() override { return Record("HasPlayerOneInputDevice"), playerOneDevice; }
    void ReadUserSettings() override { Record("ReadUserSettings"); }
    void ApplyUserSettings() override { Record("ApplyUserSettings"); }
    // Not recorded, so the expected lists say nothing about when or how often the flag is read.
    bool MainMenuFlag() override { return mainMenu; }
    // Keeps the argument as well as the call, because the recorded name does not show which start
    // was asked for.
    void RequestStartState(bool m) override { Record("RequestStartState"), requestedMainMenu = m; }
    // 0.5 is exact in binary, so the comparison needs no tolerance; any other step size is
    // recorded under the plain name.
    void FrameUpdate(float step) override { Record(step == 0.5f ? "FrameUpdate(0.5)" : "FrameUpdate"); }
    void RequestGlobalPreloadList() override { Record("RequestGlobalPreloadList"); }
    void StartNavigationSystem() override { Record("StartNavigationSystem"); }
    void ReportNoInputDevice() override { Record("ReportNoInputDevice"); }

    void StreamBookkeeping() override { Record("StreamBookkeeping"); }
    void CreateScriptManager() override { Record("CreateScriptManager"); }
    void CreateGameDataObjects() override { Record("CreateGameDataObjects"); }
    void BindLevelBank() override { Record("BindLevelBank"); }
    void StreamInit() override { Record("StreamInit"); }
    void CreateUnitDumpQueue() override { Record("CreateUnitDumpQueue"); }
    void InstallStreamingCallback() override { Record("InstallStreamingCallback"); }
    void SoundInit() override { Record("SoundInit"); }
    void CreateStreamHeaps() override { Record("CreateStreamHeaps"); }
    void CreateScriptObjectHolder() override { Record("CreateScriptObjectHolder"); }
    void SceneSetUp() override { Record("SceneSetUp"); }
    void InstallGameTerrainCallback() override { Record("InstallGameTerrainCallback"); }
    void CreateSaveBuffers() override { Record("CreateSaveBuffers"); }
    void LoadShaderLibrary() override { Record("LoadShaderLibrary"); }
    void LoadGlobalBanks() override { Record("LoadGlobalBanks"); }
    void InitTextFonts() override { Record("InitTextFonts"); }
    void InitGameClock() override { Record("InitGameClock"); }
    void SeedRandom() override { Record("SeedRandom"); }
    // The attempt is recorded even when it fails, which is why InitInput closes the list of steps
    // that run in both cases.
    bool InitInput() override { return Record("InitInput"), inputStarts; }
    void LoadRemapSettings() override { Record("LoadRemapSettings"); }
    void RegisterInputNames() override { Record("RegisterInputNames"); }
    void RenderFrontEndFrame() override { Record("RenderFrontEndFrame"); }
    void AssignGamepadsFromSettings() override { Record("AssignGamepadsFromSettings"); }
    void ResetUserDataStorage() override { Record("ResetUserDataStorage"); }
    void SaveSystemSetup() override { Record("SaveSystemSetup"); }
    void ResetSession() override { Record("ResetSession"); }
    void InitPhysicsWorld() override { Record("InitPhysicsWorld"); }
    void CreateErrorDisplayManager() override { Record("CreateErrorDisplayManager"); }
    void BuildMenuScreenTable() override { Record("BuildMenuScreenTable"); }
    void CreateLeaderboardsInterface() override { Record("CreateLeaderboardsInterface"); }
    void CreateDialogScreens() override { Record("CreateDialogScreens"); }
    void CreateUiMenuStateManager() override { Record("CreateUiMenuStateManager"); }
    void CreatePlayerManager() override { Record("CreatePlayerManager"); }
    void InitUiManagers() override { Record("InitUiManagers"); }
};

// ReadArgumentFile is the fifth entry; the test of a failing argument step relies on that when it
// expects five calls.
const std::vector<std::string> kBeforeGlobalData = {
    "ClearLevelLoadRequest",  "InstallGameNotifier",  "CreateDecompressingFileSystem", "SetRenderFrameMode(2)",
    "ReadArgumentFile",       "RegisterSoundAndLightResourceTypes", "RegisterMapSection", "CreateGameFlowStates"};
// Ends with InitInput, the step whose failure skips the rest of the global data. BindLevelBank
// comes straight after LoadGlobalBanks.
const std::vector<std::string> kGlobalDataUpToInput = {
    "StreamBookkeeping", "CreateScriptManager", "CreateGameDataObjects", "StreamInit", "CreateUnitDumpQueue",
    "InstallStreamingCallback", "SoundInit", "CreateStreamHeaps", "CreateScriptObjectHolder", "SceneSetUp", "InstallGameTerrainCallback", "CreateSaveBuffers", "LoadShaderLibrary", "LoadGlobalBanks", "BindLevelBank",
    "InitTextFonts",       "InitGameClock", "ResetSession", "InitPhysicsWorld", "SeedRandom", "InitInput"};
// These steps run only when input has started. Keeping them apart lets the failure test leave them
// out and reuse the two lists before.
const std::vector<std::string> kGlobalDataAfterInput = {"LoadRemapSettings", "RegisterInputNames", "RenderFrontEndFrame",
                                                        "AssignGamepadsFromSettings", "ResetUserDataStorage",
                                                        "SaveSystemSetup", "CreateErrorDisplayManager", "CreateUiMenuStateManager",
                                                        "BuildMenuScreenTable", "CreateLeaderboardsInterface", "CreatePlayerManager",
                                                        "InitUiManagers", "CreateDialogScreens"};

// Appends the lists in the order given, so one expected sequence can be put together from shared
// parts and a few names of its own.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The start level name is global and InitGame may fill it in. It is emptied on both sides, so each
// test starts without a level and leaves none behind.
class InitGameTest : public ::testing::Test {
protected:
    void SetUp() override { SetStartLevelName(""); }
    void TearDown() override { SetStartLevelName(""); }
};

}  // namespace

TEST_F(InitGameTest, RunsItsStepsAndTheGlobalDataStepsInOrder) {
    RecordingInit s;
    ASSERT_TRUE(InitGame(s));
    // Compares the whole list, so a missing, extra, repeated or moved step fails. The settings are
    // read and applied after the global data, and the start state is requested before the first
    // frame update.
    EXPECT_EQ(s.calls, Join({kBeforeGlobalData, kGlobalDataUpToInput, kGlobalDataAfterInput,
                             {"HasPlayerOneInputDevice", "ReadUserSettings", "ApplyUserSettings", "RequestStartState",
                              "FrameUpdate(0.5)", "RequestGlobalPreloadList", "StartNavigationSystem"}}));
    EXPECT_FALSE(s.requestedMainMenu);
    // The name was empty and no main menu was asked for, so the default level is filled in, both
    // here and in the game tracker.
    EXPECT_STREQ(GetStartLevelName(), kDefaultStartLevel);
    EXPECT_STREQ(gGT.levelName, kDefaultStartLevel);
}

TEST_F(InitGameTest, MainMenuKeepsTheStartLevelEmpty) {
    RecordingInit s;
    s.mainMenu = true;
    ASSERT_TRUE(InitGame(s));
    EXPECT_TRUE(s.requestedMainMenu);
    // With the main menu flag set the empty name must stay empty, unlike in the test above.
    EXPECT_STREQ(GetStartLevelName(), "");
}

TEST_F(InitGameTest, FailingArgumentStepStopsEarly) {
    RecordingInit s;
    s.argumentResult = 1;
    EXPECT_FALSE(InitGame(s));
    EXPECT_EQ(s.calls.back(), "ReadArgumentFile");
    // The count proves that nothing ran after the failing step: four steps before it and the step
    // itself.
    EXPECT_EQ(s.calls.size(), 5u);
}

TEST_F(InitGameTest, InputThatCannotStartEndsTheGlobalDataAndReportsTheMissingDevice) {
    RecordingInit s;
    s.inputStarts = false;
    // Both answers are needed: the first ends the global data early, and the second sends InitGame
    // into the report when it then asks for the device.
    s.playerOneDevice = false;
    EXPECT_FALSE(InitGame(s));
    // The list goes from InitInput straight to the device question. The recorded report returns
    // where the real one ends the process, so InitGame's false result can be seen as well.
    EXPECT_EQ(s.calls, Join({kBeforeGlobalData, kGlobalDataUpToInput, {"HasPlayerOneInputDevice", "ReportNoInputDevice"}}));
}

TEST(InitGameDeathTest, NoInputDeviceForPlayerOneShowsItsTextAndExitsWithMinusOne) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so threads already running here do no harm.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GameInitServices real;
    // An exit status keeps the low eight bits, so -1 is seen as 255. The empty pattern accepts
    // whatever the child prints.
    EXPECT_EXIT(real.ReportNoInputDevice(), ::testing::ExitedWithCode(255), "");
}

// Without the main menu the level load is requested with mode 0. With it the mode is 2 and the
// start screen picks the state: 1 gives the static screen, 0 the movie.
TEST(StartState, MainMenuAsksForTheFrontEndElseTheLevelLoad) {
    const struct {
        bool mainMenu;
        int32_t startScreen;
        int32_t expectedState;
        int32_t expectedMode;
    } kCases[] = {{false, 0, GameFlow::kStateLoadLevel, 0},
                  {true, 1, GameFlow::kStateStaticScreen, 2},
                  {true, 0, GameFlow::kStateMovie, 2}};
    for (const auto& c : kCases) {
        // The request is global, so it is put back to its defaults before each case; otherwise a
        // state left by the last case could pass for a new one.
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::GetStartRequest().startScreen = c.startScreen;
        RequestStartState(c.mainMenu);
        EXPECT_EQ(GameFlow::GetStartRequest().requestedState, c.expectedState) << c.mainMenu;
        EXPECT_EQ(GameFlow::GetStartRequest().frontEndMode, c.expectedMode) << c.mainMenu;
    }
    // A state that is current is not requested again.
    GameFlow::GetStartRequest() = GameFlow::StartRequest{};
    GameFlow::GetStartRequest().currentState = GameFlow::kStateLoadLevel;
    RequestStartState(false);
    // -1 is what a fresh request holds, so this shows that the call left the field alone.
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, -1);
    GameFlow::GetStartRequest() = GameFlow::StartRequest{};
}

// Runs the two scene steps in the order InitGame uses. The first creates the world scene with the
// plain terrain callback; the second puts the game's callback in its place and remembers the plain
// one as the previous callback.
TEST(SceneSetUp, TheWorldSceneTakesTheGamesTerrainAndStreamingCallbacks) {
    DestroyScene();  // whatever an earlier game start left
    // Clears the remembered callback too, so the check of the previous one further down cannot
    // pass on a leftover.
    TERRAIN_ResetCallbacks();
    GameInitServices real;
    real.SceneSetUp();
    qel::Scene* world = SCENE_GetWorldScene();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetCellGroupCount(), 2);
    EXPECT_EQ(world->GetTerrainCallback(), &qel::TerrainCallback::Instance());
    EXPECT_EQ(STREAM_GetStreamingCallback(), GetCSPCallback());
    real.InstallGameTerrainCallback();
    EXPECT_EQ(world->GetTerrainCallback(), &qel::GameTerrainCallback::Instance());
    EXPECT_EQ(TERRAIN_GetPreviousCallback(), &qel::TerrainCallback::Instance());
    // The scene goes before the callbacks it was using are reset; the streaming callback is a
    // separate global and is cleared by itself.
    DestroyScene();
    TERRAIN_ResetCallbacks();
    STREAM_SetStreamingCallback(nullptr);
}

TEST(ArgumentFile, MissingFileIsNoError) { EXPECT_EQ(ReadArgumentFile(), 0); }

// Three fonts are listed in the bank. Language 5 takes 22 as the main font and 33 as the
// alternate; languages 0 and 2 take 11 and have no alternate.
TEST(TextFontsFromGeneralBank, LanguageFiveTakesTheSecondAndThirdFonts) {
    // Three font items told apart by their line heights.
    DTP_ClearStore();
    DTPDataSection dtp;
    for (uint32_t id : {11u, 22u, 33u}) {
        datagen::FontSpec spec = datagen::DemoFontSpec(0);
        // The line height equals the id, so the height read back from a renderer tells which item
        // it was made from.
        spec.lineHeight = static_cast<float>(id);
        LoadFontItem(dtp, id, spec);
    }
    datagen::GeneralBankSpec spec;
    spec.fontIds = {11, 22, 33};
    LoadedSection bank(datagen::BuildGeneralBankSection(1, spec));
    // The global record points into the local section's memory, so it has to be cleared before
    // bank goes out of scope.
    GetGlobalBanks().general.data = bank.As<GeneralBankRecord>();
    const struct {
        int32_t language;
        // An alternate of 0 means that there must be no alternate renderer.
        float main, alternate;
    } kCases[] = {{0, 11, 0}, {5, 22, 33}, {2, 11, 0}};
    // Language 2 comes after 5 on purpose for the check: the alternate made for 5 must be gone
    // again, and the main font back to 11.
    for (const auto& c : kCases) {
        CreateFontsFromGeneralBank(c.language);
        ASSERT_NE(TextRenderer::Main(), nullptr) << c.language;
        EXPECT_EQ(TextRenderer::Main()->GetFont()->lineHeight, c.main) << c.language;
        const TextRenderer* alternate = TextRenderer::Alternate();
        EXPECT_EQ(alternate != nullptr ? alternate->GetFont()->lineHeight : 0.0f, c.alternate) << c.language;
    }
    GetGlobalBanks() = GlobalBanks{};
    // The renderers of the last case are released first, so the null check below shows that the
    // call without a bank created none.
    ReleaseTextSystem();
    CreateFontsFromGeneralBank(5);  // no bank: nothing
    EXPECT_EQ(TextRenderer::Main(), nullptr);
    DTP_ClearStore();
}
