/*
 * Tests per-bone vectors in a model set, the sum of the vector field regions an instance feels,
 * and tube fields laid along a markup polyline. The last two share the global gVectorFieldSet, so
 * each clears it first, relies on the slot numbers AddRegion hands out from 0, and removes its
 * regions at the end. Element parameters come from the default allocator and belong to the test,
 * which frees them once the regions are gone.
 */
#include "instance/record/instance.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/fields/vector_field.h"
#include "core/memory/allocator.h"
#include "instance/model/instance_model_set.h"
#include "instance/markup/markup_item.h"
#include "markup_test_support.h"
#include "render/backend/model.h"

using namespace qel;

// Mask 15 writes all four lanes and mask 3 only x and y, so the second call turns bone 1 from (5,
// 6, 7, 8) into (50, 60, 7, 8).
TEST(InstanceModelSet, SetBoneVectorsMaskedCopiesOnlyTheMaskedLanes) {
    ModelSegment segments[2];
    Model model{2, segments};
    InstanceModelSet set;
    set.model = &model;
    const Vector4 first[2] = {Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8)};
    InstanceModelSet::SetBoneVectorsMasked(&set, first, 2, 15);
    ASSERT_EQ(set.boneVectorCount, 2);
    const Vector4 second[2] = {Vector4(10, 20, 30, 40), Vector4(50, 60, 70, 80)};
    InstanceModelSet::SetBoneVectorsMasked(&set, second, 2, 3);
    EXPECT_EQ(set.boneVectors[1].x, 50.0f);
    EXPECT_EQ(set.boneVectors[1].y, 60.0f);
    EXPECT_EQ(set.boneVectors[1].z, 7.0f);
    EXPECT_EQ(set.boneVectors[1].w, 8.0f);
    // A model with more bones than the caller's vectors: the rest stay cleared.
    ModelSegment more[3];
    // The vector count follows the model's segments, not the count passed in: three segments give
    // three vectors although the caller supplies two.
    Model bigger{3, more};
    set.model = &bigger;
    InstanceModelSet::SetBoneVectorsMasked(&set, second, 2, 15);
    ASSERT_EQ(set.boneVectorCount, 3);
    EXPECT_EQ(set.boneVectors[0].x, 10.0f);
    EXPECT_EQ(set.boneVectors[2].x, 0.0f);
}

namespace {
// Returns a zeroed parameter block with strength equal to its target, so that a lone region adds
// exactly `strength` along x. The caller owns the block and must free it through the default
// allocator.
VectorFieldElementParams* UniformParams(float strength) {
    auto* params = static_cast<VectorFieldElementParams*>(
        GetDefaultAllocator()->Alloc(sizeof(VectorFieldElementParams), kMemTagMisc));
    std::memset(params, 0, sizeof(*params));
    params->enabled = 1;
    params->strength = params->strengthTarget = strength;
    params->strengthLow = params->strengthHigh = strength / 8.0f;
    params->countdown = 1000;
    return params;
}
}  // namespace

