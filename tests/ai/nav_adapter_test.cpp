// The game's side of the path-finding kit: start and stop, units handing
// their images and link groups over once, the nearest walkable point, the
// managed links' check, the warning device, the debug renderer and collider.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/game_time.h"
#include "ai/managed_links.h"
#include "ai/nav_adapter.h"
#include "ai/nav_query.h"
#include "ai/qel_renderer.h"
#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/nav_image_writer.h"
#include "render/layer/overlay_state.h"
#include "render/layer/overlay_pass.h"

namespace {

std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

// Sends debug output to g_log for as long as it lives, then puts the old sink and threshold back,
// also when a failed ASSERT leaves the test early.
struct LogCapture {
    // Setting the sink returns the one it replaces, which is kept for the destructor.
    LogCapture() : old(qel::SetDebugSink(&Capture)), threshold(qel::GetDebugLogThreshold()) {
        qel::SetDebugLogThreshold(100);
        g_log.clear();
    }
    ~LogCapture() {
        qel::SetDebugLogThreshold(threshold);
        qel::SetDebugSink(old);
    }
    qel::DebugSink old;
    int32_t threshold;
};

// A unit whose level data (one engine block) holds a navigation image of a
// grid and the given link groups, with a relocation vector.
struct NavUnit {
    // The block is laid out as the level record, one image entry, the link groups, padding, then
    // the image bytes. The unit must have its resources removed before this object ends, because
    // the destructor frees the block.
    StreamUnit unit;
    uint8_t* data = nullptr;
    LevelRecord* level = nullptr;

    NavUnit(const datagen::NavGraphSpec& graph, const std::vector<LevelNavLinkGroup>& groups = {},
            const float relocation[3] = nullptr) {
        datagen::NavImageSpec spec;
        spec.graphs = {graph};
        const datagen::Bytes image = datagen::BuildNavImage(spec);
        const size_t imagesAt = sizeof(LevelRecord);
        const size_t groupsAt = imagesAt + sizeof(LevelNavImage);
        // Rounds the end of the groups up to a multiple of 16 for the image: an end at 100 would
        // become 112, and one already at 112 stays.
        const size_t bytesAt = (groupsAt + sizeof(LevelNavLinkGroup) * groups.size() + 15) & ~size_t{15};
        const size_t total = bytesAt + image.size();
        data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(total, qel::kMemTagMisc));
        std::memset(data, 0, total);
        level = reinterpret_cast<LevelRecord*>(data);
        auto* entry = reinterpret_cast<LevelNavImage*>(data + imagesAt);
        // The entry that refers to these bytes starts with handle -1, meaning not handed over yet;
        // the adapter writes the real handle into it.
        std::memcpy(data + bytesAt, image.data(), image.size());
        *entry = LevelNavImage{qel::Ref32<uint8_t>(data + bytesAt), static_cast<uint32_t>(image.size()), -1, 0};
        level->navImages = LevelList<LevelNavImage>{1, qel::Ref32<LevelNavImage>(entry)};
        auto* links = reinterpret_cast<LevelNavLinkGroup*>(data + groupsAt);
        // The groups are copied into the block, so the link handles the adapter stores land in
        // these copies. Read them through Group, not from the values passed in.
        std::copy(groups.begin(), groups.end(), links);
        level->navLinkGroups = LevelList<LevelNavLinkGroup>{static_cast<uint32_t>(groups.size()),
                                                             qel::Ref32<LevelNavLinkGroup>(links)};
        for (int k = 0; k < 3; ++k) level->navRelocation[k] = relocation != nullptr ? relocation[k] : 0.0f;
        unit.unitId = 3;
        unit.level = level;
        unit.levelSize = static_cast<uint32_t>(total);
        unit.loadState = kStreamUnitLoaded;
    }
    ~NavUnit() { qel::GetDefaultAllocator()->Free(data); }
    LevelNavImage& Image() { return level->navImages.first.Get()[0]; }
    LevelNavLinkGroup& Group(uint32_t i) { return level->navLinkGroups.first.Get()[i]; }
};

// Builds a group of two points. The enabled argument sets the start point only; the end point is
// on in either case.
LevelNavLinkGroup PointLink(float ax, float ay, float bx, float by, bool enabled = true) {
    LevelNavLinkGroup g{};
    g.pointCount = 2;
    g.points[0] = LevelNavLinkPoint{{ax, ay, 0}, enabled ? 1u : 0u};
    g.points[1] = LevelNavLinkPoint{{bx, by, 0}, 1};
    return g;
}

