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

// The health component's callbacks (ai/enemy_damage.cpp). Before a damage is
// applied: a player source is sensed and alerted; an invulnerable enemy, or
// one hit by the attacker it dodged before the immunity ends, takes 0; else
// the damage may choose the component set, is scaled, and leaves the death
// notice to the enemy (kind bit 0x4); a hit scaled to 0 gives the table's
// reaction and message 62 to the record's second instance. Always true.
bool ENEMY_DamageCallback(Instance* owner, qel::DamageCallbackData* data);
// After it: the hit reaction, the source's reward (message 216 to a player
// source or a source a player birthed: the share of the health maximum x
// the object's reward factor x 1000; none for a maximum of 0 or less), the
// threat, the last attacker, and the death notice when the health is gone
// and the damage does not let the enemy regenerate.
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

// Takes the enemy out of the world (below its unit's kill height, a restore
// that cannot pose it dead): it is marked dying, its saved record goes and
// its intro is marked dead, and it is killed, so the destroy pass removes it
// after its frame.
void ENEMY_RemoveFromWorld(Instance* enemy);
