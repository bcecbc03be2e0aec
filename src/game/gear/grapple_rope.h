// The grapple rope's record as far as the grapple object family makes and
// frees it: the chain of rope nodes and the markup item players hang on (a
// two-point type-14 polyline, disabled until the rope catches something). The
// rope's physics, wrapping and reeling belong to the rope code. Main thread
// only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/gear_object_data.h"
#include "data/stream/level_record.h"
#include "game/gear/aim_pose_model.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope_sweep.h"
#include "game/player/player_grapple.h"
#include "instance/record/instance_handle.h"

class Body;
struct GrappleSwingPlane;
class Joint;
class Geometry;
struct GeometryOwner;
struct Instance;
struct MarkupItem;

struct GrappleRope;

// A body held in the world by a joint, and what it holds on to: the flag word,
// a counter, the record that owns it, its body, joint and sphere, the instance
// it holds (or touches), a point and a second vector whose meaning is the
// owner's.
struct PhysicsLink {
    uint32_t flags = 0;
    int32_t counter = 0;
    void* owner = nullptr;
    Body* body = nullptr;
    Joint* joint = nullptr;
    Geometry* geometry = nullptr;
    qel::InstanceHandle instance;
    qel::Vector4 point;
    qel::Vector4 second;
    // Frees the joint (its destroy callback cleared first), the sphere and
    // the body in their world and clears every field. Pieces of a world that
    // is gone are not touched.
    void Destroy();
};

// Where the rope bends round an edge: a link whose flags are kGrappleNode...,
// whose counter counts slide steps, whose owner is the rope, whose instance is
// what it touches, whose point is its last position and whose second vector
// is the bend direction it was made with; then its neighbours toward the user
// (prev) and toward the anchor (next).
struct WrapNode : PhysicsLink {
    WrapNode* prev = nullptr;
    WrapNode* next = nullptr;

    // The node's sphere (radius 4.74075, no collision, the first rope user
    // record as user data), its body (a solid sphere of mass 5, damping
    // 0.02, named "Bend Body", the current user instance as user data) at
    // `position`, and a disabled fixed joint from the rigid body of
    // `attached` (the world without one) holding it there, with the wrap-node
    // destroy callback. False, with nothing of it kept, when the world is
    // out of space.
    bool Init(const qel::Vector3& position, const qel::Vector3& bendDirection, Instance* attached, GrappleRope* rope);
    // Takes the node out of the list whose first node is `head` (the head
    // moves on when it is the node) and clears its two links.
    static void Unlink(WrapNode*& head, WrapNode* node);
    // The node's corner between `from` and `to`, bevelled to keep the rope
    // off the edge, and its sweep with the rope's sphere: > 0 with the
    // contact (point, normal, instance touched), 0 none, < 0 blocked.
    RopeCorner PrepareSweep(const qel::Vector3& from, const qel::Vector3& to) const;
    static int32_t Sweep(const RopeCorner& corner, RopeContact& out, Instance* ignore);
};
// A node held by a fixed joint to what it touches, and one to be removed.
inline constexpr uint32_t kGrappleNodeHeld = 0x1;
inline constexpr uint32_t kGrappleNodeRemove = 0x2;

// Flags of the rope's markup item: disabled, the type-14 bit, the rope bit and
// the polyline bit.
inline constexpr uint32_t kGrappleRopeMarkupFlags = 0x80010003u;
// Object data offset of the node count (int32) of a rope made at an
// instance's birth (GRAPPLE_RopeBirthAndTeardown); a grapple item's rope
// takes its count from its rope tuning (kGearRopeNodeCountOffset).
inline constexpr uint32_t kGrappleDataNodeCount = 8;
// Largest node chain a rope is given: object data asking for more is refused.
inline constexpr int32_t kGrappleMaxNodes = 256;
// The grapple item's rope tuning (GearGrappleRecord): a block at byte 160 of
// its object data whose floats at 24, 28 and 32 are the maximum length, the
// minimum free length and the minimum free length with a player on the hook.
inline constexpr uint32_t kGrappleRopeTuningOffset = kGearRopeTuningOffset;
inline constexpr uint32_t kGrappleTuningMaxLength = offsetof(GearGrappleRecord, maxLength) - kGearRopeTuningOffset;
inline constexpr uint32_t kGrappleTuningMinFree = offsetof(GearGrappleRecord, minFreeLength) - kGearRopeTuningOffset;
inline constexpr uint32_t kGrappleTuningMinFreeHeldPlayer =
    offsetof(GearGrappleRecord, minFreeHeldPlayer) - kGearRopeTuningOffset;
