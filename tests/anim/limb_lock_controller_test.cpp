// Limb locks: probing for a surface, handing the limb its request, trigger
// rows and the slope test.
#include "anim/limb_lock_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_component.h"
#include "arena_blob.h"
#include "physics/multibody_system.h"

using qel::GenericLimbLockController;
using qel::Matrix4;
using qel::Vector3;

namespace {

// What the world answers to the probe.
struct Hit {
    // When this is false, World returns before it touches the ray, so kind, point and normal count
    // only for a hit.
    bool hits = true;
    int32_t kind = CollisionRayRecord::kHitStaticFace;
    Vector3 point;
    Vector3 normal{0.0f, 0.0f, 1.0f};
};
// Set before Lock is called. SetUp restores the defaults, so one test's surface does not carry
// over to the next.
Hit g_hit;
CollisionRayRecord g_asked;
uint32_t g_askedFlags = 0;
Instance* g_askedIgnore = nullptr;

// Copies the ray on entry because a hit overwrites ray.end: g_asked.end still holds the requested
// end (-5 in the first test), not the hit point. A miss is recorded too.
bool World(uint32_t flags, CollisionRayRecord& ray, Instance* ignore) {
    g_asked = ray;
    g_askedFlags = flags;
    g_askedIgnore = ignore;
    if (!g_hit.hits) return false;
    ray.hitKind = g_hit.kind;
    ray.normal = g_hit.normal;
    ray.end = g_hit.point;
    return true;
}

// A leg of four bones hanging down from bone 0 at the owner's place.
std::vector<Matrix4> g_bones;
LimbLockData* g_limbs = nullptr;
// Entry 0 of g_bones is the root slot, so bone 0 sits at entry 1 and index -1 stays valid on the
// returned pointer.
Matrix4* OwnerBones(Instance*) { return g_bones.data() + 1; }
LimbLockData* OwnerLimbs(Instance*) { return g_limbs; }

class LimbLocks : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from a copy keeps the hooks that are not replaced here, and TearDown puts the
        // whole set back.
        saved = ANIM_GetInstanceHooks();
        AnimInstanceHooks hooks = saved;
        hooks.getBoneMatrices = &OwnerBones;
        hooks.getLimbLockData = &OwnerLimbs;
        ANIM_SetInstanceHooks(hooks);
        SetCollisionRayQueryStub(&World);
        g_hit = Hit{};

        // World z of bones 0 to 3. The last one, 5, is the effector height that the probe is
        // measured from: 5 + 20 = 25 at the start, 5 - 10 = -5 at the end.
        const float heights[4] = {100.0f, 60.0f, 30.0f, 5.0f};
        g_bones.assign(5, Matrix4{});
        for (int b = 0; b < 4; ++b) qel::Matrix4SetTranslation(g_bones[b + 1], Vector3(0.0f, 0.0f, heights[b]));
        auto* data = blob.New<LimbIKData>();
        data->maxIterations = 8;
        data->tolerance = 0.5f;
        auto* limb = blob.New<LimbIKDefinition>();
        auto* entries = blob.New<LimbIKChainEntry>(3);
        for (int e = 0; e < 3; ++e) {
            // The chain is bones 1, 2 and 3; bone 0 is only the parent it hangs from.
            entries[e].bone = static_cast<int16_t>(e + 1);
            entries[e].weight = 1.0f;
        }
        limb->entries = entries;
        limb->entryCount = 3;
        limb->chainKind = kLimbChainThreeSegment;
        limb->limitTable = -1;
        limb->weight = 1.0f;
        data->limbs = limb;
        data->limbCount = 1;
        const int32_t parents[4] = {-1, 0, 1, 2};
        Matrix4 root;
        // Takes the same pointer past the root slot that OwnerBones returns. The fixture owns this
        // object, while its data lies in the blob, which as a member outlives the delete in
        // TearDown.
        limbs = new LimbLockData(data, 4, parents, g_bones.data() + 1, root, "leg");
        g_limbs = limbs;

