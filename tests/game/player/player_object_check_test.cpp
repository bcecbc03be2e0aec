// The load-time check of the player's object data: good graphs pass, each
// kind of bad graph is refused with a reason, and the object definition
// check refuses a player object whose graph is bad.
#include "game/player/player_object_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "datagen/object_writer.h"
#include "game/traversal/jump_query.h"
#include "game/player/sc_test_data.h"

namespace {

using datagen::AgentSpec;
using datagen::PlayerDataSpec;

// The graph the refusal tests start from. They index straight into it, so it has to keep two agent
// descriptors, at least two states and two transitions in agent 0, and a condition on transition
// 1. Good() itself adds a single request record, listed by state 0, which makes request index 1
// the first one past the table.
PlayerDataSpec Good() {
    PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.agents[0].requests = {datagen::SCRequestSpec{3, 1, 0, 1, {1}}};
    spec.agents[0].states[0].requests = {0};
    spec.tuning = {TuningData{1, 4}};
    // State 1 gets a property of type 42 with value 0. Once the data is placed, the value is read
    // as a reference to the tuning record, and ATuningItemReferenceOutsideTheObjectIsRefused looks
    // for it as the first property of this state.
    spec.agents[0].states[1].properties = {SCProperty{20, 42, 0}};
    return spec;
}

// Lays the spec out into a fresh block and runs the check on it. A pass gives an empty string and
// a refusal gives the reason, so one value carries both results and outlives the block that was
// checked.
std::string Check(const PlayerDataSpec& spec) {
    SCTestData data(spec);
    std::string why;
    return PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why) ? "" : why;
}

// What the debug channels say while it lives.
class SaidLines {
public:
    // The sink goes in first and its predecessor is kept for the destructor. Until the body sets
    // s_lines, Collect drops what it hears. The lines vector is declared before m_saved and so
    // already exists when the sink is swapped.
    SaidLines() : m_saved(qel::SetDebugSink(&Collect)), m_threshold(qel::GetDebugLogThreshold()) {
        s_lines = &lines;
        qel::SetDebugLogThreshold(100);
    }
    // The old sink is put back before s_lines is cleared, and lines is destroyed after this body
    // has run, so Collect has no moment in which it could write to a dead vector.
    ~SaidLines() {
        qel::SetDebugSink(m_saved);
        qel::SetDebugLogThreshold(m_threshold);
        s_lines = nullptr;
    }
    // A copy would restore the saved sink and threshold a second time, while s_lines still pointed
    // at the vector of the first object.
    SaidLines(const SaidLines&) = delete;
    SaidLines& operator=(const SaidLines&) = delete;
    std::vector<std::string> lines;

private:
    // The sink is a plain function without an object of its own, so it finds the vector through
    // s_lines. This allows one collector at a time: a nested one would take s_lines over and leave
    // it null at its end, and the outer one would hear nothing more.
    static void Collect(const qel::DebugChannel*, const char* text) {
        if (s_lines != nullptr) s_lines->push_back(text);
    }
    static inline std::vector<std::string>* s_lines = nullptr;
    qel::DebugSink m_saved;
    int32_t m_threshold;
};

// The base for the tests that spoil Good(): their refusals show something because the unspoiled
// graph gives no reason at all.
TEST(PlayerObjectCheck, TheDemoGraphPasses) { EXPECT_EQ(Check(Good()), ""); }

