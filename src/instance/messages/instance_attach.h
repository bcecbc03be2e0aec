// Instances hanging on instances: attach and detach, links to a parent's bone
// that keep the child's pose, the unit change of a tree of instances, the
// per-model records of collision primitives and markers, marker and bone
// lookups, hidden parts, mirror segments and the release of a held instance.
// Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance.h"

struct ObjectModelHeader;

// Primitive types of a model's bones and the collision class and mask each gets.
constexpr uint8_t kPrimitiveSphere = 1;
constexpr uint8_t kPrimitiveBox = 5;
constexpr uint8_t kPrimitiveMarker = 8;
constexpr uint8_t kPrimitiveCapsule = 10;
constexpr uint8_t kPrimitiveMesh = 13;

struct InstancePrimitive {
    uint8_t collisionClass;
    uint8_t collisionMask;
    uint8_t type;
    uint8_t segment;             // bone index
    const uint8_t* data;         // the primitive's record in the object data
    bool disabled = false;       // switched off by the object's reaction state
    uint8_t bits = 0;            // kPrimitiveBits...: how an enabled primitive collides
};
// Collision bits a family gives the primitives it switches on.
inline constexpr uint8_t kPrimitiveBitsLoose = 0x34;   // a loose object's primitives
inline constexpr uint8_t kPrimitiveBitsPlayer = 7;      // a player character's primitives (its set-up)

// Whether two instances hang (through their attachment parents) under the
// same top instance; an instance is its own root.
bool INSTANCE_HaveSameRoot(const Instance* a, const Instance* b);

// The 16-bit sub-identifier of a sphere, box, capsule or mesh primitive; 0 for
// other types, a primitive without its record, or null.
uint16_t GetPrimitiveSubId(const InstancePrimitive* primitive);

// A slot a linked child hangs on: a bone (or none) with an offset and angles.
struct InstanceKeyedSlot {
    int32_t segment = -1;
    uint16_t key = 0;
    int16_t spare = -1;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
};

// One per model of the object; all records and primitive entries share one block.
constexpr int32_t kInstanceKeyedSlotCount = 8;
struct InstanceModelState {
    InstancePrimitive* primitives = nullptr;
    int32_t primitiveCount = 0;
    InstanceKeyedSlot slots[kInstanceKeyedSlotCount];
    int32_t slotCount = 0;
};

// Children are pushed at the head of the parent's list. Attaching a child that
// hangs elsewhere detaches it first; attaching to itself or a descendant is
// refused (logged on "Instance").
void INSTANCE_AttachTo(AttachmentRecord* child, Instance* parent, uint8_t mode, int16_t segment, uint8_t mode2,
                       int32_t attachID);
void INSTANCE_Detach(AttachmentRecord* child);
void INSTANCE_DetachChildren(AttachmentRecord* parent);
class InstanceLink {
public:
    // Attaches in mode 1 through a new keyed slot of the parent's current model
    // record that keeps the child where it is relative to the parent's bone.
    static void LinkToSegment(AttachmentRecord* child, Instance* parent, int32_t segment, uint8_t mode2,
                              int32_t attachID);
};
// Message 257: the owner's handler stores the instance whose bone matrices
// carry model `modelIndex` in *out.
struct InstanceMarkerRequest {
    int32_t modelIndex;
    Instance** out;
    int32_t zero;
};
// The unit of the instance and of every attached child, depth first; the scene
// entity follows its unit.
void INSTANCE_SetStreamUnitID(Instance* instance, int32_t unitID);
// Sets (on) or clears kInstanceFlagRayIgnored on the instance and its attached
// children, depth first; an attached part is marked but its own children are not.
void INSTANCE_MarkTreeIgnored(Instance* root, bool on);

// A keyed slot in the current model record; its key (never 0 or 0xFFFF), or 0
// when none is free.
uint16_t INSTANCE_AddKeyedSlot(Instance* instance, const InstanceKeyedSlot& slot);
bool INSTANCE_RemoveModelEntryByKey(Instance* instance, int32_t key);

// A segment reference with a tag in its high 16 bits and a number in its low
// 16: tag 0 reads the number as signed, tag 1 as unsigned, tag 2 as the key of
// a keyed slot of the instance's current model and gives that slot's segment
// negated. Another tag, or a key no slot has, gives 0.
constexpr uint32_t kSegmentRefSigned = 0;
constexpr uint32_t kSegmentRefUnsigned = 1;
constexpr uint32_t kSegmentRefSlotKey = 2;
int32_t ResolveTaggedSegmentRef(Instance* instance, uint32_t value);

// Builds the per-model records from the object's model bones; none: flags2
// 0x400 and no records.
void INSTANCE_BuildModelRecords(Instance* instance);
// The record of the current model; null without records or with a model index
// the object does not have.
InstanceModelState* INSTANCE_GetModelRecord(Instance* instance);
// The object's model record for the holder's `modelIndex` / `animModelIndex`
// (an empty slot gives the default model); null without a definition, a model
// list or a model at that index.
const ObjectModelHeader* INSTANCE_GetModelData(const Instance* holder);
const ObjectModelHeader* INSTANCE_GetAnimModelData(const Instance* holder);

bool INSTANCE_GetMarkerMatrix(Instance* instance, int32_t key, qel::Matrix4& out, bool usePrevious);
// The world position of the instance's model marker with first id `key`: its
// local position through its bone's world matrix. False (out untouched)
// without such a marker.
bool INSTANCE_GetMarkerWorldPosition(qel::Vector3& out, const Instance* instance, int32_t key);
bool INSTANCE_GetMarkerMatrixFromHandler(Instance* instance, int32_t key, qel::Matrix4& out, bool usePrevious,
                                         bool matchSecondId);
// The world matrix of the first marker with first id `key` among the markers
// of the instance's own model `model` only, through the instance's bones;
// false (out untouched) without one.
bool INSTANCE_GetModelMarkerMatrix(const Instance* instance, int32_t model, int32_t key, qel::Matrix4& out);
// n < 0: marker -n by first id; n below the bone count: bone n.
bool INSTANCE_GetBoneOrMarkerMatrix(qel::Matrix4& out, Instance* instance, int32_t n);
// n > 0: bone n's translation; n < 0: marker -n's; 0 or a missing marker: the
// instance position.
void INSTANCE_GetBoneOrMarkerPosition(qel::Vector3& out, Instance* instance, int32_t n);

// Show clears part's bit, hide sets it; the part's low five bits choose the bit.
void INSTANCE_SetHiddenPartBit(Instance* instance, int32_t part, bool show);

// The current model's mirror of a segment (Model::MirrorSegment).
int32_t INSTANCE_MirrorSegment(const Instance* instance, int32_t segment);

// The instance held by this one loses its held bit (a player also hands its
// held object back to the previous-held slot).
void INSTANCE_ReleaseHeld(Instance* instance);

// Engine side of the script natives.
void INSTANCE_NativeSetPartVisible(Instance* instance, int32_t part, bool visible);
// (Turning to an anchor's rotation is the instance script class's
// SetRotationFromAnchor native, instance_natives.cpp.)
// Family 50 objects only: to the target's marker (first id) when one is given
// and found, else to the target; message 358 with {instance, target}.
void INSTANCE_NativeWarpToMarker(Instance* instance, Instance* target, int32_t markerId);
struct InstanceWarpData {
    Instance* instance;
    Instance* target;
};
