// The vehicle family: a bike born from its object data with its wheels, the
// events it raises for the rider's state machine, taking and leaving it by
// message 135, the enemy warnings, and object data it refuses.
#include "objects/vehicle/vehicle_family.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/instance_proximity_list.h"
#include "core/tracker/game_tracker.h"
#include "datagen/object_writer.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/player/state_control.h"
#include "support/test_players.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/family/looping_sound.h"
#include "objects/family/object_state.h"
#include "objects/vehicle/vehicle.h"
#include "physics/body.h"
#include "physical_birth_fixture.h"
#include "sound/sound_system_fixture.h"

using qel::Vector3;

namespace {

// Test bodies run in classes derived from this fixture, where the name Bike means the helper
// below. The vehicle type therefore has to be written ::Bike in the casts.
class VehicleFamilyTest : public PhysicalBirthTest {
protected:
    // Births the spec at the origin and then clears the event log, so a test sees only what was
    // raised after the birth. The call to clear is made even when the birth gives null, so callers
    // check the result or what they read from it.
    Instance* Bike(const datagen::ObjectDefinitionSpec& spec = datagen::DemoBikeDefinition()) {
        Instance* i = BirthObject(spec, Vector3(0, 0, 0), "bike", 2929);
        INSTANCE_ClearEventLog();
        return i;
    }
    // The events raised since the last clear, in order (at most the log's last few).
    static std::vector<std::pair<int32_t, int32_t>> Events() {
        // The log is one shared record, not one per vehicle. Its count is capped at kKept before
        // the loop, so entries that were counted but not kept are never read.
        const InstanceEventLog& log = INSTANCE_GetEventLog();
        std::vector<std::pair<int32_t, int32_t>> out;
        const int32_t n = std::min(log.count, InstanceEventLog::kKept);
        for (int32_t k = 0; k < n; ++k) out.emplace_back(log.calls[k].eventId, log.calls[k].subId);
        return out;
    }
};

TEST_F(VehicleFamilyTest, TheDemoBikeIsBornParkedOnItsTwoWheels) {
    Instance* bike = Bike();
    ASSERT_NE(bike, nullptr);
    const VehicleData* data = VEHICLE_GetData(bike);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->rideState, kRideParked);
    // A newborn bike starts with a mask of 255 rather than 0, so a test that needs a given set of
    // fast wheels writes the mask itself before it processes the bike.
    EXPECT_EQ(data->fastWheelMask, 255);
    EXPECT_EQ(data->lastHitCode, -1);
    const Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(dynamic_cast<const ::Bike*>(v), nullptr);
    EXPECT_EQ(v->wheelCount, 2);
    EXPECT_FLOAT_EQ(v->wheels[0].radius, 20.0f);
    EXPECT_NE(v->uprightJoint, nullptr);
    EXPECT_EQ(INSTANCE_Query(bike, 2), 0x40000u);
    // The whole trace line is compared, leading space and three decimals included, so any change
    // to its format or field order has to be made here too.
    char text[96];
    VEHICLE_TraceText(bike, text, sizeof text);
    EXPECT_STREQ(text, " ride 3 mode 0 wheels 2 speed 0.000 obstacle 0");
}

