// The enemy animation driver: requests played, re-played, stopped, held and
// released per processor, the playback rate from the default and the list
// entry's speed, the alignment's duration, the clock advance and its factor,
// the five-processor limit and the paired alignment's two steps.
#include "ai/enemy_anim_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/built_animation.h"
#include "datagen/animation_writer.h"
#include "datagen/demo_enemy.h"
#include "instance/record/instance.h"

namespace {

// Every entry of every object's animation list plays this animation.
const AnimationData* g_turn = nullptr;
// Ignores the object and the index, so each list entry resolves to the same animation. The tests
// therefore tell requests apart by the driver's own record and by the rate, never by what is heard
// from the clip.
const AnimationData* TurnFor(const void*, uint16_t) { return g_turn; }
// An instance without an object yields null instead of being dereferenced.
const void* ObjectOf(const Instance* instance) { return instance->object != nullptr ? instance->object->objectData : nullptr; }

class EnemyAnimDriverTest : public ::testing::Test {
protected:
    // The old hooks are saved before the copy is changed, so TearDown can put them back. g_turn is
    // set before the lookup that returns it is installed.
    void SetUp() override {
        m_hooks = ANIM_GetInstanceHooks();
        AnimInstanceHooks hooks = m_hooks;
        g_turn = turn.Data();
        hooks.getObjectAnim = &TurnFor;
        hooks.instanceObject = &ObjectOf;
        ANIM_SetInstanceHooks(hooks);
        enemy.instance->anim = AnimComponent::Create(2, enemy.instance);
        ASSERT_NE(enemy.instance->anim, nullptr);
        // This puts the animation on the tracks without going through the driver, whose own record
        // still says that nothing plays. A stop on processor 1 therefore does nothing until a
        // request has been played there.
        for (int32_t n = 0; n < 2; ++n) Processor(n).SetAnimationDirect(turn.Data(), 0, nullptr, AnimEventList{});
        // With the stamp at the present time, the first Update sees no elapsed time unless the
        // test moves the clock itself.
        Driver().lastUpdate = g_enemyTime;
        m_start = g_enemyTime;
    }
    // The component is destroyed and its pointer cleared while the enemy member still exists. The
    // clock and the hooks are global, so a value left behind would leak into the next test.
    void TearDown() override {
        AnimComponent::Destroy(enemy.instance->anim);
        enemy.instance->anim = nullptr;
        g_enemyTime = m_start;
        ANIM_SetInstanceHooks(m_hooks);
        g_turn = nullptr;
    }
    EnemyAnimDriver& Driver() { return enemy.block->animDriver; }
    AnimProcessor& Processor(int32_t n) { return enemy.instance->anim->processors[n]; }
    // Writes the pending request straight into the driver's record, and nothing plays until the
    // next Update. A rate of -1 asks for the default playback rate.
    void Request(int32_t n, int16_t animation, float rate = -1.0f) {
        Driver().processors[n].pending = EnemyAnimDriver::Request{kAnimPlayEntry, animation};
        Driver().processors[n].rate = rate;
    }
    // Entry 0 is the one the tests request, so a change of its speed shows in the next playback
    // rate. The cast is needed because the definition hands its list out as const.
    ObjectAnimEntry& Entry() {
        return const_cast<ObjectAnimEntry&>(object.Definition()->anims.Get()[0]);
    }

