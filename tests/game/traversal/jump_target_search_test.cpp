#include "game/traversal/jump_search.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "ai/markup_corner.h"
#include "anim/anim_component.h"
#include "anim/anim_graph_data.h"
#include "anim/anim_pose.h"
#include "anim/anim_state_graph.h"
#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/traversal/jump_destinations.h"
#include "game/traversal/jump_query.h"
#include "game/traversal/jump_search_steps.h"
#include "game/player/player_movement.h"
#include "net/packets.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_markup_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/markup/markup_manager.h"
#include "game/traversal/jump_validators.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/statecontrol/sc_vault_squeeze.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

constexpr int8_t kBarType = 8;
constexpr int32_t kJump = 5;
constexpr int16_t kTypeCode = 36;

// The activities' player at the origin facing 0, with one jump descriptor
// (id 5: 100 along +x and 30 up a time unit, 20 units in the air) and a
// markup level of its own. Bars across the path at x = 500 and 300 lie 60
// up, where the arc passes them.
class JumpTargetSearch : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        savedManager = GetMarkupManager();
        SetMarkupManager(manager.get());
        tuning = PLAYER_GetMarkupTuning(nullptr, nullptr);
        savedTuning = *tuning;
        datagen::PlayerDataSpec spec;
        datagen::PlayerDataSpec::JumpDescriptorSpec jump;
        jump.id = kJump;
        jump.descriptor.options = 0x1;
        jump.descriptor.launch[0] = 100.0f;
        jump.descriptor.launch[2] = 30.0f;
        jump.descriptor.maxTime = 20;
        // Descriptor 27 is the markup conditions' probe: the same jump.
        datagen::PlayerDataSpec::JumpDescriptorSpec probe = jump;
        probe.id = 27;
        spec.jumpDescriptors = {jump, probe};
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        def.playerData = spec;
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        objectData.Place(layout, 0);
        object.objectData = objectData.Block();
        object.dataSize = objectData.Size();
        instance->object = &object;
        player->m_jumpTarget.Init(instance);
        player->m_jumpTarget2.Init(instance);
        player->m_jumpTargetId = player->m_jumpTarget2Id = kJump;
    }
    void TearDown() override {
        player->m_support = nullptr;
        instance->object = nullptr;
        *tuning = savedTuning;
        SetMarkupManager(savedManager);
        for (void* block : blocks) qel::GetDefaultAllocator()->Free(block);
        PlayerActivities::TearDown();
    }
    MarkupItem* AddBar(float x) {
        MarkupRecord* record = records.One(kBarType, {Vector3(x, -100, 60), Vector3(x, 100, 60)});
        record->markupId = static_cast<int16_t>(x);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return manager->FirstUsed();
    }
    JumpDescriptor* Descriptor() {
        return const_cast<JumpDescriptor*>(JUMP_FindDescriptor(PLAYER_GetObjectData(instance), kJump));
    }
    // An active set of one rule of `type` (flags added to active) whose pass
    // sets tag 3, on the descriptor's validators.
    void Validate(int32_t type, uint8_t flags) {
        auto* tag = static_cast<uint32_t*>(Alloc(sizeof(uint32_t)));
        *tag = 3;
        auto* rule = static_cast<JumpRule*>(Alloc(sizeof(JumpRule)));
        *rule = JumpRule{};
        rule->type = type;
        rule->flags = static_cast<uint8_t>(kJumpRuleActive | flags);
        rule->tagCount = 1;
        rule->tags = tag;
        auto* set = static_cast<JumpRuleSet*>(Alloc(sizeof(JumpRuleSet)));
        *set = JumpRuleSet{};
        set->flags = kJumpRuleSetActive;
        set->ruleCount = 1;
        set->rules = rule;
        Descriptor()->validators = set;
    }
    // The rules' view of a search of the descriptor by this player.
    JumpRuleContext Search(JumpQuery& query) {
        query.descriptor = Descriptor();
        JumpRuleContext search;
        search.player = player;
        search.instance = instance;
        search.query = &query;
        return search;
    }
    void* Alloc(size_t bytes) {
        blocks.push_back(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        return blocks.back();
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    VQMarkupManager* savedManager = nullptr;
    MarkupRecords records;
    PlayerMarkupTuning* tuning = nullptr;
    PlayerMarkupTuning savedTuning{};
    SCTestData objectData;
    ObjectTrackerEntry object;
    std::vector<void*> blocks;
};

}  // namespace

TEST_F(JumpTargetSearch, ASearchCommitsTheLandingItFindsAndNamesItsDescriptor) {
    MarkupItem* bar = AddBar(500.0f);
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
    EXPECT_EQ(player->m_jumpTarget2.item, nullptr);

    player->m_jumpTarget2Id = 0;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget2, kJump));
    EXPECT_EQ(player->m_jumpTarget2.item, bar);
    EXPECT_EQ(player->m_jumpTarget2Id, kJump);
}

// The defaults a gathered candidate gives rules without a value of their
// own: the descriptor's reach (else the object data's) and the jump's time
// limit; a rule of the distance test without its value then passes a
// landing within that reach.
TEST_F(JumpTargetSearch, GatheredCandidatesCarryTheJumpsReachAndTimeLimitAsTheirRuleDefaults) {
    AddBar(500.0f);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->jumpReach = 700.0f;
    struct Case {
        float descriptorReach, reach;
        bool lands;
    } cases[] = {{0.0f, 700.0f, true}, {400.0f, 400.0f, false}};
    for (const Case& k : cases) {
        Descriptor()->reach = k.descriptorReach;
        Validate(0, 0);   // the instance's distance to the landing (about 504) under the default
        auto* rule = const_cast<JumpRule*>(Descriptor()->validators.Get()->rules.Get());
        rule->pointA = 0;
        rule->pointB = 4;
        rule->x = 1e9f;   // ignored without flag bit 0
        player->m_jumpTarget.Init(instance);
        JUMP_SearchTargets(player, player->m_jumpTarget, kJump);
        EXPECT_EQ(player->m_jumpTarget.item != nullptr, k.lands) << k.reach;
    }
    Descriptor()->validators = decltype(Descriptor()->validators)();
    Descriptor()->reach = 0.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    ASSERT_GT(JUMP_SearchCandidates().Count(), 0);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].distanceDefault, 700.0f);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].timeDefault, 20.0f);
    EXPECT_FLOAT_EQ(JUMP_SearchCandidates()[0].approachDefault, kJumpAnyApproachDegrees);
    data->jumpReach = 0.0f;
}

TEST_F(JumpTargetSearch, TheProbeOfDescriptor27GivesTheResultWordOfWhatItCommits) {
    player->m_jumpTarget.result = 6;
    EXPECT_EQ(MarkupJumpProbe27(player), 0) << "nothing to land on";
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(player->m_jumpTarget.result, 0) << "the free jump's frame starts its result afresh";
    player->m_jumpTarget.result = 6;
    MarkupItem* bar = AddBar(500.0f);
    EXPECT_EQ(MarkupJumpProbe27(player), 6);
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    EXPECT_EQ(player->m_jumpTargetId, 27);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.x, 100.0f);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.z, 30.0f);
    EXPECT_EQ(MarkupJumpProbe27(nullptr), 0);
}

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
    ++agent->stamp;
    ASSERT_TRUE(agent->links[155].condition(agent, &agent->links[155].scratch, &item));
    player->m_jumpTarget.result = -9;
    EXPECT_TRUE(agent->links[155].condition(agent, &agent->links[155].scratch, &item));
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->m_support = c.attached ? bar : nullptr;
        player->supportPosition = c.position;
        instance->animGraph = c.withGraph ? &holder : nullptr;
        leave.message = c.message;
        EXPECT_EQ(Test(189, 0), c.passes);
        EXPECT_EQ(Test(189, 0, kSCConditionNegate), !c.passes);
        EXPECT_EQ(graph->current, nullptr) << "the check takes no transition";
    }
    instance->animGraph = nullptr;
    player->m_support = nullptr;
}

TEST_F(JumpTargetSearch, TheCheaperLandingWinsAndAnUnknownDescriptorFindsNothing) {
    AddBar(500.0f);
    MarkupItem* nearer = AddBar(300.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nearer);
    EXPECT_NEAR(player->m_jumpTarget.timeToTarget, 3.0f, 0.05f);

    player->m_jumpTarget2.point = qel::Vector4(1, 2, 3, 4);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget2, 9));
    EXPECT_EQ(player->m_jumpTarget2.item, nullptr);
    EXPECT_FLOAT_EQ(player->m_jumpTarget2.point.y, 2.0f);
    EXPECT_EQ(player->m_jumpTarget2Id, kJump);
}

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
            EXPECT_NEAR(r.point.z, 600.0f + 0.5f * kJumpGravity * 400.0f, 1e-2f);
            EXPECT_NEAR(r.targetPoint.x, 2000.0f, 1e-2f);
            EXPECT_FLOAT_EQ(r.timeToTarget, 20.0f);
            EXPECT_FLOAT_EQ(r.launchVector.x, 100.0f);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.instance, instance) << "the record stays the player's";
            EXPECT_FLOAT_EQ(player->desiredHeading, instance->rotation.z);
        } else {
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
    gMultibodySystem = world;
    // A floor 200 below the start, 400 thick.
    Geometry* floor = world->CreateGeometry();
    ASSERT_NE(floor, nullptr);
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
        player->m_jumpTarget.owner.Set(&carrier);
        player->m_jumpTarget.index = 3;
        ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump)) << k.flags;
        const MarkupAttachRecord& r = player->m_jumpTarget;
        EXPECT_EQ(r.item, nullptr);
        EXPECT_NEAR(r.point.z, -200.0f, 1.0f) << "on the floor's top";
        EXPECT_LT(r.point.x, 2000.0f) << "short of the arc's end";
        EXPECT_EQ(r.owner.Get(), k.keepsLinked ? &carrier : nullptr) << k.flags;
        EXPECT_EQ(r.index, k.keepsLinked ? 3 : -1) << k.flags;
    }
    world->DestroyGeometry(floor);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpTargetSearch, OnlyCandidatesTheValidatorsPassAreScoredAndTheirTagsReachTheRecord) {
    MarkupItem* bar = AddBar(500.0f);
    // Type 8 always fails (a free jump into nothing); negated it passes.
    Validate(8, 0);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(JUMP_SearchCandidates().Count(), 0);
    EXPECT_EQ(JUMP_SearchScores().Count(), 0);

    Validate(8, kJumpRuleNegate);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    EXPECT_EQ(player->m_jumpTarget.tags, 1u << 3);
    EXPECT_EQ(JUMP_SearchCandidates().Count(), JUMP_SearchScores().Count());
}

