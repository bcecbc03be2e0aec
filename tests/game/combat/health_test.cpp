/*
 * Strikes a health component with hand-made hits and checks the health left, the damage records
 * kept and what its hooks were told. A hit built by Hit goes into TakeDamage, and the hooks a
 * Victim installs append to global lists that the fixture empties before each test. Time comes
 * from gGT.gameTimeMs, which the tests advance by hand; repeat delays and damage over time are
 * measured against it, and Update or UpdateDamageOverTime has to run for elapsed time to be paid
 * out. Two further tests check the default values of a hit and the layout of the damage message
 * without a victim.
 */
#include "game/combat/health_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/packets.h"

using namespace qel;

namespace {

// Message number and its data word, in order of arrival. The data is stored as it came and is not
// followed if it is a pointer.
std::vector<std::pair<int32_t, uintptr_t>> g_messages;
std::vector<int32_t> g_callbackAmounts;
std::vector<int32_t> g_postAmounts;

uintptr_t RecordMessage(Instance*, int32_t message, uintptr_t data) {
    g_messages.emplace_back(message, data);
    return 1;
}
// Returning false declines an amount offered by the special damage table, so a hit keeps its own.
// The special table test swaps in a hook that returns true to see the other outcome.
bool RecordCallback(Instance*, DamageCallbackData* data) {
    g_callbackAmounts.push_back(data->amount);
    return false;
}
void RecordPost(Instance*, DamageCallbackData* data) { g_postAmounts.push_back(data->amount); }

// Message 4 is the one counted as the death notice.
int32_t DeathCount() {
    int32_t n = 0;
    for (const auto& m : g_messages) n += m.first == 4;
    return n;
}

// A live instance with a health component of the given health and maximum.
struct Victim {
    Instance instance;
    HealthComponent health;
    HealthData data;
    explicit Victim(int32_t hp, int32_t maximum = 100) {
        data.initial = hp;
        data.maximum = maximum;
        instance.serial = 7;
        instance.messageHandler = &RecordMessage;
        instance.health = &health;
        // Init takes the addresses of both members, and data has to be filled by then because the
        // starting health comes from it.
        health.Init(&instance, &data);
        health.m_damageCallback = &RecordCallback;
        health.m_postDamageCallback = &RecordPost;
    }
};

class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gGT.gameTimeMs;
        gGT.gameTimeMs = 10000;
        g_messages.clear();
        g_callbackAmounts.clear();
        g_postAmounts.clear();
    }
    void TearDown() override { gGT.gameTimeMs = saved; }
    uint32_t saved = 0;
};

// TakeDamage writes its outcome back into amount and result, so the tests build a new hit for each
// strike instead of sending a used one again.
DamageInfo Hit(int32_t amount, Instance* source = nullptr) {
    DamageInfo d;
    d.amount = amount;
    d.source = source;
    return d;
}

}  // namespace

TEST(DamageInfo, ConstructorValues) {
    const DamageInfo d;
    EXPECT_EQ(d.kind, 0u);
    EXPECT_EQ(d.amount, 0);
    EXPECT_EQ(d.mode, 1);
    EXPECT_EQ(d.identifier, -1);
    EXPECT_EQ(d.repeatDelay, 100);
    EXPECT_EQ(d.source, nullptr);
    EXPECT_EQ(d.impactAngle, 0.0f);
}

TEST_F(DamageTest, DamageZeroCallsTheCallbackWithZeroAndChangesNothing) {
    Victim v(50);
    DamageInfo d = Hit(0);
    v.health.TakeDamage(d, nullptr);
    EXPECT_EQ(v.health.m_health, 50);
    EXPECT_EQ(g_callbackAmounts, (std::vector<int32_t>{0, 0}));   // before the apply step, then refused
    EXPECT_TRUE(g_postAmounts.empty());
    EXPECT_EQ(v.health.Damages().Count(), 0);
}

// Times from the first hit: at 0 ms 5 takes 50 to 45, at 50 ms the same 5 is dropped while a 6
// lands for 39, and at 110 ms the 5 lands again for 34. The 6 is then 60 ms old, still inside its
// own delay of 100.
TEST_F(DamageTest, DamageRepeatWithinTheDelayIsIgnoredUntilTheRecordExpires) {
    Victim v(50);
    Instance attacker;
    attacker.serial = 3;
    DamageInfo first = Hit(5, &attacker);
    v.health.TakeDamage(first, nullptr);
    EXPECT_EQ(v.health.m_health, 45);
    gGT.gameTimeMs += 50;
    DamageInfo again = Hit(5, &attacker);
    v.health.TakeDamage(again, nullptr);
    EXPECT_EQ(v.health.m_health, 45);
    DamageInfo other = Hit(6, &attacker);   // another amount is another hit
    v.health.TakeDamage(other, nullptr);
    EXPECT_EQ(v.health.m_health, 39);
    gGT.gameTimeMs += 60;                    // 110 ms after the first: its record has expired
    v.health.Update();
    DamageInfo later = Hit(5, &attacker);
    v.health.TakeDamage(later, nullptr);
    EXPECT_EQ(v.health.m_health, 34);
}

