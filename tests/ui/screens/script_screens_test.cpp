// Script screens, standard screens and screen handles: the root widget and
// the focus stack, the events raised by function number with by-value
// handles, the screen natives at their numbers, the menu screen table built
// from the menu list, the special screens and the dialog handles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/menu_list_bank.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "script/native_args.h"
#include "script/ui_screen.h"
#include "ui/named_object_list.h"
#include "ui/online_menu.h"
#include "ui/screens/screen_handles.h"
#include "ui/screens/reserved_members.h"
#include "ui/screens/std_screens.h"
#include "ui/screens/ui_property_natives.h"
#include "ui/screens/ui_widget_natives.h"
#include "ui/ui_screens.h"
#include "ui/widgets/ui_animation.h"
#include "ui/text/menu_items.h"
#include "ui/error_display.h"
#include "ui/flow/leaderboards_menu.h"
#include "ui/flow/online_menu_states.h"
#include "ui/front_end_screens.h"
#include "ui/widgets/ui_menu.h"
#include "ui/widgets/ui_menu_entry.h"
#include "ui/widgets/widget_tree.h"
#include "../../data/objects/loaded_section.h"
#include "../../script/script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::NsUIScreen;
using qel::ScriptObject;

constexpr uint32_t kCoreId = 2700, kScreenId = 2701, kTestId = 2702, kOtherId = 2703;
constexpr uint32_t I = qel::kKindInt;

ScriptFunctionSpec Script(const std::string& body, std::vector<ScriptMember> params = {}) {
    ScriptFunctionSpec f;
    f.frameSize = 32;
    f.stackDepth = 6;
    f.params = std::move(params);
    std::string why;
    EXPECT_TRUE(datagen::AssembleFunction(body, &f.code, &why)) << why;
    return f;
}

// A count at `member` of the calls of function `slot`.
ScriptFunctionSpec Counting(uint32_t slot, uint32_t member, std::vector<ScriptMember> params = {}) {
    const std::string m = std::to_string(member);
    ScriptFunctionSpec f = Script("lda.s " + m + "\nlds.w " + m + "\npushi 1\nadd.i\nst.w\nret", std::move(params));
    f.slot = static_cast<uint16_t>(slot);
    return f;
}

// The screen base of "game/script/ui/ui" with `rows` function rows: the
// screen natives where it has their numbers, the rest empty events.
ScriptTypeBuilder ScreenBase(uint32_t rows) {
    ScriptTypeBuilder screen(kScreenId, 2, 1);
    screen.Name("uiscreen").PackagePath("game/script/ui/ui").Base(kCoreId).Dependency(kCoreId).States({0}).DataSize(4);
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptFunctionSpec f = Script("ret");
        if (qel::UISCREEN_NativeFor(row) != 0) {
            f = ScriptFunctionSpec{};
            f.native = true;
            f.frameSize = 24;
        }
        f.slot = static_cast<uint16_t>(row);
        screen.Function(f);
        if (!f.native) screen.Slot(row, {static_cast<int32_t>(row)});
    }
    return screen;
}

// The test screen: counts opens at 4, closes at 8 and updates at 24; event 26
// keeps the handle's object at 12 and, while the word at 16 is set, takes the
// handle (its external byte set); event 131 keeps its two ids at 28 and 32;
// event 134 keeps its row count at 36, event 127 counts rows at 40 and keeps
// the marked row's number at 44.
ScriptTypeBuilder TestScreen(uint32_t id, uint16_t number, const char* name) {
    ScriptTypeBuilder t(id, 7, number);
    t.Name(name).PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId).States({0}).DataSize(48);
    for (uint16_t off = 4; off <= 44; off += 4) t.Member(ScriptMember{ScriptSpec::Kind(I), off, {}});
    t.Slot(16, {static_cast<int32_t>(t.Function(Counting(16, 4)))});
    t.Slot(17, {static_cast<int32_t>(t.Function(Counting(17, 8)))});
    t.Slot(63, {static_cast<int32_t>(t.Function(Counting(63, 24)))});
    ScriptFunctionSpec property = Script(
        "lda.s 12\nldf.w 4\nldp.w 0\nst.w\n"
        "lds.w 16\njf @done\n"
        "ldf.w 4\nlda.p 4\npushi 1\nst.b\n"
        "done:\nret",
        {ScriptMember{ScriptSpec::Kind(I), 4, {}}});
    property.slot = 26;
    t.Slot(26, {static_cast<int32_t>(t.Function(property))});
    ScriptFunctionSpec entered = Script("lda.s 28\nldf.w 4\nst.w\nlda.s 32\nldf.w 8\nst.w\nret",
                                        {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}}});
    entered.slot = 131;
    t.Slot(131, {static_cast<int32_t>(t.Function(entered))});
    std::vector<ScriptMember> six;
    for (uint16_t off = 4; off <= 24; off += 4) six.push_back(ScriptMember{ScriptSpec::Kind(I), off, {}});
    ScriptFunctionSpec header = Script("lda.s 36\nldf.w 20\nst.w\nret", six);
    header.slot = qel::kScreenEventLeaderboardHeader;
    t.Slot(header.slot, {static_cast<int32_t>(t.Function(header))});
    ScriptFunctionSpec row = Script(
        "lda.s 40\nlds.w 40\npushi 1\nadd.i\nst.w\n"
        "ldf.w 24\njf @done\nlda.s 44\nldf.w 4\nst.w\n"
        "done:\nret",
        six);
    row.slot = qel::kScreenEventLeaderboardRow;
    t.Slot(row.slot, {static_cast<int32_t>(t.Function(row))});
    return t;
}

