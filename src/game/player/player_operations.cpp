// The player's small operations: contact material, hit reactions, the
// carried object's release, the regained amount, blend curves, the section
// callback, the repeat timer and the sensor zones. Main thread only.
#include "game/player/player_operations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_request.h"
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "camera/player_camera_reset.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/attack_hit_volumes.h"
#include "game/combat/damage.h"
#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "objects/small/carryable_object.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kMessageDrop = 343;
constexpr int32_t kPropertyCarryKept = 326;
constexpr int32_t kPropertyCarryChecked = 327;
constexpr int32_t kContactMaterialFootAbove = 2;
constexpr int32_t kRepeatTimerEvent = 150;
constexpr int32_t kNoEventKey = 255;
constexpr float kDegrees = 0.017453292f;

// Messages are posted by address, so they live in static storage. With 16 slots, the 17th message
// overwrites the first.
HitReactionData s_hitMessages[kHitMessageRing];
int32_t s_nextHitMessage = 0;

// The six curves, record 0 unused: {count, six samples}, 28 bytes each.
struct BlendCurveRecord {
    int32_t count;
    // Samples past `count` are zero from the aggregate initialisation, so the count has to be read
    // along with them.
    float samples[6];
};
static_assert(sizeof(BlendCurveRecord) == kAnimBlendCurveRecordSize);
BlendCurveRecord s_blendCurves[7];

// Tests w as well: a force whose x, y and z are zero but whose w is not still counts as a force.
bool IsZero4(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f; }
bool IsZero3(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

void INSTANCE_DisturbWater(Instance* instance, float surfaceHeight) {
    if (instance == nullptr || instance->groundContact == nullptr || surfaceHeight <= kPlayerNoWaterSurface) return;
    // Written as a negated <= so that a height that is not a number is refused too. A contact at z
    // 100 reaches a surface at 130 (30 apart), but not one at 133.
    if (!(std::fabs(instance->groundContactPoint.z - surfaceHeight) <= kFootWaterReach)) return;
    instance->waterPoint = qel::Vector3(instance->groundContactPoint.x, instance->groundContactPoint.y, surfaceHeight, 0.0f);
}

int32_t AnimBlendCurves_Init() {
    const BlendCurveRecord curves[7] = {
        {0, {}},
        {4, {0.0f, 0.0625f, 0.25f, 1.0f}},
        {4, {0.0f, 0.75f, 0.9375f, 1.0f}},
        {1, {1.0f}},
        {6, {0.0f, 0.1f, 0.25f, 0.75f, 0.9f, 1.0f}},
        {4, {0.0f, 0.03125f, 0.125f, 1.0f}},
        {4, {0.0f, 0.875f, 0.96875f, 1.0f}},
    };
    // The static copy, not the local array, is handed to the animation code, so the pointer stays
    // valid after this function returns.
    std::memcpy(s_blendCurves, curves, sizeof(curves));
    ANIM_SetBlendCurveTable(s_blendCurves, 7);
    return 4;
}

HitReactionData* HitMessage_Make(Instance* source, float yaw, const qel::Vector3& location, int32_t damageType) {
    HitReactionData& message = s_hitMessages[s_nextHitMessage];
    // Advances before the slot is filled and wraps from 15 to 0. The caller gets a pointer into
    // the ring and must not free it.
    s_nextHitMessage = (s_nextHitMessage + 1) % kHitMessageRing;
    message.source = source;
    message.offset = location;
    message.impactAngle = yaw;
    message.damageType = damageType;
    return &message;
}

// Each numbered step overwrites the one before it, so the last that applies wins: forced material,
// then override, then raised foot, then ground surface. The result is written back to the
// instance, so when no step applies the next call returns the same material again.
int8_t Player::GetContactMaterial(int32_t, int32_t bone) {
    Instance* instance = m_instance;
    if (instance == nullptr) return 0;
    int32_t material = instance->contactMaterial;
    // 1: what the ground collision stood on.
    if (instance->surfaceMaterial != 255) material = static_cast<int8_t>(instance->surfaceMaterial);
    // 2: a foot contact above the position (a foot on a step or a ledge)
    // counts as material 2, whatever kind the hit's surface was.
    if (instance->groundContact != nullptr && instance->position.z < instance->groundContactPoint.z)
        material = kContactMaterialFootAbove;
    // 3
    if (materialOverride != 0) {
        const PlayerObjectData* data = PLAYER_GetObjectData(instance);
        // Only entries 1 and 2 of each foot's bone list count as foot; without object data no bone
        // does. With overrideMaterials {5, 7} a foot bone gives 7 and any other bone 5; with {0,
        // 7} every bone gives 7.
        const bool foot = data != nullptr && (bone == data->secondFootBones[1] || bone == data->secondFootBones[2] ||
                                              bone == data->firstFootBones[1] || bone == data->firstFootBones[2]);
        material = static_cast<int8_t>(!foot && overrideMaterials[0] != 0 ? overrideMaterials[0] : overrideMaterials[1]);
    }
    // 4
    if (forcedMaterial != 0) material = static_cast<int8_t>(forcedMaterial);
    instance->contactMaterial = static_cast<int8_t>(material);
    return instance->contactMaterial;
}

const PlayerHitReactionSet* Player::GetHitReactionSet(const qel::DamageCallbackData& info) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr) return nullptr;
    // A force decides before the damage type is looked at, and the directed set is returned even
    // if it is null, with no fall back to the generic one.
    if (!IsZero4(info.force)) return data->directedHitReaction.Get();
    const PlayerHitReactionSet* sets = data->hitReactionSets.Get();
    // The first set that lists the damage type wins, so the order of the sets matters when a type
    // appears in two of them. A null set table or type list is skipped.
    for (uint32_t i = 0; sets != nullptr && i < data->hitReactionSetCount; ++i) {
        const uint32_t* types = sets[i].typeIds.Get();
        for (uint32_t k = 0; types != nullptr && k < sets[i].typeCount; ++k)
            if (types[k] == static_cast<uint32_t>(info.damageType)) return &sets[i];
    }
    return data->genericHitReaction.Get();
}

