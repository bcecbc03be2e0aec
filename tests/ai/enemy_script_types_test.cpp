// The enemy script natives and the patrol data values: forced targets are
// held to 0..100 and need a target in play, moves into a unit that is not
// loaded do nothing and say so, waypoint sets name records of the unit's
// table only, and waypoint nodes keep owners of the accepted classes only.
#include "ai/enemy_script_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "../instance/script_class_support.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_patrol_path.h"
#include "ai/enemy_message.h"
#include "ai/enemy_script_controls.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_puppet.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "enemy_fixture.h"
#include "instance/messages/instance_message.h"
#include "script/native_script_type.h"
#include "script/script_object.h"

namespace {

// The set carries one sense record, for mode 0, so a test enemy must have this set selected before
// it is put into mode 0.
datagen::EnemyDataSpec OneSet() {
    SenseParams p{};
    p.zoneA = SenseZone{3000, 60, 45};
    p.notice = SenseZone{-1, -1, -1};
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    data.sets[0].otherSlots[kEnemySlotSenseMode0] = RecordBytes(p);
    return data;
}

// Answers 1 to query 30 and 0 to all others, so a target made with it passes on that query alone;
// a native that asked another one would get 0.
uintptr_t InPlay(Instance*, int32_t query) { return query == 30 ? 1 : 0; }
uintptr_t OutOfPlay(Instance*, int32_t) { return 0; }

class EnemyScriptNatives : public ::testing::Test {
protected:
    // The pool is initialised before the enemy is made and before Target() allocates from it. The
    // set must be selected before SetSenseMode(0), because the mode's record lies in the selected
    // set.
    void SetUp() override {
        INSTANCE_InitPool();
        enemy = std::make_unique<EnemyTestInstance>(object);
        enemy->block->selector.current = object.Set(0);
        enemy->block->senses.SetSenseMode(0);
    }
    void TearDown() override { enemy.reset(); }
    // Hands out a pool instance set up with nothing but a query handler. It has no enemy data
    // block, so it also serves as the enemy that the native must refuse.
    Instance* Target(uintptr_t (*answers)(Instance*, int32_t)) {
        Instance* t = INSTANCE_Alloc();
        t->queryHandler = answers;
        return t;
    }
    EnemyTestObject object{OneSet()};
    std::unique_ptr<EnemyTestInstance> enemy;
};

}  // namespace

TEST_F(EnemyScriptNatives, ForcedTargetsAreHeldTo100AndNeedATargetInPlay) {
    Instance* e = enemy->instance;
    EnemyDataBlock* data = enemy->block;
    Instance* target = Target(&InPlay);
    ASSERT_TRUE(ENEMY_ScriptForceTarget(e, target, 150.0f));
    EXPECT_EQ(data->targeting.OverrideTarget(), target);
    EXPECT_FLOAT_EQ(data->targeting.override.score, 100.0f) << "above 100 uses 100";
    // Nothing in the test has sensed the target, so this record is there because forcing the
    // target took one for it.
    EnemySense* record = data->senses.FindSenseTracking(target);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->flags & kSenseForcedTarget, 0u);

    // Another target moves the flag to its record; one out of play gets none.
    Instance* other = Target(&InPlay);
    // -5 is raised to 0 and the call still succeeds, just as 150 was cut to 100: a score out of
    // range is clamped, not refused.
    ASSERT_TRUE(ENEMY_ScriptForceTarget(e, other, -5.0f));
    EXPECT_FLOAT_EQ(data->targeting.override.score, 0.0f);
    EXPECT_EQ(record->flags & kSenseForcedTarget, 0u) << "the flag left the record that had it";
    // The refusal has to come before a record is taken or the override is changed: dead has no
    // record afterwards and other is still the override.
    Instance* dead = Target(&OutOfPlay);
    EXPECT_FALSE(ENEMY_ScriptForceTarget(e, dead, 50.0f));
    EXPECT_EQ(data->senses.FindSenseTracking(dead), nullptr) << "without query 30 no target";
    EXPECT_EQ(data->targeting.OverrideTarget(), other);

    // This target answers query 30 with 1, so the refusal comes from flag 0x100000 alone.
    Instance* refusing = Target(&InPlay);
    refusing->flags |= 0x100000;
    EXPECT_FALSE(ENEMY_ScriptForceTarget(e, refusing, 50.0f));
    EXPECT_EQ(data->senses.FindSenseTracking(refusing), nullptr);
    // Without an instance only the flag is cleared.
    EXPECT_FALSE(ENEMY_ScriptForceTarget(e, nullptr, 50.0f));
    for (const EnemySense& r : data->senses.records) EXPECT_EQ(r.flags & kSenseForcedTarget, 0u);
    EXPECT_FALSE(ENEMY_ScriptForceTarget(Target(&InPlay), target, 50.0f)) << "no enemy data block";
}

