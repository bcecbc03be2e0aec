// Script sensors: range and sight sensors fire their owner's game-base event
// for instance scripts that enter or leave the sphere, one-shot sensors disarm
// themselves, player sensors look at the players every other frame and keep
// their switching to the machine that controls their anchor.
#include "ai/script_sensors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../instance/instance_test_support.h"
#include "../instance/script_class_support.h"
#include "../script/script_fixture.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "game/player/player_manager.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/values/instance_values.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/sensor_packets.h"
#include "net/session_clock_packets.h"
#include "physics/multibody_system.h"
#include "script/script_object.h"
#include "support/test_players.h"
#include "support/net_controllers.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;

// The script types refer to each other by these ids. The instance class derives from the game
// base, the watched script from the instance class, and the owner, plain and named scripts
// directly from the game base, so they are no instance scripts.
constexpr uint32_t kGameBase = 3500;
constexpr uint32_t kInstanceClass = 3501;
constexpr uint32_t kOwnerScript = 3502;
constexpr uint32_t kInstanceScript = 3503;
constexpr uint32_t kPlainScript = 3504;
constexpr uint32_t kRangeSensorType = 3505;
constexpr uint32_t kNamedScript = 3506;

// A place in the world that stays where it is put.
class PointAnchor final : public qel::IAnchor {
public:
    // Without an instance the anchor is just a place. The player sensor tests pass one, because
    // the instance's network controllers decide which machine may switch the sensor.
    explicit PointAnchor(const qel::Vector3& at, Instance* instance = nullptr) : m_at(at), m_instance(instance) {}
    // The copy takes over both the position and the instance, so a clone differs from its source
    // by address alone.
    IAnchor* Clone() const override { return new PointAnchor(*this); }
    void GetPosition(qel::Vector3& out) const override { out = m_at; }
    void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(); }
    int32_t GetStreamUnitID() const override { return 0; }
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}
    Instance* GetInstance() const override { return m_instance; }
    qel::Vector3 m_at;
    Instance* m_instance;
};

// Members start at offset 4, so a data size of 4 means a script without members. A builder that
// adds members must raise the size, as the owner and named scripts do. The base is listed as a
// dependency as well.
ScriptTypeBuilder Derived(uint32_t id, uint16_t scriptId, const char* name, uint32_t base) {
    ScriptTypeBuilder b(id, 5, scriptId);
    b.Name(name).PackagePath("test/script/test/test").Base(base).Dependency(base).States({0}).DataSize(4);
    return b;
}

// Counts calls of the game-base events 12, 64 and 65 (at 4, 8, 12) and keeps
// the last call's three arguments at 16, 20 and 24.
ScriptTypeBuilder OwnerScript() {
    ScriptTypeBuilder b = Derived(kOwnerScript, 1, "owner", kGameBase);
    // Six ints from offset 4 to 24 end at byte 28: three counters followed by the three saved
    // arguments.
    b.DataSize(28);
    for (uint16_t off = 4; off <= 24; off += 4)
        b.Member(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), off, {}});
    // Each event slot has its own counter: slot 12 counts at 4 for range sensors, 64 at 8 for
    // player sensors and 65 at 12 for sight sensors. The tests tell by the counter which kind of
    // sensor fired.
    const std::pair<uint16_t, const char*> events[] = {{12, "4"}, {64, "8"}, {65, "12"}};
    for (const auto& [slot, at] : events) {
        // The handlers differ just in the counter's offset. Each adds 1 to its counter, then
        // copies the arguments at frame offsets 4, 8 and 12 to the object's words at 16, 20 and
        // 24: the sensor value, the object that triggered it, and 1 for entering or 0 for leaving.
        ScriptFunctionSpec f;
        std::string error;
        EXPECT_TRUE(datagen::AssembleFunction(std::string("lda.s ") + at + "\nlds.w " + at +
                                                  "\npushi 1\nadd.i\nst.w\nlda.s 16\nldf.w 4\nst.w\n"
                                                  "lda.s 20\nldf.w 8\nst.w\nlda.s 24\nldf.w 12\nst.w\nret",
                                              &f.code, &error))
            << error;
        // Three arguments of four bytes from offset 4 on end at 16. The stack is deepest in the
        // increment, with the address, the old count and the 1 on it together.
        f.frameSize = 16;
        f.stackDepth = 3;
        f.slot = slot;
        for (uint16_t p = 4; p <= 12; p += 4)
            f.params.push_back(datagen::ScriptMember{datagen::ScriptSpec::Kind(qel::kKindInt), p, {}});
        b.Slot(slot, {static_cast<int32_t>(b.Function(f))});
    }
    return b;
}

