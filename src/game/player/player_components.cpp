/*
 * Anchors the part ranges to an instance's queried aim origin and keeps the one meter display that
 * callers of Meter_Display share.
 */
#include "game/player/player_components.h"

#include <new>

#include "ai/sense.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {
constexpr int32_t kQueryAimOrigin = 370;
}

void PlayerPartRanges::Update(Instance* instance) {
    if (instance == nullptr) return;
    const auto* origin = reinterpret_cast<const qel::Vector3*>(INSTANCE_Query(instance, kQueryAimOrigin));
    // The query's answer is an address, zero when there is none.
    anchor = origin != nullptr ? *origin : instance->position;
}

namespace {
MeterDisplay g_meterDisplay;
}  // namespace

MeterDisplay& Meter_Display() { return g_meterDisplay; }