TEST_F(VehicleFamilyTest, BadObjectDataIsRefusedOrSkippedWithoutACrash) {
    // spoil is a plain function pointer, which the lambdas below can convert to because they
    // capture nothing. wheels is compared only when a vehicle was made, so its 0 in the first case
    // is not tested.
    struct Case {
        const char* what;
        void (*spoil)(datagen::ObjectDefinitionSpec&);
        bool vehicle;
        int32_t wheels;
    };
    // Only missing tuning costs the bike its vehicle. A bad wheel reference drops that one wheel,
    // so 2 becomes 1 whichever of the two is spoiled, and a handlebar bone of 40 leaves both
    // wheels in place.
    const Case cases[] = {
        {"no tuning", [](datagen::ObjectDefinitionSpec& s) { s.vehicle->tuning.reset(); }, false, 0},
        {"a wheel naming no primitive",
         [](datagen::ObjectDefinitionSpec& s) { s.vehicle->wheels[1]->primitiveId = 9; }, true, 1},
        {"a wheel naming no marker", [](datagen::ObjectDefinitionSpec& s) { s.vehicle->wheels[0]->markerId = 99; },
         true, 1},
        {"a handlebar past the bones", [](datagen::ObjectDefinitionSpec& s) { s.vehicle->record.handlebarBone = 40; },
         true, 2},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoBikeDefinition();
        c.spoil(spec);
        Instance* bike = Bike(spec);
        // The instance keeps its VehicleData even when the vehicle itself was refused, so code
        // that finds the data must still test the vehicle for null.
        ASSERT_NE(VEHICLE_GetData(bike), nullptr) << c.what;
        const Vehicle* v = VEHICLE_GetVehicle(bike);
        EXPECT_EQ(v != nullptr, c.vehicle) << c.what;
        if (v != nullptr) {
            EXPECT_EQ(v->wheelCount, c.wheels) << c.what;
        }
        // Both steps run for each case, including the one with no vehicle, so neither may assume
        // that VEHICLE_GetVehicle gives a pointer.
        VehicleProcess(bike);
        VehicleLateProcess(bike);
    }
    // References past the object's data (a wheel, the material table) and a
    // rear-wheel bone past the model's: born again from the same data.
    Instance* first = Bike();
    // The record lies in the object's loaded data, not in the instance. Edits made through this
    // cast therefore outlast the destroy below and are what the second birth reads.
    auto* record = const_cast<VehicleObjectRecord*>(VEHICLE_GetRecord(first));
    ASSERT_NE(record, nullptr);
    // The third wheel slot gets an offset 0x100000 bytes past the tuning. The birth must drop it
    // and still count the two good wheels.
    record->wheels[2] = qel::Ref32<WheelDescriptor>::FromOffset(record->tuning.Offset() + 0x100000u);
    record->materials = record->tuning;
    // The table's start is valid but its count is not. With an entry size that is a multiple of 4,
    // 0x40000000 entries come to 0 bytes in 32-bit arithmetic, so a bounds check on the product
    // would need a wider type.
    record->materialCount = 0x40000000u;
    record->rearWheelBone = 300;
    INSTANCE_Destroy(first, false);
    Instance* again = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &LastEntry(), 0, true, 0, 0);
    const Vehicle* v = VEHICLE_GetVehicle(again);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->wheelCount, 2);
    again->groundMaterial = 3;   // a material change reads the table
    VehicleProcess(again);
    EXPECT_EQ(VEHICLE_GetData(again)->groundMaterial, 3);
}

TEST_F(VehicleFamilyTest, SteeringRaisesEventsOnlyWhenItCrossesTheThresholdStrictly) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    VehicleData* data = VEHICLE_GetData(bike);
    // Radians per degree. The vehicle holds its steering angle in radians while prevSteerDeg is in
    // degrees, so 20 degrees is stored as about 0.349.
    constexpr float kDeg = 0.0174532925f;
    struct Case {
        float before, after;
        int32_t event;   // 0: none
    };
    // The threshold is 20 degrees on either side, and both ends of the step must lie strictly off
    // it. From 10 to 25 raises 26, but 0 to 20 and then 20 to 30 raise nothing, because each step
    // has one end exactly on 20.
    const Case cases[] = {{0.0f, 20.0f, 0}, {20.0f, 30.0f, 0}, {10.0f, 25.0f, 26}, {25.0f, 10.0f, 27},
                          {-10.0f, -25.0f, 28}, {-25.0f, -10.0f, 29}, {-20.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        data->prevSteerDeg = c.before;
        v->steerAngle = c.after * kDeg;
        INSTANCE_ClearEventLog();
        VehicleProcess(bike);
        bool raised = false;
        for (const auto& e : Events()) {
            // VehicleProcess may raise other events in the same step, so only the steering ids are
            // looked at. For a case that expects 0, a steering event fails the comparison here and
            // again after the loop.
            if (e.first >= kVehicleEventSteerRise && e.first <= kVehicleEventSteerRiseNegative) {
                EXPECT_EQ(e.first, c.event) << c.before << " -> " << c.after;
                raised = true;
            }
        }
        EXPECT_EQ(raised, c.event != 0) << c.before << " -> " << c.after;
    }
}

TEST_F(VehicleFamilyTest, AMaterialChangeEndsTheFastWheelsThenStartsThoseStillFast) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    VehicleData* data = VEHICLE_GetData(bike);
    ASSERT_NE(v, nullptr);
    // Both wheels touch and the body moves faster than the wheel-event speed.
    v->wheels[0].inContact = v->wheels[1].inContact = 1;
    v->body->SetLinearVelocity(Vector3(0, -80, 0));
    // Bits 0 and 1 mark both wheels as already fast. Without them there would be no fast wheels to
    // end on the old material.
    data->fastWheelMask = 3;
    data->groundMaterial = 4;
    bike->groundMaterial = 6;
    INSTANCE_ClearEventLog();
    VehicleProcess(bike);
    std::vector<std::pair<int32_t, int32_t>> wheelEvents;
    for (const auto& e : Events())
        if (e.first >= kVehicleEventFastWheel && e.first < kVehicleEventWheelStopped + 4) wheelEvents.push_back(e);
    // Each pair is an event id and a material. Ids 19 and 20 end wheels 0 and 1 on the old
    // material 4, then 15 and 16 start them on the new material 6. All the ends come before the
    // first start; they are not paired wheel by wheel.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{19, 4}, {20, 4}, {15, 6}, {16, 6}};
    EXPECT_EQ(wheelEvents, expected);
    EXPECT_EQ(data->groundMaterial, 6);
    EXPECT_EQ(data->fastWheelMask, 3);
}

