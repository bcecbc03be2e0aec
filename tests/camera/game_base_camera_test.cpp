// The game base's per-player camera natives: each player's own manager, the
// camera values, settings applied only from their loaded data, look requests
// only to the gameplay camera, targets by instance reference, and the refusals
// of an index without a player.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/camera_manager.h"
#include "core/memory/allocator.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "camera/game_base_camera_natives.h"
#include "script/native_script_type.h"
#include "support/test_players.h"

namespace {

struct Arena {
    std::vector<void*> blocks;
    ~Arena() {
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }
    template <class T = uint8_t>
    T* Zeroed(size_t bytes) {
        void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(p, 0, bytes);
        blocks.push_back(p);
        return static_cast<T*>(p);
    }
};

uint32_t Word(const void* p) { return qel::Ref32<void>(const_cast<void*>(p)).Offset(); }
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

class GameBaseCamera : public ::testing::Test {
protected:
    void SetUp() override {
        DTP_ClearStore();
        result = arena.Zeroed<uint32_t>(8);
    }
    void TearDown() override {
        PlayerManager::Destroy();
        DTP_ClearStore();
    }
    // Calls native `row`; the result slot starts as 0xAAAAAAAA twice so an
    // untouched result shows.
    void Call(uint32_t row, std::vector<uint32_t> args) {
        result[0] = result[1] = 0xAAAAAAAAu;
        for (const auto& [r, id] : qel::GameBaseCameraNatives()) {
            if (r != row) continue;
            qel::GetNativeFunction(id).immediate(nullptr, static_cast<int32_t>(args.size()), args.data(),
                                                 qel::Ref32<void>(result));
            return;
        }
        ADD_FAILURE() << "no native " << row;
    }
    // Loads data item `id` whose first word is `mode`.
    void LoadSettings(uint32_t id, int32_t mode) {
        DTPDataSection section;
        bool skip = false;
        ASSERT_EQ(section.StartTypedResource(id, 60, 0, 8, &skip), static_cast<int32_t>(id));
        const int32_t bytes[2] = {mode, 0};
        section.HandleResourceData(static_cast<int32_t>(id), bytes, 8, 0);
        ResSectionRecord record{};
        record.dataSize = 8;
        record.type = 7;
        record.subTypeAndFixupSize = 60u << 1;
        record.id = id;
        section.HandleResourceLoaded(static_cast<int32_t>(id), record);
    }

    Arena arena;
    uint32_t* result = nullptr;
};

TEST_F(GameBaseCamera, AnIndexWithoutAPlayerDoesNothingAndGivesEmptyResults) {
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        uint32_t first, second;   // the result words afterwards
    };
    const uint32_t untouched = 0xAAAAAAAAu;
    const std::vector<Case> cases = {
        {47, {0, 11}, 0xAAAAAA00u, untouched},   // false in the bool's byte
        {48, {0}, 0, untouched},
        {49, {1}, 0, untouched},
        {50, {0}, untouched, 0},                 // an empty camera value
        {54, {5}, untouched, 0},
        {48, {static_cast<uint32_t>(-1)}, 0, untouched},
    };
    for (const Case& c : cases) {
        Call(c.row, c.args);
        EXPECT_EQ(result[0], c.first) << c.row;
        EXPECT_EQ(result[1], c.second) << c.row;
    }
    EXPECT_EQ(CAMERA_GetPlayerCameraManager(0), nullptr);
    Call(63, {});   // no player 0: nothing
}

TEST_F(GameBaseCamera, ThePlayersShareTheFirstPlayersManagerAndItsCameraValues) {
    test_players::SetPlayers(2);
    CameraManager* first = CAMERA_GetPlayerCameraManager(0);
    CameraManager* second = CAMERA_GetPlayerCameraManager(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CAMERA_GetPlayerCameraManager(2), nullptr);

    Call(48, {0});
    EXPECT_EQ(result[0], 11u) << "the exploration camera is current at first";
    Call(47, {0, 11});
    EXPECT_EQ(result[0] & 0xFF, 1u);
    Call(47, {0, 12});
    EXPECT_EQ(result[0] & 0xFF, 0u);
    second->ActivateMode(kCameraModeCombat);
    Call(48, {1});
    EXPECT_EQ(result[0], 12u);

    const struct {
        uint32_t row;
        int32_t mode;
    } values[] = {{50, 11}, {51, 12}, {52, 3}, {53, 4}, {54, 8}};
    for (const auto& v : values) {
        Call(v.row, {1});
        EXPECT_EQ(result[0], 0xAAAAAAAAu) << "only the camera word is written";
        const BaseCamera* camera = CAMERA_FromHandle(result[1]);
        ASSERT_NE(camera, nullptr) << v.row;
        EXPECT_EQ(camera->GetMode(), v.mode);
        EXPECT_EQ(camera, second->GetCamera(v.mode)) << "player 1's camera";
    }

    Call(49, {0});
    EXPECT_EQ(result[0], 0u) << "nothing in the override place";
    first->ActivateMode(kCameraModeAutoSpline);   // sets the lock: the override place is kept
    first->SetOverrideCamera(first->GetCamera(kCameraModeAutoSpline));
    Call(49, {0});
    EXPECT_EQ(result[0], 8u);
}

