// The combat conditions on weapons, ammunition, items, the held and engaged
// objects and the upper body, and the weapon reload the states ask for.
#include <cmath>

#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_data.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_combat_conditions.h"
#include "game/statecontrol/sc_push_pull_shared.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/small/engagement_object.h"
#include "objects/family/object_data_ref.h"
#include "physics/body.h"
#include "physics/geometry.h"

namespace {

// Marker value of a condition item whose operand is stored literally; PSCCF_WeaponCounter and
// PSCCF_Ammo answer false for other markers, whatever the negate bit says.
constexpr int16_t kWeaponCondLiteralOperand = 20;
constexpr float kWeaponCondAnimTimeScale = 100.0f;
constexpr float kWeaponCondRadiansPerDegree = 0.0174532924f;
constexpr uint32_t kWeaponCondAltListFlags = 0x70;
constexpr float kWeaponCondAboveHeadHeight = 553.0875f;
constexpr int32_t kWeaponCondQueryHeld176 = 176;
constexpr int32_t kWeaponCondQueryWeaponData = 55;
constexpr int32_t kWeaponCondQueryItemReady = 314;
constexpr int32_t kWeaponCondMessageReload = 389, kWeaponCondMessageReloadAlternate = 390;
constexpr uint64_t kWeaponCondReloadPostedFlag = 0x80;
constexpr int32_t kWeaponCondUpperBodyProcessor = 1;
constexpr int32_t kWeaponCondCombatModeReset = 28;
constexpr int32_t kWeaponCondSelectItemKey = 57;
constexpr int32_t kWeaponCondSelectItemSlot = 255;
constexpr uint32_t kWeaponCondStatusBit4 = 0x10;
// Either of these two bits makes PlayerSC_WithinRadius measure in three dimensions. They are part
// of the 0x70 set that selects the second id list in PlayerSC_InstanceListsId.
constexpr uint32_t kWeaponCondFullReachFlags = 0x30;

// The comparison mode of the three-id groups: equal, at least, at most.
int32_t WeaponCondGroupMode(int32_t id, int32_t first) { return (id - first) % 3; }

// Case 1 the value, 0 its negation, other cases false; then the negate bit.
bool WeaponCondOnOffCase(const SCCondition* item, bool value) {
    // A comparison other than 0 or 1 returns before the negate bit is applied, so a negated item
    // with such a case is false too.
    const int32_t c = SCCond_GetComparison(item);
    if (c != 0 && c != 1) return false;
    // Case 0 with a false value gives true, and the negate bit then turns that into false; case 1
    // passes the value through before the same flip.
    return (value == (c == 1)) != SCCond_IsNegated(item);
}

// Returns null both for an agent without a player and for a player with nothing engaged, so
// callers that get an instance may use agent->player without testing it again.
Instance* WeaponCondEngagedInstance(const Agent* agent) {
    return agent->player != nullptr ? agent->player->engagedObject : nullptr;
}

}  // namespace

// One global deadline in gameplay milliseconds, not kept per agent. It starts at 0, so the
// cooldown counts as elapsed as soon as the gameplay clock has left 0.
uint32_t g_playerUseDeadline = 0;

bool PSCCF_AnimTimeReached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return false;
    // The operand counts in hundreds of the animation's time unit: 3 asks for a time of at least
    // 300. The negate bit is not read here.
    return processor->GetCurrentAnimTime() >= static_cast<float>(SCCond_GetOperandInt(item, agent)) * kWeaponCondAnimTimeScale;
}

