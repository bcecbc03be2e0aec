// The HUD screen object hears the objective progress through its class's
// events (here without the UI's screen classes, by its own event table): a part objective of target 3 shows progress
// twice (120) and then completion (119), with one achievement.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "data/objects/level_info_bank.h"
#include "data/save/save_buffer.h"
#include "datagen/demo_data.h"
#include "datagen/level_info_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "net/packets.h"
#include "net/screenshots.h"
#include "net/script_net_natives.h"
#include "script/core_base.h"
#include "game/progress/level_natives.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/native_script_type.h"
#include "game/progress/objective_natives.h"
#include "script/ui_screen.h"
#include "ui/hud_elements.h"
#include "ui/ui_managers.h"
#include "../../script/script_fixture.h"
#include "support/test_players.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;

// Loads three small script classes, a core, a screen base and a HUD, and checks which native calls
// end up in the HUD's script functions. A native raises a numbered event on the HUD screen object
// held by the script manager; the class's slot for that number picks a function, which writes into
// the object's data, and Word reads the result back. An object therefore has to be handed to the
// script manager before an event can leave a trace. The manager's HUD object, the global screen
// object, the save buffers, the level set and the screenshot hooks outlive a single test, so the
// fixture's TearDown clears them.
constexpr uint32_t kCoreId = 2610, kScreenId = 2611, kHudId = 2612;

// Assembles the text into the function's code. A text that doesn't assemble fails the running test
// with the assembler's reason, but the function is still returned, so setup carries on past it.
ScriptFunctionSpec ScriptRow(const std::string& body) {
    ScriptFunctionSpec f;
    f.frameSize = 32;
    f.stackDepth = 4;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// Counts the event at `count` and keeps the event number at `last`.
ScriptFunctionSpec Counter(uint32_t event, uint32_t count, uint32_t last) {
    const std::string c = std::to_string(count), l = std::to_string(last);
    // Pushes the count's address, then its value, then 1, adds and stores; a second store writes
    // the event number. Counter(119, 4, 12) thus turns the word at 4 from 0 into 1 and sets the
    // word at 12 to 119. At most three words are on the stack, within ScriptRow's depth of 4.
    ScriptFunctionSpec f = ScriptRow("lda.s " + c + "\nlds.w " + c + "\npushi 1\nadd.i\nst.w\nlda.s " + l +
                                     "\npushi " + std::to_string(event) + "\nst.w\nret");
    f.slot = static_cast<uint16_t>(event);
    return f;
}

// Keeps the event's two argument words at `at` and `at` + 4.
ScriptFunctionSpec Keeper(uint32_t event, uint32_t at) {
    const std::string a = std::to_string(at), b = std::to_string(at + 4);
    // The frame offsets 4 and 8 read here have to match the two parameters declared below. The
    // words are copied as they are, so a float argument is kept as its bit pattern although the
    // parameters are declared as integers.
    ScriptFunctionSpec f = ScriptRow("lda.s " + a + "\nldf.w 4\nst.w\nlda.s " + b + "\nldf.w 8\nst.w\nret");
    f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}, ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}}};
    f.slot = static_cast<uint16_t>(event);
    return f;
}

// Keeps the event's one argument word at `at`.
ScriptFunctionSpec Keeper1(uint32_t event, uint32_t at) {
    const std::string a = std::to_string(at);
    ScriptFunctionSpec f = ScriptRow("lda.s " + a + "\nldf.w 4\nst.w\nret");
    f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
    f.slot = static_cast<uint16_t>(event);
    return f;
}

