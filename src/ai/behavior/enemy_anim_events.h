// An enemy's animation set-up and its animation events: its processors are
// put on the object's first animations as the data block is built, and two
// track callbacks turn the events placed in its animations into enemy
// messages (an animation finished, looped or ran out of queued plays) and
// into direct actions at exact frames (instructions: camera shakes, messages,
// flags, spawned children, attack hit volumes, thrown projectiles). What the
// enemy does not take goes to the instance's own event handling. Object data
// the instructions read is checked against the object it lies in: a list
// that runs past it is skipped with a line on "Enemy". Main thread only.
#pragma once
#include <cstdint>

class AnimProcessor;
struct Instance;

// Processor 0 straight on the object's animation 0 with its tracks held and
// its track cache reset, the others (up to five) on animations 1 to 4; the
// main callback on processor 0, the layer callback on processors 1 and 2,
// each with the instance as its data word.
void ENEMY_PrepareAnimProcessors(Instance* instance);

// Processor 0's track callback: kinds 1, 2 and 8 as enemy messages 21, 24
// and 141 (the pending event bytes then cleared), kind 4 the bone
// controller's blend settled on its target and enabled again, kind 6 game
// commands as instructions (position 0); the rest to the instance.
void EnemyAnimEvent_Main(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                         intptr_t a, intptr_t b, uintptr_t instanceWord);
// Processors 1 and 2: kinds 1, 2 and 8 as messages 140, 142 and 513 with the
// event's data record (the processor's pending byte and the shared byte then
// cleared), kind 6 game commands as instructions at the processor's position
// among the first five (-1 when not found); the rest to the instance.
void EnemyAnimEvent_Layer(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                          intptr_t a, intptr_t b, uintptr_t instanceWord);
// One game-command instruction (`code` and `payload` as the track hands them
// on); opcodes outside 11..138, and those in it the enemy has no action for,
// go to the instance's own handling.
void RunEnemyAnimInstruction(Instance* instance, AnimProcessor* processor, int32_t position, int32_t track,
                             int32_t kind, intptr_t code, intptr_t payload);

// Opcodes with an action of their own.
inline constexpr int16_t kEnemyAnimOpCameraShake = 11;
inline constexpr int16_t kEnemyAnimOpSpawnChildren = 136;
inline constexpr int16_t kEnemyAnimOpHitVolumes = 137;
inline constexpr int16_t kEnemyAnimOpThrow = 138;
