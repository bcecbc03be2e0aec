#include "app/shell/user_data_request.h"

#include <strings.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/profile/profile_options.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/save/local_save.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "frame/game_flow.h"
#include "game/player/player_manager.h"
#include "net/userdata/user_data_file.h"
#include "platform/os/path.h"

namespace {

struct Sequencer {
    uint8_t writeResult = 0;
    uint8_t loadResult = 0;
    uint8_t deleteResult = 0;
    uint16_t slotIndex = 0;
    bool autosaveQueued = false;
    int32_t reloadCountdown = 0;
    std::vector<uint8_t> loadBuffer;
    const StepProgramStep* program = nullptr;
    int32_t step = 0;
    bool waiting = false;
    // Headless harness.
    int32_t autosaveAtPass = 0;
    std::string loadAtStart;
    int32_t passes = 0;
    enum class HarnessLoad { None, Reading, Restoring, Left } harnessLoad = HarnessLoad::None;
};

Sequencer& Q() {
    static Sequencer* s_sequencer = new Sequencer();
    return *s_sequencer;
}

PCUserDataManager& Manager() { return GetUserDataManager(); }

// Lets the manager take one step; true once its operation has finished.
bool Poll() { return Manager().Update() == PCUserDataManager::kModeIdle; }

void SetState(int32_t state) { SAVE_SetOperationState(state); }

void StartListing() {
    ClearSaveList();
    SAVE_SetEnumerationCallback(&ListSaveFile);
    SAVE_StartEnumeration(UserDataSaveFolder());
}

// The save state is committed when the profiles are; nothing to copy
// otherwise.
void CommitSaveState() { SAVE_SaveAllProfiles(); }

void RestoreProfiles() {
    for (int32_t player = 0; player < 2; ++player) {
        uint8_t* committed = SAVE_GetFixedRecord(nullptr, player, 1);
        uint8_t* working = SAVE_GetFixedRecord(nullptr, player, 0);
        if (committed == nullptr || working == nullptr) continue;
        if (IsProfileVersionCurrent(committed)) {
            std::memcpy(working, committed, kProfileRecordSize);
            if (player == 0) {
                SAVE_SetProfilesFromSave(true);
                const uint8_t* first = SAVE_GetFixedRecord(nullptr, 0, 0);
                gGT.gameTimeMs = ProfileLoadU32(first, profile::kGameTimeMs);
                // The profile keeps play time in milliseconds; the tracker counts
                // microseconds.
                gGT.playTimeMicroseconds = static_cast<uint64_t>(ProfileLoadU32(first, profile::kTotalPlayTimeMs)) * 1000u;
                ApplyProfileOptions(working);
            }
        } else {
            SAVE_SaveProfile(player);
        }
    }
    for (int32_t player = 0; player < 2; ++player)
        for (int32_t index = 0; index < 3; ++index) SetPlayerFeature(player, index, 1);
}

// The load buffer's part, checked, becomes the committed profiles.
bool TakeLoadedProfiles() {
    Sequencer& q = Q();
    std::string why;
    if (!SAVE_CheckLocalSavePart(q.loadBuffer.data(), q.loadBuffer.size(), &why)) {
        QEL_DPRINTF(g_dcPCSave, "load of %s refused: %s\n",
                    Utf16ToUtf8(SAVE_GetFileRequest().fileName).c_str(), why.c_str());
        return false;
    }
    for (int32_t player = 0; player < 2; ++player) {
        uint8_t* committed = SAVE_GetFixedRecord(nullptr, player, 1);
        if (committed) std::memcpy(committed, q.loadBuffer.data() + player * kProfileRecordSize, kProfileRecordSize);
    }
    // The save areas wait in the save system for a restore request.
    SAVE_KeepLoadedPart(q.loadBuffer.data(), q.loadBuffer.size());
    q.loadBuffer.clear();
    return true;
}

// What keeps a container that was read whole from being a save of this game;
// null when it is one.
const char* LoadHeaderRefusal() {
    const SaveFileRequest& r = SAVE_GetFileRequest();
    if (!r.complete) return "the container was not read whole";
    if (r.header.gameMagic != kLocalSaveGameMagic) return "another game's container";
    if (r.header.gameDataVersion != kLocalSaveGameDataVersion) return "another version of the game's data";
    if (r.header.partCount != 1 || r.parts.size() != 1) return "not one part";
    if (r.parts[0].size != kLocalSavePartSize) return "its part is not the size of a save";
    return nullptr;
}

void FollowBranch(int32_t result) {
    Sequencer& q = Q();
    if (q.program == nullptr) return;
    const StepProgramStep& s = q.program[q.step];
    const uint16_t next = result != 0 ? s.nextOnNonZero : s.nextOnZero;
    if (next == kStepProgramEnd) {
        q.program = nullptr;
        q.step = 0;
        q.waiting = false;
        return;
    }
    q.step += static_cast<int16_t>(next);
}


}  // namespace

