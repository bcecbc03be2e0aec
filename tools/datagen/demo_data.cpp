#include "datagen/demo_data.h"
#include "datagen/movie_writer.h"

#include <cstring>
#include <fstream>

#include "datagen/demo_scripts.h"
#include "datagen/demo_ui_images.h"
#include "datagen/demo_ui_options.h"
#include "anim/anim_component.h"
#include "datagen/font_writer.h"
#include "anim/event_list_format.h"
#include "datagen/animation_writer.h"
#include "datagen/camera_settings_writer.h"
#include "objects/small/spawner.h"
#include "render/layer/demo_render_items.h"
#include "datagen/material_writer.h"
#include "datagen/mesh_writer.h"
#include "datagen/terrain_writer.h"

#include "datagen/level_writer.h"
#include "datagen/yard_render.h"
#include "datagen/yard_traversal.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "datagen/padshock_writer.h"
#include "datagen/res_writer.h"
#include "datagen/save_writer.h"
#include "datagen/scenario_writer.h"
#include "datagen/small_family_objects.h"
#include "datagen/level_info_writer.h"
#include "datagen/player_bank_writer.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/sound_definition_writer.h"
#include "datagen/music_writer.h"
#include "datagen/stream_file_writer.h"
#include "datagen/sound_info_writer.h"
#include "datagen/text_table_writer.h"
#include "datagen/texture_writer.h"
#include "datagen/unlockables_writer.h"
#include "datagen/hero_states.h"
#include "datagen/hero_writer.h"
#include "datagen/point_crate.h"
#include "datagen/demo_enemy.h"
#include "datagen/demo_lobby.h"
#include "ui/lobby_chat_filter.h"
#include "datagen/weapon_objects.h"

