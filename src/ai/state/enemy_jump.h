// What the jump states share: the jump entry that fits a link, the launch of
// the flight, the take-off and landing animations with their alignment, the
// rotation the enemy lands with and the damage it does to what it hits in
// the air. Positions in world units, +Z up, angles of object data in
// degrees. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_anim_driver.h"
#include "ai/enemy_object_data.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyJumpData;
struct EnemyContactMessage;

// The flight's gravity when no entry gives a usable one.
inline constexpr float kEnemyJumpDefaultGravity = -3.0f;

// The entry for a jump from `takeOff` to `landing`: the level entry (when in
// use) for a slope strictly between -0.5 and 0.5; else the first table entry
// in use whose height window strictly holds the height, else the up default
// (slope above 0) or the down default. Null without a definition.
const JumpEntry* ENEMY_SelectJumpEntry(const qel::Vector3& takeOff, const qel::Vector3& landing, const void* moveDef,
                                       const Instance* instance);
// The entry's gravity, or the default for no entry or one that is not a
// negative finite number (a flight under no gravity never ends).
float ENEMY_JumpGravity(const JumpEntry* entry);

// A flight over `delta` (landing less the enemy) under `gravity` with an apex
// `apex` above the higher end: the launch velocity and the flight time T
// (sqrt(2(|dz| + apex)/g) + sqrt(2 apex/g)). T is 0 (velocity zero) when the
// flight has no height to climb or fall: the enemy lands at once.
float ENEMY_PlanJumpLaunch(qel::Vector3& outVelocity, const qel::Vector3& delta, float apex, float gravity);

// A take-off or landing animation with its alignment (inactive until set).
struct EnemyJumpAnimRequest {
    AnimRef anim{0, kAnimRefNone};
    EnemyAnimDriver::Alignment alignment{0, {}, {}, 0.0f, 0, -1.0f, 0};
};
// Chooses the take-off (`takeOff`) or landing animation of the data's entry
// and aligns it (ENEMY_AlignJumpAnim); false when the candidate is missing,
// the target lies behind the enemy's reference direction or, with
// `continueRoute`, the route bends beyond the entry's tolerances. On failure
// the request holds the fallback (or with `allowFallback` the candidate),
// unaligned.
bool ENEMY_PrepareJumpAnim(EnemyJumpAnimRequest& request, const Instance* instance, const EnemyJumpData& data,
                           bool takeOff, bool continueRoute, bool allowFallback);
// The request's alignment: mode 3, at `target`, with the frame whose forward
// (-Y) runs along `reference` (flattened unless the enemy follows its
// surface) and whose X is normalise(normal x reference).
void ENEMY_AlignJumpAnim(EnemyJumpAnimRequest& request, const Instance* instance, const qel::Vector3& target,
                         const qel::Vector3& normal, const qel::Vector3& reference);
// The rotation the enemy lands with: up along the landing normal when it
// follows its surface (else world up); for a jump almost along up its own
// rotation turned upright onto up, else the frame facing along the jump (or
// along the route after the landing when that bends by at most the entry's
// route-bend tolerance).
qel::Quat ENEMY_ComputeLandingRotation(const Instance* instance, const JumpEntry* entry, const qel::Vector3& takeOff,
                                       const qel::Vector3& landing, const qel::Vector3& landingNormal,
                                       int32_t startIndex);
// The damage a flying enemy does to the instance the contact names, from the
// fall data's blocks (+24 rising, +48 otherwise) of three {amount, type}
// pairs: the first for an instance flagged to take jump hits (flag bit 3),
// else for one whose class takes them (class bit 2) the second when its
// query 215 is on the exception list, else the third. A negative amount does
// nothing; so does no fall data.
void ENEMY_JumpHitDamage(Instance* instance, const EnemyContactMessage& hit, const qel::Vector3& takeOff,
                         const qel::Vector3& landing);
// The same with the fall data given (null: nothing); `exceptions` and
// `exceptionCount` its counted list of 12-byte records (the id the second
// word).
void ENEMY_JumpHitDamageWith(Instance* instance, const uint8_t* fallData, const uint8_t* exceptions,
                             uint32_t exceptionCount, Instance* victim, const qel::Vector3& takeOff,
                             const qel::Vector3& landing);
// The enemy follows its surface: its movement component's tilt or surface
// byte (+5, +6) is set.
bool ENEMY_FollowsSurface(const Instance* instance);