TEST_F(VehicleFamilyTest, AMaterialChangeBlendsInItsOwnEntriesOrElseThoseOfMaterialZero) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoBikeDefinition();
    VehicleTuning base = *spec.vehicle->tuning;
    VehicleTuning fallback = base, mud = base;
    fallback.materialId = 0;
    fallback.topSpeed = 11.0f;
    mud.materialId = 6;
    mud.topSpeed = 66.0f;
    spec.vehicle->materials = {fallback, mud};
    spec.vehicle->record.materialBlendTime = 0.0f;
    // Material 6 has its own entry and gets a top speed of 66. Material 3 has none, so the lookup
    // falls back to the entry with id 0 and gets 11.
    for (const int32_t material : {6, 3}) {
        SCOPED_TRACE(material);
        Instance* bike = Bike(spec);
        auto* b = dynamic_cast<::Bike*>(VEHICLE_GetVehicle(bike));
        VehicleData* data = VEHICLE_GetData(bike);
        ASSERT_NE(b, nullptr);
        // The blend starts only on a change, so the vehicle's last material is set to 0, which
        // differs from both 6 and 3.
        data->groundMaterial = 0;
        bike->groundMaterial = static_cast<int8_t>(material);
        VehicleProcess(bike);
        ASSERT_NE(b->materialEntry, nullptr);
        EXPECT_EQ(b->materialEntry->topSpeed, material == 6 ? 66.0f : 11.0f);
        EXPECT_TRUE(b->flags & kBikeBlending);
        // A blend time of 0: the step takes the entry at once.
        b->BlendTuning(1.0f);
        EXPECT_EQ(b->ActiveTuning(), b->materialEntry);
        INSTANCE_Destroy(bike, false);
    }
}

TEST_F(VehicleFamilyTest, ALandingFromHighEnoughMarksFrontAndBackImpactsOfTheObjectsWeight) {
    Instance* bike = Bike();
    auto* b = dynamic_cast<::Bike*>(VEHICLE_GetVehicle(bike));
    ASSERT_NE(b, nullptr);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(bike);
    ASSERT_NE(record, nullptr);
    // The marks depend on this weight. With a weight of 0 the sum below could be 0 even for a
    // proper landing, so the test stops here instead.
    ASSERT_GT(record->impactWeight, 0.0f);
    b->mode = 6;
    b->flags |= kVehicleAirborne;
    // The airborne flag together with wheels in contact is what the step takes as a landing. It
    // then clears the flag and resets fallStartZ, so both are set again before the second landing.
    b->contactCount = 2;
    // The fall height is the start height less the present one: 1000 here, and -1000 in the second
    // landing, which ends the flight but leaves no marks.
    b->fallStartZ = b->body->GetPosition().z + 1000.0f;
    b->Step(1.0f, 0.0f, 0, 1.0f, 0, 0, 0);
    EXPECT_FALSE(b->flags & kVehicleAirborne);
    EXPECT_EQ(b->fallStartZ, 0.0f);
    float sum = 0.0f;
    for (float i : b->impacts) sum += i;
    EXPECT_GT(sum, 0.0f);
    // A landing from below the fall height marks nothing.
    for (float& i : b->impacts) i = 0.0f;
    b->flags |= kVehicleAirborne;
    b->contactCount = 2;
    b->fallStartZ = b->body->GetPosition().z - 1000.0f;
    b->Step(1.0f, 0.0f, 0, 1.0f, 0, 0, 0);
    EXPECT_FALSE(b->flags & kVehicleAirborne);
    for (float i : b->impacts) EXPECT_EQ(i, 0.0f);
}

