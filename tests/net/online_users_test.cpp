// The local users and the achievements: which player slot a pad or user
// index belongs to, and unlocking through the online layer's stats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/achievements.h"
#include "net/network_manager.h"
#include "platform/online/online_hub.h"
#include "platform/online/user_storage.h"

namespace fs = std::filesystem;

namespace {

// The players the hooks show: their user indexes and instances.
std::vector<int32_t> g_userIndexes;
// May be shorter than the user index list: InstallPlayers({0, 1}) leaves it empty, and both
// players then have a null instance.
std::vector<Instance*> g_instances;

// Replaces both lists and installs hooks that read them on each call. An empty user index list
// means no players; an index out of range gives user -1 or a null instance.
void InstallPlayers(std::vector<int32_t> userIndexes, std::vector<Instance*> instances = {}) {
    g_userIndexes = std::move(userIndexes);
    g_instances = std::move(instances);
    NetPlayerListHooks hooks;
    hooks.count = [] { return static_cast<int32_t>(g_userIndexes.size()); };
    hooks.userIndex = [](int32_t i) { return i >= 0 && i < static_cast<int32_t>(g_userIndexes.size()) ? g_userIndexes[i] : -1; };
    hooks.instance = [](int32_t i) -> Instance* {
        return i >= 0 && i < static_cast<int32_t>(g_instances.size()) ? g_instances[i] : nullptr;
    };
    NET_SetPlayerListHooks(hooks);
}

// Gives each test an empty data folder, a current client named giver, no players and no
// achievement counts. The network manager is left to the tests, as several check behaviour before
// it exists.
class OnlineUsers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        online = fs::temp_directory_path() / ("vemra-users-" + std::to_string(::getpid()));
        // Stats files left by an earlier run would make an achievement look already unlocked.
        fs::remove_all(online);
        ::setenv("XDG_DATA_HOME", online.c_str(), 1);
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        ACHIEVEMENT_ResetCounts();
        ACHIEVEMENT_SetUnlockSound([] {});
        InstallPlayers({});
    }
    // The hooks, the sound and the manager are global, so each is undone here, including in tests
    // that never set it.
    void TearDown() override {
        DestroyNetworkManager();
        current.reset();
        NET_SetPlayerListHooks(NetPlayerListHooks{});
        NET_SetPlayerPadQuery(nullptr);
        ACHIEVEMENT_SetUnlockSound(nullptr);
        fs::remove_all(online);
    }
    fs::path online;
    stm::OnlineClient self{"giver"};
    stm::OnlineClient partner{"partner"};
    // Refers to self and is declared after it, so it is also destroyed first.
    std::unique_ptr<stm::ScopedCurrentClient> current;
};

TEST_F(OnlineUsers, PadEntriesHaveNoUserUntilSetUpAndAPadAssignmentResetsThem) {
    UserManagerPC users;
    for (int32_t pad = 0; pad < UserManager::kMaxPads; ++pad) {
        EXPECT_EQ(users.PadEntry(pad).userIndex, 255) << pad;
        EXPECT_EQ(users.PadEntry(pad).state, 0) << pad;
    }
    EXPECT_EQ(users.MainUserIndex(), 255);
    // After these three calls each pad has state 9 and first flag 1, but user 1 belongs to pad 2
    // alone.
    users.SetUp(-1, 0);
    users.SetPadEntryFlags(1);
    users.SetLocalUser(2, 1);
    for (int32_t pad = 0; pad < UserManager::kMaxPads; ++pad) {
        EXPECT_EQ(users.PadEntry(pad).state, 9) << pad;
        EXPECT_EQ(users.PadEntry(pad).flags[0], 1) << pad;
    }
    EXPECT_EQ(users.PadEntry(2).userIndex, 1);
    EXPECT_TRUE(users.AssignPads(2, 4)) << "never refused here";
    // The assignment replaces user 1 on pad 2 with 2 and brings the flag set above back to 0.
    EXPECT_EQ(users.PadEntry(2).userIndex, 2);
    EXPECT_EQ(users.PadEntry(0).flags[0], 0);
    users.MainUserIdSet(3);
    EXPECT_EQ(users.MainUserIndex(), 3);
    // The same call with 3 is kept by the PC class, but the base class reports 0.
    UserManager base;
    base.MainUserIdSet(3);
    EXPECT_EQ(base.MainUserIndex(), 0) << "the base stores 0";
}

