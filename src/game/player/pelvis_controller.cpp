// The pelvis lean and foot-lock correction, and the spine bend.
#include "game/player/pelvis_controller.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "anim/limb_lock_controller.h"
#include "core/math/euler.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "game/player/player_accessors.h"

namespace {

// The weight moves by this much per unit of gGT.frameTime, so a full blend between 0 and 1 takes 5
// of those units in either direction.
constexpr float kWeightRate = 0.2f;
// A lean within 0.01 radians of zero counts as none, and Update then uses the rest rotation
// unchanged.
constexpr float kLeanTouch = 0.01f;
// While blending out, one update removes at most a third of the vertical offset. However long the
// frame, the factor stays at 0.67 or more, so the offset cannot change sign.
constexpr float kDecayCap = 0.33f;
constexpr int32_t kPropertySmoothing = 44;
constexpr int32_t kPropertyGain = 46;
constexpr float kSpineFadeTime = 300.0f;
constexpr float kDefaultSpineWeights[3] = {0.5f, 0.3f, 0.2f};

// The object data the player's state control runs on.
const PlayerObjectData* DataOf(const Player* player) {
    // The data comes through agent 0 of the state control, not through the instance. A missing
    // link gives null, and each caller supplies its own default for that.
    if (player == nullptr || player->m_stateControl == nullptr) return nullptr;
    const Agent* body = player->m_stateControl->GetAgent(0);
    return body != nullptr ? body->objectData : nullptr;
}

float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

qel::Vector3 Row(const qel::Matrix4& m, int32_t r) { return qel::Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

uint32_t PelvisCallback(BoneController*, AnimLocalPose&, qel::Matrix4&, qel::Matrix4& boneMatrix, uintptr_t data) {
    // Update reads the animated pose and writes the result to the same matrix, so it gets a copy
    // as input. `data` is the controller's address as Enable registered it, so the controller must
    // not move while the callback is installed.
    const qel::Matrix4 input = boneMatrix;
    return reinterpret_cast<PelvisController*>(data)->Update(input, boneMatrix);
}

AnimProcessor* BodyProcessor(const Player* player) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

float TuningOr(const Player* player, int32_t id, float fallback) {
    const Agent* body = player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0)
                                                                               : nullptr;
    // A property that reads 0 counts as unset, so it cannot force the value to zero: with the
    // property at 0 and a fallback of 1.5 the answer is 1.5.
    float value = 0.0f;
    if (body != nullptr && body->IsActive() && body->ReadFloatProperty(id, &value) && value != 0.0f) return value;
    return fallback;
}

// The foot lock's wanted offset along `a`; false when the lock is gone.
bool FootLockOffset(const PelvisController& c, const qel::Vector3& bonePosition, const qel::Vector3& a, float& wanted) {
    // The caller has already checked that there is a player and that footLockMode is not 0. Mode 1
    // maps to lock index 0 and mode 2 to index 1.
    const Player* player = c.player;
    const int32_t index = c.footLockMode - 1;
    if (player->m_limbLocks == nullptr || index >= player->m_limbLockCount) return false;
    const qel::GenericLimbLockController* lock = player->m_limbLocks[index];
    if (lock == nullptr || !lock->IsLocked()) return false;
    const qel::Vector3& p = lock->GetLockPosition();
    // Signed distance from the pelvis bone to the lock position, measured along `a` alone;
    // sideways distance does not count.
    const float d = Dot(qel::Vector3(p.x - bonePosition.x, p.y - bonePosition.y, p.z - bonePosition.z), a);
    const PlayerObjectData* data = DataOf(player);
    const float ground = data != nullptr ? data->pelvisGroundOffset : 0.0f;
    const float gain = PelvisTuning::GetGain(player);
    // Mode 1 can give only zero or a negative offset, mode 2 only zero or a positive one. With d =
    // -30, ground 5 and gain 1, mode 1 gives -35, while mode 2 gets -25 and clamps it to 0.
    if (c.footLockMode == 1) {
        wanted = std::fmin((d - ground) * gain, 0.0f);
    } else {
        wanted = std::fmax((d + ground) * gain, 0.0f);
    }
    return true;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// Starting clears enableRequest and the weight, so the callback leaves the bone alone until
// enableRequest is set. Calling this while active changes nothing, not even the pending reset.
void PelvisController::Enable(bool force) {
    if (active != 0) return;
    if (force) resetPending = 0;
    if (resetPending != 0) return;
    leanAngle = verticalOffset = weight = smoothing = 0.0f;
    active = 1;
    enableRequest = 0;
    firstFrame = 1;
    footLockMode = 0;
    restRotation = rotation = qel::kQuatIdentity;
    offset = restPosition = qel::Vector3(0.0f, 0.0f, 0.0f);
    AnimProcessor* processor = BodyProcessor(player);
    if (processor == nullptr) return;
    // An active controller is reused, then an existing one is enabled again, and only when both
    // fail is a new one added, so repeated activations do not pile up controllers on the bone.
    if (!processor->IsBoneControllerActive(bone, kCallbackKind) && !processor->EnableBoneController(bone, kCallbackKind))
        processor->AddBoneController(bone, kCallbackKind);
    processor->SetBoneControllerCallback(bone, kCallbackKind, &PelvisCallback, reinterpret_cast<uintptr_t>(this));
}

void PelvisController::SetLeanAngle(float angle) {
    // A NaN lean would reach the bone as a NaN rotation: it leans nothing.
    if (!std::isfinite(angle)) angle = 0.0f;
    // Enable zeroes leanAngle, so it has to run before the angle is stored. A zero angle does not
    // activate the controller.
    if (active == 0 && angle != 0.0f) Enable(false);
    leanAngle = angle;
}

uint32_t PelvisController::Update(const qel::Matrix4& input, qel::Matrix4& output) {
    const float dt = gGT.frameTime;
    // The weight ramps linearly and is held to 0..1. At 0.9, with a frame time of 1, blending in
    // would reach 1.1 and stops at 1.
    weight = enableRequest != 0 ? std::fmin(weight + dt * kWeightRate, 1.0f) : std::fmax(weight - dt * kWeightRate, 0.0f);
    // Leaving here keeps firstFrame set, so the rest pose is taken on the first update that has
    // some weight, not at activation.
    if (weight == 0.0f) return kLeaveBone;

    qel::Quat inputRotation;
    qel::QuatFromMatrix4(inputRotation, input);
    const qel::Vector3 inputPosition = Row(input, 3);
    AnimProcessor* processor = BodyProcessor(player);
    const qel::Matrix4* bones = processor != nullptr ? processor->CurrentBoneMatrices() : nullptr;
    // The position is read from matrixBone in the processor's current matrices, which may be a
    // different index from the controlled bone; without matrices the input's own position serves.
    const qel::Vector3 bonePosition = bones != nullptr ? Row(bones[matrixBone], 3) : inputPosition;
    if (firstFrame != 0) {
        restPosition = bonePosition;
        restRotation = inputRotation;
        firstFrame = 0;
    }

    // The rotation is rebuilt from the rest rotation each update, so a constant lean does not
    // accumulate from frame to frame.
    rotation = restRotation;
    if (leanAngle < -kLeanTouch || leanAngle > kLeanTouch) {
        const PlayerObjectData* data = DataOf(player);
        const qel::Vector3 axis = data != nullptr ? qel::Vector3(data->pelvisLeanAxis[0], data->pelvisLeanAxis[1],
                                                                 data->pelvisLeanAxis[2])
                                                  : qel::Vector3(1.0f, 0.0f, 0.0f);
        qel::Quat lean;
        qel::QuatFromAxisAngle(lean, axis, leanAngle);
        rotation = qel::QuatProduct(lean, restRotation);
    }

    const Instance* owner = player != nullptr ? player->m_instance : nullptr;
    // The offset runs along row 0 of the instance's root frame, or along x when there is no
    // instance.
    const qel::Vector3 a = owner != nullptr ? Row(SC_InstanceRootFrame(owner), 0) : qel::Vector3(1.0f, 0.0f, 0.0f);
    if (enableRequest != 0) {
        smoothing = std::fmin(PelvisTuning::GetSmoothingRate(player) * dt, 1.0f);
        const PlayerObjectData* data = DataOf(player);
        const float limit = (data != nullptr ? data->pelvisMaxStep : 0.0f) * dt;
        float wanted = 0.0f;
        // Once the lock is gone the mode drops to 0 and the offset eases back toward 0; a later
        // lock has to set the mode again.
        if (footLockMode != 0 && (player == nullptr || !FootLockOffset(*this, bonePosition, a, wanted))) {
            footLockMode = 0;
            wanted = 0.0f;
        }
        // From offset 10 toward -20 with smoothing 0.25 the change is 7.5 - 5 - 10 = -7.5. A limit
        // of 3 cuts it to -3, so the offset becomes 7. A limit of 0 switches the cut off instead
        // of freezing the offset.
        float change = (1.0f - smoothing) * verticalOffset + smoothing * wanted - verticalOffset;
        if (limit > 0.0f) change = std::fmin(std::fmax(change, -limit), limit);
        verticalOffset += change;
    } else if (verticalOffset <= -1.0f || verticalOffset >= 1.0f) {
        // Offset 10 with decayRate 0.2 and frame time 1 becomes 8; with frame time 5 the cap
        // applies and it becomes 6.7. Once inside -1..1 it snaps to 0 rather than shrinking
        // without end.
        verticalOffset *= 1.0f - std::fmin(dt * decayRate, kDecayCap);
    } else {
        verticalOffset = 0.0f;
        smoothing = 0.0f;
    }
    offset = qel::Vector3(verticalOffset * a.x, verticalOffset * a.y, verticalOffset * a.z);

    qel::Quat out = rotation;
    qel::QuatNormalize(out);
    if (weight < 1.0f) {
        qel::Quat in = inputRotation;
        // A quaternion and its negative are the same rotation. Flipping the sign when the dot
        // product is negative makes the blend take the short way and keeps the sum away from zero
        // length before it is normalised.
        if (in.x * out.x + in.y * out.y + in.z * out.z + in.w * out.w < 0.0f) in = qel::Quat(-in.x, -in.y, -in.z, -in.w);
        const float u = 1.0f - weight;
        out = qel::Quat(u * in.x + weight * out.x, u * in.y + weight * out.y, u * in.z + weight * out.z,
                        u * in.w + weight * out.w);
        qel::QuatNormalize(out);
    }
    const float u = 1.0f - weight;
    // At full weight the bone sits at the rest position plus the offset, and its animated position
    // no longer counts.
    const qel::Vector3 position(u * inputPosition.x + weight * (restPosition.x + offset.x),
                                u * inputPosition.y + weight * (restPosition.y + offset.y),
                                u * inputPosition.z + weight * (restPosition.z + offset.z));
    qel::Matrix4FromQuatAndPosition(output, out, position);
    return 0;
}

PelvisController* PLAYER_GetPelvis(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_stateControl == nullptr) return nullptr;
    PelvisController& pelvis = player->m_stateControl->pelvis;
    // Binding happens on first use and again if the player changes. The bone indices are copied
    // only at that moment.
    if (pelvis.player != player) {
        pelvis.player = player;
        if (const PlayerObjectData* data = DataOf(player)) {
            pelvis.bone = data->pelvisBone;
            pelvis.matrixBone = data->pelvisMatrixBone;
        }
    }
    return &pelvis;
}

float PelvisTuning::GetSmoothingRate(const Player* player) {
    const PlayerObjectData* data = DataOf(player);
    // With neither a property nor object data the rate is 0, so smoothing is 0 and Update holds
    // the vertical offset still.
    return TuningOr(player, kPropertySmoothing, data != nullptr ? data->pelvisSmoothingRate : 0.0f);
}

float PelvisTuning::GetGain(const Player* player) {
    const PlayerObjectData* data = DataOf(player);
    return TuningOr(player, kPropertyGain, data != nullptr ? data->pelvisGain : 0.0f);
}

void SPINE_Weights(const PlayerObjectData* data, float out[3]) {
    const float* w = data != nullptr ? data->spineWeights : kDefaultSpineWeights;
    const float sum = w[0] + w[1] + w[2];
    // Weights 2, 1, 1 come out as 0.5, 0.25, 0.25. A NaN sum fails the comparison as well and
    // gives the defaults.
    for (int32_t i = 0; i < 3; ++i) out[i] = sum > 0.0f ? w[i] / sum : kDefaultSpineWeights[i];
}

// The clamped bend is written back through the pointer, even when no bone can be turned
// afterwards.
void SPINE_ApplyBend(Agent* agent, float* bend, const float* twist, float minimum, float maximum) {
    if (bend == nullptr) return;
    *bend = std::fmin(std::fmax(*bend, minimum), maximum);
    const float t = twist != nullptr ? *twist : 0.0f;
    const PlayerObjectData* data = agent->objectData;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    if (data == nullptr || processor == nullptr) return;
    float w[3];
    SPINE_Weights(data, w);
    for (int32_t i = 0; i < 3; ++i) {
        const uint8_t bone = data->spineBones[i];
        // Inactive controllers are searched too, so a disabled one still takes the value. A bone
        // with neither is skipped: nothing is added here, that is PSCAF_A_Spine_EnableBend's work.
        BoneController* c = FindBoneController(bone, kBoneControllerAddedRotation, processor->activeControllers);
        if (c == nullptr) c = FindBoneController(bone, kBoneControllerAddedRotation, processor->inactiveControllers);
        if (c == nullptr) continue;
        // The weights sum to 1, so the three bones together carry the whole bend: 0.4 over 0.5,
        // 0.3, 0.2 gives x angles of -0.2, -0.12 and -0.08.
        qel::Vector3 angles(w[i] * -*bend, 0.0f, w[i] * t);
        qel::EulerAnglesCanonicalize(angles);
        c->value = angles;
    }
}

bool PLAYER_MendPelvisTuning(PlayerObjectData* data) {
    bool mended = false;
    const auto mend = [&](float& v, float fallback) {
        if (Finite(v)) return;
        v = fallback;
        mended = true;
    };
    // The axis is replaced as a whole, because swapping one bad component would leave a mixed
    // direction.
    const bool axisBad = !Finite(data->pelvisLeanAxis[0]) || !Finite(data->pelvisLeanAxis[1]) ||
                         !Finite(data->pelvisLeanAxis[2]);
    if (axisBad) {
        data->pelvisLeanAxis[0] = 1.0f;
        data->pelvisLeanAxis[1] = data->pelvisLeanAxis[2] = 0.0f;
        mended = true;
    }
    mend(data->pelvisSmoothingRate, 0.0f);
    mend(data->pelvisGain, 0.0f);
    mend(data->pelvisMaxStep, 0.0f);
    mend(data->pelvisGroundOffset, 0.0f);
    // A bad weight becomes 0 and the others share the bend: NaN, 0.3, 0.2 ends as 0, 0.6, 0.4 in
    // SPINE_Weights. If all three are bad the sum is 0 and the defaults apply.
    for (float& w : data->spineWeights) mend(w, 0.0f);
    return mended;
}

void PSCAF_A_Pelvis_ClearMotion(Agent* agent) { agent->motion.pelvisMotion = 0; }

void PSCAF_A_Spine_EnableBend(Agent* agent) {
    // Cleared before the early return, so the flag is reset even when there is no processor or
    // object data.
    agent->motion.spineBend = 0;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const PlayerObjectData* data = agent->objectData;
    if (processor == nullptr || data == nullptr) return;
    for (int32_t i = 2; i >= 0; --i) {
        const uint8_t bone = data->spineBones[i];
        if (!processor->IsBoneControllerActive(bone, kBoneControllerAddedRotation) &&
            !processor->EnableBoneController(bone, kBoneControllerAddedRotation))
            processor->AddBoneController(bone, kBoneControllerAddedRotation);
    }
}

void PSCAF_X_Spine_FadeBend(Agent* agent) {
    // Both bend flags are cleared at once, while the bones' added rotation fades out over
    // kSpineFadeTime instead of being cut.
    if (agent->player != nullptr) agent->player->spineBendFlag = 0;
    agent->motion.spineBend = 0;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    const PlayerObjectData* data = agent->objectData;
    if (processor == nullptr || data == nullptr) return;
    for (int32_t i = 2; i >= 0; --i)
        processor->FadeOutBoneController(data->spineBones[i], kBoneControllerAddedRotation, kSpineFadeTime);
}
