// The "spline" script value: defaults while unbound, the owner check of its
// start, the clip rule, the directed run, frame markers, its waits, and which
// of several values names the player in the player's events.
#include "instance/values/spline_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/values/motion_values.h"
#include "instance/birth/spline_player.h"
#include "instance/values/value_owner.h"
#include "instance_test_support.h"
#include "script/native_args.h"
#include "script/script_image.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;
using instance_test::Log;
using instance_test::TestObject;
using qel::Vector3;

constexpr uint32_t kInstanceType = 3400;
constexpr uint32_t kProbeType = 3401;
constexpr uint32_t kPlainType = 3402;
constexpr uint32_t kSplineType = 3403;
constexpr const char* kGame = "game/script/game/game";

// The values index the spline type's function table, so their order must match the order of its
// natives. kEquals, at 24, is also the bound of the loop in SetUp that adds the 25 rows, and has
// to stay last.
enum Row : uint32_t {
    kGetFrameCount = 0, kGetFrame, kSetFrame, kGetPlayStyle, kPlayClip, kPlay, kStop, kIsPlaying, kPlayToFrame,
    kGetDirection, kSetDirection, kGetRepeatCount, kSetRepeatCount, kPlayLoop, kPlayRepeat, kPlayOnce,
    kPlayBackAndForth, kIsClipped, kClearClip, kAddFrameMarker, kHasFrameMarker, kRemoveFrameMarker,
    kWaitUntilStopped, kWaitForFrame, kEquals
};

// From here on the plain name Row means this function, which hides the enum of the same name; the
// tests reach the enum through its enumerators.
ScriptFunctionSpec Row(uint16_t slot) { return datagen::NativeFunctionSpec(16, slot); }

// Words are printed as signed numbers, so the word 0xFFFFFFFF reads "-1". An arena offset below
// 2^31 reads the same as std::to_string(Ref(v)), which the expected lines in the tests count on.
void HeardEvent(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    std::string line = "event";
    for (int32_t k = 0; k < argc; ++k) line += " " + std::to_string(static_cast<int32_t>(args[k]));
    Log().push_back(line);
}

// An intro whose spline data is one translation set of `keys` keys, a frame apart.
struct SplineIntro {
    void* block = nullptr;
    LevelIntro* intro = nullptr;

    // One arena block holds the intro, its spline data, the curve and the keys back to back, so a
    // part is found by stepping past the one before it and a single Free releases the lot.
    explicit SplineIntro(int keys) {
        const size_t bytes = sizeof(LevelIntro) + sizeof(LevelSplineData) + sizeof(LevelSplineCurve) +
                             static_cast<size_t>(keys) * sizeof(LevelSplineKey);
        block = ArenaZeroed(bytes);
        intro = static_cast<LevelIntro*>(block);
        auto* data = reinterpret_cast<LevelSplineData*>(intro + 1);
        intro->spline = qel::Ref32<void>(data);
        intro->splineMode = 3;   // no style: it rests on frame 0
        auto* curve = reinterpret_cast<LevelSplineCurve*>(data + 1);
        curve->keyCount = static_cast<uint16_t>(keys);
        LevelSplineKey* k = LevelSplineKeys(curve);
        // Key i lies at time i and holds 10 * i, so key 3 is 30 at time 3. Neighbours are one
        // apart in time, which makes the inverse duration 1.
        for (int i = 0; i < keys; ++i) {
            k[i].value[0] = 10.0f * static_cast<float>(i);
            k[i].time = static_cast<float>(i);
            k[i].inverseDuration = 1.0f;
        }
        data->curves[kSplineTranslation] = qel::Ref32<LevelSplineCurve>(curve);
    }
    // A test holds its SplineIntro as a local, so this runs when the test body ends, before
    // TearDown. That is why TearDown clears an instance's intro pointer before destroying the
    // instance.
    ~SplineIntro() { qel::GetDefaultAllocator()->Free(block); }
};

