// The player's animation commands, its ray probes, the selection of its
// animated model records and the two global tables its targeting clears.
#include "game/player/player_anim_commands.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_component.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_tables.h"
#include "instance/model/animated_model.h"
#include "player_motion_fixture.h"
#include "render/backend/model.h"

namespace {

// Each command is sent through processor 0 of a real animation component and lands on the player
// or on the instance's current model. The instance therefore needs both a component and a model
// record before any command runs.
class PlayerAnimCommands : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        instance->anim = AnimComponent::Create(2, instance);
        ASSERT_NE(instance->anim, nullptr);
        // The default fade differs from the 0.4 a case asks for and from the 1.0 of an untouched
        // record, so a fallback to the default can be told from both.
        model.defaultFade = 0.75f;
        instance->animatedModels = &model;
        instance->animatedModelCount = 1;
        instance->modelIndex = 0;
    }
    void TearDown() override {
        // The record is a member of this fixture, so the instance lets go of it here, and the
        // component is destroyed while its instance still exists. The base teardown comes last.
        instance->animatedModels = nullptr;
        instance->animatedModelCount = 0;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerMotionTest::TearDown();
    }
    void Run(uint16_t opcode, int16_t argument, bool mirrored = false) {
        AnimProcessor* p = instance->anim->GetProcessor(0);
        // The flags are assigned whole instead of being combined with the old ones, so a mirrored
        // run leaves no mirror bit behind for the next command.
        p->flags = mirrored ? kAnimProcessorMirrorTaken : 0;
        const PlayerAnimInstruction instruction{opcode, argument};
        EXPECT_EQ(PLAYER_AnimCommand(p, &instruction, 0x1234), 0x1234u) << "the context comes back";
    }
    AnimatedModel model;
};

TEST_F(PlayerAnimCommands, FadeCommandsSetTheCurrentModelsFade) {
    struct Case {
        uint16_t opcode;
        int16_t argument;
        float fade;
    };
    // Opcode 2 reads its argument as hundredths: 40 gives 0.4 and 100 gives 1.0, while 0 and -5
    // fall back to the record's default of 0.75. Opcode 1 gives 0 and opcode 3 the default,
    // although both are handed 40.
    const Case cases[] = {
        {2, 40, 0.4f}, {1, 40, 0.0f}, {2, 0, 0.75f}, {2, -5, 0.75f}, {2, 100, 1.0f}, {3, 40, 0.75f},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a command that writes nothing fails the comparison instead of
        // passing on the previous case's value.
        model.fade = -1.0f;
        Run(c.opcode, c.argument);
        EXPECT_FLOAT_EQ(model.fade, c.fade) << c.opcode << " " << c.argument;
    }
}

TEST_F(PlayerAnimCommands, FeatureBitsChangeOneBitOrAllAndNegativeNamesNone) {
    struct Case {
        uint32_t before;
        uint16_t opcode;
        int16_t argument;
        uint32_t after;
    };
    // Opcode 89 clears and 104 sets. Arguments up to 31 name one bit: 3 turns 0xFFFFFFFF into
    // 0xFFFFFFF7, and 31 sets 0x80000000. From 32 on the whole word changes, and a negative
    // argument leaves 0x5 as it was.
    const Case cases[] = {
        {0xFFFFFFFFu, 89, 40, 0u},          {0xFFFFFFFFu, 89, 3, 0xFFFFFFF7u}, {0u, 104, 31, 0x80000000u},
        {0u, 104, 32, 0xFFFFFFFFu},         {0x5u, 89, -1, 0x5u},              {0x5u, 104, -32768, 0x5u},
    };
    for (const Case& c : cases) {
        player->featureWord = c.before;
        Run(c.opcode, c.argument);
        EXPECT_EQ(player->featureWord, c.after) << c.opcode << " " << c.argument;
    }
}

