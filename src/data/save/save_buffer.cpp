/*
 * Keeps a working and a committed save buffer, each a packed run of records tagged with size and
 * type, plus dead bits, sticky variables and an end marker at fixed offsets. The record calls act
 * on the buffer that State().current names, and functions that must work on another one switch it
 * and put it back. CreateSaveBuffers allocates both, and SAVE_ClearMemory starts each with three
 * fixed records. Deleting a record slides the later ones down, so pointers to them go stale after
 * a delete, or after an allocation that had to purge; buffered intros are kept as offsets that the
 * delete corrects.
 */
#include "data/save/save_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_respawn.h"
#include "script/sticky_variables.h"

namespace {

// Not 0, since 0 is a valid offset into a buffer.
constexpr uint32_t kNoPending = 0xFFFFFFFFu;

// Owns the working and committed blocks; current and profiles only point into them and must be
// renewed or cleared whenever the blocks are reset or freed.
struct SaveState {
    uint8_t* working = nullptr;
    uint8_t* committed = nullptr;
    uint8_t* current = nullptr;
    // [buffer][player]: 0 working (live), 1 committed.
    uint8_t* profiles[2][2] = {};
    // Offsets of buffered intro records (kNoPending: empty), each into its own
    // base: the buffer holding the record. A co-op partner switches buffers while
    // introducing the host's instances, so entries from both buffers coexist.
    uint32_t pending[kMaxBufferedIntros];
    uint8_t* pendingBase[kMaxBufferedIntros] = {};
    // Equals the number of slots in pending that are not kNoPending; each change to a slot must
    // change it too.
    int32_t pendingCount = 0;
    SaveProfileRefreshHook refresh = nullptr;
    bool profilesFromSave = false;

    SaveState() {
        for (uint32_t& p : pending) p = kNoPending;
    }
};

SaveState& State() {
    static SaveState s_state;
    return s_state;
}

// The count lives inside the buffer, so it travels with a whole-buffer copy. It is both the end of
// the records and the place of the next one.
uint32_t Used(const uint8_t* buffer) { return SaveLoadU32(buffer + kSaveUsedOffset); }
void SetUsed(uint8_t* buffer, uint32_t used) { SaveStoreU32(buffer + kSaveUsedOffset, used); }

// Allocates the three fixed records of the current buffer.
void AllocFixedRecords(uint8_t** profile0, uint8_t** profile1) {
    *profile0 = SAVE_AllocRecord(kSaveTypeFixed, kProfileRecordSize);
    *profile1 = SAVE_AllocRecord(kSaveTypeFixed, kProfileRecordSize);
    // No pointer is kept for this one. The order of the three calls matters: SAVE_ResetBuffers
    // copies the profiles from the first two places, and SAVE_CheckBuffer expects the sizes in
    // this order.
    SAVE_AllocRecord(kSaveTypeFixed, kProgressRecordSize);
}

uint32_t RecordIntroId(const uint8_t* record) {
    switch (SaveRecordType(record)) {
    case kSaveTypeInstance:
    case kSaveTypeMoved: return SaveLoadU32(record + 20);
    case kSaveTypeScriptData:
    case kSaveTypeSpline: return SaveLoadU32(record + 8);
    // Other records carry no intro id. As 0 could also be asked for, callers test the type before
    // they compare the id.
    default: return 0;
    }
}

// Only instance and moved records whose flag word has bit 0x20 may be dropped to make room; any
// other type stays.
bool Purgeable(const uint8_t* record) {
    const int32_t type = SaveRecordType(record);
    // Flag word 1 sits at 28 in a full instance record and at 12 in a moved one.
    if (type == kSaveTypeInstance) return (SaveLoadU32(record + 28) & 0x20) != 0;
    if (type == kSaveTypeMoved) return (SaveLoadU32(record + 12) & 0x20) != 0;
    return false;
}

// Deletes every record of types 2-5 of one buffer.
void DeleteInstanceRecordsOf(uint8_t* buffer) {
    uint8_t* const saved = State().current;
    // SAVE_DeleteRecord measures against the current buffer, so this one has to be current during
    // the walk.
    State().current = buffer;
    uint32_t offset = 0;
    while (offset < Used(buffer)) {
        uint8_t* record = buffer + offset;
        const int32_t type = SaveRecordType(record);
        // After a delete the offset stays put, because the next record has moved to this place;
        // advancing would skip it.
        if (type >= kSaveTypeScriptData && type <= kSaveTypeSpline) SAVE_DeleteRecord(record);
        else offset += SaveRecordSize(record);
    }
    State().current = saved;
}

std::string IntroName(const uint8_t* record) {
    char text[48];
    std::snprintf(text, sizeof text, "intro %u type %d\n", RecordIntroId(record), SaveRecordType(record));
    return text;
}

}  // namespace

