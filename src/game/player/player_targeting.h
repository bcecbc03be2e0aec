// A player's targeting component: whether the player aims (stick, mouse or
// aim buttons), the aim point weapons and the upper-body aim use, the reload,
// use and revive watch, the targets other code asks for (current, forced,
// override, captured, the partner of a paired move) with their two markers,
// the two charged actions of the player's gear and the weapon hit volumes with
// their contact filter. Its 64-bit flag set is read by state control, cameras
// and scripts. Main thread only.
//
// Target references are instance handles: a pooled instance that dies or is
// reused no longer resolves, and a getter that finds its handle dead clears it
// on the spot, so a dead target is never returned twice.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "core/math/vector_history.h"
#include "game/player/player_contacts.h"
#include "game/player/player_melee.h"
#include "instance/record/instance_handle.h"

class Geometry;
class Player;

// One of the player's hit volumes: its collision geometry (null: the
// definition has no shape), the definition's offset in the object data and
// its index.
struct PlayerHitVolumeEntry {
    Geometry* geometry = nullptr;
    uint32_t definitionOffset = 0;
    int32_t index = 0;
};

// The bits of the flag set. Where two uses share a bit, both act on it.
namespace targeting_flag {
inline constexpr int32_t kBlockStance = 1;       // the player blocks (hits from the front half are turned)
inline constexpr int32_t kItemInHand = 4;        // an item of the current list is in the hand
inline constexpr int32_t kForcedTarget = 6;      // a forced target is set
inline constexpr int32_t kEngagedTarget = 8;     // the engaged-target handle counts
inline constexpr int32_t kLockOn = 9;            // lock-on active (cleared together with 10)
// Lock-on through point list 0; also: the charged action counts as fully charged.
inline constexpr int32_t kLockOnList0 = 10;
inline constexpr int32_t kAimRequested = 11;     // the state asks for the aim point; no current target
inline constexpr int32_t kMarkerChoiceA = 12;    // marker choice enabled (with 14)
inline constexpr int32_t kMarkerChoiceB = 14;
inline constexpr int32_t kAimLayerFull = 15;    // with 14: the aim layer fades in over the object data's time
inline constexpr int32_t kAimLayerWanted = 16;   // the aim layer is wanted
inline constexpr int32_t kAimModeStarted = 18;
// A paired move with the linked object runs; also: the timed aim mode is armed.
inline constexpr int32_t kPairedMove = 21;
inline constexpr int32_t kAimAssist = 22;        // set from the object data and the level; a change raises a refresh
inline constexpr int32_t kBit23 = 23;            // set and cleared by the states
inline constexpr int32_t kFinishingGrab = 24;
inline constexpr int32_t kContactsOpen = 26;     // the contact list accepts entries
inline constexpr int32_t kFocusFade = 27;
// Secondary link mode runs; also: the aim effect has started.
inline constexpr int32_t kSecondaryLink = 29;
// Busy (state control tests it); also: a target was captured.
inline constexpr int32_t kBusy = 30;
inline constexpr int32_t kEngagedAttached = 31;  // the engaged target hangs on the owner
inline constexpr int32_t kAiming = 32;
// Point-list targeting off and the use button ignored; also: the aim-cone test is on.
inline constexpr int32_t kNoPointTargeting = 33;
inline constexpr int32_t kReloadRequested = 37;
inline constexpr int32_t kAimLayerDone = 38;     // the aim layer played out and fades
}  // namespace targeting_flag

// Targeting flag 24: a finishing grab is running.
inline constexpr int32_t kTargetingFlagFinishingGrab = targeting_flag::kFinishingGrab;

