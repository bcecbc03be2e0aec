// Markup slots of the player's first agent: the markup frame, the follow
// moved on, the side search, the push-off, the grab and the landing start.
#include "game/statecontrol/sc_markup_slot_activities.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "game/traversal/jump_search.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_shared_routines.h"
#include "game/statecontrol/sc_turn_move_activities.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Radians. The side search halves it for a quarter turn to either side and uses it whole to search
// behind.
constexpr float kSlotHalfTurn = static_cast<float>(qel::kPi);
constexpr int32_t kPropertyPrepareWhileMoving = 103;
constexpr int32_t kPropertySideCode = 230;
// Values of property 230 that override the stick in the side search. Any other integer code
// searches from where the player stands, with the heading unturned.
constexpr int32_t kSideCodeBehind = 50;
constexpr int32_t kSideCodeLeft = 51;
constexpr int32_t kSideCodeRight = 52;
constexpr int32_t kPoleSearchDescriptor = 108;
constexpr uint32_t kItemSideSearch = 0x10000;   // bit 16
constexpr uint32_t kItemPole = 0x40000000;      // bit 30
constexpr int32_t kMarkupModifierLeft = 2;
constexpr uint32_t kLandingFallingFlags = 73;
constexpr int32_t kLandingMoveRequest = 2;
constexpr int32_t kLandingDescriptor = 5;
constexpr int32_t kFacingLanding = 11;
constexpr uint8_t kLandingBoneController = 14;
constexpr int32_t kLandingContactKind = 4;
constexpr uint32_t kPushOffRayFlags = 0x2C19E7;

Vector3 XyzOf(const Vector4& v) { return Vector3(v.x, v.y, v.z); }

// Null without object data. Callers must cope: the push and the side search then use length 0, and
// the landing leaves its bone controller alone.
const PlayerSlotActivityTuning* SlotTuning(const Agent* agent) {
    return agent->objectData != nullptr ? agent->objectData->slotActivityTuning.Get() : nullptr;
}

// The integer-code property types.
bool IsIntegerCode(const SCProperty* item) {
    if (item == nullptr) return false;
    switch (item->type) {
        case 7: case 9: case 10: case 11: case 24: case 27: case 30: case 36: return true;
        default: return false;
    }
}

// Row `r` (0 side, 1 backward) of the instance's world matrix; before the
// instance has bones its yaw gives the same rows.
Vector3 WorldRow(const Instance* instance, int32_t r) {
    if (instance->boneMatrices != nullptr) {
        const qel::Matrix4& w = instance->boneMatrices[0];
        return Vector3(w.m[r][0], w.m[r][1], w.m[r][2]);
    }
    // At yaw 0 this gives (1, 0, 0) for row 0 and (0, 1, 0) for row 1, the rows of an unturned
    // matrix.
    const float yaw = instance->rotation.z;
    const float c = std::cos(yaw), s = std::sin(yaw);
    return r == 0 ? Vector3(c, s, 0.0f) : Vector3(-s, c, 0.0f);
}

// Moves the instance (and its root bone) by `d`.
void Shift(Instance* instance, const Vector3& d) {
    instance->position = Vector3(instance->position.x + d.x, instance->position.y + d.y, instance->position.z + d.z);
    if (instance->boneMatrices != nullptr) {
        qel::Matrix4& w = instance->boneMatrices[0];
        w.m[3][0] += d.x;
        w.m[3][1] += d.y;
        w.m[3][2] += d.z;
    }
}

Vector3 SlotUnit(const Vector3& v) {
    const float l = std::sqrt(qel::Vector3LengthSquared(v));
    // The negated comparison also catches NaN. A vector without a usable length gives a zero one,
    // on which the push-off stops.
    if (!(l > 0.0f) || !std::isfinite(l)) return Vector3();
    return Vector3(v.x / l, v.y / l, v.z / l);
}

// The push of the second record's descriptor: false when that descriptor
// pushes nothing.
bool ShapePush(const Player* player, const PlayerSlotActivityTuning* t, Vector3& d) {
    const float length = t != nullptr ? t->pushLength : 0.0f;
    const float vertical = t != nullptr ? t->verticalPushLength : 0.0f;
    switch (player->m_jumpTarget2Id) {
        case 7: case 8: case 28: case 29: case 38: case 112: case 113:
            d = Vector3(d.x * length, d.y * length, 0.0f);
            return true;
        case 9: case 30: case 115: {
            // The launch direction is dropped here; the push runs along the attached segment,
            // height included.
            const Vector3 s = XyzOf(player->segmentDirection);
            d = Vector3(s.x * length, s.y * length, s.z * length);
            return true;
        }
        case 10:
            d = Vector3(0.0f, d.y * length, d.z * length);
            return true;
        case 31: case 114:
            d = Vector3(0.0f, 0.0f, d.z * vertical);
            return true;
        case 55: case 68:
            return false;
        // Other descriptors keep the unit direction as it came, a push of length 1 that ignores
        // the tuning.
        default:
            return true;
    }
}

}  // namespace

