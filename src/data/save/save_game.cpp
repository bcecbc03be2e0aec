/*
 * Turns live instances into save records, carries the live level state through a working buffer
 * into a committed one, and brings that state back on restore. A checkpoint or a level end calls
 * SAVE_CommitProgression, which has SAVE_SaveInstance write a record per savable instance before
 * the level state is copied. SAVE_RestoreGame runs the other way, from the committed buffer to the
 * working buffer and the live state. Records are decoded and introduced as instances again; one
 * whose object or owner is not ready is buffered and retried by SAVE_IntroducePendingInstances.
 * Game services are reached through the shared s_host, and the sized writer and reader at the end
 * carry link joint state as a stream.
 */
#include "data/save/save_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_ready.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_respawn.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/family_data.h"
#include "data/objects/object_data.h"

namespace {

ISaveGameHost s_defaultHost;
// Starts at the static default, and SAVE_SetGameHost maps null back to it, so the code below
// dereferences it without a test. The host is borrowed, so one that is set must outlive its use
// here.
ISaveGameHost* s_host = &s_defaultHost;

// Takes 12 bytes, x, y and z at offsets 0, 4 and 8. LoadVector reads the same layout, so the two
// must change together.
void StoreVector(uint8_t* p, const qel::Vector3& v) {
    SaveStoreF32(p, v.x);
    SaveStoreF32(p + 4, v.y);
    SaveStoreF32(p + 8, v.z);
}
qel::Vector3 LoadVector(const uint8_t* p) { return qel::Vector3(SaveLoadF32(p), SaveLoadF32(p + 4), SaveLoadF32(p + 8)); }
qel::Vector3 Minus(const qel::Vector3& a, const qel::Vector3& b) { return qel::Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
// The comparison is exact, so the smallest drift makes a moved record carry the vector. A NaN
// component compares unequal even to itself and is therefore stored too.
bool Same(const qel::Vector3& a, const qel::Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The handler answers with the address of a size and pointer pair. The pair is copied, but the
// bytes it points to are not, so callers copy them into a record at once. A missing handler, a
// zero answer, a negative size or null data gives the empty value, which lets callers add the size
// to a record length.
InstanceScriptData ScriptDataOf(Instance* instance) {
    if (instance->queryHandler == nullptr) return {};
    const uintptr_t answer = instance->queryHandler(instance, kInstanceQueryScriptData);
    if (answer == 0) return {};
    InstanceScriptData data = *reinterpret_cast<const InstanceScriptData*>(answer);
    if (data.size < 0 || data.data == nullptr) return {};
    return data;
}

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name : "?";
}

int32_t ObjectIdOf(const Instance* instance) { return instance->object ? instance->object->objectId : 0; }

uint8_t* Live() { return SAVE_GetFixedRecord(nullptr, 0, 0); }

void CopyName(uint8_t* field, uint32_t size, const char* name) {
    // Keeping one byte back leaves a closing zero: with a size of 8, a ten-letter name keeps 7
    // letters. The size must be at least 1, or the subtraction wraps. A null name gives an empty
    // field.
    const size_t n = name ? strnlen(name, size - 1) : 0;
    // The whole field is cleared first, so the tail of a longer earlier name neither stays in the
    // save nor shows up as a difference when regions are compared byte by byte.
    std::memset(field, 0, size);
    if (n) std::memcpy(field, name, n);
}

}  // namespace

void SAVE_SetGameHost(ISaveGameHost* host) { s_host = host ? host : &s_defaultHost; }
ISaveGameHost& SAVE_GetGameHost() { return *s_host; }

// Picks the record layout by elimination: first the cases that are not saved, then the spline
// case, then an instance that can be described by its intro, and last the full record that needs
// no intro. The order matters, since a later kind is reached only when the earlier tests fail.
int32_t SAVE_GetInstanceSaveKind(Instance* instance) {
    const auto* data = static_cast<const ObjectData*>(instance->objectData);
    if (instance->object == nullptr || data == nullptr) return kSaveKindNone;
    if ((data->flags & 0x80) != 0 || (instance->flags & 0x200) != 0) return kSaveKindNone;
    // With either bit of 0x0C set, the instance skips the spline test unless its intro is marked
    // dead, and goes straight to the choice between moved and full.
    const bool byIntro = (data->flags & 0x0C) == 0 || SAVE_IsIntroDead(instance->introUniqueID);
    if (byIntro && (instance->flags2 & 0x8) == 0 && (data->flags & 0x2) == 0) {
        // With 0x20000 clear the answer is the spline kind. With it set, the handler decides: no
        // handler or a zero answer means no save, while a nonzero answer falls through to the
        // moved and full kinds below.
        if ((instance->flags2 & 0x20000) == 0) return kSaveKindSpline;
        if (instance->queryHandler == nullptr || instance->queryHandler(instance, kInstanceQueryWantsSave) == 0)
            return kSaveKindNone;
    }
    SaveIntroPlacement intro;
    // The moved record has room for one unit, the birth unit, and leaves out the object id, so it
    // fits only an instance still in that unit whose intro can be found. An instance that has
    // changed units needs the full record, which holds both unit ids.
    if (instance->streamUnitID == instance->birthUnitID && instance->introUniqueID < 0x40000000 &&
        s_host->FindIntro(instance, &intro))
        return kSaveKindMoved;
    return kSaveKindFull;
}

namespace {

// An uber object's composite is hidden with flag 0x200, the bit that
// otherwise marks an instance already restored, and its whole state (its
// sections, joints and links) is its stream: it answers query 371.
bool IsUberComposite(Instance* instance) {
    return instance->queryHandler != nullptr && instance->queryHandler(instance, kQueryUberComposite) != 0;
}

// The composite keeps a state record of its stream, which its introduction
// hands back (message 35) when its unit is loaded again.
void SaveCompositeState(Instance* instance) {
    const auto* data = static_cast<const ObjectData*>(instance->objectData);
    // These are the object tests of SAVE_GetInstanceSaveKind without its 0x200 test, because that
    // bit is how a composite is hidden and would rule it out here.
    if (instance->object == nullptr || data == nullptr || (data->flags & 0x80) != 0) return;
    // The old record goes before the size is known, so a composite that now has no state does not
    // keep a stale one.
    SAVE_RemoveIntroRecord(instance->introUniqueID);
    const InstanceScriptData script = ScriptDataOf(instance);
    if (script.size <= 0) {
        QEL_DPRINTF(g_dcSave, "No saved state for uber object %s\n", NameOf(instance));
        return;
    }
    uint8_t* r = SAVE_AllocRecord(kSaveTypeScriptData, 12 + script.size);
    if (r == nullptr) return;
    SaveStoreU32(r + 8, instance->introUniqueID);
    std::memcpy(r + 12, script.data, static_cast<size_t>(script.size));
}

}  // namespace

// Writes one record in the layout its kind calls for, removing the intro's previous record first
// so that an intro does not gather several. An instance of kind none returns before that removal,
// so a record it already has stays.
void SAVE_SaveInstance(Instance* instance, const qel::Vector3& levelBase) {
    // This has to come before the kind is asked for: a hidden composite carries 0x200, for which
    // SAVE_GetInstanceSaveKind answers none.
    if (IsUberComposite(instance)) {
        SaveCompositeState(instance);
        return;
    }
    const int32_t kind = SAVE_GetInstanceSaveKind(instance);
    if (kind == kSaveKindNone) return;
    // With bit 0x1 set, just the script data is kept and no placement, so on restore the position
    // and rotation come from the intro. Without script data the old record is removed and nothing
    // takes its place.
    if ((instance->flags & 0x1) != 0) {
        SAVE_RemoveIntroRecord(instance->introUniqueID);
        const InstanceScriptData script = ScriptDataOf(instance);
        if (script.size <= 0) return;
        uint8_t* r = SAVE_AllocRecord(kSaveTypeScriptData, 12 + script.size);
        SaveStoreU32(r + 8, instance->introUniqueID);
        std::memcpy(r + 12, script.data, static_cast<size_t>(script.size));
        return;
    }
    const InstanceScriptData script = ScriptDataOf(instance);
    // Positions are saved relative to the level base, the same frame as the intro placement
    // compared with below.
    const qel::Vector3 relative = Minus(instance->position, levelBase);
    if (kind == kSaveKindFull) {
        SAVE_RemoveIntroRecord(instance->introUniqueID);
        // The fixed part is 56 bytes: a 4-byte header, seven words at offsets 4 to 28, then two
        // 12-byte vectors at 32 and 44. With 20 bytes of script data, 76 bytes are asked for.
        // SAVE_DecodeIntroRecord reads these same offsets.
        uint8_t* r = SAVE_AllocRecord(kSaveTypeInstance, 56 + script.size);
        SaveStoreU32(r + 4, static_cast<uint32_t>(instance->streamUnitID));
        SaveStoreU32(r + 8, static_cast<uint32_t>(ObjectIdOf(instance)));
        SaveStoreU32(r + 12, static_cast<uint32_t>(instance->birthUnitID));
        SaveStoreU32(r + 16, instance->ownerIntroID);
        SaveStoreU32(r + 20, instance->introUniqueID);
        SaveStoreU32(r + 24, instance->flags2);
        SaveStoreU32(r + 28, instance->flags);
        StoreVector(r + 32, relative);
        StoreVector(r + 44, instance->rotation);
        if (script.size > 0) std::memcpy(r + 56, script.data, static_cast<size_t>(script.size));
        return;
    }
    if (kind == kSaveKindMoved) {
        SAVE_RemoveIntroRecord(instance->introUniqueID);
        SaveIntroPlacement intro;
        if (!s_host->FindIntro(instance, &intro)) {
            QEL_DPRINTF(g_dcSave, "No saved Intro for instance %s. Line=%d\n", NameOf(instance), __LINE__);
            return;
        }
        // A vector equal to the intro's is left out and taken from the intro on restore. A moved
        // but unturned instance with 16 bytes of script data needs 28 + 12 + 16 = 56 bytes, with
        // the position at 28 and the script data at 40.
        const bool hasPosition = !Same(relative, intro.position);
        const bool hasRotation = !Same(instance->rotation, intro.rotation);
        const int32_t vectors = (hasPosition ? 12 : 0) + (hasRotation ? 12 : 0);
        uint8_t* r = SAVE_AllocRecord(kSaveTypeMoved, 28 + vectors + script.size);
        SaveStoreU32(r + 4, static_cast<uint32_t>(instance->birthUnitID));
        SaveStoreU32(r + 8, instance->flags2);
        SaveStoreU32(r + 12, instance->flags);
        SaveStoreU32(r + 16, instance->ownerIntroID);
        SaveStoreU32(r + 20, instance->introUniqueID);
        SaveStoreU16(r + 24, hasPosition ? 1 : 0);
        SaveStoreU16(r + 26, hasRotation ? 1 : 0);
        // Position before rotation is a fixed order: the decoder works out where the rotation and
        // the script data start from the two flags just written.
        uint8_t* p = r + 28;
        if (hasPosition) StoreVector(p, relative), p += 12;
        if (hasRotation) StoreVector(p, instance->rotation), p += 12;
        if (script.size > 0) std::memcpy(p, script.data, static_cast<size_t>(script.size));
        return;
    }
    SAVE_RemoveIntroRecord(instance->introUniqueID);
    SaveSplineState spline;
    // The spline kind remains here. The earlier record is already gone, so an instance with no
    // running spline ends up with no record.
    if (!s_host->RunningSpline(instance, &spline)) return;
    // The player's backwards and moving bits as the instance mirrors them in
    // its first flag word (0x200000, 0x400000).
    const uint16_t carried = static_cast<uint16_t>((instance->flags >> 21 & 3u) << 8);
    // Both bits are cleared before the instance's own are merged in, so a bit the spline still
    // holds from earlier cannot survive.
    spline.flags = static_cast<int16_t>((static_cast<uint16_t>(spline.flags) & ~0x300u) | carried);
    uint8_t* r = SAVE_AllocRecord(kSaveTypeSpline, 20);
    SaveStoreU32(r + 8, instance->introUniqueID);
    SaveStoreU16(r + 12, static_cast<uint16_t>(spline.flags));
    SaveStoreU16(r + 14, static_cast<uint16_t>(spline.frame));
    SaveStoreU16(r + 16, static_cast<uint16_t>(spline.word0));
    SaveStoreU16(r + 18, static_cast<uint16_t>(spline.word1));
}

void SAVE_SaveAllInstances() {
    s_host->ForEachSavableInstance(
        [](Instance* instance, const qel::Vector3& base, void*) { SAVE_SaveInstance(instance, base); }, nullptr);
    s_host->ForEachLoadedUnit([](int32_t unitId, SaveUnitLevelState& level, void*) { SAVE_SaveUnitRecord(unitId, level); },
                              nullptr);
    SAVE_StoreStickyVariables();
    s_host->NotifySaving();
}

// The stamp never moves backwards: an older value is refused with false, while an equal one is
// written again and counts as success. The high word fills the upper half, so high 1 and low 5
// make 0x100000005.
bool SAVE_UpdateTimeStamp(uint8_t* record, uint32_t low, uint32_t high) {
    const uint64_t value = static_cast<uint64_t>(high) << 32 | low;
    if (ProfileLoadU64(record, profile::kTimeStamp) > value) return false;
    ProfileStoreU64(record, profile::kTimeStamp, value);
    return true;
}

void SAVE_SetLastLevelReached(uint8_t* record, int32_t playerCount, int32_t levelIndex) {
    // The level is stored one higher than its index, so index 0 becomes 1. The byte is overwritten
    // even by a lower level, and player counts other than 1 and 2 leave the record alone.
    const uint8_t reached = static_cast<uint8_t>(levelIndex + 1);
    if (playerCount == 1) {
        ProfileStoreU8(record, profile::kLastLevelAlone, reached);
        ProfileStoreU32(record, profile::kFlags, ProfileLoadU32(record, profile::kFlags) | kProfileFlagReachedAlone);
    } else if (playerCount == 2) {
        ProfileStoreU8(record, profile::kLastLevelTwoPlayers, reached);
        ProfileStoreU32(record, profile::kFlags,
                        ProfileLoadU32(record, profile::kFlags) | kProfileFlagReachedTwoPlayers);
    }
}

// Brings the working record up to date and then copies it over the committed one. Pass true when
// the instances have already been saved, which skips that pass. Having no buffers is not treated
// as a failure, and the result is true there as well.
bool SAVE_CommitProgression(bool alreadySaved) {
    uint8_t* working = SAVE_GetWorkingBuffer();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    if (working == nullptr || committed == nullptr) return true;
    if (!alreadySaved) SAVE_SaveAllInstances();
    uint8_t* record = working + kSaveProgressOffset;
    // The live level state over the record, keeping its header and second word.
    std::memcpy(record + 8, Live() + 8, kProfileLevelStateSize - 8);
    // Game time is the low word with a zero high word. A record that already has a later stamp
    // keeps it, and the commit goes on regardless.
    SAVE_UpdateTimeStamp(record, gGT.gameTimeMs, 0);
    ProfileStoreU16(record, profile::kVersion, kProfileVersionCurrent);
    // The committed region is rewritten, and the commit logged, only when some byte differs.
    if (std::memcmp(record, committed + kSaveProgressOffset, kSaveProgressRegionSize) != 0) {
        std::memcpy(committed + kSaveProgressOffset, record, kSaveProgressRegionSize);
        QEL_DPRINTF(g_dcSave, "SAVE_CommitProgression: committed %u bytes\n", kSaveProgressRegionSize);
    }
    return true;
}

void SAVE_CommitAtLevelEnd() {
    if (gGT.levelRequestLock == 0) {
        // The flag is the one SAVE_RestoreGame raises, so a level end commits only in a session
        // where it is set. While the request lock is held, neither the commit nor the request mode
        // changes, but the game mode is still set to running.
        if ((gGT.levelFlags & kLevelFlagRestoredFromSave) != 0) SAVE_CommitProgression(false);
        gGT.levelRequestMode = 4;
    }
    gGT.gameMode = kGameModeRunning;
}

void SAVE_StorePlayerResults() { s_host->StorePlayerResults(); }
void FireCheckpointEventA(Instance* holder) { s_host->FireCheckpointEventA(holder); }
void FireCheckpointEventB(Instance* holder) { s_host->FireCheckpointEventB(holder); }
void FireGameBaseEvent(Instance* holder, int32_t value) { s_host->FireGameBaseEvent(holder, value); }

// Cuts the name to fit, terminates it, and returns the address just past the terminator: for "abc"
// that is levelName + 4. A name that fills the array gives the array's end, which must not be
// written through. The name must not be null or overlap levelName.
char* GameTracker_SetLevelName(GameTracker* tracker, const char* name) {
    const size_t n = strnlen(name, sizeof tracker->levelName - 1);
    std::memcpy(tracker->levelName, name, n);
    tracker->levelName[n] = '\0';
    return tracker->levelName + n + 1;
}

namespace {
// A death reset after this checkpoint restarts in the checkpoint's unit, and
// the restore loads the units resident now with it (slot order, as many as the
// level state holds).
void StoreRestartPoint(ISaveGameHost& host, uint8_t* live) {
    struct Resident {
        int32_t ids[kProfileResidentUnitCapacity];
        int32_t count;
    } resident{};
    // The callback captures nothing, so the list travels through the context pointer. Units beyond
    // the capacity are dropped, which keeps the write inside the array.
    host.ForEachLoadedUnit(
        [](int32_t unitId, SaveUnitLevelState&, void* context) {
            auto* r = static_cast<Resident*>(context);
            if (r->count < kProfileResidentUnitCapacity) r->ids[r->count++] = unitId;
        },
        &resident);
    ProfileStoreResidentUnits(live, resident.ids, resident.count);
    ProfileStoreU32(live, profile::kRestartWord, 1);
}
}  // namespace

// Deactivating only clears the flag and plays the idle animation. Activating first writes the
// continue point into the live state, then commits that state, and saves the profiles last,
// because each step copies what the one before it stored.
void CHECKPOINT_Save(Instance* checkpoint, bool activate) {
    auto* data = static_cast<CheckpointFamilyData*>(checkpoint ? checkpoint->familyData : nullptr);
    if (data == nullptr || (data->dataKind != 11 && data->dataKind != 12)) return;
    ISaveGameHost& host = *s_host;
    if (!activate) {
        data->flags &= ~kCheckpointFamilyActive;
        host.PlayAnimation(checkpoint, 0, data->idleAnimation);
        return;
    }
    // These refusals come before any change, so the checkpoint keeps its look and its flags and
    // can be activated later.
    if (host.GameFlowState() == 2 || host.SavingDisabled()) return;
    uint8_t* live = Live();
    if (live == nullptr) return;
    QEL_DPRINTF(g_dcSave, "CHECKPOINT_Save SAVING %s%d - saving=%d", NameOf(checkpoint),
                static_cast<int>(checkpoint->introUniqueID), 1);
    // Read once, so that the opening and closing events stay paired even if the field changes in
    // between.
    const bool fired = data->levelInfoScript;
    if (fired) host.FireCheckpointEventA(checkpoint);
    // Must be read before the new id is stored further down. Zero means there is no earlier
    // checkpoint, and reaching the same one again must not send it a message to deactivate itself.
    const uint32_t last = ProfileLoadU32(live, profile::kContinueCheckpointId);
    if (last != 0 && last != checkpoint->introUniqueID) host.PostMessage(last, kInstanceMessageDeactivate);
    host.ClearPlayerStateWords();
    host.PlayAnimation(checkpoint, 1, data->activeAnimation);
    data->flags |= kCheckpointFamilyActive;
    data->stateByte |= 1;
    data->stateByte2 = 1;
    if (data->hasSoundSetting) host.ApplySoundSetting(data->soundFlag ? 100 : 0, data->reverbPreset, data->reverbValue);
    // The id, the unit name and the restart point have to be in the live state before
    // SAVE_CommitProgression, which copies that state into the record.
    ProfileStoreU32(live, profile::kContinueCheckpointId, checkpoint->introUniqueID);
    CopyName(live + profile::kContinueUnitName.offset, profile::kContinueUnitName.size, host.UnitName(checkpoint->streamUnitID));
    StoreRestartPoint(host, live);
    host.RefreshPlayerProgress(host.CurrentLevelIndex());
    if (SAVE_CommitProgression(false)) host.CommitLevelProgress(0, 0, 1, -1);
    host.CommitResults(0);
    if (SAVE_SaveAllProfiles()) host.CommitLevelProgress(0, 2, 1, -1);
    if (fired) host.FireCheckpointEventB(checkpoint);
}

namespace {
uint8_t s_profileReady = 0;
// Raised by SAVE_CommitLevelProgress when it is asked to store and the profile is ready. It stays
// raised until SAVE_ClearSavePending is called.
bool s_savePending = false;
}  // namespace

uint8_t SAVE_GetProfileReady() { return s_profileReady; }
void SAVE_SetProfileReady(uint8_t value) { s_profileReady = value; }
bool SAVE_IsSavePending() { return s_savePending; }
void SAVE_ClearSavePending() { s_savePending = false; }

// Writes a small change straight into the working and committed progress records, without saving
// instances. In mode 0, content packs 1 to 3 leave before anything is touched. The result is 0 on
// each path, so it tells a caller nothing about what was stored.
int32_t SAVE_CommitLevelProgress(int32_t state, int32_t mode, bool store, int32_t objectId) {
    if (mode == 0) {
        const int32_t pack = ContentPack_GetCurrent();
        if (pack >= 1 && pack <= 3) return 0;
    }
    uint8_t* working = SAVE_GetProgressRecord(nullptr, 0);
    uint8_t* committed = SAVE_GetProgressRecord(nullptr, 1);
    if (working == nullptr || committed == nullptr) return 0;
    constexpr uint32_t kHeaderWords = 6 * 4;
    // The working record takes over the committed header of 24 bytes, so both start from the same
    // header before they get the same change.
    std::memcpy(working, committed, kHeaderWords);
    // Both copies take the change: the committed one is what a save file and
    // a restore read, the working one what the next commit copies over it.
    const char* name = store && objectId > 0 ? OBJLIST_GetTextName(objectId) : nullptr;
    for (uint8_t* record : {working, committed}) {
        ProfileStoreU8(record, profile::kLevelByte148, store ? static_cast<uint8_t>(state) : 0);
        if (name != nullptr)
            CopyName(record + profile::kContinueUnitName.offset, profile::kContinueUnitName.size, name);
        if (mode == 0)
            record[kProgressSlotByteOffset] = PlayerManager::GetSessionPlayerCount() == 2 ? 3 : 2;
    }
    if (mode == 2) {
        // Which 0 is the record Live() returns; the mark goes into record 1 too, and a record that
        // is absent is skipped.
        for (int32_t which = 0; which < 2; ++which)
            if (uint8_t* live = SAVE_GetFixedRecord(nullptr, which, 0)) ProfileStoreU8(live, profile::kSaveSlotByte, 1);
    }
    if (store && s_profileReady != 0) s_savePending = true;
    return 0;
}

// Loads the committed progress into the working buffer and the live state, then applies it to the
// options, the level name and the counters when a level load is asked for. False means that a
// buffer was missing or the end marker was wrong. With a committed buffer that fails its check,
// the call can still succeed, and the live state stays as it is.
bool SAVE_RestoreGame(bool loadLevel, bool keepFlag) {
    uint8_t* working = SAVE_GetWorkingBuffer();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    uint8_t* live = Live();
    if (working == nullptr || committed == nullptr || live == nullptr) return false;
    ISaveGameHost& host = *s_host;
    QEL_DPRINTF(g_dcSave, "Restore Game\n");
    gGT.levelFlags |= kLevelFlagRestoredFromSave;
    uint8_t keptWords[24];
    // The time stamp and its words are kept aside because the copy into the live state below can
    // replace them; the end of the function decides which set wins.
    std::memcpy(keptWords, live + profile::kTimeStampWords.offset, sizeof keptWords);
    const uint64_t keptStamp = ProfileLoadU64(live, profile::kTimeStamp);

    // A committed buffer that came from outside is walked before it is used.
    std::string why;
    // The version is tested first, and a mismatch skips the walk. The reason text is then still
    // empty, which is why it is tested before being logged.
    const bool valid = IsProfileVersionCurrent(committed + kSaveProgressOffset) &&
                       SAVE_CheckBuffer(committed, kSaveBufferSize, &why);
    if (valid) {
        std::memcpy(working + kSaveProgressOffset, committed + kSaveProgressOffset, kSaveProgressRegionSize);
        // Starts at byte 8, as the commit does, so the live state keeps its own first two words.
        std::memcpy(live + 8, committed + kSaveProgressOffset + 8, kProfileLevelStateSize - 8);
    } else {
        QEL_DPRINTF(g_dcSave, "SAVE_RestoreGame(): Invalid mid level save file version\n");
        if (!why.empty()) QEL_DPRINTF(g_dcSave, "SAVE_RestoreGame(): %s\n", why.c_str());
        // The working region replaces the refused one, so both buffers agree again.
        std::memcpy(committed + kSaveProgressOffset, working + kSaveProgressOffset, kSaveProgressRegionSize);
    }
    // Intros still waiting from before the restore are dropped, so they are not introduced into
    // the restored level.
    SAVE_ClearPendingIntros();
    if (SaveLoadU32(working + kSaveEndMarkerOffset) != kSaveEndMarker) return false;

    const int32_t levelIndex = static_cast<int32_t>(ProfileLoadU32(live, profile::kSavedLevelIndex));
    // A load that is asked for with an invalid buffer falls to the keepFlag branch, where at most
    // the switch is raised.
    if (loadLevel && valid) {
        // The game comes back from its save: the players come back at its
        // continue point, not at a checkpoint reached before the load.
        PLAYER_ResetRespawnRecords();
        SetGameOption(38, 0.0f, true);
        SetGameOption(35, static_cast<float>(levelIndex), true);
        gGT.levelName[0] = '\0';
        // One byte longer than the field and zeroed, so a name that fills the whole field still
        // ends.
        char name[profile::kContinueUnitName.size + 1] = {};
        std::memcpy(name, working + kSaveProgressOffset + profile::kContinueUnitName.offset,
                    profile::kContinueUnitName.size);
        GameTracker_SetLevelName(&gGT, name[0] != '\0' ? name : host.DefaultContinueLevel());
        QEL_DPRINTF(g_dcSave, "MAIN checkpoint restore %s******* ID wanted = %d \n", gGT.levelName,
                    static_cast<int>(ProfileLoadU32(live, profile::kContinueCheckpointId)));
        host.SetSessionCounter(static_cast<int32_t>(ProfileLoadU32(live, profile::kSessionCounter)));
        // Reads the live state, so it has to come after the copy from the committed buffer.
        SAVE_RestoreLevelCounters();
        const int32_t display = host.LevelDisplayNumber(levelIndex);
        // A display number of 0 falls back to the index plus one: index 4 is then shown as 5.
        SetGameOption(36, static_cast<float>(display != 0 ? display : levelIndex + 1), true);
        host.RaiseRestoreSwitch();
    } else if (keepFlag) {
        host.RaiseRestoreSwitch();
    }
    // Refused sticky lists are only logged; the rest of the restore goes on and can still return
    // true.
    if (!SAVE_ReadStickyVariables(working)) QEL_DPRINTF(g_dcSave, "SAVE_RestoreGame(): sticky lists refused\n");
    // If the live state was stamped later than the save, its stamp and words go back in, so a
    // restore does not turn the stamp back.
    if (keptStamp > ProfileLoadU64(live, profile::kTimeStamp)) {
        ProfileStoreU64(live, profile::kTimeStamp, keptStamp);
        std::memcpy(live + profile::kTimeStampWords.offset, keptWords, sizeof keptWords);
    }
    SetGameOption(110, static_cast<float>(levelIndex), true);
    return true;
}

namespace {

// Where the live profile keeps a level's ten counters: the level's best
// record once the level was completed (a replay counts against it), else the
// current attempt's record.
uint32_t LevelCounterRecordOffset(const uint8_t* live, int32_t level) {
    // The range is tested before the level indexes the completed bytes, so an unknown level uses
    // the current attempt's record. For a completed level 3 with ten counters, the offset is 3 *
    // 10 * 2 = 60 bytes past the start of the best records.
    const bool best = level >= 0 && level < kProfileTrackedLevels &&
                      live[profile::kLevelCompleted.offset + static_cast<uint32_t>(level)] != 0;
    return best ? profile::kBestLevelCounters.offset + static_cast<uint32_t>(level) * kProfileLevelCounterCount * 2
                : profile::kLevelCounters.offset;
}

}  // namespace

void SAVE_RestoreLevelCounters() {
    const uint8_t* live = Live();
    if (live == nullptr) return;
    const uint32_t base = LevelCounterRecordOffset(live, s_host->CurrentLevelIndex());
    // The host counts from 1 while the record counts from 0. Going through int16_t restores the
    // sign, so 0xFFFF comes back as -1.
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i)
        s_host->SetLevelCounter(i + 1, static_cast<int16_t>(SaveLoadU16(live + base + 2 * i)));
}