// Each case edits the spec before it is laid out, so the fault reaches the check in the way object
// data with that fault would bring it.
TEST(PlayerObjectCheck, BadGraphsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(PlayerDataSpec&)> spoil;
        // A part of the expected message, not the whole of it, so the check may add agent or state
        // numbers around these words.
        const char* reason;
    } cases[] = {
        {"three descriptors", [](PlayerDataSpec& s) { s.agents.push_back(s.agents[1]); }, "more than two"},
        {"initial state past the table", [](PlayerDataSpec& s) { s.agents[0].initialState = static_cast<int16_t>(s.agents[0].states.size()); }, "no initial state"},
        {"no initial state", [](PlayerDataSpec& s) { s.agents[0].initialState = -1; }, "no initial state"},
        {"initial state not a root", [](PlayerDataSpec& s) { s.agents[0].states[0].parent = 1; },
         "not a root"},
        {"parents in a cycle",
         [](PlayerDataSpec& s) {
             // State 1 becomes its own parent, the shortest cycle there is. A walk up from it
             // would not arrive at a root.
             s.agents[0].states[1].parent = 1;
         },
         "cycle"},
        {"transition index past the table", [](PlayerDataSpec& s) {
             // The table's size is the first index past it: with n transitions the good ones run
             // from 0 to n - 1. The other cases that use size() as an index test the same edge.
             s.agents[0].states[0].transitions = {static_cast<int16_t>(s.agents[0].transitions.size())};
         },
         "transition past the table"},
        {"target past the table", [](PlayerDataSpec& s) { s.agents[0].transitions[1].target = static_cast<int16_t>(s.agents[0].states.size()); },
         "targets a state"},
        {"condition id past the array",
         [](PlayerDataSpec& s) { s.agents[0].transitions[1].conditions[0].id = 361; }, "condition id"},
        {"negative condition id", [](PlayerDataSpec& s) { s.agents[0].transitions[1].conditions[0].id = -1; },
         "condition id"},
        {"activity id past the array", [](PlayerDataSpec& s) { s.agents[0].states[0].activities = {400}; },
         "activity id"},
        {"property id past the array", [](PlayerDataSpec& s) { s.agents[0].states[0].properties = {{361, 2, 1}}; },
         "property id"},
        {"request record past the table", [](PlayerDataSpec& s) { s.agents[0].states[1].requests = {1}; },
         "request record"},
        {"request transition past the table",
         [](PlayerDataSpec& s) {
             // This list belongs to the request record that Good() adds, not to a state. A request
             // holds its own transition indices, and they need the same bound as those of a state.
             s.agents[0].requests[0].transitions = {static_cast<int16_t>(s.agents[0].transitions.size())};
         },
         "transition past"},
        {"partner is itself", [](PlayerDataSpec& s) { s.agents[1].partner = 1; }, "itself"},
        {"partners name each other", [](PlayerDataSpec& s) { s.agents[0].partner = 1; }, "each other"},
        {"agent without states", [](PlayerDataSpec& s) { s.agents[1].states.clear(); }, "no states"},
    };
    for (const Case& c : cases) {
        // A new spec for each case, so one fault cannot hide behind the fault of the case before.
        PlayerDataSpec spec = Good();
        c.spoil(spec);
        const std::string why = Check(spec);
        // This also proves the refusal itself. If the spoiled graph passed, why would be empty,
        // the reason would not be found in it and the expectation would fail.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

// The graph is placed once and then spoiled in its bytes, because these faults are offsets and
// section sizes, which the spec has no way to say. Each spoiled field is put back before the next
// step.
TEST(PlayerObjectCheck, ReferencesOutsideTheSectionAreRefused) {
    datagen::SectionLayout layout;
    // The layout returns the offset of the player record within the section, and Place needs it to
    // hand back a pointer to the right spot in the block.
    const uint32_t at = datagen::LayoutPlayerObjectData(layout, Good());
    SCTestData data;
    PlayerObjectData* record = data.Place(layout, at);
    std::string why;
    // The same bytes seen through a section that ends before the graph.
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), sizeof(PlayerObjectData) + 8, &why));
    // The size passed above leaves room for the record and eight bytes more. The record itself can
    // be read, but what it refers to lies past the end.
    EXPECT_NE(why.find("outside the object"), std::string::npos) << why;
    // A state name without its end inside the section.
    const SCState* idle = record->agents->states.Get()[0].Get();
    // The section now ends four bytes into the name. The characters at 0 to 3 are inside, and for
    // a name of four characters or more the terminator is not, so reading up to it would leave the
    // section.
    const uint32_t nameEnd = static_cast<uint32_t>(idle->name.Get() - reinterpret_cast<char*>(data.Block())) + 4;
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), nameEnd, &why));
    // A partner reference outside the arena is refused, not followed: the
    // check compares offsets (a fuzz finding: the partner's own partner was
    // turned into a pointer).
    AgentDescriptor* descriptors = record->agents.Get();
    // An offset far beyond the test data. Turning it into a pointer is already a mistake, so the
    // check has to compare it as a number first.
    descriptors[0].partner = qel::Ref32<AgentDescriptor>::FromOffset(0x5B5B5B5Bu);
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
    EXPECT_NE(why.find("agent 0 names a partner outside"), std::string::npos) << why;
    // Null means no partner. Without this reset the checks below would be refused for the partner
    // and would say nothing about the lists.
    descriptors[0].partner = nullptr;
    // An empty list whose reference points outside the section.
    const uint32_t saved = descriptors[0].states.Get()[0]->activities.Offset();
    // The element count is left as it is. A reference outside the section is refused even where
    // the list holds nothing to read.
    const_cast<SCState*>(descriptors[0].states.Get()[0].Get())->activities = qel::Ref32<int16_t>::FromOffset(0x5B5B5B5Bu);
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
    const_cast<SCState*>(descriptors[0].states.Get()[0].Get())->activities = qel::Ref32<int16_t>::FromOffset(saved);
    // The graph has to be good again here, or the refusal at the end of the test could come from
    // one of the earlier faults and not from the overlapping record.
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    // A state record placed over the descriptor: its entered marker would be
    // written into the descriptor's counts at run time.
    AgentDescriptor& body = record->agents.Get()[0];
    // Eight bytes into the first descriptor is a place inside the section, so a bounds test on its
    // own would accept it. The refusal needs the check to know which bytes are already taken by
    // another record.
    body.states.Get()[1] = qel::Ref32<SCState>::FromOffset(record->agents.Offset() + 8);
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
}

TEST(PlayerObjectCheck, ATuningItemReferenceOutsideTheObjectIsRefused) {
    datagen::SectionLayout layout;
    const uint32_t at = datagen::LayoutPlayerObjectData(layout, Good());
    SCTestData data;
    PlayerObjectData* record = data.Place(layout, at);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    auto* pressed = const_cast<SCState*>(record->agents.Get()[0].states.Get()[1].Get());
    // Guards the lines below: if another property came first in this state, they would spoil a
    // value that is no reference, and the expected reason would not appear.
    ASSERT_EQ(pressed->properties.Get()[0].type, 42);
    SCProperty& item = pressed->properties.Get()[0];
    // In the placed data the value is the arena offset of the tuning record, no longer the 0
    // written in the spec.
    const uint32_t saved = item.value;
    // No reader follows the reference: the property functions read it as a
    // TuningData record, so the check refuses it, past the end or far away.
    for (const uint32_t bad : {qel::ArenaOffsetOf(data.Block() + data.Size()), 0x5B5B5B5Bu}) {
        // The first bad value is the offset just past the last byte of the object, where not even
        // one byte of a record would fit. The second is far away from the block.
        item.value = bad;
        EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
        EXPECT_NE(why.find("tuning value outside the object"), std::string::npos) << why;
    }
    item.value = saved;
    // With the old value back the same bytes pass, so the value alone caused both refusals.
    EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
}

