// The contact phase of the world step, the contact cache and the contact
// record builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/body.h"
#include "physics/contact.h"
#include "physics/contact_generation.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/sweep_and_prune.h"

using qel::Vector3;

namespace {

constexpr float kTol = 1e-4f;

// Owns one simulation world for the length of a test. The warning text is not tied to a world, so
// it is cleared after Create; what a test reads later then comes from its own calls.
struct World {
    MultibodySystemImpl* w;
    explicit World(const MultibodyDesc* desc = nullptr) : w(MultibodySystem::Create(desc)) { ClearPhysicsWarning(); }
    ~World() { MultibodySystem::Destroy(w); }
    MultibodySystemImpl* operator->() const { return w; }
};

// Makes a body with a box of edge 2 centred on it. Two of them 1.9 apart along z therefore overlap
// by 0.1, the arrangement most tests here use. The mass properties are those of a sphere of radius
// 1, not of the box.
Body* BoxBody(MultibodySystemImpl& world, const Vector3& at, float mass = 1.0f, int32_t group = 0) {
    Body* b = world.CreateBody();
    MassProperties m;
    m.InitSphere(mass, 1.0f);
    b->SetMassProperties(m);
    b->SetPosition(at);
    b->SetContactGroup(group);
    Geometry* g = world.CreateGeometry();
    g->InitBox(Vector3(2, 2, 2), Vector3());
    b->AddGeometry(g);
    return b;
}

// The geometry is added to no body, which is what makes it static. InitBox takes full edge
// lengths, so the default box reaches 1 from its centre.
Geometry* StaticBox(MultibodySystemImpl& world, const Vector3& at, const Vector3& edges = Vector3(2, 2, 2)) {
    Geometry* g = world.CreateGeometry();
    g->InitBox(edges, at);
    return g;
}

// Walks the body's own linked list of contact nodes, so it tells whether the record is linked to
// this body, not merely whether it names it.
bool InList(const Body* b, const Contact* c) {
    for (const ContactNode* n = b->firstContactNode; n != nullptr; n = n->next)
        if (n->contact == c) return true;
    return false;
}

// Runs the contact phase alone, the records kept for inspection.
void Contacts(MultibodySystemImpl& world) {
    // Emptying first lets a test change a setting, call this again and count just the new records.
    world.ResetStepContacts();
    world.GenerateContacts();
}

// The responses are lambdas without captures, so what they see has to go into statics.
struct Seen {
    static int calls;
    static int points;
    static ContactPoint last;
    // Leaves last as it was, so last means something only after a call has been counted.
    static void Reset() { calls = points = 0; }
};
int Seen::calls = 0;
int Seen::points = 0;
ContactPoint Seen::last;

// Reads p[0], so it needs at least one point. The answer is handed back as the response's own: 0
// drops the points, 1 keeps them.
int32_t Watch(ContactPoint* p, int32_t n, int32_t answer) {
    ++Seen::calls;
    Seen::points += n;
    Seen::last = p[0];
    return answer;
}

}  // namespace

TEST(ContactGeneration, TouchingBodiesMakeOneRecordPerPair) {
    World world;
    Body* lower = BoxBody(*world.w, Vector3(0, 0, 0));
    Body* upper = BoxBody(*world.w, Vector3(0, 0, 1.9f));
    Contacts(*world.w);
    ASSERT_EQ(world->GetContactCount(), 1);
    const Contact* c = world->GetContact(0);
    // The two faces of edge 2 lie exactly over each other and give one point per corner.
    EXPECT_EQ(c->PointCount(), 4);
    EXPECT_TRUE(c->flags & Contact::kTwoWay);
    EXPECT_TRUE(InList(lower, c));
    EXPECT_TRUE(InList(upper, c));
    // The normal runs from the first geometry to the second.
    const Vector3 toSecond = c->second->position - c->first->position;
    // The groups are equal, so the test does not assume which body comes first; the dot product
    // holds for either order.
    EXPECT_GT(qel::Vector3Dot(c->normal, toSecond), 0.0f);
    // The centres are 1.9 apart and the half edges add up to 2: 1.9 - 2 = -0.1. Penetration is
    // negative.
    EXPECT_NEAR(c->points[0].w, -0.1f, kTol) << "the depth rides in w";
    // A whole step runs the phase and empties the pool again.
    world->Step(1.0f, 0);
    EXPECT_EQ(world->GetContactCount(), 0);
    // The peak count and the cache outlive the pool, which the step has just emptied.
    EXPECT_GE(world->GetPeakContactCount(), 1);
    EXPECT_GT(world->GetCachePointCount(), 0);
}

