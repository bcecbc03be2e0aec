// The records of the player's close combat: the attack in progress, an
// attacker's contact entry, a melee hit as the contact callback reports it,
// and the messages a finishing grab and a paired move post to the partner.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct AnimationData;

struct Instance;
class Body;

// The attack the player's hit volumes carry while it runs (48 bytes in the
// weapon's data).
struct AttackTuning {
    uint8_t flags = 0;
    uint8_t hitEvent = 255;          // animation event on the attacker when it hits; 255 none
    float amount = 0.0f;             // damage (taken as an integer)
    int32_t damageType = 0;
    float knockStrength = 0.0f;
    float knockLift = 0.0f;
    float knockSpeed = 0.0f;
    uint32_t further[6] = {};
};
static_assert(sizeof(AttackTuning) == 48);
static_assert(offsetof(AttackTuning, hitEvent) == 1 && offsetof(AttackTuning, amount) == 4 &&
              offsetof(AttackTuning, damageType) == 8 && offsetof(AttackTuning, knockStrength) == 12 &&
              offsetof(AttackTuning, knockLift) == 16 && offsetof(AttackTuning, knockSpeed) == 20);

// An attacker that engages the player (messages 234 and 209): four words,
// the first of which identifies the attacker, a byte and the attacker kind.
struct PlayerContactEntry {
    uintptr_t words[4] = {};
    uint8_t byte = 0;
    int16_t key = 0;
};

// The question of query 367: may one more attacker of this kind engage?
struct PlayerContactQuery {
    int16_t key = 0;
    uint8_t limit = 0;
};

// A hit volume of the player touching something (message 38).
struct MeleeContact {
    Instance* instance = nullptr;     // what was hit
    qel::Vector3 position;            // the contact point
    Body* bodies[2] = {};             // the two bodies in contact
    Instance* bodyOwners[2] = {};     // whose the bodies are (null: the world's)
    int32_t collisionClass = 0;       // of the second body
    int32_t subKey = 0;               // passed with the attack's hit event
};

// The damage a finishing grab hands its target.
struct MeleeDamageRecord {
    int32_t amount = 0;
    int32_t damageType = 0;
    float knockStrength = 0.0f;
    float knockLift = 0.0f;
};

// Message 243: the target is grabbed for a finishing move.
struct FinishingGrabMessage {
    Instance* player = nullptr;
    qel::Vector3 goalPosition;        // where the player stands
    qel::Vector3 targetRotation;      // the target faces the player
    float blendTime = 0.0f;
    uint32_t weaponId = 0;            // the held weapon's unique id, 0 none
    MeleeDamageRecord damage;
};

// Message 192: the partner plays its half of a paired move.
struct PairedMoveData {
    Instance* target = nullptr;
    Instance* player = nullptr;
    qel::Vector3 playerPosition;
    qel::Vector3 targetRotation;
    float blendTime = 0.0f;
    int32_t kind = 0;
};

// An alignment question for an animation: how the object's root moves when
// the animation plays.
struct AnimAlignRequest {
    float weight = 1.0f;
    int32_t animationId = 0;
    int32_t start = 0;
    int32_t count = 1;
    int32_t boneA = -1;
    int32_t boneB = -1;
    const void* object = nullptr;
};
void AnimAlignRequest_Init(AnimAlignRequest& request, const void* object, int32_t animationId);
// The root offset the request's animation carries the player by over
// `trackTime` (100 per frame): its whole root translation times the share of
// its length that time covers (all of it for an animation without length),
// times the request's weight; zero without an animation or for a time that
// is not finite.
qel::Vector3& AnimAlignRequest_Evaluate(qel::Vector3& out, const AnimAlignRequest& request,
                                        const AnimationData* animation, float trackTime);

// The Euler rotation whose forward axis (-y) lies along the horizontal part
// of `direction`; the instance's own rotation when that part is too short.
qel::Vector3& RotationFromDirection(qel::Vector3& out, const Instance* instance, const qel::Vector3& direction);

// Messages and queries of the close-combat contract with the targets.
inline constexpr int32_t kMessagePairedMove = 192;
inline constexpr int32_t kMessageFinishingGrab = 243;
inline constexpr int32_t kMessageLinkReleased = 63;
inline constexpr int32_t kQueryIgnoresAttacksOf = 106;
inline constexpr int32_t kQueryGrabAnimation = 356;
inline constexpr int32_t kQueryGrabDistance = 357;
inline constexpr int32_t kQueryGrabBlendTime = 358;
inline constexpr int32_t kQueryPairedAnimation = 359;
inline constexpr int32_t kQueryPairedDistance = 360;
inline constexpr int32_t kQueryPairedBlendTime = 361;
inline constexpr int32_t kQueryCanAcceptContact = 367;
// Knock-back impulse per unit of strength and lift.
inline constexpr float kKnockBackScale = 100.0f;
// Blend times are given in frames of 1/30 second.
inline constexpr float kAlignFrameRate = 30.0f;