void SAVE_StoreLevelCounters(const int32_t* counters, int32_t levelIndex) {
    uint8_t* live = Live();
    if (live == nullptr || counters == nullptr) return;
    // The same choice of record as in SAVE_RestoreLevelCounters, so counters are read back from
    // where they were written as long as the level's completed byte has not changed in between.
    const uint32_t base = LevelCounterRecordOffset(live, levelIndex);
    for (int32_t i = 0; i < kProfileLevelCounterCount; ++i) {
        // The record holds 16 bits: a count past them is kept at the limit
        // rather than wrapped into a wrong one.
        const int32_t value = std::clamp<int32_t>(counters[i], INT16_MIN, INT16_MAX);
        SaveStoreU16(live + base + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(value)));
    }
}

// Checks the size each type needs before reading its fields, and fills the output only on success.
// The script data pointer points into the record itself, so a decoded request is usable only while
// that record stays in place.
bool SAVE_DecodeIntroRecord(const uint8_t* record, SavedIntroRequest* out) {
    const uint32_t size = SaveRecordSize(record);
    SavedIntroRequest r;
    r.type = SaveRecordType(record);
    // Twelve bytes cover the header and the next two words, enough for the unit id and for the id
    // in the script data layout. The longer layouts test their own minimum below.
    if (size < 12) return false;
    r.unitId = static_cast<int32_t>(SaveLoadU32(record + 4));
    switch (r.type) {
    case kSaveTypeScriptData:
        r.introUniqueId = SaveLoadU32(record + 8);
        r.scriptData = record + 12;
        r.scriptSize = static_cast<int32_t>(size - 12);
        break;
    case kSaveTypeInstance:
        if (size < 56) return false;
        r.objectId = static_cast<int32_t>(SaveLoadU32(record + 8));
        r.homeUnitId = static_cast<int32_t>(SaveLoadU32(record + 12));
        r.ownerIntroId = SaveLoadU32(record + 16);
        r.introUniqueId = SaveLoadU32(record + 20);
        r.flags2 = SaveLoadU32(record + 24);
        r.flags1 = SaveLoadU32(record + 28);
        r.position = LoadVector(record + 32);
        r.rotation = LoadVector(record + 44);
        r.scriptData = record + 56;
        r.scriptSize = static_cast<int32_t>(size - 56);
        break;
    case kSaveTypeMoved: {
        if (size < 28) return false;
        const uint16_t hasPosition = SaveLoadU16(record + 24);
        const uint16_t hasRotation = SaveLoadU16(record + 26);
        // The two words are multiplied into offsets next, so a value other than 0 or 1 is refused
        // before it can shift the layout.
        if (hasPosition > 1 || hasRotation > 1) return false;
        // With both vectors the fixed part ends at 28 + 24 = 52, so a 60-byte record leaves 8
        // bytes of script data.
        const uint32_t end = 28 + 12u * hasPosition + 12u * hasRotation;
        if (end > size) return false;
        // This layout stores just the birth unit, so that one id serves as both the unit and the
        // home unit.
        r.homeUnitId = r.unitId;
        r.flags2 = SaveLoadU32(record + 8);
        r.flags1 = SaveLoadU32(record + 12);
        r.ownerIntroId = SaveLoadU32(record + 16);
        r.introUniqueId = SaveLoadU32(record + 20);
        // Vectors the record does not carry come from the intro; marked here by
        // the flags the caller reads back.
        r.position = hasPosition ? LoadVector(record + 28) : qel::Vector3();
        r.rotation = hasRotation ? LoadVector(record + 28 + 12 * hasPosition) : qel::Vector3();
        r.scriptData = record + end;
        r.scriptSize = static_cast<int32_t>(size - end);
        break;
    }
    case kSaveTypeSpline:
        // The spline words from offset 12 on must be present but are not put into the request;
        // only the intro id is.
        if (size < 20) return false;
        r.introUniqueId = SaveLoadU32(record + 8);
        break;
    default: return false;
    }
    // With a null output the function serves as a plain validity check.
    if (out) *out = r;
    return true;
}

