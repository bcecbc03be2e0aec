// Writes the player's object data (game/player/player_object_data.h): agent
// descriptors with their state graphs, the tuning table and the fixed values.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datagen/section_layout.h"
#include "game/traversal/markup_lookahead.h"
#include "game/traversal/jump_validators.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_condition_services.h"

namespace datagen {

struct SCStateSpec {
    std::string name;
    int16_t parent = -1;
    int16_t forceProperties = 0;
    uint16_t animation = kSCStateNoAnimation;   // animation id; 0xFFFF none
    std::vector<SCProperty> properties;          // type-42 values: index into the tuning table
    std::vector<int16_t> activities;
    std::vector<int16_t> transitions;
    std::vector<int16_t> requests;
    uint16_t animationType = 0;   // kAnimPlayEntry: `animation` is a list entry; kAnimPlayRequest: a request
};

struct SCTransitionSpec {
    int16_t target = -1;
    std::vector<int16_t> tags;
    std::vector<SCCondition> conditions;
};

struct SCRequestSpec {
    int16_t requestId = 0;
    uint8_t accept = 0;
    uint8_t refuse = 0;
    uint8_t recordTime = 0;
    std::vector<int16_t> transitions;   // indices; each written as a pair {index, -1}
};

struct AgentSpec {
    int16_t initialState = 0;
    uint16_t animProcId = 0;
    int32_t partner = -1;   // index of another agent spec, -1 none
    std::vector<SCStateSpec> states;
    std::vector<SCTransitionSpec> transitions;
    std::vector<SCRequestSpec> requests;
};

// A move sequence's step and row (PlayerMoveStep, PlayerMoveRow).
struct MoveStepSpec {
    int16_t key = 0;
    int16_t animationId = 0;
    std::vector<int16_t> actions;
    float windowStart = 0.0f, windowEnd = 0.0f;
    int16_t directionCase = 26;
};
struct MoveRowSpec {
    uint32_t enabled = 1;
    std::vector<MoveStepSpec> steps;
    float healFraction = 0.0f;   // a healing sequence's share of the maximum health
};

struct PlayerDataSpec {
    // The engagement's and the player messages' tuning (PlayerObjectData
    // fields of the same names).
    struct Engage {
        float scoreWeight = 1.0f;
        float senseRange = 0.0f;
        int32_t senseBone = -1;
        float reach = 0.0f;
        int16_t waterBox[3] = {0, 0, 0};
        int32_t contactSound = 0;
        uint16_t grabCountdown = 0;
        AnimRequestRecord reactionAnimation{0, 0xFFFF};
    } engage;
    std::vector<AgentSpec> agents;
    std::vector<TuningData> tuning;
    int16_t buttonHoldThreshold = 0;
    int16_t waterDepthLimits[4] = {};   // the depth bands' lower limits
    int16_t markupStepSpeeds[4] = {};   // the markup traversal step's speeds a frame unit (PlayerObjectData's)
    // The ladder's rungs as the climber takes them (PlayerObjectData's
    // fields of the same names).
    struct Ladder {
        float rungSpacing = 0.0f;
        uint8_t reservedRungs = 0;
        float rungWallDistance = 0.0f;
        float ladderDistance = 0.0f;
        float rungBaseHeight = 0.0f;
    } ladder;
    std::vector<MoveRowSpec> moveRows;
    AnimRequestRecord fidgetAnimation{0, 0xFFFF};
    AnimRequestRecord grappleFireAnimation{0, 0xFFFF};
    std::vector<PlayerIdleEntry> idles;
    std::vector<PlayerIdleEntry> closeUpIdle;   // at most one
    float closeUpDistance = 0.0f;
    ScoreTuning scoreTuning{};          // the death penalty, relic power and popups
    // ---- The body block: its plain values (references are laid out from
    // the lists below) ----
    PlayerBodyData body{};
    std::vector<PlayerHealthBlock> health;   // at most one; none: no health component
    std::vector<PlayerMoveInputTuning> moveInputTuning;
    std::vector<PlayerHitVolume> hitVolumes;
    std::vector<PlayerStimulusDefinition> stimuli;
    // The death-effect block: the variant animation sets (none: no block).
    struct VariantSetSpec {
        int32_t id = 0;
        int32_t next = -1;
        std::vector<PlayerVariantPair> pairs;
    };
    std::vector<VariantSetSpec> variantSets;
    // The movement block's plain values (the pool unit table from the list).
    PlayerMovementData movement{};
    std::vector<PlayerPoolUnitRow> poolUnits;
    // The damage block: its plain values, the reaction table and the fall
    // heights of the attach kinds that have their own.
    PlayerDamageData damage{};
    std::vector<PlayerReactionEntry> reactions;
    struct AttachKindSpec {
        int32_t kind = 0;
        std::vector<PlayerFallThresholds> thresholds;   // at most one; none: the object's own
    };
    std::vector<AttachKindSpec> attachKinds;
    PlayerFallThresholds fallThresholds{};
    // The limb block: its plain values (the bone table, the rope markers)
    // and the lock definitions.
    PlayerLimbBlock limbs{};
    std::vector<PlayerLimbLockDefinition> lockDefinitions;
    // The edge probe's tuning (its rule list from edgeRules) and the markup
    // gathering's bands.
    PlayerEdgeProbeData edgeProbe{};
    std::vector<EdgeRule> edgeRules;
    PlayerMarkupGatherData markupGather{};
    // The attach tuning (the hands' offset from an attach point, the reaches
    // and times of the attach kinds), copied as it is.
    PlayerAttachTuning attachTuning{};
    // The jump block: its plain values, then the descriptors by id, each
    // with its attach offsets, its validators and its markup type filter
    // (laid out only when it has one).
    PlayerJumpData jump{};
    struct JumpDescriptorSpec {
        int32_t id = 0;
        JumpDescriptor descriptor{};
        std::vector<JumpAttachOffset> attachOffsets;
        bool hasTypeFilter = false;
        uint32_t typeFilterFlags = 0;
        std::vector<uint8_t> types;
        // The validators' rule set (laid out when it has rules or tags); the
        // rules are written without tag lists of their own.
        uint8_t validatorFlags = kJumpRuleSetActive;
        std::vector<JumpRule> validators;
        std::vector<uint32_t> validatorTags;
        // The cost terms, and the final rule set (laid out when it has rules).
        std::vector<JumpScoreTerm> terms;
        uint8_t finalFlags = kJumpRuleSetActive;
        std::vector<JumpRule> finalRules;
        // Destination entries: a markup type and an agent-0 state (-1: any)
        // and the validators (none laid out without rules). The pre-filter
        // (with the type filter above) takes its bits and entries from
        // prefilterBits/prefilterEntries; the tagging list is laid out when
        // hasDestinations is set.
        struct DestinationSpec {
            int32_t markupType = -1;
            int32_t state = -1;
            std::vector<JumpRule> validators;
        };
        std::vector<uint32_t> prefilterBits;
        std::vector<DestinationSpec> prefilterEntries;
        bool hasDestinations = false;
        uint32_t destinationFlags = 0;
        std::vector<uint8_t> destinationTypes;
        std::vector<uint32_t> destinationBits;
        std::vector<DestinationSpec> destinations;
    };
    std::vector<JumpDescriptorSpec> jumpDescriptors;
    // The gear tables: the ammunition-type rows, the starting base levels
    // (none: all 0) and the two default-gear records, each three id lists
    // (none laid out when all three are empty).
    std::vector<PlayerAmmoTypeRow> ammoTypes;
    std::vector<int32_t> ammoBaseLevels;   // 14 or none
    struct DefaultGearSpec {
        std::vector<uint16_t> lists[3];
    };
    DefaultGearSpec coopGear;
    DefaultGearSpec singleGear;
    // The content rows (at most 15): the columns, the two upgrade lists (an
    // empty list is null) and the level entries (none: null).
    struct ContentRowSpec {
        uint16_t columns = 0;
        std::vector<PlayerAmmoModifier> ammoUpgrade;
        std::vector<PlayerAmmoModifier> levelUpgrade;
        std::vector<PlayerContentLevelEntry> levelEntries;
    };
    std::vector<ContentRowSpec> contentRows;
    // The swim and breath block, the meter's tuning and the swimmer's proxy
    // preset (at most one; none: null).
    PlayerSwimData swim{};
    PlayerMeterTuning meterTuning{};
    std::vector<PhysicsProxyPreset> proxyPreset;
    // The death and revival values, the knock-down's proxy preset (at most
    // one; none: null), the revive marker, the boost entries and the landing
    // force on a ridden instance (factor, base, divisor).
    int32_t deathAnimEvent = 0;
    int32_t deathAnimInterval = 0;
    float deathTimeLimit = 0.0f;
    float reviveHealthFraction = 0.0f;
    float dodgeAimValue = 0.0f;
    // The player's operations (PlayerObjectData fields of the same names):
    // its weight, its feet {start, end, material bone}, the blocked-view
    // prompt's delay and ray heights, the aim layer's fade-in, the regained
    // amount's delay and duration, and the hit-reaction sets (each the
    // damage types it answers and its reaction location; the generic and
    // the directed set at most one each).
    float weight = 0.0f;
    float recoveryTime = 0.0f;
    int32_t firstFootBones[3] = {-1, -1, -1};
    int32_t secondFootBones[3] = {-1, -1, -1};
    float blockedViewDelay = 0.0f;
    float blockedViewHeights[2] = {};
    float aimLayerFadeIn = 0.0f;
    float regainDelay = 0.0f;
    float regainDuration = 0.0f;
    struct HitReactionSetSpec {
        std::vector<uint32_t> damageTypes;
        float location[3] = {};
    };
    std::vector<HitReactionSetSpec> hitReactionSets;
    std::vector<HitReactionSetSpec> genericHitReaction;
    std::vector<HitReactionSetSpec> directedHitReaction;
    std::vector<PhysicsProxyPreset> knockDownPreset;
    int32_t reviveMarkerObject = 0;
    std::vector<PlayerBoostEntry> boostEntries;
    float landingForce[3] = {};
    // Pushing, pulling and rolling engaged objects, and the melee target's
    // height bands.
    PlayerPushPullTuning pushPull{};
    float meleeHeightBands[3] = {};
    // The markup tuning by markup kind (a pair without an entry names a kind
    // with none), the jump defaults without an entry's own values and the
    // four landing values (general, markup types 1 and 22, two more).
    struct MarkupTuningSpec {
        int32_t kind = 0;
        std::vector<PlayerMarkupTuning> entry;   // at most one
    };
    std::vector<MarkupTuningSpec> markupTunings;
    float risingArrivalDefault = 0.0f;
    float minimumAirTimeDefault = 0.0f;
    int32_t landingValues[4] = {};
    // The targeting's tuning, copied as it is (PlayerObjectData 736-837).
    uint8_t mouseAim = 0, aimModeBone = 0, aimModePick = 0, markerSwitch = 0;
    uint8_t lockOnEnabled = 0;   // 0: the targeting aims freely
    float aimRange = 0.0f, minAimDistance = 0.0f, aimAssistDistance = 0.0f, aimAssistHeight = 0.0f;
    float reviveRange = 0.0f;
    float aimTimerTunings[2] = {};
    float aimTimeScale = 1.0f, aimEffectFrames = 0.0f, aimAttachDelay = 0.0f;
    int32_t aimAttachBone = 0;
    float markerFadeIn = 0.0f, markerFadeOut = 0.0f;
    uint8_t aimAssistOption = 0, aimAssistForced = 0;
    // The point lists: the eye height of their sight tests and each list's
    // definition (a list without one is never updated): its flags, its
    // group tests in rank order and its keep tests, each test its filter
    // rules and at most one ordering rule.
    float pointEyeHeight = 0.0f;
    struct PointTestSpec {
        std::vector<PointRule> rules;
        std::vector<PointRule> ranking;   // at most one
    };
    struct PointListSpec {
        int32_t list = 0;
        uint32_t flags = 0;
        std::vector<PointTestSpec> groups;
        std::vector<PointTestSpec> keeps;
    };
    std::vector<PointListSpec> pointLists;
    // The aim tuning, copied as it is (PlayerObjectData 2860-2919), the
    // turning animations of heading mode 12 (laid out as a null-terminated
    // reference list; none: no table), the smooth turn's two speeds and the
    // head look's tuning (at most one; none: null).
    int16_t aimPitchLimits[2] = {};
    float aimPitchSpeed = 0.0f, aimRecentreThreshold = 0.0f;
    int16_t aimFollowThreshold = 0;
    uint8_t aimFollowEnable = 0, aimInputMode = 0;
    float aimFollowFactor = 0.0f;
    int16_t aimTurnRates[kPlayerAimTurnRates] = {};
    int16_t aimHideThreshold = 0;
    float recoilKickScale = 0.0f, recoilKickCone = 0.0f, recoilDecay = 0.0f;
    uint8_t upperBodyBone = 0;
    std::vector<PlayerTurnAnimEntry> turnAnims;
    int16_t smoothTurnSpeeds[2] = {};
    std::vector<PlayerLookTuning> lookTuning;
    // The body regions' build-up and fade, copied as it is (2940-2971).
    PlayerRegionShadingTuning regionShading{};
    // The aim cone, charged actions, reticle and weapon aim tuning (its
    // exclusion reference is laid out from the list below).
    PlayerAimTuning aimTuning{};
    std::vector<PlayerAimExclusionGroup> aimExclusions;
    // Movement tuning blocks by kind: the kind-table offset (1556..1612) and
    // its block.
    std::vector<std::pair<int32_t, PlayerMarkupTuning>> markupKindTunings;
    // Movement tuning blocks by markup type: none or three (types 21, 22
    // and 23, written one after the other), and type 24's (at most one).
    std::vector<PlayerMarkupTuning> markupTypeTunings;
    std::vector<PlayerMarkupTuning> markupType24Tuning;
    // The rope swing's tuning record (at most one; none: null).
    std::vector<PlayerSwingTuning> swingTuning;
    // The slow-motion ability's screen effect (at most one; none: null).
    std::vector<PlayerSlowMotionTuning> slowMotion;
    // The melee combat slots' tuning (at most one; none: null) with its ring
    // rows (the record's count and reference are laid out from them).
    std::vector<PlayerCombatSlotTuning> combatSlotTuning;
    std::vector<PlayerSlotRingTuning> combatSlotRings;
    // The points score notices award by the scored object's family; empty:
    // no table.
    std::vector<PlayerScoreAwardRow> scoreAwards;
    // The markup clearance check's distances (at most one; none: null).
    std::vector<PlayerClearanceTuning> clearanceTuning;
    // The small slots' tuning of the first agent (at most one; none: null).
    std::vector<PlayerSlotActivityTuning> slotActivityTuning;
    // The markup validator's rules (an active set; none: no validator).
    std::vector<JumpRule> markupValidatorRules;
    // The markup lookahead's distances, copied into the record at their
    // offset (at most one; none: zeros).
    std::vector<PlayerLookaheadTuning> lookaheadTuning;
    // The object's 16-bit ground speed (656), which the facing's turns on the
    // spot also take as their rate (4096ths of a turn a frame).
    int16_t maxMoveSpeed = 0;
    // The weight of the foot speed's movement request (664).
    float steeringWeight = 0.0f;
    // The landing rules of kind tuning blocks, by the block's table offset
    // (as in markupKindTunings); the block's own rule reference and count
    // are written from them.
    std::vector<std::pair<int32_t, std::vector<JumpLandingRule>>> markupKindLandingRules;
    // The cameras' default settings ids (bytes 572-620; 0 none).
    struct CameraSettingsIds {
        int32_t combat = 0, anchored = 0, free = 0, objectDebug = 0, cheat = 0, vehicle = 0, scope = 0, game = 0,
                transition = 0;
    } cameraSettings;
    // The game camera's yaw force sets (byte 880), each with its forces.
    struct ForceSetSpec {
        CameraForceSetRecord set{};   // its force reference and count are written from `forces`
        std::vector<CameraForceRecord> forces;
    };
    std::vector<ForceSetSpec> cameraYawForceSets;
};

// Lays the record and everything it references out in `layout`; returns the
// record's offset.
uint32_t LayoutPlayerObjectData(SectionLayout& layout, const PlayerDataSpec& spec);
// Lays out the point-list definitions of the record at `recordAt`.
void LayoutPointLists(SectionLayout& layout, uint32_t recordAt, const PlayerDataSpec& spec);
// The demo player's point lists: list 0 in two groups, the points within
// 1000 first, then those within 45 degrees of the player's facing.
void AddDemoPointLists(PlayerDataSpec& spec);

// The demo player's data: agent 0 "hero_idle" (initial) goes to
// "demo_pressed" when action kDemoProbeAction is pressed (condition 22) on
// the ground while the player is alive (condition 124, case 0) and back when
// it is not held (condition 21); the jump button (action 54) is the hero's
// own (datagen/hero_states.h). Agent 1 follows
// agent 0 in its one state "demo_upper". "demo_pressed" holds the critical
// section (property 11) and plays at rate 1.5 (property 26); "hero_idle"
// clears the critical section. Its body: a health block of
// 100/100, no stick dead zone, a 45-degree slope limit, one move-input
// tuning record and no hit volumes. Its movement block: the model height
// spring (damping 1.0, 2 cycles a second, no asymmetry, limits +20/-20), a
// riding height of 10 and a position ring 15 samples deep. Its damage
// block: one reaction per kind 1-4 (damage types 1-4) and fall heights of
// 300, 600 and 900. Its limb block: two foot lock definitions (codes 48 and
// 49, target mode 10, enabled and active) and a bone table naming bone 0.
// Its edge probe: eight probes 50 out, a keep distance of 30, three wall
// heights, and three rules: a drop rule (more than 50 down), a wall rule
// (a wall within 80, keep distance 40) and a ledge rule (ground 100 to 250
// above the feet on a wall top); markup is gathered 50 to 300 above the
// feet within 400, from 20 behind them. Its one jump descriptor (id 0)
// reaches the wall's ledge; "demo_pressed" searches for it on entry.
// Entering "demo_pressed" also sends the player kDemoStateMessageId itself
// (activity 215). Held for kDemoTakeOffFrames, "demo_pressed" takes off:
// "demo_jump" (the velocity frame and the in-air process, activities 71 and
// 74) gives way after kDemoJumpFrames to "demo_air" (the same two), which
// lands back in "hero_idle" after kDemoAirFrames.
inline constexpr uint32_t kDemoStateMessageId = 600;
// The probe press: action 1, which the demo's binding table gives player
// button 0 ("button0" in VEMRA_INPUT).
inline constexpr int16_t kDemoProbeAction = 1;
inline constexpr int16_t kDemoTakeOffFrames = 45;
inline constexpr int16_t kDemoJumpFrames = 5;
inline constexpr int16_t kDemoAirFrames = 30;
// "hero_idle" plays request kDemoIdleBlendRequest of the player object (a
// type-27 blend of four direction tracks: back, left, right, forward) with
// blend parameters 58 and 59 fixed at these values.
inline constexpr uint16_t kDemoIdleBlendRequest = 0;
inline constexpr uint8_t kDemoIdleBlendType = 27;
inline constexpr float kDemoIdleBlendParameters[2] = {0.3f, 0.6f};
PlayerDataSpec DemoPlayerData();
// The hero's locomotion states follow (datagen/hero_states.h).

}  // namespace datagen