float SaveLoadF32(const uint8_t* p) {
    const uint32_t bits = SaveLoadU32(p);
    float v;
    // Copies the bit pattern unchanged, so a stored infinity or NaN comes back as such and the
    // caller has to test for it.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void SaveStoreF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    SaveStoreU32(p, bits);
}

void CreateSaveBuffers() {
    SaveState& s = State();
    qel::Allocator* a = qel::GetDefaultAllocator();
    for (uint8_t** slot : {&s.committed, &s.working}) {
        // Blocks that already exist are used again, but the wipe below still clears them, so a
        // second call loses their contents.
        if (*slot == nullptr) *slot = static_cast<uint8_t*>(a->Alloc(sizeof(SaveBuffer), qel::kMemTagMisc));
        if (*slot == nullptr) continue;
        std::memset(*slot, 0, kSaveBufferSize);
        SaveStoreU32(*slot + kSaveEndMarkerOffset, kSaveEndMarker);
    }
    // With only one block allocated nothing is laid out and the profile pointers stay null, which
    // is how SAVE_GetFirstLiveProfile notices the failure.
    if (s.working != nullptr && s.committed != nullptr) SAVE_ClearMemory();
}

void DestroySaveBuffers() {
    SaveState& s = State();
    qel::Allocator* a = qel::GetDefaultAllocator();
    if (s.working) a->Free(s.working);
    if (s.committed) a->Free(s.committed);
    s.working = s.committed = s.current = nullptr;
    s.profilesFromSave = false;
    // These pointed into the freed blocks. Null here is also what makes SAVE_GetFirstLiveProfile
    // create the buffers again.
    std::memset(s.profiles, 0, sizeof s.profiles);
    SAVE_ClearPendingIntros();
}

uint8_t* SAVE_GetWorkingBuffer() { return State().working; }
uint8_t* SAVE_GetCommittedBuffer() { return State().committed; }
uint8_t* SAVE_GetCurrentBuffer() { return State().current; }
void SAVE_SetCurrentBuffer(uint8_t* buffer) { State().current = buffer; }

// Clears just the sticky regions of both buffers, the values as well as the 4-byte count with its
// entries. Records and dead bits stay, and so do the live sticky variables.
void SAVE_ClearWorkBuffers() {
    SaveState& s = State();
    for (uint8_t* buffer : {s.working, s.committed}) {
        if (buffer == nullptr) continue;
        for (const SaveStickyRegion& region : kSaveStickyRegions) {
            std::memset(buffer + region.valuesOffset, 0, region.valuesSize);
            std::memset(buffer + region.listOffset, 0, 4 + region.capacity * kSaveStickyEntrySize);
        }
    }
    s.current = s.working;
}

void SAVE_InitBuffer(uint8_t* buffer) {
    GetStickyVariables().Reset();
    // The wipe also sets the used count to 0, so the next record allocated goes to the buffer's
    // start.
    std::memset(buffer, 0, kSaveBufferSize);
    SaveStoreU32(buffer + kSaveEndMarkerOffset, kSaveEndMarker);
    SAVE_ClearPendingIntros();
    // AllocFixedRecords relies on this, as it allocates from the current buffer.
    State().current = buffer;
}

// Lays out both buffers afresh with their fixed records and, on request, carries the profiles
// over, using the committed buffer as the place to hold them while the working one is wiped.
// Afterwards the working buffer is current.
void SAVE_ResetBuffers(bool keepProfiles) {
    SaveState& s = State();
    if (s.working == nullptr || s.committed == nullptr) return;
    // The committed buffer goes first, because the working one still holds the live profiles and
    // must not be wiped before they are copied.
    SAVE_InitBuffer(s.committed);
    AllocFixedRecords(&s.profiles[1][0], &s.profiles[1][1]);
    if (keepProfiles) {
        // The working buffer still holds the live profiles at its first records.
        std::memcpy(s.profiles[1][0], s.working, kProfileRecordSize);
        std::memcpy(s.profiles[1][1], s.working + kProfileRecordSize, kProfileRecordSize);
    }
    SAVE_InitBuffer(s.working);
    AllocFixedRecords(&s.profiles[0][0], &s.profiles[0][1]);
    if (keepProfiles) {
        std::memcpy(s.profiles[0][0], s.profiles[1][0], kProfileRecordSize);
        std::memcpy(s.profiles[0][1], s.profiles[1][1], kProfileRecordSize);
    }
    // These fields belong to a level, so they are reset even when the profiles are kept. Only the
    // first player's live record is changed; a kept committed copy holds the old values until the
    // next commit.
    uint8_t* live = s.profiles[0][0];
    ProfileStoreU32(live, profile::kLevelWord276, 0);
    ProfileStoreU8(live, profile::kLevelByte148, 0);
    ProfileStoreU16(live, profile::kLevelWord852, 0xFFFF);
    ProfileStoreU32(live, profile::kLevelWord872, 0x40000000);
    ProfileStoreU16(live, profile::kLevelWord848, 0);
    // A new level has no checkpoint yet: a death reset reloads its main unit,
    // and no unit of the level left is resident for a restore.
    ProfileStoreU32(live, profile::kRestartWord, 0);
    ProfileStoreResidentUnits(live, nullptr, 0);
}

