// The animation component of an instance and its processors. A processor
// plays animation requests on a growable array of tracks (anim/anim_track.h),
// weighs them by its blend type, evaluates and mirrors the pose and
// cross-fades through pooled snapshots. Its sections are what the instance
// model's simple play helpers keep of a play (state, hold bits, time).
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "anim/anim_request.h"
#include "anim/anim_track.h"
#include "anim/bone_controllers.h"

namespace qel {
class Allocator;
class AnimTarget;
}

struct Instance;
struct Model;
struct BlendCurve;
struct AnimationData;

// One bone's local pose, the bone transform of a pose buffer: rotation as axis
// times angle (fourth lane unused), scale per axis (fourth lane 0) and the
// offset from its parent (fourth lane as the bind translation carries it).
struct AnimLocalPose {
    qel::Vector3 rotation;
    qel::Vector3 scale{1.0f, 1.0f, 1.0f};
    qel::Vector3 translation;
};
static_assert(sizeof(AnimLocalPose) == 48 && alignof(AnimLocalPose) == 16);

// One section of a processor: what it plays now.
struct AnimSection {
    uint32_t playState = 0;    // non-zero while a request plays
    uint8_t suppress = 0;      // non-zero: its event instructions do not run
    // Bit 0x80 holds back effect and script instructions, 0x40 sounds.
    uint8_t stateByte = 0;
    // Receives its event instructions (a record of the instance model's event
    // code); null: the instance's default callback.
    void (*callback)(void* record) = nullptr;
    uint32_t holdBits = 0;     // cleared by every play
    float currentTime = 0.0f;
    uint32_t flags = 0;        // kAnimSectionFinished
    int32_t animIndex = -1;
    int32_t param1 = 0;
    int32_t param2 = 0;
    qel::Quat rootRotation;    // the root rotation slot the pose evaluation extracts from
    uint8_t changed = 0;       // bit 0 this evaluation, bit 1 the one before
    // What the object animation helpers drive: the play flags
    // (kAnimSectionHold...), the end of the play (0: the animation's length),
    // and the frame range the section is limited to.
    uint16_t playFlags = 0;
    float endTime = 0.0f;
    int32_t firstFrame = 0;
    int32_t frameCount = 0;
    // The animation an owner asks the section for next (0 none).
    int32_t requestedAnimation = 0;
};
constexpr uint32_t kAnimSectionFinished = 0x200;
constexpr uint16_t kAnimSectionHold = 0x1;            // no time advance
constexpr uint16_t kAnimSectionRestart = 0x2;         // a one-shot restart
constexpr uint16_t kAnimSectionRowPlay = 0x20;        // cleared whenever a row animation starts
constexpr uint16_t kAnimSectionRequestBlock = 0x200;  // the section has a play request block
constexpr uint32_t kAnimSectionRootTouched = 0x80;   // cleared after every evaluation

// Model flag bits that say which root motion the processor extracts.
constexpr uint32_t kAnimModelRootTranslationMask = 0x88;
constexpr uint32_t kAnimModelRootRotationMask = 0x180;
constexpr uint32_t kAnimModelRootExtract = 0x80;
// Processor flag word.
constexpr uint32_t kAnimProcessorUseMarkerB = 0x20;          // bit 5 of the flag byte
constexpr uint32_t kAnimProcessorRootTranslationZero = 0x40;
constexpr uint32_t kAnimProcessorTrackAdvanced = 0x1;        // a track advanced this frame
// The root moved in a way the instance's rotation must take on: a bone-0
// track advanced, the pose evaluation extracted a root rotation, or the
// rebuild re-based the instance on its parent. The rotation write-back of the
// matrix rebuild reads and clears it.
constexpr uint32_t kAnimProcessorRootRebased = 0x80;
constexpr uint32_t kAnimProcessorSettingAnimation = 0x100;   // while a track changes its animation
constexpr uint32_t kAnimProcessorPoseEvaluated = 0x4;        // Evaluate ran this frame
constexpr uint32_t kAnimProcessorMirrorTaken = 0x10;         // copy of kAnimProcessorUseMarkerB at the start
constexpr uint32_t kAnimProcessorRequestMirror = 0x200;      // the running request asks for mirroring
constexpr uint32_t kAnimProcessorMirrored = 0x400;           // the result is mirrored
constexpr uint32_t kAnimProcessorControllersApplied = 0x8;     // controllers applied to the pose this frame

