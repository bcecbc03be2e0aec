/*
 * Connects enemy scripts to the game code in both directions and registers the four native types
 * those scripts use. A factory is registered under each class name; the type it makes supplies a
 * table of row numbers and functions, through Bind for the object types and through Natives for
 * the value types. A native called by a script turns its self object into an Instance, reads its
 * arguments by position and hands the work to the ENEMY_ functions, the senses or the combat
 * block. For calls into scripts, Bind fills two static event caches that native code reads through
 * accessors. ENEMY_CallPuppetEvent instead relies on a class id and event index stored beforehand
 * and looks the slot up on each call.
 */
#include "ai/enemy_script_types.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ai/enemy_channel.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_grounding.h"
#include "ai/enemy_script_controls.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "core/debug/debug_channels.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_image.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::Ref32;
using qel::ScriptObject;

namespace {

// A forced target has to answer this query with something other than 0; the senses put the same
// query to an instance before they track it.
constexpr int32_t kQueryInPlay = 30;
// Tested against the flags of the target instance itself, not against the class flags of its
// object.
constexpr uint32_t kRefusesForcedTarget = 0x100000;
// Added to z alone, so the second point of the event lies straight above the player's position.
constexpr float kSenseEventRaise = 316.05f;

// One cache per script class, not per script object. The Bind overrides fill them, so a type has
// to be bound before its cache is of use to a reader.
qel::ScriptEventCache s_enemyEvents;
qel::ScriptEventCache s_thrallEvents;
// Class id 0 means that no puppet class is set, and ENEMY_CallPuppetEvent then returns without
// calling anything.
uint32_t s_puppetClass = 0;
uint32_t s_puppetEvent = 0;

Instance* EnemyOf(ScriptObject* self) { return INSTANCE_OfScriptObject(self); }

// The argument word refers to a script object, from which the instance is looked up. The cast
// checks nothing, so the script signature of the row must promise a script object at position i.
Instance* InstanceArg(int32_t argc, const uint32_t* args, int32_t i) {
    return INSTANCE_OfScriptObject(static_cast<ScriptObject*>(qel::ArgRef<qel::GCObject>(argc, args, i)));
}

// "name" and the two-digit number of the enemy, as diagnostics name it.
void EnemyName(const Instance* enemy, const char** name, char number[8]) {
    *name = enemy != nullptr && enemy->object != nullptr && enemy->object->name != nullptr ? enemy->object->name : "?";
    // The width pads but does not cut: 7 gives "07" and 123 gives "123". The size argument keeps
    // the text and its terminator within the 8 bytes the caller provides.
    std::snprintf(number, 8, "%02u", enemy != nullptr ? static_cast<unsigned>(enemy->nameNumber) : 0u);
}

const EnemyComponentSet* CurrentSet(const Instance* enemy) { return ENEMY_GetCurrentComponentSet(enemy); }

// The kind word of the enemy's first data component; 0 without one.
int32_t FirstComponentKind(const Instance* enemy) {
    // The kind is simply the first 32-bit word of the component in slot 0, so a component placed
    // there has to begin with it.
    const auto* first = static_cast<const int32_t*>(ENEMY_FindComponent(CurrentSet(enemy), 0));
    return first != nullptr ? *first : 0;
}

// What the enemy stands on: its ground contact's instance, and the platform
// its grounding holds.
const Instance* GroundContact(Instance* enemy) {
    // Without an enemy data block the answer is null, which the two natives below treat as
    // standing on nothing.
    const EnemyDataBlock* data = ENEMY_GetData(enemy);
    return data != nullptr ? data->grounding.StoodOn() : nullptr;
}
const Instance* GroundPlatform(Instance* enemy) {
    const EnemyDataBlock* data = ENEMY_GetData(enemy);
    return data != nullptr ? data->grounding.grounded.object : nullptr;
}

// The enemy component's test of an object: whether it is an enemy itself
// (carries the enemy component's data).
bool ComponentTestsObject(Instance*, Instance* object) { return object != nullptr && ENEMY_GetData(object) != nullptr; }

// ---- enemybase ----

void SenseEventFrom(Instance* player, int32_t type) {
    // With no player there is neither a position nor a source to report, so no event goes out.
    if (player == nullptr) return;
    InstanceEventData event;
    event.pointA = player->position;
    event.pointB = qel::Vector3(player->position.x, player->position.y, player->position.z + kSenseEventRaise, 0.0f);
    event.source = player;
    event.second = player;
    event.type = type;
    // The receiver gets the address of a local, which works because the broadcast is delivered
    // before this function returns. Receivers must not keep the pointer. They judge hearing by the
    // distance to event.source, here the player.
    ENEMY_BroadcastSenseEvent(kEnemyMessageSenseEvent, player, reinterpret_cast<uintptr_t>(&event));
}

void SendSenseEvent(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SenseEventFrom(InstanceArg(argc, args, 0), qel::ArgI(argc, args, 1));
}
// Type 1 makes receivers use hearing[1], the same type an enemy broadcasts in EnemySense::Update
// when it first detects a hostile target.
void SendPlayerZeroSenseEvent(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    const Player* player = PlayerManager::GetPlayer(0);
    SenseEventFrom(player != nullptr ? player->m_instance : nullptr, 1);
}
// Compares the intro ids, not the addresses, so two different instances that carry the same id
// count as the same object. A missing link or argument gives false.
void IsLinkedObject(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* enemy = EnemyOf(self);
    const EnemyDataBlock* data = ENEMY_GetData(enemy);
    const Instance* linked = data != nullptr ? data->linkedInstance.Get() : nullptr;
    const Instance* other = InstanceArg(argc, args, 0);
    qel::ResultB(result, linked != nullptr && other != nullptr && other->introUniqueID == linked->introUniqueID);
}
// Only the ground contact counts here, whereas IsStandingOnIntro below also accepts the platform
// held by the grounding.
void IsStandingOnInstance(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* ground = GroundContact(EnemyOf(self));
    const Instance* other = InstanceArg(argc, args, 0);
    qel::ResultB(result, ground != nullptr && other == ground && other->serial == ground->serial);
}
// Either source is enough: with a contact of id 40 and a platform of id 41, the script gets true
// for both 40 and 41.
void IsStandingOnIntro(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto id = static_cast<uint32_t>(qel::ArgI(argc, args, 0));
    Instance* enemy = EnemyOf(self);
    const Instance* ground = GroundContact(enemy);
    const Instance* platform = GroundPlatform(enemy);
    qel::ResultB(result, (ground != nullptr && ground->introUniqueID == id) ||
                             (platform != nullptr && platform->introUniqueID == id));
}
void SetActive(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptSetActive(EnemyOf(self), qel::ArgB(argc, args, 0));
}
void SetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptSetEnabled(EnemyOf(self), qel::ArgB(argc, args, 0));
}
// The argument is passed on as its raw 32-bit word, widened but not resolved to a pointer.
void SendValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptSendValue(EnemyOf(self), qel::ArgWord(argc, args, 0));
}
void SelectComponentKey(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptSelectComponentKey(EnemyOf(self), qel::ArgI(argc, args, 0));
}
void FirstComponentKindNative(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultI(result, FirstComponentKind(EnemyOf(self)));
}
// The flag has to change before SetSenseMode runs, because that method turns any requested mode
// into 2 while the flag is set. With the two steps swapped, releasing the alert would ask for mode
// 0 and still end up in mode 2.
void HoldAlert(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    EnemyDataBlock* data = ENEMY_GetData(EnemyOf(self));
    if (data == nullptr) return;
    const bool on = qel::ArgB(argc, args, 0);
    data->senses.forceAlertMode = on ? 1 : 0;
    data->senses.SetSenseMode(on ? 2 : 0);
}
void TestObject(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    qel::ResultB(result, ComponentTestsObject(EnemyOf(self), InstanceArg(argc, args, 0)));
}
// The row has no result, so the script is not told whether the target was accepted.
void ForceTarget(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptForceTarget(EnemyOf(self), InstanceArg(argc, args, 0), qel::ArgF(argc, args, 1));
}
// Row 25 is bound to this empty body: a script may call it, but nothing happens and no result is
// written.
void Nothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
void IsRegenerating(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultB(result, ENEMY_ScriptIsRegenerating(EnemyOf(self)));
}
void UsePatrolPath(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptUsePatrolPath(EnemyOf(self), qel::ArgI(argc, args, 0));
}
// Testing for the data block keeps the message away from script objects whose instance is not an
// enemy.
void Ping(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    Instance* enemy = EnemyOf(self);
    if (ENEMY_GetData(enemy) != nullptr) INSTANCE_PostMessage(enemy, kEnemyMessageScriptPing, 0);
}
// The node is looked up in the unit the enemy belongs to at the moment of the call. The null test
// must come first because streamUnitID is read from the enemy.
void MoveToNode(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* enemy = EnemyOf(self);
    if (enemy == nullptr) return;
    ENEMY_MoveToNode(enemy, STREAM_GetStreamUnitWithID(enemy->streamUnitID),
                     qel::ArgRef<NtWaypointNode>(argc, args, 0), qel::ArgI(argc, args, 1));
}
void MoveToNodeInUnit(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptMoveToNodeInUnit(EnemyOf(self), qel::ArgStr(argc, args, 0), qel::ArgRef<NtWaypointNode>(argc, args, 1),
                                 qel::ArgI(argc, args, 2));
}
void GuardNode(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* enemy = EnemyOf(self);
    if (enemy == nullptr) return;
    ENEMY_ScriptGuardNode(enemy, qel::ArgStr(argc, args, 0), qel::ArgI(argc, args, 1), qel::ArgI(argc, args, 2),
                          qel::ArgI(argc, args, 3));
}
// This native and the combat natives after it share one pattern: without a combat block the call
// does nothing and reports nothing.
void ClearGuardNodes(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self))) combat->ClearGuardNodes();
}
void AllowFlee(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self))) combat->fleeAllowed = 1;
}
void ForbidFlee(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self))) combat->fleeAllowed = 0;
}
void MeterFull(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self))) combat->SetMeterFull(true);
}
void MeterEmpty(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self))) combat->SetMeterFull(false);
}
// The script gives a whole number of percent, so 25 arrives as 25.0f. No range is applied here.
void MeterAddPercent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (EnemyCombat* combat = EnemyCombat::Of(EnemyOf(self)))
        combat->AddMeterPercent(static_cast<float>(qel::ArgI(argc, args, 0)));
}

