// The demo's object definitions: the yard's props, tools and gear.
#include "datagen/object_writer.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "anim/anim_node_factory.h"
#include "anim/event_list_format.h"
#include "datagen/animation_writer.h"
#include "datagen/level_writer.h"
#include "anim/expr_evaluator.h"
#include "instance/record/instance_matrices.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_emitter.h"

namespace datagen {

std::vector<uint16_t> BirthEffectEvent(const FxEffectInstruction& instruction) {
    // Class 1 with the instruction's four words after the 8-byte header.
    std::vector<uint16_t> words = {static_cast<uint16_t>(0x4000 | kEventClassEffect), 0, 0, 0};
    uint16_t body[sizeof instruction / 2];
    std::memcpy(body, &instruction, sizeof instruction);
    words.insert(words.end(), std::begin(body), std::end(body));
    return words;
}

ObjectDefinitionSpec DemoCrateDefinition() {
    ObjectDefinitionSpec crate;
    ObjectModelSpec model;
    ObjectMarkerRecord marker{};
    marker.id = kDemoCrateMarkerId;
    marker.offset[1] = 50.0f;
    marker.offset[2] = 100.0f;
    model.markers = {marker};
    // A sphere beside the marker, so instances build both kinds of per-model
    // record (its fields have no reader yet).
    model.spheres = {std::vector<uint8_t>(kObjectSphereSize, 0)};
    model.animCount = 1;
    crate.modelRecords = {model};
    crate.modelSlots = {0};
    crate.animCount = 1;
    // Heading and pitch of the marker over a 3 x 3 grid of the aim blend.
    PoseSampleSpec sampled;
    sampled.descriptor.degreeKind = 2;
    sampled.descriptor.firstCount = 3;
    sampled.descriptor.secondCount = 3;
    sampled.descriptor.directionCount = 1;
    sampled.descriptor.pointSource = 0;
    sampled.descriptor.idA = kDemoCrateMarkerId;
    sampled.features = {PoseSampleFeature{3, {}, 1.0f}, PoseSampleFeature{5, {}, 1.0f}};
    // The same inputs, linear, with its coefficients given.
    PoseSampleSpec given;
    given.descriptor.given = 1;
    given.descriptor.idA = kDemoCrateMarkerId;
    given.features = sampled.features;
    given.coefficients = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    crate.poseSamples = {sampled, given};
    // Its instances start at full health.
    crate.health = ObjectDefinitionSpec::Health{300, 300, {}};
    // One endless emitter row: a slow fountain of fading soft spots, started
    // by the crate's birth events (op 3, row 0), drawn even while the crate
    // is out of view. It rises 40 units further along x than the crate: the
    // crates stand in the yard behind the demo square as the following camera
    // sees them, so the fountains stay off the pixels the picture checks
    // judge.
    FxEmitterRow fountain{};
    fountain.flagsA = kFxRowEnabled | 0x4;
    fountain.emitterLife = -1;
    fountain.particleLife = 45;
    fountain.lifeVariation = 10;
    fountain.rate = 3.0f;
    fountain.shape = 0;
    fountain.speedMin = 2.0f;
    fountain.speedMax = 6.0f;
    fountain.baseVelocity[2] = 3.0f;
    fountain.gravity[2] = -0.08f;
    fountain.key0Size = 3.0f;
    fountain.key0SizeVariation = 1;
    fountain.key0Colour = 0xFF60C0FFu;
    fountain.lastKeySize = 1.0f;
    fountain.lastKeyColour = 0x0040A0FFu;
    fountain.key1Size = -1.0f;
    fountain.key2Size = -1.0f;
    fountain.segmentB = kEmitterSegmentNone;
    fountain.velocityTarget = kEmitterSegmentNone;
    fountain.velocitySegment = kEmitterSegmentNone;
    fountain.attachSegment = kEmitterSegmentNone;
    fountain.orientSegment = kEmitterSegmentNone;
    fountain.attachScale = 1.0f;
    fountain.velocityBlend = 1.0f;
    fountain.ambientScale = 1.0f;
    fountain.flagsE = 0x20;
    fountain.texture = kDemoCrateSpotTextureId;
    fountain.offset[0] = 40.0f;
    crate.effects = ObjectDefinitionSpec::EffectTables{};
    crate.effects->emitters = {fountain};
    // One endless plain light of the demo omni item at the crate, started by
    // op 17 on light row 0. Its range is kept well short of the 50 units to
    // the demo square, so it lights neither the square nor its caster.
    FxLightRow glow{};
    glow.optionsLow = kDynamicLightKeepMaskBit0 | kDynamicLightKeepMaskBits4;
    glow.priority = 5;
    glow.segment = kLightSourceInstance;
    glow.nearColour[0] = 255;
    glow.nearColour[1] = 200;
    glow.nearColour[2] = 120;
    glow.farColour[0] = 255;
    glow.farColour[1] = 200;
    glow.farColour[2] = 120;
    glow.flags = kFxRowEnabled;
    glow.nearRadius = kDemoCrateLightRange;
    glow.farRadius = kDemoCrateLightRange;
    glow.life = -1;
    glow.lightItemId = demo_render::kOmniLightItem;
    std::vector<uint8_t>& lights = crate.effects->rowTables[5];
    lights.resize(sizeof glow);
    std::memcpy(lights.data(), &glow, sizeof glow);
    const FxEffectInstruction start{3, 0, 0, 0, 0, 0.0f};
    const FxEffectInstruction light{17, 0, 0, 0, 0, 0.0f};
    crate.events = BirthEffectEvent(start);
    const std::vector<uint16_t> lightEvent = BirthEffectEvent(light);
    crate.events.insert(crate.events.end(), lightEvent.begin(), lightEvent.end());
    // One endless white glow row on the crate's root, started at birth by op
    // 6 on glow row 0; its one colour is a list of one.
    FxGlowRow halo{};
    halo.flags = kFxRowEnabled;
    halo.creationMode = 1;
    halo.colourPeriod = 1;
    halo.width = 200;
    halo.height = 200;
    halo.targetWidth = -1;
    halo.targetHeight = -1;
    std::vector<uint8_t>& glows = crate.effects->rowTables[1];
    glows.resize(sizeof halo);
    std::memcpy(glows.data(), &halo, sizeof halo);
    const uint32_t haloColours[2] = {1, 0xFFFFFFFFu};
    ObjectDefinitionSpec::EffectTables::RowList haloList;
    haloList.table = 1;
    haloList.at = offsetof(FxGlowRow, colours);
    haloList.bytes.resize(sizeof haloColours);
    std::memcpy(haloList.bytes.data(), haloColours, sizeof haloColours);
    crate.effects->rowLists.push_back(haloList);
    const std::vector<uint16_t> glowEvent = BirthEffectEvent(FxEffectInstruction{6, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), glowEvent.begin(), glowEvent.end());
    // One endless ring row on the crate's root, started at birth by op 10: it
    // neither grows nor ends and is drawn only within one unit of the camera,
    // so the picture keeps its look.
    FxRingRow ring{};
    ring.flags = kFxRowEnabled;
    ring.life = kDemoRingEndless;
    ring.orientSegment = -127;
    ring.fixed = 1;
    ring.startRadius = 40;
    ring.middleOffset = 10;
    ring.outerOffset = 20;
    ring.endRadius = 400;
    ring.firstKey = 200;
    ring.secondKey = 100;
    ring.colours[0] = 0x80FFFFFFu;
    ring.colours[2] = 0x80FFFFFFu;
    ring.scaleX = 1.0f;
    ring.scaleY = 1.0f;
    ring.drawDistance = 1;
    std::vector<uint8_t>& rings = crate.effects->rowTables[3];
    rings.resize(sizeof ring);
    std::memcpy(rings.data(), &ring, sizeof ring);
    const std::vector<uint16_t> ringEvent = BirthEffectEvent(FxEffectInstruction{10, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), ringEvent.begin(), ringEvent.end());
    // One pulse row held until finished, started at birth by op 11: it names
    // a light set that is not loaded (with weight 0), so it tints no screen
    // and weights no light.
    FxPulseRow pulse{};
    pulse.flags = kFxRowEnabled;
    pulse.fadeIn = 10;
    pulse.fadeOut = 10;
    pulse.hold = -1;
    pulse.colour = 0x80FFFFFFu;
    pulse.lightSetId = kDemoPulseLightSet;
    std::vector<uint8_t>& pulses = crate.effects->rowTables[4];
    pulses.resize(sizeof pulse);
    std::memcpy(pulses.data(), &pulse, sizeof pulse);
    const std::vector<uint16_t> pulseEvent = BirthEffectEvent(FxEffectInstruction{11, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), pulseEvent.begin(), pulseEvent.end());
    // Drops in front of the viewer at weather level A 50.
    const std::vector<uint16_t> weatherEvent = BirthEffectEvent(FxEffectInstruction{7, 50, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), weatherEvent.begin(), weatherEvent.end());
    return crate;
}

ObjectDefinitionSpec DemoClothDefinition() {
    ObjectDefinitionSpec cloth;
    ObjectModelSpec model;
    ClothStrandSpec strand;
    for (uint32_t i = 0; i < 4; ++i) {
        ClothModelParticle p{};
        p.rest[2] = -10.0f * static_cast<float>(i);
        p.flags = i == 0 ? 1u : 0u;
        p.level = i;
        strand.particles.push_back(p);
    }
    strand.constraints = {0, 1, 1, 2, 2, 3};
    strand.levelCount = 4;
    model.strands = {strand};
    cloth.modelRecords = {model};
    cloth.modelSlots = {0};
    ClothSetupSpec setup;
    setup.defaultConfiguration = 0;
    setup.configurations = {{0}};
    ClothGroupSpec group;
    group.group.gravityScale = 1.0f;
    group.group.collision = 1;
    group.group.limits[0] = 500.0f;
    group.group.limits[1] = 2000.0f;
    group.strands = {0};
    setup.groups = {group};
    ClothColliderDescriptor collider{};
    collider.kind = 0;
    collider.firstIndex = 0;
    collider.radius = 5.0f;
    setup.collisionSets = {{collider}};
    cloth.cloth = setup;
    return cloth;
}

ObjectDefinitionSpec::AnimProgramSpec DemoTurntableProgram() {
    auto op = [](uint8_t code) { return ExprInstruction(code); };
    auto word = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const uint32_t push = op(kExprPushWord);
    ObjectDefinitionSpec::AnimProgramSpec program;
    // start (0): track 0's rate follows its time from 1 to 1, so the turn
    // keeps its pace; then return.
    program.code = {push, word(1.0f), push, word(1.0f), push, 0, push, kExprNativeRateInterpolation, op(kExprNative),
                    op(kExprReturn)};
    // update (10): read track 0's time and let it go; then return.
    program.entries[kAnimProgramUpdate] = static_cast<uint32_t>(program.code.size());
    program.code.insert(program.code.end(), {push, 0, push, 0, push, kExprNativeTrackTime, op(kExprNative),
                                             op(kExprDrop), op(kExprReturn)});
    // stop (19): return.
    program.entries[kAnimProgramStop] = static_cast<uint32_t>(program.code.size());
    program.code.push_back(op(kExprReturn));
    return program;
}

ObjectDefinitionSpec DemoTurntableDefinition() {
    ObjectDefinitionSpec table;
    // Never suspended by distance: it turns wherever the players are.
    table.flags = kObjectClassNeverCulled;
    // A skeleton without a drawn model: bone 1 stands 40 above the root.
    ObjectModelSpec model;
    model.segmentCount = 2;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {0.0f, 0.0f, 40.0f}}};
    // What it collides as: a shape on the root, a ball of radius 20 standing
    // on the floor, and a sphere of radius 10 on bone 1, which turns with it.
    ObjectShapePrimitive base{};
    base.position[2] = 20.0f;
    base.orientation[3] = 1.0f;
    ShapeNodeRecord ball{};
    ball.kind = kShapeNodeSphere;
    ball.first[0] = 20.0f;
    ObjectSpherePrimitive top{};
    top.radius = 10;
    std::vector<uint8_t> baseBytes(sizeof base), topBytes(sizeof top);
    std::memcpy(baseBytes.data(), &base, sizeof base);
    std::memcpy(topBytes.data(), &top, sizeof top);
    model.primitives = {{kObjectPrimitiveShape, 0, baseBytes, {ball}, 1}, {kObjectPrimitiveSphere, 1, topBytes, {}, 1}};
    table.modelRecords = {model};
    table.modelSlots = {0};
    table.animCount = 1;
    table.animIds = {kDemoTurnAnimationId};
    table.defaultAnim = 0;
    table.animFlags = 1;
    ObjectDefinitionSpec::AnimRequestSpec loop;
    loop.record.rate = kAnimRequestRateOne;
    loop.record.playMode = kAnimPlayLoop;
    loop.entries = {AnimRequestListEntry{0, 1, 0}};
    table.animRequests = {loop};
    table.animPrograms = {DemoTurntableProgram()};
    table.birthProgram = 1;
    return table;
}