// Brings back a full record, which holds its own object and placement. A null result has two
// meanings, told apart by restored: true says the instance is already alive and the record is
// finished with, false says it was refused, is waiting, or was not created.
Instance* INSTANCE_IntroduceSavedInstance(const uint8_t* record, int32_t unitId, bool* restored) {
    if (restored) *restored = false;
    SavedIntroRequest request;
    if (!SAVE_DecodeIntroRecord(record, &request) || request.type != kSaveTypeInstance) return nullptr;
    ISaveGameHost& host = *s_host;
    if (host.FindInstanceByIntro(request.introUniqueId) != nullptr) {
        // Already alive: the record has nothing left to do.
        if (restored) *restored = true;
        return nullptr;
    }
    // The caller's unit replaces the one decoded from the record.
    request.unitId = unitId;
    // An owned instance waits until its owner is alive. Together with the object test this decides
    // between introducing now and buffering for SAVE_IntroducePendingInstances.
    const bool ownerReady = request.ownerIntroId == 0 || host.FindInstanceByIntro(request.ownerIntroId) != nullptr;
    if (host.ObjectReady(request.objectId) && ownerReady) return host.Introduce(request, restored);
    SAVE_BufferIntro(const_cast<uint8_t*>(record));
    return nullptr;
}

// Handles the layouts that lean on the level's own intro, which supplies the object id and
// whatever placement the record leaves out. Full records are refused here, and so is an intro id
// of 0. If the unit has no such intro, the result is null with restored false.
Instance* INSTANCE_IntroduceSavedInstanceWithIntro(const uint8_t* record, int32_t unitId, bool* restored) {
    if (restored) *restored = false;
    SavedIntroRequest request;
    if (!SAVE_DecodeIntroRecord(record, &request) || request.type == kSaveTypeInstance) return nullptr;
    if (request.introUniqueId == 0) return nullptr;
    ISaveGameHost& host = *s_host;
    if (host.FindInstanceByIntro(request.introUniqueId) != nullptr) {
        if (restored) *restored = true;
        return nullptr;
    }
    SaveIntroPlacement intro;
    if (!host.FindUnitIntro(unitId, request.introUniqueId, &intro)) return nullptr;
    QEL_DPRINTF(g_dcSave, "INSTANCE_IntroduceSavedInstanceWithIntro %s:%s%d type %d\n", host.UnitName(unitId), "",
                static_cast<int>(request.introUniqueId), static_cast<int>(request.type));
    // The type is tested before the flag words are read: a script data record may be only 12 bytes
    // long, while decoding has already proved that a moved record reaches 28.
    const bool hasPosition = request.type == kSaveTypeMoved && SaveLoadU16(record + 24) != 0;
    const bool hasRotation = request.type == kSaveTypeMoved && SaveLoadU16(record + 26) != 0;
    if (!hasPosition) request.position = intro.position;
    if (!hasRotation) request.rotation = intro.rotation;
    request.unitId = unitId;
    request.objectId = intro.objectId;
    const bool ownerReady = request.ownerIntroId == 0 || host.FindInstanceByIntro(request.ownerIntroId) != nullptr;
    if (host.ObjectReady(request.objectId) && ownerReady) return host.Introduce(request, restored);
    SAVE_BufferIntro(const_cast<uint8_t*>(record));
    return nullptr;
}

