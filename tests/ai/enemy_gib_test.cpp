// A dead enemy blown apart and the debris its death throws: chunk objects at
// the enemy's bones under the gib budget, their push, the budget's places
// given back by lead chunks, and the fan of debris pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_fixture.h"
#include "ai/state/enemy_death_support.h"
#include "ai/state/enemy_gib.h"
#include "ai/state/enemy_death.h"
#include "ai/state/enemy_state_records.h"
#include "datagen/demo_enemy.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/physical_birth_fixture.h"
#include "objects/small/small_families.h"
#include "physics/body.h"

namespace {

using qel::Vector3;

constexpr int16_t kChunkObjectId = 3901;
constexpr int16_t kDebrisObjectId = 3902;

// Null stands for an object that is not loaded: Lookup then returns null for its id. Chunks and
// DebrisTest::SetUp fill these in, and TearDown clears them so that no test sees another's
// objects.
const ObjectTrackerEntry* g_chunks = nullptr;
const ObjectTrackerEntry* g_debris = nullptr;
// Installed as the pool's object lookup. An id other than the two above also gives null. The cast
// is there because the callback must return a mutable entry while the test keeps const pointers.
ObjectTrackerEntry* Lookup(int32_t id) {
    const ObjectTrackerEntry* e = id == kChunkObjectId ? g_chunks : id == kDebrisObjectId ? g_debris : nullptr;
    return const_cast<ObjectTrackerEntry*>(e);
}

// A blend of 0.5 puts the chunk midway between its bones: bones 2 and 1, at heights 200 and 100,
// give 150. Naming the same bone twice puts it on that bone.
GibChunkEntry Chunk(int16_t first, int16_t second, bool decorative = false) {
    GibChunkEntry e{};
    e.firstBone = first;
    e.secondBone = second;
    e.blend = 0.5f;
    e.flags = decorative ? kGibChunkDecorative : 0;
    return e;
}

// A rule of -1 is switched off, so the number of chunks depends on the free records and the
// standing gibs alone. The test of the rules turns them on one at a time.
GibChunkObjectData RulesOff() {
    GibChunkObjectData table{};
    table.duration = 5.0f;
    table.minimumFreeRule = -1;
    table.spareRule = -1;
    return table;
}

datagen::ObjectDefinitionSpec EnemyWithGibs(float blast) {
    datagen::EnemyDataSpec data = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec::Death death;
    // A nonzero value enables the gib; the first test sets it to 0 in a copy and expects no
    // chunks.
    death.component.gibData = 1;
    death.component.gibEvent = 7;
    death.component.gibBlastStrength = blast;
    data.sets[0].death = death;
    EnemyCombatMoveComponent move{};
    move.impactThreshold = move.impactSpeedLimit = 1e30f;
    // This is how the gib finds its chunks: the enemy answers query 394 with this id, and Lookup
    // turns the id into g_chunks.
    move.query394 = kChunkObjectId;
    // The slot takes raw bytes, so the component is copied as the range from its own address to
    // one past it, exactly sizeof(move) bytes.
    data.sets[0].otherSlots[kEnemySlotCombatMove] =
        std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&move), reinterpret_cast<const uint8_t*>(&move + 1));
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassEnemy;
    spec.enemyData = data;
    return spec;
}

