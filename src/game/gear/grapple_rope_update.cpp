// The grapple rope's frame: attaching to what the hook caught, the wrap test
// of each bend and each piece, the length between its limits and the path
// players hanging on it follow.
#include <algorithm>
#include <cmath>

#include "camera/camera_manager.h"
#include "camera/player_camera_reset.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "game/player/player_script_events.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

// When set, UpdateWrapping prints both ends of each rope piece it tests and the count its sweep
// returned.
bool g_debugGrappleRopeEdgeCol = false;

namespace {

constexpr int32_t kMessageRopeNotice = 269;
// Tells the user's instance that a contact needed a new bend but the free list was already empty.
constexpr uintptr_t kNoticeNoNode = 3;
// Sent with the same message when a sweep reports failure with a negative result, from a bend's
// test as well as a piece's.
constexpr uintptr_t kNoticeSweepFailed = 12;
constexpr int32_t kMessageRopeAtMaximum = 264;
constexpr int32_t kMessageGrappled = 274;
constexpr int32_t kHandMarker = 5;
constexpr int32_t kUpperBodyBone = 1;
// The slide grows by this much a frame: 15, 30, 45 and so on, 195 on the thirteenth frame and the
// cap of 200 from the fourteenth.
constexpr float kSlideStep = 15.0f;
constexpr float kSlideStepMax = 200.0f;
// A push off one surface can leave the corner touching another, so the moved corner is swept once
// more.
constexpr int32_t kPushTries = 2;
// How far from a bend a touch of its corner sweep still counts as its own.
constexpr float kOwnTouchReach = 2.0f * kRopeBevelLength;
// The nearest squared distance starts here, so a path whose points all lie farther off keeps the
// defaults: segment 0 and its first point.
constexpr float kPathStartBound = 9.9998e+09f;
// Taken from the point count it keeps the parameter's whole part a valid segment index. Three
// points cap it at 1.999, so the far end still reads as segment 1 and not as a segment 2 that does
// not exist.
constexpr float kPathParameterLimit = 1.001f;
constexpr uint32_t kMarkupDisabled = 0x80000000u;

// Height is kept in spite of the name: only w is cleared.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }
Vector3 Xyz(const qel::Vector4& v) { return Vector3(v.x, v.y, v.z, 0.0f); }
qel::Vector4 Point4(const Vector3& v) { return qel::Vector4(v.x, v.y, v.z, 1.0f); }

// Falls back to the instance's own position when it has no bone matrices or the bone is out of
// range. Row 3 of a matrix holds its translation.
Vector3 BoneTranslation(const Instance* instance, int32_t bone) {
    if (instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance))
        return instance->position;
    const qel::Matrix4& m = instance->boneMatrices[bone];
    return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

bool IsPlayer(const Instance* instance) {
    return instance != nullptr && ((instance->flags & kInstanceFlagPlayer) != 0 || INSTANCE_GetPlayer(instance) != nullptr);
}

// Where the rope leaves the user this frame: its upper body, else its body.
Vector3 UserHand(const GrappleRope& rope) {
    if (rope.user != nullptr) return BoneTranslation(rope.user, kUpperBodyBone);
    return rope.m_userBody != nullptr ? rope.m_userBody->GetPosition() : Xyz(rope.m_handPoint);
}

void Notice(const GrappleRope& rope, int32_t message, uintptr_t data) {
    if (rope.user != nullptr) INSTANCE_PostMessage(rope.user, message, data);
}

// The node last in the list (nearest the anchor); the guard stops a loop.
WrapNode* LastNode(const GrappleRope& rope) {
    WrapNode* last = rope.m_wrapNodes;
    for (int32_t guard = rope.nodeCount; last != nullptr && last->next != nullptr && guard-- > 0;) last = last->next;
    return last;
}

// The node's body moves to `at` and a fresh fixed joint holds it there to
// what it touches (the world without a body).
void Rehold(WrapNode& node, const Vector3& at, Instance* touched) {
    // A body that belongs to no world yet uses the current system; with neither, nothing is moved
    // and the old joint stays.
    MultibodySystemImpl* world = node.body->world != nullptr ? node.body->world : PeekMultibodySystem();
    if (world == nullptr) return;
    // A joint that is no longer live is only forgotten, never touched. For a live one the callback
    // comes off first, so that GrappleRope_JointDestroyed does not run for a joint being swapped
    // on purpose.
    if (node.joint != nullptr && world->IsLiveJoint(node.joint)) {
        node.joint->SetDestroyCallback(nullptr);
        world->DestroyJoint(node.joint);
    }
    node.joint = nullptr;
    node.body->SetPosition(at);
    node.body->SetLinearVelocity(Vector3());
    Joint* joint = world->CreateJoint();
    // Without a new joint the node stays at its new place with a null joint, which the next call
    // accepts.
    if (joint == nullptr) return;
    joint->InitFixed(static_cast<Body*>(touched != nullptr ? touched->rigidBody : nullptr), node.body, at);
    joint->SetUserData(GrappleRope_UserRecord(0));
    joint->SetDestroyCallback(&GrappleRope_JointDestroyed);
    node.joint = joint;
}

Instance* Root(Instance* instance) {
    Instance* root = instance;
    // The guard ends the climb after 64 parents, so a loop in the parent links cannot hang the
    // game.
    for (int32_t guard = 64; root->parent != nullptr && guard-- > 0;) root = root->parent;
    return root;
}

}  // namespace

