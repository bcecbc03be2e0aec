// The combat conditions on targets: the status tests over the targeting
// flags and the combat properties, the grip pair of the current target, its
// bearing and reach, whether it lies behind the aim, the melee side code and
// the aim-point cones.
#include "game/statecontrol/sc_combat_conditions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera_view.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_engagement_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "objects/family/family_queries.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

// Answers yes-or-no questions about an agent's combat state for the state control, from targeting
// flags, SC properties, the inventory and the geometry between owner, target and aim point. Small
// status tests take an agent and an item, and the CombatStatus template turns them into condition
// functions that hand the work to SCCondTest_DeferStatusCheck. Measured conditions (grip pair,
// bearing, reach, melee side) compute a value once, keep it in the condition scratch and then
// compare it with what the item asks for. Most of them start at PlayerSC_CurrentTarget, and
// missing data such as no player, target or weapon generally gives false, zero or a "no
// measurement" value.
constexpr int32_t kCombatTargetKindCurrent = 5;
constexpr int32_t kCombatPointList6 = 6;
constexpr float kCombatDegreesPerRadian = 57.29578f;
constexpr float kCombatRadiansPerDegree = 0.0174532924f;
constexpr uint32_t kCombatWeaponFlagDual = 0x40;
constexpr uint32_t kCombatCurrentWeaponFlagAlternate = 0x200;
constexpr int32_t kCombatPropertyReach = 178, kCombatPropertyHeight = 179;

// Null both without a player and without targeting, so callers need just one check before they
// read targeting state.
PlayerTargeting* CombatCondTargeting(const Agent* agent) {
    return agent->player != nullptr ? agent->player->m_targeting : nullptr;
}

// Missing targeting reads as a clear flag, so a caller can't tell "flag off" from "no targeting".
bool CombatFlag(const Agent* agent, int32_t n) {
    const PlayerTargeting* t = CombatCondTargeting(agent);
    return t != nullptr && t->TestFlag(n);
}

// No player reads as false here. PlayerSC_Property267Agent1 has a different default for a property
// that is not found, so the two are not interchangeable.
bool CombatEitherAgent(const Agent* agent, int32_t id) {
    return agent->player != nullptr && agent->player->GetSCPropertyBool(id, 2);
}

// The data cached on the agent wins; the lookup through the owner is the fallback. The result can
// still be null, and the measuring functions check for that before reading an angle.
const PlayerObjectData* CombatObjectData(const Agent* agent) {
    if (agent->objectData != nullptr) return agent->objectData;
    return agent->owner != nullptr ? PLAYER_GetObjectData(agent->owner) : nullptr;
}

// Returns false so that a condition can log and leave in one statement. Longer text is cut to the
// 160-byte buffer by snprintf, and it is printed through "%s" so that a percent sign in it is not
// read as a format.
bool CombatUnhandled(const char* name, int32_t comparison) {
    char text[160];
    std::snprintf(text, sizeof text, "--- %s unhandled condition (%d) ---\n", name, comparison);
    QEL_DPRINTF(g_dcSCCondition, "%s", text);
    return false;
}

// The horizontal and full unit direction from the owner to `target`; false
// when the target stands on the owner.
bool CombatDirectionTo(const Instance* owner, const Instance* target, Vector3& out) {
    // The height difference is part of the vector, so the result is a full 3D direction: an offset
    // of (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). Callers that want a horizontal measure
    // have to drop z themselves.
    Vector3 d(target->position.x - owner->position.x, target->position.y - owner->position.y,
              target->position.z - owner->position.z);
    const float length = std::sqrt(qel::Vector3Dot(d, d));
    // Written as a negated comparison so that a length that is not a number fails too. `out` keeps
    // its old value in this case, so it may be read only after a true result.
    if (!(length > 0.0f)) return false;
    out = Vector3(d.x / length, d.y / length, d.z / length);
    return true;
}

