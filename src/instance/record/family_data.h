// The per-family data an object family hangs on its instances:
// the family-data node chain and the attack slot an attacker holds. The object
// families add their own records behind it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/record/instance_handle.h"

struct Instance;

// One entry of a chain node's exclusion list: an object identifier and two
// words its maker keeps with it.
struct FamilyExclusionEntry {
    int32_t objectId = 0;
    uint32_t words[2] = {0, 0};
};

// One node of a family-data chain; payload is the node's record (0: none).
// A node may carry an exclusion list: the objects whose contacts the owner
// does not take (ContactExclusionFilter).
struct FamilyChainNode {
    FamilyChainNode* next = nullptr;
    void* payload = nullptr;
    const FamilyExclusionEntry* exclusions = nullptr;
    int32_t exclusionCount = 0;
};

// The record a chain payload starts with: the attack range a combat payload
// gives, then the payload's flag byte.
struct AttackRangePayload {
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    uint8_t flags = 0;
};

// The flag byte of the first payload along the instance's family-data chain;
// 0 (false) for a null instance, no family data or no payload. An instance
// whose family data is a record of its own (an enemy's data block) is
// answered by the hook its owner installs: the flag, or -1 for an instance
// that is not its own.
uint8_t INSTANCE_ChainPayloadFlag(const Instance* instance);
using ChainPayloadFlagHook = int32_t (*)(const Instance* instance);
void INSTANCE_SetChainPayloadFlagHook(ChainPayloadFlagHook hook);

struct FamilyData {
    FamilyChainNode chain;       // head of the family-data chain
    int32_t attackSlot = 0;      // slot number within the target's attach point
};

// The state every message-taking object family keeps at the start of its
// per-instance user data: a flag word, the current state function and eight
// delayed-event slots. Messages reach the state function as a two-word record;
// changing state tells the old function it is left (30) and the new one it is
// entered (31). The object families (src/objects) define the routines.
struct ObjStateMessage {
    int32_t id = 0;
    uintptr_t data = 0;   // a number, a pointer to a payload record, or nothing
};
// Returns null when it handled the message, else the message pointer.
using ObjStateFunction = uintptr_t (*)(Instance* instance, ObjStateMessage* message);

inline constexpr int32_t kObjStateMessageLeave = 30;
inline constexpr int32_t kObjStateMessageEnter = 31;
inline constexpr int32_t kObjStateEventSlots = 8;

// Bits of ObjState::flags with a shared meaning.
inline constexpr uint32_t kObjStateFlagsAtBirth = 0x1001;
inline constexpr uint32_t kObjStateNoGroundFollow = 0x1000;
inline constexpr uint32_t kObjStateFrozen = 0x2000;
inline constexpr uint32_t kObjStateAnimEnded = 0x100000;

struct ObjStateDelayedEvent {
    int16_t eventIndex = -1;   // -1: a free slot
    int16_t argument = 0;
    float delay = 0.0f;        // in frame units of 1/30 second
};

struct ObjState {
    uint32_t flags = 0;
    ObjStateFunction stateFunction = nullptr;   // null before the first state
    float timer = 0.0f;
    uint32_t spare = 0;
    ObjStateDelayedEvent delayedEvents[kObjStateEventSlots];

    // Leaves the current state (when one is installed) and enters the new
    // one; returns what the new function answers to its enter message.
    static uintptr_t ChangeState(Instance* instance, ObjStateFunction state, uintptr_t argument);
    // ChangeState with argument 0 unless the instance is already in that state
    // or in a final state; true when it switched.
    static bool RequestState(Instance* instance, ObjStateFunction state);
    static void ClearTimers(Instance* instance);
    // Counts the pending slots down by frameTime (1.0 = 1/30 second) and fires,
    // in slot order, those whose delay is no longer above 0.
    static void TickTimers(Instance* instance, float frameTime);
};

// The block a checkpoint saves (query 23) and gets back (message 35).
struct CheckpointSaveBlock {
    uint32_t flags;            // 0: the family flag word
    uint16_t animation;        // 4: section 0's animation
    uint16_t frame;            // 6: its frame
    uint32_t playState;        // 8: 0 held, 2 restarting, 1 running
    uint8_t savedByte;         // 12
    uint8_t pad13[3];
};
static_assert(sizeof(CheckpointSaveBlock) == 16);
static_assert(offsetof(CheckpointSaveBlock, playState) == 8 && offsetof(CheckpointSaveBlock, savedByte) == 12);

