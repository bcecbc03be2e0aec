// The local save file's content and the save-flow steps that name it. A local
// save is one user-data file (net/userdata/user_data_file.h) named
// <save folder><save name>".vemrasave" with a rich header whose thumbnail is
// the level icon, and one part of 0x180000 bytes:
//
//   offset      size               content
//   0           P = 26064          committed first profile record
//   P           P                  committed second profile record
//   2P          L = 0xC0000 - 2P   first save area: the committed progression
//                                  region when the progression slot byte is 2
//   2P + L      L                  second save area: the same when it is 3
//   2P + 2L     rest               unused (zero)
//
// The area not chosen keeps what the scratch buffer held (the content last
// read or written), so a save into one area never loses the other. Main
// thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/save/save_buffer.h"
#include "net/userdata/user_data_file.h"

constexpr uint32_t kLocalSavePartSize = 0x180000;
constexpr uint32_t kLocalSaveAreaSize = kSaveProgressRegionSize;
constexpr uint32_t kLocalSaveAreaOffset[2] = {2 * kProfileRecordSize, 2 * kProfileRecordSize + kLocalSaveAreaSize};
static_assert(kLocalSaveAreaOffset[1] + kLocalSaveAreaSize <= kLocalSavePartSize);
constexpr uint32_t kLocalSaveGameMagic = 0x4B574F4A;   // 'KWOJ', stored as the bytes "JOWK"
constexpr uint32_t kLocalSaveGameDataVersion = 256;
constexpr const char* kLocalSaveExtension = ".vemrasave";
constexpr const char* kLocalSavePattern = "*.VEMRASave";
constexpr const char* kAutosaveName = "autosave";
// Profile bits of kSaveAreasPresent.
constexpr uint8_t kSaveAreaOnePresent = 0x1;
constexpr uint8_t kSaveAreaTwoPresent = 0x2;

// The three slot types, then the user-data manager's start.
void SAVE_RegisterSlotTypes();

// What the save file needs of the game around it; every hook may be null.
struct LocalSaveHooks {
    // The machine-wide "GUID" value; false when missing (the GUID stays zero).
    bool (*readGuid)(uint8_t out[16]) = nullptr;
    // The localised title (game name of the rich header).
    const char* (*titleText)() = nullptr;
    // The current level's display name.
    const char* (*levelDisplayName)() = nullptr;
};
void SAVE_SetLocalSaveHooks(const LocalSaveHooks& hooks);

// The one save file request and the part's scratch buffer (zeroed when first
// made, then kept between saves).
SaveFileRequest& SAVE_GetFileRequest();
uint8_t* SAVE_GetScratchBuffer();

// The save name the menus chose (UTF-16, plain name without extension).
void SAVE_SetCurrentSaveName(const char16_t* name);
const char16_t* SAVE_GetCurrentSaveName();
// out = a + b + c, cut to capacity units (terminator included), terminated.
void WideConcat3(const char16_t* a, const char16_t* b, const char16_t* c, char16_t* out, int32_t capacity);
// Sets the request's name to save folder + name + ".vemrasave"; false (name
// unchanged) when name is not a plain file name.
bool SAVE_SetRequestName(const char16_t* name);

// The icon index: the digit at byte 17 of the committed first profile when it
// is '0'-'7', else 0.
int32_t SAVE_GetIconIndex();
// "\zev\assets\auxiliary\pc\SaveData\level<i>_icon.png".
std::string SAVE_IconPath(int32_t index);
// Starts reading the chosen icon through the multi file system; the submit
// result (1), or 0 when there is no icon or no file system.
int32_t SAVE_BeginLoadLevelIcon();
// True once no icon read is in flight.
bool SAVE_IsLevelIconLoaded();
// Drops the icon read and its buffer.
void SAVE_ReleaseLevelIcon();

// Fills the save file request from the committed buffer (see above).
void SAVE_WriteLocalSaveFile();
// The same step as the remote-storage save names it: the user-data record
// of the saved game filled for the store.
inline void SAVE_FillUserDataRecord() { SAVE_WriteLocalSaveFile(); }

// Checks a loaded part 0: its size, both profile records' headers and, for
// every save area the first profile marks present, the area as a progression
// region. False with the reason when anything is wrong.
bool SAVE_CheckLocalSavePart(const uint8_t* part, size_t size, std::string* why);
// Builds a whole save buffer from a part's profiles and one of its save areas
// (0 or 1) into out (kSaveBufferSize bytes) and walks it.
bool SAVE_BufferFromLocalSavePart(const uint8_t* part, size_t size, int32_t area, uint8_t* out, std::string* why);