// Ids 290 to 292 compare the raw counter and 293 to 295 its percentage of the capacity. Id 294
// gives mode (294 - 290) % 3 = 1, at least; with a counter of 15 and a capacity of 60 the compared
// value is 25. The early exits ignore the negate bit.
bool PSCCF_WeaponCounter(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // A tuning operand is not accepted.
    if (item->marker != kWeaponCondLiteralOperand) return false;
    const ItemUseData* weapon = PlayerSC_WeaponRecord(agent->player);
    if (weapon == nullptr) return false;
    const int32_t id = SCCondition_GetId(item);
    if (id < 290 || id > 295) return false;
    float value = static_cast<float>(weapon->counter);
    if (id >= 293) {
        // Without a capacity there is no percentage to compare.
        if (weapon->capacity <= 0) return false;
        // The counter is already a float here, so the division keeps its fraction; in integers 15
        // / 60 would be 0.
        value = value / static_cast<float>(weapon->capacity) * 100.0f;
    }
    return SCCond_CompareFloat(agent, item, value, WeaponCondGroupMode(id, 290));
}

// Built like PSCCF_WeaponCounter, but on the record of the weapon in use and its loaded rounds:
// ids 299 to 301 take the count, 302 to 304 the percentage of the clip. Id 304 gives mode 2, at
// most.
bool PSCCF_Ammo(Agent* agent, ConditionScratch*, const SCCondition* item) {
    if (item->marker != kWeaponCondLiteralOperand) return false;
    const ItemUseData* weapon = PlayerSC_InUseWeaponRecord(agent->player);
    if (weapon == nullptr) return false;
    const int32_t id = SCCondition_GetId(item);
    if (id < 299 || id > 304) return false;
    float value = static_cast<float>(weapon->loadedCount);
    if (id >= 302) {
        // Guards the division below; a clip size of 0 leaves the percentage undefined, so the
        // condition fails.
        if (weapon->clipSize == 0) return false;
        value = value / static_cast<float>(weapon->clipSize) * 100.0f;
    }
    return SCCond_CompareFloat(agent, item, value, WeaponCondGroupMode(id, 299));
}

// Calling this again while the cooldown runs moves the deadline on instead of adding to it.
// Started at 10000 ms, the deadline is 13500.
void PlayerSC_StartUseCooldown() { g_playerUseDeadline = gGT.gameplayTimeMs + 3500u; }

bool PSCCF_UseCooldownElapsed(Agent*, ConditionScratch*, const SCCondition* item) {
    // The test is strict, so a deadline of 13500 still blocks at 13500 and is over at 13501.
    return WeaponCondOnOffCase(item, g_playerUseDeadline < gGT.gameplayTimeMs);
}

bool PSCCF_EngagedAboveHead(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* engaged = WeaponCondEngagedInstance(agent);
    if (engaged == nullptr || agent->owner == nullptr) return false;
    // The engaged point is the record's marker when the object has it.
    float height = engaged->position.z;
    const PlayerEngagement* engagement = agent->player->m_engagement;
    qel::Matrix4 marker;
    // A negative marker id or a failed lookup leaves the height at the object's own position. Row
    // 3 of the matrix is its translation, so element [3][2] is the marker's z.
    if (engagement != nullptr && engagement->markerId >= 0 &&
        INSTANCE_GetMarkerMatrixByFirstId(engaged, engagement->markerId, marker, false))
        height = marker.m[3][2];
    const bool above = height > agent->owner->position.z + kWeaponCondAboveHeadHeight;
    // Comparison 0 inverts the result and other values read as the plain test, unlike
    // WeaponCondOnOffCase, which rejects values above 1.
    const bool value = SCCond_GetComparison(item) == 0 ? !above : above;
    return value != SCCond_IsNegated(item);
}

// Tells whether the player has the item that the engaged object's engagement names. The checks go
// from the hand through the items without records to the inventory lists, stopping at the first
// match.
bool PlayerSC_EngagedItemOwned(const Player* player) {
    const Instance* engaged = player != nullptr ? player->engagedObject : nullptr;
    if (engaged == nullptr) return false;
    const Instance* item = player->m_engagement != nullptr ? player->m_engagement->heldObject.Get() : nullptr;
    // An engagement that names no item asks for nothing and passes, as does a player without an
    // engagement record. The item already in the hand needs no inventory search.
    if (item == nullptr || item == player->held.Get()) return true;
    const Inventory* inventory = player->m_inventory;
    if (inventory == nullptr) return false;
    // An item of the same object kept in the list of items without records.
    if (inventory->FindItemByObjectData(Inventory::kNoRecordList, item->objectData) != nullptr) return true;
    // Here the very same instance must be in the list; the test above accepts a different instance
    // as long as it shares the object data.
    for (int32_t list = 0; list < kInventoryListCount; ++list)
        if (inventory->GetItemInstance(list) == item) return true;
    return false;
}