// A target marker's fade: its display value runs 0 to 1 while fading in and
// back while fading out; a marker that is not active ignores both.
struct TargetMarker {
    static constexpr uint32_t kFadingIn = 0x100;
    static constexpr uint32_t kHeldByGrab = 0x200;
    static constexpr uint32_t kFocus = 0x40;       // the marker carries the focus
    static constexpr uint32_t kFocusBit7 = 0x80;
    Instance* owner = nullptr;
    qel::InstanceHandle target;
    float timer = 0.0f;
    int32_t active = 1;
    uint32_t flags = 0;
    float fadeInTime = 0.0f;    // from the owner's object data
    float fadeOutTime = 0.0f;
    float range = 0.0f;         // a drawn weapon's range
    // fading in: 1 - timer / fade-in time; else 1 while lockOn; else timer /
    // fade-out time. A zero fade time reads as done.
    float GetDisplayValue(bool lockOn) const;
    void StartFadeIn();
    void StartFadeOut();
    void Reset();   // timer 0, target and bits cleared
    // Bit 9 (held on): set keeps the marker on its target.
    void SetHeld(bool on) { flags = on ? (flags | kHeldByGrab) : (flags & ~kHeldByGrab); }
    // An enabled marker takes a new live target (null clears it): the timer
    // starts at the fade-in time and, under lock-on, the fade in starts,
    // unless the target is the forced one.
    void SetTarget(Instance* instance);

    // ---- The focus a close-combat move puts on the target ----
    // The camera offset of the focus view for the target point: its length
    // is what the camera's distance from the player leaves of the focus
    // distance, its height a random draw within the room the point leaves,
    // its side away from the point's. Stores the camera's distance.
    qel::Vector3 ComputeFocusOffset(const qel::Vector3& point);
    // Starts the focus on the point (null: the target's aim point): the
    // offset, the HUD's focus bits, the marker's focus bit. False without a
    // point or target: nothing changes.
    bool StartFocus(const qel::Vector3* point);
    // The HUD's focus bits and the marker's bits 6 and 7 back.
    void ResetFocusUi();
    qel::Vector3 focusOffset;       // while kFocus is set
    float focusDistance = 0.0f;     // the camera's distance when the focus started
    int32_t focusWords[2] = {};
};
// Cleared whenever a marker's focus starts.
extern uint32_t g_playerFocusWord;

// A charged action of the player's gear (a throw or shot held and released).
struct PlayerChargeAction {
    static constexpr uint32_t kCharging = 0x1;
    static constexpr uint32_t kReticleShown = 0x40;   // also: the action plays an animation event
    static constexpr uint32_t kSpent = 0x80;          // also: the timed aim mode's latch input
    static constexpr uint32_t kAimEffect = 0x200;     // also: the action was spent
    Instance* owner = nullptr;
    float minimum = 0.1f;
    float scales[2] = {1.0f, 1.0f};
    float maximum = 10.0f;
    float value = 0.0f;          // the charge an item use takes and replaces
    int8_t lean = 0;             // negative: the player leans into the aim
    float chargeTime = 0.0f;
    float releaseTime = 0.0f;
    qel::InstanceHandle target;  // the target entry: handle and bone
    int32_t targetBone = -1;
    uint32_t flags = 0;
    // The state an item use resets: the lean and the flag word.
    void ResetState() {
        lean = 0;
        flags = 0;
    }
    // Stops charging: charge and release time -1, no target. While the
    // owner's player is in action state 1 or 2 the release first fires the
    // charged-action table (ChargedActionSlots_Aim) with the charge and
    // release fractions.
    void Release();
    // The same stop without firing anything (the component's tear-down).
    void Drop();
    // 0..1: 1 while the owner's targeting counts the action fully charged
    // (flag 10) or the maximum is not positive, else charge time / maximum.
    float GetChargeFraction() const;
    // The action's reticle: the screen place (centre-relative) of `point`,
    // or without one of the target's aim point, else of the owner player's
    // aim point; nothing changes without an owner player.
    void UpdateReticle(const qel::Vector3* point);
    qel::Vector3 reticle;
    uint8_t reticleOnScreen = 0;
    uint8_t reticleInFront = 0;
    static constexpr uint32_t kSlotOption4 = 0x4;
    static constexpr uint32_t kSlotOption8 = 0x8;
};

