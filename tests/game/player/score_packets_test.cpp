// The score totals a host sends a joining machine that asks for its save
// data, and the score changes the partner applies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/score_packets.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "net/level_sync_packets.h"
#include "net/network_manager.h"
#include "game/player/sc_test_data.h"
#include "support/test_players.h"
#include "support/net_delivery.h"
#include "support/net_controllers.h"

namespace {

class ScorePackets : public ::testing::Test {
protected:
    void SetUp() override {
        test_players::SetPlayers(2);
        network = CreateNetworkManager();
        network->SetSession(true, true, 1);
        PLAYER_InstallScorePacketHandlers();
        for (int32_t i = 0; i < 2; ++i) {
            test_players::Place(i, &bodies[i]);
        }
        // The host drives player 0; player 1 is the partner's, replicated here.
        test_net::Own(network, &bodies[0], 0x0102);
    }
    void TearDown() override {
        for (int32_t i = 0; i < 2; ++i) PlayerManager::GetPlayer(i)->m_instance = nullptr;
        RequestSaveDataPacket::s_receiveHandler = nullptr;
        ScorePacket::s_receiveHandler = nullptr;
        DestroyNetworkManager();
        PlayerManager::Destroy();
    }
    std::vector<ScorePacketPayload> SentScores() {
        std::vector<ScorePacketPayload> out;
        for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
            if (const auto* score = dynamic_cast<const ScorePacket*>(packet.get())) out.push_back(score->Payload());
        }
        return out;
    }
    NetworkManagerPC* network = nullptr;
    Instance bodies[2];
    // The partner's player 1 gets its controller when a test gives it one.
    void FollowPartnersPlayer() { test_net::FollowPartner(network, &bodies[1], 0x0304); }
};

// The request waits while the host's own level is loading and while a player
// has no controller; then each player's total goes out once, under the id of
// the controller that names it on the wire.
TEST_F(ScorePackets, TheHostAnswersTheRequestWithEveryPlayersTotalOnceItCan) {
    PlayerManager::GetPlayer(0)->m_score.score = 1200;
    PlayerManager::GetPlayer(1)->m_score.score = 70;

    NET_Deliver(RequestSaveDataPacket());
    EXPECT_EQ(network->RetryCount(), 1);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 1);

    network->SetGameInProgress(true);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 1);   // player 1 has no controller yet
    EXPECT_TRUE(SentScores().empty());

    FollowPartnersPlayer();
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    const std::vector<ScorePacketPayload> sent = SentScores();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].networkId, 0x0102);
    EXPECT_EQ(sent[0].value, 1200u);
    EXPECT_EQ(sent[0].kind, ScorePacketPayload::kKindTotal);
    EXPECT_EQ(sent[1].networkId, 0x0304);
    EXPECT_EQ(sent[1].value, 70u);
    network->Update();
    EXPECT_TRUE(SentScores().empty());
}

TEST_F(ScorePackets, TheWireLayoutIsFixedAndReadsBack) {
    ScorePacketPayload p;
    p.position[0] = 1.0f;
    p.networkId = 0xA1B2;
    p.value = 0x01020304;
    p.kind = 2;
    p.multiplier = 3;
    p.progress = 0.5f;
    const ScorePacket packet(p);
    const uint8_t* b = packet.Bytes();
    EXPECT_EQ(b[0], ScorePacket::kWireId);
    EXPECT_EQ(b[3], 0x80);   // 1.0f, least significant byte first
    EXPECT_EQ(b[4], 0x3F);
    EXPECT_EQ(b[17], 0xA1);   // the integers in network byte order
    EXPECT_EQ(b[18], 0xB2);
    EXPECT_EQ(b[19], 0x01);
    EXPECT_EQ(b[22], 0x04);
    EXPECT_EQ(b[23], 2);
    EXPECT_EQ(b[27], 3);
    EXPECT_EQ(b[32], 0);
    const ScorePacketPayload back = packet.Payload();
    EXPECT_EQ(back.position[0], 1.0f);
    EXPECT_EQ(back.networkId, 0xA1B2);
    EXPECT_EQ(back.value, 0x01020304u);
    EXPECT_EQ(back.multiplier, 3u);
    EXPECT_EQ(back.progress, 0.5f);
}

