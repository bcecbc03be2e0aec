// The network manager over the online stand-in: this test process is one
// machine (the manager's client) and plays the other machine with a second
// client, on loopback ports of their own and a lobby folder of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../data/objects/loaded_section.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "data/objects/object_list.h"
#include "data/objects/player_banks.h"
#include "datagen/player_bank_writer.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"
#include "net/session_packets.h"
#include "platform/online/online_hub.h"
#include "platform/os/settings_store.h"
#include "support/online_clients.h"

namespace {

// Picks the packets of one class in the order they were sent. The result points into the packets
// the argument owns, so the caller must keep that vector alive while it reads them; that is why
// the tests hold TakeSentPackets() in a named variable before they look inside.
template <class T>
std::vector<const T*> OfKind(const std::vector<std::unique_ptr<Packet>>& packets) {
    std::vector<const T*> found;
    for (const auto& p : packets)
        if (const auto* t = dynamic_cast<const T*>(p.get())) found.push_back(t);
    return found;
}

TEST(NetworkSettings, AMissingValueBringsBothDefaultsBackAndWritesThem) {
    // The two flags say which values the store holds before Init. A single stored value is not
    // kept beside a default for the other: with only NetworkTimeout at 5000, the result is 3000
    // and 16.
    const struct {
        const char* what;
        bool timeout, interval;
        uint32_t expectTimeout, expectInterval;
    } cases[] = {
        {"only NetworkTimeout", true, false, 3000, 16},
        {"only PingInterval", false, true, 3000, 16},
        {"neither", false, false, 3000, 16},
        {"both", true, true, 5000, 40},
    };
    for (const auto& c : cases) {
        qel::SettingsStore store;
        if (c.timeout) store.WriteDword(qel::kGameSettingsKey, "NetworkTimeout", 5000);
        if (c.interval) store.WriteDword(qel::kGameSettingsKey, "PingInterval", 40);
        // The store lives for one pass of the loop and the network code gets only its address. It
        // must be set before Init reads it and taken away again before the pass ends.
        NET_SetSettingsStore(&store);
        NetworkManagerPC* network = CreateNetworkManager();
        network->Init();
        EXPECT_EQ(network->NetworkTimeoutMs(), c.expectTimeout) << c.what;
        EXPECT_EQ(network->PingIntervalMs(), c.expectInterval) << c.what;
        uint32_t timeout = 0, interval = 0;
        // Reading the store back shows that the defaults were written and not just used: a key
        // that was missing now exists, and a lone 5000 or 40 has been overwritten.
        ASSERT_TRUE(store.ReadDword(qel::kGameSettingsKey, "NetworkTimeout", timeout)) << c.what;
        ASSERT_TRUE(store.ReadDword(qel::kGameSettingsKey, "PingInterval", interval)) << c.what;
        EXPECT_EQ(timeout, c.expectTimeout) << c.what;
        EXPECT_EQ(interval, c.expectInterval) << c.what;
        DestroyNetworkManager();
        NET_SetSettingsStore(nullptr);
    }
}

// One process plays two machines. The manager under test works through `self`, the current client,
// while the tests drive `other` directly through its own interfaces. Nothing advances by itself: a
// test has to run the steps of both sides before one can see what the other did.
class NetworkSession : public ::testing::Test {
protected:
    void SetUp() override {
        // The current client is set before the manager is created and released after it is
        // destroyed, so the manager does not run without one.
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        network = CreateNetworkManager();
        network->KeepSentLog(true);
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
    }
    // Flow state and hooks are global and outlast the fixture, so they go back to their defaults
    // here. A hook left behind would write into the records of another test.
    void TearDown() override {
        DestroyNetworkManager();
        current.reset();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        NET_SetFrameHooks(NetworkFrameHooks{});
        NET_SetSessionMenuHooks(SessionMenuHooks{});
        NET_SetSessionDataHooks(SessionDataHooks{});
    }
    // The other machine creates a lobby with these data keys.
    uint64_t OtherHosts(std::initializer_list<std::pair<const char*, const char*>> keys) {
        // The new lobby's id is found by comparison: the listing is taken before the creation, and
        // the id that was not in it is the new one. This works with other lobbies already present,
        // as in the tests that create several. A creation that fails at once returns 0.
        const std::vector<uint64_t> before = stm::ListLobbyFiles();
        if (other.Matchmaking().CreateLobby(stm::LobbyType::kPublic, 2) == stm::kInvalidCallHandle) return 0;
        other.RunCallbacks();
        uint64_t lobby = 0;
        for (const uint64_t id : stm::ListLobbyFiles())
            if (std::find(before.begin(), before.end(), id) == before.end()) lobby = id;
        for (const auto& [key, value] : keys) other.Matchmaking().SetLobbyData(lobby, key, value);
        other.RunCallbacks();
        return lobby;
    }
    // Steps both machines until `done` holds and returns whether it came true, so callers assert
    // the result before they rely on the state they waited for.
    template <class Done>
    bool Pump(Done done) {
        return PumpUntil([&] { RunBoth(); }, done);
    }
    // The other machine steps first, so the manager's Update comes after whatever that machine
    // just sent. Update also runs this machine's own online callbacks; Host depends on that when
    // it reads the lobby after a single Update.
    void RunBoth() {
        other.RunCallbacks();
        network->Update();
    }
    // This machine creates a lobby and enters it.
    uint64_t Host() {
        // Creates the lobby at the matchmaking service without going through the manager's
        // CreateGame; the manager learns of it from the callbacks within Update. The result is 0
        // if no lobby was entered, so callers check it first.
        stm::SteamMatchmaking()->CreateLobby(stm::LobbyType::kPublic, 2);
        network->Update();
        return network->CurrentLobby();
    }
    // The other machine joins this machine's lobby.
    bool OtherJoins(uint64_t lobby) {
        // A join that is refused at once returns false without pumping. Otherwise success is
        // judged on this machine, when the manager reports the connection, and the other client
        // may still have callbacks to run.
        return other.Matchmaking().JoinLobby(lobby) &&
               Pump([&] { return network->SessionState() == NetworkManagerPC::kStateConnected; });
    }