void SAVE_ClearMemory() {
    SaveState& s = State();
    QEL_DPRINTF(g_dcSave, "SAVE_ClearMemory()\n");
    if (s.working == nullptr || s.committed == nullptr) return;
    SAVE_ResetBuffers(false);
    // The profiles are new: nothing of a loaded save is left in them.
    s.profilesFromSave = false;
    for (int32_t option : {19, 20, 68}) SetGameOption(option, 0.0f, true);
    SetGameOption(47, 1.0f, true);
    for (int32_t option : {110, 12, 14}) SetGameOption(option, 0.0f, true);
    for (int32_t player = 0; player < 2; ++player) {
        uint8_t* live = s.profiles[0][player];
        std::memset(live + profile::kProgressFlags.offset, 0, profile::kProgressFlags.size);
        std::memset(live + profile::kLevelCounters.offset, 0, profile::kLevelCounters.size);
        if (gGT.levelName[0] != '\0') {
            // Cut to the field, always terminated.
            uint8_t* name = live + profile::kContinueUnitName.offset;
            // Leaves room for the terminator: with a field of n bytes at most n - 1 are copied,
            // and the cleared last byte ends the name.
            const size_t n = strnlen(gGT.levelName, profile::kContinueUnitName.size - 1);
            std::memset(name, 0, profile::kContinueUnitName.size);
            std::memcpy(name, gGT.levelName, n);
        }
    }
    SetGameOption(13, 0.0f, true);
    SetGameOption(15, 0.0f, true);
    // Done after the writes above, so both buffers start out equal and a later SAVE_SaveProfile
    // finds only what changed since.
    std::memcpy(s.committed, s.working, kSaveBufferSize);
    // A new game: no checkpoint of the last one is anyone's respawn point.
    PLAYER_ResetRespawnRecords();
}

// Appends a cleared record to the current buffer; `bytes` includes the 4-byte header. It may purge
// older records to make room, so a record pointer taken before this call may no longer be right
// after it.
uint8_t* SAVE_AllocRecord(int32_t type, int32_t bytes) {
    uint8_t* buffer = State().current;
    // Type 0 would make a record no walk can tell from free space: refused as
    // firmly as the types above 6.
    if (type <= 0 || type > kSaveTypeFixed) FatalError("illegal save type %d\n", type);
    // Rounded up to whole words, as the header counts words: 13 bytes become 16, and anything
    // below 4 becomes 4, just the header.
    uint32_t size = bytes < 4 ? 4u : (static_cast<uint32_t>(bytes) + 3u) & ~3u;
    if (size > kSaveMaxRecordSize) FatalError("save %d is too big! (type %d)\n", bytes, type);
    // Equality also asks for room, so a record never fills the area to its last byte. Each pass
    // frees one purgeable record, and the loop ends in a fatal error when none is left.
    while (size >= kSaveRecordAreaSize - Used(buffer)) {
        const uint32_t free = kSaveRecordAreaSize - Used(buffer);
        QEL_DPRINTF(g_dcSave, "must purge save blocks, need %d, free %d\n", static_cast<int>(size),
                    static_cast<int>(free));
        if (!SAVE_PurgeRecord())
            FatalError("ran out of saved memory. needed %d, free %d.\nincrease from %d\n", static_cast<int>(size),
                       static_cast<int>(free), static_cast<int>(kSaveDataSize));
    }
    uint8_t* record = buffer + Used(buffer);
    // Cleared, so saves and transfers never carry what an earlier record left.
    std::memset(record, 0, size);
    // Header word: the size in words above the low byte, the type in the low byte. A 32-byte
    // record of type 6 gives 8 << 8 | 6 = 0x806.
    SaveStoreU32(record, (size / 4) << 8 | static_cast<uint32_t>(type));
    SetUsed(buffer, Used(buffer) + size);
    return record;
}

