#include "datagen/player_data_writer.h"

#include "datagen/camera_settings_writer.h"

#include "datagen/hero_states.h"
#include "datagen/hero_traversal.h"
#include "datagen/hero_push.h"
#include "datagen/hero_ladder.h"
#include "datagen/hero_water.h"
#include "datagen/hero_writer.h"
#include "datagen/object_list_writer.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {

template <class T>
void RefVector(SectionLayout& layout, uint32_t slot, const std::vector<T>& items) {
    if (!items.empty()) layout.Ref(slot, layout.AddArray(items));
}

uint32_t LayoutName(SectionLayout& layout, const std::string& name) {
    return layout.Add(name.c_str(), name.size() + 1, 1);
}

// The descriptor's tables, written into the descriptor at `at`.
// Property items of type 42 name a tuning record, of type 37 a stimulus
// definition, by index; both become references.
void LayoutAgent(SectionLayout& layout, uint32_t at, const AgentSpec& agent, uint32_t tuningAt, uint32_t stimuliAt) {
    // The transition records, one run.
    const uint32_t run = layout.Reserve(sizeof(SCTransition) * agent.transitions.size());
    for (size_t i = 0; i < agent.transitions.size(); ++i) {
        const SCTransitionSpec& t = agent.transitions[i];
        const uint32_t rec = run + static_cast<uint32_t>(i * sizeof(SCTransition));
        SCTransition record{};
        record.target = t.target;
        record.tagCount = static_cast<uint16_t>(t.tags.size());
        record.conditionCount = static_cast<uint16_t>(t.conditions.size());
        layout.Put(rec, record);
        RefVector(layout, rec + offsetof(SCTransition, tags), t.tags);
        RefVector(layout, rec + offsetof(SCTransition, conditions), t.conditions);
    }
    if (!agent.transitions.empty()) {
        layout.Ref(at + offsetof(AgentDescriptor, transitionRecords), run);
        const uint32_t table = layout.Reserve(4 * agent.transitions.size());
        layout.Ref(at + offsetof(AgentDescriptor, transitions), table);
        for (size_t i = 0; i < agent.transitions.size(); ++i)
            layout.Ref(table + static_cast<uint32_t>(4 * i), run + static_cast<uint32_t>(i * sizeof(SCTransition)));
    }
    // Request-response records.
    if (!agent.requests.empty()) {
        const uint32_t table = layout.Reserve(4 * agent.requests.size());
        layout.Ref(at + offsetof(AgentDescriptor, requests), table);
        for (size_t i = 0; i < agent.requests.size(); ++i) {
            const SCRequestSpec& r = agent.requests[i];
            SCRequestResponse record{};
            record.requestId = r.requestId;
            record.accept = r.accept;
            record.refuse = r.refuse;
            record.recordTime = r.recordTime;
            record.pairCount = static_cast<uint16_t>(r.transitions.size());
            const uint32_t rec = layout.AddRecord(record);
            std::vector<int16_t> pairs;
            for (int16_t t : r.transitions) {
                pairs.push_back(t);
                pairs.push_back(-1);
            }
            RefVector(layout, rec + offsetof(SCRequestResponse, transitions), pairs);
            layout.Ref(table + static_cast<uint32_t>(4 * i), rec);
        }
    }
    // States.
    if (!agent.states.empty()) {
        const uint32_t table = layout.Reserve(4 * agent.states.size());
        layout.Ref(at + offsetof(AgentDescriptor, states), table);
        for (size_t i = 0; i < agent.states.size(); ++i) {
            const SCStateSpec& s = agent.states[i];
            SCState record{};
            record.number = -1;
            record.animation = AnimRequestRecord{s.animationType, s.animation};
            record.parent = s.parent;
            record.forceProperties = s.forceProperties;
            record.propertyCount = static_cast<uint16_t>(s.properties.size());
            record.activityCount = static_cast<uint16_t>(s.activities.size());
            record.transitionCount = static_cast<uint16_t>(s.transitions.size());
            record.requestCount = static_cast<uint16_t>(s.requests.size());
            const uint32_t rec = layout.AddRecord(record);
            if (!s.properties.empty()) {
                const uint32_t props = layout.AddArray(s.properties);
                layout.Ref(rec + offsetof(SCState, properties), props);
                for (size_t p = 0; p < s.properties.size(); ++p)
                    if (s.properties[p].type == 42)
                        layout.Ref(props + static_cast<uint32_t>(p * sizeof(SCProperty)) + offsetof(SCProperty, value),
                                   tuningAt + s.properties[p].value * static_cast<uint32_t>(sizeof(TuningData)));
                    else if (s.properties[p].type == 37 && stimuliAt != 0)
                        layout.Ref(props + static_cast<uint32_t>(p * sizeof(SCProperty)) + offsetof(SCProperty, value),
                                   stimuliAt + s.properties[p].value * static_cast<uint32_t>(sizeof(PlayerStimulusDefinition)));
            }
            RefVector(layout, rec + offsetof(SCState, activities), s.activities);
            RefVector(layout, rec + offsetof(SCState, transitions), s.transitions);
            RefVector(layout, rec + offsetof(SCState, requests), s.requests);
            layout.Ref(rec + offsetof(SCState, name), LayoutName(layout, s.name));
            layout.Ref(table + static_cast<uint32_t>(4 * i), rec);
        }
    }
}

}  // namespace

namespace {
// The sets as one array referenced from `slot`, each with its damage types.
void PutHitReactionSets(SectionLayout& layout, uint32_t slot,
                        const std::vector<PlayerDataSpec::HitReactionSetSpec>& sets) {
    if (sets.empty()) return;
    std::vector<PlayerHitReactionSet> records(sets.size(), PlayerHitReactionSet{});
    for (size_t i = 0; i < sets.size(); ++i) {
        records[i].typeCount = static_cast<uint32_t>(sets[i].damageTypes.size());
        for (int32_t k = 0; k < 3; ++k) records[i].location[k] = sets[i].location[k];
    }
    const uint32_t setsAt = layout.AddArray(records);
    layout.Ref(slot, setsAt);
    for (size_t i = 0; i < sets.size(); ++i)
        if (!sets[i].damageTypes.empty())
            layout.Ref(setsAt + static_cast<uint32_t>(i * sizeof(PlayerHitReactionSet)) +
                           offsetof(PlayerHitReactionSet, typeIds),
                       layout.AddArray(sets[i].damageTypes));
}
}  // namespace

