/*
 * Gives scripts two value types whose whole storage is one instance id word. StartMember writes
 * the id when the owning script object starts, and each native resolves it afresh, so a value
 * whose lookup gives null ignores commands and answers reads with a fixed default. Natives of the
 * first type work on the instance's health component, while those of the second become instance
 * messages and queries. Calls find their native by row number, so the lists in the two create
 * functions fix the numbering that Bind hands to the script type.
 */
#include "game/combat/health_value.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/containers/scratch.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/value_owner.h"
#include "net/network_manager.h"
#include "net/value_packets.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_exec.h"
#include "script/script_values.h"
#include "sound/sound_owner.h"

using qel::ArgF;
using qel::ArgI;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultF;
using qel::ResultI;
using qel::ScriptObject;

namespace {

constexpr int32_t kScriptDamageType = 14;
constexpr uint32_t kDamageKindKill = 2;
constexpr int32_t kSoundCommandKill = 6;
constexpr int32_t kPlayerHealedAnimEvent = 147;

using Rows = std::vector<std::pair<uint32_t, uint32_t>>;

// Both values are one instance id word.
Instance* Bound(ScriptObject* self) {
    // For these natives self is the address of the four-byte value, not of a full script object,
    // so the word read here is the id itself.
    const auto* word = reinterpret_cast<const uint32_t*>(self);
    return word != nullptr ? VALUE_InstanceFromId(*word) : nullptr;
}
// Null has two causes, an id that resolves to nothing and an instance without a component. Kill
// treats the two differently and therefore starts from Bound instead.
qel::HealthComponent* Health(ScriptObject* self) {
    Instance* instance = Bound(self);
    return instance != nullptr ? instance->health : nullptr;
}

// Native 0 of both: the value is bound and names the instance the other does.
void Equals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // A missing argument leaves the result unwritten.
    const auto* other = ArgRef<const uint32_t>(argc, args, 0);
    if (other == nullptr) return;
    const auto* word = reinterpret_cast<const uint32_t*>(self);
    // Equal words are not enough: this value's id must also resolve, so two values holding the
    // same stale id compare false.
    ResultB(result, word != nullptr && Bound(self) != nullptr && *word == *other);
}

// The one way from these natives into TakeDamage. The null packet marks a local hit, and neither a
// source nor a hit point is set, so both stay as DamageInfo constructs them.
void TakeScriptDamage(qel::HealthComponent* health, int32_t amount, int32_t damageType, uint32_t kind) {
    qel::DamageInfo damage;
    damage.kind = kind;
    damage.amount = amount;
    damage.damageType = damageType;
    health->TakeDamage(damage, nullptr);
}

