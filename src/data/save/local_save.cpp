/*
 * Builds the local save file from the profile and progress records, checks and keeps a loaded one,
 * and restores a game from it. Saving and loading share one scratch buffer:
 * SAVE_WriteLocalSaveFile fills it for the request, SAVE_KeepLoadedPart replaces it with a checked
 * part, and SAVE_StepRestoreRequest reads it back into the live buffers. The save menus run as a
 * table of rows: SAVE_RunFlow calls the current row's handler until one returns 2, then
 * SAVE_AnswerFlow picks the next row. The state sits in one object reached through S().
 */
#include "data/save/local_save.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/file_receivers.h"
#include "data/fs/multi_file_system.h"
#include "data/save/save_game.h"
#include "data/save/save_game_info.h"
#include "net/userdata/pc_user_data_manager.h"
#include "net/userdata/user_data_slots.h"

namespace {

struct LocalSaveState {
    LocalSaveHooks hooks;
    SaveFileRequest request;
    // Holds one save part; made on first use by SAVE_GetScratchBuffer and not resized afterwards,
    // so pointers to it stay good.
    std::vector<uint8_t> scratch;
    char16_t saveName[kUserDataNameUnits] = {};
    // The icon read in flight and its buffer.
    qel::FileRequest* iconRequest = nullptr;
    std::vector<uint8_t> icon;
    int32_t operationState = kUserDataRequestIdle;
    bool overwritePending = false;
    const SaveFlowRow* flow = nullptr;
    int32_t flowRow = 0;
    bool flowWaiting = false;
    SaveEnumerationCallback enumerationCallback = nullptr;
    std::string enumerationFolder;
    char16_t selectedName[kUserDataNameUnits] = {};
    SaveMessageBox box;
    void (*display)(const SaveMessageBox&) = nullptr;
    bool loadedPart = false;
    // Counts down the calls of SAVE_StepRestoreRequest; 0 means that no restore is pending.
    int32_t restoreRequest = 0;
    bool restoreCoop = false;
    bool restored = false;
};

LocalSaveState& S() {
    // Allocated once and never deleted, so its destructor doesn't run at exit and late callers
    // still find it.
    static LocalSaveState* s_state = new LocalSaveState();
    return *s_state;
}

// Needs a capacity of at least 1, since the terminator is written in every case. A null input
// gives an empty string.
void Utf16Copy(char16_t* out, const char16_t* in, int32_t capacity) {
    int32_t n = 0;
    for (; in && in[n] && n < capacity - 1; ++n) out[n] = in[n];
    out[n] = 0;
}

std::u16string Wide(const std::string& utf8) {
    // One unit per byte plus the terminator is enough: a three-byte UTF-8 character becomes one
    // UTF-16 unit and a four-byte one becomes two.
    std::vector<char16_t> buffer(utf8.size() + 1);
    Utf8ToUtf16Cut(utf8.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    return std::u16string(buffer.data());
}

bool Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A profile record as a save carries it: a type 6 header of the right size.
bool ProfileHeaderValid(const uint8_t* record) {
    // The header packs the length in 4-byte words above the low byte, which holds the type. A
    // 0x100-byte record, for instance, would have 0x40 << 8 with the type in the low bits.
    return SaveLoadU32(record) == ((kProfileRecordSize / 4) << 8 | kSaveTypeFixed);
}

bool EnumerationTrampoline(SaveFileRequest* record, UserDataResult result, void*) {
    // The callback is read for each result, so replacing it during an enumeration affects the
    // results still to come.
    SAVE_ListStoredFile(*record, result, S().enumerationCallback);
    return true;
}

// Message ids of the save flows and their texts.
constexpr int32_t kSaveFlowTextIds[15] = {5300, 5301, 5302, 5303, 5304, 5305, 5306, 5307,
                                          5308, 5309, 5310, 5311, 5312, 5313, 5314};

}  // namespace

void SAVE_RegisterSlotTypes() {
    USERDATA_RegisterSlotType(0, "savegame%02d", ".sav", 2, 0xC0000, true);
    USERDATA_RegisterSlotType(1, "Screenshot%03d", ".ss", 100, 0x80000, false);
    USERDATA_RegisterSlotType(2, "profile", ".pro", 1, 0xC0000, true);
    USERDATA_Init();
}

void SAVE_SetLocalSaveHooks(const LocalSaveHooks& hooks) { S().hooks = hooks; }

SaveFileRequest& SAVE_GetFileRequest() { return S().request; }

uint8_t* SAVE_GetScratchBuffer() {
    // Zeroed when made, so a save never writes what the allocator left behind.
    if (S().scratch.empty()) S().scratch.assign(kLocalSavePartSize, 0);
    return S().scratch.data();
}

void SAVE_SetCurrentSaveName(const char16_t* name) { Utf16Copy(S().saveName, name, kUserDataNameUnits); }
const char16_t* SAVE_GetCurrentSaveName() { return S().saveName; }

void WideConcat3(const char16_t* a, const char16_t* b, const char16_t* c, char16_t* out, int32_t capacity) {
    // Without room for even the terminator, nothing may be written.
    if (capacity <= 0) return;
    int32_t n = 0;
    // Null parts are skipped and the result is cut to fit: "ab", "cd" and "ef" with capacity 6
    // give "abcde".
    for (const char16_t* part : {a, b, c})
        for (const char16_t* p = part; p && *p && n < capacity - 1; ++p) out[n++] = *p;
    out[n] = 0;
}

bool SAVE_SetRequestName(const char16_t* name) {
    // The bare name is tested before the folder is put in front; on refusal the request keeps its
    // previous file name.
    if (!IsPlainFileName(Utf16ToUtf8(name))) return false;
    const std::u16string folder = Wide(UserDataSaveFolder());
    const std::u16string extension = Wide(kLocalSaveExtension);
    char16_t joined[kUserDataNameUnits];
    WideConcat3(folder.c_str(), name, extension.c_str(), joined, kUserDataNameUnits);
    S().request.SetFileName(joined);
    return true;
}

int32_t SAVE_GetIconIndex() {
    const uint8_t* committed = SAVE_GetFixedRecord(nullptr, 0, 1);
    if (committed == nullptr) return 0;
    const uint8_t digit = ProfileLoadU8(committed, profile::kIconDigit);
    // The field holds a character, not a number: '5' gives 5, and anything outside '0' to '7'
    // gives 0.
    return digit >= '0' && digit <= '7' ? digit - '0' : 0;
}

std::string SAVE_IconPath(int32_t index) {
    char path[96];
    // An index outside 0 to 7 falls back to 0, so 3 names level3_icon.png and 9 names
    // level0_icon.png.
    std::snprintf(path, sizeof path, "\\zev\\assets\\auxiliary\\pc\\SaveData\\level%d_icon.png",
                  index >= 0 && index <= 7 ? static_cast<int>(index) : 0);
    return path;
}

// Returns 1 when a read was submitted and 0 when there is nothing to wait for. Callers poll
// SAVE_IsLevelIconLoaded afterwards.
int32_t SAVE_BeginLoadLevelIcon() {
    SAVE_ReleaseLevelIcon();
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr) return 0;
    const std::string path = SAVE_IconPath(SAVE_GetIconIndex());
    const uint32_t size = fs->GetFileSize(path.c_str());
    if (size == 0) return 0;
    LocalSaveState& s = S();
    // The buffer gets its full size before the receiver takes its address; growing it later could
    // move the bytes away from under the read.
    s.icon.assign(size, 0);
    auto* receiver = new qel::FileUserBufferReceiver(s.icon.data());
    qel::FileRequest* request = fs->RequestRead(receiver, path.c_str(), 0);
    if (request == nullptr) {
        // No request took the receiver over, so it has to be deleted here.
        delete receiver;
        s.icon.clear();
        return 0;
    }
    request->SetSize(size);
    s.iconRequest = request;
    request->Submit(2);
    return 1;
}

