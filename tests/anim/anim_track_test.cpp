// Tracks: advancing time, ends and loops with their callbacks, animation
// events, timed callbacks and root motion with alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "datagen/animation_writer.h"
#include "core/debug/debug_channel.h"
#include "render/backend/model.h"

using datagen::AnimBoneSpec;
using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {

struct Anim {
    explicit Anim(const AnimationSpec& spec) {
        const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        // EXPECT, because GoogleTest's ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(AnimationData_Check(storage.data(), bytes.size(), nullptr));
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    std::vector<qel::Vector4> storage;
};

// Ten keys of 100; bone 0 moves along x by 10 a key (key i at 10 (i + 1)) and
// turns about z by `turn` a key.
AnimationSpec Walk(float turn = 0.0f) {
    AnimationSpec spec;
    spec.keyCount = 10;
    spec.frameTime = 100;
    spec.bones.resize(1);
    AnimChannelSpec x{kAnimChannelPerKey, {}, {}}, z{kAnimChannelPerKey, {}, {}};
    for (int i = 0; i < 10; ++i) {
        // Key i is reached at 100 (i + 1), so x at time t is t / 10 and the animation ends at 1000
        // with x at 100.
        x.values.push_back(10.0f * (i + 1));
        z.values.push_back(turn * (i + 1));
    }
    spec.bones[0].channels[2] = z;
    spec.bones[0].channels[6] = x;
    return spec;
}

struct Call {
    int32_t kind;
    intptr_t a, b;
};
// Shared by the tests, so SetUp empties it. Tests clear it again after SetAnimation where the
// calls made by starting the animation are not wanted.
std::vector<Call> g_calls;

void Record(AnimProcessor*, int32_t, const void*, int32_t, int32_t kind, intptr_t a, intptr_t b, uintptr_t) {
    g_calls.push_back({kind, a, b});
}

// An event list: the word for the callback, then entries {header, frame,
// command} of 8 bytes, then the end mark.
std::vector<uint8_t> Events(std::vector<std::pair<uint16_t, int16_t>> entries, bool ended = true) {
    std::vector<uint8_t> list(4, 0);
    uint8_t command = 1;
    for (auto [header, frame] : entries) {
        // Header and frame are stored low byte first. The command byte is the entry's place in the
        // list counted from 1, which is how the tests tell entries apart.
        uint8_t e[8] = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                        static_cast<uint8_t>(frame), static_cast<uint8_t>(frame >> 8), command++, 0, 0, 0};
        list.insert(list.end(), e, e + 8);
    }
    // Leaving the end mark out lets a test check that reading stops where the data does.
    if (ended) list.insert(list.end(), {0xFF, 0xFF});
    return list;
}

// Holds pointers into bytes, so the vector must outlive the track's use of the list and must not
// be resized meanwhile.
AnimEventList ListOf(const std::vector<uint8_t>& bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }

std::vector<int32_t> EventCommands() {
    // The command byte comes back in the top 8 bits of a: entry 2 arrives as 0x02000000. The
    // unsigned cast keeps the shift from copying a sign bit down.
    std::vector<int32_t> commands;
    for (const Call& c : g_calls)
        if (c.kind == kAnimCallbackEvent) commands.push_back(static_cast<int32_t>(static_cast<uint32_t>(c.a) >> 24));
    return commands;
}

class Tracks : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        track = processor.GetTrack(0);
        // Set before a test starts an animation, so the calls SetAnimation makes are recorded too.
        track->callback = &Record;
    }
    void Advance(float amount) {
        // Overwrites what the last advance left pending, so amounts do not add up across calls.
        track->pendingTime = amount;
        track->AdvanceTime();
    }
    AnimProcessor processor;
    AnimTrack* track = nullptr;
};

