// The object definition: the data of a section of type 11, one per kind of game
// object, in a resource file named after the object. The demo builder
// (tools/datagen) writes it from this header and the object loader reads it;
// this is the one definition, and the families' data records live here too.
//
// Layout rules: little-endian, fixed width, 4-byte aligned; every pointer slot is
// a Ref32 written by a table-0 fixup of the same section (0 = none), so all the
// records of a definition lie inside its section. The loader checks every count
// and reference against the section (ObjectDefinition_Check) before the
// object-loaded steps run; a definition that fails is refused naming the object.
//
// The fixed points other code relies on: the definition block reference is the
// first word; the family data starts with the family header (the family id at +2,
// the tag 0xB00B at +4); every model record starts with the version word
// kObjectModelVersion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "anim/anim_graph_data.h"
#include "anim/limb_ik_data.h"
#include "core/memory/ref32.h"
#include "physics/ragdoll_physics.h"

namespace qel {
struct VectorFieldDef;
}

// ---- Definition block -------------------------------------------------------

struct PoseSampleDescriptor;
struct ClothSetupData;
struct ObjectHealthRecord;
struct BoneChainData;
struct BoneSpringData;
struct ObjectAnimProcessorBlock;
struct AnimRequest;
struct AnimBoneRange;
struct FxEffectTableBlock;
struct ObjectKeyedTable;

// One sound of an object's table: the sound definition its instances play
// and the bone it plays at when a command does not name another.
struct ObjectSoundEntry {
    int32_t soundId;
    int16_t defaultBone;
    uint16_t pad;
};
static_assert(sizeof(ObjectSoundEntry) == 8);

// One particle chain of an object's instances: a string of particles hanging
// from a bone, stepped by the gameplay frame.
inline constexpr int32_t kParticleChainMaxParticles = 64;
struct ParticleChainDescriptor {
    int32_t bone;                // 0: where the chain starts; outside the model: the instance's position
    int32_t particleCount;       // 4: 1 to kParticleChainMaxParticles
    float stiffness;             // 8
    float gravityScale;          // 12: the chain's gravity is (0, 0, -gravityScale x the fixed scale)
    float length;                // 16: rest length between neighbouring particles
    int32_t iterations;          // 20
    float limit;                 // 24
    float damping;               // 28: the chain's fade is 1 - damping clamped to [0, 1]
};
static_assert(sizeof(ParticleChainDescriptor) == 32);

// The definition's flag record: two flag words, then values the instance code
// reads at birth.
struct ObjectDefinitionBlock {
    uint32_t flags;              // first flag word: kObjectClass* bits, category bits
    uint32_t flags2;             // second flag word: kObjectFlag* bits
    float scale[3];
    uint32_t animFlags;          // animation processor flags
    int32_t scriptId;            // script type of the instances; 0 = none
    int16_t defaultAnim;         // -1 = none
    uint16_t pad;
    float defaultFade;
    uint32_t poseSampleCount;                            // 36
    qel::Ref32<PoseSampleDescriptor> poseSamples;        // 40: [poseSampleCount]
    qel::Ref32<ClothSetupData> cloth;                    // 44: 0 = no cloth
    qel::Ref32<ObjectHealthRecord> health;               // 48: 0 = its instances cannot be hurt
    qel::Ref32<BoneChainData> boneChains;                // 52: 0 = no bone chains
    qel::Ref32<BoneSpringData> boneSprings;              // 56: 0 = no bone springs
    // 60: with a zero animFlags word and the has-graph word (84) set, the
    // instances are animated by this root state graph instead of processors;
    // 0 = none.
    qel::Ref32<AnimStateData> animGraph;
    uint32_t soundCount;                                 // 64
    qel::Ref32<ObjectSoundEntry> sounds;                 // 68: [soundCount]; 0 = the instances play no sounds
    // 72: the instances' particle chains, references ended by a 0 one; 0 = none.
    qel::Ref32<qel::Ref32<ParticleChainDescriptor>> particleChains;
    uint8_t flagByte;                                    // 76: not 0xFF: instances are born with flags 0x2000000
    uint8_t pad77[3];
    // 80: what the object's animation processors read besides the animation
    // list (ObjectAnimProcessorBlock below); 0 = no requests or range lists.
    // Here rather than after the definition's own 164 bytes: the general and
    // online banks are definitions whose own fields start at byte 164.
    qel::Ref32<ObjectAnimProcessorBlock> animProcessor;
    // 84: the animation-graph fields beside the root graph at 60 (here for the
    // reason above): the has-graph word (not 0: the root graph is built), the
    // count of extra state graphs and the table of references to them (built
    // with the root, neither connected nor activated).
    uint32_t hasGraph;
    uint32_t extraGraphCount;                            // 88
    qel::Ref32<qel::Ref32<AnimStateData>> extraGraphs;   // 92: [extraGraphCount]
    // 96: the limb IK data and the limb-lock block (definitions with their
    // trigger rows), here for the reason above.
    qel::Ref32<LimbIKData> ikData;                       // 96: 0 = no limb IK
    qel::Ref32<LimbLockBlock> limbLocks;                 // 100: 0 = no limb locks
    // 104: how the instances' drawables choose their model and bounds. With
    // distance LOD (kObjectFlag2DistanceLod) a camera farther than the far
    // distance draws the far model, farther than the near one the near model,
    // else model 0; -1 names no model, and an index past the model count is
    // taken as -1.
    int32_t nearLodDistance;                             // 104
    int32_t farLodDistance;                              // 108
    int8_t nearLodModel;                                 // 112: -1 = none
    int8_t farLodModel;                                  // 113: -1 = none
    // 114: the marker whose position lights the instances (0xFFFF: the centre
    // of their bounds) and the lighting option the scene passes to its light
    // lookup (not 0: on).
    uint16_t lightingMarkerKey;
    uint8_t lightingOption;                              // 116
    uint8_t pad117[3];
    float boundsPadding;                                 // 120: grows boxes made from bones
    float sphereSwitch;                                  // 124: not 0: bounded by the model's sphere
    // 128: the object's ragdoll descriptions, which ragdoll-data graph nodes
    // pick by index, here for the reason above.
    uint32_t ragdollCount;                               // 128
    qel::Ref32<RagdollDescription> ragdolls;             // 132: [ragdollCount]
    // 136: the object's effect tables (FxEffectTableBlock below), which its
    // effect instructions name rows of; 0 = none. Here for the reason above.
    qel::Ref32<FxEffectTableBlock> effects;
    // 140: the object data's keyed table ({key byte, pointer} entries,
    // data/objects/object_keyed_table.h) the player code looks entries up in
    // by key; 0 = none.
    qel::Ref32<ObjectKeyedTable> keyedTable;
};
static_assert(sizeof(ObjectDefinitionBlock) == 144);
static_assert(offsetof(ObjectDefinitionBlock, keyedTable) == 140);
static_assert(offsetof(ObjectDefinitionBlock, effects) == 136);
static_assert(offsetof(ObjectDefinitionBlock, ragdollCount) == 128 && offsetof(ObjectDefinitionBlock, ragdolls) == 132);
static_assert(offsetof(ObjectDefinitionBlock, nearLodDistance) == 104);
static_assert(offsetof(ObjectDefinitionBlock, farLodDistance) == 108);
static_assert(offsetof(ObjectDefinitionBlock, nearLodModel) == 112);
static_assert(offsetof(ObjectDefinitionBlock, farLodModel) == 113);
static_assert(offsetof(ObjectDefinitionBlock, lightingMarkerKey) == 114);
static_assert(offsetof(ObjectDefinitionBlock, lightingOption) == 116);
static_assert(offsetof(ObjectDefinitionBlock, boundsPadding) == 120);
static_assert(offsetof(ObjectDefinitionBlock, sphereSwitch) == 124);
inline constexpr uint16_t kObjectNoLightingMarker = 0xFFFF;
static_assert(offsetof(ObjectDefinitionBlock, ikData) == 96 && offsetof(ObjectDefinitionBlock, limbLocks) == 100);
static_assert(offsetof(ObjectDefinitionBlock, hasGraph) == 84);
static_assert(offsetof(ObjectDefinitionBlock, extraGraphCount) == 88);
static_assert(offsetof(ObjectDefinitionBlock, extraGraphs) == 92);
static_assert(offsetof(ObjectDefinitionBlock, animProcessor) == 80);
static_assert(offsetof(ObjectDefinitionBlock, sounds) == 68);
static_assert(offsetof(ObjectDefinitionBlock, particleChains) == 72);
static_assert(offsetof(ObjectDefinitionBlock, flagByte) == 76);
static_assert(offsetof(ObjectDefinitionBlock, boneChains) == 52);
static_assert(offsetof(ObjectDefinitionBlock, animGraph) == 60);
static_assert(offsetof(ObjectDefinitionBlock, health) == 48);
static_assert(offsetof(ObjectDefinitionBlock, poseSamples) == 40);
static_assert(offsetof(ObjectDefinitionBlock, flags2) == 4);
static_assert(offsetof(ObjectDefinitionBlock, scriptId) == 24);

// Class bits of the first flag word (the class name looked up for the object).
inline constexpr uint32_t kObjectClassPlayer = 0x1;
inline constexpr uint32_t kObjectClassPhysical = 0x2;
inline constexpr uint32_t kObjectClassEnemy = 0x4;
// Its instances are born with a rigid body made from their model's collision
// primitives.
inline constexpr uint32_t kObjectPhysicsFromModel = 0x20;

// Bits of the second flag word.
inline constexpr uint32_t kObjectFlagFreeAtExit = 0x1;          // the tracker marks its entry freeing at exit
inline constexpr uint32_t kObjectFlagKept = 0x100;              // a cancelled load keeps the object
inline constexpr uint32_t kObjectFlagAnimFive = 0x8000;          // the animation component has five processors
inline constexpr uint32_t kObjectFlagCinematicKept = 0x4000000u;  // an instance a cinematic bears stays at its end
inline constexpr uint32_t kObjectFlagCheckInstances = 0x10000000u;
inline constexpr uint32_t kObjectFlagDestroyModelUsers = 0x20000000u;
inline constexpr uint32_t kObjectFlagHasSlot = 0x80000000u;     // set on load when the slot is not -1

// What the drawables read of the two flag words. First word:
inline constexpr uint32_t kObjectFlagCameraAnchored = 0x200;      // drawn centred on the view (sky objects)
inline constexpr uint32_t kObjectFlagAnimatedBounds = 0x80000;    // bounds from the animation or the bones
inline constexpr uint32_t kObjectFlagRadiusBounds = 0x200000;     // the instance's own radius bounds it
inline constexpr uint32_t kObjectFlagThirdViews = 0x2000000;      // drawn in the third view preset
inline constexpr uint32_t kObjectFlagReflectionViews = 0x4000000; // drawn in reflection and mirror views
// Second word (distance LOD shares its bit with kObjectFlagHasSlot):
inline constexpr uint32_t kObjectFlag2UsedBoneMask = 0x10000;     // mark the bones that carry geometry
inline constexpr uint32_t kObjectFlag2KeepPivot = 0x40000;        // boxes keep bone 1's pivot
inline constexpr uint32_t kObjectFlag2SphereBounds = 0x100000;    // always bounded by the model's sphere
inline constexpr uint32_t kObjectFlag2NearFade = 0x2000000;       // fades out near the camera
inline constexpr uint32_t kObjectFlag2DistanceLod = 0x80000000u;

// ---- Family data ------------------------------------------------------------

inline constexpr uint16_t kObjectFamilyTag = 0xB00B;

// The first eight bytes of every family's data record.
struct ObjectFamilyHeader {
    uint16_t reserved;
    uint16_t familyId;           // +2
    uint16_t tag;                // +4: kObjectFamilyTag
    uint16_t pad;
};
static_assert(sizeof(ObjectFamilyHeader) == 8);
static_assert(offsetof(ObjectFamilyHeader, familyId) == 2);
static_assert(offsetof(ObjectFamilyHeader, tag) == 4);

// ---- Models -----------------------------------------------------------------

inline constexpr uint32_t kObjectModelVersion = 0x4C20453;
inline constexpr uint32_t kObjectModelFlagNoSecondList = 0x800;

// The first words of a model record: what the object loader checks and marks.
// The render backend's model data follows.
struct ObjectModelHeader {
    uint32_t version;            // kObjectModelVersion
    uint32_t flags;
    int32_t segmentCount;
    int32_t animCount;           // animations the object's remap lists index
};
static_assert(sizeof(ObjectModelHeader) == 16);

// ---- Model bones: collision primitives and markers --------------------------
// A model whose header has kObjectModelFlagBones is followed, at byte 16, by
// its bone table: per bone the collision primitives and markers the instance
// model builds its per-model records from. Records are fixed width; meshes
// are 16-byte records whose first word is the mesh's tree root.

