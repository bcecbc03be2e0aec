// The save buffer: a fixed block of 0xC0004 bytes holding everything the game
// remembers of a session. Two exist: the working buffer the game writes as it
// plays and the committed buffer copied at checkpoints and level starts. The
// committed one goes into save files and to a joining partner byte for byte, so
// the layout below is fixed (little-endian):
//
//   offset    size    content
//   0x00000   743412  record area, records packed from offset 0
//   0xB57F4   4       used bytes of the record area
//   0xB57F8   2044    dead-intro bits: id n is dead when bit n & 7 of byte n / 8 is set
//   0xB5FF4   512     value block of the second sticky list
//   0xB61F4   32772   second sticky list: count, then up to 4096 entries of 8 bytes
//   0xBE1F8   2048    value block of the first sticky list
//   0xBE9F8   4100    first sticky list: count, then up to 512 entries
//   0xBF9FC   512     value block of the third sticky list
//   0xBFBFC   1028    third sticky list: count, then up to 128 entries
//   0xC0000   4       end marker 0xDEADBEEF
//
// A record starts with a header word: bits 0-7 its type (1-6), bits 8-31 its
// size in 32-bit words, header included. The first three records are always of
// type 6: the two players' profile records (profile_record.h) and the 848-byte
// level progression record, whose byte 832 selects the local save area.
// Record layouts of types 1-5 are in save_records.h.
//
// Main thread only. Records are handed out as pointers into the current buffer;
// any allocation or deletion may move the records after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math/vector.h"
#include "data/save/profile_record.h"

constexpr uint32_t kSaveBufferSize = 0xC0004;
constexpr uint32_t kSaveDataSize = 0xC0000;   // everything before the end marker
constexpr uint32_t kSaveRecordAreaSize = 743412;
constexpr uint32_t kSaveUsedOffset = 0xB57F4;
constexpr uint32_t kSaveDeadBitsOffset = 0xB57F8;
constexpr uint32_t kSaveDeadBitsSize = 2044;
constexpr uint32_t kSaveEndMarkerOffset = 0xC0000;
constexpr uint32_t kSaveEndMarker = 0xDEADBEEF;
constexpr uint32_t kSaveMaxRecordSize = 0x3FFFFFC;
constexpr uint32_t kProgressRecordSize = 848;
constexpr uint32_t kProgressSlotByteOffset = 832;
constexpr int32_t kMaxBufferedIntros = 3400;   // MAX_BUFFERED_INTROS

// The sticky region: one {value block, list} pair per sticky list, in the
// order of StickyVariables' lists (first, second, third).
struct SaveStickyRegion {
    uint32_t valuesOffset;
    uint32_t valuesSize;
    uint32_t listOffset;
    uint32_t capacity;
};
constexpr SaveStickyRegion kSaveStickyRegions[3] = {
    {0xBE1F8, 2048, 0xBE9F8, 512},
    {0xB5FF4, 512, 0xB61F4, 4096},
    {0xBF9FC, 512, 0xBFBFC, 128},
};
constexpr uint32_t kSaveStickyEntrySize = 8;
static_assert(kSaveUsedOffset == kSaveRecordAreaSize);
static_assert(kSaveDeadBitsOffset == kSaveUsedOffset + 4);
static_assert(kSaveStickyRegions[1].valuesOffset == kSaveDeadBitsOffset + kSaveDeadBitsSize);
static_assert(kSaveStickyRegions[1].listOffset == kSaveStickyRegions[1].valuesOffset + 512);
static_assert(kSaveStickyRegions[0].valuesOffset == kSaveStickyRegions[1].listOffset + 4 + 4096 * 8);
static_assert(kSaveStickyRegions[0].listOffset == kSaveStickyRegions[0].valuesOffset + 2048);
static_assert(kSaveStickyRegions[2].valuesOffset == kSaveStickyRegions[0].listOffset + 4 + 512 * 8);
static_assert(kSaveStickyRegions[2].listOffset == kSaveStickyRegions[2].valuesOffset + 512);
static_assert(kSaveEndMarkerOffset == kSaveStickyRegions[2].listOffset + 4 + 128 * 8);
static_assert(kSaveBufferSize == kSaveEndMarkerOffset + 4);
// The whole buffer as one block (working, committed and backup copies are
// each one); its regions are reached through the offsets above.
struct SaveBuffer {
    uint8_t bytes[kSaveBufferSize];
};
static_assert(sizeof(SaveBuffer) == kSaveBufferSize);

