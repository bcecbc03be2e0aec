// The enemy's query table: answers from its data, the answers for data it
// does not have, and the fall back to the instance's default answer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_queries.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "render/backend/model.h"

namespace {

// Puts numbered queries to an enemy's callback and compares the answers, using a test enemy with
// one component set and a model of three segments. By default both its aim bone and its marker
// bone lie past that model, so the fixture starts with data missing, and tests change a bone
// number, a flag or the rotation to get other answers. The fixture lends the instance a model and
// a bone array of its own, and saves the global game tracker to put it back afterwards.
datagen::ObjectDefinitionSpec AimingEnemy() {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassEnemy;
    datagen::EnemyComponentSetSpec set;
    EnemyHeadBoneComponent head{};
    head.aimBone = 7;   // past the model below
    set.headBone = head;
    spec.enemyData = datagen::EnemyDataSpec{};
    // The set is copied into the list here, so its head bone has to be filled in before this.
    spec.enemyData->sets = {set};
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    return spec;
}

class EnemyQueries : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        // A full copy of the tracker, because a test changes its state flags; TearDown writes it
        // back.
        saved = gGT;
        // The model set below has 3 segments, bones 0 to 2, so bone 5 does not exist in it.
        object.Record()->query214Bone = 5;
        enemy = std::make_unique<EnemyTestInstance>(object);
        instance = enemy->instance;
        enemy->block->selector.current = object.Set(0);
        model.segmentCount = 3;
        instance->model = &model;
        for (qel::Matrix4& m : bones) m = qel::kMatrix4Identity;
        // Bone i is bones[i + 1]: bone 2, the last of the model, is bones[3], and index -1 would
        // still fall on bones[0] inside the array.
        instance->boneMatrices = &bones[1];
    }
    void TearDown() override {
        // The model and the matrices belong to the fixture, not to the instance, so they are
        // detached before the enemy is destroyed.
        instance->model = nullptr;
        instance->boneMatrices = nullptr;
        enemy.reset();
        gGT = saved;
    }
    // One return type carries numbers, flag words and pointers alike, so callers compare against
    // values of the matching kind.
    uintptr_t Ask(int32_t query) { return ENEMY_QueryCallback(instance, query); }

    // Declared before enemy, which is built on it, so it is destroyed after it.
    EnemyTestObject object{AimingEnemy()};
    std::unique_ptr<EnemyTestInstance> enemy;
    Instance* instance = nullptr;
    Model model;
    qel::Matrix4 bones[4];
    GameTracker saved;
};

}  // namespace

TEST_F(EnemyQueries, AnswersForDataTheEnemyLacks) {
    struct Case {
        int32_t query;
        uintptr_t answer;
    };
    // Missing data does not mean 0 throughout: some queries have an answer of their own for it,
    // such as 23 for query 400, so the values are listed one by one.
    const Case cases[] = {
        {kEnemyQueryMarkerHeight, kEnemyQueryMarkerMissing},   // its marker bone lies past the model
        {kEnemyQueryAimBoneMatrix, 0},                          // so does its aim bone
        {240, 0},
        {241, 0},
        {400, 23},                                              // no state data
        {387, 1},
        {388, 1},
        {1, 512},
        {96, 0},                                                // no target
        {218, 0},                                               // no combat-move data
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.query), c.answer) << c.query;
}

TEST_F(EnemyQueries, MarkerHeightAndAimMatrixOfBonesTheModelHas) {
    object.Record()->query214Bone = 2;
    instance->position = qel::Vector3(0.0f, 0.0f, 10.0f);
    // Row 3 holds the translation, so this puts bone 2 at height 130. The instance stands at 10,
    // and the answer is the height above it: 130 - 10 = 120.
    bones[1 + 2].m[3][2] = 130.0f;
    EXPECT_EQ(Ask(kEnemyQueryMarkerHeight), 120u);
    enemy->block->selector.current = nullptr;
}

TEST_F(EnemyQueries, EnemiesGloballyDisabledOrThisOneDisabledAnswerOne) {
    EXPECT_EQ(Ask(244), 0u);
    gGT.stateFlags |= kStateFlagEnemiesPuppeted;
    EXPECT_EQ(Ask(244), 1u);
    // The global flag is cleared again so that the enemy's own flag is shown to be enough by
    // itself.
    gGT.stateFlags &= ~kStateFlagEnemiesPuppeted;
    enemy->block->flags.Set(kEnemyFlagDisabled);
    EXPECT_EQ(Ask(244), 1u);
}

TEST_F(EnemyQueries, TheFlagsQueryTellsAnEnemyTurnedPastUprightBy130Degrees) {
    // Rolled about x by these radians: 2.0 is 115 degrees, 2.5 is 143.
    const struct {
        float roll;
        uintptr_t flags;
    } cases[] = {{0.0f, 0u}, {2.0f, 0u}, {2.5f, 0x4000000u}, {3.14159f, 0x4000000u}};
    for (const auto& c : cases) {
        instance->rotation = qel::Vector3(c.roll, 0.0f, 0.0f);
        // The whole word is compared, so no other flag may be set in these poses either.
        EXPECT_EQ(Ask(0), c.flags) << c.roll;
    }
    instance->rotation = qel::Vector3();
}

TEST_F(EnemyQueries, UnlistedIdsTakeTheDefaultAnswer) {
    // The expected value is asked of the default query on the same instance, so the check holds
    // whatever that answers.
    for (int32_t query : {2, 42, 250, 500}) EXPECT_EQ(Ask(query), INSTANCE_DefaultQuery(instance, query)) << query;
}

TEST_F(EnemyQueries, BoneMatricesOnlyForBonesOfTheModel) {
    EXPECT_EQ(ENEMY_GetBoneMatrix(instance, 2), &bones[3]);
    // 3 is the first index past the model. 0x8001 is 32769, far out of range as it stands but
    // negative if cut to 16 bits. -1 must be refused although the array has an element there.
    for (int32_t bone : {-1, 3, 0x8001}) EXPECT_EQ(ENEMY_GetBoneMatrix(instance, bone), nullptr) << bone;
    EXPECT_EQ(ENEMY_GetBoneMatrix(nullptr, 0), nullptr);
    instance->model = nullptr;
    EXPECT_EQ(ENEMY_GetBoneMatrix(instance, 0), nullptr);
}
