// An agent in a state: one player with a two-agent graph (agent 1 follows
// agent 0), each agent in one state whose property list a test gives, over
// an owner instance with two animation processors; the state-control
// channel's messages are captured.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "game/player/player_manager.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

std::vector<std::string> g_messages;
void Capture(const qel::DebugChannel*, const char* text) { g_messages.emplace_back(text); }
[[maybe_unused]] int32_t Count(const std::string& text) {
    int32_t n = 0;
    for (const std::string& m : g_messages)
        if (m.find(text) != std::string::npos) ++n;
    return n;
}

[[maybe_unused]] SCProperty Item(int16_t id, int16_t type, uint32_t value) { return SCProperty{id, type, value}; }
[[maybe_unused]] SCProperty Float(int16_t id, float f) {
    SCProperty p{id, 12, 0};
    std::memcpy(&p.value, &f, 4);
    return p;
}

class SCAgentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        m_owner.anim = AnimComponent::Create(2, &m_owner);
        Build({}, {});
    }
    void TearDown() override {
        delete player->m_stateControl;
        player->m_stateControl = nullptr;
        PlayerManager::Destroy();
        AnimComponent::Destroy(m_owner.anim);
        m_owner.anim = nullptr;
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
    }
    // Two agents (agent 1 follows agent 0), each in one state listing the
    // given properties, over the test owner's processors 0 and 1.
    void Build(std::vector<SCProperty> body, std::vector<SCProperty> upper) {
        datagen::PlayerDataSpec spec;
        datagen::AgentSpec a0;
        a0.states = {SCTestState("s")};
        a0.states[0].properties = std::move(body);
        datagen::AgentSpec a1;
        a1.states = {SCTestState("u")};
        a1.states[0].properties = std::move(upper);
        a1.partner = 0;
        a1.animProcId = 1;
        spec.agents = {a0, a1};
        delete player->m_stateControl;
        player->m_stateControl = nullptr;
        m_data.Load(spec);
        player->m_stateControl = new PlayerStateControl(&m_owner, m_data.Data());
        player->m_stateControl->Start(player);
        agent = player->m_stateControl->GetAgent(0);
        this->upper = player->m_stateControl->GetAgent(1);
    }
    void Apply(const SCProperty& item, Agent* on = nullptr) {
        Agent* a = on != nullptr ? on : agent;
        a->links[item.id].property(a, &item);
    }
    AnimProcessor* Processor(int32_t i = 0) { return m_owner.anim->GetProcessor(i); }
    // The placed object data (the agents read it through their own pointer).
    PlayerObjectData* ObjectData() { return m_data.Data(); }

    Player* player = nullptr;
    Agent* agent = nullptr;
    Agent* upper = nullptr;
    Instance m_owner;

private:
    SCTestData m_data;
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

// Each expected row stands exactly once in agent `agent`'s activity table
// (a second row for an id would wipe the first's slots as the table is
// registered) and holds all six slots as given.
template <size_t N>
void ExpectActivityRows(int32_t agent, const SCActivityRow (&expected)[N]) {
    for (const SCActivityRow& want : expected) {
        const SCActivityRow* found = nullptr;
        int32_t rows = 0;
        for (const SCActivityRow* row = PLAYER_GetActivityTable(agent); row->id != 0; ++row)
            if (row->id == want.id && rows++ == 0) found = row;
        ASSERT_EQ(rows, 1) << want.id;
        EXPECT_EQ(found->afterEnter, want.afterEnter) << want.id;
        EXPECT_EQ(found->afterEnterShared, want.afterEnterShared) << want.id;
        EXPECT_EQ(found->exit, want.exit) << want.id;
        EXPECT_EQ(found->perFrame, want.perFrame) << want.id;
        EXPECT_EQ(found->enter, want.enter) << want.id;
        EXPECT_EQ(found->enterShared, want.enterShared) << want.id;
    }
}

}  // namespace
