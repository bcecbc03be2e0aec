// The physical body of a character: one body with a capsule geometry, held
// upright by a motorised ball joint and driven toward a target point the
// character code moves every frame. Size, orientation and offset follow their
// targets at limited rates, so they never jump; the capsule collects its
// contacts (at most 20 a step) for the character code, and each step the move
// slides it from where it stood toward its target against the world's contact
// planes; extra collision primitives ride on the same body.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/geometry.h"

// Whether two geometries collide (a the proxy's, b the other); installed by
// the proxy's owner.
using PhysicsProxyGeometryFilter = bool (*)(const Geometry* a, const Geometry* b);

struct PhysicsProxyConfig {
    Instance* instance = nullptr;
    int32_t proxyClass = 0;
    float capsuleHeight = 0.0f;
    float radius = 0.0f;
    int32_t steps = 0;
    float tuning[2] = {};
    int32_t mode = 0;
    int32_t enabled = 0;
    int32_t flags = 0;
    PhysicsProxyGeometryFilter filter = nullptr;
};

struct ContactPoint;
struct CollisionMesh;
class Joint;

// What the proxy needs to know of its owner instance (a floor above): its
// object's name and its number, for the body's name, and whether its object
// is an enemy, for the move's rays. The instance code installs the describer
// at start-up; without one an owner has no name and is no enemy.
struct ProxyOwnerInfo {
    const char* name = nullptr;
    uint32_t number = 0;
    bool enemy = false;
};
using ProxyOwnerDescriber = ProxyOwnerInfo (*)(const Instance* owner);
void PHYSICS_SetProxyOwnerDescriber(ProxyOwnerDescriber describe);

// One contact the proxy's capsule collected, turned so its normal points from
// the other side toward the proxy.
struct ProxyContact {
    qel::Vector3 normal;
    qel::Vector3 point;
    qel::Vector3 velocity;        // the contact's relative velocity, negated with the normal
    float separation = 0.0f;
    const Geometry* other = nullptr;
    int16_t face = 0;
    const CollisionMesh* mesh = nullptr;
    int32_t group = -1;
    // The world's contact query marks the contacts that touch a solid side in
    // the first word (the move clips the velocity into those); the second is
    // the query's own.
    uint32_t trailing[2] = {0, 0};
};

// One extra collision primitive on a proxy's body, smoothed like the proxy and
// placed every frame from its segment (or the instance) by the animation side.
struct CollisionPrim {
    qel::Vector3 computedPosition;
    float currentRadius = 0.0f;
    float currentLength = 0.0f;
    qel::Vector3 currentOffset;
    qel::Quat currentOrientation;
    qel::Quat baseOrientationUsed;
    float targetRadius = 0.0f;
    float targetLength = 0.0f;
    qel::Vector3 targetOffset;
    qel::Vector3 position;
    qel::Quat targetOrientation;
    qel::Quat baseOrientation;
    GeometryOwner owner;
    Body* body = nullptr;   // the proxy's body
    Geometry* geometry = nullptr;
    uint8_t disabled = 0;
    uint8_t baseIsQuaternion = 0;
    uint8_t positionFromSegment = 0;
    uint8_t orientationFromSegment = 0;
    int32_t segment = -1;   // the skeleton segment it follows, -1 none
    CollisionPrim* next = nullptr;
    int32_t id = 0;

    // Moves size, orientation and offset toward their targets at the limited
    // rates of the frame time factor D (radius 20 D, length 40 D, offset 20 D,
    // turn 0.2 D radians), then computedPosition and the geometry's local
    // orientation from the base orientation.
    void Smooth();
    // Smooth, then the geometry sits at computedPosition on the body.
    void Update();
    void SetPosition(const qel::Vector3& p) { position = p; }
    // Kept whole with baseIsQuaternion; otherwise only its turn about z.
    void SetBaseOrientation(const qel::Quat& q);
    // Collidable again with the full flags; Disable takes every flag away.
    void Enable();
    void Disable();
    // The offset the prim moves toward (its target).
    void SetOffset(const qel::Vector3& v) { targetOffset = v; }
    void SetMode(uint8_t value) { mode = value; }

