// The player's filtered movement stick: its heading, the reference frame the
// stick is read in (fixed, camera-derived or aim-assisted) and the direction
// code (1 forward, 2 back, 3 left, 4 right; 0 under the dead zone).
#pragma once

#include <cstdint>

#include "core/math/vector.h"

struct Instance;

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
inline constexpr uint32_t kMoveStickFlagOwnStick = 0x4;   // the stick record is borrowed; a reset returns to its own
inline constexpr int32_t kMoveStickCodeForward = 1;
inline constexpr int32_t kMoveStickCodeBack = 2;
inline constexpr int32_t kMoveStickCodeLeft = 3;
inline constexpr int32_t kMoveStickCodeRight = 4;

// A stick response: n samples over stick values 0 to 1, read by linear
// interpolation and mirrored for negative values. No samples: the value
// itself, held to [-1, 1].
struct ResponseCurve {
    int32_t count = 0;
    const float* samples = nullptr;
    float Evaluate(float x) const;
};

// How one stick channel changes: its value, the last high and low peaks and
// their smoothed values, how long (frames) the change has kept its sign, and
// the last change (0 when below 0.02).
struct MoveStickChangeTracker {
    float value = 0.0f;
    float peakHigh = 0.0f, peakLow = 0.0f;
    float smoothHigh = 0.0f, smoothLow = 0.0f;
    float heldTime = 0.0f;
    float change = 0.0f;
};

// One per player. It lives in the player's state control (the part of the
// player that reads it); nothing else keeps per-player stick state.
struct MoveStickFilter {
    Instance* owner = nullptr;   // the owner binding; without one every sample recomputes the frame
    float rawX = 0.0f, rawY = 0.0f;            // the stick as last set
    float previousX = 0.0f, previousY = 0.0f;  // the sample before
    const ResponseCurve* curves[2] = {nullptr, nullptr};   // x and y; null: the value itself
    float x = 0.0f, y = 0.0f;    // the stick through the curves
    float previousFilteredX = 0.0f, previousFilteredY = 0.0f;
    float magnitude = 0.0f;      // of (x, y), at most 1
    float deltaMagnitude = 0.0f; // how far the filtered stick moved since the sample before
    float lastDirection[2] = {0.0f, 0.0f};   // the filtered stick when its magnitude last exceeded 0.2
    MoveStickChangeTracker trackers[3];      // x, y and the magnitude of the raw stick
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
    bool aimPairSet = false;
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

    // A new sample: stored (the one before kept), its changes tracked, the
    // curves applied, then the heading update.
    void SetStick(float stickX, float stickY);
    // The filtered stick, its magnitude and movement from the raw samples.
    void ApplyCurves();
    // Channel 0 x, 1 y, 2 magnitude; others are ignored.
    void TrackChange(int32_t channel, float value);
    // The rows the framed mode and the camera-relative vectors are turned by.
    void SetFrame(const qel::Vector3& r0, const qel::Vector3& r1, const qel::Vector3& r2, const qel::Vector3& r3);
    // A copy of `record` (both vectors normalised) or, with null, the reset
    // tuning; true when the filter's mode changed.
    bool SelectTuning(const MoveStickTuning* record);
    // The aim-assisted frame: the fixed axes and the tuning's vectors as the
    // aim pair until aim assistance exists.
    void ComputeAimFrame();
    // Wanted heading from the world heading of the stick.
    void UpdateHeading();

    // The stick's angles for the conditions, each wrapped into (-pi, pi]:
    // A relative to the reference frame, B the world heading relative to the
    // owner's facing, C the world heading.
    float AngleA() const;
    float AngleB() const;
    float AngleC() const;
};

class Player;

void PlayerSC_FacingUpdate(MoveStickFilter* filter, bool force);
void PlayerSC_FacingReset(MoveStickFilter* filter);
void PlayerSC_FacingSetHeading(MoveStickFilter* filter, float heading);
// The segment a-b in the player's view: when it crosses the plane at depth
// 16, its near point moves along it to 12 beyond that plane (as far as the
// segment's depth difference allows) and is stored back in world space.
void PlayerSC_ClipToCameraPlane(qel::Vector3& a, qel::Vector3& b, const Player* player);
// The point in the viewer camera's frame, scaled by the player camera's
// ratio and the global aspect factor (both 1 until camera modes exist).
qel::Vector3& PlayerSC_ProjectToViewer(qel::Vector3& out, const MoveStickFilter* filter, const qel::Vector3& point);
