// The slow-motion meter and the player's time channels: fill over real play
// time, drain while the ability runs, the level events, the stop, the
// stillness events and the two global time scales' targets.
#include <cmath>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/time_scales.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/layer/fx_instance.h"

namespace {

// The player's animation events of the meter and the ability.
constexpr int32_t kEventAbilityStopped = 52;
// Fill fires this on the step that brings the meter to its maximum, not again while it stays
// there.
constexpr int32_t kEventMeterFull = 126;
constexpr int32_t kEventMeterLow = 127;
constexpr int32_t kEventRanEmpty = 128;
constexpr int32_t kEventMeterHigh = 129;
// Stop picks between this event and kEventRanEmpty, so a listener learns whether the run ended
// with the meter drained or for another reason.
constexpr int32_t kEventStopped = 132;
constexpr int32_t kEventStill = 133;
constexpr int32_t kEventMoving = 134;
constexpr int32_t kEventMeterAboveMark = 135;
constexpr int32_t kEventMeterBelowMark = 136;
// Instances that answer the query hear of every stop.
constexpr int32_t kQueryHearsAbilityStop = 372;
constexpr int32_t kMessageAbilityStopped = 512;
// Agent 0's bool property that holds the meter still.
constexpr int32_t kPropertyMeterSuppress = 290;
constexpr float kCooldownAfterStop = 1000.0f;
constexpr float kMovingSpeed = 10.0f;
constexpr uint32_t kStillEventMs = 3000;
// Raw frame times count thirtieths of a second: a value of 1 is 1/30 s, and a value of 30 is a
// full second of filling at the tuned rate.
constexpr float kFramesPerSecond = 30.0f;

// Limits v to 0..maximum. A v that is not a number fails both comparisons and gives 0, and with a
// maximum of 0 every result is 0.
float Clamped(float v, float maximum) { return v > maximum ? maximum : (v > 0.0f ? v : 0.0f); }

void ShowFill(float meter, float maximum) {
    MeterDisplay& hud = Meter_Display();
    hud.fraction = maximum > 0.0f ? meter / maximum : 0.0f;
    hud.hudFlags |= kMeterHudChanged;
}

void Fire(Instance* instance, int32_t event) {
    if (Player* player = INSTANCE_GetPlayer(instance)) player->TriggerAnimEvent(event, 255, 0);
}

// The level itself belongs to the upper side. With a level of 50, a step from 40 to 50 crosses up,
// staying at 50 crosses nothing, and 50 to 49 crosses down, so each passage is reported once.
bool CrossedUp(float before, float after, float level) { return before < level && after >= level; }
bool CrossedDown(float before, float after, float level) { return before >= level && after < level; }

// The mark is in meter units; callers convert the tuning's percentage first.
void FireMarkCrossing(Instance* instance, float before, float after, float mark) {
    if (CrossedUp(before, after, mark)) Fire(instance, kEventMeterAboveMark);
    if (CrossedDown(before, after, mark)) Fire(instance, kEventMeterBelowMark);
}

// A raw frame time that is not a number or negative fills and drains nothing.
float Seconds(float rawFrameTime) {
    return std::isfinite(rawFrameTime) && rawFrameTime > 0.0f ? rawFrameTime / kFramesPerSecond : 0.0f;
}

// Compares addresses only, so a held pointer whose effect has left the list is never dereferenced.
// An effect that is ending counts as gone.
bool IsActiveEffect(const void* effect) {
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e == effect && (e->kind & FX_KIND_ENDING) == 0) return true;
    return false;
}

}  // namespace

// ---- The screen effect ----

