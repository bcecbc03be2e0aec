// The player's damage: the filter and after-damage callbacks on a real
// health component, hit reactions by kind, the reaction slot choice, the
// fall damage curve, falling damage and the fatal-fall prediction.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vector.h"
#include "game/combat/health_component.h"
#include "game/player/player_damage.h"
#include "game/player/player_setup.h"
#include "net/packets.h"
#include "player_motion_fixture.h"


static constexpr float k45 = 0.7853982f;
static constexpr float k90 = 1.5707964f;
static constexpr float k135 = 2.3561945f;

class PlayerDamageTest : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        Use(datagen::DemoPlayerData());
    }
    void TearDown() override {
        instance->health = nullptr;
        PlayerMotionTest::TearDown();
    }
    // The object data of `spec` and a health component of 100/100 with the
    // player's callbacks (the stand-in has no pool slot for an owned one).
    void Use(const datagen::PlayerDataSpec& spec) {
        UseData(spec);
        healthData.initial = healthData.maximum = 100;
        component.Init(instance, &healthData);
        health = instance->health = &component;
        health->m_damageCallback = &PLAYER_DamageFilter;
        health->m_postDamageCallback = &PLAYER_DamageTaken;
    }
    void Hit(int32_t amount, int32_t type, qel::Vector3 force = {}) {
        qel::DamageInfo damage;
        damage.amount = amount;
        damage.damageType = type;
        damage.force = force;
        damage.repeatDelay = 0;
        health->TakeDamage(damage, nullptr);
    }
    static qel::Vector3 Heading(float yaw) {
        qel::Vector3 v;
        qel::Vector3FromHeading(v, yaw);
        return v;
    }
    qel::HealthData healthData;
    qel::HealthComponent component;
    qel::HealthComponent* health = nullptr;
};

TEST_F(PlayerDamageTest, FilterDeadBlockAndResistance) {
    // A dead player takes nothing, from any source.
    player->m_flags3 |= Player::kFlags3Dead;
    Hit(40, 1);
    EXPECT_EQ(health->m_health, 100);
    player->m_flags3 &= ~Player::kFlags3Dead;

    // Resistance takes its share, rounded down; one above 1 takes the whole
    // hit but never heals.
    struct Case {
        float resistance;
        int32_t amount, left;
    } cases[] = {{0.0f, 40, 60}, {0.25f, 41, 70}, {1.0f, 40, 100}, {1.5f, 40, 100}};
    for (const Case& c : cases) {
        health->m_health = 100;
        player->m_ammo.upgrades[PlayerAmmo::kUpgradeResistance] = c.resistance;
        Hit(c.amount, 1);
        EXPECT_EQ(health->m_health, c.left) << c.resistance;
    }
    player->m_ammo.upgrades[PlayerAmmo::kUpgradeResistance] = 0.0f;

    // In the block stance a hit travelling into the player's front is
    // blocked (and shows the block event); one from behind is not.
    health->m_health = 100;
    player->m_targeting->SetFlag(1, true);
    player->animEvents.Clear();
    Hit(30, 2, Heading(0.0f) * -1.0f);
    EXPECT_EQ(health->m_health, 100);
    ASSERT_GE(player->animEvents.Count(), 1);
    EXPECT_EQ(player->animEvents[0].event, 0) << "the object's block event";
    Hit(30, 2, Heading(0.0f));
    EXPECT_EQ(health->m_health, 70);
}

TEST_F(PlayerDamageTest, AfterDamageReactsNotesTheAttackerAndCountsTheScore) {
    Instance attacker;
    attacker.serial = 9;
    qel::DamageInfo damage;
    damage.amount = 10;
    damage.damageType = 1;   // reaction kind 1: anim event 20
    damage.source = &attacker;
    damage.repeatDelay = 0;
    health->TakeDamage(damage, nullptr);
    EXPECT_EQ(player->m_targeting->attacker.Get(), &attacker);
    EXPECT_EQ(player->m_score.damageTaken, 10);
    bool fired = false;
    for (const Player::AnimEvent& e : player->animEvents) fired |= e.event == 20 && e.a == 255;
    EXPECT_TRUE(fired);

    // Kind 4 queues its state and tells its own instance (message 467).
    Hit(10, 4);
    EXPECT_EQ(player->queuedReaction.pending, 1);
    EXPECT_EQ(player->queuedReaction.stateId, 0);
    EXPECT_EQ(player->queuedReaction.target, -1);
    EXPECT_EQ(Count(467), 1);

    // Invulnerable time stops the reaction, not the damage.
    player->queuedReaction = Player::QueuedReaction{};
    player->m_invulnerableTime = 5.0f;
    Hit(10, 4);
    EXPECT_EQ(health->m_health, 70);
    EXPECT_EQ(player->queuedReaction.pending, 0);
    EXPECT_EQ(Count(467), 1);
}