// The capture must exist before the call whose line it is to hold, and the size check guards the
// index 0 used after it. A null unit name is refused like an unknown one.
TEST_F(EnemyScriptNatives, AMoveIntoAUnitThatIsNotLoadedDoesNothingAndSaysSo) {
    EnemyLineCapture lines;
    NtWaypointNode node;
    EXPECT_FALSE(ENEMY_ScriptMoveToNodeInUnit(enemy->instance, "nowhere", &node, 1));
    ASSERT_EQ(EnemyLineCapture::Lines().size(), 1u);
    EXPECT_NE(EnemyLineCapture::Lines()[0].find(".MoveToNodeInUnit(nowhere,...): unit is not loaded"),
              std::string::npos)
        << EnemyLineCapture::Lines()[0];
    EXPECT_FALSE(ENEMY_ScriptMoveToNodeInUnit(enemy->instance, nullptr, &node, 1));
}

// The expected results are addresses in table, so a resolver that returned a copy or the
// neighbouring record would fail. The level record and the table are two blocks joined through
// waypointSets, with its count and first.
TEST_F(EnemyScriptNatives, AWaypointSetNamesOnlyRecordsOfItsUnitsTable) {
    LevelWaypointSet sets[2] = {};
    sets[1].word68 = 7;
    auto* level = static_cast<LevelRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    std::memset(level, 0, sizeof(LevelRecord));
    auto* table = static_cast<LevelWaypointSet*>(qel::GetDefaultAllocator()->Alloc(sizeof sets, qel::kMemTagMisc));
    std::memcpy(table, sets, sizeof sets);
    level->waypointSets.count = 2;
    level->waypointSets.first = qel::Ref32<LevelWaypointSet>(table);
    StreamUnit* unit = STREAM_GetUnitSlot(5);
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = level;
    unit->levelSize = sizeof(LevelRecord);
    struct Case {
        int16_t unitId, index;
        const LevelWaypointSet* record;
    };
    // With a count of 2, index 1 is the last record, 2 is one past it and -1 lies below the table.
    // Units 78 and -1 are not loaded here, so they give null even at index 0, which unit 77
    // resolves.
    const Case cases[] = {{77, 1, &table[1]}, {77, 0, &table[0]}, {77, 2, nullptr}, {77, -1, nullptr},
                          {78, 0, nullptr}, {-1, 0, nullptr}};
    for (const Case& c : cases) {
        NtWaypointSet value;
        value.unitId = c.unitId;
        value.index = c.index;
        EXPECT_EQ(ENEMY_ResolveWaypointSet(value), c.record) << c.unitId << "/" << c.index;
    }
    // A record written before the table ends names none.
    unit->levelSize = offsetof(LevelRecord, waypointSets);
    // 77/0 gave table[0] in the loop above. Now levelSize ends just where waypointSets begins, so
    // count and first must not be used, though the memory still holds them.
    NtWaypointSet first;
    first.unitId = 77;
    first.index = 0;
    EXPECT_EQ(ENEMY_ResolveWaypointSet(first), nullptr);
    *unit = StreamUnit{};
    // The unit slot stays after this test, so it is emptied before the level it points to is
    // freed.
    qel::GetDefaultAllocator()->Free(table);
    qel::GetDefaultAllocator()->Free(level);
}

