/*
 * Runs one fuel-burning effect through its states, one update at a time. An update turns
 * milliseconds into seconds, burns fuel and gathers damage in Consume, and posts a code to the
 * instance when the state moves on. Igniting (1) leads to 2, 3 or 4; states 2 to 4 share Burn,
 * which also pulses the damage and broadcasts the nearby notice. Empty fuel leads through 4 and 5
 * to 6.
 */
#include "objects/family/timed_area_effect.h"

#include "core/containers/scratch.h"
#include "game/combat/radial_damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/layer/fx_instance.h"

namespace {

// The pulse's fixed settings: an impulse of 1 and damage type 9, falling to
// -1 at the outer radius (so the rim takes nothing).
constexpr int16_t kPulseImpulse = 1;
constexpr int32_t kPulseDamageType = 9;
constexpr float kPulseMinDamage = -1.0f;

void Notify(Instance* instance, uint32_t code) {
    qel::ScratchQuad* quad = qel::ScratchRing_AllocQuad(code, 0, 0, 0);
    INSTANCE_PostMessage(instance, kTimedEffectNoticeMessage, reinterpret_cast<uintptr_t>(quad));
}

// The object's own start (its animation and effect) is its family's answer to
// the code.
void NotifyStart(Instance* instance) { Notify(instance, kTimedEffectStartCode); }
void NotifyLow(Instance* instance) { Notify(instance, kTimedEffectLowCode); }
void StopBurning(Instance* instance, TimedAreaEffect& e, uint32_t code) {
    StopObjectEffects(instance);
    ReleaseEffectHandle(e.effect);
    Notify(instance, code);
}
void NotifyOut(Instance* instance, TimedAreaEffect& e) { StopBurning(instance, e, kTimedEffectOutCode); }
void NotifySpent(Instance* instance, TimedAreaEffect& e) { StopBurning(instance, e, kTimedEffectSpentCode); }

// States 2 to 4 after their low check.
void Burn(Instance* instance, TimedAreaEffect& e, float t) {
    const float fuel = e.Consume(t);
    // Consume adds damagePerSecond times the frame time, so a pulse falls due after about a
    // second: at 20 per second and 0.25 s frames the sum goes 5, 10, 15, 20 and the fourth frame
    // deals 20. With damagePerSecond 0 this test holds every frame, and the check on the amount
    // keeps empty pulses back.
    if (e.damage >= e.damagePerSecond) {
        const float amount = e.damage;
        e.damage = 0.0f;
        if (amount > 0.0f)
            ApplyRadialDamageAndImpulse(instance, amount, static_cast<float>(static_cast<int32_t>(e.radius)), 0,
                                        kPulseImpulse, nullptr, nullptr, kPulseDamageType, kPulseMinDamage, 0.0f,
                                        nullptr);
    }
    if (fuel <= 0.0f) {
        NotifyOut(instance, e);
        e.state = e.state == 4 ? 5 : 4;
    }
    if (e.NoticeDue()) {
        const qel::Vector3 at = instance->position;
        // The notice carries the radius uncut, while the pulse drops its fraction: 3.9 pulses with
        // 3 but is announced as 3.9.
        INSTANCE_BroadcastMessage(nullptr, kTimedEffectNearbyMask, kTimedEffectNearbyMessage,
                                  reinterpret_cast<uintptr_t>(MakeNoticePayload(instance, &at, e.radius)));
    }
}

}  // namespace

float TimedAreaEffect::Consume(float seconds) {
    const float burnt = rate * seconds;
    if (burnt < fuel || fuel > 0.0f) {
        fuel = fuel - burnt > 0.0f ? fuel - burnt : 0.0f;
        // Both timers take the whole step even when the fuel ends partway: 0.1 of fuel at rate 1
        // over 0.5 s leaves 0 and adds 0.5 s.
        totalTime += seconds;
        noticeTimer += seconds;
    }
    damage += seconds * damagePerSecond;
    return fuel;
}

bool TimedAreaEffect::NoticeDue() {
    if (!(noticeTimer > noticeInterval)) return false;
    // Taking the interval off, rather than clearing the timer, keeps the overshoot: 1.2 s against
    // an interval of 1 leaves 0.2. The raise comes after this, so an interval of 0.1 still counts
    // as 0.1 for the first notice.
    noticeTimer -= noticeInterval;
    if (noticeInterval < kTimedEffectMinNoticeInterval) noticeInterval = kTimedEffectMinNoticeInterval;
    return true;
}

TimedEffectNotice* MakeNoticePayload(Instance* instance, const qel::Vector3* position, float value) {
    auto* notice = static_cast<TimedEffectNotice*>(qel::ScratchRing_Alloc(sizeof(TimedEffectNotice)));
    notice->position = position != nullptr ? qel::Vector4(position->x, position->y, position->z, 0.0f) : qel::Vector4();
    notice->instance = instance;
    notice->value = value;
    return notice;
}

void ReleaseEffectHandle(FXInstance*& effect) { effect = nullptr; }

void TimedAreaEffectUpdate(Instance* instance, TimedAreaEffect& e, uint32_t elapsedMs) {
    if (instance == nullptr) return;
    const float t = static_cast<float>(static_cast<double>(elapsedMs) / 1000.0);
    switch (e.state) {
        case 1: {
            const float fuel = e.Consume(t * 0.5f);
            if (fuel <= 0.0f) {
                NotifyOut(instance, e);
                if (e.fuel > 0.0f) e.fuel = 0.0f;
                e.state = 4;
            } else if (e.IsLow()) {
                NotifyStart(instance);
                NotifyLow(instance);
                if (e.lowThreshold < e.fuel) e.fuel = e.lowThreshold;
                e.state = 3;
            } else {
                NotifyStart(instance);
                e.state = 2;
            }
            return;
        }
        case 2:
        case 4:
            // This sees the fuel the previous update left, so the low code follows one update
            // after the threshold is reached. State 3 skips the check and does not repeat the
            // code.
            if (e.IsLow()) {
                NotifyLow(instance);
                if (e.state == 2) e.state = 3;
            }
            Burn(instance, e, t);
            return;
        case 3: Burn(instance, e, t); return;
        case 5:
            NotifySpent(instance, e);
            e.state = 6;
            return;
        case 7: e.state = 8; return;
        default: return;
    }
}