class Screens : public ScriptWorld {
protected:
    void SetUp() override {
        UI_RegisterScriptScreenClasses();
        ScriptWorld::SetUp();
        LoadTypes(141);
        m_bank = static_cast<GeneralBankRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(GeneralBankRecord), qel::kMemTagMisc));
        std::memset(static_cast<void*>(m_bank), 0, sizeof(GeneralBankRecord));
        GetGlobalBanks().general.data = m_bank;
    }
    void TearDown() override {
        MenuScreenTable::Destroy();
        qel::DestroyHudMenuScreen();
        UI_DestroyScreenHandles();
        UI_GetModalDialog() = UIModalDialog{};
        qel::UI_UnlockInput();
        GetGlobalBanks().general.data = nullptr;
        GetGlobalBanks().menuList = GlobalBank{};
        m_menuSection.reset();
        m_objects.clear();
        ScriptWorld::TearDown();
        qel::GetDefaultAllocator()->Free(m_bank);
    }
    virtual void LoadTypes(uint32_t rows) {
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        Load({Build(core), Build(ScreenBase(rows)), Build(TestScreen(kTestId, 1, "testscreen")),
              Build(TestScreen(kOtherId, 2, "otherscreen"))});
    }
    NsUIScreen* Make(uint32_t id) {
        qel::ScriptType* t = Type(id);
        auto* object = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId);
        m_objects.emplace_back(object);
        return dynamic_cast<NsUIScreen*>(object);
    }
    static int32_t Word(ScriptObject* o, uint32_t offset) {
        int32_t v;
        std::memcpy(&v, o->GetData() + offset, 4);
        return v;
    }
    static void SetWord(ScriptObject* o, uint32_t offset, int32_t v) { std::memcpy(o->GetData() + offset, &v, 4); }
    // Calls screen native `function` on the screen with argument words.
    static void Call(NsUIScreen* screen, uint32_t function, std::vector<uint32_t> args = {},
                     qel::Ref32<void> result = {}) {
        const qel::NativeFunction f = qel::GetNativeFunction(qel::UISCREEN_NativeFor(function));
        ASSERT_NE(f.immediate, nullptr) << function;
        f.immediate(screen, static_cast<int32_t>(args.size()), args.data(), result);
    }
    static bool CallBool(NsUIScreen* screen, uint32_t function, std::vector<uint32_t> args = {}) {
        auto* slot = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        *slot = 7;
        Call(screen, function, std::move(args), qel::Ref32<void>(slot));
        const uint8_t v = *slot;
        qel::GetDefaultAllocator()->Free(slot);
        EXPECT_LE(v, 1) << "a bool result was written";
        return v == 1;
    }
    void InstallMenuList(const std::vector<MenuListEntry>& entries) {
        m_menuSection = std::make_unique<LoadedSection>(datagen::BuildMenuListBankSection(14, entries));
        m_menuEntry.dataSize = m_menuSection->Size();
        GetGlobalBanks().menuList = GlobalBank{&m_menuEntry, m_menuSection->As<void>()};
    }

    GeneralBankRecord* m_bank = nullptr;
    std::vector<qel::GCRoot> m_objects;
    std::unique_ptr<LoadedSection> m_menuSection;
    ObjectTrackerEntry m_menuEntry;
};

TEST_F(Screens, AScreenOwnsARootWidgetLinkedBackAndItsClassBindsTheNativesAtTheirNumbers) {
    NsUIScreen* screen = Make(kTestId);
    ASSERT_NE(screen, nullptr) << "made by the screen class";
    ASSERT_NE(screen->Root(), nullptr);
    EXPECT_EQ(screen->Root()->Screen(), screen);
    EXPECT_EQ(screen->Root()->GetEventTarget(true), screen);
    EXPECT_EQ(screen->Root()->GetEventTarget(false), screen->Root());
    int32_t natives = 0;
    for (uint32_t f = 0; f <= 140; ++f) natives += qel::UISCREEN_NativeFor(f) != 0 ? 1 : 0;
    EXPECT_EQ(natives, 85);
    for (const uint32_t event : {16u, 17u, 26u, 63u, 64u, 112u, 131u, 140u}) {
        if (event == 16 || event == 17) continue;   // natives a class may override
        EXPECT_EQ(qel::UISCREEN_NativeFor(event), 0u) << event;
    }
    // The base class's native rows hold the screen natives.
    const qel::ScriptTypeImage* image = Type(kScreenId)->GetImage();
    EXPECT_EQ(image->functions.Get()[91].nativeFunction, qel::UISCREEN_NativeFor(91));
    EXPECT_STREQ(qel::UI_GetTopScreenName(), "NULL");
}

TEST_F(Screens, OpenCloseAndTheUpdateAreRaisedByFunctionNumber) {
    NsUIScreen* screen = Make(kTestId);
    screen->Root()->Open();
    screen->Root()->Open();
    screen->Root()->Close();
    screen->Root()->Update();
    EXPECT_EQ(Word(screen, 4), 2);
    EXPECT_EQ(Word(screen, 8), 1);
    EXPECT_EQ(Word(screen, 24), 1) << "the per-frame update";
    const uint32_t ids[2] = {2, 19};
    screen->RaiseEvent(qel::kScreenEventMenuEntered, 2, ids);
    EXPECT_EQ(Word(screen, 28), 2);
    EXPECT_EQ(Word(screen, 32), 19);
}

// A property handed to event 26 survives the call when the script took it;
// otherwise the native side deletes the one it owns.
TEST_F(Screens, APropertyHandedToTheScriptIsKeptWhenTakenElseDeleted) {
    NsUIScreen* screen = Make(kTestId);
    qel::UIPropertyBool follower;
    for (const bool take : {true, false}) {
        // A bound property's list node shows whether the property still lives.
        auto* property = new qel::UIPropertyBool();
        property->Bind(&follower);
        const int64_t nodes = qel::UIPool_LiveNodes(qel::UINodePool::kPointerNodes);
        qel::NtUIHandle owned;
        owned.object = qel::Ref32<void>(property);
        owned.external = 0;
        SetWord(screen, 16, take ? 1 : 0);
        screen->OnPropertyChanged(qel::UIPropertyKind::kBool, owned);
        EXPECT_EQ(static_cast<uint32_t>(Word(screen, 12)), qel::ArenaOffsetOf(property)) << "the script saw it";
        EXPECT_EQ(qel::UIPool_LiveNodes(qel::UINodePool::kPointerNodes), take ? nodes : nodes - 1) << take;
        if (take) delete property;
    }
    // A widget's own property goes by reference and is never deleted.
    screen->Root()->Hide();
    EXPECT_EQ(static_cast<uint32_t>(Word(screen, 12)), qel::ArenaOffsetOf(&screen->Root()->Hidden()));
    EXPECT_TRUE(screen->Root()->Hidden().Value());
}

// Widget members hang under their screen's root when the screen starts:
// those with a parent stay, a style source that names nothing copies
// nothing, an owner that is no screen attaches nothing, and the map widget
// takes the focus.
TEST_F(Screens, StartingAScreenHangsItsWidgetMembersUnderItsRoot) {
    NsUIScreen* screen = Make(kTestId);
    qel::ScriptUIScreen* root = screen->Root();
    const qel::NativeTypeRow row{"game/script/ui/ui", "uibitmap", "NtUIBitmap", 12, 4, 1, false};
    qel::NtUIWrapperScriptType bitmap(row, qel::UIWrapperKind::Bitmap);
    qel::NtUIWrapperScriptType map(row, qel::UIWrapperKind::PDAMap);
    auto* values = static_cast<qel::NtUIWrapper*>(qel::GetDefaultAllocator()->Alloc(4 * 12, qel::kMemTagMisc));
    auto* record = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(0x100, qel::kMemTagMisc));
    std::memset(record, 0, 0x100);
    record[0xe0] = 1;  // a style source whose path lies outside every script image
    const float size[3] = {0.5f, 0.5f, 0.0f};
    std::memcpy(record + 0x34, size, 12);

    qel::NtUIWrapper& styled = values[0];
    bitmap.ConstructValue(&styled, record);
    bitmap.StartMember(&styled, screen, nullptr);
    qel::UIWidgetBase* w = styled.widget.Get();
    EXPECT_EQ(w->Parent(), root);
    EXPECT_TRUE(root->Children().Contains(w));
    EXPECT_FLOAT_EQ(w->Size().Value().x, 0.5f) << "nothing copied";

    qel::NtUIWrapper& placed = values[1];
    bitmap.ConstructValue(&placed, record);
    qel::UIWidgetBase* other = placed.widget.Get();
    other->SetParent(w);
    bitmap.StartMember(&placed, screen, nullptr);
    EXPECT_EQ(other->Parent(), w) << "left where it is";
    EXPECT_FALSE(root->Children().Contains(other));
    other->SetParent(nullptr);

    qel::NtUIWrapper& empty = values[2];
    bitmap.ConstructValue(&empty, nullptr);
    bitmap.StartMember(&empty, screen, nullptr);
    EXPECT_TRUE(empty.widget.IsNull()) << "a value without a widget attaches nothing";
    bitmap.ConstructValue(&empty, record);
    bitmap.StartMember(&empty, nullptr, nullptr);
    EXPECT_EQ(empty.widget->Parent(), nullptr);

    qel::NtUIWrapper& pda = values[3];
    map.ConstructValue(&pda, nullptr);
    map.StartMember(&pda, screen, nullptr);
    EXPECT_EQ(pda.widget->Parent(), root);
    EXPECT_EQ(root->GetFocusedChild(), pda.widget.Get());

    for (int i = 0; i < 4; ++i) bitmap.DestructValue(&values[i]);
    EXPECT_TRUE(root->Children().IsEmpty()) << "deleted widgets leave the root";
    qel::GetDefaultAllocator()->Free(record);
    qel::GetDefaultAllocator()->Free(values);
}

