/*
 * Updates an animation processor in a fixed order: target, program, rate of track 0, then the
 * queued start. Time is fed to the tracks separately, through Advance. The scratch pointer, call
 * counters, next-track alignment and speed-blend axis are shared by all processors and have no
 * lock.
 */
#include "anim/anim_processor.h"
#include "anim/anim_target.h"

#include "anim/animation_data.h"
#include "anim/expr_evaluator.h"

namespace {
AnimMatrixCalls s_calls;
// Outside the matrix pass the update works in this fixed area.
alignas(16) unsigned char s_staticScratch[1024];
void* s_matrixScratch = s_staticScratch;
}  // namespace

// The area is borrowed and not freed here. Pass the returned pointer back to restore the previous
// area; null selects the 1024-byte static one.
void* ANIM_SetMatrixScratch(void* area) {
    void* before = s_matrixScratch;
    s_matrixScratch = area != nullptr ? area : s_staticScratch;
    return before;
}
void* ANIM_GetMatrixScratch() { return s_matrixScratch; }

void AnimProcessor_Update(AnimProcessor* processor) {
    if (processor == nullptr) return;
    ++s_calls.processorUpdates;
    processor->Update();
}

void AnimProcessor::Update() {
    // The target may replace itself (through SetAnimTarget) while it applies.
    if (m_animTarget != nullptr) m_animTarget->Apply(this);
    if (programIndex != -1 && !RunProgramEntry(kAnimProgramUpdate)) AbandonProgram();
    if (rateInterpolation) {
        AnimTrack* t = GetTrack(0);
        const AnimationData* a = t != nullptr ? t->animation : nullptr;
        // Linear in the position within the animation: from rate 1 to 2, time 25 of 100 gives
        // 1.25. The duration check prevents a division by zero.
        if (a != nullptr && a->Duration() > 0.0f)
            t->rate = rateInterpolationStart + t->time / a->Duration() * (rateInterpolationEnd - rateInterpolationStart);
    }
    if (queueAdvancePending) {
        StartNextQueued();
        queueAdvancePending = false;
    }
}

void AnimProcessor::Advance(float frameTime) {
    AdvanceLayerWeight(frameTime);
    for (int32_t i = 0; i < TrackCount(); ++i) {
        AnimTrack* t = GetTrack(i);
        // A held track gains no pending time, though the layer weight has already moved. For the
        // others a frameTime of 0.02 adds 2.
        if (t->flags & kAnimTrackHold) continue;
        t->pendingTime += frameTime * 100.0f;
        t->AdvanceTime();
    }
}

const AnimMatrixCalls& GetAnimMatrixCalls() { return s_calls; }
void ClearAnimMatrixCalls() { s_calls = AnimMatrixCalls{}; }

namespace {
constinit qel::Quat s_nextTrackRotation{0.0f, 0.0f, 0.0f, 1.0f};
constinit qel::Vector3 s_nextTrackTranslation{0.0f, 0.0f, 0.0f, 0.0f};
constinit qel::Vector3 s_speedBlendAxis{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

void ANIM_SetSpeedBlendAxis(const qel::Vector3& direction) { s_speedBlendAxis = direction; }
const qel::Vector3& ANIM_GetSpeedBlendAxis() { return s_speedBlendAxis; }

void ANIM_SetNextTrackAlignment(const qel::Quat& rotation, const qel::Vector3& translation) {
    s_nextTrackRotation = rotation;
    s_nextTrackTranslation = translation;
}

// An alignment serves one take: it goes back to identity and zero here, so a second take gets no
// offset.
void ANIM_TakeNextTrackAlignment(qel::Quat& rotation, qel::Vector3& translation) {
    rotation = s_nextTrackRotation;
    translation = s_nextTrackTranslation;
    s_nextTrackRotation = qel::kQuatIdentity;
    s_nextTrackTranslation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
}
