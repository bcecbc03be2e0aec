// The player's filtered movement stick: its heading, the reference frame the
// stick is read in (fixed, camera-derived or aim-assisted) and the direction
// code (1 forward, 2 back, 3 left, 4 right; 0 under the dead zone).
#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PlayerMoveInputTuning;

// The filter's bound tuning: two local direction vectors the camera-relative
// frame is built from, and the mode.
struct MoveStickTuning {
    qel::Vector3 up{0.0f, 1.0f, 0.0f};
    qel::Vector3 side{0.0f, 1.0f, 0.0f};
    float first = 0.0f;
    uint8_t mode = 1;
    uint8_t flags[2] = {1, 1};
    float values[6] = {};
};

inline constexpr uint8_t kMoveStickModePlain = 0;
inline constexpr uint8_t kMoveStickModeCamera = 1;
inline constexpr uint8_t kMoveStickModeAim = 2;
inline constexpr uint8_t kMoveStickModeFramed = 3;
inline constexpr uint32_t kMoveStickFlagStartTurn = 0x2;  // a start turn is asked for (MovementControllerStartTurn takes it)
inline constexpr uint32_t kMoveStickFlagOwnStick = 0x4;   // the stick record is borrowed; a reset returns to its own
inline constexpr int32_t kMoveStickCodeForward = 1;
inline constexpr int32_t kMoveStickCodeBack = 2;
inline constexpr int32_t kMoveStickCodeLeft = 3;
inline constexpr int32_t kMoveStickCodeRight = 4;

// A response curve over stick values 0 to 1: n samples spread evenly
// (at most kMaxSamples here; a loaded set with more is refused).
struct ResponseCurve {
    static constexpr int32_t kMaxSamples = 6;
    int32_t count = 0;
    float samples[kMaxSamples] = {};
    // Odd in x: the samples at |x| (at most 1) interpolated, the sign kept; no
    // samples: x clamped to [-1, 1].
    float Evaluate(float x) const;
};

// How one stick value changes: its value, the last high and low peaks
// (where the change turned), their smoothed values, how long the change
// kept its sign (frame units) and the last change.
struct StickChangeTracker {
    float value = 0.0f;
    float peakHigh = 0.0f, peakLow = 0.0f;
    float smoothHigh = 0.0f, smoothLow = 0.0f;
    float heldTime = 0.0f;
    float change = 0.0f;
};

inline constexpr int32_t kMoveStickCameraSlots = 4;
inline constexpr uint32_t kMoveStickHeadingLocked = 0x2;   // modeWord
inline constexpr float kMoveStickSignificant = 0.2f;
inline constexpr float kStickChangeThreshold = 0.02f;
// The tuning values the heading lock lets go at: the stick angle's move from
// the locked one (radians) and the magnitude.
inline constexpr int32_t kMoveStickTuningReleaseAngle = 0;
inline constexpr int32_t kMoveStickTuningReleaseMagnitude = 1;

// One per player. It lives in the player's state control (the part of the
// player that reads it; the player's move-input pointer names it); nothing
// else keeps per-player stick state. Filters of players are chained: a new
// stick or heading reference recomputes every linked filter of the same
// camera index.
struct MoveStickFilter {
    MoveStickFilter() = default;
    MoveStickFilter(const MoveStickFilter&) = default;
    MoveStickFilter& operator=(const MoveStickFilter&) = default;
    ~MoveStickFilter() { Unlink(); }

    Instance* owner = nullptr;   // the owner binding; without one every sample recomputes the frame
    float x = 0.0f, y = 0.0f;    // the filtered stick (each axis through its curve)
    float magnitude = 0.0f;
    int32_t stickCode = 0;       // the stick record's direction code
    int32_t directionCode = 0;   // the filter's copy
    float deadZone = 0.2f;
    uint8_t mode = kMoveStickModeCamera;
    bool pendingReset = true;
    bool stickActive = false;
    uint32_t flags = 0;
    float lastStickHeading = 0.0f;
    float thresholds[4] = {};    // per-mode change thresholds (radians)
    int32_t thresholdIndex = 0;
    qel::Vector3 forward{0.0f, -1.0f, 0.0f};
    qel::Vector3 right{1.0f, 0.0f, 0.0f};
    qel::Vector3 aimPair[2] = {qel::Vector3(0.0f, 1.0f, 0.0f), qel::Vector3(1.0f, 0.0f, 0.0f)};
    bool aimPairSet = false;     // the own-axes flag: the aim pair (side, forward) replaces frame rows 0 and 1
    // The aim frame's camera: a stored camera point and the two flags that
    // use it for the side and the forward axis (else the camera's own
    // translation); the lock request and whether the lock holds (the camera
    // looks up).
    qel::Vector3 storedCameraPoint;
    uint8_t storedCameraFlags[2] = {};
    uint8_t lockRequest = 0;
    bool locked = false;
    float aimAngleLimit = 0.0f;  // degrees; 0: no second aim-assist run
    MoveStickTuning tuning;
    qel::Vector3 frameRows[4] = {qel::Vector3(1.0f, 0.0f, 0.0f), qel::Vector3(0.0f, 1.0f, 0.0f),
                                 qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3(0.0f, 0.0f, 0.0f)};
    float stickWorldHeading = 0.0f;  // [0, 2pi), kept while the stick is above 0
    float wantedHeading = 0.0f;      // [0, 2pi)
    float headingLock = 0.0f;        // not 0: the held heading is locked
    float heldHeading[2] = {};
    float relativeHeading = 0.0f;
    float referenceAngle = 0.0f;
    float headingHistory[4] = {};

