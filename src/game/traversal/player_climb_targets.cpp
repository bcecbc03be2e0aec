// The climbing targets: hands on a ladder rung, onto a vertical pole or a
// pillar from the ground and off a pillar, and the attach routines that
// install the pole and pillar targets.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "game/traversal/edge_probe.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "game/player/player_accessors.h"
#include "instance/markup/instance_wall_probe.h"

using qel::Vector3;

namespace {

// World up is +Z; every yaw in these targets turns about it.
const Vector3 kClimbUp(0.0f, 0.0f, 1.0f, 0.0f);

// On false `out` is not written. The callers differ in what they put in its place: a zero vector
// for the ladder's axes, the instance's heading for a facing.
bool ClimbUnit(const Vector3& v, Vector3& out) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(l2 > 1e-12f) || !std::isfinite(l2)) return false;
    const float l = std::sqrt(l2);
    out = Vector3(v.x / l, v.y / l, v.z / l, 0.0f);
    return true;
}

qel::Quat ClimbYawQuat(float yaw) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, kClimbUp, yaw);
    return q;
}

// The rotation that faces the horizontal part of `direction`; the instance's
// own heading when it has none.
qel::Quat ClimbFacing(const Vector3& direction, const Instance* instance) {
    const Vector3 flat(direction.x, direction.y, 0.0f, 0.0f);
    Vector3 unit;
    // For example, (3, 4, 50) faces along (0.6, 0.8): the height has no part in it, and the result
    // stays upright.
    if (ClimbUnit(flat, unit)) return ClimbYawQuat(qel::Vector3ToYaw(unit));
    return ClimbYawQuat(instance != nullptr ? instance->rotation.z : 0.0f);
}

// Without a processor nothing counts as mirrored.
bool ClimbMirrored(const AnimProcessor* processor) {
    return processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0;
}

Player* ClimbPlayer(AnimProcessor* processor) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
}

// The first track of the target's current list, or null when there is no list or an empty one. The
// pointer leads into the list itself, so it must not be kept longer than the list.
const AnimTrackRequest* ClimbCurrentRequest(const qel::AnimTarget* target) {
    const AnimRequestList* list = AnimTarget_CurrentList(target);
    return list != nullptr && list->count > 0 ? &list->tracks[0] : nullptr;
}

// Does nothing without a current list. The Apply methods below call it last, after the goal or
// alignment has been set.
void ClimbApplyList(AnimProcessor* processor, const qel::AnimTarget* target) {
    if (const AnimRequestList* list = AnimTarget_CurrentList(target)) AnimTarget_ApplyTrackList(processor, *list);
}

// The current track's root offset (x negated when the processor mirrors).
Vector3 ClimbRootOffset(const qel::AnimTarget* target, const AnimProcessor* processor) {
    Vector3 root(0.0f, 0.0f, 0.0f, 0.0f);
    if (const AnimTrackRequest* r = ClimbCurrentRequest(target)) AnimTrack_GetRootOffset(root, *r);
    // A mirrored animation moves to the other side, so only x changes sign; forward and height
    // stay.
    if (ClimbMirrored(processor)) root.x = -root.x;
    return root;
}

// The bone the current request aligns and its bind offset and orientation,
// mirrored with the processor.
void ClimbBone(const qel::AnimTarget* target, const AnimProcessor* processor, const Instance* instance, Vector3& offset,
               qel::Quat& orientation) {
    const AnimTrackRequest* r = ClimbCurrentRequest(target);
    const AnimTableEntry* entry = r != nullptr ? AnimTable_GetEntry(r->table, r->animation) : nullptr;
    // Without a table entry the bone is 0.
    const int32_t bone = entry != nullptr ? entry->bone : 0;
    // Offset and orientation have to come from the same side: the root is solved from both, and
    // mixing them would place it wrongly.
    if (ClimbMirrored(processor)) {
        BoneOffset_Mirrored(offset, instance, bone);
        BoneOrientation_Mirrored(orientation, instance, bone);
    } else {
        BoneOffset(offset, instance, bone);
        BoneOrientation(orientation, instance, bone);
    }
}

