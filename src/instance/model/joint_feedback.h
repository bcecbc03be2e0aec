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
#include "instance/record/instance_handle.h"
#include "instance/record/keyed_refs.h"
#include "physics/effect_sample.h"
#include "physics/joint.h"

struct Instance;

struct JointFeedbackRecord;

// What the owner registers with a joint: the effect source of its loops and
// the instance its events go to.
struct JointFeedbackHandler {
    const void* effectSource = nullptr;
    Instance* owner = nullptr;
};

// One record per pair of bodies per frame (an effect sample): made only by
// BodyPairList::Add with its pair key and handler, every other field clear.
// Contacts fill the impact and slide values, joint events and registered
// joints the slide and turn values, moving joints the motion.
struct JointFeedbackRecord : EffectSampleValues {
    const JointFeedbackHandler* handler = nullptr;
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
    qel::InstanceHandle otherInstance;    // owner of the contact's second geometry
    uint32_t contactFlags = 0;            // kBodyPairWaterContact
    qel::Vector3 relativeVelocity;        // of a water contact: the body's velocity
};
// A body's contact with a water volume (the volume is the other instance).
inline constexpr uint32_t kBodyPairWaterContact = 0x40000000;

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

    // A new record for the two bodies from the pool, appended, keyed by
    // MakePairKey; a null handler is looked up from the bodies' owners
    // (LookupPairHandler). Null when the list is full, no handler is found or
    // the pool has no free block.
    JointFeedbackRecord* Add(Body* first, Body* second, const JointFeedbackHandler* handler);
};
void BodyPairList_Free(JointFeedbackRecord* record);

// The object families' pair handler table, installed by them: the handler of
// effects between two owner instances (either may be null), or null.
using PairHandlerLookup = const JointFeedbackHandler* (*)(Instance* a, Instance* b);
void BODYPAIR_SetPairHandlerLookup(PairHandlerLookup lookup);
// The handler for two bodies: each body's owner instance, replaced by its
// parent when it is attached to another, through the installed table; null
// without a table.
const JointFeedbackHandler* LookupPairHandler(const Body* first, const Body* second);

// Makes the one body-pair list (arrays of desc.capacity, a joint table of
// desc.jointTableSize, the flag's low byte) unless it exists; false when it
// cannot be made.
struct BodyPairListDesc;
bool CreateBodyPairList(const BodyPairListDesc& desc);

// Effect values of one contact point: closing at 5.0 or more is an impact,
// anything slower a slide (with the bodies' turn speed in degrees a frame);
// the owner of the point's second geometry becomes the other instance.
inline constexpr float kContactImpactSpeed = 5.0f;
struct ContactPoint;
void ClassifyContactImpactOrScrape(JointFeedbackRecord* sample, const ContactPoint& contact);
// A sample for every point's two bodies, classified; true.
int32_t RecordContactEvents(ContactPoint* points, int32_t count);

// Event ids on the owning instance.
constexpr int32_t kJointEventStart = 1;
constexpr int32_t kJointEventSlide = 2;
constexpr int32_t kJointEventSpin = 3;
constexpr uint32_t kJointEventSpacingMs = 2000;

// Writes the joint's last motion into the record; `pass` tells whether the
// joint was already moving (measured in the pass before).
void MeasureJoint(Joint& joint, JointFeedbackRecord* record, uint32_t pass);
void ResolveJointFeedback(JointFeedbackRecord* record);
// Frees last frame's records (stopping their linear loops), then resolves this
// frame's.
void FinishJointFeedback(BodyPairList& previous, BodyPairList& current);

class JointFeedback {
public:
    static constexpr int32_t kDefaultCapacity = 150;
    explicit JointFeedback(int32_t capacity = kDefaultCapacity);
    ~JointFeedback();
    JointFeedback(const JointFeedback&) = delete;
    JointFeedback& operator=(const JointFeedback&) = delete;

    struct Registration : JointEffectRegistration {
        const JointFeedbackHandler* handler = nullptr;
    };
    void RegisterJoint(Joint* joint, const JointFeedbackHandler* handler);
    void UnregisterJoint(Joint* joint);
    // The joint's registration, or null.
    const Registration* FindJoint(const Joint* joint) const;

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
    uint8_t flag = 0;   // the creation flag's low byte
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
