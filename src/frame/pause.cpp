#include "frame/pause.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "core/tracker/level_play_time.h"
#include "input/input_controller.h"
#include "input/input_freeze.h"
#include "frame/level_load.h"
#include "game/player/player_manager.h"
#include "game/player/player_support.h"
#include "input/pad_state.h"
#include "input/padshock.h"
#include "net/network_manager.h"
#include "net/objective_screen_packet.h"
#include "net/pause_screen_packet.h"
#include "net/screen_packets.h"
#include "data/save/save_buffer.h"
#include "game/progress/progression_commit.h"
#include "ui/error_display.h"
#include "ui/flow/menu_state_manager.h"
#include "render/backend/pc_device_manager.h"
#include "render/layer/render_layer.h"
#include "render/layer/unit_environment.h"
#include "render/layer/screen_colour.h"
#include "script/script_manager.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"
#include "ui/ui_level_resets.h"
#include "ui/ui_managers.h"

namespace {
int32_t s_cooldown = 0;
int32_t s_disconnectTimer = 0;
bool s_startRequest = false;
bool s_pauseRequested = false;
bool s_objectivePause = false;
bool s_pauseDisabled = false;
// The objective screen's menu state.
constexpr int32_t kMenuStateObjectives = 28;
int32_t s_allowedValue = 0;
int32_t s_keptAllowedValue = 0;
int32_t s_renderPaused = 0;
bool s_loadingScreenShown = false;
PauseMenuHooks s_hooks;

bool Ask(bool (*hook)()) { return hook != nullptr && hook(); }

uint32_t s_disconnectedPads = 0;
bool s_lastActivity[kInputPadCount] = {};

constexpr int32_t kDisconnectFrames = 5;

// What the players' pads ask of the pause check this frame.
struct PadRequests {
    bool start = false;
    bool objectives = false;
    bool disconnected = false;   // an unplugged pad whose count has run out
    int32_t pad = -1;            // the pausing pad, -1 when none is known
};

// The local players' pads in player order; the first that asks for the pause
// ends the scan. A pad that goes inactive starts the disconnect count and
// asks only once the count has run out, so a pad unplugged behind a fade or a
// blocking screen pauses play a few playable frames later.
PadRequests ScanPads() {
    PadRequests requests;
    int32_t remembered = -1;
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t player = 0; player < players; ++player) {
        const int32_t c = GetPlayerPadIndex(player);   // -1: the partner's input
        const PadState* pad = INPUT_GetPadState(c);
        if (pad == nullptr) continue;
        const uint32_t bit = 1u << c;
        if (pad->active) {
            s_disconnectedPads &= ~bit;
            if (s_disconnectedPads == 0) s_disconnectTimer = 0;
        } else if (s_lastActivity[c]) {
            s_disconnectedPads |= bit;
            if (s_disconnectTimer <= 0) s_disconnectTimer = kDisconnectFrames;
        }
        s_lastActivity[c] = pad->active;
        const bool start = (pad->inputFlags & kPadInputFlagStart) != 0;
        const bool objectives = (pad->secondFlags & kPadSecondFlagObjectives) != 0;
        const bool lost = (s_disconnectedPads & bit) != 0 && s_disconnectTimer <= 0;
        if (start || objectives || lost) {
            requests.start = start;
            requests.objectives = objectives;
            requests.disconnected = lost;
            requests.pad = c;
            return requests;
        }
        remembered = c;
    }
    requests.pad = players < 2 ? remembered : -1;
    return requests;
}

void StepDisconnectTimer(bool possible) {
    if (s_disconnectTimer <= 0) return;
    if (!possible || Ask(s_hooks.blockingScreen)) {
        s_disconnectTimer = kDisconnectFrames;
        return;
    }
    if (--s_disconnectTimer == 0 && s_hooks.padLostNotice != nullptr) s_hooks.padLostNotice();
}

// Outside a co-op session the user services hear which pad paused.
void TellPausingPad(int32_t pad) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && network->IsInOnlineSession()) return;
    if (UserManagerPC* users = GetUserManager()) users->SetPausingPad(pad);
}

void SetLayerPaused(bool on) {
    if (qelRenderLayer* layer = qelRenderLayer::GetInstance()) layer->SetPaused(on);
}

