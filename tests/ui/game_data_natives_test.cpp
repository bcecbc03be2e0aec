// The UI scripts' game-data, HUD and popup natives and the native menu
// manager: menu requests from scripts, the script-held flags, the movie
// request, the HUD's flags and helpers, popups by name and the menu stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "input/input_action_map.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/flow/online_menu_states.h"
#include "ui/game_data_natives.h"
#include "ui/hud_display_masks.h"
#include "ui/hud_screen_natives.h"
#include "ui/named_object_list.h"
#include "ui/native_rows_support.h"
#include "ui/ui_managers.h"

namespace {

// Checks what UI scripts can ask of the game: menu changes, movies, HUD flags, popups and the
// native menu stack. The menu tests share this fixture, which swaps the real menu states for plain
// ones, so no entry rule redirects a request and the pending state shows the id a native chose.
// The other tests need no menu states: a fake shell collects movie requests, and recording menus
// write their calls into a shared log. Hooks and services installed globally are taken out again
// before a test ends, since the next one may run in the same process.
class GameDataMenus : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUiMenuStateManager();
        m = GetUiMenuStateManager();
        // Plain states: what is checked here is the natives' choice of id.
        for (int32_t id = 0; id < kUiMenuCount; ++id) {
            auto plain = std::make_unique<UiMenuStateBase>(id);
            // The history flag is the one property carried over, and it is read while the old
            // state is still in place, before ReplaceState puts the plain one there.
            plain->noHistory = m->GetState(id)->noHistory;
            m->ReplaceState(id, std::move(plain));
        }
        // No Update follows, yet the first test finds nothing pending: the first request on a new
        // manager takes effect at once.
        m->RequestState(kUiMenuMain);
    }
    void TearDown() override {
        DestroyUiMenuStateManager();
        DestroyNetworkManager();
    }
    UiMenuStateManager* m = nullptr;
};

TEST_F(GameDataMenus, MenuIdsOutsideTheTableAreRefusedAndTheCurrentOneChangesNothing) {
    // 54 is the first id past the table, whose last is 53. A refused id must also leave no request
    // behind.
    for (int32_t id : {54, 60, -1, -100, 1 << 30}) {
        EXPECT_FALSE(GameData_RequestMenuState(id, true)) << id;
        EXPECT_EQ(m->PendingState(), -1) << id;
    }
    // Asking for the current menu is accepted but moves nothing, and the history gets no second
    // entry.
    EXPECT_TRUE(GameData_RequestMenuState(kUiMenuMain, true));
    EXPECT_EQ(m->PendingState(), -1);
    EXPECT_EQ(m->HistoryAt(1), -1);
}

TEST_F(GameDataMenus, TheCoopMenuOfDirectionZeroIsTheLobbyOfflineAndOnline) {
    GameData_RequestCoopMenuState(0);
    EXPECT_EQ(m->PendingState(), 29);
    auto* driver = dynamic_cast<UiMenuStateObjectiveDriver*>(m->GetState(kUiMenuObjectives));
    if (driver != nullptr) EXPECT_EQ(driver->targetId, 29);
    m->Update();
    NetworkManagerPC* network = CreateNetworkManager();
    // The session alone turns the answer for direction 0 from 29 into 30.
    network->SetSession(true, true, 1);
    GameData_RequestCoopMenuState(0);
    EXPECT_EQ(m->PendingState(), 30);
    m->Update();
    m->RequestState(kUiMenuMain);
    m->Update();
    GameData_RequestCoopMenuState(1);
    EXPECT_EQ(m->PendingState(), -1) << "outside 29-41 the current menu is asked again, which changes nothing";
}