class PlayerTargeting {
public:
    static constexpr int32_t kStateBits = 64;
    static constexpr int32_t kReferences = 7;
    static constexpr int32_t kMaxContacts = 4;
    static constexpr int32_t kGeometryCapacity = 20;
    static constexpr int32_t kFrameWords = 10;

    // A component with no owner (tests, and the record before set-up).
    PlayerTargeting();
    // The player's own: the weak-reference table ready, the two charge
    // actions (which clear the global charged-action table), the hit-volume
    // contact filter registered, bit 22 from the object data and the level,
    // the facing from the owner's yaw.
    PlayerTargeting(Player* player, Instance* owner);
    ~PlayerTargeting();
    PlayerTargeting(const PlayerTargeting&) = delete;
    PlayerTargeting& operator=(const PlayerTargeting&) = delete;
    // Lets go of everything the component holds; the references are dropped
    // from the last to the first. Safe to call twice.
    void Release();

    // ---- The flag set ----
    // Bit n; false outside 0-63.
    bool TestFlag(int32_t n) const { return n >= 0 && n < kStateBits && ((flags >> n) & 1u) != 0; }
    void SetFlag(int32_t n, bool on = true) {
        if (n < 0 || n >= kStateBits) return;
        if (on)
            flags |= uint64_t{1} << n;
        else
            flags &= ~(uint64_t{1} << n);
    }
    void ClearFlag(int32_t n) { SetFlag(n, false); }
    bool TestFlag10() const { return TestFlag(10); }
    bool TestFlag11() const { return TestFlag(11); }
    bool TestFlag21() const { return TestFlag(21); }
    bool TestFlag22() const { return TestFlag(22); }
    bool TestFlag24() const { return TestFlag(24); }
    bool TestFlag29() const { return TestFlag(29); }
    bool TestFlag30() const { return TestFlag(30); }
    bool TestFlag32() const { return TestFlag(32); }
    void SetBit23(bool on) { SetFlag(targeting_flag::kBit23, on); }
    // Flag 22 changes raise the refresh request the aim-assist users watch.
    void SetAimAssistFlag(bool on);

    // ---- The per-frame step ----
    // Point lists, the lock-on or free aim (by the object data), the aim mode
    // (mouse or stick by the object data), reload, use, the references'
    // refresh, the aim point, the target choice of list 0, the revive watch
    // and the co-op exchange with two players, the timed aim mode, then the
    // engagement and the combat slots.
    void UpdateFrame(float unscaledFrameTime);
    // A lock-on holds point list 0's chosen target: once that is gone the
    // lock ends. Free aim holds no lock: one left over ends.
    void UpdateLockOn();
    void UpdateFreeAim();
    // Flags 9 and 10 cleared (the markers fade out when list 0 held it), the
    // lock word 0, list 0's lock cleared.
    void EndLock();
    // The lock-on's flags and word cleared, its markers faded out when list 0
    // held it: the first steps of both EndLock and ClearTarget.
    void DropLockOn();
    // Every target reference whose object is gone is dropped.
    void RefreshTargetReferences();
    // The primary marker follows list `list`'s current target; when that
    // target is a point list's choice, the list picks it for the player
    // first (kept, or chosen anew once per update).
    void ChooseTarget(int32_t list);
    // This player's current target into its entry of the co-op share.
    void ExchangeCoopTargets();
    void UpdateAimModeMouse();
    void UpdateAimModeStick();
    void StartAiming();
    void StopAiming();
    void CheckReloadInput();
    void CheckUseInput();
    // Only with flag 11 or force: the aim point, the aim distance and the
    // aimed-at instance of the player.
    void UpdateAimPoint(bool force);
    void TryRevivePartner();
    // The horizontal world direction (z 0) a screen-space stick direction
    // points along on the plane through the aim origin; the stored facing (or
    // the yaw's direction) when the camera ray runs parallel to that plane.
    qel::Vector3 ScreenToWorld(float x, float y);
    qel::Vector3 GetAimOrigin() const;
    // Whether the mouse aims for this player: it has no input slot of its
    // own (slot 0), the keyboard and mouse are in use (not pad mode), a mouse
    // is present and input is open.
    bool UsesMouse() const;
    // The cursor's direction on screen from the aim origin's place there
    // (the player camera's view and its projection at aspect 1; the
    // cursor's across value divided by the screen aspect), screen y up;
    // normalised when asked and not zero. False, with 0 0, when the mouse
    // does not aim.
    bool MouseScreenDirection(float& x, float& y, bool normalise);
    // The timed aim mode: message 412, events 53/54 on the latch's edges,
    // the engaged target attached once. Returns the latch.
    bool UpdateAimMode();
    bool StartAimEffect();
    // From owner + (0, 0, 0.7 x height) along direction; the ray's end.
    qel::Vector3 CastAimRay(const qel::Vector3& direction);

