/*
 * Turns the camera's pitch, the aim input and the wanted heading into the player's body yaw, the
 * bend of its upper body and the aim frame built from its pose. UpdateAim moves pitch and yaw by
 * limited steps, keeps its state in `aim` between frames and ends by blending a bone controller on
 * processor 0. ComputeAimMatrix builds one frame per gameplay frame from the base matrix and the
 * aim mode; GetAimForward and the recoil step of UpdateAim share that cached result. ReadAimAxisY
 * gathers the vertical aim input from a remote player's replicated value, the mouse or the
 * controller. Inside UpdateAim the pitch `p` has the opposite sign of the stored
 * `aim.pitchVector.x`.
 */
#include "game/player/player_aim.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "camera/camera_view.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_setup.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"
#include "input/mouse_state.h"
#include "instance/record/instance.h"
#include "net/packets.h"
#include "input/input_device.h"
#include "input/input_mode.h"

float g_playerLookBlendTime = 1.0f;

namespace {

using qel::Vector3;

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kHalfPi = static_cast<float>(qel::kHalfPi);
constexpr float kTwoPi = static_cast<float>(qel::kTwoPi);
constexpr float kDegrees = kPi / 180.0f;
// Turn rates count 4096 units to a full turn, so a rate of 64 is 5.625 degrees per frame unit.
constexpr float kTurnUnit = kTwoPi / 4096.0f;
constexpr int32_t kPropertyAimKind = 152;
constexpr int32_t kPropertyAimSmoothing = 204;
constexpr int32_t kAimKindHeavy = 25;
constexpr int32_t kAimKindStickHold = 21;
constexpr int32_t kGameOptionAimSensitivity = 15;
constexpr int32_t kWeaponKindAimPoint = 2;
constexpr int32_t kInventoryListHidden = 10;
// Used as both acceleration and top speed of a step: 512 of 4096 units, 45 degrees per frame unit.
constexpr float kStepRate = 512.0f;
constexpr float kSmallAim = 0.1f;
constexpr float kFollowMark = 0.01f;
// In radians, about 63 degrees; a recentre target beyond it is pushed out to a quarter turn and
// then held by the pitch limits.
constexpr float kStickClamp = 1.1f;
// How far the aim forward may turn per frame when smoothing and the state
// gives no property 204 (degrees).
constexpr float kAimSmoothingDefault = 10.0f;
// Mode 4 takes the flat third row when the forward lies this close to vertical.
constexpr float kNearVerticalCos = 0.9659258f;   // cos 15 degrees
constexpr float kStoredVectorMin = 1e-4f;
constexpr uint8_t kUpperBodyKind = kBoneControllerAddedRotation;
constexpr float kUpperBodyTime = 4.0f;
constexpr int32_t kUpperBodyMode = 3;

Vector3 Row(const qel::Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
Vector3 Scaled(const Vector3& v, float k) { return Vector3(v.x * k, v.y * k, v.z * k); }
// Compares exactly, so a tiny vector still counts as set; callers that divide or normalize check
// the length themselves.
bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The pitch of a direction above the horizontal (radians); 0 for zero.
float PitchOf(const Vector3& v) {
    const float flat = std::sqrt(v.x * v.x + v.y * v.y);
    if (flat == 0.0f && v.z == 0.0f) return 0.0f;
    // Needs no unit vector, and a vertical direction needs no special case: (0, 0, 1) gives
    // atan2(1, 0), a quarter turn.
    return std::atan2(v.z, flat);
}

// The turn the pitch follow takes off the target grows from 0 (no heading
// error) to 1 (facing away) along half a cosine.
float FollowWeight(float error) { return 0.5f * (1.0f - std::cos(qel::FloatMin(std::fabs(error), kPi))); }

// The instance's world matrix, or one built from its yaw and position.
qel::Matrix4 BaseMatrix(const Instance* instance) {
    // The fallback carries no pitch or roll: its row 2 is the world up, and its negated row 1 at
    // yaw 0 is (0, -1, 0), the facing direction used below.
    if (instance->boneMatrices != nullptr) return instance->boneMatrices[0];
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    const float s = std::sin(instance->rotation.z), c = std::cos(instance->rotation.z);
    m.m[0][0] = c, m.m[0][1] = s;
    m.m[1][0] = -s, m.m[1][1] = c;
    qel::Matrix4SetTranslation(m, instance->position);
    return m;
}

// Agent 0 supplies the tuning data and receives the yaw and pitch rates, while the aim properties
// are asked of agent 2. Null without state control, so callers must check.
Agent* Locomotion(const Player* p) { return p->m_stateControl != nullptr ? p->m_stateControl->GetAgent(0) : nullptr; }

// A rate per frame unit: 0 on a paused frame rather than a division by 0.
float PerFrame(float change, float frameMultiplier) {
    return frameMultiplier > 0.0f && std::isfinite(frameMultiplier) ? change / frameMultiplier : 0.0f;
}

}  // namespace

// Agent 0's object data wins; the instance's own is the fallback when there is no agent or the
// agent has no data.
const PlayerObjectData* PLAYER_TuningData(const Player* player) {
    if (player == nullptr) return nullptr;
    const Agent* agent = Locomotion(player);
    if (agent != nullptr && agent->objectData != nullptr) return agent->objectData;
    return PLAYER_GetObjectData(player->m_instance);
}

// Answers 0 for no item as well as for an item without use data, so ComputeAimMatrix can pass an
// empty hand straight in. Kind 0 is also what lets its smoothing run.
int32_t INSTANCE_GetWeaponKind(const Instance* instance) {
    if (instance == nullptr) return 0;
    const ItemUseData* use = ITEM_GetUseData(const_cast<Instance*>(instance));
    return use != nullptr ? use->weaponKind : 0;
}

// Returns false without changing a controller when the instance, its animation or processor 0 is
// absent, or when the bone is outside 0..255, the range that fits the byte index.
bool PLAYER_SetBoneController(Instance* instance, int32_t bone, uint8_t kind, const Vector3& value, float time,
                              int32_t mode) {
    if (instance == nullptr || instance->anim == nullptr || bone < 0 || bone > 255) return false;
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    if (processor == nullptr) return false;
    const auto b = static_cast<uint8_t>(bone);
    // The short circuit sets the order: an active controller is reused, an existing one is enabled
    // again, and a new one is added only when both fail.
    if (!processor->IsBoneControllerActive(b, kind) && !processor->EnableBoneController(b, kind) &&
        processor->AddBoneController(b, kind) == nullptr)
        return false;
    // The processor takes the time multiplied by 100, so the 4.0 of UpdateAim becomes 400; a
    // negative or non-finite time becomes 0.
    const float blend = std::isfinite(time) && time > 0.0f ? time * 100.0f : 0.0f;
    if (!processor->BlendBoneControllerTo(b, kind, value, blend)) return false;
    // The mode word rides with the controller for whoever finishes its blend.
    processor->SetRequestValue(b, kind, static_cast<uint32_t>(mode));
    return true;
}

// `out` is left untouched when the property is not found, so callers load their default first:
// UpdateAim starts its kind at -1 and keeps that when agent 2 gives none.
bool Player::GetSCPropertyInt(int32_t property, int32_t* out, int32_t agent) const {
    bool found = false;
    const int32_t v = GetSCPropertyInt(property, agent, &found);
    if (found && out != nullptr) *out = v;
    return found;
}

// Keeps the same rule for `out`: the smoothing limit stays at its 10 degree default unless agent 2
// supplies property 204.
bool Player::GetSCPropertyFloat(int32_t property, float* out, int32_t agent) const {
    bool found = false;
    const float v = GetSCPropertyFloat(property, agent, &found);
    if (found && out != nullptr) *out = v;
    return found;
}

// The result is in -1..1 and is stored in aimAxisY on each path. Locked or disabled input stores 0
// instead of leaving the last value, so an aim does not go on by itself.
float Player::ReadAimAxisY() {
    const bool open = gInputEnabled && (m_flags & kFlagInputLocked) == 0 && gGT.gameMode != kGameModeNoInput;
    float result = 0.0f;
    // A remote player takes its replicated axis and returns here, so this machine's mouse and
    // controller cannot steer it.
    if (const PlayerRemoteController* remote = PlayerRemoteController::Of(m_instance)) {
        const float v = remote->replicatedAim[1];
        result = open && std::isfinite(v) ? qel::FloatClamp(v, -1.0f, 1.0f) : 0.0f;
        aimAxisY = result;
        return result;
    }
    float mouseX = 0.0f, mouseY = 0.0f;
    // The mouse branch is taken only when MouseScreenDirection succeeds; if it fails, the
    // controller axis below is still read.
    if (m_inputSlot >= 0 && open && m_targeting != nullptr &&
        (INPUT_GetMouseState().buttons & kMouseAimButtons) != 0 && m_targeting->MouseScreenDirection(mouseX, mouseY, false)) {
        // Aiming with the mouse: how far the cursor (moved by the mouse with
        // its sensitivity) stands above or below the aim origin's place on
        // screen, the reticle's centre.
        result = qel::FloatClamp(mouseY, -1.0f, 1.0f);
    } else if (m_inputSlot >= 0 && open) {
        const InputController* controller = GetInputController();
        if (controller != nullptr && controller->axisCount > 3) {
            const float v = controller->GetAxisValue(3);
            result = std::isfinite(v) ? qel::FloatClamp(v, -1.0f, 1.0f) : 0.0f;
        }
    }
    // The local controller is given the value even when it is 0, so it also learns that the stick
    // was released.
    if (PlayerLocalController* local = PlayerLocalController::Of(m_instance))
        local->SetAimAxisY(result);
    aimAxisY = result;
    return result;
}

// Runs the aim for one frame and does nothing without an instance or tuning data. The steps depend
// on their order: target and rates are picked first, then the speed, then the clamped move, and
// `lastPitch` is stored last for the next frame's comparison.
void Player::UpdateAim() {
    Instance* instance = m_instance;
    const PlayerObjectData* data = instance != nullptr ? PLAYER_TuningData(this) : nullptr;
    if (data == nullptr) return;
    const float fm = gGT.frameTime;
    const MoveStickFilter* filter = MoveInput();
    if (filter != nullptr) desiredHeading = filter->wantedHeading;

    // 1: the inputs.
    float p = -aim.pitchVector.x;
    const Vector3 cameraForward = Row(CAMERA_GetPlayerCameraTransform(this), 2);
    // Negated to match the sign of `p`: a camera row tipped 20 degrees above the horizontal gives
    // c = -20 degrees.
    const float c = qel::AngleWrapPi(-PitchOf(cameraForward));
    // The limits are kept in degrees and bound `p`, not the stored pitch; the recoil is added
    // after the clamp, so the final pitch can pass them.
    const float lo = static_cast<float>(data->aimPitchLimits[0]) * kDegrees;
    const float hi = static_cast<float>(data->aimPitchLimits[1]) * kDegrees;
    int32_t kind = -1;
    GetSCPropertyInt(kPropertyAimKind, &kind, 2);
    const float recentreThreshold = data->aimRecentreThreshold * kDegrees;

    // 2: a camera that moved far from the stored pitch asks for a recentre.
    if (aim.recentre == 0 && std::fabs(c - aim.recentrePitch) > recentreThreshold) aim.recentre = 1;

    // 3: the pitch follow lowers the target while the body still turns.
    bool turning = false;
    float lowered = c;
    if (data->aimFollowEnable != 0 && std::fabs(p) > static_cast<float>(data->aimFollowThreshold) * kDegrees) {
        const float error = qel::AngleWrapPi(desiredHeading - instance->rotation.z);
        // The error counts twice, as size and as weight: a quarter turn gives 1.571 * 0.5 = 0.785
        // times the factor, a half turn gives 3.142 times the factor.
        const float amount = std::fabs(error) * FollowWeight(error) * data->aimFollowFactor;
        lowered = c - amount;
        // A lowering of 0.01 radians or less does not count as turning, so the target then stays
        // the camera's pitch.
        if (amount > kFollowMark) turning = true;
    }

    // 4: the aim stick.
    bool stickDriven = false;
    float inputSize = 0.0f;
    const uint8_t inputMode = data->aimInputMode;
    if (inputMode >= 3 && inputMode <= 5) {
        inputSize = std::fabs(GetAimAxisY() * GetGameOption(kGameOptionAimSensitivity));
        // Mode 3 is driven by the stick at all times, mode 4 except when the stick rests under
        // kind 21, and mode 5 only while the stick is pushed.
        if (inputMode == 3) stickDriven = true;
        else if (inputMode == 4) stickDriven = !(inputSize <= kSmallAim && kind == kAimKindStickHold);
        else stickDriven = inputSize > kSmallAim;
        // The target choice below tests `turning` before `stickDriven`, so it has to be cleared
        // here for a pushed stick to win over the pitch follow.
        if (inputSize > kSmallAim) turning = false;
    }

    // 5: a pitch set from outside since the last frame is stepped to.
    const float current = aim.pitchVector.x;
    bool stepping = false;
    // The end of this function writes the same value to both fields, so the exact comparison holds
    // unless other code has written pitchVector since.
    if (current != aim.lastPitch) {
        if (aim.pendingStep == 0.0f) aim.pendingStep = current - aim.lastPitch;
        stepping = true;
    }

    // 6: far above the support the list-10 item goes out of sight.
    if (static_cast<float>(data->aimHideThreshold) < -heightSmoother.supportHeight && m_inventory != nullptr)
        m_inventory->SetListInstancesFlag200(kInventoryListHidden, false);

    // 7: the turn-rate triple.
    int32_t triple = kPlayerAimWeaponRates;
    // Picks the index of three consecutive rates: pitch acceleration, top pitch speed and yaw
    // rate. Without a kind, the free rates need the flag clear and a pitch other than 0.
    if (kind == -1) triple = (aim.flags & kPlayerAimWeaponNoKind) == 0 && p != 0.0f ? kPlayerAimFreeRates : kPlayerAimWeaponRates;
    else if (kind >= 22 && kind <= 24) triple = kPlayerAimFreeRates;
    else if (kind == kAimKindHeavy) triple = kPlayerAimHeavyRates;
    float acceleration = data->aimTurnRates[triple];
    float topSpeed = data->aimTurnRates[triple + 1];
    const float yawRate = data->aimTurnRates[triple + 2];

    // 8: the target. No blend position is tracked: a step completes in one
    // frame (r = 1).
    constexpr float r = 1.0f;
    float t = c;
    if (stepping) {
        // With r = 1 the factor is 1: lastPitch 0.1 and pendingStep 0.2 give t = -0.3, the pitch
        // set from outside turned into the sign of `p`.
        t = -(aim.lastPitch + (0.5f + 0.5f * r) * aim.pendingStep);
        acceleration = topSpeed = kStepRate;
    } else if (turning) {
        t = lowered;
    } else if (stickDriven) {
        if (aim.recentre == 0) {
            // Without a recentre the stick mode holds the pitch: target and `p` are equal and the
            // top speed is 0, so the speed below becomes 0 too.
            acceleration = topSpeed = 0.0f;
            t = p;
        } else {
            // The heading is folded to 0..pi and mapped linearly: 0 gives lo, a quarter turn gives
            // 0 and a half turn gives -lo. With lo = -40 degrees, a heading of 45 degrees gives
            // -20.
            float y = GetFacingHeadingWrapped(filter);
            if (y > kPi) y = kTwoPi - y;
            t = lo * (1.0f - y / kHalfPi);
            if (std::fabs(t) > kStickClamp) t = t < 0.0f ? -kHalfPi : kHalfPi;
            acceleration = data->aimTurnRates[kPlayerAimRecentreRates];
            topSpeed = data->aimTurnRates[kPlayerAimRecentreRates + 1];
        }
    }

    // 9: the pitch speed and the bounds it may reach: the target, never
    // past the pitch limits.
    float lower = lo, upper = hi;
    if (t > p) {
        // The speed builds on last frame's value, so a reversal first has to brake through 0. From
        // rest, acceleration 8 and top speed 32 take four frames at frame time 1.
        aim.pitchSpeed = qel::FloatMin(aim.pitchSpeed + acceleration * fm, topSpeed);
        upper = qel::FloatMin(t, hi);
    } else if (t < p) {
        aim.pitchSpeed = qel::FloatMax(aim.pitchSpeed - acceleration * fm, -topSpeed);
        lower = qel::FloatMax(t, lo);
    } else {
        float speed = 0.0f;
        if (inputMode == 1 || inputMode == 4) {
            const bool drop = kind != kAimKindStickHold && (aim.flags & kPlayerAimWeaponNoKind) != 0 && inputSize <= kSmallAim;
            speed = drop ? 0.0f : topSpeed;
        } else if (inputMode == 2 || inputMode == 5) {
            speed = topSpeed;
        }
        // On target the speed is set outright rather than accelerated; it takes the sign of `p`,
        // and the bounds stay the full pitch limits.
        aim.pitchSpeed = p == 0.0f ? 0.0f : (p > 0.0f ? speed : -speed);
    }

    // 10: the body turns to the wanted heading.
    Agent* agent = Locomotion(this);
    const float yawBefore = instance->rotation.z;
    float yaw = yawBefore;
    qel::AngleApproach(yaw, desiredHeading, yawRate * kTurnUnit * fm);
    instance->rotation.z = yaw;
    // The difference is wrapped so that crossing the seam stays a small turn: from 3.1 to -3.1 is
    // 0.083 radians, not -6.2.
    if (agent != nullptr) agent->motion.yawRate = PerFrame(qel::AngleWrapPi(yaw - yawBefore), fm);

    // 11: the pitch moves.
    p += aim.pitchSpeed * kTurnUnit * fm;
    // The bound on the moving side is the target, which prevents overshoot: p = 0.10 with target
    // 0.12 and a move of 0.05 ends at 0.12.
    p = qel::FloatClamp(p, lower, upper);

    // 12: the recoil kick from the proxy's offset, and its decay.
    const Vector3 offset(proxyOffset.x, proxyOffset.y, proxyOffset.z);
    // A zero offset skips the kick but not the decay below, so an earlier recoil still runs out.
    if (!IsZero(offset)) {
        const float length = qel::Vector3Length(offset);
        // The angle above or below the horizontal; offsets steeper than the cone give no kick. The
        // clamp keeps rounding from handing asin a value above 1.
        const float elevation = std::asin(qel::FloatClamp(std::fabs(offset.z) / length, 0.0f, 1.0f));
        if (elevation < data->recoilKickCone * kDegrees) {
            Vector3 forward;
            // This builds and caches the aim frame if nothing has asked for it yet this gameplay
            // frame, so it comes from the pose before this update's bend.
            GetAimForward(forward);
            const Vector3 unit = Scaled(offset, 1.0f / length);
            const float dot = qel::Vector3Dot(forward, unit);
            // Only an offset pointing against the aim kicks. With scale 0.2, dot -0.5 and the
            // offset behind the body's facing, the recoil is -0.1.
            if (dot < 0.0f) {
                const Vector3 facing = Scaled(Row(BaseMatrix(instance), 1), -1.0f);
                const float side = qel::Vector3Dot(facing, offset);
                aim.recoil = std::fabs(data->recoilKickScale) * std::fabs(dot) * (side < 0.0f ? -1.0f : 1.0f);
                if (std::acos(qel::FloatClamp(dot, -1.0f, 1.0f)) >= recentreThreshold) {
                    // Taking the present camera pitch as the new reference means step 2 asks for a
                    // recentre only after the camera moves past the threshold from here.
                    aim.recentre = 0;
                    aim.recentrePitch = c;
                }
            } else {
                aim.recoil = 0.0f;
            }
        }
    }
    aim.recoil *= fm * (1.0f / 30.0f) * data->recoilDecay;
    // Written as a negated >= so that a NaN is also reset to 0; a plain < would let it through
    // into the pitch.
    if (!(std::fabs(aim.recoil) >= kPlayerRecoilCut)) aim.recoil = 0.0f;

    // 13: the aim pitch the upper body takes.
    const float out = -(p + aim.recoil);
    // The rate is measured from the pitch found at the start of the frame and includes the recoil.
    if (agent != nullptr) agent->motion.pitchRate = PerFrame(out - current, fm);
    aim.pitchVector = qel::Vector4(out, 0.0f, 0.0f, 0.0f);
    // A step ends once its blend has run (at once while r is 1).
    if (!stepping || r >= 1.0f) {
        aim.lastPitch = out;
        aim.pendingStep = 0.0f;
    }

    // 14: the upper body bends.
    PLAYER_SetBoneController(instance, data->upperBodyBone, kUpperBodyKind,
                             Vector3(aim.pitchVector.x, aim.pitchVector.y, aim.pitchVector.z), kUpperBodyTime,
                             kUpperBodyMode);
}

void Player::ComputeAimMatrix(qel::Matrix4& out) {
    // The first call in a gameplay frame decides the result; a change of aim mode, aim point or
    // pose after it shows only in the next frame.
    if (aim.frameStamp == gGT.gameplayFrameCounter) {
        out = aimFrame;
        return;
    }
    Instance* instance = m_instance;
    // Leaves the stamp and the cached frame alone, so the identity given here is not kept as this
    // frame's aim.
    if (instance == nullptr) {
        qel::Matrix4SetIdentity(out);
        return;
    }
    const qel::Matrix4 base = BaseMatrix(instance);
    const Vector3 position = Row(base, 3);
    const int32_t weaponKind = INSTANCE_GetWeaponKind(GetCurrentItemInstance(false));
    const Vector3 plain = Scaled(Row(base, 1), -1.0f);

    Vector3 f = Row(base, 2);
    bool chosen = false;
    // Weapon kind 2 aims at the aim point whatever the aim mode says. If the point lies on the
    // player's position there is no direction, and the mode decides after all.
    if (weaponKind == kWeaponKindAimPoint) {
        Vector3 toward = aimPoint - position;
        if (qel::Vector3CanNormalize(toward)) {
            qel::Vector3Normalize(toward);
            f = toward;
            chosen = true;
        }
    }
    if (!chosen) {
        switch (m_aimMode) {
        case 1: f = plain; break;
        case 2: {
            Vector3 line = aimPoint - position;
            // The comma expression normalizes `line` in place and then yields it; without a
            // positive aim distance the plain facing is used.
            f = aimDistance > 0.0f && qel::Vector3CanNormalize(line) ? (qel::Vector3Normalize(line), line) : plain;
            break;
        }
        case 3: {
            Vector3 stored(aim.storedVector.x, aim.storedVector.y, aim.storedVector.z);
            if (qel::Vector3Length(stored) > kStoredVectorMin) {
                qel::Vector3Normalize(stored);
                f = stored;
            } else {
                f = plain;
            }
            break;
        }
        case 4: {
            f = plain;
            // Within 15 degrees of straight up or down the facing gives no usable heading, so row
            // 2 flattened to the ground replaces it. If that has no length either, the plain
            // facing stays.
            if (std::fabs(f.z) > kNearVerticalCos) {
                Vector3 flat = Row(base, 2);
                flat.z = 0.0f;
                if (qel::Vector3CanNormalize(flat)) {
                    qel::Vector3Normalize(flat);
                    f = flat;
                }
            }
            break;
        }
        default: break;
        }
    }
    if (qel::Vector3CanNormalize(f)) qel::Vector3Normalize(f);
    else f = Vector3(0.0f, -1.0f, 0.0f);

    // Smoothing turns the last forward toward the new one by at most the
    // frame's share of the largest turn.
    if (aim.smoothing != 0 && !IsZero(aim.previousForward) && weaponKind == 0) {
        float largest = kAimSmoothingDefault;
        GetSCPropertyFloat(kPropertyAimSmoothing, &largest, 2);
        // With the default at frame time 1, a new forward 30 degrees away is reached in three
        // frames of 10 degrees.
        const float most = largest * gGT.frameTime * kDegrees;
        const float angle = std::acos(qel::FloatClamp(qel::Vector3Dot(aim.previousForward, f), -1.0f, 1.0f));
        Vector3 axis;
        qel::Vector3Cross(axis, aim.previousForward, f);
        // Exactly opposite directions have no cross product to turn about, so the forward then
        // jumps to the new one at once.
        if (angle > most && qel::Vector3CanNormalize(axis)) {
            qel::Vector3Normalize(axis);
            qel::Quat turn;
            qel::QuatFromAxisAngle(turn, axis, most);
            Vector3 turned;
            qel::QuatRotateVector(turn, turned, aim.previousForward);
            if (qel::Vector3CanNormalize(turned)) {
                qel::Vector3Normalize(turned);
                f = turned;
            }
        }
    }

    // The frame round f and the world up; a forward along the up axis
    // takes the base's first row as its right.
    const Vector3 up(0.0f, 0.0f, 1.0f);
    Vector3 right;
    // For the forward (0, -1, 0) this gives right = (1, 0, 0), and the second cross product then
    // gives (0, 0, 1) as the frame's up.
    qel::Vector3Cross(right, up, f);
    if (!qel::Vector3CanNormalize(right)) right = Row(base, 0);
    if (qel::Vector3CanNormalize(right)) qel::Vector3Normalize(right);
    else right = Vector3(1.0f, 0.0f, 0.0f);
    Vector3 frameUp;
    qel::Vector3Cross(frameUp, f, right);
    if (qel::Vector3CanNormalize(frameUp)) qel::Vector3Normalize(frameUp);

    // Starting from identity keeps the fourth column at 0, 0, 0, 1, since the loop writes only
    // three columns of each row.
    qel::Matrix4SetIdentity(aimFrame);
    const Vector3 rows[4] = {right, frameUp, f, position};
    for (int32_t i = 0; i < 4; ++i) {
        aimFrame.m[i][0] = rows[i].x;
        aimFrame.m[i][1] = rows[i].y;
        aimFrame.m[i][2] = rows[i].z;
    }
    // Stores the smoothed forward, so the next turn continues from what callers were given. It is
    // kept with smoothing off too, so switching it on starts from the current aim.
    aim.previousForward = f;
    aim.frameStamp = gGT.gameplayFrameCounter;
    out = aimFrame;
}

void Player::GetAimForward(Vector3& out) {
    qel::Matrix4 m;
    ComputeAimMatrix(m);
    out = Row(m, 2);
}

// `player` must not be null, while `mouseAim` may be; when given, it is written on both paths.
float PLAYER_AimStickLength(Player* player, bool* mouseAim) {
    const InputController* controller = player->GetInputController();
    // Aiming with the mouse (not in pad mode) while the mouse moved or one of
    // its buttons is held reads as a full-speed aim.
    const bool mouse = player->IsInputEnabled() && controller != nullptr && INPUT_GetModeFlags().gamepadMode == 0 &&
                       (INPUT_GetModeFlags().mouseMoved != 0 ||
                        controller->AnyButtonFromSourcesInState(kButtonHeld, kInputSourceMouse));
    if (mouseAim != nullptr) *mouseAim = mouse;
    if (mouse) return kAimSpeedMouse;
    const float x = player->GetAimAxisX(), y = player->GetAimAxisY();
    // The length is not cut to 1: full deflection on both axes gives about 1.41, while (0.6, 0.8)
    // gives 1.
    return std::sqrt(x * x + y * y);
}