// Bends at the stored `point`, not at the body's position, so a caller that moves the node has to
// update `point` before sweeping.
RopeCorner WrapNode::PrepareSweep(const Vector3& from, const Vector3& to) const {
    RopeCorner bevelled;
    ROPE_BevelCorner(RopeCorner{Flat(from), Xyz(point), Flat(to)}, bevelled);
    return bevelled;
}

int32_t WrapNode::Sweep(const RopeCorner& corner, RopeContact& out, Instance* ignore) {
    return ROPE_SweepCorner(corner, kRopeSweepRadius, out, ignore);
}

// Measured to the nodes' bodies; a place strictly nearer than the spacing to one of them is
// refused, which keeps one edge from collecting several bends.
bool GrappleRope::IsClearOfNodes(const Vector3& at) const {
    int32_t guard = nodeCount;
    for (const WrapNode* node = m_wrapNodes; node != nullptr && guard-- >= 0; node = node->next) {
        if (node->body == nullptr) continue;
        if (qel::Vector3LengthSquared(Flat(node->body->GetPosition() - at)) < kRopeNodeSpacingSquared) return false;
    }
    return true;
}

// Fails without side effects on a null or killed catch or a rope without a user. Later failure
// shows as a null `anchorBody` after CreateAnchor; by then the holder, the user records and the
// hand point have been set.
bool GrappleRope::Attach(Instance* caught, const Vector3& at, const Vector3& direction) {
    if (caught == nullptr || (caught->flags & kInstanceFlagKilled) != 0 || user == nullptr) return false;
    Instance* hookInstance = hook.Get();
    Instance* holder = hookInstance != nullptr && hookInstance->parent != nullptr ? hookInstance->parent : user;
    hookHolder.Set(holder);
    // Both records lead back to this rope. Rehold gives record 0 to the joints it makes, so the
    // records are filled before the anchor is created.
    GrappleRope_UserRecord(0)->owner = hookInstance;
    GrappleRope_UserRecord(1)->owner = user;
    GrappleRope_UserRecord(0)->data = this;
    GrappleRope_UserRecord(1)->data = this;
    qel::Matrix4 m;
    const Vector3 hand = INSTANCE_GetMarkerMatrixByFirstId(holder, kHandMarker, m, false)
                             ? Vector3(m.m[3][0], m.m[3][1], m.m[3][2])
                             : BoneTranslation(holder, kUpperBodyBone);
    // UpdateWrapping reads this as the place where the hand stood at the last frame.
    m_handPoint = Point4(hand);
    // A rope caught again lets go of what it held first.
    if (anchorBody != nullptr) GRAPPLE_DetachRope(this);
    Vector3 outward;
    qel::Vector3Negate(outward, direction);
    outward.w = 0.0f;
    CreateAnchor(caught, at, outward);
    if (anchorBody == nullptr) return false;
    // A fresh rope is one straight piece from the catch to the hand. The previous length is set
    // equal, so no change in length shows at the start.
    m_totalLength = qel::Vector3Distance(at, hand);
    m_prevTotalLength = m_totalLength;
    m_fixedLength = GetFixedLength();
    // The message, the script event and `target` go to the top of the caught instance's parent
    // chain, while the anchor is made on the caught instance itself.
    Instance* root = Root(caught);
    INSTANCE_PostMessage(root, kMessageGrappled, reinterpret_cast<uintptr_t>(holder));
    // What was caught hears it in its script too (its current state's
    // grapple function, when it has one).
    if (root->scriptObject != nullptr) qel::ScriptEvent_Instance0(root->scriptObject, qel::kInstanceEventGrappled);
    target.Set(root);
    if ((root->flags & kInstanceFlagPlayer) != 0) {
        // Only a rope that did not catch a player enables its markup; the bit is cleared in the
        // item and in the rope's own record so that the two agree.
        flags |= kGrappleRopeFlagHoldsPlayer;
    } else if (m_markupItem != nullptr) {
        m_markupItem->flags &= ~kMarkupDisabled;
        record.flags &= ~kMarkupDisabled;
    }
    m_attachTick = gGT.gameTimeMs;
    if (const Player* player = INSTANCE_GetPlayer(holder))
        if (CameraManager* cameras = Player_GetCameraManager(player)) cameras->SetExplicitRequest(hookInstance, nullptr);
    return true;
}