// Blend types past the table: the processor's blend callback computes them.
constexpr uint8_t kAnimBlendTypeCallback = 20;
// What a blend callback receives.
struct AnimBlendCallbackRecord {
    class AnimProcessor* processor;
    int32_t zero;
    int32_t blendType;
    int32_t partial;
    int32_t replace;
    int32_t blendMode;
};
using AnimBlendCallback = bool (*)(const AnimBlendCallbackRecord& record, uintptr_t data);

// The weights blend type `type` (below kAnimBlendTypeCallback) makes of the
// parameters p, q, r for `count` tracks: only weights[0..count) are written,
// those past what the type sets are zeroed. Returns how many leading tracks
// have their rates synchronised afterwards (0: none).
int32_t AnimBlendWeights(uint8_t type, float p, float q, float r, float* weights, int32_t count);

// An item of a processor's item table (what event tables and per-item values
// act on). Least form: a flag word and one value.
struct AnimItem {
    uint32_t flags = 0;
    float value = 0.0f;
};
constexpr uint32_t kAnimItemTakesValue = 0x1;   // AnimProcessor_SetFlaggedItemValues writes it
constexpr uint32_t kAnimItemEventMark = 0x20;   // set and cleared by event table handlers

// The cross-fade a processor runs (duration and end in track time, its blend
// curve, the chain of pose-snapshot blocks while one is held).
struct AnimTransition {
    float duration = 0.0f;
    float endTime = 0.0f;
    const BlendCurve* curve = nullptr;
    void* chain = nullptr;
};

// What the tracks need of the instance that owns a processor; installed by the
// instance model (every hook may be null: identity frame, no mask, nothing
// written).
struct AnimInstanceHooks {
    void (*getFrame)(const Instance* instance, qel::Quat& rotation, qel::Vector3& position) = nullptr;
    void (*markAnimationChanged)(Instance* instance) = nullptr;
    // One bit per bone of the current model: the bones sampling writes.
    const uint32_t* (*getBoneMask)(const Instance* instance) = nullptr;
    // Material parameter `index` (0-7) of the current render model instance.
    void (*setModelParam)(Instance* instance, uint32_t index, const float value[4]) = nullptr;
    // The per-bone extra vectors of the instance's model set.
    void (*setBoneVectors)(Instance* instance, const qel::Vector4* vectors, int32_t count, uint32_t mask) = nullptr;
    // Compiled program `index` of an object's program table (object null: the
    // instance's object), or null past the table.
    const struct AnimProgramHeader* (*getObjectProgram)(const Instance* instance, const void* object,
                                                        int32_t index) = nullptr;
    // The animation and the event list of an entry of an object's animation
    // list (null / empty: none).
    const struct AnimationData* (*getObjectAnim)(const void* object, uint16_t entry) = nullptr;
    AnimEventList (*getObjectAnimEvents)(const void* object, uint16_t entry) = nullptr;
    // The object data an instance was made from, and the animation-list entry
    // it plays by default.
    const void* (*instanceObject)(const Instance* instance) = nullptr;
    uint16_t (*defaultAnimEntry)(const Instance* instance, const void* object) = nullptr;
    // Request `index` of an object's request table (object null: the
    // instance's object), or null past the table.
    // The instance's current bone matrices (entry -1 the root slot), or null.
    qel::Matrix4* (*getBoneMatrices)(Instance* instance) = nullptr;
    // The instance's limb IK system, or null.
    class LimbLockData* (*getLimbLockData)(Instance* instance) = nullptr;
    const AnimRequest* (*getObjectRequest)(const Instance* instance, const void* object, int32_t index) = nullptr;
    // Range list `index` of the instance's object's range-list table, or null.
    const struct AnimBoneRange* (*getObjectRangeList)(const Instance* instance, int32_t index) = nullptr;
    // Tells the network partner a processor played `record`, when the instance
    // takes part in a network game (the hook decides); `packed` holds the
    // processor's network index (6 bits) and two track-0 flags.
    void (*sendAnimation)(Instance* instance, uint32_t record, uint8_t packed, const void* object) = nullptr;
};
void ANIM_SetInstanceHooks(const AnimInstanceHooks& hooks);
const AnimInstanceHooks& ANIM_GetInstanceHooks();

// A play record as compiled data and the network name it: {kind, id}. Kind 0
// plays an animation-list entry with default parameters, 1 a request of the
// animation object's request table, 2 an animation program.
struct AnimRequestRecord {
    uint16_t type;
    uint16_t id;
};
static_assert(sizeof(AnimRequestRecord) == 4);
enum : uint16_t { kAnimPlayEntry = 0, kAnimPlayRequest = 1, kAnimPlayProgram = 2 };