const MarkupItem* ClimbLadder(const Player* player) {
    // The markup already held comes first; the jump target is used only while there is none.
    // `player` must not be null.
    return player->m_support != nullptr ? player->m_support : player->m_jumpTarget.item;
}

// The parameter of the point nearest `point` on segment 0 of the player's
// markup, as a pole attach stores it: from 0, and the fixed top value at or
// past the top.
void ClimbStorePoleParameter(Player* player, const Vector3& point) {
    Vector3 a, b, closest;
    // Without a support or its segment the stored position stays as it is.
    if (player->m_support == nullptr || !MarkupItem::GetSegment(player->m_support, 0, a, b)) return;
    float t = ClosestPointOnLineParam(closest, a, b, point);
    // A point below the segment, or a NaN, stores 0. For example, t = -0.2 gives 0, 0.4 stays 0.4
    // and 1.3 gives kPoleTopParameter.
    if (!(t >= 0.0f)) t = 0.0f;
    player->supportPosition = t >= 1.0f ? kPoleTopParameter : t;
}

// Writes the frame the attach state keeps, not the animation's goal, which goes through
// AnimTarget_AlignPlayer.
void ClimbSetAlignmentMatrix(Player* player, const qel::Quat& rotation, const Vector3& position) {
    qel::Matrix4FromQuatAndPosition(player->attachState.attachMatrix, rotation, position);
}

// The clamped closest point of segment 0 of `item` to `point`; its parameter.
float ClimbClosestOnSegment(const MarkupItem* item, const Vector3& point, Vector3& out) {
    Vector3 a, b;
    if (item == nullptr || !MarkupItem::GetSegment(item, 0, a, b)) {
        // Without a segment the point itself comes back, so a caller's goal then rests on its own
        // input instead of on an unset vector.
        out = point;
        return 0.0f;
    }
    float t = ClosestPointOnLineParam(out, a, b, point);
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    // Computed again from the clamped t, so that point and parameter agree. On a segment from z 0
    // to z 400 a point at z 500 has t = 1.25, which becomes 1 and gives z 400.
    out = Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 0.0f);
    return t;
}

// The attach routines below act on two types: 2 installs an animation target, 1 aligns a bone at
// once. No current state reads as 0, which does neither.
int32_t ClimbRequestType(const Agent* agent) { return agent->current != nullptr ? agent->current->animation.type : 0; }
// For type 1 the animation id is used as the index of the bone to align.
int32_t ClimbRequestBone(const Agent* agent) {
    return agent->current != nullptr ? static_cast<int32_t>(agent->current->animation.id) : 0;
}

}  // namespace

// ---- The ladder rung ----

int32_t LadderRungAlignAnimTarget::ChooseRung(const Player* player, const MarkupItem* ladder, float boneHeight) {
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    const float s = data != nullptr ? data->rungSpacing : 0.0f;
    // The spacing is a divisor below, so zero, negative and NaN spacings end here. Passing this
    // test also means that `data` is not null.
    if (!(s > 0.0f) || ladder == nullptr) return 0;
    // Works in rungs: the hang fraction less the bone's height in spacings, plus a half so that
    // the cast rounds to the nearest rung. With a spacing of 30, a fraction of 6.2 and a bone at
    // 45, this is 6.2 + (15 - 45) / 30 = 5.2, so rung 5.
    const float f = Markup_HangFraction(player, ladder) + (s * 0.5f - boneHeight) / s;
    // A value too large for the cast becomes a huge rung that the limit below brings down; a
    // hugely negative one or a NaN becomes 0.
    int32_t rung = f > -2.0e9f && f < 2.0e9f ? static_cast<int32_t>(f) : (f > 0.0f ? 2000000000 : 0);
    // The top rungs are held back: with 12 rungs and 3 reserved, 9 is the highest choice. A ladder
    // with fewer rungs than are reserved gives 0.
    int32_t limit = Ladder_CountRungs(player, ladder) - static_cast<int32_t>(data->reservedRungs);
    if (limit < 0) limit = 0;
    if (rung > limit) rung = limit;
    if (rung < 0) rung = 0;
    return rung;
}