// 950 + 100 is 50 past the end at 1000. The time stops at the end, the 50 stays in pendingTime,
// and the callback gets the end time as a and the 50 as b.
TEST_F(Tracks, PlayOnceStopsAtItsEndKeepingTheOvershootAsPending) {
    const Anim anim(Walk());
    track->SetAnimation(anim.Data(), 0, 950.0f, nullptr, {});
    g_calls.clear();
    Advance(100.0f);
    EXPECT_FLOAT_EQ(track->time, 1000.0f);
    EXPECT_FLOAT_EQ(track->pendingTime, 50.0f);
    EXPECT_EQ(track->stateFlags & 0x201u, 0x201u);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, kAnimCallbackEnded);
    EXPECT_EQ(g_calls[0].a, 1000);
    EXPECT_EQ(g_calls[0].b, 50);
    Advance(30.0f);
    EXPECT_FLOAT_EQ(track->time, 1000.0f) << "a stopped track discards what it is handed";
    EXPECT_FLOAT_EQ(track->pendingTime, 0.0f);
}

TEST_F(Tracks, LoopingWrapsReportsTheLoopAndFiresTheWrappedPartsEvents) {
    const Anim anim(Walk());
    const std::vector<uint8_t> list = Events({{0x0000, 10}, {0x0000, 0}, {0x0000, 1}, {0x0008, 0}});
    // Set before SetAnimation, so the animation starts looping. The advance then runs from 950 to
    // 1000 and on from 0 to 50, in frames 9.5 to 10 and 0 to 0.5.
    track->flags |= kAnimTrackLoop;
    track->eventsEnabled = 1;
    track->SetAnimation(anim.Data(), 0, 950.0f, nullptr, ListOf(list));
    EXPECT_FLOAT_EQ(track->rangeEnd, 1000.0f);
    g_calls.clear();
    Advance(100.0f);
    EXPECT_FLOAT_EQ(track->time, 50.0f);
    EXPECT_NE(track->stateFlags & kAnimTrackLooped, 0u);
    EXPECT_EQ(EventCommands(), (std::vector<int32_t>{1, 2})) << "frame 10 before the wrap, frame 0 after it; "
                                                                "frame 1 lies past 0.5 and the entry with bit 0x8 "
                                                                "does not fire in a looping advance";
    bool looped = false;
    for (const Call& c : g_calls)
        if (c.kind == kAnimCallbackLooped) {
            looped = true;
            EXPECT_EQ(c.a, 50);
            EXPECT_EQ(c.b, 50);
        }
    EXPECT_TRUE(looped);
    EXPECT_EQ(processor.flags & kAnimProcessorTrackAdvanced, kAnimProcessorTrackAdvanced);
}

TEST_F(Tracks, TimedCallbackAtZeroFiresWhenTheTrackStartsThere) {
    const Anim anim(Walk());
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, {});
    // A negative time ends the list. The track is given a pointer to this array, so the array must
    // outlive the advances.
    const float times[] = {0.0f, 300.0f, -1.0f};
    track->timedCallbacks = times;
    g_calls.clear();
    Advance(100.0f);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, kAnimCallbackTimed);
    EXPECT_EQ(g_calls[0].a, 0);
    EXPECT_EQ(g_calls[0].b, 100);
    EXPECT_NE(track->stateFlags & kAnimTrackTimedFired, 0u);
    g_calls.clear();
    // The first advance left from 0 and fired the entry at 0; this one goes from 100 to 200 and
    // meets neither time. The fired bit therefore describes the latest advance only.
    Advance(100.0f);
    EXPECT_TRUE(g_calls.empty()) << "previous time is above 0 now, 300 not reached";
    EXPECT_EQ(track->stateFlags & kAnimTrackTimedFired, 0u);
}

TEST_F(Tracks, EventPhasesAndClassFilters) {
    const Anim anim(Walk());
    const Anim other(Walk(0.1f));
    // Phase 1 (set), phase 2 (left), phase 3 (set again), a disabled one and a
    // sound event.
    const std::vector<uint8_t> list = Events({{0x0401, 0}, {0x0801, 0}, {0x0C01, 0}, {0x0405, 0}, {0x0400, 0}});
    // The phase sits in header bits 0x0C00: 0x0401 gives 1, 0x0801 gives 2 and 0x0C01 gives 3. Bit
    // 0x4 disables an entry, and a clear bit 0x1 makes it a sound event.
    track->eventsEnabled = 1;
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, ListOf(list));
    // Phase 1 fires for an animation new to the track: the plain entry and the sound event.
    EXPECT_EQ(EventCommands(), (std::vector<int32_t>{1, 5}));
    g_calls.clear();
    track->stateFlags |= kAnimTrackNoSoundEvents;
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, ListOf(list));
    // The same animation set again fires phase 3 in place of phase 1.
    EXPECT_EQ(EventCommands(), (std::vector<int32_t>{3}));
    g_calls.clear();
    track->SetAnimation(other.Data(), 0, 0.0f, nullptr, ListOf(list));
    // The sound event, command 5, is also of phase 1 but is held back by the flag set above.
    EXPECT_EQ(EventCommands(), (std::vector<int32_t>{2, 1})) << "left, then set";
    ASSERT_FALSE(g_calls.empty());
    // The set callback comes after the events.
    EXPECT_EQ(g_calls.back().kind, kAnimCallbackSet);
}