// The owner's first matrix axis (its side).
Vector3 CombatFirstAxis(const Instance* owner) {
    // Row 0 of the frame is the axis; the camera direction in PlayerSC_TargetOrCameraDirection
    // comes from row 2 of its matrix instead.
    const qel::Matrix4 frame = SC_InstanceRootFrame(owner);
    return Vector3(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
}

// A float measure cached per stamp in the scratch's bits; a value that is
// not a number reads as "no measurement".
float CombatCachedFloat(Agent* agent, ConditionScratch* scratch, float (*measure)(Agent*)) {
    // A failed measurement is stored like any other value, so it is not repeated while the stamp
    // holds. Callers must test for it before they compare.
    if (!SCCond_Cached(agent, scratch)) {
        const float v = measure(agent);
        int32_t bits = 0;
        // The scratch holds an integer, so the float's bits are copied, not converted: 90.0 is
        // kept as 0x42B40000 and comes back exactly. A cast would drop the fraction and could not
        // carry a value that is not a number.
        std::memcpy(&bits, &v, sizeof bits);
        SCCond_Store(agent, scratch, bits);
    }
    float v = 0.0f;
    std::memcpy(&v, &scratch->value, sizeof v);
    return v;
}

}  // namespace

// ---- Measurements ----

Instance* PlayerSC_CurrentTarget(Agent* agent) {
    // The one gate for the current target: whatever PSCCF_TargetUsable rejects counts as no target
    // for the bearing, reach, grip and melee side alike.
    Instance* target = PSCCF_TargetOfKind(agent, kCombatTargetKindCurrent);
    return PSCCF_TargetUsable(target) ? target : nullptr;
}

// `out` is written only when the result is true: a usable target, an owner, and some distance
// between the two.
bool PlayerSC_TargetBearing(Agent* agent, Vector3& out) {
    const Instance* target = PlayerSC_CurrentTarget(agent);
    return target != nullptr && agent->owner != nullptr && CombatDirectionTo(agent->owner, target, out);
}

// The result tells where the direction came from, not whether there is one: false can still mean
// that `out` holds the camera's third row. Only without a player does `out` stay untouched, so a
// caller that ignores the result must check the player first, as PSCCF_BehindAim does.
bool PlayerSC_TargetOrCameraDirection(Agent* agent, Vector3& out) {
    if (PlayerSC_TargetBearing(agent, out)) return true;
    if (agent->player != nullptr) {
        const qel::Matrix4 m = CAMERA_GetPlayerCameraTransform(agent->player);
        out = Vector3(m.m[2][0], m.m[2][1], m.m[2][2]);
    }
    return false;
}

// Splits the space around the owner into two opposite cones along its first axis with a neutral
// band between them. Front and behind are therefore not complements: both can be false for the
// same aim point.
bool PlayerSC_AimPointCone(Agent* agent, bool front) {
    const Player* player = agent->player;
    const Instance* owner = agent->owner;
    const PlayerObjectData* data = CombatObjectData(agent);
    if (player == nullptr || owner == nullptr || data == nullptr) return false;
    Vector3 d(player->aimPoint.x - owner->position.x, player->aimPoint.y - owner->position.y,
              player->aimPoint.z - owner->position.z);
    const float length = std::sqrt(qel::Vector3Dot(d, d));
    // An aim point on the owner lies in neither half.
    if (!(length > 0.0f)) return false;
    const float x = qel::Vector3Dot(Vector3(d.x / length, d.y / length, d.z / length), CombatFirstAxis(owner));
    // The cosine of the angle plus 90 degrees has the size of the angle's sine, so a larger
    // aimConeAngle widens the neutral band. With 30 degrees c is 0.5: x = 0.8 is front, x = -0.8
    // is behind and x = 0.3 is neither.
    const float c = std::fabs(std::cos((data->aimConeAngle + 90.0f) * kCombatRadiansPerDegree));
    // The border itself belongs to the neutral band. Past this line only the sign of x still
    // matters.
    if (std::fabs(x) <= c) return false;
    return front ? x > c : x < -c;
}

