// The checkpoint family (family 5): a placed object that a living player
// reaches on foot. The first player to stand inside its radius in the same
// stream unit takes it as his respawn point, and when it is not yet the
// game's current checkpoint it is activated, which saves the game
// (CHECKPOINT_Save). Its state (flags, animation, a saved byte) is saved with
// it and given back when a restored game brings it back. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "instance/record/family_data.h"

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
// sets the radius; 21 marks the activation animation done (and settles an
// active checkpoint into its settled animation); 35 restores the saved block;
// 47 freezes and 49 unfreezes it.
inline constexpr int32_t kCheckpointMessageActivationDone = 21;
inline constexpr int32_t kCheckpointMessageRestore = 35;
inline constexpr int32_t kCheckpointMessageFreeze = 47;
inline constexpr int32_t kCheckpointMessageUnfreeze = 49;
inline constexpr int32_t kCheckpointMessageActivate = 407;
inline constexpr int32_t kCheckpointMessageSetRadius = 410;

// Bits of the family flag word (CheckpointFamilyData::flags) besides
// the active bit: set at birth, frozen (players are not checked), and the
// current animation has ended (the next frame sends the state function 21).
inline constexpr uint32_t kCheckpointFlagsAtBirth = 0x1001;
inline constexpr uint32_t kCheckpointFlagFrozen = 0x2000;
inline constexpr uint32_t kCheckpointFlagAnimEnded = 0x100000;
// The instance flag a frozen checkpoint carries beside its family bit.
inline constexpr uint32_t kCheckpointInstanceFrozen = 0x80000000;

// An override block of this kind on the checkpoint's intro replaces the
// radius (payload value1) and the second value (payload value2) when they are
// not 0.
inline constexpr int32_t kCheckpointOverrideKind = 7;

// Queries the family answers (others go to the instance's previous handler).
inline constexpr int32_t kCheckpointQueryBoneMatrix = 13;
inline constexpr int32_t kCheckpointQuerySaveBlock = 23;
inline constexpr int32_t kCheckpointQueryObjectData = 28;
inline constexpr int32_t kCheckpointQueryActivated = 45;
inline constexpr int32_t kCheckpointQueryWantsSave = 95;
inline constexpr int32_t kCheckpointQuery98 = 98;
inline constexpr int32_t kCheckpointQueryRadius = 101;
inline constexpr int32_t kCheckpointQueryBit2 = 191;
inline constexpr int32_t kCheckpointQueryActivationDone = 192;
inline constexpr int32_t kCheckpointQueryValue2 = 214;

// At birth: the family data (CheckpointFamilyData) from the object data, the
// radius and second value (the intro's kind-7 override replacing them), the
// idle or, for the game's current checkpoint, the activated animation, the
// state function as the message handler and CHECKPOINT_Query as the query
// handler. Nothing for an instance of another family, or one whose object data
// is too short.
void CHECKPOINT_Init(Instance* instance, GameTracker* gameTracker);
// Each frame: the pending first script event and an ended animation (even
// while frozen), then, unless frozen, the players in reach.
void CHECKPOINT_Process(Instance* instance, GameTracker* gameTracker);
uintptr_t CHECKPOINT_StateFunction(Instance* instance, int32_t message, uintptr_t data);
uintptr_t CHECKPOINT_Query(Instance* instance, int32_t query);
// Lets the host's save confirmation wait until its checkpoint is here.
void CHECKPOINT_InstallNetworkHandlers();
// Frees the family data (the instance is going away).
void CHECKPOINT_Destroy(Instance* instance);