bool SAVE_IsLevelIconLoaded() {
    LocalSaveState& s = S();
    // True means that no read is pending, not that an icon exists: it is also the answer when none
    // was started or the read failed.
    if (s.iconRequest == nullptr) return true;
    const int32_t state = s.iconRequest->GetState();
    if (state == qel::kFileRequestDone || state >= qel::kFileRequestCancelled) {
        // A read that ended any other way may have filled only some of the buffer; emptying it
        // keeps those bytes from becoming the thumbnail.
        if (state != qel::kFileRequestDone) s.icon.clear();
        s.iconRequest->Release();
        s.iconRequest = nullptr;
        return true;
    }
    return false;
}

void SAVE_ReleaseLevelIcon() {
    LocalSaveState& s = S();
    if (s.iconRequest) {
        s.iconRequest->Cancel();
        s.iconRequest->Release();
        s.iconRequest = nullptr;
    }
    s.icon.clear();
}

// Fills the file request from the current state: name, rich header and a single part. The part is
// laid out as both profile records followed by the progress areas at kLocalSaveAreaOffset.
void SAVE_WriteLocalSaveFile() {
    LocalSaveState& s = S();
    char levelName[128] = {};
    std::snprintf(levelName, sizeof levelName, "%s",
                  s.hooks.levelDisplayName ? s.hooks.levelDisplayName() : gGT.levelName);
    const char empty[1] = {};
    SAVE_SetRequestName(s.saveName[0] ? s.saveName : u"save");
    s.request.header.gameMagic = kLocalSaveGameMagic;
    s.request.header.gameDataVersion = kLocalSaveGameDataVersion;
    uint8_t guid[16] = {};
    // Zeroed again on failure, because the hook may have written some of the bytes before giving
    // up.
    if (s.hooks.readGuid == nullptr || !s.hooks.readGuid(guid)) std::memset(guid, 0, sizeof guid);
    // A read still in flight cannot be the thumbnail.
    const bool iconReady = s.iconRequest == nullptr && !s.icon.empty();
    s.request.SetRichHeader(s.hooks.titleText ? s.hooks.titleText() : "", empty, levelName, empty, guid,
                            iconReady ? s.icon.data() : nullptr, iconReady ? static_cast<uint32_t>(s.icon.size()) : 0);
    s.request.SetPartCount(1);

    uint8_t* scratch = SAVE_GetScratchBuffer();
    uint8_t* first = SAVE_GetFixedRecord(nullptr, 0, 1);
    uint8_t* second = SAVE_GetFixedRecord(nullptr, 1, 1);
    if (first && second) {
        std::memcpy(scratch, first, kProfileRecordSize);
        std::memcpy(scratch + kProfileRecordSize, second, kProfileRecordSize);
        const uint8_t* progress = SAVE_GetProgressRecord(nullptr, 1);
        const uint8_t slot = progress[kProgressSlotByteOffset];
        // Slot 2 saves into area 0 and slot 3 into area 1; with another value only the profile
        // records are refreshed.
        if (slot == 2 || slot == 3) {
            const int32_t area = slot - 2;
            // Only this area is overwritten. The other keeps what the scratch buffer held, so a
            // two-player game from a loaded part survives a one-player save.
            std::memcpy(scratch + kLocalSaveAreaOffset[area], progress, kLocalSaveAreaSize);
            const uint8_t bit = area == 0 ? kSaveAreaOnePresent : kSaveAreaTwoPresent;
            // The mark goes into both copies of both profile records, so that later saves, which
            // copy these records afresh, still carry it.
            for (uint8_t* live : {SAVE_GetFixedRecord(nullptr, 0, 0), SAVE_GetFixedRecord(nullptr, 1, 0), first, second})
                live[profile::kSaveAreasPresent.offset] |= bit;
            // The scratch copies carry the mark too.
            scratch[profile::kSaveAreasPresent.offset] |= bit;
            scratch[kProfileRecordSize + profile::kSaveAreasPresent.offset] |= bit;
        }
    }
    s.request.SetPart(0, scratch, kLocalSavePartSize);
}