// Two independent reasons make the item busy: the targeting flag, tested first and without looking
// at the inventory, or a current weapon whose family delay still runs. Without a weapon and
// without the flag the answer is false.
bool PlayerSC_CurrentItemBusy(Agent* agent) {
    if (CombatFlag(agent, targeting_flag::kBit23)) return true;
    Inventory* inventory = agent->player != nullptr ? agent->player->m_inventory : nullptr;
    const qel::InstanceHandle* entry = inventory != nullptr ? inventory->GetCurrentWeapon() : nullptr;
    const Instance* weapon = entry != nullptr ? entry->Get() : nullptr;
    return weapon != nullptr && !INSTANCE_FamilyDelayElapsed(weapon);
}

// Sorts a direction in the player's frame into one of eight codes by the angle to fixed axes 45
// degrees apart; 0 means that no axis is near enough or that the vector has no length.
int32_t PlayerSC_GripDirection(const Vector3& local, float gripAngleDegrees) {
    struct Axis {
        int32_t code;
        float x, y;
    };
    // The order is a priority, since the first axis within the angle wins. For (1, -1) and a grip
    // angle of 20 degrees only the diagonal fits and the code is 8; with 50 degrees the limit
    // falls to about 0.64, the axis (0, -1) already passes with 0.71, and the code is 1.
    static constexpr Axis kAxes[8] = {{1, 0.0f, -1.0f}, {7, 1.0f, 0.0f},  {3, -1.0f, 0.0f}, {8, 1.0f, -1.0f},
                                      {2, -1.0f, -1.0f}, {6, 1.0f, 1.0f}, {4, -1.0f, 1.0f}, {5, 0.0f, 1.0f}};
    const float length = std::sqrt(qel::Vector3Dot(local, local));
    if (!(length > 0.0f)) return 0;
    const float limit = std::cos(gripAngleDegrees * kCombatRadiansPerDegree);
    for (const Axis& a : kAxes) {
        const float axisLength = std::sqrt(a.x * a.x + a.y * a.y);
        // Dividing by both lengths makes diagonal and straight axes comparable. The length of
        // `local` includes z, so a vertical part lowers the cosine for all axes;
        // CombatMeasureGripPair passes a flat offset for this reason.
        const float cosine = (local.x * a.x + local.y * a.y) / (length * axisLength);
        // Below the grip angle: its cosine is above the limit's.
        if (cosine > limit) return a.code;
    }
    return 0;
}

// Joins two direction codes into one pair code regardless of their order: (3, 1) is sorted to (1,
// 3) and gives 8. Equal codes and pairs without a row, such as (3, 7), give 0, the same value as
// "no pair".
int32_t PlayerSC_GripPairCode(int32_t a, int32_t b) {
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    struct Pair {
        int32_t lo, hi, code;
    };
    static constexpr Pair kPairs[] = {{1, 2, 7},  {1, 3, 8},  {1, 7, 4},  {1, 8, 5}, {2, 3, 10},
                                      {2, 7, 11}, {2, 8, 12}, {3, 8, 13}, {7, 8, 9}};
    for (const Pair& p : kPairs)
        if (p.lo == lo && p.hi == hi) return p.code;
    return 0;
}

