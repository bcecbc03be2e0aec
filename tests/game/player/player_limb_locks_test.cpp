// The player's limb locks: the controllers its set-up makes from the lock
// definitions and where they are cached, the bone controllers it registers
// and takes back, the target rules and the load check of the definitions.
#include "game/player/player_limb_locks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "anim/limb_lock_controller.h"
#include "anim/limb_ik.h"
#include "../../anim/arena_blob.h"
#include "game/player/player_object_check.h"
#include "instance/markup/markup_item.h"
#include "player_motion_fixture.h"

namespace {

PlayerLimbLockDefinition Lock(uint16_t code, int32_t kind, int32_t mode) {
    PlayerLimbLockDefinition d{};
    d.lock.limb = 0;
    d.lock.lockKind = kind;
    d.lock.lockId = code;
    d.lock.releaseId = static_cast<uint16_t>(code + 7);
    d.lock.flags = kLimbLockEnabled | kLimbLockAutoActivate;
    d.targetMode = mode;
    return d;
}

class PlayerLimbLocks : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        BoneControllerPool_Setup();
        instance->anim = AnimComponent::Create(2, instance);
        ASSERT_NE(instance->anim, nullptr);
    }
    void TearDown() override {
        player->FreeLimbLocks();
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerMotionTest::TearDown();
    }
    // The demo player's data with these definitions and a bone table of
    // distinct bones 0-2 (the skeleton has three).
    datagen::PlayerDataSpec With(const std::vector<PlayerLimbLockDefinition>& locks) {
        datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
        spec.lockDefinitions = locks;
        for (int32_t i = 0; i < kPlayerLimbBoneTable; ++i) spec.limbs.bones[i] = static_cast<uint8_t>(i % kBones);
        return spec;
    }
    AnimProcessor* First() { return instance->anim->GetProcessor(0); }
    static int32_t Used() { return GetBoneControllerPool().used; }
};

TEST_F(PlayerLimbLocks, FootCodesDecideBeforeHandKinds) {
    UseData(With({Lock(64, 6, 10), Lock(48, 6, 10), Lock(65, 7, 1), Lock(49, 0, 5), Lock(70, 3, 10)}));
    player->SetupLimbLocks();
    ASSERT_EQ(player->m_limbLockCount, 5);
    ASSERT_NE(player->m_limbLocks, nullptr);
    qel::GenericLimbLockController* const* c = player->m_limbLocks;
    EXPECT_EQ(player->m_limbLockSlots[0], c[1]) << "code 48 with kind 6 is a foot";
    EXPECT_EQ(player->m_limbLockSlots[1], c[3]);
    EXPECT_EQ(player->m_limbLockSlots[2], c[0]);
    EXPECT_EQ(player->m_limbLockSlots[3], c[2]);
    EXPECT_EQ(player->FindLimbLock(70, false), c[4]);
    EXPECT_EQ(player->FindLimbLock(77, true), c[4]) << "its release code, and it is active";
    EXPECT_TRUE(player->HasLimbLockFor(55, true));
    EXPECT_FALSE(player->HasLimbLockFor(99, false));
}

TEST_F(PlayerLimbLocks, WithoutDefinitionsThereIsNoArray) {
    UseData(With({}));
    player->SetupLimbLocks();
    EXPECT_EQ(player->m_limbLocks, nullptr);
    EXPECT_EQ(player->m_limbLockCount, 0);
    EXPECT_EQ(player->FindLimbLock(48, false), nullptr);
    EXPECT_FALSE(player->HasLimbLockFor(48, false));
    EXPECT_NE(player->m_limbLockData, nullptr) << "the limb data record is made all the same";
}

