// The fragment node: one animation of the owner object's list played with its
// own time, loop or hold, its events and its root motion, and sampled into the
// evaluation pose.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_graph_data.h"
#include "anim/anim_graph_nodes.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_pose.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "render/backend/model.h"

namespace {

using qel::Quat;
using qel::Vector3;

// Graph time to an event frame: x 0.01 toward zero, held inside the frame range.
int32_t EventFrame(float time) {
    const float f = time * 0.01f;
    if (!(f > -2.0e9f)) return f != f ? 0 : INT32_MIN;
    if (f >= 2.0e9f) return INT32_MAX;
    return static_cast<int32_t>(f);
}

}  // namespace

// The list begins with its id word, followed by the records. Bits 10 and 11 of the mode pick the
// group: 0, 1024 and 2048 become 0, 1 and 2, matched against two bits of the record's header. A
// null player or a list under four bytes reports nothing.
void FireAnimEventList(int32_t startFrame, int32_t endFrame, AnimGraphPlayer* player, Instance* owner,
                       const AnimEventList& events, uint32_t mode) {
    if (events.data == nullptr || player == nullptr || events.end - events.data < 4) return;
    uint32_t listId;
    std::memcpy(&listId, events.data, sizeof(listId));
    const uint32_t group = (mode >> 10) & 3u;
    const uint8_t* p = events.data + 4;
    const uint8_t* record;
    uint16_t header;
    while (events.NextRecord(p, record, header)) {
        if (((header >> kEventPhaseShift) & 3u) != group || (header & kEventDisabled) != 0) continue;
        if (group == 0) {
            // The frame is signed and the range half open, so adjoining spans report a record
            // once. Spans 0 to 250 and 250 to 420 units become frames 0 to 2 and 2 to 4, and a
            // record at frame 2 fires in the second.
            const int32_t frame = static_cast<int16_t>(EventLoadU16(record + 2));
            if (!(startFrame <= frame && frame < endFrame)) continue;
        }
        AnimEventReport report;
        report.listId = listId;
        // Header bits 4 to 9 land in bits 8 to 13. An id byte of 0x12 with header 0x35 packs to
        // 0x12FF0301.
        report.packed = static_cast<uint32_t>(record[4]) << 24 | 0xFF0000u | (header & 0x3F0u) << 4 | (header & 3u);
        report.data = record + 8;
        // The report is a local of this loop, so a listener must copy what it wants to keep.
        player->Notify(owner, kAnimEventAnimation, reinterpret_cast<uintptr_t>(&report));
    }
}

void AnimGraphPlayer::FireAnimEvents(Instance* eventOwner, float start, float end, const AnimEventList& events,
                                     uint32_t mode) {
    FireAnimEventList(EventFrame(start), EventFrame(end), this, eventOwner, events, mode);
}

