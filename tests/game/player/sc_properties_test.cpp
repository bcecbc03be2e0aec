// The player's property functions and the playback-rate defaults: what a
// state coming into force does to the player, its agents and their
// processors.
#include "game/player/sc_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "instance/instance.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "support/test_players.h"

namespace {

// Property items are run through the functions registered for their ids, and the tests then read
// what changed in the player, the agent, the animation processor or the targeting record. An item
// takes one of two ways: Build puts it in a state's list, so that starting the state control
// applies and records it, or Apply hands it directly to the function in the agent's link table.
// Functions that look up another property see only what was recorded, so those tests go through
// Build. Debug messages are gathered in one shared list, emptied before each test, and unhandled
// values are checked by counting texts there.
std::vector<std::string> g_messages;
void Capture(const qel::DebugChannel*, const char* text) { g_messages.emplace_back(text); }
// Counts messages that contain the text, not occurrences within one message. The list is not
// emptied by Build, so a count covers everything since the test began.
int32_t Count(const std::string& text) {
    int32_t n = 0;
    for (const std::string& m : g_messages)
        if (m.find(text) != std::string::npos) ++n;
    return n;
}

SCProperty Item(int16_t id, int16_t type, uint32_t value) { return SCProperty{id, type, value}; }
// Type 12 keeps the float's bit pattern in the integer value, so the bits are copied. A cast would
// turn 2.5 into the integer 2.
SCProperty Float(int16_t id, float f) {
    SCProperty p{id, 12, 0};
    std::memcpy(&p.value, &f, 4);
    return p;
}

// Fixture with one player whose state control drives two agents. Each test starts with empty
// property lists and may call Build again for other ones.
class SCProperties : public ::testing::Test {
protected:
    // The sink goes in before Build so that messages from the first start are caught too. The
    // processors must also exist by then, because the agents are started over them. The old sink
    // and threshold are kept for TearDown.
    void SetUp() override {
        g_messages.clear();
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        m_owner.anim = AnimComponent::Create(2, &m_owner);
        Build({}, {});
    }
    // The state control goes first, while the player that holds it and the processors its agents
    // use still exist. The sink and threshold are global, so they are put back for the tests that
    // follow.
    void TearDown() override {
        delete player->m_stateControl;
        player->m_stateControl = nullptr;
        PlayerManager::Destroy();
        AnimComponent::Destroy(m_owner.anim);
        m_owner.anim = nullptr;
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
    }
    // Two agents (agent 1 follows agent 0), each in one state listing the
    // given properties, over the test owner's processors 0 and 1.
    void Build(std::vector<SCProperty> body, std::vector<SCProperty> upper) {
        datagen::PlayerDataSpec spec;
        datagen::AgentSpec a0;
        a0.states = {SCTestState("s")};
        a0.states[0].properties = std::move(body);
        datagen::AgentSpec a1;
        a1.states = {SCTestState("u")};
        a1.states[0].properties = std::move(upper);
        a1.partner = 0;
        a1.animProcId = 1;
        spec.agents = {a0, a1};
        // The old control was made over the data in m_data, so it must be gone before Load
        // replaces that data.
        delete player->m_stateControl;
        player->m_stateControl = nullptr;
        m_data.Load(spec);
        player->m_stateControl = new PlayerStateControl(&m_owner, m_data.Data());
        // Start enters the states and applies their properties, so a test can check the effects
        // right after Build.
        player->m_stateControl->Start(player);
        // Both agent pointers are renewed here, and the ones from an earlier Build are dead. The
        // parameter named upper hides the member, hence the "this".
        agent = player->m_stateControl->GetAgent(0);
        this->upper = player->m_stateControl->GetAgent(1);
    }
    // Calls the function linked to the item's id without recording the item in the link's
    // propertyValue. A test that needs a recorded value must use Build or set the link itself.
    void Apply(const SCProperty& item, Agent* on = nullptr) {
        Agent* a = on != nullptr ? on : agent;
        a->links[item.id].property(a, &item);
    }
    AnimProcessor* Processor(int32_t i = 0) { return m_owner.anim->GetProcessor(i); }

