/*
 * Settles which markup item a player attaches to and runs the animation target routine for the
 * requested kind. PSCPF_MarkUpAttach_SetAnimTarget drives the steps in order: read the kind, pick
 * a gathered item, share the pick or take over a received one, then look the routine up in a
 * table. The steps communicate through the player's m_jumpTarget, so each relies on what the one
 * before left there. Received choices wait in the remote controller's receivedAttach until they
 * are consumed once. MarkUpAttach_QueryJumpTarget performs the attach and clears the target's
 * item, or moves the pending support into place.
 */
#include "game/traversal/markup_attach_entry.h"

#include <cmath>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/markup_attach_points.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_space_tests.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/player_tuning.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "objects/uber/uber_object.h"
#include "game/player/player_accessors.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {


const SCProperty* Prop(const Agent* agent, int32_t id) { return agent->GetPropertyValue(id); }
bool PropBool(const Agent* agent, int32_t id) { return SCPROPERTY_GetBool(Prop(agent, id)); }

InstanceNetworkController* ControllerOf(const Instance* instance) {
    // Accepting null lets callers pass an owner's parent without checking it. The local controller
    // wins when both are set.
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

// Step 1: the target kind and whether it came from the preparation property.
int32_t TargetKind(const Agent* agent, bool& fromProperty) {
    fromProperty = false;
    // The prepare property takes precedence whenever it is present, even if its value is 0. With
    // neither property the kind is 0 and no routine runs.
    if (const SCProperty* p = Prop(agent, kSCPropertyAttachTargetPrepare)) {
        fromProperty = true;
        return SCPROPERTY_GetInt(p);
    }
    if (const SCProperty* p = Prop(agent, kSCPropertyAttachTarget)) return SCPROPERTY_GetInt(p);
    return 0;
}

// Step 2: the nearer-facing candidate becomes the attach markup.
void ChooseLocally(Agent* agent) {
    Player* p = agent->player;
    MarkupAttachRecord& j = p->m_jumpTarget;
    const GatheredMarkup& a = p->m_gatheredMarkup[0];
    const GatheredMarkup& b = p->m_gatheredMarkup[1];
    // An item already in the jump target is never replaced here. The first gathered slot must be
    // filled: a candidate in the second slot alone is ignored.
    if (!PropBool(agent, kSCPropertyAttachChoose) || j.item != nullptr || a.item == nullptr) return;
    const GatheredMarkup* winner = &a;
    if (b.item != nullptr) {
        const Vector3 h = PLAYER_Forward(agent->owner);
        // The larger dot product with the player's forward wins: facings scoring 0.5 for A and 0.9
        // for B choose B.
        const float da = qel::Vector3Dot(Vector3(a.facing), h);
        const float db = qel::Vector3Dot(Vector3(b.facing), h);
        if (db > da) winner = &b;   // A on a tie, and when either is not a number
    }
    j.item = const_cast<MarkupItem*>(winner->item);
    j.position = winner->param;
    j.point = winner->point;
    j.kindMask = static_cast<uint32_t>(MarkupItem::GetAttachKind(winner->item));
    // PLAYER_SendAttachMarkup later sends this as the byte 2.
    j.mode = 2.0f;
}

// Step 3: the partner's choice overrides, or this machine's goes out.
void AgreeWithPartner(Agent* agent) {
    Player* p = agent->player;
    Instance* instance = agent->owner;
    const InstanceNetworkController* local = instance->localController;
    MarkupAttachRecord& j = p->m_jumpTarget;
    // The controlling machine sends its pick and returns, so a received choice cannot overwrite
    // it. Without an item it falls through and may still take one from a remote controller.
    if (local != nullptr && (local->flags & InstanceNetworkController::kStateLocallyControlled) != 0 &&
        j.item != nullptr) {
        PLAYER_SendAttachMarkup(p, instance);
        return;
    }
    PlayerRemoteController* remote = PlayerRemoteController::Cast(instance->netController);
    if (remote == nullptr || remote->receivedAttach.item == nullptr)
        return;
    // Copied before the slot is cleared, so each received choice is applied once and a later call
    // does not repeat it.
    const ReceivedAttach r = remote->receivedAttach;
    remote->receivedAttach = ReceivedAttach{};
    j.item = r.item;
    j.position = r.parameter;
    j.secondPosition = r.second;
    j.mode = static_cast<float>(r.mode);
    p->attachState.receivedMode = j.mode;
    Vector3 point;
    // The point is worked out here from the item and its parameters. If that fails, j.point keeps
    // its earlier value while the item and positions are already the received ones.
    if (PLAYER_ComputeAttachFrame(p, j.item, point, j.position, j.secondPosition)) j.point = qel::Vector4(point);
}

}  // namespace

