// The jump target search: what it commits, the activities and conditions
// that run it, free jumps and the vault's landing.
#include "game/traversal/jump_target_search_fixture.h"

#include "game/traversal/jump_search.h"

#include <gtest/gtest.h>

#include "anim/anim_state_graph.h"
#include "game/statecontrol/sc_markup_conditions.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/model/anim_graph_holder.h"
#include "game/statecontrol/sc_vault_squeeze.h"
#include "physics/multibody_system.h"

// The landing is worked out from the fixture's numbers: at 100 units along x per time unit the arc
// reaches the bar at x = 500 after 5, and y = 0 lies halfway between the bar's ends at -100 and
// 100, hence position 0.5.
TEST_F(JumpTargetSearch, ASearchCommitsTheLandingItFindsAndNamesItsDescriptor) {
    MarkupItem* bar = AddBar(500.0f);
    // SetUp already names kJump here, so the id is cleared first; otherwise the later check would
    // hold even if the search wrote nothing.
    player->m_jumpTargetId = 0;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    const MarkupAttachRecord& r = player->m_jumpTarget;
    EXPECT_EQ(r.item, bar);
    EXPECT_EQ(r.index, 0);
    EXPECT_NEAR(r.position, 0.5f, 1e-3f);
    EXPECT_NEAR(r.point.x, 500.0f, 1e-3f);
    EXPECT_NEAR(r.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(r.point.z, 60.0f, 1e-3f);
    EXPECT_NEAR(r.timeToTarget, 5.0f, 0.05f);
    EXPECT_FLOAT_EQ(r.arc.velocity.x, 100.0f);
    EXPECT_FLOAT_EQ(r.launchVector.x, 100.0f);
    EXPECT_FLOAT_EQ(r.launchVector.z, 30.0f);
    // A level landing ahead faces along the path.
    EXPECT_NEAR(r.heading, qel::Vector3ToYaw(Vector3(1, 0, 0)), 1e-4f);
    EXPECT_EQ(r.kind, kBarType);
    EXPECT_EQ(player->m_jumpTargetId, kJump);
    EXPECT_FALSE(JUMP_SearchScores().Count() == 0);
    // A search writes the record it is handed and leaves the other one alone.
    EXPECT_EQ(player->m_jumpTarget2.item, nullptr);

    // The same call with the second record must write the second id. The search picks the id field
    // from the record passed in, so a caller has to pass the player's own record and not a copy of
    // it.
    player->m_jumpTarget2Id = 0;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget2, kJump));
    EXPECT_EQ(player->m_jumpTarget2.item, bar);
    EXPECT_EQ(player->m_jumpTarget2Id, kJump);
}

// The probe returns the record's result word, not whether a landing was found. A committed landing
// leaves that word as it was, while a free jump sets it to 0, so the seeded 6 survives in one case
// and is lost in the other.
TEST_F(JumpTargetSearch, TheProbeOfDescriptor27GivesTheResultWordOfWhatItCommits) {
    player->m_jumpTarget.result = 6;
    EXPECT_EQ(MarkupJumpProbe27(player), 0) << "nothing to land on";
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(player->m_jumpTarget.result, 0) << "the free jump's frame starts its result afresh";
    // Seeded again because the free jump above has just zeroed it; without this the probe would
    // return 0 even with a bar to land on.
    player->m_jumpTarget.result = 6;
    MarkupItem* bar = AddBar(500.0f);
    EXPECT_EQ(MarkupJumpProbe27(player), 6);
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    // SetUp gives descriptor 27 the same launch as kJump, so the id is what shows which of the two
    // the probe used.
    EXPECT_EQ(player->m_jumpTargetId, 27);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.x, 100.0f);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.z, 30.0f);
    EXPECT_EQ(MarkupJumpProbe27(nullptr), 0);
}