bool SAVE_CheckLocalSavePart(const uint8_t* part, size_t size, std::string* why) {
    if (part == nullptr || size != kLocalSavePartSize) return Fail(why, "part 0 has the wrong size");
    if (!ProfileHeaderValid(part) || !ProfileHeaderValid(part + kProfileRecordSize))
        return Fail(why, "profile record header damaged");
    // The marks are read from the first profile record only: bit 0 stands for area 0 and bit 1 for
    // area 1. An unmarked area isn't checked, as it may never have been written.
    const uint8_t present = part[profile::kSaveAreasPresent.offset];
    std::vector<uint8_t> buffer(kSaveBufferSize);
    for (int32_t area = 0; area < 2; ++area) {
        if ((present & (1u << area)) == 0) continue;
        if (!SAVE_BufferFromLocalSavePart(part, size, area, buffer.data(), why)) return false;
    }
    return true;
}

// Rebuilds a full save buffer from one area of the part, so that SAVE_CheckBuffer can test it like
// any other. The caller's buffer must hold kSaveBufferSize bytes, and its contents count only when
// the result is true.
bool SAVE_BufferFromLocalSavePart(const uint8_t* part, size_t size, int32_t area, uint8_t* out, std::string* why) {
    if (part == nullptr || size != kLocalSavePartSize || area < 0 || area > 1)
        return Fail(why, "part 0 has the wrong size");
    std::memcpy(out, part, 2 * kProfileRecordSize);
    std::memcpy(out + kSaveProgressOffset, part + kLocalSaveAreaOffset[area], kLocalSaveAreaSize);
    // The part doesn't supply the end marker through these copies, so it is written here before
    // the check.
    SaveStoreU32(out + kSaveEndMarkerOffset, kSaveEndMarker);
    return SAVE_CheckBuffer(out, kSaveBufferSize, why);
}

