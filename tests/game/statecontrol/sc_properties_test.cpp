// The player's property functions and the playback-rate defaults: what a
// state coming into force does to the player, its agents and their
// processors.
#include "game/statecontrol/sc_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/limb_lock_controller.h"
#include "core/memory/allocator.h"
#include "camera/camera_manager.h"
#include "core/options/game_options.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/sc_agent_fixture.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_properties_generic.h"
#include "game/statecontrol/sc_body_activities.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "support/test_players.h"

namespace {

using SCProperties = SCAgentFixture;

// Each case starts from chosen copies and says what all three must hold afterwards. Bools and
// enumeration values 0 and 1 set the section directly. Value 5 takes the player's byte, and value
// 7 goes back to the agent's previous state; those rows give the two sources opposite values, so
// the result tells which one was read. The integer item ends false even though its value is 1 and
// the player's byte was set.
TEST_F(SCProperties, TheCriticalSectionTakesBoolsAndEnumerationsAndWritesAllThreeCopies) {
    struct Case {
        SCProperty item;
        bool previous, playerByte, expected;
    };
    const Case cases[] = {
        {Item(11, 2, 1), false, false, true},   {Item(11, 2, 0), true, true, false},
        {Item(11, 36, 1), false, false, true},  {Item(11, 36, 0), true, false, false},
        {Item(11, 36, 5), false, true, true},   {Item(11, 36, 5), true, false, false},
        {Item(11, 36, 7), true, false, true},   {Item(11, 17, 1), false, true, false},
    };
    for (const Case& c : cases) {
        agent->motion.previousCriticalSection = c.previous ? 1 : 0;
        agent->criticalSection = c.previous;
        player->criticalSectionByte = c.playerByte ? 1 : 0;
        // The row writes only at depth 0. A depth left over from a pass that came through another
        // agent would make every case here a no-op.
        agent->linkDepth = 0;   // as agent 0's own pass leaves it
        Apply(c.item);
        SCOPED_TRACE(testing::Message() << "type " << c.item.type << " value " << c.item.value);
        EXPECT_EQ(agent->criticalSection, c.expected);
        EXPECT_EQ(player->criticalSectionByte, c.expected ? 1 : 0);
        EXPECT_EQ(agent->motion.previousCriticalSection, c.expected ? 1 : 0);
    }
    EXPECT_EQ(upper->links[11].property, &SCPropFunction_Default) << "agent 0's property";
}

TEST_F(SCProperties, TheCriticalSectionIsLeftAloneWhenAMastersPassReachesIt) {
    Build({Item(11, 2, 1)}, {});
    EXPECT_TRUE(agent->criticalSection) << "agent 0's own pass";
    // Cleared by hand, so that a write during the upper agent's pass would show up as true.
    // Property 11 is still in force, as agent 0's own pass proves at the end by setting the
    // section again.
    agent->criticalSection = false;
    upper->ApplyProperties();   // reaches agent 0 at depth 1
    EXPECT_EQ(agent->linkDepth, 1);
    EXPECT_FALSE(agent->criticalSection);
    agent->ApplyProperties();
    EXPECT_TRUE(agent->criticalSection);
}

// Foot support is 0 for none, or 1 or 2. Value 19 swaps 1 and 2 and leaves 0 as it is, 15 and 16
// set 1 and 2, and 20 clears. Anything else also clears, but leaves a note that names the value.
TEST_F(SCProperties, FootSupportSetsSwapsAndClears) {
    struct Case {
        int32_t before, value, after;
    };
    const Case cases[] = {{0, 19, 0}, {1, 19, 2}, {2, 19, 1}, {0, 15, 1}, {1, 16, 2}, {2, 20, 0}};
    for (const Case& c : cases) {
        player->footSupport = c.before;
        Apply(Item(72, 36, static_cast<uint32_t>(c.value)));
        EXPECT_EQ(player->footSupport, c.after) << c.before << " with " << c.value;
    }
    EXPECT_EQ(Count("unhandled"), 0);
    // The support is set again before each unhandled item, because both must clear it as well as
    // log. The counts ask for exactly one note per value, which also shows that the handled values
    // above wrote none.
    player->footSupport = 2;
    Apply(Item(72, 36, 21));
    EXPECT_EQ(player->footSupport, 0);
    player->footSupport = 1;
    Apply(Item(72, 2, 1), upper);
    EXPECT_EQ(player->footSupport, 0) << "both agents; only enumerations count";
    EXPECT_EQ(Count("--- PSCPF_FootSetSupport unhandled property value (21) ---\n"), 1);
    EXPECT_EQ(Count("--- PSCPF_FootSetSupport unhandled property value (1) ---\n"), 1);
}

TEST_F(SCProperties, GravityFollowsBoolsAndTheOnOffValues) {
    // A true bool means no gravity, so the sense is inverted: true gives 0 and drops the action
    // flag, and false brings back -5.72443 and the flag.
    Apply(Item(302, 2, 1));
    EXPECT_EQ(player->gravity, 0.0f);
    EXPECT_EQ(player->actionFlags & Player::kActionGravity, 0u);
    Apply(Item(302, 2, 0));
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f);
    EXPECT_NE(player->actionFlags & Player::kActionGravity, 0u);
    Apply(Item(302, 36, 195));
    EXPECT_EQ(player->actionFlags & Player::kActionGravity, 0u);
    // Value 194 goes further than a true bool: it also sets the latch on the player and the
    // physics switch on the agent. That leaves the switch at 1 for the next item to work on.
    Apply(Item(302, 36, 194));
    EXPECT_EQ(player->gravity, 0.0f);
    EXPECT_EQ(player->noGravityLatch, 1);
    EXPECT_EQ(agent->motion.physicsSwitch, 1);
    // An unknown value still changes something. The switch that 194 left at 1 reads 0 afterwards,
    // so the row clears it before it looks at the value.
    Apply(Item(302, 36, 3));
    EXPECT_EQ(agent->motion.physicsSwitch, 0) << "cleared first";
    EXPECT_EQ(Count("--- PSCPF_PhysicsNoGravity unhandled property value (3) ---\n"), 1);
}

TEST_F(SCProperties, MotionResetTakesGravityFromPropertyThreeHundredTwoOrTheNormalOne) {
    // A gravity of 1 is neither of the two values the reset can give, so it shows whether the row
    // wrote at all. It is used again below for the false item.
    player->gravity = 1.0f;
    // The reset drops bit 0x10000 of the owner's flags and has to leave the other bits alone, here
    // 0x1.
    m_owner.flags = 0x10001;
    Apply(Item(307, 2, 1));
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f) << "no record of 302: the normal gravity";
    EXPECT_EQ(m_owner.flags, 0x1u);
    Apply(Item(307, 2, 1));
    // The two resets above both ran without a 302 record, yet together they may leave one note at
    // most.
    const int32_t notes = Count("PSCPF_ResetMotion without property 302");
    EXPECT_LE(notes, 1) << "said once";

    // With 302 in force the reset follows its value: true means no gravity, while 195 leads to the
    // normal one. Both properties are built into the state together because the reset looks the
    // value up and isn't handed it.
    Build({Item(302, 2, 1), Item(307, 2, 1)}, {});
    EXPECT_EQ(player->gravity, 0.0f);
    Build({Item(302, 36, 195), Item(307, 2, 1)}, {});
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f);
    player->gravity = 1.0f;
    Apply(Item(307, 2, 0));
    EXPECT_EQ(player->gravity, 1.0f) << "a false value resets nothing";
}

