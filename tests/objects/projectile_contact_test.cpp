// What a projectile does with a contact: the grazing cone and the glance,
// the deflection count, spears and players, the contact window, the embed
// frame of each kind of surface, and the embedding by segment link or joint.
#include "objects/family/projectile_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/ref32.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_motion.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_hit.h"
#include "physical_birth_fixture.h"
#include "physics/body.h"
#include "physics/collision_mesh.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

// Baseline record for the tests: zeroed, no physics, no animations, and the stick response for
// both instance and world contacts. It is returned by value, so the fields a test changes
// afterwards affect only its own copy. With noPhysics set, a test that needs a body adds one
// through GiveBody.
ProjectileObjectData StickData(int32_t kind) {
    ProjectileObjectData data{};
    data.header.familyId = kFamilyProjectile;
    data.header.tag = kObjectFamilyTag;
    data.header.noPhysics = 1;
    ProjectileData& p = data.projectile;
    p.idleAnim = p.flyingAnim = p.stuckAnim = p.explodeAnim = p.fadeAnim = p.returnAnim = kProjectileNoAnim;
    p.kind = kind;
    p.leashRange = -1.0f;
    p.lifetime = -1.0f;
    p.instanceResponse = kProjectileRespondStick;
    p.worldResponse = kProjectileRespondStick;
    return data;
}

// Wraps the projectile record in an object definition. The family part travels as raw bytes, so
// ProjectileObjectData has to stay trivially copyable for this to work.
datagen::ObjectDefinitionSpec SpecOf(const ProjectileObjectData& data) {
    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    datagen::ObjectDefinitionSpec::FamilyBytes family;
    // The vector must have its full size before the memcpy, which writes into existing storage and
    // does not grow it.
    family.record.resize(sizeof data);
    std::memcpy(family.record.data(), &data, sizeof data);
    spec.familyBytes = family;
    return spec;
}

// Fixture that births projectiles and plain targets, gives them bodies and geometries by hand, and
// keeps what it made so that pointers stay valid until the test ends. Tests mostly build a
// ContactPoint with Between, pass it to one projectile function and then read the state name and
// the record's flags.
class ProjectileContactTest : public PhysicalBirthTestOn<> {
protected:
    void SetUp() override {
        PhysicalBirthTestOn<>::SetUp();
        // Clock and frame length are set to fixed values before any birth, so a ProjectileProcess
        // call in a test always sees the same time step.
        gGT.gameTimeMs = 1000;
        gGT.frameTime = 1.0f;
        ProjectileManager::Reset();
    }
    // Runs in the reverse order of the setup: instances let go of the handmade bodies and the
    // joints are destroyed while the multibody system is still up, and the base teardown comes
    // last.
    void TearDown() override {
        // The whole pool is searched by body pointer, because the fixture remembers the bodies but
        // not which instance each was given to.
        for (Body* b : bodies)
            for (int32_t slot = 0; slot < kInstancePoolSize; ++slot)
                if (INSTANCE_GetPoolRecord(slot)->rigidBody == b) INSTANCE_GetPoolRecord(slot)->rigidBody = nullptr;
        for (Joint* j : joints) GetMultibodySystem().DestroyJoint(j);
        test_players::SetPlayers(0);
        PhysicalBirthTestOn<>::TearDown();
    }
    // Births a projectile and requests the flying state at once, since the contact tests start
    // from flight. A test that needs another state requests it afterwards.
    Instance* Born(const ProjectileObjectData& data, const Vector3& at = Vector3()) {
        // Born and Plain share one counter, so ids never repeat within a kind: a first projectile
        // gets 900 and a plain object born next gets 801. The two ranges would meet only after a
        // hundred births in one test.
        Instance* p = BirthObject(SpecOf(data), at, "projectile", static_cast<uint32_t>(900 + births++));
        ObjState::RequestState(p, &PROJECTILE_StateFlying);
        return p;
    }
    // Births an ordinary physical object without family bytes, used as the wall, crate, player or
    // launcher in a test. It has no rigid body until GiveBody adds one.
    Instance* Plain(const Vector3& at = Vector3()) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        return BirthObject(spec, at, "plain", static_cast<uint32_t>(800 + births++));
    }
    // Creates a body with the mass of a sphere at the instance's current position and links it to
    // the instance. Recording it in bodies is what lets TearDown unlink it again, so a body made
    // any other way would miss that step.
    Body* GiveBody(Instance* instance) {
        Body* body = GetMultibodySystem().CreateBody();
        MassProperties m;
        m.InitSphere(2.0f, 5.0f);
        body->SetMassProperties(m);
        body->SetPosition(instance->position);
        instance->rigidBody = body;
        bodies.push_back(body);
        return body;
    }
    // A geometry owned by `owner` (null: nothing owns it).
    Geometry* Owned(Instance* owner) {
        Geometry* g = GetMultibodySystem().CreateGeometry();
        // The geometry stores a raw pointer to its GeometryOwner. Holding each owner in a
        // unique_ptr keeps that address fixed when the vector grows; owners stored by value would
        // move and leave the geometry with a dangling pointer.
        owners.push_back(std::make_unique<GeometryOwner>());
        owners.back()->owner = owner;
        g->SetUserData(owners.back().get());
        return g;
    }
    // Puts the projectile's geometry first and the other object's second, and creates two new
    // geometries on each call. Mesh, feature and depth keep their defaults, so a test about faces
    // or depth has to fill them in itself.
    ContactPoint Between(Instance* projectile, Instance* other, const Vector3& at, const Vector3& normal) {
        ContactPoint c;
        c.position = at;
        c.normal = normal;
        c.firstGeometry = Owned(projectile);
        c.secondGeometry = Owned(other);
        return c;
    }
    // Compares the text of the state name; a plain == would compare the addresses of two character
    // arrays.
    static bool In(const Instance* p, const char* state) { return std::strcmp(PROJECTILE_StateName(p), state) == 0; }
    int32_t births = 0;
    std::vector<Body*> bodies;
    std::vector<Joint*> joints;
    std::vector<std::unique_ptr<GeometryOwner>> owners;
};