TEST_F(Screens, PushingARootAlreadyOnTheStackMovesItToTheTopOnce) {
    NsUIScreen* a = Make(kTestId);
    NsUIScreen* b = Make(kOtherId);
    Call(a, 13, {qel::EventText("first").Word()});
    Call(b, 13, {qel::EventText("second").Word()});
    const WidgetTree& tree = GetWidgetTree();
    Call(a, 91);
    Call(b, 91);
    EXPECT_STREQ(qel::UI_GetTopScreenName(), "second");
    Call(a, 91);
    EXPECT_EQ(tree.focusStack.Count(), 2);
    EXPECT_EQ(qel::GetTopRootWidget(), a->Root());
    EXPECT_TRUE(CallBool(a, 25)) << "the top root has the focus";
    EXPECT_FALSE(CallBool(b, 25));
    EXPECT_TRUE(CallBool(b, 94)) << "still shown";
    // Popping a root that is not on top only looks for the modal root again.
    Call(b, 100);
    Call(b, 92);
    EXPECT_EQ(tree.focusStack.Count(), 2);
    EXPECT_EQ(qel::GetTopRootWidget(), a->Root());
    EXPECT_EQ(qel::UI_ExclusiveInputRoot(), b->Root());
    Call(a, 92);
    EXPECT_EQ(qel::GetTopRootWidget(), b->Root());
    Call(b, 95);
    EXPECT_TRUE(tree.focusStack.IsEmpty());
    EXPECT_STREQ(qel::UI_GetTopScreenName(), "NULL");
}

// Closing the top screen raises the close event of the screen on top of the
// focus stack only; an empty stack closes nothing.
TEST_F(Screens, ClosingTheTopScreenClosesOnlyTheScreenOnTop) {
    qel::UI_CloseTopScreen();
    NsUIScreen* below = Make(kTestId);
    NsUIScreen* top = Make(kTestId);
    Call(below, 91);
    Call(top, 91);
    qel::UI_CloseTopScreen();
    EXPECT_EQ(Word(top, 8), 1);
    EXPECT_EQ(Word(below, 8), 0);
    Call(top, 95);
    Call(below, 95);
}

// Leaving the focus keeps the UI input lock while a menu screen of id 2 or
// above is still shown.
TEST_F(Screens, LeavingTheFocusKeepsTheLockWhileAMenuScreenIsShown) {
    InstallMenuList({{2, static_cast<int32_t>(kOtherId)}});
    MenuScreenTable::Build();
    ASSERT_TRUE(MenuScreenTable::CreateWhenMissing(2));
    auto* menu = dynamic_cast<NsUIScreen*>(MenuScreenTable::GetScreenObject(2));
    ASSERT_NE(menu, nullptr);
    Call(menu, 91);
    NsUIScreen* dialog = Make(kTestId);
    Call(dialog, 91);
    Call(dialog, 111);
    EXPECT_TRUE(CallBool(dialog, 60));
    EXPECT_TRUE(CallBool(dialog, 93)) << "menu screen 2 is still shown";
    EXPECT_TRUE(qel::UI_IsInputLocked());
    EXPECT_EQ(qel::GetTopRootWidget(), menu->Root()) << "the new top took the focus";
    // Without a shown menu screen the lock goes.
    Call(dialog, 91);
    Call(menu, 95);
    EXPECT_FALSE(CallBool(dialog, 93));
    EXPECT_FALSE(qel::UI_IsInputLocked());
}

TEST_F(Screens, TheNativesActOnTheRootAndRefuseWhatIsMissing) {
    NsUIScreen* screen = Make(kTestId);
    qel::ScriptUIScreen* root = screen->Root();
    // A null widget argument does nothing.
    Call(screen, 2, {0});
    Call(screen, 0, {0});
    EXPECT_EQ(root->Children().Count(), 0);
    EXPECT_EQ(root->Parent(), nullptr);
    // Pads outside the controllers and sticks other than 1 and 2: false.
    for (const auto& args : std::vector<std::vector<uint32_t>>{{5, 1, 0, 0}, {0xFFFFFFFFu, 1, 0, 0}, {0, 3, 0, 0}})
        EXPECT_FALSE(CallBool(screen, 59, args));
    // The three bytes.
    EXPECT_TRUE(CallBool(screen, 103, {1}));
    EXPECT_TRUE(CallBool(screen, 104));
    Call(screen, 101, {1});
    EXPECT_EQ(root->modal, 1);
    EXPECT_TRUE(CallBool(screen, 102));
    // A property handle refers to the root's property.
    auto* handle = static_cast<qel::NtUIHandle*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    Call(screen, 85, {}, qel::Ref32<void>(handle));
    EXPECT_EQ(handle->object.Get(), &root->Colour());
    EXPECT_EQ(handle->external, 1);
    qel::GetDefaultAllocator()->Free(handle);
    // FindScreen by the root's name among the top-level widgets.
    Call(screen, 13, {qel::EventText("found").Word()});
    auto* slot = static_cast<qel::Ref32<qel::GCObject>*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *slot = qel::Ref32<qel::GCObject>();
    Call(screen, 11, {qel::EventText("found").Word()}, qel::Ref32<void>(slot));
    EXPECT_EQ(slot->Get(), screen);
    Call(screen, 11, {qel::EventText("nobody").Word()}, qel::Ref32<void>(slot));
    EXPECT_EQ(slot->Get(), nullptr);
    qel::GetDefaultAllocator()->Free(slot);
}