TEST(ContactGeneration, JoinedBodiesCollideOnlyWhenTheJointAllowsIt) {
    World world;
    Body* a = BoxBody(*world.w, Vector3(0, 0, 0));
    Body* b = BoxBody(*world.w, Vector3(0, 0, 1.9f));
    Joint* j = world->CreateJoint();
    j->AttachBodies(a, b);
    Contacts(*world.w);
    // A new joint forbids contacts between its bodies until SetContactsAllowed(true) is called.
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_TRUE(BodiesExcludedByJoint(a, b));
    EXPECT_TRUE(BodiesExcludedByJoint(b, a));
    j->SetContactsAllowed(true);
    Contacts(*world.w);
    EXPECT_EQ(world->GetContactCount(), 1);
    // Null stands for the side of a static geometry. Two static sides count as excluded, while a
    // body against a static one still collides.
    EXPECT_TRUE(BodiesExcludedByJoint(nullptr, nullptr));
    EXPECT_FALSE(BodiesExcludedByJoint(a, nullptr));
}

TEST(ContactGeneration, WakingFollowsContactGroups) {
    // A sleeping body is woken when the awake one's group is equal or higher: 0 on 1 leaves it
    // asleep, 1 on 1 and 2 on 1 wake it.
    struct Case {
        int32_t awakeGroup, sleepingGroup;
        bool woken;
    } cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}};
    for (const Case& cs : cases) {
        World world;
        BoxBody(*world.w, Vector3(0, 0, 1.9f), 1.0f, cs.awakeGroup);
        Body* sleeping = BoxBody(*world.w, Vector3(0, 0, 0), 1.0f, cs.sleepingGroup);
        sleeping->Sleep();
        Contacts(*world.w);
        EXPECT_EQ(!sleeping->IsAsleep(), cs.woken) << cs.awakeGroup << " on " << cs.sleepingGroup;
        // The pair gets its record even when the sleeper is not woken.
        ASSERT_EQ(world->GetContactCount(), 1);
        const Contact* c = world->GetContact(0);
        // The higher group goes first; with different groups the record is
        // only in the second (lower) body's list.
        EXPECT_GE(c->first->contactGroup, c->second->contactGroup);
        EXPECT_EQ((c->flags & Contact::kTwoWay) != 0, cs.awakeGroup == cs.sleepingGroup);
        EXPECT_TRUE(InList(c->second, c));
        EXPECT_EQ(InList(c->first, c), cs.awakeGroup == cs.sleepingGroup);
    }
}

TEST(ContactGeneration, StaticGeometryComesFirstWithTheNormalTowardTheBody) {
    World world;
    // The centre at z = -1 and the height of 2 put the top face at z = 0, and the body's box
    // reaches down to 0.95 - 1 = -0.05.
    StaticBox(*world.w, Vector3(0, 0, -1), Vector3(20, 20, 2));
    Body* b = BoxBody(*world.w, Vector3(0, 0, 0.95f), 2.0f);
    Contacts(*world.w);
    ASSERT_EQ(world->GetContactCount(), 1);
    const Contact* c = world->GetContact(0);
    // A static geometry has no body, so the first side of the record is null and the body takes
    // the second.
    EXPECT_EQ(c->first, nullptr);
    EXPECT_EQ(c->second, b);
    EXPECT_NEAR(c->normal.z, 1.0f, kTol);
    EXPECT_EQ(c->PointCount(), 4);
    EXPECT_FALSE(c->flags & Contact::kTwoWay);
    // friction 1 x mass 2 x |gravity| 3 / 4 points, summed back over the points.
    EXPECT_NEAR(c->frictionLimit, 6.0f, kTol);
}

