// The pose and event queries on an enemy's animations and the paired
// alignment built on them. Matrices act on row vectors; Matrix4Multiply(out,
// x, y) applies x first.
#include <cmath>

#include "ai/enemy_anim_queries.h"
#include "ai/enemy_data_block.h"
#include "anim/anim_bone_pose_query.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "core/math/euler.h"
#include "core/math/quat.h"
#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "physics/physics_proxy.h"

namespace {

// An animation-event frame converted to the track time poses are read at.
constexpr float kTrackUnitsPerFrame = 100.0f;
constexpr int32_t kVolumeEvent = 14;

// A null instance, one without animation or a negative slot all give null, so callers need to test
// just the returned pointer. Whether the slot exists above that is left to GetProcessor.
AnimProcessor* ProcessorOf(Instance* instance, int32_t slot) {
    if (instance == nullptr || instance->anim == nullptr || slot < 0) return nullptr;
    return instance->anim->GetProcessor(slot);
}

// The bone's pose relative to the instance in what the processor plays.
bool LocalBonePose(qel::Matrix4& out, Instance* instance, int32_t bone, float time) {
    // Bone poses come from slot 0 alone. `out` is written as the last step, so a false return
    // leaves the caller's matrix as it was.
    AnimProcessor* processor = ProcessorOf(instance, 0);
    const void* object = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    if (processor == nullptr || object == nullptr || bone < 0 || bone >= processor->BoneCount()) return false;
    const int32_t entry = processor->GetCurrentAnimIndex();
    // A negative entry has to be turned away before the cast below: as uint16_t, -1 would become
    // entry 65535.
    if (entry < 0 || processor->GetCurrentAnimData() == nullptr) return false;
    qel::Vector4 position;
    qel::Quat rotation;
    if (!QueryEntryBonePoseAtTime(&position, processor, object, static_cast<uint16_t>(entry), &rotation, bone, time,
                                  true, processor->IsMirrored()))
        return false;
    qel::Matrix4FromQuatAndPosition(out, rotation, qel::Vector3(position.x, position.y, position.z));
    return true;
}

// With row vectors the pose acts first and the placement second. The product is built in a local
// because `pose` is itself an input of the multiply.
void ToWorld(qel::Matrix4& pose, const Instance* instance) {
    const qel::Matrix4 placement = INSTANCE_PlacementMatrix(instance);
    qel::Matrix4 world;
    qel::Matrix4Multiply(world, pose, placement);
    pose = world;
}

// The partner's pose of a variant: a bone, or the marker -variant.
bool KeyPose(qel::Matrix4& out, Instance* instance, int32_t key, float time, bool world) {
    // Key 0 counts as a bone, so 5 reads bone 5, 0 reads bone 0 and -3 reads the marker with id 3.
    return key < 0 ? ENEMY_GetMarkerPose(out, instance, -key, time, world)
                   : ENEMY_GetAnimPose(out, instance, key, time, world);
}

// Row-vector matrices keep their translation in the fourth row, not the fourth column.
qel::Vector3 TranslationOf(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The weights of a mode bit: a fresh alignment follows the progress, a
// refresh maps the progress left onto 0..1 (a refresh with none left is
// done: full weight), a clear bit does nothing.
void Weights(float (&out)[2], bool bit, bool wasSet, bool refresh, float progress) {
    // ApplyPairedAlignment computes weight = progress x out[0] + out[1], so a pair of zeros holds
    // the weight at 0 whatever the progress.
    if (!bit) {
        out[0] = out[1] = 0.0f;
        return;
    }
    // A bit that was already set keeps its pair. Rebuilding it here would put the weight back to 0
    // at the current progress and make the enemy jump.
    if (wasSet) return;
    if (!refresh) {
        out[0] = 1.0f;
        out[1] = 0.0f;
        return;
    }
    const float remaining = 1.0f - progress;
    if (!(remaining > 0.0f)) {
        out[0] = 0.0f;
        out[1] = 1.0f;
        return;
    }
    // The line through (progress, 0) and (1, 1). Switched on at progress 0.75 the pair is 4 and
    // -3: 0.75 gives 0, 0.875 gives 0.5 and 1 gives 1, so the correction starts without a jump and
    // still ends complete.
    out[0] = 1.0f / remaining;
    out[1] = 1.0f - 1.0f / remaining;
}

// Applies `turn` after the rotation given by `angles`, that is about the world axes, and returns
// the result as Euler angles. Passing the conjugate of the same turn later undoes it, which is how
// PrepareAlignment takes back what ApplyPairedAlignment added.
void RotationAngles(qel::Vector3& out, const qel::Vector3& angles, const qel::Quat& turn) {
    qel::Matrix4 rotation, by, turned;
    qel::Matrix4BuildRotationZYX(rotation, angles);
    qel::Matrix4FromQuat(by, turn);
    qel::Matrix4Multiply3x3(turned, rotation, by);
    qel::EulerFromMatrix4Order21(out, turned);
}

}  // namespace

// ---- poses ----

bool ENEMY_GetAnimPose(qel::Matrix4& out, Instance* instance, int32_t boneIndex, float time, bool world) {
    // A failed query returns before `out` is touched, and the placement is applied only to a pose
    // that was really read.
    if (!LocalBonePose(out, instance, boneIndex, time)) return false;
    if (world) ToWorld(out, instance);
    return true;
}

// Finds the first marker primitive with the id and chains its own offset and angles onto the pose
// of the bone it sits on. If that bone has no pose the search ends with false; a later marker with
// the same id is not tried.
bool ENEMY_GetMarkerPose(qel::Matrix4& out, Instance* instance, int32_t markerKey, float time, bool world) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return false;
    for (int32_t p = 0; p < record->primitiveCount; ++p) {
        const InstancePrimitive& primitive = record->primitives[p];
        if (primitive.type != kPrimitiveMarker || primitive.data == nullptr) continue;
        const auto* marker = reinterpret_cast<const ObjectMarkerRecord*>(primitive.data);
        if (marker->id != markerKey) continue;
        qel::Matrix4 bone;
        if (!LocalBonePose(bone, instance, primitive.segment, time)) return false;
        qel::Matrix4 local;
        qel::Matrix4BuildRotationZYX(local, qel::Vector3(marker->angles[0], marker->angles[1], marker->angles[2]));
        qel::Matrix4SetTranslation(local, qel::Vector3(marker->offset[0], marker->offset[1], marker->offset[2]));
        // Marker space to bone space first, then bone space to model space; swapping the operands
        // would turn the offset about the wrong origin.
        qel::Matrix4Multiply(out, local, bone);
        if (world) ToWorld(out, instance);
        return true;
    }
    return false;
}

