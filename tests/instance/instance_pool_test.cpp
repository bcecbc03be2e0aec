// The instance pool: allocation and reuse, lookup by intro unique id, category
// chains, the mini pool, the moves that carry what follows an instance, the
// bone-buffer flip and the component map.
#include "instance/record/instance_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/memory/allocator.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_physics_hooks.h"
#include "instance/birth/instance_relocate.h"
#include "instance_test_support.h"
#include "render/backend/model.h"
#include "physics/physics_proxy.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

// The pool and the physics hooks are process-wide, so both are reset around each test. That is why
// tests may leave records allocated and hooks installed when they end.
class InstancePool : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE_InitPool(); }
    void TearDown() override {
        INSTANCE_SetPhysicsHooks(InstancePhysicsHooks{});
        INSTANCE_InitPool();
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

}  // namespace

TEST_F(InstancePool, AllocTakesEveryRecordOnceThenReusesAFreedOneWithALargerSerial) {
    std::vector<Instance*> taken;
    for (int32_t i = 0; i < kInstancePoolSize; ++i) {
        Instance* r = INSTANCE_Alloc();
        ASSERT_NE(r, nullptr) << i;
        taken.push_back(r);
    }
    // With every record taken, allocation answers null rather than growing the pool or recycling a
    // live record.
    EXPECT_EQ(INSTANCE_Alloc(), nullptr) << "the 1,701st";
    EXPECT_EQ(INSTANCE_GetLiveCount(), kInstancePoolSize);
    EXPECT_EQ(taken[0]->serial, 1u);
    EXPECT_EQ(INSTANCE_GetSlot(taken[0]), 0) << "the free list runs in slot order";
    EXPECT_EQ(INSTANCE_GetSlot(taken[1699]), 1699);
    EXPECT_EQ(INSTANCE_FirstActive(), taken[1699]) << "allocation pushes at the head";

    Instance* freed = taken[42];
    // The serial must be copied before the record goes back, because returning it sets the field
    // to 0.
    const uint32_t old = freed->serial;
    INSTANCE_ReturnToPool(freed);
    EXPECT_EQ(freed->serial, 0u);
    // The pool was full, so the freed record is the sole candidate. The pointer is therefore the
    // same as before, and the larger serial is what tells the new use from the old one.
    Instance* again = INSTANCE_Alloc();
    EXPECT_EQ(again, freed);
    EXPECT_GT(again->serial, old);
    EXPECT_EQ(INSTANCE_Alloc(), nullptr);
}

TEST_F(InstancePool, FindByIntroUniqueIdUsesTheTableBelow0x4000AndScansAbove) {
    Instance* low = INSTANCE_Alloc();
    Instance* high = INSTANCE_Alloc();
    // 0x3FFF is the last id served by the table and 0x4000 the first one found by scanning, so the
    // two records sit on either side of the boundary.
    INSTANCE_RegisterUniqueID(low, 0x3FFF);
    INSTANCE_RegisterUniqueID(high, 0x4000);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x3FFF), low);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x4000), high) << "found by the scan";
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x4001), nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(12), nullptr);

    // The flag is set without returning the records, so both lookup paths have to test it
    // themselves.
    low->flags |= kInstanceFlagKilled;
    high->flags |= kInstanceFlagKilled;
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x3FFF), nullptr) << "killed: absent though still active";
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(0x4000), nullptr);
}

TEST_F(InstancePool, ForcedSecondRegistrationNamesTheNewerAndTheOlderCannotClearIt) {
    Instance* older = INSTANCE_Alloc();
    Instance* newer = INSTANCE_Alloc();
    INSTANCE_RegisterUniqueID(older, 7);
    INSTANCE_RegisterUniqueID(newer, 7);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(7), newer);
    // Unregistering clears the table entry only if it still names the record passed in. Here it
    // names the newer one, so nothing is lost.
    INSTANCE_UnregisterUniqueID(older);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(7), newer);

    // The other order: the table entry goes, and the older record's slot still
    // holding the id does not bring it back (below 0x4000 only the table counts).
    INSTANCE_RegisterUniqueID(older, 7);
    // This clears the entry while it names the older record. The two registrations that follow
    // rebuild the duplicate, and removing the newer one then leaves id 7 with no table entry.
    INSTANCE_UnregisterUniqueID(older);
    INSTANCE_RegisterUniqueID(older, 7);
    INSTANCE_RegisterUniqueID(newer, 7);
    INSTANCE_UnregisterUniqueID(newer);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(7), nullptr);
}

