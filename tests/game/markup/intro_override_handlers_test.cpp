// The game's intro override handlers past the model overrides: the enemy flag
// mapping, part mask and patrol path, the checkpoint's word, model and
// primitives, the value-list family, and payloads that run out of their unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_patrol_path.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "game/markup/vq_game_notifier.h"
#include "instance/record/family_data.h"
#include "platform/nav/nav_mover.h"
#include "render/layer/monitor_drawable.h"

namespace {

// Applies intro override blocks to an instance backed by a hand-built 2048-byte unit, and checks
// what changes in its flags, family data, patrol path, model or monitor. The fixture registers
// that memory as unit 42, Block writes a kind word and points the instance at it, and Apply runs
// the handlers. References and payloads are held against the unit's extent, so valid data is
// placed inside `level` and bad data beyond it or too close to its end. Log text passes through
// Capture into g_lines, where Logged searches it; the list is shared by all tests and emptied in
// SetUp.
std::vector<std::string> g_lines;
// The sink is a plain function pointer with no context argument, which is why the lines go to a
// global. The text is copied, so it need not outlive the call.
void Capture(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }

// The caller owns the block and must return it to the same allocator. Zero filling makes the
// references, counts and flags a test does not set read as 0.
void* Zeroed(size_t bytes) {
    void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    std::memset(p, 0, bytes);
    return p;
}

// Copies bytes, so `at` needs no alignment and no object of type T. The width written is that of
// T, which is why some callers spell it out, as in Put<uint16_t>.
template <class T>
void Put(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Stores the Ref32 form that the level data uses, not the pointer itself.
void PutRef(uint8_t* at, const void* target) {
    Put(at, qel::Ref32<const uint8_t>(static_cast<const uint8_t*>(target)));
}

class IntroOverrideHandlers : public ::testing::Test {
protected:
    static constexpr uint32_t kUnitBytes = 2048;

    void SetUp() override {
        // The instance names its unit by the id 42, not by the slot number 5; as the two differ,
        // mixing them up would show.
        unit = STREAM_GetUnitSlot(5);
        level = static_cast<uint8_t*>(Zeroed(kUnitBytes));
        unit->unitId = 42;
        unit->loadState = kStreamUnitLoaded;
        unit->level = reinterpret_cast<LevelRecord*>(level);
        // This size is the limit the range checks work with, and tests place bad data relative to
        // it.
        unit->levelSize = kUnitBytes;
        instance.streamUnitID = 42;
        instance.introUniqueID = 900;
        g_lines.clear();
        // SetDebugSink hands back the sink it replaces; TearDown needs it to undo the redirection.
        oldSink = qel::SetDebugSink(&Capture);
        oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
    }
    void TearDown() override {
        qel::SetDebugSink(oldSink);
        qel::SetDebugLogThreshold(oldThreshold);
        *unit = StreamUnit{};
        // Freed only after the slot has been reset above, so the unit record never points at
        // released memory.
        qel::GetDefaultAllocator()->Free(level);
        for (void* p : keep) qel::GetDefaultAllocator()->Free(p);
    }
    // An overrides block of `kind` at byte `at` of the unit, made the
    // instance's own; returns the block (kind word at 0, payload at 4).
    uint8_t* Block(uint32_t at, int32_t kind) {
        // Nothing records a block's length: its payload runs to the end of the unit. At 256 that
        // leaves 2048 - 256 - 4 = 1788 bytes, while a block near the end gets a short payload.
        uint8_t* block = level + at;
        // Only the kind word is written. Payload bytes from an earlier call at the same offset
        // stay, so a loop has to rewrite the fields it depends on.
        Put(block, kind);
        instance.overrides = block;
        return block;
    }
    void Apply() { INSTANCE_ApplyIntroOverrides(&instance); }
    bool Logged(const char* text) const {
        // Searches everything captured since the last clear, so a line from an earlier Apply still
        // counts as a match.
        for (const std::string& line : g_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    void* Keep(size_t bytes) {
        // Memory that lives until TearDown. It is allocated apart from `level`, so a reference to
        // it also serves as one that leaves the unit.
        keep.push_back(Zeroed(bytes));
        return keep.back();
    }

    StreamUnit* unit = nullptr;
    uint8_t* level = nullptr;
    Instance instance;
    std::vector<void*> keep;
    qel::DebugSink oldSink = nullptr;
    int32_t oldThreshold = 0;
};

}  // namespace

TEST_F(IntroOverrideHandlers, EnemyFlagWordMapsOntoTheEnemyDataInOrder) {
    struct Case {
        uint32_t intro;
        uint32_t flags;
        uint32_t flags2;
    } const cases[] = {
        {0x40000000, 0x40, 0},
        {0x40000000 | 0x100000, 0, 0},   // the clear comes after the set
        {0x10000000, 0x80, 0},
        {0x4000000, 0x8000, 0},
        {0x2000000, 0x800, 0},
        {0x800000, 0x80000, 0},
        {0x400000, 0x100000, 0},
        {0x200000, 0x400000, 0},
        {0x1000000, 0, 0x20},
        {0x1 | 0x80000000, 0, 0},        // bits the handler does not know
    };
    // For example, 0x10000000 must give 0x80 in the first word and 0 in the second, whereas
    // 0x1000000 must give 0 and 0x20. Both words are compared, so a bit landing in the wrong one
    // fails.
    for (const Case& c : cases) {
        // A new data block for each case, because flags set by the previous case would otherwise
        // still be there.
        EnemyDataBlock enemy(&instance);
        instance.familyData = &enemy;
        instance.flags = 0;
        uint8_t* block = Block(256, 13);
        // Block offset 108 is payload offset 104, since the kind word takes the first 4 bytes.
        // This word ends at payload byte 108, the length the short-payload test lists for kind 13.
        Put(block + 108, c.intro);
        Apply();
        EXPECT_EQ(enemy.flags.words[0], c.flags) << std::hex << c.intro;
        EXPECT_EQ(enemy.flags.words[1], c.flags2) << std::hex << c.intro;
        EXPECT_EQ(enemy.patrolPath.SelectedPath(), EnemyPatrolPath::kNone) << "block 52 is 0";
    }
}

TEST_F(IntroOverrideHandlers, EnemyPartMaskAndPathSelectionAndMissingData) {
    EnemyDataBlock enemy(&instance);
    instance.familyData = &enemy;
    uint8_t* block = Block(256, 13);
    Put<uint32_t>(level + 1024, 0xFFFFFFFEu);
    PutRef(block + 48, level + 1024);   // the part-mask word, not the reference itself
    // The selection is one-based in the data: 1 selects path 0, and 0 means no path, as the flag
    // test shows.
    Put<uint32_t>(block + 52, 1);
    Apply();
    Instance expected;
    // The expected value comes from the same mask function on a fresh instance. The test therefore
    // checks that the right word reaches it, without fixing how hiddenParts is encoded.
    INSTANCE_ApplyPartMask(&expected, 0xFFFFFFFEu);
    EXPECT_EQ(instance.hiddenParts, expected.hiddenParts);
    EXPECT_EQ(enemy.patrolPath.SelectedPath(), 0);

    // A mask reference leading out of the unit is not followed.
    Instance other;
    // Needs the unit id as well, since the mask reference is checked against the extent of the
    // instance's own unit.
    other.streamUnitID = 42;
    other.familyData = &enemy;
    uint32_t outside = 0;
    PutRef(block + 48, Keep(4));
    other.overrides = block;
    std::memcpy(&outside, block + 48, 4);
    // Guards the test itself: a reference of 0 would mean no mask at all, and the check below
    // would pass without the range test having run.
    ASSERT_NE(outside, 0u);
    INSTANCE_ApplyIntroOverrides(&other);
    EXPECT_EQ(other.hiddenParts, 0u);

    // Without family data the enemy is killed and left alone.
    Instance bare;
    bare.overrides = block;
    // With enemy data present this bit would set 0x40 there; here there is no data block to write
    // to.
    Put<uint32_t>(block + 108, 0x40000000);
    INSTANCE_ApplyIntroOverrides(&bare);
    EXPECT_EQ(bare.flags & 0x4u, 0x4u);
    EXPECT_EQ(bare.hiddenParts, 0u);
}

TEST_F(IntroOverrideHandlers, EnemyPathIsPlacedInTheUnitAndPlacesTheMover) {
    EnemyDataBlock enemy(&instance);
    const float away[3] = {-5.0f, 0.0f, 0.0f};
    // Both movers start at x -5, a position the path cannot produce, so a mover that was placed is
    // easy to tell from one left alone.
    Mover3D* mover = NAVKIT_CreateMover3D(away, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
    Mover3D* second = NAVKIT_CreateMover3D(away, nullptr, nullptr, 0, NAVKIT_DefaultMoverSettings(), 0);
    enemy.mover = mover;
    instance.familyData = &enemy;
    uint8_t* block = Block(256, 1026);
    auto* path = reinterpret_cast<LevelPatrolPath*>(level + 512);
    // The diagonal makes an identity rotation. The other elements are 0 from the zeroed unit, so
    // the only effect is the translation set next.
    path->matrix[0] = path->matrix[5] = path->matrix[10] = path->matrix[15] = 1.0f;
    path->matrix[12] = 10.0f;   // translation x
    path->pointCount = 18;      // more than a path keeps
    path->startIndex = 2;
    auto* points = reinterpret_cast<float*>(level + 640);
    // Points are four floats apart, with x equal to the index. Eighteen of them take 288 bytes and
    // end at 928, well inside the unit.
    for (int32_t i = 0; i < 18; ++i) points[i * 4] = static_cast<float>(i);
    path->points = qel::Ref32<float>(points);
    PutRef(block + 48, path);
    Apply();
    EXPECT_EQ(enemy.patrolPath.PointCount(), EnemyPatrolPath::kMaxPoints);
    EXPECT_EQ(enemy.patrolPath.UnitId(), 42);
    EXPECT_EQ(enemy.patrolPath.CurrentPoint(), 2);
    // Point 15 has x 15 in the data and 25 after the translation by 10, so the kept points are
    // already transformed.
    EXPECT_FLOAT_EQ(enemy.patrolPath.Point(15).x, 25.0f);
    float at[3];
    mover->GetPosition(at);
    // Start point 2 lies at x 2 + 10 = 12, and the mover was put there.
    EXPECT_FLOAT_EQ(at[0], 12.0f);

    // A start index outside the points: no waypoint, the mover stays.
    enemy.mover = second;
    // The enemy now has the second mover, still at -5, so any placement by this or the next Apply
    // would show.
    path->startIndex = 40;
    Apply();
    EXPECT_EQ(enemy.patrolPath.CurrentPoint(), EnemyPatrolPath::kNone);
    second->GetPosition(at);
    EXPECT_FLOAT_EQ(at[0], -5.0f);

    // Points running past the unit's data: skipped with a line, path kept.
    path->startIndex = 0;
    // 32 bytes hold two points of 16 bytes, far fewer than the path asks for.
    path->points = qel::Ref32<float>(reinterpret_cast<float*>(level + kUnitBytes - 32));
    Apply();
    EXPECT_TRUE(Logged("patrol path outside"));
    EXPECT_EQ(enemy.patrolPath.PointCount(), EnemyPatrolPath::kMaxPoints) << "the path built before stays";
    // The start index is valid again, yet the current point stays at none from the Apply before,
    // so a rejected path changes nothing.
    EXPECT_EQ(enemy.patrolPath.CurrentPoint(), EnemyPatrolPath::kNone);
    second->GetPosition(at);
    EXPECT_FLOAT_EQ(at[0], -5.0f);

    // The waypoint values: the default kind, the key and per point a kind and
    // the animation values; values running past the unit's data are ignored.
    path->points = qel::Ref32<float>(points);
    // Three points are enough for the values part and make the reference good again after the
    // rejected one.
    path->pointCount = 3;
    auto* values = reinterpret_cast<LevelPatrolWaypointValues*>(level + 1200);
    values->defaultKind = 4;
    values->key = 77;
    // The fields arrive as valueA, valueB, valueC, moveKind and flag in that order. The five
    // numbers differ, so a swapped pair is noticed.
    values->points[1] = LevelPatrolPointValues{20, 3, 5, 2, 1};
    path->values = qel::Ref32<LevelPatrolWaypointValues>(values);
    Apply();
    EXPECT_EQ(enemy.patrolPath.moveKind, 4);
    EXPECT_EQ(enemy.patrolPath.pathParam, 77);
    PatrolWaypoint w;
    // Fatal on failure, as the checks below read what this call fills in.
    ASSERT_TRUE(enemy.patrolPath.GetWaypoint(1, w));
    EXPECT_EQ(w.valueA, 20);
    EXPECT_EQ(w.valueB, 3);
    EXPECT_EQ(w.valueC, 5);
    EXPECT_EQ(w.moveKind, 2);
    EXPECT_EQ(w.flag, 1);
    path->values = qel::Ref32<LevelPatrolWaypointValues>(
        reinterpret_cast<LevelPatrolWaypointValues*>(level + kUnitBytes - 64));
    // Overwrites the 4 left by the earlier Apply. If 4 came back, it could only have been read
    // from the values again.
    enemy.patrolPath.moveKind = -1;
    Apply();
    EXPECT_EQ(enemy.patrolPath.moveKind, -1) << "values outside the unit are not read";
    ASSERT_TRUE(enemy.patrolPath.GetWaypoint(1, w));
    EXPECT_EQ(w.valueB, -1) << "no values: no waypoint animation";
    // Detaches the mover before the movers are destroyed, so the enemy data does not go out of
    // scope holding a dead pointer.
    enemy.mover = nullptr;
    instance.familyData = nullptr;
    NAVKIT_DestroyMover3D(mover);
    NAVKIT_DestroyMover3D(second);
}

TEST_F(IntroOverrideHandlers, AnEnemysAlternativePathsLoadByIndexAndOnlyFromInsideItsUnit) {
    EnemyDataBlock enemy(&instance);
    instance.familyData = &enemy;
    uint8_t* block = Block(256, kIntroOverridePatrolPath);
    // Three paths of 1, 2 and 3 points, point x = 100 x path + i.
    LevelPatrolPath* paths[3];
    // Each path gets 128 bytes with its points 80 bytes in. The largest needs 3 x 16 = 48 bytes
    // and fills its share exactly, so a longer path would need a wider spacing.
    for (int32_t k = 0; k < 3; ++k) {
        paths[k] = reinterpret_cast<LevelPatrolPath*>(level + 512 + 128 * k);
        paths[k]->matrix[0] = paths[k]->matrix[5] = paths[k]->matrix[10] = paths[k]->matrix[15] = 1.0f;
        paths[k]->pointCount = static_cast<uint32_t>(k + 1);
        auto* points = reinterpret_cast<float*>(level + 512 + 128 * k + 80);
        for (int32_t i = 0; i <= k; ++i) points[i * 4] = static_cast<float>(100 * k + i);
        paths[k]->points = qel::Ref32<float>(points);
    }
    // The payload constants count from behind the kind word, hence the extra 4.
    PutRef(block + 4 + kPatrolPayloadDefaultPath, paths[0]);
    auto* list = reinterpret_cast<LevelPatrolPathList*>(level + 1000);
    auto* words = level + 1008;
    list->count = 2;
    list->paths = qel::Ref32<uint32_t>(reinterpret_cast<uint32_t*>(words));
    PutRef(words, paths[1]);
    PutRef(words + 4, paths[2]);
    PutRef(block + 4 + kPatrolPayloadAlternatives, list);
    struct Case {
        int32_t index;
        bool loads;
        int32_t points;        // after the call
        int8_t loadedIndex;
    };
    // Index 0 is the default path and reports -1 as loaded; alternatives count from 1, so 2 takes
    // the second word of the list and gets 3 points. The order of the cases matters: 3 and -1 fail
    // and must still show the 2 points and index 1 of the case before them.
    const Case cases[] = {{2, true, 3, 2}, {1, true, 2, 1}, {3, false, 2, 1}, {-1, false, 2, 1}, {0, true, 1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(VQGameNotifier_LoadEnemyPatrolPath(&instance, c.index) != nullptr, c.loads) << c.index;
        EXPECT_EQ(enemy.patrolPath.PointCount(), c.points) << c.index;
        EXPECT_EQ(enemy.patrolPath.loadedPathIndex, c.loadedIndex) << c.index;
    }
    EXPECT_FLOAT_EQ(enemy.patrolPath.Point(0).x, 0.0f);
    ASSERT_TRUE(VQGameNotifier_LoadEnemyPatrolPath(&instance, 2));
    // Path 2, point 2: 100 x 2 + 2.
    EXPECT_FLOAT_EQ(enemy.patrolPath.Point(2).x, 202.0f);

    // A list whose words leave the unit names no alternative.
    list->paths = qel::Ref32<uint32_t>(reinterpret_cast<uint32_t*>(level + kUnitBytes - 4));
    // The list still claims two words, 8 bytes, but only 4 remain before the end of the unit.
    EXPECT_EQ(VQGameNotifier_LoadEnemyPatrolPath(&instance, 2), nullptr);
    EXPECT_TRUE(Logged("patrol path list outside"));
    EXPECT_EQ(enemy.patrolPath.PointCount(), 3) << "the path loaded before stays";
    // A payload that ends after the model part has no alternatives.
    uint8_t* shortBlock = Block(kUnitBytes - 52, kIntroOverridePatrolPath);
    // The block starts 52 bytes before the end, which leaves 48 payload bytes: enough for the
    // default path reference but not for the alternatives.
    PutRef(shortBlock + 4 + kPatrolPayloadDefaultPath, paths[0]);
    EXPECT_EQ(VQGameNotifier_LoadEnemyPatrolPath(&instance, 1), nullptr);
    EXPECT_NE(VQGameNotifier_LoadEnemyPatrolPath(&instance, 0), nullptr);
    // Overrides of another kind hold no patrol path.
    Put(shortBlock, int32_t{13});
    // The payload is unchanged and loaded a moment ago, so the kind word alone makes this fail.
    EXPECT_EQ(VQGameNotifier_LoadEnemyPatrolPath(&instance, 0), nullptr);
    // The instance belongs to the fixture and outlives the local enemy data.
    instance.familyData = nullptr;
}

TEST_F(IntroOverrideHandlers, CheckpointKeepsItsWordAndPutsItsModelAndPrimitivesBack) {
    // One section: the definition (three models), then the object data block.
    constexpr size_t kDataAt = 512;
    auto* section = static_cast<uint8_t*>(Keep(kDataAt + 64));
    auto* def = reinterpret_cast<ObjectDefinition*>(section);
    // Three models make index 2 the last valid one, and 7, used at the end, clearly out of range.
    def->modelCount = 3;
    ObjectTrackerEntry object;
    object.objectData = section;
    object.dataSize = kDataAt + 64;
    instance.object = &object;
    instance.objectData = section + kDataAt;
    section[kDataAt + kCheckpointDataModelIndex] = 2;

    uint8_t sphere9[kObjectSphereSize] = {}, sphere8[kObjectSphereSize] = {};
    uint8_t capsule8[kObjectCapsuleSize] = {}, capsule3[kObjectCapsuleSize] = {};
    // The kind byte inside the shape decides what happens to spheres and capsules: 9 is switched
    // off, 8 on, and the 3 is left alone.
    sphere9[kObjectSphereKindByte] = 9;
    sphere8[kObjectSphereKindByte] = 8;
    capsule8[kObjectCapsuleKindByte] = 8;
    capsule3[kObjectCapsuleKindByte] = 3;
    InstancePrimitive primitives[] = {
        {0x3, 0x3, kPrimitiveSphere, 0, sphere9},   // switched off
        {0x2, 0x2, kPrimitiveSphere, 0, sphere8},   // switched on
        {0x0, 0x6, kPrimitiveBox, 0, nullptr},      // switched on
        {0x0, 0x2, kPrimitiveCapsule, 0, capsule8}, // switched on
        {0x0, 0x2, kPrimitiveCapsule, 0, capsule3}, // untouched
        {0x0, 0x2, kPrimitiveMarker, 0, nullptr},   // untouched
    };
    InstanceModelState records[3];
    // Only the record of model 2 has primitives, so they change only if the handler works on the
    // model it has just selected.
    records[2].primitives = primitives;
    records[2].primitiveCount = 6;
    instance.modelState = records;

    CheckpointFamilyData data;
    data.overrideWord = 5;
    // A non-zero start value, so that clearing it can be seen in the second half of the test.
    data.resetHalf = 0x1234;
    instance.familyData = &data;
    uint8_t* block = Block(256, 5);
    // Unit offset 256, plus 4 for the kind word, plus payload byte 48.
    level[256 + 4 + 48] = 1;   // byte 48 set: only the word
    Put<int32_t>(block + 4 + 44, 77);
    Apply();
    EXPECT_EQ(data.overrideWord, 77);
    EXPECT_EQ(data.resetHalf, 0x1234);
    EXPECT_EQ(instance.modelIndex, 0);

    level[256 + 4 + 48] = 0;
    Put<int32_t>(block + 4 + 44, 0);   // 0 keeps the word
    Apply();
    EXPECT_EQ(data.overrideWord, 77);
    // With byte 48 clear the full reset runs: this half goes to 0 and the model index is taken
    // from the object data.
    EXPECT_EQ(data.resetHalf, 0);
    EXPECT_EQ(instance.modelIndex, 2);
    // Class and mask after the call. Switching off clears class bit 0x1, switching on sets it, and
    // both clear mask bit 0x2 and keep the rest: 0x3/0x3 becomes 0x2/0x1, and 0x0/0x6 becomes
    // 0x1/0x4.
    const uint8_t expected[][2] = {{0x2, 0x1}, {0x3, 0x0}, {0x1, 0x4}, {0x1, 0x0}, {0x0, 0x2}, {0x0, 0x2}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(primitives[i].collisionClass, expected[i][0]) << i;
        EXPECT_EQ(primitives[i].collisionMask, expected[i][1]) << i;
    }

    // A model index the object does not have leaves the model alone.
    section[kDataAt + kCheckpointDataModelIndex] = 7;
    // Set to 1, which is neither the 2 selected before nor the rejected 7, so an unwanted write
    // would be visible.
    instance.modelIndex = 1;
    Apply();
    EXPECT_EQ(instance.modelIndex, 1);
}

TEST_F(IntroOverrideHandlers, ValueListReadsTheBlockOfTheInstanceItsDataNames) {
    ObjectTrackerEntry object;
    auto* objectBytes = static_cast<uint8_t*>(Keep(64));
    // The fallback that the negative-value case expects to find in both stored values.
    Put<float>(objectBytes + kValueListDataValue, 3.5f);
    object.objectData = objectBytes;
    object.dataSize = 64;
    instance.object = &object;
    instance.objectData = objectBytes;

    Instance source;
    uint8_t* named = level + 1024;
    source.overrides = named;
    // The instance's own block supplies only the kind. The lists and the value come from the block
    // of `source`, which the family data names.
    Block(256, 1024);
    struct Case {
        const char* name;
        uint32_t word92;
        bool reachedList;   // block 96 names a list with a first entry
        uint32_t list100;
        float value;
        bool empty;
        float stored;
    } const cases[] = {
        {"both lists empty", 0, false, 0, 2.0f, true, 2.0f},
        {"list at 100 has an entry", 0, false, 0x40, 2.0f, false, 2.0f},
        {"list reached through 96 has an entry", 0, true, 0, 2.0f, false, 2.0f},
        {"bit 0 of word 92", 1, true, 0x40, 2.0f, true, 2.0f},
        {"negative value takes the object data's", 0, true, 0, -1.0f, false, 3.5f},
    };
    for (const Case& c : cases) {
        // Wipes the previous case, above all the reference at 96, which would otherwise keep
        // leading to the list entry.
        std::memset(named, 0, 128);
        Put<uint16_t>(named + 48, 6);
        Put(named + 92, c.word92);
        if (c.reachedList) {
            Put<uint32_t>(level + 1500, 0x80);   // the list's first-entry reference
            // Two steps: the word at 96 refers to the list, and the list's first word has to be
            // non-zero for the list to count as filled.
            PutRef(named + 96, level + 1500);
        }
        Put(named + 100, c.list100);
        Put(named + 104, c.value);
        ValueListFamilyData data;
        data.source = &source;
        instance.familyData = &data;
        Apply();
        // One filled list is enough to clear the flag, but bit 0 of word 92 sets it even when both
        // lists have entries.
        EXPECT_EQ((data.flags & kValueListFlagEmpty) != 0, c.empty) << c.name;
        EXPECT_GE(data.entries.Capacity(), 6) << c.name;
        EXPECT_FLOAT_EQ(data.value, c.stored) << c.name;
        EXPECT_FLOAT_EQ(data.value2, c.stored) << c.name;
    }
    // A named block running past its unit is not read.
    source.overrides = level + kUnitBytes - 64;
    // 64 bytes remain for the named block, while the value at 104 alone needs 108.
    ValueListFamilyData data;
    data.source = &source;
    instance.familyData = &data;
    Apply();
    EXPECT_TRUE(Logged("overrides block shorter"));
    EXPECT_EQ(data.flags, 0u);
    EXPECT_EQ(data.entries.Capacity(), 0);
}

TEST_F(IntroOverrideHandlers, PayloadsRunningOutOfTheirUnitSkipTheHandler) {
    // Each kind's block placed so its payload ends short of what it reads.
    struct Case {
        int32_t kind;
        // The block is placed so that slightly less is left. For 49 bytes, (49 - 1) rounded down
        // to a multiple of 4 gives 48, one byte short; for 108 it gives 104.
        uint32_t needed;   // payload bytes the handler reads
    } const cases[] = {{5, 49}, {13, 108}, {1026, 48}, {1024, 48}};
    for (const Case& c : cases) {
        // Each kind has to log its own line; one left over from the kind before would satisfy the
        // check.
        g_lines.clear();
        CheckpointFamilyData checkpoint;
        EnemyDataBlock enemy(&instance);
        ValueListFamilyData values;
        // familyData is untyped, so the object behind it has to match the kind of the block.
        instance.familyData = c.kind == 5 ? static_cast<void*>(&checkpoint)
                              : c.kind == 1024 ? static_cast<void*>(&values)
                                               : static_cast<void*>(&enemy);
        instance.flags = 0;
        instance.value1 = 0;
        // Kept 4-aligned: the payload holds the largest multiple of 4 below what it reads.
        uint8_t* block = Block(kUnitBytes - 4 - ((c.needed - 1) & ~3u), c.kind);
        Put<float>(block + 4, 9.0f);   // value1 of the model overrides
        Apply();
        EXPECT_TRUE(Logged("payload shorter")) << c.kind;
        // The 9 was in the readable part of the payload, so a short payload skips the whole
        // handler and not just the fields that are missing.
        EXPECT_EQ(instance.value1, 0) << c.kind;
    }
}

TEST_F(IntroOverrideHandlers, MonitorShowsItsUnitsCameraViewAndBecomesTheDrawable) {
    auto* levelRecord = reinterpret_cast<LevelRecord*>(level);
    auto* markers = reinterpret_cast<LevelMarkerBlock*>(level + 1024);
    uint8_t* views = level + 1536;
    levelRecord->markerBlock = qel::Ref32<LevelMarkerBlock>(markers);
    markers->cameraViewCount = 2;
    markers->cameraViews = qel::Ref32<uint8_t>(views);
    // Only the address matters here: it shows whether the drawable was replaced.
    int32_t oldDrawable = 0;
    instance.drawable = &oldDrawable;
    uint8_t* block = Block(256, 18);
    block[4 + 44] = 3;
    // The payload holds the screen at 44, the view index at 52 and the value at 56.
    Put<int16_t>(block + 4 + 52, 1);
    Put<float>(block + 4 + 56, 0.25f);
    // The monitor list is global, so the checks count from whatever it already holds.
    const int32_t before = qel::MONITOR_Count();
    Apply();
    ASSERT_EQ(qel::MONITOR_Count(), before + 1);
    qel::MonitorDrawable* live = qel::MONITOR_Get(before);
    EXPECT_TRUE(live->m_live);
    EXPECT_EQ(live->m_view, views + kLevelCameraViewSize);
    EXPECT_EQ(live->m_screen, 3);
    // The monitor keeps a pointer into the block rather than a copy, so the unit's data has to
    // outlive it.
    EXPECT_EQ(live->m_settings, block + 4);
    EXPECT_FLOAT_EQ(live->m_value, 0.25f);
    EXPECT_EQ(instance.drawable, live);
    EXPECT_EQ(qel::MONITOR_GetCurrent(), live);

    // A view index outside the unit's views: live, no view. The monitor it
    // replaces as the drawable was deleted and left the list.
    Put<int16_t>(block + 4 + 52, 2);
    // With two views the valid indices are 0 and 1, so 2 is the first one outside.
    Apply();
    ASSERT_EQ(qel::MONITOR_Count(), before + 1);
    qel::MonitorDrawable* second = qel::MONITOR_Get(before);
    EXPECT_TRUE(second->m_live);
    EXPECT_EQ(second->m_view, nullptr);
    EXPECT_EQ(instance.drawable, second);

    // Views running past the unit's data, or none at all: listed, not live,
    // the drawable stays.
    for (uint32_t count : {40u, 0u}) {
        // From 1536 only 512 bytes are left in the unit, too few for 40 views; a count of 0 takes
        // the other way to having none.
        markers->cameraViewCount = count;
        // Puts the marker address back, so a monitor that is not live can be seen to leave it
        // alone.
        instance.drawable = &oldDrawable;
        Apply();
        qel::MonitorDrawable* dark = qel::MONITOR_Get(qel::MONITOR_Count() - 1);
        EXPECT_FALSE(dark->m_live) << count;
        EXPECT_EQ(dark->m_view, nullptr) << count;
        EXPECT_EQ(instance.drawable, &oldDrawable) << count;
    }
    EXPECT_TRUE(Logged("camera views outside"));
    // Drops the instance's pointer before the list is cleared, so it does not refer to a monitor
    // that has gone.
    instance.drawable = nullptr;
    qel::MONITOR_ClearList();
    EXPECT_EQ(qel::MONITOR_Count(), 0);
    EXPECT_EQ(qel::MONITOR_GetCurrent(), nullptr);
}
