#include "datagen/point_crate.h"

namespace datagen {

ObjectDefinitionSpec DemoPointCrateDefinition() {
    ObjectDefinitionSpec spec;
    // A carryable object (family 50) without a body: its birth puts it in
    // every player's point lists, and it stays where it is placed.
    spec.flags = kObjectClassPhysical;
    ObjectDefinitionSpec::Carry carry;
    carry.record.attachKey = kCarryNoAttachKey;
    carry.record.holderSegment = 0;
    carry.record.mass = 1.0f;
    spec.carry = carry;
    ObjectModelSpec model;
    ObjectTargetPoint point{};
    point.flags = kTargetPointGeneral;
    point.offset[2] = kDemoPointCrateHeight;
    model.targetPoints = {point};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

}  // namespace datagen
