// A mirrored character follows its owner: the encodings of the position
// kinds, the anchor handshake on both machines, offsets, a player's motion
// fields and aim, an enemy's heading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_catalogue.h"
#include "net/packet_kinds.h"
#include "net/position_packets.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PositionEncodings, FractionsOffsetsAndHeadings) {
    const struct {
        float value;
        int8_t fraction;
        int8_t plain;
    } fractions[] = {{0.9995f, 127, 126}, {0.998f, 126, 126}, {-1.0f, -127, -127}, {0.5f, 63, 63},
                     {-0.9991f, -127, -126}, {kNaN, 0, 0}};
    for (const auto& f : fractions) {
        SCOPED_TRACE(f.value);
        EXPECT_EQ(NET_FractionByte(f.value), f.fraction);
        EXPECT_EQ(NET_PlainFractionByte(f.value), f.plain);
    }
    EXPECT_EQ(NET_FractionFromByte(127), 1.0f);
    EXPECT_EQ(NET_FractionFromByte(-127), -1.0f);
    EXPECT_FLOAT_EQ(NET_FractionFromByte(126), 126.0f / 127.0f);
    EXPECT_FLOAT_EQ(NET_PlainFractionFromByte(127), 1.0f);
    EXPECT_FLOAT_EQ(NET_PlainFractionFromByte(-128), -128.0f / 127.0f) << "the blends have no limits";

    EXPECT_EQ(NET_OffsetOf(-0.7f), 0) << "toward zero";
    EXPECT_EQ(NET_OffsetOf(29490.3f), 29490);
    EXPECT_EQ(NET_OffsetOf(-12.9f), -12);
    EXPECT_EQ(NET_OffsetOf(kNaN), 0);

    // A player's heading: the yaw of its facing (0, -1, 0) turned, in
    // 255ths of a turn; 359.9 degrees is the last step.
    qel::Quat q;
    const float yaw = 359.9f * 3.14159265f / 180.0f;
    q = qel::Quat(0.0f, 0.0f, std::sin(yaw / 2.0f), std::cos(yaw / 2.0f));
    EXPECT_EQ(PlayerLocalController::HeadingByte(q), 254);
    EXPECT_NEAR(NET_HeadingRadians(254), 254.0f * (360.0f / 255.0f) * (3.14159265f / 180.0f), 1e-6f);
    EXPECT_EQ(NET_EnemyHeadingByte(-3.14159265f), 0);
    EXPECT_EQ(NET_EnemyHeadingByte(0.0f), 127);
    EXPECT_EQ(NET_EnemyHeadingByte(kNaN), 0);
}

TEST(PositionEncodings, TimeStampsWrapWithTheirEpoch) {
    const struct {
        uint16_t received, stored;
        bool newer;
        uint32_t elapsed;
    } stamps[] = {
        {(120 << 1) | 0, (100 << 1) | 0, true, 20},
        {(100 << 1) | 0, (100 << 1) | 0, false, 0},
        {(90 << 1) | 1, (90 << 1) | 1, false, 0},
        // Wrapped: the epoch toggled and the count is smaller.
        {(10 << 1) | 1, (32760 << 1) | 0, true, 18},
        {(32760 << 1) | 1, (10 << 1) | 0, false, 0},
    };
    for (const auto& s : stamps) {
        uint32_t elapsed = 99;
        EXPECT_EQ(NET_TimeStampNewer(s.received, s.stored, &elapsed), s.newer) << s.received << " " << s.stored;
        EXPECT_EQ(elapsed, s.elapsed);
    }
    // The sender's side toggles the epoch as the count wraps.
    const uint16_t wrapped = PlayerLocalController::AdvanceTimeStamp((32760 << 1) | 0, 18);
    EXPECT_EQ(wrapped, (10 << 1) | 1);
}

class MirroredCharacters : public ::testing::Test {
protected:
    void SetUp() override {
        network = CreateNetworkManager();
        network->SetSession(true, false, 1);
        network->KeepSentLog(true);
        gGT.gameTimeMs = 1000;
        instances[0].flags |= kInstanceFlagPlayer;
        instances[0].position = qel::Vector3(10.0f, 20.0f, 30.0f);
        player = static_cast<PlayerRemoteController*>(
            network->CreateRemoteController(&instances[0], 70, NetworkControllerKind::kPlayer));
        instances[1].position = qel::Vector3(-5.0f, 0.0f, 0.0f);
        enemy = static_cast<AIRemoteController*>(network->CreateRemoteController(&instances[1], 71, NetworkControllerKind::kAI));
        ASSERT_NE(player, nullptr);
        ASSERT_NE(enemy, nullptr);
    }
    void TearDown() override {
        for (Instance& i : instances) network->RemoveInstance(&i, false);
        DestroyNetworkManager();
        gGT.gameTimeMs = 0;
    }
    int32_t Acks() {
        int32_t n = 0;
        for (const auto& p : network->TakeSentPackets())
            if (dynamic_cast<const BaseAnchorAckPacket*>(p.get()) != nullptr) ++n;
        return n;
    }
    template <class Kind>
    Kind Next(uint16_t id) {
        Kind packet;
        packet.SetHeader(id, ++sequence);
        return packet;
    }
    static void SetPosition(BaseAnchorPosData& d, float x, float y, float z) {
        d.position.v[0].Set(x);
        d.position.v[1].Set(y);
        d.position.v[2].Set(z);
    }
    static void SetMotion(PlayerMotionFields& m, uint16_t stamp, uint8_t heading) {
        m.timeStamp.Set(stamp);
        m.moveX = 127;
        m.moveY = -64;
        m.blend1 = 127;
        m.blend2 = -127;
        m.heading = heading;
    }
    NetworkManagerPC* network = nullptr;
    std::vector<Instance> instances = std::vector<Instance>(4);
    PlayerRemoteController* player = nullptr;
    AIRemoteController* enemy = nullptr;
    uint8_t sequence = 0;
};