ObjectDefinitionSpec DemoLeverDefinition() {
    ObjectDefinitionSpec lever = DemoTurntableDefinition();
    lever.modelRecords[0].primitives.clear();   // the skeleton only
    lever.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    lever.animRequests.clear();
    lever.animFlags = 0;
    lever.defaultAnim = -1;
    lever.animCount = 2;
    lever.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId};
    ObjectDefinitionSpec::Engagement e;
    e.record.playType = 1;
    e.record.initialAnim = kReactionNoAnim;
    e.record.afterUseAnim = kReactionNoAnim;
    e.record.anim298 = kReactionNoAnim;
    std::fill(std::begin(e.record.anims297), std::end(e.record.anims297), kReactionNoAnim);
    BurnSettings burn{};
    burn.fuel = 100.0f;
    burn.heat = 10.0f;
    burn.flareCeiling = 50.0f;
    burn.radius = 40.0f;
    burn.flags = static_cast<int16_t>(kBurnIgniteAtBirth);
    e.burn = burn;
    ObjectDefinitionSpec::Engagement::State idle;
    idle.record.id = 0;
    idle.record.anim = 0;
    idle.record.frameMarker = -1;
    idle.transitions = {0};
    ObjectDefinitionSpec::Engagement::State pulled;
    pulled.record.id = 1;
    pulled.record.anim = 1;
    pulled.record.frameMarker = -1;
    ObjectDefinitionSpec::Engagement::Transition timed;
    timed.record.id = 0;
    timed.record.mask = 0x8000;   // time in state
    timed.record.threshold = 30.0f;
    timed.record.fireAnim = kReactionNoAnim;
    timed.record.nearMissAnim = kReactionNoAnim;
    timed.next = 1;
    // One engagement point: a cylinder of radius 20 and height 40 around the
    // lever, approached from its own position; both states make it current.
    // Kind 3: the lever has no collision geometry for a contact (kinds 1 and
    // 2 need one).
    EngagementPointRecord point{};
    point.kind = 3;
    point.marker = -1;
    point.alwaysSensed = 1;
    point.noRay = 1;
    point.shape = kEngageShapeCylinder;
    point.radius = 20.0f;
    point.height = 40.0f;
    point.approach = kEngageApproachMarker;
    point.approachWord = static_cast<uint32_t>(-1);
    point.approachValues[0] = 10.0f;
    e.properties = {EngagementProperties{1, {}, 0}};
    e.points = {{point}};
    idle.properties = pulled.properties = 0;
    e.states = {idle, pulled};
    e.transitions = {timed};
    e.initialState = 0;
    lever.engagement = e;
    return lever;
}