TEST(ContactGeneration, FiltersAndResponses) {
    World world;
    BoxBody(*world.w, Vector3(0, 0, 0));
    BoxBody(*world.w, Vector3(0, 0, 1.9f));
    Seen::Reset();
    // Geometries start in collision class 1, so this response covers the two boxes without setting
    // their class.
    world->SetPairResponse(1, 1, [](ContactPoint* p, int32_t n) { return Watch(p, n, 0); });
    Contacts(*world.w);
    EXPECT_EQ(Seen::calls, 1) << "the response sees the points";
    EXPECT_EQ(Seen::points, 4);
    EXPECT_EQ(Seen::last.feature, 0xFFFFu);
    EXPECT_EQ(Seen::last.meshGroup, -1);
    EXPECT_EQ(world->GetContactCount(), 0) << "and drops them";
    static int filterCalls;
    // The counter is a static local so that the lambda can reach it without a capture. It is reset
    // here because it keeps its value if the test runs again in the same process.
    filterCalls = 0;
    world->SetPairFilter(1, 1, [](void*, void*, void*) {
        ++filterCalls;
        return 0;
    });
    // The response set earlier is still in place, so a count of 0 shows that the filter is asked
    // before it.
    Seen::Reset();
    Contacts(*world.w);
    EXPECT_EQ(filterCalls, 1);
    EXPECT_EQ(Seen::calls, 0) << "a rejected pair never reaches the narrow phase";
    EXPECT_EQ(world->GetContactCount(), 0);
}

TEST(ContactGeneration, AFullContactPoolWarnsAndDropsThePair) {
    World world(&kGameMultibodyDesc);
    ASSERT_NE(world.w, nullptr);
    // 226 separate stacks of two boxes.
    for (int i = 0; i < 226; ++i) {
        // The stacks stand 10 apart in rows of 20 and the boxes are 2 wide, so no stack touches
        // another. Stack 225, the last, is at x = 50, y = 110.
        const float x = static_cast<float>(i % 20) * 10.0f, y = static_cast<float>(i / 20) * 10.0f;
        BoxBody(*world.w, Vector3(x, y, 0));
        BoxBody(*world.w, Vector3(x, y, 1.9f));
    }
    Seen::Reset();
    world->SetPairResponse(1, 1, [](ContactPoint* p, int32_t n) { return Watch(p, n, 1); });
    Contacts(*world.w);
    EXPECT_EQ(world->GetContactCount(), 225);
    // The pool holds 225 records, but the response is called 226 times: a record is claimed after
    // the response has answered.
    EXPECT_EQ(Seen::calls, 226) << "the last pair still reached its response";
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Out of space for Contacts!\n");
    world->ResetStepContacts();
}