// Writes the attach matrix into the agent's clearance frame. A missing or disabled item leaves the
// frame as it was, so a caller that needs a clean one resets it beforehand. The agent itself must
// not be null.
void Markup_PrepareAttach(Agent* agent, const MarkupItem* item, const Vector3& point, float position) {
    if (item == nullptr || agent->owner == nullptr || !MarkupItem::IsEnabled(item)) return;
    MARKUP_GetAttachMatrix(agent->owner, agent->motion.clearance.frame, item, position, point, false);
}

void PSCAF_X_Markup_ResetFrame(Agent* agent) {
    qel::Matrix4SetIdentity(agent->motion.clearance.frame);
    Player* player = agent->player;
    if (player == nullptr) return;
    PlayerAttachState& s = player->attachState;
    // The current value has to be saved before it is overwritten. Running the reset twice in a row
    // loses the older modifier, since both fields then hold 2.
    s.previousMarkupModifier = s.markupModifier;
    s.markupModifier = kMarkupModifierLeft;
}

void PSCAF_E_Markup_PrepareAttach(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    // The attached item wins over the jump target. When it is disabled the frame stays unchanged;
    // there is no fallback to the target.
    if (player->m_support != nullptr) {
        Markup_PrepareAttach(agent, player->m_support, XyzOf(player->attachPoint), player->supportPosition);
        return;
    }
    const MarkupAttachRecord& j = player->m_jumpTarget;
    if (j.item != nullptr) Markup_PrepareAttach(agent, j.item, XyzOf(j.point), j.position);
}

void PSCAF_X_Markup_LeaveToNext(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    MarkupItem* next = player->pendingSupport;
    if (next != nullptr) {
        // Copied before the release below, which forgets the pending position along with the item.
        const float position = player->pendingSupportPosition;
        // The release tells the markup the player left the old item (and
        // forgets the continuation, taken here first).
        if (next != player->m_support) Player_ReleaseMarkup(player);
        player->m_support = next;
        player->supportPosition = position;
        // When the pending item is the one already held, no release runs, so the continuation must
        // be cleared here or it would be taken again on the next call.
        player->pendingSupport = nullptr;
    }
    // Reached without a pending item as well: the stick's frame is then rebuilt from the item
    // still held. The matrix is a local one, so the agent's clearance frame is not disturbed.
    const MarkupItem* item = player->m_support;
    MoveStickFilter* stick = player->MoveInput();
    if (item == nullptr || stick == nullptr) return;
    qel::Matrix4 frame;
    MARKUP_GetAttachMatrix(agent->owner, frame, item, player->supportPosition, XyzOf(player->attachPoint), true);
    const auto row = [&frame](int32_t r) { return Vector3(frame.m[r][0], frame.m[r][1], frame.m[r][2]); };
    stick->SetFrame(row(0), row(1), row(2), row(3));
}

// Looks for a jump target beside or behind the player by moving the instance for the length of one
// search and then putting it back. It does nothing on an item that is horizontal enough.
void PSCAF_P_Markup_SideSearch(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    const MarkupItem* item = player != nullptr ? player->m_support : nullptr;
    if (item == nullptr || instance == nullptr || MARKUP_IsHorizontalEnough(item)) return;
    if ((item->flags & kItemPole) != 0) {
        // A pole searches with its own descriptor and from the unmoved position, even when a jump
        // target is already set. The side search below leaves an existing target alone.
        JUMP_SearchTargets(player, player->m_jumpTarget, kPoleSearchDescriptor);
        return;
    }
    if ((item->flags & kItemSideSearch) == 0 || player->m_jumpTarget.item != nullptr) return;
    const PlayerSlotActivityTuning* t = SlotTuning(agent);
    float reach = t != nullptr ? t->sideReach : 0.0f;
    float angle = kSlotHalfTurn / 2.0f;
    int32_t row = 0;
    const SCProperty* code = agent->GetPropertyValue(kPropertySideCode);
    if (IsIntegerCode(code)) {
        switch (SCPROPERTY_GetInt(code)) {
            case kSideCodeLeft: break;
            // Right mirrors left in both angle and reach. At yaw 0 with a side reach of 0.5, the
            // heading is minus a quarter turn before wrapping and the instance shifts by (-0.5, 0,
            // 0).
            case kSideCodeRight: angle = -kSlotHalfTurn / 2.0f; reach = -reach; break;
            case kSideCodeBehind: angle = kSlotHalfTurn; row = 1; break;
            default: angle = 0.0f; reach = 0.0f; break;
        }
    } else {
        const MoveStickFilter* stick = player->MoveInput();
        // Without a code the stick picks the side: x above 0 keeps the values of code 51, while a
        // centred or missing stick takes those of code 52.
        if (!(stick != nullptr && stick->x > 0.0f)) {
            angle = -kSlotHalfTurn / 2.0f;
            reach = -reach;
        }
    }
    // Set before the search, which is handed this same record.
    player->m_jumpTarget.heading = qel::AngleWrapTwoPi(instance->rotation.z + angle);
    const Vector3 axis = WorldRow(instance, row);
    const Vector3 d(axis.x * reach, axis.y * reach, axis.z * reach);
    // Must be copied before the shift, as the way back is measured from it.
    const Vector3 home = instance->position;
    Shift(instance, d);
    JUMP_SearchTargets(player, player->m_jumpTarget, player->m_jumpTargetId);
    // Back exactly where it stood, whatever the search did with the offset.
    Shift(instance, Vector3(home.x - instance->position.x, home.y - instance->position.y,
                            home.z - instance->position.z));
}