void Damage(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (qel::HealthComponent* health = Health(self)) TakeScriptDamage(health, ArgI(argc, args, 0), kScriptDamageType, 0);
}
void DamageWithType(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* type = ArgRef<const int32_t>(argc, args, 1);
    // Without a type argument no damage is dealt; there is no fallback to kScriptDamageType.
    if (type == nullptr) return;
    if (qel::HealthComponent* health = Health(self)) TakeScriptDamage(health, ArgI(argc, args, 0), *type, 0);
}
void Heal(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Bound may give null here; HEALTH_HealInstance checks for it.
    HEALTH_HealInstance(Bound(self), ArgI(argc, args, 0));
}
void HealPercent(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const qel::HealthComponent* health = Health(self);
    if (health == nullptr) return;
    // The share is taken of the maximum, not of the current health: 25 with a maximum of 80 heals
    // 20, whatever health is left.
    const double share = static_cast<double>(ArgI(argc, args, 0)) / 100.0 * static_cast<double>(health->m_maximum);
    HEALTH_HealInstance(Bound(self), qel::ScriptFloatToInt(static_cast<float>(share)));
}
// With a health component the kill is a damage as large as the maximum, so it takes the same path
// as other damage, the owner's callback included. Without one there is nothing to damage, and the
// instance is removed directly.
void Kill(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    Instance* instance = Bound(self);
    if (instance == nullptr) return;
    if (qel::HealthComponent* health = instance->health) {
        TakeScriptDamage(health, health->m_maximum, kScriptDamageType, kDamageKindKill);
        // Leaving here keeps the direct removal below for instances without a component.
        return;
    }
    // The sound command comes before the removal because it is reached through the instance's own
    // record.
    if (instance->sound != nullptr) instance->sound->CommandAll(kSoundCommandKill);
    INSTANCE_Remove(instance);
}
// Query 0 answers with a word of flags, of which one is picked by shifting: for bit 26, (answer >>
// 26) & 1. An unbound value reads as false.
void StateBit(ScriptObject* self, Ref32<void> result, uint32_t bit) {
    Instance* instance = Bound(self);
    ResultB(result, instance != nullptr && ((INSTANCE_Query(instance, 0) >> bit) & 1) != 0);
}
void GetStateBit26(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { StateBit(self, result, 26); }
void GetStateBit30(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) { StateBit(self, result, 30); }
void GetHealth(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const qel::HealthComponent* health = Health(self);
    // -1 tells a missing component apart from a health of 0.
    ResultI(result, health != nullptr ? health->m_health : -1);
}
void GetHealthPercent(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const qel::HealthComponent* health = Health(self);
    // Scales the 0 to 1 fraction, so 0.5 becomes 50. A missing component gives 0 as well, so a
    // script that must tell it from an empty health bar needs GetHealth.
    ResultF(result, health != nullptr ? static_cast<float>(static_cast<double>(health->GetHealthFraction()) * 100.0)
                                      : 0.0f);
}

// --- modifiable --------------------------------------------------------------

void Post(ScriptObject* self, int32_t message, uintptr_t data) {
    if (Instance* instance = Bound(self)) INSTANCE_PostMessage(instance, message, data);
}
uint32_t Ask(ScriptObject* self, int32_t query) {
    Instance* instance = Bound(self);
    // An unbound value gives 0, which a caller cannot tell from an instance that answers 0.
    return instance != nullptr ? static_cast<uint32_t>(INSTANCE_Query(instance, query)) : 0;
}

void SendPair(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* instance = Bound(self);
    if (instance == nullptr) return;
    // The message carries a pointer, so the pair is put in the scratch ring and not in a local
    // that ends with this call. Four bytes hold exactly the two 16-bit halves.
    auto* pair = static_cast<int16_t*>(qel::ScratchRing_Alloc(4));
    // Each half keeps only 16 bits, so inputs should lie within -32768 to 32767; 40000 would
    // arrive as -25536.
    pair[0] = static_cast<int16_t>(qel::ScriptFloatToInt(ArgF(argc, args, 0)));
    pair[1] = static_cast<int16_t>(qel::ScriptFloatToInt(ArgF(argc, args, 1)));
    INSTANCE_PostMessage(instance, 48, reinterpret_cast<uintptr_t>(pair));
}
void QueryModified(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultB(result, Ask(self, 239) != 0);
}
void SendValue(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const auto* value = ArgRef<const uint32_t>(argc, args, 0);
    Instance* instance = Bound(self);
    // Both checks come before the allocation, so a refused call uses no scratch space.
    if (value == nullptr || instance == nullptr) return;
    // The receiver finds the referenced word in the second place of the quad and the integer in
    // the fourth; the other two are 0.
    qel::ScratchQuad* quad = qel::ScratchRing_AllocQuad(0, *value, 0, static_cast<uint32_t>(ArgI(argc, args, 1)));
    INSTANCE_PostMessage(instance, 51, reinterpret_cast<uintptr_t>(quad));
}
void SendInt50(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Going through uint32_t zero-extends the integer: where uintptr_t has 64 bits, -1 arrives as
    // 0xFFFFFFFF, and a receiver that wants the sign has to narrow it to 32 bits first.
    Post(self, 50, static_cast<uint32_t>(ArgI(argc, args, 0)));
}
void QueryValue235(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(Ask(self, 235)));
}
void SendInt46(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    Post(self, 46, static_cast<uint32_t>(ArgI(argc, args, 0)));
}
void QueryValue234(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(Ask(self, 234)));
}