    Player* player = nullptr;
    Agent* agent = nullptr;
    Agent* upper = nullptr;
    Instance m_owner;

private:
    // The state control reads this data by pointer, so it has to outlive the control. TearDown
    // deletes the control before the members are destroyed.
    SCTestData m_data;
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

TEST_F(SCProperties, TheCriticalSectionTakesBoolsAndEnumerationsAndWritesAllThreeCopies) {
    struct Case {
        SCProperty item;
        bool previous, playerByte, expected;
    };
    // Value 5 inverts the agent's previous value, not the player's byte: previous 0 with byte 1
    // gives true, previous 1 with byte 0 gives false. The two are set apart in those rows to show
    // which one is read. An integer item gives false even with value 1.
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
    // Cleared by hand so that a write during agent 1's pass would show. That pass reaches agent 0
    // with link depth 1, where the property must not act; agent 0's own pass then sets it again.
    agent->criticalSection = false;
    upper->ApplyProperties();   // reaches agent 0 at depth 1
    EXPECT_EQ(agent->linkDepth, 1);
    EXPECT_FALSE(agent->criticalSection);
    agent->ApplyProperties();
    EXPECT_TRUE(agent->criticalSection);
}

TEST_F(SCProperties, FootSupportSetsSwapsAndClears) {
    struct Case {
        int32_t before, value, after;
    };
    // Value 15 sets 1, 16 sets 2 and 20 clears. Value 19 swaps 1 and 2 but leaves 0 alone, so it
    // never creates support where there was none.
    const Case cases[] = {{0, 19, 0}, {1, 19, 2}, {2, 19, 1}, {0, 15, 1}, {1, 16, 2}, {2, 20, 0}};
    for (const Case& c : cases) {
        player->footSupport = c.before;
        Apply(Item(72, 36, static_cast<uint32_t>(c.value)));
        EXPECT_EQ(player->footSupport, c.after) << c.before << " with " << c.value;
    }
    EXPECT_EQ(Count("unhandled"), 0);
    player->footSupport = 2;
    // An unhandled value still clears the support, besides being reported. The bool item below
    // ends the same way, and its message carries the raw value 1.
    Apply(Item(72, 36, 21));
    EXPECT_EQ(player->footSupport, 0);
    player->footSupport = 1;
    Apply(Item(72, 2, 1), upper);
    EXPECT_EQ(player->footSupport, 0) << "both agents; only enumerations count";
    EXPECT_EQ(Count("--- PSCPF_FootSetSupport unhandled property value (21) ---\n"), 1);
    EXPECT_EQ(Count("--- PSCPF_FootSetSupport unhandled property value (1) ---\n"), 1);
}

TEST_F(SCProperties, GravityFollowsBoolsAndTheOnOffValues) {
    // The property says "no gravity", so true means off: gravity 0 and the flag clear. False
    // brings back -5.72443 and sets the flag.
    Apply(Item(302, 2, 1));
    EXPECT_EQ(player->gravity, 0.0f);
    EXPECT_EQ(player->actionFlags & Player::kActionGravity, 0u);
    Apply(Item(302, 2, 0));
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f);
    EXPECT_NE(player->actionFlags & Player::kActionGravity, 0u);
    Apply(Item(302, 36, 195));
    EXPECT_EQ(player->actionFlags & Player::kActionGravity, 0u);
    // Value 194 also sets the latch and the physics switch. The unhandled value 3 that follows
    // shows that the switch is reset before the value is looked at, so even a rejected item
    // changes it.
    Apply(Item(302, 36, 194));
    EXPECT_EQ(player->gravity, 0.0f);
    EXPECT_EQ(player->noGravityLatch, 1);
    EXPECT_EQ(agent->motion.physicsSwitch, 1);
    Apply(Item(302, 36, 3));
    EXPECT_EQ(agent->motion.physicsSwitch, 0) << "cleared first";
    EXPECT_EQ(Count("--- PSCPF_PhysicsNoGravity unhandled property value (3) ---\n"), 1);
}

TEST_F(SCProperties, MotionResetTakesGravityFromPropertyThreeHundredTwoOrTheNormalOne) {
    // 1.0 is neither of the two values a reset can give, so it shows whether the reset wrote
    // anything. In the owner's flags only bit 0x10000 is dropped; bit 0x1 must survive.
    player->gravity = 1.0f;
    m_owner.flags = 0x10001;
    Apply(Item(307, 2, 1));
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f) << "no record of 302: the normal gravity";
    EXPECT_EQ(m_owner.flags, 0x1u);
    Apply(Item(307, 2, 1));
    const int32_t notes = Count("PSCPF_ResetMotion without property 302");
    EXPECT_LE(notes, 1) << "said once";