// Drives spline values through their native functions as a script would: arguments go in as words,
// objects as arena offsets, and the answer comes back in a result slot. What Spawn and Value make
// is released by TearDown, so a test need not free it.
class SplineValue : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterMotionValueClasses();
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        CreateSaveBuffers();
        Log().clear();
        // With keys one frame apart, this makes one player->Update() advance the spline by one
        // frame; the tests of events and waits count frames on that basis.
        gGT.frameTime = 1.0f;
        // The instance class with every row up to 76; the probe class hears
        // the player's range, style and direction events (54 to 57).
        ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        for (uint16_t row = 0; row <= 76; ++row) instance.Function(Row(row));
        ScriptTypeBuilder probe(kProbeType, 5, 1);
        probe.Name("probe").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        probe.States({0}).DataSize(4);
        // Function() answers the row it added to the probe's own table, and Slot() points the
        // inherited event at that row: event 54 runs probe row 0, event 57 runs row 3. The patch
        // loop after Load relies on these being the probe's rows 0 to 3.
        for (int32_t event : {54, 55, 56, 57})
            probe.Slot(static_cast<uint32_t>(event),
                       {static_cast<int32_t>(probe.Function(Row(static_cast<uint16_t>(event))))});
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        ScriptTypeBuilder spline(kSplineType, 2, 83);
        spline.Name("spline").PackagePath(kGame).ValueType().States({0}).DataSize(8);
        for (uint16_t row = 0; row <= kEquals; ++row) spline.Function(Row(row));
        Load({Build(instance), Build(probe), Build(plain), Build(spline)});
        qel::ScriptTypeImage* image = Type(kProbeType)->GetImage();
        for (uint32_t row = 0; row < 4; ++row)
            image->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(HeardEvent);
        // Spawn passes 0 to INSTANCE_BindScriptObject, so its instances take this default type;
        // without it the player's events would not reach HeardEvent.
        INSTANCE_SetDefaultScriptId(kProbeType);
        type = GetScriptManager()->FindNativeType("spline", kGame);
        // The natives take their result slot as a Ref32, so it is allocated in the arena instead
        // of being a plain member.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
    }
    void TearDown() override {
        for (NtSpline* v : values) {
            type->DestructValue(v);
            qel::GetDefaultAllocator()->Free(v);
        }
        // The successor is read first, because a destroyed instance can no longer be asked for it.
        // The player goes before the instance it belongs to.
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_DestroySplinePlayer(i);
            i->intro = nullptr;
            INSTANCE_Destroy(i, true);
            i = next;
        }
        qel::GetDefaultAllocator()->Free(result);
        DestroySaveBuffers();
        INSTANCE_SetDefaultScriptId(0);
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // An instance with a script object, and a spline player over `intro` when given.
    Instance* Spawn(SplineIntro* intro) {
        Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, 0);
        INSTANCE_BindScriptObject(i, 0, nullptr);
        // The player is built from the instance's intro, so that pointer is set first. With a null
        // `intro` the instance has no player, which is enough for the id test.
        if (intro != nullptr) {
            i->intro = intro->intro;
            INSTANCE_CreateSplinePlayer(i);
        }
        return i;
    }
    // A constructed value in script memory, started by `owner` when given.
    NtSpline* Value(qel::ScriptObject* owner) {
        auto* v = static_cast<NtSpline*>(ArenaZeroed(sizeof(NtSpline)));
        v->instanceId = 0xDEADBEEF;   // construction must not keep what storage held
        type->ConstructValue(v, nullptr);
        // Starting is what binds a value to the owner's instance. Without an owner it stays as
        // constructed, with id 0, and serves the tests as an unbound value.
        if (owner != nullptr) type->StartMember(v, owner, nullptr);
        values.push_back(v);
        return v;
    }
    // Calls native `row` with the value as self; answers the result word (the
    // slot starts as 0xAAAAAAAA so that an untouched result shows).
    uint32_t Call(NtSpline* v, uint32_t row, std::vector<uint32_t> args = {}) {
        result[0] = 0xAAAAAAAAu;
        // The image row holds an index into the registered natives, not a pointer. The entry has
        // an `immediate` form for calls that answer at once and a `latent` form for waits; a row
        // without the needed form fails the test instead of calling null.
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(kSplineType)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.immediate, nullptr) << row;
        if (f.immediate != nullptr)
            f.immediate(reinterpret_cast<qel::ScriptObject*>(v), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    int32_t CallI(NtSpline* v, uint32_t row, std::vector<uint32_t> args = {}) {
        return static_cast<int32_t>(Call(v, row, std::move(args)));
    }
    // The low byte alone counts: a native that writes a one-byte bool leaves the rest of the 0xAA
    // fill in place, and 0xAAAAAA00 must read as false.
    bool CallB(NtSpline* v, uint32_t row, std::vector<uint32_t> args = {}) {
        return (Call(v, row, std::move(args)) & 0xFF) != 0;
    }
    // The latent form gets no self; the value travels as the first argument word. The sequence
    // comes back unrooted and not yet updated, so a caller puts it in a GCRoot and steps it with
    // Update.
    qel::ScriptSequence* Wait(uint32_t row, std::vector<uint32_t> args) {
        const qel::NativeFunction f =
            qel::GetNativeFunction(Type(kSplineType)->GetImage()->functions.Get()[row].nativeFunction);
        EXPECT_NE(f.latent, nullptr) << row;
        return f.latent != nullptr ? f.latent(nullptr, static_cast<int32_t>(args.size()), args.data()) : nullptr;
    }
    static uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
    static uint32_t Ref(const void* p) { return qel::ArenaOffsetOf(p); }

    // Spawn hands the address of its entry to the instances, so it has to outlive the test body:
    // TearDown still destroys instances born from it.
    TestObject object;
    qel::NativeScriptType* type = nullptr;
    uint32_t* result = nullptr;
    std::vector<NtSpline*> values;
};

}  // namespace