// Set-up registers the 21 {bone, kind} controllers and the callback ones of
// seven bones; tear-down removes the 21 and three of the callback ones, and
// the rest go back with the processor.
TEST_F(PlayerLimbLocks, SetUpThenTearDownGivesEveryControllerBack) {
    UseData(With({Lock(48, 0, 10)}));
    const int32_t before = Used();
    player->SetupLimbLocks();
    // The table's bones 0-2 repeat, so the distinct pairs are fewer than 21.
    int32_t distinct = 0;
    for (int32_t i = 0; i < kPlayerBoneControllerPairs; ++i) {
        bool seen = false;
        for (int32_t j = 0; j < i; ++j)
            seen = seen || (kPlayerBoneControllers[j].bone % kBones == kPlayerBoneControllers[i].bone % kBones &&
                            kPlayerBoneControllers[j].kind == kPlayerBoneControllers[i].kind);
        distinct += seen ? 0 : 1;
    }
    EXPECT_EQ(Used(), before + distinct + kBones) << "every bone has one callback controller";
    EXPECT_EQ(First()->activeControllers, 0) << "all of them wait parked";
    player->ReleaseLimbLocks();
    EXPECT_EQ(player->m_limbLocks, nullptr);
    EXPECT_EQ(player->m_limbLockData, nullptr);
    for (auto* slot : player->m_limbLockSlots) EXPECT_EQ(slot, nullptr);
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
    EXPECT_EQ(Used(), before);
}

// A bone the skeleton does not have gets no controller (the table is object
// data); the others do.
TEST_F(PlayerLimbLocks, ABoneTableEntryPastTheSkeletonIsSkipped) {
    datagen::PlayerDataSpec spec = With({});
    spec.limbs.bones[0] = 200;
    UseData(spec);
    player->SetupLimbLocks();
    for (uint8_t kind : {38, 100, 32, 34, 8, 14}) {
        EXPECT_EQ(FindBoneController(200, kind, First()->inactiveControllers), nullptr);
        EXPECT_EQ(FindBoneController(200, kind, First()->activeControllers), nullptr);
    }
    EXPECT_NE(FindBoneController(1, 38, First()->inactiveControllers), nullptr);
    auto* limbs = static_cast<PlayerLimbData*>(player->m_limbLockData);
    ASSERT_NE(limbs, nullptr);
    EXPECT_EQ(limbs->bones[0], 1);
    EXPECT_EQ(limbs->bones[1], -1) << "the first bone is not there";
    player->ReleaseLimbLocks();
}

TEST_F(PlayerLimbLocks, TheCallbacksFollowTheTargetMode) {
    UseData(With({Lock(48, 1, 7), Lock(49, 1, 11)}));
    player->SetupLimbLocks();
    qel::GenericLimbLockController* ladder = player->m_limbLocks[0];
    qel::GenericLimbLockController* stride = player->m_limbLocks[1];
    // Kind 1 is refused only without a grapple, a lock state or a ride;
    // mode 11 asks no one.
    player->m_limbLockState = 0;
    EXPECT_FALSE(PLAYER_LimbLockAllowed(instance, ladder));
    player->m_limbLockState = 1;
    EXPECT_TRUE(PLAYER_LimbLockAllowed(instance, ladder));
    player->m_limbLockState = 0;
    stride->Activate();
    stride->Lock();
    EXPECT_TRUE(stride->IsLocked()) << "without an allow callback a kind-1 lock goes through";
    ladder->Lock();
    EXPECT_FALSE(ladder->IsLocked());
    player->ReleaseLimbLocks();
}

// A limb command of a mirrored animation names the other limb.
TEST_F(PlayerLimbLocks, LimbCommandsReachTheControllerOfTheirCodeMirroredWhenTheAnimationIs) {
    UseData(With({Lock(48, 0, 10)}));
    player->SetupLimbLocks();
    qel::GenericLimbLockController* foot = player->m_limbLocks[0];
    AnimProcessor* p = First();
    p->flags = 0;
    player->HandleLimbCommand(p, 49, 0);
    EXPECT_FALSE(foot->IsLocked()) << "no controller answers 49";
    p->flags = kAnimProcessorMirrorTaken;
    player->HandleLimbCommand(p, 49, 0);
    EXPECT_TRUE(foot->IsLocked()) << "mirrored, 49 is 48";
    p->flags = 0;
    player->HandleLimbCommand(p, 55, 0);
    EXPECT_FALSE(foot->IsLocked()) << "its release code lets go";
    player->ReleaseLimbLocks();
}