TEST_F(Tracks, EventListsStopAtTheirDataEnd) {
    const Anim anim(Walk());
    std::vector<uint8_t> list = Events({{0x0000, 1}, {0x0000, 2}}, false);
    // A third entry claims 60 more bytes than the data holds.
    const uint8_t cut[8] = {0x00, 0xF0, 3, 0, 9, 0, 0, 0};
    list.insert(list.end(), cut, cut + 8);
    track->eventsEnabled = 1;
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, ListOf(list));
    Advance(500.0f);
    EXPECT_EQ(EventCommands(), (std::vector<int32_t>{1, 2}));
}

TEST_F(Tracks, RateZeroOvershootLeavesNothingPending) {
    const Anim anim(Walk());
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, {});
    track->time = 1200.0f;   // set past the end from outside
    // At rate 0 no amount of pending time accounts for the 200 past the end, and a division by the
    // rate would not be finite, so pendingTime has to come out as 0.
    track->rate = 0.0f;
    Advance(10.0f);
    EXPECT_FLOAT_EQ(track->time, 1000.0f);
    EXPECT_EQ(track->pendingTime, 0.0f);
    EXPECT_TRUE(std::isfinite(track->rootTranslation.x));
}

TEST_F(Tracks, RootMotionAccumulatesAndPlayingBackwardsInvertsTheStep) {
    const Anim anim(Walk(0.2f));
    track->SetAnimation(anim.Data(), 0, 400.0f, nullptr, {});
    ASSERT_NE(track->flags & kAnimTrackRootAnimated, 0u);
    Advance(100.0f);
    // From 400 to 500 the heading goes from 0.8 to 1.0, a turn of 0.2. A quaternion holds the sine
    // of half the angle, here sin(0.1).
    const qel::Quat forward = track->rootRotation;
    EXPECT_NEAR(forward.z, std::sin(0.1f), 1e-5f) << "one key's turn";
    // The step's 10 along x, turned into the frame the root had at 400 (0.8).
    EXPECT_NEAR(track->rootTranslation.x, 10.0f * std::cos(0.8f), 1e-4f);
    EXPECT_NEAR(track->rootTranslation.y, -10.0f * std::sin(0.8f), 1e-4f);
    EXPECT_FLOAT_EQ(processor.rootTranslationDelta.x, track->rootTranslation.x);

    // Plays the same stretch from 500 back to 400. The inverse of a unit quaternion has z negated
    // and w unchanged.
    AnimProcessor back;
    AnimTrack* reverse = back.GetTrack(0);
    reverse->SetAnimation(anim.Data(), 0, 500.0f, nullptr, {});
    reverse->rate = -1.0f;
    reverse->pendingTime = 100.0f;
    reverse->AdvanceTime();
    EXPECT_FLOAT_EQ(reverse->time, 400.0f);
    EXPECT_NEAR(reverse->rootRotation.z, -forward.z, 1e-6f);
    EXPECT_NEAR(reverse->rootRotation.w, forward.w, 1e-6f);

    // The animation still moves 10 along x from 500 to 600, but that translation is dropped.
    track->flags |= kAnimTrackDiscardRootTranslation;
    Advance(100.0f);
    EXPECT_EQ(track->rootTranslation.x, 0.0f);
}