// Removes a record of the current buffer and closes the gap. The record must lie in that buffer,
// since its offset is measured from there.
void SAVE_DeleteRecord(uint8_t* record) {
    SaveState& s = State();
    uint8_t* buffer = s.current;
    const uint32_t offset = static_cast<uint32_t>(record - buffer);
    const uint32_t size = SaveRecordSize(record);
    const uint32_t used = Used(buffer);
    // A zero size, or a record that reaches past the used count, is ignored; going on would make
    // the move below use a wrong length.
    if (offset >= used || size == 0 || offset + size > used) return;
    for (int32_t i = 0; i < kMaxBufferedIntros; ++i) {
        uint32_t& entry = s.pending[i];
        // Entries of the other buffer are left alone, as nothing moves there.
        if (entry == kNoPending || s.pendingBase[i] != buffer) continue;
        if (entry == offset) {
            entry = kNoPending;
            s.pendingBase[i] = nullptr;
            --s.pendingCount;
        } else if (entry > offset) {
            // Follows the records that slide down. Deleting 40 bytes at offset 100 empties an
            // entry for 100, turns 180 into 140 and leaves 60 as it is.
            entry -= size;
        }
    }
    // The two ranges can overlap, hence memmove. The freed tail is then cleared so no old bytes
    // stay behind the used count.
    std::memmove(record, record + size, used - offset - size);
    std::memset(buffer + used - size, 0, size);
    SetUsed(buffer, used - size);
}

// Frees the first purgeable record from the buffer's start, one per call; SAVE_AllocRecord repeats
// the call until its record fits.
bool SAVE_PurgeRecord() {
    uint8_t* buffer = State().current;
    for (uint32_t offset = 0; offset < Used(buffer);) {
        uint8_t* record = buffer + offset;
        if (Purgeable(record)) {
            SAVE_DeleteRecord(record);
            return true;
        }
        offset += SaveRecordSize(record);
    }
    return false;
}

uint8_t* SAVE_FindUnitRecord(int32_t unitId) {
    uint8_t* buffer = State().current;
    if (buffer == nullptr) return nullptr;
    for (uint32_t offset = 0; offset < Used(buffer); offset += SaveRecordSize(buffer + offset)) {
        uint8_t* record = buffer + offset;
        // Returns the first match; SAVE_SaveUnitRecord deletes a unit's old record before adding
        // one, so it leaves no second one behind.
        if (SaveRecordType(record) == kSaveTypeUnit && static_cast<int32_t>(SaveLoadU32(record + 4)) == unitId)
            return record;
    }
    return nullptr;
}

// Answers null and size 0 for a bad index and also before the buffers exist; unlike
// SAVE_GetFirstLiveProfile it does not create them.
uint8_t* SAVE_GetFixedRecord(int32_t* outSize, int32_t which, int32_t buffer) {
    const bool valid = (which == 0 || which == 1) && (buffer == 0 || buffer == 1);
    uint8_t* record = valid ? State().profiles[buffer][which] : nullptr;
    if (outSize) *outSize = record ? static_cast<int32_t>(kProfileRecordSize) : 0;
    return record;
}

uint8_t* SAVE_GetFirstLiveProfile() {
    if (State().profiles[0][0] == nullptr) CreateSaveBuffers();
    // Still null after the attempt means that a block could not be allocated.
    if (State().profiles[0][0] == nullptr) FatalError("ran out of saved memory. needed %d, free %d.\nincrease from %d\n",
                                                      static_cast<int>(kSaveBufferSize), 0, static_cast<int>(kSaveDataSize));
    return State().profiles[0][0];
}

void SAVE_StoreControlLayout(uint16_t layout) {
    ProfileStoreU16(SAVE_GetFirstLiveProfile(), profile::kControlLayout, layout);
}

// Reads at a fixed offset instead of walking the records, and works on the buffer asked for,
// whichever is current.
uint8_t* SAVE_GetProgressRecord(int32_t* outSize, int32_t buffer) {
    uint8_t* base = buffer == 0 ? State().working : buffer == 1 ? State().committed : nullptr;
    if (outSize) *outSize = base ? static_cast<int32_t>(kSaveProgressRegionSize) : 0;
    return base ? base + kSaveProgressOffset : nullptr;
}

void SAVE_RemoveIntroRecord(uint32_t introUniqueId) {
    uint8_t* buffer = State().current;
    if (buffer == nullptr) return;
    for (uint32_t offset = 0; offset < Used(buffer); offset += SaveRecordSize(buffer + offset)) {
        uint8_t* record = buffer + offset;
        const int32_t type = SaveRecordType(record);
        // The type range comes first because RecordIntroId gives 0 for other types, which a search
        // for id 0 would otherwise match.
        if (type >= kSaveTypeScriptData && type <= kSaveTypeSpline && RecordIntroId(record) == introUniqueId) {
            SAVE_DeleteRecord(record);
            // Stops after one record; the delete has shifted the rest, so the loop's offset step
            // would no longer fit.
            return;
        }
    }
}

void SAVE_MarkIntroDead(uint32_t id) {
    // Runs before the range checks, so the intro's record goes even when its id is too large for a
    // dead bit.
    SAVE_RemoveIntroRecord(id);
    uint8_t* buffer = State().current;
    if (buffer == nullptr || id > 0x3FFFFFFF) return;
    if (id / 8 >= kSaveDeadBitsSize) {
        QEL_DPRINTF(g_dcSave, "Ran out of dead bits, size = %d, uniqueID = %d\n", static_cast<int>(kSaveDeadBitsSize),
                    static_cast<int>(id));
        return;
    }
    // One bit per id: id 21 sets bit 5 of byte 2.
    buffer[kSaveDeadBitsOffset + id / 8] |= static_cast<uint8_t>(1u << (id & 7));
}