class NavAdapter : public ::testing::Test {
protected:
    // A result of 0 means the kit started; anything else stops the test before it uses the kit.
    void SetUp() override { ASSERT_EQ(StartNavigationSystem(&NavRegisterGameComponents), 0); }
    // The probe is a global hook, so it is taken out here for tests that set one, before the
    // system is released.
    void TearDown() override {
        NAV_SetManagedLinkProbe(nullptr);
        ReleaseNavigationSystem();
    }
};

TEST_F(NavAdapter, AUnitSetUpTwiceHandsItsDataOverOnceAtItsOffsetLessTheRelocation) {
    const float relocation[3] = {0, 0, 100};
    NavUnit u(datagen::NavGridGraph(0, 0, 2, 2, 100), {}, relocation);
    // The offset less the relocation is (1000, 0, 0), so the first grid cell, 0 to 100 in x and y,
    // comes to lie at x 1000 to 1100. The point looked up below, (1050, 50, 0), is its centre.
    const float offset[3] = {1000, 0, 100};
    // Handing over works only for a unit marked as pending, so this call adds nothing.
    NavAddUnitResources(&u.unit, offset);
    EXPECT_EQ(NAVKIT_GraphCount(), 0) << "not pending: nothing";
    NAV_AddPendingUnit(&u.unit);
    // Marking a unit twice still leaves one hand-over: the first call below clears the mark and
    // the second finds nothing to do.
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, offset);
    NavAddUnitResources(&u.unit, offset);
    EXPECT_EQ(NAVKIT_GraphCount(), 1);
    EXPECT_FALSE(NAV_IsUnitPending(&u.unit));
    EXPECT_GE(u.Image().handle, 0);
    EXPECT_TRUE(NavMeshNearestPointWithin(qel::Vector3(1050, 50, 0), 0, 0, NavQueryFilter{}).IsValid());
    // Set up again while held (its handle set): the image is not added twice.
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, offset);
    EXPECT_EQ(NAVKIT_GraphCount(), 1);
    NavRemoveUnitResources(&u.unit);
    EXPECT_EQ(NAVKIT_GraphCount(), 0);
    // The handle returns to -1 with the removal, so the entry reads as not handed over again.
    EXPECT_EQ(u.Image().handle, -1);
}

TEST_F(NavAdapter, ThePointIsOnTheMeshWithin189UnitsOfItsClosestWalkablePointAndNot190) {
    // One cell from 0 to 100. The point at height 189 is straight above it, and the one at x 289
    // is 189 beyond its edge at x 100, so the limit holds upwards and sideways alike.
    NavUnit u(datagen::NavGridGraph(0, 0, 1, 1, 100));
    const float none[3] = {0, 0, 0};
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, none);
    EXPECT_TRUE(NavMeshNearestPointWithin(qel::Vector3(50, 50, 189), 0, 0, NavQueryFilter{}).IsValid());
    EXPECT_FALSE(NavMeshNearestPointWithin(qel::Vector3(50, 50, 190), 0, 0, NavQueryFilter{}).IsValid());
    EXPECT_TRUE(NavMeshNearestPointWithin(qel::Vector3(289, 50, 0), 0, 0, NavQueryFilter{}).IsValid());
    EXPECT_FALSE(NavMeshNearestPointWithin(qel::Vector3(50, 50, 0), 0, 1, NavQueryFilter{}).IsValid())
        << "no area on layer 1";
    NavRemoveUnitResources(&u.unit);
}

TEST_F(NavAdapter, LinkGroupsMakeManagedLinksWhenAnEndIsOnAndGoWithTheUnit) {
    // Four cells in a row, 400 long. The first link runs from the centre of the first cell, x 50,
    // to the centre of the last, x 350.
    datagen::NavGraphSpec floor = datagen::NavGridGraph(0, 0, 4, 1, 100);
    LevelNavLinkGroup single = PointLink(50, 50, 350, 50);
    single.pointCount = 1;
    // Only the first group can become a link. The second has its start switched off, which is
    // enough to drop it although its end is on; the third says it has one point.
    NavUnit u(floor, {PointLink(50, 50, 350, 50), PointLink(150, 50, 250, 50, false), single});
    const float none[3] = {0, 0, 0};
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, none);
    EXPECT_EQ(NAVKIT_LinkCount(), 1) << "the disabled start and the one-point group make none";
    EXPECT_NE(u.Group(0).link, 0u);
    // A handle of 0 in the group means that no link was made for it.
    EXPECT_EQ(u.Group(1).link, 0u);
    EXPECT_EQ(NAV_GetManagedLinks().count, 1);
    // The managed table and the level's group hold the same handle, so a link can be traced from
    // either side.
    EXPECT_EQ(NAV_GetManagedLinks().records[0].link, u.Group(0).link);
    NavRemoveUnitResources(&u.unit);
    EXPECT_EQ(NAVKIT_LinkCount(), 0);
    EXPECT_EQ(NAV_GetManagedLinks().count, 0);
}