TEST_F(OnlineUsers, PadsAndUsersMapToPlayerSlotsOfflineAndOnline) {
    UserManagerPC users;
    // Offline: slot n plays pad n (slots 0-3), no player carries a user.
    EXPECT_EQ(users.ControllerToPlayerSlot(2), 2);
    EXPECT_EQ(users.ControllerToPlayerSlot(7), -1) << "a pad no slot uses";
    // Slots 3 and 1 both play pad 5: slot 3 is tested first.
    NET_SetPlayerPadQuery([](int32_t slot) { return slot == 1 || slot == 3 ? 5 : -1; });
    // Both slots answer 5, so getting 3 and not 1 pins the search order.
    EXPECT_EQ(users.ControllerToPlayerSlot(5), 3);
    NET_SetPlayerPadQuery(nullptr);

    // The second player carries user 1: the pad maps through that player.
    InstallPlayers({0, 1});
    int32_t player = -1;
    EXPECT_TRUE(users.HasLocalPlayer(&player, 1));
    EXPECT_EQ(player, 1);
    // User 3 is carried by neither installed player, so the lookup fails.
    EXPECT_FALSE(users.HasLocalPlayer(&player, 3));
    EXPECT_EQ(users.PlayerSlotForUser(1), 1);
    EXPECT_EQ(users.UserToPlayerSlot(1), 1);
    EXPECT_EQ(users.ControllerToPlayerSlot(1), 1);

    // Online, this machine's player on character slot 1: 0 and 1 swap.
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, false, 1);
    ASSERT_NE(net->GetLocalPlayer(0), nullptr);
    // The expected values follow the character slot the session gave: on slot 1, indexes 0, 1, 2
    // map to 1, 0, 0; otherwise they map to themselves.
    const bool slotOne = net->GetLocalPlayer(0)->GetCharacterSlot() == 1;
    const struct {
        int32_t index, expected;
    } online[] = {{0, slotOne ? 1 : 0}, {1, slotOne ? 0 : 1}, {2, slotOne ? 0 : 2}};
    for (const auto& c : online) EXPECT_EQ(users.UserToPlayerSlot(c.index), c.expected) << c.index;
    // With no players listed, pad 2 gave slot 2 offline through the fallback; in a session that
    // fallback is not used and the answer is -1.
    InstallPlayers({});
    EXPECT_EQ(users.PlayerSlotForUser(2), -1) << "in a session an unmapped user has no slot";
    EXPECT_EQ(users.ControllerToPlayerSlot(2), -1);
}

TEST_F(OnlineUsers, AnAchievementUnlocksOnceAndIsKeptInTheUsersStatsFile) {
    static int32_t sounds = 0;
    // The static initializer runs just once per process, so a repeated run needs this reset.
    sounds = 0;
    ACHIEVEMENT_SetUnlockSound([] { ++sounds; });
    // The client is already current here, so the refusal comes from the missing manager.
    EXPECT_FALSE(ACHIEVEMENT_GiveAchievement(nullptr, 2)) << "no network manager: not logged on";
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    EXPECT_TRUE(ACHIEVEMENT_GiveAchievement(nullptr, 2));
    EXPECT_EQ(sounds, 1);
    EXPECT_TRUE(ACHIEVEMENT_GiveAchievement(nullptr, 2)) << "already achieved";
    EXPECT_EQ(sounds, 1) << "no second sound";
    // This call takes a zero-based index, two below the achievement id: index 11 is
    // ACHIEVEMENT_13, as id 2 is index 0.
    EXPECT_TRUE(PCAchievements::UnlockAchievement(11));
    EXPECT_EQ(stm::ReadStatsFile(self.UserId()), (std::set<std::string>{"ACHIEVEMENT_02", "ACHIEVEMENT_13"}));
    // A fresh client of the same user reads what was stored.
    stm::OnlineClient again{"giver"};
    bool achieved = false;
    ASSERT_TRUE(again.UserStats().GetAchievement("ACHIEVEMENT_13", &achieved));
    EXPECT_TRUE(achieved);

    // Id 3 is valid and not yet unlocked, so signing off is what refuses it. Signing on again
    // makes the refusals below depend on the id alone.
    self.User().SetLoggedOn(false);
    EXPECT_FALSE(ACHIEVEMENT_GiveAchievement(nullptr, 3)) << "signed off";
    self.User().SetLoggedOn(true);
    // Ids from scripts and packets outside 2-13 index nothing.
    for (int32_t id : {-1, 0, 1, 14, 0x7FFFFFFF}) EXPECT_FALSE(ACHIEVEMENT_GiveAchievement(nullptr, id)) << id;
    // Indexes 0 to 11 are valid, so these two lie just outside either end.
    for (int32_t index : {-1, 12}) EXPECT_FALSE(PCAchievements::UnlockAchievement(index)) << index;
    // One sound for id 2 and one for index 11; repeats and refusals add none.
    EXPECT_EQ(sounds, 2);
}

