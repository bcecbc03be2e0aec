/*
 * Script natives that read and change stream units, markup items, player target lists and enemies.
 * Small helpers turn script objects and arguments into engine pointers, and a native whose pointer
 * does not resolve leaves engine state unchanged. Markup and keyed-object changes reach instances
 * as posted messages, while fog goes both into the unit and to the renderer. UnitObjectNatives
 * pairs the functions with row numbers, and PLAYER_RegisterUnitNatives attaches those rows to the
 * script class.
 */
#include "game/player/unit_object_natives.h"

#include <cstring>

#include "ai/enemy_registry.h"
#include "ai/enemy_services.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_ref_values.h"
#include "game/player/player_manager.h"
#include "game/player/player_targets.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "instance/markup/markup_item.h"
#include "render/layer/screen_colour.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_data.h"
#include "script/script_exec.h"

namespace qel {

namespace {

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// Gives null both for an object of another class and for an NsUnit with no unit bound, so callers
// need one test.
StreamUnit* SlotOf(ScriptObject* self) {
    auto* unit = dynamic_cast<NsUnit*>(self);
    return unit != nullptr ? static_cast<StreamUnit*>(unit->m_unit) : nullptr;
}

// --- NsUnit -----------------------------------------------------------------------

void GetUnitData(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    if (result.IsNull()) return;
    StreamUnit* unit = SlotOf(self);
    ScriptDtpStructRef* ref = unit != nullptr ? unit->scriptData : nullptr;
    // The new reference is taken before the old one is released: if the slot already holds this
    // same object, releasing first could drop its last reference. Without a unit or script data
    // the slot ends up null.
    if (ref != nullptr) ref->AddRef();
    auto* slot = static_cast<Ref32<ScriptDtpStructRef>*>(result.Get());
    if (ScriptDtpStructRef* old = slot->Get()) old->Release();
    *slot = ref;
}

void GetUnitRef(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    auto* unit = dynamic_cast<NsUnit*>(self);
    // An id of 0 stands for no unit, so the result is written on this path too.
    StoreUnitRefResult(result, unit != nullptr && unit->m_unit != nullptr ? unit->GetUnitId() : 0);
}

// Colour components go through the interpreter's float-to-integer rule and
// keep their low byte, so out-of-range or NaN components are defined.
uint8_t ColourByte(float value) { return static_cast<uint8_t>(static_cast<uint32_t>(ScriptFloatToInt(value)) & 0xFF); }

void SetFog(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    StreamUnit* unit = SlotOf(self);
    if (unit == nullptr) return;
    const float nearDistance = ArgF(argc, args, 3), farDistance = ArgF(argc, args, 4);
    // Near 10 and far 50 turn fog on; 50 and 50 turn it off. Turning it off clears only fogOn: the
    // stored colour and distances stay, and the renderer is not called from here.
    const bool on = nearDistance < farDistance;  // false for NaN
    unit->fogOn = on ? 1 : 0;
    if (!on) return;
    // Arguments 0 to 2 are the colour. Keeping the low byte wraps rather than clamps, so 300
    // becomes 44.
    for (int k = 0; k < 3; ++k) unit->fogColour[k] = ColourByte(ArgF(argc, args, k));
    unit->fogNear = nearDistance;
    unit->fogFar = farDistance;
    RENDER_SetEnvironmentColor(unit->fogColour);
    RENDER_SetFogOverride(unit->fogColour, nearDistance, farDistance);
}

void SetUnitFlag(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    auto* object = dynamic_cast<NsUnit*>(self);
    if (object == nullptr || object->m_unit == nullptr) return;
    // The unit is looked up again by id instead of through m_unit, so the flag is written only if
    // the stream still finds a unit with that id.
    if (StreamUnit* unit = STREAM_GetStreamUnitWithID(object->GetUnitId()))
        unit->overlayHold = ArgB(argc, args, 0) ? 1 : 0;
}

void SetUnitFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    RENDER_SetUnitFloat(ArgF(argc, args, 0));
}

void KillAllEnemies(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next())
        if (Instance* enemy = it.Get()) ENEMY_Kill(enemy, nullptr, 0, 0, 0, 0, true, nullptr);
}

// Markup values arrive by address; the caller keeps them (nothing to release).
MarkupItem* MarkupArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* value = ArgRef<NtMarkup>(argc, args, i);
    return value != nullptr ? value->GetMarkupItem() : nullptr;
}

// Mode picks between two consecutive message ids, so the id after kMsgPlayerMarkup must stay
// reserved for mode 1. Owners that are not players get nothing.
void PostPlayerMarkupMessage(Instance* instance, int32_t mode) {
    if (instance != nullptr && INSTANCE_GetPlayer(instance) != nullptr)
        INSTANCE_PostMessage(instance, kMsgPlayerMarkup + (mode != 0 ? 1 : 0), 0);
}