// Property 17 fades the layer out over a number of frames, so the rate is 1 divided by the frames:
// 4 gives 0.25. Zero and negative counts have no usable quotient and give rate 0. Property 61
// instead names the weight to reach.
TEST_F(SCProperties, LayerWeightsAndBlendFrames) {
    AnimProcessor* p = Processor();
    Apply(Item(17, 17, 0));
    EXPECT_EQ(p->layerWeightTarget, 0.0f);
    EXPECT_EQ(p->layerWeightRate, 0.0f) << "0 frames: rate 0, not infinity";
    Apply(Item(17, 17, 4), upper);
    EXPECT_FLOAT_EQ(Processor(1)->layerWeightRate, 0.25f);
    Apply(Item(17, 17, static_cast<uint32_t>(-3)));
    EXPECT_EQ(p->layerWeightRate, 0.0f);

    p->layerWeight = 0.2f;
    // With a rate of 0 the layer has none of its own, so the first item must supply one, 0.08. The
    // second item finds that 0.08 and changes only the target.
    p->layerWeightRate = 0.0f;
    Apply(Float(61, 2.0f));
    EXPECT_FLOAT_EQ(p->layerWeightTarget, 1.0f) << "capped at 1";
    EXPECT_FLOAT_EQ(p->layerWeightRate, 0.08f);
    Apply(Float(61, 0.5f));
    EXPECT_FLOAT_EQ(p->layerWeightTarget, 0.5f);
    EXPECT_FLOAT_EQ(p->layerWeightRate, 0.08f) << "the layer's own rate when it has one";
    // NaN, a negative weight and a bool are all refused, and the target of 0.5 from the last good
    // item stays. NaN needs a case of its own because every ordered comparison with it is false.
    for (const SCProperty& ignored : {Float(61, std::numeric_limits<float>::quiet_NaN()), Float(61, -1.0f),
                                      Item(61, 2, 1)}) {
        Apply(ignored);
        EXPECT_FLOAT_EQ(p->layerWeightTarget, 0.5f);
    }
}

TEST_F(SCProperties, StateFlagsCameraWordsAndMasks) {
    // The word starts with bits that a true 167 must wipe, since it stores 1 and doesn't just add
    // bit 0x1. A value of 0 or less is gentler: 0x7 becomes 0x6.
    player->stateFlags = 0x20006;
    Apply(Item(167, 2, 1));
    EXPECT_EQ(player->stateFlags, 1u) << "the whole word";
    player->stateFlags = 0x7;
    Apply(Item(167, 17, static_cast<uint32_t>(-1)));
    EXPECT_EQ(player->stateFlags, 0x6u) << "not above 0: only bit 0x1 clears";
    Apply(Item(213, 2, 1));
    EXPECT_EQ(player->stateFlags, 0x20006u);

    // An item of type 31 stores its value as it is, while an enumeration goes through the stick's
    // zone. The 17 stored here is the mark that value 41 must not disturb.
    Apply(Item(231, 31, 17));
    EXPECT_EQ(player->cameraWord, 17);
    Apply(Item(231, 36, 41));
    EXPECT_EQ(player->cameraWord, 17) << "only value 40 picks by zone";
    Apply(Item(231, 36, 40));
    EXPECT_EQ(player->cameraWord, 23) << "a stick along the facing is the forward zone";

    // The sign picks the mask and the size picks the bit, counted from 1. 3 sets bit 2 of the set
    // mask, 0x4, and -2 sets bit 1 of the clear mask, 0x2. Zero empties both.
    Apply(Item(332, 17, 3));
    Apply(Item(332, 17, static_cast<uint32_t>(-2)));
    EXPECT_EQ(agent->motion.setMask, 0x4u);
    EXPECT_EQ(agent->motion.clearMask, 0x2u);
    Apply(Item(332, 12, 0));
    EXPECT_EQ(agent->motion.setMask, 0x4u) << "other types do nothing";
    Apply(Item(332, 17, 0));
    EXPECT_EQ(agent->motion.setMask | agent->motion.clearMask, 0u);
    // Both masks are empty at this point, so any bit would show. 40 would mean bit 39, past the
    // end of a 32-bit word, where a plain shift is undefined in C++. The row therefore has to test
    // the range before it shifts.
    Apply(Item(332, 17, 40));
    Apply(Item(332, 17, static_cast<uint32_t>(-40)));
    EXPECT_EQ(agent->motion.setMask | agent->motion.clearMask, 0u) << "bits past the word are no bits";

    // Both checks compare the whole word: entering the override leaves nothing but its own flag,
    // and leaving it gives exactly 0x1.
    Apply(Item(303, 2, 1));
    EXPECT_EQ(player->actionFlags, Player::kActionPhysicsOverride);
    Apply(Item(303, 2, 0));
    EXPECT_EQ(player->actionFlags, 0x1u);
}

// Property 43 wins over 26 in either order, but only with a value that can be a rate: a bool under
// 43 leaves 26 in charge. An integer is converted, and 0 and NaN both end at the floor of 0.001,
// so playback never gets a zero or invalid rate.
TEST_F(SCProperties, PlaybackRatesPreferPropertyFortyThreeWhateverTheOrder) {
    struct Case {
        std::vector<SCProperty> items;
        float rate;
    };
    const Case cases[] = {
        {{Float(26, 2.0f)}, 2.0f},
        {{Float(26, 2.0f), Float(43, 3.0f)}, 3.0f},
        {{Float(43, 3.0f), Float(26, 2.0f)}, 3.0f},
        {{Item(43, 2, 1), Float(26, 2.0f)}, 2.0f},
        {{Item(26, 17, 4)}, 4.0f},
        {{Float(26, 0.0f)}, 0.001f},
        {{Float(26, std::numeric_limits<float>::quiet_NaN())}, 0.001f},
    };
    for (const Case& c : cases) {
        // Building the state runs the whole pass over its items, which is what lets the order of
        // 26 and 43 matter. The result has to reach both the processor and the one-shot rate.
        Build(c.items, {});
        EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), c.rate) << c.items.size() << " items, first " << c.items[0].id;
        EXPECT_FLOAT_EQ(agent->motion.oneShotRate, c.rate);
    }
    Apply(Item(26, 2, 0));
    EXPECT_EQ(agent->motion.oneShotRate, 0.0f) << "a false bool drops the one-shot rate";
    EXPECT_NE(agent->GetPropertyValue(26), nullptr);

    // Properties 59 and 60 feed neighbouring blend parameters of the agent they are built on, here
    // agent 1. The bool under 60 leaves its parameter at 0.5.
    Build({}, {Float(59, 0.75f), Item(60, 2, 1)});
    EXPECT_FLOAT_EQ(Processor(1)->blendParams[1], 0.75f);
    EXPECT_FLOAT_EQ(Processor(1)->blendParams[2], 0.5f) << "bools are ignored";
}

