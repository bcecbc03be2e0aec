#include "game/player/player_heading.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_setup.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"

float g_playerTurnAnimMaxRate = 0.5f;

namespace {

constexpr float kTwoPi = static_cast<float>(qel::kTwoPi);
constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kTurnDone = 0.001f;
constexpr float kHalfTurnRounding = 1e-5f;
constexpr float kSideAngleLow = 0.349066f;
constexpr float kSideAngleHigh = 2.79253f;
constexpr float kDefaultTargetRate = 256.0f;
constexpr uint8_t kModeByteSecondTurnSpeed = 0x40;

const PlayerObjectData* Data(const Player* p) { return PLAYER_TuningData(p); }

// One step of the mode's rate this update (radians).
float Step(const Player* p) { return p->heading.turnRate * gGT.frameTime * kTwoPi / 4096.0f; }

// A rate of 0 takes the default (none when `fallback` is 0).
void DefaultRate(Player* p, float fallback) {
    if (p->heading.turnRate == 0.0f) p->heading.turnRate = fallback;
}

// The object's own turn rate, the 16-bit value the ground speed shares.
float ObjectTurnRate(const Player* p) {
    const PlayerObjectData* d = Data(p);
    return d != nullptr ? static_cast<float>(d->maxMoveSpeed) : 0.0f;
}

bool StickIdle(const Player* p) {
    const MoveStickFilter* f = p->MoveInput();
    const float magnitude = f != nullptr ? f->magnitude : 0.0f;
    return magnitude == 0.0f && p->heading.inputAngle == 0.0f;
}

float StickMagnitude(const Player* p) {
    const MoveStickFilter* f = p->MoveInput();
    return f != nullptr ? f->magnitude : 0.0f;
}

// Moves the yaw toward `wanted` by one step the shorter way.
void Approach(Player* p, float wanted) {
    Instance* instance = p->m_instance;
    float yaw = instance->rotation.z;
    qel::AngleApproach(yaw, wanted, Step(p));
    instance->rotation.z = yaw;
}

float HeadingToward(const Player* p, const qel::Vector4& point) {
    return qel::Vector3YawFromTo(p->m_instance->position, qel::Vector3(point.x, point.y, point.z));
}

Agent* Locomotion(const Player* p) {
    return p->m_stateControl != nullptr ? p->m_stateControl->GetAgent(0) : nullptr;
}

// The facing record: the stick's angle from the facing and the heading it
// asks for, both as the stick's world heading gives them (the camera's or the
// markup frame's view of the stick), which the direction conditions and the
// air steering read too: a turn a condition starts toward the stick ends
// where that condition sees the stick ahead.
void RefreshFacing(Player* p) {
    const MoveStickFilter* f = p->MoveInput();
    if (f == nullptr) {
        p->heading.inputAngle = 0.0f;
        return;
    }
    p->heading.inputAngle = f->magnitude != 0.0f ? f->AngleB() : 0.0f;
    p->heading.inputHeading = f->stickWorldHeading;
}

// The ground-truth matrix for the pushes: the reference segment's, else the
// world matrix; null without bone matrices.
const qel::Matrix4* SegmentMatrix(const Player* player, const Instance* instance) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return nullptr;
    const int32_t count = INSTANCE_GetBoneCount(instance);
    const int32_t bone = player->referenceBone >= 0 && player->referenceBone < (count > 0 ? count : 1)
                             ? player->referenceBone
                             : 0;
    return &instance->boneMatrices[bone];
}

// The decay factor of an impulse's value code.
float DecayFactor(float value) {
    if (value <= 1.0f) return value;
    if (value <= 4096.0f) return 1.0f - value / 4096.0f;
    return 1.0f;
}

bool IsZero(const qel::Vector4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Adds the pushes: `turned` names the impulse kind that goes through the
// segment matrix; its part is collected apart so the local sum can flip it.
void SumPushes(Player* player, Instance* instance, qel::Vector3& out, PlayerPush* pushes, int32_t count,
               uint32_t turned, bool flipTurnedY) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (pushes == nullptr || count <= 0) return;
    const qel::Matrix4* segment = SegmentMatrix(player, instance);
    qel::Vector3 plain(0.0f, 0.0f, 0.0f), segmentPart(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i) {
        PlayerPush& push = pushes[i];
        if (push.kind == 0 || push.value == 0.0f || IsZero(push.vector)) continue;
        const qel::Vector3 v(push.vector.x, push.vector.y, push.vector.z);
        if (push.kind == kPlayerPushShove) {
            plain = plain + v;
            push.value -= 1.0f;
            if (push.value <= 0.0f) push.value = 0.0f;
            continue;
        }
        if (push.kind != kPlayerPushImpulse && push.kind != kPlayerPushSegmentImpulse) continue;
        if (push.kind == turned && segment != nullptr) {
            qel::Vector3 w;
            qel::Matrix4TransformVector(w, *segment, v);
            segmentPart = segmentPart + w;
        } else {
            plain = plain + v;
        }
        const float k = DecayFactor(push.value);
        push.vector = qel::Vector4(push.vector.x * k, push.vector.y * k, push.vector.z * k, push.vector.w);
        if (IsZero(push.vector)) push.value = 0.0f;
    }
    if (flipTurnedY) segmentPart.y = -segmentPart.y;
    out = plain + segmentPart;
}

}  // namespace