TEST_F(PlayerAnimCommands, MirroredAnimationsExchangeTheDrawsAndTheVehicleHands) {
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    // A list has to be in use here. Its number is what the draws record in lastDraw[0], and opcode
    // 117 further down queues its event only while this is not -1.
    inventory->inUseList = 1;
    struct Draw {
        uint16_t opcode;
        bool mirrored;
        int32_t how;
    };
    // Unmirrored, 119 and 120 record their own number. Mirrored, each records the other's, so 119
    // leaves 120. The mirrored 118 records 0.
    for (const Draw& d : {Draw{119, false, 119}, Draw{120, false, 120}, Draw{119, true, 120}, Draw{120, true, 119},
                          Draw{118, true, 0}}) {
        Run(d.opcode, 0, d.mirrored);
        EXPECT_EQ(inventory->lastDraw[0], 1);
        EXPECT_EQ(inventory->lastDraw[1], d.how) << d.opcode << (d.mirrored ? " mirrored" : "");
    }
    struct Hand {
        uint16_t opcode;
        bool mirrored;
        uint8_t left, right;
    };
    // Opcode 59 marks hand 0 and 60 marks hand 1, and mirroring exchanges the two. Both hands are
    // emptied before each row, so a mark can come only from that row's command.
    for (const Hand& h : {Hand{59, false, 1, 0}, Hand{59, true, 0, 1}, Hand{60, false, 0, 1}, Hand{60, true, 1, 0}}) {
        player->vehicleHands[0] = player->vehicleHands[1] = 0;
        Run(h.opcode, 0, h.mirrored);
        EXPECT_EQ(player->vehicleHands[0], h.left) << h.opcode;
        EXPECT_EQ(player->vehicleHands[1], h.right) << h.opcode;
        // The clearing command runs with the same mirroring as the setting one, 61 after 59 and 62
        // after 60. It has to find the hand that was really marked, which for a mirrored 59 is
        // hand 1.
        Run(static_cast<uint16_t>(h.opcode + 2), 0, h.mirrored);
        EXPECT_EQ(player->vehicleHands[0] | player->vehicleHands[1], 0) << "61 and 62 clear what 59 and 60 set";
    }
    // 117 queues the use event, 1 - the argument when mirrored.
    Run(117, 0, true);
    // The mirrored command had argument 0, so the event carries 1 - 0 = 1.
    const PlayerEvent* e = player->m_messageEvents.Pop();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, kAnimCommandEventUse);
    EXPECT_EQ(e->data, 1);
    // This must follow the event check above: 116 sets the list in use to -1, and from then on 117
    // has nothing to report.
    Run(116, 0);
    EXPECT_EQ(inventory->inUseList, -1);
    Run(117, 0);
    EXPECT_EQ(player->m_messageEvents.Pop(), nullptr) << "nothing in use: no event";
}

// Commands whose target is missing do nothing; the ones that do nothing by
// design leave everything as it was.
TEST_F(PlayerAnimCommands, CommandsWithoutTheirTargetDoNothing) {
    for (uint16_t opcode : {58, 63, 77, 78, 79, 80, 81, 82, 83, 12, 21, 101, 106}) Run(opcode, 1);
    EXPECT_TRUE(s_messages.empty());
    for (int32_t i = 0; i < kObjectTrackerSize; ++i)
        EXPECT_EQ(ObjectTracker_GetEntry(i)->state, kObjectStateFree) << "no object asked for";
    // The fixture sets the default fade but not the fade itself, so 1.0 is the record's initial
    // value and shows that none of these commands touched the model.
    EXPECT_FLOAT_EQ(model.fade, 1.0f);
    // The instance's own messages do go out.
    Run(6, 0);
    Run(7, 0);
    EXPECT_EQ(Count(174), 1);
    EXPECT_EQ(Count(173), 1);
}

// A frame with nothing above gives exactly L; model selection builds only
// the records asked for, and only those that exist.
TEST_F(PlayerAnimCommands, ARayProbeWithNothingAboveGivesItsLength) {
    EXPECT_EQ(player->RayProbeAtPoint(qel::Vector3(5.0f, 6.0f, 7.0f), 180.0f, 10.0f), 180.0f);
}