// ---- events ----

bool ENEMY_FindEventInList(float& outTime, const AnimEventList& list, int32_t eventId, int32_t key, bool exactKey) {
    // The records start after a 4-byte head, so a list shorter than that has nothing to walk.
    if (list.data == nullptr || list.end == nullptr || list.end - list.data < 4) return false;
    const uint8_t* at = list.data + 4;
    const uint8_t* entry = nullptr;
    uint16_t header = 0;
    while (list.NextRecord(at, entry, header)) {
        if ((header & kEventClassMask) != kEventClassCommand) continue;
        // The command and its argument are the first two words of the class
        // data; an entry too short to hold them names no command.
        if (EventEntrySize(header, kObjectEventHeaderSize) < kObjectEventHeaderSize + 4) continue;
        const auto command = static_cast<int16_t>(EventLoadU16(entry + kObjectEventHeaderSize));
        const auto argument = static_cast<int16_t>(EventLoadU16(entry + kObjectEventHeaderSize + 2));
        // The argument counts only with `exactKey`; without it the first record of the command
        // wins, whatever its argument.
        if (command != eventId || (exactKey && argument != key)) continue;
        // The frame is a signed 16-bit value, so it can be negative. `outTime` is written on a
        // match only.
        outTime = static_cast<float>(static_cast<int16_t>(EventLoadU16(entry + 2)));
        return true;
    }
    return false;
}

