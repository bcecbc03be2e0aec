// The game camera's test fixture: a player character on one bone whose
// object data names the camera's default settings and holds its camera
// lists, a settings item loaded as the loader loads it, and the player with
// its camera manager.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "datagen/camera_settings_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "support/dtp_items.h"
#include "support/test_players.h"

namespace game_camera_fixture {

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

inline constexpr uint32_t kSettingsId = 0x0B01;
inline constexpr float kDt = 1.0f / 30.0f;

inline uintptr_t Healthy(Instance*, int32_t query) { return query == 30 ? 100 : 0; }

inline float Distance(const Vector4& a, const Vector4& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
inline Vector4 Position(const Matrix4& m) { return Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

// A settings item laid out by the demo writer and loaded as the loader
// loads it, its pointer slots fixed up.
inline bool LoadSettings(uint32_t id, const datagen::GameCameraSettingsSpec& spec) {
    datagen::SectionLayout layout = datagen::LayOutGameCameraSettings(spec);
    const datagen::Bytes& bytes = layout.Data();
    // An id loaded already keeps its first item: that is a test's mistake.
    if (!testsupport::LoadDtpItem(id, kCameraSettingsItemSubType, bytes.data(), static_cast<uint32_t>(bytes.size())) ||
        DTP_GetLoadedDataSize(id) != bytes.size())
        return false;
    auto* loaded = static_cast<uint8_t*>(DTP_GetLoadedData(id));
    for (const auto& f : layout.Fixups()) {
        const uint32_t offset = qel::ArenaOffsetOf(loaded + f.targetOffset);
        std::memcpy(loaded + f.patchOffset, &offset, sizeof offset);
    }
    return true;
}

// A player character: an instance of the player class with one bone (its
// root) and health, whose object data names the camera's default settings
// and holds its camera lists: one yaw force set and one yaw angle record in
// use, room for kListRoom of each list (a test raises a list's count).
inline constexpr int32_t kListRoom = 6;
class Hero {
public:
    Hero() {
        const size_t bytes = sizeof(ObjectDefinition) + sizeof(ObjectDefinitionBlock) + sizeof(PlayerObjectData) +
                             kListRoom * (2 * sizeof(CameraForceSetRecord) + 2 * sizeof(CameraAngleRecord) +
                                          sizeof(CameraAnticRecord));
        m_block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        std::memset(m_block, 0, bytes);
        auto* def = reinterpret_cast<ObjectDefinition*>(m_block);
        auto* block = reinterpret_cast<ObjectDefinitionBlock*>(m_block + sizeof(ObjectDefinition));
        data = reinterpret_cast<PlayerObjectData*>(m_block + sizeof(ObjectDefinition) + sizeof(ObjectDefinitionBlock));
        uint8_t* lists = reinterpret_cast<uint8_t*>(data) + sizeof(PlayerObjectData);
        forceSet = reinterpret_cast<CameraForceSetRecord*>(lists);
        pitchSets = forceSet + kListRoom;
        yawAngle = reinterpret_cast<CameraAngleRecord*>(pitchSets + kListRoom);
        pitchAngles = yawAngle + kListRoom;
        antics = reinterpret_cast<CameraAnticRecord*>(pitchAngles + kListRoom);
        block->flags = kObjectClassPlayer;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        def->familyData = qel::Ref32<ObjectFamilyHeader>(&data->header);
        data->header.tag = kObjectFamilyTag;
        data->header.familyId = kPlayerObjectFamilyId;
        data->cameraYawForceSets.count = 1;
        data->cameraYawForceSets.records = qel::Ref32<const CameraForceSetRecord>(forceSet);
        data->cameraPitchForceSets.records = qel::Ref32<const CameraForceSetRecord>(pitchSets);
        data->cameraYawAngles.count = 1;
        data->cameraYawAngles.records = qel::Ref32<const CameraAngleRecord>(yawAngle);
        data->cameraPitchAngles.records = qel::Ref32<const CameraAngleRecord>(pitchAngles);
        data->cameraAntics.records = qel::Ref32<const CameraAnticRecord>(antics);
        entry.objectData = def;
        instance.object = &entry;
        instance.serial = 77;
        instance.flags |= kInstanceFlagPlayer;
        instance.queryHandler = Healthy;
        instance.boneCountOverride = 1;
        Stand(0.0f, 0.0f, 0.0f);
    }
    ~Hero() { qel::GetDefaultAllocator()->Free(m_block); }
    Hero(const Hero&) = delete;
    Hero& operator=(const Hero&) = delete;
    // Root and instance at the point; the previous matrix stays where it was.
    void Stand(float x, float y, float z) {
        previous = bone;
        qel::Matrix4SetIdentity(bone);
        qel::Matrix4SetTranslation(bone, Vector3(x, y, z));
        instance.prevPosition = instance.position;
        instance.position = Vector3(x, y, z);
        instance.boneMatrices = &bone;
        instance.prevBoneMatrices = &previous;
    }
    // The same, as a move of this frame from where it stood.
    void MoveTo(float x, float y, float z) { Stand(x, y, z); }

    Instance instance;
    ObjectTrackerEntry entry;
    PlayerObjectData* data = nullptr;
    CameraForceSetRecord* forceSet = nullptr;     // the yaw force sets (list A)
    CameraForceSetRecord* pitchSets = nullptr;    // list B
    CameraAngleRecord* yawAngle = nullptr;        // the yaw angle records (list C)
    CameraAngleRecord* pitchAngles = nullptr;     // list D
    CameraAnticRecord* antics = nullptr;          // list E
    Matrix4 bone, previous;

private:
    uint8_t* m_block = nullptr;
};

class GameCameraFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DTP_ClearStore();
        m_saved = gGT;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        gGT.gameplayFrameCounter = 100;
        m_bank = GetGlobalBanks().general;
        test_players::SetPlayers(1);
        player = test_players::Place(0, &hero.instance);
        manager = player->m_cameraManager;
        ASSERT_NE(manager, nullptr);
        manager->SetPlayerInstance(&hero.instance);
        ASSERT_TRUE(LoadSettings(kSettingsId, Spec()));
        hero.data->gameCameraSettingsId = static_cast<int32_t>(kSettingsId);
    }
    void TearDown() override {
        SetGameOption(14, 0.0f, false);
        GetMultibodySystem().Reset();
        GetGlobalBanks().general = m_bank;
        if (m_generalBank != nullptr) qel::GetDefaultAllocator()->Free(m_generalBank);
        test_players::SetPlayers(0);
        PlayerManager::Destroy();
        gGT = m_saved;
        DTP_ClearStore();
    }
    // The demo's record without its mode entry and without naming a yaw
    // force set (the tests give the hero's object data their own): pivot and
    // look point 150 above the root, 1,200 away.
    static datagen::GameCameraSettingsSpec Spec() {
        datagen::GameCameraSettingsSpec spec = datagen::DemoGameCameraSettings();
        spec.itemId = kSettingsId;
        spec.modeEntries.clear();
        spec.record.yawForceSetIndex = -1;
        return spec;
    }
    // A second record, which the hero's object data names as its default
    // (one loaded before is dropped, and the first record loaded again as
    // the demo's).
    bool UseSettings(const datagen::GameCameraSettingsSpec& spec) {
        if (DTP_GetLoadedData(kSettingsId + 1) != nullptr) {
            DTP_ClearStore();
            if (!LoadSettings(kSettingsId, Spec())) return false;
        }
        if (!LoadSettings(kSettingsId + 1, spec)) return false;
        hero.data->gameCameraSettingsId = static_cast<int32_t>(kSettingsId + 1);
        return true;
    }
    GameCamera& Camera() { return manager->Game(); }
    // The camera follows the hero from behind it.
    void Follow() { Camera().SetTargetAndReset(&hero.instance); }
    void Frame() {
        ++gGT.gameplayFrameCounter;
        Camera().Update();
    }
    Vector4 Pivot() const { return Vector4(hero.bone.m[3][0], hero.bone.m[3][1], hero.bone.m[3][2] + 150.0f, 0.0f); }
    // The general bank with the co-op look-ahead values.
    void Bank(float separation, float length, float time) {
        m_generalBank = static_cast<GeneralBankRecord*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(GeneralBankRecord), qel::kMemTagMisc));
        std::memset(m_generalBank, 0, sizeof(GeneralBankRecord));
        m_generalBank->cameraCoopSeparationLimit = separation;
        m_generalBank->cameraLookAheadLength = length;
        m_generalBank->cameraLookAheadTimeLimit = time;
        m_bankEntry.dataSize = sizeof(GeneralBankRecord);
        GetGlobalBanks().general.data = m_generalBank;
        GetGlobalBanks().general.entry = &m_bankEntry;
    }
    // A second player on its own character, `x` away along x.
    Player* SecondPlayer(float x) {
        test_players::SetPlayers(2);
        Player* second = test_players::Place(1, &partner.instance);
        partner.instance.serial = 78;
        partner.Stand(x, 0.0f, 0.0f);
        return second;
    }

    Hero hero, partner;
    Player* player = nullptr;
    CameraManager* manager = nullptr;
    GameTracker m_saved;
    GlobalBank m_bank;
    GeneralBankRecord* m_generalBank = nullptr;
    ObjectTrackerEntry m_bankEntry;
};

}  // namespace game_camera_fixture