bool PLAYER_SendAttachMarkup(Player* player, Instance* instance) {
    // Returns true only after a broadcast. An item with an owner is named by a network id, an
    // optional section and its index in the owner's markup list; an item without one is named by
    // its shape's markup id.
    if (player == nullptr || instance == nullptr) return false;
    const MarkupAttachRecord& j = player->m_jumpTarget;
    MarkupItem* item = j.item;
    NetworkManagerPC* net = GetNetworkManager();
    if (item == nullptr || net == nullptr) return false;
    // Converting a float outside the byte's range is undefined, so NaN, negative values and values
    // from 256 up are sent as 0. Fractions are cut: 3.7 becomes 3.
    const uint8_t mode = std::isfinite(j.mode) && j.mode >= 0.0f && j.mode < 256.0f ? static_cast<uint8_t>(j.mode) : 0;
    if (Instance* owner = item->owner) {
        uint16_t id = 0;
        uint8_t section = JumpPacketA::kNoSection;
        if (const InstanceNetworkController* own = ControllerOf(owner)) {
            id = own->networkId;
        } else if (const InstanceNetworkController* parent = ControllerOf(owner->parent)) {
            // An owner without a controller borrows its parent's id; the section index then tells
            // which part of the composite holds the item.
            id = parent->networkId;
            if (INSTANCE_Query(owner->parent, kQueryUberComposite) != 0)
                if (const UberObjectComposite* composite = GetUberObjectComposite(owner->parent)) {
                    const int32_t s = composite->FindSectionIndex(owner);
                    // kNoSection itself is excluded because that value means no section was given.
                    if (s >= 0 && s < JumpPacketA::kNoSection) section = static_cast<uint8_t>(s);
                }
        } else {
            return false;
        }
        const MarkupList* list = owner->markup;
        const int32_t index = list != nullptr ? ItemIndexInList(list->items, list->count, item) : 0;
        net->BroadcastPacket(JumpPacketA(id, section, static_cast<uint16_t>(index), j.position,
                                                           j.secondPosition, mode));
        return true;
    }
    const VQMarkupManager* manager = GetMarkupManager();
    // The id is sent only if looking it up leads back to this very item; otherwise it would name a
    // different one.
    if (manager == nullptr || item->shape == nullptr || manager->FindMarkup(item->shape->markupId, 0) != item)
        return false;
    net->BroadcastPacket(JumpPacketB(static_cast<uint16_t>(item->shape->markupId), j.position,
                                                       j.secondPosition, mode));
    return true;
}

void PLAYER_ReceiveAttach(const ReceivedAttach& data) {
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* p = PlayerManager::GetPlayer(i);
        PlayerRemoteController* c =
            PlayerRemoteController::Cast(p != nullptr && p->m_instance != nullptr ? p->m_instance->netController : nullptr);
        // The first player with a remote controller gets the data and the search ends. A choice
        // not yet consumed is overwritten, and without such a player the data is dropped.
        if (c != nullptr) {
            c->receivedAttach = data;
            return;
        }
    }
}

void PLAYER_InstallAttachPackets() {
    JumpPacketA::s_receiveHandler = &PLAYER_ReceiveAttach;
    // The resolver yields the section's instance, or null when the id and section lead to nothing.
    JumpPacketA::s_sectionResolver = [](uint16_t networkId, uint8_t section) -> Instance* {
        UberObjectSection* s = UBEROBJECT_PacketSection(networkId, section);
        return s != nullptr ? s->instance : nullptr;
    };
}

void Box3_PointAt(const qel::Matrix4& frame, Vector3& out, float a, float b) {
    // Row 3 is the origin, rows 0 and 1 the axes; row 2 is left out, so the point stays in the
    // quad's plane. Origin (10,0,0) with axes x and z, a = 2 and b = 3 gives (12,0,3). The
    // indexing relies on x, y and z lying next to each other.
    for (int32_t c = 0; c < 3; ++c) (&out.x)[c] = frame.m[3][c] + a * frame.m[0][c] + b * frame.m[1][c];
    out.w = 0.0f;
}

bool MarkupBox_Frame(const MarkupItem* item, qel::Matrix4& out) {
    if (item == nullptr) return false;
    MarkupQuadFrame q;
    MARKUP_GetQuadFrame(item, q, 0.0f);
    // The row order must match Box3_PointAt: the two edges first, then the normal, then the
    // origin.
    MARKUP_SetMatrixRows(out, Vector3(q.edgeU), Vector3(q.edgeW), Vector3(q.normal), Vector3(q.origin));
    return true;
}

