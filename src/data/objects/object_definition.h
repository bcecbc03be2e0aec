// The object definition: the data of a section of type 11, one per kind of game
// object, in a resource file named after the object. The demo builder
// (tools/datagen) writes it from this header and the object loader reads it;
// this is the one definition, and the families' data records live here too
// (the model tables, the motion and cloth records and the effect tables in the
// headers included below).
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
#include "data/objects/object_effect_tables.h"
#include "data/objects/object_model.h"
#include "data/objects/object_motion_data.h"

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