ObjectDefinitionSpec DemoGraphPropDefinition() {
    ObjectDefinitionSpec prop = DemoTurntableDefinition();
    prop.modelRecords[0].primitives.clear();   // the skeleton only
    prop.animRequests.clear();
    prop.animPrograms.clear();
    prop.birthProgram = 0;
    prop.animFlags = 0;
    prop.defaultAnim = -1;
    auto graph = std::make_shared<AnimStateGraphSpec>();
    AnimFragmentSpec loop;
    loop.entry = 0;
    AnimFragmentSpec once;
    once.entry = 0;
    once.playOnce = true;
    once.rate = 2.0f;
    once.endMessages = {7};
    graph->states = {{kAnimStatePipeline, AnimFragmentPipeline(loop), nullptr},
                     {kAnimStatePipeline, AnimFragmentPipeline(once), nullptr}};
    AnimStateGraphSpec::Transition toOnce;
    toOnce.record.from = 0;
    toOnce.record.to = 1;
    toOnce.record.blendFrames = 10.0f;
    toOnce.record.targetFrames = 10.0f;
    AnimCondition after{};
    after.type = kAnimConditionTimeInState;
    after.word0 = 3;   // greater or equal
    const float frames = 45.0f;
    std::memcpy(&after.word1, &frames, sizeof(frames));
    toOnce.groups = {{after}};
    AnimStateGraphSpec::Transition back;
    back.record.from = 1;
    back.record.to = 0;
    back.record.message = 7;
    graph->transitions = {toOnce, back};
    // A ragdoll state nothing enters: the ragdoll nodes are built from data
    // and wait there, over the object's one ragdoll of two capsule bones.
    auto ragdoll = std::make_shared<AnimPipelineGraphSpec>();
    AnimPipelineGraphSpec::Node dataNode;
    dataNode.name = kAnimNodeRagdollDataName;
    dataNode.data = {0x00, 0x00};
    AnimPipelineGraphSpec::Node ragdollNode;
    ragdollNode.name = kAnimNodeRagdollName;
    ragdollNode.data = {1, 0, 0, 0, 0, 0, 0, 0};   // destroyed on deactivation, no relax time
    ragdoll->nodes = {dataNode, ragdollNode};
    ragdoll->connections = {AnimWire(0, 0, 1, 0), AnimWire(1, 0, -1, 0)};
    ragdoll->outputs = {AnimPort(kAnimValuePose)};
    graph->states.push_back({kAnimStatePipeline, ragdoll, nullptr});
    prop.animGraph = graph;
    ObjectDefinitionSpec::Ragdoll body;
    body.record.totalMass = 20.0f;
    body.record.radiusScale = 1.0f;
    body.record.maySleep = 1;
    body.record.angularIdle = 0.01f;
    body.record.linearIdle = 0.5f;
    body.record.jointOption = 5;
    body.record.inertiaScale = 1.0f;
    RagdollBoneData lower{};
    lower.segment = 0;
    lower.startSegment = 0;
    lower.endSegment = 1;
    lower.parent = -1;
    lower.massPercent = 60.0f;
    lower.radius = 4.0f;
    lower.jointKind = 0;   // free
    RagdollBoneData upper{};
    upper.segment = 1;
    upper.startSegment = 1;
    upper.endSegment = 1;
    upper.endOffset[2] = 20.0f;
    upper.parent = 0;
    upper.massPercent = 40.0f;
    upper.radius = 3.0f;
    upper.jointKind = kRagdollJointBall;
    upper.firstAxis[2] = 1.0f;
    upper.secondAxis[0] = 1.0f;
    body.bones = {lower, upper};
    prop.ragdolls = {body};
    return prop;
}