// The script system's core natives reach a screen's functions 6, 7 and 94
// through the hook the screen classes install.
TEST_F(Screens, TheScriptSystemReachesTheScreensNativesSixSevenAndNinetyFour) {
    NsUIScreen* screen = Make(kTestId);
    auto* slot = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    EXPECT_TRUE(qel::UISCREEN_CallFunction(screen, 7, {}));
    EXPECT_TRUE(screen->Root()->Hidden().Value());
    EXPECT_TRUE(qel::UISCREEN_CallFunction(screen, 6, {}));
    EXPECT_FALSE(screen->Root()->Hidden().Value());
    *slot = 1;
    EXPECT_TRUE(qel::UISCREEN_CallFunction(screen, 94, qel::Ref32<void>(slot)));
    EXPECT_EQ(*slot, 0) << "not on the focus stack";
    EXPECT_FALSE(qel::UISCREEN_CallFunction(screen, 8, {})) << "another row";
    qel::GetDefaultAllocator()->Free(slot);
}

// ---- the menu screen table and the special screens ----

TEST_F(Screens, TheMenuListBuildsOneHolderPerMenuIdOnce) {
    InstallMenuList({{0, static_cast<int32_t>(kTestId)},
                     {2, static_cast<int32_t>(kOtherId)},
                     {2, static_cast<int32_t>(kTestId)},   // a second entry for 2 loses
                     {54, static_cast<int32_t>(kTestId)},  // no such menu
                     {-1, static_cast<int32_t>(kTestId)},
                     {5, 4242}});                          // a class that is not loaded
    EXPECT_EQ(MenuScreenTable::Get(), nullptr);
    MenuScreenTable::Build();
    ASSERT_TRUE(MenuScreenTable::IsBuilt());
    EXPECT_TRUE(Logged("menu id 54 is not a menu")) << "reported";
    EXPECT_EQ(MenuScreenTable::GetScriptTypeId(0), static_cast<int32_t>(kTestId));
    EXPECT_EQ(MenuScreenTable::GetScriptTypeId(2), static_cast<int32_t>(kOtherId)) << "the first entry wins";
    EXPECT_EQ(MenuScreenTable::Holder(54), nullptr);
    qel::ScriptStdScreen* holder = MenuScreenTable::Holder(2);
    MenuScreenTable::Build();
    EXPECT_EQ(MenuScreenTable::Holder(2), holder) << "building twice makes nothing new";
    // A class that is not loaded leaves its holder empty; nothing acts on it.
    EXPECT_FALSE(MenuScreenTable::CreateWhenMissing(5));
    MenuScreenTable::Open(5);
    EXPECT_EQ(MenuScreenTable::GetScreenObject(5), nullptr);
    // Open and close raise 16 and 17; the object is made once.
    ASSERT_TRUE(MenuScreenTable::CreateWhenMissing(0));
    ScriptObject* screen = MenuScreenTable::GetScreenObject(0);
    ASSERT_TRUE(MenuScreenTable::CreateWhenMissing(0));
    EXPECT_EQ(MenuScreenTable::GetScreenObject(0), screen);
    MenuScreenTable::Open(0);
    MenuScreenTable::CloseAll();
    EXPECT_EQ(Word(screen, 4), 1);
    EXPECT_EQ(Word(screen, 8), 1);
    MenuScreenTable::DestroyAllScreens();
    EXPECT_EQ(MenuScreenTable::GetScreenObject(0), nullptr);
    EXPECT_NE(MenuScreenTable::Holder(0), nullptr) << "the holders stay";
}

TEST_F(Screens, ThePauseScreenOpensModalAndTheHudMenuHoldsTheManagersHudObject) {
    m_bank->pauseScreenClassId = static_cast<int32_t>(kTestId);
    m_bank->hudMenuScreenClassId = static_cast<int32_t>(kOtherId);
    qel::CreateSpecialScreens();
    qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen();
    ASSERT_NE(pause, nullptr);
    pause->Open();   // nothing to open yet
    ASSERT_TRUE(pause->Create());
    pause->Open();
    ASSERT_NE(pause->Root(), nullptr);
    EXPECT_EQ(pause->Root()->modal, 1);
    EXPECT_EQ(Word(pause->Object(), 4), 1);
    pause->Notify();
    pause->Destroy();
    EXPECT_EQ(pause->Object(), nullptr);
    // The options screen has no class: it stays empty.
    EXPECT_FALSE(qel::GetScriptOptionsScreen()->Create());
    qel::ScriptHUDMenu* hud = qel::CreateScriptHUDMenu();
    ASSERT_TRUE(hud->Create());
    EXPECT_EQ(hud->Object(), GetScriptManager()->GetHudScreenObject());
    hud->Destroy();
    EXPECT_EQ(GetScriptManager()->GetHudScreenObject(), nullptr);
}

// The leaderboards menu shows a page on menu 12's screen: the board header
// with the row count, then one row event per row, the marked one flagged.
TEST_F(Screens, TheLeaderboardsPageReachesMenuTwelvesScreenAsHeaderAndRowEvents) {
    InstallMenuList({{12, static_cast<int32_t>(kTestId)}});
    MenuScreenTable::Build();
    UiMenuStateLeaderboards menu(kUiMenuLeaderboards);
    menu.rangeMode = kLeaderboardGlobal;
    menu.markMode = 2;
    const std::vector<Leaderboards_JobPCRead::Entry> page = {{0x0110000100000007ull, 22, 220},
                                                             {0x0110000100000008ull, 21, 210},
                                                             {0x0110000100000009ull, 23, 230}};
    menu.SetRows(page);   // no screen yet: nothing is raised, nothing fails
    ASSERT_TRUE(MenuScreenTable::CreateWhenMissing(kUiMenuLeaderboards));
    auto* screen = dynamic_cast<NsUIScreen*>(MenuScreenTable::GetScreenObject(kUiMenuLeaderboards));
    ASSERT_NE(screen, nullptr);
    SetWord(screen, 44, -1);
    menu.SetRows(page);
    EXPECT_EQ(Word(screen, 36), 3) << "the header's row count";
    EXPECT_EQ(Word(screen, 40), 3) << "one event per row";
    EXPECT_EQ(Word(screen, 44), 2) << "mark mode 2 marks the last row";
}

// ---- screen handles ----

// Leaving the online pause while its yes/no dialog is shown closes the
// dialog; the queued errors stay only on the way to the online save menu.
TEST_F(Screens, LeavingTheOnlinePauseKeepsQueuedErrorsOnlyForTheSaveMenu) {
    m_bank->dialogYesNoClassId = static_cast<int32_t>(kTestId);
    ErrorDisplayManager* errors = CreateErrorDisplayManager(0);
    UiMenuStateOnlinePause pause(kUiMenuOnlinePause);
    for (const int32_t target : {23, 5, 2}) {
        errors->ShowError(0, 100, nullptr, 0);
        errors->ShowError(0, 101, nullptr, 0);
        DialogScreen* yesNo = GetDialogYesNo();
        ASSERT_NE(yesNo, nullptr);
        NsUIScreen* screen = yesNo->Screen();
        ASSERT_NE(screen, nullptr);
        screen->RaiseEvent(qel::kScreenEventOpen);
        ASSERT_NE(screen->Root(), nullptr);
        if (!UI_IsOnFocusStack(screen->Root())) UI_PushFocus(screen->Root());
        ASSERT_TRUE(UI_IsOnFocusStack(screen->Root()));
        EXPECT_TRUE(pause.OnLeave(kUiMenuOnlinePause, target));
        EXPECT_EQ(errors->QueuedCount(), target == 23 ? 2 : 0) << target;
        errors->ClearQueue();
    }
    DestroyErrorDisplayManager();
}

