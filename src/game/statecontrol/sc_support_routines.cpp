/*
 * Supports the player's state control with sector tests, animation blends, slope and rope
 * geometry, clearance rays and inventory switching. The functions keep no state between calls:
 * they work on the agent, player, rope or inventory they are given and leave results in out
 * parameters, the animation processor or that object. Sector questions are wrapped in a temporary
 * condition and sent to PSCCF_MoveDirTest, so they share its limits with the stick conditions.
 * Rope angles come from projecting the rope onto a plane and measuring it against straight down.
 * An inventory change enters through PlayerSC_InventorySwitch, which decides whether the item in
 * use is stowed before PlayerSC_InventorySelect checks the new one.
 */
#include "game/statecontrol/sc_support_routines.h"

#include <cmath>

#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_expr_table.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/body.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr int16_t kPropertyTypeBool = 2;
// A duration property counts in hundreds of the unit that GetCurrentAnimDuration returns.
constexpr float kDurationUnit = 100.0f;
constexpr float kSlowestDurationRate = 0.5f;
constexpr float kFastestDurationRate = 2.0f;
constexpr float kLevelSlope = 0.0174533f;   // 1 degree
constexpr uint32_t kSupportItemKeepsDirection = 0x800000;
constexpr int32_t kProperty215 = 215;
constexpr int32_t kTargetingFlagSelecting = 3;
constexpr int32_t kQuerySelectable = 314;
constexpr int32_t kQueryUsesLeft = 87;
constexpr uint32_t kDebugUnlimitedUse = 0x10000;   // gGT.featureFlagsA
// Passed as a list number, this stands for the inventory's currently selected list.
constexpr int32_t kSelectedListCode = 255;
constexpr int32_t kRopeKindFacingPlane = 6;

// Just the low byte holds the boolean; the higher bits of the value are ignored.
bool IsTrueFlag(const SCProperty* item) { return item->type == kPropertyTypeBool && (item->value & 0xFF) != 0; }

bool InListRange(int32_t list) { return list >= 0 && list < kInventoryListCount; }

Vector3 Unit(const Vector3& v) {
    Vector3 u = v;
    // Clears w so that a point's fourth component does not carry over into directions.
    u.w = 0.0f;
    Vector3SafeNormalize(u);
    return u;
}

float AngleBetweenUnits(const Vector3& a, const Vector3& b) {
    const float c = Vector3Dot(a, b);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN. The result is unsigned, from 0 to pi.
    return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c));
}

Player* InventoryPlayer(const Inventory* inventory) {
    return inventory != nullptr ? INSTANCE_GetPlayer(inventory->owner) : nullptr;
}

void SetTargetingFlag(Player* player, int32_t flag, bool on) {
    if (player != nullptr && player->m_targeting != nullptr) player->m_targeting->SetFlag(flag, on);
}

}  // namespace

// ---- properties ---------------------------------------------------------------

bool PlayerSC_ReadPropertyInt(const LinkEntry* entry, int32_t* out) {
    // On false *out keeps its value, so a caller can preset a default.
    if (entry == nullptr || entry->propertyValue == nullptr || out == nullptr) return false;
    *out = SCPROPERTY_GetInt(entry->propertyValue);
    return true;
}

namespace {
bool SectorTest(Agent* agent, int32_t code, float angle) {
    if (agent == nullptr) return false;
    // A scratch of its own: the sector is measured afresh and no condition's
    // cached answer is disturbed.
    ConditionScratch scratch;
    // Carries nothing but the sector code; the remaining fields are 0.
    const SCCondition item{0, 0, static_cast<int16_t>(code), 0, 0};
    return PSCCF_MoveDirTest(agent, &scratch, &item, angle);
}
// Gives null where the stick conditions would use a neutral filter, so the callers answer false
// without a stick instead of testing an angle of 0.
MoveStickFilter* StickOf(const Agent* agent) {
    if (agent == nullptr || agent->player == nullptr || agent->player->m_stateControl == nullptr) return nullptr;
    return &agent->player->m_stateControl->moveStick;
}
}  // namespace

bool PlayerSC_MoveDirSector(Agent* agent, int32_t sectorCode) {
    const MoveStickFilter* stick = StickOf(agent);
    return stick != nullptr && SectorTest(agent, sectorCode, stick->heldHeading[0]);
}

