// Pushing, pulling and rolling: a player attaches to a crate and to a ball in
// a small physics world, drives them, follows them and lets go; the partner's
// replica only animates; the drive's angle, cone and force rules.
#include "game/statecontrol/sc_push_pull.h"

#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_components.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/object_attach_packet.h"
#include "objects/small/engagement_object.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "support/net_controllers.h"

using qel::Vector3;

namespace {

// One message as its handler got it. The data word stays raw: for kMessageAttached it is the
// address of a scratch triple, for kMessageReleased the kind number itself. None of the pointers
// are owned.
struct Posted {
    Instance* to;
    int32_t message;
    uintptr_t data;
};
// Global because a message handler is a plain function that gets no pointer to the fixture. SetUp
// empties it, and tests that loop over cases clear it for each row so that the counts start from
// 0.
std::vector<Posted> g_pushPullPosted;
// Serves the player's instance, the crate and the ball alike, so the receiver has to be stored
// with each message. Refusals arrive at the player's instance, attach and release messages at the
// object.
uintptr_t Record(Instance* to, int32_t message, uintptr_t data) {
    g_pushPullPosted.push_back({to, message, data});
    return 0;
}
// Handed out by address through Query, so it needs static storage. Its 7 comes back as the last
// word of the triple the crate is sent on attaching.
EngagementProperties g_engagement{7, {}, 0};
// Every query but 85 is answered with 0, so the test that needs a composite object has to give
// that object a handler of its own.
uintptr_t Query(Instance*, int32_t query) {
    return query == 85 ? reinterpret_cast<uintptr_t>(&g_engagement) : 0;
}
int32_t CountPosted(const Instance* to, int32_t message) {
    int32_t n = 0;
    for (const Posted& p : g_pushPullPosted) n += p.to == to && p.message == message ? 1 : 0;
    return n;
}
// Searches from the newest message back. The result points into the vector, so it is only good
// until the next message is recorded or the list is cleared.
const Posted* LastPosted(const Instance* to, int32_t message) {
    for (auto it = g_pushPullPosted.rbegin(); it != g_pushPullPosted.rend(); ++it)
        if (it->to == to && it->message == message) return &*it;
    return nullptr;
}
// The tolerance is absolute and applies to each component. EXPECT rather than ASSERT lets one
// failure show all the components that differ.
void ExpectNearXYZ(const Vector3& got, const Vector3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

// Extends the activity fixture with a physics world, a crate of mass 10 and a ball of mass 5. The
// objects are plain members with hand-made handlers, so a test sees just the messages, forces and
// proxies that the attach code causes.
class PushPull : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        g_pushPullPosted.clear();
        // The agent holds its object data as const. The cast lets the tests tune it in place, so a
        // value that a test changes half-way, such as forceCeiling, stays in force for the rest of
        // that test.
        data = const_cast<PlayerObjectData*>(agent->objectData);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(player->m_engagement, nullptr);
        // Round values that let the expected results be worked out by hand: a crate of mass 10
        // gives a proxy of 10 x 0.5 = 5 and a force cap of 10 x 1 = 10, and cones 90 wide have
        // their edges at 45 and 135 degrees.
        PlayerPushPullTuning& t = data->pushPull;
        t.rateFullSpeed = 20.0f;
        t.rateAtRest = 0.5f;
        t.rateAtFull = 2.0f;
        t.speed = 10.0f;
        t.momentumBudget = 0.0f;
        t.forcePerMass = 1.0f;
        // 0 switches the ceiling off and leaves the mass cap alone in charge; the force test sets
        // it to 4 to see it work.
        t.forceCeiling = 0.0f;
        t.pushCone = 90.0f;
        t.pullCone = 90.0f;
        t.proxyRadius = 8.0f;
        t.proxyMassFraction = 0.5f;
        t.jointIterations = 6;
        // Attach, drive and detach write the playback rate and the blends to processor 0 of this
        // component, so the instance needs one even though nothing is drawn.
        instance->anim = AnimComponent::Create(1, instance);
        instance->messageHandler = &Record;
        instance->serial = 11;
        // Fills the gap only if the base fixture left no camera manager. TearDown compares the
        // address for the same reason, so that it takes back this one and leaves another in place.
        if (player->m_cameraManager == nullptr) player->m_cameraManager = &m_camera;
        // The first three numbers are the room for bodies, geometries and joints. The crate and
        // the ball use two bodies and one geometry, which leaves 8, 9 and 5 for the proxies.
        MakeWorld(MultibodyDesc{10, 10, 5, 10, 5, 1, 1});
    }
    void TearDown() override {
        // Blanking the records destroys no proxy. A test that ends while still attached leaves its
        // proxy to the world, which goes further down.
        player->m_pushPull = PushPullAttachment{};
        player->m_ballRoll = BallRollAttachment{};
        player->engagedObject = nullptr;
        player->m_engagement->engagedBody = nullptr;
        if (player->m_cameraManager == &m_camera) player->m_cameraManager = nullptr;
        instance->messageHandler = nullptr;
        // These can point at controllers on the test body's stack, which is already gone when
        // TearDown runs.
        instance->localController = instance->netController = nullptr;
        instance->serial = 0;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        MultibodySystem::Destroy(world);
        world = nullptr;
        // The global must not be left on the world destroyed just above, or the next test would
        // save and use a dead pointer.
        gMultibodySystem = m_savedWorld;
        // Runs for every test, whether or not it made a manager, because Replica and the online
        // fixture create one that would otherwise last into the next test.
        DestroyNetworkManager();
        PlayerActivities::TearDown();
    }
    // Can be called again within a test. That destroys the old world and resets both instances, so
    // body pointers taken earlier are dead and Engage has to be called anew.
    void MakeWorld(const MultibodyDesc& desc) {
        if (world != nullptr) MultibodySystem::Destroy(world);
        world = MultibodySystem::Create(&desc);
        ASSERT_NE(world, nullptr);
        gMultibodySystem = world;
        crateBody = world->CreateBody();
        // The crate gets mass but no geometry. The single geometry of the "no geometry" case is
        // therefore used up by the ball.
        MassProperties mass;
        mass.InitBox(10.0f, Vector3(40.0f, 40.0f, 40.0f));
        crateBody->SetMassProperties(mass);
        crateBody->SetPosition(Vector3(0.0f, -100.0f, 20.0f));
        // Assigning a fresh Instance also drops flags, parent and controllers left by an earlier
        // row, which is why the handlers and the body are set again each time.
        crate = Instance{};
        crate.serial = 31;
        crate.rigidBody = crateBody;
        crate.messageHandler = &Record;
        crate.queryHandler = &Query;
        ball = Instance{};
        ball.serial = 32;
        ball.messageHandler = &Record;
        ball.queryHandler = &Query;
        ballBody = nullptr;
        // The crate has already taken one body, so the ball needs a second and a geometry for its
        // sphere. Without that room ballBody stays null and the ball instance has no rigid body.
        if (desc.maxBodies > 1 && desc.maxGeometries > 0) {
            ballBody = world->CreateBody();
            Geometry* g = world->CreateGeometry();
            g->InitSphere(40.0f, Vector3());
            ballBody->AddGeometry(g);
            MassProperties ballMass;
            ballMass.InitSphere(5.0f, 40.0f);
            ballBody->SetMassProperties(ballMass);
            // With a radius of 40, a centre at height 40 puts the ball's lowest point at z = 0.
            ballBody->SetPosition(Vector3(0.0f, -100.0f, 40.0f));
            ball.rigidBody = ballBody;
        }
    }
    // The player engages `object` at (0, -60): forward is -y, the contact
    // point 40 in front of the crate's centre in its own frame.
    void Engage(Instance* object) {
        player->engagedObject = object;
        PlayerEngagement& e = *player->m_engagement;
        // The body is stored beside the object, so clearing engagedObject alone leaves engagedBody
        // set; the refusal test makes use of that.
        e.engagedBody = static_cast<Body*>(object->rigidBody);
        // The point lies at height 0 while the crate's centre is at 20. Taken into the crate's
        // frame it is (0, -60, 0) - (0, -100, 20) = (0, 40, -20), which differs from the
        // gripVector below, so a test can tell which of the two was used.
        e.worldPoint = qel::Vector4(0.0f, -60.0f, 0.0f, 0.0f);
        e.orientation = qel::kQuatIdentity;
        e.gripVector = qel::Vector4(0.0f, 40.0f, 0.0f, 0.0f);
    }
    // Writes the stick state directly, with no input device behind it. Magnitude 0 is a released
    // stick, and then the desired velocity is zero whatever the angle.
    void Stick(float magnitude, float heading) {
        player->m_stateControl->moveStick.magnitude = magnitude;
        player->m_stateControl->moveStick.stickWorldHeading = heading;
    }
    // Makes the fixture's player a remote one in a session this machine has joined. The controller
    // stays the caller's and is pointed to until TearDown, so it must live as long as the test
    // body.
    void Replica(PlayerRemoteController& remote) {
        CreateNetworkManager()->SetSession(true, false, 1);
        remote.flags = InstanceNetworkController::kStateRemoteControlled;
        instance->netController = &remote;
    }
    AnimProcessor* Processor() { return instance->anim->GetProcessor(0); }

