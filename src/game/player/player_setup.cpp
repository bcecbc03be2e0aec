#include "game/player/player_setup.h"

#include <cstdio>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"
#include "input/player_devices.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"

namespace {

Player* PlayerBeingPlaced(Instance* instance) {
    if (instance->player != nullptr) return instance->player;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player != nullptr && player->LiveInstance() == nullptr) return player;
    }
    return nullptr;
}

int32_t PlayerIndex(const Player* player) {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (player != nullptr && PlayerManager::GetPlayer(i) == player) return i;
    return -1;
}

void TraceStateChange(const Agent* agent, const SCState* from, const SCTransition* t) {
    if (!qel::TraceEnabled("sc")) return;
    const Player* player = agent->player;
    int32_t slot = 0;
    if (player != nullptr && player->stateControl != nullptr && player->stateControl->GetAgent(1) == agent) slot = 1;
    qel::TracePrint("sc", "pass %u player %d agent %d state %s from %s transition %d", gMainLoopPass,
                    PlayerIndex(player), slot, Agent::StateName(agent->current),
                    from != nullptr ? Agent::StateName(from) : "-", t != nullptr ? agent->TransitionNumber(t) : -1);
}

}  // namespace

void PLAYER_SetUp(Instance* instance, void*) {
    if (instance == nullptr) return;
    if (instance->flags & kInstanceFlagTearingDown) {
        Player* player = instance->player;
        if (player != nullptr && player->stateControl != nullptr) {
            player->stateControl->Stop();
            delete player->stateControl;
            player->stateControl = nullptr;
        }
        return;
    }
    instance->flags |= kInstanceFlagSetupDone;
    Player* player = PlayerBeingPlaced(instance);
    if (player == nullptr) return;
    instance->player = player;
    delete player->stateControl;
    player->stateControl = new PlayerStateControl(instance);
    player->stateControl->Start(player);
}

void PLAYER_Process(Instance* instance) {
    Player* player = instance != nullptr ? instance->player : nullptr;
    if (player == nullptr || player->stateControl == nullptr) return;
    // Until the stick sampling of the player's own frame exists, the movement
    // stick is the pad's left stick (the first two pad axes of the player's
    // device) as it stands.
    const InputController* controller = player->IsInputEnabled() ? player->GetInputController() : nullptr;
    if (controller != nullptr && controller->axisCount >= static_cast<uint32_t>(kPadAxisBase + 2))
        player->stateControl->moveStick.SetStick(controller->GetAxisValue(kPadAxisBase),
                                                 controller->GetAxisValue(kPadAxisBase + 1));
    else
        player->stateControl->moveStick.SetStick(0.0f, 0.0f);
    player->stateControl->Update(player);
}

void PLAYER_InstallClassHandlers() {
    if (ObjectClass* c = INSTANCE_GetObjectClass(kObjectClassPlayerRow)) {
        c->setup = &PLAYER_SetUp;
        c->process = &PLAYER_Process;
    }
    PLAYER_InstallObjectDataCheck();
    SC_SetStateHook(&TraceStateChange);
}

void PLAYER_DescribeStateControl(char* states, size_t size, int32_t* changes) {
    int32_t total = 0;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr || player->stateControl == nullptr) continue;
        for (const Agent* agent : player->stateControl->agents)
            if (agent != nullptr) total += agent->stateChanges;
    }
    const Player* first = PlayerManager::GetPlayer(0);
    const PlayerStateControl* control = first != nullptr ? first->stateControl : nullptr;
    const Agent* a0 = control != nullptr ? control->GetAgent(0) : nullptr;
    const Agent* a1 = control != nullptr ? control->GetAgent(1) : nullptr;
    std::snprintf(states, size, "%s/%s", a0 != nullptr && a0->current != nullptr ? Agent::StateName(a0->current) : "-",
                  a1 != nullptr && a1->current != nullptr ? Agent::StateName(a1->current) : "-");
    if (changes != nullptr) *changes = total;
}
