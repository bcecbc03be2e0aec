// The player's engagement: its sense's volume and sight tests, the
// interaction shapes, the candidate choice with its packets, the pose the
// player takes and the player's own messages around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/sense.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "game/player/engage_interaction.h"
#include "game/player/player_components.h"
#include "game/player/player_message.h"
#include "game/player/player_object_packets.h"
#include "game/player/player_targeting.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_geometries.h"
#include "net/object_packets.h"
#include "net/packets.h"
#include "objects/small/weapon_fire.h"
#include "physics/geometry.h"
#include "player_motion_fixture.h"

namespace {

// World units for one unit of the engagement data: a radius of 10 there reaches 31.605 here.
constexpr float kScale = 3.1605f;

// Builds a point with no marker, no required objects and zero offsets, so that a test sets only
// what it is about.
EngagementPointRecord Point(uint32_t kind, int32_t shape, float radius, float height) {
    EngagementPointRecord p{};
    p.kind = kind;
    p.marker = -1;
    p.shape = shape;
    p.radius = radius;
    p.height = height;
    p.approach = kEngageApproachMarker;
    return p;
}

// An object offering engagement points from its data in the arena.
struct PointObject {
    // Lays the header and its points out in one block of the default allocator, as the data refers
    // to its entries by arena offset and not by pointer. The instance points at this struct's own
    // object member, so a PointObject must stay where it was built. With countOverride the header
    // claims more points than the block holds.
    explicit PointObject(const std::vector<EngagementPointRecord>& points, uint32_t countOverride = 0) {
        size = static_cast<uint32_t>(sizeof(EngagementProperties) + points.size() * sizeof(EngagementPointRecord));
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        auto* props = reinterpret_cast<EngagementProperties*>(block);
        props->id = 1;
        props->entries = qel::Ref32<void>::FromOffset(qel::ArenaOffsetOf(block + sizeof(EngagementProperties)));
        props->entryCount = countOverride != 0 ? countOverride : static_cast<uint32_t>(points.size());
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!points.empty())
            std::memcpy(block + sizeof(EngagementProperties), points.data(), points.size() * sizeof(EngagementPointRecord));
        object.objectData = block;
        object.dataSize = size;
        object.objectId = 99;
        instance.object = &object;
        instance.objectData = block;
        instance.queryHandler = &Answer;
        instance.serial = 777;
        instance.introUniqueID = 4242;
    }
    ~PointObject() { qel::GetDefaultAllocator()->Free(block); }
    // Gives the points as they lie in the block, so a test can still change one after
    // construction.
    EngagementPointRecord* Points() { return reinterpret_cast<EngagementPointRecord*>(block + sizeof(EngagementProperties)); }
    static uintptr_t Answer(Instance* i, int32_t query) {
        // Other queries get 0, so the object offers engagement points and nothing else.
        return query == kQueryEngagementPoints ? reinterpret_cast<uintptr_t>(i->objectData) : 0;
    }
    uint8_t* block = nullptr;
    uint32_t size = 0;
    ObjectTrackerEntry object;
    Instance instance;
};

// The packet sender is a plain function pointer, so captured packets go into this shared list,
// which SetUp clears.
std::vector<PlayerEngagement::EngagePacketFields> g_packets;
void CapturePacket(const PlayerEngagement::EngagePacketFields& f) { g_packets.push_back(f); }

}  // namespace

