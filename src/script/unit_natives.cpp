/*
 * Implements the script functions of unit objects, unit references and scenario references, and
 * the value types of the two references. Each group has a static table that pairs function rows
 * with registered handlers; UnitObjectNatives hands its table to the caller, while the two Bind
 * methods install theirs in the type. Handlers read arguments by index and write through a result
 * pointer that may be null. For the reference types, self is no object but the address of the
 * value itself, which is why those handlers cast it or copy bytes from it.
 */
#include "script/unit_natives.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "ai/enemy_registry.h"
#include "ai/enemy_services.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_list.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_ref.h"
#include "data/objects/object_definition.h"
#include "game/player/player_manager.h"
#include "game/player/player_targets.h"
#include "instance/instance_birth.h"
#include "instance/instance_message.h"
#include "instance/instance_natives.h"
#include "instance/instance_pool.h"
#include "instance/instance_values.h"
#include "instance/markup_item.h"
#include "render/layer/screen_colour.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/scenario_manager.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "script/script_manager.h"
#include "script/script_type.h"
#include "script/script_unit_manager.h"
#include "script/sticky_values.h"

namespace qel {

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

void ResultObject(Ref32<void> result, ScriptObject* object) {
    // Handed to script data: shaded so a running mark does not miss it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(object);
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}

// Gives null both when self is not an NsUnit and when it has no unit; a null self passes through
// dynamic_cast as null, so callers test only the result.
StreamUnit* SlotOf(ScriptObject* self) {
    auto* unit = dynamic_cast<NsUnit*>(self);
    return unit != nullptr ? static_cast<StreamUnit*>(unit->m_unit) : nullptr;
}

// --- NsUnit -----------------------------------------------------------------------

void GetUnitData(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (result.IsNull()) return;
    StreamUnit* unit = SlotOf(self);
    ScriptDtpStructRef* ref = unit != nullptr ? unit->scriptData : nullptr;
    // The new struct is counted before the old one is released. If the slot already holds the same
    // struct with a count of 1, it goes to 2 and back to 1 instead of reaching 0 while still in
    // use.
    if (ref != nullptr) ref->AddRef();
    auto* slot = static_cast<Ref32<ScriptDtpStructRef>*>(result.Get());
    if (ScriptDtpStructRef* old = slot->Get()) old->Release();
    *slot = ref;
}

void GetUnitRef(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    auto* unit = dynamic_cast<NsUnit*>(self);
    // Without a unit the result refers to id 0, which UnitRefEquals never reports as equal to
    // anything.
    StoreUnitRefResult(result, unit != nullptr && unit->m_unit != nullptr ? unit->GetUnitId() : 0);
}

// Colour components go through the interpreter's float-to-integer rule and
// keep their low byte, so out-of-range or NaN components are defined.
uint8_t ColourByte(float value) { return static_cast<uint8_t>(static_cast<uint32_t>(ScriptFloatToInt(value)) & 0xFF); }

void SetFog(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    StreamUnit* unit = SlotOf(self);
    if (unit == nullptr) return;
    const float nearDistance = ArgF(argc, args, 3), farDistance = ArgF(argc, args, 4);
    // Near 10 with far 200 turns the fog on; 50 with 50 turns it off. Turning it off clears only
    // the unit's flag: the stored colour and distances stay, and no renderer call is made.
    const bool on = nearDistance < farDistance;  // false for NaN
    unit->fogOn = on ? 1 : 0;
    if (!on) return;
    // Components wrap instead of clamping: 300.0 becomes 300 and is stored as 44.
    for (int k = 0; k < 3; ++k) unit->fogColour[k] = ColourByte(ArgF(argc, args, k));
    unit->fogNear = nearDistance;
    unit->fogFar = farDistance;
    RENDER_SetEnvironmentColor(unit->fogColour);
    RENDER_SetFogOverride(unit->fogColour, nearDistance, farDistance);
}

void SetUnitFlag(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* object = dynamic_cast<NsUnit*>(self);
    if (object == nullptr || object->m_unit == nullptr) return;
    // The unit is looked up again by id, so the flag is written only to a unit the streamer finds
    // under that id, not through the pointer the object holds.
    if (StreamUnit* unit = STREAM_GetStreamUnitWithID(object->GetUnitId()))
        unit->overlayHold = ArgB(argc, args, 0) ? 1 : 0;
}

// Self is unused: the value goes straight to the renderer and is not kept in a unit.
void SetUnitFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RENDER_SetUnitFloat(ArgF(argc, args, 0));
}

