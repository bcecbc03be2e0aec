// The join-in-progress transfer through the loopback network: the host's save
// buffer in chunks, the partner taking it only once it reached the level start,
// and a damaged transfer refused without touching the partner's buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "frame/join_in_progress.h"
#include "data/save/save_buffer.h"
#include "game/player/player_slots.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/controller_announce_packets.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "objects/uber/uber_object.h"
#include "platform/os/clock.h"
#include "support/test_players.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_pool.h"
#include "support/net_delivery.h"

namespace {

constexpr uint32_t kSection0 = kSaveProgressOffset + 560;
constexpr uint32_t kSection1 = kSaveProgressOffset + 696;

class JoinInProgress : public ::testing::Test {
protected:
    void SetUp() override {
        // The partner's reload shows its loading frames against this clock.
        qel::SetTestClockMicroseconds(0);
        CreateSaveBuffers();
        NET_InstallJoinInProgressHandlers();
        NET_ResetJoinInProgress();
        PLAYER_GetSlotTable().Reset();
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "obn_1_aa_beginning");
        network = CreateNetworkManager();
    }
    void TearDown() override {
        DestroyNetworkManager();
        NET_ResetJoinInProgress();
        BufferHeaderPacket::s_receiveHandler = nullptr;
        CurrentBufferPacket::s_receiveHandler = nullptr;
        SaveBufferResponsePacket::s_announceControllers = nullptr;
        PLAYER_GetSlotTable().Reset();
        DestroySaveBuffers();
        gGT.levelName[0] = '\0';
        qel::ClearTestClock();
    }
    // What the host sends its joining partner.
    std::vector<std::unique_ptr<Packet>> HostSends() {
        network->SetSession(true, true, 1);
        network->SetLoadingSaveGame(true);
        NetworkManager_SendJoinInProgressPackets(network);
        return network->TakeSentPackets();
    }
    // The same manager now plays the joining partner.
    void BecomeClient() {
        network->SetSession(true, false, 1);
        network->SetLoadingSaveGame(false);
    }
    static std::vector<uint8_t> Copy(const uint8_t* buffer) { return {buffer, buffer + kSaveBufferSize}; }

    NetworkManagerPC* network = nullptr;
};

TEST_F(JoinInProgress, TheHostSendsCharactersHeaderStickyRegionAndRecordsInChunks) {
    PLAYER_GetSlotTable().Get(0)->character = 90;
    PLAYER_GetSlotTable().Get(1)->character = 91;
    std::vector<std::unique_ptr<Packet>> sent = HostSends();
    EXPECT_FALSE(network->CreationSendsAllowed());
    EXPECT_FALSE(network->GetLoadingSaveGame());

    std::vector<const CharacterPacket*> characters;
    const BufferHeaderPacket* header = nullptr;
    std::vector<const CurrentBufferPacket*> sticky;
    std::vector<const CurrentBufferPacket*> records;
    bool stickyDone = false;
    for (const std::unique_ptr<Packet>& p : sent) {
        if (auto* c = dynamic_cast<const CharacterPacket*>(p.get())) characters.push_back(c);
        if (auto* h = dynamic_cast<const BufferHeaderPacket*>(p.get())) header = h;
        if (auto* chunk = dynamic_cast<const CurrentBufferPacket*>(p.get())) {
            (stickyDone ? records : sticky).push_back(chunk);
            stickyDone |= chunk->Phase() == CurrentBufferPacket::kPhaseStickyDone;
        }
    }
    ASSERT_EQ(characters.size(), 2u);
    EXPECT_EQ(characters[0]->ObjectId(), 90);
    EXPECT_TRUE(characters[0]->Own());
    EXPECT_EQ(characters[1]->ObjectId(), 91);
    EXPECT_FALSE(characters[1]->Own());
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->LevelName(), "obn_1_aa_beginning");
    EXPECT_FALSE(header->NoResponse());

    // The sticky region: 68 chunks of 630 bytes and one of 184, counted from
    // the progression record.
    ASSERT_EQ(sticky.size(), 69u);
    for (size_t i = 0; i < sticky.size(); ++i) {
        EXPECT_EQ(sticky[i]->Offset(), kSaveUsedOffset - kSaveProgressOffset + 630 * i);
        EXPECT_EQ(sticky[i]->Length(), i + 1 < sticky.size() ? 630u : 184u);
        EXPECT_EQ(sticky[i]->Phase(), i + 1 < sticky.size() ? 0 : 1);
    }
    // The records from the progression record to the used end, from offset 0.
    const uint8_t* saved = SAVE_GetCommittedBuffer();
    uint32_t used;
    std::memcpy(&used, saved + kSaveUsedOffset, 4);
    EXPECT_EQ(header->RecordBytes(), used - kSaveProgressOffset);
    uint32_t next = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->Offset(), next);
        EXPECT_LE(records[i]->Length(), 630u);
        EXPECT_EQ(0, std::memcmp(records[i]->Bytes(), saved + kSaveProgressOffset + next, records[i]->Length()));
        EXPECT_EQ(records[i]->Phase(), i + 1 < records.size() ? 0 : 2);
        next += records[i]->Length();
    }
    EXPECT_EQ(next, header->RecordBytes());

    // A client, or a host without a partner, sends nothing.
    for (const auto& [host, remote] : {std::pair{false, 1}, std::pair{true, 0}}) {
        network->SetSession(true, host, remote);
        NetworkManager_SendJoinInProgressPackets(network);
        EXPECT_TRUE(network->TakeSentPackets().empty());
    }
}

