// The targeting component's construction, its targets and markers, and the
// aim-mode switches. The aim point and the screen mapping are in
// player_aim_point.cpp.
#include "game/player/player_targeting.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/stream/stream_unit.h"
#include "game/player/charged_action_slots.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_progress.h"
#include "core/containers/weak_ref.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_device.h"
#include "input/input_mode.h"
#include "input/mouse_state.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/geometry.h"
#include "ui/hud_flags.h"
#include "ui/ui_managers.h"

namespace {

using namespace targeting_flag;

// The action records the targeting reads (the action map keeps twelve words
// per record, so a record's word offset is twelve times its index).
constexpr int32_t kActionAimStick = 396 / 12;
// Word offset 420 is record 35.
constexpr int32_t kActionAimTimersA = 420 / 12;
constexpr int32_t kActionReload = 480 / 12;
constexpr int32_t kActionUse = 1152 / 12;
constexpr int32_t kActionRevive = 1608 / 12;
constexpr int32_t kActionAimTimersB = 1656 / 12;

constexpr uint32_t kStateBit1 = 0x2;
constexpr uint32_t kStateBit2 = 0x4;
constexpr uint32_t kStateBit4 = 0x10;

constexpr int32_t kMessageUse = 476;
constexpr int32_t kMessageReload = 477;
constexpr int32_t kMessageAimEnd = 345;
constexpr int32_t kMessageRevive = 519;
constexpr int32_t kMessageAimModeItem = 412;
constexpr int32_t kQueryVehicle = 382;
constexpr int32_t kQueryDriver = 383;
constexpr int32_t kQueryItemRecordFlags = 55;
constexpr int32_t kQueryItemBlocksAim = 87;

constexpr int32_t kEventAimStart = 58;
constexpr int32_t kEventAimStop = 59;
constexpr int32_t kEventAimModeOn = 53;
constexpr int32_t kEventAimModeOff = 54;
constexpr int32_t kRideFamilyNoAim = 7;
constexpr float kAimStartMagnitude = 0.25f;
constexpr float kAimTimerStarted = 1000.0f;
constexpr float kAttachDelayScale = 100.0f;
constexpr int32_t kHudFlagNoAimAssist = 1;

// A missing controller, missing map or bad action reads as 0, so a caller's bit test sees nothing
// pressed. Whether input is enabled isn't tested here; callers add InputOpen where it matters.
uint32_t ActionState(const Player* player, int32_t action) {
    const InputController* c = player != nullptr ? player->GetInputController() : nullptr;
    const InputActionMap* map = c != nullptr ? c->actionMap : nullptr;
    if (map == nullptr || map->actions == nullptr || action < 0 || action >= kInputActionRecords) return 0;
    return map->actions[action].state;
}

bool InputOpen(const Player* player) { return player != nullptr && player->IsInputEnabled(); }

// The timed aim mode tells the item only through a device with analogue
// sticks (a pad); a player without a device has none.
bool HasAnalogSticks(const Player* player) {
    const InputController* controller = player != nullptr ? player->GetInputController() : nullptr;
    return controller != nullptr && controller->device != nullptr &&
           (controller->device->GetCapabilities() & kInputCapabilityAnalogSticks) != 0;
}

const PlayerObjectData* DataOf(const Instance* owner) { return owner != nullptr ? PLAYER_GetObjectData(owner) : nullptr; }

// A negative inUseList means no item, and gives null.
Instance* InUseItem(const Player* player) {
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    return inventory != nullptr && inventory->inUseList >= 0 ? inventory->GetItemInstance(inventory->inUseList) : nullptr;
}

// The player must not be null here; the caller checks it. Riding nothing, or something without
// object data, matches no family.
bool RidesFamily(const Player* player, uint16_t family) {
    const Instance* ridden = player->ridden.Get();
    const auto* header = ridden != nullptr ? static_cast<const ObjectFamilyHeader*>(ridden->objectData) : nullptr;
    return header != nullptr && header->familyId == family;
}

}  // namespace