void KillAllEnemies(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    EnemyIterator it;
    // The iterator still stands on the enemy while ENEMY_Kill runs, so killing must leave it able
    // to advance. Positions where Get gives null are skipped.
    for (it.Begin(); !it.AtEnd(); it.Next())
        if (Instance* enemy = it.Get()) ENEMY_Kill(enemy);
}

// Markup values arrive by address; the caller keeps them (nothing to release).
MarkupItem* MarkupArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* value = ArgRef<NtMarkup>(argc, args, i);
    return value != nullptr ? value->GetMarkupItem() : nullptr;
}

// Mode 0 posts kMsgPlayerMarkup and any other mode the number after it, so the two messages must
// stay consecutive. Instances without player data get nothing, and a null instance is accepted,
// which lets NotifyMarkup pass an owner unchecked.
void PostPlayerMarkupMessage(Instance* instance, int32_t mode) {
    if (instance != nullptr && instance->player != nullptr)
        INSTANCE_PostMessage(instance, kMsgPlayerMarkup + (mode != 0 ? 1 : 0), 0);
}

void SwapMarkup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    MarkupItem* a = MarkupArg(argc, args, 0);
    MarkupItem* b = MarkupArg(argc, args, 1);
    const int32_t mode = ArgI(argc, args, 2);
    // Everything is checked before the first write, so a missing item or a mode of 2 leaves both
    // items as they were.
    if (a == nullptr || b == nullptr || (mode != 0 && mode != 1)) return;
    // Both flags change before any message is posted, so a receiver sees the finished swap. If a
    // and b are the same item it ends up enabled, because the flag is cleared last.
    a->flags |= kMarkupFlagDisabled;
    b->flags &= ~kMarkupFlagDisabled;
    if (a->owner != nullptr) INSTANCE_PostMessage(a->owner, kMsgSwitchOff, 1);
    if (b->owner != nullptr) {
        PostPlayerMarkupMessage(b->owner, mode);
        INSTANCE_PostMessage(b->owner, kMsgSwitchOff, 0);
    }
}

void NotifyMarkup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    MarkupItem* item = MarkupArg(argc, args, 0);
    const int32_t mode = ArgI(argc, args, 1);
    if (item == nullptr || (mode != 0 && mode != 1)) return;
    PostPlayerMarkupMessage(item->owner, mode);
}

Instance* InstanceOfArg(int32_t argc, const uint32_t* args, int32_t i) {
    // The downcast is unchecked: the argument has to be a script object or null.
    auto* object = static_cast<ScriptObject*>(ArgRef<GCObject>(argc, args, i));
    return object != nullptr ? INSTANCE_OfScriptObject(object) : nullptr;
}

// The target points of an object are the marker records (32 bytes) of its
// models' bones whose byte 2 has bit 2; each registers with its last word.
void RegisterWithPlayers(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = InstanceOfArg(argc, args, 0);
    // Player instances are refused, so a player never becomes an entry in these target lists
    // through this function.
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) != 0) return;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // A missing definition or model array counts as zero models, so the loops below need no
    // further test for it.
    const int32_t models = def != nullptr && !def->models.IsNull() ? def->modelCount : 0;
    for (int32_t m = 0; m < models; ++m) {
        const Ref32<ObjectModelHeader> model = def->models.Get()[m];
        const ObjectModelBoneTable* bones = model.IsNull() ? nullptr : ObjectModel::GetBones(model.Get());
        for (uint32_t b = 0; bones != nullptr && b < bones->boneCount; ++b) {
            const ObjectModelBone& bone = bones->bones.Get()[b];
            const auto* records = reinterpret_cast<const uint8_t*>(bone.markers.Get());
            for (uint32_t k = 0; records != nullptr && k < bone.markerCount; ++k) {
                // Records are walked as raw bytes. With 32-byte records, record 2 starts at byte
                // 64, its flag byte is at 66 and its last word at 92.
                const uint8_t* entry = records + k * sizeof(ObjectMarkerRecord);
                if ((entry[2] & 0x4) == 0) continue;
                uint32_t value;
                std::memcpy(&value, entry + sizeof(ObjectMarkerRecord) - 4, 4);
                // A marked record goes to each player registry that exists: three marked records
                // and two registries make six Register calls for the same instance, told apart by
                // value.
                for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
                    if (PlayerTargetRegistry* registry = PLAYER_GetTargetRegistry(p))
                        registry->Register(instance, kTargetListUnit, kTargetMaskUnit, value);
            }
        }
    }
}