// Tries each waiting record once. The slots can have gaps, so empty ones are skipped, and the loop
// stops early once none are left. The result is that of the last attempt only, so it can be null
// after an earlier record succeeded.
Instance* SAVE_IntroducePendingInstances() {
    Instance* last = nullptr;
    for (int32_t i = 0; i < kMaxBufferedIntros && SAVE_GetPendingIntroCount() != 0; ++i) {
        const uint8_t* record = SAVE_GetPendingIntro(i);
        if (record == nullptr) continue;
        const int32_t unitId = static_cast<int32_t>(SaveLoadU32(record + 4));
        // A record whose unit is no longer loaded is dropped instead of being kept waiting.
        if (!s_host->IsUnitLoaded(unitId)) {
            SAVE_ClearPendingIntro(i);
            continue;
        }
        bool restored = false;
        last = SaveRecordType(record) == kSaveTypeInstance ? INSTANCE_IntroduceSavedInstance(record, unitId, &restored)
                                                            : INSTANCE_IntroduceSavedInstanceWithIntro(record, unitId,
                                                                                                       &restored);
        // An instance that was created, or was alive already, finishes the record. Otherwise the
        // slot stays filled for a later call.
        if (last != nullptr || restored) SAVE_ClearPendingIntro(i);
    }
    return last;
}