bool ENEMY_FindAnimEvent(float& outTime, Instance* instance, int32_t slot, int32_t eventId, int32_t key,
                         bool exactKey) {
    AnimProcessor* processor = ProcessorOf(instance, slot);
    if (processor == nullptr) return false;
    const AnimTrack* track = processor->GetTrack(processor->currentTrack);
    return track != nullptr && ENEMY_FindEventInList(outTime, track->eventList, eventId, key, exactKey);
}

// Geometry volumes are looked for in slot 0 under any argument, primitive volumes in slot 1 under
// their own id. Negative ids are skipped, and the first hit settles the answer.
bool ENEMY_AnimHasVolumeEvents(Instance* instance, const EnemyMoveAttackDef* definition) {
    if (definition == nullptr) return false;
    float time = 0.0f;
    if (definition->geometryCount > 0 && ENEMY_FindAnimEvent(time, instance, 0, kVolumeEvent, kAnimEventAnyKey, false))
        return true;
    const int32_t* ids = definition->primitives.Get();
    if (ids == nullptr) return false;
    for (uint32_t i = 0; i < definition->primitiveCount; ++i)
        if (ids[i] >= 0 && ENEMY_FindAnimEvent(time, instance, 1, kVolumeEvent, ids[i], true)) return true;
    return false;
}

// ---- the paired alignment ----

void ENEMY_StartPairedAlignment(EnemyAnimDriver& controller, Instance* enemy, Instance* partner, int32_t animKey,
                                int32_t variant, int32_t mode) {
    EnemyAnimDriver::PairedAlignment& a = controller.paired;
    // 1
    if (a.active != 0) {
        // While an alignment is active, a new call changes just its variant and mode. The start
        // pose, the stamps and the partner stay, so `partner` and `animKey` have no effect on this
        // path.
        if (variant != a.variant) {
            a.variant = variant;
            qel::Matrix4 start;
            qel::Matrix4FromQuatAndPosition(start, a.startOrientation, a.startPosition);
            controller.UpdateAlignmentTarget(start, a.alignStamp.Subtract(g_enemyTime));
        }
        // Bit 1 of the mode governs position and bit 2 rotation. Both calls compare with the old
        // mode, so a.mode may be overwritten only after them.
        Weights(a.positionWeights, (mode & 1) != 0, (a.mode & 1) != 0, true, a.progress);
        Weights(a.rotationWeights, (mode & 2) != 0, (a.mode & 2) != 0, true, a.progress);
        a.mode = mode;
        return;
    }
    // 2
    a.variant = variant;
    // Pending, not active: the alignment takes effect at the next PrepareAlignment. A further call
    // before that starts over from here.
    a.pending = 1;
    a.mode = mode;
    a.partner = qel::InstanceHandle{};
    if (partner != nullptr) a.partner.Set(partner);
    a.startStamp = g_enemyTime;
    Weights(a.positionWeights, (mode & 1) != 0, false, false, 0.0f);
    Weights(a.rotationWeights, (mode & 2) != 0, false, false, 0.0f);
    // 3
    float eventTime = 0.0f;
    // The partner's alignment event takes precedence; the enemy's own is read only when the
    // partner has none. Without either there is no moment to align to, and the request is dropped.
    if (!ENEMY_FindAnimEvent(eventTime, partner, 0, kAnimEventAlignment, kAnimEventAnyKey, false) &&
        !ENEMY_FindAnimEvent(eventTime, enemy, 0, kAnimEventAlignment, kAnimEventAnyKey, false)) {
        a.pending = a.active = 0;
        return;
    }
    // 4
    a.alignStamp = g_enemyTime;
    // The guard keeps a negative frame from becoming a huge unsigned delay. For frame 12 the stamp
    // lies 12 after now and poses are read at 1200; for frame 0 the stamp is now, and
    // ApplyPairedAlignment ends the alignment at once.
    if (eventTime >= 1.0f) a.alignStamp.Add(static_cast<uint32_t>(eventTime));
    const float poseTime = eventTime * kTrackUnitsPerFrame;
    // 5
    qel::Matrix4 rootModel, rootWorld, keyModel, keyWorld;
    if (enemy == nullptr || !ENEMY_GetAnimPose(rootModel, enemy, 0, poseTime, false) ||
        !ENEMY_GetAnimPose(rootWorld, enemy, 0, poseTime, true) || !KeyPose(keyModel, enemy, animKey, poseTime, false) ||
        !KeyPose(keyWorld, enemy, animKey, poseTime, true)) {
        a.pending = a.active = 0;
        return;
    }
    // The inverse of the enemy's key pose in the world at the event. Multiplying a placement by it
    // gives that placement relative to the key, which UpdateAlignmentTarget then hangs on the
    // partner's key.
    qel::Matrix4InvertRigid(a.baseA, keyWorld);
    qel::Matrix4 keyInverse;
    qel::Matrix4InvertRigid(keyInverse, keyModel);
    qel::Matrix4Multiply(a.baseB, keyInverse, rootModel);
    a.alignmentPoint = TranslationOf(rootWorld);
    a.startPosition = enemy->position;
    qel::Matrix4 transform;
    qel::Matrix4BuildRotationZYX(transform, enemy->rotation);
    qel::QuatFromMatrix4(a.startOrientation, transform);
    qel::Matrix4SetTranslation(transform, enemy->position);
    // A null partner passes the event search if the enemy has the event, but fails here, so it
    // never leaves a pending alignment.
    if (controller.UpdateAlignmentTarget(transform, poseTime)) {
        // Nothing has been added to the enemy yet, so the first PrepareAlignment must have a zero
        // offset and an identity turn to take back.
        a.currentOffset = qel::Vector3();
        a.currentOrientation = qel::kQuatIdentity;
    } else {
        a.pending = a.active = 0;
    }
}