// The support's displacement carries the held locks along; in the alternate
// limb mode the locks' requests start over instead. A locked controller
// takes its frame's update after the physics step.
TEST_F(PlayerLimbLocks, MovingTheLocksShiftsHeldOnesOrResetsThemInTheAlternateMode) {
    // A three-bone limb the controllers can drive (bones 0-2 of the fixture).
    Blob blob;
    auto* ik = blob.New<LimbIKData>();
    ik->maxIterations = 8;
    ik->tolerance = 0.5f;
    auto* limb = blob.New<LimbIKDefinition>();
    auto* entries = blob.New<LimbIKChainEntry>(3);
    for (int e = 0; e < 3; ++e) {
        entries[e].bone = static_cast<int16_t>(e);
        entries[e].weight = 1.0f;
    }
    limb->entries = entries;
    limb->entryCount = 3;
    limb->chainKind = kLimbChainThreeSegment;
    limb->limitTable = -1;
    limb->weight = 1.0f;
    ik->limbs = limb;
    ik->limbCount = 1;
    const int32_t parents[3] = {-1, 0, 1};
    // A leg standing off the origin, so its ground target is a real point.
    for (int b = 0; b < 3; ++b)
        qel::Matrix4SetTranslation(instance->boneMatrices[b], qel::Vector3(5.0f, 0.0f, 50.0f - 20.0f * b));
    qel::Matrix4 root;
    LimbLockData limbs(ik, 3, parents, instance->boneMatrices, root, "leg");
    instance->limbLockData = &limbs;
    const AnimInstanceHooks savedHooks = ANIM_GetInstanceHooks();
    AnimInstanceHooks hooks = savedHooks;
    hooks.getLimbLockData = [](Instance* owner) { return static_cast<LimbLockData*>(owner->limbLockData); };
    ANIM_SetInstanceHooks(hooks);

    UseData(With({Lock(48, 0, 10), Lock(49, 0, 10)}));
    player->SetupLimbLocks();
    qel::GenericLimbLockController* held = player->m_limbLocks[0];
    qel::GenericLimbLockController* free = player->m_limbLocks[1];
    player->HandleLimbCommand(First(), 48, 0);
    ASSERT_TRUE(held->IsLocked());
    ASSERT_FALSE(free->IsLocked());
    const qel::Vector3 at = held->GetLockPosition();

    player->MoveLimbLocks(qel::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(held->GetLockPosition().z, at.z) << "no displacement, nothing moves";
    player->MoveLimbLocks(qel::Vector3(10.0f, -4.0f, 2.0f));
    EXPECT_FLOAT_EQ(held->GetLockPosition().x, at.x + 10.0f);
    EXPECT_FLOAT_EQ(held->GetLockPosition().y, at.y - 4.0f);
    EXPECT_FLOAT_EQ(held->GetLimbRecord().position.z, at.z + 2.0f) << "the request follows the lock";

    player->SetLimbMode(1);
    EXPECT_EQ(player->m_limbMode, 1);
    player->MoveLimbLocks(qel::Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(held->GetLockPosition().x, at.x + 10.0f) << "the alternate mode does not drag the lock";
    EXPECT_EQ(held->GetLimbRecord().positionKind, LimbIKRecord{}.positionKind) << "its request starts over";
    EXPECT_EQ(held->GetLimbRecord().position.x, 0.0f);
    player->SetLimbMode(0);

    // After the physics step the locked controller re-probes and hands its
    // request over again; the free one is left as it was.
    player->UpdateLimbLocksPostPhysics();
    EXPECT_EQ(held->GetLimbRecord().positionKind, 1);
    EXPECT_FALSE(free->IsLocked());
    player->ReleaseLimbLocks();
    instance->limbLockData = nullptr;
    ANIM_SetInstanceHooks(savedHooks);
}

// The ground's rise between the instance's last two ground heights decides:
// a step of 180 or more (or a height not known) drops the animation's flag
// byte; a smaller one fades the foot controller out.
TEST_F(PlayerLimbLocks, TheGroundsRiseDropsTheFlagByteOrFadesTheFootController) {
    UseData(With({Lock(48, 0, 10)}));
    player->SetupLimbLocks();
    const auto bone = static_cast<uint8_t>(PLAYER_GetObjectData(instance)->limbs.bones[0]);
    const float nan = std::nanf("");
    struct Case {
        float earlier, later;
        bool dropsFlag;
    };
    const Case cases[] = {
        {0.0f, 179.0f, false}, {0.0f, 180.0f, true}, {100.0f, 0.0f, false},
        {nan, 0.0f, true},     {0.0f, nan, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(First()->EnableBoneController(bone, 38) || First()->IsBoneControllerActive(bone, 38));
        ASSERT_TRUE(First()->IsBoneControllerActive(bone, 38));
        player->animFlagByte = 1;
        instance->ground.earlier = c.earlier;
        instance->ground.later = c.later;
        player->FadeFootLockController();
        EXPECT_EQ(player->animFlagByte, c.dropsFlag ? 0 : 1) << c.earlier << " " << c.later;
        EXPECT_EQ(First()->IsBoneControllerActive(bone, 38), c.dropsFlag) << "fading: " << c.earlier << " " << c.later;
        First()->ReleaseBoneControllerNow(bone, 38);
    }
    player->ReleaseLimbLocks();
}

TEST_F(PlayerLimbLocks, ALadderRungNeedsTheLadderFlag) {
    UseData(With({Lock(64, 6, 7)}));
    player->SetupLimbLocks();
    MarkupItem support;
    support.segmentCount = 3;
    support.flags = 0;
    player->m_support = &support;
    const qel::Vector3 none = PLAYER_LimbTargetLadderRung(player->m_limbLocks[0]);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    player->m_support = nullptr;
    player->ReleaseLimbLocks();
}

// The ground rule with nothing below the limb keeps the limb where it is;
// without the limb's bone it gives no target.
TEST_F(PlayerLimbLocks, TheGroundRuleKeepsTheLimbWithoutGround) {
    UseData(With({Lock(48, 0, 10)}));
    player->SetupLimbLocks();
    const qel::Vector3 none = PLAYER_LimbTargetGround(player->m_limbLocks[0]);
    EXPECT_EQ(none.x, 0.0f) << "the instance has no limb data: the limb has no bone";
    EXPECT_EQ(none.z, 0.0f);
    player->ReleaseLimbLocks();
}

// A definition count that runs past the object keeps the definitions inside
// it; the player then makes controllers only for those.
TEST_F(PlayerLimbLocks, DefinitionsPastTheObjectAreCutAtLoad) {
    UseData(With({Lock(48, 0, 10), Lock(49, 0, 10)}));
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    ASSERT_NE(data, nullptr);
    const auto* definitions = reinterpret_cast<const uint8_t*>(data->limbs.lockDefinitions.Get());
    ASSERT_NE(definitions, nullptr);
    const auto* begin = static_cast<const uint8_t*>(object.objectData);
    // The section ends halfway through the second definition.
    const auto size = static_cast<uint32_t>(definitions - begin + sizeof(PlayerLimbLockDefinition) + 8);
    ASSERT_LE(reinterpret_cast<const uint8_t*>(data) + sizeof(PlayerObjectData), begin + size);
    std::string why;
    PLAYER_CheckObjectData(data, begin, size, &why);
    EXPECT_EQ(data->limbs.lockDefinitionCount, 1);
    player->SetupLimbLocks();
    EXPECT_EQ(player->m_limbLockCount, 1);
    player->ReleaseLimbLocks();
}

// Definitions whose list lies over the player data's own header would have
// their lists cut by writing into that header (its list reference among the
// bytes): such a list keeps none, and the header keeps its other fields.
TEST_F(PlayerLimbLocks, DefinitionsLyingOverTheirOwnHeaderAreDropped) {
    UseData(With({Lock(48, 0, 10), Lock(49, 0, 10)}));
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    ASSERT_NE(data, nullptr);
    const auto* begin = static_cast<const uint8_t*>(object.objectData);
    const auto* definitions = reinterpret_cast<const uint8_t*>(data->limbs.lockDefinitions.Get());
    const auto size = static_cast<uint32_t>(definitions - begin + 2 * sizeof(PlayerLimbLockDefinition));
    // Definition 55 of a list starting at the header covers the list's own reference.
    data->limbs.lockDefinitions = qel::Ref32<PlayerLimbLockDefinition>::FromOffset(qel::ArenaOffsetOf(data));
    data->limbs.lockDefinitionCount = 56;
    const uint32_t agents = data->agentCount;
    std::string why;
    PLAYER_CheckObjectData(data, begin, size, &why);
    EXPECT_EQ(data->limbs.lockDefinitionCount, 0);
    EXPECT_TRUE(data->limbs.lockDefinitions.IsNull());
    EXPECT_EQ(data->agentCount, agents);
    player->SetupLimbLocks();
    EXPECT_EQ(player->m_limbLockCount, 0);
    player->ReleaseLimbLocks();
}

}  // namespace
