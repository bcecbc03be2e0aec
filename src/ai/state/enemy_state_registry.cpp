/*
 * Builds the table that turns a state's name into its type object. While the program starts, each
 * registrar below fills a record from its state class and puts it in the one registry that Get
 * returns. From then on FindState searches that registry by name and hands back the pointer kept
 * in the record. The records live inside the registrars, so the registry refers to storage in this
 * file. A lookup made by another file's static initialiser may run before these registrars and
 * miss states that are found once startup is over.
 */
#include "ai/state/enemy_state_registry.h"

#include "ai/state/enemy_state_adrenaline_melee_hit.h"
#include "ai/state/enemy_state_anim_turn.h"
#include "ai/state/enemy_state_animated_turn.h"
#include "ai/state/enemy_state_animation.h"
#include "ai/state/enemy_state_attack.h"
#include "ai/state/enemy_state_attack_turn.h"
#include "ai/state/enemy_state_corner_align.h"
#include "ai/state/enemy_state_corner_jump.h"
#include "ai/state/enemy_state_corner_jump_land.h"
#include "ai/state/enemy_state_corner_jump_start.h"
#include "ai/state/enemy_state_corner_walk.h"
#include "ai/state/enemy_state_corner_walk_end.h"
#include "ai/state/enemy_state_corner_walk_start.h"
#include "ai/state/enemy_state_crouch_to_stand.h"
#include "ai/state/enemy_state_death.h"
#include "ai/state/enemy_state_deferred_instant_die.h"
#include "ai/state/enemy_state_drown_death.h"
#include "ai/state/enemy_state_fade.h"
#include "ai/state/enemy_state_fall.h"
#include "ai/state/enemy_state_fall_dead.h"
#include "ai/state/enemy_state_finish_attack.h"
#include "ai/state/enemy_state_finish_move_attack.h"
#include "ai/state/enemy_state_fire.h"
#include "ai/state/enemy_state_flyer_move.h"
#include "ai/state/enemy_state_getup.h"
#include "ai/state/enemy_state_grappled_tugged.h"
#include "ai/state/enemy_state_hit.h"
#include "ai/state/enemy_state_host_animation.h"
#include "ai/state/enemy_state_idle.h"
#include "ai/state/enemy_state_jump_align.h"
#include "ai/state/enemy_state_jump_land.h"
#include "ai/state/enemy_state_jump_loop.h"
#include "ai/state/enemy_state_jump_over_jump.h"
#include "ai/state/enemy_state_jump_start.h"
#include "ai/state/enemy_state_land.h"
#include "ai/state/enemy_state_land_death.h"
#include "ai/state/enemy_state_melee_attack.h"
#include "ai/state/enemy_state_melee_start.h"
#include "ai/state/enemy_state_melee_windup.h"
#include "ai/state/enemy_state_melee_wrestle.h"
#include "ai/state/enemy_state_melee_wrestle_brushed_off.h"
#include "ai/state/enemy_state_move_attack.h"
#include "ai/state/enemy_state_move_fire.h"
#include "ai/state/enemy_state_move_halt.h"
#include "ai/state/enemy_state_move_hit.h"
#include "ai/state/enemy_state_move_idle.h"
#include "ai/state/enemy_state_move_melee_attack.h"
#include "ai/state/enemy_state_move_to_position.h"
#include "ai/state/enemy_state_move_turn.h"
#include "ai/state/enemy_state_nap.h"
#include "ai/state/enemy_state_panic_backup.h"
#include "ai/state/enemy_state_panic_dive.h"
#include "ai/state/enemy_state_panic_idle.h"
#include "ai/state/enemy_state_panic_remove_attached_grenade.h"
#include "ai/state/enemy_state_panic_turn.h"
#include "ai/state/enemy_state_puppet.h"
#include "ai/state/enemy_state_regenerate.h"
#include "ai/state/enemy_state_regenerate_death.h"
#include "ai/state/enemy_state_reload.h"
#include "ai/state/enemy_state_search_idle.h"
#include "ai/state/enemy_state_search_idle_turn.h"
#include "ai/state/enemy_state_sidestep.h"
#include "ai/state/enemy_state_splat.h"
#include "ai/state/enemy_state_stand_to_crouch.h"
#include "ai/state/enemy_state_step_to_position.h"
#include "ai/state/enemy_state_stunned.h"
#include "ai/state/enemy_state_stunned_finishing_move.h"
#include "ai/state/enemy_state_vaulted.h"
#include "ai/state/enemy_state_wait_for_melee_hit.h"

