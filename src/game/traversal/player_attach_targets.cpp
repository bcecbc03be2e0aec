// What the attach targets share: the horizontal attach from a jump target,
// the pillar frame, an orientation from a forward and an up, the root offset
// and rotation of a request's animation, mirrored requests, playing a request
// list, the bone alignment, the in-air requests scaled to a flight, the
// in-air prediction steps and the hand match's choice of list.
#include <cmath>

#include "anim/anim_bone_pose_query.h"
#include "instance/birth/instance_birth.h"

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/markup_attach.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/markup_attach_points.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

// Where a prediction step counts as having settled.
constexpr float kAtSettledPosition = 5.0f;
// Compared with the length of the velocity change over one step, not with the speed itself.
constexpr float kAtSettledVelocity = 0.5f;
// Compared with the time one step advanced, in the unit of the record's timeToTarget.
constexpr float kAtSettledTime = 0.1f;
// The worst hand-match score a candidate may have and still be chosen.
constexpr float kAtWorstHandScore = 3.402823e+38f;

// Just below the point count: the largest parameter an attach stores.
constexpr float kAtParameterMargin = 0.0001f;
// Forward vectors steeper than this keep the reversed up as their Y axis.
constexpr float kAtSteepForward = 0.99f;

// Gives false for a length of about 1e-6 or less and for a NaN or infinite input, and then leaves
// `out` untouched, so a caller has to bring its own fallback. The comparison is negated because a
// NaN fails every ordinary comparison.
bool AtUnit(const Vector3& v, Vector3& out) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(l2 > 1e-12f) || !std::isfinite(l2)) return false;
    const float l = std::sqrt(l2);
    out = Vector3(v.x / l, v.y / l, v.z / l, 0.0f);
    return true;
}

// The instance's frame as the attach reads it: bone 0 when the instance has
// bone matrices, else its rotation.
qel::Matrix4 AtInstanceMatrix(const Instance* instance) {
    qel::Matrix4 m;
    if (instance != nullptr && instance->boneMatrices != nullptr) return instance->boneMatrices[0];
    // Without bone matrices the frame comes from the Euler rotation; a null instance gets the
    // identity, so callers can pass none.
    if (instance != nullptr) qel::Matrix4BuildRotationZYX(m, instance->rotation);
    else qel::Matrix4SetIdentity(m);
    return m;
}

// Brings the count into 0 to kAnimRequestSetTracks, so that loops over the tracks and the index n
// - 1 stay inside the array. A negative count reads as an empty list.
int32_t AtRequestCount(const AnimRequestList& list) {
    return list.count < 0 ? 0 : (list.count > kAnimRequestSetTracks ? kAnimRequestSetTracks : list.count);
}

float AtDistance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

// ---- The horizontal attach ----

