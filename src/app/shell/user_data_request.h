// The user-data request sequencer and the step programs. Saving, loading,
// listing and deleting save files take many frames; the sequencer turns each
// into a run of states advanced from the main loop's deferred-work step, and
// step programs (static tables the menus start) wait on it. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "data/save/save_game_info.h"
#include "net/userdata/pc_user_data_manager.h"

// Sequencer states (16: idle). Requests set 0, 1, 5, 8, 13 or 15; the state
// is shared with the save flows (SAVE_GetOperationState).
int32_t UpdateUserDataRequest();
int32_t GetUserDataRequestState();

// A step: operation(argument), then the next step by the result (signed step
// offsets; 0xFFFF ends the program). An operation returning 2 waits until
// ResumeStepProgram.
using StepOperation = int32_t (*)(int32_t argument);
struct StepProgramStep {
    StepOperation operation;
    int32_t argument;
    uint16_t nextOnZero;
    uint16_t nextOnNonZero;
};
constexpr uint16_t kStepProgramEnd = 0xFFFF;
void StartStepProgram(const StepProgramStep* table);
int32_t RunStepProgram();
void ResumeStepProgram(int32_t result);
const StepProgramStep* GetStepProgram();
int32_t GetStepProgramIndex();
bool IsStepProgramWaiting();

// Lays the record out and sets the manager writing it.
void PrepareUserDataWrite(PCUserDataManager& manager, SaveFileRequest& record);

// The save list is the save system's info table (data/save/save_game_info.h).

// Requests, as the script natives and the menus make them.
void USERDATA_QueueAutosave();
// Loads "<save folder><name>.vemrasave"; false when name is not a plain name.
bool USERDATA_RequestLoad(const char16_t* name);
bool USERDATA_RequestDelete(const char16_t* name);
// Frames until a queued reload of the current level (0: none).
void USERDATA_SetReloadCountdown(int32_t frames);

// Results of the last operations (1 success, 0 failure).
uint8_t USERDATA_LastWriteResult();
uint8_t USERDATA_LastLoadResult();
uint8_t USERDATA_LastDeleteResult();
uint16_t USERDATA_SlotIndex();

// The headless harness (README): VEMRA_AUTOSAVE_AT=N queues the autosave
// request at main-loop pass N; VEMRA_LOAD_SAVE=NAME starts loading that file
// at the first pass. Read from the environment once.
void UserDataHarness_ReadEnvironment();
// Called once per main-loop pass.
void UserDataHarness_Tick();
// Resets every sequencer value (tests).
void UserDataRequest_Reset();