bool PLAYER_ComputeAttachFrame(Player* player, const MarkupItem* item, Vector3& out, float a, float b) {
    if (player == nullptr || item == nullptr) return false;
    const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(player->m_instance, item);
    // Only quad items use both a and b. Other items, and those without tuning, take a as the
    // position along the item and ignore b.
    if (t != nullptr && t->kind == kMarkupTuningQuad) {
        qel::Matrix4 frame;
        if (!MarkupBox_Frame(item, frame)) return false;
        Box3_PointAt(frame, out, a, b);
        return true;
    }
    return Markup_GetAttachPoint(item, a, out);
}

namespace {

// The attach onto a vertical or a free-hang item: the jump target's point
// plus the offset, and the item's own directions there (along the segment,
// start to end, and the facing on it).
void AttachAtJumpPoint(Player* player, const Vector3& offset, float angle) {
    MarkupAttachRecord& j = player->m_jumpTarget;
    const Vector3 point = Vector3(j.point) + offset;
    // Item and position are copied before the attach call, so the lines after it do not depend on
    // the record staying unchanged.
    MarkupItem* item = j.item;
    const float position = j.position;
    player->AttachToMarkup(item, Vector3(point.x, point.y, point.z, 0.0f), position);
    player->m_attachSideOffset = angle;
    Vector3 a, b, d;
    // The whole part of the position selects the segment: 2.75 lies on segment 2. Negative, huge
    // or NaN positions use segment 0, which also keeps the conversion within range.
    const int32_t segment = position >= 0.0f && position < 2.0e9f ? static_cast<int32_t>(position) : 0;
    // Without such a segment the player's previous segmentDirection stays.
    if (MarkupItem::GetSegment(item, segment, a, b)) {
        qel::Vector3GetNormalized(b - a, d);
        player->segmentDirection = qel::Vector4(d.x, d.y, d.z, 0.0f);
    }
    player->attachDirection = qel::Vector4(MARKUP_FacingAt(player, item, position));
}

bool IsVerticalKind(const MarkupItem* item) {
    // The manager's answer is preferred; the free function stands in while no manager exists.
    // IsHorizontalKind follows the same pattern.
    const MarkupManager* manager = GetMarkupManager();
    return manager != nullptr ? manager->IsVerticalKind(item) : MARKUP_IsVerticalKind(item);
}
bool IsHorizontalKind(const MarkupItem* item) {
    const MarkupManager* manager = GetMarkupManager();
    return manager != nullptr ? manager->IsHorizontalKind(item) : MARKUP_IsHorizontalKind(item);
}

}  // namespace

bool PLAYER_AttachToJumpTarget(Player* player, const Vector3& offset, float angle) {
    if (player == nullptr || player->m_jumpTarget.item == nullptr) return false;
    MarkupItem* item = player->m_jumpTarget.item;
    // The order decides for items that fit several cases: vertical first, then horizontal, then
    // the free-hang flag. An item fitting none is reported on the debug channel and nothing is
    // attached.
    if (IsVerticalKind(item)) {
        AttachAtJumpPoint(player, offset, angle);
        return true;
    }
    if (IsHorizontalKind(item)) {
        // Unlike the other two cases, this passes the position along the item and the offset, not
        // the stored point.
        player->AttachToHorizontalMarkup(item, player->m_jumpTarget.position, offset, angle);
        return true;
    }
    if ((item->flags & kMarkupFreeHang) != 0) {
        AttachAtJumpPoint(player, offset, angle);
        return true;
    }
    QEL_DPRINTF(g_dcSCActivity, "%s::PLAYER_AttachToJumpTarget() line %i can't attach to invalid jump target\n",
                "Player", __LINE__);
    return false;
}

void MarkUpAttach_QueryJumpTarget(Player* player, MarkupItem** item, MarkupItem** second, bool fromProperty) {
    *item = nullptr;
    *second = nullptr;
    if (player == nullptr) return;
    // In this case the current support is only reported; neither the support nor the jump target
    // changes.
    if (fromProperty) {
        *item = player->m_support;
        return;
    }
    MarkupAttachRecord& j = player->m_jumpTarget;
    if (j.item != nullptr) {
        *item = j.item;
        *second = player->m_jumpTargetId == 27 ? player->m_support : nullptr;
        // The caller's second item is read from m_support before this call, because attaching may
        // replace the support.
        PLAYER_AttachToJumpTarget(player, Vector3());
        // Clearing the item marks the target as used: the next query falls through to the pending
        // support, and ChooseLocally may fill the record again.
        j.item = nullptr;
        return;
    }
    *item = player->pendingSupport;
    *second = player->m_support;
    // Pending item and position are saved before the release, which receives the whole player and
    // could alter them. If nothing is pending, the player ends up with no support.
    MarkupItem* next = player->pendingSupport;
    const float position = player->pendingSupportPosition;
    if (player->m_support != nullptr) Player_ReleaseMarkup(player);
    player->m_support = next;
    player->supportPosition = position;
}

