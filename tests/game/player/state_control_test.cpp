// The state-control runtime: choosing and taking transitions, activity slots,
// the property pass, requests, the manager and the typed readers.
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/sc_test_data.h"
#include "game/statecontrol/sc_combat_conditions.h"
#include "game/player/state_control_packet.h"
#include "instance/record/instance.h"
#include "datagen/animation_writer.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {

using datagen::AgentSpec;
using datagen::PlayerDataSpec;
using datagen::SCRequestSpec;
using datagen::SCTransitionSpec;

// Test conditions 300-309 read g_values; each call is counted.
bool g_values[10];
// Counts let a test prove that a condition was not evaluated at all, which its result alone could
// not show. The template argument N is the index into both arrays and belongs to condition id 300
// + N.
int32_t g_calls[10];
template <int N>
bool TestCondition(Agent*, ConditionScratch*, const SCCondition* item) {
    // Counted before the result is worked out, so failing evaluations count as well.
    ++g_calls[N];
    // The inequality of two bools acts as an exclusive or: a negated item passes exactly when its
    // value is false.
    return g_values[N] != SCCond_IsNegated(item);
}
// Condition 310 measures (counted) once per stamp.
int32_t g_measures = 0;
// Only the measured value is kept in the scratch, not the outcome of the comparison. Two items
// that name this condition with different comparison values can therefore share one measurement
// and still get different answers.
bool CachedCondition(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        ++g_measures;
        SCCond_Store(agent, scratch, 1);
    }
    return SCCond_CompareInt(agent, item, scratch->value, 0);
}
// The row with id 0 ends the table, so it must stay last.
const SCConditionRow kTestConditions[] = {
    {300, 0, &TestCondition<0>}, {301, 0, &TestCondition<1>}, {302, 0, &TestCondition<2>},
    {303, 0, &TestCondition<3>}, {304, 0, &TestCondition<4>}, {310, 0, &CachedCondition},
    {0, 0, &SCCondFunction_Default},
};

// Activities 100-103 log "<slot> <id>".
std::vector<std::string> g_log;
// Act uses its Slot argument as the index here, so the order has to follow the values of the kSC
// slot constants; otherwise the expected logs would name the wrong slots.
const char* const kSlotNames[] = {"after", "after-shared", "enter", "enter-shared", "exit", "frame"};
template <int Id, int Slot>
void Act(Agent*) {
    g_log.push_back(std::string(kSlotNames[Slot]) + " " + std::to_string(Id));
}
template <int Id>
constexpr SCActivityRow Row() {
    // A row lists its functions as after, after-shared, exit, frame, enter, enter-shared, which is
    // not the order of the slot constants. Swapping two of them would compile, as they share one
    // type, and show up only as wrong log lines.
    return {Id,
            &Act<Id, kSCAfterEnter>,
            &Act<Id, kSCAfterEnterShared>,
            &Act<Id, kSCExit>,
            &Act<Id, kSCPerFrame>,
            &Act<Id, kSCEnter>,
            &Act<Id, kSCEnterShared>};
}
const SCActivityRow kTestActivities[] = {Row<100>(), Row<101>(), Row<102>(), Row<103>(),
                                         {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};

SCCondition Cond(int16_t id, int16_t comparison = 0, uint8_t flags = 0) { return SCCondition{0, id, comparison, flags, 0}; }

std::vector<std::string> g_messages;
// The sink receives only a channel and a text, so the messages have to go to a global rather than
// into the fixture.
void Capture(const qel::DebugChannel*, const char* text) { g_messages.emplace_back(text); }
// Searches everything captured since the last clear for a substring and says nothing about order
// or count. A test that builds twice has to clear g_messages in between if an earlier message
// could satisfy the check.
bool Said(const std::string& text) {
    for (const std::string& m : g_messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

// Holds one state control built over generated player data. Tests describe a graph as a spec, let
// Build turn it into agents that know the test conditions and activities, then flip g_values and
// drive the agents directly. The globals changed here are put back in TearDown.
class StateControl : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_values, 0, sizeof g_values);
        std::memset(g_calls, 0, sizeof g_calls);
        g_measures = 0;
        g_log.clear();
        g_messages.clear();
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        m_frameTime = gGT.frameTime;
        // A fixed frame time keeps Update independent of whatever value was left in the global
        // tracker.
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        // The control goes first, while the capturing sink is still installed and m_data is still
        // loaded.
        m_control.reset();
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        gGT.frameTime = m_frameTime;
    }
    // Builds and starts the control over `spec` (test tables on every agent).
    PlayerStateControl& Build(const PlayerDataSpec& spec, Instance* owner = nullptr, bool start = true) {
        // The old control was built on the data about to be replaced, so it has to go before Load.
        // Its agents also leave the shared manager before new ones join.
        m_control.reset();
        m_data.Load(spec);
        std::string why;
        // Checks the generated data before any agent reads it. EXPECT is used because gtest's
        // ASSERT macros need a function that returns void.
        EXPECT_TRUE(PLAYER_CheckObjectDataForTest(why)) << why;
        m_control = std::make_unique<PlayerStateControl>(owner, m_data.Data());
        for (Agent* a : m_control->agents) {
            if (a == nullptr) continue;
            // The test rows must be registered before Start, because starting an agent already
            // runs a transition pass that can evaluate them. Ids that the test tables do not name
            // keep their existing functions.
            a->RegisterConditions(kTestConditions);
            a->RegisterActivities(kTestActivities);
        }
        // A test passes start = false when it wants to place the agent in a state itself, or count
        // changes without those of the start.
        if (start) m_control->Start(nullptr);
        return *m_control;
    }
    bool PLAYER_CheckObjectDataForTest(std::string& why);
    Agent& A(int32_t slot = 0) { return *m_control->agents[slot]; }
    std::string State(int32_t slot = 0) { return Agent::StateName(A(slot).current); }

    // Declared before m_control, so it is destroyed after it; the control works on this data.
    SCTestData m_data;
    std::unique_ptr<PlayerStateControl> m_control;
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
    float m_frameTime = 0.0f;
};

}  // namespace

#include "game/player/player_object_check.h"
#include "support/test_players.h"

