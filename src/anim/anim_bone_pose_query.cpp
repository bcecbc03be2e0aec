/*
 * Works out a bone's position and rotation at a given play time by one of two routes. The public
 * queries settle on a request and hand it to PoseOfRequest, which adjusts the time and sets up a
 * temporary processor with the live processor's blend settings. When each animation involved has a
 * bone-position table, its weighted records are summed and the cache is not touched. Otherwise the
 * request is evaluated into a scratch pose, the bone is composed up its parents, and a
 * single-animation result is stored in the sorted global cache for the next identical query.
 */
#include "anim/anim_bone_pose_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "core/memory/allocator.h"
#include "render/backend/model.h"

using qel::Quat;
using qel::Vector3;
using qel::Vector4;

// ---- The cache ----

BonePoseCache& BonePoseCache::Global() {
    static BonePoseCache cache;
    return cache;
}

// Orders by animation, then bone, time and variant, which is the order the binary search relies
// on. Times are compared exactly, so 250.0 and 250.5 are separate entries.
bool BonePoseCache::Less(const Key& a, const Key& b) {
    if (a.animation != b.animation) return a.animation < b.animation;
    if (a.bone != b.bone) return a.bone < b.bone;
    if (a.time != b.time) return a.time < b.time;
    return a.variant < b.variant;
}

