// The game-object record. This is the least form the engine core and the
// gameplay helpers need of it; the instance model adds the rest of the record.
#pragma once
#include <cstdint>

#include "core/containers/vector_map.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "script/gc_handle.h"
#include "render/backend/model.h"

struct Instance;
struct MarkupList;
struct ObjectTrackerEntry;
class InstanceNetworkController;
struct SoundComponent;
struct AnimComponent;
class PhysicsProxy;
struct PhysicsAttachment;
class InstanceMultibody;
class Player;
namespace qel {
class HealthComponent;
class ScriptObject;
}  // namespace qel
class InstanceModelSet;
struct PointMassSetList;

// First flag word (Instance::flags).
constexpr uint32_t kInstanceFlagPostBirth = 0x2;          // post-birth set-up has started
constexpr uint32_t kInstanceFlagKilled = 0x4;             // destroyed by the next destroy pass
constexpr uint32_t kInstanceFlagTimeScaled = 0x8;        // runs on the speed-changed clock
constexpr uint32_t kInstanceFlagPlayer = 0x8;            // the same bit: the instance is a player
constexpr uint32_t kInstanceFlagSetupDone = 0x2000;       // the class set-up routine has run
constexpr uint32_t kInstanceFlagTearingDown = 0x4000;     // the class set-up is undoing itself
constexpr uint32_t kInstanceFlagNoSpline = 0x20000;
constexpr uint32_t kInstanceFlagKeptInPlay = 0x100;       // the destroy pass clears its kill
constexpr uint32_t kInstanceFlagSwitchedOffSaved = 0x8000;
constexpr uint32_t kInstanceFlagDying = 0x100000;         // its intro is dead once it is destroyed
constexpr uint32_t kInstanceFlagSuspended = 0x20000000;   // resumed (message 19) by the next message
constexpr uint32_t kInstanceFlagHeld = 0x40000000;        // another instance holds it
constexpr uint32_t kInstanceFlagMini = 0x80000;           // bone data only, owned by its owner
constexpr uint32_t kInstanceFlagMoving = 0x400000;
constexpr uint32_t kInstanceFlagDefinitionByte42 = 0x2000000;
constexpr uint32_t kInstanceFlagDefinition800000 = 0x4000000;
constexpr uint32_t kInstanceFlagSwayAlways = 0x80;       // sway bones update whatever their threshold
// Its bones move freely (driven one by one, not by the instance): its cloth
// simulates even when not scheduled, its body does not place it, and its
// drawn box spans its bones.
constexpr uint32_t kInstanceFlagBonesMoveFreely = 0x40000;
constexpr uint32_t kInstanceFlagHidden = 0x200;          // not drawn
constexpr uint32_t kInstanceFlagKeepDisplay = 0x4000;    // its owner decides whether it is drawn
constexpr uint32_t kInstanceFlagNoAnimation = 0x1000;    // a particle child that plays nothing
constexpr uint32_t kInstanceFlagIgnoreFade = 0x80000;    // its lights ignore its fade value
// Flags the frame passes read (first word).
constexpr uint32_t kInstanceFlagNearRange = 0x80;          // culled by the near range, not the far one
constexpr uint32_t kInstanceFlagParentBody = 0x400;        // its body is its parent's
constexpr uint32_t kInstanceFlagAnimateWhilePaused = 0x800;
constexpr uint32_t kInstanceFlagOwnMatrixUpdate = 0x80000; // children of it update on their own
constexpr uint32_t kInstanceFlagNeverCulled = 0x40000000;
constexpr uint32_t kInstanceFlagFading = 0x8000000;        // the per-frame pass steps its fade
// Set over an instance tree while a segment test ignores it: its geometries are not hit.
constexpr uint32_t kInstanceFlagRayIgnored = 0x40;
// The same bit as kInstanceFlagOwnMatrixUpdate: an attached part, which stands
// for its owner (its own children are not part of the owner's tree).
constexpr uint32_t kInstanceFlagAttachedPart = 0x80000;
// Instance::markerBits.
constexpr uint32_t kInstanceMarkerEffects = 0x2;         // effects or particles refer to it
constexpr uint32_t kInstanceMarkerSeen = 0x2;            // secondary pool: marked this frame
constexpr uint32_t kInstanceMarkerExpiring = 0x4;        // secondary pool: dies unless marked
// Second flag word (Instance::flags2).
constexpr uint32_t kInstanceFlag2PhysicsObject = 0x80;     // a physics object (its shapes are hit-tested)
constexpr uint32_t kInstanceFlag2KeepSaved = 0x200;        // destroying keeps the saved record
constexpr uint32_t kInstanceFlag2SaveState = 0x1;      // query 23 answers its flag words
constexpr uint32_t kInstanceFlag2Attached = 0x2;
constexpr uint32_t kInstanceFlag2NoModelRecords = 0x400;
constexpr uint32_t kInstanceFlag2SwitchedOffBy7 = 0x100000;
constexpr uint32_t kInstanceFlag2ClassSetupRun = 0x2000;
constexpr uint32_t kInstanceFlag2Definition40000000 = 0x8000;
constexpr uint32_t kInstanceFlag2NoProcess = 0x40000;        // the process callback does not run...
constexpr uint32_t kInstanceFlag2ProcessAnyway = 0x80000;    // ...unless this is set too
constexpr uint32_t kInstanceFlag2SwitchedOff = 0x200000;
constexpr uint32_t kInstanceFlag2Intro114Bit0 = 0x8000000;
constexpr uint32_t kInstanceFlag2Intro113Bit6 = 0x10000000;
// Third flag word (Instance::flags3).
constexpr uint32_t kInstanceFlag3Intro112Bit1 = 0x40;
// Set by its drawable when it is drawn in a view; the render layer clears it
// before each view.
constexpr uint32_t kInstanceFlag3DrawnThisView = 0x80;
// Set once hiding model parts leaves none of the current model's parts
// visible. A bit of its own: the first word's 0x400 already says that the
// instance's body is its parent's.
constexpr uint32_t kInstanceFlag3NoPartVisible = 0x400;
// Instance::matrixFlags, the transform state: 0x2 once a rebuild has filled
// the current bone matrices, 0x4 once a flip after that has made the previous
// ones valid too (what velocities from the two frames, such as the cloth's,
// wait for).
constexpr uint8_t kMatrixFlagDoubleBuffered = 0x2;
constexpr uint8_t kMatrixFlagFlippedWhileDoubleBuffered = 0x4;
constexpr uint8_t kMatrixFlagDefinitionBit11 = 0x8;
constexpr uint32_t kInstanceFlag2PointMasses = 0x20000000;
// The same bit as the instance's model set: set when its animated model
// records change, cleared when they are all released.
constexpr uint32_t kInstanceFlag2ModelSet = kInstanceFlag2PointMasses;