static_assert(kGrappleTuningMaxLength == 24 && kGrappleTuningMinFree == 28 && kGrappleTuningMinFreeHeldPlayer == 32);
inline constexpr uint32_t kGrappleTuningLengthThresholds =
    offsetof(GearGrappleRecord, lengthThresholds) - kGearRopeTuningOffset;
static_assert(kGrappleTuningLengthThresholds == 36);
inline constexpr uint32_t kGrappleAnchorFlagSecondThreshold = 0x8;
// The look of the drawn rope, after the thresholds (byte 44 of the block):
// the ribbon's width and its texture length (world units per texture
// repeat), the resource id of its material (0: drawn in its colour alone)
// and its colour (red in the lowest byte, alpha in the highest). Object data
// too short for it, or a width or length that is not a finite number of at
// least 0 (the length above 0), takes the default of that field.
inline constexpr uint32_t kGrappleTuningRibbon = offsetof(GearGrappleRecord, ribbonWidth) - kGearRopeTuningOffset;
static_assert(kGrappleTuningRibbon == 44);
struct GrappleRibbonDefinition {
    float width;           // 0
    float textureLength;   // 4
    uint32_t materialId;   // 8
    uint32_t colour;       // 12
};
static_assert(sizeof(GrappleRibbonDefinition) == 16);
inline constexpr GrappleRibbonDefinition kGrappleDefaultRibbon{8.0f, 100.0f, 0u, 0x80FFFFFFu};

struct GrappleRope {
    WrapNode* nodes = nullptr;   // nodeCount nodes, each linked to its neighbours
    int32_t nodeCount = 0;
    MarkupItem* m_markupItem = nullptr;       // the rope is the item's back-reference holder
    // The item's record and its polyline: the points (x, y, z, w) follow the
    // header directly, as the polyline layout reads them. Two at birth; the
    // markup update writes the anchor, up to kGrappleRopeMarkupBodies segment
    // bodies and the user end.
    MarkupRecord record{};
    MarkupPolyline polyline{};
    float points[16][4] = {};
    qel::InstanceHandle anchor;   // what the rope holds on to
    uint32_t flags = 0;           // kGrappleRopeFlagVariant2: the edge responses take their first value
    // What the rope code keeps while a player hangs on it: the physics bodies
    // at the player's end and at the anchor (either may be missing while the
    // rope is being built or torn down), the player it belongs to, its length
    // paid out and the most it may pay out, when reeling started (game ms),
    // and the kind and flag word of what the anchor holds (kind 6: a swinging
    // anchor; flag 8: the anchor takes the second length threshold).
    Body* m_userBody = nullptr;
    Body* anchorBody = nullptr;
    Instance* user = nullptr;
    float m_totalLength = 0.0f;
    float maxLength = 0.0f;
    uint32_t m_reelStartTick = 0;
    int32_t anchorKind = 0;
    uint32_t anchorFlags = 0;
    // Length change per unit of frame time while reeling (negative pulls
    // in), the turn rate, the user's yaw, the joint that holds the rope,
    // and the body set a wall rappel runs on (a geometry, a body and its
    // joint), made by BeginWallRappel and freed by ReleaseWallRappelBody.
    float m_reelSpeed = 0.0f;
    float m_turnRate = 0.0f;
    float m_userYaw = 0.0f;
    Joint* m_ropeJoint = nullptr;
    Geometry* m_rappelGeometry = nullptr;
    Body* m_rappelBody = nullptr;
    Joint* m_rappelJoint = nullptr;