bool PlayerSC_ComboStepDirection(const MoveSequenceHistory*, Agent* agent, int32_t directionCode) {
    const MoveStickFilter* stick = StickOf(agent);
    // Angle B is also what PSCCF_MoveDir uses for codes 26 to 29, so a combo step and a condition
    // agree on the sector.
    return stick != nullptr && SectorTest(agent, directionCode, stick->AngleB());
}

void SCPropFunction_TrackBit3(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    if (AnimProcessor* processor = agent->Processor()) {
        // A property that is not a boolean counts as false here and clears the bit.
        if (IsTrueFlag(item))
            processor->SetTrackBit3();
        else
            processor->ClearTrackBit3();
    }
    // The property is stored even when there is no processor to apply it to.
    agent->StorePropertyValue(item);
}

void SCPropFunction_AnimDuration(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    if (item->type != kPropertyTypeBool) {
        const int32_t v = SCPROPERTY_GetInt(item);
        AnimProcessor* processor = agent->Processor();
        // Requiring a positive value also keeps the division below away from 0.
        if (v > 0 && processor != nullptr) {
            const float duration = std::trunc(processor->GetCurrentAnimDuration());
            // The rate that makes the current animation last the requested time. A duration of
            // 450.7 is cut to 450; with v = 3 that is 450 / 300 = 1.5, which is applied. With v =
            // 2 it is 2.25, outside the limits, and the playback rate stays as it was.
            const float rate = duration / (static_cast<float>(v) * kDurationUnit);
            if (rate >= kSlowestDurationRate && rate <= kFastestDurationRate) processor->SetPlaybackRate(rate);
        }
        // Recorded whether or not a rate was applied, including 0 and negative values.
        agent->motion.oneShotDuration = v;
    } else if ((item->value & 0xFF) == 0) {
        agent->motion.oneShotDuration = 0;
    }
    agent->StorePropertyValue(item);
}

// ---- blends -------------------------------------------------------------------

bool PlayerSC_BandRamp(float to, AnimProcessor* processor, float a, float low, float high, float from) {
    // Both ends belong to the band. Written as a negated range so that a NaN angle also fails.
    if (!(low <= a && a <= high)) return false;
    // A band of no width is its own upper end rather than a division by 0.
    const float value = high > low ? (a - low) * (to - from) / (high - low) + from : to;
    // True means the band matched, even when there is no processor to write to. With a = 100 in
    // the band 90 to 110, from 0 to 1, the value is 10 * 1 / 20 + 0 = 0.5.
    if (processor != nullptr) processor->blendParams[0] = value;
    return true;
}

// Maps the lean angle to the first blend parameter in pieces: -1 to 0 over 70 to 90, 0 to 1 over
// 90 to 110, 1 to 0 over 250 to 270 and 0 to -1 over 270 to 290. Outside these bands the parameter
// is 0.
void PlayerSC_AngleBandBlend(Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || agent->owner->anim == nullptr) return;
    AnimProcessor* processor = agent->owner->anim->GetProcessor(0);
    if (processor == nullptr) return;
    const float a = agent->motion.leanAngle;
    if (a >= 70.0f && a <= 90.0f) {
        processor->blendParams[0] = (a - 70.0f) / 20.0f - 1.0f;
        return;
    }
    // The first matching band wins. Neighbouring bands both give 0 at their shared ends, 90 and
    // 270, so their order does not change the result there.
    if (PlayerSC_BandRamp(1.0f, processor, a, 90.0f, 110.0f, 0.0f)) return;
    if (PlayerSC_BandRamp(0.0f, processor, a, 250.0f, 270.0f, 1.0f)) return;
    if (PlayerSC_BandRamp(-1.0f, processor, a, 270.0f, 290.0f, 0.0f)) return;
    processor->blendParams[0] = 0.0f;
}

// ---- geometry -----------------------------------------------------------------