bool SAVE_IsIntroDead(uint32_t id) {
    const uint8_t* buffer = State().current;
    if (buffer == nullptr || id > 0x3FFFFFFF) return false;
    if (id / 8 >= kSaveDeadBitsSize) {
        QEL_DPRINTF(g_dcSave, "Ran out of dead bits, size = %d, uniqueID = %d\n", static_cast<int>(kSaveDeadBitsSize),
                    static_cast<int>(id));
        // An id beyond the bits reads as not dead, in line with SAVE_MarkIntroDead, which stores
        // nothing for it.
        return false;
    }
    return (buffer[kSaveDeadBitsOffset + id / 8] >> (id & 7) & 1) != 0;
}

// Clears just the bit; a record that SAVE_MarkIntroDead removed does not come back.
void SAVE_ClearIntroDead(uint32_t id) {
    uint8_t* buffer = State().current;
    if (buffer == nullptr || id > 0x3FFFFFFF) return;
    if (id / 8 >= kSaveDeadBitsSize) {
        QEL_DPRINTF(g_dcSave, "Ran out of dead bits, size = %d, uniqueID = %d\n", static_cast<int>(kSaveDeadBitsSize),
                    static_cast<int>(id));
        return;
    }
    buffer[kSaveDeadBitsOffset + id / 8] &= static_cast<uint8_t>(~(1u << (id & 7)));
}

namespace {
// The first record of one of the types whose key is the intro unique id.
uint8_t* FindIntroRecord(uint32_t id, int32_t typeA, int32_t typeB) {
    uint8_t* buffer = State().current;
    if (buffer == nullptr) return nullptr;
    for (uint32_t offset = 0; offset < Used(buffer); offset += SaveRecordSize(buffer + offset)) {
        uint8_t* record = buffer + offset;
        // A record of size 0 would keep the offset in place and the loop would not end.
        if (SaveRecordSize(record) == 0) return nullptr;
        const int32_t type = SaveRecordType(record);
        if ((type == typeA || type == typeB) && RecordIntroId(record) == id) return record;
    }
    return nullptr;
}
}  // namespace

uint8_t* SAVE_FindInstanceRecord(uint32_t id) { return FindIntroRecord(id, kSaveTypeInstance, kSaveTypeMoved); }
// One type is wanted here, so it is passed twice; the spline lookup does the same.
uint8_t* SAVE_FindStateRecord(uint32_t id) { return FindIntroRecord(id, kSaveTypeScriptData, kSaveTypeScriptData); }
uint8_t* SAVE_FindSplineRecord(uint32_t id) { return FindIntroRecord(id, kSaveTypeSpline, kSaveTypeSpline); }

namespace {
// The save buffer whose record area holds `record`: the current one first, then
// the working and the committed one.
uint8_t* BufferHolding(const uint8_t* record) {
    const SaveState& s = State();
    for (uint8_t* buffer : {s.current, s.working, s.committed}) {
        // Compared as integers, because pointers into separate blocks have no defined order.
        const uintptr_t at = reinterpret_cast<uintptr_t>(record), start = reinterpret_cast<uintptr_t>(buffer);
        if (buffer != nullptr && at >= start && at - start < Used(buffer)) return buffer;
    }
    return nullptr;
}
}  // namespace