int32_t GetUserDataRequestState() { return SAVE_GetOperationState(); }

int32_t UpdateUserDataRequest() {
    Sequencer& q = Q();
    const int32_t state = SAVE_GetOperationState();
    switch (state) {
    case 0:
        if (!Poll()) return state;
        ResumeStepProgram(1);
        SetState(16);
        break;
    case 1:
    case 5:
        SAVE_BeginLoadLevelIcon();
        SetState(state + 1);
        break;
    case 2:
    case 6:
        if (!SAVE_IsLevelIconLoaded()) return state;
        SAVE_WriteLocalSaveFile();
        PrepareUserDataWrite(Manager(), SAVE_GetFileRequest());
        SetState(state + 1);
        break;
    case 3:
    case 7:
        if (!Poll()) return state;
        q.writeResult = Manager().Result() == UserDataResult::Ok ? 1 : 0;
        QEL_DPRINTF(g_dcPCSave, "%s %s\n", q.writeResult ? "wrote" : "could not write",
                    Utf16ToUtf8(SAVE_GetFileRequest().fileName).c_str());
        SAVE_ReleaseLevelIcon();
        if (state == 3) {
            StartListing();
            SetState(4);
        } else {
            SetState(16);
        }
        break;
    case 4:
        if (!Poll()) return state;
        CommitSaveState();
        ResumeStepProgram(q.writeResult);
        SetState(16);
        break;
    case 8:
        // Whatever this load gives, an earlier file's game is no longer the
        // one a restore request may bring back.
        SAVE_KeepLoadedPart(nullptr, 0);
        Manager().BeginFileOperation(&SAVE_GetFileRequest());
        SetState(9);
        break;
    case 9:
        if (!Poll()) return state;
        if (Manager().Result() == UserDataResult::Ok && LoadHeaderRefusal() == nullptr) {
            q.loadBuffer.assign(kLocalSavePartSize, 0);
            Manager().BeginReadEntry(&SAVE_GetFileRequest(), 0, q.loadBuffer.data(), kLocalSavePartSize);
            SetState(10);
        } else {
            // A read that failed gives its result; a container read whole but
            // not this game's says what is wrong with it.
            const std::string file = Utf16ToUtf8(SAVE_GetFileRequest().fileName);
            if (Manager().Result() != UserDataResult::Ok)
                QEL_DPRINTF(g_dcPCSave, "%s is not a save of this game (result %d)\n", file.c_str(),
                            static_cast<int>(Manager().Result()));
            else
                QEL_DPRINTF(g_dcPCSave, "%s is not a save of this game: %s\n", file.c_str(), LoadHeaderRefusal());
            q.loadResult = 0;
            q.reloadCountdown = 0;
            StartListing();
            SetState(11);
        }
        break;
    case 10: {
        if (!Poll()) return state;
        const bool read = Manager().Result() == UserDataResult::Ok;
        q.loadResult = read && TakeLoadedProfiles() ? 1 : 0;
        if (q.loadResult) {
            QEL_DPRINTF(g_dcPCSave, "loaded %s\n", Utf16ToUtf8(SAVE_GetFileRequest().fileName).c_str());
            RestoreProfiles();
            StartListing();
            SetState(11);
        } else {
            // A failed load takes the program's failure branch, never the one a
            // success would. A part that was read but refused has said why.
            if (!read)
                QEL_DPRINTF(g_dcPCSave, "could not load %s (result %d)\n",
                            Utf16ToUtf8(SAVE_GetFileRequest().fileName).c_str(), static_cast<int>(Manager().Result()));
            q.loadBuffer.clear();
            if (q.program) {
                q.waiting = false;
                FollowBranch(0);
            }
            SetState(16);
        }
        break;
    }
    case 11:
        if (!Poll()) return state;
        CommitSaveState();
        ResumeStepProgram(q.loadResult);
        SetState(16);
        break;
    case 13: {
        q.deleteResult = qel::DeleteFileW(SAVE_GetFileRequest().fileName) ? 1 : 0;
        StartListing();
        SetState(14);
        break;
    }
    case 14:
        if (!Poll()) return state;
        CommitSaveState();
        ResumeStepProgram(q.deleteResult);
        SetState(16);
        break;
    case 15:
        if (!Poll()) return state;
        SetState(16);
        break;
    case 16:
        // The save system's step: a restore request counts down while no file
        // operation runs.
        SAVE_StepRestoreRequest();
        if (q.autosaveQueued) {
            q.autosaveQueued = false;
            SAVE_SetCurrentSaveName(u"autosave");
            SAVE_SetRequestName(u"autosave");
            const uint8_t* committed = SAVE_GetFixedRecord(nullptr, 0, 1);
            const uint8_t digit = committed ? ProfileLoadU8(committed, profile::kIconDigit) : 0;
            q.slotIndex = digit >= '0' && digit <= '7' ? static_cast<uint16_t>(digit - '0') : 0;
            SetState(5);
            break;
        }
        if (q.reloadCountdown == 1) {
            // Reloading the current level needs the level-load flow; the
            // working buffer is put back from the committed one meanwhile.
            SAVE_RestoreGame(false, true);
        }
        if (q.reloadCountdown != 0) --q.reloadCountdown;
        break;
    default: SetState(16); break;
    }
    return SAVE_GetOperationState();
}

