// Where a jump onto markup leaves from: the attach point the jump record
// names, less the root motion the launch animation makes up to the launch
// time, and the offset attach points of two attach kinds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "game/player/markup_attach_points.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/traversal/traversal_hooks.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_markup_tuning.h"
#include "game/traversal/jump_query.h"

using qel::Vector3;

namespace {

// Bit 0x20 of a processor's flag word: it plays mirrored.
constexpr uint32_t kLaunchProcessorMirrored = 0x20;
// Bit 0 of a markup tuning's flag word: a mirrored launch onto it exchanges
// the object data's two launch animations.
constexpr uint32_t kTuningExchangesMirroredLaunch = 0x1;

// The pair shifts y and z only; x and w pass through. A point of (10, 20, 30) with the pair {5,
// -8} becomes (10, 25, 22).
Vector3 OffsetByPair(const Vector3& point, const int16_t pair[2]) {
    return Vector3(point.x, point.y + static_cast<float>(pair[0]), point.z + static_cast<float>(pair[1]), point.w);
}

// The flag word is the first four bytes of reserved0, copied out with memcpy so that neither
// alignment nor aliasing matters. An item without tuning reads as 0, which switches the mirrored
// exchange off.
uint32_t TuningFlags(const Player* player, const MarkupItem* item) {
    const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(player->m_instance, item);
    uint32_t flags = 0;
    if (t != nullptr) std::memcpy(&flags, t->reserved0, sizeof flags);
    return flags;
}

qel::Matrix4 RotationOf(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    return m;
}

}  // namespace

// Without a player the point comes back unchanged. The result is a reference to out, so out has to
// outlive its use.
Vector3& PLAYER_AttachPointByKind(Vector3& out, const Player* player, int32_t segment, const Vector3& point,
                                  const MarkupItem* item, const Vector3& direction) {
    if (player == nullptr) {
        out = point;
        return out;
    }
    return player->GetMarkupAttachPoint(out, segment, point, item, direction);
}

Vector3& PLAYER_OffsetAttachPointA(Vector3& out, const Instance* instance, int32_t /*index*/, const Vector3& point,
                                   const MarkupItem* /*item*/, const Vector3& /*direction*/) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    out = data != nullptr ? OffsetByPair(point, data->attachPointOffsetA) : point;
    return out;
}

Vector3& PLAYER_OffsetAttachPointB(Vector3& out, const Instance* instance, int32_t /*index*/, const Vector3& point,
                                   const MarkupItem* /*item*/, const Vector3& /*direction*/) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    out = data != nullptr ? OffsetByPair(point, data->attachPointOffsetB) : point;
    return out;
}

// The exchange needs a mirrored processor, the tuning bit and object data; without one of them the
// number comes back as it was. With a pair of {12, 40}, animation 12 becomes 40, 40 becomes 12 and
// 7 stays 7.
int32_t JUMP_LaunchAnimation(const Player* player, const MarkupItem* item, const AnimProcessor* processor,
                             int32_t animation) {
    if (player == nullptr || item == nullptr || processor == nullptr ||
        (processor->flags & kLaunchProcessorMirrored) == 0)
        return animation;
    if ((TuningFlags(player, item) & kTuningExchangesMirroredLaunch) == 0) return animation;
    const PlayerObjectData* data = PLAYER_GetObjectData(player->m_instance);
    if (data == nullptr) return animation;
    const int16_t* pair = data->launchMirrorExchange;
    if (animation == pair[0]) return pair[1];
    if (animation == pair[1]) return pair[0];
    return animation;
}

Vector3& JUMP_LaunchRootDisplacement(Vector3& out, const AnimTrackRequest& request, int32_t animation, float time) {
    AnimTrackRequest r = request;
    // A negative number keeps the animation the request already names. The change goes into a
    // copy, so the caller's request stays as it was.
    if (animation >= 0) r.animation = static_cast<int16_t>(animation);
    out = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const AnimationData* a = AnimTrack_GetAnimation(r);
    if (a == nullptr) return out;
    AnimTrack_GetRootOffset(out, r);
    const float duration = a->Duration();
    // A time that is not finite, or a duration of 0 or below, takes the whole offset. The clamp
    // stops a late launch time from running past the animation's end.
    const float share = duration > 0.0f && std::isfinite(time) ? std::clamp(time * 100.0f / duration, 0.0f, 1.0f) : 1.0f;
    out = Vector3(out.x * share, out.y * share, out.z * share, 0.0f);
    return out;
}

void JUMP_ComputeLaunchStart(Player* player, MarkupAttachRecord& record, Vector3& outStart,
                             const AnimTrackRequest& request, float time, AnimProcessor* processor,
                             const JumpDescriptor* descriptor, int32_t animation) {
    // On this return outStart and the record keep what they held.
    if (player == nullptr || player->m_instance == nullptr) return;
    Instance* instance = player->m_instance;
    const Vector3 launch = descriptor != nullptr
                               ? Vector3(descriptor->launch[0], descriptor->launch[1], descriptor->launch[2], 0.0f)
                               : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    // Runs before the record is read below, so whatever it changes there is already in the target
    // point.
    if (descriptor != nullptr) JUMP_RefreshAlongRecord(player, launch, descriptor->launchTime);

    Vector3 target(record.point.x, record.point.y, record.point.z, 0.0f);
    if (record.item != nullptr) {
        Vector3 d = qel::QuatRotated(record.rotation, Vector3(0.0f, -1.0f, 0.0f, 0.0f));
        qel::Vector3SafeNormalize(d);
        // The whole part of the position is the segment: 2.7 gives 2. Converting a value that is
        // not finite to an integer is undefined, hence the test first.
        const int32_t segment = std::isfinite(record.position) ? static_cast<int32_t>(record.position) : 0;
        Vector3 at;
        target = PLAYER_AttachPointByKind(at, player, segment, target, record.item, d);
    }

    if (descriptor != nullptr && processor != nullptr) {
        // The anchor is raised by rise times time: a launch z of 100 with a rise of 300 over 0.5
        // puts it at 250.
        const Vector3 anchor(launch.x, launch.y, launch.z + descriptor->launchRise * descriptor->launchTime, 0.0f);
        // No bone-list byte: the in-air update reads none.
        if (const auto step = TRAVERSAL_GetStateHooks().inAirUpdateAnimation) step(player, processor, anchor, 0);
    }

    // Picked after the in-air step, so the mirrored flag is read as that step leaves it.
    const int32_t k = JUMP_LaunchAnimation(player, record.item, processor, animation);
    Vector3 root;
    JUMP_LaunchRootDisplacement(root, request, k, time);
    // Sideways travel is reversed while the offset is still in the instance's own axes. After the
    // rotation below, x would be a world axis and the wrong one to negate.
    if (processor != nullptr && (processor->flags & kLaunchProcessorMirrored) != 0) root.x = -root.x;
    Vector3 world;
    qel::Matrix4TransformVector(world, RotationOf(instance), root);
    // The launch starts one displacement short of the target: (100, 0, 50) less (0, -60, 20) is
    // (100, 60, 30). The record keeps the same displacement in world axes, so start plus
    // displacement gives the target again.
    outStart = Vector3(target.x - world.x, target.y - world.y, target.z - world.z, 0.0f);
    qel::Vector4Copy(record.displacement, qel::Vector4(world.x, world.y, world.z, 0.0f));
}