// An enemy of three bones in a row up its z axis (at 0, 100 and 200 above
// it), standing still, whose query 394 names the chunk object.
class GibTest : public PhysicalBirthTest {
protected:
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        // The count of standing gibs is shared by the whole process, so it is reset both here and
        // in TearDown; a leftover count would shrink the next test's gibs.
        GIBCHUNK_ResetEvents();
        gGT.frameTime = 1.0f;
        INSTANCE_SetObjectLookup(&Lookup);
        object = std::make_unique<EnemyTestObject>(EnemyWithGibs(10.0f));
        enemy = std::make_unique<EnemyTestInstance>(*object);
        Instance* e = enemy->instance;
        // Without this handler nothing would answer query 394, and the gib would have no chunk
        // object to look up.
        e->queryHandler = &ENEMY_QueryCallback;
        e->position = Vector3(1000.0f, 0.0f, 0.0f);
        // The death data and the combat-move component both sit in set 0, so that set has to be
        // the selected one before Death() or a gib can use them.
        enemy->block->selector.current = object->Set(0);
        ASSERT_TRUE(INSTANCE_SetBoneCount(e, 3));
        for (int32_t b = 0; b < 3; ++b) {
            qel::Matrix4SetTranslation(e->boneMatrices[b], e->position + Vector3(0.0f, 0.0f, 100.0f * b));
            // Equal current and previous matrices mean that the bones did not move since the last
            // frame. The chunks then start at rest, which lets the blast test compare the push
            // with exact numbers.
            e->prevBoneMatrices[b] = e->boneMatrices[b];
        }
    }
    void TearDown() override {
        INSTANCE_SetObjectLookup(nullptr);
        g_chunks = g_debris = nullptr;
        // The enemy's record goes with the pool, which reads its object.
        enemy.reset();
        PhysicalBirthTest::TearDown();
        object.reset();
        GIBCHUNK_ResetEvents();
    }
    // A second call replaces the object that Lookup hands out, so a test can go through several
    // tables with the same enemy. The entry's address is kept, not a copy.
    void Chunks(const std::vector<GibChunkEntry>& chunks, const GibChunkObjectData& table = RulesOff()) {
        g_chunks = &Track(datagen::GibChunkObjectDefinition(table, chunks, 2, 20.0f), "chunks", 3901, kChunkObjectId);
    }
    const EnemyDeathDataComponent* Death() const { return ENEMY_GetDeathData(enemy->instance); }
    // Walks the active list and keeps the chunks whose owner is this enemy's serial, so filler
    // records and the enemy itself are not counted. The result is in list order; a chunk's place
    // in its table has to be read from chunkIndex.
    std::vector<Instance*> Made() const {
        std::vector<Instance*> out;
        for (Instance* p = INSTANCE_FirstActive(); p != nullptr; p = INSTANCE_NextActive(p)) {
            const GibChunkFamily* c = GIBCHUNK_Get(p);
            if (c != nullptr && c->owner == static_cast<int32_t>(enemy->instance->serial)) out.push_back(p);
        }
        return out;
    }
    // The family record is used without a null check, so pass chunks taken from Made(), which has
    // already made sure they have one.
    static bool Lead(Instance* chunk) { return GIBCHUNK_Get(chunk)->leadChunk != 0; }

    // Held by pointer so that SetUp can build the enemy after its object and TearDown can release
    // the two at different points around the base class's teardown.
    std::unique_ptr<EnemyTestObject> object;
    std::unique_ptr<EnemyTestInstance> enemy;
};

TEST_F(GibTest, AChunkObjectThatIsNotLoadedMakesNoGib) {
    ASSERT_NE(Death(), nullptr);
    // The enemy names a chunk object, but g_chunks is still null, so the lookup fails and the gib
    // reports false without taking a place in the budget.
    EXPECT_FALSE(ENEMY_Gib(enemy->instance, Death(), Vector3(1.0f, 0.0f, 0.0f), false));
    EXPECT_TRUE(Made().empty());
    EXPECT_EQ(FADEOBJ_CountedLive(), 0);
    // Gibs off, or no death data: nothing either, whatever is loaded.
    Chunks({Chunk(2, 1)});
    // The component is copied before it is changed, so the enemy's own death data stays enabled
    // and the refusal comes from the argument.
    EnemyDeathDataComponent off = *Death();
    off.gibData = 0;
    EXPECT_FALSE(ENEMY_Gib(enemy->instance, &off, Vector3(), false));
    EXPECT_FALSE(ENEMY_Gib(enemy->instance, nullptr, Vector3(), false));
    EXPECT_TRUE(Made().empty());
}

TEST_F(GibTest, AChunkSitsBetweenItsBonesWithABodyAndTheFirstSolidOneLeads) {
    Chunks({Chunk(2, 2, true), Chunk(2, 1), Chunk(1, 0)});
    // The last argument asks for the enemy to be killed afterwards, which the final check of this
    // test looks at.
    ASSERT_TRUE(ENEMY_Gib(enemy->instance, Death(), Vector3(), true));
    const std::vector<Instance*> made = Made();
    ASSERT_EQ(made.size(), 3u);
    // The budget counts gibs, not chunks: three chunks from one enemy take one place.
    EXPECT_EQ(FADEOBJ_CountedLive(), 1);
    for (Instance* chunk : made) {
        const GibChunkFamily* c = GIBCHUNK_Get(chunk);
        ASSERT_NE(chunk->rigidBody, nullptr);
        EXPECT_EQ(c->leadChunk != 0, c->chunkIndex == 1) << "the first chunk that is not decorative";
        // Indexed by the chunk's place in the table: bone 2 twice gives 200, bones 2 and 1 give
        // 150, bones 1 and 0 give 50. Indexing by position in the made list would tie the test to
        // the order of the active list.
        const float between[] = {200.0f, 150.0f, 50.0f};
        EXPECT_NEAR(chunk->position.z, between[c->chunkIndex], 1e-3f) << c->chunkIndex;
        // The chunk's position includes its root offset, so that is taken off before comparing
        // with the enemy's x of 1000.
        EXPECT_NEAR(chunk->position.x - c->rootOffset.x, 1000.0f, 1e-3f);
        const bool decorative = c->chunkIndex == 0;
        EXPECT_EQ((chunk->flags2 & kChunkSolidFlag2) != 0, !decorative);
    }
    EXPECT_NE(enemy->instance->flags & kInstanceFlagKilled, 0u) << "killed after";
}

