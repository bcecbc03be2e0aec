// The activity functions' fixture: the conditions' player with agent 0 on
// the player's instance (at the origin, facing 0), frame time 1 and helpers
// that give the current state a property.
// Like the conditions' fixture it is one class in every file, not a file's
// own, so a suite whose tests span files can derive its fixture from it.
#pragma once
#include <gtest/gtest.h>

#include "instance/record/instance.h"
#include "player_conditions_fixture.h"

class PlayerActivities : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        m_savedGT = gGT;
        gGT.frameTime = 1.0f;
        instance = player->m_instance;
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        instance->rotation = qel::Vector3(0.0f, 0.0f, 0.0f);
        for (float& m : instance->motion) m = 0.0f;
        agent->owner = instance;
    }
    void TearDown() override {
        for (int32_t id = 0; id < kLinkCount; ++id) agent->links[id].propertyValue = nullptr;
        agent->owner = nullptr;
        gGT = m_savedGT;
        PlayerConditions::TearDown();
    }
    void Float(int16_t id, float value) { SetFloat(m_values[m_used++], id, value); }
    void Value(int16_t id, int16_t type, uint32_t value) {
        SCProperty& p = m_values[m_used++];
        p = SCProperty{id, type, value};
        agent->links[id].propertyValue = &p;
    }
    void Bool(int16_t id, bool value) { Value(id, 2, value ? 1u : 0u); }

    Instance* instance = nullptr;
    SCProperty m_values[24];
    int32_t m_used = 0;

private:
    GameTracker m_savedGT{};
};
