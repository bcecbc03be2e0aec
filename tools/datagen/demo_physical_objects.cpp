// The demo's objects built of box models: the uber object's sections, the
// breakable wall, the door, the lift and the spline cart.
#include "datagen/object_writer.h"

#include <cstring>

namespace datagen {

namespace {
// A model of one box primitive that takes part in bodies.
ObjectModelSpec BoxModel(float x, float y, float z, float ex, float ey, float ez) {
    // The position is the box's centre and the edges are full lengths: the wall passes z 30 with
    // height 60, and its block then stands on the ground from 0 to 60. Fields not set below stay
    // zero through box{}.
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.position[0] = x;
    box.position[1] = y;
    box.position[2] = z;
    box.edges[0] = ex;
    box.edges[1] = ey;
    box.edges[2] = ez;
    // With the other three quaternion components at zero, the 1 makes this the identity rotation;
    // four zeros would describe no rotation at all.
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    return model;
}
}  // namespace

ObjectModelSpec DemoUberSectionModel() { return BoxModel(0.0f, 0.0f, 0.0f, 40.0f, 40.0f, 40.0f); }

// The hinge marker sits at the box's centre, so the box turns in place and does not swing. The
// joint in DemoUberData looks for marker 0 of model index 2, so the hinge has to stay the first
// marker and this model has to take that index.
ObjectModelSpec DemoUberHingedModel() {
    ObjectModelSpec model = BoxModel(0.0f, 0.0f, 100.0f, 20.0f, 20.0f, 20.0f);
    ObjectJointMarker hinge{};
    hinge.position[2] = 100.0f;
    hinge.rotation[1] = -1.5707964f;   // the joint axis (the frame's first row) upright
    hinge.kind = 0;
    model.jointMarkers = {hinge};
    return model;
}

// The breakable part holds the rule for breaking, and each of its pieces names one of the three
// box models.
ObjectDefinitionSpec DemoWallDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    // Three blocks of 60 x 20 x 60 side by side, resting on the ground.
    for (int32_t i = 0; i < 3; ++i) spec.modelRecords.push_back(BoxModel(static_cast<float>(i - 1) * 60.0f, 0.0f, 30.0f, 60.0f, 20.0f, 60.0f));
    // The blocks above are centred at x -60, 0 and 60 and so cover -90 to 90 without a gap. Slot i
    // shows record i, so a piece's model number means the same block in both lists.
    spec.modelSlots = {0, 1, 2};
    ObjectDefinitionSpec::Breakable wall;
    wall.record.hits = 1;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    wall.descriptor = descriptor;
    ObjectDefinitionSpec::Rule rule;
    rule.damageTypes = {7};
    HitResponse response{};
    response.kind = kResponseBreak;
    response.breakAnim = kPieceNoAnim;
    response.shakeAnim = kPieceNoAnim;
    rule.response = response;
    wall.rules = {rule};
    for (uint8_t i = 0; i < 3; ++i) {
        ObjectDefinitionSpec::Piece piece;
        piece.record.model = i;
        piece.record.deathAnim = kPieceNoAnim;
        piece.record.hitPoints = 10;
        piece.record.fadeDelay = 90;
        piece.record.fadeDuration = 30;
        piece.descriptor = descriptor;
        wall.pieces.push_back(piece);
    }
    // This copies the wall, so its rules and pieces have to be complete by now.
    spec.breakable = wall;
    return spec;
}