// On failure, why receives the reason that Build prints.
bool StateControl::PLAYER_CheckObjectDataForTest(std::string& why) {
    return PLAYER_CheckObjectData(m_data.Data(), m_data.Block(), m_data.Size(), &why);
}

namespace {

// Leaves initialState and requests at the spec's defaults; callers that depend on either set them
// afterwards.
AgentSpec OneAgent(std::vector<datagen::SCStateSpec> states, std::vector<SCTransitionSpec> transitions) {
    AgentSpec a;
    a.states = std::move(states);
    a.transitions = std::move(transitions);
    return a;
}

PlayerDataSpec Spec(AgentSpec a) {
    PlayerDataSpec s;
    s.agents = {std::move(a)};
    return s;
}

TEST_F(StateControl, TheFirstPassingTransitionWinsAndParentsOnlyWhenNoChildPasses) {
    // 0 root P (-> 3 on 300), 1 child A of P (-> 2 on 301, -> 3 on 302), 2 B, 3 C.
    AgentSpec a = OneAgent({SCTestState("P", {0}), SCTestState("A", {1, 2}, 0), SCTestState("B"), SCTestState("C")},
                           {{3, {}, {Cond(300)}}, {2, {}, {Cond(301)}}, {3, {}, {Cond(302)}}});
    a.initialState = 0;
    Build(Spec(a), nullptr, false);
    A().Start();
    // A hand-made transition whose first field is the target state index. No record in the graph
    // leads to A, so the test moves the agent there directly.
    SCTransition toA{1, 0, 0, 0, {}, {}, 0};
    A().ChangeState(&toA);
    ASSERT_EQ(State(), "A");

    // Drops whatever was counted while the agent started, so the zeros below speak only of the
    // search.
    std::memset(g_calls, 0, sizeof g_calls);
    // All three conditions hold, so only the search order can decide. A lists records 1 and 2, and
    // record 1 is found first; P's record 0 is reached once both of them fail.
    g_values[0] = g_values[1] = g_values[2] = true;
    EXPECT_EQ(A().FindTransition(A().current), A().Transition(1)) << "list order is the priority";
    EXPECT_EQ(g_calls[2], 0) << "later transitions are not tested";
    EXPECT_EQ(g_calls[0], 0) << "the parent is not searched while a child transition passes";
    g_values[1] = g_values[2] = false;
    EXPECT_EQ(A().FindTransition(A().current), A().Transition(0)) << "no child transition: the parent's";
    g_values[0] = false;
    EXPECT_EQ(A().FindTransition(A().current), nullptr);
}

TEST_F(StateControl, TagOneWaitsForTheAnimationEventAndTagSevenForTheCriticalSection) {
    AgentSpec a = OneAgent({SCTestState("idle", {0, 1}), SCTestState("one"), SCTestState("seven")},
                           {{1, {kSCTagWaitAnimEvent}, {Cond(300)}}, {2, {kSCTagWaitCriticalSection}, {Cond(301)}}});
    Build(Spec(a));
    ASSERT_EQ(State(), "idle");
    g_values[0] = true;
    A().Update();
    EXPECT_EQ(State(), "idle") << "the animation still plays: queued";
    EXPECT_EQ(A().queued, A().Transition(0));
    // Switching the condition off shows that a queued transition is not tested again when its
    // moment comes.
    g_values[0] = false;
    A().motion.animEventCounter = 1;   // the animation event came
    A().CheckTransitions();
    EXPECT_EQ(State(), "one") << "taken when the event counter is 1, though its condition no longer holds";

    // A rebuild gives a fresh agent in idle with nothing queued. Condition 300 is still off, so
    // only the tag-seven record can pass from here on.
    Build(Spec(a));
    A().criticalSection = true;
    g_values[1] = true;
    A().Update();
    EXPECT_EQ(State(), "idle");
    EXPECT_EQ(A().queued, A().Transition(1));
    g_values[1] = false;
    A().criticalSection = false;
    A().Update();
    EXPECT_EQ(State(), "seven") << "the first pass after the critical section clears takes it";
}

TEST_F(StateControl, ASelfTransitionReentersOnlyWithTagFour) {
    datagen::SCStateSpec s = SCTestState("S", {0, 1});
    s.activities = {100};
    // Record 0 has target -1, which stands for the current state, while record 1 names state 0
    // itself and carries the re-enter tag. Both lead from S to S, so the tag is what makes the
    // difference.
    AgentSpec a = OneAgent({s}, {{-1, {}, {Cond(300)}}, {0, {kSCTagReenter}, {Cond(301)}}});
    Build(Spec(a));
    // Starting the agent already ran the activities of S, so the log is emptied before the case
    // under test.
    g_log.clear();
    const int32_t generation = g_scPropertyGeneration;
    A().motion.animEventCounter = 5;
    g_values[0] = true;
    A().CheckTransitions();
    EXPECT_TRUE(g_log.empty()) << "no exit, enter or after-enter";
    EXPECT_EQ(g_scPropertyGeneration, generation) << "no property pass";
    EXPECT_TRUE(A().refusedSelfTransition);
    EXPECT_EQ(A().motion.animEventCounter, 0) << "a positive counter is reset";
    // The refused transition is still remembered as the last one, although no state change took
    // place.
    EXPECT_EQ(A().last, A().Transition(0));

    g_values[0] = false;
    g_values[1] = true;
    // Compared as a difference because starting the agent counts as a change too.
    const int32_t changes = A().stateChanges;
    A().CheckTransitions();
    EXPECT_EQ(A().stateChanges, changes + 1);
    EXPECT_FALSE(A().refusedSelfTransition);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter-shared 100", "after-shared 100"}))
        << "re-entry treats every activity as shared and calls no exit slot";
}

TEST_F(StateControl, MovingBetweenSiblingsRunsTheParentsSharedSlots) {
    datagen::SCStateSpec p = SCTestState("P");
    p.activities = {100};
    datagen::SCStateSpec a1 = SCTestState("A", {0}, 0);
    a1.activities = {101, 103};
    datagen::SCStateSpec b1 = SCTestState("B", {}, 0);
    b1.activities = {102, 103};
    // Only A lists record 0. Record 1 has no conditions and would pass at once, but no state lists
    // it, so B is left alone.
    AgentSpec a = OneAgent({p, a1, b1}, {{2, {}, {Cond(300)}}, {1, {}, {}}});
    a.initialState = 0;
    Build(Spec(a));
    SCTransition toA{1, 0, 0, 0, {}, {}, 0};
    // The agent starts in P, so it is moved into A by hand; the log is cleared afterwards to keep
    // only the step from A to B.
    A().ChangeState(&toA);
    g_log.clear();
    g_values[0] = true;
    A().CheckTransitions();
    EXPECT_EQ(State(), "B");
    // A's chain runs activities 100, 101 and 103, B's runs 100, 102 and 103. Only 101 is missing
    // from the new chain, so it alone exits; 100 and 103 are in both and use the shared slots. The
    // exit comes first, then all enter slots from the parent down, then all after-enter slots in
    // the same order.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit 101", "enter-shared 100", "enter 102", "enter-shared 103",
                                                "after-shared 100", "after 102", "after-shared 103"}));
}