// Native 181 answers whether the network manager holds a session event no
// online menu took: the session lost while no online menu is current.
TEST_F(GameDataMenus, TheNetworkEventNativeReadsTheManagersPendingSessionEvents) {
    // The class has to be registered before Call can find row 181 under its name.
    UI_RegisterGameDataClass();
    // Each question gets a fresh slot, so an earlier answer cannot be mistaken for the new one.
    const auto pending = [] {
        native_rows::Slot slot;
        EXPECT_TRUE(native_rows::Call("NtUIGameData", 181, {}, slot.Ref()));
        return slot.Bool();
    };
    EXPECT_FALSE(pending()) << "no network manager";
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    EXPECT_FALSE(pending());
    // The main menu is current and takes no notices, so the loss stays with the network manager
    // until Reset drops it.
    network->OnSteamServersDisconnected(nullptr);
    EXPECT_TRUE(pending());
    network->Reset();
    EXPECT_FALSE(pending());
}

// The partner's level or character change reaches the current online state,
// but only outside a lobby or session, and never a state that is not online.
TEST_F(GameDataMenus, PartnerChangesReachTheCurrentOnlineStateOutsideASession) {
    // Both bases are needed: the manager holds the object as a menu state, while the partner's
    // changes arrive through the notices interface.
    struct Counting : UiMenuStateBase, UiOnlineMenuNotices {
        explicit Counting(int32_t id) : UiMenuStateBase(id), UiOnlineMenuNotices(id) {}
        void OnPartnerLevelChanged() override { ++levels; }
        void OnPartnerCharacterChanged() override { ++characters; }
        int32_t levels = 0, characters = 0;
    };
    auto own = std::make_unique<Counting>(20);
    // The raw pointer is taken before the move, after which own is empty. The manager then owns
    // the state, so the pointer holds only while state 20 is neither replaced nor destroyed.
    Counting* lobby = own.get();
    m->ReplaceState(20, std::move(own));
    // Sent while the main menu is current, so it is lost. The count of 1 after the second notice
    // shows that it was not kept for later.
    NotifyPartnerLevelChanged();
    m->RequestState(20);
    m->Update();
    ASSERT_EQ(m->CurrentState(), 20);
    NotifyPartnerLevelChanged();
    NotifyPartnerCharacterChanged();
    EXPECT_EQ(lobby->levels, 1);
    EXPECT_EQ(lobby->characters, 1);
    CreateNetworkManager()->SetSession(true, true, 1);
    NotifyPartnerLevelChanged();
    EXPECT_EQ(lobby->levels, 1) << "inside a session nothing is passed on";
}

// The level's own menu is the last one on its side of the online line whose
// screen class holds the key word, letter case aside.
TEST_F(GameDataMenus, TheLevelsMenuIsTheLastWhoseScreenCarriesItsKeyWord) {
    // Five ids have a screen class; null for the rest means there is no name to search.
    const auto names = [](int32_t id) -> const char* {
        switch (id) {
            case 3: return "menu_YardSelect";
            case 13: return "yardmenu";
            case 14: return "docks";
            case 20: return "online_yard";   // an online state
            case 30: return "coop_yard";     // an online state
            default: return nullptr;
        }
    };
    // Offline, "yard" is found in 3 and 13 whatever the letter case, and the later one, 13, wins.
    // Online it is found in 20 and 30, which gives 30. "docks" is only in 14, an offline menu, so
    // the online search gives -1. An empty key gives -1 too, although an empty string is contained
    // in every name.
    const struct {
        const char* key;
        bool online;
        int32_t menu;
    } cases[] = {{"yard", false, 13}, {"YARD", false, 13}, {"docks", false, 14}, {"yard", true, 30},
                 {"docks", true, -1}, {"", false, -1},    {nullptr, false, -1}, {"quarry", false, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GameData_FindLevelMenu(c.key, c.online, names), c.menu) << (c.key ? c.key : "null") << c.online;
    EXPECT_EQ(GameData_FindLevelMenu("yard", false, nullptr), -1);
    // Without a level the fallbacks hold.
    EXPECT_EQ(GameData_LevelMenuState(0), 54);
}

TEST(GameDataFlags, TheFlowRequestKeepsItsCodeForNineAndMore) {
    GAMEFLOW_SetRequest(3);
    // A code of 9 or more leaves the request in place, so the 3 survives.
    GAMEFLOW_SetRequest(9);
    EXPECT_EQ(GAMEFLOW_GetRequest(), 3);
    GAMEFLOW_SetRequest(0);
}

// What the shell's movie queue received.
class MovieQueue final : public IShellServices {
public:
    void UpdateWhileWaiting(bool) override {}
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return true; }
    // The text is copied because the checks come after several requests, and the 400-letter name
    // below is a temporary that dies with its statement.
    void RequestMovie(const char* name, int32_t flag) override {
        names.emplace_back(name);
        flags.push_back(flag);
    }
    std::vector<std::string> names;
    std::vector<int32_t> flags;
};