    // Members are built in this order and destroyed in reverse, so the online folder exists before
    // either client and goes only after both. `current` follows `self` because it points at it.
    ScopedOnlineFolder folder;
    stm::OnlineClient self{"net-self"};
    stm::OnlineClient other{"net-other"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    NetworkManagerPC* network = nullptr;
};

TEST_F(NetworkSession, LeavingWithoutALobbyDoesNothing) {
    network->ErrorManager().SetSessionActive(true);
    // The error is raised after the switch is set, since a change of the switch clears the error.
    // In the other order there would be no error left for LeaveGame to leave alone.
    network->ErrorManager().Raise(NetworkErrorManager::kKindPartnerLeft, 1, 0);
    EXPECT_EQ(network->LeaveGame(), 0);
    EXPECT_EQ(network->ErrorManager().State(), NetworkErrorManager::kStateRaised);
    EXPECT_TRUE(network->ErrorManager().SessionActive());
    EXPECT_EQ(network->LocalPlayerCount(), 0);
    EXPECT_TRUE(network->IsIdle());
}

TEST_F(NetworkSession, AClientEnteringWithTheHostPresentIsConnectedWithTheHostAsHostPlayer) {
    ASSERT_NE(other.Matchmaking().CreateLobby(stm::LobbyType::kPublic, 2), stm::kInvalidCallHandle);
    other.RunCallbacks();
    // The other machine's lobby, as the directory lists it.
    const std::vector<uint64_t> lobbies = stm::ListLobbyFiles();
    // The folder belongs to this test alone, so the one lobby listed is the one the other machine
    // just made and its index 0 needs no search.
    ASSERT_EQ(lobbies.size(), 1u);
    ASSERT_TRUE(stm::SteamMatchmaking()->JoinLobby(lobbies[0]));
    ASSERT_TRUE(Pump([&] { return network->SessionState() == NetworkManagerPC::kStateConnected; }));
    EXPECT_EQ(network->CurrentLobby(), lobbies[0]);
    EXPECT_FALSE(network->IsHost());
    EXPECT_TRUE(network->IsInOnlineSession());
    ASSERT_NE(network->HostPlayer(), nullptr);
    // With one player on each machine, the host seen from the client is its remote player 0. In
    // the next test this machine hosts, and the host player is local player 0 instead.
    EXPECT_EQ(network->HostPlayer(), network->GetRemotePlayer(0));
    EXPECT_EQ(static_cast<const NetworkPlayerPC*>(network->HostPlayer())->SteamId(), other.UserId());
    EXPECT_TRUE(network->GetLocalPlayer(0)->IsLocal());
    char name[64];
    network->HostPlayer()->GetName(name, sizeof name);
    EXPECT_STREQ(name, "net-other");
    // A client tells a newcomer nothing of the session.
    EXPECT_TRUE(OfKind<SessionInfoPacket>(network->TakeSentPackets()).empty());
}

TEST_F(NetworkSession, TheHostIsConnectedWhenTheClientEntersAndTellsItTheSession) {
    const uint64_t lobby = Host();
    ASSERT_NE(lobby, 0u);
    EXPECT_EQ(network->SessionState(), NetworkManagerPC::kStateInLobby);
    EXPECT_TRUE(network->IsHost());
    EXPECT_TRUE(network->IsInLobby());
    EXPECT_EQ(network->HostPlayer(), network->GetLocalPlayer(0));
    // Taking the packets empties the record, so what is taken after the join was sent because of
    // the join.
    network->TakeSentPackets();
    ASSERT_TRUE(OtherJoins(lobby));
    EXPECT_EQ(static_cast<const NetworkPlayerPC*>(network->GetRemotePlayer(0))->SteamId(), other.UserId());
    EXPECT_EQ(network->HostPlayer(), network->GetLocalPlayer(0));
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    const auto info = OfKind<SessionInfoPacket>(sent);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_FALSE(info[0]->Rejoin());
    const auto records = OfKind<SaveGameLevelInfoPacket>(sent);
    // The host sends one record for each index from 0 to 39, in ascending order, and each carries
    // the public flag of the lobby that Host creates.
    ASSERT_EQ(records.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(records[i]->Index(), i);
        EXPECT_EQ(records[i]->PublicLobby(), 1);
    }
    EXPECT_EQ(OfKind<OverallScoreObjectivePacket>(sent).size(), 1u);
    EXPECT_FALSE(OfKind<SettingsPacket>(sent).empty());
    EXPECT_FALSE(OfKind<UpdateControllerStatePacket>(sent).empty());
    EXPECT_FALSE(network->ForcedDeathReset()) << "not during play";

    // Leaving ends the session and the lobby.
    EXPECT_EQ(network->LeaveGame(), 1);
    EXPECT_EQ(network->SessionState(), NetworkManagerPC::kStateIdle);
    EXPECT_EQ(network->LocalPlayerCount(), 0);
    EXPECT_EQ(network->RemotePlayerCount(), 0);
    EXPECT_EQ(network->CurrentLobby(), 0u);
    // This machine is out as soon as LeaveGame returns. The other one learns of it through its own
    // callbacks, which is why only `other` is stepped below until it finds itself the owner.
    EXPECT_FALSE(self.Matchmaking().IsMember(lobby));
    ASSERT_TRUE(PumpUntil([&] { other.RunCallbacks(); }, [&] { return other.Matchmaking().GetLobbyOwner(lobby) == other.UserId(); }));
}

// The host leaving while this machine is in the front end makes it the host;
// during play the error watch ends the session (the session-ended notice).
TEST_F(NetworkSession, TheHostLeavingInTheMainMenuHandsTheSessionOver) {
    // Both cases run in one fixture with the same manager and clients, so each pass must end with
    // no lobby, no session and the default flow state for the next to start like the first.
    for (const int32_t flow : {GameFlow::kStateMainMenu, GameFlow::kStatePlayGame}) {
        ASSERT_NE(other.Matchmaking().CreateLobby(stm::LobbyType::kPublic, 2), stm::kInvalidCallHandle);
        other.RunCallbacks();
        const std::vector<uint64_t> lobbies = stm::ListLobbyFiles();
        ASSERT_EQ(lobbies.size(), 1u);
        ASSERT_TRUE(stm::SteamMatchmaking()->JoinLobby(lobbies[0]));
        ASSERT_TRUE(Pump([&] { return network->SessionState() == NetworkManagerPC::kStateConnected; }));
        GameFlow::GetStartRequest().currentState = flow;
        other.Matchmaking().LeaveLobby(lobbies[0]);
        const bool inPlay = flow == GameFlow::kStatePlayGame;
        // In the main menu the machine stays in the lobby and becomes its host without a partner.
        // During play the session ends, so the state is idle and there is no host player.
        const int32_t after = inPlay ? NetworkManagerPC::kStateIdle : NetworkManagerPC::kStateInLobby;
        ASSERT_TRUE(Pump([&] { return network->SessionState() == after; })) << flow;
        EXPECT_FALSE(network->HasPartner());
        EXPECT_EQ(network->HostPlayer(), inPlay ? nullptr : network->GetLocalPlayer(0)) << flow;
        EXPECT_EQ(network->CreationSendsAllowed(), true) << "the main menu keeps creation packets";
        // LeaveGame returns 1 when it had a session to leave and 0 when there was none, so the
        // result tells who ended it.
        EXPECT_EQ(network->LeaveGame(), inPlay ? 0 : 1) << "play was left by the error watch";
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        // Lobby files left over from this pass would make the next one list more than one lobby
        // and fail its count.
        for (const uint64_t lobby : stm::ListLobbyFiles()) stm::RemoveLobbyFile(lobby);
    }
}

// The hook is a lambda without captures and can reach only globals, so the count lives here and
// the test zeroes it before use.
int g_forcedResets = 0;

TEST_F(NetworkSession, APartnerEnteringDuringPlayRaisesTheForcedResetOnce) {
    g_forcedResets = 0;
    NetworkFrameHooks hooks;
    hooks.forcedDeathReset = [] { ++g_forcedResets; };
    NET_SetFrameHooks(hooks);
    const uint64_t lobby = Host();
    ASSERT_NE(lobby, 0u);
    // The flow state must say play before the partner enters, because that is the moment the reset
    // is raised. With the default state, as in the test where the host tells the client the
    // session, the same join raises none.
    GameFlow::GetStartRequest().currentState = GameFlow::kStatePlayGame;
    ASSERT_TRUE(OtherJoins(lobby));
    // The join may already have run the hook. Further steps show that the request is used up by
    // the one call: if the flag stayed set, the count would go on rising with each step.
    for (int i = 0; i < 5; ++i) RunBoth();
    EXPECT_EQ(g_forcedResets, 1);
    EXPECT_FALSE(network->ForcedDeathReset());
}

TEST_F(NetworkSession, ANewPartnerAfterOneLeftDuringAGameIsToldToJoinTheRunningLevel) {
    // SetSession puts the manager straight into a hosted session with a partner, without a lobby,
    // so the partner can be removed and replaced by direct calls.
    network->SetSession(true, true, 1);
    network->SetGameInProgress(true);
    // The partner leaves while the game is in progress, and that sets the rejoin mark. The mark
    // outlasts the empty slot and decides what the next partner is told.
    network->RemoveRemotePlayer(0);
    EXPECT_TRUE(network->Rejoin());
    EXPECT_FALSE(network->HasPartner());
    GameFlow::GetStartRequest().currentState = GameFlow::kStatePlayGame;
    network->TakeSentPackets();
    // The manager takes ownership of the new player. The session info and the level load are sent
    // within this call, with no Update needed.
    network->AddRemotePlayer(std::make_unique<NetworkPlayerPC>(other.UserId(), false));
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    const auto info = OfKind<SessionInfoPacket>(sent);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(info[0]->Rejoin());
    const auto load = OfKind<LevelLoadPacket>(sent);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_TRUE(load[0]->GrantItems()) << "its final flag";
    EXPECT_FALSE(load[0]->ToStateTen());
    EXPECT_TRUE(network->IsJoiningInProgress());
    // The mark is used up by the first newcomer, whose join is now in progress.
    EXPECT_FALSE(network->Rejoin());
}

std::vector<std::string> g_lines;

TEST_F(NetworkSession, AThirdPlayerIsRefusedWithALine) {
    network->SetSession(true, true, 1);
    const NetworkPlayer* partner = network->GetRemotePlayer(0);
    g_lines.clear();
    const int32_t threshold = qel::GetDebugLogThreshold();
    // The threshold and the sink are global. They are changed only around the two AddPlayer calls
    // and put back before the checks, so the recorded lines are those of the two refusals.
    qel::SetDebugLogThreshold(1);
    const qel::DebugSink previous = qel::SetDebugSink([](const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); });
    EXPECT_EQ(network->AddPlayer(0x0110000100000777ull), nullptr);
    // The second attempt uses this machine's own id. It is refused like a stranger's, so the local
    // player cannot also fill a remote slot, and it too writes one line.
    EXPECT_EQ(network->AddPlayer(network->UserId()), nullptr);
    qel::SetDebugSink(previous);
    qel::SetDebugLogThreshold(threshold);
    EXPECT_EQ(network->GetRemotePlayer(0), partner) << "the slot keeps its player";
    EXPECT_EQ(network->RemotePlayerCount(), 1);
    EXPECT_EQ(network->LocalPlayerCount(), 1);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_NE(g_lines[0].find("refused"), std::string::npos) << g_lines[0];
}

// Peer messages are outside input: only the remote player of the current
// lobby reaches the dispatcher.
TEST_F(NetworkSession, MessagesFromAnyoneButTheLobbysPartnerAreDroppedBeforeDispatch) {
    const uint64_t lobby = Host();
    ASSERT_NE(lobby, 0u);
    ASSERT_TRUE(OtherJoins(lobby));
    // The first byte is the packet's wire id, and the statistics are kept under that number. The
    // bytes counted are the whole message of nine, with the id byte included.
    const uint8_t message[] = {98, 0, 0, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(other.Networking().SendP2PPacket(self.UserId(), message, sizeof message, stm::P2PSend::kReliable));
    ASSERT_TRUE(Pump([&] { return network->MessagesDispatched() == 1; }));
    EXPECT_EQ(network->Statistics().packets[98].packetsReceived, 1u);
    EXPECT_EQ(network->Statistics().packets[98].bytesReceived, sizeof message);

    // Someone outside the lobby reaches this machine's port.
    stm::OnlineClient outsider("net-outsider");
    stm::LobbyRecord record;
    ASSERT_EQ(stm::ReadLobbyFile(lobby, &record), stm::LobbyFileState::kGood);
    // The outsider takes the port from the lobby's file and connects directly, without joining.
    // Nothing in matchmaking stands between it and this machine, so the checks on the receiving
    // side have to hold.
    stm::PeerLink* link = outsider.Links().Connect(self.UserId(), record.Member(self.UserId())->port);
    ASSERT_NE(link, nullptr);
    // The message is framed by hand because it goes over the raw link and not through
    // SendP2PPacket.
    const std::vector<uint8_t> data = stm::FrameWriter(stm::ControlKind::kData).Bytes(message, sizeof message).Frame();
    outsider.Links().SendReliable(*link, data.data(), data.size());
    // The condition is never true, so this runs to its limit of 300 on purpose and the result is
    // ignored. It gives the message time to arrive, so that an unchanged count means it was held
    // back and not just late.
    PumpUntil([&] { outsider.RunCallbacks(); RunBoth(); }, [] { return false; }, 300);
    EXPECT_EQ(network->MessagesDispatched(), 1u) << "its session was never accepted";
    // Even with the session opened on this machine, the manager drops it.
    stm::SteamNetworking()->AcceptP2PSessionWithUser(outsider.UserId());
    network->Update();
    // The count still stands at the partner's one message. The outsider's message, let through by
    // the accepted session, is counted as dropped and not as dispatched.
    EXPECT_EQ(network->MessagesDispatched(), 1u);
    EXPECT_EQ(network->MessagesDropped(), 1u);
}

// A message larger than the receive buffer is read whole into its own
// buffer; what this machine sends reaches the partner as one reliable block
// per frame step.
TEST_F(NetworkSession, ALargeMessageIsReadWholeAndTheRingLeavesABlockAPass) {
    const uint64_t lobby = Host();
    ASSERT_NE(lobby, 0u);
    ASSERT_TRUE(OtherJoins(lobby));
    const SaveGameLevelInfoPacket record(3, nullptr, 1);
    constexpr int32_t kCount = 2500;   // 615,000 bytes, past the 524,288 of the buffer
    std::vector<uint8_t> message(static_cast<size_t>(record.GetSize()) * kCount);
    // The records lie end to end in one message, 246 bytes each: record 1 starts at byte 246 and
    // record 2 at 492. The receiver has to cut them apart by their sizes, so one damaged or
    // missing byte would upset all that follow.
    for (int32_t i = 0; i < kCount; ++i) record.Serialize(message.data() + static_cast<size_t>(record.GetSize()) * i);
    // The count is compared with its value before the send, so the wait ends when all 2,500
    // records of this message have been dispatched one by one.
    const uint32_t before = network->Statistics().packets[50].packetsReceived;
    ASSERT_TRUE(other.Networking().SendP2PPacket(self.UserId(), message.data(), static_cast<uint32_t>(message.size()),
                                                 stm::P2PSend::kReliable));
    ASSERT_TRUE(Pump([&] { return network->Statistics().packets[50].packetsReceived == before + kCount; }));

    // Three blocks' worth of level starts: one block leaves at each step.
    LevelLoadPacket level("obn_1_aa_beginning", false, true, true, false);
    // A level start is 133 bytes and seven of them share a block, so 21 fill three blocks of 931
    // bytes. ReliableQueued reads 2 at this point, one less than the three blocks that arrive in
    // the end.
    for (int i = 0; i < 21; ++i) network->BroadcastPacket(level);
    EXPECT_EQ(network->ReliableQueued(), 2);
    std::vector<uint32_t> sizes;
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The manager steps first here, the reverse of RunBoth, because it is the sender and
            // the other client is to pick up what just left.
            network->Update();
            other.RunCallbacks();
            uint32_t size = 0;
            // All waiting messages are read on each pass, but only those that begin with a level
            // start are counted. The packets sent when the partner joined may still be on their
            // way and must not be taken for blocks.
            while (other.Networking().IsP2PPacketAvailable(&size)) {
                std::vector<uint8_t> bytes(size);
                uint64_t sender = 0;
                other.Networking().ReadP2PPacket(bytes.data(), size, &size, &sender);
                if (!bytes.empty() && bytes[0] == LevelLoadPacket::kWireId) sizes.push_back(size);
            }
        },
        [&] { return sizes.size() >= 3; }));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{133 * 7, 133 * 7, 133 * 7}));
}