namespace {

// Registers its state class's type object when the program starts.
template <class State>
struct EnemyStateRegistrar {
    // Runs during static initialisation. It can read State::s_state at that point because the
    // shown state classes define it as an inline constexpr object, which is ready before any
    // constructor runs.
    EnemyStateRegistrar() {
        // The name comes from the type object, not from the class or the registrar variable.
        // Renaming a state's string therefore changes what FindState answers to, and callers that
        // ask by string must change with it.
        record.name = State::s_state.name;
        // Stores the address of the single type object, so a state found by name compares equal to
        // &State::s_state. Sidestep's RequestPriority relies on such a pointer comparison.
        record.state = &State::s_state;
        // Insertion comes last because the registry files the record under its name; the name and
        // state must both be set by then.
        EnemyStateRegistry::Get().Insert(&record);
    }
    // Held by value, and its address goes to the registry. A registrar must therefore have static
    // storage; a local or temporary one would leave the registry with a dangling pointer.
    EnemyStateRegistration record;
};

// In registration order.
const EnemyStateRegistrar<EnemyState_Idle> s_registerIdle;
// Objects in one source file are initialised from top to bottom, so the order of these lines is
// the order of insertion. A new state needs its header above, a line here and a higher
// kStateCount.
const EnemyStateRegistrar<EnemyState_Nap> s_registerNap;
const EnemyStateRegistrar<EnemyState_Animation> s_registerAnimation;
const EnemyStateRegistrar<EnemyState_HostAnimation> s_registerHostAnimation;
const EnemyStateRegistrar<EnemyState_Fall> s_registerFall;
const EnemyStateRegistrar<EnemyState_FallDead> s_registerFallDead;
const EnemyStateRegistrar<EnemyState_Splat> s_registerSplat;
const EnemyStateRegistrar<EnemyState_Land> s_registerLand;
const EnemyStateRegistrar<EnemyState_Getup> s_registerGetup;
const EnemyStateRegistrar<EnemyState_Hit> s_registerHit;
const EnemyStateRegistrar<EnemyState_Stunned> s_registerStunned;
const EnemyStateRegistrar<EnemyState_StunnedFinishingMove> s_registerStunnedFinishingMove;
const EnemyStateRegistrar<EnemyState_Vaulted> s_registerVaulted;
const EnemyStateRegistrar<EnemyState_AdrenalineMeleeHit> s_registerAdrenalineMeleeHit;
const EnemyStateRegistrar<EnemyState_GrappledTugged> s_registerGrappledTugged;
const EnemyStateRegistrar<EnemyState_Death> s_registerDeath;
const EnemyStateRegistrar<EnemyState_LandDeath> s_registerLandDeath;
const EnemyStateRegistrar<EnemyState_Fade> s_registerFade;
const EnemyStateRegistrar<EnemyState_Attack> s_registerAttack;
const EnemyStateRegistrar<EnemyState_AttackTurn> s_registerAttackTurn;
const EnemyStateRegistrar<EnemyState_Fire> s_registerFire;
const EnemyStateRegistrar<EnemyState_Reload> s_registerReload;
const EnemyStateRegistrar<EnemyState_MeleeWrestle> s_registerMeleeWrestle;
const EnemyStateRegistrar<EnemyState_MeleeWrestleBrushedOff> s_registerMeleeWrestleBrushedOff;
const EnemyStateRegistrar<EnemyState_MoveMeleeAttack> s_registerMoveMeleeAttack;
const EnemyStateRegistrar<EnemyState_FinishAttack> s_registerFinishAttack;
const EnemyStateRegistrar<EnemyState_MoveAttack> s_registerMoveAttack;
const EnemyStateRegistrar<EnemyState_MoveFire> s_registerMoveFire;
const EnemyStateRegistrar<EnemyState_FinishMoveAttack> s_registerFinishMoveAttack;
const EnemyStateRegistrar<EnemyState_MoveHit> s_registerMoveHit;
const EnemyStateRegistrar<EnemyState_Puppet> s_registerPuppet;
const EnemyStateRegistrar<EnemyState_SearchIdle> s_registerSearchIdle;
// SearchIdle asks for its turning state with the literal "SearchIdleTurn", which must stay equal
// to the name given in that state's constructor.
const EnemyStateRegistrar<EnemyState_SearchIdleTurn> s_registerSearchIdleTurn;
const EnemyStateRegistrar<EnemyState_Sidestep> s_registerSidestep;
const EnemyStateRegistrar<EnemyState_JumpAlign> s_registerJumpAlign;
const EnemyStateRegistrar<EnemyState_JumpStart> s_registerJumpStart;
const EnemyStateRegistrar<EnemyState_JumpLoop> s_registerJumpLoop;
const EnemyStateRegistrar<EnemyState_JumpLand> s_registerJumpLand;
const EnemyStateRegistrar<EnemyState_CornerAlign> s_registerCornerAlign;
const EnemyStateRegistrar<EnemyState_CornerJumpStart> s_registerCornerJumpStart;
const EnemyStateRegistrar<EnemyState_CornerJump> s_registerCornerJump;
const EnemyStateRegistrar<EnemyState_CornerJumpLand> s_registerCornerJumpLand;
const EnemyStateRegistrar<EnemyState_CornerWalkStart> s_registerCornerWalkStart;
const EnemyStateRegistrar<EnemyState_CornerWalk> s_registerCornerWalk;
const EnemyStateRegistrar<EnemyState_CornerWalkEnd> s_registerCornerWalkEnd;
const EnemyStateRegistrar<EnemyState_AnimatedTurn> s_registerAnimatedTurn;
const EnemyStateRegistrar<EnemyState_StandToCrouch> s_registerStandToCrouch;
const EnemyStateRegistrar<EnemyState_CrouchToStand> s_registerCrouchToStand;
const EnemyStateRegistrar<EnemyState_WaitForMeleeHit> s_registerWaitForMeleeHit;
const EnemyStateRegistrar<EnemyState_DrownDeath> s_registerDrownDeath;
const EnemyStateRegistrar<EnemyState_AnimTurn> s_registerAnimTurn;
const EnemyStateRegistrar<EnemyState_DeferredInstantDie> s_registerDeferredInstantDie;
const EnemyStateRegistrar<EnemyState_JumpOverJump> s_registerJumpOverJump;
const EnemyStateRegistrar<EnemyState_MoveIdle> s_registerMoveIdle;
const EnemyStateRegistrar<EnemyState_MoveTurn> s_registerMoveTurn;
const EnemyStateRegistrar<EnemyState_StepToPosition> s_registerStepToPosition;
const EnemyStateRegistrar<EnemyState_MoveToPosition> s_registerMoveToPosition;
const EnemyStateRegistrar<EnemyState_FlyerMove> s_registerFlyerMove;
const EnemyStateRegistrar<EnemyState_MoveHalt> s_registerMoveHalt;
const EnemyStateRegistrar<EnemyState_PanicIdle> s_registerPanicIdle;
const EnemyStateRegistrar<EnemyState_PanicTurn> s_registerPanicTurn;
const EnemyStateRegistrar<EnemyState_PanicBackup> s_registerPanicBackup;
const EnemyStateRegistrar<EnemyState_PanicDive> s_registerPanicDive;
const EnemyStateRegistrar<EnemyState_PanicRemoveAttachedGrenade> s_registerPanicRemoveAttachedGrenade;
// This state and the next carry similar names, "RegenerateDeath" and "Regenerate". They are
// separate entries, each with its own type object.
const EnemyStateRegistrar<EnemyState_RegenerateDeath> s_registerRegenerateDeath;
const EnemyStateRegistrar<EnemyState_Regenerate> s_registerRegenerate;
const EnemyStateRegistrar<EnemyState_MeleeAttack> s_registerMeleeAttack;
const EnemyStateRegistrar<EnemyState_MeleeWindup> s_registerMeleeWindup;
// With this line there are 69 registrars, the number that kStateCount gives. Adding or removing a
// line without changing that constant makes the two disagree.
const EnemyStateRegistrar<EnemyState_MeleeStart> s_registerMeleeStart;

}  // namespace

// Hands out the registry by mutable reference because the registrars insert through it. Being
// local to the function, the object can be reached from other files without depending on a global
// defined here.
NameRegistry& EnemyStateRegistry::Get() {
    // Constant-initialised: registrars in any order find it ready.
    static NameRegistry registry;
    return registry;
}

const EnemyState* EnemyStateRegistry::FindState(const char* name) {
    // The downcast relies on a rule: whatever is inserted through Get must be an
    // EnemyStateRegistration, not a bare NameRegistryNode. A null result from Find stays null
    // through the cast.
    const auto* record = static_cast<const EnemyStateRegistration*>(Get().Find(name));
    // For example, "Regenerate" yields &EnemyState_Regenerate::s_state, while "regenerate" differs
    // in case and yields null. Callers must test the result before using it.
    return record != nullptr ? record->state : nullptr;
}