ObjectDefinitionSpec DemoSwingDefinition() {
    ObjectDefinitionSpec swing = DemoClothDefinition();
    ObjectModelSpec& model = swing.modelRecords[0];
    model.segmentCount = 9;
    model.segments = {
        ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}},  ObjectModelSegment{0, 0, {5.0f, 0.0f, 0.0f}},
        ObjectModelSegment{1, 0, {10.0f, 0.0f, 0.0f}},  ObjectModelSegment{2, 0, {10.0f, 0.0f, 0.0f}},
        ObjectModelSegment{0, 0, {0.0f, 0.0f, 15.0f}},
        // The cloth bones, one down each link of the strand from the pin.
        ObjectModelSegment{0, 0, {0.0f, 0.0f, 0.0f}},   ObjectModelSegment{5, 0, {0.0f, 0.0f, -10.0f}},
        ObjectModelSegment{6, 0, {0.0f, 0.0f, -10.0f}}, ObjectModelSegment{7, 0, {0.0f, 0.0f, -10.0f}},
    };
    // Each particle of the strand drives its bone by the turn of its links.
    ClothStrandBonesSpec clothBones;
    clothBones.record.rootBone = 0;
    clothBones.record.mode = kClothBoneModeAveraged;
    for (uint16_t p = 0; p < 4; ++p) {
        ClothBoneEntrySpec entry;
        entry.record.bone = static_cast<uint16_t>(kDemoSwingClothBone + p);
        clothBones.entries.push_back(entry);
    }
    model.strands[0].bones = clothBones;
    BoneChainSpec chains;
    chains.chains = {BoneChainDescriptor{1, 3, 0}};
    chains.links = {-1, 0, 1, 2, -1};
    chains.defaultRow = 0;
    BoneChainRow row{};
    row.values[kBoneChainDamping] = 0.1f;
    row.values[kBoneChainGravity] = 0.35f;
    row.values[kBoneChainStiffness] = 0.02f;
    chains.rows = {row};
    swing.boneChains = chains;
    BoneSpringSpec springs;
    // One link turning bone 0 with bone 4 at its end: a loose spring (w 0.05)
    // that barely feels gravity or the end's motion.
    springs.groups = {{0}};
    springs.chains = {{BoneSpringLink{0, 4, 0, 0.05f, 0.3f, 0.001f, 0.001f, 4.0f, 0.5f}}};
    springs.scratchSize = 64;
    swing.boneSprings = springs;
    return swing;
}