TEST_F(OnlineUsers, ASharedAchievementUnlocksOnBothMachinesAndAnotherOnlyOnTheGivers) {
    INSTANCE_InitPool();
    Instance* hero = INSTANCE_Alloc();
    ASSERT_NE(hero, nullptr);
    InstanceNetworkController controller;
    controller.networkId = 0x0321;
    // The controller is a local that the pooled instance merely points to, so the pointer is
    // cleared before the instance goes back to the pool.
    hero->netController = &controller;
    InstallPlayers({0}, {hero});
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    // Empties the queue of whatever the session start sent, so the first case sees its own
    // packets.
    net->TakeSentPackets();

    const struct {
        int32_t id;
        bool shared;
    } cases[] = {{7, true}, {9, true}, {11, true}, {12, true}, {8, false}, {13, false}};
    for (const auto& c : cases) {
        // Names carry two digits: 7 becomes ACHIEVEMENT_07 and 11 stays ACHIEVEMENT_11.
        const std::string name = std::string("ACHIEVEMENT_") + (c.id < 10 ? "0" : "") + std::to_string(c.id);
        EXPECT_TRUE(NtAchievement_Give(c.id, 0)) << c.id;
        // This list owns the packets; the raw pointer found below is valid until the iteration
        // ends.
        std::vector<std::unique_ptr<Packet>> sent = net->TakeSentPackets();
        AchievementPacket* packet = nullptr;
        for (const auto& p : sent)
            if (auto* a = dynamic_cast<AchievementPacket*>(p.get())) packet = a;
        // For 8 and 13 no packet may go out, yet the giver's own stats file must still gain them.
        ASSERT_EQ(packet != nullptr, c.shared) << c.id;
        EXPECT_EQ(stm::ReadStatsFile(self.UserId()).count(name), 1u) << c.id;
        if (packet == nullptr) continue;
        EXPECT_EQ(packet->NetworkId(), 0x0321);
        EXPECT_EQ(packet->Achievement(), c.id);
        // The partner's machine gives what the packet names to its own user.
        stm::ScopedCurrentClient onPartner(&partner);
        // With the partner's client current, the unlock lands in the partner's file. The scope
        // ends with the iteration, so the next case gives to the first user again.
        ACHIEVEMENT_GiveAchievement(nullptr, packet->Achievement());
        EXPECT_EQ(stm::ReadStatsFile(partner.UserId()).count(name), 1u) << c.id;
    }
    // Ids 7, 9, 11 and 12 were sent; 8 and 13 must be absent.
    const std::set<std::string> partnerHas = stm::ReadStatsFile(partner.UserId());
    EXPECT_EQ(partnerHas.size(), 4u) << "only the shared ones";
    // A player without a network controller tells nobody.
    hero->netController = nullptr;
    // Giving still succeeds without a controller, though 7 is a shared id; just the packet is left
    // out.
    EXPECT_TRUE(NtAchievement_Give(7, 0));
    for (const auto& p : net->TakeSentPackets()) EXPECT_EQ(dynamic_cast<AchievementPacket*>(p.get()), nullptr);
    INSTANCE_ReturnToPool(hero);
}

}  // namespace