// ENEMY_MoveToNode turns the node into a patrol: firstKey picks the unit's marker, whose position
// becomes the waypoint's, while secondKey and the last argument travel along as pointKey and
// valueA.
TEST_F(EnemyScriptNatives, AMoveToANodeMakesItTheOneWaypointOfAOneWayPatrol) {
    // One unit, marker 1 at (300, 400, 0); the unit's offset is zero.
    struct Data {
        // The level, its marker block and the markers share one allocation, so a levelSize of
        // sizeof(Data) spans everything the references below point to.
        LevelRecord level;
        LevelMarkerBlock block;
        LevelMarker markers[2];
    };
    auto* data = static_cast<Data*>(qel::GetDefaultAllocator()->Alloc(sizeof(Data), qel::kMemTagMisc));
    std::memset(data, 0, sizeof(Data));
    data->markers[1].position[0] = 300.0f;
    data->markers[1].position[1] = 400.0f;
    data->block.markerCount = 2;
    data->block.markers = qel::Ref32<LevelMarker>(data->markers);
    data->level.markerBlock = qel::Ref32<LevelMarkerBlock>(&data->block);
    StreamUnit* unit = STREAM_GetUnitSlot(5);
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = &data->level;
    unit->levelSize = sizeof(Data);

    EnemyPatrolPath& path = enemy->block->patrolPath;
    NtWaypointNode node;
    node.firstKey = 1;
    node.secondKey = 42;
    ASSERT_TRUE(ENEMY_MoveToNode(enemy->instance, unit, &node, 5));
    ASSERT_EQ(path.PointCount(), 1);
    EXPECT_EQ(path.Mode(), EnemyPatrolPath::kModeOneWay);
    EXPECT_EQ(path.CurrentPoint(), 0);
    PatrolWaypoint waypoint;
    ASSERT_TRUE(path.GetWaypoint(0, waypoint));
    EXPECT_FLOAT_EQ(waypoint.position.x, 300.0f);
    EXPECT_FLOAT_EQ(waypoint.position.y, 400.0f);
    EXPECT_EQ(waypoint.valueA, 5);
    EXPECT_EQ(waypoint.pointKey, 42u);

    // A marker the unit does not have keeps the patrol as it was.
    node.firstKey = 2;
    // Key 2 equals markerCount and is one past the last marker. The call must fail before it
    // touches the path, or the patrol set up above would be lost.
    EXPECT_FALSE(ENEMY_MoveToNode(enemy->instance, unit, &node, 5));
    EXPECT_EQ(path.PointCount(), 1);
    EXPECT_FALSE(ENEMY_MoveToNode(enemy->instance, nullptr, &node, 5));
    *unit = StreamUnit{};
    qel::GetDefaultAllocator()->Free(data);
}

namespace {

int32_t g_askedPath = -100;
// Holds path 1 only: two waypoints.
bool OnePathLoader(Instance* enemy, int32_t index) {
    g_askedPath = index;
    if (index != 1) return false;
    EnemyPatrolPath& path = ENEMY_GetData(enemy)->patrolPath;
    // Old points are dropped first; any that were left would add to the two waypoints, and
    // PointCount() would not be 2.
    path.ResetPoints();
    path.AddWaypoint(PatrolWaypoint{});
    path.AddWaypoint(PatrolWaypoint{});
    return true;
}

}  // namespace

// Three steps on one path: no loader, a loader that refuses path 3, and the same loader filling in
// path 1. CurrentPoint() tells them apart, as it stays kNone until a loader returns true for the
// asked path.
TEST_F(EnemyScriptNatives, UsingAPatrolPathStartsOnlyAPathTheEnemysDataHolds) {
    EnemyPatrolPath& path = enemy->block->patrolPath;
    ENEMY_SetPatrolPathLoader(nullptr);
    ENEMY_ScriptUsePatrolPath(enemy->instance, 1);
    EXPECT_EQ(path.CurrentPoint(), EnemyPatrolPath::kNone) << "nothing loads paths";
    ENEMY_SetPatrolPathLoader(&OnePathLoader);
    ENEMY_ScriptUsePatrolPath(enemy->instance, 3);
    EXPECT_EQ(g_askedPath, 3);
    EXPECT_EQ(path.CurrentPoint(), EnemyPatrolPath::kNone) << "a path the data does not hold changes nothing";
    ENEMY_ScriptUsePatrolPath(enemy->instance, 1);
    EXPECT_EQ(path.PointCount(), 2);
    EXPECT_EQ(path.CurrentPoint(), 0) << "the loaded path started";
    // The loader is global, so it is taken out again for the tests that follow.
    ENEMY_SetPatrolPathLoader(nullptr);
}

