// The nap state and the damage rule for sleepers.
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_nap.h"
#include "ai/state/enemy_state_reactions.h"
#include "core/math/matrix.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kMessageWake = 244;
constexpr int32_t kMessageWokenByHit = 220;
constexpr float kWakeFraction = 0.99f;
constexpr float kTipSpeed = 15.8025f;
constexpr float kTipGravity = 3.0f;

// Null when the enemy has no nap component or its record reference yields none; callers must allow
// for that.
const EnemyNapStateRecord* NapStateRecord(const Instance* instance) {
    const EnemyNapComponent* nap = GetNapComponent(instance);
    return nap != nullptr ? nap->napState.Get() : nullptr;
}

// Null records and times that are not positive become 0, which Enter and Update both read as no
// fall time. This also guards the division in Update.
float FallTime(const EnemyNapStateRecord* record) {
    return record != nullptr && record->fallTime > 0.0f ? record->fallTime : 0.0f;
}

// The tip limit is the cosine of 30 taken in radians (0.15425), not of 30
// degrees: only an enemy lying almost flat tips over. Kept as it plays.
float TipLimit() {
    static const float limit = std::cos(30.0f);
    return limit;
}

}  // namespace

void EnemyState_Nap::Enter(Instance* instance, int32_t layer, const EnemyState*, const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyNapStateRecord* record = NapStateRecord(instance);
    // Whether the nap has a fall time is fixed on entry, and Update's wake test relies on this
    // stored answer.
    if (auto* data = static_cast<EnemyNapData*>(block->stateMachine.GetData(layer)))
        data->falls = FallTime(record) > 0.0f ? 1 : 0;
    if (record != nullptr && record->napAnim.IsSet())
        ENEMY_PlayAnimation(instance, record->napAnim, 0, true, nullptr, -1.0f, 1.0f, false);
}

void EnemyState_Nap::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const float time = FallTime(NapStateRecord(instance));
    const float max = NapMeter::GetMax(instance);
    // The amount is the update's share of the maximum: an interval of 0.1, a fall time of 5 and a
    // maximum of 100 give -2.
    if (time > 0.0f) block->napMeter.Add(instance, -(block->stateMachine.GetUpdateInterval() * max / time));
    const auto* data = static_cast<const EnemyNapData*>(block->stateMachine.GetData(layer));
    // With a maximum of 100, waking needs a meter value above 99.
    if (data != nullptr && data->falls != 0 && block->napMeter.GetValue() > kWakeFraction * max) {
        block->napMeter.Refill(instance);
        INSTANCE_PostMessage(instance, kMessageWake, 0);
    }
}

void ENEMY_HandleNapDamage(Instance* instance, const qel::Vector3& hitDirection) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // A maximum of 0 or below, or one that is not a number (GetMax gives 0
    // then), is no sleeper: it is never compared.
    const float max = NapMeter::GetMax(instance);
    // A meter still above 0 means the enemy is not asleep, so the hit needs no handling here.
    if (!(max > 0.0f) || block->napMeter.GetValue() > 0.0f) return;
    const EnemyHealthComponent* health = GetHealthDataComponent(instance);
    if (health != nullptr && health->killWhenHitAsleep != 0) {
        // The attacker is taken from the block's last hit, so that hit must be recorded before
        // this call. The kill ends the handling: no wake message and no tipping.
        ENEMY_Kill(instance, &hitDirection, 0, 0, 0, 0, false, block->lastHit.attacker.Get());
        return;
    }
    INSTANCE_PostMessage(instance, kMessageWokenByHit, 0);
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationXYZ(rotation, instance->rotation);
    // The matrix's third row is the enemy's up axis; its z is 1 when upright and 0 when lying on
    // its side.
    const qel::Vector3 up(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2], 0.0f);
    const float c = up.z;
    // The limit is reached at a tilt of about 81 degrees; anything more upright stops here.
    if (!(c < TipLimit())) return;
    qel::Vector3 flat(up.x, up.y, 0.0f, 0.0f);
    const float length = std::sqrt(flat.x * flat.x + flat.y * flat.y);
    // An enemy exactly upside down passes the tilt test but has no horizontal lean, and dividing
    // by its length of 0 would spoil the velocity.
    if (!(length > 0.0f)) return;
    // The lean is scaled to unit length, so the speed is the same at any tilt. A lean of (0.6,
    // 0.8) gives about (9.48, 12.64).
    flat = qel::Vector3(flat.x / length * kTipSpeed, flat.y / length * kTipSpeed, 0.0f, 0.0f);
    ENEMY_RequestFall(instance, flat, 1, 0, kTipGravity, nullptr);
}
