// The front-end screens' script side: the online screen hears the online
// menu states' events (0 and 8 with their word), the community info screen's
// natives do nothing, each class makes its own object.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "script/native_args.h"
#include "ui/ui_screens.h"
#include "../script/script_fixture.h"
#include "ui/flow/online_menu_states.h"
#include "ui/online_menu.h"
#include "ui/ui_managers.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::ScriptObject;

// Type and Make look a loaded type up by these ids, and all of the types go into one Load call, so
// every id must be different.
constexpr uint32_t kCoreId = 2600, kOnlineId = 2601, kProfileId = 2602, kCommunityId = 2603, kMyOnlineId = 2604,
                   kHudBaseId = 2605, kMyHudId = 2606;
constexpr const char* kUiPath = "game/script/ui/ui";

// A native row carries no assembled code. What runs for it is the C++ function found through the
// row's nativeFunction index, as the community info test does.
ScriptFunctionSpec Native() {
    ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = 8;
    return f;
}

// Assembles the body into a script row. A body that does not assemble fails the test with the
// assembler's reason, but the row is still returned, because a fatal gtest assertion cannot be
// used in a function that returns a value.
ScriptFunctionSpec Script(const std::string& body, uint16_t frame = 16) {
    ScriptFunctionSpec f;
    f.frameSize = frame;
    f.stackDepth = 4;
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

class Screens : public ScriptWorld {
protected:
    void SetUp() override {
        // The screen classes are registered before the world is set up and any type is loaded, so
        // they are known when Make asks for an object.
        UI_RegisterScriptScreenClasses();
        ScriptWorld::SetUp();
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        // The online screen: events 0-11 as empty script rows.
        ScriptTypeBuilder online(kOnlineId, 5, 1);
        online.Name("onlinescreen").PackagePath(kUiPath).Base(kCoreId).Dependency(kCoreId).States({0}).DataSize(4);
        // Each event's slot number equals the event number. A derived type takes an event over by
        // putting its own function in the same slot, as myonline does with 3 and 8.
        for (uint32_t e = 0; e <= 11; ++e) {
            ScriptFunctionSpec f = Script("ret");
            // Only events 0 and 8 declare a parameter, one int at frame offset 4. The other rows
            // are raised without a word.
            if (e == 0 || e == 8) f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
            f.slot = static_cast<uint16_t>(e);
            online.Slot(e, {static_cast<int32_t>(online.Function(f))});
        }
        ScriptTypeBuilder profile(kProfileId, 5, 2);
        profile.Name("profilescreen").PackagePath(kUiPath).Base(kCoreId).Dependency(kCoreId).States({0}).DataSize(4);
        ScriptTypeBuilder community(kCommunityId, 5, 3);
        community.Name("communityinfoscreen").PackagePath(kUiPath).Base(kCoreId).Dependency(kCoreId);
        community.States({0}).DataSize(4);
        // Five native rows, numbered 0 to 4 in the order they are added.
        // CommunityInfoNativesDoNothing walks them by that row number.
        for (uint32_t row = 0; row <= 4; ++row) community.Function(Native());
        // A screen class counting events 3 at 4, and keeping event 8's word at 8.
        ScriptTypeBuilder mine(kMyOnlineId, 7, 1);
        mine.Name("myonline").PackagePath("test/script/test/test").Base(kOnlineId).Dependency(kOnlineId);
        // 12 bytes are the base's 4 followed by the two ints at 4 and 8. A further member needs a
        // larger size here.
        mine.States({0}).DataSize(12);
        mine.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}});
        mine.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), 8, {}});
        // Takes the address of the object's word at 4, loads that word, adds 1 and stores it back,
        // so the word equals the number of times event 3 was heard.
        ScriptFunctionSpec three = Script("lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\nret");
        three.slot = 3;
        mine.Slot(3, {static_cast<int32_t>(mine.Function(three))});
        // Loads the parameter from frame offset 4, where the next line declares it, and stores it
        // in the object's word at 8. The two offsets must agree or the row keeps the wrong word.
        ScriptFunctionSpec eight = Script("lda.s 8\nldf.w 4\nst.w\nret");
        eight.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
        eight.slot = 8;
        mine.Slot(8, {static_cast<int32_t>(mine.Function(eight))});
        // The HUD base: its five events as empty rows with one word; a HUD
        // keeping the words of events 2, 3 and 4 at 4, 8 and 12.
        ScriptTypeBuilder hudBase(kHudBaseId, 5, 4);
        hudBase.Name("hudbase").PackagePath(kUiPath).Base(kCoreId).Dependency(kCoreId).States({0}).DataSize(4);
        for (uint32_t e = 0; e <= 4; ++e) {
            ScriptFunctionSpec f = Script("ret");
            f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
            f.slot = static_cast<uint16_t>(e);
            hudBase.Slot(e, {static_cast<int32_t>(hudBase.Function(f))});
        }
        ScriptTypeBuilder hud(kMyHudId, 7, 2);
        hud.Name("myhud").PackagePath("test/script/test/test").Base(kHudBaseId).Dependency(kHudBaseId);
        // 16 bytes are the base's 4 plus one int for each of the three events kept.
        hud.States({0}).DataSize(16);
        for (uint32_t e = 2; e <= 4; ++e) {
            // Event 2 gives offset 4, event 3 gives 8 and event 4 gives 12, the offsets the HUD
            // test reads back.
            const uint32_t at = 4 * (e - 1);
            hud.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), static_cast<uint16_t>(at), {}});
            ScriptFunctionSpec f = Script("lda.s " + std::to_string(at) + "\nldf.w 4\nst.w\nret");
            f.params = {ScriptMember{ScriptSpec::Kind(qel::kKindInt), 4, {}}};
            f.slot = static_cast<uint16_t>(e);
            hud.Slot(e, {static_cast<int32_t>(hud.Function(f))});
        }
        // A base stands before the types that depend on it: the core first, the online screen
        // before myonline, the HUD base before myhud.
        Load({Build(core), Build(online), Build(profile), Build(community), Build(mine), Build(hudBase), Build(hud)});
    }
    // Creates an object from the package id of the type and the instantiated id of its image. The
    // id must be one that SetUp has loaded, since the type found is used straight away.
    static ScriptObject* Make(uint32_t id) {
        qel::ScriptType* t = Type(id);
        return GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId);
    }
    // Reads one script int out of the object's raw data. The offset must be that of a declared
    // 4-byte member; copying the bytes avoids any demand on alignment or type.
    static int32_t Word(ScriptObject* o, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, o->GetData() + offset, 4);
        return v;
    }
};