bool PSCCF_EngagedItemOwned(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // With nothing engaged the helper says false, so comparison 0 then holds rather than failing.
    const bool owned = PlayerSC_EngagedItemOwned(agent->player);
    const bool value = SCCond_GetComparison(item) == 0 ? !owned : owned;
    return value != SCCond_IsNegated(item);
}

namespace {

// The carried body (the engagement's body of the carried instance, else its
// rigid body, while the world holds it) and its velocity at the hold point
// (the engagement's grip, in the body's frame).
Body* WeaponCondCarriedBody(const Player* player, qel::Vector3* pointVelocity) {
    // Expects a non-null player. The output velocity is written only when a body is returned, so
    // callers must test the result before reading it.
    const Instance* carried = player->carried.Get();
    Body* body = carried != nullptr ? PushPull_LiveBody(PushPull_EngagedBody(player, carried)) : nullptr;
    if (body == nullptr) return nullptr;
    // The grip is in the body's own frame and has to be turned into a world point before the
    // velocity there can be asked for. That velocity includes the part caused by the body's spin,
    // so a turning body moves at the grip even when its centre rests.
    const qel::Vector4 grip = player->m_engagement != nullptr ? player->m_engagement->gripVector : qel::Vector4();
    *pointVelocity = body->GetPointVelocity(body->LocalToWorldPoint(qel::Vector3(grip.x, grip.y, grip.z)));
    return body;
}

}  // namespace

// True when the carried body is calm and its centre lies at a height that does not match resting
// on the owner's level. The velocity, spin and height limits come from the four carryLimits of the
// object data.
bool PlayerSC_CarriedBodyLifted(Agent* agent) {
    const Player* player = agent->player;
    const PlayerObjectData* data = agent->objectData;
    if (player == nullptr || agent->owner == nullptr || data == nullptr) return false;
    // The partner's machine decides for its own player.
    if (PushPull_IsReplica(agent->owner)) return false;
    qel::Vector3 v;
    const Body* body = WeaponCondCarriedBody(player, &v);
    // With no live carried body the answer is true, and it must be given before v is read, since v
    // has not been filled in.
    if (body == nullptr) return true;
    const qel::Vector3& w = body->GetAngularVelocity();
    // Limit 0 bounds the horizontal speed, limit 1 the upward speed and limit 2 the spin. The
    // vertical test has no absolute value, so downward speed does not fail it.
    if (qel::Vector3LengthXY(v) > data->carryLimits[0] || v.z > data->carryLimits[1] ||
        std::sqrt(qel::Vector3Dot(w, w)) > data->carryLimits[2])
        return false;
    const Geometry* shape = body->GetFirstGeometry();
    const float radius = shape != nullptr ? shape->GetRadius() : 0.0f;
    // A round body resting on the owner's level has its centre one radius away, which gives 0.
    // With a centre 700 above the owner and a radius of 500 the gap is 200, which passes a limit
    // of 150. Without a geometry the radius is 0 and the centre distance itself is compared.
    return std::fabs(std::fabs(body->GetPosition().z - agent->owner->position.z) - radius) > data->carryLimits[3];
}

bool PSCCF_CarriedBodyLifted(Agent* agent, ConditionScratch*, const SCCondition* item) {
    bool value = PlayerSC_CarriedBodyLifted(agent);
    const int32_t comparison = SCCond_GetComparison(item);
    // An unexpected comparison is reported, yet evaluation goes on with the plain value and the
    // negate bit.
    if (comparison == 0) value = !value;
    else if (comparison != 1) SCCond_Unhandled("PSCCF_CarriedBodyLifted", comparison);
    return value != SCCond_IsNegated(item);
}