TEST(GameDataMovies, TheRequestTakesTheModesSuffixAfterCuttingTheName) {
    MovieQueue queue;
    // The shell services now refer to this local object, so they must be reset before the test
    // returns.
    SetShellServices(&queue);
    GameData_RequestMovie(nullptr, true);
    EXPECT_TRUE(queue.names.empty());
    GameData_RequestMovie("cut_scene3", true);
    EXPECT_TRUE(GameFlow::PauseAfterMovie());
    NET_SelectContentPack(4);
    // The name is cut before the suffix is added: 252 letters and the three of "_vx" make 255.
    // Cutting after joining would lose the suffix.
    GameData_RequestMovie(std::string(400, 'm').c_str(), false);
    NET_SelectContentPack(5);
    GameData_RequestMovie("intro", false);
    NET_SelectContentPack(0);
    ASSERT_EQ(queue.names.size(), 3u);
    EXPECT_EQ(queue.names[0], "cut_scene3");
    EXPECT_EQ(queue.flags[0], 1);
    EXPECT_EQ(queue.names[1].size(), 255u) << "the whole request fits the queue";
    EXPECT_EQ(queue.names[1].substr(252), "_vx") << "with its suffix";
    EXPECT_EQ(queue.names[2], "intro_zq");
    // The first request had asked for a pause; a later one with false withdraws it.
    EXPECT_FALSE(GameFlow::PauseAfterMovie());
    SetShellServices(nullptr);
}

