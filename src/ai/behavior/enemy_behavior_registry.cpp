/*
 * Keeps the table from which behaviour nodes are built and destroyed: a name or type id leads to
 * an entry with the class's size, factory and destroy function. One static registrar per class
 * fills its entry and inserts it during static initialisation, so the table is complete only once
 * that has finished. Ids come from the sorted names and shift as names are added. The entries are
 * linked into the registry, not copied, and lookups cast them back to their full type. Destroying
 * a tree uses the same ids to reach the destroy functions.
 */
#include "ai/behavior/enemy_behavior_registry.h"

#include <new>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_crouch.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_from_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_dive_to_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_idle.h"
#include "ai/behavior/enemy_behavior_at_cover_step_into_cover.h"
#include "ai/behavior/enemy_behavior_at_cover_step_out_of_cover.h"
#include "ai/behavior/enemy_behavior_attack.h"
#include "ai/behavior/enemy_behavior_circle.h"
#include "ai/behavior/enemy_behavior_close.h"
#include "ai/behavior/enemy_behavior_close_combat.h"
#include "ai/behavior/enemy_behavior_combat.h"
#include "ai/behavior/enemy_behavior_cover.h"
#include "ai/behavior/enemy_behavior_death.h"
#include "ai/behavior/enemy_behavior_despawn.h"
#include "ai/behavior/enemy_behavior_flank.h"
#include "ai/behavior/enemy_behavior_flee.h"
#include "ai/behavior/enemy_behavior_forced_patrol.h"
#include "ai/behavior/enemy_behavior_idle.h"
#include "ai/behavior/enemy_behavior_idle_parent.h"
#include "ai/behavior/enemy_behavior_investigate.h"
#include "ai/behavior/enemy_behavior_investigate_end.h"
#include "ai/behavior/enemy_behavior_investigate_move.h"
#include "ai/behavior/enemy_behavior_investigate_start.h"
#include "ai/behavior/enemy_behavior_jump.h"
#include "ai/behavior/enemy_behavior_jump_turn.h"
#include "ai/behavior/enemy_behavior_melee.h"
#include "ai/behavior/enemy_behavior_melee_zombie.h"
#include "ai/behavior/enemy_behavior_move_away.h"
#include "ai/behavior/enemy_behavior_move_by.h"
#include "ai/behavior/enemy_behavior_move_by_combat.h"
#include "ai/behavior/enemy_behavior_move_by_idle.h"
#include "ai/behavior/enemy_behavior_move_by_melee.h"
#include "ai/behavior/enemy_behavior_move_to_guard_zone.h"
#include "ai/behavior/enemy_behavior_nap.h"
#include "ai/behavior/enemy_behavior_nap_nap.h"
#include "ai/behavior/enemy_behavior_nap_wake.h"
#include "ai/behavior/enemy_behavior_non_combat.h"
#include "ai/behavior/enemy_behavior_panic_dive.h"
#include "ai/behavior/enemy_behavior_panic_run.h"
#include "ai/behavior/enemy_behavior_patrol.h"
#include "ai/behavior/enemy_behavior_patrol_anim.h"
#include "ai/behavior/enemy_behavior_patrol_attack.h"
#include "ai/behavior/enemy_behavior_patrol_move.h"
#include "ai/behavior/enemy_behavior_puppet.h"
#include "ai/behavior/enemy_behavior_ranged_combat.h"
#include "ai/behavior/enemy_behavior_react.h"
#include "ai/behavior/enemy_behavior_react_grenade_attach.h"
#include "ai/behavior/enemy_behavior_react_to_fire.h"
#include "ai/behavior/enemy_behavior_react_to_player_death.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_react.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_turn.h"
#include "ai/behavior/enemy_behavior_reload.h"
#include "ai/behavior/enemy_behavior_search.h"
#include "ai/behavior/enemy_behavior_search_idle.h"
#include "ai/behavior/enemy_behavior_search_start.h"
#include "ai/behavior/enemy_behavior_search_to_last_known_pos.h"
#include "ai/behavior/enemy_behavior_search_to_possible_pos.h"
#include "ai/behavior/enemy_behavior_sidestep.h"
#include "ai/behavior/enemy_behavior_spawn.h"
#include "ai/behavior/enemy_behavior_stand.h"
#include "ai/behavior/enemy_behavior_stunned.h"
#include "ai/behavior/enemy_behavior_survival.h"

