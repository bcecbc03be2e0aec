/*
 * Tests spline players from the curve data up to the instances they move. SplineIntro builds an
 * intro with its curves in one memory block, and the Spline fixture creates a player from it,
 * which then steps by gGT.frameTime on each Update and writes the instance's position and flags.
 * Further tests sample rotation keys directly, check data against a memory span, hand a vehicle
 * over to a track in its new unit, and introduce instances from intros. Save buffers must exist
 * before a player is created, and the hooks, lookups and pool are global, so the tests that set
 * them put them back.
 */
#include "instance/birth/spline_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance_test_support.h"

namespace {

using instance_test::ArenaZeroed;

// One curve key as the tests write it: up to four lanes, of which translation uses x, y, z and
// rotation all four as a quaternion, and the time at which it applies.
struct Key {
    float value[4];
    float time;
};

// An intro whose spline data carry the given curve sets (empty = absent;
// a set given as {} with `present` keeps 0 keys).
struct SplineIntro {
    // Owns the whole allocation; intro, data and the curves all point into it and end with it. A
    // player's spline data therefore lives only as long as this object.
    void* block = nullptr;
    LevelIntro* intro = nullptr;
    LevelSplineData* data = nullptr;

    SplineIntro(const std::vector<Key>& translation, const std::vector<Key>& rotation = {},
                const std::vector<Key>& scale = {}, bool emptyRotation = false) {
        const std::vector<Key>* sets[3] = {&translation, &rotation, &scale};
        size_t bytes = sizeof(LevelIntro) + sizeof(LevelSplineData);
        // A curve header is counted for all three sets, even absent ones, so the block can be
        // larger than what is filled in.
        for (const auto* s : sets) bytes += sizeof(LevelSplineCurve) + s->size() * sizeof(LevelSplineKey);
        block = ArenaZeroed(bytes);
        intro = static_cast<LevelIntro*>(block);
        data = reinterpret_cast<LevelSplineData*>(intro + 1);
        intro->spline = qel::Ref32<void>(data);
        auto* at = reinterpret_cast<uint8_t*>(data + 1);
        for (int i = 0; i < 3; ++i) {
            // A skipped set leaves its reference zero in the zeroed block, which is how an absent
            // curve is told from one with a header and 0 keys.
            if (sets[i]->empty() && !(i == kSplineRotation && emptyRotation)) continue;
            auto* curve = reinterpret_cast<LevelSplineCurve*>(at);
            curve->keyCount = static_cast<uint16_t>(sets[i]->size());
            LevelSplineKey* keys = LevelSplineKeys(curve);
            for (size_t k = 0; k < sets[i]->size(); ++k) {
                std::memcpy(keys[k].value, (*sets[i])[k].value, sizeof keys[k].value);
                keys[k].time = (*sets[i])[k].time;
            }
            // Each key stores one over the time to its successor, so key times must strictly
            // increase: times 0 and 2 give 0.5. The last key has no successor and keeps 0. Writing
            // k + 1 < size also keeps an empty set from wrapping around, as size - 1 would.
            for (size_t k = 0; k + 1 < sets[i]->size(); ++k)
                keys[k].inverseDuration = 1.0f / (keys[k + 1].time - keys[k].time);
            data->curves[i] = qel::Ref32<LevelSplineCurve>(curve);
            at += sizeof(LevelSplineCurve) + sets[i]->size() * sizeof(LevelSplineKey);
        }
    }
    ~SplineIntro() { qel::GetDefaultAllocator()->Free(block); }
};

// Keys one time unit apart and 10 apart in x: Line(4) runs through x = 0, 10, 20, 30 at times 0 to
// 3. With a frame time of 1, one Update moves one key on.
std::vector<Key> Line(int count) {
    std::vector<Key> keys;
    for (int i = 0; i < count; ++i) keys.push_back({{10.0f * i, 0, 0, 0}, static_cast<float>(i)});
    return keys;
}

class Spline : public ::testing::Test {
protected:
    void SetUp() override {
        CreateSaveBuffers();
        gGT.frameTime = 1.0f;
    }
    // Also runs after tests that have already destroyed the player themselves, so the destroy call
    // has to accept an instance without one. The save buffers go last.
    void TearDown() override {
        INSTANCE_DestroySplinePlayer(&instance);
        DestroySaveBuffers();
    }
    // The mode and the unique id must be set before the player is created, since creation reads
    // the mode and looks for a saved record under id 77.
    SplineAnimPlayer* Create(SplineIntro& s, uint32_t mode) {
        s.intro->splineMode = mode;
        instance.intro = s.intro;
        instance.introUniqueID = 77;
        return INSTANCE_CreateSplinePlayer(&instance);
    }
    Instance instance;
};

TEST_F(Spline, WithoutDataTheInstanceIsMarkedAndNeverMoves) {
    LevelIntro* intro = static_cast<LevelIntro*>(ArenaZeroed(sizeof(LevelIntro)));
    intro->splineMode = 1;
    instance.intro = intro;
    instance.flags = kInstanceFlagMoving;
    SplineAnimPlayer* player = INSTANCE_CreateSplinePlayer(&instance);
    // Comparing the whole flag word shows two effects at once: the no-spline mark is set and the
    // earlier moving flag is cleared. A player object is still returned, and its calls do nothing.
    EXPECT_EQ(instance.flags, kInstanceFlagNoSpline);
    player->Update();
    player->RunToFrame(3);
    EXPECT_EQ(instance.flags & kInstanceFlagMoving, 0u);
    EXPECT_EQ(player->flags, 0);
    INSTANCE_DestroySplinePlayer(&instance);
    qel::GetDefaultAllocator()->Free(intro);
}

TEST_F(Spline, IntroPlayModes) {
    struct Case {
        uint32_t mode;
        bool moving;
        int32_t style;
    } cases[] = {{1, true, 1}, {2, true, 2}, {4, true, 3}, {8, true, 4}, {3, false, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SplineIntro s(Line(4));
        instance.flags = 0;
        SplineAnimPlayer* player = Create(s, c.mode);
        EXPECT_EQ((instance.flags & kInstanceFlagMoving) != 0, c.moving);
        EXPECT_EQ(player->GetPlayStyle(), c.style);
        // Destroyed inside the loop, while the SplineIntro of this case is still alive and before
        // the next case creates a player on the same instance.
        INSTANCE_DestroySplinePlayer(&instance);
    }
}

TEST_F(Spline, FramesMoveTheInstanceAndOnceStopsAtTheEnd) {
    SplineIntro s(Line(4));
    SplineAnimPlayer* player = Create(s, 1);
    EXPECT_EQ(instance.position.x, 0.0f);
    player->SetFrame(-1);   // the last frame
    // The last frame number equals the key count, 4, although the last key has index 3 and time 3;
    // the position is that key's x = 30.
    EXPECT_EQ(player->GetFrame(), 4);
    EXPECT_EQ(instance.position.x, 30.0f);
    player->SetFrame(1);
    gGT.frameTime = 0.5f;
    player->Update();
    // Half a time unit from frame 1 lies midway between x = 10 and x = 20.
    EXPECT_EQ(instance.position.x, 15.0f);
    gGT.frameTime = 10.0f;
    // A step of 10 runs far beyond the end: the player stops on the last frame instead of
    // wrapping, and clears the moving flag both on itself and on the instance.
    player->Update();
    EXPECT_EQ(player->GetFrame(), 4);
    EXPECT_EQ(instance.flags & kInstanceFlagMoving, 0u);
    EXPECT_EQ(player->flags & kSplineMoving, 0);
}

TEST_F(Spline, RunToFrame) {
    SplineIntro s(Line(8));
    // Mode 3 selects no play style, so the player stands still and any movement below comes from
    // RunToFrame alone.
    SplineAnimPlayer* player = Create(s, 3);
    player->SetFrame(2);
    player->RunToFrame(2);   // already there: stops at once, nothing else changes
    EXPECT_EQ(player->flags & (kSplineRunToTarget | kSplineMoving | kSplineBackwards), 0);
    player->RunToFrame(5);
    EXPECT_NE(player->flags & kSplineRunToTarget, 0);
    // Three updates cover frames 2 to 5; the two extra ones show that the player stays at its
    // target after clearing its flags.
    for (int i = 0; i < 5; ++i) player->Update();
    EXPECT_EQ(player->GetFrame(), 5);
    EXPECT_EQ(player->flags & (kSplineRunToTarget | kSplineMoving), 0);
    player->RunToFrame(1);   // behind: the player turns round
    EXPECT_NE(player->flags & kSplineBackwards, 0);
    EXPECT_NE(instance.flags & kInstanceFlagSplineBackwards, 0u);
    // Four updates lead back from 5 to 1, and again two spare ones must not carry it further.
    for (int i = 0; i < 6; ++i) player->Update();
    EXPECT_EQ(player->GetFrame(), 1);
}

TEST_F(Spline, ClipRangeLoopsAndBackAndForthTurns) {
    SplineIntro s(Line(10));
    SplineAnimPlayer* player = Create(s, 2);
    // With the range 2 to 4, the first update reaches frame 3 and the second the end of the range,
    // where looping goes straight back to 2 and frame 4 is not seen from outside.
    player->SetClipRange(2, 4);
    player->SetFrame(2);
    player->Update();
    player->Update();   // frame 4: the end, back to the start
    EXPECT_EQ(player->GetFrame(), 2);
    player->SetPlayStyle(4);
    // Under style 4 the same two updates end on frame 4 itself, with the direction already
    // reversed for the next one.
    player->Update();
    player->Update();
    EXPECT_EQ(player->GetFrame(), 4);
    EXPECT_NE(player->flags & kSplineBackwards, 0);
}

TEST_F(Spline, SavedStateRestoresFlagsAndOnlyItsOwnStyles) {
    struct Case {
        uint16_t saved;
        int32_t style;
    } cases[] = {{kSplineStyleBackAndForth | kSplineMoving | kSplineBackwards, 4},
                 {kSplineStyleLoop, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        SplineIntro s(Line(6));
        // The record holds the unique id at byte 8, then 16-bit values: flags at 12, frame at 14,
        // clip start at 16 and clip end at 18. It must be stored before Create, because the player
        // picks it up while it is being created.
        uint8_t* r = SAVE_AllocRecord(kSaveTypeSpline, 20);
        SaveStoreU32(r + 8, 77);
        SaveStoreU16(r + 12, c.saved);
        SaveStoreU16(r + 14, 3);
        SaveStoreU16(r + 16, 1);
        SaveStoreU16(r + 18, 5);
        instance.flags = 0;
        SplineAnimPlayer* player = Create(s, 1);
        EXPECT_EQ(player->GetFrame(), 3);
        EXPECT_EQ(player->GetPlayStyle(), c.style);
        EXPECT_EQ(player->clipStart, 1);
        EXPECT_EQ(player->clipEnd, 5);
        EXPECT_NE(player->flags & kSplineClipRange, 0);
        // Back and forth is not applied: the curve sets keep their mode.
        const uint8_t expectedMode = c.style == 2 ? kSplineModeLoop : 0;
        EXPECT_EQ(s.data->curves[0]->mode & kSplineModeMask, expectedMode);
        EXPECT_EQ((instance.flags & kInstanceFlagMoving) != 0, (c.saved & kSplineMoving) != 0);
        // Both cases use id 77, so this record must go before the next one is stored, or two would
        // match.
        SAVE_DeleteRecord(r);
        INSTANCE_DestroySplinePlayer(&instance);
    }
}

// SampleKey takes a key index and a time, and blends from that key towards the next by f = (time -
// key time) * inverseDuration. The quaternion (0, 0, h, h) is a quarter turn about z.
TEST(SplineSampling, RotationKeys) {
    const float h = std::sqrt(0.5f);
    SplineIntro one({}, {{{0, 0, h, h}, 0.0f}});
    qel::Quat q;
    // With a single key there is nothing to blend towards, so any time gives that key exactly.
    for (float t : {0.0f, 0.5f, 3.0f}) {
        SplineRotationCurve::SampleKey(one.data->curves[1].Get(), q, 0, t);
        EXPECT_EQ(q.z, h);
        EXPECT_EQ(q.w, h);
    }
    SplineIntro two({}, {{{0, 0, 0, 1}, 0.0f}, {{0, 0, h, h}, 2.0f}});
    const LevelSplineCurve* curve = two.data->curves[1].Get();
    SplineRotationCurve::SampleKey(curve, q, 0, 2.0f);   // f = 1: key 1 as it is
    EXPECT_EQ(q.z, h);
    EXPECT_EQ(q.w, h);
    SplineRotationCurve::SampleKey(curve, q, 0, 1.0f);
    // Time 1 of 2 gives f = 0.5, half of the 90 degree turn: 45 degrees, whose quaternion z is
    // sin(22.5 degrees), or sin(0.3926991).
    EXPECT_NEAR(q.z, std::sin(0.3926991f), 1e-5f);
    // A key index at or past the count, and f = 1 on the last key, stay on it.
    SplineRotationCurve::SampleKey(curve, q, 7, 9.0f);
    EXPECT_EQ(q.z, h);
    SplineRotationCurve::SampleKey(curve, q, 1, 3.0f);
    EXPECT_EQ(q.z, h);
    // A present set without keys and an absent set give the identity; an
    // absent scale set gives zero.
    SplineIntro empty({}, {}, {}, true);
    SplineRotationCurve::SampleKey(empty.data->curves[1].Get(), q, 0, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    SplineIntro none(Line(2));
    SplineData::GetRotation(none.data, q);
    EXPECT_EQ(q.w, 1.0f);
    qel::Vector3 scale(1, 1, 1);
    SplineData::GetScale(none.data, scale);
    EXPECT_EQ(scale.x, 0.0f);
    EXPECT_EQ(scale.z, 0.0f);
}

TEST(SplineSampling, DataOutsideTheUnitIsRefused) {
    SplineIntro s(Line(3), Line(2));
    // The exact size in use: two curve headers and 3 + 2 keys. The allocation itself has room for
    // a third header, so the limit under test is the span passed in and not the block's real end.
    const size_t whole = sizeof(LevelIntro) + sizeof(LevelSplineData) + 2 * sizeof(LevelSplineCurve) +
                         5 * sizeof(LevelSplineKey);
    EXPECT_TRUE(INSTANCE_CheckSplineData(s.data, SectionSpan(s.block, static_cast<uint32_t>(whole))));
    // Four bytes less cut into the last key of the second curve, which is enough to refuse the
    // data.
    EXPECT_FALSE(INSTANCE_CheckSplineData(s.data, SectionSpan(s.block, static_cast<uint32_t>(whole - 4))));
    // A key count that reaches past the span must be refused even though the curve's start is
    // still inside it.
    s.data->curves[0]->keyCount = 900;
    EXPECT_FALSE(INSTANCE_CheckSplineData(s.data, SectionSpan(s.block, static_cast<uint32_t>(whole))));
}


// A vehicle that changed unit joins the live "splveh" track of its track
// number there (message 418 with the track's spline data and name number);
// a track that is not live hands over to the vehicle's own search; the same
// unit or no track only records the unit.
namespace vehicle_test {
// Collects what Hear receives, in order; each case clears it first.
std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}
// Kept outside the test because the unitIntros hook is a lambda without captures and can reach
// only static data.
LevelIntro* s_intros = nullptr;
// Message handler that notes each message as "message nameNumber hasCurve", where the last part is
// 1 only if the message carries spline data with a first curve, and 0 for no spline data.
uintptr_t Hear(Instance*, int32_t message, uintptr_t data) {
    const auto* m = reinterpret_cast<const SplineVehicleTrackMessage*>(data);
    Heard().push_back(std::to_string(message) + " " + std::to_string(m->nameNumber) + " " +
                      std::to_string(m->spline != nullptr ? m->spline->curves[0].Get() != nullptr : 0));
    return 0;
}
}  // namespace vehicle_test

TEST(SplineVehicle, JoinsTheLiveTrackOfItsNewUnitElseSearchesItself) {
    using vehicle_test::Heard;
    Heard().clear();
    INSTANCE_InitPool();
    CreateSaveBuffers();
    SplineIntro withSpline(Line(2));
    // Unit 5's intros: track 3 of another object, track 3 of "splveh" (live),
    // track 4 of "splveh" (not born).
    auto* intros = static_cast<LevelIntro*>(ArenaZeroed(sizeof(LevelIntro) * 3));
    intros[0] = {};
    // Same track number as the next intro but another object id, so a search by number alone would
    // stop at the wrong entry.
    intros[0].objectId = 43;
    intros[0].nameNumber = 3;
    intros[0].uniqueId = 299;
    intros[1].objectId = 42;
    intros[1].nameNumber = 3;
    intros[1].uniqueId = 300;
    intros[1].spline = withSpline.intro->spline;
    intros[2].objectId = 42;
    intros[2].nameNumber = 4;
    intros[2].uniqueId = 301;
    vehicle_test::s_intros = intros;
    // Static so that the captureless hook can count in it, and therefore set to 0 explicitly for a
    // repeated run.
    static int searches = 0;
    searches = 0;
    SplineVehicleHooks hooks;
    hooks.unitIntros = [](int32_t unitId, uint32_t* count) -> LevelIntro* {
        *count = unitId == 5 ? 3 : 0;
        return unitId == 5 ? vehicle_test::s_intros : nullptr;
    };
    hooks.objectIdOf = [](const char* name) { return std::strcmp(name, "splveh") == 0 ? 42 : 0; };
    hooks.trackSearch = [](Instance*, SplineVehicleRecord*) { ++searches; };
    SplineVehicle_SetHooks(hooks);
    instance_test::TestObject object;
    // Born with id 300, the unique id of intros[1], which makes that track live; nothing is born
    // for 301. Its name number 9 differs from the intro's 3, so "418 9 1" shows that the message
    // takes the number from the live instance.
    Instance* track = INSTANCE_BirthObject(5, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 300);
    track->nameNumber = 9;
    Instance* vehicle = INSTANCE_BirthObject(5, qel::Vector3(), qel::Vector3(), nullptr, &object.entry, 0, false, 0, 500);
    vehicle->messageHandler = &vehicle_test::Hear;

    struct Case {
        SplineVehicleRecord record;
        std::vector<std::string> heard;
        int searches;
    } cases[] = {
        {{5, 3}, {}, 0},                 // same unit
        {{4, -1}, {}, 0},                // not on a track
        {{4, 3}, {"418 9 1"}, 0},        // the live track, not the other object's
        {{4, 4}, {}, 1},                 // not born: the vehicle searches
    };
    for (Case& c : cases) {
        Heard().clear();
        searches = 0;
        SplineVehicle_OnUnitChanged(vehicle, &c.record, nullptr);
        EXPECT_EQ(Heard(), c.heard) << c.record.trackNumber;
        EXPECT_EQ(searches, c.searches) << c.record.trackNumber;
        EXPECT_EQ(c.record.unitId, 5) << "the new unit is recorded";
    }
    // The hooks are reset before the intros they return are freed, and the handler is cleared
    // first so that nothing sent during destruction reaches Hear.
    SplineVehicle_SetHooks(SplineVehicleHooks{});
    vehicle->messageHandler = nullptr;
    INSTANCE_Destroy(vehicle, true);
    INSTANCE_Destroy(track, true);
    qel::GetDefaultAllocator()->Free(intros);
    DestroySaveBuffers();
    INSTANCE_InitPool();
}

}  // namespace

// Introduction creates the player before the class set-up, which places the
// instance at the spline's current frame; a classless placement flagged to
// start at the end goes to the last frame heading back; a definition whose
// spline is switched off (first byte 0x20) keeps the intro's place.
TEST(SplineIntroduction, TheClassSetUpPlacesTheInstanceOnItsSpline) {
    CreateSaveBuffers();
    INSTANCE_InitPool();
    // The lookup is a lambda without captures, so it reaches the test's object through this static
    // pointer. The lookup must be removed before the object goes out of scope.
    static instance_test::TestObject* s_object = nullptr;
    instance_test::TestObject object;
    s_object = &object;
    INSTANCE_SetObjectLookup([](int32_t) { return &s_object->entry; });
    struct Case {
        const char* what;
        bool atEnd;
        int32_t classRow;
        uint32_t definitionFlags;
        float x;
        bool backwards;
    };
    const Case cases[] = {
        {"at frame 0", false, -1, 0, 0.0f, false},
        {"at the end, heading back", true, -1, 0, 30.0f, true},
        {"a class ignores the end flag", true, kObjectClassPlayerRow, 0, 0.0f, false},
        {"spline switched off", false, -1, 0x20, 99.0f, false},
    };
    int32_t id = 500;
    for (const Case& c : cases) {
        SplineIntro s(Line(4));
        s.intro->objectId = 1;
        s.intro->uniqueId = ++id;
        // An x that no key has, so the result names its source: 0 is the first key, 30 the last,
        // and 99 the intro's own place.
        s.intro->position[0] = 99.0f;
        s.intro->state = c.atEnd ? kIntroStateAtSplineEnd : 0;
        object.block->flags = c.definitionFlags;
        static int32_t s_row = -1;
        // The class row, like the definition flags, must be set before INSTANCE_Introduce, which
        // consults both while it places the instance.
        s_row = c.classRow;
        INSTANCE_SetClassIndexFunction([](const Instance*) { return s_row; });
        Instance* i = INSTANCE_Introduce(s.intro, 1, 0, false);
        ASSERT_NE(i, nullptr) << c.what;
        EXPECT_FLOAT_EQ(i->position.x, c.x) << c.what;
        const SplineAnimPlayer* player = INSTANCE_GetSplinePlayer(i);
        // Even with the spline switched off by the definition a player exists; only the placement
        // is left out.
        ASSERT_NE(player, nullptr) << c.what;
        EXPECT_EQ((player->flags & kSplineBackwards) != 0, c.backwards) << c.what;
        INSTANCE_Destroy(i, true);
    }
    INSTANCE_SetClassIndexFunction(nullptr);
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
    DestroySaveBuffers();
}
