// The game camera's rebuild from its settings and the command lists around
// the player: the mode and modifier tables, the order in which the mode
// entry, the unit, the triggers, the camera markup and the explicit request
// apply, the context requests of the camera markup, the attach blend, the
// antics, and the command data the camera must not trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game_camera_fixture.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace game_camera_fixture;

// Written into the unit slot, the hero and each instance that Carry sets up, so a look-up by unit
// id leads from all of them to the same level data.
constexpr int32_t kUnitId = 31;
constexpr int32_t kUnitSlot = 6;
// Reported as the slot's levelSize as well as allocated, so it is the bound that the tests with
// references past the data step over. Put does not compare against it: the records a test lays out
// have to fit in what is left after the first 512 bytes.
constexpr uint32_t kUnitBytes = 16384;

// Copies the bits, not the value: Word(1.0f) is 0x3F800000, where a cast would give 1. memcpy does
// this without reading a float through a pointer to another type.
uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}
// A command of `type` with float payload words.
CameraRequestEntry Cmd(int32_t type, std::initializer_list<float> floats = {}) {
    // Value-initialised, so payload words the caller does not list are zero. The loop below does
    // not check the list's length against the payload.
    CameraRequestEntry e{};
    e.type = type;
    int32_t i = 0;
    for (float f : floats) e.payload[i++] = Word(f);
    return e;
}
// A command of `type` with raw payload words (indices, flags, references).
CameraRequestEntry Words(int32_t type, std::initializer_list<uint32_t> words) {
    // Used as well where one payload mixes floats with integers: the caller then wraps the floats
    // in Word, as the type 15 commands do with distance, time and flag.
    CameraRequestEntry e{};
    e.type = type;
    int32_t i = 0;
    for (uint32_t w : words) e.payload[i++] = w;
    return e;
}
// Index(-2) becomes 0xFFFFFFFE, the word that reads back as -2 when taken as signed. The negative
// index cases depend on this.
uint32_t Index(int32_t i) { return static_cast<uint32_t>(i); }
// A level list of one record.
template <class T>
LevelList<T> One(T* record) {
    LevelList<T> list;
    list.count = 1;
    // The list refers to the record and does not copy it, so the record must already lie in the
    // unit's data. A test that changes it through the list, as the clearing of the focus point's
    // flags does, changes the placed one.
    list.first = record;
    return list;
}

// The hero's stream unit: level data in a unit slot, with the level record's
// fields at its start and room behind them for what a test lays out.
class UnitData {
public:
    UnitData() {
        // The block comes from the default allocator because the tests turn addresses inside it
        // into arena offsets with qel::ArenaOffsetOf. A plain array in the object could not be
        // named by such a reference.
        m_bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kUnitBytes, qel::kMemTagMisc));
        // Zero bytes make every level list empty and leave the unit's own camera request without
        // entries, so a test starts with only what it lays out itself.
        std::memset(m_bytes, 0, kUnitBytes);
        StreamUnit* slot = STREAM_GetUnitSlot(kUnitSlot);
        // The whole slot is saved before the first field changes. Saved any later, the destructor
        // would write test values back.
        m_saved = *slot;
        slot->unitId = kUnitId;
        slot->loadState = kStreamUnitLoaded;
        slot->level = Level();
        slot->levelSize = kUnitBytes;
        slot->cellGroup = nullptr;
    }
    // Puts the slot back before the block is freed, so that the slot never refers to released
    // level data, and later tests find it as it was.
    ~UnitData() {
        *STREAM_GetUnitSlot(kUnitSlot) = m_saved;
        qel::GetDefaultAllocator()->Free(m_bytes);
    }
    // A copy would share m_bytes, so the second destructor would free the block again and restore
    // the slot a second time.
    UnitData(const UnitData&) = delete;
    UnitData& operator=(const UnitData&) = delete;

    LevelRecord* Level() const { return reinterpret_cast<LevelRecord*>(m_bytes); }
    // `count` records copied into the free room, 16-byte aligned.
    template <class T>
    T* Put(const T* records, size_t count) {
        // Rounds up to the next multiple of 16. A 20-byte record placed at 512 leaves m_used at
        // 532, and the next one starts at (532 + 15) & ~15 = 544; a value that is already a
        // multiple stays.
        m_used = (m_used + 15u) & ~15u;
        T* at = reinterpret_cast<T*>(m_bytes + m_used);
        // A byte copy keeps references inside the record valid, since they are offsets into the
        // arena and not relative to the record's own place. It also means the caller's original is
        // separate afterwards: changes must go to the returned pointer.
        std::memcpy(static_cast<void*>(at), records, sizeof(T) * count);
        m_used += static_cast<uint32_t>(sizeof(T) * count);
        return at;
    }
    template <class T>
    T* Put(const T& record) {
        return Put(&record, 1);
    }
    // A request listing `commands` written into `request`.
    void Fill(CameraRequest& request, const std::vector<CameraRequestEntry>& commands, uint32_t late = 0) {
        // Starts from an empty request, so a second Fill replaces the first instead of adding to
        // it. The old entries stay in the room they took; nothing is given back until the unit is
        // destroyed. An empty command list leaves a count of zero and no reference.
        request = CameraRequest{};
        request.late = late;
        request.entryCount = static_cast<uint32_t>(commands.size());
        if (!commands.empty()) request.entries = Put(commands.data(), commands.size());
    }
    // An instance's per-instance block (kind 1) carrying a request at byte 24.
    void Carry(Instance& instance, const std::vector<CameraRequestEntry>& commands, uint32_t late = 0) {
        uint8_t block[48] = {};
        const int32_t kind = 1;
        std::memcpy(block, &kind, sizeof kind);
        // The block is placed first and the request is then filled inside the placed copy, because
        // that copy is what the instance will point to. The request starts at byte 24 of 48, which
        // leaves it 24 bytes.
        uint8_t* at = Put(block, sizeof block);
        Fill(*reinterpret_cast<CameraRequest*>(at + 24), commands, late);
        // The instance borrows the block: the memory belongs to this object, which therefore has
        // to outlive every use of the instance's overrides.
        instance.overrides = at;
        // Ties the instance to the same unit as its commands, so that unit-relative things such as
        // the focus point index of command 25 refer to this level data.
        instance.streamUnitID = kUnitId;
    }
    // A loose request in the level data.
    CameraRequest* Request(const std::vector<CameraRequestEntry>& commands) {
        CameraRequest* request = Put(CameraRequest{});
        Fill(*request, commands);
        return request;
    }

private:
    uint8_t* m_bytes = nullptr;
    // Put starts at byte 512 and leaves the bytes before it to the level record, whose lists and
    // camera request the tests fill in place.
    uint32_t m_used = 512;
    StreamUnit m_saved;
};

