// The generic conditions of the default table and the shared condition tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "game/traversal/wall_hug_probes.h"

namespace {

// These are globals because the debug sink is a plain function pointer and has no context argument
// through which to reach a fixture.
std::vector<std::string> g_messages;
std::vector<const qel::DebugChannel*> g_channels;   // the channel of each message
// The text is copied, so it stays readable whatever the caller does with its buffer. Both vectors
// grow together, so an index names one message and its channel.
void Capture(const qel::DebugChannel* channel, const char* text) {
    g_messages.emplace_back(text);
    g_channels.push_back(channel);
}
// Searches for a part of the text, so a test need not know what the channel puts around a message.
// It sees everything since the last clear; a test that repeats a message has to clear first.
bool Said(const std::string& text) {
    for (const std::string& m : g_messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

uintptr_t g_answer = 0;
// Gives the same answer to whatever is asked, so a test steers a condition through g_answer
// without knowing the query number.
uintptr_t Answer(Instance*, int32_t) { return g_answer; }

// Builds a condition row with only the id, the comparison and the negate bit set. Tests that need
// the tuning marker add it afterwards.
SCCondition Cond(int16_t id, int16_t comparison, bool negate = false) {
    return SCCondition{0, id, comparison, static_cast<uint8_t>(negate ? kSCConditionNegate : 0), 0};
}

// Gives each test a bare agent that has the default condition links and an owner whose queries are
// answered by the test. Debug messages are captured for the length of the test. Conditions can
// keep a value for one stamp, so tests raise the stamp whenever they change an input.
class GenericConditions : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        g_channels.clear();
        g_answer = 0;
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        // The threshold is raised so that the messages of the conditions reach the capture, and
        // the earlier sink and threshold are kept for TearDown.
        qel::SetDebugLogThreshold(100);
        m_owner.queryHandler = &Answer;
        m_agent = std::make_unique<Agent>(&m_owner, nullptr);
        m_agent->CopyDefaultLinks();
        m_agent->stamp = 1;
    }
    // The agent goes first, while its owner still exists and the capture is still installed. Then
    // the process-wide debug settings are put back for other tests.
    void TearDown() override {
        m_agent.reset();
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
    }
    // Evaluates condition `id` through the agent's link array.
    bool Test(const SCCondition& item) {
        // Uses the scratch of the link entry itself, so cached values last from one call to the
        // next just as they do for the agent. Tests that call a condition function directly bring
        // their own scratch.
        LinkEntry& e = m_agent->links[item.id];
        return e.condition(m_agent.get(), &e.scratch, &item);
    }
    Agent& A() { return *m_agent; }

    Instance m_owner;
    std::unique_ptr<Agent> m_agent;
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

TEST_F(GenericConditions, TheDefaultTableHoldsTheGenericConditions) {
    EXPECT_EQ(A().links[3].condition, &SCCondFunction_TimeInState);
    EXPECT_EQ(A().links[10].condition, &SCCondFunction_Jump);
    EXPECT_EQ(A().links[29].condition, &SCCondFunction_AnimationEnded);
    EXPECT_EQ(A().links[104].condition, &SCCondFunction_InWater);
    EXPECT_EQ(A().links[12].condition, &SCCondFunction_Default);
    // A row with id 0 ends the table. Stopping there as well keeps the search inside the table
    // when 30 is absent, and the check below then fails.
    const SCConditionRow* row = PLAYER_GetConditionTable(1);
    while (row->id != 30 && row->id != 0) ++row;
    EXPECT_EQ(row->function, &SCCondFunction_AnimationCriticalSection) << "agent 1's table holds 30";
}

TEST_F(GenericConditions, CompareIntModesAndTimeInStateTruncates) {
    // For this condition the comparison field holds the number of seconds itself, here 3.
    const SCCondition three = Cond(3, 3);
    A().timeInState = 2.9f;
    EXPECT_FALSE(Test(three)) << "2.9 truncates to 2, below 3";
    // The new stamp lets the condition take the new time instead of one it kept. 3.5 truncates to
    // 3, which is enough.
    A().stamp = 2;
    A().timeInState = 3.5f;
    EXPECT_TRUE(Test(three));
    SCCondition item = Cond(3, 5);
    // The last two arguments are the value and the mode, and the value is tested against the
    // comparison, 5. Mode 2 accepts 4 but not 6. Mode 1 accepts 6, which the negate bit below
    // turns into false. The scratch is not needed, so null is passed.
    EXPECT_TRUE(SCCondTest_CompareInt(&A(), nullptr, &item, 5, 0));
    EXPECT_TRUE(SCCondTest_CompareInt(&A(), nullptr, &item, 5, 7)) << "other modes test equality";
    EXPECT_FALSE(SCCondTest_CompareInt(&A(), nullptr, &item, 6, 2));
    EXPECT_TRUE(SCCondTest_CompareInt(&A(), nullptr, &item, 4, 2));
    item.flags = kSCConditionNegate;
    EXPECT_FALSE(SCCondTest_CompareInt(&A(), nullptr, &item, 6, 1));
}

TEST_F(GenericConditions, StateCodeKeepsTheCachedValueWithoutAProperty) {
    // The fields are the id, the type and the value. Condition 2 reads its code from property 166,
    // not from a property with its own number.
    SCProperty code{166, 17, 7};
    A().links[166].propertyValue = &code;
    EXPECT_TRUE(Test(Cond(2, 7)));
    A().links[166].propertyValue = nullptr;
    // Without a new stamp the old value could simply come from the cache of this stamp. With it,
    // the condition looks for the property again, finds none and must keep 7.
    A().stamp = 2;
    EXPECT_TRUE(Test(Cond(2, 7))) << "the previous value stands";
}

// One status flag the deferred check reads.
bool g_status = false;
// Ignores its arguments, so the test alone decides what the deferred check sees.
bool Status(Agent*, const SCCondition*) { return g_status; }

// Comparison 0 means off, 1 on, 2 went off and 3 went on. The last two hold only in the stamp
// where the status changed, so the third row, still on, no longer passes 3.
TEST_F(GenericConditions, DeferStatusCheckOverThreeStamps) {
    struct Case {
        bool status;
        bool expect[4];   // comparisons 0-3
    };
    // off, on (went on), on (stays), off (went off)
    const Case cases[] = {
        {false, {true, false, false, false}},
        {true, {false, true, false, true}},
        {true, {false, true, false, false}},
        {false, {true, false, true, false}},
    };
    // One scratch serves all the stamps, because the status of the previous stamp is kept in it
    // and the two change comparisons need it.
    ConditionScratch scratch;
    uint32_t stamp = 10;
    for (const Case& c : cases) {
        A().stamp = ++stamp;
        g_status = c.status;
        for (int16_t cmp = 0; cmp < 4; ++cmp) {
            const SCCondition item = Cond(200, cmp);
            EXPECT_EQ(SCCondTest_DeferStatusCheck(&A(), &scratch, &item, &Status), c.expect[cmp])
                << "stamp " << stamp << " comparison " << cmp;
            // A second read in the same stamp agrees, even if the flag moved.
            g_status = !g_status;
            EXPECT_EQ(SCCondTest_DeferStatusCheck(&A(), &scratch, &item, &Status), c.expect[cmp]);
            // Puts the flag back, so the next comparison starts from the row's status again.
            g_status = !g_status;
        }
    }
    const SCCondition odd = Cond(200, 7);
    EXPECT_FALSE(SCCondTest_DeferStatusCheck(&A(), &scratch, &odd, &Status));
    EXPECT_TRUE(Said("--- SCCondTest_DeferStatusCheck unhandled condition (7) ---"));
}

TEST_F(GenericConditions, MoveSpeedZonesHaveHysteresis) {
    SCProperty a{153, 12, 0}, d{156, 12, 0};
    const float one = 1.0f, margin = 0.1f;
    // Type 12 properties carry a float as raw bits in an integer field, so the bits are copied
    // rather than the number converted.
    std::memcpy(&a.value, &one, 4);
    std::memcpy(&d.value, &margin, 4);
    A().links[153].propertyValue = &a;
    A().links[156].propertyValue = &d;
    // B and C have no value: 0.0, so above zone 1 every speed is zone 8.
    ConditionScratch scratch;
    const SCCondition zone1 = Cond(200, 21), zone2 = Cond(200, 22), zone8 = Cond(200, 24);
    // Zone 1 is left only above the bound plus the margin: 1.0 + 0.1 = 1.1, and 1.05 is still
    // below it.
    A().motion.lastSpeedZone = 1;
    EXPECT_TRUE(SCCTest_MoveSpeed(&A(), &scratch, &zone1, 1.05f)) << "coming from below the bound is 1.1";
    A().stamp = 2;
    // From zone 2 the bound is 1.0 - 0.1 = 0.9, so the same 1.05 is now too fast for zone 1. The
    // answer depends on the zone the speed came from.
    A().motion.lastSpeedZone = 2;
    EXPECT_FALSE(SCCTest_MoveSpeed(&A(), &scratch, &zone1, 1.05f)) << "coming from above the bound is 0.9";
    EXPECT_TRUE(SCCTest_MoveSpeed(&A(), &scratch, &zone8, 1.05f));
    // The test stores the zone it found, and that becomes the starting point for the next stamp.
    // This is why each step of this test sets lastSpeedZone anew.
    EXPECT_EQ(A().motion.lastSpeedZone, 8);
    A().stamp = 3;
    A().motion.lastSpeedZone = 0;   // counts as 1
    EXPECT_TRUE(SCCTest_MoveSpeed(&A(), &scratch, &zone1, 1.05f));
    A().stamp = 4;
    // With no usable previous zone the margin is left out: 1.05 is above the plain bound of 1.0,
    // so the speed is not in zone 1.
    A().motion.lastSpeedZone = 3;
    EXPECT_FALSE(SCCTest_MoveSpeed(&A(), &scratch, &zone1, 1.05f)) << "an invalid zone uses the plain bounds";
    EXPECT_TRUE(Said("SCCTest_MoveSpeed LastZone 3 not valid."));
    // Comparison 25 passes with a message, whatever the speed is.
    const SCCondition sprint = Cond(200, 25);
    EXPECT_TRUE(SCCTest_MoveSpeed(&A(), &scratch, &sprint, 1.05f));
    EXPECT_TRUE(Said("--- SCCTest_MoveSpeed does not test 'sprint' ---"));
    EXPECT_FALSE(SCCTest_MoveSpeed(&A(), &scratch, &zone2, 1.05f));
}

// Counters up to 0 mean the animation still plays and pass comparison 0; 1 and above pass
// comparison 1. Comparison 2 needs exactly 0 and comparison 3 exactly 1, so each of them holds at
// a single counter value.
TEST_F(GenericConditions, AnimationEndedComparisonThreeOnlyWithCounterOne) {
    const int32_t counters[] = {-3, 0, 1, 2};
    const bool expect[][4] = {
        {true, false, false, false},   // playing
        {true, false, true, false},    // just started
        {false, true, false, true},    // ended in this update
        {false, true, false, false},   // ended before
    };
    for (int i = 0; i < 4; ++i) {
        A().motion.animEventCounter = counters[i];
        for (int16_t cmp = 0; cmp < 4; ++cmp) {
            A().stamp += 1;
            EXPECT_EQ(Test(Cond(29, cmp)), expect[i][cmp]) << "counter " << counters[i] << " comparison " << cmp;
        }
    }
}

// An unhandled comparison gives false and then meets the negate bit, and its
// message goes to the condition channel like every condition's.
TEST_F(GenericConditions, UnhandledComparisonsAreFalseBeforeTheNegateBitOnTheConditionChannel) {
    // The functions take different arguments. Lambdas without captures turn into plain function
    // pointers, which lets each row hide the difference behind one signature.
    struct Row {
        const char* message;
        bool (*run)(Agent*, const SCCondition&);
    };
    const Row rows[] = {
        {"--- SCCondTest_DeferStatusCheck unhandled condition (9) ---",
         [](Agent* a, const SCCondition& item) {
             ConditionScratch scratch;
             return SCCondTest_DeferStatusCheck(a, &scratch, &item, &Status);
         }},
        {"--- SCCondFunction_AnimationCriticalSection unhandled condition (9) ---",
         [](Agent* a, const SCCondition& item) {
             ConditionScratch scratch;
             return SCCondFunction_AnimationCriticalSection(a, &scratch, &item);
         }},
        {"--- SCCondFunction_HasQueuedTrans unhandled condition (9) ---",
         [](Agent* a, const SCCondition& item) {
             ConditionScratch scratch;
             return SCCondFunction_HasQueuedTrans(a, &scratch, &item);
         }},
        {"--- SCCondFunction_AnimationEnded unhandled condition (9) ---",
         [](Agent* a, const SCCondition& item) {
             ConditionScratch scratch;
             return SCCondFunction_AnimationEnded(a, &scratch, &item);
         }},
        {"--- SCCTest_MoveSpeed unhandled condition (9) ---",
         [](Agent* a, const SCCondition& item) {
             ConditionScratch scratch;
             return SCCTest_MoveSpeed(a, &scratch, &item, 1.0f);
         }},
    };
    for (const Row& r : rows) {
        // Cleared for each row, so that the two calls below must account for exactly two messages.
        g_messages.clear();
        g_channels.clear();
        EXPECT_FALSE(r.run(&A(), Cond(200, 9))) << r.message;
        EXPECT_TRUE(r.run(&A(), Cond(200, 9, true))) << r.message << " negated";
        // Stops the test before g_messages[0] is read if nothing was captured.
        ASSERT_EQ(g_messages.size(), 2u) << r.message;
        EXPECT_NE(g_messages[0].find(r.message), std::string::npos) << g_messages[0];
        // Compares addresses, so a message on another channel fails even when its text is right.
        for (const qel::DebugChannel* channel : g_channels) EXPECT_EQ(channel, &g_dcSCCondition) << r.message;
    }
}

TEST_F(GenericConditions, JumpAndInWaterAnswersAndTheirOddComparisons) {
    g_answer = 1;
    EXPECT_TRUE(Test(Cond(10, 1)));
    // Here the function returns before the negate bit is applied, unlike the conditions of the
    // previous test, which turn true when negated.
    EXPECT_FALSE(Test(Cond(10, 2, true))) << "negation does not reach comparison 2";
    EXPECT_TRUE(Said("--- SCCondFunction_Jump unexpected condition (2) ---"));
    EXPECT_FALSE(Test(Cond(10, 9, true)));
    EXPECT_TRUE(Said("--- SCCondFunction_Jump unhandled condition (9) ---"));

    A().stamp = 2;
    // An answer of 0 makes all four comparisons false with or without the negate bit, so the
    // function must return before it looks at either.
    g_answer = 0;
    for (int16_t cmp = 0; cmp < 4; ++cmp) {
        EXPECT_FALSE(Test(Cond(104, cmp))) << cmp;
        EXPECT_FALSE(Test(Cond(104, cmp, true))) << cmp;
    }
    A().stamp = 3;
    // With a non-zero answer the comparisons take effect again: 1 and 2 pass, 0 and 3 fail.
    g_answer = 0x1000;
    EXPECT_FALSE(Test(Cond(104, 0)));
    EXPECT_TRUE(Test(Cond(104, 1)));
    EXPECT_TRUE(Test(Cond(104, 2)));
    EXPECT_FALSE(Test(Cond(104, 3)));
    SCCondition tuned = Cond(104, 5);
    // With the tuning marker set, the message names 193 and not the 5 in the row, so the marker
    // changes which comparison is tested.
    tuned.marker = kSCConditionTuningMarker;
    EXPECT_FALSE(Test(tuned));
    EXPECT_TRUE(Said("--- SCCondFunction_InWater unhandled condition (193) ---"));
}

TEST_F(GenericConditions, QueuedTransitionAndCriticalSection) {
    // A fresh agent has no transition queued, and comparison 0 passes for that.
    EXPECT_TRUE(Test(Cond(9, 0)));
    EXPECT_FALSE(Test(Cond(9, 4)));
    EXPECT_TRUE(Said("--- SCCondFunction_HasQueuedTrans unhandled condition (4) ---"));
    // Puts the conditions of agent 0's table into the links, so that entry 30 can be tested
    // through them below.
    A().RegisterConditions(PLAYER_GetConditionTable(0));
    A().criticalSection = true;
    // The section is on now and was off before, so 3 (went on) and 1 (on) pass while 2 fails.
    A().motion.previousCriticalSection = 0;
    EXPECT_TRUE(Test(Cond(30, 3))) << "it went on";
    EXPECT_TRUE(Test(Cond(30, 1)));
    EXPECT_FALSE(Test(Cond(30, 2)));
}

TEST_F(GenericConditions, LinkEntryReadersLeaveOutUntouchedWithoutAValue) {
    float f = 5.0f;
    uint8_t b = 7;
    EXPECT_FALSE(A().links[40].ReadFloat(&f));
    EXPECT_FALSE(A().links[40].ReadBool(&b));
    // kLinkCount is the first id past the link array. The reader must refuse it instead of reading
    // beyond the end.
    EXPECT_FALSE(A().ReadFloatProperty(kLinkCount, &f));
    EXPECT_EQ(f, 5.0f);
    EXPECT_EQ(b, 7);
    // Type 17 holds an integer, so reading it as a float converts 3 to 3.0 instead of reusing its
    // bits. Reading it as a bool turns any non-zero value into 1, hence the 1 further down.
    SCProperty value{40, 17, 3};
    A().links[40].propertyValue = &value;
    EXPECT_TRUE(A().ReadFloatProperty(40, &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(A().links[40].ReadBool(&b));
    EXPECT_EQ(b, 1);
    // The agent's bool reader: absent (or outside the array) leaves the
    // caller's default; a present false is read as false.
    bool flag = true;
    EXPECT_FALSE(A().ReadBoolProperty(41, &flag));
    EXPECT_FALSE(A().ReadBoolProperty(-1, &flag));
    EXPECT_TRUE(flag);
    // A property that holds false still counts as found: the reader returns true and overwrites
    // the caller's value with false.
    SCProperty off{41, 2, 0};
    A().links[41].propertyValue = &off;
    EXPECT_TRUE(A().ReadBoolProperty(41, &flag));
    EXPECT_FALSE(flag);
    // The records are locals, and the agent lives on until TearDown, so it must not keep pointers
    // to them.
    A().links[41].propertyValue = nullptr;
    A().links[40].propertyValue = nullptr;
}

uintptr_t LineAnswer(Instance*, int32_t query) {
    // Static because its address is handed out as the answer and has to stay valid after the
    // function returns.
    static MarkupLineComponent line{{qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3(1.0f, 0.0f, 0.0f)}};
    return query == kInstanceQueryLineComponent ? reinterpret_cast<uintptr_t>(&line) : 0;
}

TEST_F(GenericConditions, WallHugClearanceZones) {
    // Without a markup item the result depends on the comparison alone: 52 passes, 51 fails, and
    // 50 passes but also reports an invalid zone.
    EXPECT_TRUE(WallHugCheckClearance(nullptr, 52, 0.0f, &A()));
    EXPECT_FALSE(WallHugCheckClearance(nullptr, 51, 0.0f, &A()));
    EXPECT_TRUE(WallHugCheckClearance(nullptr, 50, 0.0f, &A()));
    EXPECT_TRUE(Said("WallHugCheckClearance() found an invalid EnumSCCondComparison_MoveZone"));
    // A line from (0,0,1) down to (1,0,0): the segment runs along +x (and down).
    Instance line;
    line.queryHandler = &LineAnswer;
    MarkupItem item{};
    // The type flag and the owner let the check find a segment: the owner is asked for its line
    // component and LineAnswer supplies it.
    item.flags = kMarkupFlagType11;
    item.owner = &line;
    // Facing yaw -pi/2 turns the second axis to +x, so its negation points along -x.
    m_owner.rotation = qel::Vector3(0.0f, 0.0f, -1.5707964f);
    EXPECT_FALSE(WallHugCheckClearance(&item, 53, 0.0f, &A()));
    // Yaw +pi/2 faces +x, the way the segment runs, so there is room ahead. The opposite yaw above
    // looks back past the start of the line and finds none.
    m_owner.rotation = qel::Vector3(0.0f, 0.0f, 1.5707964f);
    EXPECT_TRUE(WallHugCheckClearance(&item, 53, 0.0f, &A()));
    EXPECT_FALSE(WallHugCheckClearance(nullptr, 53, 0.0f, &A())) << "no segment: no room";
}

TEST_F(GenericConditions, VelocityDirectionSectorsWithHysteresis) {
    // Bounds: forward -45..45, left 45..135, right -135..-45, else back;
    // hysteresis 10 degrees.
    SCProperty bounds[] = {{134, 12, 0}, {135, 12, 0}, {136, 12, 0}, {137, 12, 0}, {140, 12, 0}};
    // In the order of the ids above: the forward-left, left-back, right-back and forward-right
    // bounds, then the hysteresis, all in degrees.
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f, 10.0f};
    for (int i = 0; i < 5; ++i) {
        std::memcpy(&bounds[i].value, &values[i], 4);
        A().links[bounds[i].id].propertyValue = &bounds[i];
    }
    constexpr float kDeg = 3.14159265f / 180.0f;
    // The angle tested is the velocity's yaw minus the facing. With the facing at -50 the angle is
    // 50: coming from forward, that sector reaches to 45 + 10 = 55 and still holds it, while from
    // back the angle falls into left. At 40, coming from left, the left sector starts at 45 - 10 =
    // 35, so left holds.
    struct Case {
        const char* what;
        float vx, vy;       // velocity; a yaw of 0 is along -y
        float facingDeg;
        int32_t previous;   // sector of the previous test
        int16_t comparison; // the sector expected, as a comparison
    } cases[] = {
        {"ahead", 0.0f, -1.0f, 0.0f, 1, 26},
        {"to the left", 1.0f, 0.0f, 0.0f, 1, 28},
        {"to the right", -1.0f, 0.0f, 0.0f, 1, 29},
        {"behind", 0.0f, 1.0f, 0.0f, 1, 27},
        {"50 degrees, from forward: still forward", 0.0f, -1.0f, -50.0f, 1, 30},
        {"50 degrees, from back: left", 0.0f, -1.0f, -50.0f, 2, 32},
        {"40 degrees, from left: still left", 0.0f, -1.0f, -40.0f, 4, 36},
        {"-40 degrees, from right: still right", 0.0f, -1.0f, 40.0f, 8, 37},
        {"-40 degrees, from forward: forward", 0.0f, -1.0f, 40.0f, 1, 26},
        {"the facing turned with the velocity", 1.0f, 0.0f, 90.0f, 1, 26},
    };
    for (const Case& c : cases) {
        m_owner.motion[kInstanceMotionVelocity] = c.vx;
        m_owner.motion[kInstanceMotionVelocity + 1] = c.vy;
        m_owner.rotation.z = c.facingDeg * kDeg;
        for (int16_t id : {58, 64}) {
            // Set again for each id, because the test writes the sector it found and the second id
            // would otherwise start from the result of the first.
            A().motion.sectorFlags = c.previous;
            ++A().stamp;
            EXPECT_TRUE(Test(Cond(id, c.comparison))) << c.what << " (" << id << ")";
            // Runs in the same stamp as the check above, so it sees the same sector and differs
            // only by the negate bit.
            EXPECT_FALSE(Test(Cond(id, c.comparison, true))) << c.what;
        }
    }
    // Drops the earlier messages, so the text looked for below can only come from this call.
    g_messages.clear();
    ++A().stamp;
    EXPECT_FALSE(Test(Cond(58, 49)));
    EXPECT_TRUE(Said("--- PSCCF_MoveDir unhandled condition (49) ---"));

    // Left or right (condition 60): an angle of 0 is left.
    m_owner.rotation.z = 0.0f;
    m_owner.motion[kInstanceMotionVelocity] = 0.0f;
    m_owner.motion[kInstanceMotionVelocity + 1] = -1.0f;
    ++A().stamp;
    EXPECT_TRUE(Test(Cond(60, 28)));
    EXPECT_FALSE(Test(Cond(60, 29)));
    // The sector is stored for the next test, with 4 for left. The bits used in this test are 1
    // forward, 2 back, 4 left and 8 right.
    EXPECT_EQ(A().motion.sectorFlags, 4);
    // Velocity (-1, 0) has a yaw of -90 degrees, which is on the right.
    m_owner.motion[kInstanceMotionVelocity] = -1.0f;
    m_owner.motion[kInstanceMotionVelocity + 1] = 0.0f;
    ++A().stamp;
    EXPECT_TRUE(Test(Cond(60, 29)));
    ++A().stamp;
    // Condition 60 knows only the two sides, so the forward comparison that condition 58 accepts
    // is unhandled here.
    EXPECT_FALSE(Test(Cond(60, 26)));
    EXPECT_TRUE(Said("--- PSCCF_MoveDirLeftOrRight unhandled condition (26) ---"));
}

TEST_F(GenericConditions, ObjectAnimationSlotsByTheSourcesType) {
    struct Case {
        const char* what;
        SCProperty record;
        bool slot0Before;
        bool slot0, slot1;
        int32_t value0;
    } cases[] = {
        {"type 50 names slot 1", {14, 50, 1}, false, false, true, 5},
        {"type 50 names slot 0", {14, 50, 0}, false, true, false, 5},
        {"type 50 past the slots", {14, 50, 2}, false, false, false, 5},
        {"type 2 true", {14, 2, 1}, false, true, false, 5},
        {"type 2 false leaves the slot", {14, 2, 0}, true, true, false, 5},
        {"an object source without a list leaves the slot", {14, 34, 3}, true, true, false, 5},
        {"any other type clears slot 0", {14, 7, 1}, true, false, false, 0},
    };
    for (const Case& c : cases) {
        // Both slots start empty in each row, so a slot that is pending afterwards was set either
        // by the activity or by slot0Before.
        A().pendingAnimations[0] = PendingAnimation{};
        A().pendingAnimations[1] = PendingAnimation{};
        // Starting slot 0 as pending separates a type that leaves the slot alone from one that
        // clears it. With the slot off, both would look the same.
        A().pendingAnimations[0].pending = c.slot0Before;
        // 5 is a marker. It survives the rows that change only the pending flag, and turns to 0 in
        // the last row, where the whole slot is reset.
        A().pendingAnimations[0].value = 5;
        A().links[14].propertyValue = &c.record;
        PSCAF_SelectObjectAnimation(&A());
        EXPECT_EQ(A().pendingAnimations[0].pending, c.slot0) << c.what;
        EXPECT_EQ(A().pendingAnimations[1].pending, c.slot1) << c.what;
        EXPECT_EQ(A().pendingAnimations[0].value, c.value0) << c.what;
    }
    A().links[14].propertyValue = nullptr;
    A().pendingAnimations[0].pending = true;
    PSCAF_SelectObjectAnimation(&A());
    EXPECT_TRUE(A().pendingAnimations[0].pending) << "no property 14: nothing";
    // Both agents' tables run it on entry and watch the key every frame.
    for (int32_t slot : {0, 1}) {
        bool found = false;
        // Rows run up to the one with id 0. The found flag is needed because a table without row
        // 20 would otherwise pass with nothing checked.
        for (const SCActivityRow* row = PLAYER_GetActivityTable(slot); row->id != 0; ++row) {
            if (row->id != 20) continue;
            found = true;
            EXPECT_EQ(row->enter, &PSCAF_SelectObjectAnimation);
            EXPECT_EQ(row->enterShared, &PSCAF_SelectObjectAnimation);
            EXPECT_EQ(row->perFrame, &PSCAF_WatchEquipmentKey);
        }
        EXPECT_TRUE(found) << slot;
    }
}

TEST_F(GenericConditions, AChangedEquipmentKeyIsStoredOnce) {
    // The activity reads the key through the agent's player and that player's inventory, and
    // copies it into the agent's motion.
    Player player{nullptr, 0};
    A().player = &player;
    player.m_inventory->equipmentKey = 4;
    PSCAF_WatchEquipmentKey(&A());
    EXPECT_EQ(A().motion.equipmentKey, 4);
    // Going back to 0 is a change like any other, so 0 must be stored and not taken to mean that
    // there is no key.
    player.m_inventory->equipmentKey = 0;
    PSCAF_WatchEquipmentKey(&A());
    EXPECT_EQ(A().motion.equipmentKey, 0);
    // The player is a local and ends before TearDown destroys the agent, so the agent must not
    // keep the pointer.
    A().player = nullptr;
}

TEST_F(GenericConditions, WeaponDirectionBoundsAreUsedOnlyWhenFinite) {
    // Property 141: the current weapon's bounds (forward -10..10) instead of
    // the defaults (forward 0..0 after wrapping, left 0..180).
    static float s_answer[5];
    Instance weapon;
    weapon.serial = 7;   // live
    weapon.queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        return query == 54 ? reinterpret_cast<uintptr_t>(s_answer) : 0;
    };
    Player player{nullptr, 0};
    player.m_inventory->SetSelectedItem(1, &weapon);
    // Makes sure the inventory really hands out the weapon. Otherwise the checks below would not
    // be testing its bounds.
    ASSERT_EQ(player.m_inventory->GetItemInstance(1), &weapon);
    A().player = &player;
    SCProperty useWeapon{141, 2, 1};
    A().links[141].propertyValue = &useWeapon;
    // Same order as properties 134 to 137 and 140: forward is -10..10, left 10..170, right
    // -170..-10, and the hysteresis is 0.
    const float finite[5] = {10.0f, 170.0f, -170.0f, -10.0f, 0.0f};
    std::memcpy(s_answer, finite, sizeof s_answer);
    m_owner.motion[kInstanceMotionVelocity] = 0.0f;
    m_owner.motion[kInstanceMotionVelocity + 1] = -1.0f;
    // The velocity has yaw 0, so the angle is 0 - 5 = -5, inside the weapon's -10..10.
    m_owner.rotation.z = 5.0f * 3.14159265f / 180.0f;   // the velocity is 5 degrees right of the facing
    A().motion.sectorFlags = 1;
    ++A().stamp;
    EXPECT_TRUE(Test(Cond(58, 26))) << "inside the weapon's forward sector";
    // A single bad bound rejects the whole set, even though the forward bounds that would decide
    // this angle are still finite. Under the defaults, -5 is neither forward nor left and ends up
    // as back.
    s_answer[2] = std::numeric_limits<float>::quiet_NaN();
    A().motion.sectorFlags = 1;
    ++A().stamp;
    EXPECT_TRUE(Test(Cond(58, 27))) << "a NaN bound: the defaults stand (nothing but back on the right)";
    A().links[141].propertyValue = nullptr;
    A().player = nullptr;
}

TEST_F(GenericConditions, SphericalDirectionsAndDirectionCases) {
    // Each row has one comparison that holds and one that does not. The failing one is also run
    // negated, which must pass.
    struct Case {
        qel::Vector3 direction;
        int16_t pass, fail;   // a comparison that passes, one that fails
    } cases[] = {
        {{0.0f, -1.0f, 0.0f}, 26, 27},    // ahead (yaw 0): forward
        {{1.0f, 0.0f, 0.0f}, 28, 26},     // yaw 90: the left side
        {{0.0f, 1.0f, 0.0f}, 31, 29},     // behind
        {{-1.0f, 0.0f, 0.0f}, 33, 32},    // yaw -90: the right side
        {{0.0f, -1.0f, 0.0f}, 39, 38},    // level: pitch at most 45
        {{0.0f, -1.0f, -2.0f}, 38, 39},   // steep: pitch past 45, at least -45
    };
    // These functions are called directly because they take the direction as an argument, or the
    // code from the scratch, which the link call cannot supply.
    ConditionScratch scratch;
    for (const Case& c : cases) {
        // The direction changes with each row, so each row gets its own stamp and cannot reuse the
        // angles of the row before.
        ++A().stamp;
        const SCCondition pass = Cond(71, c.pass), fail = Cond(71, c.fail), negated = Cond(71, c.fail, true);
        EXPECT_TRUE(PSCCF_MoveDirSpherical(&A(), &scratch, &pass, c.direction)) << c.pass;
        EXPECT_FALSE(PSCCF_MoveDirSpherical(&A(), &scratch, &fail, c.direction)) << c.fail;
        EXPECT_TRUE(PSCCF_MoveDirSpherical(&A(), &scratch, &negated, c.direction));
    }
    g_messages.clear();
    // Comparison 40 is past the handled range. It stays false although the negate bit is set, so
    // the function returns before negating.
    const SCCondition outside = Cond(71, 40, true);
    EXPECT_FALSE(PSCCF_MoveDirSpherical(&A(), &scratch, &outside, qel::Vector3(0.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(Said("--- PSCCF_MoveDirSpherical unhandled condition (40) ---"));

    // Direction cases on a cached code.
    for (int32_t code = 0; code <= 4; ++code) {
        // The code is written straight into the scratch, so the function is tested on a cached
        // value and not on a direction.
        scratch.value = code;
        for (int16_t c = 49; c <= 53; ++c) {
            // Comparisons 49 to 52 stand for codes 1 to 4, and 53 stands for code 0. Code 2, for
            // example, passes 50 and no other.
            const bool expect = c == 53 ? code == 0 : code == c - 48;
            const SCCondition item = Cond(62, c), negated = Cond(62, c, true);
            EXPECT_EQ(SCCond_DirectionCase(&A(), &scratch, &item), expect) << code << " " << c;
            EXPECT_EQ(SCCond_DirectionCase(&A(), &scratch, &negated), !expect);
        }
    }
    const SCCondition other = Cond(62, 48, true);
    EXPECT_FALSE(SCCond_DirectionCase(&A(), &scratch, &other)) << "other cases are false, negated or not";
}

TEST(SharedRoutines, AimOrientationFacesTheTargetAndKeepsTheFacingStraightBelowIt) {
    Instance player;
    player.rotation = qel::Vector3(0.0f, 0.0f, 0.0f);   // faces -y
    Instance target;
    qel::Quat q;
    qel::Quat expect;
    // Yaw 0 looks along -y, so a target on +x needs a yaw of pi/2 and one on +y needs pi. The
    // height of 3 in the second row changes nothing, as only the yaw is used. Straight above there
    // is no horizontal direction to take, so the player's facing is kept. The flag matters only
    // together with the prefer argument.
    struct Case {
        const char* what;
        qel::Vector3 at;
        uint32_t flags;
        bool prefer;
        float yaw;
    } cases[] = {
        {"to the side", {10.0f, 0.0f, 0.0f}, 0, false, 1.5707964f},
        {"behind", {0.0f, 10.0f, 3.0f}, 0, true, 3.1415927f},
        {"straight above: the facing stands", {0.0f, 0.0f, 50.0f}, 0, false, 0.0f},
        {"flagged and preferred: the facing", {10.0f, 0.0f, 0.0f}, 0x80000, true, 0.0f},
        {"flagged, not preferred: toward it", {10.0f, 0.0f, 0.0f}, 0x80000, false, 1.5707964f},
    };
    for (const Case& c : cases) {
        target.position = c.at;
        target.flags = c.flags;
        const qel::Quat r = Player_AimOrientation(q, &target, &player, c.prefer);
        qel::QuatFromAxisAngle(expect, qel::Vector3(0.0f, 0.0f, 1.0f), c.yaw);
        // q and -q are the same rotation, so the absolute value of their dot product is compared
        // with 1 instead of the components.
        EXPECT_NEAR(std::fabs(r.x * expect.x + r.y * expect.y + r.z * expect.z + r.w * expect.w), 1.0f, 1e-5f) << c.what;
        // Checks the output argument too. With the target straight above, a careless normalise of
        // a zero-length direction would give NaN.
        EXPECT_FALSE(std::isnan(q.w)) << c.what;
    }
}

TEST(SharedRoutines, SideDirectionMatchesPairsClassesWithKinds) {
    // Class 1 goes with kind 2 and 2 with 1, then 3 with 4 and 4 with 3. The leading 0 only fills
    // the index for class 0.
    const int32_t kindFor[5] = {0, 2, 1, 4, 3};
    // Runs one past the valid range at both ends, so 0 with 0 and 5 with 5 must not match. The
    // class range is tested before kindFor is read, which keeps class 5 from reading past the
    // array.
    for (int32_t cls = 0; cls <= 5; ++cls)
        for (int32_t kind = 0; kind <= 5; ++kind)
            EXPECT_EQ(Side_DirectionMatches(kind, cls), cls >= 1 && cls <= 4 && kind == kindFor[cls]) << cls << kind;
}

TEST(SharedRoutines, InventoryEntriesByObject) {
    ObjectTrackerEntry torch, rope;
    torch.objectId = 12;
    rope.objectId = 13;
    Instance held, other, asked;
    held.serial = other.serial = 1;
    held.object = &torch;
    other.object = &rope;
    // Never placed in the inventory itself. It can only be found because the search compares
    // objects and not instances.
    asked.object = &torch;   // another instance of the same object
    Player player{nullptr, 0};
    ItemEntry a, b;
    // The matching entry is put second, so the search has to get past one that does not match.
    a.first.Set(&other);
    b.first.Set(&held);
    player.m_inventory->lists[4].entries.Append(a);
    player.m_inventory->lists[4].entries.Append(b);
    EXPECT_TRUE(Inventory_SlotHasObject(player.m_inventory, 4, &asked));
    EXPECT_FALSE(Inventory_SlotHasObject(player.m_inventory, 5, &asked));
    EXPECT_FALSE(Inventory_SlotHasObject(player.m_inventory, 18, &asked)) << "slots past 17";
    EXPECT_FALSE(Inventory_SlotHasObject(player.m_inventory, -1, &asked));
    // Removal goes by object as well, so passing the other instance empties the entry that holds
    // the torch.
    Inventory_RemoveObject(player.m_inventory, 4, &asked);
    EXPECT_FALSE(Inventory_SlotHasObject(player.m_inventory, 4, &asked));
    EXPECT_EQ(player.m_inventory->lists[4].entries[0].first.Get(), &other) << "the other entry stays";
    // The list is not shortened, so the positions of the other entries do not move. Code that
    // walks the list has to expect empty entries.
    EXPECT_EQ(player.m_inventory->lists[4].entries.Count(), 2) << "the entry stays, empty";
}

}  // namespace