// The six bits are not in numeric order: 0x2000, 0x4000, 0x8000, 0x10, 0x1000 and 0x800 give 1, 2,
// 4, 8, 16 and 32. 0xF810 holds all six, hence 63, while bit 0x1 and the upper half of the word
// add nothing.
TEST_F(InstancePool, CategoryComesFromSixDefinitionBitsAndChainsHoldTheNewestFirst) {
    struct Case {
        uint32_t word;
        uint8_t category;
    };
    for (const Case& c : {Case{0, 0}, Case{0x2000, 1}, Case{0x4000, 2}, Case{0x8000, 4}, Case{0x10, 8},
                          Case{0x1000, 16}, Case{0x800, 32}, Case{0xF810 | 0x1, 63}, Case{0xFFFF0000u, 0}}) {
        EXPECT_EQ(INSTANCE_CategoryFromFlags(c.word), c.category) << std::hex << c.word;
    }
    Instance* a = INSTANCE_Alloc();
    Instance* b = INSTANCE_Alloc();
    Instance* c = INSTANCE_Alloc();
    // Linking pushes at the head, so the chain reads c, b, a. Taking b out must join c and a in
    // both directions.
    for (Instance* i : {a, b, c}) INSTANCE_LinkCategory(i, 5);
    EXPECT_EQ(INSTANCE_FirstInCategory(5), c);
    EXPECT_EQ(c->chainNext, b);
    INSTANCE_UnlinkCategory(b);
    EXPECT_EQ(c->chainNext, a);
    EXPECT_EQ(a->chainPrev, c);
    INSTANCE_UnlinkCategory(b);   // not linked: nothing
    INSTANCE_UnlinkCategory(c);
    EXPECT_EQ(INSTANCE_FirstInCategory(5), a);
    // Six bits give categories 0 to 63, so 64 is just past the end and must answer null instead of
    // reading beyond the chain heads.
    EXPECT_EQ(INSTANCE_FirstInCategory(64), nullptr);
}

TEST_F(InstancePool, MiniPoolHasItsOwnSerialsAndKeepsIdsAbove0x7FFF) {
    Instance* m = INSTANCE_AllocMini();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->serial, kMiniInstanceFirstSerial);
    EXPECT_EQ(INSTANCE_GetSlot(m), -1) << "not a main-pool record";
    EXPECT_EQ(INSTANCE_GetLiveCount(), 0);
    // 0x9001 would turn negative if it passed through a signed 16-bit value; it has to come back
    // unchanged.
    INSTANCE_SetMiniIds(m, 0x9001, 12);
    const int32_t slot = INSTANCE_GetMiniSlot(m);
    EXPECT_EQ(INSTANCE_GetMiniIntroUniqueID(slot), 0x9001u);
    EXPECT_EQ(INSTANCE_GetMiniUnitID(slot), 12);
    // Counting starts at 1 because m already holds one record of the mini pool.
    for (int32_t i = 1; i < kMiniInstancePoolSize; ++i) ASSERT_NE(INSTANCE_AllocMini(), nullptr);
    EXPECT_EQ(INSTANCE_AllocMini(), nullptr);
    // The slot number was taken earlier, so the ids can still be asked for after the return; the
    // intro id then reads 0. With the pool otherwise full, the next allocation gets this same
    // record under a later serial.
    INSTANCE_ReturnMiniToPool(m);
    EXPECT_EQ(INSTANCE_GetMiniIntroUniqueID(slot), 0u);
    EXPECT_GT(INSTANCE_AllocMini()->serial, kMiniInstanceFirstSerial);
}