// "rangesensor" and a class holding two: one named "short", one with a name
// of 300 letters.
ScriptTypeBuilder RangeSensorType() {
    // A value type of 8 bytes, stored inside its holder's data rather than as an object of its
    // own. The named script therefore places its two sensors 8 bytes apart.
    ScriptTypeBuilder b(kRangeSensorType, 2, 221);
    b.Name("rangesensor").PackagePath("game/script/game/game").ValueType().States({0}).DataSize(8);
    // One native function for each of rows 0 to 5. The tests call rows 0 and 2 through Call.
    for (uint16_t row = 0; row < 6; ++row) b.Function(datagen::NativeFunctionSpec(4, row));
    return b;
}
ScriptTypeBuilder NamedSensors() {
    ScriptTypeBuilder b = Derived(kNamedScript, 4, "named", kGameBase);
    // Two sensors of 8 bytes at offsets 4 and 12 end at byte 20.
    b.Dependency(kRangeSensorType).DataSize(20);
    // The float is the radius; the last test reads it back squared, 10 * 10 = 100. The text is the
    // sensor's name.
    auto record = [](const std::string& name) {
        return datagen::ScriptInitial::Record({datagen::ScriptInitial::Word(0), datagen::ScriptInitial::Word(0x01000001),
                                               datagen::ScriptInitial::Float(10.0f), datagen::ScriptInitial::Text(name)});
    };
    b.Member(datagen::ScriptMember{datagen::ScriptSpec::Native(kRangeSensorType), 4, record("short")});
    // The native member entry must give the same offset as the member above it, as both describe
    // the one sensor value.
    b.NativeMember(kRangeSensorType, 4);
    // The name of 300 letters is longer than kSensorNameLimit, so the last test can check that it
    // is cut.
    b.Member(datagen::ScriptMember{datagen::ScriptSpec::Native(kRangeSensorType), 12, record(std::string(300, 'n'))});
    b.NativeMember(kRangeSensorType, 12);
    return b;
}

// The offset counts bytes from the start of the object's data, and four bytes must lie behind it.
// Copying them out avoids reading the raw data through a pointer of another type.
int32_t Word(qel::ScriptObject* o, uint32_t at) {
    int32_t v;
    std::memcpy(&v, o->GetData() + at, 4);
    return v;
}
// Script words hold objects as 32-bit arena offsets, not as pointers, so the tests convert a
// pointer before they compare it with a saved argument. Null becomes 0.
uint32_t Offset(const void* p) { return p != nullptr ? qel::ArenaOffsetOf(p) : 0u; }

// Answers 0 to every query, so an instance with this handler offers no sight point of its own.
uintptr_t NoSightPoint(Instance*, int32_t) { return 0; }