TEST_F(VehicleFamilyTest, Message135FromTheRiderDismountsAndFromAnotherPlayerTakesTheVehicle) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    VehicleData* data = VEHICLE_GetData(bike);
    ASSERT_NE(v, nullptr);
    Player other{nullptr, 0};
    // Message 135 carries a Player, unlike 505 below, which carries an Instance. With no rider
    // linked, it stores the bike in the player's vehicle handle and sets the mode to taken.
    INSTANCE_PostMessage(bike, 135, reinterpret_cast<uintptr_t>(&other));
    EXPECT_EQ(other.vehicle.Get(), bike);
    EXPECT_EQ(v->mode, kVehicleModeTaken);
    EXPECT_TRUE(VEHICLE_PlayerVehicleModeIs(&other, kVehicleModeTaken));

    // The link is set by hand so that the same message from the same player now counts as the
    // rider's and takes the dismount path.
    data->riderLinked = 1;
    INSTANCE_ClearEventLog();
    INSTANCE_PostMessage(bike, 135, reinterpret_cast<uintptr_t>(&other));
    EXPECT_EQ(data->riderLinked, 0);
    // This way off leaves the ride state at ridden, while a dismount by message 505 moves it to
    // dismounting. Code that asks whether someone is on the bike should read riderLinked, not
    // rideState.
    EXPECT_EQ(data->rideState, kRideRidden);
    EXPECT_EQ(v->mode, kVehicleModeFree);
    EXPECT_EQ(other.vehicle.Get(), nullptr);
    EXPECT_TRUE(VEHICLE_PlayerVehicleModeIs(&other, 0)) << "on foot";
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().front().first, kVehicleEventStopped);
}

// A rider that keeps the messages the vehicle sends it.
struct Rider {
    Instance instance{};
    // The handler is a plain function pointer and cannot capture its Rider, so the list is static
    // and shared by all riders. A test that reads it must clear it first.
    static inline std::vector<std::pair<int32_t, uintptr_t>> received;
    Rider() {
        instance.serial = 91;
        instance.messageHandler = [](Instance*, int32_t id, uintptr_t data) -> uintptr_t {
            received.emplace_back(id, data);
            return 0;
        };
    }
};

TEST_F(VehicleFamilyTest, Message505MountsOnceDismountsOnceAndMessage4ResetsTheRide) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    VehicleData* data = VEHICLE_GetData(bike);
    ASSERT_NE(v, nullptr);
    Rider rider;
    Rider::received.clear();
    INSTANCE_PostMessage(bike, 505, reinterpret_cast<uintptr_t>(&rider.instance));
    EXPECT_EQ(data->riderLinked, 1);
    EXPECT_EQ(data->rideState, kRideRidden);
    EXPECT_EQ(v->mode, kVehicleModeStopped);
    EXPECT_EQ(v->rider, &rider.instance);
    EXPECT_EQ(INSTANCE_Query(bike, 227), 1u);
    ASSERT_EQ(Rider::received.size(), 1u);
    // The bike answers a mount by sending 505 back to the rider with itself as the data. The
    // ignored second mount sends no answer, so the count stays at 1.
    EXPECT_EQ(Rider::received[0], std::make_pair(505, reinterpret_cast<uintptr_t>(bike)));
    // A second mount is ignored.
    Rider second;
    INSTANCE_PostMessage(bike, 505, reinterpret_cast<uintptr_t>(&second.instance));
    EXPECT_EQ(v->rider, &rider.instance);
    EXPECT_EQ(Rider::received.size(), 1u);

    INSTANCE_ClearEventLog();
    // Null data turns the same message into a dismount.
    INSTANCE_PostMessage(bike, 505, 0);
    EXPECT_EQ(data->riderLinked, 0);
    EXPECT_EQ(data->rideState, kRideDismounting);
    EXPECT_EQ(v->mode, kVehicleModeFree);
    EXPECT_EQ(v->rider, nullptr);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().first, kVehicleEventDismount);
    // Without a rider a dismount does nothing.
    INSTANCE_PostMessage(bike, 505, 0);
    EXPECT_EQ(data->rideState, kRideDismounting);

    INSTANCE_ClearEventLog();
    INSTANCE_PostMessage(bike, 4, 0);
    EXPECT_EQ(data->rideState, kRideIdle);
    EXPECT_EQ(v->mode, kVehicleModeReleased);
    // The reset removes the joint that kept the bike upright since its birth, so code that runs
    // after message 4 must expect null here.
    EXPECT_EQ(v->uprightJoint, nullptr);
    EXPECT_FLOAT_EQ(v->body->GetFirstGeometry()->GetFriction(), 0.3f);
    ASSERT_FALSE(Events().empty());
    EXPECT_EQ(Events().back().first, kVehicleEventReset);
}