bool PSCCF_CarriedBodyMoving(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = agent->player;
    // A replica's machine does not judge the motion; this exit and the one for a missing body give
    // false even for a negated item.
    if (player == nullptr || agent->owner == nullptr || PushPull_IsReplica(agent->owner)) return false;
    qel::Vector3 v;
    if (WeaponCondCarriedBody(player, &v) == nullptr) return false;
    // Only the horizontal speed at the grip counts, and it has to exceed 1; a body moving straight
    // up or down is not moving here.
    return WeaponCondOnOffCase(item, qel::Vector3LengthXY(v) > 1.0f);
}

// Requires a non-null player, which PSCCF_EngagedAngle ensures by testing the engaged object
// first.
bool PlayerSC_EngagedAngleOk(const Player* player) {
    const PlayerEngagement* engagement = player->m_engagement;
    const Instance* owner = player->m_instance;
    if (engagement == nullptr || owner == nullptr) return false;
    // An attached record passes without an angle test.
    if (engagement->recordAttached != 0) return true;
    // Record kinds 2 and 3 are measured against the second orientation, the others against the
    // first.
    const bool second = engagement->recordKind == 2 || engagement->recordKind == 3;
    qel::Vector3 euler;
    qel::EulerFromQuat(euler, second ? engagement->secondOrientation : engagement->orientation);
    // The limit is in degrees and the headings in radians. A limit of 45 is about 0.785, so an
    // owner at 0.2 facing a record at 0.9 differs by 0.7 and passes. The wrapped difference keeps
    // headings on both sides of the turn's seam close together.
    return std::fabs(qel::AngleDifference(owner->rotation.z, euler.z)) < engagement->angleLimit * kWeaponCondRadiansPerDegree;
}

bool PSCCF_EngagedAngle(Agent* agent, ConditionScratch*, const SCCondition* item) {
    if (WeaponCondEngagedInstance(agent) == nullptr) return false;
    const bool ok = PlayerSC_EngagedAngleOk(agent->player);
    const bool value = SCCond_GetComparison(item) == 0 ? !ok : ok;
    return value != SCCond_IsNegated(item);
}

// Shared by the held and the engaged condition. Without a player or an instance it is false even
// when negated, whereas an instance that has no lists counts as not listing the id, so a negated
// item passes.
bool PlayerSC_InstanceListsId(Agent* agent, const SCCondition* item, Instance* instance) {
    const Player* player = agent->player;
    if (player == nullptr || instance == nullptr) return false;
    const auto* lists = reinterpret_cast<const InstanceIdLists*>(INSTANCE_Query(instance, kInstanceQueryIdLists));
    bool listed = false;
    if (lists != nullptr) {
        // One of the 0x70 flags on the player selects the second list; otherwise the first is
        // searched.
        const int32_t which = (player->m_flags & kWeaponCondAltListFlags) != 0 ? 1 : 0;
        const int32_t id = SCCond_GetOperandInt(item, agent);
        // A list may have no array, which is tested before the first entry is read. A match stays
        // set for the rest of the loop.
        for (int32_t i = 0; lists->ids[which] != nullptr && i < lists->count[which]; ++i)
            listed = listed || lists->ids[which][i] == id;
    }
    return listed != SCCond_IsNegated(item);
}

bool PSCCF_HeldInstanceAccepts(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return PlayerSC_InstanceListsId(agent, item, agent->player != nullptr ? agent->player->held.Get() : nullptr);
}

bool PSCCF_EngagedInstanceAccepts(Agent* agent, ConditionScratch*, const SCCondition* item) {
    return PlayerSC_InstanceListsId(agent, item, WeaponCondEngagedInstance(agent));
}

