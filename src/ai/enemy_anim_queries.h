// What the combat states ask of an enemy's animations: a bone's or a
// marker's pose at a time of the animation it plays, the time of an
// animation event, whether a swing carries hit-volume events, and the paired
// alignment that moves the enemy's root to meet a partner at the moment of
// its animation event 8. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/matrix.h"

struct AnimEventList;
struct Instance;
class EnemyAnimDriver;

// The "any key" of the event queries.
inline constexpr int32_t kAnimEventAnyKey = -666;
// The animation event that marks a paired alignment's moment.
inline constexpr int32_t kAnimEventAlignment = 8;

// The pose of `boneIndex` in the animation the instance's first processor
// plays, at `time` (track time): in the model frame, or with `world` through
// the instance's placement. False for a bone outside the model or nothing
// playing.
bool ENEMY_GetAnimPose(qel::Matrix4& out, Instance* instance, int32_t boneIndex, float time, bool world);
// The same for the first marker with first id `markerKey` of the instance's
// current model: its bone's pose carried by the marker's angles and offset.
bool ENEMY_GetMarkerPose(qel::Matrix4& out, Instance* instance, int32_t markerKey, float time, bool world);
// The first game-command event (class 2) of the list whose command is
// `eventId` and, with `exactKey`, whose argument is `key`: its frame. The
// walk ends at the end mark, at the list's end and at an entry the list's end
// cuts off, so a list that lacks its end mark is never read past.
bool ENEMY_FindEventInList(float& outTime, const AnimEventList& list, int32_t eventId, int32_t key, bool exactKey);
// The same in the list of the animation slot `slot` of the enemy's driver
// plays now.
bool ENEMY_FindAnimEvent(float& outTime, Instance* instance, int32_t slot, int32_t eventId, int32_t key,
                         bool exactKey);
// The definition's swing strikes through its volumes: it lists physics
// shapes and slot 0's animation has event 14, or slot 1's animation has an
// event 14 keyed with one of its primitive identifiers.
bool ENEMY_AnimHasVolumeEvents(Instance* instance, const EnemyMoveAttackDef* definition);
// Starts (or, while one runs, re-aims) the enemy's paired alignment with
// `partner`: the enemy's key (a bone, or the marker -animKey) is to meet the
// partner's `variant` (a bone, or the marker -variant) at the moment of event
// 8 of the partner's animation (else the enemy's own). Mode bit 0 aligns the
// position, bit 1 the rotation.
void ENEMY_StartPairedAlignment(EnemyAnimDriver& controller, Instance* enemy, Instance* partner, int32_t animKey,
                                int32_t variant, int32_t mode);