inline constexpr uint32_t kObjectModelFlagBones = 0x1000;
inline constexpr uint8_t kObjectBoneNoPrimitives = 0x08;
inline constexpr uint32_t kObjectSphereSize = 36;
inline constexpr uint32_t kObjectBoxSize = 80;
inline constexpr uint32_t kObjectCapsuleSize = 64;
inline constexpr uint32_t kObjectMeshSize = 16;
// Each collision primitive record (not markers) ends with its 16-bit
// sub-identifier and two spare bytes: the number hit volumes pay as damage.
inline constexpr uint32_t kObjectSphereSubIdOffset = kObjectSphereSize - 4;
inline constexpr uint32_t kObjectBoxSubIdOffset = kObjectBoxSize - 4;
inline constexpr uint32_t kObjectCapsuleSubIdOffset = kObjectCapsuleSize - 4;
inline constexpr uint32_t kObjectMeshSubIdOffset = kObjectMeshSize - 4;

struct ObjectModelBone {
    uint8_t flags;               // kObjectBoneNoPrimitives
    uint8_t sphereCount;
    uint8_t boxCount;
    uint8_t markerCount;
    uint8_t capsuleCount;
    uint8_t meshCount;
    uint16_t pad;
    qel::Ref32<uint8_t> spheres;     // [sphereCount] x kObjectSphereSize
    qel::Ref32<uint8_t> boxes;       // [boxCount] x kObjectBoxSize
    qel::Ref32<uint8_t> markers;     // [markerCount] ObjectMarkerRecord
    qel::Ref32<uint8_t> capsules;    // [capsuleCount] x kObjectCapsuleSize
    qel::Ref32<uint8_t> meshes;      // [meshCount] x kObjectMeshSize
};
static_assert(sizeof(ObjectModelBone) == 28);
static_assert(offsetof(ObjectModelBone, spheres) == 8);

// A box collision primitive (kind 5): full edge lengths, centre and
// orientation quaternion {x, y, z, w} in the bone's frame.
struct ObjectBoxRecord {
    float edges[4];              // 0
    float position[4];           // 16
    float orientation[4];        // 32
    int16_t flags;               // 48
    uint8_t material;            // 50
    uint8_t bytes51[25];         // 51: material factors and engagement bytes
    uint16_t subId;              // 76: kObjectBoxSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoxRecord) == kObjectBoxSize);
static_assert(offsetof(ObjectBoxRecord, flags) == 48);
static_assert(offsetof(ObjectBoxRecord, material) == 50);
static_assert(offsetof(ObjectBoxRecord, subId) == kObjectBoxSubIdOffset);

// A sphere collision primitive (kind 1) of a bone: whole units in the bone's
// frame. The flags' high byte is the sphere's kind; kind 2 spheres make no
// body part. Byte 24 is the signed percentage a radial blast pushes it by.
struct ObjectBoneSphereRecord {
    int16_t flags;               // 0: 0x100 takes part in a body
    uint16_t pad2;
    uint16_t pad4;
    uint16_t radius;             // 6
    int16_t centre[3];           // 8
    uint8_t bytes14[10];
    int8_t blastPercent;         // 24
    uint8_t bytes25[7];
    uint16_t subId;              // 32: kObjectSphereSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneSphereRecord) == kObjectSphereSize);
static_assert(offsetof(ObjectBoneSphereRecord, radius) == 6);
static_assert(offsetof(ObjectBoneSphereRecord, centre) == 8);
static_assert(offsetof(ObjectBoneSphereRecord, blastPercent) == 24);
static_assert(offsetof(ObjectBoneSphereRecord, subId) == kObjectSphereSubIdOffset);
inline constexpr uint8_t kObjectBoneSphereNoBody = 2;
// The box's signed blast percentage (ObjectBoxRecord byte 58).
inline constexpr uint32_t kObjectBoxBlastPercentOffset = 58;
// Each primitive's buoyancy percentage and, in the byte after it, its flow
// percentage: what a water volume floats and carries it by.
inline constexpr uint32_t kObjectBoxBuoyancyOffset = 59;
inline constexpr uint32_t kObjectSphereBuoyancyOffset = 25;
inline constexpr uint32_t kObjectCapsuleBuoyancyOffset = 47;

// A capsule collision primitive (kind 10) of a bone: centre and unit axis in
// the bone's frame, the radius and the length of its middle part. Byte 46 is
// its signed blast percentage.
struct ObjectBoneCapsuleRecord {
    float centre[4];             // 0
    float axis[4];               // 16
    int16_t flags;               // 32: 0x100 takes part in a body
    uint8_t kind;                // 34
    uint8_t pad35;
    uint16_t pad36;
    uint16_t radius;             // 38
    uint16_t length;             // 40
    uint8_t bytes42[4];
    int8_t blastPercent;         // 46
    uint8_t bytes47[13];
    uint16_t subId;              // 60: kObjectCapsuleSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneCapsuleRecord) == kObjectCapsuleSize);
static_assert(offsetof(ObjectBoneCapsuleRecord, flags) == 32);
static_assert(offsetof(ObjectBoneCapsuleRecord, radius) == 38);
static_assert(offsetof(ObjectBoneCapsuleRecord, blastPercent) == 46);
static_assert(offsetof(ObjectBoneCapsuleRecord, subId) == kObjectCapsuleSubIdOffset);

struct ShapeNodeRecord;
// A mesh collision primitive (kind 13) of a bone: the root of its convex
// shape-node tree, which must lie inside the object's data.
struct ObjectBoneMeshRecord {
    qel::Ref32<ShapeNodeRecord> root;   // 0
    int16_t flags;               // 4: 0x100 takes part in a body
    uint8_t material;            // 6
    uint8_t pad7;
    uint32_t spare;              // 8
    uint16_t subId;              // 12: kObjectMeshSubIdOffset
    uint16_t pad;
};
static_assert(sizeof(ObjectBoneMeshRecord) == kObjectMeshSize);
static_assert(offsetof(ObjectBoneMeshRecord, flags) == 4);
static_assert(offsetof(ObjectBoneMeshRecord, subId) == kObjectMeshSubIdOffset);

struct ObjectModelBoneTable {
    uint32_t boneCount;
    qel::Ref32<ObjectModelBone> bones;   // [boneCount]
};
static_assert(sizeof(ObjectModelBoneTable) == 8);

// A named point on a bone: its flag bits (what the marker is for, which
// objects ask of their models), its two ids, offset and angles (radians) in
// the bone's frame.
struct ObjectMarkerRecord {
    uint32_t flags;
    uint16_t id;
    uint16_t secondId;
    float offset[3];
    float angles[3];
};
static_assert(sizeof(ObjectMarkerRecord) == 32);
static_assert(offsetof(ObjectMarkerRecord, id) == 4);
static_assert(offsetof(ObjectMarkerRecord, offset) == 8);
static_assert(offsetof(ObjectMarkerRecord, angles) == 20);

namespace ObjectModel {
// The bone table of a model, or null when it has none.
inline const ObjectModelBoneTable* GetBones(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagBones) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelBoneTable*>(reinterpret_cast<const uint8_t*>(model) + sizeof(*model));
}
}  // namespace ObjectModel

// ---- Animation tables -------------------------------------------------------

// One entry of an object's animation list. Stored: `loaded` 0 and `animId`
// the id of the animation's section (1..0x7FFF). The object-loaded step swaps
// in the animation table slot (AnimationTable::Find) and sets `loaded` to 1, or
// leaves -1 and 0 when the animation is not loaded. `events` is the entry's
// event list (anim/event_list_format.h) or 0; `speed` the playback speed of the
// entry when the instance model plays it.
struct ObjectAnimEntry {
    uint16_t loaded;                 // 0
    int16_t animId;                  // 2
    qel::Ref32<uint8_t> events;      // 4
    float speed;                     // 8
};
static_assert(sizeof(ObjectAnimEntry) == 12);
static_assert(offsetof(ObjectAnimEntry, animId) == 2);
static_assert(offsetof(ObjectAnimEntry, events) == 4);

// One run of a remap list: `value` for the animation indices first..last.
struct ObjectAnimRemapEntry {
    float value;
    int16_t first;
    int16_t last;
};
static_assert(sizeof(ObjectAnimRemapEntry) == 8);

struct ObjectAnimRemapList {
    uint32_t count;
    qel::Ref32<ObjectAnimRemapEntry> entries;
};
static_assert(sizeof(ObjectAnimRemapList) == 8);

// The processors' object data: the request table (36-byte AnimRequest
// records, anim/anim_request.h; their list A at +4 and list B at +12 are Ref32
// inside the object and their "owns its list" bit is 0) and the bone range-list
// table (Ref32s of AnimBoneRange lists, anim/animation_data.h, each ended by an
// entry whose first bone is 0xFFFF), indexed by a request's range-list byte.
// Later fields go after byte 20.
struct ObjectAnimProcessorBlock {
    uint16_t requestCount;                                   // 0
    uint16_t rangeListCount;                                 // 2
    qel::Ref32<AnimRequest> requests;                 // 4: [requestCount]
    qel::Ref32<qel::Ref32<AnimBoneRange>> rangeLists; // 8: [rangeListCount]
    // 12: the animation programs: a u32 count, then 8-byte entries whose
    // first word is the program's header (AnimProgramEntry,
    // anim/expr_evaluator.h); 0 = none.
    qel::Ref32<uint32_t> programs;
    // 16: 0, or 1 + the index of the program the instances' first processor
    // runs from birth, beside the default request (how an object's own
    // program runs without a script to start it).
    uint32_t birthProgram;
    // 20: the named animation slots: for each slot number, the animation-list
    // entry it plays (the aim layer's pose is slot 4); an entry of -1, or a
    // slot past the count, names none (INSTANCE_GetSlotAnim).
    uint32_t namedSlotCount;
    qel::Ref32<int16_t> namedSlots;   // 24: [namedSlotCount]
};
static_assert(sizeof(ObjectAnimProcessorBlock) == 28);
static_assert(offsetof(ObjectAnimProcessorBlock, namedSlotCount) == 20 &&
              offsetof(ObjectAnimProcessorBlock, namedSlots) == 24);
static_assert(offsetof(ObjectAnimProcessorBlock, birthProgram) == 16);
static_assert(offsetof(ObjectAnimProcessorBlock, programs) == 12);
static_assert(offsetof(ObjectAnimProcessorBlock, requests) == 4);
static_assert(offsetof(ObjectAnimProcessorBlock, rangeLists) == 8);

// ---- Pairs and id tables ----------------------------------------------------

struct ObjectPairEntry {
    int32_t first;
    int32_t second;
};
static_assert(sizeof(ObjectPairEntry) == 8);

// Records of `stride` bytes, each with a 16-bit object id at `idOffset`.
struct ObjectIdRecordTable {
    uint16_t count;
    uint16_t stride;
    uint16_t idOffset;
    uint16_t pad;
    qel::Ref32<uint8_t> records;
};
static_assert(sizeof(ObjectIdRecordTable) == 12);

// 46-word records; the low 16 bits of word 0 hold an object id.
inline constexpr uint32_t kObjectIdRecord46Words = 46;
struct ObjectIdRecord46 {
    uint32_t words[kObjectIdRecord46Words];
};
static_assert(sizeof(ObjectIdRecord46) == 184);

// A counted list of object ids.
struct ObjectIdList {
    uint16_t count;
    uint16_t pad;
    qel::Ref32<uint16_t> ids;
};
static_assert(sizeof(ObjectIdList) == 8);

inline constexpr uint32_t kObjectFixedIdTables = 4;
inline constexpr uint16_t kObjectIdMask = 0x1FFF;

// ---- Event instructions -----------------------------------------------------

// 16-bit words; an instruction is 8 + 4 x (first word >> 12) bytes long
// (anim/event_list_format.h).
inline constexpr uint16_t kObjectEventEnd = 0xFFFF;
struct SectionSpan;
// A list of event instructions at arena offset `offset` (0: none) reaches its
// end word inside the span, walking instruction by instruction.
bool ObjectDefinition_EventListEnded(const SectionSpan& span, uint32_t offset);

// ---- Pose-sample descriptors ------------------------------------------------
// How to fit a model from pose features (a marker's or bone's position,
// heading, pitch, distance) to the two blend parameters of an aiming blend: the
// object's own animation is sampled over a grid of parameter values at the
// first birth, or the coefficients are given.
struct PoseSampleFeature {
    uint8_t kind;                // 0-2 x, y, z; 3 heading; 4 heading by the first parameter's sign; 5 pitch; 6 distance
    uint8_t pad[3];
    float weight;
};
static_assert(sizeof(PoseSampleFeature) == 8);
static_assert(offsetof(PoseSampleFeature, weight) == 4);

struct PoseSampleDescriptor {
    uint8_t reserved0;
    uint8_t source;                          // 1: no model
    uint16_t pad2;
    int32_t animEntry;                       // 4: the object's animation to sample
    uint8_t degreeKind;                      // 8: 1 or 2 add quadratic and cubic terms (1 leaves cubic 0)
    uint8_t pad9[3];
    int32_t featureCount;                    // 12
    qel::Ref32<PoseSampleFeature> features;  // 16: [featureCount]
    int32_t keepAnimByte;                    // 20: 0 replaces the animation's loop byte while sampling
    uint8_t animByteValue;                   // 24
    uint8_t pad25[3];
    int32_t firstRange;                      // 28: 0 [-1, 1], 1 [0, 1]
    uint8_t firstCount;                      // 32
    uint8_t pad33[3];
    int32_t secondRange;                     // 36
    uint8_t secondCount;                     // 40
    uint8_t pad41[3];
    uint8_t directionCount;                  // 44: samples along the pointing direction
    uint8_t pad45[3];
    float directionStep;                     // 48
    uint32_t reserved52;
    uint8_t zeroConstant;                    // 56: coefficient (0, 0) forced to 0
    uint8_t pointSource;                     // 57: 0 marker A, 1 A and B, 2 B by the processor flag, 3 bone A, 4 bone B - A
    uint8_t pad58[6];
    uint16_t idA;                            // 64: marker first id or bone index
    uint16_t idB;                            // 66
    uint8_t given;                           // 68: coefficients given
    uint8_t pad69[7];
    qel::Ref32<float> coefficients;          // 76: one pair per term
};
static_assert(sizeof(PoseSampleDescriptor) == 80);
static_assert(offsetof(PoseSampleDescriptor, features) == 16);
static_assert(offsetof(PoseSampleDescriptor, firstRange) == 28);
static_assert(offsetof(PoseSampleDescriptor, directionStep) == 48);
static_assert(offsetof(PoseSampleDescriptor, pointSource) == 57);
static_assert(offsetof(PoseSampleDescriptor, idA) == 64);
static_assert(offsetof(PoseSampleDescriptor, given) == 68);
static_assert(offsetof(PoseSampleDescriptor, coefficients) == 76);
inline constexpr int32_t kPoseSampleMaxFeatures = 16;

// Terms of a fit with n inputs: the constant, the linear terms, then (degree
// kinds 1 and 2) every product x_i x_j (i <= j) and x_i x_j x_k (i <= j <= k).
inline int32_t PoseModel_QuadraticTerms(int32_t n, int32_t degreeKind) {
    return (degreeKind == 1 || degreeKind == 2) ? n * (n + 1) / 2 : 0;
}
inline int32_t PoseModel_CubicTerms(int32_t n, int32_t degreeKind) {
    return (degreeKind == 1 || degreeKind == 2) ? n * (n + 1) * (n + 2) / 6 : 0;
}
inline int32_t PoseModel_TermCount(int32_t n, int32_t degreeKind) {
    return 1 + n + PoseModel_QuadraticTerms(n, degreeKind) + PoseModel_CubicTerms(n, degreeKind);
}

// ---- Cloth set-up -----------------------------------------------------------
// Which of the model's cloth strands simulate, grouped with their physical
// values, and the colliders the groups hang on bones.
struct ClothColliderDescriptor {
    uint8_t kind;                // copied to the collider
    uint8_t pad1[3];
    uint32_t word;               // 4: copied; its low byte too
    uint8_t firstMode;           // 8: 2 = the index names a marker (stored complemented)
    uint8_t pad9;
    uint16_t firstIndex;         // 10
    uint8_t secondMode;          // 12
    uint8_t pad13;
    uint16_t secondIndex;        // 14
    float radius;                // 16
};
static_assert(sizeof(ClothColliderDescriptor) == 20);
static_assert(offsetof(ClothColliderDescriptor, firstIndex) == 10);
static_assert(offsetof(ClothColliderDescriptor, secondIndex) == 14);

struct ClothCollisionSet {
    uint32_t count;
    qel::Ref32<ClothColliderDescriptor> colliders;
};
static_assert(sizeof(ClothCollisionSet) == 8);

struct ClothGroup {
    float gravityScale;
    uint32_t damping;
    uint32_t stiffness[3];
    uint32_t collision;          // the collision sets it uses, one bit per set index
    float limits[2];
    uint32_t flags;
    uint32_t strandCount;
    qel::Ref32<uint16_t> strands;    // model strand indices
};
static_assert(sizeof(ClothGroup) == 44);

struct ClothConfiguration {
    uint32_t groupCount;
    qel::Ref32<uint16_t> groups;     // group indices
};
static_assert(sizeof(ClothConfiguration) == 8);

struct ClothSetupData {
    int32_t defaultConfiguration;    // -1: none
    uint32_t configurationCount;
    qel::Ref32<ClothConfiguration> configurations;
    uint32_t groupCount;
    qel::Ref32<ClothGroup> groups;
    uint32_t collisionSetCount;
    qel::Ref32<ClothCollisionSet> collisionSets;
};
static_assert(sizeof(ClothSetupData) == 28);

// A cloth strand of a model: particles (48-byte records: rest position in the
// first 16 bytes, flag word at 28, level at 32) and constraint pairs (two
// particle indices each).
struct ClothModelParticle {
    float rest[4];
    uint32_t reserved16[3];
    uint32_t flags;              // 28: non-zero pins the particle
    uint32_t level;              // 32: distance from the root in links
    uint32_t reserved36[3];
};
static_assert(sizeof(ClothModelParticle) == 48);
static_assert(offsetof(ClothModelParticle, flags) == 28);
static_assert(offsetof(ClothModelParticle, level) == 32);

// The bones a strand's particles drive (ClothStrandDescriptor::bones): one
// entry per particle, in particle order.
struct ClothBoneTripleRecord {
    float offset[4];             // in the bone's frame
    float weight;                // 16
    int32_t bone;                // 20
    uint32_t reserved24[2];
};
static_assert(sizeof(ClothBoneTripleRecord) == 32);

// The fitting matrices of a bone of a mode-1 strand, rows of W0 then of W1.
struct ClothBoneFitRecord {
    float w[2][4][4];
};
static_assert(sizeof(ClothBoneFitRecord) == 128);

struct ClothBoneEntryRecord {
    uint16_t bone;               // 0: the bone the entry drives
    uint8_t fixed;               // 2: non-zero: follows its triples' bones, not its particle
    uint8_t pad3;
    uint16_t tripleCount;        // 4
    uint16_t pairCount;          // 6: particle indices, two per neighbour pair (mode 1)
    qel::Ref32<ClothBoneTripleRecord> triples;   // 8: [tripleCount]
    qel::Ref32<uint16_t> pairs;                  // 12: [pairCount]
    qel::Ref32<ClothBoneFitRecord> fit;          // 16: mode 1 only
};
static_assert(sizeof(ClothBoneEntryRecord) == 20);
static_assert(offsetof(ClothBoneEntryRecord, triples) == 8);

inline constexpr uint8_t kClothBoneModeAveraged = 0;   // averaged edge rotations
inline constexpr uint8_t kClothBoneModeFitted = 1;     // frames fitted to the neighbours
inline constexpr uint8_t kClothBoneModeChain = 2;      // chains down the particle levels
struct ClothStrandBones {
    int32_t rootBone;            // 0: the bone whose rotation the particles are read in
    uint8_t mode;                // 4: kClothBoneMode...
    uint8_t blend;               // 5: non-zero: blended with the animation
    uint16_t entryCount;         // 6
    qel::Ref32<ClothBoneEntryRecord> entries;    // 8: [entryCount]
};
static_assert(sizeof(ClothStrandBones) == 12);

struct ClothStrandDescriptor {
    qel::Ref32<ClothModelParticle> particles;    // 0: [particleCount]
    qel::Ref32<uint16_t> constraints;            // 4: [constraintCount * 2]
    qel::Ref32<ClothStrandBones> bones;          // 8: null: the strand drives no bones
    uint16_t particleCount;                      // 12
    uint16_t constraintCount;                    // 14
    uint16_t levelCount;                         // 16
    uint16_t pad18;
};
static_assert(sizeof(ClothStrandDescriptor) == 20);
static_assert(offsetof(ClothStrandDescriptor, particleCount) == 12);
static_assert(offsetof(ClothStrandDescriptor, levelCount) == 16);

// A model whose header has kObjectModelFlagClothStrands carries its strand
// table after its bone table (at byte 16 without one).
inline constexpr uint32_t kObjectModelFlagClothStrands = 0x2000;
struct ObjectModelStrandTable {
    uint32_t strandCount;
    qel::Ref32<ClothStrandDescriptor> strands;   // [strandCount]
};
static_assert(sizeof(ObjectModelStrandTable) == 8);

inline uint32_t ObjectModel_StrandTableOffset(const ObjectModelHeader* model) {
    return sizeof(ObjectModelHeader) + ((model->flags & kObjectModelFlagBones) ? sizeof(ObjectModelBoneTable) : 0);
}
// The strand table of a model, or null when it has none.
inline const ObjectModelStrandTable* ObjectModel_GetStrands(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagClothStrands) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelStrandTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_StrandTableOffset(model));
}