    PlayerObjectData* data = nullptr;
    MultibodySystemImpl* world = nullptr;
    Body* crateBody = nullptr;
    Body* ballBody = nullptr;
    // Reset in place by MakeWorld, so their addresses stay the same for the whole test while their
    // contents do not.
    Instance crate, ball;
    CameraManager m_camera;
    // Taken when the fixture is constructed, before SetUp replaces the global. Saving it in
    // MakeWorld would go wrong on the second call, which would save the fixture's own world.
    MultibodySystemImpl* m_savedWorld = gMultibodySystem;
};

// Checks the wiring from state and slot to function. States 188 and 191 detach on exit, and 187
// and 190 do so after entry, so a detach can run twice in a row; the letting-go test covers the
// second run.
TEST_F(PushPull, TheActivitiesAreOnAgentZero) {
    struct Row {
        int32_t id;
        int32_t slot;
        SCActivityFunction function;
    } rows[] = {
        {186, kSCEnter, &PlayerSC_PushPull::AttachEntry},
        {187, kSCAfterEnter, &PlayerSC_PushPull::DetachEntry},
        {188, kSCAfterEnter, &PlayerSC_PushPull::Start},
        {188, kSCAfterEnterShared, &PlayerSC_PushPull::Start},
        {188, kSCExit, &PlayerSC_PushPull::DetachEntry},
        {188, kSCPerFrame, &PlayerSC_PushPull::Process},
        {189, kSCEnter, &PlayerSC_BallRoll::AttachEntry},
        {190, kSCAfterEnter, &PlayerSC_BallRoll::DetachEntry},
        {191, kSCAfterEnter, &PSCAF_A_BallRoll_InstallCallback},
        {191, kSCAfterEnterShared, &PSCAF_A_BallRoll_InstallCallback},
        {191, kSCExit, &PlayerSC_BallRoll::DetachEntry},
        {191, kSCPerFrame, &PSCAF_P_BallRoll_Roll},
    };
    for (const Row& r : rows) EXPECT_EQ(agent->links[r.id].activities[r.slot], r.function) << r.id << " " << r.slot;
}

// Follows one successful attach through all it leaves behind: the proxy body, its sphere, the
// joint, the grip and axis in the crate's frame, the held flag, the message and the camera's
// object.
TEST_F(PushPull, AttachingToACrateBuildsTheProxyOnAFixedJointAndTellsTheCrate) {
    Engage(&crate);
    const int32_t bodies = world->GetBodyCount();
    PlayerSC_PushPull::AttachEntry(agent);
    const PushPullAttachment& a = player->m_pushPull;
    ASSERT_EQ(a.attached, 1);
    EXPECT_EQ(world->GetBodyCount(), bodies + 1);
    ASSERT_NE(a.body, nullptr);
    EXPECT_STREQ(a.body->name, "PushPull Proxy");
    EXPECT_FLOAT_EQ(a.body->GetMass(), 5.0f) << "half the crate's mass";
    EXPECT_EQ(a.body->GetUserData(), instance);
    // The y value is -60 + 8 / 2 = -56. The grip is the engagement's world point, so the height is
    // 0 and not the crate's 20.
    ExpectNearXYZ(a.body->GetPosition(), Vector3(0.0f, -56.0f, 0.0f), "grip + y axis x radius / 2");
    ASSERT_NE(a.geometry, nullptr);
    EXPECT_EQ(a.geometry->GetBody(), a.body);
    EXPECT_FLOAT_EQ(a.geometry->GetRadius(), 8.0f);
    EXPECT_EQ(a.geometry->GetCollisionClass(), 7);
    EXPECT_EQ(a.geometry->GetFlags(), 15);
    EXPECT_FLOAT_EQ(a.geometry->GetFriction(), 0.0f);
    EXPECT_FLOAT_EQ(a.geometry->GetContactCoefficient(), 0.1f);
    // The geometry points back into the player's own attachment record, whose first word names the
    // crate. The record must stay where it is for as long as the proxy exists.
    EXPECT_EQ(a.geometry->GetOwnerData(), &player->m_pushPull.userData);
    EXPECT_EQ(a.userData.words[0], &crate);
    ASSERT_NE(a.joint, nullptr);
    EXPECT_EQ(a.joint->GetType(), kJointFixed);
    EXPECT_TRUE(a.joint->IsEnabled());
    EXPECT_EQ(a.joint->GetFirstBody(), a.body);
    EXPECT_EQ(a.joint->GetSecondBody(), crateBody);
    EXPECT_EQ(a.joint->iterations, 6);
    EXPECT_EQ(a.objectBody, crateBody);
    EXPECT_EQ(a.object.Get(), &crate);
    ExpectNearXYZ(Vector3(a.localGripPoint), Vector3(0.0f, 40.0f, -20.0f), "the grip in the crate's frame");
    // The identity orientation has its forward along -y, and the crate is not rotated, so the axis
    // is the same in both frames.
    ExpectNearXYZ(Vector3(a.localAxis), Vector3(0.0f, -1.0f, 0.0f), "the engagement's forward in the crate's frame");
    EXPECT_NE(crate.flags & kObjectFlagHeldByPlayer, 0u);
    const Posted* attached = LastPosted(&crate, kMessageAttached);
    ASSERT_NE(attached, nullptr);
    // The message carries only the triple's address. The triple holds who attached, the kind (1
    // for a crate, 2 for a ball) and the number from the object's engagement properties.
    const auto* triple = reinterpret_cast<const qel::ScratchTriple*>(attached->data);
    EXPECT_EQ(triple->pointer, instance);
    EXPECT_EQ(triple->a, 1u);
    EXPECT_EQ(triple->b, 7u);
    EXPECT_EQ(player->m_cameraManager->Game().ObjectCamera(), &crate);
    EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 0);
}