// A code-registered animation program: its three operations.
class AnimNativeProgram {
public:
    virtual ~AnimNativeProgram() = default;
    virtual void Start(AnimProcessor& processor) = 0;
    virtual void Update(AnimProcessor& processor) = 0;
    virtual void Stop(AnimProcessor& processor) = 0;
};
inline constexpr int32_t kAnimNativeProgramFirst = 0x10000;
inline constexpr int32_t kAnimNativePrograms = 64;
// Registers program id 0x10000 + index (null removes it); indices past the
// table are ignored.
void ANIM_RegisterNativeProgram(int32_t index, AnimNativeProgram* program);

// One queued play (memory only): kinds 1 replace the queue and continue in
// phase, 2 replace the queue, 3 append, 4 replace and wait for track 0's end
// or loop; kinds with bit 0 set repeat `repeatCount` times.
struct AnimQueueEntry {
    float rate = 1.0f;
    int16_t requestIndex = -1;      // into the animation object's requests; negative: skipped
    uint8_t flags = 0;              // kAnimQueue...
    uint8_t byte3 = 0;
    uint16_t repeatCount = 1;
    int16_t startFrame = -1;        // -1: the request's
    int16_t crossFadeFrames = -1;   // -1: the request's
    const void* animationObject = nullptr;
};
inline constexpr uint8_t kAnimQueueKindMask = 0x7;
inline constexpr uint8_t kAnimQueueLoop = 0x10;
inline constexpr uint8_t kAnimQueueMirror = 0x20;
inline constexpr uint8_t kAnimQueueMirrorIfNext = 0x80;   // mirrored when the mirror-next byte is set
// The game's one mirror-next byte, cleared by every queued start.
void ANIM_SetMirrorNext(bool mirror);
bool ANIM_GetMirrorNext();

class AnimProcessor {
public:
    static constexpr int32_t kQueueSize = 16;
    static constexpr int32_t kSectionCount = 4;

    // The callback the play queue installs on track 0 while it runs (its data
    // is the processor; anything below 0x1000 is not one and is ignored): an
    // end asks for the next entry, a loop too, other kinds go on to the saved
    // callback. A track added then takes the saved callback instead.
    static void QueueTrackCallback(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track,
                                   int32_t kind, intptr_t a, intptr_t b, uintptr_t callbackData);

    // One track with bone count 0 and events enabled; the pending request is
    // the default one-entry request.
    AnimProcessor();
    ~AnimProcessor();
    // A processor owns its track arrays and its pending request's list.
    AnimProcessor(const AnimProcessor&) = delete;
    AnimProcessor& operator=(const AnimProcessor&) = delete;

    AnimSection* GetSection(int32_t i) { return (i >= 0 && i < kSectionCount) ? &m_sections[i] : nullptr; }
    // Track i below the track count, or null.
    AnimTrack* GetTrack(int32_t i) { return (i >= 0 && i < m_trackCount) ? &m_tracks[i] : nullptr; }
    // Bit 3 of the current track's flags (its root translation is discarded,
    // as in the air, where the flight moves the instance) set or cleared;
    // nothing without a current track.
    void SetTrackBit3();
    void ClearTrackBit3();
    const AnimTrack* GetTrack(int32_t i) const { return (i >= 0 && i < m_trackCount) ? &m_tracks[i] : nullptr; }
    int32_t TrackCount() const { return m_trackCount; }
    // AnimTrack_GetFrame of the current track (0 without one).
    int32_t GetCurrentFrame() const;
    int32_t TrackCapacity() const { return m_trackCapacity; }
    // Frees the expression evaluator, drops every snapshot, gives its bone
    // controllers back to the pool, frees the track arrays (count 0) and the
    // pending request's own list.
    void Release();
    // n tracks, zeroed (track 0 keeps its snapshot flag) and set up fresh;
    // both arrays are reallocated only when the capacity is below n.
    void SetTrackCount(int32_t n);
    // A new track over the given bone span at weight 1.0, growing both arrays
    // by one when full; null when the count is at its limit (255).
    AnimTrack* AddTrack(uint8_t firstBone, uint8_t boneCount);
    // The skeleton the processor poses: one track over all its bones (a new
    // bone count drops every snapshot). Returns the model.
    const Model* SetModel(const Model* newModel);