Vector3 PlayerSC_DownhillDirection(Vector3& out, const Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    // Without a player or owner `out` is returned untouched, so the caller has to initialise it or
    // check both beforehand.
    if (player == nullptr || instance == nullptr) return out;
    // Such an item supplies its support normal as it stands, neither flattened nor normalised.
    if (player->m_support != nullptr && (player->m_support->flags & kSupportItemKeepsDirection) != 0) {
        out = Vector3(player->supportNormal);
        return out;
    }
    Vector3 normal = Unit(Vector3(player->groundNormal));
    const float up = normal.z > 1.0f ? 1.0f : (normal.z < -1.0f ? -1.0f : normal.z);
    // Below one degree of tilt the downhill direction would be mostly noise, and a zero normal has
    // none at all, so the instance's facing is used.
    if (Vector3IsZero(normal) || std::acos(up) < kLevelSlope) {
        Vector3FromHeading(out, instance->rotation.z);
        out.w = 0.0f;
        return out;
    }
    // (n x up) x up is the horizontal part of n turned the other way; its
    // negation points down the slope.
    const Vector3 upAxis(0.0f, 0.0f, 1.0f, 0.0f);
    Vector3 across;
    // Traced for a normal leaning along +x, about (0.1, 0, 0.995): the first product is (0, -0.1,
    // 0), the second (0.1, 0, 0), and the result is (1, 0, 0). The ground falls toward the side
    // its normal leans to. Swapping the operands of one product would give uphill.
    Vector3Cross(across, normal, upAxis);
    Vector3 down;
    Vector3Cross(down, upAxis, across);
    out = Unit(down);
    return out;
}

// True when the ray hits nothing. The probe's ends are given in the frame of the matrix and moved
// into world space here.
bool PlayerSC_ClearanceProbe(Instance* instance, const qel::Matrix4& matrix, const PlayerClearanceProbe& probe) {
    CollisionRayRecord ray;
    Matrix4TransformPoint(ray.start, matrix, probe.from);
    Matrix4TransformPoint(ray.end, matrix, probe.to);
    return !CollisionRayQuery(kPlayerClearanceRayFlags, ray, instance);
}

namespace {
bool ThreeProbes(Instance* instance, const qel::Matrix4& matrix, bool leftFirst) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // Missing object data counts as not clear.
    if (data == nullptr) return false;
    const float w = data->clearanceExtents[0];
    const float reach = data->clearanceExtents[1];
    const float h = data->clearanceExtents[2];
    // Ahead is -y in the instance's frame.
    const PlayerClearanceProbe front{Vector3(-w, -reach, h, 1.0f), Vector3(w, -reach, h, 1.0f)};
    const PlayerClearanceProbe right{Vector3(w, 0.0f, h, 1.0f), Vector3(w, -reach, h, 1.0f)};
    const PlayerClearanceProbe left{Vector3(-w, 0.0f, h, 1.0f), Vector3(-w, -reach, h, 1.0f)};
    const PlayerClearanceProbe& second = leftFirst ? left : right;
    const PlayerClearanceProbe& third = leftFirst ? right : left;
    // All three have to be clear, so the order of the flanks does not change the answer. It
    // decides which ray is cast second, and a hit skips the remaining rays.
    return PlayerSC_ClearanceProbe(instance, matrix, front) && PlayerSC_ClearanceProbe(instance, matrix, second) &&
           PlayerSC_ClearanceProbe(instance, matrix, third);
}
}  // namespace

bool PlayerSC_ThreeProbeClearance(Instance* instance, const qel::Matrix4& matrix) {
    return ThreeProbes(instance, matrix, false);
}

bool PlayerSC_ThreeProbeClearanceAlt(Instance* instance, const qel::Matrix4& matrix) {
    return ThreeProbes(instance, matrix, true);
}

// Removes from a its part along b, leaving the part perpendicular to b. Note that the output sits
// between the two inputs. For a = (3,4,0) and b = (1,0,0) the sine is 0.8, the direction (0,1,0)
// and the length 5 * 0.8 = 4, which gives (0,4,0).
Vector3& PlayerSC_VectorRejection(const Vector3& a, Vector3& out, const Vector3& b) {
    // A zero b has no direction to remove, so a is returned whole.
    if (Vector3IsZero(b)) {
        out = a;
        return out;
    }
    const Vector3 ua = Unit(a);
    const Vector3 ub = Unit(b);
    Vector3 c;
    Vector3Cross(c, ua, ub);
    const float sine = Vector3Length(c);
    Vector3 direction;
    Vector3Cross(direction, ub, c);   // b x (a x b): a's part across b
    direction = Unit(direction);
    const float length = Vector3Length(a) * sine;
    // An overflowing or NaN length becomes a zero vector, which the rope code then rejects through
    // Vector3CanNormalize.
    out = std::isfinite(length) ? direction * length : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    out.w = 0.0f;
    return out;
}