// Unlike the crate's fixed joint, both joints are there after the attach but switched off, so at
// this point the proxy does not yet constrain the ball.
TEST_F(PushPull, AttachingToABallBuildsADisabledPairOfBallJoints) {
    Engage(&ball);
    PlayerSC_BallRoll::AttachEntry(agent);
    const BallRollAttachment& a = player->m_ballRoll;
    ASSERT_EQ(a.attached, 1);
    ASSERT_NE(a.body, nullptr);
    EXPECT_STREQ(a.body->name, "BallRoll Proxy");
    // Neither the ball's mass of 5 nor proxyMassFraction enters here: half the ball's mass would
    // be 2.5.
    EXPECT_FLOAT_EQ(a.body->GetMass(), 1.0f);
    ExpectNearXYZ(a.body->GetPosition(), ballBody->GetPosition(), "the proxy sits at the ball");
    EXPECT_FLOAT_EQ(a.geometry->GetRadius(), 40.0f) << "the ball's own radius";
    EXPECT_EQ(a.geometry->GetCollisionClass(), 7);
    ASSERT_TRUE(a.ballJoint != nullptr && a.worldJoint != nullptr);
    EXPECT_EQ(a.ballJoint->GetType(), kJointBall);
    EXPECT_EQ(a.ballJoint->GetSecondBody(), ballBody);
    EXPECT_EQ(a.worldJoint->GetType(), kJointBallAxes);
    EXPECT_EQ(a.worldJoint->GetFirstBody(), nullptr) << "held by the world";
    EXPECT_FALSE(a.ballJoint->IsEnabled());
    EXPECT_FALSE(a.worldJoint->IsEnabled());
    const Posted* attached = LastPosted(&ball, kMessageAttached);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(reinterpret_cast<const qel::ScratchTriple*>(attached->data)->a, 2u);
    EXPECT_NE(ball.flags & kObjectFlagHeldByPlayer, 0u);
}

// Each row must be turned down before anything is built. Both attach functions are tried with a
// held object and with no object, and the refusal goes to the player, never to the object.
TEST_F(PushPull, NothingEngagedOrAnObjectAnotherPlayerHoldsIsRefusedWith469AndNoProxy) {
    using Attach = void (*)(Agent*);
    struct Case {
        const char* name;
        Attach attach;
        bool ballObject;
        bool engaged;
    } cases[] = {
        {"push-pull, held", &PlayerSC_PushPull::AttachEntry, false, true},
        {"push-pull, nothing", &PlayerSC_PushPull::AttachEntry, false, false},
        {"ball roll, held", &PlayerSC_BallRoll::AttachEntry, true, true},
        {"ball roll, nothing", &PlayerSC_BallRoll::AttachEntry, true, false},
    };
    for (const Case& c : cases) {
        g_pushPullPosted.clear();
        Instance* object = c.ballObject ? &ball : &crate;
        Engage(object);
        object->flags = kObjectFlagHeldByPlayer;
        // Only the object pointer is cleared; Engage has left engagedBody set. An attach that
        // looked at the body alone would go ahead here.
        if (!c.engaged) player->engagedObject = nullptr;
        // Counted again for each row and compared after the call, so a proxy left half-built would
        // show up as a difference.
        const int32_t bodies = world->GetBodyCount(), geometries = world->GetGeometryCount();
        c.attach(agent);
        EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 1) << c.name;
        EXPECT_EQ(world->GetBodyCount(), bodies) << c.name;
        EXPECT_EQ(world->GetGeometryCount(), geometries) << c.name;
        EXPECT_EQ(player->m_pushPull.attached + player->m_ballRoll.attached, 0) << c.name;
        EXPECT_EQ(CountPosted(object, kMessageAttached), 0) << c.name;
        // Nothing was attached, so no detach will take away the flag that was set by hand above.
        object->flags = 0;
    }
}

// Lets the attach fail at different stages. Whatever had been built by then must be destroyed
// again, the record must stay empty and the object must not be marked as held.
TEST_F(PushPull, AWorldOutOfBodiesOrJointsLeavesNothingBehindAndRefuses) {
    using Attach = void (*)(Agent*);
    // Two bodies are used up by the crate and the ball, one geometry by the ball's sphere. A limit
    // of 0 joints stops the crate's single joint; a limit of 1 lets the ball roll make the first
    // of its two, so there is a joint to take back.
    struct Case {
        const char* name;
        Attach attach;
        bool ballObject;
        MultibodyDesc desc;
    } cases[] = {
        {"push-pull, no joint", &PlayerSC_PushPull::AttachEntry, false, {10, 10, 0, 10, 5, 1, 1}},
        {"push-pull, no body", &PlayerSC_PushPull::AttachEntry, false, {2, 10, 5, 10, 5, 1, 1}},
        {"push-pull, no geometry", &PlayerSC_PushPull::AttachEntry, false, {10, 1, 5, 10, 5, 1, 1}},
        {"ball roll, one joint", &PlayerSC_BallRoll::AttachEntry, true, {10, 10, 1, 10, 5, 1, 1}},
        {"ball roll, no body", &PlayerSC_BallRoll::AttachEntry, true, {2, 10, 5, 10, 5, 1, 1}},
    };
    for (const Case& c : cases) {
        g_pushPullPosted.clear();
        // The limits are fixed when a world is created, so each row needs its own. This has to
        // come before Engage, because it replaces the bodies that Engage points at.
        MakeWorld(c.desc);
        Instance* object = c.ballObject ? &ball : &crate;
        Engage(object);
        const int32_t bodies = world->GetBodyCount(), geometries = world->GetGeometryCount();
        const int32_t joints = world->GetJointCount();
        c.attach(agent);
        EXPECT_EQ(world->GetBodyCount(), bodies) << c.name;
        EXPECT_EQ(world->GetGeometryCount(), geometries) << c.name;
        EXPECT_EQ(world->GetJointCount(), joints) << c.name;
        EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 1) << c.name;
        EXPECT_EQ(player->m_pushPull.attached + player->m_ballRoll.attached, 0) << c.name;
        EXPECT_EQ(object->flags & kObjectFlagHeldByPlayer, 0u) << c.name;
        // A pointer left here would name a destroyed proxy, and a later detach would find it.
        EXPECT_EQ(player->m_pushPull.body, nullptr) << c.name;
        EXPECT_EQ(player->m_ballRoll.body, nullptr) << c.name;
    }
}

