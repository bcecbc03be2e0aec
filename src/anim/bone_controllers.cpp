/*
 * Overrides what animations give single bones: records turn, move or scale a bone, at once or
 * blended over time. They live in one static pool and are linked by 16-bit index into an active
 * and an inactive list per processor, sorted by bone and then kind. UpdateBoneControllers advances
 * the blends, BuildBoneMatrixWithControllers applies a bone's run of records while its matrix is
 * built, and ApplyBoneControllers folds records into a pose of rotation vectors. Bone matrices are
 * read back through an instance hook, so a blend or switch can start from what the bone shows.
 */
#include "anim/bone_controllers.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "render/backend/model.h"

namespace {

BoneController s_records[kBoneControllerPoolSize];
BoneControllerPool s_pool;
bool s_poolReady = false;

void EnsurePool() {
    if (!s_poolReady) BoneControllerPool_Setup();
}

// Scales the three rotation columns.
void ScaleColumns(qel::Matrix4& m, const qel::Vector3& scale) {
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] *= scale.x;
        m.m[r][1] *= scale.y;
        m.m[r][2] *= scale.z;
    }
}

void CopyRotation(qel::Matrix4& dst, const qel::Matrix4& src) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) dst.m[r][c] = src.m[r][c];
}

qel::Vector3 TranslationOf(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

qel::Quat RotationOf(const qel::Matrix4& m) {
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

// Component-wise set or add of a vector kind, leaving the kept components.
void WriteKept(qel::Vector3& target, const qel::Vector3& v, uint16_t flags, bool add) {
    if (!(flags & kBoneControllerKeepX)) target.x = add ? target.x + v.x : v.x;
    if (!(flags & kBoneControllerKeepY)) target.y = add ? target.y + v.y : v.y;
    if (!(flags & kBoneControllerKeepZ)) target.z = add ? target.z + v.z : v.z;
}

// A duration of 0 counts as finished, which also avoids dividing by 0. Elapsed 50 of 200 gives x =
// 0.25, which a record without a curve uses unchanged.
float BlendFraction(const BoneController& c) {
    const float x = c.blendDuration > 0.0f ? c.blendElapsed / c.blendDuration : 1.0f;
    return BlendCurve::Evaluate(c.curve, x);
}

qel::Quat BlendedRotation(const BoneController& c) {
    if (c.flags & kBoneControllerDone) return c.targetRotation;
    qel::Quat q;
    qel::QuatSlerp(q, c.startRotation, c.targetRotation, BlendFraction(c));
    return q;
}

// Walks are bounded by the pool so a damaged list cannot loop.
template <typename F>
void ForEachInList(uint16_t head, F&& f) {
    uint16_t at = head;
    for (int32_t steps = 0; at != 0 && steps < kBoneControllerPoolSize; ++steps) {
        BoneController* c = BoneController_FromIndex(at);
        if (c == nullptr) return;
        // The link is read before f runs, so f may relink or clear the record it is given.
        const uint16_t next = c->next;
        if (!f(at, *c)) return;
        at = next;
    }
}

const qel::Matrix4* BoneMatrixOf(const AnimProcessor& processor, int32_t bone) {
    qel::Matrix4* bones = processor.CurrentBoneMatrices();
    // Bone -1 is allowed, because ParentBone gives -1 for a bone without a parent. The array the
    // hook returns must therefore have a matrix in front of bone 0.
    if (bones == nullptr || bone < -1 || bone >= processor.BoneCount()) return nullptr;
    return &bones[bone];
}

const qel::Matrix4* ParentMatrixOf(const AnimProcessor& processor, int32_t bone) {
    return BoneMatrixOf(processor, processor.ParentBone(bone));
}

}  // namespace

void BoneControllerPool_Setup() {
    s_pool = BoneControllerPool{};
    s_pool.base = s_records;
    for (int32_t i = 0; i < kBoneControllerPoolSize; ++i) {
        s_records[i] = BoneController{};
        s_pool.freeIndices[i] = static_cast<uint16_t>(i);
    }
    // Must be set before the allocation below: BoneControllerAlloc calls EnsurePool, which would
    // otherwise start this set-up again without end.
    s_poolReady = true;
    // Record 0 ends every list.
    const uint16_t end = BoneControllerAlloc(0, 0);
    s_records[end].flags = 0;
}

const BoneControllerPool& GetBoneControllerPool() {
    EnsurePool();
    return s_pool;
}

BoneController* BoneController_FromIndex(uint16_t index) {
    return (index != 0 && index < kBoneControllerPoolSize) ? &s_records[index] : nullptr;
}

uint16_t BoneController_IndexOf(const BoneController* controller) {
    if (controller == nullptr || controller < s_records || controller >= s_records + kBoneControllerPoolSize) return 0;
    return static_cast<uint16_t>(controller - s_records);
}

// Pops an index off the free stack, whose free entries run from used up to capacity, and resets
// that record. A result of 0 means the pool is full; it can serve as the failure value because
// set-up has already taken index 0 as the end marker. The new record stands alone, with next 0,
// until BoneControllerInsertSorted links it.
uint16_t BoneControllerAlloc(uint8_t bone, uint8_t kind) {
    EnsurePool();
    if (s_pool.used >= s_pool.capacity) {
        QEL_DPRINTF(g_dcInstance, "Bone controller pool full (%d records): no controller for bone %u kind %u\n",
                    kBoneControllerPoolSize, bone, kind);
        return 0;
    }
    const uint16_t index = s_pool.freeIndices[s_pool.used++];
    BoneController& c = s_records[index];
    c = BoneController{};
    c.next = 0;
    c.kind = kind;
    c.bone = bone;
    c.flags = kBoneControllerOrderZYX;
    return index;
}

// Links `record` and everything chained behind it into the list as one block, placed by the bone
// and kind of its first record. An equal pair goes after those already there: with (1,2) and (3,1)
// in the list, a new (1,2) lands between them, so FindBoneController still finds the older one
// first. The record must not already be in the list.
void BoneControllerInsertSorted(uint16_t record, uint16_t& head) {
    BoneController* c = BoneController_FromIndex(record);
    if (c == nullptr) return;
    uint16_t last = record;
    ForEachInList(c->next, [&](uint16_t at, BoneController&) {
        last = at;
        return true;
    });
    const auto precedes = [c](const BoneController& other) {
        return c->bone < other.bone || (c->bone == other.bone && c->kind < other.kind);
    };
    uint16_t after = 0;
    ForEachInList(head, [&](uint16_t at, BoneController& other) {
        if (precedes(other)) return false;
        after = at;
        return true;
    });
    uint16_t& link = after == 0 ? head : s_records[after].next;
    s_records[last].next = link;
    link = record;
}

// Unlinks the first record of this bone and kind along with the kind-0 records directly behind it.
// From A, B (kind 0), C, taking A leaves C in the list and returns A still linked to B, so
// BoneControllerFree and BoneControllerInsertSorted handle the pair together. Returns null, with
// the list unchanged, when nothing matches.
BoneController* BoneControllerPoolTake(uint8_t bone, uint8_t kind, uint16_t& head) {
    uint16_t before = 0;
    uint16_t found = 0;
    ForEachInList(head, [&](uint16_t at, BoneController& c) {
        if (c.bone == bone && c.kind == kind) {
            found = at;
            return false;
        }
        before = at;
        return true;
    });
    if (found == 0) return nullptr;
    // The kind-0 records behind it go with it.
    uint16_t last = found;
    ForEachInList(s_records[found].next, [&](uint16_t at, BoneController& c) {
        if (c.kind != 0) return false;
        last = at;
        return true;
    });
    uint16_t& link = before == 0 ? head : s_records[before].next;
    link = s_records[last].next;
    // Cuts the taken block off; otherwise freeing it would go on into the rest of the list.
    s_records[last].next = 0;
    return &s_records[found];
}

BoneController* FindBoneController(uint8_t bone, uint8_t kind, uint16_t head) {
    BoneController* found = nullptr;
    ForEachInList(head, [&](uint16_t, BoneController& c) {
        if (c.bone == bone && c.kind == kind) {
            found = &c;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// A list kept across a fresh set-up of the pool names records that are free
// already: giving them back twice would hand one record to two owners.
bool IsFreeRecord(uint16_t index) {
    for (int32_t i = s_pool.used; i < s_pool.capacity; ++i)
        if (s_pool.freeIndices[i] == index) return true;
    return false;
}

}  // namespace

// Gives back `record` and the records reached through its next links, so one that is still in a
// list must be unlinked first, as BoneControllerPoolTake does. The walk stops at a record that is
// already free.
void BoneControllerFree(uint16_t record) {
    uint16_t at = record;
    for (int32_t steps = 0; at != 0 && steps < kBoneControllerPoolSize; ++steps) {
        BoneController* c = BoneController_FromIndex(at);
        // Record 0 (the end marker) is never given back.
        if (c == nullptr || s_pool.used <= 1 || IsFreeRecord(at)) return;
        const uint16_t next = c->next;
        *c = BoneController{};
        s_pool.freeIndices[--s_pool.used] = at;
        at = next;
    }
}

void BoneControllerFreeList(uint16_t& head) {
    const uint16_t first = head;
    head = 0;
    BoneControllerFree(first);
}

void EulerAnglesSet(const qel::Vector3& angles, qel::Vector3& out, int32_t orderCode) {
    if (orderCode != kBoneControllerOrderXYZ && orderCode != kBoneControllerOrderZYX) return;
    out = qel::Vector3(angles.x, angles.y, angles.z, static_cast<float>(orderCode));
}

void QuatFromEulerAngles(qel::Quat& out, const qel::Vector3& record) {
    qel::QuatFromEuler(out, qel::Vector3(record.x, record.y, record.z));
}

void BoneController::GetVector(qel::Vector3& out) const {
    out = value;
    if (flags & kBoneControllerBlending) {
        // velocity is the change per 4096 units of elapsed time, as BlendBoneControllerTo computes
        // it: velocity 2048 after 100 units adds 50.
        const float t = blendElapsed / 4096.0f;
        out = qel::Vector3(value.x + velocity.x * t, value.y + velocity.y * t, value.z + velocity.z * t, value.w);
    }
}

// A record has two sources of rotation. While the blending flag is set the quaternions count, also
// after the blend has arrived; otherwise the Euler angles in value do, in the order the flags
// name.
void BoneController::BuildRotationMatrix(qel::Matrix4& out) const {
    if (flags & kBoneControllerBlending) {
        qel::Matrix4FromQuat(out, BlendedRotation(*this));
        out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
        out.m[3][3] = 1.0f;
        return;
    }
    const qel::Vector3 angles(value.x, value.y, value.z);
    const uint16_t order = flags & kBoneControllerOrderMask;
    if (order == kBoneControllerOrderXYZ)
        qel::Matrix4BuildRotationXYZ(out, angles);
    else if (order == kBoneControllerOrderZYX)
        qel::Matrix4BuildRotationZYX(out, angles);
}

void BoneController::GetParentRotation(AnimProcessor& processor, qel::Quat& out) const {
    const qel::Matrix4* parent = ParentMatrixOf(processor, bone);
    out = parent != nullptr ? RotationOf(*parent) : qel::kQuatIdentity;
}

// Gives the rotation a new blend should start from. A record already blending answers with its
// present position; otherwise the kind decides: the bone's current matrix, the record's own
// angles, no turn at all, or the bone's animated rotation. The last case evaluates the whole pose
// through GetBonePoseValues and so overwrites the working pose buffer.
void BoneController::GetRotation(AnimProcessor& processor, qel::Quat& out) {
    if (flags & kBoneControllerBlending) {
        out = BlendedRotation(*this);
        return;
    }
    switch (kind) {
    case kBoneControllerModelRotation: {
        const qel::Matrix4* m = BoneMatrixOf(processor, bone);
        out = m != nullptr ? RotationOf(*m) : qel::kQuatIdentity;
        return;
    }
    case kBoneControllerAddedRotation: {
        qel::Vector3 record;
        EulerAnglesSet(value, record, flags & kBoneControllerOrderMask);
        QuatFromEulerAngles(out, record);
        return;
    }
    case kBoneControllerParentRotation:
        out = qel::kQuatIdentity;
        return;
    default: {
        float rotation[3] = {0.0f, 0.0f, 0.0f};
        processor.GetBonePoseValues(bone, rotation, 0x7);
        qel::QuatFromRotationVector(out, qel::Vector3(rotation[0], rotation[1], rotation[2]));
        return;
    }
    }
}

// Bone 0 has no parent bone, so its model-space kinds change the matrix it is built under and
// leave its own pose untouched.
uint32_t BoneController::ApplyToRoot(qel::Matrix4& parentMatrix) {
    qel::Matrix4 rotation;
    switch (kind) {
    case kBoneControllerModelRotation:
        BuildRotationMatrix(rotation);
        CopyRotation(parentMatrix, rotation);
        break;
    case kBoneControllerModelPosition: {
        qel::Vector3 v;
        GetVector(v);
        qel::Matrix4SetTranslation(parentMatrix, v);
        break;
    }
    case kBoneControllerParentRotation:
        BuildRotationMatrix(rotation);
        qel::Matrix4Multiply3x3(parentMatrix, rotation, parentMatrix);
        break;
    case kBoneControllerRootScale: {
        qel::Vector3 v;
        GetVector(v);
        ScaleColumns(parentMatrix, v);
        break;
    }
    case kBoneControllerRootOffset: {
        qel::Vector3 v;
        GetVector(v);
        qel::Matrix4SetTranslation(parentMatrix, TranslationOf(parentMatrix) + v);
        break;
    }
    default:
        break;
    }
    return 7;
}

// Rotation kinds write boneMatrix; scale and position kinds write poseBone. The return value is a
// mask of build steps: BuildBoneMatrixWithControllers ANDs the masks of the bone's records, so one
// record is enough to switch a step off. Records apply in list order, and each sees the result of
// the one before.
uint32_t BoneController::Apply(AnimLocalPose& poseBone, qel::Matrix4& boneMatrix, qel::Matrix4& parentMatrix,
                               float frameTime) {
    if (bone == 0 && !BoneControllerIsLocalKind(kind)) return ApplyToRoot(parentMatrix);
    qel::Matrix4 rotation;
    qel::Vector3 v;
    switch (kind) {
    case kBoneControllerModelRotation:
        BuildRotationMatrix(rotation);
        CopyRotation(boneMatrix, rotation);
        return 6;
    case kBoneControllerLocalRotation:
        // Fading out, the blend heads for what the animation does now.
        if ((flags & kBoneControllerFadingOut) && (flags & kBoneControllerBlending))
            qel::QuatFromRotationVector(targetRotation, poseBone.rotation);
        BuildRotationMatrix(rotation);
        CopyRotation(boneMatrix, rotation);
        return 7;
    case kBoneControllerAddedRotation:
        BuildRotationMatrix(rotation);
        // The added turn takes the operand place the parent has in BuildBoneMatrixWithControllers,
        // so it acts outside the bone's own rotation, about the parent's axes.
        qel::Matrix4Multiply3x3(boneMatrix, rotation, boneMatrix);
        return 7;
    case kBoneControllerParentRotation:
        BuildRotationMatrix(rotation);
        // The parent goes in first and the turn goes outside it, so the turn is about model axes.
        // The matrix is then in model space, which AnimTrack::ApplyBoneControllers undoes for the
        // pose.
        qel::Matrix4Multiply3x3(boneMatrix, parentMatrix, boneMatrix);
        qel::Matrix4Multiply3x3(boneMatrix, rotation, boneMatrix);
        return 6;
    case kBoneControllerScale:
        GetVector(v);
        WriteKept(poseBone.scale, v, flags, false);
        return 5;
    case kBoneControllerLocalScale:
        GetVector(v);
        WriteKept(poseBone.scale, v, flags, false);
        return 7;
    case kBoneControllerAddedScale:
        GetVector(v);
        WriteKept(poseBone.scale, v, flags, true);
        return 7;
    case kBoneControllerModelPosition:
        GetVector(v);
        // The parent's translation is added back at the end of the build, so it is taken off here:
        // to reach x 12 under a parent at x 10, the pose gets 2.
        WriteKept(poseBone.translation, v - TranslationOf(parentMatrix), flags, false);
        return 3;
    case kBoneControllerLocalPosition:
        GetVector(v);
        WriteKept(poseBone.translation, v, flags, false);
        return 7;
    case kBoneControllerAddedPosition: {
        GetVector(v);
        // The root's offset is carried by the root motion: past the first
        // frame of a blend only this frame's change is added.
        const float e = blendElapsed - frameTime * 100.0f;
        // For example, a running blend with value 0, velocity 4096, elapsed 30 and frame time 0.1:
        // the step is 10 and e is 20, so v is 30, base is 20 and this frame adds 10.
        if (bone == 0 && e > 0.0f) {
            qel::Vector3 base = value;
            if (flags & kBoneControllerBlending) base = value + velocity * (e / 4096.0f);
            v = v - base;
        }
        WriteKept(poseBone.translation, v, flags, true);
        return 7;
    }
    case kBoneControllerCallback:
        return callback != nullptr ? callback(this, poseBone, parentMatrix, boneMatrix, callbackData) : 7;
    default:
        return 7;
    }
}

// Builds one bone's matrix from its pose and its records. `first` has to be the start of this
// bone's run in the sorted list, since the walk stops at the first record of another bone. The
// pose is copied and stays as it was, but `parent` can change for the caller: through root kinds
// on bone 0 and through an extracted root translation.
void BuildBoneMatrixWithControllers(qel::Matrix4& world, qel::Matrix4& parent, uint16_t first,
                                    bool rootTranslationExtracted, int32_t bone, const AnimLocalPose& pose,
                                    float frameTime) {
    AnimLocalPose local = pose;
    qel::Matrix4FromRotationVector(local.rotation, world);
    uint32_t mask = kBoneControllerAll;
    ForEachInList(first, [&](uint16_t, BoneController& c) {
        if (c.bone != bone) return false;
        mask &= c.Apply(local, world, parent, frameTime);
        return true;
    });
    if (mask & kBoneControllerKeepMatrix) {
        if (rootTranslationExtracted) qel::Matrix4SetTranslation(parent, TranslationOf(world));
        return;
    }
    ScaleColumns(world, local.scale);
    // The translation is turned before the rotation is combined, so bone 0 is
    // turned by its own rotation.
    qel::Vector3 offset = local.translation;
    if (mask & kBoneControllerTransformOffset) {
        qel::Vector3 turned;
        qel::Matrix4TransformVector(turned, bone == 0 ? world : parent, offset);
        offset = turned;
    }
    if (mask & kBoneControllerCombineParent) qel::Matrix4Multiply3x3(world, parent, world);
    const qel::Vector3 translation(offset.x + parent.m[3][0], offset.y + parent.m[3][1], offset.z + parent.m[3][2]);
    world.m[3][0] = translation.x;
    world.m[3][1] = translation.y;
    world.m[3][2] = translation.z;
    world.m[3][3] = 1.0f;
    if (rootTranslationExtracted) qel::Matrix4SetTranslation(parent, translation);
}

qel::Matrix4* AnimProcessor::CurrentBoneMatrices() const {
    const auto hook = ANIM_GetInstanceHooks().getBoneMatrices;
    Instance* owner = instance != nullptr ? instance : (component != nullptr ? component->owner : nullptr);
    return (hook != nullptr && owner != nullptr) ? hook(owner) : nullptr;
}

int32_t AnimProcessor::ParentBone(int32_t bone) const {
    if (model == nullptr || model->segments == nullptr || bone < 0 || bone >= BoneCount()) return -1;
    const int32_t parent = model->segments[bone].parent;
    // Only a parent with a smaller index counts, so following parents always moves towards bone 0
    // and ends at -1, even for a segment that names itself.
    return (parent >= 0 && parent < bone) ? parent : -1;
}

BoneController* AnimProcessor::AddBoneController(uint8_t bone, uint8_t kind) {
    const uint16_t index = BoneControllerAlloc(bone, kind);
    if (index == 0) return nullptr;
    BoneControllerInsertSorted(index, activeControllers);
    return BoneController_FromIndex(index);
}

bool AnimProcessor::IsBoneControllerActive(uint8_t bone, uint8_t kind) const {
    const BoneController* c = FindBoneController(bone, kind, activeControllers);
    // A controller on its way out is still in the active list and still applied, but no longer
    // counts as active.
    return c != nullptr && !(c->flags & kBoneControllerFadingOut);
}

// Moves a parked record back to the active list. The blend times are cleared, the callback and its
// data are kept, and some kinds take over the bone's present rotation or position. False means
// that no record of this kind is parked; AddBoneController makes a new one.
bool AnimProcessor::EnableBoneController(uint8_t bone, uint8_t kind) {
    BoneController* c = BoneControllerPoolTake(bone, kind, inactiveControllers);
    if (c == nullptr) return false;
    c->flags &= 0x1CFF;
    c->blendDuration = 0.0f;
    c->blendElapsed = 0.0f;
    const qel::Matrix4* own = BoneMatrixOf(*this, bone);
    switch (kind) {
    case kBoneControllerModelRotation:
        c->targetRotation = own != nullptr ? RotationOf(*own) : qel::kQuatIdentity;
        break;
    case kBoneControllerModelPosition:
        if (own != nullptr) c->value = TranslationOf(*own);
        break;
    case kBoneControllerLocalRotation: {
        const qel::Matrix4* parent = ParentMatrixOf(*this, bone);
        // Taking the parent's rotation off the bone's model-space rotation leaves the local one.
        qel::Quat q = qel::QuatProduct(qel::QuatConjugated(parent != nullptr ? RotationOf(*parent) : qel::kQuatIdentity),
                                       own != nullptr ? RotationOf(*own) : qel::kQuatIdentity);
        qel::QuatNormalize(q);
        c->startRotation = c->targetRotation = q;
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, q);
        qel::Vector3 angles;
        qel::EulerFromMatrix4(angles, m, qel::kEulerCodeZYX);
        // An unblended record is built from value, so the quaternion is also stored as angles.
        // They are ZYX, the order BoneControllerAlloc sets.
        c->value = qel::Vector3(angles.x, angles.y, angles.z, 0.0f);
        break;
    }
    case kBoneControllerCallback:
        break;
    default:
        c->startRotation = c->targetRotation = qel::Quat(0.0f, 0.0f, 0.0f, 0.0f);
        break;
    }
    BoneControllerInsertSorted(BoneController_IndexOf(c), activeControllers);
    return true;
}

void AnimProcessor::RemoveBoneController(uint8_t bone, uint8_t kind) {
    BoneController* c = BoneControllerPoolTake(bone, kind, activeControllers);
    if (c == nullptr) c = BoneControllerPoolTake(bone, kind, inactiveControllers);
    if (c != nullptr) BoneControllerFree(BoneController_IndexOf(c));
}

// Parks the record instead of freeing it, so EnableBoneController can bring it back with its
// callback and owner word.
bool AnimProcessor::ReleaseBoneControllerNow(uint8_t bone, uint8_t kind) {
    BoneController* c = BoneControllerPoolTake(bone, kind, activeControllers);
    if (c == nullptr) return false;
    BoneControllerInsertSorted(BoneController_IndexOf(c), inactiveControllers);
    return true;
}

// A model position, or a time of 0, is released at once. The others blend first and stay active
// meanwhile; UpdateBoneControllers parks them on arrival. A model rotation heads for the parent's
// rotation, which is what a bone with no turn of its own has in model space.
void AnimProcessor::FadeOutBoneController(uint8_t bone, uint8_t kind, float time) {
    if (time == 0.0f || kind == kBoneControllerModelPosition) {
        ReleaseBoneControllerNow(bone, kind);
        return;
    }
    BoneController* c = FindBoneController(bone, kind, activeControllers);
    if (c == nullptr) return;
    if (kind == kBoneControllerModelRotation) {
        qel::Quat parent;
        c->GetParentRotation(*this, parent);
        BlendBoneControllerRotation(bone, kind, parent, time);
    } else {
        BlendBoneControllerTo(bone, kind, qel::Vector3(), time);
    }
    // Set last, because StartBlend rebuilds the flags and would wipe it.
    c->flags |= kBoneControllerFadingOut;
}

namespace {
BoneController* FindEither(AnimProcessor& p, uint8_t bone, uint8_t kind) {
    BoneController* c = FindBoneController(bone, kind, p.activeControllers);
    return c != nullptr ? c : FindBoneController(bone, kind, p.inactiveControllers);
}
void StartBlend(BoneController& c, float time) {
    // Only the order bits survive, so a finished mark or a fade left by an earlier blend does not
    // carry over.
    c.flags = static_cast<uint16_t>((c.flags & kBoneControllerOrderMask) | kBoneControllerBlending);
    c.blendDuration = time;
    c.blendElapsed = 0.0f;
}
}  // namespace

bool AnimProcessor::BlendBoneControllerRotation(uint8_t bone, uint8_t kind, const qel::Quat& target, float time) {
    BoneController* c = FindEither(*this, bone, kind);
    if (c == nullptr) return false;
    qel::Quat start;
    // Read while the old blend's state is intact, so a new blend started midway goes on from the
    // present rotation.
    c->GetRotation(*this, start);
    c->startRotation = start;
    c->targetRotation = target;
    StartBlend(*c, time);
    return true;
}

bool AnimProcessor::BlendBoneControllerTo(uint8_t bone, uint8_t kind, const qel::Vector3& target, float time) {
    BoneController* c = FindEither(*this, bone, kind);
    if (c == nullptr) return false;
    if (BoneControllerIsRotationKind(kind)) {
        qel::Vector3 record;
        EulerAnglesSet(target, record, c->flags & kBoneControllerOrderMask);
        qel::Quat q;
        QuatFromEulerAngles(q, record);
        return BlendBoneControllerRotation(bone, kind, q, time);
    }
    // The 1 keeps the division defined for time 0. With time 99 and a difference of 10, s is 40.96
    // and the velocity 409.6, so the vector has moved 9.9 when elapsed reaches 99.
    const float s = 4096.0f / (time + 1.0f);
    // Preset because GetBoneControllerVector leaves its output alone for kinds it has no reading
    // for.
    qel::Vector3 current = c->value;
    GetBoneControllerVector(bone, kind, current);
    c->value = current;
    c->velocity = qel::Vector3((target.x - current.x) * s, (target.y - current.y) * s, (target.z - current.z) * s);
    StartBlend(*c, time);
    return true;
}

bool AnimProcessor::SetBoneControllerCallback(uint8_t bone, uint8_t kind, BoneControllerCallback callback,
                                              uintptr_t data) {
    BoneController* c = FindEither(*this, bone, kind);
    if (c == nullptr) return false;
    c->callback = callback;
    c->callbackData = data;
    return true;
}

void AnimProcessor::SetRequestValue(uint8_t bone, uint8_t kind, uint32_t value) {
    if (BoneController* c = FindEither(*this, bone, kind)) c->ownerWord = value;
}

bool AnimProcessor::GetBoneControllerVector(uint8_t bone, uint8_t kind, qel::Vector3& out) {
    BoneController* c = FindEither(*this, bone, kind);
    if (c == nullptr) return false;
    // With a duration of 0 the answer comes from the bone: the local kinds from a freshly
    // evaluated pose, the model position from the bone's matrix. Other kinds return true with
    // `out` untouched.
    if (c->blendDuration == 0.0f) {
        float words[3];
        if (kind == kBoneControllerLocalScale && GetBonePoseValues(bone, words, 0x70) == 3) {
            out = qel::Vector3(words[0], words[1], words[2]);
        } else if (kind == kBoneControllerLocalPosition && GetBonePoseValues(bone, words, 0x700) == 3) {
            out = qel::Vector3(words[0], words[1], words[2]);
        } else if (kind == kBoneControllerModelPosition) {
            if (const qel::Matrix4* m = BoneMatrixOf(*this, bone)) out = TranslationOf(*m);
        }
        return true;
    }
    // A finished blend reports where it arrived, as the bone shows it.
    c->GetVector(out);
    return true;
}

// Evaluates the whole pose to read one bone, so each call costs a full evaluation. Bit k of mask
// selects float k counted from rotation.x: 0x70 picks words 4, 5 and 6, the scale, and packs them
// into out[0..2]. Returns the number written, 0 for a null output or a bone out of range; `out`
// needs room for one float per selected word.
int32_t AnimProcessor::GetBonePoseValues(int32_t bone, float* out, uint16_t mask) {
    if (out == nullptr || bone < 0 || bone >= kPoseBufferBones) return 0;
    AnimLocalPose* pose = WorkingPoseBuffer();
    // Bones no track writes read as their rest pose, not as what the buffer
    // held before.
    ComputeRestPose(pose, kPoseBufferBones);
    Evaluate(pose);
    pose[0].translation = rootTranslationDelta;
    ApplyBoneControllers(pose);
    const float* words = &pose[bone].rotation.x;
    int32_t written = 0;
    for (int32_t k = 0; k < 12; ++k)
        if (mask & (1u << k)) out[written++] = words[k];
    return written;
}

void AnimProcessor::ApplyBoneControllers(AnimLocalPose* pose) {
    // The flag makes a second call do nothing; added kinds would otherwise be summed in twice.
    if (pose == nullptr || (flags & kAnimProcessorControllersApplied)) return;
    for (int32_t t = 0; t < TrackCount(); ++t) GetTrack(t)->ApplyBoneControllers(pose);
    flags |= kAnimProcessorControllersApplied;
}

void AnimTrack::ApplyBoneControllers(AnimLocalPose* pose) {
    if (processor == nullptr || pose == nullptr) return;
    AnimProcessor& p = *processor;
    uint16_t at = p.activeControllers;
    BoneController* c = BoneController_FromIndex(at);
    if (c == nullptr || c->bone < firstBone) return;
    const int32_t last = std::min<int32_t>(firstBone + boneCount, kPoseBufferBones) - 1;
    int32_t steps = 0;
    // Bones and list both ascend, so one pass over each is enough: c waits at its bone until b
    // reaches it.
    for (int32_t b = firstBone; b <= last && c != nullptr; ++b) {
        if (c->bone != b) continue;
        qel::Matrix4 boneMatrix;
        qel::Matrix4FromRotationVector(pose[b].rotation, boneMatrix);
        qel::Matrix4 parentMatrix;
        if (const qel::Matrix4* m = ParentMatrixOf(p, b)) parentMatrix = *m;
        for (; c != nullptr && c->bone == b && steps < kBoneControllerPoolSize; ++steps) {
            BoneController& k = *c;
            c = BoneController_FromIndex(k.next);
            // Callbacks and the model-space kinds of bone 0 are left to
            // BuildBoneMatrixWithControllers; the latter change the parent matrix, which has no
            // place in the pose.
            if (k.kind == kBoneControllerCallback || (b == 0 && !BoneControllerIsLocalKind(k.kind))) continue;
            if (BoneControllerIsRotationKind(k.kind)) {
                k.Apply(pose[b], boneMatrix, parentMatrix);
                if (!BoneControllerIsLocalKind(k.kind)) {
                    // Model space back into the parent's frame.
                    qel::Matrix4 back;
                    qel::Matrix4TransposeRotation(back, parentMatrix);
                    qel::Matrix4Multiply3x3(boneMatrix, back, boneMatrix);
                }
                // The pose keeps rotation vectors.
                qel::Quat q = RotationOf(boneMatrix);
                qel::QuatNormalize(q);
                qel::QuatToRotationVector(pose[b].rotation, q);
            } else {
                k.Apply(pose[b], boneMatrix, parentMatrix);
            }
        }
    }
}

// Blend time runs in hundredths of the frame time's unit: a frame time of 0.02 advances 2, so a
// duration of 50 takes 25 frames.
void AnimProcessor::UpdateBoneControllers(float frameTime) {
    const float step = frameTime * 100.0f;
    // Arrivals move records between the lists (and callbacks may too), so the
    // walk runs over the list as it stood.
    uint16_t indices[kBoneControllerPoolSize];
    int32_t count = 0;
    ForEachInList(activeControllers, [&](uint16_t at, BoneController&) {
        indices[count++] = at;
        return true;
    });
    for (int32_t i = 0; i < count; ++i) {
        BoneController& c = *BoneController_FromIndex(indices[i]);
        if (!(c.flags & kBoneControllerBlending)) continue;
        if (c.blendElapsed < c.blendDuration) c.blendElapsed = std::min(c.blendElapsed + step, c.blendDuration);
        if (c.blendElapsed < c.blendDuration) continue;
        if (c.flags & kBoneControllerFadingOut) {
            c.flags &= static_cast<uint16_t>(~kBoneControllerFadingOut);
            // A faded-out record is parked without telling the track's callback.
            ReleaseBoneControllerNow(c.bone, c.kind);
            continue;
        }
        // An arrived record stays in the active list with its blending flag set, so this mark
        // keeps the callback from being told every frame.
        if (c.flags & kBoneControllerDone) continue;
        c.flags |= kBoneControllerDone;
        for (int32_t t = 0; t < TrackCount(); ++t) {
            const AnimTrack* track = GetTrack(t);
            // Only the first track whose bones include this one is told; the search ends there
            // even when it has no callback.
            if (c.bone < track->firstBone || c.bone >= track->firstBone + track->boneCount) continue;
            if (track->callback != nullptr)
                track->callback(this, ANIM_CurrentRequestId(), nullptr, t, 4, c.kind, c.bone, c.ownerWord);
            break;
        }
    }
}
