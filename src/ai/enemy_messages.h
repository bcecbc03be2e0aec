// The records the enemy's message callback reads from message data (memory
// only; each message's data word points at one), the helpers only that
// callback uses (ai/enemy_message_callback.cpp) and the behaviour types some
// messages go to. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"
#include "core/math/vector.h"

struct Instance;
struct ContactPoint;
struct BarkEntry;
class Body;

// Message 11: a host's animation the enemy plays (host null: its own).
struct EnemyHostAnimationMessage {
    Instance* host = nullptr;
    int32_t entry = 0;
    float frame = 0.0f;
    float speedFactor = 1.0f;
    int32_t mode = 0;
};

// Message 43: a push (kind 10: a point and an impulse) or an impulse (other
// kinds: a vector and a direction whose length is the strength).
struct EnemyPushMessage {
    static constexpr int32_t kKindPush = 10;
    qel::Vector3 a;
    qel::Vector3 b;
    int32_t kind = 0;
};

// Message 60: a physics contact between two geometries, one of them the
// enemy's, and the other party.
struct EnemyContactRecord {
    // Added to a contact's restitution term by the body impact.
    static float s_restitutionBias;
    Instance* owners[2] = {nullptr, nullptr};       // the geometries' owner instances
    uint16_t subIds[2] = {0, 0};                    // the primitives' sub ids
    uint32_t ownerWords[2] = {0, 0};                // non-zero: the geometry belongs to no body of its owner
    Body* bodies[2] = {nullptr, nullptr};
    qel::Vector3 velocities[2];
    float inverseMasses[2] = {0.0f, 0.0f};
    float restitution = 0.0f;
    qel::Vector3 normals[2];
    qel::Vector3 point;
    const ContactPoint* points = nullptr;
    int32_t count = 0;
};
struct EnemyPhysicsContactMessage {
    const EnemyContactRecord* contact = nullptr;
    Instance* other = nullptr;
};

// Message 148's data: the pull's angle about the up axis and its vector.
struct EnemyGrapplePullMessage {
    float angle = 0.0f;
    qel::Vector3 vector;
};

// Message 326: a hit; the world hit point and its kind.
struct EnemyHitMessage {
    Instance* hitter = nullptr;
    qel::Vector3 point;
    int32_t kind = 0;
};

// Messages 189 and 280: a stimulus, its owner and type.
struct EnemyStimulusMessage {
    Instance* owner = nullptr;
    int32_t type = 0;
};

// Message 243's vault record, and the one message 192's paired-move request
// becomes: the instance vaulted over, the character that vaults, the pose
// (a rotation as a quaternion, then a position), its time, two words (the
// second the vault key) and a pointer the vaulted state reads.
struct EnemyVaultMessage {
    Instance* instance = nullptr;
    Instance* vaulter = nullptr;
    qel::Vector3 first;
    qel::Vector3 second;
    float amount = 0.0f;
    int32_t word1 = 0;
    int32_t word2 = 0;
    const void* pointer = nullptr;
};

// Message 222: a threat from an instance; its stimulus's flags.
struct EnemyThreatMessage {
    Instance* instance = nullptr;
    uint32_t stimulusFlags = 0;
};

// The behaviour types some messages go to, held where the behaviours that
// answer them set them (-1: no such behaviour).
struct EnemyMessageTypes {
    static inline int32_t s_hitReactionType = -1;
    static inline int32_t s_firstNotifyType = -1;
    static inline int32_t s_secondNotifyType = -1;
};

// The message and query ids the callback uses toward others.
inline constexpr int32_t kEnemyMessageContactDamage = 285;
inline constexpr int32_t kEnemyQueryAttackable = 376;
inline constexpr int32_t kEnemyQueryContactEvent = 249;
inline constexpr int32_t kEnemyContactDamageType = 13;
// The collision switch mask's bits: primitives past them are never switched.
inline constexpr int32_t kEnemyCollisionSwitchBits = 96;

// Switches the instance's collision primitives off (enemy flag 21), one mask
// bit for each that was off already; the restore gives those that were on
// flags 70 and leaves those that were off without flags.
void ENEMY_DisableCollisionPrims(Instance* instance);
void ENEMY_RestoreCollisionPrims(Instance* instance);
// The weapons' held objects hidden / shown with their hidden bytes.
void ENEMY_HideWeapons(Instance* instance);
void ENEMY_ShowWeapons(Instance* instance);
// The processes come back; the instance and its attached children are shown,
// except the health pack and weapons that stay hidden.
void ENEMY_ShowWithAttachments(Instance* instance);
// After the world was re-centred: every stored world position moves by delta.
void ENEMY_ShiftPositions(Instance* instance, const qel::Vector3& delta);
// A grapple pulls the enemy: a fall toward the pull while it lives or dies,
// else a kill. `puller` is the message's data (EnemyGrapplePullMessage).
bool ENEMY_GrapplePull(Instance* instance, Instance* puller);
void ENEMY_HandleHitReaction(Instance* instance, Instance* hitter, const EnemyMessage& message);
// A contact of the enemy's side `side` (0 or 1): damage to the other side by
// the query component's damage type, and damage to the enemy by the other
// primitive's sub id. True when the enemy took it.
bool ENEMY_HandleAttackContact(Instance* instance, const EnemyContactRecord& contact, Instance* other, int32_t side);
// A body of another instance struck the enemy hard enough to kill it.
void ENEMY_HandleBodyImpact(Instance* instance, const EnemyContactRecord& contact, int32_t count, int32_t side);
void ENEMY_PlayBark(Instance* instance, uint32_t barkId, const BarkEntry& entry);
void ENEMY_ClearSpawner(Instance* instance);
