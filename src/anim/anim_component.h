// The animation component of an instance: its processors, each with sections
// that play animation requests and tracks with a play mode. Least form: the
// fields and operations the instance model reads and drives, without the
// sampling, blending and graph nodes of the animation graph.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct Model;

// One bone's local pose: rotation as axis times angle, scale per axis and the
// offset from its parent.
struct AnimLocalPose {
    qel::Vector3 rotation;
    qel::Vector3 scale{1.0f, 1.0f, 1.0f};
    qel::Vector3 translation;
};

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
};
constexpr uint32_t kAnimSectionFinished = 0x200;
constexpr uint32_t kAnimSectionRootTouched = 0x80;   // cleared after every evaluation

// An animation request as compiled data names it: one 32-bit word.
struct AnimRequestRecord {
    uint16_t type;
    uint16_t id;
};
static_assert(sizeof(AnimRequestRecord) == 4);

struct AnimTrack {
    int32_t animIndex = -1;
    int32_t playMode = 0;      // 0 hold, 1 run, 2 rewind and play
    float blendRate = 0.0f;
};

// Model flag bits that say which root motion the processor extracts.
constexpr uint32_t kAnimModelRootTranslationMask = 0x88;
constexpr uint32_t kAnimModelRootRotationMask = 0x180;
constexpr uint32_t kAnimModelRootExtract = 0x80;
// Processor flag word.
constexpr uint32_t kAnimProcessorUseMarkerB = 0x20;          // bit 5 of the flag byte
constexpr uint32_t kAnimProcessorRootTranslationZero = 0x40;
constexpr uint32_t kAnimProcessorRootRotation = 0x80;
constexpr uint16_t kBoneControllerNone = 0xFFFF;

// An item of a processor's item table (what event tables and per-item values
// act on). Least form: a flag word and one value.
struct AnimItem {
    uint32_t flags = 0;
    float value = 0.0f;
};
constexpr uint32_t kAnimItemTakesValue = 0x1;   // AnimProcessor_SetFlaggedItemValues writes it
constexpr uint32_t kAnimItemEventMark = 0x20;   // set and cleared by event table handlers

class AnimProcessor {
public:
    static constexpr int32_t kSectionCount = 4;
    static constexpr int32_t kTrackCount = 4;

    AnimSection* GetSection(int32_t i) { return (i >= 0 && i < kSectionCount) ? &m_sections[i] : nullptr; }
    AnimTrack* GetTrack(int32_t i) { return (i >= 0 && i < kTrackCount) ? &m_tracks[i] : nullptr; }
    bool IsPlayingRequest(int32_t section) const {
        return section >= 0 && section < kSectionCount && m_sections[section].playState != 0;
    }
    // A one-fragment request with two parameters on a section: it plays at once,
    // from time 0, with the hold bits cleared; track 0 follows section 0.
    void StartAnimRequest(int32_t section, int32_t animIndex, int32_t param1, int32_t param2);
    // Plays a request on section 0 from time 0 (`objectData`: the object that
    // holds the animation, or null). Least form until the graph resolves
    // requests: the request's id is the animation index, its type the first
    // parameter.
    void PlayAnimRequest(const AnimRequestRecord* request, const void* objectData, int32_t flags);
    // Every section holds its pose.
    void HoldAllSections();
    // Section 0's time.
    float GetCurrentAnimTime() const { return m_sections[0].currentTime; }
    // A section's time; negative times become 0. Least form: the animation's
    // length is not known to clamp to.
    void SetSectionTime(int32_t section, float time);
    void SetPlaybackRate(float rate) { m_playbackRate = rate; }
    float GetPlaybackRate() const { return m_playbackRate; }
    void ResetCurrentTrackCache() { ++m_trackCacheResets; }
    int32_t GetTrackCacheResets() const { return m_trackCacheResets; }
    float GetCurrentAnimValue(int32_t section) const {
        return (section >= 0 && section < kSectionCount) ? m_sections[section].currentTime : 0.0f;
    }

    // The local pose of every bone of the model into `poses` (at least the
    // model's bone count). Least form until the animation graph samples tracks:
    // each bone at its rest offset, unrotated and unscaled, plus what the test
    // or the caller set in `poseOverride`.
    void ComputeLocalPose(AnimLocalPose* poses, int32_t count) const;
    // World bone matrices from local poses, walking the first `count` bones of
    // the model in order (at most its bone count); a bone whose bit is clear in
    // `mask` (null: all bones) keeps its matrix. `bones` must keep the root slot
    // bones[-1], the parent of bone 0.
    void BuildBoneMatrices(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t count, const uint32_t* mask);
    // The same walk; bones with enabled controllers go through them.
    void BuildBoneMatricesWithControllers(const AnimLocalPose* poses, qel::Matrix4* bones, int32_t count,
                                          const uint32_t* mask, float frameTime);
    // Timed controllers move toward their targets; finished ones are released
    // or report their completion once.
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
    float blendParams[2] = {0.0f, 0.0f};
    uint16_t controllerHead = kBoneControllerNone;   // ordered by bone, in the controller pool
    uint16_t controllerTail = kBoneControllerNone;
    void* callbackContext = nullptr;   // handed to controller completions
    const AnimLocalPose* poseOverride = nullptr;   // per bone, replaces the rest pose when set
    int32_t poseOverrideCount = 0;
    bool mirrored = false;     // events it raises play mirrored
    AnimItem* items = nullptr;   // the processor's item table; not owned
    int32_t itemCount = 0;
    float weight = 0.0f;       // how much of the pose it gives (the first processor of an instance: all)
    bool passThrough = false;  // hands the pose before it on unchanged

private:
    AnimSection m_sections[kSectionCount];
    AnimTrack m_tracks[kTrackCount];
    int32_t m_trackCacheResets = 0;
    float m_playbackRate = 1.0f;
};

struct AnimComponent {
    static constexpr int32_t kMaxProcessors = 5;
    int32_t processorCount = 0;
    AnimProcessor processors[kMaxProcessors];

    // A component with `count` processors (1 to 5) from the default allocator;
    // Destroy gives it back.
    static AnimComponent* Create(int32_t count);
    static void Destroy(AnimComponent* component);
    AnimProcessor* GetProcessor(int32_t i) { return (i >= 0 && i < processorCount) ? &processors[i] : nullptr; }
};