// Attaches and detaches each kind twice, once with an ordinary object and once with one being torn
// down. The proxy goes in all rows; the object is told and its flag cleared only if it is not
// being torn down.
TEST_F(PushPull, LettingGoDestroysTheProxyAndReleasesTheObjectUnlessItIsTornDown) {
    using Entry = void (*)(Agent*);
    struct Case {
        const char* name;
        Entry attach, detach;
        bool ballObject;
        // Added to the object's flags after the attach, so that only the detach meets them.
        uint32_t flagsAtDetach;
        int32_t kind;
        bool told;
    } cases[] = {
        {"push-pull", &PlayerSC_PushPull::AttachEntry, &PlayerSC_PushPull::DetachEntry, false, 0, 1, true},
        {"push-pull, torn down", &PlayerSC_PushPull::AttachEntry, &PlayerSC_PushPull::DetachEntry, false,
         kObjectFlagTornDown, 1, false},
        {"ball roll", &PlayerSC_BallRoll::AttachEntry, &PlayerSC_BallRoll::DetachEntry, true, 0, 2, true},
        {"ball roll, torn down", &PlayerSC_BallRoll::AttachEntry, &PlayerSC_BallRoll::DetachEntry, true,
         kObjectFlagTornDown, 2, false},
    };
    for (const Case& c : cases) {
        g_pushPullPosted.clear();
        MakeWorld(MultibodyDesc{10, 10, 5, 10, 5, 1, 1});
        Instance* object = c.ballObject ? &ball : &crate;
        Engage(object);
        const int32_t bodies = world->GetBodyCount(), geometries = world->GetGeometryCount();
        c.attach(agent);
        ASSERT_EQ(world->GetBodyCount(), bodies + 1) << c.name;
        // An unusual rate, so that the 1.0 expected after the detach proves a reset and not a
        // value that never changed.
        Processor()->SetPlaybackRate(1.7f);
        object->flags |= c.flagsAtDetach;
        c.detach(agent);
        EXPECT_EQ(world->GetBodyCount(), bodies) << c.name;
        EXPECT_EQ(world->GetGeometryCount(), geometries) << c.name;
        // Compared with 0 and not with an earlier count, since the crate and the ball have no
        // joints of their own.
        EXPECT_EQ(world->GetJointCount(), 0) << c.name;
        EXPECT_EQ(player->m_pushPull.attached + player->m_ballRoll.attached, 0) << c.name;
        EXPECT_EQ(player->m_pushPull.object.Get(), nullptr) << c.name;
        EXPECT_EQ(player->m_ballRoll.object.Get(), nullptr) << c.name;
        EXPECT_EQ(player->m_cameraManager->Game().ObjectCamera(), nullptr) << c.name;
        EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 1.0f) << c.name;
        EXPECT_EQ(CountPosted(object, kMessageReleased), c.told ? 1 : 0) << c.name;
        if (c.told) {
            // Here the data word is the kind itself, whereas the attach message carries the
            // address of a triple.
            EXPECT_EQ(LastPosted(object, kMessageReleased)->data, static_cast<uintptr_t>(c.kind)) << c.name;
            EXPECT_EQ(object->flags & kObjectFlagHeldByPlayer, 0u) << c.name;
        } else {
            EXPECT_NE(object->flags & kObjectFlagHeldByPlayer, 0u) << c.name << ": a torn-down object is left as it is";
        }
        // A second detach finds nothing attached.
        g_pushPullPosted.clear();
        c.detach(agent);
        EXPECT_TRUE(g_pushPullPosted.empty()) << c.name;
        object->flags = 0;
    }
}

// The record still holds pointers to a body, a geometry and a joint that went with their world.
// The detach must drop them without a call on any of them.
TEST_F(PushPull, LettingGoAfterTheWorldIsGoneForgetsTheProxyWithoutTouchingIt) {
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    ASSERT_EQ(player->m_pushPull.attached, 1);
    // The level's world goes (and a new one comes) while the player pushes.
    MultibodySystem::Destroy(world);
    // The new world has room for everything, so the detach cannot tell from a missing world that
    // its proxy is gone.
    const MultibodyDesc desc{4, 4, 2, 4, 2, 1, 1};
    world = MultibodySystem::Create(&desc);
    gMultibodySystem = world;
    crate.serial = 0;   // the crate went with its level
    PlayerSC_PushPull::DetachEntry(agent);
    EXPECT_EQ(player->m_pushPull.attached, 0);
    EXPECT_EQ(player->m_pushPull.body, nullptr);
    EXPECT_EQ(player->m_pushPull.geometry, nullptr);
    // The new world started empty and has to stay so: the detach neither adds to it nor takes
    // anything out.
    EXPECT_EQ(world->GetBodyCount(), 0);
    // Both bodies belonged to the first world. The world that TearDown destroys is the second one.
    crateBody = ballBody = nullptr;
}

// An object has one held flag however many players hold it. When a replica lets go, the flag and
// the release message must depend on whether this machine's own player still holds the same
// object.
TEST_F(PushPull, TheReplicasDetachKeepsTheHoldOfTheLocalPlayerOnTheSameObject) {
    test_players::SetPlayers(2);
    // The roles are swapped in this test: the fixture's player is the replica, and player 1 is the
    // local one.
    Player* local = PlayerManager::GetPlayer(1);
    PlayerRemoteController remote;
    InstanceNetworkController own;
    own.flags = InstanceNetworkController::kStateLocallyControlled;
    using Entry = void (*)(Agent*);
    struct Case {
        const char* name;
        Entry detach;
        bool ballObject;
        bool localHoldsIt;
    } cases[] = {
        {"push-pull, both hold", &PlayerSC_PushPull::DetachEntry, false, true},
        {"push-pull, only the replica", &PlayerSC_PushPull::DetachEntry, false, false},
        {"ball roll, both hold", &PlayerSC_BallRoll::DetachEntry, true, true},
        {"ball roll, only the replica", &PlayerSC_BallRoll::DetachEntry, true, false},
    };
    for (const Case& c : cases) {
        g_pushPullPosted.clear();
        Replica(remote);
        // Set back for each row, because the detach is expected to raise it to 1.
        remote.holdFlag = 0;
        local->m_instance->localController = &own;
        Instance* object = c.ballObject ? &ball : &crate;
        object->flags = kObjectFlagHeldByPlayer;
        if (c.ballObject) {
            // The record is filled by hand, since AttachEntry builds nothing for a replica.
            player->m_ballRoll.object.Set(object);
            player->m_ballRoll.objectBody = ballBody;
            player->m_ballRoll.attached = 1;
            // Only the handle is set for the local player and its attached field stays 0, so the
            // handle alone has to count as a hold.
            local->m_ballRoll.object.Set(c.localHoldsIt ? object : nullptr);
        } else {
            player->m_pushPull.object.Set(object);
            player->m_pushPull.objectBody = crateBody;
            player->m_pushPull.attached = 1;
            local->m_pushPull.object.Set(c.localHoldsIt ? object : nullptr);
        }
        c.detach(agent);
        EXPECT_EQ(remote.holdFlag, 1) << c.name;
        EXPECT_EQ((object->flags & kObjectFlagHeldByPlayer) != 0, c.localHoldsIt) << c.name;
        EXPECT_EQ(CountPosted(object, kMessageReleased), c.localHoldsIt ? 0 : 1) << c.name;
        EXPECT_EQ(player->m_pushPull.object.Get(), nullptr) << c.name;
        EXPECT_EQ(player->m_ballRoll.object.Get(), nullptr) << c.name;
        local->m_pushPull = PushPullAttachment{};
        local->m_ballRoll = BallRollAttachment{};
        // The controller lives on this test's stack, and the fixture's TearDown clears only its
        // own player's instance.
        local->m_instance->localController = nullptr;
        object->flags = 0;
    }
}

// A replica's crate moves by what the network sends. If the replica also pushed, the same motion
// would be applied twice, so only the blends may change here.
TEST_F(PushPull, TheReplicaDrivesOnlyTheAnimation) {
    PlayerRemoteController remote;
    Replica(remote);
    // Two values that differ in size and sign, so that swapped or mirrored blends would be
    // noticed.
    remote.replicatedBlend[0] = 0.25f;
    remote.replicatedBlend[1] = -0.5f;
    Engage(&crate);
    player->m_pushPull.object.Set(&crate);
    player->m_pushPull.objectBody = crateBody;
    player->m_pushPull.attached = 1;
    // Put to sleep first, so that finding it awake afterwards can only be the work of Process.
    crateBody->Sleep();
    // A full stick, which would give a force on a local player and must have no effect here.
    Stick(1.0f, 0.0f);
    PlayerSC_PushPull::Process(agent);
    EXPECT_FALSE(crateBody->IsAsleep()) << "woken for its replicated motion";
    ExpectNearXYZ(crateBody->userForce, Vector3(), "no drive on the replica");
    EXPECT_FLOAT_EQ(Processor()->blendParams[0], 0.25f);
    EXPECT_FLOAT_EQ(Processor()->blendParams[1], -0.5f);
    EXPECT_FLOAT_EQ(player->m_pushPull.blendX, 0.25f);
    EXPECT_FLOAT_EQ(player->m_pushPull.blendY, -0.5f);
    // The replica's attach is built by the packet, never by the entry.
    player->m_pushPull = PushPullAttachment{};
    const int32_t bodies = world->GetBodyCount();
    // The crate is still engaged and not marked as held, so nothing but the remote controller
    // keeps this attach from building a proxy.
    PlayerSC_PushPull::AttachEntry(agent);
    EXPECT_EQ(world->GetBodyCount(), bodies);
    EXPECT_EQ(player->m_pushPull.attached, 0);
}