// The budget: 3 free records make 3 of 5 chunks; 5 gibs standing halve the
// chunks, more than 11 leave one.
TEST_F(GibTest, FreeRecordsAndStandingGibsBoundTheChunks) {
    Chunks({Chunk(2, 1), Chunk(2, 1), Chunk(2, 1), Chunk(2, 1), Chunk(2, 1)});
    // Halving rounds down, so 5 chunks become 2. The rows sit on both sides of each limit: 4
    // standing gibs leave all 5 while 5 leave 2, and 11 leave 2 while 12 leave 1.
    const struct {
        int32_t standing;
        int32_t free;
        size_t made;
    } cases[] = {{0, 100, 5}, {0, 3, 3}, {4, 100, 5}, {5, 100, 2}, {11, 100, 2}, {12, 100, 1}, {19, 100, 1}};
    // Records taken from the pool just to use it up: the loop below allocates while more than
    // c.free remain, so the budget sees the row's number of free records.
    std::vector<Instance*> filler;
    for (const auto& c : cases) {
        GIBCHUNK_ResetEvents();
        for (int32_t i = 0; i < c.standing; ++i) GIBCHUNK_AddEvent();
        while (kGibInstancePool - INSTANCE_GetLiveCount() > c.free) filler.push_back(INSTANCE_Alloc());
        ASSERT_TRUE(ENEMY_CreateChunks(enemy->instance)) << c.standing << " " << c.free;
        const std::vector<Instance*> made = Made();
        EXPECT_EQ(made.size(), c.made) << c.standing << " " << c.free;
        // Whether one chunk or five were made, the gib adds a single place to those already
        // standing.
        EXPECT_EQ(FADEOBJ_CountedLive(), c.standing + 1);
        for (Instance* chunk : made) INSTANCE_Destroy(chunk, false);
        // The fillers were allocated but never given an object, so they go straight back to the
        // pool, while the chunks are destroyed as instances.
        for (Instance* f : filler) INSTANCE_ReturnToPool(f);
        // Without this the next row would return the same records to the pool a second time.
        filler.clear();
    }
    GIBCHUNK_ResetEvents();
    for (int32_t i = 0; i < kGibEventLimit; ++i) GIBCHUNK_AddEvent();
    EXPECT_FALSE(ENEMY_CreateChunks(enemy->instance)) << "twenty gibs stand";
}

TEST_F(GibTest, TheObjectsRulesRefuseAGibWithTooFewFreeRecords) {
    GibChunkObjectData table = RulesOff();
    // The gib needs as many free records as the smaller of its chunk count and this rule: min(5,
    // 4) is 4, and 3 are free.
    table.minimumFreeRule = 4;
    Chunks({Chunk(2, 1), Chunk(2, 1), Chunk(2, 1), Chunk(2, 1), Chunk(2, 1)}, table);
    std::vector<Instance*> filler;
    while (kGibInstancePool - INSTANCE_GetLiveCount() > 3) filler.push_back(INSTANCE_Alloc());
    EXPECT_FALSE(ENEMY_CreateChunks(enemy->instance)) << "3 free, fewer than min(5, 4)";
    // The table is edited in place in the object's data, so the following calls meet new rules
    // with the same object and the same full pool.
    auto* data = const_cast<GibChunkObjectData*>(GIBCHUNK_Table(g_chunks));
    data->minimumFreeRule = -1;
    data->spareRule = 1;
    EXPECT_FALSE(ENEMY_CreateChunks(enemy->instance)) << "3 free, fewer than 5 - 1";
    // Two chunks may now be missing: 5 - 2 is 3, which the 3 free records just meet. The gib goes
    // ahead and makes 3 of its 5 chunks.
    data->spareRule = 2;
    EXPECT_TRUE(ENEMY_CreateChunks(enemy->instance));
    EXPECT_EQ(Made().size(), 3u);
    for (Instance* f : filler) INSTANCE_ReturnToPool(f);
}

