// The player's anim targets: small objects its first animation processor
// owns and applies at every update, each steering the playing animation onto
// a goal in the world (hands on a ledge, feet on a landing spot). Here the
// frame they share (track requests and lists, the animation table, mirrored
// bone offsets, installing a target) and the two targets of the air: the
// air attach onto a markup point and the flight of known length.
#pragma once
#include <cstdint>
#include <memory>
#include <new>

#include "anim/anim_target.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/markup_attach_points.h"

class Agent;
class AnimProcessor;
class Player;
struct AnimationData;
struct Instance;
struct MarkupAttachRecord;
struct MarkupItem;
struct PlayerAttachState;

// ---- The animation table and track requests ----

// One entry of an animation table as the anim targets read it: the
// animation, its mirror variant (null: none), the kind that chooses the air
// attach's blend and the bone an attach aligns onto its point.
struct AnimTableEntry {
    const AnimationData* animation = nullptr;
    const AnimationData* mirror = nullptr;
    int32_t kind = 0;
    int32_t bone = 0;
};
struct AnimTable {
    const AnimTableEntry* entries = nullptr;
    int32_t count = 0;
};
// The entry at `index`; null for a negative index, one past the table or no
// table.
const AnimTableEntry* AnimTable_GetEntry(const AnimTable* table, int32_t index);

inline constexpr int16_t kTrackRequestMirror = 0x20;
// One track to play: its weight and speed, the animation's index in the
// table (-1 none), flags (kTrackRequestMirror), the first and last frame
// (-1: the animation's own) and the table the index reads.
struct AnimTrackRequest {
    float weight = 1.0f;
    float speed = 1.0f;
    int16_t animation = -1;
    int16_t flags = 0;
    int16_t startFrame = -1;
    int16_t endFrame = -1;
    int32_t reserved = 0;
    const AnimTable* table = nullptr;
};
// A list of track requests: up to four, enough for a jump's take-off, loop
// and landing; the count and a spare word follow.
inline constexpr int32_t kAnimRequestSetTracks = 4;
struct AnimRequestSet {
    AnimTrackRequest tracks[kAnimRequestSetTracks];
    int32_t count = 0;
    int32_t word = 0;
};
using AnimRequestList = AnimRequestSet;

void AnimRequestSet_Init(AnimRequestSet& set);
// A set from the default allocator, initialised and appended to the
// target's candidate lists (which frees it); null when it cannot be had.
AnimRequestSet* AnimRequestSet_Create(qel::AnimTarget* owner);
// Request `index` copied into `out` / `request` appended; false (nothing
// done) outside the list or past its capacity.
bool AnimRequestList_Get(const AnimRequestList& list, int32_t index, AnimTrackRequest& out);
bool AnimRequestList_Add(AnimRequestList& list, const AnimTrackRequest& request);
// The target's first candidate list, or null.
const AnimRequestList* AnimTarget_CurrentList(const qel::AnimTarget* target);
// The animation a request plays: its mirror variant when it asks for the
// mirror and the entry has one; null for an index past the table.
const AnimationData* AnimTrack_GetAnimation(const AnimTrackRequest& request);
// Its length in track time (frame count x frame length); 0 with nothing.
float AnimTrack_GetLength(const AnimTrackRequest& request);
// Plays the list on the processor: tracks whose animation changed restart
// (at their start frame), the others keep their time and take the speed
// and weight. Requests that play nothing leave their track empty.
void AnimTarget_ApplyTrackList(AnimProcessor* processor, const AnimRequestList& list);

// ---- Bone offsets ----

// The bone's offset from the root in the bind pose, and its orientation
// there (identity without a model or for a bone past it).
qel::Vector3& BoneOffset(qel::Vector3& out, const Instance* instance, int32_t bone);
qel::Quat& BoneOrientation(qel::Quat& out, const Instance* instance, int32_t bone);
// The same for the mirrored skeleton: the bone stands where its mirror
// partner's mirror image does (x negated), turned by the partner's
// orientation mirrored (y and z negated).
qel::Vector3& BoneOffset_Mirrored(qel::Vector3& out, const Instance* instance, int32_t bone);
qel::Quat& BoneOrientation_Mirrored(qel::Quat& out, const Instance* instance, int32_t bone);

// ---- Installing a target ----

// The player instance's first processor deletes the target it held and
// owns `target` from now on (null: none). Without a processor the target
// is deleted at once.
void PLAYER_SetAnimTarget(Player* player, std::unique_ptr<qel::AnimTarget> target);
qel::AnimTarget* PLAYER_GetAnimTarget(const Player* player);
// Allocation of a target that may fail (tests make it fail); null then.
template <typename T, typename... A>
std::unique_ptr<T> PLAYER_NewAnimTarget(A&&... args);
// Set by tests: the next target allocations fail.
extern bool g_animTargetAllocationFails;

// ---- The air attach ----

// An attach pose: the direction the player faces on the item, the point the
// hands reach, a second direction, the hand offset turned with the player,
// the four blend values of the item kind's tuning and the mirror flag.
struct AttachPose {
    qel::Vector4 direction;
    qel::Vector4 point;
    qel::Vector4 secondDirection;
    qel::Vector4 handOffset;
    float blends[4] = {};
    uint8_t mirror = 1;
};

