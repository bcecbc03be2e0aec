// Small routines the player's activities share.
#include "game/statecontrol/sc_shared_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_services.h"
#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/markup_attach.h"
#include "game/traversal/markup_clearance.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_support.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "objects/family/object_state.h"
#include "physics/body.h"
#include "physics/collision_ray.h"

namespace {

// These independent routines serve the player's states: the meter, prompts, the linked ride, side
// angles, grips, ammunition and aim points. They mostly return early when a record they need is
// null, and leave results in the player or in a record passed in. File-level state is small: the
// listed prompt slots, the ids already reported, one ride deadline and one installed path point
// routine. The ride probe and hold share ProbedRide as their gate, and Player_ClearRideWords must
// run when a ride ends. The side angle functions write through StoreSide, and
// PSCAF_SetHeadingFromRecord turns the stored angle into a rotation.
std::vector<PromptSlot*> g_prompts;
// Not emptied by PLAYER_ClearPrompts, so an id that loads and later goes missing again is not
// reported a second time.
std::vector<int32_t> g_unknownPromptObjects;

constexpr uint32_t kSuppressedFlag = 0x200;
constexpr uint32_t kSuppressedFlag2 = 0x200000;
constexpr uint32_t kSuppressedAlways = 0x8000;
constexpr uint8_t kObjectSuppressedByte = 0x10;

// Whether the player's pad shows one button for both prompt actions; the
// pads do not name their bound buttons to the game yet, so every prompt
// shows its own buttons.
bool PromptSharesButton(const Player*) { return false; }

}  // namespace

void Meter_Add(Player* player, float x) {
    if (player == nullptr) return;
    Player::Meter& meter = player->meter;
    // Stays 0 when the owner yields no bytes; the call then empties the meter whatever x is.
    float maximum = 0.0f;
    if (const uint8_t* p = ItemObjectBytes(meter.owner.Get(), kMeterObjectMaximum, sizeof maximum))
        std::memcpy(&maximum, p, sizeof maximum);
    // A maximum that is not a positive number holds the meter at 0 and shows
    // an empty meter rather than a fraction of nothing.
    if (!(maximum > 0.0f)) maximum = 0.0f;
    // With a maximum of 100 and a value of 90, adding 25 gives 115, held at 100 (fraction 1);
    // adding -95 gives -5, held at 0. A sum that is not a number fails both comparisons and also
    // becomes 0.
    const float v = meter.value + x;
    meter.value = v > maximum ? maximum : (v > 0.0f ? v : 0.0f);
    MeterDisplay& hud = Meter_Display();
    hud.fraction = maximum > 0.0f ? meter.value / maximum : 0.0f;
    hud.hudFlags |= kMeterHudChanged;
}

void Player_SetTurnTarget(Player* player, float x) {
    if (player != nullptr) player->turnTargetAngle = qel::AngleWrapTwoPi(x);
}

bool Plane_IsWithin(const qel::Vector3& point, const qel::Vector4& plane) {
    // This is a distance in world units only while the plane's normal has length 1. Both sides
    // count: for plane (0, 0, 1, -100) a point at z 400 is 300 away and within, one at z 500 is
    // 400 away and is not.
    const float distance = plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
    return std::fabs(distance) <= kPlaneNear;
}

bool Instance_IsSuppressed(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kSuppressedFlag) == 0 || (instance->flags2 & kSuppressedFlag2) == 0)
        return false;
    const ObjectTrackerEntry* object = instance->object;
    // The size test keeps the first byte from being read out of an empty block. An object without
    // data leaves the decision to flag 0x8000 alone.
    const bool objectByte = object != nullptr && object->objectData != nullptr && object->dataSize > 0 &&
                            (*static_cast<const uint8_t*>(object->objectData) & kObjectSuppressedByte) != 0;
    return objectByte || (instance->flags & kSuppressedAlways) != 0;
}