    // ---- Targets ----
    // Null with flag 11; else the forced, the direct, the lock-on or point
    // list i's chosen target (i = -1: none of the lists).
    qel::InstanceHandle* GetCurrentTargetRef(int32_t list);
    Instance* GetCurrentTarget(int32_t list);
    // Each a reference's object; a dead reference is cleared and gives null.
    Instance* GetTarget() { return Resolve(currentTarget); }
    Instance* GetFocusTarget() { return Resolve(focusTarget); }
    Instance* GetAimTargetA() { return Resolve(aimTargetA); }
    Instance* GetAimTargetB() { return Resolve(aimTargetB); }
    Instance* GetForcedTarget() { return Resolve(forcedTarget); }
    // The override target while alive, else the current one.
    Instance* GetPreferredTarget();
    void ClearTarget();
    void ReleaseForcedTarget();
    TargetMarker* GetMarker(bool secondary);
    // Whether the player moves as in combat: in-use list 2 or 3 yes, 7 or 12
    // no; else flags 9, 10, 30, 21 or 24, an item in use with flag 32, or
    // driving a vehicle.
    bool IsInCombatMove(int32_t inUseList) const;
    bool IsInCombatMove() const;
    bool IsLocked() const { return TestFlag(9) || TestFlag(10); }
    void SetOverrideTarget(Instance* instance, int32_t kind) {
        overrideTarget.Set(instance);
        overrideKind = kind;
    }
    // The override target resolves and names a kind (not 0).
    bool HasOverrideTarget() const { return overrideTarget.Get() != nullptr && overrideKind != 0; }
    void SetPairedTarget(Instance* instance) { pairedTarget.Set(instance); }
    // The target the player is made to take (event 517); null lets go.
    void SetForcedTarget(Instance* instance) { forcedTarget.Set(instance); }
    // Point list 7's target into the captured handle (not one that stands in
    // for another instance); bit 30 in every case.
    void CaptureTarget();
    void ClearHeldIfMatches(const Instance* instance);

    // ---- Hit volumes ----
    // Bit 0 of the flag byte of every listed hit volume's owner data; indices
    // at or past the geometry count are skipped.
    void SetHitVolumesEnabled(bool on);
    // Switches on or off every sphere primitive of the owner's current model
    // whose record names kind 9 (an attack sphere) with sub id `id`.
    void SetModelHitVolumesEnabled(int32_t id, bool on);
    // The on bit of every attack sphere (kind 9) of the model keyed `key`:
    // value 0 turns them off, any other on (SetModelHitVolumesEnabled).
    void SetModelPartFlag(int32_t key, int32_t value) { SetModelHitVolumesEnabled(key, value != 0); }
    // Releases every hit volume's geometry from the owner and empties the list.
    void ReleaseGeometries();