class GameCameraModifiersTest : public GameCameraFixture {
protected:
    void SetUp() override {
        GameCameraFixture::SetUp();
        // Puts the hero in the test's unit. Without it the camera would have no way from the
        // player to the request held in this unit's level record.
        hero.instance.streamUnitID = kUnitId;
        // Serials 300 to 303, apart from each other and from the 400, 500 to 502 and 600 that
        // single tests give their own instances.
        for (int32_t i = 0; i < kTriggers; ++i) triggers[i].serial = static_cast<uint32_t>(300 + i);
    }
    void TearDown() override {
        // All four are taken out, entered or not, while the manager is still up. The triggers are
        // members of the test object, so none may stay listed once it is destroyed.
        for (int32_t i = 0; i < kTriggers; ++i) manager->RemoveActiveTrigger(&triggers[i]);
        GameCameraFixture::TearDown();
    }
    // The settings with a mode entry for `situations` holding `commands`.
    static datagen::GameCameraSettingsSpec WithMode(std::vector<int32_t> situations,
                                                    std::vector<CameraRequestEntry> commands) {
        // Everything but the mode entry stays as Spec() gives it, so a parameter the commands do
        // not touch keeps the fixture's value, such as the base distance of 1200.
        datagen::GameCameraSettingsSpec spec = Spec();
        spec.modeEntries = {{std::move(situations), std::move(commands)}};
        return spec;
    }
    // Trigger i carries the commands and enters.
    void Enter(int32_t i, const std::vector<CameraRequestEntry>& commands, uint32_t late = 0) {
        // The request has to be in place before the trigger is added, because adding it rebuilds
        // the camera at once: the tests read the result without running a frame.
        unit.Carry(triggers[i], commands, late);
        manager->AddActiveTrigger(&triggers[i]);
    }

    static constexpr int32_t kTriggers = 4;
    // Declared ahead of the triggers so that it is destroyed after them; their overrides point
    // into its block.
    UnitData unit;
    Instance triggers[kTriggers];
};

// ---- The two tables ----

TEST_F(GameCameraModifiersTest, EachModeCommandSetsItsParameterAndKeepsItFromTheDefaults) {
    // Each list gets exactly one record, so index 0 is the only valid one. The yaw and pitch
    // records hold different values (strengths 30 and 10, angles 25 and -15), so a command that
    // read the wrong list would fail its check.
    hero.data->cameraYawForceSets.count = 1;
    *hero.forceSet = CameraForceSetRecord{40.0f, 30.0f, 0, 0, nullptr};
    hero.data->cameraPitchForceSets.count = 1;
    hero.pitchSets[0] = CameraForceSetRecord{-20.0f, 10.0f, 0, 0, nullptr};
    hero.data->cameraYawAngles.count = 1;
    *hero.yawAngle = CameraAngleRecord{25.0f, 90.0f, 0.0f};
    hero.data->cameraPitchAngles.count = 1;
    hero.pitchAngles[0] = CameraAngleRecord{-15.0f, 45.0f, 0.0f};
    hero.data->cameraAntics.count = 1;
    hero.antics[0] = CameraAnticRecord{};
    hero.antics[0].id = 6;
    // Degrees to radians: the records and payloads are in degrees, what the camera holds is in
    // radians. A strength of 30 is expected as about 0.5236.
    const float deg = 0.0174533f;
    GameCamera& camera = Camera();
    // Each case is one command and a check of what it alone should change. The angle targets are
    // expected 90 degrees on from the record's angle: C[0] with 25 gives 115, D[0] with -15 gives
    // 75, and the inline 30 and -30 give 120 and 60. The checks read the camera through a
    // reference, so each call sees its state at that moment.
    struct Case {
        const char* what;
        CameraRequestEntry command;
        std::function<bool()> holds;
    } cases[] = {
        {"1: the pitch controller's force set B[0]", Words(1, {0}),
         [&] { return std::fabs(camera.PitchController().incoming.strength - 10.0f * deg) < 1e-6f; }},
        {"2: the yaw controller's force set A[0]", Words(2, {0}),
         [&] { return std::fabs(camera.YawController().incoming.strength - 30.0f * deg) < 1e-6f; }},
        {"3: base distance and spread", Cmd(3, {700.0f, 100.0f, 50.0f, 0.25f}),
         [&] {
             // Exact comparison holds because the payload carries the floats bit for bit and no
             // degrees are converted here.
             return camera.BaseDistance() == 700.0f && camera.MaxSpread() == 100.0f &&
                    camera.SpreadStart() == 50.0f && camera.SpreadFactor() == 0.25f;
         }},
        {"4: the side offset", Cmd(4, {10.0f, 20.0f, 0.5f}), [&] { return camera.SideOffsetOn(); }},
        {"5: the yaw target from C[0]", Words(5, {0}),
         [&] { return std::fabs(camera.YawTarget().targetAngle - 115.0f * deg) < 1e-5f; }},
        {"6: the pitch target from D[0]", Words(6, {0}),
         [&] { return std::fabs(camera.PitchTarget().targetAngle - 75.0f * deg) < 1e-5f; }},
        {"7: the yaw target inline", Cmd(7, {30.0f, 90.0f, 0.0f}),
         [&] { return std::fabs(camera.YawTarget().targetAngle - 120.0f * deg) < 1e-5f; }},
        {"8: the pitch target inline", Cmd(8, {-30.0f, 90.0f, 0.0f}),
         [&] { return std::fabs(camera.PitchTarget().targetAngle - 60.0f * deg) < 1e-5f; }},
        {"9: the yaw limit inline", Cmd(9, {10.0f, 45.0f, 45.0f, 100.0f}),
         [&] { return std::fabs(camera.YawLimit().target.halfWidth - 45.0f * deg) < 1e-5f; }},
        {"10: the pitch limit inline", Cmd(10, {0.0f, 20.0f, 20.0f, 100.0f}),
         [&] { return std::fabs(camera.PitchLimit().target.halfWidth - 20.0f * deg) < 1e-5f; }},
        {"11: the focus weight", Cmd(11, {0.7f}), [&] { return camera.FocusWeight() == 0.7f; }},
        {"14: snap", Words(14, {}), [&] { return true; }},
        {"15: the base distance at a rate", Words(15, {Word(500.0f), Word(2.0f), 1}),
         [&] { return camera.BaseDistance() == 500.0f && camera.DistanceRateSet(); }},
        {"16: look input off", Words(16, {}), [&] { return camera.InputScale() == 0.0f; }},
        {"17: the collision override", Words(17, {3}), [&] { return camera.CollisionOverride() == 3; }},
        {"18: the idle delay override", Cmd(18, {1.5f}), [&] { return camera.IdleDelayOverride() == 1.5f; }},
        {"20: an antic E[0]", Words(20, {0}), [&] { return camera.AnticCount() == 1 && camera.Antic(0).id == 6; }},
        {"22: auto-distance on", Words(22, {}), [&] { return camera.AutoDistance(); }},
        {"23: the collision's nearest ray distance", Cmd(23, {25.0f}),
         [&] { return camera.Collision().minimumRayDistance == 25.0f; }},
        {"24: the heading follows at a speed", Cmd(24, {90.0f}),
         [&] { return camera.HeadingFollowLimited() && std::fabs(camera.HeadingFollowSpeed() - 90.0f * deg) < 1e-6f; }},
        {"32: the heading followed", Words(32, {1}), [&] { return camera.FollowHeading(); }},
    };
    for (const Case& c : cases) {
        // The entry is listed for situations 1 and 5. The loop checks it in 1, in the unlisted 9,
        // and then in 5, so one entry is shown to serve both of its keys.
        ASSERT_TRUE(UseSettings(WithMode({1, 5}, {c.command}))) << c.what;
        // (A reset snaps the components after its rebuild, which stops the
        // angle targets: the next rebuild starts them again.)
        Follow();
        camera.ReapplyModifiers();
        EXPECT_TRUE(c.holds()) << c.what;
        // Only in the situations the entry names.
        camera.SetSituation(9);
        // Type 14 leaves no state that its case reads, and its check is constantly true. It is
        // therefore left out here, where the check is expected to fail; every other command must
        // have lost its effect.
        EXPECT_FALSE(c.command.type != 14 && c.holds()) << c.what << ": left in situation 9";
        camera.SetSituation(5);
        EXPECT_TRUE(c.holds()) << c.what << ": back in situation 5";
    }
    // Type 21 clears what 22 set; an unlisted type changes nothing.
    ASSERT_TRUE(UseSettings(WithMode({1}, {Words(22, {}), Words(21, {}), Words(19, {7}), Words(99, {7})})));
    // The commands of an entry apply in list order, so 21 after 22 ends with auto-distance off;
    // the other way round it would end on. The unchanged 1200 shows that types 19 and 99 left the
    // distance alone.
    Follow();
    EXPECT_FALSE(camera.AutoDistance());
    EXPECT_EQ(camera.BaseDistance(), 1200.0f);
}