void PSCPF_MarkUpAttach_SetAnimTarget(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr || agent->owner == nullptr) return;
    Player* p = agent->player;
    bool fromProperty = false;
    const int32_t kind = TargetKind(agent, fromProperty);
    // The local pick must come before the agreement, which either sends it or replaces it. The
    // space test below then sees the final item.
    ChooseLocally(agent);
    AgreeWithPartner(agent);
    MarkupAttachRecord& j = p->m_jumpTarget;
    if (PropBool(agent, kSCPropertyAttachTestSpace) && j.item != nullptr)
        MARKUP_TestAttachSpace(agent, j.item, Vector3(j.point), j.position);
    if (kind != 0) {
        if (const MarkUpAttachRoutine routine = MarkUpAttach_RoutineFor(kind))
            routine(agent, fromProperty);
        else
            QEL_DPRINTF(g_dcSCActivity, "PSCPF_MarkUpAttach_SetAnimTarget isn't setup for Target: %d.\n", kind);
    }
    // Checked after the routine, since a routine can change m_support. This test is independent of
    // the first one, so both may run in one call.
    if (PropBool(agent, kSCPropertyAttachTestCurrent) && p->m_support != nullptr)
        MARKUP_TestAttachSpace(agent, p->m_support, Vector3(p->attachPoint), p->supportPosition);
}

namespace {

void Kind80(Agent* agent, bool fromProperty) {
    // The same kind leads to the stored frame or to a ground attach, depending on the player's
    // global mode flag.
    if ((agent->player->m_flags & Player::kFlagGlobalMode) != 0)
        MarkUpAttach_SetStoredFrameTarget(agent, fromProperty);
    else
        MarkUpAttach_SetGroundAttachTarget(agent, fromProperty);
}
// These two adapters fit the box pull-up into the table's two-argument signature, differing only
// in the 0 or 1 they pass.
void Kind89(Agent* agent, bool fromProperty) { MarkUpAttach_SetBoxPullUpTarget(agent, 0, fromProperty); }
void Kind90(Agent* agent, bool fromProperty) { MarkUpAttach_SetBoxPullUpTarget(agent, 1, fromProperty); }

struct KindRoutine {
    int32_t kind;
    MarkUpAttachRoutine routine;
};
// Several kinds may share a routine, as 73 and 81 or 11 and 92 do. Kinds must stay unique, because
// the lookup returns the first matching row.
constexpr KindRoutine kRoutines[] = {
    {9, &MarkUpAttach_SetInAirTarget},
    {10, &MarkUpAttach_SetAlignYaw},
    {11, &MarkUpAttach_SetEngagementTarget},
    {12, &MarkUpAttach_SetHangAlign},
    {13, &MarkUpAttach_SetWallPointTarget},
    {14, &MarkUpAttach_SetGearAimTarget},
    {71, &MarkUpAttach_SetHangFromAirTarget},
    {72, &MarkUpAttach_SetHangFromGroundTarget},
    {73, &MarkUpAttach_SetBit22Target},
    {74, &MarkUpAttach_SetAirAttachTarget},
    {76, &MarkUpAttach_SetVPoleAttachGroundTarget},
    {77, &MarkUpAttach_SetPillarAttachGroundTarget},
    {79, &MarkUpAttach_KeepJumpTarget},
    {80, &Kind80},
    {81, &MarkUpAttach_SetBit22Target},
    {85, &MarkUpAttach_SetWalkOntoSlopeTarget},
    {89, &Kind89},
    {90, &Kind90},
    {92, &MarkUpAttach_SetEngagementTarget},
    {95, &MarkUpAttach_SetMarkupFrameTarget},
    {96, &MarkUpAttach_SetBeamAttachTarget},
    {97, &MarkUpAttach_SetFacingTarget},
    {98, &MarkUpAttach_SetJumpLandingTarget},
    {99, &MarkUpAttach_SetPoleFrame},
    {100, &MarkUpAttach_SetWallhugTarget},
};

}  // namespace

MarkUpAttachRoutine MarkUpAttach_RoutineFor(int32_t kind) {
    for (const KindRoutine& r : kRoutines)
        if (r.kind == kind) return r.routine;
    // A gap in the table such as 75 or 78 ends here, and the caller logs the kind instead of
    // running a routine.
    return nullptr;
}