TEST_F(DamageTest, DamageOverTimePaysWholeSecondsAtEachUpdate) {
    Victim v(100);
    DamageInfo d = Hit(4);
    d.mode = kDamageModeOverTime;
    // With -1 the record does not run out: it still pays 3.5 seconds later, where one with the
    // default delay of 100 ms had expired after 110.
    d.repeatDelay = -1;
    v.health.TakeDamage(d, nullptr);
    EXPECT_EQ(v.health.m_health, 100);   // paid by the update, not at once
    ASSERT_EQ(v.health.Damages().Count(), 1);
    gGT.gameTimeMs += 1000;
    v.health.Update();
    EXPECT_EQ(v.health.m_health, 100);   // not more than 1000 ms yet
    gGT.gameTimeMs += 1500;              // 2500 ms since the record: two seconds' worth
    v.health.Update();
    EXPECT_EQ(v.health.m_health, 92);
    // One millisecond over the 1000 is enough to pay a further second: 92 less 4 is 88.
    gGT.gameTimeMs += 1001;
    v.health.Update();
    EXPECT_EQ(v.health.m_health, 88);
    // The same damage again re-arms the record instead of adding one.
    DamageInfo again = d;
    v.health.TakeDamage(again, nullptr);
    EXPECT_EQ(v.health.Damages().Count(), 1);
}

// Unlike Update, this pass does not wait for whole seconds: 10 x 2.5 is 25, so 100 drops to 75.
// Moving timeApplied up to the present keeps the same stretch from being paid twice.
TEST_F(DamageTest, TheAnimationPassPaysDamageOverTimeForTheElapsedShare) {
    Victim v(100);
    DamageInfo d = Hit(10);
    d.mode = kDamageModeOverTime;
    d.repeatDelay = -1;
    v.health.TakeDamage(d, nullptr);
    ASSERT_EQ(v.health.Damages().Count(), 1);
    const uint32_t start = gGT.gameTimeMs;
    gGT.gameTimeMs += 2500;
    v.health.UpdateDamageOverTime();
    EXPECT_EQ(v.health.m_health, 75) << "10 a second over 2,500 ms";
    EXPECT_EQ(v.health.Damages()[0].timeApplied, start + 2500);
}

// 10 less 15 is -5: health stops at 0, result keeps the -5 and amount comes back as 5, which the
// post-damage hook sees too. The second case differs in its kind flag alone, which withholds
// message 4.
TEST_F(DamageTest, DamageKillingBlowReportsTheOverkillAndNotifiesDeathOnce) {
    struct Case {
        uint32_t kind;
        int32_t deaths;
    } cases[] = {{0, 1}, {kDamageNoDeathNotice, 0}};
    for (const Case& c : cases) {
        g_messages.clear();
        g_postAmounts.clear();
        Victim v(10);
        DamageInfo d = Hit(15);
        d.kind = c.kind;
        v.health.TakeDamage(d, nullptr);
        EXPECT_EQ(v.health.m_health, 0);
        EXPECT_EQ(d.amount, 5);
        EXPECT_EQ(d.result, -5);
        EXPECT_EQ(g_postAmounts, (std::vector<int32_t>{5}));
        DamageInfo more = Hit(3);
        v.health.TakeDamage(more, nullptr);   // dead: nothing more happens
        EXPECT_EQ(DeathCount(), c.deaths) << c.kind;
    }
}

// SetExpiryAfter(-1) protects with no end, 500 protects for a span that stays open because the
// clock does not move here, and 0 lifts it. Health goes 50, 50, 45, 45, 38.
TEST_F(DamageTest, DamageInvulnerabilityRefusesAllButKindBit2) {
    Victim v(50);
    v.health.SetExpiryAfter(-1);
    DamageInfo plain = Hit(5);
    v.health.TakeDamage(plain, nullptr);
    EXPECT_EQ(v.health.m_health, 50);
    DamageInfo piercing = Hit(5);
    piercing.kind = kDamageIgnoresInvulnerability;
    v.health.TakeDamage(piercing, nullptr);
    EXPECT_EQ(v.health.m_health, 45);
    v.health.SetExpiryAfter(500);
    DamageInfo during = Hit(7);
    v.health.TakeDamage(during, nullptr);
    EXPECT_EQ(v.health.m_health, 45);
    v.health.SetExpiryAfter(0);
    DamageInfo after = Hit(7);
    v.health.TakeDamage(after, nullptr);
    EXPECT_EQ(v.health.m_health, 38);
}

