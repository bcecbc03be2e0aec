/*
 * Keeps the tree of attached instances and the model records that place markers and slots on
 * bones. The tree runs through the instances themselves: a parent points at its first child and
 * children chain through nextSibling. INSTANCE_BuildModelRecords lays out primitive lists from the
 * object definition, and the marker lookups search them and combine a local matrix with a bone
 * matrix. InstanceLink::LinkToSegment joins the two halves: it adds a keyed slot to the parent's
 * model record and attaches the child under that key, and a detach removes the slot again. The
 * rest handles part visibility, held instances and warps to a marker.
 */
#include "instance/messages/instance_attach.h"

#include <algorithm>
#include <new>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_process.h"
#include "instance/record/instance_services.h"
#include "instance/record/family_data.h"
#include "render/backend/model.h"
#include "script/script_image.h"
#include "script/script_object.h"

namespace {

// Definition second word: markers are answered by the owner's handler.
constexpr uint32_t kDefinitionMarkersFromHandler = 0x40000000;
// Definition first word: the scene entity lives in the global cell group.
constexpr uint32_t kDefinitionGlobalCells = 0x200;
// INSTANCE_NativeWarpToMarker does nothing for an instance outside this family.
constexpr int16_t kFamilyWarpable = 50;

// The bytes shared by all primitives of one kind; AddPrimitives copies them into each entry. The
// type also tells readers how to interpret the record behind the entry's data pointer.
struct PrimitiveKind {
    uint8_t type;
    uint8_t collisionClass;
    uint8_t collisionMask;
};
constexpr PrimitiveKind kSphere{kPrimitiveSphere, 47, 118};
constexpr PrimitiveKind kBox{kPrimitiveBox, 29, 36};
constexpr PrimitiveKind kMarker{kPrimitiveMarker, 129, 0};
constexpr PrimitiveKind kCapsule{kPrimitiveCapsule, 47, 118};
constexpr PrimitiveKind kMesh{kPrimitiveMesh, 47, 118};

const char* NameOf(const Instance* instance) {
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "(null)";
}

// Zero unless both the definition and the model records exist, so a loop up to this count may
// index modelState without its own null check.
int32_t ModelCount(const Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    return (def != nullptr && instance->modelState != nullptr) ? def->modelCount : 0;
}

// The model visited at step i: the animation model first, then the others in
// index order with model 0 in the animation model's place.
int32_t VisitOrder(const Instance* instance, int32_t i) {
    // With animation model 2 of 4 models, steps 0, 1, 2, 3 visit models 2, 1, 0, 3, so each is
    // seen once. The index is not range-checked here; FindMarker does that.
    const int32_t anim = instance->animModelIndex;
    if (i == 0) return anim;
    return i == anim ? 0 : i;
}

// Rotation built Z, Y, X from the angles, with the offset as translation.
void LocalMatrix(qel::Matrix4& out, const float (&offset)[3], const float (&angles)[3]) {
    qel::Matrix4BuildRotationZYX(out, qel::Vector3(angles[0], angles[1], angles[2]));
    qel::Matrix4SetTranslation(out, qel::Vector3(offset[0], offset[1], offset[2]));
}

// The fallback placement: the instance's position with no rotation, even when the instance itself
// is turned.
void AtInstance(qel::Matrix4& out, const Instance* instance) {
    qel::Matrix4SetIdentity(out);
    qel::Matrix4SetTranslation(out, instance->position);
}

// The bone matrix a marker or slot hangs on; null when the instance has none
// of that index (the record came from damaged data or another model).
const qel::Matrix4* BoneMatrix(const Instance* instance, int32_t segment, bool usePrevious) {
    // When the previous matrices are asked for but missing, the answer is null; there is no
    // fallback to the current ones.
    const qel::Matrix4* matrices = usePrevious ? instance->prevBoneMatrices : instance->boneMatrices;
    if (matrices == nullptr || segment < 0 || segment >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &matrices[segment];
}

// A marker carries two ids, and the caller chooses which may match the key. With both flags set,
// either is enough.
bool MarkerMatches(const ObjectMarkerRecord& marker, int32_t key, bool first, bool second) {
    return (first && marker.id == key) || (second && marker.secondId == key);
}

// The first marker of model m (0 <= m < the model count) matching the key
// that the instance's bones place.
bool FindModelMarker(const Instance* instance, int32_t m, int32_t key, qel::Matrix4& out, bool usePrevious,
                     bool byFirstId) {
    const InstanceModelState& record = instance->modelState[m];
    for (int32_t p = 0; p < record.primitiveCount; ++p) {
        const InstancePrimitive& e = record.primitives[p];
        if (e.type != kPrimitiveMarker || e.data == nullptr) continue;
        const auto* marker = reinterpret_cast<const ObjectMarkerRecord*>(e.data);
        if (!MarkerMatches(*marker, key, byFirstId, !byFirstId)) continue;
        const qel::Matrix4* bone = BoneMatrix(instance, e.segment, usePrevious);
        // A matching marker that cannot be placed is passed over, so a later one with the same id
        // can still answer.
        if (bone == nullptr) continue;
        qel::Matrix4 local;
        LocalMatrix(local, marker->offset, marker->angles);
        // The translation sits in row 3 of a matrix, which is where the position getters below
        // read it from.
        qel::Matrix4Multiply(out, local, *bone);
        return true;
    }
    return false;
}

// When several models hold the key, the first in VisitOrder wins, so the animation model has
// priority. The out matrix is written only on success.
bool FindMarker(const Instance* instance, int32_t key, qel::Matrix4& out, bool usePrevious, bool byFirstId) {
    const int32_t count = ModelCount(instance);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t m = VisitOrder(instance, i);
        if (m >= 0 && m < count && FindModelMarker(instance, m, key, out, usePrevious, byFirstId)) return true;
    }
    return false;
}

// Walks from the second argument up through its parents. A null second argument gives false.
bool IsAncestorOrSelf(const Instance* candidate, const Instance* of) {
    for (const Instance* at = of; at != nullptr; at = at->attachment.parentInstance) {
        if (at == candidate) return true;
    }
    return false;
}

// Walks with a pointer to the link rather than to the child, so removing the first child and one
// further down are the same write. The child's ownerInstance must not be null, or the end of the
// list would count as a match.
void Unlink(AttachmentRecord* child, Instance* parent) {
    Instance* self = child->ownerInstance;
    Instance** link = &parent->attachment.firstChild;
    while (*link != nullptr && *link != self) link = &(*link)->attachment.nextSibling;
    if (*link == self) *link = child->nextSibling;
}

// Mini instances, and records without an owner or a parent, skip the list and slot work but still
// get their link fields cleared.
void Detach(AttachmentRecord* child, bool tellParent) {
    Instance* self = child->ownerInstance;
    Instance* parent = child->parentInstance;
    if (self != nullptr && !(self->flags & kInstanceFlagMini) && parent != nullptr) {
        Unlink(child, parent);
        // LinkToSegment stored a slot key in segment, not a bone number. The cast undoes the
        // narrowing to a signed value made there, and the removal must come before segment is
        // reset below.
        if (child->mode == kAttachModeLinked && child->segment != -1)
            INSTANCE_RemoveModelEntryByKey(parent, static_cast<uint16_t>(child->segment));
        // Posted while parentInstance and attachID are still set, though the child has already
        // left the parent's list.
        if (tellParent) INSTANCE_PostMessage(parent, kMsgChildDetached, reinterpret_cast<uintptr_t>(self));
        child->nextSibling = nullptr;
    }
    child->parentInstance = nullptr;
    child->attachID = -1;
    child->segment = -1;
}

// Appends one entry per record and moves the caller's pointer on, so successive calls fill one
// run. Entries point into the object data instead of copying it, so that data must outlive them.
void AddPrimitives(InstancePrimitive*& at, const PrimitiveKind& kind, uint8_t segment, const uint8_t* records,
                   uint32_t count, uint32_t size) {
    for (uint32_t i = 0; i < count; ++i) {
        *at++ = InstancePrimitive{kind.collisionClass, kind.collisionMask, kind.type, segment, records + i * size};
    }
}

// Must agree with what INSTANCE_BuildModelRecords adds for a bone, because the sum sizes the
// allocation. A flagged bone counts as empty in both passes.
uint32_t BonePrimitiveCount(const ObjectModelBone& bone) {
    if (bone.flags & kObjectBoneNoPrimitives) return 0;
    return uint32_t{bone.sphereCount} + bone.boxCount + bone.markerCount + bone.capsuleCount + bone.meshCount;
}

// Null for an empty model slot. The caller must have checked that the definition has a models
// table and that m is below modelCount.
const ObjectModelBoneTable* BonesOf(const ObjectDefinition* def, int32_t m) {
    const qel::Ref32<ObjectModelHeader> slot = def->models.Get()[m];
    return slot.IsNull() ? nullptr : ObjectModel::GetBones(slot.Get());
}

}  // namespace