// Component types of the component map.
constexpr int32_t kComponentCloth = 14;
constexpr int32_t kComponentWatchers = 28;   // {instance, first node} watcher list
constexpr int32_t kComponentSixWords = 30;   // {instance, 0, 0, 2, 0, 0}

struct InstanceChains;
struct InstanceModelState;
struct InstanceGeometryTable;
struct InstanceShapeTable;
// The per-family extra block: the instance whose per-family data applies
// and, for a player instance, its player.
struct InstanceExtraBlock {
    Instance* instance;
    Player* player = nullptr;
};

// How an instance hangs on another (every instance has one; memory only).
constexpr uint8_t kAttachModeLinked = 1;   // through a keyed slot of the parent's model record
struct AttachmentRecord {
    qel::Matrix4 linkMatrices[2];     // rotation relative to the parent segment, and the link code's
    Instance* ownerInstance = nullptr;
    Instance* parentInstance = nullptr;
    Instance* firstChild = nullptr;
    Instance* nextSibling = nullptr;
    uint8_t mode = 0;
    uint8_t mode2 = 0;
    int16_t segment = -1;             // parent bone, or in mode 1 the keyed slot's key; -1 none
    int32_t attachID = -1;            // -1: the parent is not told (message 32)
    uint32_t heldID = 0;              // intro unique id of the instance this one holds
    uint32_t motionSourceID = 0;      // intro unique id whose motion block the ground follow reads; 0 none
};