TEST_F(PushPull, TheLocalDrivePushesTheCrateAlongTheEngagementsForward) {
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    ASSERT_EQ(player->m_pushPull.attached, 1);
    // The stick straight along the player's facing (heading 0 faces -y).
    Stick(1.0f, 0.0f);
    // With the crate at rest the raw force is 10 x 10 x 0.25 = 25 along -y. The cap of 10 x 1 = 10
    // is lower, so the result is -10.
    PlayerSC_PushPull::Process(agent);
    EXPECT_NEAR(player->m_pushPull.body->userForce.z, kAttachProxyLift, 1e-4f);
    // desired = forward (0, -1) x 10; the force (desired - 0) x mass x 0.25,
    // at most mass x 1.
    ExpectNearXYZ(crateBody->userForce, Vector3(0.0f, -10.0f, 0.0f), "capped at mass x force per mass");
}

// An input towards the side vector gives a negative angle, one away from it a positive angle. The
// length does not matter: an input of length 2 along the facing still gives 0.
TEST_F(PushPull, TheInputAngleIsSignedByTheSideAndZeroWithoutInput) {
    const Vector3 facing(0.0f, -1.0f, 0.0f), side(1.0f, 0.0f, 0.0f);
    struct Case {
        Vector3 input;
        float angle;
    } cases[] = {
        {Vector3(), 0.0f},
        {Vector3(0.0f, -2.0f, 0.0f), 0.0f},
        {Vector3(1.0f, 0.0f, 0.0f), -90.0f},
        {Vector3(-1.0f, 0.0f, 0.0f), 90.0f},
        {Vector3(-1.0f, -1.0f, 0.0f), 45.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PushPull_SignedInputAngle(facing, side, c.input), c.angle, 1e-3f) << c.input.x << " " << c.input.y;
    // Angle 0 falls into class 0 even with no input. Standing still therefore has to come from the
    // stick's magnitude, not from the class.
    EXPECT_EQ(PLAYER_ClassifyPushAngle(0.0f, PushPullCones::FromWidths(90.0f, 90.0f)), 0) << "no input pushes";
}

// The classes are 0 for push, 1 for pull, 2 for the negative side and 3 for the positive side. An
// angle right on the push edge already belongs to the side, one right on the pull edge to the pull
// cone.
TEST_F(PushPull, TheDesiredVelocityFollowsTheConesAndTurnsAcrossTheSideSectors) {
    Stick(1.0f, 0.0f);
    const PushPullCones cones = PushPullCones::FromWidths(90.0f, 90.0f);   // 45, -45, 135, -135
    const Vector3 axis(0.0f, 1.0f, 0.0f);   // push along -axis
    // Across a side sector the direction turns by up to 180 degrees. At 90 the way through is (90
    // - 45) / (135 - 45) = 0.5, a turn of 90 degrees from (0, -2) to (-2, 0). At the edges the
    // turn is 0 or 180, so the velocity does not jump between classes.
    struct Case {
        const char* name;
        float angle;
        int32_t cls;
        Vector3 velocity;
    } cases[] = {
        {"inside the push cone", 10.0f, 0, Vector3(0.0f, -2.0f, 0.0f)},
        {"at the push cone's edge", 45.0f, 3, Vector3(0.0f, -2.0f, 0.0f)},
        {"half-way across the positive side", 90.0f, 3, Vector3(-2.0f, 0.0f, 0.0f)},
        {"at the pull cone's edge", 135.0f, 1, Vector3(0.0f, 2.0f, 0.0f)},
        {"half-way across the negative side", -90.0f, 2, Vector3(2.0f, 0.0f, 0.0f)},
        {"at the negative pull edge", -135.0f, 1, Vector3(0.0f, 2.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PLAYER_ClassifyPushAngle(c.angle, cones), c.cls) << c.name;
        ExpectNearXYZ(PushPull_DesiredVelocity(player, c.angle, 2.0f, c.cls, axis, cones), c.velocity, c.name);
    }
    Stick(0.0f, 0.0f);
    ExpectNearXYZ(PushPull_DesiredVelocity(player, 0.0f, 2.0f, 0, axis, cones), Vector3(), "a released stick stands still");
}

// Half of 180 puts the push edge at 90, and the pull edge is 180 - 90 = 90 too. The share of the
// way across would then be 0 / 0, so the sector's width has to be tested before the division.
TEST_F(PushPull, ASideSectorOfNoWidthTakesThePushDirectionInsteadOfDividingByZero) {
    Stick(1.0f, 0.0f);
    // 180 + 180: the side sectors close to single angles.
    const PushPullCones cones = PushPullCones::FromWidths(180.0f, 180.0f);
    const Vector3 axis(0.0f, 1.0f, 0.0f);
    // The side class is passed in by hand, so the empty sector is entered without asking the
    // classifier.
    for (int32_t cls : {2, 3}) {
        const float angle = cls == 3 ? 90.0f : -90.0f;
        const Vector3 v = PushPull_DesiredVelocity(player, angle, 2.0f, cls, axis, cones);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << cls;
        ExpectNearXYZ(v, Vector3(0.0f, -2.0f, 0.0f), "the push direction");
        // Only the length is checked here, as the direction also depends on where the player
        // stands relative to the ball.
        const Vector3 roll = PLAYER_BallRollTargetVelocity(cones, player, angle, 3, cls, Vector3(0.0f, 50.0f, 0.0f));
        EXPECT_TRUE(std::isfinite(roll.x) && std::isfinite(roll.y)) << cls;
        EXPECT_NEAR(qel::Vector3Length(roll), 3.0f, 1e-4f) << "normalised times the cap";
    }
}

// An axis straight up has no horizontal part, so flattening leaves a zero vector that cannot be
// normalised. The player's facing takes its place.
TEST_F(PushPull, AnUprightAxisPushesAlongTheFacing) {
    Stick(1.0f, 0.0f);
    instance->rotation.z = 1.5707964f;   // facing +x
    const PushPullCones cones = PushPullCones::FromWidths(90.0f, 90.0f);
    ExpectNearXYZ(PushPull_DesiredVelocity(player, 0.0f, 3.0f, 0, Vector3(0.0f, 0.0f, 1.0f), cones),
               Vector3(3.0f, 0.0f, 0.0f), "along the facing");
    // The ball's tangent under a player right over it is the facing too.
    ExpectNearXYZ(PLAYER_BallRollTargetVelocity(cones, player, 0.0f, 4, 0, Vector3()), Vector3(4.0f, 0.0f, 0.0f),
               "ball under the player");
}

// The force grows with the gap between target and actual velocity, then is shortened to the lower
// of the caps. Shortening the whole vector, not each component, keeps the push on course.
TEST_F(PushPull, AForceAboveTheCapIsScaledToTheCapKeepingItsDirection) {
    // With the crate at rest the gap equals the target velocity, which keeps the sums below
    // simple.
    crateBody->SetLinearVelocity(Vector3());
    // The raw force is target x 10 x 0.25. Row 1 gives 5 and stays. Row 2 loses its vertical 6,
    // gives 20 along y and is cut to 10. Row 3 gives (15, 20), of length 25, and is scaled by 4 /
    // 25 to (2.4, 3.2).
    struct Case {
        const char* name;
        float ceiling;
        Vector3 target;
        Vector3 force;
    } cases[] = {
        // mass 10: max = 10 x 1 x strength, the ceiling 4 x strength when set.
        {"below every cap", 0.0f, Vector3(2.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f)},
        {"above the mass cap", 0.0f, Vector3(0.0f, 8.0f, 6.0f), Vector3(0.0f, 10.0f, 0.0f)},
        {"above the ceiling", 4.0f, Vector3(6.0f, 8.0f, 0.0f), Vector3(2.4f, 3.2f, 0.0f)},
    };
    for (const Case& c : cases) {
        data->pushPull.forceCeiling = c.ceiling;
        // Cleared and put to sleep for each row, so that the force and the waking are those of
        // this one call.
        crateBody->userForce = Vector3();
        crateBody->Sleep();
        PLAYER_PushPullApplyForce(agent, crateBody, crateBody->GetPosition(), c.target);
        ExpectNearXYZ(crateBody->userForce, c.force, c.name);
        EXPECT_FALSE(crateBody->IsAsleep()) << c.name;
    }
    // The ball roll's cap bounds the whole force.
    ballBody->SetLinearVelocity(Vector3());
    ballBody->userForce = Vector3();
    // The target has the proportions 3 : 4 and the cap is 5, hence (3, 4). The last row left
    // forceCeiling at 4, so a result of length 5 also shows that this ceiling does not bind the
    // ball roll.
    PLAYER_BallRollApplyForce(agent, ballBody, ballBody->GetPosition(), Vector3(300.0f, 400.0f, 0.0f), 5.0f);
    ExpectNearXYZ(ballBody->userForce, Vector3(3.0f, 4.0f, 0.0f), "scaled to the roll cap");
}

TEST_F(PushPull, ThePlaybackRateAndBlendsFollowTheContactSpeed) {
    // Above a contact speed of 1.0 the rate runs from 0.5 to 2.0 with speed / fullSpeed: 10 / 20
    // gives 0.5 + 0.5 x 1.5 = 1.25. Up to and including 1.0 it is held at 1.0, and a full speed of
    // 0 takes the top rate instead of dividing.
    struct Case {
        const char* name;
        float speed, fullSpeed;
        float rate;
    } cases[] = {
        {"at rest", 0.0f, 20.0f, 1.0f},
        {"contact speed 1.0", 1.0f, 20.0f, 1.0f},
        {"half the full speed", 10.0f, 20.0f, 1.25f},
        {"past the full speed", 50.0f, 20.0f, 2.0f},
        {"no full speed", 5.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PushPull_PlaybackRate(c.speed, c.fullSpeed, 0.5f, 2.0f), c.rate) << c.name;
    // Filled with 9 so that the zeros expected below must have been written by the call.
    float out[2] = {9.0f, 9.0f};
    const Vector3 heading(0.0f, -1.0f, 0.0f), right(-1.0f, 0.0f, 0.0f);
    PLAYER_PushPullBlend(right, qel::kWorldUp, Vector3(0.0f, -5.0f, 0.0f), out, 0.0f, heading);
    EXPECT_EQ(out[0], 0.0f) << "no full-scale speed: blends of 0";
    EXPECT_EQ(out[1], 0.0f);
    // Forward is negative on the second blend: 5 along the heading out of 10 gives -0.5.
    PLAYER_PushPullBlend(right, qel::kWorldUp, Vector3(0.0f, -5.0f, 0.0f), out, 10.0f, heading);
    EXPECT_NEAR(out[0], 0.0f, 1e-4f);
    EXPECT_NEAR(out[1], -0.5f, 1e-4f) << "forward at half speed";
    // 50 / 10 would be 5; the blend stays within a length of 1.
    PLAYER_PushPullBlend(right, qel::kWorldUp, Vector3(0.0f, -50.0f, 0.0f), out, 10.0f, heading);
    EXPECT_NEAR(out[1], -1.0f, 1e-4f) << "clamped";
    // The crate's contact at rest keeps the animation at rate 1.0.
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    // Starts away from 1.0 so that the update has something to correct.
    Processor()->SetPlaybackRate(1.7f);
    PlayerSC_PushPull::UpdateAnimation(agent, crateBody, Vector3());
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 1.0f);
}

// Start and PSCAF_A_BallRoll_InstallCallback only install a callback. It is the later
// RunStateCallback that moves and turns the player, from the object's position at that moment.
TEST_F(PushPull, TheFollowCallbacksHoldThePlayerAtTheGripAndOffTheBall) {
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    PlayerSC_PushPull::Start(agent);
    EXPECT_EQ(agent->stateCallback, &PlayerSC_PushPull::FollowObject);
    // The grip is kept in the crate's frame, so it moves along: (30, -100, 20) + (0, 40, -20) =
    // (30, -60, 0). The player takes x and y from it and keeps its own height of 5.
    crateBody->SetPosition(Vector3(30.0f, -100.0f, 20.0f));
    instance->position = Vector3(0.0f, 0.0f, 5.0f);
    agent->RunStateCallback();
    ExpectNearXYZ(instance->position, Vector3(30.0f, -60.0f, 5.0f), "at the grip, own height kept");
    EXPECT_NEAR(instance->rotation.z, 0.0f, 1e-4f) << "facing along the crate's flattened axis";

    // The callback needs no more than the ball's body, so it is set by hand with no ball roll
    // attach before it.
    player->m_ballRoll.objectBody = ballBody;   // ball at (0, -100, 40), radius 40
    PSCAF_A_BallRoll_InstallCallback(agent);
    EXPECT_EQ(agent->stateCallback, &PlayerSC_BallRoll::FollowBall);
    // The player is 200 away from the centre and is drawn in to 40 + 90 = 130, so y becomes -100 +
    // 130 = 30.
    instance->position = Vector3(0.0f, 100.0f, 7.0f);
    agent->RunStateCallback();
    ExpectNearXYZ(instance->position, Vector3(0.0f, 30.0f, 7.0f), "radius + 90 from the centre");
    EXPECT_NEAR(instance->rotation.z, 0.0f, 1e-4f) << "facing the ball (-y)";
    // With no horizontal distance there is no direction in which to move the player out, so the
    // position must stay and not turn into NaN.
    instance->position = Vector3(0.0f, -100.0f, 7.0f);
    agent->RunStateCallback();
    ExpectNearXYZ(instance->position, Vector3(0.0f, -100.0f, 7.0f), "right over the centre: left where it is");
    // The callback remains installed after the body is gone, so it has to cope with a null body
    // each time it runs.
    player->m_ballRoll.objectBody = nullptr;
    instance->position = Vector3(5.0f, 5.0f, 5.0f);
    agent->RunStateCallback();
    ExpectNearXYZ(instance->position, Vector3(5.0f, 5.0f, 5.0f), "no ball body: nothing");
}

TEST_F(PushPull, TheBallRollAnimationOverTheBallsCentreTakesTheCentreAsTheContact) {
    ballBody->SetLinearVelocity(Vector3(0.0f, -20.0f, 0.0f));
    // Height 80 is the top of the ball, 40 + 40, straight over its centre. The horizontal
    // direction from ball to player then has no length.
    instance->position = Vector3(0.0f, -100.0f, 80.0f);
    PLAYER_BallRollAnimate(agent, ballBody);
    EXPECT_TRUE(std::isfinite(player->m_ballRoll.blend[0]) && std::isfinite(player->m_ballRoll.blend[1]));
    EXPECT_NEAR(player->m_ballRoll.blend[1], -1.0f, 1e-4f) << "forward at twice the full-scale speed";
    // The contact moves at 20, which is just rateFullSpeed, so the rate reaches rateAtFull.
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 2.0f);
}

// ---- the network ----

class PushPullOnline : public PushPull {
protected:
    // The base comes first because it prepares the instance that OwnPlayer gives a network
    // identity. The session starts with this machine as host; tests that need a joining machine
    // set it again.
    void SetUp() override {
        PushPull::SetUp();
        net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        own = test_net::OwnPlayer(net, instance);
        ASSERT_NE(own, nullptr);
    }
    // The two hooks are static members and outlast the test, so they are cleared here; the base
    // then destroys the manager.
    void TearDown() override {
        ObjectAttachPacket::s_sectionResolver = nullptr;
        ObjectAttachPacket::s_receiveHandler = nullptr;
        PushPull::TearDown();
    }
    // Takes all packets out of the manager, so a second call sees only what was sent since. The
    // returned packet is owned by the sent member and is gone after the next call.
    const ObjectAttachPacket* SentAttach() {
        sent = net->TakeSentPackets();
        for (const auto& p : sent)
            if (const auto* a = dynamic_cast<const ObjectAttachPacket*>(p.get())) return a;
        return nullptr;
    }
    NetworkManagerPC* net = nullptr;
    PlayerLocalController* own = nullptr;
    std::vector<std::unique_ptr<Packet>> sent;
};

// A section has no network id of its own. The receiver finds it through the parent's id, 41, and
// its place in the composite.
TEST_F(PushPullOnline, ASectionOfAnUberObjectIsAnnouncedByItsParentsIdAndSectionIndex) {
    Instance composite, other;
    composite.serial = 50;
    other.serial = 51;
    UberObjectComposite record;
    // The crate is put in the second place, so that index 1 is a real lookup and not a default of
    // 0.
    record.sectionCount = 2;
    record.sections[0].Set(&other);
    record.sections[1].Set(&crate);
    // The composite refers to a record on the stack, which is why it is detached from it at the
    // end of the test.
    UBEROBJECT_Attach(&composite, &record);
    composite.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == kQueryUberComposite ? 1 : 0; };
    InstanceNetworkController parentController;
    parentController.networkId = 41;
    composite.netController = &parentController;
    crate.parent = &composite;
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    EXPECT_EQ(player->m_pushPull.attached, 1);
    EXPECT_NE(crateBody->flags & kBodyFlag9, 0u) << "held in the session";
    const ObjectAttachPacket* packet = SentAttach();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->PlayerId(), own->networkId);
    EXPECT_EQ(packet->ObjectId(), 41);
    EXPECT_EQ(packet->Section(), 1);
    PlayerSC_PushPull::DetachEntry(agent);
    EXPECT_EQ(crateBody->flags & kBodyFlag9, 0u);
    // The crate is a fixture member and outlives the composite, so it must not keep it as its
    // parent.
    crate.parent = nullptr;
    UBEROBJECT_Attach(&composite, nullptr);
}