bool LayerPaused() {
    const qelRenderLayer* layer = qelRenderLayer::GetInstance();
    return layer != nullptr && layer->Paused();
}

// A fade that covers the screen (rising, or holding a value) blocks the pause.
bool ScreenCovered() {
    for (int32_t channel = 0; channel < 2; ++channel) {
        const FadeChannel* fade = FadeChannel_Get(channel);
        if (fade != nullptr && (fade->current != 0.0f || fade->target > fade->current)) return true;
    }
    return false;
}

// The window went inactive while frames still run: play pauses as for a
// start press.
bool RenderDeviceSuspended() {
    const qel::PCDeviceManager* device = qel::GetDeviceManager();
    return device != nullptr && device->State() == qel::PCDeviceManager::kStateInactive;
}

// Esc on the first player's keyboard (button 129 of its device) pauses as a
// start press does.
constexpr uint32_t kPauseKeyButton = 129;
bool PauseKeyPressed() {
    const InputController* c = gInputControllers[0];
    return c != nullptr && kPauseKeyButton < c->buttonCount &&
           c->GetButtonTransition(kPauseKeyButton) == kButtonWentDown;
}

bool PausePossible() {
    return gGT.gameMode == kGameModeRunning && gGT.levelName[0] != '\0' &&
           (gGT.stateFlags & kStateFlagDeferredAdjacencyLoad) == 0 && !ScreenCovered() &&
           gGT.currentCinematic == nullptr;
}

void FreezeForPause() {
    gGT.levelFlags &= ~kLevelFlagFrameFreeze;
    gGT.gameMode = kGameModePausedMenu;
    SetRenderPaused(1);
    INPUT_SetFrozen(true);
    INPUT_ClearPressedEdges();
    // The shocks wait for the game to go on.
    PadshockPause();
    gGT.stateFlags |= kStateFlagPaused;
}

void PauseScripts(bool on) {
    if (qel::ScriptManager* scripts = GetScriptManager()) {
        if (on) {
            scripts->PauseThreads();
        } else {
            scripts->ResumeThreads();
        }
    }
}
}  // namespace

void SetPauseMenuHooks(const PauseMenuHooks& hooks) { s_hooks = hooks; }

namespace {

constexpr int32_t kMenuOnlinePause = 26;

// The partner paused: this machine pauses with it (not while pausing is
// blocked: the packet waits; not while already in a menu pause or loading).
// The partner resumed: only the online pause menu is left for play.
bool TakePartnerPause(const PauseScreenPacket& packet) {
    if (packet.State() == PauseScreenPacket::kPause) {
        if (IsPauseBlocked()) return false;
        if (gGT.gameMode != kGameModePausedMenu && gGT.loadingDisplayMode != 2) {
            if (s_hooks.pauseGameFlow != nullptr) s_hooks.pauseGameFlow(false);
            s_keptAllowedValue = s_allowedValue;
            s_allowedValue = 0;
        }
        if (packet.Flag() != 0) NET_SetWaitingToUnpause(true, false);
        NET_SetPartnerPaused(true);
        return true;
    }
    if (NET_CurrentMenuState() != kMenuOnlinePause) return true;
    NET_CloseMenus();
    NET_SetWaitingToUnpause(false, false);
    NET_SetWaitingToUnpause(true, false);
    s_allowedValue = s_keptAllowedValue;
    NET_SetPartnerPaused(false);
    return true;
}

// Both machines resume together: results committed, profiles saved, the
// menus closed, the partner told.
void ResumeSessionPlay() {
    PROGRESSION_CommitResults(false);
    SAVE_SaveAllProfiles();
    NET_CloseMenus();
    PauseScreenPacket::SendUnpause();
    NET_SetWaitingToUnpause(false, false);
    NET_SetWaitingToUnpause(true, false);
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->DismissCurrent(false);
}

// In the pause menus play waits for both machines; elsewhere the partner's
// wish is enough.
void TryResumeSessionPlay() {
    if (NET_IsSessionPauseMenuState(NET_CurrentMenuState())) {
        if (!NET_IsWaitingToUnpause(false) || !NET_IsWaitingToUnpause(true)) return;
        s_allowedValue = s_keptAllowedValue;
    }
    ResumeSessionPlay();
}

}  // namespace