TEST_F(GameBaseCamera, SettingsApplyOnlyFromTheirOwnLoadedData) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    LoadSettings(40, kCameraModeCombat);
    LoadSettings(41, kCameraModeAnchored);
    auto* id = arena.Zeroed<int32_t>(4);
    const uint32_t data40 = Word(DTP_GetLoadedData(40));
    const uint32_t data41 = Word(DTP_GetLoadedData(41));
    ICamera* combat = manager->GetCamera(kCameraModeCombat);

    // Not loaded, or the data of another item: nothing.
    *id = 42;
    Call(55, {0, data40, Word(id)});
    *id = 40;
    Call(55, {0, data41, Word(id)});
    Call(55, {0, data40, 0});   // no id reference
    EXPECT_EQ(combat->GetSettingsId(), -1);
    // Its own data: applied to the camera of the mode the data names.
    Call(55, {0, data40, Word(id)});
    EXPECT_EQ(combat->GetSettingsId(), 40);
    // -1 clears the settings given by their data.
    *id = -1;
    Call(55, {0, data40, Word(id)});
    EXPECT_EQ(combat->GetSettingsId(), -1);

    // Clearing by id only takes them from the camera that holds them.
    manager->ApplyCameraSettings(40);
    ASSERT_EQ(combat->GetSettingsId(), 40);
    *id = 41;
    Call(57, {0, Word(id)});
    EXPECT_EQ(combat->GetSettingsId(), 40);
    *id = 40;
    Call(57, {0, Word(id)});
    EXPECT_EQ(combat->GetSettingsId(), -1);

    // Anchored settings: only data naming the anchored mode; the camera takes
    // the value's second word as its anchor id.
    auto* value = arena.Zeroed<uint32_t>(8);
    value[0] = 3;
    value[1] = 0x00050006u;
    AnchoredCamera& anchored = manager->Anchored();
    *id = 40;
    Call(56, {0, Word(id), Word(value)});
    EXPECT_EQ(anchored.GetSettingsId(), -1) << "mode 12 data";
    *id = 41;
    Call(56, {0, Word(id), 0});
    EXPECT_EQ(anchored.GetSettingsId(), -1) << "no value";
    Call(56, {0, Word(id), Word(value)});
    EXPECT_EQ(anchored.GetSettingsId(), 41);
    EXPECT_EQ(anchored.AnchorId(), 0x00050006u);
}

TEST_F(GameBaseCamera, LookPointsReachOnlyTheGameplayCameraAndRequestsGoToTheManager) {
    test_players::SetPlayers(1);
    CameraManager* manager = CAMERA_GetPlayerCameraManager(0);
    auto* look = arena.Zeroed(28);
    const float points[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(look, points, sizeof points);
    look[24] = 0;   // point a unused
    look[25] = 1;
    Call(60, {0, Word(look)});
    const GameCamera& game = manager->Game();
    EXPECT_FALSE(game.HasLookPoint(0));
    EXPECT_TRUE(game.HasLookPoint(1));
    EXPECT_EQ(game.LookPoint(1).z, 6.0f);
    Call(60, {0, 0});   // null record: nothing
    EXPECT_TRUE(game.HasLookPoint(1));
    manager->ActivateMode(kCameraModeCombat);
    look[24] = 1;
    Call(60, {0, Word(look)});
    EXPECT_FALSE(game.HasLookPoint(0)) << "not while another camera is current";

    // A request code, and a camera mode asked for.
    Call(58, {0, 7});
    EXPECT_EQ(manager->RequestedCode(), 7);
    Instance* character = PlayerManager::GetPlayer(0)->m_instance;
    character->serial = 3;   // live, so the manager's handle to it resolves
    manager->SetPlayerInstance(character);
    Call(59, {0, FloatWord(0.0f) + kCameraModeGame});
    EXPECT_EQ(manager->EffectiveMode(), kCameraModeGame) << "the game camera asked for";
    EXPECT_TRUE(manager->IsTransitionActive()) << "with a blend";
    character->serial = 0;

    // The game camera resets (manager Reset) only while it is current.
    manager->ActivateMode(kCameraModeCombat);
    Call(63, {});
    EXPECT_EQ(manager->GetCurrentCamera()->GetMode(), kCameraModeCombat);
    manager->ActivatePlayerMode(kCameraModeGame, false);
    Call(63, {});
    EXPECT_EQ(manager->GetCurrentCamera()->GetMode(), kCameraModeGame);
}

}  // namespace
