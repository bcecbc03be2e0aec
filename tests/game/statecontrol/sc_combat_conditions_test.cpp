// The combat conditions on a player with a weapon, point lists and two
// target instances: the status tests over the targeting flags and combat
// properties, the grip pair, the bearing and melee side of the target, the
// weapon counter and ammunition (a zero capacity never compares), the
// acting upper-body reset, the item busy test and the weapon reload.
#include "game/statecontrol/sc_combat_conditions.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "anim/anim_component.h"
#include "camera/camera_view.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/object_data.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_components.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "objects/small/engagement_object.h"
#include "net/network_manager.h"
#include "objects/family/family_queries.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"

using qel::Vector3;

namespace {

// Messages posted to the weapon and the companion, in posting order, as receiver, message number
// and data. The vector is a global, so SetUp empties it and the reload test empties it again
// before each reload it counts.
std::vector<std::pair<Instance*, std::pair<int32_t, uintptr_t>>> g_combatPosted;
uintptr_t RecordCombatPost(Instance* to, int32_t message, uintptr_t data) {
    g_combatPosted.push_back({to, {message, data}});
    return 0;
}

// One use record answers for both the weapon and the companion, because AnswerWeapon ignores which
// instance is asked. A test that changes a field here changes it for the pair. SetUp puts the
// record back to its defaults, so a test starts from zero and fills in just the fields it needs.
ItemUseData g_combatWeapon;
uintptr_t g_slotQuery314 = 0;
uintptr_t AnswerWeapon(Instance*, int32_t query) {
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&g_combatWeapon);
    return 0;
}
// Only query 314 gets the prepared answer and any other query gets 0, so a condition that asked a
// different question would read the item as not ready.
uintptr_t AnswerItemReady(Instance*, int32_t query) { return query == 314 ? g_slotQuery314 : 0; }

// Fixture for the tests below. It puts a weapon pair in inventory list 1, gives agent 1 the same
// owner as agent 0, and keeps two target instances that a test places through the point lists or
// the targeting data. Tests write straight into the player's tuning and state, then evaluate a
// condition by id on `agent` (agent 0) or `upper` (agent 1), through TestOn when the comparison
// code matters and through Literal when the operand is a number.
class CombatConditions : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        g_combatPosted.clear();
        g_combatWeapon = ItemUseData{};
        // The agent holds its tuning as const data. The tests need to write angles and limits into
        // it, such as gripAngle or carryLimits, hence the cast.
        data = const_cast<PlayerObjectData*>(agent->objectData);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(player->m_targeting, nullptr);
        ASSERT_NE(player->m_pointLists, nullptr);
        ASSERT_NE(player->m_inventory, nullptr);
        targeting = player->m_targeting;
        lists = player->m_pointLists;
        inventory = player->m_inventory;
        // The previous owner is kept so that TearDown can hand it back. With `instance` as owner,
        // conditions on agent 1 look at the same player as those on agent 0.
        m_savedUpperOwner = upper->owner;
        upper->owner = instance;
        target.serial = 31;
        other.serial = 32;
        weapon.serial = 33;
        companion.serial = 34;
        weapon.queryHandler = companion.queryHandler = &AnswerWeapon;
        weapon.messageHandler = companion.messageHandler = &RecordCombatPost;
        inventory->weaponList = 1;
        // One inventory entry carries both halves of the pair, the weapon first and the companion
        // second. The reload test relies on that order when it checks who is told first.
        ItemEntry entry;
        entry.first.Set(&weapon);
        entry.second.Set(&companion);
        inventory->lists[1].entries.Append(entry);
        // The list may already hold entries, so the current index is taken from the count after
        // the append instead of being set to 0.
        inventory->lists[1].current = inventory->lists[1].entries.Count() - 1;
        inventory->inUseList = 1;
    }
    void TearDown() override {
        // These pointers lead into m_upperValues, which belongs to the fixture object, so they
        // have to be dropped before the fixture goes away.
        for (int32_t id = 0; id < kLinkCount; ++id) upper->links[id].propertyValue = nullptr;
        for (int32_t i = 0; i < PlayerPointLists::kLists; ++i) lists->ClearChosen(i);
        targeting->flags = 0;
        targeting->linkedObject = qel::InstanceHandle{};
        targeting->overrideTarget = qel::InstanceHandle{};
        // Takes off just the last entry, the one SetUp appended. A test that adds entries to list
        // 1 must remove them itself, or this would drop the wrong one and leave the weapon pair
        // behind.
        inventory->lists[1].entries.Resize(inventory->lists[1].entries.Count() - 1);
        inventory->weaponList = -1;
        inventory->inUseList = -1;
        player->held.Set(nullptr);
        upper->owner = m_savedUpperOwner;
        PlayerActivities::TearDown();
    }

public:
    // The case tables' setters reach these through the fixture.
    using PlayerActivities::Bool;
    using PlayerConditions::player;
    // Sets list 5's chosen target, which conditions 334 and 335 read in the status test. Passing
    // null leaves the player without a target.
    void Aim(Instance* t) { lists->ChosenTarget(5)->Set(t); }
    // A bool property of agent 1.
    void UpperBool(int16_t id, bool value) {
        // A call takes a fresh slot and points the link at it, so the latest value for an id wins
        // and earlier slots stay behind unused. The array has 16 slots and the index is not
        // checked, which limits a test to 16 calls. The status test spends 9 of them: three cases
        // with three settings each.
        SCProperty& p = m_upperValues[m_upperUsed++];
        p = SCProperty{id, 2, value ? 1u : 0u};
        upper->links[id].propertyValue = &p;
    }
    // Condition `id` on `a` with a literal operand.
    bool Literal(Agent* a, int16_t id, int16_t operand, int16_t marker = 20, uint8_t flags = 0) {
        ++agent->stamp;
        ++upper->stamp;
        const SCCondition item{marker, id, operand, flags, 0};
        return a->links[id].condition(a, &a->links[id].scratch, &item);
    }

    PlayerObjectData* data = nullptr;
    PlayerTargeting* targeting = nullptr;
    PlayerPointLists* lists = nullptr;
    Inventory* inventory = nullptr;
    Instance target, other, weapon, companion;

private:
    Instance* m_savedUpperOwner = nullptr;
    SCProperty m_upperValues[16];
    int32_t m_upperUsed = 0;
};

// Runs one table of status conditions through a full off, on, off cycle. The comparison codes are
// 0 for off, 1 for on, 2 for went off and 3 for went on. A case supplies a setter, so flags,
// properties and handles on either agent can share the same checks.
TEST_F(CombatConditions, StatusConditionsFollowTheirFlagsAndPropertiesOnTheirAgents) {
    struct Case {
        const char* name;
        int16_t id;
        bool onUpper;
        void (*set)(CombatConditions*, bool);
    } cases[] = {
        {"264 both 254 and flag 12", 264, false,
         [](CombatConditions* f, bool on) {
             f->Bool(254, on);
             // Flag 12 is raised in the off setting too, so property 254 alone decides the
             // outcome. The flag word is cleared at the end of the case, which keeps this flag out
             // of the next one.
             f->targeting->SetFlag(12, true);
         }},
        {"269 flag 17", 269, true, [](CombatConditions* f, bool on) { f->targeting->SetFlag(17, on); }},
        {"271 flag 10", 271, false, [](CombatConditions* f, bool on) { f->targeting->SetFlag(10, on); }},
        {"285 flag 5", 285, true, [](CombatConditions* f, bool on) { f->targeting->SetFlag(5, on); }},
        {"287 flag 21", 287, false, [](CombatConditions* f, bool on) { f->targeting->SetFlag(21, on); }},
        {"288 flag 27", 288, true, [](CombatConditions* f, bool on) { f->targeting->SetFlag(27, on); }},
        {"296 flag 29", 296, false, [](CombatConditions* f, bool on) { f->targeting->SetFlag(29, on); }},
        {"272 agent 1's 270", 272, false, [](CombatConditions* f, bool on) { f->UpperBool(270, on); }},
        {"276 agent 1's 274", 276, false, [](CombatConditions* f, bool on) { f->UpperBool(274, on); }},
        {"270 agent 1's 267", 270, true, [](CombatConditions* f, bool on) { f->UpperBool(267, on); }},
        {"305 its own 292", 305, false, [](CombatConditions* f, bool on) { f->Bool(292, on); }},
        {"261 both 242", 261, true, [](CombatConditions* f, bool on) { f->Bool(242, on); }},
        {"275 both 273", 275, false, [](CombatConditions* f, bool on) { f->Bool(273, on); }},
        {"332 both 243", 332, true, [](CombatConditions* f, bool on) { f->Bool(243, on); }},
        {"298 a live override of a kind", 298, false,
         [](CombatConditions* f, bool on) { f->targeting->SetOverrideTarget(on ? &f->other : nullptr, 3); }},
        {"298 a live override without a kind is none", 298, false,
         [](CombatConditions* f, bool on) { f->targeting->SetOverrideTarget(&f->other, on ? 1 : 0); }},
        {"321 a held instance", 321, true, [](CombatConditions* f, bool on) { f->player->held.Set(on ? &f->other : nullptr); }},
        {"335 a current target", 335, false, [](CombatConditions* f, bool on) { f->Aim(on ? &f->target : nullptr); }},
        {"334 list 5's choice", 334, true, [](CombatConditions* f, bool on) { f->Aim(on ? &f->target : nullptr); }},
    };
    for (const Case& c : cases) {
        Agent* a = c.onUpper ? upper : agent;
        c.set(this, false);
        EXPECT_TRUE(TestOn(a, c.id, 0)) << c.name << ": off";
        EXPECT_FALSE(TestOn(a, c.id, 1)) << c.name;
        c.set(this, true);
        // The went-on check has to come first after the change. Once a test has seen the new
        // value, the same comparison is false, as the stays-on check shows two steps later. The
        // went-off check at the end depends on the same order.
        EXPECT_TRUE(TestOn(a, c.id, 3)) << c.name << ": went on";
        EXPECT_TRUE(TestOn(a, c.id, 1)) << c.name << ": on";
        EXPECT_FALSE(TestOn(a, c.id, 3)) << c.name << ": stays on";
        EXPECT_FALSE(TestOn(a, c.id, 1, kSCConditionNegate)) << c.name << ": negated";
        c.set(this, false);
        EXPECT_TRUE(TestOn(a, c.id, 2)) << c.name << ": went off";
        // Setters raise and lower single flags, but the case for 264 leaves flag 12 up. Clearing
        // the whole word gives the next case a known start.
        targeting->flags = 0;
    }
}

