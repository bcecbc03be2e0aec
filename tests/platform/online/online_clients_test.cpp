// Two (or three) machines on the online stand-in in one process: each client
// has its own peer port on 127.0.0.1 and all share the test's lobby folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/online/online_binders.h"
#include "platform/online/online_client.h"
#include "platform/online/online_hub.h"
#include "support/online_clients.h"

namespace {

using stm::OnlineClient;

// What one machine's binders heard.
struct Heard {
    // Each list grows in order of arrival and is never emptied by itself. A test that waits for a
    // list to become non-empty must first clear what an earlier step left in it.
    std::vector<stm::LobbyEnter_t> entered;
    std::vector<stm::LobbyChatUpdate_t> chatUpdates;
    std::vector<stm::LobbyCreated_t> created;
    std::vector<stm::LobbyMatchList_t> lists;
    std::vector<stm::LobbyDataUpdate_t> dataUpdates;
    std::vector<stm::P2PSessionRequest_t> sessionRequests;
    std::vector<stm::LobbyChatMsg_t> chats;

    // The handlers copy the record, so a test can look at it after RunCallbacks has returned.
    void OnEnter(stm::LobbyEnter_t* r) { entered.push_back(*r); }
    void OnChatUpdate(stm::LobbyChatUpdate_t* r) { chatUpdates.push_back(*r); }
    // Handlers for call results take a second argument, which these tests ignore.
    void OnCreated(stm::LobbyCreated_t* r, bool) { created.push_back(*r); }
    void OnList(stm::LobbyMatchList_t* r, bool) { lists.push_back(*r); }
    void OnData(stm::LobbyDataUpdate_t* r) { dataUpdates.push_back(*r); }
    void OnSessionRequest(stm::P2PSessionRequest_t* r) { sessionRequests.push_back(*r); }
    void OnChat(stm::LobbyChatMsg_t* r) { chats.push_back(*r); }
};

// One machine: a client and the binders the game would hold on it.
struct Machine {
    // Binders register with the current client, so this client is made current while they do;
    // without one they would stay unregistered. They keep the address of `heard`, so a Machine
    // must stay where it was built.
    explicit Machine(const char* name) : client(name) {
        stm::ScopedCurrentClient current(&client);
        enter.Register(&heard, &Heard::OnEnter);
        chatUpdate.Register(&heard, &Heard::OnChatUpdate);
        data.Register(&heard, &Heard::OnData);
        sessionRequest.Register(&heard, &Heard::OnSessionRequest);
        chat.Register(&heard, &Heard::OnChat);
    }
    // Creates a lobby and waits until its creation and entry were delivered.
    uint64_t CreateLobby(stm::LobbyType type = stm::LobbyType::kPublic) {
        stm::ScopedCurrentClient current(&client);
        created.Set(client.Matchmaking().CreateLobby(type, 2), &heard, &Heard::OnCreated);
        // A single call is enough: creating a lobby needs no other machine, and both the result
        // and the creator's own entry are delivered here.
        client.RunCallbacks();
        // Returns 0 if nothing came or the creation failed, so callers compare the id with 0.
        if (heard.created.empty() || heard.created.back().result != stm::Result::kOK) return 0;
        return heard.created.back().lobbyId;
    }
    stm::ISteamMatchmaking& Lobbies() { return client.Matchmaking(); }
    stm::ISteamNetworking& Peers() { return client.Networking(); }

    // Member order matters: the client and `heard` are built before the binders that refer to
    // them, and destroyed after them.
    OnlineClient client;
    Heard heard;
    stm::CCallback<Heard, stm::LobbyEnter_t> enter;
    stm::CCallback<Heard, stm::LobbyChatUpdate_t> chatUpdate;
    stm::CCallback<Heard, stm::LobbyDataUpdate_t> data;
    stm::CCallback<Heard, stm::P2PSessionRequest_t> sessionRequest;
    stm::CCallback<Heard, stm::LobbyChatMsg_t> chat;
    stm::CCallResult<Heard, stm::LobbyCreated_t> created;
    stm::CCallResult<Heard, stm::LobbyMatchList_t> list;
};

class OnlineClients : public ::testing::Test {
protected:
    // Declared ahead of the machines, so the folder is in place before a client starts and
    // outlasts them all.
    ScopedOnlineFolder folder;
    Machine alice{"alice"};
    Machine bob{"bob"};