// These are global, not per player: constructing a targeting component with a player and owner
// rewrites the two assist bytes and resets the share. UpdateAimMode writes g_playerAimActive when
// its armed state changes.
uint8_t g_playerAimActive = 0;
uint8_t g_aimAssistAvailable = 0;
uint8_t g_aimAssistActive = 0;
CoopTargetShare g_coopTargetShare;

// ---- Markers ----

float TargetMarker::GetDisplayValue(bool lockOn) const {
    // The value rises as the timer falls: with a fade-in time of 0.5, a timer of 0.2 shows 0.6.
    // This test precedes lockOn, so a locked marker still fades in before it holds 1.
    if ((flags & kFadingIn) != 0) return fadeInTime > 0.0f ? 1.0f - timer / fadeInTime : 1.0f;
    if (lockOn) return 1.0f;
    // Fading out, the timer itself is the share left: 0.2 of 0.5 shows 0.4, and a timer at 0 shows
    // nothing.
    return fadeOutTime > 0.0f ? timer / fadeOutTime : 0.0f;
}

void TargetMarker::StartFadeIn() {
    if (active == 0) return;
    // A timer at rest starts a full fade. A second call during a fade-in ends it at once, since
    // timer 0 with the flag still set shows 1. A marker fading out turns round at its present
    // value: shown at 0.25 with a fade-in time of 0.5, it gets a timer of 0.375, which again shows
    // 0.25.
    if (timer <= 0.0f)
        timer = fadeInTime;
    else if ((flags & kFadingIn) != 0)
        timer = 0.0f;
    else
        timer = (1.0f - GetDisplayValue(false)) * fadeInTime;
    if (timer > 0.0f) flags |= kFadingIn;
}

// Mirrors StartFadeIn. A marker whose fade-in has finished shows 1 and so gets the whole
// fadeOutTime; one caught at 0.6 gets 0.6 of it. A call during a fade-out ends it at once.
void TargetMarker::StartFadeOut() {
    if (active == 0) return;
    const bool fadingIn = (flags & kFadingIn) != 0;
    if (timer <= 0.0f && !fadingIn)
        timer = fadeOutTime;
    else if (!fadingIn)
        timer = 0.0f;
    else
        timer = GetDisplayValue(false) * fadeOutTime;
    // Cleared last, because GetDisplayValue above still needs the flag to give the fade-in value.
    flags &= ~kFadingIn;
}

// The owner, the active state and the two fade times stay, so the marker can be used again without
// being set up anew.
void TargetMarker::Reset() {
    timer = 0.0f;
    target = qel::InstanceHandle{};
    flags &= ~(kFadingIn | kHeldByGrab);
}

// Passes the charge on to the slots when the player's action byte is 1 or 2, and drops it in
// either case. The drop has to come last, because the target, bone and times are read before it.
void PlayerChargeAction::Release() {
    const Player* player = INSTANCE_GetPlayer(owner);
    if (player != nullptr && (player->m_actionByte == 1 || player->m_actionByte == 2)) {
        const PlayerObjectData* data = DataOf(owner);
        const float frames = data != nullptr ? static_cast<float>(data->aimTuning.chargeFrames[0]) : 0.0f;
        // No frame count: the release counts as complete.
        const float release = frames > 0.0f ? 1.0f - releaseTime / frames : 1.0f;
        // Handed over inverted below: without point lists the slots get true. An empty target goes
        // over as a null record, not as an empty handle.
        const bool listBit2 = player->m_pointLists != nullptr && (player->m_pointLists->lists[0].flags & 0x4u) != 0;
        const qel::InstanceHandle* record = target.instance != nullptr ? &target : nullptr;
        ChargedActionSlots_Aim(owner, record, targetBone, !listBit2, (flags & kSlotOption4) != 0,
                               (flags & kSlotOption8) != 0, GetChargeFraction(), release);
    }
    Drop();
}

