// One animation playing on a processor: its time in track time units
// (hundredths of a frame), advanced by its rate, looping or stopping at the
// end; the animation's events and the owner's timed callbacks for the stretch
// it passed; the start, end and loop reports; and the root motion of bone 0
// over that stretch, in the root's own frame, optionally bent toward the
// processor's alignment target. Also the sampling of its animation into a pose.
#pragma once
#include <cstdint>

#include "anim/anim_sample_cache.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class AnimProcessor;
struct AnimationData;
struct AnimBoneRange;
struct AnimLocalPose;
struct Model;

// An animation-list entry's event list: a Ref32 word handed to the callback,
// then entries (anim/event_list_format.h) up to a 0xFFFF header. `end` bounds
// every read: a list without its end mark stops there.
struct AnimEventList {
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    bool operator==(const AnimEventList&) const = default;

    // Steps `at` (starting at data + 4, past the id word) over the next record:
    // its start and header. False at the end mark, at the list's end and at a
    // record the list's end cuts off.
    bool NextRecord(const uint8_t*& at, const uint8_t*& record, uint16_t& header) const;
};

// callback(processor, request id, data, track index or 0, kind, a, b, callback data).
using AnimTrackCallback = void (*)(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track,
                                   int32_t kind, intptr_t a, intptr_t b, uintptr_t callbackData);
inline constexpr int32_t kAnimCallbackEnded = 1;       // a = trunc(new time), b = trunc(overshoot)
inline constexpr int32_t kAnimCallbackLooped = 2;      // the same
inline constexpr int32_t kAnimCallbackTimed = 5;       // a = trunc(old time), b = trunc(new time)
inline constexpr int32_t kAnimCallbackEvent = 6;       // a = event code, b = payload address
inline constexpr int32_t kAnimCallbackQueueEmpty = 8;
inline constexpr int32_t kAnimCallbackSet = 9;         // a = trunc(start time)

// State flags.
inline constexpr uint32_t kAnimTrackStopped = 0x1;     // blocks further advances
inline constexpr uint32_t kAnimTrackStateBit2 = 0x2;
inline constexpr uint32_t kAnimTrackLooped = 0x4;
inline constexpr uint32_t kAnimTrackTimedFired = 0x20;
inline constexpr uint32_t kAnimTrackNoSoundEvents = 0x40;    // classes 0 and 3
inline constexpr uint32_t kAnimTrackNoEffectEvents = 0x80;   // class 1
inline constexpr uint32_t kAnimTrackAdvanced = 0x100;
inline constexpr uint32_t kAnimTrackEnded = 0x200;
// Track flags.
inline constexpr uint16_t kAnimTrackHold = 0x1;
inline constexpr uint16_t kAnimTrackLoop = 0x2;
inline constexpr uint16_t kAnimTrackDiscardRootTranslation = 0x8;
inline constexpr uint16_t kAnimTrackClearedByRequest = 0x20;
inline constexpr uint16_t kAnimTrackRootAnimated = 0x40;
inline constexpr uint16_t kAnimTrackEvaluated = 0x80;
inline constexpr uint16_t kAnimTrackDiscardRootRotation = 0x100;
inline constexpr uint16_t kAnimTrackHoldsSnapshot = 0x200;
inline constexpr uint16_t kAnimTrackInCallback = 0x400;
inline constexpr uint16_t kAnimTrackNoEntry = 0xFFFF;

struct AnimTrack {
    qel::Quat rootRotation;            // accumulated by advances
    qel::Vector3 rootTranslation;      // accumulated, in the frame of rootRotation so far
    AnimProcessor* processor = nullptr;
    const AnimationData* animation = nullptr;   // null: nothing plays
    float time = 0.0f;
    // Time of the last pose evaluation: -1 new, -(frame time) after a (re)set
    // or a time set backwards.
    float previousTime = -1.0f;
    const void* animationObject = nullptr;
    AnimEventList eventList;
    const float* timedCallbacks = nullptr;   // track times ending with -1.0, or null
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    AnimTrackCallback callback = nullptr;
    uintptr_t callbackData = 0;
    uint32_t stateFlags = 0;
    float rate = 1.0f;
    float pendingTime = 0.0f;          // handed in and not yet consumed
    uint16_t flags = 0;
    uint16_t entry = kAnimTrackNoEntry;
    uint8_t trackIndex = 0;
    uint8_t firstBone = 0;
    uint8_t boneCount = 0;             // the bone span the track samples
    uint32_t transitionRootMode = 0;
    uint32_t requestTransitionRootMode = 0;
    uint8_t eventsEnabled = 0;
    uint8_t previousEventsEnabled = 0;