namespace {

// The grip pair of the current target pair: the current target and the
// linked object of the paired move, each classified in the player's frame;
// 0 without both, without a dual weapon in hand or without a grip angle.
int32_t CombatMeasureGripPair(Agent* agent) {
    Player* player = agent->player;
    PlayerTargeting* targeting = CombatCondTargeting(agent);
    const PlayerObjectData* data = CombatObjectData(agent);
    const Instance* owner = agent->owner;
    if (player == nullptr || targeting == nullptr || data == nullptr || owner == nullptr) return 0;
    const ItemUseData* weapon = PlayerSC_WeaponRecord(player);
    // Checked before the targets, so a weapon without the dual flag gives 0 whatever stands around
    // the player.
    if (weapon == nullptr || (weapon->flags & kCombatWeaponFlagDual) == 0) return 0;
    const Instance* first = PlayerSC_CurrentTarget(agent);
    const Instance* second = targeting->linkedObject.Get();
    // Two different instances are needed; one target that is both current and linked does not make
    // a pair.
    if (first == nullptr || !PSCCF_TargetUsable(second) || second == first) return 0;
    int32_t codes[2] = {};
    const Instance* pair[2] = {first, second};
    for (int32_t i = 0; i < 2; ++i) {
        // Height is left out, so a target on a step above or below is sorted by its horizontal
        // direction alone.
        const Vector3 d(pair[i]->position.x - owner->position.x, pair[i]->position.y - owner->position.y, 0.0f);
        codes[i] = PlayerSC_GripDirection(player->RotateToLocal(d), data->gripAngle);
        // One target outside every axis voids the whole pair. With both sorted, say into 7 and 2,
        // the pair code is 11.
        if (codes[i] == 0) return 0;
    }
    return PlayerSC_GripPairCode(codes[0], codes[1]);
}

// The signed angle in degrees between the owner's yaw and the target. A target straight above or
// below has no horizontal direction and thus no yaw, so it counts as "no measurement", just as a
// missing target does.
float CombatMeasureBearingAngle(Agent* agent) {
    Vector3 d;
    if (!PlayerSC_TargetBearing(agent, d) || !(qel::Vector3LengthXY(d) > 0.0f)) return std::nanf("");
    return qel::AngleDifference(agent->owner->rotation.z, qel::Vector3ToYaw(d)) * kCombatDegreesPerRadian;
}

// Tests a cylinder, not a sphere: height and horizontal distance have separate limits, both
// inclusive. With height 1.5 and reach 2, a target 1 up and (0.6, 0.8) away lies 1 off
// horizontally and is in reach; at 1.6 up it is not, however close.
int32_t CombatMeasureInReach(Agent* agent) {
    const Instance* target = PlayerSC_CurrentTarget(agent);
    const Instance* owner = agent->owner;
    Player* player = agent->player;
    if (target == nullptr || owner == nullptr || player == nullptr) return 0;
    const float height = player->GetSCPropertyFloat(kCombatPropertyHeight, 2);
    const float reach = player->GetSCPropertyFloat(kCombatPropertyReach, 2);
    if (std::fabs(target->position.z - owner->position.z) > height) return 0;
    // Along the direction to it, the horizontal offset is its length.
    const Vector3 offset(target->position.x - owner->position.x, target->position.y - owner->position.y, 0.0f);
    return qel::Vector3LengthXY(offset) <= reach ? 1 : 0;
}

}  // namespace

// Returns the very numbers that the condition items compare with (207 to 209), so
// PSCCF_CheckMeleeTargetDir needs no translation table; -1 means that nothing could be measured.
// Changing these values breaks that comparison.
int32_t PlayerSC_MeleeTargetSide(Agent* agent) {
    const Instance* target = PlayerSC_CurrentTarget(agent);
    const PlayerObjectData* data = CombatObjectData(agent);
    Vector3 d;
    if (target == nullptr || data == nullptr || !CombatDirectionTo(agent->owner, target, d)) return -1;
    // The sign is turned round: a target along the positive first axis gives a negative m and so
    // leads to 208.
    const float m = -qel::Vector3Dot(d, CombatFirstAxis(agent->owner));
    // This equals the sine of half the melee angle. For 60 degrees c is 0.5: m = -0.7 gives 208, m
    // = 0.7 gives 209, and m = 0.2 gives 207, the middle band, which includes both borders.
    const float c = std::cos((90.0f - data->meleeAngle * 0.5f) * kCombatRadiansPerDegree);
    if (m < -c) return 208;
    if (m > c) return 209;
    return 207;
}

// Use data of the inventory's current weapon. Null if the inventory, its entry or the instance
// behind the handle is missing, so callers check one pointer for all of these.
ItemUseData* PlayerSC_WeaponRecord(const Player* player) {
    Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    const qel::InstanceHandle* entry = inventory != nullptr ? inventory->GetCurrentWeapon() : nullptr;
    Instance* weapon = entry != nullptr ? entry->Get() : nullptr;
    return weapon != nullptr ? ITEM_GetUseData(weapon) : nullptr;
}