void PlayerEffect::Update(float a, float b, float c, const qel::Vector3& at) {
    // The held pointer is checked against the active list at every update before it is written
    // through. If it has gone, the list is searched again by id; an effectId of 0 finds nothing.
    if (effect == nullptr || !IsActiveEffect(effect)) {
        effect = nullptr;
        for (FXInstance* e = gActiveEffects; effectId != 0 && e != nullptr; e = e->next)
            if ((e->kind & FX_KIND_ENDING) == 0 && FX_IdMatches(e->id, effectId)) {
                effect = e;
                break;
            }
    }
    // The values are kept even when no effect is found, so position, values and running always
    // reflect the latest call.
    position = at;
    values[0] = a;
    values[1] = b;
    values[2] = c;
    running = true;
    if (effect == nullptr) return;
    auto* held = static_cast<FXInstance*>(effect);
    held->place[0] = at.x;
    held->place[1] = at.y;
    held->place[2] = at.z;
    held->parameters[0] = a;
    held->parameters[1] = b;
    held->parameters[2] = c;
}

// Only lets go of the effect; the FXInstance itself is not touched. A later Update searches for it
// again.
void PlayerEffect::Stop() {
    running = false;
    effect = nullptr;
}

// ---- The meter ----

void PlayerEffectChannels::Reset() {
    meter = mirror = kDefaultMeter;
    counters[0] = counters[1] = 0;
    const PlayerSlowMotionTuning* slow = data != nullptr && !data->slowMotion.IsNull() ? data->slowMotion.Get() : nullptr;
    loadedEffect = PlayerEffect{};
    loadedEffect.effectId = slow != nullptr ? slow->effectObjectId : 0;
    // Only the link to loadedEffect is managed here. Without an effect id, a pointer to some other
    // PlayerEffect is left in place.
    if (loadedEffect.effectId != 0)
        effect = &loadedEffect;
    else if (effect == &loadedEffect)
        effect = nullptr;
    const float maximum = Maximum();
    Meter_Display().fraction = maximum > 0.0f ? meter / maximum : 0.0f;
}

// Missing data and a negative tuning value both come out as 0, which the callers treat as a meter
// that can hold nothing.
float PlayerEffectChannels::Maximum() const {
    const float maximum = data != nullptr ? data->meterTuning.maximum : 0.0f;
    return maximum > 0.0f ? maximum : 0.0f;
}

// Fires no crossing events and leaves kFlagReady alone; the next Fill that is not suppressed
// raises the flag if the level suffices.
float PlayerEffectChannels::Add(float amount) {
    const float maximum = Maximum();
    meter = Clamped(meter + amount, maximum);
    ShowFill(meter, maximum);
    return meter;
}

// The single way down for the meter: Drain and SpendFraction both come through here, so the low
// event, the mark and the ready flag behave alike for them. With a maximum of 200 and a
// percentMark of 25 the mark is 50, and a spend from 60 to 45 fires kEventMeterBelowMark.
void PlayerEffectChannels::Spend(float amount) {
    const float maximum = Maximum();
    const float before = meter;
    meter = Clamped(meter - amount, maximum);
    ShowFill(meter, maximum);
    if (data == nullptr) return;
    const PlayerMeterTuning& t = data->meterTuning;
    // Spend only clears the flag and Fill only raises it.
    if (meter < t.readyLevel) flags &= ~kFlagReady;
    if (CrossedDown(before, meter, t.lowLevel)) Fire(instance, kEventMeterLow);
    FireMarkCrossing(instance, before, meter, t.percentMark * 0.01f * maximum);
}

// The fraction is of the maximum, not of what is left, and the result is the remaining fill. With
// a maximum of 200 and a meter at 150, a fraction of 0.25 spends 50 and returns 0.5.
float PlayerEffectChannels::SpendFraction(float fraction) {
    const float maximum = Maximum();
    // Nothing to spend from and no fraction to give back: a maximum of 0
    // would otherwise divide by 0.
    if (!(maximum > 0.0f)) return 0.0f;
    Spend(maximum * fraction);
    return meter / maximum;
}

void PlayerEffectChannels::StartBonusFill() { bonusTimer = data != nullptr ? data->meterTuning.bonusTime : 0.0f; }