TEST_F(SCProperties, CombatOptionsAndTargetingFlags) {
    PlayerTargeting targeting;
    PlayerTargeting* const own = player->m_targeting;
    // A local targeting record takes the place of the player's own so that its flags start fresh.
    // The player's record is put back at the end.
    player->m_targeting = &targeting;
    struct Case {
        int16_t id;
        int32_t flag;
    };
    // Each case ties an option id to the targeting flag it drives. A true bool sets the flag
    // through agent 0; an integer 1 through the upper agent then clears it, which proves both that
    // the two agents carry the row and that anything but a bool counts as 0.
    for (const Case c : {Case{242, 19}, Case{244, 18}, Case{262, 13}, Case{269, 20}, Case{275, 23}, Case{277, 25},
                         Case{279, 26}}) {
        Apply(Item(c.id, 2, 1));
        EXPECT_TRUE(targeting.TestFlag(c.flag)) << c.id;
        Apply(Item(c.id, 17, 1), upper);
        EXPECT_FALSE(targeting.TestFlag(c.flag)) << c.id << ": v is a bool's byte, else 0";
    }
    Apply(Item(242, 2, 1));
    Apply(Item(242, 43, 0));
    EXPECT_TRUE(targeting.TestFlag(19)) << "type 43 keeps";
    upper->linkParent->links[242].propertyValue = nullptr;
    const SCProperty parentValue = Item(242, 2, 0);
    // The inheriting item carries a 1 itself, and flag 19 is on from the lines above. It can only
    // go off if the row takes the false value from the link parent instead.
    agent->links[242].propertyValue = &parentValue;
    Apply(Item(242, kSCPropertyTypeInherit, 1), upper);
    EXPECT_FALSE(targeting.TestFlag(19)) << "type 44: the link parent's value";
    Apply(Item(243, 2, 1));
    EXPECT_EQ(Count("does not recognize"), 0);
    // Handed straight to the function and not through the table, because only this way does id 250
    // reach its branch for unknown options. Item 243 before it is known and must leave no note.
    const SCProperty unknown = Item(250, 2, 1);
    PSCPF_SetCombatOptions(agent, &unknown);
    EXPECT_EQ(Count("PSCPF_SetCombatOptions does not recognize option 250.\n"), 1);

    Apply(Item(253, 2, 1));
    EXPECT_TRUE(targeting.TestFlag(15));
    // Neither marker carries a value for 253, so both leave the flag as it was. This differs from
    // 242 above, where the inherit marker fetches the parent's value.
    Apply(Item(253, 43, 0));
    Apply(Item(253, kSCPropertyTypeInherit, 0));
    EXPECT_TRUE(targeting.TestFlag(15)) << "markers keep the bit";
    // Set by hand first, so that the false 260 has something to clear.
    targeting.SetFlag(37, true);
    Apply(Item(260, 2, 0));
    EXPECT_FALSE(targeting.TestFlag(37));
    Apply(Item(340, 2, 1), upper);
    EXPECT_TRUE(targeting.TestFlag(3));
    Apply(Item(16, 17, 1));
    EXPECT_FALSE(targeting.TestFlag(16)) << "bool items only";
    Apply(Item(16, 2, 1), upper);
    EXPECT_TRUE(targeting.TestFlag(16));
    player->m_targeting = nullptr;
    Apply(Item(242, 2, 1));   // no targeting record: nothing to set
    player->m_targeting = own;
}

TEST_F(SCProperties, TheFloatOfPropertyThreeNineteenAndTheFootLockIdCheck) {
    // Floats and the two integer types are converted; a bool or an enumeration stores -1. The
    // cases run without a reset, so the -1 after the 3 shows that an unsuitable item is written as
    // -1 and doesn't merely keep the old number.
    const std::pair<SCProperty, float> cases[] = {
        {Float(319, 2.5f), 2.5f}, {Item(319, 17, 7), 7.0f}, {Item(319, 18, 3), 3.0f}, {Item(319, 2, 1), -1.0f},
        {Item(319, 36, 5), -1.0f}};
    for (const auto& [item, expected] : cases) {
        Apply(item);
        EXPECT_FLOAT_EQ(player->stateFloat319, expected) << item.type;
    }
    Build({Item(73, 2, 1)}, {});
    EXPECT_EQ(Count("PSCPF_FootLockSystem"), 0);
    // Property 73 passes through the state without a note. An item with another id is then given
    // to the function directly, since it checks the id itself.
    const SCProperty other = Item(78, 2, 1);
    PSCPF_FootLockSystem(agent, &other);
    EXPECT_EQ(Count("--- PSCPF_FootLockSystem unhandled property (78) ---\n"), 1);
}

constexpr float kPi = 3.14159265f;

// The values come in groups of four: 26 to 29 start from the facing, 30 to 33 from the stick and
// 34 to 37 from the movement. Within the facing and movement groups the turns are none, half, a
// quarter left and a quarter right, that is 0, +pi, +pi/2 and -pi/2.
TEST_F(SCProperties, AttachHeadingsTurnFromTheFacingTheStickOrTheMovement) {
    m_owner.rotation.z = 1.0f;   // facing
    player->m_stateControl->moveStick.wantedHeading = 7.0f;   // the stick's heading, past a full turn
    player->moveVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);   // no move: the movement heading is the facing
    struct Case {
        uint32_t value;
        float heading;
    };
    // The stick's group doesn't follow that pattern. Value 30 hands on the raw 7.0, while 31 to 33
    // give the same heading brought back by one turn, 7.0 - 2pi or about 0.717, with no half or
    // quarter turn added.
    const Case cases[] = {
        {26, 1.0f},           {27, 1.0f + kPi},     {28, 1.0f + kPi / 2}, {29, 1.0f - kPi / 2},
        {30, 7.0f},           {31, 7.0f - 2 * kPi}, {32, 7.0f - 2 * kPi}, {33, 7.0f - 2 * kPi},
        {34, 1.0f},           {35, 1.0f + kPi},     {36, 1.0f + kPi / 2}, {37, 1.0f - kPi / 2},
    };
    for (const Case& c : cases) {
        // A heading that none of the cases can produce, so a value that stored nothing would fail
        // the check.
        player->m_jumpTarget.heading = -9.0f;
        Apply(Item(168, 36, c.value));
        EXPECT_NEAR(player->m_jumpTarget.heading, c.heading, 1e-5f) << "value " << c.value;
    }
    // A moving player: 34-37 follow its move direction laid flat (along +x
    // and up a slope: yaw of +x), not its velocity.
    player->moveVector = qel::Vector4(0.8f, 0.0f, 0.6f, 0.0f);
    // The velocity points along +y while the move points along +x, so a row that used the velocity
    // would give a heading a quarter turn off.
    m_owner.motion[kInstanceMotionVelocity + 1] = 5.0f;
    const float m = qel::Vector3ToYaw(qel::Vector3(1.0f, 0.0f, 0.0f));
    Apply(Item(172, 36, 35));
    EXPECT_NEAR(player->m_jumpTarget2.heading, m + kPi, 1e-5f) << "172 turns the second record";
    // The first record still holds the result of the loop's last case, value 37, which makes it a
    // good witness for both this check and the next one.
    EXPECT_NEAR(player->m_jumpTarget.heading, 1.0f - kPi / 2, 1e-5f) << "the first is left alone";
    Apply(Item(168, 17, 26));
    EXPECT_NEAR(player->m_jumpTarget.heading, 1.0f - kPi / 2, 1e-5f) << "other types set nothing";
}

// Tests for snapping along a markup item. The items belong to this fixture's own manager, so the
// player's support pointers are cleared before the base class tears down. The member Item hides
// the free function of that name, which is why property items are written ::Item in these tests.
class SupportSnap : public SCProperties {
protected:
    // An item through the given points, made by the test's markup manager.
    MarkupItem* Item(std::initializer_list<qel::Vector3> points) {
        // The manager builds its own item from the record and doesn't hand it back. It is found by
        // walking the used list for the item whose shape is this record; null means that none was
        // made, which is why callers assert on it.
        MarkupRecord* record = m_records.One(0, points);
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        for (MarkupItem* i = m_manager->FirstUsed(); i != nullptr; i = i->next)
            if (i->shape == record) return i;
        return nullptr;
    }
    void TearDown() override {
        player->m_support = nullptr;
        player->pendingSupport = nullptr;
        SCProperties::TearDown();
    }
    // The defaults, 36 and 29, are the forward step.
    void Snap(int16_t type = 36, uint32_t value = 29) { Apply(::Item(106, type, value)); }

    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

// A support position counts in segments, so 0.3 is thirty percent along segment 0. The forward
// step to 0.4 stays inside it, and the snap then settles at 0.5, which on a segment from x = 0 to
// x = 100 is the point x = 50.
TEST_F(SupportSnap, AShortSegmentTakesItsMidpointAndTheSupportFrameFollowsIt) {
    MarkupItem* line = Item({{0, 0, 0}, {100, 0, 0}});
    ASSERT_NE(line, nullptr);
    player->m_support = line;
    player->supportPosition = 0.3f;
    m_owner.position = qel::Vector3(10, -5, 0);   // nearer the segment's start
    // The snap is a one-time request: the global is raised here and must read 0 once the row has
    // handled it.
    g_playerSupportSnap = 1;
    Snap();
    EXPECT_EQ(player->m_support, line);
    EXPECT_EQ(player->pendingSupport, nullptr);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.5f) << "the nearer end, then +0.5";
    EXPECT_FLOAT_EQ(player->attachPoint.x, 50.0f);
    EXPECT_FLOAT_EQ(player->attachPoint.y, 0.0f);
    // (E - S) x up for a segment along +x points along -y; the side along +x.
    EXPECT_NEAR(player->supportNormal.y, -1.0f, 1e-6f);
    EXPECT_NEAR(player->supportSide.x, 1.0f, 1e-6f);
    // The heading difference is the yaw against the support normal minus the yaw along the side.
    // The normal points along -y, so its opposite, +y, goes into the sum.
    const float expected = qel::Vector3ToYaw(qel::Vector3(0, 1, 0)) - qel::Vector3ToYaw(qel::Vector3(1, 0, 0));
    EXPECT_NEAR(player->supportHeadingDifference, expected, 1e-6f);
    EXPECT_EQ(g_playerSupportSnap, 0);
}