// All refusals come before the first change, so a refused attach leaves the child under its
// present parent.
void INSTANCE_AttachTo(AttachmentRecord* child, Instance* parent, uint8_t mode, int16_t segment, uint8_t mode2,
                       int32_t attachID) {
    if (child == nullptr || parent == nullptr || child->ownerInstance == nullptr) return;
    Instance* self = child->ownerInstance;
    // A child hanging on itself or on its own descendant would make every walk
    // down the tree (unit changes, tear-down) go round for ever.
    if (IsAncestorOrSelf(self, parent)) {
        QEL_DPRINTF(g_dcInstance, "Attach of %s (intro %u) to %s (intro %u) refused: it would hang on itself\n",
                    NameOf(self), self->introUniqueID, NameOf(parent), parent->introUniqueID);
        return;
    }
    // One parent at a time: a child still hanging elsewhere leaves it first.
    if (child->parentInstance != nullptr) INSTANCE_Detach(child);
    // New children go to the front, so walks meet the latest one first. The old head must be saved
    // in nextSibling before firstChild is overwritten, or the other children would be lost.
    child->nextSibling = parent->attachment.firstChild;
    parent->attachment.firstChild = self;
    child->segment = segment;
    child->mode = mode;
    child->mode2 = mode2;
    child->parentInstance = parent;
    child->attachID = attachID;
    self->collisionWords[0] = self->collisionWords[1] = 0;
    // The child's scale becomes relative to the parent's: a scale of 2 under a parent scale of 4
    // is stored as 0.5.
    const qel::Vector3& ps = parent->scale;
    // A zero parent scale would make the child's infinite; that axis is kept.
    qel::Vector3 s = self->scale;
    if (ps.x != 0.0f) s.x /= ps.x;
    if (ps.y != 0.0f) s.y /= ps.y;
    if (ps.z != 0.0f) s.z /= ps.z;
    s.w = 0.0f;
    self->scale = s;
    // Takes the child's own descendants into the parent's unit as well.
    INSTANCE_SetStreamUnitID(self, parent->streamUnitID);
    self->flags2 |= kInstanceFlag2Attached;
    child->heldID = 0;
    // Sent last, once links, scale and stream unit are in place. An attachID of -1 makes the
    // attach silent.
    if (attachID != -1) INSTANCE_PostMessage(parent, kMsgChildAttached, reinterpret_cast<uintptr_t>(self));
}

