/*
 * Sends damage through HealthComponent::TakeDamage in host and client sessions and checks both the
 * health and the packets queued for the partner. A host sends a DamageResponsePacket and applies
 * the same decision to itself, while a client leaves its health alone until such a packet is
 * received. SetUp registers the victim as network id 17 and then goes offline, so a test must
 * choose its session before it acts. The payload test at the end needs no session and checks the
 * byte layout alone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "support/net_controllers.h"

using namespace qel;

namespace {

// Two players in one process: this machine's network manager and the packets it
// hands to the partner.
class OnlineDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        net = CreateNetworkManager();
        RegisterDamageResponseHandler();
        victimData.initial = 40;
        victimData.maximum = 40;
        victim.serial = 5;
        victim.health = &health;
        health.Init(&victim, &victimData);
        // The victim gets its network id during an online host session; the id stays with it when
        // the session is switched off below.
        net->SetSession(true, true, 1);
        controller = test_net::Own(net, &victim, 17);
        net->SetSession(false, false, 0);   // each test sets the session it needs
    }
    // The manager is not destroyed here, so the victim, the unsent packets and the session are
    // cleared one by one. The victim has to leave before its storage ends with the fixture.
    void TearDown() override {
        net->RemoveInstance(&victim, false);
        net->TakeSentPackets();
        net->SetSession(false, false, 0);
        DamageResponsePacket::s_receiveHandler = nullptr;
    }

    NetworkManagerPC* net = nullptr;
    Instance victim;
    HealthComponent health;
    HealthData victimData;
    InstanceLocalController* controller = nullptr;
};

}  // namespace

// The host's response goes to the partner and comes back to the host at once,
// which applies it through the same path as the partner does.
TEST_F(OnlineDamageTest, HostSendsTheResponseAndAppliesItsOwnCopyAtOnce) {
    net->SetSession(true, true, 1);
    DamageInfo d;
    d.amount = 15;
    d.damageType = 3;
    d.hit = Vector3(1, 2, 3);
    d.impactAngle = 3.1415927f;
    health.TakeDamage(d, nullptr);
    EXPECT_EQ(health.m_health, 25);
    // The result reports the health left after the hit, 40 - 15 = 25, not the damage dealt.
    EXPECT_EQ(d.result, 25);

    std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* response = dynamic_cast<const DamageResponsePacket*>(sent[0].get());
    ASSERT_NE(response, nullptr);
    const DamageResponsePayload payload = response->Payload();
    EXPECT_EQ(payload.ownerId, 17);
    EXPECT_EQ(payload.amount, 15);
    EXPECT_EQ(payload.resultHitPoints, 25);
    EXPECT_EQ(payload.damageType, 3);
    EXPECT_EQ(payload.hit[2], 3.0f);
    // The angle travels as a fraction of 255: half of it is 127.5, and the byte drops the
    // fraction.
    EXPECT_EQ(payload.impactAngle, 127);   // half a turn
    EXPECT_EQ(payload.repeatDelay, 100);

    net->Update();
    EXPECT_EQ(health.m_health, 25) << "applied once";
}

TEST_F(OnlineDamageTest, ClientSkipsItsLocalHit) {
    net->SetSession(true, false, 1);
    DamageInfo d;
    d.amount = 15;
    health.TakeDamage(d, nullptr);
    net->Update();
    EXPECT_EQ(health.m_health, 40);
    // The caller still learns what the hit would leave, 40 - 15 = 25, although the health itself
    // remains at 40.
    EXPECT_EQ(d.result, 25);
    EXPECT_TRUE(net->TakeSentPackets().empty());

    // The host's decision arrives: the health takes the host's figure.
    DamageResponsePayload payload;
    payload.ownerId = 17;
    payload.ownerSubPart = 255;   // the whole object
    payload.amount = 15;
    // Deliberately not 40 - 15 = 25, so the test can tell the host's figure from a local
    // subtraction.
    payload.resultHitPoints = 22;
    DamageResponsePacket(payload).Receive(nullptr);
    EXPECT_EQ(health.m_health, 22);
}

TEST_F(OnlineDamageTest, HostDropsAnOwnerWithoutNetworkIdentifier) {
    net->SetSession(true, true, 1);
    // Without a network id the response could not name its owner, so the host neither sends it nor
    // applies the damage locally.
    net->RemoveInstance(&victim, false);
    DamageInfo d;
    d.amount = 15;
    health.TakeDamage(d, nullptr);
    net->Update();
    EXPECT_EQ(health.m_health, 40);
    EXPECT_TRUE(net->TakeSentPackets().empty());
}

TEST_F(OnlineDamageTest, HealthSetGoesToTheRemotePlayersOnlyOnline) {
    // Offline there is nobody to send to, and the call reports that by returning false.
    EXPECT_FALSE(health.SendHealthSetPacket());
    net->SetSession(true, false, 1);
    health.SetHealthPercentage(0.5f);
    std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* set = dynamic_cast<const HealthSetPacket*>(sent[0].get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->NetworkId(), 17);
    EXPECT_EQ(set->SubPart(), 255);
    // Half of the maximum of 40; sub-part 255 again stands for the whole object.
    EXPECT_EQ(set->Health(), 20);
}

TEST(DamageResponsePayload, FieldsInOrderInNetworkByteOrder) {
    DamageResponsePayload p;
    p.sourceId = 0x0102;
    p.ownerId = 0x0304;
    p.ownerSubPart = 5;
    p.sourceSubPart = 6;
    p.amount = 0x0708090A;
    p.resultHitPoints = -2;
    p.damageType = 11;
    p.kind = 12;
    p.repeatDelay = -1;
    p.impactAngle = 200;
    p.extra[0] = 13;
    p.extra[1] = 14;
    const DamageResponsePacket packet(p);
    const uint8_t* bytes = packet.Bytes();
    ASSERT_EQ(packet.GetSize(), 34);
    // Multi-byte values go out with the high byte first: 0x0102 becomes 1, 2 and -2 becomes FF FF
    // FF FE. One leading byte precedes the payload, so sourceId starts at offset 1.
    const uint8_t head[] = {64, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFE, 11, 12};
    for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(bytes[i], head[i]) << i;
    // The three floats of the hit point fill offsets 17 to 28, which puts the 16-bit repeatDelay
    // at 29, impactAngle at 31 and the two extra bytes at 32 and 33, for 34 in total.
    EXPECT_EQ(bytes[29], 0xFF);
    EXPECT_EQ(bytes[31], 200);
    EXPECT_EQ(bytes[33], 14);
    const DamageResponsePayload back = packet.Payload();
    EXPECT_EQ(back.amount, p.amount);
    EXPECT_EQ(back.resultHitPoints, -2);
    EXPECT_EQ(back.repeatDelay, -1);
}
