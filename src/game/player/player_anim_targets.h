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
struct HandMatchRecord;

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

    // Plays the list's requests in order up to and including the one that
    // plays `current`'s animation, their playing time scaled by timeScale /
    // x (every request of a list of three or more, the first of two) or, for
    // a list of one, by the jump target's air time / x, while timeScale is
    // above 0 (and x is not 0). Returns how many were played.
    int32_t ApplyScaledRequests(const Player* player, AnimProcessor* processor, const AnimRequestList& list, float x,
                                const AnimTrackRequest& current) const;

    InAirTrajectory trajectory;
    int32_t launchValue = 0;
    float elapsed = 0.0f;
    AnimRequestSet fitted;
    AnimTrackRequest chosen;
    float timeScale = 0.0f;   // the flight's time scale (0: requests play at their own)
    // The flight time the flight vector was solved for: when the time
    // changes (the partner's flight arrives) the vector is solved again, on
    // whole frames, to land where it did.
    float solvedTime = -1.0f;
    bool flightSent = false;    // the partner has been sent this flight
    int16_t receivedStartFrame = -1;   // the partner's landing start frame (-1: our own)
    // Solves the flight vector again for the flight time floored to whole
    // frame units (kept as it is below one frame), so that the arc ends
    // where it did with the old time. Nothing when the time is unchanged.
    void SnapFlight();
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

// Hands and feet matched onto two items' segment ends. Apply plays the
// candidate list whose hands come nearest the record (HandMatch_ChooseTracks;
// none played when no list fits) and aligns the animation's end facing the
// record's facing direction at the target position.
class HandMatchingFullAnimInterpTarget : public qel::AnimTarget {
public:
    explicit HandMatchingFullAnimInterpTarget(const HandMatchRecord& record) : record(record) {}
    HandMatchingFullAnimInterpTarget(const HandMatchRecord& record, const qel::Quat& rotation,
                                     const qel::Vector4& position, Agent* agent)
        : record(record), rotation(rotation), position(position), agent(agent) {}
    void Apply(AnimProcessor* processor) override;
    HandMatchRecord record;
    qel::Quat rotation;
    qel::Vector4 position;
    Agent* agent = nullptr;
};
// The candidate list of `candidates` that matches the record with the
// player's two hand bones (the object data's ladder hand bones, left then
// right); null without one or without the player's data.
const AnimRequestList* HandMatch_ChooseTracks(const AnimProcessor* processor, const qel::AnimTarget& candidates,
                                              const Player* player, const HandMatchRecord& record);
// The rotation about the up axis that faces the horizontal part of
// `direction`; a direction with no horizontal part keeps the player's yaw
// (no rotation without a player).
qel::Quat& Player_RotationToward(const Player* player, qel::Quat& out, const qel::Vector3& direction);

// ---- Operations the attach targets share ----

// The root translation the request's animation makes over its length (x, y,
// z; w 0); zero without an animation.
qel::Vector3& AnimTrack_GetRootOffset(qel::Vector3& out, const AnimTrackRequest& request);
// The root rotation the request's animation makes over its length (from its
// rotation vector); the identity without an animation.
qel::Quat GetAnimRootRotation(const AnimTrackRequest& request);
// Sets (mirrored) or clears the request's mirror bit, then appends a copy;
// false, nothing appended, when the list is full.
bool AnimRequestList_AddMirrored(AnimTrackRequest& request, AnimRequestList& list, bool mirrored);
// Plays the list's requests on the processor in order (as
// AnimTarget_ApplyTrackList); the last request's result: 1 when it plays an
// animation, else 0. An empty list applies nothing and gives 0.
int32_t AnimProcessor_ApplyRequestList(AnimProcessor* processor, const AnimRequestList& list);
// The rotation with rows X, Y and `forward` built against `up` reversed: X =
// -up x forward and Y = forward x X while forward.z is at most 0.99, else Y =
// -up. A zero forward, or one along up, gives the identity.
qel::Quat OrientationFromForwardAndUp(const qel::Vector3& forward, const qel::Vector3& up);
// The bone alignment every climbing target ends on: the player's goal is
// `position` less `boneOffset` turned by `rotation` (turned on by the bone's
// bind orientation), stored as the player's anim-target position and
// rotation and set as the processor's alignment target at the animation's end.
void AnimTarget_AlignPlayer(AnimProcessor* processor, const qel::Quat& rotation, const qel::Vector3& position,
                            const qel::Vector3& boneOffset, const qel::Quat& boneOrientation);
// Of the candidate lists, the one whose hands lie nearest the target's
// points: the two hand bones (`handBones`, left then right) at the start and,
// moved by the summed root translation of the list's requests, at the end of
// the list, in the world by the instance's frame, against the target's four
// points (HandMatchRecord_Distance). The lowest score wins (a score that is
// not a number never does); null without candidates.
const AnimRequestList* HandMatching_ChooseRequestList(const AnimProcessor* processor, const qel::AnimTarget& candidates,
                                                      const HandMatchRecord& target, const int32_t handBones[2]);
