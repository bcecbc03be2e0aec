/*
 * Runs a state machine over animation sub-graphs. Each update ages the current state, tidies up
 * after a blend that has ended, updates either the blender or the current state, and then tests
 * the transitions for message 0. A transition that fires points the inner socket at the new state,
 * or at the blender, whose two inputs are the old and new states or frozen poses of them.
 * Evaluation goes through the inner socket alone, so it must follow every change of state or
 * blend.
 */
#include "anim/anim_state_graph.h"

#include <algorithm>
#include <cstring>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/animation_data.h"

bool AnimCompare(float left, uint32_t op, float right) {
    switch (op) {
        case 0: return left < right;
        case 1: return left <= right;
        // Exact comparison without a tolerance. A NaN on either side makes all five operators
        // false.
        case 2: return left == right;
        case 3: return left >= right;
        case 4: return left > right;
        default: return false;
    }
}

namespace {

// Reads the word's bits as a float; memcpy keeps to the aliasing rules that a pointer cast would
// break.
float AsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

// A custom condition without a player or callback is false before negation, so its negated form
// then holds.
bool ConditionHolds(const qel::AnimTransition& tr, const AnimCondition& c) {
    AnimGraphPlayer* player = tr.graph->player;
    bool result = false;
    if (c.type == kAnimConditionTimeInState) {
        // The limit is held as float bits and scaled by 100 to match timeInState: a stored 12 is
        // compared as 1200.
        result = AnimCompare(tr.graph->timeInState, c.word0, AsFloat(c.word1) * 100.0f);
    } else if (c.type == kAnimConditionFloat || c.type == kAnimConditionSwitch) {
        AnimSocketValue v;
        if (player != nullptr) player->GetVariable(&v, &c.word0);
        // A switch looks at the low byte of the first word alone, so 0x100 counts as off.
        result = c.type == kAnimConditionFloat ? AnimCompare(v.Float(), c.word1, c.value) : (v.words[0] & 0xFFu) != 0;
    } else if (c.type >= kAnimConditionCustomFirst) {
        result = player != nullptr && player->conditionCallback != nullptr &&
                 player->conditionCallback(player, c.type, &c.word0, player->conditionUser);
    }
    return c.negate != 0 ? !result : result;
}

void Connect(qel::AnimInputSocket& in, qel::IAnimGraphNode* node) { in.Connect(node != nullptr ? node->GetOutput() : nullptr); }

}  // namespace

bool qel::AnimTransition::Test(int32_t message, bool force) const {
    if (data == nullptr || message != static_cast<int32_t>(data->message)) return false;
    // Force skips the conditions but not the message match above.
    if (force || data->groupCount == 0) return true;
    const AnimConditionGroup* groups = data->groups.Get();
    // A group holds when all its conditions do, so a group with a count of 0 passes at once.
    for (uint32_t g = 0; g < data->groupCount; ++g) {
        const AnimCondition* conditions = groups[g].conditions.Get();
        bool all = true;
        for (uint32_t i = 0; i < groups[g].count && all; ++i) all = ConditionHolds(*this, conditions[i]);
        if (all) return true;
    }
    return false;
}