ObjectDefinitionSpec DemoArmDefinition() {
    ObjectDefinitionSpec arm;
    // Never suspended by distance, so its limb runs wherever the players are.
    arm.flags = kObjectClassNeverCulled;
    ObjectModelSpec model;
    model.segmentCount = 4;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {10.0f, 0.0f, 0.0f}},
                      ObjectModelSegment{1, 0, {10.0f, 0.0f, 0.0f}}, ObjectModelSegment{2, 0, {10.0f, 0.0f, 0.0f}}};
    arm.modelRecords = {model};
    arm.modelSlots = {0};

    LimbIKSpec ik;
    ik.record.maxIterations = 8;
    ik.record.tolerance = 0.5f;
    LimbIKSpec::Limb limb;
    limb.record.chainKind = kLimbChainThreeSegment;
    limb.record.solveOrder = 1;
    limb.record.orientationSource = kLimbOrientationAnimated;
    limb.record.limitTable = 0;
    limb.record.weight = 1.0f;
    limb.record.blendOutTime = 3.0f;
    for (int16_t b = 0; b < 4; ++b) limb.entries.push_back(LimbIKChainEntry{b, 0, 1.0f, uint8_t(b == 1 || b == 2), {}});
    ik.limbs = {limb};
    // The middle bone bends its upper bone about z, one way only.
    JointLimitRecord hinge{};
    hinge.bone = 2;
    hinge.kind = kJointLimitHinge;
    hinge.axis[2] = 1.0f;
    hinge.angles[0] = 0.0f;
    hinge.angles[1] = 90.0f;
    ik.limitTables = {{hinge}};
    arm.limbIK = ik;

    // Probes down bone 0's z axis for a floor below the tip, locks on
    // trigger 1 and lets go on trigger 2.
    LimbLockSpec lock;
    lock.record.limb = 0;
    lock.record.probeMode = 1;
    lock.record.lockKind = 1;
    lock.record.lockId = 1;
    lock.record.releaseId = 2;
    lock.record.minNormalZ = 0.5f;
    lock.record.probeStart = 20.0f;
    lock.record.probeEnd = 40.0f;
    lock.record.surfaceOffset = 1.0f;
    lock.record.blendIn = 2;
    lock.record.blendOut = 3;
    lock.record.flags = kLimbLockEnabled;
    lock.record.maxSlope = 45.0f;
    arm.limbLocks = {lock};

    // The tip hangs from bone 2 by a spring link without gravity or drag: it
    // holds its rest offset unless something moves it.
    BoneSpringSpec springs;
    springs.groups = {{0}};
    springs.chains = {{BoneSpringLink{2, 3, 0, 2.0f, 0.5f, 0.0f, 0.0f, 4.0f, 0.5f}}};
    arm.boneSprings = springs;
    return arm;
}

