// The frame the player's anim targets share and the air attach target. The
// flight target is in player_in_air_target.cpp.
#include "game/player/player_anim_targets.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "core/debug/trace.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "render/backend/model.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

// Divides the angle found in AttachTurnBlend, so a turn of 90 degrees counts as a blend of 1.
constexpr float kAtQuarterTurn = 1.57079632679490f;
// The world's up axis is z. Crossing a facing with it, in that order, gives the player's right, so
// swapping the operands would reverse every side test here.
const Vector3 kAtUp(0.0f, 0.0f, 1.0f, 0.0f);
// Below this a turn blend counts as none.
constexpr float kAtTurnBlendFloor = 0.05f;
// A sideways part below this flips the kind 4 and 6 markup's direction to
// the player's side.
constexpr float kAtTurnSideFlip = 0.1f;

float AtClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// a / b, 0 when b is 0 or the quotient is not finite.
float AtRatio(float a, float b) {
    if (b == 0.0f) return 0.0f;
    const float r = a / b;
    // A tiny divisor can push the quotient to infinity, which the callers' clamp would turn into a
    // full blend. Returning 0 makes a reach of almost nothing act like a missing one.
    return std::isfinite(r) ? r : 0.0f;
}
float AtFlatLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A gap anywhere in the chain from instance to processor gives null, so the bone functions need a
// single check to cover an instance without animation.
const Model* AtModelOf(const Instance* instance) {
    if (instance == nullptr || instance->anim == nullptr) return nullptr;
    const AnimProcessor* p = instance->anim->GetProcessor(0);
    return p != nullptr ? p->model : nullptr;
}

// Installing and reading a target both go through processor 0, so the two agree on which processor
// holds it.
AnimProcessor* AtFirstProcessor(const Player* player) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    return instance != nullptr && instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
}

qel::Quat AtYawQuat(float yaw) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, kAtUp, yaw);
    return q;
}

}  // namespace

void AnimTarget_TraceApply(const Player* player, const char* kind, const Vector3& goal) {
    // Leaves before the player index is looked up, so a disabled channel costs only this test on
    // each update.
    if (!qel::TraceEnabled("anim-target")) return;
    // Nine significant digits are enough to tell any two floats apart, so two traces can be
    // compared exactly.
    qel::TracePrint("anim-target", "pass %u player %d kind %s goal %.9g %.9g %.9g", gMainLoopPass,
                    PlayerManager::IndexOf(player), kind, static_cast<double>(goal.x), static_cast<double>(goal.y),
                    static_cast<double>(goal.z));
}

// ---- The animation table and track requests ----

const AnimTableEntry* AnimTable_GetEntry(const AnimTable* table, int32_t index) {
    // Requests start with animation -1, so the negative test is the ordinary path for an empty
    // request as well as a guard.
    if (table == nullptr || table->entries == nullptr || index < 0 || index >= table->count) return nullptr;
    return &table->entries[index];
}

void AnimRequestSet_Init(AnimRequestSet& set) {
    // Resets all four slots, not just those in use, so a slot beyond the count holds animation -1
    // and a null table and resolves to no animation.
    for (AnimTrackRequest& r : set.tracks) r = AnimTrackRequest{};
    set.count = 0;
    set.word = 0;
}

AnimRequestSet* AnimRequestSet_Create(qel::AnimTarget* owner) {
    // Tested before allocating, because the block is handed over to the owner's list and would
    // have no holder without one.
    if (owner == nullptr) return nullptr;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(AnimRequestSet), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* set = ::new (block) AnimRequestSet();
    AnimRequestSet_Init(*set);
    // From here the owner holds the block and the returned pointer is only borrowed: callers fill
    // the set but must not free it.
    owner->entries.Append(block);
    return set;
}