// Record types.
constexpr int32_t kSaveTypeUnit = 1;
constexpr int32_t kSaveTypeScriptData = 2;
constexpr int32_t kSaveTypeInstance = 3;
constexpr int32_t kSaveTypeMoved = 4;
constexpr int32_t kSaveTypeSpline = 5;
constexpr int32_t kSaveTypeFixed = 6;

// Little-endian words of a buffer or record.
inline uint32_t SaveLoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void SaveStoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t SaveLoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void SaveStoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
float SaveLoadF32(const uint8_t* p);
void SaveStoreF32(uint8_t* p, float v);
inline int32_t SaveRecordType(const uint8_t* record) { return record[0]; }
inline uint32_t SaveRecordSize(const uint8_t* record) { return (SaveLoadU32(record) >> 8) * 4; }

// 1.111's creation and release of both buffers (786,436 bytes each from the
// default allocator, zeroed, end marker written), then SAVE_ClearMemory.
// Creating again when they exist starts a new game in the same buffers.
void CreateSaveBuffers();
void DestroySaveBuffers();

uint8_t* SAVE_GetWorkingBuffer();
uint8_t* SAVE_GetCommittedBuffer();
// The buffer record operations act on: the working buffer, or a received
// buffer while a partner's instances are introduced.
uint8_t* SAVE_GetCurrentBuffer();
void SAVE_SetCurrentBuffer(uint8_t* buffer);

// Resets the sticky variables, zeroes the buffer, writes the end marker, empties
// the pending table and makes the buffer current.
void SAVE_InitBuffer(uint8_t* buffer);
// Builds both buffers afresh; with keepProfiles the live profiles survive.
void SAVE_ResetBuffers(bool keepProfiles);
// A new game: fresh buffers, reset level state and options, then the working
// buffer copied over the committed one. The profiles no longer come from a save.
void SAVE_ClearMemory();
// Whether the live profiles were taken from a loaded save (raised by the load,
// dropped by SAVE_ClearMemory and with the buffers): a new game started then
// keeps them whole instead of clearing the save memory.
void SAVE_SetProfilesFromSave(bool on);
bool SAVE_ProfilesFromSave();

// A cleared record of `bytes` (rounded up to 4, at least the header) of that
// type at the end of the current buffer's records. Purges movable records while
// the size is not below the free space. Illegal types, oversized records and an
// exhausted area end the game through the fatal path.
uint8_t* SAVE_AllocRecord(int32_t type, int32_t bytes);
// Removes a record of the current buffer: later records move down, pending
// entries follow them and an entry for the record itself is dropped.
void SAVE_DeleteRecord(uint8_t* record);
// Deletes the first purgeable record (type 3 or 4 with flag word 1 bit 0x20).
bool SAVE_PurgeRecord();
// The first type 1 record with that unit id in the current buffer, or null.
uint8_t* SAVE_FindUnitRecord(int32_t unitId);
// Record `which` (0, 1: profiles) of the working (0) or committed (1) buffer and
// its size; null and size 0 for anything else or before the buffers exist.
uint8_t* SAVE_GetFixedRecord(int32_t* outSize, int32_t which, int32_t buffer);
// The first player's live profile record (never null): option apply routines
// may store into it before game initialisation made the buffers, so the
// buffers are created on that first need.
uint8_t* SAVE_GetFirstLiveProfile();
// Keeps the chosen control layout in the first live profile (installed as the
// input's layout keeper).
void SAVE_StoreControlLayout(uint16_t layout);
// The progression record of a buffer; the size reported covers it and
// everything after it up to the end marker (the progression region).
uint8_t* SAVE_GetProgressRecord(int32_t* outSize, int32_t buffer);
// Bytes from the progression record to the end marker.
constexpr uint32_t kSaveProgressRegionSize = kSaveDataSize - 2 * kProfileRecordSize;
constexpr uint32_t kSaveProgressOffset = 2 * kProfileRecordSize;