void PlayerEffectChannels::Fill(float rawFrameTime) {
    if ((flags & (kFlagSuppressed | kFlagSuppressedByState)) != 0 || data == nullptr) return;
    const PlayerMeterTuning& t = data->meterTuning;
    const float seconds = Seconds(rawFrameTime);
    const Player* player = INSTANCE_GetPlayer(instance);
    float amount = 0.0f;
    // A player with m_support set fills at the hang rate, and a running bonus is not used up
    // meanwhile.
    if (player != nullptr && player->m_support != nullptr) {
        amount = seconds * t.hangFillRate;
    } else if (bonusTimer > 0.0f) {
        amount = seconds * t.bonusFillRate;
        // The bonus goes down by the amount filled, not by the seconds passed, so a bonusTimer of
        // 20 is worth about 20 units of meter.
        bonusTimer -= amount;
    } else {
        amount = seconds * t.baseFillRate;
    }
    const float maximum = Maximum();
    const float before = meter;
    meter += amount;
    // Reaching the top also ends what is left of the bonus. With a maximum of 0 the meter stays 0
    // and no full event fires, since before is not below the maximum.
    if (meter >= maximum) {
        meter = maximum;
        if (before < maximum) Fire(instance, kEventMeterFull);
        bonusTimer = 0.0f;
    } else if (meter < 0.0f) {
        meter = 0.0f;
    }
    // The empty mark belongs to the run that drained the meter: once it holds
    // something again, a later stop is an ordinary one (132, not 128).
    if (meter > 0.0f) flags &= ~kFlagRanEmpty;
    // A full meter shows full too; a maximum of 0 shows 0.
    ShowFill(meter, maximum);
    // Compared after the clamp, so a highLevel equal to the maximum still fires.
    if (CrossedUp(before, meter, t.highLevel)) Fire(instance, kEventMeterHigh);
    FireMarkCrossing(instance, before, meter, t.percentMark * 0.01f * maximum);
    if (meter >= t.readyLevel) flags |= kFlagReady;
}

// An empty meter returns early.
void PlayerEffectChannels::Drain(float rawFrameTime) {
    if (!(meter > 0.0f) || (flags & (kFlagSuppressed | kFlagSuppressedByState)) != 0 || data == nullptr) return;
    Spend(Seconds(rawFrameTime) * data->meterTuning.drainRate);
}

void PlayerEffectChannels::Stop() {
    // Makes repeated calls harmless: the events, the messages and the cooldown happen once per
    // run.
    if ((flags & kFlagActive) == 0) return;
    durations[0] = durations[1] = -1.0f;
    ApplyTimeChannels();
    Fire(instance, kEventAbilityStopped);
    Fire(instance, (flags & kFlagRanEmpty) != 0 ? kEventRanEmpty : kEventStopped);
    flags &= ~kFlagActive;
    cooldown = kCooldownAfterStop;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
        if (INSTANCE_Query(i, kQueryHearsAbilityStop) != 0) INSTANCE_PostMessage(i, kMessageAbilityStopped, 0);
    stopTime = gGT.gameTimeMs;
}

// Finds the moments of stopping and starting by comparing this speed with lastSpeed. A stillSince
// of -1 means that no rest is being timed.
void PlayerEffectChannels::CheckSpeedEvents() {
    const Player* player = INSTANCE_GetPlayer(instance);
    float speed = 0.0f;
    if (player != nullptr) {
        const qel::Vector4& mean = player->secondHistory.average;
        speed = std::sqrt(mean.x * mean.x + mean.y * mean.y + mean.z * mean.z);
    }
    // lastSpeed is still updated while the ability is off. An ability started by a player already
    // at rest therefore sees no drop in speed, and no still event comes until the player has moved
    // and stopped again.
    if ((flags & kFlagActive) == 0) {
        stillSince = -1;
    } else if (lastSpeed >= kMovingSpeed && speed < kMovingSpeed) {
        // Masking the top bit keeps the stamp from ever being negative, so it cannot be mistaken
        // for -1.
        if (stillSince == -1) stillSince = static_cast<int32_t>(gGT.gameTimeMs & 0x7FFFFFFFu);
    } else if (lastSpeed < kMovingSpeed && speed >= kMovingSpeed) {
        Fire(instance, kEventMoving);
        stillSince = -1;
    } else if (speed < kMovingSpeed && stillSince != -1 &&
               (gGT.gameTimeMs & 0x7FFFFFFFu) - static_cast<uint32_t>(stillSince) > kStillEventMs) {
        // Once a rest: the stamp goes with the event.
        Fire(instance, kEventStill);
        stillSince = -1;
    }
    lastSpeed = speed;
}