bool PSCCF_HeldInstanceQuery176(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* held = agent->player != nullptr ? agent->player->held.Get() : nullptr;
    // With empty hands the value is false, so case 0 holds then.
    return WeaponCondOnOffCase(item, held != nullptr && INSTANCE_Query(held, kWeaponCondQueryHeld176) != 0);
}

bool PSCCF_InventorySlotReady(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Inventory* inventory = agent->player != nullptr ? agent->player->m_inventory : nullptr;
    // The operand is the number of the inventory list to look in, not a value to compare.
    const int32_t list = SCCond_GetOperandInt(item, agent);
    Instance* entry = inventory != nullptr ? inventory->GetItemInstance(list) : nullptr;
    // An empty list is not ready, and the null test has to come before the queries. A nonzero
    // answer to one of the two is enough.
    const bool ready = entry != nullptr &&
                       (INSTANCE_Query(entry, kWeaponCondQueryWeaponData) != 0 || INSTANCE_Query(entry, kWeaponCondQueryItemReady) != 0);
    return ready != SCCond_IsNegated(item);
}

bool PSCCF_AimSpeedPercent(Agent* agent, ConditionScratch*, const SCCondition* item) {
    bool mouse = false;
    // The helper reports through its second argument whether the aim comes from the mouse. Without
    // a player the length is 0 and the mouse flag stays false. A stick length of 0.6 is compared
    // as 60, with mode 1, at least.
    const float length = agent->player != nullptr ? PLAYER_AimStickLength(agent->player, &mouse) : 0.0f;
    // Mouse aiming counts as the full 100 percent.
    return SCCond_CompareFloat(agent, item, mouse ? 100.0f : length * 100.0f, 1);
}

// A condition used for its effect: it restores rate, weight and mirroring of the upper body layer,
// requests the default animation and resets the combat mode. It returns true even when there was
// nothing to reset, so it does not block the conditions beside it.
bool PSCCF_ResetUpperBody(Agent* agent, ConditionScratch*, const SCCondition*) {
    Instance* owner = agent->owner;
    AnimProcessor* processor =
        owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(kWeaponCondUpperBodyProcessor) : nullptr;
    if (processor != nullptr) {
        processor->SetPlaybackRate(1.0f);
        processor->layerWeight = 1.0f;
        processor->SetMirrored(false);
        const PlayerObjectData* data = agent->objectData;
        // The id 0xFFFF is skipped, leaving the layer's current animation in place.
        if (data != nullptr && data->upperBodyDefaultAnimation.id != 0xFFFF)
            processor->PlayAnimRequest(&data->upperBodyDefaultAnimation, nullptr, false);
    }
    if (agent->player != nullptr) agent->player->combatModeWord = kWeaponCondCombatModeReset;
    return true;
}

// Also run for its effect; the result is true whether or not there was an inventory to select
// from.
bool PSCCF_SelectItem57(Agent* agent, ConditionScratch*, const SCCondition*) {
    if (agent->player != nullptr && agent->player->m_inventory != nullptr)
        agent->player->m_inventory->SelectItem(kWeaponCondSelectItemKey, kWeaponCondSelectItemSlot, false);
    return true;
}

// Asks the weapon in the inventory's current weapon list to reload by posting a message; the
// reload itself is left to the weapon. With no list selected, no entry or no instance, nothing is
// posted and no flag is set.
void Player::DoWeaponReload(bool alternate) {
    Inventory* inventory = m_inventory;
    ItemEntry* entry = inventory != nullptr && inventory->weaponList >= 0 ? inventory->GetEntry(inventory->weaponList) : nullptr;
    Instance* weapon = entry != nullptr ? entry->first.Get() : nullptr;
    if (weapon == nullptr) return;
    // The rounds the inventory holds for the weapon's ammunition type; no
    // data for a weapon that names none.
    const int32_t type = ItemObjectWord(weapon, item_object::kCounter, -1);
    // The type is range checked because it indexes the counter array. Going through uint32_t keeps
    // a negative count from being sign-extended into the upper half of a 64-bit message value.
    const uintptr_t data =
        type >= 0 && type < Inventory::kCounters ? static_cast<uintptr_t>(static_cast<uint32_t>(inventory->counterValue[type])) : 0;
    const int32_t message = alternate ? kWeaponCondMessageReloadAlternate : kWeaponCondMessageReload;
    INSTANCE_PostMessage(weapon, message, data);
    // A second weapon in the same entry gets the same message and the same count; the count is not
    // split between the two.
    if (Instance* second = entry->second.Get()) INSTANCE_PostMessage(second, message, data);
    if (m_targeting != nullptr) m_targeting->flags |= kWeaponCondReloadPostedFlag;
}

