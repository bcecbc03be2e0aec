// The session clock: the host's time once a second and a client's offset from
// it, keep-alives, the ping of a quiet partner, the watch that drops a silent
// one, and the host's arbitration of competing claims.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instance/record/instance.h"
#include "net/arbitration.h"
#include "net/network_manager.h"
#include "net/session_clock_packets.h"
#include "platform/online/online_hub.h"
#include "platform/os/clock.h"
#include "platform/os/settings_store.h"
#include "support/net_delivery.h"
#include "support/online_clients.h"
#include "support/net_controllers.h"

namespace {

template <class T>
int32_t CountOf(const std::vector<std::unique_ptr<Packet>>& packets) {
    int32_t n = 0;
    for (const auto& p : packets)
        if (dynamic_cast<const T*>(p.get()) != nullptr) ++n;
    return n;
}

uint32_t g_tick = 0;

class SessionClock : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetTestClockMicroseconds(50'000'000);
        g_tick = 1000;
        NET_SetTickSource([] { return g_tick; });
    }
    void TearDown() override {
        DestroyNetworkManager();
        NET_SetTickSource(nullptr);
        NET_SetArbitrationHooks(ArbitrationHooks{});
        DamageResponsePacket::s_receiveHandler = nullptr;
        qel::ClearTestClock();
    }
    static NetworkManagerPC* Session(bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        network->SetSessionTimers(true);
        return network;
    }
    static void AdvanceMs(int64_t ms) { qel::AdvanceTestClockMicroseconds(ms * 1000); }
};

TEST_F(SessionClock, TheHostSendsItsClockOnceASecondAndCatchesUpAfterAStall) {
    NetworkManagerPC* host = Session(true);
    const uint64_t start = NetworkManager::SessionClock();
    host->Update();
    std::vector<std::unique_ptr<Packet>> sent = host->TakeSentPackets();
    ASSERT_EQ(CountOf<ServerTimePacket>(sent), 1);
    for (const auto& p : sent)
        if (const auto* t = dynamic_cast<const ServerTimePacket*>(p.get())) EXPECT_EQ(t->HostTime(), start);
    EXPECT_EQ(host->NextSecondDeadline(), start + 1000);
    AdvanceMs(500);
    host->Update();
    EXPECT_EQ(CountOf<ServerTimePacket>(host->TakeSentPackets()), 0);
    // A stall of three and a half seconds: a tick on each of the next steps
    // until the deadline has caught up.
    AdvanceMs(3000);
    int32_t ticks = 0;
    for (int i = 0; i < 5; ++i) {
        host->Update();
        ticks += CountOf<ServerTimePacket>(host->TakeSentPackets());
    }
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(host->NextSecondDeadline(), start + 4000);
}

TEST_F(SessionClock, AClientKeepsAliveAndTakesTheHostsClock) {
    NetworkManagerPC* client = Session(false);
    client->Update();
    EXPECT_EQ(CountOf<KeepAlivePacket>(client->TakeSentPackets()), 1);
    EXPECT_EQ(client->GetHostTime(), NetworkManager::SessionClock()) << "no offset before the host's clock";
    const uint64_t now = NetworkManager::SessionClock();
    NET_Deliver(ServerTimePacket(now + 7000), client->GetRemotePlayer(0));
    EXPECT_EQ(client->HostClockOffset(), 7000);
    EXPECT_EQ(client->Latency(), 0) << "the service reports no round trip";
    AdvanceMs(20);
    EXPECT_EQ(client->GetHostTime(), now + 7020);
    // A host takes no offset from a partner's clock.
    DestroyNetworkManager();
    NetworkManagerPC* host = Session(true);
    NET_Deliver(ServerTimePacket(now + 7000), host->GetRemotePlayer(0));
    EXPECT_EQ(host->HostClockOffset(), 0);
}

TEST_F(SessionClock, AQuietPartnerIsPingedAndOneWithDataWaitingIsNot) {
    NetworkManagerPC* host = Session(true);
    host->Update();
    host->TakeSentPackets();
    g_tick += 10;
    host->Update();
    EXPECT_EQ(CountOf<PingPlayerPacket>(host->TakeSentPackets()), 0) << "not yet due";
    g_tick += 16;
    host->Update();
    EXPECT_EQ(CountOf<PingPlayerPacket>(host->TakeSentPackets()), 1);
    // A reliable packet waiting for the partner keeps the link warm itself.
    g_tick += 16;
    host->SendPacket(KeepAlivePacket(), host->GetRemotePlayer(0));
    EXPECT_NE(host->ReliableBlockBytes(host->ReliableHead()), 0u);
    host->TakeSentPackets();
    host->Update();
    EXPECT_EQ(CountOf<PingPlayerPacket>(host->TakeSentPackets()), 0);
}

