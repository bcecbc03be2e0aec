/*
 * Feeds events to the game notifier and checks what each one leaves behind: instance flags,
 * under-water ray items, calls on ray effects, profile bytes and camera focus. The notifier and
 * its ray item list are shared by all the tests here, so the ray tests count from a starting size
 * and dump each unit they load. Loading a unit adds one item per ray record, relocation re-places
 * the effects of that unit, and dumping removes its items. Enemy state is followed through saving,
 * reset and level load, in that order.
 */
#include "game/markup/vq_game_notifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../instance/instance_test_support.h"
#include "ai/enemy_shared_state.h"
#include "camera/camera_manager.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "core/memory/allocator.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/layer/under_water_ray.h"
#include "support/test_players.h"

using instance_test::ArenaZeroed;
using instance_test::TestObject;

namespace {

// A unit whose level carries `rays` under-water ray records.
struct RayUnit {
    // Held by value: the notifier's items keep its address, so a loaded unit has to be dumped
    // before its RayUnit leaves scope.
    StreamUnit unit;
    LevelRecord* level;
    LevelMarkerBlock* block;
    uint8_t* rays;
    // Chains level to marker block to ray records the way the notifier walks them. The memory
    // starts zeroed, so a ray has no flags and no back reference until something writes them.
    explicit RayUnit(uint32_t count) {
        level = static_cast<LevelRecord*>(ArenaZeroed(sizeof(LevelRecord)));
        block = static_cast<LevelMarkerBlock*>(ArenaZeroed(sizeof(LevelMarkerBlock)));
        rays = static_cast<uint8_t*>(ArenaZeroed(kLevelUnderWaterRaySize * count));
        block->underWaterRayCount = count;
        block->underWaterRays = qel::Ref32<uint8_t>(rays);
        level->markerBlock = qel::Ref32<LevelMarkerBlock>(block);
        unit.level = level;
    }
    ~RayUnit() {
        // Frees the three blocks only and does not tell the notifier, which is why the tests call
        // OnUnitDumped themselves.
        for (void* p : {static_cast<void*>(level), static_cast<void*>(block), static_cast<void*>(rays)})
            qel::GetDefaultAllocator()->Free(p);
    }
};

}  // namespace

TEST(GameNotifier, DefaultIgnoresEverything) {
    DefaultGameNotifier notifier;
    Instance instance;
    EXPECT_FALSE(notifier.ShouldSwitchOffIntroduced(&instance));
    EXPECT_FALSE(notifier.DamageInstance(&instance, nullptr, 0, 0, 5.0f, qel::Vector3(), 0));
    // Still zero, so neither call above marked the instance.
    EXPECT_EQ(instance.flags, 0u);
    // The game's notifier is installed before main.
    EXPECT_EQ(GetGameNotifier(), &GetVQGameNotifier());
}

TEST(GameNotifier, SwitchOffReachesTheAttachedChildren) {
    TestObject switching(0x4);
    TestObject plain;
    Instance parent, child, sibling;
    // Only the parent gets an object. The child and its sibling have none and are reached through
    // firstChild and then nextSibling, so their flags come from the walk and not from a check of
    // their own.
    parent.object = &switching.entry;
    parent.attachment.firstChild = &child;
    child.attachment.nextSibling = &sibling;
    EXPECT_TRUE(GetVQGameNotifier().ShouldSwitchOffIntroduced(&parent));
    for (const Instance* i : {&parent, &child, &sibling}) {
        EXPECT_EQ(i->flags & 0x200u, 0x200u);
        EXPECT_EQ(i->flags2 & 0x200000u, 0x200000u);
    }
    Instance other;
    other.object = &plain.entry;
    EXPECT_FALSE(GetVQGameNotifier().ShouldSwitchOffIntroduced(&other));
    EXPECT_EQ(other.flags, 0u);
}