uint32_t BonePoseCache::LowerBound(const Key& key) const {
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (Less(entries[mid].key, key))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const BonePoseCache::Value* BonePoseCache::Find(const Key& key) const {
    const uint32_t at = LowerBound(key);
    // The entry found is already not below the key, so if the key is not below it either, the two
    // are equal.
    if (at == count || Less(key, entries[at].key)) return nullptr;
    return &entries[at].value;
}

// The returned pointer holds only until the next insertion, which may move the entries to a new
// block.
BonePoseCache::Value* BonePoseCache::FindOrInsert(const Key& key) {
    const uint32_t at = LowerBound(key);
    if (at < count && !Less(key, entries[at].key)) return &entries[at].value;
    Entry fresh{key, {}};
    if (!InsertRange(at, &fresh, &fresh + 1)) return nullptr;
    return &entries[at].value;
}

// The caller picks a position that keeps the array sorted; nothing here checks it. The source
// range must lie outside the cache's own array, since growing frees the old block before the new
// entries are copied.
bool BonePoseCache::InsertRange(uint32_t position, const Entry* first, const Entry* last) {
    const uint32_t n = static_cast<uint32_t>(last - first);
    if (n == 0) return true;
    if (position > count) position = count;
    if (count + n > capacity) {
        // With capacity 4 and 4 entries, adding 1 grows to 8, while adding 6 grows to 10 because
        // doubling would not be enough.
        uint32_t grown = capacity == 0 ? 1 : capacity * 2;
        if (grown < count + n) grown = count + n;
        auto* block = static_cast<Entry*>(qel::GetDefaultAllocator()->Alloc(grown * sizeof(Entry), qel::kMemTagMisc));
        // Nothing has been changed yet, so a failed allocation leaves the existing entries usable.
        if (block == nullptr) return false;
        if (entries != nullptr) {
            std::memcpy(static_cast<void*>(block), entries, count * sizeof(Entry));
            qel::GetDefaultAllocator()->Free(entries);
        }
        entries = block;
        capacity = grown;
    }
    // The tail moves first to open the gap, and its old and new places can overlap, hence memmove.
    // Inserting 1 entry at position 1 of 3 moves entries 1 and 2 to 2 and 3.
    std::memmove(static_cast<void*>(entries + position + n), entries + position, (count - position) * sizeof(Entry));
    std::memcpy(static_cast<void*>(entries + position), first, n * sizeof(Entry));
    count += n;
    return true;
}

// ---- The query ----

namespace {

// The temporary component the query evaluates on, destroyed on every path.
struct TemporaryComponent {
    AnimComponent* component;
    explicit TemporaryComponent(Instance* owner) : component(AnimComponent::Create(1, owner)) {}
    ~TemporaryComponent() {
        if (component != nullptr) AnimComponent::Destroy(component);
    }
    AnimProcessor* Processor() const { return component != nullptr ? component->GetProcessor(0) : nullptr; }
};

// Reads three floats from one 12-byte lane of record `k`. PoseOfRequest uses lane 0 as the
// position and lane 1 as a rotation vector.
Vector3 Record(const uint8_t* records, int32_t k, int32_t lane) {
    const uint8_t* r = records + static_cast<size_t>(k) * kAnimBonePositionRecordBytes + 12u * static_cast<uint32_t>(lane);
    return Vector3(AnimLoadF32(r), AnimLoadF32(r + 4), AnimLoadF32(r + 8), 0.0f);
}

void AddScaled(Vector3& d, const Vector3& v, float w) {
    d.x += v.x * w;
    d.y += v.y * w;
    d.z += v.z * w;
}

// The chain of `bone` up to the root as ranges in bone order: runs of bones
// that are each other's parents weigh 1, the bones skipped between them 0.
std::vector<AnimBoneRange> ChainRanges(const Model* model, int32_t bone) {
    std::vector<int32_t> chain;
    for (int32_t b = bone; b >= 0 && static_cast<int32_t>(chain.size()) <= model->segmentCount;) {
        chain.push_back(b);
        const int32_t parent = model->segments != nullptr ? model->segments[b].parent : -1;
        // Parents come first in the bone table: one that does not ends the chain.
        b = parent < b ? parent : -1;
    }
    std::reverse(chain.begin(), chain.end());
    // For a chain of 0, 1, 2, 5 this yields weight 1 for 0 to 2, weight 0 for 3 to 4, weight 1 for
    // 5 to 5, and then the end marker.
    std::vector<AnimBoneRange> ranges;
    for (size_t i = 0; i < chain.size();) {
        size_t j = i;
        while (j + 1 < chain.size() && chain[j + 1] == chain[j] + 1) ++j;
        if (!ranges.empty() && ranges.back().lastBone + 1 < chain[i])
            ranges.push_back({0.0f, static_cast<uint16_t>(ranges.back().lastBone + 1), static_cast<int16_t>(chain[i] - 1)});
        ranges.push_back({1.0f, static_cast<uint16_t>(chain[i]), static_cast<int16_t>(chain[j])});
        i = j + 1;
    }
    ranges.push_back({0.0f, kAnimBoneRangeEnd, 0});
    return ranges;
}

void Write(Vector4* position, Quat* rotation, const Vector3& p, const Quat& q) {
    if (position != nullptr) *position = Vector4(p.x, p.y, p.z, p.w);
    if (rotation != nullptr) *rotation = q;
}

}  // namespace

namespace {

// The pose of `bone` at `time` of request `r` of `object`, as
// QueryBonePoseAtTime gives it; `loopEntry` the play entry's own loop bit.
bool PoseOfRequest(Vector4* position, AnimProcessor* processor, const AnimRequest* r, const void* object,
                   bool loopEntry, Quat* rotation, int32_t bone, float time, bool includeRoot, bool ignoreMirror);

}  // namespace

bool QueryBonePoseAtTime(Vector4* position, AnimProcessor* processor, const AnimQueueEntry& entry, Quat* rotation,
                         int32_t bone, float time, bool includeRoot, bool ignoreMirror) {
    if (processor == nullptr || processor->model == nullptr || entry.animationObject == nullptr ||
        entry.requestIndex < 0)
        return false;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectRequest == nullptr) return false;
    const AnimRequest* r = hooks.getObjectRequest(processor->instance, entry.animationObject, entry.requestIndex);
    return PoseOfRequest(position, processor, r, entry.animationObject, (entry.flags & kAnimQueueLoop) != 0, rotation,
                         bone, time, includeRoot, ignoreMirror);
}

// Builds a play-once request on the stack and releases it after the query, so no queue entry or
// request hook is needed.
bool QueryEntryBonePoseAtTime(Vector4* position, AnimProcessor* processor, const void* object, uint16_t animEntry,
                              Quat* rotation, int32_t bone, float time, bool includeRoot, bool mirror) {
    if (processor == nullptr || object == nullptr) return false;
    AnimRequest r;
    r.Init(animEntry, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 1, -1, 0, 0, 255, -1, 0);
    // The processor's own mirror is set aside: the caller says which side.
    const bool saved = processor->programMirror;
    processor->programMirror = mirror;
    const bool ok = PoseOfRequest(position, processor, &r, object, false, rotation, bone, time, includeRoot, false);
    processor->programMirror = saved;
    r.Release();
    return ok;
}