// Fixture with one player, the demo level set as content pack 0 and the three script classes
// loaded. It creates no HUD object, so a test can first check what happens without one.
class HudScreen : public ScriptWorld {
protected:
    void SetUp() override {
        NET_RegisterScriptNatives();
        PLAYER_RegisterLevelNatives();
        ScriptWorld::SetUp();
        CreateSaveBuffers();
        test_players::SetPlayers(1);
        ACHIEVEMENT_ResetCounts();
        m_section = datagen::BuildLevelInfoBankSection(1, datagen::DemoLevelSet());
        m_loaded = std::make_unique<LoadedSection>(m_section);
        std::string why;
        // The record is installed by pointer while m_loaded holds the section it was checked in.
        // TearDown uninstalls it before the fixture's members are destroyed. If the check fails,
        // the assertion leaves SetUp early, and TearDown still runs on the half-built fixture.
        const LevelSetRecord* set = LevelInfoBank_Check(m_loaded->As<void>(), m_loaded->Size(), &why);
        ASSERT_NE(set, nullptr) << why;
        LevelSet_Install(0, set);
        ContentPack_SetCurrent(0);

        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        // The screen base: its HUD events as script rows.
        ScriptTypeBuilder screen(kScreenId, 2, 1);
        screen.Name("uiscreen").PackagePath("game/script/ui/ui").Base(kCoreId).Dependency(kCoreId);
        screen.States({0}).DataSize(4);
        // One function is added per pass, starting at row 0, so a function's index equals its row
        // number. The Slot call below relies on that when it binds slot `row` to function `row`;
        // leaving a row out would shift every later binding.
        for (uint32_t row = 0; row <= 140; ++row) {
            ScriptFunctionSpec f = ScriptRow("ret");
            // These rows carry no script code. Row 94 is the one a later test calls directly
            // through UISCREEN_CallFunction.
            if (row == 6 || row == 7 || row == 94) {   // the screen's native functions
                f = ScriptFunctionSpec{};
                f.native = true;
                f.frameSize = 4;
            }
            f.slot = static_cast<uint16_t>(row);
            screen.Function(f);
            if ((row >= 114 && row <= 123) || row >= 138 || row == 71 || row == 134 || row == 136)
                screen.Slot(row, {static_cast<int32_t>(row)});
        }
        // The HUD: counts 119 at 4, 120 at 8, the last event at 12, 115 at 16
        // and 116 at 20; keeps the two words of the element event at 24 and
        // 28 and of the reticle event at 32 and 36.
        ScriptTypeBuilder hud(kHudId, 7, 1);
        hud.Name("myhud").PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId);
        hud.States({0}).DataSize(64);
        // Fifteen integer members, one for each word from 4 to 60; the last one ends at 64, the
        // data size given above. An event function that needs a new word has to fit in this range
        // or the data size has to grow.
        for (uint32_t off = 4; off <= 60; off += 4)
            hud.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(off), {}});
        // Function returns the index of the function it adds, and Slot binds the event number to
        // that index. The HUD class thereby answers the event itself, in place of the bare `ret`
        // row its base class has for 119.
        hud.Slot(119, {static_cast<int32_t>(hud.Function(Counter(119, 4, 12)))});
        hud.Slot(120, {static_cast<int32_t>(hud.Function(Counter(120, 8, 12)))});
        hud.Slot(115, {static_cast<int32_t>(hud.Function(Counter(115, 16, 12)))});
        hud.Slot(116, {static_cast<int32_t>(hud.Function(Counter(116, 20, 12)))});
        hud.Slot(qel::kHudElementEvent, {static_cast<int32_t>(hud.Function(Keeper(qel::kHudElementEvent, 24)))});
        hud.Slot(qel::kHudReticleEvent, {static_cast<int32_t>(hud.Function(Keeper(qel::kHudReticleEvent, 32)))});
        // The co-op events: each keeps its one word (downed at 40, dead at 48,
        // the named tutorial at 56).
        for (const auto& [event, at] : {std::pair{kHudEventPlayerDowned, 40u}, std::pair{kHudEventPlayerDead, 48u},
                                        std::pair{kHudEventShowReviveTutorial, 56u}})
            hud.Slot(event, {static_cast<int32_t>(hud.Function(Keeper(event, at)))});
        // What the game tells the HUD menu: levels changed keeps its word at
        // 44, the reset counts at 52 and the refresh at 60.
        hud.Slot(qel::kHudEventLevelsChanged, {static_cast<int32_t>(hud.Function(Keeper1(qel::kHudEventLevelsChanged, 44)))});
        hud.Slot(qel::kHudEventReset, {static_cast<int32_t>(hud.Function(Counter(qel::kHudEventReset, 52, 12)))});
        hud.Slot(qel::kHudEventRefresh, {static_cast<int32_t>(hud.Function(Counter(qel::kHudEventRefresh, 60, 12)))});
        // Base classes come before the classes that depend on them: the screen names the core, and
        // the HUD names the screen.
        Load({Build(core), Build(screen), Build(hud)});
    }
    void TearDown() override {
        // Both global screen pointers are cleared while the script world still exists, so neither
        // is left naming an object of a world that ScriptWorld::TearDown has taken down.
        GetScriptManager()->SetHudScreenObject(nullptr);
        qel::UISCREEN_SetGlobalScreenObject(nullptr);
        Screenshots::SetEnabled(false);
        Screenshots::SetTaskQueueHooks(nullptr, nullptr);
        LevelSet_Install(0, nullptr);
        PlayerProgression::ResetAll();
        PlayerManager::Destroy();
        DestroySaveBuffers();
        ScriptWorld::TearDown();
    }
    // Reads one word of the object's data by copying its bytes. A float kept by an event comes
    // back as its bits, which is why the reticle checks compare bit patterns.
    static int32_t Word(qel::ScriptObject* o, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, o->GetData() + offset, 4);
        return v;
    }

    datagen::ResSectionSpec m_section;
    std::unique_ptr<LoadedSection> m_loaded;
};