// A read save part becomes the scratch buffer's content (the areas a later
// save does not choose keep it), and the restore request takes its save areas
// from there. False, nothing kept and an earlier kept part forgotten, when
// the part is not a sound one (null included).
bool SAVE_KeepLoadedPart(const uint8_t* part, size_t size);
bool SAVE_HasLoadedPart();

// The restore request: the request word is set to 2 with the co-op flag, the
// save system's step counts it down and, at its last step, puts the loaded
// one-player game (save area 1), or the two-player one (area 2) with the co-op
// flag, into the working and committed progression regions and restores the
// game from them (SAVE_RestoreGame (true, false)). Both copies take it: the
// restore copies the committed region over the working one, so a working copy
// alone would be undone by it.
void SAVE_RequestRestore(bool coop);
bool SAVE_IsRestoreRequested();
// One step; true on the step that restored the loaded game. An area the
// loaded profile does not mark present, or one that is no sound progression
// region, restores nothing (logged; both buffers untouched).
bool SAVE_StepRestoreRequest();
// Whether the last finished restore request restored the loaded game.
bool SAVE_LastRestoreSucceeded();
void SAVE_ResetRestoreRequest();

// The user-data request state the save flows and the sequencer share
// (16: idle).
constexpr int32_t kUserDataRequestIdle = 16;
void SAVE_SetOperationState(int32_t state);
int32_t SAVE_GetOperationState();
bool SAVE_IsOverwritePending();
void SAVE_SetOverwritePending(bool on);

// The save flows: tables of rows {handler, message id, step on yes, step on
// no}. A handler returns 2 to wait for the player's answer; the answer moves
// to current + (yes ? step on yes : step on no); 0xFFFF ends the flow.
struct SaveFlowRow;
using SaveFlowHandler = int32_t (*)(const SaveFlowRow& row);
struct SaveFlowRow {
    SaveFlowHandler handler;
    int32_t messageId;
    uint16_t stepYes;
    uint16_t stepNo;
};
constexpr uint16_t kSaveFlowEnd = 0xFFFF;
void SAVE_StartFlow(const SaveFlowRow* table);
// Runs the current row's handler unless it waits; its result, or -1 when no
// flow runs.
int32_t SAVE_RunFlow();
void SAVE_AnswerFlow(bool yes);
const SaveFlowRow* SAVE_GetFlow();
int32_t SAVE_GetFlowRow();

// The handlers of the local save flow.
int32_t SAVEFLOW_EnumerateSaves(const SaveFlowRow& row);
int32_t SAVEFLOW_EnumerateFolder(const SaveFlowRow& row);
int32_t SAVEFLOW_UseAutosaveName(const SaveFlowRow& row);
int32_t SAVEFLOW_ConfirmOverwrite(const SaveFlowRow& row);
int32_t SAVEFLOW_ConfirmLoad(const SaveFlowRow& row);
int32_t SAVEFLOW_ConfirmWithIcon(const SaveFlowRow& row);
int32_t SAVEFLOW_Ask(const SaveFlowRow& row);

// Where the flows find their files: the enumeration callback (the save list
// of the sequencer), the folder for SAVEFLOW_EnumerateFolder and the name of
// the save the player selected.
using SaveEnumerationCallback = void (*)(const char* name, const char* path, int64_t writeTime, bool timeValid,
                                        const char* levelName);
void SAVE_SetEnumerationCallback(SaveEnumerationCallback callback);
void SAVE_SetEnumerationFolder(const std::string& folder);
void SAVE_SetSelectedSaveName(const char16_t* name);
// Starts enumerating "*.VEMRASave" in a folder with the callback.
void SAVE_StartEnumeration(const std::string& folder);

// The flows' message box: accepted only while idle (state 1) or after a
// type 1 request; the display callback shows it.
struct SaveMessageBox {
    int32_t state = 1;    // 1 idle, 2 shown
    int32_t type = 0;     // 1 notice, 3 one answer, 4 yes and no
    int32_t textId = 0;
};
const SaveMessageBox& SAVE_GetMessageBox();
void SAVE_SetMessageBoxDisplay(void (*display)(const SaveMessageBox& box));
bool SAVE_RequestMessageBox(int32_t type, int32_t messageId);
// Message ids 0-14 map to fifteen fixed text ids; any other gives 0.
int32_t SAVE_MessageTextId(int32_t messageId);