namespace datagen {

const std::map<int32_t, std::string>& ShellTexts() {
    static const std::map<int32_t, std::string> texts = {
        // Message box caption and the failure dialog.
        {5000, "Vemra"},
        {5001, "Details"},
        {5002, "The game ran into an error it cannot recover from and has to close."},
        {5003, "Show details >>"},
        {5004, "<< Hide details"},
        // Start-up failures.
        {5005, "This user account is not allowed to run the game. Check the parental control settings."},
        {5006, "The game is already running."},
        {5007, "No usable graphics device was found. The game cannot run in a remote desktop "
               "session; start it on the computer itself."},
        {5008, "No usable graphics device was found. Please install up-to-date graphics drivers."},
        {5009, "This processor lacks the SSE instructions the game needs."},
        {5010, "This processor lacks the MMX instructions the game needs."},
        {5011, "This version of the operating system is too old to run the game."},
        {5012, "The graphics device could not be started with these settings. Please choose "
               "different display settings."},
        {5013, "No input device was found for the first player. Connect a keyboard or a "
               "controller and start the game again."},
        {5014, "The graphics debug runtime is selected, so the game will run slowly."},
        {5015, "The graphics device was lost and could not be restored. Please choose your "
               "display settings again."},
        // The lobby chat's word between a sender and the message.
        {5200, "says"},
        // The gameplay start's countdown (whole seconds left) and its wait
        // for the partner.
        {5201, "Starting in %d"},
        {5202, "Waiting for the other player"},
        // The option screens: the display mode's countdown, antialiasing
        // off, the quality levels 1, 2, 3, 4, 6, 10, 18 and any other, the
        // default controller and the default save name.
        {5340, "Keep this display mode? %d"},
        {5341, "Off"},
        {5342, "Bilinear"},
        {5343, "Trilinear"},
        {5344, "1x anisotropic"},
        {5345, "2x anisotropic"},
        {5346, "4x anisotropic"},
        {5347, "8x anisotropic"},
        {5348, "16x anisotropic"},
        {5349, "Point"},
        {5350, "Default"},
        {5351, "Saved game"},
        // Names of the first three mouse buttons.
        {5050, "Left mouse button"},
        {5051, "Middle mouse button"},
        {5052, "Right mouse button"},
        // Settings dialog: caption (the version follows), resolution format
        // (width, height), labels, buttons and list items.
        {5100, "Vemra setup"},
        {5101, "%d x %d"},
        {5102, "Display adapter"},
        {5103, "Cancel"},
        {5104, "Resolution"},
        {5105, "Refresh rate"},
        {5106, "Antialiasing"},
        {5107, "Display"},
        {5108, "Enable fullscreen effects"},
        {5109, "Effects"},
        {5110, "Enable shadows"},
        {5111, "Enable VSync"},
        {5112, "Enable water effects"},
        {5113, "Quality"},
        {5114, "OK"},
        {5115, "Brightness"},
        {5116, "Contrast"},
        {5117, "Texture filtering"},
        {5118, "Set to default"},
        {5119, "Aspect ratio"},
        {5120, "Texture detail"},
        {5121, "Display settings"},
        {5122, "Rendering options"},
        {5123, "Enable triple buffering"},
        {5124, "Enable volumetric effects"},
        {5125, "Low"},
        {5126, "Medium"},
        {5127, "High"},
        {5128, "Point"},
        {5129, "Bilinear"},
        {5130, "Trilinear"},
        {5131, "1x anisotropic"},
        {5132, "2x anisotropic"},
        {5133, "4x anisotropic"},
        {5134, "8x anisotropic"},
        {5135, "16x anisotropic"},
        // The online service failed to start.
        {5136, "Online service unavailable"},
        {5137, "The online service could not be started. Start its client, then start the game again."},
        // The save flows' questions and reports (message ids 0-14).
        {5300, "Save the game?"},
        {5301, "Overwrite this saved game?"},
        {5302, "Load this saved game? Progress since your last save will be lost."},
        {5303, "Delete this saved game?"},
        {5304, "Saving. Please do not turn off the computer."},
        {5305, "The game was saved."},
        {5306, "The game could not be saved."},
        {5307, "Loading."},
        {5308, "This saved game is damaged and cannot be loaded."},
        {5309, "The saved game was deleted."},
        {5310, "The saved game could not be deleted."},
        {5311, "There is not enough free disk space to save the game."},
        {5312, "No saved games were found."},
        {5313, "Checkpoint reached."},
        {5314, "Continue without saving?"},
    };
    return texts;
}

OnlineDataBankTextIds DemoOnlineTextIds() {
    OnlineDataBankTextIds ids{};
    int32_t* fields[] = {&ids.secondController, &ids.notLoggedOn,   &ids.sessionLost,     &ids.contentPackMissing,
                         &ids.inviteQuestion,   &ids.disconnected,  &ids.joinFailedFull,  &ids.joinFailedCode4,
                         &ids.joinFailed,       &ids.partnerLeft,   &ids.creatingTooLong, &ids.joiningTooLong,
                         &ids.findingTooLong,   &ids.operationFailed};
    int32_t next = 12430;
    for (int32_t* field : fields) *field = next++;
    return ids;
}

const std::map<int32_t, std::string>& DemoTexts() {
    static const std::map<int32_t, std::string> texts = [] {
        std::map<int32_t, std::string> all = ShellTexts();
        // The demo's level set.
        all[6000] = "demo level one";
        all[6001] = "demo level two";
        all[6002] = "demo relic";
        all[6003] = "demo shard";
        all[6004] = "demo bell";
        all[6005] = "Collect the demo shards";
        all[6006] = "Ring the demo bell";
        // The demo's player banks.
        all[kDemoSwordTextId] = "demo sword";
        all[kDemoCharacterTextIds[0]] = "demo hero";
        all[kDemoCharacterTextIds[1]] = "demo partner";
        all[kDemoCharacterTextIds[2]] = "demo partner costume";
        // The online errors and notices the online data bank names.
        const OnlineDataBankTextIds ids = DemoOnlineTextIds();
        all[ids.secondController] = "Connect a second controller to play together.";
        all[ids.notLoggedOn] = "You are not signed in to the online service.";
        all[ids.sessionLost] = "The online game has ended.";
        all[ids.contentPackMissing] = "Your partner does not have this content pack.";
        all[ids.inviteQuestion] = "Join your friend's online game?";
        all[ids.disconnected] = "The connection to the online service was lost.";
        all[ids.joinFailedFull] = "That game is full.";
        all[ids.joinFailedCode4] = "That game can no longer be joined.";
        all[ids.joinFailed] = "Could not join that game.";
        all[ids.partnerLeft] = "Your partner left the game.";
        all[ids.creatingTooLong] = "Creating the game takes too long. Keep waiting?";
        all[ids.joiningTooLong] = "Joining the game takes too long. Keep waiting?";
        all[ids.findingTooLong] = "Finding games takes too long. Keep waiting?";
        all[ids.operationFailed] = "The network operation takes too long. Keep waiting?";
        return all;
    }();
    return texts;
}

void AddDemoFiles(ArchiveWriter& archive) {
    // Until translated tables exist the English one serves every language, so a
    // player whose system language is not English still gets a table.
    archive.AddFile(kDemoTextTablePath, BuildTextTable(DemoTexts()), qel::kArchiveAllLanguages);
    AddDemoObjectLists(archive, kDemoLanguageFolder);
    archive.AddFile(kDemoTexturesPath, BuildDemoTextureResFile());
    AddDemoGlobalBanks(archive);
    AddDemoEffectObjects(archive);
    // The demo terrain's resources travel in the shader library, which is in
    // before any unit (the start unit's cell "main" names the terrain by id).
    std::vector<ResSectionSpec> shaderLibSections = DemoTerrainSections();
    for (ResSectionSpec& section : DemoUnitObjectSections()) shaderLibSections.push_back(std::move(section));
    for (ResSectionSpec& section : YardModelSections()) shaderLibSections.push_back(std::move(section));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\shaderlib.res",
                    BuildDemoShaderLibResFile(shaderLibSections));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoPadshockPath,
                    BuildPadshockLibrary(DemoPadshockEffects()));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoModelFile, BuildDemoModelResFile());
    AddDemoTitleImages(archive, kDemoLanguageFolder);
    {
        // The start unit carries the demo's two waves and its sound definitions.
        ResFileSpec start;
        start.sections = {BuildLevelSection(DemoStartLevel())};
        for (ResSectionSpec& wave : DemoWaveSections()) start.sections.push_back(std::move(wave));
        for (ResSectionSpec& sound : DemoSoundDefinitions()) start.sections.push_back(std::move(sound));
        archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoStartUnitPath, BuildResFile(start));
    }
    // The demo's multiplexed streams and the cinematic's resource file.
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoSpeechStreamPath,
                    BuildMultiplexStreamFile(DemoSpeechStream()));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoCinematicStreamPath,
                    BuildMultiplexStreamFile(DemoCinematicStream()));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoCinematicResourcePath, BuildResFile(ResFileSpec{}));
    // The demo's music.
    const MusicSpec music = DemoMusic();
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoMusicSequencePath, BuildMusicFile(music));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoMusicSamplePath, BuildSampleFile(music));
    AddDemoSaveIcons(archive);
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoCorridorUnitPath,
                    BuildLevelResFile(DemoCorridorLevel()));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoStreamGroupPath, BuildStreamGroupFile(1));
    // One scenario with no units, of the class "demoscenario".
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\scenario_database.res",
                    BuildResFile(BuildScenarioDatabaseFile(0x0900, {ScenarioSpec{0x0901, kDemoScenarioScriptId, {}, {}}})));
    AddDemoLevelObjects(archive);
    // The cameras: the shake key table and the object that shakes the view once.
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\camerashakes.res",
                    BuildResFile(BuildDemoCameraShakesFile(kDemoCameraShakesObjectId)));
    ResFileSpec shaker;
    shaker.sections = {BuildAnimationSection(DemoShakerAnimation()),
                       BuildObjectSection(kDemoShakerObjectId, DemoShakerDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_shaker.res", BuildResFile(shaker));
}

void AddDemoLevelObjects(ArchiveWriter& archive) {
    ResFileSpec file;
    ResSectionSpec spot;
    spot.type = kTextureSectionType;
    spot.subType = kTextureSectionSubType;
    spot.id = kDemoCrateSpotTextureId;
    spot.data = BuildSpotTexture(16);
    file.sections = {spot, BuildObjectSection(kDemoCrateObjectId, DemoCrateDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_crate.res", BuildResFile(file));
    ResFileSpec cloth;
    cloth.sections = {BuildObjectSection(kDemoClothObjectId, DemoClothDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_cloth.res", BuildResFile(cloth));
    ResFileSpec swing;
    swing.sections = {BuildObjectSection(kDemoSwingObjectId, DemoSwingDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_swing.res", BuildResFile(swing));
    ResFileSpec dropbox;
    dropbox.sections = {BuildObjectSection(kDemoDropBoxObjectId, DemoDropBoxDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_dropbox.res", BuildResFile(dropbox));
    ResFileSpec ledgeCrate;
    ledgeCrate.sections = {BuildObjectSection(kDemoLedgeCrateObjectId, DemoLedgeCrateDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_ledgecrate.res", BuildResFile(ledgeCrate));
    ResFileSpec water;
    water.sections = {BuildObjectSection(kDemoWaterObjectId, DemoWaterDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_water.res", BuildResFile(water));
    ResFileSpec block;
    block.dependencies = {"shaderlib"};
    block.sections = YardBlockModelSections();
    block.sections.push_back(BuildObjectSection(kYardBlockObjectId, YardBlockDefinition()));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\yard_block.res", BuildResFile(block));
    ResFileSpec pool;
    pool.sections = {BuildObjectSection(kYardPoolObjectId, YardPoolDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\yard_pool.res", BuildResFile(pool));
    ResFileSpec torch;
    torch.sections = {BuildObjectSection(kDemoTorchObjectId, DemoTorchDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_torch.res", BuildResFile(torch));
    ResFileSpec gear;
    gear.sections = {BuildObjectSection(kDemoGearObjectId, DemoGearDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_gear.res", BuildResFile(gear));
    ResFileSpec grapple;
    grapple.sections = {BuildObjectSection(kDemoGrappleObjectId, DemoGrappleDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_grapple.res", BuildResFile(grapple));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoSquareFile, BuildDemoSquareResFile(kDemoSquareObjectId));

    // The event, spline and generator demo objects: one model, no family data
    // of the crate's own (its pose samples and cloth stay with the crate).
    ObjectDefinitionSpec crate;
    crate.modelRecords = {ObjectModelSpec{}};
    crate.modelSlots = {0};
    // Birth events of key 0: an entry creating and starting "demoevent", and
    // the same entry disabled (header bit 2) naming "demonever".
    auto scriptEntry = [](uint16_t header, uint32_t scriptId) {
        return std::vector<uint16_t>{header, 0, 0, 0, static_cast<uint16_t>(kEventOpCreateScript), 0,
                                     static_cast<uint16_t>(scriptId & 0xFFFF), static_cast<uint16_t>(scriptId >> 16)};
    };
    ObjectDefinitionSpec probe = crate;
    probe.events = scriptEntry(0x2001, kDemoEventScriptId);
    const std::vector<uint16_t> never = scriptEntry(0x2005, kDemoNeverScriptId);
    probe.events.insert(probe.events.end(), never.begin(), never.end());
    ObjectDefinitionSpec generator = crate;
    generator.flags = kObjectClassPhysical;   // its process comes from its family's row
    generator.family = kFamilySpawner;
    generator.spawnIds = {kDemoSpawnedObjectId};
    generator.dependencies = {kDemoSpawnedObjectId};
    // The two families whose rows carry no state of their own.
    ObjectDefinitionSpec inert = crate;
    inert.flags = kObjectClassPhysical;
    inert.family = 44;
    ObjectDefinitionSpec stateOnly = inert;
    stateOnly.family = 45;
    // The player's weapon (family 0) and a rigid-body weapon (family 39).
    ObjectDefinitionSpec spear = DemoWeaponDefinition(kObjectFamilyWeapon);
    // What its shots fire: the bolt and the hitscan round.
    spear.dependencies = {kDemoBoltObjectId, kDemoRoundObjectId};
    const ObjectDefinitionSpec rbweapon = DemoWeaponDefinition(kObjectFamilyRbWeapon);
    // The uber object: section 0 goes from state 0 to 1 and back, each once
    // it has been a second in its state; section 1 has one state and a
    // sleeping body made from the box of model 1; section 2 turns on a
    // motorised hinge (model 2) until a watch sees 60 degrees.
    ObjectDefinitionSpec uber = inert;
    uber.family.reset();
    uber.uber = DemoUberData();
    // Entering state 1 of section 0 spawns "demo_spawned" at the section's root frame, no steps.
    {
        ObjectDefinitionSpec::Uber::Spawn spawn;
        spawn.record.objectId = kDemoSpawnedObjectId;
        spawn.record.useMarker = -1;
        spawn.record.markerKey = -1;
        uber.uber->spawns.push_back(spawn);
        auto& state = uber.uber->sections[0].states[1];
        state.actions.push_back(UberActionRecord{24, {0, 0, 0}});
        state.actionRefs.push_back({static_cast<uint32_t>(state.actions.size() - 1), 0,
                                    ObjectDefinitionSpec::Uber::Table::kSpawns, 0});
    }
    uber.dependencies.push_back(kDemoSpawnedObjectId);
    uber.modelRecords.push_back(DemoUberSectionModel());
    uber.modelSlots.push_back(static_cast<int32_t>(uber.modelRecords.size() - 1));
    uber.modelRecords.push_back(DemoUberHingedModel());
    uber.modelSlots.push_back(static_cast<int32_t>(uber.modelRecords.size() - 1));
    const std::pair<const char*, ResSectionSpec> objects[] = {
        {"eventprobe", BuildObjectSection(kDemoEventProbeObjectId, probe)},
        {"demo_generator", BuildObjectSection(kDemoGeneratorObjectId, generator)},
        {"demo_spawned", BuildObjectSection(kDemoSpawnedObjectId, crate)},
        {"demo_splinebox", BuildObjectSection(kDemoSplineObjectId, crate)},
        {"demo_triggervolume", BuildObjectSection(kDemoTriggerVolumeObjectId, crate)},
        {"demo_inert", BuildObjectSection(kDemoInertObjectId, inert)},
        {"demo_stateonly", BuildObjectSection(kDemoStateOnlyObjectId, stateOnly)},
        {"demo_uber", BuildObjectSection(kDemoUberObjectId, uber)},
        {"demo_spear", BuildObjectSection(kDemoSpearObjectId, spear)},
        {"demo_rbweapon", BuildObjectSection(kDemoRbWeaponObjectId, rbweapon)},
        {"demo_fade", BuildObjectSection(kDemoFadeObjectId, DemoFadeDefinition())},
        {"demo_holder", BuildObjectSection(kDemoHolderObjectId, DemoHolderDefinition())},
        {"demo_bolt", BuildObjectSection(kDemoBoltObjectId, DemoBoltDefinition())},
        {"demo_round", BuildObjectSection(kDemoRoundObjectId, DemoRoundDefinition())},
    };
    for (const auto& [name, section] : objects) {
        ResFileSpec one;
        one.sections = {section};
        archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + name + ".res", BuildResFile(one));
    }
    // The player character: the hero (its skeleton and animations), with
    // the player class bit.
    ObjectDefinitionSpec player = crate;
    player.flags = kObjectClassPlayer;
    player.flags2 |= kObjectFlagAnimFive;   // the player's set-up drives five processors
    player.playerData = DemoPlayerData();
    player.modelRecords[0].segmentCount = kHeroBoneCount;
    player.modelRecords[0].segments = HeroSkeleton();
    // The processors take the root's translation and turn out of the pose:
    // the animations move the hero.
    player.modelRecords[0].flags |= kAnimModelRootExtract;
    // Its idle animation (entry 0, also its first idle variation) fades the
    // model to 0.4 at frame 10: command 2 with argument 40. The walk and run
    // cycles lock and release the feet as they land and lift.
    AnimEventSpec fade;
    fade.eventClass = kEventClassCommand;
    fade.frame = 10;
    fade.data = {2, 0, 40, 0};
    player.animEvents.assign(kHeroAnimCount, {});
    player.animEvents[kHeroAnimIdle] = AnimEventListBytes({fade});
    for (int16_t entry : {kHeroAnimWalk, kHeroAnimRun}) {
        std::vector<AnimEventSpec> feet;
        for (const HeroFootEvent& e : HeroFootEvents(entry)) {
            AnimEventSpec foot;
            foot.eventClass = kEventClassCommand;
            foot.frame = e.frame;
            foot.data = {e.command, 0, 0, 0};
            feet.push_back(foot);
        }
        player.animEvents[static_cast<size_t>(entry)] = AnimEventListBytes(feet);
    }
    // Entry 1, the second idle variation, plays the same breath.
    player.animIds = HeroAnimationIds();
    player.animCount = static_cast<int16_t>(player.animIds.size());
    // The idle state's request: the idle animation on four direction tracks
    // (events on the first only), looping, weighted by blend type 27.
    ObjectDefinitionSpec::AnimRequestSpec idleBlend;
    idleBlend.record.playMode = kAnimPlayLoop;
    idleBlend.record.blendType = kDemoIdleBlendType;
    idleBlend.entries = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    player.animRequests = {idleBlend};
    for (const ObjectDefinitionSpec::AnimRequestSpec& loop : HeroLoopRequests()) player.animRequests.push_back(loop);
    // The figure the game draws for it.
    player.modelRecords[0].renderModelId = kHeroModelId;
    player.modelRecords[0].renderBones = HeroRenderBones();
    // Its entity's box is the model's, about the root between its feet.
    player.flags2 |= kObjectFlag2KeepPivot;
    player.modelRecords[0].boundingRadius = 100.0f;
    ResFileSpec playerFile;
    playerFile.dependencies = {"shaderlib"};
    for (const ResSectionSpec& section : HeroModelSections()) playerFile.sections.push_back(section);
    for (const AnimationSpec& animation : HeroAnimations()) playerFile.sections.push_back(BuildAnimationSection(animation));
    playerFile.sections.push_back(BuildObjectSection(kDemoPlayerObjectId, player));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_player.res", BuildResFile(playerFile));
    // A checkpoint that saves (kind 11) within 50 units.
    ObjectDefinitionSpec checkpoint = crate;
    checkpoint.flags = kObjectClassPhysical;
    CheckpointFamilyRecord checkpointRecord{};
    checkpointRecord.kind = 11;
    checkpointRecord.radius = 50;
    checkpoint.checkpoint = checkpointRecord;
    // Its animations: idle (0), activated (1) and settled (2), a second each,
    // loaded with it (their sections come first in its file).
    ResFileSpec checkpointFile;
    checkpoint.animCount = 3;
    for (int16_t a = 0; a < 3; ++a) {
        AnimationSpec anim = DemoTurnAnimation();
        anim.id = static_cast<int16_t>(kDemoCheckpointAnimationId + a);
        checkpoint.animIds.push_back(anim.id);
        checkpointFile.sections.push_back(BuildAnimationSection(anim));
    }
    checkpointRecord.idleAnimation = 0;
    checkpointRecord.activatedAnimation = 1;
    checkpointRecord.settledAnimation = 2;
    checkpoint.checkpoint = checkpointRecord;
    checkpointFile.sections.push_back(BuildObjectSection(kDemoCheckpointObjectId, checkpoint));
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_checkpoint.res", BuildResFile(checkpointFile));
    // The first stored animation, and the turntable that plays it (the
    // animation rides in the object's file, so it is there when the object's
    // list is resolved).
    ResFileSpec turnFile;
    turnFile.sections = {BuildAnimationSection(DemoTurnAnimation())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + kDemoTurnFile + ".res", BuildResFile(turnFile));
    ResFileSpec turntable;
    turntable.sections = {BuildAnimationSection(DemoTurnAnimation()),
                          BuildObjectSection(kDemoTurntableObjectId, DemoTurntableDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_turntable.res", BuildResFile(turntable));
    ResFileSpec graphProp;
    graphProp.sections = {BuildAnimationSection(DemoTurnAnimation()),
                          BuildObjectSection(kDemoGraphPropObjectId, DemoGraphPropDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_graphprop.res", BuildResFile(graphProp));
    ResFileSpec prop;
    prop.sections = {BuildAnimationSection(DemoTurnAnimation()),
                     BuildObjectSection(kDemoPropObjectId, DemoPropDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_prop.res", BuildResFile(prop));
    ResFileSpec lever;
    lever.sections = {BuildAnimationSection(DemoTurnAnimation()),
                      BuildObjectSection(kDemoLeverObjectId, DemoLeverDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_lever.res", BuildResFile(lever));
    ResFileSpec bike;
    bike.sections = {BuildAnimationSection(DemoTurnAnimation()),
                     BuildObjectSection(kDemoBikeObjectId, DemoBikeDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_bike.res", BuildResFile(bike));
    ResFileSpec wall;
    wall.sections = {BuildObjectSection(kDemoWallObjectId, DemoWallDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_wall.res", BuildResFile(wall));
    ResFileSpec door;
    door.sections = {BuildObjectSection(kDemoDoorObjectId, DemoDoorDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_door.res", BuildResFile(door));
    ResFileSpec lift;
    lift.sections = {BuildObjectSection(kDemoLiftObjectId, DemoLiftDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_lift.res", BuildResFile(lift));
    ResFileSpec pointCrate;
    pointCrate.sections = {BuildObjectSection(kDemoPointCrateObjectId, DemoPointCrateDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_pointcrate.res", BuildResFile(pointCrate));
    ResFileSpec arm;
    arm.sections = {BuildObjectSection(kDemoArmObjectId, DemoArmDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_arm.res", BuildResFile(arm));
    // The enemies.
    AddDemoEnemyObjects(archive);
}

static ResSectionSpec DemoUnlockablesSection() {
    UnlockablesSpec table;
    table.rewardCategories = {3, 9};
    table.groups = {UnlockablesSpec::Group{1, 0, {0, 1}}, UnlockablesSpec::Group{0, 0, {}}};
    // Every other byte 0: it links group 0 and its reward 0, so on a fresh
    // profile only the mode byte's 0x40 grants it.
    UnlockEntryRecord outright;
    std::memset(&outright, 0, sizeof outright);
    outright.outright = 1;
    table.entries = {outright};
    // The intro is always unlocked; the outro waits for reward 1.
    table.movies = {{7, -1, "movies\\intro.bik", {"Intro", "", ""}}, {8, 1, "movies\\outro.bik", {"Outro", "", ""}}};
    return BuildUnlockablesSection(kDemoUnlockablesId, table);
}

LevelSetSpec DemoLevelSet() {
    // Level 0: three items, one part objective of three parts and one flag
    // objective; level 1 has nothing to collect. Played in the order 0, 1.
    LevelInfoSpec one;
    one.nameTextId = 6000;
    one.number = 1;
    one.titleTextId = 6000;
    one.linkedLevel = 1;
    for (int32_t i = 0; i < 3; ++i) {
        LevelItemSpec item;
        item.nameTextId = 6002;
        item.value = 10 * (i + 1);
        one.items.push_back(item);
    }
    LevelPartSpec shards;
    shards.nameTextId = 6003;
    shards.descriptionTextId = 6005;
    shards.progressNameTextId = 6003;
    shards.target = 3;
    one.parts.push_back(shards);
    LevelFlagSpec bell;
    bell.nameTextId = 6004;
    bell.secondTextId = 6006;
    one.flags.push_back(bell);
    LevelInfoSpec two;
    two.nameTextId = 6001;
    two.number = 2;
    two.titleTextId = 6001;
    LevelSetSpec set;
    set.levels = {one, two};
    set.order = {0, 1};
    // One objective; the demo has no objective screens of its own, so its
    // entry names no screen class and the objective menu shows the default.
    set.objectives = {LevelObjectiveScreenEntry{0}};
    return set;
}

// The demo's player banks: three characters (identifiers 1-3 of slots 0, 1
// and 2) and one weapon of key 7, the "demo sword".
std::vector<PlayerCharacterEntry> DemoPlayerCharacters() {
    std::vector<PlayerCharacterEntry> characters(3, PlayerCharacterEntry{});
    for (int32_t i = 0; i < 3; ++i) {
        PlayerCharacterEntry& c = characters[i];
        // The third entry repeats the second's id (a costume of the same
        // character): lookups by id take the first or the last of the two.
        c.id = static_cast<int16_t>(i == 2 ? 2 : i + 1);
        c.slot = i == 2 ? 1 : i;
        c.nameTextId = static_cast<int16_t>(kDemoCharacterTextIds[i]);
        c.valueB = 10 * (i + 1);
        c.modelWords[0] = c.id;
        c.modelWords[1] = c.id;
        c.valueC = i;
        c.valueD = i;
        c.valueE = i;
    }
    return characters;
}

std::vector<PlayerWeaponEntry> DemoPlayerWeapons() {
    PlayerWeaponEntry sword{};
    sword.key = kDemoSwordKey;
    sword.textId = kDemoSwordTextId;
    PlayerWeaponEntry spear{};
    spear.key = kDemoSpearObjectId;
    spear.objects[0] = kDemoSpearObjectId;
    return {spear, sword};
}

std::vector<PlayerTreasureEntry> DemoPlayerTreasures() { return {PlayerTreasureEntry{}, PlayerTreasureEntry{}}; }

void AddDemoGlobalBanks(ArchiveWriter& archive) {
    static const char* const kBanks[] = {
        "generalbank",          "playerweaponsbank", "playerartifactsbank", "playerrelicsbank",
        "playercharactersbank", "menulistbank",      "menuitemsbank",       "onlinedatabank",
        "levelinfosbank",       "globalsoundinfo",   "globalaniminfo",      "globalfingerprint",
    };
    for (const char* name : kBanks) {
        int32_t id = 0;
        for (const auto& [objectId, entry] : DemoObjects())
            if (entry.name == name) id = objectId;
        // Banks are object definitions without models; the general bank adds
        // its record words, binding table 0 at byte 512 and the font list.
        ResSectionSpec section;
        if (std::string(name) == "generalbank") {
            GeneralBankSpec bank;
            bank.fontIds = {kDemoFontId};
            // Views side by side for two players, quarters for three or four.
            bank.viewportLayout = {1.0f, 1.0f, 0.0f, 0.0f,                          // one view
                                   0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f,              // two views
                                   0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
            bank.gameGlobalsClassId = static_cast<int32_t>(kDemoGlobalsScriptId);
            bank.unitClassId = static_cast<uint16_t>(kDemoUnitScriptId);
            bank.instanceClassId = static_cast<uint16_t>(kDemoInstanceScriptId);
            bank.gameBaseClassId = static_cast<uint16_t>(kDemoGameBaseScriptId);
            bank.puppetClassId = static_cast<uint16_t>(kDemoEnemyBaseScriptId);
            bank.puppetEventIndex = kDemoPuppetEventIndex;
            bank.defaultUnitClassId = static_cast<int32_t>(kDemoUnitClassScriptId);
            // The demo has no front-end screen class (byte 492 stays 0), so the
            // front-end object is not made.
            bank.rewardTableDataId = static_cast<int32_t>(kDemoUnlockablesId);
            bank.hudMenuScreenClassId = static_cast<int32_t>(kDemoHudScriptId);
            // The demo's load, pause and dialog screens (kDemoScreens).
            bank.screenClassIds[0] = static_cast<int32_t>(DemoScreenId("load"));
            bank.screenClassIds[1] = static_cast<int32_t>(DemoScreenId("pause"));
            bank.screenClassIds[5] = static_cast<int32_t>(kDemoOptionsScreenId);
            bank.screenClassIds[9] = static_cast<int32_t>(kDemoLoadMenuScreenId);
            bank.confirmCountdownTextId = kDemoCountdownTextId;
            bank.antialiasingOffTextId = kDemoAntialiasingOffTextId;
            for (int k = 0; k < 8; ++k) bank.qualityLevelTextIds[k] = kDemoQualityTextIds[k];
            bank.defaultControllerTextId = kDemoDefaultControllerTextId;
            bank.defaultSaveNameTextId = kDemoDefaultSaveNameTextId;
            bank.screenClassIds[10] = static_cast<int32_t>(DemoScreenId("dialogconfirm"));
            bank.screenClassIds[11] = static_cast<int32_t>(DemoScreenId("dialogyesno"));
            bank.popupScreenClassId = static_cast<int32_t>(kDemoPopupScreenId);
            bank.binding = DemoBindingTable();
            // The cameras' response curves travel with the camera settings.
            bank.cameraCurveTableId = static_cast<int32_t>(kDemoCameraCurvesId);
            section = BuildGeneralBankSection(static_cast<uint32_t>(id), bank);
        } else if (std::string(name) == "menulistbank") {
            // The menus' screens by menu id.
            std::vector<MenuListEntry> entries;
            for (const auto& [menu, screen] : DemoMenuList()) entries.push_back(MenuListEntry{menu, screen});
            section = BuildMenuListBankSection(static_cast<uint32_t>(id), entries);
        } else if (std::string(name) == "onlinedatabank") {
            // A player may restart from a checkpoint in the start unit.
            const std::vector<DeathResetEntry> deathResets = {{static_cast<uint16_t>(DemoStartLevel().unitId), 1, 0}};
            section = BuildOnlineDataBankSection(static_cast<uint32_t>(id), deathResets, {}, 0, DemoOnlineTextIds());
        } else if (std::string(name) == "globalsoundinfo") {
            // The sound layer's volume groups, listener settings and reverb.
            section = BuildSoundInfoBankSection(static_cast<uint32_t>(id), DemoSoundInfo());
        } else if (std::string(name) == "levelinfosbank") {
            section = BuildLevelInfoBankSection(static_cast<uint32_t>(id), DemoLevelSet());
        } else if (std::string(name) == "playercharactersbank") {
            section = BuildPlayerCharacterBankSection(static_cast<uint32_t>(id), DemoPlayerCharacters());
        } else if (std::string(name) == "playerweaponsbank") {
            section = BuildPlayerWeaponBankSection(static_cast<uint32_t>(id), DemoPlayerWeapons());
        } else if (std::string(name) == "playerartifactsbank" || std::string(name) == "playerrelicsbank") {
            section = BuildPlayerTreasureBankSection(static_cast<uint32_t>(id), DemoPlayerTreasures());
        } else {
            section = BuildObjectSection(static_cast<uint32_t>(id), ObjectDefinitionSpec{});
        }
        ResFileSpec file;
        file.sections = {section};
        // The general bank's file also carries the game's compiled script types.
        if (std::string(name) == "generalbank")
            for (ResSectionSpec& script : BuildDemoScriptSections(1)) file.sections.push_back(std::move(script));
        if (std::string(name) == "generalbank") file.sections.push_back(DemoUnlockablesSection());
        // The lobby chat's word list.
        if (std::string(name) == "generalbank")
            file.sections.push_back(BuildChatFilterSection(kChatFilterItemId, DemoChatFilterWords()));
        // The cameras' settings records travel in the general bank's file.
        if (std::string(name) == "generalbank")
            for (ResSectionSpec& camera : DemoCameraSettingsSections()) file.sections.push_back(std::move(camera));
        // The demo font: its record under the bank's font id and its texture.
        if (std::string(name) == "generalbank") {
            ResSectionSpec fontTexture;
            fontTexture.type = kTextureSectionType;
            fontTexture.subType = kTextureSectionSubType;
            fontTexture.id = kDemoFontTextureId;
            fontTexture.data = BuildDemoFontTexture();
            file.sections.push_back(std::move(fontTexture));
            file.sections.push_back(BuildFontSection(kDemoFontId, DemoFontSpec()));
        }
        archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + name + ".res", BuildResFile(file));
    }
}

void AddDemoEffectObjects(ArchiveWriter& archive) {
    // "rainfx" is the default ambience (and the one the demo level names); it
    // needs "particle", which carries nothing of its own yet.
    ObjectDefinitionSpec rain;
    rain.ambience = DemoAmbience();
    rain.dependencies = {2};
    // "particle" is the default effect object: model 0's animated texture
    // list gives the effects their default textures, carried in its file.
    ObjectDefinitionSpec particle;
    ObjectModelSpec frames;
    frames.textureFrames.assign(std::begin(kDemoEffectFrameTextureIds), std::end(kDemoEffectFrameTextureIds));
    particle.modelRecords = {frames};
    particle.modelSlots = {0};
    std::vector<ResSectionSpec> textures;
    for (size_t i = 0; i < std::size(kDemoEffectFrameTextureIds); ++i) {
        ResSectionSpec texture;
        texture.type = kTextureSectionType;
        texture.subType = kTextureSectionSubType;
        texture.id = kDemoEffectFrameTextureIds[i];
        const bool spot = i == 0 || i == 4 || i == 5;
        texture.data = spot ? BuildSpotTexture(16) : BuildSolidTexture(4, 4, 0xFFFFFFFFu);
        textures.push_back(std::move(texture));
    }
    // "watervolume" is a global object the start-up screen requests again; it
    // carries nothing of its own yet.
    const std::pair<const char*, ResSectionSpec> objects[] = {
        {"particle", BuildObjectSection(2, particle)},
        {"rainfx", BuildObjectSection(4, rain)},
        {"watervolume", BuildObjectSection(6, ObjectDefinitionSpec{})},
    };
    for (const auto& [name, section] : objects) {
        ResFileSpec file;
        file.sections = {section};
        if (std::string(name) == "particle") file.sections.insert(file.sections.begin(), textures.begin(), textures.end());
        archive.AddFile(std::string(kDemoLanguageFolder) + "\\" + name + ".res", BuildResFile(file));
    }
}

bool WriteDemoData(const std::filesystem::path& dir, std::string* error) {
    ArchiveWriter archive;
    AddDemoFiles(archive);
    if (!archive.WriteMultiPart(dir / kDemoMainArchive, error)) return false;
    ArchiveWriter pack;
    pack.AddText(kDemoPackFile, "demo content pack 1\n");
    if (!pack.WriteSinglePart(dir / kDemoPackArchive, error)) return false;
    // The movies lie on disk beside the archive, where the movie player looks.
    {
        std::error_code made;
        std::filesystem::create_directories(dir / "movies", made);
        const Bytes clip = BuildMovieClip(DemoIntroMovie());
        const std::string subtitles = DemoIntroSubtitles();
        std::ofstream movie(dir / kDemoIntroMoviePath, std::ios::binary | std::ios::trunc);
        movie.write(reinterpret_cast<const char*>(clip.data()), static_cast<std::streamsize>(clip.size()));
        std::ofstream sch(dir / kDemoIntroSubtitlePath, std::ios::binary | std::ios::trunc);
        sch << subtitles;
        movie.close();
        sch.close();
        if (made || !movie || !sch) {
            if (error != nullptr) *error = "cannot write " + (dir / "movies").string();
            return false;
        }
    }
    // The walkthrough beside the archive: a scripted input a person replays.
    const std::filesystem::path walkthrough = dir / kHeroWalkthroughFile;
    std::ofstream out(walkthrough, std::ios::binary | std::ios::trunc);
    out << HeroWalkthrough();
    out.close();
    if (!out) {
        if (error != nullptr) *error = "cannot write " + walkthrough.string();
        return false;
    }
    return true;
}

}  // namespace datagen