// The partner stages the chunks, keeps the last one waiting until it reached
// the level start, then takes the host's state with the players' sections
// swapped, signals ready and answers; the host's ready signal follows.
TEST_F(JoinInProgress, ThePartnerTakesTheBufferOnceAtTheLevelStartAndBothSignalReady) {
    uint8_t* committed = SAVE_GetCommittedBuffer();
    committed[kSection0] = 0xA1;
    committed[kSection1] = 0xB2;
    std::vector<std::unique_ptr<Packet>> sent = HostSends();

    BecomeClient();
    // The partner's own state differs before the transfer.
    SAVE_GetWorkingBuffer()[kSection0] = 0x11;
    committed[kSection0] = 0x11;
    committed[kSection1] = 0x22;
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "elsewhere");
    EXPECT_FALSE(network->ExtraDataFlag());
    for (std::unique_ptr<Packet>& p : sent) NET_Deliver(*p);
    EXPECT_TRUE(network->ExtraDataFlag()) << "the sticky region's last chunk lets the level load go on";
    EXPECT_TRUE(network->IsJoiningInProgress());
    EXPECT_STREQ(gGT.levelName, "obn_1_aa_beginning");
    EXPECT_NE(NET_ExpectedBufferBytes(), 0u);
    // Not at the level start yet: the last chunk waits, nothing is taken;
    // the level load on the way there (which empties the retry list) keeps it.
    EXPECT_EQ(SAVE_GetWorkingBuffer()[kSection0], 0x11);
    EXPECT_TRUE(network->TakeSentPackets().empty());
    network->Update();
    NET_TakeWaitingTransfer();
    network->ResetReadyStateAndRetryList();
    EXPECT_EQ(SAVE_GetWorkingBuffer()[kSection0], 0x11);
    EXPECT_TRUE(network->TakeSentPackets().empty());

    network->SetLevelStart(true);
    NET_TakeWaitingTransfer();
    EXPECT_EQ(NET_ExpectedBufferBytes(), 0u);
    EXPECT_EQ(SAVE_GetWorkingBuffer()[kSection0], 0xB2);
    EXPECT_EQ(SAVE_GetWorkingBuffer()[kSection1], 0xA1);
    EXPECT_EQ(committed[kSection0], 0xB2);
    EXPECT_TRUE(network->GetLoadingSaveGame());
    std::vector<std::unique_ptr<Packet>> answer = network->TakeSentPackets();
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_NE(dynamic_cast<const LevelLoadSyncPacket*>(answer[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const SaveBufferResponsePacket*>(answer[1].get()), nullptr);

    // The host, answered, sends again and gives its own ready signal.
    network->SetSession(true, true, 1);
    network->DisallowCreationPacketSends();
    network->DisallowSends();
    NET_Deliver(*answer[1]);
    EXPECT_TRUE(network->CreationSendsAllowed());
    EXPECT_TRUE(network->SendsAllowed());
    std::vector<std::unique_ptr<Packet>> ready = network->TakeSentPackets();
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_NE(dynamic_cast<const LevelLoadSyncPacket*>(ready[0].get()), nullptr);
}

// Once the partner has the buffer, the host announces every controller again
// before its ready signal: a character with its object, anything else with its
// intro, the entered states of an uber object's sections; characters and
// enemies send a full position next.
TEST_F(JoinInProgress, TheAnsweredHostAnnouncesItsControllersAgainBeforeItsReadySignal) {
    test_players::SetPlayers(1);
    ObjectTrackerEntry characterObject{};
    characterObject.objectId = 42;
    Instance character, enemy, composite, section0, section1;
    INSTANCE_EnsureExtraBlock(&character)->player = PlayerManager::GetPlayer(0);
    character.object = &characterObject;
    enemy.introUniqueID = 700;
    composite.introUniqueID = 701;
    section0.serial = 5;
    section1.serial = 6;
    UberObjectComposite record;
    record.sectionCount = 3;   // the third section is gone
    record.sections[0].Set(&section0);
    record.sections[1].Set(&section1);
    UBEROBJECT_Attach(&composite, &record);
    UberObjectSection state0, state1;
    state1.state = 2;
    UBEROBJECT_Attach(&section0, &state0);   // never entered a state: not sent
    UBEROBJECT_Attach(&section1, &state1);
    static const Instance* s_enemy = nullptr;
    s_enemy = &enemy;
    INSTANCE_SetClassIndexFunction([](const Instance* i) { return i == s_enemy ? kObjectClassEnemyRow : -1; });

    network->SetSession(true, true, 1);
    InstanceNetworkController* characterController = network->CreateLocalController(&character, ControllerCreationData{});
    InstanceNetworkController* enemyController = network->CreateAILocalController(&enemy, ControllerCreationData{});
    InstanceNetworkController* compositeController = network->CreateLocalController(&composite, ControllerCreationData{});
    ASSERT_TRUE(characterController && enemyController && compositeController);
    network->TakeSentPackets();   // their creation packets
    network->DisallowSends();
    NET_Deliver(SaveBufferResponsePacket());
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 5u);
    const auto* c = dynamic_cast<const CreationPacket*>(sent[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->NetworkId(), characterController->networkId);
    EXPECT_EQ(c->ObjectId(), 42);
    const auto* e = dynamic_cast<const CreateRemoteControllerPacket*>(sent[1].get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NetworkId(), enemyController->networkId);
    EXPECT_EQ(e->IntroUniqueId(), 700u);
    const auto* u = dynamic_cast<const CreateRemoteControllerPacket*>(sent[2].get());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->IntroUniqueId(), 701u);
    const auto* s1 = dynamic_cast<const UberObjectEnterStatePacket*>(sent[3].get());
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->NetworkId(), compositeController->networkId);
    EXPECT_EQ(s1->Section(), 1);
    EXPECT_EQ(s1->State(), 2);
    EXPECT_FALSE(s1->ActionFlag());
    EXPECT_NE(dynamic_cast<const LevelLoadSyncPacket*>(sent[4].get()), nullptr);
    EXPECT_TRUE(InstanceLocalController::Cast(characterController)->fullSendNext);
    EXPECT_TRUE(InstanceLocalController::Cast(enemyController)->fullSendNext);
    EXPECT_FALSE(InstanceLocalController::Cast(compositeController)->fullSendNext);
    EXPECT_TRUE(network->SendsAllowed());

    for (Instance* i : {&character, &enemy, &composite}) network->RemoveInstance(i, false);
    INSTANCE_SetClassIndexFunction(nullptr);
    PlayerManager::Destroy();
}

