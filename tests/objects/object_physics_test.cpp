/*
 * Births physical objects and checks what their models turn into: a body whose mass, centre and
 * inertia come from the collision primitives, and an instance that follows it. A typical test
 * edits an object specification, births it, steps the world or calls one routine, then reads the
 * body. Later tests cover launches, joints made from markers, joint watches and blasts. Births
 * share one object entry, so an object whose own data is still needed must be born last. Bodies
 * live in the global gMultibodySystem, and the recording callbacks report through globals that a
 * test clears before use.
 */
#include "objects/family/object_physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "objects/family/object_class.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_family.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_launch.h"
#include "objects/family/radial_blast.h"
#include "objects/small/rigid_object.h"
#include "physics/collision_ray.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "physics/shape_node.h"
#include "physical_birth_fixture.h"

namespace {

using qel::Vector3;

// The demo's falling box, born as the game births it: a rigid object whose
// family builds its body, with the physics hooks the game installs.
class ObjectPhysics : public PhysicalBirthTest {
protected:
    Instance* Birth(const datagen::ObjectDefinitionSpec& spec, const Vector3& at) {
        return BirthObject(spec, at, "demo_dropbox", 706);
    }
};

}  // namespace

TEST_F(ObjectPhysics, TheDropBoxIsBornWithABodyAndFallsWithItsInstance) {
    Instance* box = Birth(datagen::DemoDropBoxDefinition(), Vector3(0.0f, 150.0f, 600.0f));
    ASSERT_NE(box, nullptr);
    auto* body = static_cast<Body*>(box->rigidBody);
    ASSERT_NE(body, nullptr);
    char name[64];
    std::snprintf(name, sizeof name, "demo_dropbox%02u", box->nameNumber);
    EXPECT_STREQ(body->GetName(), name);
    EXPECT_EQ(body->GetUserData(), box);
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f) << "the family data's mass";
    // For a solid box the term is m (b² + c²) / 12: 2 x (3600 + 3600) / 12 = 1200.
    EXPECT_FLOAT_EQ(body->inertia.m[0][0], 1200.0f) << "a solid box of edges 60, scaled to the mass";
    ASSERT_NE(body->GetFirstGeometry(), nullptr) << "the box takes part";
    EXPECT_EQ(body->GetFirstGeometry()->collisionClass, kGeometryClassObject);
    EXPECT_EQ(body->GetFirstGeometry()->flags, kGeometryFlagsWithMesh) << "its object meets the floor meshes";
    EXPECT_TRUE(INSTANCE_HasFamily(box, kFamilyRigidObject));
    EXPECT_EQ(box->queryHandler(box, 299), 2u);
    EXPECT_FLOAT_EQ(body->GetPosition().z, 600.0f);
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 1);

    float v = 0.0f, z = 600.0f;
    for (int32_t frame = 0; frame < 5; ++frame) {
        UpdatePhysicsWorld(1.0f);
        // The step moves the body alone; the instance follows when this call copies the placement
        // back, so the two cannot be swapped.
        INSTANCE_SyncFromPhysics();
        // Speed changes before position within a step, and the check repeats that order: the drops
        // are 3, 6, 9, 12 and 15, so z ends at 555.
        v -= 3.0f;
        z += v;
    }
    EXPECT_FLOAT_EQ(body->GetPosition().z, z);
    EXPECT_FLOAT_EQ(box->position.z, z) << "the instance rides its body";
    EXPECT_FLOAT_EQ(box->position.y, 150.0f);

    // An instance physics may not move stays where it is.
    box->flags |= kInstanceFlagBonesMoveFreely;
    UpdatePhysicsWorld(1.0f);
    INSTANCE_SyncFromPhysics();
    EXPECT_FLOAT_EQ(box->position.z, z);

    INSTANCE_Destroy(box, false);
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 0) << "no body outlives its instance";
}

TEST_F(ObjectPhysics, TheBodySitsAtTheBoxCentreAndTakesAGivenMass) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;   // born without a body; made below
    ObjectBoxRecord& box = spec.modelRecords[0].boxes[0];
    box.position[2] = 20.0f;
    box.edges[0] = 10.0f;
    Instance* i = Birth(spec, Vector3(5.0f, 0.0f, 100.0f));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->rigidBody, nullptr);
    qel::Matrix4 frame;
    // The last argument is a mass that overrides the one worked out from the primitives; other
    // tests pass 0 to keep the computed one. frame receives the body's placement relative to the
    // instance.
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, &frame, 4.0f));
    auto* body = static_cast<Body*>(i->rigidBody);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    EXPECT_EQ(body->GetFirstGeometry()->flags, kGeometryFlagsDefault) << "without the mesh-contact flag";
    // The body sits at the box centre, 100 + 20, and the instance keeps that 20 as bodyOffset so
    // that the sync below can take it off again.
    EXPECT_FLOAT_EQ(body->GetPosition().z, 120.0f);
    EXPECT_FLOAT_EQ(frame.m[3][2], 20.0f);
    EXPECT_FLOAT_EQ(i->bodyOffset.z, 20.0f);
    // Placed back from its body, the instance stands where it was.
    INSTANCE_SyncFromPhysics();
    EXPECT_FLOAT_EQ(i->position.z, 100.0f);
    EXPECT_FLOAT_EQ(i->position.x, 5.0f);
    INSTANCE_DestroyPhysics(i);
    EXPECT_EQ(i->rigidBody, nullptr);
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 0);
    INSTANCE_DestroyPhysics(i);   // nothing left to destroy
}