// Goes by the list named in inUseList rather than by the current weapon, so it can return a
// different record from PlayerSC_WeaponRecord.
ItemUseData* PlayerSC_InUseWeaponRecord(const Player* player) {
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    Instance* item = inventory != nullptr ? inventory->GetItemInstance(inventory->inUseList) : nullptr;
    return item != nullptr ? ITEM_GetUseData(item) : nullptr;
}

// ---- CombatStatus tests ----

bool PlayerSC_BothPropertyById(Agent* agent, const SCCondition* item) {
    // Not while the player stands on markup whose owner carries attachment 7.
    constexpr int32_t kSupportAttachment = 7;
    const MarkupItem* support = agent->player != nullptr ? agent->player->m_support : nullptr;
    if (support != nullptr && support->owner != nullptr &&
        INSTANCE_GetComponentFromMap(support->owner, kSupportAttachment) != nullptr)
        return false;
    // The condition's id is not the property's id: condition 261 asks for property 242, for
    // example. A new id needs its own case here, or it reads as false.
    switch (SCCondition_GetId(item)) {
        case 261: return PlayerSC_BothAgentsPropertyTrue(agent, 242);
        case 262: return PlayerSC_BothAgentsPropertyTrue(agent, 244);
        case 263: return PlayerSC_BothAgentsPropertyTrue(agent, 245);
        case 267: return PlayerSC_BothAgentsPropertyTrue(agent, 263);
        case 268: return PlayerSC_BothAgentsPropertyTrue(agent, 264);
        case 275: return PlayerSC_BothAgentsPropertyTrue(agent, 273);
        default: return false;
    }
}

bool PlayerSC_Property260or261(Agent* agent, const SCCondition*) {
    // This agent's own value of 260 is enough by itself. Property 261 counts only while the
    // current weapon carries the alternate flag, so with no weapon in hand it has no effect.
    if (SCPROPERTY_GetBool(agent->GetPropertyValue(260))) return true;
    Inventory* inventory = agent->player != nullptr ? agent->player->m_inventory : nullptr;
    const qel::InstanceHandle* entry = inventory != nullptr ? inventory->GetCurrentWeapon() : nullptr;
    const ItemUseData* weapon = entry != nullptr && entry->Get() != nullptr ? ITEM_GetUseData(entry->Get()) : nullptr;
    return weapon != nullptr && (weapon->flags & kCombatCurrentWeaponFlagAlternate) != 0 && CombatEitherAgent(agent, 261);
}

bool PlayerSC_StatusTest264(Agent* agent, const SCCondition*) {
    return PlayerSC_BothAgentsPropertyTrue(agent, 254) && CombatFlag(agent, targeting_flag::kMarkerChoiceA);
}
bool PlayerSC_StatusTest269(Agent* agent, const SCCondition*) { return TargetingTestBit17(agent); }
bool PlayerSC_StatusTest272(Agent* agent, const SCCondition*) { return AgentOnePropertyBool270(agent); }
bool PlayerSC_StatusTest276(Agent* agent, const SCCondition*) { return AgentOnePropertyBool274(agent); }
bool PlayerSC_StatusTest285(Agent* agent, const SCCondition*) { return TargetingTestBit5(agent); }
bool PlayerSC_StatusTest287(Agent* agent, const SCCondition*) { return CombatFlag(agent, targeting_flag::kPairedMove); }
bool PlayerSC_StatusTest288(Agent* agent, const SCCondition*) { return TargetingTestBit27(agent); }

bool PlayerSC_StatusTest336(Agent* agent, const SCCondition*) {
    PlayerTargeting* targeting = CombatCondTargeting(agent);
    PlayerPointLists* lists = agent->player != nullptr ? agent->player->m_pointLists : nullptr;
    if (targeting == nullptr || lists == nullptr) return false;
    // The target must be usable before list 6 is asked about it, which also rules out null, so an
    // empty pick below can't match.
    Instance* target = targeting->GetCurrentTarget(kCombatPointList6);
    if (!PSCCF_TargetUsable(target)) return false;
    // Locked on, the target only has to stay valid in list 6; free, it must
    // be the one list 6 picks now.
    if (targeting->TestFlag(targeting_flag::kLockOnList0)) return lists->IsValidTarget(target, kCombatPointList6);
    return lists->PickTarget(kCombatPointList6) == target;
}

