// The native object behind one player character and the list of players.
// A `Player` is made by the set-up of its "player" instance and destroyed by
// its tear-down; the instance's extra block holds it while it lives, and the
// one `PlayerManager` lists the players in creation order. Main thread only.
#pragma once
#include <cstdint>
#include <utility>

#include "core/containers/dyn_array.h"
#include "core/containers/linked_list.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "core/math/vector_history.h"
#include "camera/player_camera.h"
#include "instance/record/instance_handle.h"
#include "render/layer/render_view.h"
#include "game/player/player_edge_records.h"
#include "game/player/player_list.h"
#include "game/player/player_records.h"
#include "game/player/player_events.h"
#include "game/player/inventory.h"
#include "game/player/jump_arc.h"
#include "game/player/player_ammo.h"
#include "game/player/player_path_test.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/player/player_progress.h"
#include "game/player/player_respawn.h"
#include "game/player/player_score.h"
#include "game/player/player_air_records.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_revive_counter.h"
#include "game/player/player_attachments.h"
#include "game/player/player_anim_sets.h"
#include "game/player/effect_handle.h"
#include "game/player/grapple_contact.h"
#include "game/player/player_aim.h"
#include "game/player/player_heading.h"
#include "game/player/weapon_aim_controller.h"
#include "game/player/player_movement_words.h"
#include "game/player/player_aim_markup_state.h"
#include "game/player/player_activity_state.h"
#include "game/player/player_revival_state.h"

struct MarkupItem;
struct PlayerMarkupTuning;
struct LimbLockDefinition;
class AnimProcessor;
struct PlayerLimbLockDefinition;
namespace qel {
class GenericLimbLockController;
class LookAtControllerSet;
}
struct EdgeRule;
struct MarkupMoveRequest;
class VQMarkupManager;
class InstanceNetworkController;
class CameraManager;
class Inventory;
class IPlayerGrapple;
class InputController;
class PlayerPointLists;
class PlayerStateControl;
class PlayerTargeting;
class CombatSlots;
struct AimConeTarget;
class PlayerEffectChannels;
class PlayerEngagement;
class PlayerPartRanges;
class TargetSlotManager;
struct MoveStickFilter;
struct JumpDescriptor;
struct PlayerIdleEntry;
struct PlayerObjectData;
struct PlayerHitReactionSet;
struct PhysicsProxyPreset;
struct PlayerReactionEntry;
struct ProjectileReaction;
struct PlayerReactionSlot;
struct SCProperty;
namespace qel {
struct DamageCallbackData;
}