// Case 0 passes when the probe's result is not positive and case 1 when it is. Both depend on the
// result word, so the tests seed it before the probe runs and choose its fate by whether there is
// a bar.
TEST_F(JumpTargetSearch, ConditionOneFiftyFiveAsksWhetherTheProbesResultIsPositiveOncePerPass) {
    player->m_jumpTarget.result = 6;
    EXPECT_TRUE(Test(155, 0)) << "nothing to land on: the probe gives 0";
    EXPECT_FALSE(Test(155, 1));
    MarkupItem* bar = AddBar(500.0f);
    player->m_jumpTarget.result = 6;   // the free jump's frame started it afresh
    EXPECT_TRUE(Test(155, 1)) << "a landing with result word 6";
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    EXPECT_FALSE(Test(155, 0));
    EXPECT_TRUE(Test(155, 0, kSCConditionNegate));
    EXPECT_FALSE(Test(155, 5)) << "other cases answer the negate bit";
    EXPECT_TRUE(Test(155, 5, kSCConditionNegate));
    // Within one pass the probe runs once: a second read keeps the answer.
    const SCCondition item{0, 155, 1, 0, 0};
    // Advancing the stamp opens a new pass, so the first direct call runs the probe instead of
    // reusing an answer kept in the link's scratch.
    ++agent->stamp;
    ASSERT_TRUE(agent->links[155].condition(agent, &agent->links[155].scratch, &item));
    // The landing would keep this -9, and a probe run again would answer that it is not positive.
    // A second true therefore has to come from the answer stored for this stamp.
    player->m_jumpTarget.result = -9;
    EXPECT_TRUE(agent->links[155].condition(agent, &agent->links[155].scratch, &item));
}

// The condition needs all of these together: an attached item, a position close to a whole number,
// an animation graph, and a transition in that graph that message 30 would take. Each failing row
// of the table takes away one of them.
TEST_F(JumpTargetSearch, ConditionOneEightyNineAsksTheGraphsCheckOnAWholePositionOfTheAttachedItem) {
    MarkupItem* bar = AddBar(500.0f);
    AnimGraphHolder holder(instance);
    // A graph of two states whose first leaves on message 30.
    AnimStateData data{};
    AnimTransitionData leave{};
    leave.from = 0;
    leave.to = 1;
    leave.message = 30;
    auto* graph = new qel::AnimStateGraph(&holder.player, &data);
    graph->states.Append(CreateAnimPoseNode(&holder.player, false));
    graph->states.Append(CreateAnimPoseNode(&holder.player, false));
    // The transition keeps a pointer to the local leave data. That is why the loop below can
    // change the message for each case without building the graph again.
    graph->transitions.Append(new qel::AnimTransition{graph, graph->states[0], graph->states[1], &leave});
    graph->initial = graph->states[0];
    holder.player.root = graph;
    struct Case {
        const char* what;
        bool attached, withGraph;
        float position;
        int16_t message;
        bool passes;
    } cases[] = {
        {"on a whole position", true, true, 1.03f, 30, true},
        {"between rungs", true, true, 0.5f, 30, false},
        {"not attached", false, true, 1.0f, 30, false},
        {"no graph", true, false, 1.0f, 30, false},
        {"the graph leaves on another message", true, true, 1.0f, 31, false},
    };
    // Position 1.03 passes, so the whole-number test has a tolerance, while 0.5 falls outside it.
    // The last row changes the transition's message to 31, which shows that the condition asks
    // about 30 and not about just any way out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->m_support = c.attached ? bar : nullptr;
        player->supportPosition = c.position;
        instance->animGraph = c.withGraph ? &holder : nullptr;
        leave.message = c.message;
        EXPECT_EQ(Test(189, 0), c.passes);
        // Negation turns the whole answer round, including the cases that fail for want of an item
        // or a graph.
        EXPECT_EQ(Test(189, 0, kSCConditionNegate), !c.passes);
        EXPECT_EQ(graph->current, nullptr) << "the check takes no transition";
    }
    // The instance points at the local holder, so the pointer is cleared before the holder goes
    // out of scope and before the fixture tears down.
    instance->animGraph = nullptr;
    player->m_support = nullptr;
}