namespace {

constexpr uint32_t kGameBase = 3600;
constexpr uint32_t kInstanceClass = 3601;
constexpr uint32_t kNodeType = 3602;
constexpr uint32_t kInstanceHolder = 3603;
constexpr uint32_t kPlainHolder = 3604;

// Makes a script type with one member, a node at data offset 4. DataSize fits exactly: 4 bytes
// before it and the node's 12, as declared in SetUp, make 16. The two holders built with it differ
// in their base, which decides whether they are accepted as owner.
datagen::ScriptTypeBuilder Holder(uint32_t id, uint16_t scriptId, const char* name, uint32_t base) {
    datagen::ScriptTypeBuilder b(id, 5, scriptId);
    b.Name(name).PackagePath("test/script/test/test").Base(base).Dependency(base).Dependency(kNodeType);
    b.States({0}).DataSize(16);
    // The initial record gives two words, the keys 3 and -1. The owner gets no initial value here;
    // the test checks what it becomes.
    b.Member(datagen::ScriptMember{datagen::ScriptSpec::Native(kNodeType), 4,
                                   datagen::ScriptInitial::Record({datagen::ScriptInitial::Word(3),
                                                                   datagen::ScriptInitial::Word(-1)})});
    b.NativeMember(kNodeType, 4);
    return b;
}

class WaypointNodes : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ENEMY_RegisterScriptTypes();
        ScriptWorld::SetUp();
        datagen::ScriptTypeBuilder node(kNodeType, 2, 224);
        node.Name("waypointnode").PackagePath("game/script/game/game").ValueType().States({0}).DataSize(12);
        node.Function(datagen::NativeFunctionSpec(4, 0));
        Load({Build(instance_test::NativeClassType(kGameBase, 1, "gamebase", 0, 8)),
              Build(instance_test::NativeClassType(kInstanceClass, 2, "instance", kGameBase, 8)), Build(node),
              Build(Holder(kInstanceHolder, 1, "instanceholder", kInstanceClass)),
              Build(Holder(kPlainHolder, 2, "plainholder", kGameBase))});
        // Names the instance class and the game base class by id. instanceholder derives from the
        // first; plainholder derives from the base alone, so it is the one refused.
        GetScriptManager()->SetGameClasses(kInstanceClass, kGameBase);
    }
    // Creates an object of the script and starts it. The root keeps the object from being
    // collected; the returned pointer is good only while root holds the object.
    qel::ScriptObject* Started(uint32_t script, qel::GCRoot& root) {
        qel::ScriptType* type = Type(script);
        root.Assign(static_cast<qel::GCObject*>(
            GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId)));
        auto* object = root.Get<qel::ScriptObject>();
        object->StartObject();
        return object;
    }
};

}  // namespace

TEST_F(WaypointNodes, ANodeKeepsItsKeysAndOnlyAnAcceptedOwner) {
    qel::GCRoot a, b;
    qel::ScriptObject* instanceOwner = Started(kInstanceHolder, a);
    qel::ScriptObject* plainOwner = Started(kPlainHolder, b);
    const auto* kept = reinterpret_cast<const NtWaypointNode*>(instanceOwner->GetData() + 4);
    const auto* refused = reinterpret_cast<const NtWaypointNode*>(plainOwner->GetData() + 4);
    EXPECT_EQ(kept->firstKey, 3);
    EXPECT_EQ(kept->secondKey, -1);
    EXPECT_EQ(kept->owner.Get(), static_cast<qel::GCObject*>(instanceOwner));
    // A refused owner becomes null, but the holder is still created and started, and a line in the
    // log tells of the refusal.
    EXPECT_EQ(refused->owner.Get(), nullptr) << "neither an instance nor a unit script";
    bool said = false;
    for (const std::string& line : scripttest::CapturedLog()) said = said || line.find("Unsupported Script Type") != std::string::npos;
    EXPECT_TRUE(said);
}