// The contact the physics contact callback hands the collide handler: what
// one point of the instance's collision primitive touching something says,
// written by the contact responses just before they call the handler. Memory
// only: native pointers.
inline constexpr uint8_t kInstanceContactPushOut = 1;   // an own sphere: pushOut moves the instance
inline constexpr int32_t kInstanceContactMeshFace = 3;  // otherKind against a collision mesh face
struct ContactPoint;
struct InstanceContactRecord {
    uint8_t kind = 0;         // the own primitive's kind: 1 sphere, 5 box, 10 capsule, 13 shape
    int32_t otherKind = 0;    // the other's, 0 none, kInstanceContactMeshFace a mesh
    int32_t primitiveIndex = -1;           // the own primitive's index (its entry's fourth byte)
    const void* primitive = nullptr;       // the own primitive's entry
    const void* otherPrimitive = nullptr;  // the other's, or null
    Instance* self = nullptr;
    Instance* other = nullptr;             // null against a mesh
    // An own sphere against a box: the contact normal and zero; else the own
    // and the other geometry's world positions.
    qel::Vector3 vectors[2];
    const ContactPoint* point = nullptr;
    // The way out of the other primitive (zero when the own side does not
    // give way); against a mesh, from the owner to where the sphere's surface
    // leaves the face.
    qel::Vector3 pushOut;
    const void* meshMaterial = nullptr;    // against a mesh: the mesh's owner record
    const void* face = nullptr;            // and the face touched
};
struct BurnRecord;   // the fire state of an object that can burn (src/objects)
struct TimedAreaEffect;   // an object's fuel-timed area effect (src/objects)
struct ReactionComponent;   // the reaction states of a level object (src/objects)

// The instance's motion block (Instance::motion).
inline constexpr int32_t kInstanceMotionVelocity = 0;   // x, y, z
inline constexpr int32_t kInstanceMotionGravity = 4;
inline constexpr int32_t kInstanceMotionSecond = 8;     // x, y, z
// Instance::groundFollow: bit 8 lets the family's late process keep it on the ground.
inline constexpr uint16_t kInstanceGroundFollow = 0x100;

// Bits of Instance::familyMarks.
inline constexpr uint8_t kFamilyMarkSetup = 0x1;       // PHYSOBJ_SetupFamily gave it its handlers
inline constexpr uint8_t kFamilyMarkState = 0x2;       // familyData begins with an ObjState
inline constexpr uint8_t kFamilyMarkOwned = 0x4;       // the setup allocated familyData and frees it
inline constexpr uint8_t kFamilyMarkLaunched = 0x8;    // familyData is a launched-object record (src/objects)
inline constexpr uint8_t kFamilyMarkUber = 0x10;       // familyData is an uber composite or section (src/objects)
inline constexpr uint8_t kFamilyMarkWeapon = 0x20;     // familyData is a weapon record (src/objects)

// Per-frame process, collide and late-process routines.
using InstanceProcessHandler = void (*)(Instance* instance);
// Answers a numbered question about an instance; 0 means "no answer".
using InstanceQueryHandler = uintptr_t (*)(Instance* instance, int32_t query);
// Receives a message (id and one data word) and answers it.
using InstanceMessageHandler = uintptr_t (*)(Instance* instance, int32_t message, uintptr_t data);