TEST_F(PlayerDamageTest, LethalDamageRunsTheDeathReactionAndOneDeathNotice) {
    health->m_health = 10;
    Hit(10, 4);
    EXPECT_EQ(health->m_health, 0);
    EXPECT_EQ(player->queuedReaction.pending, 1) << "the death reaction queued the slot's state";
    EXPECT_EQ(Count(4), 1) << "the death notice comes once, from the player";
    EXPECT_EQ(Count(467), 0) << "no hit reaction on a death";
}

TEST_F(PlayerDamageTest, ReactionSlotByHitAngle) {
    PlayerReactionSlot all[4] = {{0, 10}, {0, 11}, {0, 12}, {0, 13}};
    PlayerReactionSlot two[4] = {{0, 10}, {0, 11}, {0, 0xFFFF}, {0, 0xFFFF}};
    PlayerReactionSlot one[4] = {{0, 10}, {0, 0xFFFF}, {0, 12}, {0, 13}};
    qel::DamageCallbackData damage;
    damage.force = Heading(0.0f);
    struct Case {
        PlayerReactionSlot* slots;
        float angle;
        int32_t slot;
    } cases[] = {{all, 0.0f, 1},       {all, k45 - 1e-4f, 1}, {all, k45, 3},   {all, k135 - 1e-4f, 3},
                 {all, -k90, 2},       {all, k135, 0},        {all, 3.0f, 0},  {two, k90 - 1e-4f, 1},
                 {two, k90, 0},        {two, -k90, 0},        {one, 0.0f, 0},  {one, k90, 0}};
    for (const Case& c : cases) {
        instance->rotation.z = c.angle;
        EXPECT_EQ(player->ChooseReactionSlot(c.slots, &damage) - c.slots, c.slot) << c.angle;
    }
    // Without a direction the angle is 0: slot 1, or slot 0 when slot 1 is unused.
    instance->rotation.z = 2.0f;
    qel::DamageCallbackData none;
    EXPECT_EQ(player->GetHitAngle(&none), 0.0f);
    EXPECT_EQ(player->ChooseReactionSlot(all, &none) - all, 1);
    EXPECT_EQ(player->ChooseReactionSlot(one, &none) - one, 0);
}

