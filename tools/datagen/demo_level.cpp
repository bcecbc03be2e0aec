// The demo's two units: the start unit with the yard and the corridor unit
// behind its portal.
#include "datagen/demo_level_internal.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "datagen/yard_render.h"
#include "datagen/yard_traversal.h"
#include "datagen/sound_definition_writer.h"
#include "datagen/camera_level_writer.h"
#include "datagen/demo_scripts.h"
#include "datagen/demo_view.h"
#include "datagen/environment_writer.h"
#include "datagen/object_list_writer.h"
#include "datagen/point_crate.h"
#include "datagen/demo_enemy.h"
#include "datagen/weapon_objects.h"

namespace datagen {

namespace {

// The demo view's pieces of a unit's block written in the world (less the
// offset the unit is moved by when it loads): its cells' portals and boxes
// and its top-level partition. `cells` names the cells whose own boxes are
// the view's (the others keep theirs, as the start unit's "main" does: it
// holds the yard).
SceneBlockSpec BlockInDemoView(SceneBlockSpec block, const std::vector<size_t>& cells,
                               const std::array<float, 3>& unitOffset) {
    for (SceneCellSpec& cell : block.cells)
        for (ScenePortalSpec& portal : cell.portals) portal = DemoViewPortal(portal, unitOffset);
    for (size_t i : cells) DemoViewBox(block.cells[i].centre, block.cells[i].halfExtents, unitOffset);
    block.bsp = DemoViewBsp(block.bsp, unitOffset);
    return block;
}

// A block laid out `shift` away from the view's axes (the corridor's, written
// where its unit's offset takes it from) moved back onto them.
SceneBlockSpec Shifted(SceneBlockSpec block, const std::array<float, 3>& shift) {
    auto plane = [&](std::array<float, 4>& p) { p[3] += p[0] * shift[0] + p[1] * shift[1] + p[2] * shift[2]; };
    for (SceneCellSpec& cell : block.cells) {
        for (int k = 0; k < 3; ++k) cell.centre[static_cast<size_t>(k)] += shift[static_cast<size_t>(k)];
        for (ScenePortalSpec& portal : cell.portals) {
            plane(portal.plane);
            for (std::array<float, 3>& v : portal.vertices)
                for (int k = 0; k < 3; ++k) v[static_cast<size_t>(k)] += shift[static_cast<size_t>(k)];
        }
    }
    for (SceneBspNodeSpec& node : block.bsp) plane(node.plane);
    return block;
}

}  // namespace

namespace {

// An intro at `at` of the demo view's axes, turned to face along the view
// (its model's depth along the view's), less the unit's offset.
void PlaceInDemoView(LevelIntroSpec& intro, const std::array<float, 3>& at,
                     const std::array<float, 3>& unitOffset = {0.0f, 0.0f, 0.0f}) {
    const std::array<float, 3> p = DemoViewPoint(at, unitOffset);
    const std::array<float, 3> r = DemoViewRotation();
    for (int k = 0; k < 3; ++k) {
        intro.position[k] = p[static_cast<size_t>(k)];
        intro.rotation[k] = r[static_cast<size_t>(k)];
    }
}

}  // namespace

namespace {

// A stream portal's quad is the scene block's portal into the same unit, as
// the block writes it: the neighbour's portal cell is found around its middle.
void PortalCornersFromBlock(LevelPortalSpec& portal, const SceneBlockSpec& block) {
    for (const SceneCellSpec& cell : block.cells)
        for (const ScenePortalSpec& p : cell.portals) {
            if (p.vertices.size() != 4 || p.targetName.rfind(portal.unitName + ":", 0) != 0) continue;
            for (size_t c = 0; c < 4; ++c)
                for (size_t k = 0; k < 3; ++k) portal.corners[c][k] = p.vertices[c][k];
            return;
        }
}

}  // namespace

namespace {

// A unit signal that only sets a reverb preset, at full strength.
LevelUnitSignal DemoReverbSignal(uint16_t id, int32_t preset) {
    LevelUnitSignal signal{};
    signal.signalId = id;
    signal.unitLink = -1;
    signal.reverbPreset = preset;
    signal.reverbValue = 1.0f;
    return signal;
}

}  // namespace

LevelSpec DemoStartLevel() {
    LevelSpec spec;
    spec.unitId = 1;
    // Cinematic 0: the demo cinematic, which the demo globals script plays.
    spec.cinematicNames = {"demo_cine"};
    spec.soundRegions = DemoSoundRegions();
    spec.environmentRecord = DemoUnitEnvironment();
    // The unit's own area blend: the demo light set, at full weight from the load on.
    spec.environmentKey = static_cast<int32_t>(kDemoEnvironmentItemId);
    spec.signals = {SignalOf(1, kSignalFlagLoadWithUnit)};
    // The unit's water: a head coming up through its surface takes the
    // second reverb preset, at full strength.
    spec.unitSignals = {DemoReverbSignal(kDemoSurfaceSignalId, 2)};
    spec.surfaceSignal = 1;
    // The yard's objective is the first of the level set's objective table.
    spec.objectiveIndex = 0;
    spec.portals = {{"obn_1_aa_corridor", 2, 2, 1, {0.0f, 500.0f, 0.0f}}};
    LevelCellSpec cell;
    cell.streamGroup = 0;
    cell.name = "main";
    LevelCellSpec side;
    side.name = "side";
    LevelCellSpec alcove;
    alcove.name = "alcove";
    spec.cells = {cell, side, alcove};
    // Its portal into the corridor, "side" and the partition stand in front
    // of the demo view; "main" keeps the yard.
    spec.sceneBlock = BlockInDemoView(DemoStartSceneBlock(), {1}, {0.0f, 0.0f, 0.0f});
    PortalCornersFromBlock(spec.portals[0], *spec.sceneBlock);
    spec.streamGroups = {"obn_1_aa_beginning_main"};
    // The omni light and the spot stand in front of the demo view; the
    // directional light keeps pointing down.
    LevelLight omni = DemoBeginningLight(), spot = DemoSpotLight();
    DemoViewLight(omni);
    DemoViewLight(spot);
    spec.lights = {omni, DemoDirectionalLight(), spot};
    spec.unitLights = {DemoDirectionalUnitLight(1), DemoSpotUnitLight(2)};
    // One unit object of the demo model, far below the start view and drawn
    // in every view.
    LevelUnitObject model{};
    for (int k = 0; k < 4; ++k) model.matrix[k * 5] = 1.0f;
    model.matrix[14] = -50000.0f;
    model.renderModelId = kDemoUnitObjectModelId;
    model.viewMask = 1;
    // The yard's own model, where its collision meshes stand.
    spec.unitObjects = {model, YardUnitObject()};
    // One under-water ray with its own mesh from a 4 x 4 grid (a ring of
    // solid cells), far below the start view with the unit object.
    LevelSpec::UnderWaterRay ray;
    for (int k = 0; k < 4; ++k) ray.record.transform[k * 5] = 1.0f;
    ray.record.transform[14] = -60000.0f;
    for (float& h : ray.record.halfSize) h = 100.0f;
    ray.record.heightFactor = 0.5f;
    ray.record.rayLength = 400.0f;
    ray.record.gridKey = 7;
    ray.gridSize = 4;
    ray.solid = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1};
    spec.underWaterRays = {ray};
    // One water surface seen from above, far below the start view with the
    // unit object: it joins the water list but no view is in its box.
    LevelWaterSurface surface{};
    surface.nearFade = 500.0f;
    surface.farFade = 2000.0f;
    surface.colour = 0x80204060u;
    surface.position[2] = -50000.0f;
    for (int k = 0; k < 3; ++k) {
        surface.boxMin[k] = -200.0f;
        surface.boxMax[k] = 200.0f;
    }
    surface.bottom = -50400.0f;
    surface.top = -50000.0f;
    surface.meshSize[0] = surface.meshSize[1] = 400.0f;
    surface.meshCells[0] = surface.meshCells[1] = 4;
    surface.values[3] = 1.0f;
    spec.waterSurfaces = {surface};
    // Two spinning crates; the second waits until the first is in. A third
    // placement repeats the first one's unique id (it must not be born twice),
    // and a fourth crate has no script of its own (it gets the default class).
    LevelIntroSpec first;
    first.objectId = kDemoCrateObjectId;
    first.uniqueId = 101;
    first.name = "crate_a";
    first.position[0] = 10.0f;
    first.scriptId = kDemoSpinnerScriptId;
    LevelIntroSpec second = first;
    second.uniqueId = 102;
    second.name = "crate_b";
    second.position[0] = 20.0f;
    second.dependencies = {101};
    // The event, spline and generator demo intros (unique ids 12 to 14).
    LevelIntroSpec eventProbe;
    eventProbe.objectId = kDemoEventProbeObjectId;
    eventProbe.uniqueId = 12;
    eventProbe.name = "eventprobe";
    eventProbe.position[0] = -10.0f;
    LevelIntroSpec spline;
    spline.objectId = kDemoSplineObjectId;
    spline.uniqueId = 13;
    spline.name = "splinebox";
    spline.splineTranslation = {{10.0f, 20.0f, 30.0f}, {10.0f, 20.0f, 60.0f}};
    spline.splineMode = 3;   // no play style: it stays on frame 0
    spline.scriptId = kDemoSplineBoxScriptId;
    // Three spawns, one alive at a time, each destroying itself when its
    // script starts; then, its quota used and nothing alive, the generator
    // kills itself.
    LevelIntroSpec generator;
    generator.objectId = kDemoGeneratorObjectId;
    generator.uniqueId = 14;
    generator.name = "generator";
    generator.position[1] = 100.0f;
    generator.scriptId = kDemoGeneratorScriptId;
    SpawnerSettingsSpec settings;
    settings.maxAlive = 1;
    settings.totalLimit = 3;
    SpawnerEntrySpec entry;
    entry.objectId = kDemoSpawnedObjectId;
    entry.scriptId = kDemoSpawnedScriptId;
    settings.entries = {entry};
    generator.spawner = settings;
    // Intro 2, a plain crate the game-globals script waits for and binds, and
    // intro 10, whose "demoprobe" script reads two markers.
    LevelIntroSpec target = first;
    target.uniqueId = 2;
    target.name = "crate_two";
    target.position[0] = 30.0f;
    target.scriptId = 0;   // the default class
    LevelIntroSpec probe = first;
    probe.uniqueId = 10;
    probe.name = "probe";
    probe.position[0] = 40.0f;
    probe.scriptId = kDemoProbeScriptId;
        LevelIntroSpec repeat = first;
    repeat.name = "crate_a_again";
    repeat.position[0] = 50.0f;
    LevelIntroSpec plain = first;
    plain.uniqueId = 103;
    plain.name = "crate_c";
    plain.position[0] = 60.0f;
    plain.scriptId = 0;
    // crate_c's placement sets its two values and hides parts 0 and 31.
    IntroModelOverridesSpec plainOverrides;
    plainOverrides.value1 = 4.5f;
    plainOverrides.value2 = -2.0f;
    plainOverrides.partMask = 0xFFFFFFFCu;
    plain.modelOverrides = plainOverrides;
    // Intro 60, a trigger volume whose "demotrigger" script watches crate_a.
    LevelIntroSpec trigger = first;
    trigger.uniqueId = 60;
    trigger.name = "trigger";
    trigger.position[0] = 70.0f;
    trigger.scriptId = kDemoTriggerScriptId;
    spec.intros = {first, second, target, probe, eventProbe, spline, generator, repeat, plain, trigger};
    // The player start: the first player's character comes in here.
    LevelIntroSpec playerStart;
    playerStart.objectId = kDemoPlayerObjectId;
    playerStart.uniqueId = 9060;
    playerStart.name = "player_start";
    playerStart.position[1] = -200.0f;
    playerStart.position[2] = 200.0f;   // falls onto the floor with its proxy
    spec.intros.push_back(playerStart);
    // Intro 9550: a sphere trigger volume of radius 300 around the player
    // start, on the floor, whose script says when a player comes in.
    LevelIntroSpec playerTrigger;
    playerTrigger.objectId = kDemoTriggerVolumeObjectId;
    playerTrigger.uniqueId = 9550;
    playerTrigger.name = "player_trigger";
    playerTrigger.position[1] = playerStart.position[1];
    playerTrigger.scriptId = kDemoPlayerTriggerScriptId;
    IntroTriggerShape sphere{};
    sphere.kind = 2;
    sphere.radius = 300.0f;
    playerTrigger.triggerShape = sphere;
    spec.intros.push_back(playerTrigger);
    // The enemies (datagen/demo_enemy.h), placed around the player start.
    AddDemoEnemies(spec, playerStart.position);
    spec.plannerObstacles = {DemoPlannerObstacle(playerStart.position)};
    // A checkpoint where the player comes in: taken, and the game saved, as
    // soon as both stand.
    LevelIntroSpec checkpoint;
    checkpoint.objectId = kDemoCheckpointObjectId;
    checkpoint.uniqueId = 9100;
    checkpoint.name = "checkpoint";
    checkpoint.position[1] = -200.0f;
    spec.intros.push_back(checkpoint);
    // Intro 705: the swing, whose chain, spring and cloth strand move every
    // frame. It stands on a spline that holds it where it is: an instance on
    // a spline has its bone matrices rebuilt every frame, which the cloth's
    // velocities need.
    LevelIntroSpec swing;
    swing.objectId = kDemoSwingObjectId;
    swing.uniqueId = 705;
    swing.name = "swing";
    swing.position[0] = -40.0f;
    swing.splineTranslation = {{-40.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 0.0f}};
    swing.splineMode = 3;   // no play style: it stays on frame 0
    spec.intros.push_back(swing);
    // Intro 707: a box with a rigid body, 600 units up, that falls under
    // gravity from the first frame.
    LevelIntroSpec dropbox;
    dropbox.objectId = kDemoDropBoxObjectId;
    dropbox.uniqueId = 707;
    dropbox.name = "dropbox";
    dropbox.position[1] = 150.0f;
    dropbox.position[2] = 600.0f;
    spec.intros.push_back(dropbox);
    // Intro 753: the ledge crate, 300 up beside the player start, whose ledge
    // moves with it while it falls and rests.
    LevelIntroSpec ledgeCrate;
    ledgeCrate.objectId = kDemoLedgeCrateObjectId;
    ledgeCrate.uniqueId = 753;
    ledgeCrate.name = "ledgecrate";
    ledgeCrate.position[0] = -140.0f;
    ledgeCrate.position[1] = -150.0f;
    ledgeCrate.position[2] = 300.0f;
    spec.intros.push_back(ledgeCrate);
    // Intro 751: the carryable torch, free on the ground beside the drop box.
    LevelIntroSpec torch;
    torch.objectId = kDemoTorchObjectId;
    torch.uniqueId = 751;
    torch.name = "torch";
    torch.position[0] = 120.0f;
    torch.position[1] = 150.0f;
    torch.position[2] = 30.0f;
    spec.intros.push_back(torch);
    // Intro 3501: the gear item, loose on the ground beside the torch.
    LevelIntroSpec gear;
    gear.objectId = kDemoGearObjectId;
    gear.uniqueId = 3501;
    gear.name = "gear";
    gear.position[0] = 160.0f;
    gear.position[1] = 150.0f;
    gear.position[2] = 10.0f;
    spec.intros.push_back(gear);
    // Intros 9201 and 9202: a loose spear on the floor in front of the player
    // start (between it and the wall 60 ahead), and a rigid-body weapon
    // beside it.
    LevelIntroSpec looseSpear;
    looseSpear.objectId = kDemoSpearObjectId;
    looseSpear.uniqueId = 9201;
    looseSpear.name = "loose_spear";
    looseSpear.position[1] = -240.0f;
    spec.intros.push_back(looseSpear);
    LevelIntroSpec looseRbWeapon;
    looseRbWeapon.objectId = kDemoRbWeaponObjectId;
    looseRbWeapon.uniqueId = 9202;
    looseRbWeapon.name = "loose_rbweapon";
    looseRbWeapon.position[0] = 40.0f;
    looseRbWeapon.position[1] = -240.0f;
    spec.intros.push_back(looseRbWeapon);
    // Intro 754: a water volume 400 x 400 x 300 on the floor, filled 200 up,
    // still and without waves; intro 755, a second drop box, falls into it
    // from above and floats.
    LevelIntroSpec water;
    water.objectId = kDemoWaterObjectId;
    water.uniqueId = 754;
    water.name = "water";
    water.position[0] = 600.0f;
    water.position[1] = 600.0f;
    IntroWaterRecord waterRecord{};
    waterRecord.level = 200.0f;
    water.water = waterRecord;
    spec.intros.push_back(water);
    // Intro 4949: a second, shallow water volume of priority 1 on the hero's
    // route where it ends, past the platform and clear of the other objects,
    // filled 20 up: the hero wades through it.
    LevelIntroSpec shallow;
    shallow.objectId = kDemoWaterObjectId;
    shallow.uniqueId = 4949;
    shallow.name = "shallowwater";
    shallow.nameNumber = 1;
    shallow.position[0] = 1480.0f;
    shallow.position[1] = -1040.0f;
    shallow.position[2] = -3.0f;
    IntroWaterRecord shallowRecord{};
    shallowRecord.level = 20.0f;
    shallowRecord.priority = 1;
    shallow.water = shallowRecord;
    spec.intros.push_back(shallow);
    LevelIntroSpec floatBox;
    floatBox.objectId = kDemoDropBoxObjectId;
    floatBox.uniqueId = 755;
    floatBox.name = "floatbox";
    floatBox.nameNumber = 1;   // its body is "demo_dropbox01"
    floatBox.position[0] = 600.0f;
    floatBox.position[1] = 600.0f;
    floatBox.position[2] = 500.0f;
    spec.intros.push_back(floatBox);
    // An intro of `object` at (x, y) on the ground.
    auto place = [&spec](uint16_t object, int32_t uniqueId, const char* name, float x, float y) -> LevelIntroSpec& {
        LevelIntroSpec intro;
        intro.objectId = object;
        intro.uniqueId = uniqueId;
        intro.name = name;
        intro.position[0] = x;
        intro.position[1] = y;
        spec.intros.push_back(intro);
        return spec.intros.back();
    };
    // Intro 726: the demo square of "side", left of the view's axis at depth
    // 120 (its model stands 50 before its origin), which no portal of
    // "main" shows.
    LevelIntroSpec sideSquare;
    sideSquare.objectId = kDemoSquareObjectId;
    sideSquare.uniqueId = 726;
    sideSquare.name = "sidesquare";
    PlaceInDemoView(sideSquare, {-80.0f, 0.0f, 70.0f});
    spec.intros.push_back(sideSquare);
    // Intros 709 and 711: an inert and a state-only physical object.
    place(kDemoInertObjectId, 709, "inert", 60.0f, -120.0f);
    place(kDemoStateOnlyObjectId, 711, "stateonly", -60.0f, -120.0f);
    // Intro 713: the turntable, turned a little, whose animation turns its
    // second bone every frame.
    place(kDemoTurntableObjectId, 713, "turntable", -80.0f, 40.0f).rotation[2] = 0.5f;
    // Intro 717: the lever, which burns from birth and whose reaction state
    // changes after 30 frame ticks; it stands 55 beside the hero's route,
    // where the walkthrough stops, so the hero stands in its engagement
    // cylinder.
    place(kDemoLeverObjectId, 717, "lever", 725.0f, -145.0f);
    // Intro 741: the shaker, whose animation shakes player 0's camera once,
    // about three seconds in.
    place(kDemoShakerObjectId, 741, "shaker", -120.0f, -80.0f);
    // Intro 2929: the bike, parked on the ground, that settles on its wheels.
    place(kDemoBikeObjectId, 2929, "bike", 200.0f, -120.0f);
    // Intros 721 and 723: a breakable wall that stays intact and a door whose
    // motor turns it on its hinge up to its 80-degree limit.
    place(kDemoWallObjectId, 721, "wall", 200.0f, 300.0f);
    place(kDemoDoorObjectId, 723, "door", -260.0f, 300.0f);
    // Intro 3441: the lift, whose path joint rides its two keys 200 units
    // apart vertically (frames 0 and 60, clamped) up and down.
    {
        LevelIntroSpec& lift = place(kDemoLiftObjectId, 3441, "lift", -420.0f, 300.0f);
        lift.splineTranslation = {{{-420.0f, 300.0f, 0.0f}}, {{-420.0f, 300.0f, 200.0f}}};
        lift.splineKeyTimes = {0.0f, 60.0f};
        lift.splineCurveMode = kSplineModeOnce;
    }
    // Intro 719: the graph prop, whose graph loops, blends into a faster
    // play-once state after 45 frames and comes back at its end.
    place(kDemoGraphPropObjectId, 719, "graphprop", -120.0f, 40.0f);
    // Intro 725: the arm, in "main" beside the graph prop.
    place(kDemoArmObjectId, 725, "arm", -160.0f, 40.0f);
    // Intro 729: the uber object, bound to "demouber" (an "uberobjectbase"),
    // whose binding births its two sections.
    place(kDemoUberObjectId, 729, "uber", 120.0f, -120.0f).scriptId = kDemoUberScriptId;
    // Intros 5902, 3702 and 1502: a fade object that is gone 2.0 s after its
    // birth, a prop that runs its animation and a holder that rests active.
    place(kDemoFadeObjectId, 5902, "fade", 300.0f, -120.0f);
    place(kDemoPropObjectId, 3702, "prop", 300.0f, 40.0f);
    place(kDemoHolderObjectId, 1502, "holder", 300.0f, 200.0f);
    // Intro 7002: the bolt, 60 beside the player start, which idles for its
    // lifetime and fades.
    place(kDemoBoltObjectId, 7002, "bolt", -60.0f, -200.0f);
    // Intros 3611-3613: the crates with a target point, the first 300 in
    // front of the player start (which faces -y).
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[0], "pointcrate_a", 0.0f, -500.0f);
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[1], "pointcrate_b", -500.0f, -100.0f);
    place(kDemoPointCrateObjectId, kDemoPointCrateIntros[2], "pointcrate_c", 500.0f, -400.0f);
    // One sound marker: a trigger that sets sound variable 7 to 3 when the unit
    // loads, and one whose action code (7) names no action.
    LevelSoundMarkerSpec marker;
    marker.position[0] = 100.0f;
    marker.position[1] = 200.0f;
    marker.position[2] = 300.0f;
    LevelSoundTriggerSpec setVariable;
    setVariable.flags = 2u << kTriggerActionShift;
    setVariable.stopParameter = 7 | 3 << 8;
    LevelSoundTriggerSpec unknown;
    unknown.flags = 7u << kTriggerActionShift;
    marker.triggers = {setVariable, unknown};
    // A second marker at the player start: played once when the unit loads,
    // the demo tone and, by a second trigger, the streamed demo speech.
    LevelSoundMarkerSpec start;
    start.position[1] = -200.0f;
    start.position[2] = 200.0f;
    start.soundIds = {static_cast<int32_t>(kDemoToneSoundId), static_cast<int32_t>(kDemoSpeechSoundId)};
    LevelSoundTriggerSpec playTone;
    playTone.flags = 0u << kTriggerActionShift;
    playTone.sounds = {0};
    LevelSoundTriggerSpec playSpeech = playTone;
    playSpeech.sounds = {1};
    start.triggers = {playTone, playSpeech};
    spec.soundMarkers = {marker, start};
    // A level-wide wind, the "rainfx" ambience and its weather.
    spec.environmentElements = 1;
    spec.ambienceObjectId = 4;
    spec.weather = LevelWeather{0, 90, 300, 8.0f, 6000, 9000, {}, 0, {}};
    // Its drops take the particle object's first frame; its streaks the
    // trail frame, thin and pale, fading out toward 6000 deep.
    spec.weatherFlakeFrames = {kDemoEffectFrameTextureIds[0]};
    LevelWeatherStreaks streaks{};
    streaks.textures[0] = streaks.textures[1] = kDemoEffectFrameTextureIds[4];
    const float bands[4] = {0.0f, 2.0f, 4.0f, 8.0f};
    std::memcpy(streaks.bands, bands, sizeof bands);
    streaks.widthFactor = 1.0f;
    streaks.minHalfWidth = 0.001f;
    streaks.lengthFactor = 1.0f;
    streaks.nearLimit = 16.0f;
    streaks.fadeDistance = 6000.0f;
    streaks.colour = 0x60D0D0D0u;
    streaks.channelScales[0] = streaks.channelScales[1] = 0xFFFFFFFFu;
    spec.weatherStreaks = streaks;
    // The player's carried spot lights may be placed in this level.
    spec.settingBytes[kLevelSettingsSpotLights] = 1;
    AddDemoMarkup(spec);
    AddDemoGuardZoneMarker(spec, playerStart.position);
    // A platform that follows crate_a; it carries what stands on it when the crate moves.
    LevelTerrainGroupSpec platform;
    platform.boundMin[0] = platform.boundMin[1] = -200.0f;
    platform.boundMax[0] = platform.boundMax[1] = 200.0f;
    platform.boundMax[2] = 20.0f;
    platform.linkIndex = 0;
    platform.introUniqueId = 101;
    spec.terrainGroups.push_back(platform);
    spec.collisionMeshes = {DemoFloorMesh()};
    for (LevelCollisionMeshSpec& mesh : DemoProbeMeshes()) spec.collisionMeshes.push_back(mesh);
    // The yard around the probes: its wall, platform, step and ramp.
    for (LevelCollisionMeshSpec& mesh : DemoYardMeshes()) spec.collisionMeshes.push_back(mesh);
    // On the hero's route past the platform: the ledge wall with its
    // walkway, the beam, the ladder, the push block and the pool.
    AddYardTraversal(spec);
    // Every surface of the start unit sounds when a thrown or fired body
    // strikes it.
    for (LevelCollisionMeshSpec& mesh : spec.collisionMeshes) {
        mesh.hitSound = kDemoYardHitSound;
        mesh.hitMaterial = kDemoYardHitMaterial;
    }
    // The platform names no surface: it gets the level's plain (not water)
    // default when the unit loads. One path of three nodes runs along the crates.
    spec.defaultSurface = LevelSurfaceDescriptor{0, {0.0f, 0.0f, 0.0f}};
    LevelPathSpec route;
    route.nodes = {{10.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}};
    spec.paths = {route};
    AddDemoCameraLists(spec);
    // The enemy behind the player jumps onto a block on its patrol and down again.
    const std::array<float, 4> jumpBlock = AddDemoEnemyJumpBlock(spec, playerStart.position);
    AddDemoNavigation(spec, {jumpBlock}, &DemoJumpBlockNavigation);
    return spec;
}