TEST(ContactCache, ForcesCarryOverWithinTheMatchDistance) {
    World world;
    Body* b = BoxBody(*world.w, Vector3(0, 0, 0));
    // Too far below to touch the body, so the one record in this test is the one built by hand.
    Geometry* ground = StaticBox(*world.w, Vector3(0, 0, -5));
    Geometry* g = b->GetFirstGeometry();
    ContactPoint p;
    p.position = Vector3(0, 0, 0);
    p.normal = Vector3(0, 0, 1);
    p.firstGeometry = ground;
    p.secondGeometry = g;
    p.secondBody = b;
    world->ResetStepContacts();
    Contact* record = world->AllocContactRecord();
    ASSERT_NE(record, nullptr);
    record->Init(nullptr, b, &p, 1, p.normal, 1.0f);
    // Written after Init, which fills the impulses from the warm starts, and before the store,
    // which reads them. Along the normal (0, 0, 1) the 5 becomes a cached force of z = 5.
    record->impulses[0] = 5.0f;
    world->StoreContactCache();
    ASSERT_EQ(world->GetCachePointCount(), 1);
    EXPECT_NEAR(world->CachePoints()[0].force.z, 5.0f, kTol);
    // The limit itself is outside: a point 9.9 away gets the force, one exactly 10 away does not.
    struct Case {
        float distance;
        bool carried;
    } cases[] = {{9.9f, true}, {10.0f, false}};
    for (const Case& c : cases) {
        ContactPoint q = p;
        q.position = Vector3(c.distance, 0, 0);
        // Taking a cached point marks it as used. Without clearing the mark the second case would
        // find nothing, whatever its distance.
        world->CachePoints()[0].used = 0;
        world->WarmStartContacts(&q, 1);
        EXPECT_NEAR(q.warmStart.z, c.carried ? 5.0f : 0.0f, kTol) << c.distance;
    }
    // Taken once per step; stored from the other side it comes back negated.
    world->CachePoints()[0].used = 0;
    // Two identical points compete for one cached point; the first takes it and the second starts
    // from zero.
    ContactPoint two[2] = {p, p};
    world->WarmStartContacts(two, 2);
    EXPECT_NEAR(two[0].warmStart.z, 5.0f, kTol);
    EXPECT_NEAR(two[1].warmStart.z, 0.0f, kTol);
    world->CachePoints()[0].used = 0;
    // Makes the cached point look as if it had been stored with the ground as its second geometry.
    // The pair still matches, and the force changes sign.
    world->CachePoints()[0].second = ground;
    world->WarmStartContacts(&p, 1);
    EXPECT_NEAR(p.warmStart.z, -5.0f, kTol);
    // Destroying the geometry stales the pair.
    world->CachePoints()[0].used = 0;
    // The used mark was cleared first, so the zero is due to the lost geometry. As p still holds
    // -5 from the call before, the warm start must also be overwritten, not just left alone.
    world->DestroyGeometry(ground);
    world->WarmStartContacts(&p, 1);
    EXPECT_NEAR(p.warmStart.z, 0.0f, kTol);
    world->ResetStepContacts();
}