TEST(EngageShapes, SphereCylinderAndSectorTakeTheScaledEdges) {
    // A radius of 10 ends at 31.605, between the 31.6 and 31.7 of the cases. A cylinder's height
    // is split around its centre, so a height of 20 reaches 31.605 up and down. The sector cases
    // stand at 44 and 46 degrees, one on each side of the 45 degree half width, and well within
    // the radius.
    const struct {
        int32_t shape;
        float radius, height, angle, half;
        qel::Vector3 p;
        bool inside;
    } cases[] = {
        {kEngageShapeSphere, 10.0f, 0.0f, 0.0f, 0.0f, {31.6f, 0.0f, 0.0f}, true},
        {kEngageShapeSphere, 10.0f, 0.0f, 0.0f, 0.0f, {31.7f, 0.0f, 0.0f}, false},
        {kEngageShapeCylinder, 10.0f, 20.0f, 0.0f, 0.0f, {0.0f, 0.0f, -31.6f}, true},
        {kEngageShapeCylinder, 10.0f, 20.0f, 0.0f, 0.0f, {0.0f, 0.0f, 31.6f}, true},
        {kEngageShapeCylinder, 10.0f, 20.0f, 0.0f, 0.0f, {0.0f, 0.0f, 31.7f}, false},
        {kEngageShapeCylinder, 10.0f, 20.0f, 0.0f, 0.0f, {0.0f, 0.0f, -31.7f}, false},
        {kEngageShapeSector, 20.0f, 20.0f, 0.0f, 45.0f, {10.0f * std::cos(0.7679449f), 10.0f * std::sin(0.7679449f), 0.0f}, true},
        {kEngageShapeSector, 20.0f, 20.0f, 0.0f, 45.0f, {10.0f * std::cos(0.8028515f), 10.0f * std::sin(0.8028515f), 0.0f}, false},
        // Another shape is reported and tested as a sector.
        {7, 20.0f, 20.0f, 0.0f, 45.0f, {10.0f * std::cos(0.8028515f), 10.0f * std::sin(0.8028515f), 0.0f}, false},
        {7, 20.0f, 20.0f, 0.0f, 45.0f, {10.0f, 0.0f, 0.0f}, true},
    };
    for (const auto& c : cases) {
        EngagementPointRecord p = Point(1, c.shape, c.radius, c.height);
        p.sectorAngle = c.angle;
        p.sectorHalfWidth = c.half;
        // No player and no object are passed, so the result rests on the shape alone.
        EXPECT_EQ(ENGAGE_TestInteraction(p, nullptr, c.p, nullptr), c.inside) << c.shape << " " << c.p.x << " " << c.p.z;
    }
}

// Gives the player's engagement one active stimulus of kind 3 with a range of 100 and catches the
// packets it sends. A test either calls Sensed to put an object straight into the sense's results
// or runs the full sight pass, and then lets Update choose from them.
class EngagementTest : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        UseData(datagen::DemoPlayerData());
        engagement = player->m_engagement;
        sense = engagement->GetSense();
        // The owner is held through a handle, so the instance gets a nonzero serial before the
        // handle is set.
        if (instance->serial == 0) instance->serial = 1;
        sense->owner.Set(instance);
        definition = StimulusDefinition{3, 100.0f, {0.0f, 0.0f, 0.0f}, 360.0f, -1, {}, kStimulusShapeBox, 40.0f, 0.0f};
        sense->AddStimulus(3, 0.0f, 1, 0.0f, &definition);
        // The new stimulus was added last, so its index is one below the count.
        touch = sense->StimulusCount() - 1;
        sense->GetStimulus(touch).active = 1;
        sense->SetSlots(0);
        g_packets.clear();
        PlayerEngagement::SetPacketSender(&CapturePacket);
    }
    void TearDown() override {
        // The sender goes first, so clearing the record cannot add to the captured packets, and
        // the record and link are let go while the instances' owner still exists.
        PlayerEngagement::SetPacketSender(nullptr);
        engagement->ClearRecord();
        engagement->SetLinkInstance(nullptr);
        PlayerMotionTest::TearDown();
    }
    // The object sensed this pass (kind 3).
    void Sensed(Instance* object) { sense->RecordSensed(object, sense->GetStimulus(touch)); }

    PlayerEngagement* engagement = nullptr;
    Sense* sense = nullptr;
    StimulusDefinition definition{};
    int32_t touch = 0;
};