    // Property 302 has to be recorded in the state for the reset to find it, so both items go
    // through Build. True keeps gravity at 0 through the reset, while value 195 counts as normal
    // gravity.
    Build({Item(302, 2, 1), Item(307, 2, 1)}, {});
    EXPECT_EQ(player->gravity, 0.0f);
    Build({Item(302, 36, 195), Item(307, 2, 1)}, {});
    EXPECT_FLOAT_EQ(player->gravity, -5.72443f);
    player->gravity = 1.0f;
    Apply(Item(307, 2, 0));
    EXPECT_EQ(player->gravity, 1.0f) << "a false value resets nothing";
}

TEST_F(SCProperties, LayerWeightsAndBlendFrames) {
    AnimProcessor* p = Processor();
    // The integer is a number of frames for fading the layer out, and the rate is one over it: 4
    // frames give 0.25. Zero and negative counts give rate 0, which avoids a division by zero.
    Apply(Item(17, 17, 0));
    EXPECT_EQ(p->layerWeightTarget, 0.0f);
    EXPECT_EQ(p->layerWeightRate, 0.0f) << "0 frames: rate 0, not infinity";
    Apply(Item(17, 17, 4), upper);
    EXPECT_FLOAT_EQ(Processor(1)->layerWeightRate, 0.25f);
    Apply(Item(17, 17, static_cast<uint32_t>(-3)));
    EXPECT_EQ(p->layerWeightRate, 0.0f);

    // With no rate of its own the layer is given 0.08. The next item moves the target to 0.5 but
    // finds a rate already there and keeps it.
    p->layerWeight = 0.2f;
    p->layerWeightRate = 0.0f;
    Apply(Float(61, 2.0f));
    EXPECT_FLOAT_EQ(p->layerWeightTarget, 1.0f) << "capped at 1";
    EXPECT_FLOAT_EQ(p->layerWeightRate, 0.08f);
    Apply(Float(61, 0.5f));
    EXPECT_FLOAT_EQ(p->layerWeightTarget, 0.5f);
    EXPECT_FLOAT_EQ(p->layerWeightRate, 0.08f) << "the layer's own rate when it has one";
    // A NaN, a negative weight and a bool must each leave the earlier target of 0.5 in place.
    for (const SCProperty& ignored : {Float(61, std::numeric_limits<float>::quiet_NaN()), Float(61, -1.0f),
                                      Item(61, 2, 1)}) {
        Apply(ignored);
        EXPECT_FLOAT_EQ(p->layerWeightTarget, 0.5f);
    }
}