    int32_t cameraIndex = 0;
    // The chain membership; a copy of a filter is never in the chain.
    struct ChainLink {
        MoveStickFilter* next = nullptr;
        bool linked = false;
        ChainLink() = default;
        ChainLink(const ChainLink&) {}
        ChainLink& operator=(const ChainLink&) { return *this; }
    } chain;
    uint32_t modeWord = 0;   // kMoveStickHeadingLocked
    float headingSlots[kMoveStickCameraSlots][2] = {};   // [0]: the reference yaw, [1]: the one before
    float samples[kMoveStickCameraSlots][2][2] = {};     // [current, previous][x, y]
    const ResponseCurve* curves[2] = {nullptr, nullptr};  // null: the identity
    float lastDirection[2] = {0.0f, 0.0f};   // the last filtered stick above 0.2
    float deltaMagnitude = 0.0f;
    float headingOutput = 0.0f;          // refreshed while the magnitude is above 0.2
    // The turn limits the player's states push (radians, the last in force)
    // and the heading offset the last pop worked out from the stick.
    static constexpr int32_t kTurnLimits = 8;
    float turnLimits[kTurnLimits] = {};
    int32_t turnLimitCount = 0;
    float headingOffset = 0.0f;
    float cameraRelativeHeading = 0.0f;  // the stick angle in [0, 2pi)
    float instanceFrameHeading = 0.0f;   // the wanted heading against the reference
    float headingError = 0.0f;           // camera index 0: reference to wanted heading
    float lockedHeading = 0.0f;
    float lockedStickAngle = 0.0f;
    float lockOffset = 0.0f;
    bool released = false;               // the lock let go (raised until read)
    const PlayerMoveInputTuning* tuningRecord = nullptr;   // the bound 112-byte record, read in place
    StickChangeTracker trackers[3];      // x, y, magnitude
    // The support direction the stick's relative heading is measured from:
    // taken from the player's support once, kept until the support goes.
    qel::Vector3 supportDirection;
    bool supportDirectionSet = false;
    // The markup direction the heading to markup is measured from: the
    // player's segment direction, taken once while the player is on a
    // markup item and let go when it leaves it.
    qel::Vector3 markupDirection;
    bool markupDirectionSet = false;

    // Joins or leaves the chain of filters (leaving is safe when not linked).
    void Link();
    void Unlink();
    // The reference heading of the filter's camera index (wrapped into
    // [0, 2pi)); with `update` every chained filter of the index recomputes
    // its heading.
    void SetHeadingReference(float yaw, bool update);
    // A new stick sample of the filter's camera index (a value that is not
    // finite counts as 0): the change trackers, then every chained filter of
    // the index runs its curves and its heading update.
    void SetStick(float stickX, float stickY);
    // Filtered stick, its change, magnitude (at most 1), last significant
    // direction and the heading.
    void ApplyCurves();
    void TrackChange(int32_t channel, float value);
    // The rows the framed mode and the camera-relative vectors are turned by.
    void SetFrame(const qel::Vector3& r0, const qel::Vector3& r1, const qel::Vector3& r2, const qel::Vector3& r3);
    // A copy of `record` (both vectors normalised) or, with null, the reset
    // tuning; true when the filter's mode changed.
    bool SelectTuning(const MoveStickTuning* record);
    // The aim-assisted frame: MovementControllerUpdate.
    void ComputeAimFrame();
    // The wanted heading from the stick angle and the reference heading,
    // held while locked.
    void UpdateHeading();
    // Holds the wanted heading where it is: locked at the stick's present
    // angle until the stick moves past the tuning's release angle or
    // magnitude (UpdateHeading lets it go).
    void Hold();

    // The stick's angles for the conditions, each wrapped into (-pi, pi]:
    // A relative to the reference frame, B the world heading relative to the
    // owner's facing, C the world heading.
    float AngleA() const;
    float AngleB() const;
    float AngleC() const;
};

class Player;

// The screen-plane axes the stick is read in: the side axis (`right`) and
// the forward axis (`forward`), each the view-space difference of a segment
// from the camera point (plus frame row 2, resp. 3) along the side source
// (frame row 0 or the aim pair's first) resp. the forward source (row 1 or
// the pair's second), clipped at the camera plane, made level and
// normalised. While the lock request holds and the camera looks up, the
// sources are first bent toward the camera direction.
void MovementControllerUpdate(MoveStickFilter* filter);
// The heading the facing controller wants, wrapped into [0, 2pi) (0 without
// a filter). The filter's wanted heading already holds the framed mode's
// stored heading or the stick's heading turned by the reference yaw.
float GetFacingHeadingWrapped(const MoveStickFilter* filter);
void PlayerSC_FacingUpdate(MoveStickFilter* filter, bool force);
void PlayerSC_FacingReset(MoveStickFilter* filter);
void PlayerSC_FacingSetHeading(MoveStickFilter* filter, float heading);
// The stick's heading against the support the player holds: the heading
// minus the heading of the negated stored support direction (the player's
// support normal, taken on the first call with a support and kept while the
// player has one; without a support the stored direction is let go and the
// heading is measured against the zero direction's heading, 0).
float PlayerSC_StickRelativeHeading(MoveStickFilter* filter, const Player* player);
// The segment a-b in the player's view: when it crosses the plane at depth
// 16, its near point moves along it to 12 beyond that plane (as far as the
// segment's depth difference allows) and is stored back in world space.
void PlayerSC_ClipToCameraPlane(qel::Vector3& a, qel::Vector3& b, const Player* player);
// The point in the viewer camera's frame, scaled by the player camera's
// ratio and the global aspect factor (both 1 until camera modes exist).
qel::Vector3& PlayerSC_ProjectToViewer(qel::Vector3& out, const MoveStickFilter* filter, const qel::Vector3& point);