TEST_F(EngagementTest, TheSenseTestsAnInstanceExactlyAtTheRangeAndOneRowCastsOneRay) {
    PointObject near({Point(3, kEngageShapeCylinder, 20.0f, 40.0f)});
    // The edge belongs to the range: 100 squared equals the limit and counts as inside, while the
    // other object at 100.5 gives 10100.25 and is left out.
    near.instance.position = qel::Vector3(0.0f, -100.0f, 0.0f);   // squared distance exactly 10000
    near.Points()[0].centre[2] = 10.0f;
    PointObject far({Point(3, kEngageShapeCylinder, 20.0f, 40.0f)});
    far.instance.position = qel::Vector3(0.0f, -100.5f, 0.0f);
    // A second stimulus of the same row (kind 3 also): point 0's sight result is shared.
    StimulusDefinition second = definition;
    sense->AddStimulus(3, 0.0f, 1, 0.0f, &second);
    sense->GetStimulus(sense->StimulusCount() - 1).active = 1;
    INSTANCE_AddActive(&near.instance);
    INSTANCE_AddActive(&far.instance);
    const uint32_t flags = instance->flags;
    // The flag changes the range, so it is cleared for the pass and put back before the checks,
    // where a failed ASSERT would leave the test early.
    instance->flags &= ~kInstanceFlagPlayer;   // without flag 0x8 the range is 100
    sense->UpdateStimulusTransforms();
    sense->UpdateVisibility();
    instance->flags = flags;
    // The list holds pointers to local objects, so both are taken out before the first ASSERT can
    // end the test.
    INSTANCE_RemoveActive(&near.instance);
    INSTANCE_RemoveActive(&far.instance);
    const qel::DynArray<Sense::SensedEntry>& found = sense->GetSensedOfKind(3);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(found[0].instance.Get(), &near.instance);
    // Two stimuli look at one object in range and the other object is too far away, so a single
    // ray serves the whole pass.
    EXPECT_EQ(sense->raysCast, 1) << "the second stimulus of the row reuses the first's ray";
    engagement->ExpireStimuli();
    EXPECT_EQ(sense->GetSensedOfKind(3).Count(), 0) << "duration 0: gone with the next expiry";
}

TEST_F(EngagementTest, TheCandidateIsChosenOnceAndItsLossSendsOnePacketWithIdZero) {
    InstanceNetworkController local;
    // The player must be controlled on this machine for its choices to go out as packets.
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    instance->localController = &local;
    PointObject lever({Point(3, kEngageShapeCylinder, 20.0f, 40.0f)});
    lever.instance.position = qel::Vector3(0.0f, -10.0f, 0.0f);
    // A packet reports a change, so an update that goes from no candidate to no candidate stays
    // silent.
    engagement->Update();
    EXPECT_TRUE(g_packets.empty()) << "none before, none now: no packet";
    Sensed(&lever.instance);
    engagement->Update();
    EXPECT_EQ(engagement->record.engaged.Get(), &lever.instance);
    ASSERT_EQ(g_packets.size(), 1u);
    engagement->Update();
    EXPECT_EQ(g_packets.size(), 1u) << "the same choice at the same point sends nothing";
    engagement->ExpireStimuli();
    // The clock moves on by one millisecond between the expiries, so the entry of duration 0 is
    // past its time and the next Update finds no candidate.
    gGT.gameTimeMs += 1;
    engagement->ExpireStimuli();
    engagement->Update();
    EXPECT_EQ(engagement->record.engaged.Get(), nullptr);
    ASSERT_EQ(g_packets.size(), 2u);
    // Letting go is told with id 0 and both sections at -1, so the partner can clear its copy of
    // the record.
    EXPECT_EQ(g_packets[1].engaged, 0);
    EXPECT_EQ(g_packets[1].engagedSection, -1);
    EXPECT_EQ(g_packets[1].itemSection, -1);
    // The controller is a local object, so the player lets go of it before the test ends.
    instance->localController = nullptr;
}

// The partner's engagement as its packet brings it: the engage point it
// names, none past the object's list, a wait while the object has no points
// yet, and letting go when it names no object.
TEST_F(EngagementTest, ThePartnersEngagementTakesItsPointWaitsForPointsAndLetsGo) {
    PointObject lever({Point(3, kEngageShapeCylinder, 20.0f, 40.0f)});
    lever.instance.position = qel::Vector3(0.0f, -10.0f, 0.0f);
    PointObject bare({});
    const qel::Vector3 at(0.0f, -10.0f, 0.0f);
    const ObjectEngagePacket first(1, 2, 255, 0, 255, 0, at);
    // Differs from the packet above only in the point index: 1, where the object's single point
    // has index 0.
    const ObjectEngagePacket past(1, 2, 255, 0, 255, 1, at);
    // False asks for the packet to be tried again later, since the object may still get its
    // points.
    EXPECT_FALSE(PLAYER_ReceiveEngage(first, instance, &bare.instance, nullptr)) << "no engage points yet: waits";
    // True although nothing was engaged: the object has its list and the index lies past it, so
    // waiting would not help.
    EXPECT_TRUE(PLAYER_ReceiveEngage(past, instance, &lever.instance, nullptr));
    EXPECT_EQ(engagement->record.engaged.Get(), nullptr) << "point 1 of a list of one";
    EXPECT_TRUE(PLAYER_ReceiveEngage(first, instance, &lever.instance, nullptr));
    EXPECT_EQ(engagement->record.engaged.Get(), &lever.instance);
    EXPECT_EQ(engagement->record.pointIndex, 0);
    // A packet that cannot be used must leave the engagement already held as it is.
    EXPECT_TRUE(PLAYER_ReceiveEngage(past, instance, &lever.instance, nullptr));
    EXPECT_EQ(engagement->record.engaged.Get(), &lever.instance) << "a bad index changes nothing";
    EXPECT_TRUE(PLAYER_ReceiveEngage(ObjectEngagePacket(1, 0, 255, 0, 255, 0, at), instance, nullptr, nullptr));
    EXPECT_EQ(engagement->record.engaged.Get(), nullptr) << "engaged id 0 lets go";
    // Applying the partner's choice must not send a packet of its own, or the two machines would
    // answer each other.
    EXPECT_TRUE(g_packets.empty()) << "nothing goes back";
}