// A lock on list 0 counts as fully charged, as does a maximum that isn't positive. Otherwise the
// share is clamped to 0..1: 0.5 of a maximum of 2 gives 0.25, and the -1 that Drop stores gives 0.
float PlayerChargeAction::GetChargeFraction() const {
    const Player* player = INSTANCE_GetPlayer(owner);
    if (player != nullptr && player->m_targeting != nullptr && player->m_targeting->TestFlag(targeting_flag::kLockOnList0))
        return 1.0f;
    if (!(maximum > 0.0f)) return 1.0f;
    const float f = chargeTime / maximum;
    return f > 1.0f ? 1.0f : (f > 0.0f ? f : 0.0f);
}

// Of the flags only kCharging goes; the slot options and kSpent stay, and so does the owner.
void PlayerChargeAction::Drop() {
    flags &= ~kCharging;
    chargeTime = -1.0f;
    releaseTime = -1.0f;
    target = qel::InstanceHandle{};
    targetBone = -1;
}

// ---- Construction ----

bool PlayerTargeting_LevelAllowsOption() {
    if (PlayerProgressData::GetActiveLevelResult() != 0) return false;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (unit == nullptr || unit->level == nullptr) return false;
    uint8_t bytes[sizeof unit->settings];
    // The option is read by its byte offset, not by a member name. The settings must therefore
    // stay at least 12 bytes long with this byte in its place.
    std::memcpy(bytes, &unit->settings, sizeof bytes);
    return bytes[11] != 0;
}

// Reserves the volume list only; the slot table, the markers and the global state are left to the
// other constructor.
PlayerTargeting::PlayerTargeting() { hitVolumes.Reserve(kGeometryCapacity); }

PlayerTargeting::PlayerTargeting(Player* p, Instance* o) : player(p), owner(o) {
    // Made on demand: the first component creates the table, and later ones find it ready and
    // leave its slots alone.
    if (!qel::WeakRef::IsSlotTableReady()) qel::WeakRef::InitSlotTable(qel::kWeakRefSlotCount);
    aimHistory = qel::VectorHistory{};
    aimHistory.capacity = qel::VectorHistory::kMaxSamples;
    hitVolumes.Reserve(kGeometryCapacity);
    for (PlayerChargeAction* action : {&primaryCharge, &secondaryCharge}) {
        *action = PlayerChargeAction{};
        // Set after the assignment above, which would wipe it.
        action->owner = owner;
        // Every new charged action starts the global table afresh.
        ChargedActionSlots_Clear();
    }
    for (TargetMarker* marker : {&primaryMarker, &secondaryMarker}) marker->owner = owner;
    const PlayerObjectData* data = DataOf(owner);
    // Without object data the markers keep their default fade times, and the aim-assist flag isn't
    // touched.
    if (data != nullptr) {
        for (TargetMarker* marker : {&primaryMarker, &secondaryMarker}) {
            marker->fadeInTime = data->markerFadeIn;
            marker->fadeOutTime = data->markerFadeOut;
        }
        // The forced setting wins by itself; the optional one also needs the level's consent,
        // which is asked for only in that case.
        SetAimAssistFlag(data->aimAssistForced != 0 ||
                         (data->aimAssistOption != 0 && PlayerTargeting_LevelAllowsOption()));
    }
    if (owner != nullptr) contactFilter.Create(owner);
    g_aimAssistAvailable = 1;
    g_aimAssistActive = 0;
    // Without aim assist the HUD shows its free-aim state.
    if (!TestFlag(kAimAssist) && GetHudMenuScreen() != nullptr) HUD_SetFlag(kHudFlagNoAimAssist);
    modeWordA = 2;
    modeWordB = 3;
    g_coopTargetShare.Reset();
    // The starting direction is the owner's heading about z, or heading 0 without an owner.
    qel::Vector3FromHeading(facing, owner != nullptr ? owner->rotation.z : 0.0f);
    facing.w = 0.0f;
    facingStored = 1;
}

PlayerTargeting::~PlayerTargeting() { Release(); }

// The destructor calls this as well, so after an explicit call it runs a second time and each step
// must bear repeating. The owner is null from here on, while the player pointer stays.
void PlayerTargeting::Release() {
    primaryCharge.Drop();
    secondaryCharge.Drop();
    contactFilter.Release();
    owner = nullptr;
    hitVolumes.Clear();
    hitVolumeIndices.Clear();
    // kReferences must match this list: the loop below walks it by that count, from the last entry
    // to the first.
    qel::InstanceHandle* references[kReferences] = {&currentTarget, &focusTarget,    &aimTargetA,   &aimTargetB,
                                                    &spareReference, &lastAimTarget, &forcedTarget};
    for (int32_t i = kReferences - 1; i >= 0; --i) *references[i] = qel::InstanceHandle{};
}