    bool IsPlayingRequest(int32_t section) const {
        return section >= 0 && section < kSectionCount && m_sections[section].playState != 0;
    }
    // A one-fragment request with two parameters on a section: it plays at once,
    // from time 0, with the hold bits cleared; track 0 follows section 0.
    void StartAnimRequest(int32_t section, int32_t animIndex, int32_t param1, int32_t param2);
    // Starts `request` on the tracks with the animations of `object` (null: the
    // one the processor or its instance has); `stopProgram` also stops a
    // running program. Returns the new request id, 0 when there is no request
    // or object.
    int32_t StartAnimRequest(const AnimRequest* request, const void* object, bool stopProgram);
    // Plays a record (kinds above) with the animations of `object` (null: the
    // instance's); `send` also tells the network partner. Returns the started
    // request id or the program start's result; 0 when nothing started. Section
    // 0 follows what plays, for the instance model's simple play helpers.
    int32_t PlayAnimRequest(const AnimRequestRecord* record, const void* object, bool send);
    // Every track on `animation` at time 0 without a cross-fade; a new request
    // id.
    int32_t SetAnimationDirect(const AnimationData* animation, uint16_t entry, const void* object,
                               const AnimEventList& events);
    // Every track starts `animation` at start frame x 100 with a cross-fade of
    // `fadeTime` (track time); a new request id.
    int32_t SetAnimationBlended(const AnimationData* animation, uint16_t entry, int32_t startFrame, float fadeTime,
                                const void* object, const AnimEventList& events);
    // The layer weight moves toward its target; on arrival a pending request
    // starts.
    void AdvanceLayerWeight(float frameTime);
    void SetLayerWeightTarget(float target, float rate) {
        requestPending = false;
        layerWeightTarget = target;
        layerWeightRate = rate;
    }
    void HoldAllTracks();
    void ReleaseAllTracks();
    // Every track that plays an animation: its time := `time` (SetTime).
    void SetAllTrackValue40(float time);
    // Every track that plays an animation lets go of its hold (bit 0).
    void ClearTrackBit0();
    void ClearPendingTime();
    void ClearWeightsFrom(int32_t i);
    // Every weight of the track count to 0.
    void ClearWeights() { ClearWeightsFrom(0); }
    // Weight `slot` := value; a slot outside the track count is not written.
    void SetWeight(int32_t slot, float value) {
        if (weights != nullptr && slot >= 0 && slot < m_trackCount) weights[slot] = value;
    }
    // The id of the request the processor plays.
    int32_t GetCurrentRequestId() const { return requestId; }
    // Each returns the track count.
    int32_t SetPlaybackRate(float rate);
    int32_t SetTime(float time);
    int32_t SetCallbackForAllTracks(AnimTrackCallback callback, uintptr_t data);
    // Flag 0x10 = flag 0x20; 0x400 = 0x200 xor 0x10.
    void RecomputeMirrorFlags();
    // Sets or clears the mirror request (kAnimProcessorUseMarkerB); the
    // applied flags follow at the next RecomputeMirrorFlags.
    void SetMirrored(bool on) {
        if (on) flags |= kAnimProcessorUseMarkerB;
        else flags &= ~kAnimProcessorUseMarkerB;
    }
    // The per-frame step of the instance pass: the running program's update,
    // track 0's rate following its time, the next queued play.
    void Update();
    // The owner's per-frame advance: the layer weight ramp, then every track
    // that is not held advances by `frameTime` frames.
    void Advance(float frameTime);
    // Stops a running animation program (its stop entry runs) and the play
    // queue.
    void StopProgram();
    // The entry the processor plays when nothing else does: the instance's
    // default animation-list entry (0 when none).
    uint16_t BaseAnimEntry() const;
    // Back to the base animation: a one-entry request of it, with the default
    // parameters, waits as the pending request while the layer weight moves to
    // `start` at `blend` per frame unit, and starts when it arrives.
    void PlayBaseAnimation(float start, float blend);
    // A layer's fade to `target` at `blend` per frame unit with its default
    // animation started again on arrival (PlayBaseAnimation).
    void FadeLayerToDefault(float target, float blend) { PlayBaseAnimation(target, blend); }
    // Every track lets go of its hold and loop bits and moves to `fraction`
    // of its animation's length; returns the track count.
    int32_t SetTracksTime(float fraction);
    // Starts program `id`: ids 0x10000-0x1FFFF are code-registered programs,
    // others index the animation object's program table. Returns the program
    // result; a program that cannot start (or breaks a rule) is stopped.
    int32_t StartProgram(int32_t id);
    // StopProgram, then the program on `object` (null: the instance's) with
    // the given mirroring; the processor takes a new request id (returned).
    int32_t RunProgram(int32_t id, bool mirror, const void* object);
    // The processor's evaluator, made on first use.
    class ExprEvaluator* GetExprEvaluator();