TEST_F(NavAdapter, ThirtyThreeManagedLinksKeepThirtyTwoAndTheLastIsMadeButUnmanaged) {
    std::vector<LevelNavLinkGroup> groups;
    for (int i = 0; i < 33; ++i) groups.push_back(PointLink(50, 50, 350, 50));
    NavUnit u(datagen::NavGridGraph(0, 0, 4, 1, 100), groups);
    const float none[3] = {0, 0, 0};
    LogCapture capture;
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, none);
    // The kit gets all 33 links. The table's limit costs the last one only its management, which
    // is reported in the log and does not stop the set-up.
    EXPECT_EQ(NAVKIT_LinkCount(), 33);
    EXPECT_EQ(NAV_GetManagedLinks().count, kManagedLinkCapacity);
    EXPECT_NE(g_log.find("Managed link table full (32 links)"), std::string::npos) << g_log;
    NavRemoveUnitResources(&u.unit);
}

int g_probes = 0;
bool g_blocked = true;
// Answers the check for each end of a link, counting the calls and giving the same g_blocked for
// both. It also verifies the radius, height and label that the check passes.
bool Probe(const qel::Vector3&, float radius, float height, const char* label) {
    EXPECT_FLOAT_EQ(radius, 1264.2f);
    EXPECT_FLOAT_EQ(height, 316.05f);
    EXPECT_TRUE(std::string(label) == "managed link start" || std::string(label) == "managed link end");
    ++g_probes;
    return g_blocked;
}

TEST_F(NavAdapter, ABlockedLinkIsSwitchedOffAndTriedAgain60FramesLaterUntilItsEndsAreClear) {
    NavUnit u(datagen::NavGridGraph(0, 0, 4, 1, 100), {PointLink(50, 50, 350, 50)});
    const float none[3] = {0, 0, 0};
    NAV_AddPendingUnit(&u.unit);
    NavAddUnitResources(&u.unit, none);
    const NavLinkHandle link = u.Group(0).link;
    ManagedLinkTable& table = NAV_GetManagedLinks();
    ASSERT_EQ(table.count, 1);
    table.records[0].kind = kManagedLinkKindBlocked;
    NAV_SetManagedLinkProbe(&Probe);
    // The enemy clock is global and is moved by hand below, so its value is kept and put back.
    const GameTime start = g_enemyTime;
    g_probes = 0;
    g_blocked = true;
    NAV_CheckManagedLinks();
    // Both ends are probed even though the start alone already counts as blocked.
    EXPECT_EQ(g_probes, 2);
    EXPECT_FALSE(NAVKIT_LinkEnabled(link));
    // 59 frames are one short of the wait, so the check passes the record by; the single frame
    // added next makes it due.
    g_enemyTime.Add(59u);
    NAV_CheckManagedLinks();
    EXPECT_EQ(g_probes, 2) << "not due for 60 frames";
    g_enemyTime.Add(1u);
    g_blocked = false;
    NAV_CheckManagedLinks();
    EXPECT_EQ(g_probes, 4);
    // With both ends clear the link is switched on again and its record leaves the table, so the
    // check 60 frames later probes nothing.
    EXPECT_TRUE(NAVKIT_LinkEnabled(link));
    EXPECT_EQ(table.count, 0) << "cleared for good";
    g_enemyTime.Add(60u);
    NAV_CheckManagedLinks();
    EXPECT_EQ(g_probes, 4);
    g_enemyTime = start;
    NavRemoveUnitResources(&u.unit);
}

TEST_F(NavAdapter, ARecordWhoseLinkIsGoneIsClearedAndTheTableShrinksFromItsEnd) {
    ManagedLinkTable& table = NAV_GetManagedLinks();
    const qel::Vector3 p(0, 0, 0);
    // No link has this handle. The check finds that out and drops the record, and as it was the
    // last one the count falls back to 0.
    ASSERT_TRUE(NAV_AddManagedLink(12345, kManagedLinkKindBlocked, p, p));
    EXPECT_EQ(table.count, 1);
    NAV_CheckManagedLinks();
    EXPECT_EQ(table.count, 0);
}