TEST_F(StateControl, ChainingStopsAtTheStartStateAndIsCappedOnOtherCycles) {
    // 0 A, 1 B, 2 C, 3 D; A->B, B->C, C->D, D->B, all unconditional; every
    // state chains (property 1 true).
    std::vector<datagen::SCStateSpec> states = {SCTestState("A", {0}), SCTestState("B", {1}), SCTestState("C", {2}),
                                                SCTestState("D", {3})};
    for (auto& s : states) s.properties = {SCProperty{kSCPropertyChainTransitions, 2, 1}};
    AgentSpec a = OneAgent(states, {{1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {1, {}, {}}});
    a.initialState = 1;   // start in B: B -> C -> D -> B stops at B
    a.states[0].properties.clear();
    Build(Spec(a), nullptr, false);
    // Set by hand instead of calling Start, which would run a transition pass of its own and walk
    // the chain before anything is measured.
    A().active = true;
    SCTransition toB{1, 0, 0, 0, {}, {}, 0};
    // With no current state, ChangeState enters B as a first state, and the count taken next
    // leaves that change out.
    A().current = nullptr;
    A().ChangeState(&toB);
    const int32_t before = A().stateChanges;
    A().CheckTransitions();
    EXPECT_EQ(State(), "B");
    EXPECT_EQ(A().stateChanges - before, 3);

    // From A: A -> B -> C -> D -> B -> ... never returns to A: capped.
    a.initialState = 0;
    Build(Spec(a), nullptr, false);
    A().active = true;
    // Assigned directly, without ChangeState, so stateChanges is still 0 and the check below can
    // compare it with an absolute number.
    A().current = A().State(0);
    g_messages.clear();
    A().CheckTransitions();
    // A to B, B to C, C to D and D to B make four changes for four states. The cap is what ends
    // the loop, since every record passes and A is never reached again.
    EXPECT_EQ(A().stateChanges, 4) << "no more chained passes than states";
    EXPECT_TRUE(Said("stopped chaining"));
}

TEST_F(StateControl, OneConditionIsMeasuredOncePerCheck) {
    // Two transitions name condition 310; the first also fails on 300.
    AgentSpec a = OneAgent({SCTestState("S", {0, 1}), SCTestState("T")},
                           {{1, {}, {Cond(310, 1), Cond(300)}}, {1, {}, {Cond(310, 1)}}});
    Build(Spec(a), nullptr, false);
    A().Start();
    // Record 0 passes on 310, whose stored 1 equals the item's 1, and then fails on 300. Record 1
    // asks for 310 again within the same check, finds the stored value and leads to T.
    EXPECT_EQ(State(), "T");
    EXPECT_EQ(g_measures, 1);
    A().CheckTransitions();
    EXPECT_EQ(g_measures, 1) << "T has no transitions: nothing measured";
}

TEST_F(StateControl, ARemotelyDrivenPlayerTakesNothingAndTransitionZeroIsNeverSent) {
    AgentSpec a = OneAgent({SCTestState("S", {0, 1}), SCTestState("T")}, {{1, {}, {Cond(300)}}, {1, {}, {Cond(301)}}});
    Instance owner;
    InstanceNetworkController remote;
    remote.flags = kControllerRemoteDriven;
    // Only the remote controller is set here. Both conditions hold, so the flag alone keeps the
    // agent in S.
    owner.netController = &remote;
    Build(Spec(a), &owner);
    g_values[0] = g_values[1] = true;
    A().Update();
    EXPECT_EQ(State(), "S") << "a remote controller flagged 0x10 changes state only through packets";

    // Cleared before the second build, as a remaining remote controller would go on blocking every
    // local transition.
    owner.netController = nullptr;
    InstanceNetworkController local;
    local.flags = kControllerSendsTransitions;
    owner.localController = &local;
    Build(Spec(a), &owner);
    // Conditions 300 and 301 both hold. Record 0 wins by list order and is then dropped, and
    // record 1 is not tried in its place, so the agent stays until record 0 stops passing.
    A().Update();
    EXPECT_EQ(State(), "S") << "record 0 is neither taken nor sent";
    g_values[0] = false;
    A().Update();
    EXPECT_EQ(State(), "T") << "record 1 is taken (and sent)";

    EXPECT_EQ(A().TransitionByNumber(0), nullptr);
    // The graph has records 0 and 1, so 2 is one past the end; only the numbers from 1 to the
    // record count less one are answered.
    EXPECT_EQ(A().TransitionByNumber(2), nullptr);
    EXPECT_EQ(A().TransitionByNumber(1), A().Transition(1));
}

// The packet finds its controller (local ones first), its instance's player
// and the agent its link bit names; a flagged packet drives the second
// agent, and one for an instance busy with a network transition waits.
TEST_F(StateControl, AReceivedTransitionPacketTakesOnlyNumbersInsideTheRun) {
    // Three records make 1 and 2 the only numbers a packet may carry. None of them is listed by a
    // state, so the agent moves through packets alone.
    AgentSpec a = OneAgent({SCTestState("S"), SCTestState("T")}, {{1, {}, {}}, {1, {}, {}}, {0, {}, {}}});
    Build(Spec(a));
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, false, 1);
    Instance character;
    InstanceExtraBlock extra;
    character.extra = &extra;
    ASSERT_NE(net->CreateRemoteController(&character, 7, NetworkControllerKind::kPlayer), nullptr);
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    // The link between player and character is needed both ways: a packet reaches the character
    // through its controller, the player through the extra block, and the agent through the
    // player's state control.
    player->m_instance = &character;
    extra.player = player;
    // The control that the player came with is replaced by the fixture's. Ownership moves with
    // release, so m_control is empty from here on, A() and State() must not be used, and the test
    // deletes the control itself.
    delete player->m_stateControl;
    player->m_stateControl = m_control.release();
    // Kept as a pointer, because the agent changes slots further down.
    Agent* agent = player->m_stateControl->GetAgent(0);
    struct Case {
        uint16_t id;
        uint8_t link;
        int32_t number;
        bool takes;
    } cases[] = {{7, 0, 0, false}, {7, 0, 3, false}, {7, 0, -1, false}, {8, 0, 1, false},
                 {7, 1, 1, false} /* no agent in slot 1 */, {7, 0, 1, true}, {7, 0, 2, true}};
    for (const Case& c : cases) {
        EXPECT_TRUE(TransitionPacket(c.id, c.link, c.number).Receive(nullptr)) << "consumed";
        // Receive returning true means only that the packet is finished with. Whether a transition
        // was taken has to be asked separately, and the refused cases differ from the good ones
        // only here.
        EXPECT_EQ(TransitionPacket::LastReceiveTook(), c.takes) << c.id << " " << int{c.link} << " " << c.number;
    }
    EXPECT_EQ(Agent::StateName(agent->current), std::string("S")) << "record 2 leads back to S";

    // The largest index that travels, and the second agent by the link bit.
    const TransitionPacket largest(7, 1, 0x7FFF);
    EXPECT_EQ(largest.Number(), 0x7FFF);
    EXPECT_EQ(largest.Bytes()[5], 1);
    // The one agent is moved from slot 0 to slot 1 and back again. Slot 0 is emptied in between,
    // so a packet that ignored the link bit would find no agent.
    player->m_stateControl->agents[1] = player->m_stateControl->agents[0];
    player->m_stateControl->agents[0] = nullptr;
    TransitionPacket(7, 1, 1).Receive(nullptr);
    EXPECT_TRUE(TransitionPacket::LastReceiveTook()) << "link bit 1: the second agent";
    EXPECT_EQ(Agent::StateName(agent->current), std::string("T"));
    player->m_stateControl->agents[0] = player->m_stateControl->agents[1];
    player->m_stateControl->agents[1] = nullptr;

    TransitionPacket::s_instanceBusy = [](const Instance*) { return true; };
    EXPECT_FALSE(TransitionPacket(7, 0, 2).Receive(nullptr)) << "waits while the instance is busy";
    // The hook is static and would hold up packets in later tests if it stayed set.
    TransitionPacket::s_instanceBusy = nullptr;
    delete player->m_stateControl;
    // Nulled so that destroying the players does not meet a deleted control. The controller is
    // removed next because character lives on this test's stack.
    player->m_stateControl = nullptr;
    PlayerManager::Destroy();
    net->RemoveInstance(&character, false);
    DestroyNetworkManager();
}