Instance* Player_SpawnPrompt(PromptSlot& slot, const PromptRequest& request) {
    Instance* owner = request.owner;
    // A null or suppressed owner only prevents a new birth; a prompt already in the slot is
    // neither removed nor hidden and is still returned.
    if (owner == nullptr || Instance_IsSuppressed(owner)) return slot.instance.Get();
    // A prompt already shown stays as it is.
    if (Instance* shown = slot.instance.Get()) return shown;
    {
        const int32_t index = ObjectTracker_FindInUse(request.objectId);
        const ObjectTrackerEntry* object = index >= 0 ? ObjectTracker_GetEntry(index) : nullptr;
        if (object == nullptr || object->state != kObjectStateLoaded) {
            if (std::find(g_unknownPromptObjects.begin(), g_unknownPromptObjects.end(), request.objectId) ==
                g_unknownPromptObjects.end()) {
                g_unknownPromptObjects.push_back(request.objectId);
                QEL_DPRINTF(g_dcStateControl, "Player_SpawnPrompt: object %d is not loaded\n", request.objectId);
            }
            return nullptr;
        }
        Instance* prompt = INSTANCE_BirthChildObject(owner, object, 0, true, 0, 0);
        if (prompt == nullptr) return nullptr;
        const int32_t event = PromptSharesButton(request.player) ? kPromptEventSharedButton : kPromptEventOwnButtons;
        // The event runs before the slot, the requested position and the attachment are set, so
        // its instructions cannot rely on any of them.
        INSTANCE_RunEventInstructions(prompt, nullptr, event, 0, nullptr, nullptr);
        slot.instance.Set(prompt);
        prompt->position = request.position;
        if (request.bone >= 0)
            INSTANCE_AttachTo(&prompt->attachment, owner, 0, static_cast<int16_t>(request.bone), 0, -1);
        // The list keeps the slot's address, so a slot must outlive its listing. A slot whose
        // earlier prompt died is still listed when it is refilled, and the search keeps it from
        // appearing twice.
        if (std::find(g_prompts.begin(), g_prompts.end(), &slot) == g_prompts.end()) g_prompts.push_back(&slot);
        return prompt;
    }
}

int32_t PLAYER_PromptCount() { return static_cast<int32_t>(g_prompts.size()); }
// A listed slot may have lost its instance since, so test its handle before using the prompt.
PromptSlot* PLAYER_Prompt(int32_t i) {
    return i >= 0 && i < PLAYER_PromptCount() ? g_prompts[static_cast<size_t>(i)] : nullptr;
}
// Only the list is emptied; the prompt instances and the slots' handles stay as they are.
void PLAYER_ClearPrompts() { g_prompts.clear(); }

// ---- the linked ride ----

namespace {

// A single deadline in game milliseconds, kept neither per player nor per ride.
uint32_t g_rideHoldTimer = 0;

float ObjectFloat(const Instance* instance, uint32_t offset) {
    float v = 0.0f;
    if (const uint8_t* p = ItemObjectBytes(instance, offset, sizeof v)) std::memcpy(&v, p, sizeof v);
    // Infinite or not-a-number object data becomes 0, which keeps the ray end points built from it
    // finite.
    return std::isfinite(v) ? v : 0.0f;
}

int16_t ObjectInt16(const Instance* instance, uint32_t offset) {
    int16_t v = 0;
    if (const uint8_t* p = ItemObjectBytes(instance, offset, sizeof v)) std::memcpy(&v, p, sizeof v);
    return v;
}

// The linked instance of a ride whose record probes, and its state.
Instance* ProbedRide(const Player* player, ObjState** state) {
    // The caller's state pointer is written only after the kind matches, and may be written as
    // null, so it is meaningful only when the returned instance is not null.
    Instance* linked = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    if (linked == nullptr || ItemObjectWord(linked, kRideKindOffset) != kRideKindProbed) return nullptr;
    *state = OBJSTATE_Get(linked);
    return *state != nullptr ? linked : nullptr;
}

// Callers pass the player's instance as the one to ignore, because the rays start on or near it.
bool SegmentBlocked(const qel::Vector3& a, const qel::Vector3& b, Instance* ignore) {
    CollisionHit hit;
    return CollisionRayCast(kMarkupClearanceRayFlags, a, b, hit, ignore);
}

}  // namespace

uint32_t& Ride_HoldTimer() { return g_rideHoldTimer; }

