// The player's script class: a script deriving from "playerref" makes
// player objects whose natives read and change the bound player.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "game/player/player_manager.h"
#include "game/combat/health_component.h"
#include "game/player/player_gear_script.h"
#include "game/player/player_ref_script.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_manager.h"
#include "../../objects/native_class_builder.h"
#include "../../script/script_fixture.h"
#include "support/test_players.h"

namespace scripttest {
namespace {

constexpr uint32_t kInstanceClass = 2600, kPlayerRefClass = 2601, kMyPlayer = 2602;

class PlayerRefScript : public ScriptWorld {
protected:
    void SetUp() override {
        PLAYER_RegisterPlayerRefClass();
        ScriptWorld::SetUp();
        datagen::ScriptTypeBuilder mine(kMyPlayer, 7, 1);
        mine.Name("myplayer").PackagePath("test/script/test/test").Base(kPlayerRefClass).Dependency(kPlayerRefClass);
        mine.States({0}).DataSize(4);
        Load({Build(NativeGameClass(kInstanceClass, 1, "instance", 0, 46)),
              Build(NativeGameClass(kPlayerRefClass, 2, "playerref", kInstanceClass, Rows())), Build(mine)});
        test_players::SetPlayers(1);
        test_players::Place(0, &bodies[0]);
        bodies[1].serial = 3;
        bodies[1].position = qel::Vector3(4.0f, 5.0f, 6.0f);
        bodies[0].messageHandler = &Record;
        s_messages.clear();
    }
    void TearDown() override {
        bodies[0].health = nullptr;
        bodies[0].localController = bodies[0].netController = nullptr;
        DestroyNetworkManager();
        PlayerManager::GetPlayer(0)->m_instance = nullptr;
        PlayerManager::Destroy();
        ScriptWorld::TearDown();
    }
    virtual uint16_t Rows() const { return 41; }
    static qel::NsPlayerRef* Make(Instance* bound) {
        qel::ScriptType* t = Type(kMyPlayer);
        auto* object = dynamic_cast<qel::NsPlayerRef*>(
            GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
        if (object != nullptr) object->BindInstance(bound);
        return object;
    }
    static void Call(uint32_t row, qel::ScriptObject* self, std::vector<uint32_t> args, qel::Ref32<void> result = {}) {
        const auto f = qel::GetNativeFunction(Type(kPlayerRefClass)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << row;
        f.immediate(self, static_cast<int32_t>(args.size()), args.data(), result);
    }
    // The native's int result; -99 when it writes none.
    static int32_t CallI(uint32_t row, qel::ScriptObject* self, std::vector<uint32_t> args = {}) {
        auto* cell = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        cell[0] = -99;
        Call(row, self, std::move(args), qel::Ref32<void>(cell));
        const int32_t value = cell[0];
        qel::GetDefaultAllocator()->Free(cell);
        return value;
    }
    static uintptr_t Record(Instance*, int32_t message, uintptr_t data) {
        s_messages.push_back({message, data});
        return message == 520 ? 77 : 0;
    }
    Player* P0() { return PlayerManager::GetPlayer(0); }
    static inline std::vector<std::pair<int32_t, uintptr_t>> s_messages;
    Instance bodies[2];
};

TEST_F(PlayerRefScript, RewardsAndScoreEventsReachTheBoundPlayer) {
    qel::NsPlayerRef* self = Make(&bodies[0]);
    qel::NsPlayerRef* at = Make(&bodies[1]);
    ASSERT_NE(self, nullptr);
    ASSERT_NE(at, nullptr);
    PlayerScore& score = PlayerManager::GetPlayer(0)->m_score;
    Call(13, self, {30u, qel::ArenaOffsetOf(at)});
    EXPECT_EQ(score.score, 30u);
    EXPECT_EQ(score.rewardCount, 1);

    class Fixed final : public qel::IAnchor {
    public:
        IAnchor* Clone() const override { return new Fixed(*this); }
        void GetPosition(qel::Vector3& out) const override { out = qel::Vector3(1.0f, 1.0f, 1.0f); }
        void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(); }
        int32_t GetStreamUnitID() const override { return 0; }
        void LinkAttach(Instance*) const override {}
        void WarpAttach(Instance*) const override {}
    };
    auto* anchor = static_cast<NtAnchor*>(qel::GetDefaultAllocator()->Alloc(sizeof(NtAnchor), qel::kMemTagMisc));
    ASSERT_NE(anchor, nullptr);
    anchor->holder = qel::Ref32<AnchorRef>();
    anchor->Set(new Fixed);
    Call(14, self, {12u, qel::ArenaOffsetOf(anchor)});
    EXPECT_EQ(score.score, 42u);
    EXPECT_EQ(score.rewardCount, 2);
    anchor->Set(nullptr);
    qel::GetDefaultAllocator()->Free(anchor);

    // An object bound to no player, or a reward at no instance, pays nothing.
    qel::NsPlayerRef* nobody = Make(&bodies[1]);
    Call(13, nobody, {30u, qel::ArenaOffsetOf(at)});
    Call(13, self, {30u, 0u});
    EXPECT_EQ(score.score, 42u);
}


// Natives 0, 1 and 5 read the health component; a player without one, or an
// object bound to no player, answers 0, 0 and 1, and a maximum of 0 gives 0.
TEST_F(PlayerRefScript, HealthNativesReadTheComponentAndAnswerDefaultsWithoutOne) {
    qel::NsPlayerRef* self = Make(&bodies[0]);
    qel::NsPlayerRef* nobody = Make(&bodies[1]);
    qel::HealthComponent health;
    struct Case {
        int32_t current, maximum;
        bool component;
        int32_t native0, native1, native5;
    } cases[] = {{100, 100, true, 100, 100, 100}, {50, 100, true, 50, 50, 100}, {33, 99, true, 33, 33, 99},
                 {0, 0, true, 0, 0, 0},           {7, 10, false, 0, 0, 1}};
    for (const Case& c : cases) {
        health.m_health = c.current;
        health.m_maximum = c.maximum;
        bodies[0].health = c.component ? &health : nullptr;
        EXPECT_EQ(CallI(0, self), c.native0) << c.current << "/" << c.maximum;
        EXPECT_EQ(CallI(1, self), c.native1) << c.current << "/" << c.maximum;
        EXPECT_EQ(CallI(5, self), c.native5) << c.current << "/" << c.maximum;
    }
    bodies[1].health = &health;
    EXPECT_EQ(CallI(0, nobody), 0);
    EXPECT_EQ(CallI(5, nobody), 1);
    EXPECT_EQ(CallI(6, nobody), 1);
    bodies[1].health = nullptr;
}

// Native 2 damages through the component (nothing without one), 3 leaves a
// damage-over-time record that blocks repeats for its seconds, 4 removes the
// first record of that source and key.
TEST_F(PlayerRefScript, DamageNativesGoThroughTheHealthComponent) {
    qel::NsPlayerRef* self = Make(&bodies[0]);
    qel::NsPlayerRef* source = Make(&bodies[1]);
    const uint32_t from = qel::ArenaOffsetOf(source);
    Call(2, self, {from, 10, 3});   // no component: nothing happens
    qel::HealthData data;
    data.initial = data.maximum = 100;
    qel::HealthComponent health;
    health.Init(&bodies[0], &data);
    bodies[0].health = &health;
    Call(2, self, {from, 10, 3});
    EXPECT_EQ(health.m_health, 90);
    float seconds = 2.5f;
    uint32_t secondsWord;
    std::memcpy(&secondsWord, &seconds, 4);
    Call(3, self, {from, 4, 6, secondsWord});
    ASSERT_GE(health.Damages().Count(), 1);
    const qel::DamageRecord& last = health.Damages()[health.Damages().Count() - 1];
    EXPECT_EQ(last.mode, qel::kDamageModeOverTime);
    EXPECT_EQ(last.damageType, 6);
    const int32_t before = health.Damages().Count();
    Call(4, self, {from, 5});   // another key: kept
    EXPECT_EQ(health.Damages().Count(), before);
    Call(4, self, {from, 6});
    EXPECT_EQ(health.Damages().Count(), before - 1);
}

// Natives 31-33 kill the player with limbo types 0, 9 and 11 (Fire and
// Poison with their animation events) and send one LimboPacket each; a
// partner's replica is left alone, and neither it nor a reward on it sends
// anything.
TEST_F(PlayerRefScript, LimboNativesKillAndTellThePartnerOnceAndSkipReplicas) {
    qel::NsPlayerRef* self = Make(&bodies[0]);
    qel::NsPlayerRef* at = Make(&bodies[1]);
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    InstanceNetworkController remote;
    remote.networkId = 0x0321;
    bodies[0].netController = &remote;
    Call(31, self, {});
    Call(13, self, {30u, qel::ArenaOffsetOf(at)});
    EXPECT_TRUE(s_messages.empty());
    EXPECT_EQ(P0()->m_score.score, 0u);
    EXPECT_TRUE(net->TakeSentPackets().empty());
    bodies[0].netController = nullptr;

    InstanceNetworkController local;
    local.networkId = 0x0456;
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    bodies[0].localController = &local;
    struct Case {
        uint32_t row;
        uint8_t type;
        int32_t animEvent;
    } cases[] = {{31, 0, -1}, {32, 9, 144}, {33, 11, 145}};
    for (const Case& c : cases) {
        P0()->animEvents.Clear();
        s_messages.clear();
        Call(c.row, self, {});
        const auto sent = net->TakeSentPackets();
        ASSERT_EQ(sent.size(), 1u) << c.row;
        const auto* limbo = dynamic_cast<const LimboPacket*>(sent[0].get());
        ASSERT_NE(limbo, nullptr);
        EXPECT_EQ(limbo->NetworkId(), 0x0456);
        EXPECT_EQ(limbo->Type(), c.type);
        int32_t killed = 0;
        for (const auto& m : s_messages) killed += m.first == 89 ? 1 : 0;
        EXPECT_EQ(killed, 1) << c.row;
        bool fired = false;
        for (int32_t i = 0; i < P0()->animEvents.Count(); ++i) fired |= P0()->animEvents[i].event == c.animEvent;
        EXPECT_EQ(fired, c.animEvent >= 0) << c.row;
    }
}

// The small state natives read and write the bound player: 7 and 8 post the
// release messages, 11 answers message 520, 30 the index, 34 the out-of-play
// bits, 35 stores the tuning float, 38 its byte flag, 40 the aim mode, 12 the
// anchor target, 16-20 raise base levels.
TEST_F(PlayerRefScript, StateNativesReadAndWriteTheBoundPlayer) {
    qel::NsPlayerRef* self = Make(&bodies[0]);
    qel::NsPlayerRef* nobody = Make(&bodies[1]);
    Call(7, self, {});
    Call(8, self, {});
    ASSERT_EQ(s_messages.size(), 2u);
    EXPECT_EQ(s_messages[0], (std::pair<int32_t, uintptr_t>{269, 11}));
    EXPECT_EQ(s_messages[1], (std::pair<int32_t, uintptr_t>{262, 11}));
    EXPECT_EQ(CallI(11, self), 77);
    EXPECT_EQ(CallI(11, Make(nullptr)), 0);
    EXPECT_EQ(CallI(30, self), 0);
    EXPECT_EQ(CallI(30, nobody), -1);
    P0()->m_flags = 0;
    EXPECT_EQ(CallI(34, self) & 0xFF, 0);
    P0()->m_flags = 0x100;
    EXPECT_EQ(CallI(34, self) & 0xFF, 1);
    P0()->m_flags = 0;
    float value = 0.75f;
    uint32_t word;
    std::memcpy(&word, &value, 4);
    Call(35, self, {word});
    EXPECT_FLOAT_EQ(P0()->tuningFloat, 0.75f);
    P0()->byteFlag = 1;
    EXPECT_EQ(CallI(38, self) & 0xFF, 1);
    P0()->m_aimMode = 3;
    EXPECT_EQ(CallI(40, self), 3);
    for (uint32_t row = 16; row <= 20; ++row) Call(row, self, {});
    EXPECT_EQ(P0()->m_ammo.base[2], 1);
    EXPECT_EQ(P0()->m_ammo.base[0], 1);
    EXPECT_EQ(P0()->m_ammo.base[1], 1);
    EXPECT_EQ(P0()->m_ammo.base[4], 2);
    Call(12, self, {0u});   // no anchor: nothing
    EXPECT_FLOAT_EQ(P0()->anchorTarget.x, 0.0f);
}

// Binding caches the function-table entries 1-35 and 38-40 and leaves the
// ones a shorter table does not have empty; events the type lacks stay
// uncached.
TEST_F(PlayerRefScript, BindingCachesOnlyTheEntriesTheTableHas) {
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::CachedEntry(0), nullptr);
    EXPECT_NE(qel::NsPlayerRef_ScriptType::CachedEntry(1), nullptr);
    EXPECT_NE(qel::NsPlayerRef_ScriptType::CachedEntry(35), nullptr);
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::CachedEntry(36), nullptr);
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::CachedEntry(37), nullptr);
    EXPECT_NE(qel::NsPlayerRef_ScriptType::CachedEntry(40), nullptr);
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::CachedEntry(41), nullptr);
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::Events().Get(507), -1);
    EXPECT_EQ(qel::NsPlayerRef_ScriptType::Events().Get(521), -1);
}

