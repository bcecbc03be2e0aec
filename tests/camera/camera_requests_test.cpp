// The camera manager's request codes and the camera requests in force:
// codes from the state control and the markup in reach, triggers, the camera
// markup item, and how leaving a request switches the camera back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/camera_request.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "game/player/player_targeting.h"
#include "instance/markup/markup_item.h"
#include "support/test_players.h"

namespace {

// The id given to stream slot 5 and to the player's instance. Requests resolve while the two
// agree; the spline test sets the player's unit to 77 to break that.
constexpr int32_t kUnit = 21;
constexpr uint32_t kLevelBytes = 8192;
// Trigger `i` owns the bytes from i * 512, so the six triggers take 0 to 3071 of the 8192. The
// markup test lays its data at 2048 and 4096 and therefore must not use trigger 4 as well.
constexpr uint32_t kBlockBytes = 512;

// The debug sink is a plain function pointer with no room for a fixture pointer, so the captured
// lines sit at namespace scope and SetUp empties them for the next test.
std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }

// A request to lay out: a kind-1 request names a mode; the others list entries.
struct RequestSpec {
    int32_t kind = 1;
    // Lay turns a negative value into a null pointer, while 0 and above is written into the level
    // data and pointed at.
    int32_t mode = -1;   // -1: no mode pointer
    uint8_t restore = 1;
    uint16_t anchorIndex = 0;
    std::vector<CameraRequestEntry> entries;
};

// Builds an entry whose remaining payload words are zero, so a test states just the type and the
// first word.
CameraRequestEntry Entry(int32_t type, uint32_t first = 0) {
    CameraRequestEntry e{};
    e.type = type;
    e.payload[0] = first;
    return e;
}

class CameraRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = gGT;
        // With frame time and multiplier both 1 an update counts as a thirtieth of a second; the
        // timer test's 14 updates come to 0.467 s on that scale.
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        PLAYER_SetSharedView(true);
        g_lines.clear();
        // Sink and threshold are process-wide, so the former values are kept and handed back in
        // TearDown.
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
        // The unit's level data every request and instance block lies in.
        m_level = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kLevelBytes, qel::kMemTagMisc));
        // Zeroed so that bytes no test has laid out hold no leftover request or block kind.
        std::memset(m_level, 0, kLevelBytes);
        StreamUnit* slot = STREAM_GetUnitSlot(5);
        // The whole slot is copied before its fields are overwritten; TearDown puts this copy
        // back.
        m_savedUnit = *slot;
        slot->unitId = kUnit;
        slot->loadState = kStreamUnitLoaded;
        // Start and size together give the range that a request, its mode word and its entries
        // must lie in to be accepted.
        slot->level = reinterpret_cast<LevelRecord*>(m_level);
        slot->levelSize = kLevelBytes;
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        player->m_instance->serial = 12;
        player->m_instance->streamUnitID = kUnit;
        manager.SetPlayerInstance(player->m_instance);
        // Triggers get the serials 100 to 105, apart from the player's 12. An active entry
        // recognises its instance by serial, so changing one later makes that entry dead.
        for (int32_t i = 0; i < kTriggers; ++i) triggers[i].serial = static_cast<uint32_t>(100 + i);
    }
    // Players go first, while the level data and the tracker they were built with still exist. The
    // slot is restored before the buffer is freed, so no loaded unit points at released memory.
    void TearDown() override {
        PlayerManager::Destroy();
        *STREAM_GetUnitSlot(5) = m_savedUnit;
        qel::GetDefaultAllocator()->Free(m_level);
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        gGT = m_saved;
    }

    // Lays out a request at `at` in the level data (its mode word and
    // entries right behind it).
    CameraRequest* Lay(uint32_t at, const RequestSpec& spec) {
        auto* request = reinterpret_cast<CameraRequest*>(m_level + at);
        *request = CameraRequest{};
        request->kind = spec.kind;
        request->restore = spec.restore;
        request->anchorIndex = spec.anchorIndex;
        auto* mode = reinterpret_cast<int32_t*>(m_level + at + sizeof(CameraRequest));
        if (spec.mode >= 0) {
            *mode = spec.mode;
            request->mode = mode;
        }
        if (!spec.entries.empty()) {
            auto* entries = reinterpret_cast<CameraRequestEntry*>(m_level + at + sizeof(CameraRequest) + 8);
            // The entries are copied in rather than pointed at, because a request whose entries
            // lie outside the unit's level data is refused.
            std::memcpy(entries, spec.entries.data(), spec.entries.size() * sizeof(CameraRequestEntry));
            request->entries = entries;
            request->entryCount = static_cast<uint32_t>(spec.entries.size());
        }
        return request;
    }
    // Trigger `i` with a per-instance block of kind 1 carrying the request at byte 24.
    Instance* Trigger(int32_t i, const RequestSpec& spec) {
        const uint32_t at = static_cast<uint32_t>(i) * kBlockBytes;
        const int32_t kind = 1;
        std::memcpy(m_level + at, &kind, sizeof kind);
        Lay(at + 24, spec);
        triggers[i].overrides = m_level + at;
        return &triggers[i];
    }
    // Runs whole updates, which advance the request timer, apply the requested code and drop dead
    // triggers.
    void Updates(int32_t n) {
        for (int32_t i = 0; i < n; ++i) manager.Update();
    }

    static constexpr int32_t kTriggers = 6;
    Instance triggers[kTriggers];
    Player* player = nullptr;
    // A fixture member, so it is built before SetUp and outlives TearDown. It still exists when
    // the level data its requests came from is freed.
    CameraManager manager;
    uint8_t* m_level = nullptr;
    StreamUnit m_savedUnit;
    GameTracker m_saved;
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