TEST_F(SCProperties, StateFlagsCameraWordsAndMasks) {
    // The starting bits show how much is written. True replaces 0x20006 by 1, while an integer not
    // above 0 only takes bit 0x1 away, turning 0x7 into 0x6. Property 213 then adds 0x20000 to
    // what is there.
    player->stateFlags = 0x20006;
    Apply(Item(167, 2, 1));
    EXPECT_EQ(player->stateFlags, 1u) << "the whole word";
    player->stateFlags = 0x7;
    Apply(Item(167, 17, static_cast<uint32_t>(-1)));
    EXPECT_EQ(player->stateFlags, 0x6u) << "not above 0: only bit 0x1 clears";
    Apply(Item(213, 2, 1));
    EXPECT_EQ(player->stateFlags, 0x20006u);

    // Type 31 stores its number as the camera word. Type 36 is a choice, and any value but 40
    // leaves the word as it was.
    Apply(Item(231, 31, 17));
    EXPECT_EQ(player->cameraWord, 17);
    Apply(Item(231, 36, 41));
    EXPECT_EQ(player->cameraWord, 17) << "only value 40 picks by zone";
    Apply(Item(231, 36, 40));
    EXPECT_EQ(player->cameraWord, 23) << "a stick along the facing is the forward zone";

    // The number's sign picks the mask and its size counts bits from 1: 3 sets bit 2 (0x4) in the
    // set mask, -2 sets bit 1 (0x2) in the clear mask. Zero empties both. 40 would mean bit 39,
    // and shifting a 32-bit word that far is undefined in C++, so it must be dropped first.
    Apply(Item(332, 17, 3));
    Apply(Item(332, 17, static_cast<uint32_t>(-2)));
    EXPECT_EQ(agent->motion.setMask, 0x4u);
    EXPECT_EQ(agent->motion.clearMask, 0x2u);
    Apply(Item(332, 12, 0));
    EXPECT_EQ(agent->motion.setMask, 0x4u) << "other types do nothing";
    Apply(Item(332, 17, 0));
    EXPECT_EQ(agent->motion.setMask | agent->motion.clearMask, 0u);
    Apply(Item(332, 17, 40));
    Apply(Item(332, 17, static_cast<uint32_t>(-40)));
    EXPECT_EQ(agent->motion.setMask | agent->motion.clearMask, 0u) << "bits past the word are no bits";

    Apply(Item(303, 2, 1));
    EXPECT_EQ(player->actionFlags, Player::kActionPhysicsOverride);
    Apply(Item(303, 2, 0));
    EXPECT_EQ(player->actionFlags, 0x1u);
}

TEST_F(SCProperties, PlaybackRatesPreferPropertyFortyThreeWhateverTheOrder) {
    struct Case {
        std::vector<SCProperty> items;
        float rate;
    };
    // A numeric 43 wins over 26 in either order, but a bool 43 does not count and 26 is used.
    // Integers are converted, so 4 gives 4.0. Zero and NaN become 0.001, so playback never gets a
    // zero or invalid rate from them.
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
        // The choice depends on which properties the state lists together, so every case needs a
        // fresh Build; applying the items one at a time would not record them.
        Build(c.items, {});
        EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), c.rate) << c.items.size() << " items, first " << c.items[0].id;
        EXPECT_FLOAT_EQ(agent->motion.oneShotRate, c.rate);
    }
    // Only the one-shot rate is dropped. The value recorded for 26 by the last Build stays in the
    // link.
    Apply(Item(26, 2, 0));
    EXPECT_EQ(agent->motion.oneShotRate, 0.0f) << "a false bool drops the one-shot rate";
    EXPECT_NE(agent->GetPropertyValue(26), nullptr);

    Build({}, {Float(59, 0.75f), Item(60, 2, 1)});
    EXPECT_FLOAT_EQ(Processor(1)->blendParams[1], 0.75f);
    EXPECT_FLOAT_EQ(Processor(1)->blendParams[2], 0.5f) << "bools are ignored";
}