// For a segment straight up, the cross product with the up axis is zero, and normalizing it would
// divide by zero. The row must notice this and leave the normal, the side and the heading
// difference as they were stored.
TEST_F(SupportSnap, AVerticalSegmentKeepsTheStoredFrame) {
    MarkupItem* pole = Item({{0, 0, 0}, {0, 0, 100}});
    ASSERT_NE(pole, nullptr);
    player->m_support = pole;
    player->supportPosition = 0.5f;
    // The three stored values are set by hand so that keeping them can be told apart from
    // computing them anew or clearing them.
    player->supportNormal = qel::Vector4(0, 1, 0, 0);
    player->supportSide = qel::Vector4(1, 0, 0, 0);
    player->supportHeadingDifference = 0.25f;
    Snap(2, 1);   // any item but 36/29 steps back
    EXPECT_FALSE(std::isnan(player->supportPosition));
    EXPECT_EQ(player->supportNormal.y, 1.0f);
    EXPECT_EQ(player->supportSide.x, 1.0f);
    EXPECT_EQ(player->supportHeadingDifference, 0.25f);
}

TEST_F(SupportSnap, PastAnEndTheSnapMovesOntoThePendingItemAndWithoutItemsNothingHappens) {
    MarkupItem* first = Item({{0, 0, 0}, {100, 0, 0}});
    MarkupItem* next = Item({{100, 0, 0}, {200, 0, 0}, {300, 0, 0}});
    player->m_support = first;
    player->pendingSupport = next;
    // 0.95 + 0.1 = 1.05 lies past the end of an item with one segment, so the pending item takes
    // over and its slot is emptied. The owner at x = 110 is then nearer to x = 100 than to x =
    // 200, so the snap lands in the new item's first half turned midpoint, 0.5.
    player->supportPosition = 0.95f;   // + 0.1 passes the one segment's end
    m_owner.position = qel::Vector3(110, 0, 0);
    Snap();
    EXPECT_EQ(player->m_support, next);
    EXPECT_EQ(player->pendingSupport, nullptr);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.5f) << "segment 0 of the next item, nearer its start";

    player->m_support = first;
    player->pendingSupport = next;
    player->supportPosition = 0.05f;   // - 0.1 passes the start: the pending item's end
    m_owner.position = qel::Vector3(290, 0, 0);
    Snap(36, 28);
    EXPECT_EQ(player->m_support, next);
    EXPECT_FLOAT_EQ(player->supportPosition, 2.5f) << "the last segment's midpoint";

    // With neither a support nor a pending item the position must stay at 0.7. A step would have
    // made it 0.8 and a snap 0.5.
    player->m_support = nullptr;
    player->pendingSupport = nullptr;
    player->supportPosition = 0.7f;
    Snap();
    EXPECT_EQ(player->supportPosition, 0.7f);
}

TEST_F(SupportSnap, TheHangOffsetComesFromTheValueOrTheMarkupShape) {
    // Two different offsets let the result tell which entry was read: 12 for a level item, 30 for
    // the pole once flag 0x1000000 is set. The vertical pole without that flag gets 0.
    ObjectData()->hangOffsets[0] = 12.0f;
    ObjectData()->hangOffsets[1] = 30.0f;
    // A float is the offset itself and is taken unless negative. A bool gives no number, so a true
    // one goes by the shape of the player's markup item and changes nothing if there is none.
    Apply(::Float(247, 4.5f));
    EXPECT_FLOAT_EQ(player->hangOffset, 4.5f);
    Apply(::Float(247, -1.0f));
    EXPECT_FLOAT_EQ(player->hangOffset, 4.5f) << "negative values are no offset";
    Apply(::Item(247, 2, 1));
    EXPECT_FLOAT_EQ(player->hangOffset, 4.5f) << "a true bool without any markup item";

    MarkupItem* ledge = Item({{0, 0, 0}, {100, 0, 0}});
    MarkupItem* pole = Item({{0, 0, 0}, {0, 0, 100}});
    ledge->flags |= 1u << 25;   // only walkable and hangable kinds count as level
    pole->flags |= 1u << 25;
    // Only the stored item is set at first, so the ledge decides. Once the pole becomes the
    // support it goes before the ledge, although the ledge is still stored.
    player->storedMarkup = ledge;
    Apply(::Item(247, 2, 1));
    EXPECT_FLOAT_EQ(player->hangOffset, 12.0f) << "horizontal enough";
    player->m_support = pole;   // the support item comes first
    Apply(::Item(247, 2, 1));
    EXPECT_FLOAT_EQ(player->hangOffset, 0.0f);
    pole->flags |= 0x1000000;
    Apply(::Item(247, 2, 1));
    EXPECT_FLOAT_EQ(player->hangOffset, 30.0f);
    Apply(::Item(247, 2, 0));
    EXPECT_FLOAT_EQ(player->hangOffset, 30.0f) << "a false bool changes nothing";
    // With the stored item gone the lookup must still find the support, and once that is gone too
    // it returns null.
    player->storedMarkup = nullptr;
    EXPECT_EQ(PlayerSC_MarkupItem(player), pole);
    player->m_support = nullptr;
    EXPECT_EQ(PlayerSC_MarkupItem(player), nullptr);
}