// ---- Request codes ----

TEST_F(CameraRequestsTest, HoldKeepsTheCodeAndTheNextOtherCodeLetsGo) {
    manager.HandleRequest('2');
    // '7' is the hold: it marks the camera as held and leaves '2' as the requested code instead of
    // becoming the code itself.
    manager.HandleRequest('7');
    EXPECT_TRUE(manager.IsCameraHeld());
    EXPECT_EQ(manager.RequestedCode(), '2');
    manager.HandleRequest('2');
    EXPECT_TRUE(manager.IsCameraHeld()) << "the same code changes nothing";
    // A code other than the kept '2' both ends the hold and takes effect in the same call.
    manager.HandleRequest('1');
    EXPECT_FALSE(manager.IsCameraHeld());
    EXPECT_EQ(manager.RequestedCode(), '1');
    EXPECT_FALSE(manager.IsRequestPinned());
}

TEST_F(CameraRequestsTest, WithoutMarkupInReachAMarkupCodeFallsBackToOneAfterHalfASecond) {
    manager.HandleRequest(19);
    // Codes written as characters are their character values: '8' is 56 and a different code from
    // the plain 8 requested further down.
    manager.HandleRequest('8');
    EXPECT_EQ(manager.RequestTimer(), 0.0f) << "the timer starts";
    EXPECT_EQ(manager.RequestedCode(), 19);
    // 14 / 30 = 0.467 s is still under the half second, so the next markup code leaves 19 in
    // place.
    Updates(14);   // 0.467 s
    manager.HandleRequest('9');
    EXPECT_EQ(manager.RequestedCode(), 19);
    // 16 updates make 0.533 s. The '9' in between did not restart the timer; had it done so, just
    // 2 / 30 = 0.067 s would have passed and 19 would stay.
    Updates(2);    // 0.533 s
    manager.HandleRequest('8');
    EXPECT_EQ(manager.RequestedCode(), 1);

    // Not while the applied code is 8.
    manager.HandleRequest(8);
    // A requested code becomes the applied one during an update, and the exception tested here
    // looks at the applied code.
    Updates(1);
    ASSERT_EQ(manager.GetAppliedRequest(), 8);
    EXPECT_EQ(manager.Game().Situation(), 8) << "the game camera was told";
    manager.HandleRequest('8');
    // 20 / 30 = 0.667 s is past the limit that turned 19 into 1 above, so the time is not what
    // keeps the 8.
    Updates(20);
    manager.HandleRequest('9');
    EXPECT_EQ(manager.RequestedCode(), 8);

    // Nor while pinned: nothing changes, no timer starts.
    manager.HandleRequest('+');
    EXPECT_TRUE(manager.IsRequestPinned());
    EXPECT_EQ(manager.RequestTimer(), -1.0f);
    for (int32_t code : {'5', '8', '9'}) manager.HandleRequest(code);
    EXPECT_EQ(manager.RequestedCode(), '+');
    EXPECT_EQ(manager.RequestTimer(), -1.0f);
    // Without a jump target's item to hold on to the pin goes on the next update.
    Updates(1);
    EXPECT_FALSE(manager.IsRequestPinned());
}