// One placed or spawned game object: a plain record taken from the instance
// pool (instance_pool.h). Memory only: fields keep the order of the record the
// game code was written against, with native pointers; nothing stored reads it
// raw. A default-constructed record is free (serial 0).
struct Instance {
    Instance* chainNext = nullptr;   // links in the category chain
    Instance* chainPrev = nullptr;
    Instance* next = nullptr;   // active-list links (free-list links while free)
    Instance* prev = nullptr;
    const ObjectTrackerEntry* object = nullptr;   // the object it was born from
    // Instance flag words (kInstanceFlag..., kInstanceFlag2...). The sign bit of
    // the first marks a dead one.
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t flags3 = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;      // Euler angles in radians
    Instance* owner = nullptr;  // of a mini instance: the instance that owns it
    Instance* parent = nullptr; // the instance that birthed this one, else null
    // Given at allocation from the pool's counter: non-zero while the instance is
    // live, 0 while the record is free, different each time the record is reused.
    uint32_t serial = 0;
    uint32_t nameNumber = 0;    // printed after the object's name as "%s%02d"
    uint32_t introUniqueID = 0;
    uint32_t regionMask = 0;    // cached vector-field regions of the instance
    void* objectData = nullptr;   // the object's data block (data/objects/object_data.h)
    qel::ScriptObject* scriptObject = nullptr;   // held by scriptHold while bound
    qel::GCRoot scriptHold;
    void* sceneEntity = nullptr;
    qel::VectorMap<void*>* components = nullptr;   // component by type, or null
    qel::Vector3 scale{1.0f, 1.0f, 1.0f};
    // Current bone matrices and last frame's, each pointing into one of the two
    // bone buffers. Both buffers hold one more matrix before the first
    // (boneMatrices[-1]): the copy of bone 0 the skinning reads as the root.
    qel::Matrix4* boneMatrices = nullptr;
    qel::Matrix4* prevBoneMatrices = nullptr;
    qel::Matrix4* boneBufferA = nullptr;
    qel::Matrix4* boneBufferB = nullptr;
    void* boneBlock = nullptr;   // the one allocation holding both buffers, freed at tear-down
    uint8_t boneBufferIndex = 0;
    uint8_t animByte = 0;
    // Bone matrices in each buffer while the model data is not there to give the
    // count (mini instances, objects without animation); 0 = the model's.
    uint8_t boneCountOverride = 0;
    uint8_t matrixFlags = 0;     // kMatrixFlag...
    int32_t value1 = 0;          // per-instance numbers from the object, overridable
    int32_t value2 = 0;
    float modelRadius = 0.0f;
    qel::Vector3 prevPosition;   // at the end of the previous update
    qel::Vector3 prevRotation;
    int32_t streamUnitID = 0;    // the stream unit it lives in now
    int32_t birthUnitID = 0;     // the stream unit it was born in; differs once it moved
    uint32_t ownerIntroID = 0;   // intro unique id of its owner, 0 when none
    qel::Vector3 lastPosition;   // a further copy kept with position
    const void* intro = nullptr;       // the intro record it came from, or null
    const void* overrides = nullptr;   // the intro's overrides block, or null
    InstanceProcessHandler processHandler = nullptr;
    InstanceProcessHandler collideHandler = nullptr;
    InstanceProcessHandler lateProcessHandler = nullptr;   // after physics, markup and path-finding
    InstanceQueryHandler queryHandler = nullptr;
    InstanceMessageHandler messageHandler = nullptr;
    InstanceModelState* modelState = nullptr;   // per model: primitives, markers, keyed slots
    void* collisionBlock = nullptr;    // freed with the record
    uint8_t category = 0;              // 0 to 63: the category chain it is linked in
    uint8_t animVariant = 0xFF;        // read by event filters; 255 = none
    qel::Vector3 groundProbePosition;
    // The heights of the ground the instance stood on at the last two ground
    // probes that found one (NaN until found): the earlier and the later.
    struct GroundRecord {
        float earlier = __builtin_nanf("");
        float later = __builtin_nanf("");
        // The gameplay frame of `later`: a second probe in one frame (a
        // remote player's correction probes first) replaces it, not shifts it.
        int32_t frame = -1;
    } ground;
    void* data = nullptr;              // an owned block freed at tear-down
    float blend = 0.0f;                // clamped to [0, 1] at introduction
    uint8_t moved = 0;                 // set by every translation
    Instance* self = nullptr;          // points back at the record
    Instance* modelHolder = nullptr;   // through which model data are reached
    uint8_t modelIndex = 0;
    uint8_t animModelIndex = 0;
    uint8_t multiBone = 0;             // its model has several segments and counts as multi-bone
    uint32_t hiddenParts = 0;          // one bit per hidden part
    void* drawable = nullptr;          // the instance's drawable
    SoundComponent* sound = nullptr;   // sounds attached to the instance
    void* rigidBody = nullptr;         // its Body, or null
    InstanceGeometryTable* geometryTable = nullptr;   // its collision primitives' geometries
    // Its short-lived collision shapes (instance/model/instance_collision_shapes.h)
    // and their flag word (bit 0: the last one hangs on bone 0).
    InstanceShapeTable* shapeTable = nullptr;
    uint32_t shapeFlags = 0;
    qel::Vector3 bodyOffset;           // from the instance origin to its body's centre of mass
    AnimComponent* anim = nullptr;     // the animation component, or null
    void* spline = nullptr;
    PhysicsProxy* physicsProxy = nullptr;
    // An extra physical object tied to the instance: the record is owned
    // (new); the player's tear-down releases and frees it.
    PhysicsAttachment* physicsAttachment = nullptr;
    InstanceChains* chains = nullptr;  // the instance's particle chains, or null
    void* ragdoll = nullptr;
    InstanceMultibody* multibody = nullptr;   // a physical object's multibody data, or null
    float motion[12] = {};   // kInstanceMotion...: velocity, gravity, second motion vector
    InstanceExtraBlock* extra = nullptr;    // names the instance whose familyData applies
    InstanceExtraBlock* extra2 = nullptr;
    MarkupList* markup = nullptr;   // markup owned by the instance's model
    void* geometryHolder = nullptr;
    void* boneChains = nullptr;
    void* boneSprings = nullptr;
    void* limbLockData = nullptr;   // LimbLockData, when the object has limb IK data
    void* animGraph = nullptr;
    InstanceNetworkController* netController = nullptr;
    InstanceNetworkController* localController = nullptr;   // preferred when present
    // 0 not networked, 1 created on the host with a controller, 2 on a client;
    // kept across the clear at birth.
    int32_t netOrigin = 0;
    void* familyData = nullptr;     // per-family data (instance/family_data.h)
    uint8_t familyMarks = 0;        // kFamilyMark...: what the family setup made of familyData
    uint16_t groundFollow = 0;      // kInstanceGroundFollow
    int8_t groundMaterial = 0;      // material byte of the ground under it (a vehicle's steered wheel sets it)
    // Physical objects: the extent set at birth (a launch overwrites it), the
    // burn record the instance owns, and the contact the physics contact
    // callback wrote last (read by the collide handler).
    float extent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    BurnRecord* burnRecord = nullptr;
    ReactionComponent* reaction = nullptr;   // owned; freed at the family tear-down
    const InstanceContactRecord* contact = nullptr;
    uint32_t lastContactFrame = 0;   // physics step counter when its body last touched something
    // What its hits pass over (a projectile's catcher). Compared, never followed.
    const Instance* ignoreInstance = nullptr;
    AttachmentRecord attachment;
    const qel::Matrix4* transformOverride = nullptr;   // the root with kInstanceFlagTransformOverride
    uint8_t collisionWords[2] = {0, 0};   // cleared at attach and model selection