TEST_F(PlayerAnimCommands, ModelSelectionBuildsTheChosenRecordsAndReleasesTheRest) {
    ModelSegment segments[2];
    Model shape;
    shape.segmentCount = 2;
    shape.segments = segments;
    AnimatedModel records[3];
    for (AnimatedModel& r : records) {
        r.model = &shape;
        // Each record owns pose buffers before the selection runs. A null allocation afterwards
        // then proves a release, not a buffer that was never there.
        ASSERT_TRUE(InitModelPoseBuffers(&r));
    }
    instance->animatedModels = records;
    instance->animatedModelCount = 3;
    // Cleared so that the model-set flag checked below can come only from the selection.
    instance->flags2 = 0;
    player->SelectAnimatedModels(0, 1);
    EXPECT_NE(records[0].flags & kAnimatedModelInitialised, 0);
    EXPECT_NE(records[0].poseBuffers.allocation, nullptr);
    for (int32_t i : {1, 2}) {
        EXPECT_EQ(records[i].flags & kAnimatedModelInitialised, 0) << i;
        EXPECT_EQ(records[i].poseBuffers.allocation, nullptr) << i;
        EXPECT_EQ(records[i].poseBuffers.counters[0], 0) << i;
    }
    EXPECT_NE(instance->flags2 & kInstanceFlag2ModelSet, 0u);
    // A range past the records builds the ones there are.
    player->SelectAnimatedModels(1, 5);
    // The second range starts at record 1, so record 0, built by the first call, is released
    // again. The range asks for more than the three records, and building stops at the last one.
    EXPECT_EQ(records[0].flags & kAnimatedModelInitialised, 0);
    EXPECT_NE(records[1].flags & kAnimatedModelInitialised, 0);
    EXPECT_NE(records[2].flags & kAnimatedModelInitialised, 0);
    // The records are locals, so their buffers are released before the array goes out of scope.
    for (AnimatedModel& r : records) AnimatedModel_Release(&r, 0);
    // Without records nothing changes, the flag included.
    instance->animatedModels = nullptr;
    instance->animatedModelCount = 0;
    instance->flags2 = 0;
    player->SelectAnimatedModels(0, 1);
    EXPECT_EQ(instance->flags2, 0u);
}

TEST(PlayerTables, TheFirstDirectionQuadLooksDownTheNegativeY) {
    DirectionQuad quad;
    // A non-zero start value shows that the initialisation writes the word and does not just leave
    // it.
    quad.word = 7;
    DirectionQuad_Init(&quad, 0);
    // The quad's three directions are an eighth of a turn apart: (-0.707, -0.707), (0, -1) and
    // (0.707, -0.707), with the middle one along negative y.
    const float s = std::sin(3.14159265f / 4.0f);
    EXPECT_EQ(quad.word, 0);
    EXPECT_NEAR(quad.directions[0][0], -s, 1e-6f);
    EXPECT_NEAR(quad.directions[0][1], -s, 1e-6f);
    EXPECT_NEAR(quad.directions[1][0], 0.0f, 1e-6f);
    EXPECT_NEAR(quad.directions[1][1], -1.0f, 1e-6f);
    EXPECT_NEAR(quad.directions[2][0], s, 1e-6f);
    EXPECT_NEAR(quad.directions[2][1], -s, 1e-6f);
    DirectionQuadTable().state[3] = 9;
    DirectionQuadTable().first = 1;
    DirectionQuadTable_Reset();
    EXPECT_EQ(DirectionQuadTable().state[3], 0);
    EXPECT_EQ(DirectionQuadTable().first, 0);
    // The middle direction of quad 0 is (0, -1). Turned by a quarter it has x = -1, which is what
    // quad 1 holds after the reset, so the reset clears the state but leaves usable directions.
    EXPECT_NEAR(DirectionQuadTable().quads[1].directions[1][0], -1.0f, 1e-6f) << "a quarter turn on";
}

}  // namespace