TEST_F(ScorePackets, ReceivedChangesReachTheNamedPlayerByKind) {
    FollowPartnersPlayer();
    PlayerScore& score = PlayerManager::GetPlayer(1)->m_score;
    const struct {
        uint8_t kind;
        uint32_t multiplier;
        uint32_t expectedMultiplier;
        int32_t kills;
        int32_t rewards;
        uint32_t total;
    } cases[] = {
        // A kill's 900 points count at the sender's multiplier, a reward's once.
        {ScorePacketPayload::kKindEnemyKill, 3, 3, 1, 0, 500 + 2700},
        {ScorePacketPayload::kKindEnemyKill, 0, 1, 1, 0, 500 + 900},
        {ScorePacketPayload::kKindEnemyKill, 101, 1, 1, 0, 500 + 900},
        {ScorePacketPayload::kKindEnemyKill, 100, 100, 1, 0, 500 + 90000},
        {ScorePacketPayload::kKindReward, 7, 4, 0, 1, 500 + 900},
        {ScorePacketPayload::kKindTotal, 7, 4, 0, 0, 900},
        {9, 7, 4, 0, 0, 500},
    };
    for (const auto& c : cases) {
        score = PlayerScore{};
        score.score = 500;
        score.multiplier = 4;
        ScorePacketPayload p;
        p.networkId = 0x0304;
        p.kind = c.kind;
        p.value = 900;
        p.multiplier = c.multiplier;
        p.progress = 0.25f;
        NET_Deliver(ScorePacket(p));
        EXPECT_EQ(score.multiplier, c.expectedMultiplier) << int(c.kind) << " " << c.multiplier;
        EXPECT_EQ(score.enemyKills, c.kills) << int(c.kind);
        EXPECT_EQ(score.rewardCount, c.rewards) << int(c.kind);
        EXPECT_EQ(score.score, c.total) << int(c.kind);
    }
    // An id nobody holds changes nothing.
    score = PlayerScore{};
    ScorePacketPayload unknown;
    unknown.networkId = 0x7777;
    unknown.kind = ScorePacketPayload::kKindTotal;
    unknown.value = 5;
    NET_Deliver(ScorePacket(unknown));
    EXPECT_EQ(score.score, 0u);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_score.score, 0u);
}

// A script's score event rewards the player this machine controls, at the
// anchor, and tells the partner; the partner's player is left to the partner.
TEST_F(ScorePackets, AScoreEventRewardsOnlyThisMachinesPlayerAndTellsThePartner) {
    class Fixed final : public qel::IAnchor {
    public:
        IAnchor* Clone() const override { return new Fixed(*this); }
        void GetPosition(qel::Vector3& out) const override { out = qel::Vector3(7.0f, 8.0f, 9.0f); }
        void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(); }
        int32_t GetStreamUnitID() const override { return 0; }
        void LinkAttach(Instance*) const override {}
        void WarpAttach(Instance*) const override {}
    };
    const AnchorRef anchor(new Fixed);
    FollowPartnersPlayer();
    PlayerScore& host = PlayerManager::GetPlayer(0)->m_score;
    host.multiplier = 5;
    AddPlayerScoreEvent(&bodies[0], 40, &anchor);
    EXPECT_EQ(host.score, 40u) << "a reward, whatever the multiplier";
    EXPECT_EQ(host.rewardCount, 1);
    const std::vector<ScorePacketPayload> sent = SentScores();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].networkId, 0x0102);
    EXPECT_EQ(sent[0].value, 40u);
    EXPECT_EQ(sent[0].kind, ScorePacketPayload::kKindReward);
    EXPECT_EQ(sent[0].position[1], 8.0f);

    AddPlayerScoreEvent(&bodies[1], 40, &anchor);
    AddPlayerScoreEvent(&bodies[0], 40, nullptr);
    EXPECT_EQ(PlayerManager::GetPlayer(1)->m_score.score, 0u);
    EXPECT_EQ(host.score, 40u);
    EXPECT_TRUE(SentScores().empty());
}