bool AnimRequestList_Get(const AnimRequestList& list, int32_t index, AnimTrackRequest& out) {
    // Checks the capacity as well as the count, so a count larger than four cannot lead to a read
    // beyond the array. On failure the caller's request keeps its old contents.
    if (index < 0 || index >= list.count || index >= kAnimRequestSetTracks) return false;
    out = list.tracks[index];
    return true;
}

bool AnimRequestList_Add(AnimRequestList& list, const AnimTrackRequest& request) {
    // A negative count is refused too, since it would otherwise index in front of the array.
    if (list.count < 0 || list.count >= kAnimRequestSetTracks) return false;
    list.tracks[list.count++] = request;
    return true;
}

const AnimRequestList* AnimTarget_CurrentList(const qel::AnimTarget* target) {
    if (target == nullptr || target->entries.Count() <= 0) return nullptr;
    // The entries are untyped, so this cast holds only while each block appended to the target is
    // a request set, as AnimRequestSet_Create makes them.
    return static_cast<const AnimRequestList*>(target->entries[0]);
}

const AnimationData* AnimTrack_GetAnimation(const AnimTrackRequest& request) {
    const AnimTableEntry* entry = AnimTable_GetEntry(request.table, request.animation);
    if (entry == nullptr) return nullptr;
    // An entry without a mirror variant falls through to its plain animation, so a mirrored
    // request still plays something. Length, root offset and root rotation all resolve through
    // here and so describe the variant that is really played.
    if ((request.flags & kTrackRequestMirror) != 0 && entry->mirror != nullptr) return entry->mirror;
    return entry->animation;
}

float AnimTrack_GetLength(const AnimTrackRequest& request) {
    const AnimationData* a = AnimTrack_GetAnimation(request);
    return a != nullptr ? a->Duration() : 0.0f;
}

void AnimTarget_ApplyTrackList(AnimProcessor* processor, const AnimRequestList& list) {
    if (processor == nullptr) return;
    const int32_t n = list.count < 0 ? 0 : (list.count > kAnimRequestSetTracks ? kAnimRequestSetTracks : list.count);
    // An empty list leaves the processor's tracks as they were; it does not stop them.
    if (n == 0) return;
    // Targets are applied again and again with the same list, so tracks are rebuilt only when the
    // count or some animation differs. Without this test each update would send the animation back
    // to its start. A single differing track restarts the whole list.
    bool same = processor->TrackCount() == n;
    for (int32_t i = 0; same && i < n; ++i)
        same = processor->GetTrack(i)->animation == AnimTrack_GetAnimation(list.tracks[i]);
    if (!same) {
        // The bone range is read from track 0 before the count changes and then given to every
        // track, so the new tracks drive the same bones as the old first one. With no track 0 the
        // range is empty.
        const uint8_t firstBone = processor->GetTrack(0) != nullptr ? processor->GetTrack(0)->firstBone : 0;
        const uint8_t boneCount = processor->GetTrack(0) != nullptr ? processor->GetTrack(0)->boneCount : 0;
        processor->SetTrackCount(n);
        for (int32_t i = 0; i < n; ++i) {
            AnimTrack* t = processor->GetTrack(i);
            t->firstBone = firstBone;
            t->boneCount = boneCount;
            const AnimTrackRequest& r = list.tracks[i];
            const AnimationData* a = AnimTrack_GetAnimation(r);
            if (a == nullptr) continue;   // an index past the table plays nothing
            // Converts a frame number to track time: with a frameTime of 100, start frame 12
            // begins at 1200. Frame 0 and the default -1 both begin at 0.
            const float start = r.startFrame > 0 ? static_cast<float>(r.startFrame) * static_cast<float>(a->frameTime) : 0.0f;
            t->SetAnimation(a, static_cast<uint16_t>(r.animation), start, nullptr, AnimEventList{});
            // An end frame of -1 leaves the range end as SetAnimation set it; frame 0 is a real
            // end frame and does count.
            if (r.endFrame >= 0) t->rangeEnd = static_cast<float>(r.endFrame) * static_cast<float>(a->frameTime);
        }
    }
    // Runs on every call, rebuilt or not, so speed and weight can change from update to update
    // while the tracks keep their time.
    for (int32_t i = 0; i < n; ++i) {
        processor->GetTrack(i)->rate = list.tracks[i].speed;
        if (processor->weights != nullptr) processor->weights[i] = list.tracks[i].weight;
    }
}