TEST_F(EngagementTest, APartnersPlayerSearchesNothingAndALinkInstanceFreezesTheRecord) {
    PointObject lever({Point(3, kEngageShapeCylinder, 20.0f, 40.0f)});
    Sensed(&lever.instance);
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    // The lever is sensed and within reach, so only the remote controller keeps the record empty.
    engagement->Update();
    EXPECT_EQ(engagement->record.engaged.Get(), nullptr) << "the partner's record comes by packet";
    instance->netController = nullptr;
    engagement->Update();
    ASSERT_EQ(engagement->record.engaged.Get(), &lever.instance);
    engagement->SetLinkInstance(&lever.instance);
    // With nothing sensed an ordinary Update would drop the lever; the link is what keeps it.
    sense->sensed.Clear();
    engagement->Update();
    EXPECT_EQ(engagement->record.engaged.Get(), &lever.instance) << "frozen while linked";
}

TEST_F(EngagementTest, CarriedObjectsLimitKindsAndRequiredObjectsMustBeHeld) {
    PointObject carried({});
    std::vector<uint8_t> bytes(32, 0);
    // Swaps the object's data for plain bytes that the test can edit. The arena block is still
    // freed through the block member.
    carried.object.objectData = bytes.data();
    carried.object.dataSize = 32;
    player->held.Set(&carried.instance);
    // While something is carried only kinds 3, 5 and 7 stay open. The spheres are tested at their
    // centre, so the shape never decides.
    for (uint32_t kind = 1; kind <= 8; ++kind)
        EXPECT_EQ(ENGAGE_TestInteraction(Point(kind, kEngageShapeSphere, 10.0f, 0.0f), player, qel::Vector3(), nullptr),
                  kind == 3 || kind == 5 || kind == 7)
            << kind;
    // This byte of the carried object's data closes kind 3 as well, while kind 5 stays open.
    bytes[24] = 1;
    EXPECT_FALSE(ENGAGE_TestInteraction(Point(3, kEngageShapeSphere, 10.0f, 0.0f), player, qel::Vector3(), nullptr));
    EXPECT_TRUE(ENGAGE_TestInteraction(Point(5, kEngageShapeSphere, 10.0f, 0.0f), player, qel::Vector3(), nullptr));
    player->held.Set(nullptr);

    // A required list that runs past the object's data: the whole list is ignored.
    EngagementPointRecord needs = Point(3, kEngageShapeSphere, 10.0f, 0.0f);
    needs.required = qel::Ref32<uint16_t>::FromOffset(16);
    // A thousand two-byte entries take 2000 bytes. A list that does not fit makes the object offer
    // no points at all, instead of a point with its requirement dropped.
    needs.requiredCount = 1000;
    PointObject broken({needs});
    EXPECT_EQ(ENGAGE_GetPointList(&broken.instance).count, 0u);
    // The header claims 40 points where the block holds one, so reading by the count would run
    // past the end.
    PointObject tooMany({Point(3, kEngageShapeSphere, 10.0f, 0.0f)}, 40);
    EXPECT_EQ(ENGAGE_GetPointList(&tooMany.instance).count, 0u) << "a count past the data";
}

