// The host's combat decisions arriving on a machine: a damage response that
// waits for its target's part, the direction byte, deaths, health values and
// heals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/combat/health_component.h"
#include "net/combat_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/value_packets.h"
#include "support/net_delivery.h"
#include "support/net_controllers.h"

using namespace qel;

namespace {

// Kept at file level because the message handler is a plain function with no context argument of
// its own. SetUp clears both vectors.
std::vector<int32_t> g_combatMessages;
std::vector<int32_t> g_combatEvents;

uintptr_t RecordCombatMessage(Instance*, int32_t message, uintptr_t) {
    g_combatMessages.push_back(message);
    return 0;
}

class NetworkCombat : public ::testing::Test {
protected:
    // The session is online but not as host, so this machine takes over decisions made elsewhere.
    // The victim has its health before it is registered as network id 17, and packets for that id
    // can then be applied to it.
    void SetUp() override {
        net = CreateNetworkManager();
        net->SetSession(true, false, 1);
        RegisterDamageResponseHandler();
        g_combatMessages.clear();
        g_combatEvents.clear();
        HealPacket::s_playerEvent = [](Instance*, int32_t event) { g_combatEvents.push_back(event); };
        data.initial = 40;
        data.maximum = 50;
        victim.messageHandler = &RecordCombatMessage;
        victim.health = &health;
        health.Init(&victim, &data);
        test_net::FollowPartner(net, &victim, 17);
    }
    // The victim leaves while the manager still exists. The event callback and the table hooks are
    // static and would otherwise carry over into later tests.
    void TearDown() override {
        net->RemoveInstance(&victim, false);
        HealPacket::s_playerEvent = nullptr;
        NetworkManager::s_tableHooks = NetworkManager::ControllerTableHooks{};
        DestroyNetworkManager();
    }
    // Builds a payload for the victim's id 17; part 255 addresses the whole object. The result is
    // the health decided by the host and is given separately from the amount.
    static DamageResponsePayload Hit(uint8_t part, int32_t amount, int32_t result) {
        DamageResponsePayload p;
        p.ownerId = 17;
        p.ownerSubPart = part;
        p.sourceSubPart = 255;
        p.amount = amount;
        p.resultHitPoints = result;
        return p;
    }

    NetworkManagerPC* net = nullptr;
    Instance victim;
    HealthComponent health;
    HealthData data;
};

}  // namespace

TEST_F(NetworkCombat, AResponseForASectionTheCompositeLacksWaitsAndTheWholeObjectTakesIt) {
    // A composite of three sections (0-2): part 3 is not there.
    NetworkManager::s_tableHooks.sectionCount = [](const Instance*) { return 3; };
    NetworkManager::s_tableHooks.sectionInstance = [](const Instance* i, int32_t) { return const_cast<Instance*>(i); };
    // Part 3 is one past the last section, so the response is queued for a retry and the health
    // stays at 40.
    NET_Deliver(DamageResponsePacket(Hit(3, 10, 30)));
    EXPECT_EQ(net->RetryCount(), 1);
    EXPECT_EQ(health.m_health, 40);
    NET_Deliver(DamageResponsePacket(Hit(255, 10, 30)));
    // Still one: the response for part 3 keeps waiting, while the one for the whole object was
    // applied at once.
    EXPECT_EQ(net->RetryCount(), 1);
    EXPECT_EQ(health.m_health, 30) << "the host's figure";
}

// The byte is divided by 255, not 256. So 64 gives about 1.577, and 128 gives about 3.154, which
// wraps to -3.129; the tolerance of 0.025 covers its distance from -pi. At 255 the turn is
// complete and the angle is 0 again.
TEST_F(NetworkCombat, TheDirectionByteIsAFractionOfATurnWrappedIntoPlusMinusPi) {
    const float pi = 3.14159265f;
    const struct {
        uint8_t byte;
        float angle;
    } cases[] = {{0, 0.0f}, {64, 64.0f / 255.0f * 2.0f * pi}, {128, -pi}, {255, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(NET_DamageDirectionAngle(c.byte), c.angle, 0.025f) << int{c.byte};
}

TEST_F(NetworkCombat, ADeathKillsOnceAndAtHealthZeroDoesNothing) {
    NET_Deliver(DeathPacket(Hit(255, 40, 0)));
    EXPECT_EQ(health.m_health, 0);
    EXPECT_EQ(g_combatMessages, (std::vector<int32_t>{4}));
    NET_Deliver(DeathPacket(Hit(255, 40, 0)));
    EXPECT_EQ(g_combatMessages.size(), 1u) << "already dead: nothing";
    DamageResponsePayload unknown = Hit(255, 40, 0);
    // Nobody here has id 99. Unlike a damage response for an absent part, such a death is not kept
    // for a retry.
    unknown.ownerId = 99;
    NET_Deliver(DeathPacket(unknown));
    EXPECT_EQ(net->RetryCount(), 0) << "a death of nobody here is consumed";
}

TEST_F(NetworkCombat, HealthValuesWaitForTheirInstanceAndHealsPlayTheEventOnlyForPlayers) {
    NET_Deliver(HealthSetPacket(18, 255, 12));
    // Id 18 is unknown but may still appear, so its value is kept for later.
    EXPECT_EQ(net->RetryCount(), 1);
    NET_Deliver(HealthSetPacket(17, 255, 12));
    EXPECT_EQ(health.m_health, 12);
    NET_Deliver(HealthSetPacket(0, 255, 3));
    EXPECT_EQ(net->RetryCount(), 1) << "id 0 names nothing that can come: consumed";

    NET_Deliver(HealPacket(17, 5));
    // The heal adds to the current value, 12 + 5 = 17; the later one would reach 117 and stops at
    // 50.
    EXPECT_EQ(health.m_health, 17);
    EXPECT_TRUE(g_combatEvents.empty()) << "not a player: no heal event";
    victim.flags |= kInstanceFlagPlayer;
    NET_Deliver(HealPacket(17, 100));
    EXPECT_EQ(health.m_health, 50) << "held at the maximum";
    EXPECT_EQ(g_combatEvents, (std::vector<int32_t>{HealPacket::kHealAnimEvent}));
}
