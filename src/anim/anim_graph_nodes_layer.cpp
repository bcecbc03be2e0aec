// The overlay, mirror, modifier, bone-set, sync, hosted and face nodes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_graph_data.h"
#include "anim/anim_graph_nodes.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_pose.h"
#include "anim/animation_data.h"

namespace {

// Copied with memcpy, so the data needs no particular alignment. Null data gives `none`, which the
// caller picks: the add mode for an overlay, an id of 0 for a hosted node, and all bits set for a
// modifier, which matches neither of its kinds.
uint32_t FirstWord(const void* data, uint32_t none) {
    if (data == nullptr) return none;
    uint32_t w;
    std::memcpy(&w, data, sizeof(w));
    return w;
}

const char* OwnerName(const AnimGraphPlayer* player) {
    return player != nullptr && player->name != nullptr ? player->name : "an object";
}

// The socket carries a pointer to the caller's pose, not a copy of its bones, so the value is good
// only as long as that pose is.
void PublishPose(qel::AnimPipelineNode* node, AnimPose* pose) {
    AnimSocketValue value;
    value.type = kAnimValuePose;
    value.pose = pose;
    node->GetOutputSocket(0)->SetValue(value);
}

// The update context nodes use to refresh a parameter input.
AnimUpdateContext RefreshContext(const AnimGraphPlayer* player) {
    AnimUpdateContext c;
    c.owner = player != nullptr ? player->owner : nullptr;
    return c;
}

// A usable duration: positive and finite.
bool UsableDuration(float d) { return d > 0.0f && std::isfinite(d); }

}  // namespace

namespace qel {

// ---- Overlay ----

float AnimOverlayNode::GetRemainingTime(const AnimTimeQuery& query) {
    // The nearer of the two changes wins, so a sub-step ends where either input changes first:
    // base 200 and overlay 500 give 200. A base without a time leaves the overlay's answer.
    const float overlay = GetInputSocket(1)->GetRemainingTime(query);
    const float base = GetInputSocket(0)->GetRemainingTime(query);
    return base < kAnimNoTime ? (base < overlay ? base : overlay) : overlay;
}

// The base alone gives the play time; the overlay's own timeline does not show. An unconnected
// base has neither time nor duration.
void AnimOverlayNode::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    AnimOutputSocket* up = GetInputSocket(0)->connection;
    if (up == nullptr) {
        *time = kAnimNoTime;
        *duration = kAnimNoTime;
        return;
    }
    up->owner->GetPlayTime(query, time, duration);
}

void AnimOverlayNode::Update(const AnimUpdateContext& context) {
    // The weight (3) and the bone set (2) are refreshed before the base (0) and the overlay (1).
    // Evaluate reads the values they leave in the sockets and does not update them itself.
    for (uint32_t i : {3u, 2u, 0u, 1u}) GetInputSocket(i)->Update(context);
}

void AnimOverlayNode::Evaluate(const AnimEvalContext& context) {
    const float c = context.weight;
    // A negligible weight returns before any scratch pose is allocated and leaves the output
    // socket's value as it was.
    if (c < 1e-5f) return;
    // Both layers are built in scratch poses, so the blend mode acts between base and overlay
    // alone and not on what the caller's pose already holds. Their bones are freed at the end, so
    // a return added in between has to free them too.
    AnimPose base;
    base.AllocateBones();
    base.Reset(c);
    AnimEvalContext under = context;
    under.pose = &base;
    GetInputSocket(0)->Evaluate(under);

    // The layer's own weight times the incoming one: 0.5 under 0.8 gives 0.4. It is already in the
    // overlay's pose and context, which is why the blends below pass 1.
    const float w = GetInputSocket(3)->value.Float(0) * c;
    AnimPose over;
    over.AllocateBones();
    over.Reset(w);
    // Set -1 means no restriction; null ranges then stand for all bones.
    const int16_t set = GetInputSocket(2)->value.BoneSet();
    const AnimBoneRange* ranges = nullptr;
    if (set != -1) {
        const AnimInstanceHooks& hooks = ANIM_GetInstanceHooks();
        ranges = hooks.getObjectRangeList != nullptr && context.owner != nullptr
                     ? hooks.getObjectRangeList(context.owner, set)
                     : nullptr;
        // A set the object's table does not hold overlays every bone.
        if (ranges == nullptr && !reportedBadSet) {
            std::fprintf(stderr, "Animation graph of %s: bone set %d is not in the object's table; all bones are overlaid\n",
                         OwnerName(player), set);
            // Kept per node, so a bad set gives one line and not one for each evaluation.
            reportedBadSet = true;
        }
    }
    AnimEvalContext layer = context;
    layer.pose = &over;
    layer.weight = w;
    layer.boneRanges = ranges;
    GetInputSocket(1)->Evaluate(layer);

    // The overlay goes onto the base within the node's own set first. The result is then added to
    // the caller's pose within the caller's ranges, so nested overlays each keep to their own
    // bones.
    base.Blend(over, context.model, FirstWord(data, kAnimBlendAdd), ranges, 1.0f);
    if (context.pose != nullptr) context.pose->Blend(base, context.model, kAnimBlendAdd, context.boneRanges, 1.0f);
    base.FreeBones();
    over.FreeBones();
    PublishPose(this, context.pose);
}