// Cone 0: only a velocity along the surface glances off; cone 90: every
// contact glances until the count is spent.
TEST_F(ProjectileContactTest, TheDeflectionConeDecidesWhatGrazes) {
    const Vector3 up(0.0f, 0.0f, 1.0f, 0.0f);
    // With the surface facing up, (10, 0, -1) dives at about 6 degrees, already too steep for cone
    // 0, while (3, 1, -7) dives at about 66 degrees and still lies inside cone 90.
    struct Case {
        float cone;
        Vector3 v;
        bool grazes;
    } cases[] = {
        {0.0f, Vector3(10.0f, 0.0f, 0.0f, 0.0f), true},
        {0.0f, Vector3(10.0f, 0.0f, -1.0f, 0.0f), false},
        {0.0f, Vector3(0.0f, 0.0f, -10.0f, 0.0f), false},
        {90.0f, Vector3(0.0f, 0.0f, -10.0f, 0.0f), true},
        {90.0f, Vector3(3.0f, 1.0f, -7.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        // Each case births its own projectile, so deflectCount starts at zero and can be compared
        // with exactly 1 or 0.
        ProjectileObjectData data = StickData(kProjectileKindSticking);
        data.projectile.grazeDeflect = 1;
        data.projectile.deflectCone = c.cone;
        // A limit of five is well above the single glance made per projectile, so the cone alone
        // decides the outcome.
        data.projectile.maxDeflections = 5;
        Instance* p = Born(data);
        EXPECT_EQ(PROJECTILE_GlanceOff(p, c.v, up), c.grazes) << c.cone << " " << c.v.x << " " << c.v.z;
        // A refused glance must leave the count alone, otherwise steep hits would use up the
        // deflections.
        EXPECT_EQ(PROJECTILE_GetRecord(p)->deflectCount, c.grazes ? 1u : 0u);
    }
}

// A spear that glances off a wall flies on level; the contact after its last
// allowed deflection explodes it instead of sticking.
TEST_F(ProjectileContactTest, AGlancingSpearFliesLevelUntilItsLastDeflection) {
    ProjectileObjectData data = StickData(kProjectileKindSpear);
    data.projectile.grazeDeflect = 1;
    data.projectile.deflectCone = 90.0f;
    // One allowed deflection makes the first contact glance and the second one the contact that
    // ends the flight. Cone 90 keeps the angle from mattering in either.
    data.projectile.maxDeflections = 1;
    Instance* p = Born(data);
    Body* body = GiveBody(p);
    body->SetLinearVelocity(Vector3(10.0f, 0.0f, -6.0f, 0.0f));
    Instance* wall = Plain(Vector3(50.0f, 0.0f, 0.0f, 0.0f));
    ContactPoint c = Between(p, wall, Vector3(50.0f, 0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f, 0.0f));
    PROJECTILE_RespondToInstanceContact(&c, p);
    // The glance removes the part of the velocity along the surface normal: (10, 0, -6) against an
    // upward normal becomes (10, 0, 0), with nothing bounced back upwards.
    const Vector3 v = body->GetLinearVelocity();
    EXPECT_FLOAT_EQ(v.x, 10.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_TRUE(In(p, "flying"));
    EXPECT_EQ(PROJECTILE_GetRecord(p)->flags & kProjContactsClosed, 0u) << "a glance keeps the window open";
    // The first glance flattened the velocity, so the downward part is put back to make the second
    // contact identical to the first. Only the deflection count differs now, and it has reached
    // its limit of 1.
    body->SetLinearVelocity(Vector3(10.0f, 0.0f, -6.0f, 0.0f));
    PROJECTILE_RespondToInstanceContact(&c, p);
    EXPECT_TRUE(In(p, "exploded"));
}

// A spear never sticks in a player or what a player carries; a kind-2
// projectile does, and a second contact in a closed window changes nothing.
TEST_F(ProjectileContactTest, SpearsNeverStickInPlayersAndAClosedWindowIgnoresContacts) {
    test_players::SetPlayers(1);
    Instance* hero = Plain(Vector3(100.0f, 0.0f, 0.0f, 0.0f));
    test_players::Place(0, hero);
    Instance* carried = Plain(Vector3(100.0f, 0.0f, 50.0f, 0.0f));
    // The carried object is a separate instance tied to the player only by this attachment, so the
    // spear's rule has to follow the attachment to find the player.
    INSTANCE_AttachTo(&carried->attachment, hero, 0, 0, 0, 0);
    struct Case {
        const char* what;
        int32_t kind;
        Instance* hit;
        const char* state;
    } cases[] = {
        {"spear in the player", kProjectileKindSpear, hero, "flying"},
        {"spear in what the player carries", kProjectileKindSpear, carried, "flying"},
        {"kind 2 in the player", kProjectileKindSticking, hero, "attached"},
    };
    // The spear and the kind-2 projectile have the same data apart from kind and both hit the same
    // hero, so the different end states come from the kind alone.
    for (const Case& c : cases) {
        Instance* p = Born(StickData(c.kind));
        ContactPoint contact = Between(p, c.hit, c.hit->position, Vector3(-1.0f, 0.0f, 0.0f, 0.0f));
        PROJECTILE_RespondToInstanceContact(&contact, p);
        EXPECT_TRUE(In(p, c.state)) << c.what << ": " << PROJECTILE_StateName(p);
        if (std::strcmp(c.state, "attached") == 0)
            EXPECT_NE(PROJECTILE_GetRecord(p)->flags & (kProjEmbedRequested | kProjContactsClosed),
                      0u) << c.what;
    }
    Instance* closed = Born(StickData(kProjectileKindSticking));
    // This projectile is of the kind that has just attached to the same hero. The flag set here is
    // the only thing that keeps it flying and leaves the embed request unset.
    PROJECTILE_GetRecord(closed)->flags |= kProjContactsClosed;
    ContactPoint contact = Between(closed, hero, hero->position, Vector3(-1.0f, 0.0f, 0.0f, 0.0f));
    PROJECTILE_RespondToInstanceContact(&contact, closed);
    EXPECT_TRUE(In(closed, "flying"));
    EXPECT_EQ(PROJECTILE_GetRecord(closed)->flags & kProjEmbedRequested, 0u);
}

// Contact lists: a record that names no geometry of the projectile is
// skipped; one without a first geometry or mesh is skipped; a grapple's
// projectile keeps the contact for the next update.
TEST_F(ProjectileContactTest, ContactListsAnswerTheProjectilesOwnRecordsOnly) {
    Instance* p = Born(StickData(kProjectileKindSticking));
    Instance* a = Plain();
    Instance* b = Plain();
    ContactPoint list[3];
    // Both geometries of this record belong to other instances, so the projectile must not react
    // although it is handed the list.
    list[0].firstGeometry = Owned(a);
    list[0].secondGeometry = Owned(b);
    list[1] = ContactPoint{};
    list[2] = Between(p, a, Vector3(), Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    // A count of 2 stops short of the third record, so only the two records to be skipped are
    // read. The next call passes 3 and reaches the projectile's own contact.
    PROJECTILE_HandleContactList(p, list, 2);
    EXPECT_TRUE(In(p, "flying"));
    PROJECTILE_HandleContactList(p, list, 3);
    EXPECT_TRUE(In(p, "attached"));
    // The hit instance is the owner of the other geometry in the record, here a, and not the
    // projectile itself.
    EXPECT_EQ(PROJECTILE_GetRecord(p)->m_hitInstance.Get(), a);
}

// Stands in for a grapple: it answers 1 to query 381 and 0 to any other query.
uintptr_t AnswersGrapple(Instance*, int32_t query) { return query == 381 ? 1 : 0; }

// A grapple's projectile keeps its contact for the next update (0x20 set,
// 0x40 cleared); the process then posts 479 and the hook (response 4)
// attaches to what it hit and closes the window.
TEST_F(ProjectileContactTest, AGrapplesContactIsAnsweredOnTheNextUpdate) {
    ProjectileObjectData data = StickData(0);
    data.projectile.instanceResponse = kProjectileRespondGrapple;
    Instance* hook = Born(data);
    Instance* grapple = Plain();
    grapple->queryHandler = &AnswersGrapple;
    Instance* crate = Plain(Vector3(30.0f, 0.0f, 0.0f, 0.0f));
    ProjectileRecord* r = PROJECTILE_GetRecord(hook);
    // The launcher reference is what connects the hook to the object whose handler answers as a
    // grapple. Without it the contact would have no reason to be held back.
    r->launcher.Set(grapple);
    // The window starts closed so that the check after the contact list shows the flag really
    // being cleared, not merely never set.
    r->flags |= kProjContactsClosed;
    ContactPoint c = Between(hook, crate, Vector3(30.0f, 0.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f, 0.0f));
    PROJECTILE_HandleContactList(hook, &c, 1);
    EXPECT_NE(r->flags & kProjContactPending, 0u);
    EXPECT_EQ(r->flags & kProjContactsClosed, 0u);
    EXPECT_TRUE(r->hasPendingContact);
    EXPECT_EQ(r->m_hitInstance.Get(), crate);
    EXPECT_TRUE(In(hook, "flying")) << "nothing answered yet";
    // One process step answers the stored contact. It uses what the record kept, as no contact is
    // passed in here.
    ProjectileProcess(hook, &gGT);
    EXPECT_EQ(r->flags & kProjContactPending, 0u);
    EXPECT_FALSE(r->hasPendingContact);
    EXPECT_TRUE(In(hook, "attached")) << PROJECTILE_StateName(hook);
    EXPECT_EQ(r->stuckTo.Get(), crate);
    EXPECT_NE(r->flags & kProjContactsClosed, 0u);
}

// The embed frame: Y points out of the surface hit and the embed point is
// the contact plus Y times the projectile's extent (22.1235 without a
// geometry of its own).
TEST_F(ProjectileContactTest, TheEmbedFrameFollowsTheSurfaceHit) {
    const float e = kProjectileDefaultExtent;
    Instance* p = Born(StickData(kProjectileKindSpear));
    ProjectileRecord* r = PROJECTILE_GetRecord(p);
    Instance* other = Plain();
    // Runs one surface case. It clears kProjEmbedFrame first, so a flag left by an earlier case
    // cannot pass for a new one, then compares the embed point with the contact moved along y by
    // the extent. For the box side, (50, 10, 0) becomes (72.1235, 10, 0).
    auto check = [&](const char* what, const ContactPoint& c, const Vector3* tri, const Vector3& y) {
        r->flags &= ~kProjEmbedFrame;
        ASSERT_TRUE(PROJECTILE_ComputeEmbedFrame(&c, p, tri)) << what;
        EXPECT_NE(r->flags & kProjEmbedFrame, 0u) << what;
        const qel::Quat& q = r->embedRotation;
        const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        EXPECT_NEAR(norm, 1.0f, 1e-4f) << what;
        EXPECT_NEAR(r->embedPoint.x, c.position.x + y.x * e, 1e-3f) << what;
        EXPECT_NEAR(r->embedPoint.y, c.position.y + y.y * e, 1e-3f) << what;
        EXPECT_NEAR(r->embedPoint.z, c.position.z + y.z * e, 1e-3f) << what;
        // Y is the second row of the frame.
        const Vector3 row = qel::QuatRotated(q, Vector3(0.0f, 1.0f, 0.0f, 0.0f));
        (void)row;
    };
    {
        ContactPoint c = Between(p, other, Vector3(50.0f, 10.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f, 0.0f));
        // A box of size 100 around the origin has half extents of 50, so a contact at x = 50 lies
        // on its +X face although y is 10.
        c.secondGeometry->InitBox(Vector3(100.0f, 100.0f, 100.0f, 0.0f), Vector3());
        check("box side face", c, nullptr, Vector3(1.0f, 0.0f, 0.0f, 0.0f));
        c.position = Vector3(10.0f, 0.0f, 50.0f, 0.0f);
        check("box top face (vertical Y)", c, nullptr, Vector3(0.0f, 0.0f, 1.0f, 0.0f));
        // With a size of 0 along X the half extent is 0 and so is the contact's x. A division of
        // one by the other would give NaN, so this case asks only for finite results, not for a
        // given direction.
        c.secondGeometry->size = Vector3(0.0f, 100.0f, 100.0f, 0.0f);
        c.position = Vector3(0.0f, 0.0f, 50.0f, 0.0f);
        ASSERT_TRUE(PROJECTILE_ComputeEmbedFrame(&c, p, nullptr));
        EXPECT_TRUE(std::isfinite(r->embedPoint.x) && std::isfinite(r->embedRotation.w)) << "zero half extent";
    }
    {
        ContactPoint c = Between(p, other, Vector3(0.0f, 30.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f, 0.0f));
        // The contact at y = 30 sits on the side at the capsule's radius and level with its
        // centre, so Y points straight out from the axis.
        c.secondGeometry->InitCapsule(30.0f, 100.0f, Vector3(), qel::kQuatIdentity);
        check("capsule side", c, nullptr, Vector3(0.0f, 1.0f, 0.0f, 0.0f));
    }
    {
        ContactPoint c = Between(p, other, Vector3(0.0f, 0.0f, 40.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f, 0.0f));
        c.secondGeometry->InitSphere(40.0f, Vector3());
        r->flags &= ~kProjEmbedFrame;
        ASSERT_TRUE(PROJECTILE_ComputeEmbedFrame(&c, p, nullptr));
        // For the sphere only the distance from the contact to the embed point is checked, not the
        // direction.
        EXPECT_NEAR(qel::Vector3Length(r->embedPoint - c.position), e, 1e-3f) << "sphere";
        c.secondGeometry->InitPlane(Vector3(0.0f, 0.0f, 1.0f, 0.0f));
        // The contact normal is deliberately different from the plane's own (0, 0, 1), so a frame
        // built from the plane's normal would fail. It has unit length, since 0.36 + 0.64 = 1,
        // which the offset by the extent relies on.
        c.normal = Vector3(0.0f, 0.6f, 0.8f, 0.0f);
        check("plane: along the contact normal", c, nullptr, c.normal);
    }
    {
        // The corners run counterclockwise seen from above: (1, 0, 0) cross (0, 1, 0) gives (0, 0,
        // 1), the expected Y. The contact at (0.2, 0.2, 0) lies inside the triangle.
        const Vector3 tri[3] = {Vector3(0.0f, 0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f, 0.0f),
                                Vector3(0.0f, 1.0f, 0.0f, 0.0f)};
        // This contact has no geometries of its own making; the triangle passed in, or the normal,
        // has to be enough.
        ContactPoint c;
        c.position = Vector3(0.2f, 0.2f, 0.0f, 0.0f);
        c.normal = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        check("mesh triangle (a floor)", c, tri, Vector3(0.0f, 0.0f, 1.0f, 0.0f));
        // A zeroed mesh has no face 12345 to look up, so the frame falls back to the contact
        // normal.
        CollisionMesh mesh{};
        c.mesh = &mesh;
        c.feature = 12345;
        c.normal = Vector3(0.0f, -1.0f, 0.0f, 0.0f);
        check("a mesh without faces", c, nullptr, c.normal);
        c.feature = kContactFeatureGeometry;
        // The normal changes between the last two cases, so an embed point kept from the previous
        // case could not match.
        c.normal = Vector3(0.0f, 0.6f, -0.8f, 0.0f);
        check("a contact naming no face", c, nullptr, c.normal);
    }
}

// An object that aligns its embed to the heading (header word 36 = 2, byte
// 122 clear) turns (0, -1, 0) into its flat heading instead.
TEST_F(ProjectileContactTest, AHeadingAlignedEmbedTurnsAlongTheFlatHeading) {
    ProjectileObjectData data = StickData(kProjectileKindSpear);
    data.header.headingMode = kProjectileHeadingAlign;
    Instance* p = Born(data);
    // The turn about X tilts the heading out of the horizontal, which makes the flattening matter.
    // With a turn about Z alone the flat and the full heading would be the same.
    const Vector3 turn(0.3f, 0.0f, 1.2f, 0.0f);
    INSTANCE_SetRotation(p, &turn);
    Instance* wall = Plain();
    ContactPoint c = Between(p, wall, Vector3(), Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(PROJECTILE_ComputeEmbedFrame(&c, p, nullptr));
    qel::Quat q;
    INSTANCE_GetRotationQuat(p, &q);
    // The expected heading is worked out from the instance's own quaternion, so the test does not
    // depend on the order in which the angles are applied. Dropping z shortens the vector, hence
    // the normalising before the comparison.
    Vector3 heading = qel::QuatRotated(q, Vector3(0.0f, -1.0f, 0.0f, 0.0f));
    heading.z = 0.0f;
    heading.w = 0.0f;
    qel::Vector3Normalize(heading);
    // The wall's normal is +X, yet the result has to match the heading: the alignment mode
    // replaces the surface direction instead of blending with it.
    const Vector3 got = qel::QuatRotated(PROJECTILE_GetRecord(p)->embedRotation, Vector3(0.0f, -1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(got.x, heading.x, 1e-4f);
    EXPECT_NEAR(got.y, heading.y, 1e-4f);
    EXPECT_NEAR(got.z, 0.0f, 1e-4f);
}

// A kind-2 projectile embedding in an instance without a body is linked to
// its nearest segment and keeps its embed request; with a body, and no joint
// free in the world, the embed fails and is tried again next update.
TEST_F(ProjectileContactTest, EmbeddingLinksToASegmentOrWaitsForAFreeJoint) {
    {
        Instance* p = Born(StickData(kProjectileKindSticking));
        Instance* post = Plain(Vector3(10.0f, 0.0f, 0.0f, 0.0f));
        ProjectileRecord* r = PROJECTILE_GetRecord(p);
        // The hit is written straight into the record and PROJECTILE_Embed is called directly, so
        // this part tests the embedding without any contact handling before it.
        r->m_hitInstance.Set(post);
        r->m_contactPoint = Vector3(10.0f, 0.0f, 0.0f, 0.0f);
        r->flags |= kProjEmbedRequested;
        ASSERT_TRUE(PROJECTILE_Embed(p));
        EXPECT_NE(r->flags & kProjEmbedRequested, 0u);
        EXPECT_EQ(r->stuckTo.Get(), post);
        // Linking to a segment needs no physics, so the projectile must not have gained a body.
        EXPECT_EQ(p->rigidBody, nullptr);
    }
    {
        Instance* p = Born(StickData(kProjectileKindSticking));
        // Both sides get a body here, which sends the embed down the joint path instead of the
        // segment link.
        GiveBody(p);
        Instance* crate = Plain(Vector3(10.0f, 0.0f, 0.0f, 0.0f));
        GiveBody(crate);
        ProjectileRecord* r = PROJECTILE_GetRecord(p);
        r->m_hitInstance.Set(crate);
        r->flags |= kProjEmbedRequested;
        ObjState::RequestState(p, &PROJECTILE_StateAttached);
        // Joints are taken until CreateJoint returns null, so the embed that follows finds none.
        // They are kept in a list because each must be given back later.
        std::vector<Joint*> taken;
        while (Joint* j = GetMultibodySystem().CreateJoint()) taken.push_back(j);
        ProjectileProcess(p, &gGT);
        EXPECT_TRUE(In(p, "attached")) << "no joint free: waits";
        EXPECT_TRUE(r->embedRetry);
        // Exactly one joint is released, which the second update can use. It is also dropped from
        // the list, or the clean-up loop below would destroy it twice.
        GetMultibodySystem().DestroyJoint(taken.back());
        taken.pop_back();
        ProjectileProcess(p, &gGT);
        EXPECT_NE(r->joint, nullptr);
        // Unlike the segment link above, a finished joint clears the embed request, and the
        // projectile moves on from attached to stuck.
        EXPECT_EQ(r->flags & kProjEmbedRequested, 0u);
        EXPECT_TRUE(In(p, "stuck"));
        for (Joint* j : taken) GetMultibodySystem().DestroyJoint(j);
        // The joint is handed to the fixture, which destroys it in TearDown. Clearing the record's
        // pointer keeps the projectile from referring to a joint that is gone.
        joints.push_back(r->joint);
        r->joint = nullptr;
    }
}

// A world contact of code 3 on a no-stick surface fades the projectile and
// is not consumed; a kind-0 projectile on a plain surface ends stuck.
TEST_F(ProjectileContactTest, TheWorldStickResponseFadesOnNoStickSurfacesAndElseSticks) {
    const uint8_t vertices[48] = {};
    CollisionFace faces[2]{};
    // The two faces differ only in this flag. The loop index below is used as the contact's
    // feature, so face 0 is the no-stick surface and face 1 the plain one.
    faces[0].surfaceFlags = 0x8;
    faces[1].surfaceFlags = 0;
    (void)vertices;
    CollisionMesh mesh{};
    // The faces live outside the arena here: FaceAt is read through the
    // arena reference, so the record is built in the engine's heap.
    auto* heapFaces = static_cast<CollisionFace*>(qel::GetDefaultAllocator()->Alloc(sizeof faces, qel::kMemTagMisc));
    std::memcpy(heapFaces, faces, sizeof faces);
    mesh.faces = qel::Ref32<const CollisionFace>(heapFaces);
    for (int face = 0; face < 2; ++face) {
        Instance* p = Born(StickData(0));
        ContactPoint c;
        c.position = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        c.normal = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
        c.mesh = &mesh;
        c.feature = static_cast<uint32_t>(face);
        // Only the second geometry is set, and it belongs to the projectile. The world side is
        // described by the mesh and the face number and has no owner.
        c.secondGeometry = Owned(p);
        const bool consumed = PROJECTILE_RespondToWorldContact(p, &c);
        if (face == 0) {
            EXPECT_FALSE(consumed);
            EXPECT_TRUE(In(p, "faded"));
        } else {
            EXPECT_TRUE(consumed);
            EXPECT_TRUE(In(p, "attached"));
            // Attached is only a step on the way: the contact itself requests it, and one update
            // later the projectile has become stuck.
            ProjectileProcess(p, &gGT);
            EXPECT_TRUE(In(p, "stuck")) << PROJECTILE_StateName(p);
        }
    }
    // The mesh refers to this block without owning it, so it is freed only after the last contact
    // and update have used it.
    qel::GetDefaultAllocator()->Free(heapFaces);
}

}  // namespace

namespace {

TEST_F(ProjectileContactTest, TheCollideHandlerStoresTheContactStopsAFlyingBodyAndLeavesItToTheFlyingState) {
    ProjectileObjectData data = StickData(kProjectileKindSpear);
    // This setting is what makes the handler stop the body on the first contact.
    data.projectile.stopOnContact = 1;
    Instance* p = Born(data);
    Body* body = GiveBody(p);
    body->SetLinearVelocity(Vector3(0.0f, 100.0f, 0.0f));
    Instance* wall = Plain(Vector3(0.0f, 50.0f, 0.0f));
    ContactPoint c = Between(p, wall, Vector3(0.0f, 40.0f, 5.0f), Vector3(0.0f, -1.0f, 0.0f));
    c.depth = -1.5f;
    // The record and the contact point are locals that the instance only points to, so both must
    // outlive the PROJECTILE_Collide calls below.
    InstanceContactRecord collide;
    collide.kind = 10;
    collide.self = p;
    collide.other = wall;
    collide.point = &c;
    p->contact = &collide;
    ProjectileRecord* record = PROJECTILE_GetRecord(p);
    ASSERT_NE(record, nullptr);
    // Closed beforehand, so the combined check after the call proves two things at once: the
    // pending bit was set and the closed bit was cleared.
    record->flags |= kProjContactsClosed;

    PROJECTILE_Collide(p);
    EXPECT_EQ(record->flags & (kProjContactPending | kProjContactsClosed), kProjContactPending);
    EXPECT_EQ(record->m_hitInstance.Get(), wall);
    EXPECT_EQ(record->contactOwner.Get(), wall);
    EXPECT_TRUE(record->hasPendingContact);
    EXPECT_FLOAT_EQ(record->m_contactPoint.y, 40.0f);
    EXPECT_FLOAT_EQ(record->m_contactNormal.y, -1.0f);
    EXPECT_FLOAT_EQ(record->contactDepth, -1.5f);
    EXPECT_EQ(record->contactKind, 10);
    // The speed of 100 is kept although the body is at rest a line later, so the handler has to
    // read the velocity before it zeroes it.
    EXPECT_FLOAT_EQ(record->impactVelocity.y, 100.0f);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 0.0f);

    // With a contact already pending the body keeps its speed; the contact
    // is still taken.
    body->SetLinearVelocity(Vector3(0.0f, 70.0f, 0.0f));
    PROJECTILE_Collide(p);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 70.0f);
    // No update has run in between, so the first contact is still pending. The impact velocity
    // stays at the first hit's 100 and is not replaced by 70.
    EXPECT_FLOAT_EQ(record->impactVelocity.y, 100.0f);
}

TEST_F(ProjectileContactTest, ASpearStopsDeadOnANoStickFaceAndNothingElseDoes) {
    CollisionFace faces[2]{};
    faces[0].surfaceFlags = 0x8;
    auto* heapFaces = static_cast<CollisionFace*>(qel::GetDefaultAllocator()->Alloc(sizeof faces, qel::kMemTagMisc));
    std::memcpy(heapFaces, faces, sizeof faces);
    CollisionMesh mesh{};
    mesh.faces = qel::Ref32<const CollisionFace>(heapFaces);
    // Against the first case, the second changes only the face and the third only the kind, so
    // both conditions are shown to be needed.
    struct Case {
        int32_t kind;
        uint32_t face;
        bool stops;
    } cases[] = {{kProjectileKindSpear, 0, true}, {kProjectileKindSpear, 1, false}, {kProjectileKindSticking, 0, false}};
    for (const Case& k : cases) {
        Instance* p = Born(StickData(k.kind));
        Body* body = GiveBody(p);
        // The speed is held in two places, the body and the instance's motion array. Both are set
        // here and both are checked below, since zeroing just one would leave the other at -40.
        body->SetLinearVelocity(Vector3(0.0f, 0.0f, -40.0f));
        p->motion[kInstanceMotionVelocity + 2] = -40.0f;
        ContactPoint c;
        c.mesh = &mesh;
        c.feature = k.face;
        EXPECT_EQ(INSTANCE_StopOnSoftContact(p, &c), k.stops) << k.kind << " " << k.face;
        EXPECT_FLOAT_EQ(body->GetLinearVelocity().z, k.stops ? 0.0f : -40.0f) << k.kind << " " << k.face;
        EXPECT_FLOAT_EQ(p->motion[kInstanceMotionVelocity + 2], k.stops ? 0.0f : -40.0f);
    }
    // A null contact is answered with false, even for a spear.
    EXPECT_FALSE(INSTANCE_StopOnSoftContact(Born(StickData(kProjectileKindSpear)), nullptr));
    qel::GetDefaultAllocator()->Free(heapFaces);
}

TEST_F(ProjectileContactTest, TheCollideHandlerIgnoresAReturningProjectileItsParentAndASwitchedOffOne) {
    Instance* p = Born(StickData(kProjectileKindSpear));
    Instance* thrower = Plain();
    ContactPoint c = Between(p, thrower, Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 0.0f, 1.0f));
    InstanceContactRecord collide;
    collide.other = thrower;
    collide.point = &c;
    p->contact = &collide;
    ProjectileRecord* record = PROJECTILE_GetRecord(p);
    ASSERT_NE(record, nullptr);
    // The flags are compared as a whole with this snapshot, so any bit the handler changed would
    // show, not just the contact bits.
    const uint32_t before = record->flags;
    // The lambdas capture nothing, which is what allows them to be stored as plain function
    // pointers; they get the projectile and thrower as arguments.
    struct Case {
        const char* what;
        void (*arrange)(Instance* projectile, Instance* thrower);
    } cases[] = {
        {"returning", [](Instance* q, Instance*) { ObjState::RequestState(q, PROJECTILE_StateResting); }},
        {"its parent", [](Instance* q, Instance* t) { q->parent = t; }},
        {"switched off", [](Instance* q, Instance*) { q->flags2 |= kInstanceFlag2SwitchedOff; }},
    };
    // One projectile serves all the cases, so state, parent and switch are put back first.
    // Otherwise the condition of an earlier case could be the one that makes the handler ignore
    // the contact.
    for (const Case& k : cases) {
        ObjState::RequestState(p, &PROJECTILE_StateFlying);
        p->parent = nullptr;
        p->flags2 &= ~kInstanceFlag2SwitchedOff;
        k.arrange(p, thrower);
        PROJECTILE_Collide(p);
        EXPECT_EQ(record->flags, before) << k.what;
        // A hit instance that is still null shows the handler returned before storing anything.
        EXPECT_EQ(record->m_hitInstance.Get(), nullptr) << k.what;
    }
}

}  // namespace
