// Writes enemy object data (ai/enemy_object_data.h): the record, its
// component sets with their components, damage ranges and hurt lists, and the
// attached-shape records, into one section layout.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ai/enemy_object_data.h"
#include "datagen/section_layout.h"

namespace datagen {

struct EnemyComponentSetSpec {
    uint32_t key = 0;
    int32_t selectFlags = 0;
    float healthBandMin = 0.0f;
    float healthBandMax = 0.0f;
    std::vector<EnemyDamageRange> damageRanges;
    uint8_t animEvent = kEnemyNoAnimEvent;
    uint32_t setFlags = 0;
    int32_t next = -1;   // index into EnemyDataSpec::sets of the fallback set, -1 none

    std::optional<EnemyWeaponComponent> weapon;
    // The health component: its definition (written as an object health
    // record without multipliers), nap threshold and kill-when-hit-asleep
    // flag.
    struct Health {
        ObjectHealthRecord definition{};
        float napThreshold = 0.0f;
        bool killWhenHitAsleep = false;
    };
    std::optional<Health> health;
    std::optional<EnemyHeadBoneComponent> headBone;
    std::optional<EnemyPhysicsProxyComponent> proxy;
    std::optional<EnemySpawnComponent> spawn;
    std::optional<EnemyMovementComponent> movement;
    std::optional<uint32_t> partMask;
    // The death data (slot kEnemySlotDeath) with its animation table;
    // `animCount` replaces the written count when set.
    struct Death {
        EnemyDeathDataComponent component{};
        std::vector<EnemyDeathAnimEntry> anims;
        std::optional<int32_t> animCount;
        // The regeneration entries (`regenerationCount` replaces the written
        // count when set) and the lying and rising proxies.
        std::vector<EnemyRegenerationEntry> regenerations;
        std::optional<int32_t> regenerationCount;
        std::optional<EnemyProxyData> lyingProxy;
        std::optional<EnemyProxyData> risingProxy;
    };
    std::optional<Death> death;
    // The idle animations: the record with its weighted entries written right
    // after it; `count` replaces the written count when set (a list that
    // claims more entries than it holds).
    struct IdleAnims {
        EnemyIdleAnimRecord record{};
        std::vector<EnemyWeightedAnimEntry> entries;
        std::optional<uint32_t> count;
    };
    std::optional<IdleAnims> idleAnims;
    std::optional<EnemyPostureRecord> posture;
    // The patrol tuning with its default movement definition and that
    // definition's animation set (written after it); the weighted animation
    // list when given. The tuning's references are filled by the writer.
    // A jump entry of a movement definition's table, with its landing
    // animation and alternate (a landing record written for it when either
    // is set; its reference filled by the writer).
    struct JumpEntrySpec {
        JumpEntry entry{};
        AnimRef landing{0, kAnimRefNone};
        AnimRef landingAlternate{0, kAnimRefNone};
    };
    struct Patrol {
        PatrolTuning tuning{};
        EnemyMoveDef moveDef{};
        MoveAnimSet animSet{};
        // The definition's jump table, written right after it (its count
        // set from the list).
        std::vector<JumpEntrySpec> jumpEntries;
        // The definition's corner record: its four corner definitions in the
        // order of kEnemyCornerDefinitionOffsets (each with its landing
        // record when one is set) and its jump word.
        struct Corners {
            JumpEntrySpec definitions[4];
            int32_t jumped = 0;
        };
        std::optional<Corners> corners;
        std::vector<EnemyWeightedAnimEntry> animList;
        // The attack records of kind-2 and kind-3 waypoints: indices into
        // EnemyDataSpec::attacks, -1 none.
        int32_t attackKind2 = -1;
        int32_t attackKind3 = -1;
    };
    std::optional<Patrol> patrol;
    // The animation instructions' keyed tables; `tableCount` replaces the
    // written count of each when set (a table that claims more than it holds).
    std::vector<EnemySpawnChildEntry> spawnChildren;
    struct HitVolumes {
        int32_t key = 0;
        std::vector<ObjectAttackVolumeRecord> volumes;
        std::optional<uint32_t> volumeCount;   // replaces the written count when set
    };
    std::vector<HitVolumes> hitVolumes;
    std::vector<EnemyLaunchEntry> launches;
    std::optional<uint32_t> tableCount;
    // The reaction to announced attacks, with the parameters used after a
    // guard break when given.
    struct Reaction {
        EnemyReactionParams params{};
        std::optional<EnemyReactionParams> alternative;
    };
    std::optional<Reaction> reaction;
    // The threat reaction with its dodge entries by attack kind and its
    // sidestep (the component's own count and references are replaced).
    struct ThreatReaction {
        EnemyThreatReactionComponent component{};
        std::vector<EnemyAttackKindReaction> attackKinds;
        std::optional<EnemySidestepComponent> sidestep;
    };
    std::optional<ThreatReaction> threatReaction;
    // The hit reactions: each entry with the bone groups it answers; the
    // counts of the lists and tables are those of the vectors unless
    // `boneTableCount` or an entry's `groupCount` claims another.
    // An entry's animations start unset; its items follow it.
    static EnemyHitReactionEntry BlankHitEntry() {
        EnemyHitReactionEntry e{};
        e.front = e.back = e.sideA = e.sideB = e.anim = AnimRef{0, kAnimRefNone};
        return e;
    }
    struct HitReactionEntry {
        EnemyHitReactionEntry entry = BlankHitEntry();
        std::vector<uint8_t> boneGroups;
        std::optional<uint32_t> groupCount;
        std::vector<EnemyHitReactionItem> items;
        std::optional<uint32_t> itemCount;
    };
    // The record's own animations and tuning (its lists and references are
    // replaced), every animation unset to start with.
    static EnemyHitReactionDef BlankHitRecord() {
        EnemyHitReactionDef r{};
        r.fallbackFront = r.fallbackBack = r.waitAnim = r.stunAnim = r.adrenalineAnim = AnimRef{0, kAnimRefNone};
        r.stunPercent = 100.0f;
        r.stunTurnRate = 12.0f;
        return r;
    }
    struct HitReactions {
        EnemyHitReactionDef header = BlankHitRecord();
        HitReactionEntry defaultEntry;
        std::vector<HitReactionEntry> boneSpecific;
        std::vector<HitReactionEntry> generic;
        float ambushDistance = 0.0f;
        float ambushDuration = 0.0f;
        std::vector<uint8_t> boneTable;
        std::optional<uint32_t> boneTableCount;
        float ragdollTiltLimit = 0.0f;
        uint8_t ragdollBlocked = 0;
        std::vector<EnemyLaunchGravity> gravities;   // at most four are written
        // The damage modifier table the record names, its entries after it
        // (its count is theirs).
        std::optional<EnemyDamageModifierTable> damageModifiers;
        std::vector<EnemyDamageModifierEntry> damageModifierEntries;
    };
    std::optional<HitReactions> hitReactions;
    // A hit filter; the enemy's own may name a flee tuning with its flee
    // definition (the tuning's references are filled by the writer).
    struct HitFilter {
        bool allowList = false;
        std::vector<int32_t> keys;
        std::optional<EnemyFleeTuning> flee;
        std::optional<EnemyMoveDef> fleeMoveDef;
    };
    std::optional<HitFilter> hitFilter;
    // The attack lists: indices into EnemyDataSpec::attacks (-1 a null
    // entry); an empty list is not written.
    std::vector<int32_t> meleeAttacks;
    std::vector<int32_t> secondMeleeAttacks;
    struct RangedAttacks {
        std::vector<int32_t> attacks;
        uint8_t needsClearShot = 0;
        uint8_t needsReactionDelay = 0;
    };
    std::optional<RangedAttacks> rangedAttacks;
    // The close-combat timing: the delay after message 201, the entry record
    // and the two idle sets (close, ranged), each idle record written as the
    // idle animations are.
    struct CombatIdleSet {
        float tauntDistance = 0.0f;
        std::optional<IdleAnims> taunt;
        std::optional<IdleAnims> waitTargetSlot;
        std::optional<IdleAnims> waitAttackSlot;
        std::optional<IdleAnims> defaultIdle;
    };
    // `closeIn` gives the closing-in fields after the idle sets (its
    // definition reference filled from `closeMoveDef`).
    struct CloseCombat {
        EnemyDelayRange delay{};
        std::optional<EnemyCloseCombatEntry> entry;
        std::optional<CombatIdleSet> idleSets[2];
        EnemyCloseCombatTiming closeIn{};
        std::optional<EnemyMoveDef> closeMoveDef;
    };
    std::optional<CloseCombat> closeCombat;
    // The reload animation.
    std::optional<AnimRef> reload;
    // The investigate tuning with its walk definition and that definition's
    // animation set (written after it) and the hit filter used while
    // investigating when given; no first definition or sense parameters. The
    // tuning's references are filled by the writer.
    struct Investigate {
        EnemyInvestigateTuning tuning{};
        EnemyMoveDef walkDef{};
        MoveAnimSet animSet{};
        std::vector<JumpEntrySpec> jumpEntries;
        std::optional<HitFilter> hitFilter;
    };
    std::optional<Investigate> investigate;
    // The cover-and-flank component with its flank and cover movement
    // definitions (each with an empty animation set) and its cover and
    // at-cover data when given; the component's references are filled by
    // the writer.
    struct CoverFlank {
        EnemyCoverFlankComponent component{};
        std::optional<EnemyMoveDef> flankMoveDef;
        std::optional<EnemyMoveDef> coverMoveDef;
        std::optional<EnemyCoverData> coverData;
        std::optional<EnemyAtCoverData> atCoverData;
        // The move-by definition and the passing attacks (indices into
        // EnemyDataSpec::attacks, -1 none).
        std::optional<EnemyMoveDef> moveByMoveDef;
        int32_t moveByFrontAttack = -1;
        int32_t moveByBackAttack = -1;
    };
    std::optional<CoverFlank> coverFlank;
    // The behaviour movement tuning with the definitions it names (each with
    // an empty animation set; its references filled by the writer).
    struct BehaviorMove {
        EnemyBehaviorMoveTuning tuning{};
        std::optional<EnemyMoveDef> circleDef;
        std::optional<EnemyMoveDef> combatDef;
        std::optional<EnemyMoveDef> nonCombatDef;
        std::optional<EnemyMoveDef> backAwayDef;
        std::optional<EnemyMoveDef> fireDef;
    };
    std::optional<BehaviorMove> behaviorMove;
    // Components of other slots, by slot offset, written as given.
    std::map<uint32_t, std::vector<uint8_t>> otherSlots;
    // Hurt shapes taking damage while the set is current: indices into
    // EnemyDataSpec::hurtShapes.
    std::vector<int32_t> hurtList;
};

// An attack definition with its volume lists and follow-ups (indices into
// EnemyDataSpec::attacks, -1 none); a count given replaces the written count
// of its list (a list that claims more than it holds). The definition's own
// references are filled by the writer.
struct EnemyAttackSpec {
    EnemyAttackDef definition{};
    std::vector<int32_t> primitives;
    std::vector<int32_t> geometries;
    std::optional<uint32_t> primitiveCount;
    std::optional<uint32_t> geometryCount;
    int32_t rangedFollowUps[2] = {-1, -1};
    int32_t meleeFollowUp = -1;
};

// A definition that deals `amount` of `damageType` once per contact, with
// no follow-ups, volumes, cooldowns or arc limits of its own beyond those
// given, its animations none.
EnemyAttackDef MakeEnemyAttackDef(int32_t kind, float amount, int32_t damageType, const AttackArc& arc);

struct EnemyDataSpec {
    uint32_t magic = kEnemyObjectDataMagic;
    uint32_t query215 = 0;
    int8_t treeKind = 0;
    int16_t tacticalSearchRadius = 0;
    uint16_t variantObjectId = 0;
    uint16_t keepAnimFlag200Clear = 0;
    int16_t combatStartDelay = 0;
    int16_t groundReachAbove = 0;
    int16_t groundReachBelow = 0;
    int16_t groundReachBelowOnObject = 0;
    // How far ahead of the enemy the route follower lays its carrot.
    float routeLookAhead = 0.0f;
    float landingProbeUp = 0.0f;
    float landingProbeDown = 0.0f;
    uint16_t barkTableId = 0;
    int16_t onScreenBone = 0;
    float onScreenFactor = 0.0f;
    float fallSafetyRadius = 0.0f;
    // The navigation settings (how near a route must end to its goal).
    std::optional<EnemyNavSettings> navSettings;
    // Every set written, in order; the set array names them by `array`
    // (indices into sets, -1 a null entry), all of them in order when empty.
    std::vector<EnemyComponentSetSpec> sets;
    std::vector<int32_t> array;
    int32_t defaultSet = 0;   // index into sets, -1 none
    // Written when the count is left unset: the array's length.
    std::optional<uint8_t> setCount;
    std::vector<EnemyAttachedShapeRecord> hurtShapes;
    std::vector<EnemyAttachedShapeRecord> hitShapes;
    // Attack definitions written with the data (the patrol tunings name them).
    std::vector<EnemyAttackSpec> attacks;
};

// Lays out the record and everything it names; returns the record's offset.
uint32_t LayoutEnemyObjectData(SectionLayout& layout, const EnemyDataSpec& spec);

}  // namespace datagen