// Notes a record for later introduction as a base and an offset, so it can be found again after
// other records were deleted.
void SAVE_BufferIntro(uint8_t* record) {
    SaveState& s = State();
    if (s.pendingCount >= kMaxBufferedIntros)
        FatalError("Ran out of buffered intros. Increase MAX_BUFFERED_INTROS = %d\n", kMaxBufferedIntros);
    // Looked up instead of taking the current buffer, because the record may lie in the other one.
    uint8_t* const base = BufferHolding(record);
    if (base == nullptr) {
        QEL_DPRINTF(g_dcSave, "SAVE_BufferIntro: record lies in no save buffer, not buffered\n");
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(record - base);
    // A record already noted is not added again. The base is compared too, since the same offset
    // in the other buffer is another record.
    for (int32_t i = 0; i < kMaxBufferedIntros; ++i)
        if (s.pending[i] == offset && s.pendingBase[i] == base) return;
    // Fills the slots from the highest down, so the first intro buffered in an empty table lies in
    // the last slot.
    for (int32_t i = kMaxBufferedIntros - 1; i >= 0; --i) {
        if (s.pending[i] != kNoPending) continue;
        s.pending[i] = offset;
        s.pendingBase[i] = base;
        ++s.pendingCount;
        QEL_DPRINTF(g_dcSave, "SAVE_BufferIntro %s", IntroName(record).c_str());
        return;
    }
}

int32_t SAVE_GetPendingIntroCount() { return State().pendingCount; }

// The index names a slot, not the n-th entry: with one intro pending, slot 0 can be empty, so a
// caller has to look through all kMaxBufferedIntros slots. The pointer is formed now and holds
// until a delete moves the record.
uint8_t* SAVE_GetPendingIntro(int32_t index) {
    SaveState& s = State();
    if (index < 0 || index >= kMaxBufferedIntros || s.pending[index] == kNoPending || s.pendingBase[index] == nullptr)
        return nullptr;
    return s.pendingBase[index] + s.pending[index];
}

void SAVE_ClearPendingIntro(int32_t index) {
    SaveState& s = State();
    // An empty slot returns here, so clearing it twice does not lower the count twice.
    if (index < 0 || index >= kMaxBufferedIntros || s.pending[index] == kNoPending) return;
    s.pending[index] = kNoPending;
    s.pendingBase[index] = nullptr;
    --s.pendingCount;
}

void SAVE_ClearPendingIntros() {
    SaveState& s = State();
    for (uint32_t& p : s.pending) p = kNoPending;
    for (uint8_t*& base : s.pendingBase) base = nullptr;
    s.pendingCount = 0;
}

// Writes a unit's moved terrain groups, height plane and state byte as one record in the current
// buffer, or returns null when neither low terrain flag is set.
uint8_t* SAVE_SaveUnitRecord(int32_t unitId, const SaveUnitLevelState& level) {
    // The old record goes before the flag test, so a unit with nothing to save ends up without a
    // record.
    if (uint8_t* old = SAVE_FindUnitRecord(unitId)) SAVE_DeleteRecord(old);
    if ((level.terrainFlags & 3u) == 0) return nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < level.groupCount; ++i) {
        const SaveTerrainGroup& g = level.groups[i];
        // Counts the groups with a usable id and a nonzero offset. The write loop below tests the
        // same, and both must agree, as this count sizes the record.
        if (g.id != 0 && g.id != -1 && (g.offset.x != 0.0f || g.offset.y != 0.0f || g.offset.z != 0.0f)) ++count;
    }
    // The entry count is one byte wide.
    if (count > 255) count = 255;
    // 16 bytes of head and 16 per group: three moved groups take 64 bytes.
    uint8_t* record = SAVE_AllocRecord(kSaveTypeUnit, 16 + 16 * count);
    SaveStoreU32(record + 4, static_cast<uint32_t>(unitId));
    const bool noPlane = level.heightPlane == kSaveNoHeightPlane || level.heightPlane == -kSaveNoHeightPlane;
    // Stored relative to the base height: plane 150 over base 100 is kept as 50 and comes back as
    // 170 over base 120. The two no-plane values are kept as they are, or the restore could not
    // recognise them.
    SaveStoreF32(record + 8, noPlane ? level.heightPlane : level.heightPlane - level.baseHeight);
    record[12] = static_cast<uint8_t>(count);
    record[13] = level.stateByte;
    uint8_t* entry = record + 16;
    for (int32_t i = 0, written = 0; i < level.groupCount && written < count; ++i) {
        const SaveTerrainGroup& g = level.groups[i];
        if (g.id == 0 || g.id == -1 || (g.offset.x == 0.0f && g.offset.y == 0.0f && g.offset.z == 0.0f)) continue;
        SaveStoreF32(entry, g.offset.x);
        SaveStoreF32(entry + 4, g.offset.y);
        SaveStoreF32(entry + 8, g.offset.z);
        // Stores the group's index, not its id, so the restore relies on the groups having the
        // same order.
        SaveStoreU32(entry + 12, static_cast<uint32_t>(i));
        entry += 16;
        ++written;
    }
    return record;
}