TEST(ContactCache, OnlyFrictionRowsBecomeTangentialForce) {
    World world;
    Body* b = BoxBody(*world.w, Vector3(0, 0, 0));
    Geometry* ground = StaticBox(*world.w, Vector3(0, 0, -5));
    ContactPoint p[2];
    for (int32_t i = 0; i < 2; ++i) {
        p[i].position = Vector3(i == 0 ? -1.0f : 1.0f, 0, -1);
        p[i].normal = Vector3(0, 0, 1);
        p[i].firstGeometry = ground;
        p[i].secondGeometry = b->GetFirstGeometry();
        p[i].secondBody = b;
        p[i].frictionLimit = 1.0f;
    }
    // With two points, impulse 2 changes its meaning. In static contact it is the first friction
    // row and acts along the surface; in sliding contact it is the twist about the normal, which
    // has no direction to store as a force.
    struct Case {
        const char* what;
        float speed;          // of the box along x
        float tangential;     // the cached force's x
    } cases[] = {
        {"static: the friction impulses", 0.0f, 0.5f},
        {"sliding: the impulse after the points is the twist", 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Has to be set before Init, which chooses between static and sliding friction from the
        // bodies' velocities.
        b->linearVelocity = Vector3(c.speed, 0, 0);
        world->ResetStepContacts();
        Contact* record = world->AllocContactRecord();
        ASSERT_NE(record, nullptr);
        record->Init(nullptr, b, p, 2, p[0].normal, 1.0f);
        record->impulses[0] = record->impulses[1] = 4.0f;
        record->impulses[2] = 0.5f;   // first friction row, or the twist when sliding
        // The second friction row in static contact. A sliding record of two points has three
        // rows, 0 to 2, so there this value lies past the last one.
        record->impulses[3] = 0.25f;
        world->StoreContactCache();
        // Still 2 after the second case, so a store replaces the points of the one before instead
        // of adding to them.
        ASSERT_EQ(world->GetCachePointCount(), 2) << c.what;
        EXPECT_NEAR(world->CachePoints()[0].force.x, c.tangential, kTol) << c.what;
        EXPECT_NEAR(world->CachePoints()[0].force.z, 4.0f, kTol) << c.what;
    }
    world->ResetStepContacts();
}

TEST(ContactCache, TheSixteenthPartnerOfAGeometryFindsNoSlot) {
    World world(&kGameMultibodyDesc);   // 15 slots per geometry
    Body* b = BoxBody(*world.w, Vector3(0, 0, 0));
    // Stretched to reach from x = -20 to 20, so that this one geometry meets all 16 static boxes.
    b->GetFirstGeometry()->InitBox(Vector3(40, 2, 2), Vector3());
    // The boxes are 2 wide and 2.4 apart, from x = -18 to 18, so they do not touch each other. At
    // z = -1.9 each overlaps the long box by 0.1.
    for (int i = 0; i < 16; ++i) StaticBox(*world.w, Vector3(-18.0f + 2.4f * static_cast<float>(i), 0, -1.9f));
    Contacts(*world.w);
    ASSERT_EQ(world->GetContactCount(), 16);
    // Drops any warning from the contact phase, so the text checked next comes from the store.
    ClearPhysicsWarning();
    world->StoreContactCache();
    EXPECT_STREQ(GetLastPhysicsWarning(), "WARNING: Multibody Contact Cache Full!\n");
    int32_t total = 0;
    for (int32_t i = 0; i < 16; ++i) total += world->GetContact(i)->PointCount();
    // Records are stored in order, so the first 15 take the slots and the last one's points are
    // lost.
    const int32_t lost = world->GetContact(15)->PointCount();
    EXPECT_EQ(world->GetCachePointCount(), total - lost);
    world->ResetStepContacts();
}

TEST(ContactCache, TheStampWrapsToOne) {
    World world;
    BoxBody(*world.w, Vector3(0, 0, 0));
    BoxBody(*world.w, Vector3(0, 0, 1.9f));
    world->Step(0.0f, 0);
    ASSERT_GT(world->GetCachePointCount(), 0);
    // Adding one to the highest 32-bit value gives 0. The stamp skips 0 and goes on to 1.
    world->SetCacheStamp(0xFFFFFFFFu);
    world->Step(0.0f, 0);
    EXPECT_EQ(world->GetCacheStamp(), 1u);
    ASSERT_GT(world->GetCachePointCount(), 0) << "the step's contacts are stored under the new stamp";
}

TEST(MovingGeometry, AFastSphereThroughABoxGivesOneSweptPoint) {
    World world;
    Geometry* box = StaticBox(*world.w, Vector3(0, 0, 0));
    // The box and the sphere get different classes, so the response below is registered for
    // exactly this pair, with the sphere's class first.
    box->SetCollisionClass(2);
    Geometry* sphere = world->CreateGeometry();
    sphere->SetFlags(kGeomFlagMoving | kGeomFlagPairContacts | kGeomFlagRayCasts);
    sphere->SetCollisionClass(3);
    sphere->InitSphere(0.25f, Vector3(-5, 0, 0));
    // Both ends of the path are well clear of the box, so a test at either end would miss it; the
    // contact has to come from the motion between them.
    sphere->SetLocalPath(Vector3(-5, 0, 0), Vector3(5, 0, 0));
    Seen::Reset();
    world->SetPairResponse(3, 2, [](ContactPoint* p, int32_t n) { return Watch(p, n, 1); });
    world->Step(1.0f, 0);
    ASSERT_EQ(Seen::calls, 1);
    EXPECT_EQ(Seen::points, 1);
    // The point lies on the box's face at x = -1, not at the sphere's centre, which is at -1.25
    // when they touch.
    EXPECT_NEAR(Seen::last.position.x, -1.0f, kTol) << "at the box surface";
    // Runs from the box back to the sphere, that is from the second geometry to the first,
    // opposite to the normals of the contact records above.
    EXPECT_NEAR(Seen::last.normal.x, -1.0f, kTol);
    EXPECT_EQ(Seen::last.firstGeometry, sphere);
    EXPECT_EQ(Seen::last.secondGeometry, box);
    EXPECT_EQ(Seen::last.firstBody, nullptr);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(sphere->previousPosition.x, 5.0f) << "the next path starts where it is";
    // Without a response nothing is tested.
    world->SetPairResponse(3, 2, nullptr);
    // The way back crosses the box again, so the count of 0 is due to the removed response and not
    // to a miss.
    sphere->SetLocalPath(Vector3(5, 0, 0), Vector3(-5, 0, 0));
    Seen::Reset();
    world->Step(1.0f, 0);
    EXPECT_EQ(Seen::calls, 0);
}

TEST(MovingGeometry, AProbeAgainstItsPartners) {
    World world;
    Geometry* ground = StaticBox(*world.w, Vector3(0, 0, -1), Vector3(20, 20, 2));
    // Its box begins at x = 2 and the probe ends at x = 0.5, so the body adds no point to the
    // answer.
    Body* b = BoxBody(*world.w, Vector3(3, 0, 1.0f));
    Geometry* probe = world->CreateGeometry();
    probe->SetFlags(kGeomFlagMoving | kGeomFlagPairContacts);
    probe->InitSphere(0.5f, Vector3(0, 0, 0.2f));
    // Start and end are equal: the probe is flagged as moving but stands still, 0.3 deep in the
    // ground, whose top is at z = 0.
    probe->SetLocalPath(Vector3(0, 0, 0.2f), Vector3(0, 0, 0.2f));
    ContactPoint out[8];
    const int32_t n = world->CollideGeometryWithWorld(out, 8, probe);
    ASSERT_EQ(n, 1);
    // The ground comes first although the call is made for the probe, and the normal points up
    // toward the probe.
    EXPECT_EQ(out[0].firstGeometry, ground);
    EXPECT_EQ(out[0].secondGeometry, probe);
    EXPECT_EQ(out[0].feature, 0xFFFFu);
    EXPECT_NEAR(out[0].normal.z, 1.0f, kTol);
    // A capacity of 0 is accepted and gives no points.
    EXPECT_EQ(world->CollideGeometryWithWorld(out, 0, probe), 0);
    (void)b;
}

// ---- the record builder ----

namespace {

// Two bodies without geometry, the second above the first, and four points on a square between
// them. The tests pass these straight to Contact::Init, so neither the collision phase nor the
// cache affects the numbers.
struct Pair {
    World world;
    Body* first;
    Body* second;
    ContactPoint points[4];
    Pair(int32_t firstGroup, int32_t secondGroup) {
        first = world->CreateBody();
        second = world->CreateBody();
        MassProperties m;
        m.InitSphere(1.0f, 1.0f);
        first->SetMassProperties(m);
        second->SetMassProperties(m);
        first->SetContactGroup(firstGroup);
        second->SetContactGroup(secondGroup);
        second->SetPosition(Vector3(0, 0, 1));
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            points[i].position = Vector3(corners[i][0], corners[i][1], 0);
            points[i].normal = Vector3(0, 0, 1);
            points[i].depth = -0.1f;
            // Four points of 0.5 give a limit of 2 when they are summed, as the sliding test
            // expects.
            points[i].frictionLimit = 0.5f;
        }
    }
};

}  // namespace

