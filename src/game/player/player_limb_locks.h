// The player's limb locks: the bone controllers its animation needs, one
// limb-lock controller per lock definition of its object data with the target
// rule its definition's mode names, and the limb data record. Set up with the
// player instance, taken down with it (Player::SetupLimbLocks and
// Player::ReleaseLimbLocks).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class Player;
namespace qel {
class GenericLimbLockController;
}

// The {bone table entry, kind} pairs the player registers, in order.
struct PlayerBoneControllerPair {
    uint8_t bone;   // entry of the object data's bone table
    uint8_t kind;
};
inline constexpr int32_t kPlayerBoneControllerPairs = 21;
extern const PlayerBoneControllerPair kPlayerBoneControllers[kPlayerBoneControllerPairs];
// Bone table entries whose callback controllers the tear-down removes by
// name; the others go back to the pool with the processor.
inline constexpr int32_t kPlayerReleasedCallbackBones = 3;

// The limb data record: the two bones it works between (the bone table's
// second and first) and its state. Least form: it keeps what it is given.
struct PlayerLimbData {
    Instance* instance = nullptr;
    int32_t bones[2] = {-1, -1};
    int32_t state = 0;
    void InitState(int32_t value) { state = value; }
};

// The limb codes of the four slots and the hand-slot kinds.
inline constexpr int32_t kLimbCodeFootFirst = 48;
inline constexpr int32_t kLimbCodeFootSecond = 49;
inline constexpr int32_t kLimbCodeHandFirst = 64;
inline constexpr int32_t kLimbCodeHandSecond = 65;
inline constexpr int32_t kLimbKindHandFirst = 6;
inline constexpr int32_t kLimbKindHandSecond = 7;
// The support flag a ladder carries.
inline constexpr uint32_t kMarkupFlagLadder = 0x40000000;
// How far above and below the limb the ground rule looks, and the stride
// anchor's reach.
inline constexpr float kLimbGroundReach = 31.605f;
inline constexpr float kLimbStrideReach = 6.321f;

// The switches the target rules read: the widened probe of mode 1 (on at
// start) and whether ladder hands go to rungs (off: segment ends).
void PLAYER_SetLimbExtendedProbe(bool on);
void PLAYER_SetLimbHandsOnRungs(bool on);

// The allow callback of every controller but mode 11's: false only for a
// lock of kind 1 while the player has no grapple record, its lock state byte
// is clear and its ridden instance is not alive.
bool PLAYER_LimbLockAllowed(Instance* instance, qel::GenericLimbLockController* controller);

// `trace limb pass <P> player <i> locks <n> active <m>`: once a player and
// main-loop pass, the controllers it holds and how many are active.
void PLAYER_TraceLimbLocks(const Player* player);

// The target rules (the argument is the controller); the zero vector means
// no target.
qel::Vector3 PLAYER_LimbTargetProbe(void* controller);
qel::Vector3 PLAYER_LimbTargetMarkupEnd(void* controller);
qel::Vector3 PLAYER_LimbTargetMarkupClosest(void* controller);
qel::Vector3 PLAYER_LimbTargetLadderRung(void* controller);
qel::Vector3 PLAYER_LimbTargetBalanceBeam(void* controller);
qel::Vector3 PLAYER_LimbTargetRope(void* controller);
qel::Vector3 PLAYER_LimbTargetGround(void* controller);
qel::Vector3 PLAYER_LimbTargetStride(void* controller);
