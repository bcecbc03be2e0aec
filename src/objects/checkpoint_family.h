// The checkpoint family (family 5): a placed object that a living player
// reaches on foot. The first player to stand inside its radius in the same
// stream unit takes it as his respawn point, and when it is not yet the
// game's current checkpoint it is activated, which saves the game
// (CHECKPOINT_Save). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;

inline constexpr uint16_t kObjectFamilyCheckpoint = 5;

// The family's object data (offsets from the start of the object data).
struct CheckpointFamilyRecord {
    uint16_t reserved0;
    uint16_t familyId;             // 2
    uint16_t tag;                  // 4
    uint16_t reserved6;
    int16_t kind;                  // 8: 11 and 12 save the game
    uint16_t reserved10;
    int16_t radius;                // 12
    uint16_t reserved14;
    uint8_t idleAnimation;         // 16
    uint8_t activatedAnimation;    // 17
    uint8_t settledAnimation;      // 18
    uint8_t reserved19;
    int32_t boneIndex;             // 20
};
static_assert(sizeof(CheckpointFamilyRecord) == 24);
static_assert(offsetof(CheckpointFamilyRecord, kind) == 8 && offsetof(CheckpointFamilyRecord, radius) == 12 &&
              offsetof(CheckpointFamilyRecord, idleAnimation) == 16 && offsetof(CheckpointFamilyRecord, boneIndex) == 20);

// Messages of the state function: 407 activates (data 1: by a player) or,
// with data 0, tells the old checkpoint it is no longer the current one; 410
// sets the radius; 21 marks the activation animation done.
inline constexpr int32_t kCheckpointMessageActivationDone = 21;
inline constexpr int32_t kCheckpointMessageActivate = 407;
inline constexpr int32_t kCheckpointMessageSetRadius = 410;

// At birth: the family data (CheckpointFamilyData) from the object data, the
// idle or, for the game's current checkpoint, the activated animation, and the
// state function as the message handler. Nothing for an instance of another
// family, or one whose object data is too short.
void CHECKPOINT_Init(Instance* instance, GameTracker* gameTracker);
// Each frame: the pending first script event, then the players in reach.
void CHECKPOINT_Process(Instance* instance, GameTracker* gameTracker);
uintptr_t CHECKPOINT_StateFunction(Instance* instance, int32_t message, uintptr_t data);
// Frees the family data (the instance is going away).
void CHECKPOINT_Destroy(Instance* instance);