// One table covers the rows that simply store a value in the player. Each case names the field
// through a small reader, and upperToo says whether the item is also applied through agent 1.
TEST_F(SCProperties, PlayerBytesWordsAndFlagsTakeTheirItems) {
    struct Case {
        SCProperty item;
        bool upperToo;
        std::function<int64_t(const Player&)> read;
        int64_t expected;
    };
    // Several rows treat a wrong type in their own way. An integer under 15, 205 or 227 stores 0,
    // and under 7 or 132 it stores 1 even when its value is 0. Narrow fields keep the low bits:
    // 0x12345 becomes 0x2345 in a word and 0x1FF becomes 0xFF in a byte.
    const Case cases[] = {
        {Item(15, 2, 1), true, [](const Player& p) { return p.stateByte15; }, 1},
        {Item(15, 17, 1), true, [](const Player& p) { return p.stateByte15; }, 0},
        {Item(54, 2, 1), false, [](const Player& p) { return p.stateByte54; }, 1},
        {Item(203, 17, 0x12345), true, [](const Player& p) { return p.stateWord203; }, 0x2345},
        {Item(205, 2, 1), true, [](const Player& p) { return p.stateWord205; }, 1},
        {Item(205, 17, 9), true, [](const Player& p) { return p.stateWord205; }, 0},
        {Item(306, 17, 77), false, [](const Player& p) { return p.stateWord306; }, 77},
        {Item(337, 17, 0x1FF), false, [](const Player& p) { return p.stateByte337; }, 0xFF},
        {Item(333, 17, 3), false, [](const Player& p) { return p.stateByte333; }, 3},
        {Item(7, 2, 0), false, [](const Player& p) { return p.flagByteA; }, 0},
        {Item(7, 17, 0), false, [](const Player& p) { return p.flagByteA; }, 1},
        {Item(112, 2, 1), false, [](const Player& p) { return p.flagByteB; }, 1},
        {Item(112, 17, 0), false, [](const Player& p) { return p.flagByteB; }, 0},
        {Item(132, 17, 0), false, [](const Player& p) { return p.flagByteB; }, 1},
        {Item(132, 2, 0), false, [](const Player& p) { return p.flagByteB; }, 0},
        {Item(166, 17, 4), false, [](const Player& p) { return p.stateCode; }, 4},
        {Item(166, 17, 0), false, [](const Player& p) { return p.stateCode; }, 0},
        {Item(171, 17, 19), false, [](const Player& p) { return p.secondStateCode * 100 + p.keptStateCode; }, 1919},
        {Item(227, 2, 1), false, [](const Player& p) { return p.stateFlagWord; }, 0x40},
        {Item(227, 17, 1), false, [](const Player& p) { return p.stateFlagWord; }, 0},
        {Item(176, 17, 0), false, [](const Player& p) { return p.facingMode; }, 0},
        {Item(176, 2, 0), false, [](const Player& p) { return p.facingMode; }, 5},
    };
    for (const Case& c : cases) {
        for (Agent* on : {agent, upper}) {
            if (on == upper && !c.upperToo) continue;
            Player& p = *player;
            // All the fields are reset before every item, so no case can pass on what an earlier
            // one stored. The facing mode starts at 5 because 0 is a result the table expects.
            p.stateByte15 = p.stateByte54 = p.stateByte333 = p.stateByte337 = p.flagByteA = p.flagByteB = 0;
            p.stateWord203 = p.stateWord205 = p.stateWord306 = 0;
            p.stateCode = p.secondStateCode = p.keptStateCode = 0;
            p.stateFlagWord = 0;
            p.facingMode = 5;
            Apply(c.item, on);
            EXPECT_EQ(c.read(p), c.expected) << "id " << c.item.id << " type " << c.item.type << " agent "
                                                 << (on == agent ? 0 : 1);
        }
    }
    // The cases that skip agent 1 do so because its table has no such row. For property 54 this is
    // checked directly: the link holds the default function.
    EXPECT_EQ(upper->links[54].property, &SCPropFunction_Default);
}