TEST_F(JumpTargetSearch, EachSlotOfTheSearchActivityServesItsOwnCodes) {
    MarkupItem* bar = AddBar(500.0f);
    MarkupItem* other = AddBar(300.0f);
    other->flags |= kMarkupFlagDisabled;   // a target held already, never found
    using Fn = void (*)(Agent*);
    struct Case {
        const char* name;
        Fn fn;
        uint32_t code;
        bool held;   // the record holds a target already
        bool searches;
    };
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
        agent->links[128].propertyValue = nullptr;
        Value(128, kTypeCode, c.code);
        player->m_jumpTarget.Init(instance);
        player->m_jumpTarget.item = c.held ? other : nullptr;
        c.fn(agent);
        EXPECT_EQ(player->m_jumpTarget.item == bar, c.searches);
        EXPECT_EQ(player->m_jumpTarget2.item, nullptr);
    }
}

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
    agent->links[129].propertyValue = nullptr;
    Value(128, kTypeCode, 63);
    PSCAF_A_Markup_JumpTargetSearch(agent);
    EXPECT_FLOAT_EQ(player->m_fallStartZ, 0.0f);
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    Bool(186, true);
    PSCAF_A_Markup_JumpTargetSearch(agent);
    EXPECT_FLOAT_EQ(player->m_fallStartZ, 7.0f);
    EXPECT_FLOAT_EQ(player->m_fallOffset, 0.0f);
}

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
    agent->links[2].activities[kSCAfterEnter](agent);
    EXPECT_EQ(agent->motion.animEventCounter, 0);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.y, 0.0f);

    // 55: blend parameter 0 tells a jump with a target from one without.
    instance->anim = AnimComponent::Create(2, instance);
    AnimProcessor* body = instance->anim->GetProcessor(0);
    MarkupItem* bar = AddBar(500.0f);
    body->blendParams[0] = 0.5f;
    agent->links[55].activities[kSCAfterEnter](agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 1.0f);
    player->m_jumpTarget.item = bar;
    agent->links[55].activities[kSCAfterEnter](agent);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    AnimComponent::Destroy(instance->anim);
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

TEST_F(JumpTargetSearch, ALandingIsClassifiedOnceByTheGroundAheadOfIt) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    // Ground 20 to 50 below gives 7; anything else 9. The first rule's code
    // 13 never classifies.
    const JumpLandingRule rules[] = {{13, -100.0f, 100.0f, 1, 0}, {7, -50.0f, -20.0f, 1, 0}, {9, 0.0f, 0.0f, 6, 0}};
    search.landingRules = rules;
    search.landingRuleCount = 3;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "the descriptor does not classify";
    Descriptor()->flags = kJumpClassifyLandings;

    struct Case {
        const char* name;
        float groundTop;   // none below -1000
        int32_t status;
        float drop;
    };
    const Case cases[] = {{"ground 30 below", 30.0f, 7, 30.0f}, {"ground 10 below", 50.0f, 9, 10.0f},
                          {"no ground", -2000.0f, 9, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Geometry* ground = nullptr;
        if (k.groundTop > -1000.0f) {
            ground = world->CreateGeometry();
            ground->InitBox(Vector3(2000, 2000, 20), Vector3(500, 0, k.groundTop - 10.0f), qel::Quat());
        }
        c.groundDrop = 0.0f;
        EXPECT_EQ(JUMP_ClassifyLanding(search, c), k.status);
        EXPECT_NEAR(c.groundDrop, k.drop, 0.01f);
        // A status test classifies a new candidate once and keeps the code.
        c.status = kJumpCandidateNew;
        JumpRule lateLanding{};
        lateLanding.type = 17;   // status 5-11
        lateLanding.flags = kJumpRuleActive;
        EXPECT_TRUE(JumpRule_Test(lateLanding, c, search, c.point));
        EXPECT_EQ(c.status, k.status);
        if (ground != nullptr) world->DestroyGeometry(ground);
    }
    search.landingRuleCount = 0;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "no rules";
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpTargetSearch, RulesOnPlanesFallHeightsAndPlayersAndTheReferencePointsTheyRead) {
    MarkupItem* bar = AddBar(500.0f);
    bar->shape->centre[0] = 5.0f;
    bar->shape->centre[1] = 6.0f;
    bar->shape->centre[2] = 7.0f;
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    query.launchYaw = 1.0f;
    auto rule = [](int32_t type, int32_t a, int32_t b, float x) {
        JumpRule r{};
        r.type = type;
        r.pointA = a;
        r.pointB = b;
        r.x = x;
        r.flags = kJumpRuleActive | kJumpRuleUseX;
        return r;
    };
    constexpr int32_t kGiven = 5, kUp = 38, kPoint = 4, kInstance = 0;
    const Vector3 given(0, 5, 1);   // steep against up, straight up once the forward part is gone
    EXPECT_FALSE(JumpRule_Test(rule(7, kGiven, kUp, 10.0f), c, search, given));
    EXPECT_TRUE(JumpRule_Test(rule(26, kGiven, kUp, 10.0f), c, search, given));
    // The fall-damage threshold (none in this data: 0) bounds the drop.
    EXPECT_TRUE(JumpRule_Test(rule(27, kInstance, kPoint, 0.0f), c, search, given));
    EXPECT_FALSE(JumpRule_Test(rule(27, kPoint, kInstance, 0.0f), c, search, given));
    // The item rides on no player; on one whose flags hold something it does.
    EXPECT_FALSE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    manager->AddInstanceMarkup(instance, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1, 0xFFFFFFFFu);
    c.item = manager->FirstUsed();
    const uint32_t savedFlags = instance->flags;
    instance->flags |= kInstanceFlagPlayer;
    test_players::Place(0, instance);
    player->m_flags = 0;
    EXPECT_FALSE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    player->m_flags = 0x4;
    EXPECT_TRUE(JumpRule_Test(rule(41, 0, 0, 0.0f), c, search, given));
    instance->flags = savedFlags;

    // B seen from A against the instance's yaw (2) or the query's facing (9).
    const float towardBar = qel::Vector3ToYaw(Vector3(1, 0, 0));
    instance->rotation.z = towardBar;
    query.facingHeading = towardBar + 0.5f;
    EXPECT_TRUE(JumpRule_Test(rule(2, kInstance, kPoint, 10.0f), c, search, given));
    EXPECT_FALSE(JumpRule_Test(rule(9, kInstance, kPoint, 10.0f), c, search, given));
    instance->rotation.z = towardBar - 0.5f;
    query.facingHeading = towardBar;
    EXPECT_FALSE(JumpRule_Test(rule(2, kInstance, kPoint, 10.0f), c, search, given));
    EXPECT_TRUE(JumpRule_Test(rule(9, kInstance, kPoint, 10.0f), c, search, given));
    instance->rotation.z = 0.0f;

    // The way from the reference point to the landing: whole (24), a unit
    // (23), and for no way the launch's heading (22).
    c.item = bar;
    Vector3 out;
    EXPECT_FLOAT_EQ(JUMP_GetReferencePoint(out, 24, c, search, given).x, 500.0f);
    EXPECT_FLOAT_EQ(out.z, 60.0f);
    JUMP_GetReferencePoint(out, 23, c, search, given);
    EXPECT_NEAR(qel::Vector3Length(out), 1.0f, 1e-5f);
    EXPECT_NEAR(out.z * 500.0f, out.x * 60.0f, 1e-3f);
    search.baseArc.start = c.point;
    Vector3 heading;
    qel::Vector3FromHeading(heading, 1.0f);
    JUMP_GetReferencePoint(out, 22, c, search, given);
    EXPECT_NEAR(out.x, heading.x, 1e-6f);
    EXPECT_NEAR(out.y, heading.y, 1e-6f);
    EXPECT_FLOAT_EQ(JUMP_GetReferencePoint(out, 23, c, search, given).x, 0.0f);
    // Kind 1: the item's shape centre.
    JUMP_GetReferencePoint(out, 1, c, search, given);
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 6.0f);
    EXPECT_FLOAT_EQ(out.z, 7.0f);
}