void PlayerEffectChannels::ApplyTimeChannels() { ApplyTimeChannels(gGT.gameTimeMs); }

// The highest channel with a value above 0 wins, separately for each scale. If a higher channel
// sets only a gameSpeed of 0.5 and a lower one sets 0.8 and a timeScale of 0.3, the targets are
// 0.5 and 0.3.
void PlayerEffectChannels::ApplyTimeChannels(uint32_t nowMs) {
    float gameSpeed = 1.0f, timeScale = 1.0f;
    bool speedFound = false, scaleFound = false;
    for (int32_t i = kChannels - 1; i >= 0; --i) {
        if (!speedFound && channels[i].gameSpeed > 0.0f) {
            gameSpeed = channels[i].gameSpeed;
            speedFound = true;
        }
        if (!scaleFound && channels[i].timeScale > 0.0f) {
            timeScale = channels[i].timeScale;
            scaleFound = true;
        }
    }
    // With no channel set, both scales ramp back to 1.
    TIME_RampScale(kTimeScaleFirst, gameSpeed, kScaleRequestRampMs, nowMs);
    TIME_RampScale(kTimeScaleSecond, timeScale, kScaleRequestRampMs, nowMs);
}

void PlayerEffectChannels::Update(float rawFrameTime) {
    // Comes first, so the rest of this pass already sees the ability as inactive and may refill
    // the meter.
    if (gGT.currentCinematic != nullptr) Stop();
    const Player* player = INSTANCE_GetPlayer(instance);
    // Decided afresh on every pass from the property. kFlagSuppressed is a separate flag that this
    // method only reads.
    if (player != nullptr && player->GetSCPropertyBool(kPropertyMeterSuppress, 0))
        flags |= kFlagSuppressedByState;
    else
        flags &= ~kFlagSuppressedByState;
    // Runs before the drain below, so the effect shows the meter as the previous pass left it.
    if (effect != nullptr) {
        if ((flags & kFlagActive) != 0)
            effect->Update(meter, cooldown, meter, instance != nullptr ? instance->position : qel::Vector3());
        else
            effect->Stop();
    }
    CheckSpeedEvents();
    if ((flags & (kFlagSuppressed | kFlagSuppressedByState)) == 0) {
        if ((flags & kFlagActive) != 0) {
            Drain(rawFrameTime);
            if (meter <= 0.0f) {
                // Must be raised before Stop, which reads it to choose the event. It stays up
                // until Fill puts something back into the meter.
                flags |= kFlagRanEmpty;
                Stop();
            } else if (player != nullptr && (player->m_flags & Player::kFlagDeadWaiting) != 0) {
                Stop();
            }
        } else {
            Fill(rawFrameTime);
        }
    }
    if (channelTimer > 0.0f) {
        // A frame time that is not a number would turn the timer into one as well; it would then
        // never compare above 0 again and the channels would never be released.
        channelTimer -= std::isfinite(rawFrameTime) ? rawFrameTime : 0.0f;
        if (channelTimer <= 0.0f) {
            durations[0] = durations[1] = -1.0f;
            ApplyTimeChannels();
            channelTimer = 0.0f;
        }
    }
    if (qel::TraceEnabled("meter"))
        qel::TracePrint("meter", "pass %u player %d frame %.9g meter %.9g flags %x", gMainLoopPass,
                        PlayerManager::IndexOf(player), static_cast<double>(rawFrameTime), static_cast<double>(meter),
                        flags);
}