    // The rest of what the rope keeps between attaching and letting go. The
    // grapple item (its object data holds the tuning), the hook it fired and
    // the root of what the hook holds.
    qel::InstanceHandle m_item;
    qel::InstanceHandle hook;
    qel::InstanceHandle target;
    // The user body's sphere, and the fixed joint from the rigid body the
    // player stands on to the user body (null without one).
    Geometry* m_userGeometry = nullptr;
    Joint* m_supportJoint = nullptr;
    // The anchor's sphere, the ball joint that ties it to what it holds, the
    // anchor point and the hook's direction in the held body's frame (with
    // anchorBody and anchor they make the rope's anchor link).
    Geometry* anchorGeometry = nullptr;
    Joint* anchorJoint = nullptr;
    qel::Vector4 anchorPoint;
    qel::Vector4 anchorDirection;
    // The first active wrap node (nearest the user; the list runs toward
    // the anchor) and the pool of free ones; both lists are made of `nodes`.
    WrapNode* m_wrapNodes = nullptr;
    WrapNode* m_freeNodes = nullptr;
    // Where the rope leaves the user, last frame's total length, the length
    // from the anchor through the wrap nodes to the first node, the game
    // tick of the attach, and whether user and target were swapped when a
    // rappel began on the instance the anchor holds.
    qel::Vector4 m_handPoint;
    float m_prevTotalLength = 0.0f;
    float m_fixedLength = 0.0f;
    uint32_t m_attachTick = 0;
    uint8_t m_swapped = 0;
    // The hook's holder (its parent when it was caught; else the user) and
    // where the anchor end of the rope stood at the last wrap test.
    qel::InstanceHandle hookHolder;
    qel::Vector4 segmentStart;

    // ---- the rope's bodies ----
    // The user body's mass and damping (the caller's).
    struct UserBodyParams {
        float mass = 1.0f;
        float linearDamping = 0.0f;
        float angularDamping = 0.0f;
    };
    // The user body: a sphere of radius 30 at `position` with the mass and
    // damping given, identity orientation, never asleep, the user instance
    // as its user data and the global user slot as its sphere's; userYaw
    // takes the yaw of the rotation's y axis. Null, with the slot left as it
    // was, when the world is out of space.
    Body* CreateUserBody(const qel::Vector3& position, const qel::Quat& rotation, const UserBodyParams& params);
    // The rappel body (sphere 3.950625, mass 55) at `position` and a disabled
    // ball joint from the world holding it there (m_rappelGeometry, -Body,
    // -Joint). False when the world is out of space.
    bool CreateRappelBody(const qel::Vector3& position, const qel::Quat& orientation);
    // Frees the rappel body set (the rope joint goes with it): the destroy
    // callbacks of the rope joint and the rappel joint are cleared first and
    // the four fields cleared. True when a body was freed.
    bool DestroyRappelBody();
    // The rope joint from `rappelBody` to `userBody`, anchored at `anchor`
    // and at the user body, as long as the two anchors lie apart; disabled.
    bool CreateRopeJoint(Body* rappelBody, Body* userBody, const qel::Vector3& anchor);
    // The anchor body at point + 4.74075 x direction (recorded as anchorPoint)
    // and a disabled ball joint to the body of `held` (its physics proxy's,
    // else its rigid body); `anchor` holds `held`. False when the body cannot
    // be made, or (the body kept) when `held` has no body.
    bool CreateAnchor(Instance* held, const qel::Vector3& point, const qel::Vector3& direction);
    // Rappelling starts for `rappeller` at `position`: refused (message 269
    // with data 15 to it) while a rappel body set exists; on the instance the
    // anchor holds the rope is first re-anchored on the user and user and
    // target swap. The user body (unless the tug already built one, which
    // the rappel then hangs from), the rappel body at the rope's end and the
    // rope joint from there to the user body are built (in a session only
    // for a locally controlled user); the rope is rappelling, its reeling and
    // turning stopped and its markup disabled.
    void BeginRappel(Instance* rappeller, const qel::Vector3& position, const UserBodyParams& params);
    // Rappelling ends: the rappel set goes, and the user body with it when
    // the rappel built it; a swap is undone, and the markup comes back when
    // the anchor holds a live non-player.
    void EndRappel();
    // The length from the anchor body through the wrap nodes to the first
    // node; 0 without an anchor body.
    float GetFixedLength() const;
    // The rappel body moves to `target` (at least 1.0 away, squared) with
    // identity orientation and the displacement as its velocity.
    void MoveRappelBody(const qel::Vector3& target);
    // A wrap node from the pool at `point` bending along `bendDirection`
    // round `touched`, after `after` (null: first, the rappel body and rope
    // joint then moving to it). False when the pool is empty or the world is
    // out of space (the node back in the pool).
    bool AddWrapNode(const qel::Vector3& point, const qel::Vector3& bendDirection, Instance* touched, WrapNode* after);
    // The node leaves the rope (the rappel body and rope joint moving on to
    // the next node, or the anchor, when it was first) back to the end of
    // the pool.
    void RemoveWrapNode(WrapNode* node);

