/*
 * Turns anchors into positions, rotations and stream unit ids, and attaches instances to them. An
 * anchor names a level marker, an atom of an instance, or an instance, optionally with a bone or
 * model marker. Targets are resolved at each call because they can come and go, and a missing one
 * gives zero coordinates and unit id 0 instead of an error. Attach calls first check that both
 * sides have bone matrices. AnchorRef owns one anchor through a pointer and copies it with Clone.
 */
#include "instance/messages/anchor.h"

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"

namespace qel {

namespace {

constexpr int32_t kQueryAtomCount = 321;
constexpr int32_t kQueryAtoms = 322;

// Atom i of the instance (a mini instance it owns), or null.
Instance* FindAtom(Instance* instance, int32_t index) {
    if (instance == nullptr || instance->queryHandler == nullptr || index < 0) return nullptr;
    // The count is asked before the array, so an index past the end never reaches the element
    // read. An instance without a query handler has no atoms.
    const auto count = static_cast<intptr_t>(INSTANCE_Query(instance, kQueryAtomCount));
    if (index >= count) return nullptr;
    // The query answers with an address carried in its general return value, hence the cast.
    auto* atoms = reinterpret_cast<Instance**>(INSTANCE_Query(instance, kQueryAtoms));
    return atoms != nullptr ? atoms[index] : nullptr;
}

// Once this returns true, both pointers and both matrix arrays are non-null, and the attach
// functions dereference them on that ground. Mini instances are tested first so that they get
// their own message.
bool CanAttach(const Instance* instance, const Instance* target, const char* what) {
    if (instance != nullptr && (instance->flags & kInstanceFlagMini) != 0) {
        QEL_DPRINTF(g_dcInstance, "MiniInstances are not supported by %s\n", what);
        return false;
    }
    if (instance == nullptr || target == nullptr || instance->boneMatrices == nullptr ||
        target->boneMatrices == nullptr) {
        QEL_DPRINTF(g_dcInstance, "%s failed - one or both matrices of the two instances are NULL\n", what);
        return false;
    }
    return true;
}

// Accepts bones from 0 to the bone count less one. On failure out is left untouched and the caller
// supplies the fallback.
bool BoneMatrix(const Instance* instance, int32_t bone, Matrix4& out) {
    if (instance == nullptr || instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance))
        return false;
    out = instance->boneMatrices[bone];
    return true;
}

// The translation sits in the fourth row of the matrix; its w is copied along.
Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]); }

// The cached pointer counts only while its serial equals the one noted at construction; a
// different serial means the storage now holds another instance. The serial is read through that
// pointer, so instance storage must stay readable after an instance has gone. The search result is
// not stored, so with a stale cache each call searches again.
Instance* Lookup(uint32_t introUniqueID, Instance* cached, uint32_t serial) {
    if (cached != nullptr && cached->serial == serial) return cached;
    return INSTANCE_FindByIntroUniqueID(introUniqueID);
}

}  // namespace

// Searches the units in slot order and returns the first match, so with duplicate ids the lower
// slot wins. The marker belongs to the unit's level data; use or copy it before the unit can be
// dumped. The unitId pointer may be null, and receives 0 when nothing is found.
const LevelMarker* ANCHOR_FindLevelMarker(int32_t markerId, int32_t* unitId) {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // Units still loading are passed over even if their level pointer is already set.
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        if (unit->level->markerBlock.IsNull()) continue;
        const LevelMarkerBlock& block = *unit->level->markerBlock;
        for (uint32_t i = 0; i < block.markerCount; ++i) {
            const LevelMarker& marker = block.markers.Get()[i];
            if (marker.id != markerId) continue;
            if (unitId != nullptr) *unitId = unit->level->unitId;
            return &marker;
        }
    }
    if (unitId != nullptr) *unitId = 0;
    return nullptr;
}

// ---- markers ----

void MarkerAnchor::GetPosition(Vector3& out) const {
    const LevelMarker* marker = ANCHOR_FindLevelMarker(m_markerId, nullptr);
    out = marker ? Vector3(marker->position[0], marker->position[1], marker->position[2], marker->position[3])
                 : Vector3(0, 0, 0, 0);
}

void MarkerAnchor::GetRotation(Vector3& out) const {
    const LevelMarker* marker = ANCHOR_FindLevelMarker(m_markerId, nullptr);
    out = marker ? Vector3(marker->rotation[0], marker->rotation[1], marker->rotation[2], marker->rotation[3])
                 : Vector3(0, 0, 0, 0);
}

int32_t MarkerAnchor::GetStreamUnitID() const {
    int32_t unitId = 0;
    ANCHOR_FindLevelMarker(m_markerId, &unitId);
    return unitId;
}

// ---- atoms ----