void Pause_LocalReadyToResume() {
    NET_SetWaitingToUnpause(false, true);
    WaitingUnpausePacket::SendReady();
    if (NET_IsWaitingToUnpause(true)) TryResumeSessionPlay();
}

void Pause_InstallNetworkHandlers() {
    PauseScreenPacket::s_receiveHandler = &TakePartnerPause;
    ModeStartPausePacket::s_receiveHandler = [](const ModeStartPausePacket&) {
        if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestState(kMenuOnlinePause);
    };
    WaitingUnpausePacket::s_receiveHandler = [](const WaitingUnpausePacket&) {
        NET_SetWaitingToUnpause(true, true);
        TryResumeSessionPlay();
    };
    ObjectiveScreenPacket::s_receiveHandler = [](const ObjectiveScreenPacket&) {
        // The sender is paused already: its own echo of this packet is ignored.
        if (gGT.gameMode == kGameModePausedMenu) return;
        Gameloop::PauseForObjectives(true);
        s_objectivePause = true;
        SetLayerPaused(true);
        s_keptAllowedValue = s_allowedValue;
        s_allowedValue = 0;
    };
}
int32_t Pause_GetDisconnectTimer() { return s_disconnectTimer; }
uint32_t Pause_GetDisconnectedPads() { return s_disconnectedPads; }
void Pause_ResetPadScan() {
    s_disconnectTimer = 0;
    s_disconnectedPads = 0;
    for (bool& active : s_lastActivity) active = false;
}
bool IsPauseDisabledByUI() { return s_pauseDisabled; }
void SetPauseDisabledByUI(bool on) { s_pauseDisabled = on; }
int32_t SetRenderPaused(int32_t value) {
    // While set the render layer gives its frames no time.
    RENDER_SetRenderTimeFrozen(value != 0);
    return s_renderPaused = value;
}
int32_t GetRenderPaused() { return s_renderPaused; }
void Pause_SetAllowedValue(int32_t value) { s_allowedValue = value; }
int32_t Pause_GetAllowedValue() { return s_allowedValue; }
void Pause_ClearAllowedValue() { s_allowedValue = s_keptAllowedValue = 0; }
void Pause_ClearRequested() { s_pauseRequested = false; }
bool Pause_IsRequested() { return s_pauseRequested; }
void Pause_RequestStart() { s_startRequest = true; }
int32_t Pause_GetCooldown() { return s_cooldown; }
void Pause_SetCooldown(int32_t frames) { s_cooldown = frames; }