// The mirror adopts the first anchor and acknowledges it once; an offset
// re-arms the acknowledgement, so the next anchor is acknowledged again. An
// offset before any anchor applies against the instance's place at creation.
TEST_F(MirroredCharacters, AnchorsAreAcknowledgedOnceAndOffsetsReArmTheAcknowledgement) {
    auto early = Next<AIOffsetPosPacket>(71);
    early.Record().base.offset[0].Set(static_cast<uint16_t>(-3));
    early.Receive(nullptr);
    EXPECT_EQ(enemy->target[0], -8.0f) << "the creation place -5, less 3";
    EXPECT_EQ(Acks(), 0);

    const float anchor[3] = {100.0f, 200.0f, 300.0f};
    for (int k = 0; k < 2; ++k) {
        auto packet = Next<AIAnchorPosPacket>(71);
        SetPosition(packet.Record().base, anchor[0], anchor[1], anchor[2]);
        packet.Record().heading = 200;
        packet.Receive(nullptr);
    }
    EXPECT_EQ(Acks(), 1) << "the first only";
    EXPECT_EQ(enemy->anchor[1], 200.0f);
    EXPECT_EQ(enemy->receivedHeading, 200);
    EXPECT_EQ(enemy->newTarget, 1);
    EXPECT_EQ(enemy->mode, AIRemoteController::kModeNewState);

    auto offset = Next<AIOffsetPosPacket>(71);
    for (int k = 0; k < 3; ++k) offset.Record().base.offset[k].Set(static_cast<uint16_t>(-7));
    offset.Receive(nullptr);
    EXPECT_EQ(enemy->previousTarget[2], 300.0f);
    EXPECT_EQ(enemy->target[2], 293.0f);
    auto again = Next<AIAnchorPosPacket>(71);
    SetPosition(again.Record().base, 1.0f, 2.0f, 3.0f);
    again.Receive(nullptr);
    EXPECT_EQ(Acks(), 1) << "acknowledged again after the offset";
    EXPECT_EQ(enemy->anchor[0], 1.0f);

    // A kind for the other sort of character, or a position that is not a
    // number, moves nothing.
    auto wrong = Next<PlayerAnchorPosPacket>(71);
    SetPosition(wrong.Record().base, 9.0f, 9.0f, 9.0f);
    wrong.Receive(nullptr);
    auto broken = Next<AIAnchorPosPacket>(71);
    SetPosition(broken.Record().base, kNaN, 0.0f, 0.0f);
    broken.Receive(nullptr);
    EXPECT_EQ(enemy->target[0], 1.0f);
    EXPECT_EQ(Acks(), 0);
}

// The owner's side: the acknowledgement anchors its local controller, and
// from then on it sends offsets until it leaves the anchor box.
TEST_F(MirroredCharacters, TheOwnersControllerIsAnchoredByTheAcknowledgement) {
    network->SetSession(true, true, 1);
    auto* local = static_cast<InstanceLocalController*>(
        network->CreateAILocalController(&instances[2], ControllerCreationData{}));
    ASSERT_NE(local, nullptr);
    const float at[3] = {4.0f, 5.0f, 6.0f};
    const float broken[3] = {kNaN, 5.0f, 6.0f};
    BaseAnchorAckPacket(local->networkId, broken).Receive(nullptr);
    EXPECT_EQ(local->anchorState, 0u);
    BaseAnchorAckPacket(local->networkId, at).Receive(nullptr);
    EXPECT_EQ(local->anchorState, 1u);
    EXPECT_EQ(local->anchorPosition[2], 6.0f);
    network->TakeSentPackets();
    instances[2].position = qel::Vector3(4.0f + 29490.3f, 5.0f, 6.0f);
    local->SendState();
    auto sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(dynamic_cast<const AIOffsetPosPacket*>(sent[0].get()), nullptr) << "on the box's edge: offsets";
    instances[2].position.x += 1.0f;
    local->SendState();
    sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(dynamic_cast<const AIAnchorPosPacket*>(sent[0].get()), nullptr);
    EXPECT_EQ(local->anchorState, 0u);
    // An acknowledgement for an id this machine does not own is consumed.
    EXPECT_TRUE(BaseAnchorAckPacket(999, at).Receive(nullptr));
}