namespace {

// The handler and the hook lambdas carry no state of their own, so they report through these
// globals. A test that checks the count or the list resets it first.
int32_t g_clothMoves = 0;
Vector3 g_clothDelta;
std::vector<std::pair<int32_t, Vector3>> g_playerMessages;

// The data word is the address of a delta vector, which is copied into the list so that it can be
// checked after the call. The answer 77 lets a test see whether the reply was passed back to the
// caller.
uintptr_t PlayerHandler(Instance*, int32_t message, uintptr_t data) {
    const auto* delta = reinterpret_cast<const Vector3*>(data);
    g_playerMessages.emplace_back(message, *delta);
    return 77;
}

// An instance with two bones in both buffers, one active chain of two
// particles, an inactive chain, a cloth and a watcher list.
struct Moving {
    // The instance receives pointers into this object, and the chains point at its own arrays. It
    // must therefore not be copied or moved, and must outlive the calls made on the instance.
    Instance* instance;
    // Each buffer has one matrix in front of its two bones. The pointers handed to the instance
    // start at index 1, so bone 0 is bones[n][1] and the front matrix lies at index -1 from them.
    Matrix4 bones[2][3];
    Vector3 current[2] = {Vector3(1, 0, 0), Vector3(2, 0, 0)};
    Vector3 previous[2] = {Vector3(1, 1, 0), Vector3(2, 1, 0)};
    Vector3 idle[1] = {Vector3(5, 5, 5)};
    InstanceChain chain[2];
    InstanceChains chains;
    InstanceWatcherNode nodes[2];
    InstanceWatcherList watchers;
    int cloth = 0;

    explicit Moving(Instance* i) : instance(i) {
        i->boneCountOverride = 2;
        i->boneBufferA = bones[0] + 1;
        i->boneBufferB = bones[1] + 1;
        i->boneMatrices = i->boneBufferA;
        i->prevBoneMatrices = i->boneBufferB;
        auto chainOf = [](uint32_t flags, int32_t count, Vector3* now, Vector3* before) {
            InstanceChain c{};
            c.flags = flags;
            c.particleCount = count;
            c.current = now;
            c.previous = before;
            return c;
        };
        chain[0] = chainOf(kInstanceChainActive, 2, current, previous);
        // The inactive chain uses one array as both current and previous, so a move applied to
        // either would show up in idle.
        chain[1] = chainOf(0, 1, idle, idle);
        chains = InstanceChains{2, chain};
        nodes[0].next = &nodes[1];
        watchers = InstanceWatcherList{i, &nodes[0]};
    }
    // Kept apart from the constructor so that a test can use the bones alone. Chains hang on a
    // field of the instance, while the cloth and the watchers are found through the component map;
    // the cloth is only an address here.
    void Attach() {
        instance->chains = &chains;
        INSTANCE_StoreComponentInMap(instance, kComponentCloth, &cloth);
        INSTANCE_StoreComponentInMap(instance, kComponentWatchers, &watchers);
    }
};

}  // namespace

// A rigid instance's bones are their pivots carried into the attach frame:
// the pivot is turned with the attach matrix, then moved by it.
TEST_F(InstancePool, AttachedBoneMatricesCarryThePivotIntoTheAttachFrame) {
    Instance* i = INSTANCE_Alloc();
    ASSERT_NE(i, nullptr);
    Moving moving(i);
    ModelSegment segments[2];
    segments[0].localTranslation = Vector3(0, 0, 0);
    segments[1].localTranslation = Vector3(1, 0, 0);
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    Matrix4 attach;
    qel::Matrix4BuildRotationZYX(attach, Vector3(0, 0, 1.5707964f));   // a quarter turn about z
    qel::Matrix4SetTranslation(attach, Vector3(10, 0, 0));
    attach.m[3][3] = 1.0f;
    INSTANCE_SetAttachedBoneMatrices(i, &model, attach);
    Vector3 pivot;
    // The expected place is computed with the same matrix rather than written out, so the test
    // does not depend on which way a positive angle turns. The pivot (1, 0, 0) ends one unit from
    // (10, 0, 0) along y.
    qel::Matrix4TransformPoint(pivot, attach, Vector3(1, 0, 0));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(i->boneMatrices[1].m[3][k], (&pivot.x)[k], 1e-5f) << k;
    // A pivot at the origin is unaffected by the turn, so bone 0 lands exactly on the attach
    // translation.
    EXPECT_NEAR(i->boneMatrices[0].m[3][0], 10.0f, 1e-5f);
    EXPECT_NEAR(i->boneMatrices[1].m[0][0], attach.m[0][0], 1e-6f) << "the attach frame's rotation";
}