    // Both clients have to run, because what one of them sends only shows once the other has run
    // its callbacks.
    void Both() { RunAll({&alice.client, &bob.client}); }
    template <class Done>
    bool Pump(Done done) {
        // `done` may do work of its own: the message tests read packets inside it and then tell
        // whether enough have come.
        return PumpUntil([&] { Both(); }, done);
    }
    // Bob joins Alice's new lobby; both have heard of it afterwards.
    uint64_t Join() {
        const uint64_t lobby = alice.CreateLobby();
        if (lobby == 0 || !bob.Lobbies().JoinLobby(lobby)) return 0;
        // Waits for both sides. Bob's entry alone doesn't mean that Alice has heard of him, and
        // the tests build on both knowing.
        const bool heard = Pump([&] { return !bob.heard.entered.empty() && !alice.heard.chatUpdates.empty(); });
        // 0 stands for every failure: no lobby, a refused join, no news in time, or an entry with
        // another response than success. Alice's chatUpdates is not empty after a successful join.
        return heard && bob.heard.entered.back().response == stm::LobbyEnterResponse::kSuccess ? lobby : 0;
    }
};

TEST_F(OnlineClients, RecordsReachTheBindersOnlyInsideRunCallbacks) {
    stm::ScopedCurrentClient current(&alice.client);
    alice.created.Set(alice.Lobbies().CreateLobby(stm::LobbyType::kPublic, 2), &alice.heard, &Heard::OnCreated);
    EXPECT_TRUE(alice.created.IsActive());
    // The call has already been made, but its outcome stays queued: neither handler may run from
    // inside CreateLobby or Set.
    EXPECT_TRUE(alice.heard.created.empty());
    EXPECT_TRUE(alice.heard.entered.empty());
    alice.client.RunCallbacks();
    ASSERT_EQ(alice.heard.created.size(), 1u);
    EXPECT_EQ(alice.heard.created[0].result, stm::Result::kOK);
    EXPECT_FALSE(alice.created.IsActive()) << "a call result runs once";
    ASSERT_EQ(alice.heard.entered.size(), 1u);
    EXPECT_EQ(alice.heard.entered[0].response, stm::LobbyEnterResponse::kSuccess);
    EXPECT_EQ(alice.heard.entered[0].lobbyId, alice.heard.created[0].lobbyId);
    alice.client.RunCallbacks();
    // A second run must find nothing left to deliver.
    EXPECT_EQ(alice.heard.entered.size(), 1u) << "each record is delivered once";
}

TEST_F(OnlineClients, ASecondMachineFindsAndJoinsTheLobby) {
    const uint64_t lobby = alice.CreateLobby();
    ASSERT_NE(lobby, 0u);
    EXPECT_TRUE(alice.Lobbies().SetLobbyData(lobby, "gametype", "standard"));
    EXPECT_EQ(alice.Lobbies().GetLobbyOwner(lobby), alice.client.UserId());
    {
        // The binder needs a current client when it is set, and this one must be Bob's.
        stm::ScopedCurrentClient current(&bob.client);
        bob.Lobbies().AddRequestLobbyListStringFilter("gametype", "ranked", stm::LobbyComparison::kEqual);
        bob.list.Set(bob.Lobbies().RequestLobbyList(), &bob.heard, &Heard::OnList);
        bob.client.RunCallbacks();
        ASSERT_EQ(bob.heard.lists.size(), 1u);
        EXPECT_EQ(bob.heard.lists[0].lobbiesMatching, 0u) << "the filter keeps ranked lobbies only";
        // A filter holds for one request only. If "ranked" still applied here, a lobby marked
        // "standard" would fail it and the list would be empty again.
        bob.Lobbies().AddRequestLobbyListStringFilter("gametype", "standard", stm::LobbyComparison::kEqual);
        bob.list.Set(bob.Lobbies().RequestLobbyList(), &bob.heard, &Heard::OnList);
        bob.client.RunCallbacks();
        ASSERT_EQ(bob.heard.lists.size(), 2u);
        ASSERT_EQ(bob.heard.lists[1].lobbiesMatching, 1u);
    }
    // The index refers to the latest list. Bob can read the lobby's data and member count from it
    // before he joins.
    EXPECT_EQ(bob.Lobbies().GetLobbyByIndex(0), lobby);
    EXPECT_EQ(bob.Lobbies().GetLobbyData(lobby, "gametype"), "standard");
    EXPECT_EQ(bob.Lobbies().GetNumLobbyMembers(lobby), 1);

    ASSERT_TRUE(bob.Lobbies().JoinLobby(lobby));
    ASSERT_TRUE(Pump([&] { return !bob.heard.entered.empty() && !alice.heard.chatUpdates.empty(); }));
    EXPECT_EQ(bob.heard.entered[0].response, stm::LobbyEnterResponse::kSuccess);
    EXPECT_EQ(alice.heard.chatUpdates[0].changedId, bob.client.UserId());
    EXPECT_EQ(alice.heard.chatUpdates[0].stateChange, stm::kMemberEntered);
    // Both machines must show the same lobby: members in the order they came, so the owner is at 0
    // and Bob at 1.
    for (Machine* m : {&alice, &bob}) {
        EXPECT_EQ(m->Lobbies().GetNumLobbyMembers(lobby), 2);
        EXPECT_EQ(m->Lobbies().GetLobbyMemberByIndex(lobby, 0), alice.client.UserId());
        EXPECT_EQ(m->Lobbies().GetLobbyMemberByIndex(lobby, 1), bob.client.UserId());
        EXPECT_EQ(m->Lobbies().GetLobbyOwner(lobby), alice.client.UserId());
        EXPECT_EQ(m->Lobbies().GetLobbyMemberLimit(lobby), 2);
    }
    // Each side learns the other's name through the lobby, as nothing else here tells it.
    EXPECT_EQ(alice.client.Friends().GetFriendPersonaName(bob.client.UserId()), "bob");
    EXPECT_EQ(bob.client.Friends().GetFriendPersonaName(alice.client.UserId()), "alice");
}

TEST_F(OnlineClients, OnlyTheOwnerWritesAndMembersHearItsChanges) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    EXPECT_FALSE(bob.Lobbies().SetLobbyData(lobby, "hostname", "bob")) << "a member's write has no effect";
    EXPECT_FALSE(bob.Lobbies().SetLobbyOwner(lobby, bob.client.UserId()));
    // Alice's view shows that the refused write changed nothing: a key without a value reads as
    // empty text.
    EXPECT_EQ(alice.Lobbies().GetLobbyData(lobby, "hostname"), "");
    // Updates left over from the join would end the wait below before Alice's write has arrived.
    bob.heard.dataUpdates.clear();
    // 300 bytes go in and 255 come out on the other machine, the same cut that lobby files apply.
    ASSERT_TRUE(alice.Lobbies().SetLobbyData(lobby, "hostname", std::string(300, 'a').c_str()));
    ASSERT_TRUE(Pump([&] { return !bob.heard.dataUpdates.empty(); }));
    EXPECT_EQ(bob.Lobbies().GetLobbyData(lobby, "hostname"), std::string(255, 'a'));
}