        definition = blob.New<LimbLockDefinition>();
        definition->limb = 0;
        definition->probeMode = 1;
        // The default upward normal (z 1) passes this limit; the steep case with z 0.4 does not.
        definition->minNormalZ = 0.5f;
        definition->probeStart = 20.0f;
        definition->probeEnd = 10.0f;
        // Offsets 7, 8 and 2 differ from each other and from zero, so a trigger test can tell kept
        // values from replaced ones.
        definition->ownerOffsets[0] = 7.0f;
        definition->ownerOffsets[1] = 8.0f;
        definition->surfaceOffset = 2.0f;
        definition->blendIn = 4;
        definition->blendOut = 6;
        definition->lockId = 11;
        definition->releaseId = 12;
        // Both flags are needed for a controller that is active from construction; with the first
        // alone it waits for Activate.
        definition->flags = kLimbLockEnabled | kLimbLockAutoActivate;
    }
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        ANIM_SetInstanceHooks(saved);
        // Cleared before the delete, so the hook cannot hand out a pointer to a deleted object.
        g_limbs = nullptr;
        delete limbs;
    }
    // The address serves only as an identity to pass and compare. The object behind it is an int,
    // so a stub must not read an Instance through it.
    Instance* Owner() { return reinterpret_cast<Instance*>(&ownerStandIn); }
    // Attaches n rows to the definition. The tests call it before they construct the controller
    // and then fill the rows through the returned pointer.
    LimbLockTrigger* Rows(int n) {
        auto* rows = blob.New<LimbLockTrigger>(static_cast<size_t>(n));
        definition->triggers = rows;
        definition->triggerCount = static_cast<uint16_t>(n);
        return rows;
    }
    AnimInstanceHooks saved;
    Blob blob;
    LimbLockData* limbs = nullptr;
    LimbLockDefinition* definition = nullptr;
    int ownerStandIn = 0;
};

}  // namespace

TEST_F(LimbLocks, ALockProbesBelowTheFootAndBlendsTheLimbInTowardTheLiftedHit) {
    GenericLimbLockController lock(Owner(), definition);
    EXPECT_TRUE(lock.IsActive()) << "enabled and auto-activate";
    g_hit.point = Vector3(1.0f, 2.0f, 0.0f);
    lock.Lock();
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(lock.HasNoSurface());
    EXPECT_EQ(g_askedFlags, qel::kLimbLockProbeFlags);
    EXPECT_EQ(g_askedIgnore, Owner());
    EXPECT_FLOAT_EQ(g_asked.start.z, 25.0f) << "from the effector (z 5) up the probe start";
    EXPECT_FLOAT_EQ(g_asked.end.z, -5.0f) << "down to the probe end";
    EXPECT_FLOAT_EQ(lock.GetLockPosition().z, 2.0f) << "lifted by the surface offset";
    bool in = false, out = false;
    float weight = 0.0f;
    ASSERT_TRUE(limbs->GetLimbBlendState(0, in, out, weight));
    EXPECT_TRUE(in);
    EXPECT_FLOAT_EQ(limbs->GetLimb(0)->blendRate, 0.25f) << "over the definition's blend-in time";
    // The limb aims at the lifted point: hit z 0 plus surface offset 2.
    EXPECT_FLOAT_EQ(limbs->GetLimb(0)->effectorTarget.z, 2.0f);

    // Release starts a blend-out, so the limb still has a blend state to report afterwards.
    lock.Release();
    EXPECT_FALSE(lock.IsLocked());
    ASSERT_TRUE(limbs->GetLimbBlendState(0, in, out, weight));
    EXPECT_TRUE(out);
}

// Being locked and having a surface are separate states: Lock succeeds in each case, but the limb
// gets no request and stays inactive.
TEST_F(LimbLocks, SurfacesThatCannotCarryTheLimbAreNotLockedOn) {
    struct Case {
        const char* name;
        bool hits;
        int32_t kind;
        Vector3 normal;
    } cases[] = {
        {"nothing hit", false, CollisionRayRecord::kHitStaticFace, Vector3(0.0f, 0.0f, 1.0f)},
        {"a sphere", true, CollisionRayRecord::kHitSphere, Vector3(0.0f, 0.0f, 1.0f)},
        {"too steep for the minimum normal", true, CollisionRayRecord::kHitStaticFace, Vector3(0.8f, 0.0f, 0.4f)},
    };
    for (const Case& c : cases) {
        g_hit = Hit{c.hits, c.kind, Vector3(), c.normal};
        GenericLimbLockController lock(Owner(), definition);
        lock.Lock();
        EXPECT_TRUE(lock.IsLocked()) << c.name;
        EXPECT_TRUE(lock.HasNoSurface()) << c.name;
        EXPECT_FALSE(limbs->IsLimbActive(0)) << c.name << ": no request handed over";
    }
}