TEST_F(GameCameraModifiersTest, KeepOnlyCommandsLeaveTheirParameterAsTheLastRebuildLeftIt) {
    GameCamera& camera = Camera();
    // Each replacement value differs from what the defaults load (400 up against 150, for one), so
    // a check can tell a kept parameter from a reloaded one.
    TrackedPointDefinitionRecord other{};
    other.offset[2] = 400.0f;
    const CameraAngleLimitRecord limit{0.0f, 10.0f, 10.0f, 100.0f, 0, {}};
    const CameraForceSetRecord set{40.0f, 30.0f, 0, 0, nullptr};
    // change stands in for whatever set the parameter before the rebuild. It calls the component
    // directly, so no command or trigger is left that could set the value again and pass for a
    // keep.
    struct Case {
        int32_t type;
        std::function<void()> change;   // what the camera took before the rebuild
        std::function<bool()> kept;
    } cases[] = {
        {25, [&] { camera.PivotTrackedPoint().Load(player, &other, CameraDataSpan()); },
         [&] { return camera.PivotTrackedPoint().to.offset.z == 400.0f; }},
        {26, [&] { camera.LookTrackedPoint().Load(player, &other, CameraDataSpan()); },
         [&] { return camera.LookTrackedPoint().to.offset.z == 400.0f; }},
        {27, [&] { camera.SetSpread(300.0f, 10.0f, 0.2f, false); }, [&] { return camera.MaxSpread() == 300.0f; }},
        {28, [&] { camera.YawController().Load(&set, CameraDataSpan()); },
         [&] { return camera.YawController().incoming.strength > 0.0f; }},
        {29, [&] { camera.PitchController().Load(&set, CameraDataSpan()); },
         [&] { return camera.PitchController().incoming.strength > 0.0f; }},
        {30, [&] { camera.YawLimit().Set(&limit); },
         [&] { return std::fabs(camera.YawLimit().target.halfWidth - 10.0f * 0.0174533f) < 1e-5f; }},
        {31, [&] { camera.PitchLimit().Set(&limit); },
         [&] { return std::fabs(camera.PitchLimit().target.halfWidth - 10.0f * 0.0174533f) < 1e-5f; }},
    };
    for (const Case& c : cases) {
        // Every type runs twice. The run without the keep command is the control: it shows that
        // the rebuild does replace the changed value, so the run with it proves that the command
        // made the difference.
        for (bool withKeep : {false, true}) {
            ASSERT_TRUE(UseSettings(withKeep ? WithMode({1}, {Words(c.type, {})}) : Spec())) << c.type;
            Follow();
            // The change comes after Follow, whose own rebuild would load the defaults over it,
            // and before the one rebuild under test.
            c.change();
            camera.ReapplyModifiers();
            EXPECT_EQ(c.kept(), withKeep) << "type " << c.type << (withKeep ? " keeps" : " without it: the default");
        }
    }
}

TEST_F(GameCameraModifiersTest, AModeEntrysDefinitionIsKeptAndOneOutsideItsRecordSelectsNothing) {
    // The settings' pivot list holds a second definition 400 up, which the
    // mode entry's command 12 names (its list word is set once loaded).
    datagen::GameCameraSettingsSpec spec = WithMode({1}, {Words(12, {0, 1}), Words(13, {0, 1})});
    // Copied by value before the push_back, which may move the vector's elements.
    TrackedPointDefinitionRecord high = spec.pivotDefinitions[0];
    high.offset[2] = 400.0f;
    spec.pivotDefinitions.push_back(high);
    ASSERT_TRUE(UseSettings(spec));
    auto* record = static_cast<GameCameraSettings*>(DTP_GetLoadedData(kSettingsId + 1));
    // The commands are patched inside the loaded record. The list word is an arena offset, which
    // does not exist until the record has been loaded, so the spec carries 0 in its place.
    auto* commands = const_cast<CameraRequestEntry*>(record->modeEntries->commands.Get());
    // Both commands name the pivot list, the look point's too, so both tracked points should end
    // at the second definition's height of 400.
    commands[0].payload[0] = commands[1].payload[0] = record->pivotList.Offset();
    Follow();
    GameCamera& camera = Camera();
    EXPECT_EQ(camera.PivotTrackedPoint().to.offset.z, 400.0f) << "kept: the defaults do not load over it";
    EXPECT_EQ(camera.LookTrackedPoint().to.offset.z, 400.0f);
    // A list word past the item, or an index outside the list, selects
    // nothing and keeps nothing.
    commands[0].payload[0] = qel::ArenaOffsetOf(record) + DTP_GetLoadedDataSize(kSettingsId + 1) + 16;
    // The list holds definitions 0 and 1, so 2 is the first index outside it. The list word of
    // this command is still good, which leaves the index as the only reason to refuse it.
    commands[1].payload[1] = 2;
    Follow();
    // 150 is the default definition's height. Its return shows that a refused command does not
    // hold the defaults off either; otherwise the 400 from before would remain.
    EXPECT_EQ(camera.PivotTrackedPoint().to.offset.z, 150.0f);
    EXPECT_EQ(camera.LookTrackedPoint().to.offset.z, 150.0f);
}

