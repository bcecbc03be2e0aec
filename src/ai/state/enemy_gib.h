// A dead enemy blown apart: its model replaced by chunk objects born at its
// bones, each with a body that carries on the bones' motion, all pushed by
// one blast; and the fan of debris a death throws. A global budget (the gib
// events whose lead chunk still exists, objects/small/small_families.h)
// keeps repeated gibs from using up the instance pool. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class Body;
struct GibChunkEntry;
struct Instance;
struct ObjectTrackerEntry;

// The records the gib counts free instances in.
inline constexpr int32_t kGibInstancePool = 1696;
// Fewer chunks while this many gibs stand (half of them), and from the
// second (one).
inline constexpr int32_t kGibHalfChunksFrom = 5;
inline constexpr int32_t kGibOneChunkAbove = 11;
inline constexpr float kGibPushFactor = 2.5f;
inline constexpr int32_t kQueryChunkObject = 394;
// Flags of a chunk: a decorative one loses the first, the others get the
// second in their second flag word; debris pieces get the second too.
inline constexpr uint32_t kChunkDecorativeClears = 0x08000000;
inline constexpr uint32_t kChunkSolidFlag2 = 0x200;
inline constexpr uint32_t kDebrisPieceFlag = 0x200;

// False without death data or with gibs off (+70 is 0), or when no chunk
// could be made. Otherwise the persistent projectiles stuck in the enemy are
// exploded, the chunks made and pushed along `direction` by the blast
// strength (up when the direction is not finite), the gib event triggered,
// and with `killAfter` the enemy and its linked instance killed.
bool ENEMY_Gib(Instance* instance, const EnemyDeathDataComponent* deathData, const qel::Vector3& direction,
               bool killAfter);
// The chunks of the enemy's chunk object (query 394) under the gib budget:
// false when it names none, the object is not loaded, 20 gibs stand, or the
// free records break one of the object's rules.
bool ENEMY_CreateChunks(Instance* instance);
// One chunk of `entry` (the entry's place `index` in the table); null when
// it could not be born. A chunk without a body is fatal
// ("[CreateChunk] Failed to create geom!").
Instance* CreateChunk(Instance* instance, const ObjectTrackerEntry* chunkObject, const GibChunkEntry& entry,
                      int32_t index);

// Scales every geometry of the body by the enemy's scale (nothing for a
// scale not above 0 or of 1).
void CHUNK_ScaleGeometry(Body* body, const Instance* instance);
// The bones' velocities over the last frame (the mean of the two), and the
// angular velocity of their motion; zero for a bone outside the pose.
qel::Vector3& CHUNK_BoneVelocity(qel::Vector3& out, const Instance* instance, int32_t boneA, int32_t boneB);
qel::Vector3& CHUNK_BoneAngularVelocity(qel::Vector3& out, const Instance* instance, int32_t boneA, int32_t boneB);
// The centre of the chunk's model in the chunk's own frame: the middle of
// the model's first box (the box its body is made at), else the origin.
qel::Vector3& CHUNK_ModelCentre(qel::Vector3& out, const Instance* chunk, int32_t model);
// The rotation between the two bones' rotations at `t` (0: boneB, 1: boneA).
qel::Quat& CHUNK_BoneBlendRotation(int32_t boneA, const Instance* instance, qel::Quat& out, int32_t boneB, float t);

// 2.5 x impulse on every chunk of the enemy; true when any had a body.
bool ENEMY_PushChunks(Instance* instance, const qel::Vector3& impulse);

// False without debris (the pattern word +112 is 0); else the fan, true
// when anything was spawned.
bool ENEMY_SpawnDebris(Instance* instance, const EnemyDeathDataComponent* deathData);
// The fan of the debris block; the pieces spawned. Nothing for an object that
// is not loaded or a group count of 0 or below.
int32_t DEBRIS_SpawnFan(Instance* instance, const EnemyDebrisBlock& block);
// One group of a fan: `pieces` debris objects launched from `origin` over
// `spread` radians about the matrix's up axis.
struct DebrisSpawnRecord {
    Instance* instance = nullptr;
    const ObjectTrackerEntry* object = nullptr;
    const EnemyDebrisBlock* settings = nullptr;
    qel::Matrix4 matrix;
    qel::Vector3 origin;
    float spread = 0.0f;
    int32_t pieces = 0;
};
int32_t DEBRIS_LaunchGroup(const DebrisSpawnRecord& record);