// refreshRequests goes up only on a real change, so setting the same value repeatedly asks for no
// refresh.
void PlayerTargeting::SetAimAssistFlag(bool on) {
    if (TestFlag(kAimAssist) == on) return;
    SetFlag(kAimAssist, on);
    ++refreshRequests;
}

// ---- Targets ----

qel::InstanceHandle* PlayerTargeting::GetCurrentTargetRef(int32_t list) {
    // The sources are tried in a fixed order: forced target, direct target, list 0 under its lock,
    // then the caller's list. The result points into this component, the player or its lists, so
    // the caller doesn't own it.
    if (TestFlag(kAimRequested)) return nullptr;
    if (Instance* item = InUseItem(player); item != nullptr && ITEM_GetUseData(item) == nullptr) {
        // An item in use that has no use data blocks targeting, unless its record belongs to list
        // 3.
        const ItemRecord* record = ITEM_GetRecord(item);
        if (record == nullptr || record->list != 3) return nullptr;
    }
    if (TestFlag(kForcedTarget)) {
        Resolve(forcedTarget);
        return &forcedTarget;
    }
    // A timer of exactly 0 still counts as running. The direct target is returned even when its
    // handle is empty, which hides the lists behind it.
    if (player != nullptr && player->directTargetTimer >= 0.0f) return &player->directTarget;
    PlayerPointLists* lists = player != nullptr ? player->m_pointLists : nullptr;
    if (lists == nullptr) return nullptr;
    // The lock overrides the list asked for, even -1, which otherwise means no list.
    if (TestFlag(kLockOnList0)) return lists->ChosenTarget(0);
    return list != -1 ? lists->ChosenTarget(list) : nullptr;
}

Instance* PlayerTargeting::GetCurrentTarget(int32_t list) {
    const qel::InstanceHandle* reference = GetCurrentTargetRef(list);
    return reference != nullptr ? reference->Get() : nullptr;
}

// The override wins only while it still resolves to an instance; after that the current target is
// used again.
Instance* PlayerTargeting::GetPreferredTarget() {
    if (Instance* preferred = Resolve(overrideTarget)) return preferred;
    return Resolve(currentTarget);
}

// UpdateAimModeStick calls this on each update while aim mode isn't started, so it has to bear
// repetition; the item in use gets the aim-end message each time.
void PlayerTargeting::ClearTarget() {
    DropLockOn();
    if (TestFlag(kForcedTarget)) ReleaseForcedTarget();
    PlayerPointLists* lists = player != nullptr ? player->m_pointLists : nullptr;
    // In a lock mode the markers are reset and list 0 keeps its chosen entry; otherwise the entry
    // is cleared and the markers are left. The list's lock goes in both cases.
    if (player != nullptr && player->lockModeByte != 0) {
        primaryMarker.Reset();
        secondaryMarker.Reset();
    } else if (lists != nullptr) {
        lists->ClearChosen(0);
    }
    if (lists != nullptr) lists->ClearLock(0);
    ReleaseLinkedObject();
    ClearFlag(kFocusFade);
    stickHeld = 0;
    facingStored = 0;
    if (Instance* item = InUseItem(player)) INSTANCE_PostMessage(item, kMessageAimEnd, 0);
}

void PlayerTargeting::ReleaseForcedTarget() {
    ClearFlag(kForcedTarget);
    PlayerPointLists* lists = player != nullptr ? player->m_pointLists : nullptr;
    // Under a list 0 lock in mode 1 or 2 the forced target becomes the list's own choice, so the
    // lock stays on the same instance. If that instance is gone, the choice is cleared instead.
    if (TestFlag(kLockOnList0) && player != nullptr && (player->lockModeByte == 1 || player->lockModeByte == 2) &&
        lists != nullptr) {
        if (Instance* forced = forcedTarget.Get())
            lists->ChooseInstance(0, forced);
        else
            lists->ClearChosen(0);
    }
    if (player != nullptr) player->forcedLockWord = 0;
    // Emptied last, since the handover above reads it.
    forcedTarget = qel::InstanceHandle{};
}