TEST_F(CameraRequestsTest, MarkupInReachGivesTheCodeOfItsType) {
    MarkupRecord shape{};
    shape.type = 14;
    MarkupItem item;
    item.shape = &shape;
    // The item now counts as in reach through m_support, which '8' consults and '5' does not.
    player->m_support = &item;
    manager.HandleRequest('5');
    EXPECT_EQ(manager.RequestedCode(), 1) << "'5' asks only the jump target";
    EXPECT_EQ(manager.RequestTimer(), 0.0f);
    // Markup in reach answers at once, with no half second to wait: type 14 gives 3.
    manager.HandleRequest('8');
    EXPECT_EQ(manager.RequestedCode(), 3);
    // The jump target's item comes first; a free jump gives 21.
    MarkupRecord ledge{};
    ledge.type = 9;
    MarkupItem target;
    target.shape = &ledge;
    // Both items are now in reach. The target's type 9 gives 10 while the support's type 14 would
    // give 3, so the result tells which one was read.
    player->m_jumpTarget.item = &target;
    player->m_jumpTarget.state = 0;
    manager.HandleRequest('5');
    EXPECT_EQ(manager.RequestedCode(), 10);
    EXPECT_EQ(MarkupRequestCode(player, &target, '8'), 10);
    // State 4 is the free jump. It decides before the item is looked at, so the null item below
    // gets 21 as well.
    player->m_jumpTarget.state = 4;
    EXPECT_EQ(MarkupRequestCode(player, &target, '8'), 21);
    EXPECT_EQ(MarkupRequestCode(player, nullptr, '8'), 21);
    // State 7 turns the target's own item into 1, although its type 9 gave 10 in state 0. The
    // state does not affect an item that is not the target, as the last check shows.
    player->m_jumpTarget.state = 7;
    EXPECT_EQ(MarkupRequestCode(player, &target, '8'), 1);
    EXPECT_EQ(MarkupRequestCode(player, &item, '8'), 3) << "another item reads its type";
    // The type table.
    const struct {
        // The result depends on type and code together: type 1 gives 21 for ')' and '8' but 11 for
        // '9'. Neighbouring types need not agree either, since 20 gives 4, 21 gives 1 and 22 gives
        // 62.
        int8_t type;
        int32_t code;
        int32_t result;
    } table[] = {{1, ')', 21}, {1, '8', 21}, {1, '9', 11}, {4, '8', 9}, {6, '8', 9}, {13, '8', 16},
                 {15, '8', 17}, {16, '8', 4}, {20, '8', 4}, {22, '8', 62}, {2, '8', 1}, {21, '8', 1}};
    for (const auto& row : table) {
        // One shape serves all rows because the type is read anew on each call. `item` is not the
        // jump target, so the state 7 left from above does not interfere.
        shape.type = row.type;
        EXPECT_EQ(MarkupRequestCode(player, &item, row.code), row.result) << int{row.type};
    }
    // Both items are locals of this test, and the player lives on until TearDown; the pointers are
    // cleared before the items go out of scope.
    player->m_jumpTarget = MarkupAttachRecord{};
    player->m_support = nullptr;
}

TEST_F(CameraRequestsTest, TheCombatCameraTurnsCodeNineteenByTargetingBitTen) {
    ASSERT_NE(player->m_targeting, nullptr);
    manager.ActivateCombatLayer(kCameraModeCombat, false);
    ASSERT_TRUE(manager.CombatCameraActive());
    manager.HandleRequest(19);
    // Runs the code step alone with no time passing, so neither a timer nor the rest of an update
    // can change the result. With bit 10 clear, 19 is applied as '6'.
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.GetAppliedRequest(), '6');
    EXPECT_EQ(manager.Combat().Situation(), '6');
    player->m_targeting->SetFlag(10);
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.GetAppliedRequest(), 19);
    // The plain codes: contacts give '3', bit 27 '4', bit 10 1.
    manager.HandleRequest('0');
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.RequestedCode(), 1);
    player->m_targeting->SetFlag(27);
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.RequestedCode(), '4');
    player->m_targeting->contactCount = 1;
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.RequestedCode(), '3');
    // The contact is taken away but bits 10 and 27 remain. Under the combat camera that gave '4';
    // with the spline camera current the same bits give 1.
    player->m_targeting->contactCount = 0;
    // Without the combat or game camera current they all become 1.
    manager.ActivateOverrideMode(kCameraModeAutoSpline, false);
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.RequestedCode(), 1);
    // '6' is not one of the plain codes: with the spline camera current it turns into 19 instead
    // of 1.
    manager.HandleRequest('6');
    manager.UpdateRequestCode(0.0f);
    EXPECT_EQ(manager.RequestedCode(), 19);
}