    // ---- the rope's frame ----
    // Attaches the rope to `caught` at `point`, the anchor standing off it
    // against `direction` (the way into what was caught): false for no caught
    // instance, one being destroyed, or no user. The hand point, length,
    // target root (told with message 274 and, in its script, instance event
    // kInstanceEventGrappled), markup, attach tick and the holder's camera
    // request follow.
    bool Attach(Instance* caught, const qel::Vector3& point, const qel::Vector3& direction);
    // Once a frame, with the physics step (GRAPPLE_UpdateRopes), while the
    // anchor holds a live instance: wrapping, length, the rappel body to the
    // rope's end, the spin, nodes marked for removal and the markup
    // polyline. 0 when nothing holds.
    int32_t Update();
    void UpdateWrapping();
    void UpdateLength();
    // True when `node` can go: its corner (from, node, to) no longer touches
    // the world and it has slid onto the line between its neighbours.
    bool UpdateWrapNode(WrapNode* node, const qel::Vector3& from, const qel::Vector3& to);
    // The anchor moves onto the user (at its bone 7) pointing at what it held,
    // the node list is reversed and the fixed length recomputed.
    void ReanchorOnUser();
    // False when a node's body lies closer to `point` than 15.8025.
    bool IsClearOfNodes(const qel::Vector3& point) const;
    // A rope piece swept against the world (ROPE_SweepPieceSorted) ignoring
    // the user (and its children with `ignoreChildren`).
    static int32_t SweepSegment(const RopeQuad& segment, Instance* userInstance, RopeContact* out, bool ignoreChildren) {
        return ROPE_SweepPieceSorted(segment, userInstance, out, ignoreChildren);
    }

    // The rope point `who` hangs from. For the instance the anchor holds: the
    // last wrap node's body (nearest the anchor), else the user body, else
    // the user. For anyone else: the first wrap node's body, else the anchor
    // body; before the anchor body exists a held player's upper body (its
    // second bone), else the held instance, else the user (null: `who`).
    // False, with `out` untouched, when there is none.
    bool GetEndPoint(const Instance* who, qel::Vector3& out) const;
    // Where the player's end is: the user body, else the player's position.
    qel::Vector3 UserPoint(const Instance* player) const;
    // The side of the plane through the end point with this normal that the
    // player's end is on: its signed distance (0 without an end point).
    float PlaneTest(const Instance* player, const qel::Vector3& normal) const;