TEST_F(ObjectPhysics, AModelWithoutABoxOrAFullWorldGivesNoBody) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.modelRecords[0].boxes.clear();
    // A marker takes the box's place, so the model record is not empty yet has no primitive to
    // build a solid from.
    spec.modelRecords[0].markers = {ObjectMarkerRecord{}};
    Instance* plain = Birth(spec, Vector3());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->rigidBody, nullptr);
    EXPECT_FALSE(INSTANCE_CreatePhysicsFromModel(plain, 0, nullptr, nullptr, 0.0f));
    EXPECT_FALSE(INSTANCE_CreatePhysicsFromModel(plain, 7, nullptr, nullptr, 0.0f)) << "no such model";

    // While bodies are locked the world refuses new ones. The birth still succeeds, so a caller
    // has to expect an instance whose rigidBody is null.
    gMultibodySystem->m_lockFlags = kLockBodies;
    Instance* locked = Birth(datagen::DemoDropBoxDefinition(), Vector3());
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->rigidBody, nullptr);
    gMultibodySystem->m_lockFlags = 0;
}

TEST_F(ObjectPhysics, ABodyOfAWorldAlreadyGoneIsOnlyForgotten) {
    Instance* box = Birth(datagen::DemoDropBoxDefinition(), Vector3());
    ASSERT_NE(box->rigidBody, nullptr);
    // The body goes with the old world, while box->rigidBody keeps its address.
    // INSTANCE_DestroyPhysics must find that the new world does not own it and clear the pointer
    // without touching the body.
    DestroyLevelPhysics();
    InitPhysicsWorld();
    INSTANCE_DestroyPhysics(box);
    EXPECT_EQ(box->rigidBody, nullptr);
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 0);
}

TEST_F(ObjectPhysics, TheRigidObjectHidesAndShowsThroughMessage7) {
    Instance* box = Birth(datagen::DemoDropBoxDefinition(), Vector3(0.0f, 0.0f, 100.0f));
    ASSERT_NE(box, nullptr);
    auto* body = static_cast<Body*>(box->rigidBody);
    ASSERT_NE(body, nullptr);
    // Hiding has to reach two places: the instance's flag words and the geometry's own flags,
    // which drop to 0. Showing undoes both, with the geometry back at 15.
    INSTANCE_PostMessage(box, 7, 1);
    EXPECT_EQ(box->flags & 0x8200u, 0x8200u);
    EXPECT_TRUE(box->flags2 & 0x200000u);
    EXPECT_EQ(body->GetFirstGeometry()->flags, 0u) << "collision off";
    INSTANCE_PostMessage(box, 7, 0);
    EXPECT_EQ(box->flags & 0x8200u, 0u);
    EXPECT_FALSE(box->flags2 & 0x200000u);
    EXPECT_EQ(body->GetFirstGeometry()->flags, 15u);
}

TEST_F(ObjectPhysics, ARigidObjectWithoutDescriptorIgnoresPushesAndVelocities) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    // Without a descriptor the rigid family builds no body, so the messages that would act on one
    // must answer 0 and not follow rigidBody.
    spec.rigid->descriptor.reset();
    Instance* box = Birth(spec, Vector3());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->rigidBody, nullptr);
    RigidObjectPush push{};
    push.impulse = Vector3(5.0f, 0.0f, 0.0f);
    EXPECT_EQ(INSTANCE_PostMessage(box, 43, reinterpret_cast<uintptr_t>(&push)), 0u);
    const Vector3 v(30.0f, 0.0f, 0.0f);
    EXPECT_EQ(INSTANCE_PostMessage(box, 401, reinterpret_cast<uintptr_t>(&v)), 0u);
    EXPECT_EQ(box->queryHandler(box, 217), 0u);
    EXPECT_EQ(box->queryHandler(box, 1), 32u);
}