// ---- Bone offsets ----

Vector3& BoneOffset(Vector3& out, const Instance* instance, int32_t bone) {
    // Cleared first so that each early return below hands back a zero offset rather than the
    // caller's old value.
    out = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const Model* model = AtModelOf(instance);
    if (model == nullptr || model->segments == nullptr || bone < 0 || bone >= model->segmentCount) return out;
    // The bind pose is unrotated: the offset is the sum of the rest
    // translations up the chain (a chain longer than the model is broken).
    for (int32_t b = bone, steps = 0; b >= 0 && b < model->segmentCount && steps <= model->segmentCount;
         b = model->segments[b].parent, ++steps) {
        // Adds the bone's own translation and that of each ancestor, the root's included. Heights
        // of 0.2, 0.3 and 1.0 along a chain of three give an offset of 1.5 in z.
        const Vector3& t = model->segments[b].localTranslation;
        out = Vector3(out.x + t.x, out.y + t.y, out.z + t.z, 0.0f);
    }
    return out;
}

qel::Quat& BoneOrientation(qel::Quat& out, const Instance*, int32_t) {
    out = qel::kQuatIdentity;   // the bind pose turns no bone
    return out;
}

Vector3& BoneOffset_Mirrored(Vector3& out, const Instance* instance, int32_t bone) {
    const Model* model = AtModelOf(instance);
    const int32_t partner = model != nullptr ? model->MirrorSegment(bone) : bone;
    // Measures the partner bone and then reflects it across the plane x = 0. A partner at (-0.4,
    // 0.1, 1.8) gives (0.4, 0.1, 1.8). Without a model the offset is zero, so the choice of bone
    // no longer matters.
    BoneOffset(out, instance, partner);
    out.x = -out.x;
    return out;
}

qel::Quat& BoneOrientation_Mirrored(qel::Quat& out, const Instance* instance, int32_t bone) {
    const Model* model = AtModelOf(instance);
    BoneOrientation(out, instance, model != nullptr ? model->MirrorSegment(bone) : bone);
    // Reflecting a rotation across the plane x = 0 keeps the part about x and reverses the parts
    // about y and z. As BoneOrientation gives the identity for every bone, the result is still no
    // turn.
    out = qel::Quat(out.x, -out.y, -out.z, out.w);
    return out;
}

// ---- Installing a target ----

bool g_animTargetAllocationFails = false;

// Takes ownership on both paths, so the caller must not use or delete the pointer afterwards
// unless it knows a processor took it.
void Player::SetAnimTarget(qel::AnimTarget* target) {
    AnimProcessor* processor = AtFirstProcessor(this);
    if (processor == nullptr) {
        delete target;   // nothing would ever run it
        return;
    }
    processor->SetAnimTarget(target);
}

void PLAYER_SetAnimTarget(Player* player, std::unique_ptr<qel::AnimTarget> target) {
    // The pointer is released only when there is a player to take it. With a null player the
    // unique_ptr still holds the target and deletes it on return.
    if (player != nullptr) player->SetAnimTarget(target.release());
}

qel::AnimTarget* PLAYER_GetAnimTarget(const Player* player) {
    const AnimProcessor* processor = AtFirstProcessor(player);
    return processor != nullptr ? processor->GetAnimTarget() : nullptr;
}

// ---- The air attach ----