TEST_F(CombatConditions, TheFlaggedTargetCountsAsAbsentAndAgentOneReadsAgentZerosCondition260) {
    Aim(&target);
    // List 5 still holds the target here. The flag on the instance itself makes the condition read
    // it as absent, and clearing the flag in the next step makes the status go on without a new
    // choice being made.
    target.flags = 0x80000;
    EXPECT_TRUE(TestOn(agent, 335, 0)) << "a target flagged 0x80000 is no target";
    target.flags = 0;
    EXPECT_TRUE(TestOn(agent, 335, 3));
    // Agent 1's 260 is agent 0's latch over property 236.
    Bool(236, true);
    EXPECT_TRUE(TestOn(upper, 260, 1));
    Bool(236, false);
    EXPECT_TRUE(TestOn(upper, 260, 0));
    // Agent 1 reaches agent 0 through its link parent. With the link cut, both the off comparison
    // and the negated on comparison are false, so a missing parent is not the same as an off
    // status. The link is put back right after, since the rest of the fixture expects it.
    upper->SetLinkParent(nullptr);
    EXPECT_FALSE(TestOn(upper, 260, 0)) << "no link parent: false";
    EXPECT_FALSE(TestOn(upper, 260, 1, kSCConditionNegate));
    upper->SetLinkParent(agent);
}