TEST_F(NetworkSession, ThePendingJoinOfTheCommandLineIsTakenByTheNextFrameStep) {
    // Setting the lobby only stores it and raises the flag. The next Update clears the flag and
    // passes the id on as the requested join, so one request is taken once.
    network->SetPendingLobbyJoin(0x0180000100000abcull);
    EXPECT_TRUE(network->PendingLobbyJoin());
    EXPECT_EQ(network->JoinRequestedLobby(), 0u) << "raising the flag joins nothing yet";
    network->Update();
    EXPECT_FALSE(network->PendingLobbyJoin());
    EXPECT_EQ(network->JoinRequestedLobby(), 0x0180000100000abcull);
}


// ---- lobbies: create, find, join, invite and chat ---------------------------------

// What the menus and the error display heard.
struct MenuRecord {
    // Menu ids in the order they were asked for. The order matters to the tests, since it is the
    // path the back history follows.
    std::vector<int32_t> requested;
    std::vector<OnlineMenuNotice> notices;
    std::vector<OnlineNotice> shown;
    int32_t questions = 0;
    // The callback that came with the last question, kept so that a test can give the player's yes
    // or no when it chooses. It is null until a question was shown.
    void (*answer)(bool) = nullptr;
    int32_t menu = 5;   // an online menu state
};
MenuRecord g_menus;