// ---- Requests ----

TEST_F(CameraRequestsTest, BothValidityRules) {
    EXPECT_FALSE(CAMERA_IsValidRequest(nullptr));
    // A kind-1 request is valid through its mode word, so the same request without one fails on
    // the next line.
    EXPECT_TRUE(CAMERA_IsValidRequest(Lay(0, RequestSpec{1, 8, 1, 0, {}})));
    EXPECT_FALSE(CAMERA_IsValidRequest(Lay(0, RequestSpec{1, -1, 1, 0, {}})));
    // For kind 0 the entry types decide. 19 and 25 do not qualify, while one entry of type 20, 21
    // or 24 is enough even in second place.
    EXPECT_FALSE(CAMERA_IsValidRequest(Lay(0, RequestSpec{0, -1, 1, 0, {Entry(19), Entry(25)}})));
    for (int32_t type : {20, 21, 24})
        EXPECT_TRUE(CAMERA_IsValidRequest(Lay(0, RequestSpec{0, -1, 1, 0, {Entry(25), Entry(type)}}))) << type;
    // The data rule.
    EXPECT_TRUE(CAMERA_IsValidDataRequest(Lay(0, RequestSpec{0, -1, 1, 0, {Entry(19)}})));
    EXPECT_FALSE(CAMERA_IsValidDataRequest(Lay(0, RequestSpec{3, -1, 1, 0, {}})));
    // A kind-2 request needs an anchor index other than 0 or a mode. With index 0 and no mode it
    // fails; index 5 alone or mode 4 alone passes.
    EXPECT_FALSE(CAMERA_IsValidDataRequest(Lay(0, RequestSpec{2, -1, 0, 0, {}})));
    EXPECT_TRUE(CAMERA_IsValidDataRequest(Lay(0, RequestSpec{2, -1, 0, 5, {}})));
    EXPECT_TRUE(CAMERA_IsValidDataRequest(Lay(0, RequestSpec{2, 4, 0, 0, {}})));
}

TEST_F(CameraRequestsTest, InstanceRequestsLieWhereTheirKindSaysAndWhollyInsideTheLevelData) {
    Instance* t = Trigger(0, RequestSpec{0, -1, 1, 0, {Entry(19)}});
    // The result points into the level data itself; it is not a copy.
    EXPECT_EQ(CAMERA_InstanceRequest(t), reinterpret_cast<const CameraRequest*>(m_level + 24));
    // Kind 1028 carries it at byte 68; kind 2 none.
    int32_t kind = 1028;
    std::memcpy(m_level, &kind, sizeof kind);
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr) << "nothing valid at 68";
    Lay(68, RequestSpec{0, -1, 1, 0, {Entry(21)}});
    EXPECT_EQ(CAMERA_InstanceRequest(t), reinterpret_cast<const CameraRequest*>(m_level + 68));
    kind = 2;
    std::memcpy(m_level, &kind, sizeof kind);
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr);
    // Entries or a mode word outside the level data: invalid.
    kind = 1;
    std::memcpy(m_level, &kind, sizeof kind);
    auto* request = reinterpret_cast<CameraRequest*>(m_level + 24);
    // An entry holds at least a 4-byte type and a 4-byte payload word, so 8192 of them need 64 KB
    // or more against the unit's 8 KB. The start address is still good; the count alone makes it
    // fail.
    request->entryCount = kLevelBytes;
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr) << "more entries than the data holds";
    // Back to a count that fits, so from here on the address is what gets refused.
    request->entryCount = 1;
    // Real memory from the same allocator: being readable is not enough, it has to belong to the
    // unit.
    auto* elsewhere = static_cast<CameraRequestEntry*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
    request->entries = elsewhere;
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr) << "entries outside the unit";
    qel::GetDefaultAllocator()->Free(elsewhere);
    // A pointer slot the loader never fixed up holds no address at all.
    request->entries = qel::Ref32<const CameraRequestEntry>::FromOffset(0xA7A7A7A7u);
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr);
    request->entries = nullptr;
    request->entryCount = 0;
    // The offset ends in A4 and is a multiple of four, so it passes for an aligned word address
    // and has to be refused for pointing nowhere in the unit.
    request->mode = qel::Ref32<const int32_t>::FromOffset(0xA7A7A7A4u);
    EXPECT_EQ(CAMERA_InstanceRequest(t), nullptr);
    request->mode = nullptr;
    // A block at the very end of the data: the request would overrun it.
    triggers[1].overrides = m_level + kLevelBytes - 32;
    std::memcpy(m_level + kLevelBytes - 32, &kind, sizeof kind);
    EXPECT_EQ(CAMERA_InstanceRequest(&triggers[1]), nullptr);
    triggers[2].overrides = nullptr;
    EXPECT_EQ(CAMERA_InstanceRequest(&triggers[2]), nullptr);
}