// Unsigned angle between the rope and straight down: 0 when it hangs, pi/2 when it is level. A
// non-zero plane normal limits the measurement to that plane; a zero one gives the full angle in
// space, except for the rope kind that swings in the plane of its anchor's facing.
float PlayerSC_RopeSwingAngleBetween(const Vector3& anchor, const Vector3& end, const Vector3& planeNormal,
                                     int32_t ropeKind, float anchorFacing) {
    const Vector3 down(0.0f, 0.0f, -1.0f, 0.0f);
    Vector3 rope = end - anchor;
    rope.w = 0.0f;
    // A rope without length has no angle and reads as hanging.
    if (!Vector3CanNormalize(rope)) return 0.0f;
    if (Vector3IsZero(planeNormal)) {
        if (ropeKind != kRopeKindFacingPlane) return AngleBetweenUnits(Unit(rope), down);
        // The swing in the vertical plane of the anchor's facing.
        Vector3 facing;
        Vector3FromHeading(facing, anchorFacing);
        facing.w = 0.0f;
        Vector3 across;
        // Facing and down span the swing plane, so their cross product is its normal.
        Vector3Cross(across, facing, down);
        Vector3 inPlane;
        PlayerSC_VectorRejection(rope, inPlane, across);
        if (!Vector3CanNormalize(inPlane)) return 0.0f;
        return AngleBetweenUnits(Unit(inPlane), down);
    }
    Vector3 projected;
    // Sway across the plane drops out here. With the normal (1,0,0), a rope of (1,0,-1) projects
    // to (0,0,-1) and reads 0, while (0,1,-1) is kept and reads pi/4.
    PlayerSC_VectorRejection(rope, projected, planeNormal);
    if (!Vector3CanNormalize(projected)) return 0.0f;
    return AngleBetweenUnits(Unit(projected), down);
}

Body* PlayerSC_RopeBody(const GrappleRope* rope) {
    if (rope == nullptr) return nullptr;
    // Prefers the anchor's body; the result is null when the rope has neither.
    return rope->anchorBody != nullptr ? rope->anchorBody : rope->m_userBody;
}

float PlayerSC_RopeSwingAngle(const GrappleRope* rope, const Vector3& planeNormal, const Instance* player) {
    if (rope == nullptr) return 0.0f;
    // A player that is passed in takes precedence over the rope's recorded user.
    const Instance* owner = player != nullptr ? player : rope->user;
    const Instance* anchor = rope->anchor.Get();
    Vector3 from;
    // The anchor body's position counts just when the user has a body too. Otherwise the anchor
    // instance is used, then the owner.
    if (rope->anchorBody != nullptr && rope->m_userBody != nullptr)
        from = rope->anchorBody->GetPosition();
    else if (anchor != nullptr)
        from = anchor->position;
    else if (owner != nullptr)
        from = owner->position;
    else
        return 0.0f;
    // This rope kind needs the anchor's facing for its plane. Returning here means the facing of 0
    // passed below without an anchor is not used to build one.
    if (Vector3IsZero(planeNormal) && rope->anchorKind == kRopeKindFacingPlane && anchor == nullptr) return 0.0f;
    return PlayerSC_RopeSwingAngleBetween(from, rope->UserPoint(owner), planeNormal, rope->anchorKind,
                                          anchor != nullptr ? anchor->rotation.z : 0.0f);
}

int32_t PlayerSC_Property215Choice(const Instance* instance) {
    const Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr) return 1;
    bool found = false;
    int32_t value = player->GetSCPropertyInt(kProperty215, 0, &found);
    // The second lookup runs just when the first finds nothing. A value found but outside 2 to 4
    // gives 1 without trying the other source.
    if (!found) value = player->GetSCPropertyInt(kProperty215, 1, &found);
    return found && value >= 2 && value <= 4 ? value : 1;
}

bool PlayerSC_MarkupTimerRunning(const PlayerMarkupTimer* timer, float limit) {
    if (timer == nullptr || timer->item == nullptr || !MarkupItem::IsEnabled(timer->item)) return false;
    // Converts milliseconds to units of 30 per second, so stamp and limit have to use the same
    // unit. At 2000 ms the clock reads 60; with a stamp of 50 and a limit of 15 the elapsed 10
    // still counts as running. Reaching the limit exactly ends it.
    return static_cast<float>(gGT.gameTimeMs) * 0.03f - timer->stamp < limit;
}