// Values 1 to 7 each pick one bit of word 0, counted down from 0x40, so 3 gives 0x40 >> 2 = 0x10.
// 8 sets all seven. 9 to 16 do the same for word 1, so 12 gives 0x08, and 17 fills word 2 at once.
TEST_F(SCProperties, TheGlobalMaskSetsOneBitAllSevenOrClears) {
    struct Case {
        uint32_t value;
        uint32_t words[3];
    };
    const Case cases[] = {
        {1, {0x40, 0, 0}}, {7, {0x01, 0, 0}}, {8, {0x7F, 0, 0}},  {9, {0, 0x40, 0}},
        {15, {0, 0x01, 0}}, {16, {0, 0x7F, 0}}, {17, {0, 0, 0x7F}}, {18, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The masks are global and bits gather from item to item, so each case needs an empty set
        // to show its own bits alone.
        g_globalMaskSet = GlobalMaskSet{};
        Apply(Item(331, 17, c.value));
        for (int32_t w = 0; w < 3; ++w) EXPECT_EQ(g_globalMaskSet.words[w], c.words[w]) << c.value << " word " << w;
    }
    Apply(Item(331, 17, 3));
    Apply(Item(331, 17, 12));
    EXPECT_EQ(g_globalMaskSet.words[0], 0x10u);
    EXPECT_EQ(g_globalMaskSet.words[1], 0x08u) << "bits gather";
    Apply(Item(331, 17, 0));
    EXPECT_EQ(g_globalMaskSet.words[0] | g_globalMaskSet.words[1] | g_globalMaskSet.words[2], 0u);
}

TEST_F(SCProperties, MarkupHoldOrientationSignedFloatAndMirrorFromSupport) {
    player->m_flags = 0x1;
    player->edgeBytes[0] = player->edgeBytes[1] = player->edgeBytes[2] = 7;
    // Property 159 is placed straight into the link table as the hold's kind, because 187 is
    // applied alone here and no state puts 159 in force. The link points at this local, so it is
    // emptied when the hold checks are done.
    const SCProperty holdKind = Item(159, 17, 1);
    agent->links[159].propertyValue = &holdKind;
    // A true hold adds 0xA00 to the flags, clears the first three edge bytes and sets the fourth.
    // The false one takes 0xA00 away again and sets the first byte. Bit 0x1 was there before and
    // has to survive both.
    Apply(Item(187, 2, 1));
    EXPECT_EQ(player->m_flags, 0xA01u);
    EXPECT_EQ(player->edgeBytes[0] | player->edgeBytes[1] | player->edgeBytes[2], 0);
    EXPECT_EQ(player->edgeBytes[3], 1);
    Apply(Item(187, 17, 0));
    EXPECT_EQ(player->m_flags, 0xA01u) << "bools only";
    Apply(Item(187, 2, 0));
    EXPECT_EQ(player->m_flags, 0x1u);
    EXPECT_EQ(player->edgeBytes[0], 1);
    agent->links[159].propertyValue = nullptr;

    // Each angle has its own nonzero value, so it can be seen that only x and y are levelled.
    m_owner.rotation = qel::Vector3(0.3f, -0.2f, 1.5f);
    Apply(Item(216, 2, 0));
    EXPECT_EQ(m_owner.rotation.x, 0.3f);
    Apply(Item(216, 2, 1));
    EXPECT_EQ(m_owner.rotation.x, 0.0f);
    EXPECT_EQ(m_owner.rotation.y, 0.0f);
    EXPECT_EQ(m_owner.rotation.z, 1.5f) << "the yaw stays";

    player->signedFloatSource = 2.5f;
    // 190 gives the source with its sign turned and 191 gives 0. Any other enumeration value, here
    // 5, passes the source through unchanged.
    for (const auto& [value, expected] : {std::pair{190u, -2.5f}, std::pair{191u, 0.0f}, std::pair{5u, 2.5f}}) {
        Apply(Item(224, 36, value));
        EXPECT_EQ(player->signedFloat, expected) << value;
    }

    AnimProcessor* p = Processor();
    struct Case {
        int16_t id;
        int32_t support;
        SCProperty item;
        bool before, mirrored;
    };
    // Property 5 mirrors on support 1 and unmirrors on support 2, and 6 does the reverse. With no
    // support the flag stays. A false bool does nothing, but an integer 0 works like a true bool.
    // Where a change is expected, the flag starts in the opposite state.
    const Case cases[] = {
        {5, 1, Item(5, 2, 1), false, true},   {5, 2, Item(5, 2, 1), true, false},
        {5, 1, Item(5, 2, 0), false, false},  {5, 0, Item(5, 2, 1), true, true},
        {5, 1, Item(5, 17, 0), false, true},  {6, 1, Item(6, 2, 1), true, false},
        {6, 2, Item(6, 2, 1), false, true},
    };
    for (const Case& c : cases) {
        player->footSupport = c.support;
        if (c.before)
            p->flags |= kAnimProcessorUseMarkerB;
        else
            p->flags &= ~kAnimProcessorUseMarkerB;
        Apply(c.item);
        EXPECT_EQ((p->flags & kAnimProcessorUseMarkerB) != 0, c.mirrored)
            << c.id << " support " << c.support << " type " << c.item.type;
    }
}

TEST_F(SCProperties, TheCameraWordByZoneIgnoresOtherEnumerations) {
    // Every stick angle falls in one of the four zones, so value 40 always
    // picks one; values other than 40 keep the word.
    player->cameraWord = 9;
    // 39 and 41 are the direct neighbours of 40, and 0 and 194 lie further off, so a range test in
    // place of an exact match would show. The word 9 was set by hand as the value to keep.
    for (uint32_t v : {0u, 39u, 41u, 194u}) {
        Apply(Item(231, 36, v));
        EXPECT_EQ(player->cameraWord, 9) << v;
    }
    Apply(Item(231, 17, 40));
    EXPECT_EQ(player->cameraWord, 9) << "an integer 40 is no enumeration";
}

TEST_F(SCProperties, CombatOptionsReachThePlayerTheInventoryAndTheTargetingWords) {
    // Options can end up in the player, the inventory or the targeting record. The last two are
    // replaced with locals here and given back at the end.
    PlayerTargeting targeting;
    Inventory inventory;
    PlayerTargeting* const ownTargeting = player->m_targeting;
    Inventory* const ownInventory = player->m_inventory;
    player->m_targeting = &targeting;
    player->m_inventory = &inventory;

    Apply(Item(245, 2, 1));
    EXPECT_EQ(player->combatByte245, 0) << "245 keeps the option's opposite";
    Apply(Item(245, 2, 0));
    EXPECT_EQ(player->combatByte245, 1);
    Apply(Item(249, 2, 1));
    EXPECT_EQ(player->combatByte249, 1);
    Apply(Item(248, 17, 0x1A7));
    EXPECT_EQ(inventory.optionByte, 0xA7) << "the value's first byte";
    // 271 writes the first mode word and 272 the second. Only an item of type 15 brings its own
    // value; every other type stores a fixed word, 2 for the first and 3 for the second, whatever
    // the item holds.
    Apply(Item(271, 15, 6));
    Apply(Item(272, 2, 1));
    EXPECT_EQ(targeting.modeWordA, 6);
    EXPECT_EQ(targeting.modeWordB, 3) << "not a mode value: the fixed word";
    Apply(Item(271, 17, 6));
    EXPECT_EQ(targeting.modeWordA, 2);

    // 276 restores the word only when it turns off.
    ObjectData()->combatWordDefault = 42;
    // 5 stands for a word changed during play and 42 for the default from the object data. The
    // first false item finds the option already off and keeps 5, and so does switching it on. Only
    // the step from on to off brings in 42, so the row has to remember its last state.
    player->combatWord276 = 5;
    Apply(Item(276, 2, 0));
    EXPECT_EQ(player->combatWord276, 5) << "already off";
    Apply(Item(276, 2, 1));
    EXPECT_EQ(player->combatWord276, 5);
    Apply(Item(276, 2, 0));
    EXPECT_EQ(player->combatWord276, 42);

    // The object data can veto the flag even for a true item. The same item is applied again with
    // the veto lifted, to show that nothing else held it back.
    ObjectData()->noTargetingFlag18 = 1;
    Apply(Item(244, 2, 1));
    EXPECT_FALSE(targeting.TestFlag(18)) << "the object data forbids flag 18";
    ObjectData()->noTargetingFlag18 = 0;
    Apply(Item(244, 2, 1));
    EXPECT_TRUE(targeting.TestFlag(18));

    Apply(Item(246, 17, 9), upper);
    EXPECT_EQ(targeting.optionWord, 9);
    Apply(Item(250, 17, 0xFFFFFFFFu));
    EXPECT_EQ(targeting.valueWord, 0xFFFFFFFFu);
    // 259 and 252 each own one bit of the same word: 0x1000, and then 0x800 beside it, which makes
    // 0x1800. Each must leave the other's bit alone.
    Apply(Item(259, 2, 1), upper);
    EXPECT_EQ(targeting.primaryCharge.flags, 0x1000u);
    Apply(Item(252, 2, 1));
    EXPECT_EQ(targeting.primaryCharge.flags, 0x1800u) << "no 252 in force: the item";
    // The item applied to agent 0 is true, but the false value in force on the upper body takes
    // its place, so 0x800 goes off and 0x1000 remains. The link points at a local and is emptied
    // right after.
    const SCProperty upperOff = Item(252, 2, 0);
    upper->links[252].propertyValue = &upperOff;
    Apply(Item(252, 2, 1));
    EXPECT_EQ(targeting.primaryCharge.flags, 0x1000u) << "the upper body's 252 in force wins";
    upper->links[252].propertyValue = nullptr;
    // One value fills the limits of both records, so neither can be left with an older number.
    Apply(Item(268, 17, 21));
    EXPECT_EQ(targeting.limits[0], 21);
    EXPECT_EQ(targeting.limits[1], 21) << "both records";
    Apply(Item(344, 2, 1), upper);
    EXPECT_EQ(inventory.noEquipOnSelect, 1);
    Apply(Item(344, 17, 1), upper);
    EXPECT_EQ(inventory.noEquipOnSelect, 0) << "0 for other types";
    EXPECT_EQ(Count("does not recognize"), 0);

    player->m_targeting = ownTargeting;
    player->m_inventory = ownInventory;
}

TEST_F(SCProperties, MirrorResyncStickHeadingScriptUnitsCameraCommandsHealthAndRates) {
    AnimProcessor* p1 = Processor(1);
    p1->flags &= ~kAnimProcessorUseMarkerB;
    // A pending mirror is applied once. The true bool copies the waiting value into the
    // processor's flag and clears the pending mark. When the value is then changed to 0 with
    // nothing pending, the flag must stay set.
    upper->motion.pendingMirror = 1;
    upper->motion.pendingMirrorValue = 1;
    Apply(Item(49, 17, 1), upper);
    EXPECT_EQ(upper->motion.pendingMirror, 1) << "bools only";
    Apply(Item(49, 2, 1), upper);
    EXPECT_NE(p1->flags & kAnimProcessorUseMarkerB, 0u) << "the agent's own processor";
    EXPECT_EQ(upper->motion.pendingMirror, 0);
    upper->motion.pendingMirrorValue = 0;
    Apply(Item(49, 2, 1), upper);
    EXPECT_NE(p1->flags & kAnimProcessorUseMarkerB, 0u) << "nothing pending";

    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // The stick's magnitude becomes the agent's move speed. The heading isn't compared with a
    // fixed number here, only with the range from 0 up to but not including a full turn.
    stick.magnitude = 0.6f;
    Apply(Item(161, 2, 1));
    EXPECT_FLOAT_EQ(agent->motion.moveSpeed, 0.6f);
    EXPECT_GE(stick.heldHeading[0], 0.0f);
    EXPECT_LT(stick.heldHeading[0], 2 * kPi);

    // Only type 33 names a script unit event, so the integer 9 leaves the 7 in place. -1 is
    // accepted like any other value of that type.
    for (const auto& [item, last] : {std::pair{Item(234, 33, 7), 7}, std::pair{Item(234, 17, 9), 7},
                                     std::pair{Item(234, 33, static_cast<uint32_t>(-1)), -1}}) {
        Apply(item, upper);
        EXPECT_EQ(upper->motion.lastScriptUnitEvent, last) << item.type << " " << item.value;
    }
    EXPECT_EQ(agent->motion.lastScriptUnitEvent, -1) << "remembered per agent";

    // A command asks the camera manager for a camera mode.
    CameraManager cameras;
    CameraManager* const ownCameras = player->m_cameraManager;
    player->m_cameraManager = &cameras;
    // The serial is changed only while the local camera manager is in use and is put back with the
    // rest below.
    const uint32_t savedSerial = player->m_instance->serial;
    player->m_instance->serial = 9;   // live, so the manager's handle to it resolves
    cameras.SetPlayerInstance(player->m_instance);
    // The combat mode set here is the witness for the next two items. Both ask for 14, and the
    // mode must stay: the first has the wrong type, and the second meets a player with state flag
    // 0x10.
    Apply(Item(295, 6, 12), upper);
    EXPECT_EQ(cameras.EffectiveMode(), kCameraModeCombat);
    Apply(Item(295, 17, 14));
    EXPECT_EQ(cameras.EffectiveMode(), kCameraModeCombat) << "type 6 only";
    player->stateFlags = 0x10;
    Apply(Item(295, 6, 14));
    EXPECT_EQ(cameras.EffectiveMode(), kCameraModeCombat) << "a player with state flag 0x10 takes no commands";
    player->m_instance->serial = savedSerial;
    player->stateFlags = 0;
    player->m_cameraManager = ownCameras;

    qel::HealthComponent health;
    health.m_health = 37;
    m_owner.health = &health;
    // The option belongs to the whole program and not to the player, so its value is saved and put
    // back. It starts at 0, which none of the ignored items may change, and only the true bool
    // copies the owner's health of 37 into it.
    const float saved = GetGameOption(44);
    SetGameOption(44, 0.0f, false);
    for (const SCProperty& ignored : {Item(225, 2, 0), Item(225, 43, 1), Item(225, kSCPropertyTypeInherit, 1)}) {
        Apply(ignored, upper);
        EXPECT_EQ(GetGameOption(44), 0.0f) << ignored.type;
    }
    Apply(Item(225, 2, 1), upper);
    EXPECT_EQ(GetGameOption(44), 37.0f);
    SetGameOption(44, saved, false);
    m_owner.health = nullptr;

    // 190 and 191 each refuse a negative number and keep the 1.0 set beforehand. A bool under 190
    // is refused as well, so a state can't turn either float negative by mistake.
    g_scGlobalFloatA = 1.0f;
    Apply(Float(190, -2.0f));
    Apply(Item(190, 2, 1));
    EXPECT_EQ(g_scGlobalFloatA, 1.0f);
    Apply(Float(190, 3.0f));
    EXPECT_EQ(g_scGlobalFloatA, 3.0f);
    SetGlobalFloat(1.0f);
    Apply(Float(191, -0.5f));
    EXPECT_EQ(GetGlobalFloat(), 1.0f);
    Apply(Float(191, 0.25f));
    EXPECT_EQ(GetGlobalFloat(), 0.25f) << "191 reaches the camera code's float";
    Apply(Float(192, 0.5f));
    EXPECT_EQ(player->stateFloat192, 0.5f);

    // The rate starts from the item's own 2.0. A bool then has no rate to give, not even as a
    // zero, so the object data's default is stored.
    ObjectData()->stateRateDefault = 0.75f;
    Apply(Float(334, 2.0f));
    EXPECT_EQ(player->stateRate, 2.0f);
    Apply(Item(334, 2, 0));
    EXPECT_EQ(player->stateRate, 0.75f) << "a bool takes the object data's rate";
}

TEST_F(SCProperties, AFalseBoolReturnsTheFirstProcessorToItsBaseAnimation) {
    Instance* const own = player->m_instance;
    // The player's instance is the fixture's owner for this test only. The pointer is saved above
    // and put back at the end.
    player->m_instance = &m_owner;
    AnimProcessor* p = Processor();
    // The zero rate is the mark: a true bool and an integer 0 must both leave it, so neither
    // counts as a false bool. The last item goes through the upper agent and still changes the
    // player's first processor.
    p->layerWeightRate = 0.0f;
    Apply(Item(294, 2, 1));
    Apply(Item(294, 17, 0));
    EXPECT_EQ(p->layerWeightRate, 0.0f) << "only a false bool";
    Apply(Item(294, 2, 0), upper);
    EXPECT_FLOAT_EQ(p->layerWeightRate, 1.0f / 3.0f) << "the player's first processor, whichever agent";
    player->m_instance = own;
}

}  // namespace

