// An instance's secondary bone motion: the bone chain record (runs of bones
// swung as one) and the bone spring set (chains of spring links that swing
// behind the skeleton). Both are made at birth when the object's definition
// names their data, filled in at class set-up from the instance's rest pose
// and stepped by the pose pass.
//
// Chain and spring data are object data: bones the instance does not have,
// chains whose end does not hang below their start and springs of zero length
// or frequency are skipped with a line on "Instance", never followed.
#pragma once
#include <cstdint>
#include <vector>

#include "instance/record/instance_handle.h"

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/object_definition.h"

struct Instance;

// The rest pose of the instance's bones in the instance's frame and each bone's
// parent (-1: the root). From the drawn model's segment hierarchy when the
// instance has one, else from its object model's segment table (a parent at or
// after its bone hangs on the root); otherwise from the bone matrices as they
// stand, relative to the root slot, without parents.
// Returns the bone count.
int32_t INSTANCE_GetBoneRestPose(const Instance* instance, std::vector<qel::Matrix4>& rest,
                                 std::vector<int32_t>& parents);

struct BoneChainParamSet {
    int32_t count = 0;
    float values[6] = {};
    float weight = 1.0f;
};

// One bone's state: its rest orientation (in the instance's frame), its rest
// offset from its parent and the parent's index; while a chain swings it, the
// bone's simulated place in the world.
struct BoneChainBoneState {
    qel::Quat orientation;
    qel::Vector3 offset;
    int32_t parent = -1;
    qel::Vector3 position;
};

struct BoneChainRecord {
    int32_t startBone = 0;
    int32_t endBone = 0;
    uint32_t reference = 0;
    float length = 0.0f;         // the rest offsets from below the start down to the end
    float state[4] = {};
    uint8_t primed = 0;          // its bones have simulated places
    // The start bone as the animation left it and as the swing wrote it: while
    // nothing else writes the bone, the swing starts again from the former.
    qel::Matrix4 startAnimated;
    qel::Matrix4 startWritten;
};

class BoneChains {
public:
    // A zeroed record of the instance with parameter sets of 6, 6, 4 and 4
    // values at 0 and weights 1.
    explicit BoneChains(Instance* instance);
    // From the definition's chain data and the instance's rest pose.
    void Setup();
    // Copies row `row` of the chain data into the parameter sets; -1 or a row
    // the data does not have (with a line) selects none and keeps the values.
    void SelectRow(int32_t row);
    // One step of `dt` frames (at most two): every chain swings below its
    // start bone as a run of point masses that keep their rest lengths, fall
    // with the row's gravity, lose the row's damping and are pulled back
    // towards their rest shape by its stiffness; the bones are then aimed at
    // the simulated places in the instance's bone matrices. Nothing while no
    // row is selected.
    void Update(float dt);

    Instance* owner = nullptr;
    BoneChainParamSet params[kBoneChainParamSets];
    std::vector<BoneChainBoneState> current;
    std::vector<BoneChainBoneState> previous;
    std::vector<BoneChainRecord> chains;
    std::vector<int16_t> links;  // per bone, from the data; -1 past its table
    float defaults[2] = {};
    int32_t row = -1;
    const BoneChainData* data = nullptr;
};

// One link's state: bone A turned about its model parent by a damped angular
// spring, bone B carried at its rest offset from A.
struct BoneSpringLinkState {
    const BoneSpringLink* definition = nullptr;
    int32_t boneA = 0;
    int32_t boneB = 0;
    int32_t parent = -1;         // A's model parent; -1 the root slot
    qel::Matrix4 restOffset;     // B's rest transform in A's frame
    qel::Vector3 previousB;      // B's position a step ago
    qel::Quat rest;              // q0: A's rest rotation in its parent's frame
    qel::Quat current;
    qel::Quat previous;
    qel::Vector3 velocity;       // angular, radians a second
    float inertia = 0.0f;        // 1 / (L x w x L), L the rest distance of A and B
};

struct BoneSpringChainState {
    std::vector<BoneSpringLinkState> links;
};