ObjectDefinitionSpec DemoBikeDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts | kObjectClassNeverCulled;
    ObjectModelSpec model;
    model.segmentCount = 2;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {0.0f, 0.0f, 40.0f}}};
    ObjectBoxRecord box{};
    box.edges[0] = 30.0f;
    box.edges[1] = 120.0f;
    box.edges[2] = 30.0f;
    box.position[2] = 40.0f;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    const struct {
        int8_t sphere, marker;
        float y;
    } wheels[2] = {{kDemoBikeFrontWheelId, kDemoBikeFrontMarkerId, -50.0f},
                   {kDemoBikeRearWheelId, kDemoBikeRearMarkerId, 50.0f}};
    for (const auto& w : wheels) {
        ObjectBoneSphereRecord sphere{};
        sphere.radius = 20;
        sphere.centre[1] = static_cast<int16_t>(w.y);
        sphere.centre[2] = 20;
        sphere.subId = static_cast<uint16_t>(w.sphere);
        std::vector<uint8_t> bytes(sizeof sphere);
        std::memcpy(bytes.data(), &sphere, sizeof sphere);
        model.spheres.push_back(bytes);
        ObjectMarkerRecord marker{};
        marker.id = static_cast<uint16_t>(w.marker);
        marker.secondId = 8;
        marker.offset[1] = w.y;
        marker.offset[2] = 20.0f;
        model.markers.push_back(marker);
    }
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    spec.animCount = 3;
    spec.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId, kDemoTurnAnimationId};
    spec.animFlags = 1;
    spec.defaultAnim = -1;

    ObjectDefinitionSpec::VehicleSpec bike;
    bike.record.kind = kVehicleKindBike;
    bike.record.bumpSpeed = 5.0f;
    bike.record.crashSpeed = 40.0f;
    bike.record.crashFriction = 0.1f;
    bike.record.crashKick = 500.0f;
    bike.record.landingSpeed = 20.0f;
    bike.record.steerThreshold = 20.0f;
    bike.record.mountAnim = bike.record.dismountAnim = bike.record.riddenAnim = bike.record.landingAnim = 255;
    bike.record.donutAnim = bike.record.jumpAnim = bike.record.stuntAnim = 255;
    bike.record.parkedAnim = 2;
    bike.record.gravity = 3.0f;
    bike.record.impactWeight = 0.5f;
    bike.record.handlebarBone = bike.record.axisBone = bike.record.rearWheelBone = kVehicleNoBone;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    bike.descriptor = descriptor;
    VehicleTuning tuning{};
    tuning.frequency = 2.0f;
    tuning.dampingRatio = 0.5f;
    tuning.slopeAngle = 45.0f;
    tuning.tiltAngle = 20.0f;
    tuning.heightFraction = 0.5f;
    tuning.softening = 0.9f;
    tuning.wheelEventSpeed = 50.0f;
    tuning.trackLength = 30;
    // A ride model to drive: one gear, a torque curve, steering and lean.
    tuning.topSpeed = 40.0f;
    tuning.minSpeed = 1.0f;
    tuning.lowSteerLimit = 30.0f;
    tuning.highSteerLimit = 10.0f;
    tuning.lowSteerRate = tuning.highSteerRate = 180.0f;
    tuning.highSpeedFraction = 0.5f;
    tuning.gearRatios[0] = 1.0f;
    tuning.reverseRatio = 1.0f;
    tuning.gearCount = 1;
    tuning.reverseTopSpeed = 8.0f;
    tuning.idleRate = 1000.0f;
    tuning.middleRate = 4000.0f;
    tuning.maxRate = 7000.0f;
    tuning.reverseRate = 1500.0f;
    tuning.torques[0] = 10.0f;
    tuning.torques[1] = 20.0f;
    tuning.torques[2] = 15.0f;
    tuning.maxLean = 25.0f;
    tuning.leanForce = 10.0f;
    tuning.reverseTorque = 5.0f;
    tuning.wheelCircumference = 125.0f;
    tuning.idleDelays[0] = 3.0f;
    tuning.idleDelays[1] = 4.0f;
    tuning.coastFadeTime = 1.0f;
    tuning.reverseHoldTime = 0.5f;
    bike.tuning = tuning;
    WheelDescriptor front{};
    front.suspensionLength = 20.0f;
    front.longitudinal = front.lateral = front.brake = front.holdBrake = 1.0f;
    front.stiffnessScale = 1.0f;
    front.flags = kWheelSteered;
    front.primitiveId = kDemoBikeFrontWheelId;
    front.markerId = kDemoBikeFrontMarkerId;
    WheelDescriptor rear = front;
    rear.flags = kWheelTurnsPositive;
    rear.driveShare = 1.0f;
    rear.primitiveId = kDemoBikeRearWheelId;
    rear.markerId = kDemoBikeRearMarkerId;
    bike.wheels = {front, rear};
    spec.vehicle = bike;
    return spec;
}