TEST_F(Tracks, AlignmentModeTwoMovesByTheFractionOfTheRemainingError) {
    const Anim anim(Walk());
    processor.alignmentMode = 2;
    // From 800 there are 200 left to this time, so an advance of 100 takes 100 / 200 of the error,
    // and the track moves 10 + 40 = 50 in all.
    processor.alignmentTargetTime = 1000.0f;
    processor.alignmentTargetTranslation = qel::Vector3(100.0f, 0.0f, 0.0f);
    track->SetAnimation(anim.Data(), 0, 800.0f, nullptr, {});
    Advance(100.0f);
    // Own motion 10; 10 more to the target time: predicted 20 against 100, and
    // this step covers half of the time left.
    EXPECT_NEAR(track->rootTranslation.x, 10.0f + 0.5f * 80.0f, 1e-3f);
}

TEST_F(Tracks, CallbackThatSetsAnotherAnimationEndsTheAdvance) {
    // Static, because the lambda below captures nothing and could not use a local variable.
    static const Anim next(Walk(0.3f));
    const Anim anim(Walk());
    track->callback = [](AnimProcessor* p, int32_t, const void*, int32_t, int32_t kind, intptr_t, intptr_t,
                         uintptr_t) {
        // SetAnimation makes calls into this same callback, so the kind must be checked; otherwise
        // starting the animation would lead to starting it again from inside its own calls.
        if (kind == kAnimCallbackEnded) p->GetTrack(0)->SetAnimation(next.Data(), 1, 20.0f, nullptr, {});
    };
    track->SetAnimation(anim.Data(), 0, 990.0f, nullptr, {});
    // 990 + 50 ends the first animation with 40 left over. None of that goes into the new one,
    // which stays at its start time of 20 and is not marked as stopped.
    Advance(50.0f);
    EXPECT_EQ(track->animation, next.Data());
    EXPECT_FLOAT_EQ(track->time, 20.0f);
    EXPECT_EQ(track->stateFlags & kAnimTrackStopped, 0u);
}

TEST(TrackDemoTurn, SamplesAtTheDocumentedTimes) {
    // The demo animation straight from its writer (the loader test reads it
    // from a resource file).
    const Anim anim(datagen::DemoTurnAnimation());
    AnimProcessor processor;
    AnimTrack* track = processor.GetTrack(0);
    track->SetAnimation(anim.Data(), 0, 0.0f, nullptr, {});
    // Keeps SamplePose within the two elements of pose.
    track->boneCount = 2;
    AnimLocalPose pose[2];
    int32_t key;
    float u;
    AnimKeyAtTime(anim.Data(), 750.0f, key, u);
    track->SamplePose(pose, nullptr, key, u, 1.0f, 0.0f, true, false, false, nullptr, false);
    EXPECT_NEAR(pose[1].rotation.z, 3.14159265f / 2.0f, 1e-5f);
}

}  // namespace

namespace {

std::string g_said;
// Appends, so the text of several messages can be searched at once; the test has to clear it
// first.
void Said(const qel::DebugChannel*, const char* text) { g_said += text; }

// An animation made for another, larger skeleton is refused, with the
// animation section's error naming it, and the track keeps playing what it
// had; one of the skeleton's bone count plays, and so does one of its
// leading bones.
TEST_F(Tracks, AnAnimationOfAnotherBoneCountIsRefusedAndTheTrackKeepsItsOwn) {
    ModelSegment segments[3];
    segments[0].parent = -1;
    segments[1].parent = 0;
    segments[2].parent = 1;
    Model model;
    model.segmentCount = 3;
    model.segments = segments;
    processor.model = &model;
    AnimationSpec three = Walk();
    three.id = 41;
    three.bones.resize(3);
    const Anim fits(three);
    AnimationSpec four = Walk();
    four.id = 42;
    four.bones.resize(4);
    const Anim other(four);
    track->SetAnimation(fits.Data(), 0, 300.0f, nullptr, {});
    ASSERT_EQ(track->animation, fits.Data());
    g_said.clear();
    // Sink and threshold are global, so the old values are kept and put back right after the two
    // calls.
    const qel::DebugSink sink = qel::SetDebugSink(&Said);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(3);
    // Both ways of starting an animation must refuse four bones on a skeleton of three and leave
    // the track on the first animation at 300.
    track->SetAnimation(other.Data(), 1, 0.0f, nullptr, {});
    track->StartWithTransition(other.Data(), 1, 0.0f, 200.0f, nullptr, {});
    qel::SetDebugSink(sink);
    qel::SetDebugLogThreshold(threshold);
    const std::string said = g_said;
    EXPECT_EQ(track->animation, fits.Data()) << "the refused one never plays";
    EXPECT_EQ(track->time, 300.0f);
    EXPECT_NE(said.find("Animation 42 is corrupt (4 bones on a skeleton of 3), not played"), std::string::npos) << said;
    AnimationSpec one = Walk();
    one.id = 43;
    const Anim leading(one);
    track->SetAnimation(leading.Data(), 2, 0.0f, nullptr, {});
    EXPECT_EQ(track->animation, leading.Data()) << "an animation of the leading bone plays";
    // model is a local and is destroyed before the fixture's processor, which must not be left
    // pointing at it.
    processor.model = nullptr;
}

}  // namespace