// The parent is told whatever the attachID was, so it can hear of the end of an attach that was
// silent. Nothing is posted for a mini instance.
void INSTANCE_Detach(AttachmentRecord* child) {
    if (child != nullptr) Detach(child, true);
}

void INSTANCE_DetachChildren(AttachmentRecord* parent) {
    if (parent == nullptr) return;
    Instance* owner = parent->ownerInstance;
    for (Instance* c = parent->firstChild; c != nullptr;) {
        // Read first, because the detach clears the child's nextSibling.
        Instance* next = c->attachment.nextSibling;
        // The parent hears of each child once, here; the detach itself stays quiet.
        if (owner != nullptr && owner->messageHandler != nullptr)
            INSTANCE_PostMessage(owner, kMsgChildDetached, reinterpret_cast<uintptr_t>(c));
        Detach(&c->attachment, false);
        c = next;
    }
    // Needed for mini instances, which Detach does not take out of the list.
    parent->firstChild = nullptr;
}

// Keeps the child where it stands: its present world placement is expressed relative to the bone
// and stored as a slot on the parent. If the bone cannot be found, nothing changes.
void InstanceLink::LinkToSegment(AttachmentRecord* child, Instance* parent, int32_t segment, uint8_t mode2,
                                int32_t attachID) {
    if (child == nullptr || parent == nullptr || child->ownerInstance == nullptr) return;
    const qel::Matrix4* bone = BoneMatrix(parent, segment, false);
    if (bone == nullptr) return;
    Instance* self = child->ownerInstance;
    qel::Matrix4 toBone;
    // A transposed rotation is its inverse only while the bone matrix carries no scale.
    qel::Matrix4TransposeRotation(toBone, *bone);
    const qel::Vector3 boneAt(bone->m[3][0], bone->m[3][1], bone->m[3][2]);
    qel::Vector3 local;
    // The bone's position is subtracted before its turn is undone. With an unturned bone at (3, 0,
    // 0), a child at (5, 0, 0) gets the offset (2, 0, 0).
    qel::Matrix4TransformVector(local, toBone, self->position - boneAt);
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationZYX(rotation, self->rotation);
    qel::Matrix4Multiply3x3(child->linkMatrices[0], rotation, toBone);
    qel::Vector3 angles;
    // The angles are extracted in ZYX order because LocalMatrix rebuilds the slot's rotation in
    // that order; any other order would turn the child.
    qel::EulerFromMatrix4(angles, child->linkMatrices[0], qel::kEulerCodeZYX);
    InstanceKeyedSlot slot;
    slot.segment = segment;
    slot.offset[0] = local.x;
    slot.offset[1] = local.y;
    slot.offset[2] = local.z;
    slot.angles[0] = angles.x;
    slot.angles[1] = angles.y;
    slot.angles[2] = angles.z;
    // When the child is relinked within the same model record, its old slot still exists here. The
    // new slot therefore gets a different key, and the detach inside INSTANCE_AttachTo removes
    // only the old one.
    const uint16_t key = INSTANCE_AddKeyedSlot(parent, slot);
    // Without a key no slot was added, and the child keeps whatever attachment it had.
    if (key != 0 && key != 0xFFFF)
        INSTANCE_AttachTo(child, parent, kAttachModeLinked, static_cast<int16_t>(key), mode2, attachID);
}

