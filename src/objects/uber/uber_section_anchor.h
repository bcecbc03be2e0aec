// An anchor on a model marker of one section of an uber object. It finds the
// section through the composite's intro unique id each time it is asked, so it
// outlives the section instance being born again (after a load). A section
// that is gone answers the zero vector. Main thread only.
#pragma once
#include <cstdint>

#include "instance/messages/anchor.h"
#include "objects/uber/uber_object.h"

class UberObjectSection::ModelMarkerAnchor final : public qel::IAnchor {
public:
    // The composite is looked up (and kept with its serial number) now.
    ModelMarkerAnchor(uint32_t compositeIntroUniqueID, int32_t section, int32_t markerId);
    qel::IAnchor* Clone() const override { return new ModelMarkerAnchor(*this); }
    // The marker's translation; (0, 0, 0, 1) without the marker, the zero
    // vector without the section.
    void GetPosition(qel::Vector3& out) const override;
    // The marker's rotation as Euler angles; zero without marker or section.
    void GetRotation(qel::Vector3& out) const override;
    int32_t GetStreamUnitID() const override;
    void LinkAttach(Instance*) const override {}
    // Attaches the instance to the section at the marker (both with bone
    // matrices, the instance without 0x80000 in its first flag word).
    void WarpAttach(Instance* instance) const override;
    Instance* GetInstance() const override { return m_composite; }

    // The section's instance now: the cached composite while its serial
    // holds, else the one found by intro unique id (the cache is kept).
    Instance* SectionInstance() const;

    uint32_t m_introUniqueID;
    Instance* m_composite;
    uint32_t m_serial;
    int32_t m_section;
    int32_t m_markerId;
};