    // The play queue: a ring of kQueueSize entries run one after another on
    // track 0's ends and loops (see AnimQueueEntry for the kinds).
    void QueuePlay(const AnimQueueEntry& entry);
    // Installs the queue's callback on track 0 and starts the first entry
    // (a kind-4 entry waits for track 0's end); nothing when running or empty.
    void StartQueue();
    // Track 0's callback back, the queue emptied, rate interpolation and the
    // pending advance off.
    void StopQueue();
    void SkipInvalidQueueEntries();
    // Starts the next entry with a request (repeating kinds stay until their
    // count runs out); an empty queue tells the saved callback (kind 8) and
    // stops. A queued play keeps the request id of the play that started the
    // queue.
    void StartNextQueued();
    bool QueueIsEmpty() const { return queueReadIndex == queueWriteIndex; }
    AnimQueueEntry queue[kQueueSize];

    // What the current track plays: its list entry (currentEntry), animation,
    // time, duration in track time and root speed along -y per frame.
    const AnimationData* GetCurrentAnimData() const;
    int32_t GetCurrentAnimIndex() const { return currentEntry; }
    float GetCurrentAnimTime() const;
    float GetCurrentAnimDuration() const;
    float GetCurrentAnimSpeed() const;

    // Alignment targets the tracks bend their root motion toward.
    void SetTranslationTarget(const qel::Vector3& position, float time);
    void SetTranslationTargetOverAnim(const qel::Vector3& position);
    void SetRotationTargetOverAnim(const qel::Quat& rotation);
    void SetTranslationRotationTarget(const qel::Quat& rotation, const qel::Vector3& position, float time);
    // Both, reached when the current animation ends.
    void SetAlignTargetAtAnimEnd(const qel::Quat& rotation, const qel::Vector3& position);
    // The root reaches `target` (x, y, z) in the matrix's orientation over the
    // current animation (its frame time x key count); 0 without one.
    void SetAlignTarget(const qel::Vector4& target, const qel::Matrix4& matrix);

    // Every section holds its pose.
    void HoldAllSections();
    // The length of what the section plays, in track time (frame count x frame
    // duration of its animation); 0 when the animation is not loaded.
    float GetSectionLength(int32_t section) const;
    // Moves an unheld section's time on by `step` (times the playback rate).
    // Least form of the section's time processing until requests drive tracks:
    // at its end (endTime, else its length) the section stops there, holds and
    // reports the end (kind kAnimCallbackEnded) through the event callback of
    // the track of the same index.
    void AdvanceSection(int32_t section, float step);
    // A section's time; negative times become 0. Least form: the animation's
    // length is not known to clamp to.
    void SetSectionTime(int32_t section, float time);
    // The rate the instance model's play helpers last set.
    float GetPlaybackRate() const { return m_playbackRate; }
    // Lets the current track cross-fade (see ResetSnapshot).
    void ResetCurrentTrackCache() {
        ++m_trackCacheResets;
        ResetSnapshot(currentTrack);
    }
    int32_t GetTrackCacheResets() const { return m_trackCacheResets; }
    float GetCurrentAnimValue(int32_t section) const {
        return (section >= 0 && section < kSectionCount) ? m_sections[section].currentTime : 0.0f;
    }

    // The rest pose of every bone of the model into `poses` (at least the
    // model's bone count): each bone at its rest offset, unrotated and
    // unscaled.
    void ComputeRestPose(AnimLocalPose* poses, int32_t count) const;
    // The local pose of every bone: the rest pose, then what the caller set in
    // `poseOverride` (tests and poses given from outside).
    void ComputeLocalPose(AnimLocalPose* poses, int32_t count) const;
    // World bone matrices from local poses, walking the first `count` bones of
    // the model in order (at most its bone count); a bone whose bit is clear in
    // `mask` (null: all bones) keeps its matrix. `bones` must keep the root slot
    // bones[-1], the parent of bone 0.
    void BuildBoneMatrices(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t count, const uint32_t* mask);
    // The same walk; bones with enabled controllers go through them.
    void BuildBoneMatricesWithControllers(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t count,
                                          const uint32_t* mask, float frameTime);
    // Blending controllers advance by frame time x 100 up to their duration;
    // on arrival a fading one is parked, another reports once (kind 4) to the
    // callback of the track whose bone span holds its bone.
    void UpdateBoneControllers(float frameTime);

    bool ExtractsRootTranslation() const {
        return (modelFlags & kAnimModelRootTranslationMask) == kAnimModelRootExtract;
    }
    bool ExtractsRootRotation() const {
        return (modelFlags & kAnimModelRootRotationMask) == kAnimModelRootExtract;
    }
    int32_t BoneCount() const;