// Gives the secondary marker only with a choice flag set, a live focus target and a data switch
// equal to the argument. With the switch at 0, false gives the secondary marker and true the
// primary one. In other cases both arguments give the primary marker, so the result is never null.
TargetMarker* PlayerTargeting::GetMarker(bool secondary) {
    if ((TestFlag(kMarkerChoiceA) || TestFlag(kMarkerChoiceB)) && focusTarget.Get() != nullptr) {
        const PlayerObjectData* data = DataOf(owner);
        const bool switched = data != nullptr && data->markerSwitch != 0;
        if (switched == secondary) return &secondaryMarker;
    }
    return &primaryMarker;
}

// The order decides: lists 2 and 3 count at once, and lists 7 and 12 are ruled out before a flag
// is read, so even a lock-on doesn't count with them.
bool PlayerTargeting::IsInCombatMove(int32_t inUseList) const {
    if (inUseList == 2 || inUseList == 3) return true;
    if (inUseList == 7 || inUseList == 12) return false;
    if (TestFlag(kLockOn) || TestFlag(kLockOnList0) || TestFlag(kBusy) || TestFlag(kPairedMove) ||
        TestFlag(kFinishingGrab))
        return true;
    // Aiming counts only with a list in use; -1 stands for none.
    if (inUseList != -1 && TestFlag(kAiming)) return true;
    if (player == nullptr || player->m_instance == nullptr) return false;
    auto* vehicle = reinterpret_cast<Instance*>(INSTANCE_Query(player->m_instance, kQueryVehicle));
    // The vehicle must name this same instance as its driver, so riding in one that somebody else
    // drives doesn't count.
    return vehicle != nullptr && reinterpret_cast<Instance*>(INSTANCE_Query(vehicle, kQueryDriver)) == player->m_instance;
}

// Without an inventory the list is -1, which leaves the flags and the vehicle to decide.
bool PlayerTargeting::IsInCombatMove() const {
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    return IsInCombatMove(inventory != nullptr ? inventory->inUseList : -1);
}

void PlayerTargeting::CaptureTarget() {
    const qel::InstanceHandle* reference = GetCurrentTargetRef(7);
    Instance* target = reference != nullptr ? reference->Get() : nullptr;
    // Without a usable target the earlier captured one stays, and kBusy is set all the same.
    // Instances with the mini flag are not captured.
    if (target != nullptr && (target->flags & kInstanceFlagMini) == 0) capturedTarget.Set(target);
    SetFlag(kBusy);
}

void PlayerTargeting::ClearHeldIfMatches(const Instance* instance) {
    // The null test matters: an empty handle yields null and would otherwise match a null
    // argument. A call for another object leaves the held one alone.
    if (instance == nullptr || heldObject.Get() != instance) return;
    heldObject = qel::InstanceHandle{};
    frameWords[0] = 0;
}

// ---- Hit volumes ----

void PlayerTargeting::SetHitVolumesEnabled(bool on) {
    for (int32_t index : hitVolumeIndices) {
        // An index that no longer fits the volume list is skipped, so the two lists may differ in
        // length.
        if (index < 0 || index >= hitVolumes.Count()) continue;
        const Geometry* geometry = hitVolumes[index].geometry;
        auto* ownerData = geometry != nullptr ? static_cast<GeometryOwner*>(geometry->GetOwnerData()) : nullptr;
        if (ownerData == nullptr) continue;
        // Only bit 0 of the first flag byte changes; the other bits are kept.
        if (on)
            ownerData->primitiveFlags[0] |= 1u;
        else
            ownerData->primitiveFlags[0] &= static_cast<uint8_t>(~1u);
    }
}