// Recurses through all descendants; each instance's scene entity is moved after those of its
// children.
void INSTANCE_SetStreamUnitID(Instance* instance, int32_t unitID) {
    if (instance == nullptr) return;
    instance->streamUnitID = unitID;
    for (Instance* c = instance->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling)
        INSTANCE_SetStreamUnitID(c, unitID);
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    if (instance->sceneEntity != nullptr && hooks.moveSceneEntity != nullptr) {
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        // A missing definition block counts as not global.
        const bool global = block != nullptr && (block->flags & kDefinitionGlobalCells);
        hooks.moveSceneEntity(instance, unitID, global);
    }
}

void INSTANCE_MarkTreeIgnored(Instance* root, bool on) {
    if (root == nullptr) return;
    if (on)
        root->flags |= kInstanceFlagRayIgnored;
    else
        root->flags &= ~kInstanceFlagRayIgnored;
    for (Instance* c = root->attachment.firstChild; c != nullptr; c = c->attachment.nextSibling) {
        // An attached part is marked itself, but the walk does not go on to its children; any
        // other child is handled with its whole subtree.
        if (c->flags & kInstanceFlagAttachedPart) {
            if (on)
                c->flags |= kInstanceFlagRayIgnored;
            else
                c->flags &= ~kInstanceFlagRayIgnored;
        } else {
            INSTANCE_MarkTreeIgnored(c, on);
        }
    }
}

uint16_t INSTANCE_AddKeyedSlot(Instance* instance, const InstanceKeyedSlot& slot) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    // A missing or full record gives key 0, which callers must treat as failure.
    if (record == nullptr || record->slotCount >= kInstanceKeyedSlotCount) return 0;
    // The smallest key no slot of the record uses; 0 and 0xFFFF mean "none".
    uint16_t key = 1;
    // Raising the key can make it clash with a slot already passed, so passes repeat until one
    // finds no clash. With slot keys 2 and 1, the first pass ends at key 2, the second at 3, and
    // the third confirms 3.
    for (bool taken = true; taken;) {
        taken = false;
        for (int32_t i = 0; i < record->slotCount; ++i) {
            if (record->slots[i].key == key) {
                taken = true;
                ++key;
            }
        }
    }
    InstanceKeyedSlot& s = record->slots[record->slotCount++];
    // The copy overwrites key and spare with the caller's values, so both are set after it.
    s = slot;
    s.key = key;
    s.spare = -1;
    return key;
}