namespace {

std::vector<uint8_t> SphereBytes(int16_t flags, uint16_t radius, int16_t x, int16_t y, int16_t z) {
    ObjectBoneSphereRecord r{};
    r.flags = flags;
    r.radius = radius;
    r.centre[0] = x;
    r.centre[1] = y;
    r.centre[2] = z;
    std::vector<uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

// A cube shifted along x. The 1 in orientation[3] makes the zeroed quaternion the identity; with
// all four values at 0 it would not describe a rotation.
ObjectBoxRecord Box(float edge, float x, int16_t flags) {
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = edge;
    box.position[0] = x;
    box.orientation[3] = 1.0f;
    box.flags = flags;
    return box;
}

int32_t GeometryCount(const Body* body) {
    int32_t n = 0;
    for (const Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) ++n;
    return n;
}

}  // namespace

// Two equal cubes side by side: the centre of mass halfway, the inertia of
// both about it; only the one with 0x100 gets a geometry.
TEST_F(ObjectPhysics, EveryPrimitiveCountsForMassButOnlyFlaggedOnesCollide) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    // Each cube weighs 0.001 x 100³ = 1000, and the equal pair at -50 and 50 balances at x = 0.
    spec.modelRecords[0].boxes = {Box(100.0f, -50.0f, kPrimitiveTakesPart), Box(100.0f, 50.0f, 0)};
    Instance* i = Birth(spec, Vector3());
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    auto* body = static_cast<Body*>(i->rigidBody);
    EXPECT_FLOAT_EQ(body->GetMass(), 2000.0f) << "two cubes of 1000";
    EXPECT_FLOAT_EQ(i->bodyOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(body->inertia.m[0][0], 2.0f * 1000.0f * 20000.0f / 12.0f);
    // Seen about y, each cube's centre lies 50 away from the common one, so the parallel-axis term
    // adds 1000 x 50² = 1000 x 2500 per cube. About x the centres are on the axis and nothing is
    // added.
    EXPECT_FLOAT_EQ(body->inertia.m[1][1], 2.0f * 1000.0f * 20000.0f / 12.0f + 2.0f * 1000.0f * 2500.0f);
    ASSERT_EQ(GeometryCount(body), 1);
    EXPECT_FLOAT_EQ(body->GetFirstGeometry()->localPosition.x, -50.0f) << "offset by minus the centre of mass";

    // A given mass rescales the summed inertia.
    INSTANCE_DestroyPhysics(i);
    // The inertia shrinks by the same ratio as the mass, 3 / 2000: the x term becomes 3 x 20000 /
    // 12 = 5000.
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 3.0f));
    body = static_cast<Body*>(i->rigidBody);
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(body->inertia.m[0][0], 3.0f * 20000.0f / 12.0f);
}

// Segment hits and the collision classes read a physical object's geometry
// through its primitive's own record: its flag word, material and sub id.
TEST_F(ObjectPhysics, AnObjectsGeometryNamesItsPrimitivesRecordForSurfaceFlagsAndMaterial) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    ObjectBoxRecord box = Box(100.0f, 0.0f, kPrimitiveTakesPart | 0x0030);
    box.material = 9;
    box.subId = 42;
    spec.modelRecords[0].boxes = {box};
    Instance* i = Birth(spec, Vector3());
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    const Geometry* g = static_cast<Body*>(i->rigidBody)->GetFirstGeometry();
    ASSERT_NE(g, nullptr);
    const auto* owner = static_cast<const GeometryOwner*>(g->userData);
    ASSERT_NE(owner->primitiveRecord, nullptr);
    EXPECT_EQ(owner->primitiveSubId, 42);
    CollisionHit hit;
    hit.kind = CollisionHit::kGeometry;
    hit.geometry = g;
    // The record's word is 0x130; the mask 0x00FF drops the takes-part bit 0x100 and leaves 0x30.
    EXPECT_EQ(hit.GetSurfaceFlags(0xFFFF, 0x00FF), 0x30) << "the box's flag word, masked";
    EXPECT_TRUE(GeometryHasMaterial9(g));
}

TEST_F(ObjectPhysics, SpheresAndCapsulesMakeTheirOwnSolidsAndGeometries) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    spec.modelRecords[0].boxes.clear();
    // The second sphere, flagged 0x0200, is the control: at radius 50 it would outweigh the other
    // solids many times over, so the mass check shows plainly if it is counted.
    spec.modelRecords[0].spheres = {SphereBytes(kPrimitiveTakesPart, 10, 0, 0, 30),
                                    SphereBytes(0x0200, 50, 0, 0, 0)};
    ObjectBoneCapsuleRecord capsule{};
    capsule.axis[0] = 1.0f;   // lying along x
    capsule.radius = 10;
    capsule.length = 40;
    capsule.flags = kPrimitiveTakesPart;
    spec.modelRecords[0].capsules = {capsule};
    Instance* i = Birth(spec, Vector3());
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    auto* body = static_cast<Body*>(i->rigidBody);
    const float pi = 3.14159265f;
    const float sphere = 0.001f * (4.0f / 3.0f) * pi * 1000.0f;
    // length is the straight part alone; the two caps together make one sphere, hence the extra
    // 4/3 of the radius. In units of pi the solids weigh 4/3 and 16/3, so the sphere has a fifth
    // of the mass and bodyOffset.z is 30 / 5 = 6.
    const float cylinder = 0.001f * pi * 100.0f * (40.0f + (4.0f / 3.0f) * 10.0f);
    EXPECT_NEAR(body->GetMass(), sphere + cylinder, 1e-3f) << "the kind-2 sphere is no part of the body";
    EXPECT_NEAR(i->bodyOffset.z, 30.0f * sphere / (sphere + cylinder), 1e-3f);
    ASSERT_EQ(GeometryCount(body), 2);
    const uint8_t a = body->GetFirstGeometry()->GetType(), b = body->GetFirstGeometry()->nextInBody->GetType();
    EXPECT_EQ(std::min(a, b), Geometry::kTypeCapsule);
    EXPECT_EQ(std::max(a, b), Geometry::kTypeSphere);
    // The capsule lies along x: its long axis is the easy one to turn about.
    EXPECT_LT(body->inertia.m[0][0], body->inertia.m[1][1]);
}

