// A placed instance's collision primitives become static class-3 geometries at
// birth, bad entries are skipped, and the geometries go with the instance.
#include "instance/record/instance_geometries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/math/matrix.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "physics/collision_ray.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "physics/sweep_and_prune.h"

namespace {

using qel::Vector3;

// Copies the record's raw memory, so it suits only trivially copyable types such as the plain
// records used here. The result has exactly sizeof(T) bytes, padding included.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

// Builds one model with six primitives, of which the sphere, the box and the shape are expected to
// yield geometries. The tests index the geometry table by this order: skipped entries leave no
// gap, so the box, fourth in the list, is geometry 1 and the shape is geometry 2.
datagen::ObjectDefinitionSpec PrimitivesSpec() {
    datagen::ObjectDefinitionSpec spec;
    datagen::ObjectModelSpec model;
    ObjectSpherePrimitive sphere{};
    sphere.radius = 10;
    sphere.x = 5;
    sphere.material = 1;
    // A copy of the good sphere, so the material is the only thing that can cause it to be
    // skipped.
    ObjectSpherePrimitive hidden = sphere;
    hidden.material = kObjectPrimitiveNoGeometry;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 4.0f;
    box.position[2] = 20.0f;
    // With the rest zeroed, a 1 in the last component makes this the identity rotation. Left at
    // zero it would not be a rotation at all.
    box.orientation[3] = 1.0f;
    ObjectShapePrimitive shape{};
    shape.orientation[3] = 1.0f;
    ShapeNodeRecord segment{};
    segment.kind = kShapeNodeSegment;
    // The other end stays at the origin from the zero initialisation, so the segment spans 8 units
    // along z, the extent the first test measures on the shape's box.
    segment.second[2] = 8.0f;
    model.primitives = {{kObjectPrimitiveSphere, 0, Bytes(sphere), {}},
                        {kObjectPrimitiveSphere, 0, Bytes(hidden), {}},
                        {7, 0, Bytes(sphere), {}},   // unknown kind
                        {kObjectPrimitiveBox, 0, Bytes(box), {}},
                        {kObjectPrimitiveShape, 0, Bytes(shape), {segment}},
                        {kObjectPrimitiveCapsule, 0, {}, {}}};   // no record
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

// Gives each test an empty instance pool, cleared service hooks and a new physics world. The
// fixture holds the object data and its tracker entry, so both outlive the instance born from
// them.
class InstanceGeometries : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        InitPhysicsWorld();
    }
    // Instances go first, while the physics world that holds their geometries still exists. The
    // loop covers the whole pool, so a test may leave its instance alive.
    void TearDown() override {
        for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) INSTANCE_Destroy(INSTANCE_GetPoolRecord(slot), false);
        INSTANCE_InitPool();
        DestroyLevelPhysics();
    }
    // Call it once per test: a second call replaces the section, freeing the data that
    // entry.objectData and the first instance were set up from.
    Instance* Birth(const datagen::ObjectDefinitionSpec& spec, const Vector3& at) {
        section = std::make_unique<LoadedSection>(datagen::BuildObjectSection(707, spec));
        entry.objectData = section->As<ObjectDefinition>();
        entry.dataSize = section->Size();
        entry.state = kObjectStateLoaded;
        entry.name = "demo_prims";
        return INSTANCE_BirthObject(0, at, Vector3(), nullptr, &entry, 0, true, 0, 0);
    }
    std::unique_ptr<LoadedSection> section;
    ObjectTrackerEntry entry;
};

}  // namespace

// Checks the three surviving primitives one by one, then that destroying the instance empties both
// the geometry count and the broad phase.
TEST_F(InstanceGeometries, PrimitivesBecomeStaticClassThreeGeometriesAndGoWithTheInstance) {
    Instance* i = Birth(PrimitivesSpec(), Vector3(100, 0, 0));
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->geometryTable, nullptr);
    const InstanceGeometryTable& t = *i->geometryTable;
    ASSERT_EQ(t.count, 3) << "sphere, box and shape; the hidden sphere, the unknown kind and the missing record skipped";
    const Geometry* sphere = t.geometries[0];
    EXPECT_EQ(sphere->GetType(), Geometry::kTypeSphere);
    EXPECT_EQ(sphere->GetCollisionClass(), 3);
    // 0x46 is the 6 seen on the box below plus 0x40, the bit that comes with a material.
    EXPECT_EQ(sphere->GetFlags(), 0x46) << "a material: 70";
    // The instance's x of 100 plus the sphere's own offset of 5.
    EXPECT_FLOAT_EQ(sphere->worldPosition.x, 105.0f);
    EXPECT_EQ(sphere->GetFriction(), 0.0f);
    EXPECT_EQ(sphere->GetContactCoefficient(), 1.0f);
    EXPECT_EQ(static_cast<const GeometryOwner*>(sphere->GetOwnerData())->owner, i);
    const Geometry* box = t.geometries[1];
    EXPECT_EQ(box->GetType(), Geometry::kTypeBox);
    EXPECT_EQ(box->GetFlags(), 6) << "no material";
    EXPECT_FLOAT_EQ(box->worldPosition.z, 20.0f);
    const Geometry* shape = t.geometries[2];
    EXPECT_EQ(shape->GetType(), Geometry::kTypeShape);
    ASSERT_NE(shape->box, nullptr);
    EXPECT_NEAR(shape->box->max.z - shape->box->min.z, 8.0f, 1e-4f) << "the segment's extent";
    EXPECT_EQ(gMultibodySystem->GetGeometryCount(), 3);

    INSTANCE_Destroy(i, false);
    EXPECT_EQ(gMultibodySystem->GetGeometryCount(), 0);
    EXPECT_EQ(gMultibodySystem->GetBroadPhase()->BoxCount(), 0);
}