TEST_F(InstancePool, SetPositionWithNothingAttachedMovesOnlyPositionsAndBones) {
    g_playerMessages.clear();
    Instance* i = INSTANCE_Alloc();
    Moving m(i);
    i->position = Vector3(1, 2, 3);
    i->lastPosition = i->prevPosition = i->groundProbePosition = Vector3(1, 2, 3);
    i->messageHandler = &PlayerHandler;
    const Vector3 to(11, 2, -1);
    // The step from (1, 2, 3) to (11, 2, -1) is (10, 0, -4). The handler answers 77 to the bones
    // notice, yet the result is 0, so that reply is not what the caller gets.
    EXPECT_EQ(INSTANCE_SetPosition(i, &to), 0u) << "not a player: no message";
    ExpectNear(i->position, to, "position");
    ExpectNear(i->lastPosition, to, "last");
    ExpectNear(i->prevPosition, to, "previous");
    ExpectNear(i->groundProbePosition, to, "ground probe");
    EXPECT_EQ(i->moved, 1);
    // The bones started at the origin, so their translation row now equals the step itself.
    EXPECT_EQ(m.bones[0][1].m[3][0], 10.0f);
    EXPECT_EQ(m.bones[0][2].m[3][2], -4.0f);
    EXPECT_EQ(m.bones[0][1].m[0][0], 1.0f) << "rotation untouched";
    EXPECT_EQ(m.bones[1][1].m[3][0], 0.0f) << "previous matrices stay";
    // Only the bones-offset notice (37); a non-player gets no move message (33).
    ASSERT_EQ(g_playerMessages.size(), 1u);
    EXPECT_EQ(g_playerMessages[0].first, 37);
    ExpectNear(g_playerMessages[0].second, Vector3(10, 0, -4), "bones offset delta");
}

TEST_F(InstancePool, SetPositionCarriesChainsClothOnceWatchersAndTellsAPlayer) {
    g_clothMoves = 0;
    g_playerMessages.clear();
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void*, const Vector3& d) {
        ++g_clothMoves;
        g_clothDelta = d;
    };
    INSTANCE_SetPhysicsHooks(hooks);
    Instance* i = INSTANCE_Alloc();
    Moving m(i);
    m.Attach();
    i->flags |= kInstanceFlagPlayer;
    i->messageHandler = &PlayerHandler;
    // The instance starts at the origin, so the target is also the delta expected for the cloth,
    // the chains and the message.
    const Vector3 to(0, 0, 4);
    EXPECT_EQ(INSTANCE_SetPosition(i, &to), 77u) << "the player's answer";
    EXPECT_EQ(g_clothMoves, 1) << "a teleport moves the cloth once";
    ExpectNear(g_clothDelta, to, "cloth delta");
    ExpectNear(m.current[1], Vector3(2, 0, 4), "active chain");
    ExpectNear(m.previous[0], Vector3(1, 1, 4), "active chain, previous");
    ExpectNear(m.idle[0], Vector3(5, 5, 5), "inactive chain stays");
    EXPECT_EQ(m.nodes[0].state, kInstanceWatcherMoved);
    EXPECT_EQ(m.nodes[1].state, kInstanceWatcherMoved);
    ASSERT_EQ(g_playerMessages.size(), 2u);
    EXPECT_EQ(g_playerMessages[0].first, 37) << "the bones moved first";
    EXPECT_EQ(g_playerMessages[1].first, 33);
    ExpectNear(g_playerMessages[1].second, to, "message delta");
    // Releases the component map, which was filled with addresses of members of m, before m goes
    // out of scope.
    INSTANCE_FreeAuxData(i);
}