// ---- Secondary bone motion ---------------------------------------------------
// Bone chains: runs of bones from a start bone down to an end bone that the
// animation code moves as one, with parameter rows the object can switch
// between (6 + 6 + 4 + 4 values: the four parameter sets of a chain record).
// Set 0 drives the swing: [0] damping (share of the motion lost per frame,
// 0..1), [1] gravity (fall per frame squared, world units), [2] stiffness
// (share of the way back to the rest shape per frame, 0..1); its other values
// and sets 1-3 are kept with the chain and not read by the swing.
inline constexpr int32_t kBoneChainParamSets = 4;
inline constexpr int32_t kBoneChainDamping = 0;
inline constexpr int32_t kBoneChainGravity = 1;
inline constexpr int32_t kBoneChainStiffness = 2;
inline constexpr int32_t kBoneChainParamCounts[kBoneChainParamSets] = {6, 6, 4, 4};
inline constexpr int32_t kBoneChainRowValues = 20;

struct BoneChainDescriptor {
    int16_t startBone;
    int16_t endBone;
    uint32_t reference;          // handle word kept with the chain
};
static_assert(sizeof(BoneChainDescriptor) == 8);

struct BoneChainRow {
    float values[kBoneChainRowValues];   // the four sets one after the other
};
static_assert(sizeof(BoneChainRow) == 80);

struct BoneChainData {
    uint32_t chainCount;
    qel::Ref32<BoneChainDescriptor> chains;      // 4: [chainCount]
    uint32_t linkCount;
    qel::Ref32<int16_t> links;                   // 12: [linkCount], per bone; -1 = none
    float defaults[2];                           // 16
    int32_t defaultRow;                          // 24: -1 = none
    uint32_t rowCount;
    qel::Ref32<BoneChainRow> rows;               // 32: [rowCount]
};
static_assert(sizeof(BoneChainData) == 36);
static_assert(offsetof(BoneChainData, defaults) == 16);
static_assert(offsetof(BoneChainData, rows) == 32);

// Bone springs: chains of links, each turning bone A about its model parent
// with a damped angular spring pulled by gravity and by the motion of its end
// bone B. Groups name the chains that run together.
struct BoneSpringLink {
    int16_t boneA;               // 0: the bone the link turns
    int16_t boneB;               // 2: the link's end bone
    uint32_t pad4;
    float frequency;             // 8: w
    float damping;               // 12: damping ratio z
    float gravity;               // 16: g
    float drag;                  // 20: k, response to the motion of the end
    float maxSpeed;              // 24: per component of the angular velocity
    float maxAngle;              // 28: radians from rest
};
static_assert(sizeof(BoneSpringLink) == 32);
static_assert(offsetof(BoneSpringLink, frequency) == 8 && offsetof(BoneSpringLink, maxAngle) == 28);

struct BoneSpringChain {
    uint32_t linkCount;
    qel::Ref32<BoneSpringLink> links;            // 4: [linkCount], in chain order
};
static_assert(sizeof(BoneSpringChain) == 8);

struct BoneSpringGroup {
    uint32_t chainCount;
    qel::Ref32<int32_t> chains;                  // 4: [chainCount] indices into the chain table
    uint32_t pad8[2];
};
static_assert(sizeof(BoneSpringGroup) == 16);

inline constexpr uint32_t kBoneSpringMaxScratch = 0x10000;
struct BoneSpringData {
    uint32_t groupCount;
    qel::Ref32<BoneSpringGroup> groups;          // 4: [groupCount]
    uint32_t scratchSize;                        // 8: bytes the simulation works in; at most kBoneSpringMaxScratch
    qel::Ref32<BoneSpringChain> chains;          // 12: [chainCount]
    uint32_t chainCount;                         // 16
};
static_assert(sizeof(BoneSpringData) == 20);
static_assert(offsetof(BoneSpringData, chains) == 12);

