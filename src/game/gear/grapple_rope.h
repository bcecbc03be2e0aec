// The grapple rope's record as far as the grapple object family makes and
// frees it: the chain of rope nodes and the markup item players hang on (a
// two-point type-14 polyline, disabled until the rope catches something). The
// rope's physics, wrapping and reeling belong to the rope code. Main thread
// only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/stream/level_record.h"
#include "game/gear/aim_pose_model.h"
#include "game/gear/grapple_gear.h"
#include "game/player/player_grapple.h"
#include "instance/record/instance_handle.h"

class Body;
struct GrappleSwingPlane;
class Joint;
class Geometry;
struct Instance;
struct MarkupItem;

struct GrappleRope;

struct GrappleRope;

struct GrappleRopeNode {
    GrappleRopeNode* prev = nullptr;
    GrappleRopeNode* next = nullptr;
    // Where the rope bends round an edge: the node's flags (kGrappleNodeHeld,
    // kGrappleNodeRemove), how many slide steps it has taken, its body, the
    // joint that holds it, its sphere, the rope it belongs to, what it
    // touches, its last position and the segment end it was tested against.
    uint32_t flags = 0;
    int32_t counter = 0;
    Body* body = nullptr;
    Joint* joint = nullptr;
    Geometry* geometry = nullptr;
    GrappleRope* owner = nullptr;
    qel::InstanceHandle touched;
    qel::Vector4 point;
    qel::Vector4 testedEnd;
};
// A node held by a fixed joint to what it touches, and one to be removed.
inline constexpr uint32_t kGrappleNodeHeld = 0x1;
inline constexpr uint32_t kGrappleNodeRemove = 0x2;

// Flags of the rope's markup item: disabled, the type-14 bit, the rope bit and
// the polyline bit.
inline constexpr uint32_t kGrappleRopeMarkupFlags = 0x80010003u;
// Object data offset of the rope's node count (int32).
inline constexpr uint32_t kGrappleDataNodeCount = 8;
// Largest node chain a rope is given: object data asking for more is refused.
inline constexpr int32_t kGrappleMaxNodes = 256;
// The grapple item's rope tuning: a block at byte 160 of its object data
// whose floats at 24, 28 and 32 are the maximum length, the minimum free
// length and the minimum free length with a player on the hook.
inline constexpr uint32_t kGrappleRopeTuningOffset = 160;
inline constexpr uint32_t kGrappleTuningMaxLength = 24;
inline constexpr uint32_t kGrappleTuningMinFree = 28;
inline constexpr uint32_t kGrappleTuningMinFreeHeldPlayer = 32;
// The two rope length thresholds (floats) after them: the first, and the
// second for an anchor whose flag word has kGrappleAnchorFlagSecondThreshold.
inline constexpr uint32_t kGrappleTuningLengthThresholds = 36;
inline constexpr uint32_t kGrappleAnchorFlagSecondThreshold = 0x8;
// The look of the drawn rope, after the thresholds (byte 44 of the block):
// the ribbon's width and its texture length (world units per texture
// repeat), the resource id of its material (0: drawn in its colour alone)
// and its colour (red in the lowest byte, alpha in the highest). Object data
// too short for it, or a width or length that is not a finite number of at
// least 0 (the length above 0), takes the default of that field.
inline constexpr uint32_t kGrappleTuningRibbon = 44;
struct GrappleRibbonDefinition {
    float width;           // 0
    float textureLength;   // 4
    uint32_t materialId;   // 8
    uint32_t colour;       // 12
};
static_assert(sizeof(GrappleRibbonDefinition) == 16);
inline constexpr GrappleRibbonDefinition kGrappleDefaultRibbon{8.0f, 100.0f, 0u, 0x80FFFFFFu};

struct GrappleRope {
    GrappleRopeNode* nodes = nullptr;   // nodeCount nodes, each linked to its neighbours
    int32_t nodeCount = 0;
    MarkupItem* markup = nullptr;       // the rope is the item's back-reference holder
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
    Body* userBody = nullptr;
    Body* anchorBody = nullptr;
    Instance* user = nullptr;
    float totalLength = 0.0f;
    float maxLength = 0.0f;
    uint32_t reelStartTick = 0;
    int32_t anchorKind = 0;
    uint32_t anchorFlags = 0;
    // Length change per unit of frame time while reeling (negative pulls
    // in), the turn rate, the user's yaw, the joint that holds the rope,
    // and the body set a wall rappel runs on (a geometry, a body and its
    // joint), made by BeginWallRappel and freed by ReleaseWallRappelBody.
    float reelSpeed = 0.0f;
    float turnRate = 0.0f;
    float userYaw = 0.0f;
    Joint* ropeJoint = nullptr;
    Geometry* wallRappelGeometry = nullptr;
    Body* wallRappelBody = nullptr;
    Joint* wallRappelJoint = nullptr;