TEST_F(HudScreen, APartObjectiveShowsProgressTwiceThenItsCompletion) {
    qel::ScriptType* t = Type(kHudId);
    // The root keeps the object alive across garbage collections for the length of the test; the
    // script manager is handed the plain pointer.
    qel::GCRoot hud(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    auto* screen = hud.Get<qel::ScriptObject>();
    ASSERT_NE(screen, nullptr);
    GetScriptManager()->SetHudScreenObject(screen);
    // The objective's four values are level, kind, index and part, followed by the player (-1
    // names none in particular) and the forced flag. Parts 1 and 2 of 3 raise 120 once each, so
    // the word at 8 follows the part number.
    for (int32_t part = 1; part <= 2; ++part) {
        EXPECT_TRUE(qel::SetObjectiveAchieved({0, qel::kObjectivePart, 0, part}, -1, false));
        EXPECT_EQ(Word(screen, 8), part) << "progress " << part << " of 3";
        EXPECT_EQ(Word(screen, 12), 120);
    }
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(10), 0);
    EXPECT_TRUE(qel::SetObjectiveAchieved({0, qel::kObjectivePart, 0, 3}, -1, false));
    EXPECT_EQ(Word(screen, 4), 1) << "completion";
    EXPECT_EQ(Word(screen, 12), 119);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(10), 1);
    // A part already held shows nothing.
    qel::SetObjectiveAchieved({0, qel::kObjectivePart, 0, 2}, -1, false);
    // Still 2: neither the completing third part nor the repeated second one raised a progress
    // event. The completion count also stays at 1.
    EXPECT_EQ(Word(screen, 8), 2);
    EXPECT_EQ(Word(screen, 4), 1);
}