// ---- Health -------------------------------------------------------------------
// An object that can be hurt gives each of its instances a health component:
// health at birth, the maximum, and per damage type a multiplier of the damage.
struct ObjectHealthMultiplier {
    int32_t damageType;
    float multiplier;
};
static_assert(sizeof(ObjectHealthMultiplier) == 8);

struct ObjectHealthRecord {
    int32_t initial;
    int32_t maximum;
    uint32_t multiplierCount;
    qel::Ref32<ObjectHealthMultiplier> multipliers;   // [multiplierCount]
};
static_assert(sizeof(ObjectHealthRecord) == 16);

// An attack as object data: its hit volumes, each an amount of damage of a
// type, a push (offset, zero for none), a radius for the area effect with its
// further value, the hit-volume flags, and where it sits: a local offset on a
// bone or marker of the attacker ({kind, index} as an instance reference)
// plus a world offset.
struct ObjectAttackVolumeRecord {
    int32_t amount;          // 0
    float extent;            // 4: the area effect's further value
    int32_t damageType;      // 8
    float offset[3];         // 12: the push, zero for none
    float radius;            // 24: area effect when above 0
    uint8_t flags;           // 28: hit-volume flags
    uint8_t referenceKind;   // 29: 1 a bone, 2 a marker, 0 by the index's sign
    int16_t referenceIndex;  // 30
    float localOffset[3];    // 32: in the reference's frame
    float worldOffset[3];    // 44
};
static_assert(sizeof(ObjectAttackVolumeRecord) == 56);
static_assert(offsetof(ObjectAttackVolumeRecord, flags) == 28 && offsetof(ObjectAttackVolumeRecord, worldOffset) == 44);

struct ObjectAttackRecord {
    uint32_t volumeCount;                              // 0
    qel::Ref32<ObjectAttackVolumeRecord> volumes;      // 4: [volumeCount]
};
static_assert(sizeof(ObjectAttackRecord) == 8);

// A model whose header has kObjectModelFlagMarkup carries its markup table
// after its bone and strand tables (at byte 16 without either): the markup
// records an instance of the object owns while it lives, laid out as the
// level's markup records (data/stream/level_record.h, 144 bytes each) with
// their polylines inside the object's section.
inline constexpr uint32_t kObjectModelFlagMarkup = 0x4000;
inline constexpr uint32_t kObjectModelMarkupRecordSize = 144;
struct ObjectModelMarkupTable {
    uint32_t recordCount;
    qel::Ref32<uint8_t> records;   // [recordCount] x kObjectModelMarkupRecordSize
};
static_assert(sizeof(ObjectModelMarkupTable) == 8);

inline uint32_t ObjectModel_MarkupTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_StrandTableOffset(model) +
           ((model->flags & kObjectModelFlagClothStrands) ? sizeof(ObjectModelStrandTable) : 0);
}
// The markup table of a model, or null when it has none.
inline const ObjectModelMarkupTable* ObjectModel_GetMarkup(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagMarkup) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelMarkupTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_MarkupTableOffset(model));
}

// A model whose header has kObjectModelFlagSegments carries its segment table
// after its bone, strand and markup tables: each bone's parent and rest offset
// from it, the rest pose its instances' secondary bone motion starts from
// when no drawn model gives one. Parents at or past their own bone (and bones
// past the table) hang on the root, at no offset.
inline constexpr uint32_t kObjectModelFlagSegments = 0x8000;
struct ObjectModelSegment {
    int16_t parent;              // -1: the root
    uint16_t pad;
    float offset[3];
};
static_assert(sizeof(ObjectModelSegment) == 16);
struct ObjectModelSegmentTable {
    uint32_t segmentCount;
    qel::Ref32<ObjectModelSegment> segments;   // [segmentCount]
};
static_assert(sizeof(ObjectModelSegmentTable) == 8);

inline uint32_t ObjectModel_SegmentTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_MarkupTableOffset(model) +
           ((model->flags & kObjectModelFlagMarkup) ? sizeof(ObjectModelMarkupTable) : 0);
}
// The segment table of a model, or null when it has none.
inline const ObjectModelSegmentTable* ObjectModel_GetSegments(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagSegments) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelSegmentTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                             ObjectModel_SegmentTableOffset(model));
}

// ---- Model collision primitives ------------------------------------------------
// A model whose header has kObjectModelFlagPrimitives carries its collision
// primitive list after its bone, strand, markup and segment tables: the
// entries its placed instances make their static collision geometries from,
// each naming its kind, the skeleton segment it follows and its kind's record.
// Records (and a shape's node tree) are checked against the object's data
// where they are used: an entry whose record lies outside is skipped.
inline constexpr uint32_t kObjectModelFlagPrimitives = 0x10000;
inline constexpr uint8_t kObjectPrimitiveSphere = 1;
inline constexpr uint8_t kObjectPrimitiveBox = 5;
inline constexpr uint8_t kObjectPrimitiveCapsule = 10;
inline constexpr uint8_t kObjectPrimitiveShape = 13;
// Flag bit of a primitive made also when only flagged primitives are asked for.
inline constexpr int16_t kObjectPrimitiveFlagged = 0x100;
// A material that makes no geometry of a sphere.
inline constexpr uint8_t kObjectPrimitiveNoGeometry = 2;

struct ObjectPrimitiveEntry {
    uint16_t reserved;
    uint8_t kind;
    uint8_t segment;
    qel::Ref32<uint8_t> record;
};
static_assert(sizeof(ObjectPrimitiveEntry) == 8);

struct ObjectModelPrimitiveList {
    qel::Ref32<ObjectPrimitiveEntry> entries;   // [count]
    int32_t count;
};
static_assert(sizeof(ObjectModelPrimitiveList) == 8);

// Kind 1: a sphere in whole units of the model's frame.
struct ObjectSpherePrimitive {
    int16_t flags;        // 0
    uint8_t material;     // 2
    uint8_t pad3;
    uint16_t pad4;
    uint16_t radius;      // 6
    int16_t x, y, z;      // 8, 10, 12
    uint16_t pad14;
};
static_assert(sizeof(ObjectSpherePrimitive) == 16);
static_assert(offsetof(ObjectSpherePrimitive, radius) == 6);
static_assert(offsetof(ObjectSpherePrimitive, x) == 8);

// Kind 5 is ObjectBoxRecord. Kind 10: a capsule.
struct ObjectCapsulePrimitive {
    float position[4];     // 0
    float orientation[4];  // 16
    int16_t flags;         // 32
    uint8_t material;      // 34
    uint8_t pad35;
    uint16_t pad36;
    uint16_t radius;       // 38
    uint16_t length;       // 40
    uint16_t pad42;
};
static_assert(sizeof(ObjectCapsulePrimitive) == 44);
static_assert(offsetof(ObjectCapsulePrimitive, radius) == 38);
static_assert(offsetof(ObjectCapsulePrimitive, length) == 40);

struct ShapeNodeRecord;
// Kind 13: a convex shape built from its node tree.
struct ObjectShapePrimitive {
    float position[4];     // 0
    float orientation[4];  // 16
    uint8_t bytes32[52];
    int16_t flags;         // 84
    uint8_t material;      // 86
    uint8_t bytes87[21];
    qel::Ref32<ShapeNodeRecord> shape;   // 108: the tree's root node
};
static_assert(sizeof(ObjectShapePrimitive) == 112);
static_assert(offsetof(ObjectShapePrimitive, flags) == 84);
static_assert(offsetof(ObjectShapePrimitive, shape) == 108);

inline uint32_t ObjectModel_PrimitiveListOffset(const ObjectModelHeader* model) {
    return ObjectModel_SegmentTableOffset(model) +
           ((model->flags & kObjectModelFlagSegments) ? sizeof(ObjectModelSegmentTable) : 0);
}
// The primitive list of a model, or null when it has none.
inline const ObjectModelPrimitiveList* ObjectModel_GetPrimitives(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagPrimitives) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelPrimitiveList*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_PrimitiveListOffset(model));
}

// ---- Model joint markers -------------------------------------------------------
// A model whose header has kObjectModelFlagJointMarkers carries, after its
// primitive list, the markers physics joints between its instance and the
// objects hung on it are placed by: each a position and rotation in the
// model's frame and the kind of joint made there.
inline constexpr uint32_t kObjectModelFlagJointMarkers = 0x20000;

struct ObjectJointMarker {
    float position[4];     // 0
    float rotation[4];     // 16: angles in radians, and a spare
    uint32_t kind;         // 32: 0-9 (an articulated object's joint records: 0-11)
    int32_t firstPiece;    // 36: an articulated object's piece index; -1 the world
    int32_t secondPiece;   // 40
    uint32_t pad;
};
static_assert(sizeof(ObjectJointMarker) == 48);
static_assert(offsetof(ObjectJointMarker, kind) == 32);

struct ObjectModelJointMarkerTable {
    uint32_t count;
    qel::Ref32<ObjectJointMarker> markers;   // [count]
};
static_assert(sizeof(ObjectModelJointMarkerTable) == 8);

inline uint32_t ObjectModel_JointMarkerTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_PrimitiveListOffset(model) +
           ((model->flags & kObjectModelFlagPrimitives) ? sizeof(ObjectModelPrimitiveList) : 0);
}
// The joint marker table of a model, or null when it has none.
inline const ObjectModelJointMarkerTable* ObjectModel_GetJointMarkers(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagJointMarkers) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelJointMarkerTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                                 ObjectModel_JointMarkerTableOffset(model));
}

// ---- Model blend matrices ------------------------------------------------------
// A model whose header has kObjectModelFlagBlendMatrices carries, after its
// joint marker table, the extra matrices its instances keep behind the
// segment matrices: each a blend of two segments' matrices by a weight, moved
// by the weight times an offset in the first segment's frame (a twist bone
// between an upper and a lower arm, say). An entry naming a segment the model
// does not have is skipped where the matrices are built.
inline constexpr uint32_t kObjectModelFlagBlendMatrices = 0x40000;

struct ObjectModelBlendMatrix {
    int16_t first;         // 0: segment blended from (and whose frame the offset is in)
    int16_t second;        // 2: segment blended toward
    float weight;          // 4: 0 = the first segment, 1 = the second
    float offset[3];       // 8: in the first segment's frame
};
static_assert(sizeof(ObjectModelBlendMatrix) == 20);
static_assert(offsetof(ObjectModelBlendMatrix, weight) == 4 && offsetof(ObjectModelBlendMatrix, offset) == 8);

struct ObjectModelBlendTable {
    uint32_t count;
    qel::Ref32<ObjectModelBlendMatrix> entries;   // [count]
};
static_assert(sizeof(ObjectModelBlendTable) == 8);

inline uint32_t ObjectModel_BlendTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_JointMarkerTableOffset(model) +
           ((model->flags & kObjectModelFlagJointMarkers) ? sizeof(ObjectModelJointMarkerTable) : 0);
}
// The blend matrix table of a model, or null when it has none.
inline const ObjectModelBlendTable* ObjectModel_GetBlendMatrices(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagBlendMatrices) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelBlendTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_BlendTableOffset(model));
}

// ---- Model render data ---------------------------------------------------------
// A model whose header has kObjectModelFlagRender carries, after its blend
// matrix table, what its instances' drawables draw: the render model (a
// render resource of the object's file, by id), its bounding radius and its
// drawn bones. Bone parents lie below their own index and there are at most
// kObjectRenderMaxBones: the skinning keeps one bind position per bone.
inline constexpr uint32_t kObjectModelFlagRender = 0x80000;
inline constexpr uint32_t kObjectRenderMaxBones = 256;

// The geometry a drawn bone carries: five counts (the words between are not
// read here); any non-zero count means the bone draws something.
struct ObjectBoneGeometry {
    uint32_t words[10];          // counts at 0, 8, 16, 24 and 32
};
static_assert(sizeof(ObjectBoneGeometry) == 40);

struct ObjectRenderBone {
    float boxMin[4];             // 0: x, y, z; the fourth is the box size (0 or less: no box)
    float boxMax[4];             // 16
    float pivot[4];              // 32: bind position relative to the parent
    uint8_t reserved[8];         // 48
    int32_t parent;              // 56: negative for the root
    qel::Ref32<ObjectBoneGeometry> geometry;   // 60: 0 = none
};
static_assert(sizeof(ObjectRenderBone) == 64);
static_assert(offsetof(ObjectRenderBone, pivot) == 32);
static_assert(offsetof(ObjectRenderBone, parent) == 56);
static_assert(offsetof(ObjectRenderBone, geometry) == 60);

