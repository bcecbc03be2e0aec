// Stream signals: crossings fire and mark signals for a frame, the area blend
// slots a crossing activates, the portal index of signals, and portal cells.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/util/global_byte_vars.h"
#include "data/objects/loaded_section.h"
#include "data/stream/stream_signals.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/layer/area_blend.h"
#include "sound/sound_triggers.h"
#include "stream_test_support.h"

namespace {

using streamtest::StreamTest;

// A face across the x axis at `x`, crossed forwards by a segment going +x
// through y = 0, z in -1000..1000.
LevelSignalFace FaceAt(float x, uint16_t signal) {
    // All other fields are zero, so the order of the corners is what tells forwards from
    // backwards. Swapping two of them would turn the face round, and the walkers below would no
    // longer fire it.
    LevelSignalFace f{};
    const float corners[3][3] = {{x, -1000, -1000}, {x, 0, 1000}, {x, 1000, -1000}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) f.corners[i][k] = corners[i][k];
    // This is the signal's position in the level's list, not its id: index 0 belongs to the signal
    // with id 100.
    f.signalIndex = signal;
    return f;
}

struct HandlerLog {
    std::vector<int32_t> ids;
} g_handled;
// Ids are kept in the order of the calls, so tests can compare the order of firing as well as the
// number.
void Handle(Instance*, LevelRecord*, LevelSignal*, int32_t id) { g_handled.ids.push_back(id); }

std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

class StreamSignals : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        STREAM_ClearSignalHits();
        STREAM_SetSignalHandler(&Handle);
        ClearDataBlendSlots();
        g_handled = {};
    }
    void TearDown() override {
        // The active list holds pointers into `instances`, which goes away with the fixture, so
        // they are taken off before anything else is torn down.
        for (Instance& i : instances) INSTANCE_RemoveActive(&i);
        STREAM_SetSignalHandler(nullptr);
        STREAM_ClearSignalHits();
        ClearDataBlendSlots();
        StreamTest::TearDown();
    }
    // A unit whose signals 0..n-1 (ids 100 + index) each own one face at x = 1 + index.
    StreamUnit* LoadSignals(int32_t n) {
        datagen::LevelSpec spec;
        spec.unitId = 7;
        for (int32_t i = 0; i < n; ++i) {
            spec.signals.push_back(LevelSignal{static_cast<int16_t>(100 + i), 0, 0, 0, 0, 0, 0, 0, 0});
            spec.signalFaces.push_back(FaceAt(1.0f + static_cast<float>(i), static_cast<uint16_t>(i)));
        }
        WriteUnit("signals", spec);
        return LoadMain("signals");
    }
    // A player-like instance of unit 7 moving along x from `from` to `to`.
    Instance& Walker(float from, float to) {
        instances.emplace_back();
        Instance& i = instances.back();
        i.flags = 0x8;
        // The id has to equal the one LoadSignals writes, since an instance crosses the signals of
        // its own unit.
        i.streamUnitID = 7;
        // At y 0 and z -200 the path runs well inside the triangle, which is 600 wide to either
        // side at that height, so x alone decides which faces are crossed.
        i.prevPosition = qel::Vector3(from, 0, -200);
        i.position = qel::Vector3(to, 0, -200);
        i.boneMatrices = &bones[0];
        i.prevBoneMatrices = &bones[1];
        INSTANCE_AddActive(&i);
        return i;
    }
    LevelSignal* Signal(StreamUnit* unit, int32_t index) { return &unit->level->signals.first.Get()[index]; }

    // A deque keeps its elements in place when it grows at the end, so the references Walker
    // returns and the pointers in the active list stay valid as more walkers are added.
    std::deque<Instance> instances;
    qel::Matrix4 bones[2];
};

}  // namespace

