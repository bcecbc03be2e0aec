// An enemy with reaction parameters, hit reactions and a combat meter whose
// hit gain is 5, standing at the origin facing -y, and an attacker 100 units
// in front of it; the enemy clock is put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/state/enemy_state_registry.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace enemy_reaction {

// Builds a single enemy for reaction tests and lets them set its state machine by hand.
// ReactionData packs the parameters into a data spec, and ReactionTest makes the object and the
// enemy from it and selects set 0. A test then picks the running state with Enter and reads what a
// call queued through Pending and PendingPayload. A queued payload must be destroyed by its
// pending state, so both Enter and the destructor go through ClearStates.
template <class T>
std::vector<uint8_t> RecordBytesOf(const T& record) {
    std::vector<uint8_t> bytes(sizeof record);
    // A bytewise copy, so T has to be trivially copyable.
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

inline constexpr int32_t kHitGain = 5;

// With hits left null, the hit reactions of the demo data stay in place.
inline datagen::EnemyDataSpec ReactionData(const EnemyReactionParams& params,
                                           const datagen::EnemyComponentSetSpec::HitReactions* hits = nullptr) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec& set = data.sets[0];
    EnemyMeterParams meter{};
    meter.maximum = 2000;
    meter.threshold = 1000;
    meter.hitGain = kHitGain;
    set.otherSlots[kEnemySlotMeter] = RecordBytesOf(meter);
    datagen::EnemyComponentSetSpec::Reaction reaction;
    reaction.params = params;
    set.reaction = reaction;
    if (hits != nullptr) set.hitReactions = *hits;
    return data;
}

class ReactionTest : public ::testing::Test {
public:
    // The comma expression sets up the instance pool before the enemy is constructed and the
    // attacker allocated from it.
    explicit ReactionTest(const datagen::EnemyDataSpec& data)
        : object(data), enemy((INSTANCE_InitPool(), object)), attacker(INSTANCE_Alloc()) {
        m_start = g_enemyTime;
        block().selector.current = object.Set(0);
        Machine().lastUpdateTime = g_enemyTime;
        enemy.instance->position = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        enemy.instance->rotation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        attacker->position = qel::Vector3(0.0f, -100.0f, 0.0f, 0.0f);
    }
    ~ReactionTest() override {
        ClearStates();
        g_enemyTime = m_start;
    }

    EnemyDataBlock& block() { return *enemy.block; }
    EnemyStateMachine& Machine() { return enemy.block->stateMachine; }
    EnemyCombat& Combat() { return enemy.block->combat; }
    // A payload is destroyed only if a state is pending and the layer's bit is set (layer 1 tests
    // mask 2). Bit and pointer are then cleared together, so a repeated call cannot destroy it
    // twice.
    void ClearStates() {
        for (int32_t layer = 0; layer < EnemyStateMachine::kLayers; ++layer) {
            if (Machine().pending[layer] != nullptr && (Machine().payloadPresent & (1u << layer)))
                Machine().pending[layer]->DestroySwitchData(Machine().payload[layer]);
            Machine().payloadPresent &= ~(1u << layer);
            Machine().current[layer] = nullptr;
            Machine().pending[layer] = nullptr;
            Machine().pendingPriority[layer] = -1;
        }
    }
    // The main layer runs `name` (nothing pending).
    void Enter(const char* name) {
        ClearStates();
        Machine().current[0] = EnemyStateRegistry::FindState(name);
    }
    const char* Pending(int32_t layer = 0) const {
        const EnemyState* state = enemy.block->stateMachine.pending[layer];
        return state != nullptr ? state->name : "";
    }
    // T is not checked against the pending state, so confirm the name with Pending first. Do not
    // keep the reference across Enter or ClearStates.
    template <class T>
    const T& PendingPayload(int32_t layer = 0) {
        return *static_cast<const T*>(Machine().payload[layer].Data());
    }
    void Advance(float units) { g_enemyTime.Add(units); }

    // Members are initialized in this order, and the enemy needs the finished object.
    EnemyTestObject object;
    EnemyTestInstance enemy;
    Instance* attacker;

private:
    GameTime m_start{};
};

}  // namespace enemy_reaction