TEST_F(ObjectPhysics, BadPrimitivesAreSkippedWithADiagnostic) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    ObjectBoxRecord bad = Box(100.0f, 0.0f, kPrimitiveTakesPart);
    // NaN is a telling probe because ordered comparisons with it are false, so a plain "edge <= 0"
    // test would let it through.
    bad.edges[1] = std::nanf("");
    spec.modelRecords[0].boxes = {bad, Box(100.0f, 0.0f, kPrimitiveTakesPart)};
    ObjectBoneMeshRecord mesh{};   // no shape tree
    mesh.flags = kPrimitiveTakesPart;
    spec.modelRecords[0].meshes = {mesh};
    Instance* i = Birth(spec, Vector3());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("collision primitive 0 (kind 5) skipped: bad edges"), std::string::npos) << log;
    EXPECT_NE(log.find("(kind 13) skipped: no usable shape"), std::string::npos) << log;
    auto* body = static_cast<Body*>(i->rigidBody);
    EXPECT_FLOAT_EQ(body->GetMass(), 1000.0f) << "only the good box";
    EXPECT_EQ(GeometryCount(body), 1);

    // Nothing usable at all: no body.
    INSTANCE_DestroyPhysics(i);
    spec.modelRecords[0].boxes = {bad};
    Instance* none = Birth(spec, Vector3());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(INSTANCE_CreatePhysicsFromModel(none, 0, nullptr, nullptr, 0.0f));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 0);
}

TEST_F(ObjectPhysics, ZeroSizedPrimitivesFallBackToTheSubstituteMass) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    spec.modelRecords[0].boxes = {Box(0.0f, 0.0f, kPrimitiveTakesPart)};
    Instance* i = Birth(spec, Vector3());
    // Edges of 0 are accepted, unlike NaN, but add up to no mass. The body is then given a mass of
    // 666 and, on the diagonal checked below, an inertia of 666 x 100000.
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    auto* body = static_cast<Body*>(i->rigidBody);
    EXPECT_FLOAT_EQ(body->GetMass(), 666.0f);
    EXPECT_FLOAT_EQ(body->inertia.m[2][2], 66600000.0f);
}

TEST_F(ObjectPhysics, ALongObjectNameGivesTheBodyASubstituteName) {
    const std::string longName(130, 'x');
    Instance* i = nullptr;
    {
        datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
        spec.flags = 0;
        i = Birth(spec, Vector3());
    }
    // The entry borrows the pointer, so longName must outlive its use, and the literal goes back
    // in before the test ends. A name that does not fit is replaced whole, not cut short.
    LastEntry().name = longName.c_str();
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    EXPECT_STREQ(static_cast<Body*>(i->rigidBody)->GetName(), "NAME TOO LONG");
    LastEntry().name = "demo_dropbox";
}

namespace {

// A launchable object: the drop box without its family, carrying a launched
// record the test owns.
struct Launchable {
    Instance* instance = nullptr;
    LaunchedObject record;
    // Makes a born instance launchable by hand: the record, the marks for it, then the extra
    // block. An instance without these is ignored by the launch, as
    // ALaunchWithoutRecordOrPrimitives shows.
    void Attach(Instance* i) {
        instance = i;
        i->familyData = &record;
        i->familyMarks |= kFamilyMarkState | kFamilyMarkLaunched;
        INSTANCE_EnsureExtraBlock(i);
    }
    // The record lives in the test's frame, while the instance lives on after it, so the link has
    // to be cut here. Comparing the address first leaves a record installed by other code alone.
    ~Launchable() {
        if (instance != nullptr && instance->familyData == &record) {
            instance->familyData = nullptr;
            instance->familyMarks = 0;
        }
    }
};

// Flags of 0 mean no body at birth, and dropping the rigid record leaves the object without its
// family, so a test can add just the parts it needs.
datagen::ObjectDefinitionSpec PlainBox() {
    datagen::ObjectDefinitionSpec spec = datagen::DemoDropBoxDefinition();
    spec.flags = 0;
    spec.rigid.reset();
    return spec;
}

}  // namespace

TEST_F(ObjectPhysics, LaunchDataStartsWithItsDefaults) {
    // The launch tests set the fields they need and leave the rest, so they depend on these
    // values. factor starts at 1 and several fields at -1, which zero-filling would not give.
    const LaunchData d;
    EXPECT_EQ(d.factor, 1.0f);
    EXPECT_EQ(d.arcTime, -1.0f);
    EXPECT_EQ(d.spare1, -1.0f);
    EXPECT_EQ(d.spare3, -1.0f);
    EXPECT_EQ(d.spare4, -1);
    EXPECT_EQ(d.speed, 0.0f);
    EXPECT_EQ(d.target.Get(), nullptr);
    EXPECT_EQ(d.hasTargetPoint, 0);
    EXPECT_EQ(d.aimOffset.x, 0.0f);
}

