/*
 * Joins two script base classes to the native script system and runs the one native that each
 * adds. Registration installs the factories, a factory makes the type object, and that object's
 * Bind puts the native at index 0 and keeps the type's function table. A script call then arrives
 * as raw argument words, which are resolved to live instances before an attachment is made or a
 * launch message posted. The two kept tables are shared by the whole program and stay null until
 * the matching Bind has run.
 */
#include "objects/small/weapon_script.h"

#include "game/player/item_record.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "objects/family/object_launch.h"
#include "objects/small/weapon_record.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_type.h"

namespace qel {

namespace {

constexpr int32_t kQueryItemUseData = 55;
constexpr int32_t kMessageLaunch = 412;
// A portable hangs from its instance's marker as a segment attachment.
constexpr uint8_t kAttachSegment = 1;

ScriptFunctionEntry* s_portableTable = nullptr;
ScriptFunctionEntry* s_weaponTable = nullptr;

// A null type, a type without an image and a null function reference all give null, so a kept
// table can be null even after Bind.
ScriptFunctionEntry* TableOf(const ScriptType* type) {
    const ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    return image != nullptr && !image->functions.IsNull() ? image->functions.Get() : nullptr;
}

// An id of 0 names nobody and is not looked up. An instance already flagged as killed counts as
// absent, so neither native acts on one that is going away.
Instance* LiveIntro(uint32_t introUniqueId) {
    Instance* instance = introUniqueId != 0 ? INSTANCE_FindByIntroUniqueID(introUniqueId) : nullptr;
    return instance != nullptr && (instance->flags & kInstanceFlagKilled) == 0 ? instance : nullptr;
}

void FireAtNative(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    auto* weapon = dynamic_cast<NsWeaponBase*>(self);
    // With no weapon the result stays unwritten, while a weapon that refuses to fire still writes
    // 0.
    if (weapon == nullptr) return;
    ResultI(result, static_cast<int32_t>(weapon->FireAt(ArgRef<const uint32_t>(argc, args, 0))));
}

// (instance reference, marker index).
void AttachPortable(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* object = dynamic_cast<const NsPortableBase*>(self);
    const auto* ref = ArgRef<const NtInstanceRef>(argc, args, 0);
    Instance* portable = object != nullptr ? object->m_instance : nullptr;
    Instance* parent = ref != nullptr ? LiveIntro(ref->introUniqueID) : nullptr;
    // An instance is never hung from itself, which would make it its own parent.
    if (portable == nullptr || parent == nullptr || parent == portable) return;
    INSTANCE_AttachTo(&portable->attachment, parent, kAttachSegment, static_cast<int16_t>(ArgI(argc, args, 1)), 0, 0);
}

}  // namespace

uintptr_t NsWeaponBase::FireAt(const uint32_t* targetIntroUniqueId) {
    Instance* weapon = m_instance;
    if (targetIntroUniqueId == nullptr || weapon == nullptr || INSTANCE_Query(weapon, kQueryItemUseData) == 0) return 0;
    Instance* target = LiveIntro(*targetIntroUniqueId);
    if (target == nullptr) return 0;
    // The target's own ammunition requirements must give a row (any table
    // with rows does: the best met, else the first); a target without a
    // table gives none and is not fired at. Which row it is changes nothing
    // of the launch.
    const auto* use = reinterpret_cast<const ItemUseData*>(INSTANCE_Query(target, kQueryItemUseData));
    const AmmoRequirementTable* table = use != nullptr ? &use->upgrades : nullptr;
    if (table == nullptr || table->rows == nullptr || table->rowCount <= 0) return 0;
    static_cast<void>(AmmoRequirementTable::Select(target, table));
    LaunchData launch;
    launch.factor = 1.0f;
    launch.hasTargetPoint = 1;
    launch.keepUpright = 0;
    launch.spare5 = 0;
    launch.targetBone = -1;
    launch.holder.Set(weapon);
    launch.thrower.Set(weapon->attachment.parentInstance);
    launch.target.Set(target);
    launch.targetPoint = target->position;
    // The launch lives on this stack frame and travels by address, so the pointer is good only
    // until FireAt returns.
    const uintptr_t answer = INSTANCE_PostMessage(weapon, kMessageLaunch, reinterpret_cast<uintptr_t>(&launch));
    // Counted after the post, whatever the answer was. A weapon without a record still launches
    // but is not counted.
    if (WeaponRecord* record = WEAPON_GetRecord(weapon)) ++record->launchCounter;
    return answer;
}

bool NsPortableBase_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives({{0, RegisterNativeFunction(AttachPortable)}});
    // Taken last, once the base bind and the native's own entry are done.
    s_portableTable = TableOf(type);
    return true;
}

ScriptFunctionEntry* NsPortableBase_ScriptType::FunctionTable() { return s_portableTable; }

bool NsWeaponBase_ScriptType::Bind(ScriptType* type) {
    NativeScriptType::Bind(type);
    BindNatives({{0, RegisterNativeFunction(FireAtNative)}});
    s_weaponTable = TableOf(type);
    return true;
}

ScriptFunctionEntry* NsWeaponBase_ScriptType::FunctionTable() { return s_weaponTable; }

}  // namespace qel

void WEAPON_RegisterScriptClasses() {
    // The factory keeps no pointer to the type object it makes, so the object belongs to whoever
    // called the factory.
    qel::RegisterNativeClassFactory("NsPortableBase", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new qel::NsPortableBase_ScriptType(row.package, row.name);
    });
    qel::RegisterNativeClassFactory("NsWeaponBase", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new qel::NsWeaponBase_ScriptType(row.package, row.name);
    });
}