TEST(AreaBlend, SlotsFadeInTakeOverAndDropAFifthKey) {
    ClearDataBlendSlots();
    AreaBlendSlot* s = AreaBlend_GetSlots();
    // A key of 0 is what a cleared slot holds, so it cannot name an area to blend to.
    AreaBlend_Activate(0, 1, 10.0f);
    EXPECT_EQ(s[0].key, 0) << "key 0 does nothing";

    AreaBlend_Activate(5, 1, -1.0f);
    EXPECT_EQ(s[0].key, 5);
    EXPECT_EQ(s[0].weight, 1.0f) << "-1 takes over at once";

    // The slot is set by hand to one that has stopped fading at weight 0.6, so the next activation
    // has something to fade over.
    s[0].fadeDistance = 0.0f;
    s[0].weight = 0.6f;
    s[0].startWeight = 0.6f;
    AreaBlend_Activate(6, 1, 30.0f);
    EXPECT_EQ(s[1].key, 6);
    EXPECT_EQ(s[1].weight, 0.0f);
    EXPECT_EQ(s[1].fadeDistance, 30.0f);
    // A new key stops the others' fades but leaves their weights.
    s[0].fadeDistance = 12.0f;
    AreaBlend_Activate(7, 2, 20.0f);
    EXPECT_EQ(s[0].fadeDistance, 0.0f);
    EXPECT_EQ(s[0].weight, 0.6f);
    EXPECT_EQ(s[1].fadeDistance, 0.0f);

    // Re-activating a slot that is still fading in changes nothing.
    const AreaBlendSlot before = s[2];
    s[0].fadeDistance = 4.0f;
    // Slot 2 still has its fade distance of 20, so the call returns early: the 99 is ignored, and
    // the fade of slot 0 is not stopped as it would be for a new key.
    AreaBlend_Activate(7, 2, 99.0f);
    EXPECT_EQ(s[2].fadeDistance, before.fadeDistance);
    EXPECT_EQ(s[0].fadeDistance, 4.0f);

    AreaBlend_Activate(8, 2, 5.0f);
    ASSERT_EQ(s[3].key, 8);
    AreaBlend_Activate(9, 2, 5.0f);
    for (int i = 0; i < kAreaBlendSlotCount; ++i) EXPECT_NE(s[i].key, 9) << "a fifth key is dropped";

    // The same key of another unit is another slot; a matching slot that is not
    // fading renormalises the others by its start weight.
    s[0].fadeDistance = 0.0f;
    s[0].startWeight = 0.5f;
    s[1].weight = 0.2f;
    s[1].startWeight = 0.2f;
    // Key 5 of unit 1 is already in slot 0, so no free slot is needed although all are taken. The
    // slot starts over at weight 0 and keeps its old start weight of 0.5 as the previous one.
    AreaBlend_Activate(5, 1, 8.0f);
    EXPECT_EQ(s[0].previousWeight, 0.5f);
    EXPECT_EQ(s[0].fadeDistance, 8.0f);
    EXPECT_EQ(s[0].weight, 0.0f);
    // With these numbers the result is 0.08. Slots 2 and 3 started at weight 0 and add nothing, so
    // the sum of the others is slot 1's 0.2.
    EXPECT_FLOAT_EQ(s[1].weight, 0.2f * 0.2f / 0.5f);   // start weight x sum of the others / (1 - 0.5)
    ClearDataBlendSlots();
    EXPECT_EQ(s[0].key, 0);
}

TEST_F(StreamSignals, SignalCrossedForwardsFiresAndStaysMarkedForOneFrame) {
    StreamUnit* unit = LoadSignals(2);
    ASSERT_NE(unit, nullptr);
    // The path from 0.5 to 1.5 passes the face at x 1 and stops short of the one at 2, so just id
    // 100 fires.
    Instance& walker = Walker(0.5f, 1.5f);
    STREAM_UpdateSignalCrossings();
    EXPECT_EQ(g_handled.ids, std::vector<int32_t>({100}));
    EXPECT_TRUE(Signal(unit, 0)->state & kSignalStateCrossed);
    EXPECT_FALSE(Signal(unit, 1)->state & kSignalStateCrossed);
    STREAM_AgeSignalHits();
    EXPECT_FALSE(Signal(unit, 0)->state & kSignalStateCrossed);
    EXPECT_EQ(STREAM_GetSignalHitCount(), 0);

    // Going back does not fire; an instance of another unit does not either.
    walker.prevPosition = qel::Vector3(1.5f, 0, -200);
    walker.position = qel::Vector3(0.5f, 0, -200);
    STREAM_UpdateSignalCrossings();
    walker.streamUnitID = 3;
    walker.prevPosition = qel::Vector3(0.5f, 0, -200);
    walker.position = qel::Vector3(1.5f, 0, -200);
    STREAM_UpdateSignalCrossings();
    // The size is still 1 after two more updates. The last one repeats the forward path that fired
    // at first, so the unit id is the one thing that holds it back.
    EXPECT_EQ(g_handled.ids.size(), 1u);
}