TEST_F(ObjectPhysics, ALaunchGivesTheObjectAFlyingBodyAndTheLaunchedState) {
    Instance* thrower = Birth(PlainBox(), Vector3(0.0f, 0.0f, 0.0f));
    thrower->introUniqueID = 77;
    Launchable box;
    box.Attach(Birth(PlainBox(), Vector3(0.0f, 0.0f, 100.0f)));
    ASSERT_EQ(box.instance->rigidBody, nullptr);
    LaunchData launch;
    launch.thrower.Set(thrower);
    // A target together with a target point makes the point relative to that target, which is why
    // the expected flags hold both bits. The target stands unrotated at the origin, so
    // relativePoint equals the given point.
    launch.target.Set(thrower);
    launch.hasTargetPoint = 1;
    launch.targetPoint = Vector3(10.0f, 20.0f, 30.0f);
    launch.keepUpright = 1;
    launch.factor = 0.5f;
    PHYSOBJ_Launch(box.instance, &launch, Vector3(10.0f, 0.0f, 5.0f));
    auto* body = static_cast<Body*>(box.instance->rigidBody);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->flags & (kBodyReleased | kBodyFlag7), kBodyReleased | kBodyFlag7);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 10.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, 5.0f);
    for (const Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        EXPECT_EQ(g->GetFlags(), kLaunchGeometryFlags);
        EXPECT_EQ(g->GetCollisionClass(), kLaunchCollisionClass);
    }
    EXPECT_EQ(box.instance->extent[0], 2500.0f);
    EXPECT_EQ(box.instance->ownerIntroID, 77u);
    EXPECT_EQ(box.record.stateFunction, &PHYSOBJ_LaunchedState);
    EXPECT_EQ(box.record.thrower.Get(), thrower);
    EXPECT_EQ(box.record.factor, 0.5f);
    EXPECT_EQ(box.record.launchFlags, kLaunchHasTargetPoint | kLaunchTargetRelative | kLaunchKeepUpright);
    EXPECT_FLOAT_EQ(box.record.relativePoint.z, 30.0f);
    EXPECT_FLOAT_EQ(box.record.bodyPosition.z, 100.0f);
    EXPECT_FLOAT_EQ(box.instance->motion[kInstanceMotionGravity], GetMultibodySystem().GetGravity().z);

    // Launched again it stays in its state and keeps one body.
    PHYSOBJ_Launch(box.instance, &launch, Vector3());
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 1);
    EXPECT_EQ(box.record.stateFunction, &PHYSOBJ_LaunchedState);
}