// A player's motion: the stick, the blends and the heading; the target
// velocity over the milliseconds the stamps advanced; the turn at once. An
// offset whose stamp is not newer is ignored past its position; a first
// anchor with no milliseconds yet keeps the velocity it had.
TEST_F(MirroredCharacters, APlayersMotionFollowsItsTimeStamps) {
    EXPECT_EQ(player->replicationState, PlayerRemoteController::kReplicationWaiting);
    auto first = Next<PlayerAnchorPosPacket>(70);
    SetPosition(first.Record().base, 10.0f, 20.0f, 30.0f);
    SetMotion(first.Record().motion, 0, 64);
    first.Receive(nullptr);
    EXPECT_EQ(player->replicationState, 0);
    EXPECT_EQ(player->replicatedMove[0], 1.0f);
    EXPECT_FLOAT_EQ(player->replicatedMove[1], -64.0f / 127.0f);
    EXPECT_EQ(player->replicatedBlend[1], -1.0f);
    EXPECT_EQ(player->receivedVelocity.x, 0.0f) << "no milliseconds: no division";
    EXPECT_TRUE(std::isfinite(player->receivedVelocity.y));
    EXPECT_FLOAT_EQ(instances[0].rotation.z, NET_HeadingRadians(64)) << "turned at once";

    auto moved = Next<PlayerOffsetPosPacket>(70);
    moved.Record().base.offset[0].Set(100);
    SetMotion(moved.Record().motion, 50 << 1, 64);
    moved.Receive(nullptr);
    EXPECT_FLOAT_EQ(player->receivedVelocity.x, 100.0f / 50.0f) << "per millisecond";
    EXPECT_EQ(player->receivedPosition.x, 110.0f);

    auto stale = Next<PlayerOffsetPosPacket>(70);
    stale.Record().base.offset[0].Set(300);
    SetMotion(stale.Record().motion, 40 << 1, 10);
    stale.Receive(nullptr);
    EXPECT_EQ(player->target[0], 310.0f) << "the position step is taken";
    EXPECT_FLOAT_EQ(player->receivedVelocity.x, 2.0f) << "the rest is not";
    EXPECT_FLOAT_EQ(instances[0].rotation.z, NET_HeadingRadians(64));
}

// The aim of the partner's player: the fraction bytes decoded, on the aiming
// stream's own sequence.
TEST_F(MirroredCharacters, AimTravelsOnItsOwnStream) {
    AimingPacket aim(70, 127, -100);
    aim.SetHeader(70, 5);
    aim.Receive(nullptr);
    EXPECT_EQ(player->replicatedAim[0], 1.0f);
    EXPECT_FLOAT_EQ(player->replicatedAim[1], -100.0f / 127.0f);
    AimingPacket older(70, 0, 0);
    older.SetHeader(70, 4);
    older.Receive(nullptr);
    EXPECT_EQ(player->replicatedAim[0], 1.0f) << "stale";
    AimingPacket enemyAim(71, 50, 50);
    enemyAim.SetHeader(71, 1);
    EXPECT_TRUE(enemyAim.Receive(nullptr)) << "only a player's: an enemy has no aim to take";
}

// The partner's player character: every copy of its object this machine does
// not drive gets a player controller; before the copy is born the packet
// waits.
TEST_F(MirroredCharacters, ACreationPacketWaitsForThePartnersCharacter) {
    INSTANCE_InitPool();
    ObjectTrackerEntry hero{};
    hero.objectId = 33;
    CreationPacket packet(90, 33);
    EXPECT_FALSE(packet.Receive(nullptr)) << "no such character yet";
    InstanceLocalController own;
    Instance* mine = INSTANCE_Alloc();
    mine->object = &hero;
    mine->localController = &own;
    EXPECT_FALSE(packet.Receive(nullptr)) << "this machine's own character is not the partner's";
    Instance* partners = INSTANCE_Alloc();
    partners->object = &hero;
    partners->flags |= kInstanceFlagPlayer;
    EXPECT_TRUE(packet.Receive(nullptr));
    ASSERT_NE(partners->netController, nullptr);
    EXPECT_NE(partners->netController->flags & InstanceNetworkController::kFlagPlayerRemote, 0u);
    EXPECT_EQ(partners->netController->networkId, 90);
    EXPECT_EQ(mine->netController, nullptr);
    mine->localController = nullptr;
    network->RemoveInstance(partners, false);
    INSTANCE_ReturnToPool(partners);
    INSTANCE_ReturnToPool(mine);
}

}  // namespace