// An instance feels the regions of its own unit and those of no unit, never
// another unit's; the mask is kept until the instance moves.
TEST(InstanceRegionVector, SumsTheRegionsOfItsUnitAndOfNoUnitAndKeepsTheMaskUntilItMoves) {
    gVectorFieldSet.Clear();
    VectorFieldElementParams* ownParams = UniformParams(2.0f);
    VectorFieldElementParams* otherParams = UniformParams(5.0f);
    VectorFieldElementParams* effectParams = UniformParams(0.5f);
    VectorFieldDef own{}, other{}, effect{};
    own.elementCount = other.elementCount = effect.elementCount = 1;
    own.elements = ownParams;
    other.elements = otherParams;
    effect.elements = effectParams;
    Instance instance;
    instance.streamUnitID = 3;
    Vector3 v;
    INSTANCE_GetRegionVector(v, &instance, nullptr, 0);
    EXPECT_EQ(v.x, 0.0f) << "no regions";
    EXPECT_EQ(instance.regionMask, 0u) << "nothing computed without regions";

    // The returned slots matter because mask bit n stands for region n: own is bit 0, other bit 1,
    // effect bit 2. Unit 3 therefore gets 1 at first, and 1 + 4 = 5 once the effect region counts.
    ASSERT_EQ(gVectorFieldSet.AddRegion(3, kVectorFieldUnit, &own, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(gVectorFieldSet.AddRegion(4, kVectorFieldUnit, &other, nullptr, nullptr, nullptr), 1);
    INSTANCE_GetRegionVector(v, &instance, nullptr, 0);
    EXPECT_FLOAT_EQ(v.x, 2.0f) << "its unit's region only";
    EXPECT_EQ(instance.regionMask, kVectorFieldMaskComputed | 1u);

    // A region added later is felt once the instance moves.
    ASSERT_EQ(gVectorFieldSet.AddRegion(kVectorFieldOwnerEffect, kVectorFieldUnit, &effect, nullptr, nullptr, nullptr), 2);
    INSTANCE_GetRegionVector(v, &instance, nullptr, 0);
    EXPECT_FLOAT_EQ(v.x, 2.0f) << "the kept mask";
    // The new position makes the kept mask stale, which adding a region alone did not do. The
    // recomputed sum is 2.0 + 0.5 = 2.5.
    instance.position = Vector3(1, 0, 0);
    INSTANCE_GetRegionVector(v, &instance, nullptr, 0);
    EXPECT_FLOAT_EQ(v.x, 2.5f) << "moved: its unit's and the effect's";
    EXPECT_EQ(instance.regionMask, kVectorFieldMaskComputed | 5u);

    // Regions go before the parameter blocks, so that no region outlives the block its definition
    // points to.
    gVectorFieldSet.RemoveRegions(3, nullptr);
    gVectorFieldSet.RemoveRegions(4, nullptr);
    gVectorFieldSet.RemoveRegions(kVectorFieldOwnerEffect, nullptr);
    for (VectorFieldElementParams* p : {ownParams, otherParams, effectParams}) GetDefaultAllocator()->Free(p);
}

TEST(MarkupItem, TubeFieldsSitOnThePolylinePoints) {
    MarkupRecords records;
    VQMarkupManager manager;
    manager.AddMarkupRecords(records.One(1, {Vector3(1, 0, 0), Vector3(2, 0, 0)}), 1, 0xFFFFFFFFu, nullptr);
    MarkupItem& item = *manager.FirstUsed();
    Vector3 p;
    // Points count from 0: index 1 is the second point, and index 2 is already past the end.
    MarkupItem::GetWorldPolylinePoint(&item, p, 1);
    EXPECT_EQ(p.x, 2.0f);
    MarkupItem::GetWorldPolylinePoint(&item, p, 2);
    EXPECT_EQ(p.x, 0.0f) << "no such point: the origin";

    MARKUP_InstallVectorFieldHook();
    gVectorFieldSet.Clear();
    auto* params = static_cast<VectorFieldElementParams*>(
        GetDefaultAllocator()->Alloc(2 * sizeof(VectorFieldElementParams), kMemTagMisc));
    std::memset(params, 0, 2 * sizeof(VectorFieldElementParams));
    params[0].outerRadius = params[1].outerRadius = 3.0f;
    VectorFieldDef def{};
    def.elementCount = 2;
    def.elements = params;
    // The item is passed along so that the elements take their places from its points during this
    // call; they are read right afterwards with no update in between.
    ASSERT_EQ(gVectorFieldSet.AddRegion(kVectorFieldOwnerMarkup, kVectorFieldTube, &def, nullptr, nullptr, &item), 0);
    const VectorFieldElement& a = gVectorFieldSet.elements[0];
    EXPECT_EQ(a.position.x, 1.0f);
    // The first element spans the points at x = 1 and x = 2: length 1, middle 1.5, and a bounding
    // radius of half the length plus the outer radius, 3.5.
    EXPECT_EQ(a.length, 1.0f);
    EXPECT_EQ(a.direction.x, 1.0f);
    EXPECT_EQ(a.midpoint.x, 1.5f);
    EXPECT_EQ(a.bounding, 0.5f + 3.0f);
    EXPECT_EQ(gVectorFieldSet.elements[1].position.x, 2.0f);
    gVectorFieldSet.RemoveRegions(kVectorFieldOwnerMarkup, nullptr);
    GetDefaultAllocator()->Free(params);
}