bool LadderRungAlignAnimTarget::RungGoal(const Player* player, const MarkupItem* ladder, int32_t rung, Vector3& out,
                                         Vector3& normal) {
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    // Needs three points: the first two give the direction along the ladder, the second and third
    // its width. On false neither output can be relied on.
    if (data == nullptr || ladder == nullptr || ladder->segmentCount < 2) return false;
    Vector3 p0, p1, p2, a;
    if (!MarkupItem::GetPolylinePoint(p0, ladder, 0) || !MarkupItem::GetPolylinePoint(p1, ladder, 1) ||
        !MarkupItem::GetPolylinePoint(p2, ladder, 2))
        return false;
    // Two equal points would have no direction; the zero vector drops that term from the sum below
    // and keeps a NaN out of the goal.
    if (!ClimbUnit(p1 - p0, a)) a = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3 n;
    MarkupItem::GetNormal(n, ladder, 0);
    if (!ClimbUnit(n, normal)) normal = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    // The distance from the first point along the ladder: spacing 30, rung 4 and a base height of
    // 20 give 140.
    const float along = data->rungSpacing * static_cast<float>(rung) + data->rungBaseHeight;
    const Vector3 c = p2 - p1;
    const float d = data->ladderDistance;
    // From the first point go up to the rung, half the width across to the middle, and
    // ladderDistance against the normal.
    out = Vector3(p0.x + along * a.x + 0.5f * c.x - d * normal.x, p0.y + along * a.y + 0.5f * c.y - d * normal.y,
                  p0.z + along * a.z + 0.5f * c.z - d * normal.z, 0.0f);
    return true;
}

void LadderRungAlignAnimTarget::Apply(AnimProcessor* processor) {
    Player* player = ClimbPlayer(processor);
    if (player == nullptr) return;
    Vector3 offset;
    qel::Quat orientation;
    // The bone has to be known first, because its bind height (offset.z) decides which rung it can
    // take.
    ClimbBone(this, processor, player->m_instance, offset, orientation);
    const MarkupItem* ladder = ClimbLadder(player);
    Vector3 goal, n;
    if (RungGoal(player, ladder, ChooseRung(player, ladder, offset.z), goal, n)) {
        // The player faces against the ladder's normal; when that normal has no horizontal part
        // the player keeps the current heading.
        const qel::Quat rotation = ClimbFacing(Vector3(-n.x, -n.y, -n.z, 0.0f), player->m_instance);
        AnimTarget_AlignPlayer(processor, rotation, goal, offset, orientation);
        // Reads the root goal that AnimTarget_AlignPlayer has just stored, so it has to follow
        // that call.
        AnimTarget_TraceApply(player, "ladder-rung", player->animTargetPosition);
    }
    // Played even when no rung goal was found; the animation then runs without a new alignment.
    ClimbApplyList(processor, this);
}

// ---- The vertical pole ----

void GroundAttach_Goal(const Player* player, qel::Quat& rotation, Vector3& position, Vector3& axis,
                       const Vector3& rootOffset) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    // The plain ground goal: keep the heading and stand where the animation's root motion ends.
    // The pole target falls back on it, and the pillar target uses it as it is. A null player
    // gives heading 0 at the origin.
    rotation = ClimbYawQuat(instance != nullptr ? instance->rotation.z : 0.0f);
    const Vector3 at = instance != nullptr ? instance->position : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 turned = qel::QuatRotated(rotation, rootOffset);
    position = Vector3(at.x + turned.x, at.y + turned.y, at.z + turned.z, 0.0f);
    axis = PLAYER_Forward(instance);
}