void SwapMarkup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    MarkupItem* a = MarkupArg(argc, args, 0);
    MarkupItem* b = MarkupArg(argc, args, 1);
    const int32_t mode = ArgI(argc, args, 2);
    // Everything is checked before the first write, so a bad argument leaves both items as they
    // were.
    if (a == nullptr || b == nullptr || (mode != 0 && mode != 1)) return;
    // The first item goes off and the second comes on, in that order: if both arguments name the
    // same item, it ends enabled and its owner's last switch message carries 0.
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
    auto* object = static_cast<ScriptObject*>(ArgRef<GCObject>(argc, args, i));
    return object != nullptr ? INSTANCE_OfScriptObject(object) : nullptr;
}

// The target points of an object are the marker records (32 bytes) of its
// models' bones whose byte 2 has bit 2; each registers with its last word.
void RegisterWithPlayers(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = InstanceOfArg(argc, args, 0);
    // Players are never entered as targets through this native.
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) != 0) return;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // A missing definition or model list counts as zero models, so the loops below need no further
    // test for it.
    const int32_t models = def != nullptr && !def->models.IsNull() ? def->modelCount : 0;
    for (int32_t m = 0; m < models; ++m) {
        const Ref32<ObjectModelHeader> model = def->models.Get()[m];
        const ObjectModelBoneTable* bones = model.IsNull() ? nullptr : ObjectModel::GetBones(model.Get());
        for (uint32_t b = 0; bones != nullptr && b < bones->boneCount; ++b) {
            const ObjectModelBone& bone = bones->bones.Get()[b];
            const auto* records = reinterpret_cast<const uint8_t*>(bone.markers.Get());
            for (uint32_t k = 0; records != nullptr && k < bone.markerCount; ++k) {
                // Stepping by bytes keeps the flag test and the word read independent of the
                // record's fields: record 2 starts at byte 64 and its last word at byte 92.
                const uint8_t* entry = records + k * sizeof(ObjectMarkerRecord);
                if ((entry[2] & 0x4) == 0) continue;
                uint32_t value;
                // Copied rather than read through a cast pointer, which avoids alignment and
                // aliasing trouble on a byte address.
                std::memcpy(&value, entry + sizeof(ObjectMarkerRecord) - 4, 4);
                // Each flagged marker is registered once per player that has a registry, so three
                // markers and two registries make six calls.
                for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
                    if (PlayerTargetRegistry* registry = PLAYER_GetTargetRegistry(p))
                        registry->Register(instance, kTargetListUnit, kTargetMaskUnit, value);
            }
        }
    }
}

// Removal goes by instance and list alone, so the markers need not be walked again and their
// values are not needed.
void UnregisterFromPlayers(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = InstanceOfArg(argc, args, 0);
    if (instance == nullptr) return;
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
        if (PlayerTargetRegistry* registry = PLAYER_GetTargetRegistry(p)) registry->Remove(instance, kTargetListUnit);
}

// Every match in every loaded unit is switched, not only the first.
void SetKeyedObjects(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t key = ArgI(argc, args, 0);
    const uintptr_t flag = ArgB(argc, args, 1) ? 1 : 0;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // The level's table is read only once the unit has finished loading; empty slots and units
        // in other states are passed over.
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<LevelKeyedObject>& table = unit->level->keyedObjects;
        for (uint32_t i = 0; i < table.count; ++i) {
            const LevelKeyedObject& record = table.first.Get()[i];
            // An object id of 0 names no instance, so such a record is skipped even when its key
            // matches.
            if (record.kind != kLevelKeyedInstance || record.object == 0 || record.key != key) continue;
            // A record whose instance cannot be found is passed over and gets no message later. A
            // true argument posts 1, the same value SwapMarkup sends to the item it disables.
            if (Instance* instance = INSTANCE_FindByIntroUniqueID(record.object))
                INSTANCE_PostMessage(instance, kMsgSwitchOff, flag);
        }
    }
}

// Registers f and stores the id it gets beside the row, so each call adds one entry.
template <class F>
void Add(Rows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

const Rows& UnitObjectNatives() {
    // Built on the first call and kept, so repeated calls return the same table and do not
    // register the functions again. Each entry carries its own row number; rows 1 and 2 share one
    // function.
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

}  // namespace qel

// Passes the function rather than its table, so the natives are registered only when that function
// is called.
void PLAYER_RegisterUnitNatives() { qel::AddNativeRows("NsUnit", &qel::UnitObjectNatives); }