PrimAirAttachAnimTarget::PrimAirAttachAnimTarget(const qel::Vector4& attachPosition_, const qel::Quat& attachRotation_,
                                                 const qel::Vector4& hangPosition_, const qel::Vector4& approach_,
                                                 float upperReach_, float lowerReach_, float sideReach_, float bias_,
                                                 int32_t alignMode_, const PlayerAttachState* attachData_)
    : attachPosition(attachPosition_), attachRotation(attachRotation_), hangPosition(hangPosition_),
      approach(approach_), upperReach(upperReach_), lowerReach(lowerReach_), sideReach(sideReach_), bias(bias_),
      alignMode(alignMode_), attachData(attachData_) {
    // Fills the pose from the separate arguments so that its point less its hand offset gives the
    // hang position, the same relation the other constructor uses in reverse. The pose's
    // directions and blends keep their defaults.
    pose.point = attachPosition_;
    pose.handOffset = qel::Vector4(Vector3(attachPosition_) - Vector3(hangPosition_));
}

PrimAirAttachAnimTarget::PrimAirAttachAnimTarget(const AttachPose& pose_, Agent* agent_) : pose(pose_), agent(agent_) {
    attachPosition = pose_.point;
    hangPosition = qel::Vector4(Vector3(pose_.point) - Vector3(pose_.handOffset));
    const Vector3 d(pose_.direction);
    const Player* player = agent_ != nullptr ? agent_->player : nullptr;
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    // A direction with no horizontal part has no yaw, so the player's present heading is used, or
    // 0 without an instance.
    const float yaw = AtFlatLength(d) > 0.0f ? qel::Vector3ToYaw(d) : (instance != nullptr ? instance->rotation.z : 0.0f);
    attachRotation = AtYawQuat(yaw);
    // Measured from the attach point to the player, so z is positive when the player is above the
    // point. It is taken once here; later updates blend from this starting approach, not from the
    // current position.
    if (instance != nullptr) approach = qel::Vector4(instance->position - Vector3(pose_.point));
    upperReach = pose_.blends[0];
    lowerReach = pose_.blends[1];
    sideReach = pose_.blends[2];
    bias = pose_.blends[3];
    alignMode = 1;
    // Points into the player instead of copying, so Apply sees blend flags that change after
    // construction. The player must outlive the target.
    attachData = player != nullptr ? &player->attachState : nullptr;
}

bool PrimAirAttachAnimTarget::ComputeBlends(int32_t kind, float side, bool turnBlend, float turnAmount,
                                            bool turnMirror, float out[3]) const {
    const float z = approach.z;
    bool mirror = false;
    // These kinds take blends 0 and 2 from the approach, and blend 1 from the turn. Without a turn
    // blend, out[1] is not written and keeps what the caller put there.
    if (kind == 30 || kind == 35) {
        const float reaches[4] = {upperReach, lowerReach, sideReach, bias};
        AttachBlendFromMarkup(nullptr, out[0], out[2], Vector3(approach), reaches);
        if (turnBlend) {
            // Kind 35 carries the side in the sign of the blend's input and never mirrors; kind 30
            // gives the amount unsigned and shows the side by mirroring the animation.
            out[1] = kind == 35 ? -turnAmount : turnAmount;
            mirror = kind == 30 && turnMirror;
        }
    } else if (kind == 9) {
        // Height above and below the point is scaled by its own reach, giving -1 to 1. With an
        // upper reach of 2 and a lower reach of 1, z = 1 gives 0.5 and z = -1 gives -1. A point to
        // the right gives a negative out[1].
        out[0] = AtClamp(AtRatio(z, z > 0.0f ? upperReach : lowerReach), -1.0f, 1.0f);
        out[1] = AtClamp(AtRatio(-side, sideReach), -1.0f, 1.0f);
    } else {
        // Maps height onto 0 to 1 with bias as the value at the point's own level. With bias 0.4
        // and upper reach 2, z = 1 gives 0.5 x 0.6 + 0.4 = 0.7; at the full lower reach it gives
        // -0.4 + 0.4 = 0.
        float x = z > 0.0f ? AtClamp(AtRatio(z, upperReach), 0.0f, 1.0f) * (1.0f - bias)
                           : AtClamp(AtRatio(z, lowerReach), -1.0f, 0.0f) * bias;
        out[0] = AtClamp(x + bias, 0.0f, 1.0f);
        // The sideways blend has no sign here, so the side is expressed by mirroring when the
        // point lies to the right.
        out[1] = AtClamp(AtRatio(std::fabs(side), sideReach), 0.0f, 1.0f);
        mirror = side > 0.0f;
    }
    return mirror;
}