TEST_F(PlayerDamageTest, FallDamageCurveAtTheThresholds) {
    // Demo heights 300, 600, 900; maximum 100.
    struct Case {
        float height, factor, damage;
    } cases[] = {{300.0f, 1.0f, 0.0f},  {450.0f, 1.0f, 25.0f}, {600.0f, 0.5f, 25.0f}, {600.0f, 1.0f, 50.0f},
                 {750.0f, 1.0f, 75.0f}, {900.0f, 0.5f, 50.0f}, {900.0f, 1.0f, 100.0f}, {900.5f, 0.0f, 100.0f},
                 {-50.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(player->ComputeFallDamage(c.height, 0.0f, c.factor), c.damage) << c.height << " " << c.factor;

    // Equal thresholds leave a band empty: nothing is divided by zero.
    datagen::PlayerDataSpec flat = datagen::DemoPlayerData();
    flat.fallThresholds = PlayerFallThresholds{{300.0f, 600.0f, 600.0f}};
    flat.attachKinds = {{3, {PlayerFallThresholds{{10.0f, 20.0f, 30.0f}}}}, {4, {}}};
    Use(flat);
    for (float h = 250.0f; h < 700.0f; h += 0.5f) EXPECT_TRUE(std::isfinite(player->ComputeFallDamage(h, 0.0f, 1.0f))) << h;
    EXPECT_FLOAT_EQ(player->ComputeFallDamage(600.0f, 0.0f, 1.0f), 50.0f);
    EXPECT_FLOAT_EQ(player->ComputeFallDamage(600.5f, 0.0f, 0.0f), 100.0f);

    // An attach kind with its own heights uses them; one without keeps the object's.
    player->m_attachRecord.kind = 3;
    EXPECT_FLOAT_EQ(player->ComputeFallDamage(25.0f, 0.0f, 1.0f), 75.0f);
    player->m_attachRecord.kind = 4;
    EXPECT_FLOAT_EQ(player->ComputeFallDamage(25.0f, 0.0f, 1.0f), 0.0f);
}

TEST_F(PlayerDamageTest, FallingDamageKillsAtTheHealthLeftAndNotOnAReplica) {
    // 50 at 600: health above it survives, health equal to it is killed.
    health->m_health = 51;
    EXPECT_FALSE(player->ApplyFallingDamage(600.0f, 0.0f, 1.0f));
    EXPECT_EQ(health->m_health, 1);
    EXPECT_EQ(Count(89), 0);

    health->m_health = 50;
    EXPECT_TRUE(player->ApplyFallingDamage(600.0f, 0.0f, 1.0f)) << "a kill reports the player killed";
    EXPECT_EQ(Count(89), 1) << "killed: message 89 to its own instance";

    // Below the first height nothing happens.
    EXPECT_FALSE(player->ApplyFallingDamage(300.0f, 0.0f, 1.0f));
    EXPECT_EQ(Count(89), 1);

    // The machine that does not control the player leaves it alive.
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    EXPECT_TRUE(player->ApplyFallingDamage(900.0f, 0.0f, 1.0f)) << "fatal on the replica too: no survivor's steps";
    EXPECT_EQ(Count(89), 1);
    EXPECT_EQ(health->m_health, 50);
}

TEST_F(PlayerDamageTest, FatalFallPrediction) {
    auto falling = [&](float ground) {
        player->m_fatalFall = 7;
        player->m_fallStartZ = 0.0f;
        player->m_fallOffset = 0.0f;
        instance->position.z = 10.0f;
        instance->motion[kInstanceMotionVelocity + 2] = -1.0f;
        player->m_attachRecord.groundHeight = ground;
        player->m_attachRecord.item = nullptr;
    };
    // Exactly "nothing below" is fatal; a far ground is fatal by height; a
    // near one is not.
    struct Case {
        float ground;
        bool fatal;
    } cases[] = {{MarkupAttachRecord::kNothingBelow, true}, {-950.0f, true}, {-5.0f, false}};
    for (const Case& c : cases) {
        falling(c.ground);
        EXPECT_EQ(player->IsFallFatal(0), c.fatal) << c.ground;
        EXPECT_EQ(player->m_fatalFall, c.fatal ? 1 : 0) << c.ground;
    }
    // A low health makes a short fall fatal.
    falling(-400.0f);
    health->m_health = 10;
    EXPECT_TRUE(player->IsFallFatal(0));
    health->m_health = 100;

    // Rising: nothing decided, nothing stored.
    falling(MarkupAttachRecord::kNothingBelow);
    instance->motion[kInstanceMotionVelocity + 2] = 1.0f;
    EXPECT_FALSE(player->IsFallFatal(0));
    EXPECT_EQ(player->m_fatalFall, 7);

    // The signal starts once.
    falling(MarkupAttachRecord::kNothingBelow);
    player->CheckFatalFall();
    player->CheckFatalFall();
    EXPECT_EQ(player->fatalFallEffects, 1);
    EXPECT_EQ(player->m_fatalFallSignalled, 1);
    EXPECT_EQ(player->deathSoundMuted, 1);
}

TEST(PlayerPackets, LimboFxAndEventLayouts) {
    const LimboPacket limbo(0x1234, 8);
    EXPECT_EQ(limbo.NetworkId(), 0x1234);
    EXPECT_EQ(limbo.Type(), 8);
    const PlayerFXPacket fx(0x0102, 0xBEEF, 7);
    EXPECT_EQ(fx.NetworkId(), 0x0102);
    EXPECT_EQ(fx.EffectId(), 0xBEEF);
    EXPECT_EQ(fx.Event(), 7);
    const EventPacket event(3, 0x2000043);
    EXPECT_EQ(event.NetworkId(), 3);
    EXPECT_EQ(event.EventId(), 0x2000043);
}