TEST_F(CameraRequestsTest, ATriggerCountsOnceAndAFifthIsRefusedWithAMessage) {
    const RequestSpec lock{0, -1, 1, 0, {Entry(25)}};
    Instance* first = Trigger(0, lock);
    manager.AddActiveTrigger(first);
    // Adding an instance that is already active neither takes a second place nor logs a line.
    manager.AddActiveTrigger(first);
    EXPECT_EQ(manager.GetActiveTriggerCount(), 1);
    // Triggers 1 to 3 fill the table up to four, and trigger 4 is the fifth that gets refused.
    for (int32_t i = 1; i < 5; ++i) manager.AddActiveTrigger(Trigger(i, lock));
    EXPECT_EQ(manager.GetActiveTriggerCount(), kMaxActiveTriggers);
    // Exactly one line: the repeated add and the four accepted triggers stay silent.
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_NE(g_lines[0].find("exceeded kMaxActiveTriggers"), std::string::npos);
    EXPECT_EQ(manager.GetActiveTrigger(3)->instance.Get(), &triggers[3]);
    // The request is a copy: the data may change under it.
    EXPECT_EQ(manager.GetActiveTrigger(0)->request.entryCount, 1u);
    // A trigger without a valid request is no trigger.
    Instance* none = Trigger(5, RequestSpec{3, -1, 1, 0, {}});
    // Makes room first, so that `none` is turned away for its request and not because the table is
    // full.
    manager.RemoveActiveTrigger(&triggers[1]);
    manager.AddActiveTrigger(none);
    EXPECT_EQ(manager.GetActiveTriggerCount(), 3);
    // The last entry moved into the freed place.
    EXPECT_EQ(manager.GetActiveTrigger(1)->instance.Get(), &triggers[3]);
    // A dead trigger goes on the next update.
    triggers[2].serial = 900;
    Updates(1);
    EXPECT_EQ(manager.GetActiveTriggerCount(), 2);
}

TEST_F(CameraRequestsTest, LeavingADirectRequestWithoutRestoreKeepsTheCameraButReadsThePlayerLayer) {
    manager.ActivateOverrideMode(kCameraModeAutoSpline, false);
    ASSERT_EQ(manager.Layer(), kCameraLayerOverride);
    // The request names the mode that is already current and has its restore flag at 0, so what
    // changes afterwards comes from leaving it.
    Instance* keep = Trigger(0, RequestSpec{1, kCameraModeAutoSpline, 0, 0, {}});
    manager.AddActiveTrigger(keep);
    ASSERT_EQ(manager.GetActiveTriggerCount(), 1);
    manager.RemoveActiveTrigger(keep);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.AutoSpline());
    // Camera and layer part ways here: the spline camera stays current while the layer already
    // reads as the player's.
    EXPECT_EQ(manager.Layer(), kCameraLayerPlayer);
    // With the restore flag the remembered player mode comes back.
    manager.ActivateOverrideMode(kCameraModeAutoSpline, false);
    Instance* restore = Trigger(1, RequestSpec{1, kCameraModeAutoSpline, 1, 0, {}});
    manager.AddActiveTrigger(restore);
    manager.RemoveActiveTrigger(restore);
    EXPECT_TRUE(manager.PlayerCameraActive());
    // Outside the Override layer leaving changes nothing.
    manager.EndTransition();
    manager.AddActiveTrigger(restore);
    manager.RemoveActiveTrigger(restore);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
}

TEST_F(CameraRequestsTest, ATriggerLockEntryBlocksModeRequestsUntilATriggerIsRemoved) {
    Instance* lock = Trigger(0, RequestSpec{0, -1, 1, 0, {Entry(kCameraEntryTriggerLock)}});
    manager.AddActiveTrigger(lock);
    ASSERT_TRUE(manager.IsTriggerLocked());
    manager.RequestMode(kCameraModeCombat);
    EXPECT_EQ(manager.GetCurrentCamera(), &manager.Game());
    manager.RemoveActiveTrigger(lock);
    EXPECT_FALSE(manager.IsTriggerLocked());
    // The same call that was ignored above now goes through, so it was the lock and not the mode
    // that stopped it.
    manager.RequestMode(kCameraModeCombat);
    EXPECT_TRUE(manager.CombatCameraActive());
}

