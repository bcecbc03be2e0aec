// Camera shakes: short procedural camera motions defined as data and played
// in the eight effect slots of a player's view block. Gameplay starts them by
// a key of the "camerashakes" table, by their data or at a world transform;
// each frame the running slots advance and give a translation, a rotation
// and a field-of-view offset, which the cameras apply to their matrix. Main
// thread only.
#pragma once
#include <cstdint>

#include "camera/camera_effect.h"
#include "core/math/matrix.h"

class Player;

// Clears the player's block's slots and enters the shake data handler at
// resource sub-type 50 (kept in the block).
void CAMERA_InitShakeSystem(Player* player);
// The effect in the first free slot of the player's block, then auto-stop;
// null when all eight are in use.
CameraEffectSlot* StartPlayerShake(Player* player, const void* definition, float duration);
// The shake of `key` in the "camerashakes" table for its duration: nothing for
// an unknown key, an entry without shake data or data that is not a shake.
CameraEffectSlot* CAMERA_StartPlayerShake(Player* player, int32_t key);
// A definition for its own default duration, auto-stop.
CameraEffectSlot* CAMERA_StartShakeByDefinition(Player* player, const void* definition);
// A definition at a world transform (row 3 its source position): auto-stop,
// positional, and the definition's distance falloff.
CameraEffectSlot* CAMERA_StartShakeAtSource(Player* player, const void* definition, float duration,
                                            const qel::Matrix4& source);
// The shake of data item `shakeId` on every player of the session, for the
// definition's default duration; nothing when the item is not loaded.
void CameraShake_StartForAllPlayers(uint32_t shakeId);
// Frees every auto-stop slot of the player's block that plays `definition`.
void StopPlayerEffect(Player* player, const void* definition);
// Frees every slot of every block that plays `definition` (its data was
// built again or goes away).
void CAMERA_FreeShakeSlots(const void* definition);

// The slot's weight, less with distance from its source for a positional
// slot with falloff: weight x (1 - min(d / max(radius, 1), 1)).
float EffectWeight(const CameraEffectSlot& slot);
// Advances every slot in use by `dt` seconds and computes its offsets.
void CAMERA_AdvanceShakes(CameraEffectSlot (&slots)[kCameraEffectSlots], float dt);
// The slots of the player's block applied to a camera matrix (rows axes,
// row 3 position), in slot order; the axes normalised again after.
void ApplyPlayerShakes(Player* player, qel::Matrix4& camera);
// Any player's block has a slot in use.
bool AnyPlayerShakeActive();

// The curve value at time t (seconds into the effect) and normalised time n,
// as a translation (scale 3.1605) or a rotation (degrees to radians);
// `random` is the random factor's draw in 0..1.
float CAMERA_ShakeCurveValue(const CameraShakeCurve& curve, float t, float n, bool rotation, float random);

// Installs the event instructions' camera-shake hook (command 11: the key on
// player 0).
void CAMERA_InstallShakeHooks();