TEST(ContactRecord, SlidingAppliesTheFrictionForceAndDropsTheFrictionRows) {
    Pair p(0, 0);
    p.second->linearVelocity = Vector3(3, 0, 0);
    Contact c;
    c.Init(p.first, p.second, p.points, 4, Vector3(0, 0, 1), 1.0f);
    EXPECT_TRUE(c.flags & Contact::kSliding);
    EXPECT_EQ(c.PointCount(), 4);
    // The sliding force is applied at once to the bodies, so the friction rows fall away and one
    // twist row joins the four points.
    EXPECT_EQ(c.rowCount, 5) << "points and the twist row";
    EXPECT_NEAR(c.frictionLimit, 2.0f, kTol);
    EXPECT_NEAR(p.second->stepForce.x, -2.0f, kTol) << "magnitude L against the sliding";
    EXPECT_NEAR(p.first->stepForce.x, 2.0f, kTol) << "two-way: the first body takes the reaction";
    EXPECT_NEAR(c.approachSpeed[0], 0.0f, kTol);
    Pair one(0, 0);
    one.second->linearVelocity = Vector3(0, 3, 0);
    Contact single;
    single.Init(one.first, one.second, one.points, 1, Vector3(0, 0, 1), 1.0f);
    // A single point has no arm to resist a twist, so the twist row is left out too.
    EXPECT_EQ(single.rowCount, 1);
}

