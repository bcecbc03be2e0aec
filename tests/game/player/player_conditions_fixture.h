// The player conditions' fixture: one player with a two-agent graph (agent 1
// follows agent 0), its input controller, and helpers to run a condition on
// a fresh evaluation stamp.
// One class in every file, not a file's own, so a suite whose tests span
// files can derive its fixture from it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "support/test_players.h"

class PlayerConditions : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedEnabled = gInputEnabled;
        m_savedController = gInputControllers[0];
        m_savedMode = gGT.gameMode;
        test_players::SetPlayers(1);
        m_controller = new InputController(nullptr);
        m_controller->SetBindingTable(nullptr, 0);
        gInputControllers[0] = m_controller;
        gInputEnabled = true;
        gGT.gameMode = 0;
        datagen::PlayerDataSpec spec;
        datagen::AgentSpec body;
        body.states = {SCTestState("s")};
        // Agent 1 follows agent 0 (the link parent of the linked conditions).
        datagen::AgentSpec upper;
        upper.states = {SCTestState("u")};
        upper.partner = 0;
        upper.animProcId = 1;
        spec.agents = {body, upper};
        spec.buttonHoldThreshold = 10;
        const int16_t depthLimits[4] = {30, 60, 90, 120};
        std::memcpy(spec.waterDepthLimits, depthLimits, sizeof depthLimits);
        m_data.Load(spec);
        player = PlayerManager::GetPlayer(0);
        delete player->m_stateControl;
        player->m_stateControl = new PlayerStateControl(nullptr, m_data.Data());
        player->m_stateControl->Start(player);
        agent = player->m_stateControl->GetAgent(0);
        this->upper = player->m_stateControl->GetAgent(1);
    }
    void TearDown() override {
        delete player->m_stateControl;
        player->m_stateControl = nullptr;
        PlayerManager::Destroy();
        gInputControllers[0] = m_savedController;
        gInputEnabled = m_savedEnabled;
        gGT.gameMode = m_savedMode;
        delete m_controller;
    }
    // Condition `id` of agent 0 on a fresh stamp.
    bool Test(int16_t id, int16_t comparison, uint8_t flags = 0) {
        ++agent->stamp;
        const SCCondition item{0, id, comparison, flags, 0};
        return agent->links[id].condition(agent, &agent->links[id].scratch, &item);
    }
    InputActionRecord& Action(int32_t a) { return m_controller->actionMap->actions[a]; }

    // Condition `id` of agent `a` on a fresh stamp of both agents.
    bool TestOn(Agent* a, int16_t id, int16_t comparison, uint8_t flags = 0) {
        ++agent->stamp;
        ++upper->stamp;
        const SCCondition item{0, id, comparison, flags, 0};
        return a->links[id].condition(a, &a->links[id].scratch, &item);
    }
    void SetFloat(SCProperty& p, int16_t id, float value) {
        p = SCProperty{id, 12, 0};
        std::memcpy(&p.value, &value, 4);
        agent->links[id].propertyValue = &p;
    }

    Player* player = nullptr;
    Agent* agent = nullptr;
    Agent* upper = nullptr;
    InputController* m_controller = nullptr;

private:
    SCTestData m_data;
    bool m_savedEnabled = false;
    InputController* m_savedController = nullptr;
    uint8_t m_savedMode = 0;
};