namespace qel {

// ---- Blender ----

float AnimInterpNode::GetRemainingTime(const AnimTimeQuery& query) {
    const float target = GetInputSocket(1)->GetRemainingTime(query);
    const float source = GetInputSocket(0)->GetRemainingTime(query);
    // A source that reports kAnimNoTime or more sets no limit, so the target's time alone counts.
    return source < kAnimNoTime ? std::min(source, target) : target;
}

// Leaves t at full weight for the target and IsBlending false. It sends no notice; both callers do
// that themselves.
void AnimInterpNode::Finish() {
    t = 1.0f;
    done = 1;
    transition = nullptr;
}

void AnimInterpNode::Update(const AnimUpdateContext& context) {
    // A blend without a duration ends in its first update (no 0 / 0).
    t = duration > 0.0f ? t + context.timeStep / duration : 2.0f;
    // t must pass 1, not just reach it: steps of 100 in a duration of 400 give 0.25, 0.5, 0.75 and
    // 1.0, and the fifth update ends the blend.
    if (t > 1.0f) {
        Finish();
        if (player != nullptr) player->Notify(context.owner, kAnimEventBlendDone, reinterpret_cast<uintptr_t>(this));
    }
    // Both inputs still advance in the update that ends the blend, since the graph rewires past
    // the blender in its next one.
    GetInputSocket(0)->Update(context);
    GetInputSocket(1)->Update(context);
}

void AnimInterpNode::Evaluate(const AnimEvalContext& context) {
    const float c = context.weight;
    // Returns before the output socket is written, so a negligible weight leaves the socket's
    // earlier value in place.
    if (c < 1e-5f) return;
    AnimEvalContext part = context;
    part.weight = (1.0f - t) * c;
    GetInputSocket(0)->Evaluate(part);
    AnimPose* pose = context.pose;
    Vector3 translation, rotation;
    // Notes the root motion as it stands after the source, so that the target's share can be told
    // apart below.
    if (pose != nullptr) {
        translation = pose->rootTranslation;
        rotation = pose->rootRotation;
    }
    part.weight = t * c;
    GetInputSocket(1)->Evaluate(part);
    if (pose != nullptr) {
        // The target's root motion alone, at the full weight.
        const float k = c * (t * c > 0.0f ? 1.0f / (t * c) : 1.0f);
        // The change since the copy is what the target added at weight t * c. Dividing by that
        // weight and multiplying by c brings it to full size: c = 1 and t = 0.25 scale it by 4.
        // The result replaces the stored motion, so the source's share drops out. At t = 0 the
        // factor is just c, which avoids a division by zero.
        Vector3& rt = pose->rootTranslation;
        Vector3& rr = pose->rootRotation;
        rt = Vector3(k * (rt.x - translation.x), k * (rt.y - translation.y), k * (rt.z - translation.z),
                     k * (rt.w - translation.w));
        rr = Vector3(k * (rr.x - rotation.x), k * (rr.y - rotation.y), k * (rr.z - rotation.z), k * (rr.w - rotation.w));
    }
    AnimSocketValue value;
    value.type = kAnimValuePose;
    value.pose = pose;
    GetOutputSocket(0)->SetValue(value);
}

// Cuts the blend short and sends the same notice as a blend that ran its course.
void AnimInterpNode::Deactivate(Instance* owner) {
    Finish();
    duration = 0.0f;
    if (player != nullptr) player->Notify(owner, kAnimEventBlendDone, reinterpret_cast<uintptr_t>(this));
}

void AnimInterpNode::StartBlend(Instance* owner, AnimTransition* blended, const AnimTransitionParams& params) {
    t = 0.0f;
    transition = blended;
    done = 0;
    // Frames become track time at 100 units each: 8 frames give 800.
    duration = params.blendFrames * 100.0f;
    AnimOutputSocket* up = GetInputSocket(1)->connection;
    if (up != nullptr && blended != nullptr && blended->data != nullptr)
        up->owner->Activate(owner, (blended->data->targetFrames - blended->data->blendFrames) * 100.0f, up->index);
}

// ---- State graph ----

AnimStateGraph::AnimStateGraph(AnimGraphPlayer* graphPlayer, const AnimStateData* graphData)
    : player(graphPlayer), output(this, kAnimValuePose), inner(this, kAnimValuePose), data(graphData) {
    // The blender and the three pose nodes live as long as the graph. Snapshots 0 and 1 take turns
    // as frozen sources, and 2 holds a frozen target.
    blender = CreateStateGraphBlender(graphPlayer);
    for (AnimPoseNode*& s : snapshots) s = CreateAnimPoseNode(graphPlayer, true);
}

AnimStateGraph::~AnimStateGraph() {
    // Unplugged first, since it may be connected to an output of a node deleted below.
    inner.Disconnect();
    for (IAnimGraphNode* s : states) delete s;
    for (AnimTransition* t : transitions) delete t;
    delete blender;
    for (AnimPoseNode* s : snapshots) {
        s->pose.FreeBones();
        delete s;
    }
}

float AnimStateGraph::GetRemainingTime(const AnimTimeQuery& query) {
    if (blender->IsBlending()) return blender->GetRemainingTime(query);
    return current != nullptr ? current->GetRemainingTime(query) : kAnimNoTime;
}

void AnimStateGraph::GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) {
    if (blender->IsBlending())
        blender->GetPlayTime(query, time, duration);
    else if (current != nullptr)
        current->GetPlayTime(query, time, duration);
}

void AnimStateGraph::Update(const AnimUpdateContext& context) {
    timeInState += context.timeStep;
    // Read before anything runs, so a blend that ends inside this update still counts as blending,
    // and the next call sees the change and tidies up.
    const bool b = blender->IsBlending();
    // A live source went on playing during the blend, so it is deactivated only now; a frozen one
    // was deactivated by TryTransition when the blend began.
    if (wasBlending != 0 && !b) {
        // The blend ended during the last update or was cut short.
        if (currentTransition != nullptr && currentTransition->data->snapshotSource == 0 && previous != nullptr)
            previous->Deactivate(context.owner);
        // Evaluation must leave the blender before the frozen bones are freed, because the
        // blender's inputs may read them.
        Connect(inner, current);
        for (AnimPoseNode* s : snapshots) s->pose.FreeBones();
    }
    if (b)
        blender->Update(context);
    else if (current != nullptr)
        current->Update(context);
    // Comes after the update, so conditions see the state as this step left it.
    TryTransition(context.owner, 0, nullptr);
    wasBlending = b ? 1 : 0;
}

bool AnimStateGraph::HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) {
    if (current == nullptr) {
        current = initial;
        Connect(inner, current);
        if (current == nullptr) return false;
    }
    // The graph's own transitions get the message first; when one fires, the current state's
    // sub-graph never sees it.
    if (TryTransition(owner, message, params)) return true;
    return current->HandleMessage(owner, message, argument, params);
}