TEST_F(JumpTargetSearch, TheWayIntoAnItemIsOpenByItsKindAndTheJumpsDirection) {
    MarkupItem* bar = AddBar(500.0f);   // along y at x = 500
    // A wall panel in the plane x = 500, for the kinds measured against a face.
    manager->AddMarkupRecords(
        records.One(kBarType, {Vector3(500, -100, 0), Vector3(500, 100, 0), Vector3(500, 100, 100)}), 1,
        0xFFFFFFFFu, nullptr);
    MarkupItem* panel = manager->FirstUsed();
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    const Vector3 a(500, -100, 60), b(500, 100, 60);
    const Vector3 plusX(1, 0, 0), minusX(-1, 0, 0), none;
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    struct Case {
        const char* name;
        bool onPanel;
        uint32_t flags;
        int8_t type;
        uint8_t facingAngle;
        float alongFace;   // the direction: the face's normal times this, or for 0 `direction`
        Vector3 direction;
        bool open;
    };
    const Case cases[] = {
        {"an open kind", false, 0x10000, kBarType, 0, 0.0f, plusX, true},
        {"an open kind both ways", false, 0x20000000, kBarType, 0, 0.0f, minusX, true},
        {"a box entered the way its face points", true, 0x4000, kBarType, 0, 1.0f, none, false},
        {"a box entered toward its face", true, 0x4000, kBarType, 0, -1.0f, none, true},
        {"a wall-facing item at no angle", true, 0x400000, kBarType, 0, -1.0f, none, false},
        {"a wall-facing item met head on", true, 0x400000, kBarType, 60, -1.0f, none, true},
        {"a wall-facing item from behind", true, 0x400000, kBarType, 60, 1.0f, none, false},
        {"a one-sided edge from its open side", false, 0x40000, kBarType, 0, 0.0f, minusX, true},
        {"a one-sided edge from behind", false, 0x40000, kBarType, 0, 0.0f, plusX, false},
        {"no direction", false, 0x40000, kBarType, 0, 0.0f, none, true},
        {"another kind", false, 0x100000, kBarType, 0, 0.0f, plusX, false},
        {"another kind of type 24", false, 0x100000, 24, 0, 0.0f, plusX, true},
        {"the wall probe's kind without a wall", false, 0x8000000, kBarType, 0, 0.0f, plusX, true},
        // Too high to step onto: a ledge along y is met square from its
        // side axis' back (-x), never from its front.
        {"a high ledge met square", false, 0x40000000, kBarType, 0, 0.0f, plusX, true},
        {"a high ledge from the front", false, 0x40000000, kBarType, 0, 0.0f, minusX, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MarkupItem* item = k.onPanel ? panel : bar;
        item->flags = k.flags;
        item->shape->type = k.type;
        data->pathFacingAngle = k.facingAngle;
        c.item = item;
        Vector3 direction = k.direction;
        if (k.alongFace != 0.0f) {
            Vector3 n;
            MarkupItem::GetNormal(n, item, 0);
            ASSERT_GT(std::fabs(n.x), 0.99f);
            direction = Vector3(n.x, n.y, 0.0f) * k.alongFace;
        }
        EXPECT_EQ(JumpPath_IsFree(instance, c, none, direction, a, b, c.point), k.open);
        // Without a horizontal B, A gives the direction.
        EXPECT_EQ(JumpPath_IsFree(instance, c, direction, Vector3(0, 0, 5), a, b, c.point), k.open);
    }
    // An item its source record makes a volume (type 21) is open whatever
    // its kind.
    MarkupSource source{};
    source.type = 21;
    bar->flags = 0x40000 | kMarkupFlagFromSource;
    bar->source = &source;
    c.item = bar;
    EXPECT_TRUE(JumpPath_IsFree(instance, c, none, plusX, a, b, c.point)) << "a one-sided edge from behind";
    source.type = kBarType;
    EXPECT_FALSE(JumpPath_IsFree(instance, c, none, plusX, a, b, c.point));
    bar->source = nullptr;

    // Rule 22 needs both the launch and the way to the landing open: a jump
    // from beyond the edge's open side meets it from there.
    bar->flags = 0x40000;
    bar->shape->type = kBarType;
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpRule pathFree{};
    pathFree.type = 22;
    pathFree.flags = kJumpRuleActive;
    search.baseArc.velocity = Vector3(100, 0, 30);
    EXPECT_FALSE(JumpRule_Test(pathFree, c, search, c.point));
    search.baseArc.start = Vector3(1000, 0, 0);
    search.baseArc.velocity = Vector3(-100, 0, 30);
    EXPECT_TRUE(JumpRule_Test(pathFree, c, search, c.point));
    search.baseArc.velocity = Vector3(100, 0, 30);   // launched away from the way in
    EXPECT_FALSE(JumpRule_Test(pathFree, c, search, c.point));
}

TEST(JumpTargetPoint, TheTargetPointIsKeptInTheWorldAndInItsOwnersTurnedFrame) {
    MarkupAttachRecord record;
    qel::Quat quarter;
    qel::QuatFromAxisAngle(quarter, Vector3(0, 0, 1), 1.5707964f);   // a quarter turn about up
    record.SetTargetPoint(Vector3(10, 0, 5), Vector3(0, 20, 0), quarter);
    EXPECT_FLOAT_EQ(record.point.x, 10.0f);
    EXPECT_FLOAT_EQ(record.point.y, 20.0f);
    EXPECT_FLOAT_EQ(record.point.z, 5.0f);
    // Turned back a quarter: x becomes -y, y becomes x.
    EXPECT_NEAR(record.localPoint.x, 20.0f, 1e-4f);
    EXPECT_NEAR(record.localPoint.y, -10.0f, 1e-4f);
    EXPECT_NEAR(record.localPoint.z, 5.0f, 1e-4f);
}

namespace {

class JumpCosts : public JumpTargetSearch {
protected:
    // A destination list in the fixture's blocks: its flags, bit numbers
    // and entries of {markup type, state} without validators; no type list.
    JumpDestinationList* Destinations(uint32_t flags, std::initializer_list<uint32_t> bits,
                                      std::initializer_list<std::pair<int32_t, int32_t>> entries) {
        auto* list = static_cast<JumpDestinationList*>(Alloc(sizeof(JumpDestinationList)));
        *list = JumpDestinationList{};
        list->flags = flags;
        auto* bitArray = static_cast<uint32_t*>(Alloc(sizeof(uint32_t) * (bits.size() + 1)));
        uint32_t n = 0;
        for (uint32_t b : bits) bitArray[n++] = b;
        list->bits = bitArray;
        list->bitCount = n;
        auto* slots = static_cast<qel::Ref32<JumpDestinationEntry>*>(
            Alloc(sizeof(qel::Ref32<JumpDestinationEntry>) * (entries.size() + 1)));
        uint32_t k = 0;
        for (const auto& e : entries) {
            auto* entry = static_cast<JumpDestinationEntry*>(Alloc(sizeof(JumpDestinationEntry)));
            *entry = JumpDestinationEntry{e.first, e.second, {}};
            slots[k++] = entry;
        }
        list->entries = slots;
        list->entryCount = k;
        return list;
    }
    // A scored landing on `bar` 500 ahead and 60 up, reached at time 5 by
    // the arc 100 forward and 30 up from the origin, tagged with bit 3.
    JumpScore Landing(MarkupItem* bar) {
        JumpScore r;
        r.item = bar;
        r.segment = 0;
        r.time = 5.0f;
        r.point = Vector3(500, 0, 60);
        r.arc.start = Vector3(0, 0, 0);
        r.arc.velocity = Vector3(100, 0, 30);
        r.arc.gravity = kJumpGravity;
        r.arc.timeLimit = 20.0f;
        r.destinationBits = 1u << 3;
        return r;
    }
    // The angle between the player's facing and the way to the landing.
    float FacingAngle() {
        Vector3 facing = PLAYER_ModelAxis(instance, 1) * -1.0f;
        facing.z = 0.0f;
        qel::Vector3Normalize(facing);
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, facing.x)));
    }
};

}  // namespace