    int32_t modelIndex = 0;
    const Model* model = nullptr;      // the bones the processor poses; null: none
    uint32_t modelFlags = 0;           // kAnimModelRoot...
    uint32_t flags = 0;                // kAnimProcessor...
    qel::Vector3 extractedTranslation;
    qel::Quat extractedRotation;
    float blendParams[3] = {0.5f, 0.5f, 0.5f};
    float previousBlendParams[3] = {0.0f, 0.0f, 0.0f};
    // Set while the processor plays an aim animation set whose blend the
    // owner's aim steers (its first two parameters); 0: the owner leaves them.
    uint8_t aimEnabled = 0;
    // The cap a player state puts on how fast the playback rate may change:
    // a state raises it (or replaces it while `hold` is set) only while the
    // limiter is active.
    struct RateLimiter {
        uint8_t active = 0;
        uint8_t hold = 0;
        float limit = 0.0f;
    } rateLimiter;
    // One weight per track, as many as tracks.
    float* weights = nullptr;
    uint8_t currentTrack = 0;                // the track the accessors report
    uint8_t blendType = 0;
    uint8_t previousBlendType = 0;
    uint8_t blendMode = 0;                   // 0 replace, 1 blend over the pose below, 2 additive
    float layerWeight = 1.0f;                // of the processor's result over the pose below
    const struct AnimBoneRange* rangeList = nullptr;   // null: every bone
    AnimBlendCallback blendCallback = nullptr;
    uintptr_t blendCallbackData = 0;
    // The table 1 of expression natives this processor's programs call (see
    // ExprNativeTable); null: the shared one. Not owned.
    const struct ExprNativeTable* exprModule1 = nullptr;
    void SetBlendCallback(AnimBlendCallback callback, uintptr_t data) {
        blendCallback = callback;
        blendCallbackData = data;
    }

    // The weights of the blend type (the callback's for types from 20);
    // returns the callback's result, else `replace`.
    bool ComputeWeights(bool partial, bool replace);
    // The weights by the blend-type table; synchronises track rates where the
    // type asks for it.
    bool ComputeBlendWeights(uint8_t type);
    // Each of the first n tracks runs at its key count over the weighted sum of
    // their key counts.
    void SyncTrackRates(int32_t n);
    // Samples every weighted track into `pose` (at least kPoseBufferBones
    // entries) by the blend mode, in mirrored space when mirrored.
    void EvaluatePose(AnimLocalPose* pose, bool partial, bool replace);
    // Mirrors the bones of track 0's span: the mirror plane is x = 0, and the
    // model's mirror pairs change places.
    void MirrorPose(AnimLocalPose* pose) const;
    // The processor's pose at its layer weight; sets kAnimProcessorPoseEvaluated.
    void Evaluate(AnimLocalPose* pose);
    bool IsMirrored() const { return (flags & kAnimProcessorMirrored) != 0; }
    // A cross-fade is under way: the current track holds the fade's snapshot
    // and the snapshot chain is live.
    bool IsTransitionActive() const;
    // Copies the bones of track 0's span from `pose` into the snapshot chain:
    // the pose the fade leaves (half 0) or the one it reaches (half 1).
    void SaveSnapshot(const AnimLocalPose* pose, int32_t half);
    // Evaluates the tracks into `pose`, then blends the snapshot's old pose
    // into it along the transition's curve (track 0 only).
    void BlendTransitionPose(AnimLocalPose* pose);
    // Bone controllers: two lists of controller-pool indices (0: empty), each
    // sorted by bone then kind.
    uint16_t activeControllers = 0;
    uint16_t inactiveControllers = 0;
    // A new controller, in the active list; owners add one once and park it
    // with ReleaseBoneControllerNow. Null when the pool is exhausted.
    struct BoneController* AddBoneController(uint8_t bone, uint8_t kind);
    // In the active list and not fading out.
    bool IsBoneControllerActive(uint8_t bone, uint8_t kind) const;
    // From the inactive list into the active one with its blend cleared and
    // its value seeded from the bone's current matrices; false when it was not
    // inactive.
    bool EnableBoneController(uint8_t bone, uint8_t kind);
    // Takes the controller out of the active list, else the inactive one, and
    // gives it back to the pool; nothing when it is in neither.
    void RemoveBoneController(uint8_t bone, uint8_t kind);
    // Parks an active controller at once; false when it was not active.
    bool ReleaseBoneControllerNow(uint8_t bone, uint8_t kind);
    // Blends it back (to the parent's rotation for kind 8, else to zero) and
    // parks it on arrival; time 0 and kind 32 park it at once.
    void FadeOutBoneController(uint8_t bone, uint8_t kind, float time);
    // Blend starts and the vector query look in the active list, then the
    // inactive one; a (bone, kind) in neither does nothing and answers false.
    bool BlendBoneControllerRotation(uint8_t bone, uint8_t kind, const qel::Quat& target, float time);
    bool BlendBoneControllerTo(uint8_t bone, uint8_t kind, const qel::Vector3& target, float time);
    bool GetBoneControllerVector(uint8_t bone, uint8_t kind, qel::Vector3& out);
    // Binds the callback and its data to the (bone, kind) controller of the
    // active list, else the inactive one; false when it is in neither.
    bool SetBoneControllerCallback(uint8_t bone, uint8_t kind, BoneControllerCallback callback, uintptr_t data);
    // The word the (bone, kind) controller of the active list, else the
    // inactive one, hands its track's callback when its blend finishes (the
    // player's callbacks read it as what to do with the controller then);
    // nothing when it is in neither.
    void SetRequestValue(uint8_t bone, uint8_t kind, uint32_t value);
    // Evaluates the pose into the working pose buffer with bone 0 at the root
    // translation delta and the controllers applied, then writes word k of the
    // bone's 12-word pose record for each set bit k of `mask` (7 rotation
    // vector, 0x70 scale, 0x700 translation). Returns the words written; none
    // for a bone past the pose buffer.
    int32_t GetBonePoseValues(int32_t bone, float* out, uint16_t mask);
    // The controllers on a pose buffer, at most once a frame.
    void ApplyBoneControllers(AnimLocalPose* pose);
    // The owner instance's current bone matrices (entry -1 the root slot), or
    // null; a bone's parent index (-1: the root slot).
    qel::Matrix4* CurrentBoneMatrices() const;
    int32_t ParentBone(int32_t bone) const;
    const AnimLocalPose* poseOverride = nullptr;   // per bone, replaces the evaluated pose when set
    int32_t poseOverrideCount = 0;
    bool mirrored = false;     // events it raises play mirrored
    AnimItem* items = nullptr;   // the processor's item table; not owned
    int32_t itemCount = 0;
    float weight = 0.0f;       // how much of the pose it gives (the first processor of an instance: all)
    bool passThrough = false;  // hands the pose before it on unchanged