// Covers both levels of the markup tunings: the table of pairs, whose extent follows from its
// count, and the entry that each pair refers to.
TEST(PlayerObjectCheck, AMarkupTuningTableOrEntryOutsideTheObjectIsRefused) {
    PlayerDataSpec spec = Good();
    // Two kinds, the second without a tuning. The first check of the test must pass with both,
    // which shows that a kind without tuning is accepted.
    spec.markupTunings = {{4, {PlayerMarkupTuning{}}}, {5, {}}};
    datagen::SectionLayout layout;
    const uint32_t at = datagen::LayoutPlayerObjectData(layout, spec);
    SCTestData data;
    PlayerObjectData* record = data.Place(layout, at);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    // A count that runs the table past the end of the object.
    record->markupTuningCount = 100000;
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
    EXPECT_NE(why.find("markup tuning table outside the object"), std::string::npos) << why;
    // The count must match the two pairs of the spec again before the entry is spoiled. The table
    // would otherwise be refused first and the entry not be reached.
    record->markupTuningCount = 2;
    // An entry reference far away; a null one is a kind without tuning.
    PlayerMarkupTuningPair& pair = record->markupTunings.Get()[0];
    // Kept as a reference so that it can be put back unchanged for the last check, which must
    // pass.
    const qel::Ref32<PlayerMarkupTuning> saved = pair.entry;
    pair.entry = qel::Ref32<PlayerMarkupTuning>::FromOffset(0x5B5B5B5Bu);
    EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why));
    EXPECT_NE(why.find("markup tuning entry outside the object"), std::string::npos) << why;
    pair.entry = saved;
    EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
}

// Idle tables follow another rule than the graph: a bad one is logged and emptied in the record,
// and the data still passes. A caller therefore has to expect the check to write to the data it is
// given.
TEST(PlayerObjectCheck, ABadIdleTableIsReportedAndEmptiedWithoutRefusingTheData) {
    SaidLines log;
    std::vector<std::string>& said = log.lines;
    PlayerDataSpec spec = Good();
    const PlayerIdleEntry entry{0, 0, 0.0f, 0.0f, 0.0f, 100, 1.0f, 0, 0, AnimRequestRecord{0, 0}};
    // Two entries in the list and one close-up entry. The close-up case counts on the 2 when it
    // verifies that the list was left alone.
    spec.idles = {entry, entry};
    spec.closeUpIdle = {entry};
    struct Case {
        const char* what;
        bool list;   // spoil the list, else the close-up entry
        // The value 1 is a marker, not an offset: the loop turns it into the list's own offset
        // plus one, which is in range but unaligned. 0x5B5B5B58 is a multiple of 8, so in those
        // cases the place is wrong and the alignment is not.
        uint32_t offset;
    } cases[] = {
        {"list outside the arena", true, 0x5B5B5B58u},
        {"list unaligned", true, 1},
        {"close-up outside the arena", false, 0x5B5B5B58u},
    };
    for (const Case& c : cases) {
        // The check changes the record, so every case needs data of its own.
        SCTestData data(spec);
        PlayerObjectData* record = data.Data();
        // Read before the reference is overwritten, because the unaligned case is built from it.
        const uint32_t listAt = record->idles.Offset();
        if (c.list)
            record->idles = qel::Ref32<PlayerIdleEntry>::FromOffset(c.offset == 1 ? listAt + 1 : c.offset);
        else
            record->closeUpIdle = qel::Ref32<PlayerIdleEntry>::FromOffset(c.offset);
        // Drops whatever was said while the data was being built, so the count below covers the
        // check alone.
        said.clear();
        std::string why;
        EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << c.what << ": " << why;
        // One fault gives exactly one line. This is an ASSERT because said[0] is read next and
        // would not exist in an empty list.
        ASSERT_EQ(said.size(), 1u) << c.what;
        EXPECT_NE(said[0].find(c.list ? "idle list" : "close-up idle"), std::string::npos) << said[0];
        if (c.list) {
            // Count and reference are both cleared, so a reader that tests either of them finds no
            // idles. The close-up entry is judged apart from the list and stays.
            EXPECT_EQ(record->idleCount, 0u) << c.what;
            EXPECT_TRUE(record->idles.IsNull()) << c.what;
            EXPECT_FALSE(record->closeUpIdle.IsNull()) << "the good close-up entry stays";
        } else {
            EXPECT_TRUE(record->closeUpIdle.IsNull());
            EXPECT_EQ(record->idleCount, 2u) << "the good list stays";
        }
        said.clear();
        // The emptied table counts as good data, so a second check of the same record neither
        // refuses it nor logs the fault again.
        EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << "checked again: empty, silent";
        EXPECT_TRUE(said.empty());
    }
}

// Bad depth limits are logged like a bad idle table, but the values stay in the record as they
// came.
TEST(PlayerObjectCheck, WaterDepthLimitsThatDoNotIncreaseAreReportedAndKept) {
    SaidLines log;
    std::vector<std::string>& said = log.lines;
    struct Case {
        int16_t limits[4];
        // The limits have to increase strictly: 30, 20 falls and 90, 90 stands still, and both are
        // reported. Four zeros do not increase either, yet they pass in silence because they mean
        // that there are no bands.
        bool reported;
    } cases[] = {
        {{30, 60, 90, 120}, false},
        {{0, 0, 0, 0}, false},   // no bands
        {{30, 20, 90, 120}, true},
        {{30, 60, 90, 90}, true},
    };
    for (const Case& c : cases) {
        PlayerDataSpec spec = Good();
        std::memcpy(spec.waterDepthLimits, c.limits, sizeof c.limits);
        SCTestData data(spec);
        said.clear();
        std::string why;
        EXPECT_TRUE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << why;
        // No line at all is expected for the good limits, so a false report fails the test as
        // surely as a missing one.
        ASSERT_EQ(said.size(), c.reported ? 1u : 0u) << c.limits[1];
        if (c.reported) {
            EXPECT_NE(said[0].find("water depth limits"), std::string::npos) << said[0];
        }
        // The bytes are compared after the check, which shows that it neither sorted nor cleared
        // the limits.
        EXPECT_EQ(std::memcmp(data.Data()->waterDepthLimits, c.limits, sizeof c.limits), 0) << "taken as given";
    }
}