    // The rest of what the rope keeps between attaching and letting go. The
    // grapple item (its object data holds the tuning), the hook it fired and
    // the root of what the hook holds.
    qel::InstanceHandle item;
    qel::InstanceHandle hook;
    qel::InstanceHandle target;
    // The user body's sphere, and the fixed joint from the rigid body the
    // player stands on to the user body (null without one).
    Geometry* userGeometry = nullptr;
    Joint* supportJoint = nullptr;
    // The anchor's sphere, the ball joint that ties it to what it holds, the
    // anchor point and the hook's direction in the held body's frame (with
    // anchorBody and anchor they make the rope's anchor link).
    Geometry* anchorGeometry = nullptr;
    Joint* anchorJoint = nullptr;
    qel::Vector4 anchorPoint;
    qel::Vector4 anchorDirection;
    // The first active wrap node (nearest the user; the list runs toward
    // the anchor) and the pool of free ones; both lists are made of `nodes`.
    GrappleRopeNode* wrapNodes = nullptr;
    GrappleRopeNode* freeNodes = nullptr;
    // Where the rope leaves the user, last frame's total length, the length
    // from the anchor through the wrap nodes to the first node, the game
    // tick of the attach, and whether user and target were swapped when a
    // rappel began on the instance the anchor holds.
    qel::Vector4 handPoint;
    float prevTotalLength = 0.0f;
    float fixedLength = 0.0f;
    uint32_t attachTick = 0;
    uint8_t swapped = 0;

    // The point the rope hangs from as seen from the player's end: the anchor
    // body's position, else the anchor instance's, else the user's position
    // (null player: its own). False, with `out` untouched, when there is none.
    bool GetEndPoint(const Instance* player, qel::Vector3& out) const;
    // Where the player's end is: the user body, else the player's position.
    qel::Vector3 UserPoint(const Instance* player) const;
    // The side of the plane through the end point with this normal that the
    // player's end is on: its signed distance (0 without an end point).
    float PlaneTest(const Instance* player, const qel::Vector3& normal) const;

    // The body that stands in for the player while it hangs: made at the
    // player's position in the world of the anchor body (else the game's
    // world) with this mass and damping; nothing when one exists.
    struct UserBodyParams {
        float mass = 1.0f;
        float linearDamping = 0.0f;
        float angularDamping = 0.0f;
    };
    void SpawnUserBody(Instance* player, const UserBodyParams& params);
    // Pulls what the hook holds toward the player along the rope with
    // `force`, and `ridden` (the body the player stands on, may be null)
    // from the player toward the anchor. False when nothing was pulled.
    bool PullTarget(float force, Body* ridden);
    // Starts a wall rappel at `position` against the wall of normal `normal`:
    // the wall-rappel geometry and body at that point. With a wall-rappel
    // geometry already made it refuses: message 269 with data 15 to `item`,
    // false.
    bool BeginWallRappel(const qel::Vector3& position, const qel::Vector3& normal, Instance* item);
    // Orients the wall-rappel body (x = up x direction, y = up, z =
    // direction), moves it to `position` and stills it; nothing without it.
    void PlaceWallRappelBody(const qel::Vector3& position, const qel::Vector3& direction);
    // Frees the wall-rappel joint (its destroy callback cleared first), the
    // geometry and the body, and clears the three fields.
    void ReleaseWallRappelBody();

    // The body at the rope's far end (null while there is none), the rate the
    // stick climbs the rope at, where the user hangs from its end, and the
    // hand end's distance from the swing plane's origin the swing hands over
    // with the hand point.
    Body* endBody = nullptr;
    float climbRate = 0.0f;
    qel::Vector3 userOffset;
    float userEndDistance = 0.0f;
    // Makes `player` the rope's user hanging at `offset`; another instance
    // already the user refuses: message 269 with data 15 to `player`, false.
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

// The grapple item's own record (the gear record's grapple assist): its
// state word (7 once the rope let go), its rope, its flags (kGrappleDevice...)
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
// The rope lets go of what it holds: its anchor joint and every wrap node's
// joint, sphere and body are freed (the nodes back to the free pool) and its
// anchor and target handles cleared. Nothing for a null rope.
void GRAPPLE_DetachRope(GrappleRope* rope);

// The grapple family's birth-and-teardown handler. At birth (no tear-down flag)
// it gives the instance its rope record (its family data) with the object
// data's count of nodes and the rope's markup item around the instance's
// position. With kInstanceFlagTearingDown it frees the nodes, releases the item
// and frees the record. A node count outside 0..kGrappleMaxNodes (or object
// data too short to hold it) gives a rope without nodes, with a line.
void GRAPPLE_RopeBirthAndTeardown(Instance* instance);
// The instance's rope, or null.
GrappleRope* GRAPPLE_GetRope(const Instance* instance);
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
