// Where an enemy aims at its target: the aim record by the target's kind,
// the refinements of the aim point and the small target queries.
#include "ai/enemy_aim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/enemy_components.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_check.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"

using qel::Vector3;

namespace {

// What the target answers: query 11 (a transform) when `transform` is set,
// query 222 with the two floats it is handed (as x and y), 223 never.
struct TargetAnswers {
    bool transform = false;
    qel::Matrix4 matrix;
    bool offset = false;
    // The answer is a pointer to this array, so it has to live longer than the handler's call.
    float offsetVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
TargetAnswers g_answers;
const MarkupItem* g_support = nullptr;
uint32_t g_supportPosition = 0;
// Some answers are pointers and some are plain numbers, all carried in the same integer type; 0
// stands for no answer. Query 328 gives the markup item the target is on and query 330 how far
// along it the target is.
uintptr_t TargetQuery(Instance*, int32_t query) {
    if (query == 328) return reinterpret_cast<uintptr_t>(g_support);
    if (query == 330) return g_supportPosition;
    if (query == 11 && g_answers.transform) return reinterpret_cast<uintptr_t>(&g_answers.matrix);
    if (query == 222 && g_answers.offset) {
        // The asker's values are read from the shared query data and sent straight back, so a test
        // can see in the aim point what was handed over.
        const auto* data = reinterpret_cast<const float*>(INSTANCE_GetQueryData());
        g_answers.offsetVector[0] = data[0];
        g_answers.offsetVector[1] = data[1];
        g_answers.offsetVector[2] = 0.0f;
        return reinterpret_cast<uintptr_t>(g_answers.offsetVector);
    }
    return 0;
}

void ExpectPoint(const Vector3& v, float x, float y, float z, const std::string& what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// One enemy faces one target whose answers to queries are set through the globals above.
class EnemyAim : public ::testing::Test {
public:
    // A single set without components. Tests that need one, such as the aim table, add it to a
    // copy.
    static datagen::EnemyDataSpec Data() {
        datagen::EnemyDataSpec data;
        data.sets.resize(1);
        return data;
    }
    void SetUp() override {
        // The answers are global and may still hold what an earlier test set.
        g_answers = TargetAnswers{};
        g_support = nullptr;
        target = INSTANCE_Alloc();
        target->position = Vector3(100.0f, 0.0f, 50.0f);
        target->queryHandler = &TargetQuery;
        enemy->block->selector.current = object.Set(0);
    }
    EnemyTargeting& Targeting() { return enemy->block->targeting; }
    // The enemy senses the target through its first record.
    EnemySense& SenseTarget() {
        // The three positions differ in x (90, 91, 92), so a check on the aim record shows which
        // of them was copied into which field.
        EnemySense& sense = enemy->block->senses.records[0];
        sense.target = qel::InstanceHandle{};
        sense.target.Set(target);
        sense.targetPosition = Vector3(90.0f, 0.0f, 40.0f);
        sense.knownPoint = Vector3(91.0f, 0.0f, 40.0f);
        sense.lastSeenPosition = Vector3(92.0f, 0.0f, 40.0f);
        Targeting().current.type = EnemyTarget::kSensed;
        Targeting().current.sense.Set(&sense);
        return sense;
    }
    // A negative tolerance, the default, turns the height clamp off. The fixed 7 is the value that
    // query 222 is handed for a sensed target.
    bool Aim(EnemyAimInfo& info, int32_t mode, float reference = 0.0f, float tolerance = -1.0f) {
        return Targeting().GetAimInfo(info, mode, 7.0f, reference, tolerance, 0.0f, 0.0f);
    }

    // This member exists for its initialiser: declared first, it sets up the instance pool before
    // the object and the enemy are built.
    bool pool = (INSTANCE_InitPool(), true);
    EnemyTestObject object{Data()};
    std::unique_ptr<EnemyTestInstance> enemy = std::make_unique<EnemyTestInstance>(object);
    Instance* target = nullptr;
};

TEST_F(EnemyAim, AStaleOrMissingTargetGivesNothingAndZeroesTheRecord) {
    struct Case {
        const char* what;
        void (*make)(EnemyAim&);
    } cases[] = {
        {"a sense whose handle went stale",
         [](EnemyAim& t) {
             t.SenseTarget();
             // The type still says sensed; only the handle inside the sense reference is empty, so
             // validity depends on more than the type.
             t.Targeting().current.sense.holder = qel::InstanceHandle{};
         }},
        {"an instance target that is gone",
         [](EnemyAim& t) {
             t.Targeting().current.type = EnemyTarget::kInstance;
             t.Targeting().current.instance = qel::InstanceHandle{};
         }},
        {"no target", [](EnemyAim& t) { t.Targeting().current.type = EnemyTarget::kNone; }},
        {"another kind", [](EnemyAim& t) { t.Targeting().current.type = 3; }},
    };
    // The cases run on one fixture and leave their changes behind. Each sets the type it needs,
    // and that type decides which of the stored targets is looked at.
    for (const Case& c : cases) {
        c.make(*this);
        EnemyAimInfo info;
        // Each field starts non-zero, so the checks below show that a failed call clears the
        // record and does not merely leave it alone.
        info.aimPoint = info.levelAimPoint = info.targetPosition = Vector3(1.0f, 2.0f, 3.0f);
        info.trackPointA = info.trackPointB = info.shotPoint = Vector3(1.0f, 2.0f, 3.0f);
        info.valid = info.holdFire = info.visible = 1;
        info.shotInstance = target;
        EXPECT_FALSE(Aim(info, 0)) << c.what;
        for (const Vector3* v : {&info.aimPoint, &info.levelAimPoint, &info.targetPosition, &info.trackPointA,
                                 &info.trackPointB, &info.shotPoint})
            ExpectPoint(*v, 0.0f, 0.0f, 0.0f, c.what);
        EXPECT_EQ(info.valid + info.holdFire + info.visible, 0) << c.what;
        EXPECT_EQ(info.shotInstance, nullptr) << c.what;
        Vector3 p;
        EXPECT_FALSE(Targeting().GetTargetPoint(p, 0)) << c.what;
    }
}

TEST_F(EnemyAim, ASensedTargetIsAimedByModeAndClampedOnlyWithATolerance) {
    EnemySense& sense = SenseTarget();
    // The left clear flag makes the target visible and the friendly flag makes the enemy hold its
    // fire, whichever mode is asked.
    sense.flags = kSenseCentreClear | kSenseLeftClear | kSenseFriendlyInLine;
    // Without sample points seen and clear, mode 0 aims 400 above the target
    // (it gives no transform); mode 2 at the target itself, as it is.
    struct Case {
        const char* what;
        int32_t mode;
        float tolerance;
        bool valid;
        float x, z;
    } cases[] = {
        {"mode 0, no tolerance", 0, -1.0f, true, 100.0f, 450.0f},
        {"mode 0, tolerance 10 around 0", 0, 10.0f, true, 100.0f, 10.0f},
        {"mode 0, tolerance 0", 0, 0.0f, true, 100.0f, 0.0f},
        {"mode 2 returns at once", 2, 10.0f, true, 100.0f, 50.0f},
        {"mode 1 has no point: the stored point stays", 1, 10.0f, false, 90.0f, 40.0f},
    };
    // In mode 0 the target's height of 50 becomes 450. A tolerance of 10 around the reference 0
    // brings that down to 10, and a tolerance of 0 to 0 exactly. Mode 2 returns before the clamp
    // and keeps 50. Mode 1 finds no point, because this enemy has no aim table, and keeps the
    // sense's stored 90 and 40, unclamped too.
    for (const Case& c : cases) {
        EnemyAimInfo info;
        // The return value says that there is a target, while valid says whether the mode found a
        // point. In the mode 1 row they differ.
        EXPECT_TRUE(Aim(info, c.mode, 0.0f, c.tolerance)) << c.what;
        EXPECT_EQ(info.valid, c.valid ? 1 : 0) << c.what;
        ExpectPoint(info.aimPoint, c.x, 0.0f, c.z, c.what);
        // The level point takes x and y from the aim point but its height from the sense's stored
        // position, 40.
        ExpectPoint(info.levelAimPoint, c.x, 0.0f, 40.0f, c.what);
        ExpectPoint(info.targetPosition, 90.0f, 0.0f, 40.0f, c.what);
        ExpectPoint(info.trackPointA, 91.0f, 0.0f, 40.0f, c.what);
        ExpectPoint(info.trackPointB, 92.0f, 0.0f, 40.0f, c.what);
        EXPECT_EQ(info.holdFire, 1) << c.what;
        EXPECT_EQ(info.visible, 1) << c.what;
        EXPECT_EQ(info.shotInstance, target) << c.what;
        ExpectPoint(info.shotPoint, info.aimPoint.x, info.aimPoint.y, info.aimPoint.z, c.what);
    }
    // The target's query-222 offset comes with the parameter and the enemy's
    // aim value.
    enemy->block->aimValue = 3.0f;
    g_answers.offset = true;
    EnemyAimInfo info;
    // Query 222 is handed 7 and 3 and returns them, so the aim moves from 100, 0 to 107, 3. The
    // height stays 450: the offset has none, and the default tolerance does not clamp.
    EXPECT_TRUE(Aim(info, 0));
    ExpectPoint(info.aimPoint, 107.0f, 3.0f, 450.0f, "with the offset");
    // A sample both seen and clear is aimed at instead (it answers no
    // transform, so the aim point is the same here); without a clear left or
    // right the sense is not visible.
    sense.flags = kSenseCentreClear;
    // The flags are now the centre clear one alone: without left or right the target is not
    // visible, and without the friendly flag fire is no longer held.
    EXPECT_TRUE(Aim(info, 2));
    EXPECT_EQ(info.visible, 0);
    EXPECT_EQ(info.holdFire, 0);
}

TEST_F(EnemyAim, InstanceAndPointTargetsAreAimedAtTheirOwnPlaces) {
    Targeting().current.type = EnemyTarget::kInstance;
    Targeting().current.instance.Set(target);
    EnemyAimInfo info;
    // There is no sense record to copy from, so the level and target positions come from the
    // instance itself, and the track points follow the aim point.
    EXPECT_TRUE(Aim(info, 0));
    ExpectPoint(info.aimPoint, 100.0f, 0.0f, 450.0f, "no transform: 400 above");
    ExpectPoint(info.trackPointA, 100.0f, 0.0f, 450.0f, "track");
    ExpectPoint(info.levelAimPoint, 100.0f, 0.0f, 50.0f, "level");
    ExpectPoint(info.targetPosition, 100.0f, 0.0f, 50.0f, "position");
    EXPECT_EQ(info.valid + info.visible, 2);
    EXPECT_EQ(info.holdFire, 0);
    g_answers.transform = true;
    g_answers.matrix = qel::Matrix4();
    // The fourth row of the matrix is its translation, which differs from the target's own
    // position in each axis. The aim point takes x and y from it and its height less 100: 300
    // gives 200.
    g_answers.matrix.m[3][0] = 110.0f;
    g_answers.matrix.m[3][1] = 5.0f;
    g_answers.matrix.m[3][2] = 300.0f;
    g_answers.offset = true;   // handed {0, 0}: no offset
    EXPECT_TRUE(Aim(info, 0));
    ExpectPoint(info.aimPoint, 110.0f, 5.0f, 200.0f, "the transform lowered by 100");
    ExpectPoint(info.trackPointB, 110.0f, 5.0f, 200.0f, "track");

    Targeting().current.type = EnemyTarget::kPoint;
    Targeting().current.point = Vector3(-4.0f, 8.0f, 2.0f);
    // Mode 1 with a tolerance of 0 around 0 would show if either were applied. The height stays 2,
    // so a stored point is used as it is.
    EXPECT_TRUE(Aim(info, 1, 0.0f, 0.0f));
    for (const Vector3* v : {&info.aimPoint, &info.levelAimPoint, &info.targetPosition, &info.trackPointA,
                             &info.trackPointB})
        ExpectPoint(*v, -4.0f, 8.0f, 2.0f, "every point the stored point");
    EXPECT_EQ(info.valid + info.visible, 2);
    // A point belongs to no instance, so there is none to shoot at.
    EXPECT_EQ(info.shotInstance, nullptr);
}

TEST_F(EnemyAim, TheSmallTargetQueries) {
    EnemySense& sense = SenseTarget();
    sense.damageScale = 1.5f;
    EXPECT_FLOAT_EQ(Targeting().current.GetDamageScale(), 1.5f);
    EXPECT_FALSE(Targeting().current.IsInstanceFlagged());
    target->flags |= kInstanceFlagPlayer;
    EXPECT_TRUE(Targeting().current.IsInstanceFlagged());
    EXPECT_EQ(Targeting().GetTargetInstance(), target);
    Targeting().current.sense.holder = qel::InstanceHandle{};
    // The target still has its player flag and the record its 1.5. A stale reference reads
    // neither: the scale falls back to a neutral 1 and the flag to false.
    EXPECT_FLOAT_EQ(Targeting().current.GetDamageScale(), 1.0f) << "stale";
    EXPECT_FALSE(Targeting().current.IsInstanceFlagged());

    // The active target falls back to the second.
    EXPECT_FALSE(Targeting().FirstTargetValid());
    Targeting().previous.type = EnemyTarget::kPoint;
    Targeting().previous.point = Vector3(1.0f, 2.0f, 3.0f);
    // From here the current target is stale and the previous one is a valid point, which is what
    // makes the fallback visible.
    EXPECT_TRUE(Targeting().SecondTargetValid());
    EXPECT_EQ(&Targeting().GetActiveTarget(), &Targeting().previous);
    // The look falls back to the active target's position.
    ENEMY_LookAtCurrentTarget(enemy->instance, 0);
    ExpectPoint(enemy->block->animDriver.headLook.targetA, 1.0f, 2.0f, 3.0f, "look");
    // The target position prefers the secondary sense.
    Targeting().current.type = EnemyTarget::kPoint;
    Targeting().current.point = Vector3(7.0f, 0.0f, 0.0f);
    ExpectPoint(Targeting().GetTargetPosition(), 7.0f, 0.0f, 0.0f, "first target");
    Targeting().secondarySense.Set(&sense);
    // The sense's known point, x 91, wins over the current target's own point, x 7.
    ExpectPoint(Targeting().GetTargetPosition(), 91.0f, 0.0f, 40.0f, "secondary sense");

    // The clear-peek test.
    struct Flags {
        uint32_t flags;
        bool passes;
    } flags[] = {
        {0x2000 | 0x1000 | 0x10000, true}, {0x2000 | 0x4000 | 0x20000, true}, {0x2000 | 0x1000 | 0x20000, false},
        {0x1000 | 0x10000, false},         {0x2000 | 0x1000 | 0x4000, false},
    };
    // The test needs 0x2000 and one complete pair, either 0x1000 with 0x10000 or 0x4000 with
    // 0x20000. One half of each pair, as in the third row, is not enough, nor is a full pair
    // without 0x2000.
    for (const Flags& f : flags) {
        sense.flags = f.flags;
        EXPECT_EQ(EnemySense::TestFlags2000And11000Or24000(&sense), f.passes) << std::hex << f.flags;
    }
    EXPECT_FALSE(EnemySense::TestFlags2000And11000Or24000(nullptr));
}

TEST_F(EnemyAim, SwayAndFacingTurnAboutTheVertical) {
    Targeting().current.type = EnemyTarget::kPoint;
    enemy->instance->position = Vector3();
    // The sway starts at the present clock, so no time has passed in any of the calls below.
    Targeting().swayStart = g_enemyTime;
    ExpectPoint(Targeting().GetSwayOffset(Vector3(100.0f, 0.0f, 0.0f), 0.0f, 10.0f), 0.0f, 0.0f, 0.0f, "no amplitude");
    ExpectPoint(Targeting().GetSwayOffset(Vector3(100.0f, 0.0f, 0.0f), 5.0f, 0.0f), 0.0f, 0.0f, 0.0f, "no period");
    // The sway is at its full amplitude at the start. It points sideways, at right angles to the
    // line from the enemy to the point: along y for a point on the x axis. The height of 9 plays
    // no part.
    ExpectPoint(Targeting().GetSwayOffset(Vector3(100.0f, 0.0f, 9.0f), 5.0f, 10.0f), 0.0f, 5.0f, 0.0f, "at its start");
    // A point at the enemy's own place gives no direction to sway across, so the offset is zero.
    ExpectPoint(Targeting().GetSwayOffset(Vector3(), 5.0f, 10.0f), 0.0f, 0.0f, 0.0f, "at the enemy");

    EnemyAnimDriver& driver = enemy->block->animDriver;
    enemy->instance->rotation = Vector3(0.3f, 0.2f, 0.0f);   // tilt plays no part
    driver.headLook.yawOffsetA = 1.5707964f;
    driver.headLook.yawOffsetB = 3.1415927f;
    Vector3 f;
    driver.GetFacing(f, enemy->instance);
    // The float nearest to a quarter turn does not give an exact zero, so these checks allow a
    // small error.
    EXPECT_NEAR(f.x, 1.0f, 1e-5f);
    EXPECT_NEAR(f.y, 0.0f, 1e-5f);
    EXPECT_NEAR(f.z, 0.0f, 1e-5f);
    // The flag switches from the first yaw offset to the second. A quarter turn faces along x and
    // a half turn along y.
    driver.flags |= EnemyAnimDriver::kFlagLook6;
    driver.GetFacing(f, enemy->instance);
    EXPECT_NEAR(f.x, 0.0f, 1e-5f);
    EXPECT_NEAR(f.y, 1.0f, 1e-5f);
}

TEST_F(EnemyAim, BothInOneMarkupVolumeTheAimTableChoosesThePoint) {
    // A one-segment polyline from (0, 0, 0) to (100, 0, 20) of markup type 12.
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* record = static_cast<MarkupRecord*>(heap->Alloc(sizeof(MarkupRecord), qel::kMemTagMisc));
    // The two points follow the header in the same block, four floats or 16 bytes each.
    auto* polyline = static_cast<MarkupPolyline*>(heap->Alloc(sizeof(MarkupPolyline) + 2 * 16, qel::kMemTagMisc));
    *record = MarkupRecord{};
    record->type = 12;
    *polyline = MarkupPolyline{2, {}};
    float* points = reinterpret_cast<float*>(polyline + 1);
    const float coords[8] = {0.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f, 20.0f, 1.0f};
    std::memcpy(points, coords, sizeof coords);
    record->polyline = qel::Ref32<MarkupPolyline>(polyline);
    MarkupItem volume;
    volume.shape = record;
    volume.segmentCount = 1;
    // The copy has the same shape and segment count, so only its address differs. Being in the
    // same volume therefore means the same item, not equal contents.
    MarkupItem elsewhere = volume;

    // Type 12 aims along the segment; type 9 at bone 3; others by the default
    // mode, which is neither.
    const EnemyAimTable table{7, 0, 2};
    // An entry holds the markup type, the mode and the bone: mode 0 follows the segment and mode 1
    // takes the bone.
    const EnemyAimTableEntry entries[2] = {{12, 0, 0}, {9, 1, 3}};
    // The component is one run of bytes, the header followed directly by its entries.
    std::vector<uint8_t> bytes(sizeof table + sizeof entries);
    std::memcpy(bytes.data(), &table, sizeof table);
    std::memcpy(bytes.data() + sizeof table, entries, sizeof entries);
    datagen::EnemyDataSpec data = Data();
    data.sets[0].otherSlots[kEnemySlotAimTable] = bytes;
    EnemyTestObject aiming{data};
    enemy->block->selector.current = aiming.Set(0);
    // The enemy's volume is read from its grounding, the target's through query 328. The table is
    // used only when the two match.
    enemy->block->grounding.currentMarkup = &volume;
    Targeting().current.type = EnemyTarget::kInstance;
    Targeting().current.instance.Set(target);
    // The position counts thousandths of a segment, so 250 on the way from (0, 0, 0) to (100, 0,
    // 20) gives x 25 and z 5.
    g_supportPosition = 250;   // a quarter along
    struct Case {
        const char* what;
        const MarkupItem* theirs;
        int8_t type;
        float x, z;
    } cases[] = {
        {"same volume, along the segment", &volume, 12, 25.0f, 5.0f},
        {"the target in another volume", &elsewhere, 12, 100.0f, 50.0f},
        {"a bone the target does not have", &volume, 9, 100.0f, 50.0f},
        {"the default mode gives no point", &volume, 4, 100.0f, 50.0f},
    };
    for (const Case& c : cases) {
        g_support = c.theirs;
        record->type = c.type;
        Vector3 p;
        // The call succeeds in each row: where the table gives no point, the target's own
        // position, 100 and 50, takes its place.
        EXPECT_TRUE(Targeting().GetTargetPoint(p, 1)) << c.what;
        ExpectPoint(p, c.x, 0.0f, c.z, c.what);
    }
    // A position past the end stays on the last segment.
    g_support = &volume;
    // The last row left type 4 in the record, which would lead back to the target's own position.
    record->type = 12;
    // This would be the fifth segment on, but the volume has one, so the point is the end of that
    // segment.
    g_supportPosition = 5000;
    Vector3 p;
    EXPECT_TRUE(Targeting().GetTargetPoint(p, 1));
    ExpectPoint(p, 100.0f, 0.0f, 20.0f, "its end");
    // Both references to the volume are dropped before the memory behind it is freed. The volume
    // itself is a local, which g_support would otherwise outlive.
    enemy->block->grounding.currentMarkup = nullptr;
    g_support = nullptr;
    heap->Free(polyline);
    heap->Free(record);
}

TEST(EnemyAimTable, ACountPastTheComponentIsRefusedAtLoad) {
    // This test runs without the fixture, so it has to set up the pool itself.
    INSTANCE_InitPool();
    EnemyAimTable table{1, 2, 2};
    const EnemyAimTableEntry entries[2] = {{9, 0, 0}, {12, 1, 4}};
    std::vector<uint8_t> bytes(sizeof table + sizeof entries);
    std::memcpy(bytes.data(), &table, sizeof table);
    std::memcpy(bytes.data() + sizeof table, entries, sizeof entries);
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    data.sets[0].otherSlots[kEnemySlotAimTable] = bytes;
    std::string why;
    {
        EnemyTestObject object{data};
        EXPECT_TRUE(ENEMY_CheckObjectData(object.Record(), object.Bytes(), object.Size(), &why)) << why;
        // Reading the second entry's bone back shows that the entries are found directly behind
        // the header in the built object.
        const auto* read = ENEMY_FindComponentAs<EnemyAimTable>(object.Set(0), kEnemySlotAimTable);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Entries()[1].bone, 4);
    }
    // Only the header changes: it now claims a million entries while two follow it, so the entries
    // would run past the end of the object.
    table.count = 1000000;
    std::memcpy(bytes.data(), &table, sizeof table);
    // The spec holds its own copy of the bytes, so the changed ones have to be assigned again
    // before the object is built.
    data.sets[0].otherSlots[kEnemySlotAimTable] = bytes;
    EnemyTestObject longer{data};
    EXPECT_FALSE(ENEMY_CheckObjectData(longer.Record(), longer.Bytes(), longer.Size(), &why));
    // The text shows that the object was refused for its entry count and not for some other
    // reason.
    EXPECT_EQ(why, "aim table entries outside the object");
}

}  // namespace