// Recomputes the goal from the partner's pose at `time`; the bases taken at the start stay fixed,
// so the goal follows the partner. On failure it returns before writing, and the previous goal
// remains.
bool EnemyAnimDriver::UpdateAlignmentTarget(const qel::Matrix4& t, float time) {
    PairedAlignment& a = paired;
    Instance* partner = a.partner.Get();
    qel::Matrix4 pose;
    if (partner == nullptr || !KeyPose(pose, partner, a.variant, time, true)) return false;
    qel::Matrix4 ta, tap;
    qel::Matrix4Multiply(ta, t, a.baseA);
    qel::Matrix4Multiply(tap, ta, pose);
    qel::QuatFromMatrix4(a.targetOrientation, tap);
    qel::Matrix4 bp;
    qel::Matrix4Multiply(bp, a.baseB, pose);
    const qel::Vector3 at = TranslationOf(bp);
    a.targetOffset = qel::Vector3(at.x - a.alignmentPoint.x, at.y - a.alignmentPoint.y, at.z - a.alignmentPoint.z);
    // The turn that leads from the start orientation to the target one; ApplyPairedAlignment
    // blends from identity towards it.
    qel::QuatMultiply(a.relativeOrientation, a.targetOrientation, qel::QuatConjugated(a.startOrientation));
    return true;
}

// Must run before ApplyPairedAlignment in each step. It removes the offset and turn added last
// time, so movement in between works on the unaligned placement. If the offset grows from 2 to 3,
// the enemy ends 3 away; without this step it would be 5.
void EnemyAnimDriver::PrepareAlignment(Instance* instance) {
    PairedAlignment& a = paired;
    if (a.pending != 0) {
        a.pending = 0;
        a.active = 1;
    }
    // At the stamp nothing is taken back any more, so the last correction stays in the enemy's
    // placement.
    if (a.active == 0 || instance == nullptr || !(g_enemyTime < a.alignStamp)) return;
    qel::Matrix4 start;
    qel::Matrix4FromQuatAndPosition(start, a.startOrientation, a.startPosition);
    // The result is ignored on purpose of continuity: with the partner gone, the last goal is kept
    // and the alignment runs on.
    UpdateAlignmentTarget(start, a.alignStamp.Subtract(g_enemyTime));
    qel::Vector3 angles;
    RotationAngles(angles, instance->rotation, qel::QuatConjugated(a.currentOrientation));
    INSTANCE_SetRotation(instance, &angles);
    const qel::Vector3 back(instance->position.x - a.currentOffset.x, instance->position.y - a.currentOffset.y,
                            instance->position.z - a.currentOffset.z);
    INSTANCE_SetPosition(instance, &back);
}