// Starts a fresh record and routes the menu hooks into it. The hooks read g_menus when they are
// called, so a test can change `menu` afterwards and the manager sees the new state at its next
// look.
void InstallMenuRecord() {
    g_menus = MenuRecord{};
    SessionMenuHooks hooks;
    hooks.currentMenuState = [] { return g_menus.menu; };
    hooks.onlineNotice = [](int32_t, OnlineMenuNotice notice, int32_t) { g_menus.notices.push_back(notice); };
    hooks.requestMenuState = [](int32_t id) { g_menus.requested.push_back(id); };
    hooks.showNotice = [](OnlineNotice notice, void (*)()) { g_menus.shown.push_back(notice); };
    // The question is only recorded, not answered, so it stays open until the test calls the
    // stored answer.
    hooks.showQuestion = [](OnlineNotice, void (*answer)(bool)) {
        ++g_menus.questions;
        g_menus.answer = answer;
    };
    NET_SetSessionMenuHooks(hooks);
}

// Looks for at least one such notice; how many came and in what order is left open.
bool Heard(OnlineMenuNotice notice) {
    return std::find(g_menus.notices.begin(), g_menus.notices.end(), notice) != g_menus.notices.end();
}

TEST_F(NetworkSession, CreatingALobbyPublishesItsDataKeysAndEntersIt) {
    SessionDataHooks data;
    data.highestLevelId = [] { return 3; };
    NET_SetSessionDataHooks(data);
    // The ranked flag and the level hook are set before CreateGame because both end up in the
    // published keys: the hook's 3 as highestlevelid "3" and the flag as gametype "ranked".
    network->SetRanked(true);
    network->CreateGame();
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationCreating);
    ASSERT_TRUE(Pump([&] { return network->SessionState() == NetworkManagerPC::kStateInLobby; }));
    const uint64_t lobby = network->CurrentLobby();
    const struct {
        const char* key;
        const char* value;
    } keys[] = {{"hostname", "net-self"}, {"lobbyname", "net-self's lobby"}, {"levelid", "-1"},
                {"levelname", "Lobby"},   {"highestlevelid", "3"},           {"contentpackID", "0"},
                {"gametype", "ranked"}};
    // Lobby data is text, so numbers are compared as strings too. With no level started, levelid
    // is "-1" and levelname is "Lobby".
    for (const auto& k : keys) EXPECT_EQ(self.Matchmaking().GetLobbyData(lobby, k.key), k.value) << k.key;
    EXPECT_FALSE(network->GetCreateGameFailed());
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationCreating) << "until the session is left";
}

