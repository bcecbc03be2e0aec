// Small helpers of the player's low-numbered activities: the alignment of a
// player stepping onto a balance beam.
#include <cmath>

#include "core/math/random.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

// Lines a balancing player up with the beam segment underfoot and redraws the sway when the
// resulting yaw changes. The support position picks the segment, and the player's facing decides
// which way along it the yaw points. Repeated calls with an unchanged yaw stop before the random
// draws, so a running sway is not restarted.
constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr int32_t kPropertyStateCode = 166;

float Draw(float low, float high) { return qel::GlobalRandomGenerator().NextFloat(low, high); }

}  // namespace

void BEAM_AlignToSegment(AgentMotion::Beam& beam, Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return;
    const float position = player->supportPosition;
    // The negated test also rejects a position that is not a number. With 4 segments, 2.75 gives
    // segment 2 and 4.0 is refused.
    if (!(position >= 0.0f && position < static_cast<float>(player->m_support->segmentCount))) return;
    const int32_t segment = static_cast<int32_t>(std::floor(position));
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(player->m_support, segment, a, b)) return;
    qel::Vector3 dir(b.x - a.x, b.y - a.y, b.z - a.z);
    // A segment of no length has no direction to line up with.
    if (qel::Vector3LengthSquared(dir) == 0.0f) return;
    qel::Vector3Normalize(dir);
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, instance->rotation.z);
    // Facing exactly across the beam gives 0 and counts as along.
    const bool against = qel::Vector3Dot(facing, dir) < 0.0f;
    player->beamSide = against ? kBeamSideAgainst : kBeamSideAlong;
    beam.yawOffset = against ? kPi : 0.0f;
    const float yaw = qel::AngleWrapTwoPi(qel::Vector3ToYaw(dir) + beam.yawOffset);
    beam.segment = segment;
    // The side, yaw offset and segment are already updated by this point.
    if (yaw == beam.yaw) return;
    beam.yaw = yaw;
    const PlayerObjectData* data = agent->objectData;
    if (data == nullptr) return;
    const PlayerBalanceTuning& t = data->balance;
    const bool still = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyStateCode)) == kBeamStillState;
    for (int32_t i = 0; i < 2; ++i) beam.sway[i] = Draw(t.swayBounds[i][0], t.swayBounds[i][1]);
    beam.swayAngle = still ? 0.0f : Draw(t.angleBounds[0], t.angleBounds[1]) * kDegreesToRadians;
    beam.swayDirection = 0;
    // An even draw picks the side the sway starts toward; direction 1 goes with the negated angle.
    if (Draw(0.0f, 1.0f) < 0.5f) {
        beam.swayDirection = 1;
        beam.swayAngle = -beam.swayAngle;
    }
    beam.swayValue = still ? 0.0f : t.value;
    beam.phase = 0.0f;
}

void PSCAF_BeamAlign(Agent* agent) { BEAM_AlignToSegment(agent->motion.beam, agent); }