// ---- enemythrallbase ----

void SetAlternateComponents(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ENEMY_ScriptSetAlternateComponents(EnemyOf(self), qel::ArgB(argc, args, 0));
}
// Reads the kind from the current component set instead of remembering what SetAlternateComponents
// was told, so a set chosen by key also shows here. Without a first component the kind is 0 and
// the answer false.
void UsesAlternateComponents(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    qel::ResultB(result, FirstComponentKind(EnemyOf(self)) == 1);
}

// ---- the object types ----

class NsEnemyBaseType : public qel::NsInstanceType {
public:
    using NsInstanceType::NsInstanceType;
    // Its own rows only: the instance and game-base rows and events stay
    // their types'.
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        BindNatives(Natives());
        // Events and natives of the class share one numbering. The gaps here, 5, 6, 12 to 16, 18
        // and 19, are rows that Natives() fills, so a number must not stand in both lists.
        s_enemyEvents.Cache(type, {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 17, 20});
        return true;
    }
    // The first number of each pair is the row a script calls, so the order of the list is free
    // but the numbers are fixed by the script class. RegisterNativeFunction turns a function into
    // the 32-bit id stored beside it.
    static std::vector<std::pair<uint32_t, uint32_t>> Natives() {
        using qel::RegisterNativeFunction;
        return {{5, RegisterNativeFunction(SendSenseEvent)},
                {6, RegisterNativeFunction(SendPlayerZeroSenseEvent)},
                {12, RegisterNativeFunction(IsLinkedObject)},
                {13, RegisterNativeFunction(IsStandingOnInstance)},
                {14, RegisterNativeFunction(IsStandingOnIntro)},
                {15, RegisterNativeFunction(SetActive)},
                {16, RegisterNativeFunction(SetEnabled)},
                {18, RegisterNativeFunction(SendValue)},
                {19, RegisterNativeFunction(SelectComponentKey)},
                {21, RegisterNativeFunction(FirstComponentKindNative)},
                {22, RegisterNativeFunction(HoldAlert)},
                {23, RegisterNativeFunction(TestObject)},
                {24, RegisterNativeFunction(ForceTarget)},
                {25, RegisterNativeFunction(Nothing)},
                {26, RegisterNativeFunction(IsRegenerating)},
                {27, RegisterNativeFunction(UsePatrolPath)},
                {28, RegisterNativeFunction(Ping)},
                {29, RegisterNativeFunction(MoveToNode)},
                {30, RegisterNativeFunction(MoveToNodeInUnit)},
                {31, RegisterNativeFunction(GuardNode)},
                {32, RegisterNativeFunction(ClearGuardNodes)},
                {33, RegisterNativeFunction(AllowFlee)},
                {34, RegisterNativeFunction(ForbidFlee)},
                {35, RegisterNativeFunction(MeterFull)},
                {36, RegisterNativeFunction(MeterEmpty)},
                {37, RegisterNativeFunction(MeterAddPercent)}};
    }