TEST_F(StreamSignals, TheFortyNinthHitFiresButIsNotMarked) {
    StreamUnit* unit = LoadSignals(49);
    ASSERT_NE(unit, nullptr);
    // Walker k passes the faces at 1 + 7k to 7 + 7k, so seven walkers cross all 49 once. Seven
    // faces each stays below the limit of eight per instance that the next test checks.
    for (int32_t k = 0; k < 7; ++k) Walker(0.5f + 7.0f * static_cast<float>(k), 7.5f + 7.0f * static_cast<float>(k));
    STREAM_UpdateSignalCrossings();
    EXPECT_EQ(g_handled.ids.size(), 49u);
    EXPECT_EQ(STREAM_GetSignalHitCount(), kSignalHitCapacity);
    // Signal 48 is the last one crossed, when the list of hits is already full. It has no entry
    // that would clear its mark later, so it must not be marked at all.
    EXPECT_FALSE(Signal(unit, 48)->state & kSignalStateCrossed);
    STREAM_AgeSignalHits();
    for (int32_t i = 0; i < 49; ++i) EXPECT_FALSE(Signal(unit, i)->state & kSignalStateCrossed) << i;
}

TEST_F(StreamSignals, EightCrossedFacesAreTheMostAndAreLogged) {
    ASSERT_NE(LoadSignals(10), nullptr);
    Walker(0.5f, 10.5f);
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_log.clear();
    STREAM_UpdateSignalCrossings();
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    // The path passes ten faces, at x 1 to 10. The first eight along it fire in order, and ids 108
    // and 109 are dropped.
    EXPECT_EQ(g_handled.ids, std::vector<int32_t>({100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_NE(g_log.find("8 signals crossed"), std::string::npos);
}

TEST_F(StreamSignals, PortalSignalsAreIndexedAtLoad) {
    datagen::LevelSpec spec;
    spec.unitId = 7;
    spec.signals = {LevelSignal{1, 0, 0, 0, 0, 0, 0, 0, 0}, LevelSignal{2, 0, 0, 0, 0, 0, 0, 0, 0}};
    // After the name come the other unit (9), the signal wanted there (5) and the portal's own
    // signal (2). The own signal is looked up by id, so it is the signal at index 1 that gets
    // portal 0.
    spec.portals = {{"elsewhere", 9, 5, 2, {0, 0, 0}}};
    WriteUnit("portals", spec);
    StreamUnit* unit = LoadMain("portals");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Signal(unit, 0)->portalIndex, -1);
    EXPECT_EQ(Signal(unit, 1)->portalIndex, 0);
    EXPECT_EQ(Signal(unit, 1)->portalUnit, 9);
}

TEST_F(StreamSignals, PortalCellIsTheCellNearTheCentreWithinAQuarterOfTheSmallerSide) {
    // Cells spanning x from `lo` to `hi`, 20 wide in y and z.
    auto groupOf = [](std::vector<std::array<float, 2>> spans, std::vector<std::unique_ptr<LoadedSection>>& keep) {
        datagen::LevelSpec spec;
        for (const auto& span : spans) {
            datagen::LevelCellSpec cell;
            cell.boxMin[0] = span[0];
            cell.boxMax[0] = span[1];
            for (int k = 1; k < 3; ++k) cell.boxMin[k] = -10.0f, cell.boxMax[k] = 10.0f;
            spec.cells.push_back(cell);
        }
        // The group is built from the scene block inside the loaded section, so `keep` holds on to
        // the section while the group is in use. Both groups are released before `keep` goes.
        keep.push_back(std::make_unique<LoadedSection>(datagen::BuildLevelSection(spec)));
        return SCENE_GetWorldScene()->AddCellGroup(keep.back()->As<LevelRecord>()->sceneBlock.Get());
    };
    std::vector<std::unique_ptr<LoadedSection>> keep;
    // The near cell comes second, so a search that simply took the first cell would fail.
    qel::SceneCellGroup* near = groupOf({{100, 200}, {9, 19}}, keep);
    qel::SceneCellGroup* far = groupOf({{5001, 6000}}, keep);
    LevelPortal portal{};
    // A 40 x 400 portal centred on the origin: radius 10, reaching the cell from 9.
    const float corners[4][3] = {{0, -20, -200}, {0, 20, -200}, {0, 20, 200}, {0, -20, 200}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) portal.corners[i][k] = corners[i][k];
    // The smaller side is 40, so the reach is 40 / 4 = 10, and the cell that starts at x 9 lies
    // within it. The longer side would have given 100.
    EXPECT_EQ(STREAM_FindPortalCell(near, portal), near->GetCell(1));
    for (auto& c : portal.corners) c[0] -= 1.5f;   // 10.5 from x = 9
    EXPECT_EQ(STREAM_FindPortalCell(near, portal), nullptr);
    // The radius never exceeds 5000.
    for (auto& c : portal.corners) c[0] = 0.0f, c[1] *= 1000.0f, c[2] *= 1000.0f;
    // The sides are now 40000 and 400000, a quarter of which would be 10000. Capped at 5000, the
    // reach ends just short of the cell at 5001.
    EXPECT_EQ(STREAM_FindPortalCell(far, portal), nullptr);
    EXPECT_EQ(STREAM_FindPortalCell(nullptr, portal), nullptr);
    near->Release();
    far->Release();
}

TEST_F(StreamSignals, ASoundTriggerNamingAMissingSoundRefusesTheUnit) {
    datagen::LevelSpec spec;
    spec.unitId = 7;
    datagen::LevelSoundMarkerSpec marker;
    marker.soundIds = {11, 12};
    datagen::LevelSoundTriggerSpec trigger;
    // Sound indices count from 0 within the marker, which has two sounds here: 1 is the last valid
    // one, and the 2 used further down is the first one past the end.
    trigger.sounds = {-1, 1};
    marker.triggers = {trigger};
    spec.soundMarkers = {marker};
    WriteUnit("good", spec);
    StreamUnit* good = LoadMain("good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->loadState, kStreamUnitLoaded) << "negative indices mean none";

    spec.soundMarkers[0].triggers[0].sounds = {2};
    WriteUnit("bad", spec);
    streamtest::Rejections().clear();
    StreamUnit* bad = LoadMain("bad");
    ASSERT_NE(bad, nullptr);
    // LoadMain still returns the slot after a refusal, so the state, and not the pointer, tells
    // whether the unit loaded.
    EXPECT_EQ(bad->loadState, kStreamUnitFree);
    ASSERT_EQ(streamtest::Rejections().size(), 1u);
    EXPECT_EQ(streamtest::Rejections()[0], "Unit bad is corrupt: sound trigger names a sound its marker does not have");
}

TEST_F(StreamSignals, TheDemoStartUnitsTriggersSetTheirVariableAndLogTheUnknownActionOnce) {
    WriteUnit("obn_1_aa_beginning", WithoutRenderResources(datagen::DemoStartLevel()));
    StreamUnit* unit = LoadMain("obn_1_aa_beginning");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->loadState, kStreamUnitLoaded);
    // The variables are global, so they are cleared first; the 3 checked at the end then comes
    // from the triggers.
    ClearGlobalByteVars();
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    g_log.clear();
    for (int frame = 0; frame < 60; ++frame) SOUND_UpdateAllMarkerTriggers();
    // Threshold and sink are put back before the checks, since a failed ASSERT leaves the test at
    // once and would otherwise leave them changed for later tests.
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    const std::string line = "Unknown Trigger Action 7 at 100.000000, 200.000000, 300.000000\n";
    const size_t at = g_log.find(line);
    ASSERT_NE(at, std::string::npos) << g_log;
    // The search goes on one character after the first match, so a second copy from any of the 60
    // updates would be found.
    EXPECT_EQ(g_log.find(line, at + 1), std::string::npos) << "logged once";
    EXPECT_EQ(GetGlobalByteVar(7), 3);
}