TEST_F(ObjectPhysics, ALaunchWithoutRecordOrPrimitives) {
    Instance* plain = Birth(PlainBox(), Vector3());
    LaunchData launch;
    PHYSOBJ_Launch(plain, &launch, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(plain->rigidBody, nullptr) << "no launched record: nothing happens";
    EXPECT_NE(plain->extent[0], 2500.0f);

    datagen::ObjectDefinitionSpec spec = PlainBox();
    spec.modelRecords[0].boxes.clear();
    spec.modelRecords[0].markers = {ObjectMarkerRecord{}};
    Launchable thrown;
    thrown.Attach(Birth(spec, Vector3()));
    // Without primitives there is no body to carry the velocity, so the launch writes it to the
    // motion block and still enters the launched state.
    PHYSOBJ_Launch(thrown.instance, &launch, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(thrown.instance->rigidBody, nullptr);
    EXPECT_EQ(thrown.instance->motion[kInstanceMotionVelocity + 2], 3.0f) << "it moves by its motion block";
    EXPECT_EQ(thrown.record.stateFunction, &PHYSOBJ_LaunchedState);
}

TEST_F(ObjectPhysics, AnUntargetedThrowFollowsTheThrowersYawAndPitch) {
    Instance* thrower = Birth(PlainBox(), Vector3());
    thrower->rotation.z = 1.5707964f;   // facing +x after the turn of (0, -1, 0)
    LaunchData launch;
    launch.thrower.Set(thrower);
    launch.speed = 10.0f;
    Vector3 v;
    PHYSOBJ_ComputeLaunchVelocity(v, &launch, Vector3(), -3.0f);
    EXPECT_NEAR(v.x, 10.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    launch.pitch = 30.0f;
    PHYSOBJ_ComputeLaunchVelocity(v, &launch, Vector3(), -3.0f);
    EXPECT_NEAR(qel::Vector3Length(v), 10.0f, 1e-4f);
    // Pitch is in degrees. z is set to 10 x sin 30 = 5 beside a horizontal 10, then the vector is
    // scaled from length 11.18 back to 10, giving about 8.94 and 4.47. The ratio therefore stays
    // 0.5 and is not tan 30.
    EXPECT_NEAR(v.z / v.x, std::sin(30.0f * 0.017453292f) / 1.0f, 1e-4f) << "z set, then the length renormalised";
}

TEST_F(ObjectPhysics, ATargetedThrowReachesItsTargetAndLeadsBoundedly) {
    Instance* target = Birth(PlainBox(), Vector3(300.0f, 400.0f, 50.0f));
    LaunchData launch;
    launch.target.Set(target);
    launch.speed = 25.0f;
    const float g = -3.0f;
    Vector3 v;
    PHYSOBJ_ComputeLaunchVelocity(v, &launch, Vector3(), g);
    // Horizontal speed 25 over 500 units: 20 frames; the fall brings it to 50.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 25.0f, 1e-3f);
    // The fall over the flight is 0.5 x 3 x 20² = 600, so rising by 50 takes v.z = 650 / 20 =
    // 32.5.
    EXPECT_NEAR(v.z * 20.0f + 0.5f * g * 400.0f, 50.0f, 1e-2f);

    // At 100 a frame the target would cover 2000 units in the 20 frames of flight, far beyond what
    // maxLead allows, so this reaches the cap and not just the lead.
    target->motion[kInstanceMotionVelocity] = 100.0f;   // running along x
    launch.leadFactor = 1.0f;
    launch.maxLead = 5.0f;
    Vector3 led;
    PHYSOBJ_ComputeLaunchVelocity(led, &launch, Vector3(), g);
    EXPECT_GT(led.x, v.x) << "aims ahead, the lead cut to 5";
    EXPECT_LT(led.x - v.x, 5.01f);

    // A point straight above: no horizontal distance, no velocity.
    LaunchData above;
    above.hasTargetPoint = 1;
    above.targetPoint = Vector3(0.0f, 0.0f, 100.0f);
    above.speed = 25.0f;
    // The flight time is the horizontal distance over the speed, so a distance of 0 gives no
    // usable time and the result has to be zero, not a division by it.
    PHYSOBJ_ComputeLaunchVelocity(v, &above, Vector3(), g);
    EXPECT_EQ(qel::Vector3Length(v), 0.0f);
}

namespace {

std::vector<std::vector<int32_t>> g_watchCalls;
void RecordWatch(int32_t kind, int32_t eventArgument, int32_t jointArgument, int32_t subIndex, int32_t inside,
                 uintptr_t, uintptr_t) {
    g_watchCalls.push_back({kind, eventArgument, jointArgument, subIndex, inside});
}

Joint* g_answeredJoint = nullptr;
uintptr_t AnswerJoint(Instance*, int32_t query) {
    return query == kQueryJoint ? reinterpret_cast<uintptr_t>(g_answeredJoint) : 0;
}

// Markers 0, 1 and 2 are the whole table, so index 3 is the first one past it. The third has a
// kind no joint is built for, which tests refusal by kind apart from refusal by index.
datagen::ObjectDefinitionSpec ParentWithMarkers() {
    datagen::ObjectDefinitionSpec spec = PlainBox();
    ObjectJointMarker hinge{};
    hinge.position[0] = 100.0f;
    hinge.kind = 0;   // revolute
    ObjectJointMarker slider{};
    slider.kind = 2;   // prismatic
    ObjectJointMarker unknown{};
    unknown.kind = 10;
    spec.modelRecords[0].jointMarkers = {hinge, slider, unknown};
    return spec;
}

}  // namespace

// A marker's world frame is its own frame carried by the owner's placement:
// the marker's position moved by the placement, its axes turned by both, and
// the placement's translation never turned by the marker's rotation.
TEST(JointMarkerFrame, IsTheMarkersFrameCarriedByThePlacement) {
    struct Case {
        float markerRotation[3];
        float markerPosition[3];
        Vector3 rotation;
        Vector3 position;
    };
    // The first case turns the marker a quarter about y, far from the origin, so a translation
    // turned by the marker would show at once. The second turns both frames; the third has no
    // rotation.
    const Case cases[] = {
        {{0.0f, -1.5707964f, 0.0f}, {0.0f, 0.0f, 50.0f}, Vector3(), Vector3(-260.0f, 300.0f, 0.0f, 0.0f)},
        {{0.3f, 0.0f, 0.0f}, {10.0f, 0.0f, 5.0f}, Vector3(0.0f, 0.0f, 1.5707964f, 0.0f), Vector3(40.0f, -20.0f, 7.0f, 0.0f)},
        {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}, Vector3(), Vector3()},
    };
    // The expected frame is put together independently: the placement moves the marker's position
    // as a point, with translation, and turns the marker's x axis as a vector, without it. Rows 3
    // and 0 of the result hold those two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        qel::Matrix4 frame, placement, own;
        PHYSOBJ_MarkerWorldFrame(frame, c.markerRotation, c.markerPosition, c.rotation, c.position);
        qel::Matrix4BuildRotationZYX(placement, c.rotation);
        qel::Matrix4SetTranslation(placement, c.position);
        qel::Matrix4BuildRotationZYX(own, Vector3(c.markerRotation[0], c.markerRotation[1], c.markerRotation[2], 0.0f));
        Vector3 at, axis, expectedAxis;
        qel::Matrix4TransformPoint(at, placement, Vector3(c.markerPosition[0], c.markerPosition[1], c.markerPosition[2], 0.0f));
        qel::Matrix4TransformVector(expectedAxis, placement, Vector3(own.m[0][0], own.m[0][1], own.m[0][2], 0.0f));
        const float wantAt[3] = {at.x, at.y, at.z};
        const float wantAxis[3] = {expectedAxis.x, expectedAxis.y, expectedAxis.z};
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(frame.m[3][k], wantAt[k], 1e-3f) << "position " << k;
            EXPECT_NEAR(frame.m[0][k], wantAxis[k], 1e-5f) << "axis " << k;
        }
    }
}