TEST_F(GibTest, TheBlastPushesAlongTheDirectionAndUpWhenItIsNotFinite) {
    const float nan = std::nanf("");
    // The direction's length does not count: (3, 0, 0) gives 2.5 x 10 = 25 along x, not 75. A zero
    // vector has no direction to scale, so it ends in the same upward push as the one made of
    // NaNs.
    const struct {
        Vector3 direction;
        Vector3 expected;
    } cases[] = {
        {Vector3(3.0f, 0.0f, 0.0f), Vector3(25.0f, 0.0f, 0.0f)},
        {Vector3(nan, nan, nan), Vector3(0.0f, 0.0f, 25.0f)},
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 25.0f)},
    };
    Chunks({Chunk(2, 1)});
    for (const auto& c : cases) {
        ASSERT_TRUE(ENEMY_Gib(enemy->instance, Death(), c.direction, false));
        const std::vector<Instance*> made = Made();
        ASSERT_EQ(made.size(), 1u);
        // 2.5 x the strength of 10 along the direction, on a body at rest.
        const Body* body = static_cast<Body*>(made[0]->rigidBody);
        // Velocity times mass is the momentum the push gave, so the expected 25 does not depend on
        // what the chunk weighs.
        const Vector3 v = body->GetLinearVelocity() * body->GetMass();
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-3f);
        // The chunk is removed so that the next row's count of one is its own.
        INSTANCE_Destroy(made[0], false);
    }
}

TEST_F(GibTest, OnlyDestroyingTheLeadChunkGivesItsPlaceBack) {
    // The second row has no solid chunk at all, yet one of its chunks must still lead; otherwise
    // nothing would ever give the gib's place back.
    const struct {
        const char* what;
        std::vector<GibChunkEntry> chunks;
    } cases[] = {
        {"a solid and a decorative chunk", {Chunk(2, 2, true), Chunk(2, 1)}},
        {"decorative chunks only", {Chunk(2, 2, true), Chunk(1, 1, true)}},
    };
    for (const auto& c : cases) {
        GIBCHUNK_ResetEvents();
        Chunks(c.chunks);
        ASSERT_TRUE(ENEMY_CreateChunks(enemy->instance)) << c.what;
        std::vector<Instance*> made = Made();
        ASSERT_EQ(made.size(), 2u) << c.what;
        EXPECT_EQ(FADEOBJ_CountedLive(), 1) << c.what;
        Instance* lead = Lead(made[0]) ? made[0] : made[1];
        Instance* other = lead == made[0] ? made[1] : made[0];
        ASSERT_TRUE(Lead(lead) && !Lead(other)) << c.what;
        // The other chunk goes first on purpose: the count has to stay at 1 here and drop with the
        // lead. In the opposite order a count that fell with the first chunk destroyed would look
        // right.
        INSTANCE_Destroy(other, false);
        EXPECT_EQ(FADEOBJ_CountedLive(), 1) << c.what;
        INSTANCE_Destroy(lead, false);
        EXPECT_EQ(FADEOBJ_CountedLive(), 0) << c.what;
    }
}

// Bones the pose lacks make no chunk; a table that leaves the object's data
// makes no gib.
TEST_F(GibTest, ChunksOfMissingBonesAndTablesOutsideTheDataAreSkipped) {
    // The pose has bones 0 to 2, so 3 is one past the end and -1 is below the start. The remaining
    // chunk keeps its table index of 2 and becomes the lead, since the skipped ones cannot.
    Chunks({Chunk(3, 1), Chunk(2, -1), Chunk(2, 1)});
    ASSERT_TRUE(ENEMY_CreateChunks(enemy->instance));
    const std::vector<Instance*> made = Made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(GIBCHUNK_Get(made[0])->chunkIndex, 2);
    EXPECT_TRUE(Lead(made[0]));
    for (int32_t count : {1000, -1}) {
        // The table has to be fetched while its count is still good, because GIBCHUNK_Table
        // returns null once the count is changed. The pointer is kept to put the old count back,
        // which the next round needs in order to fetch it again.
        auto* data = const_cast<GibChunkObjectData*>(GIBCHUNK_Table(g_chunks));
        ASSERT_NE(data, nullptr);
        const int32_t kept = data->chunkCount;
        data->chunkCount = count;
        EXPECT_EQ(GIBCHUNK_Table(g_chunks), nullptr) << count;
        EXPECT_FALSE(ENEMY_CreateChunks(enemy->instance)) << count;
        data->chunkCount = kept;
    }
}

