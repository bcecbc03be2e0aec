// Camera collision: pulling the camera in front of walls, the meshes that
// never block it, the surface plane, the pull-in timer, the contact array's
// limit, the occlusion search and the probe's degenerate cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_collision.h"
#include "core/memory/allocator.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "game/player/player_manager.h"
#include "physics/collision_mesh.h"
#include "support/collision_mesh_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;
using qel::Vector4;

// Collision meshes with an owner record whose two flag bytes are given, all
// in the engine arena.
class Walls {
public:
    // The two flag bytes live in the four spare bytes directly behind the owner record, inside the
    // same allocation, so the single Free in the destructor releases both. The memset clears the
    // whole block first, so each owner field and the last two spare bytes read as zero unless set
    // below.
    explicit Walls(uint8_t byte0 = 0, uint8_t byte1 = 0) {
        m_owner = static_cast<CollisionMeshOwner*>(qel::GetDefaultAllocator()->Alloc(sizeof(CollisionMeshOwner) + 4,
                                                                                     qel::kMemTagMisc));
        std::memset(m_owner, 0, sizeof(CollisionMeshOwner) + 4);
        auto* flags = reinterpret_cast<uint8_t*>(m_owner) + sizeof(CollisionMeshOwner);
        flags[0] = byte0;
        flags[1] = byte1;
        m_owner->flagBytes = qel::Ref32<const uint8_t>(flags);
    }
    // The mesh and its owner record die with this object, yet a CameraCollision keeps plain
    // pointers to the mesh. Each test therefore declares its Walls before the CameraCollision that
    // uses them, so that they are destroyed after it.
    ~Walls() { qel::GetDefaultAllocator()->Free(m_owner); }
    // A wall across y = `y` facing -y, 1000 wide and high about x = 0, z = 0
    // (or `halfWidth` wide about x = 0).
    void AddWall(float y, float halfWidth = 500.0f, float halfHeight = 500.0f) {
        const float x0 = -halfWidth, x1 = halfWidth, z0 = -halfHeight, z1 = halfHeight;
        // Both triangles share the diagonal from (x0, z0) to (x1, z1) and are wound the same way.
        // For the first, the edges (1, 0, 0) and (1, 0, 1) have the cross product (0, -1, 0),
        // which faces a pivot at y = 0. Swapping two corners would turn that face away from the
        // camera's path.
        m_mesh.AddTriangle({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, 2);
        m_mesh.AddTriangle({x0, y, z0}, {x1, y, z1}, {x0, y, z1}, 2);
    }
    // Call this once, after the last AddWall, because the tree is built over the triangles present
    // at that moment. The owner is attached last, and the result points into this object rather
    // than to a copy.
    const CollisionMesh* Finish() {
        m_mesh.BuildTree(4);
        m_mesh.Finish();
        m_mesh.mesh.owner = qel::Ref32<void>(m_owner);
        return &m_mesh.mesh;
    }

private:
    testsupport::TestMesh m_mesh;
    CollisionMeshOwner* m_owner = nullptr;
};

// Sets the two distances that every sweep here depends on and returns the same object, so that a
// mesh can be appended in the same statement. Other state, such as the timer and the surface mode,
// stays as it was.
CameraCollision& Probe(CameraCollision& c, float radius, float minimum) {
    c.radius = radius;
    c.minimumDistance = minimum;
    return c;
}

TEST(CameraCollisionResolve, AWallPullsTheCameraInFrontOfItNeverBelowTheMinimum) {
    Walls walls;
    walls.AddWall(300.0f);
    const CollisionMesh* mesh = walls.Finish();
    CameraCollision collision;
    Probe(collision, 20.0f, 10.0f).meshes.Append(mesh);
    // x = 30 and z = -40 keep the path off the diagonal x = z that joins the wall's two triangles.
    // The line is 70 / sqrt(2), about 49.5, away from it, more than the radius of 20, so the
    // sphere meets just one of the two faces.
    const Vector4 pivot(30, 0, -40, 0), wanted(30, 1000, -40, 0);
    Vector4 r = collision.Resolve(nullptr, pivot, wanted);
    EXPECT_NEAR(r.y, 280.0f, 1e-2f) << "the wall at 300 less the probe's radius";
    EXPECT_FLOAT_EQ(r.x, 30.0f);
    EXPECT_TRUE(collision.pulledIn);
    EXPECT_FLOAT_EQ(collision.pullInLevel, 1.0f);
    // The minimum now lies beyond the wall. The wall alone would give 280, but the larger minimum
    // of 400 wins, even though that puts the camera on the wall's far side.
    collision.minimumDistance = 400.0f;
    r = collision.Resolve(nullptr, pivot, wanted);
    EXPECT_NEAR(r.y, 400.0f, 1e-2f) << "never closer than the minimum distance";
    // Contacts nearer the pivot than the minimum ray distance are ignored.
    collision.minimumDistance = 10.0f;
    // The wall at 300 lies nearer than 350, so its contact is dropped and the sweep reaches the
    // full 1000. The setting persists between calls, which is why it goes back to 0 before the
    // next checks.
    collision.SetMinimumRayDistance(350.0f);
    EXPECT_FLOAT_EQ(collision.Resolve(nullptr, pivot, wanted).y, 1000.0f);
    collision.SetMinimumRayDistance(0.0f);
    // Short of the wall nothing is met; a wanted position at the pivot comes back.
    EXPECT_FLOAT_EQ(collision.Resolve(nullptr, pivot, Vector4(30, 200, -40, 0)).y, 200.0f);
    // A sweep of zero length has no direction to normalise, so this case has to return the pivot
    // itself.
    const Vector4 same = collision.Resolve(nullptr, pivot, pivot);
    EXPECT_FLOAT_EQ(same.y, 0.0f);
    EXPECT_TRUE(collision.IsBlocked(nullptr, pivot, wanted));
    EXPECT_FALSE(collision.IsBlocked(nullptr, pivot, Vector4(30, 200, -40, 0)));
}

TEST(CameraCollisionResolve, AMeshThatTakesNoPartInSweepsNeverBlocks) {
    // The no-sweep flag belongs in the second flag byte. The wall is otherwise the one that stops
    // the camera at 280 in the test above, so the flag alone accounts for the free path.
    Walls walls(0, kMeshOwnerNoSweep);
    walls.AddWall(300.0f);
    CameraCollision collision;
    Probe(collision, 20.0f, 10.0f).meshes.Append(walls.Finish());
    EXPECT_FALSE(collision.IsBlocked(nullptr, Vector4(0, 0, 0, 0), Vector4(0, 1000, 0, 0)));
    EXPECT_FLOAT_EQ(collision.Resolve(nullptr, Vector4(0, 0, 0, 0), Vector4(0, 1000, 0, 0)).y, 1000.0f);
}

TEST(CameraCollisionResolve, AFullContactArrayDropsTheRest) {
    Walls walls;
    // The walls stand at y = 100, 110 and so on up to 890, all short of the wanted 1000. The path
    // stays clear of the shared diagonal, so each wall adds one face and 80 contacts compete for
    // 64 places.
    for (int32_t i = 0; i < 80; ++i) walls.AddWall(100.0f + 10.0f * static_cast<float>(i));
    CameraCollision collision;
    Probe(collision, 5.0f, 1.0f).meshes.Append(walls.Finish());
    const Vector4 pivot(30, 0, -40, 0), wanted(30, 1000, -40, 0);
    EXPECT_EQ(collision.GatherContacts(nullptr, pivot, wanted, kCameraContactCapacity), kCameraContactCapacity)
        << "80 faces met, 64 kept";
    // The bound is loose on purpose of the check: whichever 64 contacts are kept, each belongs to
    // a wall at 890 or nearer, so the result must fall below 900.
    EXPECT_LT(collision.Resolve(nullptr, pivot, wanted).y, 900.0f) << "what was kept still stops it";
}

TEST(CameraCollisionResolve, TheSurfacePlaneKeepsTheCameraOnThePlayersSide) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    CameraCollision collision;
    // No mesh is appended in this test, so only the surface plane can move the result away from
    // the wanted position.
    Probe(collision, 20.0f, 10.0f);
    const Vector4 pivot(0, 0, 200, 0), under(0, 0, -300, 0);
    player->waterSurface = 0.0f;
    EXPECT_FLOAT_EQ(collision.Resolve(player, pivot, under).z, -300.0f) << "no surface mode: no plane";
    collision.SetSurfaceMode(CameraCollision::kSurfaceAbove);
    // The plane lies 50 above the surface height of 0 and the probe's radius of 20 is added to it,
    // giving 70.
    EXPECT_NEAR(collision.Resolve(player, pivot, under).z, 70.0f, 1e-3f) << "held 50 above the surface";
    player->waterSurface = kCameraNoSurfaceHeight;
    EXPECT_FLOAT_EQ(collision.Resolve(player, pivot, under).z, -300.0f) << "no surface height: no plane";
    // Below: from under the surface, the camera stays under it.
    player->waterSurface = 500.0f;
    collision.SetSurfaceMode(CameraCollision::kSurfaceBelow);
    // The offset of 50 does not apply on this side: the surface at 500 less the radius of 20 gives
    // 480.
    EXPECT_NEAR(collision.Resolve(player, pivot, Vector4(0, 0, 900, 0)).z, 480.0f, 1e-3f);
    // Destroying the players also ends the use of `player`, and leaves none behind for the next
    // test.
    PlayerManager::Destroy();
}