// ---- Mirror ----

void AnimMirrorNode::Evaluate(const AnimEvalContext& context) {
    // The pose is shared with whatever was evaluated before this node. With P in it and X from the
    // input, mirroring before and after gives M(M(P) + X) = P + M(X).
    const bool on = GetInputSocket(1)->value.Switch();
    AnimPose* pose = context.pose;
    // What the pose holds already is mirrored twice (unchanged); the input's
    // contribution once.
    if (on && pose != nullptr && pose->written != 0) pose->Mirror(context.model);
    AnimEvalContext c = context;
    // Toggled, not set, so a mirror inside a mirror clears the flag again.
    if (on) c.flags ^= kAnimEvalMirrored;
    GetInputSocket(0)->Evaluate(c);
    if (on && pose != nullptr) pose->Mirror(context.model);
    GetOutputSocket(0)->SetValue(GetInputSocket(0)->value);
}

// ---- Modifier ----

uint32_t AnimModifierNode::Kind() const { return FirstWord(data, 0xFFFFFFFFu); }

// The input is refreshed here because the player asks for the remaining time before it updates the
// graph, when the socket could still hold an older value. An input of 2 gives 6000 graph units.
float AnimModifierNode::GetTargetDuration(AnimGraphPlayer* graphPlayer) {
    GetInputSocket(1)->Update(RefreshContext(graphPlayer));
    return GetInputSocket(1)->value.Float(0) * 3000.0f;
}

float AnimModifierNode::GetRemainingTime(const AnimTimeQuery& query) {
    const uint32_t kind = Kind();
    if (kind == kAnimModifierTarget) return GetInputSocket(0)->GetRemainingTime(query);
    // A modifier of another kind is built without inputs, so the kind is tested before a socket is
    // touched, here and in the methods below.
    if (kind != kAnimModifierStretch) return kAnimNoTime;
    const float target = GetTargetDuration(query.player);
    float t0, d0;
    GetInputSocket(0)->GetPlayTime(query, &t0, &d0);
    const float remaining = GetInputSocket(0)->GetRemainingTime(query);
    // Without a usable duration on either side the input plays unstretched.
    if (!UsableDuration(target) || !UsableDuration(d0)) return remaining;
    // Input time is scaled to the stretched timeline: a clip of 3000 with 1500 left and a target
    // of 6000 has 3000 left.
    return remaining * target / d0;
}

void AnimModifierNode::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    const uint32_t kind = Kind();
    if (kind != kAnimModifierStretch && kind != kAnimModifierTarget) {
        *time = kAnimNoTime;
        *duration = kAnimNoTime;
        return;
    }
    float t0, d0;
    const float target = kind == kAnimModifierStretch ? GetTargetDuration(query.player) : 0.0f;
    GetInputSocket(0)->GetPlayTime(query, &t0, &d0);
    // The target kind leaves timing alone, and so does a stretch that lacks a usable duration on
    // either side. Otherwise 750 of 3000 is reported as 1500 of 6000 for a target of 6000.
    if (kind == kAnimModifierTarget || !UsableDuration(target) || !UsableDuration(d0)) {
        *time = t0;
        *duration = d0;
        return;
    }
    *duration = target;
    *time = t0 / d0 * target;
}

void AnimModifierNode::Update(const AnimUpdateContext& context) {
    const uint32_t kind = Kind();
    if (kind == kAnimModifierTarget) {
        GetInputSocket(1)->Update(context);
        AnimUpdateContext c = context;
        if (FirstWordAt(4) == 0) {
            const AnimSocketValue& v = GetInputSocket(1)->value;
            // Copied into the node's own array because the context carries just a pointer to it,
            // which has to stay valid while the inputs are updated.
            target[0] = v.Float(0);
            target[1] = v.Float(1);
            target[2] = v.Float(2);
            target[3] = 0.0f;
            c.target = target;
        }
        GetInputSocket(0)->Update(c);
        return;
    }
    if (kind != kAnimModifierStretch) return;
    const float stretched = GetTargetDuration(player);
    float t0, d0;
    GetInputSocket(0)->GetPlayTime({player, 0}, &t0, &d0);
    AnimUpdateContext c = context;
    // The clip is kept at the phase of the stretched timeline.
    if (UsableDuration(stretched) && UsableDuration(d0)) {
        // The step is turned into clip time. For a clip at 600 of 3000, a target of 6000 and a
        // step of 300, the stretched time goes from 1200 to 1500, phase 0.25, so the clip moves to
        // 750 and its step is 150.
        const float phase = (context.timeStep + t0 / d0 * stretched) / stretched;
        c.timeStep = d0 * phase - t0;
    }
    GetInputSocket(0)->Update(c);
}

uint32_t AnimModifierNode::FirstWordAt(uint32_t offset) const {
    if (data == nullptr) return 0;
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(data) + offset, sizeof(w));
    return w;
}