// The online object is made from myonline, which only derives from the online screen type, so the
// first cast also shows that a script type gets its C++ class through its base.
TEST_F(Screens, EachClassMakesItsOwnScreenObject) {
    ScriptObject* online = Make(kMyOnlineId);
    ScriptObject* profile = Make(kProfileId);
    ScriptObject* community = Make(kCommunityId);
    ASSERT_NE(online, nullptr);
    EXPECT_NE(dynamic_cast<qel::NsOnlineScreen*>(online), nullptr);
    EXPECT_NE(dynamic_cast<qel::NsProfileScreen*>(profile), nullptr);
    EXPECT_NE(dynamic_cast<qel::NsCommunityInfoScreen*>(community), nullptr);
    EXPECT_NE(dynamic_cast<qel::NsUIScreen*>(community), nullptr);
    EXPECT_NE(online->GetNativePart(), nullptr) << "a core-base proxy";
}

// Raises events from both online menu states on one screen object and reads the words that its
// overriding rows keep. Two raises of event 3 count to 2, and event 8 leaves its word, first 42
// and then 7.
TEST_F(Screens, TheOnlineMenuRaisesTheScreensEvents) {
    ScriptObject* online = Make(kMyOnlineId);
    ASSERT_NE(online, nullptr);
    UiMenuStateOnline state(5);
    state.screen = online;
    state.RaiseScreenEvent(3);
    state.RaiseScreenEvent(3);
    state.RaiseScreenEvent(8, 42);
    // The type has events 0 to 11, so 12 and -1 lie just outside at either end. Both must be
    // dropped without touching the words checked below.
    state.RaiseScreenEvent(12, 1);   // no such event
    state.RaiseScreenEvent(-1, 1);
    EXPECT_EQ(Word(online, 4), 2);
    EXPECT_EQ(Word(online, 8), 42);
    // The in-game state is a separate class with its own call for event 8, yet it reaches the same
    // row of the same object.
    UiMenuStateOnlineInGame inGame(11);
    inGame.screen = online;
    inGame.RaiseScreenEvent8(7);
    EXPECT_EQ(Word(online, 8), 7);
    // Another class's object hears nothing.
    ScriptObject* profile = Make(kProfileId);
    // The profile screen derives from the core type and not from the online screen, so 9 must not
    // be delivered, and the online object still holds 7.
    state.screen = profile;
    state.RaiseScreenEvent(8, 9);
    EXPECT_EQ(Word(online, 8), 7);
}