    // Kept by gameplay code beside the record's own fields.
    qel::HealthComponent* health = nullptr;   // the health component slot
    const Model* model = nullptr;           // the current model, or null
    InstanceModelSet* modelSet = nullptr;   // what the renderer reads of the models
    PointMassSetList* pointMassSets = nullptr;
    // The animated model records (animated_model.h); not owned here.
    struct AnimatedModel* animatedModels = nullptr;
    int32_t animatedModelCount = 0;
    // Not negative: the point-mass write-back only writes bone 1.
    int32_t singleBoneIndex = -1;
    // The two transform sets the pose rebuild writes, chosen by bufferIndex.
    void* currentTransformSet = nullptr;
    void* previousTransformSet = nullptr;
    void* transformSets[2] = {nullptr, nullptr};
    uint8_t bufferIndex = 0;
    uint16_t modelUpdateFlags = 0;

    // Effects and lights.
    qel::Vector3 previousPosition;
    // Where the instance meets the water surface while it wades (kept by the
    // player code); the water rings start there.
    qel::Vector3 waterPoint;
    int32_t fadeValue = 0;      // 0 (opaque) to 4096 (faded out)
    // The fade the per-frame pass steps while kInstanceFlagFading is set: the
    // value moves by rate x frame time toward the target; a mode of 128 + n
    // fades part n (partFade) instead and sets its part-mask bit on arrival.
    float fade = 0.0f;
    float fadeTarget = 0.0f;
    float fadeRate = 0.0f;
    uint8_t fadeMode = 0;
    uint8_t fadeFrozen = 0;
    // What its drawable reads besides the fade: the alpha a fade mode with
    // bit 7 also takes off material (mode - 127), the materials hidden (bit
    // k hides material k + 1; the two masks are OR-ed), the bone the matrix
    // palette starts at when bone 0 draws nothing, and a lock that keeps the
    // current model whatever the distance (not 0: locked).
    float extraFade = 0.0f;
    uint32_t hiddenMaterials[2] = {0, 0};
    int8_t firstBone = 0;
    uint8_t lodLock = 0;
    float partFade = 0.0f;
    uint32_t partMasks[4] = {0, 0, 0, 0};   // one bit per part, 128 parts
    uint32_t markerBits = 0;    // kInstanceMarker...
    uint8_t spawnArg = 0;       // what a particle that made it hit (collision class)