TEST_F(JumpCosts, EachCostTermMeasuresItsOwnPartOfTheLanding) {
    MarkupItem* bar = AddBar(500.0f);
    const JumpScore r = Landing(bar);
    JumpQuery query;
    const JumpRuleContext search = Search(query);
    // The arc is 78.444625 up at time 5: 18.444625 above the landing, over
    // the 503.587 of the way there.
    const float drop = 18.444625f;
    const float ratio = drop / std::sqrt(500.0f * 500.0f + 60.0f * 60.0f);
    const float angle = FacingAngle();
    struct Case {
        const char* name;
        JumpScoreTerm term;
        float measure;
    };
    const Case cases[] = {
        {"time from 2 over the scale", {0, 2.0f, 1.0f}, 0.3f},
        {"facing angle", {1, 0.0f, 1.0f}, angle / 6.2831853f},
        {"facing angle a turn more is none", {1, angle * 57.29578f + 360.0f, 1.0f}, 0.0f},
        {"deviation", {2, 0.0f, 1.0f}, ratio},
        {"height below the arc over the height", {3, 0.0f, 1.0f}, drop / 60.0f},
        {"height as expected", {3, -drop, 1.0f}, 0.0f},
        {"squared deviation", {4, 0.0f, 1.0f}, ratio * ratio},
        {"tag set", {5, 3.0f, 1.0f}, 1.0f},
        {"tag taken modulo 16", {5, 19.0f, 1.0f}, 1.0f},
        {"tag clear", {5, 4.0f, 1.0f}, 0.0f},
        {"across the bar", {6, 0.0f, 1.0f}, 0.5f},
        // The bar runs a quarter turn to the left of the way to it.
        {"a quarter turn measured off", {6, -90.0f, 1.0f}, 0.0f},
        {"a quarter turn the other way is a half turn", {6, 90.0f, 1.0f}, 1.0f},
        {"unknown kind", {7, 1.0f, 1.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(JUMP_ScoreTerm(c.term, r, search, 10.0f), c.measure, 1e-4f);
    }
}

TEST_F(JumpCosts, TheCostWeighsItsTermsOverTheTimeScaleAndAddsTheLandingsPriority) {
    MarkupItem* bar = AddBar(500.0f);
    const JumpScore r = Landing(bar);
    JumpQuery query;
    query.maxTime = 20;
    const JumpRuleContext search = Search(query);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->jumpDefaultPriority = 0.25f;
    JumpDescriptor* d = Descriptor();

    // No terms: time over the time in the air, the angle over pi, the
    // jumper's default priority; the descriptor's time scale when it has one.
    const float angle = FacingAngle();
    EXPECT_NEAR(JumpCandidate_Score(r, search), 5.0f / 20.0f + angle / 3.14159265f + 0.25f, 1e-5f);
    d->timeScale = 10;
    EXPECT_NEAR(JumpCandidate_Score(r, search), 0.5f + angle / 3.14159265f + 0.25f, 1e-5f);

    auto* terms = static_cast<JumpScoreTerm*>(Alloc(2 * sizeof(JumpScoreTerm)));
    terms[0] = JumpScoreTerm{0, 2.0f, 2.0f};
    terms[1] = JumpScoreTerm{5, 3.0f, 0.5f};
    d->terms = terms;
    d->termCount = 2;
    EXPECT_NEAR(JumpCandidate_Score(r, search), 2.0f * 0.3f + 0.5f + 0.25f, 1e-5f);
    bar->shape->jumpPriority = 2.0f;   // the item's own priority wins
    EXPECT_NEAR(JumpCandidate_Score(r, search), 2.0f * 0.3f + 0.5f + 2.0f, 1e-5f);
    bar->shape->jumpPriority = 0.0f;
    d->terms = decltype(d->terms)();
    d->termCount = 0;
    d->timeScale = 0;
}

TEST_F(JumpCosts, TheItemsPriorityCanTurnTheChoiceToTheFartherLanding) {
    MarkupItem* farther = AddBar(500.0f);
    MarkupItem* nearer = AddBar(300.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, nearer);
    nearer->shape->jumpPriority = 1.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, farther);
    nearer->shape->jumpPriority = 0.0f;
}

TEST_F(JumpCosts, TheFinalRulesRefuseTheChosenLandingOrTagIt) {
    MarkupItem* bar = AddBar(500.0f);
    auto* tag = static_cast<uint32_t*>(Alloc(sizeof(uint32_t)));
    *tag = 6;
    auto* rule = static_cast<JumpRule*>(Alloc(sizeof(JumpRule)));
    auto* types = static_cast<int8_t*>(Alloc(2));
    types[0] = 9;
    types[1] = kBarType;
    auto* set = static_cast<JumpRuleSet*>(Alloc(sizeof(JumpRuleSet)));
    struct Case {
        const char* name;
        uint8_t ruleFlags;
        uint8_t setFlags;
        uint32_t typeCount;
        bool lands;
    };
    const Case cases[] = {
        {"a failing rule", 0, 0, 0, false},
        {"its negation", kJumpRuleNegate, 0, 0, true},
        {"target type listed", kJumpRuleNegate, 0x4, 2, true},
        {"target type unlisted", kJumpRuleNegate, 0x4, 1, false},
        {"target type listed and excluded", kJumpRuleNegate, 0x4 | 0x8, 2, false},
        {"an inactive set", kJumpRuleNegate, 0xFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *rule = JumpRule{};
        rule->type = 8;
        rule->flags = static_cast<uint8_t>(kJumpRuleActive | c.ruleFlags);
        rule->tagCount = 1;
        rule->tags = tag;
        *set = JumpRuleSet{};
        set->flags = c.setFlags == 0xFF ? 0 : static_cast<uint8_t>(kJumpRuleSetActive | c.setFlags);
        set->ruleCount = 1;
        set->rules = rule;
        set->typeCount = c.typeCount;
        set->types = types;
        Descriptor()->finalRules = set;
        player->m_jumpTarget.Init(instance);
        // Unattached, a refused landing gives way to a free jump (into
        // nothing here: it answers false).
        EXPECT_EQ(JUMP_SearchTargets(player, player->m_jumpTarget, kJump), c.lands);
        EXPECT_EQ(player->m_jumpTarget.item, c.lands ? bar : nullptr);
        if (c.lands) {
            EXPECT_EQ(player->m_jumpTarget.tags, 1u << 6);
        }
    }
    Descriptor()->finalRules = decltype(Descriptor()->finalRules)();
}

TEST_F(JumpCosts, APrefilterKeepsOnlyWhatItsDestinationsTakeAndTheTaggingListMarksTheLanding) {
    MarkupItem* bar = AddBar(500.0f);
    JumpDescriptor* d = Descriptor();
    struct Case {
        const char* name;
        JumpDestinationList* prefilter;
        JumpDestinationList* tagging;
        bool lands;
        uint16_t tags;
    };
    const uint32_t any = kJumpTypeFilterExclude;   // no types listed, none refused
    const Case cases[] = {
        {"no lists", nullptr, nullptr, true, 0},
        {"a destination of another type", Destinations(any | kJumpDestinationPrefilter, {1}, {{9, -1}}), nullptr,
         false, 0},
        {"a destination of the bar's type", Destinations(any | kJumpDestinationPrefilter, {1}, {{kBarType, -1}}),
         nullptr, true, 1u << 1},
        {"no pre-filter flag: only the types", Destinations(any, {1}, {{9, -1}}), nullptr, true, 0},
        {"tagged by two destinations", nullptr, Destinations(any, {2, 20}, {{-1, -1}, {kBarType, -1}}), true,
         (1u << 2) | (1u << 4)},
        {"a destination of another state tags nothing", nullptr, Destinations(any, {2}, {{-1, 77}}), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->typeFilter = c.prefilter;
        d->destinations = c.tagging;
        player->m_jumpTarget.Init(instance);
        EXPECT_EQ(JUMP_SearchTargets(player, player->m_jumpTarget, kJump), c.lands);
        EXPECT_EQ(player->m_jumpTarget.item, c.lands ? bar : nullptr);
        if (c.lands) {
            EXPECT_EQ(player->m_jumpTarget.tags, c.tags);
        }
    }
    d->typeFilter = decltype(d->typeFilter)();
    d->destinations = decltype(d->destinations)();
}

TEST_F(JumpCosts, MatchingADestinationCollectsOncePerEntryUnlessItStopsAtTheFirst) {
    MarkupItem* bar = AddBar(500.0f);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    qel::DynArray<JumpCandidate> extra;
    search.extraCandidates = &extra;
    JumpDestinationList* list = Destinations(kJumpTypeFilterExclude, {0}, {{-1, -1}, {9, -1}, {kBarType, -1}});
    JumpCandidate c;
    c.item = bar;
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, true, false));
    EXPECT_EQ(extra.Count(), 2);
    EXPECT_EQ(c.destinationBits, 1u);
    extra.Clear();
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, true, true));
    EXPECT_EQ(extra.Count(), 1);
    // Not collected, and refused outright on the query's exclusion list.
    EXPECT_TRUE(JUMP_MatchDestination(list, search, c, false, false));
    EXPECT_EQ(extra.Count(), 1);
    query.exclusions.Append({bar, -1});
    EXPECT_FALSE(JUMP_MatchDestination(list, search, c, true, false));
    EXPECT_EQ(extra.Count(), 1);
    // Without the pre-filter flag the pre-filter keeps nothing.
    query.exclusions.Clear();
    qel::DynArray<JumpCandidate> gathered;
    gathered.Append(c);
    extra.Clear();
    JUMP_PrefilterCandidates(list, search, gathered);
    EXPECT_EQ(extra.Count(), 0);
    list->flags |= kJumpDestinationPrefilter;
    JUMP_PrefilterCandidates(list, search, gathered);
    EXPECT_EQ(extra.Count(), 1);
}