// Needs no marker walk: Remove is given only the instance and the list, not the values it was
// registered with. The player flag is not tested here.
void UnregisterFromPlayers(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = InstanceOfArg(argc, args, 0);
    if (instance == nullptr) return;
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
        if (PlayerTargetRegistry* registry = PLAYER_GetTargetRegistry(p)) registry->Remove(instance, kTargetListUnit);
}

// Every match in every loaded unit is switched, not only the first.
void SetKeyedObjects(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t key = ArgI(argc, args, 0);
    // The argument becomes the message data unchanged: true posts 1, the same word SwapMarkup
    // posts to the owner of the item it disables.
    const uintptr_t flag = ArgB(argc, args, 1) ? 1 : 0;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // Only fully loaded units with a level record are searched, since the keyed table is
        // reached through that record.
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<LevelKeyedObject>& table = unit->level->keyedObjects;
        for (uint32_t i = 0; i < table.count; ++i) {
            const LevelKeyedObject& record = table.first.Get()[i];
            if (record.kind != kLevelKeyedInstance || record.object == 0 || record.key != key) continue;
            // A record can name an object that has no instance at the moment; it is skipped and
            // the search goes on.
            if (Instance* instance = INSTANCE_FindByIntroUniqueID(record.object))
                INSTANCE_PostMessage(instance, kMsgSwitchOff, flag);
        }
    }
}

// --- NtUnitRef --------------------------------------------------------------------

UnitRef* RefOf(ScriptObject* self) { return reinterpret_cast<UnitRef*>(self); }

void RefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<UnitRef>(argc, args, 0);
    if (self == nullptr || other == nullptr) {
        ResultB(result, false);
        return;
    }
    ResultB(result, UnitRefEquals(*RefOf(self), *other));
}

void RefIsLoaded(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, self != nullptr && STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID()) != nullptr);
}

// Loads the unit only when it is a neighbour of the current one. The id is turned into a name,
// which is looked for among the portals of the current unit's level; the first match starts the
// load and ends the search. If there is no match, nothing is loaded and the script is not told.
void RefRequestLoad(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self == nullptr) return;
    const StreamUnit* current = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (current == nullptr || current->level == nullptr) return;
    const char* name = OBJLIST_GetObjectName(RefOf(self)->GetUnitID());
    if (name == nullptr || name[0] == 0) return;
    LevelRecord* level = current->level;
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        LevelPortal& portal = level->portals.first.Get()[i];
        // The neighbour's name is compared within its field, terminated or not.
        if (strncasecmp(portal.unitName, name, sizeof portal.unitName) != 0) continue;
        // The comparison stops at the field's size, so a longer name could match by its beginning
        // alone. With a field of 4 bytes, "cavern" would match "cave"; this test rejects it, while
        // a name that exactly fills the field passes.
        if (std::strlen(name) > sizeof portal.unitName) continue;
        // The zeroed extra byte ends the string even when the name fills the whole field.
        char neighbour[sizeof portal.unitName + 1] = {};
        std::memcpy(neighbour, portal.unitName, sizeof portal.unitName);
        STREAM_LoadUnit(neighbour, &portal, true);
        return;
    }
}

void RefDump(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (self == nullptr) return;
    if (StreamUnit* unit = STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID())) STREAM_DumpUnitAndOverlays(unit);
}

// Self is ignored: the sequence watches the file system's status, not this unit, so other loading
// can keep it running too.
ScriptSequence* RefWaitForLoad(ScriptObject*, int32_t, const uint32_t*) { return new NtLoadingSequence(); }

void RefGetUnitObject(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const StreamUnit* unit = self != nullptr ? STREAM_GetStreamUnitWithID(RefOf(self)->GetUnitID()) : nullptr;
    ResultObject(result, unit != nullptr ? unit->scriptRoot.Get<ScriptObject>() : nullptr);
}