// The cases run in order, each on what the last one left, and proxy and capsule must change
// together. Only a true bool disables them. The integer 1 isn't simply ignored: it puts collision
// back, which is why a disabling case stands before it.
TEST_F(SCProperties, Property308TakesTheOwnersProxyCapsuleOutOfCollisionAndPutsItBack) {
    EXPECT_EQ(agent->links[308].property, &SCPropertyFunction_ProxyCollision);
    EXPECT_EQ(upper->links[308].property, &SCPropertyFunction_ProxyCollision) << "a registry default: both agents";
    Geometry capsule;
    PhysicsProxy proxy;
    proxy.geometry = &capsule;
    m_owner.physicsProxy = &proxy;
    const struct {
        SCProperty item;
        uint8_t disabled, flags;
    } cases[] = {
        {Item(308, 2, 1), 1, 0},
        {Item(308, 2, 0), 0, kGeomFlagsFull},
        {Item(308, 2, 0x100), 0, kGeomFlagsFull},   // only the bool's low byte
        {Item(308, 2, 1), 1, 0},
        {Item(308, 17, 1), 0, kGeomFlagsFull},      // not a bool: the flag reads as clear
    };
    for (const auto& c : cases) {
        Apply(c.item);
        EXPECT_EQ(proxy.collisionDisabled, c.disabled) << c.item.type << "/" << c.item.value;
        EXPECT_EQ(capsule.GetFlags(), c.flags) << c.item.type << "/" << c.item.value;
    }
    // The proxy is a local, so it is unhooked from the owner here. The item that follows then
    // meets an owner without one.
    m_owner.physicsProxy = nullptr;
    Apply(Item(308, 2, 1));   // no proxy: nothing to switch
}

// Four controllers with lock codes 48, 49, 64 and 65 (release ids 55, 56,
// 57, 58), each held at a point its target callback gives.
class LimbLockProperties : public SCProperties {
protected:
    // The base fixture has to be set up first, since the controllers are built on the player's
    // instance. Controller number i sits in slot i with definition i, so the tests can use one
    // index for all three.
    void SetUp() override {
        SCProperties::SetUp();
        definitions = static_cast<PlayerLimbLockDefinition*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(PlayerLimbLockDefinition) * 4 + 64, qel::kMemTagMisc));
        // The block is cleared because only four fields of each lock are filled in below; whatever
        // else a definition holds then reads as zero and not as leftover memory.
        std::memset(definitions, 0, sizeof(PlayerLimbLockDefinition) * 4 + 64);
        const uint16_t codes[4] = {48, 49, 64, 65};
        for (int i = 0; i < 4; ++i) {
            definitions[i].lock.limb = i;
            definitions[i].lock.lockId = codes[i];
            definitions[i].lock.releaseId = static_cast<uint16_t>(55 + i);
            // Auto-activation is part of each definition, so putting a controller back on its own
            // definition also switches it on. The test of property 77 relies on this.
            definitions[i].lock.flags = kLimbLockEnabled | kLimbLockAutoActivate;
            controllers[i] = new qel::GenericLimbLockController(player->m_instance, &definitions[i].lock);
            // The callback has no captures, so it turns into a plain function pointer. It gives
            // every controller the same fixed target, which lets them lock without a real limb
            // position.
            controllers[i]->SetTargetCallback([](void*) { return qel::Vector3(1.0f, 2.0f, 3.0f); }, nullptr);
            pointers[i] = controllers[i];
        }
        player->m_limbLocks = pointers;
        player->m_limbLockCount = 4;
        player->m_limbLockDefinitions = definitions;
        for (int s = 0; s < 4; ++s) player->m_limbLockSlots[s] = controllers[s];
    }
    void TearDown() override {
        // The player's pointers are emptied before the controllers are deleted. The definitions
        // are freed after the controllers that were built on them, and the base class comes last,
        // as it still needs the player.
        player->m_limbLocks = nullptr;
        player->m_limbLockCount = 0;
        player->m_limbLockDefinitions = nullptr;
        for (auto*& slot : player->m_limbLockSlots) slot = nullptr;
        for (auto* c : controllers) delete c;
        qel::GetDefaultAllocator()->Free(definitions);
        SCProperties::TearDown();
    }
    // Each controller is made active before it is locked, since an inactive one takes no trigger.
    // The assertion ends only this helper if it fails; the calling test goes on.
    void LockAll() {
        for (auto* c : controllers) {
            c->Activate();
            c->Lock();
            ASSERT_TRUE(c->IsLocked());
        }
    }
    PlayerLimbLockDefinition* definitions = nullptr;
    qel::GenericLimbLockController* controllers[4] = {};
    qel::GenericLimbLockController* pointers[4] = {};
};