// In counting mode only the total grows and no cursor is needed, so the same writing code can
// first measure a stream and then fill a buffer of that size.
bool SaveSizedWriter::WriteU32(uint32_t value) {
    if (countOnly) {
        used += 4;
        return true;
    }
    // Testing capacity against used first keeps the subtraction from going below zero. With a
    // capacity of 10 and 8 used, 2 bytes remain, so this write is refused and changes nothing.
    if (cursor == nullptr || capacity < used || capacity - used < 4) return false;
    SaveStoreU32(cursor, value);
    cursor += 4;
    used += 4;
    return true;
}

bool SaveSizedWriter::WriteF32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteU32(bits);
}

bool SaveSizedWriter::WriteBytes(const void* bytes, uint32_t n) {
    if (countOnly) {
        used += n;
        return true;
    }
    if (cursor == nullptr || capacity < used || capacity - used < n) return false;
    // The guard lets a caller pass a null pointer together with a length of 0.
    if (n != 0) std::memcpy(cursor, bytes, n);
    cursor += n;
    used += n;
    return true;
}

bool SaveSizedWriter::WriteU16(uint16_t value) {
    uint8_t bytes[2];
    SaveStoreU16(bytes, value);
    return WriteBytes(bytes, 2);
}

bool SaveSizedWriter::WriteU8(uint8_t value) { return WriteBytes(&value, 1); }