TEST_F(OnlineClients, AFullLobbyAndAMissingOneRefuseTheJoin) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    Machine carol("carol");
    // The lobby's limit is 2 and both places are taken. The call returns false, and an entry
    // record with the reason still follows through RunCallbacks.
    EXPECT_FALSE(carol.Lobbies().JoinLobby(lobby));
    // An id with the lobby bits but no file behind it.
    EXPECT_FALSE(carol.Lobbies().JoinLobby(0x0180000100000001ull));
    carol.client.RunCallbacks();
    // Both refusals come in one run, in the order of the calls.
    ASSERT_EQ(carol.heard.entered.size(), 2u);
    EXPECT_EQ(carol.heard.entered[0].response, stm::LobbyEnterResponse::kFull);
    EXPECT_EQ(carol.heard.entered[1].response, stm::LobbyEnterResponse::kDoesNotExist);
    // A full lobby is not listed.
    {
        // Only setting the binder needs a current client. The callbacks can run after this scope
        // has ended.
        stm::ScopedCurrentClient current(&carol.client);
        carol.list.Set(carol.Lobbies().RequestLobbyList(), &carol.heard, &Heard::OnList);
    }
    carol.client.RunCallbacks();
    ASSERT_EQ(carol.heard.lists.size(), 1u);
    EXPECT_EQ(carol.heard.lists[0].lobbiesMatching, 0u);
}