void Ride_ProbeClearance(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    ObjState* state = nullptr;
    Instance* ride = ProbedRide(player, &state);
    if (ride == nullptr || instance == nullptr || (state->flags & kRideFlagNoProbe) != 0) return;
    const float upper = ObjectFloat(ride, kRideUpperHeightOffset);
    const float lower = ObjectFloat(ride, kRideLowerHeightOffset);
    qel::Vector3 forward;
    qel::Vector3FromHeading(forward, ride->rotation.z);
    // The forward axis turned a quarter counterclockwise: (1, 0) gives (0, 1). The axes below must
    // keep the order of RideSide, since one index picks the axis, the extent and the clearance
    // entry.
    const qel::Vector3 left(-forward.y, forward.x, 0.0f);
    const qel::Vector3 axes[4] = {forward, qel::Vector3(-forward.x, -forward.y, 0.0f), left,
                                  qel::Vector3(-left.x, -left.y, 0.0f)};
    // The rays start at the player, although their directions come from the ride's heading and
    // their lengths from its data.
    const qel::Vector3 base = instance->position;
    auto raised = [&base](float h) { return qel::Vector3(base.x, base.y, base.z + h); };
    for (int32_t side = 0; side < 4; ++side) {
        // Extents are consecutive floats: side 2 (left) reads offset 20 + 8 = 28.
        const float extent = ObjectFloat(ride, kRideExtentsOffset + 4u * static_cast<uint32_t>(side));
        const qel::Vector3 along(axes[side].x * extent, axes[side].y * extent, 0.0f);
        const qel::Vector3 a = raised(upper);
        if (SegmentBlocked(a, qel::Vector3(a.x + along.x, a.y + along.y, a.z), instance)) {
            player->rideClearance[side] = 0;
            continue;
        }
        const qel::Vector3 b = raised(lower);
        // When the upper ray is free but this one is blocked, the side keeps the clearance it had
        // before the call.
        if (!SegmentBlocked(b, qel::Vector3(b.x + along.x, b.y + along.y, b.z), instance))
            player->rideClearance[side] = 1;
    }
    // With an upper height of 100 the drop is 175, so the ray runs from 100 above the player's
    // position to 75 below it.
    const float drop = kRideDropFactor * upper;
    player->rideGroundHits = 0;
    for (int32_t end = 0; end < 2; ++end) {
        const float extent = ObjectFloat(ride, kRideExtentsOffset + 4u * static_cast<uint32_t>(end));
        const qel::Vector3 top(base.x + axes[end].x * extent, base.y + axes[end].y * extent, base.z + upper);
        // The first end that hits ends the probe, so rideGroundHits becomes 1 (front) or 2 (back)
        // but never 3, and the back is cast only when the front finds nothing.
        if (SegmentBlocked(top, qel::Vector3(top.x, top.y, top.z - drop), instance)) {
            player->rideGroundHits |= 1u << end;
            return;
        }
    }
    // Nothing below either end: the ride is over an edge, no side is free.
    for (uint8_t& c : player->rideClearance) c = 0;
}

void Ride_UpdateHoldTimer(Player* player) {
    ObjState* state = nullptr;
    if (ProbedRide(player, &state) == nullptr) return;
    // Letting go re-arms the hold: the done flag and the deadline go together, so the next hold is
    // timed from its own start.
    if ((state->flags & kRideFlagHeld) == 0) {
        state->flags &= ~kRideFlagHoldDone;
        g_rideHoldTimer = 0;
        return;
    }
    if ((state->flags & kRideFlagHoldDone) != 0) return;
    const uint32_t now = static_cast<uint32_t>(gGT.gameTimeMs);
    if (g_rideHoldTimer == 0) {
        // A hold of 500 started at time 2000 gives the deadline 2500. A negative hold counts as 0,
        // yet the done flag still waits for a later call, because this one returns after setting
        // the deadline.
        const int16_t hold = ObjectInt16(player->m_linkedInstance.Get(), kRideHoldTimeOffset);
        // A timer of 0 means "not running": a start at time 0 counts from 1.
        g_rideHoldTimer = std::max<uint32_t>(1u, now + static_cast<uint32_t>(std::max<int16_t>(hold, 0)));
        return;
    }
    if (now >= g_rideHoldTimer) state->flags |= kRideFlagHoldDone;
}

void Player_ClearRideWords(Player* player) {
    if (player == nullptr) return;
    for (uint8_t& c : player->rideClearance) c = 0;
    player->rideGroundHits = 0;
    // A ride that ends while held would leave its deadline for the next one,
    // whose hold would then end at once.
    g_rideHoldTimer = 0;
}