uint32_t LayoutPlayerObjectData(SectionLayout& layout, const PlayerDataSpec& spec) {
    PlayerObjectData record{};
    record.header.familyId = kPlayerObjectFamilyId;
    record.header.tag = kObjectFamilyTag;
    record.agentCount = static_cast<uint32_t>(spec.agents.size());
    record.tuningCount = static_cast<uint32_t>(spec.tuning.size());
    record.buttonHoldThreshold = spec.buttonHoldThreshold;
    for (int32_t i = 0; i < 4; ++i) record.waterDepthLimits[i] = spec.waterDepthLimits[i];
    for (int32_t i = 0; i < 4; ++i) record.markupStepSpeeds[i] = spec.markupStepSpeeds[i];
    record.rungSpacing = spec.ladder.rungSpacing;
    record.reservedRungs = spec.ladder.reservedRungs;
    record.rungWallDistance = spec.ladder.rungWallDistance;
    record.ladderDistance = spec.ladder.ladderDistance;
    record.rungBaseHeight = spec.ladder.rungBaseHeight;
    record.fidgetAnimation = spec.fidgetAnimation;
    record.grappleFireAnimation = spec.grappleFireAnimation;
    record.idleCount = static_cast<uint32_t>(spec.idles.size());
    record.closeUpDistance = spec.closeUpDistance;
    record.engageScoreWeight = spec.engage.scoreWeight;
    record.senseRange = spec.engage.senseRange;
    record.senseBone = spec.engage.senseBone;
    record.engageReach = spec.engage.reach;
    for (int32_t i = 0; i < 3; ++i) record.waterBox[i] = spec.engage.waterBox[i];
    record.contactSound = spec.engage.contactSound;
    record.grabCountdown = spec.engage.grabCountdown;
    record.reactionAnimation = spec.engage.reactionAnimation;
    record.body = spec.body;
    record.body.health = decltype(record.body.health)();
    record.body.deathEffect = decltype(record.body.deathEffect)();
    record.body.moveInputTuning = decltype(record.body.moveInputTuning)();
    record.body.hitVolumes = decltype(record.body.hitVolumes)();
    record.body.stimuli = decltype(record.body.stimuli)();
    record.body.moveInputTuningCount = static_cast<uint32_t>(spec.moveInputTuning.size());
    record.body.hitVolumeCount = static_cast<uint32_t>(spec.hitVolumes.size());
    record.body.stimulusCount = static_cast<uint32_t>(spec.stimuli.size());
    record.moveRowCount = static_cast<uint32_t>(spec.moveRows.size());
    record.movement = spec.movement;
    record.movement.poolUnits = decltype(record.movement.poolUnits)();
    record.movement.poolUnitCount = static_cast<uint32_t>(spec.poolUnits.size());
    record.damage = spec.damage;
    record.damage.reactions = decltype(record.damage.reactions)();
    record.damage.attachKinds = decltype(record.damage.attachKinds)();
    record.damage.reactionCount = static_cast<uint32_t>(spec.reactions.size());
    record.jump = spec.jump;
    record.jump.descriptors = decltype(record.jump.descriptors)();
    record.jump.descriptorCount = static_cast<uint32_t>(spec.jumpDescriptors.size());
    record.damage.attachKindCount = static_cast<uint32_t>(spec.attachKinds.size());
    record.fallThresholds = spec.fallThresholds;
    record.limbs = spec.limbs;
    record.limbs.lockDefinitions = decltype(record.limbs.lockDefinitions)();
    record.limbs.lockDefinitionCount = static_cast<uint16_t>(spec.lockDefinitions.size());
    record.edgeProbe = spec.edgeProbe;
    record.edgeProbe.rules = decltype(record.edgeProbe.rules)();
    record.edgeProbe.ruleCount = static_cast<int32_t>(spec.edgeRules.size());
    record.markupGather = spec.markupGather;
    std::memcpy(reinterpret_cast<uint8_t*>(&record) + kPlayerAttachTuningOffset, &spec.attachTuning,
                sizeof spec.attachTuning);
    record.scoreTuning = spec.scoreTuning;
    record.swim = spec.swim;
    record.meterTuning = spec.meterTuning;
    record.deathAnimEvent = spec.deathAnimEvent;
    record.deathAnimInterval = spec.deathAnimInterval;
    record.deathTimeLimit = spec.deathTimeLimit;
    record.reviveHealthFraction = spec.reviveHealthFraction;
    record.dodgeAimValue = spec.dodgeAimValue;
    record.weight = spec.weight;
    record.recoveryTime = spec.recoveryTime;
    for (int32_t i = 0; i < 3; ++i) {
        record.firstFootBones[i] = spec.firstFootBones[i];
        record.secondFootBones[i] = spec.secondFootBones[i];
    }
    record.blockedViewDelay = spec.blockedViewDelay;
    record.blockedViewHeights[0] = spec.blockedViewHeights[0];
    record.blockedViewHeights[1] = spec.blockedViewHeights[1];
    record.aimLayerFadeIn = spec.aimLayerFadeIn;
    record.regainDelay = spec.regainDelay;
    record.regainDuration = spec.regainDuration;
    record.hitReactionSetCount = static_cast<uint32_t>(spec.hitReactionSets.size());
    record.reviveMarkerObject = spec.reviveMarkerObject;
    record.boostEntryCount = static_cast<uint32_t>(spec.boostEntries.size());
    record.landingForceFactor = spec.landingForce[0];
    record.landingForceBase = spec.landingForce[1];
    record.landingForceDivisor = spec.landingForce[2];
    record.pushPull = spec.pushPull;
    for (int32_t i = 0; i < 3; ++i) record.meleeHeightBands[i] = spec.meleeHeightBands[i];
    record.markupTuningCount = static_cast<uint32_t>(spec.markupTunings.size());
    record.risingArrivalDefault = spec.risingArrivalDefault;
    record.minimumAirTimeDefault = spec.minimumAirTimeDefault;
    for (int32_t i = 0; i < 4; ++i) record.landingValues[i] = spec.landingValues[i];
    record.mouseAim = spec.mouseAim;
    record.aimModeBone = spec.aimModeBone;
    record.aimModePick = spec.aimModePick;
    record.markerSwitch = spec.markerSwitch;
    record.lockOnEnabled = spec.lockOnEnabled;
    record.aimRange = spec.aimRange;
    record.minAimDistance = spec.minAimDistance;
    record.aimAssistDistance = spec.aimAssistDistance;
    record.aimAssistHeight = spec.aimAssistHeight;
    record.reviveRange = spec.reviveRange;
    record.aimTimerTunings[0] = spec.aimTimerTunings[0];
    record.aimTimerTunings[1] = spec.aimTimerTunings[1];
    record.aimTimeScale = spec.aimTimeScale;
    record.aimEffectFrames = spec.aimEffectFrames;
    record.aimAttachDelay = spec.aimAttachDelay;
    record.aimAttachBone = spec.aimAttachBone;
    record.markerFadeIn = spec.markerFadeIn;
    record.markerFadeOut = spec.markerFadeOut;
    record.aimAssistOption = spec.aimAssistOption;
    record.aimAssistForced = spec.aimAssistForced;
    for (int32_t i = 0; i < 2; ++i) record.aimPitchLimits[i] = spec.aimPitchLimits[i];
    record.aimPitchSpeed = spec.aimPitchSpeed;
    record.aimRecentreThreshold = spec.aimRecentreThreshold;
    record.aimFollowThreshold = spec.aimFollowThreshold;
    record.aimFollowEnable = spec.aimFollowEnable;
    record.aimInputMode = spec.aimInputMode;
    record.aimFollowFactor = spec.aimFollowFactor;
    for (int32_t i = 0; i < kPlayerAimTurnRates; ++i) record.aimTurnRates[i] = spec.aimTurnRates[i];
    record.aimHideThreshold = spec.aimHideThreshold;
    record.recoilKickScale = spec.recoilKickScale;
    record.recoilKickCone = spec.recoilKickCone;
    record.recoilDecay = spec.recoilDecay;
    record.upperBodyBone = spec.upperBodyBone;
    for (int32_t i = 0; i < 2; ++i) record.smoothTurnSpeeds[i] = spec.smoothTurnSpeeds[i];
    record.regionShading = spec.regionShading;
    record.aimTuning = spec.aimTuning;
    record.aimTuning.exclusions = decltype(record.aimTuning.exclusions)();
    record.aimTuning.exclusionCount = static_cast<uint32_t>(spec.aimExclusions.size());
    if (!spec.lookaheadTuning.empty())
        std::memcpy(reinterpret_cast<uint8_t*>(&record) + kPlayerLookaheadTuningOffset, &spec.lookaheadTuning[0],
                    sizeof(PlayerLookaheadTuning));
    record.maxMoveSpeed = spec.maxMoveSpeed;
    // The cameras' default settings ids.
    record.combatCameraSettingsId = spec.cameraSettings.combat;
    record.anchoredCameraSettingsId = spec.cameraSettings.anchored;
    record.freeCameraSettingsId = spec.cameraSettings.free;
    record.objectDebugCameraSettingsId = spec.cameraSettings.objectDebug;
    record.cheatCameraSettingsId = spec.cameraSettings.cheat;
    record.vehicleCameraSettingsId = spec.cameraSettings.vehicle;
    record.scopeCameraSettingsId = spec.cameraSettings.scope;
    record.gameCameraSettingsId = spec.cameraSettings.game;
    record.transitionCameraSettingsId = spec.cameraSettings.transition;
    record.steeringWeight = spec.steeringWeight;
    const uint32_t at = layout.AddRecord(record);
    if (!spec.turnAnims.empty()) {
        const uint32_t entriesAt = layout.AddArray(spec.turnAnims);
        // One reference per entry and the null that ends the list.
        const std::vector<uint32_t> slots(spec.turnAnims.size() + 1, 0u);
        const uint32_t listAt = layout.AddArray(slots);
        for (size_t i = 0; i < spec.turnAnims.size(); ++i)
            layout.Ref(listAt + static_cast<uint32_t>(i * 4),
                       entriesAt + static_cast<uint32_t>(i * sizeof(PlayerTurnAnimEntry)));
        layout.Ref(at + offsetof(PlayerObjectData, turnAnimTable), listAt);
    }
    if (!spec.lookTuning.empty())
        layout.Ref(at + offsetof(PlayerObjectData, lookTuning), layout.AddRecord(spec.lookTuning[0]));
    if (!spec.cameraYawForceSets.empty()) {
        std::vector<CameraForceSetRecord> sets;
        for (const PlayerDataSpec::ForceSetSpec& s : spec.cameraYawForceSets) {
            CameraForceSetRecord set = s.set;
            set.forceCount = static_cast<uint32_t>(s.forces.size());
            set.forces = decltype(set.forces)();
            sets.push_back(set);
        }
        const uint32_t setsAt = layout.AddArray(sets);
        const uint32_t list = at + offsetof(PlayerObjectData, cameraYawForceSets);
        layout.Put(list + offsetof(PlayerCameraList<CameraForceSetRecord>, count), static_cast<uint32_t>(sets.size()));
        layout.Ref(list + offsetof(PlayerCameraList<CameraForceSetRecord>, records), setsAt);
        for (size_t i = 0; i < sets.size(); ++i)
            if (!spec.cameraYawForceSets[i].forces.empty())
                layout.Ref(setsAt + static_cast<uint32_t>(i * sizeof(CameraForceSetRecord)) +
                               offsetof(CameraForceSetRecord, forces),
                           layout.AddArray(spec.cameraYawForceSets[i].forces));
    }
    if (!spec.markupTunings.empty()) {
        std::vector<PlayerMarkupTuningPair> pairs(spec.markupTunings.size(), PlayerMarkupTuningPair{});
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i].kind = spec.markupTunings[i].kind;
        const uint32_t pairsAt = layout.AddArray(pairs);
        layout.Ref(at + offsetof(PlayerObjectData, markupTunings), pairsAt);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (!spec.markupTunings[i].entry.empty())
                layout.Ref(pairsAt + static_cast<uint32_t>(i * sizeof(PlayerMarkupTuningPair)) +
                               offsetof(PlayerMarkupTuningPair, entry),
                           layout.AddRecord(spec.markupTunings[i].entry[0]));
    }
    for (const auto& [tableOffset, block] : spec.markupKindTunings) {
        const int32_t slot = PlayerMarkupKindSlotOffset(tableOffset);
        if (slot < 0) continue;
        const std::vector<JumpLandingRule>* rules = nullptr;
        for (const auto& [rulesOffset, list] : spec.markupKindLandingRules)
            if (rulesOffset == tableOffset) rules = &list;
        PlayerMarkupTuning written = block;
        written.landingRules = nullptr;
        written.landingRuleCount = rules != nullptr ? static_cast<uint32_t>(rules->size()) : 0u;
        const uint32_t blockAt = layout.AddRecord(written);
        layout.Ref(at + static_cast<uint32_t>(slot), blockAt);
        if (rules != nullptr && !rules->empty())
            layout.Ref(blockAt + offsetof(PlayerMarkupTuning, landingRules), layout.AddArray(*rules));
    }
    if (spec.markupTypeTunings.size() == 3)
        layout.Ref(at + offsetof(PlayerObjectData, markupTypeTunings), layout.AddArray(spec.markupTypeTunings));
    if (!spec.markupType24Tuning.empty())
        layout.Ref(at + offsetof(PlayerObjectData, markupType24Tuning), layout.AddRecord(spec.markupType24Tuning[0]));
    if (!spec.proxyPreset.empty())
        layout.Ref(at + offsetof(PlayerObjectData, proxyPreset), layout.AddRecord(spec.proxyPreset[0]));
    PutHitReactionSets(layout, at + offsetof(PlayerObjectData, hitReactionSets), spec.hitReactionSets);
    PutHitReactionSets(layout, at + offsetof(PlayerObjectData, genericHitReaction), spec.genericHitReaction);
    PutHitReactionSets(layout, at + offsetof(PlayerObjectData, directedHitReaction), spec.directedHitReaction);
    if (!spec.combatSlotTuning.empty()) {
        PlayerCombatSlotTuning slots = spec.combatSlotTuning[0];
        slots.rings = decltype(slots.rings)();
        slots.ringCount = static_cast<uint32_t>(spec.combatSlotRings.size());
        const uint32_t slotsAt = layout.AddRecord(slots);
        layout.Ref(at + offsetof(PlayerObjectData, combatSlotTuning), slotsAt);
        if (!spec.combatSlotRings.empty())
            layout.Ref(slotsAt + offsetof(PlayerCombatSlotTuning, rings), layout.AddArray(spec.combatSlotRings));
    }
    if (!spec.scoreAwards.empty()) {
        const uint32_t awards =
            layout.AddRecord(PlayerScoreAwards{{}, static_cast<uint32_t>(spec.scoreAwards.size())});
        layout.Ref(at + offsetof(PlayerObjectData, scoreAwards), awards);
        layout.Ref(awards + offsetof(PlayerScoreAwards, rows), layout.AddArray(spec.scoreAwards));
    }
    if (!spec.clearanceTuning.empty())
        layout.Ref(at + offsetof(PlayerObjectData, clearanceTuning), layout.AddRecord(spec.clearanceTuning[0]));
    if (!spec.knockDownPreset.empty())
        layout.Ref(at + offsetof(PlayerObjectData, knockDownPreset), layout.AddRecord(spec.knockDownPreset[0]));
    if (!spec.boostEntries.empty())
        layout.Ref(at + offsetof(PlayerObjectData, boostEntries), layout.AddArray(spec.boostEntries));
    if (!spec.edgeRules.empty())
        layout.Ref(at + offsetof(PlayerObjectData, edgeProbe) + offsetof(PlayerEdgeProbeData, rules),
                   layout.AddArray(spec.edgeRules));
    if (!spec.lockDefinitions.empty())
        layout.Ref(at + offsetof(PlayerObjectData, limbs) + offsetof(PlayerLimbBlock, lockDefinitions),
                   layout.AddArray(spec.lockDefinitions));
    const uint32_t damage = at + offsetof(PlayerObjectData, damage);
    if (!spec.reactions.empty())
        layout.Ref(damage + offsetof(PlayerDamageData, reactions), layout.AddArray(spec.reactions));
    if (!spec.attachKinds.empty()) {
        std::vector<PlayerAttachKindEntry> kinds(spec.attachKinds.size(), PlayerAttachKindEntry{});
        for (size_t i = 0; i < kinds.size(); ++i) kinds[i].kind = spec.attachKinds[i].kind;
        const uint32_t kindsAt = layout.AddArray(kinds);
        layout.Ref(damage + offsetof(PlayerDamageData, attachKinds), kindsAt);
        for (size_t i = 0; i < kinds.size(); ++i)
            if (!spec.attachKinds[i].thresholds.empty())
                layout.Ref(kindsAt + static_cast<uint32_t>(i * sizeof(PlayerAttachKindEntry)) +
                               offsetof(PlayerAttachKindEntry, thresholds),
                           layout.AddRecord(spec.attachKinds[i].thresholds[0]));
    }
    if (!spec.variantSets.empty()) {
        const PlayerVariantTable table{static_cast<uint32_t>(spec.variantSets.size()), {}};
        const uint32_t tableAt = layout.AddRecord(table);
        layout.Ref(at + offsetof(PlayerObjectData, body) + offsetof(PlayerBodyData, deathEffect), tableAt);
        std::vector<PlayerVariantSet> sets(spec.variantSets.size(), PlayerVariantSet{});
        for (size_t i = 0; i < sets.size(); ++i) {
            sets[i].setId = spec.variantSets[i].id;
            sets[i].nextSet = spec.variantSets[i].next;
            sets[i].pairCount = static_cast<uint32_t>(spec.variantSets[i].pairs.size());
        }
        const uint32_t setsAt = layout.AddArray(sets);
        layout.Ref(tableAt + offsetof(PlayerVariantTable, sets), setsAt);
        for (size_t i = 0; i < sets.size(); ++i)
            if (!spec.variantSets[i].pairs.empty())
                layout.Ref(setsAt + static_cast<uint32_t>(i * sizeof(PlayerVariantSet)) + offsetof(PlayerVariantSet, pairs),
                           layout.AddArray(spec.variantSets[i].pairs));
    }
    if (!spec.poolUnits.empty())
        layout.Ref(at + offsetof(PlayerObjectData, movement) + offsetof(PlayerMovementData, poolUnits),
                   layout.AddArray(spec.poolUnits));
    const uint32_t gear = at + offsetof(PlayerObjectData, gear);
    if (!spec.ammoTypes.empty()) {
        layout.Put(gear + offsetof(PlayerGearTables, ammoTypeCount), static_cast<uint32_t>(spec.ammoTypes.size()));
        layout.Ref(gear + offsetof(PlayerGearTables, ammoTypes), layout.AddArray(spec.ammoTypes));
    }
    if (spec.ammoBaseLevels.size() == 14)
        layout.Ref(gear + offsetof(PlayerGearTables, baseLevels), layout.AddArray(spec.ammoBaseLevels));
    auto layGear = [&](const PlayerDataSpec::DefaultGearSpec& g, uint32_t field) {
        if (g.lists[0].empty() && g.lists[1].empty() && g.lists[2].empty()) return;
        PlayerDefaultGear record{};
        for (int32_t l = 0; l < 3; ++l) record.counts[l] = static_cast<uint32_t>(g.lists[l].size());
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(gear + field, recordAt);
        for (int32_t l = 0; l < 3; ++l)
            if (!g.lists[l].empty())
                layout.Ref(recordAt + offsetof(PlayerDefaultGear, ids) + static_cast<uint32_t>(l * 4), layout.AddArray(g.lists[l]));
    };
    layGear(spec.coopGear, offsetof(PlayerGearTables, coopGear));
    layGear(spec.singleGear, offsetof(PlayerGearTables, singleGear));
    if (!spec.contentRows.empty()) {
        std::vector<PlayerContentRow> rows(spec.contentRows.size(), PlayerContentRow{});
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].columns = spec.contentRows[r].columns;
            rows[r].levelEntryCount = static_cast<uint16_t>(spec.contentRows[r].levelEntries.size());
            rows[r].ammoUpgradeCount = static_cast<uint32_t>(spec.contentRows[r].ammoUpgrade.size());
            rows[r].levelUpgradeCount = static_cast<uint32_t>(spec.contentRows[r].levelUpgrade.size());
        }
        const uint32_t rowsAt = layout.AddArray(rows);
        layout.Put(gear + offsetof(PlayerGearTables, contentRowCount), static_cast<uint32_t>(rows.size()));
        layout.Ref(gear + offsetof(PlayerGearTables, contentRows), rowsAt);
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint32_t rowAt = rowsAt + static_cast<uint32_t>(r * sizeof(PlayerContentRow));
            RefVector(layout, rowAt + offsetof(PlayerContentRow, ammoUpgrade), spec.contentRows[r].ammoUpgrade);
            RefVector(layout, rowAt + offsetof(PlayerContentRow, levelUpgrade), spec.contentRows[r].levelUpgrade);
            RefVector(layout, rowAt + offsetof(PlayerContentRow, levelEntries), spec.contentRows[r].levelEntries);
        }
    }
    const uint32_t body = at + offsetof(PlayerObjectData, body);
    if (!spec.health.empty()) layout.Ref(body + offsetof(PlayerBodyData, health), layout.AddRecord(spec.health[0]));
    if (!spec.moveInputTuning.empty())
        layout.Ref(body + offsetof(PlayerBodyData, moveInputTuning), layout.AddArray(spec.moveInputTuning));
    if (!spec.hitVolumes.empty())
        layout.Ref(body + offsetof(PlayerBodyData, hitVolumes), layout.AddArray(spec.hitVolumes));
    const uint32_t stimuliAt = spec.stimuli.empty() ? 0 : layout.AddArray(spec.stimuli);
    if (!spec.stimuli.empty()) layout.Ref(body + offsetof(PlayerBodyData, stimuli), stimuliAt);
    if (!spec.idles.empty()) layout.Ref(at + offsetof(PlayerObjectData, idles), layout.AddArray(spec.idles));
    if (!spec.closeUpIdle.empty())
        layout.Ref(at + offsetof(PlayerObjectData, closeUpIdle), layout.AddRecord(spec.closeUpIdle[0]));
    if (!spec.moveRows.empty()) {
        std::vector<PlayerMoveRow> rows(spec.moveRows.size(), PlayerMoveRow{});
        for (size_t r = 0; r < rows.size(); ++r) {
            rows[r].enabled = spec.moveRows[r].enabled;
            rows[r].stepCount = static_cast<uint32_t>(spec.moveRows[r].steps.size());
            rows[r].healFraction = spec.moveRows[r].healFraction;
        }
        const uint32_t rowsAt = layout.AddArray(rows);
        layout.Ref(at + offsetof(PlayerObjectData, moveRows), rowsAt);
        for (size_t r = 0; r < rows.size(); ++r) {
            const std::vector<MoveStepSpec>& stepSpecs = spec.moveRows[r].steps;
            if (stepSpecs.empty()) continue;
            std::vector<PlayerMoveStep> steps(stepSpecs.size(), PlayerMoveStep{});
            for (size_t i = 0; i < steps.size(); ++i) {
                const MoveStepSpec& st = stepSpecs[i];
                steps[i].key = st.key;
                steps[i].animationId = st.animationId;
                steps[i].actionCount = static_cast<uint32_t>(st.actions.size());
                steps[i].windowStart = st.windowStart;
                steps[i].windowEnd = st.windowEnd;
                steps[i].directionCase = st.directionCase;
            }
            const uint32_t stepsAt = layout.AddArray(steps);
            layout.Ref(rowsAt + static_cast<uint32_t>(r * sizeof(PlayerMoveRow) + offsetof(PlayerMoveRow, steps)),
                       stepsAt);
            for (size_t i = 0; i < steps.size(); ++i)
                if (!stepSpecs[i].actions.empty())
                    layout.Ref(stepsAt + static_cast<uint32_t>(i * sizeof(PlayerMoveStep) + offsetof(PlayerMoveStep, actions)),
                               layout.AddArray(stepSpecs[i].actions));
        }
    }
    if (!spec.jumpDescriptors.empty()) {
        std::vector<JumpDescriptorEntry> entries(spec.jumpDescriptors.size(), JumpDescriptorEntry{});
        for (size_t i = 0; i < entries.size(); ++i) entries[i].id = spec.jumpDescriptors[i].id;
        const uint32_t entriesAt = layout.AddArray(entries);
        layout.Ref(at + offsetof(PlayerObjectData, jump) + offsetof(PlayerJumpData, descriptors), entriesAt);
        for (size_t i = 0; i < entries.size(); ++i) {
            const PlayerDataSpec::JumpDescriptorSpec& js = spec.jumpDescriptors[i];
            JumpDescriptor d = js.descriptor;
            d.attachOffsets = decltype(d.attachOffsets)();
            d.typeFilter = decltype(d.typeFilter)();
            d.validators = decltype(d.validators)();
            d.finalRules = decltype(d.finalRules)();
            d.terms = decltype(d.terms)();
            d.destinations = decltype(d.destinations)();
            d.attachOffsetCount = static_cast<uint32_t>(js.attachOffsets.size());
            d.termCount = static_cast<uint32_t>(js.terms.size());
            const uint32_t descriptorAt = layout.AddRecord(d);
            layout.Ref(entriesAt + static_cast<uint32_t>(i * sizeof(JumpDescriptorEntry) +
                                                         offsetof(JumpDescriptorEntry, descriptor)),
                       descriptorAt);
            if (!js.attachOffsets.empty())
                layout.Ref(descriptorAt + offsetof(JumpDescriptor, attachOffsets), layout.AddArray(js.attachOffsets));
            // A rule set of these rules (written without tag lists of their
            // own) and tags; 0 when there is nothing to lay out.
            auto addRuleSet = [&](uint8_t flags, const std::vector<JumpRule>& ruleList,
                                  const std::vector<uint32_t>& tags) -> uint32_t {
                if (ruleList.empty() && tags.empty()) return 0;
                JumpRuleSet set{};
                set.flags = flags;
                set.ruleCount = static_cast<uint32_t>(ruleList.size());
                set.tagCount = static_cast<uint32_t>(tags.size());
                const uint32_t setAt = layout.AddRecord(set);
                std::vector<JumpRule> rules = ruleList;
                for (JumpRule& rule : rules) {
                    rule.tags = decltype(rule.tags)();
                    rule.tagCount = 0;
                }
                if (!rules.empty()) layout.Ref(setAt + offsetof(JumpRuleSet, rules), layout.AddArray(rules));
                if (!tags.empty()) layout.Ref(setAt + offsetof(JumpRuleSet, tags), layout.AddArray(tags));
                return setAt;
            };
            if (const uint32_t setAt = addRuleSet(js.validatorFlags, js.validators, js.validatorTags))
                layout.Ref(descriptorAt + offsetof(JumpDescriptor, validators), setAt);
            if (const uint32_t setAt = addRuleSet(js.finalFlags, js.finalRules, {}))
                layout.Ref(descriptorAt + offsetof(JumpDescriptor, finalRules), setAt);
            if (!js.terms.empty())
                layout.Ref(descriptorAt + offsetof(JumpDescriptor, terms), layout.AddArray(js.terms));
            using DestinationSpec = PlayerDataSpec::JumpDescriptorSpec::DestinationSpec;
            auto addDestinations = [&](uint32_t flags, const std::vector<uint8_t>& types,
                                       const std::vector<uint32_t>& bits,
                                       const std::vector<DestinationSpec>& entries) -> uint32_t {
                JumpDestinationList list{};
                list.flags = flags;
                list.count = static_cast<uint32_t>(types.size());
                list.bitCount = static_cast<uint32_t>(bits.size());
                list.entryCount = static_cast<uint32_t>(entries.size());
                const uint32_t listAt = layout.AddRecord(list);
                if (!types.empty()) layout.Ref(listAt + offsetof(JumpDestinationList, types), layout.AddArray(types, 1));
                if (!bits.empty()) layout.Ref(listAt + offsetof(JumpDestinationList, bits), layout.AddArray(bits));
                if (entries.empty()) return listAt;
                const uint32_t slotsAt =
                    layout.AddArray(std::vector<qel::Ref32<JumpDestinationEntry>>(entries.size()));
                layout.Ref(listAt + offsetof(JumpDestinationList, entries), slotsAt);
                for (size_t k = 0; k < entries.size(); ++k) {
                    JumpDestinationEntry entry{};
                    entry.markupType = entries[k].markupType;
                    entry.state = entries[k].state;
                    const uint32_t entryAt = layout.AddRecord(entry);
                    layout.Ref(slotsAt + static_cast<uint32_t>(k * sizeof(qel::Ref32<JumpDestinationEntry>)), entryAt);
                    if (const uint32_t setAt = addRuleSet(kJumpRuleSetActive, entries[k].validators, {}))
                        layout.Ref(entryAt + offsetof(JumpDestinationEntry, validators), setAt);
                }
                return listAt;
            };
            if (js.hasDestinations)
                layout.Ref(descriptorAt + offsetof(JumpDescriptor, destinations),
                           addDestinations(js.destinationFlags, js.destinationTypes, js.destinationBits,
                                           js.destinations));
            if (!js.hasTypeFilter) continue;
            layout.Ref(descriptorAt + offsetof(JumpDescriptor, typeFilter),
                       addDestinations(js.typeFilterFlags, js.types, js.prefilterBits, js.prefilterEntries));
        }
    }
    const uint32_t tuningAt = spec.tuning.empty() ? 0 : layout.AddArray(spec.tuning);
    if (!spec.tuning.empty()) layout.Ref(at + offsetof(PlayerObjectData, tuning), tuningAt);
    LayoutPointLists(layout, at, spec);
    if (!spec.aimExclusions.empty())
        layout.Ref(at + offsetof(PlayerObjectData, aimTuning) + offsetof(PlayerAimTuning, exclusions),
                   layout.AddArray(spec.aimExclusions));
    if (!spec.swingTuning.empty())
        layout.Ref(at + offsetof(PlayerObjectData, swingTuning), layout.AddRecord(spec.swingTuning[0]));
    if (!spec.slowMotion.empty())
        layout.Ref(at + offsetof(PlayerObjectData, slowMotion), layout.AddRecord(spec.slowMotion[0]));
    if (!spec.slotActivityTuning.empty())
        layout.Ref(at + offsetof(PlayerObjectData, slotActivityTuning), layout.AddRecord(spec.slotActivityTuning[0]));
    if (!spec.markupValidatorRules.empty()) {
        JumpRuleSet set{};
        set.flags = kJumpRuleSetActive;
        set.ruleCount = static_cast<uint32_t>(spec.markupValidatorRules.size());
        const uint32_t setAt = layout.AddRecord(set);
        std::vector<JumpRule> rules = spec.markupValidatorRules;
        for (JumpRule& rule : rules) {
            rule.tags = decltype(rule.tags)();
            rule.tagCount = 0;
        }
        layout.Ref(setAt + offsetof(JumpRuleSet, rules), layout.AddArray(rules));
        layout.Ref(at + offsetof(PlayerObjectData, markupValidator), setAt);
    }
    if (spec.agents.empty()) return at;
    const uint32_t descriptors = layout.Reserve(sizeof(AgentDescriptor) * spec.agents.size());
    layout.Ref(at + offsetof(PlayerObjectData, agents), descriptors);
    for (size_t i = 0; i < spec.agents.size(); ++i) {
        const AgentSpec& agent = spec.agents[i];
        const uint32_t d = descriptors + static_cast<uint32_t>(i * sizeof(AgentDescriptor));
        AgentDescriptor descriptor{};
        descriptor.initialState = agent.initialState;
        descriptor.animProcId = agent.animProcId;
        descriptor.stateCount = static_cast<uint16_t>(agent.states.size());
        descriptor.transitionCount = static_cast<uint16_t>(agent.transitions.size());
        descriptor.requestCount = static_cast<uint32_t>(agent.requests.size());
        layout.Put(d, descriptor);
        if (agent.partner >= 0)
            layout.Ref(d + offsetof(AgentDescriptor, partner),
                       descriptors + static_cast<uint32_t>(agent.partner * sizeof(AgentDescriptor)));
        LayoutAgent(layout, d, agent, tuningAt, stimuliAt);
    }
    return at;
}