namespace {

bool PoseOfRequest(Vector4* position, AnimProcessor* processor, const AnimRequest* r, const void* object,
                   bool loopEntry, Quat* rotation, int32_t bone, float time, bool includeRoot, bool ignoreMirror) {
    if (processor == nullptr || processor->model == nullptr || r == nullptr || object == nullptr) return false;
    const Model* model = processor->model;
    // The bone later indexes the scratch pose, so it must fit that buffer as well as the model.
    if (bone < -1 || bone >= std::min(model->segmentCount, kPoseBufferBones)) return false;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    if (hooks.getObjectAnim == nullptr) return false;

    // The animations of the request's list.
    const int32_t listCount = static_cast<int32_t>(r->ListCount());
    std::vector<const AnimationData*> animations;
    for (int32_t i = 0; i < listCount; ++i) {
        uint16_t e = 0;
        uint8_t events = 0;
        if (!r->ListEntry(static_cast<uint32_t>(i), e, events)) break;
        animations.push_back(hooks.getObjectAnim(object, e));
    }
    // Only the first animation is required, since it supplies the duration, the root motion and
    // the cache id. A null one further on just rules out the table route.
    if (animations.empty() || animations[0] == nullptr) return false;
    const AnimationData* first = animations[0];
    const float duration = first->Duration();
    const bool looping = loopEntry || r->playMode == kAnimPlayLoop;
    // The order matters: a non-finite time becomes 0, then the time is wrapped or cut to the
    // duration, then raised to at least 100. In a loop of 1000, 2350 becomes 350, while 1000 wraps
    // to 0 and ends as 100.
    if (!std::isfinite(time)) time = 0.0f;
    if (looping)
        time -= duration * std::trunc(time / duration);
    else if (time > duration)
        time = duration;
    if (time < 100.0f) time = 100.0f;

    TemporaryComponent temporary(processor->instance);
    AnimProcessor* p = temporary.Processor();
    if (p == nullptr) return false;
    const bool mirror = !ignoreMirror && processor->programMirror;
    // SetModel resets the processor to one track, so it has to come before the track count for the
    // blend is set.
    p->SetModel(model);
    p->layerWeight = 1.0f;
    p->blendMode = 0;
    p->layerWeightTarget = 1.0f;
    p->layerWeightRate = 0.0f;
    std::copy(std::begin(processor->blendParams), std::end(processor->blendParams), std::begin(p->blendParams));
    p->SetBlendCallback(processor->blendCallback, processor->blendCallbackData);
    // This flag is an input of RecomputeMirrorFlags, so it must be settled before that call.
    p->flags = mirror ? (p->flags | kAnimProcessorUseMarkerB) : (p->flags & ~kAnimProcessorUseMarkerB);
    p->RecomputeMirrorFlags();

    // Bone 0 is taken from the first animation's table alone, so the others neither need a table
    // nor get a weight.
    const int32_t n = bone == 0 ? 1 : static_cast<int32_t>(animations.size());
    bool fast = true;
    for (int32_t i = 0; i < n && fast; ++i)
        fast = animations[static_cast<size_t>(i)] != nullptr &&
               AnimationData_BonePositions(animations[static_cast<size_t>(i)], bone) != nullptr;
    if (fast) {
        // One track per animation, so every animation has its weight.
        p->SetTrackCount(n);
        p->blendType = r->blendType;
        p->ComputeWeights(false, false);
        Vector3 pos, rot;
        const int32_t k0 = first->keyCount;
        for (int32_t i = 0; i < n; ++i) {
            const AnimationData* a = animations[static_cast<size_t>(i)];
            const uint8_t* records = AnimationData_BonePositions(a, bone);
            const float w = p->weights != nullptr ? p->weights[i] : (i == 0 ? 1.0f : 0.0f);
            const int32_t keys = a->keyCount;
            // Record 0 belongs to one frame time, not to time 0. With a frame time of 100, time
            // 250 gives 1.5, halfway between records 1 and 2.
            float at = time / static_cast<float>(a->frameTime) - 1.0f;
            // Before the first record a loop blends from the last one: frame time 200, time 100
            // and 10 keys give -0.5, then 9.5, which mixes records 9 and 0. A single play stays on
            // record 0.
            if (at < 0.0f) at = looping ? at + static_cast<float>(keys) : 0.0f;
            // Further animations are stretched to the first one's key count: position 1.5 becomes
            // 3.0 when this one has 20 keys and the first has 10.
            if (i > 0) at = at * static_cast<float>(keys) / static_cast<float>(k0);
            const int32_t low = std::clamp(static_cast<int32_t>(at), 0, keys - 1);
            int32_t high = low + 1;
            if (high >= keys && looping) high = 0;
            const float d = at - static_cast<float>(low);
            AddScaled(pos, Record(records, low, 0), (1.0f - d) * w);
            AddScaled(rot, Record(records, low, 1), (1.0f - d) * w);
            if (high < keys && d > 0.0001f) {
                AddScaled(pos, Record(records, high, 0), d * w);
                AddScaled(rot, Record(records, high, 1), d * w);
            }
        }
        if (includeRoot) {
            Quat rootRotation;
            Vector3 rootTranslation;
            // Root motion comes from the first animation only and is not blended. The bone is
            // rotated by the root before the root's translation is added.
            SampleRootTrack(first, time, rootRotation, rootTranslation);
            pos = qel::Vector3SumXYZ(rootTranslation, qel::QuatRotated(rootRotation, pos));
            Quat q;
            QuatFromRotationVector(q, rot);
            QuatToRotationVector(rot, qel::QuatProduct(rootRotation, q));
        }
        // Done after the root is composed, so the root's sideways offset flips along with the
        // bone's.
        if (mirror) pos.x = -pos.x;
        pos.w = 0.0f;
        Quat q;
        QuatFromRotationVector(q, rot);
        Write(position, rotation, pos, q);
        return true;
    }

    // Evaluated answers of one animation are cached; several share no key.
    const bool cached = animations.size() == 1;
    // The key holds the adjusted time, so in a loop of 1000 the times 1350 and 350 share one
    // entry.
    const BonePoseCache::Key key{cached ? static_cast<int32_t>(first->id) : -1, bone, time,
                                 (includeRoot ? kBonePoseWithRoot : 0u) | (mirror ? kBonePoseMirrored : 0u)};
    BonePoseCache& cache = BonePoseCache::Global();
    if (cached) {
        if (const BonePoseCache::Value* hit = cache.Find(key)) {
            const Vector3 p3(hit->position.x, hit->position.y, hit->position.z, hit->position.w);
            Write(position, rotation, p3, hit->rotation);
            return true;
        }
    }

    const std::vector<AnimBoneRange> ranges =
        bone >= 0 ? ChainRanges(model, bone) : std::vector<AnimBoneRange>{{0.0f, kAnimBoneRangeEnd, 0}};
    AnimRequest copy;
    copy.Assign(*r);
    // The bit is cleared on a copy, so the caller's request keeps its own flags.
    copy.flags &= static_cast<uint8_t>(~kAnimRequestMirror);
    p->StartAnimRequest(&copy, object, true);
    // The processor only borrows this pointer into a local vector, so the vector must outlive
    // EvaluatePose, and the pointer is cleared right after.
    p->rangeList = ranges.data();
    for (int32_t t = 0; t < p->TrackCount(); ++t) p->GetTrack(t)->SetTime(time);
    // A scratch pose of the query's own: the frame's working buffer is not touched.
    std::vector<AnimLocalPose> pose(kPoseBufferBones);
    p->EvaluatePose(pose.data(), true, false);
    p->rangeList = nullptr;

    Vector3 pos;
    Quat q = qel::kQuatIdentity;
    const int32_t lowest = includeRoot ? 0 : 1;
    // Each step carries the result into the parent's space: the offset so far is turned by this
    // bone's rotation and moved by its translation. Without the root the walk stops before bone 0,
    // so a chain of 5, 2, 0 composes 5 and 2.
    for (int32_t b = bone, steps = 0; b >= lowest && steps <= model->segmentCount; ++steps) {
        Quat local;
        QuatFromRotationVector(local, pose[static_cast<size_t>(b)].rotation);
        pos = qel::Vector3SumXYZ(qel::QuatRotated(local, pos), pose[static_cast<size_t>(b)].translation);
        q = qel::QuatProduct(local, q);
        const int32_t parent = model->segments != nullptr ? model->segments[b].parent : -1;
        b = parent < b ? parent : -1;
    }
    if (mirror) pos.x = -pos.x;
    pos.w = 0.0f;
    Write(position, rotation, pos, q);
    // Stored after mirroring, so a hit can be written out as it stands. If the cache cannot grow,
    // the answer is still returned.
    if (cached) {
        if (BonePoseCache::Value* slot = cache.FindOrInsert(key)) {
            slot->rotation = q;
            slot->position = Vector4(pos.x, pos.y, pos.z, 0.0f);
        }
    }
    copy.Release();
    return true;
}

}  // namespace

// Takes the rotation before the position, the reverse of QueryBonePoseAtTime, and lets the
// processor's mirror apply.
bool ANIM_GetBonePoseAtTime(AnimProcessor* processor, const AnimQueueEntry& entry, Quat* rotation, Vector4* position,
                            int32_t bone, float time, bool includeRoot) {
    return QueryBonePoseAtTime(position, processor, entry, rotation, bone, time, includeRoot, false);
}