    // The body that stands in for the player while it hangs, at its upper
    // body (CreateUserBody, turned as its own body is), while the anchor
    // holds a live instance and no user body exists; with the item and a
    // player whose flag word has 0x400, a fixed joint from the body it stands
    // on (the world without one) holds it.
    void SpawnUserBody(Instance* player, const UserBodyParams& params);
    // Pulls what the hook holds toward the player along the rope with
    // `force`, and `ridden` (the body the player stands on, may be null)
    // from the player toward the anchor. False when nothing was pulled.
    bool PullTarget(float force, Body* ridden);
    // Starts a wall rappel at `position` against the wall of normal `normal`:
    // the rappel body set there (CreateRappelBody), turned along the wall.
    // A rappel under way lends its own set, placed along the wall; otherwise
    // with the set's sphere already made it refuses: message 269 with data 15
    // to `refusedTo`, false.
    bool BeginWallRappel(const qel::Vector3& position, const qel::Vector3& normal, Instance* refusedTo);
    // Orients the wall-rappel body (x = up x direction, y = up, z =
    // direction), moves it to `position` and stills it; nothing without it.
    void PlaceWallRappelBody(const qel::Vector3& position, const qel::Vector3& direction);

    // The body at the rope's far end (null while there is none), the rate the
    // stick climbs the rope at, where the user hangs from its end, and the
    // hand end's distance from the swing plane's origin the swing hands over
    // with the hand point.
    Body* endBody = nullptr;
    float climbRate = 0.0f;
    qel::Vector3 userOffset;
    float userEndDistance = 0.0f;
    // Makes `player` the rope's user hanging at `offset`; another instance
    // already the user, or a rappel body set still standing, refuses: message
    // 269 with data 15 to `player`, false.
    bool AttachUser(Instance* player, const qel::Vector3& offset);
    void DetachUser();
    // The rate the rope climbs at from now on; StopClimb sets 0.
    void SetClimbRate(float rate) { climbRate = rate; }
    // The climb stops: climb rate 0.
    void StopClimb();
    // The user's hand end: the hand point from bone `bone` of `player` (its
    // position without that bone) and the distance from the swing plane's
    // origin.
    void SetUserEnd(const Instance* player, int32_t bone, float distance);
    // The rope's swing in the plane of `plane`'s normal: the angle of the
    // anchor-to-user line from straight down, positive toward normal x down;
    // 0 without both bodies or when the line has no part in the plane.
    float GetSwingAngle(const GrappleSwingPlane& plane) const;

    // Rebuilds the rope's polyline from the anchor (GetEndPoint), the bodies
    // of the wrap nodes from the anchor's end toward the user (stopping at a
    // node without a body or after kGrappleRopeMarkupBodies) and the user
    // end (UserPoint); a changed point count gives back the item's pairs and
    // recomputes its bounds. Each player hanging on the item takes the point
    // of the polyline nearest its hand (the bone matrix at its object data's
    // attach bone) as its attach point and position; then the item is moved
    // as a moving item over `frameMultiplier`. Nothing without the item.
    void UpdateMarkup(float frameMultiplier);

    // What the drawn ribbon keeps between frames: the random midpoint
    // offset of a jittering rope and the end point of the last draw.
    qel::Vector3 ribbonJitter;
    qel::Vector4 ribbonEndPoint;
};
inline constexpr uint32_t kGrappleRopeFlagVariant2 = 0x4;
// Most segment bodies the rope's polyline takes: with the anchor and the user
// end it fills the record's 16 points.
inline constexpr int32_t kGrappleRopeMarkupBodies = 14;
static_assert(kGrappleRopeMarkupBodies + 2 == sizeof(GrappleRope::points) / sizeof(GrappleRope::points[0]));
static_assert(offsetof(GrappleRope, points) == offsetof(GrappleRope, polyline) + sizeof(MarkupPolyline));
// Bits of GrappleRope::flags: the hook is out, the rope let go of what it
// held, the rappel bodies exist (kGrappleRopeFlagVariant2 reads the same bit).
inline constexpr uint32_t kGrappleRopeFlagOut = 0x1;
inline constexpr uint32_t kGrappleRopeFlagLetGo = 0x2;
inline constexpr uint32_t kGrappleRopeFlagRappelling = 0x4;
// The rappel built the user body it hangs from (a body the tug built before it
// stays when the rappel ends: the swing states hang from it).
inline constexpr uint32_t kGrappleRopeFlagRappelUserBody = 0x8;
// The rope holds a player (its attach marks the rope where the user's flag
// word would take 0x200, which this build draws as "hidden").
inline constexpr uint32_t kGrappleRopeFlagHoldsPlayer = 0x200;