TEST_F(SplineValue, InstanceIdsNameOnlyTheSameLiveInstance) {
    Instance* i = Spawn(nullptr);
    const uint32_t id = VALUE_InstanceId(i);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(VALUE_InstanceFromId(id), i);
    EXPECT_EQ(VALUE_InstanceId(nullptr), 0u);
    EXPECT_EQ(VALUE_InstanceFromId(0), nullptr);
    // A stack record with a non-zero serial: the refusal has to come from its address, not from an
    // empty serial.
    Instance outside;
    outside.serial = 5;
    EXPECT_EQ(VALUE_InstanceId(&outside), 0u) << "not a pool record";
    EXPECT_EQ(VALUE_InstanceFromId(0x7FF), nullptr) << "a slot past the pool";
    INSTANCE_Destroy(i, true);
    EXPECT_EQ(VALUE_InstanceFromId(id), nullptr) << "destroyed";
    Instance* again = Spawn(nullptr);
    // Fatal, because the next check shows the part the serial plays just when the same record came
    // back; with another record the old id would fail for a different reason.
    ASSERT_EQ(again, i) << "the record is reused";
    EXPECT_EQ(VALUE_InstanceFromId(id), nullptr) << "a recycled record has a new serial";
}

TEST_F(SplineValue, AnUnboundValueAnswersTheDefaultsAndItsWaitsEndAtOnce) {
    qel::ScriptType* plainType = Type(kPlainType);
    qel::ScriptObject* plain = plainType->GetNativeType()->CreateObject(plainType);
    // No instance refers to this object, so the root is what keeps it alive while the value it
    // started is in use.
    qel::GCRoot hold(plain);
    NtSpline* v = Value(plain);
    EXPECT_TRUE(Logged("This Spline data was defined in a script of type 9, which does not derive from script type "
                       "Instance, and so will not work (try defining this data in a script of type Instance "
                       "instead)"));
    EXPECT_EQ(v->instanceId, 0u);
    EXPECT_EQ(CallI(v, kGetPlayStyle), -1);
    EXPECT_EQ(CallI(v, kGetFrameCount), 0);
    EXPECT_EQ(CallI(v, kGetFrame), 0);
    EXPECT_EQ(CallI(v, kGetDirection), 0);
    EXPECT_EQ(CallI(v, kGetRepeatCount), 0);
    EXPECT_FALSE(CallB(v, kIsPlaying));
    EXPECT_FALSE(CallB(v, kHasFrameMarker, {1}));
    Call(v, kPlay);   // nothing to drive
    Call(v, kAddFrameMarker, {0, 4, 1});
    NtSpline* other = Value(nullptr);
    EXPECT_TRUE(CallB(v, kEquals, {Ref(other)})) << "two unbound values are equal";
    EXPECT_EQ(Call(v, kEquals, {0}), 0xAAAAAAAAu) << "an absent argument leaves the result unwritten";
    // Target -1 picks the wait for the stop, which takes the value alone; target 0 picks the wait
    // for frame 0, which takes the frame as a second word.
    for (int32_t target : {-1, 0}) {
        qel::ScriptSequence* s = Wait(target == -1 ? kWaitUntilStopped : kWaitForFrame,
                                      target == -1 ? std::vector<uint32_t>{Ref(v)}
                                                   : std::vector<uint32_t>{Ref(v), U(target)});
        ASSERT_NE(s, nullptr);
        qel::GCRoot keep(s);
        EXPECT_STREQ(s->GetTypeName(), "NtSplineSequence");
        EXPECT_TRUE(s->IsRunning()) << "running until its first update";
        s->Update(0.0f);
        EXPECT_FALSE(s->IsRunning()) << target;
    }
    hold.Release();
}