struct ObjectModelRenderTable {
    uint32_t renderModelId;      // 0: render resource id (0 = none)
    float boundingRadius;        // 4
    uint32_t boneCount;          // 8
    qel::Ref32<ObjectRenderBone> bones;   // 12: [boneCount]
};
static_assert(sizeof(ObjectModelRenderTable) == 16);

inline uint32_t ObjectModel_RenderTableOffset(const ObjectModelHeader* model) {
    return ObjectModel_BlendTableOffset(model) +
           ((model->flags & kObjectModelFlagBlendMatrices) ? sizeof(ObjectModelBlendTable) : 0);
}
// The render table of a model, or null when it has none.
inline const ObjectModelRenderTable* ObjectModel_GetRender(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagRender) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelRenderTable*>(reinterpret_cast<const uint8_t*>(model) +
                                                            ObjectModel_RenderTableOffset(model));
}

// ---- Model texture frames ------------------------------------------------------
// A model whose header has kObjectModelFlagTextureFrames carries, after its
// render table, its animated texture list: the texture ids (render resources
// of the object's file) of its frames in order. The default effect object
// lends frames of its model 0 to the effects that name no texture.
inline constexpr uint32_t kObjectModelFlagTextureFrames = 0x100000;

struct ObjectModelTextureFrames {
    uint32_t count;
    qel::Ref32<uint32_t> ids;    // [count]
};
static_assert(sizeof(ObjectModelTextureFrames) == 8);
static_assert(offsetof(ObjectModelTextureFrames, ids) == 4);

inline uint32_t ObjectModel_TextureFramesOffset(const ObjectModelHeader* model) {
    return ObjectModel_RenderTableOffset(model) +
           ((model->flags & kObjectModelFlagRender) ? sizeof(ObjectModelRenderTable) : 0);
}
// The animated texture list of a model, or null when it has none.
inline const ObjectModelTextureFrames* ObjectModel_GetTextureFrames(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagTextureFrames) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelTextureFrames*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_TextureFramesOffset(model));
}

// ---- Model target points -------------------------------------------------------
// A model whose header has kObjectModelFlagTargetPoints carries, after its
// texture frame list, its target points: the places on its bones that the
// players' point lists offer as targets. The flags say which lists take a
// point (kTargetPoint...); the value names the point to whoever targets it.
inline constexpr uint32_t kObjectModelFlagTargetPoints = 0x200000;
inline constexpr int16_t kTargetPointGeneral = 0x1;   // the aim, throw and interaction lists
inline constexpr int16_t kTargetPointList1 = 0x4;
inline constexpr int16_t kTargetPointList2 = 0x8;
inline constexpr int16_t kTargetPointList3 = 0x40;

struct ObjectTargetPoint {
    int16_t bone;                // 0
    int16_t flags;               // 2: kTargetPoint...
    float offset[3];             // 4: in the bone's frame
    uint8_t bytes16[12];
    int32_t value;               // 28
};
static_assert(sizeof(ObjectTargetPoint) == 32);
static_assert(offsetof(ObjectTargetPoint, flags) == 2 && offsetof(ObjectTargetPoint, value) == 28);

struct ObjectModelTargetPoints {
    uint32_t count;
    qel::Ref32<ObjectTargetPoint> points;   // [count]
};
static_assert(sizeof(ObjectModelTargetPoints) == 8);

inline uint32_t ObjectModel_TargetPointsOffset(const ObjectModelHeader* model) {
    return ObjectModel_TextureFramesOffset(model) +
           ((model->flags & kObjectModelFlagTextureFrames) ? sizeof(ObjectModelTextureFrames) : 0);
}
// The target point table of a model, or null when it has none.
inline const ObjectModelTargetPoints* ObjectModel_GetTargetPoints(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagTargetPoints) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelTargetPoints*>(reinterpret_cast<const uint8_t*>(model) +
                                                             ObjectModel_TargetPointsOffset(model));
}

// ---- Model vertex data -----------------------------------------------------------
// A model whose header has kObjectModelFlagVertexData carries, after its
// target points, the vertex data the effects that work on its vertices read
// (model spreads, the global vertex blend): vertex records {int16 x, y, z,
// spare, segment} in model units (times the scale per axis), triangle
// records {uint16 a, b, c, runs} whose runs word gives, per corner, how many
// consecutive vertex bytes (copies of that corner) change together: bits 0-4
// of a, 5-9 of b, 10-15 of c; and the triangles a spread takes per frame
// when its row names none. Corners past the vertex count are skipped where
// they are read.
inline constexpr uint32_t kObjectModelFlagVertexData = 0x400000;

struct ObjectModelVertex {
    int16_t x, y, z, spare, segment;
};
static_assert(sizeof(ObjectModelVertex) == 10);
static_assert(offsetof(ObjectModelVertex, segment) == 8);

struct ObjectModelTriangle {
    uint16_t a, b, c, runs;
};
static_assert(sizeof(ObjectModelTriangle) == 8);
static_assert(offsetof(ObjectModelTriangle, runs) == 6);

struct ObjectModelVertexData {
    uint32_t vertexCount;                          // 0
    qel::Ref32<ObjectModelVertex> vertices;        // 4: [vertexCount]
    uint32_t triangleCount;                        // 8
    qel::Ref32<ObjectModelTriangle> triangles;     // 12: [triangleCount]
    float scale[3];                                // 16: x, y, z
    int16_t trianglesPerFrame;                     // 28: 0 or less: 1
    uint16_t pad30;
};
static_assert(sizeof(ObjectModelVertexData) == 32);
static_assert(offsetof(ObjectModelVertexData, scale) == 16 && offsetof(ObjectModelVertexData, trianglesPerFrame) == 28);

inline uint32_t ObjectModel_VertexDataOffset(const ObjectModelHeader* model) {
    return ObjectModel_TargetPointsOffset(model) +
           ((model->flags & kObjectModelFlagTargetPoints) ? sizeof(ObjectModelTargetPoints) : 0);
}
// The vertex data of a model, or null when it has none.
inline const ObjectModelVertexData* ObjectModel_GetVertexData(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagVertexData) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelVertexData*>(reinterpret_cast<const uint8_t*>(model) +
                                                           ObjectModel_VertexDataOffset(model));
}

// ---- Model spring entries ----------------------------------------------------------
// A model whose header has kObjectModelFlagSpringEntries carries, after its
// vertex data, the spring entries of its bones that swing on springs (the
// spring-bone objects match them to their spring definitions by the bone
// byte): the rest point's offset (scaled by the global spring scale and
// carried by the bone's matrix) and base, two mass terms and the weights an
// impulse is taken with per axis.
inline constexpr uint32_t kObjectModelFlagSpringEntries = 0x800000;

struct SpringModelEntry {
    uint8_t bone;                // 0
    uint8_t pad1[3];
    float offset[3];             // 4
    float base[3];               // 16
    float mass[2];               // 28
    float axisWeights[3];        // 36
};
static_assert(sizeof(SpringModelEntry) == 48);
static_assert(offsetof(SpringModelEntry, offset) == 4 && offsetof(SpringModelEntry, base) == 16 &&
              offsetof(SpringModelEntry, mass) == 28 && offsetof(SpringModelEntry, axisWeights) == 36);

struct ObjectModelSpringEntries {
    uint32_t count;
    qel::Ref32<SpringModelEntry> entries;   // [count]
};
static_assert(sizeof(ObjectModelSpringEntries) == 8);

inline uint32_t ObjectModel_SpringEntriesOffset(const ObjectModelHeader* model) {
    return ObjectModel_VertexDataOffset(model) +
           ((model->flags & kObjectModelFlagVertexData) ? sizeof(ObjectModelVertexData) : 0);
}
// The spring entry table of a model, or null when it has none.
inline const ObjectModelSpringEntries* ObjectModel_GetSpringEntries(const ObjectModelHeader* model) {
    if (model == nullptr || (model->flags & kObjectModelFlagSpringEntries) == 0) return nullptr;
    return reinterpret_cast<const ObjectModelSpringEntries*>(reinterpret_cast<const uint8_t*>(model) +
                                                              ObjectModel_SpringEntriesOffset(model));
}

// ---- The definition ---------------------------------------------------------

struct PointConstraintSet;

struct ObjectDefinition {
    qel::Ref32<ObjectDefinitionBlock> block;                 // 0
    qel::Ref32<ObjectFamilyHeader> familyData;               // 4: 0 = no family
    qel::Ref32<qel::Ref32<ObjectModelHeader>> models;        // 8: [modelCount]; a 0 slot takes the default model
    int16_t modelCount;                                      // 12
    int16_t animCount;                                       // 14
    qel::Ref32<ObjectAnimEntry> anims;                       // 16: [animCount]
    uint32_t remapCount;                                     // 20
    qel::Ref32<ObjectAnimRemapList> remaps;                  // 24: [remapCount]
    qel::Ref32<void> ownTables;                              // 28: the object's own tables (data banks); not read on load
    uint32_t sharedRefCount;                                 // 32
    qel::Ref32<int16_t> sharedRefs;                          // 36: ids; the loader writes table rows
    qel::Ref32<uint16_t> events;                             // 40: ended by kObjectEventEnd
    qel::Ref32<uint16_t> dependencies;                       // 44: object ids ended by 0
    float scaleValues[2];                                    // 48: whole numbers at run time
    uint8_t options[3];                                      // 56
    uint8_t pad59;
    int16_t value16;                                         // 60
    uint16_t pad62;
    int32_t value32;                                         // 64
    int32_t slot;                                            // 68: -1 = none
    uint32_t secondResourceCount;                            // 72
    qel::Ref32<uint32_t> secondResources;                    // 76: [secondResourceCount]
    uint32_t pairCount;                                      // 80
    qel::Ref32<ObjectPairEntry> pairs;                       // 84: [pairCount]
    uint32_t pointSetCount;                                  // 88
    qel::Ref32<PointConstraintSet> pointSets;                // 92: [pointSetCount]
    ObjectIdRecordTable idTables[kObjectFixedIdTables];      // 96
    uint32_t idRecord46Count;                                // 144
    qel::Ref32<ObjectIdRecord46> idRecords46;                // 148
    uint32_t idListCount;                                    // 152
    qel::Ref32<ObjectIdList> idLists;                        // 156
    qel::Ref32<uint16_t> spawnIds;                           // 160: allowed spawn objects, ended by 0
};
static_assert(sizeof(ObjectDefinition) == 164);
static_assert(offsetof(ObjectDefinition, familyData) == 4);
static_assert(offsetof(ObjectDefinition, modelCount) == 12);
static_assert(offsetof(ObjectDefinition, ownTables) == 28);
static_assert(offsetof(ObjectDefinition, events) == 40);
static_assert(offsetof(ObjectDefinition, scaleValues) == 48);
static_assert(offsetof(ObjectDefinition, slot) == 68);
static_assert(offsetof(ObjectDefinition, pointSets) == 92);
static_assert(offsetof(ObjectDefinition, idTables) == 96);
static_assert(offsetof(ObjectDefinition, idLists) == 156);

// ---- Point-mass secondary motion --------------------------------------------
// Point-constraint sets: parts of the object simulated as points on distance
// constraints, pinned to bones of its first model (bound when the object loads).

struct PointConstraintPoint {
    int16_t bone;                // negative -v: virtual segment v of the model
    int16_t field2;              // kept as read
    int32_t field3;              // kept as read
    float offset[3];             // from the bone, in its frame
};
static_assert(sizeof(PointConstraintPoint) == 20);
static_assert(offsetof(PointConstraintPoint, offset) == 8);

// Per-point runtime record; binding clears its state.
struct PointConstraintRuntime {
    uint32_t words[2];
    float state[6];
};
static_assert(sizeof(PointConstraintRuntime) == 32);

struct PointConstraint {
    int16_t a;
    int16_t b;
    float lower;                 // distance; negative: the rest length. Squared once bound.
    float upper;
};
static_assert(sizeof(PointConstraint) == 12);

// A segment cast against the world from `first` to `second` each step.
struct PointConstraintCheck {
    int16_t first;
    int16_t second;
};
static_assert(sizeof(PointConstraintCheck) == 4);

// Orientation of a bone from simulated points (see PointMassSet::WriteBack).
struct PointConstraintRule {
    int16_t bone;
    uint8_t kind;                // 0 to 8
    uint8_t flags;               // bits 0-2 clamp the x, y, z angle relative to the parent
    int16_t points[4];           // direction points (kinds 3-5 use the first two)
    int16_t positionPoint;       // the bone's translation; -1: rest offset from the parent
    uint16_t order;              // Euler order of the clamp
    float lower[3];
    float upper[3];
};
static_assert(sizeof(PointConstraintRule) == 40);
static_assert(offsetof(PointConstraintRule, lower) == 16);