class BoneSpringSet {
public:
    explicit BoneSpringSet(Instance* instance) : owner(instance) {}
    // One link state per valid link of every chain of the definition's spring
    // data, the groups' valid chain indices, then the scratch buffer of the
    // data's size. Enables the set on group 0 when the data has one.
    void Setup();
    // One step of every link of the active group's chains, in chain order, on
    // the current bone matrices (each link sees the writes of the links before
    // it). `frameTime` in frames; the springs run in seconds (frameTime / 30).
    void Update(float frameTime);
    // Settles the active group: every end bone as it stands, no velocity, the
    // rest rotation as the previous one.
    void Reset();
    int32_t LinkCount() const {
        int32_t n = 0;
        for (const BoneSpringChainState& c : chains) n += static_cast<int32_t>(c.links.size());
        return n;
    }

    Instance* owner = nullptr;
    std::vector<BoneSpringChainState> chains;
    std::vector<std::vector<int32_t>> groups;   // chain indices
    int32_t activeGroup = -1;
    uint8_t enabled = 0;
    std::vector<uint8_t> scratch;

    // ---- the springs a spring-bone object sets up on its bones ----
    // One damped spring per listed bone, pulled back to rest; its offset is
    // the bone's vector in the model set.
    struct FamilySpring {
        int32_t bone = -1;
        const void* source = nullptr;       // the model's spring entry for the bone; null: none
        const void* definition = nullptr;   // the object's spring definition
        qel::Vector3 rest;
        qel::Vector3 boundsMin{9999.0f, 9999.0f, 9999.0f};
        qel::Vector3 boundsMax{-9999.0f, -9999.0f, -9999.0f};
        float inverseMass[2] = {0.0f, 0.0f};
        float phase[2] = {1.0f, 0.0f};
        float timers[2] = {0.0f, 0.0f};
        uint8_t grounded = 0;
        qel::Vector3 velocity;
        qel::Vector3 offset;
        qel::Vector3 axisWeights{1.0f, 1.0f, 1.0f};
        float impulseScale = 1.0f;
        float frequency = 0.0f;             // radians a second
        float damping = 0.0f;               // ratio
        // The rest point in the bone's frame (the entry's offset, scaled)
        // and the base added to it in the world: the rest follows the bone.
        qel::Vector3 restOffset;
        qel::Vector3 restBase;
        float gustRate = 0.0f;              // gust phase a thirtieth of a second
        float gustStrength = 0.0f;
    };
    std::vector<qel::Vector4> boneVectors;  // one per bone of the animation model
    std::vector<FamilySpring> familySprings;
    qel::InstanceHandle weakRefs[2];
    uint8_t familyDisabled = 0;
    uint8_t familyGroup = 0;
    // The active block, set up when the object enables it.
    bool familyActive = false;
    uint8_t modes[4] = {0, 0, 0, 0};
    int16_t listHeader[2] = {0, 0};         // {s16 0, u8 10, u8 0}
    int16_t values[4] = {0, 0, 0, 0};
    uint32_t firstSquared = 0;
    int32_t counter = 0;
    // One step of the family springs (`frameTime` in frames), then the bone
    // vectors to the owner's model set (mask 15). Nothing while disabled.
    // Each spring's tip keeps its place in the world while its rest point
    // moves with the bone, so the object's own motion swings it; a gust
    // along its phase direction pushes it while the cosine of twice its
    // phase is positive (a new direction each half turn of the phase); a
    // grounded spring's tip never sinks below its rest height; the bounds
    // grow over every place the tip reaches.
    void UpdateFamily(float frameTime);
};

// A random flat unit direction for a spring's gusts, drawn x then y from the
// game's generator; (1, 0) when both draws land on the centre.
void BoneSpring_RandomGustDirection(float out[2]);

// Birth: the chain record, the spring set and the six-word component 30 when
// the definition names chain or spring data.
void INSTANCE_CreateBoneMotion(Instance* instance);
// Class set-up: fills in what INSTANCE_CreateBoneMotion made.
void INSTANCE_SetupBoneMotion(Instance* instance);
// Tear-down: frees both and component 30.
void INSTANCE_DestroyBoneMotion(Instance* instance);
// One frame of the instance's chains and springs (after its class set-up).
void INSTANCE_UpdateBoneMotion(Instance* instance, float dt);
// Lets the limb IK read other instances' markers and bones (installed at
// start with the instance pool).
void INSTANCE_InstallLimbTargetHooks();