// Lobby files are outside data: one that names three members, or that does
// not parse, is neither listed nor joined.
TEST_F(OnlineClients, BadLobbyFilesAreIgnoredBySearchesAndJoins) {
    const uint64_t lobby = alice.CreateLobby();
    ASSERT_NE(lobby, 0u);
    // Each line of this file is well formed, and the limit of 2 is what the third member breaks.
    // The second file doesn't parse at all.
    std::ofstream(stm::LobbyFolder() + "/0180000100000007.lobby")
        << "vemra-lobby 1\nid 0180000100000007\nowner 0110000100000a11\nlimit 2\ntype 2\n"
           "member 0110000100000a11 40000 a\nmember 0110000100000b0b 40001 b\nmember 0110000100000c0c 40002 c\n";
    std::ofstream(stm::LobbyFolder() + "/0180000100000008.lobby") << "garbage\n";
    {
        stm::ScopedCurrentClient current(&bob.client);
        bob.list.Set(bob.Lobbies().RequestLobbyList(), &bob.heard, &Heard::OnList);
    }
    bob.client.RunCallbacks();
    ASSERT_EQ(bob.heard.lists.size(), 1u);
    // Three lobby files are in the folder, and only Alice's counts.
    EXPECT_EQ(bob.heard.lists[0].lobbiesMatching, 1u);
    EXPECT_EQ(bob.Lobbies().GetLobbyByIndex(0), lobby);
    EXPECT_FALSE(bob.Lobbies().JoinLobby(0x0180000100000007ull));
    EXPECT_FALSE(bob.Lobbies().JoinLobby(0x0180000100000008ull));
    bob.client.RunCallbacks();
    ASSERT_EQ(bob.heard.entered.size(), 2u);
    // To the one who joins, a bad file looks the same as a missing one.
    EXPECT_EQ(bob.heard.entered[0].response, stm::LobbyEnterResponse::kDoesNotExist);
    EXPECT_EQ(bob.heard.entered[1].response, stm::LobbyEnterResponse::kDoesNotExist);
    // The request itself is accepted. That the file is bad is told later, by an update whose
    // success is 0.
    EXPECT_TRUE(bob.Lobbies().RequestLobbyData(0x0180000100000007ull));
    bob.client.RunCallbacks();
    ASSERT_FALSE(bob.heard.dataUpdates.empty());
    EXPECT_EQ(bob.heard.dataUpdates.back().success, 0);
}

TEST_F(OnlineClients, ReliableMessagesArriveInOrderOnceTheSessionIsAccepted) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        // Lengths vary from message to message: i % 7 adds 0 to 1800 dots, so message 6 has 1809
        // bytes and message 7 only 9. Order must hold across short and long ones.
        const std::string text = "message " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 300, '.');
        ASSERT_TRUE(bob.Peers().SendP2PPacket(alice.client.UserId(), text.data(), static_cast<uint32_t>(text.size()),
                                              stm::P2PSend::kReliable));
    }
    // All 200 messages are sent before Alice accepts, so they have to be kept until then.
    ASSERT_TRUE(Pump([&] { return !alice.heard.sessionRequests.empty(); }));
    EXPECT_EQ(alice.heard.sessionRequests[0].remoteId, bob.client.UserId());
    uint32_t size = 0;
    EXPECT_FALSE(alice.Peers().IsP2PPacketAvailable(&size)) << "nothing passes before the session is accepted";
    ASSERT_TRUE(alice.Peers().AcceptP2PSessionWithUser(bob.client.UserId()));
    std::vector<std::string> got;
    // Messages may arrive over many rounds, so each check empties the queue, adds to `got` and
    // ends the wait at 200.
    ASSERT_TRUE(Pump([&] {
        while (alice.Peers().IsP2PPacketAvailable(&size)) {
            // `size` was set by IsP2PPacketAvailable to the length of the next message, so the
            // buffer fits it. The read then sets it to the bytes delivered.
            std::string buffer(size, '\0');
            uint64_t sender = 0;
            alice.Peers().ReadP2PPacket(buffer.data(), size, &size, &sender);
            EXPECT_EQ(sender, bob.client.UserId());
            got.push_back(buffer.substr(0, size));
        }
        return got.size() == kCount;
    }));
    // rfind with position 0 tests for a prefix: entry i has to start with its own number, whatever
    // dots follow.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(got[static_cast<size_t>(i)].rfind("message " + std::to_string(i), 0), 0u);
    stm::P2PSessionState_t state;
    ASSERT_TRUE(alice.Peers().GetP2PSessionState(bob.client.UserId(), &state));
    EXPECT_EQ(state.connectionActive, 1);
    EXPECT_EQ(state.connecting, 0);
    // One request for the session, not one for each of the 200 messages.
    EXPECT_EQ(alice.heard.sessionRequests.size(), 1u);
}