namespace qel {

// The hooks may be absent. A fragment left with a null animation stays usable: it does not
// advance, and it evaluates to the bind pose.
AnimFragmentNode::AnimFragmentNode(AnimGraphPlayer* graphPlayer, const void* nodeData)
    : AnimDataNode(graphPlayer, nodeData) {
    const AnimFragmentData* d = Data();
    if (d == nullptr || d->entry == kAnimFragmentNoEntry || graphPlayer == nullptr) return;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    const void* object = hooks.instanceObject != nullptr ? hooks.instanceObject(graphPlayer->owner) : nullptr;
    if (object == nullptr) return;
    if (hooks.getObjectAnim != nullptr) animation = hooks.getObjectAnim(object, d->entry);
    if (hooks.getObjectAnimEvents != nullptr) eventList = hooks.getObjectAnimEvents(object, d->entry);
}

float AnimFragmentNode::Rate() const { return Data() != nullptr ? Data()->rate : 0.0f; }

bool AnimFragmentNode::PlaysOnce() const { return Data() != nullptr && Data()->playOnce != 0; }

float AnimFragmentNode::Duration() const {
    if (animation == nullptr) return 0.0f;
    return static_cast<float>(static_cast<int32_t>(animation->keyCount) * static_cast<int32_t>(animation->frameTime));
}

// Time is left only while the fragment can move: 400 into 1000 at rate 2 leaves 300. A single key,
// a rate that is not positive or an ended fragment gives kAnimNoTime.
float AnimFragmentNode::GetRemainingTime(const AnimTimeQuery&) {
    if (animation != nullptr && animation->keyCount < 2) return kAnimNoTime;
    const float rate = Rate();
    if (rate > 0.0f && animation != nullptr && (flags & kAnimFragmentEnded) == 0) return (Duration() - time) / rate;
    return kAnimNoTime;
}

void AnimFragmentNode::GetPlayTime(const AnimTimeQuery&, float* playTime, float* duration) {
    const float rate = Rate();
    if (rate > 0.0f && animation != nullptr) {
        *playTime = time / rate;
        *duration = Duration() / rate;
        return;
    }
    *playTime = kAnimNoTime;
    *duration = kAnimNoTime;
}

void AnimFragmentNode::SendMessages(const int16_t* messages, uint32_t count) {
    if (messages == nullptr || player == nullptr || player->root == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) player->root->HandleMessage(player->owner, messages[i], 0, nullptr);
}

// The end of the animation was reached: a loop reports it and sends its loop
// messages, a play-once fragment reports its end and sends its end messages once.
void AnimFragmentNode::Reached(Instance* owner) {
    // The node data is used untested below: Update comes here only with an animation, and the
    // constructor looks one up only when there is node data.
    const AnimFragmentData* d = Data();
    if (!PlaysOnce()) {
        if (player != nullptr) player->Notify(owner, kAnimEventFragmentLooped, reinterpret_cast<uintptr_t>(this));
        SendMessages(d->loopMessages.Get(), d->loopMessageCount);
    } else if ((flags & kAnimFragmentEnded) == 0) {
        if (player != nullptr) player->Notify(owner, kAnimEventFragmentEnded, reinterpret_cast<uintptr_t>(this));
        SendMessages(d->endMessages.Get(), d->endMessageCount);
        flags |= kAnimFragmentEnded;
    }
}

// Moves the time either by seeking to a fraction of the duration or by a time step, and handles
// the span crossed: events first, then root motion, then the end. Fewer than two keys give nothing
// to move through.
void AnimFragmentNode::Update(const AnimUpdateContext& context) {
    if (animation == nullptr || animation->keyCount < 2 || (flags & kAnimFragmentEnded) != 0) return;
    const float duration = Duration();
    if ((context.flags & kAnimUpdateSeek) != 0) {
        float old = time;
        const float seek = std::isfinite(context.seekPosition) ? context.seekPosition : 0.0f;
        time = duration * seek;
        const bool wrapped = (context.flags & kAnimUpdateWrapped) != 0;
        const bool weighted = context.weight > 1e-5f;
        // A wrap is played as two spans. From 900 of 1000, a wrapped seek to 0.1 covers 900 to
        // 1000 and then 0 to 100, and only after both is the end reported.
        if (wrapped) {
            FireEvents(context.owner, context.weight, old, duration);
            if (weighted) AccumulateRootMotion(old, duration, context);
            old = 0.0f;
        }
        if (old < time) {
            FireEvents(context.owner, context.weight, old, time);
            if (weighted) AccumulateRootMotion(old, time, context);
        }
        if (wrapped) Reached(context.owner);
        return;
    }
    // A negative step (or one that is not a number) holds the fragment.
    const float step = context.timeStep > 0.0f ? context.timeStep : 0.0f;
    const float next = time + Rate() * step;
    if (!std::isfinite(next)) return;
    // Stopping within 0.01 of the end counts as reaching it, so 999.995 of 1000 does not leave a
    // sliver for another update.
    const bool reachedEnd = next - duration > 0.0f || next - duration >= -0.01f;
    if (next > time) {
        FireEvents(context.owner, context.weight, time, next);
        // A fragment updated at no weight is not evaluated either: root motion
        // gathered now would all reach the first evaluation after its weight
        // rises, as one jump.
        if (context.weight > 1e-5f) AccumulateRootMotion(time, next, context);
    }
    if (!reachedEnd) {
        time = next;
        return;
    }
    Reached(context.owner);
    // The overshoot past the end is dropped.
    time = PlaysOnce() ? duration : 0.0f;
}

void AnimFragmentNode::Activate(Instance* owner, float startTime, uint32_t) {
    time = std::isfinite(startTime) ? startTime : 0.0f;
    rootRotation = Vector3();
    rootTranslation = Vector3();
    if (player != nullptr) player->Notify(owner, kAnimEventFragmentActivated, reinterpret_cast<uintptr_t>(this));
    // Assigned rather than or-ed in, which clears the ended flag and lets a finished fragment play
    // again. The start events go out directly, whatever the weight; their frame range of 0 to 0 is
    // not looked at outside the timed mode.
    flags = kAnimFragmentEventsEnabled;
    FireAnimEventList(0, 0, player, owner, eventList, kAnimEventModeStart);
}

// The reverse order of Activate: stop events come before the deactivation notice, as start events
// come after the activation one, so listeners get both between the two notices.
void AnimFragmentNode::Deactivate(Instance* owner) {
    flags |= kAnimFragmentEventsEnabled;
    FireAnimEventList(0, 0, player, owner, eventList, kAnimEventModeStop);
    if (player != nullptr) player->Notify(owner, kAnimEventFragmentDeactivated, reinterpret_cast<uintptr_t>(this));
}

void AnimFragmentNode::FireEvents(Instance* owner, float weight, float start, float end) {
    if ((flags & kAnimFragmentEventsEnabled) == 0 || !(weight > 1e-5f) || player == nullptr) return;
    player->FireAnimEvents(owner, start, end, eventList, kAnimEventModeTimed);
}

// A hit needs the exact time and the same animation, so it returns the very same sample. A time
// that differs by rounding just samples the track again.
void AnimFragmentNode::SampleRoot(float at, Quat& rotation, Vector3& translation) const {
    // A span usually starts where the one before ended: that sample is kept.
    if (at == rootSampleTime && animation == rootSampleAnimation) {
        rotation = rootSampleRotation;
        translation = rootSampleTranslation;
        return;
    }
    SampleRootTrack(animation, at, rotation, translation);
    rootSampleTime = at;
    rootSampleAnimation = animation;
    rootSampleRotation = rotation;
    rootSampleTranslation = translation;
}

// Gives the motion over the span in the root's frame at its start, by undoing the start rotation
// on both parts; this lets AccumulateRootMotion chain spans. An empty span or a null animation
// leaves the outputs untouched, so GetRootDelta sets them to no motion first.
void AnimFragmentNode::GetRootDeltaSpan(float a, float span, Vector3& translation, Quat& rotation) const {
    if (!(span > 0.0f) || animation == nullptr) return;
    Quat q0, q1;
    Vector3 t0, t1;
    SampleRoot(a, q0, t0);
    SampleRoot(a + span, q1, t1);
    rotation = QuatProduct(QuatConjugated(q0), q1);
    translation = QuatRotated(QuatConjugated(q0), Vector3DiffXYZ(t1, t0));
}

void AnimFragmentNode::GetRootDelta(float a, float b, Vector3& translation, Quat& rotation) const {
    translation = Vector3();
    rotation = kQuatIdentity;
    if (b > a) GetRootDeltaSpan(a, b - a, translation, rotation);
}

void AnimFragmentNode::AccumulateRootMotion(float a, float b, const AnimUpdateContext& context) {
    Vector3 dt;
    Quat dq;
    GetRootDelta(a, b, dt, dq);
    Quat q;
    // The translation is turned by the rotation gathered before this span, so it has to be added
    // before rootRotation takes in dq. After a gathered quarter turn, a step straight ahead is
    // added sideways.
    QuatFromRotationVector(q, rootRotation);
    // The delta turned into the frame of the motion gathered so far.
    rootTranslation = Vector3SumXYZ(rootTranslation, QuatRotated(q, dt));
    rootTranslation.w = 0.0f;
    QuatToRotationVector(rootRotation, QuatProduct(q, dq));
    if (context.target != nullptr && animation != nullptr) {
        for (int32_t i = 0; i < 3; ++i) {
            // A total of 200 with a target of 300 scales that axis by 1.5; an axis without travel
            // keeps 1 rather than dividing by zero. Evaluate applies the scale.
            const float total = animation->rootTranslation[i];
            translationScale[i] = total != 0.0f ? context.target[i] / total : 1.0f;
        }
    }
}

void AnimFragmentNode::Evaluate(const AnimEvalContext& context) {
    const float w = context.weight;
    if (w < 1e-5f) return;
    Sample(context);
    // Mirroring across x flips the x of a translation, but a rotation vector keeps its x and flips
    // y and z.
    if ((context.flags & kAnimEvalMirrored) != 0) {
        rootRotation.y = -rootRotation.y;
        rootRotation.z = -rootRotation.z;
        rootTranslation.x = -rootTranslation.x;
    }
    if (AnimPose* pose = context.pose) {
        // Added, not set, so several fragments can mix in one pose: 10 at weight 0.25 and 30 at
        // weight 0.75 give 25.
        pose->rootTranslation.x += w * translationScale[0] * rootTranslation.x;
        pose->rootTranslation.y += w * translationScale[1] * rootTranslation.y;
        pose->rootTranslation.z += w * translationScale[2] * rootTranslation.z;
        pose->rootRotation.x += w * rootRotation.x;
        pose->rootRotation.y += w * rootRotation.y;
        pose->rootRotation.z += w * rootRotation.z;
        pose->rootRotation.w += w * rootRotation.w;
    }
    AnimSocketValue value;
    value.type = kAnimValuePose;
    value.pose = context.pose;
    GetOutputSocket(0)->SetValue(value);
    // Cleared so that the next evaluation does not add the same motion again.
    rootRotation = Vector3();
    rootTranslation = Vector3();
}

void AnimFragmentNode::Sample(const AnimEvalContext& context) {
    if (context.weight == 0.0f || context.pose == nullptr || context.pose->bones == nullptr) return;
    if (animation == nullptr) {
        WriteBindPose(context);
        return;
    }
    const float frameTime = static_cast<float>(animation->frameTime);
    int32_t key = 0;
    float fraction = 0.0f;
    if (time >= 0.0f) {
        // With frame time 100, a time of 250 is key 2 and fraction 0.5. The key stops at the last
        // one, so a play-once animation of 5 keys held at 500 gives key 4 and fraction 1.
        const float k = std::floor(time / frameTime);
        const int32_t last = static_cast<int32_t>(animation->keyCount) - 1;
        key = k < static_cast<float>(last) ? static_cast<int32_t>(k) : last;
        fraction = (time - frameTime * static_cast<float>(key)) / frameTime;
    }
    SampleAt(context, key, fraction);
    // Set after SampleAt, which reads it to tell a first write from a blend.
    context.pose->written = 1;
}

void AnimFragmentNode::SampleAt(const AnimEvalContext& context, int32_t key, float fraction) {
    AnimPose& pose = *context.pose;
    const bool unwritten = pose.written == 0;
    const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
    Instance* owner = context.owner;
    const uint32_t* boneMask = owner != nullptr && hooks.getBoneMask != nullptr ? hooks.getBoneMask(owner) : nullptr;
    const int32_t modelBones = AnimPose_BoneCount(context.model);
    const bool looping = !PlaysOnce();
    int32_t bone = AnimSampleCache_SampleFragment(sampleCache, animation, pose.bones, context.model, boneMask,
                                                  modelBones,
                                                  key, fraction, looping, context.weight, context.boneRanges,
                                                  unwritten);
    // In a pose not yet written, the bones from the returned index on hold nothing usable, so they
    // get no rotation, unit scale and the model's own offset.
    if (unwritten) {
        for (; bone < modelBones; ++bone) {
            AnimLocalPose& b = pose.bones[bone];
            b.rotation = Vector3();
            b.scale = Vector3(1.0f, 1.0f, 1.0f, 0.0f);
            b.translation = context.model->segments != nullptr ? context.model->segments[bone].localTranslation : Vector3();
        }
    }
    if (animation->extraCount == 0) return;
    // Extra channels drive the render model's material parameters.
    const int32_t keyCount = animation->keyCount;
    const int32_t k = std::clamp(key, 0, keyCount - 1);
    int32_t earlier;
    float u = fraction;
    AnimEarlierKey(k, keyCount, looping, earlier, u);
    qel::Vector4 params[kAnimMaxExtraMaterialTarget] = {};
    const uint8_t* entry = animation->Extras();
    for (uint32_t e = 0; e < animation->extraCount; ++e) {
        int16_t target, component;
        const float value =
            AnimReadExtraChannel(entry, static_cast<uint32_t>(keyCount), earlier, k, u, target, component);
        // Targets count from 1. Components 0 and 1 both mean x, and 2 to 4 mean y, z and w.
        // Channels out of range are skipped, which keeps the writes inside params.
        if (target <= 0 || target > kAnimMaxExtraMaterialTarget || component < 0 || component > 4) continue;
        qel::Vector4& v = params[target - 1];
        (&v.x)[component == 0 ? 0 : component - 1] = value;
        // Sent after each accepted channel with what has been read so far: channels for x and y of
        // one target send (a, 0, 0, 0) and then (a, b, 0, 0).
        if (owner != nullptr && hooks.setModelParam != nullptr)
            hooks.setModelParam(owner, static_cast<uint32_t>(target - 1), &v.x);
    }
}

void AnimFragmentNode::WriteBindPose(const AnimEvalContext& context) {
    AnimPose& pose = *context.pose;
    const float w = context.weight;
    const int32_t n = AnimPose_BoneCount(context.model);
    for (int32_t i = 0; i < n; ++i) {
        AnimLocalPose& b = pose.bones[i];
        const Vector3 bind = context.model->segments != nullptr ? context.model->segments[i].localTranslation : Vector3();
        // A written pose is added to and an unwritten one overwritten, so weights 0.25 and 0.75
        // sum to a scale of 1. The bind rotation is zero and adds nothing.
        if (pose.written != 0) {
            b.scale = Vector3(b.scale.x + w, b.scale.y + w, b.scale.z + w, b.scale.w);
            b.translation = Vector3(b.translation.x + w * bind.x, b.translation.y + w * bind.y,
                                    b.translation.z + w * bind.z, b.translation.w + w * bind.w);
        } else {
            b.rotation = Vector3();
            b.scale = Vector3(w, w, w, 0.0f);
            b.translation = Vector3(w * bind.x, w * bind.y, w * bind.z, w * bind.w);
        }
    }
    // Set after the loop, since each bone tests it; setting it sooner would add the later bones
    // onto stale values.
    pose.written = 1;
}

}  // namespace qel