TEST_F(VehicleFamilyTest, AMountedBikeIsReadAndDrivenThroughItsRidersHooks) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    // The hooks are global: reading and stepping go through whatever is installed. Both are set
    // back to null at the end so that they do not carry over into other tests.
    VEHICLE_InstallRiderHooks();
    Rider rider;
    INSTANCE_PostMessage(bike, 505, reinterpret_cast<uintptr_t>(&rider.instance));
    PlayerVehicleView view;
    ASSERT_TRUE(PLAYER_ReadVehicle(bike, &view));
    EXPECT_EQ(view.kind, kVehicleKindBike);
    EXPECT_EQ(view.state, kVehicleModeStopped);
    EXPECT_EQ(view.flags & 0x8u, 0u) << "no impact waits";
    Instance other{};
    EXPECT_FALSE(PLAYER_ReadVehicle(&other, &view)) << "not a vehicle";
    // The rider's throttle drives it; a taken impact is cleared first.
    v->impactSpeed = 3.0f;
    v->impactAngle = 0.5f;
    PlayerVehicleInput input;
    input.time = 1.0f;
    input.throttle = 1.0f;
    input.impactTaken = true;
    PLAYER_StepVehicle(bike, input);
    EXPECT_EQ(v->impactSpeed, 0.0f);
    EXPECT_EQ(v->impactAngle, 0.0f);
    const auto* ridden = dynamic_cast<const ::Bike*>(v);
    ASSERT_NE(ridden, nullptr);
    EXPECT_GT(ridden->frameTime, 0.0f) << "the ride model stepped";
    EXPECT_EQ(v->mode, kBikeModeDriving) << "the throttle took it out of its stop";
    PLAYER_SetVehicleReader(nullptr);
    PLAYER_SetVehicleStep(nullptr);
    // The reset lets the rider go while it lives: the bike's end tells its rider.
    INSTANCE_PostMessage(bike, 4, 0);
}

TEST_F(VehicleFamilyTest, ARiderWithNoHealthLocksTheBikesBrakesAndEndsItsStunt) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    VEHICLE_InstallRiderHooks();
    Rider rider;
    INSTANCE_PostMessage(bike, 505, reinterpret_cast<uintptr_t>(&rider.instance));
    PlayerVehicleInput input;
    input.time = 1.0f;
    input.throttle = 1.0f;
    PLAYER_StepVehicle(bike, input);
    // A first step without the requests shows that the flags are clear in normal driving, so the
    // next step is what sets them.
    EXPECT_EQ(v->flags & (kBikeBrakeLock | kBikeStuntEnd), 0u);
    ASSERT_EQ(v->mode, kBikeModeDriving);
    input.brakeLock = input.stuntEnd = true;
    PLAYER_StepVehicle(bike, input);
    EXPECT_NE(v->flags & kBikeBrakeLock, 0u);
    EXPECT_NE(v->flags & kBikeStuntEnd, 0u);
    EXPECT_NE(v->flags & kBikeBrakeHeld, 0u) << "the locked brake holds while the bike moves, throttle or not";
    // The two flags follow the input at each step and do not latch, so a caller has to keep
    // sending the request for as long as it should hold.
    input.brakeLock = input.stuntEnd = false;
    PLAYER_StepVehicle(bike, input);
    EXPECT_EQ(v->flags & (kBikeBrakeLock | kBikeStuntEnd), 0u) << "a rider who can drive again lets go";

    // The rider's inputs carry the request once its health is gone.
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    qel::HealthComponent health;
    health.Init(player->m_instance, nullptr);
    // The component is a local, so the instance's own pointer is kept here and put back before the
    // players are destroyed. Otherwise the instance would go on pointing at a dead stack object.
    qel::HealthComponent* saved = player->m_instance->health;
    player->m_instance->health = &health;
    health.m_health = 10;
    EXPECT_FALSE(PLAYER_ReadRideInput(player).brakeLock);
    health.m_health = 0;
    const PlayerVehicleInput dead = PLAYER_ReadRideInput(player);
    EXPECT_TRUE(dead.brakeLock);
    EXPECT_TRUE(dead.stuntEnd);
    player->m_instance->health = saved;
    PLAYER_SetVehicleReader(nullptr);
    PLAYER_SetVehicleStep(nullptr);
    PlayerManager::Destroy();
    // The reset lets the rider go while it lives: the bike's end tells its rider.
    INSTANCE_PostMessage(bike, 4, 0);
}