TEST(GameNotifier, DamageTypeByKind) {
    // Pairs of kind and expected damage type. Kinds 0 and 5 have no type of their own and share
    // 13.
    const int32_t cases[][2] = {{1, 7}, {11, 14}, {0, 13}, {5, 13}};
    for (const auto& c : cases) EXPECT_EQ(VQGameNotifier_DamageType(c[0]), c[1]) << c[0];
    Instance killed;
    // An instance that already carries flag 0x4 takes no damage, and a null instance is turned
    // down in the same way, with false.
    killed.flags = 0x4;
    EXPECT_FALSE(GetVQGameNotifier().DamageInstance(&killed, nullptr, 0, 0, 3.0f, qel::Vector3(), 11));
    EXPECT_FALSE(GetVQGameNotifier().DamageInstance(nullptr, nullptr, 0, 0, 3.0f, qel::Vector3(), 11));
}

TEST(GameNotifier, UnitDumpRemovesOnlyItsRayItems) {
    RayUnit a(2), b(1);
    VQGameNotifier& notifier = GetVQGameNotifier();
    // The list is static and may hold items already, so sizes are compared with this one.
    const size_t before = VQGameNotifier::RayItems().size();
    notifier.OnUnitLoaded(&a.unit);
    notifier.OnUnitLoaded(&b.unit);
    ASSERT_EQ(VQGameNotifier::RayItems().size(), before + 3);
    uint32_t back = 0;
    // The back reference is a 32-bit value inside a raw byte record, hence the four-byte copy.
    std::memcpy(&back, b.rays + kUnderWaterRayBackRef, 4);
    EXPECT_NE(back, 0u) << "each ray record points back at its item";
    notifier.OnUnitDumped(&a.unit);
    ASSERT_EQ(VQGameNotifier::RayItems().size(), before + 1);
    // Three items were added and two went with the first unit, so the last one belongs to the
    // second. Its index is 0 because rays are numbered within their unit, not across the list.
    const UnderWaterRayItem* left = VQGameNotifier::RayItems().back();
    EXPECT_EQ(left->unit, &b.unit);
    EXPECT_EQ(left->index, 0);
    EXPECT_EQ(left->drawable->m_fade[0], 1.0f);
    notifier.OnUnitDumped(&b.unit);
    EXPECT_EQ(VQGameNotifier::RayItems().size(), before);
}

namespace {

// Logs each call as text in a list owned by the test, which has to outlive the effect.
struct RecordedEffect final : qel::UnderWaterRayEffect {
    std::vector<std::string>* calls;
    explicit RecordedEffect(std::vector<std::string>* c) : calls(c) {}
    void SetPlacement(const qel::Matrix4& m) override { calls->push_back("place " + std::to_string(m.m[3][0])); }
    void Stop(int32_t mode) override { calls->push_back("stop " + std::to_string(mode)); }
    void Release() override {
        calls->push_back("release");
        // The effect is created with new and ends itself here, so nothing may touch it after
        // Release.
        delete this;
    }
};

}  // namespace

// A moved unit's ray effects are placed again at their drawables; a dumped
// unit's effects are stopped and released, shared-mesh rays' too.
TEST(GameNotifier, RayEffectsFollowTheirUnitAndGoWithIt) {
    RayUnit moved(2), still(1);
    VQGameNotifier& notifier = GetVQGameNotifier();
    const size_t before = VQGameNotifier::RayItems().size();
    notifier.OnUnitLoaded(&moved.unit);
    notifier.OnUnitLoaded(&still.unit);
    std::vector<std::string> calls;
    // A reference to the live list, not a copy; it shrinks as units are dumped.
    const std::vector<UnderWaterRayItem*>& items = VQGameNotifier::RayItems();
    ASSERT_EQ(items.size(), before + 3);
    for (size_t i = before; i < items.size(); ++i) {
        items[i]->extra = new RecordedEffect(&calls);
        // Gives the drawables x positions 0, 1 and 2 in load order, so a logged placement tells
        // which item it came from.
        items[i]->drawable->m_transform.m[3][0] = static_cast<float>(i - before);
    }
    const uint32_t sharedMesh = 1;
    // Flags the second ray of the moved unit as shared-mesh; its effect must still be placed,
    // stopped and released like the others.
    std::memcpy(moved.rays + kLevelUnderWaterRaySize + kUnderWaterRayFlags, &sharedMesh, 4);
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    // The logged x values stay 0 and 1, so the placement is the drawable's own matrix without the
    // offset's 1.0 added. No "place 2" appears, since that item belongs to the other unit.
    notifier.OnUnitRelocated(&moved.unit, offset);
    EXPECT_EQ(calls, (std::vector<std::string>{"place 0.000000", "place 1.000000"}));

    calls.clear();
    notifier.OnUnitDumped(&moved.unit);
    // Each effect is stopped and released before the next one is handled.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop 0", "release", "stop 0", "release"}));
    calls.clear();
    notifier.OnUnitDumped(&still.unit);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop 0", "release"}));
    EXPECT_EQ(VQGameNotifier::RayItems().size(), before);
}