void AddDemoMarkup(LevelSpec& spec) {
    auto record = [](int8_t type, int16_t id, const std::vector<std::vector<float>>& points) {
        MarkupRecordSpec r;
        r.record.type = type;
        r.record.markupId = id;
        r.points = points;
        return r;
    };
    // A ledge of three points (two segments, counted as one), a record of an
    // unknown type, an oriented box and a two-point pole; the ledge and the
    // pole lie on the face of the probes' wall (y = -260), as markup must lie
    // on its unit's collision meshes.
    MarkupRecordSpec box = record(10, 7, {});
    const float centre[3] = {0.0f, 100.0f, 50.0f};
    for (int k = 0; k < 3; ++k) {
        box.record.centre[k] = centre[k];
        box.record.minOffset[k] = -10.0f;
        box.record.maxOffset[k] = 10.0f;
    }
    spec.markup = {record(4, 1, {{-150, -260, 100}, {-100, -260, 100}, {-50, -260, 100}}), record(25, 25, {}), box,
                   record(9, 3, {{150, -260, 0}, {150, -260, 200}})};
    // A ledge the player gathers (kind 0x10000) along the wall's face, 150 up.
    MarkupRecordSpec wallLedge = record(1, 12, {{-200, -260, 150}, {0, -260, 150}, {200, -260, 150}});
    wallLedge.record.flags = kDemoLedgeFlags;
    spec.markup.push_back(wallLedge);
    // Off the hero's route, out of the player's reach from the start: a ledge
    // of three segments round the top of the probe block's south-east corner
    // (it turns a right angle at its third point), whose far end joins the
    // start of a second, straight ledge on the block's east edge.
    const float bx = kDemoProbeBlock[2], by = kDemoProbeBlock[1], bh = kDemoProbeBlockHeight;
    MarkupRecordSpec cornerLedge = record(
        1, kDemoCornerLedgeMarkupId, {{bx - 400, by, bh}, {bx - 200, by, bh}, {bx, by, bh}, {bx, by + 200, bh}});
    cornerLedge.record.flags = kDemoLedgeFlags;
    cornerLedge.record.connection.ends = kMarkupConnectForward;
    cornerLedge.record.connection.markupId = kDemoJoinedLedgeMarkupId;
    cornerLedge.record.connection.position = 0.0f;
    spec.markup.push_back(cornerLedge);
    MarkupRecordSpec joinedLedge = record(1, kDemoJoinedLedgeMarkupId, {{bx, by + 220, bh}, {bx, by + 420, bh}});
    joinedLedge.record.flags = kDemoLedgeFlags;
    spec.markup.push_back(joinedLedge);
    // A mirrored ledge source (its x axis turned round).
    MarkupSourceSpec source;
    const float matrix[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 300, 0, 1};
    std::memcpy(source.source.matrix, matrix, sizeof matrix);
    source.source.markupId = 11;
    source.source.kind = 0;
    source.source.type = 1;
    source.points = {{0, 0, 50}, {40, 0, 50}, {80, 0, 50}};
    spec.markupSources = {source};
    LevelMarker five{};
    five.id = 5;
    five.number = 5;
    five.position[0] = 100.0f;
    five.position[1] = 200.0f;
    five.position[2] = 300.0f;
    five.position[3] = 1.0f;
    LevelMarker six{};
    six.id = 6;
    six.number = 6;
    spec.markers = {five, six};
    // One occupancy group of two points; the enemy code keeps |a| capped at 85.
    LevelSpec::OccupancyGroup group;
    group.position[0] = 50.0f;
    LevelSpec::OccupancyPoint first, second;
    first.values[0] = -100.0f;
    first.values[1] = -3.0f;
    second.position[1] = 40.0f;
    second.values[0] = -100.0f;
    second.values[1] = -3.0f;
    group.points = {first, second};
    spec.occupancyGroups = {group};
}

