// Kills and rewards raise the score and leave a floating popup where they
// were earned; the popup pool is shared and may run dry.
#include <gtest/gtest.h>

#include <cmath>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "core/tracker/game_tracker.h"
#include "datagen/object_writer.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_score.h"
#include "game/player/score_popups.h"
#include "render/layer/render_view.h"
#include "ui/widgets/screen_text.h"
#include "sc_test_data.h"
#include "support/test_players.h"

namespace {

class Score : public ::testing::Test {
protected:
    void SetUp() override {
        ScorePopupList_Reset();
        test_players::SetPlayers(2);
        tuning.popupStep = 2.0f;
        tuning.popupOffsets[0] = 0.25f;
        tuning.popupOffsets[1] = 0.5f;
        tuning.popupColour = 0x80FF0000u;
        score().SetTuning(&tuning);
    }
    void TearDown() override {
        ScorePopupList_Reset();
        PlayerManager::Destroy();
    }
    static PlayerScore& score() { return PlayerManager::GetPlayer(0)->m_score; }
    ScoreTuning tuning{};
};

TEST_F(Score, AKillCountsAtTheMultiplierAndARewardOnce) {
    score().multiplier = 3;
    const qel::Vector3 at(1.0f, 2.0f, 3.0f);
    score().AddEnemyKill(50, at);
    EXPECT_EQ(score().score, 150u);
    EXPECT_EQ(score().enemyKills, 1);
    score().AddReward(50, qel::Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(score().score, 200u);
    EXPECT_EQ(score().rewardCount, 1);
    EXPECT_EQ(score().enemyKills, 1);

    ASSERT_EQ(ScorePopupList_ActiveCount(), 2);
    const ScorePopup* newest = ScorePopupList_Active();
    EXPECT_EQ(newest->points, 50);
    EXPECT_EQ(newest->multiplier, 1) << "a reward's popup shows no multiplier";
    EXPECT_EQ(newest->position.x, 4.0f);
    const ScorePopup* kill = newest->next;
    EXPECT_EQ(kill->multiplier, 3);
    EXPECT_EQ(kill->position.z, 3.0f);
    EXPECT_EQ(kill->elapsed, 0.0f);
    EXPECT_EQ(kill->tuning, &tuning);
    EXPECT_EQ(kill->colour.x, 1.0f);
    EXPECT_EQ(kill->colour.y, 0.0f);
    EXPECT_EQ(kill->colour.w, 128.0f / 255.0f);
    EXPECT_EQ(PlayerManager::GetPlayer(1)->m_score.score, 0u);
}

TEST_F(Score, APopupLastsLongerForEachMultiplierStep) {
    const struct {
        uint32_t multiplier;
        float lifetime;
    } cases[] = {
        {1, 1.75f},
        {3, 5.75f},
        // Taken unsigned: a multiplier of 0 does not give a negative time.
        {0, 4294967295.0f * 2.0f + 1.75f},
    };
    for (const auto& c : cases) {
        ScorePopupList_Reset();
        score().AddPopup(qel::Vector3(), 10, c.multiplier);
        ASSERT_NE(ScorePopupList_Active(), nullptr);
        EXPECT_EQ(ScorePopupList_Active()->lifetime, c.lifetime) << c.multiplier;
    }
}

TEST_F(Score, AnEmptyPoolStillCountsTheKillAndRetiredPopupsFreeItsNodes) {
    for (int32_t i = 0; i < ScorePopupList::kPoolSize; ++i) score().AddEnemyKill(1, qel::Vector3());
    EXPECT_EQ(ScorePopupList_ActiveCount(), ScorePopupList::kPoolSize);
    score().AddEnemyKill(7, qel::Vector3());
    EXPECT_EQ(score().enemyKills, ScorePopupList::kPoolSize + 1);
    EXPECT_EQ(score().score, static_cast<uint32_t>(ScorePopupList::kPoolSize + 7));
    EXPECT_EQ(ScorePopupList_Active()->points, 1) << "no popup for the kill past the pool";

    // Every popup of multiplier 1 lasts 1.75 s.
    ScorePopupList_Update(1.0f);
    EXPECT_EQ(ScorePopupList_ActiveCount(), ScorePopupList::kPoolSize);
    ScorePopupList_Retire(ScorePopupList_Active());
    EXPECT_EQ(ScorePopupList_ActiveCount(), ScorePopupList::kPoolSize - 1);
    score().AddReward(3, qel::Vector3());
    EXPECT_EQ(ScorePopupList_Active()->points, 3) << "the retired node is reused";
    ScorePopupList_Update(0.75f);
    EXPECT_EQ(ScorePopupList_ActiveCount(), 1) << "only the newest is still showing";
}

// The HUD queues each active popup as text where it falls on the screen,
// fading as its time runs out, and retires it once its time is up; one out of
// sight is not drawn but ages all the same.
TEST_F(Score, TheHudDrawsEachPopupInSightFadingUntilItsTimeIsUp) {
    RENDER_GetViewState().currentViewMatrix = qel::kMatrix4Identity;
    ScreenText_DrawQueued();
    score().multiplier = 3;
    score().AddEnemyKill(50, qel::Vector3(0.0f, 0.0f, 100.0f));   // 5.75 s
    score().AddReward(20, qel::Vector3(0.0f, 0.0f, 100.0f));      // 1.75 s
    score().AddReward(5, qel::Vector3(0.0f, 0.0f, -100.0f));      // behind the view
    score().AddReward(6, qel::Vector3(100.0f, 0.0f, 100.0f));     // right of the screen

    EXPECT_EQ(ScriptHUDMenu_DrawScorePopups(1.0f), 2);
    const std::vector<ScreenTextEntry>& texts = ScreenText_Queued();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "20") << "a reward shows its points alone, newest first";
    EXPECT_EQ(texts[1].text, "50 x3");
    // Centred on the screen's middle, in the tuning's colour at its own alpha.
    EXPECT_FLOAT_EQ(texts[1].offsetX + TextRenderer::MeasureStringWidth("50 x3") * 0.5f, 256.0f);
    EXPECT_FLOAT_EQ(texts[1].offsetY + TextRenderer::GetLineHeight() * 0.5f, 224.0f);
    EXPECT_EQ(texts[1].colour, 0x80FF0000u);
    ScreenText_DrawQueued();

    EXPECT_EQ(ScriptHUDMenu_DrawScorePopups(1.0f), 2);
    EXPECT_EQ(ScorePopupList_ActiveCount(), 1) << "the rewards' 1.75 s are up, the unseen ones' too";
    ScreenText_DrawQueued();
    // 2 s of 5.75 gone: the kill's alpha is down to 3.75 / 5.75 of 128.
    EXPECT_EQ(ScriptHUDMenu_DrawScorePopups(3.75f), 1);
    ASSERT_EQ(ScreenText_Queued().size(), 1u);
    EXPECT_EQ(ScreenText_Queued()[0].colour, 0x53FF0000u);
    ScreenText_DrawQueued();
    EXPECT_EQ(ScorePopupList_ActiveCount(), 0) << "retired at exactly its lifetime";
    EXPECT_EQ(ScriptHUDMenu_DrawScorePopups(1.0f), 0);
    EXPECT_TRUE(ScreenText_Queued().empty());
}

TEST_F(Score, TheDeathPenaltyIsTheTuningsFirstWord) {
    tuning.deathPenalty = 30;
    PlayerScore& s = score();
    s.score = 100;
    PlayerScore_AddPenaltyIncrement(&s);
    PlayerScore_ApplyDeathPenalty(&s, PlayerManager::GetPlayer(0));
    EXPECT_EQ(s.score, 70u);
    s.SetTuning(nullptr);
    PlayerScore_AddPenaltyIncrement(&s);
    EXPECT_EQ(s.penalty, 30u) << "no tuning adds nothing";
}

// A player takes its score tuning from its object data: the death penalty is
// the block's first word, and the relic power lasts the block's seconds.
TEST(ScoreTuningData, APlayerReadsItsTuningFromItsObjectData) {
    datagen::PlayerDataSpec spec;
    spec.scoreTuning.deathPenalty = 25;
    spec.scoreTuning.popupStep = 1.0f;
    spec.scoreTuning.relicPowerSeconds = 2.5f;
    datagen::ObjectDefinitionSpec def;
    def.flags = kObjectClassPlayer;
    def.playerData = spec;
    datagen::SectionLayout layout;
    datagen::LayoutObjectDefinition(layout, def);
    SCTestData data;
    data.Place(layout, 0);
    ObjectTrackerEntry object;
    object.objectData = data.Block();
    object.dataSize = data.Size();
    Instance* standIn = &test_players::StandIns()[0];
    standIn->object = &object;
    test_players::SetPlayers(1);
    PlayerScore& s = PlayerManager::GetPlayer(0)->m_score;
    ASSERT_NE(s.tuning, nullptr);
    EXPECT_EQ(s.tuning->popupStep, 1.0f);
    PlayerScore_AddPenaltyIncrement(&s);
    EXPECT_EQ(s.penalty, 25u);

    Player* player = PlayerManager::GetPlayer(0);
    qel::HealthComponent health;
    health.m_owner = standIn;
    standIn->health = &health;
    player->m_inventory->relicSlot.id = 0;
    s.multiplier = 3;
    const uint32_t clock = gGT.gameTimeMs;
    gGT.gameTimeMs = 1000;
    s.TryActivateRelicPower(*player);
    EXPECT_EQ(s.awardFlag, 1);
    EXPECT_EQ(health.m_invulnerableUntil, 1000 + 2500);
    gGT.gameTimeMs = clock;
    standIn->health = nullptr;
    PlayerManager::Destroy();
    standIn->object = nullptr;
}

}  // namespace