TEST_F(GameCameraModifiersTest, EachModifierCommandActsAsItsTableSays) {
    GameCamera& camera = Camera();
    // Gives command 20 a record to find at index 0. When the unit's request lists that command
    // further down and no antic appears, the cause is the command's type and not a missing record.
    hero.data->cameraAntics.count = 1;
    // The unit's lists: a position path, a look path and a placed focus point.
    CameraSplineKey keys[2] = {};
    // Two keys 200 apart on x, with tangents as long as that span. The position path and the look
    // path share them.
    keys[0].position[0] = -100.0f;
    keys[1].position[0] = 100.0f;
    keys[0].tangent[0] = keys[1].tangent[0] = 200.0f;
    CameraSplineKey* at = unit.Put(keys, 2);
    CameraPositionPath path{};
    path.keyCount = 2;
    path.keys = at;
    path.maxAngularSpeed = 90.0f;
    CameraLookPathRecord look{};
    look.keyCount = 2;
    look.keys = at;
    unit.Level()->cameraPositionPaths = One(unit.Put(path));
    unit.Level()->cameraLookPaths = One(unit.Put(look));
    CameraFocusPointRecord focus{};
    unit.Level()->cameraFocusPoints = One(unit.Put(focus));
    // Read back from the unit's lists, because the commands must name the placed records; the
    // local path and look are only the sources of the copies.
    const CameraPositionPath* placedPath = unit.Level()->cameraPositionPaths.first.Get();
    const CameraLookPathRecord* placedLook = unit.Level()->cameraLookPaths.first.Get();
    // A definition list in the unit's data for types 12 and 13.
    TrackedPointDefinitionRecord definition{};
    definition.offset[2] = 321.0f;
    // Built from the inside out: the definition is placed first, then the list that refers to it,
    // and only then can the list's own offset go into a command.
    TrackedPointDefinitionList list{1, qel::Ref32<const TrackedPointDefinitionRecord>(unit.Put(definition))};
    const uint32_t listRef = qel::ArenaOffsetOf(unit.Put(list));
    // Forces for an inline force set.
    CameraForceRecord force{};
    force.kind = 1;
    const uint32_t forceRef = qel::ArenaOffsetOf(unit.Put(force));
    const float deg = 0.0174533f;

    struct Case {
        const char* what;
        CameraRequestEntry command;
        std::function<bool()> holds;
    } cases[] = {
        {"12: the pivot takes the definition, but the defaults load over it", Words(12, {listRef, 0}),
         [&] { return camera.PivotTrackedPoint().to.offset.z == 150.0f; }},
        {"13: the look point likewise", Words(13, {listRef, 0}),
         [&] { return camera.LookTrackedPoint().to.offset.z == 150.0f; }},
        {"22: the position path", Words(22, {qel::ArenaOffsetOf(placedPath)}),
         [&] { return camera.Path().Record() == placedPath; }},
        {"23: the look path", Words(23, {qel::ArenaOffsetOf(placedLook)}),
         [&] { return camera.LookPath()->Record() == placedLook; }},
        {"25: the trigger's unit's focus point activated", Words(25, {0}),
         [&] { return (unit.Level()->cameraFocusPoints.first->flags & kFocusPointCommanded) != 0; }},
        {"26: the pivot frame frozen", Words(26, {}), [&] { return !camera.PivotRebuild(); }},
        {"29: the yaw controller's inline set", Words(29, {Word(20.0f), Word(60.0f), 0, 1, forceRef}),
         [&] {
             // The second payload word is the strength, 60 degrees here, the fourth the number of
             // forces and the fifth the reference to them. The pitch case passes a count and a
             // reference of 0, a set without forces.
             return std::fabs(camera.YawController().incoming.strength - 60.0f * deg) < 1e-6f &&
                    camera.YawController().incoming.count == 1;
         }},
        {"30: the pitch controller's inline set", Words(30, {Word(20.0f), Word(45.0f), 0, 0, 0}),
         [&] { return std::fabs(camera.PitchController().incoming.strength - 45.0f * deg) < 1e-6f; }},
        {"31: the pivot's offset", Cmd(31, {1.0f, 2.0f, 30.0f}),
         [&] { return camera.PivotTrackedPoint().offset.z == 30.0f; }},
        {"32: the look point's offset", Cmd(32, {0.0f, 0.0f, -20.0f}),
         [&] { return camera.LookTrackedPoint().offset.z == -20.0f; }},
        {"33: the pivot's offset with its blend time", Words(33, {0, 0, Word(40.0f), Word(0.75f), 1}),
         [&] { return camera.PivotTrackedPoint().offset.z == 40.0f && camera.PivotTrackedPoint().blendTime == 0.75f; }},
        {"34: the look point's offset, the time without its flag", Words(34, {0, 0, Word(40.0f), Word(0.75f), 0}),
         [&] { return camera.LookTrackedPoint().offset.z == 40.0f && camera.LookTrackedPoint().blendTime != 0.75f; }},
        {"1-11 and 14-18 as the mode table: 3", Cmd(3, {650.0f, 0.0f, 0.0f, 0.5f}),
         [&] { return camera.BaseDistance() == 650.0f; }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh follow with no trigger entered, then enters one trigger
        // that carries the command.
        Follow();
        Enter(0, {c.command});
        EXPECT_TRUE(c.holds()) << c.what;
        manager->RemoveActiveTrigger(&triggers[0]);
        // Command 25 marks the record in the unit's data, which a camera reset does not undo. Left
        // set, the flag would be carried into the cases that follow.
        unit.Level()->cameraFocusPoints.first->flags = 0;
    }
    // The mode table's 20 (antic), 22 (auto-distance), 24 (heading follow)
    // and 28 (keep) are no modifier commands: the unit's request (which the
    // manager does not read for its own entries) carries them to no effect.
    unit.Fill(unit.Level()->cameraRequest,
              {Words(20, {0}), Words(22, {}), Words(24, {Word(90.0f)}), Words(28, {}), Words(99, {1})});
    camera.SetSituation(4);
    // Proves that the unit's request was found. Without this the checks after it would also pass
    // if the request had never been read.
    ASSERT_NE(camera.UnitModifier(), nullptr);
    EXPECT_EQ(camera.AnticCount(), 0);
    EXPECT_FALSE(camera.AutoDistance());
    EXPECT_FALSE(camera.HeadingFollowLimited());
    // Leaving the trigger stops the paths it named.
    Follow();
    Enter(0, {Words(22, {qel::ArenaOffsetOf(placedPath)})});
    // Asserted first, so that the stop below is a change and not a path that never ran.
    ASSERT_TRUE(camera.Path().IsRunning());
    manager->RemoveActiveTrigger(&triggers[0]);
    EXPECT_FALSE(camera.Path().IsRunning());
}

// ---- The order of the rebuild ----

TEST_F(GameCameraModifiersTest, ASituationWithoutAModeEntryStillAppliesTriggersAndReturnsTheRestToDefaults) {
    // The entry is for situation 5 only. The trigger below sets parameters that the entry does not
    // touch, so the two sources can be told apart in either situation.
    ASSERT_TRUE(UseSettings(WithMode({5}, {Cmd(3, {500.0f, 0.0f, 0.0f, 0.5f}), Words(16, {})})));
    Follow();
    GameCamera& camera = Camera();
    Enter(0, {Cmd(11, {0.3f}), Cmd(4, {5.0f, 0.0f, 1.0f})});
    EXPECT_EQ(camera.Situation(), 1);
    EXPECT_EQ(camera.BaseDistance(), 1200.0f) << "the record's own distance";
    EXPECT_EQ(camera.InputScale(), 1.0f);
    EXPECT_EQ(camera.FocusWeight(), 0.3f) << "the trigger still applies";
    EXPECT_TRUE(camera.SideOffsetOn());
    camera.SetSituation(5);
    // Now the entry's values and the trigger's hold together: distance 500 and no look input from
    // the entry, focus weight 0.3 from the trigger.
    EXPECT_EQ(camera.BaseDistance(), 500.0f);
    EXPECT_EQ(camera.InputScale(), 0.0f);
    EXPECT_EQ(camera.FocusWeight(), 0.3f);
    camera.SetSituation(1);
    EXPECT_EQ(camera.BaseDistance(), 1200.0f);
    EXPECT_EQ(camera.InputScale(), 1.0f);
}

TEST_F(GameCameraModifiersTest, TriggersApplyInOrderTheLateOnesLastAndTheirDistanceSurvivesTheRebuild) {
    Follow();
    GameCamera& camera = Camera();
    // The triggers differ only in the distance they ask for, so the base distance tells which of
    // them applied last.
    Enter(0, {Cmd(3, {600.0f, 0.0f, 0.0f, 0.5f})});
    EXPECT_EQ(camera.BaseDistance(), 600.0f);
    camera.ReapplyModifiers();
    EXPECT_EQ(camera.BaseDistance(), 600.0f) << "kept: the defaults do not take it back";
    Enter(1, {Cmd(3, {700.0f, 0.0f, 0.0f, 0.5f})});
    EXPECT_EQ(camera.BaseDistance(), 700.0f) << "the later trigger wins";
    // A late trigger entered first still applies after both.
    manager->RemoveActiveTrigger(&triggers[0]);
    manager->RemoveActiveTrigger(&triggers[1]);
    // The last argument marks the request late. By order of entry alone the result would be 700
    // from trigger 1; 900 shows that the late one was held back until after the other two.
    Enter(2, {Cmd(3, {900.0f, 0.0f, 0.0f, 0.5f})}, 1);
    Enter(0, {Cmd(3, {600.0f, 0.0f, 0.0f, 0.5f})});
    Enter(1, {Cmd(3, {700.0f, 0.0f, 0.0f, 0.5f})});
    EXPECT_EQ(camera.BaseDistance(), 900.0f);
    // The unit's request applies before every trigger, the explicit request after them.
    for (Instance& trigger : triggers) manager->RemoveActiveTrigger(&trigger);
    Enter(0, {Cmd(3, {600.0f, 0.0f, 0.0f, 0.5f})});
    Enter(1, {Cmd(3, {700.0f, 0.0f, 0.0f, 0.5f})});
    // The focus weight is set by nothing else here and so shows that the unit's request applied.
    // Its distance of 100 is overwritten by the triggers' 600 and then 700, which gives the order.
    unit.Fill(unit.Level()->cameraRequest, {Cmd(11, {0.5f}), Cmd(3, {100.0f, 0.0f, 0.0f, 0.5f})});
    manager->HandleRequest(4);
    camera.SetSituation(4);
    EXPECT_EQ(camera.UnitModifier(), &unit.Level()->cameraRequest);
    EXPECT_EQ(camera.FocusWeight(), 0.5f);
    EXPECT_EQ(camera.BaseDistance(), 700.0f) << "the triggers after the unit";
    // A local instance, so the explicit request is cleared again below, before it goes out of
    // scope.
    Instance scripted;
    scripted.serial = 400;
    unit.Carry(scripted, {Cmd(3, {800.0f, 0.0f, 0.0f, 0.5f})}, 1);
    manager->SetExplicitRequest(&scripted, nullptr);
    EXPECT_EQ(camera.BaseDistance(), 800.0f) << "the explicit request last";
    manager->ClearExplicitRequest();
    // With the explicit request gone the rebuild falls back to the last trigger's distance, not to
    // the settings' 1200.
    EXPECT_EQ(camera.BaseDistance(), 700.0f);
}

TEST_F(GameCameraModifiersTest, ADistanceAtARateTakesItsRateFromTheOrbitDistanceAndATimeOfZeroGivesNone) {
    datagen::GameCameraSettingsSpec spec = Spec();
    spec.record.distance = 1000.0f;
    spec.record.distanceRate = 50.0f;
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    // The rate expected below is worked out from this distance, so the test stops here if the
    // orbit is not at 1000.
    ASSERT_FLOAT_EQ(camera.OrbitDistance(), 1000.0f);
    // Distance 400, time 2, flag 1. No frame runs before the checks, so the orbit is still at 1000
    // and the rate is (1000 - 400) / 2 = 300.
    Enter(0, {Words(15, {Word(400.0f), Word(2.0f), 1})});
    EXPECT_EQ(camera.BaseDistance(), 400.0f);
    EXPECT_FLOAT_EQ(camera.DistanceRate(), 300.0f) << "|1000 - 400| / 2 s";
    EXPECT_TRUE(camera.DistanceRateSet());
    manager->RemoveActiveTrigger(&triggers[0]);
    EXPECT_FLOAT_EQ(camera.DistanceRate(), 50.0f) << "the settings' rate again";
    // Without the flag, or with a time of 0 or less, no rate: the distance is
    // taken at the rate in force and nothing becomes a number that is not one.
    for (float time : {2.0f, 0.0f, -1.0f}) {
        Enter(0, {Words(15, {Word(400.0f), Word(time), time == 2.0f ? 0u : 1u})});
        EXPECT_EQ(camera.BaseDistance(), 400.0f) << time;
        EXPECT_FLOAT_EQ(camera.DistanceRate(), 50.0f) << time;
        EXPECT_FALSE(camera.DistanceRateSet()) << time;
        // Lets the orbit move for some frames, since a bad rate would reach the orbit distance
        // only once a frame uses it.
        for (int32_t i = 0; i < 5; ++i) Frame();
        EXPECT_TRUE(std::isfinite(camera.OrbitDistance())) << time;
        manager->RemoveActiveTrigger(&triggers[0]);
    }
}

// ---- What the camera must not trust ----

TEST_F(GameCameraModifiersTest, CommandDataOutsideItsRequestSelectsNothing) {
    GameCamera& camera = Camera();
    // References past the unit's data, and records the unit does not list.
    const uint32_t past = qel::ArenaOffsetOf(unit.Level()) + kUnitBytes + 64;
    CameraPositionPath loose{};
    loose.keyCount = 1;
    // This path lies wholly inside the unit's data, yet no level list holds it. Being in bounds is
    // therefore not enough: a command may name only a path that the unit lists.
    const CameraPositionPath* notListed = unit.Put(loose);
    // The first definition is in bounds at byte 1024, but only 15360 bytes follow it, so 1000
    // records of 16 bytes or more run past the end. The list's full extent has to be checked, not
    // just its start.
    TrackedPointDefinitionList list{1000, qel::Ref32<const TrackedPointDefinitionRecord>::FromOffset(
                                              qel::ArenaOffsetOf(unit.Level()) + 1024)};
    const uint32_t longList = qel::ArenaOffsetOf(unit.Put(list));
    // The tracked points are checked by `from` and not by `to`: the defaults load over a
    // modifier's definition, so `to` reads 150 even when the list is good.
    struct Case {
        const char* what;
        CameraRequestEntry command;
        std::function<bool()> untouched;
    } cases[] = {
        {"12: a list past the data", Words(12, {past, 0}),
         [&] { return camera.PivotTrackedPoint().from.offset.z == 150.0f; }},
        {"13: a list whose definitions leave the data", Words(13, {longList, 0}),
         [&] { return camera.LookTrackedPoint().from.offset.z == 150.0f; }},
        {"22: a path the unit does not list", Words(22, {qel::ArenaOffsetOf(notListed)}),
         [&] { return !camera.Path().IsRunning(); }},
        {"23: a look path past the data", Words(23, {past}), [&] { return !camera.LookPath()->IsRunning(); }},
        {"29: forces past the data", Words(29, {Word(20.0f), Word(60.0f), 0, 4, past}),
         [&] { return camera.YawController().incoming.count == 0; }},
        {"30: forces past the data", Words(30, {Word(20.0f), Word(60.0f), 0, 4, past}),
         [&] { return camera.PitchController().incoming.count == 0; }},
        {"1: a force set index outside the list", Words(1, {Index(3)}),
         [&] { return camera.PitchController().incoming.strength == 0.0f; }},
        {"5: an angle record index outside the list", Words(5, {Index(-2)}),
         [&] { return !camera.YawTarget().IsActive(); }},
    };
    for (const Case& c : cases) {
        Follow();
        Enter(0, {c.command});
        // Frames run while the trigger is still entered, so data wrongly accepted would also be
        // used by the camera before the check.
        for (int32_t i = 0; i < 3; ++i) Frame();
        EXPECT_TRUE(c.untouched()) << c.what;
        manager->RemoveActiveTrigger(&triggers[0]);
    }
    // A unit's request whose entries leave the unit's data applies nothing.
    Follow();
    unit.Fill(unit.Level()->cameraRequest, {Cmd(3, {500.0f, 0.0f, 0.0f, 0.5f})});
    // The reference to the entries stays good and only the count is wrong, so the refusal has to
    // come from the range that the count spans.
    unit.Level()->cameraRequest.entryCount = 100000;
    camera.SetSituation(4);
    // The request itself is still found as the unit's modifier; it is its entries that are not
    // applied.
    EXPECT_EQ(camera.UnitModifier(), &unit.Level()->cameraRequest);
    EXPECT_EQ(camera.BaseDistance(), 1200.0f);
    // A unit that has gone takes its request with it.
    unit.Level()->cameraRequest.entryCount = 1;
    camera.SetSituation(1);
    // With the count back at 1 the same request works. This makes the fall to 1200 below the
    // result of the unit's going, not of a request that was still refused.
    ASSERT_EQ(camera.BaseDistance(), 500.0f);
    // A level size of 0 leaves no data for the request to lie in. The size is put back afterwards
    // so that the teardown runs with the unit whole.
    STREAM_GetUnitSlot(kUnitSlot)->levelSize = 0;
    camera.ReapplyModifiers();
    EXPECT_EQ(camera.BaseDistance(), 1200.0f);
    STREAM_GetUnitSlot(kUnitSlot)->levelSize = kUnitBytes;
}

TEST_F(GameCameraModifiersTest, ARecordWhoseTablesLeaveItIsRefusedAndTheTargetsDefaultServes) {
    datagen::GameCameraSettingsSpec spec = WithMode({1}, {Cmd(3, {500.0f, 0.0f, 0.0f, 0.5f})});
    // Gives the record a context class table, so that the last two cases have something to damage.
    // The mode entry's distance of 500 is the mark by which an applied record would show.
    spec.contextClasses = {{2, {1}}};
    // Each case spoils one count in the loaded record, either a table's own or one nested in its
    // first element, so every level of the record is checked separately.
    struct Case {
        const char* what;
        std::function<void(GameCameraSettings&)> damage;
    } cases[] = {
        {"mode entry count", [](GameCameraSettings& r) { r.modeEntryCount = 100000; }},
        {"mode entry keys", [](GameCameraSettings& r) {
             const_cast<GameCameraModeEntry*>(r.modeEntries.Get())->keyCount = 100000;
         }},
        {"mode entry commands", [](GameCameraSettings& r) {
             const_cast<GameCameraModeEntry*>(r.modeEntries.Get())->commandCount = 100000;
         }},
        {"context class count", [](GameCameraSettings& r) { r.contextClassCount = 100000; }},
        {"context class keys", [](GameCameraSettings& r) {
             const_cast<GameCameraContextClass*>(r.contextClasses.Get())->keyCount = 100000;
         }},
    };
    // The record of the camera's own id is damaged; the target's default is the demo's.
    for (const Case& c : cases) {
        // Drops the record that the previous case damaged. Both records are then loaded again: the
        // default one, and the one under the camera's own id.
        DTP_ClearStore();
        ASSERT_TRUE(UseSettings(Spec()));
        ASSERT_TRUE(LoadSettings(kSettingsId, spec));
        auto* record = static_cast<GameCameraSettings*>(DTP_GetLoadedData(kSettingsId));
        // The record must pass before it is damaged; only then does the refusal that follows
        // belong to this case's count.
        ASSERT_NE(CAMERA_CheckGameCameraSettings(record, DTP_GetLoadedDataSize(kSettingsId), nullptr), nullptr);
        c.damage(*record);
        EXPECT_EQ(CAMERA_CheckGameCameraSettings(record, DTP_GetLoadedDataSize(kSettingsId), nullptr), nullptr)
            << c.what;
        Camera().SetSettingsId(static_cast<int32_t>(kSettingsId));
        Follow();
        // 1200 comes from the default record. A distance of 500 would mean that the damaged
        // record's mode entry had been used.
        EXPECT_EQ(Camera().BaseDistance(), 1200.0f) << c.what << ": the default record, without the entry";
    }
}

// ---- The camera markup's context requests ----

TEST_F(GameCameraModifiersTest, TheCameraMarkupsRequestsCountByItsClassAndItsInstance) {
    datagen::GameCameraSettingsSpec spec = Spec();
    // Class 3 counts in situations 1 and 7. Situation 4, used below, is not listed, which switches
    // the choice from the markup's own request to its owner's.
    spec.contextClasses = {{3, {1, 7}}};
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    // The markup record in the unit's data: class 3, its own request, and the
    // instance it names (intro 900).
    MarkupRecord shape{};
    shape.cameraClass = 3;
    MarkupRecord* placed = unit.Put(shape);
    // Filled through the placed copy, because the markup item points there; the local shape is no
    // longer read.
    unit.Fill(*reinterpret_cast<CameraRequest*>(placed->cameraRequest), {Cmd(11, {0.25f})});
    Instance owner;
    owner.serial = 500;
    // Every request in this test sets the focus weight to a value of its own (0.25, 0.75, 0.1,
    // 0.9), so the weight tells which one was chosen.
    unit.Carry(owner, {Cmd(11, {0.75f})});
    MarkupItem item;
    item.shape = placed;
    item.owner = &owner;
    // Shape and owner have to be set before this call, which picks the context requests at once.
    // Later changes to the item are made known through RefreshContextModifiers or a new situation.
    manager->EnterCameraMarkup(&item);
    EXPECT_EQ(camera.ContextModifier(0), reinterpret_cast<const CameraRequest*>(placed->cameraRequest));
    EXPECT_EQ(camera.FocusWeight(), 0.25f) << "its own request while its class counts";
    EXPECT_EQ(camera.ContextModifier(1), nullptr) << "no instance named";
    // In a situation its class is not listed with: the owner's request.
    manager->HandleRequest(4);
    camera.SetSituation(4);
    EXPECT_EQ(camera.FocusWeight(), 0.75f);
    camera.SetSituation(7);
    EXPECT_EQ(camera.FocusWeight(), 0.25f);

    // A carried object's markup: the held item of the player it belongs to.
    camera.SetSituation(4);
    Hero carried;
    carried.data->header.familyId = 50;
    // The fixture's Hero comes as a player; without the flag it can serve as an object that
    // belongs to the real one.
    carried.instance.flags &= ~kInstanceFlagPlayer;
    carried.instance.serial = 501;
    unit.Carry(carried.instance, {Cmd(11, {0.1f})});
    Instance heldItem;
    heldItem.serial = 502;
    unit.Carry(heldItem, {Cmd(11, {0.9f})});
    // The link from the carried object to its owner is in the extra block, which has to exist
    // before the player can be set in it.
    INSTANCE_EnsureExtraBlock(&carried.instance)->player = player;
    player->held.Set(&heldItem);
    item.owner = &carried.instance;
    camera.RefreshContextModifiers();
    EXPECT_EQ(camera.FocusWeight(), 0.9f) << "the held item's request";
    // Without overrides the held item has no request to offer, though it is still held. The choice
    // then falls to the carried instance's own 0.1.
    heldItem.overrides = nullptr;
    camera.RefreshContextModifiers();
    EXPECT_EQ(camera.FocusWeight(), 0.1f) << "a held item without one: the markup instance's own";
    // Both links are undone by hand, since the player would otherwise keep a pointer to a local
    // item.
    player->held.Set(nullptr);
    carried.instance.extra->player = nullptr;

    // Context 2: the instance the markup names, when its class counts and the intro lives.
    INSTANCE_InitPool();
    // The named instance comes from the pool and is registered under 900, because the markup
    // refers to it by that number and not by a pointer.
    Instance* named = INSTANCE_Alloc();
    ASSERT_NE(named, nullptr);
    INSTANCE_RegisterUniqueID(named, 900);
    unit.Carry(*named, {Cmd(3, {444.0f, 0.0f, 0.0f, 0.5f})});
    placed->cameraInstance = 900;
    item.owner = &owner;
    camera.SetSituation(7);
    // The class counts in situation 7 and instance 900 is alive, so the missing flag is the only
    // thing that holds the request back.
    EXPECT_EQ(camera.ContextModifier(1), nullptr) << "without the instance flag";
    placed->cameraFlags = kMarkupCameraInstance;
    camera.RefreshContextModifiers();
    EXPECT_EQ(camera.BaseDistance(), 444.0f);
    camera.SetSituation(4);
    EXPECT_EQ(camera.ContextModifier(1), nullptr) << "its class does not count in situation 4";
    camera.SetSituation(7);
    // Takes away the number while the instance itself still exists, so the look-up of 900 finds
    // nothing and the distance returns to the settings' 1200.
    INSTANCE_UnregisterUniqueID(named);
    camera.RefreshContextModifiers();
    EXPECT_EQ(camera.ContextModifier(1), nullptr) << "no live intro";
    EXPECT_EQ(camera.BaseDistance(), 1200.0f);
    // Leaving the markup clears both.
    manager->LeaveCameraMarkup();
    EXPECT_EQ(camera.ContextModifier(0), nullptr);
    // Empties the pool again, so that the instance allocated here is not left for another test.
    INSTANCE_InitPool();
}

// ---- The attach blend ----

TEST_F(GameCameraModifiersTest, TheAttachBlendTakesTheListedTimeAndRaisesItsFocusPointsToFullWeight) {
    CameraFocusPointRecord focus{};
    focus.weight = 100.0f;
    focus.flags = kFocusPointEnabled;
    focus.fadeInMode = 2;
    // A fade of its own far longer than the blend, so that a rise to full weight within a few
    // frames can only come from the blend.
    focus.fadeInTime = 100.0f;
    unit.Level()->cameraFocusPoints = One(unit.Put(focus));
    datagen::GameCameraSettingsSpec spec = Spec();
    spec.record.attachBlendTime = 0.5f;
    // Only id 7 is listed for the settings' time. The target first gets id 3, which is not, and so
    // uses its own frame count.
    spec.attachIds = {7};
    ASSERT_TRUE(UseSettings(spec));
    Follow();
    GameCamera& camera = Camera();
    MarkupRecord shape{};
    MarkupItem item;
    item.shape = unit.Put(shape);
    Instance owner;
    owner.serial = 600;
    // The second command's index of -1 names no point. The blend has to pass over it and still
    // raise point 0.
    unit.Carry(owner, {Words(25, {0}), Words(25, {Index(-1)})});
    item.owner = &owner;
    player->m_jumpTarget2.item = &item;
    player->m_jumpTarget2.cameraBlendFrames = 60.0f;
    player->m_jumpTarget2Id = 3;
    // Not pinned: no blend.
    manager->EnterCameraMarkup(&item);
    EXPECT_FALSE(camera.AttachBlendActive());
    manager->LeaveCameraMarkup();
    // Pinned: the record's 60 frames, or the settings' time for a listed id.
    manager->HandleRequest('+');
    manager->EnterCameraMarkup(&item);
    ASSERT_TRUE(camera.AttachBlendActive());
    // 60 frames at 30 a second are 2 seconds. The settings' 0.5 is not taken, because id 3 is not
    // in the list.
    EXPECT_FLOAT_EQ(camera.AttachBlendTime(), 2.0f);
    manager->LeaveCameraMarkup();
    player->m_jumpTarget2Id = 7;
    manager->EnterCameraMarkup(&item);
    EXPECT_FLOAT_EQ(camera.AttachBlendTime(), 0.5f);
    const uint32_t reference = CAMERA_FocusReference(kUnitId, 0);
    Frame();
    // At 30 frames a second a blend of 0.5 s lasts 15 frames, so the first one brings the weight
    // to about 1/15 = 0.067, within the limits of 0.05 and 0.2.
    EXPECT_GT(camera.FocusSet().GetPlacedWeight(reference), 0.05f) << "its share of the blend at once";
    EXPECT_LT(camera.FocusSet().GetPlacedWeight(reference), 0.2f);
    // Bounded, so a blend that never ended would fail the check below instead of looping for ever.
    for (int32_t i = 0; i < 16 && camera.AttachBlendActive(); ++i) Frame();
    EXPECT_FALSE(camera.AttachBlendActive());
    EXPECT_FLOAT_EQ(camera.FocusSet().GetPlacedWeight(reference), 1.0f);
    // A blend of no length ends at once with the points at full weight.
    manager->LeaveCameraMarkup();
    // The weight was left at 1 by the previous blend. Back at 0, it can reach full only through
    // the new one.
    camera.FocusSet().SetPlacedWeight(reference, 0.0f);
    // The unlisted id again, so that the length of 0 frames counts and not the settings' 0.5 s.
    player->m_jumpTarget2Id = 3;
    player->m_jumpTarget2.cameraBlendFrames = 0.0f;
    manager->EnterCameraMarkup(&item);
    ASSERT_TRUE(camera.AttachBlendActive());
    Frame();
    EXPECT_FALSE(camera.AttachBlendActive());
    EXPECT_FLOAT_EQ(camera.FocusSet().GetPlacedWeight(reference), 1.0f);
    // A share worked out by dividing by the length of 0 would leave a value that is not a number
    // in the camera's state.
    EXPECT_TRUE(std::isfinite(camera.OrbitDistance()));
    // The player outlives the local item, so the pointer is taken back before the test ends.
    player->m_jumpTarget2.item = nullptr;
}

// ---- Antics ----

class GameCameraAnticsTest : public GameCameraModifiersTest {
protected:
    // Antic `i` of the hero's list: `id`, `kind`, a point 100 ahead of the
    // look point, turning to yaw record `yaw` of list C (or none).
    void Antic(int32_t i, int32_t id, int32_t kind, int32_t yaw = -1) {
        CameraAnticRecord& a = hero.antics[i];
        // Cleared first, so that nothing from an earlier use of the same slot remains.
        a = CameraAnticRecord{};
        a.id = id;
        a.kind = kind;
        a.position[1] = -100.0f;
        a.definition.fadeMode = 3;
        a.yawAngleIndex = yaw;
        a.pitchAngleIndex = -1;
        // The count only ever grows: Antic(5, ...) after five others makes it 6, while setting a
        // lower index again leaves it alone.
        hero.data->cameraAntics.count = std::max<uint32_t>(hero.data->cameraAntics.count, i + 1);
    }
    float Azimuth() {
        // The camera's direction from the pivot in the horizontal plane, in radians and between
        // -pi and pi. The tests compare these angles directly, so they stay away from the point
        // where the range wraps.
        const Vector4 p = Position(Camera().GetCameraTransform());
        return std::atan2(p.y - Pivot().y, p.x - Pivot().x);
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Frame();
    }
};

TEST_F(GameCameraAnticsTest, FourAnticsAreHeldTheFifthDroppedAndAHeldIdReplaced) {
    // Ids 10 to 14 for records 0 to 4. Record 5 then repeats id 11 with another kind, which makes
    // it recognisable after the replacement.
    for (int32_t i = 0; i < 5; ++i) Antic(i, 10 + i, 1);
    Antic(5, 11, 2);
    ASSERT_TRUE(UseSettings(WithMode({1}, {Words(20, {0}), Words(20, {1}), Words(20, {2}), Words(20, {3}),
                                           Words(20, {4}), Words(20, {5})})));
    Follow();
    GameCamera& camera = Camera();
    // After four commands the list holds 10, 11, 12 and 13. Id 14 finds no room, but the second 11
    // does not need any: it takes the place of the first at index 1, even though the list is full.
    ASSERT_EQ(camera.AnticCount(), 4);
    EXPECT_EQ(camera.Antic(3).id, 13) << "the fifth is dropped";
    EXPECT_EQ(camera.Antic(1).id, 11);
    EXPECT_EQ(camera.Antic(1).kind, 2) << "the same id replaced";
    // An unknown id is dropped once its delay has passed; a held one starts.
    camera.RequestAntic(99);
    // At 30 frames a second, four frames are 0.133 s and so outlast the delay of 0.1 s. Two
    // frames, 0.067 s, do not, which the next request uses to catch the antic before its start.
    Frames(4);
    EXPECT_EQ(camera.RequestedAntic(), -1);
    EXPECT_EQ(camera.RunningAntic(), nullptr);
    camera.RequestAntic(12);
    Frames(2);
    EXPECT_EQ(camera.RunningAntic(), nullptr) << "0.1 s first";
    Frames(2);
    ASSERT_NE(camera.RunningAntic(), nullptr);
    EXPECT_EQ(camera.RunningAntic()->id, 12);
    // A request while it runs waits.
    camera.RequestAntic(10);
    Frames(6);
    EXPECT_EQ(camera.RunningAntic()->id, 12);
    EXPECT_EQ(camera.RequestedAntic(), 10);
    // Ending the running antic also discards the request that was waiting, so id 10 never starts.
    camera.EndAntic();
    EXPECT_EQ(camera.RunningAntic(), nullptr);
    EXPECT_EQ(camera.RequestedAntic(), -1);
    // A rebuild clears the list, the antic running and the request.
    camera.RequestAntic(12);
    Frames(4);
    ASSERT_NE(camera.RunningAntic(), nullptr);
    camera.RequestAntic(13);
    // The trigger's command has nothing to do with antics; entering it is just a way to cause a
    // rebuild.
    Enter(0, {Cmd(11, {0.5f})});
    EXPECT_EQ(camera.RunningAntic(), nullptr);
    EXPECT_EQ(camera.RequestedAntic(), -1);
    EXPECT_EQ(camera.AnticCount(), 4) << "the mode entry adds them again";
}

TEST_F(GameCameraAnticsTest, AnAnticFocusesAPointByThePlayerAndATurningOneReturnsUnlessTheStickTookOver) {
    hero.data->cameraYawAngles.count = 2;
    // The angle lies away from the default direction, so the turn of kind 2 can be measured.
    // Record 0 stays the fixture's own.
    hero.yawAngle[1] = CameraAngleRecord{60.0f, 180.0f, 0.0f};
    Antic(0, 1, 1);
    Antic(1, 2, 2, 1);
    ASSERT_TRUE(UseSettings(WithMode({1}, {Words(20, {0}), Words(20, {1})})));
    Follow();
    GameCamera& camera = Camera();
    Frames(2);
    // Kind 1: a dynamic point 100 ahead of the look point, in the pivot frame.
    camera.RequestAntic(1);
    Frames(4);
    int32_t points = 0;
    for (const DynamicFocusPoint& p : camera.FocusSet().dynamic) {
        if (p.state == DynamicFocusPoint::kFree) continue;
        ++points;
        // 100 ahead along negative y and at the look point's height of 150, hence the two expected
        // coordinates.
        EXPECT_NEAR(p.position.y, -100.0f, 1e-2f);
        EXPECT_NEAR(p.position.z, 150.0f, 1e-2f);
    }
    EXPECT_EQ(points, 1);
    EXPECT_FALSE(camera.YawTarget().IsActive()) << "kind 1 does not turn";
    camera.EndAntic();
    for (const DynamicFocusPoint& p : camera.FocusSet().dynamic)
        EXPECT_NE(p.state, DynamicFocusPoint::kFadingIn) << "its point fades out";

    // Kind 2: the orbit turns to 60 degrees from its default and back.
    const float start = Azimuth();
    camera.RequestAntic(2);
    Frames(4);
    ASSERT_TRUE(camera.YawTarget().IsActive());
    EXPECT_TRUE(camera.RestoresAnticAngles());
    Frames(30);
    // The azimuth is 90 degrees on from the record's angle: 60 gives 150 degrees, about 2.618
    // radians.
    EXPECT_NEAR(Azimuth(), (60.0f + 90.0f) * 0.0174533f, 0.03f);
    // A tolerance of zero asks for the exact value. The angle to return to has to be kept apart
    // from the level's record, or a second run would turn elsewhere.
    EXPECT_NEAR(hero.yawAngle[1].angle, 60.0f, 0.0f) << "the record is never written";
    camera.EndAntic();
    Frames(30);
    EXPECT_NEAR(Azimuth(), start, 0.03f) << "back where it started";

    // Look input during the antic clears the return.
    camera.RequestAntic(2);
    Frames(10);
    // Input for a single frame is enough. It is zero again when the antic ends, so the camera has
    // to remember that the stick was used.
    camera.LookInput().horizontalSpeed = 0.5f;
    Frame();
    camera.LookInput().horizontalSpeed = 0.0f;
    EXPECT_FALSE(camera.RestoresAnticAngles());
    const float turned = Azimuth();
    camera.EndAntic();
    EXPECT_FALSE(camera.YawTarget().IsActive());
    Frames(10);
    EXPECT_NEAR(Azimuth(), turned, 0.05f) << "no turn back";
}

TEST_F(GameCameraAnticsTest, TheFirstAnticTakesTheSideTheCameraIsOn) {
    hero.data->cameraYawAngles.count = 2;
    hero.yawAngle[1] = CameraAngleRecord{-40.0f, 180.0f, 0.0f};
    Antic(0, 1, 2, 1);
    ASSERT_TRUE(UseSettings(WithMode({1}, {Words(20, {0})})));
    Follow();
    GameCamera& camera = Camera();
    // Turned past the default direction on the positive side.
    const CameraAngleRecord turn{20.0f, 360.0f, 0.0f};
    camera.SetAngleTargets(&turn, nullptr);
    Frames(20);
    // Makes sure the camera stands at least 0.1 radians past the default on the positive side
    // before the antic is asked for; nearer to it, the choice of side would prove little.
    ASSERT_GT(Azimuth(), 1.5707964f + 0.1f);
    camera.RequestAntic(1);
    Frames(4);
    ASSERT_TRUE(camera.YawTarget().IsActive());
    // The record's -40 would turn to 50 degrees, across from the camera. Flipped to +40 it gives
    // 40 + 90 = 130 degrees, about 2.269 radians.
    EXPECT_NEAR(camera.YawTarget().targetAngle, (40.0f + 90.0f) * 0.0174533f, 1e-4f)
        << "the angle flipped to the camera's side (nothing blocks that spot)";
}

}  // namespace