TEST_F(JumpTargetSearch, TheCheaperLandingWinsAndAnUnknownDescriptorFindsNothing) {
    AddBar(500.0f);
    // AddBar returns the first item of the manager's used list, so this relies on a newly added
    // bar going to the front. The time of 3 checked below (300 / 100) confirms that the winner is
    // the bar at 300.
    MarkupItem* nearer = AddBar(300.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nearer);
    EXPECT_NEAR(player->m_jumpTarget.timeToTarget, 3.0f, 0.05f);

    // Values no search would produce, to show that a lookup failing on descriptor 9 leaves the
    // record's point and the second id untouched.
    player->m_jumpTarget2.point = qel::Vector4(1, 2, 3, 4);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget2, 9));
    EXPECT_EQ(player->m_jumpTarget2.item, nullptr);
    EXPECT_FLOAT_EQ(player->m_jumpTarget2.point.y, 2.0f);
    EXPECT_EQ(player->m_jumpTarget2Id, kJump);
}

// The return value is false in all three cases, so it does not tell a caller whether the record
// was rewritten. That depends on the player's support and on the descriptor's flag: a free player
// gets a free jump, an attached one only when the flag allows it.
TEST_F(JumpTargetSearch, WithNothingToLandOnAFreePlayerJumpsFreelyAndAnAttachedOneKeepsItsRecord) {
    // The player hangs from a pole far behind (which the search leaves out).
    manager->AddMarkupRecords(records.One(9, {Vector3(-900, 0, 0), Vector3(-900, 0, 200)}), 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* pole = manager->FirstUsed();
    ASSERT_NE(pole, nullptr);
    struct Case {
        const char* name;
        bool attached;
        uint32_t flags;
        bool setUp;   // a free jump is set up in the record
    };
    const Case cases[] = {
        {"free", false, 0, true},
        {"attached", true, 0, false},
        {"attached, free jumps allowed", true, kJumpFreeWhenNothingFound, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_support = c.attached ? pole : nullptr;
        Descriptor()->flags = c.flags;
        player->m_jumpTarget.Init(instance);
        // The point, result and heading are given values a free jump would replace, so the checks
        // can tell a record that was set up from one that was kept.
        player->m_jumpTarget.point = qel::Vector4(1, 2, 3, 4);
        player->m_jumpTarget.result = 5;
        player->desiredHeading = 1.0f;
        // Nothing in the world meets the arc: set up, but no landing found.
        EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
        const MarkupAttachRecord& r = player->m_jumpTarget;
        EXPECT_EQ(r.item, nullptr);
        if (c.setUp) {
            // The arc's end after 20 time units, framed by the player's
            // heading: the frame starts afresh and the player turns to it.
            EXPECT_NEAR(r.point.x, 2000.0f, 1e-2f);
            // The height follows from the launch and gravity over the full 20 time units: 30 * 20
            // = 600, plus half of gravity times 20 squared, which is 400.
            EXPECT_NEAR(r.point.z, 600.0f + 0.5f * kJumpGravity * 400.0f, 1e-2f);
            EXPECT_NEAR(r.targetPoint.x, 2000.0f, 1e-2f);
            EXPECT_FLOAT_EQ(r.timeToTarget, 20.0f);
            EXPECT_FLOAT_EQ(r.launchVector.x, 100.0f);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.instance, instance) << "the record stays the player's";
            EXPECT_FLOAT_EQ(player->desiredHeading, instance->rotation.z);
        } else {
            // The attached player without the flag keeps the seeded point and result, so a failed
            // search does not disturb the record in use.
            EXPECT_FLOAT_EQ(r.point.x, 1.0f);
            EXPECT_EQ(r.result, 5);
        }
    }
}

// A free jump whose arc meets the world answers true, landing where it meets
// it; with its descriptor's record-support flag it keeps the record's
// linked instance.
TEST_F(JumpTargetSearch, AFreeJumpWhoseArcMeetsTheGroundLandsThereAndKeepsTheLinkedInstanceWhenAsked) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    // The arc is tested against the global world, so the test puts its own there and keeps the old
    // one to restore at the end.
    gMultibodySystem = world;
    // A floor 200 below the start, 400 thick.
    Geometry* floor = world->CreateGeometry();
    ASSERT_NE(floor, nullptr);
    // The box is centred at z = -400 and is 400 thick, so its top lies at -400 + 200 = -200. Its
    // 10000 width reaches x = 5000, well past the 2000 where the arc ends, so the arc cannot miss
    // it.
    floor->InitBox(Vector3(10000.0f, 10000.0f, 400.0f), Vector3(0.0f, 0.0f, -400.0f), qel::Quat());
    Instance carrier;
    carrier.serial = 9;
    struct Case {
        uint32_t flags;
        bool keepsLinked;
    } cases[] = {{0, false}, {kJumpUseRecordSupport, true}};
    for (const Case& k : cases) {
        Descriptor()->flags = k.flags;
        player->m_jumpTarget.Init(instance);
        // The linked instance and index are set after Init and before the search, since they are
        // what the flag decides about: without it the owner becomes null and the index -1, with it
        // both stay.
        player->m_jumpTarget.owner.Set(&carrier);
        player->m_jumpTarget.index = 3;
        ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump)) << k.flags;
        const MarkupAttachRecord& r = player->m_jumpTarget;
        // The search succeeds here with no item, because the landing is on world geometry and not
        // on markup. Callers must not take a null item to mean that the search failed.
        EXPECT_EQ(r.item, nullptr);
        EXPECT_NEAR(r.point.z, -200.0f, 1.0f) << "on the floor's top";
        EXPECT_LT(r.point.x, 2000.0f) << "short of the arc's end";
        EXPECT_EQ(r.owner.Get(), k.keepsLinked ? &carrier : nullptr) << k.flags;
        EXPECT_EQ(r.index, k.keepsLinked ? 3 : -1) << k.flags;
    }
    // The floor goes before the world that made it, and the global is restored before the world is
    // destroyed so that it does not point at a destroyed world.
    world->DestroyGeometry(floor);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpTargetSearch, EachSlotOfTheSearchActivityServesItsOwnCodes) {
    MarkupItem* bar = AddBar(500.0f);
    MarkupItem* other = AddBar(300.0f);
    // Being disabled keeps this bar out of the search although it is the nearer one. It can then
    // stand for a held target, and any search shows itself by replacing it with the other bar.
    other->flags |= kMarkupFlagDisabled;   // a target held already, never found
    using Fn = void (*)(Agent*);
    struct Case {
        const char* name;
        Fn fn;
        uint32_t code;
        bool held;   // the record holds a target already
        bool searches;
    };
    // The slots share one property but answer different codes: 62 searches on exit and not per
    // frame, while 67 does the reverse. Per frame, 67 searches again even with a target held, and
    // 68 searches only while the record is empty.
    const Case cases[] = {
        {"entry 60", &PSCAF_E_Markup_JumpTargetSearch, 60, false, true},
        {"entry 65", &PSCAF_E_Markup_JumpTargetSearch, 65, false, true},
        {"entry 63", &PSCAF_E_Markup_JumpTargetSearch, 63, false, false},
        {"start 66", &PSCAF_A_Markup_JumpTargetSearch, 66, false, true},
        {"start 62", &PSCAF_A_Markup_JumpTargetSearch, 62, false, false},
        {"start shared 70", &PSCAF_B_Markup_JumpTargetSearch, 70, false, true},
        {"start shared 64", &PSCAF_B_Markup_JumpTargetSearch, 64, false, false},
        {"exit 62", &PSCAF_X_Markup_JumpTargetSearch, 62, false, true},
        {"exit 67", &PSCAF_X_Markup_JumpTargetSearch, 67, false, false},
        {"per frame 67", &PSCAF_P_Markup_JumpTargetSearch, 67, true, true},
        {"per frame 62", &PSCAF_P_Markup_JumpTargetSearch, 62, false, false},
        {"per frame 68 without a target", &PSCAF_P_Markup_JumpTargetSearch, 68, false, true},
        {"per frame 68 with a target", &PSCAF_P_Markup_JumpTargetSearch, 68, true, false},
        {"per frame 61 with a target", &PSCAF_P_Markup_JumpTargetSearch, 61, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_used = 0;
        // The previous case's value is detached and its storage reused, so each case runs with
        // just its own code on property 128.
        agent->links[128].propertyValue = nullptr;
        Value(128, kTypeCode, c.code);
        player->m_jumpTarget.Init(instance);
        player->m_jumpTarget.item = c.held ? other : nullptr;
        c.fn(agent);
        // Finding the enabled bar is the sign that a search ran. Where none should run, the record
        // still holds what it was given: the disabled bar if held, otherwise null.
        EXPECT_EQ(player->m_jumpTarget.item == bar, c.searches);
        EXPECT_EQ(player->m_jumpTarget2.item, nullptr);
    }
}

// Property 128 drives the first record and 129 the second. A value counts only with the code type,
// so the same 67 stored with type 13 on 128 starts no search and the first record stays empty.
TEST_F(JumpTargetSearch, TheSecondPropertySearchesTheSecondRecordAndOnlyCodesOfTheirTypeCount) {
    MarkupItem* bar = AddBar(500.0f);
    Value(129, kTypeCode, 67);
    Value(128, 13, 67);   // an integer, not a code
    PSCAF_P_Markup_JumpTargetSearch(agent);
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(player->m_jumpTarget2.item, bar);

    // Bool 186 first records where the fall starts.
    instance->position.z = 7.0f;
    player->m_fallStartZ = 0.0f;
    player->m_fallOffset = 5.0f;
    // Property 129 is detached so that the next call works from 128 alone, now with a proper code.
    agent->links[129].propertyValue = nullptr;
    Value(128, kTypeCode, 63);
    PSCAF_A_Markup_JumpTargetSearch(agent);
    // Without bool 186 the activity still searches, as the item below shows, but leaves the fall
    // start as it was.
    EXPECT_FLOAT_EQ(player->m_fallStartZ, 0.0f);
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    Bool(186, true);
    PSCAF_A_Markup_JumpTargetSearch(agent);
    EXPECT_FLOAT_EQ(player->m_fallStartZ, 7.0f);
    EXPECT_FLOAT_EQ(player->m_fallOffset, 0.0f);
}

// Other tests call these functions directly and would pass with a wrongly wired table, so the
// wiring is checked here. Both enter slots share one function, while the two after-enter slots
// have their own.
TEST_F(JumpTargetSearch, TheActivitiesAreAgentZerosRows59And60) {
    const LinkEntry& search = agent->links[59];
    EXPECT_EQ(search.activities[kSCEnter], &PSCAF_E_Markup_JumpTargetSearch);
    EXPECT_EQ(search.activities[kSCEnterShared], &PSCAF_E_Markup_JumpTargetSearch);
    EXPECT_EQ(search.activities[kSCAfterEnter], &PSCAF_A_Markup_JumpTargetSearch);
    EXPECT_EQ(search.activities[kSCAfterEnterShared], &PSCAF_B_Markup_JumpTargetSearch);
    EXPECT_EQ(search.activities[kSCExit], &PSCAF_X_Markup_JumpTargetSearch);
    EXPECT_EQ(search.activities[kSCPerFrame], &PSCAF_P_Markup_JumpTargetSearch);
    EXPECT_EQ(agent->links[60].activities[kSCPerFrame], &PSCAF_P_Markup_JumpSearch62);
    EXPECT_EQ(agent->links[79].activities[kSCAfterEnter], &PSCAF_RecordFallStart);
}

TEST_F(JumpTargetSearch, TheJumpRowsResetTheLaunchBlendOnTheTargetAndTakeTheQueuedRecord) {
    // 2: the state's frame counter and the first record's launch start afresh.
    agent->motion.animEventCounter = -4;
    player->m_jumpTarget.launchVector = qel::Vector4(1, 2, 3, 0);
    // The rows are run through the agent's table, so this covers both the function and its place
    // in the table.
    agent->links[2].activities[kSCAfterEnter](agent);
    EXPECT_EQ(agent->motion.animEventCounter, 0);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.y, 0.0f);

    // 55: blend parameter 0 tells a jump with a target from one without.
    instance->anim = AnimComponent::Create(2, instance);
    AnimProcessor* body = instance->anim->GetProcessor(0);
    MarkupItem* bar = AddBar(500.0f);
    // Starting from 0.5 shows both writes: 1 when the record has no item, then 0 once it has one.
    body->blendParams[0] = 0.5f;
    agent->links[55].activities[kSCAfterEnter](agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 1.0f);
    player->m_jumpTarget.item = bar;
    agent->links[55].activities[kSCAfterEnter](agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    AnimComponent::Destroy(instance->anim);
    // Cleared along with the destroy, so the fixture's teardown does not meet a pointer to a
    // destroyed component.
    instance->anim = nullptr;

    // 78: the second record becomes the first, with its descriptor.
    player->m_jumpTarget2.item = nullptr;
    player->m_jumpTarget2.position = 2.5f;
    player->m_jumpTarget2Id = 11;
    agent->links[78].activities[kSCEnter](agent);
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.position, 2.5f);
    EXPECT_EQ(player->m_jumpTargetId, 11);
}