void AtomAnchor::GetPosition(Vector3& out) const {
    // Set first, so the early return for a missing atom leaves zeros.
    out = Vector3(0, 0, 0, 0);
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    if (atom == nullptr) return;
    // Key -1 means no marker: the atom's own position is used.
    if (m_markerKey == -1) {
        out = atom->position;
        return;
    }
    Matrix4 m;
    INSTANCE_GetMarkerMatrixByFirstId(atom, m_markerKey, m, false);
    out = Translation(m);
}

void AtomAnchor::GetRotation(Vector3& out) const {
    out = Vector3(0, 0, 0, 0);
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    if (atom == nullptr) return;
    if (m_markerKey == -1) {
        out = atom->rotation;
        return;
    }
    Matrix4 m;
    INSTANCE_GetMarkerMatrixByFirstId(atom, m_markerKey, m, false);
    EulerFromMatrix4Order21(out, m);
}

int32_t AtomAnchor::GetStreamUnitID() const {
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    // The unit is taken from the instance that owns the atom, not from the atom itself.
    return atom != nullptr && atom->owner != nullptr ? atom->owner->streamUnitID : 0;
}

void AtomAnchor::WarpAttach(Instance* instance) const {
    Instance* atom = FindAtom(m_instance, m_atomIndex);
    if (!CanAttach(instance, atom, "WarpAttach")) return;
    // Without a marker key the atom itself is the target, passed as 0 and 0. Otherwise 1 goes with
    // the key, which is narrowed to 16 bits and so has to lie between -32768 and 32767.
    if (m_markerKey == -1)
        INSTANCE_AttachTo(&instance->attachment, atom, 0, 0, 0, -1);
    else
        INSTANCE_AttachTo(&instance->attachment, atom, 1, static_cast<int16_t>(m_markerKey), 0, -1);
}

void CenterOfMassAnchor::GetPosition(Vector3& out) const {
    // The atom's own place stands for its centre of mass until atoms carry
    // their model state.
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    out = atom != nullptr ? atom->position : Vector3(0, 0, 0, 0);
}

void CenterOfMassAnchor::GetRotation(Vector3& out) const {
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    out = atom != nullptr ? atom->rotation : Vector3(0, 0, 0, 0);
}

int32_t CenterOfMassAnchor::GetStreamUnitID() const {
    const Instance* atom = FindAtom(m_instance, m_atomIndex);
    return atom != nullptr && atom->owner != nullptr ? atom->owner->streamUnitID : 0;
}

// ---- instances ----

BaseInstanceAnchor::BaseInstanceAnchor(uint32_t introUniqueID)
    : m_introUniqueID(introUniqueID), m_instance(INSTANCE_FindByIntroUniqueID(introUniqueID)),
      m_serial(m_instance != nullptr ? m_instance->serial : 0) {}

// Goes through the cached pointer first, so the search by id runs only when the cache is null or
// stale.
Instance* BaseInstanceAnchor::Resolve() const { return Lookup(m_introUniqueID, m_instance, m_serial); }

void BaseInstanceAnchor::GetPosition(Vector3& out) const {
    const Instance* target = Resolve();
    out = target != nullptr ? target->position : Vector3(0, 0, 0, 0);
}

void BaseInstanceAnchor::GetRotation(Vector3& out) const {
    const Instance* target = Resolve();
    out = target != nullptr ? target->rotation : Vector3(0, 0, 0, 0);
}

int32_t BaseInstanceAnchor::GetStreamUnitID() const {
    const Instance* target = Resolve();
    return target != nullptr ? target->streamUnitID : 0;
}

void BaseInstanceAnchor::LinkAttach(Instance* instance) const {
    Instance* target = Resolve();
    if (!CanAttach(instance, target, "LinkAttach")) return;
    InstanceLink::LinkToSegment(&instance->attachment, target, 0, 0, -1);
}

void BaseInstanceAnchor::WarpAttach(Instance* instance) const {
    Instance* target = Resolve();
    if (!CanAttach(instance, target, "WarpAttach")) return;
    // The third argument depends on the instance being attached, not on the target: 1 when it has
    // model state, 0 when it has none.
    INSTANCE_AttachTo(&instance->attachment, target, instance->modelState != nullptr ? 1 : 0, 0, 0, -1);
}

// Bone anchors keep no cached pointer here and search by intro id at each call, so there is no
// serial to compare.
void BaseInstanceBoneAnchor::GetPosition(Vector3& out) const {
    Matrix4 m;
    out = BoneMatrix(INSTANCE_FindByIntroUniqueID(m_introUniqueID), m_bone, m) ? Translation(m) : Vector3(0, 0, 0, 0);
}