TEST_F(LimbLockProperties, TriggersAndReleasesReachTheirSlotsControllerUnlessTheItemIsAFalseBool) {
    struct Case {
        int16_t id;
        int slot;
    } cases[] = {{70, 0}, {71, 1}, {74, 2}, {75, 3}};
    for (const Case& c : cases) {
        // Every case starts with all four locked, so the loop below can show that exactly one was
        // released and that the other three kept their lock.
        LockAll();
        Apply(Item(c.id, 2, 0));
        EXPECT_TRUE(controllers[c.slot]->IsLocked()) << c.id << ": a false bool does nothing";
        Apply(Item(c.id, 2, 1));
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(controllers[s]->IsLocked(), s != c.slot) << c.id << " slot " << s;
    }
    // An inactive controller takes no trigger; an empty slot is skipped.
    LockAll();
    controllers[0]->Deactivate();
    player->m_limbLockSlots[1] = nullptr;
    // 70 goes to a controller that was switched off and 71 to an emptied slot. The test still
    // holds controller 1 itself, so it can see that the lock there survived.
    Apply(Item(70, 2, 1));
    Apply(Item(71, 2, 1));
    EXPECT_TRUE(controllers[1]->IsLocked());
}

TEST_F(LimbLockProperties, TheHandLockReleaseTakesFalseBoolsOnPropertySeventySixOnly) {
    LockAll();
    // This row is the reverse of the triggers above: a true bool leaves the locks alone and a
    // false one releases them. One item works on both hand slots, 2 and 3.
    Apply(Item(76, 2, 1));
    EXPECT_TRUE(controllers[2]->IsLocked());
    Apply(Item(76, 2, 0));
    EXPECT_FALSE(controllers[2]->IsLocked());
    EXPECT_FALSE(controllers[3]->IsLocked());
    EXPECT_TRUE(controllers[0]->IsLocked()) << "the feet are not hand slots";
    // Given straight to the function, which checks the id itself and leaves a note for any but 76.
    const SCProperty other = Item(80, 2, 0);
    PSCPF_HandLockSystem(agent, &other);
    EXPECT_EQ(Count("--- PSCPF_HandLockSystem unhandled property (80) ---\n"), 1);
}

TEST_F(LimbLockProperties, SetUpPropertiesChooseActiveControllersAndCacheTheSlots) {
    // 79 true: every controller off, no active slot left.
    Apply(Item(79, 2, 1));
    EXPECT_EQ(agent->motion.limbBytes[0], 0);
    EXPECT_EQ(agent->motion.limbBytes[1], 1);
    EXPECT_EQ(agent->motion.limbBytes[2], 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_FALSE(controllers[s]->IsActive());
        EXPECT_EQ(player->m_limbLockSlots[s], nullptr);
    }
    // One entry, then a list record with an index past the controllers.
    Apply(Item(78, kSCPropertyTypeLimbLockEntry, 2));
    EXPECT_EQ(player->m_limbLockSlots[2], controllers[2]);
    EXPECT_EQ(player->m_limbLockSlots[0], nullptr);
    // 16 bytes leave room for the count and three 4-byte entries. The item can hold only 32 bits,
    // so it names the list by its offset.
    auto* list = static_cast<SCLimbLockList*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    list->count = 3;
    // Index 99 lies far past the four controllers and has to be skipped without spoiling the two
    // good entries before it.
    const int32_t entries[3] = {0, 1, 99};
    std::memcpy(list->entries, entries, sizeof entries);
    Apply(Item(78, 40, qel::Ref32<SCLimbLockList>(list).Offset()));
    EXPECT_EQ(player->m_limbLockSlots[0], controllers[0]);
    EXPECT_EQ(player->m_limbLockSlots[1], controllers[1]);
    EXPECT_EQ(player->m_limbLockSlots[3], nullptr);
    qel::GetDefaultAllocator()->Free(list);
    // 79 false and 78 with a bool name no entries.
    Apply(Item(78, 2, 1));
    Apply(Item(79, 2, 0));
    EXPECT_FALSE(controllers[3]->IsActive());

    // 77: back on their own definitions (which activate), limb byte 0 set.
    agent->motion.limbBytes[1] = 1;
    // Limb byte 1 was set by hand just above so that its clearing can be seen. All four
    // controllers come on although the item names none, because their definitions activate by
    // themselves.
    Apply(Item(77, 2, 1));
    EXPECT_EQ(agent->motion.limbBytes[0], 1);
    EXPECT_EQ(agent->motion.limbBytes[1], 0);
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(controllers[s]->IsActive());
        EXPECT_EQ(player->m_limbLockSlots[s], controllers[s]);
    }
}

namespace {

TEST_F(LimbLockProperties, EnteringAStateSelectsPropertyEightysControllersAndLeavingItReappliesItsSettings) {
    // Entering: every controller off, then the one entry or the list named.
    Build({Item(80, kSCPropertyTypeLimbLockEntry, 1)}, {});
    // All four are switched on after the state is built, so the entry action has something to turn
    // off. Only then does a single active controller prove that it cleared the rest first.
    for (auto* c : controllers) c->Activate();
    PSCAF_E_LimbLock_Select(agent);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(controllers[s]->IsActive(), s == 1) << s;
    EXPECT_EQ(player->m_limbLockSlots[1], controllers[1]);
    EXPECT_EQ(player->m_limbLockSlots[0], nullptr);
    auto* list = static_cast<SCLimbLockList*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    list->count = 3;
    // A negative index must be refused just like one past the end, which leaves controllers 0 and
    // 3.
    const int32_t entries[3] = {0, 3, -4};
    std::memcpy(list->entries, entries, sizeof entries);
    Build({Item(80, 40, qel::Ref32<SCLimbLockList>(list).Offset())}, {});
    PSCAF_E_LimbLock_Select(agent);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(controllers[s]->IsActive(), s == 0 || s == 3) << s;
    qel::GetDefaultAllocator()->Free(list);
    // Without property 80 all stay off.
    Build({}, {});
    // Controllers 0 and 3 are still active from the list above, so this shows that the entry
    // action turns everything off even when there is nothing to select.
    PSCAF_E_LimbLock_Select(agent);
    for (auto* c : controllers) EXPECT_FALSE(c->IsActive());

    // Leaving: 79 always, 78 and 80 only while their flag is set.
    struct Case {
        const char* what;
        // The three flags are the agent's limb bytes. Byte 1 says that 78 is to be applied again
        // and byte 2 does the same for 80. With both set their controllers add up, 2 and 1, so
        // applying one doesn't switch off the other's.
        uint8_t flags[3];
        bool active[4];
    } cases[] = {
        {"no flags: 79 alone turns all off", {0, 0, 0}, {false, false, false, false}},
        {"78 in force", {0, 1, 0}, {false, false, true, false}},
        {"80 in force", {0, 0, 1}, {false, true, false, false}},
        {"both", {0, 1, 1}, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        Build({Item(79, 2, 1), Item(78, kSCPropertyTypeLimbLockEntry, 2), Item(80, kSCPropertyTypeLimbLockEntry, 1)},
              {});
        for (auto* controller : controllers) controller->Activate();
        // The flags are written only after the state is built, because building it applies 79 and
        // 78 and changes these same bytes. For the same reason the controllers are switched on
        // again just before.
        std::memcpy(agent->motion.limbBytes, c.flags, 3);
        PSCAF_X_LimbLock_Restore(agent);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(controllers[s]->IsActive(), c.active[s]) << c.what << " " << s;
    }
}

}  // namespace