    // What the instance model's simple play helpers keep until requests drive
    // tracks: the animation index they started, the play mode (0 hold, 1 run,
    // 2 rewind and play) and the blend rate of sampled poses.
    int32_t animIndex = -1;
    int32_t playMode = 0;
    float blendRate = 0.0f;

    // A track that holds a snapshot (kAnimTrackHoldsSnapshot) may show the
    // frames of a sub-track while that record is active: its frame is then
    // the sub-track's time over the track's animation.
    struct SubTrack {
        uint8_t active = 0;
        float time = 0.0f;
    } subTrack;

    // The keys SamplePose decoded last; a copied track starts without them.
    mutable AnimSampleCache sampleCache;

    // Sets the animation to play from `startTime`. One of more bones than
    // its processor's skeleton (made for another one) is refused with the
    // animation section's error naming it (once in a row), and the track
    // keeps what it played.
    void SetAnimation(const AnimationData* data, uint16_t listEntry, float startTime, const void* object,
                      const AnimEventList& events);
    // True when `data` (or none) may play on this track's skeleton.
    bool FitsSkeleton(const AnimationData* data) const;
    void SetAnimationAndAdvance(const AnimationData* data, uint16_t listEntry, float startTime, const void* object,
                                const AnimEventList& events);
    // Starts `data` at `startTime` with a cross-fade of `fadeTime` (track time)
    // from the pose shown now: track 0 of a processor that grants it keeps a
    // snapshot and the root moves by the request's root mode during the fade;
    // any other track, a zero fade or a full snapshot pool starts plainly.
    void StartWithTransition(const AnimationData* data, uint16_t listEntry, float startTime, float fadeTime,
                             const void* object, const AnimEventList& events);
    // The fade's own root motion over [t0, t1] by the root mode in the
    // snapshot's first block (identity and zero without a chain).
    void TransitionRootMotion(float t0, float t1, qel::Vector3& translation, qel::Quat& rotation) const;
    // ceil(bone count / 4) snapshot blocks held by the processor's transition;
    // null when the pool has too few.
    struct AnimSnapshotBlock* AllocSnapshotChain();
    void SetTime(float value);
    // The processor's active controllers on the bones of the track's span,
    // written into `pose` (rotations back as rotation vectors); a controller
    // below the span's first bone ends the walk.
    void ApplyBoneControllers(AnimLocalPose* pose);
    void Clear();
    static float GetSyncedTime(const AnimProcessor* processor, const AnimationData* data);
    // Calls the callback (kind 6) for every entry of `events` of `phase` that the
    // state flags let through; phase 0 takes entries whose frame lies in [from, to).
    static void FireEvents(float from, float to, int32_t phase, AnimProcessor* processor, int32_t requestId,
                           int32_t track, uint32_t stateFlags, const AnimEventList& events,
                           AnimTrackCallback callback, uintptr_t callbackData);
    void AdvanceTime();
    void GetRootMotion(float from, float to, qel::Vector3& translation, qel::Quat& rotation);
    void ComputeRootMotion(float from, float span, qel::Vector3& translation, qel::Quat& rotation);

    // Samples the animation at key `key` (0..key count - 1) and fraction
    // `fraction` over the track's bone span into `pose` (indexed by bone, at
    // least kPoseBufferBones entries). `ranges` null: the default list.
    void SamplePose(AnimLocalPose* pose, const Model* model, int32_t key, float fraction, float weight,
                    float complement, bool replace, bool blendOver, bool additive, const AnimBoneRange* ranges,
                    bool partial) const;
    // Readers of the three mask streams at the track's first bone.
    void OpenChannelMaskStreams(struct ChannelMaskStream& a, struct ChannelMaskStream& b,
                                struct ChannelMaskStream& c) const;

private:
    void Notify(int32_t kind, const void* data, intptr_t a, intptr_t b);
    void FireOwnEvents(float from, float to, int32_t phase);
};

// Keeps on the track the number of the animation it plays (its animIndex).
inline void AnimTrack_StoreAnimNumber(AnimTrack* track, int32_t number) {
    if (track != nullptr) track->animIndex = number;
}

// The key and fraction of a track time: k = trunc(t / f) limited to the last
// key, u = (t - k f) / f; a negative time gives key 0 and fraction 0.
void AnimKeyAtTime(const AnimationData* data, float time, int32_t& key, float& fraction);

// The frame a track shows: its time (the active sub-track's for a track
// holding a snapshot) over its animation's frame time, truncated; 0 without
// an animation, for a frame time of 0 or a time that is not a finite number
// in range.
int32_t AnimTrack_GetFrame(const AnimTrack* track);