bool SAVE_KeepLoadedPart(const uint8_t* part, size_t size) {
    // Cleared first, so a refused part also cancels an earlier loaded one, although the scratch
    // bytes stay as they were.
    S().loadedPart = false;
    if (!SAVE_CheckLocalSavePart(part, size, nullptr)) return false;
    std::memcpy(SAVE_GetScratchBuffer(), part, kLocalSavePartSize);
    S().loadedPart = true;
    return true;
}

bool SAVE_HasLoadedPart() { return S().loadedPart; }

void SAVE_RequestRestore(bool coop) {
    // Two steps, not one: the first SAVE_StepRestoreRequest only counts down to 1 and the second
    // does the restore.
    S().restoreRequest = 2;
    S().restoreCoop = coop;
}

bool SAVE_IsRestoreRequested() { return S().restoreRequest > 0; }
bool SAVE_LastRestoreSucceeded() { return S().restored; }

void SAVE_ResetRestoreRequest() {
    S().restoreRequest = 0;
    S().restoreCoop = false;
    S().restored = false;
    // Only the flag is dropped; the scratch buffer keeps its bytes, but a restore is refused until
    // another part is kept.
    S().loadedPart = false;
}

bool SAVE_StepRestoreRequest() {
    LocalSaveState& s = S();
    // The countdown reaches 0 before any check below, so a refused restore isn't tried again
    // unless it is requested again.
    if (s.restoreRequest <= 0 || --s.restoreRequest > 0) return false;
    // Reset ahead of the refusals, so SAVE_LastRestoreSucceeded doesn't report an earlier success.
    s.restored = false;
    const int32_t area = s.restoreCoop ? 1 : 0;
    const uint8_t* part = SAVE_GetScratchBuffer();
    uint8_t* working = SAVE_GetWorkingBuffer();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    if (!s.loadedPart || working == nullptr || committed == nullptr) {
        QEL_DPRINTF(g_dcPCSave, "restore refused: no save was loaded\n");
        return false;
    }
    const uint8_t bit = area == 0 ? kSaveAreaOnePresent : kSaveAreaTwoPresent;
    if ((part[profile::kSaveAreasPresent.offset] & bit) == 0) {
        QEL_DPRINTF(g_dcPCSave, "restore refused: the loaded save holds no %s game\n",
                    area == 0 ? "one-player" : "two-player");
        return false;
    }
    // Assembled and checked in a temporary buffer, so a damaged area leaves both live buffers
    // unchanged.
    std::vector<uint8_t> buffer(kSaveBufferSize);
    std::string why;
    if (!SAVE_BufferFromLocalSavePart(part, kLocalSavePartSize, area, buffer.data(), &why)) {
        QEL_DPRINTF(g_dcPCSave, "restore refused: %s\n", why.c_str());
        return false;
    }
    // Both buffers get the same progress region before SAVE_RestoreGame is called. The profile
    // records in the temporary buffer are not copied.
    for (uint8_t* target : {working, committed})
        std::memcpy(target + kSaveProgressOffset, buffer.data() + kSaveProgressOffset, kSaveProgressRegionSize);
    QEL_DPRINTF(g_dcPCSave, "restoring the loaded %s game\n", area == 0 ? "one-player" : "two-player");
    s.restored = SAVE_RestoreGame(true, false);
    return s.restored;
}

void SAVE_SetOperationState(int32_t state) { S().operationState = state; }
int32_t SAVE_GetOperationState() { return S().operationState; }
bool SAVE_IsOverwritePending() { return S().overwritePending; }
void SAVE_SetOverwritePending(bool on) { S().overwritePending = on; }

void SAVE_StartFlow(const SaveFlowRow* table) {
    LocalSaveState& s = S();
    // Only the pointer is kept, so the table must outlive the flow.
    s.flow = table;
    s.flowRow = 0;
    s.flowWaiting = false;
}

// Returns -1 without a flow and 2 while an answer is awaited; otherwise it returns the handler's
// result, or 0 for a row without one. It never moves to another row itself, so a handler that
// doesn't return 2 runs again on the next call.
int32_t SAVE_RunFlow() {
    LocalSaveState& s = S();
    if (s.flow == nullptr) return -1;
    if (s.flowWaiting) return 2;
    const SaveFlowRow& row = s.flow[s.flowRow];
    const int32_t result = row.handler ? row.handler(row) : 0;
    if (result == 2) s.flowWaiting = true;
    return result;
}

