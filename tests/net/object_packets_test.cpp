// The object and player packets' receipt: an engagement names its objects by
// controller id (0: none) and waits only when the handler says so; a push
// carries one vector and whole-unit point offsets; an achievement or a player
// effect reaches only a player the id names.
#include <gtest/gtest.h>

#include <vector>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "net/object_packets.h"
#include "net/packets.h"
#include "support/net_delivery.h"
#include "support/net_controllers.h"

namespace {

struct EngageSeen {
    Instance* player = nullptr;
    Instance* object = nullptr;
    Instance* second = nullptr;
};
std::vector<EngageSeen> g_engageSeen;
bool g_engageWaits = false;

bool CaptureEngagement(const ObjectEngagePacket&, Instance* player, Instance* object, Instance* second) {
    if (g_engageWaits) return false;
    g_engageSeen.push_back({player, object, second});
    return true;
}

class ObjectPackets : public ::testing::Test {
protected:
    void SetUp() override {
        network = CreateNetworkManager();
        network->SetSession(true, false, 1);
        test_net::FollowPartnerPlayer(network, &player, kPlayer);
        test_net::FollowPartner(network, &object, kObject);
        ObjectEngagePacket::s_receiveHandler = &CaptureEngagement;
        g_engageSeen.clear();
        g_engageWaits = false;
    }
    void TearDown() override {
        ObjectEngagePacket::s_receiveHandler = nullptr;
        PlayerFXPacket::s_receiveHandler = nullptr;
        DestroyNetworkManager();
    }
    static constexpr uint16_t kPlayer = 21, kObject = 22;
    NetworkManagerPC* network = nullptr;
    Instance player{};
    Instance object{};
};

// Id 0 is no object: the partner's player lets go. An unknown id is none
// too; an unknown player changes nothing; a handler that cannot act yet
// keeps the packet waiting.
TEST_F(ObjectPackets, AnEngagementWithIdZeroLetsGoAndOnlyTheHandlerMakesItWait) {
    const qel::Vector3 at(1.0f, 2.0f, 3.0f);
    NET_Deliver(ObjectEngagePacket(kPlayer, kObject, 255, 0, 255, 0, at));
    NET_Deliver(ObjectEngagePacket(kPlayer, 0, 255, kObject, 255, 0, at));
    NET_Deliver(ObjectEngagePacket(kPlayer, 99, 255, 0, 255, 0, at));
    NET_Deliver(ObjectEngagePacket(98, kObject, 255, 0, 255, 0, at));
    ASSERT_EQ(g_engageSeen.size(), 3u);
    EXPECT_EQ(g_engageSeen[0].object, &object);
    EXPECT_EQ(g_engageSeen[0].player, &player);
    EXPECT_EQ(g_engageSeen[1].object, nullptr) << "id 0: none";
    EXPECT_EQ(g_engageSeen[1].second, &object);
    EXPECT_EQ(g_engageSeen[2].object, nullptr) << "no controller: none";
    EXPECT_EQ(network->RetryCount(), 0);
    g_engageWaits = true;
    NET_Deliver(ObjectEngagePacket(kPlayer, kObject, 255, 0, 255, 0, at));
    EXPECT_EQ(network->RetryCount(), 1);
    g_engageWaits = false;
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(g_engageSeen.size(), 4u);
}

// Of impulse, force and torque one travels; all zero sends the (zero)
// torque with high bits 2. The point goes as whole units toward zero.
TEST_F(ObjectPackets, AllZeroVectorsSendTheTorqueAndPointOffsetsAreCutTowardZero) {
    const float zero[4][3] = {{-0.7f, 12.9f, -12.9f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const float origin[3] = {0, 0, 0};
    const ApplyExternalForcesPacket torque(kObject, 255, zero, 3, origin);
    EXPECT_EQ(torque.Record().type, (2 << 4) | 3);
    EXPECT_EQ(torque.Value(0, 0), 0.0f);
    EXPECT_EQ(torque.Value(0, 1), 12.0f);
    EXPECT_EQ(torque.Value(0, 2), -12.0f);
    float force[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 5, 0}, {7, 0, 0}};
    EXPECT_EQ(ApplyExternalForcesPacket(kObject, 255, force, 1, origin).Record().type >> 4, 0) << "the force";
    force[1][2] = 1.0f;
    const ApplyExternalForcesPacket impulse(kObject, 255, force, 1, origin);
    EXPECT_EQ(impulse.Record().type >> 4, 1);
    EXPECT_EQ(impulse.Value(1, 2), 1.0f);
    EXPECT_EQ(impulse.Value(2, 1), 0.0f) << "the others did not travel";
}

// The achievement and the effect go to the player the id names; an id of an
// instance that is no player's gives nothing.
TEST_F(ObjectPackets, AchievementsAndEffectsReachOnlyANamedPlayer) {
    static int32_t shown = 0;
    PlayerFXPacket::s_receiveHandler = [](Instance*, uint8_t event, uint16_t flags) { shown += event + flags; };
    ACHIEVEMENT_ResetCounts();
    NET_Deliver(AchievementPacket(kPlayer, 6));
    NET_Deliver(PlayerFXPacket(kPlayer, 4, 3));
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(6), 0) << "no player record";
    EXPECT_EQ(shown, 0);
    InstanceExtraBlock extra{&player, reinterpret_cast<Player*>(&object)};   // only its presence counts
    player.extra = &extra;
    NET_Deliver(AchievementPacket(kPlayer, 6));
    NET_Deliver(AchievementPacket(99, 6));
    NET_Deliver(PlayerFXPacket(kPlayer, 4, 3));
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(6), 1);
    EXPECT_EQ(shown, 7);
    player.extra = nullptr;
    ACHIEVEMENT_ResetCounts();
}

}  // namespace