    // A byte its user keeps on the attachment; the proxy does not read it.
    uint8_t mode = 0;
};
// The attachments of a proxy are its collision prims.
using PhysicsProxyAttachment = CollisionPrim;

// One contact plane of a move: the body's target point must stay on its
// positive side by the skin (n . point >= c); b is its demand on the push,
// l the push it gives, at most `limit`.
struct ProxyMovePlane {
    qel::Vector3 n;
    float c = 0.0f;
    float b = 0.0f;
    float l = 0.0f;
    float limit = 0.0f;
};

// A shape preset of a character's proxy (its owner's object data): the
// rotation in degrees about x, y, z, the offset, the two sizes (second
// first), the collision class, the group byte and the flag byte (set: the
// shape collides). 40 bytes.
struct ProxyShapePreset {
    float rotation[3];
    float offset[3];
    float secondSize;
    float firstSize;
    int32_t collisionClass;
    uint8_t group;
    uint8_t flag;
    uint8_t pad[2];
};
static_assert(sizeof(ProxyShapePreset) == 40);

class PhysicsProxy {
public:
    static constexpr int32_t kMaxContacts = 20;
    static constexpr float kMaxDriveStep = 2.0f;

    // A cleared record: the query byte on and no shape kind (-1).
    PhysicsProxy() = default;
    // Frees the collision prims; their geometries go back to the world.
    ~PhysicsProxy();
    PhysicsProxy(const PhysicsProxy&) = delete;
    PhysicsProxy& operator=(const PhysicsProxy&) = delete;

    void Configure(const PhysicsProxyConfig& settings) { config = settings; }
    // The character's capsule (radius and cylinder length about the up axis,
    // friction 0, flags 47), its body (capsule mass properties of `mass`, or a
    // sphere's of the geometry's bounding radius for another shape, inertia
    // x 100, named "%s%02d" after the owner's object and number or "NAME TOO
    // LONG", sleep {0.5, 0.01, 30, 0}) and the ball joint between the world
    // and the body with its three motors at `motorForce`. A part the world
    // cannot make leaves the parts after it out (and the geometry or body made
    // before it destroyed), with a line on the physics channel: true only
    // with all three. The motors' free force is `motorForce`, the touching
    // force `secondLimit`.
    bool Build(Instance* owner, float radius, float length, float mass, uint16_t mask, float secondLimit,
               float motorForce, float massScale, int32_t collisionClass, int32_t contactGroup, bool pushable,
               PhysicsProxyGeometryFilter filter);
    // The byte the collision query filter tests (0: segment tests that ask
    // proxies pass through it).
    void SetQueryFlag(uint8_t value) { segmentTest = value; }
    // One step of the body from the start position (bodyPosition) toward the
    // target (bodyTarget) against the world's contact planes: at most two
    // passes of at most 20 planes (a dynamic plane pushes at most 500, a
    // static one without limit), each guarded by up to 20 rays against
    // tunnelling (0x42C11AB for an enemy owner, 0x2C19E7 otherwise). Then
    // the contacts' separations are renewed, the velocity (in and out) loses
    // (k + extraClip) of its horizontal part into each touching solid contact
    // that does not face down, k = 1 - (1 - clip)^frame time, and the body is
    // put at the result with the velocity of its move (zero for a frame of no
    // time). Nothing while disabled or when the target is the start.
    void Move(qel::Vector3& velocity, float clip, float extraClip);
    static constexpr int32_t kMovePasses = 2;
    static constexpr int32_t kMoveSweeps = 100;
    static constexpr int32_t kMoveRayTests = 20;
    static constexpr float kDynamicPlaneLimit = 500.0f;
    static constexpr float kMoveSkin = 2.0f;
    // The world's contact query for the capsule (at most kMaxContacts records)
    // made into proxy contacts, normals toward the proxy; 0 without a world,
    // a body or a capsule.
    int32_t QueryWorldContacts(ProxyContact* out, int32_t capacity) const;
    // The same for any geometry (a collision prim's).
    int32_t QueryContactsOf(Geometry* of, ProxyContact* out, int32_t capacity) const;
    // The move's steps. A contact joins the first plane whose normal lies
    // within dot 0.99 of its own (a static plane only meets static contacts),
    // replacing it only when it lies more than 1.0 deeper, else a new plane
    // (at most kMaxContacts), of limit 500 with another geometry and
    // unlimited for the static world; a non-finite normal or separation
    // joins nothing. True when a plane was added or replaced. P is where the
    // body stands, target where it should go.
    static bool MergeContactPlane(ProxyContact* stored, ProxyMovePlane* planes, int32_t& count,
                                  const ProxyContact& contact, const qel::Vector3& P, const qel::Vector3& target);
    // The push x off the target that meets every plane (projected
    // Gauss-Seidel, at most kMoveSweeps sweeps, until no push rises by 1.0
    // in a sweep), from the planes' pushes when warm, else from zero.
    static qel::Vector3 SolveMovePlanes(ProxyMovePlane* planes, int32_t count, bool warm);
    // The velocity loses (k + extraClip) of its part against the horizontal
    // normal of each touching solid contact that does not face down.
    static void ClipVelocity(const ProxyContact* stored, int32_t count, qel::Vector3& v, float k, float extraClip);
    void Activate() { active = true; }
    // Puts a geometry on the proxy as a new collision prim (null is refused
    // with -1); returns its id.
    int32_t AddAttachment(Geometry* geometry);
    // At most this many attachments are made by AddCapsuleAttachment.
    static constexpr int32_t kMaxAttachments = 8;
    // A capsule of `radius` and `height` (identity frame) from the physics
    // world as a new collision prim on the proxy's body, owned by `user`
    // (copied; null: the proxy's instance), following skeleton `segment`
    // (-1: the instance) with `collisionClass`. -1, the proxy unchanged, when
    // it already has kMaxAttachments or the world has no free geometry.
    int32_t AddCapsuleAttachment(const GeometryOwner* user, float radius, float height, int32_t segment,
                                 int32_t collisionClass);
    // A new prim's owner (`user` copied, null: the proxy's instance, with this
    // proxy), the skeleton segment it follows (-1: the instance) and the
    // geometry's collision class and owner data.
    void SetUpAttachment(CollisionPrim& node, const GeometryOwner* user, int32_t segment, int32_t collisionClass);
    // Unlinks the first prim with the id, returns its geometry to the physics
    // world and frees the record; nothing when no prim has it.
    void RemoveAttachment(int32_t id);
    int32_t AttachmentCount() const { return primCount; }
    // The first prim with the id, or null.
    CollisionPrim* FindCollisionPrim(int32_t id) const;