TEST_F(Screens, ClosingADialogAnswersTheModalDialogOnlyWithTheFocus) {
    m_bank->dialogConfirmClassId = static_cast<int32_t>(kTestId);
    UIScreenHandle* confirm = UI_CreateScreenHandle(UIGlobalHandle::kDialogConfirm);
    ASSERT_TRUE(confirm->LoadDialogConfirm());
    EXPECT_FALSE(UIScreenHandle().LoadDialogYesNo()) << "the bank names no yes/no class";
    UIModalDialog& modal = UI_GetModalDialog();
    modal.state = UIModalDialog::kOpen;
    confirm->Close();
    EXPECT_EQ(Word(confirm->Object(), 8), 1) << "the close event";
    EXPECT_EQ(modal.state, UIModalDialog::kOpen) << "without the focus the dialog is not answered";
    Call(confirm->Screen(), 91);
    confirm->Close();
    EXPECT_EQ(modal.state, UIModalDialog::kConfirmed);
    // The result with the focus: code 2 cancels, others give the code - 2.
    modal = UIModalDialog{UIModalDialog::kOpen, 2, 0};
    EXPECT_EQ(confirm->CloseAndGetResult(), 0);
    EXPECT_EQ(modal.state, UIModalDialog::kCancelled);
    EXPECT_EQ(modal.pendingCode, 0);
    modal.pendingCode = 3;
    EXPECT_EQ(confirm->CloseAndGetResult(), 1);
    confirm->Release();
    EXPECT_EQ(confirm->Object(), nullptr);
    EXPECT_EQ(confirm->CloseAndGetResult(), 0) << "nothing to close";
}

// Initial-data records come from compiled script data: one that starts in
// a loaded image and runs past its end builds nothing, and is reported once.
TEST_F(Screens, ARecordRunningPastItsScriptImageBuildsNothing) {
    const qel::ScriptType* type = Type(kTestId);
    const uint8_t* end = type->GetImageBytes() + type->GetImageSize();
    const qel::NativeTypeRow row{"game/script/ui/ui", "uiintproperty", "NtUIIntProperty", 8, 4, 1, false};
    qel::NtUIPropertyScriptType ints(row, qel::UIPropertyValueKind::Int);
    qel::NtUIPropertyScriptType bools(row, qel::UIPropertyValueKind::Bool);
    qel::NtUIWrapperScriptType bitmap(row, qel::UIWrapperKind::Bitmap);
    auto* values = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(32, qel::kMemTagMisc));
    auto* flags = reinterpret_cast<qel::NtUIHandle*>(values);
    auto* one = reinterpret_cast<qel::NtUIHandle*>(values + 8);
    auto* widget = reinterpret_cast<qel::NtUIWrapper*>(values + 16);

    ints.ConstructValue(flags, end - 8);        // 24 bytes from 8 before the end
    bitmap.ConstructValue(widget, end - 0x40);  // the widget base alone is 0x5c
    bools.ConstructValue(one, end - 1);         // one byte: it fits
    EXPECT_TRUE(flags->object.IsNull());
    EXPECT_EQ(flags->external, 0) << "an empty value, owned, as without a record";
    EXPECT_TRUE(widget->widget.IsNull());
    EXPECT_FALSE(one->object.IsNull());
    EXPECT_TRUE(Logged("runs past the end of its script image"));
    size_t reports = 0;
    for (const std::string& l : CapturedLog()) reports += l.find("runs past the end") != std::string::npos;
    EXPECT_EQ(reports, 1u);

    ints.DestructValue(flags);
    bools.DestructValue(one);
    bitmap.DestructValue(widget);
    qel::GetDefaultAllocator()->Free(values);
}

// A property handle of the root carries its type: a native of another
// property type refuses it (a float written into a bool property would run
// past it), one of its own type or class takes it.
TEST_F(Screens, ARootPropertyHandleIsTakenOnlyByNativesOfItsType) {
    using K = qel::UIPropertyValueKind;
    NsUIScreen* screen = Make(kTestId);
    qel::ScriptUIScreen* root = screen->Root();
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
    std::memset(block, 0, 64);
    auto* hidden = reinterpret_cast<qel::NtUIHandle*>(block);
    auto* flags = reinterpret_cast<qel::NtUIHandle*>(block + 8);
    Call(screen, 78, {}, qel::Ref32<void>(hidden));
    Call(screen, 80, {}, qel::Ref32<void>(flags));
    const qel::NativeTypeRow row{"game/script/ui/ui", "uiproperty", "NtUIFloatProperty", 8, 4, 1, false};
    qel::NtUIPropertyScriptType floats(row, K::Float), bools(row, K::Bool), textures(row, K::Texture);
    auto* f = reinterpret_cast<qel::NtUIHandle*>(block + 16);
    auto* b = reinterpret_cast<qel::NtUIHandle*>(block + 24);
    auto* t = reinterpret_cast<qel::NtUIHandle*>(block + 32);
    floats.ConstructValue(f, nullptr);
    bools.ConstructValue(b, nullptr);
    textures.ConstructValue(t, nullptr);
    auto call = [&](K kind, uint32_t index, qel::NtUIHandle* self, std::vector<uint32_t> args) {
        auto* result = reinterpret_cast<uint32_t*>(block + 48);
        *result = 0xAB;
        qel::GetNativeFunction(qel::UIPropertyNatives(kind)[index].second)
            .immediate(reinterpret_cast<ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                       qel::Ref32<void>(result));
        return *result;
    };
    const uint32_t hiddenRef = qel::ArenaOffsetOf(hidden), flagsRef = qel::ArenaOffsetOf(flags);
    call(K::Float, 2, f, {0x3F800000u});   // 1.0
    call(K::Float, 6, f, {hiddenRef});     // Bind
    EXPECT_EQ(call(K::Float, 0, hidden, {hiddenRef}), 0xABu) << "IsSame on a bool handle: no answer";
    EXPECT_FALSE(root->Hidden().Value()) << "a float property does not drive a bool one";
    call(K::Bool, 2, b, {1});
    call(K::Bool, 5, b, {hiddenRef});      // Bind
    EXPECT_TRUE(root->Hidden().Value());
    call(K::Texture, 2, t, {0x180});
    call(K::Texture, 6, t, {flagsRef});    // Bind: the texture and int properties share their class
    EXPECT_EQ(root->Flags().Value(), 0x180);
    floats.DestructValue(f);
    bools.DestructValue(b);
    textures.DestructValue(t);
    qel::GetDefaultAllocator()->Free(block);
}

// ---- property members under reserved symbols ----