// Applies a unit's record to a level state. False means no record or a refused one, and the state
// is then unchanged.
bool SAVE_RestoreUnitRecord(int32_t unitId, SaveUnitLevelState& level) {
    const uint8_t* record = SAVE_FindUnitRecord(unitId);
    if (record == nullptr) return false;
    const uint32_t size = SaveRecordSize(record);
    const uint32_t count = record[12];
    // A record from outside (a loaded save, a partner's buffer) is checked
    // whole first: terrain moved by a value that is no number is lost.
    bool finite = std::isfinite(SaveLoadF32(record + 8));
    // An entry must also end inside the record: with size 48 and a count of 3, entries 0 and 1 are
    // read and the third, which would end at 64, is not.
    for (uint32_t i = 0; i < count && 16 + 16 * (i + 1) <= size; ++i)
        for (uint32_t k = 0; k < 3; ++k) finite = finite && std::isfinite(SaveLoadF32(record + 16 + 16 * i + 4 * k));
    if (!finite) {
        QEL_DPRINTF(g_dcSave, "Unit record of unit %d refused: a terrain offset or plane out of range\n", unitId);
        return false;
    }
    for (uint32_t i = 0; i < count && 16 + 16 * (i + 1) <= size; ++i) {
        const uint8_t* entry = record + 16 + 16 * i;
        const uint32_t group = SaveLoadU32(entry + 12);
        // A group the level does not have is skipped and the other entries still apply.
        if (group >= static_cast<uint32_t>(level.groupCount)) continue;
        SaveTerrainGroup& g = level.groups[group];
        g.offset = qel::Vector3(SaveLoadF32(entry), SaveLoadF32(entry + 4), SaveLoadF32(entry + 8));
        // The offset is added to the position found here, so the groups must be at their unmoved
        // places; restoring twice would shift them twice.
        g.position = qel::Vector3(g.position.x + g.offset.x, g.position.y + g.offset.y, g.position.z + g.offset.z);
    }
    const float plane = SaveLoadF32(record + 8);
    const bool noPlane = plane == kSaveNoHeightPlane || plane == -kSaveNoHeightPlane;
    level.heightPlane = noPlane ? plane : plane + level.baseHeight;
    level.stateByte = record[13];
    // Sets the bits SAVE_SaveUnitRecord asks for, so the restored state is written again at the
    // next save.
    level.terrainFlags |= 3u;
    return true;
}

void SAVE_RebufferUnitIntros(uint8_t* buffer, int32_t unitId) {
    if (buffer == nullptr) return;
    uint8_t* const saved = State().current;
    State().current = buffer;
    // Nothing is deleted during this walk, so stepping by record size holds. Running it again adds
    // no duplicates.
    for (uint32_t offset = 0; offset < Used(buffer); offset += SaveRecordSize(buffer + offset)) {
        uint8_t* record = buffer + offset;
        const int32_t type = SaveRecordType(record);
        if ((type == kSaveTypeInstance || type == kSaveTypeMoved) &&
            static_cast<int32_t>(SaveLoadU32(record + 4)) == unitId)
            SAVE_BufferIntro(record);
    }
    State().current = saved;
}

// Covers both buffers; unit and fixed records stay.
void SAVE_DeleteInstanceRecords() {
    SaveState& s = State();
    if (s.working) DeleteInstanceRecordsOf(s.working);
    if (s.committed) DeleteInstanceRecordsOf(s.committed);
}

void SAVE_StoreStickyVariables() {
    uint8_t* buffer = State().current;
    if (buffer == nullptr) return;
    const StickyVariables& sticky = GetStickyVariables();
    for (int32_t i = 0; i < StickyVariables::kListCount; ++i) {
        const StickyList& list = sticky.List(i);
        const SaveStickyRegion& region = kSaveStickyRegions[i];
        // A list longer than its region is cut to the capacity, so the stored count is one that
        // SAVE_ReadStickyVariables accepts.
        const uint32_t count = static_cast<uint32_t>(list.count) <= region.capacity ? list.count : region.capacity;
        uint8_t* out = buffer + region.listOffset;
        SaveStoreU32(out, count);
        // The whole entry area is cleared first, so a shorter list leaves no entries of a longer
        // one behind it.
        std::memset(out + 4, 0, region.capacity * kSaveStickyEntrySize);
        for (uint32_t e = 0; e < count; ++e) {
            uint8_t* entry = out + 4 + e * kSaveStickyEntrySize;
            SaveStoreU32(entry, static_cast<uint32_t>(list.entries[e].id));
            SaveStoreU16(entry + 4, static_cast<uint16_t>(list.entries[e].slot));
            entry[6] = list.entries[e].current;
        }
        // The second list keeps 4096 value bytes but its region holds 512: only
        // what fits is copied, each way.
        const uint32_t bytes = std::min<uint32_t>(region.valuesSize, static_cast<uint32_t>(list.valueSize));
        std::memcpy(buffer + region.valuesOffset, list.values, bytes);
    }
}

bool SAVE_ReadStickyVariables(const uint8_t* buffer) {
    // All counts are checked before any list is touched, so a refusal leaves the live variables as
    // they were.
    for (const SaveStickyRegion& region : kSaveStickyRegions)
        if (SaveLoadU32(buffer + region.listOffset) > region.capacity) return false;
    StickyVariables& sticky = GetStickyVariables();
    for (int32_t i = 0; i < StickyVariables::kListCount; ++i) {
        StickyList& list = sticky.List(i);
        const SaveStickyRegion& region = kSaveStickyRegions[i];
        const uint8_t* in = buffer + region.listOffset;
        list.count = static_cast<int32_t>(SaveLoadU32(in));
        for (int32_t e = 0; e < list.count; ++e) {
            const uint8_t* entry = in + 4 + e * kSaveStickyEntrySize;
            list.entries[e] = StickyEntry{static_cast<int32_t>(SaveLoadU32(entry)),
                                          static_cast<int16_t>(SaveLoadU16(entry + 4)), entry[6]};
        }
        const uint32_t bytes = std::min<uint32_t>(region.valuesSize, static_cast<uint32_t>(list.valueSize));
        std::memcpy(list.values, buffer + region.valuesOffset, bytes);
    }
    return true;
}