ObjectDefinitionSpec DemoDropBoxDefinition() {
    ObjectDefinitionSpec spec;
    // A rigid object (family 32) of mass 2 that keeps a navigation obstacle:
    // its family builds its body from the box, which lands on the floor mesh.
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    ObjectDefinitionSpec::Rigid rigid;
    rigid.mass = 2.0f;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    rigid.descriptor = descriptor;
    rigid.obstacle = 1;
    spec.rigid = rigid;
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 60.0f;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    // Water floats it by its whole buoyancy.
    box.bytes51[kObjectBoxBuoyancyOffset - 51] = 100;
    model.boxes = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec DemoLedgeCrateDefinition() {
    // The ledge rides on the crate (its instance owns it), so it moves while
    // the crate falls and rests where the crate comes to rest.
    ObjectDefinitionSpec spec = DemoDropBoxDefinition();
    // No bounce: a contact coefficient word of 1 makes every landing faster
    // than the world's bounce threshold perfectly elastic, and dropped from
    // 300 the crate would never come to rest under its ledge.
    spec.rigid->descriptor->contact = 0;
    // Without a drawn model its one bone is its root, rebuilt at its place each
    // frame: the ledge's world matrix.
    spec.flags2 |= kObjectFlag2NoRootSlot;
    ObjectModelSpec::Markup ledge;
    ledge.record.type = 1;
    ledge.record.markupId = kDemoLedgeCrateMarkupId;
    ledge.record.flags = kDemoLedgeFlags;
    ledge.record.centre[1] = -30.0f;
    ledge.record.centre[2] = 30.0f;
    ledge.record.minOffset[0] = -30.0f;
    ledge.record.maxOffset[0] = 30.0f;
    ledge.points = {qel::Vector3(-30, -30, 30), qel::Vector3(0, -30, 30), qel::Vector3(30, -30, 30)};
    spec.modelRecords[0].markup = {ledge};
    return spec;
}

ObjectDefinitionSpec DemoWaterDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.family = 33;
    spec.flags2 |= kObjectFlag2NoRootSlot;
    ObjectModelSpec model;
    ObjectModelSpec::Markup box;
    box.record.type = 10;
    box.record.flags = 0x100000;
    box.record.centre[2] = 150.0f;
    for (int axis = 0; axis < 2; ++axis) {
        box.record.minOffset[axis] = -200.0f;
        box.record.maxOffset[axis] = 200.0f;
    }
    box.record.minOffset[2] = -150.0f;
    box.record.maxOffset[2] = 150.0f;
    model.markup = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec DemoTorchDefinition() {
    // The drop box's shape as a carryable object (family 50) of mass 1 that
    // can burn; it lies free with a sleeping body until something takes it.
    ObjectDefinitionSpec spec = DemoDropBoxDefinition();
    ObjectDefinitionSpec::Carry carry;
    carry.record.attachKey = kCarryNoAttachKey;
    carry.record.holderSegment = 0;
    carry.record.mass = 1.0f;
    carry.descriptor = *spec.rigid->descriptor;
    BurnSettings burn{};
    burn.fuel = 100.0f;
    burn.heat = 10.0f;
    burn.flareCeiling = 50.0f;
    burn.radius = 40.0f;
    carry.burn = burn;
    spec.rigid.reset();
    spec.carry = carry;
    return spec;
}

ObjectDefinitionSpec DemoGrappleDefinition() {
    ObjectDefinitionSpec spec = DemoGearDefinition();
    ObjectDefinitionSpec::Gear& gear = *spec.gear;
    gear.record.kind = kGearKindGrapple;
    gear.record.itemId = 0xFFFFFFFFu;
    gear.record.maximumCount = 0;
    gear.record.refill = 0;
    gear.record.cooldown = 0;
    const int32_t nodes = kDemoGrappleRopeNodes;
    std::memcpy(&gear.record.lightLevels[0], &nodes, sizeof nodes);
    gear.grapple.maxLength = 1000.0f;
    gear.grapple.minFreeLength = 50.0f;
    gear.grapple.minFreeHeldPlayer = 100.0f;
    gear.grapple.ribbonWidth = 8.0f;
    gear.grapple.ribbonTextureLength = 100.0f;
    gear.grapple.ribbonColour = 0x80FFFFFFu;
    return spec;
}

ObjectDefinitionSpec DemoGearDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    ObjectDefinitionSpec::Gear gear;
    // No animation: every pair is none.
    GearAnimPair* pairs[] = {&gear.record.item.inHand,  &gear.record.item.idle,        &gear.record.item.dropped,
                             &gear.record.item.used,    &gear.record.item.loopEnd,     &gear.record.item.defaultPair,
                             &gear.record.item.vanish,  &gear.record.lightLevels[0],   &gear.record.lightLevels[1],
                             &gear.record.lightLevels[2]};
    for (GearAnimPair* pair : pairs) *pair = GearAnimPair{-1, -1};
    gear.record.itemId = kDemoGearItemId;
    gear.record.kind = 0;
    gear.record.maximumCount = 5;
    gear.record.refill = 2;
    gear.record.cooldown = 15;
    gear.record.countLimit = 5;
    spec.gear = gear;
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 20.0f;
    box.orientation[3] = 1.0f;
    model.boxes = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec DemoSquareDefinition(uint32_t renderModelId) {
    ObjectDefinitionSpec spec;
    ObjectModelSpec model;
    model.renderModelId = renderModelId;
    model.boundingRadius = 15.0f;
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    spec.flags2 = kObjectFlag2DistanceLod;
    spec.nearLodDistance = 5000;
    return spec;
}

AmbienceRecord DemoAmbience() {
    AmbienceRecord a{};
    a.colour = 0x00B0A090;
    a.intensity = 1.0f;
    a.radius = 2000.0f;
    a.distance = 300.0f;
    a.height = 400.0f;
    a.fallFactor = 0.5f;
    a.fadeInRate = 16.0f;
    a.depthLifeFactor = 0.01f;
    // A flash that rises and falls, then the end of the table.
    const int16_t flash[] = {1024, 4096, 2048, 1024, 512, 0};
    for (int32_t i = 0; i < kFlashPatternEntries; ++i) a.flashPatterns[i] = -1;
    for (size_t i = 0; i < sizeof flash / sizeof flash[0]; ++i) a.flashPatterns[i] = flash[i];
    return a;
}

}  // namespace datagen