// The codes run round the circle in steps of 45 degrees, from 1 at -y through 3 at -x and 5 at +y
// to 7 at +x, with the even codes on the diagonals. At 20 degrees to either side, neighbouring
// cones leave a gap of 5 degrees in which the answer is 0.
TEST_F(CombatConditions, GripDirectionsTakeTheFirstAxisWithinTheAngleInTheirTestOrder) {
    struct Case {
        // The vector need not have unit length; (1, -1, 0) is matched by its angle alone. For
        // (0.3, -1, 0) the angle to axis 1 is about 16.7 degrees, more than the 10 allowed, so the
        // code is 0. For (0.4, -1, 0) it is about 21.8 degrees to axis 1 and 23.2 to axis 8, both
        // inside 50, and the earlier test wins. A zero vector has no direction and gives 0.
        Vector3 local;
        float angle;
        int32_t code;
    } cases[] = {
        {{0.0f, -1.0f, 0.0f}, 20.0f, 1}, {{1.0f, 0.0f, 0.0f}, 20.0f, 7},  {{-1.0f, 0.0f, 0.0f}, 20.0f, 3},
        {{1.0f, -1.0f, 0.0f}, 20.0f, 8}, {{-1.0f, -1.0f, 0.0f}, 20.0f, 2}, {{1.0f, 1.0f, 0.0f}, 20.0f, 6},
        {{-1.0f, 1.0f, 0.0f}, 20.0f, 4}, {{0.0f, 1.0f, 0.0f}, 20.0f, 5},  {{0.3f, -1.0f, 0.0f}, 10.0f, 0},
        // Within 50 degrees of both 1 and 8: axis 1 is tested first.
        {{0.4f, -1.0f, 0.0f}, 50.0f, 1},
        {{0.0f, 0.0f, 0.0f}, 20.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerSC_GripDirection(c.local, c.angle), c.code) << c.local.x << " " << c.local.y << " " << c.angle;
    // Columns are the first direction, the second direction and the resulting pair code.
    // Directions and pair codes are separate numberings, so the 7 that comes from directions 1 and
    // 2 is not direction 7. Swapping 1 and 2 keeps the code. Two equal directions, a pair without
    // a code such as 4 and 5, and a direction of 0 all give 0.
    const int32_t pairs[][3] = {{1, 2, 7},  {2, 1, 7},  {1, 3, 8},  {1, 7, 4}, {8, 1, 5}, {2, 3, 10}, {7, 2, 11},
                                {2, 8, 12}, {3, 8, 13}, {7, 8, 9},  {1, 1, 0}, {4, 5, 0}, {0, 2, 0}};
    for (const auto& p : pairs) EXPECT_EQ(PlayerSC_GripPairCode(p[0], p[1]), p[2]) << p[0] << " " << p[1];
}

// Condition 265 turns the directions of the current target and the linked object into a pair code
// and compares that with a case number. Case numbers do not follow the codes in one row: code 0 is
// 214 and code 7 is 221, but 10 is 226, 11 is 224 and 12 is 225.
TEST_F(CombatConditions, TheGripPairConditionNeverReportsCode13) {
    data->gripAngle = 20.0f;
    // Without this flag the weapon counts as having no second grip and the condition stays at code
    // 0, whatever the two positions are.
    g_combatWeapon.flags = ItemUseData::kFlagCompanion;
    Aim(&target);
    targeting->linkedObject.Set(&other);
    struct Case {
        const char* name;
        Vector3 first, second;
        int16_t comparison;   // the one comparison that answers true; 0 for none
    } cases[] = {
        {"1 and 2 give 7", {0, -100, 0}, {-100, -100, 0}, 221},
        {"2 and 3 give 10", {-100, -100, 0}, {-100, 0, 0}, 226},
        {"2 and 7 give 11", {-100, -100, 0}, {100, 0, 0}, 224},
        {"2 and 8 give 12", {-100, -100, 0}, {100, -100, 0}, 225},
        {"3 and 8 give 13, which no comparison names", {-100, 0, 0}, {100, -100, 0}, 0},
        {"a direction between two axes gives 0", {38.3f, -92.4f, 0}, {-100, 0, 0}, 214},
    };
    for (const Case& c : cases) {
        // The positions serve directly as directions from the owner. (38.3, -92.4, 0) lies 22.5
        // degrees from both axis 1 and axis 8, outside the 20 set above, so that direction is 0
        // and the pair code is 0 as well.
        target.position = c.first;
        other.position = c.second;
        // The sweep goes one past the known range at both ends. For 213 and 227 the result is
        // false with and without negate, while for 214 to 226 negate flips it. With code 13 none
        // of the known cases match, so all of them are true when negated.
        for (int16_t comparison = 213; comparison <= 227; ++comparison) {
            EXPECT_EQ(TestOn(upper, 265, comparison), comparison == c.comparison) << c.name << " " << comparison;
            const bool known = comparison >= 214 && comparison <= 226;
            EXPECT_EQ(TestOn(upper, 265, comparison, kSCConditionNegate), known && comparison != c.comparison)
                << c.name << " negated " << comparison;
        }
    }
    // These two positions would give code 7 and case 221. Case 214 can therefore be true below
    // only because the weapon flag or the linked object is missing.
    target.position = Vector3(0, -100, 0);
    other.position = Vector3(-100, -100, 0);
    g_combatWeapon.flags = 0;
    EXPECT_TRUE(TestOn(upper, 265, 214)) << "a weapon without flag 0x40 gives code 0";
    g_combatWeapon.flags = ItemUseData::kFlagCompanion;
    targeting->linkedObject.Set(nullptr);
    EXPECT_TRUE(TestOn(upper, 265, 214)) << "a pair without its second target gives code 0";
}

// Checks the signed bearing of the target through conditions 280 to 283 and its side through 338.
// Zero degrees is along -y, positive angles turn towards +x and negative ones towards -x. Case 207
// is ahead, 208 the +x side and 209 the -x side.
TEST_F(CombatConditions, TheBearingAndTheMeleeSideOfTheTarget) {
    data->meleeAngle = 90.0f;
    Aim(&target);
    struct Case {
        const char* name;
        Vector3 position;
        // For (30, -100, 0) the angle is the arctangent of 0.3, about 16.699 degrees. For (-100,
        // 50, 0) the target is past the -x axis, 90 plus about 26.565 degrees, which makes
        // -116.565.
        float degrees;   // the bearing's signed angle
        int16_t side;
    } cases[] = {
        {"ahead", {0, -100, 0}, 0.0f, 207},
        {"to the +x side", {100, 0, 0}, 90.0f, 208},
        {"to the -x side", {-100, 0, 0}, -90.0f, 209},
        {"ahead and a little to +x", {30, -100, 0}, 16.699f, 207},
        {"behind to -x", {-100, 50, 0}, -116.565f, 209},
    };
    for (const Case& c : cases) {
        target.position = c.position;
        Vector3 d;
        ASSERT_TRUE(PlayerSC_TargetBearing(agent, d)) << c.name;
        const float magnitude = std::fabs(c.degrees);
        // Operands are whole degrees, so each bound is moved by one degree and then rounded back,
        // which leaves it strictly on the wanted side of the bearing. For -116.565 the upper bound
        // is -116 and the lower one -117. Conditions 280 and 281 compare the signed angle, while
        // 282 and 283 compare its size: at least 116 and at most 117 hold, at most 115 does not.
        EXPECT_TRUE(Literal(agent, 280, static_cast<int16_t>(std::floor(c.degrees + 1.0f)))) << c.name << ": at most";
        EXPECT_TRUE(Literal(agent, 281, static_cast<int16_t>(std::ceil(c.degrees - 1.0f)))) << c.name << ": at least";
        EXPECT_TRUE(Literal(agent, 282, static_cast<int16_t>(std::ceil(magnitude - 1.0f)))) << c.name;
        EXPECT_TRUE(Literal(agent, 283, static_cast<int16_t>(std::floor(magnitude + 1.0f)))) << c.name;
        EXPECT_FALSE(Literal(agent, 283, static_cast<int16_t>(std::floor(magnitude - 1.0f)))) << c.name;
        for (int16_t code = 207; code <= 209; ++code) {
            EXPECT_EQ(TestOn(agent, 338, code), code == c.side) << c.name << " " << code;
            // The side is the same on agent 1, and negate flips it for the three known cases. An
            // unknown case such as 210 is simply false.
            EXPECT_EQ(TestOn(upper, 338, code, kSCConditionNegate), code != c.side) << c.name << " " << code;
        }
        EXPECT_FALSE(TestOn(agent, 338, 210)) << "an unknown case";
    }
    // Without a target there is no bearing to compare. The result is false before negate is
    // applied, so a state cannot use the negated test to detect a missing target.
    Aim(nullptr);
    for (int16_t code = 207; code <= 209; ++code) {
        EXPECT_FALSE(TestOn(agent, 338, code, kSCConditionNegate)) << "no target: false even negated";
        EXPECT_FALSE(Literal(agent, 282, 0)) << "no target: no bearing";
    }
}

TEST_F(CombatConditions, TheTargetInReachBehindTheAimAndTheAimPointCones) {
    Aim(&target);
    // Property 178 limits the distance and 179 the height difference. At (0, -50, 60) the target
    // is only about 78 away, inside 100, but 60 up is more than 50 and the test fails. At (60,
    // -60, -50) the height is exactly the limit and still counts, and it may lie below the owner
    // as well as above.
    Float(178, 100.0f);
    Float(179, 50.0f);
    struct Case {
        Vector3 position;
        bool inReach;
    } reach[] = {{{0, -90, 40}, true}, {{60, -60, -50}, true}, {{0, -110, 0}, false}, {{0, -50, 60}, false}};
    for (const Case& c : reach) {
        target.position = c.position;
        EXPECT_EQ(TestOn(agent, 284, 0), c.inReach) << c.position.x << " " << c.position.y << " " << c.position.z;
    }
    // The aim forward is the aim frame's third row.
    player->aimFrame.m[2][0] = 0.0f;
    // The aim is set along -y, so a target at +y is behind it and one at -y is in front of it.
    player->aimFrame.m[2][1] = -1.0f;
    player->aimFrame.m[2][2] = 0.0f;
    target.position = Vector3(0, 100, 0);
    EXPECT_TRUE(TestOn(agent, 286, 0)) << "the target behind the aim";
    target.position = Vector3(0, -100, 0);
    EXPECT_FALSE(TestOn(agent, 286, 0));
    // Without a target the camera's third row decides.
    Aim(nullptr);
    // Two rows change together so that the matrix stays a rotation. The camera then looks along
    // +y, opposite to the aim along -y, and the condition holds just as it did for a target at +y.
    qel::Matrix4 alongY;   // right +x, down -z, forward +y
    alongY.m[1][1] = 0.0f;
    alongY.m[1][2] = -1.0f;
    alongY.m[2][1] = 1.0f;
    alongY.m[2][2] = 0.0f;
    SetDefaultCameraTransform(alongY);
    EXPECT_TRUE(TestOn(agent, 286, 0));
    // The default camera is shared state, so it goes back to identity before the remaining checks.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    // Cones of 30 degrees about the owner's first axis (+x).
    data->aimConeAngle = 30.0f;
    // (100, -100, 0) lies 45 degrees off +x and still counts as front with the setting at 30,
    // while (10, -100, 0), about 84 degrees off, is in neither cone. The setting is therefore not
    // a plain bound on the angle from +x. A zero aim point has no direction and is in neither
    // cone.
    struct Cone {
        Vector3 aim;
        bool front, back;
    } cones[] = {{{100, 0, 0}, true, false},  {{-100, 0, 0}, false, true}, {{100, -100, 0}, true, false},
                 {{10, -100, 0}, false, false}, {{0, 0, 0}, false, false}};
    for (const Cone& c : cones) {
        player->aimPoint = c.aim;
        EXPECT_EQ(PlayerSC_AimPointCone(agent, true), c.front) << c.aim.x << " " << c.aim.y;
        EXPECT_EQ(PlayerSC_AimPointCone(agent, false), c.back) << c.aim.x << " " << c.aim.y;
    }
    player->aimPoint = Vector3(-100, 0, 0);
    // A first reading that is true counts as went on, so no earlier off reading is needed here.
    // The same aim point leaves condition 273 on agent 1 off.
    EXPECT_TRUE(TestOn(agent, 278, 3)) << "the status of the back half went on";
    EXPECT_TRUE(TestOn(upper, 273, 0));
}

// Both pairs of numbers come to 75 percent, 3 of 4 and 6 of 8. Conditions 290 to 292 compare the
// counter itself and 293 to 295 its percentage of the capacity. Conditions 299 to 301 compare the
// loaded count and 302 to 304 its percentage of the clip size.
TEST_F(CombatConditions, WeaponCounterAndAmmoCompareOnlyLiteralsAndNeverAZeroCapacity) {
    g_combatWeapon.counter = 3;
    g_combatWeapon.capacity = 4;
    g_combatWeapon.loadedCount = 6;
    g_combatWeapon.clipSize = 8;
    struct Case {
        int16_t id;
        int16_t operand;
        bool result;
    } cases[] = {
        {290, 3, true},  {290, 2, false}, {291, 3, true},  {291, 4, false}, {292, 3, true},  {292, 2, false},
        {293, 75, true}, {293, 74, false}, {294, 75, true}, {294, 76, false}, {295, 75, true}, {295, 74, false},
        {299, 6, true},  {300, 7, false}, {301, 6, true},  {302, 75, true}, {303, 76, false}, {304, 75, true},
    };
    for (const Case& c : cases) {
        for (Agent* a : {agent, upper}) {
            if (c.id < 299 && a == upper) continue;   // the weapon counter is agent 0's
            EXPECT_EQ(Literal(a, c.id, c.operand), c.result) << c.id << " " << c.operand;
            EXPECT_EQ(Literal(a, c.id, c.operand, 20, kSCConditionNegate), !c.result) << c.id << " " << c.operand;
            // A tuning operand (or any kind but the literal) is refused.
            EXPECT_FALSE(Literal(a, c.id, 0, kSCConditionTuningMarker)) << c.id;
            // Negate is set here on purpose. A refused operand kind ends the test before negate is
            // applied, so the answer stays false instead of turning true.
            EXPECT_FALSE(Literal(a, c.id, c.operand, 0, kSCConditionNegate)) << c.id;
        }
    }
    // A percentage cannot be formed from a capacity of zero, so the six percentage conditions give
    // false with and without negate. Operand 0 is the one that would match if an empty weapon were
    // read as 0 percent.
    g_combatWeapon.capacity = 0;
    g_combatWeapon.clipSize = 0;
    for (int16_t id : {293, 294, 295, 302, 303, 304})
        for (uint8_t flags : {uint8_t(0), uint8_t(kSCConditionNegate)})
            EXPECT_FALSE(Literal(agent, id, 0, 20, flags)) << "zero capacity, " << id;
    EXPECT_TRUE(Literal(agent, 290, 3)) << "the plain counter needs no capacity";
    EXPECT_TRUE(Literal(agent, 299, 6));
    // Without a handler the weapon answers no query and there is no use record to read. As with a
    // zero capacity, negate does not turn this into true.
    weapon.queryHandler = nullptr;
    EXPECT_FALSE(Literal(agent, 290, 3, 20, kSCConditionNegate)) << "no weapon record";
    EXPECT_FALSE(Literal(agent, 299, 6, 20, kSCConditionNegate));
    weapon.queryHandler = &AnswerWeapon;
}

// The counter is full when its percentage of the capacity reaches the threshold: 8 of 10 meets 80,
// 7 of 10 is 70 and does not. Without counter flag 1 even 10 of 10 is not full. A threshold of 0
// is met by an empty counter, but not when the capacity is 0.
TEST_F(CombatConditions, TheFullCounterNeedsItsFlagAndACapacity) {
    struct Case {
        int32_t counter, capacity, threshold;
        uint32_t flags;
        bool full;
    } cases[] = {{8, 10, 80, 1, true}, {7, 10, 80, 1, false}, {10, 10, 80, 0, false}, {5, 0, 0, 1, false},
                 {0, 10, 0, 1, true}};
    for (const Case& c : cases) {
        g_combatWeapon.counter = c.counter;
        g_combatWeapon.capacity = c.capacity;
        g_combatWeapon.threshold = c.threshold;
        g_combatWeapon.counterFlags = c.flags;
        // The direct call passes no condition item, so the result has to come from the weapon
        // record alone. Condition 297 on agent 1 must then agree with it.
        EXPECT_EQ(PlayerSC_WeaponCounterFull(agent, nullptr), c.full) << c.counter << "/" << c.capacity;
        EXPECT_EQ(TestOn(upper, 297, 1), c.full) << c.counter << "/" << c.capacity;
    }
}

// Condition 355 is a test with an effect: evaluating it resets the upper body and the answer is
// true for any comparison or negate flag. A transition list that contains it changes the player's
// state just by being checked.
TEST_F(CombatConditions, TheUpperBodyResetActsWheneverItIsTested) {
    AnimComponent* saved = instance->anim;
    // A temporary animation component with two processors replaces the player's own for this test.
    // It is destroyed and the saved pointer restored before the checks that need no processor at
    // all.
    instance->anim = AnimComponent::Create(2, instance);
    AnimProcessor* processor = instance->anim->GetProcessor(1);
    ASSERT_NE(processor, nullptr);
    data->upperBodyDefaultAnimation = AnimRequestRecord{kAnimPlayEntry, 0xFFFF};
    for (uint8_t flags : {uint8_t(0), uint8_t(kSCConditionNegate)}) {
        // Every value starts away from its reset value, so an unchanged field would show up: rate
        // 0.5 and layer weight 0.25 must return to 1, mirroring must be off again, which is read
        // from the marker flag, and the mode word must go from 3 to 28. The second pass sets them
        // again to prove that negate does not stop the reset.
        processor->SetPlaybackRate(0.5f);
        processor->layerWeight = 0.25f;
        processor->SetMirrored(true);
        player->combatModeWord = 3;
        EXPECT_TRUE(TestOn(agent, 355, 7, flags));
        EXPECT_EQ(processor->GetPlaybackRate(), 1.0f);
        EXPECT_EQ(processor->layerWeight, 1.0f);
        EXPECT_EQ(processor->flags & kAnimProcessorUseMarkerB, 0u);
        EXPECT_EQ(player->combatModeWord, 28);
    }
    // The animation time against the operand x 100 (processor 0 is agent 0's).
    AnimProcessor* first = instance->anim->GetProcessor(0);
    // The time 250 is at least 2 x 100 but not 3 x 100.
    first->SetTime(250.0f);
    EXPECT_TRUE(Literal(agent, 289, 2));
    EXPECT_FALSE(Literal(agent, 289, 3));
    AnimComponent::Destroy(instance->anim);
    instance->anim = saved;
    // Operand 0 would accept a time of zero or more, so false here can only mean that there is no
    // processor to ask.
    EXPECT_FALSE(Literal(agent, 289, 0)) << "no processor";
    EXPECT_TRUE(TestOn(agent, 355, 0)) << "no processor: still acts on the mode word";
    EXPECT_TRUE(TestOn(agent, 358, 0, kSCConditionNegate));
}

// A reload tells the weapon first and its companion second, then leaves 0x80 as the only bit in
// the targeting flags. Message 389 is the plain reload and 390 the alternate one. The flags are
// cleared before each call so that the exact comparison shows nothing else was raised.
TEST_F(CombatConditions, TheReloadTellsTheWeaponAndItsCompanionTheRoundsOfItsType) {
    struct Case {
        const char* name;
        bool alternate;
        int32_t message;
    } cases[] = {{"plain", false, 389}, {"alternate", true, 390}};
    for (const Case& c : cases) {
        g_combatPosted.clear();
        targeting->flags = 0;
        player->DoWeaponReload(c.alternate);
        ASSERT_EQ(g_combatPosted.size(), 2u) << c.name;
        EXPECT_EQ(g_combatPosted[0].first, &weapon);
        EXPECT_EQ(g_combatPosted[1].first, &companion);
        for (const auto& p : g_combatPosted) {
            EXPECT_EQ(p.second.first, c.message) << c.name;
            EXPECT_EQ(p.second.second, 0u) << "a weapon that names no ammunition type sends no data";
        }
        EXPECT_EQ(targeting->flags, 0x80u) << c.name;
    }
    // The upper body's condition 306 is the plain reload, and acts whatever
    // its case.
    g_combatPosted.clear();
    targeting->flags = 0;
    // Like condition 355, this one acts when it is tested. The negated call with operand 0 still
    // returns true and still posts both messages.
    EXPECT_TRUE(Literal(upper, 306, 0, 20, kSCConditionNegate));
    ASSERT_EQ(g_combatPosted.size(), 2u);
    EXPECT_EQ(g_combatPosted[0].second.first, 389);
    EXPECT_EQ(targeting->flags, 0x80u);
    g_combatPosted.clear();
    targeting->flags = 0;
    // With no weapon list there is no current entry to tell. The reload then ends without a
    // message and without raising its flag, so nothing waits for a reload that never started.
    inventory->weaponList = -1;
    player->DoWeaponReload(false);
    EXPECT_TRUE(g_combatPosted.empty()) << "no weapon list: nothing";
    EXPECT_EQ(targeting->flags, 0u);
    inventory->weaponList = 1;
}

// The current item is busy while targeting flag 23 is set or while the delay counted from its
// family stamp is still running. The two causes are independent, and either one is enough.
TEST_F(CombatConditions, TheCurrentItemIsBusyWithFlag23OrWhileItsDelayRuns) {
    EXPECT_TRUE(PlayerSC_CurrentItemBusy(agent)) << "a weapon without a family record never shows its delay run out";
    ObjectData od;
    od.delay = 30.0f;   // 27 frames = 900 ms
    // The stamp is at 1000 ms, so a delay of 900 ms ends at 1900. At 1500 the item is still busy
    // and at 1934 it is free, unless flag 23 is set, which keeps it busy even then.
    FamilyStampRecord stamp{1000};
    weapon.objectData = &od;
    weapon.familyData = &stamp;
    InstanceExtraBlock extra{&weapon};
    weapon.extra = &extra;
    struct Case {
        uint32_t now;
        bool flag23;
        bool busy;
    } cases[] = {{1500, false, true}, {1934, false, false}, {1934, true, true}, {1500, true, true}};
    for (const Case& c : cases) {
        gGT.gameTimeMs = c.now;
        targeting->SetFlag(23, c.flag23);
        EXPECT_EQ(PlayerSC_CurrentItemBusy(agent), c.busy) << c.now << " " << c.flag23;
        EXPECT_EQ(TestOn(upper, 277, 1), c.busy) << c.now << " " << c.flag23;
    }
    targeting->ClearFlag(23);
    // No weapon at all is not busy, the opposite of a weapon whose records are missing, which was
    // busy at the start of the test.
    inventory->weaponList = -1;
    EXPECT_FALSE(PlayerSC_CurrentItemBusy(agent)) << "no current weapon";
    inventory->weaponList = 1;
    // The three records are locals while the weapon belongs to the fixture, so its pointers to
    // them are dropped before the test returns.
    weapon.extra = nullptr;
    weapon.familyData = nullptr;
    weapon.objectData = nullptr;
}

// The cooldown has elapsed once the gameplay tick is strictly past the deadline, so 1000 against
// 1000 is still waiting. The values are compared as plain unsigned numbers, with no allowance for
// the clock wrapping: tick 5 is before deadline 0xFFFFFFF0, although a signed difference would put
// it 21 ms after.
TEST_F(CombatConditions, TheUseCooldownRunsOnTheGameplayTickAsUnsigned) {
    struct Case {
        uint32_t deadline, tick;
        bool elapsed;
    } cases[] = {{1000, 1001, true}, {1000, 1000, false}, {1000, 999, false}, {0xFFFFFFF0u, 5, false}, {5, 0xFFFFFFF0u, true}};
    // The deadline is a global, so its old value is kept and written back at the end of the test.
    const uint32_t saved = g_playerUseDeadline;
    for (const Case& c : cases) {
        g_playerUseDeadline = c.deadline;
        gGT.gameplayTimeMs = c.tick;
        EXPECT_EQ(TestOn(agent, 315, 1), c.elapsed) << c.deadline << " " << c.tick;
        EXPECT_EQ(TestOn(agent, 315, 0), !c.elapsed) << c.deadline << " " << c.tick;
        EXPECT_EQ(TestOn(agent, 315, 1, kSCConditionNegate), !c.elapsed);
        EXPECT_FALSE(TestOn(agent, 315, 2)) << "another case";
    }
    gGT.gameplayTimeMs = 100;
    // Runs the activity that state 185 performs after it is entered. With the tick at 100 the new
    // deadline is 3600, which makes the cooldown 3500 ms.
    agent->links[185].activities[kSCAfterEnter](agent);
    EXPECT_EQ(g_playerUseDeadline, 3600u) << "the use state starts the cooldown";
    g_playerUseDeadline = saved;
}

// The operand of condition 344 is an inventory list number. List 1 is ready because it holds a
// weapon, even though the weapon answers 0 to query 314. List 4 is ready only when its current
// item answers that query with a value other than 0. Lists 5 and 40 have nothing to offer and stay
// false, and negate flips every result here.
TEST_F(CombatConditions, TheInventorySlotIsReadyWithAWeaponOrAReadyItem) {
    Instance item;
    item.serial = 35;
    item.queryHandler = &AnswerItemReady;
    ItemEntry entry;
    entry.first.Set(&item);
    inventory->lists[4].entries.Append(entry);
    inventory->lists[4].current = 0;
    struct Case {
        int16_t list;
        uintptr_t ready;
        bool result;
    } cases[] = {{1, 0, true}, {4, 0, false}, {4, 1, true}, {5, 1, false}, {40, 1, false}};
    for (const Case& c : cases) {
        g_slotQuery314 = c.ready;
        EXPECT_EQ(Literal(upper, 344, c.list, 0), c.result) << c.list;
        EXPECT_EQ(Literal(upper, 344, c.list, 0, kSCConditionNegate), !c.result) << c.list;
    }
    // The item is a local, so list 4 must not keep an entry for it. The prepared answer is a
    // global and goes back to 0 for the same reason of not reaching later tests.
    inventory->lists[4].entries.Resize(0);
    g_slotQuery314 = 0;
}

}  // namespace