// ---- expression natives -----------------------------------------------------------

void PlayerSC_ExprMoveDirSector(ExprEvaluator& evaluator) {
    Player* player = PLAYER_OfEvaluator(evaluator);
    Agent* agent = player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0)
                                                                            : nullptr;
    // Popped even when there is no agent, so that the native consumes its argument on each path.
    const int32_t argument = evaluator.PopInt();
    int32_t code = 26;
    // The numbering is not in sequence: argument 2 gives code 28 and 3 gives 27. A failed pop or
    // another argument gives 26.
    switch (evaluator.Failed() ? 0 : argument) {
        case 2: code = 28; break;
        case 3: code = 27; break;
        case 4: code = 29; break;
        default: break;
    }
    evaluator.PushBool(agent != nullptr && PlayerSC_MoveDirSector(agent, code));
}

// ---- inventory ----------------------------------------------------------------

void PlayerSC_InventorySwitch(Inventory* inventory, int32_t list) {
    if (inventory == nullptr || list == inventory->inUseList) return;
    // The first group stows the item in use and sets the list directly, without the checks of a
    // selection. Lists 3 and 12 are selected without stowing. Other lists, including the code 255
    // that PlayerSC_InventorySelect resolves, are stowed for and then selected.
    switch (list) {
        case 0:
        case 1:
        case 16:
        case 17:
            inventory->StowInUseItem();
            inventory->SetInUseList(list);
            return;
        case 3:
        case 12:
            PlayerSC_InventorySelect(inventory, list);
            return;
        default:
            inventory->StowInUseItem();
            PlayerSC_InventorySelect(inventory, list);
            return;
    }
}

void PlayerSC_InventorySelect(Inventory* inventory, int32_t list) {
    if (inventory == nullptr) return;
    if (list == kSelectedListCode) list = inventory->selectedList;
    // Any list outside the array (the unresolved -1, a negative code or one
    // above 17) is ignored before it can index the lists.
    if (!InListRange(list)) return;
    Instance* item = inventory->GetItemInstance(list);
    // The checks come before any change, so a refused item leaves the list in use and the
    // targeting flag alone.
    if (item == nullptr || INSTANCE_Query(item, kQuerySelectable) == 0) return;
    // An item with no uses left is refused unless the debug flag for unlimited use is set.
    if (INSTANCE_Query(item, kQueryUsesLeft) == 0 && (gGT.featureFlagsA & kDebugUnlimitedUse) == 0) return;
    // Choosing the list already in use skips leaving it, but still refreshes the counters and
    // posts the message.
    if (list != inventory->inUseList) inventory->LeaveInUseList();
    SetTargetingFlag(InventoryPlayer(inventory), kTargetingFlagSelecting, false);
    // Set before the counters are updated and the message is posted, so both happen with the new
    // list in place.
    inventory->inUseList = list;
    inventory->UpdateHudCounters();
    INSTANCE_PostMessage(item, kPlayerMessageItemSelected, 0);
}

bool PlayerSC_WeaponSlotValues(float out[4], const Player* player, int32_t slot) {
    // Each record lookup below is limited to slots 0 to 3. On a false return `out` is not written.
    if (out == nullptr || player == nullptr || player->m_inventory == nullptr || slot < 0 || slot > 3) return false;
    const qel::InstanceHandle* weapon = player->m_inventory->GetCurrentWeapon();
    Instance* instance = weapon != nullptr ? weapon->Get() : nullptr;
    const ItemUseData* record = instance != nullptr ? ITEM_GetUseData(instance) : nullptr;
    if (record == nullptr) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(player->m_instance);
    const float minimum = data != nullptr ? data->weaponSlotMinimum : 0.0f;
    const float* values = record->slots[slot];
    out[0] = values[0];
    // Just the second value has a floor: 5 with a minimum of 8 gives 8. Without object data the
    // floor is 0, so a negative value is raised to 0.
    out[1] = values[1] > minimum ? values[1] : minimum;
    out[2] = values[2];
    out[3] = values[3];
    return true;
}

void PlayerSC_SetGlobalFloat(float value) { SetGlobalFloat(value); }

