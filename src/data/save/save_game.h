// Progress commits, instance saves, checkpoints and restoring a game over the
// save buffer (save_buffer.h). What the game around them must do (walk the
// live instances and loaded units, find intros, play animations, fire script
// events, rebuild instances) goes through ISaveGameHost, which the instance
// model, the streaming code and the front end fill in; the default host does
// the least that is sound. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/save/save_buffer.h"

struct Instance;
struct GameTracker;
struct CheckpointFamilyData;

// An intro's placement as the level placed it (position relative to the
// level's base position).
struct SaveIntroPlacement {
    qel::Vector3 position;
    qel::Vector3 rotation;
    int32_t objectId = 0;
};

// A running spline of an instance.
struct SaveSplineState {
    int16_t flags = 0;
    int16_t frame = 0;
    int16_t word0 = 0;
    int16_t word1 = 0;
};

// What a saved record asks to be rebuilt: decoded from a type 2-5 record.
struct SavedIntroRequest {
    int32_t type = 0;
    int32_t unitId = 0;
    int32_t homeUnitId = 0;
    int32_t objectId = 0;
    uint32_t introUniqueId = 0;
    uint32_t ownerIntroId = 0;
    uint32_t flags1 = 0;
    uint32_t flags2 = 0;
    qel::Vector3 position;   // relative to the level's base position
    qel::Vector3 rotation;
    const uint8_t* scriptData = nullptr;
    int32_t scriptSize = 0;
};

class ISaveGameHost {
public:
    virtual ~ISaveGameHost() = default;
    // Calls fn for every live instance whose unit is loaded, with the base
    // position of that unit's level.
    using InstanceVisitor = void (*)(Instance* instance, const qel::Vector3& levelBase, void* context);
    virtual void ForEachSavableInstance(InstanceVisitor fn, void* context);
    // Calls fn for every loaded unit with its level's saved state.
    using UnitVisitor = void (*)(int32_t unitId, SaveUnitLevelState& level, void* context);
    virtual void ForEachLoadedUnit(UnitVisitor fn, void* context);
    // The intro that placed the instance; false when it has none.
    virtual bool FindIntro(const Instance* instance, SaveIntroPlacement* out);
    // The intro of a unit with that unique id; false when the unit has none.
    virtual bool FindUnitIntro(int32_t unitId, uint32_t introUniqueId, SaveIntroPlacement* out);
    virtual bool RunningSpline(const Instance* instance, SaveSplineState* out);
    // The game notifier's saving event.
    virtual void NotifySaving();
    virtual bool IsUnitLoaded(int32_t unitId);
    virtual Instance* FindInstanceByIntro(uint32_t introUniqueId);
    // Builds an instance from a full record or an intro with the saved changes
    // applied (see INSTANCE_IntroduceSavedInstance*); null when it cannot be
    // made now, with *restored telling whether the record was used up anyway.
    virtual Instance* Introduce(const SavedIntroRequest& request, bool* restored);

    // Checkpoints.
    virtual int32_t GameFlowState();
    virtual bool SavingDisabled();
    virtual void PostMessage(uint32_t introUniqueId, int32_t message);
    virtual void PlayAnimation(Instance* instance, int32_t playType, int32_t animation);
    virtual void FireCheckpointEventA(Instance* checkpoint);
    virtual void FireCheckpointEventB(Instance* checkpoint);
    virtual void ClearPlayerStateWords();
    virtual void ApplySoundSetting(int32_t level, int32_t reverbPreset, float reverbValue);
    virtual void RefreshPlayerProgress(int32_t levelIndex);
    // Name of the unit an instance stands in (empty when unknown).
    virtual const char* UnitName(int32_t unitId);
    virtual void CommitLevelProgress(int32_t flags, int32_t mode, int32_t apply, int32_t objectId);
    virtual void CommitResults(int32_t which);
    virtual int32_t CurrentLevelIndex();
    // Per player: inventory, level result and health into the progress data;
    // SAVE_SetLastLevelReached on the player's live profile.
    virtual void StorePlayerResults();
    // NsGameBase's event with one value argument.
    virtual void FireGameBaseEvent(Instance* holder, int32_t value);

    // Restoring.
    // Display number of a level index (0: the table has none).
    virtual int32_t LevelDisplayNumber(int32_t levelIndex);
    virtual const char* DefaultContinueLevel();
    virtual void RaiseRestoreSwitch();
    // Entries 1-10 of the level counter table.
    virtual void SetLevelCounter(int32_t index, int32_t value);
    virtual void SetSessionCounter(int32_t value);
    // The object of a saved record is loaded and can be built from.
    virtual bool ObjectReady(int32_t objectId);
};

// The host in use (never null); null installs the default one.
void SAVE_SetGameHost(ISaveGameHost* host);
ISaveGameHost& SAVE_GetGameHost();