TEST_F(JumpTargetSearch, PathTurnDropAndAngleRulesAndTheReferencePointsOfTheCameraAndTheNearestPoint) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 30, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto rule = [](int32_t type, int32_t a, int32_t b, float x) {
        JumpRule r{};
        r.type = type;
        r.pointA = a;
        r.pointB = b;
        r.x = x;
        r.flags = kJumpRuleActive | kJumpRuleUseX;
        return r;
    };
    constexpr int32_t kInstance = 0, kPoint = 4, kGiven = 5;
    // The straight way from the player to the landing: open, then walled.
    EXPECT_TRUE(JumpRule_Test(rule(10, kInstance, kPoint, 0.0f), c, search, Vector3()));
    Geometry* wall = world->CreateGeometry();
    wall->InitBox(Vector3(20, 2000, 2000), Vector3(250, 0, 0), qel::Quat());
    EXPECT_FALSE(JumpRule_Test(rule(10, kInstance, kPoint, 0.0f), c, search, Vector3()));
    world->DestroyGeometry(wall);
    // A bar on nothing never turns.
    EXPECT_TRUE(JumpRule_Test(rule(11, 0, 0, 0.0f), c, search, Vector3()));

    // Drops bounded by the object data's two limits.
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    data->jumpDropLimits[0] = 70.0f;
    data->jumpDropLimits[1] = 50.0f;
    EXPECT_TRUE(JumpRule_Test(rule(32, kInstance, kPoint, 0.0f), c, search, Vector3()));    // 60 down, 70 allowed
    EXPECT_FALSE(JumpRule_Test(rule(33, kInstance, kPoint, 0.0f), c, search, Vector3()));   // 50 allowed
    EXPECT_TRUE(JumpRule_Test(rule(33, kPoint, kInstance, 0.0f), c, search, Vector3()));    // a climb

    // The horizontal angle between two directions, in degrees.
    struct AngleCase {
        Vector3 given;
        float degrees;
        bool passes;
    };
    const AngleCase angles[] = {{Vector3(1, 1, 9), 50.0f, true}, {Vector3(1, 1, 9), 40.0f, false},
                                {Vector3(0, 0, 5), 1.0f, true}};
    for (const AngleCase& a : angles) {
        JumpRule r = rule(35, kGiven, 10, a.degrees);   // 10: the instance's side, +x here
        const Vector3 side = PLAYER_ModelAxis(instance, 0);
        ASSERT_GT(side.x, 0.9f);
        EXPECT_EQ(JumpRule_Test(r, c, search, a.given), a.passes) << a.degrees;
    }

    // The nearest point of the item less the player's position (20) or the
    // arc's start (21); the camera's position and view axis (35-37).
    search.baseArc.start = Vector3(0, 0, 10);
    Vector3 out;
    JUMP_GetReferencePoint(out, 20, c, search, Vector3());
    EXPECT_NEAR(out.x, 500.0f, 1e-3f);
    EXPECT_NEAR(out.y, 30.0f, 1e-3f);
    EXPECT_NEAR(out.z, 60.0f, 1e-3f);
    JUMP_GetReferencePoint(out, 21, c, search, Vector3());
    EXPECT_NEAR(out.z, 50.0f, 1e-3f);
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    JUMP_GetReferencePoint(out, 37, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, camera.m[3][0]);
    EXPECT_FLOAT_EQ(out.z, camera.m[3][2]);
    JUMP_GetReferencePoint(out, 35, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, 500.0f - camera.m[3][0]);
    EXPECT_FLOAT_EQ(out.y, 30.0f - camera.m[3][1]);
    JUMP_GetReferencePoint(out, 36, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.y, camera.m[2][1]);
    // The search keeps no reference item: the given vector (18) and the
    // instance's row 1 (19).
    JUMP_GetReferencePoint(out, 18, c, search, Vector3(7, 8, 9));
    EXPECT_FLOAT_EQ(out.y, 8.0f);
    // The fall start the search-start bookkeeping kept (27).
    player->m_fallStartZ = 12.0f;
    player->m_fallOffset = 3.0f;
    JUMP_GetReferencePoint(out, 27, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.z, 15.0f);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

TEST_F(JumpTargetSearch, AVelocityCarryingLaunchAddsThePlayersMotionAndARemoteDrivenPlayerTakesNoLandingOfItsOwn) {
    MarkupItem* bar = AddBar(500.0f);
    // Launch mode 6: the player's own velocity, y turned over, goes along.
    Descriptor()->launchMode = kJumpLaunchCarriesVelocity;
    INSTANCE_SetVelocity(instance, Vector3(0, 4, 0));
    player->launchVelocityScale = 2.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    const Vector3 carried = player->ToWorldAxes(Vector3(0, -8, 0));
    EXPECT_NEAR(player->m_jumpTarget.arc.velocity.x, 100.0f + carried.x, 1e-3f);
    EXPECT_NEAR(player->m_jumpTarget.arc.velocity.y, carried.y, 1e-3f);
    ASSERT_GT(std::fabs(carried.y) + std::fabs(carried.x), 7.9f);
    Descriptor()->launchMode = 0;
    INSTANCE_SetVelocity(instance, Vector3());
    player->launchVelocityScale = 1.0f;

    // The partner's machine chooses a remote-driven player's landing: its
    // own search only falls back to the free jump.
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    player->m_jumpTarget.Init(instance);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump)) << "a free jump into nothing";
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    instance->netController = nullptr;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    // The contacts: where the player was on markup (nowhere) and where the
    // record pointed before the search (nothing, then the bar).
    EXPECT_EQ(JUMP_SearchContact(1).item, nullptr);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(JUMP_SearchContact(0).item, nullptr);
    EXPECT_EQ(JUMP_SearchContact(1).item, bar);
    EXPECT_EQ(JUMP_SearchContact(1).segment, 0);
}

TEST_F(JumpTargetSearch, ALaunchIsSolvedToTheLandingUnderItsCapAndCheckedWhereTheSearchersModeAsks) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    c.arc.start = Vector3(0, 0, 10);
    c.arc.gravity = kJumpGravity;
    c.arc.timeLimit = 5.0f;
    JumpScore result;
    Vector3 launchPoint;
    ASSERT_TRUE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    // 500 across and 50 up in 5: 100 across, 10 up plus what gravity takes.
    EXPECT_FLOAT_EQ(result.arc.velocity.x, 100.0f);
    EXPECT_NEAR(result.arc.velocity.z, 10.0f - 0.5f * kJumpGravity * 5.0f, 1e-4f);
    const Vector3 end = result.arc.PositionAt(5.0f);
    EXPECT_NEAR(end.x, 500.0f, 1e-3f);
    EXPECT_NEAR(end.z, 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(launchPoint.z, 60.0f);

    struct Case {
        const char* name;
        float descriptorCap;
        float dataCap;
        float time;
        bool solved;
    };
    // The arc rises to about 51.6 above its start on the way.
    const Case cases[] = {
        {"no cap", 0.0f, 0.0f, 5.0f, true},
        {"the object data's cap above the rise", 0.0f, 55.0f, 5.0f, true},
        {"the object data's cap below it", 0.0f, 50.0f, 5.0f, false},
        {"the descriptor's cap wins", 55.0f, 50.0f, 5.0f, true},
        {"the descriptor's cap below", 50.0f, 55.0f, 5.0f, false},
        {"met at the start: the solver takes its own time", 0.0f, 0.0f, 0.0f, true},
    };
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Descriptor()->heightCap = k.descriptorCap;
        data->jumpHeightCap = k.dataCap;
        c.time = k.time;
        JumpScore r;
        r.arc.velocity = Vector3(1, 2, 3);
        EXPECT_EQ(JumpCandidate_ComputeLaunch(player, c, r, launchPoint, kJump), k.solved);
        if (!k.solved) {
            EXPECT_FLOAT_EQ(r.arc.velocity.x, 1.0f) << "untouched";
        }
    }
    Descriptor()->heightCap = 0.0f;
    data->jumpHeightCap = 0.0f;
    c.time = 5.0f;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, 99)) << "no descriptor";

    // The searcher's check: the candidate's own arc (100 across) passes the
    // target ahead of it, never one behind.
    c.arc.velocity = Vector3(100, 0, 0);
    JumpContact here;
    JumpContact_Init(here, bar, 0.0f, Vector3(), 0.0f, 0.0f, Vector3());
    struct Mode {
        int32_t mode;
        const JumpContact* contact;
        bool prepared;
    };
    JumpLaunchSearcher searcher;
    searcher.launchTarget = Vector3(-300, 0, 0);
    const Mode modes[] = {{0, nullptr, false},          {kJumpPrepareAlways, nullptr, false},
                          {kJumpPrepareOnContact, &here, false}, {kJumpPrepareOnContact, nullptr, true},
                          {kJumpPrepareOffContact, &here, true}, {kJumpPrepareOffContact, nullptr, false},
                          {2, nullptr, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        searcher.launchMode = m.mode;
        searcher.contact = m.contact;
        EXPECT_EQ(JumpCandidate_PrepareLaunch(player, searcher, c, result, launchPoint, kJump), m.prepared);
    }
    searcher.launchMode = kJumpPrepareAlways;
    searcher.launchTarget = Vector3(300, 0, 0);
    EXPECT_TRUE(JumpCandidate_PrepareLaunch(player, searcher, c, result, launchPoint, kJump));
}

TEST_F(JumpTargetSearch, ALaunchKeepsWhatTheCandidatesArcCarriesAndTakesNoLessThanItsTime) {
    MarkupItem* bar = AddBar(500.0f);
    // Without a tuning of their own, level landings go to the flat solver
    // (the horizontal speed stays), the others to the steep one (the vertical
    // speed stays, no sooner than the candidate's time).
    struct Case {
        const char* what;
        Vector3 velocity;   // of the candidate's arc, the motion it carries included
        Vector3 landing;    // from the start at the origin
        float time;
        float solvedTime;
        Vector3 solved;
    };
    const float g = kJumpGravity;
    const float down = (40.0f + std::sqrt(1600.0f + 2.0f * g * 50.0f)) / -g;   // 40 up, meeting 50 up falling
    const Case cases[] = {
        {"level: the carried sideways motion stays", Vector3(60, 80, 30), Vector3(600, 800, 0), 4.0f, 10.0f,
         Vector3(60, 80, -5.0f * g)},
        {"higher, met falling", Vector3(100, 0, 40), Vector3(500, 0, 50), 5.0f, down, Vector3(500.0f / down, 0, 40)},
        {"higher, met at the start", Vector3(100, 0, 40), Vector3(500, 0, 50), 0.0f, down,
         Vector3(500.0f / down, 0, 40)},
        {"higher, met later than the fall", Vector3(100, 0, 40), Vector3(500, 0, 50), 15.0f, 15.0f,
         Vector3(500.0f / 15.0f, 0, 50.0f / 15.0f - 7.5f * g)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        JumpCandidate c;
        c.InitFromHit(bar, 0, k.landing, k.time, 0.0f, Vector3());
        c.arc.start = Vector3();
        c.arc.velocity = k.velocity;
        c.arc.gravity = g;
        c.arc.timeLimit = 20.0f;
        JumpScore result;
        Vector3 launchPoint;
        ASSERT_TRUE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
        EXPECT_NEAR(result.arc.timeLimit, k.solvedTime, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.x, k.solved.x, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.y, k.solved.y, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.z, k.solved.z, 1e-3f);
        const Vector3 end = result.arc.PositionAt(result.arc.timeLimit);
        EXPECT_NEAR(end.x, k.landing.x, 1e-2f);
        EXPECT_NEAR(end.y, k.landing.y, 1e-2f);
        EXPECT_NEAR(end.z, k.landing.z, 1e-2f);
    }
    // Falling already and the landing above: no arc from there reaches it;
    // an arc that does not pull down has no ballistic launch at all.
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 50), 5.0f, 0.0f, Vector3());
    c.arc.velocity = Vector3(100, 0, -40);
    c.arc.gravity = g;
    JumpScore result;
    result.arc.velocity = Vector3(1, 2, 3);
    Vector3 launchPoint;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    c.arc.velocity = Vector3(100, 0, 40);
    c.arc.gravity = 0.0f;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    EXPECT_FLOAT_EQ(result.arc.velocity.x, 1.0f) << "untouched";
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(nullptr, c, result, launchPoint, kJump));
}