    // Placement in the streamed world.
    qel::Vector3 attachReferencePosition;
    qel::Vector3 storedPosition;
    uint8_t relocated = 0;                    // set when a unit relocation moved it
    int32_t matricesFixedCount = 0;           // previous matrices kept when not 0
    int16_t signalBone = 0;                   // the bone whose path crosses stream signals
    // Frame passes: distances, culling ranges, attachment and standing.
    float cameraDistanceSquared = 0.0f;   // to the camera that views it
    float playerDistanceSquared = 0.0f;   // to the players' average position
    int32_t nearRange = 0;                // with kInstanceFlagNearRange
    int32_t farRange = 0;
    uint8_t matricesFixed = 0;            // its bone matrices are not rebuilt
    Instance* holdLink = nullptr;         // what holds it; standing only counts without one
    int32_t standing = 0;                 // non-zero while it stands on a terrain group
    int32_t standingWord = 0;
    const void* standOnGroup = nullptr;   // the moving terrain group it stands on
    const void* standOnOwner = nullptr;   // that group's owner
    int32_t unitSwitchWords[2] = {0, 0};  // cleared by the unit switch and by suspension
    int32_t suspendClearedWord = 0;
    // Link slots 1 to 3 (links[0] to links[2]): the instances effect rows and
    // effect instructions redirect to; null when empty.
    Instance* links[3] = {nullptr, nullptr, nullptr};
    // The particle key its emitters of key mode 1 share; 0 until one is taken.
    uint16_t effectKey = 0;
    // Model spreads: one state byte per model vertex (bits 0-6 level, 127
    // untouched; bit 7 the phase of the pass that last changed it), owned by
    // the spread that made it (null: none); the spread type and the tint the
    // spread gave; the alternate fade value a fade row with a negative state
    // writes.
    uint8_t* vertexStates = nullptr;
    int32_t vertexStateCount = 0;
    uint8_t spreadType = 0;
    uint8_t tint[3] = {0, 0, 0};
    float alternateFade = 0.0f;
    // Set once its emitters probed the ground under it (groundProbePosition
    // holds the hit, or its own position when no ground was found).
    uint8_t groundProbed = 0;
    // The fuel-timed area effect its family gave it, or null; the family that
    // made it frees it. The per-frame animation pass burns it while the
    // object's first flag byte has bit 0x80.
    TimedAreaEffect* timedAreaEffect = nullptr;

    // What the shared ground collision (instance/record/instance_ground.h) leaves:
    // the last ground position and whether it holds one, the ground state
    // bits (kInstanceGround...), the current and previous terrain face, the
    // attachment word and value the grounding copies, the normal of a sphere
    // stood on (else zero) and the surface material (255: nothing hit).
    qel::Vector3 lastGroundPosition;
    uint8_t lastGroundValid = 0;
    uint8_t surfaceMaterial = 255;
    int16_t groundAttachValue = 0;
    uint32_t groundState = 0;
    int32_t groundFace[2] = {-1, -1};
    int32_t groundAttachWord = 0;
    qel::Vector3 contactNormal;

    // What riding another instance's bone keeps (ai/instance_ride_bone.h):
    // the rider's rotation and position in the frame of the bone it rides,
    // that bone and the platform's intro unique id; and, on a platform,
    // whether something rides it.
    struct Ride {
        qel::Matrix4 boneRelative;
        uint32_t platformId = 0;
        int16_t bone = -1;
        uint8_t ridden = 0;
    } ride;
    // What a player's foot probes last planted on: the face's collision data
    // (its mesh's owner record; null: no foot contact yet) and the point of
    // the hit. The contact material the player last reported (a material
    // byte, signed).
    const void* groundContact = nullptr;
    qel::Vector3 groundContactPoint;
    int8_t contactMaterial = 0;
};
// The player of an instance: its extra block's player slot (null without
// a block or for an instance that is not a player's).
inline Player* INSTANCE_GetPlayer(const Instance* instance) {
    return instance != nullptr && instance->extra != nullptr ? instance->extra->player : nullptr;
}