namespace {

// While something is engaged, its item counts as owned if there is no item at all, if the player
// holds it, if its object data is among the kept entries, or if it is the current entry of an
// inventory list. With nothing engaged the answer is false.
TEST_F(CombatConditions, TheEngagedItemIsOwnedWhenItIsHeldKeptOrCurrent) {
    ASSERT_NE(player->m_engagement, nullptr);
    PlayerEngagement& engagement = *player->m_engagement;
    Instance lever, item, kept;
    lever.serial = 41;
    item.serial = 42;
    kept.serial = 43;
    // These two integers serve only as distinct addresses. The kept entry is a different instance
    // from the item, so a match has to come from equal object data pointers and not from the
    // instance.
    int32_t objectA = 0, objectB = 0;
    struct Case {
        const char* name;
        bool engaged;
        Instance* item;
        Instance* held;
        void* keptData;   // the object data of an item in the list without records
        int32_t currentList;   // a list whose current entry is the item; -1 none
        bool owned;
    } cases[] = {
        {"nothing engaged", false, nullptr, nullptr, nullptr, -1, false},
        {"engaged without an item", true, nullptr, nullptr, nullptr, -1, true},
        {"the item is held", true, &item, &item, nullptr, -1, true},
        {"the item's object is kept", true, &item, nullptr, &objectA, -1, true},
        {"another object is kept", true, &item, nullptr, &objectB, -1, false},
        {"the item is current in list 6", true, &item, nullptr, nullptr, 6, true},
        {"the item is nowhere", true, &item, nullptr, nullptr, -1, false},
    };
    item.objectData = &objectA;
    for (const Case& c : cases) {
        player->engagedObject = c.engaged ? &lever : nullptr;
        engagement.heldObject.Set(c.item);
        player->held.Set(c.held);
        kept.objectData = c.keptData;
        if (c.keptData != nullptr) {
            ItemEntry e;
            e.first.Set(&kept);
            inventory->lists[Inventory::kNoRecordList].entries.Append(e);
        }
        if (c.currentList >= 0) {
            ItemEntry e;
            e.first.Set(&item);
            inventory->lists[c.currentList].entries.Append(e);
            inventory->lists[c.currentList].current = 0;
        }
        EXPECT_EQ(PlayerSC_EngagedItemOwned(player), c.owned) << c.name;
        EXPECT_EQ(TestOn(agent, 311, 1), c.owned) << c.name;
        EXPECT_EQ(TestOn(agent, 311, 0), !c.owned) << c.name;
        // Comparison 0 asks for not owned and any other number behaves like 1, so comparison 5
        // with negate gives the opposite of owned.
        EXPECT_EQ(TestOn(agent, 311, 5, kSCConditionNegate), !c.owned) << c.name << ": any other case is owned";
        // Entries from one case would make the item owned in the next, so both kinds of list are
        // emptied at the end of each pass.
        inventory->lists[Inventory::kNoRecordList].entries.Resize(0);
        if (c.currentList >= 0) inventory->lists[c.currentList].entries.Resize(0);
    }
    engagement.heldObject.Set(nullptr);
    player->engagedObject = nullptr;
}

// With the owner at height 100, an engaged point at 654 is above the head and one at 653 is not,
// so the limit lies between 553 and 554 units over the owner's position.
TEST_F(CombatConditions, TheEngagedPointAboveTheHeadAndTheHeldInstancesAnswer) {
    Instance lever;
    lever.serial = 44;
    instance->position.z = 100.0f;
    struct Case {
        float z;
        bool above;
    } cases[] = {{654.0f, true}, {653.0f, false}, {100.0f, false}};
    player->engagedObject = &lever;
    for (const Case& c : cases) {
        lever.position.z = c.z;
        EXPECT_EQ(TestOn(agent, 312, 1), c.above) << c.z;
        EXPECT_EQ(TestOn(agent, 312, 0), !c.above) << c.z;
        EXPECT_EQ(TestOn(agent, 312, 1, kSCConditionNegate), !c.above) << c.z;
    }
    // With nothing engaged there is no height to compare, and both comparisons are false even when
    // negated.
    player->engagedObject = nullptr;
    for (int16_t comparison : {0, 1})
        for (uint8_t flags : {uint8_t(0), uint8_t(kSCConditionNegate)})
            EXPECT_FALSE(TestOn(agent, 312, comparison, flags)) << "nothing engaged";
    // 328: the held instance's answer to query 176.
    other.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 176 ? 1 : 0; };
    // Condition 328 reads any answer other than 0 as on. A held instance without a handler and an
    // empty hand both count as 0, so the off comparison is true for them. Only 0 and 1 are valid
    // comparisons; 2 is false, unlike the status conditions, where it means went off.
    player->held.Set(&other);
    EXPECT_TRUE(TestOn(upper, 328, 1));
    EXPECT_FALSE(TestOn(agent, 328, 0));
    other.queryHandler = nullptr;
    EXPECT_TRUE(TestOn(agent, 328, 0));
    player->held.Set(nullptr);
    EXPECT_TRUE(TestOn(agent, 328, 0)) << "nothing held answers nothing";
    EXPECT_FALSE(TestOn(agent, 328, 2)) << "another case";
}

}  // namespace