// A read that is too long goes to Refuse before anything is copied or consumed, so the cursor and
// the remaining count stay where they were.
bool SaveSizedReader::ReadBytes(void* bytes, uint32_t n) {
    if (cursor == nullptr || remaining < n) return Refuse("the record ends early");
    if (n != 0) std::memcpy(bytes, cursor, n);
    cursor += n;
    remaining -= n;
    return true;
}

bool SaveSizedReader::ReadU16(uint16_t* value) {
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2)) return false;
    *value = SaveLoadU16(bytes);
    return true;
}

bool SaveSizedReader::ReadU8(uint8_t* value) { return ReadBytes(value, 1); }

bool SaveSizedReader::ReadU32(uint32_t* value) {
    if (cursor == nullptr || remaining < 4) return Refuse("the record ends early");
    *value = SaveLoadU32(cursor);
    cursor += 4;
    remaining -= 4;
    return true;
}

bool SaveSizedReader::ReadF32(float* value) {
    // The bits pass through an integer and are copied, which keeps the exact pattern that WriteF32
    // stored. On failure the caller's value is untouched.
    uint32_t bits;
    if (!ReadU32(&bits)) return false;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

// Writes 16 bytes a joint, so three joints take 48. It stops at the first refused write, and what
// was written before that stays in the buffer. A count of 0 writes nothing and succeeds.
bool SAVE_WriteLinkJoints(SaveSizedWriter& writer, const SaveLinkJoint* joints, int32_t count) {
    QEL_DPRINTF(g_dcSave, "UberObject: saving joint information");
    for (int32_t i = 0; i < count; ++i) {
        const SaveLinkJoint& j = joints[i];
        QEL_DPRINTF(g_dcSave, "SAVE: LinkCoords %s (before): %.3f, %.3f", j.name, j.body1Coord, j.body2Coord);
        // The order of engaged word, offset and two coordinates is the format SAVE_ReadLinkJoints
        // expects. The chained tests keep that order and stop at the first failure.
        if (!writer.WriteU32(j.engaged ? kSaveLinkEngaged : 0) || !writer.WriteU32(j.offset) ||
            !writer.WriteF32(j.body1Coord) || !writer.WriteF32(j.body2Coord))
            return false;
        QEL_DPRINTF(g_dcSave, "SAVE: LinkCoords %s (after): %.3f, %.3f", j.name, j.body1Coord, j.body2Coord);
    }
    return true;
}

// Applies all the joints or none: values are checked and gathered in a copy that replaces the
// caller's array only at the end. After a failure the joints are unchanged, though the reader has
// already moved past what it read.
bool SAVE_ReadLinkJoints(SaveSizedReader& reader, SaveLinkJoint* joints, int32_t count) {
    if (count < 0 || (count > 0 && joints == nullptr)) return reader.Refuse("no link joints to read into");
    // Starting from a copy keeps the fields the stream does not replace, such as the name and the
    // offset.
    std::vector<SaveLinkJoint> read(joints, joints + count);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t engaged = 0, offset = 0;
        float c1 = 0.0f, c2 = 0.0f;
        if (!reader.ReadU32(&engaged) || !reader.ReadU32(&offset) || !reader.ReadF32(&c1) || !reader.ReadF32(&c2))
            return false;
        if (engaged != 0 && engaged != kSaveLinkEngaged) return reader.Refuse("a link joint's engaged word out of range");
        // The offset is not loaded but compared, as the joint's identity. The joints must
        // therefore come in the same order as when they were written.
        if (offset != joints[i].offset) return reader.Refuse("a link joint saved for another joint");
        // A NaN or infinite coordinate is refused here, before it can reach a joint.
        if (!std::isfinite(c1) || !std::isfinite(c2)) return reader.Refuse("a link joint's coordinate out of range");
        SaveLinkJoint& j = read[static_cast<size_t>(i)];
        QEL_DPRINTF(g_dcSave, "RESTORE: LinkCoords %s body1X: %.3f, %.3f, %.3f", j.name, c1, c2, 0.0);
        j.engaged = engaged == kSaveLinkEngaged;
        j.body1Coord = c1;
        j.body2Coord = c2;
    }
    std::copy(read.begin(), read.end(), joints);
    return true;
}