protected:
    ScriptObject* MakeObject(qel::ScriptType* type) override { return new qel::NsEnemyBase(type); }
    // Enemies have no proxy class of their own and use the general instance proxy; the thrall type
    // inherits this choice.
    qel::NeCoreBase* MakeProxy(ScriptObject* object) override { return new qel::NeInstance(object); }
};

class NsEnemyThrallBaseType : public NsEnemyBaseType {
public:
    using NsEnemyBaseType::NsEnemyBaseType;
    // Calls NativeScriptType::Bind directly. Going through NsEnemyBaseType::Bind would bind the
    // enemybase rows to this type and refill s_enemyEvents from it. The numbering starts afresh
    // for this class: event 0, natives 1 and 2.
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        BindNatives({{1, qel::RegisterNativeFunction(SetAlternateComponents)},
                     {2, qel::RegisterNativeFunction(UsesAlternateComponents)}});
        s_thrallEvents.Cache(type, {0});
        return true;
    }

protected:
    ScriptObject* MakeObject(qel::ScriptType* type) override { return new qel::NsEnemyThrallBase(type); }
};

// ---- the value types ----

bool AcceptsWaypointOwner(ScriptObject* owner) {
    // A waypoint value may belong to an instance's script object or to a unit's. While there is no
    // script manager, every owner is turned down.
    const qel::ScriptManager* manager = GetScriptManager();
    return owner != nullptr && manager != nullptr && (manager->IsInstanceObject(owner) || manager->IsUnitObject(owner));
}