// Runs the same attach twice, first with no controller on the ball and then with one. Lack of an
// id drops the packet but not the attach.
TEST_F(PushPullOnline, AnObjectWithoutNetworkIdentityIsAttachedWithoutAPacket) {
    Engage(&ball);
    PlayerSC_BallRoll::AttachEntry(agent);
    EXPECT_EQ(player->m_ballRoll.attached, 1);
    EXPECT_EQ(SentAttach(), nullptr);
    InstanceNetworkController ballController;
    ballController.networkId = 60;
    ball.netController = &ballController;
    // Lets go of the first hold, since an object still marked as held would be refused the second
    // time.
    PlayerSC_BallRoll::DetachEntry(agent);
    ball.flags = 0;
    PlayerSC_BallRoll::AttachEntry(agent);
    const ObjectAttachPacket* packet = SentAttach();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->ObjectId(), 60);
    EXPECT_EQ(packet->Section(), ObjectAttachPacket::kNoSection);
    PlayerSC_BallRoll::DetachEntry(agent);
    ball.netController = nullptr;
}

// The proxy has to be complete before the packet goes out and the body is marked. In the other
// order the partner's machine would show a hold that never came about.
TEST_F(PushPullOnline, AnAttachTheWorldHasNoRoomForIsNeverAnnounced) {
    using Attach = void (*)(Agent*);
    // The casts give both entries one type, which the braced list needs in order to deduce its
    // element type.
    for (Attach attach : {Attach(&PlayerSC_PushPull::AttachEntry), Attach(&PlayerSC_BallRoll::AttachEntry)}) {
        MakeWorld(MultibodyDesc{10, 10, 0, 10, 5, 1, 1});
        InstanceNetworkController objectController;
        objectController.networkId = 44;
        const bool ballObject = attach == Attach(&PlayerSC_BallRoll::AttachEntry);
        Instance* object = ballObject ? &ball : &crate;
        object->netController = &objectController;
        Engage(object);
        attach(agent);
        EXPECT_EQ(SentAttach(), nullptr);
        Body* body = ballObject ? ballBody : crateBody;
        EXPECT_EQ(body->flags & kBodyFlag9, 0u) << "not marked held";
        EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 1);
        // The controller ends with this pass of the loop, while the object lives on.
        object->netController = nullptr;
        g_pushPullPosted.clear();
    }
}