    void SetPosition(const qel::Vector3& p) { position = p; }
    void SetTargetOffset(const qel::Vector3& v) { targetOffset = v; }
    void SetTargetOrientation(const qel::Quat& q) { targetOrientation = q; }
    // The character's facing: the whole quaternion for a proxy flagged to
    // take it (fullOrientation), else only its turn about Z.
    void SetOrientation(const qel::Quat& q);
    void SetTargetShapeSize(float radius, float length) {
        targetRadius = radius;
        targetLength = length;
    }
    // The same limited-rate steps as CollisionPrim::Smooth on the proxy's own
    // fields; the computed point is bodyTarget.
    void Smooth();
    // Every value jumps to its target (a teleport), then bodyTarget and the
    // geometry's orientation as Smooth makes them.
    void Snap();
    // One frame: Smooth, then DriveBody over the frame time.
    void Update();
    // After a teleport: Snap, and the body is put at bodyTarget.
    void SyncBody();
    // The capsule collides again (flags 47) or not at all (flags 0); nothing
    // without a geometry.
    void EnableCollision();
    void DisableGeometry();
    // The body leaves the world (when the world holds it), then every prim's
    // geometry goes back to the world and its record is freed.
    void ReleaseBodies();

    // The body's position minus the reference offset turned by the base
    // orientation; zero without a body.
    void GetBodyOffset(qel::Vector3& out) const;

    // The response of the capsule's class pairs: up to 20 contacts a step
    // (the rest ignored), turned away from the proxy, their least separation
    // kept; then the motors take the touching force limit. Nothing without a body.
    void CollectContacts(const ContactPoint* points, int32_t count);
    static void MakeContactView(ProxyContact& out, const PhysicsProxy& proxy, const ContactPoint& contact);
    // Drives the body toward bodyTarget over min(frameFactor, 2.0) frames
    // (driveScale = that step / frameFactor) with the free force limit when the
    // last step brought no contact, else the touching one; clears the count.
    // A proxy without its motor joint has a body the world does not simulate:
    // the drive puts it at bodyTarget.
    void DriveBody(float frameFactor);
    // Whether the geometry is the capsule or one of the prims'.
    bool OwnsGeometry(const Geometry* g) const;