// For natives of a value type, self is the address of the value and not a script object, hence the
// reinterpret_cast. Nothing of ScriptObject may be used through it.
NtWaypointNode* NodeOf(ScriptObject* self) { return reinterpret_cast<NtWaypointNode*>(self); }
NtWaypointSet* SetOf(ScriptObject* self) { return reinterpret_cast<NtWaypointSet*>(self); }

// The owner takes no part in the comparison. Two empty nodes, both with keys -1 and -1, are equal.
void NodeEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<NtWaypointNode>(argc, args, 0);
    const NtWaypointNode* mine = NodeOf(self);
    qel::ResultB(result, other != nullptr && mine != nullptr && other->firstKey == mine->firstKey &&
                             other->secondKey == mine->secondKey);
}
// Writes into the level's own record, so the new word is seen through each value that names the
// same set. A value that names no loaded set is ignored.
void SetStoreWord(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (LevelWaypointSet* set = ENEMY_ResolveWaypointSet(*SetOf(self))) set->word72 = qel::ArgI(argc, args, 0);
}
// Equal means resolving to the same level record. A value that does not resolve is equal to
// nothing, not even to itself.
void SetEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<NtWaypointSet>(argc, args, 0);
    const LevelWaypointSet* mine = ENEMY_ResolveWaypointSet(*SetOf(self));
    qel::ResultB(result, other != nullptr && mine != nullptr && mine == ENEMY_ResolveWaypointSet(*other));
}
// Reads word68, while SetStoreWord writes word72. The result 0 also stands for a set that does not
// resolve, so a script cannot tell the two cases apart.
void SetReadWord(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelWaypointSet* set = ENEMY_ResolveWaypointSet(*SetOf(self));
    qel::ResultI(result, set != nullptr ? set->word68 : 0);
}