TEST_F(HudScreen, TheHudObjectIsMadeOnceFromTheBanksClassAndLetGo) {
    qel::ScriptManager* m = GetScriptManager();
    // Both failing calls have to leave the manager without an object, which the null check after
    // them confirms.
    EXPECT_FALSE(m->CreateHudScreenObject(0)) << "the bank names no class";
    EXPECT_FALSE(m->CreateHudScreenObject(9999)) << "a class that is not loaded";
    EXPECT_EQ(m->GetHudScreenObject(), nullptr);
    ASSERT_TRUE(m->CreateHudScreenObject(kHudId));
    qel::ScriptObject* screen = m->GetHudScreenObject();
    ASSERT_NE(screen, nullptr);
    // A second call reports success without making anything, so a true result means that an object
    // exists, not that a new one was created.
    EXPECT_TRUE(m->CreateHudScreenObject(kHudId));
    EXPECT_EQ(m->GetHudScreenObject(), screen) << "one that exists is kept";
    EXPECT_TRUE(qel::SetObjectiveAchieved({0, qel::kObjectivePart, 0, 1}, -1, false));
    EXPECT_EQ(Word(screen, 8), 1) << "the HUD events reach it";
    m->ReleaseHudScreenObject();
    EXPECT_EQ(m->GetHudScreenObject(), nullptr);
}

// Level native `row` of level 0 with one argument.
void CallLevel(uint32_t row, uint32_t arg) {
    auto* level = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *level = 0;
    // Finds the native by its row number in the level-info table. The result reference is empty,
    // so this helper suits rows whose effect is seen elsewhere, here the HUD message flag and
    // events.
    for (const auto& [r, id] : qel::LevelInfoNativeRows())
        if (r == row) qel::GetNativeFunction(id).immediate(reinterpret_cast<qel::ScriptObject*>(level), 1, &arg, {});
    qel::GetDefaultAllocator()->Free(level);
}