bool INSTANCE_RemoveModelEntryByKey(Instance* instance, int32_t key) {
    if (instance == nullptr || instance->boneMatrices == nullptr) return false;
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return false;
    for (int32_t i = 0; i < record->slotCount; ++i) {
        if (record->slots[i].key != key) continue;
        // Closes the gap, since searches look only at the first slotCount entries. Slots are found
        // by key and not by index, so moving them does not disturb the other children.
        for (int32_t j = i + 1; j < record->slotCount; ++j) record->slots[j - 1] = record->slots[j];
        --record->slotCount;
        return true;
    }
    return false;
}

// The record of modelIndex, which may differ from the animation model. Keyed slots live in one
// model's record, so a key belongs to the modelIndex under which it was added.
InstanceModelState* INSTANCE_GetModelRecord(Instance* instance) {
    if (instance == nullptr || instance->modelState == nullptr) return nullptr;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->modelIndex >= def->modelCount) return nullptr;
    return &instance->modelState[instance->modelIndex];
}

namespace {
const ObjectModelHeader* ModelAt(const Instance* holder, int32_t index) {
    const ObjectDefinition* def = holder != nullptr ? INSTANCE_GetDefinition(holder) : nullptr;
    if (def == nullptr || def->models.IsNull() || index < 0 || index >= def->modelCount) return nullptr;
    const ObjectModelHeader* model = def->models.Get()[index].Get();
    // An index in range with an empty slot gives the default model; an index out of range gives
    // null.
    return model != nullptr ? model : OBJECT_GetDefaultModel();
}
}  // namespace

const ObjectModelHeader* INSTANCE_GetModelData(const Instance* holder) {
    return holder != nullptr ? ModelAt(holder, holder->modelIndex) : nullptr;
}

const ObjectModelHeader* INSTANCE_GetAnimModelData(const Instance* holder) {
    return holder != nullptr ? ModelAt(holder, holder->animModelIndex) : nullptr;
}

// Works in two passes, one to count and one to fill. A single block holds the model records
// followed by all primitives: for two models with 3 and 5 primitives, that is two records and then
// eight entries, the second model's list starting at entry 3.
void INSTANCE_BuildModelRecords(Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    const int32_t models = (def != nullptr && !def->models.IsNull()) ? def->modelCount : 0;
    uint32_t total = 0;
    for (int32_t m = 0; m < models; ++m) {
        const ObjectModelBoneTable* bones = BonesOf(def, m);
        if (bones == nullptr) continue;
        for (uint32_t b = 0; b < bones->boneCount; ++b) total += BonePrimitiveCount(bones->bones.Get()[b]);
    }
    // Also reached without a definition, as the model count is then 0. An instance left without
    // records cannot take keyed slots either.
    if (total == 0) {
        instance->flags2 |= kInstanceFlag2NoModelRecords;
        instance->modelState = nullptr;
        return;
    }
    const size_t bytes = sizeof(InstanceModelState) * static_cast<size_t>(models) + sizeof(InstancePrimitive) * total;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
    auto* records = reinterpret_cast<InstanceModelState*>(block);
    InstancePrimitive* at = reinterpret_cast<InstancePrimitive*>(block + sizeof(InstanceModelState) * models);
    for (int32_t m = 0; m < models; ++m) {
        // The block is raw memory, so each record is constructed in place. This comes before the
        // bone check so that a model without bones gets a constructed record too.
        InstanceModelState* record = ::new (&records[m]) InstanceModelState();
        record->primitives = at;
        const ObjectModelBoneTable* bones = BonesOf(def, m);
        if (bones == nullptr) continue;
        for (uint32_t b = 0; b < bones->boneCount; ++b) {
            const ObjectModelBone& bone = bones->bones.Get()[b];
            if (BonePrimitiveCount(bone) == 0) continue;
            const auto segment = static_cast<uint8_t>(b);
            AddPrimitives(at, kSphere, segment, bone.spheres.Get(), bone.sphereCount, kObjectSphereSize);
            AddPrimitives(at, kBox, segment, bone.boxes.Get(), bone.boxCount, kObjectBoxSize);
            AddPrimitives(at, kMarker, segment, bone.markers.Get(), bone.markerCount, sizeof(ObjectMarkerRecord));
            AddPrimitives(at, kCapsule, segment, bone.capsules.Get(), bone.capsuleCount, kObjectCapsuleSize);
            AddPrimitives(at, kMesh, segment, bone.meshes.Get(), bone.meshCount, kObjectMeshSize);
        }
        // The fill pointer now stands just past this model's entries, which is also where the next
        // model's list begins.
        record->primitiveCount = static_cast<int32_t>(at - record->primitives);
    }
    instance->modelState = records;
}