TEST_F(NetworkSession, ASearchThatMatchesNothingEndsAtOnce) {
    InstallMenuRecord();
    const uint32_t before = network->ListGeneration();
    network->FindGames();
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationFinding);
    // With no lobbies there is no data to wait for, so the search closes by itself. The empty
    // result still counts as a new list, and the generation goes up by one.
    ASSERT_TRUE(Pump([&] { return network->SessionOperation() == NetworkManager::kOperationNone; }));
    EXPECT_EQ(network->ListGeneration(), before + 1);
    EXPECT_EQ(network->GetLobbyCount(), 0);
    EXPECT_TRUE(Heard(OnlineMenuNotice::kLobbyDataUpdated));
}

// A session callback's notice that no online menu takes stays in the pending
// session-event word (bit = the notice's kind) until one takes a notice of
// that kind, or the session is reset.
TEST_F(NetworkSession, ASessionEventNoOnlineMenuTookStaysPendingUntilOneDoes) {
    InstallMenuRecord();
    const uint32_t bit = 1u << static_cast<uint32_t>(OnlineMenuNotice::kLobbyDataUpdated);
    // A search that finds nothing serves as the source of the event: each run produces one
    // kLobbyDataUpdated notice, whatever menu is on show.
    const auto search = [&] {
        network->FindGames();
        return Pump([&] { return network->SessionOperation() == NetworkManager::kOperationNone; });
    };
    g_menus.menu = 2;   // the main menu is no online menu
    ASSERT_TRUE(search());
    EXPECT_TRUE(g_menus.notices.empty());
    EXPECT_EQ(network->PendingSessionEvents(), bit);
    g_menus.menu = 5;
    // The menu now is an online one, so the second search delivers its notice, and that delivery
    // clears the bit the first search left.
    ASSERT_TRUE(search());
    EXPECT_TRUE(Heard(OnlineMenuNotice::kLobbyDataUpdated));
    EXPECT_EQ(network->PendingSessionEvents(), 0u) << "taken";
    // The bit is set once more so that Reset has something to clear; the earlier delivery already
    // left the word at 0.
    g_menus.menu = 2;
    ASSERT_TRUE(search());
    EXPECT_EQ(network->PendingSessionEvents(), bit);
    network->Reset();
    EXPECT_EQ(network->PendingSessionEvents(), 0u);
}