struct PointConstraintSet {
    uint16_t pointCount;
    uint16_t runtimeCount;
    uint16_t constraintCount;
    uint16_t checkCount;
    uint16_t ruleCount;
    uint16_t pad;
    qel::Ref32<PointConstraintPoint> points;
    qel::Ref32<PointConstraintRuntime> runtime;
    qel::Ref32<PointConstraint> constraints;
    qel::Ref32<PointConstraintCheck> checks;
    qel::Ref32<PointConstraintRule> rules;
};
static_assert(sizeof(PointConstraintSet) == 32);
static_assert(offsetof(PointConstraintSet, points) == 12);

// ---- Sway-bone family data --------------------------------------------------

// One bone's spring (18 floats; the others are the family's own).
struct SwayBoneParams {
    float reserved0[2];
    float mass;                  // m
    float gain1;                 // G1: displacement gain of the output
    float gain2;                 // G2: squared-displacement gain of the output
    float frequency;             // natural frequency w, radians per second
    float damping;               // damping ratio z
    float reserved7[3];
    float fieldScale;            // vector-field force scale
    float reserved11;
    float gustRate;              // gust phase per thirtieth of a second
    float gustStrength;
    float reserved14[2];
    float swingLimit;            // past it the instance runs event 13
    float reserved17;
};
static_assert(sizeof(SwayBoneParams) == 72);
static_assert(offsetof(SwayBoneParams, mass) == 8);
static_assert(offsetof(SwayBoneParams, frequency) == 20);
static_assert(offsetof(SwayBoneParams, fieldScale) == 40);
static_assert(offsetof(SwayBoneParams, gustRate) == 48);
static_assert(offsetof(SwayBoneParams, swingLimit) == 64);

// The sway-bone component's record (read only).
struct SwayBonesObjectData {
    uint8_t sphereWanted;
    uint8_t pad[3];
    float updateThreshold;       // updates run while this is 0 or more (or the instance has flag 0x80)
    int32_t soundId;
    qel::Ref32<const SwayBoneParams> params;   // [boneCount]
    uint32_t boneCount;
};
static_assert(sizeof(SwayBonesObjectData) == 20);
static_assert(offsetof(SwayBonesObjectData, params) == 12);

// ---- Ambience family data ---------------------------------------------------
// An ambience object (the level names one; "rainfx" is the default) carries the
// settings of the ambience light and the weather as its family data.

inline constexpr uint16_t kObjectFamilyAmbience = 42;

struct AmbienceRecord {
    uint8_t flags;               // kAmbienceLightEnabled, kAmbienceSecondFlag
    uint8_t placement;           // bit 0: light mode 7, else 3
    uint16_t pad;
    uint32_t colour;             // red bits 0-7, green 8-15, blue 16-23
    uint32_t lightItemId;        // data-table id of a light item (sub-type 17); 0 none
    float intensity;
    float radius;
    float extra;                 // kept with the light for the view code
    float distance;              // horizontal distance of the light from the instance
    float height;                // height of the light above the instance
    float fallFactor;            // streak drift from the wind regions
    float fadeInRate;            // streak fade-in per frame (x 4096 x frame time)
    float depthLifeFactor;       // streak life lost per depth unit
    int16_t flashPatterns[32];   // flash intensities x 4096; -1 ends a pattern
};
static_assert(sizeof(AmbienceRecord) == 108);
static_assert(offsetof(AmbienceRecord, colour) == 4);
static_assert(offsetof(AmbienceRecord, intensity) == 12);
static_assert(offsetof(AmbienceRecord, fallFactor) == 32);
static_assert(offsetof(AmbienceRecord, flashPatterns) == 44);
inline constexpr int32_t kFlashPatternEntries = 32;
inline constexpr uint8_t kAmbienceLightEnabled = 0x2;
inline constexpr uint8_t kAmbienceSecondFlag = 0x4;

struct AmbienceFamilyData {
    ObjectFamilyHeader header;   // familyId kObjectFamilyAmbience
    AmbienceRecord settings;
};
static_assert(sizeof(AmbienceFamilyData) == 116);
static_assert(offsetof(AmbienceFamilyData, settings) == 8);

// ---- Personal-light family data ----------------------------------------------
inline constexpr uint16_t kObjectFamilyPersonalLight = 43;
// A move between the light's modes: the animation it plays (-1: none) and the
// value it leaves in the instance's family data.
struct PersonalLightTransition {
    int32_t value;
    int32_t animation;
};
static_assert(sizeof(PersonalLightTransition) == 8);
// Transition slots: 0 to 1, 0 to another, 1 to 0, 1 to another, 2 to 0, 2 to another.
inline constexpr int32_t kPersonalLightTransitions = 6;
struct PersonalLightFamilyRecord {
    ObjectFamilyHeader header;   // familyId kObjectFamilyPersonalLight
    int16_t fadeOutFrames;       // 8
    int16_t fadeInFrames;        // 10
    int16_t duration;            // 12: on-time in frames; -1 unlimited
    int16_t pad14;
    uint32_t holderWord;         // 16: handed to the holder message
    PersonalLightTransition transitions[kPersonalLightTransitions];   // 20
};
static_assert(sizeof(PersonalLightFamilyRecord) == 68);
static_assert(offsetof(PersonalLightFamilyRecord, transitions) == 20);

// The ambience settings of a loaded definition, or null when its family data is
// not an ambience record. The definition must have passed ObjectDefinition_Check.
const AmbienceRecord* ObjectDefinition_GetAmbience(const ObjectDefinition* def);


// ---- Effect tables ------------------------------------------------------------
// The rows an object's effect instructions create effects from, and those
// instructions. The block's counts bound only the instruction map, the
// emitter rows and the vector-field rows; the other tables are indexed without
// a bound, so a reader takes their row only while its bytes lie inside the
// data that holds the block (else the row is missing).

// One effect instruction (in event lists, effect values and timelines).
// Ops 50 and 52 read 32 bits at offset 4 (op 50 at 2 .. 5, see its reader);
// op 13 names its effect by a Ref32 at offset 4.
struct FxEffectInstruction {
    uint16_t op;                 // 0: 1 to 52
    uint16_t a1;                 // 2
    uint16_t a2;                 // 4
    uint16_t a3;                 // 6
    uint32_t a4;                 // 8: float or integer by op
    float a5;                    // 12
};
static_assert(sizeof(FxEffectInstruction) == 16);
static_assert(offsetof(FxEffectInstruction, a4) == 8 && offsetof(FxEffectInstruction, a5) == 12);

// An instruction-map entry (op 47): the key, the kind of table (0 emitter,
// 1 trail, 2 glow, 3 beam, 4 ring, 5 pulse, 6 light, 7 instance fade,
// 8 model spread; 255 none) and the row.
struct FxInstructionMapEntry {
    uint8_t key;
    uint8_t kind;
    uint8_t row;
    uint8_t spare;
};
static_assert(sizeof(FxInstructionMapEntry) == 4);
inline constexpr uint8_t kFxMapKindNone = 255;

// Row sizes of the tables whose rows other kinds read.
inline constexpr uint32_t kFxTrailRowSize = 44;
inline constexpr uint32_t kFxGlowRowSize = 88;
inline constexpr uint32_t kFxBeamRowSize = 184;
inline constexpr uint32_t kFxRingRowSize = 100;
inline constexpr uint32_t kFxPulseRowSize = 40;
inline constexpr uint32_t kFxLightRowSize = 36;
inline constexpr uint32_t kFxFadeRowSize = 12;
inline constexpr uint32_t kFxSpreadRowSize = 60;
inline constexpr uint32_t kFxFieldRowSize = 16;

// A spread row (model spreads): a change that creeps over the owner's model
// from vertex to vertex, with two point buffers left behind.
struct FxSpreadRow {
    uint8_t decrement;           // 0: level taken off per half-tick
    uint8_t startValue;          // 1: the start vertex's value; also an active triangle's threshold
    int8_t pointsPerPass;        // 2: positive: points per triangle; negative n: a 1 in 4096 / -n chance
    uint8_t frontPoints;         // 3: bit 0: points along the change front
    uint32_t textures[2];        // 4: point buffers A and B (0: default effect frames 0 and 5)
    uint32_t drawWords[2];       // 12
    uint8_t tint[3];             // 20: given to the owner
    uint8_t pad23;
    int16_t sizes[2];            // 24
    int16_t driftA[3];           // 28
    int16_t fadeA;               // 34: fade step 255 / fade (not 0)
    int16_t driftB[3];           // 36
    int16_t fadeB;               // 42
    uint8_t blendCodes[2];       // 44
    int16_t trianglesPerFrame;   // 46: 0 = the model's default
    int16_t startVertex;         // 48: -127 random, -n nearest to marker n, else first of segment n
    uint8_t pad50;
    uint8_t spreadType;          // 51
    uint8_t effectId;            // 52
    uint8_t endBits[4];          // 53: model-part bits + 1 set at the end; 255 none
    uint8_t pad57[3];
};
static_assert(sizeof(FxSpreadRow) == kFxSpreadRowSize);
static_assert(offsetof(FxSpreadRow, textures) == 4 && offsetof(FxSpreadRow, drawWords) == 12);
static_assert(offsetof(FxSpreadRow, tint) == 20 && offsetof(FxSpreadRow, sizes) == 24);
static_assert(offsetof(FxSpreadRow, driftA) == 28 && offsetof(FxSpreadRow, fadeA) == 34);
static_assert(offsetof(FxSpreadRow, driftB) == 36 && offsetof(FxSpreadRow, fadeB) == 42);
static_assert(offsetof(FxSpreadRow, blendCodes) == 44 && offsetof(FxSpreadRow, trianglesPerFrame) == 46);
static_assert(offsetof(FxSpreadRow, startVertex) == 48 && offsetof(FxSpreadRow, spreadType) == 51);
static_assert(offsetof(FxSpreadRow, effectId) == 52 && offsetof(FxSpreadRow, endBits) == 53);

// A light row: a dynamic light on the instance, or a light effect that sits
// where a ray from a segment meets the world.
struct FxLightRow {
    uint8_t type;                // 0: 0 a ray along the segment, 1 a ray from segment to second segment
    uint8_t optionsHigh;         // 1: bits 8-15 of the dynamic light's options
    int16_t rayLength;           // 2: type 0; 0 with type 0: a plain light, no effect
    int8_t priority;             // 4
    uint8_t optionsLow;          // 5: bits 0-7 of the options; a plain light's bits 1, 2, 0 set mask A bits 8, 4, 1
    int16_t segment;             // 6: the ray's start (-127 the instance position)
    int16_t secondSegment;       // 8: type 1's ray end
    uint8_t nearColour[3];       // 10: red, green, blue
    uint8_t narrowMask;          // 13: bit 0 the ray meets only the narrow collision mask
    uint8_t farColour[3];        // 14
    uint8_t flags;               // 17: kFxRowEnabled
    uint16_t nearRadius;         // 18
    uint16_t farRadius;          // 20
    int16_t life;                // 22: ticks, -1 endless
    int16_t fadeIn;              // 24: ticks
    int16_t fadeOut;             // 26: ticks
    int8_t effectId;             // 28
    uint8_t reserved29[3];
    uint32_t lightItemId;        // 32: the light item, 0 the default light
};
static_assert(sizeof(FxLightRow) == kFxLightRowSize);
static_assert(offsetof(FxLightRow, segment) == 6 && offsetof(FxLightRow, nearColour) == 10);
static_assert(offsetof(FxLightRow, farColour) == 14 && offsetof(FxLightRow, nearRadius) == 18);
static_assert(offsetof(FxLightRow, life) == 22 && offsetof(FxLightRow, effectId) == 28);
static_assert(offsetof(FxLightRow, lightItemId) == 32);

// A vector-field row: a timed region of the vector-field set around the owner.
struct FxFieldRow {
    uint32_t reserved0[2];
    qel::Ref32<qel::VectorFieldDef> region;   // 8: 0 refused
    qel::Ref32<uint8_t> settings;        // 12: the 16-bit word at 28 is the duration in ticks
};
static_assert(sizeof(FxFieldRow) == kFxFieldRowSize);
static_assert(offsetof(FxFieldRow, region) == 8 && offsetof(FxFieldRow, settings) == 12);
inline constexpr uint32_t kFxFieldDurationAt = 28;