// Gives the way the hit travels, towards the player and not normalised. On false `out` is left
// untouched, which PostHitReaction relies on to keep its default direction.
bool Player::GetHitDirection(const qel::DamageCallbackData& info, qel::Vector4* out) const {
    if (out == nullptr || m_instance == nullptr) return false;
    if (!IsZero4(info.force)) {
        *out = qel::Vector4(info.force.x, info.force.y, info.force.z, info.force.w);
        return true;
    }
    qel::Vector3 from = info.hit;
    // A hit point of exactly (0, 0, 0) is taken as not given, and the source's position stands in
    // for it. A hit at (10, 0, 0) on a player at (10, 50, 0) gives (0, 50, 0).
    if (IsZero3(from)) {
        if (info.source == nullptr) return false;
        from = info.source->position;
    }
    const qel::Vector3& at = m_instance->position;
    *out = qel::Vector4(at.x - from.x, at.y - from.y, at.z - from.z, 0.0f);
    return true;
}

void Player::PostHitReaction(Player* player, const PlayerHitReactionSet* set, const qel::DamageCallbackData& info) {
    if (player == nullptr || player->m_instance == nullptr || set == nullptr) return;
    qel::Vector3 location(set->location[0], set->location[1], set->location[2], 0.0f);
    // Used when GetHitDirection finds neither a force, a hit point nor a source.
    qel::Vector4 direction(0.0f, -1.0f, 0.0f, 0.0f);
    player->GetHitDirection(info, &direction);
    float yaw = qel::Vector3ToYaw(qel::Vector3(direction.x, direction.y, direction.z, 0.0f));
    // With a force, the yaw worked out above is replaced by the callback's own angle, and the
    // message's offset carries the force instead of the set's location.
    if (!IsZero4(info.force)) {
        yaw = info.impactAngle;
        location = info.force;
    }
    HitReactionData* message = HitMessage_Make(info.source, yaw, location, info.damageType);
    INSTANCE_PostMessage(player->m_instance, kMessageHitReaction, reinterpret_cast<uintptr_t>(message));
}