// Save kinds of an instance.
constexpr int32_t kSaveKindNone = 0;
constexpr int32_t kSaveKindFull = 1;
constexpr int32_t kSaveKindMoved = 2;
constexpr int32_t kSaveKindSpline = 3;
int32_t SAVE_GetInstanceSaveKind(Instance* instance);
// Writes the instance's record into the current buffer (replacing its old one).
void SAVE_SaveInstance(Instance* instance, const qel::Vector3& levelBase);
// Every savable instance, every loaded unit's record, the sticky variables,
// then the notifier's saving event.
void SAVE_SaveAllInstances();

// The progression commit; always true.
bool SAVE_CommitProgression(bool alreadySaved);
// Stores (high, low) as the record's 64-bit stamp unless the stored one is
// later; true when stored.
bool SAVE_UpdateTimeStamp(uint8_t* record, uint32_t low, uint32_t high);
void SAVE_SetLastLevelReached(uint8_t* record, int32_t playerCount, int32_t levelIndex);
void SAVE_CommitAtLevelEnd();
// The players' results written at a checkpoint (through the host).
void SAVE_StorePlayerResults();
// The checkpoint script's save events and the game-base event (through the host).
void FireCheckpointEventA(Instance* holder);
void FireCheckpointEventB(Instance* holder);
void FireGameBaseEvent(Instance* holder, int32_t value);

// Copies name into the tracker's level name (cut to fit, terminated); returns
// the position just after the copied text's NUL.
char* GameTracker_SetLevelName(GameTracker* tracker, const char* name);

void CHECKPOINT_Save(Instance* checkpoint, bool activate);

// The level-progress commit that follows a checkpoint commit and the save
// menu's commits. Mode 0 (skipped while content pack 1, 2 or 3 is current)
// chooses the local save area by the session's player count (progression slot
// byte 2 alone, 3 with two players); mode 2 marks both live profiles saved
// (their slot byte 1). The progression record's level-state byte becomes
// `state` when storing, else 0; storing with an object id above 0 makes that
// object's name the continue point. Always 0.
int32_t SAVE_CommitLevelProgress(int32_t state, int32_t mode, bool store, int32_t objectId);

// Restores the committed progression into the working buffer; false when the
// working buffer's end marker is damaged.
bool SAVE_RestoreGame(bool loadLevel, bool keepFlag);
void SAVE_RestoreLevelCounters();
// The inverse: the ten counters (entries 1-10 of the table, given from entry
// 1) into the record SAVE_RestoreLevelCounters reads for that level index.
void SAVE_StoreLevelCounters(const int32_t* counters, int32_t levelIndex);
// Re-introduces what waits in the pending table; the last re-introduction's
// result.
Instance* SAVE_IntroducePendingInstances();
// Decodes a type 2-5 record; false for anything else or a record too short
// for what it claims.
bool SAVE_DecodeIntroRecord(const uint8_t* record, SavedIntroRequest* out);
Instance* INSTANCE_IntroduceSavedInstance(const uint8_t* record, int32_t unitId, bool* restored);
Instance* INSTANCE_IntroduceSavedInstanceWithIntro(const uint8_t* record, int32_t unitId, bool* restored);

// The sized writer of an uber object's saved data: in count-only mode each
// value only adds its width to the size; otherwise a value is written while
// its bytes fit, else the write fails and nothing of it is written. Values
// are little-endian.
struct SaveSizedWriter {
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* cursor = nullptr;
    bool countOnly = false;
    bool WriteU32(uint32_t value);
    bool WriteF32(float value);
    bool WriteU16(uint16_t value);
    bool WriteU8(uint8_t value);
    bool WriteBytes(const void* bytes, uint32_t n);
};
// Reading n bytes fails (nothing consumed) when fewer remain. A reader keeps
// why it failed first: the record ended early, or what Refuse was told.
struct SaveSizedReader {
    const uint8_t* cursor = nullptr;
    uint32_t remaining = 0;
    const char* failure = nullptr;
    // Records `why` (unless a failure was recorded already); false.
    bool Refuse(const char* why) {
        if (failure == nullptr) failure = why;
        return false;
    }
    bool ReadU32(uint32_t* value);
    bool ReadF32(float* value);
    bool ReadU16(uint16_t* value);
    bool ReadU8(uint8_t* value);
    bool ReadBytes(void* bytes, uint32_t n);
};
// One link joint of a composite as its saved block keeps it.
struct SaveLinkJoint {
    const char* name = "";
    bool engaged = false;
    uint32_t offset = 0;
    float body1Coord = 0.0f;
    float body2Coord = 0.0f;
};
constexpr uint32_t kSaveLinkEngaged = 0x8000;
// Writes four words per joint; false when the writer ran out of room.
bool SAVE_WriteLinkJoints(SaveSizedWriter& writer, const SaveLinkJoint* joints, int32_t count);
// Reads them back: false, the joints unchanged, when the block is short, an
// engaged word is neither 0 nor kSaveLinkEngaged, an offset is not the joint's
// own or a coordinate is not finite.
bool SAVE_ReadLinkJoints(SaveSizedReader& reader, SaveLinkJoint* joints, int32_t count);