// A script's reward goes to this machine's player at the place of the
// instance it names, and the partner is told; the partner's player, and an
// instance that is missing, freed or killed, get nothing and send nothing.
TEST_F(ScorePackets, AScriptRewardPaysAtTheNamedInstanceOnlyForThisMachinesPlayer) {
    FollowPartnersPlayer();
    Instance at;
    at.serial = 5;
    at.position = qel::Vector3(1.0f, 2.0f, 3.0f);
    PlayerScore& host = PlayerManager::GetPlayer(0)->m_score;
    PLAYER_ScriptReward(&bodies[0], 25, &at);
    EXPECT_EQ(host.score, 25u);
    EXPECT_EQ(host.rewardCount, 1);
    const std::vector<ScorePacketPayload> sent = SentScores();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].networkId, 0x0102);
    EXPECT_EQ(sent[0].value, 25u);
    EXPECT_EQ(sent[0].kind, ScorePacketPayload::kKindReward);
    EXPECT_EQ(sent[0].position[2], 3.0f);

    Instance freed = at;
    freed.serial = 0;
    Instance killed = at;
    killed.flags |= kInstanceFlagKilled;
    const struct {
        const char* what;
        Instance* player;
        const Instance* at;
    } ignored[] = {{"the partner's player", &bodies[1], &at},
                   {"no instance", &bodies[0], nullptr},
                   {"a freed instance", &bodies[0], &freed},
                   {"a killed instance", &bodies[0], &killed},
                   {"no player", nullptr, &at}};
    for (const auto& c : ignored) {
        PLAYER_ScriptReward(c.player, 25, c.at);
        EXPECT_EQ(host.score, 25u) << c.what;
        EXPECT_EQ(PlayerManager::GetPlayer(1)->m_score.score, 0u) << c.what;
        EXPECT_TRUE(SentScores().empty()) << c.what;
    }
}

// A score notice awards the points of the scored object's family from the
// player's object data as an enemy kill at the multiplier, at the object's
// place raised by its query-214 answer taken positive; the host tells the
// partner the kill with its multiplier. A client in the session, a dead
// object and a player without the table award nothing.
TEST_F(ScorePackets, AScoreNoticeAwardsTheScoredFamilysPointsAsAKill) {
    datagen::PlayerDataSpec spec;
    spec.scoreAwards = {PlayerScoreAwardRow{7, 90}, PlayerScoreAwardRow{0, 40}};
    datagen::ObjectDefinitionSpec def;
    def.flags = kObjectClassPlayer;
    def.playerData = spec;
    datagen::SectionLayout layout;
    datagen::LayoutObjectDefinition(layout, def);
    SCTestData data;
    data.Place(layout, 0);
    ObjectTrackerEntry object;
    object.objectData = data.Block();
    object.dataSize = data.Size();
    bodies[0].object = &object;
    ASSERT_NE(PLAYER_GetObjectData(&bodies[0]), nullptr);

    Instance scored;
    scored.serial = 1;
    scored.position = qel::Vector3(10.0f, 20.0f, 30.0f, 1.0f);
    scored.queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        return query == 214 ? static_cast<uintptr_t>(static_cast<intptr_t>(-25)) : 0;
    };
    Player* player = PlayerManager::GetPlayer(0);
    player->m_score.multiplier = 3;
    player->m_score.multiplierProgress = 0.5f;
    PLAYER_ScoreNotice(player, &scored);
    EXPECT_EQ(player->m_score.score, 120u) << "40 points at multiplier 3";
    EXPECT_EQ(player->m_score.enemyKills, 1);
    const std::vector<ScorePacketPayload> sent = SentScores();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].networkId, 0x0102);
    EXPECT_EQ(sent[0].kind, ScorePacketPayload::kKindEnemyKill);
    EXPECT_EQ(sent[0].value, 40u);
    EXPECT_EQ(sent[0].multiplier, 3u);
    EXPECT_EQ(sent[0].progress, 0.5f);
    EXPECT_EQ(sent[0].position[2], 55.0f) << "raised by 25";

    network->SetSession(true, false, 1);
    PLAYER_ScoreNotice(player, &scored);
    EXPECT_EQ(player->m_score.score, 120u) << "a client counts nothing";
    EXPECT_TRUE(SentScores().empty());
    network->SetSession(true, true, 1);

    scored.serial = 0;
    PLAYER_ScoreNotice(player, &scored);
    EXPECT_EQ(player->m_score.enemyKills, 1) << "a dead object scores nothing";
    bodies[0].object = nullptr;
    EXPECT_EQ(PLAYER_GetScoreAward(&bodies[0], &scored), 0u) << "no table";
}

}  // namespace