void Player::OnDeath(const qel::DamageCallbackData* info) { DeathReaction(info); }

void Player::SetPosition(const qel::Vector3& position) {
    if (m_instance == nullptr) return;
    ResetMovementState();
    // INSTANCE_SetPosition takes a pointer to a vector it may change, so it gets a copy and the
    // caller's position stays as it was.
    qel::Vector3 at = position;
    INSTANCE_SetPosition(m_instance, &at);
    // A joined partner's game camera would otherwise smooth across the jump.
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsInSession() || network->IsHost()) return;
    CameraManager* cameras = Player_GetCameraManager(this);
    ICamera* current = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    // Both the mode and the address are compared, so the reset happens only while the manager's
    // own game camera is the current one.
    if (current != nullptr && current->GetMode() == kCameraModeGame && current == &cameras->Game())
        GameCamera_ResetTracking(&cameras->Game());
}

void PLAYER_PlaceByWarp(Instance* instance, const qel::Vector3& position) {
    if (Player* player = INSTANCE_GetPlayer(instance)) {
        player->SetPosition(position);
    } else if (instance != nullptr) {
        qel::Vector3 at = position;
        INSTANCE_SetPosition(instance, &at);
    }
}

bool Player::HasHeadroom() const {
    // A set headroomShort answers false without measuring. With it clear but no instance, the
    // answer is true.
    if (headroomShort != 0 || m_instance == nullptr) return headroomShort == 0;
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    const float radius = data != nullptr ? data->body.radius : 0.0f;
    // A radius of 40 passes 4 as the last argument and needs a clearance of at least 40. Without
    // object data the radius is 0, so a clearance of 0 is enough.
    return MeasureClearance(m_instance->position, radius, 0.1f * radius) >= radius;
}

void Player::CheckCarriedRelease() {
    Instance* object = carried.Get();
    if (object == nullptr) return;
    // The object is dropped only when the property is found and reads false; a state without the
    // property keeps it. Returning after the first drop stops the second check from posting
    // another.
    bool keep = true;
    if (GetSCPropertyBool(kPropertyCarryKept, &keep, 0) && !keep) {
        INSTANCE_PostMessage(object, kMessageDrop, 0);
        return;
    }
    // An object that asks for it is also dropped by the state's carry check.
    const CarryableObject* record = CARRY_Get(object);
    // Set again so that nothing the first read left behind can decide the second check.
    keep = true;
    if (record != nullptr && record->releaseCheck != 0 && GetSCPropertyBool(kPropertyCarryChecked, &keep, 0) && !keep)
        INSTANCE_PostMessage(object, kMessageDrop, 0);
}

// Grows in a straight line from the delayed start and stops at what is missing. With maximum 100,
// used 40, duration 50 and s = 1030, the result is 20 at now = 1040, 60 at 1060, and stays 60
// after that.
float Player::GetRegainedAmount(float start, float used) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    if (data == nullptr) return 0.0f;
    const float maximum = data->recoveryTime;
    // The delay is added only to a positive start; a start of 0 or less counts from time 0 with no
    // delay.
    const float s = start > 0.0f ? start + data->regainDelay : 0.0f;
    // Turns milliseconds into thirtieths of a second (2000 ms gives 60), the unit that start,
    // regainDelay and regainDuration must share.
    const float now = static_cast<float>(gGT.gameTimeMs) * 0.03f;
    const float whole = maximum - used;
    // A duration of 0 or less gives the whole amount at once, once the start
    // has passed.
    float regained;
    if (data->regainDuration > 0.0f)
        regained = maximum * (now - s) / data->regainDuration;
    else
        regained = now >= s ? whole : 0.0f;
    // Before the start the line is negative and gives 0. If `used` exceeds the maximum, `whole` is
    // negative and the result is 0 as well.
    const float result = std::max(0.0f, std::min(whole, regained));
    return std::isfinite(result) ? result : 0.0f;
}