TEST_F(NavAdapter, TheKitsWarningsReachTheNavigationChannel) {
    EXPECT_EQ(NAVKIT_GetLogDevice(), &GetBFXWarningLogDevice());
    EXPECT_NE(NAVKIT_GetRenderer(), nullptr);
    EXPECT_NE(NAVKIT_GetCollider(), nullptr);
    EXPECT_EQ(NAVKIT_GetDebugLayerMask(), 0x10001u);
    LogCapture capture;
    // The kit fills in the format, and the warning device adds its prefix. The text written to the
    // other device on the next line must not appear in the log.
    NAVKIT_Warn("no path to %s\n", "target");
    PathLogDevice().Write("dropped");
    EXPECT_EQ(g_log, "NavPower Warning: no path to target\n");
    // Released early to show that the kit gives its device up with it.
    ReleaseNavigationSystem();
    EXPECT_EQ(NAVKIT_GetLogDevice(), nullptr);
    EXPECT_FALSE(NavigationSystemStarted());
    // Started again so that TearDown finds a running system to release.
    ASSERT_EQ(StartNavigationSystem(nullptr), 0);
}

TEST(QELCollider, ARayThatHitsNothingLeavesTheEndPoint) {
    QELCollider collider;
    const float from[3] = {0, 0, 1000};
    // Passed as a writable array because the end point is also an output; on a miss it must come
    // back unchanged.
    float to[3] = {0, 0, -1000};
    EXPECT_FALSE(collider.RayCast(from, to));
    EXPECT_EQ(to[2], -1000.0f);
}

TEST(QELRenderer, DebugDrawFlagsGiveTheRenderState) {
    // The flags add up independently. 0x11 gives 5, and with 0x800 it gains 0x8000, with 0x4000 it
    // gains 0x40000, with 0x400 it gains 0x600. Leaving out 0x10 adds 0x40, so 0x01 gives 0x45.
    // The last case combines them: 0x40000 + 0x8000 + 0x600 + 0x40 = 0x48640.
    const struct {
        uint32_t flags;
        uint32_t state;
    } cases[] = {
        {0x11, 5},      {0x12, 4},   {0x13, 6},           {0x14, 7},           {0x15, 10},
        {0x10, 1},      {0x2010, 0}, {0x16, 1},           {0x4011, 0x40005},   {0x811, 0x8005},
        {0x01, 0x45},   {0x411, 0x605}, {0x2000 | 0x4000 | 0x800 | 0x400, 0x48640},
    };
    for (const auto& c : cases) EXPECT_EQ(DebugDrawStateFromFlags(c.flags), c.state) << std::hex << c.flags;
}

TEST(QELRenderer, LinesGoInBatchesOfAHundredWithTheirColourInBytes) {
    QELRenderer renderer;
    // 300 vertices serve both calls: 150 lines of two, or 100 triangles of three.
    std::vector<NavDebugVertex> lines(300);
    for (NavDebugVertex& v : lines) v = NavDebugVertex{{1, 2, 3}, {1.0f, 0.5f, 0.0f, 1.0f}};
    PrimitiveQueue& queue = GetPrimitiveQueue();
    // The queue is shared, so records are counted from where it stood.
    const int32_t before = queue.count;
    renderer.DrawLines(lines.data(), 150, kPrimQueueFlag | 0x11);
    // 150 lines make two records, one of 100 lines with 200 vertices and one of 50.
    ASSERT_EQ(queue.count, before + 2);
    const QueuedPrimitive& first = queue.records[before];
    EXPECT_EQ(first.kind, kQueuedWorldLines);
    EXPECT_EQ(first.count, 100);
    EXPECT_EQ(first.vertexCount, 200);
    EXPECT_EQ(first.flags, DebugDrawStateFromFlags(kPrimQueueFlag | 0x11));
    // The order is alpha, red, green, blue from the top byte down: full alpha FF, full red FF,
    // half green 80, no blue 00.
    EXPECT_EQ(first.vertices[0].color, 0xFFFF8000u);
    EXPECT_EQ(queue.records[before + 1].count, 50);
    renderer.DrawTriangles(lines.data(), 100, kPrimQueueFlag);
    EXPECT_EQ(queue.records[before + 2].kind, kQueuedWorldTriangles);
    EXPECT_EQ(queue.records[before + 2].vertexCount, 300);
    DrawQueuedPrimitives(queue.count, queue.records);
    // Empties the shared queue once its records have been drawn, so that none are left for a later
    // test.
    queue.count = 0;
}

}  // namespace