namespace {

// Condition 319 asks whether the carried body is lifted, which needs it slow enough, not spinning
// and clear of the ground. Condition 320 asks whether it is moving. Both read a real body in a
// small physics world that stands in for the global one during the test.
TEST_F(CombatConditions, TheCarriedBodyLiftsOnceItSettlesClearOfTheGround) {
    const MultibodyDesc desc{4, 4, 2, 4, 2, 1, 1};
    MultibodySystemImpl* world = MultibodySystem::Create(&desc);
    MultibodySystemImpl* savedWorld = gMultibodySystem;
    gMultibodySystem = world;
    Body* body = world->CreateBody();
    MassProperties mass;
    mass.InitSphere(5.0f, 20.0f);
    body->SetMassProperties(mass);
    Geometry* shape = world->CreateGeometry();
    shape->InitSphere(20.0f, Vector3());
    body->AddGeometry(shape);
    Instance crate;
    crate.serial = 45;
    crate.rigidBody = body;
    data->carryLimits[0] = 10.0f;   // horizontal speed at the hold point
    data->carryLimits[1] = 5.0f;    // its rise
    data->carryLimits[2] = 2.0f;    // the spin
    data->carryLimits[3] = 30.0f;   // how far clear of the ground
    player->m_engagement->gripVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // The sphere's radius of 20 counts towards the clearance: at height 40 its lower side is only
    // 20 up, less than the 30 required, while at 80 it is 60 up. At -80 it is clear as well, so
    // the gap is measured in either direction. Moving looks at horizontal speed only, with a limit
    // of 1: a drift of (0.5, 0.5, 0) is about 0.71 and too slow, and rising at 6 does not count.
    struct Case {
        const char* name;
        float z;
        Vector3 velocity, spin;
        bool lifted, moving;
    } cases[] = {
        {"still and high", 80.0f, {}, {}, true, false},
        {"still near the ground", 40.0f, {}, {}, false, false},
        {"far below the owner", -80.0f, {}, {}, true, false},
        {"sliding too fast", 80.0f, {12, 0, 0}, {}, false, true},
        {"rising too fast", 80.0f, {0, 0, 6}, {}, false, false},
        {"spinning too fast", 80.0f, {}, {0, 0, 3}, false, false},
        {"drifting slowly", 80.0f, {0.5f, 0.5f, 0}, {}, true, false},
        {"moving above unit speed", 80.0f, {3, 0, 0}, {}, true, true},
    };
    player->carried.Set(&crate);
    for (const Case& c : cases) {
        body->SetPosition(Vector3(0.0f, -50.0f, c.z));
        body->SetLinearVelocity(c.velocity);
        body->SetAngularVelocity(c.spin);
        EXPECT_EQ(TestOn(agent, 319, 1), c.lifted) << c.name;
        EXPECT_EQ(TestOn(agent, 319, 0), !c.lifted) << c.name;
        EXPECT_EQ(TestOn(agent, 320, 1), c.moving) << c.name;
        // Comparison 0 with negate must equal comparison 1, and a comparison outside those two is
        // false whether the body moves or not.
        EXPECT_EQ(TestOn(agent, 320, 0, kSCConditionNegate), c.moving) << c.name;
        EXPECT_FALSE(TestOn(agent, 320, 4)) << c.name << ": another case";
    }
    player->carried.Set(nullptr);
    // The two conditions treat an empty hand differently. Condition 319 is true, so a state
    // waiting for the lift is not held up, while 320 is false for both comparisons.
    EXPECT_TRUE(TestOn(agent, 319, 1)) << "nothing carried counts as lifted";
    EXPECT_FALSE(TestOn(agent, 320, 1)) << "nothing carried does not move";
    EXPECT_FALSE(TestOn(agent, 320, 0));
    // On the partner's replica both are false.
    player->carried.Set(&crate);
    InstanceNetworkController remote;
    CreateNetworkManager()->SetSession(true, false, 1);
    // The controller marks the player as driven from the other side of the session. Height 80 with
    // speed 3 was both lifted and moving in the table above, so false here comes from the remote
    // control alone.
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    body->SetPosition(Vector3(0.0f, -50.0f, 80.0f));
    body->SetLinearVelocity(Vector3(3, 0, 0));
    EXPECT_FALSE(TestOn(agent, 319, 1));
    EXPECT_FALSE(TestOn(agent, 320, 1));
    // The controller is a local, so the player lets go of it first. The crate gives up its body
    // before the world that owns the body is destroyed, and the global world is put back last.
    instance->netController = nullptr;
    DestroyNetworkManager();
    player->carried.Set(nullptr);
    crate.rigidBody = nullptr;
    MultibodySystem::Destroy(world);
    gMultibodySystem = savedWorld;
}

}  // namespace