// Deletes the first record of that intro: types 3 and 4 by the id at offset 20,
// types 2 and 5 by the id at offset 8.
void SAVE_RemoveIntroRecord(uint32_t introUniqueId);
// Removes the intro's record and sets its dead bit (ids of 16352 and above are
// logged and not stored; ids above 0x3FFFFFFF, the sign bit among them, are
// ignored).
void SAVE_MarkIntroDead(uint32_t introUniqueId);
bool SAVE_IsIntroDead(uint32_t introUniqueId);
void SAVE_ClearIntroDead(uint32_t introUniqueId);
// The first record of the intro in the current buffer, scanned from the start:
// a full or moved saved instance (types 3, 4), a saved state (2), a saved
// spline state (5). Null when there is none.
uint8_t* SAVE_FindInstanceRecord(uint32_t introUniqueId);
uint8_t* SAVE_FindStateRecord(uint32_t introUniqueId);
uint8_t* SAVE_FindSplineRecord(uint32_t introUniqueId);

// The pending saved-intro table: record offsets in the current buffer.
void SAVE_BufferIntro(uint8_t* record);
int32_t SAVE_GetPendingIntroCount();
// The record of pending entry i (0 .. 3399), or null when empty.
uint8_t* SAVE_GetPendingIntro(int32_t index);
// Clears entry i and lowers the count.
void SAVE_ClearPendingIntro(int32_t index);
void SAVE_ClearPendingIntros();

// What a unit record keeps of a unit's level: the level code fills this view
// when it saves a unit and applies it back when the unit has loaded.
struct SaveTerrainGroup {
    int32_t id = 0;                 // 0 and -1: no group
    qel::Vector3 offset;            // how far the group was moved
    qel::Vector3 position;
};
struct SaveUnitLevelState {
    uint32_t terrainFlags = 0;      // bits 0 and 1: terrain was moved
    float heightPlane = 0.0f;
    float baseHeight = 0.0f;
    uint8_t stateByte = 0;
    SaveTerrainGroup* groups = nullptr;
    int32_t groupCount = 0;
};
constexpr float kSaveNoHeightPlane = 16384000.0f;
// Replaces the unit's type 1 record; null (and no record) when the level's
// terrain was never moved.
uint8_t* SAVE_SaveUnitRecord(int32_t unitId, const SaveUnitLevelState& level);
// Applies the unit's record to its level at the end of its load; false when
// the unit has none.
bool SAVE_RestoreUnitRecord(int32_t unitId, SaveUnitLevelState& level);
// Buffers again every type 3 or 4 record of `buffer` whose second word is the
// unit's id (the unit's saved instances wait to come back).
void SAVE_RebufferUnitIntros(uint8_t* buffer, int32_t unitId);
// Deletes every record of types 2-5 from both buffers.
void SAVE_DeleteInstanceRecords();

// Empties the six sticky regions (the three lists and their value blocks) of
// both buffers and makes the working buffer current again. The sticky lists in
// memory are not touched.
void SAVE_ClearWorkBuffers();

// Writes the sticky lists and value blocks into the current buffer's sticky
// region; reads them back from a buffer's region (refusing counts above a
// list's capacity: false, nothing read).
void SAVE_StoreStickyVariables();
bool SAVE_ReadStickyVariables(const uint8_t* buffer);

// Copies the live profile into the committed buffer when it changed (version
// stamped first); true when it copied.
bool SAVE_SaveProfile(int32_t which);
bool SAVE_SaveAllProfiles();

// Walks a buffer from outside (a loaded save, a partner's transfer) before it
// is used: the used count, every record's size and type, the three fixed
// records, the sticky counts and the end marker. False with the reason when
// anything is wrong.
bool SAVE_CheckBuffer(const uint8_t* buffer, size_t size, std::string* why);

// The hook that refreshes the first player's live profile from the game before
// it is saved (the player code installs it; none: nothing to refresh).
using SaveProfileRefreshHook = void (*)(uint8_t* profile);
void SAVE_SetProfileRefreshHook(SaveProfileRefreshHook hook);

// True when the record's version word is kProfileVersionCurrent.
bool IsProfileVersionCurrent(const uint8_t* record);
// Stores the 64-bit time stamp when it is not smaller than the stored one.
void RaiseToAtLeast(uint8_t* record, uint64_t value);