// A found lobby's data is the other machine's: one without a host name, or
// with a content pack that is no number or is not here, is dropped, and the
// list completes only once the last lobby's data arrived.
TEST_F(NetworkSession, FoundLobbiesOfNoHostOrAnUnknownPackAreDroppedAndTheListWaitsForTheLast) {
    InstallMenuRecord();
    SessionDataHooks data;
    data.levelName = [](int32_t index) -> const char* { return index == 0 ? "Yard" : nullptr; };
    NET_SetSessionDataHooks(data);
    // These keys lack a hostname, which is the only thing wrong with the lobby built from them
    // below.
    const auto full = {std::pair{"gametype", "standard"}, std::pair{"contentpackID", "0"}};
    const uint64_t good = OtherHosts({{"gametype", "standard"}, {"contentpackID", "0"}, {"hostname", "net-other"},
                                      {"levelname", "Lobby"}, {"levelid", "-1"}, {"highestlevelid", "-1"}});
    const uint64_t odd = OtherHosts({{"gametype", "standard"}, {"contentpackID", "0"}, {"hostname", "odd"},
                                     {"levelname", "Lobby"}, {"levelid", "-1"}, {"highestlevelid", "x7"}});
    const uint64_t nameless = OtherHosts(full);
    const uint64_t wordy = OtherHosts({{"gametype", "standard"}, {"contentpackID", "1x"}, {"hostname", "w"}});
    const uint64_t missing = OtherHosts({{"gametype", "standard"}, {"contentpackID", "4"}, {"hostname", "m"}});
    const uint64_t ranked = OtherHosts({{"gametype", "ranked"}, {"contentpackID", "0"}, {"hostname", "r"}});
    ASSERT_NE(ranked, 0u);
    const uint32_t before = network->ListGeneration();
    network->FindGames();
    // The list arrives: five lobbies of the standard game wait for their data.
    self.RunCallbacks();
    // Only this machine's callbacks have run, not the manager's Update, so the list is in while
    // the data is not. Six lobbies exist, and the ranked one was left out because this search is
    // for the standard game.
    ASSERT_EQ(network->GetLobbyCount(), 5);
    // The good lobby is held back for last. Three of these four are unusable, and the loop shows
    // that neither they nor the usable `odd` complete the list while one is still awaited.
    for (const uint64_t lobby : {nameless, wordy, missing, odd}) {
        stm::LobbyDataUpdate_t update{lobby, lobby, 1};
        network->OnFoundLobbyData(&update);
        EXPECT_EQ(network->ListGeneration(), before) << "one lobby's data is still to come";
    }
    stm::LobbyDataUpdate_t last{good, good, 1};
    network->OnFoundLobbyData(&last);
    EXPECT_EQ(network->ListGeneration(), before + 1);
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationNone);
    // Of the five, `nameless` has no host name, "1x" is no number and pack 4 is not here, which
    // leaves `good` and `odd`.
    ASSERT_EQ(network->GetLobbyCount(), 2);
    // The order of the found lobbies is not fixed, so the test looks up where the good one landed;
    // the other is then at 1 - goodAt.
    const int32_t goodAt = network->FoundLobbyId(0) == good ? 0 : 1;
    EXPECT_EQ(network->FoundLobbyId(1 - goodAt), odd);
    NetworkGameInfo info{};
    ASSERT_TRUE(network->GetGameInfo(&info, goodAt));
    EXPECT_STREQ(info.name, "net-other");
    EXPECT_EQ(info.memberCount, 1);
    EXPECT_EQ(info.memberLimit, 2);
    // The text counts levels from 1 while the hook counts from 0: highest level -1 is taken as
    // index 0, shown as (1) with the name the hook gives for 0.
    EXPECT_STREQ(info.levelText, "(1) Yard") << "no level done yet counts as the first";
    ASSERT_TRUE(network->GetGameInfo(&info, 1 - goodAt));
    EXPECT_STREQ(info.levelText, "(0) ") << "a level id that is no number names no level";
    // Two lobbies are listed, so the valid indices are 0 and 1, and 2 is the first one past the
    // end.
    EXPECT_FALSE(network->GetGameInfo(&info, 2));
}

TEST_F(NetworkSession, AFoundLobbyIsJoinedByItsIndexAndAnIndexPastTheListJoinsNothing) {
    const uint64_t lobby = OtherHosts({{"gametype", "standard"}, {"contentpackID", "0"}, {"hostname", "net-other"}});
    network->FindGames();
    ASSERT_TRUE(Pump([&] { return network->SessionOperation() == NetworkManager::kOperationNone; }));
    ASSERT_EQ(network->GetLobbyCount(), 1);
    // JoinGameByIndex returns 0 whether or not it starts a join, so its result cannot tell the two
    // apart. The session operation does: it stays at none for index 3 and becomes joining for
    // index 0.
    EXPECT_EQ(network->JoinGameByIndex(3), 0);
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationNone) << "nothing was joined";
    EXPECT_EQ(network->JoinGameByIndex(0), 0);
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationJoining);
    ASSERT_TRUE(Pump([&] { return network->SessionState() == NetworkManagerPC::kStateConnected; }));
    EXPECT_EQ(network->CurrentLobby(), lobby);
}

// Outside play an invitation joins at once and leads the menus to the join
// screen, its back history to the main menu; a second one for the lobby
// already joined changes nothing.
TEST_F(NetworkSession, AnInvitationOutsidePlayJoinsAndLeadsTheMenusToTheJoinScreen) {
    InstallMenuRecord();
    g_menus.menu = 0;
    const uint64_t lobby = OtherHosts({{"contentpackID", "0"}, {"hostname", "net-other"}});
    network->AcceptInvite(lobby);
    ASSERT_TRUE(Pump([&] { return network->SessionState() == NetworkManagerPC::kStateConnected; }));
    EXPECT_EQ(network->CurrentLobby(), lobby);
    // The main menu, 2, is requested first and the join screen, 5, last, so going back from the
    // join screen leads step by step to the main menu.
    EXPECT_EQ(g_menus.requested, (std::vector<int32_t>{2, 19, 22, 5}));
    g_menus.menu = 5;
    // The result false means that no join was started. The session state and the four menu
    // requests stay as they were, so a repeated invitation neither drops the partner nor adds to
    // the back history.
    EXPECT_FALSE(network->JoinLobbyChecked(lobby));
    EXPECT_EQ(network->SessionState(), NetworkManagerPC::kStateConnected) << "the lobby is not left";
    EXPECT_EQ(g_menus.requested.size(), 4u);
}