// The revive and the hidden player's prompt reach the HUD as the third,
// fourth and fifth of its base type's events, with their word.
TEST_F(Screens, TheHudHearsTheReviveAndThePromptThroughItsBaseEvents) {
    ScriptObject* hud = Make(kMyHudId);
    ASSERT_NE(dynamic_cast<qel::NsHUDBase*>(hud), nullptr);
    // Fills the three words with -1 so that an event that was not heard can be told from one that
    // brought 0, which is the word the prompt for player 0 carries.
    for (uint32_t at : {4u, 8u, 12u}) std::memset(hud->GetData() + at, 0xFF, 4);
    ScriptHUDMenu_NotifyRevive(1);   // no HUD object yet: only kept
    EXPECT_EQ(Word(hud, 4), -1);
    // From here the notifications have a target: the revive is event 2 and lands at 4, showing the
    // prompt is event 3 at 8, and hiding it is event 4 at 12.
    GetScriptManager()->SetHudScreenObject(hud);
    ScriptHUDMenu_NotifyRevive(1);
    HUD_ShowPlayerPrompt(0);
    HUD_HidePlayerPrompt(1);
    EXPECT_EQ(Word(hud, 4), 1) << "revive";
    EXPECT_EQ(Word(hud, 8), 0) << "prompt shown for player 0";
    EXPECT_EQ(Word(hud, 12), 1) << "prompt hidden for player 1";
    // The script manager outlives this test body, so its HUD object is cleared here and later
    // calls do not reach this one.
    GetScriptManager()->SetHudScreenObject(nullptr);
}

TEST_F(Screens, CommunityInfoNativesDoNothing) {
    ScriptObject* community = Make(kCommunityId);
    ASSERT_NE(community, nullptr);
    // One word for the natives' results, taken from the default allocator and given back to the
    // same allocator after the loop.
    auto* slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    for (uint32_t row = 0; row <= 4; ++row) {
        // The row's nativeFunction is an index, which GetNativeFunction turns into the callable. A
        // row that was not bound would have a null immediate and stops the test before the call.
        const auto f = qel::GetNativeFunction(Type(kCommunityId)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << row;
        *slot = 0xA5A5A5A5u;
        const uint32_t word = 5;
        f.immediate(community, 1, &word, qel::Ref32<void>(slot));
        // Rows 0 and 4 write a single zero byte as their result, which on a little-endian machine
        // turns 0xA5A5A5A5 into 0xA5A5A500. Rows 1 to 3 return nothing, so the pattern must
        // survive whole.
        const uint32_t expected = row == 0 || row == 4 ? 0xA5A5A500u : 0xA5A5A5A5u;
        EXPECT_EQ(*slot, expected) << row;
    }
    qel::GetDefaultAllocator()->Free(slot);
}

}  // namespace
}  // namespace scripttest
