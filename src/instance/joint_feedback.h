// Feedback of moving physics joints: each frame every registered joint whose
// bodies are awake gets a record of its motion (rotating and linear parts);
// records of one effect source are merged, matched with last frame's so their
// looping effects carry over, then resolved into events on the owning instance
// and up to two looping effects. Records live one frame longer and are freed
// with the stop of their linear loop. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/fixed_allocator.h"
#include "instance/instance_handle.h"
#include "instance/keyed_refs.h"
#include "physics/physics_proxy.h"   // Body: the joint pass reads only whether it sleeps

struct Instance;

// What a joint reports when measured (least form of the solver's measurement).
struct JointMotion {
    bool rotating = false;
    bool linear = false;
    float rotationSpeed = 0.0f;
    float linearA = 0.0f;
    float linearB = 0.0f;
    float rotationPosition[4] = {};
    float linearPosition[4] = {};
};

struct JointFeedbackRecord;

class Joint {
public:
    Body* first = nullptr;
    Body* second = nullptr;
    JointMotion motion;
    float rotationPlacement[4] = {};
    float linearPlacement[4] = {};

    Body* GetFirstBody() const { return first; }
    Body* GetSecondBody() const { return second; }

    // ---- Limits of the axes 0-2 ----
    static constexpr int32_t kLimitAxes = 3;
    // The axes the joint's type can limit, a bit per axis (all three until the
    // joint types give their own).
    uint8_t limitAxisMask = 0x7;
    // Bit 2 << axis: that axis's limit is on.
    uint32_t flags = 0;
    float limitLow[kLimitAxes] = {};
    float limitHigh[kLimitAxes] = {};
    // Switches an axis's limit on or off; false, changing nothing, for an axis
    // the joint cannot limit.
    bool EnableLimit(int32_t axis, bool on);
    bool IsLimitEnabled(int32_t axis) const;
    // Stores an axis's limit pair; an axis outside 0-2 names no pair and is
    // ignored.
    void SetLimits(int32_t axis, float low, float high);
    // Writes this frame's motion into the record; `pass` tells whether the joint
    // was already moving (measured in the pass before).
    void Measure(JointFeedbackRecord* record, uint32_t pass);

private:
    uint32_t m_lastPass = 0;
};

// What the owner registers with a joint: the effect source of its loops and
// the instance its events go to.
struct JointFeedbackHandler {
    const void* effectSource = nullptr;
    Instance* owner = nullptr;
};

struct JointFeedbackRecord {
    const void* effectSource = nullptr;   // sort and match key
    float rotationSpeed = 0.0f;
    float linearA = 0.0f;
    float linearB = 0.0f;
    float rotationWeight = 0.0f;
    float linearWeightA = 0.0f;
    float linearWeightB = 0.0f;
    KeyedRefs refs;                       // key 0: rotation loop, key 1: linear loop
    qel::InstanceHandle owner;
    uint32_t lastEventTime = 0;           // game time in ms
    float rotationPlacement[4] = {};
    float linearPlacement[4] = {};
    float rotationPositionSum[4] = {};
    float linearPositionSum[4] = {};
    uint8_t hasRotation = 0;
    uint8_t hasLinear = 0;
    uint8_t wasMoving = 0;
};

// The fixed pool of body-pair records: 300 blocks, no growth. A record holds
// native pointers and eight weak references, so its block is sized from the
// record, not from a byte count.
constexpr uint32_t kBodyPairRecordCount = 300;
constexpr size_t kBodyPairBlockSize = sizeof(JointFeedbackRecord);
static_assert(kBodyPairBlockSize % alignof(JointFeedbackRecord) == 0);
qel::FixedAllocator& BodyPairRecordPool();

// A list of record pointers with a fixed capacity.
struct BodyPairList {
    int32_t count = 0;
    int32_t capacity = 0;
    JointFeedbackRecord** records = nullptr;

    // A new record for the joint's bodies from the pool, appended; null when the
    // list is full or the pool has no free block.
    JointFeedbackRecord* Add(Body* first, Body* second, const JointFeedbackHandler* handler);
};
void BodyPairList_Free(JointFeedbackRecord* record);

// Event ids on the owning instance.
constexpr int32_t kJointEventStart = 1;
constexpr int32_t kJointEventSlide = 2;
constexpr int32_t kJointEventSpin = 3;
constexpr uint32_t kJointEventSpacingMs = 2000;

void ResolveJointFeedback(JointFeedbackRecord* record);
// Frees last frame's records (stopping their linear loops), then resolves this
// frame's.
void FinishJointFeedback(BodyPairList& previous, BodyPairList& current);

class JointFeedback {
public:
    static constexpr int32_t kDefaultCapacity = 64;
    explicit JointFeedback(int32_t capacity = kDefaultCapacity);
    ~JointFeedback();
    JointFeedback(const JointFeedback&) = delete;
    JointFeedback& operator=(const JointFeedback&) = delete;

    struct Registration {
        Joint* joint = nullptr;
        const JointFeedbackHandler* handler = nullptr;
    };
    void RegisterJoint(Joint* joint, const JointFeedbackHandler* handler);
    void UnregisterJoint(Joint* joint);

    static void RunPass(JointFeedback& manager);
    static void CollectRecords(JointFeedback& manager);
    static void MergeDuplicates(JointFeedback& manager);
    static void CarryOverPrevious(JointFeedback& manager);

    BodyPairList current;
    BodyPairList previous;
    Registration* joints = nullptr;
    uint32_t jointCount = 0;     // low 30 bits
    uint32_t jointCapacity = 0;
    bool debug = false;
    uint32_t pass = 0;
};

// The one manager of the physics world, made on first use and kept.
JointFeedback& GetJointFeedback();

// The pool of small 16-byte records shared by the physics, player and render
// code: 100 blocks at start, growing by 100. Made on first use and kept to the
// end, like the body-pair pool.
constexpr uint32_t kSmallRecordBlockSize = 16;
constexpr uint32_t kSmallRecordInitialCount = 100;
constexpr uint32_t kSmallRecordGrowthCount = 100;
qel::FixedAllocator& SmallRecordPool();