TEST_F(NetworkSession, AnInvitationDuringPlayAsksOnceAndANoLetsTheSameLobbyAskAgain) {
    InstallMenuRecord();
    g_menus.menu = -1;
    GameFlow::GetStartRequest().currentState = GameFlow::kStatePlayGame;
    const uint64_t lobby = OtherHosts({{"contentpackID", "0"}, {"hostname", "net-other"}});
    // The test calls JoinLobbyChecked itself instead of AcceptInvite, so it has to ask for the
    // lobby's data first.
    ASSERT_TRUE(self.Matchmaking().RequestLobbyData(lobby));
    EXPECT_FALSE(network->JoinLobbyChecked(lobby));
    EXPECT_FALSE(network->JoinLobbyChecked(lobby));
    EXPECT_EQ(g_menus.questions, 1) << "the question is on show already";
    EXPECT_EQ(network->PendingInviteLobby(), lobby);
    ASSERT_NE(g_menus.answer, nullptr);
    // A no clears the pending lobby. While that lobby stays pending the same invitation is taken
    // as already asked and gets no second question, as the call above showed.
    g_menus.answer(false);
    EXPECT_EQ(network->PendingInviteLobby(), 0u);
    EXPECT_FALSE(network->JoinLobbyChecked(lobby));
    EXPECT_EQ(g_menus.questions, 2);
    // Yes leaves play for the front end, whose main menu takes the invitation.
    g_menus.answer(true);
    EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveToFrontEnd);
    EXPECT_EQ(g_menus.requested, (std::vector<int32_t>{2}));
    EXPECT_EQ(network->PendingInviteLobby(), lobby);
    EXPECT_EQ(network->SessionState(), NetworkManagerPC::kStateIdle) << "nothing was joined during play";
    // The request to leave play is put back by hand, so it does not carry over into a later test.
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

TEST_F(NetworkSession, AnInvitationToALobbyOfAMissingContentPackShowsItsNoticeAndJoinsNothing) {
    InstallMenuRecord();
    const uint64_t lobby = OtherHosts({{"contentpackID", "4"}, {"hostname", "net-other"}});
    network->AcceptInvite(lobby);
    ASSERT_TRUE(Pump([&] { return !g_menus.shown.empty(); }));
    // The pack is checked before the join, so the notice comes while the manager is still idle and
    // there is no lobby to leave again.
    EXPECT_EQ(g_menus.shown[0], OnlineNotice::kContentPackMissing);
    EXPECT_TRUE(network->IsIdle());
    EXPECT_EQ(network->CurrentLobby(), 0u);
}

TEST_F(NetworkSession, APeerSessionIsAcceptedOnlyForAMemberOfTheLobby) {
    const uint64_t lobby = Host();
    ASSERT_NE(lobby, 0u);
    stm::OnlineClient outsider("net-outsider");
    // The handler is called directly with a request built here, so the membership check is tested
    // without a real connection. The outsider is refused although this machine is in a lobby.
    stm::P2PSessionRequest_t request{outsider.UserId()};
    network->OnP2PSessionRequest(&request);
    EXPECT_FALSE(self.Networking().GetP2PSessionState(outsider.UserId(), nullptr));
    ASSERT_TRUE(OtherJoins(lobby));
    request.remoteId = other.UserId();
    network->OnP2PSessionRequest(&request);
    EXPECT_TRUE(self.Networking().GetP2PSessionState(other.UserId(), nullptr));
}

uint32_t g_chatTick = 0;

TEST_F(NetworkSession, LobbyChatKeepsTenEntriesOfAtMost63BytesThatExpireAfterTenSeconds) {
    SessionDataHooks data;
    data.localText = [](int32_t id) -> const char* { return id == kTextChatSays ? "says" : ""; };
    NET_SetSessionDataHooks(data);
    g_chatTick = 5000;
    // The chat clock is replaced by a value the test moves, so ten seconds pass without waiting.
    // Hooks without captures need it to be a global.
    NET_SetTickSource([] { return g_chatTick; });
    const uint64_t lobby = Host();
    ASSERT_TRUE(OtherJoins(lobby));
    // OtherJoins only waits for this machine to see the partner. The sender must also know itself
    // to be a member before it can chat, so that is awaited separately.
    ASSERT_TRUE(Pump([&] { return other.Matchmaking().IsMember(lobby); }));
    const std::string longText(100, 'x');
    ASSERT_TRUE(other.Matchmaking().SendLobbyChatMsg(lobby, longText.c_str(), 101));
    ASSERT_TRUE(Pump([&] { return network->ChatCount() == 1; }));
    // The text sent is 100 characters and a closing zero. The limit of 63 applies to the message
    // alone, and the sender's name and "says" come on top of it.
    EXPECT_EQ(std::string(network->Chat(0).text), "net-other says: " + std::string(63, 'x'));
    EXPECT_EQ(network->Chat(0).sender, other.UserId());
    for (int i = 0; i < 11; ++i) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_TRUE(other.Matchmaking().SendLobbyChatMsg(lobby, line.c_str(), static_cast<int32_t>(line.size() + 1)));
    }
    // Waiting for the last line to be the newest entry means all eleven have been taken in. The
    // long message is already stored, so the count is at least 1 and the index cannot become -1.
    ASSERT_TRUE(Pump([&] { return std::string(network->Chat(network->ChatCount() - 1).text).find("line 10") != std::string::npos; }));
    EXPECT_EQ(network->ChatCount(), 10);
    EXPECT_EQ(std::string(network->Chat(0).text), "net-other says: line 1") << "the oldest went";
    // The clock stood at 5000 for every entry, so one step to 15,000 brings them all to exactly
    // ten seconds, and the next Update removes them together.
    g_chatTick += 10'000;
    network->Update();
    EXPECT_EQ(network->ChatCount(), 0);
    NET_SetTickSource(nullptr);
}