void Player::AttachToHorizontalMarkup(MarkupItem* item, float parameter, const Vector3& offset, float heading) {
    m_support = item;
    const MarkupPolyline* polyline = item != nullptr && item->shape != nullptr ? item->shape->polyline.Get() : nullptr;
    // An item whose polyline does not resolve is counted from its segments: 3 segments have 4
    // points. A null item has none.
    const int32_t points = polyline != nullptr ? MARKUP_PolylineCount(polyline) : (item != nullptr ? item->segmentCount + 1 : 0);
    // The parameter ends just below the point count: with 4 points, 4.0 becomes 3.9999. The
    // negated test sends a NaN the same way. With no points this gives -0.0001, which the next
    // line lifts to 0, so the order of the two clamps matters.
    if (!(parameter < static_cast<float>(points))) parameter = static_cast<float>(points) - kAtParameterMargin;
    if (!(parameter >= 0.0f)) parameter = 0.0f;
    supportPosition = parameter;
    // The offset is stored unturned, in the instance's own frame; only attachPoint below takes it
    // turned into the world.
    attachOffset = qel::Vector4(offset.x, offset.y, offset.z, 0.0f);
    attachVector = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    m_attachSideOffset = qel::AngleWrapPi(heading);
    // A parameter in the last point's margin reads the last point.
    const int32_t segments = item != nullptr ? item->segmentCount : 0;
    // With 3 segments a stored parameter of 3.9999 is read at 3.0, the last point, while
    // supportPosition keeps the 3.9999.
    const float along = parameter > static_cast<float>(segments) ? static_cast<float>(segments) : parameter;
    Vector3 at;
    // The attach point is the markup point less the turned offset, so adding the turned offset
    // leads back onto the markup. When the item yields no point, attachPoint keeps its previous
    // value.
    if (Markup_GetAttachPoint(item, along, at)) {
        Vector3 turned;
        qel::Matrix4TransformVector(turned, AtInstanceMatrix(m_instance), offset);
        attachPoint = qel::Vector4(at.x - turned.x, at.y - turned.y, at.z - turned.z, 0.0f);
    }
    // The range is tested before the cast because converting a float that does not fit an int32_t
    // is undefined.
    const int32_t segment = along >= 0.0f && along < 2.0e9f ? static_cast<int32_t>(along) : 0;
    // The last point belongs to the segment before it: at 3.0 with 3 segments the cast gives 3,
    // which does not exist, and segment 2 is used.
    const int32_t s = segments > 0 && segment >= segments ? segments - 1 : segment;
    Vector3 a, b, d;
    // A missing or zero-length segment leaves segmentDirection as it was.
    if (item != nullptr && MarkupItem::GetSegment(item, s, a, b) && AtUnit(b - a, d))
        segmentDirection = qel::Vector4(d);
    Vector3 facing, n;
    MARKUP_GetFacingDirection(facing, this, item, s, m_instance != nullptr ? m_instance->position : Vector3());
    // attachDirection is a unit vector in either case: the facing when it has a length, else world
    // up.
    attachDirection = AtUnit(facing, n) ? qel::Vector4(n) : qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    // The copy has to come before the clearing below, or the attach record would lose its item and
    // result. Clearing the item also keeps the same target from being read as still pending;
    // fields not named here, such as timeToTarget, stay in m_jumpTarget.
    m_attachRecord = m_jumpTarget;
    m_jumpTarget.item = nullptr;
    m_jumpTarget.result = 0;
    m_jumpTarget.counter = 0;
    m_jumpTarget.resultValue = 0.0f;
    // Sent last, so that a listener reading the player finds the support, the attach point and the
    // record already updated.
    MarkupScriptListeners::Get().NotifyAttach(MarkupScriptEvent{item, m_instance, 1});
}

// ---- Frames ----

bool Player::GetPillarAxes(Vector3& right, Vector3& forward, Vector3& axis) const {
    Vector3 a, b, d;
    if (m_support == nullptr || !MarkupItem::GetSegment(m_support, 0, a, b) || !AtUnit(b - a, d)) return false;
    // The axis runs against segment 0: a pillar whose points go upward gives (0, 0, -1).
    axis = Vector3(-d.x, -d.y, -d.z, 0.0f);
    const qel::Matrix4 m = AtInstanceMatrix(m_instance);
    // Right is the instance's X row flattened to the horizontal, so the pillar frame follows the
    // player's heading. World X stands in when that row is vertical.
    const Vector3 row(m.m[0][0], m.m[0][1], 0.0f, 0.0f);
    if (!AtUnit(row, right)) right = Vector3(1.0f, 0.0f, 0.0f, 0.0f);
    // For axis (0, 0, -1) and right (1, 0, 0) this gives forward (0, -1, 0). The three are
    // perpendicular when the pillar is vertical, because right is horizontal.
    qel::Vector3Cross(forward, axis, right);
    forward.w = 0.0f;
    return true;
}