// Returns 0 when the anchor is gone and 1 otherwise. Wrapping runs before the length, because new
// or moved bends change the fixed part that UpdateLength measures.
int32_t GrappleRope::Update() {
    if (anchor.Get() == nullptr) return 0;
    // The hook is left out of this frame's sweeps, and the former exclusion is put back afterwards
    // for whoever set it.
    Instance* excluded = g_ropeSweepExcluded;
    g_ropeSweepExcluded = hook.Get();
    UpdateWrapping();
    g_ropeSweepExcluded = excluded;
    UpdateLength();
    // The list starts at the user's side, so the free rope ends at the first node, or at the
    // anchor when there is no bend.
    const Body* end = m_wrapNodes != nullptr && m_wrapNodes->body != nullptr ? m_wrapNodes->body : anchorBody;
    if (end != nullptr) MoveRappelBody(end->GetPosition());
    if (m_turnRate != 0.0f) m_userYaw = qel::AngleWrapTwoPi(m_userYaw - gGT.frameTime * m_turnRate);
    // Flagged nodes stay in the list until the length and the rappel body are done. The next link
    // is read first, since removal takes the node out of the list.
    for (WrapNode* node = m_wrapNodes; node != nullptr;) {
        WrapNode* next = node->next;
        if ((node->flags & kGrappleNodeRemove) != 0) RemoveWrapNode(node);
        node = next;
    }
    UpdateMarkup(gGT.frameTime);
    return 1;
}