TEST_F(SessionClock, APartnerStillConnectingIsNeverTimedOutAndOneNobodyKnowsIs) {
    stm::OnlineClient self("clock-self");
    stm::ScopedCurrentClient current(&self);
    NetworkManagerPC* host = Session(true);
    const uint64_t partner = static_cast<NetworkPlayerPC*>(host->GetRemotePlayer(0))->SteamId();
    // A link to a port nobody answers stays connecting.
    ASSERT_NE(self.Links().Connect(partner, 1), nullptr);
    for (int i = 0; i < 3; ++i) {
        g_tick += 60'000;
        host->Update();
    }
    EXPECT_TRUE(host->HasPartner()) << "a connecting session is kept, whatever the silence";
    self.Networking().CloseP2PSessionWithUser(partner);
    DestroyNetworkManager();

    // Without any session with the partner the query fails: the partner is lost.
    stm::OnlineClient alone("clock-alone");
    stm::ScopedCurrentClient second(&alone);
    NetworkManagerPC* lonely = Session(true);
    lonely->Update();
    EXPECT_FALSE(lonely->HasPartner());
    EXPECT_TRUE(lonely->IsIdle()) << "and the session is left";
}

TEST_F(SessionClock, APingIntervalOfZeroSendsNoPingAndTimesNobodyOut) {
    // A partner this service has no session with would be lost at once.
    stm::OnlineClient quiet("clock-quiet");
    stm::ScopedCurrentClient current(&quiet);
    qel::SettingsStore store;
    store.WriteDword(qel::kGameSettingsKey, "NetworkTimeout", 3000);
    store.WriteDword(qel::kGameSettingsKey, "PingInterval", 0);
    NET_SetSettingsStore(&store);
    NetworkManagerPC* host = Session(true);
    host->Init();
    NET_SetSettingsStore(nullptr);
    EXPECT_EQ(host->PingIntervalMs(), 0u);
    int32_t pings = 0;
    for (int i = 0; i < 5; ++i) {
        g_tick += 10'000;
        host->Update();
        pings += CountOf<PingPlayerPacket>(host->TakeSentPackets());
    }
    EXPECT_EQ(pings, 0);
    EXPECT_TRUE(host->HasPartner()) << "no query, no timeout";
}

// A target with 100 health that the host's own response copy hurts.
int32_t g_targetHealth = 100;
std::vector<int32_t> g_answered;

class Arbitration : public SessionClock {
protected:
    void SetUp() override {
        SessionClock::SetUp();
        g_targetHealth = 100;
        g_answered.clear();
        ArbitrationHooks hooks;
        hooks.health = [](const Instance*, int32_t* health) {
            *health = g_targetHealth;
            return true;
        };
        NET_SetArbitrationHooks(hooks);
        DamageResponsePacket::s_receiveHandler = [](const DamageResponsePacket& packet, Instance*, Instance*) {
            g_answered.push_back(packet.ResultHitPoints());
            g_targetHealth = packet.ResultHitPoints();
        };
        host = Session(true);
        // A response waits for a target with a health component: only its
        // presence is read here.
        target.health = reinterpret_cast<qel::HealthComponent*>(&g_targetHealth);
        test_net::Own(host, &target, 40);
    }
    static DamageRequestPacket Claim(int32_t amount, uint32_t hostTime) {
        DamageResponsePayload claim;
        claim.ownerId = 40;
        claim.ownerSubPart = 255;
        claim.sourceSubPart = 255;
        claim.amount = amount;
        claim.resultHitPoints = 55;   // the claimer's guess
        return DamageRequestPacket(claim, hostTime);
    }
    NetworkManagerPC* host = nullptr;
    Instance target;
};

TEST_F(Arbitration, TwoClaimsOnOneTarget30MsApartAreSettledInOnePassTheEarlierFirst) {
    const auto now = static_cast<uint32_t>(host->GetHostTime());
    NET_Deliver(Claim(20, now - 170), host->GetRemotePlayer(0));   // the later claim arrives first
    NET_Deliver(Claim(10, now - 200), host->GetRemotePlayer(0));
    EXPECT_EQ(host->ArbitrationCount(), 2);
    host->Update();
    EXPECT_EQ(host->ArbitrationCount(), 0);
    EXPECT_EQ(g_answered, (std::vector<int32_t>{90, 70})) << "the later claim is reckoned after the first is applied";
    EXPECT_EQ(CountOf<DamageResponsePacket>(host->TakeSentPackets()), 2) << "the partner hears both";
}

TEST_F(Arbitration, ASingleClaimWaitsForTheFirstTickPastItsWindow) {
    host->Update();   // the first tick
    host->TakeSentPackets();
    AdvanceMs(950);
    NET_Deliver(Claim(10, static_cast<uint32_t>(host->GetHostTime())), host->GetRemotePlayer(0));
    AdvanceMs(60);
    host->Update();   // a tick 60 ms after the claim
    EXPECT_EQ(host->ArbitrationCount(), 1);
    EXPECT_TRUE(g_answered.empty());
    AdvanceMs(1000);
    host->Update();
    EXPECT_EQ(host->ArbitrationCount(), 0);
    EXPECT_EQ(g_answered, (std::vector<int32_t>{90}));

    // A target nobody knows is answered with the claim's own hint (which
    // the host's own copy, without the target, keeps waiting to apply).
    NET_SetArbitrationHooks(ArbitrationHooks{});
    host->RemoveInstance(&target, false);
    host->TakeSentPackets();
    NET_Deliver(Claim(10, static_cast<uint32_t>(host->GetHostTime()) - 500), host->GetRemotePlayer(0));
    AdvanceMs(1000);
    host->Update();
    int32_t hint = -1;
    for (const auto& p : host->TakeSentPackets())
        if (const auto* response = dynamic_cast<const DamageResponsePacket*>(p.get())) hint = response->ResultHitPoints();
    EXPECT_EQ(hint, 55);
}

}  // namespace