TEST_F(LimbLocks, AProbeOnlyDefinitionNeverHandsARequest) {
    // The default hit is a good upward surface, so the missing request comes from the definition
    // and not from the probe's answer.
    definition->flags |= kLimbLockProbeOnly;
    definition->lockKind = 1;
    GenericLimbLockController lock(Owner(), definition);
    lock.Lock();
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(limbs->IsLimbActive(0));
    for (int frame = 0; frame < 3; ++frame) {
        lock.Update();
        EXPECT_TRUE(lock.HasNoSurface()) << "every re-probe while locked";
        EXPECT_FALSE(limbs->IsLimbActive(0));
    }
}

TEST_F(LimbLocks, ASlopeLimitOfFortyFiveAgainstAWallLocksWithoutAlignment) {
    definition->flags |= kLimbLockAlign;
    // Lets a wall, whose normal has z 0, pass the minimum-normal test, so only the slope test
    // decides the orientation mode.
    definition->minNormalZ = -1.0f;
    struct Case {
        Vector3 normal;
        float slope;
        int32_t orientation;
    } cases[] = {
        {Vector3(1.0f, 0.0f, 0.0f), 45.0f, 0},    // a wall
        {Vector3(0.0f, 0.6f, 0.8f), 45.0f, 2},    // 37 degrees
        {Vector3(1.0f, 0.0f, 0.0f), 0.0f, 2},     // no slope test
        {Vector3(1.0f, 0.0f, 0.0f), 180.0f, 2},
    };
    for (const Case& c : cases) {
        // The slope is the angle between the normal and straight up. A wall gives 90 degrees, over
        // 45, so mode 0; z 0.8 gives about 37, so mode 2. A limit of 0 turns the test off, and 180
        // cannot be exceeded.
        definition->maxSlope = c.slope;
        g_hit.normal = c.normal;
        GenericLimbLockController lock(Owner(), definition);
        lock.Lock();
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_FALSE(lock.HasNoSurface());
        EXPECT_EQ(lock.GetLimbRecord().orientationMode, c.orientation) << c.slope;
        EXPECT_TRUE(limbs->IsLimbActive(0));
        if (c.orientation == 2) {
            const Matrix4& m = lock.GetLimbRecord().matrix;
            EXPECT_NEAR(m.m[2][0], c.normal.x, 1e-5f) << "the foot's z axis on the normal";
            EXPECT_NEAR(m.m[2][2], c.normal.z, 1e-5f);
            EXPECT_FLOAT_EQ(m.m[3][2], 5.0f) << "at the foot bone";
        }
        // Unlike Release, this leaves the limb inactive at once, so the next case starts from an
        // idle limb.
        lock.ReleaseAndBlock();
        EXPECT_FALSE(limbs->IsLimbActive(0));
    }
}

TEST_F(LimbLocks, TriggerRowsWithZeroOffsetsKeepTheDefinitionsAndOthersTakeTheRows) {
    LimbLockTrigger* rows = Rows(2);
    rows[0].id = 30;
    rows[0].flags = kLimbLockTriggerLocks;
    rows[0].blendTime = 9;
    rows[0].probeStart = 40.0f;
    rows[0].probeEnd = 30.0f;
    rows[1].id = 31;
    rows[1].flags = kLimbLockTriggerLocks;
    // One nonzero offset is enough for the row to supply all three: offsets[1] becomes the row's
    // 0, not the definition's 8.
    rows[1].offsets[0] = 1.0f;
    rows[1].offsets[2] = 3.0f;
    GenericLimbLockController lock(Owner(), definition);
    ASSERT_TRUE(lock.HandleTrigger(30, 0));
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(lock.GetCurrentTrigger(), &rows[0]);
    EXPECT_FLOAT_EQ(lock.GetOffsets()[0], 7.0f);
    EXPECT_FLOAT_EQ(lock.GetOffsets()[1], 8.0f);
    EXPECT_FLOAT_EQ(lock.GetOffsets()[2], 2.0f);
    EXPECT_FLOAT_EQ(limbs->GetLimb(0)->blendRate, 1.0f / 9.0f) << "a locking row's blend time is the blend-in";
    lock.Release();
    ASSERT_TRUE(lock.HandleTrigger(31, 0));
    EXPECT_FLOAT_EQ(lock.GetOffsets()[0], 1.0f);
    EXPECT_FLOAT_EQ(lock.GetOffsets()[1], 0.0f);
    EXPECT_FLOAT_EQ(lock.GetOffsets()[2], 3.0f);
    // 99 is in neither row and is neither the lock id 11 nor the release id 12, so nothing handles
    // it.
    EXPECT_FALSE(lock.HandleTrigger(99, 0));
}