// The upper 16 bits say how to read the lower 16. A lower half of 0xFFFF is -1 under the signed
// tag and 65535 under the unsigned one.
int32_t ResolveTaggedSegmentRef(Instance* instance, uint32_t value) {
    const uint32_t number = value & 0xFFFFu;
    switch (value >> 16) {
        case kSegmentRefSigned: return static_cast<int16_t>(number);
        case kSegmentRefUnsigned: return static_cast<int32_t>(number);
        // The slot's segment comes back negated: a slot on segment 5 gives -5. A result of 0 can
        // mean segment 0 or that no slot was found.
        case kSegmentRefSlotKey: {
            const InstanceModelState* record = INSTANCE_GetModelRecord(instance);
            if (record == nullptr) return 0;
            for (int32_t i = 0; i < record->slotCount && i < kInstanceKeyedSlotCount; ++i)
                if (record->slots[i].key == number) return -record->slots[i].segment;
            return 0;
        }
        default: return 0;
    }
}

namespace {
// The top of an attachment chain; a chain longer than the pool (a loop) stops
// where the walk gave up.
const Instance* AttachmentRoot(const Instance* i) {
    for (int32_t steps = 0; i != nullptr && i->attachment.parentInstance != nullptr && steps < 4096; ++steps)
        i = i->attachment.parentInstance;
    return i;
}
}  // namespace

// An unattached instance is its own root, so a parent and its child compare as the same. Two nulls
// do not.
bool INSTANCE_HaveSameRoot(const Instance* a, const Instance* b) {
    return a != nullptr && b != nullptr && AttachmentRoot(a) == AttachmentRoot(b);
}

uint16_t GetPrimitiveSubId(const InstancePrimitive* primitive) {
    if (primitive == nullptr || primitive->data == nullptr) return 0;
    uint32_t offset = 0;
    switch (primitive->type) {
        case kPrimitiveSphere: offset = kObjectSphereSubIdOffset; break;
        case kPrimitiveBox: offset = kObjectBoxSubIdOffset; break;
        case kPrimitiveCapsule: offset = kObjectCapsuleSubIdOffset; break;
        case kPrimitiveMesh: offset = kObjectMeshSubIdOffset; break;
        // Markers end up here too, so their sub id reads as 0.
        default: return 0;
    }
    // Records are 4-byte aligned in the object data; read bytewise all the same.
    return static_cast<uint16_t>(primitive->data[offset] | primitive->data[offset + 1] << 8);
}

// Matches markers by their second id; the handler path accepts either id. On failure the local
// search leaves the instance's position in out, while the handler path leaves out untouched.
bool INSTANCE_GetMarkerMatrix(Instance* instance, int32_t key, qel::Matrix4& out, bool usePrevious) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block != nullptr && (block->flags2 & kDefinitionMarkersFromHandler))
        return INSTANCE_GetMarkerMatrixFromHandler(instance, key, out, usePrevious, true);
    if (FindMarker(instance, key, out, usePrevious, false)) return true;
    AtInstance(out, instance);
    return false;
}

// Searches just the one model by first id, and leaves out unchanged when it returns false.
bool INSTANCE_GetModelMarkerMatrix(const Instance* instance, int32_t model, int32_t key, qel::Matrix4& out) {
    return instance != nullptr && model >= 0 && model < ModelCount(instance) &&
           FindModelMarker(instance, model, key, out, false, true);
}

// The key may be a marker's first id or a keyed slot's key. Markers are tried first, so a marker
// with the same number hides the slot.
bool INSTANCE_GetMarkerMatrixByFirstId(const Instance* instance, int32_t key, qel::Matrix4& out, bool previous) {
    if (FindMarker(instance, key, out, previous, true)) return true;
    if (InstanceModelState* record = INSTANCE_GetModelRecord(const_cast<Instance*>(instance))) {
        for (int32_t i = 0; i < record->slotCount; ++i) {
            const InstanceKeyedSlot& slot = record->slots[i];
            if (slot.key != key) continue;
            // A slot on no bone counts as found and sits at the instance's position; its offset
            // and angles are not used.
            if (slot.segment == -1) {
                AtInstance(out, instance);
                return true;
            }
            const qel::Matrix4* bone = BoneMatrix(instance, slot.segment, previous);
            // Keys are unique within a record, so no later slot can match. The result is the
            // fallback placement and false.
            if (bone == nullptr) break;
            qel::Matrix4 local;
            LocalMatrix(local, slot.offset, slot.angles);
            qel::Matrix4Multiply(out, local, *bone);
            return true;
        }
    }
    AtInstance(out, instance);
    return false;
}