class PrimAirAttachAnimTarget : public qel::AnimTarget {
public:
    // approach.z is the player's height above the attach point; alignMode 0
    // aligns the position only. `attachData` (may be null) tells whether the
    // blends run.
    PrimAirAttachAnimTarget(const qel::Vector4& attachPosition, const qel::Quat& attachRotation,
                            const qel::Vector4& hangPosition, const qel::Vector4& approach, float upperReach,
                            float lowerReach, float sideReach, float bias, int32_t alignMode,
                            const PlayerAttachState* attachData);
    // From an attach pose: the hands reach the point less the hand offset,
    // facing the direction; the pose's blends are the reaches and the bias.
    PrimAirAttachAnimTarget(const AttachPose& pose, Agent* agent);

    void Apply(AnimProcessor* processor) override;
    // The player's goal so that `bone` (mirrored when asked) reaches
    // `position` turned by `rotation` (align mode 0: the player's own
    // rotation); stored as the player's anim-target position and rotation and
    // set as the processor's alignment target.
    void AlignPlayerToBone(AnimProcessor* processor, const qel::Quat& rotation, const qel::Vector3& position,
                           int32_t bone, bool mirror);
    // The one-shot form of a state that aligns at once: the next track
    // starts with the player at the pose. `animIndex` names the animation.
    void AlignPlayerToBone(Player* player, int32_t animIndex) const;
    // Blend X, Y and Z for the table entry kind from the approach and the
    // reaches (`side` the sideways offset); returns the mirror flag.
    bool ComputeBlends(int32_t kind, float side, bool turnBlend, float turnAmount, bool turnMirror,
                       float out[3]) const;

    AttachPose pose;
    Agent* agent = nullptr;
    int32_t alignedIndex = -1;
    qel::Vector4 attachPosition;
    qel::Quat attachRotation = qel::kQuatIdentity;
    qel::Vector4 hangPosition;
    qel::Vector4 approach;
    float upperReach = 0.0f, lowerReach = 0.0f, sideReach = 0.0f, bias = 0.0f;
    int32_t alignMode = 1;
    const PlayerAttachState* attachData = nullptr;
};

// The blends from an attach record's reaches: `vertical` in [-1, 1] from the
// approach height against the preferred height, `horizontal` in [0, 1] from
// the approach's flat length. `reaches` top, bottom, range, preferred height
// (negative ones take the player's defaults). A zero divisor gives 0.
void AttachBlendFromMarkup(const Player* player, float& vertical, float& horizontal, const qel::Vector3& approach,
                           const float reaches[4]);
// How far the player's facing is turned from the markup's (0..1, 0 below
// 0.05) into `amount`; true when the markup's direction points to the
// player's right. Without a markup: the processor's own mirror bit.
bool AttachTurnBlend(const Player* player, const AnimProcessor* processor, const MarkupItem* markup, float& amount);

// ---- The flight ----

// A ballistic flight toward a jump target: start, launch velocity, gravity
// per frame squared and the time to the target. The target keeps the
// landing value of the jump's item for the landing.
struct InAirTrajectory {
    qel::Vector4 start;
    qel::Vector4 velocity;
    float gravity = 0.0f;
    float time = 0.0f;
};

class InAirAnimTarget : public qel::AnimTarget {
public:
    InAirAnimTarget(const InAirTrajectory& trajectory, int32_t launchValue)
        : trajectory(trajectory), launchValue(launchValue) {}
    void Apply(AnimProcessor* processor) override;
    // Fills `fitted` from the jump animation `list`: one track whole, three
    // (take-off, loop, landing) fitted to the flight time; parts the flight
    // has no room for are dropped.
    void FitTracks(Player* player, const AnimRequestList& list, const AnimProcessor* processor);
    // The track in which the flight (of `remaining` frame units) ends, its
    // start frame set so that it ends with the flight; the result is its
    // remaining time. A flight of 0 plays the last track whole.
    float ChooseTrack(AnimTrackRequest& out, const AnimRequestList& list, float remaining) const;
    // speed = length x k / (to - from) when above k, else the default speed;
    // an empty span keeps the default. The second acts only when the track
    // is longer than the span.
    static void SetTrackSpeed(AnimTrackRequest& request, float from, float to);
    static void SetTrackSpeedIfLonger(AnimTrackRequest& request, float from, float to);
    // Track time per frame unit, and the speed a track plays at by default.
    static constexpr float kTrackTimePerFrame = 100.0f;
    static constexpr float kFrameScale = 1.0f / kTrackTimePerFrame;
    static constexpr float kDefaultSpeed = 1.0f;

    InAirTrajectory trajectory;
    int32_t launchValue = 0;
    float elapsed = 0.0f;
    AnimRequestSet fitted;
    AnimTrackRequest chosen;
};

// The player's flight: time 0, `duration`, scale 1 and active; the
// instance's velocity (vx, vy, vz) in world axes (kept in the player's
// velocity frame), and its physics proxy body's.
void Player_SetAirborneVelocity(Instance* instance, float duration, float vx, float vy, float vz);
// How far a jump of kind 1 carries in `time`: z the drop under gravity,
// y the larger of the two reaches; zero for other kinds.
qel::Vector3& InAirTravelOffset(qel::Vector3& out, int32_t kind, float time, float gravity, float reachA,
                                float reachB);

// ---- The hand match ----

// Hands and feet matched onto two items' segment ends.
class HandMatchingFullAnimInterpTarget : public qel::AnimTarget {
public:
    explicit HandMatchingFullAnimInterpTarget(const HandMatchRecord& record) : record(record) {}
    HandMatchRecord record;
};

template <typename T, typename... A>
std::unique_ptr<T> PLAYER_NewAnimTarget(A&&... args) {
    if (g_animTargetAllocationFails) return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T(static_cast<A&&>(args)...));
}