// Splits the rope into a fixed part, held by the bends, and the free part that the joint controls,
// then keeps their sum between the limits.
void GrappleRope::UpdateLength() {
    const float fixed = GetFixedLength();
    // What the fixed part gains the free part gives up. If a new bend takes the fixed part from
    // 300 to 500, a free length of 600 becomes 400 and the rope still measures 900.
    const float delta = m_fixedLength - fixed;
    m_fixedLength = fixed;
    Instance* held = anchor.Get();
    const float max = PLAYER_GetGrappleMaxLength(m_item.Get(), held);
    maxLength = max;
    float free = 0.0f;
    if (m_ropeJoint != nullptr) {
        free = m_ropeJoint->GetRopeLength() + delta;
        // Reeling waits until its start tick has passed; a positive speed shortens the rope.
        if (m_reelStartTick < gGT.gameTimeMs) free -= m_reelSpeed * gGT.frameTime;
        const uint32_t at = kGrappleRopeTuningOffset + (IsPlayer(held) ? kGrappleTuningMinFreeHeldPlayer : kGrappleTuningMinFree);
        const float min = std::max(PLAYER_GrappleItemFloat(m_item.Get(), at, 0.0f), 0.0f);
        // With 500 fixed, 400 free and a maximum of 800, the free part is cut to 300 and the user
        // is told.
        if (fixed + free > max) {
            free = max - fixed;
            Notice(*this, kMessageRopeAtMaximum, 0);
        } else if (fixed + free < min) {
            free = min - fixed;
        }
        // A fixed part already past the limit leaves no free rope, never a
        // negative length.
        free = std::max(free, 0.0f);
        // The joint is never given less than its own minimum, but the total below counts the
        // unraised value, which may be 0.
        m_ropeJoint->SetRopeLength(std::max(free, kJointMinRopeLength));
    } else {
        // Without a rope joint there is nothing to shorten: the straight distance to the user is
        // only compared with the maximum, and the total becomes the fixed part alone.
        const Body* end = m_wrapNodes != nullptr && m_wrapNodes->body != nullptr ? m_wrapNodes->body : anchorBody;
        if (end != nullptr && user != nullptr &&
            max < qel::Vector3Distance(end->GetPosition(), BoneTranslation(user, kUpperBodyBone)) + fixed)
            Notice(*this, kMessageRopeAtMaximum, 0);
    }
    m_prevTotalLength = m_totalLength;
    m_totalLength = free + fixed;
}

// True means that the caller should drop the node; false keeps it, whether it was pushed, slid or
// left alone.
bool GrappleRope::UpdateWrapNode(WrapNode* node, const Vector3& from, const Vector3& to) {
    if (node == nullptr) return false;
    // Neighbours at one spot leave nothing to bend round, and the slide below divides by the
    // squared distance between them.
    if (qel::Vector3Equal(to, from)) return true;
    if (node->body == nullptr) return true;
    Vector3 at = node->body->GetPosition();
    node->point = Point4(at);
    bool pushed = false;
    Instance* touched = node->instance.Get();
    for (int32_t i = 0; i < kPushTries; ++i) {
        RopeContact contact;
        const int32_t hit = WrapNode::Sweep(node->PrepareSweep(from, to), contact, user);
        if (hit < 0) {
            Notice(*this, kMessageRopeNotice, kNoticeSweepFailed);
            break;
        }
        if (hit == 0) break;
        // A touch far along the corner's sides (under the anchor, or round a
        // neighbour's edge) is another bend's, not this one's.
        if (qel::Vector3LengthSquared(Flat(contact.point - at)) > kOwnTouchReach * kOwnTouchReach) break;
        // The node rests a little off the surface along its normal, so the next sweep does not
        // start in the face it just left.
        at = Flat(contact.point + contact.normal * kRopeContactStandOff);
        node->point = Point4(at);
        touched = contact.instance;
        pushed = true;
    }
    // The held flag spares the node from sliding on its next untouched frame, which only clears
    // the flag; the slide then starts from 15 again because the counter was reset.
    if (pushed) {
        Rehold(*node, at, touched);
        node->instance.Set(touched);
        node->flags |= kGrappleNodeHeld;
        node->counter = 0;
        node->second = qel::Vector4(to.x, to.y, to.z, 1.0f);
        return false;
    }
    if ((node->flags & kGrappleNodeHeld) == 0) {
        // Slides toward the straight line between its neighbours, a longer
        // step each frame; on the line the rope has straightened.
        Vector3 line = Flat(to - from);
        const float along = qel::Vector3Dot(Flat(at - from), line) / qel::Vector3LengthSquared(line);
        const Vector3 closest = Flat(from + line * along);
        // With still neighbours and no contact, a node 40 from the line moves 15 in the first
        // frame. The 25 left is less than the next step of 30, so the second frame returns true.
        const float step = std::clamp(static_cast<float>(node->counter + 1) * kSlideStep, kSlideStep, kSlideStepMax);
        ++node->counter;
        const Vector3 toLine = Flat(closest - at);
        const float distance = qel::Vector3Length(toLine);
        if (distance < step) return true;
        at = Flat(at + toLine * (step / distance));
        node->point = Point4(at);
        Rehold(*node, at, nullptr);
    }
    node->flags &= ~kGrappleNodeHeld;
    return false;
}