// Looks at markers only, not keyed slots, and has no fallback: out keeps its value on false.
bool INSTANCE_GetMarkerWorldPosition(qel::Vector3& out, const Instance* instance, int32_t key) {
    if (instance == nullptr) return false;
    qel::Matrix4 m;
    if (!FindMarker(instance, key, m, false, true)) return false;
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

bool INSTANCE_GetMarkerMatrixFromHandler(Instance* instance, int32_t key, qel::Matrix4& out, bool usePrevious,
                                         bool matchSecondId) {
    // For a mini instance, both the search and the message go to its owner.
    Instance* owner = (instance->flags & kInstanceFlagMini) ? instance->owner : instance;
    if (owner == nullptr) return false;
    const int32_t count = ModelCount(owner);
    // Models are taken in plain index order here, not with the animation model first.
    for (int32_t m = 0; m < count; ++m) {
        const InstanceModelState& record = owner->modelState[m];
        for (int32_t p = 0; p < record.primitiveCount; ++p) {
            const InstancePrimitive& e = record.primitives[p];
            if (e.type != kPrimitiveMarker) continue;
            const auto* marker = reinterpret_cast<const ObjectMarkerRecord*>(e.data);
            if (!MarkerMatches(*marker, key, true, matchSecondId)) continue;
            // The handler names the instance whose bone matrices carry model m.
            Instance* carrier = nullptr;
            // The request holds the address of the local carrier, so the handler must write its
            // answer before INSTANCE_PostMessage returns. Without an answer, carrier stays null.
            auto* request = static_cast<InstanceMarkerRequest*>(qel::ScratchRing_Alloc(sizeof(InstanceMarkerRequest)));
            *request = InstanceMarkerRequest{m, &carrier, 0};
            INSTANCE_PostMessage(owner, kMsgMarkerRequest, reinterpret_cast<uintptr_t>(request));
            // The marker is placed on bone 0 of the carrier; the primitive's own segment is not
            // used.
            const qel::Matrix4* bone = carrier != nullptr ? BoneMatrix(carrier, 0, usePrevious) : nullptr;
            // The first matching marker decides. Unlike FindModelMarker, this does not go on to
            // another one when the bone is missing.
            if (bone == nullptr) return false;
            qel::Matrix4 local;
            LocalMatrix(local, marker->offset, marker->angles);
            qel::Matrix4Multiply(out, local, *bone);
            return true;
        }
    }
    return false;
}

// A negative n names a marker or keyed slot, so -7 means key 7; 0 and up name a bone. On failure a
// marker lookup still fills out with the instance's position, while a bone lookup leaves it alone.
bool INSTANCE_GetBoneOrMarkerMatrix(qel::Matrix4& out, Instance* instance, int32_t n) {
    if (n < 0) return INSTANCE_GetMarkerMatrixByFirstId(instance, -n, out, false);
    const qel::Matrix4* bone = BoneMatrix(instance, n, false);
    if (bone == nullptr) return false;
    qel::Matrix4Copy(out, *bone);
    return true;
}

// Here 0 means the instance itself, not bone 0 as in INSTANCE_GetBoneOrMarkerMatrix. A failed
// lookup gives the instance's position as well.
void INSTANCE_GetBoneOrMarkerPosition(qel::Vector3& out, Instance* instance, int32_t n) {
    out = instance->position;
    if (n > 0) {
        if (const qel::Matrix4* bone = BoneMatrix(instance, n, false))
            out = qel::Vector3(bone->m[3][0], bone->m[3][1], bone->m[3][2]);
    } else if (n < 0) {
        qel::Matrix4 m;
        if (INSTANCE_GetMarkerMatrixByFirstId(instance, -n, m, false)) out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
}

namespace {
// The mask stores what is hidden, so showing a part clears its bit.
void SetHiddenBit(Instance* instance, uint32_t bit, bool show) {
    if (show) instance->hiddenParts &= ~bit;
    else instance->hiddenParts |= bit;
}
}  // namespace

void INSTANCE_SetHiddenPartBit(Instance* instance, int32_t part, bool show) {
    if (instance == nullptr) return;
    // The low five bits: a shift by a negative or too large count is undefined.
    const uint32_t bit = 1u << (static_cast<uint32_t>(part) & 31u);
    // A pieced object shows its parts through its pieces; a breakable one is
    // drawn only as its pieces, so its own mask stays as it is.
    const int32_t family = INSTANCE_GetFamilyId(instance);
    // An articulated object changes both its pieces and its own mask.
    if (family == kFamilyBreakable || family == kFamilyArticulated) {
        if (const auto* data = static_cast<const PiecedFamilyData*>(instance->familyData)) {
            const PieceSet& set = data->pieceSet;
            for (int32_t i = 0; i < set.Slots(); ++i)
                if (Instance* piece = set.Piece(i)) SetHiddenBit(piece, bit, show);
        }
        // Also taken when the family data is missing, in which case the call changes nothing.
        if (family == kFamilyBreakable) return;
    }
    SetHiddenBit(instance, bit, show);
}

void INSTANCE_ApplyPartMask(Instance* instance, uint32_t mask) {
    for (uint32_t j = 0; j < 32; ++j) {
        // Bit 0 is part 0, and every other bit j is part 32 - j: bit 1 is part 31 and bit 31 is
        // part 1. The remainder keeps j = 0 from giving part 32. A set bit shows the part, the
        // reverse of hiddenParts.
        const int32_t part = static_cast<int32_t>((32 - j) % 32);
        INSTANCE_SetHiddenPartBit(instance, part, ((mask >> j) & 1u) != 0);
    }
}

// Without a model a segment is its own mirror.
int32_t INSTANCE_MirrorSegment(const Instance* instance, int32_t segment) {
    const Model* model = instance != nullptr ? instance->model : nullptr;
    return model != nullptr ? model->MirrorSegment(segment) : segment;
}

void INSTANCE_ReleaseHeld(Instance* instance) {
    if (instance == nullptr) return;
    // The game hook runs first, while heldID is still set.
    if (const auto release = INSTANCE_GetGameHooks().releaseCarried) release(instance);
    if (instance->attachment.heldID != 0) {
        // The held instance is looked up by id, so one that can no longer be found is skipped and
        // the id is still cleared.
        if (Instance* held = INSTANCE_FindByIntroUniqueID(instance->attachment.heldID)) held->flags &= ~kInstanceFlagHeld;
    }
    instance->attachment.heldID = 0;
}

void INSTANCE_NativeSetPartVisible(Instance* instance, int32_t part, bool visible) {
    INSTANCE_SetHiddenPartBit(instance, part, visible);
}

void INSTANCE_NativeWarpToMarker(Instance* instance, Instance* target, int32_t markerId) {
    if (instance == nullptr || target == nullptr || !INSTANCE_HasFamily(instance, kFamilyWarpable)) return;
    // Stays the destination when markerId is negative or the target has no such marker or slot.
    qel::Vector3 position = target->position;
    qel::Vector3 rotation;
    qel::Matrix4 marker;
    if (markerId >= 0 && INSTANCE_GetMarkerMatrixByFirstId(target, markerId, marker, false)) {
        position = qel::Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
        qel::Quat turn;
        // Turns the +Z axis onto row 1 of the marker's matrix; a row of (0, 0, 1) gives no turn.
        // Only that direction counts, so a twist of the marker about it has no effect.
        qel::QuatFromTwoVectors(turn, qel::Vector3(0.0f, 0.0f, 1.0f),
                                qel::Vector3(marker.m[1][0], marker.m[1][1], marker.m[1][2]));
        qel::EulerFromQuat(rotation, turn);
    } else {
        qel::Quat q;
        INSTANCE_GetRotationQuat(target, &q);
        qel::EulerFromQuat(rotation, q);
    }
    INSTANCE_SetPosition(instance, &position);
    INSTANCE_SetRotation(instance, &rotation);
    auto* data = static_cast<InstanceWarpData*>(qel::ScratchRing_Alloc(sizeof(InstanceWarpData)));
    *data = InstanceWarpData{instance, target};
    // Posted after the position and rotation have been set, with both instances in the payload.
    INSTANCE_PostMessage(instance, kMsgWarpedToMarker, reinterpret_cast<uintptr_t>(data));
}