TEST_F(DamageTest, DamageMultiplierTableScalesLocalHits) {
    Victim v(100);
    const DamageMultiplier table[] = {{3, 0.5f}, {4, 2.5f}, {4, 9.0f}};
    // Init has already run, so the component has to look the table up through its data pointer
    // when the hit comes. Taking the second row for type 4 would cost 63 instead of 17.
    v.data.multipliers = table;
    v.data.multiplierCount = 3;
    DamageInfo d = Hit(7);
    d.damageType = 4;
    v.health.TakeDamage(d, nullptr);
    EXPECT_EQ(v.health.m_health, 83);   // 7 x 2.5 = 17.5, truncated; the first match only
}

// Half of 7 is 3.5, cut to 3. Fractions outside 0 to 1 are ignored rather than clamped, while Heal
// does clamp: 3 plus 10 stops at 7. A maximum of 0 gives a fraction of 0 instead of a division by
// zero.
TEST_F(DamageTest, HealthPercentageHealAndFraction) {
    Victim v(5, 7);
    v.health.SetHealthPercentage(0.5f);
    EXPECT_EQ(v.health.m_health, 3);
    v.health.SetHealthPercentage(1.5f);
    EXPECT_EQ(v.health.m_health, 3);
    v.health.SetHealthPercentage(-0.1f);
    EXPECT_EQ(v.health.m_health, 3);
    v.health.Heal(10);
    EXPECT_EQ(v.health.m_health, 7);
    EXPECT_FLOAT_EQ(v.health.GetHealthFraction(), 1.0f);
    Victim none(5, 0);
    EXPECT_EQ(none.health.GetHealthFraction(), 0.0f);
}

TEST_F(DamageTest, DamageSpecialTableOnlyReachesTheDamageThroughTheCallback) {
    Victim v(100);
    v.instance.introUniqueID = 42;
    // An entry applies when both the instance's introUniqueID and the damage type match. Its 0.25
    // is a share of the maximum: 25 of 100 takes 97 to 72, where a quarter of the current 97 would
    // leave 73.
    const SpecialDamageEntry table[] = {{42, 9, 0.25f}};
    SetSpecialDamageTable(table, 1);
    DamageInfo d = Hit(3);
    d.damageType = 9;
    v.health.TakeDamage(d, nullptr);
    EXPECT_EQ(v.health.m_health, 97);   // the callback declined the table's amount
    v.health.m_damageCallback = [](Instance*, DamageCallbackData*) { return true; };
    DamageInfo e = Hit(4);
    e.damageType = 9;
    v.health.TakeDamage(e, nullptr);
    EXPECT_EQ(v.health.m_health, 72);
    // The table is set globally but the array is local to this test, so it has to be withdrawn
    // before the array goes away.
    SetSpecialDamageTable(nullptr, 0);
}

TEST(DamageMessageData, BuiltInTheScratchRingWithPresenceBytes) {
    const float hit[4] = {1, 2, 3, 4};
    Instance a, b;
    const int32_t words[3] = {7, 8, 9};
    const int32_t more[5] = {1, 2, 3, 4, 5};
    const uint8_t bytes[4] = {9, 8, 7, 6};
    // The second vector is null and shows up as a 0 in present, between two that are there.
    // Checking the last element of each array shows that its whole length arrived.
    DamageMessageData* m = DamageMessageData_Create(hit, nullptr, hit, &a, &b, 11, nullptr, words, 2.5f, more, bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % 16, 0u);
    EXPECT_EQ(m->present[0], 1);
    EXPECT_EQ(m->present[1], 0);
    EXPECT_EQ(m->present[2], 1);
    EXPECT_EQ(m->vectors[2][3], 4.0f);
    EXPECT_EQ(m->source, &a);
    EXPECT_EQ(m->value, 11);
    EXPECT_EQ(m->words[2], 9);
    EXPECT_EQ(m->amount, 2.5f);
    EXPECT_EQ(m->moreWords[4], 5);
    EXPECT_EQ(m->bytes[3], 6);
}