// An object that neither it nor a parent networks is attached without a
// packet, and is given no controller of its own, loaded intro or not.
TEST_F(PushPullOnline, AnObjectNobodyNetworksIsAttachedWithoutAControllerOrAPacket) {
    // Builds a small loaded level by hand, with one intro of id 610. Both records come from the
    // default allocator and are given back to it at the end.
    auto* intro = static_cast<LevelIntro*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelIntro), qel::kMemTagMisc));
    *intro = LevelIntro{};
    intro->uniqueId = 610;
    auto* level = static_cast<LevelRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    *level = LevelRecord{};
    level->intros.count = 1;
    level->intros.first = qel::Ref32<LevelIntro>(intro);
    // A slot of the global stream table. Its contents are saved, and put back before the level is
    // freed, so the slot never points at freed memory.
    StreamUnit* slot = STREAM_GetUnitSlot(0);
    const StreamUnit saved = *slot;
    *slot = StreamUnit{};
    slot->loadState = kStreamUnitLoaded;
    slot->level = level;
    Instance parent;
    parent.serial = 52;
    // Four combinations: with and without a parent, and with an intro id that the level has (610)
    // or lacks (611). The outcome must be the same in all of them.
    for (Instance* withParent : {static_cast<Instance*>(nullptr), &parent}) {
        for (uint32_t introId : {610u, 611u}) {
            MakeWorld(MultibodyDesc{10, 10, 5, 10, 5, 1, 1});
            crate.introUniqueID = introId;
            crate.parent = withParent;
            Engage(&crate);
            PlayerSC_PushPull::AttachEntry(agent);
            EXPECT_EQ(player->m_pushPull.attached, 1) << introId;
            EXPECT_EQ(SentAttach(), nullptr) << introId;
            EXPECT_EQ(crate.localController, nullptr) << introId;
            EXPECT_EQ(parent.localController, nullptr) << introId;
            EXPECT_NE(crateBody->flags & kBodyFlag9, 0u) << "held in the session all the same";
            PlayerSC_PushPull::DetachEntry(agent);
        }
    }
    crate.parent = nullptr;
    *slot = saved;
    qel::GetDefaultAllocator()->Free(level);
    qel::GetDefaultAllocator()->Free(intro);
}