TEST_F(OnlineClients, UnreliableMessagesAreDeliveredAndSendingOpensTheSession) {
    ASSERT_NE(Join(), 0u);
    // Alice sends first: Bob's answers need no acceptance on her side.
    const char hello[] = "hello";
    // By sending, Alice opens the session from her side. Bob still has to accept it, so his
    // request is waited for.
    ASSERT_TRUE(alice.Peers().SendP2PPacket(bob.client.UserId(), hello, sizeof hello, stm::P2PSend::kReliable));
    ASSERT_TRUE(Pump([&] { return !bob.heard.sessionRequests.empty(); }));
    bob.Peers().AcceptP2PSessionWithUser(alice.client.UserId());
    const std::string big(6400, 'u');
    int received = 0;
    // An unreliable message may get lost, so it is sent up to 20 times until one arrives. The
    // result of Pump is left unchecked for that reason: a round without success is allowed.
    for (int round = 0; round < 20 && received == 0; ++round) {
        ASSERT_TRUE(bob.Peers().SendP2PPacket(alice.client.UserId(), big.data(), static_cast<uint32_t>(big.size()),
                                              stm::P2PSend::kUnreliable));
        Pump([&] {
            uint32_t size = 0;
            while (alice.Peers().IsP2PPacketAvailable(&size)) {
                std::string buffer(size, '\0');
                uint64_t sender = 0;
                alice.Peers().ReadP2PPacket(buffer.data(), size, &size, &sender);
                // Counts only a message that is complete and unchanged, all 6400 bytes of it.
                if (buffer == big && sender == bob.client.UserId()) ++received;
            }
            return received > 0;
        });
    }
    EXPECT_GT(received, 0);
    // Alice was never asked to accept Bob, although his messages reached her.
    EXPECT_TRUE(alice.heard.sessionRequests.empty());
}

TEST_F(OnlineClients, ClosingTheSessionDropsWhatWaitsAndSizesAreBounded) {
    ASSERT_NE(Join(), 0u);
    const char text[] = "dropped";
    ASSERT_TRUE(bob.Peers().SendP2PPacket(alice.client.UserId(), text, sizeof text, stm::P2PSend::kReliable));
    // Once the request has been heard, the message is waiting on Alice's side, unread because she
    // has not accepted.
    ASSERT_TRUE(Pump([&] { return !alice.heard.sessionRequests.empty(); }));
    EXPECT_TRUE(alice.Peers().CloseP2PSessionWithUser(bob.client.UserId()));
    // The waiting message is counted as dropped instead of vanishing unseen.
    EXPECT_EQ(alice.Peers().DroppedMessages(), 1u);
    uint32_t size = 0;
    EXPECT_FALSE(alice.Peers().IsP2PPacketAvailable(&size));
    // A message of no bytes is refused, and so is an unreliable one a single byte above the
    // maximum.
    EXPECT_FALSE(bob.Peers().SendP2PPacket(alice.client.UserId(), text, 0, stm::P2PSend::kReliable));
    const std::vector<char> huge(stm::ISteamNetworking::kMaxUnreliableSize + 1);
    EXPECT_FALSE(bob.Peers().SendP2PPacket(alice.client.UserId(), huge.data(), static_cast<uint32_t>(huge.size()),
                                           stm::P2PSend::kUnreliable));
    Machine carol("carol");
    EXPECT_FALSE(carol.Peers().SendP2PPacket(alice.client.UserId(), text, sizeof text, stm::P2PSend::kReliable))
        << "a user no lobby of Carol's lists cannot be reached";
}

// A client that names itself as a lobby member from another port is not
// that member: its link is refused and nothing of it reaches the owner.
std::vector<std::string> g_log;