// ---- small helpers of the share-2 activities ----

void Player_NudgeHeading(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const MoveStickFilter* stick = player != nullptr ? player->MoveInput() : nullptr;
    // A magnitude equal to the dead zone already counts as input.
    if (stick == nullptr || stick->magnitude < stick->deadZone) return;
    // The step is about 3 degrees per call and is not scaled by frame time. From heading 0.02 a
    // step to the right gives -0.03236, which wraps to about 6.2508.
    const float step = (agent->motion.sectorFlags & kSectorRight) != 0 ? -kHeadingNudge : kHeadingNudge;
    player->desiredHeading = qel::AngleWrapTwoPi(player->desiredHeading + step);
}

namespace {

constexpr float kQuarterTurn = static_cast<float>(qel::kHalfPi);
constexpr float kHalfTurn = static_cast<float>(qel::kPi);

// The agent must not be null here; the callers check it. A null record still updates the player's
// copy.
void StoreSide(Agent* agent, SideRecord* record, float angle) {
    angle = qel::AngleWrapTwoPi(angle);
    if (record != nullptr) record->sideAngle = angle;
    if (agent->player != nullptr) agent->player->markupSideAngle = angle;
}

// Code 0 stands for no stick: Side_AngleByController then takes the positive quarter turn, while
// Side_AngleByDirection does nothing.
int32_t StickCode(const Agent* agent) {
    const MoveStickFilter* stick = agent->player != nullptr ? agent->player->MoveInput() : nullptr;
    return stick != nullptr ? stick->stickCode : 0;
}

// The move sector's bit (1, 2, 4, 8) as a class 1-4; 0 for none or several.
int32_t SectorClass(uint32_t sector) {
    switch (sector) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        case 8: return 4;
        default: return 0;
    }
}

}  // namespace

void Side_AngleQuarter(Agent* agent, SideRecord* record) {
    if (agent == nullptr || agent->owner == nullptr) return;
    StoreSide(agent, record, SC_InstanceHeading(agent) + kQuarterTurn);
}

void Side_AngleByController(Agent* agent, SideRecord* record) {
    if (agent == nullptr || agent->owner == nullptr) return;
    const float quarter = StickCode(agent) == kMoveStickCodeRight ? -kQuarterTurn : kQuarterTurn;
    // A heading of 6.0 plus a quarter turn is about 7.571, which StoreSide wraps to about 1.288.
    StoreSide(agent, record, SC_InstanceHeading(agent) + quarter);
}

void Side_AngleByDirection(SideRecord* record, Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr) return;
    const int32_t cls = SectorClass(static_cast<uint32_t>(agent->motion.sectorFlags));
    const int32_t kind = StickCode(agent);
    // Leaving here keeps the angles stored earlier in both the record and the player.
    if (cls == 0 || kind < 1 || kind > 4) return;
    if (Side_DirectionMatches(kind, cls)) {
        StoreSide(agent, record, SC_InstanceHeading(agent) + kHalfTurn);
        return;
    }
    Side_AngleByController(agent, record);
}

void PSCAF_SetHeadingFromRecord(Agent* agent, const SideRecord* record) {
    if (agent == nullptr || agent->owner == nullptr || record == nullptr) return;
    // The whole rotation is replaced, so any tilt about x or y is lost along with the old heading.
    agent->owner->rotation = qel::Vector3(0.0f, 0.0f, record->sideAngle);
}

void PSCAF_StoreBlend0(Agent* agent) {
    const AnimProcessor* processor = agent != nullptr ? agent->Processor() : nullptr;
    if (processor == nullptr || agent->player == nullptr) return;
    agent->player->storedBlend0 = processor->blendParams[0];
}

void PSCAF_StopMoving(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    SetPlayerMoveMode(agent->player, kMoveModeStand);
    PSCAF_A_Turn_Stop(agent);
}

void PSCAF_AlongPlayerFrame(Agent* agent) { MoveFrame_AlongPlayerFrame(agent); }
void PSCAF_AlongSegment(Agent* agent) { MoveFrame_AlongSegment(agent); }

