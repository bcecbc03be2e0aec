// The gameplay-start handshake: the host counts both machines loaded, times a
// round trip to the partner and starts both countdowns; the packets' layout;
// a partner's packets meant for the other role or carrying odd values.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/network_manager.h"
#include "platform/os/clock.h"

namespace {

using P = GamePlayHandshakePacket;

// The handshake packets among what went out, in order.
std::vector<P> Handshakes(NetworkManagerPC* network) {
    std::vector<P> out;
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
        if (const auto* h = dynamic_cast<const P*>(packet.get())) out.push_back(*h);
    }
    return out;
}

class GameplayHandshake : public ::testing::Test {
protected:
    void SetUp() override { qel::SetTestClockMicroseconds(10'000'000); }
    void TearDown() override {
        DestroyNetworkManager();
        qel::ClearTestClock();
    }
    static NetworkManagerPC* Session(bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        return network;
    }
    static void AdvanceMs(int64_t ms) { qel::AdvanceTestClockMicroseconds(ms * 1000); }
};

TEST(GamePlayHandshakePacketLayout, KindLittleEndianValuesAndFlag) {
    const P packet(P::kKindStart, 0x01020304u, 0xA0B0C0D0u, 1);
    const uint8_t expected[P::kSize] = {103, 5, 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0, 1};
    for (int32_t i = 0; i < P::kSize; ++i) EXPECT_EQ(packet.Bytes()[i], expected[i]) << i;
    EXPECT_EQ(P::kWireId, 103);

    const P timed = P::WithTime(P::kKindTime, 0x0000000512345678ull);
    EXPECT_EQ(timed.First(), 0x12345678u);
    EXPECT_EQ(timed.Second(), 5u);
    EXPECT_EQ(timed.Time(), 0x0000000512345678ull);
    EXPECT_EQ(timed.Flag(), 0);
}

// Both machines report loaded (the host's own report by local delivery); the
// host's clock goes out and comes back 200 ms later: the host counts 3000 +
// half the round trip, the partner is told 3000.
TEST_F(GameplayHandshake, TheHostTimesTheRoundTripAndStartsItsCountdown) {
    NetworkManagerPC* network = Session(true);
    network->SetGameplayTimerWait();
    network->SendToHost(P(P::kKindLoaded, 0, 0, 0));
    EXPECT_TRUE(Handshakes(network).empty()) << "the host reports to itself";
    network->Update();
    EXPECT_EQ(network->HandshakeCount(), 1);
    EXPECT_TRUE(network->HandshakeFlag());
    EXPECT_FALSE(network->IsGameplayTimerDone());
    EXPECT_TRUE(Handshakes(network).empty()) << "the partner has not reported yet";

    P(P::kKindLoaded, 0, 0, 0).Receive(nullptr);   // the partner's report
    std::vector<P> sent = Handshakes(network);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Kind(), P::kKindTime);
    const uint64_t sentAt = sent[0].Time();
    EXPECT_EQ(sentAt, 10'000u);

    AdvanceMs(200);
    P(P::kKindTimeAnswer, sent[0].First(), sent[0].Second(), 0).Receive(nullptr);
    sent = Handshakes(network);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Kind(), P::kKindStart);
    EXPECT_EQ(sent[0].First(), 3000u);
    EXPECT_EQ(network->GameplayTimer(), 3100);
    EXPECT_EQ(network->HandshakeCount(), 0);
    EXPECT_FALSE(network->HandshakeFlag());
    EXPECT_FALSE(network->GameplayTimerWait());
    EXPECT_TRUE(network->WaitsForGameplayStart());

    AdvanceMs(3000);
    network->Update();
    EXPECT_EQ(network->GameplayTimer(), 100);
    EXPECT_FALSE(network->IsGameplayTimerDone());
    AdvanceMs(99);   // 1 ms left counts as run out
    network->Update();
    EXPECT_EQ(network->GameplayTimer(), 0);
    EXPECT_TRUE(network->IsGameplayTimerDone());
    EXPECT_FALSE(network->WaitsForGameplayStart());
}

// The joining machine answers the host's clock, takes the host's start and
// answers the host's request with its report.
TEST_F(GameplayHandshake, TheJoiningMachineAnswersAndWaitsForTheStart) {
    NetworkManagerPC* network = Session(false);
    network->SetGameplayTimerWait();
    EXPECT_TRUE(network->IsGameplayTimerDone()) << "nothing counts on this machine yet";
    EXPECT_TRUE(network->WaitsForGameplayStart()) << "but it waits for the host's start";

    struct Case {
        P received;
        bool answers;
        uint8_t answerKind;
    } cases[] = {
        {P(P::kKindTime, 1234, 7, 0), true, P::kKindTimeAnswer},
        {P(P::kKindRequest, 55, 66, 0), true, P::kKindLoaded},
        {P(1, 1, 1, 1), false, 0},
        {P(P::kKindLoaded, 0, 0, 0), false, 0},       // the host's part
        {P(P::kKindTimeAnswer, 0, 0, 0), false, 0},   // the host's part
        {P(9, 0, 0, 0), false, 0},                    // no such kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.received.Kind()));
        P(c.received).Receive(nullptr);
        const std::vector<P> sent = Handshakes(network);
        ASSERT_EQ(sent.size(), c.answers ? 1u : 0u);
        if (c.answers) {
            EXPECT_EQ(sent[0].Kind(), c.answerKind);
            EXPECT_EQ(sent[0].First(), c.received.First());
            EXPECT_EQ(sent[0].Second(), c.received.Second());
        }
        EXPECT_EQ(network->HandshakeCount(), 0);
        EXPECT_EQ(network->GameplayTimer(), 0);
        EXPECT_TRUE(network->GameplayTimerWait());
    }

    P(P::kKindStart, 3000, 0, 1).Receive(nullptr);
    EXPECT_EQ(network->GameplayTimer(), 3000);
    EXPECT_TRUE(network->SecondStartFlag());
    EXPECT_FALSE(network->GameplayTimerWait());
    EXPECT_TRUE(network->WaitsForGameplayStart());
    AdvanceMs(3000);
    network->Update();
    EXPECT_FALSE(network->WaitsForGameplayStart());
}