float PLAYER_HeadingDifference(float a, float b) { return qel::AngleWrapPi(a - b); }

void Player::SetFacingMode(int32_t mode) {
    // An interrupted paced turn would otherwise hand its rate to the next
    // mode, which takes a rate of 0 as the call for its own.
    if (mode != facingMode || mode == 0) heading.turnRate = 0.0f;
    if (mode == 0) heading.turnTarget = 0.0f;
    facingMode = mode;
}

void PLAYER_TurnToHeading(Player* player, float heading) {
    DefaultRate(player, kDefaultTargetRate);
    if (player->m_instance->rotation.z == heading) return;
    Approach(player, heading);
}

void PLAYER_TurnToInput(Player* player) {
    if (StickIdle(player)) return;
    DefaultRate(player, ObjectTurnRate(player));
    Instance* instance = player->m_instance;
    instance->rotation.z = qel::AngleWrapTwoPi(instance->rotation.z);
    Approach(player, player->heading.inputHeading);
}

void PLAYER_TurnFromInput(Player* player) {
    if (StickIdle(player)) return;
    DefaultRate(player, ObjectTurnRate(player));
    Approach(player, qel::AngleWrapPi(player->heading.inputHeading + kPi));
}

void PLAYER_TurnToTargetHeading(Player* player) {
    PlayerHeading& h = player->heading;
    Instance* instance = player->m_instance;
    if (std::fabs(PLAYER_HeadingDifference(instance->rotation.z, h.turnTarget)) > kTurnDone) {
        Approach(player, h.turnTarget);
        h.inputAngle = PLAYER_HeadingDifference(instance->rotation.z, h.inputHeading);
    } else {
        h.turnRate = 0.0f;
    }
}

void PLAYER_TurnByAmount(Player* player) {
    PlayerHeading& h = player->heading;
    if (!(std::fabs(h.turnTarget) > kTurnDone)) {
        h.turnRate = 0.0f;
        return;
    }
    Instance* instance = player->m_instance;
    const float step = Step(player);
    float yaw = instance->rotation.z;
    qel::AngleApproach(yaw, yaw + h.turnTarget, step);
    instance->rotation = qel::Vector3(instance->rotation.x, instance->rotation.y, yaw, 0.0f);
    if (std::fabs(h.turnTarget) <= step) {
        h.turnTarget = 0.0f;
    } else {
        h.turnTarget -= h.turnTarget > 0.0f ? step : -step;
    }
}

void PLAYER_TurnFromSideInput(Player* player) {
    const float a = std::fabs(player->heading.inputAngle);
    if (!(StickMagnitude(player) > 0.0f) || !(a > kSideAngleLow && a < kSideAngleHigh)) return;
    Approach(player, player->heading.inputHeading + kPi);
}

void PLAYER_TurnInPlace(Player* player, float heading) {
    DefaultRate(player, ObjectTurnRate(player));
    Instance* instance = player->m_instance;
    const float w = qel::AngleWrapTwoPi(instance->rotation.z);
    const float wanted = StickMagnitude(player) > kPlayerStickEpsilon ? heading : HeadingToward(player, player->heading.turnPoint);
    const float d = qel::AngleWrapPi(wanted - w);
    const float step = Step(player);
    if (d == 0.0f || std::fabs(d) < step) {
        instance->rotation.z = qel::AngleWrapTwoPi(wanted);
        return;
    }
    // A heading straight behind is as near one way as the other; rounding
    // alone must not choose, or a wanted heading that follows the body (the
    // stick held back) flips the turn every frame: it goes the way of the
    // wrapped half turn.
    const float sense = kPi - std::fabs(d) <= kHalfTurnRounding ? 1.0f : qel::FloatSign(d);
    instance->rotation.z = qel::AngleWrapTwoPi(w + sense * step);
}

void PLAYER_TurnInPlaceAway(Player* player) { PLAYER_TurnInPlace(player, player->heading.inputHeading + kPi); }