void StartStepProgram(const StepProgramStep* table) {
    Sequencer& q = Q();
    q.program = table;
    q.step = 0;
    q.waiting = false;
}

int32_t RunStepProgram() {
    Sequencer& q = Q();
    if (q.program == nullptr || q.waiting) return 0;
    const StepProgramStep& s = q.program[q.step];
    const int32_t result = s.operation ? s.operation(s.argument) : 0;
    if (result == 2) {
        q.waiting = true;
        return result;
    }
    FollowBranch(result);
    return result;
}

void ResumeStepProgram(int32_t result) {
    Sequencer& q = Q();
    if (q.program == nullptr) return;
    q.waiting = false;
    FollowBranch(result);
}

const StepProgramStep* GetStepProgram() { return Q().program; }
int32_t GetStepProgramIndex() { return Q().step; }
bool IsStepProgramWaiting() { return Q().waiting; }

void PrepareUserDataWrite(PCUserDataManager& manager, SaveFileRequest& record) { manager.BeginWrite(&record); }

void USERDATA_QueueAutosave() { Q().autosaveQueued = true; }

bool USERDATA_RequestLoad(const char16_t* name) {
    if (!SAVE_SetRequestName(name)) return false;
    SetState(8);
    return true;
}

bool USERDATA_RequestDelete(const char16_t* name) {
    if (!SAVE_SetRequestName(name)) return false;
    SetState(13);
    return true;
}

void USERDATA_SetReloadCountdown(int32_t frames) { Q().reloadCountdown = frames; }
uint8_t USERDATA_LastWriteResult() { return Q().writeResult; }
uint8_t USERDATA_LastLoadResult() { return Q().loadResult; }
uint8_t USERDATA_LastDeleteResult() { return Q().deleteResult; }
uint16_t USERDATA_SlotIndex() { return Q().slotIndex; }

void UserDataHarness_ReadEnvironment() {
    Sequencer& q = Q();
    if (const char* at = std::getenv("VEMRA_AUTOSAVE_AT"); at && *at) q.autosaveAtPass = std::atoi(at);
    if (const char* name = std::getenv("VEMRA_LOAD_SAVE"); name && *name) q.loadAtStart = name;
}

void UserDataHarness_Tick() {
    Sequencer& q = Q();
    ++q.passes;
    if (q.passes == 1 && !q.loadAtStart.empty()) {
        std::vector<char16_t> wide(q.loadAtStart.size() + 1);
        Utf8ToUtf16Cut(q.loadAtStart.c_str(), wide.data(), static_cast<int32_t>(wide.size()));
        if (USERDATA_RequestLoad(wide.data()))
            q.harnessLoad = Sequencer::HarnessLoad::Reading;
        else
            QEL_DPRINTF(g_dcPCSave, "%s is not a plain file name\n", q.loadAtStart.c_str());
    }
    // Then as the load menu goes on: once the file is read, the loaded game
    // is asked for (the two-player one in a game of two), and once it is
    // restored play is left to load it.
    if (q.harnessLoad == Sequencer::HarnessLoad::Reading && SAVE_GetOperationState() == kUserDataRequestIdle) {
        q.harnessLoad = Sequencer::HarnessLoad::None;
        if (q.loadResult == 1) {
            SAVE_RequestRestore(PlayerManager::GetSessionPlayerCount() == 2);
            q.harnessLoad = Sequencer::HarnessLoad::Restoring;
        }
    }
    if (q.harnessLoad == Sequencer::HarnessLoad::Restoring && !SAVE_IsRestoreRequested() &&
        GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame &&
        GameFlow::GetLeavePlayCode() == GameFlow::kLeaveKeepPlaying) {
        q.harnessLoad = SAVE_LastRestoreSucceeded() && GAMEFLOW_LeaveToLoadSave(0) ? Sequencer::HarnessLoad::Left
                                                                                   : Sequencer::HarnessLoad::None;
    }
    if (q.autosaveAtPass > 0 && q.passes == q.autosaveAtPass) {
        // As the game's own saves do: the players' gear and results go into
        // their profiles, the live state is saved (the saving event included)
        // and committed with the first profile before the file is written
        // from the committed records, so the file holds the game of this pass.
        SAVE_StorePlayerResults();
        SAVE_CommitProgression(false);
        SAVE_SaveProfile(0);
        USERDATA_QueueAutosave();
    }
}

void UserDataRequest_Reset() {
    Sequencer& q = Q();
    q = Sequencer{};
    SAVE_SetOperationState(kUserDataRequestIdle);
    SAVE_ResetRestoreRequest();
}