// Works in three ordered steps: settle the existing bends, look for new ones along the pieces,
// then store both ends for the next frame. Nodes found straight are only flagged here; Update
// removes them.
void GrappleRope::UpdateWrapping() {
    if (anchor.Get() == nullptr || anchorBody == nullptr) return;
    const Vector3 hand = UserHand(*this);
    // 1. Each bend against its neighbours.
    int32_t guard = nodeCount;
    for (WrapNode* node = m_wrapNodes; node != nullptr && guard-- >= 0; node = node->next) {
        // `prev` leads toward the hand and `next` toward the anchor; a neighbour without a body is
        // replaced by that end of the rope.
        const Vector3 from = node->prev != nullptr && node->prev->body != nullptr ? node->prev->body->GetPosition() : hand;
        const Vector3 to = node->next != nullptr && node->next->body != nullptr ? node->next->body->GetPosition()
                                                                                : anchorBody->GetPosition();
        if (UpdateWrapNode(node, from, to)) node->flags |= kGrappleNodeRemove;
    }
    // 2. The pieces from the anchor toward the hand, each from where its ends
    // were to where they are; the first clear touch becomes a node.
    WrapNode* chain[kGrappleMaxNodes];
    int32_t count = 0;
    guard = nodeCount;
    for (WrapNode* node = LastNode(*this); node != nullptr && guard-- >= 0 && count < kGrappleMaxNodes; node = node->prev)
        if (node->body != nullptr) chain[count++] = node;
    Vector3 prevStart = Xyz(segmentStart);
    Vector3 nowStart = anchorBody->GetPosition();
    // With `count` nodes there are `count` + 1 pieces: two nodes give anchor to first, first to
    // second and second to hand.
    for (int32_t k = 0; k <= count; ++k) {
        WrapNode* userSide = k < count ? chain[k] : nullptr;
        const Vector3 nowEnd = userSide != nullptr ? userSide->body->GetPosition() : hand;
        const Vector3 prevEnd = userSide != nullptr ? Xyz(userSide->point) : Xyz(m_handPoint);
        RopeContact contacts[kRopeSweepContacts];
        const int32_t found = SweepSegment(RopeQuad{prevStart, prevEnd, nowStart, nowEnd}, user, contacts, true);
        if (g_debugGrappleRopeEdgeCol)
            QEL_DPRINTF(g_dcInstance, "rope edge test %d: (%.1f %.1f %.1f)-(%.1f %.1f %.1f) -> %d\n", k, nowStart.x,
                        nowStart.y, nowStart.z, nowEnd.x, nowEnd.y, nowEnd.z, found);
        if (found < 0) {
            Notice(*this, kMessageRopeNotice, kNoticeSweepFailed);
            break;
        }
        bool added = false;
        for (int32_t i = 0; i < found; ++i) {
            if (!IsClearOfNodes(contacts[i].point)) continue;
            // The rope already bends at its anchor: a node there, which the
            // held surface under the anchor would keep pushing back, adds
            // nothing.
            if (qel::Vector3LengthSquared(Flat(contacts[i].point - anchorBody->GetPosition())) < kRopeNodeSpacingSquared)
                continue;
            // Read before the call, which may itself take the last free node; the notice is meant
            // for a pool that was empty beforehand.
            const bool poolEmpty = m_freeNodes == nullptr;
            added = AddWrapNode(contacts[i].point, contacts[i].normal, contacts[i].instance, userSide);
            if (!added && poolEmpty) Notice(*this, kMessageRopeNotice, kNoticeNoNode);
            // Only the first contact that passes both distance tests is tried; if no node comes of
            // it, the next piece is swept.
            break;
        }
        // At most one bend is added each frame, since `chain` no longer matches the list once a
        // node has gone in.
        if (added) break;
        prevStart = prevEnd;
        nowStart = nowEnd;
    }
    // 3. Where the two ends stand for the next frame's pieces.
    segmentStart = Point4(anchorBody->GetPosition());
    m_handPoint = Point4(hand);
}