TEST_F(OnlineClients, APeerClaimingAMembersIdFromAnotherPortIsRefused) {
    g_log.clear();
    // The lambda captures nothing, so the lines go to the global g_log, which is cleared first.
    OnlineClient::SetLogSink([](const char* line) { g_log.emplace_back(line); });
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    // A third client with Bob's id but a port of its own, which is not the port the lobby file
    // gives for him.
    OnlineClient impostor("bob");   // the same name gives the same id
    ASSERT_EQ(impostor.UserId(), bob.client.UserId());
    // The impostor learns Alice's port from the lobby file, as anyone could.
    ASSERT_TRUE(impostor.Matchmaking().RequestLobbyData(lobby));
    stm::LobbyRecord record;
    ASSERT_EQ(stm::ReadLobbyFile(lobby, &record), stm::LobbyFileState::kGood);
    // Member returns a pointer that is used unchecked here. Alice is in the record because Join
    // succeeded.
    stm::PeerLink* link = impostor.Links().Connect(alice.client.UserId(), record.Member(alice.client.UserId())->port);
    ASSERT_NE(link, nullptr);
    // Two frames are written by hand, below the networking calls: data that would show up as a
    // packet from Bob, and a leave that would take Bob out of the lobby if it were believed.
    const std::vector<uint8_t> data = stm::FrameWriter(stm::ControlKind::kData).Bytes("evil", 4).Frame();
    impostor.Links().SendReliable(*link, data.data(), data.size());
    const std::vector<uint8_t> leave = stm::FrameWriter(stm::ControlKind::kLeave).U64(lobby).Frame();
    impostor.Links().SendReliable(*link, leave.data(), leave.size());
    // The condition is never true, so all three clients run for the full time. Since the test is
    // about things that must not happen, there is no event to wait for.
    PumpUntil([&] { RunAll({&alice.client, &bob.client, &impostor}); }, [] { return false; }, 300);
    uint32_t size = 0;
    EXPECT_FALSE(alice.Peers().IsP2PPacketAvailable(&size));
    EXPECT_TRUE(alice.heard.sessionRequests.empty());
    EXPECT_EQ(alice.Lobbies().GetNumLobbyMembers(lobby), 2) << "the impostor's leave counts for nothing";
    // The sink is taken out before the log is checked, so clients in later tests don't write into
    // it.
    OnlineClient::SetLogSink(nullptr);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0].rfind("refused a peer on port", 0), 0u) << g_log[0];
}

TEST_F(OnlineClients, TheOwnerLeavingHandsTheLobbyToTheMemberWhoStays) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    // Clears what Bob may have heard while joining, so that entry 0 below is Alice's leaving.
    bob.heard.chatUpdates.clear();
    alice.Lobbies().LeaveLobby(lobby);
    // Alice's own state changes at once, without a run of callbacks. Bob learns of it only through
    // the pump below.
    EXPECT_FALSE(alice.Lobbies().IsMember(lobby));
    ASSERT_TRUE(Pump([&] { return !bob.heard.chatUpdates.empty(); }));
    EXPECT_EQ(bob.heard.chatUpdates[0].changedId, alice.client.UserId());
    EXPECT_EQ(bob.heard.chatUpdates[0].stateChange, stm::kMemberLeft);
    EXPECT_EQ(bob.Lobbies().GetLobbyOwner(lobby), bob.client.UserId());
    EXPECT_EQ(bob.Lobbies().GetNumLobbyMembers(lobby), 1);
    // The same write was refused when Bob was just a member, so success shows that ownership has
    // really passed to him.
    EXPECT_TRUE(bob.Lobbies().SetLobbyData(lobby, "hostname", "bob"));
    bob.Lobbies().LeaveLobby(lobby);
    stm::LobbyRecord record;
    // The file must be gone, not merely bad. Leaving does this directly, as no callbacks run in
    // between.
    EXPECT_EQ(stm::ReadLobbyFile(lobby, &record), stm::LobbyFileState::kMissing) << "the last member removes it";
}