TEST_F(SCProperties, CombatOptionsAndTargetingFlags) {
    PlayerTargeting targeting;
    PlayerTargeting* const own = player->m_targeting;
    // The record is a local, so the player's own pointer is kept and must be put back before the
    // test ends; otherwise the player would be left pointing at a dead object.
    player->m_targeting = &targeting;
    struct Case {
        int16_t id;
        int32_t flag;
    };
    for (const Case c : {Case{242, 19}, Case{244, 18}, Case{262, 13}, Case{269, 20}, Case{275, 23}, Case{277, 25},
                         Case{279, 26}}) {
        Apply(Item(c.id, 2, 1));
        EXPECT_TRUE(targeting.TestFlag(c.flag)) << c.id;
        // An integer 1 is not a bool and reads as 0, so it clears the flag just set. Sending it
        // through agent 1 shows that both agents write to the one record of the player.
        Apply(Item(c.id, 17, 1), upper);
        EXPECT_FALSE(targeting.TestFlag(c.flag)) << c.id << ": v is a bool's byte, else 0";
    }
    Apply(Item(242, 2, 1));
    Apply(Item(242, 43, 0));
    EXPECT_TRUE(targeting.TestFlag(19)) << "type 43 keeps";
    // Prepares the inherit case: agent 0, the link parent, records false for 242 while the item
    // itself carries 1. Flag 19 is still set, so its clearing proves that the parent's value was
    // used and not the item's.
    upper->linkParent->links[242].propertyValue = nullptr;
    const SCProperty parentValue = Item(242, 2, 0);
    agent->links[242].propertyValue = &parentValue;
    Apply(Item(242, kSCPropertyTypeInherit, 1), upper);
    EXPECT_FALSE(targeting.TestFlag(19)) << "type 44: the link parent's value";
    Apply(Item(243, 2, 1));
    EXPECT_EQ(Count("does not recognize"), 0);
    const SCProperty unknown = Item(250, 2, 1);
    // Called directly, not through the link table, to hand the function an id it has no case for.
    PSCPF_SetCombatOptions(agent, &unknown);
    EXPECT_EQ(Count("PSCPF_SetCombatOptions does not recognize option 250.\n"), 1);

    Apply(Item(253, 2, 1));
    EXPECT_TRUE(targeting.TestFlag(15));
    Apply(Item(253, 43, 0));
    Apply(Item(253, kSCPropertyTypeInherit, 0));
    EXPECT_TRUE(targeting.TestFlag(15)) << "markers keep the bit";
    // Set beforehand so that the false item has something to clear.
    targeting.SetFlag(37, true);
    Apply(Item(260, 2, 0));
    EXPECT_FALSE(targeting.TestFlag(37));
    Apply(Item(340, 2, 1), upper);
    EXPECT_TRUE(targeting.TestFlag(3));
    Apply(Item(16, 17, 1));
    EXPECT_FALSE(targeting.TestFlag(16)) << "bool items only";
    Apply(Item(16, 2, 1), upper);
    EXPECT_TRUE(targeting.TestFlag(16));
    // The setters must cope with a player that has no targeting record. The saved pointer is put
    // back right after.
    player->m_targeting = nullptr;
    Apply(Item(242, 2, 1));   // no targeting record: nothing to set
    player->m_targeting = own;
}

TEST_F(SCProperties, TheFloatOfPropertyThreeNineteenAndTheFootLockIdCheck) {
    // A float is stored as it is, and types 17 and 18 are converted, so 7 becomes 7.0. The other
    // types tried give -1, even when their value is positive.
    const std::pair<SCProperty, float> cases[] = {
        {Float(319, 2.5f), 2.5f}, {Item(319, 17, 7), 7.0f}, {Item(319, 18, 3), 3.0f}, {Item(319, 2, 1), -1.0f},
        {Item(319, 36, 5), -1.0f}};
    for (const auto& [item, expected] : cases) {
        Apply(item);
        EXPECT_FLOAT_EQ(player->stateFloat319, expected) << item.type;
    }
    // Id 73 is accepted without a message when the state starts. Id 78 is passed directly to the
    // same function to reach its report of an id it does not handle.
    Build({Item(73, 2, 1)}, {});
    EXPECT_EQ(Count("PSCPF_FootLockSystem"), 0);
    const SCProperty other = Item(78, 2, 1);
    PSCPF_FootLockSystem(agent, &other);
    EXPECT_EQ(Count("--- PSCPF_FootLockSystem unhandled property (78) ---\n"), 1);
}

}  // namespace

TEST_F(SCProperties, Property308TakesTheOwnersProxyCapsuleOutOfCollisionAndPutsItBack) {
    EXPECT_EQ(agent->links[308].property, &SCPropertyFunction_ProxyCollision);
    EXPECT_EQ(upper->links[308].property, &SCPropertyFunction_ProxyCollision) << "a registry default: both agents";
    Geometry capsule;
    PhysicsProxy proxy;
    // The proxy and capsule are locals lent to the owner, so the pointer is cleared again before
    // they go out of scope.
    proxy.geometry = &capsule;
    m_owner.physicsProxy = &proxy;
    // The rows run in order on the same proxy. The second disabling row is needed so that the
    // integer item after it has something to restore. In 0x100 the low byte is 0, so that bool
    // reads as false.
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
    m_owner.physicsProxy = nullptr;
    Apply(Item(308, 2, 1));   // no proxy: nothing to switch
}