TEST_F(InstancePool, ARelocationCarriesChainsAndClothOnce) {
    g_clothMoves = 0;
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void*, const Vector3& d) {
        ++g_clothMoves;
        g_clothDelta = d;
    };
    INSTANCE_SetPhysicsHooks(hooks);
    Instance* i = INSTANCE_Alloc();
    Moving m(i);
    m.Attach();
    // Relocation takes an offset, not a target. Adding 3 to y moves the current particle (2, 0, 0)
    // to (2, 3, 0) and the previous one (1, 1, 0) to (1, 4, 0).
    const float offset[3] = {0.0f, 3.0f, 0.0f};
    INSTANCE_Relocate(i, offset);
    EXPECT_EQ(g_clothMoves, 1);
    ExpectNear(g_clothDelta, Vector3(0, 3, 0), "cloth delta");
    ExpectNear(m.current[1], Vector3(2, 3, 0), "active chain");
    ExpectNear(m.previous[0], Vector3(1, 4, 0), "active chain, previous");
    ExpectNear(m.idle[0], Vector3(5, 5, 5), "inactive chain stays");
    EXPECT_EQ(i->relocated, 1);
    INSTANCE_FreeAuxData(i);
}

TEST_F(InstancePool, SetRotationTurnsChainsAboutThePositionAndLeavesTheClothWhereItWas) {
    g_clothMoves = 0;
    InstancePhysicsHooks hooks;
    hooks.translateCloth = [](void*, const Vector3& d) {
        ++g_clothMoves;
        // The deltas are summed here instead of overwritten, because a rotation calls the hook
        // twice and only the total shows that the cloth ended where it began.
        g_clothDelta = g_clothDelta + d;
    };
    INSTANCE_SetPhysicsHooks(hooks);
    g_clothDelta = Vector3();
    Instance* i = INSTANCE_Alloc();
    Moving m(i);
    m.Attach();
    i->position = Vector3(1, 0, 0);
    // Relative to the instance at (1, 0, 0) the particle is at (1, 0, 0). A quarter turn makes
    // that one unit along y, so its x becomes 1 and its y has magnitude 1. Turning about the world
    // origin would give x = 0 instead.
    m.current[0] = Vector3(2, 0, 0);   // one unit along x from the instance
    const float quarter = static_cast<float>(M_PI / 2);
    const Vector3 turned(0, 0, quarter);
    INSTANCE_SetRotation(i, &turned);
    EXPECT_EQ(i->rotation.z, quarter);
    EXPECT_NEAR(std::fabs(m.current[0].y), 1.0f, 1e-4f) << "a quarter turn about z takes x to y";
    EXPECT_NEAR(m.current[0].x, 1.0f, 1e-4f);
    ExpectNear(m.idle[0], Vector3(5, 5, 5), "inactive chain stays");
    EXPECT_EQ(g_clothMoves, 2);
    ExpectNear(g_clothDelta, Vector3(), "cloth back where it was");

    // Turning back restores the particles.
    const Vector3 zero;
    // Particles turn by the change from the old rotation to the new one. Applying the zero
    // rotation as an absolute turn would leave them where the first call put them.
    INSTANCE_SetRotation(i, &zero);
    ExpectNear(m.current[0], Vector3(2, 0, 0), "turned back");
    INSTANCE_FreeAuxData(i);
}