class ScriptSensors : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        // The sensor types are registered before the script world is set up and before a package
        // that uses them is loaded.
        SENSORS_RegisterScriptTypes();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        Load({Build(instance_test::NativeClassType(kGameBase, 1, "gamebase", 0, 66)),
              Build(instance_test::NativeClassType(kInstanceClass, 2, "instance", kGameBase, 46)),
              Build(OwnerScript()), Build(Derived(kInstanceScript, 2, "watched", kInstanceClass)),
              Build(Derived(kPlainScript, 3, "plain", kGameBase)), Build(RangeSensorType()), Build(NamedSensors())});
        // This tells the script manager which class marks an instance script. Without it the
        // sensors could not tell the watched script from the plain one.
        GetScriptManager()->SetGameClasses(kInstanceClass, kGameBase);
        // The root keeps the owner from being collected while the sensors fire events at it.
        owner.Assign(static_cast<qel::GCObject*>(NewObject(kOwnerScript)));
        Owner()->StartObject();
        // Cleared last, so Logged finds just what the test itself caused and no messages from
        // loading.
        scripttest::CapturedLog().clear();
    }
    void TearDown() override {
        // Gives back the reference that Sensor took. The sensors go first, while their owner and
        // the instances they watched still exist.
        for (ScriptInstanceSensorInst* s : sensors) s->Release();
        sensors.clear();
        owner.Release();
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The next instance is fetched before this one is destroyed, because destroying takes
            // it out of the list being walked.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        // Runs after every test, so players set up by one do not reach the next.
        PlayerManager::Destroy();
        ScriptWorld::TearDown();
    }
    qel::ScriptObject* Owner() { return owner.Get<qel::ScriptObject>(); }
    qel::ScriptObject* NewObject(uint32_t script) {
        // An object is created from its package and the type's id within that package, not from
        // the test's own id. It is not started; the caller does that when the test needs it.
        qel::ScriptType* type = Type(script);
        return GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
    }
    Instance* Spawn(uint32_t script, float x) {
        Instance* i = INSTANCE_BirthObject(1, qel::Vector3(x, 0, 0, 0), qel::Vector3(), nullptr, &object.entry, 0,
                                           false, 0, 0);
        // Script 0 leaves the instance without a script object, which the tests use for an
        // instance the sensors must pass over.
        if (i != nullptr && script != 0) INSTANCE_BindScriptObject(i, script, nullptr);
        return i;
    }
    ScriptInstanceSensorInst* Sensor(SensorCreationRecord record, bool sight = false) {
        auto* s = new ScriptInstanceSensorInst(record, sight);
        // This reference belongs to the sensors list and is released in TearDown, so a test must
        // not release a sensor made here.
        s->AddRef();
        // The owner is set by hand, since these sensors are no members of a script whose start
        // would set it.
        s->owner.Assign(static_cast<qel::GCObject*>(Owner()));
        sensors.push_back(s);
        return s;
    }
    static SensorCreationRecord Record(float radius, bool enter, bool exit, bool oneShot = false) {
        SensorCreationRecord r;
        r.radius = radius;
        r.triggerOnEnter = enter ? 1 : 0;
        r.triggerOnExit = exit ? 1 : 0;
        r.oneShot = oneShot ? 1 : 0;
        // Records start enabled and keep their default shape. The name is what the log messages
        // checked below quote.
        r.enabled = 1;
        r.name = "probe";
        return r;
    }
    // Native `row` of the class on the value at `self`.
    void Call(const char* className, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        // The rows are pairs of row number and native function id. The function runs directly on
        // the value at self, passed in place of a script object, and its arguments are plain
        // words, so objects must be given as arena offsets.
        const qel::NativeRows* rows = SENSORS_ScriptTypeRows(className);
        ASSERT_NE(rows, nullptr);
        for (const auto& [r, id] : *rows)
            if (r == row)
                qel::GetNativeFunction(id).immediate(reinterpret_cast<qel::ScriptObject*>(self),
                                                     static_cast<int32_t>(args.size()), args.data(), {});
    }
    bool Logged(const std::string& text) const {
        for (const std::string& line : scripttest::CapturedLog())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts every call of the range event, leaving as well as entering; the word at 24 tells
    // which of them came last.
    int32_t Entered() { return Word(Owner(), 4); }

    qel::GCRoot owner;
    std::vector<ScriptInstanceSensorInst*> sensors;
    instance_test::TestObject object;
};

}  // namespace

TEST_F(ScriptSensors, RangeSensorFiresTheOwnerForInstanceScriptsEnteringAndLeaving) {
    Instance* inside = Spawn(kInstanceScript, 50);
    ScriptInstanceSensorInst* s = Sensor(Record(100, true, true));
    s->anchor = new PointAnchor(qel::Vector3());
    // Each Update is one scan, run by hand, so the test decides what happens between two scans.
    s->thread->Update(0);
    EXPECT_EQ(Entered(), 1);
    EXPECT_EQ(static_cast<uint32_t>(Word(Owner(), 16)), Offset(&s->self)) << "a sensor value naming the record";
    EXPECT_EQ(static_cast<uint32_t>(Word(Owner(), 20)), Offset(inside->scriptObject));
    EXPECT_EQ(Word(Owner(), 24), 1);
    s->thread->Update(0);
    EXPECT_EQ(Entered(), 1) << "still inside: nothing";
    // At 100 the instance is exactly on the radius. The comparison includes the radius, so no
    // leaving is reported until it stands at 101.
    inside->position = qel::Vector3(100, 0, 0, 0);
    s->thread->Update(0);
    EXPECT_EQ(Entered(), 1) << "on the radius is inside";
    inside->position = qel::Vector3(101, 0, 0, 0);
    s->thread->Update(0);
    // Leaving fires the same event as entering, so the counter goes from 1 to 2 and the third
    // argument turns to 0.
    EXPECT_EQ(Entered(), 2);
    EXPECT_EQ(Word(Owner(), 24), 0) << "left";
    EXPECT_EQ(Word(Owner(), 12), 0) << "not the sight event";
}

