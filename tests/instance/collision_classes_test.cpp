// The game's collision classes: the pair table the world gets, the mesh and
// pair filters, the contact responses with their messages, the body-pair list
// of effect samples and its keys.
#include "instance/record/collision_classes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/containers/scratch.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/objects/object_tracker.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/family_data.h"
#include "instance/model/joint_feedback.h"
#include "instance/model/sway_volume.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/contact.h"
#include "physics/multibody_system.h"
#include "physics/pair_keys.h"
#include "physics/physics_proxy.h"
#include "physics/physics_world.h"
#include "instance_test_support.h"

using qel::Vector3;

namespace {

// Log of the messages sent to the tests' instances, in order of arrival, as "id:message". The
// handled-contact message also carries its data, so instance 6 hearing 54 with class 11 is logged
// as "6:54/11".
std::vector<std::string> g_posted;
int g_effectSource = 0;
// The one handler that Lookup gives out, so a test can recognise it by address. One test borrows
// its effectSource to carry a value out of a callback and has to put it back.
JointFeedbackHandler g_handler{&g_effectSource, nullptr};
std::vector<std::pair<Instance*, Instance*>> g_lookups;

uintptr_t Recording(Instance* instance, int32_t message, uintptr_t data) {
    g_posted.push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message) +
                       (message == kMessageHandledContact ? "/" + std::to_string(data) : ""));
    return 0;
}

// Answers any pair with a handler, so adding a record does not fail for want of one, and notes the
// two instances in the order asked.
const JointFeedbackHandler* Lookup(Instance* a, Instance* b) {
    g_lookups.emplace_back(a, b);
    return &g_handler;
}

// Gives each test its own physics world with the pair callbacks installed, plus helpers that build
// owned geometries and contact points by hand. Tests fetch a filter or response from the world's
// table and call it directly, so no simulation step has to produce the contact.
class CollisionClasses : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        g_posted.clear();
        g_lookups.clear();
        saved = gMultibodySystem;
        // The world has to be the global one as well, because helpers such as MakePairKey take
        // bodies alone and still return indexes in this world's pools.
        gMultibodySystem = world;
        COLLISION_InstallPairCallbacks(*world);
        BODYPAIR_SetPairHandlerLookup(&Lookup);
    }
    void TearDown() override {
        // The sample list outlives the test, so its records are freed and its count set to zero
        // here. Otherwise the next test would start with old samples. The global world is put back
        // before this one is destroyed, so it is not left pointing at freed memory.
        BodyPairList& list = GetJointFeedback().current;
        for (int32_t i = 0; i < list.count; ++i) BodyPairList_Free(list.records[i]);
        list.count = 0;
        BODYPAIR_SetPairHandlerLookup(nullptr);
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        INSTANCE_InitPool();
    }

    // Owners come from the instance pool because an owner outside it counts as none. The id is
    // what identifies the instance in the message log.
    Instance* Owner(uint32_t id) {
        Instance* i = INSTANCE_Alloc();
        i->introUniqueID = id;
        i->messageHandler = &Recording;
        return i;
    }
    // A body of the world with a sphere geometry of the class, owned by `owner`.
    Geometry* Sphere(int32_t cls, Instance* owner, bool withBody = true) {
        Geometry* g = world->CreateGeometry();
        g->InitSphere(1.0f, Vector3(0.0f, 0.0f, 0.0f));
        g->SetCollisionClass(cls);
        // The geometry keeps a raw pointer to this entry. A deque leaves its elements in place
        // when it grows at the end, where a vector could move them. Tests also reach the newest
        // geometry's entry through owners.back() to give it a primitive or a proxy.
        owners.push_back(GeometryOwner{owner, nullptr, 0, nullptr});
        g->SetUserData(&owners.back());
        if (withBody) {
            Body* b = world->CreateBody();
            b->SetUserData(owner);
            g->body = b;
        }
        return g;
    }
    // A null geometry stands for the static mesh side and leaves that side without a body. The
    // fixed position (1, 2, 3) lets a test tell which coordinate was copied.
    static ContactPoint Point(Geometry* first, Geometry* second, const Vector3& relativeVelocity,
                              const Vector3& normal = Vector3(0.0f, 0.0f, 1.0f)) {
        ContactPoint c;
        c.firstGeometry = first;
        c.secondGeometry = second;
        c.firstBody = first != nullptr ? first->body : nullptr;
        c.secondBody = second != nullptr ? second->body : nullptr;
        c.relativeVelocity = relativeVelocity;
        c.normal = normal;
        c.position = Vector3(1.0f, 2.0f, 3.0f);
        return c;
    }
    // Runs the response registered for a class pair. A result of 1 leaves the points to the solver
    // and 0 keeps them from it. A missing response fails the expectation and gives -1, which no
    // test takes as an answer.
    int32_t Respond(int32_t a, int32_t b, ContactPoint* points, int32_t count) {
        const auto response = world->GetPairResponse(a, b);
        EXPECT_NE(response, nullptr) << a << "-" << b;
        return response != nullptr ? response(points, count) : -1;
    }
    BodyPairList& Samples() { return GetJointFeedback().current; }

    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    MultibodySystemImpl* saved = nullptr;
    std::deque<GeometryOwner> owners;
};

}  // namespace

TEST_F(CollisionClasses, EveryListedPairHasItsCallbacksBothWaysAndUnlistedPairsNone) {
    // Pairs appear in one order here and the loop checks both, expecting the same function each
    // way. A filter therefore has to work out for itself which geometry is which.
    const int32_t filtered[][2] = {{0, 0},  {7, 7},  {11, 10}, {5, 10}, {10, 10}, {5, 4},  {8, 7},  {8, 4},  {9, 8},
                                   {7, 4},  {1, 0},  {6, 0},   {5, 0},  {8, 0},   {12, 0}, {11, 0}, {3, 0},  {7, 0},
                                   {4, 0},  {9, 0},  {3, 1},   {3, 11}, {7, 1},   {7, 6},  {9, 1},  {9, 11}, {1, 11},
                                   {12, 9}, {3, 3},  {5, 3},   {5, 1},  {5, 5},   {3, 4},  {3, 7},  {3, 9},  {9, 9},
                                   {9, 7},  {7, 11}, {10, 11}, {10, 9}, {10, 7}, {10, 3}, {10, 1}};
    for (const auto& p : filtered) {
        EXPECT_NE(world->GetPairFilter(p[0], p[1]), nullptr) << p[0] << "-" << p[1];
        EXPECT_EQ(world->GetPairFilter(p[0], p[1]), world->GetPairFilter(p[1], p[0])) << p[0] << "-" << p[1];
    }
    const int32_t responded[][2] = {{1, 0}, {11, 0}, {1, 1}, {11, 1}, {11, 11}, {7, 7}, {8, 11}, {8, 5},
                                    {8, 6}, {8, 8},  {8, 0}, {8, 1},  {5, 0},   {5, 1}, {9, 9},  {3, 0},
                                    {3, 1}, {11, 3}, {3, 3}, {3, 8},  {3, 7},   {3, 9}};
    for (const auto& p : responded) {
        EXPECT_NE(world->GetPairResponse(p[0], p[1]), nullptr) << p[0] << "-" << p[1];
        EXPECT_EQ(world->GetPairResponse(p[0], p[1]), world->GetPairResponse(p[1], p[0])) << p[0] << "-" << p[1];
    }
    EXPECT_EQ(world->GetPairFilter(2, 2), nullptr) << "an unlisted pair is always tested";
    EXPECT_EQ(world->GetPairFilter(2, 1), nullptr);

    Instance* a = Owner(1);
    Geometry* p1 = Sphere(7, a);
    Geometry* p2 = Sphere(7, Owner(2));
    // A filter answers 1 to go on with the pair and 0 to drop it. The function for 5-5 lets the
    // same two spheres through, so the refusal belongs to the entry for 7-7 and not to the
    // geometries.
    EXPECT_EQ(world->GetPairFilter(7, 7)(nullptr, p1, p2), 0) << "two player geometries never collide";
    EXPECT_EQ(world->GetPairFilter(5, 5)(nullptr, p1, p2), 1);
}

TEST_F(CollisionClasses, MeshFiltersReadTheMeshesThreeFlagBytes) {
    struct Row {
        int32_t cls;
        uint8_t m0, m1, m2;
        int32_t tested;
    };
    // The same bit can matter to one class and not to another. With m1 = 0x08 classes 7 and 4 skip
    // the mesh while class 9 is still tested; with m1 = 0x04 it is class 9 that skips it and 7
    // that does not. Likewise m2 = 0x02 stops classes 1 and 3 but not 11.
    const Row rows[] = {
        {1, 0, 0, 0, 1},      {1, 0, 0, 0x02, 0},  {11, 0, 0, 0x02, 1},  {12, 0, 0x80, 0, 0}, {12, 0, 0, 0x04, 0},
        {1, 0, 0x80, 0, 1},   {1, 0x08, 0, 0, 0},  {1, 0, 0x20, 0, 0},   {1, 0, 0, 0x08, 0},  {7, 0, 0x08, 0, 0},
        {7, 0, 0x04, 0, 1},   {9, 0, 0x04, 0, 0},  {9, 0, 0x08, 0, 1},   {4, 0, 0x08, 0, 0},  {3, 0, 0x20, 0, 1},
        {3, 0, 0, 0x02, 0},   {11, 0, 0x20, 0, 0},
    };
    // The owner record and its flag bytes lie in the arena, as the level data does.
    auto* bytes = static_cast<uint8_t*>(instance_test::ArenaZeroed(16));
    auto* meshOwner = static_cast<CollisionMeshOwner*>(instance_test::ArenaZeroed(sizeof(CollisionMeshOwner)));
    meshOwner->flagBytes = qel::Ref32<const uint8_t>(bytes);
    CollisionMesh mesh{};
    mesh.owner = qel::Ref32<void>(meshOwner);
    Instance* owner = Owner(1);
    for (const Row& r : rows) {
        bytes[0] = r.m0;
        bytes[1] = r.m1;
        bytes[2] = r.m2;
        Geometry* g = Sphere(r.cls, owner);
        // Against a mesh the filter gets the mesh first, no first geometry, and the object as the
        // second. Filters between two geometries are called with a null mesh instead.
        EXPECT_EQ(world->GetPairFilter(r.cls, 0)(&mesh, nullptr, g), r.tested)
            << "class " << r.cls << " m0 " << int(r.m0) << " m1 " << int(r.m1) << " m2 " << int(r.m2);
    }
    // A mesh without flag bytes stops nothing.
    CollisionMesh bare{};
    EXPECT_EQ(world->GetPairFilter(7, 0)(&bare, nullptr, Sphere(7, owner)), 1);
    qel::GetDefaultAllocator()->Free(meshOwner);
    qel::GetDefaultAllocator()->Free(bytes);
}