TEST_F(VehicleFamilyTest, APlayerWhoTookTheBikeStepsItFromItsRideState) {
    Instance* bike = Bike();
    Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    VEHICLE_InstallRiderHooks();
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    // The order is take, then mount: 135 gives the player its vehicle handle, through which the
    // ride state finds the bike, and 505 then links the player's instance as rider.
    INSTANCE_PostMessage(bike, 135, reinterpret_cast<uintptr_t>(player));
    ASSERT_EQ(player->vehicle.Get(), bike);
    INSTANCE_PostMessage(bike, 505, reinterpret_cast<uintptr_t>(player->m_instance));
    Agent agent(nullptr, nullptr);
    agent.player = player;
    agent.owner = player->m_instance;
    gGT.frameTime = 1.0f;
    const auto* ridden = dynamic_cast<const ::Bike*>(v);
    ASSERT_NE(ridden, nullptr);
    // A zero frame time before the ride state runs proves that the state's own call stepped the
    // bike.
    EXPECT_EQ(ridden->frameTime, 0.0f);
    PSCAF_P_Vehicle_Ride(&agent);
    EXPECT_GT(ridden->frameTime, 0.0f) << "the ride state stepped the bike";
    // Leaving the ride tells the bike, which lets its rider go.
    PSCAF_X_Vehicle_Ride(&agent);
    EXPECT_EQ(VEHICLE_GetData(bike)->riderLinked, 0);
    PSCAF_X_Vehicle_Dismount(&agent);
    EXPECT_EQ(player->vehicle.Get(), nullptr);
    PLAYER_SetVehicleReader(nullptr);
    PLAYER_SetVehicleStep(nullptr);
    PlayerManager::Destroy();
}

// The use state sends message 346 as its scratch-ring record; the bike reads
// the acting player out of it and starts its mount only for a player whose
// mountable gear is live. Null data is refused.
TEST_F(VehicleFamilyTest, TheUseStatesMessage346MountsForTheActingPlayerWithMountableGear) {
    Instance* bike = Bike();
    VehicleData* data = VEHICLE_GetData(bike);
    Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(v, nullptr);
    Instance* gear = BirthObject(datagen::DemoTorchDefinition(), Vector3(0, 0, 100, 0), "torch", 750);
    ASSERT_NE(gear, nullptr);
    test_players::SetPlayers(2);
    Player* walker = PlayerManager::GetPlayer(0);
    Player* rider = PlayerManager::GetPlayer(1);
    ASSERT_NE(rider->m_inventory, nullptr);
    rider->m_inventory->SetSelectedItem(6, gear);
    // Confirms that the inventory took the torch into slot 6; without it, a failed mount further
    // down could be blamed on the bike.
    ASSERT_EQ(rider->m_inventory->GetItemInstance(6), gear);
    const int32_t parked = data->rideState;
    // The starting state must differ from mounting, or the checks that nothing changed could not
    // tell a refusal from a mount.
    ASSERT_NE(parked, kRideMounting);

    INSTANCE_PostMessage(bike, kMsgPlayerAction, 0);
    EXPECT_EQ(data->rideState, parked) << "null data is refused";

    // Runs the use state's begin action with the bike as the engaged object, which makes it the
    // message's target. The log is cleared just before, so Events afterwards covers this one use.
    auto useBegin = [&](Player* player) {
        Agent agent(nullptr, nullptr);
        agent.player = player;
        agent.owner = player->m_instance;
        player->engagedObject = bike;
        INSTANCE_ClearEventLog();
        PSCAF_A_Use_Begin(&agent);
        player->engagedObject = nullptr;
    };
    useBegin(walker);
    EXPECT_EQ(data->rideState, parked) << "a player without mountable gear does not mount";
    EXPECT_TRUE(Events().empty());
    useBegin(rider);
    EXPECT_EQ(data->rideState, kRideMounting);
    EXPECT_NE(v->flags & kVehicleMounted, 0u);
    const auto events = Events();
    // The assertion has to come first: size() is unsigned, so with fewer than two events size() -
    // 2 would wrap to a huge index.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].first, kVehicleEventMount);
    EXPECT_EQ(events.back().first, kVehicleEventMountStage);
    // The last engagement is global and would go on describing this use, so it is reset for the
    // tests that follow.
    PLAYER_LastEngagement() = LastEngagement{};
    PlayerManager::Destroy();
}