TEST_F(JumpTargetSearch, TheCommittedRecordKeepsTheDescriptorsHeightsAndTheClockAndTheSearchClearsTheJumpCounters) {
    MarkupItem* bar = AddBar(500.0f);
    // Descriptor returns a pointer into the player's own object data, so edits made through it are
    // what the next search by id reads.
    JumpDescriptor* d = Descriptor();
    d->launchYaw180[0] = 11;
    d->launchYaw180[1] = 12;
    d->launchYaw180[2] = 13;
    d->leadTime = 0.25f;
    // Non-zero counts, so that the clearing done by the search shows in the checks below.
    player->m_jumpCounters[1] = 4;
    player->m_jumpCounter16 = 2;
    const uint64_t savedClock = gGT.playTimeMicroseconds;
    gGT.playTimeMicroseconds = 7000000;
    const bool found = JUMP_SearchTargets(player, player->m_jumpTarget, kJump);
    // The clock is restored before the assertion, because a failed ASSERT returns from the test at
    // once and would leave the changed time for later tests.
    gGT.playTimeMicroseconds = savedClock;
    ASSERT_TRUE(found);
    const MarkupAttachRecord& r = player->m_jumpTarget;
    EXPECT_EQ(r.item, bar);
    EXPECT_EQ(r.allowedHeights[0], 11u);
    EXPECT_EQ(r.allowedHeights[2], 13u);
    // A bar is no box face: the descriptor's landing height.
    EXPECT_FLOAT_EQ(r.landingValues[0], 0.25f);
    EXPECT_FLOAT_EQ(r.landingValues[1], 0.0f);
    EXPECT_EQ(r.moving, 0);
    EXPECT_EQ(r.ownerId, 0u) << "a level's bar has no owner";
    // The record's time is in milliseconds: 7000000 microseconds / 1000 = 7000.
    EXPECT_EQ(r.ticks[0], 7000u);
    // The player keeps the launch (its frame) and the descriptor's lead as
    // its launch velocity and time; nothing carries it: no linked instance.
    EXPECT_FLOAT_EQ(player->m_launchVelocity.x, 100.0f);
    EXPECT_FLOAT_EQ(player->m_launchVelocity.z, 30.0f);
    EXPECT_FLOAT_EQ(player->m_launchTime, 0.25f);
    EXPECT_EQ(r.owner.Get(), nullptr);
    EXPECT_EQ(player->m_jumpCounters[1], 0);
    EXPECT_EQ(player->m_jumpCounter16, 0);

    // A search that finds nothing while attached keeps the record whole.
    MarkupAttachRecord before = player->m_jumpTarget;
    bar->flags = 0;
    // Support is what makes the failed search keep the record; a free player would have it
    // replaced by a free jump.
    player->m_support = bar;
    Validate(8, 0);   // type 8 fails every candidate
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.ticks[0], before.ticks[0]);
    EXPECT_EQ(player->m_jumpTarget.allowedHeights[1], before.allowedHeights[1]);
    player->m_support = nullptr;
}