bool PlayerSC_AimPointFront(Agent* agent, const SCCondition*) { return PlayerSC_AimPointCone(agent, true); }
bool PlayerSC_AimPointBehind(Agent* agent, const SCCondition*) { return PlayerSC_AimPointCone(agent, false); }
bool PlayerSC_CurrentItemBusyTest(Agent* agent, const SCCondition*) { return PlayerSC_CurrentItemBusy(agent); }
bool PlayerSC_Property280(Agent* agent, const SCCondition*) { return CombatEitherAgent(agent, 280); }

// Compares the fill level with a threshold in percent. With capacity 30 and threshold 50, a
// counter of 15 gives 0.5 and passes, while 14 gives about 0.47 and fails.
bool PlayerSC_WeaponCounterFull(Agent* agent, const SCCondition*) {
    const ItemUseData* weapon = PlayerSC_WeaponRecord(agent->player);
    // A weapon without a capacity has no fill level.
    if (weapon == nullptr || weapon->capacity <= 0 || (weapon->counterFlags & 1u) == 0) return false;
    // Both sides are converted first, because an integer division would give 0 for every counter
    // below the capacity.
    return static_cast<float>(weapon->counter) / static_cast<float>(weapon->capacity) >=
           static_cast<float>(weapon->threshold) / 100.0f;
}

bool PlayerSC_TargetingFlag10(Agent* agent, const SCCondition*) { return CombatFlag(agent, targeting_flag::kLockOnList0); }
// A property that is not found counts as true, so the test fails only on an explicit false value
// or without a player.
bool PlayerSC_Property267Agent1(Agent* agent, const SCCondition*) {
    if (agent->player == nullptr) return false;
    bool found = false;
    const bool value = agent->player->GetSCPropertyBool(267, 1, &found);
    return found ? value : true;
}
bool PlayerSC_TargetingFlag29(Agent* agent, const SCCondition*) { return CombatFlag(agent, targeting_flag::kSecondaryLink); }

bool PlayerSC_HasOverrideTarget(Agent* agent, const SCCondition*) {
    const PlayerTargeting* t = CombatCondTargeting(agent);
    return t != nullptr && t->HasOverrideTarget();
}

// Reads the value from this agent directly and so needs no player, unlike tests 280 and 327, which
// ask through the player.
bool PlayerSC_Property292(Agent* agent, const SCCondition*) { return SCPROPERTY_GetBool(agent->GetPropertyValue(292)); }
// The handle is resolved on each call, so one that no longer leads to an instance counts as
// nothing held.
bool PlayerSC_HasHeldInstance(Agent* agent, const SCCondition*) {
    return agent->player != nullptr && agent->player->held.Get() != nullptr;
}
bool PlayerSC_Property327(Agent* agent, const SCCondition*) { return CombatEitherAgent(agent, 327); }
bool PlayerSC_BothProperty243(Agent* agent, const SCCondition*) { return PlayerSC_BothAgentsPropertyTrue(agent, 243); }

bool PlayerSC_EngagedTargetLive(Agent* agent, const SCCondition*) {
    // Slot 5 of the engagement list is what point list 5 chose.
    PlayerPointLists* lists = agent->player != nullptr ? agent->player->m_pointLists : nullptr;
    // This looks at the list's choice without the usability check of PlayerSC_CurrentTarget, so
    // the two tests can disagree about the same target.
    const qel::InstanceHandle* chosen = lists != nullptr ? lists->ChosenTarget(kCombatTargetKindCurrent) : nullptr;
    return chosen != nullptr && chosen->Get() != nullptr;
}