// Most of a player's words live in the records it derives from, one per
// concern (movement, aim and markup, activities, revival); the class keeps the
// rest and every function.
class Player : public PlayerMovementWords,
               public PlayerAimMarkupState,
               public PlayerActivityState,
               public PlayerRevivalState {
public:
    // m_flags
    static constexpr uint32_t kFlagGlobalMode = 0x1;
    static constexpr uint32_t kFlagDeadWaiting = 0x10;
    static constexpr uint32_t kFlagControlSuspended = 0x20;
    static constexpr uint32_t kFlagHidden = 0x200;
    static constexpr uint32_t kFlagsHiddenOrOut = 0x208;
    static constexpr uint32_t kFlagsNotTargetable = 0x348;
    static constexpr uint32_t kFlagInputLocked = 0x30;       // either bit locks the player out of input
    static constexpr uint32_t kFlagBalanceMarkup = 0x400000;   // held as if on a type-22 item
    static constexpr uint32_t kControlPlayerLight = 0x800;   // the player's light setting is on
    static constexpr uint8_t kGameModeNoInput = 4;
    // m_flags3
    static constexpr uint32_t kFlags3Initial = 0x2d9;
    static constexpr uint32_t kFlags3Dead = 0x20000;
    static constexpr uint32_t kFlags3NoInputEvents = 0x10000;   // event 0 instead of the frame's input
    static constexpr uint32_t kFlags3Event456 = 0x8;            // event 456 reaches the state control
    static constexpr uint32_t kFlags3AcceptsHits = 0x800000;    // message 149 is taken
    static constexpr uint32_t kFlags2ModelOffset = 0x1;
    static constexpr int32_t kPositionRing = 30;
    static constexpr int32_t kProxyAttachments = 3;
    static constexpr int32_t kTimerCount = 20;
    static constexpr int32_t kMovementTimers = 15;
    // Events one frame dispatches at most; the rest wait for the next frame.
    static constexpr int32_t kMaxEventsPerFrame = 4096;

    // Builds the player of `instance` (its object data, the progress data's
    // respawn record, player 0's camera manager when it has one); a component
    // that cannot be allocated stays null.
    Player(Instance* instance, int32_t arg);
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // A state-control property in force: agent 0 or 1 reads that agent (when
    // present and active); agent 2 reads the upper-body agent's value unless
    // the full-body agent's current state forces its properties, or the
    // upper-body agent has no value of its own (absent, or type 44). Null
    // when no agent has it.
    const SCProperty* GetSCProperty(int32_t property, int32_t agent) const;
    // Typed reads of it; false / 0 when absent (found: whether it was present).
    bool GetSCPropertyBool(int32_t property, int32_t agent, bool* found = nullptr) const;
    // The same as a lookup: false with `out` untouched when no agent has a
    // value, else `out` = its truth and true.
    bool GetSCPropertyBool(int32_t property, bool* out, int32_t agent) const;
    int32_t GetSCPropertyInt(int32_t property, int32_t agent, bool* found = nullptr) const;
    float GetSCPropertyFloat(int32_t property, int32_t agent, bool* found = nullptr) const;
    // The player reads input: its input slot is not negative, input is ready,
    // flags 0x30 are clear and the game mode is not 4.
    bool IsInputEnabled() const;
    // The input controller the player reads (its place in the player list:
    // player 1's or player 2's), null when none.
    InputController* GetInputController() const;
    // The camera block back at its start values (view byte clear, flags 1).
    void ResetCameraBlock();
    // The physics proxy of the instance (a capsule of the object data's
    // height and radius) and the hit volumes as class-3 geometries.
    void SetUpPhysicsProxy();
    // The camera record the player's view keeps (its effect slots) released
    // at tear-down: every slot free again.
    void ReleaseCameraRecord();
    // The strength factor of the push and roll forces.
    void SetStrength(float value) { m_strength = value; }
    // ---- The frame (the player's process handler and its steps) ----
    // The button events of the frame onto the input queue: for actions 1-146
    // of the player's action map, bit 0x2 -> the action, bit 0x10 -> plus
    // 0x2000000, else bit 0x20 -> plus 0x8000000, each while input is
    // enabled. Nothing for the partner's player or without an input slot.
    void QueueButtonEvents();
    // The movement stick of the frame in [-1, 1] (0 while the player takes no
    // input; the partner's replicated value for its player); a local network
    // controller records it for sending. A value that is not finite is 0.
    float GetMoveAxisX();
    float GetMoveAxisY();
    // The twenty countdowns by the frame multiplier, each with its expiry rule.
    void TickTimers();
    // The two markup query boxes: made on the first call, moved after; the
    // outer one picks the interaction markup once it meets any. The boxes
    // are {half width, half height, centre height} inner then outer, the
    // object data's without an argument.
    void UpdateMarkupQueryBoxes();
    void UpdateMarkupQueryBoxes(const int16_t boxes[6]);
    // The free move of a dead player waiting for its reset.
    void UpdateDeadFreeMove();
    // The move-input controller: the state control's filter (chained with
    // the other players' while the player lives); null without one.
    MoveStickFilter* MoveInput() const;
    // The timers in their fixed order (the first attach record's first).
    float* Timer(int32_t index);
    // The frame's dispatch of one event: the chain (pre-handling, the state
    // control, the player's own reactions; event 456 only with flags3 0x8),
    // then the always-run reactions. Null when the chain stopped early.
    const PlayerEvent* DispatchEvent(const PlayerEvent& event);
    // The chain's first handler: the player's own message handler. Null for
    // null.
    const PlayerEvent* PreHandleEvent(const PlayerEvent* event);
    // Hides and shows the held items, forwards the grapple messages, plays
    // contact sounds, records grab reports, answers charge-target requests
    // and starts the reactions to a few messages. The message when it goes
    // on to the default handling, null when consumed.
    const PlayerEvent* HandleMessage(const PlayerEvent* message);
    // What the handler keeps: the last contact sound's id (one contact
    // plays once), the grab record's flag word (bit 0 grab done) and
    // countdown, and the target-change countdown (-1 stopped).
    uint32_t lastContactSound = 0;
    uint32_t m_grabFlags = 0;
    float m_grabCountdown = 0.0f;
    float targetChangeCountdown = 0.0f;

    // Clears the three motion records.
    void ResetMotionRecords() {
        for (MotionRecord& r : motionRecords) r = MotionRecord{};
    }
    // Raises an animation event: the object's event instructions of the key
    // (255: none) whose section bits match `flags` run on the first
    // animation processor with `group` as their parameter. Every raised event
    // is also kept in order in `animEvents` (the record the callers' code and
    // its tests read).
    void TriggerAnimEvent(int32_t event, int32_t a, int32_t b);
    // Offered a projectile that is about to hit the character: true when it
    // turns the projectile aside, with the normal of the surface that did it.
    // Least form until the guard states decide it: nothing is deflected.
    bool ReactToProjectile(const ProjectileReaction& reaction, qel::Vector4& normal);
    // The object the player is interacting with now (null when none): the
    // engaged object it operates. Platforms let their interacting player through.
    Instance* InteractionObject() const { return engagedObject; }
    // The ragdoll of the instance: made on its physics proxy when the object
    // allows one; ended in a mode with the proxy's collision off and the
    // first processor's sections released.
    void StartRagdoll();
    void EndRagdoll(int32_t mode = 0);
    void ApplyPhysicsProxyPreset(int32_t preset) { physicsPreset = preset; }
    // The first processor of the instance back to its base animation,
    // blending at 1 / `frames` per frame (nothing without a processor).
    void BlendToBaseAnimation(float frames);

    // ---- Events, queries and messages (player_event_reactions.cpp,
    // player_query.cpp, player_message.cpp) ----
    // The player's own reactions to an event that passed the state
    // control: null when a case used it, else the event.
    const PlayerEvent* HandleStateControlEvent(const PlayerEvent* event);
    // What every dispatched event does, whatever the chain made of it.
    void HandleEventAlways(const PlayerEvent* event);
    // Lets go of the markup item the player hangs from (an enabled item not
    // of type 2 or 24): the support is released, its position kept as the
    // last one, and the item's owner hears of the detach.
    void ReleaseMarkup();
    uint8_t contactEnable = 1;    // events 66 / 67: the player's contacts count
    qel::Vector3 savedPosition;   // event 110: the saved transform
    float savedYaw = 0.0f;

    // ---- Damage, hit reactions, falls and death (player_damage.cpp) ----
    // The reaction entry of the object data for the damage's type (an entry
    // of type -1 answers any type); null without one.
    const PlayerReactionEntry* FindDamageReaction(const qel::DamageCallbackData* damage) const;
    // The damage's direction: its own when given, else from its source's
    // position to the player's. False without either.
    bool GetDamageDirection(const qel::DamageCallbackData* damage, qel::Vector3* out) const;
    // In the block stance (targeting bit 0x2) a hit from the front half is
    // blocked.
    bool TestBlock(const qel::Vector3& direction, int32_t damageType) const;
    bool CanBlockHit(const qel::DamageCallbackData* damage) const;
    void HitReaction(const qel::DamageCallbackData* damage);
    void DeathReaction(const qel::DamageCallbackData* damage);
    void Kill(int32_t damageType);
    const PlayerReactionSlot* ChooseReactionSlot(const PlayerReactionSlot* slots,
                                                 const qel::DamageCallbackData* damage) const;
    float GetHitAngle(const qel::DamageCallbackData* damage) const;
    bool SetHitAngleParam(const qel::DamageCallbackData* damage);
    void QueueReactionState(const PlayerReactionSlot* slot);
    void PlayHitReaction(const PlayerReactionSlot* slot, bool mirrored);
    void PlayHitReactionMode2(const PlayerReactionSlot* slot, bool mirrored);
    void GetFallDamageThresholds(float ignored, float* t1, float* t2, float* t3) const;
    float ComputeFallDamage(float height, float offset, float factor) const;
    bool ApplyFallingDamage(float height, float offset, float factor);
    bool IsFallFatal(int32_t mode);
    void CheckFatalFall();
    // Agent 0's queued reaction transition: {flag byte, target id, object
    // word, state id}; the state control takes it on its next update.
    struct QueuedReaction {
        uint8_t pending = 0;
        uint8_t flag = 0;
        int32_t target = -1;
        uintptr_t objectWord = 0;
        int32_t stateId = -1;
    } queuedReaction;
    // The hit angle of the last reaction that used the side (the value the
    // hit animations of processors 0 and 4 read), and the last hit request.
    float hitAngleParam = 0.0f;
    int32_t hitReactionId = -1;
    uint8_t hitReactionMode = 0;
    uint8_t deathSoundMuted = 0;       // the death sound muting runs
    int32_t fatalFallEffects = 0;      // fatal-fall effects (id 113) started
    // 0 for a kind outside the table.
    // The pool maximum (kind 0: the scaled value of ammunition type 1 plus
    // the object data's pool base count) or, for another kind, the maximum in
    // whole units of the first unit-size row of that kind; 0 without such a
    // row or for a row of size 0 or less.
    int32_t GetPoolUnits(int32_t kind) const;
    // Script native of the player reference: the object data's pool base
    // count plus the per-level value of type 1 times its capacity; 1 when
    // the instance is not a player with object data.
    static int32_t GetAmmoScaledValue(const Instance* reference);

    uint32_t m_flags = 0;
    uint8_t bytes0[2] = {};
    // Requests that the player's land mine go off: set by the weapon code,
    // cleared by the mine's process when it reads them.
    uint8_t m_detonateRequest = 0;
    uint8_t m_detonateRequest2 = 0;
    float storedHeights[3] = {};

    // ---- Movement words the state-control actions read and write (the
    // words themselves are PlayerMovementWords') ----
    // The callback of the first processor's section 0 (installed at birth):
    // ends, loops and queue ends (1, 2, 8) run the pending animation events
    // again from the start; section and object events (6, 7) go to the
    // instance's own callback without their variant filter.
    static void AnimSectionCallback(void* record);
    // A change of mode drops the pace the last mode turned at, so the new
    // one starts at its own; mode 0 also clears the facing update's target.
    void SetFacingMode(int32_t mode);
    // The feet's playback rate on `processor` (null: nothing), and the stride
    // update with the object data's two stride values.
    void SetSpeedRate(AnimProcessor* processor, float rate);
    void UpdateStride(float a, float b);
    // ---- Attaching (player_markup_attach.cpp) ----
    // Attaches to the first segment of `item` at `position` (held to
    // [0, 0.9999]) with the attach offset `offset`; the scripts hear of it.
    void AttachToMarkupSegment(MarkupItem* item, float position, const qel::Vector4& offset);
    // Attaches to `item` at `point`, `position` along it; the scripts hear of it.
    void AttachToMarkup(MarkupItem* item, const qel::Vector3& point, float position);
    // `point` becomes the support's attach point at the stored position (kept
    // when there is none); the result is that point less the attach offset
    // turned by bone 0.
    qel::Vector3 GetAttachRootPosition(qel::Vector3& point) const;
    // The next animation track starts so that the instance would stand at
    // world position `p` with world rotation `q`.
    void SetNextAnimAlignment(const qel::Quat& q, const qel::Vector3& p);
    // Aligns the next track so that the local point `v`, carried by the
    // rotation taking `reference` to `target`, ends at `position`.
    void AlignPointToTarget(const qel::Quat& target, const qel::Vector3& position, const qel::Quat& reference,
                            const qel::Vector3& v);
    void ResetHangForRecord(MarkupAttachRecord& record);
    // ---- Following the support (player_markup_follow.cpp) ----
    // One follow step for the request (nothing but clearing a stale support
    // displacement without a support).
    void FollowMarkup(MarkupMoveRequest* request);
    // The player's own motion this frame (without the support's), the
    // instance position carried by the support's owner and the owner's turn
    // (Euler angles); the segment direction turns with the owner.
    void ComputeSupportCarry(const MarkupItem* item, qel::Vector3& outMove, qel::Vector3& outCarried,
                             qel::Vector3& outTurn);
    // Advances along `item` by `displacement`; with `switchItems` it goes on
    // to the request's item at the request's position past the segment end.
    void AdvanceOnSupport(MarkupItem* item, bool switchItems, bool stopAtEnd, const MarkupMoveRequest* request,
                          const qel::Vector3& displacement);
    // Shifts the bone matrices (the instance's and its attachments') by how
    // far the instance moved since `start`.
    void ShiftBonesAfterMove(const qel::Vector3& start);
    // Where a follow continues: an item and a position on it; a consumed
    // cursor has its item cleared.
    struct MarkupCursor {
        MarkupItem* item = nullptr;
        float position = 0.0f;
    };
    static constexpr int32_t kAlongMove = 0, kAlongCarry = 1, kAlongSnap = 2;
    // One step along the support: carried with it always, then moved by the
    // player's own motion (kAlongMove) or snapped to the nearest point at
    // the instance's height (kAlongSnap). False without a support.
    bool MoveAlongSupport(int32_t mode, MarkupCursor* next);
    // Carries the instance with the item's owner since the last frame (when
    // the item rides on one); `outDisplacement` gets the player's own motion.
    void CarryWithSupport(MarkupItem* item, qel::Vector3* outDisplacement);
    // What the item's owner moves the attach point this frame, kept as the
    // support displacement (zero for an owner flagged 0x4 or no owner).
    void UpdateSupportDisplacement(const MarkupItem* item);
    MarkupItem* targetMarkup = nullptr;   // the item the targeting picked
    MarkupItem* storedMarkup = nullptr;   // the one the movement keeps
    int32_t m_interaction = 0;
    int32_t hangFlag = 0;
    IPlayerGrapple* m_grapple = nullptr;   // the gear's device while the player holds a grapple
    void* m_limbLockData = nullptr;   // the PlayerLimbData record (player_limb_locks.h)
    // The name of the player's link effect ("linked move" once an instance
    // standing for the player follows its parent); null: none.
    const char* linkEffect = nullptr;
    uint8_t m_limbMode = 0;           // non-zero: moving the locks resets them (MoveLimbLocks)
    void SetLimbMode(uint8_t value) { m_limbMode = value; }
    uint8_t m_limbLockFlags = 0;      // the limb locks' flag byte, cleared by their release
    // The limb-lock controllers the set-up makes: the ones cached for limb
    // codes 48, 49, 64 and 65, and the whole array with the lock definition
    // each was made from (its default). Entries may be null.
    qel::GenericLimbLockController* m_limbLockSlots[4] = {};
    int32_t m_limbLockCount = 0;
    qel::GenericLimbLockController** m_limbLocks = nullptr;
    const PlayerLimbLockDefinition* m_limbLockDefinitions = nullptr;   // [m_limbLockCount]
    float m_limbProbeExtension = 0.0f;   // widens the probe range of target mode 1 on both ends
    uint8_t m_limbLockState = 0;         // set by the state-control actions; lets kind-1 locks through

    qel::Vector4 latestPosition;
    qel::Vector4 positionRing[kPositionRing];
    int32_t positionRingHead = 0;
    float positionRingValues[2] = {0.0f, 1.0f};
    uint8_t gravityBytes[2] = {1, 0};
    float gravity = 0.0f;
    uint8_t timedStateByte = 0;
    float timedStateCountdown = 0.0f;
    uint8_t m_fatalFallCheck = 1;
    uint8_t m_fatalFallSignalled = 0;
    float m_strength = 1.0f;
    float m_compareValue = 0.0f;
    PlayerDeathEffect* deathEffect = nullptr;
    uint32_t m_flags3 = kFlags3Initial;
    int32_t proxyAttachments[kProxyAttachments] = {-1, -1, -1};
    qel::InstanceHandle heldPlayer;
    int32_t m_coopEvent = 0;
    uint8_t contactByte = 0;   // of the contact summary
    struct MotionRecord {
        qel::Vector4 values[2];
    } motionRecords[3];
    qel::Vector4 m_impulse;
    SinglePlayerData m_singlePlayerData;
    // A matrix handed to the player by gameplay code (PLAYER_HandMatrix); the
    // movement code takes it while matrixHanded is set.
    qel::Matrix4 handedMatrix;
    bool matrixHanded = false;
    int32_t storedHeightWord = 0;
    float stickyBombTimer = 0.0f;   // counted down each frame by the sticky bomb gadget, not below 0
    // The land mine a player holds: armed while mineReady is set; the
    // partner's LandMinePacket sets the remote trigger (its first byte) and
    // the two bytes after it.
    uint8_t mineReady = 0;
    uint8_t mineRemoteTrigger[3] = {0, 0, 0};
    // The meter record: its value, state bits (bit 1 active, bit 4 ready), the limit
    // word taken from its owner's data and the owner instance.
    struct Meter {
        float value = 0.0f;
        uint32_t bits = 0;
        int32_t limit = 0;
        qel::InstanceHandle owner;
    } meter;

    // ---- Owner and components ----
    Instance* m_instance = nullptr;
    int32_t m_inputSlot = 0;   // the InputController driving this player; -1 none
    // Set while action 21 of the player's action map is held off; leaving
    // play clears it and turns the action on again.
    uint8_t m_action21Disabled = 0;
    int32_t m_creationArg = 0;
    Inventory* m_inventory = nullptr;
    PlayerTargeting* m_targeting = nullptr;
    CameraManager* m_cameraManager = nullptr;
    PlayerStateControl* m_stateControl = nullptr;
    PlayerPointLists* m_pointLists = nullptr;
    // The close-combat move in progress: its move record (one of the
    // 148-byte records a move list holds, null when none) and the target it
    // is aimed at. Objects the move hits compare the record with their own
    // move lists.
    struct MoveState {
        const uint8_t* currentMove = nullptr;
        qel::InstanceHandle target;
    };
    MoveState m_moveState;
    Instance** m_instanceBox = nullptr;
    // The slow-move check's override: while [0] is set, [1] is its answer.
    uint8_t slowMoveOverride[2] = {};
    void SetSlowMoveOverride(uint8_t value) { slowMoveOverride[0] = value; }
    void SetSlowMoveOverrideValue(uint8_t value) { slowMoveOverride[1] = value; }
    uint8_t m_ownsCameraManager = 0;
    qel::InstanceHandle m_linkedInstance;
    PlayerScore m_score;
    PlayerAmmo m_ammo;
    // Health pickups taken but not yet paid out: health points and the
    // second pickup total.
    int32_t pendingHealthGain = 0;
    uint32_t pendingPickupTotal = 0;
    // The script layer's substitute for the last default item (an object
    // id, 0 none) and whether it stands in.
    int32_t substituteItem = 0;
    uint8_t substituteGear = 0;
    qel::Vector4 warpTarget;
    uint8_t warpPending = 0;

    // ---- Components of later steps and the frame's own state ----
    PlayerEffectChannels* m_effectChannels = nullptr;
    TargetSlotManager* m_targetSlots = nullptr;
    PlayerPartRanges* m_partRanges = nullptr;
    PlayerEngagement* m_engagement = nullptr;
    // What the player carries: its engagement's held object (none without one).
    Instance* GetCarriedObject() const;
    MarkupItem* m_queryBoxes[2] = {nullptr, nullptr};   // inner, outer; released at destruction
    VQMarkupManager* queryBoxOwner = nullptr;             // the manager they came from
    float weaponReleaseTimer = 0.0f;        // -1.0 once it runs out
    float movementTimers[kMovementTimers] = {};   // [0] stops only below 0
    float afterDeathEffectTimer = 0.0f;     // stops only below 0
    Instance* engagedObject = nullptr;      // the engaged object the player operates
    int32_t facingMode = 0;
    uint8_t facingOverride = 0;
    // The render-model value: a state-control property sets it; the force
    // byte hands it on negated, the suppress byte hands 0.
    float modelValue = 0.0f;
    uint8_t modelValueForce = 0;
    uint8_t modelValueSuppress = 0;
    float renderModelValue = 0.0f;   // what the frame handed the render models
    uint32_t moveRecordFlags = 0;    // of the first movement record; bit 0x40 cleared each frame
    qel::Vector4 ownDisplacement;    // this frame's move of its own
    int32_t variantRequested = 0, variantCurrent = 0;   // the variant animation record's set ids
    qel::Vector3 previousWorldTranslation;   // the world translation at the last frame's end
    bool dispatchCapReported = false;

    // The headroom probe reached its full height.
    // The headroom probe's flag is clear and a vertical ray from 0.1 x the
    // object data's radius to the radius above the position meets nothing
    // nearer (MeasureClearance).
    bool HasHeadroom() const;
    qel::Vector3 GetAimForward() const { return qel::Vector3(aimFrame.m[2][0], aimFrame.m[2][1], aimFrame.m[2][2]); }
    // The arc vector {x, y, z} of a jump: true when z < 0, else with x > 0
    // and y <= x exactly when z > 0, else when the arc height at (y, z) plus
    // z exceeds the object data's arc reach limit (false without the data).
    bool TestArcHeight(const float arc[3]) const;
    // Bit `bit` (0-31) of the player flag word the animation programs read
    // (m_flags); false for a bit outside the word.
    bool GetObjectDataFlag(int32_t bit) const { return bit >= 0 && bit < 32 && ((m_flags >> bit) & 1u) != 0; }

    // ---- Movement: the mode step, pushes, supports and the post-physics follow ----
    // One movement request the state-control actions leave, a change of the
    // velocity per frame (the movement step's acceleration is their sum):
    // kind 1 a local vector (y negated), 2 a vector in the reference bone's
    // axes, 3 a one-frame local vector whose weight drops by 1 each frame.
    struct MoveRequest {
        qel::Vector4 vector;
        int32_t kind = 0;
        float weight = 0.0f;
    };
    static constexpr int32_t kMoveRequests = 4;
    static constexpr uint32_t kFlags3PushVelocity = 0x100000;
    static constexpr uint32_t kFlags3ProbeEdges = 0x200;
    static constexpr uint32_t kFlags3ProbeWalls = 0x800;
    static constexpr uint32_t kFlags3NoProxyFollow = 0xc0000000;
    MoveRequest moveRequests[kMoveRequests];
    uint8_t velocitySpaceLocal = 0;   // 1: the instance's velocity and acceleration are in its local axes
    int32_t referenceBone = 0;        // the matrix whose axes a local displacement follows
    qel::Vector4 pushVelocity;        // the external push (with kFlags3PushVelocity)
    float pushDamping = 0.0f;         // fraction of it removed each frame
    // The last proxy displacement taken and the proxy's offset vector.
    qel::Vector4 lastProxyDisplacement, proxyOffset;
    // The model height smoother: a damped spring on the support's height.
    struct HeightSmoother {
        uint8_t active = 0;
        float supportHeight = 0.0f;   // of the last frame
        float position = 0.0f;
        float velocity = 0.0f;
        float offset = 0.0f;
    } heightSmoother;
    uint8_t movingSupport = 0;   // the support moves the player (the smoother may run)
    uint8_t rideByte = 0, rideSuppress = 0;
    // What the linked ride's probes keep: one byte per side (front, back,
    // left, right; 1 free) and the ground casts that hit (bit 0 the front,
    // bit 1 the back). Player_ClearRideWords zeroes both.
    uint8_t rideClearance[4] = {};
    uint32_t rideGroundHits = 0;
    // The blend the exit of a lateral-blend state leaves (blend 0 of its
    // processor), and the word an ammunition gate clears when it closes.
    float storedBlend0 = 0.0f;
    int32_t ammoWord = 0;
    float modelHeightOffset = 0.0f;   // how far the model stands above the instance
    float lastSmoothOffset = 0.0f;    // what the smoother gave this frame
    qel::Vector4 supportDisplacement;   // what the support moved the player this frame
    // What riding a platform's bone carried the player last (ai/instance_ride_bone.h).
    qel::Vector3 rideCarry;
    qel::Vector4 supportVelocity;       // of the hanging support's attach point
    float fallHeights[3] = {};
    float jumpHeights[2] = {};
    uint8_t edgeProbeResult = 0;
    // The ground probe's result (bit kGroundProbeHit: ground under the
    // feet this frame) and the ground point it found.
    static constexpr uint32_t kGroundProbeHit = 0x10;
    static constexpr uint32_t kGroundProbeSecondFoot = 0x400;   // planted
    static constexpr uint32_t kGroundProbeFirstFoot = 0x800;
    uint32_t groundProbeResult = 0;
    qel::Vector4 groundPoint;
    uint8_t m_probeWalls = 0, m_probeEdges = 0;
    // The model offset the approach step moves toward its target (m_flags2 0x1).
    float modelOffset = 0.0f, modelOffsetSpeed = 0.0f, modelOffsetRate = 0.0f, modelOffsetTarget = 0.0f;
    // What the 30 Hz sample keeps beside the position ring.
    float noise = 0.0f, noiseInput = 0.0f, visibility = 0.0f;
    uint32_t stillnessTime = 0;
    qel::Vector4 stanceVector;
    int32_t holdCounter = 0;   // the variant chooser follows next sets while above 0
    int32_t lastVariantPair = -1;   // the pair it played last
    int32_t handSurface = 0, bodySurface = 0;   // what the hanging probes found
    float rootTranslation[3] = {};   // the root matrix translation the post-physics step keeps

    // The velocity of whatever carries the player (see player_support_motion.cpp).
    struct SupportRef {
        qel::InstanceHandle handle;
        int32_t bone = 0;
    };
    qel::Vector3 GetSupportVelocity(SupportRef* outSupport, SupportRef* inOut);
    // A position from the 30-entry ring: c = clamp((k0 + b) x (k1 x a), 0, 1)
    // of the ring's depth back from its head.
    qel::Vector3 GetRecordedPosition(float a, float b) const;
    void ResetMovementState();
    void RequestWarp(const qel::Vector3& position);
    // The co-op warp's name for the same request: the player lets go of what
    // it holds, its movement is cleared and the post-physics step warps it.
    void SetWarpPosition(const qel::Vector3& position) { RequestWarp(position); }
    void TurnToward(float targetYaw, float maximumStep);
    // The horizontal aim value in [-1, 1]: the partner's replicated value,
    // else while input is open the cursor's direction from the aim origin on
    // screen (its x, normalised) when the mouse aims with an aim button down,
    // or the controller's axis 2; a local controller records it for sending.
    float GetAimAxisX();
    // The mouse aims for this player (PlayerTargeting::UsesMouse); false
    // without targeting.
    bool UsesMouseAim() const;
    // The live second instance of the current entry of the inventory's
    // weapon list; null while that list is -1 or without an inventory.
    Instance* GetWeaponListSecondInstance() const;
    // With both instances of the weapon list's current entry (the second
    // counted missing while the third aim byte is set and m_actionByte is
    // clear), a first whose item record has the companion flag and weapon
    // records on both: their counts (query 87) are shared out so that they
    // differ by at most 1 (the one that had more keeps the larger half) and
    // stored as the records' shot counters.
    void BalanceDualWeaponCounts();
    // The object data of the live linked instance, null without one.
    const void* GetLinkedInstanceObjectData() const;
    // The live first (or second) instance of the current entry of the
    // inventory's current list while an item is in hand (targeting bit 4);
    // the weapon form also needs the entry to answer the item-record query.
    Instance* GetCurrentItemInstance(bool second) const;
    Instance* GetCurrentWeaponInstance(bool second) const;
    // With list 1 current: its current item shown, every other one hidden.
    void RefreshHeldItemVisibility();
    // While the targeting aims, to the linked instance and then the player
    // (the player's answer); else to the item in hand that has an item
    // record; else nothing (0).
    uintptr_t PostToHeldObject(int32_t message, uintptr_t data);
    // Whether a limb-lock controller (active ones only when asked) answers
    // the code: its lock or release id, or one of its trigger rows' ids.
    bool HasLimbLockFor(int32_t code, bool activeOnly) const;
    // A limb command of an animation (code mirrored when the processor plays
    // mirrored): with a controller for it, every controller in order takes
    // the code and value as a trigger and updates.
    void HandleLimbCommand(AnimProcessor* processor, int32_t code, int32_t value);
    // The first controller whose definition's lock or release id is `code`
    // (active ones only when asked); null without one.
    qel::GenericLimbLockController* FindLimbLock(int32_t code, bool activeOnly) const;
    // The bone controllers, limb-lock controllers and limb data record of the
    // player instance (player_limb_locks.cpp); the release takes them all
    // down again, and its second half (FreeLimbLocks) is what the player's
    // destruction runs when the instance's processors are gone already.
    void SetupLimbLocks();
    void ReleaseLimbLocks();
    void FreeLimbLocks();
    // The free height above a frame's origin: one ray from (0, 0, H) to
    // (0, 0, L) in the frame; L when nothing is hit, else the distance from
    // the origin to the hit (player_probes.cpp).
    float RayProbeInFrame(const qel::Matrix4& frame, float length, float startHeight) const;
    float RayProbeAtPoint(const qel::Vector3& point, float length, float startHeight) const;
    // Records [first, first + count) of the instance's animated model records
    // live, every other one released; nothing without records.
    void SelectAnimatedModels(int32_t first, int32_t count);
    // The instance rotation applied to a vector, and its inverse.
    qel::Vector3 ToWorldAxes(const qel::Vector3& v) const;
    qel::Vector3 RotateToLocal(const qel::Vector3& v) const;
    // The mode step and its parts (player_movement.cpp).
    void Move(int32_t mode);
    void SumMoveRequests(qel::Vector3& out);
    void SumMoveRequestsWorld(qel::Vector3& out);
    void MoveCappedLocal(qel::Vector3& displacement, float dt, float topSpeed);
    // The per-frame bookkeeping steps (player_bookkeeping.cpp).
    void UpdateForceSlots();
    void ApproachModelOffset();
    void UpdateHangingSupport();
    void MoveLimbLocks(const qel::Vector3& displacement);
    void SamplePosition();
    void ChooseVariantAnimation(PlayerDeathEffect* record);
    // The post-physics steps (player_post_physics.cpp).
    void ProcessCollisionWithCameraEdges(const qel::Vector3& start);
    void FollowPhysicsProxy();
    void RunEdgeProbe();
    // The two best markup candidates near the hands and feet, the reference
    // raised by heightOffset (markup_gathering.h); returns the number of
    // record writes (0 when nothing was accepted; may exceed 2).
    int32_t GatherNearbyMarkup(GatheredMarkup* first, GatheredMarkup* second, float heightOffset);
    float SmoothModelHeight(const qel::Vector3& start);
    void FinishWarpAndAck();
    void UpdateLimbLocksPostPhysics();
    // The ground probe under the player (player_ground_probe.cpp): outside
    // the ground checks (m_flags3 lacks kFlags3Event456) or dead and waiting,
    // only the held instance is let go and the moving-support byte cleared.
    // Otherwise the shared ground collision runs under the instance (reach
    // below: half a radius on a support or the positive override, then 320)
    // and sets kGroundProbeHit and the ground point when it finds ground,
    // clears the bit when not (the instance's ground record takes the point's
    // height as the later one). Then each foot's ray from its start bone to
    // its end bone lowered by 32: a static face planted under a foot that was
    // not raises animation event 4 (key: the end bone's low byte), a foot
    // that lifts raises 5, each once per change; then the foot plant.
    void UpdateGroundProbe();
    void UpdateFootProbe(int32_t startBone, int32_t endBone, uint32_t plantedBit, int32_t foot);
    // Least form of the foot-plant check: a planted foot sets plantByte.
    void CheckFootPlant();
    // When the ground rose 180 or more between the instance's last two
    // ground heights (or they are not both known), the animation flag byte
    // is cleared; otherwise an active foot controller {the bone table's
    // first bone, kind 38} of processor 0 fades out over 300.
    void FadeFootLockController();

    // ---- Water hazards and the proxy preset of a state ----
    uint8_t m_hazardFlag = 0;   // set while a hazardous-water state lasts
    // A preset record applied to the instance's physics proxy: its shape
    // size, offset and orientation become the proxy's targets. With `push`
    // the preset goes on the player's preset list first, and null pops the
    // last one, applying the one beneath (or the targets from before the
    // first push). Without push null does nothing; a player without a proxy
    // changes nothing either way.
    void ApplyPhysicsProxyPreset(const PhysicsProxyPreset* preset, bool push);
    // The airborne state the in-air activities keep.
    PlayerAirState air;
    // What attaching to markup keeps (markup_attach_state.h).
    PlayerAttachState attachState;

    // ---- Falls, the dodge, death and revival (sc_death_revive.cpp; the words
    // are PlayerRevivalState's) ----
    // The velocity of the instance in world axes, with the velocity of what
    // carries it (GetSupportVelocity) added.
    qel::Vector3 GetWorldVelocity();
    // Places the player: its motion stops, the instance moves there, and a
    // joined partner's game camera drops its tracking history.
    void SetPosition(const qel::Vector3& position);
    // Falling damage for a downward speed: the three thresholds and the
    // maximum health give nothing up to the first, then a half of the maximum
    // by the second, the maximum past the third.
    static float FallDamageFromSpeed(float speed, float t1, float t2, float t3, float maximumHealth);
    // None of m_flags 0x348 and health above 0.
    bool CanBeRevived() const;
    // Hidden with its gear, the ragdoll ended, and carried by the first other
    // player that can be revived.
    void BecomeDeadBody();
    // The revive marker shown at its position (nothing at a zero position) or
    // taken away.
    void ShowReviveMarker(bool show);

    // ---- The gear in the hands and the attack point (sc_combat_activities.cpp) ----
    // How fast the player turns while aiming (1 normal, 0 while put away).
    float m_aimSpeedFactor = 1.0f;
    // Where the player attacks from, the orientation it attacks with and the
    // target they were taken for.
    qel::Vector3 m_attackPosition;
    qel::Quat m_attackOrientation;
    qel::InstanceHandle m_attackTarget;
    // The target the body agent's root alignment follows.
    qel::InstanceHandle m_rootAlignTarget;
    // The aim pose's animation set on the first processor.
    PlayerAnimSetSwitch m_animSetSwitch;
    // ---- The jump toward a markup target (jump_trajectory.cpp) ----
    // Rewrites the arc's launch velocity and time limit so that the arc from
    // its start passes through `target` at the end of the time; the steep or
    // the flat solver by the shape of the jump. A failed solve leaves the arc.
    void PlanTrajectoryToTarget(const MarkupAttachRecord& record, const qel::Vector3& target, JumpArc& arc) const;
    // The solvers: V and T the launch velocity and the time that take the arc
    // along d under gravity g (negative); v the current launch velocity. The
    // flat one keeps its horizontal speed, the steep one its vertical speed;
    // false leaves V and T untouched.
    static bool SolveFlatTrajectory(qel::Vector3& V, float& T, const qel::Vector3& v, const qel::Vector3& d, float g,
                                    bool rising, float minT);
    static bool SolveSteepTrajectory(qel::Vector3& V, float& T, const qel::Vector3& v, const qel::Vector3& d, float g,
                                     bool rising, float minT);
    // The planner's choice of solver for a jump onto markup kind `kind` along
    // d from the current launch velocity v: the steep one when the kind's
    // steepness factor times the horizontal run is below the height, else the
    // flat one, with the rising arrival the kind and item ask for.
    bool SolveTrajectoryByKind(qel::Vector3& V, float& T, int32_t kind, const MarkupItem* item,
                               const qel::Vector3& v, const qel::Vector3& d, float g, float minT) const;
    // The least air time of a jump onto markup kind `kind`: its tuning
    // entry's when above 0, else the player data's default (0 without data).
    float MinimumAirTime(int32_t kind) const;
    // Whether a jump of markup kind `kind` along d toward `item` should meet
    // its target on the way up.
    bool WantsRisingArrival(int32_t kind, const qel::Vector3& d, const MarkupItem* item) const;
    // The landing value the player data gives `item` (null: the general one).
    int32_t GetLandingValue(const MarkupItem* item) const;
    // The first tuning entry of markup kind `kind` in the player data's
    // table, or null.
    const PlayerMarkupTuning* FindMarkupTuningEntry(int32_t kind) const;
    const PlayerMarkupTuning* FindMarkupTuning(int32_t kind) const;
    // ---- Anim targets (player_anim_targets.cpp) ----
    // The instance's first animation processor deletes the target it held and
    // owns `target` (null: none); without a processor `target` is deleted.
    void SetAnimTarget(qel::AnimTarget* target);
    // ---- The combat conditions' reload and mode word (sc_weapon_conditions.cpp) ----
    // With a current weapon: message 389 (390 `alternate`) to it and its
    // companion with the inventory's rounds of its ammunition type, then
    // bit 0x80 of the targeting flags.
    void DoWeaponReload(bool alternate);
    int32_t combatModeWord = 0;   // the upper-body reset sets 28
    // ---- Targeting, aim and the melee approach (sc_combat_targeting.cpp) ----
    // The aim values the combat states set from the object data (A, B and a
    // third the aim's exit clears), the spread of the current aim and the
    // time the upper body holds its look before it follows the target.
    float m_aimValueA = 0.0f;
    float m_aimValueB = 0.0f;
    float m_aimValueC = 0.0f;
    float m_aimSpread = 0.0f;
    float m_lookAtHold = 0.0f;
    // Set while a partner's wall plant runs on this player: no approach
    // alignment starts.
    uint8_t m_wallPlantRemote = 0;
    // Where the grapple aims while no target is offered.
    qel::Vector3 m_grappleAimPoint;
    // The look-at controllers of the player's instance; null: none.
    qel::LookAtControllerSet* m_lookAtControllers = nullptr;
    // Each agent's state effect (activity 165).
    EffectHandle m_stateEffects[2];
    // The previous animation request the weapon-effect record was updated
    // with by the last shot (-1 none).
    int32_t m_weaponEffectRequest = -1;
    // ---- Attaching to markup from a jump target (player_attach_targets.cpp) ----
    // Attaches to the horizontal `item` at `parameter` (held below its point
    // count): the attach point there less `offset` turned with the
    // instance, the segment's direction, the facing normal seen from the
    // player ((0, 0, 1) when there is none) and `heading` wrapped to
    // (-pi, pi]; the jump target is used up and the markup's listeners hear
    // of the attach.
    void AttachToHorizontalMarkup(MarkupItem* item, float parameter, const qel::Vector3& offset, float heading);
    // The pillar frame: axis down segment 0 of the current markup (reversed
    // start to end), right the instance's first matrix row made flat,
    // forward = axis x right. False without a segment.
    bool GetPillarAxes(qel::Vector3& right, qel::Vector3& forward, qel::Vector3& axis) const;
    static qel::Quat OrientationFromForwardAndUp(const qel::Vector3& forward, const qel::Vector3& up);
    // The instance's orientation turned about z to face `direction` (its
    // heading as Vector3ToYaw gives it); a direction without a horizontal
    // part keeps the instance's own heading.
    qel::Quat OrientationFromDirection(const qel::Vector3& direction) const;
    // The linked ride: the player instance hangs on its linked instance;
    // while it does, the follow-up keeps the desired heading (and its
    // snapshot) at the instance's heading.
    bool IsRidingLinked() const;
    void RideFollowUp();
    // The in-air prediction's state: position, velocity, time along the
    // flight and two values carried along.
    struct InAirPrediction {
        qel::Vector3 position, velocity;
        float time = 0.0f;
        float values[2] = {};
    };
    // Up to `steps` prediction steps from `state` (each a frame of the flight
    // under the in-air gravity, never past the record's time to target),
    // each copied over `state`; the record's flight takes each step's
    // velocity (world and in the player's frame). Stops after a step that
    // moved the position less than 5.0, the velocity less than 0.5 and the
    // time less than 0.1; with `final` the instance takes the end position
    // and velocity. Returns the steps run.
    int32_t SimulateInAirSteps(MarkupAttachRecord& record, InAirPrediction& state, int32_t steps, bool final);
    // The footing byte: bits 0x10 and 0x20 (kFootingLow) make the engagement
    // measure and keep heights in 3-D and put an engaged object's height
    // blend on the low, shorter range (the move mode byte the engagement
    // alignment reads; one record for every reader).
    static constexpr uint8_t kFootingLow = 0x30;
    uint8_t EngagementModeByte() const { return moveModeByte; }
    // Where a pillar detach ends: the stored detach point.
    qel::Vector4 detachPoint;
    // ---- What the animation callbacks read and clear (player_anim_events.cpp) ----
    // The upper-body state word the upper-body processor's event records
    // carry: the first of the two words while the selector is set, else the
    // word the pointer names (0 without one).
    int32_t upperBodyWords[2] = {0, 0};
    int32_t upperBodySelector = 0;
    const int32_t* upperBodyWordPointer = nullptr;
    // Per section of the full-body processor: the instruction gate an
    // instruction's second byte must match (0: only ungated instructions
    // apply) and the pending word event type 5 clears.
    uint8_t animInstructionGates[4] = {0, 0, 0, 0};
    int32_t animSectionPending[4] = {0, 0, 0, 0};
    // The melee combat slots attackers queue for (null when it could not be
    // allocated); the targeting step updates them last each frame.
    CombatSlots* m_combatSlots = nullptr;
    // ---- The grapple state block: what the rope activities keep and the
    // grapple conditions read (sc_grapple_conditions.cpp, sc_grapple_detectors.cpp) ----
    // Flag bits: 0x1 reeling in, 0x2 reeling out, 0x4/0x8/0x10 cleared each
    // swing frame, 0x20 moving the way the player faces, 0x40 the other climb
    // direction, 0x80 and 0x100 the swing side, 0x200 slowing down, 0x400 a
    // tug failed, 0x800 and 0x1000 set at swing start and rappel entry,
    // 0x2000 swinging out past the outer angle, 0x4000 and 0x8000 two state
    // bits, 0x10000 closing in on the anchor.
    uint32_t m_grappleFlags = 0;
    // The last and the previous sample of the swing velocity.
    qel::Vector4 m_swingVelocity, m_prevSwingVelocity;
    // The wall contact (also the detectors' wall slot), the alternative one,
    // the wall below the hanging player and a further one.
    GrappleContact m_grappleContact, m_grappleContactAlt, m_grappleBelowWall, m_grappleContactAux;
    uint8_t m_grappleMarked = 0;   // the rappel entry marks the hooked player
    // The detectors' slots: the wall to the side, the overhang, and the
    // surface chosen for the next attach.
    GrappleContact m_grappleLateralWall, m_grappleOverhang, m_grappleResult;
    GrappleSwingPlane m_swingPlane;
    int32_t m_swingStickClass = 0;   // the swing stick's class: 0, 1, 2, 4 or 8
    const GrappleSwingPlane& GetSwingPlane() const { return m_swingPlane; }
    // ---- Heading modes and pushes (player_heading.cpp) ----
    PlayerHeading heading;
    // ---- Upper-body aiming (player_aim.cpp) ----
    PlayerAim aim;
    // One frame of aiming (facing modes 2 and 6): the body turns to the
    // stick filter's heading, the pitch follows the camera, the stick or a
    // recentre, recoil decays, and the upper-body controller bends.
    void UpdateAim();
    // The aim frame (row 2 the aim forward, row 3 the instance's
    // translation), built at most once per gameplay frame.
    void ComputeAimMatrix(qel::Matrix4& out);
    void GetAimForward(qel::Vector3& out);
    // The vertical aim input as the aim stick gives it: the partner's
    // replicated value, else axis 3 of the input controller (0 with input
    // off); a local player records it for sending. Refreshes aimAxisY.
    float ReadAimAxisY();
    // A state-control property of agent 0, 1 or either (2): false when it
    // has no value (the out value is then left alone).
    bool GetSCPropertyInt(int32_t property, int32_t* out, int32_t agent) const;
    bool GetSCPropertyFloat(int32_t property, float* out, int32_t agent) const;
    // ---- Head look (player_head_look.cpp) ----
    float lookLinger = 0.0f;       // frames the look at the point lasts after leaving its radius
    float lastLookPitch = 0.0f;
    // Chooses the look-at point or the engagement's object and looks.
    void UpdateLookAtTarget();
    // Turns the head toward the point (bit 0x1 of moveRecordFlags) or
    // `target`'s look point, or fades the look out.
    void UpdateHeadLook(Instance* target);
    // ---- The aim cone and the reticle (player_reticle.cpp) ----
    // The stored look point the aim cone measures from.
    qel::Vector4 lookPoint;
    void SetLookPoint(const qel::Vector3& point) { lookPoint = qel::Vector4(point.x, point.y, point.z, 0.0f); }
    // Whether `direction` lies in the aim cone: only while targeting flag 33
    // is set, never for a key of an active exclusion group, else when
    // acos(-(a . b)) is within the object data's half angle, with a the
    // horizontal direction to the look point (written to `out`) and b the
    // horizontal `direction`, both normalised.
    bool IsInAimCone(const qel::Vector3& direction, int32_t key, qel::Vector3* out) const;
    // The same for a target that gives its direction (false when it gives
    // none) and its key.
    bool IsTargetInAimCone(const AimConeTarget& target, qel::Vector3* out) const;
    // Where the reticle for `world` sits on the virtual screen, from its
    // centre: the projected point while it is on screen (in front: depth past
    // 16; within 256 x 224), else pushed onto the screen edge along its
    // direction from the centre, kept clear of the corners by the reticle
    // margins, and mirrored when behind the view. A point straight behind the
    // view's centre sits at (0, 224).
    void GetReticleScreenPosition(qel::Vector3& out, bool* onScreen, bool* inFront, const qel::Vector3& world) const;
    // ---- The upper body's weapon aim ----
    // The target-switch timers of the current target and the focus target
    // (counted down by whoever switches them), and the aim controller.
    float targetSwitchTimers[2] = {0.0f, 0.0f};
    WeaponAimController weaponAim;
    // ---- Moving along markup (player_markup_traversal.cpp) ----
    // Steps the parameter along `item` (the current item) by the part of
    // `move` along the segment direction: on into the next segment, or with
    // `allowSwitch` onto the connection's item (the connection is then used
    // up), held between the end insets with `applyInsets`. Past an open end
    // the parameter stops at the inset end. A segment of no length only sends
    // a diagnostic. Always true.
    bool MoveAlongMarkup(MarkupItem* item, bool allowSwitch, bool applyInsets, MarkupCursor* connection,
                         const qel::Vector3& move);
    // Moves `start` forward by the start inset on segment 0 and `end` back by
    // the end inset on the last segment of an open item (tuning null: the
    // player's tuning for the item).
    void ApplyMarkupEndInsets(const MarkupItem* item, int32_t segment, qel::Vector3& start, qel::Vector3& end,
                              const PlayerMarkupTuning* tuning) const;
    // The object-data offset of the tuning block for the item's kind (the
    // kind table; 1556 for the wall-hug kind and any other).
    int32_t GetMarkupTuningOffsetFromKind(const MarkupItem* item) const;
    // The tuning block for the item's kind.
    const PlayerMarkupTuning* GetMarkupTuningFromKind(const MarkupItem* item) const;
    // The object data's 32-bit move value: +536 for items of markup type 1
    // and 22, else +528 (also without an item); 0 without object data.
    int32_t GetMarkupMoveValue(const MarkupItem* item) const;
    // The move value for the jump target's item.
    int32_t GetJumpTargetMoveValue() const;
    // The jump definition (descriptor) of id `jumpId` in the player's object
    // data; null without one.
    const JumpDescriptor* FindJumpDefinition(int32_t jumpId) const;
    // The attach point on `item` for a grab at `point` on segment `segment`,
    // by the item's kind.
    qel::Vector3& GetMarkupAttachPoint(qel::Vector3& out, int32_t segment, const qel::Vector3& point,
                                       const MarkupItem* item, const qel::Vector3& reference) const;
    // The item is vertical within the vertical tolerance and reachable from
    // `point`; `out` gets the reach point.
    bool IsMarkupReachable(qel::Vector3& out, const MarkupItem* item, const qel::Vector3& point) const;
    // Moves the instance and every instance linked after it by (instance
    // position - point) when that is not zero.
    void OffsetInstanceChain(const qel::Vector3& point);
    // The grapple side (1, or 2 on the positive turning side of the grappled
    // object's axis) the grapple action writes every frame; 0 before it.
    int32_t m_grappleSide = 0;
    // The distance from `point` to the first thing a vertical ray meets from
    // `start` to `length` (both relative to the point's height), never
    // negative; `length` when it meets nothing.
    float MeasureClearance(const qel::Vector3& point, float length, float start) const;
    // The per-frame hold on the current item while hanging (beside the
    // request form above): carried by the item's owner, the surface normal
    // across the segment, the heading turned toward the segment's yaw plus
    // the attach heading, and the instance placed from the attach point and
    // offset; the instance chain moves by the change. Without an item only a
    // stale correction is cleared.
    void FollowMarkup(bool updatePosition, bool updateHeading, bool updateNormal, void* argument);
    // The push code the player's weight gives the owner of `item`: 3 for the
    // wall-hug kind; 1 reachable or vertical enough or flagged 0x8000; 2
    // horizontal enough; 1 for kinds 0x1000000 and 0x400000, 13 for 0x10000,
    // else 11. 0 (no push) for types 2 and 24 and items that do not move
    // with an instance.
    int32_t GetMarkupOwnerPushCode(const MarkupItem* item) const;
    // The current item's owner is pushed at the attach point with that code
    // and a force of the push mass x scale x 3. False when nothing is pushed.
    bool PushMarkupOwner(float scale);
    // Per frame on an item that rides on its owner: the attach point again
    // at the parameter on the item as the owner now holds it, kept between
    // the inset ends (and on the segment), and the instance moved so that its
    // attach bone sits there. False without an item or its segment.
    bool ReseatOnMarkup();
    // The rope activities' own state: a second flag word (cleared at the wall
    // rappel start), the tug's frame counters, the timed reel's frames, a
    // word cleared each swing frame, the game times (ms) at which the stick
    // entered and left the forward and the backward swing state, the
    // horizontal distance to the anchor at the last swing frame, the blend
    // handed over at the wall-run start, the swing input state (0 none, 1
    // forward, 255 backward), the side of the rope the wall rappel starts
    // on (1 or 2), the wall plant's target position and direction and a
    // movement flag the hang clears.
    uint32_t m_grappleFlags2 = 0;
    int32_t m_tugFrames = 0, m_tugFrames2 = 0;
    int32_t m_reelFrames = 0;
    int32_t m_swingScratch = 0;
    uint32_t m_swingForwardStart = 0, m_swingBackStart = 0, m_swingForwardEnd = 0, m_swingBackEnd = 0;
    float m_swingHorizDist = 0.0f;
    float m_wallRunBlend = 0.0f;
    uint8_t m_swingInputState = 0;
    int32_t m_swingSideCode = 0;
    qel::Vector4 m_wallPlantTarget[2];
    uint8_t m_ropeMoveFlag = 0;
    // Set when the grapple is raised to aim; the two collision prims of the
    // physics proxy that aiming it switches off (-1: none).
    uint8_t m_grappleRaised = 0;
    int32_t m_grapplePrims[2] = {-1, -1};
    // The frame the item rides in (its owner's bone, or the world for markup
    // fixed there): the instance's position in it, the frame's XYZ Euler
    // rotation and the segment direction turned into it. False without an
    // item.
    bool GetMarkupOwnerFrame(const MarkupItem* item, qel::Vector3& position, qel::Vector3& rotation,
                             qel::Vector3& direction) const;
    // The rope swing's own state: the stick vector in world axes the rope
    // states read, the flag word's frame counter and the brake's, the side
    // byte (1, or 2 on the positive side), the byte set on the partner while
    // the partner anchors this player's rope, the two hang vectors and the
    // hang bytes (hanging, hang active, kept hanging on exit), the swing push
    // vector, two swing words the climb zeroes, and the landing hit the
    // rope's landing check keeps (its found flag the landing-hit byte).
    qel::Vector4 m_ropeStick;
    int32_t m_swingCounter = 0;
    int32_t m_swingBrakeFrames = 0;
    uint8_t m_swingSide = 0;
    uint8_t m_ropePartnerAnchor = 0;
    qel::Vector4 m_hangVectors[2];
    uint8_t m_hangByte = 0, m_hangActive = 0, m_keepHanging = 0;
    qel::Vector4 m_swingPush;
    int32_t m_swingWords[2] = {0, 0};
    GrappleContact m_ropeLandingHit;
    // The steps a rope pull takes toward its point (2 for fewer than three).
    int32_t m_ropeStepCount = 0;
    // What the player grabbed and the word kept with it (let go as a grab
    // state ends).
    qel::InstanceHandle m_grabHandle;
    int32_t m_grabWord = 0;
    // The landing stamp (the gameplay frame a landing state was left at, and
    // its flag) and the move-stick frame in force when the player last let
    // go of the facing on an item.
    uint32_t m_landingStamp[2] = {};
    qel::Vector3 m_releasedFacingFrame[4];
    // The air attach's preparation: true when the support offers a pose to
    // attach to; `direction` takes the direction prepared for the support.
    bool PrepareAirAttach(qel::Vector3& direction) const;
    // The proxy presets pushed over the proxy's own targets (a held object's,
    // event 470): the last pushed is applied; popping the last one puts back
    // the targets the proxy had before the first push. A push on a full list
    // is refused with a diagnostic.
    static constexpr int32_t kProxyPresetDepth = 8;
    const PhysicsProxyPreset* m_proxyPresets[kProxyPresetDepth] = {};
    int32_t m_proxyPresetCount = 0;
    struct ProxyTargets {
        qel::Vector3 offset;
        qel::Quat orientation;
        float radius = 0.0f;
        float length = 0.0f;
    } m_proxyBaseTargets;
    // The analog trigger in the controller's axis range: the partner's
    // received value for its player, else axis 0 of the player's controller
    // (a local network controller is handed it to send); 0 while the player
    // takes no input. A value that is not finite is 0. The heading update
    // keeps the frame's value in analogTrigger.
    float GetAnalogTrigger();
    float analogTrigger = 0.0f;
    // The character's path test as set up for the ray-test script native.
    PlayerPathTestSetup m_pathTest;
    // The two rope models attached while the player holds a grapple item:
    // object ids, 0 when the slot is empty. The grapple item fills them at
    // its birth and clears them at its tear-down.
    uint16_t ropeModelSlots[2] = {0, 0};
    // What the moves the player starts soon after a landing add up to
    // (Player_AccumulateMoving; the landing stamp's flag marks a counted one).
    float m_movingTotal = 0.0f;
    // ---- What the states' property functions keep (sc_properties_services.cpp) ----
    // Attaches again to the attach record's item: a zero point takes the
    // record's point, a position of 0 the record's position.
    void AttachToCurrentMarkup(const qel::Vector3& point, float position);
    // The player's own collision prim off (`disabled`) or on; nothing while
    // the player has none. `ownOnly` keeps held objects' prims as they are.
    void SetCollisionDisabled(bool disabled, bool ownOnly);
    // The side of the ridden vehicle it mounted on (1: mirrored), the last
    // vehicle ridden, and whether the mount came from an engagement of kind 11.
    uint8_t vehicleSide = 0;
    // The row of its data the player's instance shows (-1: none asked for);
    // kept for the code that draws the instance's rows. Below 0 is refused.
    struct RowSelector {
        int32_t row = -1;
        void Select(int32_t value) {
            if (value >= 0) row = value;
        }
    } rowSelector;
    qel::InstanceHandle lastVehicle;
    uint8_t vehicleKind11 = 0;
    // The head bone of the look tuning turned toward the aim point within
    // the tuning's yaw and pitch limits; false (nothing set) without the
    // tuning, the bones or a point apart from the head.
    bool AimHeadAtAimPoint();
    // Set by a state entered on markup whose owner asks for the prompt;
    // the prompt row's start shows it and clears the request.
    uint8_t promptRequested = 0;
    // Set once the landing's achievement was given for this player.
    uint8_t landingAchievementGiven = 0;
    // The facing the stick's held heading was turned to, twice (the current
    // and the one before).
    float stickHeadings[2] = {};
    // ---- What the camera components read of the player ----
    // The point group framing takes for the player when it is not zero (each
    // component within the zero tolerance), else the position of the focus
    // segment; with noCameraFocus set such a player is left out instead.
    qel::Vector4 cameraFocus;
    int32_t cameraFocusSegment = 0;
    uint8_t noCameraFocus = 0;

    // ---- The player's operations (player_operations.h) ----
    // The ground probe's reach below the instance when positive, the foot
    // plant's bytes (planted; a new plant asked for).
    float probeDistanceOverride = 0.0f;
    // The water depth band and crossings of this frame (water_depth.h).
    uint32_t waterDepthFlags = 0;
    uint8_t plantByte = 0;
    uint8_t replantByte = 0;
    // The contact material: with a non-zero override word, the first override
    // for bones other than the feet (when non-zero) and the second for the
    // feet; a non-zero forced word replaces either.
    uint32_t materialOverride = 0;
    uint32_t overrideMaterials[2] = {0, 0};
    uint32_t forcedMaterial = 0;
    int8_t GetContactMaterial(int32_t ignored, int32_t bone);
    // The prompt shown while the camera cannot see the player: the time both
    // rays have stayed blocked and whether the prompt shows.
    float blockedViewTimer = 0.0f;
    uint8_t blockedViewPromptShown = 0;
    void UpdateBlockedViewPrompt();
    // The aim layer (the second processor's weight): up while the aim pose
    // holds, down to its default animation when it ends or nothing plays.
    void UpdateAimLayer();
    // Hit reactions: the set of the object data that answers the damage,
    // the direction the hit came from, and message 148 with it.
    const PlayerHitReactionSet* GetHitReactionSet(const qel::DamageCallbackData& info) const;
    bool GetHitDirection(const qel::DamageCallbackData& info, qel::Vector4* out) const;
    static void PostHitReaction(Player* player, const PlayerHitReactionSet* set, const qel::DamageCallbackData& info);
    void OnDeath(const qel::DamageCallbackData* info);
    // Each frame while carrying: the carried instance is told to drop (343)
    // when the state no longer lets the player carry it.
    void CheckCarriedRelease();
    // How much of an amount used at frame `start` has come back.
    float GetRegainedAmount(float start, float used) const;
};

// The player's parameter along `item` (segment index + fraction) while the
// player is attached to it; with no item given, the item the player hangs
// on. -1 without an item or when the item has no data (no shape record); 0
// when it has no segments or the player is not attached to it.
float PLAYER_GetAttachmentParameter(const Player* player, const MarkupItem* item);
// The height the cameras add to a tracked point (the character's height of
// its object data; 0 without one).
float PLAYER_GetCameraHeight(const Player* player);