namespace Gameloop {

void CheckPause() {
    if (s_cooldown > 0) --s_cooldown;
    const bool possible = PausePossible();
    StepDisconnectTimer(possible);
    const PadRequests pads = ScanPads();
    const bool start =
        s_startRequest || pads.start || pads.disconnected || RenderDeviceSuspended() || PauseKeyPressed();
    s_startRequest = false;
    if (pads.disconnected) s_cooldown = 0;
    if (s_cooldown <= 0 && possible) {
        if (start) {
            TellPausingPad(pads.pad);
            if (s_hooks.pauseGameFlow != nullptr) s_hooks.pauseGameFlow(false);
            s_pauseRequested = true;
            SetLayerPaused(true);
            s_keptAllowedValue = s_allowedValue;
            s_allowedValue = 0;
            if (gGT.gameMode != kGameModePausedMenu) PauseForMenu();
            return;
        }
        if (Ask(s_hooks.menuStateWantsPause) && !LayerPaused()) {
            TellPausingPad(pads.pad);
            PauseForMenu();
            SetLayerPaused(true);
            s_keptAllowedValue = s_allowedValue;
            return;
        }
        if (pads.objectives) {
            TellPausingPad(pads.pad);
            PauseForObjectives(true);
            s_objectivePause = true;
            SetLayerPaused(true);
            s_keptAllowedValue = s_allowedValue;
            s_allowedValue = 0;
            return;
        }
    }
    if (gGT.gameMode != kGameModePausedMenu) return;
    if ((gGT.stateFlags & kStateFlagUiHold) != 0 || Ask(s_hooks.menuStateCurrent)) return;
    if (!Ask(s_hooks.anyMenuActive)) {
        Resume();
        gGT.stateFlags &= ~(kStateFlagLeaveGameplay | kStateFlagLeaveWithCompanion);
        s_allowedValue = s_keptAllowedValue;
    }
}

bool PauseForMenu() {
    if (gGT.gameMode == kGameModePausedMenu || IsPauseDisabledByUI()) return false;
    FreezeForPause();
    QEL_DPRINTF(g_dcRoot, "Gameloop::PauseForMenu\n");
    INPUT_Suspend();
    PauseScripts(true);
    return true;
}

void PauseForObjectives(bool open) {
    if (IsPauseDisabledByUI() || gGT.gameMode == kGameModePausedMenu) return;
    FreezeForPause();
    s_objectivePause = true;
    if (!IsPauseBlocked()) {
        if (open) {
            // The partner opens the same screen at the same moment of the level.
            NetworkManagerPC* network = GetNetworkManager();
            if (network != nullptr && network->IsInOnlineSession()) {
                network->BroadcastPacket(ObjectiveScreenPacket(0, GetLevelPlayTimeMs()));
                network->FlushSendBuffers();
                network->Update();
            }
            if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestState(kMenuStateObjectives);
        } else if (ScriptInfoScreen* info = GetScriptInfoScreen()) {
            if (info->Object() == nullptr) info->Create();
            info->Open();
            info->Notify();
        }
        if (LoadScreen* load = GetLoadScreen()) load->Close();
    }
    INPUT_Suspend();
    PauseScripts(true);
}

void Resume() {
    if (gGT.gameMode == kGameModePausedMenu) {
        if (!s_pauseRequested && s_objectivePause) {
            if (ScriptInfoScreen* info = GetScriptInfoScreen()) {
                info->Close();
                info->Notify();
            }
        }
        s_pauseRequested = false;
        s_objectivePause = false;
        SetLayerPaused(false);
    }
    PauseScripts(false);
    gGT.stateFlags &= ~kStateFlagPaused;
    gGT.gameMode = kGameModeRunning;
    SetRenderPaused(0);
    INPUT_SetFrozen(false);
    PadshockResume();
    INPUT_Resume();
}

}  // namespace Gameloop

void BeginLoadingScreen(const char* /*name*/) {
    s_loadingScreenShown = true;
    // The loading screen draws over black, with nothing of the level queued.
    const uint8_t black[3] = {0, 0, 0};
    RENDER_SetEnvironmentColor(black);
    RENDER_ClearFogOverride();
    ClearWeightedRenderQueue();
    UI_ResetHudMenu();
    gGT.loadingDisplayMode = 2;
    // The load screen comes up (its script object made when missing).
    if (LoadScreen* load = GetLoadScreen()) {
        if (load->Object() == nullptr) load->Create();
        load->Open();
    }
}
bool IsLoadingScreenShown() { return s_loadingScreenShown; }

namespace PauseServices {
void PauseRenderTime() { SetRenderPaused(1); }
void PauseHudMessages() {}
void PauseGameTimers() {}
}  // namespace PauseServices

namespace {
std::vector<FramePauseObject*>& PauseList(FramePauseList list) {
    static std::vector<FramePauseObject*> updated, drawn;
    return list == FramePauseList::kUpdated ? updated : drawn;
}
}  // namespace

void PauseTest_Add(FramePauseList list, FramePauseObject* object) {
    std::vector<FramePauseObject*>& objects = PauseList(list);
    if (object != nullptr && std::find(objects.begin(), objects.end(), object) == objects.end())
        objects.push_back(object);
}

void PauseTest_Remove(FramePauseList list, FramePauseObject* object) {
    std::vector<FramePauseObject*>& objects = PauseList(list);
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

void PauseTest_Clear() {
    PauseList(FramePauseList::kUpdated).clear();
    PauseList(FramePauseList::kDrawn).clear();
}

bool PauseTest() {
    const std::vector<FramePauseObject*>& drawn = PauseList(FramePauseList::kDrawn);
    for (const FramePauseObject* object : PauseList(FramePauseList::kUpdated))
        if (object->pause != 0 && std::find(drawn.begin(), drawn.end(), object) != drawn.end()) return true;
    return false;
}