// The grapple item's own record (the gear record's grapple assist): its
// state word (6 once its rope holds what the hook caught, 7 once the rope let
// go), its rope, its flags (kGrappleDevice...)
// and the word a pending shot or recall keeps (0: none).
struct GrappleDevice final : IPlayerGrapple {
    uint32_t state = 0;
    GrappleRope* rope = nullptr;
    uint32_t flags = 0;
    uint32_t pending = 0;
    // What the gear's update keeps (grapple_gear.h): the target it tracks,
    // the hook's family data, what the hook hit, where, and the hit's word.
    GrappleTargetRecord target;
    GrappleHookData hook;
    qel::InstanceHandle hit;
    qel::Vector3 hitPoint;
    uintptr_t hitData = 0;
    // The partner's hook attached before this machine's copy of it exists:
    // where the rope runs from (the hit and its point above hold the rest).
    uint8_t attachReceived = 0;
    qel::Vector3 ropePoint;
    // The item's aim-pose models as the upper body's aim reads them, made
    // from its object data when the device is (their coefficients stay in
    // the object data; the models and their features are the device's).
    AimPoseModelSet aimPoseSet;
    void* aimPoseBlock = nullptr;

    bool RopeFallLimit(float* userBodyHeight, float* maxLength) const override;
    int32_t RopeAnchorKind() const override;
};
// The device may be used (ready), it was detached from what it held, and
// the two busy bits that keep it from answering for its rope.
inline constexpr uint32_t kGrappleDeviceReady = 0x1;
inline constexpr uint32_t kGrappleDeviceDetached = 0x4;
inline constexpr uint32_t kGrappleDeviceBusy = 0xC0;
// A grapple item born to a player: its device record and an empty rope (no
// wrap nodes, no bodies) whose item is `item` and whose user is `user`, with
// the item's aim-pose models (none when its object data names none). Null
// when memory runs out. Freed with GRAPPLE_FreeDevice, which also frees
// whatever bodies the rope still holds and lets go of the device as any
// player's grapple record.
GrappleDevice* GRAPPLE_CreateDevice(Instance* item, Instance* user);
void GRAPPLE_FreeDevice(GrappleDevice* device);
// The rope lets go of what it holds: its anchor joint, body and sphere and
// every wrap node's joint, sphere and body are freed (the nodes back to the
// free pool) and its anchor and target handles cleared. Nothing for a null
// rope.
void GRAPPLE_DetachRope(GrappleRope* rope);

// The rope's operations by the names their callers use.
inline bool ROPE_Attach(GrappleRope* rope, Instance* caught, const qel::Vector3& point, const qel::Vector3& direction) {
    return rope != nullptr && rope->Attach(caught, point, direction);
}
inline int32_t ROPE_Update(GrappleRope* rope) { return rope != nullptr ? rope->Update() : 0; }
inline void ROPE_Reverse(GrappleRope* rope) {
    if (rope != nullptr) rope->ReanchorOnUser();
}
inline bool ROPE_InitBendNode(WrapNode* node, const qel::Vector3& position, const qel::Vector3& bendDirection,
                              Instance* attached, GrappleRope* rope) {
    return node != nullptr && node->Init(position, bendDirection, attached, rope);
}
inline bool ROPE_IsClearOf(const GrappleRope* rope, const qel::Vector3& point) {
    return rope == nullptr || rope->IsClearOfNodes(point);
}
inline void ROPE_UnlinkNode(WrapNode*& head, WrapNode* node) { WrapNode::Unlink(head, node); }
// Squared least distance of a new wrap node from the others (15.8025 squared).
inline constexpr float kRopeNodeSpacingSquared = 249.719f;
// The rope's published path: a point count (at least 2 when published) and
// the points, 16 bytes after the count.
struct RopePath {
    int32_t count = 0;
    uint8_t pad4[12] = {};
    const qel::Vector4* Points() const { return reinterpret_cast<const qel::Vector4*>(this + 1); }
};
static_assert(sizeof(RopePath) == 16);
// The point of the path nearest `point` (the path's points first turned by
// `matrix` when given): its segment, its heading (the segment's yaw - pi/2
// in 0..2 pi) and its parameter (segment + t, below count - 1.001). A
// single point answers itself; no point answers `point`; both with 0s.
qel::Vector3 ROPE_ClosestPointOnPath(qel::Vector3& out, const qel::Vector4* points, int32_t count,
                                      const qel::Vector3& point, float* parameter, float* heading, int32_t* segment,
                                      const qel::Matrix4* matrix);