void SAVE_AnswerFlow(bool yes) {
    LocalSaveState& s = S();
    if (s.flow == nullptr) return;
    const SaveFlowRow& row = s.flow[s.flowRow];
    const uint16_t step = yes ? row.stepYes : row.stepNo;
    s.flowWaiting = false;
    // State 1 marks the box as free, which lets the next row's SAVE_RequestMessageBox succeed.
    s.box.state = 1;
    if (step == kSaveFlowEnd) {
        s.flow = nullptr;
        s.flowRow = 0;
        return;
    }
    // Steps are relative to the current row and signed: from row 5, a step of 2 leads to row 7 and
    // 0xFFFD, read as -3, to row 2. The end value is therefore tested before this.
    s.flowRow += static_cast<int16_t>(step);
}

const SaveFlowRow* SAVE_GetFlow() { return S().flow; }
int32_t SAVE_GetFlowRow() { return S().flowRow; }

void SAVE_SetEnumerationCallback(SaveEnumerationCallback callback) { S().enumerationCallback = callback; }
void SAVE_SetEnumerationFolder(const std::string& folder) { S().enumerationFolder = folder; }
void SAVE_SetSelectedSaveName(const char16_t* name) { Utf16Copy(S().selectedName, name, kUserDataNameUnits); }

void SAVE_StartEnumeration(const std::string& folder) {
    GetUserDataManager().Enumerate(folder, kLocalSavePattern, &EnumerationTrampoline, nullptr);
}

int32_t SAVEFLOW_EnumerateSaves(const SaveFlowRow&) {
    SAVE_StartEnumeration(UserDataSaveFolder());
    SAVE_SetOperationState(0);
    return 2;
}

int32_t SAVEFLOW_EnumerateFolder(const SaveFlowRow&) {
    SAVE_StartEnumeration(S().enumerationFolder);
    SAVE_SetOperationState(15);
    return 2;
}

int32_t SAVEFLOW_UseAutosaveName(const SaveFlowRow&) {
    SAVE_SetRequestName(u"autosave");
    SAVE_SetOperationState(8);
    return 2;
}

int32_t SAVEFLOW_ConfirmOverwrite(const SaveFlowRow& row) {
    SAVE_SetRequestName(S().selectedName);
    SAVE_RequestMessageBox(1, row.messageId);
    SAVE_SetOperationState(8);
    // Answering the flow doesn't clear this; it stays set until SAVE_SetOverwritePending(false).
    S().overwritePending = true;
    return 2;
}

int32_t SAVEFLOW_ConfirmLoad(const SaveFlowRow& row) {
    SAVE_SetRequestName(S().selectedName);
    SAVE_RequestMessageBox(1, row.messageId);
    SAVE_SetOperationState(13);
    return 2;
}

int32_t SAVEFLOW_ConfirmWithIcon(const SaveFlowRow& row) {
    (void)SAVE_GetIconIndex();
    SAVE_SetOperationState(1);
    SAVE_RequestMessageBox(1, row.messageId);
    return 2;
}

int32_t SAVEFLOW_Ask(const SaveFlowRow& row) {
    // When both answers lead to the same row the choice makes no difference, so the box is type 3;
    // otherwise it is type 4.
    SAVE_RequestMessageBox(row.stepYes == row.stepNo ? 3 : 4, row.messageId);
    return 2;
}

const SaveMessageBox& SAVE_GetMessageBox() { return S().box; }
void SAVE_SetMessageBoxDisplay(void (*display)(const SaveMessageBox& box)) { S().display = display; }

bool SAVE_RequestMessageBox(int32_t type, int32_t messageId) {
    LocalSaveState& s = S();
    // A box still open blocks a new one unless it is of type 1, which may be replaced at once.
    if (s.box.state != 1 && s.box.type != 1) return false;
    s.box.type = type;
    s.box.textId = SAVE_MessageTextId(messageId);
    s.box.state = 2;
    // Called last, so the display function sees the box with its type, text and state already set.
    if (s.display) s.display(s.box);
    return true;
}

int32_t SAVE_MessageTextId(int32_t messageId) {
    // Message 3 gives text 5303; an id outside 0 to 14 gives 0 instead of reading past the table.
    return messageId >= 0 && messageId < 15 ? kSaveFlowTextIds[messageId] : 0;
}
