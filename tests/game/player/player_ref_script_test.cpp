// The player's script class: a script deriving from "playerref" makes
// player objects whose natives 13 and 14 reward the bound player.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "game/player/player_manager.h"
#include "game/player/player_ref_script.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "script/native_script_type.h"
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
              Build(NativeGameClass(kPlayerRefClass, 2, "playerref", kInstanceClass, 41)), Build(mine)});
        test_players::SetPlayers(1);
        test_players::Place(0, &bodies[0]);
        bodies[1].serial = 3;
        bodies[1].position = qel::Vector3(4.0f, 5.0f, 6.0f);
    }
    void TearDown() override {
        PlayerManager::GetPlayer(0)->m_instance = nullptr;
        PlayerManager::Destroy();
        ScriptWorld::TearDown();
    }
    static qel::NsPlayerRef* Make(Instance* bound) {
        qel::ScriptType* t = Type(kMyPlayer);
        auto* object = dynamic_cast<qel::NsPlayerRef*>(
            GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
        if (object != nullptr) object->BindInstance(bound);
        return object;
    }
    static void Call(uint32_t row, qel::ScriptObject* self, std::vector<uint32_t> args) {
        const auto f = qel::GetNativeFunction(Type(kPlayerRefClass)->GetImage()->functions.Get()[row].nativeFunction);
        ASSERT_NE(f.immediate, nullptr) << row;
        f.immediate(self, static_cast<int32_t>(args.size()), args.data(), {});
    }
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

}  // namespace
}  // namespace scripttest