void PLAYER_SmoothTurn(Player* player) {
    PlayerHeading& h = player->heading;
    Agent* agent = Locomotion(player);
    Instance* instance = player->m_instance;
    if (h.inputAngle != 0.0f || h.inputHeading != 0.0f) {
        const PlayerObjectData* d = Data(player);
        if ((agent == nullptr || agent->current == nullptr || h.turnRate == 0.0f) && d != nullptr)
            h.turnRate = d->smoothTurnSpeeds[(player->moveModeByte & kModeByteSecondTurnSpeed) != 0 ? 1 : 0];
        const float before = instance->rotation.z;
        Approach(player, h.inputHeading);
        if (agent != nullptr)
            agent->motion.turnRateValue =
                gGT.frameTime > 0.0f ? PLAYER_HeadingDifference(instance->rotation.z, before) / gGT.frameTime : 0.0f;
    } else {
        h.turnRate = 0.0f;
    }
    // The spine bends with the look record while the smooth turn runs.
    const PlayerObjectData* d = Data(player);
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    if (d == nullptr || processor == nullptr || d->steeringBone < 0 || d->steeringBone > 255) return;
    const auto bone = static_cast<uint8_t>(d->steeringBone);
    if (!processor->IsBoneControllerActive(bone, kBoneControllerAddedRotation) &&
        !processor->EnableBoneController(bone, kBoneControllerAddedRotation))
        processor->AddBoneController(bone, kBoneControllerAddedRotation);
    const qel::Vector3 look(player->lookAt.values[0], player->lookAt.values[1], 0.0f);
    processor->BlendBoneControllerTo(bone, kBoneControllerAddedRotation, look, 0.0f);
}

const PlayerTurnAnimEntry* PLAYER_FindTurnAnimEntry(const PlayerObjectData* data, uint32_t anim, uint32_t frame) {
    if (data == nullptr || data->turnAnimTable.IsNull()) return nullptr;
    // The load check has seen the terminator inside the object.
    for (const qel::Ref32<PlayerTurnAnimEntry>* at = data->turnAnimTable.Get(); !at->IsNull(); ++at) {
        const PlayerTurnAnimEntry* e = at->Get();
        if (e->anim != anim) continue;
        const bool inside = e->firstFrame <= e->lastFrame ? frame >= e->firstFrame && frame <= e->lastFrame
                                                          : frame >= e->firstFrame || frame <= e->lastFrame;
        if (inside) return e;
    }
    return nullptr;
}

float PLAYER_AnimTurnRate(Player* player, float angle, float largest) {
    const PlayerObjectData* data = Data(player);
    Instance* instance = player->m_instance;
    if (player->facingMode != 12 || data == nullptr || data->turnAnimTable.IsNull() || instance->anim == nullptr) return 0.0f;
    const AnimProcessor* processor = instance->anim->GetProcessor(0);
    const AnimationData* animation = processor != nullptr ? processor->GetCurrentAnimData() : nullptr;
    if (animation == nullptr || animation->frameTime == 0) return 0.0f;
    const auto frame = static_cast<uint32_t>(processor->GetCurrentAnimTime() / static_cast<float>(animation->frameTime));
    const PlayerTurnAnimEntry* e =
        PLAYER_FindTurnAnimEntry(data, static_cast<uint32_t>(processor->GetCurrentAnimIndex()), frame);
    if (e == nullptr) return 0.0f;
    const uint32_t end = std::min<uint32_t>(e->lastFrame + 1u, animation->keyCount);
    const uint32_t framesLeft = end - frame;   // modulo 2^32 when the frame is past the end
    const float rate = processor->GetPlaybackRate();
    const float timeLeft = rate > 0.0f ? static_cast<float>(framesLeft) / rate : 0.0f;
    if (!(timeLeft > 0.0f)) return 0.0f;
    return qel::FloatMin(std::fabs(angle) / timeLeft, largest);
}

void PLAYER_TurnWithAnimation(Player* player) {
    PlayerHeading& h = player->heading;
    const float angle = PLAYER_HeadingDifference(h.inputHeading, h.turnTarget);
    const float step = gGT.frameTime * PLAYER_AnimTurnRate(player, angle, g_playerTurnAnimMaxRate);
    if (step == 0.0f) return;
    const float old = h.turnTarget;
    qel::AngleApproach(h.turnTarget, h.inputHeading, step);
    const float f = PLAYER_HeadingDifference(h.turnTarget, old);
    Instance* instance = player->m_instance;
    float yaw = instance->rotation.z;
    qel::AngleApproach(yaw, yaw + f, step);
    player->TurnToward(yaw, kTwoPi);
}