TEST_F(LimbLocks, AnIdInTheTableAndTheDefinitionActsOnTheTableRowOnly) {
    LimbLockTrigger* rows = Rows(1);
    rows[0].id = definition->lockId;
    rows[0].flags = kLimbLockTriggerLocks;
    rows[0].probeMode = 1;
    rows[0].probeStart = 40.0f;
    rows[0].probeEnd = 30.0f;
    GenericLimbLockController lock(Owner(), definition);
    ASSERT_TRUE(lock.HandleTrigger(definition->lockId, 0));
    EXPECT_TRUE(lock.IsLocked());
    float start = 0.0f, end = 0.0f;
    lock.GetProbeRange(start, end);
    EXPECT_FLOAT_EQ(start, 40.0f) << "the definition's settings were not applied over the row";
    // Effector z 5 plus the row's 40; the definition's 20 would have given 25.
    EXPECT_FLOAT_EQ(g_asked.start.z, 45.0f);
    // The release id is in no row: the definition releases.
    ASSERT_TRUE(lock.HandleTrigger(definition->releaseId, 0));
    EXPECT_FALSE(lock.IsLocked());
    lock.GetProbeRange(start, end);
    // Once the definition has handled the release, its own range is in force again in place of the
    // row's.
    EXPECT_FLOAT_EQ(start, 20.0f);
}

TEST_F(LimbLocks, ADisabledOrInactiveControllerNeitherLocksNorTakesTriggers) {
    definition->flags = kLimbLockEnabled;   // no auto-activate
    GenericLimbLockController lock(Owner(), definition);
    EXPECT_FALSE(lock.IsActive());
    lock.Lock();
    EXPECT_FALSE(lock.IsLocked());
    lock.Activate();
    lock.SetFilterCallback([](Instance*, GenericLimbLockController*) { return false; });
    lock.Lock();
    EXPECT_FALSE(lock.IsLocked()) << "the filter refused";
    // Without this the refusing filter would also stop the lock below.
    lock.SetFilterCallback(nullptr);
    lock.SetTargetCallback([](void*) { return Vector3(3.0f, 4.0f, 5.0f); }, nullptr);
    lock.Lock();
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FLOAT_EQ(limbs->GetLimb(0)->effectorTarget.y, 4.0f) << "the callback's point, no probe";
    // A definition that lets go: released and inactive.
    definition->flags = 0;
    // Passing the same pointer again makes the controller take up the changed flags, and it drops
    // the lock it held until now.
    lock.SetDefinition(definition);
    EXPECT_FALSE(lock.IsActive());
    EXPECT_FALSE(lock.IsLocked());
}

TEST_F(LimbLocks, TheLimbStateIsThatOfTheLimbItDrives) {
    GenericLimbLockController lock(Owner(), definition);
    EXPECT_EQ(lock.GetLimbState(), kLimbOff);
    g_hit.point = Vector3(1.0f, 2.0f, 0.0f);
    lock.Lock();
    EXPECT_EQ(lock.GetLimbState(), kLimbActive);
    // Written straight into the limb to show that the controller reads the state from there and
    // keeps no copy of its own.
    limbs->GetLimb(0)->state = kLimbReleasing;
    EXPECT_EQ(lock.GetLimbState(), kLimbReleasing);
    g_limbs = nullptr;
    EXPECT_EQ(lock.GetLimbState(), kLimbOff) << "without the owner's limb data";
    definition->limb = 5;
    // Put back so that the last result comes from the index, 5 where only limb 0 exists, and not
    // from missing limb data.
    g_limbs = limbs;
    GenericLimbLockController outside(Owner(), definition);
    EXPECT_EQ(outside.GetLimbState(), kLimbOff) << "a limb the data does not have";
}
