// The personal light: its on-time, holder state, blend and the transitions
// between the light modes.
#include "objects/small/personal_light.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/player/player_manager.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace {

// Record is a free function with no access to the test object, so what it sees goes into these
// globals. SetUp empties them, so each test counts from zero.
std::vector<int32_t> g_messages;
Instance* g_dropParent = nullptr;
uintptr_t Record(Instance*, int32_t message, uintptr_t data) {
    g_messages.push_back(message);
    // The data word is read as a drop message only once the id has matched. For the other ids it
    // is left alone.
    if (message == kPersonalLightMessageDropped) g_dropParent = reinterpret_cast<PersonalLightDropMessage*>(data)->parent;
    return 0;
}

int32_t Count(int32_t message) {
    int32_t n = 0;
    for (int32_t m : g_messages) n += m == message ? 1 : 0;
    return n;
}

class PersonalLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        g_dropParent = nullptr;
        // The mode is static, shared by all lights rather than held in the instance. It is reset
        // here and again in TearDown, or a test would start in the mode the last one left.
        PersonalLight::ResetMode(0);
        m_savedFrameTime = gGT.frameTime;
        // At a frame time of 1, one Process call uses up one unit of on-time and one whole frame
        // of a fade.
        gGT.frameTime = 1.0f;
        settings.header.familyId = kObjectFamilyPersonalLight;
        settings.header.tag = kObjectFamilyTag;
        // While the light is on the blend falls by 1/4 a frame, and while it is off it rises by
        // 1/2 a frame. The different lengths show which of the two was used.
        settings.fadeOutFrames = 4;
        settings.fadeInFrames = 2;
        settings.duration = 3;
        settings.holderWord = 0xABCD;
        // Both numbers name their slot: slot 3 holds the value 103 and animation 13, so a wrong
        // slot shows up in either.
        for (int32_t t = 0; t < kPersonalLightTransitions; ++t) settings.transitions[t] = {100 + t, 10 + t};
        light.objectData = &settings;
        light.familyData = &data;
        light.messageHandler = &Record;
        light.anim = anim;
    }
    void TearDown() override {
        gGT.frameTime = m_savedFrameTime;
        PersonalLight::ResetMode(0);
        AnimComponent::Destroy(anim);
    }
    void RunFrames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) PersonalLight::Process(&light);
    }
    PersonalLightFamilyRecord settings{};
    PersonalLightFamilyData data;
    AnimComponent* anim = AnimComponent::Create(1);
    Instance light;
    float m_savedFrameTime = 0.0f;
};

}  // namespace

TEST_F(PersonalLightTest, OnTimeRunsOutOnceUnlessTheDurationIsUnlimited) {
    data.flags = kPersonalLightOn;
    data.remaining = 3.0f;
    // Starts at a value other than 0, so the 0 expected below proves that running out clears it.
    data.timer = 9;
    // The third frame uses up the on-time of 3. The fourth shows that it stays at 0 and that the
    // message is not sent again.
    RunFrames(4);
    EXPECT_EQ(data.remaining, 0.0f);
    EXPECT_EQ(data.timer, 0u);
    EXPECT_EQ(Count(kPersonalLightMessageRanOut), 1);

    settings.duration = -1;
    data.remaining = 3.0f;
    g_messages.clear();
    RunFrames(50);
    EXPECT_EQ(data.remaining, 3.0f);
    EXPECT_EQ(Count(kPersonalLightMessageRanOut), 0);

    settings.duration = 3;
    data.flags = 0;
    RunFrames(1);
    EXPECT_EQ(data.remaining, 3.0f) << "off: the on-time is full again";
}

TEST_F(PersonalLightTest, BlendRisesWhileOffAndFallsWhileOnReportingOnce) {
    data.flags = 0;
    data.blend = 0.0f;
    RunFrames(1);
    EXPECT_FLOAT_EQ(data.blend, 0.5f);
    // The first of these frames reaches 1.0 and the other four must not push the blend past it.
    RunFrames(5);
    EXPECT_EQ(data.blend, 1.0f);

    data.flags = kPersonalLightOn;
    // With no limit on the on-time, the light cannot run out during the ten frames that follow.
    settings.duration = -1;
    RunFrames(3);
    EXPECT_FLOAT_EQ(data.blend, 0.25f);
    EXPECT_EQ(Count(kPersonalLightMessageFadedIn), 0);
    // The blend goes from 0.25 to 0 on the first of these frames, which sends the message. The
    // other three stay at 0 and must not send it again.
    RunFrames(4);
    EXPECT_EQ(data.blend, 0.0f);
    EXPECT_EQ(Count(kPersonalLightMessageFadedIn), 1);
}

