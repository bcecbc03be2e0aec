// Agent 0's smaller use activities: the button cue the scripts read, the
// ledge probe along the player's motion, the grip put back after a use and
// the replica mark taken off a partner's player.
#include <cmath>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"

#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "net/network_manager.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

// State callbacks run small checks and corrections on an agent's player while it uses an object,
// and each gives up quietly when the player or another record it needs is absent. Results go into
// player or engagement fields rather than return values: cue pairs collect in a list until it is
// cleared, and the ledge probe leaves a free flag and a ledge point. The callbacks share one piece
// of file-wide state, the cue key, which has to be set before a press is recorded. The two
// alignment routines read the engaged object, one from its engagement record and the other from a
// marker.
constexpr uint32_t kLedgeProbeFlags = 0x3C19E7;
constexpr float kLedgeProbeReachScale = 4.0f;
constexpr uint8_t kLedgeCollisionClass = 2;
constexpr float kLedgePointUnsetBelow = -100000.0f;
constexpr uint32_t kClimbSecondFlag = 0x2;
constexpr int32_t kGripPushPull = 1;
constexpr uint8_t kAlignKeepHeight = 0x30;
constexpr float kAlignOffsetScale = 100.0f;
constexpr int32_t kEngagementMarker = 1;

// Handed out by reference through PLAYER_CueKey, so a caller can change it at any time. Pairs
// already in a cue list keep the key they were pushed with.
uint32_t g_cueKey = 0;

// Answers 0 for a missing controller, map or table and for an index outside it, so callers can
// mask the result without checks of their own.
uint32_t UseActionState(const Player* player, int32_t action) {
    const InputController* c = player->GetInputController();
    const InputActionMap* map = c != nullptr ? c->actionMap : nullptr;
    if (map == nullptr || map->actions == nullptr || action < 0 || action >= kInputActionRecords) return 0;
    return map->actions[action].state;
}

// Not the opposite of LocalUser: this one also needs an online session, while LocalUser ignores
// the session and counts an agent without an owner as local.
bool PartnerControlledOnline(const Agent* agent) {
    const NetworkManagerPC* net = GetNetworkManager();
    if (agent->owner == nullptr || net == nullptr || !net->IsInOnlineSession()) return false;
    return PLAYER_ActiveController(agent->owner, InstanceNetworkController::kStateRemoteControlled) != nullptr;
}

bool LocalUser(const Agent* agent) {
    return agent->owner == nullptr || PLAYER_ActiveController(agent->owner, InstanceNetworkController::kStateRemoteControlled) == nullptr;
}

}  // namespace

uint32_t& PLAYER_CueKey() { return g_cueKey; }

int16_t PLAYER_GetClimbValue(const PlayerObjectData* data, const Player* player) {
    if (data == nullptr || player == nullptr) return 0;
    // Flag 0x2 selects the entry: flags of 0x6 give index 1, flags of 0x4 give index 0.
    return data->climbValues[(player->m_flags & kClimbSecondFlag) != 0 ? 1 : 0];
}

void PSCAF_ClearHeldList(Agent* agent) {
    if (Player* player = agent->player) player->cueList.Clear();
}

void PSCAF_P_Use_ButtonCue(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || !player->IsInputEnabled()) return;
    if ((UseActionState(player, player->cueAction) & kActionPressed) == 0) return;
    // Duplicates are kept: two calls that both find the pressed bit append two equal pairs, and
    // the list grows until PSCAF_ClearHeldList empties it.
    player->cueList.PushBack(std::pair<uint32_t, int32_t>(g_cueKey, player->cueAction));
}

void PSCAF_A_Use_LedgeProbe(Agent* agent) { PSCAF_P_Use_LedgeProbe(agent); }

void PSCAF_X_Use_LedgeProbe(Agent* agent) {
    // A 0 left by the last probe must not outlast the activity.
    if (Player* player = agent->player) player->probeFree = 1;
}

