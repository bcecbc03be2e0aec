// Writes object definitions (sections of type 11), the general data bank and
// the other global banks, in the layouts of data/objects/object_definition.h and
// data/objects/general_bank.h.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/anim_request.h"
#include "anim/animation_data.h"
#include "data/objects/engagement_point_data.h"
#include "data/objects/general_bank.h"
#include "datagen/anim_graph_writer.h"
#include "datagen/binding_table_writer.h"
#include "datagen/enemy_data_writer.h"
#include "datagen/player_data_writer.h"
#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/menu_list_bank.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/uber_object_data.h"
#include "data/stream/level_record.h"
#include "datagen/section_layout.h"
#include "physics/shape_node.h"
#include "objects/small/carryable_object.h"
#include "objects/small/checkpoint_family.h"
#include "objects/small/engagement_object.h"
#include "objects/pieced/piece_data.h"
#include "objects/small/rigid_object.h"
#include "objects/vehicle/vehicle_data.h"
#include "objects/vehicle/spline_vehicle.h"

namespace datagen {

// The bones a strand's particles drive: one entry per particle, with its
// triples, neighbour pairs and (mode 1) fitting matrices.
struct ClothBoneEntrySpec {
    ClothBoneEntryRecord record{};   // counts and references are filled in
    std::vector<ClothBoneTripleRecord> triples;
    std::vector<uint16_t> pairs;
    std::vector<ClothBoneFitRecord> fit;   // none or one
};
struct ClothStrandBonesSpec {
    ClothStrandBones record{};
    std::vector<ClothBoneEntrySpec> entries;
};

// A cloth strand of a model: its particles, constraint pairs (two particle
// indices each, flattened), level count and the bones it drives (when given).
struct ClothStrandSpec {
    std::vector<ClothModelParticle> particles;
    std::vector<uint16_t> constraints;
    uint16_t levelCount = 0;
    std::optional<ClothStrandBonesSpec> bones;
};

struct ObjectModelSpec {
    ObjectModelSpec(uint32_t version_ = kObjectModelVersion, uint32_t flags_ = 0, int32_t segmentCount_ = 1,
                    int32_t animCount_ = 0)
        : version(version_), flags(flags_), segmentCount(segmentCount_), animCount(animCount_) {}
    uint32_t version = kObjectModelVersion;
    uint32_t flags = 0;
    int32_t segmentCount = 1;
    int32_t animCount = 0;
    // Markers, spheres (kObjectSphereSize bytes each, cut or zero-filled) and
    // boxes of bone 0: a bone table (one bone) is written when there are any.
    std::vector<ObjectMarkerRecord> markers;
    std::vector<std::vector<uint8_t>> spheres;
    // Box collision primitives of bone 0 (kind 5).
    std::vector<ObjectBoxRecord> boxes;
    // Capsules and meshes of bone 0 (kinds 10 and 13).
    std::vector<ObjectBoneCapsuleRecord> capsules;
    std::vector<ObjectBoneMeshRecord> meshes;
    // Per mesh (when given): its shape-node tree, root first, whose left and
    // right words hold node indexes plus one (0: no child); the mesh's root
    // is pointed at it.
    std::vector<std::vector<ShapeNodeRecord>> meshShapes;
    // Cloth strands: a strand table is written when there are any.
    std::vector<ClothStrandSpec> strands;
    // Markup records the model's instances own: a markup table is written
    // when there are any; a record with points gets a polyline of them.
    struct Markup {
        MarkupRecord record{};
        std::vector<qel::Vector3> points;
    };
    std::vector<Markup> markup;
    // Bone parents and rest offsets: a segment table is written when there
    // are any.
    std::vector<ObjectModelSegment> segments;
    // Collision primitives of the model's list: a primitive list is written
    // when there are any. `record` holds the kind's record bytes; a shape
    // (kind 13) takes its node tree, root first, whose left and right words
    // hold node indexes plus one (0: no child).
    struct Primitive {
        uint8_t kind = 0;
        uint8_t segment = 0;
        std::vector<uint8_t> record;
        std::vector<ShapeNodeRecord> nodes;
        uint16_t flags = 0;   // the entry's two flag bytes (byte 0 bit 0: collidable)
    };
    std::vector<Primitive> primitives;
    // Joint markers: a joint marker table is written when there are any.
    std::vector<ObjectJointMarker> jointMarkers;
    // Blend matrices: a blend matrix table is written when there are any.
    std::vector<ObjectModelBlendMatrix> blendMatrices;
    // What its instances' drawables draw: a render table is written when a
    // render model is named or drawn bones are given. Each bone's geometry
    // record is written when its counts are not all 0.
    struct RenderBone {
        ObjectRenderBone record{};   // the geometry reference is filled in
        uint32_t geometryCounts[5] = {0, 0, 0, 0, 0};
    };
    uint32_t renderModelId = 0;
    float boundingRadius = 0.0f;
    std::vector<RenderBone> renderBones;
    // The animated texture list (texture ids): written when there are any.
    std::vector<uint32_t> textureFrames;
    // Target points: a target point table is written when there are any.
    std::vector<ObjectTargetPoint> targetPoints;
    // Vertex data (vertices, triangles, scale, default triangles per frame):
    // written when there are vertices.
    std::vector<ObjectModelVertex> vertices;
    std::vector<ObjectModelTriangle> triangles;
    float vertexScale[3] = {1.0f, 1.0f, 1.0f};
    int16_t trianglesPerFrame = 16;
    // Spring entries: a spring entry table is written when there are any.
    std::vector<SpringModelEntry> springEntries;
};

// A pose-sample descriptor with its feature list and given coefficients (one
// pair per term); the counts and references are filled in.
struct PoseSampleSpec {
    PoseSampleDescriptor descriptor{};
    std::vector<PoseSampleFeature> features;
    std::vector<float> coefficients;
};

struct ClothGroupSpec {
    ClothGroup group{};
    std::vector<uint16_t> strands;
};

// The definition's cloth set-up.
struct ClothSetupSpec {
    int32_t defaultConfiguration = 0;
    std::vector<std::vector<uint16_t>> configurations;   // group indices
    std::vector<ClothGroupSpec> groups;
    std::vector<std::vector<ClothColliderDescriptor>> collisionSets;
};

// The definition's bone chains: descriptors, the per-bone link table, the two
// defaults, the default row and the parameter rows.
struct BoneChainSpec {
    std::vector<BoneChainDescriptor> chains;
    std::vector<int16_t> links;
    float defaults[2] = {};
    int32_t defaultRow = -1;
    std::vector<BoneChainRow> rows;
};

// The definition's limb IK data: the counts and tolerance of `record` (its
// references are filled in), the turning speed (0: none), the limbs with their
// chains, the joint-limit tables and the exclusion sets.
struct LimbIKSpec {
    LimbIKData record{};
    float turnSpeed = 0.0f;
    struct Limb {
        LimbIKDefinition record{};
        std::vector<LimbIKChainEntry> entries;
    };
    std::vector<Limb> limbs;
    std::vector<std::vector<JointLimitRecord>> limitTables;
    std::vector<std::vector<int32_t>> exclusionSets;
};

// The definition's limb locks: each definition (its references filled in)
// with its blended-out limbs and its trigger rows.
struct LimbLockSpec {
    LimbLockDefinition record{};
    std::vector<int32_t> blendOutLimbs;
    std::vector<LimbLockTrigger> triggers;
};

// The definition's bone springs: the chains' links, the groups' chain
// indices and the scratch size.
struct BoneSpringSpec {
    std::vector<std::vector<int32_t>> groups;
    std::vector<std::vector<BoneSpringLink>> chains;
    uint32_t scratchSize = 0;
};

struct ObjectIdTableSpec {
    uint16_t stride = 4;
    uint16_t idOffset = 0;
    std::vector<uint16_t> ids;  // one record each
};

struct ObjectDefinitionSpec {
    bool withBlock = true;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    std::optional<uint16_t> family;
    // Ambience settings: written as the family data (family kObjectFamilyAmbience).
    std::optional<AmbienceRecord> ambience;
    // Checkpoint settings: written as the family data (family kObjectFamilyCheckpoint).
    std::optional<CheckpointFamilyRecord> checkpoint;
    // A player object's data (its state graphs): written as the family data.
    std::optional<PlayerDataSpec> playerData;
    // An enemy object's data (its component sets): written as the family data.
    std::optional<EnemyDataSpec> enemyData;
    // A rigid object (family 32): its mass, body parameter record (the
    // descriptor at +12) and obstacle byte.
    struct Rigid {
        float mass = 0.0f;
        std::optional<PhysicsBodyRecord> descriptor;
        uint8_t obstacle = 0;
    };
    std::optional<Rigid> rigid;
    // A vehicle (family 29): its record's own fields (references are filled
    // by the layout), body parameters, tuning record, up to four wheel
    // descriptors (a null entry leaves the slot empty) and material entries.
    struct VehicleSpec {
        VehicleObjectRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::optional<VehicleTuning> tuning;
        std::vector<std::optional<WheelDescriptor>> wheels;
        std::vector<VehicleTuning> materials;
    };
    std::optional<VehicleSpec> vehicle;
    // The pieced families' records: their own fields (references are filled
    // by the layout) with what they name.
    struct Rule {
        HitResponseRule record{};
        std::vector<int32_t> damageTypes;
        std::optional<HitResponse> response;
    };
    struct Piece {
        PieceRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::vector<PieceDamageStage> stages;
        std::optional<Rule> filter;
    };
    // A breakable object (family 30).
    struct Breakable {
        BreakableObjectRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::vector<Rule> rules;
        std::vector<Piece> pieces;
    };
    std::optional<Breakable> breakable;
    // An articulated object (family 34); its joints are the first model's
    // joint records (jointMarkers).
    struct Articulated {
        ArticulatedObjectRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::vector<Piece> pieces;
        std::vector<JointSettings> settings;
        std::vector<EngagementProperties> properties;
    };
    std::optional<Articulated> articulated;
    // An engagement object (family 6): the record's own fields (its
    // references are filled by the layout), its burn settings, and its
    // reaction states and transitions, each list written as one run of
    // records (states name transitions and transitions name states by index).
    struct Engagement {
        EngagementRecord record{};
        std::optional<BurnSettings> burn;
        std::optional<PhysicsBodyRecord> descriptor;   // with the physics flag: its body from the model
        struct Transition {
            ReactionTransition record{};
            int32_t next = -1;                  // -1: stay
            std::vector<int32_t> damageTypes;
            std::optional<ReactionBlast> blast;
        };
        struct State {
            ReactionState record{};
            std::vector<int32_t> transitions;
            std::vector<uint8_t> materials;
            int32_t properties = -1;            // the properties record entering it makes current; -1 none
        };
        std::vector<State> states;
        std::vector<Transition> transitions;
        int32_t initialState = -1;              // -1: no reaction component
        std::vector<EngagementProperties> properties;
        // The engagement points of each properties record (its entries).
        std::vector<std::vector<EngagementPointRecord>> points;
        std::optional<EngagementGrabJoint> grabJoint;
    };
    std::optional<Engagement> engagement;
    // A carryable object (family 50): its record's own fields (its
    // references are filled by the layout) with its body descriptor and burn
    // settings.
    struct Carry {
        CarryObjectRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::optional<BurnSettings> burn;
        std::optional<PhysicsProxyPreset> proxyPreset;   // lent to a holding player
    };
    std::optional<Carry> carry;
    // A gear item (family 35): its record's own fields (its references are
    // filled by the layout) with its body parameters and launch record.
    struct Gear {
        GearObjectRecord record{};
        std::optional<PhysicsBodyRecord> body;
        std::optional<GearLaunchRecord> launch;
        // A grapple's aim-pose models: each record's keys, term mode and
        // cap, with its coefficient rows (two floats each) and features
        // (the counts and references are filled by the layout). None: no set.
        struct AimPoseModel {
            GearAimPoseModel record{};
            std::vector<float> coefficients;
            std::vector<GearAimPoseFeature> features;
        };
        std::vector<AimPoseModel> aimPoseModels;
        // A grapple's (kind 3) rope tuning past the record: the lengths,
        // thresholds and the drawn rope (its `gear` part is the record above).
        // The node count is the record's word at kGearRopeNodeCountOffset.
        GearGrappleRecord grapple{};
    };
    std::optional<Gear> gear;
    // An uber object (family 79): its sections with their states and
    // transitions (a state names its transitions by index in its section's
    // array), command rows, event triggers with their predicates, and the
    // first-born list. Counts and references are filled by the layout.
    struct Uber {
        // A word of an action or a transition that names a record of one of
        // the object's tables (written as a reference to it).
        enum class Table : uint8_t {
            kJoints, kJointSettings, kJointLimits, kJointMotors, kJointWatches, kPredicates, kSpawns, kLaunchers,
            kAttacks
        };
        struct RecordRef {
            uint32_t record = 0;   // the action (or transition) of its list
            uint32_t word = 0;     // actions: parameter 0-2; transitions: 0 value, 1 key 2, 2 key 3
            Table table = Table::kJoints;
            uint32_t index = 0;
        };
        struct State {
            UberStateRecord record{};
            std::vector<int32_t> transitions;
            std::vector<UberActionRecord> actions;
            std::vector<RecordRef> actionRefs;
        };
        struct Section {
            UberSectionRecord record{};
            std::vector<State> states;
            std::vector<UberTransitionRecord> transitions;
            std::vector<uint32_t> obstacleExclusions;
            std::vector<uint16_t> birthEvents;   // written as given (end word included)
            std::optional<PhysicsBodyRecord> physics;   // the body-creation data, when given
            std::vector<RecordRef> transitionRefs;
            std::optional<ObjectHealthRecord> health;   // written without multipliers
            struct EndSequence {
                uint32_t type = 0;
                std::vector<UberEndSequenceStep> steps;
            };
            std::vector<EndSequence> endSequences;
            int32_t moveList = -1;   // first move list and tag: indices of their tables, -1 none
            int32_t tag = -1;
            std::optional<EngagementGrabJoint> grab;   // the grab joint's descriptor, when given
        };
        // A joint record; a link's two joints are indices of the table.
        struct Joint {
            UberJointRecord record{};
            std::vector<uint16_t> events;   // written as given (end word included)
            int32_t linkFirst = -1;
            int32_t linkSecond = -1;
        };
        struct Trigger {
            UberEventTrigger record{};
            std::vector<std::vector<UberPredicateEntry>> predicates;
        };
        std::vector<Section> sections;
        std::vector<std::vector<UberCommand>> commandRows;
        std::vector<Trigger> triggers;
        std::vector<int32_t> firstBorn;
        std::vector<Joint> joints;
        std::vector<UberJointSettings> jointSettings;
        std::vector<UberJointAxisRecord> jointLimits;
        std::vector<UberJointAxisRecord> jointMotors;
        std::vector<UberJointWatchRecord> jointWatches;
        std::vector<std::vector<UberPredicateEntry>> predicates;   // the query predicate table
        std::vector<std::vector<uint32_t>> moveLists;   // per list the ids of its (otherwise empty) move records
        uint32_t tagCount = 0;                          // zeroed tag records
        // Spawn records (named by actions 24, written as one run) with their
        // step kinds, and the launcher table with each launcher's entries.
        struct Spawn {
            UberSpawnRecord record{};
            std::vector<uint32_t> steps;
        };
        struct Launcher {
            UberLauncherRecord record{};
            std::vector<UberLaunchEntry> entries;
        };
        std::vector<Spawn> spawns;
        std::vector<Launcher> launchers;
        // The health data table (entries written without multipliers) and
        // the attack records actions name (written as one run).
        std::vector<ObjectHealthRecord> healthData;
        std::vector<std::vector<ObjectAttackVolumeRecord>> attacks;
    };
    std::optional<Uber> uber;
    // Model records, and the definition's slots as indices into them (-1: an
    // empty slot; two slots may name one record).
    std::vector<ObjectModelSpec> modelRecords;
    std::vector<int32_t> modelSlots;
    int16_t animCount = 0;
    // The animation section ids of the list's entries (missing ones: the
    // entry's index).
    std::vector<int16_t> animIds;
    std::vector<std::vector<ObjectAnimRemapEntry>> remaps;
    // Each entry's event list as its bytes (the id word first, then the
    // entries and the end mark; AnimEventListBytes builds one); none: no list.
    std::vector<std::vector<uint8_t>> animEvents;
    std::vector<int16_t> sharedRefs;
    // Event instruction words; kObjectEventEnd is appended unless endEvents is false.
    std::vector<uint16_t> events;
    bool endEvents = true;
    bool withEvents = false;
    // Object ids; the ending 0 is appended unless endDependencies is false.
    std::vector<uint16_t> dependencies;
    bool endDependencies = true;
    float scaleValues[2] = {1.0f, 1.0f};
    uint8_t options[3] = {};
    int16_t value16 = 0;
    int32_t value32 = 0;
    int32_t slot = -1;
    std::vector<uint32_t> secondResources;
    std::vector<ObjectPairEntry> pairs;
    std::vector<PointConstraintSet> pointSets;  // tables not written; counts 0 unless set
    // Points of the sets, by set index (their counts are set to match).
    std::vector<std::vector<PointConstraintPoint>> pointSetPoints;
    std::vector<ObjectIdTableSpec> idTables;    // at most four
    std::vector<uint16_t> idRecords46;          // one 46-word record each, the id in word 0
    std::vector<std::vector<uint16_t>> idLists;
    std::vector<uint16_t> spawnIds;             // the ending 0 is appended
    std::vector<PoseSampleSpec> poseSamples;    // in the definition block
    std::optional<ClothSetupSpec> cloth;        // in the definition block
    std::optional<BoneChainSpec> boneChains;    // in the definition block
    std::optional<BoneSpringSpec> boneSprings;  // in the definition block
    std::optional<LimbIKSpec> limbIK;           // in the definition block
    std::vector<LimbLockSpec> limbLocks;        // in the definition block
    // The ragdoll descriptions ragdoll-data graph nodes pick by index (in the
    // definition block); each record's bone reference is filled in.
    struct Ragdoll {
        RagdollDescription record{};
        std::vector<RagdollBoneData> bones;
    };
    std::vector<Ragdoll> ragdolls;
    // The health its instances get (ObjectHealthRecord, in the definition
    // block); none: they cannot be hurt.
    struct Health {
        int32_t initial = 0;
        int32_t maximum = 0;
        std::vector<ObjectHealthMultiplier> multipliers;
    };
    std::optional<Health> health;
    // The effect tables its effect instructions name (in the definition
    // block): the counts and references are filled in. The uncounted tables
    // are raw rows, in the block's order (trails, glows, beams, rings, pulses,
    // lights, instance fades, model spreads); an empty one is left 0.
    struct EffectTables {
        std::vector<FxInstructionMapEntry> map;
        std::vector<FxEmitterRow> emitters;
        std::vector<uint8_t> fields;          // kFxFieldRowSize bytes a row
        std::vector<uint8_t> rowTables[8];
        // Lists rows refer to: `bytes` laid out in the data, and the 32-bit
        // slot at byte `at` of row table `table` referencing them.
        struct RowList {
            int32_t table = 0;
            uint32_t at = 0;
            std::vector<uint8_t> bytes;
        };
        std::vector<RowList> rowLists;
        // The same for the emitter rows: `at` is the byte in the emitter
        // array (row x 384 + the slot's offset); `table` is not read.
        std::vector<RowList> emitterLists;
    };
    std::optional<EffectTables> effects;
    // The object data's keyed table (in the definition block; none when
    // empty): each entry's key byte and the bytes its pointer names.
    struct KeyedEntrySpec {
        uint8_t key = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<KeyedEntrySpec> keyedEntries;
    // The sounds its instances can play (in the definition block).
    std::vector<ObjectSoundEntry> sounds;
    // Its instances' particle chains (in the definition block, as a list of
    // references ended by 0).
    std::vector<ParticleChainDescriptor> particleChains;
    uint8_t flagByte = 0xFF;
    // How its instances' drawables choose model and bounds (in the
    // definition block).
    int32_t nearLodDistance = 0;
    int32_t farLodDistance = 0;
    int8_t nearLodModel = -1;
    int8_t farLodModel = -1;
    uint16_t lightingMarkerKey = kObjectNoLightingMarker;
    uint8_t lightingOption = 0;
    float boundsPadding = 0.0f;
    float sphereSwitch = 0.0f;
    int16_t defaultAnim = -1;                   // in the definition block
    uint32_t animFlags = 0;                     // in the definition block
    // The processors' block (in the definition block, written when either is
    // set): requests with their list B entries (the record's own list fields
    // are filled in), and bone range lists (each written with its end entry).
    struct AnimRequestSpec {
        AnimRequest record;
        std::vector<AnimRequestListEntry> entries;
    };
    std::vector<AnimRequestSpec> animRequests;
    std::vector<std::vector<AnimBoneRange>> rangeLists;
    // Compiled animation programs: code words and the word offsets of the
    // start, update and stop entries.
    struct AnimProgramSpec {
        std::vector<uint32_t> code;
        uint32_t entries[3] = {0, 0, 0};
    };
    std::vector<AnimProgramSpec> animPrograms;
    uint32_t birthProgram = 0;   // 1 + the program run from birth, 0 none
    // The named animation slots: the animation-list entry of each slot
    // number (-1 none).
    std::vector<int16_t> namedSlots;
    // The root animation graph (in the definition block); with animFlags 0
    // the instances are animated by it.
    std::shared_ptr<AnimStateGraphSpec> animGraph;
    // Further state graphs the graph player builds beside the root.
    std::vector<std::shared_ptr<AnimStateGraphSpec>> extraGraphs;
    // A family record given as its bytes (its header filled in by the
    // caller), with arrays it names: each written after it and referenced
    // from the record's byte offset. Used when no other family field is set.
    struct FamilyBytes {
        std::vector<uint8_t> record;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> arrays;
    };
    std::optional<FamilyBytes> familyBytes;
    // A spline vehicle (family 40): its record's own fields (the references
    // are filled from the descriptor and the probe descriptors, up to four).
    struct SplineVehicleSpec {
        SplineVehicleObjectRecord record{};
        std::optional<PhysicsBodyRecord> descriptor;
        std::vector<SplineVehicleProbeDescriptor> probes;
    };
    std::optional<SplineVehicleSpec> splineVehicle;
};

// Lays the definition out at offset 0 of `layout` (which must be empty).
void LayoutObjectDefinition(SectionLayout& layout, const ObjectDefinitionSpec& spec);
ResSectionSpec BuildObjectSection(uint32_t id, const ObjectDefinitionSpec& spec);

// "demo_lever": an engagement object that burns from birth and whose
// reaction moves from state 0 to state 1 once it has been 30 frame ticks in
// state 0 (animations 0 and 1 on the two states).
ObjectDefinitionSpec DemoLeverDefinition();

// The demo's ambience: a light item id of 0 (no light), falling streaks with a
// short flash pattern.
AmbienceRecord DemoAmbience();

// One entry of an animation's event list: class, frame, key and class data
// (padded to whole 4-byte words past the entry's three bytes).
struct AnimEventSpec {
    uint16_t eventClass = 0;
    int16_t frame = 0;
    uint8_t key = 0;
    std::vector<uint8_t> data;
};
// An animation's event list: a zero id word, the entries, the end mark.
std::vector<uint8_t> AnimEventListBytes(const std::vector<AnimEventSpec>& events);

// The demo crate's marker (first id) its pose models sample.
inline constexpr uint16_t kDemoCrateMarkerId = 7;
// The demo crate: one bone with its marker and a sphere, one animation, a pose-sample
// descriptor that samples it (heading and pitch of the marker, cubic terms,
// 3 x 3 samples) and one with given coefficients; its birth events start an
// emitter (row 0) and a plain light of the demo omni item (light row 0).
// An object event entry (key 0, the birth events) running one effect
// instruction.
std::vector<uint16_t> BirthEffectEvent(const FxEffectInstruction& instruction);
// The range of the demo crate's light.
inline constexpr uint16_t kDemoCrateLightRange = 4;
// The texture of the demo crate's fountain particles (a soft round spot,
// carried in the crate's own file).
inline constexpr uint32_t kDemoCrateSpotTextureId = 0x0740;
// The default effect textures: the six frames of the animated texture list of
// model 0 of "particle" (frames 0, 4 and 5 soft spots, the others white),
// carried in its own file.
inline constexpr uint32_t kDemoEffectFrameTextureIds[6] = {0x0750, 0x0751, 0x0752, 0x0753, 0x0754, 0x0755};
// The demo crate's ring never ends by its life; its pulse names a light-set
// id no demo data loads.
inline constexpr int16_t kDemoRingEndless = -99;
inline constexpr uint32_t kDemoPulseLightSet = 0x7FFF;
ObjectDefinitionSpec DemoCrateDefinition();
// The demo cloth object: one strand of four particles (the first pinned) in
// one group of the default configuration.
ObjectDefinitionSpec DemoClothDefinition();
// The first of the demo swing's four cloth bones (one per strand particle).
inline constexpr uint16_t kDemoSwingClothBone = 5;
// The demo swing: the demo cloth's strand on a nine-bone model whose arm of
// bones 1-3 sticks out sideways from bone 0 and swings down as one chain under
// gravity, with bone 4 held above bone 0 by a spring and bones 5-8 driven by
// the strand's particles.
ObjectDefinitionSpec DemoSwingDefinition();
// "demo_arm": four bones in a chain through the model's segment table (each
// 10 along x from the one before), no drawn model; one limb over the chain
// (three-segment solver, a hinge of [0, 90] degrees about z on its middle
// bone, 8 iterations, tolerance 0.5), one limb-lock definition of that limb
// and one spring chain of one link (no gravity, no drag) at its tip.
ObjectDefinitionSpec DemoArmDefinition();
// "demo_turntable": a two-bone skeleton through the model's segment table
// (bone 1 40 above the root), no drawn model, two collision primitives (a
// shape on the root: a ball of radius 20 resting on the floor; a sphere of
// radius 10 on bone 1), animation-list entry 0 the
// stored "demo_turn", one looping request of it and default animation 0, and
// program 0 run from birth (DemoTurntableProgram).
ObjectDefinitionSpec DemoTurntableDefinition();
// The turntable's program: its start sets rate interpolation from 1 to 1 (the
// pace stays), its update reads track 0's time; it changes no pose.
ObjectDefinitionSpec::AnimProgramSpec DemoTurntableProgram();
// "demo_graphprop": the turntable's skeleton and animation list, no drawn
// model, animated by a graph: state 0 loops "demo_turn"; after 45 frames in it
// a 10-frame blend moves to state 1, which plays it once at twice the rate and
// sends message 7 at its end, which switches back to state 0.
ObjectDefinitionSpec DemoGraphPropDefinition();
// "demo_dropbox": a rigid object (family 32, mass 2, a navigation obstacle)
// of one centred box primitive with edges of 60 and no render data, whose
// family builds its rigid body at birth.
ObjectDefinitionSpec DemoDropBoxDefinition();
// "demo_ledgecrate": the drop box's rigid object carrying a level ledge
// (markup type 1 of the gathered kind 0x10000, markup id
// kDemoLedgeCrateMarkupId) of two segments along its top front edge, 30 up
// and 30 before its centre from x -30 to 30; its corner box is that edge.
inline constexpr int16_t kDemoLedgeCrateMarkupId = 31;
ObjectDefinitionSpec DemoLedgeCrateDefinition();
// "demo_water": a water volume (family 33) whose water box (markup type 10
// of kind 0x100000) is 400 x 400 x 300 with its bottom at the instance.
ObjectDefinitionSpec DemoWaterDefinition();
// "demo_torch": the drop box's shape as a burnable carryable object of mass 1.
ObjectDefinitionSpec DemoTorchDefinition();
// "demo_gear": a gear item (family 35) of kind 0 with a refill of 2, a
// maximum count of 5 and a cooldown of 15 frames, one small box and no body
// or animation pairs.
ObjectDefinitionSpec DemoGearDefinition();
// The demo gear's list word: the counted list 3, whose count the HUD shows.
inline constexpr uint32_t kDemoGearItemId = 3;
// "demo_grapple": a grapple (gear kind 3) of the demo gear's box whose rope
// tuning holds a maximum length of 1000, least free lengths of 50 and 100
// (100 with a player on the hook) and 8 wrap nodes. Not placed.
ObjectDefinitionSpec DemoGrappleDefinition();
inline constexpr int32_t kDemoGrappleRopeNodes = 8;
// "demo_bike": a vehicle (family 29) of kind 1 on a two-bone skeleton (the turn
// animation's) whose box is its body, with two wheels, each a sphere (ids 1
// and 2, radius 20) and a kind-8 marker (ids 11 and 12) 50 before and
// behind its centre; parked on animation 2, no enemy warning.
inline constexpr int8_t kDemoBikeFrontWheelId = 1;
inline constexpr int8_t kDemoBikeRearWheelId = 2;
inline constexpr int8_t kDemoBikeFrontMarkerId = 11;
inline constexpr int8_t kDemoBikeRearMarkerId = 12;
ObjectDefinitionSpec DemoBikeDefinition();
// "demo_wall": a breakable object (family 30) of three pieces, one box model
// each side by side, that breaks on one damage of type 7 from anything.
ObjectDefinitionSpec DemoWallDefinition();
// "demo_square": one model drawing the render model `renderModelId` (no
// bones, bounding radius 15), distance LOD on with a near LOD distance of
// 5000 and no LOD models.
ObjectDefinitionSpec DemoSquareDefinition(uint32_t renderModelId);
// "demo_door": an articulated object (family 34) of one piece, a box slab
// hinged to the world by joint record 0 (revolute) whose settings run its
// motor at 90 degrees a second (unlimited force) within limits of -80 and 80.
ObjectDefinitionSpec DemoDoorDefinition();
// "demo_lift": an articulated object of one piece, a box platform, whose
// joint record 0 is path-driven (type 10) with settings of speed 100, force
// -1 (unlimited), play mode 0 and direction 0.
ObjectDefinitionSpec DemoLiftDefinition();
// A spline vehicle (family 40) of kind 0 on a box model: speeds 100 to 400
// (acceleration 300), an unbounded drive force, zone bounds that never
// decide, lean limit 20 degrees (factor 2), soft and hard impulse limits 500
// and 2000, four gears, no animations and no sound.
ObjectDefinitionSpec SplineCartDefinition();
// The demo uber object's data: three sections; section 0 has states 0 and 1,
// each with one transition of condition kind 1 (a second in the state) to the
// other, both starting at state 0, and no body; section 1 has one state, no
// transitions and a body that starts asleep, made from the box of the
// object's model 1 (which the object must give it). Section 2 has a body
// from the box of model 2, hinged to the world about the vertical by joint
// record 0 at that model's marker, its motor turning it at 45 degrees a
// second (unlimited force, limits off; monitored with threshold 1 at 30).
// Its state 0 makes the joint and watches its angle over [60, 1000); the
// watch's kind-14 report takes it to state 1, which stops the motor (a
// motor record of speed 0) and hides the section.
ObjectDefinitionSpec::Uber DemoUberData();
// The model that section stands on: one box of edge 40 that takes part in bodies.
ObjectModelSpec DemoUberSectionModel();
// The hinged section's model: a box of edge 20 centred 100 above the
// object, clear of section 1's, with an upright revolute marker at its centre.
ObjectModelSpec DemoUberHingedModel();

struct GeneralBankSpec {
    ObjectDefinitionSpec definition;
    std::vector<uint32_t> fontIds;
    // The viewport layout table (floats; empty: none).
    std::vector<float> viewportLayout;
    // Binding table 0 (by default one entry over one condition, both zero).
    BindingTableSpec binding{{BindingEntry{}}, {BindingCondition{}}};
    int32_t gameGlobalsClassId = 0;
    // The option screens' text ids (bytes 184-207): countdown, antialiasing
    // off, the eight quality-level texts, default controller, default save
    // name.
    uint16_t confirmCountdownTextId = 0, antialiasingOffTextId = 0;
    uint16_t qualityLevelTextIds[8] = {};
    uint16_t defaultControllerTextId = 0, defaultSaveNameTextId = 0;
    uint16_t unitClassId = 0;
    uint16_t instanceClassId = 0;
    uint16_t gameBaseClassId = 0;
    uint16_t uiScreenClassId = 0;
    // The puppet scripts' class and the index of its puppet event (0: none).
    uint16_t puppetClassId = 0, puppetEventIndex = 0;
    int32_t rewardTableDataId = 0;
    int32_t frontEndScreenClassId = 0;
    int32_t hudMenuScreenClassId = 0;
    // The special screens' and dialogs' classes (bytes 268-315), in the
    // record's order: load, pause, information, objectives, end of level,
    // options, profile, experience, save and load menus, confirmation and
    // yes/no dialogs.
    int32_t screenClassIds[12] = {};
    int32_t defaultUnitClassId = 0;
    uint16_t startupFunctionId = 0;
    // The popups' class and its setup and value function ids (0: none).
    int32_t popupScreenClassId = 0;
    uint16_t popupSetupFunctionId = 0, popupValueFunctionId = 0;
    // The cameras' response curve table (data id) and the game camera's
    // co-op look-ahead: separation limit, push length, time limit.
    int32_t cameraCurveTableId = 0;
    float cameraCoopSeparationLimit = 0.0f, cameraLookAheadLength = 0.0f, cameraLookAheadTimeLimit = 0.0f;
    // The mode list (a mode per entry) and the difficulty table (its variants
    // per entry).
    std::vector<int32_t> modes;
    // The text id of each mode's name (missing: 0) and the flags word.
    std::vector<int32_t> modeTextIds;
    uint32_t gameDataFlags = 0;
    std::vector<std::vector<DifficultyVariant>> difficulty;
    // The combat-slot limits of each difficulty entry (by entry; missing or
    // empty: none).
    std::vector<std::vector<GeneralBankSlotLimit>> difficultySlotLimits;
};
ResSectionSpec BuildGeneralBankSection(uint32_t id, const GeneralBankSpec& spec);

// The online data bank with its death-reset table (empty: no entries).
// An uber object's entry of the online data bank: the entry (count and
// reference filled by the writer) and its section entries.
struct UberOnlineSpec {
    UberOnlineObjectEntry entry{};
    std::vector<UberOnlineSectionEntry> sections;
};
ResSectionSpec BuildOnlineDataBankSection(uint32_t id, const std::vector<DeathResetEntry>& deathResets,
                                          const std::vector<UberOnlineSpec>& uberObjects = {},
                                          uint16_t contentPackObjectId = 0,
                                          const OnlineDataBankTextIds& texts = {});

// The menu list bank: the object definition words and its {menu id, script
// type id} list.
ResSectionSpec BuildMenuListBankSection(uint32_t id, const std::vector<MenuListEntry>& entries);

}  // namespace datagen