// The first evaluation stores the bit in the scratch and later ones reuse it, so a change of the
// state flags is not seen while the cached value stands. The item and its negate bit are not
// consulted.
bool PSCCF_PlayerWordBit4(Agent* agent, ConditionScratch* scratch, const SCCondition*) {
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch, agent->player != nullptr && (agent->player->stateFlags & kWeaponCondStatusBit4) != 0);
    return scratch->value != 0;
}

// Compares squares, which avoids a root. Offsets of 300 and 400 give 250000, inside a radius of
// 501 (251001) but not inside 500, as the test is strict.
bool PlayerSC_WithinRadius(const Player* player, const qel::Vector3& point, float x) {
    const Instance* self = player != nullptr ? player->m_instance : nullptr;
    if (self == nullptr) return false;
    const float dx = self->position.x - point.x, dy = self->position.y - point.y;
    // Without one of the full reach flags the height is ignored, so a point far above or below
    // still counts as near.
    const float dz = (player->m_flags & kWeaponCondFullReachFlags) != 0 ? self->position.z - point.z : 0.0f;
    return dx * dx + dy * dy + dz * dz < x * x;
}

bool PlayerSC_EngagementReady(const Player* player) {
    const Instance* engaged = player != nullptr ? player->engagedObject : nullptr;
    if (engaged == nullptr) return false;
    const PlayerEngagement* engagement = player->m_engagement;
    // The engagement's own ready mark settles the matter without a distance test.
    if (engagement != nullptr && engagement->ready != 0) return true;
    // Within the object's interaction radius of the engagement point.
    if (engagement == nullptr || !INSTANCE_HasFamily(engaged, kFamilyEngagement)) return false;
    // The cast depends on the family test above: only objects of that family are read with this
    // layout. The next line then checks that the whole record lies inside the object's data before
    // the radius is read.
    const auto* record = static_cast<const EngagementRecord*>(engaged->objectData);
    if (!OBJDATA_Contains(engaged, record, sizeof *record)) return false;
    const qel::Vector3 point(engagement->worldPoint.x, engagement->worldPoint.y, engagement->worldPoint.z);
    return PlayerSC_WithinRadius(player, point, record->interactionRadius);
}

bool PSCCF_EngagementReady(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const bool ready = PlayerSC_EngagementReady(agent->player);
    const bool value = SCCond_GetComparison(item) == 0 ? !ready : ready;
    return value != SCCond_IsNegated(item);
}

bool PSCCF_HeldInstanceFlag(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* held = agent->player != nullptr ? agent->player->held.Get() : nullptr;
    const auto* data = held != nullptr ? static_cast<const ObjectData*>(held->objectData) : nullptr;
    // The order matters: the field is read only after the check that it lies within the held
    // object's data.
    const bool flagged = data != nullptr && OBJDATA_Contains(held, &data->flags, sizeof data->flags) && data->flags != 0;
    return WeaponCondOnOffCase(item, flagged);
}

bool PSCCF_WeaponReload(Agent* agent, ConditionScratch*, const SCCondition*) {
    // False selects message 389, the ordinary reload. The condition returns true even if the
    // player has no weapon.
    if (agent->player != nullptr) agent->player->DoWeaponReload(false);
    return true;
}