namespace {

TEST_F(CombatConditions, TheWeaponAndAimPropertyStatusesAndListSixsPick) {
    // 266: this agent's 260, else 261 of either agent with a weapon flagged 0x200.
    struct Case {
        const char* name;
        bool p260, p261;
        uint32_t weaponFlags;
        bool result;
    } cases[] = {{"260 alone", true, false, 0, true},
                 {"261 without the weapon flag", false, true, 0, false},
                 {"261 with the weapon flag", false, true, 0x200, true},
                 {"neither", false, false, 0x200, false}};
    for (const Case& c : cases) {
        Bool(260, c.p260);
        // Property 261 is set on agent 1 while the condition is tested on agent 0, which shows
        // that it is read from either agent. Property 260 counts without any weapon flag.
        UpperBool(261, c.p261);
        g_combatWeapon.flags = c.weaponFlags;
        EXPECT_EQ(TestOn(agent, 266, 1), c.result) << c.name;
    }
    UpperBool(280, true);
    EXPECT_TRUE(TestOn(agent, 279, 1)) << "280 read from either agent";
    // 353: the aim stick's length in percent, at least the operand.
    player->aimAxisY = 0.6f;
    EXPECT_TRUE(Literal(agent, 353, 59));
    EXPECT_FALSE(Literal(upper, 353, 61));
    player->aimAxisY = 0.0f;
}

}  // namespace

namespace {

// Condition 314 compares the player's facing with an orientation of the engagement record. Kind 1
// uses the first orientation, kinds 2 and 3 the second, and an attached record passes without
// looking at either. With nothing engaged both comparisons are false.
TEST_F(CombatConditions, TheEngagementAngleHoldsUnlessTheRecordIsAttached) {
    PlayerEngagement& engagement = *player->m_engagement;
    Instance lever;
    lever.serial = 46;
    player->engagedObject = &lever;
    engagement.angleLimit = 30.0f;
    // Builds a turn about the z axis. A quaternion holds the sine and cosine of half the angle,
    // hence the factor 0.5 after the change from degrees to radians.
    const auto yaw = [](float degrees) {
        const float half = degrees * 0.0174532924f * 0.5f;
        return qel::Quat{0.0f, 0.0f, std::sin(half), std::cos(half)};
    };
    struct Case {
        const char* name;
        uint8_t attached;
        int32_t kind;
        float first, second, facing;   // degrees
        bool ok;
    } cases[] = {
        {"attached needs no facing", 1, 0, 90.0f, 90.0f, 0.0f, true},
        {"within the limit of the first", 0, 1, 20.0f, 90.0f, 0.0f, true},
        {"past the limit of the first", 0, 1, 40.0f, 0.0f, 0.0f, false},
        {"kind 2 takes the second", 0, 2, 90.0f, 10.0f, 0.0f, true},
        {"kind 3 takes the second", 0, 3, 0.0f, -50.0f, 0.0f, false},
        {"across the half turn", 0, 1, 170.0f, 0.0f, -170.0f, true},
    };
    for (const Case& c : cases) {
        engagement.recordAttached = c.attached;
        engagement.recordKind = c.kind;
        engagement.orientation = yaw(c.first);
        engagement.secondOrientation = yaw(c.second);
        instance->rotation.z = c.facing * 0.0174532924f;
        EXPECT_EQ(TestOn(agent, 314, 1), c.ok) << c.name;
        EXPECT_EQ(TestOn(agent, 314, 0), !c.ok) << c.name;
        EXPECT_EQ(TestOn(agent, 314, 1, kSCConditionNegate), !c.ok) << c.name;
    }
    player->engagedObject = nullptr;
    for (int16_t comparison : {0, 1}) EXPECT_FALSE(TestOn(agent, 314, comparison)) << "nothing engaged";
    engagement.recordKind = 0;
    engagement.orientation = qel::kQuatIdentity;
    engagement.secondOrientation = qel::kQuatIdentity;
    instance->rotation.z = 0.0f;
}

}  // namespace

namespace {

const int32_t g_firstIds[] = {4, 9};
const int32_t g_secondIds[] = {12};
// The counts and id pointers are filled in by the test below. Slots it does not fill stay zero,
// because the object is a global.
InstanceIdLists g_idLists;
uintptr_t AnswerIdLists(Instance*, int32_t query) {
    return query == kInstanceQueryIdLists ? reinterpret_cast<uintptr_t>(&g_idLists) : 0;
}

// Bits 0x70 of the player's flags choose which id list of the instance is searched. With none set
// it is the first list, holding 4 and 9, and with 0x10 the second, holding 12. With 0x40 the id 4
// is refused, so the first list is no longer the one in use.
TEST_F(CombatConditions, TheHeldAndEngagedInstancesAcceptTheIdsOfTheirList) {
    g_idLists.count[0] = 2;
    g_idLists.ids[0] = g_firstIds;
    g_idLists.count[1] = 1;
    g_idLists.ids[1] = g_secondIds;
    other.queryHandler = &AnswerIdLists;
    // The same instance is held and engaged, which lets conditions 330 and 331 share one table.
    player->held.Set(&other);
    player->engagedObject = &other;
    const uint32_t savedFlags = player->m_flags;
    struct Case {
        uint32_t flags;
        int16_t id;
        bool accepted;
    } cases[] = {{0, 4, true}, {0, 9, true}, {0, 12, false}, {0x10, 12, true}, {0x40, 4, false}, {0, 5, false}};
    for (const Case& c : cases) {
        // Only the three selecting bits are replaced; the player's other flags keep their saved
        // values.
        player->m_flags = (savedFlags & ~0x70u) | c.flags;
        EXPECT_EQ(Literal(agent, 330, c.id, 0), c.accepted) << c.flags << " " << c.id;
        EXPECT_EQ(Literal(upper, 330, c.id, 0, kSCConditionNegate), !c.accepted) << c.flags << " " << c.id;
        EXPECT_EQ(Literal(agent, 331, c.id, 0), c.accepted) << c.flags << " " << c.id;
    }
    player->m_flags = savedFlags;
    // An instance without id lists accepts nothing, and negate turns that into true. Without any
    // instance the result is false before negate is applied, so the two situations can be told
    // apart.
    other.queryHandler = nullptr;
    EXPECT_TRUE(Literal(agent, 330, 4, 0, kSCConditionNegate)) << "no id list: not listed, then negated";
    player->held.Set(nullptr);
    player->engagedObject = nullptr;
    EXPECT_FALSE(Literal(agent, 330, 4, 0, kSCConditionNegate)) << "nothing held: false";
    EXPECT_FALSE(Literal(agent, 331, 4, 0, kSCConditionNegate)) << "nothing engaged: false";
}

}  // namespace