// The vault searches with the descriptor its property 186 names (100 when
// absent): a landing found there becomes its target; a search that finds no
// item, or a descriptor the player lacks, leaves it going over.
TEST_F(JumpTargetSearch, TheVaultTakesTheLandingItsDescriptorFindsAsItsTarget) {
    struct Case {
        const char* what;
        bool bar;
        bool descriptorProperty;
        int32_t choice;
    } cases[] = {
        {"a bar ahead", true, true, kVaultToTarget},
        {"nothing to land on", false, true, kVaultOver},
        {"the default descriptor, which this player lacks", true, false, kVaultOver},
    };
    for (const Case& c : cases) {
        manager = std::make_unique<VQMarkupManager>();
        // Replacing the manager destroys the one the global points to, so the global must be set
        // again before any bar is added or search run.
        SetMarkupManager(manager.get());
        if (c.bar) AddBar(500.0f);
        // Properties of the previous case are removed from every link, so the last case really has
        // no 186 and falls back to the default descriptor.
        for (int32_t id = 0; id < kLinkCount; ++id) agent->links[id].propertyValue = nullptr;
        m_used = 0;
        if (c.descriptorProperty) Value(186, 36, kJump);
        // A fresh record for each case, so a choice or target left by the one before cannot pass
        // for this one's.
        agent->motion.vault = VaultRecord{};
        // In the second case the free player's search still sets up a free jump, but with no item
        // in it, and the vault goes over. In the third the bar is there, yet the player's data has
        // only descriptors 5 and 27, so nothing is searched.
        PSCAF_A_Vault_Choose(agent);
        const VaultRecord& v = agent->motion.vault;
        EXPECT_EQ(v.choice, c.choice) << c.what;
        if (c.choice != kVaultToTarget) continue;
        EXPECT_NEAR(v.target.x, 500.0f, 1e-3f) << c.what;
        EXPECT_NEAR(v.target.y, 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(v.target.z, 60.0f, 1e-3f) << c.what;
        EXPECT_EQ(v.mode, kVaultModeClear) << "no tuning: no classify rays";
    }
}

namespace {

// The record is filled directly from a hand-made candidate, without a search. This lets the
// owner's speed be set exactly and the launch vector and linked instance be passed in as wanted.
TEST_F(JumpTargetSearch, ACommittedLandingOnAMovingOwnerIsMarkedMovingAndKeepsTheOwnersId) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    Instance carrier;
    carrier.serial = 4105;
    // The serial and the unique id differ on purpose: the record's owner id must come out as 77,
    // the unique id.
    carrier.introUniqueID = 77;
    Body* body = world->CreateBody();
    ASSERT_NE(body, nullptr);
    carrier.rigidBody = body;
    manager->AddInstanceMarkup(&carrier, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1,
                               0xFFFFFFFFu);
    MarkupItem* ridden = manager->FirstUsed();
    // The moving mark is about the item's owner, so the item must belong to the carrier for the
    // speeds below to matter.
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(ridden));
    JumpQuery query;
    // The context points at the query, so the query has to outlive it.
    JumpRuleContext search = Search(query);
    JumpScore best;
    best.item = ridden;
    best.point = Vector3(0, 5, 0);
    struct Case {
        float speed;
        uint8_t moving;
    } cases[] = {{5.0f, 1}, {0.05f, 0}, {0.0f, 0}};
    // The mark follows the body's speed past a small threshold: 5 counts as moving, while 0.05 is
    // treated as standing still, just like 0.
    for (const Case& k : cases) {
        body->SetLinearVelocity(Vector3(k.speed, 0, 0));
        MarkupAttachRecord r;
        // A value that is neither 0 nor 1, so a result of 0 proves the field was written. The
        // owner is likewise set beforehand to show that passing no linked instance clears it.
        r.moving = 9;
        r.owner.Set(&carrier);
        JumpRecord_FillFromCandidate(r, best, search, Vector3(), nullptr);
        EXPECT_EQ(r.moving, k.moving) << k.speed;
        EXPECT_EQ(r.ownerId, 77u) << k.speed;
        EXPECT_EQ(r.item, ridden);
        EXPECT_EQ(r.owner.Get(), nullptr) << "no linked instance handed";
    }
    // The linked instance handed with the landing is the record's.
    qel::InstanceHandle linked;
    linked.Set(&carrier);
    MarkupAttachRecord r;
    JumpRecord_FillFromCandidate(r, best, search, Vector3(1, 2, 3), &linked);
    EXPECT_EQ(r.owner.Get(), &carrier);
    // The vector passed in becomes the player's launch velocity, here (1, 2, 3), so y is 2.
    EXPECT_FLOAT_EQ(player->m_launchVelocity.y, 2.0f);
    // The carrier is a local, so its markup leaves the manager and its list is freed while it
    // still exists; the fixture's manager outlives it.
    manager->RemoveInstanceMarkup(&carrier);
    MARKUP_FreeList(&carrier);
    // The body belongs to the world destroyed below, so the carrier lets go of it first and is not
    // left pointing at it when it goes out of scope.
    carrier.rigidBody = nullptr;
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

}  // namespace