TEST_F(ScriptSensors, OnlyInstanceScriptsFireAndInstancesWithoutScriptsAreNotTested) {
    Instance* bare = Spawn(0, 10);
    Instance* plain = Spawn(0, 20);
    ASSERT_EQ(bare->scriptObject, nullptr);
    // A script object of a class that is no instance class.
    qel::GCRoot plainObject(static_cast<qel::GCObject*>(NewObject(kPlainScript)));
    // The object is put in place without binding, and the root above stays its holder. The test
    // must take it out again before it ends.
    plain->scriptObject = plainObject.Get<qel::ScriptObject>();
    ScriptInstanceSensorInst* s = Sensor(Record(100, true, false));
    s->anchor = new PointAnchor(qel::Vector3());
    s->thread->Update(0);
    EXPECT_EQ(Entered(), 0);
    EXPECT_EQ(s->inside.count(bare->serial), 0u) << "never tested";
    // The plain instance passed the range test and is recorded as inside by its serial, although
    // its script cannot fire the event. The bare one is skipped before the test, so it has no
    // entry.
    EXPECT_EQ(s->inside.count(plain->serial), 1u);
    EXPECT_TRUE(Logged("Sensor probe was not defined in an Instance script, and so cannot triggger"));
    // Taken out before the root gives the object up and before TearDown destroys the instance, so
    // the instance is not left pointing at an object it does not hold.
    plain->scriptObject = nullptr;
}

TEST_F(ScriptSensors, OneShotFiresOnceAndNativeZeroArmsItAgain) {
    Instance* a = Spawn(kInstanceScript, 10);
    Spawn(kInstanceScript, 20);
    ScriptInstanceSensorInst* s = Sensor(Record(100, true, false, true));
    s->anchor = new PointAnchor(qel::Vector3());
    s->thread->Update(0);
    // Both instances are in range at the first scan. The first to be found fires and disarms the
    // sensor, and the other gets no event within the same scan.
    EXPECT_EQ(Entered(), 1) << "the first fire disarms it";
    EXPECT_EQ(s->enabled, 0);
    // Leaving and coming back would count as a new entry for an armed sensor.
    a->position = qel::Vector3(500, 0, 0, 0);
    s->thread->Update(0);
    a->position = qel::Vector3(10, 0, 0, 0);
    s->thread->Update(0);
    EXPECT_EQ(Entered(), 1) << "disabled: not scanned";
    // Row 0 takes the new enabled state as its argument.
    Call("NtRangeSensor", 0, &s->self, {1});
    s->thread->Update(0);
    // The instance that fired is still recorded as inside, as nothing was scanned in between, so
    // it does not enter again. The other was never recorded and gives the second event.
    EXPECT_EQ(Entered(), 2) << "the other instance, not yet inside";
}

TEST_F(ScriptSensors, AttachNeedsEnterOrExitAndClonesTheAnchor) {
    Instance* target = Spawn(kInstanceScript, 0);
    // The native takes its argument as an arena offset, so the anchor value must live in arena
    // memory and not on the stack.
    auto& value = *new (instance_test::ArenaZeroed(sizeof(NtAnchor))) NtAnchor{};
    value.Set(new PointAnchor(qel::Vector3(5, 0, 0, 0), target));
    const uint32_t arg = Offset(&value);
    ScriptInstanceSensorInst* idle = Sensor(Record(100, false, false));
    // The string has a zero in the middle. Assigned through c_str it ends there, so the name
    // becomes "idle", as the log message shows.
    idle->name = std::string("idle\0tail", 9).c_str();
    Call("NtRangeSensor", 2, &idle->self, {arg});
    // Attaching is refused before an anchor is stored, so a sensor that could not fire gets none.
    EXPECT_EQ(idle->anchor, nullptr);
    EXPECT_TRUE(Logged("Sensor attach failed for sensor idle; this sensor is not set up to trigger on enter or exit."));
    ScriptInstanceSensorInst* armed = Sensor(Record(100, false, true));
    Call("NtRangeSensor", 2, &armed->self, {arg});
    ASSERT_NE(armed->anchor, nullptr);
    // The sensor keeps its own copy, so its anchor still stands when the script's value is cleared
    // at the end.
    EXPECT_NE(armed->anchor, value.Get()->m_anchor) << "a clone";
    qel::Vector3 at;
    armed->anchor->GetPosition(at);
    EXPECT_EQ(at.x, 5.0f);
    // Set to null first, because freeing raw arena memory runs no destructor and the value would
    // not let go of its anchor.
    value.Set(nullptr);
    qel::GetDefaultAllocator()->Free(&value);
}