// Values a confused or hostile partner may send never give a negative
// countdown or one beyond the 16-bit count; a start sent to the host is not
// taken.
TEST_F(GameplayHandshake, OddTimesAndStartsAreBounded) {
    struct Case {
        bool host;
        P received;
        int32_t timer;
    } cases[] = {
        {true, P::WithTime(P::kKindTimeAnswer, 200'500), 3000},        // a time from the future
        {true, P::WithTime(P::kKindTimeAnswer, 0), 0xFFFF},            // a 200 s round trip
        {false, P(P::kKindStart, 0xFFFFFFFFu, 0, 0), 0},                // -1
        {false, P(P::kKindStart, 0x7FFFFFFFu, 0, 0), 0xFFFF},
        {true, P(P::kKindStart, 3000, 0, 1), 0},                        // not the host's to take
    };
    AdvanceMs(190'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "host " << c.host << " kind " << static_cast<int>(c.received.Kind()));
        NetworkManagerPC* network = Session(c.host);
        P(c.received).Receive(nullptr);
        EXPECT_EQ(network->GameplayTimer(), c.timer);
        EXPECT_FALSE(network->SecondStartFlag());
        DestroyNetworkManager();
    }
}

// A session's level load raises the handshake flag; a start whose countdown
// has already run out on arrival ends the handshake at once (no frame of the
// countdown would clear the flag, and play would never start).
TEST_F(GameplayHandshake, AStartWithNoCountdownLeftEndsTheHandshake) {
    NetworkManagerPC* network = Session(false);
    network->RaiseHandshakeFlag();
    P(P::kKindStart, 0, 0, 0).Receive(nullptr);
    EXPECT_EQ(network->GameplayTimer(), 0);
    EXPECT_FALSE(network->HandshakeFlag());
    EXPECT_TRUE(network->IsGameplayTimerDone());
    network->RaiseHandshakeFlag();
    P(P::kKindStart, 3000, 0, 0).Receive(nullptr);
    EXPECT_TRUE(network->HandshakeFlag()) << "a running countdown ends the handshake when it runs out";
}

TEST_F(GameplayHandshake, AnErrorEndsTheWait) {
    NetworkManagerPC* network = Session(true);
    network->SetGameplayTimerWait();
    network->GameplayHandshake(0);
    EXPECT_TRUE(network->WaitsForGameplayStart());
    network->SetErrorState(1);
    EXPECT_TRUE(network->IsGameplayTimerDone());
    EXPECT_FALSE(network->WaitsForGameplayStart());
}

}  // namespace

// A partner that loads faster sends its ready signal before this machine's
// level load begins: counted from the partner's level request on, it survives
// that start (once), so neither machine waits for the other for ever.
TEST_F(GameplayHandshake, AReadySignalBeforeTheLevelLoadStartsIsKeptForThatLevel) {
    NetworkManagerPC* network = Session(false);
    network->AddReadyPlayer();   // a signal of the level before
    network->ResetReadyForRequestedLevel();
    EXPECT_EQ(network->ReadyCount(), 0);
    LevelLoadSyncPacket(1).Receive(nullptr);
    network->ResetReadyStateAndRetryList();   // this machine's level load starts
    EXPECT_EQ(network->ReadyCount(), 1);
    network->AddReadyPlayer();   // this machine in _IntroducePlayers
    EXPECT_TRUE(network->AreAllPlayersReady());
    network->ResetReadyStateAndRetryList();   // a later start (a death reset) counts afresh
    EXPECT_EQ(network->ReadyCount(), 0);
}

// A host that loads first starts its round trip from its own post-load wait:
// its start can reach the joining machine while that one still loads. The
// joining machine remembers it for the level (its post-load wait must not
// wait again); the next level's load request, or a death reset, forgets it.
TEST_F(GameplayHandshake, AStartReceivedWhileLoadingCountsForThatLevelOnly) {
    NetworkManagerPC* network = Session(false);
    network->ResetReadyForRequestedLevel();
    EXPECT_FALSE(network->StartReceivedForLevel());
    P(P::kKindStart, 3000, 0, 0).Receive(nullptr);
    EXPECT_TRUE(network->StartReceivedForLevel());
    network->ResetReadyStateAndRetryList();   // this machine's level load starts after the start came
    EXPECT_TRUE(network->StartReceivedForLevel());
    network->ResetReadyForRequestedLevel();   // the next level
    EXPECT_FALSE(network->StartReceivedForLevel());
    P(P::kKindStart, 3000, 0, 0).Receive(nullptr);
    network->ForgetReceivedStart();            // a death reset
    EXPECT_FALSE(network->StartReceivedForLevel());

    DestroyNetworkManager();
    NetworkManagerPC* host = Session(true);
    P(P::kKindStart, 3000, 0, 0).Receive(nullptr);
    EXPECT_FALSE(host->StartReceivedForLevel()) << "a start sent to the host is not taken";
}