TEST_F(EngagementTest, EqualScoresKeepTheEarlierAndPointsOnTheOwnersSpotScoreNoNaN) {
    Instance a, b;
    const qel::Vector4 p(10.0f, 0.0f, 0.0f, 0.0f);
    // A candidate has to be strictly better, so equal ones do not take the place of each other
    // from frame to frame.
    EXPECT_FALSE(engagement->IsBetterCandidate(&a, p, &b, p)) << "equal: the earlier stays";
    // Anything beats having no candidate, and the next line shows that no candidate beats nothing.
    EXPECT_TRUE(engagement->IsBetterCandidate(&a, p, nullptr, p));
    EXPECT_FALSE(engagement->IsBetterCandidate(nullptr, p, &b, p));
    const qel::Vector4 here(0.0f, 0.0f, 0.0f, 0.0f);
    // Both points lie on the owner, where a direction would be divided by a length of 0. With
    // those terms counted as 0 the two are equal and the earlier stays.
    EXPECT_FALSE(engagement->IsBetterCandidate(&a, here, &b, here)) << "m = 0: distance terms count 0";
    // Straight ahead (-y) beats behind at the same distance.
    EXPECT_TRUE(engagement->IsBetterCandidate(&a, qel::Vector4(0, -10, 0, 0), &b, qel::Vector4(0, 10, 0, 0)));
}