namespace {

// Builds the node in memory the caller supplies, which must hold arenaSize bytes and be aligned
// for the class. Placement new on a null address is undefined, so a null address gives a null node
// instead.
template <class Behavior>
EnemyBehavior* ConstructBehavior(void* address) {
    return address != nullptr ? ::new (address) Behavior() : nullptr;
}

// The nodes of every class but one hold nothing to release.
void DestroyNothing(EnemyBehavior*) {}

// Registers its behaviour class when the program starts.
template <class Behavior>
struct EnemyBehaviorRegistrar {
    // The name pointer is stored as it is, so it must point at text that lasts, such as the
    // literals below. A class whose nodes hold resources has to pass its own destroy function,
    // since the default releases nothing.
    explicit EnemyBehaviorRegistrar(const char* name, void (*destroy)(EnemyBehavior*) = &DestroyNothing) {
        entry.name = name;
        // Taken from the class itself, so adding a field enlarges its arena share with no number
        // to update. An object of 100 bytes takes 112.
        entry.arenaSize = BehaviorArenaSize<Behavior>();
        entry.construct = &ConstructBehavior<Behavior>;
        entry.destroy = destroy;
        // The address of the class's id is stored, not its value, because the number is not
        // settled while other registrars are still to run.
        entry.typeIdStatic = &Behavior::s_typeId;
        // Comes last, since the entry can be found as soon as it is inserted and must be complete
        // by then.
        RegisterBehaviorType(&entry);
    }
    // The registry links to this very object, so a registrar needs static storage; a temporary one
    // would leave a dead link in the name tree.
    EnemyBehaviorRegistration entry;
};

// The id follows the name's byte order, not the place in this list, but the list is kept in that
// order too, so counting from 0 gives the id: AtCover is 0, Puppet 44. A new class needs its
// include, a line here with a unique name, and a higher kBehaviorClassCount.
const EnemyBehaviorRegistrar<EnemyBehavior_AtCover> s_registerAtCover("AtCover");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverCrouch> s_registerAtCoverCrouch("AtCoverCrouch");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverDiveFromCover> s_registerAtCoverDiveFromCover("AtCoverDiveFromCover");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverDiveToCover> s_registerAtCoverDiveToCover("AtCoverDiveToCover");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverIdle> s_registerAtCoverIdle("AtCoverIdle");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverStepIntoCover> s_registerAtCoverStepIntoCover("AtCoverStepIntoCover");
const EnemyBehaviorRegistrar<EnemyBehavior_AtCoverStepOutOfCover> s_registerAtCoverStepOutOfCover("AtCoverStepOutOfCover");
const EnemyBehaviorRegistrar<EnemyBehavior_Attack> s_registerAttack("Attack");
const EnemyBehaviorRegistrar<EnemyBehavior_Circle> s_registerCircle("Circle");
const EnemyBehaviorRegistrar<EnemyBehavior_Close> s_registerClose("Close");
const EnemyBehaviorRegistrar<EnemyBehavior_CloseCombat> s_registerCloseCombat("CloseCombat");
const EnemyBehaviorRegistrar<EnemyBehavior_Combat> s_registerCombat("Combat");
const EnemyBehaviorRegistrar<EnemyBehavior_Cover> s_registerCover("Cover");
const EnemyBehaviorRegistrar<EnemyBehavior_Death> s_registerDeath("Death");
const EnemyBehaviorRegistrar<EnemyBehavior_Despawn> s_registerDespawn("Despawn");
const EnemyBehaviorRegistrar<EnemyBehavior_Flank> s_registerFlank("Flank");
const EnemyBehaviorRegistrar<EnemyBehavior_Flee> s_registerFlee("Flee");
const EnemyBehaviorRegistrar<EnemyBehavior_ForcedPatrol> s_registerForcedPatrol("ForcedPatrol");
const EnemyBehaviorRegistrar<EnemyBehavior_Idle> s_registerIdle("Idle");
const EnemyBehaviorRegistrar<EnemyBehavior_IdleParent> s_registerIdleParent("IdleParent");
const EnemyBehaviorRegistrar<EnemyBehavior_Investigate> s_registerInvestigate("Investigate");
const EnemyBehaviorRegistrar<EnemyBehavior_InvestigateEnd> s_registerInvestigateEnd("InvestigateEnd");
const EnemyBehaviorRegistrar<EnemyBehavior_InvestigateMove> s_registerInvestigateMove("InvestigateMove");
const EnemyBehaviorRegistrar<EnemyBehavior_InvestigateStart> s_registerInvestigateStart("InvestigateStart");
const EnemyBehaviorRegistrar<EnemyBehavior_Jump> s_registerJump("Jump");
const EnemyBehaviorRegistrar<EnemyBehavior_Jump_Turn> s_registerJumpTurn("Jump_Turn");
const EnemyBehaviorRegistrar<EnemyBehavior_Melee> s_registerMelee("Melee");
const EnemyBehaviorRegistrar<EnemyBehavior_MeleeZombie> s_registerMeleeZombie("MeleeZombie");
const EnemyBehaviorRegistrar<EnemyBehavior_MoveAway> s_registerMoveAway("MoveAway");
const EnemyBehaviorRegistrar<EnemyBehavior_MoveBy> s_registerMoveBy("MoveBy");
const EnemyBehaviorRegistrar<EnemyBehavior_MoveByCombat> s_registerMoveByCombat("MoveByCombat");
const EnemyBehaviorRegistrar<EnemyBehavior_MoveByIdle> s_registerMoveByIdle("MoveByIdle");
const EnemyBehaviorRegistrar<EnemyBehavior_MoveByMelee> s_registerMoveByMelee("MoveByMelee");
// The one class here with a destroy function of its own. DestroyBehaviorNode calls it after the
// node's children have been destroyed, so it must not reach into them.
const EnemyBehaviorRegistrar<EnemyBehavior_MoveToGuardZone> s_registerMoveToGuardZone("MoveToGuardZone",
                                                                          &EnemyBehavior_MoveToGuardZone::Destroy);
const EnemyBehaviorRegistrar<EnemyBehavior_Nap> s_registerNap("Nap");
const EnemyBehaviorRegistrar<EnemyBehavior_Nap_Nap> s_registerNapNap("Nap_Nap");
const EnemyBehaviorRegistrar<EnemyBehavior_Nap_Wake> s_registerNapWake("Nap_Wake");
const EnemyBehaviorRegistrar<EnemyBehavior_NonCombat> s_registerNonCombat("NonCombat");
const EnemyBehaviorRegistrar<EnemyBehavior_PanicDive> s_registerPanicDive("PanicDive");
const EnemyBehaviorRegistrar<EnemyBehavior_PanicRun> s_registerPanicRun("PanicRun");
const EnemyBehaviorRegistrar<EnemyBehavior_Patrol> s_registerPatrol("Patrol");
const EnemyBehaviorRegistrar<EnemyBehavior_PatrolAnim> s_registerPatrolAnim("PatrolAnim");
const EnemyBehaviorRegistrar<EnemyBehavior_PatrolAttack> s_registerPatrolAttack("PatrolAttack");
const EnemyBehaviorRegistrar<EnemyBehavior_PatrolMove> s_registerPatrolMove("PatrolMove");
// A new name sorting between Puppet (44) and RangedCombat (45) would take 45 and push RangedCombat
// and all later names up by one, so code must not rely on fixed numbers.
const EnemyBehaviorRegistrar<EnemyBehavior_Puppet> s_registerPuppet("Puppet");
const EnemyBehaviorRegistrar<EnemyBehavior_RangedCombat> s_registerRangedCombat("RangedCombat");
const EnemyBehaviorRegistrar<EnemyBehavior_React> s_registerReact("React");
const EnemyBehaviorRegistrar<EnemyBehavior_ReactGrenadeAttach> s_registerReactGrenadeAttach("ReactGrenadeAttach");
const EnemyBehaviorRegistrar<EnemyBehavior_ReactToFire> s_registerReactToFire("ReactToFire");
// Being a parent or child plays no part in the numbering: this class and the two below get 49, 50
// and 51 because a shorter name sorts before its extensions, and R before T.
const EnemyBehaviorRegistrar<EnemyBehavior_ReactToPlayerDeath> s_registerReactToPlayerDeath("ReactToPlayerDeath");
const EnemyBehaviorRegistrar<EnemyBehavior_ReactToPlayerDeath_React> s_registerReactToPlayerDeathReact("ReactToPlayerDeath_React");
const EnemyBehaviorRegistrar<EnemyBehavior_ReactToPlayerDeath_Turn> s_registerReactToPlayerDeathTurn("ReactToPlayerDeath_Turn");
const EnemyBehaviorRegistrar<EnemyBehavior_Reload> s_registerReload("Reload");
const EnemyBehaviorRegistrar<EnemyBehavior_Search> s_registerSearch("Search");
const EnemyBehaviorRegistrar<EnemyBehavior_SearchIdle> s_registerSearchIdle("SearchIdle");
const EnemyBehaviorRegistrar<EnemyBehavior_SearchStart> s_registerSearchStart("SearchStart");
const EnemyBehaviorRegistrar<EnemyBehavior_SearchToLastKnownPos> s_registerSearchToLastKnownPos("SearchToLastKnownPos");
const EnemyBehaviorRegistrar<EnemyBehavior_SearchToPossiblePos> s_registerSearchToPossiblePos("SearchToPossiblePos");
const EnemyBehaviorRegistrar<EnemyBehavior_Sidestep> s_registerSidestep("Sidestep");
const EnemyBehaviorRegistrar<EnemyBehavior_Spawn> s_registerSpawn("Spawn");
const EnemyBehaviorRegistrar<EnemyBehavior_Stand> s_registerStand("Stand");
const EnemyBehaviorRegistrar<EnemyBehavior_Stunned> s_registerStunned("Stunned");
const EnemyBehaviorRegistrar<EnemyBehavior_Survival> s_registerSurvival("Survival");

}  // namespace