// Style numbers as the getter answers them: 0 none, 1 once, 2 loop, 3 repeat, 4 back and forth.
// PlayClip takes style, start and end; PlayRepeat takes its count before the range.
TEST_F(SplineValue, PlayClipKeepsOrSetsTheClip) {
    SplineIntro intro(30);
    Instance* i = Spawn(&intro);
    NtSpline* v = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(NtSpline_GetPlayer(v), player);
    EXPECT_EQ(CallI(v, kGetFrameCount), 30);
    EXPECT_EQ(CallI(v, kGetPlayStyle), 0);
    // Gives the next call a clip to keep. Without one, a kept clip and an untouched empty clip
    // would look alike.
    Call(v, kPlayLoop, {3, 7});
    EXPECT_TRUE(CallB(v, kIsClipped));
    Call(v, kPlayClip, {2, 0, U(-1)});
    EXPECT_EQ(CallI(v, kGetPlayStyle), 2);
    EXPECT_EQ(player->clipStart, 3) << "start 0 to end -1 keeps the clip";
    EXPECT_EQ(player->clipEnd, 7);
    Call(v, kPlayClip, {2, 5, U(-1)});
    EXPECT_EQ(player->clipStart, 5);
    EXPECT_EQ(player->clipEnd, 30) << "end -1 is the frame count";
    Call(v, kClearClip);
    EXPECT_FALSE(CallB(v, kIsClipped));
    Call(v, kPlayRepeat, {0x10002, 1, 4});
    EXPECT_EQ(CallI(v, kGetPlayStyle), 3);
    EXPECT_EQ(CallI(v, kGetRepeatCount), 2) << "the low 16 bits";
    Call(v, kSetRepeatCount, {0xFFFF});
    EXPECT_EQ(CallI(v, kGetRepeatCount), -1) << "sign-extended";
    Call(v, kPlayBackAndForth, {0, 10});
    EXPECT_EQ(CallI(v, kGetPlayStyle), 4);
    Call(v, kPlayOnce);
    EXPECT_EQ(CallI(v, kGetPlayStyle), 1);
}