Vector3 ROPE_ClosestPointOnPath(Vector3& out, const qel::Vector4* points, int32_t count, const Vector3& at,
                                float* parameter, float* heading, int32_t* segment, const qel::Matrix4* matrix) {
    auto pointAt = [&](int32_t i) {
        const Vector3 p = Xyz(points[i]);
        if (matrix == nullptr) return p;
        const qel::Matrix4& m = *matrix;
        return Vector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                       p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                       p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
    };
    // Cleared up front so that the early return for a short path leaves defined values.
    if (parameter != nullptr) *parameter = 0.0f;
    if (heading != nullptr) *heading = 0.0f;
    if (segment != nullptr) *segment = 0;
    // A path of fewer than two points: its one point, or the point itself.
    if (points == nullptr || count < 2) {
        out = points != nullptr && count == 1 ? pointAt(0) : Flat(at);
        return out;
    }
    float best = kPathStartBound;
    int32_t bestSegment = 0;
    float bestT = 0.0f;
    Vector3 bestPoint = pointAt(0);
    for (int32_t i = 0; i + 1 < count; ++i) {
        const Vector3 a = pointAt(i), b = pointAt(i + 1);
        const Vector3 d = Flat(b - a);
        const float lengthSquared = qel::Vector3LengthSquared(d);
        // A segment of no length (a node on the anchor) takes its start.
        const float t = lengthSquared > 0.0f ? std::clamp(qel::Vector3Dot(Flat(at - a), d) / lengthSquared, 0.0f, 1.0f)
                                             : 0.0f;
        // The far end is taken as it is rather than computed, so rounding cannot move it.
        const Vector3 p = t >= 1.0f ? b : Flat(a + d * t);
        const float distance = qel::Vector3LengthSquared(Flat(p - at));
        // Only a strictly nearer point wins. At a corner shared by two segments the earlier one is
        // kept with t = 1, which gives the same parameter as the later one with t = 0.
        if (distance < best) {
            best = distance;
            bestSegment = i;
            bestT = t;
            bestPoint = p;
        }
    }
    out = bestPoint;
    if (segment != nullptr) *segment = bestSegment;
    if (heading != nullptr) {
        // Measured in the horizontal plane: a segment running toward negative y gives 0, and one
        // toward positive x gives half pi.
        const Vector3 d = Flat(pointAt(bestSegment + 1) - pointAt(bestSegment));
        *heading = qel::AngleWrapTwoPi(std::atan2(-d.y, -d.x) - static_cast<float>(qel::kPi) * 0.5f);
    }
    if (parameter != nullptr)
        *parameter = std::max(std::min(static_cast<float>(bestSegment) + bestT, static_cast<float>(count) - kPathParameterLimit), 0.0f);
    return out;
}