namespace {

constexpr const char* kPuppetPath = "test/script/puppet/puppet";
constexpr uint32_t kPuppetClass = 3610;
constexpr uint32_t kOtherClass = 3611;
int g_puppetCalls = 0;

void HearPuppet(qel::ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>) { ++g_puppetCalls; }

// Binds the class's one function row (its event 0, on slot 5) to a counter.
class PuppetListenerType : public qel::NativeScriptType {
public:
    explicit PuppetListenerType(const char* name) : NativeScriptType(kPuppetPath, name) {}
    // The base class binds first, then row 0 gets the counter. Both listener classes count into
    // g_puppetCalls, so a call that reached the wrong class would show as well.
    bool Bind(qel::ScriptType* type) override {
        NativeScriptType::Bind(type);
        SetNative(0, qel::RegisterNativeFunction(&HearPuppet));
        return true;
    }
};

class PuppetEvents : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        g_puppetCalls = 0;
        // The manager is given both native types before Load() brings in the scripts of the same
        // names, so that they are known when the scripts need binding.
        GetScriptManager()->RegisterNativeScriptType(new PuppetListenerType("puppetlistener"));
        GetScriptManager()->RegisterNativeScriptType(new PuppetListenerType("otherlistener"));
        Load({Build(Listener(kPuppetClass, 1, "puppetlistener")), Build(Listener(kOtherClass, 2, "otherlistener"))});
    }
    void TearDown() override {
        // The puppet class is a global setting that the test leaves at its last case; 0, 0
        // configures none.
        ENEMY_SetPuppetScriptClass(0, 0);
        ScriptWorld::TearDown();
    }
    // Row 0 is a native function on slot 5, and slot 5 lists row 0. With one function in the type,
    // event index 1 has nothing to name.
    static datagen::ScriptTypeBuilder Listener(uint32_t id, uint16_t scriptId, const char* name) {
        datagen::ScriptTypeBuilder b(id, 7, scriptId);
        b.Name(name).PackagePath(kPuppetPath).States({0}).DataSize(16);
        datagen::ScriptFunctionSpec f;
        f.native = true;
        f.kind = qel::kFunctionImmediate;
        f.slot = 5;
        b.Function(f);
        b.Slot(5, {0});
        return b;
    }
    qel::ScriptObject* Create(uint32_t id, qel::GCRoot& root) {
        qel::ScriptType* t = Type(id);
        root.Assign(static_cast<qel::GCObject*>(GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId())));
        return root.Get<qel::ScriptObject>();
    }
};

}  // namespace

TEST_F(PuppetEvents, AnAnimationEndInPuppetRaisesThePuppetEventOfScriptsOfThePuppetClassOnly) {
    qel::GCRoot puppetRoot, otherRoot;
    Instance puppet, other, scriptless;
    puppet.scriptObject = Create(kPuppetClass, puppetRoot);
    other.scriptObject = Create(kOtherClass, otherRoot);
    auto animationEnded = [](Instance* instance, int32_t id) {
        EnemyMessage message;
        message.id = id;
        return EnemyState_Puppet::s_state.HandleMessage(instance, 0, message);
    };
    struct Case {
        uint32_t classId, eventIndex;
        Instance* enemy;
        int32_t message;
        int calls;
    };
    // Messages 21, 24 and 141 raise the event alike. The rows with 0 calls each break one
    // condition, and the last row makes the other class the configured one, which shows that no
    // class id is fixed.
    const Case cases[] = {
        {kPuppetClass, 0, &puppet, 21, 1}, {kPuppetClass, 0, &puppet, 24, 1}, {kPuppetClass, 0, &puppet, 141, 1},
        {kPuppetClass, 0, &other, 21, 0},   // another class
        {kPuppetClass, 0, &scriptless, 21, 0},
        {kPuppetClass, 1, &puppet, 21, 0},  // no such event in the class's table
        {0, 0, &puppet, 21, 0},             // no puppet class configured
        {kOtherClass, 0, &other, 141, 1},
    };
    for (const Case& c : cases) {
        ENEMY_SetPuppetScriptClass(c.classId, c.eventIndex);
        g_puppetCalls = 0;
        EXPECT_TRUE(animationEnded(c.enemy, c.message)) << "consumed whoever hears it";
        EXPECT_EQ(g_puppetCalls, c.calls) << c.classId << "/" << c.eventIndex << " message " << c.message;
    }
}