// Builds a frame with Z along `forward` and Y along the reversed `up`. For forward (0, 1, 0) and
// up (0, 0, 1), X is (1, 0, 0) and Y is (0, 0, -1). A forward without length gives the identity.
qel::Quat OrientationFromForwardAndUp(const Vector3& forward, const Vector3& up) {
    Vector3 F;
    if (!AtUnit(forward, F)) return qel::kQuatIdentity;
    const Vector3 upReversed(-up.x, -up.y, -up.z, 0.0f);
    Vector3 X, Y;
    qel::Vector3Cross(X, upReversed, F);
    // Only an upward forward takes the other branch: one pointing straight down has z = -1 and
    // still uses the cross product, which makes Y perpendicular to both F and X.
    if (forward.z <= kAtSteepForward) qel::Vector3Cross(Y, F, X);
    else Y = upReversed;
    // A forward along up has no frame: the identity, never a NaN rotation.
    Vector3 x, y;
    if (!AtUnit(X, x) || !AtUnit(Y, y)) return qel::kQuatIdentity;
    qel::Matrix4 m;
    qel::Matrix4FromAxesAndPosition(m, x, y, F, Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

// The leading :: is needed: inside the class the plain name finds this member first, and the call
// would recurse without end.
qel::Quat Player::OrientationFromForwardAndUp(const Vector3& forward, const Vector3& up) {
    return ::OrientationFromForwardAndUp(forward, up);
}

// Turns about the vertical only; the slope of `direction` is dropped, and without a horizontal
// part the player's own heading is used.
qel::Quat Player::OrientationFromDirection(const Vector3& direction) const {
    qel::Quat q;
    return Player_RotationToward(this, q, direction);
}

// ---- Requests ----

int32_t AnimProcessor_ApplyRequestList(AnimProcessor* processor, const AnimRequestList& list) {
    const int32_t n = AtRequestCount(list);
    if (processor == nullptr || n == 0) return 0;
    AnimTarget_ApplyTrackList(processor, list);
    // Reports whether the last request in the list has an animation. It does not tell whether
    // applying the list succeeded.
    return AnimTrack_GetAnimation(list.tracks[n - 1]) != nullptr ? 1 : 0;
}

// Solves for the root from a wanted bone pose: root rotation = rotation *
// conjugate(boneOrientation), root position = position - turned boneOffset. With no rotations, a
// bone offset of (0, 0, 100) and a position of (0, 0, 300), the root goes to (0, 0, 200). A zero
// offset with the identity orientation places the root itself.
void AnimTarget_AlignPlayer(AnimProcessor* processor, const qel::Quat& rotation, const Vector3& position,
                            const Vector3& boneOffset, const qel::Quat& boneOrientation) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    // The bone ends turned by its bind orientation; the root turns so that
    // the bone takes `rotation`.
    qel::Quat goalRotation = qel::QuatProduct(rotation, qel::QuatConjugated(boneOrientation));
    qel::QuatNormalize(goalRotation);
    const Vector3 turned = qel::QuatRotated(goalRotation, boneOffset);
    const Vector3 goal(position.x - turned.x, position.y - turned.y, position.z - turned.z, 0.0f);
    // The solved root is kept on the player as well, where LadderRungAlignAnimTarget::Apply reads
    // it after this call. The processor gets it even when its instance has no player.
    if (player != nullptr) {
        player->animTargetPosition = goal;
        player->animTargetRotation = goalRotation;
    }
    if (processor != nullptr) processor->SetAlignTargetAtAnimEnd(goalRotation, goal);
}

// ---- The flight's requests ----

int32_t InAirAnimTarget::ApplyScaledRequests(const Player* player, AnimProcessor* processor,
                                             const AnimRequestList& list, float x,
                                             const AnimTrackRequest& current) const {
    const int32_t n = AtRequestCount(list);
    // `current` names the request to stop at; when it has no animation the list is taken to its
    // end.
    const AnimationData* stop = AnimTrack_GetAnimation(current);
    const float airTime = player != nullptr ? player->m_jumpTarget.timeToTarget : 0.0f;
    AnimRequestSet played;
    AnimRequestSet_Init(played);
    for (int32_t i = 0; i < n; ++i) {
        // Works on a copy, since the speed is changed below and the target's own list has to keep
        // its values for the next use.
        AnimTrackRequest r = list.tracks[i];
        float scale = 1.0f;
        if (timeScale > 0.0f && x != 0.0f) {
            // Three or more requests are all scaled by timeScale / x; of two, only the first is. A
            // single request is fitted to the flight's time instead: with airTime 0.8 and x 0.4
            // the scale is 2, and a speed of 1 becomes 0.5.
            if (n > 2 || (n == 2 && i == 0)) scale = timeScale / x;
            else if (n == 1) scale = airTime / x;
        }
        // A longer playing time is a slower speed; a scale that is not a
        // positive number leaves the request as it is.
        if (scale > 0.0f && std::isfinite(scale) && scale != 1.0f) r.speed /= scale;
        // Added before the stop test, so the request that matches `current` is itself played.
        AnimRequestList_Add(played, r);
        if (stop != nullptr && AnimTrack_GetAnimation(r) == stop) break;
    }
    AnimTarget_ApplyTrackList(processor, played);
    return played.count;
}

// ---- The in-air prediction ----

int32_t Player::SimulateInAirSteps(MarkupAttachRecord& record, InAirPrediction& state, int32_t steps, bool final) {
    const float frame = gGT.frameTime > 0.0f ? gGT.frameTime : 1.0f;
    int32_t run = 0;
    while (run < steps) {
        // The step is cut to the time left, so the prediction does not run past the target: with
        // 2.5 left and a frame of 1 the steps are 1, 1 and 0.5.
        float dt = record.timeToTarget - state.time;
        dt = dt < frame ? dt : frame;
        // With no time left the step is zero: nothing changes, the step counts as settled, and the
        // loop ends after one counted step.
        if (!(dt > 0.0f)) dt = 0.0f;
        InAirPrediction next = state;
        // Uses the velocity from before the step plus half of gravity times dt squared, which is
        // exact for constant gravity, so cutting the last step short does not bend the path.
        next.position = Vector3(state.position.x + state.velocity.x * dt, state.position.y + state.velocity.y * dt,
                                state.position.z + state.velocity.z * dt + 0.5f * kMarkupGravity * dt * dt, 0.0f);
        next.velocity = Vector3(state.velocity.x, state.velocity.y, state.velocity.z + kMarkupGravity * dt, 0.0f);
        next.time = state.time + dt;
        // All three limits have to hold together. A whole frame of 0.1 or longer therefore never
        // settles, however slow the motion.
        const bool settled = AtDistance(next.position, state.position) < kAtSettledPosition &&
                             AtDistance(next.velocity, state.velocity) < kAtSettledVelocity &&
                             next.time - state.time < kAtSettledTime;
        // The state is advanced and the step counted before the settled test, so the caller gets
        // the settling step too.
        state = next;
        ++run;
        record.flight.velocity = qel::Vector4(next.velocity);
        record.flight.localVelocity = qel::Vector4(RotateToLocal(next.velocity));
        if (settled) break;
    }
    // Until `final` is set only `state` and `record` change, and the instance stays where it is.
    // With `final` the state is written even when no step ran.
    if (final && m_instance != nullptr) {
        m_instance->position = state.position;
        INSTANCE_SetVelocity(m_instance, state.velocity);
    }
    return run;
}

// ---- The hand match ----

namespace {

// Both hand bones posed by `request`'s animation at its first and last
// frame (relative to the root, turned into the world by `frame` at
// `origin`); each hand keeps what `start`/`end` held where it cannot be
// posed (no model, no object, no animation).
void HandsAtRequestTimes(const AnimProcessor* processor, const AnimTrackRequest& request, const qel::Matrix4& frame,
                         const Vector3& origin, const int32_t handBones[2], Vector3 start[2], Vector3 end[2]) {
    const AnimationData* a = AnimTrack_GetAnimation(request);
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    const void* object = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    // A negative animation index has to be refused here, because the cast to uint16_t below would
    // turn it into a large valid-looking one.
    if (a == nullptr || object == nullptr || request.animation < 0) return;
    const float frameTime = static_cast<float>(a->frameTime);
    // A negative frame number means the animation's own limit: time 0 for the start, the full
    // duration for the end.
    const float from = request.startFrame >= 0 ? request.startFrame * frameTime : 0.0f;
    const float to = request.endFrame >= 0 ? request.endFrame * frameTime : a->Duration();
    const bool mirror = (request.flags & kTrackRequestMirror) != 0;
    // Posing runs on a scratch processor of the instance's: the processor
    // given only lends its model and blends.
    auto* p = const_cast<AnimProcessor*>(processor);
    for (int32_t h = 0; h < 2; ++h) {
        const float times[2] = {from, to};
        Vector3* out[2] = {&start[h], &end[h]};
        for (int32_t k = 0; k < 2; ++k) {
            qel::Vector4 local;
            if (!QueryEntryBonePoseAtTime(&local, p, object, static_cast<uint16_t>(request.animation), nullptr,
                                          handBones[h], times[k], false, mirror))
                continue;
            Vector3 world;
            qel::Matrix4TransformVector(world, frame, Vector3(local.x, local.y, local.z, 0.0f));
            *out[k] = origin + world;
        }
    }
}

}  // namespace

// Predicts for each candidate where the two hands start and end, and returns the list whose four
// points lie nearest the target record. On equal scores the earlier candidate stays, and a NaN
// score is not chosen. Returns null when no candidate scores; the result points into `candidates`.
const AnimRequestList* HandMatching_ChooseRequestList(const AnimProcessor* processor, const qel::AnimTarget& candidates,
                                                      const HandMatchRecord& target, const int32_t handBones[2]) {
    const Instance* instance = processor != nullptr ? processor->instance : nullptr;
    const qel::Matrix4 frame = AtInstanceMatrix(instance);
    const Vector3 origin = instance != nullptr ? instance->position : Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3 hands[2];
    // The hands in their bind pose, placed in the world: the fallback for requests that cannot be
    // posed.
    for (int32_t h = 0; h < 2; ++h) {
        Vector3 local;
        BoneOffset(local, instance, handBones[h]);
        qel::Matrix4TransformVector(hands[h], frame, local);
        hands[h] = origin + hands[h];
    }
    const AnimRequestList* best = nullptr;
    float bestScore = kAtWorstHandScore;
    for (int32_t c = 0; c < candidates.entries.Count(); ++c) {
        const auto* list = static_cast<const AnimRequestList*>(candidates.entries[c]);
        if (list == nullptr) continue;
        const int32_t n = AtRequestCount(list[0]);
        // Root motion is summed over the whole list, although the hands are posed from its first
        // request only.
        Vector3 moved(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < n; ++i) {
            Vector3 root;
            AnimTrack_GetRootOffset(root, list->tracks[i]);
            moved = moved + root;
        }
        Vector3 turned;
        qel::Matrix4TransformVector(turned, frame, moved);
        // The hands where the list's first request poses them at its start
        // and its end; the bind pose where it cannot be posed.
        Vector3 start[2] = {hands[0], hands[1]}, end[2] = {hands[0], hands[1]};
        // An empty list keeps the bind hands and no movement, and still takes part in the choice.
        if (n > 0) HandsAtRequestTimes(processor, list->tracks[0], frame, origin, handBones, start, end);
        HandMatchRecord predicted{};
        for (int32_t h = 0; h < 2; ++h) {
            predicted.points[h] = qel::Vector4(start[h]);
            // Points 0 and 1 are the hands at the start, 2 and 3 at the end; only the end pair is
            // carried along by the root motion.
            predicted.points[2 + h] = qel::Vector4(end[h] + turned);
        }
        const float score = HandMatchRecord_Distance(predicted, target);
        if (score < bestScore) {
            best = list;
            bestScore = score;
        }
    }
    return best;
}

const AnimRequestList* HandMatch_ChooseTracks(const AnimProcessor* processor, const qel::AnimTarget& candidates,
                                              const Player* player, const HandMatchRecord& record) {
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    // Without object data the hand bones are unknown, so no list is chosen.
    if (data == nullptr) return nullptr;
    const int32_t hands[2] = {data->ladderHandBones[0], data->ladderHandBones[1]};
    return HandMatching_ChooseRequestList(processor, candidates, record, hands);
}

// The yaw comes from the horizontal part of `direction`, then from the instance's heading, then 0.
// Straight up or down counts as no direction, and so does a NaN in x or y. `out` is returned so
// that a caller can pass the result straight on.
qel::Quat& Player_RotationToward(const Player* player, qel::Quat& out, const qel::Vector3& direction) {
    const Vector3 flat(direction.x, direction.y, 0.0f, 0.0f);
    float yaw = 0.0f;
    if (std::isfinite(flat.x) && std::isfinite(flat.y) && qel::Vector3LengthSquared(flat) > 0.0f)
        yaw = qel::Vector3ToYaw(flat);
    else if (player != nullptr && player->m_instance != nullptr)
        yaw = player->m_instance->rotation.z;
    qel::QuatFromAxisAngle(out, Vector3(0.0f, 0.0f, 1.0f, 0.0f), yaw);
    return out;
}

void HandMatchingFullAnimInterpTarget::Apply(AnimProcessor* processor) {
    if (processor == nullptr) return;
    const Player* player = processor->instance != nullptr ? INSTANCE_GetPlayer(processor->instance) : nullptr;
    const AnimRequestList* list = HandMatch_ChooseTracks(processor, *this, player, record);
    qel::Quat turn;
    Player_RotationToward(player, turn, Vector3(record.directions[1]));
    if (list != nullptr) AnimProcessor_ApplyRequestList(processor, *list);
    // The alignment is set even when no list was chosen: the player is still turned along the
    // record's second direction and brought to `position`.
    processor->SetAlignTargetAtAnimEnd(turn, Vector3(position.x, position.y, position.z, 0.0f));
}