class NtWaypointNode_ScriptType : public qel::NativeValueType<NtWaypointNode> {
public:
    using NativeValueType::NativeValueType;
    // The value is built with its defaults before the image is read, so a source without two words
    // still leaves a valid empty node. Words 7 and 3 give firstKey 7 and secondKey 3.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtWaypointNode{};
        uint32_t words[2];
        if (!qel::ImageWords(source, words, 2)) return;
        value->firstKey = static_cast<int32_t>(words[0]);
        value->secondKey = static_cast<int32_t>(words[1]);
    }
    // The storage belongs to the caller, so only the destructor runs, which also ends the owner
    // handle; no memory is freed here.
    void DestructValue(void* address) override { static_cast<NtWaypointNode*>(address)->~NtWaypointNode(); }
    // Copies the two keys and leaves the owner alone: the destination keeps the owner that
    // StartMember gave it. A null source or a copy onto itself changes nothing.
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<NtWaypointNode*>(destination);
        const auto* from = static_cast<const NtWaypointNode*>(source);
        if (from == nullptr || to == from) return;
        to->firstKey = from->firstKey;
        to->secondKey = from->secondKey;
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtWaypointNode*>(address);
        if (!AcceptsWaypointOwner(owner)) {
            QEL_DPRINTF(g_dcWayPoints, "Unsupported Script Type\n");
            // An owner of the wrong kind must not leave an earlier one in place, so the handle is
            // emptied before returning. The keys stay as they are.
            value->owner.Release();
            return;
        }
        value->owner.Assign(static_cast<qel::GCObject*>(owner));
    }

protected:
    // The table is built on the first call and has to be static, since callers receive a reference
    // to it.
    const qel::NativeRows& Natives() const override {
        // 1 and 2 are the shared value natives: first-word equality (the
        // first key) and a plain false.
        static const qel::NativeRows rows = qel::MakeNativeRows(
            {{0, NodeEquals}, {1, qel::ScriptNativeEquals}, {2, qel::ScriptNativeReturnFalse}});
        return rows;
    }
};

class NtWaypointSet_ScriptType : public qel::NativeValueType<NtWaypointSet> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtWaypointSet{};
        uint32_t word = 0;
        // The word is read only to learn whether the image has one. What is kept is its address,
        // so the image must stay in place until StartMember decodes it.
        if (qel::ImageWords(source, &word, 1)) value->initialiser = Ref32<const void>(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    // The low half is the unit id and the high half the set index: 0x0003000C gives unit 12 and
    // index 3. A half of 0x8000 or more turns negative, and ENEMY_ResolveWaypointSet rejects it.
    // Without an image word both fields keep their values.
    void StartMember(void* address, ScriptObject*, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtWaypointSet*>(address);
        uint32_t word = 0;
        if (!qel::ImageWords(value->initialiser.Get(), &word, 1)) return;
        value->unitId = static_cast<int16_t>(word & 0xFFFFu);
        value->index = static_cast<int16_t>(word >> 16);
    }

protected:
    const qel::NativeRows& Natives() const override {
        static const qel::NativeRows rows =
            qel::MakeNativeRows({{0, SetStoreWord}, {1, SetEquals}, {2, SetReadWord}});
        return rows;
    }
};

// One instantiation per class yields a plain function of the signature the factory registry takes.
// Object types are built from package and name, value types below from the whole row.
template <class T>
qel::NativeScriptType* MakeObjectType(const qel::NativeTypeRow& row) {
    return new T(row.package, row.name);
}
template <class T>
qel::NativeScriptType* MakeValueType(const qel::NativeTypeRow& row) {
    return new T(row);
}

}  // namespace

bool ENEMY_ScriptIsEnemyType(const Instance* enemy) {
    if (enemy == nullptr || enemy->scriptObject == nullptr) return false;
    // Starts at the script's own type and climbs to its bases, so a script two levels below the
    // base class matches on the third step. The comparison is exact, including case.
    for (const qel::ScriptType* type = enemy->scriptObject->GetType(); type != nullptr; type = type->GetBaseType()) {
        const char* name = type->GetName();
        if (name != nullptr && std::strcmp(name, "enemybase") == 0) return true;
    }
    return false;
}

// Only stores the two values. Whether the class exists and the index fits is tested on each call
// of ENEMY_CallPuppetEvent.
void ENEMY_SetPuppetScriptClass(uint32_t classId, uint32_t eventIndex) {
    s_puppetClass = classId;
    s_puppetEvent = eventIndex;
}