bool PlayerSC_HasCurrentTarget(Agent* agent, const SCCondition*) { return PlayerSC_CurrentTarget(agent) != nullptr; }
bool PlayerSC_TargetingTest274(Agent* agent, const SCCondition*) {
    const PlayerTargeting* t = CombatCondTargeting(agent);
    return t != nullptr && t->ItemRangeTest();
}
bool PlayerSC_TargetingWord8(Agent* agent, const SCCondition*) {
    const PlayerTargeting* t = CombatCondTargeting(agent);
    // The index counts from zero, so 7 is the eighth word; any value other than zero passes.
    return t != nullptr && t->frameWords[7] != 0;
}

// ---- Conditions ----

bool PSCCF_LinkedCondition260(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Answers for the parent, not for this agent: the parent's row 260 runs with the parent as its
    // agent but with the caller's scratch and item, so anything it caches lands in this
    // condition's scratch. Without a parent the result is false; a row without a function falls
    // back to the default condition.
    Agent* master = agent->linkParent;
    if (master == nullptr) return false;
    const SCConditionFunction f = master->links[260].condition;
    return f != nullptr ? f(master, scratch, item) : SCCondFunction_Default(master, scratch, item);
}

namespace {
// The test is a template argument, so the wrappers below need no stored pointer and keep the plain
// condition signature. A new status test needs only a function of type SCStatusTest and one such
// wrapper.
template <SCStatusTest Test>
bool CombatStatus(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, Test);
}
}  // namespace

bool PSCCF_StatusBothPropertyById(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_BothPropertyById>(agent, scratch, item);
}
bool PSCCF_StatusProperty260or261(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_Property260or261>(agent, scratch, item);
}
bool PSCCF_Status264(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest264>(agent, scratch, item);
}
bool PSCCF_Status269(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest269>(agent, scratch, item);
}
bool PSCCF_Property267Agent1(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_Property267Agent1>(agent, scratch, item);
}
// The number in the name is not the flag's: the test behind it reads kLockOnList0.
bool PSCCF_TargetingFlag400(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_TargetingFlag10>(agent, scratch, item);
}
bool PSCCF_Status272(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest272>(agent, scratch, item);
}
bool PSCCF_AimPointInFront(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_AimPointFront>(agent, scratch, item);
}
bool PSCCF_Status276(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest276>(agent, scratch, item);
}
bool PSCCF_CurrentItemBusy(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_CurrentItemBusyTest>(agent, scratch, item);
}
bool PSCCF_StatusAimPointBehind(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_AimPointBehind>(agent, scratch, item);
}
bool PSCCF_StatusProperty280(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_Property280>(agent, scratch, item);
}
bool PSCCF_Status285(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest285>(agent, scratch, item);
}
bool PSCCF_Status287(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest287>(agent, scratch, item);
}
bool PSCCF_Status288(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest288>(agent, scratch, item);
}
// Runs the kSecondaryLink flag test; as with its neighbours, the number in the name is not a
// targeting flag.
bool PSCCF_TargetingTest296(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_TargetingFlag29>(agent, scratch, item);
}
bool PSCCF_StatusWeaponCounterFull(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_WeaponCounterFull>(agent, scratch, item);
}
bool PSCCF_TargetingTest298(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_HasOverrideTarget>(agent, scratch, item);
}
bool PSCCF_Property292(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_Property292>(agent, scratch, item);
}
bool PSCCF_HasHeldInstance(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_HasHeldInstance>(agent, scratch, item);
}
bool PSCCF_Property327(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_Property327>(agent, scratch, item);
}
bool PSCCF_BothProperty243(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_BothProperty243>(agent, scratch, item);
}
bool PSCCF_EngagedTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_EngagedTargetLive>(agent, scratch, item);
}
bool PSCCF_HasCurrentTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_HasCurrentTarget>(agent, scratch, item);
}
bool PSCCF_TargetingTest274(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_TargetingTest274>(agent, scratch, item);
}
bool PSCCF_TargetingWord8(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_TargetingWord8>(agent, scratch, item);
}
bool PSCCF_Status336(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return CombatStatus<&PlayerSC_StatusTest336>(agent, scratch, item);
}