void PlayerTargeting::SetModelHitVolumesEnabled(int32_t id, bool on) {
    // A sphere's flag word keeps its kind in the high byte.
    constexpr uint8_t kAttackSphere = 9;
    InstanceModelState* record = owner != nullptr ? INSTANCE_GetModelRecord(owner) : nullptr;
    if (record == nullptr || record->primitives == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& primitive = record->primitives[i];
        if (primitive.type != kPrimitiveSphere || primitive.data == nullptr) continue;
        ObjectBoneSphereRecord sphere;
        // Copied out, so the read doesn't depend on how the primitive's data is aligned.
        std::memcpy(&sphere, primitive.data, sizeof sphere);
        // Flags of 0x0904 have the high byte 9 and match; 0x0A04 gives 10 and is skipped. The id
        // must match too.
        if (static_cast<uint8_t>(static_cast<uint16_t>(sphere.flags) >> 8) != kAttackSphere || sphere.subId != id)
            continue;
        // The switch is on the instance's own primitive; the sphere record is a local copy and
        // stays unchanged.
        primitive.disabled = !on;
    }
}

// ---- The aim modes ----

float PlayerTargeting::StickMagnitude() const {
    // The length of both axes together: 0.2 on one axis alone stays under the 0.25 start
    // threshold, while 0.2 on both gives about 0.28 and passes.
    if (player == nullptr) return 0.0f;
    const float x = player->GetAimAxisX(), y = player->GetAimAxisY();
    return std::sqrt(x * x + y * y);
}

// The mouse belongs to input slot 0 alone, and only while its input is open, gamepad mode is off
// and a mouse is present.
bool PlayerTargeting::UsesMouse() const {
    if (player == nullptr || player->m_inputSlot != 0 || !InputOpen(player)) return false;
    return INPUT_GetModeFlags().gamepadMode == 0 && INPUT_GetMouseState().present;
}

void PlayerTargeting::UpdateAimModeMouse() {
    if (player == nullptr) return;
    // A keyboard-and-mouse player aims while a mouse aim button is down (in
    // the stick's movement mode), else by the use action; the aim point
    // takes the cursor's direction. Otherwise the aim stick or flag 33
    // decides.
    bool aims = false;
    if (UsesMouse()) {
        if ((INPUT_GetMouseState().buttons & kMouseAimButtons) != 0) {
            aims = true;
            player->m_aimMode = 3;
        } else {
            // This way of aiming leaves m_aimMode to StartAiming.
            aims = (ActionState(player, kActionUse) & kStateBit2) != 0;
        }
    } else {
        aims = StickMagnitude() > kAimStartMagnitude || TestFlag(kNoPointTargeting);
    }
    // StartAiming runs on each update while the input holds, which keeps its timers fresh. Riding
    // the excluded family or being in a paired move ends the aim even with the input held.
    if (aims && !RidesFamily(player, kRideFamilyNoAim) && !TestFlag(kPairedMove))
        StartAiming();
    else if (TestFlag(kAiming))
        StopAiming();
}

void PlayerTargeting::UpdateAimModeStick() {
    // StartAiming sets this flag and StopAiming clears it; outside that span there is no target to
    // keep.
    if (!TestFlag(kAimModeStarted)) {
        ClearTarget();
        return;
    }
    const PlayerObjectData* data = DataOf(owner);
    if (player != nullptr) {
        // Either timer action restarts both timers. The aim stick action with a weapon in use
        // restarts only the second, and without such input the item is told that the aim has
        // ended.
        if ((ActionState(player, kActionAimTimersA) & kStateBit2) != 0 ||
            (ActionState(player, kActionAimTimersB) & kStateBit2) != 0) {
            if (data != nullptr) {
                player->aimTimers[0] = data->aimTimerTunings[0];
                player->aimTimers[1] = data->aimTimerTunings[1];
            }
        } else if (Instance* item = InUseItem(player)) {
            const bool weapon = ITEM_GetUseData(item) != nullptr;
            if ((ActionState(player, kActionAimStick) & kStateBit2) != 0 && weapon) {
                if (data != nullptr) player->aimTimers[1] = data->aimTimerTunings[1];
            } else {
                INSTANCE_PostMessage(item, kMessageAimEnd, 0);
            }
        }
    }
    // The first two timers count only above 0, so the -1 that StopAiming stores doesn't hold the
    // aim. The third counts whenever it isn't 0, negative values included.
    const bool held = TestFlag(kAimRequested) ||
                      (player != nullptr && (player->aimTimers[0] > 0.0f || player->aimTimers[1] > 0.0f ||
                                             player->aimTimers[2] != 0.0f)) ||
                      TestFlag(kPairedMove);
    if (!held) ClearTarget();
}