void PSCAF_E_Markup_PrepareIfMoving(Agent* agent) {
    if (SCActivity_Bool(agent, kPropertyPrepareWhileMoving, false)) PSCAF_E_Markup_PrepareAttach(agent);
}

void PSCAF_X_Markup_PostLeave(Agent* agent) {
    if (agent->owner != nullptr) INSTANCE_PostMessage(agent->owner, kMessageMarkupLeft, 0);
}

void PSCAF_P_Markup_PushOff(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return;
    const MarkupAttachRecord& second = player->m_jumpTarget2;
    // A second target on another item cancels the push; an empty one still pushes by its launch
    // vector.
    if (second.item != nullptr && second.item != player->m_support) return;
    Vector3 d = SlotUnit(XyzOf(second.launchVector));
    if (qel::Vector3LengthSquared(d) == 0.0f) return;
    if (!ShapePush(player, SlotTuning(agent), d)) return;
    const Vector3 from = XyzOf(player->attachPoint);
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = Vector3(from.x + d.x, from.y + d.y, from.z + d.z);
    // A push flattened to zero, such as a level launch with descriptor 31, skips the ray. The
    // message still goes out, with the attach point and a value of 0.
    if (qel::Vector3LengthSquared(d) > 0.0f) CollisionRayQuery(kPushOffRayFlags, ray, instance);
    MarkupPushOffMessage message;
    // Point and value are read after the query, so they follow the end the ray record holds by
    // then.
    message.point = Vector4(ray.end.x, ray.end.y, ray.end.z, 1.0f);
    message.value = qel::Vector3Distance(ray.end, from);
    // The payload is a local, so the pointer is good only until this function returns; a receiver
    // that needs the data later must copy it.
    INSTANCE_PostMessage(instance, kMessageMarkupPushOff, reinterpret_cast<uintptr_t>(&message));
}

void PSCAF_X_Grab_ClearHandle(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    player->m_grabHandle = qel::InstanceHandle{};
    player->m_grabWord = 0;
}

void PSCAF_A_Land_Start(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    player->air.fallingFlags = kLandingFallingFlags;
    Player::MoveRequest& request = player->moveRequests[kLandingMoveRequest];
    // Clears what an earlier move left in this request slot before kind and weight are set.
    request = Player::MoveRequest{};
    request.kind = 2;
    request.weight = 0.0f;
    if (player->m_targeting != nullptr && player->m_targeting->TestFlag30()) player->m_targeting->ReleaseHeldTarget();
    if (Instance* linked = player->m_linkedInstance.Get()) {
        PlayerTimedForceInit contact;
        contact.kind = kLandingContactKind;
        contact.target = linked;
        contact.source = instance;
        contact.point = Vector4(instance->position.x, instance->position.y, instance->position.z, 1.0f);
        ContactList_Add(player, contact);
    }
    // Only descriptor 5 without an item takes the landing facing and the bone controller; a
    // landing with a target item gets facing mode 0.
    if (player->m_jumpTargetId == kLandingDescriptor && player->m_jumpTarget.item == nullptr) {
        player->SetFacingMode(kFacingLanding);
        const PlayerSlotActivityTuning* t = SlotTuning(agent);
        AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0);
        // Checked first so that a landing started again does not enable a controller that is
        // already running.
        if (t != nullptr && body != nullptr && !body->IsBoneControllerActive(t->landingBone, kLandingBoneController))
            body->EnableBoneController(t->landingBone, kLandingBoneController);
    } else {
        player->SetFacingMode(0);
    }
    // The landing turns the body toward where the jump was launched.
    Turn_TowardJumpTarget(agent);
}

// Rebuilds the clearance frame from the support's current position. Unlike the enter activity it
// accepts a null agent and never turns to the jump target.
void Markup_MoveEndCheck(Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_support == nullptr) return;
    Markup_PrepareAttach(agent, player->m_support, XyzOf(player->attachPoint), player->supportPosition);
}
