#include "instance/model/instance_collision_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"

namespace {

using qel::Vector3;
using qel::Vector4;

class CollisionShapes : public ::testing::Test {
protected:
    Instance* instance = nullptr;
    void SetUp() override {
        INSTANCE_InitPool();
        InitPhysicsWorld();
        instance = INSTANCE_Alloc();
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        INSTANCE_ReleaseShapeTable(instance);
        INSTANCE_InitPool();
        DestroyLevelPhysics();
    }
    Geometry* Shape(const ShapeDef& def, const Vector4& offset, int16_t bone = 2, float scale = 1.0f) {
        return INSTANCE_CreateCollisionShape(4, &def, &offset, nullptr, instance, 1, 13, 9, 1, scale, bone);
    }
    static const ShapeCollisionData& Data(const Geometry* g) {
        return *static_cast<const ShapeCollisionData*>(static_cast<const GeometryOwner*>(g->GetOwnerData())->data);
    }
};

// A sphere of radius 2.7 at (1.5, -0.5, 0) keeps its whole numbers floored:
// radius 2, radius squared 7, offsets 1, -1, 0; the other bytes as the
// callbacks read them.
TEST_F(CollisionShapes, ASphereRecordFloorsItsNumbers) {
    instance->position = Vector3(100, 0, 0, 0);
    Geometry* g = Shape(ShapeDef{1, 2.7f, 0, 0}, Vector4(1.5f, -0.5f, 0, 0));
    ASSERT_NE(g, nullptr);
    const ShapeCollisionData& data = Data(g);
    EXPECT_EQ(data.shapeCode, 1);
    EXPECT_EQ(data.material, 4);
    EXPECT_EQ(data.flags & 1, 1);
    const auto* p = reinterpret_cast<const ShapeSphereRecord*>(data.primitive.Get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->flagWord, 0x100);
    EXPECT_EQ(p->group, 1);
    EXPECT_EQ(p->negMaterial, static_cast<uint8_t>(-4));
    EXPECT_EQ(p->marker, 0xFF);
    EXPECT_EQ(p->radius, 2);
    EXPECT_EQ(p->radiusSquared, 7);
    EXPECT_EQ(p->offset[0], 1);
    EXPECT_EQ(p->offset[1], -1);
    EXPECT_EQ(p->offset[2], 0);
    EXPECT_EQ(p->lastFlag, 9);
    EXPECT_EQ(p->bone, 2);
    EXPECT_EQ(g->GetCollisionClass(), 13);
    EXPECT_EQ(static_cast<const GeometryOwner*>(g->GetOwnerData())->owner, instance);
    ASSERT_NE(instance->shapeTable, nullptr);
    EXPECT_EQ(instance->shapeTable->count, 1);
    EXPECT_EQ(instance->shapeTable->materials[0], 4);
}

// Capsules and boxes take their kind's record and code; a missing
// definition or another kind builds nothing; the scale multiplies sizes and
// offsets.
TEST_F(CollisionShapes, EachKindBuildsItsOwnRecord) {
    Geometry* capsule = Shape(ShapeDef{2, 1.5f, 6.9f, 0}, Vector4(0, 0, 2, 0), 2, 2.0f);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(Data(capsule).shapeCode, 10);
    const auto* c = reinterpret_cast<const ShapeCapsuleRecord*>(Data(capsule).primitive.Get());
    EXPECT_EQ(c->radius, 3);
    EXPECT_EQ(c->length, 13);
    EXPECT_EQ(c->offset[2], 4.0f);
    EXPECT_EQ(c->flagWord, 0x100);
    EXPECT_FLOAT_EQ(c->orientation[3], 1.0f);
    Geometry* box = Shape(ShapeDef{3, 1, 2, 3}, Vector4(1, 1, 1, 0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Data(box).shapeCode, 5);
    const auto* b = reinterpret_cast<const ShapeBoxRecord*>(Data(box).primitive.Get());
    EXPECT_EQ(b->halfExtents[1], 2.0f);
    EXPECT_EQ(b->flagWord, 0x100);
    EXPECT_EQ(b->bone, 2);
    EXPECT_EQ(INSTANCE_CreateCollisionShape(0, nullptr, nullptr, nullptr, instance, 0, 13, 0, 0, 1.0f, 0), nullptr);
    EXPECT_EQ(Shape(ShapeDef{4, 1, 1, 1}, Vector4()), nullptr);
    EXPECT_EQ(instance->shapeTable->count, 2);
}

// A shape on bone 0 sets the instance's root bit; a later shape on another
// bone clears it again.
TEST_F(CollisionShapes, TheRootBitFollowsTheLastShapesBone) {
    ASSERT_NE(Shape(ShapeDef{1, 1, 0, 0}, Vector4(), 0), nullptr);
    EXPECT_EQ(instance->shapeFlags & kInstanceShapeOnRoot, kInstanceShapeOnRoot);
    ASSERT_NE(Shape(ShapeDef{1, 1, 0, 0}, Vector4(), 3), nullptr);
    EXPECT_EQ(instance->shapeFlags & kInstanceShapeOnRoot, 0u);
}

// The table holds 80 shapes: the 81st is refused, its geometry back in the
// world.
TEST_F(CollisionShapes, TheEightyFirstShapeIsRefused) {
    for (int32_t i = 0; i < kInstanceShapeTableEntries; ++i)
        ASSERT_NE(Shape(ShapeDef{1, 1, 0, 0}, Vector4()), nullptr) << i;
    MultibodySystemImpl* world = PeekMultibodySystem();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Shape(ShapeDef{1, 1, 0, 0}, Vector4()), nullptr);
    EXPECT_EQ(instance->shapeTable->count, kInstanceShapeTableEntries);
    // The refused geometry went back: the next one made is that same slot.
    Geometry* next = world->CreateGeometry();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetOwnerData(), nullptr);
    world->DestroyGeometry(next);
}

}  // namespace
