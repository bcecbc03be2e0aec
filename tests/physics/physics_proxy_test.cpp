// The character proxy: its shape, orientation and offset follow their targets
// at limited rates, the drive's step, the collision switch of the capsule and
// of the prims, and the release of its bodies.
#include "physics/physics_proxy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"

namespace {

using qel::Quat;
using qel::Vector3;

// The angle is in radians. The result has z = sin(angle / 2) and w = cos(angle / 2), so a quarter
// turn gives 0.7071 for both.
Quat AboutZ(float angle) {
    Quat q;
    qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f, 0.0f), angle);
    return q;
}

// The angle in radians of the turn that takes one orientation to the other. The absolute value is
// there because q and -q are the same rotation, and the cap at 1 because rounding can lift the dot
// product of equal quaternions just above 1, where acos gives NaN. For the identity and a quarter
// turn, d is 0.7071, acos gives 0.785 and the result is 1.571.
float AngleBetween(const Quat& a, const Quat& b) {
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::fmin(d, 1.0f));
}

// A world of its own with one body that carries one capsule, wired into the proxy by hand instead
// of through the proxy's build. There is no joint, which is why updates place the body directly.
class Proxy : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gMultibodySystem;
        // The test's world takes the place of the global one for the length of the test; TearDown
        // puts the former one back.
        gMultibodySystem = world;
        savedFrame = gGT.frameTime;
        // With a frame time of 1 the rate limits read directly as the largest change per update.
        gGT.frameTime = 1.0f;
        body = world->CreateBody();
        capsule = world->CreateGeometry();
        capsule->InitCapsule(10.0f, 40.0f, Vector3(0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
        body->AddGeometry(capsule);
        proxy.body = body;
        proxy.geometry = capsule;
        // Current and target sizes start equal, and equal to the capsule's own, so smoothing
        // changes no size until a test sets a new target.
        proxy.currentRadius = proxy.targetRadius = 10.0f;
        proxy.currentLength = proxy.targetLength = 40.0f;
    }
    // The order matters: the proxy gives its body and geometries back while the world still exists
    // and is still the global one, and the world is destroyed last.
    void TearDown() override {
        proxy.ReleaseBodies();
        gGT.frameTime = savedFrame;
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
    }
    // Created by the member initialiser, so it already exists when SetUp runs.
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    float savedFrame = 0.0f;
    Body* body = nullptr;
    Geometry* capsule = nullptr;
    PhysicsProxy proxy;
};

}  // namespace

TEST_F(Proxy, SizeAndOffsetFollowTheirTargetsAtLimitedRates) {
    proxy.SetTargetShapeSize(60.0f, 100.0f);
    proxy.SetTargetOffset(Vector3(0.0f, 0.0f, 50.0f));
    // The expected steps follow from the limits at frame time 1. The radius gains 20 per update
    // (10, 30, 50, then the last 10), the length 40 (40, 80, then the last 20) and the offset 20
    // (0, 20, 40, then the last 10). The fourth update shows that a value that has arrived stays
    // put.
    const float radii[] = {30.0f, 50.0f, 60.0f, 60.0f};
    const float lengths[] = {80.0f, 100.0f, 100.0f, 100.0f};
    const float offsets[] = {20.0f, 40.0f, 50.0f, 50.0f};
    for (int step = 0; step < 4; ++step) {
        proxy.Smooth();
        EXPECT_FLOAT_EQ(proxy.currentRadius, radii[step]) << "update " << step + 1;
        EXPECT_FLOAT_EQ(capsule->GetRadius(), radii[step]);
        EXPECT_FLOAT_EQ(proxy.currentLength, lengths[step]);
        EXPECT_FLOAT_EQ(capsule->GetLength(), lengths[step]);
        EXPECT_FLOAT_EQ(proxy.currentOffset.z, offsets[step]);
    }
    // Shrinking is limited the same way, and a long frame allows more.
    gGT.frameTime = 2.0f;
    // At frame time 2 the radius may change by 40, so it falls from 60 to 20 and is still short of
    // its target of 0.
    proxy.SetTargetShapeSize(0.0f, 100.0f);
    proxy.Smooth();
    EXPECT_FLOAT_EQ(proxy.currentRadius, 20.0f);

    // The body's target is the reference point plus the offset turned by the
    // facing; a sphere's size is never smoothed.
    proxy.SetPosition(Vector3(100.0f, 0.0f, 0.0f));
    // The x change of 10 is within one update's limit, so the offset arrives at once. The quarter
    // turn of the facing takes (10, 0, 50) to (0, 10, 50), and adding the reference point (100, 0,
    // 0) gives (100, 10, 50).
    proxy.SetTargetOffset(Vector3(10.0f, 0.0f, 50.0f));
    proxy.baseOrientation = AboutZ(static_cast<float>(M_PI) / 2.0f);
    proxy.Smooth();
    EXPECT_NEAR(proxy.bodyTarget.x, 100.0f, 1e-4f);
    EXPECT_NEAR(proxy.bodyTarget.y, 10.0f, 1e-4f);
    EXPECT_NEAR(proxy.bodyTarget.z, 50.0f, 1e-4f);
    Geometry* ball = world->CreateGeometry();
    ball->InitSphere(5.0f, Vector3(0.0f, 0.0f, 0.0f));
    // A proxy with a geometry but no body: smoothing has to cope with that, and the differing
    // target radius would show if a sphere were resized.
    PhysicsProxy round;
    round.geometry = ball;
    round.currentRadius = 5.0f;
    round.targetRadius = 30.0f;
    round.Smooth();
    EXPECT_FLOAT_EQ(round.currentRadius, 5.0f);
    EXPECT_FLOAT_EQ(ball->GetRadius(), 5.0f);
}