// A level message reaches the HUD (115) and marks itself shown only while a
// HUD object exists; its update (116) follows only a shown message.
TEST_F(HudScreen, LevelMessagesNeedTheHudAndUpdatesNeedAShownMessage) {
    // The shown flag is global, so it is cleared before the first call to keep an earlier test's
    // message out of this one.
    qel::ResetHudMessage();
    CallLevel(13, 0);
    EXPECT_FALSE(qel::HudMessageShown()) << "no HUD object: nothing shown";
    qel::ScriptType* t = Type(kHudId);
    qel::GCRoot hud(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    auto* screen = hud.Get<qel::ScriptObject>();
    GetScriptManager()->SetHudScreenObject(screen);
    CallLevel(14, 0);
    // This also shows that the message sent before the HUD object existed was not remembered: had
    // it set the flag, this update would have counted 1 at offset 20.
    EXPECT_EQ(Word(screen, 20), 0) << "no message shown yet";
    CallLevel(13, 0);
    EXPECT_TRUE(qel::HudMessageShown());
    EXPECT_EQ(Word(screen, 16), 1);
    CallLevel(14, 0);
    EXPECT_EQ(Word(screen, 20), 1);
    EXPECT_EQ(Word(screen, 12), 116);
    qel::ResetHudMessage();
    CallLevel(14, 0);
    EXPECT_EQ(Word(screen, 20), 1) << "the flag was cleared";
}

// What the game shows, hides and moves on the HUD reaches the HUD screen as
// its element and reticle events, besides the kept masks; an element
// outside 1..31 tells nothing.
TEST_F(HudScreen, ElementAndReticleChangesReachTheHudScreen) {
    HUD_ResetElements();
    // An element's number is its bit in the masks, so element 5 gives 0x20. The change is stored
    // even though there is no object to tell.
    HUD_SetElementVisible(5, true);   // no HUD object yet: only kept
    EXPECT_EQ(HUD_GetVisibleElements(), 1u << 5);
    qel::ScriptType* t = Type(kHudId);
    qel::GCRoot hud(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    auto* screen = hud.Get<qel::ScriptObject>();
    GetScriptManager()->SetHudScreenObject(screen);

    HUD_SetElementVisible(8, false);
    EXPECT_EQ(Word(screen, 24), 8);
    EXPECT_EQ(Word(screen, 28), 0) << "hidden";
    HUD_SetElementVisible(3, true);
    EXPECT_EQ(Word(screen, 24), 3);
    EXPECT_EQ(Word(screen, 28), 1) << "shown";
    for (int32_t outside : {0, 32, -1}) {
        HUD_SetElementVisible(outside, true);
        EXPECT_EQ(Word(screen, 24), 3) << outside << " is no element";
    }
    // Hiding element 8 marks it as touched without making it visible. Touched is therefore 0x20 +
    // 0x100 + 0x08 = 0x128, while visible is 0x28. The three outside numbers added no bit to
    // either mask.
    EXPECT_EQ(HUD_GetTouchedElements(), (1u << 5) | (1u << 8) | (1u << 3));
    EXPECT_EQ(HUD_GetVisibleElements(), (1u << 5) | (1u << 3));

    HUD_SetReticlePosition(0.25f, 0.75f);
    EXPECT_EQ(static_cast<uint32_t>(Word(screen, 32)), std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(static_cast<uint32_t>(Word(screen, 36)), std::bit_cast<uint32_t>(0.75f));
    float x = 0.0f, y = 0.0f;
    HUD_GetReticlePosition(x, y);
    EXPECT_EQ(x, 0.25f);
    // The word at 12 is written by the Counter functions and not by the Keepers, so zero here
    // means that no counted event came along with the element and reticle ones.
    EXPECT_EQ(Word(screen, 12), 0) << "no other HUD event was raised";
    // The masks are global and TearDown doesn't touch them, so the test clears them itself.
    HUD_ResetElements();
}

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Calls a core native by row and returns its boolean. The slot starts as 0xAAAAAAAA, so a native
// that writes nothing leaves the low byte at 0xAA and counts as false; one that writes a single
// true byte gives 0xAAAAAA01 and counts as true.
bool CallCore(uint32_t row) {
    auto* slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *slot = 0xAAAAAAAAu;
    // The table is copied because rows added under the class name are appended to it; a row can
    // come from either source.
    std::vector<std::pair<uint32_t, uint32_t>> rows = qel::CoreBaseNatives();
    for (qel::NativeRowSource added : qel::AddedNativeRows("NsCoreBase"))
        rows.insert(rows.end(), added().begin(), added().end());
    for (const auto& [r, id] : rows)
        if (r == row) qel::GetNativeFunction(id).immediate(nullptr, 0, nullptr, qel::Ref32<void>(slot));
    const bool answer = (*slot & 0xFF) == 1;
    qel::GetDefaultAllocator()->Free(slot);
    return answer;
}

// Without the UI's screen classes (they sit above the players) the core
// natives reach no screen function: nothing is called and 33 answers false.
TEST_F(HudScreen, CoreNativesReachNoScreenFunctionWithoutTheUi) {
    EXPECT_FALSE(CallCore(33)) << "no global screen object";
    CallCore(31);
    CallCore(32);
    qel::ScriptType* t = Type(kHudId);
    qel::GCRoot screen(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    qel::UISCREEN_SetGlobalScreenObject(screen.Get<qel::ScriptObject>());
    CallCore(31);
    CallCore(32);
    EXPECT_FALSE(CallCore(33));
    // Calls the function directly on the object, past the core natives. Row 94 exists in the
    // screen class as a native function, and the call still reports that nothing ran.
    EXPECT_FALSE(qel::UISCREEN_CallFunction(screen.Get<qel::ScriptObject>(), 94, qel::Ref32<void>()));
    qel::UISCREEN_SetGlobalScreenObject(nullptr);
}

TEST_F(HudScreen, TakeScreenshotQueuesCaptureThenEnumerationOnlyWhenEnabled) {
    // A static pointer can be used inside the two lambdas without a capture, which keeps them
    // convertible to plain function pointers.
    static std::vector<std::string>* log = &Calls();
    Calls().clear();
    Screenshots::SetTaskQueueHooks([] { log->push_back("capture"); },
                                   [](Screenshots::EnumerationResult* result) {
                                       log->push_back("enumerate " + std::to_string(result->status));
                                       // The hook is given the shared status word itself rather
                                       // than a copy, so what an enumeration writes there is
                                       // visible through StatusWord().
                                       EXPECT_EQ(&result->status, &Screenshots::StatusWord());
                                   });
    Screenshots::StatusWord() = 5;
    CallCore(27);
    EXPECT_TRUE(Calls().empty()) << "the service is off";
    EXPECT_EQ(Screenshots::StatusWord(), 5);
    Screenshots::SetEnabled(true);
    CallCore(27);
    // The status was 5 before the call and reads 0 in the enumeration hook, so an enabled
    // screenshot resets it before the enumeration is queued. With the service off it kept its 5.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"capture", "enumerate 0"}));
}

TEST_F(HudScreen, TheHudMenuPassesRefreshResetAndLevelChangesToItsScreen) {
    qel::ScriptHUDMenu* menu = qel::CreateScriptHUDMenu();
    ASSERT_NE(menu, nullptr);
    menu->Reset();
    menu->RequestRefresh();
    menu->FireLevelsChanged(1);   // without a screen object nothing is raised
    qel::ScriptType* t = Type(kHudId);
    qel::GCRoot hud(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    auto* screen = hud.Get<qel::ScriptObject>();
    ASSERT_NE(screen, nullptr);
    GetScriptManager()->SetHudScreenObject(screen);
    // Makes the word read -1, so the values written below, 1 and then 0, can both be told apart
    // from a word that no event has touched.
    std::memset(screen->GetData() + 44, 0xFF, 4);
    menu->FireLevelsChanged(1);
    EXPECT_EQ(Word(screen, 44), 1) << "the second player's levels";
    menu->FireLevelsChanged(0);
    EXPECT_EQ(Word(screen, 44), 0);
    menu->Reset();
    // One, not two: the Reset made before a screen object existed was dropped rather than held
    // back for later delivery.
    EXPECT_EQ(Word(screen, 52), 1);
    EXPECT_EQ(Word(screen, 12), static_cast<int32_t>(qel::kHudEventReset));
    menu->RequestRefresh();
    menu->RequestRefresh();
    EXPECT_EQ(Word(screen, 60), 2);
    EXPECT_EQ(Word(screen, 52), 1) << "the refresh is not a reset";
    GetScriptManager()->SetHudScreenObject(nullptr);
    qel::DestroyHudMenuScreen();
}

}  // namespace
}  // namespace scripttest

namespace scripttest {
namespace {

// The co-op HUD events reach the HUD screen's functions with their player
// word; a name the HUD has no event for raises nothing.
TEST_F(HudScreen, CoopEventsReachTheHudScreenWithTheirPlayer) {
    qel::ScriptType* t = Type(kHudId);
    qel::GCRoot hud(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
    auto* screen = hud.Get<qel::ScriptObject>();
    GetScriptManager()->SetHudScreenObject(screen);
    // Player 0 is a valid argument, so a zeroed word couldn't show whether its event arrived.
    // Filled with 0xFF, an untouched word reads -1.
    for (uint32_t at : {40u, 48u, 56u}) std::memset(screen->GetData() + at, 0xFF, 4);
    HUD_CoopEvents() = HudCoopEvents{};
    HUD_RaisePlayerDownedEvent(1);
    HUD_RaisePlayerDeadEvent(0);
    EXPECT_TRUE(HUD_RaiseNamedEvent("ShowReviveTutorial", 1));
    EXPECT_EQ(Word(screen, 40), 1) << "downed: the second player";
    EXPECT_EQ(Word(screen, 48), 0) << "dead: the first player";
    EXPECT_EQ(Word(screen, 56), 1);
    EXPECT_FALSE(HUD_RaiseNamedEvent("NoSuchEvent", 0));
    EXPECT_FALSE(HUD_RaiseNamedEvent(nullptr, 0));
    // Both failed calls passed player 0, so a kept value would have turned this 1 into 0.
    EXPECT_EQ(HUD_CoopEvents().tutorial, 1) << "an unknown name is not kept";
    EXPECT_EQ(Word(screen, 12), 0) << "no other HUD event was raised";
}

}  // namespace
}  // namespace scripttest
