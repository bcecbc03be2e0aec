// A projectile's damage: the weapon's falloff over its range (and the range
// that has none), the alternate type, and what reaches the target's health.
#include "objects/family/projectile_damage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "instance/record/instance.h"
#include "objects/family/launched_object.h"

namespace {

// One row of the falloff table: the weapon's two ranges, the distance travelled and the damage
// expected for it.
struct FalloffCase {
    const char* what;
    float range, minimumRange, travel;
    float expected;
};

// Damage falls in a straight line from 100 to 20 between the minimum range and the full range, and
// is held at each end. With ranges 200 and 1000, a travel of 600 is (600 - 200) / 800 = 0.5 of the
// way, giving 60. A range not greater than the minimum range gives 20 even at a travel of 0.
TEST(ProjectileDamage, FallsFromFullToMinimumAcrossTheWeaponsRange) {
    LaunchTuning p{};
    p.damage = 100.0f;
    p.minimumDamage = 20.0f;
    p.falloff = 1;
    const FalloffCase cases[] = {
        {"at the muzzle", 1000.0f, 0.0f, 0.0f, 100.0f},
        {"half the range: the mean", 1000.0f, 0.0f, 500.0f, 60.0f},
        {"past the range", 1000.0f, 0.0f, 5000.0f, 20.0f},
        {"inside the minimum range", 1000.0f, 200.0f, 100.0f, 100.0f},
        {"half-way beyond the minimum range", 1000.0f, 200.0f, 600.0f, 60.0f},
        {"no range", 0.0f, 0.0f, 500.0f, 20.0f},
        {"no range at the muzzle", 0.0f, 0.0f, 0.0f, 20.0f},
        {"minimum range equal to the range", 300.0f, 300.0f, 100.0f, 20.0f},
        {"minimum range beyond the range", 300.0f, 500.0f, 100.0f, 20.0f},
        {"a negative range", -50.0f, 0.0f, 100.0f, 20.0f},
    };
    for (const FalloffCase& c : cases) {
        ProjectileWeaponData weapon;
        weapon.fullDamageRange = c.range;
        weapon.minimumRange = c.minimumRange;
        // Starts at a value no case expects, so the final check proves the function wrote the
        // type.
        int32_t type = -1;
        const float d = PROJECTILE_Damage(p, &weapon, c.travel, type);
        EXPECT_TRUE(std::isfinite(d)) << c.what;
        EXPECT_FLOAT_EQ(d, c.expected) << c.what;
        EXPECT_EQ(type, 0) << c.what;
    }

    // Without falloff, or without a weapon, the full damage.
    ProjectileWeaponData weapon;
    // A travel of 500 is far past this range of 10 and would give 20 with falloff, so a result of
    // 100 shows that the falloff was skipped.
    weapon.fullDamageRange = 10.0f;
    int32_t type = 0;
    EXPECT_FLOAT_EQ(PROJECTILE_Damage(p, nullptr, 500.0f, type), 100.0f);
    p.falloff = 0;
    EXPECT_FLOAT_EQ(PROJECTILE_Damage(p, &weapon, 500.0f, type), 100.0f);
}

TEST(ProjectileDamage, TheAlternateTypeAppliesFromItsDistance) {
    LaunchTuning p{};
    p.damage = 10.0f;
    p.falloff = 1;
    p.damageType = 3;
    p.alternateDamageType = 8;
    ProjectileWeaponData weapon;
    weapon.fullDamageRange = 1000.0f;
    weapon.alternateTypeDistance = 400.0f;
    // The rows at 399 and 400 pin the boundary: the alternate type applies from the distance
    // itself, not just beyond it.
    const struct {
        float travel;
        int32_t type;
    } cases[] = {{399.0f, 3}, {400.0f, 8}, {900.0f, 8}};
    for (const auto& c : cases) {
        int32_t type = 0;
        PROJECTILE_Damage(p, &weapon, c.travel, type);
        EXPECT_EQ(type, c.type) << c.travel;
    }
    // No alternate type, or no distance: the projectile's own type.
    int32_t type = 0;
    p.alternateDamageType = 0;
    PROJECTILE_Damage(p, &weapon, 900.0f, type);
    EXPECT_EQ(type, 3);
    p.alternateDamageType = 8;
    // A distance of 0 switches the alternate type off; it does not mean that it applies from the
    // muzzle.
    weapon.alternateTypeDistance = 0.0f;
    PROJECTILE_Damage(p, &weapon, 900.0f, type);
    EXPECT_EQ(type, 3);
}

// These are globals because the query handler, weapon lookup and damage callback are plain
// functions with no room for a pointer to the fixture.
LaunchTuning g_projectile;
ProjectileWeaponData g_weapon;
std::vector<qel::DamageCallbackData> g_taken;

// The projectile answers its launch component.
uintptr_t AnswerLaunchComponent(Instance*, int32_t query) {
    return query == 59 ? reinterpret_cast<uintptr_t>(&g_projectile) : 0;
}
const ProjectileWeaponData* WeaponOf(const Instance*) { return &g_weapon; }
bool Record(Instance*, qel::DamageCallbackData* data) {
    // The data is copied, so the checks do not depend on how long the caller's object lives.
    g_taken.push_back(*data);
    return false;
}

// Sets up a projectile halfway through its weapon's range, a shooter and a target whose damage
// callback records each hit. The members are public because the change functions in the last test
// reach them from outside the class.
class ProjectileHit : public ::testing::Test {
protected:
    void SetUp() override {
        savedTime = gGT.gameTimeMs;
        gGT.gameTimeMs = 10000;
        g_taken.clear();
        g_projectile = LaunchTuning{};
        g_projectile.damage = 50.0f;
        g_projectile.minimumDamage = 10.0f;
        g_projectile.falloff = 1;
        g_projectile.damageType = 0;
        g_weapon = ProjectileWeaponData{};
        g_weapon.fullDamageRange = 100.0f;
        PROJECTILE_SetWeaponLookup(&WeaponOf);
        projectile.queryHandler = &AnswerLaunchComponent;
        projectile.serial = 1;
        shooter.serial = 2;
        target.serial = 3;
        projectile.familyData = &record;
        // The mark tells that familyData holds a LaunchedObject. Without it the projectile counts
        // as having no launched record and deals nothing.
        projectile.familyMarks = kFamilyMarkLaunched;
        record.shooter.Set(&shooter);
        record.bodyPosition = qel::Vector3(0.0f, 0.0f, 0.0f);
        record.currentPoint = qel::Vector3(30.0f, 40.0f, 0.0f);   // 50 units: half the range
        data.initial = data.maximum = 1000;
        target.health = &health;
        health.Init(&target, &data);
        health.m_damageCallback = &Record;
    }
    void TearDown() override {
        // The lookup is global, so it is cleared to keep later tests from reading this suite's
        // weapon.
        PROJECTILE_SetWeaponLookup(nullptr);
        gGT.gameTimeMs = savedTime;
    }

public:
    uint32_t savedTime = 0;
    Instance projectile, shooter, target;
    LaunchedObject record;
    qel::HealthComponent health;
    qel::HealthData data;
};

}  // namespace