// Along the player's motion, four reaches out: water ahead keeps the probe
// from being free; the first thing met marks the ledge point unless one is
// marked already.
void PSCAF_P_Use_LedgeProbe(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float* v = &instance->motion[kInstanceMotionVelocity];
    const qel::Vector3 d = player->ToWorldAxes(qel::Vector3(v[0], v[1], v[2]));
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Guards the division by length below. The negated comparison also catches NaN, and a player
    // at rest keeps the previous probeFree and ledge point.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const float reach = agent->objectData != nullptr ? agent->objectData->ledgeProbeReach : 0.0f;
    // Dividing by length makes the probe independent of speed: with a reach of 50 and a motion of
    // (0, 3, 4), scale is 50 * 4 / 5 = 40 and the ray ends (0, 120, 160) away, 200 units out.
    const float scale = reach * kLedgeProbeReachScale / length;
    CollisionRayRecord ray;
    ray.start = instance->position;
    ray.end = qel::Vector3(instance->position.x + d.x * scale, instance->position.y + d.y * scale,
                           instance->position.z + d.z * scale);
    if (!CollisionRayQuery(kLedgeProbeFlags, ray, instance)) {
        player->probeFree = 1;
        return;
    }
    // A hit without geometry counts as free, since its collision class can't be read.
    player->probeFree =
        ray.geometry != nullptr && ray.geometry->GetCollisionClass() == kLedgeCollisionClass ? 0 : 1;
    // A height below -100000 stands for "no point yet". A stored z of -500 is therefore kept, and
    // later hits don't move the point.
    if (player->m_jumpTarget.point.z < kLedgePointUnsetBelow)
        player->m_jumpTarget.point = qel::Vector4(ray.end.x, ray.end.y, ray.end.z, 0.0f);
}

void PSCAF_X_Use_RestoreGrip(Agent* agent) {
    Player* player = agent->player;
    const Instance* object = player != nullptr ? player->engagedObject : nullptr;
    PlayerEngagement* engagement = player != nullptr ? player->m_engagement : nullptr;
    if (object == nullptr || engagement == nullptr || (object->flags & kInstanceFlagKilled) != 0) return;
    // A non-zero record mode or the push-pull kind keeps the current grip.
    if (engagement->recordMode != 0 || engagement->recordKind == kGripPushPull) return;
    engagement->gripVector = engagement->savedGripVector;
}

void PSCAF_X_Use_RemoteReset(Agent* agent) {
    Player* player = agent->player;
    if (player != nullptr && PartnerControlledOnline(agent)) player->replicaByte = 0;
}

// The player lines up with where the object is used: at the record's time
// offset into the current animation, or at its end when the offset is
// negative; on the ground unless the move byte keeps the point's height.
void PSCAF_AlignToEngagement(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    const PlayerEngagement* engagement = player != nullptr ? player->m_engagement : nullptr;
    if (engagement == nullptr || player->engagedObject == nullptr || !LocalUser(agent)) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    qel::Vector3 position(engagement->worldPoint.x, engagement->worldPoint.y, engagement->worldPoint.z);
    // Either bit of the mask is enough to keep the point's height, so a move byte of 0x10 does.
    // Without an instance the point's height stays as well.
    if ((player->moveModeByte & kAlignKeepHeight) == 0 && instance != nullptr) position.z = instance->position.z;
    // The offset is scaled by 100 before it is added to the animation time: 0.25 sets the target
    // 25 past the current time, and 0 sets it at the current time.
    if (engagement->animTimeOffset < 0.0f)
        processor->SetAlignTargetAtAnimEnd(engagement->orientation, position);
    else
        processor->SetTranslationRotationTarget(engagement->orientation, position,
                                                processor->GetCurrentAnimTime() + engagement->animTimeOffset * kAlignOffsetScale);
}

void PSCAF_AlignToEngagementMarker(Agent* agent) {
    Player* player = agent->player;
    Instance* object = player != nullptr ? player->engagedObject : nullptr;
    qel::Matrix4 m;
    // When the marker can't be found, all three alignment fields keep their old values.
    if (object == nullptr || !INSTANCE_GetMarkerMatrix(object, kEngagementMarker, m, false)) return;
    player->alignmentPosition = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    qel::QuatFromMatrix4(player->alignmentOrientation, m);
    // Needs the orientation written just above. The yaw is that of the rotated negative Y axis,
    // the same facing convention the instance axes use.
    player->alignmentYaw = qel::Vector3ToYaw(qel::QuatRotated(player->alignmentOrientation, qel::Vector3(0.0f, -1.0f, 0.0f)));
}