TEST_F(VehicleFamilyTest, Message507PushesAlongTheBodysForwardAxisAndDestroyStopsEverything) {
    Instance* bike = Bike();
    const Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    // The amount is signed, so it is widened through intptr_t to keep its sign in the message
    // word. Forward is (0, -1, 0) at heading 0, so -3 pushes backwards and gives a y velocity of 3
    // * 4.17225456, about +12.52.
    INSTANCE_PostMessage(bike, 507, static_cast<uintptr_t>(static_cast<intptr_t>(-3)));
    const Vector3 vel = v->body->GetLinearVelocity();
    EXPECT_NEAR(vel.y, 3.0f * 4.17225456f, 1e-4f);
    EXPECT_NEAR(vel.x, 0.0f, 1e-4f);
    EXPECT_EQ(INSTANCE_Query(bike, 217) != 0, true) << "its body parameters";

    INSTANCE_PostMessage(bike, 12, 0);
    EXPECT_NE(VEHICLE_GetVehicle(bike), nullptr) << "12 without data is no destroy";
    INSTANCE_PostMessage(bike, 2, 0);
    // Message 2 ends the vehicle and its body but not the VehicleData, which stays readable and
    // records the destroyed state. The process calls below must then run with no vehicle.
    EXPECT_EQ(VEHICLE_GetData(bike)->rideState, kRideDestroyed);
    EXPECT_EQ(VEHICLE_GetVehicle(bike), nullptr);
    EXPECT_EQ(bike->rigidBody, nullptr);
    VehicleProcess(bike);
    VehicleLateProcess(bike);
    EXPECT_EQ(INSTANCE_Query(bike, 324), 0u);
}

TEST_F(VehicleFamilyTest, AnImpulseRecordPushesTheBodyAndADamageIsKeptForTheQueries) {
    Instance* bike = Bike();
    const Vehicle* v = VEHICLE_GetVehicle(bike);
    ASSERT_NE(v, nullptr);
    const Vector3 impulse(0, 0, 175.0f * 2.0f, 0);
    // A null position falls back to the instance's own, and a null force becomes zero.
    ImpulseRecord* record = ImpulseRecord_Make(1, bike, nullptr, &impulse, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(record->position.x, bike->position.x) << "the instance's position";
    EXPECT_TRUE(qel::Vector3IsZero(record->force));
    v->body->position.w = 0.0f;
    // The push is impulse times inverse mass: 350 along z would give a body of mass 175 a speed of
    // 2. The record is shared, so it must be posted before the next ImpulseRecord_Make overwrites
    // it.
    INSTANCE_PostMessage(bike, 43, reinterpret_cast<uintptr_t>(record));
    EXPECT_NEAR(v->body->GetLinearVelocity().z, 2.0f * 175.0f * v->body->GetInverseMass(), 1e-4f);
    // Each call overwrites the one record.
    EXPECT_EQ(ImpulseRecord_Make(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), record);
    EXPECT_TRUE(qel::Vector3IsZero(record->position));

    const uint32_t clock = gGT.gameTimeMs;
    gGT.gameTimeMs = 5000;
    EXPECT_EQ(INSTANCE_Query(bike, 246), 0u) << "no hit yet";
    DamageMessageData damage{};
    damage.value = 7;
    // The byte is read back as a signed value: 0xFE is 254 unsigned, and query 249 gives -2.
    damage.bytes[0] = 0xFE;
    INSTANCE_PostMessage(bike, 285, reinterpret_cast<uintptr_t>(&damage));
    EXPECT_EQ(INSTANCE_Query(bike, 246), 1u);
    // The hit came at 5000, and 1001 ms later it no longer counts as recent. The damage value and
    // codes queried below outlast that window.
    gGT.gameTimeMs = 5000 + 1001;
    EXPECT_EQ(INSTANCE_Query(bike, 246), 0u) << "past the window";
    gGT.gameTimeMs = clock;
    EXPECT_EQ(INSTANCE_Query(bike, 247), 7u);
    EXPECT_EQ(static_cast<intptr_t>(INSTANCE_Query(bike, 249)), -2);
    EXPECT_EQ(static_cast<intptr_t>(INSTANCE_Query(bike, 248)), -1);
    INSTANCE_PostMessage(bike, 435, 1);
    EXPECT_EQ(INSTANCE_Query(bike, 323), 0u);
    // Only the low byte of the message data is kept, so 0x1234 reads back as 0x34.
    INSTANCE_PostMessage(bike, 491, 0x1234);
    EXPECT_EQ(INSTANCE_Query(bike, 325), 0x34u);
}

TEST(LoopingSound, StartsOnceFeedsItsControlsAndStopsWithFadeSix) {
    ScopedSoundSystem sounds{41};
    LoopingSound sound;
    sound.soundId = 41;
    // Control 0 ends up as the voice's volume, and control 7 shows that the last slot of the array
    // is passed on too.
    const float controls[LoopingSound::kControls] = {0.5f, 1.5f, 0, 0, 0, 0, 0, 9.0f};
    sound.Update(Vector3(1, 2, 3), controls);
    qel::SoundOwner* owner = sound.handle.Get();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->resource, 41);
    EXPECT_FLOAT_EQ(owner->values.volume, 0.5f);
    EXPECT_FLOAT_EQ(owner->controls[7], 9.0f);
    EXPECT_FLOAT_EQ(owner->position.y, 2.0f);
    sound.Update(Vector3(4, 5, 6), controls);
    EXPECT_EQ(sound.handle.Get(), owner) << "the same voice";
    sound.Stop();
    // Stop empties the handle but does not free the voice at once, so the pointer taken earlier
    // can still be read for its last command.
    EXPECT_EQ(owner->lastCommand, 6);
    EXPECT_TRUE(sound.handle.IsEmpty());
    LoopingSound silent;   // sound id 0 plays nothing
    silent.Update(Vector3(), controls);
    EXPECT_TRUE(silent.handle.IsEmpty());
}