TEST_F(ProjectileHit, TheTargetsHealthTakesTheScaledWholeDamageFromTheShooter) {
    record.damageScale = 2.0f;
    // Halfway through the range the damage is (50.5 + 10) / 2 = 30.25, cut to 30 and then doubled
    // to 60.
    g_projectile.damage = 50.5f;   // the mean 30.25 is truncated before the scale
    ApplyProjectileDamage(&projectile, &target);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].amount, 60);
    EXPECT_EQ(g_taken[0].source, &shooter);
    EXPECT_EQ(g_taken[0].second, &projectile);
    EXPECT_EQ(g_taken[0].kind, 2000u);

    // A weapon with no range deals the minimum, not NaN.
    g_taken.clear();
    gGT.gameTimeMs += 1000;   // past the repeat delay of the first hit
    g_weapon.fullDamageRange = 0.0f;
    record.damageScale = 1.0f;
    ApplyProjectileDamage(&projectile, &target);
    ASSERT_EQ(g_taken.size(), 1u);
    EXPECT_EQ(g_taken[0].amount, 10);
}

TEST_F(ProjectileHit, NothingIsDealtWithoutItsPartsOrWithNoDamageLeft) {
    struct Case {
        const char* what;
        void (*change)(ProjectileHit&);
    };
    // Each row removes one thing a hit needs. The second sets both damage values to 0, since a
    // minimum still at 10 would leave (0 + 10) / 2 = 5 to deal.
    const Case cases[] = {
        {"no-damage bit", [](ProjectileHit& t) { t.record.damageFlags = kLaunchNoDamage; }},
        {"no damage left", [](ProjectileHit&) { g_projectile.damage = g_projectile.minimumDamage = 0.0f; }},
        {"target without health", [](ProjectileHit& t) { t.target.health = nullptr; }},
        {"no launched record", [](ProjectileHit& t) { t.projectile.familyMarks = 0; }},
        {"no launch component", [](ProjectileHit& t) { t.projectile.queryHandler = nullptr; }},
    };
    for (const Case& c : cases) {
        // Run again for each row to put back what the previous one removed and to empty the list
        // of recorded hits.
        SetUp();
        c.change(*this);
        ApplyProjectileDamage(&projectile, &target);
        EXPECT_TRUE(g_taken.empty()) << c.what;
    }
    // A null projectile or target has to be tolerated; these calls pass by returning without a
    // crash.
    ApplyProjectileDamage(nullptr, &target);
    ApplyProjectileDamage(&projectile, nullptr);
}
