// The player's pelvis: a callback bone controller that leans the pelvis bone
// and, while a foot is locked, lowers or raises it so the locked foot stays
// planted; and the spine bend spread over three bones. One controller per
// player, owned with its state control.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct Agent;
struct Instance;
class Player;
struct PlayerObjectData;

class PelvisController {
public:
    // What Update answers when the weight is 0: the bone is left alone.
    static constexpr uint32_t kLeaveBone = 7;
    static constexpr uint8_t kCallbackKind = 128;

    // Installs the callback once per activation; force drops a pending reset.
    void Enable(bool force);
    void SetLeanAngle(float angle);
    // The callback body: `input` is the bone's matrix as animated, `output`
    // the one it gets.
    uint32_t Update(const qel::Matrix4& input, qel::Matrix4& output);

    uint8_t active = 0;
    uint8_t enableRequest = 0;   // set: blending in; clear: blending out
    uint8_t resetPending = 0;
    uint8_t firstFrame = 0;      // the next callback takes the bone's pose as its rest pose
    uint8_t bone = 0;
    uint8_t matrixBone = 0;
    uint8_t footLockMode = 0;    // 0 none, 1 the first foot lock, 2 the second
    Player* player = nullptr;    // the owner's player (its instance, locks and object data)
    qel::Vector3 offset;         // the current translation offset
    float leanAngle = 0.0f;      // radians
    float verticalOffset = 0.0f;
    float weight = 0.0f;
    float decayRate = 0.2f;
    float smoothing = 0.0f;
    qel::Quat restRotation;
    qel::Quat rotation;          // the controller's rotation (the lean on the rest rotation)
    qel::Vector3 restPosition;
};

// The player's pelvis controller bound to its player (null without one).
PelvisController* PLAYER_GetPelvis(Agent* agent);
// Property 44 / 46 of a set-up agent 0 when not 0, else the object data's
// smoothing rate / gain.
namespace PelvisTuning {
float GetSmoothingRate(const Player* player);
float GetGain(const Player* player);
}  // namespace PelvisTuning
// The three spine weights of the object data normalised, or 0.5, 0.3, 0.2
// when they do not add up to something positive.
void SPINE_Weights(const PlayerObjectData* data, float out[3]);
// Clamps the bend to [minimum, maximum] and sets each spine bone's kind-14
// rotation to (w x -bend, 0, w x twist).
void SPINE_ApplyBend(Agent* agent, float* bend, const float* twist, float minimum, float maximum);
// Tuning of the object data that is not finite takes its default (an x lean
// axis, zero rates and offsets, zero spine weights); true when any was.
bool PLAYER_MendPelvisTuning(PlayerObjectData* data);
void PSCAF_A_Pelvis_ClearMotion(Agent* agent);   // 21 Start
void PSCAF_A_Spine_EnableBend(Agent* agent);     // 22 Start
void PSCAF_X_Spine_FadeBend(Agent* agent);       // 22 Exit
