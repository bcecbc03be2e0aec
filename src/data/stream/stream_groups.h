// Stream groups: the heavy data of a group of cells, loaded from
// "<data root>StreamGroups\<name>.res" when their unit streams in and kept or
// dumped by the cell player 0 stands in. One StreamingCallback is told of units
// and groups coming and going; CSPCallback keeps the loaded list and the
// current cell consistent with those events. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct LevelStreamGroup;
struct LevelCell;
struct StreamUnit;
class ResolveObject;

// One loaded (or loading) group. The resource pointer is this engine's handle
// to the group's file; the list order is the order of first request.
struct StreamGroupEntry {
    LevelStreamGroup* group = nullptr;
    int32_t key = 0;        // the requesting cell's unit key
    bool used = false;
    bool loaded = false;
    ResolveObject* resource = nullptr;
    // Its file could not be read (missing, empty or unreadable): it never loads.
    bool failed = false;
};

class StreamingCallback {
public:
    virtual ~StreamingCallback() = default;
    virtual void UnitStreamedIn(StreamUnit* unit) = 0;
    virtual void UnitStreamedOut(StreamUnit* unit) = 0;
    virtual void StreamGroupLoaded(LevelStreamGroup* group) = 0;
    virtual void StreamGroupDumped(LevelStreamGroup* group) = 0;
};

class CSPCallback final : public StreamingCallback {
public:
    void UnitStreamedIn(StreamUnit* unit) override;
    void UnitStreamedOut(StreamUnit* unit) override;
    void StreamGroupLoaded(LevelStreamGroup* group) override;
    void StreamGroupDumped(LevelStreamGroup* group) override;
};

// The one global CSPCallback.
CSPCallback* GetCSPCallback();
// The registration: whoever registers last is told; null clears it.
void STREAM_SetStreamingCallback(StreamingCallback* callback);
StreamingCallback* STREAM_GetStreamingCallback();

// The list of loaded stream groups.
int32_t STREAM_StreamGroupCount();
StreamGroupEntry* STREAM_StreamGroupAt(int32_t i);
// Removes entry i: the last entry moves into its place.
void STREAM_RemoveStreamGroupEntry(int32_t i);
// The index of the group's entry; -1 when the group is not listed.
int32_t STREAM_FindStreamGroupIndex(const LevelStreamGroup* group);
// The cell the groups were last chosen for (null: choose again).
const LevelCell* STREAM_GetCurrentStreamingCell();
void STREAM_SetCurrentStreamingCell(const LevelCell* cell);
// The unit key of the current cell (-1 without one).
int32_t STREAM_GetCurrentStreamingCellKey();
// Freezes the choice of groups (while a level loads).
void STREAM_FreezeStreamGroups(bool frozen);

// Chooses the groups for a position in a unit: a new cell requests its groups
// and dumps the ones it no longer names.
void STREAM_UpdateStreamGroups(StreamUnit* unit, const float position[3]);
// Requests one group for the key: null for a group without a file; an entry
// already listed is marked used.
StreamGroupEntry* STREAM_RequestStreamGroup(LevelStreamGroup* group, int32_t key);
void STREAM_RequestCellStreamGroups(StreamUnit* unit, const LevelCell* cell);
bool STREAM_AllStreamGroupsLoaded();
// The file of the first listed group whose file could not be read, written
// into `out`; false when there is none. A level load that waits for every
// group cannot end while such a group is listed.
bool STREAM_FailedStreamGroupFile(char* out, size_t size);
// 1 << i for the first zone-table entry of kind 2 naming the cell at the
// position in the loaded unit with this id; 0 when none.
uint32_t STREAM_GetCellZoneBit(int32_t unitId, const float position[3]);

// The zone table: 31 entries.
struct StreamZoneEntry {
    int32_t unitId;
    uint8_t flags;          // low 4 bits: kind
    uint8_t pad[3];
    const LevelCell* cell;
};
constexpr int32_t kStreamZoneCount = 31;
StreamZoneEntry* STREAM_GetZoneTable();

// Drops the whole list without notices (shutdown and tests).
void STREAM_ResetStreamGroups();