// Whatever is wrong with the transfer, the partner's buffers stay as they were
// and the session fails, so neither machine waits for the other for ever.
TEST_F(JoinInProgress, ADamagedTransferIsRefusedAndLeavesTheBuffersAlone) {
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::unique_ptr<Packet>>& sent);
    };
    const Case cases[] = {
        {"a chunk past the buffer's end",
         [](std::vector<std::unique_ptr<Packet>>& sent) {
             const uint8_t bytes[630] = {};
             sent.insert(sent.begin() + 3, std::make_unique<CurrentBufferPacket>(kSaveBufferSize - 100, bytes, 630, 0));
         }},
        {"more records than the record area holds",
         [](std::vector<std::unique_ptr<Packet>>& sent) {
             const float unit[3] = {};
             sent[2] = std::make_unique<BufferHeaderPacket>("obn_1_aa_beginning", kSaveRecordAreaSize, unit, false);
         }},
        {"a used count that does not match the records",
         [](std::vector<std::unique_ptr<Packet>>& sent) {
             const float unit[3] = {};
             auto* header = dynamic_cast<BufferHeaderPacket*>(sent[2].get());
             sent[2] = std::make_unique<BufferHeaderPacket>("obn_1_aa_beginning", header->RecordBytes() - 4, unit, false);
         }},
        {"a record of size 0",
         [](std::vector<std::unique_ptr<Packet>>& sent) {
             // The first records chunk starts with the progression record's header.
             for (std::unique_ptr<Packet>& p : sent) {
                 auto* chunk = dynamic_cast<CurrentBufferPacket*>(p.get());
                 if (chunk == nullptr || chunk->Offset() != 0) continue;
                 std::vector<uint8_t> bytes(chunk->Bytes(), chunk->Bytes() + chunk->Length());
                 std::memset(bytes.data(), 0, 4);
                 p = std::make_unique<CurrentBufferPacket>(0, bytes.data(), chunk->Length(), chunk->Phase());
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        network->SetErrorState(0);
        std::vector<std::unique_ptr<Packet>> sent = HostSends();
        c.damage(sent);
        BecomeClient();
        network->SetLevelStart(true);
        SAVE_GetWorkingBuffer()[kSection0] = 0x5A;
        const std::vector<uint8_t> working = Copy(SAVE_GetWorkingBuffer());
        const std::vector<uint8_t> committed = Copy(SAVE_GetCommittedBuffer());
        for (std::unique_ptr<Packet>& p : sent) NET_Deliver(*p);
        EXPECT_NE(network->ErrorState(), 0);
        EXPECT_EQ(working, Copy(SAVE_GetWorkingBuffer()));
        EXPECT_EQ(committed, Copy(SAVE_GetCommittedBuffer()));
        for (const std::unique_ptr<Packet>& p : network->TakeSentPackets())
            EXPECT_EQ(dynamic_cast<const LevelLoadSyncPacket*>(p.get()), nullptr);
        NET_ResetJoinInProgress();
    }
}

}  // namespace