void PrimAirAttachAnimTarget::AlignPlayerToBone(AnimProcessor* processor, const qel::Quat& rotation,
                                                const Vector3& position, int32_t bone, bool mirror) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    Vector3 offset;
    if (mirror) BoneOffset_Mirrored(offset, instance, bone);
    else BoneOffset(offset, instance, bone);
    // Mode 0 keeps only the player's present yaw, and the offset must be turned by that same
    // rotation, or the bone would miss the position.
    const qel::Quat goalRotation = alignMode == 0 && instance != nullptr ? AtYawQuat(instance->rotation.z) : rotation;
    Vector3 turned;
    qel::QuatRotateVector(goalRotation, turned, offset);
    // Works back from where the bone should be to where the root must stand: a hold at height 5
    // and a bone 1.8 above the root put the root at 3.2.
    const Vector3 goal(position.x - turned.x, position.y - turned.y, position.z - turned.z, 0.0f);
    // The goal is stored even when no alignment is set on the processor, and Apply reads the
    // position back for its trace line.
    if (player != nullptr) {
        player->animTargetPosition = goal;
        player->animTargetRotation = goalRotation;
    }
    if (processor == nullptr) return;
    // Mode 0 hands over a position alone; the other modes also hand over the rotation, to be
    // reached at the animation's end.
    if (alignMode == 0) processor->SetTranslationTargetOverAnim(goal);
    else processor->SetAlignTargetAtAnimEnd(goalRotation, goal);
}

void PrimAirAttachAnimTarget::Apply(AnimProcessor* processor) {
    if (processor == nullptr) return;
    Instance* instance = processor->instance;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    const AnimRequestList* list = AnimTarget_CurrentList(this);
    const AnimTrackRequest* current = list != nullptr && list->count > 0 ? &list->tracks[0] : nullptr;
    const AnimTableEntry* entry = current != nullptr ? AnimTable_GetEntry(current->table, current->animation) : nullptr;
    // The flag is read again at each update. While it is clear, no blend input is touched and the
    // list plays with the mirror bits it already has.
    const bool blending = attachData != nullptr && attachData->blendActive[0] != 0;
    bool mirror = false;
    if (blending) {
        // The attach point's side of the player: right of its facing is positive.
        float sideOffset = 0.0f;
        if (instance != nullptr) {
            Vector3 right;
            // Facing (0, 1, 0) gives right (1, 0, 0), so an attach point 0.5 further along x
            // yields a side offset of 0.5.
            qel::Vector3Cross(right, PLAYER_Forward(instance), kAtUp);
            const Vector3 to = Vector3(attachPosition) - instance->position;
            sideOffset = to.x * right.x + to.y * right.y;
        }
        float turnAmount = 0.0f;
        const bool turn = attachData->blendActive[1] != 0;
        // With the turn flag clear, the call is skipped and the amount stays 0. The player's
        // support is the markup whose direction is compared.
        const bool turnMirror = turn && AttachTurnBlend(player, processor, player != nullptr ? player->m_support : nullptr,
                                                        turnAmount);
        // Seeded from the processor because ComputeBlends leaves some outputs unwritten for some
        // kinds; those must come back unchanged.
        float blends[3] = {processor->blendParams[0], processor->blendParams[1], processor->blendParams[2]};
        mirror = ComputeBlends(entry != nullptr ? entry->kind : 0, sideOffset, turn, turnAmount, turnMirror, blends);
        for (int32_t i = 0; i < 3; ++i) processor->blendParams[i] = blends[i];
    }
    // Runs after the blends because the mirror flag decides which hand's offset is used. Without a
    // table entry, bone 0 is aligned.
    AlignPlayerToBone(processor, attachRotation, Vector3(hangPosition), entry != nullptr ? entry->bone : 0, mirror);
    AnimTarget_TraceApply(player, "air-attach", player != nullptr ? player->animTargetPosition : Vector3());
    if (list == nullptr) return;
    if (blending && mirror) {
        // Sets the bit on a copy. Marking the target's own list would leave it mirrored on later
        // updates, even after the player crosses to the other side.
        AnimRequestList mirrored = *list;
        for (int32_t i = 0; i < mirrored.count && i < kAnimRequestSetTracks; ++i)
            mirrored.tracks[i].flags = static_cast<int16_t>(mirrored.tracks[i].flags | kTrackRequestMirror);
        AnimTarget_ApplyTrackList(processor, mirrored);
        return;
    }
    AnimTarget_ApplyTrackList(processor, *list);
}