TEST(CameraCollisionTimer, APullInRestartsTheTimeWhichCountsToAThousand) {
    CameraCollision collision;
    // A negative time means that no pull-in has happened yet, and the first step must leave it
    // alone rather than count up from -1.
    EXPECT_FLOAT_EQ(collision.timeSincePullIn, -1.0f);
    collision.TimerStep(0.1f);
    EXPECT_FLOAT_EQ(collision.timeSincePullIn, -1.0f) << "never pulled in: it does not count";
    collision.pulledIn = true;
    collision.pullInLevel = 1.0f;
    // The step that sees `pulledIn` sets the time to 0 without adding its own 0.125, and consumes
    // the flag so that the next step starts counting.
    collision.TimerStep(0.125f);
    EXPECT_FLOAT_EQ(collision.timeSincePullIn, 0.0f);
    EXPECT_FALSE(collision.pulledIn);
    int32_t frames = 0;
    // 0.125 is exact in binary, so four steps give exactly 0.5, which still satisfies the
    // condition, and the fifth gives 0.625 and ends the loop. A step such as 0.1 would make the
    // count depend on rounding.
    while (collision.timeSincePullIn <= 0.5f) {
        collision.TimerStep(0.125f);
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "settled once past half a second";
    EXPECT_LT(collision.pullInLevel, 1.0f) << "the level decays with the time since";
    collision.hold = true;
    const float held = collision.pullInLevel;
    collision.TimerStep(0.1f);
    EXPECT_FLOAT_EQ(collision.pullInLevel, held);
    // `hold` is still set here. It freezes the level but not the clock, which goes from 999.95
    // towards 1000.05 and is cut off at 1000.
    collision.timeSincePullIn = 999.95f;
    collision.TimerStep(0.1f);
    EXPECT_FLOAT_EQ(collision.timeSincePullIn, 1000.0f);
    collision.hold = false;
    // With the hold released the level can decay again. It runs from 1 at a pull-in down to -1,
    // the same resting value that Reset gives.
    for (int32_t k = 0; k < 100; ++k) collision.TimerStep(0.1f);
    EXPECT_FLOAT_EQ(collision.pullInLevel, -1.0f);
}

TEST(CameraCollisionUnits, AUnitsMeshesJoinUnlessTheirFlagsExcludeThem) {
    datagen::LevelSpec spec;
    datagen::LevelCollisionMeshSpec plain;
    plain.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    plain.faces = {CollisionFace{{0, 1, 2}, 0, 2, 0, {}}};
    CollisionMeshNode leaf{};
    leaf.faceCount = 1;
    plain.nodes = {leaf};
    // The copies differ from `plain` in one flag bit each, one per byte, so a mesh that is left
    // out can only have been rejected by that bit.
    datagen::LevelCollisionMeshSpec byteOne = plain, byteZero = plain;
    byteOne.flagBytes[1] = 0x01;
    byteZero.flagBytes[0] = 0x08;
    spec.collisionMeshes = {plain, byteOne, byteZero};
    LoadedSection section(datagen::BuildLevelSection(spec));
    std::string why;
    // This has to be an ASSERT: the lines below follow references inside the record, which is only
    // meaningful once the check has passed.
    ASSERT_TRUE(LevelRecord_Check(section.As<LevelRecord>(), section.Size(), &why)) << why;
    StreamUnit unit;
    unit.level = section.As<LevelRecord>();
    unit.levelSize = section.Size();
    CameraCollision collision;
    collision.AddUnitMeshes(&unit);
    ASSERT_EQ(collision.meshes.Count(), 1);
    // The list holds the address of the mesh inside the loaded section, not a copy, so the section
    // must outlive each use of the list.
    EXPECT_EQ(collision.meshes[0], &section.As<LevelRecord>()->collisionMeshes->meshes[0].mesh);
    // Adding the same unit again appends its mesh a second time, since the list does not look for
    // duplicates.
    collision.AddUnitMeshes(&unit);
    EXPECT_EQ(collision.meshes.Count(), 2);
    EXPECT_GE(collision.meshes.Capacity(), 2);
    // A setup starts the list again (the target's unit is not loaded here).
    Instance target;
    collision.Setup(20.0f, 10.0f, Vector4(1, 0, 0, 0), &target, 0.0f);
    EXPECT_EQ(collision.meshes.Count(), 0);
    EXPECT_FLOAT_EQ(collision.radius, 20.0f);
    collision.Reset();
    EXPECT_FLOAT_EQ(collision.pullInLevel, -1.0f);
}

TEST(CameraOcclusion, AnUnblockedWantedPositionAndAShortShortfallNeedNoSearch) {
    Walls walls;
    walls.AddWall(1015.0f);
    CameraCollision collision;
    Probe(collision, 20.0f, 10.0f).meshes.Append(walls.Finish());
    const Vector4 pivot(30, 0, -40, 0);
    const Vector4 open(30, 900, -40, 0);
    // The sphere reaches 900 + 20 = 920, short of the wall at 1015, so the wanted position comes
    // back and no pull-in is recorded.
    const Vector4 r = collision.ResolveOcclusion(nullptr, Vector4(), pivot, Vector4(), open);
    EXPECT_FLOAT_EQ(r.y, 900.0f);
    EXPECT_FALSE(collision.pulledIn);
    // The wall 15 past the wanted point: the probe falls 5 short, the swept
    // position is taken.
    const Vector4 near = collision.ResolveOcclusion(nullptr, Vector4(), pivot, Vector4(), Vector4(30, 1000, -40, 0));
    // The sphere's centre stops at 1015 - 20 = 995, which is 5 short of the wanted 1000.
    EXPECT_LT(collision.shortfall, 10.0f);
    EXPECT_NEAR(near.y, 995.0f, 1.0f);
    EXPECT_TRUE(collision.pulledIn);
    EXPECT_FALSE(collision.hold);
}

TEST(CameraOcclusion, ThePreferredSideIsSearchedFirstAroundAPillar) {
    Walls walls;
    walls.AddWall(500.0f, 50.0f, 500.0f);   // 100 wide, 1000 high: around it, not over it
    CameraCollision collision;
    Probe(collision, 20.0f, 10.0f).meshes.Append(walls.Finish());
    const Vector4 pivot(0, 0, 0, 0), wanted(0, 1000, 0, 0);
    struct Case {
        const char* what;
        float sideX;
        bool positive;
    } cases[] = {{"reference on +x", 100.0f, true}, {"reference on -x", -100.0f, false}};
    for (const Case& c : cases) {
        // The second argument is a reference point whose side of the path picks the side to try
        // first. One collision object serves both cases, so the costs left by the first must not
        // sway the second.
        const Vector4 r = collision.ResolveOcclusion(nullptr, Vector4(c.sideX, 1000, 0, 0), pivot, Vector4(), wanted);
        // The pillar reaches to 50 on either side and the probe adds its radius of 20, so a
        // position that passes it needs an x beyond 70 or -70.
        EXPECT_EQ(r.x > 70.0f, c.positive) << c.what;
        EXPECT_EQ(r.x < -70.0f, !c.positive) << c.what;
        EXPECT_FALSE(collision.IsBlocked(nullptr, pivot, r)) << c.what;
        EXPECT_LT(collision.bestCost, collision.candidateCosts[1]) << c.what << ": the other side costs five times";
        EXPECT_TRUE(std::isinf(collision.candidateCosts[2])) << "over and under are blocked";
    }
    // Costs that tie go to the earlier candidate: all four blocked, the first
    // (the preferred side) is the best and the swept position is kept.
    Walls big;
    // This wall is 10000 wide and high, so none of the four detours gets round it.
    big.AddWall(500.0f, 5000.0f, 5000.0f);
    CameraCollision closed;
    Probe(closed, 20.0f, 10.0f).meshes.Append(big.Finish());
    const Vector4 r = closed.ResolveOcclusion(nullptr, Vector4(100, 1000, 0, 0), pivot, Vector4(), wanted);
    // The best cost stays at about the largest finite float, while a blocked candidate in the
    // pillar case above costs infinity.
    EXPECT_FLOAT_EQ(closed.bestCost, 3.402823e+38f);
    EXPECT_NEAR(r.y, 480.0f, 2.0f) << "the swept position";
}

TEST(CameraOcclusion, AProbeWithoutRadiusOrHorizontalReachReturnsItsEnd) {
    CameraCollision collision;
    Probe(collision, 20.0f, 10.0f);
    const Vector4 pivot(0, 0, 0, 0), end(0, 500, 100, 0);
    // Each case takes away something the probe's geometry needs, a positive radius or a horizontal
    // direction, and the end must come back unchanged instead of a result spoilt by a division by
    // zero.
    struct Case {
        const char* what;
        Vector4 end;
        float radius;
    } cases[] = {
        {"radius 0", end, 0.0f},
        {"negative radius", end, -5.0f},
        {"straight up", Vector4(0, 0, 300, 0), 20.0f},
    };
    for (const Case& c : cases) {
        const Vector4 r = collision.ProbeOcclusion(pivot, c.end, c.radius);
        EXPECT_FLOAT_EQ(r.y, c.end.y) << c.what;
        EXPECT_FLOAT_EQ(r.z, c.end.z) << c.what;
    }
    // Nothing in the way: the whole probe.
    const Vector4 r = collision.ProbeOcclusion(pivot, end, 20.0f);
    EXPECT_NEAR(r.y, 500.0f, 1e-3f);
    EXPECT_NEAR(r.z, 100.0f, 1e-3f);
}

}  // namespace