TEST_F(SplineValue, PlayToFrameLoopsRoundWhenTheTargetIsBehindAndStopsWhenThere) {
    SplineIntro intro(30);
    Instance* i = Spawn(&intro);
    NtSpline* v = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    Call(v, kSetFrame, {20});
    EXPECT_EQ(CallI(v, kGetFrame), 20);
    // Going forwards from 20, frame 10 is reached by running off the end of the 30 frames and on
    // from 0, which takes a looping style.
    Call(v, kPlayToFrame, {10, 1});
    EXPECT_EQ(CallI(v, kGetPlayStyle), 2) << "behind in that direction: loop";
    EXPECT_TRUE(CallB(v, kIsPlaying));
    EXPECT_EQ(CallI(v, kGetDirection), 1);
    EXPECT_NE(player->flags & kSplineRunToTarget, 0);
    EXPECT_EQ(player->targetFrame, 10);

    Call(v, kStop);
    // Puts the style back to 1. The run above left it at 2, so a wrong switch to looping would
    // otherwise go unseen.
    Call(v, kPlayOnce);
    Call(v, kSetFrame, {10});
    Call(v, kPlayToFrame, {10, 1});
    EXPECT_EQ(CallI(v, kGetPlayStyle), 1) << "already there: no style change";
    EXPECT_FALSE(CallB(v, kIsPlaying));
    EXPECT_EQ(CallI(v, kGetFrame), 10);

    // The mirror case: going backwards from 10, frame 25 is reached by passing frame 0 and coming
    // in again from the end.
    Call(v, kPlayToFrame, {25, U(-1)});
    EXPECT_EQ(CallI(v, kGetDirection), -1);
    EXPECT_EQ(CallI(v, kGetPlayStyle), 2) << "ahead while going backwards: loop";
    // The sign of the argument is what counts: -7 becomes -1 and 3 becomes 1.
    Call(v, kSetDirection, {U(-7)});
    EXPECT_EQ(CallI(v, kGetDirection), -1);
    Call(v, kSetDirection, {3});
    EXPECT_EQ(CallI(v, kGetDirection), 1);
}

TEST_F(SplineValue, FrameMarkersAreKeyedAndReplaced) {
    SplineIntro intro(10);
    Instance* i = Spawn(&intro);
    NtSpline* v = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    Call(v, kAddFrameMarker, {2, 4, 9});
    // The arguments are first frame, last frame and key. Key 9 is used again, so this range
    // replaces 2 to 4, and its frames are cut to their low 16 bits: 0x10005 gives 5 and 0x20006
    // gives 6.
    Call(v, kAddFrameMarker, {0x10005, 0x20006, 9});
    EXPECT_TRUE(CallB(v, kHasFrameMarker, {9}));
    EXPECT_FALSE(CallB(v, kHasFrameMarker, {2}));
    ASSERT_EQ(player->markers.Count(), 1);
    const SplineFrameRange* range = player->markers.Find(9);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->first, 5);
    EXPECT_EQ(range->last, 6);
    Call(v, kRemoveFrameMarker, {9});
    // By now key 9 is gone; removing an absent key must do nothing.
    Call(v, kRemoveFrameMarker, {9});
    EXPECT_FALSE(CallB(v, kHasFrameMarker, {9}));
}

// The running player's step tells the instance's script when its frame
// enters a marker's range and when it leaves it (direction 1 forwards).
TEST_F(SplineValue, TheRunningPlayerRaisesTheRangeEventsOfItsMarkers) {
    SplineIntro intro(10);
    Instance* i = Spawn(&intro);
    NtSpline* v = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    Call(v, kAddFrameMarker, {3, 5, 4});
    Log().clear();
    player->Start();
    // The words are the value's arena offset, the marker's key 4 and the direction 1.
    const std::string heard = "event " + std::to_string(Ref(v)) + " 4 1";
    std::vector<size_t> counts;
    for (int frame = 1; frame <= 7; ++frame) {
        player->Update();
        counts.push_back(Log().size());
    }
    // Frames 1 to 7: entering at 3, leaving at 6.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 0, 1, 1, 1, 2, 2}));
    // Entering and leaving pass the same words, and HeardEvent does not log which event ran, so
    // the lines are equal; the counts above are what tell the two apart.
    for (const std::string& line : Log()) EXPECT_EQ(line, heard);
}