TEST_F(Proxy, AQuarterTurnTakesEightUpdatesAndTheGeometryTakesTheFacingFirst) {
    // A quarter turn is 1.5708 radians and an update turns by at most 0.2. Seven updates reach
    // 1.4, and the eighth has only 0.1708 left to cover.
    const Quat target = AboutZ(static_cast<float>(M_PI) / 2.0f);
    proxy.SetTargetOrientation(target);
    for (int step = 1; step <= 7; ++step) {
        proxy.Smooth();
        EXPECT_NEAR(AngleBetween(proxy.currentOrientation, qel::kQuatIdentity), 0.2f * static_cast<float>(step), 1e-4f)
            << "update " << step;
    }
    proxy.Smooth();
    // Compared exactly, not within a tolerance: the last step has to give the target itself,
    // without a rounding remainder that later updates would keep chasing.
    EXPECT_EQ(proxy.currentOrientation.z, target.z) << "the last step lands on the target";
    EXPECT_EQ(proxy.currentOrientation.w, target.w);

    // Local orientation = facing x own turn.
    proxy.baseOrientation = target;
    // The proxy's own turn has already arrived, so the facing is the new part: a quarter turn
    // times a quarter turn puts the capsule at a half turn about z, with no limit on the facing's
    // share.
    proxy.Smooth();
    // The tolerance is wide because acos is steep near 1: a dot product one float step below 1,
    // about 6e-8, already reads as an angle of about 7e-4.
    EXPECT_NEAR(AngleBetween(capsule->localOrientation, AboutZ(static_cast<float>(M_PI))), 0.0f, 1e-3f);

    // A snap jumps every value and places the body.
    proxy.SetTargetOrientation(qel::kQuatIdentity);
    proxy.SetTargetShapeSize(90.0f, 10.0f);
    proxy.SetTargetOffset(Vector3(0.0f, 0.0f, 300.0f));
    proxy.SetPosition(Vector3(5.0f, 5.0f, 0.0f));
    // By smoothing, the radius would need four updates from 10 to 90 and the offset fifteen to
    // reach 300. Here both are there after one call. The facing is still a quarter turn about z,
    // which leaves an offset along z as it is, so the body stands at (5, 5, 300).
    proxy.SyncBody();
    EXPECT_EQ(proxy.currentOrientation.w, 1.0f);
    EXPECT_FLOAT_EQ(capsule->GetRadius(), 90.0f);
    EXPECT_FLOAT_EQ(proxy.currentOffset.z, 300.0f);
    EXPECT_NEAR(body->position.z, 300.0f, 1e-3f);
    EXPECT_NEAR(body->position.x, 5.0f, 1e-3f);
}