namespace {

constexpr int16_t kPropertyTypeFloat = 12;

SCProperty FloatProperty(int16_t id, float value) {
    SCProperty p{id, kPropertyTypeFloat, 0};
    std::memcpy(&p.value, &value, sizeof value);
    return p;
}

// ---- the demo's jump ----
// Descriptor 0: a jump 10 forward and 42 up a time unit, 8 units long,
// which reaches the ledge on the wall 60 in front of the start. Entering
// "demo_pressed" searches for its target (activity 59, code 65 in property
// 128, the first jump-target record, whose descriptor id starts at 0).
void AddDemoJump(PlayerDataSpec& spec) {
    PlayerDataSpec::JumpDescriptorSpec jump;
    jump.id = 0;
    jump.descriptor.options = 0x1;   // the launch vector below
    jump.descriptor.launch[1] = 10.0f;
    jump.descriptor.launch[2] = 42.0f;
    jump.descriptor.maxTime = 8;
    spec.jumpDescriptors.push_back(jump);
    constexpr int16_t kActivityJumpTargetSearch = 59;
    constexpr int16_t kPropertyFirstJumpRecord = 128;
    constexpr int16_t kPropertyTypeCode = 36;
    constexpr uint32_t kSearchOnEntry = 65;
    SCStateSpec& pressed = spec.agents[0].states[1];
    pressed.activities.push_back(kActivityJumpTargetSearch);
    pressed.properties.push_back(SCProperty{kPropertyFirstJumpRecord, kPropertyTypeCode, kSearchOnEntry});
}
// ---- end of the demo's jump ----

// ---- the demo's state message ----
// Entering "demo_pressed" sends the player itself message
// kDemoStateMessageId (activity 215, property 354 = 0: on entry; 353 the id;
// no 355: to itself), which its handler queues for the next dispatch.
void AddDemoStateMessage(PlayerDataSpec& spec) {
    constexpr int16_t kActivityStateMessage = 215;
    constexpr int16_t kPropertyMessageId = 353;
    constexpr int16_t kPropertyMessageMode = 354;
    constexpr int16_t kPropertyTypeInt = 17;
    constexpr uint32_t kSendOnEntry = 0;
    SCStateSpec& pressed = spec.agents[0].states[1];
    pressed.activities.push_back(kActivityStateMessage);
    pressed.properties.push_back(SCProperty{kPropertyMessageMode, kPropertyTypeInt, kSendOnEntry});
    pressed.properties.push_back(SCProperty{kPropertyMessageId, kPropertyTypeInt, kDemoStateMessageId});
}
// ---- end of the demo's state message ----

// ---- the demo's flight ----
// "demo_pressed" held long enough takes off into "demo_jump", which goes on
// into "demo_air"; both hold the jump's velocity frame (71) and the in-air
// process (74), so the in-air start runs on the way from one to the other.
// The flight ends by time: the air state lands in "hero_idle".
void AddDemoAir(PlayerDataSpec& spec) {
    constexpr int16_t kConditionTimeInState = 3;
    constexpr int16_t kActivityVelocityFrame = 71;
    constexpr int16_t kActivityInAir = 74;
    AgentSpec& body = spec.agents[0];
    const int16_t jump = static_cast<int16_t>(body.states.size());
    const int16_t air = static_cast<int16_t>(jump + 1);
    const int16_t first = static_cast<int16_t>(body.transitions.size());
    auto after = [](int16_t frames) { return SCCondition{0, kConditionTimeInState, frames, 0, 0}; };
    body.transitions.push_back(SCTransitionSpec{jump, {}, {after(kDemoTakeOffFrames)}});
    body.transitions.push_back(SCTransitionSpec{air, {}, {after(kDemoJumpFrames)}});
    body.transitions.push_back(SCTransitionSpec{0, {}, {after(kDemoAirFrames)}});
    body.states[1].transitions.push_back(first);
    SCStateSpec state;
    state.name = "demo_jump";
    state.activities = {kActivityVelocityFrame, kActivityInAir};
    state.transitions = {static_cast<int16_t>(first + 1)};
    body.states.push_back(state);
    state.name = "demo_air";
    state.transitions = {static_cast<int16_t>(first + 2)};
    body.states.push_back(state);
}
// ---- end of the demo's flight ----


}  // namespace