// A glow row: a camera-facing sprite on a bone or marker of the instance, or
// streaks between anchors. Its lists lie in the same data and carry their own
// counts: colours {int32 count, count x uint32 (red lowest, alpha highest)},
// textures {int32 count, count x uint32 texture id}.
struct FxGlowRow {
    uint8_t flags;               // 0: kFxRowEnabled, kFxGlow... below
    int8_t creationMode;         // 1: <= 1 one anchor, 2 a streak, 3 or more streaks over that many anchors
    int16_t anchor;              // 2: bone, -key of a marker, -126 the event point
    int16_t secondAnchor;        // 4
    uint16_t pad6;
    qel::Ref32<uint8_t> colours; // 8: 0 = one grey colour
    int8_t effectId;             // 12
    int8_t target;               // 13: 0 the instance; negative link slot 1; 2 query 97; other link slot 2
    int8_t startFrameRange;      // 14: animated textures start on a random frame below it
    int8_t periodJitter;         // 15: the colour period varies by up to this either way
    int16_t colourPeriod;        // 16: ticks per list colour
    int16_t facingRange;         // 18: degrees
    uint16_t width;              // 20
    uint16_t height;             // 22
    int16_t targetWidth;         // 24: the width at the end of the life (negative: no growth)
    int16_t targetHeight;        // 26
    int32_t life;                // 28: ticks, 0 or less endless
    uint16_t fadeIn;             // 32: ticks
    int16_t fadeOut;             // 34: ticks
    int16_t depthBias;           // 36
    uint8_t facingTest;          // 38: 0 none, 4 towards the point, +-1..3 along an anchor axis
    uint8_t pad39;
    int16_t facingFrom;          // 40
    int16_t facingTo;            // 42
    float spinStart;             // 44: degrees
    float spinStartRange;        // 48
    float spinSpeed;             // 52: degrees per tick
    float spinSpeedRange;        // 56
    uint8_t frameTicks;          // 60: half-ticks per texture frame, 0 a random list entry
    uint8_t viewCondition;       // 61: 1 only under water, 2 only above
    uint16_t pad62;
    uint32_t texture;            // 64: texture id, 0 the default glow texture
    qel::Ref32<uint8_t> textures;   // 68: 0 = none
    int16_t offset[3];           // 72: from the anchor, in its space
    uint16_t fadeFar;            // 78
    uint16_t fadeNear;           // 80
    uint8_t reserved82[6];
};
static_assert(sizeof(FxGlowRow) == kFxGlowRowSize);
static_assert(offsetof(FxGlowRow, colours) == 8 && offsetof(FxGlowRow, colourPeriod) == 16);
static_assert(offsetof(FxGlowRow, life) == 28 && offsetof(FxGlowRow, facingFrom) == 40);
static_assert(offsetof(FxGlowRow, spinStart) == 44 && offsetof(FxGlowRow, frameTicks) == 60);
static_assert(offsetof(FxGlowRow, texture) == 64 && offsetof(FxGlowRow, offset) == 72);
static_assert(offsetof(FxGlowRow, fadeFar) == 78 && offsetof(FxGlowRow, fadeNear) == 80);
// FxGlowRow::flags besides kFxRowEnabled.
inline constexpr uint8_t kFxGlowAgeFade = 0x02;
inline constexpr uint8_t kFxGlowNoDepth = 0x04;
inline constexpr uint8_t kFxGlowScreenTilt = 0x08;
inline constexpr uint8_t kFxGlowRandomPhase = 0x10;
inline constexpr uint8_t kFxGlowFixed = 0x20;
inline constexpr uint8_t kFxGlowBlendMask = 0xC0;     // 0x40: the second blend

// A beam row: a ribbon between two anchors of its owner (or of the instance
// its end object names), in segments with waves and jitter. Lists are
// {int32 count, count x uint32 texture id} inside the object's data; the
// default composite textures are texture ids (0 none).
struct FxBeamRow {
    uint8_t colourMode;          // 0: 2 -> 1, 3 -> 2, else 0
    int8_t target;               // 1: as glow rows; 3 link slot 3 of link slot 2
    int16_t life;                // 2: ticks, 0 no beam
    int16_t phase;               // 4: degrees, -1 random
    uint16_t pad6;
    float phaseSpeed;            // 8: degrees per tick
    float endPull;               // 12
    int16_t startOffset[3];      // 16
    int16_t startAnchor;         // 22
    int16_t endOffset[3];        // 24
    uint16_t orientAnchor;       // 30: 0xFF81 none
    int16_t endAnchor;           // 32
    int16_t segments;            // 34
    int16_t outerStartWidth;     // 36
    int16_t innerStartWidth;     // 38
    int16_t waveAmplitude;       // 40
    int16_t jitterAmplitude;     // 42
    uint32_t colours[4];         // 44: inner start, inner end, outer start, outer end
    float scroll[4];             // 60: inner u, inner v, outer u, outer v
    uint8_t flags;               // 76: kFxBeam... below
    int8_t effectId;             // 77
    int8_t pieces;               // 78
    uint8_t pad79;
    uint16_t orientAnchor2;      // 80
    int16_t outerEndWidth;       // 82
    int16_t innerEndWidth;       // 84
    uint16_t fadeIn;             // 86
    uint16_t fadeOut;            // 88
    uint16_t endObjectId;        // 90
    uint8_t pad92;
    int8_t distortion;           // 93
    uint16_t spare94;            // 94: carried, not read
    uint8_t edgeFlags;           // 96
    uint8_t blend;               // 97: low nibble draw options, bit 4 no depth test
    uint16_t pad98;
    uint32_t innerTexture;       // 100: 0 the default beam texture
    uint32_t outerTexture;       // 104
    uint16_t startRadius;        // 108
    uint16_t endRadius;          // 110
    uint32_t innerComposite;     // 112
    uint32_t outerComposite;     // 116
    // 120: inner first, last, middle composite; outer first, last, middle
    // composite; then the same six plain lists.
    qel::Ref32<uint8_t> lists[12];
    uint16_t travelStart;        // 168
    int16_t travelLength;        // 170
    uint8_t globalFade;          // 172: bit 0
    uint8_t pad173[3];
    float angleLimit;            // 176: degrees
    uint8_t reserved180[4];
};
static_assert(sizeof(FxBeamRow) == kFxBeamRowSize);
static_assert(offsetof(FxBeamRow, phaseSpeed) == 8 && offsetof(FxBeamRow, startOffset) == 16);
static_assert(offsetof(FxBeamRow, endAnchor) == 32 && offsetof(FxBeamRow, colours) == 44);
static_assert(offsetof(FxBeamRow, flags) == 76 && offsetof(FxBeamRow, orientAnchor2) == 80);
static_assert(offsetof(FxBeamRow, distortion) == 93 && offsetof(FxBeamRow, innerTexture) == 100);
static_assert(offsetof(FxBeamRow, lists) == 120 && offsetof(FxBeamRow, travelStart) == 168);
static_assert(offsetof(FxBeamRow, angleLimit) == 176);
// FxBeamRow::flags.
inline constexpr uint8_t kFxBeamFreeze = 0x02;
inline constexpr uint8_t kFxBeamAngleFade = 0x04;
inline constexpr uint8_t kFxBeamRandomSeed = 0x08;
inline constexpr uint8_t kFxBeamAlways = 0x10;
inline constexpr uint8_t kFxBeamOuterFollows = 0x20;
inline constexpr uint8_t kFxBeamBlendMask = 0xC0;     // 0x40: the second blend

// A ring row: a flat band of 32 segments around a point of the owner.
struct FxRingRow {
    uint8_t pad0;
    int8_t target;               // 1
    int16_t life;                // 2: updates, -99 endless (no end-radius test)
    int16_t offset[3];           // 4: from the segment, in its frame
    uint8_t depth;               // 10: bit 0 keeps the depth
    uint8_t pad11;
    int16_t orientSegment;       // 12: -127 its own rotation, -126 segment 0
    int16_t segment;             // 14: bone, -126 the event point, -key a marker
    uint16_t startRadius;        // 16
    uint16_t middleOffset;       // 18
    uint16_t outerOffset;        // 20
    uint16_t endRadius;          // 22
    uint16_t firstKey;           // 24
    uint16_t secondKey;          // 26
    uint8_t drawMode;            // 28: 1 -> 2, 4 -> 3, 5 -> 4, else 1
    uint8_t viewCondition;       // 29: low nibble, 1 only under water, 2 only above
    uint16_t radiusSpeed;        // 30: units per tick
    float radiusAccel;           // 32
    uint16_t heights[3];         // 36: inner, middle, outer
    int8_t distortion;           // 42
    uint8_t fixed;               // 43: bit 0
    uint32_t colours[3];         // 44: base, second (0 none), third
    uint8_t flags;               // 56: kFxRowEnabled, bit 1 faces the camera
    int8_t effectId;             // 57
    uint8_t distortionAxes;      // 58: 1 u only, 2 v only, else both
    uint8_t pad59;
    float textureRepeat;         // 60
    float scaleX;                // 64
    float scaleY;                // 68
    uint32_t texture;            // 72: 0 none
    int16_t offsetVelocity[3];   // 76: units per tick
    int16_t middleRate;          // 82
    float rotationSpeed[3];      // 84: / 360 radians per tick
    int16_t outerRate;           // 96
    uint16_t drawDistance;       // 98: 0 none
};
static_assert(sizeof(FxRingRow) == kFxRingRowSize);
static_assert(offsetof(FxRingRow, radiusAccel) == 32 && offsetof(FxRingRow, colours) == 44);
static_assert(offsetof(FxRingRow, textureRepeat) == 60 && offsetof(FxRingRow, offsetVelocity) == 76);
static_assert(offsetof(FxRingRow, rotationSpeed) == 84 && offsetof(FxRingRow, drawDistance) == 98);
inline constexpr uint8_t kFxRingFacing = 0x02;   // FxRingRow::flags

// A pulse row: a timed screen tint, or a screen overlay and a weighted light
// set, faded in, held and faded out.
struct FxPulseRow {
    uint8_t pad0;
    uint8_t flags;               // 1: kFxRowEnabled
    int16_t fadeIn;              // 2: ticks
    uint32_t colour;             // 4: red lowest, alpha highest
    uint8_t pad8;
    int8_t effectId;             // 9
    int16_t fadeOut;             // 10: ticks
    int16_t hold;                // 12: ticks, -1 until finished
    int16_t lightWeight;         // 14: / 128
    uint16_t fadeRadius;         // 16: 0 none
    int16_t cameraFraction;      // 18: / 4096
    uint32_t lightSetId;         // 20: a loaded data id, 0 none
    float screenRadius;          // 24: 0 none
    uint32_t overlayTexture;     // 28: 0 none
    uint8_t overlayBlend;        // 32: bit 0
    uint8_t reserved33[7];
};
static_assert(sizeof(FxPulseRow) == kFxPulseRowSize);
static_assert(offsetof(FxPulseRow, colour) == 4 && offsetof(FxPulseRow, lightSetId) == 20);
static_assert(offsetof(FxPulseRow, overlayTexture) == 28);

// One texture-animation sequence of an emitter row's sequence table: its
// frame ids (frames [firstFrame, firstFrame + frameCount) are played), the
// ticks a frame and bit 0 of flags: play once (else loop).
struct FxFrameSequence {
    qel::Ref32<uint32_t> frames;   // 0: low 16 bits of an entry a frame id
    uint8_t frameCount;            // 4
    uint8_t ticksPerFrame;         // 5
    uint8_t firstFrame;            // 6
    uint8_t flags;                 // 7
};
static_assert(sizeof(FxFrameSequence) == 8 && offsetof(FxFrameSequence, frameCount) == 4);