TEST_F(ScriptSensors, InvalidShapesNeverContainAndSightAsksForAClearSegment) {
    Instance* i = Spawn(kInstanceScript, 10);
    i->queryHandler = &NoSightPoint;
    SensorCreationRecord bad = Record(100, true, true);
    // Shape 1 is not supported. The instance is 10 away and well within the radius, so the shape
    // alone makes the test fail.
    bad.shapeType = 1;
    ScriptInstanceSensorInst* range = Sensor(bad);
    range->anchor = new PointAnchor(qel::Vector3());
    EXPECT_FALSE(range->Test(i));
    EXPECT_TRUE(Logged("ERROR!  NtRangeSensor is of invalid shape type 1"));

    // Static, so the lambda can read it without a capture while the test switches the answer
    // between calls.
    static bool s_hit = false;
    SetCollisionRayQueryStub([](uint32_t, CollisionRayRecord&, Instance*) { return s_hit; });
    ClearCollisionRayQueryLog();
    ScriptInstanceSensorInst* sight = Sensor(Record(100, true, true), true);
    sight->anchor = new PointAnchor(qel::Vector3());
    EXPECT_TRUE(sight->Test(i));
    // Pins the collision mask the sight ray is cast with; a change to what blocks sight shows up
    // here.
    EXPECT_EQ(GetCollisionRayQueryLog().lastMask, 0x442C11E3u);
    s_hit = true;
    EXPECT_FALSE(sight->Test(i)) << "something in the way";
    // A blocked instance is treated as outside, so nothing fires though it is in range. When the
    // way clears, the next scan sees it enter.
    sight->thread->Update(0);
    EXPECT_EQ(Word(Owner(), 12), 0);
    s_hit = false;
    sight->thread->Update(0);
    EXPECT_EQ(Word(Owner(), 12), 1) << "the sight event";
    // The stub is global and would answer the rays of later tests if it stayed.
    SetCollisionRayQueryStub(nullptr);
}

TEST_F(ScriptSensors, TheScanningThreadEndsWithItsRecord) {
    // Made by hand and not through Sensor, because this test releases the record itself; in the
    // list it would be released a second time.
    auto* s = new ScriptInstanceSensorInst(Record(10, true, true), false);
    s->AddRef();
    ScriptInstanceSensorThread* thread = s->thread;
    // The test's own reference keeps the thread object valid after the record is gone, so that it
    // can still be asked and updated.
    thread->AddRef();
    EXPECT_TRUE(thread->IsAlive());
    s->Release();
    EXPECT_FALSE(thread->IsAlive());
    thread->Update(0);   // nothing left to scan
    thread->Release();
}

TEST_F(ScriptSensors, PlayerSensorsLookEveryOtherFrameAndIgnoreOutOfPlayPlayers) {
    test_players::SetPlayers(1);
    Instance* character = Spawn(kInstanceScript, 10);
    Player* player = PlayerManager::GetPlayer(0);
    player->m_instance = character;
    auto* s = new NtPlayerSensorInst(Record(100, true, true));
    s->AddRef();
    s->anchor = new PointAnchor(qel::Vector3());
    // Start examines the players at once, without waiting for an update, so a player already in
    // range counts as entering.
    s->Start(Owner(), false);
    EXPECT_EQ(Word(Owner(), 8), 1) << "inside at the start: entered";
    EXPECT_EQ(static_cast<uint32_t>(Word(Owner(), 20)), Offset(character->scriptObject));
    character->position = qel::Vector3(500, 0, 0, 0);
    // Restarts the frame count, so the next update is an odd frame, on which this sensor is not
    // examined, and the one after it an even frame.
    PLAYERSENSORS_Reset();
    PLAYERSENSORS_Update();   // frame 1: odd parity, not examined
    EXPECT_EQ(Word(Owner(), 8), 1);
    PLAYERSENSORS_Update();
    EXPECT_EQ(Word(Owner(), 8), 2) << "left on the next frame";
    EXPECT_EQ(Word(Owner(), 24), 0);
    character->position = qel::Vector3(10, 0, 0, 0);
    // With this bit set the player counts as outside wherever he stands. He was outside before, so
    // moving back to 10 causes no event.
    player->m_flags |= 0x100;
    // Two updates cover one odd and one even frame, so the sensor is certain to be examined once.
    PLAYERSENSORS_Update();
    PLAYERSENSORS_Update();
    EXPECT_EQ(Word(Owner(), 8), 2) << "a player with the ignored state bits is outside";
    player->m_flags &= ~0x100u;
    PLAYERSENSORS_Update();
    PLAYERSENSORS_Update();
    // Clearing the bit is enough to count as an entry, as the player is already within the radius.
    EXPECT_EQ(Word(Owner(), 8), 3);
    s->Release();
    EXPECT_EQ(PLAYERSENSORS_Count(), 0) << "a record leaves the list with its last reference";
}