void PlayerTargeting::StartAiming() {
    if (player == nullptr) return;
    // Refreshed before the early return, so repeated calls prolong the aim while the event and the
    // choice of mode happen once, at the start.
    player->aimTimers[0] = player->aimTimers[1] = kAimTimerStarted;
    if (TestFlag(kAiming)) return;
    SetFlag(kAiming);
    player->TriggerAnimEvent(kEventAimStart, 255, 0);
    // The stick comes before the action and its position is remembered. If neither applies,
    // m_aimMode keeps what the caller set, such as the 3 of a mouse aim button.
    if (StickMagnitude() > kAimStartMagnitude) {
        player->m_aimMode = 3;
        stickHeld = 1;
        lastStickX = player->GetAimAxisX();
        lastStickY = player->GetAimAxisY();
    } else if (InputOpen(player) && (ActionState(player, kActionAimStick) & kStateBit2) != 0) {
        player->m_aimMode = 2;
        stickHeld = 0;
    }
    facingStored = 1;
    // The facing is taken at the start of the aim, because ClearTarget marks the stored one as
    // gone.
    qel::Vector3FromHeading(facing, owner != nullptr ? owner->rotation.z : 0.0f);
    facing.w = 0.0f;
    SetFlag(kAimModeStarted);
}

void PlayerTargeting::StopAiming() {
    if (player != nullptr) {
        // With -1 the timers no longer hold the aim in UpdateAimModeStick.
        player->aimTimers[0] = player->aimTimers[1] = -1.0f;
        ClearFlag(kAiming);
        player->TriggerAnimEvent(kEventAimStop, 255, 0);
    } else {
        ClearFlag(kAiming);
    }
    ClearTarget();
    ClearFlag(kAimModeStarted);
}

void PlayerTargeting::CheckReloadInput() {
    Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    const qel::InstanceHandle* entry = inventory != nullptr ? inventory->GetCurrentWeapon() : nullptr;
    Instance* weapon = entry != nullptr ? entry->Get() : nullptr;
    const ItemRecord* record = weapon != nullptr ? ITEM_GetRecord(weapon) : nullptr;
    const ItemUseData* use = weapon != nullptr ? ITEM_GetUseData(weapon) : nullptr;
    if (record == nullptr || use == nullptr) return;
    // The request flag is a latch. With a cap of 12 and 11 available, the first press sends one
    // message and further presses send none until the count reaches 12, which clears the flag.
    const bool full = record->available >= use->cap;
    if (!full && InputOpen(player) && (ActionState(player, kActionReload) & (kStateBit4 | kStateBit1)) != 0 &&
        !TestFlag(kReloadRequested)) {
        INSTANCE_PostMessage(owner, kMessageReload, 0);
        SetFlag(kReloadRequested);
    } else if (full && TestFlag(kReloadRequested)) {
        ClearFlag(kReloadRequested);
    }
}

void PlayerTargeting::CheckUseInput() {
    // ActionState and InputOpen both accept a null player, so no separate test is needed.
    if ((ActionState(player, kActionUse) & kStateBit2) != 0 && InputOpen(player) && !TestFlag(kNoPointTargeting))
        INSTANCE_PostMessage(owner, kMessageUse, 0);
}

