// The game-object record. This is the least form the engine core and the
// gameplay helpers need of it; the instance model adds the rest of the record.
#pragma once
#include <cstdint>

#include "core/containers/vector_map.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/backend/model.h"

struct Instance;
struct MarkupList;
struct ObjectTrackerEntry;
struct NetworkController;
struct SoundComponent;
class PhysicsProxy;
class Player;
namespace qel {
class HealthComponent;
class ScriptObject;
}  // namespace qel
class InstanceModelSet;
struct PointMassSetList;

// First flag word (Instance::flags).
constexpr uint32_t kInstanceFlagTimeScaled = 0x8;        // runs on the speed-changed clock
constexpr uint32_t kInstanceFlagSwayAlways = 0x80;       // sway bones update whatever their threshold
constexpr uint32_t kInstanceFlagClothAlways = 0x40000;   // cloth simulates even when not scheduled
constexpr uint32_t kInstanceFlagHidden = 0x200;          // not drawn
constexpr uint32_t kInstanceFlagKeepDisplay = 0x4000;    // its owner decides whether it is drawn
constexpr uint32_t kInstanceFlagKilled = 0x4;
constexpr uint32_t kInstanceFlagNoAnimation = 0x1000;    // a particle child that plays nothing
constexpr uint32_t kInstanceFlagIgnoreFade = 0x80000;    // its lights ignore its fade value
// Instance::markerBits.
constexpr uint32_t kInstanceMarkerEffects = 0x2;         // effects or particles refer to it
// Second flag word (Instance::flags2).
constexpr uint32_t kInstanceFlag2PointMasses = 0x20000000;
// Instance::visibility.
constexpr uint8_t kInstanceVisibleCurrentBones = 0x2;
constexpr uint8_t kInstanceVisiblePreviousBones = 0x4;

// Component types of the component map.
constexpr int32_t kComponentCloth = 14;

// Answers a numbered question about an instance; 0 means "no answer".
using InstanceQueryHandler = uintptr_t (*)(Instance* instance, int32_t query);
// Receives a message (id and one data word) and answers it.
using InstanceMessageHandler = uintptr_t (*)(Instance* instance, int32_t message, uintptr_t data);

struct Instance {
    Instance* next = nullptr;   // active-list links
    Instance* prev = nullptr;
    const ObjectTrackerEntry* object = nullptr;   // the object it was born from
    // Instance flag words (first: 0x8 player, 0x200 switched off at introduction;
    // second: 0x200000 switched off). The sign bit of the first marks a dead one.
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;      // Euler angles in radians
    // Given at allocation from the pool's counter: non-zero while the instance is
    // live, 0 while the record is free, different each time the record is reused.
    uint32_t serial = 0;
    Instance* parent = nullptr;
    uint32_t introUniqueID = 0;
    int32_t unitId = 0;          // unit the instance is in
    int32_t homeUnitId = 0;      // unit whose intro brought it in
    uint32_t ownerIntroID = 0;   // intro unique id of its owner, 0 when none
    qel::ScriptObject* scriptObject = nullptr;
    void* objectData = nullptr;   // the object's data block (objects/object_data.h)
    // Current bone matrices; boneCountOverride of them while the model data is
    // not there to give the count.
    qel::Matrix4* boneMatrices = nullptr;
    uint8_t boneCountOverride = 0;
    InstanceQueryHandler queryHandler = nullptr;
    InstanceMessageHandler messageHandler = nullptr;
    qel::HealthComponent* health = nullptr;   // the health component slot
    Player* player = nullptr;                 // the player record of a player instance
    SoundComponent* sound = nullptr;          // sounds attached to the instance
    PhysicsProxy* physicsProxy = nullptr;
    NetworkController* netController = nullptr;
    NetworkController* localController = nullptr;   // preferred when present
    MarkupList* markup = nullptr;   // markup owned by the instance's model
    void* familyData = nullptr;     // per-family data (objects/family_data.h)

    // Secondary motion (cloth, point masses, sway bones).
    // Last frame's bone matrices. Both buffers hold one more matrix before the
    // first (boneMatrices[-1]): the copy of bone 0 the skinning reads as the root.
    qel::Matrix4* oldBoneMatrices = nullptr;
    const Model* model = nullptr;           // the current model, or null
    InstanceModelSet* modelSet = nullptr;   // what the renderer reads of the models
    uint8_t visibility = 0;                 // kInstanceVisible...
    uint32_t regionMask = 0;                // cached vector-field regions of the instance
    qel::VectorMap<void*>* components = nullptr;   // component by type, or null
    PointMassSetList* pointMassSets = nullptr;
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
    int32_t fadeValue = 0;      // 0 (opaque) to 4096 (faded out)
    uint32_t markerBits = 0;    // kInstanceMarker...
    uint8_t spawnArg = 0;       // what a particle that made it hit (collision class)
};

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

// The sum of the vector-field regions selected for a point (the instance's
// position when null): every active region of the world's set or-ed with the
// instance's cached mask, each evaluated by its kind. `flag` is kept for the
// callers' signature.
void INSTANCE_GetRegionVector(qel::Vector3& out, Instance* instance, const qel::Vector3* point, int32_t flag);

// The world matrix of the instance's marker whose first id is `key`, from the
// current or the previous bone matrices. Least form: instances carry no markers
// yet, so it is always false.
bool INSTANCE_GetMarkerMatrixByFirstId(const Instance* instance, int32_t key, qel::Matrix4& out, bool previous);

// Runs the object's event instructions for an event id at a position. Least
// form: records the call (INSTANCE_GetEventLog) until the instructions exist.
struct InstanceEventCall {
    const Instance* instance;
    int32_t eventId;
    int32_t subId;
    qel::Vector3 position;
};
void INSTANCE_RunEventInstructions(Instance* instance, const void* object, int32_t eventId, int32_t subId,
                                   const qel::Vector3* position, const void* instructions);
// Calls since the last clear (count) and the last few of them.
struct InstanceEventLog {
    static constexpr int32_t kKept = 8;
    int32_t count = 0;
    InstanceEventCall calls[kKept] = {};
};
const InstanceEventLog& INSTANCE_GetEventLog();
void INSTANCE_ClearEventLog();

// Rebuilds the bone matrices of a rigid (non-animated) instance from its own
// pose (rotation built Z, Y, X from its Euler angles, translation = its
// position): each bone is its rest translation carried into that frame. At
// most INSTANCE_GetBoneCount bones (the buffer's size) are written.
void INSTANCE_SetPoseBoneMatrices(Instance* instance, const Model* model);