TEST_F(ScriptSensors, PlayerSensorSwitchingBelongsToTheMachineControllingItsAnchor) {
    Instance* anchorInstance = Spawn(kInstanceScript, 0);
    auto* s = new NtPlayerSensorInst(Record(100, true, true));
    s->AddRef();
    s->anchor = new PointAnchor(qel::Vector3(), anchorInstance);
    // Both controllers are locals of this test, so the instance must let go of them before the
    // test ends.
    InstanceRemoteController remote;
    remote.flags = InstanceNetworkController::kFlagRemote;
    remote.networkId = 41;
    anchorInstance->netController = &remote;
    NtPlayerSensor::SetEnabled(s, false);
    EXPECT_EQ(s->enabled, 1) << "the partner drives it: ignored here";
    anchorInstance->netController = nullptr;
    InstanceLocalController local;
    local.flags = InstanceNetworkController::kFlagLocal;
    local.networkId = 42;
    anchorInstance->localController = &local;
    // The counter is static and may already have counted packets of other tests, so the difference
    // is checked and not the value.
    const int32_t sent = SensorEnablePacket::s_sent;
    NtPlayerSensor::SetEnabled(s, false);
    EXPECT_EQ(s->enabled, 0);
    EXPECT_EQ(SensorEnablePacket::s_sent, sent + 1) << "told the partner";
    // The sensor is off already, and asking again sends nothing, so repeated calls cause no
    // traffic.
    NtPlayerSensor::SetEnabled(s, false);
    EXPECT_EQ(SensorEnablePacket::s_sent, sent + 1) << "no change: nothing sent";
    // What the partner's packet applies: an unknown id changes nothing.
    EXPECT_FALSE(PLAYERSENSORS_ApplyEnable(99, true));
    EXPECT_EQ(s->enabled, 0);
    // The sensor is found by the network id of its anchor's instance, 42 here, and not by an id of
    // its own.
    EXPECT_TRUE(PLAYERSENSORS_ApplyEnable(42, true));
    EXPECT_EQ(s->enabled, 1);
    // The packet's arrival applies it the same way.
    SensorEnablePacket(42, false).Receive(nullptr);
    EXPECT_EQ(s->enabled, 0);
    // An id that no sensor's anchor has is ignored on arrival as well.
    SensorEnablePacket(7, true).Receive(nullptr);
    EXPECT_EQ(s->enabled, 0);
    // The local controller goes out of scope here, while the instance lives on until TearDown.
    anchorInstance->localController = nullptr;
    s->Release();
}