// The demo turntable collides as a ball resting on the floor at its root and
// a sphere on its turning bone, which the update carries with the bone.
TEST_F(InstanceGeometries, TheDemoTurntableHasABallOnItsRootAndASphereOnItsTurningBone) {
    Instance* i = Birth(datagen::DemoTurntableDefinition(), Vector3(-80, 40, 0));
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->geometryTable, nullptr);
    const InstanceGeometryTable& t = *i->geometryTable;
    ASSERT_EQ(t.count, 2);
    const Geometry* ball = t.geometries[0];
    EXPECT_EQ(ball->GetType(), Geometry::kTypeShape);
    EXPECT_EQ(t.segments[0], 0);
    ASSERT_NE(ball->box, nullptr);
    EXPECT_NEAR(ball->box->min.z, 0.0f, 1e-3f) << "standing on the floor";
    EXPECT_NEAR(ball->box->max.z, 40.0f, 1e-3f);
    // The midpoint of the box in x is the ball's centre, which must match the x the instance was
    // born at.
    EXPECT_NEAR(0.5f * (ball->box->min.x + ball->box->max.x), -80.0f, 1e-3f);
    const Geometry* top = t.geometries[1];
    EXPECT_EQ(top->GetType(), Geometry::kTypeSphere);
    EXPECT_EQ(t.segments[1], 1);
    // The bone stands where its animation puts it: 40 up.
    ASSERT_NE(i->boneMatrices, nullptr);
    // Guards the write to bone 1 on the next line.
    ASSERT_EQ(INSTANCE_GetBoneCount(i), 2);
    // The bone is moved by hand, as no animation is stepped here. The sphere only follows once
    // UpdateInstanceGeometries reads the matrix, and it lands exactly on the bone's translation.
    qel::Matrix4SetTranslation(i->boneMatrices[1], Vector3(-80, 40, 40));
    UpdateInstanceGeometries(i->geometryTable, i);
    EXPECT_NEAR(top->worldPosition.x, -80.0f, 1e-3f);
    EXPECT_NEAR(top->worldPosition.y, 40.0f, 1e-3f);
    EXPECT_NEAR(top->worldPosition.z, 40.0f, 1e-3f) << "with bone 1";
    EXPECT_EQ(INSTANCE_CountGeometries(), 2);
}

// The list holds 85 copies of a valid sphere, so the limit alone explains the five that are
// missing. Birth itself still succeeds.
TEST_F(InstanceGeometries, PastEightyTheRestAreSkippedWithALine) {
    datagen::ObjectDefinitionSpec spec = PrimitivesSpec();
    std::vector<datagen::ObjectModelSpec::Primitive>& list = spec.modelRecords[0].primitives;
    // Taken by value because assign replaces the elements of the list, and a reference to its own
    // first element must not be passed to it.
    const datagen::ObjectModelSpec::Primitive first = list[0];
    list.assign(85, first);
    // Capturing has to start before the birth, since that is when the line is written.
    testing::internal::CaptureStderr();
    Instance* i = Birth(spec, Vector3(0, 0, 0));
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->geometryTable->count, 80);
    EXPECT_NE(errors.find("more than 80 collision geometries"), std::string::npos) << errors;
}

// The two flag words share no bit, so the value read back shows which primitive's word was used.
TEST_F(InstanceGeometries, SegmentHitsReadTheFlagWordOfTheirPrimitive) {
    datagen::ObjectDefinitionSpec spec;
    datagen::ObjectModelSpec model;
    ObjectSpherePrimitive sphere{};
    sphere.flags = 0x0042;
    sphere.radius = 10;
    sphere.x = 50;
    sphere.material = 1;
    ObjectBoxRecord box{};
    box.flags = 0x0220;
    box.edges[0] = box.edges[1] = box.edges[2] = 4.0f;
    box.orientation[3] = 1.0f;
    // Both collidable: segment tests pass over primitives that are not.
    model.primitives = {{kObjectPrimitiveSphere, 0, Bytes(sphere), {}, 1}, {kObjectPrimitiveBox, 0, Bytes(box), {}, 1}};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    Instance* i = Birth(spec, Vector3(100, 0, 0));
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->geometryTable, nullptr);
    ASSERT_EQ(i->geometryTable->count, 2);
    // Instance primitives (class 3), boxes and spheres.
    constexpr uint32_t kGeometryRay = kRayFlagTest | 0x80 | 0x200000 | 0x1000 | 0x800;
    // The box sits at the instance's x of 100 and the sphere at 100 + 50 = 150, reaching from 140
    // to 160, so a vertical ray at either x meets just one of them. Expected flags are the word
    // ANDed with the mask: 0x0220 & 0x0020 = 0x0020, and 0x0042 & 0x0100 = 0.
    struct Case {
        const char* what;
        float x;
        uint16_t mask, flags;
    } cases[] = {
        {"box word at 48", 100.0f, 0xFFFF, 0x0220},
        {"box under a mask", 100.0f, 0x0020, 0x0020},
        {"sphere word at 0", 150.0f, 0xFFFF, 0x0042},
        {"sphere under a mask", 150.0f, 0x0100, 0},
    };
    for (const Case& c : cases) {
        // A new hit for each case, so nothing carries over from the previous ray.
        CollisionHit hit;
        ASSERT_TRUE(CollisionRayCast(kGeometryRay, Vector3(c.x, 0, 100), Vector3(c.x, 0, -100), hit, nullptr)) << c.what;
        // Asserted first, because the flags below are meant to come from a geometry and not from
        // another kind of hit.
        ASSERT_EQ(hit.kind, CollisionHit::kGeometry) << c.what;
        EXPECT_EQ(hit.GetSurfaceFlags(0, c.mask), c.flags) << c.what;
    }
}