void AnimStateGraph::Deactivate(Instance* owner) {
    if (current != nullptr) current->Deactivate(owner);
    // In a blend from a live source two states are playing, so the previous one has to be stopped
    // as well.
    if (blender->IsBlending() && currentTransition != nullptr && currentTransition->data->snapshotSource == 0 &&
        previous != nullptr)
        previous->Deactivate(owner);
}

void AnimStateGraph::Activate(Instance* owner, float startTime, uint32_t) {
    if (initial == nullptr) return;
    current = initial;
    initial->Activate(owner, startTime, 0);
    Connect(inner, current);
    timeInState = 0.0f;
}

// Must use the same match as TryTransition (source state, non-null target, then Test), or its
// forecast would differ from what fires.
bool AnimStateGraph::WouldTransition(int32_t message) const {
    const IAnimGraphNode* from = current != nullptr ? current : initial;
    if (from == nullptr) return false;
    for (const AnimTransition* candidate : transitions)
        if (candidate->from == from && candidate->to != nullptr && candidate->Test(message, false)) return true;
    return false;
}

bool AnimStateGraph::TryTransition(Instance* owner, int32_t message, const AnimTransitionParams* params) {
    if (current == nullptr) return false;
    AnimTransition* tr = nullptr;
    // List order is priority: the first match wins.
    for (AnimTransition* candidate : transitions) {
        // A transition into an empty state has nothing to play: it never fires.
        if (candidate->from == current && candidate->to != nullptr && candidate->Test(message, false)) {
            tr = candidate;
            break;
        }
    }
    if (tr == nullptr) return false;
    AnimTransitionParams v;
    if (params != nullptr) {
        // A caller's parameters replace all four values, zeros included; nothing is filled in from
        // the data.
        v = *params;
    } else {
        v.snapshotSource = tr->data->snapshotSource;
        v.snapshotTarget = tr->data->snapshotTarget;
        v.targetFrames = tr->data->targetFrames;
        v.blendFrames = tr->data->blendFrames;
    }
    inner.Disconnect();
    previous = current;
    currentTransition = tr;
    current = tr->to;
    // The state's clock starts where the blend enters it: 20 target frames with a blend of 8 give
    // 1200.
    timeInState = (v.targetFrames - v.blendFrames) * 100.0f;
    const bool b = blender->IsBlending();
    if (v.blendFrames > 0.0f) {
        AnimEvalContext e;
        e.owner = owner;
        e.model = player != nullptr ? player->model : nullptr;
        e.boneRanges = kAnimDefaultBoneRanges;
        IAnimGraphNode* source = previous;
        bool freeze = v.snapshotSource != 0;
        if (b) {
            // The blend in progress is frozen and becomes the source.
            sourceSnapshot ^= 1u;
            source = blender;
            freeze = true;
        }
        if (freeze) {
            AnimPoseNode* s = snapshots[sourceSnapshot];
            // The order matters: the source is evaluated once into the pose, then unplugged so
            // that the pose stays frozen, and only after that is the old state deactivated.
            Connect(*s->GetInputSocket(0), source);
            s->pose.AllocateBones();
            s->Evaluate(e);
            s->GetInputSocket(0)->Disconnect();
            previous->Deactivate(owner);
            source = s;
        }
        Connect(*blender->GetInputSocket(0), source);
        IAnimGraphNode* target = current;
        if (v.snapshotTarget != 0) {
            AnimPoseNode* s = snapshots[2];
            Connect(*s->GetInputSocket(0), current);
            s->pose.AllocateBones();
            s->Evaluate(e);
            s->GetInputSocket(0)->Disconnect();
            target = s;
        }
        Connect(*blender->GetInputSocket(1), target);
        Connect(inner, blender);
        // Both inputs must be wired by now, because StartBlend follows input 1 to activate the
        // target.
        blender->StartBlend(owner, tr, v);
    } else {
        if (b)
            blender->Deactivate(owner);
        else
            previous->Deactivate(owner);
        Connect(inner, current);
        current->Activate(owner, (v.targetFrames - v.blendFrames) * 100.0f, 0);
    }
    // Sent last, so a listener finds the sockets and the current state already changed.
    if (player != nullptr) player->Notify(owner, kAnimEventTransition, reinterpret_cast<uintptr_t>(tr));
    return true;
}

}  // namespace qel

// The order of the inputs is fixed: AnimInterpNode takes input 0 as the source and input 1 as the
// target.
qel::AnimInterpNode* CreateStateGraphBlender(AnimGraphPlayer* player) {
    auto* node = new qel::AnimInterpNode(player);
    node->AddInputSocket(new qel::AnimInputSocket(node, kAnimValuePose));
    node->AddInputSocket(new qel::AnimInputSocket(node, kAnimValuePose));
    node->AddOutputSocket(new qel::AnimOutputSocket(node, kAnimValuePose));
    return node;
}
