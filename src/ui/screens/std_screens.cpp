/*
 * Ties script screen objects to long-lived native holders, so a screen can be created, opened,
 * closed and destroyed repeatedly while its holder stays in place. A holder resolves its type id
 * to a script type, makes the object, roots it against collection and passes open and close
 * requests on as script events. The HUD holder differs in that its object lives in the script
 * manager, so it overrides the object access and the base operations follow. The special screens
 * sit in file globals and the menu screens in a table indexed by menu id. The table must be built
 * before its per-id calls have an effect, and destroying it allows it to be built again.
 */
#include "ui/screens/std_screens.h"

#include <memory>
#include <new>
#include <type_traits>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/menu_list_bank.h"
#include "data/objects/object_tracker.h"
#include "render/backend/pc_render_device.h"
#include "script/garbage_collector.h"
#include "script/script_image.h"
#include "script/script_manager.h"
#include "script/script_section.h"
#include "script/script_type.h"
#include "script/ui_screen.h"

namespace qel {

namespace {

// Maps a zero id to -1, the holders' mark for no type. Such a holder still exists, but its Create
// returns false and its events go nowhere.
int32_t BankClass(GeneralBankScreen screen) {
    const auto* bank = static_cast<const GeneralBankRecord*>(GetGlobalBanks().general.data);
    const int32_t id = GeneralBank_ScreenClassId(bank, screen);
    return id != 0 ? id : -1;
}

std::unique_ptr<ScriptPauseScreen> g_pause;
std::unique_ptr<ScriptOptionsScreen> g_options;
std::unique_ptr<ScriptLoadScreen> g_load;
std::unique_ptr<ScriptEndLevelScreen> g_endLevel;
std::unique_ptr<ScriptInfoScreen> g_info;
std::unique_ptr<ScriptObjectiveScreen> g_objectives;
std::unique_ptr<ScriptHUDMenu> g_hud;

// Destroy has to come before the reset: the holder's destructor only drops the root and would
// leave the screen object without its stop call. The call is virtual, so the HUD holder takes its
// own path through the script manager.
template <class T>
void DestroyHolder(std::unique_ptr<T>& holder) {
    if (!holder) return;
    holder->Destroy();
    holder.reset();
}

}  // namespace

ScriptType* ScriptStdScreen::GetScriptType() const {
    // Tested before the cast, which would turn -1 into 4294967295 and look that up as an id.
    if (m_typeId == -1) return nullptr;
    return ScriptSection::FindScriptType(static_cast<uint32_t>(m_typeId));
}

void ScriptStdScreen::ReleaseObject() { m_object.Release(); }

// Does not check for an object already held, so call it only when there is none, as
// CreateWhenMissing does. On failure the holder keeps what it had.
bool ScriptStdScreen::Create() {
    ScriptType* type = GetScriptType();
    ScriptManager* scripts = GetScriptManager();
    if (type == nullptr || scripts == nullptr) return false;
    ScriptObject* object = scripts->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    if (object == nullptr) return false;
    // Rooted before it starts, so that a collection during the start cannot take the new object.
    m_object.Assign(object);
    object->StartObject();
    return true;
}

// The object is stopped while the root still holds it, and the pointer is not used after the
// release. With no object it returns early, so a repeated call neither stops anything nor asks for
// another collection.
void ScriptStdScreen::Destroy() {
    ScriptObject* object = Object();
    if (object == nullptr) return;
    object->StopObject();
    ReleaseObject();
    GC_RequestFullCollection(true);
}

void ScriptStdScreen::Open() {
    // Screen() is a dynamic cast of the held object, so both a missing object and one of another
    // class skip the event.
    if (NsUIScreen* screen = Screen()) screen->RaiseEvent(kScreenEventOpen);
}

void ScriptStdScreen::Close() {
    if (NsUIScreen* screen = Screen()) screen->RaiseEvent(kScreenEventClose);
}

void ScriptStdScreen::Hide() {
    if (NsUIScreen* screen = Screen()) screen->Hide();
}

void ScriptStdScreen::Show() {
    if (NsUIScreen* screen = Screen()) screen->Show();
}

void ScriptStdScreen::Notify() {
    if (NsUIScreen* screen = Screen()) screen->RaiseEvent(kScreenEventStdNotify);
}

void ScriptStdScreen::OpenModal() {
    NsUIScreen* screen = Screen();
    if (screen == nullptr) return;
    // Set before the event because the open script may push the root onto the focus stack, and the
    // focus operations look at this byte to find the exclusive input root. A screen without a root
    // still gets its event.
    if (screen->Root() != nullptr) screen->Root()->modal = 1;
    screen->RaiseEvent(kScreenEventOpen);
}

ScriptPauseScreen::ScriptPauseScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kPause)) {}
ScriptOptionsScreen::ScriptOptionsScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kOptions)) {}
ScriptLoadScreen::ScriptLoadScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kLoad)) {}
ScriptEndLevelScreen::ScriptEndLevelScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kEndLevel)) {}
ScriptInfoScreen::ScriptInfoScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kInfo)) {}
ScriptObjectiveScreen::ScriptObjectiveScreen() : ScriptStdScreen(BankClass(GeneralBankScreen::kObjectives)) {}
ScriptHUDMenu::ScriptHUDMenu() : ScriptStdScreen(BankClass(GeneralBankScreen::kHudMenu)) {}