namespace {

// Each case spoils the checked data, which must then be refused with its
// reason, and mends it again.
struct SpoiledCase {
    const char* what;
    const char* reason;
    // Both functions work on the placed data itself through captured references, so a case must
    // not outlive that data. A mend has to undo its spoil fully, since the next case runs on the
    // same bytes.
    std::function<void()> spoil, mend;
};
// Takes the array by reference so that its length is deduced. A case added to a table is then run
// without a count to keep in step.
template <size_t N>
void ExpectRefusedUntilMended(PlayerObjectData* record, SCTestData& data, const SpoiledCase (&cases)[N]) {
    std::string why;
    for (const SpoiledCase& c : cases) {
        c.spoil();
        // An EXPECT and not an ASSERT: after a failure the mend below still runs, and the later
        // cases start from good data.
        EXPECT_FALSE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        c.mend();
        // Passing again shows that the spoil was the cause of the refusal and that nothing of it
        // is left for the next case.
        EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << c.what << ": " << why;
    }
}

}  // namespace

// Follows the nesting from rows to steps to action lists. The message names the row and the step
// by index, so the expected texts also fix which one is blamed.
TEST(PlayerObjectCheck, MoveRowsStepsAndActionListsMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    datagen::MoveStepSpec step;
    step.actions = {56, 300};   // an index past the action map is the matcher's to refuse
    // One row with two steps, hence the 1 and the 2 that the mends below write back as counts.
    spec.moveRows = {datagen::MoveRowSpec{1, {step, step}}};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    PlayerMoveRow& row = record->moveRows.Get()[0];
    // Its action list is mended with the reference of the first step. That works because both
    // steps were made from the same spec and hold the same two actions.
    PlayerMoveStep& second = row.steps.Get()[1];
    const SpoiledCase cases[] = {
        {"a row count past the object", "move rows outside the object",
         [&] { record->moveRowCount = 1000000; }, [&] { record->moveRowCount = 1; }},
        {"a step count past the object", "move row 0 steps outside the object",
         [&] { row.stepCount = 1000000; }, [&] { row.stepCount = 2; }},
        {"an action list outside the arena", "move row 0 step 1 actions outside the object",
         [&] { second.actions = qel::Ref32<int16_t>::FromOffset(0x5B5B5B5Bu); },
         [&] { second.actions = row.steps.Get()[0].actions; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

TEST(PlayerObjectCheck, ProxyPresetsMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    spec.proxyPreset = {PhysicsProxyPreset{}};
    // The check accepts a value of 0 under this property, as the pass below shows, so a state may
    // carry the property without naming a preset.
    spec.agents[0].states[0].properties = {SCProperty{kSCPropertyProxyPreset, 5, 0}};   // 0: none
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    SCProperty& named = record->agents.Get()[0].states.Get()[0].Get()->properties.Get()[0];
    // Serves two mends: it restores the record's own reference, and its offset becomes the state's
    // value. The state thus ends with a real preset in place of 0, and this has to pass as well.
    const qel::Ref32<PhysicsProxyPreset> own = record->proxyPreset;
    const SpoiledCase cases[] = {
        {"the object data's preset outside the arena", "proxy preset outside the object",
         [&] { record->proxyPreset = qel::Ref32<PhysicsProxyPreset>::FromOffset(0x5B5B5B5Bu); },
         [&] { record->proxyPreset = own; }},
        {"a state's preset outside the arena", "state 0 proxy preset outside the object",
         [&] { named.value = 0x5B5B5B5Bu; }, [&] { named.value = own.Offset(); }},
    };
    ExpectRefusedUntilMended(record, data, cases);
    // The same far value passes once the type is 2 instead of 5. The check goes by the property's
    // type before it takes the value for a reference.
    named.type = 2;
    named.value = 0x5B5B5B5Bu;
    EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << "a bool names no preset: " << why;
}

// The pushed preset, the facing tuning and the stimulus list a state names
// are read in place: each must lie inside the object.
TEST(PlayerObjectCheck, RecordsAStatesPropertiesNameMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    spec.proxyPreset = {PhysicsProxyPreset{}};
    // The order matters: the cases below reach the pushed preset, the facing tuning and the
    // stimulus list as named[0], named[1] and named[2].
    spec.agents[0].states[0].properties = {SCProperty{kSCPropertyProxyPresetPushed, 5, 0},
                                           SCProperty{kSCPropertyFacingTuning, 5, 0},
                                           SCProperty{kSCPropertyStimuli, kSCPropertyTypeStimulusList, 0}};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    SCProperty* named = record->agents.Get()[0].states.Get()[0].Get()->properties.Get();
    const uint32_t preset = record->proxyPreset.Offset();
    // The facing tuning is checked for its place and not for its content, so any spot in the
    // object with enough room behind it will do for the mend.
    const uint32_t inside = qel::ArenaOffsetOf(record);   // the object data's own header
    const SpoiledCase cases[] = {
        {"a pushed preset outside the arena", "state 0 proxy preset outside the object",
         [&] { named[0].value = 0x5B5B5B5Bu; }, [&] { named[0].value = preset; }},
        {"a facing tuning outside the arena", "state 0 facing tuning outside the object",
         [&] { named[1].value = 0x5B5B5B5Bu; }, [&] { named[1].value = inside; }},
        {"a stimulus list outside the arena", "state 0 stimulus list outside the object",
         [&] { named[2].value = 0x5B5B5B5Bu; }, [&] { named[2].value = 0; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
    // The property still has the id for stimuli and only its type changes. With type 37 the far
    // value is a plain number to the check and passes.
    named[2].type = 37;   // one definition: compared, never read
    named[2].value = 0x5B5B5B5Bu;
    EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
}

// The table is a record with a count and the rows it holds. A bad reference to it and a count that
// runs its rows past the object are both refused with the same reason.
TEST(PlayerObjectCheck, TheScoreAwardTableAndItsRowsMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    spec.scoreAwards = {PlayerScoreAwardRow{0, 40}, PlayerScoreAwardRow{7, 90}};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    const qel::Ref32<PlayerScoreAwards> own = record->scoreAwards;
    // Bound once to the placed table, so the count can be spoiled and mended without going through
    // the record's reference, which the first case changes.
    PlayerScoreAwards& awards = *own.Get();
    const SpoiledCase cases[] = {
        {"the table outside the arena", "score awards outside the object",
         [&] { record->scoreAwards = qel::Ref32<PlayerScoreAwards>::FromOffset(0x5B5B5B5Bu); },
         [&] { record->scoreAwards = own; }},
        {"a row count past the object", "score awards outside the object", [&] { awards.count = 1000000; },
         [&] { awards.count = 2; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

TEST(PlayerObjectCheck, EquipmentPartKeysMustLieInsideTheObject) {
    SCTestData data(Good());
    PlayerObjectData* record = data.Data();
    std::string why;
    // The mend below writes a null reference. That restores the data truly only if the reference
    // was null to begin with.
    ASSERT_TRUE(record->equipmentPartKeys.IsNull()) << "none by default";
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    const SpoiledCase cases[] = {
        {"the keys outside the arena", "equipment part keys outside the object",
         [&] { record->equipmentPartKeys = qel::Ref32<PlayerEquipmentPartKeys>::FromOffset(0x5B5B5B5Bu); },
         [&] { record->equipmentPartKeys = qel::Ref32<PlayerEquipmentPartKeys>(); }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

TEST(PlayerObjectCheck, AnObjectDefinitionWithABadPlayerGraphIsRefused) {
    // ObjectDefinition_Check reaches the player data through this hook. It is set for the whole
    // program, so the test has to take it out again at its end.
    PLAYER_InstallObjectDataCheck();
    // The good definition runs first on the same path, which shows that the bad one is refused for
    // its graph and not for the way the definition was built.
    for (bool bad : {false, true}) {
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        PlayerDataSpec spec = Good();
        if (bad) spec.agents[0].initialState = static_cast<int16_t>(spec.agents[0].states.size());
        def.playerData = spec;
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        SCTestData data;
        // The definition is laid out at offset 0, so the start of the block is the definition, and
        // the check below gets its pointer from there.
        data.Place(layout, 0);
        std::string why;
        const bool ok = ObjectDefinition_Check(reinterpret_cast<const ObjectDefinition*>(data.Block()), data.Size(), &why);
        EXPECT_EQ(ok, !bad) << why;
        if (bad) {
            // The reason must carry the graph check's own words behind the name of the part that
            // failed, so whoever reads it can tell where in the definition to look.
            EXPECT_NE(why.find("player data: agent 0 has no initial state"), std::string::npos) << why;
        }
    }
    // Leaves no hook behind for the tests that run after this one. The loop uses EXPECT
    // throughout, so a failed expectation does not skip this line.
    ObjectDefinition_SetClassDataCheck(nullptr);
}

}  // namespace

namespace {

// The demo player with hit volumes, a stimulus and two move-input records.
datagen::PlayerDataSpec BodySpec() {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.hitVolumes = {PlayerHitVolume{kPlayerHitVolumeSphere, {0, 0, 90}, {0, 0, 0}, {20, 0, 0, 0}, 3, 1}};
    spec.stimuli = {PlayerStimulusDefinition{1, 500.0f, {0.0f, 0.0f, 0.0f}, 90.0f, -1, {}, 0, 10.0f, 20.0f}};
    // Exactly two records, the second a copy of the first. The good indices are 0 and 1, which
    // makes the 2 in the tuning index case the first one past the table.
    spec.moveInputTuning.resize(2, spec.moveInputTuning[0]);
    return spec;
}

// The faults are written into the placed body data, not into the spec, so a count can disagree
// with the table it belongs to.
TEST(PlayerBodyCheck, CountsIndicesAndReferencesPastTheObjectAreRefused) {
    {
        SCTestData data(BodySpec());
        std::string why;
        EXPECT_TRUE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << why;
    }
    struct Case {
        const char* name;
        // A plain function pointer is enough, since these lambdas capture nothing. The health case
        // moves its reference by 1 << 20, or 1048576 bytes, which keeps the alignment and spoils
        // the place. The last case moves by one byte, and that misalignment gives the same message
        // as a table outside the object.
        void (*spoil)(PlayerBodyData&);
        const char* reason;
    } cases[] = {
        {"hit volumes", [](PlayerBodyData& b) { b.hitVolumeCount = 100000; }, "hit volumes outside the object"},
        {"stimuli", [](PlayerBodyData& b) { b.stimulusCount = 5000; }, "stimulus definitions outside the object"},
        {"tuning count", [](PlayerBodyData& b) { b.moveInputTuningCount = 9000; }, "move-input tuning outside"},
        {"tuning index", [](PlayerBodyData& b) { b.moveInputTuningIndex = 2; }, "move-input tuning index 2 past"},
        {"health", [](PlayerBodyData& b) { b.health = qel::Ref32<PlayerHealthBlock>::FromOffset(b.health.Offset() + (1u << 20)); },
         "health block outside the object"},
        {"misaligned hit volumes",
         [](PlayerBodyData& b) { b.hitVolumes = qel::Ref32<PlayerHitVolume>::FromOffset(b.hitVolumes.Offset() + 1); },
         "hit volumes outside the object"},
    };
    for (const Case& c : cases) {
        // Fresh data for each case, so these spoils need no mend.
        SCTestData data(BodySpec());
        c.spoil(data.Data()->body);
        std::string why;
        EXPECT_FALSE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(PlayerDamageCheck, ReactionAndAttachKindTablesMustLieInsideTheObject) {
    PlayerDataSpec spec = datagen::DemoPlayerData();
    // One attach kind with its three fall heights, so the reference from the entry to its heights
    // can be spoiled apart from the table.
    spec.attachKinds = {{2, {PlayerFallThresholds{{10.0f, 20.0f, 30.0f}}}}};
    {
        SCTestData data(spec);
        std::string why;
        EXPECT_TRUE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << why;
    }
    struct Case {
        const char* name;
        void (*spoil)(PlayerDamageData&);
        const char* reason;
    } cases[] = {
        {"reaction count", [](PlayerDamageData& d) { d.reactionCount = 100000; }, "reaction table outside the object"},
        {"event count", [](PlayerDamageData& d) { d.reactions.Get()[1].eventCount = 8; }, "reaction 1 names more anim events"},
        {"attach kinds", [](PlayerDamageData& d) { d.attachKindCount = 50000; }, "attach-kind table outside the object"},
        {"heights",
         [](PlayerDamageData& d) {
             // The message says attach kind 0 although the spec gave this entry a 2: the check
             // names the entry by its place in the table.
             PlayerAttachKindEntry& e = d.attachKinds.Get()[0];
             // Shifted by 1048576 bytes, a multiple of any alignment the record could need, so the
             // refusal is about the place.
             e.thresholds = qel::Ref32<PlayerFallThresholds>::FromOffset(e.thresholds.Offset() + (1u << 20));
         },
         "attach kind 0 fall heights outside the object"},
    };
    for (const Case& c : cases) {
        SCTestData data(spec);
        c.spoil(data.Data()->damage);
        std::string why;
        EXPECT_FALSE(PLAYER_CheckObjectData(data.Data(), data.Block(), data.Size(), &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

}  // namespace

TEST(PlayerObjectCheck, EdgeRulesAndProbeCountsFromTheDataAreChecked) {
    SCTestData data(Good());
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    PlayerEdgeProbeData& edge = record->edgeProbe;
    // The rules come with the demo data. Without any, the mends would write back a count of 0, and
    // the refusals would say nothing about a real rule array.
    ASSERT_GT(edge.ruleCount, 0);
    // A copy of the count, not a reference to it, because the cases overwrite the field itself.
    const int32_t rules = edge.ruleCount;
    // The count is signed, and -1 gets a reason of its own instead of being taken for a very large
    // number. For the probes the limit is inclusive: 65 is refused, and the mend to 64 has to
    // pass.
    const SpoiledCase cases[] = {
        {"a rule array past the object", "edge rules outside the object", [&] { edge.ruleCount = 1000000; },
         [&] { edge.ruleCount = rules; }},
        {"a negative rule count", "edge rule count -1 is negative", [&] { edge.ruleCount = -1; },
         [&] { edge.ruleCount = rules; }},
        {"65 probes", "edge probe count 65 above 64", [&] { edge.probeCount = 65; }, [&] { edge.probeCount = 64; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

// One descriptor with a filled list of each sort, so every reference below it can be spoiled on
// its own. The messages name the descriptor by its id, 27, and not by its place in the table,
// which is 0.
TEST(PlayerObjectCheck, JumpDescriptorsAndTheirListsMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    PlayerDataSpec::JumpDescriptorSpec jump;
    jump.id = 27;
    jump.attachOffsets = {JumpAttachOffset{1, 2.0f, 3.0f}};
    jump.hasTypeFilter = true;
    jump.types = {8, 21};
    jump.validators = {JumpRule{1, 0, 4, 50.0f, kJumpRuleActive | kJumpRuleUseX, {}, 0, {}}};
    jump.validatorTags = {3};
    spec.jumpDescriptors = {jump};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    JumpDescriptorEntry& entry = record->jump.descriptors.Get()[0];
    JumpDescriptor& d = *entry.descriptor.Get();
    JumpTypeFilter& filter = *d.typeFilter.Get();
    // These reads go through the placed references and show that the spec's values arrived where
    // the check and the game code look for them. A spoil would otherwise hit data of another
    // shape.
    EXPECT_EQ(filter.types.Get()[1], 21);
    JumpRuleSet& validators = *d.validators.Get();
    EXPECT_EQ(validators.rules.Get()[0].x, 50.0f);
    EXPECT_EQ(JUMP_FindDescriptor(record, 27), &d);
    // An id that is not in the table gives null, so callers have to test the result before they
    // use it.
    EXPECT_EQ(JUMP_FindDescriptor(record, 28), nullptr);
    // Takes the reference type from its argument, so one lambda can spoil references to records of
    // different types.
    const auto outside = [](auto& ref) { ref = std::remove_reference_t<decltype(ref)>::FromOffset(0x5B5B5B5Bu); };
    // A mend that captures saved by value copies the good reference while the array is being
    // built, before any spoil has run. Captured by reference, it would read the spoiled field and
    // put the bad value back.
    const SpoiledCase cases[] = {
        {"a descriptor count past the object", "jump descriptor table outside the object",
         [&] { record->jump.descriptorCount = 1000000; }, [&] { record->jump.descriptorCount = 1; }},
        {"a descriptor outside the arena", "jump descriptor 27 outside the object",
         [&] { outside(entry.descriptor); }, [&, saved = entry.descriptor] { entry.descriptor = saved; }},
        {"an attach-offset count past the object", "jump descriptor 27 attach offsets outside the object",
         [&] { d.attachOffsetCount = 1000000; }, [&] { d.attachOffsetCount = 1; }},
        {"validators outside the arena", "jump descriptor 27 validators outside the object",
         [&] { outside(d.validators); }, [&, saved = d.validators] { d.validators = saved; }},
        {"a rule count past the object", "jump descriptor 27 validators rules outside the object",
         [&] { validators.ruleCount = 1000000; }, [&] { validators.ruleCount = 1; }},
        {"a set's tags outside the arena", "jump descriptor 27 validators tags outside the object",
         [&] { outside(validators.tags); }, [&, saved = validators.tags] { validators.tags = saved; }},
        {"a rule's tags outside the arena", "jump descriptor 27 validators rule 0 tags outside the object",
         [&] {
             // The rule was made without tags, so the count has to be raised along with the
             // reference to give it a list of two that lies outside the object.
             validators.rules.Get()[0].tagCount = 2;
             outside(validators.rules.Get()[0].tags);
         },
         [&] {
             validators.rules.Get()[0].tagCount = 0;
             // The count goes back to 0 and the reference to its default state, a pair that the
             // check accepts as no tags.
             validators.rules.Get()[0].tags = decltype(validators.rules.Get()[0].tags)();
         }},
        {"a type filter outside the arena", "jump descriptor 27 type filter outside the object",
         [&] { outside(d.typeFilter); }, [&, saved = d.typeFilter] { d.typeFilter = saved; }},
        {"a type list longer than the object", "jump descriptor 27 type list outside the object",
         [&] {
             // The list is spoiled in both fields, a count of 255 and a far reference, so the mend
             // has to restore both.
             filter.count = 255;
             outside(filter.types);
         },
         [&, saved = filter.types] {
             filter.count = 2;
             filter.types = saved;
         }},
    };
    ExpectRefusedUntilMended(record, data, cases);
    // A table entry without its descriptor is no failure: that id finds nothing.
    entry.descriptor = decltype(entry.descriptor)();
    EXPECT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    // The entry for id 27 is still in the table, but without a descriptor the lookup gives the
    // same null as for an unknown id.
    EXPECT_EQ(JUMP_FindDescriptor(record, 27), nullptr);
}

TEST(PlayerObjectCheck, JumpCostTermsFinalRulesAndDestinationListsAreCheckedAtLoad) {
    PlayerDataSpec spec = Good();
    PlayerDataSpec::JumpDescriptorSpec jump;
    jump.id = 31;
    // Kinds 0 and 6 are the two ends of the accepted range: the cases below step one past each, to
    // -1 and to 7, and expect a refusal that names the kind.
    jump.terms = {JumpScoreTerm{0, 1.0f, 2.0f}, JumpScoreTerm{6, 0.0f, 1.0f}};
    jump.finalRules = {JumpRule{8, 0, 0, 0.0f, kJumpRuleActive, {}, 0, {}}};
    jump.hasTypeFilter = true;
    jump.typeFilterFlags = kJumpTypeFilterExclude | kJumpDestinationPrefilter;
    jump.prefilterBits = {1};
    // The values are a markup type, a state and the entry's validators. This entry has a rule of
    // its own, so the last case can spoil a rule count three levels below the descriptor.
    jump.prefilterEntries = {{8, -1, {JumpRule{14, 0, 0, 5.0f, kJumpRuleActive | kJumpRuleUseX, {}, 0, {}}}}};
    jump.hasDestinations = true;
    jump.destinationFlags = kJumpTypeFilterExclude;
    jump.destinationBits = {2, 3};
    // Two entries: the null entry case spoils the second and expects its index, 1, in the message.
    jump.destinations = {{-1, -1, {}}, {9, 4, {}}};
    spec.jumpDescriptors = {jump};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    JumpDescriptor& d = *record->jump.descriptors.Get()[0].descriptor.Get();
    // An ASSERT because terms[1] is read on the next line and spoiled further down.
    ASSERT_EQ(d.termCount, 2u);
    EXPECT_EQ(d.terms.Get()[1].kind, 6);
    JumpRuleSet& final = *d.finalRules.Get();
    EXPECT_EQ(final.rules.Get()[0].type, 8);
    // The type filter is read as a JumpDestinationList here, the same form as the tagging list
    // below. Its entries therefore go through the same kind of checks, though the messages word
    // them differently.
    JumpDestinationList& prefilter = *d.typeFilter.Get();
    ASSERT_EQ(prefilter.entryCount, 1u);
    JumpDestinationEntry& kept = *prefilter.entries.Get()[0].Get();
    EXPECT_EQ(kept.markupType, 8);
    EXPECT_FLOAT_EQ(kept.validators.Get()->rules.Get()[0].x, 5.0f);
    JumpDestinationList& tagging = *d.destinations.Get();
    ASSERT_EQ(tagging.entryCount, 2u);
    EXPECT_EQ(tagging.entries.Get()[1].Get()->state, 4);
    EXPECT_EQ(tagging.bits.Get()[1], 3u);

    const auto outside = [](auto& ref) { ref = std::remove_reference_t<decltype(ref)>::FromOffset(0x5B5B5B5Bu); };
    // A null entry in a destination list is refused, unlike a descriptor table entry without its
    // descriptor, which passes and is simply not found. Code that walks these lists may count on
    // each entry being there.
    const SpoiledCase cases[] = {
        {"a term of an unknown kind", "jump descriptor 31 cost term 1 has unknown kind 7",
         [&] { d.terms.Get()[1].kind = 7; }, [&] { d.terms.Get()[1].kind = 6; }},
        {"a negative term kind", "jump descriptor 31 cost term 0 has unknown kind -1",
         [&] { d.terms.Get()[0].kind = -1; }, [&] { d.terms.Get()[0].kind = 0; }},
        {"a term count past the object", "jump descriptor 31 cost terms outside the object",
         [&] { d.termCount = 1000000; }, [&] { d.termCount = 2; }},
        {"final rules outside the arena", "jump descriptor 31 final rules outside the object",
         [&] { outside(d.finalRules); }, [&, saved = d.finalRules] { d.finalRules = saved; }},
        {"a set's type list past the object", "jump descriptor 31 final rules types outside the object",
         [&] { final.typeCount = 1000000; }, [&] { final.typeCount = 0; }},
        {"tagging list outside the arena", "jump descriptor 31 destinations outside the object",
         [&] { outside(d.destinations); }, [&, saved = d.destinations] { d.destinations = saved; }},
        {"its bits past the object", "jump descriptor 31 destination bits outside the object",
         [&] { tagging.bitCount = 1000000; }, [&] { tagging.bitCount = 2; }},
        {"its entry count past the object", "jump descriptor 31 destination entries outside the object",
         [&] { tagging.entryCount = 1000000; }, [&] { tagging.entryCount = 2; }},
        {"a null entry", "jump descriptor 31 destination entry 1 is null",
         [&] { tagging.entries.Get()[1] = qel::Ref32<JumpDestinationEntry>(); },
         [&, saved = tagging.entries.Get()[1]] { tagging.entries.Get()[1] = saved; }},
        {"an entry outside the arena", "jump descriptor 31 entry 0 outside the object",
         [&] { outside(prefilter.entries.Get()[0]); },
         [&, saved = prefilter.entries.Get()[0]] { prefilter.entries.Get()[0] = saved; }},
        {"an entry's validators past the object", "jump descriptor 31 entry 0 validators rules outside the object",
         [&] { kept.validators.Get()->ruleCount = 1000000; }, [&] { kept.validators.Get()->ruleCount = 1; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

namespace {

// A preset behind a single reference and a counted table, which can fail in two ways: the count is
// too large for the object, or there is a count and no table.
TEST(PlayerObjectCheck, TheKnockDownPresetAndTheBoostEntriesMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    spec.knockDownPreset = {PhysicsProxyPreset{}};
    spec.boostEntries = {PlayerBoostEntry{2, 1, 0}, PlayerBoostEntry{3, 0, 0}};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    const qel::Ref32<PhysicsProxyPreset> preset = record->knockDownPreset;
    // Saved because the last case sets the reference to null while the count stays 2. A null table
    // is refused when entries are counted in it.
    const qel::Ref32<PlayerBoostEntry> entries = record->boostEntries;
    const SpoiledCase cases[] = {
        {"the knock-down preset outside the arena", "knock-down proxy preset outside the object",
         [&] { record->knockDownPreset = qel::Ref32<PhysicsProxyPreset>::FromOffset(0x5B5B5B5Bu); },
         [&] { record->knockDownPreset = preset; }},
        {"more boost entries than the object holds", "boost entries outside the object",
         [&] { record->boostEntryCount = 0x10000000u; }, [&] { record->boostEntryCount = 2; }},
        {"boost entries counted without a table", "boost entries outside the object",
         [&] { record->boostEntries = qel::Ref32<PlayerBoostEntry>(); }, [&] { record->boostEntries = entries; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

}  // namespace

namespace {

TEST(PlayerObjectCheck, TheSlowMotionTuningMustLieInsideTheObject) {
    PlayerDataSpec spec = Good();
    spec.slowMotion = {PlayerSlowMotionTuning{41}};
    SCTestData data(spec);
    PlayerObjectData* record = data.Data();
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(record, data.Block(), data.Size(), &why)) << why;
    // Reads the tuning through its reference before anything is spoiled, so the value 41 proves
    // that the record was placed and the reference leads to it.
    EXPECT_EQ(record->slowMotion.Get()->effectObjectId, 41);
    // The good reference is copied by value here, since the spoil overwrites the field in the
    // record and the mend needs the old one.
    const qel::Ref32<PlayerSlowMotionTuning> tuning = record->slowMotion;
    const SpoiledCase cases[] = {
        {"the slow-motion tuning outside the arena", "slow-motion tuning outside the object",
         [&] { record->slowMotion = qel::Ref32<PlayerSlowMotionTuning>::FromOffset(0x5B5B5B5Bu); },
         [&] { record->slowMotion = tuning; }},
    };
    ExpectRefusedUntilMended(record, data, cases);
}

}  // namespace
