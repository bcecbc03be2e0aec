// The turn blend's progress and step.
#include "game/player/turn_blend.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"

namespace {

// A fraction that cannot be trusted (no divisor, not finite) counts as done;
// otherwise it stays within the blend.
float Fraction(float done, float whole) {
    // Written as a negated test so that a NaN divisor also gives 1, which a plain whole <= 0 would
    // let through.
    if (!(whole > 0.0f)) return 1.0f;
    const float f = done / whole;
    if (!std::isfinite(f)) return 1.0f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// The first active window of the current animation decides. With marks 10, 25 and 40, time 18
// gives 40 + 8 = 48, and times past 25 stay at 55.
float WindowProgress(const TurnBlend& record, const AnimProcessor& processor, bool& matched) {
    const int32_t animation = processor.GetCurrentAnimIndex();
    const float time = processor.GetCurrentAnimTime();
    matched = false;
    for (const TurnBlend::Window& w : record.windows) {
        if (w.active == 0 || w.animation != animation) continue;
        matched = true;
        const float span = w.marks[1] - w.marks[0];
        float into = time - w.marks[0];
        if (into < 0.0f) into = 0.0f;
        if (span >= 0.0f && into > span) into = span;
        return w.marks[2] + into;
    }
    return 0.0f;
}

}  // namespace

float TurnBlend_Rate(const TurnBlend& record, int32_t mode) {
    const AnimProcessor* processor = record.processor;
    if (processor == nullptr) return 1.0f;
    if (mode == kTurnBlendByWindows) {
        bool matched = false;
        const float progress = WindowProgress(record, *processor, matched);
        return matched ? Fraction(progress, record.totalTime) : 1.0f;
    }
    if (mode == kTurnBlendByRootMotion) {
        const AnimTransition& t = processor->transition;
        // The start is measured back from the transition's end: with endTime 12 and duration 4 it
        // is 8, so time 14 in an animation of length 30 gives 6 / 30 = 0.2.
        const float start = t.endTime - t.duration;
        return Fraction(processor->GetCurrentAnimTime() - start, processor->GetCurrentAnimDuration());
    }
    return 1.0f;
}

void TurnBlend_Update(TurnBlend& record, bool final) {
    if (record.active == 0 || record.targetBound == 0 || record.target == nullptr) return;
    const float t = final ? 1.0f : TurnBlend_Rate(record, record.positionMode);
    // Rotation has its own mode, so it can run ahead of or behind the position.
    const float r = final ? 1.0f : TurnBlend_Rate(record, record.rotationMode);
    Instance* target = record.target;
    const qel::Vector3& a = record.startPosition;
    const qel::Vector3& b = record.endPosition;
    target->position = qel::Vector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
    qel::Quat q;
    qel::QuatSlerp(q, record.startRotation, record.endRotation, r);
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, q);
    qel::Vector3 angles;
    qel::EulerFromMatrix4Order21(angles, m);
    target->rotation = qel::Vector3(angles.x, angles.y, angles.z);
    // Only the position's progress ends the blend; the final pass inside TurnBlend_Start then
    // brings the rotation to its end too. Testing final stops the two functions from calling each
    // other forever.
    if (t >= 1.0f && !final) TurnBlend_Start(record);
}

void TurnBlend_Start(TurnBlend& record) {
    // Must come before the flags are cleared, since TurnBlend_Update does nothing on an inactive
    // record.
    if (record.active != 0) TurnBlend_Update(record, true);
    record.active = 0;
    record.targetBound = 0;
    for (TurnBlend::Window& w : record.windows) w = TurnBlend::Window{};
}