// Screen, Root and IsShown, and with them the inherited Open, Close, Show, Hide and Notify, go
// through this virtual, so overriding it redirects them all to the manager's object. The base's
// own root stays unused here.
ScriptObject* ScriptHUDMenu::Object() const {
    ScriptManager* scripts = GetScriptManager();
    return scripts != nullptr ? scripts->GetHudScreenObject() : nullptr;
}

bool ScriptHUDMenu::Create() {
    ScriptManager* scripts = GetScriptManager();
    return scripts != nullptr && ScriptTypeId() != -1 && scripts->CreateHudScreenObject(static_cast<uint32_t>(ScriptTypeId()));
}

void ScriptHUDMenu::ReleaseObject() {
    if (ScriptManager* scripts = GetScriptManager()) scripts->SetHudScreenObject(nullptr);
}

// Replaces the base sequence entirely: the manager releases its object, and only the collection
// request is the same.
void ScriptHUDMenu::Destroy() {
    ScriptManager* scripts = GetScriptManager();
    if (scripts == nullptr || scripts->GetHudScreenObject() == nullptr) return;
    scripts->ReleaseHudScreenObject();
    GC_RequestFullCollection(true);
}

// The HUD's screen functions go to the script manager's HUD screen object
// (the holder's object) through the HUD event path every HUD event takes.
void ScriptHUDMenu::RequestRefresh() { UISCREEN_RaiseHudEvent(kHudEventRefresh, 0, nullptr); }

void ScriptHUDMenu::Reset() { UISCREEN_RaiseHudEvent(kHudEventReset, 0, nullptr); }

void ScriptHUDMenu::FireLevelsChanged(int32_t which) {
    const uint32_t word = static_cast<uint32_t>(which);
    UISCREEN_RaiseHudEvent(kHudEventLevelsChanged, 1, &word);
}

ScriptPauseScreen* GetScriptPauseScreen() { return g_pause.get(); }
ScriptOptionsScreen* GetScriptOptionsScreen() { return g_options.get(); }
ScriptLoadScreen* GetScriptLoadScreen() { return g_load.get(); }
ScriptEndLevelScreen* GetScriptEndLevelScreen() { return g_endLevel.get(); }
ScriptInfoScreen* GetScriptInfoScreen() { return g_info.get(); }
ScriptObjectiveScreen* GetScriptObjectiveScreen() { return g_objectives.get(); }
ScriptHUDMenu* GetScriptHUDMenu() { return g_hud.get(); }
// A failed allocation returns null and leaves the global empty, so the next call tries again.
ScriptHUDMenu* CreateScriptHUDMenu() {
    if (!g_hud) g_hud.reset(new (std::nothrow) ScriptHUDMenu());
    return g_hud.get();
}
// Makes holders only, no script objects. Existing holders are kept, so a repeated call fills just
// the gaps left by a failed allocation or an earlier destroy.
void CreateSpecialScreens() {
    auto make = [](auto& holder) {
        using T = typename std::remove_reference_t<decltype(holder)>::element_type;
        if (!holder) holder.reset(new (std::nothrow) T());
    };
    make(g_load);
    make(g_pause);
    make(g_info);
    make(g_objectives);
    make(g_endLevel);
    make(g_options);
}
void DestroyHudMenuScreen() { DestroyHolder(g_hud); }
void DestroyPauseScreen() { DestroyHolder(g_pause); }
void DestroyOptionsScreen() { DestroyHolder(g_options); }
void DestroyLoadScreen() { DestroyHolder(g_load); }
void DestroyEndLevelScreen() { DestroyHolder(g_endLevel); }
void DestroyInfoScreen() { DestroyHolder(g_info); }
void DestroyObjectiveScreen() { DestroyHolder(g_objectives); }

}  // namespace qel