void Grip_KillHeld(GripRecord* record) {
    if (record == nullptr) return;
    // The kill comes from the owner, level with it.
    if (Instance* enemy = record->held.Get()) {
        qel::Vector3 direction;
        if (record->owner != nullptr) {
            direction = qel::Vector3(enemy->position.x - record->owner->position.x,
                                     enemy->position.y - record->owner->position.y, 0.0f, 0.0f);
            // An enemy at offset (3, 4) gives the direction (0.6, 0.8). One exactly at the owner's
            // x and y has no direction to normalize, so the zero vector is passed on.
            if (qel::Vector3LengthSquared(direction) > 0.0f) qel::Vector3Normalize(direction);
        }
        ENEMY_Kill(enemy, &direction, 0, 0, 0, 0, true, nullptr);
    }
    // This also runs when the handle no longer yields an enemy, so a grip whose enemy is already
    // gone is released too.
    record->held.Set(nullptr);
    record->flags &= ~kGripHolding;
}

const ItemUseData* Inventory_ActiveWeaponRecord(Inventory* inventory) {
    if (inventory == nullptr) return nullptr;
    // This is not a plain query: each call with an inventory resets the selection, even when no
    // gear item is found.
    inventory->selectedWeapon = Inventory::kNone;
    Instance* item = inventory->GetActiveGearItem();
    return item != nullptr ? ITEM_GetUseData(item) : nullptr;
}

bool AmmoGate_Check(const AmmoRequirementTable* table, const Instance* instance) {
    if (table == nullptr || table->rows == nullptr || instance == nullptr) return false;
    Player* player = INSTANCE_GetPlayer(instance);
    // An item carries no player of its own, so its direct parent is asked; the search goes no
    // further up the chain.
    if (player == nullptr && instance->attachment.parentInstance != nullptr)
        player = INSTANCE_GetPlayer(instance->attachment.parentInstance);
    if (player == nullptr || player->m_inventory == nullptr) return false;
    const uint8_t* p = ItemObjectBytes(instance, kAmmoRequirementRowOffset, sizeof(int32_t));
    if (p == nullptr) return false;
    int32_t row;
    std::memcpy(&row, p, sizeof row);
    if (row < 0 || row >= table->rowCount) return false;
    // True means too little ammunition. For a required 30, a count of 12 passes and clears
    // ammoWord; a count of exactly 30 returns false and leaves it alone.
    if (player->m_inventory->counterValue[0] >= table->rows[row].result) return false;
    player->ammoWord = 0;
    return true;
}

void MarkEntries(MarkEntrySet* set, int32_t index) {
    if (set == nullptr || set->lists == nullptr || index < 0 || index >= set->listCount) return;
    const MarkEntryList& list = set->lists[index];
    if (list.indices == nullptr || set->entries == nullptr) return;
    for (int32_t i = 0; i < list.count; ++i) {
        const int32_t e = list.indices[i];
        // Markers are only ever set here, so a repeated index is harmless and marks from earlier
        // calls remain.
        if (e >= 0 && e < set->entryCount) set->entries[e].marker = 1;
    }
}

qel::Vector3& TargetPoint_Get(const TargetPointSource* source, qel::Vector3& out) {
    if (source == nullptr) return out;
    // The stored point goes in first as the fallback for the exits below; a null source leaves the
    // caller's value untouched.
    out = source->point;
    if (source->kind == kTargetPointPath) {
        const int32_t last = source->pathIndex;
        if (source->path == nullptr || last < 0 || last >= source->pathCount) return out;
        // In a path of three entries, index 1 with tag 0 aims at entry 2. Index 2 without the end
        // tag would aim at entry 3, which is out of range, so the stored point stays.
        const int32_t at = source->path[last].tag == kPathEntryLast ? last : last + 1;
        if (at < source->pathCount) out = source->path[at].point;
    } else if (source->kind == kTargetPointBody && source->body != nullptr) {
        out = source->body->LocalToWorldPoint(source->point);
    }
    return out;
}

namespace {
PathPointRoutine g_pathPointRoutine = nullptr;
}

// Installing a routine replaces the previous one, and null turns forwarding off.
void PathPoint_SetRoutine(PathPointRoutine routine) { g_pathPointRoutine = routine; }

void PathPoint_Forward(void* a, void* b, void* c, const uint32_t* record) {
    // The record must hold at least three words; the three pointers are passed through unread.
    if (g_pathPointRoutine != nullptr && record != nullptr) g_pathPointRoutine(a, b, c, record[2]);
}