// In a session the machine driving the player claims a player sensor's
// trigger to the host rather than firing it; the host's answer fires it, and
// the partner's copy of a player is not claimed for.
TEST_F(ScriptSensors, InASessionThePlayersDriverClaimsTheTriggerAndTheHostsAnswerFiresIt) {
    test_players::SetPlayers(1);
    Instance* character = Spawn(kInstanceScript, 10);
    PlayerManager::GetPlayer(0)->m_instance = character;
    Instance* anchorInstance = Spawn(kInstanceScript, 0);
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    network->KeepSentLog(true);
    // This machine drives the player's character under id 30, and the anchor's instance, id 41,
    // follows the partner. These two ids identify player and sensor in the claim below.
    ASSERT_NE(test_net::Own(network, character, 30), nullptr);
    ASSERT_NE(test_net::FollowPartner(network, anchorInstance, 41), nullptr);
    auto* s = new NtPlayerSensorInst(Record(100, true, true));
    s->AddRef();
    s->anchor = new PointAnchor(qel::Vector3(), anchorInstance);
    // The character stands 10 from the anchor, so he is inside at the start, where the sensor
    // would have fired outside a session.
    s->Start(Owner(), false);
    EXPECT_EQ(Word(Owner(), 8), 0) << "claimed, not fired";
    int32_t claims = 0;
    for (const auto& p : network->TakeSentPackets()) {
        // Other packets may have been sent as well, so the claims are picked out by type.
        const auto* claim = dynamic_cast<const SensorRequestPacket*>(p.get());
        if (claim == nullptr) continue;
        ++claims;
        EXPECT_EQ(claim->PlayerId(), 30);
        EXPECT_EQ(claim->SensorId(), 41);
        EXPECT_EQ(claim->Trigger(), 1);
    }
    EXPECT_EQ(claims, 1);
    // The result is the number of sensors that fired. Both ids come from the answer, and a sensor
    // id that matches no anchor fires nothing and returns 0.
    EXPECT_EQ(PLAYERSENSORS_ApplyResponse(30, 41, true), 1);
    EXPECT_EQ(Word(Owner(), 8), 1) << "the host's answer fires it";
    EXPECT_EQ(PLAYERSENSORS_ApplyResponse(30, 99, true), 0) << "no sensor of that id";

    // The same character as the partner's copy: its leaving is not claimed here.
    network->RemoveInstance(character, false);
    ASSERT_NE(test_net::FollowPartner(network, character, 30), nullptr);
    character->position = qel::Vector3(500, 0, 0, 0);
    PLAYERSENSORS_Reset();
    PLAYERSENSORS_Update();
    PLAYERSENSORS_Update();
    // The character has left the sphere, but the count stays at 1: the leaving is not fired here
    // either.
    EXPECT_EQ(Word(Owner(), 8), 1);
    // Taking the packets above emptied the log, so any packet found here would come from the
    // updates since.
    EXPECT_TRUE(network->TakeSentPackets().empty());
    // Both instances leave the network before its manager is destroyed, and TearDown destroys them
    // after that.
    network->RemoveInstance(character, false);
    network->RemoveInstance(anchorInstance, false);
    s->Release();
    DestroyNetworkManager();
}

TEST_F(ScriptSensors, ValuesFromScriptDataShareRecordsAndKeepNamesBounded) {
    qel::GCRoot named(static_cast<qel::GCObject*>(NewObject(kNamedScript)));
    auto* object = named.Get<qel::ScriptObject>();
    ASSERT_NE(object, nullptr);
    object->StartObject();
    // These offsets are the ones the named script gives its two members, so the pointers land on
    // the sensor values within the object's data.
    auto* first = reinterpret_cast<ScriptInstanceSensor*>(object->GetData() + 4);
    auto* second = reinterpret_cast<ScriptInstanceSensor*>(object->GetData() + 12);
    ASSERT_NE(first->inst.Get(), nullptr);
    ASSERT_NE(second->inst.Get(), nullptr);
    EXPECT_EQ(first->inst->name, "short");
    EXPECT_EQ(first->inst->triggerOnEnter, 1);
    EXPECT_EQ(first->inst->enabled, 1);
    EXPECT_FLOAT_EQ(first->inst->radiusSquared, 100.0f);
    EXPECT_EQ(first->inst->owner.Get(), static_cast<qel::GCObject*>(object)) << "the member's start set the owner";
    // The name of 300 letters is cut to the limit, not refused, and the sensor is still created.
    EXPECT_EQ(second->inst->name.size(), kSensorNameLimit);
    // A copy shares the record; native 3 tells.
    ScriptInstanceSensorInst* before = first->inst.Get();
    // The count is read before the copy. Afterwards two values name one record, so it must have
    // gained exactly one reference; without it, releasing one value could free the record under
    // the other.
    const int16_t count = second->inst->GetRefCount();
    Type(kRangeSensorType)->GetNativeType()->CopyValue(first, second);
    EXPECT_EQ(first->inst.Get(), second->inst.Get());
    EXPECT_EQ(second->inst->GetRefCount(), count + 1);
    (void)before;
}