// A screen class whose members carry the reserved symbols: bool members at
// 8 (modal), 16 (focus notice) and 24 (third byte), int members at 32
// (flags) and 40 (no symbol), Vector3 members at 48 (size) and 56 (pivot),
// a colour member at 64 (disabled colour).
constexpr uint32_t kReservedId = 2704;

class ReservedMembers : public Screens {
protected:
    void LoadTypes(uint32_t rows) override {
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        ScriptTypeBuilder t(kReservedId, 7, 3);
        t.Name("reservedscreen").PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId);
        t.States({0}).DataSize(72);
        const std::pair<uint16_t, uint16_t> members[] = {
            {8, qel::kUIMemberModal}, {16, qel::kUIMemberFocusNotice}, {24, qel::kUIMemberScreenFlag},
            {32, qel::kUIMemberFlags}, {40, 0}, {48, qel::kUIMemberSize}, {56, qel::kUIMemberPivot},
            {64, qel::kUIMemberDisabledColour}};
        for (const auto& [offset, symbol] : members) {
            ScriptSpec spec = ScriptSpec::Kind(I);
            spec.id = symbol;
            t.Member(ScriptMember{spec, offset, {}});
        }
        Load({Build(core), Build(ScreenBase(rows)), Build(t)});
    }
    qel::NtUIHandle* At(ScriptObject* o, uint32_t offset) {
        return reinterpret_cast<qel::NtUIHandle*>(o->GetData() + offset);
    }
    qel::NtUIPropertyScriptType& Type(qel::UIPropertyValueKind kind) {
        const qel::NativeTypeRow row{"game/script/ui/ui", "uiproperty", "NtUIIntProperty", 8, 4, 1, false};
        auto& t = m_types[static_cast<size_t>(kind)];
        if (!t) t = std::make_unique<qel::NtUIPropertyScriptType>(row, kind);
        return *t;
    }
    // Constructs a member from `record` and starts it on `owner`.
    void Start(ScriptObject* owner, ScriptObject* data, uint32_t offset, qel::UIPropertyValueKind kind,
               const void* record) {
        Type(kind).ConstructValue(At(data, offset), record);
        Type(kind).StartMember(At(data, offset), owner, nullptr);
        m_started.emplace_back(At(data, offset), kind);
    }
    void TearDown() override {
        for (const auto& [h, kind] : m_started) Type(kind).DestructValue(h);
        Screens::TearDown();
    }
    std::unique_ptr<qel::NtUIPropertyScriptType> m_types[10];
    std::vector<std::pair<qel::NtUIHandle*, qel::UIPropertyValueKind>> m_started;
};

TEST_F(ReservedMembers, StartedMembersUnderReservedSymbolsDriveTheRoot) {
    using K = qel::UIPropertyValueKind;
    NsUIScreen* screen = Make(kReservedId);
    ASSERT_NE(screen, nullptr);
    qel::ScriptUIScreen* root = screen->Root();
    root->screenFlag = 1;
    const uint8_t on = 1, off = 0;
    Start(screen, screen, 8, K::Bool, &on);
    Start(screen, screen, 16, K::Bool, nullptr);   // holds no property: nothing
    Start(screen, screen, 24, K::Bool, &off);
    EXPECT_EQ(root->modal, 1);
    EXPECT_EQ(root->focusNotice, 0);
    EXPECT_EQ(root->screenFlag, 0) << "the current value is copied, false too";
    EXPECT_EQ(static_cast<qel::UIPropertyBool*>(At(screen, 8)->object.Get())->Owner(), nullptr);

    const uint32_t flags[6] = {0, 0x80, 0, 0, 0, 0};
    const uint32_t plain[6] = {0, 7, 0, 0, 0, 0};
    Start(screen, screen, 32, K::Int, flags);
    Start(screen, screen, 40, K::Int, plain);
    EXPECT_TRUE(root->IsInLayer1()) << "the flags member drives the root's flags at once";
    auto* flagsMember = static_cast<qel::UIPropertyInt*>(At(screen, 32)->object.Get());
    flagsMember->Set(0x100);
    EXPECT_EQ(root->Flags().Value(), 0x100) << "and follows later changes";
    EXPECT_EQ(flagsMember->Owner(), root);
    EXPECT_EQ(static_cast<qel::UIPropertyInt*>(At(screen, 40)->object.Get())->Owner(), root);
    EXPECT_EQ(root->Flags().Value(), 0x100) << "a member without a symbol drives nothing";

    const float size[3] = {0.25f, 0.5f, 0.0f}, pivot[3] = {0.0f, 1.0f, 0.0f};
    const uint32_t grey = 0xFF336699u;
    const qel::Vector3 position = root->Position().Value();
    const qel::Vector4 colour = root->Colour().Value();
    Start(screen, screen, 48, K::Vec3, size);
    Start(screen, screen, 56, K::Vec3, pivot);
    Start(screen, screen, 64, K::Colour, &grey);
    EXPECT_FLOAT_EQ(root->Size().Value().y, 0.5f);
    EXPECT_FLOAT_EQ(root->Pivot().Value().y, 1.0f);
    EXPECT_FLOAT_EQ(root->Position().Value().y, position.y) << "untouched";
    EXPECT_FLOAT_EQ(root->DisabledColour().Value().x, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(root->Colour().Value().x, colour.x) << "untouched";
}

TEST_F(ReservedMembers, AMemberOfAnObjectThatIsNoScreenIsLeftAlone) {
    using K = qel::UIPropertyValueKind;
    NsUIScreen* screen = Make(kReservedId);
    NsUIScreen* other = Make(kReservedId);
    const uint8_t on = 1;
    const uint32_t flags[6] = {0, 0x80, 0, 0, 0, 0};
    const int32_t rootFlags = screen->Root()->Flags().Value();
    // The owner is no screen: nothing; the data of another object at the
    // offsets: no member descriptor of the owner is found there.
    Start(nullptr, screen, 8, K::Bool, &on);
    Start(screen, other, 32, K::Int, flags);
    EXPECT_EQ(screen->Root()->modal, 0);
    EXPECT_EQ(screen->Root()->Flags().Value(), rootFlags);
    EXPECT_EQ(static_cast<qel::UIPropertyInt*>(At(other, 32)->object.Get())->Owner(), screen->Root())
        << "every int member gets the root as owner";
}

// ---- style sources named by member paths ----

// A screen class with three bitmap members: at 8 the style source (symbol
// 0x1234; size (0.3, 0.4, 0), green), at 20 a bitmap whose style path names
// it, at 32 one whose path names a symbol no member has.
constexpr uint32_t kBitmapId = 2705, kStyledId = 2706;

class StyleSources : public Screens {
protected:
    void LoadTypes(uint32_t rows) override {
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        ScriptTypeBuilder bitmap(kBitmapId, 2, 2);
        bitmap.Name("uibitmap").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(12);
        ScriptTypeBuilder t(kStyledId, 7, 4);
        t.Name("styledscreen").PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId);
        t.Dependency(kBitmapId).States({0}).DataSize(56);
        auto record = [](const char* path) {
            std::vector<datagen::ScriptInitial> words(59, datagen::ScriptInitial::Word(0));
            const float size[3] = {0.3f, 0.4f, 0.0f};
            for (int i = 0; i < 3; ++i) words[13 + i] = datagen::ScriptInitial::Float(size[i]);
            words[19] = datagen::ScriptInitial::Word(0xFF00FF00u);   // +0x4c normal colour
            if (path != nullptr) {
                for (int i = 0; i < 3; ++i) words[13 + i] = datagen::ScriptInitial::Float(0.1f);
                words[19] = datagen::ScriptInitial::Word(0xFFFFFFFFu);
                words[56] = datagen::ScriptInitial::Word(1);                  // +0xe0 style-source flag
                words[57] = datagen::ScriptInitial::Word(1);                  // +0xe4 one symbol
                words[58] = datagen::ScriptInitial::Text(path);               // +0xe8 the symbols
            }
            return datagen::ScriptInitial::Record(words);
        };
        ScriptSpec source = ScriptSpec::Native(kBitmapId);
        source.id = 0x1234;
        t.Member(ScriptMember{source, 8, record(nullptr)});
        t.Member(ScriptMember{ScriptSpec::Native(kBitmapId), 20, record("\x34\x12")});
        t.Member(ScriptMember{ScriptSpec::Native(kBitmapId), 32, record("\x99\x77")});
        // At 44 a bitmap with animation blocks: select holds one entry in
        // the image, deselect none, enable two, and disable one whose list
        // lies outside every image.
        std::vector<datagen::ScriptInitial> animated(59, datagen::ScriptInitial::Word(0));
        auto list = [&](uint32_t block, uint32_t kind, uint32_t count, datagen::ScriptInitial entries) {
            animated[24 + block * 8 + kind * 2] = datagen::ScriptInitial::Word(count);
            animated[25 + block * 8 + kind * 2] = std::move(entries);
        };
        list(0, 0, 1, datagen::ScriptInitial::Text("entry-of-16-byte"));
        list(2, 1, 2, datagen::ScriptInitial::Text("two entries of sixteen bytes each"));
        list(3, 0, 1, datagen::ScriptInitial::Word(8));
        t.Member(ScriptMember{ScriptSpec::Native(kBitmapId), 44, datagen::ScriptInitial::Record(animated)});
        for (uint32_t offset : {8u, 20u, 32u, 44u}) t.NativeMember(kBitmapId, offset);
        Load({Build(core), Build(ScreenBase(rows)), Build(bitmap), Build(t)});
    }
    static qel::UIWidgetBase* WidgetAt(ScriptObject* o, uint32_t offset) {
        return reinterpret_cast<qel::NtUIWrapper*>(o->GetData() + offset)->widget.Get();
    }
};