namespace {

int32_t g_list6Health[3] = {};
Instance* g_list6Targets[3] = {};
// Query 30 asks for health. The instance is looked up among the three targets and answered from
// the slot with the same index, so a test can change one target's health without touching the
// others.
uintptr_t AnswerList6Health(Instance* instance, int32_t query) {
    if (query != 30) return 0;
    for (int32_t i = 0; i < 3; ++i)
        if (instance == g_list6Targets[i]) return static_cast<uintptr_t>(g_list6Health[i]);
    return 0;
}

// Condition 336 has two rules. Without lock-on the current target must be the very instance that
// list 6 picks. Under lock-on it is enough that list 6 holds the target, has it in sight and finds
// it alive and targetable, even if the list would pick another.
TEST_F(CombatConditions, ListSixsTargetStaysValidUnderLockOnAndIsItsPickOtherwise) {
    // List 6 gets one group without rules, so its nodes count as in sight
    // (a list without a definition keeps them in its out group).
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPlayer;
    spec.playerData = datagen::PlayerDataSpec{};
    datagen::PlayerDataSpec::PointListSpec six;
    six.list = 6;
    six.groups.push_back({{}, {}});
    spec.playerData->pointLists = {six};
    datagen::SectionLayout layout;
    datagen::LayoutObjectDefinition(layout, spec);
    SCTestData objectData;
    objectData.Place(layout, 0);
    ObjectTrackerEntry object;
    object.objectData = objectData.Block();
    object.dataSize = objectData.Size();
    object.name = "listsixplayer";
    Instance stranger;
    stranger.serial = 35;
    // The cleanup is a destructor because a failed ASSERT returns from the test at once. It is
    // declared after the stranger, the object entry and its data, so it runs before they are
    // destroyed. Nodes are removed first, then the player's own object is put back and the lists
    // are rebuilt from it.
    struct Restore {
        Instance* instance;
        const ObjectTrackerEntry* object;
        PlayerPointLists* lists;
        ~Restore() {
            for (Instance*& t : g_list6Targets) {
                if (t != nullptr) lists->RemoveInstance(t);
                t = nullptr;
            }
            instance->object = object;
            lists->Init(instance);
        }
    } restore{instance, instance->object, lists};
    // Init builds the lists from the definition of the instance's object, so the prepared object
    // has to be in place before it runs.
    instance->object = &object;
    lists->owner.Set(instance);
    lists->Init(instance);
    g_list6Targets[0] = &target;
    g_list6Targets[1] = &other;
    g_list6Targets[2] = &stranger;
    for (Instance* t : g_list6Targets) t->queryHandler = &AnswerList6Health;
    // Health is set before the nodes are added, since a node that reports none would land in the
    // out group and could not be picked.
    for (int32_t& h : g_list6Health) h = 1;   // a node without health joins the out group
    // Only the target and the other instance are added. The stranger has a handler and health but
    // no node, which makes it the target that list 6 does not hold.
    ASSERT_NE(lists->lists[6].AddNode(player, &target, 1u << 6, 0), nullptr);
    ASSERT_NE(lists->lists[6].AddNode(player, &other, 1u << 6, 0), nullptr);

    // Says where the condition finds its current target: list 6 itself when no flag is set, the
    // forced target, or the choice of list 0 under lock-on.
    enum class Via { kList6, kForced, kLockOn };
    struct Case {
        const char* name;
        Via via;                // where the kind-6 target comes from
        Instance* current;
        Instance* picked;       // list 6's choice
        uint32_t currentFlags;
        int32_t health;
        bool result;
    } cases[] = {
        {"free: list 6's own pick", Via::kList6, &target, &target, 0, 1, true},
        {"free: forced target is the pick", Via::kForced, &target, &target, 0, 1, true},
        {"free: forced target, list 6 picks another", Via::kForced, &target, &other, 0, 1, false},
        {"free: forced target list 6 does not hold", Via::kForced, &stranger, &target, 0, 1, false},
        {"free: unusable target", Via::kList6, &target, &target, 0x80000, 1, false},
        {"locked: valid in list 6 though it picks another", Via::kLockOn, &target, &other, 0, 1, true},
        {"locked: list 6 does not hold it", Via::kLockOn, &stranger, &target, 0, 1, false},
        {"locked: no health left", Via::kLockOn, &target, &other, 0, 0, false},
        {"locked: untargetable", Via::kLockOn, &target, &other, 1u << 21, 1, false},
        {"locked: unusable", Via::kLockOn, &target, &target, 0x80000, 1, false},
        {"locked: no lock-on target", Via::kLockOn, nullptr, &target, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t& h : g_list6Health) h = 1;
        // Clearing the flags is enough to retire a forced target of an earlier case, since the
        // handle is used only together with its flag. List 0's choice is cleared as well, before
        // the new one is set.
        targeting->flags = 0;
        lists->ClearChosen(0);
        lists->ChooseInstance(6, c.picked);
        // Confirms the starting point of the case. If list 6 picked something else, the results
        // below would say nothing about the rule being tested.
        ASSERT_EQ(lists->PickTarget(6), c.picked);
        switch (c.via) {
            case Via::kList6: break;
            case Via::kForced:
                targeting->SetFlag(targeting_flag::kForcedTarget);
                targeting->forcedTarget.Set(c.current);
                break;
            case Via::kLockOn:
                targeting->SetFlag(targeting_flag::kLockOnList0);
                lists->ChosenTarget(0)->Set(c.current);
                break;
        }
        if (c.current != nullptr) {
            c.current->flags = c.currentFlags;
            // Finds the health slot of the current target: 0 for the target, 1 for the other
            // instance and 2 for the stranger, the same order as g_list6Targets.
            g_list6Health[c.current == &target ? 0 : c.current == &other ? 1 : 2] = c.health;
        }
        EXPECT_EQ(TestOn(agent, 336, 1), c.result);
        EXPECT_EQ(TestOn(upper, 336, 1), c.result) << "on agent 1";
        EXPECT_NE(TestOn(agent, 336, 0), c.result) << "negated";
        if (c.current != nullptr) c.current->flags = 0;
    }
    // Without point lists the test is false.
    targeting->flags = 0;
    // The condition is first shown to be true, so the false result that follows can only come from
    // taking the point lists away. The pointer is put back right after the two checks.
    lists->ChooseInstance(6, &target);
    ASSERT_TRUE(TestOn(agent, 336, 1));
    player->m_pointLists = nullptr;
    EXPECT_FALSE(TestOn(agent, 336, 1));
    EXPECT_TRUE(TestOn(agent, 336, 0));
    player->m_pointLists = lists;
    targeting->forcedTarget.Set(nullptr);
    for (Instance* t : g_list6Targets) t->queryHandler = nullptr;
}

}  // namespace