// The checkpoint family's one record of a checkpoint instance: what the save
// code reads and updates when the checkpoint is touched, and the family's own
// state (src/objects/checkpoint_family.*).
constexpr uint32_t kCheckpointFamilyActive = 0x4000000;
// The model a checkpoint goes back to: a byte of its object data block.
constexpr uint32_t kCheckpointDataModelIndex = 58;
inline constexpr int32_t kCheckpointDefaultValue2 = 1000;
struct CheckpointFamilyData : ObjState {   // flags: kCheckpointFamilyActive while it is the active one
    int32_t dataKind = 0;          // 11 and 12 are checkpoints that save
    uint8_t stateByte = 0;         // bit 0: touched
    uint8_t stateByte2 = 0;
    int32_t idleAnimation = 0;
    int32_t activeAnimation = 0;
    bool hasSoundSetting = false;  // its intro carries a sound setting
    bool soundFlag = false;        // the setting's level is 100 when set, else 0
    int32_t reverbPreset = 0;
    float reverbValue = 0.0f;
    bool levelInfoScript = false;  // its script object is of the level-info checkpoint type
    int32_t overrideWord = 0;      // the word its intro's overrides give (kept when 0)
    uint16_t resetHalf = 0;        // cleared when the overrides put its model back
    int32_t radius = 0;
    int32_t value2 = kCheckpointDefaultValue2;
    uint8_t stateBits = 0;         // bit 1: activation animation done; bit 2 follows bit 0
    uint8_t savedByte = 0;
    bool firstPending = false;     // the first script event waits for the next frame
    int32_t settledAnimation = 0;
    int32_t boneIndex = 0;
    // What query 23 hands out: it must outlive the query.
    CheckpointSaveBlock saveBlock{};
    InstanceScriptData saveData;
};

// What the value-list family keeps: the instance whose intro's overrides
// configure the list, the list and its two values.
constexpr uint32_t kValueListFlagEmpty = 0x1;
// The value used when the overrides give a negative one: a float of the
// object data block.
constexpr uint32_t kValueListDataValue = 12;
struct ValueListFamilyData {
    Instance* source = nullptr;   // whose overrides block is read; null: none
    uint32_t flags = 0;           // kValueListFlagEmpty
    qel::DynArray<int32_t> entries;
    float value = 0.0f;
    float value2 = 0.0f;
};

// The pieced families: a breakable object (family 30) and an articulated
// object (family 34) are made of up to 28 pieces, each an instance born from
// one model of the object. The piece set is the one record of them; both
// families keep it right after their ObjState, so code below the families
// (showing or hiding a part reaches the pieces) reads it as PiecedFamilyData.
// The piece code is src/objects/piece_set.*.
inline constexpr int16_t kFamilyBreakable = 30;
inline constexpr int16_t kFamilyArticulated = 34;
inline constexpr int32_t kPieceSetMaxPieces = 28;

// Piece modes.
inline constexpr int32_t kPieceHidden = 0;     // hidden until released
inline constexpr int32_t kPieceAttached = 1;   // held by joints (articulated objects)
inline constexpr int32_t kPieceLoose = 2;
inline constexpr int32_t kPieceFading = 3;
inline constexpr int32_t kPieceGone = 4;

struct PieceState {
    int32_t mode = kPieceHidden;
    uint32_t stamp = 0;       // game time in milliseconds; 0: none
    int16_t hitPoints = 0;
};

struct PieceSet {
    // Native pointers (query 322 answers the array); each slot also keeps the
    // serial its instance had, so a piece torn down behind the set's back
    // reads as empty.
    Instance* pieces[kPieceSetMaxPieces] = {};
    uint32_t serials[kPieceSetMaxPieces] = {};
    PieceState states[kPieceSetMaxPieces];
    int32_t count = 0;   // slots in use, at most kPieceSetMaxPieces

    // The live piece of slot i; null for an empty, stale or out-of-range slot.
    Instance* Piece(int32_t i) const;
    void SetPiece(int32_t i, Instance* piece);
    // Count clamped to the slots.
    int32_t Slots() const;
};

struct PiecedFamilyData : ObjState {
    PieceSet pieceSet;
};