// The two types differ in their natives and the name their diagnostic gives.
class InstanceWordScriptType : public qel::NativeScriptType {
public:
    // Only a reference to rows is kept, so the table has to outlive the type; the create functions
    // pass a static one.
    InstanceWordScriptType(const qel::NativeTypeRow& row, const char* dataName, const Rows& rows)
        : NativeScriptType(row.package, row.name, 4, 4, row.startFlag != 0), m_dataName(dataName), m_rows(rows) {}
    const char* GetName() const override { return m_name; }
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        qel::BindNativeRows(this, m_rows);
        return true;
    }
    // The source is ignored and the id starts at 0, unbound until StartMember runs. NtHealth
    // stands in for both value structs, which have the same single-word layout.
    void ConstructValue(void* address, const void*) override { new (address) NtHealth{0}; }
    void CopyValue(void* destination, const void* source) override {
        // A null source leaves the destination's id as it was instead of clearing it.
        if (source == nullptr || destination == source) return;
        static_cast<NtHealth*>(destination)->instanceId = static_cast<const NtHealth*>(source)->instanceId;
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        // Replaces whatever id the member held with that of the owner's instance.
        static_cast<NtHealth*>(address)->instanceId = VALUE_InstanceId(VALUE_StartOwnerInstance(owner, m_dataName));
    }

private:
    const char* m_dataName;
    const Rows& m_rows;
};

class NtHealth_ScriptType final : public InstanceWordScriptType {
    using InstanceWordScriptType::InstanceWordScriptType;
};
class NtModifiable_ScriptType final : public InstanceWordScriptType {
    using InstanceWordScriptType::InstanceWordScriptType;
};

// A native's row is its place in the list, so the first gets 0 and the second 1. Inserting or
// removing one in the middle renumbers those after it, and scripts would then reach the wrong
// native.
Rows Numbered(std::initializer_list<qel::ImmediateNative> natives) {
    Rows rows;
    uint32_t row = 0;
    for (qel::ImmediateNative f : natives) rows.emplace_back(row++, qel::RegisterNativeFunction(f));
    return rows;
}

}  // namespace

void HEALTH_HealInstance(Instance* instance, int32_t amount) {
    if (instance == nullptr) return;
    NetworkManagerPC* net = GetNetworkManager();
    const bool online = net != nullptr && net->IsInOnlineSession();
    // A client leaves before touching health, since the host decides. Without a network manager or
    // a session, online is false and the heal is applied locally.
    if (online && !net->IsHost()) return;
    qel::HealthComponent* health = instance->health;
    if (health == nullptr) return;
    // The packet names the instance by its network id, so one without a controller is healed on
    // the host alone.
    if (online)
        if (const InstanceNetworkController* controller = INSTANCE_GetNetController(instance))
            net->BroadcastPacket(HealPacket(controller->networkId, amount));
    health->Heal(amount);
    // The flag alone does not prove that a player object exists, so the pointer is tested too. The
    // event fires whatever the amount was.
    if ((instance->flags & kInstanceFlagPlayer) != 0 && INSTANCE_GetPlayer(instance) != nullptr)
        INSTANCE_GetPlayer(instance)->TriggerAnimEvent(kPlayerHealedAnimEvent, 255, 0);
}

qel::NativeScriptType* INSTANCE_CreateHealthValueType(const qel::NativeTypeRow& row) {
    // Static, so the natives are registered once, on the first call, and the table outlives the
    // types that refer to it.
    static const Rows rows = Numbered({Equals, Damage, DamageWithType, Heal, HealPercent, Kill, GetStateBit26,
                                       GetStateBit30, GetHealth, GetHealthPercent});
    return new NtHealth_ScriptType(row, "Health", rows);
}

qel::NativeScriptType* INSTANCE_CreateModifiableValueType(const qel::NativeTypeRow& row) {
    // Rows 5 and 6 share one native. Dropping either entry would move SendInt46 from row 7 to 6
    // and QueryValue234 from 8 to 7.
    static const Rows rows = Numbered({Equals, SendPair, QueryModified, SendValue, SendInt50, QueryValue235,
                                       QueryValue235, SendInt46, QueryValue234});
    return new NtModifiable_ScriptType(row, "Modifiable", rows);
}

void HEALTH_RegisterValueClasses() {
    qel::RegisterNativeClassFactory("NtHealth", INSTANCE_CreateHealthValueType);
    qel::RegisterNativeClassFactory("NtModifiable", INSTANCE_CreateModifiableValueType);
}