int32_t PLAYER_UpdateHeading(Player* player) {
    if (player == nullptr || player->m_instance == nullptr) return 0;
    player->analogTrigger = player->GetAnalogTrigger();
    RefreshFacing(player);
    PlayerHeading& h = player->heading;
    const int32_t answer = h.inputAngle != 0.0f ? kPlayerHeadingTurning : 0;
    if (player->facingOverride != 0 || player->facingMode == 0) {
        // The state control's turn takes the heading; its states steer.
        Agent* agent = Locomotion(player);
        if (h.inputAngle != 0.0f && agent != nullptr) PLAYER_TurnTowards(agent, h.inputHeading);
        return answer;
    }
    switch (player->facingMode) {
    case 1: PLAYER_TurnToInput(player); break;
    case 2:
    case 6: player->UpdateAim(); break;
    case 3: {
        Instance* target = player->m_targeting != nullptr ? player->m_targeting->GetTarget() : nullptr;
        if (target != nullptr) PLAYER_TurnToHeading(player, qel::Vector3YawFromTo(player->m_instance->position, target->position));
        break;
    }
    case 4: PLAYER_TurnToHeading(player, HeadingToward(player, h.facePoint)); break;
    case 5: PLAYER_TurnToHeading(player, h.facePoint.z); break;
    case 7: h.turnRate = 0.0f; break;
    case 8: PLAYER_SmoothTurn(player); break;
    case 9: PLAYER_TurnToTargetHeading(player); break;
    case 10: PLAYER_TurnByAmount(player); break;
    case 12: PLAYER_TurnWithAnimation(player); break;
    case 13: PLAYER_TurnFromInput(player); break;
    case 14: PLAYER_TurnFromSideInput(player); break;
    case 16: PLAYER_TurnInPlace(player, h.inputHeading); break;
    case 17: PLAYER_TurnInPlaceAway(player); break;
    default: break;   // 11 and 15 hold the heading
    }
    return answer;
}

void PLAYER_SumPushesWorld(Player* player, Instance* instance, qel::Vector3& out, PlayerPush* pushes, int32_t count) {
    SumPushes(player, instance, out, pushes, count, kPlayerPushImpulse, false);
}

void PLAYER_SumPushesLocal(Player* player, Instance* instance, qel::Vector3& out, PlayerPush* pushes, int32_t count) {
    SumPushes(player, instance, out, pushes, count, kPlayerPushSegmentImpulse, true);
}

// The state names the heading; the facing mode turns toward it each update:
// mode 9 takes it as its target at the pace the turn started with, mode 14
// paces its stick turn the same way, and modes 16 and 17 face it while the
// stick rests. Mode 13 and the rest follow the stick or the
// movement and only keep the target.
qel::Vector3 g_scSteeringVector;

void ANIM_SetSteeringVector(const qel::Vector4& vector) {
    g_scSteeringVector = qel::Vector3(vector.x, vector.y, vector.z);
}

namespace {

// How far ahead the resting stick's point is put for the on-the-spot turns.
constexpr float kTurnPointReach = 100.0f;

// The pace the state's turn started with (1/4096 turn per frame); 0 (none,
// or not a usable number) leaves the mode's rate as it is.
float TurnPace(const Player* player) {
    const float pace = player->m_turnDuration;
    return std::isfinite(pace) && pace > 0.0f ? pace : 0.0f;
}

}  // namespace

void PLAYER_TurnTowards(Agent* agent, float heading) {
    Player* player = agent->player;
    if (player == nullptr || !std::isfinite(heading)) return;
    const float target = qel::AngleWrapPi(heading);
    player->m_turnTargetHeading = target;
    // The animation graph steers toward the heading, seen from the body.
    if (Instance* instance = player->m_instance) {
        qel::Vector3 want;
        qel::Vector3FromHeading(want, target);
        qel::Quat q;
        qel::QuatFromEuler(q, instance->rotation);
        const qel::Vector3 local = qel::QuatRotated(qel::QuatConjugated(q), want);
        ANIM_SetSteeringVector(qel::Vector4(local.x, local.y, local.z, 0.0f));
    }
    PlayerHeading& h = player->heading;
    switch (player->facingMode) {
    case kFacingTurnToMove: {
        h.turnTarget = target;
        const float rate = TurnPace(player);
        if (rate > 0.0f) h.turnRate = rate;
        break;
    }
    case kFacingPivot:
        if (h.turnRate == 0.0f) h.turnRate = TurnPace(player);
        break;
    case kFacingInPlaceToward:
    case kFacingInPlaceAway:
        if (player->m_instance != nullptr) {
            qel::Vector3 ahead;
            qel::Vector3FromHeading(ahead, target);
            const qel::Vector3& at = player->m_instance->position;
            h.turnPoint = qel::Vector4(at.x + ahead.x * kTurnPointReach, at.y + ahead.y * kTurnPointReach, at.z, 0.0f);
        }
        break;
    default: break;
    }
}