// An enemy that records the warnings it receives.
struct Enemy {
    Instance instance{};
    static inline std::vector<const Instance*> warned;
    explicit Enemy(const Vector3& at) {
        instance.serial = 77;
        instance.position = at;
        instance.messageHandler = [](Instance* self, int32_t id, uintptr_t data) -> uintptr_t {
            // Keeps the receiver, not the message, so a test can tell which enemy was warned.
            // Other ids, and 325 with null data, are not counted.
            if (id == 325 && data != 0) warned.push_back(self);
            return 0;
        };
    }
};

class VehicleWarningTest : public VehicleFamilyTest {
protected:
    InstanceProximityList list;
    void SetUp() override {
        VehicleFamilyTest::SetUp();
        // The warnings find enemies through this global list. It is a member of the fixture, so
        // TearDown unsets it before the fixture goes away.
        InstanceProximityList::Set(&list);
        Enemy::warned.clear();
    }
    void TearDown() override {
        InstanceProximityList::Set(nullptr);
        VehicleFamilyTest::TearDown();
    }
};

TEST_F(VehicleWarningTest, ASlowVehicleWarnsAlongItsForwardAxis) {
    Instance* bike = Bike();
    Enemy ahead(Vector3(0, -10, 0)), behind(Vector3(0, 10, 0)), aside(Vector3(2000, 0, 0));
    for (Enemy* e : {&ahead, &behind, &aside}) list.Add(&e->instance, e->instance.position);
    // Slower than 1.0: the forward axis (0, -1, 0) at heading 0, with its speed.
    EXPECT_EQ(VehicleWarnEnemies(bike, bike->position, Vector3(0, 0.5f, 0), 0), 1);
    ASSERT_EQ(Enemy::warned.size(), 1u);
    EXPECT_EQ(Enemy::warned[0], &ahead.instance);
    // Fast: along its velocity.
    Enemy::warned.clear();
    EXPECT_EQ(VehicleWarnEnemies(bike, bike->position, Vector3(0, 40, 0), 0), 1);
    EXPECT_EQ(Enemy::warned[0], &behind.instance);
}

TEST_F(VehicleWarningTest, TheFirstWarningGoesAtOnceAndTheNextAfterSeventyFiveTo124Ticks) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoBikeDefinition();
    spec.vehicle->record.warning = 1;
    Instance* bike = Bike(spec);
    VehicleData* data = VEHICLE_GetData(bike);
    ASSERT_NE(data, nullptr);
    // The state is set directly, with no rider linked, so that VehicleProcess warns for a ridden
    // bike without going through a mount.
    data->rideState = kRideRidden;
    bike->rotation.z = 0.0f;
    VEHICLE_GetVehicle(bike)->body->SetLinearVelocity(Vector3(0, -40, 0));
    Enemy ahead(bike->position + Vector3(0, -300, 0));
    list.Add(&ahead.instance, ahead.instance.position);
    const uint32_t start = gGT.gameTimeMs;
    VehicleProcess(bike);
    EXPECT_EQ(Enemy::warned.size(), 1u) << "at once";
    const uint32_t next = data->nextWarnTime;
    // The delay is drawn anew from 75 to 124, so the test checks the range and then works from the
    // stored time instead of a fixed one.
    EXPECT_GE(next, start + 75);
    EXPECT_LE(next, start + 124);
    // One tick before the stored time nothing goes out; at exactly that time the second warning
    // does, so the comparison includes the time itself.
    gGT.gameTimeMs = next - 1;
    VehicleProcess(bike);
    EXPECT_EQ(Enemy::warned.size(), 1u);
    gGT.gameTimeMs = next;
    VehicleProcess(bike);
    EXPECT_EQ(Enemy::warned.size(), 2u);
    gGT.gameTimeMs = start;
}

}  // namespace