TEST(GameNotifier, EnemyStateWordsTravelInTheProfileRecord) {
    VQGameNotifier& notifier = GetVQGameNotifier();
    EnemyGlobalState& state = ENEMY_GetGlobalState();
    // Four different values, so a word stored in the wrong place would show.
    state.wordA = 11;
    state.byteB = 22;
    state.wordC = 33;
    state.byteD = 44;
    notifier.OnGameSaving();
    const uint8_t* profile = SAVE_GetFirstLiveProfile();
    EXPECT_EQ(ProfileLoadU32(profile, 26040), 11u);
    EXPECT_EQ(ProfileLoadU32(profile, 26044), 22u);
    EXPECT_EQ(ProfileLoadU32(profile, 26052), 44u);
    // Clearing the live state first proves that the values seen after the level load come from the
    // profile record.
    notifier.OnReset();
    EXPECT_EQ(state.wordA, 0);
    EXPECT_EQ(state.handle.serial, -1);
    notifier.OnLevelLoadCompleted();
    EXPECT_EQ(state.wordA, 11);
    EXPECT_EQ(state.wordC, 33);
    EXPECT_EQ(state.byteD, 44);
    EXPECT_EQ(state.byteB, 0) << "B is not restored";
}

TEST(GameNotifier, TranslatedInstancesReachThePlayersCamerasOrTheSharedOne) {
    test_players::SetPlayers(2);
    CameraManager* shared = new CameraManager;
    SetCameraManager(shared);
    CameraManager* first = CAMERA_GetPlayerCameraManager(0);
    CameraManager* second = CAMERA_GetPlayerCameraManager(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, second) << "the second player shares the first one's manager";
    // An anchored camera looking at the moved instance moves its focus's
    // start with it.
    Instance moved;
    moved.serial = 5;
    for (CameraManager* m : {first, shared}) {
        m->ActivateMode(kCameraModeAnchored);
        m->Anchored().SetTargetAndReset(&moved);
    }
    const float offset[3] = {10.0f, -20.0f, 5.0f};
    // The focus start moves by the offset, so telling the shared manager once per player would
    // give -40 instead of -20.
    GetVQGameNotifier().OnInstanceTranslated(&moved, offset);
    EXPECT_EQ(first->Anchored().FocusStartPosition().y, -20.0f) << "a shared manager is told once";
    EXPECT_EQ(shared->Anchored().FocusStartPosition().y, 0.0f) << "the debug manager only while the debug camera runs";

    // With the debug camera running only the debug manager is told: its focus moves to z 5 while
    // the players' stays at -20. The flag is global and is cleared again straight after the call.
    gGT.stateFlags |= kStateFlagDebugCamera;
    GetVQGameNotifier().OnInstanceTranslated(&moved, offset);
    gGT.stateFlags &= ~kStateFlagDebugCamera;
    EXPECT_EQ(shared->Anchored().FocusStartPosition().z, 5.0f);
    EXPECT_EQ(first->Anchored().FocusStartPosition().y, -20.0f);

    GetVQGameNotifier().OnInstanceTranslated(&moved, nullptr);   // no offset: nothing told
    EXPECT_EQ(first->Anchored().FocusStartPosition().y, -20.0f);
    // The cameras were aimed at this local instance, so the clean-up runs while it is still in
    // scope.
    moved.serial = 0;
    DeleteCameraManager();
    PlayerManager::Destroy();
}