TEST_F(OnlineClients, AMemberLeavingAndAClientGoingAwayAreHeardByTheOwner) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    // Join left Bob's entry in this list, and entry 0 has to be his leaving.
    alice.heard.chatUpdates.clear();
    bob.Lobbies().LeaveLobby(lobby);
    ASSERT_TRUE(Pump([&] { return !alice.heard.chatUpdates.empty(); }));
    EXPECT_EQ(alice.heard.chatUpdates[0].stateChange, stm::kMemberLeft);
    EXPECT_EQ(alice.Lobbies().GetNumLobbyMembers(lobby), 1);

    // Held by pointer so that the whole machine can be destroyed in the middle of the test. Bob's
    // place is free again, so the limit of 2 lets Carol in.
    auto carol = std::make_unique<Machine>("carol");
    ASSERT_TRUE(carol->Lobbies().JoinLobby(lobby));
    // Bob has left the lobby, so only Alice and Carol need to run.
    ASSERT_TRUE(PumpUntil([&] { RunAll({&alice.client, &carol->client}); },
                          [&] { return alice.Lobbies().GetNumLobbyMembers(lobby) == 2; }));
    alice.heard.chatUpdates.clear();
    // Carol's machine goes away: the owner hears her leave at once.
    carol.reset();
    // Only Alice runs now. Carol never called LeaveLobby, so the news must come from the
    // destruction of her client.
    ASSERT_TRUE(PumpUntil([&] { alice.client.RunCallbacks(); }, [&] { return !alice.heard.chatUpdates.empty(); }));
    EXPECT_EQ(alice.Lobbies().GetNumLobbyMembers(lobby), 1);
}

TEST_F(OnlineClients, ChatMessagesReachEveryMemberWithTheirSender) {
    const uint64_t lobby = Join();
    ASSERT_NE(lobby, 0u);
    const char text[] = "hi there";
    ASSERT_TRUE(bob.Lobbies().SendLobbyChatMsg(lobby, text, sizeof text));
    // The sender is a member as well and hears its own message.
    ASSERT_TRUE(Pump([&] { return !alice.heard.chats.empty() && !bob.heard.chats.empty(); }));
    char buffer[64] = {};
    uint64_t sender = 0;
    stm::ChatEntryType type = stm::ChatEntryType::kInvalid;
    // The record carries only the entry's number, and the text is fetched with it. A capacity of
    // 63 leaves the last byte of the zeroed buffer untouched.
    const int32_t n = alice.Lobbies().GetLobbyChatEntry(lobby, static_cast<int32_t>(alice.heard.chats[0].chatId), &sender,
                                                        buffer, 63, &type);
    // The length counts the closing zero, since that was sent too: 8 characters and 1 make 9.
    EXPECT_EQ(n, static_cast<int32_t>(sizeof text));
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(sender, bob.client.UserId());
    EXPECT_EQ(type, stm::ChatEntryType::kChatMessage);
}

TEST(OnlineBinders, ACallResultRunsOnlyForItsHandleAndBindersOutliveTheirClient) {
    ScopedOnlineFolder folder;
    Heard heard;
    // Declared outside the block that holds the client, so these binders are still alive when it
    // is destroyed.
    stm::CCallResult<Heard, stm::LobbyMatchList_t> first, second;
    stm::CCallback<Heard, stm::LobbyDataUpdate_t> late;
    {
        OnlineClient client("erin");
        stm::ScopedCurrentClient current(&client);
        const stm::CallHandle a = client.Matchmaking().RequestLobbyList();
        const stm::CallHandle b = client.Matchmaking().RequestLobbyList();
        ASSERT_NE(a, b);
        // Both requests produce a result, but only b has a handler waiting, so one list is heard
        // and the result for a goes nowhere.
        first.Set(b, &heard, &Heard::OnList);
        second.Set(stm::kInvalidCallHandle, &heard, &Heard::OnList);
        EXPECT_FALSE(second.IsActive()) << "a handle of 0 is not registered";
        client.RunCallbacks();
        EXPECT_EQ(heard.lists.size(), 1u) << "only the awaited handle runs the handler";
        late.Register(&heard, &Heard::OnData);
        EXPECT_TRUE(late.IsRegistered());
        // If the first registration stayed in force, the single update below would be heard twice.
        late.Register(&heard, &Heard::OnData);   // registering again first unregisters
        // No such lobby exists, yet the request still leads to one update, which is all this step
        // needs.
        client.Matchmaking().RequestLobbyData(0x0180000100000001ull);
        client.RunCallbacks();
        EXPECT_EQ(heard.dataUpdates.size(), 1u);
    }
    EXPECT_FALSE(late.IsRegistered()) << "the client that went first left it unregistered";
    // Without a current client nothing registers.
    late.Register(&heard, &Heard::OnData);
    EXPECT_FALSE(late.IsRegistered());
}

}  // namespace