bool VPole_FacePole(Player* player, qel::Quat& rotation, Vector3& position, Vector3& axis, const Vector3& point) {
    if (player == nullptr || player->m_instance == nullptr) return false;
    Vector3 wall;
    // A failed probe returns before any output is written, so the caller's values survive.
    if (!INSTANCE_ProbeWallNormal(player->m_instance, point, &wall, player->m_support)) return false;
    Vector3 flat;
    if (!ClimbUnit(Vector3(wall.x, wall.y, 0.0f, 0.0f), flat)) {
        const Vector3 f = PLAYER_Forward(player->m_instance);
        // A vertical normal has no side to face. The reversed forward is turned round again below,
        // so the player simply keeps the present heading.
        flat = Vector3(-f.x, -f.y, 0.0f, 0.0f);
    }
    axis = flat;
    rotation = ClimbFacing(Vector3(-flat.x, -flat.y, 0.0f, 0.0f), player->m_instance);
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(PLAYER_GetObjectData(player->m_instance));
    // Without tuning the offset is zero and the player's root is placed on the pole point itself.
    const Vector3 offset = t != nullptr ? Vector3(t->poleOffset[0], t->poleOffset[1], t->poleOffset[2], 0.0f)
                                        : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 turned = qel::QuatRotated(rotation, offset);
    // Set back so that the turned offset ends on the point: with no turn, an offset of (0, 40, 0)
    // and a point at (100, 200, 0) give (100, 160, 0).
    position = Vector3(point.x - turned.x, point.y - turned.y, point.z - turned.z, 0.0f);
    return true;
}

void VPoleAttachGroundAnimTarget::ComputeGoal(Player* player, qel::Quat& rotation, Vector3& position, Vector3& axis,
                                              const Vector3& rootOffset) {
    // The ground goal is written first and stays whenever a later step fails: no instance, no pole
    // segment, a pole that is not vertical enough, or no wall normal.
    GroundAttach_Goal(player, rotation, position, axis, rootOffset);
    if (player == nullptr || player->m_instance == nullptr) return;
    // Where the animation would put the player, and the pole point beside it.
    const Vector3 p = position;
    Vector3 a, b, q;
    const MarkupItem* pole = player->m_support;
    if (pole == nullptr || !MarkupItem::GetSegment(pole, 0, a, b)) return;
    // The pole point is taken beside the place where the animation ends, not beside the player's
    // present position.
    ClosestPointOnLineParam(q, a, b, p);
    if (!MARKUP_IsVerticalEnough(pole)) return;
    // The pole's goal is collected in locals and copied as a whole, so rotation, position and axis
    // come from the same solution.
    qel::Quat r;
    Vector3 at, ax;
    if (!VPole_FacePole(player, r, at, ax, q)) return;
    rotation = r;
    position = at;
    axis = ax;
}