void ENEMY_CallPuppetEvent(Instance* enemy) {
    ScriptObject* object = enemy != nullptr ? enemy->scriptObject : nullptr;
    if (object == nullptr || s_puppetClass == 0 || !ScriptObject::IsA(object, s_puppetClass)) return;
    // The event's slot comes from the puppet class's own event table, so a
    // derived script answers it with its own function for its state.
    const qel::ScriptType* type = ScriptSection::FindScriptType(s_puppetClass);
    const qel::ScriptTypeImage* image = type != nullptr ? type->GetImage() : nullptr;
    // The index must lie below the number of events: with four events 3 is the last that passes.
    // This also covers an index that was set for another version of the class table.
    if (image == nullptr || s_puppetEvent >= qel::CountedLength(image->events)) return;
    qel::ScriptObjectHandle(object).Call(image->events.Get()[s_puppetEvent].slot);
}

const qel::ScriptEventCache& ENEMY_ScriptEvents() { return s_enemyEvents; }
const qel::ScriptEventCache& ENEMY_ThrallScriptEvents() { return s_thrallEvents; }

bool ENEMY_ScriptForceTarget(Instance* enemy, Instance* target, float score) {
    EnemyDataBlock* data = ENEMY_GetData(enemy);
    if (data == nullptr) return false;
    if (!(score >= 0.0f)) score = 0.0f;   // NaN too
    // After both tests the score lies in 0 to 100: -5 becomes 0, 250 becomes 100.
    if (score > 100.0f) score = 100.0f;
    // Tested before any flag is cleared, so a target that refuses leaves the previous forced
    // target in force.
    if (target != nullptr && (target->flags & kRefusesForcedTarget) != 0) return false;
    // The flag leaves the record that had it.
    for (EnemySense& record : data->senses.records) record.flags &= ~kSenseForcedTarget;
    // A null target therefore serves to remove the flag from the records. The override held by the
    // targeting is not touched on this path.
    if (target == nullptr) return false;
    if (INSTANCE_Query(target, kQueryInPlay) == 0) return false;
    EnemySense* record = ENEMY_EnsureSenseAlerted(&data->senses, target);
    if (record == nullptr) return false;
    // Set only now because a record newly taken for this target had its flags reset to 0 on the
    // way.
    record->flags |= kSenseForcedTarget;
    data->targeting.SetOverrideFromSense(record, score);
    return true;
}

bool ENEMY_ScriptMoveToNodeInUnit(Instance* enemy, const char* unitName, const NtWaypointNode* node, int32_t value) {
    if (enemy == nullptr) return false;
    const StreamUnit* unit = unitName != nullptr ? STREAM_GetStreamUnitByName(unitName) : nullptr;
    // A unit that is known but still loading is treated like an unknown one, since its nodes
    // cannot be looked up yet.
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) {
        const char* name;
        char number[8];
        EnemyName(enemy, &name, number);
        QEL_DPRINTF(ENEMY_Channel(), "script %s%s.MoveToNodeInUnit(%.64s,...): unit is not loaded\n", name, number,
                    unitName != nullptr ? unitName : "");
        return false;
    }
    return ENEMY_MoveToNode(enemy, unit, node, value);
}

LevelWaypointSet* ENEMY_ResolveWaypointSet(const NtWaypointSet& value) {
    // Covers the empty value, whose fields are -1, and lets the index be compared as unsigned
    // further down.
    if (value.unitId < 0 || value.index < 0) return nullptr;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(value.unitId);
    if (unit == nullptr || unit->level == nullptr) return nullptr;
    const LevelList<LevelWaypointSet> sets = LevelRecord_WaypointSets(unit->level, unit->levelSize);
    // With a count of 5, index 4 is the last one accepted.
    if (sets.first.IsNull() || static_cast<uint32_t>(value.index) >= sets.count) return nullptr;
    // The pointer leads into the unit's level data and is good only while that unit stays loaded,
    // so resolve it again at each use instead of keeping it.
    return sets.first.Get() + value.index;
}

// The strings are native class names, distinct from the script type name that
// ENEMY_ScriptIsEnemyType compares with.
void ENEMY_RegisterScriptTypes() {
    qel::RegisterNativeClassFactory("NsEnemyBase", &MakeObjectType<NsEnemyBaseType>);
    qel::RegisterNativeClassFactory("NsEnemyThrallBase", &MakeObjectType<NsEnemyThrallBaseType>);
    qel::RegisterNativeClassFactory("NtWaypointNode", &MakeValueType<NtWaypointNode_ScriptType>);
    qel::RegisterNativeClassFactory("NtWaypointSet", &MakeValueType<NtWaypointSet_ScriptType>);
}
