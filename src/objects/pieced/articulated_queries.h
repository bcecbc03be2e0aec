// What scripts and the player read of an articulated object's joints (angles,
// positions, rates, motors and limits in degrees and per-second units), and
// the path-driven joint that pulls a piece along the instance's path player:
// forward, backward, holding or following the body, ping-ponging between the
// ends unless a play mode is set. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/model/path_player.h"

class Body;
class Joint;
struct Instance;
struct JointTarget;

// A joint's measurements from its anchors, reference axes and velocities
// (per physics step): x1, y1, z1 and x2, y2, z2 are the two bodies' reference
// axes in world space, P the anchor points, V their velocities, w the
// angular velocities (the world's are zero).
struct JointMeasurements {
    float A = 0.0f;   // atan2(y1 . x2, x1 . x2)
    float B = 0.0f;   // (w2 - w1) . z2
    float C = 0.0f;   // (P2 - P1) . z2
    float D = 0.0f;   // (V2 - V1) . z2
    float E = 0.0f, F = 0.0f, J = 0.0f;   // (P2 - P1) . x1, y1, z1
    float G = 0.0f, H = 0.0f, L = 0.0f;   // (V2 - V1) . x1, y1, z1
    float I = 0.0f;   // (w2 - w1) . z1 (also M)
    float N = 0.0f;   // (w2 - w1) . x2
    float P = 0.0f;   // (w2 - w1) . y1
    float K = 0.0f;   // atan2(z1 . z2, z1 . y2)
    float O = 0.0f;   // atan2(x1 . z2, z1 . z2)
    float Q = 0.0f;   // atan2(y1 . y2, y1 . x2)
    qel::Vector3 R;   // P2 - P1
    qel::Vector3 S;   // V2 - V1
};
// False (all zero) without a joint or its second body.
bool ARTIC_MeasureJoint(const Joint* joint, JointMeasurements& out);

// A float answer as a query word: truncated toward zero, 0 when not finite,
// held within the 32-bit range, sign-extended.
uintptr_t ARTIC_QueryInt(float value);
// The answers of the measurement queries 256-287 on `joint` (0 without
// one); `handled` is false for another id.
uintptr_t ARTIC_JointMeasurementQuery(const Joint* joint, int32_t query, bool* handled);

// The instance's path player (a view over its spline data; no data without one).
PathPlayer ARTIC_PathPlayer(const Instance* instance);
// The path-driven joint (type 10) in slot `index` on `body`: the joint
// settings' speed, force, play mode and direction, the path player at time 0
// and the driven joint's start point there.
void ARTIC_CreatePathJoint(Joint* joint, Instance* instance, Body* body, int32_t index);
// The joint's per-step callback: fills the drive record.
void ARTIC_PathJointStep(JointTarget* target, Joint* joint, float dt);
// Mode 2 wraps the position and rotation tracks, modes 0 and 1 clamp them,
// higher modes leave their end-mode bits clear.
void ARTIC_SetPathPlayMode(Instance* instance, int32_t mode);
// After physics: the driven joint's value and speed along the path, the hold
// when the joint is gone, and the turn at the ends unless a play mode is set.
void ARTIC_PathLateProcess(Instance* instance);