bool PSCCF_GripPair(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The pair is measured before the comparison is looked at, so items with different comparisons
    // can share one value in the scratch.
    const int32_t code = SCCond_Measured(agent, scratch, &CombatMeasureGripPair);
    const int32_t comparison = SCCond_GetComparison(item);
    int32_t wanted = -1;
    // Most comparisons are the pair code plus 214, so 218 asks for code 4 and 214 itself asks for
    // "no pair". The last three break the pattern and need their own branches: 224, 225 and 226
    // ask for 11, 12 and 10.
    if (comparison == 214) wanted = 0;
    else if (comparison >= 215 && comparison <= 223) wanted = comparison - 214;
    else if (comparison == 224) wanted = 11;
    else if (comparison == 225) wanted = 12;
    else if (comparison == 226) wanted = 10;
    else return false;
    // The inequality of two bools flips the answer for a negated item. An unknown comparison has
    // already returned false above, negated or not.
    return (code == wanted) != SCCond_IsNegated(item);
}

bool PlayerSC_TargetBearingTest(ConditionScratch* scratch, Agent* agent, const SCCondition* item, int32_t mode,
                                bool absolute) {
    float angle = CombatCachedFloat(agent, scratch, &CombatMeasureBearingAngle);
    // Only a value that is not a number differs from itself, so this catches "no measurement". The
    // result is false without reading the item, so a negated item does not become true just
    // because there is no target.
    if (!(angle == angle)) return false;
    // The sign is dropped only here, after the cache, so signed and absolute tests can use the
    // same stored angle: -30 is compared as 30 for an absolute test.
    return SCCond_CompareFloat(agent, item, absolute ? std::fabs(angle) : angle, mode);
}

bool PSCCF_TargetBearing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Ids 280 and 281 compare the signed angle, 282 and 283 its size. The modes run 2, 1, 1, 2 and
    // not in step with the ids, so keep the pairs as they are when adding one.
    switch (SCCondition_GetId(item)) {
        case 280: return PlayerSC_TargetBearingTest(scratch, agent, item, 2, false);
        case 281: return PlayerSC_TargetBearingTest(scratch, agent, item, 1, false);
        case 282: return PlayerSC_TargetBearingTest(scratch, agent, item, 1, true);
        case 283: return PlayerSC_TargetBearingTest(scratch, agent, item, 2, true);
        default: return false;
    }
}

// The item is not read, so neither a comparison nor a negation in it changes the answer.
bool PSCCF_TargetInReach(Agent* agent, ConditionScratch* scratch, const SCCondition*) {
    return SCCond_Measured(agent, scratch, &CombatMeasureInReach) != 0;
}

bool PSCCF_BehindAim(Agent* agent, ConditionScratch*, const SCCondition*) {
    if (agent->player == nullptr) return false;
    Vector3 d;
    // The result is ignored on purpose of the fallback: without a target the camera direction is
    // judged instead. The player check above guarantees that `d` gets filled either way.
    PlayerSC_TargetOrCameraDirection(agent, d);
    // A negative dot product means more than 90 degrees away from the aim; exactly sideways is not
    // behind. Nothing is cached, so each call measures afresh.
    return qel::Vector3Dot(d, agent->player->GetAimForward()) < 0.0f;
}

bool PSCCF_CheckMeleeTargetDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const int32_t side = PlayerSC_MeleeTargetSide(agent);
        // A failed measurement is not stored, unlike in CombatCachedFloat, so the next call tries
        // again. It also leaves before the negation, so a negated item is false without a target.
        if (side < 0) return false;
        SCCond_Store(agent, scratch, side);
    }
    const int32_t comparison = SCCond_GetComparison(item);
    // Out-of-range comparisons are logged and give false, even for a negated item.
    if (comparison < 207 || comparison > 209) return CombatUnhandled("PSCCF_CheckMeleeTargetDir", comparison);
    return (scratch->value == comparison) != SCCond_IsNegated(item);
}