NameRegistry& EnemyBehaviorRegistry() {
    // Constant-initialised: registrars in any order find it ready.
    static NameRegistry registry;
    return registry;
}

// The entry must stay alive, with its name unchanged, while the registry is in use. An insertion
// can move names already there, so an id read before the last one may be out of date.
void RegisterBehaviorType(EnemyBehaviorRegistration* entry) { EnemyBehaviorRegistry().Insert(entry); }

// The cast down holds because entries come in through RegisterBehaviorType. Inserting a plain
// NameRegistryNode directly would break this lookup and the one by id.
EnemyBehaviorRegistration* FindBehaviorType(const char* name) {
    return static_cast<EnemyBehaviorRegistration*>(EnemyBehaviorRegistry().Find(name));
}

EnemyBehaviorRegistration* FindBehaviorTypeById(int32_t typeId) {
    return static_cast<EnemyBehaviorRegistration*>(EnemyBehaviorRegistry().FindByIndex(typeId));
}

// The result is not null in any case and belongs to the registry or is a literal, so callers can
// print it directly and must not free it.
const char* EnemyBehaviorName(const EnemyBehavior* node) {
    if (node == nullptr) return "(none)";
    const EnemyBehaviorRegistration* entry = FindBehaviorTypeById(node->GetTypeId());
    return entry != nullptr ? entry->name : "?";
}

// Recursion goes as deep as the tree. If the first of two children has a child of its own, that
// grandchild goes first, then the first child, the second, and the node itself. No memory is freed
// here.
void DestroyBehaviorNode(EnemyBehavior* node) {
    if (node == nullptr) return;
    for (EnemyBehavior* child = node->firstChild; child != nullptr;) {
        // Read before the child is destroyed, as its destroy function may end the object and its
        // links with it.
        EnemyBehavior* next = child->nextSibling;
        DestroyBehaviorNode(child);
        child = next;
    }
    // A root without a registered class is skipped here after its children are destroyed.
    // firstChild still points at those destroyed children.
    if (EnemyBehaviorRegistration* entry = FindBehaviorTypeById(node->GetTypeId()); entry != nullptr && entry->destroy)
        entry->destroy(node);
}