TEST(ContactRecord, StaticFrictionClampsTheWarmStarts) {
    Pair p(0, 0);
    // A sideways speed of 1 still counts as static contact, while the 3 in the sliding test does
    // not.
    p.second->linearVelocity = Vector3(1, 0, -0.5f);
    for (ContactPoint& q : p.points) {
        q.warmStart = Vector3(50, -50, 1);
        q.relativeVelocity = Vector3(1, 0, -0.5f);
    }
    Contact c;
    c.Init(p.first, p.second, p.points, 4, Vector3(0, 0, 1), 1.0f);
    EXPECT_FALSE(c.flags & Contact::kSliding);
    // Rows 0 to 3 are the points, 4 and 5 the two friction directions and 6 the twist.
    EXPECT_EQ(c.rowCount, 7) << "n + 3";
    // The part of the warm start along the normal: (50, -50, 1) on (0, 0, 1) gives 1.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(c.impulses[i], 1.0f, kTol);
    EXPECT_NEAR(c.approachSpeed[2], -0.5f, kTol);
    // L = min(4 x 2.0, 4 normal x friction 1) = 4.
    EXPECT_NEAR(c.frictionLimit, 4.0f, kTol);
    // The sideways warm starts of 50 per point are far above the limit and are cut to 4. The
    // absolute value is compared because the sign depends on the friction directions Init picks.
    EXPECT_NEAR(std::fabs(c.impulses[4]), 4.0f, kTol);
    EXPECT_NEAR(std::fabs(c.impulses[5]), 4.0f, kTol);
    EXPECT_EQ(c.impulses[6], 0.0f);
    Contact single;
    Pair one(0, 0);
    single.Init(one.first, one.second, one.points, 1, Vector3(0, 0, 1), 1.0f);
    // One point row and two friction rows; the twist needs more than one point.
    EXPECT_EQ(single.rowCount, 3);
    // No friction limit: point rows only.
    Pair bare(0, 0);
    for (ContactPoint& q : bare.points) q.frictionLimit = 0.0f;
    Contact frictionless;
    frictionless.Init(bare.first, bare.second, bare.points, 4, Vector3(0, 0, 1), 1.0f);
    EXPECT_EQ(frictionless.rowCount, 4);
}

TEST(ContactRecord, DifferentGroupsLinkOnlyTheSecondBody) {
    // Init keeps the order it is given, so here the lower group stays first. The contact phase is
    // what puts the higher group first.
    Pair p(0, 1);
    p.second->linearVelocity = Vector3(3, 0, 0);
    Contact c;
    c.Init(p.first, p.second, p.points, 2, Vector3(0, 0, 1), 1.0f);
    EXPECT_FALSE(c.flags & Contact::kTwoWay);
    EXPECT_TRUE(InList(p.second, &c));
    EXPECT_FALSE(InList(p.first, &c));
    // The first body's node was never linked, so it has no follower.
    EXPECT_EQ(c.nodes[0].next, nullptr);
    EXPECT_NEAR(p.first->stepForce.x, 0.0f, kTol) << "no sliding force on the first body";
    EXPECT_LT(p.second->stepForce.x, 0.0f);
}