void AttachBlendFromMarkup(const Player*, float& vertical, float& horizontal, const Vector3& approach,
                           const float reaches[4]) {
    // The player data holds no reach defaults yet: a missing reach is 0,
    // which gives no blend along it.
    const float top = reaches[0] >= 0.0f ? reaches[0] : 0.0f;
    // Written as a >= test so that a value that is not a number becomes 0 along with the negative
    // ones.
    const float bottom = reaches[1] >= 0.0f ? reaches[1] : 0.0f;
    const float range = reaches[2] >= 0.0f ? reaches[2] : 0.0f;
    // The preferred height counts only strictly between the two reaches; at or beyond either limit
    // it falls back to 0, level with the point.
    const float preferred = reaches[3] > -bottom && reaches[3] < top ? reaches[3] : 0.0f;
    horizontal = AtClamp(AtRatio(AtFlatLength(approach), range), 0.0f, 1.0f);
    const float g = std::fmax(-bottom, std::fmin(preferred, top));
    const float dz = approach.z - g;
    // Each side of the preferred height is scaled by the room left on it. With top 2, bottom 1 and
    // preferred 0.5, a height of 1.25 gives 0.75 / 1.5 = 0.5, and -0.25 gives -0.5. The second
    // divisor is negative, hence the leading minus.
    const float v = dz > 0.0f ? AtRatio(dz, top - g) : -AtRatio(dz, -bottom - g);
    vertical = AtClamp(v, -1.0f, 1.0f);
}