void RepeatTimer::Update(Player* player) {
    if (trigger != 0) {
        // The event goes out before the fields are reset, so whatever its handling writes to this
        // timer's time, trigger or count is overwritten below.
        if (player != nullptr) player->TriggerAnimEvent(kRepeatTimerEvent, kNoEventKey, 0);
        time = 0.0f;
        trigger = 0;
        count = 1;
        return;
    }
    time -= frameTime != nullptr ? *frameTime : 0.0f;
    if (time < 0.0f) {
        // The last count is never used up: the timer rests at count 1 and time 0 until the next
        // trigger.
        if (count < 2) {
            count = 1;
            time = 0.0f;
        } else {
            // At most one count goes per call. From count 3 and time 0.2, a frame time of 0.5
            // leaves count 2 and time 0.7.
            count -= 1;
            time += 1.0f;
        }
    }
}

bool SensorZone_Contains(const SensorZone& zone, const Instance* instance, const Instance*, const qel::Vector3& point) {
    if (zone.enabled == 0) return false;
    if (const SensorZoneShape* shape = zone.shape) {
        qel::Matrix4 inverse;
        // Brings the point into the zone's frame, where forward is -y and up is z. The inverse
        // holds only for a frame without scale.
        qel::Matrix4InvertRigid(inverse, zone.frame);
        qel::Vector3 local;
        qel::Matrix4TransformPoint(local, inverse, point);
        const float range = shape->range * kSensorZoneUnit;
        // The range limits the depth along -y, not the straight distance; sideways spread is left
        // to the cone test. The negated comparisons also refuse a point that is not a number.
        if (!(local.y < 0.0f) || !(-local.y <= range)) return false;
        // upperLimit changes meaning with the kind: a value of 2 is a height of 6.321 for kind 1,
        // but an angle of 2 degrees otherwise.
        if (shape->kind == 1) {
            if (!(local.z > 0.0f && local.z <= shape->upperLimit * kSensorZoneUnit)) return false;
        } else {
            // Elevation over the horizontal distance: local (0, -10, 10) is 45 degrees up.
            // lowerPitch is stored positive and negated for the test.
            const float pitch = std::atan2(local.z, std::sqrt(local.x * local.x + local.y * local.y));
            if (!(pitch >= -shape->lowerPitch * kDegrees && pitch <= shape->upperLimit * kDegrees)) return false;
        }
        // Half the width lies on each side of -y. In a 90 degree cone, local x 5 at y -10 is about
        // 27 degrees off and inside, while x 12 is about 50 and outside.
        return std::fabs(std::atan2(local.x, -local.y)) <= shape->coneWidth * 0.5f * kDegrees;
    }
    if (instance == nullptr) return false;
    const float dx = point.x - instance->position.x, dy = point.y - instance->position.y,
                dz = point.z - instance->position.z;
    // rangeSquared is compared as it stands, without kSensorZoneUnit, so it must already be in
    // world units. A point exactly at the range counts as inside.
    return dx * dx + dy * dy + dz * dz <= zone.rangeSquared;
}

bool INSTANCE_ReleaseGeometryOwnedBy(Instance* instance, const void* ownerRecord, bool) {
    // A missing instance, proxy or record gives the same false as a proxy that released no shape,
    // so a caller cannot tell these apart.
    return instance != nullptr && instance->physicsProxy != nullptr && ownerRecord != nullptr &&
           instance->physicsProxy->ReleaseShapeOwnedBy(ownerRecord);
}