// Fills three sections whose numbers equal their places in the list: one flips between two states
// on a timer, one is a sleeping body that fades out, and one turns on a motored hinge until a
// watch stops it. States, transitions, joints, motors and watches refer to each other by index, so
// reordering a list means correcting its users.
ObjectDefinitionSpec::Uber DemoUberData() {
    ObjectDefinitionSpec::Uber uber;
    ObjectDefinitionSpec::Uber::Section toggling;
    toggling.record.number = 0;
    toggling.record.initialState = 0;
    toggling.record.uprightAngle = 45.0f;
    // Transition 0 leads to state 1 and transition 1 to state 0. Below, state s gets transition s,
    // so the section runs 0, 1, 0 and so on, a second in each.
    for (int32_t target : {1, 0}) {
        UberTransitionRecord t{};
        t.target = target;
        t.conditionKind = 1;
        const float second = 1.0f;
        // The field gets the float's bits, 0x3F800000, for this kind of condition; the hinged
        // section's transition keeps a plain index in the same field.
        std::memcpy(&t.conditionValue, &second, sizeof second);
        t.requestId = kUberNoAnimRequest;
        toggling.transitions.push_back(t);
    }
    for (int32_t s = 0; s < 2; ++s) {
        ObjectDefinitionSpec::Uber::State state;
        state.transitions = {s};
        toggling.states.push_back(state);
    }
    ObjectDefinitionSpec::Uber::Section still;
    still.record.number = 1;
    still.record.initialState = 0;
    still.record.uprightAngle = 45.0f;
    still.states.emplace_back();
    // It stands on the object's model 1 with a body made from its box, asleep
    // from the start.
    still.record.flags = kUberSectionRigidBody;
    still.record.modelIndex = 1;
    PhysicsBodyRecord physics{};
    physics.contact = 1;
    physics.flags = kPhysicsBodyStartAsleep;
    still.physics = physics;
    // Born without health: it fades out over a second and is gone.
    still.health = ObjectHealthRecord{0, 100, 0, {}};
    const float fadeSeconds = 1.0f;
    uint32_t fadeBits = 0;
    std::memcpy(&fadeBits, &fadeSeconds, sizeof fadeBits);
    still.endSequences = {{1, {UberEndSequenceStep{kUberEndStepFade, fadeBits}}}};
    using Table = ObjectDefinitionSpec::Uber::Table;
    ObjectDefinitionSpec::Uber::Section hinged;
    hinged.record.number = 2;
    hinged.record.initialState = 0;
    hinged.record.uprightAngle = 45.0f;
    hinged.record.flags = kUberSectionRigidBody;
    hinged.record.modelIndex = 2;
    PhysicsBodyRecord awake{};
    awake.contact = 1;
    hinged.physics = awake;
    // Past 60 degrees (watch kind 0 of joint 0 by watch record 0): state 1.
    UberTransitionRecord reached{};
    reached.target = 1;
    reached.conditionKind = 14;
    reached.conditionValue = 0;
    reached.requestId = kUberNoAnimRequest;
    hinged.transitions = {reached};
    // An entry reads as record, place in the record, table, entry: place 1 of transition 0 is
    // joint 0 and place 2 is watch 0. The action references below follow the same pattern, so {1,
    // 2, kJointWatches, 0} ties argument 2 of action 1 to the watch.
    hinged.transitionRefs = {{0, 1, Table::kJoints, 0}, {0, 2, Table::kJointWatches, 0}};
    ObjectDefinitionSpec::Uber::State turning;
    turning.transitions = {0};
    turning.actions = {UberActionRecord{11, {0, 0, 0}}, UberActionRecord{25, {0, 0, 0}}};
    turning.actionRefs = {{0, 0, Table::kJoints, 0}, {1, 1, Table::kJoints, 0}, {1, 2, Table::kJointWatches, 0}};
    ObjectDefinitionSpec::Uber::State stopped;
    stopped.actions = {UberActionRecord{16, {0, 0, 0}}, UberActionRecord{5, {0, 0, 0}}};
    stopped.actionRefs = {{0, 0, Table::kJoints, 0}, {0, 1, Table::kJointMotors, 0}};
    hinged.states = {turning, stopped};
    // Writes a value at a byte offset of a record. The value's type sets the width: uint8_t{0x2}
    // touches one byte at 44, while a plain 2 would overwrite four. Nothing checks the offset
    // against the record's size.
    const auto put = [](void* record, uint32_t at, const auto& value) {
        std::memcpy(static_cast<uint8_t*>(record) + at, &value, sizeof value);
    };
    ObjectDefinitionSpec::Uber::Joint hinge;
    hinge.record.kind = 0;   // revolute
    hinge.record.body1 = -1;   // the world
    hinge.record.body2 = 2;
    hinge.record.modelIndex = 2;
    hinge.record.marker = 0;
    hinge.record.settings.flags = kUberJointEnabled;
    hinge.record.settings.fraction = 1.0f;
    put(&hinge.record.settings, 36, 45.0f);    // degrees a second
    put(&hinge.record.settings, 40, 0.0f);     // unlimited force
    put(&hinge.record.settings, 44, uint8_t{0x2});   // the motor on, the limit off
    hinge.record.eventFlag = 1;
    hinge.record.monitoredSection = 1;
    hinge.record.threshold1 = 30.0f;
    hinge.record.threshold2 = 30.0f;
    uber.joints = {hinge};
    UberJointAxisRecord stop{};
    stop.kind = 0;
    put(&stop, 12, uint32_t{1});   // speed 0, unlimited force, on: it holds
    uber.jointMotors = {stop};
    // From angle 0 at 45 degrees a second, the hinge passes 60 after about 1.33 seconds. The
    // section's transition then leads to the stopped state, whose first action refers to joint 0
    // and motor 0.
    UberJointWatchRecord angle{};
    angle.kind = 0;
    put(&angle, 4, 60.0f);
    put(&angle, 8, 1000.0f);
    uber.jointWatches = {angle};
    uber.sections = {toggling, still, hinged};
    return uber;
}