TEST_F(StyleSources, AStylePathCopiesTheNamedMembersWidgetBaseWhenTheScreenStarts) {
    NsUIScreen* screen = Make(kStyledId);
    ASSERT_NE(screen, nullptr);
    screen->StartObject();
    qel::UIWidgetBase* source = WidgetAt(screen, 8);
    qel::UIWidgetBase* styled = WidgetAt(screen, 20);
    qel::UIWidgetBase* unresolved = WidgetAt(screen, 32);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(styled, nullptr);
    ASSERT_NE(unresolved, nullptr);
    for (qel::UIWidgetBase* w : {source, styled, unresolved}) EXPECT_EQ(w->Parent(), screen->Root());
    EXPECT_FLOAT_EQ(styled->Size().Value().y, 0.4f);
    EXPECT_FLOAT_EQ(styled->Colour().Value().x, 0.0f) << "green, from the source";
    EXPECT_FLOAT_EQ(unresolved->Size().Value().y, 0.1f) << "a path that names nothing copies nothing";
    EXPECT_FLOAT_EQ(unresolved->Colour().Value().x, 1.0f);
}

TEST_F(StyleSources, AnimationBlocksWithEntriesGiveTheWidgetAnimationsOwnedByTheRoot) {
    NsUIScreen* screen = Make(kStyledId);
    ASSERT_NE(screen, nullptr);
    screen->StartObject();
    qel::UIWidgetBase* w = WidgetAt(screen, 44);
    ASSERT_NE(w, nullptr);
    using A = qel::UIStateAnimation;
    for (A slot : {A::kSelect, A::kEnable}) {
        qel::UIAnimation* animation = w->GetStateAnimation(slot);
        ASSERT_NE(animation, nullptr) << static_cast<int>(slot);
        EXPECT_EQ(animation->owner, screen->Root());
        EXPECT_EQ(animation->notify, 1) << "tells the root when it finishes";
    }
    EXPECT_EQ(w->GetStateAnimation(A::kDeselect), nullptr) << "a block without entries";
    EXPECT_EQ(w->GetStateAnimation(A::kDisable), nullptr) << "a list outside the image binds nothing";
    EXPECT_EQ(WidgetAt(screen, 8)->GetStateAnimation(A::kSelect), nullptr);
}

// ---- a menu whose initial entries pass through a native getter ----

// A screen class with a menu at 8 and an on/off item at 16 (symbol 0x2001).
// The menu's first initial entry names the item and then its AsMenuItem
// getter (function id 0x2002); the second names a member the class lacks.
constexpr uint32_t kMenuTypeId = 2710, kBoolItemTypeId = 2711, kItemTypeId = 2712, kMenuScreenId = 2713;
constexpr uint16_t kItemSymbol = 0x2001, kAsItemSymbol = 0x2002;