// The start time is given on the stretched timeline and converted to the input's: 1500 of 6000
// becomes 750 of 3000. When the stretch cannot apply, GetPlayTime answers the input's own
// duration, the ratio is 1 and the start is unchanged.
void AnimModifierNode::Activate(Instance* owner, float startTime, uint32_t) {
    const uint32_t kind = Kind();
    if (kind != kAnimModifierStretch && kind != kAnimModifierTarget) return;
    AnimOutputSocket* up = GetInputSocket(0)->connection;
    if (up == nullptr) return;
    float at = startTime;
    if (kind == kAnimModifierStretch) {
        float t, d, t0, d0;
        GetPlayTime({player, 0}, &t, &d);
        GetInputSocket(0)->GetPlayTime({player, 0}, &t0, &d0);
        if (UsableDuration(d) && UsableDuration(d0)) at = d0 * startTime / d;
    }
    up->owner->Activate(owner, at, up->index);
}

void AnimModifierNode::Evaluate(const AnimEvalContext& context) {
    const uint32_t kind = Kind();
    // Without inputs there is nothing to evaluate, but the pose is still published for the node
    // downstream.
    if (kind != kAnimModifierStretch && kind != kAnimModifierTarget) {
        PublishPose(this, context.pose);
        return;
    }
    if (context.weight < 1e-5f) return;
    GetInputSocket(0)->Evaluate(context);
    PublishPose(this, context.pose);
}

// ---- Bone set ----

void AnimBoneSetNode::Update(const AnimUpdateContext&) {
    // Without data the set is -1, which an overlay takes as all bones. It is stored as 16 unsigned
    // bits, so -1 travels as 0xFFFF and BoneSet() gives the signed index back.
    int16_t index = -1;
    if (data != nullptr) std::memcpy(&index, data, sizeof(index));
    AnimSocketValue value;
    value.type = kAnimValueBoneSet;
    value.words[0] = static_cast<uint16_t>(index);
    GetOutputSocket(0)->SetValue(value);
}

// ---- Sync ----

float AnimSyncNode::GetRemainingTime(const AnimTimeQuery& query) {
    AnimInputSocket* in = GetInputSocket(0);
    return in != nullptr ? in->GetRemainingTime(query) : kAnimNoTime;
}

// ---- Hosted ----

uint32_t AnimHostedNode::HostedId() const { return FirstWord(data, 0); }

// The event callback's integer answer is taken as a node pointer, so the game must answer this
// event with an IAnimGraphNode or 0. A player without a callback answers 0, which means no node
// yet.
IAnimGraphNode* AnimHostedNode::Ask(Instance* owner) {
    if (player == nullptr) return nullptr;
    return reinterpret_cast<IAnimGraphNode*>(player->Notify(owner, kAnimEventHostedNode, HostedId()));
}

void AnimHostedNode::Activate(Instance* owner, float startTime, uint32_t) {
    hosted = Ask(owner);
    if (hosted != nullptr) hosted->Activate(owner, startTime, 0);
}

void AnimHostedNode::Update(const AnimUpdateContext& context) {
    if (hosted == nullptr && player != nullptr) {
        // Asked again on every update until the game supplies one.
        hosted = Ask(player->owner);
        // A node supplied late starts at 0; the start time given to Activate is not kept for it.
        if (hosted != nullptr) hosted->Activate(player->owner, 0.0f, 0);
    }
    if (hosted != nullptr) hosted->Update(context);
}

float AnimHostedNode::GetRemainingTime(const AnimTimeQuery& query) {
    return hosted != nullptr ? hosted->GetRemainingTime(query) : kAnimNoTime;
}

void AnimHostedNode::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    if (hosted != nullptr) {
        hosted->GetPlayTime(query, time, duration);
        return;
    }
    *time = kAnimNoTime;
    *duration = kAnimNoTime;
}

// Without a hosted node the pose and the output socket stay untouched.
void AnimHostedNode::Evaluate(const AnimEvalContext& context) {
    if (hosted != nullptr) hosted->Evaluate(context);
}

bool AnimHostedNode::HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) {
    return hosted != nullptr && hosted->HandleMessage(owner, message, argument, params);
}

// The pointer is dropped without deleting the node, which stays the game's. A later Activate or
// Update asks for one again.
void AnimHostedNode::Deactivate(Instance* owner) {
    if (hosted == nullptr) return;
    hosted->Deactivate(owner);
    hosted = nullptr;
}

// ---- Face ----

void AnimFaceFxNode::Evaluate(const AnimEvalContext& context) {
    GetInputSocket(0)->Evaluate(context);
    AnimInputSocket* weightInput = GetInputSocket(1);
    // An unconnected weight input counts as full weight. With several face nodes under one player,
    // the last one evaluated sets the face weight.
    const float weight = weightInput->IsConnected() ? weightInput->value.Float(0) : 1.0f;
    if (player != nullptr && player->faceWeight != nullptr) *player->faceWeight = weight;
    GetOutputSocket(0)->SetValue(GetInputSocket(0)->value);
}

}  // namespace qel
