#include "game/player/player_components.h"

#include <new>

#include "ai/sense.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {
constexpr int32_t kSenseKindSight = 1;
constexpr int32_t kSenseKindTouch = 3;
void SenseCallbackLeast(Instance*, int32_t, void*) {}
}  // namespace

namespace {
constexpr int32_t kQueryAimOrigin = 370;
}

void PlayerPartRanges::Update(Instance* instance) {
    if (instance == nullptr) return;
    const auto* origin = reinterpret_cast<const qel::Vector3*>(INSTANCE_Query(instance, kQueryAimOrigin));
    anchor = origin != nullptr ? *origin : instance->position;
}

PlayerEngagement::PlayerEngagement(Instance* owner, const PlayerObjectData* data) : instance(owner) {
    m_sense = new (std::nothrow) Sense();
    if (m_sense == nullptr) return;
    m_sense->owner.Set(owner);
    if (data != nullptr) {
        const PlayerStimulusDefinition* defs = data->body.stimuli.Get();
        for (uint32_t i = 0; defs != nullptr && i < data->body.stimulusCount; ++i)
            m_sense->AddStimulus(defs[i].kind, 0.0f, 1, 0.0f, &defs[i]);
    }
    // Sight: its filter and position; touch: its filter, points and two tests.
    for (int32_t table = 0; table < 2; ++table) m_sense->SetCallback(table, kSenseKindSight, &SenseCallbackLeast);
    for (int32_t table = 0; table < 4; ++table) m_sense->SetCallback(table, kSenseKindTouch, &SenseCallbackLeast);
}

PlayerEngagement::~PlayerEngagement() {
    for (qel::InstanceHandle& h : handles) h = qel::InstanceHandle{};
    delete m_sense;
}

namespace {
MeterDisplay g_meterDisplay;
}  // namespace

MeterDisplay& Meter_Display() { return g_meterDisplay; }