// The proxy of a moved object follows bone 1 unless its definition marks it
// an enemy (or it has none); a turned instance turns its rigid body.
TEST_F(InstancePool, SetPositionPutsTheProxyAtBoneOneUnlessAnEnemyAndSetRotationTurnsTheBody) {
    // These hooks let the moves reach the proxy and the rigid body; the fixture's teardown removes
    // them again.
    PHYSICS_InstallInstanceHooks();
    struct Case {
        const char* name;
        bool withObject;
        uint32_t firstWord;
        Vector3 proxyAt;
    };
    // From (1, 2, 3) to (11, 2, 3): bone 1's row moves from (5, 6, 7) to (15, 6, 7).
    const Case cases[] = {
        {"an object", true, 0, Vector3(15, 6, 7)},
        {"an object with other class bits", true, kObjectClassPlayer | kObjectClassPhysical, Vector3(15, 6, 7)},
        {"an enemy", true, kObjectClassEnemy, Vector3(11, 2, 3)},
        {"no definition", false, 0, Vector3(11, 2, 3)},
    };
    for (const Case& c : cases) {
        Instance* i = INSTANCE_Alloc();
        Moving m(i);
        instance_test::TestObject object(c.firstWord);
        if (c.withObject) i->object = &object.entry;
        i->position = Vector3(1, 2, 3);
        // Bone 1 is placed away from the instance position, so the two possible proxy targets
        // differ: the bone row goes from 5 to 15 in x, while the instance goes from 1 to 11.
        float* row = i->boneMatrices[1].m[3];
        row[0] = 5;
        row[1] = 6;
        row[2] = 7;
        Body proxyBody, rigid;
        PhysicsProxy proxy;
        proxy.body = &proxyBody;
        i->physicsProxy = &proxy;
        i->rigidBody = &rigid;
        const Vector3 to(11, 2, 3);
        INSTANCE_SetPosition(i, &to);
        ExpectNear(proxyBody.position, c.proxyAt, c.name);
        // The rigid body follows the instance position in all four cases; the enemy bit and the
        // missing definition matter to the proxy alone.
        ExpectNear(rigid.position, to, c.name);

        const Vector3 turned(0.3f, -0.2f, 0.5f);
        INSTANCE_SetRotation(i, &turned);
        qel::Quat expected;
        INSTANCE_GetRotationQuat(i, &expected);
        const qel::Quat& got = rigid.GetOrientation();
        // A quaternion and its negative describe the same rotation, so the orientations agree when
        // the dot product is 1 or -1.
        const float dot = got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << c.name;
        // The record stays active in the pool after this round, while the bodies, the proxy and
        // the object are locals that end with it. The pointers are cleared so that none is left
        // dangling.
        i->physicsProxy = nullptr;
        i->rigidBody = nullptr;
        i->object = nullptr;
    }
}

TEST_F(InstancePool, BoneFlipSwapsBuffersAndMarksAFlipWhileDoubleBuffered) {
    Matrix4 a[4], b[4];
    Instance i;
    i.boneBufferA = a;
    i.boneBufferB = b;
    i.boneMatrices = a + 1;
    // The current pointer a + 1 becomes the previous one, and the same one-matrix offset into the
    // other buffer gives b + 1. Without the double-buffer flag, no flip is recorded.
    INSTANCE_FlipBoneBuffers(&i, 1);
    EXPECT_EQ(i.prevBoneMatrices, a + 1);
    EXPECT_EQ(i.boneMatrices, b + 1);
    EXPECT_EQ(i.matrixFlags, 0);
    i.matrixFlags = kMatrixFlagDoubleBuffered;
    // A second flip returns to the first arrangement. The flipped mark is added beside the
    // double-buffer flag, which stays set.
    INSTANCE_FlipBoneBuffers(&i, 1);
    EXPECT_EQ(i.boneMatrices, a + 1);
    EXPECT_EQ(i.prevBoneMatrices, b + 1);
    EXPECT_EQ(i.matrixFlags, kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered);
}