TEST_F(PersonalLightTest, FadesOfZeroFramesJumpToTheirEnd) {
    settings.fadeInFrames = 0;
    settings.fadeOutFrames = 0;
    settings.duration = -1;
    // A start between the two ends shows that one frame is enough to jump, with no step worked out
    // from a length of 0.
    data.blend = 0.3f;
    RunFrames(1);
    EXPECT_EQ(data.blend, 1.0f);
    data.flags = kPersonalLightOn;
    RunFrames(1);
    EXPECT_EQ(data.blend, 0.0f);
    EXPECT_EQ(Count(kPersonalLightMessageFadedIn), 1);
}

TEST_F(PersonalLightTest, HolderStateFollowsTheCarryingPlayer) {
    Player player{nullptr, 0};
    Instance holder;
    int familyWord = 0;
    holder.flags = kInstanceFlagPlayer;
    holder.familyData = &familyWord;
    // The player is reached through the holder's extra block, so the player flag alone would not
    // be enough here.
    INSTANCE_EnsureExtraBlock(&holder)->player = &player;
    light.parent = &holder;
    data.holderState = 0;

    RunFrames(1);
    EXPECT_EQ(data.holderState, 0) << "a player who does not hold it up changes nothing";
    // The upper-body agent's state holds the light up.
    datagen::AgentSpec body, upper;
    body.states = {SCTestState("body")};
    upper.states = {SCTestState("held")};
    upper.states[0].properties = {SCProperty{kPersonalLightHeldProperty, 2, 1}};
    upper.partner = 0;
    datagen::PlayerDataSpec spec;
    spec.agents = {body, upper};
    SCTestData graph(spec);
    // The state control the player came with is freed before one built on the test graph replaces
    // it, and the new one is started before the next frame reads it.
    delete player.m_stateControl;
    player.m_stateControl = new PlayerStateControl(nullptr, graph.Data());
    player.m_stateControl->Start(&player);
    RunFrames(1);
    EXPECT_EQ(data.holderState, 1);
    // Held up gives state 1; held up with this control flag also set gives state 2.
    player.controlFlags = Player::kControlPlayerLight;
    RunFrames(1);
    EXPECT_EQ(data.holderState, 2);

    // Losing the parent while the state is 2 is what counts as a drop. The count of 1 also covers
    // the earlier frames, none of which may have sent the message.
    light.parent = nullptr;
    RunFrames(1);
    EXPECT_EQ(data.holderState, 0);
    ASSERT_EQ(Count(kPersonalLightMessageDropped), 1);
    EXPECT_EQ(g_dropParent, nullptr);
}

TEST_F(PersonalLightTest, ModeChangesPlayTheirTransitionOnce) {
    struct Case {
        // Slots go in pairs by the old mode, the lower new mode first: from 1, going to 0 is slot
        // 2 and going to 2 is slot 3.
        int32_t from, to, slot;
    } cases[] = {{0, 1, 0}, {0, 2, 1}, {1, 0, 2}, {1, 2, 3}, {2, 0, 4}, {2, 1, 5}};
    for (const Case& c : cases) {
        PersonalLight::ResetMode(c.from);
        // Set beforehand, so finding it clear afterwards proves that the transition started a new
        // animation.
        data.flags = kPersonalLightAnimDone;
        anim->processors[0].GetSection(0)->animIndex = -1;
        PersonalLight::SetMode(&light, c.to);
        EXPECT_EQ(PersonalLight::CurrentMode(), c.to);
        EXPECT_EQ(anim->processors[0].GetSection(0)->animIndex, 10 + c.slot) << c.from << "->" << c.to;
        EXPECT_EQ(data.transitionValue, 100 + c.slot);
        EXPECT_FALSE(data.flags & kPersonalLightAnimDone);
        anim->processors[0].GetSection(0)->animIndex = -1;
        PersonalLight::SetMode(&light, c.to);
        EXPECT_EQ(anim->processors[0].GetSection(0)->animIndex, -1) << "the same mode again plays nothing";
    }
    // Slot 2 is the change from 1 to 0. The mode must still change, while the transition value
    // keeps the 5 set below.
    settings.transitions[2].animation = -1;
    PersonalLight::ResetMode(1);
    data.transitionValue = 5;
    PersonalLight::SetMode(&light, 0);
    EXPECT_EQ(PersonalLight::CurrentMode(), 0);
    EXPECT_EQ(data.transitionValue, 5) << "no animation: no transition";
}

TEST_F(PersonalLightTest, GearSetupRestartsTheLightModeUnlessTearingDown) {
    PersonalLight::ResetMode(2);
    light.flags |= kInstanceFlagTearingDown;
    PersonalLight::GearSetup(&light);
    EXPECT_EQ(PersonalLight::CurrentMode(), 2);
    light.flags &= ~kInstanceFlagTearingDown;
    PersonalLight::GearSetup(&light);
    EXPECT_EQ(PersonalLight::CurrentMode(), 0);
    PersonalLight::ResetMode(1);
    PersonalLight::GearSetup(nullptr);
    EXPECT_EQ(PersonalLight::CurrentMode(), 1);
}