// The unit's sticky of the symbol's id (key the unit id, owner kind unit);
// false for a null symbol.
bool UnitSticky(ScriptObject* self, int32_t argc, const uint32_t* args, NtSticky* out) {
    const auto* symbol = ArgRef<uint16_t>(argc, args, 0);
    if (self == nullptr || symbol == nullptr) return false;
    *out = NtSticky{};
    // Key, id and kind select the registry entry. The rest of the value was cleared, so it starts
    // unbound and is not the entry's listener; it serves for a single Get or Set.
    out->key = RefOf(self)->GetUnitID();
    out->id = *symbol;
    out->kind = kStickyOwnerUnit;
    return true;
}

// One body serves all three tables because the second argument is passed on as its raw word: the
// float 1.0 is stored as 0x3F800000 without conversion.
template <StickyTable kTable>
void RefSetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtSticky sticky;
    if (UnitSticky(self, argc, args, &sticky)) Stickies::Set(&sticky, kTable, ArgWord(argc, args, 1));
}

template <StickyTable kTable>
void RefGetSticky(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    NtSticky sticky;
    // A null reference or symbol reads as 0, 0.0 or false, and the registry is not touched, so no
    // entry is appended for it.
    const uint32_t word = UnitSticky(self, argc, args, &sticky) ? Stickies::Get(&sticky, kTable) : 0;
    if (kTable == kStickyBool) {
        ResultB(result, word != 0);
    } else if (!result.IsNull()) {
        std::memcpy(result.Get(), &word, 4);
    }
}

// The sticky rows under the names the native table gives them.
constexpr ImmediateNative SetStickyInt = RefSetSticky<kStickyInt>;
constexpr ImmediateNative SetStickyBool = RefSetSticky<kStickyBool>;
constexpr ImmediateNative SetStickyFloat = RefSetSticky<kStickyFloat>;
constexpr ImmediateNative GetStickyInt = RefGetSticky<kStickyInt>;
constexpr ImmediateNative GetStickyBool = RefGetSticky<kStickyBool>;
constexpr ImmediateNative GetStickyFloat = RefGetSticky<kStickyFloat>;

// --- NtScenarioRef ----------------------------------------------------------------

void ScenarioRefEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = ArgRef<int32_t>(argc, args, 0);
    if (self == nullptr || other == nullptr) {
        ResultB(result, false);
        return;
    }
    int32_t id;
    // The value is just a 4-byte id at self's address, so it is copied out rather than reached
    // through an object. Unlike unit references, two ids of 0 compare equal.
    std::memcpy(&id, static_cast<const void*>(self), 4);
    ResultB(result, id == *other);
}

void GetScenario(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    int32_t id = 0;
    if (self != nullptr) std::memcpy(&id, static_cast<const void*>(self), 4);
    bool listed = false;
    ScriptObject* object = ScenarioManager_FindScenario(id, &listed);
    // The message depends on listed, not on the object: a scenario that is listed but yields null
    // is returned as null without a log line. A null self is looked up as id 0.
    if (!listed) QEL_DPRINTF(g_dcScriptLog, "Scenario not found: %d\n", id);
    ResultObject(result, object);
}

// The first number of a pair is the function's row in the script class, the second is what
// RegisterNativeFunction returned for the handler.
template <class F>
void Add(Rows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// Id 0 means no unit and equals nothing: 5 and 5 match, 0 and 0 do not.
bool UnitRefEquals(const UnitRef& a, const UnitRef& b) {
    return a.GetUnitID() != 0 && a.GetUnitID() == b.GetUnitID();
}

// SetUnit is called on the slot as it stands, so a non-null result must already hold a constructed
// UnitRef.
void StoreUnitRefResult(Ref32<void> result, int32_t id) {
    if (result.IsNull()) return;
    static_cast<UnitRef*>(result.Get())->SetUnit(id);
}

const Rows& UnitObjectNatives() {
    // Built on the first call and kept, so the handlers are registered once however often the
    // table is asked for. The rows need not be in ascending order.
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, GetUnitData);
        Add(r, 1, GetUnitRef);
        Add(r, 2, GetUnitRef);
        Add(r, 3, SetFog);
        Add(r, 10, SwapMarkup);
        Add(r, 11, NotifyMarkup);
        Add(r, 12, RegisterWithPlayers);
        Add(r, 13, UnregisterFromPlayers);
        Add(r, 19, SetKeyedObjects);
        Add(r, 14, SetUnitFlag);
        Add(r, 15, SetUnitFloat);
        Add(r, 20, KillAllEnemies);
        return r;
    }();
    return rows;
}