namespace {

// The child machine: joins the lobby named in the shared folder, sends three
// reliable messages to its owner and waits for the owner's answer. Its exit
// code says how far it came.
int RunChildMachine(uint64_t lobby, uint64_t owner) {
    // The name fixes the id, and the parent works out the same id from the same name to check who
    // came in.
    OnlineClient child("child-machine");
    stm::ScopedCurrentClient current(&child);
    Heard heard;
    // This form registers on construction, so the current client has to be set on the line before.
    stm::CCallback<Heard, stm::LobbyEnter_t> enter(&heard, &Heard::OnEnter);
    stm::CCallback<Heard, stm::P2PSessionRequest_t> request(&heard, &Heard::OnSessionRequest);
    if (!child.Matchmaking().JoinLobby(lobby)) return 10;
    // Each wait is bounded, so the child ends with a code of its own instead of leaving the parent
    // stuck in waitpid.
    if (!PumpUntil([&] { child.RunCallbacks(); }, [&] { return !heard.entered.empty(); }, 10000)) return 11;
    if (heard.entered[0].response != stm::LobbyEnterResponse::kSuccess) return 12;
    // The closing zero is sent along, 4 bytes for "one", so the receiver can read its buffer as a
    // string.
    for (const char* text : {"one", "two", "three"})
        if (!child.Networking().SendP2PPacket(owner, text, static_cast<uint32_t>(std::strlen(text) + 1),
                                              stm::P2PSend::kReliable))
            return 13;
    uint32_t size = 0;
    // The child has sent first, which opens its side: the owner's answer arrives without being
    // accepted here.
    if (!PumpUntil([&] { child.RunCallbacks(); }, [&] { return child.Networking().IsP2PPacketAvailable(&size); }, 10000))
        return 14;
    char answer[8] = {};
    uint64_t sender = 0;
    child.Networking().ReadP2PPacket(answer, sizeof answer, &size, &sender);
    // 0 means the right answer from the right sender, and 15 that something else came.
    return sender == owner && std::string(answer) == "bye" ? 0 : 15;
}

// Two processes that share the online folder are two machines: the lobby
// file one writes is the other's to join, and their peers meet on loopback.
TEST(OnlineProcesses, TwoProcessesShareTheLobbyFolderAndTalkOverLoopback) {
    ScopedOnlineFolder folder;
    Machine owner("owner-machine");
    // The lobby exists before the fork, so the child inherits its id as a plain value and only has
    // to open the shared file.
    const uint64_t lobby = owner.CreateLobby();
    ASSERT_NE(lobby, 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit runs no destructors, which keeps the child from tearing down its copies of the folder
    // and the owner while the parent still uses them. It also stops the child from going on with
    // the test.
    if (child == 0) ::_exit(RunChildMachine(lobby, owner.client.UserId()));
    std::vector<std::string> got;
    const bool heard = PumpUntil(
        [&] {
            owner.client.RunCallbacks();
            // Goes through all requests heard so far in each round, so one that has just arrived
            // is accepted before the packets are read.
            for (const auto& r : owner.heard.sessionRequests) owner.Peers().AcceptP2PSessionWithUser(r.remoteId);
            uint32_t size = 0;
            while (owner.Peers().IsP2PPacketAvailable(&size)) {
                // Zeroed and larger than the longest message, "three" with its closing zero, so it
                // can be taken as a string.
                char buffer[16] = {};
                uint64_t sender = 0;
                owner.Peers().ReadP2PPacket(buffer, sizeof buffer, &size, &sender);
                got.emplace_back(buffer);
                // Answers exactly once, when the third message is in. `sender` is taken from the
                // packet just read, and 4 bytes are "bye" and its zero.
                if (got.size() == 3) owner.Peers().SendP2PPacket(sender, "bye", 4, stm::P2PSend::kReliable);
            }
        },
        [&] { return got.size() >= 3; }, 10000);
    // The answer has to leave before the child can end.
    PumpUntil([&] { owner.client.RunCallbacks(); }, [] { return false; }, 200);
    int status = 0;
    // The child is collected before `heard` is checked, so a failed exchange doesn't leave it
    // behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(heard);
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
    // The exit code means something only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(owner.heard.chatUpdates.empty());
    EXPECT_EQ(owner.heard.chatUpdates[0].stateChange, stm::kMemberEntered);
    EXPECT_EQ(owner.heard.chatUpdates[0].changedId, stm::UserIdForName("child-machine"));
}

}  // namespace