    // The close-combat operations animations start at chosen frames. The
    // radial damage of the current attack is a least form: nothing is hit.
    // The focus link: flag 29 while it runs; its start puts the first
    // marker's focus on its target (when it has one); its end resets the
    // first two fade channels, fires event 52, ends the override camera,
    // gives the HUD's focus bits back and drops the markers' focus and grab
    // bits.
    void StartSecondaryLink();
    void EndSecondaryLink();
    // Flag 27's end: the HUD's bit 15 cleared and 12 set, the fade channels
    // reset over the focus end time, event 59.
    void EndFocusFade();
    // The held object takes the attack's amount and type from the player,
    // when it is alive and has health.
    void DamageHeldObject();
    void ApplyAttackRadialDamage() {}
    // Ends a paired move (flag 21 only): message 63 to the linked object,
    // linked and paired partner dropped, the focus link ended, the player
    // detached, flags 21 and 31 cleared. The owner; null without flag 21.
    Instance* ReleaseLinkedObject();

    // ---- The record ----
    Player* player = nullptr;
    Instance* owner = nullptr;
    TargetMarker primaryMarker, secondaryMarker;
    // The seven target references, in order.
    qel::InstanceHandle currentTarget;
    qel::InstanceHandle focusTarget;
    qel::InstanceHandle aimTargetA, aimTargetB;
    qel::InstanceHandle spareReference;
    qel::InstanceHandle lastAimTarget;   // released whenever the aim point has no target
    qel::InstanceHandle forcedTarget;
    qel::InstanceHandle contactHandle;
    int32_t contactWord = 0;
    // The object the targeting holds linked (a grabbed or guided one, the
    // partner of a paired move); let go at a knock-down.
    qel::InstanceHandle linkedObject;
    qel::InstanceHandle heldObject;
    qel::InstanceHandle engagedTarget;   // read while flag 8 is set; attached by the aim mode
    qel::InstanceHandle capturedTarget;
    qel::InstanceHandle attachHandle;
    // The targets in contact with the player, at most four.
    int32_t contactCount = 0;
    PlayerContactEntry contacts[kMaxContacts];
    static constexpr int32_t kHitListSize = 8;
    Instance* hitList[kHitListSize] = {};   // already hit by the current attack
    uint64_t flags = 0;
    int32_t mode = 0;                    // the targeting mode word
    // Two mode words (2 and 3 unless the states set them), the option word
    // and the value word the state properties set.
    int32_t modeWordA = 2, modeWordB = 3;
    int32_t optionWord = 0;
    uint32_t valueWord = 0;
    // The limits word of the two charge actions, kept apart from their flag
    // words, which item uses reset.
    int32_t limits[2] = {};
    int32_t overrideKind = 0;
    qel::InstanceHandle overrideTarget;  // preferred while alive
    qel::InstanceHandle pairedTarget;    // one-shot partner of the next paired move
    float pairedTime = 0.0f;
    uint8_t stickHeld = 0;
    uint8_t facingStored = 1;
    float lastStickX = 0.0f, lastStickY = 0.0f;
    qel::Vector3 facing;                 // the facing when aiming started
    uint8_t aimLatch = 0;
    int32_t aimWord = 0;   // non-zero while the player aims (the combat reset clears it)
    // Per-frame words, zeroed at construction; word 0 counts the held object.
    int32_t frameWords[kFrameWords] = {};
    qel::VectorHistory aimHistory;
    PlayerChargeAction primaryCharge, secondaryCharge;
    int32_t refreshRequests = 0;         // raised for the targeting code's next update
    // The geometry list (capacity 20): one per hit-volume definition, and the
    // hit-volume definition's indices into it.
    qel::DynArray<PlayerHitVolumeEntry> hitVolumes;
    qel::DynArray<int32_t> hitVolumeIndices;
    // The player's contact table: its rows in the physics world's pair
    // table, held from construction to Release.
    PlayerContactTable contactFilter;
    int32_t secondaryLinks = 0;
    // Who hurt the player last and when (the game tracker's time count).
    qel::InstanceHandle attacker;
    uint32_t attackerTime = 0;
    // The two aim records: a value that builds up to its maximum.
    struct AimRecord {
        float value = 0.0f;
        float maximum = 0.0f;
        bool initialised = false;   // the value was set once; later inits move only the maximum
    } aimRecords[2];
    bool hasAimPoint = false;            // the aim point has been computed once