// Queries the save code asks (InstanceQueryHandler).
constexpr int32_t kInstanceQueryScriptData = 23;   // answers a pointer to InstanceScriptData, or 0
constexpr int32_t kInstanceQueryWantsSave = 95;    // 0: nothing of it is worth saving
// Messages the save code sends (InstanceMessageHandler).
constexpr int32_t kInstanceMessageScriptData = 35; // data: pointer to InstanceScriptData
constexpr int32_t kInstanceMessageRestored = 42;
constexpr int32_t kInstanceMessageDeactivate = 407;
// The instance's script data as the save code keeps it.
struct InstanceScriptData {
    int32_t size = 0;
    const uint8_t* data = nullptr;
};

// Bone matrices in each buffer: the model's segment count, or the override
// while there is no model.
inline int32_t INSTANCE_GetBoneCount(const Instance* instance) {
    return instance->model ? instance->model->segmentCount : instance->boneCountOverride;
}

// The component of that type, or null.
void* INSTANCE_GetComponentFromMap(const Instance* instance, int32_t type);

// The sum of the vector-field regions at a point (the instance's position
// when null): zero without regions; else the regions of the instance's unit
// and of no unit, cached in `regionMask` until the instance moves, each
// evaluated by its kind. `flag` is kept for the callers' signature.
void INSTANCE_GetRegionVector(qel::Vector3& out, Instance* instance, const qel::Vector3* point, int32_t flag);

// The world matrix of the instance's marker whose first id is `key` (or of
// its current model's keyed slot with that key), from the current or the
// previous bone matrices; not found: identity at the instance position, false.
bool INSTANCE_GetMarkerMatrixByFirstId(const Instance* instance, int32_t key, qel::Matrix4& out, bool previous);

// Runs the object's event instructions of an event key at a position
// (instance_events.h). Every call is also recorded (INSTANCE_GetEventLog), so
// tests can see which events game code raised.
struct InstanceEventCall {
    const Instance* instance;
    int32_t eventId;
    int32_t subId;
    qel::Vector3 position;
};
int32_t INSTANCE_RunEventInstructions(Instance* instance, const void* object, int32_t eventId, int32_t subId,
                                      const qel::Vector3* position, const void* instructions);
// An animation event raised from outside the animation (a joint that starts to
// move): the instance's event instructions of that key on its animation
// section (instance_events.h). Also recorded in the event log.
void INSTANCE_TriggerAnimEvent(Instance* instance, int32_t key, int32_t parameter, uint32_t flags,
                               const qel::Vector3* position);
// Calls since the last clear (count) and the last few of them.
struct InstanceEventLog {
    static constexpr int32_t kKept = 8;
    int32_t count = 0;
    InstanceEventCall calls[kKept] = {};
};
const InstanceEventLog& INSTANCE_GetEventLog();
void INSTANCE_ClearEventLog();
void INSTANCE_RecordEventCall(const Instance* instance, int32_t eventId, int32_t subId, const qel::Vector3* position);

// Rebuilds the bone matrices of a rigid (non-animated) instance: nothing while
// its matrices are fixed; otherwise the bone buffers swap and each bone is its
// rest translation carried into the attach frame. At most
// INSTANCE_GetBoneCount bones (the buffer's size) are written.
void INSTANCE_SetAttachedBoneMatrices(Instance* instance, const Model* model, const qel::Matrix4& attach);
// The same in the instance's own pose (rotation built Z, Y, X from its Euler
// angles, translation = its position).
void INSTANCE_SetPoseBoneMatrices(Instance* instance, const Model* model);

// Sets bit `bit` (0-127) of the instance's part masks; others are ignored.
inline void INSTANCE_SetPartMaskBit(Instance* instance, int32_t bit) {
    if (instance != nullptr && bit >= 0 && bit < 128) instance->partMasks[bit >> 5] |= 1u << (bit & 31);
}

// The first flag word of the instance's object definition (its class flags);
// 0 without a readable definition.
uint32_t INSTANCE_GetObjectClassFlags(const Instance* instance);
constexpr uint32_t kObjectClassNeverCulled = 0x400000;
constexpr uint32_t kObjectClassRunsInMenu = 0x800000;   // processed while the paused menu shows