TEST_F(PushPullOnline, APushPullDetachOnAJoiningMachineHandsTheObjectBack) {
    // Replaces the host session from SetUp; the false makes this the joining machine.
    net->SetSession(true, false, 1);
    InstanceNetworkController crateController;
    crate.localController = &crateController;
    Engage(&crate);
    PlayerSC_PushPull::AttachEntry(agent);
    // Read after the attach, so that only a transfer made by the detach is counted.
    const int32_t before = net->TransferCount();
    PlayerSC_PushPull::DetachEntry(agent);
    EXPECT_EQ(net->TransferCount(), before + 1);
    EXPECT_EQ(net->LastTransferred(), &crateController);
    crate.localController = nullptr;
}

// Covers three things in turn: the byte layout, the parsing of a buffer that is too short, and the
// receiving side with ids that can and cannot be resolved.
TEST_F(PushPullOnline, TheAttachPacketTravelsLittleEndianAndDropsWhatItCannotResolve) {
    // The constructor takes player, section, object, but the bytes run player, object, section.
    // 0x0102 is written as 02 01 and 0x0304 as 04 03, low byte first.
    const ObjectAttachPacket packet(0x0102, 4, 0x0304);
    const uint8_t expected[6] = {ObjectAttachPacket::kWireId, 0x02, 0x01, 0x04, 0x03, 4};
    for (int32_t i = 0; i < ObjectAttachPacket::kSize; ++i) EXPECT_EQ(packet.Bytes()[i], expected[i]) << i;
    EXPECT_EQ(ObjectAttachPacket::FromBytes(expected, 5), nullptr);
    ASSERT_NE(ObjectAttachPacket::FromBytes(expected, 6), nullptr);
    EXPECT_EQ(ObjectAttachPacket::FromBytes(expected, 6)->ObjectId(), 0x0304);

    Instance section;
    section.serial = 70;
    const uint16_t me = own->networkId;
    test_net::FollowPartner(net, &crate, 40);
    test_net::FollowPartner(net, &ball, 41);   // a composite with one section
    // Static because the lambdas below have no captures, as a plain function pointer requires, and
    // so cannot reach the locals of the test.
    static Instance* s_section = nullptr;
    s_section = &section;
    // Knows one section only, index 0 of id 41. Index 5 and id 99 both come back as null, which
    // the packet must count as ignored.
    ObjectAttachPacket::s_sectionResolver = [](uint16_t id, uint8_t index) -> Instance* {
        return id == 41 && index == 0 ? s_section : nullptr;
    };
    static int32_t s_received = 0;
    static Instance* s_object = nullptr;
    s_received = 0;
    ObjectAttachPacket::s_receiveHandler = [](Instance*, Instance* object) {
        ++s_received;
        s_object = object;
    };
    struct Case {
        const char* name;
        uint16_t player, object;
        uint8_t section;
        Instance* resolved;
    } cases[] = {
        {"whole object", me, 40, 255, &crate},
        {"section", me, 41, 0, &section},
        {"unknown player", 9, 40, 255, nullptr},
        {"unknown object", me, 99, 255, nullptr},
        {"section past the composite", me, 41, 5, nullptr},
        {"section of an unknown composite", me, 99, 0, nullptr},
    };
    for (const Case& c : cases) {
        s_received = 0;
        s_object = nullptr;
        // A running total for the whole process, so each row compares with the value just before
        // its own packet.
        const int32_t ignored = ObjectAttachPacket::s_ignored;
        ObjectAttachPacket(c.player, c.section, c.object).Receive(nullptr);
        EXPECT_EQ(s_received, c.resolved != nullptr ? 1 : 0) << c.name;
        EXPECT_EQ(s_object, c.resolved) << c.name;
        EXPECT_EQ(ObjectAttachPacket::s_ignored, ignored + (c.resolved != nullptr ? 0 : 1)) << c.name;
    }
    // Both instances stay in the fixture, so the manager must forget them before TearDown.
    net->RemoveInstance(&crate, false);
    net->RemoveInstance(&ball, false);
}

// The other end of the attach: the partner took the crate, and this machine has to drop its own
// player's hold, fill in the replica's record without a proxy and pass on control of the crate.
TEST_F(PushPullOnline, AReceivedAttachMirrorsItOnTheReplicaAndHandsTheObjectOver) {
    net->SetSession(true, false, 1);
    test_players::SetPlayers(2);
    Player* partner = PlayerManager::GetPlayer(1);
    Instance* partnerInstance = partner->m_instance;
    PlayerRemoteController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    // Starts at 1 so that the 0 expected after the attach shows that it was cleared.
    remote.holdFlag = 1;
    partnerInstance->netController = &remote;
    ASSERT_NE(partner->m_engagement, nullptr);
    // This machine's player held the crate the partner now takes.
    player->m_engagement->heldObject.Set(&crate);
    crate.flags = kObjectFlagHeldByPlayer;
    InstanceNetworkController crateController;
    crate.localController = &crateController;
    // The partner's engagement is filled in beforehand and supplies the body, the kind and the
    // grip for the record. Its world point is at height 20, level with the crate's centre, so the
    // local grip has z = 0.
    partner->engagedObject = &crate;
    partner->m_engagement->engagedBody = crateBody;
    partner->m_engagement->recordKind = kAttachKindPushPull;
    partner->m_engagement->worldPoint = qel::Vector4(0.0f, -60.0f, 20.0f, 0.0f);
    partner->m_engagement->gripVector = qel::Vector4(0.0f, 40.0f, 0.0f, 0.0f);
    // Two packets follow that must not hand anything over, one before and one after the good one;
    // the good one must add one transfer.
    const int32_t transfers = net->TransferCount();
    // A packet whose sender id names the crate itself, not a player: no
    // attach, and this machine's player keeps its hold.
    PLAYER_ReceiveObjectAttach(&crate, &crate);
    EXPECT_EQ(player->m_engagement->heldObject.Get(), &crate);
    EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 0);
    PLAYER_ReceiveObjectAttach(partnerInstance, &crate);
    EXPECT_EQ(player->m_engagement->heldObject.Get(), nullptr);
    EXPECT_EQ(CountPosted(instance, kMessageAttachRefused), 1) << "this machine's player lets go";
    const PushPullAttachment& a = partner->m_pushPull;
    EXPECT_EQ(a.attached, 1);
    EXPECT_EQ(a.object.Get(), &crate);
    EXPECT_EQ(a.objectBody, crateBody);
    EXPECT_EQ(a.body, nullptr) << "the replica has no proxy";
    ExpectNearXYZ(Vector3(a.localGripPoint), Vector3(0.0f, 40.0f, 0.0f), "grip in the crate's frame");
    EXPECT_NE(crate.flags & kObjectFlagHeldByPlayer, 0u);
    EXPECT_EQ(CountPosted(&crate, kMessageAttached), 1);
    EXPECT_EQ(remote.holdFlag, 0);
    EXPECT_EQ(remote.turnAtOnce, 0) << "the partner player's replica turns as it is told";
    EXPECT_EQ(net->TransferCount(), transfers + 1);
    // Held already: a second packet changes nothing.
    PLAYER_ReceiveObjectAttach(partnerInstance, &crate);
    EXPECT_EQ(CountPosted(&crate, kMessageAttached), 1);
    // The fixture's TearDown resets only its own player, so the partner's record, engagement and
    // controller are cleared here while the locals still exist.
    partner->m_pushPull = PushPullAttachment{};
    partner->engagedObject = nullptr;
    partner->m_engagement->engagedBody = nullptr;
    partnerInstance->netController = nullptr;
    crate.localController = nullptr;
}

}  // namespace
