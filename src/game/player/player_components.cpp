#include "game/player/player_components.h"

#include <new>

#include "ai/sense.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_shared_routines.h"
#include "instance/instance.h"

namespace {
constexpr int32_t kSenseKindSight = 1;
constexpr int32_t kSenseKindTouch = 3;
// The player's animation events of the meter's spend.
constexpr int32_t kEventMeterLow = 127;
constexpr int32_t kEventMeterAboveMark = 135;
constexpr int32_t kEventMeterBelowMark = 136;
void SenseCallbackLeast(Instance*, int32_t, void*) {}
}  // namespace

void PlayerEffectChannels::Reset() {
    meter = mirror = kDefaultMeter;
    counters[0] = counters[1] = 0;
}

float PlayerEffectChannels::Maximum() const {
    const float maximum = data != nullptr ? data->meterTuning.maximum : 0.0f;
    return maximum > 0.0f ? maximum : 0.0f;
}

namespace {
float Clamped(float v, float maximum) { return v > maximum ? maximum : (v > 0.0f ? v : 0.0f); }
void ShowFill(float meter, float maximum) {
    MeterDisplay& hud = Meter_Display();
    hud.fraction = maximum > 0.0f ? meter / maximum : 0.0f;
    hud.hudFlags |= kMeterHudChanged;
}
}  // namespace

float PlayerEffectChannels::Add(float amount) {
    const float maximum = Maximum();
    meter = Clamped(meter + amount, maximum);
    ShowFill(meter, maximum);
    return meter;
}

void PlayerEffectChannels::Spend(float amount) {
    const float maximum = Maximum();
    const float before = meter;
    meter = Clamped(meter - amount, maximum);
    ShowFill(meter, maximum);
    if (data == nullptr) return;
    const PlayerMeterTuning& t = data->meterTuning;
    if (meter < t.readyLevel) flags &= ~kFlagReady;
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    if (before >= t.lowLevel && meter < t.lowLevel) player->TriggerAnimEvent(kEventMeterLow, 255, 0);
    const float mark = t.percentMark * 0.01f * maximum;
    if (before < mark && meter >= mark) player->TriggerAnimEvent(kEventMeterAboveMark, 255, 0);
    if (before >= mark && meter < mark) player->TriggerAnimEvent(kEventMeterBelowMark, 255, 0);
}

float PlayerEffectChannels::SpendFraction(float fraction) {
    const float maximum = Maximum();
    // Nothing to spend from and no fraction to give back: a maximum of 0
    // would otherwise divide by 0.
    if (!(maximum > 0.0f)) return 0.0f;
    Spend(maximum * fraction);
    return meter / maximum;
}

void PlayerEffectChannels::StartBonusFill() { bonusTimer = data != nullptr ? data->meterTuning.bonusTime : 0.0f; }

PlayerEngagement::PlayerEngagement(Instance* owner, const PlayerObjectData* data) : instance(owner) {
    m_sense = new (std::nothrow) Sense(owner);
    if (m_sense == nullptr) return;
    if (data != nullptr) {
        const PlayerStimulusDefinition* defs = data->body.stimuli.Get();
        for (uint32_t i = 0; defs != nullptr && i < data->body.stimulusCount; ++i) m_sense->AddStimulus(defs[i].kind, &defs[i]);
    }
    for (int32_t i = 0; i < 2; ++i) m_sense->AddCallback(kSenseKindSight, &SenseCallbackLeast);
    for (int32_t i = 0; i < 4; ++i) m_sense->AddCallback(kSenseKindTouch, &SenseCallbackLeast);
}

PlayerEngagement::~PlayerEngagement() {
    for (qel::InstanceHandle& h : handles) h = qel::InstanceHandle{};
    delete m_sense;
}