// Commits one live profile and returns true only when the committed copy changed, so false can
// also mean a bad index or a missing record.
bool SAVE_SaveProfile(int32_t which) {
    SaveState& s = State();
    QEL_DPRINTF(g_dcSave, "SAVE_SaveProfile(%d)\n", static_cast<int>(which));
    if ((which != 0 && which != 1) || s.profiles[0][which] == nullptr) return false;
    uint8_t* live = s.profiles[0][which];
    uint8_t* committed = s.profiles[1][which];
    // Runs before the comparison, so what the hook writes into the record counts as a change.
    if (which == 0 && s.refresh) s.refresh(live);
    // Stamped into the live record first; an outdated version number alone is thus enough to make
    // the records differ.
    ProfileStoreU16(live, profile::kVersion, kProfileVersionCurrent);
    if (std::memcmp(live, committed, kProfileRecordSize) == 0) return false;
    std::memcpy(committed, live, kProfileRecordSize);
    return true;
}

bool SAVE_SaveAllProfiles() {
    // Both calls are made before the results are joined; with the calls inside the || a change in
    // the first profile would skip the second.
    const bool first = SAVE_SaveProfile(0);
    const bool second = SAVE_SaveProfile(1);
    return first || second;
}

// Checks a whole buffer without changing it, each step guarding the next: the used count before
// the walk, each header before its size is trusted. The first failure ends the check and is
// described in `why` when that is given.
bool SAVE_CheckBuffer(const uint8_t* buffer, size_t size, std::string* why) {
    auto fail = [why](const char* format, uint32_t a = 0, uint32_t b = 0) {
        if (why) {
            char text[160];
            std::snprintf(text, sizeof text, format, a, b);
            *why = text;
        }
        return false;
    };
    if (buffer == nullptr || size < kSaveBufferSize) return fail("buffer of %u bytes is too small", size);
    const uint32_t used = Used(buffer);
    if (used > kSaveRecordAreaSize) return fail("used count %u is above the record area", used);
    static constexpr uint32_t kFixedSizes[3] = {kProfileRecordSize, kProfileRecordSize, kProgressRecordSize};
    uint32_t index = 0;
    for (uint32_t offset = 0; offset < used; ++index) {
        if (used - offset < 4) return fail("record at %u is cut by the used count", offset);
        const uint8_t* record = buffer + offset;
        const uint32_t recordSize = SaveRecordSize(record);
        const int32_t type = SaveRecordType(record);
        // Without this test the walk would stay on the same record for ever.
        if (recordSize == 0) return fail("record at %u has size 0", offset);
        if (recordSize > used - offset) return fail("record at %u runs past the used count %u", offset, used);
        if (type == 0 || type > kSaveTypeFixed) return fail("record at %u has type %u", offset, type);
        // The first three records must be the fixed ones, in the order and sizes AllocFixedRecords
        // gives them.
        if (index < 3 && (type != kSaveTypeFixed || recordSize != kFixedSizes[index]))
            return fail("fixed record %u is missing or has size %u", index, recordSize);
        offset += recordSize;
    }
    // Also catches an empty buffer, where the loop does not run and index is 0.
    if (index < 3) return fail("only %u of the three fixed records", index);
    for (const SaveStickyRegion& region : kSaveStickyRegions) {
        const uint32_t count = SaveLoadU32(buffer + region.listOffset);
        if (count > region.capacity) return fail("sticky count %u is above its capacity %u", count, region.capacity);
    }
    if (SaveLoadU32(buffer + kSaveEndMarkerOffset) != kSaveEndMarker) return fail("end marker missing");
    return true;
}

void SAVE_SetProfilesFromSave(bool on) { State().profilesFromSave = on; }
bool SAVE_ProfilesFromSave() { return State().profilesFromSave; }

// Null removes the hook; SAVE_SaveProfile then commits the record as it stands.
void SAVE_SetProfileRefreshHook(SaveProfileRefreshHook hook) { State().refresh = hook; }

bool IsProfileVersionCurrent(const uint8_t* record) {
    // Tests for equality, so a higher version number does not count as current either.
    return ProfileLoadU16(record, profile::kVersion) == kProfileVersionCurrent;
}

void RaiseToAtLeast(uint8_t* record, uint64_t value) {
    // The time stamp only moves up: with 500 stored, 400 changes nothing and 700 replaces it.
    if (value >= ProfileLoadU64(record, profile::kTimeStamp)) ProfileStoreU64(record, profile::kTimeStamp, value);
}