TEST_F(StateControl, RequestsAnswerByTheFirstStateOfTheChainThatListsThem) {
    // 0 parent P lists request record 0 (request 7, accept 1, refuse 0, tr 0);
    // 1 child C lists record 1 (request 7, accept 0, refuse 1, tr 1) and
    // record 2 (request 9 with a tag-1 transition 2).
    datagen::SCStateSpec p = SCTestState("P");
    p.requests = {0};
    datagen::SCStateSpec c = SCTestState("C", {}, 0);
    c.requests = {1, 2};
    AgentSpec a = OneAgent({p, c, SCTestState("X")}, {{2, {}, {Cond(300)}}, {2, {}, {Cond(301)}},
                                                       {2, {kSCTagWaitAnimEvent}, {Cond(302)}}});
    a.initialState = 0;
    // The fields are the request id, the accept byte, the refuse byte, whether the time of the
    // request is recorded, and the transitions it may use.
    a.requests = {SCRequestSpec{7, 1, 0, 1, {0}}, SCRequestSpec{7, 0, 1, 1, {1}}, SCRequestSpec{9, 1, 1, 0, {2}}};
    Build(Spec(a));
    const SCTransition* out = nullptr;
    // Answer 4 means that no state of the chain lists the request.
    EXPECT_EQ(A().HandleRequest(A().State(1), 5, &out), 4);
    EXPECT_TRUE(A().requestTimes.empty()) << "an unlisted request records nothing";

    g_values[0] = true;   // the parent's transition would pass
    gGT.gameTimeMs = 1000;
    // The search starts at C, where record 1 lists request 7 but its condition 301 fails. P's
    // record would have granted it, yet the first state that lists the request settles the answer.
    // Answer 3 comes from the refuse byte 1.
    EXPECT_EQ(A().HandleRequest(A().State(1), 7, &out), 3) << "the child's record hides the parent's; refused";
    EXPECT_EQ(out, nullptr);
    g_values[1] = true;
    EXPECT_EQ(A().HandleRequest(A().State(1), 7, &out), 0) << "granted with the accept byte 0";
    EXPECT_EQ(out, A().Transition(1));
    // Starting the search at P itself skips the child's record, so the same request now gets P's
    // accept byte and transition.
    EXPECT_EQ(A().HandleRequest(A().State(0), 7, &out), 1);
    EXPECT_EQ(out, A().Transition(0));

    g_values[2] = true;
    EXPECT_EQ(A().HandleRequest(A().State(1), 9, &out), 3) << "a tag-1 transition is queued, never granted";
    EXPECT_EQ(A().queued, A().Transition(2));

    gGT.gameTimeMs = 2000;
    A().HandleRequest(A().State(1), 7, &out);
    ASSERT_EQ(A().requestTimes.size(), 1u) << "one entry per id";
    // 2000 ms at 30 frames a second gives 60. The earlier requests at 1000 ms would have given 30,
    // so the entry was overwritten rather than kept.
    EXPECT_EQ(A().GetRequestTime(7), 60) << "the newest time, in frames";
    EXPECT_EQ(A().GetRequestTime(9), 0) << "record 2 does not record times";
    // The fixture restores only the frame time, so the test puts the clock back itself.
    gGT.gameTimeMs = 0;
}