// Supplies a character bank and an object table made for the test: id 5 is slot 0 and id 7 is slot
// 1. Both are global, so TearDown takes them away again, and the bank override goes before the
// section it points into is destroyed with the fixture.
class NetworkPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<PlayerCharacterEntry> characters(2, PlayerCharacterEntry{});
        characters[0].id = 5;
        characters[0].slot = 0;
        characters[1].id = 7;
        characters[1].slot = 1;
        m_bank = std::make_unique<LoadedSection>(datagen::BuildPlayerCharacterBankSection(13, characters));
        PlayerBank_Override(kPlayerBankCharacters, m_bank->As<void>(), m_bank->Size());
        qel::ObjectTable& table = OBJLIST_GetTable();
        table.highestId = 7;
        // Entries are indexed by object id, so the highest id 7 needs eight of them. Only 5 and 7
        // have names, and these are what SetCharacterIDFromName searches.
        table.entries.assign(8, qel::ObjectTableEntry{});
        table.entries[5].name = "player_kestra";
        table.entries[7].name = "player_second";
    }
    void TearDown() override {
        PlayerBank_Override(kPlayerBankCharacters, nullptr, 0);
        OBJLIST_Clear();
        NET_FirstCharacterFlag() = 0;
        DestroyNetworkManager();
    }
    std::unique_ptr<LoadedSection> m_bank;
};

TEST_F(NetworkPlayers, ANewPlayerTakesTheCharacterTheFirstCharacterFlagChooses) {
    NET_FirstCharacterFlag() = 1;
    // The flag is read while a player is constructed: 1 gives the first character, id 5, and 0
    // gives the second, id 7. Setting it later does not change a player that already exists.
    EXPECT_EQ(NetworkPlayerPC(1, true).GetCharacterID(), 5);
    NET_FirstCharacterFlag() = 0;
    NetworkPlayerPC second(1, true);
    EXPECT_EQ(second.GetCharacterID(), 7);
    EXPECT_EQ(second.GetCharacterSlot(), 1);
    second.SetCharacterIDFromName("player_nobody");
    EXPECT_EQ(second.GetCharacterID(), 7) << "no match leaves the id";
    second.SetCharacterIDFromName("PLAYER_KESTRA");
    EXPECT_EQ(second.GetCharacterID(), 7) << "names compare byte for byte";
    // Unlike an unknown name, an unknown id is accepted. Only the slot lookup fails for it, and
    // that falls back to slot 0.
    second.SetCharacterID(99);
    EXPECT_EQ(second.GetCharacterSlot(), 0) << "an id the table does not list";
}

TEST_F(NetworkPlayers, ResolvingSwapsTheFirstTwoIndicesWhenTheLocalPlayerPlaysSlotOne) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    // Character 7 is slot 1, so the local player counts as the second one and indices 0 and 1
    // change places; 2 is outside the pair and stays. With character 5, slot 0, the indices pass
    // through unchanged.
    network->GetLocalPlayer(0)->SetCharacterID(7);
    EXPECT_EQ(ResolvePlayerIndex(0), 1);
    EXPECT_EQ(ResolvePlayerIndex(1), 0);
    EXPECT_EQ(ResolvePlayerIndex(2), 2);
    network->GetLocalPlayer(0)->SetCharacterID(5);
    EXPECT_EQ(ResolvePlayerIndex(0), 0);
    EXPECT_EQ(ResolvePlayerIndex(1), 1);
    network->SetSession(false, false, 0);
    EXPECT_EQ(ResolvePlayerIndex(1), 1) << "outside a session the index stands";
    EXPECT_EQ(ResolvePlayerIndex(-1), -1);
}

TEST(SessionPackets, WireFormsReadBackAndWrongFramesAreRefused) {
    uint8_t info[SessionInfoPacket::kWireSize];
    SessionInfoPacket(true).Write(info);
    EXPECT_EQ(info[0], 108);
    // Read returns a new packet, or null for a frame it refuses. The error text is optional: null
    // is passed here, and a string further down where a reason is expected.
    ASSERT_NE(SessionInfoPacket::Read(info, sizeof info, nullptr), nullptr);
    EXPECT_TRUE(SessionInfoPacket::Read(info, sizeof info, nullptr)->Rejoin());

    uint8_t settings[SettingsPacket::kWireSize];
    // The value has only its top bit set, so a field narrowed or treated as signed on the way
    // would not read back the same.
    SettingsPacket(2, 0x80000000u).Write(settings);
    const auto settingsBack = SettingsPacket::Read(settings, sizeof settings, nullptr);
    ASSERT_NE(settingsBack, nullptr);
    EXPECT_EQ(settingsBack->Difficulty(), 2);
    EXPECT_EQ(settingsBack->Tutorial(), 0x80000000u);
    EXPECT_EQ(settings[1], 0);
    EXPECT_EQ(settings[4], 2) << "network byte order";

    uint8_t level[SaveGameLevelInfoPacket::kWireSize];
    uint8_t record[SaveGameLevelInfoPacket::kRecordSize];
    // Each byte holds its own position, so a record shifted by even one byte would show. The last
    // position, 239, still fits in a byte.
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i);
    SaveGameLevelInfoPacket(39, record, 1).Write(level);
    const auto levelBack = SaveGameLevelInfoPacket::Read(level, sizeof level, nullptr);
    ASSERT_NE(levelBack, nullptr);
    EXPECT_EQ(levelBack->Index(), 39u);
    EXPECT_EQ(level[1], 39) << "little-endian index";
    EXPECT_EQ(levelBack->LevelRecord()[239], 239);
    EXPECT_EQ(levelBack->PublicLobby(), 1);

    uint8_t mask[OverallScoreObjectivePacket::kWireSize];
    OverallScoreObjectivePacket(0xFF).Write(mask);
    // Only the three low bits are kept: 0xFF goes in and 0x07 is written.
    EXPECT_EQ(mask[1], 7) << "three objectives";

    std::string error;
    // The frame is good but for its length, one byte short, and that alone must refuse it and fill
    // in the error.
    EXPECT_EQ(SaveGameLevelInfoPacket::Read(level, sizeof level - 1, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Only the id byte changes, from 108 to 109, so the length is right and the refusal comes from
    // the id.
    info[0] = 109;
    EXPECT_EQ(SessionInfoPacket::Read(info, sizeof info, &error), nullptr);
    // A null buffer is refused even though a size of 5 is claimed, so it must be checked before
    // any byte is read.
    EXPECT_EQ(UpdateControllerStatePacket::Read(nullptr, 5, &error), nullptr);
}

}  // namespace
