// The health of an instance that can be hurt: damage scaled by type, vetoed or
// changed by the owner's callback, repeats suppressed, applied (or, in an online
// session, decided by the host and broadcast), death reported, and the
// attacker's and victim's script objects told. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/record/instance_handle.h"

class DamageResponsePacket;

namespace qel {

struct DamageMultiplier {
    int32_t damageType;
    float multiplier;
};

// The owner's health definition (read-only object data).
struct HealthData {
    int32_t initial = 0;
    int32_t maximum = 0;
    const DamageMultiplier* multipliers = nullptr;
    int32_t multiplierCount = 0;
};

// An entry of the damage list. The instances are handles: a record outlives
// neither the identity of its source nor a recycle of the pooled record.
struct DamageRecord {
    int32_t amount = 0;
    int32_t damageType = 0;
    int32_t mode = 0;
    InstanceHandle source;
    InstanceHandle second;
    uint32_t timeApplied = 0;   // game time, ms
    int32_t expiry = -1;        // game time, ms; -1 never
};

// Called before a damage is applied (and with amount 0 when it is refused); true
// makes the damage take the data's amount.
using DamageCallback = bool (*)(Instance* owner, DamageCallbackData* data);
using PostDamageCallback = void (*)(Instance* owner, DamageCallbackData* data);

class HealthComponent {
public:
    // Stores owner and definition, takes health and maximum from it, clears the
    // rest and reserves room for 25 damage records.
    void Init(Instance* owner, const HealthData* healthData);

    // Applies a damage: null packet for a local hit, the received response when
    // the network layer replays the host's decision.
    void TakeDamage(DamageInfo& damage, const DamageResponsePacket* packet);
    // The apply step; true when the damage counts as applied.
    bool ApplyDamage(DamageInfo& damage, const DamageResponsePacket* packet);
    // Per frame: drops expired records and pays damage over time in whole seconds.
    void Update();
    // The animation pass's step: the same, paying the elapsed time's share
    // (10 a second over 2,500 ms pays 25).
    void UpdateDamageOverTime();

    void Heal(int32_t amount);
    // Fractions 0 to 1: health = floor(fraction x maximum), then tells the
    // partner; other fractions change nothing.
    void SetHealthPercentage(float fraction);
    float GetHealthFraction() const;
    // Invulnerable for ms from now; negative: until told otherwise.
    void SetExpiryAfter(int32_t milliseconds);
    // Message 4 to the owner, then the script death event.
    void NotifyDeath(int32_t damageType);
    // The host's settled death: while health is above 0, the death notice,
    // health 0 and the post-damage callback with the damage; at 0 nothing.
    void HandleNetworkDeath(DamageInfo& damage);
    // The partner's health value, taken as it is (nothing is sent back).
    void SetHealth(int32_t health);
    // Health to the remote players in an online session; false when nothing went.
    bool SendHealthSetPacket();

    bool IsInvulnerable() const;
    const DynArray<DamageRecord>& Damages() const { return m_damages; }

    Instance* m_owner = nullptr;
    uint32_t m_unused = 0;
    int32_t m_health = 0;
    int32_t m_maximum = 0;
    const HealthData* m_healthData = nullptr;
    int32_t m_invulnerableUntil = 0;
    DamageCallback m_damageCallback = nullptr;
    PostDamageCallback m_postDamageCallback = nullptr;
    DynArray<DamageRecord> m_damages;

private:
    void StepDamageRecords(bool wholeSeconds);
};

// One entry of the special-damage table of the global game data: damage of a
// type to the instance of an intro takes a fraction of its maximum.
struct SpecialDamageEntry {
    uint32_t introUniqueId;
    int32_t damageType;
    float fraction;
};
// Installs the table the damage code scans (null, 0 for none).
void SetSpecialDamageTable(const SpecialDamageEntry* entries, int32_t count);

// The script object's death function, then the instance-died notification of
// every registered dispatcher with that object. Null does nothing.
void FireScriptDeathEvent(ScriptObject* scriptObject);

// Installs the receive handler of damage responses (done at start-up).
void RegisterDamageResponseHandler();

}  // namespace qel