    Instance* instance = nullptr;            // the owner; null: none
    struct AnimComponent* component = nullptr;   // the owning component once it links the processor
    // The root alignment: a target the root reaches by a track-0 time.
    qel::Vector3 alignmentTargetTranslation;
    qel::Quat alignmentTargetRotation;
    float alignmentTargetTime = 0.0f;
    int32_t alignmentMode = 0;               // 0 none, 1 rotation, 2 translation, 3 both
    bool rateInterpolation = false;          // track 0's rate follows its time
    bool queueAdvancePending = false;        // start the next queued play on the next update
    float rateInterpolationStart = 1.0f;
    float rateInterpolationEnd = 1.0f;
    bool programIsNative = false;
    int32_t programIndex = -1;               // low 16 bits of the program id, -1 none
    int32_t programId = -1;                  // -1 none
    uint8_t networkIndex = 0;                // index in the component, in network games
    bool programMirror = false;
    qel::Vector3 rootTranslationDelta;       // of the last advance of a track starting at bone 0
    qel::Quat rootRotation;                  // kept for the owners; not read here
    AnimTransition transition;
    uint8_t programResult = 0;
    int32_t requestId = 0;
    int32_t previousRequestId = 0;
    int32_t currentEntry = -1;               // animation-list entry played, -1 none
    int8_t nextBlendFrames = -1;             // overrides the next request's cross-fade, -1 none
    float layerWeightRate = 0.0f;            // per frame unit while ramping, 0 not ramping
    float layerWeightTarget = 1.0f;
    bool requestPending = false;             // start pendingRequest when the ramp arrives
    AnimRequest pendingRequest;
    const void* animationObject = nullptr;   // supplies the animation list
    bool boneVectorSuppression = false;      // the sampler leaves the per-bone extra vectors alone
    // The play queue (run by the animation programs): read and write index,
    // whether it runs, and the track-0 callback it replaced while it runs.
    int32_t queueReadIndex = 0;
    int32_t queueWriteIndex = 0;
    bool queueRunning = false;
    AnimTrackCallback savedCallback = nullptr;
    uintptr_t savedCallbackData = 0;
    // The animation set that overrides the model's own while set (the
    // player's aim pose chooses it); null none. Not owned.
    const void* overrideAnimSet = nullptr;
    // Above 0 while what plays wants the head left alone: the owner's head
    // look holds off (its controller fades out).
    float lookSuppressWeight = 0.0f;
    // The anim target the processor applies to itself at every update; it
    // owns the target. Setting one deletes the one held (null: none).
    void SetAnimTarget(qel::AnimTarget* target);
    qel::AnimTarget* GetAnimTarget() const { return m_animTarget; }
    // Gives the transition's snapshot chain back to the pool.
    void FreeTransitionChain();
    // Track 0 (the first track) drops any snapshot, may take one from now on
    // and zeroes the transition; another track only stops holding one. A fade
    // that runs jumps to its end first.
    void ResetSnapshot(int32_t track);

private:
    // Runs entry `entry` of the running program; a compiled program that
    // breaks a rule is stopped (false).
    bool RunProgramEntry(int32_t entry);
    // A program that cannot run or broke a rule stops without its stop entry.
    void AbandonProgram();
    void FreeTrackArrays();
    class ExprEvaluator* m_evaluator = nullptr;
    // Track i zeroed and set up as a fresh track of this processor.
    void InitTrack(int32_t i);