// An upgrade hands its {key, value} entries to two script arrays (emptied
// first, also when it has no list) and applies its modifiers to one player
// or, for -1, to every player; a slot answers its list number.
TEST_F(PlayerRefScript, UpgradesListTheirEntriesAndApplyToTheirPlayers) {
    qel::ScriptTypeSpec word{};
    word.kindWord = qel::kKindInt;
    qel::ScriptDynArrayImpl keys(word), values(word);
    const uint8_t stale[4] = {9, 0, 0, 0};
    keys.Push(stale);
    values.Push(stale);
    NtPlayerUpgrade none;
    PlayerUpgrade_GetEntries(none, &keys, &values);
    EXPECT_EQ(keys.GetCount(), 0u);
    EXPECT_EQ(values.GetCount(), 0u);

    auto* rows = static_cast<PlayerAmmoModifier*>(qel::GetDefaultAllocator()->Alloc(2 * sizeof(PlayerAmmoModifier), qel::kMemTagMisc));
    auto* list = static_cast<PlayerUpgradeList*>(qel::GetDefaultAllocator()->Alloc(sizeof(PlayerUpgradeList), qel::kMemTagMisc));
    rows[0] = {0, 2};
    rows[1] = {2, 3};
    list->count = 2;
    list->rows = qel::Ref32<PlayerAmmoModifier>(rows);
    NtPlayerUpgrade upgrade;
    upgrade.list = qel::Ref32<PlayerUpgradeList>(list);
    PlayerUpgrade_GetEntries(upgrade, &keys, &values);
    ASSERT_EQ(keys.GetCount(), 2u);
    ASSERT_EQ(values.GetCount(), 2u);
    int32_t k1 = 0, v1 = 0;
    std::memcpy(&k1, keys.At(1), 4);
    std::memcpy(&v1, values.At(1), 4);
    EXPECT_EQ(k1, 2);
    EXPECT_EQ(v1, 3);

    const int32_t before = P0()->m_ammo.base[2];
    upgrade.Apply(1);   // no player 1: nothing
    EXPECT_EQ(P0()->m_ammo.base[2], before);
    upgrade.Apply(0);
    EXPECT_EQ(P0()->m_ammo.base[2], before + 3);
    upgrade.Apply(-1);
    EXPECT_EQ(P0()->m_ammo.base[2], before + 6);
    qel::GetDefaultAllocator()->Free(list);
    qel::GetDefaultAllocator()->Free(rows);

    NtInvSlot slot;
    slot.list = 5;
    EXPECT_EQ(InvSlot_GetIndex(slot), 5);
}

class ShortPlayerRefScript : public PlayerRefScript {
protected:
    uint16_t Rows() const override { return 20; }
};

TEST_F(ShortPlayerRefScript, AShortTableCachesOnlyWhatItHas) {
    EXPECT_NE(qel::NsPlayerRef_ScriptType::CachedEntry(19), nullptr);
    for (uint32_t n = 20; n < qel::NsPlayerRef_ScriptType::kCachedEntries; ++n)
        EXPECT_EQ(qel::NsPlayerRef_ScriptType::CachedEntry(n), nullptr) << n;
    // Natives past the table are not bound, and the ones it has still work.
    qel::NsPlayerRef* self = Make(&bodies[0]);
    EXPECT_EQ(CallI(5, self), 1);
}

}  // namespace
}  // namespace scripttest