void EnemyAnimDriver::ApplyPairedAlignment(Instance* instance) {
    PairedAlignment& a = paired;
    if (a.active == 0 || instance == nullptr) return;
    if (!(g_enemyTime < a.alignStamp)) {
        a.active = 0;
        return;
    }
    // 1
    float progress = GameTime::Fraction(g_enemyTime, a.startStamp, a.alignStamp);
    if (AnimProcessor* processor = ProcessorOf(instance, 0)) {
        const AnimationData* data = processor->GetCurrentAnimData();
        const qel::Vector3 m = data != nullptr ? qel::Vector3(data->rootTranslation[0], data->rootTranslation[1],
                                                              data->rootTranslation[2])
                                               : qel::Vector3();
        const float mm = m.x * m.x + m.y * m.y + m.z * m.z;
        qel::Matrix4 root;
        if (mm > 0.0f && ENEMY_GetAnimPose(root, instance, 0, processor->GetCurrentAnimTime(), false)) {
            const qel::Vector3 r = TranslationOf(root);
            // Projection of the root's current translation on the total one: with a total of (0,
            // 0, 200) and the root at (0, 0, 50), 10000 / 40000 gives 0.25.
            progress = (r.x * m.x + r.y * m.y + r.z * m.z) / mm;
        }
    }
    // The projection can leave 0..1 when the root moves backwards or overshoots. The negated test
    // also turns a NaN into 0.
    if (!(progress > 0.0f)) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    a.progress = progress;
    // 2 and 3
    const float positionWeight = progress * a.positionWeights[0] + a.positionWeights[1];
    const float rotationWeight = progress * a.rotationWeights[0] + a.rotationWeights[1];
    qel::QuatSlerp(a.currentOrientation, qel::kQuatIdentity, a.relativeOrientation, rotationWeight);
    a.currentOffset = qel::Vector3(a.targetOffset.x * positionWeight, a.targetOffset.y * positionWeight,
                                   a.targetOffset.z * positionWeight);
    // 4
    const qel::Matrix4 before = INSTANCE_PlacementMatrix(instance);
    qel::Vector3 angles;
    RotationAngles(angles, instance->rotation, a.currentOrientation);
    INSTANCE_SetRotation(instance, &angles);
    const qel::Vector3 moved(instance->position.x + a.currentOffset.x, instance->position.y + a.currentOffset.y,
                             instance->position.z + a.currentOffset.z);
    INSTANCE_SetPosition(instance, &moved);
    if (PhysicsProxy* proxy = instance->physicsProxy) {
        // The proxy reads the position just set, so it has to follow INSTANCE_SetPosition.
        proxy->SetPosition(instance->position);
        proxy->Update();
    }
    const int32_t bones = INSTANCE_GetBoneCount(instance);
    if (instance->boneMatrices == nullptr || bones <= 0) return;
    qel::Matrix4 inverse, carry;
    qel::Matrix4InvertRigid(inverse, before);
    // Undoes the old placement and applies the new one. Each bone matrix multiplied by it keeps
    // its pose relative to the enemy, so the skeleton moves along without being evaluated again.
    qel::Matrix4Multiply(carry, inverse, INSTANCE_PlacementMatrix(instance));
    for (int32_t i = 0; i < bones; ++i) {
        qel::Matrix4 carried;
        qel::Matrix4Multiply(carried, instance->boneMatrices[i], carry);
        instance->boneMatrices[i] = carried;
    }
}