    BuiltAnimation turn{datagen::DemoTurnAnimation()};
    EnemyTestObject object{datagen::DemoEnemyDefinition()};
    // The comma expression prepares the instance pool before the enemy takes an instance from it.
    // Members are built in declaration order, so the object is ready before the enemy and outlives
    // it.
    EnemyTestInstance enemy{(INSTANCE_InitPool(), object)};
    GameTime m_start{};
    AnimInstanceHooks m_hooks;
    EnemyLineCapture capture;
};

TEST_F(EnemyAnimDriverTest, ARequestPlaysOnceAndAgainOnlyWithItsBit) {
    Request(0, 0);
    // Both event bytes start out nonzero, so the zeros checked below prove that starting an
    // animation clears them.
    Driver().eventBytes[0] = 3;
    enemy.block->animEventByte = 4;
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_EQ(Driver().processors[0].current.animation, 0);
    EXPECT_EQ(Driver().processors[0].pending.animation, -1);
    EXPECT_TRUE(Driver().flags & EnemyAnimDriver::kFlagStarted);
    EXPECT_EQ(Driver().eventBytes[0], 0);
    EXPECT_EQ(enemy.block->animEventByte, 0);
    EXPECT_FLOAT_EQ(Processor(0).GetPlaybackRate(), 1.0f) << "rate -1: the default";

    // The same request again: nothing, unless bit 0 asks to restart it.
    Driver().flags &= ~EnemyAnimDriver::kFlagStarted;
    // Animation 0 is already current, so this request is no change even though its rate differs.
    // It stays pending and the processor keeps its old rate.
    Request(0, 0, 3.0f);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FALSE(Driver().flags & EnemyAnimDriver::kFlagStarted);
    EXPECT_EQ(Driver().processors[0].pending.animation, 0) << "still waiting";
    // Bit n belongs to processor n. Together with a pending request it means restart, and without
    // one it means stop. The request left waiting above is the one that now starts, which is why
    // the rate becomes 3.0.
    Driver().Set(0);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_TRUE(Driver().flags & EnemyAnimDriver::kFlagStarted);
    EXPECT_FLOAT_EQ(Processor(0).GetPlaybackRate(), 3.0f) << "speed 1.0 keeps the rate";
    EXPECT_FALSE(Driver().Test(0)) << "bit n lives one frame";

    // The entry's speed scales the rate of a list entry.
    Entry().speed = 0.5f;
    Request(0, 0, 3.0f);
    // Without the bit the request would wait again, since animation 0 is still current. With it
    // the rate is 3.0 * 0.5 = 1.5.
    Driver().Set(0);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FLOAT_EQ(Processor(0).GetPlaybackRate(), 1.5f);
    Entry().speed = 1.0f;
}

TEST_F(EnemyAnimDriverTest, StopsHoldTheProcessorUntilAReleaseUnlessReleasedAtOnce) {
    // Nothing plays on processor 1: a stop does nothing.
    Driver().Set(1);
    Driver().Update(enemy.instance, 1.0f);
    // The held bit of processor n sits at kHeldShift + n, and its release bit at kReleaseShift +
    // n.
    EXPECT_FALSE(Driver().Test(EnemyAnimDriver::kHeldShift + 1));

    Request(1, 0);
    // The weight takes effect at once: current weight and target are both 0.75 and the rate is 0,
    // so there is no blend towards it.
    Driver().processors[1].weight = 0.75f;
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FLOAT_EQ(Processor(1).layerWeight, 0.75f);
    EXPECT_FLOAT_EQ(Processor(1).layerWeightTarget, 0.75f);
    EXPECT_FLOAT_EQ(Processor(1).layerWeightRate, 0.0f);
    // The stop: held, weights 0.
    Driver().Set(1);
    // No request is pending on processor 1 now, so its bit stops the animation instead of
    // restarting it.
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_TRUE(Driver().Test(EnemyAnimDriver::kHeldShift + 1));
    EXPECT_EQ(Driver().processors[1].current.animation, -1);
    EXPECT_TRUE(Processor(1).GetTrack(0)->flags & kAnimTrackHold);
    EXPECT_FLOAT_EQ(Processor(1).layerWeight, 0.0f);
    // The release in the next update lets the tracks go.
    Driver().Set(EnemyAnimDriver::kReleaseShift + 1);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FALSE(Driver().Test(EnemyAnimDriver::kHeldShift + 1));
    EXPECT_FALSE(Processor(1).GetTrack(0)->flags & kAnimTrackHold);
    EXPECT_FALSE(Driver().Test(EnemyAnimDriver::kReleaseShift + 1));

    // A stop with a release in the same frame never holds.
    Request(1, 0);
    // The stop left the current animation at -1, so the same request counts as new and plays
    // without its bit.
    Driver().Update(enemy.instance, 1.0f);
    Driver().Set(1);
    Driver().Set(EnemyAnimDriver::kReleaseShift + 1);
    // Stop and release are seen by the same Update, so the held bit and the tracks' hold flag are
    // both clear afterwards, yet the animation has still ended.
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FALSE(Driver().Test(EnemyAnimDriver::kHeldShift + 1));
    EXPECT_FALSE(Processor(1).GetTrack(0)->flags & kAnimTrackHold);
    EXPECT_EQ(Driver().processors[1].current.animation, -1);
}

TEST_F(EnemyAnimDriverTest, AlignmentsSyncAndParametersReachTheProcessor) {
    EnemyAnimDriver::Processor& p = Driver().processors[0];
    p.alignment.mode = 2;
    p.alignment.position = qel::Vector3(10.0f, 0.0f, 0.0f);
    p.alignment.time = 0.5f;
    p.parameters[1] = 0.25f;
    Request(0, 0);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_EQ(Processor(0).alignmentMode, 2);
    // The request's time is in frames and the processor's in units of a hundredth of a frame: 0.5
    // * 100 = 50.
    EXPECT_FLOAT_EQ(Processor(0).alignmentTargetTime, 50.0f) << "0.5 frames are 50 units";
    EXPECT_FLOAT_EQ(Processor(0).alignmentTargetTranslation.x, 10.0f);
    // Parameter 0 was never set in the driver's record, so the processor keeps its own 0.5; only
    // parameter 1 is written.
    EXPECT_FLOAT_EQ(Processor(0).blendParams[0], 0.5f) << "left as it was";
    EXPECT_FLOAT_EQ(Processor(0).blendParams[1], 0.25f);

    // Over the animation's length, and a reset.
    p.alignment.mode = 1;
    p.alignment.useAnimationLength = 1;
    // Alignment is handed over when an animation starts, so each new mode needs a restart of
    // animation 0 to reach the processor.
    Driver().Set(0);
    Request(0, 0);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_EQ(Processor(0).alignmentMode, 1);
    // The 0.5 frames set earlier are still in the record, but the animation's duration takes their
    // place.
    EXPECT_FLOAT_EQ(Processor(0).alignmentTargetTime, Processor(0).GetCurrentAnimDuration());
    p.alignment.mode = 0;
    Driver().Set(0);
    Request(0, 0);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_EQ(Processor(0).alignmentMode, 0);

    // The sync source's time becomes every track's, once.
    EnemyTestInstance source{object};
    source.instance->anim = AnimComponent::Create(1, source.instance);
    source.instance->anim->processors[0].SetAnimationDirect(turn.Data(), 0, nullptr, AnimEventList{});
    source.instance->anim->processors[0].SetTime(120.0f);
    p.syncSource.Set(source.instance);
    Driver().Set(0);
    Request(0, 0);
    // Factor 0 keeps the clock from adding to the copied time, so the track must show exactly 120.
    // The source is dropped after use, so a later start does not sync again.
    Driver().Update(enemy.instance, 0.0f);
    EXPECT_FLOAT_EQ(Processor(0).GetTrack(0)->time, 120.0f);
    EXPECT_EQ(p.syncSource.Get(), nullptr);
    // TearDown only destroys the fixture enemy's component, so this one is taken down by hand
    // before its instance goes.
    AnimComponent::Destroy(source.instance->anim);
    source.instance->anim = nullptr;
}

TEST_F(EnemyAnimDriverTest, TheClockAdvancesTheTracksTimesTheFactor) {
    Processor(0).SetTime(0.0f);
    // One whole frame after the stamp that SetUp took, which makes the delta 1.
    g_enemyTime.Add(1u);
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_FLOAT_EQ(Driver().lastDelta, 1.0f);
    const float advanced = Processor(0).GetTrack(0)->time;
    EXPECT_GT(advanced, 0.0f);
    // Factor 0 freezes the tracks; the stamp moves on all the same.
    g_enemyTime.Add(1u);
    Driver().Update(enemy.instance, 0.0f);
    EXPECT_FLOAT_EQ(Processor(0).GetTrack(0)->time, advanced);
    // If the stamp stood still during a freeze, the first update after it would jump by the whole
    // frozen time. The delta is stored before the factor is applied, so it reads 1 and not 0.
    EXPECT_EQ(Driver().lastUpdate.whole, g_enemyTime.whole);
    EXPECT_FLOAT_EQ(Driver().lastDelta, 1.0f);
}

TEST_F(EnemyAnimDriverTest, ProcessorsPastTheFifthAreNotDrivenAndSaidOnce) {
    // Six processors laid out by hand (a component makes five at most).
    std::vector<AnimProcessor> six(6);
    AnimComponent* own = enemy.instance->anim;
    // A copy with its processor array swapped for the six, so the real component stays untouched
    // and can be put back.
    AnimComponent wide = *own;
    wide.processors = six.data();
    wide.processorCount = 6;
    enemy.instance->anim = &wide;
    // Index 4 is the fifth processor, the last one driven.
    Driver().processors[4].pending = EnemyAnimDriver::Request{kAnimPlayEntry, 0};
    Driver().Update(enemy.instance, 1.0f);
    // The second update proves that the line about too many processors is written once and not
    // every frame.
    Driver().Update(enemy.instance, 1.0f);
    EXPECT_EQ(Driver().processors[4].current.animation, 0) << "the fifth is driven";
    const std::vector<std::string>& lines = EnemyLineCapture::Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("6 animation processors"), std::string::npos) << lines[0];
    // The copy and its array end with this test, and TearDown must destroy the component that was
    // really created.
    enemy.instance->anim = own;
}

