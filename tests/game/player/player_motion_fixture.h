// A player on an instance with bone matrices (one extra before bone 0, as
// the instance's buffers have) and the player object data of a spec, for the
// movement, support and post-physics tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "sc_test_data.h"
#include "support/test_players.h"
#include "test_player_object.h"

class PlayerMotionTest : public ::testing::Test {
protected:
    static constexpr int32_t kBones = 3;

    void SetUp() override {
        savedGT = gGT;
        gGT.frameTime = 1.0f;
        gGT.timeMultiplier = 1.0f;
        gGT.gameMode = 0;
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        instance = player->m_instance;
        for (auto& buffer : buffers)
            for (qel::Matrix4& m : buffer) qel::Matrix4SetIdentity(m);
        instance->boneMatrices = &buffers[0][1];
        instance->prevBoneMatrices = &buffers[1][1];
        instance->boneCountOverride = kBones;
        instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        instance->prevPosition = instance->position;
        instance->rotation = qel::Vector3(0.0f, 0.0f, 0.0f);
        for (float& m : instance->motion) m = 0.0f;
        instance->messageHandler = &Record;
        s_messages.clear();
    }
    void TearDown() override {
        instance->messageHandler = nullptr;
        instance->boneMatrices = instance->prevBoneMatrices = nullptr;
        instance->boneCountOverride = 0;
        instance->object = nullptr;
        instance->physicsProxy = nullptr;
        instance->ragdoll = nullptr;
        instance->netController = instance->localController = nullptr;
        PlayerManager::Destroy();
        gGT = savedGT;
    }
    // The player's object data from `spec` (the demo player's by default).
    void UseData(const datagen::PlayerDataSpec& spec) {
        PlaceTestPlayerObject(data, object, "motion_player", spec);
        instance->object = &object;
    }
    // Places the world matrix (and its previous copy) at the position.
    void PlaceMatrices(const qel::Vector3& at) {
        for (auto& buffer : buffers)
            for (qel::Matrix4& m : buffer) qel::Matrix4SetTranslation(m, at);
    }
    static uintptr_t Record(Instance*, int32_t message, uintptr_t) {
        s_messages.push_back(message);
        return 0;
    }
    static int32_t Count(int32_t message) {
        int32_t n = 0;
        for (int32_t m : s_messages) n += m == message ? 1 : 0;
        return n;
    }

    static inline std::vector<int32_t> s_messages;
    GameTracker savedGT{};
    Player* player = nullptr;
    Instance* instance = nullptr;
    qel::Matrix4 buffers[2][kBones + 1];
    SCTestData data;
    ObjectTrackerEntry object;
};