TEST_F(JumpTargetSearch, ALedgeIsAStepUpPastItsCornerOrMetNearlySquare) {
    MarkupItem* bar = AddBar(500.0f);   // along y at x = 500, 60 up
    bar->flags = kJumpMarkupFlagLedge;
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    const Vector3 a(500, -100, 60), b(500, 100, 60), none;
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpRule approach{};
    approach.type = 23;
    approach.flags = kJumpRuleActive | kJumpRuleUseX;   // no yaw allowance of its own: x = 0
    // 66 degrees off square: the dot with the ledge's side axis is 0.4.
    const Vector3 slanted(-0.4f, 0.9165151f, 0.0f);
    struct Case {
        const char* name;
        float stepHeight;
        bool ledge;
        Vector3 itemVelocity;
        bool open;       // the path test with the slanted direction
        bool approach;   // rule 23
    } cases[] = {
        {"too high and slanted", 0.0f, true, Vector3(), false, false},
        {"too high, slanted onto a moving ledge", 0.0f, true, Vector3(0, 4, 0), true, false},
        {"slow ledge under the moving speed", 0.0f, true, Vector3(0, 3, 0), false, false},
        {"a step up past a passable corner", 60.0f, true, Vector3(), true, true},
        {"a step just short", 59.9f, true, Vector3(), false, false},
        {"a step up onto an item that is no ledge", 60.0f, false, Vector3(), true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        data->jumpStepHeight = k.stepHeight;
        bar->flags = k.ledge ? kJumpMarkupFlagLedge : 0x10000u;
        c.markupVelocity = k.itemVelocity;
        EXPECT_EQ(JumpPath_IsFree(instance, c, none, slanted, a, b, c.point), k.open);
        EXPECT_EQ(JumpRule_Test(approach, c, search, c.point), k.approach);
        EXPECT_EQ(MarkupCorner_TestAttach(nullptr, c, c.point), k.ledge);
    }
    // A place off the item's segments is no passable corner.
    data->jumpStepHeight = 60.0f;
    bar->flags = kJumpMarkupFlagLedge;
    c.markupVelocity = Vector3();
    c.along = 3.0f;
    EXPECT_FALSE(MarkupCorner_TestAttach(nullptr, c, c.point));
    EXPECT_FALSE(JumpRule_Test(approach, c, search, c.point));
    c.item = nullptr;
    EXPECT_FALSE(MarkupCorner_TestAttach(nullptr, c, c.point));
    data->jumpStepHeight = 0.0f;
}

TEST_F(JumpTargetSearch, TheQuadPointKindIsTheFacingOfAnItemThatIsNoQuadAndTheNearestQuadPointOfOne) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    instance->position = Vector3(1, 2, 3);
    Vector3 facing, out;
    JUMP_GetReferencePoint(facing, 11, c, search, Vector3());
    ASSERT_GT(qel::Vector3Length(facing), 0.5f);
    JUMP_GetReferencePoint(out, 39, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, facing.x);
    EXPECT_FLOAT_EQ(out.y, facing.y);
    EXPECT_FLOAT_EQ(out.z, facing.z);
    // On a planar item: the way from the reference point (the arc's start
    // at the attach point) to the quad's nearest point.
    tuning->kind = kMarkupTuningQuad;
    search.baseArc.start = Vector3(10, 20, 30);
    JumpQuadFrame quad;
    ASSERT_TRUE(JUMP_GetItemQuadFrame(bar, quad, 0.0f));
    const Vector3 expected = JUMP_NearestQuadPoint(quad, c.point) - Vector3(10, 20, 30);
    JUMP_GetReferencePoint(out, 39, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, expected.x);
    EXPECT_FLOAT_EQ(out.y, expected.y);
    EXPECT_FLOAT_EQ(out.z, expected.z);
    instance->position = Vector3();
}

TEST(JumpQuadPoint, TheNearestPointIsHeldOnTheQuadAlongBothEdges) {
    JumpQuadFrame quad;
    quad.origin = Vector3(0, 0, 100);
    quad.edgeU = Vector3(100, 0, 0);
    quad.edgeW = Vector3(0, 50, 0);
    struct Case {
        Vector3 point, nearest;
    } cases[] = {
        {Vector3(30, 20, 140), Vector3(30, 20, 100)},
        {Vector3(300, 20, 100), Vector3(100, 20, 100)},
        {Vector3(-5, -70, 0), Vector3(0, 0, 100)},
    };
    for (const Case& c : cases) {
        const Vector3 n = JUMP_NearestQuadPoint(quad, c.point);
        EXPECT_NEAR(n.x, c.nearest.x, 1e-4f);
        EXPECT_NEAR(n.y, c.nearest.y, 1e-4f);
        EXPECT_NEAR(n.z, c.nearest.z, 1e-4f);
    }
    quad.edgeW = Vector3();
    EXPECT_NEAR(JUMP_NearestQuadPoint(quad, Vector3(30, 20, 140)).y, 0.0f, 1e-4f) << "an edge of no length";
}

TEST_F(JumpTargetSearch, WithoutRulesOfItsOwnTheSearchClassifiesByTheLandingItemsTuning) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->flags = kJumpClassifyLandings;
    // Rules that need no ground probe: code 13 falls through to 8.
    auto* rules = static_cast<JumpLandingRule*>(Alloc(2 * sizeof(JumpLandingRule)));
    rules[0] = JumpLandingRule{13, 0.0f, 0.0f, 6, 0};
    rules[1] = JumpLandingRule{8, 0.0f, 0.0f, 6, 0};
    tuning->landingRules = rules;
    tuning->landingRuleCount = 2;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "the tuning does not enable its rules";
    tuning->landingRulesEnabled = 1;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 8);
    // A status rule of a search reads the same classification.
    JumpRule lateLanding{};
    lateLanding.type = 17;   // status 5-11
    lateLanding.flags = kJumpRuleActive;
    c.status = kJumpCandidateNew;
    EXPECT_TRUE(JumpRule_Test(lateLanding, c, search, c.point));
    EXPECT_EQ(c.status, 8);
    tuning->landingRuleCount = 0;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 0) << "enabled without rules";
    tuning->landingRuleCount = 2;
    const JumpLandingRule own[] = {{4, 0.0f, 0.0f, 6, 0}};
    search.landingRules = own;
    search.landingRuleCount = 1;
    EXPECT_EQ(JUMP_ClassifyLanding(search, c), 4) << "the search's own rules come first";
}

TEST_F(JumpTargetSearch, TheCommittedRecordKeepsTheDescriptorsHeightsAndTheClockAndTheSearchClearsTheJumpCounters) {
    MarkupItem* bar = AddBar(500.0f);
    JumpDescriptor* d = Descriptor();
    d->launchYaw180[0] = 11;
    d->launchYaw180[1] = 12;
    d->launchYaw180[2] = 13;
    d->leadTime = 0.25f;
    player->m_jumpCounters[1] = 4;
    player->m_jumpCounter16 = 2;
    const uint64_t savedClock = gGT.playTimeMicroseconds;
    gGT.playTimeMicroseconds = 7000000;
    const bool found = JUMP_SearchTargets(player, player->m_jumpTarget, kJump);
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
    player->m_support = bar;
    Validate(8, 0);   // type 8 fails every candidate
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.ticks[0], before.ticks[0]);
    EXPECT_EQ(player->m_jumpTarget.allowedHeights[1], before.allowedHeights[1]);
    player->m_support = nullptr;
}

TEST_F(JumpTargetSearch, ALandingOnABoxFaceKeepsItsPlaceAcrossTheFace) {
    // A 100 x 100 panel, 100 up; the landing a quarter along one edge and
    // half along the other.
    manager->AddMarkupRecords(records.One(kBarType, {Vector3(0, -200, 100), Vector3(100, -200, 100),
                                                     Vector3(100, -100, 100), Vector3(0, -100, 100)}),
                              1, 0xFFFFFFFFu, nullptr);
    MarkupItem* top = manager->FirstUsed();
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->leadTime = 0.5f;
    JumpScore best;
    best.item = top;
    best.point = Vector3(25, -150, 100);
    MarkupAttachRecord r;
    top->flags = 0x4000u;
    JumpRecord_FillFromCandidate(r, best, search, Vector3(), nullptr);
    EXPECT_NEAR(std::fmin(r.landingValues[0], r.landingValues[1]), 0.25f, 1e-4f);
    EXPECT_NEAR(std::fmax(r.landingValues[0], r.landingValues[1]), 0.5f, 1e-4f);
    EXPECT_EQ(r.moving, 0);
    top->flags = 0;
    JumpRecord_FillFromCandidate(r, best, search, Vector3(), nullptr);
    EXPECT_FLOAT_EQ(r.landingValues[0], 0.5f) << "no box: the landing height";
    EXPECT_FLOAT_EQ(r.landingValues[1], 0.0f);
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
        SetMarkupManager(manager.get());
        if (c.bar) AddBar(500.0f);
        for (int32_t id = 0; id < kLinkCount; ++id) agent->links[id].propertyValue = nullptr;
        m_used = 0;
        if (c.descriptorProperty) Value(186, 36, kJump);
        agent->motion.vault = VaultRecord{};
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

// The landing-code rules 15-21 over every code a classification gives: 15
// takes code 3, the one the others leave.
TEST_F(JumpTargetSearch, EachLandingCodeRulePassesOnItsOwnCodes) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Descriptor()->flags = kJumpClassifyLandings;
    // For each code 0-12, the rule types (15-21) that pass on it.
    const std::vector<int32_t> passing[13] = {{18}, {18}, {18}, {15}, {16},     {17, 20}, {17, 19},
                                              {17}, {17, 21}, {17, 21}, {17, 21}, {17}, {18}};
    for (int32_t status = 0; status < 13; ++status) {
        for (int32_t type = 15; type <= 21; ++type) {
            JumpRule rule{};
            rule.type = type;
            rule.flags = kJumpRuleActive;
            c.status = status;
            const bool expected =
                std::find(passing[status].begin(), passing[status].end(), type) != passing[status].end();
            EXPECT_EQ(JumpRule_Test(rule, c, search, c.point), expected) << "code " << status << " type " << type;
        }
    }
}