bool AttachTurnBlend(const Player* player, const AnimProcessor* processor, const MarkupItem* markup, float& amount) {
    amount = 0.0f;
    const bool ownMirror = processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0;
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (markup == nullptr || instance == nullptr) return ownMirror;
    const Vector3 facing = PLAYER_Forward(instance);
    // Starts as the facing, so a branch that cannot read its segment or points ends with a turn of
    // 0 and false.
    Vector3 dir = facing;
    const uint32_t flags = markup->flags;
    const int32_t type = MarkupItem::GetMarkupType(markup);
    Vector3 a, b;
    // The order of these tests is a priority: a markup matching several of them takes its
    // direction from the first.
    if ((flags & 0x400000u) != 0 || type == 22) {
        // The direction is the segment's horizontal normal, and its sign follows the point order:
        // from (0, 0, 0) to (1, 0, 0) it is (0, -1, 0), and swapping the ends reverses it.
        if (MarkupItem::GetSegment(markup, 0, a, b)) qel::Vector3Cross(dir, b - a, kAtUp);
    } else if ((flags & 0x4000u) != 0) {
        // Segment 1 is preferred; segment 0 stands in when the markup has no such segment.
        if (MarkupItem::GetSegment(markup, 1, a, b) || MarkupItem::GetSegment(markup, 0, a, b))
            qel::Vector3Cross(dir, b - a, kAtUp);
    } else if ((flags & 0x40000000u) != 0) {
        dir = Vector3(player->attachDirection);
    } else if (type == 6 || type == 4) {
        dir = Vector3(player->attachPoint) - instance->position;
        Vector3 right;
        qel::Vector3Cross(right, facing, kAtUp);
        const float sideways = dir.x * right.x + dir.y * right.y;
        // A point almost straight behind would give a near half turn whose side flips with tiny
        // movements. Facing (0, 1), a direction of (0.05, -1) becomes (-0.05, 1), a small turn to
        // the left. The direction is not normalised, so the limit is a distance, not an angle.
        if (std::fabs(sideways) < kAtTurnSideFlip && dir.x * facing.x + dir.y * facing.y < 0.0f)
            dir = Vector3(-dir.x, -dir.y, dir.z, 0.0f);
    } else if ((flags & 0x1000000u) != 0) {
        if (MarkupItem::GetPolylinePoint(a, markup, 0) && MarkupItem::GetPolylinePoint(b, markup, 1)) dir = b - a;
    }
    // Height is dropped so that a sloping markup does not add to the turn.
    dir = Vector3(dir.x, dir.y, 0.0f, 0.0f);
    const float dl = AtFlatLength(dir), fl = AtFlatLength(facing);
    // The negated tests also catch lengths that are not numbers. With no usable direction the
    // amount stays 0 and the processor's present mirroring is kept.
    if (!(dl > 0.0f) || !(fl > 0.0f)) return ownMirror;
    // Rounding can push the cosine of two parallel vectors just past 1, where acos gives no
    // number.
    const float cosine = AtClamp((dir.x * facing.x + dir.y * facing.y) / (dl * fl), -1.0f, 1.0f);
    // 45 degrees gives 0.5, and anything from 90 to 180 degrees gives 1.
    const float turn = AtClamp(std::acos(cosine) / kAtQuarterTurn, 0.0f, 1.0f);
    amount = turn < kAtTurnBlendFloor ? 0.0f : turn;
    Vector3 right;
    qel::Vector3Cross(right, facing, kAtUp);
    // The side is reported even when the amount was cut to 0: a turn of 3 degrees to the right
    // gives amount 0 and still returns true.
    return dir.x * right.x + dir.y * right.y > 0.0f;
}

bool AnimRequestList_AddMirrored(AnimTrackRequest& request, AnimRequestList& list, bool mirrored) {
    // Changes the caller's request as well as the copy that is added, and the change stays even
    // when the list is full.
    if (mirrored) request.flags = static_cast<int16_t>(request.flags | kTrackRequestMirror);
    else request.flags = static_cast<int16_t>(request.flags & ~kTrackRequestMirror);
    return AnimRequestList_Add(list, request);
}

Vector3& AnimTrack_GetRootOffset(Vector3& out, const AnimTrackRequest& request) {
    const AnimationData* a = AnimTrack_GetAnimation(request);
    out = a != nullptr ? Vector3(a->rootTranslation[0], a->rootTranslation[1], a->rootTranslation[2], 0.0f)
                       : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

qel::Quat GetAnimRootRotation(const AnimTrackRequest& request) {
    const AnimationData* a = AnimTrack_GetAnimation(request);
    if (a == nullptr) return qel::kQuatIdentity;
    qel::Quat q;
    // The stored vector is an axis scaled by its angle in radians, so (0, 0, 1.5708) is a quarter
    // turn about the up axis.
    qel::QuatFromRotationVector(q, Vector3(a->rootRotation[0], a->rootRotation[1], a->rootRotation[2], 0.0f));
    return q;
}