TEST_F(SplineValue, WaitsEndWhenTheSplineStopsOrShowsTheFrame) {
    SplineIntro intro(10);
    Instance* i = Spawn(&intro);
    NtSpline* v = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    qel::ScriptSequence* stopped = Wait(kWaitUntilStopped, {Ref(v)});
    qel::GCRoot keepStopped(stopped);
    stopped->Update(0.0f);
    EXPECT_FALSE(stopped->IsRunning()) << "a spline that is not playing ends the wait at its first update";

    Call(v, kPlay);
    qel::ScriptSequence* moving = Wait(kWaitUntilStopped, {Ref(v)});
    qel::GCRoot keepMoving(moving);
    qel::ScriptSequence* frame = Wait(kWaitForFrame, {Ref(v), 2});
    qel::GCRoot keepFrame(frame);
    // The checks come before the step, so they see frames 0 and 1. After the second
    // player->Update() the spline shows frame 2, which the wait notices at its own next Update.
    for (int step = 0; step < 2; ++step) {
        moving->Update(0.0f);
        frame->Update(0.0f);
        EXPECT_TRUE(moving->IsRunning());
        EXPECT_TRUE(frame->IsRunning()) << step;
        player->Update();
    }
    frame->Update(0.0f);
    EXPECT_FALSE(frame->IsRunning()) << "frame 2 shown";
    Call(v, kStop);
    moving->Update(0.0f);
    EXPECT_FALSE(moving->IsRunning());
}

TEST_F(SplineValue, TheFirstBoundValueNamesThePlayerInItsEventsUntilItGoes) {
    SplineIntro intro(10);
    Instance* i = Spawn(&intro);
    NtSpline* first = Value(i->scriptObject);
    NtSpline* second = Value(i->scriptObject);
    SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
    // The player keeps the arena offset of one value to pass in its events. The value started
    // first takes that place, and a later one on the same instance leaves it alone.
    EXPECT_EQ(static_cast<uint32_t>(player->eventArg), Ref(first));
    EXPECT_TRUE(CallB(first, kEquals, {Ref(second)})) << "both drive the same instance";
    Call(second, kPlayLoop, {0, U(-1)});
    EXPECT_EQ(CallI(first, kGetPlayStyle), 2) << "both drive the same player";
    ASSERT_FALSE(Log().empty());
    // The call went through `second`, yet the event carries the offset of `first`.
    EXPECT_EQ(Log().back(), "event " + std::to_string(Ref(first)) + " 2 0");

    NtSpline* copy = Value(nullptr);
    type->CopyValue(copy, first);
    EXPECT_EQ(copy->instanceId, first->instanceId);
    type->DestructValue(copy);
    EXPECT_EQ(static_cast<uint32_t>(player->eventArg), Ref(first)) << "a copy is not the link";
    type->DestructValue(first);
    // The link does not pass to `second`, although that value is still bound to the same instance;
    // the argument simply becomes 0.
    EXPECT_EQ(player->eventArg, 0) << "a destroyed value is never handed to a script";

    // Done here rather than left to TearDown so that `second` outlives its instance. It keeps the
    // old id, which no longer names a live record.
    INSTANCE_DestroySplinePlayer(i);
    i->intro = nullptr;
    INSTANCE_Destroy(i, true);
    EXPECT_EQ(CallI(second, kGetPlayStyle), -1) << "the instance is gone: unbound";
}