void BaseInstanceBoneAnchor::GetRotation(Vector3& out) const {
    Matrix4 m;
    // Zeros stand when the instance, its matrices or the bone is missing, since BoneMatrix then
    // writes nothing.
    out = Vector3(0, 0, 0, 0);
    if (BoneMatrix(INSTANCE_FindByIntroUniqueID(m_introUniqueID), m_bone, m)) EulerFromMatrix4XYZ(out, m);
}

int32_t BaseInstanceBoneAnchor::GetStreamUnitID() const {
    const Instance* target = INSTANCE_FindByIntroUniqueID(m_introUniqueID);
    return target != nullptr ? target->streamUnitID : 0;
}

void BaseInstanceBoneAnchor::LinkAttach(Instance* instance) const {
    Instance* target = INSTANCE_FindByIntroUniqueID(m_introUniqueID);
    if (!CanAttach(instance, target, "LinkAttach")) return;
    // The bone number takes the place of the segment 0 that BaseInstanceAnchor links to.
    InstanceLink::LinkToSegment(&instance->attachment, target, m_bone, 0, -1);
}

void BaseInstanceBoneAnchor::WarpAttach(Instance* instance) const {
    Instance* target = INSTANCE_FindByIntroUniqueID(m_introUniqueID);
    if (!CanAttach(instance, target, "WarpAttach")) return;
    // Here 0 goes with a bone number, where the marker anchors pass 1 with a marker key. The bone
    // has to fit in 16 bits.
    INSTANCE_AttachTo(&instance->attachment, target, 0, static_cast<int16_t>(m_bone), 0, -1);
}

ModelMarkerAnchor::ModelMarkerAnchor(uint32_t introUniqueID, int32_t markerKey)
    : m_introUniqueID(introUniqueID), m_instance(INSTANCE_FindByIntroUniqueID(introUniqueID)),
      m_serial(m_instance != nullptr ? m_instance->serial : 0), m_markerKey(markerKey) {}

void ModelMarkerAnchor::GetPosition(Vector3& out) const {
    Matrix4 m;   // the identity when the instance or its marker is missing
    // A failed marker lookup may have written to the matrix, so it is set back to the identity
    // before use.
    if (const Instance* target = Lookup(m_introUniqueID, m_instance, m_serial))
        if (!INSTANCE_GetMarkerMatrixByFirstId(target, m_markerKey, m, false)) Matrix4SetIdentity(m);
    // The identity's fourth row is (0, 0, 0, 1), so a missing target gives the origin with w 1,
    // where the other anchors give w 0.
    out = Translation(m);
}

void ModelMarkerAnchor::GetRotation(Vector3& out) const {
    out = Vector3(0, 0, 0, 0);
    const Instance* target = Lookup(m_introUniqueID, m_instance, m_serial);
    Matrix4 m;
    // Needs both the instance and the marker; if either is missing, the zeros set above are the
    // result.
    if (target != nullptr && INSTANCE_GetMarkerMatrixByFirstId(target, m_markerKey, m, false))
        EulerFromMatrix4XYZ(out, m);
}

int32_t ModelMarkerAnchor::GetStreamUnitID() const {
    const Instance* target = Lookup(m_introUniqueID, m_instance, m_serial);
    return target != nullptr ? target->streamUnitID : 0;
}

void ModelMarkerAnchor::WarpAttach(Instance* instance) const {
    Instance* target = Lookup(m_introUniqueID, m_instance, m_serial);
    // Skipped without a report on a mini instance or missing matrices.
    if (instance == nullptr || target == nullptr || (instance->flags & kInstanceFlagMini) != 0 ||
        instance->boneMatrices == nullptr || target->boneMatrices == nullptr)
        return;
    INSTANCE_AttachTo(&instance->attachment, target, 1, static_cast<int16_t>(m_markerKey), 0, -1);
}

}  // namespace qel

// ---- the holder ----

AnchorRef::AnchorRef(const AnchorRef& other) : m_anchor(other.m_anchor ? other.m_anchor->Clone() : nullptr) {}

AnchorRef& AnchorRef::operator=(const AnchorRef& other) {
    if (this == &other) return *this;
    // The clone is made before the old anchor is deleted, so if cloning throws, this holder keeps
    // what it had.
    qel::IAnchor* copy = other.m_anchor ? other.m_anchor->Clone() : nullptr;
    delete m_anchor;
    m_anchor = copy;
    return *this;
}

AnchorRef::~AnchorRef() { delete m_anchor; }

// An empty holder gives zeros. The result is out itself, so a call can be used directly inside an
// expression.
qel::Vector3& AnchorRef::GetPosition(qel::Vector3& out) const {
    if (m_anchor)
        m_anchor->GetPosition(out);
    else
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}

qel::Vector3& AnchorRef::GetRotation(qel::Vector3& out) const {
    if (m_anchor)
        m_anchor->GetRotation(out);
    else
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    return out;
}
