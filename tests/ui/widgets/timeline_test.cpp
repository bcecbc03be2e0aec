// Timelines and animations: evaluation by mode, key order, looping, the
// clock's wrap, captured and additive values, the end and its notice, and
// the animations that group them and report once.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_animation.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

namespace {

using namespace qel;

// Writes the shared tree's clock directly. The value outlives the test and a timeline's start
// depends on it, so set it before Start.
void ClockAt(float seconds) { GetWidgetTree().clock = seconds; }

// A container that counts the finish notices it hears.
class Owner : public UISuperWidget {
public:
    int timelines = 0;
    int animations = 0;
    void OnFloatTimelineFinished(UIFloatTimeLine*) override { ++timelines; }
    void OnColorTimelineFinished(UIColorTimeLine*) override { ++timelines; }
    void OnAnimationFinished(UIAnimation*) override { ++animations; }
};

// AddKey takes the value first, then the time: 0 at 0 s, 10 at 1 s. Started at clock 0, the
// timeline has an elapsed time equal to the clock passed to Evaluate. The caller deletes it.
UIFloatTimeLine* ZeroToTen(int32_t mode) {
    auto* t = new UIFloatTimeLine();
    t->mode = mode;
    t->AddKey(0.0f, 0.0f);
    t->AddKey(10.0f, 1.0f);
    ClockAt(0.0f);
    t->Start();
    return t;
}

TEST(UITimeline, TheModesInterpolateLinearlyByCosineOrInSteps) {
    // Cosine at 0.1 gives 10 * (1 - cos(0.1 * pi)) / 2 = 0.2447, where linear would give 1. Step
    // keeps the earlier key through the exact time of the next, so 1.0 still reads 0 and 1.01
    // reads 10.
    const struct {
        int32_t mode;
        float at, value;
    } cases[] = {
        {kTimelineLinear, 0.5f, 5.0f},   {kTimelineLinear, 1.5f, 10.0f}, {kTimelineCosine, 0.5f, 5.0f},
        {kTimelineCosine, 0.1f, 0.2447174f}, {kTimelineStep, 1.0f, 0.0f}, {kTimelineStep, 1.01f, 10.0f},
        {kTimelineStep, 0.99f, 0.0f},
    };
    for (const auto& c : cases) {
        UIFloatTimeLine* t = ZeroToTen(c.mode);
        EXPECT_NEAR(t->Evaluate(c.at), c.value, 1e-4f) << c.mode << " at " << c.at;
        delete t;
    }
    auto* i = new UIIntTimeLine();
    i->mode = kTimelineLinear;
    i->AddKey(0, 0.0f);
    i->AddKey(10, 1.0f);
    ClockAt(0.0f);
    i->Start();
    EXPECT_EQ(i->Evaluate(0.29f), 2) << "2.9 truncated";
    delete i;
}

TEST(UITimeline, KeysKeepTimeOrderAndAKeyAtAnExistingTimeGoesBeforeIt) {
    UIFloatTimeLine t;
    t.mode = kTimelineLinear;
    t.AddKey(20.0f, 2.0f);
    t.AddKey(10.0f, 1.0f);
    t.AddKey(30.0f, 3.0f);
    EXPECT_EQ(t.Duration(), 3.0f);
    ClockAt(0.0f);
    t.Start();
    EXPECT_NEAR(t.Evaluate(1.5f), 15.0f, 1e-4f);
    EXPECT_NEAR(t.Evaluate(2.5f), 25.0f, 1e-4f);
    UIFloatTimeLine same;
    same.mode = kTimelineLinear;
    same.AddKey(0.0f, 0.0f);
    same.AddKey(10.0f, 1.0f);
    // The keys now stand as 0 at 0 s, 99 at 1 s, 10 at 1 s. Time 1.0 stops at the first of the
    // pair, and a later time clamps to the last key, 10.
    same.AddKey(99.0f, 1.0f);
    ClockAt(0.0f);
    same.Start();
    EXPECT_NEAR(same.Evaluate(1.0f), 99.0f, 1e-4f) << "the later key at the same time is reached first";
    EXPECT_NEAR(same.Evaluate(1.5f), 10.0f, 1e-4f) << "past the end: the last key";
}

TEST(UITimeline, ALoopWrapsItsTimeAndANoLengthLoopHoldsItsKey) {
    UIFloatTimeLine t;
    t.mode = kTimelineLinear;
    t.loop = 1;
    t.AddKey(0.0f, 0.0f);
    t.AddKey(20.0f, 2.0f);
    ClockAt(0.0f);
    t.Start();
    EXPECT_NEAR(t.Evaluate(5.0f), 10.0f, 1e-4f) << "5 s into a 2 s loop is 1 s";
    // 5000.5 s is 2500 whole loops and 0.5 s, a quarter of the way from 0 to 20.
    EXPECT_NEAR(t.Evaluate(5000.5f), 5.0f, 1e-3f) << "a long gap in one step";
    EXPECT_FALSE(t.IsFinished());
    // With its one key at time 0 the loop has length 0: wrapping by repeated subtraction would not
    // end. The key's value must come back instead.
    UIFloatTimeLine still;
    still.loop = 1;
    still.AddKey(7.0f, 0.0f);
    ClockAt(0.0f);
    still.Start();
    EXPECT_EQ(still.Evaluate(5.0f), 7.0f) << "returns: duration 0 does not step";
}

TEST(UITimeline, ATimelineStartedBeforeTheClockWrapsFinishesAfterIt) {
    UIFloatTimeLine t;
    t.mode = kTimelineLinear;
    t.AddKey(0.0f, 0.0f);
    t.AddKey(5.0f, 5.0f);
    UIPropertyFloat value;
    t.BindProperty(&value);
    // The clock wraps at 8192, so a 5 s timeline started at 8191 ends at 8191 + 5 - 8192 = 4.
    // Clocks 0.5, 2.0 and 3.9 count as 1.5, 3 and 4.9 s elapsed, where a plain clock minus start
    // would be negative.
    ClockAt(8191.0f);
    t.Start();
    const float clocks[] = {8191.5f, 8191.9f, 0.5f, 2.0f, 3.9f};
    for (float clock : clocks) {
        ClockAt(clock);
        t.Update();
        EXPECT_FALSE(t.IsFinished()) << clock;
    }
    EXPECT_NEAR(value.Value(), 4.9f, 1e-2f);
    ClockAt(4.1f);
    t.Update();
    EXPECT_TRUE(t.IsFinished()) << "ends at clock 4";
    EXPECT_EQ(value.Value(), 5.0f);
}

TEST(UITimeline, StartCapturesOnlyFromIdleAndResetRestoresTheCapture) {
    UIFloatTimeLine t;
    t.mode = kTimelineLinear;
    t.AddKey(0.0f, 0.0f);
    t.AddKey(1.0f, 1.0f);
    UIPropertyFloat value;
    value.Set(3.0f);
    t.BindProperty(&value);
    t.BindProperty(&value);
    ClockAt(10.0f);
    t.Start();
    value.Set(7.0f);
    // The timeline is already running, so this call must not capture the 7; Reset would otherwise
    // write 7 back.
    t.Start();
    t.Reset();
    EXPECT_EQ(value.Value(), 3.0f) << "the value from the first, idle start";
    EXPECT_EQ(t.StartTime(), FLT_MAX);
}

TEST(UITimeline, AnAdditiveTimelineMovesFromWhereThePropertyWas) {
    UIVec3TimeLine t;
    t.mode = kTimelineLinear;
    t.additive = 1;
    t.AddKey(Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    t.AddKey(Vector3(0.0f, 1.0f, 0.0f), 1.0f);
    UIPropertyVec3 position;
    position.Set(Vector3(5.0f, 5.0f, 5.0f));
    t.BindProperty(&position);
    ClockAt(0.0f);
    // Start captures (5, 5, 5) and Update adds the key value to it. At 1.5 s the 1 s timeline is
    // past its end, so the last key applies in full: y is 5 + 1, x is 5 + 0.
    t.Start();
    ClockAt(1.5f);
    t.Update();
    EXPECT_EQ(position.Value().y, 6.0f);
    EXPECT_EQ(position.Value().x, 5.0f);
}

TEST(UITimeline, AnEndingTimelineTellsItsOwnerOnceAndOneWithoutKeysDoesNothing) {
    Owner owner;
    UIFloatTimeLine* t = ZeroToTen(kTimelineLinear);
    t->owner = &owner;
    t->endFlag = 1;
    ClockAt(0.0f);
    t->Start();
    UIPropertyFloat value;
    t->BindProperty(&value);
    ClockAt(2.0f);
    t->Update();
    EXPECT_EQ(owner.timelines, 1);
    EXPECT_TRUE(t->IsFinished());
    t->Update();
    EXPECT_EQ(owner.timelines, 1);
    delete t;

    UIFloatTimeLine empty;
    UIPropertyFloat untouched;
    untouched.Set(4.0f);
    empty.BindProperty(&untouched);
    // Without keys there is no value to write: the timeline is finished at once, and Update must
    // not replace the bound 4 with a default.
    empty.Start();
    EXPECT_TRUE(empty.IsFinished());
    empty.Update();
    EXPECT_EQ(untouched.Value(), 4.0f);
}

TEST(UITimeline, PausingSkipsTheTimeSpentPaused) {
    UIFloatTimeLine* t = ZeroToTen(kTimelineLinear);
    ClockAt(0.25f);
    t->SetPaused(true);
    EXPECT_NEAR(t->Evaluate(10.0f), 2.5f, 1e-4f);
    ClockAt(5.0f);
    t->SetPaused(false);
    // The pause lasted 5.0 - 0.25 = 4.75 s, which resuming takes out of the elapsed time: 5.25 -
    // 4.75 = 0.5 s, halfway to 10.
    EXPECT_NEAR(t->Evaluate(5.25f), 5.0f, 1e-4f);
    delete t;
}

TEST(UIAnimation, StopTellsTheOwnerOnceAndAnEmptyAnimationReportsOnTheFirstTick) {
    auto* owner = new Owner();
    auto* animation = new UIAnimation();
    animation->owner = owner;
    auto* fade = new UIColorTimeLine();
    fade->mode = kTimelineLinear;
    fade->AddKey(Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    fade->AddKey(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 10.0f);
    fade->BindProperty(&owner->Colour());
    animation->AddColorTimeline(fade);
    UI_UpdateClock();
    animation->Play();
    EXPECT_FALSE(animation->IsFinished());
    animation->Stop();
    animation->Stop();
    EXPECT_EQ(owner->animations, 1);
    EXPECT_EQ(owner->Colour().Value().w, 1.0f) << "reset to the captured colour";
    // The animation owns the timelines added to it. It is deleted before the owner, whose colour
    // the fade is bound to.
    delete animation;
    EXPECT_TRUE(GetWidgetTree().colourTimelines.IsEmpty()) << "its timelines went with it";

    auto* bare = new UIAnimation();
    bare->owner = owner;
    bare->SetFinishNotify(true);
    bare->Play();
    UpdateWidgets();
    UpdateWidgets();
    // One notice came from Stop above and one from the first tick here; the second tick adds none.
    EXPECT_EQ(owner->animations, 2) << "reported once";
    delete bare;
    delete owner;
}

TEST(UIAnimation, FinishNoticesFollowTheLoopingTimelines) {
    UIAnimation animation;
    auto* looping = new UIColorTimeLine();
    looping->loop = 1;
    auto* once = new UIVec3TimeLine();
    animation.AddColorTimeline(looping);
    animation.AddVector3Timeline(once);
    // The request reaches the timelines one by one, and the looping one is passed over. As that
    // one cannot end, the animation as a whole cannot either, so its own notify stays 0.
    animation.SetFinishNotify(true);
    EXPECT_EQ(animation.notify, 0) << "a looping timeline never ends";
    EXPECT_EQ(once->endFlag, 1);
    EXPECT_EQ(looping->endFlag, 0);
    EXPECT_FALSE(animation.RefreshFinishNotify());
    animation.SetFinishNotify(false);
    EXPECT_EQ(once->endFlag, 0);
}

TEST(UIAnimation, AWidgetPlaysItsStateAnimationsAndItsCopyDrivesItsOwnProperties) {
    UIWidgetBase from, to;
    auto* select = new UIAnimation();
    auto* grow = new UIVec3TimeLine();
    grow->mode = kTimelineLinear;
    grow->AddKey(Vector3(1.0f, 1.0f, 0.0f), 0.0f);
    grow->AddKey(Vector3(2.0f, 2.0f, 0.0f), 1.0f);
    grow->BindProperty(&from.Size());
    select->AddVector3Timeline(grow);
    from.SetStateAnimation(UIStateAnimation::kSelect, select);
    ClockAt(0.0f);
    from.Select();
    EXPECT_EQ(select->stopped, 0) << "played";
    // The copy gets its own select animation, with the size binding moved to the target's matching
    // property. A binding left as it was would drive the source's size from both animations.
    from.CopyPropertiesTo(&to);
    UIAnimation* copy = to.GetStateAnimation(UIStateAnimation::kSelect);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, select);
    ClockAt(0.0f);
    to.Select();
    ClockAt(0.5f);
    for (auto* node = GetWidgetTree().vec3Timelines.Head(); node != nullptr; node = node->next) node->value->Update();
    EXPECT_NEAR(to.Size().Value().x, 1.5f, 1e-4f) << "the copy drives the target's size";
    EXPECT_NEAR(from.Size().Value().x, 1.5f, 1e-4f);
    // Select captured the default size 0 before the first key could put 1 there, so 0 is what
    // stopping restores.
    from.Deselect();
    EXPECT_EQ(from.Size().Value().x, 0.0f) << "the unfinished select animation stopped and reset";
}

}  // namespace