// The frame a track shows is its time over the animation's frame time,
// truncated; a frame time of 0 (or no animation) shows frame 0.
TEST(AnimTrackFrame, TheFrameIsTheTimeOverTheFrameTimeAndAZeroFrameTimeGivesFrameZero) {
    AnimationData data{};
    AnimTrack track;
    EXPECT_EQ(AnimTrack_GetFrame(&track), 0) << "no animation";
    EXPECT_EQ(AnimTrack_GetFrame(nullptr), 0);
    track.animation = &data;
    // 250 / 100 = 2.5 shows frame 2. NAN and 1e30 have no int32_t value, and converting them is
    // undefined in C++, so they have to be caught before the cast and give frame 0.
    struct Case {
        int16_t frameTime;
        float time;
        int32_t frame;
    } cases[] = {
        {100, 250.0f, 2}, {100, 99.9f, 0}, {30, 90.0f, 3}, {0, 500.0f, 0}, {100, NAN, 0}, {1, 1e30f, 0},
    };
    for (const Case& k : cases) {
        data.frameTime = k.frameTime;
        track.time = k.time;
        EXPECT_EQ(AnimTrack_GetFrame(&track), k.frame) << k.frameTime << " " << k.time;
    }
}

// A track that holds a snapshot shows its active sub-track's frame; an
// inactive sub-track, or one on a track without the snapshot bit, is not read.
TEST(AnimTrackFrame, ASnapshotTrackShowsItsActiveSubTracksFrame) {
    AnimationData data{};
    data.frameTime = 100;
    AnimTrack track;
    track.animation = &data;
    track.time = 250.0f;
    // 730 / 100 shows frame 7, the track's own 250 / 100 shows 2. No animation is set on the
    // sub-track here, so the frame time comes from the track's animation.
    track.subTrack.time = 730.0f;
    struct Case {
        uint16_t flags;
        uint8_t active;
        int32_t frame;
    } cases[] = {
        {kAnimTrackHoldsSnapshot, 1, 7}, {kAnimTrackHoldsSnapshot, 0, 2}, {0, 1, 2},
    };
    for (const Case& k : cases) {
        track.flags = k.flags;
        track.subTrack.active = k.active;
        EXPECT_EQ(AnimTrack_GetFrame(&track), k.frame) << k.flags << " " << int(k.active);
    }
}

// Setting every track to a fraction of its length lets go of hold and loop.
TEST(AnimProcessorTracks, SetTracksTimeMovesEachTrackToItsFractionAndClearsHoldAndLoop) {
    AnimationData data{};
    // Ten keys of 100 make a length of 1000, so the fraction 1.0 moves the track to 1000.
    data.frameTime = 100;
    data.keyCount = 10;
    AnimProcessor processor;
    processor.SetTrackCount(2);
    processor.GetTrack(0)->animation = &data;
    processor.GetTrack(0)->flags = kAnimTrackHold | kAnimTrackLoop | kAnimTrackRootAnimated;
    // The result counts the track without an animation too.
    EXPECT_EQ(processor.SetTracksTime(1.0f), 2);
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->time, 1000.0f);
    EXPECT_EQ(processor.GetTrack(0)->flags, kAnimTrackRootAnimated);
    EXPECT_FLOAT_EQ(processor.GetTrack(1)->time, 0.0f) << "a track without an animation goes to 0";
}