TEST_F(EngagementTest, ContactNormalsAreMadeHorizontalUnlessVertical) {
    Geometry sphere;
    sphere.InitSphere(10.0f, qel::Vector3(0.0f, 0.0f, 0.0f));
    PointObject object({});
    InstanceGeometryTable table;
    table.geometries[0] = &sphere;
    table.count = 1;
    object.instance.geometryTable = &table;
    // Only the zeros among the expected x and y count; the loop works out the other values from
    // the position. Above the sphere the normal is vertical and stays (0, 0, 1), as dropping its z
    // would leave no direction.
    const struct {
        qel::Vector3 from, normal;
    } cases[] = {
        {{30.0f, 20.0f, 93.0f}, {0.3f, 0.2f, 0.0f}},
        {{0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        instance->position = c.from;
        instance->boneMatrices = nullptr;
        qel::Vector3 p, n;
        const EngagementPointRecord point = Point(3, kEngageShapeSphere, 10.0f, 0.0f);
        ASSERT_EQ(ENGAGE_FindContact(&object.instance, p, instance, point, n), &sphere);
        // The length takes in the height, so the horizontal normal is not stretched back to length
        // 1. For (30, 20, 93) it is about 99.74, which gives x = 0.301 and y = 0.201 with z set to
        // 0.
        const float len = std::sqrt(c.from.x * c.from.x + c.from.y * c.from.y + c.from.z * c.from.z);
        EXPECT_NEAR(n.x, c.normal.x == 0.0f ? 0.0f : c.from.x / len, 1e-3f);
        EXPECT_NEAR(n.y, c.normal.y == 0.0f ? 0.0f : c.from.y / len, 1e-3f);
        EXPECT_FLOAT_EQ(n.z, c.normal.z);
    }
    // The table was declared after the object and is destroyed before it, so the object lets go of
    // it first.
    object.instance.geometryTable = nullptr;
}

TEST_F(EngagementTest, AnApproachFromTheMarkerOrAVerticalNormalKeepsThePlayersFacing) {
    PointObject object({});
    instance->rotation.z = 1.0f;
    qel::Quat keep;
    // The player's own facing as a quaternion, one radian about the z axis, to compare the results
    // with.
    qel::QuatFromAxisAngle(keep, qel::Vector3(0.0f, 0.0f, 1.0f), 1.0f);
    EngagementPointRecord mode1 = Point(3, kEngageShapeSphere, 10.0f, 0.0f);
    // The same word is read in two ways: as the integer -1 for the marker approach and as the bits
    // of a float distance for the surface approach.
    mode1.approachWord = static_cast<uint32_t>(-1);
    mode1.approachValues[0] = 5.0f;
    EngagementPointRecord mode2 = mode1;
    mode2.approach = kEngageApproachSurface;
    const float standOff = 5.0f;
    // Copies the bits of 5.0f as they are; an assignment would turn the value into the integer 5.
    std::memcpy(&mode2.approachWord, &standOff, sizeof standOff);
    for (const EngagementPointRecord* point : {&mode1, &mode2}) {
        PlayerEngagement::EngagementRecord record;
        record.point = point;
        // With the player on the marker there is no direction between the two, and the vertical
        // normal gives no horizontal one either, so both modes have to fall back on the player's
        // facing.
        instance->position = object.instance.position;   // the player on the marker
        ENGAGE_ComputeApproach(qel::Vector3(), &object.instance, player, record, qel::Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_TRUE(std::isfinite(record.target.x) && std::isfinite(record.facing.w)) << point->approach;
        // A quaternion and its negative are the same turn, so the signs are left out of the
        // comparison.
        EXPECT_NEAR(std::fabs(record.facing.z), std::fabs(keep.z), 1e-5f) << point->approach;
        EXPECT_NEAR(std::fabs(record.facing.w), std::fabs(keep.w), 1e-5f) << point->approach;
    }
    // From afar, mode 1 stands off the marker by the scaled distance, facing it.
    instance->position = qel::Vector3(0.0f, 100.0f, 0.0f);
    PlayerEngagement::EngagementRecord record;
    record.point = &mode1;
    ENGAGE_ComputeApproach(qel::Vector3(), &object.instance, player, record, qel::Vector3(0.0f, 1.0f, 0.0f));
    // The player stands at y = 100, so the target lies on that side of the marker at 5 * 3.1605 =
    // 15.8.
    EXPECT_NEAR(record.target.y, 5.0f * kScale, 1e-3f);
}

TEST_F(EngagementTest, OwnMessagesForwardToTheGrappleOnlyWhenItCanTakeThem) {
    // The handlers below are lambdas turned into plain function pointers and cannot capture, so
    // what they use has to be static. The forwarded list is cleared because it would outlive a
    // repeated run.
    static uint32_t grappleRecord = 0;
    static std::vector<int32_t> forwarded;
    forwarded.clear();
    static Instance grapple;
    grapple.messageHandler = [](Instance*, int32_t m, uintptr_t) -> uintptr_t {
        forwarded.push_back(m);
        return 0;
    };
    grapple.queryHandler = [](Instance*, int32_t q) -> uintptr_t {
        return q == 383 ? reinterpret_cast<uintptr_t>(&grappleRecord) : 0;
    };
    const PlayerEvent m262{262, 0}, m270{270, 0};
    // Getting the same event back means it was passed on, and null means it was consumed.
    EXPECT_EQ(player->HandleMessage(&m262), &m262) << "no grapple: passed on";
    EXPECT_TRUE(forwarded.empty());
    const auto saved = instance->queryHandler;
    // The grapple is found in two steps: query 382 on the player gives the instance, then 383 on
    // that instance gives its record.
    instance->queryHandler = [](Instance*, int32_t q) -> uintptr_t { return q == 382 ? reinterpret_cast<uintptr_t>(&grapple) : 0; };
    EXPECT_EQ(player->HandleMessage(&m270), nullptr) << "record without bit 0: consumed";
    EXPECT_TRUE(forwarded.empty());
    // Bit 0 of the record is what lets the grapple take messages. Once it is set, both are
    // forwarded in the order they came and also passed on.
    grappleRecord = 1;
    EXPECT_EQ(player->HandleMessage(&m270), &m270);
    EXPECT_EQ(player->HandleMessage(&m262), &m262);
    EXPECT_EQ(forwarded, (std::vector<int32_t>{270, 262}));
    instance->queryHandler = saved;
    // Null data changes nothing.
    const float countdown = player->targetChangeCountdown;
    // These messages carry a pointer to their data. With null data they are still consumed, but no
    // field of the player may change.
    for (int32_t id : {312, 431, 489}) {
        const PlayerEvent m{id, 0};
        EXPECT_EQ(player->HandleMessage(&m), nullptr) << id;
    }
    EXPECT_EQ(player->lastContactSound, 0u);
    EXPECT_EQ(player->targetChangeCountdown, countdown);
    EXPECT_EQ(player->m_grabHandle.Get(), nullptr);
}

// Message 431 comes two ways: a contact sound's own record {id, ..., place}
// and a discharge's deflection report (a hit record {weapon, way}); each is
// read as what it is, the report sounding once per weapon where the player
// stands.
TEST_F(EngagementTest, AContactSoundAndADeflectionReportAreReadApart) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    // The contact sound is set in the player's data, so both forms of the message have one to
    // play.
    spec.engage.contactSound = 0x0B03;
    UseData(spec);
    struct {
        // The place starts at byte 16, after the id and twelve bytes between, to match the layout
        // in which the record is read.
        uint32_t id;
        uint8_t reserved[12];
        float position[4];
    } contact = {77, {}, {1.0f, 2.0f, 3.0f, 0.0f}};
    const PlayerEvent sound{431, reinterpret_cast<intptr_t>(&contact)};
    EXPECT_EQ(player->HandleMessage(&sound), nullptr);
    EXPECT_EQ(player->lastContactSound, 77u);
    Instance weapon;
    weapon.introUniqueID = 9060;
    const qel::Vector4 way(0.0f, 1.0f, 0.0f, 0.0f);
    // HITLOG_Add supplies the hit record, so the handler has to tell it from the contact record
    // above, although both arrive as a bare pointer in the same message.
    const PlayerEvent report{431, reinterpret_cast<intptr_t>(HITLOG_Add(&weapon, &way))};
    EXPECT_EQ(player->HandleMessage(&report), nullptr);
    EXPECT_EQ(player->lastContactSound, 9060u) << "the weapon's id, not the record's first bytes";
}

TEST(PlayerWater, PriorityBeatsSurfaceATurnedVolumeMustOverlapAndNoneLeavesTheLowSurface) {
    // The columns are compared in order: priority first, then the higher surface, then the third
    // value. A full tie does not win, so the volume found first stays.
    const struct {
        int32_t priority;
        float surface, third;
        int32_t bestPriority;
        float bestSurface, bestThird;
        bool wins;
    } cases[] = {
        {2, 100.0f, 0.0f, 1, 500.0f, 0.0f, true},    // priority 2 beats a higher priority-1 surface
        {1, 500.0f, 0.0f, 2, 100.0f, 0.0f, false},
        {1, 200.0f, 0.0f, 1, 100.0f, 0.0f, true},
        {1, 100.0f, 2.0f, 1, 100.0f, 1.0f, true},
        {1, 100.0f, 1.0f, 1, 100.0f, 1.0f, false},
        {-5, kPlayerNoWaterSurface, -1.0f, -9999, kPlayerNoWaterSurface, -1.0f, true},   // any volume beats none
    };
    for (const auto& c : cases)
        EXPECT_EQ(PLAYER_WaterVolumeBeats(c.priority, c.surface, c.third, c.bestPriority, c.bestSurface, c.bestThird), c.wins)
            << c.priority << " " << c.surface;
    // A volume turned 45 degrees whose axis-aligned bounds reach the box but
    // whose own box does not.
    const qel::Vector3 box(0.0f, 0.0f, 0.0f), half(10.0f, 10.0f, 10.0f);
    // The volume lies 35.4 from the box along the diagonal. Turned by 45 degrees its long side
    // points at the box and the two reach 30 + 14.1 = 44.1, so they overlap.
    const qel::Vector3 volume(25.0f, 25.0f, 0.0f), extents(30.0f, 3.0f, 10.0f);
    EXPECT_TRUE(PLAYER_TurnedBoxesOverlap(box, half, volume, extents, 0.7853982f)) << "its length along the diagonal";
    // Turned the other way only its thin side faces the box: 3 + 14.1 = 17.1 falls short of 35.4.
    // Its axis-aligned bounds are the same as before, so a test on those alone would wrongly
    // accept it.
    EXPECT_FALSE(PLAYER_TurnedBoxesOverlap(box, half, volume, extents, -0.7853982f)) << "its bounds only";
    // The turn is about the z axis, so height is compared directly: 40 between the centres against
    // 10 + 10.
    EXPECT_FALSE(PLAYER_TurnedBoxesOverlap(box, half, qel::Vector3(0.0f, 0.0f, 40.0f), extents, 0.3f)) << "above it";
}

TEST_F(EngagementTest, LeavingAllWaterForgetsTheVolumeAndLowersTheSurface) {
    Instance volume;
    // Plays the part of water the player was in a frame ago; the selection must drop this pointer,
    // not merely find nothing new.
    player->waterVolume = &volume;
    player->waterSurface = 17.0f;
    PLAYER_SelectWaterVolume(player);   // no water markup around the player
    EXPECT_EQ(player->waterVolume, nullptr);
    EXPECT_EQ(player->waterItem, nullptr);
    EXPECT_EQ(player->waterSurface, kPlayerNoWaterSurface);
    // Pins the value itself, since the checks above would hold for whatever the constant was.
    EXPECT_EQ(kPlayerNoWaterSurface, -16384000.0f);
}