TEST_F(StateControl, EventsAreAnsweredByTheChainsHandlersThenByTheInitialStates) {
    // 0 A (initial) handles event 50 (record 0: accept 1, transition 0 to B);
    // 1 B handles event 60 (record 1: accept 0, refuse 1, transition 1 to C);
    // 2 C chains (property 1) and handles nothing; C -> A by transition 2.
    datagen::SCStateSpec sa = SCTestState("A", {0});
    sa.requests = {0};
    datagen::SCStateSpec sb = SCTestState("B");
    sb.requests = {1};
    datagen::SCStateSpec sc = SCTestState("C", {2});
    sc.properties = {SCProperty{kSCPropertyChainTransitions, 2, 1}};
    AgentSpec a = OneAgent({sa, sb, sc}, {{1, {}, {Cond(300)}}, {2, {}, {Cond(301)}}, {0, {}, {Cond(302)}}});
    a.requests = {SCRequestSpec{50, 1, 0, 0, {0}}, SCRequestSpec{60, 0, 1, 0, {1}}};
    Build(Spec(a));
    ASSERT_EQ(State(), "A");
    g_values[0] = true;
    const uint32_t stamp = A().stamp;
    // The result follows the answer code, not the state change: answers 1, 3 and 4 give true and 0
    // gives false. That is why event 60 below returns true when nothing moves and false when the
    // agent does move.
    EXPECT_TRUE(A().HandleEvent(50)) << "granted with accept byte 1";
    EXPECT_EQ(State(), "B");
    // The higher stamp makes condition values stored before the event count as stale, so they are
    // measured again.
    EXPECT_GT(A().stamp, stamp);

    EXPECT_TRUE(A().HandleEvent(60)) << "refused with refuse byte 1 (answer 3)";
    EXPECT_EQ(State(), "B");
    g_values[1] = true;
    EXPECT_FALSE(A().HandleEvent(60)) << "granted with accept byte 0 (answer 0)";
    EXPECT_EQ(State(), "C") << "C chains, but its transition to A fails";

    EXPECT_TRUE(A().HandleEvent(50)) << "C lists no handler: the initial state's answers";
    EXPECT_EQ(State(), "B");
    EXPECT_TRUE(A().HandleEvent(99)) << "nobody handles it (answer 4)";
    EXPECT_EQ(State(), "B");

    // Chained: B -> C by the event, C -> A, A -> B: back at the state before
    // the event, the chain stops.
    g_values[2] = true;
    // Taken as a difference, because the earlier events have already raised the count.
    const int32_t changes = A().stateChanges;
    EXPECT_FALSE(A().HandleEvent(60));
    EXPECT_EQ(State(), "B");
    EXPECT_EQ(A().stateChanges - changes, 3);

    A().Stop();
    EXPECT_TRUE(A().HandleEvent(50)) << "a stopped agent handles nothing";
    EXPECT_EQ(A().current, nullptr) << "and is not started by the initial state's handler";
}

TEST_F(StateControl, AnAnimationEndReachesTheAgentOfItsProcessorOnlyWhileTheAnimationRuns) {
    // Agent 0: A -> B waits for the animation event; B answers event 21 with
    // B -> C. Agent 1 follows agent 0 and answers event 21 as well.
    datagen::SCStateSpec sb = SCTestState("B");
    sb.requests = {0};
    AgentSpec body = OneAgent({SCTestState("A", {0}), sb, SCTestState("C")},
                              {{1, {kSCTagWaitAnimEvent}, {Cond(300)}}, {2, {}, {}}});
    // Record 1 from B to C has no conditions, so the event is granted whenever B gets to handle
    // it. The accept bytes differ between the two agents on purpose, 1 here and 0 for the upper
    // one, to tell their results apart.
    body.requests = {SCRequestSpec{kSCEventAnimationEnd, 1, 0, 0, {1}}};
    datagen::SCStateSpec up = SCTestState("U");
    up.requests = {0};
    AgentSpec upper = OneAgent({up, SCTestState("V")}, {{1, {}, {}}});
    upper.requests = {SCRequestSpec{kSCEventAnimationEnd, 0, 0, 0, {0}}};
    upper.partner = 0;
    upper.animProcId = 1;
    PlayerDataSpec spec;
    spec.agents = {body, upper};
    PlayerStateControl& control = Build(spec);
    g_values[0] = true;
    control.Update(nullptr);
    ASSERT_EQ(State(), "A") << "queued until the animation event";
    ASSERT_EQ(A().queued, A().Transition(0));

    // The waiting transition is taken by the pass that the end triggers. B's own handler for the
    // same event does not run in that call, or the agent would already be in C.
    EXPECT_TRUE(control.OnAnimationEnd(0));
    EXPECT_EQ(State(), "B") << "the end's transition pass takes the queued transition";
    EXPECT_EQ(A().motion.animEventCounter, 0) << "the new state's animation restarted the counter";
    EXPECT_TRUE(control.OnAnimationEnd(0)) << "nothing runs now: the counter is not negative";
    EXPECT_EQ(State(), "B");

    // The counter stands at 0 after the state change, and an end is ignored in that condition. One
    // Update gets the new state's animation under way, after which an end counts again.
    control.Update(nullptr);
    // When the event is sent, the result is the opposite of HandleEvent's: accept byte 1 gives
    // false here, and agent 1's accept byte 0 gives true below.
    EXPECT_FALSE(control.OnAnimationEnd(7)) << "any processor but 1 is agent 0's; event 21 granted";
    EXPECT_EQ(State(), "C");
    EXPECT_EQ(State(1), "U");

    control.Update(nullptr);
    EXPECT_TRUE(control.OnAnimationEnd(1)) << "agent 1's event 21 granted with accept byte 0";
    EXPECT_EQ(State(1), "V");
    EXPECT_EQ(State(), "C");
    A().Stop();
    // A negative counter looks like a running animation, so only the stopped agent can be the
    // reason that nothing happens and the value stays.
    A().motion.animEventCounter = -3;
    EXPECT_TRUE(control.OnAnimationEnd(0)) << "an inactive agent ignores it";
    EXPECT_EQ(A().motion.animEventCounter, -3);
}