TEST_F(CameraRequestsTest, SplineEntriesSwitchTheOverrideLayerOnlyForTheUnitThePlayerIsIn) {
    // The spline entry stands second, behind one of type 25, so the switch has to look past the
    // first entry.
    Instance* spline = Trigger(0, RequestSpec{0, -1, 1, 0, {Entry(25), Entry(kCameraEntryAutoSpline, 3)}});
    player->m_instance->streamUnitID = 77;   // a unit that is not loaded
    manager.AddActiveTrigger(spline);
    EXPECT_TRUE(manager.PlayerCameraActive()) << "an unresolved request changes nothing";
    // Required before the second attempt: the trigger became active even though its request did
    // not resolve, and adding an active trigger again does nothing.
    manager.RemoveActiveTrigger(spline);
    player->m_instance->streamUnitID = kUnit;
    manager.AddActiveTrigger(spline);
    EXPECT_TRUE(manager.IsTransitionActive());
    // The effective mode already names the destination while the transition is still running; the
    // layer is checked once it has ended.
    EXPECT_EQ(manager.EffectiveMode(), kCameraModeAutoSpline);
    manager.EndTransition();
    EXPECT_EQ(manager.Layer(), kCameraLayerOverride);
    manager.RemoveActiveTrigger(spline);
    EXPECT_TRUE(manager.PlayerCameraActive()) << "left: the remembered player mode again";
    // The explicit request does the same, and clearing it leaves it.
    Instance* follow = Trigger(1, RequestSpec{0, -1, 1, 0, {Entry(kCameraEntryFollowSpline, 2)}});
    manager.EndTransition();
    manager.SetExplicitRequest(follow, nullptr);
    // The explicit request is the pointer into the level data, unlike a trigger's, which is copied
    // into its entry.
    EXPECT_EQ(manager.GetExplicitRequest(), CAMERA_InstanceRequest(follow));
    EXPECT_EQ(manager.EffectiveMode(), kCameraModeFollowSpline);
    manager.EndTransition();
    manager.ClearExplicitRequest();
    EXPECT_EQ(manager.GetExplicitRequest(), nullptr);
    EXPECT_TRUE(manager.PlayerCameraActive());
    manager.SetExplicitRequest(nullptr, nullptr);   // both null: nothing
    EXPECT_EQ(manager.GetExplicitRequest(), nullptr);
}

TEST_F(CameraRequestsTest, TheMarkupItemThePlayerHoldsCarriesItsShapesRequest) {
    // The shape itself lies in the level data, since the request it carries has to lie inside the
    // unit like the others.
    auto* shape = reinterpret_cast<MarkupRecord*>(m_level + 2048);
    *shape = MarkupRecord{};
    shape->type = 14;
    const CameraRequest* own = Lay(4096, RequestSpec{0, -1, 1, 0, {Entry(kCameraEntryAutoSpline, 1)}});
    // Copies the request but not its entry. The copied pointer keeps naming the entry laid out
    // behind byte 4096, which must stay in place while the shape is used.
    std::memcpy(shape->cameraRequest, own, sizeof(CameraRequest));
    MarkupItem item;
    item.shape = shape;
    EXPECT_EQ(CAMERA_MarkupRequest(&item), reinterpret_cast<const CameraRequest*>(shape->cameraRequest));
    player->m_support = &item;
    // The item is picked up during an update; setting m_support alone does not switch the camera.
    // Letting go works the same way a few lines down.
    Updates(1);
    EXPECT_EQ(manager.GetCameraMarkup(), &item);
    EXPECT_EQ(manager.EffectiveMode(), kCameraModeAutoSpline);
    manager.EndTransition();
    player->m_support = nullptr;
    Updates(1);
    EXPECT_EQ(manager.GetCameraMarkup(), nullptr);
    EXPECT_TRUE(manager.PlayerCameraActive());
    // A disabled item is not held.
    item.flags |= kMarkupFlagDisabled;
    player->m_support = &item;
    Updates(1);
    EXPECT_EQ(manager.GetCameraMarkup(), nullptr);
    // `item` is a local and the player is destroyed later, in TearDown.
    player->m_support = nullptr;
}

}  // namespace