// The "anim-target" trace line of a target's update: pass, player, kind and
// goal position.
void AnimTarget_TraceApply(const Player* player, const char* kind, const qel::Vector3& goal);

// ---- The climbing targets ----

// Hands on a ladder rung: the rung at the player's place on the ladder
// (the player's current markup), held to the rungs below the reserved ones.
class LadderRungAlignAnimTarget : public qel::AnimTarget {
public:
    void Apply(AnimProcessor* processor) override;
    // The rung whose hold `boneHeight` above the feet reaches: the player's
    // hang fraction plus (s / 2 - boneHeight) / s, truncated, in [0, rungs -
    // reserved].
    static int32_t ChooseRung(const Player* player, const MarkupItem* ladder, float boneHeight);
    // The hands' point on rung r: p0 + (s r + o) a + c / 2 - d n (a up the
    // ladder, c across it, n its normal); false without three points.
    static bool RungGoal(const Player* player, const MarkupItem* ladder, int32_t rung, qel::Vector3& out,
                         qel::Vector3& normal);
};

// Onto a vertical pole from the ground.
class VPoleAttachGroundAnimTarget : public qel::AnimTarget {
public:
    explicit VPoleAttachGroundAnimTarget(Agent* agent) : agent(agent) {}
    void Apply(AnimProcessor* processor) override;
    // The goal for an animation whose root ends `rootOffset` (the player's
    // frame) from the player: facing the pole beside its closest point when
    // the pole stands within the vertical tolerance and the wall probe there
    // answers, else the ground goal. `axis` the goal's facing axis.
    static void ComputeGoal(Player* player, qel::Quat& rotation, qel::Vector3& position, qel::Vector3& axis,
                            const qel::Vector3& rootOffset);
    Agent* agent = nullptr;
};
// The goal facing the pole at `point`: the probe's wall direction (the
// player's facing when it has none) turned back, the point moved off the pole
// by the attach tuning's pole offset; false (outputs untouched) when the
// probe finds no wall.
bool VPole_FacePole(Player* player, qel::Quat& rotation, qel::Vector3& position, qel::Vector3& axis,
                    const qel::Vector3& point);
// The goal of a ground attach: where the animation's root offset takes the
// player, at its own heading (the attach keeps the animation as it is).
void GroundAttach_Goal(const Player* player, qel::Quat& rotation, qel::Vector3& position, qel::Vector3& axis,
                       const qel::Vector3& rootOffset);
// The markup parameter a pole attach stores once the closest point lies at or
// past the pole's top.
inline constexpr float kPoleTopParameter = 0.9999f;

// Onto a pillar from the ground.
class PillarAttachGroundAnimTarget : public qel::AnimTarget {
public:
    explicit PillarAttachGroundAnimTarget(Agent* agent) : agent(agent) {}
    void Apply(AnimProcessor* processor) override;
    Agent* agent = nullptr;
};

// Off a pillar: the next track starts moved so that its root ends on the
// player's stored detach point.
class PillarDetachAnimTarget : public qel::AnimTarget {
public:
    void Apply(AnimProcessor* processor) override;
};

// ---- Engagement ----

// The walk into the engaged object's frame: of the candidate lists, the one
// that ends nearest the engagement's goal.
class EngagementAnimTarget : public qel::AnimTarget {
public:
    void Apply(AnimProcessor* processor) override;
    // Scores each candidate list by |reached - goal| / D + |turned - Y| / 2 pi
    // + length / 5000 (D the distance to the goal, 3-D with the engagement
    // mode bits 0x30, else flat; Y the yaw still to turn); a list within 0.05
    // of the best wins when it scores lower or plays shorter. Null without
    // candidates.
    static const AnimRequestList* ChooseApproach(const AnimProcessor* processor, const qel::AnimTarget& candidates,
                                                 const Instance* player, const qel::Vector3& goalPosition,
                                                 const qel::Quat& goalRotation, uint8_t modeByte);
};

template <typename T, typename... A>
std::unique_ptr<T> PLAYER_NewAnimTarget(A&&... args) {
    if (g_animTargetAllocationFails) return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T(static_cast<A&&>(args)...));
}

// ---- What the attach targets play ----

// The player object's animation table (entry i: the object's animation i),
// read afresh at each call; null without an instance or object.
const AnimTable* PLAYER_GetAnimTable(const Player* player);
// The agent's current state's animation as a request list over that table:
// one track for a state playing an entry, the request's tracks (up to four,
// at its rate, mirrored as it asks) for a state playing a request; false
// (empty list) for a program, no animation or a request past the object's.
bool MarkUpAttach_StateRequests(const Agent* agent, AnimRequestList& out);
// Gives `target` the state's request list as its first candidate list, sets
// the air attach's blend flags (the approach blend for an air attach, the
// turn blend too when the player holds an item; both clear otherwise) and
// installs it (null: none).
void MarkUpAttach_InstallTarget(Agent* agent, std::unique_ptr<qel::AnimTarget> target);