TEST_F(ObjectPhysics, AJointMarkerJoinsTheParentAndChildBodiesInTheirOwnFrames) {
    // Births share the fixture's object entry: the parent's data is the last born.
    Instance* child = Birth(PlainBox(), Vector3(100.0f, 0.0f, 50.0f));
    Instance* parent = Birth(ParentWithMarkers(), Vector3(0.0f, 0.0f, 50.0f));
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(parent, 0, nullptr, nullptr, 0.0f));
    JointDescription d;
    d.marker = 0;
    d.limits[0][0] = -90.0f;
    d.limits[0][1] = 90.0f;
    d.motors[0][0] = 30.0f;
    d.flags = 0x1 | 0x8;   // limit and motor on axis 0
    Joint* joint = nullptr;
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, &d, &joint)) << "the child has no body";
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(child, 0, nullptr, nullptr, 0.0f));
    ASSERT_TRUE(PHYSOBJ_CreateJointFromMarker(parent, child, &d, &joint));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), kJointRevolute);
    EXPECT_EQ(joint->GetUserData(), child);
    EXPECT_EQ(joint->limit[0].low, -1.5707964f);
    EXPECT_EQ(joint->limit[0].high, 1.5707964f);
    // Degrees per second become radians per tick: 0.0174533 x 0.0333333 is about 0.00058178.
    EXPECT_FLOAT_EQ(joint->motor[0].velocity, 30.0f * 0.00058177643f);
    EXPECT_EQ(joint->motor[0].maxForce, 3.4028235e+38f) << "a force of 0 is unlimited";
    EXPECT_TRUE(joint->IsLimitEnabled(0));
    EXPECT_TRUE(joint->IsMotorEnabled(0));
    // The marker sits 100 along x from the parent: the child's own centre.
    EXPECT_NEAR(joint->anchor2.x, 0.0f, 1e-4f);
    EXPECT_NEAR(joint->anchor1.x, 100.0f, 1e-4f);

    JointSnapshot snap;
    JointSnapshot::Capture(&snap, joint);
    EXPECT_EQ(snap.present, 1);
    EXPECT_EQ(snap.flags, 8u | 1u);
    EXPECT_NEAR(snap.position.x, 100.0f, 1e-4f);
    EXPECT_EQ(snap.limits[0][1], 1.5707964f);
    JointSnapshot::Capture(&snap, nullptr);
    EXPECT_EQ(snap.present, 0);

    // A linear axis keeps its units; the motor turns per second into per tick.
    JointDescription slide;
    slide.marker = 1;
    slide.limits[0][0] = 10.0f;
    slide.limits[0][1] = 20.0f;
    slide.motors[0][0] = 3.0f;
    slide.motors[0][1] = 50.0f;
    Joint* slider = nullptr;
    ASSERT_TRUE(PHYSOBJ_CreateJointFromMarker(parent, child, &slide, &slider));
    EXPECT_EQ(slider->limit[0].high, 20.0f);
    // The degree factor is left out for a sliding axis, so just the tick length is applied and 3 a
    // second becomes about 0.1 a tick.
    EXPECT_FLOAT_EQ(slider->motor[0].velocity, 3.0f * 0.0333333f);
    EXPECT_EQ(slider->motor[0].maxForce, 50.0f);

    // Descriptions that build nothing.
    const int32_t joints = gMultibodySystem->GetJointCount();
    JointDescription none;   // marker 255
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, &none, &joint));
    // Starts as a copy of d, which did build a joint, so the added flag is the sole reason for the
    // refusal.
    JointDescription skip = d;
    skip.flags |= kJointDescDoNotBuild;
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, &skip, &joint));
    JointDescription past = d;
    past.marker = 3;
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, &past, &joint)) << "past the table";
    JointDescription odd = d;
    odd.marker = 2;
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, &odd, &joint)) << "unknown kind";
    EXPECT_FALSE(PHYSOBJ_CreateJointFromMarker(parent, child, nullptr, &joint));
    EXPECT_EQ(gMultibodySystem->GetJointCount(), joints);
}

TEST_F(ObjectPhysics, JointWatchesFireOnEnteringAndLeavingTheirRange) {
    Instance* child = Birth(PlainBox(), Vector3(100.0f, 0.0f, 0.0f));
    Instance* parent = Birth(ParentWithMarkers(), Vector3());
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(child, 0, nullptr, nullptr, 0.0f));
    JointDescription d;
    d.marker = 0;
    // The parent has no body in this test and the joint is still made; it is the child that must
    // have one, as the previous test shows.
    ASSERT_TRUE(PHYSOBJ_CreateJointFromMarker(parent, child, &d, &g_answeredJoint));
    InstanceMultibody multibody;
    parent->multibody = &multibody;
    parent->queryHandler = &AnswerJoint;
    // The arguments run kind, joint, sub index, low and high end of the range, then the event
    // argument. Kind 0 watches the position and reports changes; kind 2 watches the motor and
    // reports on each update while in range.
    multibody.PushRequest(0, 7, 0, 0.0f, 10.0f, 3, reinterpret_cast<uintptr_t>(&RecordWatch), 0, 0);
    multibody.PushRequest(2, 7, 0, -1.0f, 1.0f, 4, reinterpret_cast<uintptr_t>(&RecordWatch), 0, 0);
    g_watchCalls.clear();
    struct Step {
        float degrees;
        std::vector<std::vector<int32_t>> calls;
    };
    // Starting outside is not a leaving, so the first step has no kind-0 call. 5 enters the range
    // 0 to 10, 6 stays, and 12 leaves with inside 0. The motor's 0 stays within -1 to 1, hence a
    // kind-2 call in each row.
    const Step steps[] = {
        {20.0f, {{2, 4, 7, 0, 1}}},                      // outside; the motor (0) is in its range
        {5.0f, {{0, 3, 7, 0, 1}, {2, 4, 7, 0, 1}}},      // entered
        {6.0f, {{2, 4, 7, 0, 1}}},                       // still inside: no position call
        {12.0f, {{0, 3, 7, 0, 0}, {2, 4, 7, 0, 1}}},     // left
    };
    for (const Step& s : steps) {
        // The joint holds radians while the request's range is in degrees, so the update has to
        // convert: 5 degrees is stored as about 0.0873.
        g_answeredJoint->limit[0].value = s.degrees * 0.017453292f;
        g_watchCalls.clear();
        PHYSOBJ_UpdateJointWatches(parent);
        EXPECT_EQ(g_watchCalls, s.calls) << "at " << s.degrees;
    }
    g_answeredJoint = nullptr;   // no joint: the requests are skipped
    g_watchCalls.clear();
    PHYSOBJ_UpdateJointWatches(parent);
    EXPECT_TRUE(g_watchCalls.empty());
    // multibody is a local; the parent outlives it and must not keep its address.
    parent->multibody = nullptr;
}