TEST(HudNatives, FlagsOutsideOneTo31AreIgnoredAndTheHelpersKeepToTheirRange) {
    HUD_ResetDisplayMasks();
    // Flags are numbered 1 to 31, so 0 and 32 are the nearest values outside. Both masks must stay
    // 0, which rules out a number that wraps round and sets some other bit.
    for (int32_t n : {0, 32, -1}) {
        HUD_SetScriptFlag(0, n);
        HUD_SetScriptFlag(1, n);
        EXPECT_FALSE(HUD_TestScriptFlag(0, n)) << n;
    }
    EXPECT_EQ(HUD_GetDisplayMask(0), 0u);
    EXPECT_EQ(HUD_GetDisplayMask(1), 0u);
    HUD_SetScriptFlag(1, 31);
    EXPECT_TRUE(HUD_TestScriptFlag(1, 31));
    EXPECT_FALSE(HUD_TestScriptFlag(0, 31)) << "the masks are apart";
    HUD_ClearScriptFlag(1, 31);
    EXPECT_FALSE(HUD_TestScriptFlag(1, 31));
    // The falloff is 1 minus distance over radius: 5 of 10 gives 0.5 and 10 of 10 gives 0. At 20
    // the formula would give -1, but the result stops at 0. A radius of 0 gives 0 even at distance
    // 0, where the division would have no value.
    const struct {
        float x2, radius, falloff;
    } cases[] = {{0.0f, 10.0f, 1.0f}, {10.0f, 10.0f, 0.0f}, {5.0f, 10.0f, 0.5f}, {20.0f, 10.0f, 0.0f},
                 {0.0f, 0.0f, 0.0f},  {3.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(HUD_FalloffAt(0, 0, c.x2, 0, c.radius), c.falloff) << c.x2 << " " << c.radius;
    EXPECT_FLOAT_EQ(HUD_AngleBetween(1, 1, 1, 1), 0.0f);
    // Angles are in degrees from the positive x axis, seen from the first point to the second:
    // straight along y is 90, back along x is 180. Two equal points have no direction and give 0.
    EXPECT_NEAR(HUD_AngleBetween(0, 0, 0, 5), 90.0f, 1e-4f);
    EXPECT_NEAR(HUD_AngleBetween(0, 0, -5, 0), 180.0f, 1e-4f);
}

TEST(Popups, OfTwoWithOneNameTheFirstIsFoundAndRemovedAndUnknownNamesDoNothing) {
    NamedObjectList& list = GetNamedObjectList();
    // The third argument becomes createdMs and tells the two "hint" entries apart: after the
    // removal the front entry has 2, so the one added first has gone.
    list.Add("hint", nullptr, 1, 0.5f);
    list.Add("hint", nullptr, 2, 0.25f);
    list.Add("other", nullptr, 3, -1.0f);
    EXPECT_TRUE(list.RemoveFirst("hint"));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Entries().front().createdMs, 2u) << "the second of the name stays";
    EXPECT_FALSE(list.RemoveFirst("unknown"));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_FALSE(UI_AddPopup("hint", "text", 0.0f)) << "without the popup class nothing is made";
    list.Clear();
    // The second call finds the list already empty and must leave it so.
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    DestroyNamedObjectList();
}

// A menu that records what the manager asks of it.
struct Log {
    // One log shared by several menus keeps the order of calls across them.
    std::vector<std::string> calls;
};
// The consume argument is HandleInput's answer; true keeps the input from the menus below.
class RecordingMenu final : public zn::IMenu {
public:
    RecordingMenu(Log* log, const char* name, bool consume = false) : m_log(log), m_name(name), m_consume(consume) {}
    // Deletion writes to the log, so the log must still exist when the manager deletes the menu.
    ~RecordingMenu() override { m_log->calls.push_back(m_name + " deleted"); }
    bool HandleInput(int32_t code) override {
        m_log->calls.push_back(m_name + " input " + std::to_string(code));
        return m_consume;
    }
    void OnEntered() override { m_log->calls.push_back(m_name + " entered"); }
    void OnReactivated() override { m_log->calls.push_back(m_name + " reactivated"); }
    bool IsFinished() override { return finished; }
    // Set by the test; the manager learns of it only by asking IsFinished.
    bool finished = false;

private:
    Log* m_log;
    std::string m_name;
    bool m_consume;
};

TEST(DefaultMenus, EmptyStackModalInputAndRefreshFollowTheRules) {
    DefaultMenuManager menus;
    Log log;
    // Up to the first push everything runs on an empty stack: the count does not go below 0, the
    // event finds no taker, and the refresh byte reads 0 after the Update.
    menus.Pop();
    EXPECT_EQ(menus.Count(), 0);
    EXPECT_FALSE(menus.SendEvent(5)) << "nothing takes it";
    menus.RequestRefresh();
    menus.Update();
    EXPECT_EQ(menus.RefreshByte(), 0);
    EXPECT_TRUE(log.calls.empty());

    // The manager takes over menus passed to it and deletes them itself, as the log shows at
    // CloseAll.
    menus.Push(new RecordingMenu(&log, "a"));
    menus.Push(new RecordingMenu(&log, "b", true));
    GetMenuInputQueue().Push(7);
    menus.Update();
    // Empties the shared queue, so the 7 cannot turn up in a later Update.
    GetMenuInputQueue().Reset();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a entered", "b entered", "b input 7"})) << "top first, consumed";

    log.calls.clear();
    // A menu pushed and then made modal leaves the stack for the modal place.
    auto* modal = new RecordingMenu(&log, "m");
    menus.Push(modal);
    // The count goes from 3 back to 2. The log then holds a single "m entered", so becoming modal
    // does not enter the menu a second time, and code 8 reaches neither m nor the menus beneath
    // it.
    menus.SetModal(modal);
    EXPECT_EQ(menus.Count(), 2);
    GetMenuInputQueue().Push(8);
    menus.Update();
    GetMenuInputQueue().Reset();
    EXPECT_EQ(log.calls, std::vector<std::string>{"m entered"}) << "a modal menu drops the input";
    // The flag alone changes nothing; the modal place is emptied by the Update that follows.
    modal->finished = true;
    menus.Update();
    EXPECT_EQ(menus.Modal(), nullptr) << "a finished modal menu goes";
    log.calls.clear();
    // Deletes from the top down, b before a. It has to run before the test ends, because log is
    // declared after the manager and is therefore destroyed first.
    menus.CloseAll();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"b deleted", "a deleted"}));
    EXPECT_FALSE(menus.IsActive());
}