// Marker 0 joins piece 0 to the world, and the settings entry for joint 0 drives it. The slab
// covers x 0 to 60, which puts the marker, at x 0 and mid-height 50, on its left edge.
ObjectDefinitionSpec DemoDoorDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    // A slab 60 wide, 8 deep and 100 high standing on the ground, its hinge
    // along its left edge.
    ObjectModelSpec model = BoxModel(30.0f, 0.0f, 50.0f, 60.0f, 8.0f, 100.0f);
    ObjectJointMarker hinge{};
    hinge.position[2] = 50.0f;
    hinge.rotation[1] = -1.5707964f;   // the joint axis (the frame's first row) upright
    hinge.kind = 0;                    // revolute
    hinge.firstPiece = -1;             // to the world
    hinge.secondPiece = 0;
    model.jointMarkers = {hinge};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    ObjectDefinitionSpec::Articulated door;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;   // awake at birth: the motor opens it until the limit holds it
    door.descriptor = descriptor;
    door.record.motionAnim = kPieceNoAnim;
    door.record.stopAnim = kPieceNoAnim;
    ObjectDefinitionSpec::Piece piece;
    piece.record.model = 0;
    piece.record.deathAnim = kPieceNoAnim;
    piece.descriptor = descriptor;
    door.pieces = {piece};
    JointSettings settings{};
    settings.joint = 0;
    settings.motors[0][0] = 90.0f;   // degrees a second
    settings.motors[0][1] = 0.0f;    // unlimited force
    settings.limits[0][0] = -80.0f;
    settings.limits[0][1] = 80.0f;
    settings.flags = kJointSettingLimit0 | kJointSettingMotor0 | kJointSettingEnabled;
    door.settings = {settings};
    spec.articulated = door;
    return spec;
}

// Starts from the door's definition and keeps its flags, model slot, descriptor and single piece;
// the model and the joint settings are replaced. A change to DemoDoorDefinition therefore reaches
// the lift too.
ObjectDefinitionSpec DemoLiftDefinition() {
    ObjectDefinitionSpec spec = DemoDoorDefinition();
    // A platform 80 by 80 and 10 thick on its origin.
    ObjectModelSpec model = BoxModel(0.0f, 0.0f, 5.0f, 80.0f, 80.0f, 10.0f);
    ObjectJointMarker path{};
    path.kind = kArticJointPath;
    path.firstPiece = -1;
    path.secondPiece = 0;
    model.jointMarkers = {path};
    spec.modelRecords = {model};
    JointSettings settings{};
    settings.joint = 0;
    settings.pathSpeed = 100.0f;
    settings.pathForce = -1.0f;
    settings.pathLimits[0] = -1.0f;
    settings.pathLimits[1] = -1.0f;
    settings.pathPlayMode = 0;
    settings.pathDirection = 0;
    settings.flags = kJointSettingEnabled;
    // The door's definition has filled in articulated, which makes this access valid. The new list
    // drops the door's motor and limits.
    spec.articulated->settings = {settings};
    return spec;
}

// Unlike the wall, the door and the lift, the cart does not set the mesh contact flag.
ObjectDefinitionSpec SplineCartDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel;
    // A cart 40 wide, 80 long and 30 high on its origin.
    spec.modelRecords = {BoxModel(0.0f, 0.0f, 15.0f, 40.0f, 80.0f, 30.0f)};
    spec.modelSlots = {0};
    ObjectDefinitionSpec::SplineVehicleSpec cart;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    cart.descriptor = descriptor;
    SplineVehicleObjectRecord& r = cart.record;
    r.kind = kSplineCart;
    r.pullerSegment = 0;
    r.riderMarker = 0;
    r.lookAhead = 10.0f;
    r.tiltAngle = 30.0f;
    r.leanLimit = 20.0f;
    r.leanFactor = 2.0f;
    r.zoneLow = -1.0e6f;
    r.zoneHigh = 1.0e6f;
    r.softImpulse = 500.0f;
    r.hardImpulse = 2000.0f;
    r.kickImpulse = 100.0f;
    r.throwImpulse = 50.0f;
    r.readyAnim = r.endAnim = r.softAnim = r.hardAnim = kSplineVehicleNoAnim;
    r.idleRate = 800.0f;
    r.maxRate = 6000.0f;
    // Four gears are in use; the two trailing zeros fill the array, since the copy takes all six
    // floats.
    const float ratios[6] = {3.0f, 2.0f, 1.5f, 1.0f, 0.0f, 0.0f};
    std::memcpy(r.gearRatios, ratios, sizeof ratios);
    r.gearCount = 4;
    // If the rate follows the gear ratio, shifting up at 5000 from 3.0 to 2.0 drops it to about
    // 3333, and the next steps land at 3750 and 3333. These stay above 2000, so an up-shift does
    // not trigger a down-shift at once; keep that gap when changing ratios.
    r.upShiftRate = 5000.0f;
    r.downShiftRate = 2000.0f;
    r.motor.minSpeed = 100.0f;
    r.motor.maxSpeed = 400.0f;
    r.motor.acceleration = 300.0f;
    r.motor.driveForce = -1.0f;
    r.motor.limits[0] = r.motor.limits[1] = -1.0f;
    r.motor.fraction = 1.0f;
    r.motor.iterations = 5;
    r.motor.loopByte = 1;
    r.motor.probeByte = 4;
    spec.splineVehicle = cart;
    return spec;
}

}  // namespace datagen