namespace {

std::vector<PhysObjContact> g_pushes;
uintptr_t RecordPush(Instance*, int32_t message, uintptr_t data) {
    if (message == kBlastMessage) g_pushes.push_back(*reinterpret_cast<const PhysObjContact*>(data));
    return 0;
}

}  // namespace

// A primitive's own percentage scales the push; 0 keeps it out of the blast.
TEST_F(ObjectPhysics, ABlastScalesItsPushByThePrimitivesPercentage) {
    struct Case {
        int8_t percent;
        float factor;   // of the push a geometry without collision data gets
        size_t pushes;
    };
    const Case cases[] = {{100, 1.0f, 1}, {50, 0.5f, 1}, {0, 0.0f, 0}};
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = PlainBox();
        // bytes51 begins at offset 51 of the box record, so the record-wide offset is reduced by
        // 51 to index it.
        spec.modelRecords[0].boxes[0].bytes51[kObjectBoxBlastPercentOffset - 51] = static_cast<uint8_t>(c.percent);
        Instance* box = Birth(spec, Vector3(200.0f, 0.0f, 0.0f));
        ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(box, 0, nullptr, nullptr, 1000.0f));
        box->messageHandler = &RecordPush;
        g_pushes.clear();
        // The blast sits at the origin with radius 500 and strength 10, and the flag keeps line of
        // sight out of the result. At distance 200 the falloff is 1 - 200 / 500 = 0.6.
        RadialBlast(nullptr, Vector3(), 500.0f, 10.0f, 0.0f, 0, kBlastNoLineOfSight);
        ASSERT_EQ(g_pushes.size(), c.pushes) << int(c.percent);
        if (c.pushes != 0) {
            const float area = 6.0f * 60.0f * 60.0f;
            // 21600 x 0.0004 x 10 x 0.6 = 51.84 at 100 percent, and 25.92 at 50.
            EXPECT_NEAR(qel::Vector3Length(g_pushes[0].impulse), area * c.factor * 0.0004f * 10.0f * 0.6f, 0.05f)
                << int(c.percent);
        }
        // Without this the box of one case would still stand in the blast of the next and its push
        // would spoil the count.
        INSTANCE_DestroyPhysics(box);
    }
}

// A mesh's solid is the box around its shape; its geometry keeps the shape
// and gives it back with the body.
TEST_F(ObjectPhysics, AMeshPrimitiveWeighsItsShapesBoxAndCollidesWithTheShape) {
    datagen::ObjectDefinitionSpec spec = PlainBox();
    spec.modelRecords[0].boxes.clear();
    ObjectBoneMeshRecord mesh{};
    mesh.flags = kPrimitiveTakesPart;
    ShapeNodeRecord node{};
    node.kind = kShapeNodeBox;
    node.position[0] = 30.0f;   // a 20 x 40 x 60 box centred at x = 30
    node.second[0] = 10.0f;
    node.second[1] = 20.0f;
    node.second[2] = 30.0f;
    spec.modelRecords[0].meshes = {mesh};
    // One node list per mesh. second holds half edges, so 10, 20 and 30 give the 20 x 40 x 60 box,
    // which weighs 48000 x 0.001 = 48.
    spec.modelRecords[0].meshShapes = {{node}};
    Instance* i = Birth(spec, Vector3());
    ASSERT_TRUE(INSTANCE_CreatePhysicsFromModel(i, 0, nullptr, nullptr, 0.0f));
    auto* body = static_cast<Body*>(i->rigidBody);
    EXPECT_NEAR(body->GetMass(), 0.001f * 20.0f * 40.0f * 60.0f, 1e-3f);
    EXPECT_NEAR(i->bodyOffset.x, 30.0f, 1e-4f);
    ASSERT_NE(body->GetFirstGeometry(), nullptr);
    EXPECT_EQ(body->GetFirstGeometry()->GetType(), Geometry::kTypeShape);
    INSTANCE_DestroyPhysics(i);   // the shape goes with its geometry (the sanitizer checks)
    EXPECT_EQ(gMultibodySystem->GetBodyCount(), 0);
}