namespace MenuScreenTable {
namespace {

constexpr int32_t kMenuCount = 54;
// Owning pointers, freed in Destroy; a slot without a holder is null.
qel::ScriptStdScreen* g_holders[kMenuCount] = {};
// Kept apart from the slots because a table built from an empty list is still built.
bool g_built = false;

// The special screens other than the HUD menu, in the order they are closed
// and destroyed.
template <class F>
void EachSpecial(F f) {
    using namespace qel;
    for (ScriptStdScreen* s : std::initializer_list<ScriptStdScreen*>{
             g_load.get(), g_pause.get(), g_info.get(), g_endLevel.get(), g_options.get()})
        if (s != nullptr) f(s);
}

}  // namespace

qel::ScriptStdScreen** Get() { return g_built ? g_holders : nullptr; }

// Without a bank entry the count stays 0 and the table is marked built with no menu holders; a
// later call does not retry until Destroy has run. For entries with menu ids 7, 60 and 7, the
// first makes the holder, the second is logged and skipped, and the third is ignored.
void Build() {
    using namespace qel;
    if (g_built) return;
    CreateSpecialScreens();
    const GlobalBank& bank = GetGlobalBanks().menuList;
    uint32_t count = 0;
    const MenuListEntry* entries =
        bank.entry != nullptr ? MenuListBank_Entries(bank.data, bank.entry->dataSize, &count) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const MenuListEntry& e = entries[i];
        if (e.menuId < 0 || e.menuId >= kMenuCount) {
            QEL_DPRINTF(g_dcUILog, "menulistbank entry %u: menu id %d is not a menu (0-53), skipped\n", i, e.menuId);
            continue;
        }
        if (g_holders[e.menuId] != nullptr) continue;
        g_holders[e.menuId] = new (std::nothrow) ScriptStdScreen(e.scriptTypeId);
    }
    g_built = true;
}

bool IsBuilt() { return g_built; }

void Destroy() {
    using namespace qel;
    if (!g_built) return;
    DestroyLoadScreen();
    DestroyPauseScreen();
    DestroyInfoScreen();
    DestroyObjectiveScreen();
    DestroyEndLevelScreen();
    DestroyOptionsScreen();
    // Taken by reference so the slot itself is cleared; a stale pointer would be returned by
    // Holder and would make the next Build skip that id.
    for (ScriptStdScreen*& holder : g_holders) {
        if (holder == nullptr) continue;
        holder->Destroy();
        delete holder;
        holder = nullptr;
    }
    g_built = false;
}

// Only raises close events; the objects and holders remain.
void CloseAll() {
    EachSpecial([](qel::ScriptStdScreen* s) { s->Close(); });
    for (qel::ScriptStdScreen* holder : g_holders)
        if (holder != nullptr) holder->Close();
}

void DestroyAllScreens() {
    using namespace qel;
    if (g_load) g_load->Destroy();
    // This and the pause block are cleared even when there is no load holder.
    GetRenderDevice().SetLoading(false);
    SetPauseBlocked(false);
    for (ScriptStdScreen* s : std::initializer_list<ScriptStdScreen*>{g_pause.get(), g_info.get(), g_endLevel.get(),
                                                                      g_options.get()})
        if (s != nullptr) s->Destroy();
    for (ScriptStdScreen* holder : g_holders)
        if (holder != nullptr) holder->Destroy();
}

// The shared range check of the per-id calls: -1 and 54 give null, as does an empty slot.
qel::ScriptStdScreen* Holder(int32_t id) { return id >= 0 && id < kMenuCount ? g_holders[id] : nullptr; }

bool IsShown(int32_t id) {
    const qel::ScriptStdScreen* holder = Holder(id);
    return holder != nullptr && holder->IsShown();
}

// An existing object counts as success and is not started again. The result comes from looking at
// the object afterwards, not from Create's return value.
bool CreateWhenMissing(int32_t id) {
    qel::ScriptStdScreen* holder = Holder(id);
    if (holder == nullptr) return false;
    if (holder->Object() == nullptr) holder->Create();
    return holder->Object() != nullptr;
}

void Open(int32_t id) {
    if (qel::ScriptStdScreen* holder = Holder(id)) holder->Open();
}
void Close(int32_t id) {
    if (qel::ScriptStdScreen* holder = Holder(id)) holder->Close();
}
void DestroyScreen(int32_t id) {
    if (qel::ScriptStdScreen* holder = Holder(id)) holder->Destroy();
}
qel::ScriptObject* GetScreenObject(int32_t id) {
    const qel::ScriptStdScreen* holder = Holder(id);
    return holder != nullptr ? holder->Object() : nullptr;
}
// A holder that has no type also gives -1, so the result alone does not tell whether a holder
// exists.
int32_t GetScriptTypeId(int32_t id) {
    const qel::ScriptStdScreen* holder = Holder(id);
    return holder != nullptr ? holder->ScriptTypeId() : -1;
}

// Both ends are inclusive and clamped to the table: -3 to 60 checks 0 to 53. A range whose first
// id is above its last gives false.
bool IsAnyMenuScreenShown(int32_t first, int32_t last) {
    for (int32_t id = first < 0 ? 0 : first; id <= last && id < kMenuCount; ++id)
        if (IsShown(id)) return true;
    return false;
}

}  // namespace MenuScreenTable