// --- NtUnitRef type ---------------------------------------------------------------

bool NtUnitRefScriptType::Bind(ScriptType* type) {
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, RefEquals);
        Add(r, 1, RefIsLoaded);
        Add(r, 2, RefRequestLoad);
        Add(r, 3, RefDump);
        r.emplace_back(4, RegisterNativeFunction(RefWaitForLoad));
        Add(r, 5, RefGetUnitObject);
        Add(r, 6, SetStickyInt);
        Add(r, 7, SetStickyBool);
        Add(r, 8, SetStickyFloat);
        // Each getter serves two rows; 9 and 12, for instance, both read the int table.
        for (uint32_t row : {9u, 12u}) Add(r, row, GetStickyInt);
        for (uint32_t row : {10u, 13u}) Add(r, row, GetStickyBool);
        for (uint32_t row : {11u, 14u}) Add(r, row, GetStickyFloat);
        return r;
    }();
    NativeScriptType::Bind(type);
    // Rows the class image does not have are left out: with 12 functions, rows 0 to 11 are set and
    // 12 to 14 skipped, so no native is set beyond the function table.
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

// The memory is raw, so the UnitRef is built in place before an id is set. The source supplies
// only two bytes, which limits ids from script data to 0 through 65535; a null source gives id 0.
void NtUnitRefScriptType::ConstructValue(void* address, const void* source) {
    auto* ref = new (address) UnitRef();
    if (source == nullptr) {
        ref->SetId(0);
        return;
    }
    uint16_t id;
    std::memcpy(&id, source, 2);
    ref->SetUnit(id);
}

void NtUnitRefScriptType::DestructValue(void* address) {
    auto* ref = static_cast<UnitRef*>(address);
    // The value leaves the listener list before it is destroyed, or the list would keep a pointer
    // to dead memory. Removal is requested for every value, including those StartMember never
    // added.
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->RemoveListener(ref);
    ref->~UnitRef();
}

// Uses UnitRef's own assignment instead of a byte copy, so the destination must already be
// constructed. A null source leaves it unchanged.
void NtUnitRefScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr) *static_cast<UnitRef*>(destination) = *static_cast<const UnitRef*>(source);
}

void NtUnitRefScriptType::StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) {
    auto* ref = static_cast<UnitRef*>(address);
    // The owner is recorded in every case, but the reference starts listening only when no
    // function is given and the owner is a game base object.
    ref->ScriptHandle().Assign(owner);
    const ScriptManager* m = GetScriptManager();
    if (function != nullptr || m == nullptr || !m->IsGameBaseObject(owner)) return;
    if (ScriptUnitListeners* listeners = GetScriptUnitListeners()) listeners->AddListener(ref);
}

// --- NtScenarioRef type ----------------------------------------------------------

bool NtScenarioRefScriptType::Bind(ScriptType* type) {
    static const Rows rows = [] {
        Rows r;
        Add(r, 0, ScenarioRefEquals);
        Add(r, 1, GetScenario);
        return r;
    }();
    NativeScriptType::Bind(type);
    const uint32_t count = CountedLength(type->GetImage()->functions);
    for (const auto& [row, function] : rows)
        if (row < count) SetNative(row, function);
    return true;
}

// The value is a plain 4-byte id, so copying bytes is enough to construct it; a null source gives
// id 0.
void NtScenarioRefScriptType::ConstructValue(void* address, const void* source) {
    const int32_t none = 0;
    std::memcpy(address, source != nullptr ? source : &none, 4);
}

void NtScenarioRefScriptType::CopyValue(void* destination, const void* source) {
    if (source != nullptr && destination != source) std::memmove(destination, source, 4);
}

// --- the loading sequence ---------------------------------------------------------

bool NtLoadingSequence::IsRunning() const {
    FileSystem* fs = GetMultiFileSystem();
    // All three conditions must hold. Without a file system the sequence counts as finished at
    // once, so a script waiting on it is not held up.
    return m_running != 0 && fs != nullptr && fs->GetStatus() == 1;
}

}  // namespace qel