// Being animated decides whether the matrix in front of the bones moves too. The mini flag
// overrides this: an animated mini keeps its front matrix in place and sends no message.
TEST_F(InstancePool, BoneOffsetMovesTheCurrentRowsFromTheFrontMatrixWhenAnimatedAndTellsAllButMinis) {
    struct Case {
        const char* what;
        bool animated;
        bool mini;
        bool frontMoves;
        bool told;
    } cases[] = {
        {"static", false, false, false, true},
        {"animated", true, false, true, true},
        {"mini", true, true, false, false},
    };
    for (const Case& c : cases) {
        g_playerMessages.clear();
        Matrix4 current[3], previous[3];
        Instance i;
        i.boneCountOverride = 2;
        i.boneMatrices = current + 1;
        i.prevBoneMatrices = previous + 1;
        // Only null or non-null matters here. The address is that of the instance and no animation
        // component lies behind it, so nothing may read through it.
        i.anim = c.animated ? reinterpret_cast<AnimComponent*>(&i) : nullptr;
        if (c.mini) i.flags |= kInstanceFlagMini;
        i.messageHandler = &PlayerHandler;
        INSTANCE_OffsetBoneMatrices(&i, Vector3(1, -2, 3));
        // Index 0 is the matrix before bone 0, and index 2 is bone 1, the last of the two counted
        // bones. Checking both ends shows where the moved range starts and stops.
        EXPECT_EQ(current[0].m[3][0], c.frontMoves ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(current[2].m[3][1], -2.0f) << c.what;
        EXPECT_EQ(current[2].m[3][3], 1.0f) << c.what << ": w kept";
        EXPECT_EQ(previous[2].m[3][1], 0.0f) << c.what << ": previous untouched";
        ASSERT_EQ(g_playerMessages.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_EQ(g_playerMessages[0].first, kMsgBonesOffset) << c.what;
            ExpectNear(g_playerMessages[0].second, Vector3(1, -2, 3), c.what);
        }
    }
}

TEST_F(InstancePool, ComponentMapStoresReplacesAndRemoves) {
    Instance* i = INSTANCE_Alloc();
    int first = 0, second = 0;
    EXPECT_EQ(INSTANCE_GetComponentFromMap(i, 30), nullptr);
    INSTANCE_StoreComponentInMap(i, 30, &first);
    // Storing under a key already in use replaces the value. The removals below confirm it: the
    // first yields second and the next yields null, so first was not kept underneath.
    INSTANCE_StoreComponentInMap(i, 30, &second);
    EXPECT_EQ(INSTANCE_GetComponentFromMap(i, 30), &second);
    EXPECT_EQ(INSTANCE_RemoveComponentFromMap(i, 30), &second);
    EXPECT_EQ(INSTANCE_RemoveComponentFromMap(i, 30), nullptr);
    // Removing the last entry does not have to drop the map itself; freeing the auxiliary data is
    // what must leave the pointer null.
    INSTANCE_FreeAuxData(i);
    EXPECT_EQ(i->components, nullptr);
}

TEST_F(InstancePool, FamilyDataComesThroughTheExtraBlock) {
    Instance* i = INSTANCE_Alloc();
    Instance* other = INSTANCE_Alloc();
    int family = 0;
    other->familyData = &family;
    EXPECT_EQ(INSTANCE_GetFamilyData(i), nullptr);
    // Family data is read from the instance named in the extra block, not from i. Before the block
    // exists the answer is null, and a second request must return the same block with its link
    // intact.
    INSTANCE_EnsureExtraBlock(i)->instance = other;
    EXPECT_EQ(INSTANCE_EnsureExtraBlock(i)->instance, other) << "made once";
    EXPECT_EQ(INSTANCE_GetFamilyData(i), &family);
    // The two controllers are merely distinct addresses for comparison and are not read through.
    // The local controller, once set, takes precedence over the network one.
    InstanceNetworkController* a = reinterpret_cast<InstanceNetworkController*>(&family);
    InstanceNetworkController* b = reinterpret_cast<InstanceNetworkController*>(&i);
    i->netController = a;
    EXPECT_EQ(INSTANCE_GetNetController(i), a);
    i->localController = b;
    EXPECT_EQ(INSTANCE_GetNetController(i), b);
    // The block was created on demand by this test, so it is released here, after the last lookup
    // that goes through it.
    qel::GetDefaultAllocator()->Free(i->extra);
}
