// Seeds of the enemy-data target: the demo enemy's data, and data with a set
// reached only through a next link, a null array entry, damage ranges, a hurt
// list over hurt and hit shapes, a health definition, the nap behaviour's
// sense parameters, idle animations and a posture record, and data with
// reaction parameters, hit reactions and a hit filter, data whose patrol
// names a melee and a ranged attack that follow up each other, and data with
// attack timing and an aim table, and a patrol whose movement definition has
// corner definitions.
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "datagen/demo_enemy.h"
#include "datagen/enemy_data_writer.h"
#include "seeds/seed_registry.h"

namespace {
fuzzseeds::Bytes Encode(const datagen::EnemyDataSpec& spec) {
    datagen::SectionLayout layout;
    datagen::LayoutEnemyObjectData(layout, spec);
    return objectdef_fuzz::Encode(layout.Section(0, 0));
}
}  // namespace

VEMRA_FUZZ_SEEDS(enemydata) {
    seeds.Input("demo", Encode(datagen::DemoEnemyData()));
    datagen::EnemyDataSpec placed = datagen::DemoEnemyData();
    placed.sets[0].hitReactions = datagen::DemoEnemyStateData();
    seeds.Input("placed", Encode(placed));
    datagen::EnemyDataSpec full = datagen::DemoEnemyData();
    EnemyAttachedShapeRecord shape{};
    shape.radius = 20.0f;
    shape.enabled = 1;
    full.hurtShapes = {shape, shape};
    full.hitShapes = {shape};
    datagen::EnemyComponentSetSpec hit;
    hit.key = 7;
    hit.setFlags = kEnemySetNeedsDamage;
    hit.damageRanges = {EnemyDamageRange{10.0f, 50.0f, 3}};
    hit.hurtList = {1, 0};
    hit.next = 1;
    hit.otherSlots[kEnemySlotNapBehavior] = std::vector<uint8_t>(8, 0);
    datagen::EnemyComponentSetSpec::IdleAnims idle;
    idle.entries = {EnemyWeightedAnimEntry{{1, 0}, 2, 3, 1, 1, {}}, EnemyWeightedAnimEntry{{1, 1}, 5, 0, 0, 0, {}}};
    hit.idleAnims = idle;
    hit.posture = EnemyPostureRecord{{1, 0}, 0, {1, 1}};
    full.sets.push_back(hit);
    full.array = {0, -1, 2};
    seeds.Input("chains", Encode(full));
    datagen::EnemyDataSpec reacting = datagen::DemoEnemyData();
    datagen::EnemyComponentSetSpec::Reaction reaction;
    reaction.params.evadeSize = 40;
    reaction.alternative = reaction.params;
    reacting.sets[0].reaction = reaction;
    datagen::EnemyComponentSetSpec::HitReactions hits;
    datagen::EnemyComponentSetSpec::HitReactionEntry front;
    front.entry.farAngle = 90.0f;
    front.boneGroups = {1, 2};
    hits.boneSpecific = {front};
    hits.generic = {datagen::EnemyComponentSetSpec::HitReactionEntry{}};
    hits.boneTable = {0, 1, 2, 255};
    hits.gravities = {EnemyLaunchGravity{3, 2.0f}};
    reacting.sets[0].hitReactions = hits;
    reacting.sets[0].hitFilter = datagen::EnemyComponentSetSpec::HitFilter{true, {3, 7}};
    seeds.Input("reactions", Encode(reacting));
    datagen::EnemyDataSpec attacking = datagen::DemoEnemyData();
    datagen::EnemyAttackSpec melee;
    melee.definition = datagen::MakeEnemyAttackDef(kAttackKindMelee, 10.0f, 3, AttackArc{0, 300, 200, -200, -60, 60});
    melee.primitives = {1, 2};
    melee.geometries = {0};
    melee.rangedFollowUps[0] = 1;
    datagen::EnemyAttackSpec ranged;
    ranged.definition = datagen::MakeEnemyAttackDef(kAttackKindRanged, 4.0f, 5, AttackArc{0, 3000, 400, -400, -30, 30});
    ranged.meleeFollowUp = 0;
    attacking.attacks = {melee, ranged};
    if (attacking.sets[0].patrol) {
        attacking.sets[0].patrol->attackKind2 = 1;
        attacking.sets[0].patrol->attackKind3 = 0;
    }
    seeds.Input("attacks", Encode(attacking));
    // Attack timing and an aim table with two entries after its record.
    datagen::EnemyDataSpec aiming = datagen::DemoEnemyData();
    const EnemyAttackTiming timing{30.0f, 90.0f, 120.0f, 0.5f, 40.0f};
    const auto* t = reinterpret_cast<const uint8_t*>(&timing);
    aiming.sets[0].otherSlots[kEnemySlotAttackTiming] = std::vector<uint8_t>(t, t + sizeof timing);
    const EnemyAimTable table{1, 3, 2};
    const EnemyAimTableEntry entries[2] = {{9, 0, 0}, {12, 1, 4}};
    std::vector<uint8_t> aimBytes(reinterpret_cast<const uint8_t*>(&table),
                                  reinterpret_cast<const uint8_t*>(&table) + sizeof table);
    aimBytes.insert(aimBytes.end(), reinterpret_cast<const uint8_t*>(entries),
                    reinterpret_cast<const uint8_t*>(entries) + sizeof entries);
    aiming.sets[0].otherSlots[kEnemySlotAimTable] = aimBytes;
    seeds.Input("aiming", Encode(aiming));
    datagen::EnemyDataSpec covering = aiming;
    datagen::EnemyComponentSetSpec::CoverFlank cover;
    cover.flankMoveDef = EnemyMoveDef{};
    cover.coverMoveDef = EnemyMoveDef{};
    cover.coverData = EnemyCoverData{};
    cover.atCoverData = EnemyAtCoverData{};
    covering.sets[0].coverFlank = cover;
    seeds.Input("covering", Encode(covering));
    // The patrol's movement definition with a corner record whose walked
    // and jumped definitions have landing records.
    datagen::EnemyDataSpec cornering = datagen::DemoEnemyData();
    if (cornering.sets[0].patrol) {
        datagen::EnemyComponentSetSpec::Patrol::Corners corners;
        for (auto& d : corners.definitions) {
            d.entry.flight = AnimRef{1, 0};
            d.landing = AnimRef{1, 1};
        }
        corners.jumped = 1;
        cornering.sets[0].patrol->corners = corners;
        seeds.Input("cornering", Encode(cornering));
    }
    // Move-bys, closing in, the guard-zone return and fleeing: their
    // definitions, attacks and flee tuning.
    datagen::EnemyDataSpec moving = attacking;
    datagen::EnemyComponentSetSpec::CoverFlank moveBy = cover;
    moveBy.moveByMoveDef = EnemyMoveDef{};
    moveBy.moveByFrontAttack = 0;
    moveBy.moveByBackAttack = 1;
    moving.sets[0].coverFlank = moveBy;
    datagen::EnemyComponentSetSpec::BehaviorMove behaviorMove;
    behaviorMove.circleDef = behaviorMove.combatDef = behaviorMove.nonCombatDef = behaviorMove.backAwayDef =
        EnemyMoveDef{};
    moving.sets[0].behaviorMove = behaviorMove;
    datagen::EnemyComponentSetSpec::CloseCombat close;
    close.closeMoveDef = EnemyMoveDef{};
    moving.sets[0].closeCombat = close;
    datagen::EnemyComponentSetSpec::HitFilter filter;
    filter.keys = {3};
    filter.flee = EnemyFleeTuning{};
    filter.fleeMoveDef = EnemyMoveDef{};
    moving.sets[0].hitFilter = filter;
    seeds.Input("moving", Encode(moving));
    seeds.Word32("magic", kEnemyObjectDataMagic);
    seeds.Word32("set-size", sizeof(EnemyComponentSet));
}