    ProxyContact contacts[kMaxContacts];
    int32_t contactCount = 0;
    float minSeparation = 0.0f;
    qel::Vector3 bodyTarget;
    qel::Vector3 bodyPosition;
    float freeForce = 0.0f;
    float touchForce = 0.0f;
    float driveScale = 1.0f;
    Joint* joint = nullptr;   // the motor joint whose three motors drive the body
    bool (*contactFilter)(const Geometry* own, const Geometry* other) = nullptr;

    float currentRadius = 0.0f;
    float currentLength = 0.0f;
    qel::Vector3 currentOffset;
    qel::Quat currentOrientation;
    qel::Quat baseOrientationUsed;
    float targetRadius = 0.0f;
    float targetLength = 0.0f;
    qel::Vector3 targetOffset;
    qel::Vector3 position;            // the reference point, set by the character code
    qel::Quat targetOrientation;
    qel::Quat baseOrientation;        // the character's facing
    uint8_t fullOrientation = 0;

    Body* body = nullptr;
    Geometry* geometry = nullptr;   // the capsule, or null
    // What Build gives the capsule as its owner record: {owner instance, two
    // words, this proxy}.
    GeometryOwner reference;
    float mass = 0.0f;
    float secondLimit = 0.0f;
    float maxMotorForce = 0.0f;
    float massValue = 0.0f;           // the mass scale x 3 the enemy's proxy keeps
    uint16_t collisionMask = 0;
    uint8_t pushable = 0;
    int32_t shapeKind = -1;
    uint8_t collisionDisabled = 0;
    // 0: segment tests that ask proxies (ray flag 0x2000000) pass through it.
    uint8_t segmentTest = 1;
    PhysicsProxyConfig config;
    bool active = false;
    CollisionPrim* prims = nullptr;
    int32_t primCount = 0;
    int32_t nextPrimId = 0;

    // ---- Shapes of presets (proxy_shape_preset.cpp) ----
    // A capsule shape (first size the radius, second the length) owned by
    // `owner`, of the class, the group and the flag byte (0: it does not
    // collide); its id, or -1 as AddCapsuleAttachment.
    int32_t AddCapsuleShape(Instance* owner, float firstSize, float secondSize, int32_t collisionClass,
                            int32_t group, uint8_t flag);
    // The shape's target size, offset and rotation; nothing for an id no
    // shape has.
    void SetShapeSize(int32_t id, float firstSize, float secondSize);
    void SetShapeOffset(int32_t id, const qel::Vector3& offset);
    void SetShapeRotation(int32_t id, const qel::Quat& rotation);
    // The shape's class and group; a set flag byte makes it collide, a clear
    // one leaves it as it is.
    void SetShapeSettings(int32_t id, int32_t collisionClass, uint8_t group, uint8_t flag);
    // A new capsule of the preset's sizes when `index` is -1 (its id stored
    // there), else the sizes of shape `index`; then its offset, rotation
    // (the Euler degrees x 0.0174533, normalised) and settings.
    void ApplyShapePreset(Instance* owner, int32_t& index, const ProxyShapePreset& preset);
    // Releases the first shape whose owner data is `ownerData` (its geometry
    // back to the world); false when none has it.
    bool ReleaseShapeOwnedBy(const void* ownerData);
    // Puts a shape's geometry on `body` afresh: the shape's placement and
    // smoothing start from nothing at its target sizes, `active` decides
    // whether it collides, its owner record becomes {owner, 0, 0, proxy}
    // (the geometry's user data), the geometry takes friction 0, contact
    // coefficient 0, the class and the full flags, sits at the shape's
    // offset less `origin`, and joins the body, whose user data becomes the
    // owner. Nothing for a shape without a geometry or without a body.
    static void InitShapeGeometry(CollisionPrim& shape, Instance* owner, PhysicsProxy* proxy, Body* body,
                                  const qel::Vector3& origin, int32_t collisionClass, uint8_t active);
};