TEST_F(Proxy, ALongFrameDrivesOverTwoFramesAndAMotorlessBodyIsPlaced) {
    proxy.SetPosition(Vector3(6.0f, 0.0f, 0.0f));
    gGT.frameTime = 3.0f;
    // Set by hand to a leftover value, so that the zero expected below must come from the update
    // itself.
    proxy.contactCount = 4;
    proxy.Update();
    // A frame time of 3 gives a drive scale of 2 / 3, yet the body goes the full 6 units: the
    // scale does not shorten a direct placement.
    EXPECT_FLOAT_EQ(proxy.driveScale, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(proxy.bodyPosition.x, 0.0f) << "read before the move";
    EXPECT_FLOAT_EQ(body->position.x, 6.0f) << "no motor joint: the body is put at the target";
    EXPECT_EQ(proxy.contactCount, 0);
    // A frame of no time drives nothing.
    proxy.SetPosition(Vector3(9.0f, 0.0f, 0.0f));
    gGT.frameTime = 0.0f;
    proxy.Update();
    // The target has moved on to 9, but the body keeps the 6 from the previous update.
    EXPECT_FLOAT_EQ(body->position.x, 6.0f);
}

TEST_F(Proxy, PrimsSmoothTheirOwnFieldsAndKeepOnlyTheirTurnAboutZ) {
    Geometry* g = world->CreateGeometry();
    g->InitCapsule(2.0f, 4.0f, Vector3(0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    body->AddGeometry(g);
    // The returned id is the handle for later lookups and for removal. The geometry was put on the
    // body beforehand, as a separate step.
    const int32_t first = proxy.AddAttachment(g);
    Geometry* h = world->CreateGeometry();
    h->InitSphere(1.0f, Vector3(0.0f, 0.0f, 0.0f));
    body->AddGeometry(h);
    const int32_t second = proxy.AddAttachment(h);
    EXPECT_EQ(proxy.AttachmentCount(), 2);
    EXPECT_NE(first, second);
    CollisionPrim* prim = proxy.FindCollisionPrim(first);
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(prim->geometry, g);
    EXPECT_EQ(proxy.FindCollisionPrim(second)->geometry, h);
    // An id that was not handed out gives null, not some neighbouring prim.
    EXPECT_EQ(proxy.FindCollisionPrim(77), nullptr);
    EXPECT_TRUE(proxy.OwnsGeometry(h));

    // A full rotation without the quaternion flag: only its z turn stays.
    Quat tilt, full;
    qel::QuatFromAxisAngle(tilt, Vector3(1.0f, 0.0f, 0.0f, 0.0f), 0.7f);
    // The tilt about x gives the product x and y parts, so the checks below can tell whether they
    // were dropped.
    full = qel::QuatProduct(AboutZ(0.5f), tilt);
    prim->SetBaseOrientation(full);
    EXPECT_NEAR(prim->baseOrientation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(prim->baseOrientation.y, 0.0f, 1e-6f);
    Vector3 turn;
    // The rotation vector is the axis times the angle, and its z component is the turn that is
    // kept. Because the tilt is mixed in, that is about 0.48 here and not the 0.5 put in, so the
    // expected value is computed from the full rotation.
    qel::QuatToRotationVector(turn, full);
    EXPECT_NEAR(AngleBetween(prim->baseOrientation, AboutZ(turn.z)), 0.0f, 1e-4f);
    // With the flag set the same quaternion is taken whole, tilt included.
    prim->baseIsQuaternion = 1;
    prim->SetBaseOrientation(full);
    EXPECT_EQ(prim->baseOrientation.x, full.x);

    // Its size follows at the proxy's rates; its geometry sits at the computed
    // point on the body.
    prim->targetRadius = 30.0f;
    prim->SetPosition(Vector3(3.0f, 0.0f, 0.0f));
    // The offset of 4 is below the limit of 20 and arrives in one update. With an identity base it
    // is not turned, so the geometry sits at (3, 0, 0) + (0, 0, 4).
    prim->targetOffset = Vector3(0.0f, 0.0f, 4.0f);
    prim->baseOrientation = qel::kQuatIdentity;
    prim->Update();
    // The size starts from the capsule's radius of 2 and gains 20, which leaves it short of the
    // target of 30.
    EXPECT_FLOAT_EQ(prim->currentRadius, 22.0f);
    EXPECT_FLOAT_EQ(g->GetRadius(), 22.0f);
    EXPECT_FLOAT_EQ(g->localPosition.x, 3.0f);
    EXPECT_FLOAT_EQ(g->localPosition.z, 4.0f);

    // Switching off clears the geometry's flags but keeps the prim and its geometry, so that
    // switching on has only the full mask to put back.
    prim->Disable();
    EXPECT_EQ(prim->disabled, 1);
    EXPECT_EQ(g->GetFlags(), 0);
    prim->Enable();
    EXPECT_EQ(g->GetFlags(), kGeomFlagsFull);

    proxy.RemoveAttachment(first);
    EXPECT_EQ(proxy.FindCollisionPrim(first), nullptr);
    // Removal also gives the geometry back to the world. From here on g is just an address to ask
    // about and must not be dereferenced.
    EXPECT_FALSE(world->OwnsGeometry(g));
    EXPECT_EQ(proxy.AttachmentCount(), 1);
}

TEST_F(Proxy, TheCollisionSwitchAndTheReleaseOfItsBodies) {
    proxy.DisableGeometry();
    EXPECT_EQ(proxy.collisionDisabled, 1);
    EXPECT_EQ(capsule->GetFlags(), 0);
    proxy.EnableCollision();
    EXPECT_EQ(proxy.collisionDisabled, 0);
    EXPECT_EQ(capsule->GetFlags(), kGeomFlagsFull);
    PhysicsProxy bare;
    bare.DisableGeometry();
    EXPECT_EQ(bare.collisionDisabled, 0) << "nothing without a geometry";

    // This sphere is not put on the body, so the release has to find it through the attachment
    // list and not through the body's geometries.
    Geometry* loose = world->CreateGeometry();
    loose->InitSphere(1.0f, Vector3(0.0f, 0.0f, 0.0f));
    proxy.AddAttachment(loose);
    const int32_t geometries = world->GetGeometryCount();
    proxy.ReleaseBodies();
    EXPECT_EQ(proxy.body, nullptr);
    EXPECT_EQ(proxy.geometry, nullptr);
    // The pointers held by the test are stale after the release; the world is asked about their
    // addresses only.
    EXPECT_FALSE(world->IsLiveBody(body));
    EXPECT_FALSE(world->OwnsGeometry(loose));
    // The two that went are the proxy's capsule and the loose sphere.
    EXPECT_EQ(world->GetGeometryCount(), geometries - 2);
    EXPECT_EQ(proxy.AttachmentCount(), 0);
    // TearDown calls it once more, so a release on an emptied proxy has to be harmless.
    proxy.ReleaseBodies();   // twice: nothing left to release
}

// Capsule attachments: each a capsule of the asked size from the world, on
// the proxy's body with its class and owner, ids counting up; the ninth is
// refused and leaves the proxy as it was.
TEST_F(Proxy, CapsuleAttachmentsAreCappedAtEightAndCarryTheirOwnerAndClass) {
    alignas(8) static uint8_t ownerBytes[8];   // only compared
    Instance* owner = reinterpret_cast<Instance*>(ownerBytes);
    proxy.config.instance = owner;
    GeometryOwner user;
    // Its own address serves as a value that is easy to recognise after the record has been copied
    // into the prim.
    user.data = &user;
    int32_t ids[PhysicsProxy::kMaxAttachments];
    for (int32_t i = 0; i < PhysicsProxy::kMaxAttachments; ++i) {
        // One loop covers the variants: the first attachment has a user record, the second is tied
        // to segment 2, and the others have neither. The radii run from 5 to 12, so the prims can
        // be told apart.
        ids[i] = proxy.AddCapsuleAttachment(i == 0 ? &user : nullptr, 5.0f + i, 30.0f, i == 1 ? 2 : -1, 12);
        ASSERT_GE(ids[i], 0) << i;
        if (i > 0) EXPECT_EQ(ids[i], ids[i - 1] + 1);
    }
    const CollisionPrim* first = proxy.FindCollisionPrim(ids[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->geometry, nullptr);
    EXPECT_EQ(first->geometry->GetType(), Geometry::kTypeCapsule);
    EXPECT_FLOAT_EQ(first->geometry->GetRadius(), 5.0f);
    EXPECT_FLOAT_EQ(first->geometry->GetLength(), 30.0f);
    EXPECT_EQ(first->geometry->GetCollisionClass(), 12);
    // The geometry points at the owner record inside the prim, so a prim must keep its address for
    // as long as its geometry refers to it.
    EXPECT_EQ(first->geometry->GetOwnerData(), &first->owner);
    EXPECT_EQ(first->owner.data, &user) << "the user record is copied";
    EXPECT_EQ(first->owner.proxy, &proxy);
    EXPECT_EQ(first->body, body);
    const CollisionPrim* second = proxy.FindCollisionPrim(ids[1]);
    EXPECT_EQ(second->owner.owner, owner) << "no user record: the proxy's instance";
    EXPECT_EQ(second->segment, 2);
    // Naming a segment also makes the prim take its position from that segment; the next check
    // covers the case of -1.
    EXPECT_EQ(second->positionFromSegment, 1);
    EXPECT_EQ(proxy.FindCollisionPrim(ids[2])->segment, -1);

    const int32_t geometries = world->GetGeometryCount();
    // The list head is remembered so that a refused add that still linked something would be
    // noticed.
    const CollisionPrim* newest = proxy.prims;
    EXPECT_EQ(newest->id, ids[7]) << "newest first";
    // A refusal is reported as -1, which callers have to test before they use the result as an id.
    EXPECT_EQ(proxy.AddCapsuleAttachment(nullptr, 1.0f, 1.0f, -1, 12), -1);
    EXPECT_EQ(proxy.prims, newest) << "the list as it was";
    EXPECT_EQ(proxy.AttachmentCount(), PhysicsProxy::kMaxAttachments);
    EXPECT_EQ(world->GetGeometryCount(), geometries) << "no geometry taken for a refused attachment";
    proxy.RemoveAttachment(ids[3]);
    // The freed place does not bring back the id that was removed: numbering goes on above the
    // highest one, so an old id does not come to name a newer shape.
    EXPECT_GT(proxy.AddCapsuleAttachment(nullptr, 1.0f, 1.0f, -1, 12), ids[7]) << "room again; the ids go on";
}

// A preset adds its capsule only for index -1; an index it is given keeps
// the shape and takes the new sizes. The rotation is the preset's degrees
// turned into a quaternion; a clear flag byte leaves the shape off.
TEST_F(Proxy, AShapePresetAddsACapsuleOnlyForIndexMinusOne) {
    // The braces zero every field not set below, so the preset has no rotation about x or y and no
    // offset along y or z.
    ProxyShapePreset preset{};
    preset.rotation[2] = 90.0f;
    preset.offset[0] = 5.0f;
    preset.firstSize = 12.0f;
    preset.secondSize = 30.0f;
    preset.collisionClass = 9;
    preset.flag = 1;
    // The index goes in and comes out: -1 asks for a new capsule, and the call writes the new
    // shape's id back into it.
    int32_t index = -1;
    proxy.ApplyShapePreset(nullptr, index, preset);
    ASSERT_GE(index, 0);
    EXPECT_EQ(proxy.AttachmentCount(), 1);
    const CollisionPrim* prim = proxy.FindCollisionPrim(index);
    ASSERT_NE(prim, nullptr);
    EXPECT_FLOAT_EQ(prim->targetOffset.x, 5.0f);
    // Half of 90 degrees is 45, whose sine and cosine are both 0.7071, for z and w.
    EXPECT_NEAR(prim->targetOrientation.z, 0.7071068f, 1e-5f);
    EXPECT_NEAR(prim->targetOrientation.w, 0.7071068f, 1e-5f);
    EXPECT_EQ(prim->geometry->GetCollisionClass(), 9);
    EXPECT_EQ(prim->disabled, 0);
    const int32_t first = index;
    preset.firstSize = 20.0f;
    proxy.ApplyShapePreset(nullptr, index, preset);
    EXPECT_EQ(index, first);
    EXPECT_EQ(proxy.AttachmentCount(), 1) << "no second shape";
    // The second call sets the target size of the existing shape, which smoothing then approaches
    // at its limited rate.
    EXPECT_FLOAT_EQ(proxy.FindCollisionPrim(index)->targetRadius, 20.0f);
    preset.flag = 0;
    // A fresh index of -1 makes a second shape, so the cleared flag is tested on creation and the
    // first shape is left alone.
    int32_t off = -1;
    proxy.ApplyShapePreset(nullptr, off, preset);
    EXPECT_EQ(proxy.FindCollisionPrim(off)->disabled, 1);
}

// Of two shapes owned by one record only the first found goes.
TEST_F(Proxy, ReleasingAnOwnersShapeReleasesOnlyTheFirstMatch) {
    // Its content is not used; the address is what the release is matched against.
    static int record = 0;
    ProxyShapePreset preset{};
    preset.firstSize = 5.0f;
    preset.secondSize = 10.0f;
    preset.flag = 1;
    int32_t a = -1, b = -1, c = -1;
    proxy.ApplyShapePreset(nullptr, a, preset);
    proxy.ApplyShapePreset(nullptr, b, preset);
    proxy.ApplyShapePreset(nullptr, c, preset);
    // The presets were applied with a null owner, so the record is put in by hand on two of the
    // shapes. The third stays without it and must survive every call below.
    proxy.FindCollisionPrim(a)->owner.data = &record;
    proxy.FindCollisionPrim(b)->owner.data = &record;
    EXPECT_TRUE(proxy.ReleaseShapeOwnedBy(&record));
    EXPECT_EQ(proxy.AttachmentCount(), 2);
    // Which of the two goes first depends on the order of the list, so the test accepts either as
    // long as it is just one.
    const bool aLeft = proxy.FindCollisionPrim(a) != nullptr, bLeft = proxy.FindCollisionPrim(b) != nullptr;
    EXPECT_NE(aLeft, bLeft) << "exactly one of the two owned shapes went";
    EXPECT_NE(proxy.FindCollisionPrim(c), nullptr);
    EXPECT_TRUE(proxy.ReleaseShapeOwnedBy(&record));
    // The second call took the other owned shape. The third finds no match and reports false,
    // which leaves the unowned shape as the one that is counted.
    EXPECT_FALSE(proxy.ReleaseShapeOwnedBy(&record));
    EXPECT_EQ(proxy.AttachmentCount(), 1);
}

// A shape's geometry put on a body afresh: placement and smoothing from
// nothing at the target sizes, the owner record {owner, 0, 0, proxy} as its
// user data, no friction or contact coefficient, full flags, the offset less
// the origin, on the body whose user data becomes the owner.
TEST_F(Proxy, InitShapeGeometryPutsTheShapeOnTheBodyAtItsOffsetLessTheOrigin) {
    // An invented address that is stored and compared; there is no Instance behind it to read.
    static Instance* const kOwner = reinterpret_cast<Instance*>(0x1000);
    Geometry* g = world->CreateGeometry();
    g->InitCapsule(3.0f, 9.0f, Vector3(0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    CollisionPrim shape;
    shape.geometry = g;
    shape.targetRadius = 6.0f;
    shape.targetLength = 18.0f;
    shape.targetOffset = Vector3(10.0f, 20.0f, 30.0f, 0.0f);
    // Leftovers on purpose: the nonzero current offset and the owner data set below must both be
    // reset by the call, not carried over.
    shape.currentOffset = Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    shape.owner.data = &shape;
    Body* other = world->CreateBody();
    // The geometry goes to (10, 20, 30) - (1, 2, 3) = (9, 18, 27) on the body. The last argument
    // is the active flag, and 0 makes the shape start out disabled.
    PhysicsProxy::InitShapeGeometry(shape, kOwner, &proxy, other, Vector3(1.0f, 2.0f, 3.0f, 0.0f), 11, 0);
    // The sizes jump from the capsule's 3 and 9 straight to the targets 6 and 18, without the
    // limit that smoothing applies.
    EXPECT_EQ(shape.currentRadius, 6.0f);
    EXPECT_EQ(shape.currentLength, 18.0f);
    EXPECT_EQ(shape.currentOffset.x, 0.0f);
    EXPECT_EQ(shape.disabled, 1) << "an inactive shape does not collide";
    EXPECT_EQ(g->GetOwnerData(), &shape.owner);
    EXPECT_EQ(shape.owner.owner, kOwner);
    EXPECT_EQ(shape.owner.data, nullptr);
    EXPECT_EQ(shape.owner.proxy, &proxy);
    EXPECT_EQ(g->GetFriction(), 0.0f);
    EXPECT_EQ(g->GetContactCoefficient(), 0.0f);
    EXPECT_EQ(g->GetCollisionClass(), 11);
    EXPECT_EQ(g->GetFlags(), kGeomFlagsFull);
    EXPECT_EQ(g->localPosition.x, 9.0f);
    EXPECT_EQ(g->localPosition.z, 27.0f);
    EXPECT_EQ(g->GetBody(), other);
    EXPECT_EQ(other->GetUserData(), kOwner);
    // With no geometry the call must do nothing at all: the owner stays null although the
    // arguments name one.
    CollisionPrim bare;
    PhysicsProxy::InitShapeGeometry(bare, kOwner, &proxy, other, Vector3(), 11, 1);
    EXPECT_EQ(bare.owner.owner, nullptr) << "a shape without a geometry is left alone";
    // The proxy was not given this body to keep, so the fixture's release would not reach it.
    world->DestroyBody(other);
}