    // ---- Close-combat links ----
    // The attack the player is linked to: its target, and the two attack
    // records (bone aimed at, flag word whose bit 9 marks the link).
    static constexpr uint32_t kAttackLinked = 1u << 9;
    static constexpr int32_t kNotifyCapacity = 8;
    struct AttackRecord {
        int32_t bone = -1;
        uint32_t flags = 0;
    } attackRecords[2];
    qel::InstanceHandle attackTarget;
    // The instances told when a move ends (message 235), each with the
    // chances of the first two notify types and a stop flag.
    struct NotifyEntry {
        qel::InstanceHandle instance;
        float chance[2] = {};
        bool stop = false;
    } notifyList[kNotifyCapacity];
    int32_t notifyCount = 0;
    // Empties the hit list of the current attack.
    void ClearHitList();
    // Lets go of the focus and second aim targets and of the secondary
    // charge action; clears flags 12 and 14.
    void ClearMeleeRefs();
    // Ends the attack link: message 64 to the attack target while agent 0's
    // animation event has not fired yet, the player detached, the attack
    // target and both records' link bit cleared, flag 24 cleared.
    void ReleaseAttackLink();
    // Message 235 to the list's entries: FireLinkedEvents (type). Returns the
    // number of messages posted.
    int32_t NotifyListEntries(int32_t type) { return FireLinkedEvents(type); }

    // ---- The combat states' targeting (player_targeting_look.cpp) ----
    // Message 235 to the linked objects (the notify list) by chance: column
    // 0 their first chance, 1 their second, any other 1.0, each against a
    // draw of the shared generator / 32767. An entry that fired with its stop
    // flag ends the walk, except in column 2. Returns the messages posted.
    int32_t FireLinkedEvents(int32_t column);
    // The upper body's look at the preferred target (locked: controller 1,
    // mode 5) or along the free aim (controller 0, mode 7), each blended in
    // over 3 with the other blended out; without a target the grapple's aim
    // point while the player stands on a support. `enable` false switches
    // both controllers off. Nothing without look-at controllers.
    void UpdateLookAt(bool enable);
    // With a current item in inventory list 3 that launches: the gear's aim
    // point lies within the item's launch range of the owner raised by the
    // interaction height. False otherwise.
    bool ItemRangeTest() const;
    // The finishing grab on list 5's current target (alive, not a part, with
    // a grab animation from query 356): the player is placed the target's
    // distance before it facing it (blended over query 358's frames, at once
    // without), the target posted message 243, flag 24 set. False: nothing.
    bool StartFinishingGrab();
    // A paired move of `move` with, by priority, the one-shot paired target,
    // the linked object of a running move, the override target (its kind
    // replaces `move`) or list 5's current target: its animation (query 359)
    // plays, the player is placed before it, the partner gets message 192,
    // flag 22 cleared and 21 set. Its step runs while flag 21 is set and the
    // player reads input: the move and the time it has run are kept.
    bool StartPairedMove(int32_t move);
    void PairedMoveStep(float frameTime);
    int32_t pairedMove = 0;
    float pairedMoveTime = 0.0f;
    // Lets go of the held (captured) target and clears flag 30; a target
    // with a body is shoved away from the player by the running attack's
    // knock-back (strength, speed and lift x 100) at its centre.
    void ReleaseHeldTarget();
    // The melee approach: the target it runs toward and the point-list
    // entry it runs along (null: a stand-off alignment).
    qel::InstanceHandle approachHandle;
    qel::InstanceHandle approachEntry;