LevelSpec DemoCorridorLevel() {
    LevelSpec spec;
    spec.unitId = 2;
    spec.soundRegions = DemoSoundRegions();
    spec.environmentRecord = DemoUnitEnvironment();
    spec.signals = {SignalOf(2, kSignalFlagLoadWithUnit)};
    // Its switch record: a player walking in from the yard takes the first
    // reverb preset, at full strength.
    spec.unitSignals = {DemoReverbSignal(kDemoSwitchSignalId, 1)};
    spec.switchSignal = 1;
    spec.portals = {{"obn_1_aa_beginning", 1, 1, 2, {0.0f, 0.0f, 0.0f}}};
    LevelCellSpec cell;
    cell.name = "corridor";
    spec.cells = {cell};
    // Written where the unit's offset takes it from in front of the demo view.
    const std::array<float, 3> offset = {0.0f, kDemoCorridorShift, 0.0f};
    spec.sceneBlock = BlockInDemoView(Shifted(DemoCorridorSceneBlock(), offset), {0}, offset);
    PortalCornersFromBlock(spec.portals[0], *spec.sceneBlock);
    // The demo square behind the portal: at the view's eye moved right by
    // the portal's offset once the unit is moved into place, its model at
    // depth 50 right of the hero in the middle of the view.
    LevelIntroSpec square;
    square.objectId = kDemoSquareObjectId;
    square.uniqueId = 727;
    square.name = "square";
    PlaceInDemoView(square, {kDemoPortalX, 0.0f, 0.0f}, offset);
    spec.intros = {square};
    AddDemoNavigation(spec);
    return spec;
}

}  // namespace datagen