// The two rope user records (0: the hook, 1: the user) the rope's bodies,
// spheres and joints carry, and the slot the user body's sphere carries
// (the user while the user body exists); contact callbacks compare them.
GeometryOwner* GrappleRope_UserRecord(int32_t index);
GeometryOwner* GrappleRope_UserSlot();
// The destroy callback of the rope's fixed and rope joints: a destroyed
// fixed joint is no longer any wrap node's.
void GrappleRope_JointDestroyed(void* userData, Joint* joint);
// Draws (prints) every edge test of the rope's wrap walk while set.
extern bool g_debugGrappleRopeEdgeCol;
// The longest the rope may be: the held instance's own range when its record
// says so; else the game-wide override when above 0; else the item object
// data's maximum length (0 when the item's data is too short).
float PLAYER_GetGrappleMaxLength(const Instance* item, Instance* held);
// The game-wide rope length override; -1 (none) at start.
extern float g_grappleLengthOverride;
// A float of the item's object data; `fallback` when the data does not hold it.
float PLAYER_GrappleItemFloat(const Instance* item, uint32_t offset, float fallback);

// The grapple family's birth-and-teardown handler. At birth (no tear-down flag)
// it gives the instance its rope record (its family data) with the object
// data's count of nodes and the rope's markup item around the instance's
// position; a grapple item held by a player keeps its rope in its device
// (made with the device, from the count in its rope tuning), which the birth
// gives its markup item. With kInstanceFlagTearingDown it frees the rope with
// what it still holds: bodies, joints, nodes and the item. A node count
// outside 0..kGrappleMaxNodes (or object data too short to hold it) gives a
// rope without nodes, with a line.
void GRAPPLE_RopeBirthAndTeardown(Instance* instance);
// The instance's rope (a grapple item's: its device's), or null.
GrappleRope* GRAPPLE_GetRope(const Instance* instance);
// The physics step's rope work: every live rope's frame (GrappleRope::Update),
// once a frame before the world steps.
void GRAPPLE_UpdateRopes();
// The aim-pose models the grapple item's object carries for the upper
// body's aim (GearObjectRecord::aimPoseModels); null for an item without a
// device or whose data names none.
const AimPoseModelSet* GRAPPLE_GetAimPoseModels(const Instance* item);
// The item's aim-target record (the target its gear update tracks); null
// for an item without a device.
const GrappleTargetRecord* GRAPPLE_GetAimTarget(const Instance* item);
// The item's own vertical aim limit in degrees (GearObjectRecord::
// aimVerticalLimit); 0, which leaves the player's, without a gear record.
float GRAPPLE_GetAimVerticalLimit(const Instance* item);
// The owner's upper-body point: the translation of its second bone matrix
// (its position without bone matrices).
qel::Vector3 GrappleUpperBodyPoint(const Instance* owner);
// The grapple item a player holds (its answer to query 382), the item's rope
// (the item's answer to query 383) and what the hook holds (query 389); any
// may be null.
struct GrappleHold {
    Instance* item = nullptr;
    GrappleRope* rope = nullptr;
    Instance* hooked = nullptr;
};
GrappleHold PLAYER_GetGrappleHold(Instance* player);