void PlayerTargeting::TryRevivePartner() {
    if (!InputOpen(player) || (ActionState(player, kActionRevive) & kStateBit2) == 0 || owner == nullptr) return;
    const PlayerObjectData* data = DataOf(owner);
    // Without data the range is 0, and since a distance of 0 or more is then out of range, nobody
    // is revived.
    const float range = data != nullptr ? data->reviveRange : 0.0f;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == player || other->m_instance == nullptr) continue;
        // A partner exactly at the range is too far. The loop doesn't stop at the first match, so
        // each partner within range is revived.
        if (qel::Vector3Distance(other->m_instance->position, owner->position) >= range) continue;
        other->m_flags |= Player::kFlagBeingRevived;
        INSTANCE_PostMessage(other->m_instance, kMessageRevive, 0);
        const InstanceNetworkController* controller = INSTANCE_GetNetController(other->m_instance);
        // The broadcast goes out only for a partner that has a net controller, whose id tells the
        // receivers which instance is meant.
        if (NetworkManagerPC* net = controller != nullptr ? GetNetworkManager() : nullptr)
            net->BroadcastPacket(RevivalPacket(controller->networkId));
    }
}

// Repeats the two local steps of TryRevivePartner, without the range test and without a broadcast,
// so a received revival isn't sent on again.
void PLAYER_ReceiveRevival(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    player->m_flags |= Player::kFlagBeingRevived;
    INSTANCE_PostMessage(instance, kMessageRevive, 0);
}

bool PlayerTargeting::UpdateAimMode() {
    if (!TestFlag(kPairedMove)) return false;
    // While the reticle is shown on a pad, the owner is told on each update whether the selected
    // item allows the mode, as 1 or 0.
    if ((primaryCharge.flags & PlayerChargeAction::kReticleShown) != 0 && InputOpen(player) && HasAnalogSticks(player)) {
        Instance* item = nullptr;
        if (const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr)
            item = inventory->selectedList >= 0 ? inventory->GetItemInstance(inventory->selectedList) : nullptr;
        const auto flagsAnswer = item != nullptr ? INSTANCE_Query(item, kQueryItemRecordFlags) : 0;
        // The first query's answer is used as a pointer, so 0 has to be ruled out before its flags
        // are read.
        const bool on = item != nullptr && flagsAnswer != 0 &&
                        (reinterpret_cast<const ItemUseData*>(flagsAnswer)->flags & 0x40u) != 0 &&
                        INSTANCE_Query(item, kQueryItemBlocksAim) == 0;
        INSTANCE_PostMessage(owner, kMessageAimModeItem, on ? 1 : 0);
    }
    const bool armed = TestFlag(kPairedMove) && (primaryCharge.flags & PlayerChargeAction::kSpent) != 0;
    // aimLatch still holds the previous result here, so each event fires once per change: false to
    // true sends the on event, true to false the off event.
    if (armed && aimLatch == 0) {
        if (player != nullptr) player->TriggerAnimEvent(kEventAimModeOn, 255, 0);
        g_playerAimActive = 1;
    } else if (!armed && aimLatch != 0) {
        if (player != nullptr) player->TriggerAnimEvent(kEventAimModeOff, 255, 0);
        g_playerAimActive = 0;
    }
    Instance* engaged = engagedTarget.Get();
    // An engaged target that already shares the owner's root is left as it is; another one is
    // attached once, and the flag prevents a repeat.
    if (engaged != nullptr && !TestFlag(kEngagedAttached) && owner != nullptr && !INSTANCE_HaveSameRoot(engaged, owner)) {
        const PlayerObjectData* data = DataOf(owner);
        const AnimProcessor* processor = owner->anim != nullptr ? owner->anim->GetProcessor(0) : nullptr;
        const float time = processor != nullptr ? processor->GetCurrentAnimTime() : 0.0f;
        // The delay is scaled to the animation's time: 0.5 in the data means waiting until the
        // time has passed 50. Without data the delay is 0 and the bone is 0.
        const float delay = data != nullptr ? data->aimAttachDelay * kAttachDelayScale : 0.0f;
        if (time > delay) {
            INSTANCE_AttachTo(&engaged->attachment, owner, 0, static_cast<int16_t>(data != nullptr ? data->aimAttachBone : 0),
                              0, -1);
            SetFlag(kEngagedAttached);
        }
    }
    // Stored after the comparisons above, which need the old value.
    aimLatch = armed ? 1 : 0;
    return armed;
}