// The frame's menu input: the first player's menu actions that went down,
// accept and back first, at most four; held actions queue nothing.
TEST(DefaultMenus, TheMenuInputQueueTakesTheMenuActionsThatWentDown) {
    // Records are indexed by input code, and a zeroed record means that nothing happened to that
    // action.
    std::vector<InputActionRecord> actions(256, InputActionRecord{});
    MenuInputQueue queue;
    // A leftover code shows that the queue is emptied first, even when there are no records to
    // read.
    queue.Push(99);
    MenuInput_QueueFromActions(nullptr, queue);
    EXPECT_EQ(queue.count, 0) << "no records: an empty queue";
    // All six menu actions start as newly pressed, and accept is then turned into a held one. Five
    // remain for four places: back, right, left and forward fill them, and stick back, the last in
    // order, is dropped.
    for (int32_t code : {kMenuInputStickBack, kMenuInputStickForward, kMenuInputStickLeft, kMenuInputStickRight,
                         kMenuInputBack, kMenuInputAccept})
        actions[code].state = kActionPressed | kActionDown;
    actions[kMenuInputAccept].state = kActionDown;   // held from an earlier frame
    actions[1].state = kActionPressed;                // no menu action
    MenuInput_QueueFromActions(actions.data(), queue);
    std::vector<int32_t> codes;
    for (int32_t code = 0; queue.Next(&code);) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<int32_t>{kMenuInputBack, kMenuInputStickRight, kMenuInputStickLeft,
                                           kMenuInputStickForward}));
}

// The pause test's answer pauses play without a menu, once; its end while
// paused asks for the resume (bit 30).
TEST(DefaultMenus, APausingObjectPausesWithoutAMenuAndItsEndAsksForTheResume) {
    // Static, so that the lambdas below can reach both without a capture; the list is cleared
    // because it would survive a repeated run.
    static bool s_pausing = false;
    static std::vector<bool> s_pauses;
    s_pauses.clear();
    MenuManagerPauseHooks hooks;
    hooks.pauseTest = [] { return s_pausing; };
    // The hook sets the paused mode itself, since no game is running here that would do it.
    hooks.pauseGame = [](bool noMenu) {
        s_pauses.push_back(noMenu);
        GameFlow::Mode() = GameFlow::kModePaused;
    };
    SetMenuManagerPauseHooks(hooks);
    // The flow mode and the state flags are global, so both are saved here and restored at the
    // end.
    const uint8_t mode = GameFlow::Mode();
    const uint32_t flags = gGT.stateFlags;
    GameFlow::Mode() = 0;
    // The bit is cleared first, so finding it set later means that the manager set it.
    gGT.stateFlags &= ~kStateFlagLeaveGameplay;
    DefaultMenuManager menus;
    menus.Update();
    EXPECT_TRUE(s_pauses.empty());
    s_pausing = true;
    menus.Update();
    menus.Update();
    EXPECT_EQ(s_pauses, std::vector<bool>{true}) << "once, without a menu";
    EXPECT_EQ(gGT.stateFlags & kStateFlagLeaveGameplay, 0u);
    // The game is still paused at this point, so the next Update sees the pausing object gone and
    // sets the bit that was clear until now.
    s_pausing = false;
    menus.Update();
    EXPECT_NE(gGT.stateFlags & kStateFlagLeaveGameplay, 0u);
    SetMenuManagerPauseHooks(MenuManagerPauseHooks{});
    GameFlow::Mode() = mode;
    gGT.stateFlags = flags;
}

}  // namespace