    // ---- Melee contacts and paired moves (player_melee.cpp) ----
    struct HitSlot {
        bool added = false;
        int32_t slot = -1;
    };
    // The instance into the first empty hit-list slot: not added when it is
    // listed already (its slot) or the list is full (-1).
    HitSlot RegisterHit(Instance* instance);
    // Message 38: the running attack hits the contact's instance (a part's
    // owner) once: damage, knock-back along the horizontal from the player
    // (an impulse when one of the bodies is the target's), the hit event.
    void HandleAttackContact(const MeleeContact& contact);
    PairedMoveData MakePairedMoveData(Instance* partner, const qel::Vector3& position,
                                      const qel::Vector3& partnerRotation, float blendTime, int32_t kind) const;
    // Messages 234 / 209: an attacker engages or leaves. At most four, one per
    // kind; a removal drops every entry of the attacker.
    void AddContact(const PlayerContactEntry& entry);
    void RemoveContact(const PlayerContactEntry& entry);
    // Query 367: below min(limit, 4) entries, flag 26 set and no entry of the kind.
    bool CanAcceptContact(const PlayerContactQuery& query) const;
    // Flag 22 set or cleared; either raises the refresh request. Clearing
    // also sets bit 1 of the HUD's first display mask while a HUD exists.
    void SetFlag22();
    void ClearFlag22();
    const AttackTuning* attackTuning = nullptr;   // the attack in progress
    int32_t knockBackPushes = 0;                  // knock-backs of targets without a body in contact
    float linkEndTime = 0.0f;                     // the fade end times of the focus link and fade
    float focusEndTime = 0.0f;

    // ---- Weapon events and the age of the current target ----
    // The aimed weapon's event at the point: not against enemies; only for a
    // live item in use whose use data carries kFlagTargetEvent and whose
    // range falls short of the player's aim distance. True when it fired.
    bool TriggerWeaponTargetEvent(const Instance* target, const qel::Vector3& point);
    // Notes when the current target changed (the game tracker's gameplay
    // milliseconds); the rules ask how long ago it was chosen.
    void NoteCurrentTarget();
    uint32_t CurrentTargetAgeMs();
    qel::InstanceHandle notedTarget;
    uint32_t notedTargetTimeMs = 0;

private:
    static Instance* Resolve(qel::InstanceHandle& reference) {
        Instance* instance = reference.Get();
        if (instance == nullptr) reference = qel::InstanceHandle{};
        return instance;
    }
    float StickMagnitude() const;
};

// A partner's revive reached this machine: the instance's player is marked
// as being revived and posted message 519 (not a player: nothing).
void PLAYER_ReceiveRevival(Instance* instance);
// Whether the level lets the object data's option byte switch on bit 22.
bool PlayerTargeting_LevelAllowsOption();
// Set while a player's timed aim mode holds its latch (events 53 and 54).
extern uint8_t g_playerAimActive;
// Whether aim assist may be offered (set by every new targeting) and whether
// it runs (cleared by every new targeting).
extern uint8_t g_aimAssistAvailable;
extern uint8_t g_aimAssistActive;
// The targets the two co-op players share: four entries, a block of 21 words
// and two words. Every new targeting starts it empty.
struct CoopTargetShare {
    qel::InstanceHandle entries[4];
    int32_t words[21] = {};
    int32_t extra[2] = {};
    void Reset() { *this = CoopTargetShare{}; }
};
extern CoopTargetShare g_coopTargetShare;

// The point of `target` a player aims at: the target point of its models
// that carries the value `bone` (a point list's point value), else the
// target's position. While the player's primary marker is in focus mode the
// target refines it: query 346 with the point (a Vector3 the answer may
// rewrite; a non-finite answer is ignored). False without a target.
bool GetTargetAimPoint(const Player* player, qel::Vector3& out, const Instance* target, int32_t bone);
inline constexpr int32_t kQueryFocusAimPoint = 346;
inline constexpr int32_t kMessageAttackLinkEnded = 64;
inline constexpr int32_t kMessageTargetNotify = 235;