// What the landing item's tuning gives the rules: its height under the
// landing (kind 32) and on top of the launch height the search start kept
// (kind 27), and the turn limit of a rule that names none (11). Kind 7 is
// the stick's world heading turned half round.
TEST_F(JumpTargetSearch, TheTuningsHeightAndTurnLimitAndTheSticksHeadingFeedTheRulesThatReadThem) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    c.markupShift = Vector3(0, 0, 4);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    tuning->jumpHeight = 25.0f;
    player->m_fallStartZ = 100.0f;
    player->m_fallOffset = 5.0f;
    Vector3 out;
    JUMP_GetReferencePoint(out, 32, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.x, 500.0f);
    EXPECT_FLOAT_EQ(out.z, 60.0f + 4.0f - 25.0f);
    JUMP_GetReferencePoint(out, 27, c, search, Vector3());
    EXPECT_FLOAT_EQ(out.z, 130.0f);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    player->heading.inputHeading = 0.5f;
    Vector3 stick;
    qel::Vector3FromHeading(stick, 0.5f);
    JUMP_GetReferencePoint(out, 7, c, search, Vector3());
    EXPECT_NEAR(out.x, -stick.x, 1e-5f);
    EXPECT_NEAR(out.y, -stick.y, 1e-5f);

    // A bar on an instance whose body spins at 10 degrees a time unit.
    Instance carrier;
    carrier.serial = 4104;
    Body* body = world->CreateBody();
    ASSERT_NE(body, nullptr);
    body->SetAngularVelocity(Vector3(0, 0, 10.0f * static_cast<float>(qel::kPi) / 180.0f));
    carrier.rigidBody = body;
    manager->AddInstanceMarkup(&carrier, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1,
                               0xFFFFFFFFu);
    c.item = manager->FirstUsed();
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(c.item));
    struct Case {
        const char* what;
        bool ownLimit;
        float x, tuningLimit;
        bool passes;
    } cases[] = {
        {"its own limit above the spin", true, 12.0f, 0.0f, true},
        {"its own limit below it", true, 8.0f, 30.0f, false},
        {"the tuning's limit above it", false, 0.0f, 12.0f, true},
        {"the tuning's limit below it", false, 50.0f, 8.0f, false},
        {"no limit anywhere", false, 50.0f, 0.0f, false},
    };
    for (const Case& k : cases) {
        JumpRule r{};
        r.type = 11;
        r.x = k.x;
        r.flags = static_cast<uint8_t>(kJumpRuleActive | (k.ownLimit ? kJumpRuleUseX : 0));
        tuning->turnSpeedLimit = k.tuningLimit;
        EXPECT_EQ(JumpRule_Test(r, c, search, Vector3()), k.passes) << k.what;
    }
    manager->RemoveInstanceMarkup(&carrier);
    MARKUP_FreeList(&carrier);
    carrier.rigidBody = nullptr;
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

namespace {

// A rule of `type` comparing reference kinds a and b against x.
JumpRule KindRule(int32_t type, int32_t a, int32_t b, float x, uint8_t flags = kJumpRuleActive) {
    JumpRule rule{};
    rule.type = type;
    rule.pointA = a;
    rule.pointB = b;
    rule.x = x;
    rule.flags = flags;
    return rule;
}

TEST_F(JumpTargetSearch, TheApproachRulePassesOnATuningThatAllowsAnyOrAWayInNearTheMarkupsOwn) {
    MarkupItem* bar = AddBar(500.0f);   // not a ledge: no step past a corner
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    Vector3 facing;
    MARKUP_GetFacingDirection(facing, player, bar, 0, c.point);
    facing.z = 0.0f;
    ASSERT_FALSE(qel::Vector3IsZero(facing));
    qel::Vector3Normalize(facing);
    const Vector3 side(-facing.y, facing.x, 0.0f);
    struct Case {
        const char* what;
        uint8_t tuningFlags;
        Vector3 from;   // where the jump starts, against the landing
        float degrees;
        bool passes;
    } cases[] = {
        {"met head on toward the facing", 0, facing * 300.0f, 10.0f, true},
        {"from the side, within 10 degrees", 0, side * 300.0f, 10.0f, false},
        {"from the side, within 95 degrees", 0, side * 300.0f, 95.0f, true},
        {"from behind", 0, facing * -300.0f, 170.0f, false},
        {"any approach on this kind", kMarkupTuningAnyApproach, facing * -300.0f, 0.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tuning->approachFlags = k.tuningFlags;
        search.baseArc.start = c.point + k.from;
        EXPECT_EQ(JumpRule_Test(KindRule(23, 0, 0, k.degrees, kJumpRuleActive | kJumpRuleUseX), c, search, Vector3()),
                  k.passes);
    }
    tuning->approachFlags = 0;
    // Without its value the rule takes the candidate's: any approach.
    search.baseArc.start = c.point + facing * -300.0f;
    EXPECT_TRUE(JumpRule_Test(KindRule(23, 0, 0, 0.0f), c, search, Vector3())) << "from behind";
    c.approachDefault = 10.0f;
    EXPECT_FALSE(JumpRule_Test(KindRule(23, 0, 0, 170.0f), c, search, Vector3()));
}

TEST_F(JumpTargetSearch, TheCornerRulesTellInnerFromOuterBendsOfTypeOneMarkupByTheirReaches) {
    // Two L-shaped items of type 1 bending opposite ways at (100, 0).
    manager->AddMarkupRecords(records.One(1, {Vector3(0, 0, 60), Vector3(100, 0, 60), Vector3(100, 100, 60)}), 1,
                              0xFFFFFFFFu, nullptr);
    MarkupItem* left = manager->FirstUsed();
    auto other = std::make_unique<VQMarkupManager>();
    SetMarkupManager(other.get());
    other->AddMarkupRecords(records.One(1, {Vector3(0, 0, 60), Vector3(100, 0, 60), Vector3(100, -100, 60)}), 1,
                            0xFFFFFFFFu, nullptr);
    MarkupItem* right = other->FirstUsed();
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto passes = [&](MarkupItem* item, int32_t type, float distance) {
        JumpCandidate c;
        c.InitFromHit(item, 0, Vector3(100 - distance, 0, 60), 5.0f, 0.0f, Vector3());
        c.along = 1.0f - distance / 100.0f;
        return JumpRule_Test(KindRule(type, 0, 0, 0.0f), c, search, Vector3());
    };
    tuning->innerBendReach = 50;
    tuning->outerBendReach = 50;
    // Near the bend: each is a corner, one inner and the other outer.
    EXPECT_TRUE(passes(left, 29, 5.0f));
    EXPECT_TRUE(passes(right, 29, 5.0f));
    const bool leftInner = passes(left, 30, 5.0f);
    EXPECT_NE(leftInner, passes(left, 31, 5.0f));
    EXPECT_NE(leftInner, passes(right, 30, 5.0f));
    MarkupItem* inner = leftInner ? left : right;
    MarkupItem* outer = leftInner ? right : left;
    // Each kind of bend is measured by its own reach.
    tuning->outerBendReach = 10;
    EXPECT_TRUE(passes(inner, 30, 30.0f));
    EXPECT_FALSE(passes(outer, 31, 30.0f));
    EXPECT_FALSE(passes(outer, 29, 30.0f));
    EXPECT_TRUE(passes(outer, 31, 5.0f));
    EXPECT_FALSE(passes(inner, 29, 60.0f)) << "beyond either reach";
    // Other markup types have no corners; nor does a straight item.
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate straight;
    straight.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    EXPECT_FALSE(JumpRule_Test(KindRule(29, 0, 0, 0.0f), straight, search, Vector3()));
    EXPECT_TRUE(JumpRule_Test(KindRule(29, 0, 0, 0.0f, kJumpRuleActive | kJumpRuleNegate), straight, search, Vector3()));
    tuning->innerBendReach = 0;
    tuning->outerBendReach = 0;
    SetMarkupManager(manager.get());
}

TEST_F(JumpTargetSearch, ApproachKindsBoxFaceReachAndTheMarkupAndQuadPointsOfALanding) {
    // The approach kinds: a search's candidates met along their edge are 1;
    // 39 takes a quad's (3), 40 an edge's (1).
    MarkupItem* bar = AddBar(500.0f);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    ASSERT_GT(JUMP_SearchCandidates().Count(), 0);
    EXPECT_EQ(JUMP_SearchCandidates()[0].approachKind, kJumpApproachEdge);
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(510, 20, 60), 5.0f, 0.0f, Vector3());
    const int32_t kinds[] = {kJumpApproachEdge, kJumpApproachEnd, kJumpApproachQuad, 0};
    for (int32_t kind : kinds) {
        c.approachKind = kind;
        EXPECT_EQ(JumpRule_Test(KindRule(39, 0, 0, 0.0f), c, search, Vector3()), kind == kJumpApproachQuad) << kind;
        EXPECT_EQ(JumpRule_Test(KindRule(40, 0, 0, 0.0f), c, search, Vector3()), kind == kJumpApproachEdge) << kind;
    }
    // Kind 26: the item's nearest place to the landing point.
    Vector3 p;
    JUMP_GetReferencePoint(p, 26, c, search, Vector3());
    EXPECT_NEAR(p.x, 500.0f, 1e-3f);
    EXPECT_NEAR(p.y, 20.0f, 1e-3f);

    // A 100 x 100 panel 100 up.
    manager->AddMarkupRecords(records.One(kBarType, {Vector3(0, -200, 100), Vector3(100, -200, 100),
                                                     Vector3(100, -100, 100), Vector3(0, -100, 100)}),
                              1, 0xFFFFFFFFu, nullptr);
    MarkupItem* top = manager->FirstUsed();
    // Kind 39 on a planar item: from the reference point to the quad's
    // nearest point (a landing beyond an edge is held on it).
    tuning->kind = kMarkupTuningQuad;
    JumpQuadFrame quad;
    ASSERT_TRUE(JUMP_GetItemQuadFrame(top, quad, static_cast<float>(tuning->quadMargin)));
    JumpCandidate q;
    q.InitFromHit(top, 0, Vector3(50, -150, 140), 5.0f, 0.0f, Vector3());
    search.baseArc.start = Vector3(0, 0, 0);
    for (const Vector3& at : {Vector3(50, -150, 140), Vector3(300, -150, 100)}) {
        q.point = at;
        JUMP_GetReferencePoint(p, 39, q, search, Vector3());
        const Vector3 held = JUMP_NearestQuadPoint(quad, at);
        EXPECT_NEAR(p.x, held.x, 1e-3f);
        EXPECT_NEAR(p.y, held.y, 1e-3f);
        EXPECT_NEAR(p.z, held.z, 1e-3f);
        EXPECT_LE(p.x, 100.0f + 1e-3f) << "held on the quad";
    }
    tuning->kind = 0;

    // Box face reach (38): at least a unit inside both extents, within the
    // reach of the face's plane, toward its normal.
    top->flags = kMarkupFreeHang;
    qel::Matrix4 frame;
    ASSERT_TRUE(MarkupBox_Frame(top, frame));
    const Vector3 normal(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
    tuning->startReach = 20;
    struct Box {
        const char* what;
        Vector3 point;
        float toward;   // the direction tested: the normal times this
        bool passes;
    } boxes[] = {
        {"inside, on the face", Vector3(25, -150, 100), 1.0f, true},
        {"half a unit from an edge", Vector3(0.5f, -150, 100), 1.0f, false},
        {"beyond the reach above it", Vector3(25, -150, 150), 1.0f, false},
        {"within the reach", Vector3(25, -150, 115), 1.0f, false},
        {"against the normal", Vector3(25, -150, 100), -1.0f, false},
    };
    // Whether 15 above lies within the reach depends on the face's side:
    // the normal's own side is measured the same either way.
    boxes[3].point = Vector3(25, -150, 100) + normal * 15.0f;
    boxes[3].passes = true;
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        JumpCandidate f;
        f.InitFromHit(top, 0, b.point, 5.0f, 0.0f, Vector3());
        EXPECT_EQ(JumpRule_Test(KindRule(38, 4, 5, 0.0f), f, search, normal * b.toward), b.passes);
    }
    // With its own x the rule takes x as the reach and the least dot.
    JumpCandidate f;
    f.InitFromHit(top, 0, Vector3(25, -150, 100) + normal * 15.0f, 5.0f, 0.0f, Vector3());
    EXPECT_FALSE(JumpRule_Test(KindRule(38, 4, 5, 0.5f, kJumpRuleActive | kJumpRuleUseX), f, search, normal));
    f.point = Vector3(25, -150, 100);
    EXPECT_TRUE(JumpRule_Test(KindRule(38, 4, 5, 0.5f, kJumpRuleActive | kJumpRuleUseX), f, search, normal));
    top->flags = 0;
    EXPECT_FALSE(JumpRule_Test(KindRule(38, 4, 5, 0.0f), f, search, normal)) << "no box";
    tuning->startReach = 0;
}

}  // namespace