TEST_F(EnemyAnimDriverTest, ThePairedAlignmentTakesBackItsLastStepUntilItsStampAndThenEnds) {
    EnemyAnimDriver::PairedAlignment& a = Driver().paired;
    a.pending = 1;
    // The stamp lies three frames ahead, so the first PrepareAlignment runs inside the alignment
    // and the second, after the clock moves by three, runs at its end.
    a.alignStamp = g_enemyTime;
    a.alignStamp.Add(3u);
    a.currentOffset = qel::Vector3(1.0f, 0.0f, 0.0f);
    a.currentOrientation = qel::kQuatIdentity;
    enemy.instance->position = qel::Vector3(5.0f, 0.0f, 0.0f);
    // Turns the pending alignment into an active one and subtracts the last offset: 5 - 1 = 4.
    Driver().PrepareAlignment(enemy.instance);
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(a.pending, 0);
    EXPECT_FLOAT_EQ(enemy.instance->position.x, 4.0f) << "the last frame's offset is taken back";
    // At the stamp nothing is taken back and the next step ends it.
    g_enemyTime.Add(3u);
    Driver().PrepareAlignment(enemy.instance);
    EXPECT_FLOAT_EQ(enemy.instance->position.x, 4.0f);
    // The stamp is reached, so this step clears the active mark and adds no further offset; x
    // stays 4.
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_EQ(a.active, 0);
    EXPECT_FLOAT_EQ(enemy.instance->position.x, 4.0f);
}

}  // namespace
