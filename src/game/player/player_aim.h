// The upper-body aim's state and the helpers around it: the pitch the body
// bends to (following the camera's line of sight, the aim stick or a
// recentre), the recoil kick, the per-frame aim frame weapons fire along,
// and the head look's shared blend time.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Player;
struct Instance;
struct PlayerObjectData;

// Bit of PlayerAim::flags: aiming a weapon without a state-set aim kind.
inline constexpr uint32_t kPlayerAimWeaponNoKind = 0x40;
// A recoil below this (radians) ends.
inline constexpr float kPlayerRecoilCut = 0.0174533f;

struct PlayerAim {
    // The pitch angle in x (the body's bend, negated); y and z cleared each frame.
    qel::Vector4 pitchVector;
    float pitchSpeed = 0.0f;       // 1/4096 turn per frame
    uint8_t recentre = 0;          // set: a stick-driven aim returns to the pitch below
    float recentrePitch = 0.0f;    // the camera pitch stored when the recentre ended
    float lastPitch = 0.0f;
    float pendingStep = 0.0f;      // the pitch step an animation carries out
    float recoil = 0.0f;
    uint32_t flags = 0;            // kPlayerAimWeaponNoKind
    // The aim frame's cache: the frame counter it was built on (-1: never),
    // the smoothing byte (nothing sets it yet: no smoothing), the stored aim
    // vector (the direction the aim point was last cast along) and the
    // forward the smoothing turns from. The frame's forward mode is the
    // player's aim mode word (Player::m_aimMode) the targeting sets.
    int32_t frameStamp = -1;
    uint8_t smoothing = 0;
    qel::Vector4 storedVector;
    qel::Vector3 previousForward;
};

// The look blend time every player's head look shares (frames; 1.0 at start).
extern float g_playerLookBlendTime;

// The weapon kind word of an item instance's family data; 0 for no instance
// or an item without family data.
int32_t INSTANCE_GetWeaponKind(const Instance* instance);

// Switches the instance's (bone, kind) controller on when it is not, and
// blends it to `value` over time x 100 track units with its mode word. A
// time of 0 sets it at once. False without an animation processor or bone.
bool PLAYER_SetBoneController(Instance* instance, int32_t bone, uint8_t kind, const qel::Vector3& value, float time,
                              int32_t mode);

// The player data the aim, the head look and the heading modes read: the
// locomotion agent's, else the instance's object's; null without either.
const PlayerObjectData* PLAYER_TuningData(const Player* player);
// The aim-stick length of the player (kAimSpeedMouse while aiming with the
// mouse, which `mouseAim` reports when given).
float PLAYER_AimStickLength(Player* player, bool* mouseAim = nullptr);
// 82: the aim stick's length against the speed zones; 100 while the player
// aims with the mouse and the mouse is in use.
inline constexpr float kAimSpeedMouse = 100.0f;