namespace {

TEST_F(JumpTargetSearch, ALandingSteeperThanTheSlopeLaunchesAsTheSteepVariant) {
    MarkupItem* bar = AddBar(500.0f);
    // The steep variant (descriptor 27 here) caps the rise low enough that
    // its launch fails: a launch that fails went by the variant.
    auto* steep = const_cast<JumpDescriptor*>(JUMP_FindDescriptor(PLAYER_GetObjectData(instance), 27));
    ASSERT_NE(steep, nullptr);
    steep->heightCap = 1.0f;
    Descriptor()->slopeFactor = 0.5f;
    Descriptor()->steepVariant = 27;
    JumpCandidate c;
    struct Case {
        const char* what;
        uint32_t flags;
        float height;   // of the landing, 500 across from the start
        int32_t variant;
        bool launched;
    } cases[] = {
        {"steeper than the slope", kJumpSteepVariant, 300.0f, 27, false},
        {"gentler than the slope", kJumpSteepVariant, 200.0f, 27, true},
        {"steep without the flag", 0, 300.0f, 27, true},
        {"a variant the player lacks", kJumpSteepVariant, 300.0f, 99, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Descriptor()->flags = k.flags;
        Descriptor()->steepVariant = k.variant;
        c.InitFromHit(bar, 0, Vector3(500, 0, k.height), 5.0f, 0.0f, Vector3());
        c.arc.start = Vector3(0, 0, 0);
        c.arc.gravity = kJumpGravity;
        c.arc.timeLimit = 5.0f;
        JumpScore result;
        Vector3 launchPoint;
        EXPECT_EQ(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump), k.launched);
    }
    Descriptor()->flags = 0;
    steep->heightCap = 0.0f;
}

TEST_F(JumpTargetSearch, TheClearPathToAMovingLandingIsWidenedByTheObjectsSideAndUpDistances) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 30, 60), 5.0f, 0.0f, Vector3());
    JumpQuery query;
    JumpRuleContext search = Search(query);
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    // A post beside the way (y 80..120 where the way runs at y 15) and a
    // beam over it (z 180..220 where the way runs at z 30).
    Geometry* post = world->CreateGeometry();
    post->InitBox(Vector3(20, 20, 2000), Vector3(250, 100, 0), qel::Quat());
    Geometry* beam = world->CreateGeometry();
    beam->InitBox(Vector3(20, 20, 20), Vector3(250, 15, 200), qel::Quat());
    JumpRule rule{};
    rule.type = 10;
    rule.pointA = 0;
    rule.pointB = 4;
    rule.flags = kJumpRuleActive;
    struct Case {
        const char* what;
        bool moving;
        int16_t side, up;
        bool clear;
    } cases[] = {
        {"a still landing is never widened", false, 80, 170, true},
        {"moving, no widening", true, 0, 0, true},
        {"moving, widened into the post", true, 80, 0, false},
        {"moving, widened short of it", true, 30, 0, true},
        {"moving, raised into the beam", true, 0, 170, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.markupVelocity = k.moving ? Vector3(5, 0, 0) : Vector3();
        data->jumpPathWidening[0] = k.side;
        data->jumpPathWidening[1] = k.up;
        EXPECT_EQ(JumpRule_Test(rule, c, search, Vector3()), k.clear);
    }
    data->jumpPathWidening[0] = data->jumpPathWidening[1] = 0;
    world->DestroyGeometry(beam);
    world->DestroyGeometry(post);
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

}  // namespace

namespace {

TEST_F(JumpTargetSearch, ACommittedLandingOnAMovingOwnerIsMarkedMovingAndKeepsTheOwnersId) {
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    Instance carrier;
    carrier.serial = 4105;
    carrier.introUniqueID = 77;
    Body* body = world->CreateBody();
    ASSERT_NE(body, nullptr);
    carrier.rigidBody = body;
    manager->AddInstanceMarkup(&carrier, records.One(kBarType, {Vector3(0, 0, 0), Vector3(0, 10, 0)}), 1,
                               0xFFFFFFFFu);
    MarkupItem* ridden = manager->FirstUsed();
    ASSERT_TRUE(MarkupItem::IsAttachedToInstance(ridden));
    JumpQuery query;
    JumpRuleContext search = Search(query);
    JumpScore best;
    best.item = ridden;
    best.point = Vector3(0, 5, 0);
    struct Case {
        float speed;
        uint8_t moving;
    } cases[] = {{5.0f, 1}, {0.05f, 0}, {0.0f, 0}};
    for (const Case& k : cases) {
        body->SetLinearVelocity(Vector3(k.speed, 0, 0));
        MarkupAttachRecord r;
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
    EXPECT_FLOAT_EQ(player->m_launchVelocity.y, 2.0f);
    manager->RemoveInstanceMarkup(&carrier);
    MARKUP_FreeList(&carrier);
    carrier.rigidBody = nullptr;
    gMultibodySystem = savedWorld;
    MultibodySystem::Destroy(world);
}

}  // namespace