TEST_F(CollisionClasses, ObjectsMessageEachOtherOnlyFromASpeedOfFiveAndAttachedOwnersThroughTheirParent) {
    Instance* a = Owner(1);
    Instance* b = Owner(2);
    Geometry* ga = Sphere(1, a);
    Geometry* gb = Sphere(1, b);
    // The speeds 4 and 3 lie at right angles, so added together they would have a length of
    // exactly 5. No message is sent, which shows that points are judged one by one. The next
    // contact, at 5 itself, is enough.
    ContactPoint slow[] = {Point(ga, gb, Vector3(4.0f, 0.0f, 0.0f)), Point(ga, gb, Vector3(0.0f, 3.0f, 0.0f))};
    EXPECT_EQ(Respond(1, 1, slow, 2), 1);
    EXPECT_TRUE(g_posted.empty());
    EXPECT_EQ(Samples().count, 2) << "each point records its events";

    ContactPoint fast[] = {Point(ga, gb, Vector3(0.0f, 0.0f, 5.0f))};
    EXPECT_EQ(Respond(1, 1, fast, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:59", "2:59"}));

    // An attached owner's message goes to its parent; one owner alone hears nothing.
    g_posted.clear();
    Instance* parent = Owner(3);
    a->flags |= kInstanceFlagAttachedPart;
    // Both the flag and the parent are set before the contact is repeated. Instance 1 then drops
    // out of the log and 3 takes its place, while the other side is unaffected.
    a->attachment.parentInstance = parent;
    EXPECT_EQ(Respond(1, 1, fast, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"3:59", "2:59"}));
    g_posted.clear();
    // A speed of 6 is above the limit, so the silence here can come only from both sides leading
    // to the same owner.
    ContactPoint own[] = {Point(ga, Sphere(1, parent), Vector3(0.0f, 0.0f, 6.0f))};
    EXPECT_EQ(Respond(1, 1, own, 1), 1);
    EXPECT_TRUE(g_posted.empty()) << "the part and its parent are one owner";
}

TEST_F(CollisionClasses, AnObjectOnTheMeshHearsFiftyNineAndStampsItsContactFrameWhileRagdollsOnlyRecord) {
    // Starts the step counter from zero and steps twice, so the frame stamped on the box must be
    // 2. The counter is global and is reset again at the end for the tests that follow.
    ResetPhysicsStepState();
    UpdatePhysicsWorld(1.0f);
    UpdatePhysicsWorld(1.0f);
    Instance* box = Owner(4);
    // The speed is just 1 and the message still goes out: the limit of five between two objects
    // does not hold against the mesh.
    ContactPoint onMesh[] = {Point(nullptr, Sphere(1, box), Vector3(0.0f, 0.0f, -1.0f))};
    EXPECT_EQ(Respond(1, 0, onMesh, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"4:59"}));
    EXPECT_EQ(box->lastContactFrame, 2u);
    EXPECT_EQ(Samples().count, 1);
    ASSERT_EQ(g_lookups.size(), 1u);
    EXPECT_EQ(g_lookups[0].first, nullptr);
    EXPECT_EQ(g_lookups[0].second, box);

    g_posted.clear();
    Instance* limb = Owner(5);
    // At a speed of 9 an object would be told. The ragdoll pairs stay silent, yet the sample count
    // rises from 1 to 3, one for each contact.
    ContactPoint ragdoll[] = {Point(nullptr, Sphere(5, limb), Vector3(0.0f, 0.0f, -9.0f))};
    EXPECT_EQ(Respond(5, 0, ragdoll, 1), 1);
    ContactPoint ragdollObject[] = {Point(Sphere(1, box), Sphere(5, limb), Vector3(0.0f, 0.0f, -9.0f))};
    EXPECT_EQ(Respond(5, 1, ragdollObject, 1), 1);
    EXPECT_TRUE(g_posted.empty()) << "ragdoll pairs record events only";
    EXPECT_EQ(Samples().count, 3);
    ResetPhysicsStepState();
}

TEST_F(CollisionClasses, HandledObjectsHearTheOtherClassAndAttachedOnesNothing) {
    Instance* held = Owner(6);
    Instance* other = Owner(7);
    Geometry* h = Sphere(8, held);
    // The relative velocity is zero, so message 54 does not depend on speed. The handled sphere is
    // the second geometry while the response is asked for as 8-11, so the side is found by class
    // and not by position.
    ContactPoint pair[] = {Point(Sphere(11, other), h, Vector3(0.0f, 0.0f, 0.0f))};
    EXPECT_EQ(Respond(8, 11, pair, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"6:54/11"}));

    g_posted.clear();
    ContactPoint onMesh[] = {Point(nullptr, h, Vector3(0.0f, 0.0f, -1.0f))};
    EXPECT_EQ(Respond(8, 0, onMesh, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"6:54/0", "6:59"})) << "handled, then as an object on the mesh";

    g_posted.clear();
    // Unlike a plain object, whose message moves on to its parent, an attached handled object has
    // its message dropped. The response is still 1, so the solver keeps the contact.
    held->flags |= kInstanceFlagAttachedPart;
    EXPECT_EQ(Respond(8, 11, pair, 1), 1);
    EXPECT_TRUE(g_posted.empty());
}

// A pair key packs two 14-bit pool indexes, the first body in the low bits and the second above
// it. Indexes 0 and 1 give 0 | (1 << 14) = 0x4000. The value 0x3FFF means no body, so it cannot
// serve as a real index.
TEST_F(CollisionClasses, PairAndJointKeysHoldPoolIndexes) {
    Body* first = world->CreateBody();
    Body* second = world->CreateBody();
    const auto i1 = static_cast<uint32_t>(world->GetBodyIndex(first));
    const auto i2 = static_cast<uint32_t>(world->GetBodyIndex(second));
    EXPECT_EQ(MakePairKey(first, second), i1 | (i2 << 14));
    EXPECT_EQ(MakePairKey(nullptr, second), 0x3FFFu | (i2 << 14));
    Body outside;
    EXPECT_EQ(MakePairKey(&outside, nullptr), 0x3FFFu | (0x3FFFu << 14)) << "a body of no pool has no index";

    Joint* joint = world->CreateJoint();
    ASSERT_NE(joint, nullptr);
    joint->body1 = first;
    joint->body2 = second;
    // A joint key sets the top bit, which a pair key of 28 bits leaves clear, so the two kinds
    // cannot collide. The low part is the joint's own index, and of the two bodies just the second
    // one is in the key.
    EXPECT_EQ(MakeJointKey(joint), 0x80000000u | static_cast<uint32_t>(world->GetJointIndex(joint)) | (i2 << 14));
    KeyPair out{};
    MakeKeyPair(&out, 7u, 9u);
    EXPECT_EQ(out.key, 7u);
    EXPECT_EQ(out.value, 9u);
}

TEST_F(CollisionClasses, TheBodyPairListRefusesWhenFullOrWithoutAHandlerAndLooksThroughParents) {
    // The list holds two records, so the third request is the one that must fail, and it must
    // leave the count at 2. The key is made from the bodies as given, although the handler is
    // looked up for the parent.
    JointFeedback list(2);
    Instance* child = Owner(1);
    Instance* parent = Owner(2);
    child->flags |= kInstanceFlagAttachedPart;
    child->attachment.parentInstance = parent;
    Geometry* g = Sphere(1, child);
    Geometry* h = Sphere(1, Owner(3));
    JointFeedbackRecord* made = list.current.Add(g->body, h->body, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->key, MakePairKey(g->body, h->body));
    EXPECT_EQ(made->handler, &g_handler);
    EXPECT_EQ(made->hasImpact + made->hasSlide, 0);
    ASSERT_EQ(g_lookups.size(), 1u);
    EXPECT_EQ(g_lookups[0].first, parent) << "an attached owner is looked up as its parent";
    EXPECT_NE(list.current.Add(g->body, h->body, &g_handler), nullptr);
    EXPECT_EQ(list.current.Add(g->body, h->body, &g_handler), nullptr) << "full";
    EXPECT_EQ(list.current.count, 2);

    BODYPAIR_SetPairHandlerLookup(nullptr);
    // A fresh list has room, which leaves the missing handler as the reason for the null. The
    // count stays 0, so a refused request uses up no slot.
    JointFeedback other(2);
    EXPECT_EQ(other.current.Add(g->body, h->body, nullptr), nullptr) << "no handler found";
    EXPECT_EQ(other.current.count, 0);
}

TEST_F(CollisionClasses, CreatingTheListTwiceKeepsTheFirst) {
    // The first call already returns a list, so the creation that follows finds one in place. It
    // reports success and leaves that list where it is, and references taken earlier stay good.
    JointFeedback* first = &GetJointFeedback();
    EXPECT_TRUE(CreateBodyPairList(BodyPairListDesc{0, 3, 10, 600}));
    EXPECT_EQ(&GetJointFeedback(), first);
}

