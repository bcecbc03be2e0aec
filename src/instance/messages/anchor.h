// Anchors: places in the world relative to something that may move or go away
// (a level marker, an instance, a bone, a model marker, a physics atom). Holders
// ask for the position every time they need it; an anchor never caches a
// transform. Missing targets give zero vectors and unit id 0.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct LevelMarker;

namespace qel {

class IAnchor {
public:
    virtual IAnchor* Clone() const = 0;
    virtual ~IAnchor() = default;
    // World position; (0, 0, 0, 0) when the target cannot be found.
    virtual void GetPosition(Vector3& out) const = 0;
    // World rotation as Euler angles; zero when the target cannot be found.
    virtual void GetRotation(Vector3& out) const = 0;
    // The stream unit holding the target; 0 when none.
    virtual int32_t GetStreamUnitID() const = 0;
    // Links the instance to the target (with an offset).
    virtual void LinkAttach(Instance* instance) const = 0;
    // Attaches the instance to the target at the target's place.
    virtual void WarpAttach(Instance* instance) const = 0;
    // The instance cached at construction, unchecked.
    virtual Instance* GetInstance() const { return nullptr; }
};

// A marker of a loaded level unit, by id (the first match in slot order).
class MarkerAnchor final : public IAnchor {
public:
    explicit MarkerAnchor(int32_t markerId) : m_markerId(markerId) {}
    IAnchor* Clone() const override { return new MarkerAnchor(*this); }
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}

    int32_t m_markerId;
};

// A physics atom (a mini instance) of an instance, or one of its markers. The
// instance is held raw: the holder drops the anchor before the instance goes.
class AtomAnchor final : public IAnchor {
public:
    AtomAnchor(Instance* instance, int32_t atomIndex, int32_t markerKey = -1)
        : m_instance(instance), m_atomIndex(atomIndex), m_markerKey(markerKey) {}
    IAnchor* Clone() const override { return new AtomAnchor(*this); }
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance* instance) const override;

    Instance* m_instance;
    int32_t m_atomIndex;
    int32_t m_markerKey;
};

// The centre of mass of an atom of an instance.
class CenterOfMassAnchor final : public IAnchor {
public:
    CenterOfMassAnchor(Instance* instance, int32_t atomIndex) : m_instance(instance), m_atomIndex(atomIndex) {}
    IAnchor* Clone() const override { return new CenterOfMassAnchor(*this); }
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}

    Instance* m_instance;
    int32_t m_atomIndex;
};

// An instance, by intro unique id; the instance found at construction is used
// while its serial still matches.
class BaseInstanceAnchor final : public IAnchor {
public:
    explicit BaseInstanceAnchor(uint32_t introUniqueID);
    IAnchor* Clone() const override { return new BaseInstanceAnchor(*this); }
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance* instance) const override;
    void WarpAttach(Instance* instance) const override;
    Instance* GetInstance() const override { return m_instance; }
    Instance* Resolve() const;

    uint32_t m_introUniqueID;
    Instance* m_instance;
    uint32_t m_serial;
};

// A bone of an instance, looked up by intro unique id on every call.
class BaseInstanceBoneAnchor final : public IAnchor {
public:
    BaseInstanceBoneAnchor(uint32_t introUniqueID, int32_t bone) : m_introUniqueID(introUniqueID), m_bone(bone) {}
    IAnchor* Clone() const override { return new BaseInstanceBoneAnchor(*this); }
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance* instance) const override;
    void WarpAttach(Instance* instance) const override;

    uint32_t m_introUniqueID;
    int32_t m_bone;
};

// A model marker of an instance, by its first id.
class ModelMarkerAnchor final : public IAnchor {
public:
    ModelMarkerAnchor(uint32_t introUniqueID, int32_t markerKey);
    IAnchor* Clone() const override { return new ModelMarkerAnchor(*this); }
    // (0, 0, 0, 1) when the instance or its marker is missing.
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance* instance) const override;
    Instance* GetInstance() const override { return m_instance; }

    uint32_t m_introUniqueID;
    Instance* m_instance;
    uint32_t m_serial;
    int32_t m_markerKey;
};

// The marker record of a loaded unit with this id and the unit's id; null
// when no loaded unit has it.
const LevelMarker* ANCHOR_FindLevelMarker(int32_t markerId, int32_t* unitId);

}  // namespace qel

// Owns at most one anchor. Copying clones the other's anchor; destruction and
// assignment delete the one held; assigning to itself does nothing.
class AnchorRef {
public:
    AnchorRef() = default;
    explicit AnchorRef(qel::IAnchor* owned) : m_anchor(owned) {}
    AnchorRef(const AnchorRef& other);
    AnchorRef& operator=(const AnchorRef& other);
    ~AnchorRef();

    // The held anchor's position, or (0, 0, 0, 0) when empty; returns out.
    qel::Vector3& GetPosition(qel::Vector3& out) const;
    qel::Vector3& GetRotation(qel::Vector3& out) const;

    qel::IAnchor* m_anchor = nullptr;
};