// An emitter row: what FXInstance::CreateEmitterFromRow makes an emitter
// from. Floats 32-bit, integers little-endian; pct = percent of the
// particle's life. The texture word (272) is an id. Texture animation: 112
// the frame count of the frame list (276), 113 the frame-rate variation,
// 145 the first frame, 146 bit 0 play once and bit 1 blend frames, 176 the
// ticks a frame, 177 the frame interval (every n-th particle is set up, 0 as
// 1), 178 the count of the sequence table (280); the other texture fields
// are not read.
struct FxEmitterRow {
    float key0Size;              // 0
    uint8_t flagsA;              // 4: kFxRowEnabled ...
    uint8_t flagsB;              // 5
    uint8_t type;                // 6: 2 makes a chain emitter
    uint8_t fadeIn;              // 7
    uint8_t fadeOut;             // 8
    uint8_t pad9;
    int16_t segmentA;            // 10
    int16_t segmentB;            // 12
    uint16_t pad14;
    float speedMax;              // 16
    float baseVelocity[3];       // 20
    float velocitySpread[3];     // 32
    float gravity[3];            // 44: per tick squared
    uint32_t key0Colour;         // 56
    uint32_t lastKeyColour;      // 60
    uint8_t modelSlot;           // 64
    uint8_t target;              // 65: target redirection
    uint8_t wobble;              // 66
    uint8_t pad67;
    int16_t emitterLife;         // 68: ticks; -1 endless, 0 burst
    int16_t particleLife;        // 70: ticks
    float rate;                  // 72: particles per tick; negative n: one every n ticks
    float offset[3];             // 76
    uint8_t chainFlags;          // 88
    uint8_t attachFlag;          // 89
    int16_t rotationStart[2];    // 90
    uint16_t pad94;
    float rotationWeights[2];    // 96
    uint8_t shape;               // 104
    uint8_t surfaceModel;        // 105
    uint16_t pad106;
    float speedMin;              // 108
    uint8_t textureFrames;       // 112
    uint8_t frameVariation;      // 113
    int8_t effectId;             // 114
    uint8_t pad115;
    float farLimit;              // 116
    float nearLimit;             // 120
    uint8_t lifeVariation;       // 124
    uint8_t pad125[3];
    float lastKeySize;           // 128: negative keeps the size before
    int16_t lastKeySizeVariation;  // 132
    int16_t key0SizeVariation;   // 134
    uint8_t flagsC;              // 136
    uint8_t flagsD;              // 137
    uint16_t pad138;
    float distanceUnit;          // 140
    uint8_t distanceFloor;       // 144
    uint8_t textureAnim145[2];   // 145
    uint8_t pad147;
    int16_t velocityTarget;      // 148
    int16_t velocitySegment;     // 150
    float pullSpeed;             // 152
    float pullToGravity;         // 156
    float pullRange;             // 160
    float attachScale;           // 164
    int16_t attachSegment;       // 168
    int16_t orientSegment;       // 170
    uint8_t rampInTicks;         // 172
    uint8_t rampOutTicks;        // 173
    int8_t rampInRate;           // 174
    int8_t rampOutRate;          // 175
    uint8_t textureAnim176[3];   // 176
    uint8_t flagsE;              // 179
    uint32_t pad180;
    uint32_t key1Colour;         // 184
    float key1Size;              // 188
    int16_t key1SizeVariation;   // 192
    uint16_t pad194;
    uint32_t key2Colour;         // 196
    float key2Size;              // 200
    int16_t key2SizeVariation;   // 204
    int16_t key1Time;            // 206: pct
    int16_t key2Time;            // 208: pct
    uint16_t pad210;
    float modelRotation[3];      // 212: degrees
    float keyBytesB[4];          // 224
    uint8_t bone;                // 240
    uint8_t counterLimit;        // 241
    uint8_t keyByte;             // 242
    uint8_t linkedRow;           // 243
    int16_t startAngle;          // 244: degrees
    int16_t angleVariation;      // 246: degrees
    float spin[6];               // 248
    uint32_t texture;            // 272
    qel::Ref32<uint32_t> frameList;             // 276: [textureFrames] frame ids
    qel::Ref32<FxFrameSequence> sequenceTable;  // 280: [textureAnim176[2]]
    uint8_t keyBytesA[4];        // 284
    float maxSegmentSpeed;       // 288
    float maxSpeed;              // 292
    float velocityBlend;         // 296
    uint8_t inheritFlag;         // 300
    uint8_t pad301[3];
    float inheritFactor[3];      // 304
    float regionWeight;          // 316
    float modelScales[2];        // 320
    uint8_t actionAnimA;         // 328
    uint8_t actionAnimB;         // 329
    uint16_t actions;            // 330
    uint8_t flagsF;              // 332
    uint8_t pad333[3];
    uint16_t actionDtpA;         // 336
    uint16_t pad338;
    uint16_t actionDtpB;         // 340
    uint16_t pad342;
    float ambientHeight;         // 344
    float ambientScale;          // 348
    uint8_t ambientBlend;        // 352
    uint8_t groundProbe;         // 353
    int16_t particleFlagBits;    // 354
    int16_t textureSettings[2];  // 356
    int16_t distanceRateMode;    // 360
    uint16_t pad362;
    uint32_t textureLists[2];    // 364
    int32_t lightRigKey;         // 372
    uint8_t atlas[4];            // 376: columns, rows, frame count, start frame
    uint32_t pad380;
};
static_assert(sizeof(FxEmitterRow) == 384);
static_assert(offsetof(FxEmitterRow, segmentA) == 10 && offsetof(FxEmitterRow, speedMax) == 16);
static_assert(offsetof(FxEmitterRow, key0Colour) == 56 && offsetof(FxEmitterRow, modelSlot) == 64);
static_assert(offsetof(FxEmitterRow, emitterLife) == 68 && offsetof(FxEmitterRow, rate) == 72);
static_assert(offsetof(FxEmitterRow, chainFlags) == 88 && offsetof(FxEmitterRow, rotationWeights) == 96);
static_assert(offsetof(FxEmitterRow, shape) == 104 && offsetof(FxEmitterRow, speedMin) == 108);
static_assert(offsetof(FxEmitterRow, effectId) == 114 && offsetof(FxEmitterRow, lifeVariation) == 124);
static_assert(offsetof(FxEmitterRow, lastKeySize) == 128 && offsetof(FxEmitterRow, flagsC) == 136);
static_assert(offsetof(FxEmitterRow, distanceUnit) == 140 && offsetof(FxEmitterRow, velocityTarget) == 148);
static_assert(offsetof(FxEmitterRow, pullSpeed) == 152 && offsetof(FxEmitterRow, attachSegment) == 168);
static_assert(offsetof(FxEmitterRow, rampInTicks) == 172 && offsetof(FxEmitterRow, flagsE) == 179);
static_assert(offsetof(FxEmitterRow, key1Colour) == 184 && offsetof(FxEmitterRow, key2Colour) == 196);
static_assert(offsetof(FxEmitterRow, key1Time) == 206 && offsetof(FxEmitterRow, modelRotation) == 212);
static_assert(offsetof(FxEmitterRow, keyBytesB) == 224 && offsetof(FxEmitterRow, bone) == 240);
static_assert(offsetof(FxEmitterRow, startAngle) == 244 && offsetof(FxEmitterRow, spin) == 248);
static_assert(offsetof(FxEmitterRow, texture) == 272 && offsetof(FxEmitterRow, keyBytesA) == 284);
static_assert(offsetof(FxEmitterRow, maxSegmentSpeed) == 288 && offsetof(FxEmitterRow, inheritFlag) == 300);
static_assert(offsetof(FxEmitterRow, inheritFactor) == 304 && offsetof(FxEmitterRow, regionWeight) == 316);
static_assert(offsetof(FxEmitterRow, actionAnimA) == 328 && offsetof(FxEmitterRow, actions) == 330);
static_assert(offsetof(FxEmitterRow, flagsF) == 332 && offsetof(FxEmitterRow, actionDtpA) == 336);
static_assert(offsetof(FxEmitterRow, actionDtpB) == 340 && offsetof(FxEmitterRow, ambientHeight) == 344);
static_assert(offsetof(FxEmitterRow, ambientBlend) == 352 && offsetof(FxEmitterRow, particleFlagBits) == 354);
static_assert(offsetof(FxEmitterRow, distanceRateMode) == 360 && offsetof(FxEmitterRow, textureLists) == 364);
static_assert(offsetof(FxEmitterRow, lightRigKey) == 372 && offsetof(FxEmitterRow, atlas) == 376);
inline constexpr uint8_t kFxRowEnabled = 0x1;   // flagsA bit 0

// The effect-table block.
struct FxEffectTableBlock {
    uint32_t reserved0;                              // 0
    uint16_t mapCount;                               // 4
    uint16_t pad6;
    qel::Ref32<FxInstructionMapEntry> map;           // 8: [mapCount]
    uint16_t emitterCount;                           // 12
    uint16_t pad14;
    qel::Ref32<FxEmitterRow> emitters;               // 16: [emitterCount]
    uint32_t reserved20;
    qel::Ref32<uint8_t> trails;                      // 24: kFxTrailRowSize each
    uint32_t reserved28;
    qel::Ref32<uint8_t> glows;                       // 32: kFxGlowRowSize each
    uint32_t reserved36;
    qel::Ref32<uint8_t> beams;                       // 40: kFxBeamRowSize each
    uint32_t reserved44;
    qel::Ref32<uint8_t> rings;                       // 48: kFxRingRowSize each
    uint32_t reserved52;
    qel::Ref32<uint8_t> pulses;                      // 56: kFxPulseRowSize each
    uint32_t reserved60;
    qel::Ref32<uint8_t> lights;                      // 64: kFxLightRowSize each
    uint32_t reserved68;
    qel::Ref32<uint8_t> fades;                       // 72: kFxFadeRowSize each
    uint32_t reserved76[3];
    qel::Ref32<uint8_t> spreads;                     // 88: kFxSpreadRowSize each
    uint16_t fieldCount;                             // 92
    uint16_t pad94;
    qel::Ref32<uint8_t> fields;                      // 96: [fieldCount] x kFxFieldRowSize
};
static_assert(sizeof(FxEffectTableBlock) == 100);
static_assert(offsetof(FxEffectTableBlock, map) == 8 && offsetof(FxEffectTableBlock, emitters) == 16);
static_assert(offsetof(FxEffectTableBlock, trails) == 24 && offsetof(FxEffectTableBlock, glows) == 32);
static_assert(offsetof(FxEffectTableBlock, beams) == 40 && offsetof(FxEffectTableBlock, rings) == 48);
static_assert(offsetof(FxEffectTableBlock, pulses) == 56 && offsetof(FxEffectTableBlock, lights) == 64);
static_assert(offsetof(FxEffectTableBlock, fades) == 72 && offsetof(FxEffectTableBlock, spreads) == 88);
static_assert(offsetof(FxEffectTableBlock, fieldCount) == 92 && offsetof(FxEffectTableBlock, fields) == 96);

// A loaded effect definition (a data-table item): its own effect tables (0:
// the owner object's) and its timeline's events, in the object event-list
// format ended by kObjectEventEnd (0: none). Both lie inside the item.
struct FxEffectDefinition {
    qel::Ref32<FxEffectTableBlock> table;            // 0
    qel::Ref32<uint16_t> events;                     // 4
};
static_assert(sizeof(FxEffectDefinition) == 8);

// ---- Checks -----------------------------------------------------------------

// Checks a fixed-up definition of `size` bytes at `def` (in the arena): the
// definition itself, every list its counts and references name, the event
// instructions ending with kObjectEventEnd, the dependency and spawn lists ending
// with 0, the remap runs within the first model's animation count, and the
// point-constraint sets' tables, all inside the section, no two of these
// records sharing a byte (the loader writes into some). False with `why` set.
bool ObjectDefinition_Check(const ObjectDefinition* def, uint32_t size, std::string* why);
// A data item of `size` bytes holding a state graph at its start (its
// references resolved), walked as the object check walks an object's graphs:
// every record, count and index inside the item, nesting at most 16 deep.
bool ObjectDefinition_CheckAnimGraph(const void* item, uint32_t size, std::string* why);
// Further checks the game installs for the data of its object classes (the
// player's state graphs, the enemy's component sets); they run last, on a
// definition that passed the rest. Each call adds one (a check installed
// already is kept once, at most four); null removes them all.
using ObjectClassDataCheck = bool (*)(const ObjectDefinition* def, uint32_t size, std::string* why);
void ObjectDefinition_SetClassDataCheck(ObjectClassDataCheck check);

// A trail row: a ribbon of quad particles left behind by two segments of the
// instance (bit 15 of a segment: a marker, number = the negated value).
struct FxTrailRow {
    int8_t effectId;             // 0
    uint8_t flags;               // 1: kFxRowEnabled; value >> 6 (64 or more) the quads' blend mode
    uint8_t reserved2[2];
    uint32_t frameWord;          // 4: the quads' texture-frame word
    int16_t segmentA;            // 8
    int16_t segmentB;            // 10
    uint8_t type;                // 12: 1 a chain through every segment from A to B, else two points
    uint8_t target;              // 13: the redirection byte
    int16_t life;                // 14: ticks (-1 endless, 0 refused)
    int16_t particleLife;        // 16: ticks of each quad (0 refused)
    uint16_t alpha;              // 18: the tail's start alpha at half scale
    uint32_t colourA;            // 20
    uint32_t colourB;            // 24
    int8_t subdivisions;         // 28: at most this many quads a frame along the curve
    uint8_t reserved29[3];
    uint32_t texture;            // 32: 0 the default effect texture
    uint8_t spare;               // 36: kept with the trail
    uint8_t fadeIn;              // 37: ticks
    uint8_t fadeOut;             // 38: ticks
    uint8_t reserved39[5];
};
static_assert(sizeof(FxTrailRow) == kFxTrailRowSize);
static_assert(offsetof(FxTrailRow, frameWord) == 4 && offsetof(FxTrailRow, segmentA) == 8);
static_assert(offsetof(FxTrailRow, type) == 12 && offsetof(FxTrailRow, life) == 14);
static_assert(offsetof(FxTrailRow, alpha) == 18 && offsetof(FxTrailRow, colourA) == 20);
static_assert(offsetof(FxTrailRow, subdivisions) == 28 && offsetof(FxTrailRow, texture) == 32);
static_assert(offsetof(FxTrailRow, spare) == 36 && offsetof(FxTrailRow, fadeOut) == 38);