    qel::AnimTarget* m_animTarget = nullptr;
    AnimSection m_sections[kSectionCount];
    AnimTrack* m_tracks = nullptr;
    int32_t m_trackCount = 0;
    int32_t m_trackCapacity = 0;
    int32_t m_trackCacheResets = 0;
    float m_playbackRate = 1.0f;
};

// Whether what the processor plays is mirrored as its commands see it: while
// a track changes its animation the mirror request being taken
// (kAnimProcessorUseMarkerB), else the one taken at the start
// (kAnimProcessorMirrorTaken).
inline bool Processor_IsMirrored(const AnimProcessor* processor) {
    if (processor == nullptr) return false;
    const uint32_t f = processor->flags;
    return (f & kAnimProcessorSettingAnimation) != 0 ? (f & kAnimProcessorUseMarkerB) != 0
                                                    : (f & kAnimProcessorMirrorTaken) != 0;
}


// An instance's animation component. The processors live in one block from
// the allocator: a 16-byte header whose first word is the count, then the
// processors, each pointing back at the component (and so at its owner).
struct AnimComponent {
    static constexpr int32_t kMaxProcessors = 5;
    static constexpr size_t kArrayHeaderBytes = 16;
    AnimComponent* self = nullptr;
    uint32_t word1 = 0;
    float poseTime = 0.0f;   // track 0's time when the pose was last evaluated
    // The body's blend parameter: 1.0, and 0.0 while an enemy plays a turn
    // whose set asks for it (the turn and corner states set it).
    float blendParameter = 1.0f;
    uint32_t word3 = 0;
    AnimProcessor* processors = nullptr;
    int32_t processorCount = 0;
    Instance* owner = nullptr;
    const void* modelData = nullptr;
    void* sideBuffer = nullptr;                 // owned, freed by Destroy
    qel::Allocator* arrayAllocator = nullptr;   // what the processor block came from

    // Fills the record and builds `count` processors (1 to 5) in a block from
    // `allocator`, each linked to the component; in a network session each
    // takes its index as its network index. When the block cannot be had the
    // component has no array and a count of 0. Returns the component.
    static AnimComponent* Init(AnimComponent* component, Instance* owner, int32_t count,
                               qel::Allocator* allocator = nullptr);
    // Releases the processors in reverse order, frees their block and the side
    // buffer and clears the array and the count; the record itself stays.
    static void Release(AnimComponent* component);
    // A record from the default allocator, filled by Init; Destroy releases
    // it (Release) and gives the record back.
    static AnimComponent* Create(int32_t count, Instance* owner = nullptr);
    static void Destroy(AnimComponent* component);
    AnimProcessor* GetProcessor(int32_t i) {
        return (processors != nullptr && i >= 0 && i < processorCount) ? &processors[i] : nullptr;
    }
    // Every processor advances by `units` of animation time (1/3000 s, so 100
    // units are one frame): Advance of units / 100 frames each.
    void AdvanceAll(float units);
    // The owner's per-update routine and its data (stored for the update).
    using UpdateHook = void (*)(void* data);
    void SetUpdateHook(UpdateHook hook, void* data) {
        updateHook = hook;
        updateHookData = data;
    }
    UpdateHook updateHook = nullptr;
    void* updateHookData = nullptr;
};

// Whether the network session is logged on (installed by the network code;
// null: never), for the processors' network indices.
void ANIM_SetNetworkLoggedOnQuery(bool (*query)());