// Message 522 arms the gib of a dying enemy: its next step blows it apart
// and fades it out at once; with every gib place taken the gib still counts
// as done and the enemy fades all the same.
TEST_F(GibTest, AnArmedGibInTheDeathStateBlowsTheEnemyApartAndFadesItAtOnce) {
    Chunks({Chunk(2, 1), Chunk(2, 2, true)});
    for (const int32_t standing : {0, kGibEventLimit}) {
        GIBCHUNK_ResetEvents();
        for (int32_t i = 0; i < standing; ++i) GIBCHUNK_AddEvent();
        EnemyStateMachine& machine = enemy->block->stateMachine;
        EnemyBehaviorTreeContext& context = enemy->block->behaviorContext;
        // Each round starts with no current state, so the second one enters Death afresh and does
        // not carry on from the first one's Fade.
        machine.current[0] = nullptr;
        enemy->block->ragdollFlags = kEnemyRagdollForbidden;
        EnemyDeathSwitchData death{};
        const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(death);
        // The request is only queued here; Death becomes the current state when the pending
        // switches are applied on the next line.
        ASSERT_TRUE(machine.RequestStateByName(enemy->instance, context, "Death", &request, 0));
        machine.ApplyPendingSwitches(enemy->instance, context);
        ASSERT_STREQ(machine.current[0]->name, "Death");
        // Handling the message creates no chunks yet. The update pair below does the gib and asks
        // for Fade, and the last ApplyPendingSwitches makes Fade current.
        EXPECT_TRUE(machine.HandleMessage(enemy->instance, context, EnemyMessage{nullptr, 522, 0}));
        machine.BeginUpdate(enemy->instance, context);
        machine.EndUpdate(enemy->instance, context);
        machine.ApplyPendingSwitches(enemy->instance, context);
        ASSERT_NE(machine.current[0], nullptr);
        EXPECT_STREQ(machine.current[0]->name, "Fade") << standing;
        // With the budget free both chunks of the table are made; with every place taken there are
        // none, yet the state checked above is Fade in both rounds.
        EXPECT_EQ(Made().size(), standing == 0 ? 2u : 0u) << standing;
        for (Instance* chunk : Made()) INSTANCE_Destroy(chunk, false);
        machine.current[0] = nullptr;
    }
}

// ---- debris -------------------------------------------------------------------------------

class DebrisTest : public GibTest {
protected:
    void SetUp() override {
        GibTest::SetUp();
        datagen::ObjectDefinitionSpec piece;
        piece.flags = kObjectClassPhysical;
        piece.family = 44;
        piece.modelRecords = {datagen::ObjectModelSpec{}};
        piece.modelSlots = {0};
        g_debris = &Track(piece, "debris", 3902, kDebrisObjectId);
        // The block is built afresh for each test, and a test changes just the fields it is about.
        // One piece in each of three groups lets a piece's index stand for its group.
        block = EnemyDebrisBlock{};
        // Bone 2 is the top one, 200 above the enemy, so pieces start around (1000, 0, 200), at
        // the distance given by horizontalOffset.
        block.bone = 2;
        block.horizontalOffset = 100.0f;
        block.pattern = 2;
        block.objectId = static_cast<uint16_t>(kDebrisObjectId);
        block.total = 3;
        block.groups = 3;
        block.speed = 300.0f;
    }
    // The debris pieces, in birth order.
    std::vector<Instance*> Born() const {
        std::vector<Instance*> out;
        for (Instance* p = INSTANCE_FirstActive(); p != nullptr; p = INSTANCE_NextActive(p))
            if (p->object == g_debris) out.push_back(p);
        // The list's order says nothing about birth, so the pieces are sorted by serial; the tests
        // rely on piece i being the i-th one spawned.
        std::sort(out.begin(), out.end(), [](const Instance* a, const Instance* b) { return a->serial < b->serial; });
        return out;
    }
    EnemyDebrisBlock block;
};

