// The enemy's callbacks that the later enemy issues build: the per-enemy
// message and query callbacks, the damage callbacks of its health component,
// the bone-controller callbacks of its head look, aim and ground tilt, the
// contact filter of its physics proxy, and its removal. Least forms:
// each does the least that is sound (a query falls back to the instance's
// default answer, a damage is applied unchanged, the bone controllers leave
// the pose alone, every contact counts). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct Instance;
struct EnemyMessage;
struct AnimLocalPose;
struct BoneController;
namespace qel {
struct DamageCallbackData;
}
class Geometry;

// The block's callbacks.
// The message callback answers false only for a killed instance or one
// without a block (ai/enemy_message_callback.cpp).
using EnemyMessageCallback = bool (*)(Instance* instance, const EnemyMessage& message);
using EnemyQueryCallback = uintptr_t (*)(Instance* instance, int32_t query);
bool ENEMY_MessageCallback(Instance* instance, const EnemyMessage& message);
uintptr_t ENEMY_QueryCallback(Instance* instance, int32_t query);

// The health component's callbacks.
bool ENEMY_DamageCallback(Instance* owner, qel::DamageCallbackData* data);
void ENEMY_PostDamageCallback(Instance* owner, qel::DamageCallbackData* data);

// Kind-128 bone-controller callbacks (ai/enemy_bone_controllers.cpp), `data`
// the enemy instance. The aim and head look write the whole bone matrix
// (result 8); the ground tilt turns the root bone and leaves the rest of the
// build to the animation (result 7).
uint32_t ENEMY_HeadLookBoneCallback(BoneController* controller, AnimLocalPose& pose, qel::Matrix4& parent,
                                    qel::Matrix4& bone, uintptr_t data);
uint32_t ENEMY_AimBoneCallback(BoneController* controller, AnimLocalPose& pose, qel::Matrix4& parent,
                               qel::Matrix4& bone, uintptr_t data);
uint32_t ENEMY_GroundTiltBoneCallback(BoneController* controller, AnimLocalPose& pose, qel::Matrix4& parent,
                                      qel::Matrix4& bone, uintptr_t data);

// Whether the enemy's proxy collides with the other geometry.
bool ENEMY_ProxyContactFilter(const Geometry* proxy, const Geometry* other);

// Takes the enemy out of the world (below its unit's kill height): it is
// killed, so the destroy pass removes it after its frame.
void ENEMY_RemoveFromWorld(Instance* enemy);