TEST_F(CollisionClasses, ContactsClosingAtFiveAreImpactsAndSlowerOnesSlides) {
    Instance* other = Owner(9);
    Geometry* mover = Sphere(1, Owner(8));
    Geometry* hit = Sphere(1, other);
    // The two bodies turn about different axes. The expected turn speed adds the lengths, 0.5 +
    // 0.25 = 0.75 radians, and converts to degrees, about 42.97. The length of the difference of
    // the two vectors would be about 0.56 instead.
    mover->body->angularVelocity = Vector3(0.0f, 0.0f, 0.5f);
    hit->body->angularVelocity = Vector3(0.0f, 0.25f, 0.0f);
    struct Row {
        float closing;
        bool impact;
    };
    for (const Row& r : {Row{5.0f, true}, Row{4.99f, false}}) {
        JointFeedbackRecord sample;
        // The normal is +z, so a z velocity of -5 closes at 5 and 3 along x is the sliding part.
        // An impact records 5, not the full speed of about 5.83; a slide records the 3.
        ClassifyContactImpactOrScrape(&sample, Point(mover, hit, Vector3(3.0f, 0.0f, -r.closing)));
        EXPECT_EQ(sample.hasImpact, r.impact ? 1 : 0) << r.closing;
        EXPECT_EQ(sample.hasSlide, r.impact ? 0 : 1) << r.closing;
        EXPECT_EQ(sample.otherInstance.Get(), other);
        if (r.impact) {
            EXPECT_FLOAT_EQ(sample.impactSpeed, 5.0f);
            EXPECT_FLOAT_EQ(sample.impactWeight, 1.0f);
            EXPECT_FLOAT_EQ(sample.impactPoint.z, 3.0f);
        } else {
            EXPECT_FLOAT_EQ(sample.slideSpeed, 3.0f) << "the tangential speed";
            EXPECT_FLOAT_EQ(sample.turnSpeed, 0.75f * 57.2957763671875f);
            EXPECT_FLOAT_EQ(sample.slideWeight, 1.0f);
            EXPECT_FLOAT_EQ(sample.turnWeight, 1.0f);
        }
    }
    // Against static geometry only the one body turns.
    JointFeedbackRecord sample;
    // Nothing moves along the normal here, so the contact is a slide, and the turn speed is 0.25
    // radians, about 14.32 degrees.
    ClassifyContactImpactOrScrape(&sample, Point(nullptr, hit, Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(sample.turnSpeed, 0.25f * 57.2957763671875f);
}

namespace {

// Builds an enabled primitive whose second flag byte is given by the caller, since that is the
// byte the shape rules read. The rows below use kind 1 for spheres and 5 for boxes.
CollisionPrimView Prim(int32_t kind, uint8_t material, uint8_t byte1) {
    CollisionPrimView p;
    p.present = p.enabled = true;
    p.kind = kind;
    p.material = material;
    p.flags[0] = 0x01;
    p.flags[1] = byte1;
    return p;
}

// Keeps the calls so a test can compare them one field at a time. The contact is stored as an
// address for comparison and is not copied.
struct RecordingNotifier : IGameNotifier {
    void OnPrimitiveContact(Instance* self, Instance* otherRoot, int32_t, Instance* selfInstance, float subId,
                            const void* contact, int32_t material) override {
        calls.push_back({self, otherRoot, selfInstance, subId, contact, material});
    }
    struct Call {
        Instance* self;
        Instance* otherRoot;
        Instance* selfInstance;
        float subId;
        const void* contact;
        int32_t material;
    };
    std::vector<Call> calls;
};

// The answer to query 376 can be switched between calls. Other queries get 0, so a report cannot
// be let through by the wrong question.
uintptr_t g_answer376 = 1;
uintptr_t AnswersPrimitiveQueries(Instance*, int32_t query) { return query == 376 ? g_answer376 : 0; }

}  // namespace

TEST_F(CollisionClasses, PrimitivePairsPassOnlyForTheirMaterialsAndShapes) {
    ObjectTrackerEntry object{};
    Instance* a = Owner(1);
    Instance* b = Owner(2);
    a->object = b->object = &object;
    constexpr uint8_t kSphereBits = 0x04 | 0x20;
    struct Row {
        CollisionPrimView pa, pb;
        bool passes;
        const char* what;
    };
    // Two sets of rules meet in these rows. By material, 9 or 7 against 4 is refused, as is 2 on
    // the second, while 9 against 8 passes. By shape, the first must be a sphere with 0x04, and it
    // needs 0x20 against a sphere but 0x10 against a box.
    const Row rows[] = {
        {Prim(1, 9, kSphereBits), Prim(1, 4, kSphereBits), false, "attacker 9 on 4"},
        {Prim(1, 4, kSphereBits), Prim(1, 9, kSphereBits), false, "4 on attacker 9"},
        {Prim(1, 7, kSphereBits), Prim(1, 4, kSphereBits), false, "attacker 7 on 4"},
        {Prim(1, 1, kSphereBits), Prim(1, 2, kSphereBits), false, "material 2 on the second"},
        {Prim(1, 9, kSphereBits), Prim(1, 8, kSphereBits), true, "attacker on a receiver"},
        {Prim(1, 9, 0x04), Prim(1, 8, kSphereBits), false, "first sphere without 0x20"},
        {Prim(1, 1, 0x04 | 0x10), Prim(5, 1, kSphereBits), true, "box against a sphere with 0x10"},
        {Prim(1, 1, kSphereBits), Prim(5, 1, kSphereBits), false, "box against a sphere without 0x10"},
        {Prim(5, 1, 0x04 | 0x10 | 0x20), Prim(1, 1, kSphereBits), false, "the first must be a sphere"},
        {Prim(1, 1, 0x20), Prim(1, 1, kSphereBits), false, "first without 0x04"},
    };
    // The second primitive is passed before the first, while the instances go in the usual order.
    // Swapping the last two arguments would make the shape rules apply to the wrong side.
    for (const Row& r : rows) EXPECT_EQ(InstancePrimitivePairFilter(a, b, r.pb, r.pa), r.passes) << r.what;

    // The instances themselves: the same one, attached to each other, under one root, excluded.
    const CollisionPrimView pa = Prim(1, 9, kSphereBits), pb = Prim(1, 8, kSphereBits);
    EXPECT_FALSE(InstancePrimitivePairFilter(a, a, pb, pa));
    // From here the primitives are a pair that passes, so each refusal comes from the instances.
    // Once b is detached the roots are 3 and 2 and the pair passes, though a is still attached.
    Instance* top = Owner(3);
    a->attachment.parentInstance = top;
    b->attachment.parentInstance = top;
    EXPECT_FALSE(InstancePrimitivePairFilter(a, b, pb, pa)) << "same root";
    b->attachment.parentInstance = nullptr;
    EXPECT_TRUE(InstancePrimitivePairFilter(a, b, pb, pa));
    b->flags |= 0x04;
    EXPECT_FALSE(InstancePrimitivePairFilter(a, b, pb, pa));
}

TEST_F(CollisionClasses, PrimitiveContactsAreReportedWithTheOtherPrimitivesIdAndMaterial) {
    RecordingNotifier notifier;
    SetGameNotifier(&notifier);
    Instance* self = Owner(1);
    Instance* other = Owner(2);
    other->queryHandler = &AnswersPrimitiveQueries;
    Geometry* gs = Sphere(1, self);
    Geometry* go = Sphere(1, other);
    uint8_t record[16] = {};
    record[2] = 8;
    // The second sphere was made last, so its entry is the one at the back. The material is read
    // from the record at byte 2, the place for a sphere.
    owners.back().primitiveRecord = record;
    owners.back().primitiveSubId = 0;
    ContactPoint c = Point(gs, go, Vector3(0.0f, 0.0f, 1.0f));
    ReportPrimitiveContact(&c, 0, true);
    EXPECT_TRUE(notifier.calls.empty()) << "sub id 0 is not reported";

    owners.back().primitiveSubId = 12;
    ReportPrimitiveContact(&c, 0, true);
    ASSERT_EQ(notifier.calls.size(), 1u);
    EXPECT_EQ(notifier.calls[0].self, self);
    EXPECT_EQ(notifier.calls[0].otherRoot, other);
    EXPECT_EQ(notifier.calls[0].selfInstance, self);
    EXPECT_EQ(notifier.calls[0].subId, 12.0f);
    EXPECT_EQ(notifier.calls[0].contact, &c);
    EXPECT_EQ(notifier.calls[0].material, 8);

    g_answer376 = 0;
    ReportPrimitiveContact(&c, 0, true);
    EXPECT_EQ(notifier.calls.size(), 1u) << "an owner that does not answer 376 is not reported";
    g_answer376 = 1;
    // The last argument chooses the side that is told. With false the report would be about self's
    // sphere, which has no sub id, so nothing is sent.
    ReportPrimitiveContact(&c, 0, false);
    EXPECT_EQ(notifier.calls.size(), 1u) << "seen from the other side, self's primitive has no id";
    // The notifier lives on this test's stack, so the global pointer to it has to be cleared
    // before the test returns.
    SetGameNotifier(nullptr);
}

TEST_F(CollisionClasses, FiveWordPayloadsComeFromTheScratchRing) {
    // Pointers and plain numbers share the same five words, so pointers are stored as uintptr_t to
    // keep their full width. Hit messages carry this type too, and later tests read their words
    // back by position.
    int a = 0, b = 0;
    const qel::ScratchFiveWords* w = qel::ScratchRing_AllocFiveWords(reinterpret_cast<uintptr_t>(&a), 2, 3,
                                                                   reinterpret_cast<uintptr_t>(&b), 5);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->words[0], reinterpret_cast<uintptr_t>(&a));
    EXPECT_EQ(w->words[3], reinterpret_cast<uintptr_t>(&b));
    EXPECT_EQ(w->words[4], 5u);
}

TEST_F(CollisionClasses, AProxyCollectsTwentyContactsAStepAndKeepsTheSolverOffThePlayer) {
    Instance* player = Owner(1);
    Geometry* capsule = Sphere(7, player);
    PhysicsProxy proxy;
    proxy.body = capsule->body;
    proxy.geometry = capsule;
    owners.back().proxy = &proxy;
    std::vector<ContactPoint> points;
    for (int32_t k = 0; k < 21; ++k) {
        ContactPoint c = Point(nullptr, capsule, Vector3(0.0f, 0.0f, -1.0f));
        // Depths run from -0.5 down to -0.5 - 1.9 = -2.4 for the twentieth point. The last point,
        // at -9, would become the minimum if it were counted, so -2.4 proves that a point beyond
        // the limit is ignored altogether.
        c.depth = k == 20 ? -9.0f : -0.5f - 0.1f * static_cast<float>(k);
        points.push_back(c);
    }
    EXPECT_EQ(Respond(7, 0, points.data(), 21), 0) << "the proxy answers for its points";
    EXPECT_EQ(proxy.contactCount, 20) << "the 21st is ignored";
    EXPECT_FLOAT_EQ(proxy.minSeparation, -0.5f - 0.1f * 19.0f) << "only collected ones count";
    EXPECT_EQ(player->lastContactFrame, GetPhysicsStepState().counter);
    // The capsule is the second geometry: the record is copied as it is, the
    // first (the mesh side) being the other.
    EXPECT_FLOAT_EQ(proxy.contacts[0].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(proxy.contacts[0].velocity.z, -1.0f);
    EXPECT_EQ(proxy.contacts[0].other, nullptr);
    // With the capsule first both turn and the second is the other.
    Geometry* box = Sphere(1, Owner(3));
    // A view is always told as if the proxy were the second geometry. Here it is the first, so the
    // normal goes from z = 1 to -1 and the velocity from y = 2 to -2.
    ContactPoint first = Point(capsule, box, Vector3(0.0f, 2.0f, 0.0f));
    ProxyContact view;
    PhysicsProxy::MakeContactView(view, proxy, first);
    EXPECT_FLOAT_EQ(view.normal.z, -1.0f);
    EXPECT_FLOAT_EQ(view.velocity.y, -2.0f);
    EXPECT_EQ(view.other, box);

    // A long frame drives over at most two frames.
    proxy.bodyTarget = proxy.body->position + Vector3(6.0f, 0.0f, 0.0f);
    // The time of 3 is cut to 2, which gives the scale 2/3. Driving also empties the contacts and
    // the minimum, so they have to be read before this call.
    proxy.DriveBody(3.0f);
    EXPECT_FLOAT_EQ(proxy.driveScale, 2.0f / 3.0f);
    EXPECT_EQ(proxy.contactCount, 0);
    EXPECT_FLOAT_EQ(proxy.minSeparation, 0.0f);

    // Without a proxy the points go to the solver.
    ContactPoint bare[] = {Point(nullptr, Sphere(7, Owner(2)), Vector3(0.0f, 0.0f, -1.0f))};
    EXPECT_EQ(Respond(7, 0, bare, 1), 1);
}

TEST_F(CollisionClasses, AnEnemysAttackSphereOnAReceivingCapsuleSendsTheEnemyAHitRecord) {
    Instance* enemy = Owner(1);
    Instance* victim = Owner(2);
    // The material sits at a different byte for each shape, 2 for a sphere and 34 for a capsule,
    // which is why the victim's record is longer. Material 9 attacks and 8 receives.
    uint8_t attack[16] = {}, receive[64] = {};
    attack[2] = 9;
    receive[34] = 8;
    Geometry* ge = Sphere(9, enemy);
    owners.back().primitiveRecord = attack;
    owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
    Geometry* gv = world->CreateGeometry();
    gv->InitCapsule(1.0f, 2.0f, Vector3(0.0f, 0.0f, 0.0f), qel::kQuatIdentity);
    gv->SetCollisionClass(1);
    int entry = 0;
    owners.push_back(GeometryOwner{victim, &entry, 0, nullptr, receive});
    owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
    gv->SetUserData(&owners.back());
    uintptr_t hit = 0;
    // A message handler is a plain function pointer, so the lambda cannot capture a local. It
    // passes the payload out through the global handler's effectSource, which is restored as soon
    // as the value has been read.
    victim->messageHandler = enemy->messageHandler = [](Instance* i, int32_t m, uintptr_t data) -> uintptr_t {
        g_posted.push_back(std::to_string(i->introUniqueID) + ":" + std::to_string(m));
        if (m == kMessageHit) *reinterpret_cast<uintptr_t*>(&g_handler.effectSource) = data;
        return 0;
    };
    ContactPoint c[] = {Point(gv, ge, Vector3(0.0f, 0.0f, 1.0f))};
    EXPECT_EQ(Respond(9, 1, c, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:60", "2:60", "1:38"}));
    hit = reinterpret_cast<uintptr_t>(g_handler.effectSource);
    g_handler.effectSource = &g_effectSource;
    ASSERT_NE(hit, 0u);
    // The record names the victim, the victim's primitive entry, the number 1 and the contact
    // point. It is sent to the enemy, so word 1 is how the attacker learns whom it struck.
    const auto* words = reinterpret_cast<const qel::ScratchFiveWords*>(hit)->words;
    EXPECT_EQ(words[1], reinterpret_cast<uintptr_t>(victim));
    EXPECT_EQ(words[2], reinterpret_cast<uintptr_t>(&entry));
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[4], reinterpret_cast<uintptr_t>(c));

    // The same owner on both sides: nothing.
    g_posted.clear();
    // The sphere reused here still carries attacking material 9, so the shared owner is what keeps
    // the log empty. The answer also changes from 1 to 0.
    ContactPoint self[] = {Point(Sphere(1, enemy), ge, Vector3(0.0f, 0.0f, 1.0f))};
    EXPECT_EQ(Respond(9, 1, self, 1), 0);
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(CollisionClasses, AnEnemysAttackOnThePlayerHitsAndTheirProxiesHearOfEachOther) {
    Instance* enemy = Owner(1);
    Instance* player = Owner(2);
    uint8_t attack[16] = {};
    attack[2] = 9;
    Geometry* ge = Sphere(9, enemy);
    owners.back().primitiveRecord = attack;
    owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
    PhysicsProxy enemyProxy;
    enemyProxy.body = ge->body;
    enemyProxy.geometry = ge;
    // The enemy alone gets a proxy. That one missing proxy decides two results below: message 39
    // goes to the enemy only, and its proxy collects no points.
    owners.back().proxy = &enemyProxy;
    Geometry* gp = Sphere(7, player);
    ContactPoint c[] = {Point(gp, ge, Vector3(0.0f, 0.0f, 1.0f))};
    EXPECT_EQ(Respond(9, 7, c, 1), 0) << "the player does not answer 350";
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:38", "1:39"})) << "only the side with a proxy hears 39";
    EXPECT_EQ(enemyProxy.contactCount, 0) << "proxies collect only when both sides have one";

    // Owners outside the instance pool count as none.
    EXPECT_EQ(InstanceFromOwner(enemy), enemy);
    // A pointer counts as an owner when it is the exact start of a record in the pool. The address
    // past the last record, one byte into a record, and an instance on the stack each give null.
    EXPECT_EQ(InstanceFromOwner(INSTANCE_GetPoolRecord(kInstancePoolSize - 1) + 1), nullptr) << "one past the pool";
    EXPECT_EQ(InstanceFromOwner(reinterpret_cast<const uint8_t*>(enemy) + 1), nullptr);
    Instance outside;
    EXPECT_EQ(InstanceFromOwner(&outside), nullptr);
}

namespace {
SwayVolume* g_sway = nullptr;
const Instance* g_swayOwner = nullptr;
// Gives the volume for one chosen owner and null for others, so the same lookup also covers an
// owner that has no volume.
SwayVolume* SwayOf(const Instance* owner) { return owner == g_swayOwner ? g_sway : nullptr; }
const Instance* g_interacting = nullptr;
const Instance* InteractionOf(const Instance*) { return g_interacting; }
}  // namespace

TEST_F(CollisionClasses, ASwayVolumeNeverCollidesButPushesItsItemsByTheEnergyOfWhatMoves) {
    Instance* owner = Owner(1);
    Instance* walker = Owner(2);
    walker->position = Vector3(50.0f, 0.0f, 0.0f);
    walker->previousPosition = walker->position;
    // Both items have a radius of 100 and start alike. They differ in state alone: the second has
    // already been offset by 0.5, the limit at this distance, so the same contact moves the first
    // and leaves the second.
    SwayVolumeItemParams items[2];
    items[0].strength = 1.0f;
    items[0].radius = 100.0f;
    items[1] = items[0];
    const int32_t sounds[] = {71};
    SwayVolumeDescription desc{2, items, 500.0f, 1.0f, 1, sounds};
    SwayVolumeItemState states[2];
    states[1].centre = Vector3(0.0f, 0.0f, 0.0f);
    states[1].accumulatedOffset = Vector3(0.5f, 0.0f, 0.0f);   // already at 1 - f for this contact
    SwayVolume volume;
    volume.description = &desc;
    volume.states = states;
    g_sway = &volume;
    g_swayOwner = owner;
    SWAYVOLUME_SetLookup(&SwayOf);
    Geometry* gv = Sphere(10, owner, false);
    Geometry* gw = Sphere(1, walker);
    // The push grows with the square of the speed: 2 x 2 x 0.75 + 150 = 153, and half of that at
    // distance 50 gives 76.5 along -x.
    gw->body->SetLinearVelocity(Vector3(0.0f, 2.0f, 0.0f));
    // Either order: the volume side is found by its class.
    EXPECT_EQ(world->GetPairFilter(10, 1)(nullptr, gw, gv), 0) << "no contact is made";
    // At distance 50 of a reach of 100: f = 0.5, so the push is 0.5 x 153 toward the centre.
    EXPECT_FLOAT_EQ(states[0].accumulatedSway.x, -0.5f * 153.0f);
    EXPECT_FLOAT_EQ(states[0].accumulatedSway.y, 0.0f);
    EXPECT_EQ(states[1].accumulatedSway.x, 0.0f) << "an item swayed as far as the push reaches takes no more";
    EXPECT_FALSE(volume.active) << "only a player makes the volume active";
    EXPECT_TRUE(g_posted.empty());

    // A turned item turns the push; an owner without a body reports the
    // motion since its previous position.
    states[0] = SwayVolumeItemState{};
    // The item is turned a quarter, so the push along -x arrives as -y. A movement of 4 since the
    // previous position gives 16 x 0.75 + 150 = 162, halved to 81. The check allows a small error
    // because the cosine of a float quarter turn is not exactly zero.
    states[0].rotation = static_cast<float>(M_PI) / 2.0f;
    Geometry* bodiless = Sphere(9, walker, false);
    walker->previousPosition = Vector3(50.0f, 0.0f, 0.0f) - Vector3(0.0f, 0.0f, 4.0f);
    EXPECT_EQ(world->GetPairFilter(10, 9)(nullptr, gv, bodiless), 0);
    EXPECT_NEAR(states[0].accumulatedSway.y, -0.5f * (16.0f * 0.75f + 150.0f), 1e-3f);
    EXPECT_NEAR(states[0].accumulatedSway.x, 0.0f, 1e-3f);

    // A player moving through a volume with sounds on rustles, at most once
    // every ten frames.
    walker->flags |= kInstanceFlagPlayer;
    volume.soundsOn = true;
    // The frame counter is global, so its value is kept and put back after the checks. With the
    // first sound at frame n, a contact at n + 9 is silent and one at n + 10 sounds again.
    const uint32_t frame = gGT.renderedFrameCounter;
    world->GetPairFilter(10, 1)(nullptr, gv, gw);
    EXPECT_TRUE(volume.active);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"2:145"}));
    gGT.renderedFrameCounter = frame + 9;
    world->GetPairFilter(10, 1)(nullptr, gv, gw);
    EXPECT_EQ(g_posted.size(), 1u);
    gGT.renderedFrameCounter = frame + 10;
    world->GetPairFilter(10, 1)(nullptr, gv, gw);
    EXPECT_EQ(g_posted.size(), 2u);
    gGT.renderedFrameCounter = frame;

    // Two volumes, or a volume whose owner has no handler: nothing.
    g_posted.clear();
    states[0] = SwayVolumeItemState{};
    EXPECT_EQ(world->GetPairFilter(10, 10)(nullptr, gv, Sphere(10, owner, false)), 0);
    // This volume belongs to the walker, for whom the lookup returns null. The filter must cope
    // with that and still refuse the contact.
    EXPECT_EQ(world->GetPairFilter(10, 1)(nullptr, Sphere(10, walker, false), gw), 0);
    EXPECT_EQ(states[0].accumulatedSway.x, 0.0f);
    // The lookup leads to a volume on this test's stack, so it is taken out before that volume
    // goes away.
    SWAYVOLUME_SetLookup(nullptr);
}

TEST_F(CollisionClasses, APlatformLetsThroughWhoInteractsWithItOrRidesItAndNothingAgainstAnAttackMaterial) {
    Instance* platform = Owner(1);
    Instance* player = Owner(2);
    Instance* enemy = Owner(3);
    player->flags |= kInstanceFlagPlayer;
    Geometry* gp = Sphere(11, platform);
    Geometry* gplayer = Sphere(7, player);
    Geometry* genemy = Sphere(9, enemy);
    // The one function fetched for 7-11 is used for the enemy sphere too. The tests pass the
    // platform as either geometry, so it has to be found by class.
    const auto filter = world->GetPairFilter(7, 11);
    EXPECT_EQ(filter(nullptr, gplayer, gp), 1);
    COLLISION_SetInteractionObjectLookup(&InteractionOf);
    g_interacting = platform;
    EXPECT_EQ(filter(nullptr, gp, gplayer), 0) << "the player interacts with the platform";
    g_interacting = nullptr;
    EXPECT_EQ(filter(nullptr, gplayer, gp), 1);
    COLLISION_SetInteractionObjectLookup(nullptr);

    // The enemy row of the filter: an enemy hanging on the platform passes through.
    EXPECT_EQ(filter(nullptr, genemy, gp), 1);
    enemy->attachment.parentInstance = platform;
    EXPECT_EQ(filter(nullptr, genemy, gp), 0);

    uint8_t record[16] = {};
    record[2] = 9;
    // The platform's sphere was the first one made, so its entry is at index 0. The player's
    // sphere has no primitive at all, so one side with material 9 is enough to drop the pair.
    owners[0].primitiveRecord = record;   // the platform's sphere
    EXPECT_EQ(filter(nullptr, gplayer, gp), 0) << "material 9 on the platform";
}

TEST_F(CollisionClasses, AnEnemysAttackOnAnotherHitsUnlessTheVictimExcludesItsObject) {
    Instance* attacker = Owner(1);
    Instance* victim = Owner(2);
    ObjectTrackerEntry attackerObject{}, victimObject{};
    attackerObject.objectId = 42;
    victimObject.objectId = 7;
    // Bit 0x4 marks an owner as a character. Both point to the same word at first, and the
    // exclusion list is consulted only while both have it.
    uint32_t characterWord = 0x4;
    attacker->object = &attackerObject;
    victim->object = &victimObject;
    attacker->objectData = victim->objectData = &characterWord;
    uint8_t attack[16] = {}, receive[16] = {};
    attack[2] = 9;
    receive[2] = 8;
    Geometry* ga = Sphere(9, attacker);
    owners.back().primitiveRecord = attack;
    PhysicsProxy proxyA;
    proxyA.body = ga->body;
    proxyA.geometry = ga;
    owners.back().proxy = &proxyA;
    Geometry* gv = Sphere(9, victim);
    owners.back().primitiveRecord = receive;
    ContactPoint c[] = {Point(gv, ga, Vector3(0.0f, 0.0f, 1.0f))};
    EXPECT_EQ(Respond(9, 9, c, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:38"}));
    EXPECT_EQ(proxyA.contactCount, 0) << "only when both have proxies do they collect";

    // The victim's family chain: the first node with a list decides.
    const FamilyExclusionEntry later[] = {{42, {0, 0}}};
    // The chain is walked until a node has a list, and that node decides. While the first has
    // none, the second's 42 excludes the attacker. Once the first offers just {5}, the attacker is
    // allowed, though 42 still stands further on. Counting both entries excludes it again.
    const FamilyExclusionEntry first[] = {{5, {0, 0}}, {42, {0, 0}}};
    FamilyData family;
    FamilyChainNode second;
    family.chain.next = &second;
    second.exclusions = later;
    second.exclusionCount = 1;
    victim->familyData = &family;
    g_posted.clear();
    EXPECT_EQ(Respond(9, 9, c, 1), 1);
    EXPECT_TRUE(g_posted.empty()) << "the attacker's object is on the victim's list";
    // The victim is the second argument, and its list is the one read. Swapping the two asks for
    // the attacker's list, and having none means the contact is allowed.
    EXPECT_TRUE(ContactExclusionFilter(victim, attacker)) << "the attacker has no list";
    family.chain.exclusions = first;
    family.chain.exclusionCount = 1;   // only {5}: the later list does not count
    EXPECT_TRUE(ContactExclusionFilter(attacker, victim));
    family.chain.exclusionCount = 2;
    EXPECT_FALSE(ContactExclusionFilter(attacker, victim));
    uint32_t plainWord = 0;
    attacker->objectData = &plainWord;
    EXPECT_TRUE(ContactExclusionFilter(attacker, victim)) << "only between characters";
    victim->familyData = nullptr;
}

// Each shape keeps its material at its own byte: 2 for a sphere, 34 for a capsule, 50 for a box.
// The three values differ, so a wrong offset is noticed. The fourth kind and a missing record both
// read as 0.
TEST_F(CollisionClasses, APrimitivesMaterialIsReadByItsKind) {
    uint8_t record[64] = {};
    record[2] = 1;
    record[34] = 3;
    record[50] = 2;
    EXPECT_EQ(CollisionPrimGetMaterial(kCollisionPrimSphere, record), 1);
    EXPECT_EQ(CollisionPrimGetMaterial(kCollisionPrimBox, record), 2);
    EXPECT_EQ(CollisionPrimGetMaterial(kCollisionPrimCapsule, record), 3);
    EXPECT_EQ(CollisionPrimGetMaterial(kCollisionPrimShape, record), 0);
    EXPECT_EQ(CollisionPrimGetMaterial(kCollisionPrimSphere, nullptr), 0);
}

namespace {

// Asks whether a ray with these flags may meet the geometry. The flags are the ray's own bits, so
// a test can vary them without casting anything.
bool Segment(const Geometry* g, uint32_t flags) {
    SegmentQuery query{flags, nullptr};
    return SegmentGeometryFilter(g, &query);
}

// Puts the owner half of the segment filter in for one test.
struct OwnerTestScope {
    // Installs the owner half for the length of a scope. The destructor removes it even when a
    // failed assertion leaves the test early, so the tests without it are not affected.
    OwnerTestScope() { PHYSICS_SetSegmentOwnerTest(&COLLISION_SegmentOwnerTest); }
    ~OwnerTestScope() { PHYSICS_SetSegmentOwnerTest(nullptr); }
};

}  // namespace

TEST_F(CollisionClasses, TheSegmentFilterAsksForTheClassTheTestBitAndTheShape) {
    // Leaves the user data unset, so these geometries have no owner and the result depends on
    // class, shape and flags alone.
    auto make = [&](bool box, int32_t cls) {
        Geometry* g = world->CreateGeometry();
        if (box)
            g->InitBox(Vector3(2.0f, 2.0f, 2.0f), Vector3(0.0f, 0.0f, 0.0f));
        else
            g->InitSphere(1.0f, Vector3(0.0f, 0.0f, 0.0f));
        g->SetCollisionClass(cls);
        return g;
    };
    EXPECT_TRUE(Segment(make(true, 6), 0x1001)) << "an ownerless class-6 box";
    EXPECT_FALSE(Segment(make(false, 6), 0x1001)) << "spheres need 0x800";
    EXPECT_TRUE(Segment(make(false, 6), 0x801));
    EXPECT_TRUE(SegmentGeometryFilter(make(false, 6), nullptr)) << "a null query takes everything";

    struct Row {
        int32_t cls;
        uint32_t asks;
    };
    // Each of these classes has a bit of its own that the ray must carry, on top of 0x1 to test at
    // all and 0x1000 for boxes. Class 1, for example, is met by 0x41001 but not by 0x1001 or
    // 0x41000. Classes 5, 6, 10 and 12 need no bit of their own.
    const Row rows[] = {{1, 0x40000},  {2, 0x100000},   {3, 0x200000},  {4, 0x400000},
                        {7, 0x200},    {8, 0x1000000},  {9, 0x4000000}, {11, 0x80000}};
    for (const Row& r : rows) {
        Geometry* g = make(true, r.cls);
        EXPECT_FALSE(Segment(g, 0x1001)) << "class " << r.cls << " not asked for";
        EXPECT_TRUE(Segment(g, 0x1001 | r.asks)) << r.cls;
        EXPECT_FALSE(Segment(g, 0x1000 | r.asks)) << "class " << r.cls << " without the test bit";
    }
    // Ragdoll bodies pass unless the ray is one of the three character probes.
    Geometry* ragdoll = make(true, 5);
    EXPECT_TRUE(Segment(ragdoll, 0x1001));
    // The three words do contain 0x1 and 0x1000, so neither the test bit nor the box bit explains
    // the refusal. It is the ragdoll class that is shut out for these rays.
    for (uint32_t probe : {0x442C11E3u, 0x42C11ABu, 0x2C19E7u}) EXPECT_FALSE(Segment(ragdoll, probe)) << std::hex << probe;
    EXPECT_TRUE(Segment(make(true, 10), 0x1001));
    EXPECT_TRUE(Segment(make(true, 12), 0x1001));
}

TEST_F(CollisionClasses, TheSegmentFilterAsksTheOwnerWhatTheRayStandsFor) {
    OwnerTestScope hook;
    Instance* o = Owner(1);
    uint32_t word = 0;
    o->objectData = &word;
    Geometry* g = Sphere(kCollisionClassObject, o);
    // The base flags already satisfy the class and shape checks, so a miss in the rows below comes
    // from the owner.
    constexpr uint32_t kBase = 0x1 | 0x800 | 0x40000;   // test bit, spheres, class 1
    struct Row {
        const char* what;
        uint32_t q, word, flags, flags2;
        bool hits;
    };
    // Several ray bits each require a bit of the object word: 0x40 wants 0x800, 0x8 wants 0x1000,
    // 0x20 wants 0x8000, 0x10 wants 0x4000 and 0x10000000 wants 0x20000. They are tried in a fixed
    // order and the first one present settles it: with 0x40 and 0x8 together, a word of 0x800 is
    // enough.
    const Row rows[] = {
        {"nothing asked of the owner", kBase, 0, 0, 0, true},
        {"the player's ray meets only what the player collides with", kBase | 0x40, 0, 0, 0, false},
        {"an object solid to the player", kBase | 0x40, 0x800, 0, 0, true},
        {"the first bit asked decides", kBase | 0x40 | 0x8, 0x800, 0, 0, true},
        {"an enemy's ray", kBase | 0x8, 0x800, 0, 0, false},
        {"an object solid to enemies", kBase | 0x8, 0x1000, 0, 0, true},
        {"0x20 needs 0x8000", kBase | 0x20, 0x4000, 0, 0, false},
        {"0x20 with 0x8000", kBase | 0x20, 0x8000, 0, 0, true},
        {"0x10 with 0x4000", kBase | 0x10, 0x4000, 0, 0, true},
        {"0x10000000 needs 0x20000", kBase | 0x10000000, 0x4000, 0, 0, false},
        {"0x10000000 with 0x20000", kBase | 0x10000000, 0x20000, 0, 0, true},
        {"object word 0x100", kBase, 0x100, 0, 0, false},
        {"object word 0x100 asked for", kBase | 0x40000000, 0x100, 0, 0, true},
        {"0x800000 needs a character", kBase | 0x800000, 0, 0, 0, false},
        {"0x800000 with a character", kBase | 0x800000, 0x4, 0, 0, true},
        {"0x800000 and word 0x10000000", kBase | 0x800000, 0x10000004, 0, 0, false},
        {"a player owner", kBase, 0, kInstanceFlagPlayer, 0, false},
        {"a player owner asked for", kBase | 0x200, 0, kInstanceFlagPlayer, 0, true},
        {"second flag word 0x40000", kBase, 0, 0, 0x40000, false},
        {"second flag word 0x200000", kBase, 0, 0, 0x200000, false},
        {"marked by the ray", kBase, 0, kInstanceFlagRayIgnored, 0, false},
    };
    for (const Row& r : rows) {
        // The owner points to this variable, so writing it changes the object word in place. Flags
        // are assigned outright, so nothing carries over from the row before.
        word = r.word;
        o->flags = r.flags;
        o->flags2 = r.flags2;
        EXPECT_EQ(Segment(g, r.q), r.hits) << r.what;
    }
    o->flags = o->flags2 = 0;
    word = 0;

    // Four levels of attachment parents are looked at for players, no more.
    Instance* chain[4];
    Instance* below = o;
    for (Instance*& p : chain) {
        p = Owner(2);
        below->attachment.parentInstance = p;
        below = p;
    }
    // The owner itself is the first of the four levels, which makes chain[2] the last one looked
    // at. A player there blocks the ray, while one at chain[3] is not seen.
    chain[2]->flags |= kInstanceFlagPlayer;
    EXPECT_FALSE(Segment(g, kBase)) << "a player three parents up";
    chain[2]->flags = 0;
    chain[3]->flags |= kInstanceFlagPlayer;
    EXPECT_TRUE(Segment(g, kBase)) << "a player four parents up";
    o->attachment.parentInstance = nullptr;

    // 0x8000000 passes over owners whose body is awake.
    o->rigidBody = g->body;
    g->body->Wake();
    EXPECT_FALSE(Segment(g, kBase | 0x8000000));
    g->body->Sleep();
    EXPECT_TRUE(Segment(g, kBase | 0x8000000));
    EXPECT_TRUE(Segment(g, kBase)) << "asleep or not without the bit";
    o->rigidBody = nullptr;

    // A primitive that is not collidable, and a proxy that keeps out of the
    // tests that ask proxies.
    uint8_t sphereRecord[16] = {};
    // Without a record this same sphere was hit. With one, its enabled flag starts to count, and
    // as that is still clear the ray passes until it is set.
    owners.back().primitiveRecord = sphereRecord;
    EXPECT_FALSE(Segment(g, kBase));
    owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
    EXPECT_TRUE(Segment(g, kBase));
    PhysicsProxy proxy;
    owners.back().proxy = &proxy;
    // The proxy's setting matters to rays that carry 0x2000000 and to no other ray tried here. The
    // base ray still hits while the setting is 0.
    proxy.segmentTest = 0;
    EXPECT_FALSE(Segment(g, kBase | 0x2000000));
    EXPECT_TRUE(Segment(g, kBase));
    proxy.segmentTest = 1;
    EXPECT_TRUE(Segment(g, kBase | 0x2000000));
    owners.back().proxy = nullptr;

    // A box primitive's exclusion bytes, each for its own ray bit.
    Geometry* box = world->CreateGeometry();
    box->InitBox(Vector3(2.0f, 2.0f, 2.0f), Vector3(0.0f, 0.0f, 0.0f));
    uint8_t boxRecord[80] = {};
    owners.push_back(GeometryOwner{o, nullptr, 0, nullptr, boxRecord});
    owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
    box->SetUserData(&owners.back());
    constexpr uint32_t kBoxes = 0x1 | 0x1000 | 0x40000;
    // Byte 66 answers to ray bit 0x2000000 and byte 65 to 0x20000. Each is set alone and tried
    // with both bits, so mixing them up would fail two of the four checks.
    boxRecord[66] = 1;
    EXPECT_FALSE(Segment(box, kBoxes | 0x2000000));
    EXPECT_TRUE(Segment(box, kBoxes | 0x20000));
    boxRecord[66] = 0;
    boxRecord[65] = 1;
    EXPECT_FALSE(Segment(box, kBoxes | 0x20000));
    EXPECT_TRUE(Segment(box, kBoxes | 0x2000000));
}

namespace {

std::vector<InstanceContactRecord> g_reports;
std::vector<const Instance*> g_reportedTo;
void RecordReport(Instance* i) {
    // The record is copied because an instance has a single contact slot, and a second point
    // reported to the same owner would otherwise replace the first.
    g_reports.push_back(*i->contact);
    g_reportedTo.push_back(i);
}
// Push priorities that a test can change between contacts. Only ids below 3 are looked up, so
// tests that compare priorities use owners 1 and 2; a higher id gets 0 instead of a read past the
// array.
int32_t g_priorities[3] = {};   // by intro unique id
uintptr_t AnswersPushPriority(Instance* i, int32_t q) {
    return q == 113 && i->introUniqueID < 3 ? static_cast<uintptr_t>(g_priorities[i->introUniqueID]) : 0u;
}

void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

}  // namespace

// Adds owners that can hear a contact report, and primitives with a record and an entry of their
// own. The first set-up call has to be the base one, since it creates the pool and world state
// that the helpers use.
class PrimitiveContacts : public CollisionClasses {
protected:
    void SetUp() override {
        CollisionClasses::SetUp();
        g_reports.clear();
        g_reportedTo.clear();
        g_priorities[1] = g_priorities[2] = 0;
    }
    // An owner that hears its contacts and answers its push priority.
    Instance* Reporter(uint32_t id) {
        // Setting the handlers after Owner keeps its message log, so one instance can be checked
        // for messages and for reports.
        Instance* i = Owner(id);
        i->collideHandler = &RecordReport;
        i->queryHandler = &AnswersPushPriority;
        return i;
    }
    // A placed instance's primitive (class 3 unless said), enabled, with the
    // material in its record and its index as its entry's fourth byte.
    Geometry* Prim(Instance* owner, bool box, uint8_t material, uint8_t index, const Vector3& at,
                   int32_t cls = kCollisionClassInstancePrim) {
        // Both stores are deques because the geometry's owner entry keeps raw pointers into them,
        // which must survive later calls. The material goes to byte 50 for a box and byte 2 for a
        // sphere, where the reader expects it.
        records.emplace_back();
        entries.emplace_back();
        uint8_t* record = records.back().data();
        entries.back()[3] = index;
        Geometry* g = world->CreateGeometry();
        if (box) {
            g->InitBox(Vector3(2.0f, 2.0f, 2.0f), at);
            record[50] = material;
        } else {
            g->InitSphere(1.0f, at);
            record[2] = material;
        }
        g->SetCollisionClass(cls);
        owners.push_back(GeometryOwner{owner, entries.back().data(), 0, nullptr, record});
        owners.back().primitiveFlags[0] = kCollisionPrimEnabled;
        g->SetUserData(&owners.back());
        return g;
    }
    // A resting contact at (1, 0, 0) with its normal along +x and an overlap of 0.5. The zero
    // velocity means that nothing reported or sent for it can depend on speed.
    static ContactPoint Touch(Geometry* first, Geometry* second) {
        ContactPoint c = Point(first, second, Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
        c.position = Vector3(1.0f, 0.0f, 0.0f);
        c.depth = -0.5f;
        return c;
    }
    std::deque<std::array<uint8_t, 80>> records;
    std::deque<std::array<uint8_t, 8>> entries;
};

TEST_F(PrimitiveContacts, EachPrimitiveOwnerHearsThePointFromItsSideAndGivesWayByItsPriority) {
    Instance* a = Reporter(1);
    Instance* b = Reporter(2);
    Geometry* sphere = Prim(a, false, 0, 4, Vector3(0.0f, 0.0f, 0.0f));
    Geometry* box = Prim(b, true, 0, 6, Vector3(3.0f, 0.0f, 0.0f));
    struct Row {
        int32_t pa, pb;
        bool aGivesWay, bGivesWay;
    };
    // Equal answers do not always end the same way: 1 and 1 move both sides, 2 and 2 or 0 and 0
    // move neither. With unequal ones the higher gives way, as in 2 against 1 or 3 against 0.
    const Row rows[] = {{0, 0, false, false}, {1, 1, true, true},   {2, 1, true, false},
                        {1, 2, false, true},  {2, 2, false, false}, {3, 0, true, false}};
    for (const Row& r : rows) {
        g_priorities[1] = r.pa;
        g_priorities[2] = r.pb;
        g_reports.clear();
        g_reportedTo.clear();
        ContactPoint c[] = {Touch(sphere, box)};
        EXPECT_EQ(Respond(3, 3, c, 1), 0) << "never solved";
        ASSERT_EQ(g_reports.size(), 2u);
        const InstanceContactRecord& ra = g_reports[0];
        const InstanceContactRecord& rb = g_reports[1];
        EXPECT_EQ(g_reportedTo[0], a);
        EXPECT_EQ(ra.kind, kCollisionPrimSphere);
        EXPECT_EQ(ra.otherKind, kCollisionPrimBox);
        EXPECT_EQ(ra.primitiveIndex, 4);
        EXPECT_EQ(ra.primitive, entries[0].data());
        EXPECT_EQ(ra.otherPrimitive, entries[1].data());
        EXPECT_EQ(ra.self, a);
        EXPECT_EQ(ra.other, b);
        EXPECT_EQ(ra.point, &c[0]);
        ExpectVector(ra.vectors[0], 1.0f, 0.0f, 0.0f, "a sphere against a box: the normal");
        ExpectVector(ra.vectors[1], 0.0f, 0.0f, 0.0f, "and zero");
        // Out from its centre through the point, and on by its radius.
        ExpectVector(ra.pushOut, r.aGivesWay ? 2.0f : 0.0f, 0.0f, 0.0f, "the sphere's push");
        EXPECT_EQ(g_reportedTo[1], b);
        EXPECT_EQ(rb.kind, kCollisionPrimBox);
        EXPECT_EQ(rb.otherKind, kCollisionPrimSphere);
        EXPECT_EQ(rb.primitiveIndex, 6);
        EXPECT_EQ(rb.self, b);
        // The two sides get different vectors for the same point. The sphere is given the normal
        // and a zero, the box both positions, so a handler has to look at its own kind before
        // using them.
        ExpectVector(rb.vectors[0], 3.0f, 0.0f, 0.0f, "the box's own position first");
        ExpectVector(rb.vectors[1], 0.0f, 0.0f, 0.0f, "then the sphere's");
        // Back along the normal by the depth.
        ExpectVector(rb.pushOut, r.bGivesWay ? 0.5f : 0.0f, 0.0f, 0.0f, "the box's push");
    }
    EXPECT_TRUE(g_posted.empty()) << "no hit between a sphere and a box";

    // An attached owner, or one without a collide handler, hears nothing.
    b->collideHandler = nullptr;
    a->flags |= kInstanceFlagAttachedPart;
    g_reports.clear();
    ContactPoint c[] = {Touch(sphere, box)};
    EXPECT_EQ(Respond(3, 3, c, 1), 0);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(PrimitiveContacts, TwoSpheresMakeAHitForTheAttackingSideOnly) {
    struct Row {
        uint8_t ma, mb;
        std::vector<std::string> posted;
    };
    // A hit needs one attacking and one receiving material, here 9 on 8 or 7 on 6, and the message
    // goes to the attacker whichever geometry it is. Two attackers, two receivers, or 9 on 4 send
    // nothing.
    const Row rows[] = {{9, 8, {"1:38"}}, {7, 6, {"1:38"}}, {8, 9, {"2:38"}}, {9, 9, {}}, {8, 6, {}}, {9, 4, {}}};
    for (const Row& r : rows) {
        g_posted.clear();
        Instance* a = Owner(1);
        Instance* b = Owner(2);
        ContactPoint c[] = {Touch(Prim(a, false, r.ma, 0, Vector3(0.0f, 0.0f, 0.0f)),
                                  Prim(b, false, r.mb, 0, Vector3(2.0f, 0.0f, 0.0f)))};
        EXPECT_EQ(Respond(3, 3, c, 1), 0);
        EXPECT_EQ(g_posted, r.posted) << int(r.ma) << " against " << int(r.mb);
    }
}

TEST_F(PrimitiveContacts, ASphereOnTheMeshReportsOnlyForOwnersThatAskAndAreInALoadedUnit) {
    StreamUnit* slot = STREAM_GetUnitSlot(5);
    // The unit slot belongs to the global stream state and is made to point at a level record on
    // the stack, so the whole slot is saved here and written back at the end.
    const StreamUnit saved = *slot;
    LevelRecord level{};
    slot->unitId = 21;
    slot->loadState = kStreamUnitLoaded;
    slot->level = &level;
    Instance* o = Reporter(1);
    uint32_t word = 0x2000;
    o->objectData = &word;
    o->streamUnitID = 21;
    o->position = Vector3(0.0f, 0.0f, -1.0f);
    Geometry* g = Prim(o, false, 0, 3, Vector3(0.0f, 0.0f, 0.0f));
    owners.back().primitiveFlags[1] = 0x2;
    // The report is written into the owner's own contact record. It has to exist before the first
    // touch, or the owner is not told.
    INSTANCE_EnsureContactRecord(o);
    auto touch = [&] {
        ContactPoint c = Point(nullptr, g, Vector3(0.0f, 0.0f, 0.0f));
        c.position = Vector3(0.0f, 0.0f, -1.0f);
        c.depth = -0.25f;
        g_reports.clear();
        // 999 is a frame the step counter is not at, so a stamp by the response can be told from
        // the old value. The lambda returns how many reports came in.
        o->lastContactFrame = 999;
        EXPECT_EQ(Respond(3, 0, &c, 1), 0);
        return g_reports.size();
    };
    ASSERT_EQ(touch(), 1u);
    const InstanceContactRecord& r = g_reports[0];
    EXPECT_EQ(r.kind, kCollisionPrimSphere);
    EXPECT_EQ(r.otherKind, kInstanceContactMeshFace);
    EXPECT_EQ(r.primitiveIndex, 3);
    EXPECT_EQ(r.self, o);
    EXPECT_EQ(r.other, nullptr);
    // The point, out along the normal (0, 0, 1) by radius + 1 - depth, from the owner.
    ExpectVector(r.pushOut, 0.0f, 0.0f, 2.25f, "offset");
    EXPECT_EQ(o->lastContactFrame, GetPhysicsStepState().counter);

    struct Row {
        const char* what;
        void (*change)(Instance*, GeometryOwner&, uint32_t&, StreamUnit&);
        bool stamped;
    };
    // The last column shows where each refusal falls. The owner's wish, the block and the unit are
    // checked before the contact frame is stamped, so these leave 999. Attachment and the
    // primitive's two flags are checked after it, so the frame is stamped although no report
    // follows.
    const Row rows[] = {
        {"an owner that does not ask", [](Instance*, GeometryOwner&, uint32_t& w, StreamUnit&) { w = 0; }, false},
        {"blocked", [](Instance* i, GeometryOwner&, uint32_t&, StreamUnit&) { i->flags2 = 0x200000; }, false},
        {"its unit is not loaded", [](Instance*, GeometryOwner&, uint32_t&, StreamUnit& u) { u.unitId = 22; }, false},
        {"attached", [](Instance* i, GeometryOwner&, uint32_t&, StreamUnit&) { i->flags |= kInstanceFlagAttachedPart; }, true},
        {"a primitive without mesh reports", [](Instance*, GeometryOwner& go, uint32_t&, StreamUnit&) { go.primitiveFlags[1] = 0; }, true},
        {"disabled", [](Instance*, GeometryOwner& go, uint32_t&, StreamUnit&) { go.primitiveFlags[0] = 0; }, true},
    };
    for (const Row& row : rows) {
        GeometryOwner& go = owners.back();
        row.change(o, go, word, *slot);
        EXPECT_EQ(touch(), 0u) << row.what;
        EXPECT_EQ(o->lastContactFrame == GetPhysicsStepState().counter, row.stamped) << row.what;
        // Undoes the change, so each row fails for its own reason alone. A new row that touches
        // other state has to be undone here as well.
        word = 0x2000;
        o->flags = o->flags2 = 0;
        slot->unitId = 21;
        go.primitiveFlags[0] = kCollisionPrimEnabled;
        go.primitiveFlags[1] = 0x2;
    }
    // Without a contact record of its own the owner is not told.
    INSTANCE_FreeAuxData(o);
    EXPECT_EQ(o->contact, nullptr);
    EXPECT_EQ(touch(), 0u);
    *slot = saved;
}

TEST_F(PrimitiveContacts, AnObjectTouchingAPrimitiveHearsFiftyNineAndThePrimitiveSideIsToldFromTheFirstGeometry) {
    Instance* p = Reporter(1);
    Instance* o = Reporter(2);
    Geometry* prim = Prim(p, false, 0, 1, Vector3(0.0f, 0.0f, 0.0f));
    Geometry* bare = Sphere(kCollisionClassObject, o);
    // The velocity is zero and both still hear 59, so this pair has no speed limit. Without a
    // primitive on the object there is nothing to describe, and no report is made.
    ContactPoint first[] = {Touch(prim, bare)};
    EXPECT_EQ(Respond(3, 1, first, 1), 1) << "an object without a primitive";
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:59", "2:59"}));
    EXPECT_TRUE(g_reports.empty());

    // An object with a primitive of its own: the primitive's owner hears each
    // point as the contact's first geometry tells it, then both hear 59 again.
    Geometry* object = Prim(o, false, 0, 2, Vector3(2.0f, 0.0f, 0.0f), kCollisionClassObject);
    g_posted.clear();
    g_priorities[1] = 1;
    // Two points give two reports, all sent to the primitive's owner. They still name the object
    // as self, because the record follows the contact's first geometry and not the listener.
    // Priority 1 against 0 makes the primitive side give way, which turns the answer to 0.
    ContactPoint objectFirst[] = {Touch(object, prim), Touch(object, prim)};
    EXPECT_EQ(Respond(1, 3, objectFirst, 2), 0) << "a primitive side that gives way keeps the solver off";
    ASSERT_EQ(g_reports.size(), 2u);
    for (const InstanceContactRecord& r : g_reports) {
        EXPECT_EQ(r.self, o);
        EXPECT_EQ(r.other, p);
        EXPECT_EQ(r.primitiveIndex, 2);
    }
    EXPECT_EQ(g_reportedTo, (std::vector<const Instance*>{p, p}));
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:59", "2:59", "1:59", "2:59"}));

    // The platform row takes the same response.
    g_posted.clear();
    g_priorities[1] = 0;
    ContactPoint platform[] = {Touch(prim, Sphere(kCollisionClassPlatform, o))};
    EXPECT_EQ(Respond(11, 3, platform, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:59", "2:59"}));
}

TEST_F(PrimitiveContacts, APlayerIsHitByAnAttackingSphereOrElseTheOwnerHearsEachPointWithABlankPlayerSide) {
    Instance* p = Reporter(1);
    Instance* player = Reporter(2);
    Geometry* attack = Prim(p, false, 9, 0, Vector3(0.0f, 0.0f, 0.0f));
    Geometry* capsule = Sphere(kCollisionClassPlayer, player);
    // The player's report reads this position, so it is moved away from the origin to be told
    // apart from the primitive's.
    capsule->worldPosition = Vector3(0.0f, 0.0f, 5.0f);
    ContactPoint hit[] = {Touch(attack, capsule)};
    EXPECT_EQ(Respond(3, 7, hit, 1), 0);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:38"}));
    EXPECT_TRUE(g_reports.empty());

    g_posted.clear();
    Geometry* plain = Prim(p, false, 0, 0, Vector3(0.0f, 0.0f, 0.0f));
    // Both owners have a collide handler, and two points still make two reports, not four: the
    // player is not told. The player's side has no primitive, so its kind is 0 and its entry null.
    ContactPoint touch[] = {Touch(plain, capsule), Touch(plain, capsule)};
    EXPECT_EQ(Respond(3, 7, touch, 2), 0);
    EXPECT_TRUE(g_posted.empty());
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[0].other, player);
    EXPECT_EQ(g_reports[0].otherKind, 0);
    EXPECT_EQ(g_reports[0].otherPrimitive, nullptr);
    ExpectVector(g_reports[0].vectors[0], 0.0f, 0.0f, 0.0f, "the primitive's position");
    ExpectVector(g_reports[0].vectors[1], 0.0f, 0.0f, 5.0f, "the player's");

    // One of the player's own proxy primitives: its proxy takes the points
    // and the solver gets them.
    PhysicsProxy proxy;
    Geometry* held = Sphere(kCollisionClassPlayer, player);
    owners.back().proxy = &proxy;
    // The attachment is what changes the outcome. The same attacking sphere gave 0 against the
    // capsule, and against a geometry of the player's proxy it gives 1.
    proxy.AddAttachment(held);
    g_reports.clear();
    ContactPoint own[] = {Touch(attack, held)};
    EXPECT_EQ(Respond(3, 7, own, 1), 1);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(PrimitiveContacts, EnemiesAndPrimitivesHitWhicheverSideAttacks) {
    Instance* p = Reporter(1);
    Instance* enemy = Reporter(2);
    Geometry* attack = Prim(p, false, 9, 0, Vector3(0.0f, 0.0f, 0.0f));
    // Against an enemy sphere the points are two primitives' points.
    Geometry* enemySphere = Prim(enemy, false, 8, 0, Vector3(2.0f, 0.0f, 0.0f), kCollisionClassEnemy);
    // Enemy and primitive are both spheres with a record here, so the attacker gets its hit and
    // both owners also get a report, as with two placed primitives.
    ContactPoint spheres[] = {Touch(attack, enemySphere)};
    EXPECT_EQ(Respond(3, 9, spheres, 1), 0);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:38"}));
    EXPECT_EQ(g_reports.size(), 2u);

    // Against the enemy's capsule: a hit record without a victim primitive.
    g_posted.clear();
    uintptr_t record = 0;
    // A handler without captures can still use a static, which is how the payload gets out. The
    // static is set again on each run because it points to a local variable.
    static uintptr_t* s_record = nullptr;
    s_record = &record;
    p->messageHandler = [](Instance* i, int32_t m, uintptr_t data) -> uintptr_t {
        g_posted.push_back(std::to_string(i->introUniqueID) + ":" + std::to_string(m));
        *s_record = data;
        return 0;
    };
    Geometry* capsule = Sphere(kCollisionClassEnemy, enemy);
    ContactPoint body[] = {Touch(attack, capsule)};
    EXPECT_EQ(Respond(3, 9, body, 1), 0);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"1:38"}));
    ASSERT_NE(record, 0u);
    // Word 1 names the enemy as the victim. Word 2, the victim's primitive, is 0 because the
    // enemy's body geometry has no entry to point to.
    EXPECT_EQ(reinterpret_cast<const qel::ScratchFiveWords*>(record)->words[1], reinterpret_cast<uintptr_t>(enemy));
    EXPECT_EQ(reinterpret_cast<const qel::ScratchFiveWords*>(record)->words[2], 0u);

    // An attacking enemy sphere on a plain primitive: the enemy is told, and
    // the solver gets the points.
    g_posted.clear();
    Geometry* plain = Prim(p, false, 0, 0, Vector3(0.0f, 0.0f, 0.0f));
    Geometry* claws = Prim(enemy, false, 9, 0, Vector3(2.0f, 0.0f, 0.0f), kCollisionClassEnemy);
    // The roles are reversed, so the hit goes to the enemy. The answer also differs: 1 here, where
    // the primitive's own attacks above gave 0.
    ContactPoint clawed[] = {Touch(plain, claws)};
    EXPECT_EQ(Respond(3, 9, clawed, 1), 1);
    EXPECT_EQ(g_posted, (std::vector<std::string>{"2:38"}));
}