TEST_F(CombatConditions, TheStateWordTheEngagementsReachTheHeldFlagAndTheGearsRange) {
    // 308: bit 0x10 of the state-flag word; comparison and negate not read.
    player->stateFlags = 0x10;
    EXPECT_TRUE(TestOn(agent, 308, 0));
    EXPECT_TRUE(TestOn(agent, 308, 7, kSCConditionNegate));
    // The value 0x2000F has the four lowest bits and a high one set but not 0x10, so a test with
    // too wide a mask would fail here.
    player->stateFlags = 0x2000F;
    EXPECT_FALSE(TestOn(agent, 308, 1));
    player->stateFlags = 0;

    // 313: ready, or within the engaged object's interaction radius of the
    // engagement point (horizontal unless the player's flags 0x30 are set).
    struct EngagementBlob {
        EngagementRecord record;
    };
    auto* blob = static_cast<EngagementBlob*>(qel::GetDefaultAllocator()->Alloc(sizeof(EngagementBlob), qel::kMemTagMisc));
    *blob = EngagementBlob{};
    blob->record.interactionRadius = 50.0f;
    blob->record.familyId = kFamilyEngagement;
    blob->record.tag = kObjectDataTag;
    ObjectTrackerEntry entry;
    entry.objectData = blob;
    entry.dataSize = sizeof *blob;
    Instance engaged;
    engaged.serial = 35;
    engaged.object = &entry;
    engaged.objectData = blob;
    PlayerEngagement* engagement = player->m_engagement;
    ASSERT_NE(engagement, nullptr);
    instance->position = Vector3(0.0f, 0.0f, 0.0f);
    // Distances are measured against the radius of 50. (30, 30, 0) is about 42.4 away and inside,
    // while (40, 30, 0) is exactly 50 and already outside. At (30, 0, 400) the horizontal distance
    // is 30, but with 0x20 set the height joins in and makes it about 401.
    struct Case {
        const char* name;
        bool engagedSet;
        uint8_t ready;
        Vector3 point;
        uint32_t playerFlags;
        bool expected;
    } cases[] = {
        {"nothing engaged", false, 1, Vector3(0, 0, 0), 0, false},
        {"ready from afar", true, 1, Vector3(900, 0, 0), 0, true},
        {"within reach", true, 0, Vector3(30, 30, 0), 0, true},
        {"just outside", true, 0, Vector3(40, 30, 0), 0, false},
        {"height ignored", true, 0, Vector3(30, 0, 400), 0, true},
        {"height counts with 0x30", true, 0, Vector3(30, 0, 400), 0x20, false},
    };
    const uint32_t savedFlags = player->m_flags;
    for (const Case& c : cases) {
        player->engagedObject = c.engagedSet ? &engaged : nullptr;
        engagement->ready = c.ready;
        engagement->worldPoint = qel::Vector4(c.point.x, c.point.y, c.point.z, 1.0f);
        player->m_flags = (savedFlags & ~0x30u) | c.playerFlags;
        EXPECT_EQ(Literal(agent, 313, 1), c.expected) << c.name;
        // With nothing engaged the test is simply false and can be inverted, so comparison 0 and
        // negate both give true. Conditions 312 and 314 differ in this: they stay false for both
        // comparisons when nothing is engaged.
        EXPECT_EQ(Literal(agent, 313, 0), !c.expected) << c.name << ": case 0 inverts";
        EXPECT_EQ(Literal(agent, 313, 1, 20, kSCConditionNegate), !c.expected) << c.name << ": negated";
    }
    player->m_flags = savedFlags;
    player->engagedObject = nullptr;
    engagement->ready = 0;

    // 322/323: the held instance's object-data flag byte, on both agents.
    auto* data322 = static_cast<ObjectData*>(qel::GetDefaultAllocator()->Alloc(sizeof(ObjectData), qel::kMemTagMisc));
    *data322 = ObjectData{};
    ObjectTrackerEntry heldEntry;
    heldEntry.objectData = data322;
    heldEntry.dataSize = sizeof *data322;
    other.object = &heldEntry;
    other.objectData = data322;
    for (Agent* a : {agent, upper}) {
        for (int16_t id : {int16_t{322}, int16_t{323}}) {
            player->held.Set(nullptr);
            EXPECT_FALSE(Literal(a, id, 1)) << id << ": nothing held";
            EXPECT_TRUE(Literal(a, id, 0)) << id << ": case 0 is the negation of the whole test";
            player->held.Set(&other);
            data322->flags = 0;
            EXPECT_TRUE(Literal(a, id, 0)) << id;
            EXPECT_FALSE(Literal(a, id, 1)) << id;
            data322->flags = 0x4;
            EXPECT_TRUE(Literal(a, id, 1)) << id;
            EXPECT_FALSE(Literal(a, id, 1, 20, kSCConditionNegate)) << id;
            EXPECT_FALSE(Literal(a, id, 2)) << id << ": other cases false";
            // A record cut before its flag byte is not read.
            heldEntry.dataSize = 4;
            EXPECT_FALSE(Literal(a, id, 1)) << id << ": short data";
            heldEntry.dataSize = sizeof *data322;
        }
    }
    // The held handle and the fixture's instance let go of the data before it is freed at the end
    // of the test.
    player->held.Set(nullptr);
    other.object = nullptr;
    other.objectData = nullptr;

    // 333: the eighth targeting word, as a status on both agents.
    for (Agent* a : {agent, upper}) {
        // Any value other than 0 counts as on, here 5. Both agents pass through the whole cycle,
        // and the word is back at 0 when the second one starts.
        targeting->frameWords[7] = 0;
        EXPECT_TRUE(TestOn(a, 333, 0));
        targeting->frameWords[7] = 5;
        EXPECT_TRUE(TestOn(a, 333, 3));
        EXPECT_TRUE(TestOn(a, 333, 1));
        targeting->frameWords[7] = 0;
        EXPECT_TRUE(TestOn(a, 333, 2));
    }
    qel::GetDefaultAllocator()->Free(blob);
    qel::GetDefaultAllocator()->Free(data322);
}

// The item in list 3 is in range when the grapple aim point lies within its launch range of a
// point at the owner's interaction height, which is 100 above the position here.
TEST_F(CombatConditions, TheGearRangeTestMeasuresFromTheOwnersInteractionHeightWithinTheLaunchRange) {
    // The launch record follows the object record in the same block, so one data size covers both.
    // Shortening that size to the first record puts the launch record outside the data.
    struct GearBlob {
        GearObjectRecord record;
        GearLaunchRecord launch;
    };
    auto* blob = static_cast<GearBlob*>(qel::GetDefaultAllocator()->Alloc(sizeof(GearBlob), qel::kMemTagMisc));
    std::memset(static_cast<void*>(blob), 0, sizeof *blob);
    blob->launch.range[0][1] = 200.0f;
    // The reference is stored as an offset into the arena instead of a pointer, so the block has
    // to come from the engine's allocator and could not be a local.
    blob->record.launch = qel::Ref32<GearLaunchRecord>::FromOffset(qel::ArenaOffsetOf(&blob->launch));
    ObjectTrackerEntry entry;
    entry.objectData = blob;
    entry.dataSize = sizeof *blob;
    Instance gear;
    gear.serial = 36;
    gear.object = &entry;
    gear.objectData = blob;
    ItemEntry item;
    item.first.Set(&gear);
    instance->position = Vector3(0.0f, 0.0f, 0.0f);
    // At (120, 150, 100) the distance is about 192, inside the range of 200, and at (130, 160,
    // 100) about 206. At height 310 it is 210 straight up, so height is part of the distance.
    struct Case {
        const char* name;
        bool listed;
        Vector3 aim;
        uint32_t dataSize;
        bool expected;
    } cases[] = {
        {"no item in list 3", false, Vector3(0, 0, 100), sizeof(GearBlob), false},
        {"at the interaction height", true, Vector3(0, 0, 100), sizeof(GearBlob), true},
        {"within the range", true, Vector3(120, 150, 100), sizeof(GearBlob), true},
        {"past the range", true, Vector3(130, 160, 100), sizeof(GearBlob), false},
        {"the height counts", true, Vector3(0, 0, 310), sizeof(GearBlob), false},
        {"a launch record past the data", true, Vector3(0, 0, 100), sizeof(GearObjectRecord), false},
    };
    for (const Case& c : cases) {
        inventory->lists[3].entries.Resize(0);
        if (c.listed) {
            inventory->lists[3].entries.Append(item);
            inventory->lists[3].current = 0;
        }
        entry.dataSize = c.dataSize;
        player->m_grappleAimPoint = c.aim;
        EXPECT_EQ(targeting->ItemRangeTest(), c.expected) << c.name;
        EXPECT_EQ(TestOn(upper, 274, 1), c.expected) << c.name << ": as the status";
    }
    // List 3 lets go of the gear and has no current entry before the block behind the gear is
    // freed.
    inventory->lists[3].entries.Resize(0);
    inventory->lists[3].current = -1;
    qel::GetDefaultAllocator()->Free(blob);
}

// Property 242 is on throughout, so condition 261 would be true. Standing on markup whose owner
// has component 7 turns it off for both agents. An owner without that component, markup without an
// owner and no support at all leave it true.
TEST_F(CombatConditions, TheBothAgentsPropertyStatusesAreFalseOnMarkupWhoseOwnerCarriesAttachment7) {
    // The function is called directly with this item, and the id in it selects the property to
    // read: 261 leads to property 242.
    const SCCondition kItem261{20, 261, 0, 0, 0};
    MarkupItem support;
    Instance owner;
    owner.serial = 37;
    support.owner = &owner;
    Bool(242, true);
    player->m_support = &support;
    EXPECT_TRUE(PlayerSC_BothPropertyById(agent, &kItem261)) << "an owner without attachment 7";
    int32_t marker = 0;
    // Only the presence of component 7 matters, so the address of a local integer is enough. It is
    // removed from the map, and the owner's extra data freed, before both locals go away.
    INSTANCE_StoreComponentInMap(&owner, 7, &marker);
    EXPECT_FALSE(PlayerSC_BothPropertyById(agent, &kItem261));
    EXPECT_FALSE(PlayerSC_BothPropertyById(upper, &kItem261));
    support.owner = nullptr;
    EXPECT_TRUE(PlayerSC_BothPropertyById(agent, &kItem261)) << "unit markup has no owner";
    player->m_support = nullptr;
    EXPECT_TRUE(PlayerSC_BothPropertyById(agent, &kItem261));
    INSTANCE_RemoveComponentFromMap(&owner, 7);
    INSTANCE_FreeAuxData(&owner);
}