PlayerDataSpec DemoPlayerData() {
    PlayerDataSpec spec;
    constexpr int16_t kConditionActionPressed = 22;
    constexpr int16_t kConditionActionUp = 21;
    constexpr int16_t kConditionDead = 124;
    constexpr int16_t kConditionOnGround = 116;
    AgentSpec body;
    body.initialState = 0;
    body.animProcId = 0;
    // Transition 0 is never sent over the wire: the run starts with a spare
    // record, so the demo's transitions are numbers 1 and 2.
    body.transitions = {
        SCTransitionSpec{-1, {}, {}},
        SCTransitionSpec{1, {}, {SCCondition{0, kConditionActionPressed, kDemoProbeAction, 0, 0},
                                 SCCondition{0, kConditionOnGround, 1, 0, 0}, SCCondition{0, kConditionDead, 0, 0, 0}}},
        SCTransitionSpec{0, {}, {SCCondition{0, kConditionActionUp, kDemoProbeAction, 0, 0}}},
    };
    SCStateSpec idle;
    idle.name = "hero_idle";
    // The idle animation: request 0 of the object, a type-27 blend of four
    // direction tracks, with the blend parameters the state fixes (below).
    idle.animation = kDemoIdleBlendRequest;
    idle.animationType = kAnimPlayRequest;
    idle.transitions = {1};
    idle.activities = {4};   // idle variations
    SCStateSpec pressed;
    pressed.name = "demo_pressed";
    pressed.transitions = {2};
    body.states = {idle, pressed};
    // The press holds the critical section and plays at 1.5; idle lets go.
    constexpr int16_t kPropertyCriticalSection = 11;
    constexpr int16_t kPropertyPlaybackRate = 26;
    constexpr int16_t kPropertyTypeBool = 2;
    body.states[0].properties.push_back(SCProperty{kPropertyCriticalSection, kPropertyTypeBool, 0});
    constexpr int16_t kPropertyBlendParameter0 = 58;
    body.states[0].properties.push_back(FloatProperty(kPropertyBlendParameter0, kDemoIdleBlendParameters[0]));
    body.states[0].properties.push_back(FloatProperty(kPropertyBlendParameter0 + 1, kDemoIdleBlendParameters[1]));
    body.states[1].properties = {SCProperty{kPropertyCriticalSection, kPropertyTypeBool, 1},
                                 FloatProperty(kPropertyPlaybackRate, 1.5f)};
    AgentSpec upper;
    upper.initialState = 0;
    upper.animProcId = 1;
    upper.partner = 0;
    SCStateSpec upperState;
    upperState.name = "demo_upper";
    upper.states = {upperState};
    spec.agents = {body, upper};
    spec.buttonHoldThreshold = 15;
    // Two idle variations that always pass their chance and change every second.
    PlayerIdleEntry variation{0, 0, 0.0f, 0.0f, 0.0f, 100, 20.0f, 0, 0, AnimRequestRecord{0, 0}};
    spec.idles = {variation, variation};
    spec.idles[1].animation.id = 1;
    // The first variation plays the idle state's own blend request.
    spec.idles[0].animation = AnimRequestRecord{kAnimPlayRequest, kDemoIdleBlendRequest};
    // The body: a capsule 180 high and 30 wide in a 60 x 60 x 180 extent,
    // full health, the pad's own dead zone, query boxes of 80 and 120, a
    // 45-degree slope limit, 30 s of breath and one move-input record.
    spec.body.extents[0] = 60.0f;
    spec.body.extents[1] = 60.0f;
    spec.body.extents[2] = 180.0f;
    spec.body.height = 180.0f;
    spec.body.radius = 30.0f;
    spec.body.proxyTuning[0] = 1.0f;
    spec.body.proxyTuning[1] = 0.5f;
    spec.body.stickDeadZone = 0.0f;
    // The inner box reaches the ledge on the wall 60 in front of the start.
    const int16_t boxes[6] = {80, 80, 80, 120, 120, 80};   // inner, outer: half width, half height, centre height
    for (int32_t i = 0; i < 6; ++i) spec.body.queryBox[i] = boxes[i];
    spec.body.gravity = -5.72443f;
    spec.body.slopeLimitDegrees = 45;
    spec.body.breathMaximum = 900;
    spec.health = {PlayerHealthBlock{100, 100}};
    PlayerMoveInputTuning tuning{};
    for (int32_t i = 0; i < 28; ++i) tuning.values[i] = 1.0f;
    spec.moveInputTuning = {tuning};
    // The gear: health 10 a level of type 0, the pool 5 a level of type 1
    // (capacity 4), two regeneration types without a rate; base levels 0 and
    // 2; a pool of base count 10 with units of 5 for counter 1; the spear as
    // the single player's default item.
    auto ammoRow = [](uint32_t type, int32_t capacity) {
        PlayerAmmoTypeRow row{};
        row.type = type;
        row.capacity = capacity;
        return row;
    };
    PlayerAmmoTypeRow health = ammoRow(0, 5);
    health.paramInt = 10;
    PlayerAmmoTypeRow pool = ammoRow(1, 4);
    pool.paramInt = 5;
    spec.ammoTypes = {health, pool, ammoRow(12, 5), ammoRow(13, 5)};
    spec.ammoBaseLevels = std::vector<int32_t>(14, 0);
    spec.ammoBaseLevels[1] = 2;
    spec.movement.poolBaseCount = 10;
    spec.poolUnits = {PlayerPoolUnitRow{5, 1, {}}};
    spec.singleGear.lists[0] = {kDemoSpearObjectId};
    spec.singleGear.lists[2] = {kDemoGearObjectId};   // the extra items: the counted gear item
    spec.singleGear.lists[1] = {kDemoGearObjectId};   // given afresh each level, so never restored
    spec.movement.heightDamping = 1.0f;
    spec.movement.heightFrequency = 2.0f;
    spec.movement.heightAsymmetry = 0.0f;
    spec.movement.heightUpperLimit = 20.0f;
    spec.movement.heightLowerLimit = -20.0f;
    spec.movement.ridingHeight = 10.0f;
    spec.movement.ringDepthNumerator = 30.0f;
    spec.movement.ringDepthDivisor = 2.0f;
    spec.movement.noRootBoneCorrection = 1;   // the demo model's root is its world matrix
    spec.movement.noiseTime = 2.0f;
    spec.movement.visibilityTime = 2.0f;
    spec.movement.edgeProbeLength = 40;
    PlayerEdgeProbeData& edge = spec.edgeProbe;
    edge.firstApproachAngle = 45.0f;
    edge.secondApproachAngle = 20.0f;
    edge.pushSpeed = 10.0f;
    edge.probeRadius = 50.0f;
    edge.keepDistance = 30.0f;
    edge.edgeRayReach = 40.0f;
    edge.stepHeight = 20.0f;
    edge.probeCount = 8;
    edge.wallScanTop = 20.0f;
    edge.wallScanBottom = 30.0f;
    edge.farDropInset = 10.0f;
    edge.overreach = 10.0f;
    edge.markupReferenceOffset = 20.0f;
    edge.wallSampleCount = 3;
    EdgeRule drop{};
    drop.enabled = 1;
    drop.minimumDrop = 50.0f;
    drop.priority = 1;
    EdgeRule wall{};
    wall.enabled = 1;
    wall.maximumWallDistance = 80.0f;
    wall.priority = 2;
    wall.keepDistance = 40.0f;
    for (int32_t i = 0; i < 5; ++i) wall.responses[i * 4 + 1] = 1;
    EdgeRule ledge{};
    ledge.enabled = 1;
    ledge.minimumHeight = 100.0f;
    ledge.maximumHeight = 250.0f;
    ledge.priority = 3;
    spec.edgeRules = {drop, wall, ledge};
    spec.markupGather = PlayerMarkupGatherData{50, 300, 400};
    spec.movement.defaultTuningFloat = 1.0f;
    // Damage of types 1-4 answered by reaction kinds 1-4: kind 1 fires anim
    // event 20, kinds 2 and 3 play hit animations by request id, kind 4
    // queues agent 0's state 0 (the idle) with the side flag.
    for (int32_t kind = 1; kind <= 4; ++kind) {
        PlayerReactionEntry entry{};
        entry.damageType = kind;
        for (PlayerReactionSlot& slot : entry.slots) slot = PlayerReactionSlot{2, kPlayerReactionSlotUnused};
        if (kind == 2 || kind == 3) entry.slots[0] = PlayerReactionSlot{2, static_cast<uint16_t>(kind)};
        if (kind == 4) entry.slots[0] = PlayerReactionSlot{0, 0};
        entry.kind = kind;
        entry.flags = kind == 4 ? kPlayerReactionUseSide : 0;
        entry.eventCount = kind == 1 ? 1 : 0;
        for (uint8_t& e : entry.events) e = 255;
        if (kind == 1) entry.events[0] = 20;
        entry.deathEffect = -1;
        spec.reactions.push_back(entry);
    }
    spec.fallThresholds = PlayerFallThresholds{{300.0f, 600.0f, 900.0f}};
    // Two foot locks on the ground (target mode 10), enabled and active from
    // the start; the body has one bone, which every bone table entry names.
    for (uint16_t foot = 0; foot < 2; ++foot) {
        PlayerLimbLockDefinition d{};
        d.lock.limb = foot;
        d.lock.probeMode = 1;
        d.lock.lockId = static_cast<uint16_t>(48 + foot);
        d.lock.releaseId = static_cast<uint16_t>(55 + foot);
        d.lock.probeStart = 30.0f;
        d.lock.probeEnd = 30.0f;
        d.lock.blendIn = 2;
        d.lock.blendOut = 3;
        d.lock.flags = kLimbLockEnabled | kLimbLockAutoActivate;
        d.targetMode = 10;
        spec.lockDefinitions.push_back(d);
    }
    AddDemoJump(spec);
    // Score popups in white, half a second per multiplier step and a second
    // to rise and fade; the relic power lasts ten seconds.
    spec.scoreTuning.relicPowerSeconds = 10.0f;
    spec.scoreTuning.popupColour = 0xFFFFFFFFu;
    spec.scoreTuning.popupStep = 0.5f;
    spec.scoreTuning.popupOffsets[0] = 0.5f;
    spec.scoreTuning.popupOffsets[1] = 0.5f;
    AddDemoStateMessage(spec);
    AddDemoAir(spec);
    // Aiming: the aim stick's magnitude decides (a headless run has no
    // mouse), the aim starts at the second bone along the camera's axes and
    // reaches 3000, never nearer than 50; the assist reaches 200 across and
    // 100 up; the markers fade over 10 frames.
    spec.mouseAim = 1;
    spec.aimModeBone = 1;
    spec.aimRange = 3000.0f;
    spec.minAimDistance = 50.0f;
    spec.aimAssistDistance = 200.0f;
    spec.aimAssistHeight = 100.0f;
    spec.reviveRange = 150.0f;
    spec.aimTimerTunings[0] = spec.aimTimerTunings[1] = 30.0f;
    spec.markerFadeIn = spec.markerFadeOut = 10.0f;
    AddDemoPointLists(spec);
    // The upper-body aim: pitch between -60 and 60 degrees at up to 6 a
    // frame, a recentre past 20 degrees, the pitch follow past 10 degrees at
    // half strength, the camera's pitch (input mode 0); free, weapon and
    // heavy triples {acceleration, top speed, yaw rate}, the recentre pair;
    // recoil 0.2 within a 30-degree cone, falling to 0.9 a frame; the list-10
    // item never hides; the one bone bends.
    spec.aimPitchLimits[0] = -60;
    spec.aimPitchLimits[1] = 60;
    spec.aimPitchSpeed = 6.0f;
    spec.aimRecentreThreshold = 20.0f;
    spec.aimFollowThreshold = 10;
    spec.aimFollowEnable = 1;
    spec.aimFollowFactor = 0.5f;
    const int16_t rates[kPlayerAimTurnRates] = {8, 64, 128, 16, 96, 160, 4, 32, 64, 12, 80};
    for (int32_t i = 0; i < kPlayerAimTurnRates; ++i) spec.aimTurnRates[i] = rates[i];
    spec.aimHideThreshold = 32767;
    spec.recoilKickScale = 0.2f;
    spec.recoilKickCone = 30.0f;
    spec.recoilDecay = 27.0f;
    spec.smoothTurnSpeeds[0] = 128;
    spec.smoothTurnSpeeds[1] = 64;
    // The head look: head and neck on the one bone, a new blend past 5
    // degrees over 8 frames, points within 80 degrees across and 60 up,
    // pulled in to 500, pitch within 40 and yaw within 70 degrees.
    PlayerLookTuning look{};
    look.turnStep = 5.0f;
    look.blendTime = 8;
    look.pointCone[0] = 80.0f;
    look.pointCone[1] = 60.0f;
    look.minPointDistance = 500.0f;
    look.pitchLimit = 40.0f;
    look.yawLimit = 70.0f;
    spec.lookTuning.push_back(look);
    // The slow-motion meter: 100 at most, filling 10 a second, ready at 50,
    // high at 90, low at 10, its mark at a quarter.
    spec.meterTuning.maximum = 100.0f;
    spec.meterTuning.baseFillRate = 10.0f;
    spec.meterTuning.readyLevel = 50.0f;
    spec.meterTuning.highLevel = 90.0f;
    spec.meterTuning.lowLevel = 10.0f;
    spec.meterTuning.percentMark = 25.0f;
    // The body regions: wet in about two seconds of full rain, dry again in
    // about seven, never past 1.
    spec.regionShading.firstBuildUp = 0.02f;
    spec.regionShading.secondFade = 0.01f;
    spec.regionShading.firstFade = 0.005f;
    spec.regionShading.secondBuildUp = 0.01f;
    spec.regionShading.alternateRate = 0.01f;
    spec.regionShading.firstMaximum = 1.0f;
    spec.regionShading.secondMaximum = 1.0f;
    spec.regionShading.boneFade = 0.01f;
    // The aim cone is 30 degrees either side; charged actions release over
    // 10 frames and their slots last 20; the reticle keeps 16 units clear of
    // the screen corners; targets are switched over 6 frames (the focus over
    // 4), the upper body turns 60 degrees either way and 45 up and down.
    spec.aimTuning.coneHalfAngle = 30.0f;
    spec.aimTuning.chargeFrames[0] = 10;
    spec.aimTuning.chargeFrames[1] = 20;
    spec.aimTuning.reticleMargins[0] = 16;
    spec.aimTuning.reticleMargins[1] = 16;
    spec.aimTuning.switchDurations[0] = 6.0f;
    spec.aimTuning.switchDurations[1] = 4.0f;
    spec.aimTuning.yawLimits[0] = spec.aimTuning.yawLimits[1] = 60.0f;
    spec.aimTuning.pitchLimit = 45.0f;
    spec.aimTuning.yawFactor = spec.aimTuning.pitchFactor = 1.0f;
    // The ledges' movement tuning (kind 0x10000): every segment open, one
    // attach point, 20 units kept clear of either open end, a corner within
    // 10 units of a bend.
    PlayerMarkupTuning ledgeTuning{};
    ledgeTuning.lowestSegment = -1;
    ledgeTuning.highestSegment = -1;
    ledgeTuning.attachPointCount = 1;
    ledgeTuning.startReach = 20;
    ledgeTuning.endReach = 20;
    ledgeTuning.outerBendReach = 10;
    spec.markupKindTunings.emplace_back(1612, ledgeTuning);
    // Melee attackers queue a second (30 frames) apart; the four slot rings
    // stand 2, 3, 4 and 5 metres out, each slot leaving 10 units of room.
    spec.combatSlotTuning.push_back(PlayerCombatSlotTuning{30.0f, 0, {}, 0});
    for (int32_t ring = 0; ring < 4; ++ring)
        spec.combatSlotRings.push_back(PlayerSlotRingTuning{ring, 632.1f + 316.05f * static_cast<float>(ring), 31.605f, 0});
    // The rope swing: blends move a tenth a frame; the wall runs, the rope
    // walk and the side blend reach their fast speeds at 2 metres a second;
    // the aim looks 60 degrees up or down; the reel pulls from 50 to 200.
    // The stick (its vector at most a quarter metre long) counts past a fifth
    // of its reach, climbs within 30 degrees of the facing's axis and tops
    // the speeds at full reach; a swing past 60 degrees latches its side
    // until back within 45, a reversal waits 10 frames, the brake 30; the
    // pump grows with the rope's length band and the climb looks at most 45
    // degrees up or down.
    PlayerSwingTuning swing{};
    swing.blendRateLimit = 0.1f;
    for (float* range : {swing.wallRunRange, swing.upperWallRunRange, swing.ropeWalkRange}) {
        range[0] = 0.0f;
        range[1] = 632.1f;
    }
    for (float* speeds : {swing.wallRunSpeeds, swing.upperWallRunSpeeds, swing.ropeWalkSpeeds}) {
        speeds[0] = 0.5f;
        speeds[1] = 1.5f;
    }
    swing.lateralFullScale = 632.1f;
    swing.aimVerticalLimit = 60.0f;
    swing.reelTension[0] = 50.0f;
    swing.reelTension[1] = 200.0f;
    swing.swingPlayRates[0] = 0.8f;
    swing.swingPlayRates[1] = 1.5f;
    swing.stickDeadZone = 15.8025f;
    swing.climbCone = 30.0f;
    swing.climbRates[0] = 2.0f;
    swing.climbRates[1] = 3.0f;
    swing.brakeForce = 0.5f;
    swing.brakeFrames = 30;
    swing.stickSpeeds[0] = 0.0f;
    swing.stickSpeeds[1] = swing.stickSpeeds[2] = 79.0125f;
    swing.swingLimit = 60.0f;
    swing.limitPushBack = 2.0f;
    swing.pumpWindow = 20.0f;
    swing.latchReleaseAngle = 45.0f;
    swing.reversalFrames = 10;
    const float pump[6] = {2.0f, 4.0f, 4.0f, 6.0f, 6.0f, 8.0f};
    for (int32_t i = 0; i < 6; ++i) swing.pumpForces[i] = pump[i];
    swing.climbAngleLimit = 45.0f;
    spec.swingTuning.push_back(swing);
    // Clearance on markup, for the 180-high body: 60 behind the target, 180
    // to stand and 100 to crouch, the ray between depth and reach at 90 and
    // 30 over an item's top; the space behind the target must be free for
    // 90 up (the probe answers 90 only then); the secondary hang ray runs
    // from 40 below the point to 20 above it.
    PlayerClearanceTuning clearance{};
    clearance.depth = 60.0f;
    clearance.standHeight = 180.0f;
    clearance.crouchHeight = 100.0f;
    clearance.probeHeight = 90.0f;
    clearance.ledgeHeight = 30.0f;
    clearance.freeProbeLength = 90.0f;
    clearance.freeProbeStart = 0.0f;
    clearance.freeBelow = -89.9f;
    clearance.freeAbove = 90.1f;
    clearance.hangBelow = 40.0f;
    clearance.hangAbove = 20.0f;
    spec.clearanceTuning = {clearance};
    // Looking ahead on markup: a stop probe of two body widths, climb probes
    // over the head (220 up, 40 down), ladder probes of 40 past a body
    // length up and 40 down, the end point 20 up and 60 out, bends of at
    // least 45 degrees, a corner margin of 10, probes at the waist (90),
    // bends seen 60 ahead (40 with the modifier), spans of 120 (80) and the
    // end 30 ahead.
    PlayerLookaheadTuning ahead{};
    ahead.stopProbeLength = 60.0f;
    ahead.climbUpProbe = 220.0f;
    ahead.climbDownProbe = 40.0f;
    ahead.ladderUp[0] = 40.0f;
    ahead.ladderUp[2] = 180.0f;
    ahead.ladderDown[0] = 40.0f;
    ahead.endPointHeight = 20.0f;
    ahead.endPointLength = 60.0f;
    ahead.bendLimit = 45.0f;
    ahead.reachScale = 1.0f;
    ahead.cornerMargin = 10.0f;
    ahead.probeHeight = 90.0f;
    ahead.bendReach[0] = ahead.turnReach[0] = 60.0f;
    ahead.bendReach[1] = ahead.turnReach[1] = 40.0f;
    ahead.span[0] = 120.0f;
    ahead.span[1] = 80.0f;
    ahead.endDistance = 30.0f;
    spec.lookaheadTuning = {ahead};
    // The cameras: the demo's transition record.
    spec.cameraSettings.transition = static_cast<int32_t>(kDemoTransitionSettingsId);
    spec.cameraSettings.game = static_cast<int32_t>(kDemoGameCameraSettingsId);
    spec.cameraSettings.combat = static_cast<int32_t>(kDemoCombatCameraSettingsId);
    spec.cameraSettings.scope = static_cast<int32_t>(kDemoScopeCameraSettingsId);
    spec.cameraSettings.vehicle = static_cast<int32_t>(kDemoVehicleCameraSettingsId);
    spec.cameraSettings.anchored = static_cast<int32_t>(kDemoAnchoredCameraSettingsId);
    // The game camera's yaw force set 0 (its settings name it): with the
    // pivot frame turned with the hero, a fixed angle behind the hero, which
    // the camera turns to at 180 degrees a second once it is left alone.
    PlayerDataSpec::ForceSetSpec behind;
    behind.set.angle = kDemoCameraBehindAngle;
    behind.set.strength = kDemoCameraSettleRate;
    behind.set.mode = 0;
    spec.cameraYawForceSets = {behind};
    // The hero's locomotion, after the probe states of the button; the foot
    // speed's request moves it at full weight.
    const HeroStates locomotion = AddHeroLocomotion(spec);
    AddHeroTraversal(spec, locomotion);
    AddHeroWater(spec, locomotion);
    AddHeroPush(spec, locomotion);
    AddHeroLadderAndBeam(spec, locomotion);
    spec.steeringWeight = 1.0f;
    // The hero's senses: a box ahead finds what it can use (kind 3), a cone
    // what it may look at (kind 1). They start off; the initial states switch
    // them on (property 323 by definition, 324 every kind), so every state
    // keeps them.
    spec.stimuli = {StimulusDefinition{3, 30.0f, {0.0f, 0.0f, 0.0f}, 120.0f, -1, {}, kStimulusShapeBox, 40.0f, 0.0f},
                    StimulusDefinition{1, 300.0f, {0.0f, 0.0f, 50.0f}, 90.0f, -1, {}, 0, 30.0f, 30.0f}};
    spec.engage.senseRange = 600.0f;
    spec.engage.reach = 400.0f;
    spec.engage.waterBox[0] = 20;
    spec.engage.waterBox[1] = 50;
    spec.engage.waterBox[2] = 50;
    constexpr int16_t kPropertyEnableStimuli = 323, kPropertySenseSlots = 324;
    constexpr int16_t kTypeStimulus = 37, kTypeSlotSelector = 40;
    AgentSpec& lower = spec.agents[0];
    lower.states[static_cast<size_t>(lower.initialState)].properties.push_back(
        SCProperty{kPropertyEnableStimuli, kTypeStimulus, 0});
    lower.states[static_cast<size_t>(lower.initialState)].properties.push_back(
        SCProperty{kPropertySenseSlots, kTypeSlotSelector, 0});
    if (spec.agents.size() > 1) {
        AgentSpec& upper = spec.agents[1];
        upper.states[static_cast<size_t>(upper.initialState)].properties.push_back(
            SCProperty{kPropertyEnableStimuli, kTypeStimulus, 1});
    }
    // The hero's feet: a ray down each shin past the ankle; its weight; the
    // prompt when a wall hides it from the camera for a second, cast to the
    // chest and the head; the hit reactions at the chest (a blade's, type 2,
    // at the waist; a hit with its own direction higher up).
    spec.firstFootBones[0] = kHeroShinLeft;
    spec.firstFootBones[1] = spec.firstFootBones[2] = kHeroFootLeft;
    spec.secondFootBones[0] = kHeroShinRight;
    spec.secondFootBones[1] = spec.secondFootBones[2] = kHeroFootRight;
    spec.weight = 80.0f;
    spec.blockedViewDelay = 1.0f;
    spec.blockedViewHeights[0] = 100.0f;
    spec.blockedViewHeights[1] = 60.0f;
    spec.aimLayerFadeIn = 5.0f;
    spec.regainDelay = 15.0f;
    spec.regainDuration = 60.0f;
    spec.hitReactionSets = {PlayerDataSpec::HitReactionSetSpec{{2}, {0.0f, 0.0f, 90.0f}}};
    spec.genericHitReaction = {PlayerDataSpec::HitReactionSetSpec{{}, {0.0f, 0.0f, 120.0f}}};
    spec.directedHitReaction = {PlayerDataSpec::HitReactionSetSpec{{}, {0.0f, 0.0f, 140.0f}}};
    return spec;
}

}  // namespace datagen
