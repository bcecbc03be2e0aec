/*
 * Resolves a marker on one section of an uber object to a position, a rotation, a stream unit or
 * an attachment. Each of these goes through SectionInstance first, which finds the composite again
 * and then its section, so no section pointer is held between calls. The constructor stores the
 * composite with its serial, and that pair decides whether the stored pointer may still be used.
 */
#include "objects/uber/uber_section_anchor.h"

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"

namespace {

constexpr uint32_t kInstanceFlagOwnChildren = 0x80000;

}  // namespace

UberObjectSection::ModelMarkerAnchor::ModelMarkerAnchor(uint32_t introUniqueID, int32_t section, int32_t markerId)
    : m_introUniqueID(introUniqueID), m_composite(INSTANCE_FindByIntroUniqueID(introUniqueID)),
      m_serial(m_composite != nullptr ? m_composite->serial : 0), m_section(section), m_markerId(markerId) {}

Instance* UberObjectSection::ModelMarkerAnchor::SectionInstance() const {
    Instance* composite = m_composite;
    // A different serial means the slot now holds another instance, so the composite is looked up
    // by its intro unique id. The result stays local because the method is const.
    if (composite == nullptr || composite->serial != m_serial) composite = INSTANCE_FindByIntroUniqueID(m_introUniqueID);
    return UberObjectComposite::GetSectionInstance(GetUberObjectComposite(composite), m_section);
}

void UberObjectSection::ModelMarkerAnchor::GetPosition(qel::Vector3& out) const {
    const Instance* section = SectionInstance();
    if (section == nullptr) {
        // w tells the two failures apart: 0 here for a missing section, 1 below for a missing
        // marker.
        out = qel::Vector3(0, 0, 0, 0);
        return;
    }
    qel::Matrix4 m;
    if (!INSTANCE_GetMarkerMatrixByFirstId(section, m_markerId, m, false)) {
        out = qel::Vector3(0, 0, 0, 1);
        return;
    }
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
}

void UberObjectSection::ModelMarkerAnchor::GetRotation(qel::Vector3& out) const {
    out = qel::Vector3(0, 0, 0, 0);
    const Instance* section = SectionInstance();
    qel::Matrix4 m;
    if (section != nullptr && INSTANCE_GetMarkerMatrixByFirstId(section, m_markerId, m, false))
        qel::EulerFromMatrix4XYZ(out, m);
}

int32_t UberObjectSection::ModelMarkerAnchor::GetStreamUnitID() const {
    const Instance* section = SectionInstance();
    return section != nullptr ? section->streamUnitID : 0;
}

void UberObjectSection::ModelMarkerAnchor::WarpAttach(Instance* instance) const {
    Instance* section = SectionInstance();
    // Every condition is checked before the attachment is touched, so a refused call changes
    // nothing.
    if (instance == nullptr || section == nullptr || instance->boneMatrices == nullptr ||
        section->boneMatrices == nullptr || (instance->flags & kInstanceFlagOwnChildren))
        return;
    INSTANCE_AttachTo(&instance->attachment, section, 1, static_cast<int16_t>(m_markerId), 0, -1);
}
