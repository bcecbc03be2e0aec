// The blend node: two to nine poses mixed by weights computed from one or two
// parameters, optionally kept in step on one common phase.
#include <algorithm>
#include <cmath>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_nodes.h"
#include "anim/anim_graph_player.h"

namespace {

// Both tables are indexed by blend type, and a node's inputs hold the poses first and the
// parameters after them. Type 2 has nine poses and two parameters, so its parameters are inputs 9
// and 10.
constexpr uint8_t kPoseInputs[qel::kAnimBlendTypes] = {2, 3, 9, 6, 3, 6};
constexpr uint8_t kParameterInputs[qel::kAnimBlendTypes] = {1, 2, 2, 2, 1, 2};

// The lesser of two times; a time that is not a number never wins.
float Least(float a, float b) { return b < a ? b : a; }

}  // namespace

namespace qel {

int32_t AnimBlendPoseCount(uint32_t type) { return type < kAnimBlendTypes ? kPoseInputs[type] : 0; }
int32_t AnimBlendParameterCount(uint32_t type) { return type < kAnimBlendTypes ? kParameterInputs[type] : 0; }
int32_t AnimBlendGetInputCount(uint32_t type) { return AnimBlendPoseCount(type) + AnimBlendParameterCount(type); }

uint32_t AnimBlendNode::Type() const {
    return data != nullptr ? static_cast<const AnimBlendData*>(data)->type : 0xFFFFFFFFu;
}
float AnimBlendNode::Rate() const { return data != nullptr ? static_cast<const AnimBlendData*>(data)->rate : 0.0f; }
bool AnimBlendNode::Sync() const { return data != nullptr && static_cast<const AnimBlendData*>(data)->sync != 0; }
int32_t AnimBlendNode::PoseCount() const { return std::min(AnimBlendPoseCount(Type()), InputCount()); }

float AnimBlendNode::GetParameter(int32_t i) const {
    const int32_t at = AnimBlendPoseCount(Type()) + i;
    return at < InputCount() ? inputs[at]->value.Float(0) : 0.0f;
}

// Clears the whole array first, because a case may write just the poses it mixes. If the array is
// shorter than the type's inputs, the weights stay zero. The slots of parameter inputs also stay
// zero.
void AnimBlendNode::ComputeWeights() {
    if (weights == nullptr) return;
    std::fill(weights, weights + weightCount, 0.0f);
    const uint32_t type = Type();
    if (weightCount < AnimBlendGetInputCount(type)) return;
    const float p0 = GetParameter(0);
    const float p1 = AnimBlendParameterCount(type) > 1 ? GetParameter(1) : 0.0f;
    float* w = weights;
    switch (type) {
        case 0:
            w[0] = p0;
            w[1] = 1.0f - w[0];
            break;
        case 1:
            w[0] = (1.0f - p1) * (1.0f - p0);
            w[1] = (1.0f - p1) * p0;
            w[2] = p1;
            break;
        case 2: {
            // A 3 x 3 grid: pose row x 3 + column, between two columns and two rows.
            const float u = 2.0f * p1;
            // The column runs from p0 = -1 to 1 and the row from p1 = 0 to 1. With p0 = -0.25 and
            // p1 = 0.75, c0 is 0, v 0.75, r0 1 and s 0.5, so poses 3, 4, 6 and 7 get 0.125, 0.375,
            // 0.125 and 0.375.
            const int32_t c0 = p0 < 0.0f ? 0 : 1;
            const float v = p0 < 0.0f ? p0 + 1.0f : p0;
            const int32_t r0 = u < 1.0f ? 0 : 1;
            const float s = u < 1.0f ? u : u - 1.0f;
            w[r0 * 3 + c0] = (1.0f - s) * (1.0f - v);
            w[r0 * 3 + c0 + 1] = (1.0f - s) * v;
            w[(r0 + 1) * 3 + c0] = s * (1.0f - v);
            w[(r0 + 1) * 3 + c0 + 1] = s * v;
            break;
        }
        case 3: {
            // The sizes of the parameters set the shares and their signs pick the poses. With p0 =
            // -0.6 and p1 = 0.2, pose 1 gets 0.75 and pose 3 gets 0.25. Two zeros would divide by
            // zero, so pose 0 then takes everything.
            const float sum = std::fabs(p0) + std::fabs(p1);
            const float b = sum > 0.0f ? std::fabs(p0) / sum : 1.0f;
            const float c = sum > 0.0f ? std::fabs(p1) / sum : 0.0f;
            w[p0 >= 0.0f ? 0 : 1] += b;
            const int32_t side = p1 >= 0.0f ? (p0 >= 0.0f ? 5 : 3) : (p0 >= 0.0f ? 4 : 2);
            w[side] += c;
            break;
        }
        case 4:
            if (p0 < 0.0f) {
                w[0] = -p0;
                w[1] = p0 + 1.0f;
            } else {
                w[1] = 1.0f - p0;
                w[2] = p0;
            }
            break;
        case 5: {
            // A 2 x 3 grid.
            const float f = 1.0f - p1;
            const int32_t c0 = p0 < 0.0f ? 0 : 1;
            const float h = p0 < 0.0f ? p0 + 1.0f : p0;
            w[c0] = f * (1.0f - h);
            w[c0 + 1] = f * h;
            w[c0 + 3] = p1 * (1.0f - h);
            w[c0 + 4] = p1 * h;
            break;
        }
        default: break;
    }
}

// Besides answering, this call sizes and computes the weights that Update, Evaluate and
// GetPlayTime use afterwards. Until they exist, GetPlayTime assumes equal shares, Update passes
// its weight on undivided and Evaluate pulls no input.
float AnimBlendNode::GetRemainingTime(const AnimTimeQuery& query) {
    const int32_t poses = PoseCount();
    AnimUpdateContext refresh;
    refresh.owner = query.player != nullptr ? query.player->owner : nullptr;
    // The parameters are updated first, since ComputeWeights reads their current values.
    for (int32_t i = poses; i < InputCount(); ++i) inputs[i]->Update(refresh);
    const int32_t needed = InputCount();
    if (weightCount < needed) {
        delete[] weights;
        weights = new float[static_cast<size_t>(needed)];
        weightCount = static_cast<uint16_t>(needed);
    }
    ComputeWeights();
    const float rate = Rate();
    if (!(rate > 0.0f)) return kAnimNoTime;
    float common = 0.0f, commonDuration = 0.0f;
    const bool sync = Sync();
    if (sync) GetPlayTime(query, &common, &commonDuration);
    float least = kAnimNoTime;
    for (int32_t i = 0; i < poses; ++i) {
        const float r = inputs[i]->GetRemainingTime(query);
        float candidate = r / rate;
        // In step, an input's remaining share is measured on the common duration: 500 left of
        // 1000, with a common 2000 and rate 2, gives 0.5 x 2000 / 2 = 500.
        if (sync) {
            float t, d;
            inputs[i]->GetPlayTime(query, &t, &d);
            // Without a common or an own duration the input runs freely.
            if (d > 0.0f && commonDuration > 0.0f && std::isfinite(commonDuration)) candidate = r / d * commonDuration / rate;
        }
        least = Least(least, candidate);
    }
    return least;
}

// The duration is the weighted sum of the pose durations, and the play time is the fraction of it
// that the phase, or without sync the first pose, has reached. Durations 1000 and 2000 at weights
// 0.25 and 0.75 give 1750; phase 0.5 puts the time at 875.
void AnimBlendNode::GetPlayTime(const AnimTimeQuery& query, float* playTime, float* duration) {
    const int32_t poses = PoseCount();
    if (poses == 0) {
        *playTime = 0.0f;
        *duration = 0.0f;
        return;
    }
    float sum = 0.0f;
    float first = 0.0f;
    for (int32_t i = 0; i < poses; ++i) {
        float t, d;
        inputs[i]->GetPlayTime(query, &t, &d);
        const float a = weights != nullptr && i < weightCount ? weights[i] : 1.0f / static_cast<float>(poses);
        sum += d * a;
        if (i == 0) first = d > 0.0f ? t / d : 0.0f;
    }
    *duration = sum;
    *playTime = (Sync() ? phase : first) * sum;
}

void AnimBlendNode::Update(const AnimUpdateContext& context) {
    AnimUpdateContext copy = context;
    copy.timeStep = Rate() * context.timeStep;
    if ((context.flags & kAnimUpdateSeek) != 0) {
        phase = context.seekPosition;
    } else if (Sync()) {
        float t, d;
        GetPlayTime({player, 0}, &t, &d);
        // A common duration of 0 (or none) leaves the inputs to run freely.
        if (d > 0.0f && std::isfinite(d)) {
            const float x = (context.timeStep + t) / d;
            bool wrapped = false;
            phase = x;
            // The cycle ends one unit early: for d = 1000, an x from 0.999 up restarts at phase 0
            // and drops the rest.
            if (x >= 1.0f - 1.0f / d) {
                phase = 0.0f;
                wrapped = true;
            }
            // Seeking puts the poses at the same fraction of their own lengths. An incoming wrap
            // flag is replaced by this node's own, which makes a fragment play out to its end
            // before it starts over.
            copy.flags = static_cast<uint8_t>((context.flags & ~kAnimUpdateWrapped) | kAnimUpdateSeek |
                                              (wrapped ? kAnimUpdateWrapped : 0));
            copy.seekPosition = phase;
        }
    }
    const int32_t poses = PoseCount();
    for (int32_t i = 0; i < poses; ++i) {
        AnimUpdateContext c = copy;
        c.weight = context.weight * (weights != nullptr && i < weightCount ? weights[i] : 1.0f);
        inputs[i]->Update(c);
    }
}

void AnimBlendNode::Evaluate(const AnimEvalContext& context) {
    if (context.weight < 1e-5f) return;
    const int32_t n = std::min<int32_t>(weightCount, InputCount());
    // The poses add their weighted shares into the one shared context.pose; parameter inputs are
    // handed weight 0.
    for (int32_t i = 0; i < n; ++i) {
        AnimEvalContext c = context;
        c.weight = weights[i] * context.weight;
        inputs[i]->Evaluate(c);
    }
    AnimSocketValue value;
    value.type = kAnimValuePose;
    value.pose = context.pose;
    GetOutputSocket(0)->SetValue(value);
}

void AnimBlendNode::Activate(Instance* owner, float startTime, uint32_t) {
    const int32_t poses = PoseCount();
    float at = 0.0f;
    phase = 0.0f;
    if (startTime > 0.0f) {
        float t, d;
        GetPlayTime({player, 0}, &t, &d);
        // The start time becomes a fraction that suits inputs of unlike length: 500 into a common
        // 2000 is 0.25, so an input lasting 800 starts at 200.
        phase = d > 0.0f && std::isfinite(d) ? startTime / d : 0.0f;
        at = phase;
    }
    for (int32_t i = 0; i < poses; ++i) {
        AnimOutputSocket* up = inputs[i]->connection;
        if (up == nullptr) continue;
        float start = 0.0f;
        if (at > 0.0f) {
            float t, d;
            inputs[i]->GetPlayTime({player, 0}, &t, &d);
            start = d * at;
        }
        up->owner->Activate(owner, start, up->index);
    }
}

}  // namespace qel