class MenuPaths : public Screens {
protected:
    void LoadTypes(uint32_t rows) override {
        ScriptTypeBuilder core(kCoreId, 1, 1);
        core.Name("corebase").PackagePath("game/script/core/core").States({0}).DataSize(4);
        auto valueType = [](uint32_t id, uint16_t number, const char* name, uint32_t functions) {
            ScriptTypeBuilder b(id, 2, number);
            b.Name(name).PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(8);
            for (uint32_t row = 0; row < functions; ++row) {
                datagen::ScriptFunctionSpec f = datagen::NativeFunctionSpec(8, static_cast<uint16_t>(row));
                if (id == kBoolItemTypeId && row == 1) {
                    f.functionId = kAsItemSymbol;
                    f.returnType = ScriptSpec::Native(kItemTypeId);
                }
                b.Function(f);
            }
            return b;
        };
        ScriptTypeBuilder menu = valueType(kMenuTypeId, 5, "uimenu", 72);
        ScriptTypeBuilder item = valueType(kItemTypeId, 7, "uimenuitem", 15);
        ScriptTypeBuilder boolItem = valueType(kBoolItemTypeId, 6, "uimenuboolitem", 22);
        boolItem.Dependency(kItemTypeId);
        ScriptTypeBuilder t(kMenuScreenId, 7, 9);
        t.Name("menuscreen").PackagePath("test/script/test/test").Base(kScreenId).Dependency(kScreenId);
        t.Dependency(kMenuTypeId).Dependency(kBoolItemTypeId).States({0}).DataSize(32);
        std::vector<datagen::ScriptInitial> record(31, datagen::ScriptInitial::Word(0));
        record[26] = datagen::ScriptInitial::Word(2);  // +0x68 two initial entries
        using datagen::ScriptInitial;
        record[27] = ScriptInitial::Record({ScriptInitial::Word(2), ScriptInitial::Word(0),
                                            ScriptInitial::Word(kItemSymbol | uint32_t{kAsItemSymbol} << 16),
                                            ScriptInitial::Word(2), ScriptInitial::Word(0),
                                            ScriptInitial::Word(0x2003u | uint32_t{kAsItemSymbol} << 16)});
        t.Member(ScriptMember{ScriptSpec::Native(kMenuTypeId), 8, ScriptInitial::Record(record)});
        ScriptSpec itemSpec = ScriptSpec::Native(kBoolItemTypeId);
        itemSpec.id = kItemSymbol;
        // The item at 16 is on, its label blue; the one at 24 (label text 7)
        // names it as its style source.
        std::vector<ScriptInitial> source(32, ScriptInitial::Word(0));
        source[14] = ScriptInitial::Word(0xFF0000FFu);  // +0x38 label colour
        source[29] = ScriptInitial::Word(0x00010000u);  // +0x76 value
        t.Member(ScriptMember{itemSpec, 16, ScriptInitial::Record(source)});
        std::vector<ScriptInitial> styled(32, ScriptInitial::Word(0));
        styled[28] = ScriptInitial::Word(7);            // +0x70 label text id
        styled[29] = ScriptInitial::Word(0x01000000u);  // +0x77 style-source flag
        styled[30] = ScriptInitial::Word(1);            // +0x78 one symbol
        styled[31] = ScriptInitial::Text("\x01\x20");    // the symbols
        t.Member(ScriptMember{ScriptSpec::Native(kBoolItemTypeId), 24, ScriptInitial::Record(styled)});
        t.NativeMember(kMenuTypeId, 8).NativeMember(kBoolItemTypeId, 16).NativeMember(kBoolItemTypeId, 24);
        Load({Build(core), Build(ScreenBase(rows)), Build(item), Build(menu), Build(boolItem), Build(t)});
    }
    static qel::UIWidgetBase* HandleWidget(ScriptObject* o, uint32_t offset) {
        return reinterpret_cast<qel::Ref32<qel::UIWidgetBase>*>(o->GetData() + offset)->Get();
    }
};

TEST_F(MenuPaths, InitialEntriesFollowDataMembersAndThenNativeGetters) {
    NsUIScreen* screen = Make(kMenuScreenId);
    ASSERT_NE(screen, nullptr);
    screen->StartObject();
    auto* menu = dynamic_cast<qel::UIMenuWdgt*>(HandleWidget(screen, 8));
    qel::UIWidgetBase* item = HandleWidget(screen, 16);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menu->Parent(), screen->Root());
    EXPECT_EQ(menu->EntryCount(), 1) << "the path naming no member is skipped";
    EXPECT_EQ(static_cast<qel::UIWidgetBase*>(menu->GetEntry(0)), item);
    EXPECT_EQ(item->Parent(), menu);
}

TEST_F(MenuPaths, AnOnOffItemTakesTheLookAndValueOfItsStyleSource) {
    NsUIScreen* screen = Make(kMenuScreenId);
    ASSERT_NE(screen, nullptr);
    screen->StartObject();
    auto* styled = dynamic_cast<qel::UIMenuBoolItem*>(HandleWidget(screen, 24));
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->Parent(), screen->Root());
    EXPECT_TRUE(styled->Value().Value()) << "the source's value";
    EXPECT_FLOAT_EQ(styled->Label()->Colour().Value().z, 1.0f) << "the source's blue label";
    EXPECT_FLOAT_EQ(styled->Label()->Colour().Value().x, 0.0f);
    EXPECT_EQ(styled->Label()->GetTextValue(), 7) << "its own text";
}

// ---- a class whose events lie past its function table ----

class ShortScreens : public Screens {
protected:
    void LoadTypes(uint32_t) override { Screens::LoadTypes(40); }
};

TEST_F(ShortScreens, EventsPastTheFunctionTableRaiseNothingAndAreReportedOnce) {
    NsUIScreen* screen = Make(kTestId);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(Logged("has no function")) << "reported at the binding";
    size_t reports = 0;
    for (const std::string& l : CapturedLog()) reports += l.find("has no function") != std::string::npos;
    EXPECT_EQ(reports, 1u);
    screen->Root()->Update();   // function 63: past the table
    const uint32_t ids[2] = {1, 2};
    screen->RaiseEvent(qel::kScreenEventMenuEntered, 2, ids);
    EXPECT_EQ(Word(screen, 24), 0);
    EXPECT_EQ(Word(screen, 28), 0);
    screen->Root()->Open();   // 16 lies inside the table
    EXPECT_EQ(Word(screen, 4), 1);
}

// The partner's word on a pop-up acts only on a popup whose screen is on top
// of the focus stack: objective state 0 and tutorial state 0 close it,
// tutorial state 2 takes it out of the popup list; other states do nothing.
// The top screen's third byte is the controller-state lock.
TEST_F(Screens, ThePartnersPopupStatesActOnlyOnThePopupOnTopAndTheTopScreensFlagIsTheControllerLock) {
    NsUIScreen* popup = Make(kTestId);
    NsUIScreen* other = Make(kOtherId);
    GetNamedObjectList().Add("hint", popup, 1, 0.0f);
    Call(popup, 91);
    Call(other, 91);
    UI_TakeObjectivePopupState(0);
    UI_TakeTutorialPopupState(0);
    EXPECT_EQ(Word(popup, 8), 0) << "the popup is not on top";
    EXPECT_EQ(Word(other, 8), 0) << "the top screen is no popup";

    Call(popup, 91);
    const struct {
        bool tutorial;
        uint8_t state;
        int32_t closes;
        size_t popups;
    } cases[] = {{false, 1, 0, 1}, {false, 2, 0, 1}, {false, 0, 1, 1}, {true, 1, 1, 1},
                 {true, 0, 2, 1}, {true, 3, 2, 1}, {true, 2, 2, 0}, {true, 0, 2, 0}};
    for (const auto& c : cases) {
        if (c.tutorial)
            UI_TakeTutorialPopupState(c.state);
        else
            UI_TakeObjectivePopupState(c.state);
        EXPECT_EQ(Word(popup, 8), c.closes) << c.tutorial << " " << int{c.state};
        EXPECT_EQ(GetNamedObjectList().Count(), c.popups) << c.tutorial << " " << int{c.state};
    }

    EXPECT_FALSE(UI_ActiveScreenHoldsControllerStateLock());
    Call(popup, 105, {1});
    EXPECT_TRUE(UI_ActiveScreenHoldsControllerStateLock());
    Call(other, 91);
    EXPECT_FALSE(UI_ActiveScreenHoldsControllerStateLock()) << "only the top screen's byte counts";
    Call(popup, 95);
    Call(other, 95);
    EXPECT_FALSE(UI_ActiveScreenHoldsControllerStateLock()) << "no screen shown";
    DestroyNamedObjectList();
}

}  // namespace
}  // namespace scripttest