// An animation of `keys` keys of 100 that every list entry plays.
struct TestAnimation {
    // Builds the animation bytes and copies them into storage made of 16-byte vectors, which gives
    // the data the alignment of Vector4. The size is rounded up: 33 bytes, for example, take (33 +
    // 15) / 16 = 3 vectors.
    explicit TestAnimation(uint16_t keys) {
        datagen::AnimationSpec spec;
        spec.keyCount = keys;
        spec.bones.resize(1);
        const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    // Points into storage, so the object has to outlive its use through g_animation.
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    std::vector<qel::Vector4> storage;
};
// The hooks are lambdas without captures and can reach only globals. A null value here plays the
// part of an animation that is not loaded.
const AnimationData* g_animation = nullptr;
// Only the address is used, as a non-null object for the hooks to pass around; the value is never
// read.
const int g_animationObject = 0;

// Adds an owner instance with an animation component to the state control fixture and answers the
// animation lookups from g_animation, so that agents drive real processors.
class StateAnimation : public StateControl {
protected:
    void SetUp() override {
        StateControl::SetUp();
        m_hooks = ANIM_GetInstanceHooks();
        // Starts from the installed hooks and replaces three of them; the untouched copy in
        // m_hooks is what TearDown puts back.
        AnimInstanceHooks hooks = m_hooks;
        hooks.getObjectAnim = [](const void*, uint16_t) { return g_animation; };
        hooks.instanceObject = [](const Instance*) -> const void* { return &g_animationObject; };
        hooks.defaultAnimEntry = [](const Instance*, const void*) -> uint16_t { return 3; };
        ANIM_SetInstanceHooks(hooks);
        // Two processors, so that a following agent with animProcId 1 has its own beside agent
        // 0's.
        m_owner.anim = AnimComponent::Create(2, &m_owner);
    }
    void TearDown() override {
        // The control's agents use the owner's animation component, so they go before it is
        // destroyed. The hooks are restored last.
        StateControl::TearDown();
        AnimComponent::Destroy(m_owner.anim);
        m_owner.anim = nullptr;
        ANIM_SetInstanceHooks(m_hooks);
        g_animation = nullptr;
    }
    Instance m_owner;
    AnimInstanceHooks m_hooks;
};

TEST_F(StateAnimation, AOneShotDurationSetsTheRateFromTheAnimationsLength) {
    // Both states play an animation; S -> T and T -> S when 300 holds.
    datagen::SCStateSpec s = SCTestState("S", {0});
    s.animation = 1;
    datagen::SCStateSpec t = SCTestState("T", {1});
    t.animation = 2;
    TestAnimation tenKeys(10);   // 1000 in track time
    g_animation = tenKeys.Data();
    Build(Spec(OneAgent({s, t}, {{1, {}, {Cond(300)}}, {0, {}, {Cond(300)}}})), &m_owner);
    AnimProcessor* processor = m_owner.anim->GetProcessor(0);
    ASSERT_FLOAT_EQ(processor->GetCurrentAnimDuration(), 1000.0f);

    // The duration is scaled by 100 to match track time: 5 becomes 500, and the rate is 1000 / 500
    // = 2, so the animation ends in half its length.
    A().motion.oneShotDuration = 5;   // hundredths: 1000 / 500
    g_values[0] = true;
    A().CheckTransitions();
    ASSERT_EQ(State(), "T");
    EXPECT_FLOAT_EQ(processor->GetTrack(0)->rate, 2.0f);
    EXPECT_EQ(A().motion.oneShotDuration, 0) << "used once";

    A().motion.oneShotRate = 0.5f;
    A().motion.oneShotDuration = 5;
    // Condition 300 still holds, so each check moves the agent to the other state and starts
    // another animation. This one goes back from T to S with both one-shot values pending.
    A().CheckTransitions();
    EXPECT_FLOAT_EQ(processor->GetTrack(0)->rate, 0.5f) << "a pending rate goes first";
    EXPECT_EQ(A().motion.oneShotRate, 0.0f);
    EXPECT_EQ(A().motion.oneShotDuration, 5) << "the duration waits for the next animation";

    // The duration of 5 is still pending from the step before. With a length of 0 the division
    // would give 0 / 500 = 0 and the track would stand still, so the rate falls back to 1 and the
    // duration is used up.
    g_animation = nullptr;   // nothing loaded: no length
    A().CheckTransitions();
    EXPECT_EQ(A().motion.oneShotDuration, 0);
    EXPECT_FLOAT_EQ(processor->GetTrack(0)->rate, 1.0f) << "no rate of 0 for an animation without length";
}

TEST_F(StateAnimation, AFollowingAgentsProcessorReturnsToItsBaseAnimationWhenItStops) {
    AgentSpec body = OneAgent({SCTestState("A")}, {});
    AgentSpec upper = OneAgent({SCTestState("U")}, {});
    upper.partner = 0;
    upper.animProcId = 1;
    PlayerDataSpec spec;
    spec.agents = {body, upper};
    Build(spec, &m_owner);
    AnimProcessor* mine = m_owner.anim->GetProcessor(1);
    A(0).Stop();
    EXPECT_FALSE(m_owner.anim->GetProcessor(0)->requestPending) << "agent 0 follows nobody";
    // Stopping an agent that has a partner asks its processor for the instance's default animation
    // and fades the layer out. The request stays pending during the fade, so the base animation
    // does not cut in while the layer is still visible.
    A(1).Stop();
    ASSERT_TRUE(mine->requestPending);
    EXPECT_FLOAT_EQ(mine->layerWeightTarget, 0.0f);
    EXPECT_FLOAT_EQ(mine->layerWeightRate, 0.25f);
    uint16_t entry = 0;
    uint8_t events = 0;
    ASSERT_TRUE(mine->pendingRequest.ListEntry(0, entry, events));
    EXPECT_EQ(entry, 3) << "the instance's default entry";
    EXPECT_EQ(mine->pendingRequest.playMode, kAnimPlayOnce);
    EXPECT_EQ(mine->pendingRequest.crossFade, 0);
    TestAnimation fourKeys(4);
    g_animation = fourKeys.Data();
    // Four steps of 1.0 at a rate of 0.25 cover a whole weight of 1.0, which is just enough to
    // finish the fade and release the request.
    for (int i = 0; i < 4; ++i) mine->AdvanceLayerWeight(1.0f);
    EXPECT_FALSE(mine->requestPending) << "it starts once the layer weight has faded";
    EXPECT_EQ(mine->GetTrack(0)->entry, 3);
}

TEST_F(StateControl, AgentOneAsksItsLinkParentForConditionEightyTwo) {
    PlayerDataSpec spec;
    AgentSpec upper = OneAgent({SCTestState("U")}, {});
    upper.partner = 0;
    spec.agents = {OneAgent({SCTestState("A")}, {}), upper};
    Build(spec);
    const SCConditionRow rows[] = {{82, 0, &TestCondition<0>}, {0, 0, &SCCondFunction_Default}};
    // Agent 0 gets the counted function under id 82, while agent 1 gets the player's own table for
    // slot 1. A count can therefore rise only if agent 1 passes the question on.
    A(0).RegisterConditions(rows);
    A(1).RegisterConditions(PLAYER_GetConditionTable(1));
    const SCCondition item = Cond(82);
    LinkEntry& e = A(1).links[82];
    g_values[0] = true;
    // The entry is called directly with its own scratch, as a condition item would be, without
    // needing a transition.
    EXPECT_TRUE(e.condition(&A(1), &e.scratch, &item));
    EXPECT_EQ(g_calls[0], 1) << "agent 0's function ran";
    g_values[0] = false;
    EXPECT_FALSE(e.condition(&A(1), &e.scratch, &item));
    A(1).linkParent = nullptr;
    g_values[0] = true;
    EXPECT_FALSE(e.condition(&A(1), &e.scratch, &item)) << "no link parent: false";
    // Still 2: without a link parent the question never reaches agent 0, although its condition
    // would hold.
    EXPECT_EQ(g_calls[0], 2);
}

TEST_F(StateControl, ThePropertyPassFillsIdsFromTheChainAndTheInitialState) {
    datagen::SCStateSpec root = SCTestState("root", {0});
    root.properties = {SCProperty{40, 17, 1}, SCProperty{41, 17, 2}};
    datagen::SCStateSpec other = SCTestState("other");
    other.properties = {SCProperty{50, 17, 5}};
    // The parent of child is state 1, other. The root is not in that chain and can contribute only
    // because it is the initial state.
    datagen::SCStateSpec child = SCTestState("child", {}, 1);
    child.properties = {SCProperty{50, 17, 6}, SCProperty{42, 17, 7}};
    AgentSpec body = OneAgent({root, other, child}, {{2, {}, {Cond(300)}}});
    body.initialState = 0;
    AgentSpec upper = OneAgent({SCTestState("u")}, {});
    upper.partner = 0;
    upper.animProcId = 1;
    // Property 40 is set to inherit and 43 is a value of the upper agent's own, which gives one
    // case of each kind.
    upper.states[0].properties = {SCProperty{40, kSCPropertyTypeInherit, 0}, SCProperty{43, 17, 9}};
    PlayerDataSpec spec;
    spec.agents = {body, upper};
    Build(spec);
    g_values[0] = true;
    A().CheckTransitions();
    ASSERT_EQ(State(), "child");
    EXPECT_EQ(SCPROPERTY_GetInt(A().GetPropertyValue(50)), 6) << "the most derived state wins";
    EXPECT_EQ(SCPROPERTY_GetInt(A().GetPropertyValue(42)), 7);
    EXPECT_EQ(SCPROPERTY_GetInt(A().GetPropertyValue(41)), 2) << "the initial state supplies the rest";
    EXPECT_EQ(A(1).linkParent, &A(0));
    // Compares pointers, not values: the inherited entry is the very item of agent 0.
    EXPECT_EQ(A(1).GetPropertyValue(40), A(0).GetPropertyValue(40)) << "type 44 takes the link parent's item";

    Player player{nullptr, 0};
    // The player's own control is replaced by the fixture's, which then belongs to the player;
    // m_control is left empty for TearDown.
    delete player.m_stateControl;
    player.m_stateControl = m_control.release();
    EXPECT_EQ(player.GetSCPropertyInt(43, 0), 0);
    // The second argument picks the agent: 0 is the full body, 1 the upper body, and 2 tries the
    // upper body first and falls back to the full body.
    EXPECT_EQ(player.GetSCPropertyInt(43, 1), 9);
    EXPECT_EQ(player.GetSCPropertyInt(43, 2), 9) << "the upper body's own value wins";
    EXPECT_EQ(player.GetSCPropertyInt(41, 2), 2) << "upper body without a value: the full body's";
    bool found = true;
    // The found flag tells a missing property from one that is stored as false.
    player.GetSCPropertyBool(99, 2, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(player.GetSCProperty(40, 2), player.GetSCProperty(40, 0)) << "type 44 defers to the full body";
    player.m_stateControl->agents[0]->Stop();
    EXPECT_EQ(player.GetSCPropertyInt(43, 2), 9) << "full body inactive: the upper body's";
    EXPECT_EQ(player.GetSCProperty(41, 0), nullptr);
}

TEST_F(StateControl, TakingTransitionsLogsTheUnusualCases) {
    AgentSpec a = OneAgent({SCTestState("S", {0}), SCTestState("T")}, {{1, {kSCTagTriggerQueued}, {Cond(300)}}});
    Build(Spec(a));
    g_values[0] = true;
    A().CheckTransitions();
    // The trigger tag normally asks for the queued transition to be taken instead of this one.
    EXPECT_EQ(State(), "T") << "with nothing queued the transition itself is taken";
    EXPECT_TRUE(Said("* TriggerQueuedTrans with no Queued transistion\n"));
    A().Stop();
    // Target -1 means the current state, and Stop has left none, so the target comes out null.
    SCTransition self{-1, 0, 0, 0, {}, {}, 0};
    A().ChangeState(&self);
    EXPECT_TRUE(Said(":Agent 0 ChangeState to NULL is illegal!\n"));
    EXPECT_EQ(State(), "S") << "the initial state instead";
}

TEST_F(StateControl, TheManagerNumbersAgentsFromOneAndGoesWithTheLastAgent) {
    // The manager lives as long as any agent does, so this also fails if an earlier test left a
    // control behind.
    ASSERT_FALSE(StateControlManager::Exists());
    PlayerDataSpec spec;
    spec.agents = {OneAgent({SCTestState("a")}, {}), OneAgent({SCTestState("b")}, {})};
    Build(spec, nullptr, false);
    EXPECT_TRUE(Said("--- NEW STATE CONTROL MANAGER ---\n"));
    EXPECT_EQ(A(0).number, 1);
    EXPECT_EQ(A(1).number, 2);
    EXPECT_EQ(StateControlManager::Get()->userCount, 2);
    m_control.reset();
    EXPECT_FALSE(StateControlManager::Exists());
    EXPECT_EQ(g_scPropertyGeneration, 0);
    Build(spec, nullptr, false);
    EXPECT_EQ(A(0).number, 1) << "a new manager numbers from 1 again";
}

TEST_F(StateControl, DefaultLinksAndRegistration) {
    Build(Spec(OneAgent({SCTestState("a")}, {})), nullptr, false);
    const LinkEntry* links = A().links;
    EXPECT_EQ(links[268].condition, &PSCCF_StatusBothPropertyById)
        << "268 has no default condition; the player's status row fills it";
    EXPECT_EQ(links[179].condition, nullptr);
    EXPECT_EQ(links[188].property, nullptr);
    EXPECT_EQ(links[29].activities[kSCExit], nullptr);
    EXPECT_EQ(links[230].activities[kSCEnter], nullptr) << "ids past 229 have no default activities";
    EXPECT_EQ(links[15].condition, &SCCondFunction_Default);
    const SCConditionRow* row = PLAYER_GetConditionTable(0);
    while (row->id != 11 && row->id != 0) ++row;
    EXPECT_EQ(links[11].condition, row->function) << "the player's table overrides";
    EXPECT_EQ(links[0].condition, &SCCondFunction_Default) << "the end row is registered too";
    // Rows by role: an activity row's order differs from the entry's.
    EXPECT_EQ(links[100].activities[kSCEnter], (&Act<100, kSCEnter>));
    EXPECT_EQ(links[100].activities[kSCExit], (&Act<100, kSCExit>));
    // A graph condition whose id has no function runs the default once logged.
    SCTransition t{-1, 0, 1, 0, {}, {}, 0};
    SCCondition* item = static_cast<SCCondition*>(qel::GetDefaultAllocator()->Alloc(sizeof(SCCondition), qel::kMemTagMisc));
    *item = Cond(179);
    t.conditions = item;
    // The default function returns true, so a condition without a function lets its transition
    // pass instead of blocking it.
    EXPECT_TRUE(A().TestConditions(&t));
    EXPECT_TRUE(Said("condition 179"));
    EXPECT_TRUE(Said("SCCondFunction_Default: 179 called on Agent: 0 (AnimProcID) in state: a."));
    qel::GetDefaultAllocator()->Free(item);
}

// ---- readers ----------------------------------------------------------------------

TEST(StateControlReaders, BoolFloatAndIntConvertAsListed) {
    std::vector<std::string>& messages = g_messages;
    messages.clear();
    const qel::DebugSink sink = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    // Taken from the engine's allocator because the properties below hold arena offsets to these
    // items, not the values themselves.
    auto* tuning = static_cast<TuningData*>(qel::GetDefaultAllocator()->Alloc(4 * sizeof(TuningData), qel::kMemTagMisc));
    auto bits = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    // The first field is the data type and the second the raw 32 bits: 3 marks a float, 5 a
    // boolean and 1 an integer.
    tuning[0] = {3, bits(0.0f)};
    tuning[1] = {3, bits(std::numeric_limits<float>::quiet_NaN())};
    tuning[2] = {5, 1};
    tuning[3] = {1, 7};
    auto ref = [&](int i) { return qel::ArenaOffsetOf(&tuning[i]); };
    const SCProperty zero{1, 42, ref(0)}, nan{1, 42, ref(1)}, boolean{1, 42, ref(2)};
    EXPECT_FALSE(SCPROPERTY_GetBool(&zero));
    EXPECT_TRUE(Said("WARNING: SCPROPERTY_GetBool finds non-boolean TuningData\n"));
    EXPECT_TRUE(SCPROPERTY_GetBool(&nan)) << "NaN counts as true";
    EXPECT_TRUE(SCPROPERTY_GetBool(&boolean));
    const SCProperty float12{1, 12, bits(2.5f)};
    // A float given directly is not converted to a boolean: 2.5 is not zero and still reads as
    // false.
    EXPECT_FALSE(SCPROPERTY_GetBool(&float12));
    EXPECT_FALSE(SCPROPERTY_GetBool(nullptr));
    const SCProperty int17{1, 17, 3};
    EXPECT_FLOAT_EQ(SCPROPERTY_GetFloat(&int17), 3.0f);
    EXPECT_TRUE(Said("WARNING: SCPROPERTY_GetFloat finds int data\n"));
    const SCProperty bool2{1, 2, 1};
    // A boolean read as a float gives 0 even when it is set, whereas the integer reader returns
    // its 1.
    EXPECT_FLOAT_EQ(SCPROPERTY_GetFloat(&bool2), 0.0f);
    EXPECT_EQ(SCPROPERTY_GetInt(&bool2), 1);
    // The fraction is cut off: 2.5 gives 2.
    EXPECT_EQ(SCPROPERTY_GetInt(&float12), 2);
    EXPECT_TRUE(Said("WARNING: SCPROPERTY_GetInt finds float data\n"));
    const SCProperty intTuning{1, 42, ref(3)};
    EXPECT_FLOAT_EQ(SCPROPERTY_GetFloat(&intTuning), 7.0f);
    EXPECT_TRUE(Said("WARNING: SCPROPERTY_GetFloat finds non-float TuningData\n"));
    const SCProperty nanTuning{1, 42, ref(1)};
    EXPECT_EQ(SCPROPERTY_GetInt(&nanTuning), 0) << "NaN truncates to 0, not to undefined behaviour";
    qel::GetDefaultAllocator()->Free(tuning);
    // No fixture restores the sink and the threshold here. The checks above are all EXPECTs, which
    // do not leave the test on failure, so this point is still reached.
    qel::SetDebugSink(sink);
    qel::SetDebugLogThreshold(threshold);
}

}  // namespace