void VPoleAttachGroundAnimTarget::Apply(AnimProcessor* processor) {
    Player* player = ClimbPlayer(processor);
    if (player == nullptr || player->m_instance == nullptr) return;
    const Vector3 root = ClimbRootOffset(this, processor);
    qel::Quat rotation;
    Vector3 position, axis;
    ComputeGoal(player, rotation, position, axis, root);
    // The attach frame and the animation's alignment below get the same rotation and position, and
    // have to be changed together.
    ClimbSetAlignmentMatrix(player, rotation, position);
    // The pole parameter where the animation's end lies in the goal frame.
    const Vector3 turned = qel::QuatRotated(rotation, root);
    // Starts from the instance's present position and turns the root offset by the goal's
    // rotation, which may differ from the heading that ComputeGoal started with.
    const Vector3 reach = player->m_instance->position + turned;
    ClimbStorePoleParameter(player, reach);
    // With no bone offset and the identity orientation the root itself is brought to the goal.
    AnimTarget_AlignPlayer(processor, rotation, position, Vector3(0.0f, 0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    AnimTarget_TraceApply(player, "vpole-ground", position);
    ClimbApplyList(processor, this);
}

// ---- The pillar ----

void PillarAttachGroundAnimTarget::Apply(AnimProcessor* processor) {
    Player* player = ClimbPlayer(processor);
    if (player == nullptr || player->m_instance == nullptr) return;
    const Vector3 root = ClimbRootOffset(this, processor);
    qel::Quat rotation;
    Vector3 position, axis;
    // Unlike the pole target this one does not turn the player: heading and end position are those
    // of the animation played from here.
    GroundAttach_Goal(player, rotation, position, axis, root);
    // The alignment frame is the pillar's own, at the stored attach point.
    Vector3 right, forward, pillarAxis;
    // The frame's origin is attachPoint - attachOffset. Without a support or a usable segment the
    // ground goal serves as the frame instead.
    if (player->GetPillarAxes(right, forward, pillarAxis))
        MARKUP_SetMatrixRows(player->attachState.attachMatrix, right, forward, pillarAxis,
                             Vector3(player->attachPoint) - Vector3(player->attachOffset));
    else
        ClimbSetAlignmentMatrix(player, rotation, position);
    // The same point as `position`, since both add the turned root offset to the instance's
    // position.
    ClimbStorePoleParameter(player, player->m_instance->position + qel::QuatRotated(rotation, root));
    AnimTarget_AlignPlayer(processor, rotation, position, Vector3(0.0f, 0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    AnimTarget_TraceApply(player, "pillar-ground", position);
    ClimbApplyList(processor, this);
}

void PillarDetachAnimTarget::Apply(AnimProcessor* processor) {
    Player* player = ClimbPlayer(processor);
    if (player == nullptr || player->m_instance == nullptr) return;
    const Instance* instance = player->m_instance;
    const Vector3 root = ClimbRootOffset(this, processor);
    // Where the animation would end if played from here. Only the heading turns the root offset,
    // so a tilt of the instance does not bend the path.
    const Vector3 end = instance->position + qel::QuatRotated(ClimbYawQuat(instance->rotation.z), root);
    // No turn: the next track keeps the instance's rotation and is moved by
    // what lies between its root's end and the detach point.
    const Vector3 shift = Vector3(player->detachPoint) - end;
    qel::Quat own;
    INSTANCE_GetRotationQuat(instance, &own);
    // Moving the start by the shift makes the end meet the detach point: if the track would end at
    // y 80 and the point is at y 100, it starts 20 further on. The full own rotation is passed,
    // not just the heading.
    player->SetNextAnimAlignment(own, instance->position + shift);
    AnimTarget_TraceApply(player, "pillar-detach", Vector3(player->detachPoint));
    ClimbApplyList(processor, this);
}

// ---- The attach routines ----

void MarkUpAttach_SetVPoleAttachGroundTarget(Agent* agent, bool) {
    Player* p = agent->player;
    // The target takes its pole from the player's support when it is applied, so the attach is
    // made before the target is installed.
    PLAYER_AttachToJumpTarget(p, Vector3());
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<VPoleAttachGroundAnimTarget>(agent));
}

void MarkUpAttach_SetPillarAttachGroundTarget(Agent* agent, bool) {
    Player* p = agent->player;
    PLAYER_AttachToJumpTarget(p, Vector3());
    // The attach above is made for every type. Type 2 leaves the alignment to the installed
    // target; type 1 works it out here; other types set none.
    const int32_t kind = ClimbRequestType(agent);
    if (kind == 2) {
        MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PillarAttachGroundAnimTarget>(agent));
        return;
    }
    if (kind != 1 || p->m_instance == nullptr) return;
    Instance* instance = p->m_instance;
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(PLAYER_GetObjectData(instance));
    // Both heights are 0 without tuning, so the grab then lies at the bone's own height.
    const float attachHeight = t != nullptr ? static_cast<float>(t->pillarAttachHeight) : 0.0f;
    const float grabHeight = t != nullptr ? static_cast<float>(t->pillarGrabHeight) : 0.0f;
    const int32_t bone = ClimbRequestBone(agent);
    Vector3 boneOffset;
    qel::Quat boneOrientation;
    BoneOffset(boneOffset, instance, bone);
    BoneOrientation(boneOrientation, instance, bone);
    // Has to be set before the frame's origin is taken. Subtracting a negative z raises it: an
    // attach point at z 100 with a height of 90 puts the origin at z 190.
    p->attachOffset = qel::Vector4(0.0f, 0.0f, -attachHeight, 0.0f);
    Vector3 right, forward, axis;
    if (!p->GetPillarAxes(right, forward, axis)) return;
    const Vector3 origin = Vector3(p->attachPoint) - Vector3(p->attachOffset);
    qel::Matrix4& frame = p->attachState.attachMatrix;
    // Uses the attach point as PLAYER_AttachToJumpTarget left it; the point is replaced further
    // down, and the frame does not follow.
    MARKUP_SetMatrixRows(frame, right, forward, axis, origin);
    // The hand bone in the pillar's frame, raised to the grab, and the pillar
    // point nearest it.
    Vector3 hand;
    qel::Matrix4TransformVector(hand, frame, boneOffset);
    hand = Vector3(hand.x + instance->position.x, hand.y + instance->position.y,
                   hand.z + instance->position.z + grabHeight, 0.0f);
    Vector3 closest;
    // This point decides where the hand goes. The search from `raised` below is a separate one and
    // decides what the player stores as its place on the pillar.
    ClimbClosestOnSegment(p->m_support, hand, closest);
    // The attach offset is negative in z, so at z 500 with an attach height of 90 and a grab
    // height of 120 this lies at z 530.
    const Vector3 raised(instance->position.x + p->attachOffset.x, instance->position.y + p->attachOffset.y,
                         instance->position.z + p->attachOffset.z + grabHeight, 0.0f);
    Vector3 on;
    // Position and attach point come from one search and so describe the same place. The parameter
    // stays within 0 to 1, without the fixed top value that ClimbStorePoleParameter uses.
    p->supportPosition = ClimbClosestOnSegment(p->m_support, raised, on);
    p->attachPoint = qel::Vector4(on);
    const Vector3 segment(p->segmentDirection), normal(p->attachDirection);
    // Z runs against the segment. The up passed in is the reversed normal, which the function
    // reverses once more, so Y lies on the normal's side.
    const qel::Quat orientation = Player::OrientationFromForwardAndUp(segment * -1.0f, normal * -1.0f);
    // The hand lands on the closest point with the pillar's orientation.
    qel::Quat turn = qel::QuatProduct(orientation, qel::QuatConjugated(boneOrientation));
    qel::QuatNormalize(turn);
    // The same solution as in AnimTarget_AlignPlayer: once the root is turned, its turned bone
    // offset reaches exactly from `goal` to `closest`.
    const Vector3 goal = closest - qel::QuatRotated(turn, boneOffset);
    // The goal is kept on the player as well as handed to the next animation.
    p->alignmentPosition = goal;
    p->alignmentOrientation = turn;
    p->SetNextAnimAlignment(turn, goal);
}

void MarkUpAttach_SetPillarDetachTarget(Agent* agent) {
    Player* p = agent->player;
    // Type 2 leaves the work to PillarDetachAnimTarget, which moves the root's end to the detach
    // point. Type 1 brings the request's bone there instead, and other types do nothing.
    const int32_t kind = ClimbRequestType(agent);
    if (kind == 2) {
        MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<PillarDetachAnimTarget>());
        return;
    }
    if (kind != 1 || p->m_instance == nullptr) return;
    Instance* instance = p->m_instance;
    const int32_t bone = ClimbRequestBone(agent);
    Vector3 offset;
    qel::Quat orientation;
    // Bone offset and orientation are both taken for the side the processor is playing.
    if (ClimbMirrored(agent->Processor())) {
        BoneOffset_Mirrored(offset, instance, bone);
        BoneOrientation_Mirrored(orientation, instance, bone);
    } else {
        BoneOffset(offset, instance, bone);
        BoneOrientation(orientation, instance, bone);
    }
    qel::Quat rotation;
    // The bone is to take the rotation of bone 0; without bone matrices, the upright heading.
    if (instance->boneMatrices != nullptr) qel::QuatFromMatrix4(rotation, instance->boneMatrices[0]);
    else rotation = ClimbYawQuat(instance->rotation.z);
    // Taking out the bone's bind orientation means that the bone, not the root, ends with
    // `rotation`.
    qel::Quat turn = qel::QuatProduct(rotation, qel::QuatConjugated(orientation));
    qel::QuatNormalize(turn);
    // With no turn, a bone offset of (0, 0, 90) and a detach point at z 50 put the root at z -40,
    // so that the bone meets the point.
    const Vector3 goal = Vector3(p->detachPoint) - qel::QuatRotated(turn, offset);
    p->SetNextAnimAlignment(turn, goal);
}