// The enemy faces -y: the first group goes that way, and the groups step
// -2 pi / (groups - 1) (pattern 2) or -pi / (groups - 1) (pattern 3).
TEST_F(DebrisTest, TheGroupsOfAFanStepByTheirPattern) {
    const Vector3 head(1000.0f, 0.0f, 200.0f);
    // With three groups, pattern 2 steps by -pi: -y, then +y, then -y again. Pattern 3 steps by
    // -pi/2: -y, -x, +y. Pattern 1 does not step, so the three groups share one direction.
    const struct {
        int32_t pattern;
        Vector3 groups[3];
    } cases[] = {
        {2, {Vector3(0, -100, 0), Vector3(0, 100, 0), Vector3(0, -100, 0)}},
        {3, {Vector3(0, -100, 0), Vector3(-100, 0, 0), Vector3(0, 100, 0)}},
        {1, {Vector3(0, -100, 0), Vector3(0, -100, 0), Vector3(0, -100, 0)}},
    };
    for (const auto& c : cases) {
        block.pattern = c.pattern;
        ASSERT_EQ(DEBRIS_SpawnFan(enemy->instance, block), 3) << c.pattern;
        const std::vector<Instance*> pieces = Born();
        ASSERT_EQ(pieces.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const Vector3 d = pieces[i]->position - head;
            EXPECT_NEAR(d.x, c.groups[i].x, 1e-2f) << c.pattern << " group " << i;
            EXPECT_NEAR(d.y, c.groups[i].y, 1e-2f) << c.pattern << " group " << i;
            EXPECT_NEAR(d.z, 0.0f, 1e-2f);
            EXPECT_NE(pieces[i]->flags & kDebrisPieceFlag, 0u);
            // Born() collects every live piece, so these have to go before the next pattern is
            // counted.
            INSTANCE_Destroy(pieces[i], false);
        }
    }
}

// From 90 to -90 degrees the fan turns about the back (centre plus pi) and
// its pieces share the spread.
TEST_F(DebrisTest, AFanWhoseEndIsBelowItsStartOpensBehind) {
    // The middle of 90 and -90 is 0, straight ahead, and the half turn added for an end below its
    // start moves it to the back. Two pieces share the 180 degrees in steps of 90: the first lands
    // at the side, -x, and the second directly behind, +y.
    block.startAngle = 90;
    block.endAngle = -90;
    block.groups = 1;
    block.total = 2;
    ASSERT_EQ(DEBRIS_SpawnFan(enemy->instance, block), 2);
    const std::vector<Instance*> pieces = Born();
    ASSERT_EQ(pieces.size(), 2u);
    const Vector3 head(1000.0f, 0.0f, 200.0f);
    const Vector3 expected[2] = {Vector3(-100, 0, 0), Vector3(0, 100, 0)};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(pieces[i]->position.x - head.x, expected[i].x, 1e-2f) << i;
        EXPECT_NEAR(pieces[i]->position.y - head.y, expected[i].y, 1e-2f) << i;
    }
}

TEST_F(DebrisTest, NoGroupsSpawnNothingAndAMissingBoneOrMarkerLaunchesFromTheEnemy) {
    // Zero and negative group counts both return 0 before any piece is born, which the empty
    // Born() below confirms.
    for (int32_t groups : {0, -2}) {
        block.groups = groups;
        EXPECT_EQ(DEBRIS_SpawnFan(enemy->instance, block), 0) << groups;
    }
    EXPECT_TRUE(Born().empty());
    block.groups = 1;
    block.total = 1;
    // Bone 3 is one past the pose and -5 is the marker case. Both fall back to the enemy's own
    // position, so the piece sits at height 0 and not at bone 2's 200, still 100 ahead along -y.
    for (int16_t bone : {int16_t{3}, int16_t{-5}}) {
        block.bone = bone;
        ASSERT_EQ(DEBRIS_SpawnFan(enemy->instance, block), 1) << bone;
        const std::vector<Instance*> pieces = Born();
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_NEAR(pieces[0]->position.y, -100.0f, 1e-2f) << bone;
        EXPECT_NEAR(pieces[0]->position.z, 0.0f, 1e-2f) << bone;
        INSTANCE_Destroy(pieces[0], false);
    }
    // The death's debris word says whether there is any.
    EnemyDeathDataComponent death = *Death();
    death.debris = block;
    EXPECT_TRUE(ENEMY_SpawnDebris(enemy->instance, &death));
    // The pattern decides this: total, groups and object id are all still filled in, and yet a
    // pattern of 0 counts as no debris.
    death.debris.pattern = 0;
    EXPECT_FALSE(ENEMY_SpawnDebris(enemy->instance, &death));
}

}  // namespace
