// The camera manager's request codes and the camera requests in force: the
// triggers the player stands in, the markup item it is attached to and one
// explicit request, and how their entries switch the Override layer.
#include <cstring>

#include "camera/camera_manager.h"
#include "core/debug/debug_channels.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

// The one mode a direct request can switch on in HandleCameraRequest.
constexpr int32_t kAnchorRequestMode = kCameraModeAnchored;
// The value m_requestTimer has to pass before an unresolved '5', '8' or '9' falls back to code 1.
constexpr float kCodeTimeout = 0.5f;
constexpr int32_t kJumpTargetReset = 3;   // the hang the jump target held was reset
constexpr int32_t kJumpTargetFree = 4;    // a free jump: no item to land on

// The entries of a request (none when it lists none). A request that lists
// none is never followed through its reference, which nothing checked.
const CameraRequestEntry* Entries(const CameraRequest& request, uint32_t* count) {
    *count = request.entries.IsNull() ? 0 : request.entryCount;
    // A count other than zero comes with a non-null reference, so callers can loop over the
    // entries without testing the pointer.
    return *count != 0 ? request.entries.Get() : nullptr;
}

// The identifier of an anchor or spline entry: the low half of its first word.
int16_t EntryIdentifier(const CameraRequestEntry& entry) { return static_cast<int16_t>(entry.payload[0] & 0xFFFFu); }

uint32_t UnitReference(int32_t unit, int32_t index) {
    // The unit goes in the low half and the index in the high half: unit 5, index 3 gives
    // 0x00030005. The masks keep a negative value from spilling into the other half.
    return (static_cast<uint32_t>(unit) & 0xFFFFu) | (static_cast<uint32_t>(index) & 0xFFFFu) << 16;
}

// The level data of the unit that holds `at` (empty when none does).
SectionSpan LevelDataOf(const void* at) {
    const auto* p = static_cast<const uint8_t*>(at);
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i) {
        const StreamUnit* unit = STREAM_GetUnitSlot(i);
        const auto* begin = reinterpret_cast<const uint8_t*>(unit->level);
        // The range is half open: an address just past a unit's last level byte does not belong to
        // it.
        if (begin == nullptr || unit->levelSize == 0 || p < begin || p >= begin + unit->levelSize) continue;
        return SectionSpan(begin, unit->levelSize);
    }
    return SectionSpan();
}

// Everything a request found in level data names lies inside that data: its
// references are checked as offsets before anything reads through them.
bool InsideLevelData(const CameraRequest* request) {
    // The whole record must fit before any of its fields is read, since the checks below rely on
    // those fields.
    if (STREAM_LevelBytesFrom(request) < sizeof(CameraRequest)) return false;
    const SectionSpan level = LevelDataOf(request);
    if (!request->mode.IsNull() && !level.Holds(request->mode.Offset(), 1, sizeof(int32_t), 4)) return false;
    // With no entries the list reference is not looked at, so it may hold anything; Entries()
    // hands out no pointer for such a request.
    if (request->entryCount == 0) return true;
    return !request->entries.IsNull() &&
           level.Holds(request->entries.Offset(), request->entryCount, sizeof(CameraRequestEntry), 4);
}

const CameraRequest* FoundRequest(const CameraRequest* request) {
    // The bounds check has to come first, as the validity rule reads the request's fields.
    return InsideLevelData(request) && CAMERA_IsValidDataRequest(request) ? request : nullptr;
}

int32_t TypeCode(int32_t type, int32_t code) {
    switch (type) {
        // Character literals are used as plain numbers in these codes, so '8' is 56 and differs
        // from code 8. Type 1 is the only one whose result depends on the incoming code.
        case 1: return code == ')' || code == '8' ? 21 : 11;
        case 4:
        case 6: return 9;
        case 9: return 10;
        case 13: return 16;
        case 14: return 3;
        case 15: return 17;
        case 16:
        case 17:
        case 18:
        case 19:
        case 20: return 4;
        case 22: return 62;
        default: return 1;
    }
}

// The record is part of the player, so the result is non-null even when no jump target is set; its
// item tells whether there is one.
const MarkupAttachRecord* JumpTarget(const Player* player) { return player != nullptr ? &player->m_jumpTarget : nullptr; }

// The jump target's item when it is set, enabled and its hang was not reset.
MarkupItem* LiveJumpTargetItem(const Player* player) {
    const MarkupAttachRecord* target = JumpTarget(player);
    if (target == nullptr || target->item == nullptr || !MarkupItem::IsEnabled(target->item)) return nullptr;
    return target->state != kJumpTargetReset ? target->item : nullptr;
}

MarkupItem* AttachedItem(const Player* player) {
    MarkupItem* item = player != nullptr ? player->m_support : nullptr;
    // A disabled item counts as no attachment, which lets UpdateCameraMarkup leave it while the
    // player still refers to it.
    return item != nullptr && MarkupItem::IsEnabled(item) ? item : nullptr;
}

}  // namespace

// ---- Requests and where they come from ----

bool CAMERA_IsValidRequest(const CameraRequest* request) {
    if (request == nullptr) return false;
    // A direct request without a mode is not refused at once; its entries can still make it valid.
    if (request->kind == kCameraRequestDirect && !request->mode.IsNull()) return true;
    uint32_t count = 0;
    const CameraRequestEntry* entries = Entries(*request, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t type = entries[i].type;
        // A trigger lock entry alone does not make a request valid, although HandleCameraRequest
        // acts on it.
        if (type == kCameraEntryAnchor || type == kCameraEntryAutoSpline || type == kCameraEntryFollowSpline) return true;
    }
    return false;
}

bool CAMERA_IsValidDataRequest(const CameraRequest* request) {
    if (request == nullptr) return false;
    if (request->kind == kCameraRequestDirect) return !request->mode.IsNull();
    if (request->kind == 2) {
        uint32_t word = 0;
        // The word covers anchorIndex, restore and the reserved byte together, so anchor 0 with
        // restore set to 1 still counts as non-zero.
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(request) + 8, sizeof word);
        return !request->mode.IsNull() || word != 0;
    }
    // The entry types are not examined, so this rule lets through lists that CAMERA_IsValidRequest
    // turns down, such as one holding only commands for the cameras.
    return request->entryCount != 0;
}

const CameraRequest* CAMERA_InstanceRequest(const Instance* instance) {
    const auto* block = instance != nullptr ? static_cast<const uint8_t*>(instance->overrides) : nullptr;
    // This covers only the kind word at the start of the block; FoundRequest checks the request
    // further in.
    if (block == nullptr || STREAM_LevelBytesFrom(block) < sizeof(int32_t)) return nullptr;
    int32_t kind = 0;
    std::memcpy(&kind, block, sizeof kind);
    uint32_t at = 0;
    switch (kind) {
        case 1:
        case 3:
        case 5:
        case 6:
        case 7:
        case 12:
        case 14:
        case 16:
        case 17:
        case 1027: at = 24; break;
        case 1028: at = 68; break;
        default: return nullptr;
    }
    const uint8_t* request = block + at;
    // The request is read in place through a typed pointer, so an address that is not a multiple
    // of 4 is refused.
    if (reinterpret_cast<uintptr_t>(request) % 4 != 0) return nullptr;
    return FoundRequest(reinterpret_cast<const CameraRequest*>(request));
}

const CameraRequest* CAMERA_MarkupRequest(const MarkupItem* item) {
    if (item == nullptr) return nullptr;
    if (const MarkupRecord* shape = MarkupItem::GetShapeRecord(item))
        if (const CameraRequest* own = FoundRequest(reinterpret_cast<const CameraRequest*>(shape->cameraRequest)))
            return own;
    // Reached also when the shape has a request that fails its checks. An item without an owner
    // gives null.
    return CAMERA_InstanceRequest(item->owner);
}

int32_t MarkupRequestCode(const Player* player, const MarkupItem* item, int32_t code) {
    const MarkupAttachRecord* target = JumpTarget(player);
    const int32_t state = target != nullptr ? target->state : 0;
    if (item == nullptr) return state == kJumpTargetFree ? 21 : 1;
    if (target != nullptr && item == target->item) {
        if (state == kJumpTargetFree) return 21;
        // Only states 0, 1, 2 and 13 let the target's markup type decide. A target of type 9 gives
        // 10 in state 13 but 1 in state 5.
        if (state != 0 && state != 1 && state != 2 && state != 13) return 1;
    }
    // For an item other than the jump target the state plays no part.
    return TypeCode(MarkupItem::GetMarkupType(item), code);
}

const CameraRequest* CameraManager::FirstValidRequest() const {
    // The explicit request outranks the markup item's, and that one the triggers'. The result can
    // point into m_triggers, so it must not be kept across a trigger removal, which moves entries.
    if (CAMERA_IsValidRequest(m_explicitRequest)) return m_explicitRequest;
    if (const CameraRequest* markup = CAMERA_MarkupRequest(m_cameraMarkup); CAMERA_IsValidRequest(markup))
        return markup;
    for (int32_t i = 0; i < m_triggerCount; ++i)
        if (CAMERA_IsValidRequest(&m_triggers[i].request)) return &m_triggers[i].request;
    return nullptr;
}

// ---- Request codes ----

void CameraManager::HandleRequest(int32_t code) {
    // Repeating the current code changes nothing: neither the hold nor the timer is touched.
    if (code == m_requestedCode) return;
    m_hold = 0;
    // These three codes are not stored themselves. They ask for the code of the item the player is
    // heading for or, except for '5', the one it is attached to.
    if (code == '5' || code == '8' || code == '9') {
        const Player* player = OwningPlayer();
        if (MarkupItem* target = LiveJumpTargetItem(player)) {
            m_requestedCode = MarkupRequestCode(player, target, code);
            return;
        }
        if (code != '5')
            if (MarkupItem* attached = AttachedItem(player)) {
                m_requestedCode = MarkupRequestCode(player, attached, code);
                return;
            }
        // A pinned code outlasts these requests until another code arrives or UpdateCameraMarkup
        // unpins it.
        if (m_pinned != 0) return;
        // A negative timer means it is not running. The request that starts it at 0 leaves the
        // code alone; a later one that finds it at, say, 0.6 sets code 1.
        if (m_requestTimer < 0.0f) m_requestTimer = 0.0f;
        if (m_appliedCode == 8) return;
        if (m_requestTimer > kCodeTimeout) m_requestedCode = 1;
        return;
    }
    if (code == '7') {
        // Only the hold is set; the requested code stays, and the next different code clears the
        // hold.
        m_hold = 1;
        return;
    }
    m_requestTimer = -1.0f;
    m_requestedCode = code;
    // Pinning ties the camera markup to the jump target's item for as long as that item is live.
    m_pinned = code == '+' || code == '*' ? 1 : 0;
}

void CameraManager::UpdateRequestCode(float dt) {
    const Player* player = OwningPlayer();
    const PlayerTargeting* targeting = player != nullptr ? player->m_targeting : nullptr;
    const bool playerActive = PlayerCameraActive();
    const bool combatActive = CombatCameraActive();
    auto flag = [&](int32_t n) { return targeting != nullptr && targeting->TestFlag(n); };
    const int32_t code = m_requestedCode;
    // These four codes are chosen anew on each update from the active camera and the targeting
    // state, so one of them may be replaced in the frame it was requested. Contacts go before the
    // combat flags: in combat without contacts, flag 27 gives '4', flag 10 alone gives 1 and
    // neither gives '0'.
    if (code == 1 || code == '3' || code == '0' || code == '4') {
        if (!playerActive && !combatActive)
            m_requestedCode = 1;
        else if (targeting != nullptr && targeting->contactCount > 0)
            m_requestedCode = '3';
        else if (combatActive)
            m_requestedCode = flag(27) ? '4' : (!flag(10) ? '0' : 1);
        else
            m_requestedCode = 1;
    } else if (code == 19 || code == '6') {
        // 19 and '6' form a second such pair, with '6' for combat while flag 10 is clear.
        m_requestedCode = combatActive && !flag(10) ? '6' : 19;
    }
    // The camera is told only of changes; otherwise just the age of the code grows.
    if (m_requestedCode == m_appliedCode) {
        m_codeAge += dt;
        return;
    }
    if (playerActive)
        m_game.SetSituation(m_requestedCode);
    else if (combatActive)
        m_combat.SetSituation(m_requestedCode);
    m_codeAge = 0.0f;
    m_appliedCode = m_requestedCode;
}

// ---- Camera requests ----

void CameraManager::HandleCameraRequest(const CameraRequest* request) {
    const Instance* player = m_playerInstance.Get();
    if (request == nullptr || player == nullptr) return;
    // Anchor and spline numbers are looked up in the unit the player is in, not the one that holds
    // the request.
    const int32_t unit = player->streamUnitID;
    if (request->kind == kCameraRequestDirect) {
        if (request->mode.IsNull() || *request->mode.Get() != kAnchorRequestMode) return;
        // A missing anchor ends the request before anything is switched, so the current camera
        // stays.
        if (CAMERA_FindAnchor(unit, request->anchorIndex) == nullptr) return;
        m_anchored.SetAnchorId(UnitReference(unit, request->anchorIndex));
        ActivateOverrideMode(kCameraModeAnchored, true);
        return;
    }
    uint32_t count = 0;
    const CameraRequestEntry* entries = Entries(*request, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const CameraRequestEntry& entry = entries[i];
        const int16_t id = EntryIdentifier(entry);
        // The identifier is a signed 16-bit value: 0xFFFF reads as -1 and never resolves.
        const bool resolves = id >= 0 && STREAM_GetStreamUnitWithID(unit) != nullptr;
        switch (entry.type) {
            case kCameraEntryAnchor:
                // This break leaves the switch, not the loop, so the entries after an unresolved
                // one are still handled.
                if (!resolves || CAMERA_FindAnchor(unit, id) == nullptr) break;
                m_anchored.SetAnchorId(UnitReference(unit, id));
                ActivateOverrideMode(kCameraModeAnchored, true);
                break;
            case kCameraEntryAutoSpline:
                if (!resolves) break;
                m_autoSpline.SetSpline(UnitReference(unit, id));
                ActivateOverrideMode(kCameraModeAutoSpline, true);
                break;
            case kCameraEntryFollowSpline:
                if (!resolves) break;
                m_followSpline.SetSpline(UnitReference(unit, id));
                // Spline and target are set before the mode is activated, so it starts with both
                // in place.
                m_followSpline.SetTarget(m_playerInstance.Get());
                ActivateOverrideMode(kCameraModeFollowSpline, true);
                break;
            case kCameraEntryTriggerLock: m_triggerLock = 1; break;
            default: break;
        }
    }
}

void CameraManager::ProcessCameraRequests() {
    // The order is the reverse of FirstValidRequest's: the explicit request comes last, so its
    // activation follows those of the triggers and the markup item.
    for (int32_t i = 0; i < m_triggerCount; ++i) HandleCameraRequest(&m_triggers[i].request);
    if (m_cameraMarkup != nullptr) HandleCameraRequest(CAMERA_MarkupRequest(m_cameraMarkup));
    HandleCameraRequest(m_explicitRequest);
}

void CameraManager::LeaveRequest(const CameraRequest* request) {
    // When no override is in force there is nothing to undo, and a request the manager would not
    // act on cannot have switched one on.
    if (!OverrideInForce() || !CAMERA_IsValidRequest(request)) return;
    // A direct request with restore clear just hands control back to the player layer. Other
    // requests, lists included, activate the remembered player mode again.
    if (request->kind == kCameraRequestDirect && request->restore == 0) {
        m_layer = kCameraLayerPlayer;
        return;
    }
    ActivatePlayerMode(m_rememberedMode[kCameraLayerPlayer], true);
}

void CameraManager::SetExplicitRequest(Instance* instance, const CameraRequest* embedded) {
    if (instance == nullptr && m_explicitRequest == nullptr) return;
    // The old request is left before the new one is stored. A null instance therefore only clears.
    ClearExplicitRequest();
    if (instance == nullptr) return;
    // Only the pointer is kept, so the request's memory must stay valid until it is cleared.
    m_explicitRequest = CAMERA_IsValidRequest(embedded) ? embedded : CAMERA_InstanceRequest(instance);
    if (m_explicitRequest != nullptr) ProcessCameraRequests();
    if (PlayerCameraActive()) m_game.ReapplyModifiersAndRelax();
}

void CameraManager::ClearExplicitRequest() {
    if (m_explicitRequest == nullptr) return;
    // The request is left while still known, then forgotten before the remaining ones are
    // processed. Otherwise that pass would apply it again; without the pass, a trigger or markup
    // item still in force would not get its override back.
    LeaveRequest(m_explicitRequest);
    m_explicitRequest = nullptr;
    ProcessCameraRequests();
    if (PlayerCameraActive()) m_game.ReapplyModifiers();
}

// ---- Triggers ----

bool CameraManager::IsTriggerActive(const Instance* instance) const {
    for (int32_t i = 0; i < m_triggerCount; ++i)
        if (m_triggers[i].instance.Get() == instance) return true;
    return false;
}

void CameraManager::TellTriggerChange(Instance* added, Instance* removed, bool adding) {
    if (PlayerCameraActive()) {
        // The player camera is told which instance came or went; the combat and vehicle cameras
        // just refresh their requests.
        if (adding)
            m_game.OnTriggerAdded(added);
        else
            m_game.OnTriggerRemoved(removed);
    } else if (CombatCameraActive()) {
        m_combat.RefreshRequests();
    } else if (VehicleCameraActive()) {
        m_vehicle.RefreshRequests();
    }
}

void CameraManager::AddActiveTrigger(Instance* instance) {
    const CameraRequest* request = CAMERA_InstanceRequest(instance);
    // An instance without a usable request is not tracked, and entering the same trigger twice
    // adds no second entry.
    if (request == nullptr || IsTriggerActive(instance)) return;
    if (m_triggerCount == kMaxActiveTriggers) {
        QEL_DPRINTF(g_dcCamera, "exceeded kMaxActiveTriggers\n");
    } else {
        ActiveTrigger& entry = m_triggers[m_triggerCount++];
        // The 24 bytes are copied, but the mode and entries references in the copy still refer to
        // the level data.
        entry.request = *request;
        entry.instance.Set(instance);
    }
    ProcessCameraRequests();
    TellTriggerChange(instance, nullptr, true);
}

void CameraManager::RemoveTriggerAt(int32_t index) {
    // The last entry fills the gap, so order is not kept: removing the first of A, B, C leaves C,
    // B. The index must be below m_triggerCount.
    m_triggers[index] = m_triggers[m_triggerCount - 1];
    m_triggers[m_triggerCount - 1] = ActiveTrigger{};
    --m_triggerCount;
}

void CameraManager::RemoveActiveTrigger(Instance* instance) {
    // A dead handle also yields null, so a null argument would match a dead trigger in the loop
    // below.
    if (instance == nullptr) return;
    for (int32_t i = 0; i < m_triggerCount; ++i) {
        if (m_triggers[i].instance.Get() != instance) continue;
        const CameraRequest left = m_triggers[i].request;
        // The override is left first and the trigger removed next, so that the pass over the
        // remaining requests can switch on an override of their own without meeting this one.
        LeaveRequest(&left);
        RemoveTriggerAt(i);
        ProcessCameraRequests();
        // Cleared after the pass, so a lock entry met there does not keep the lock either.
        m_triggerLock = 0;
        TellTriggerChange(nullptr, instance, false);
        return;
    }
}

void CameraManager::DropDeadTriggers() {
    // Only the list changes here and the active camera is told; the override layer and the trigger
    // lock stay as they are.
    for (int32_t i = 0; i < m_triggerCount;) {
        if (m_triggers[i].instance.Get() != nullptr) {
            ++i;
            continue;
        }
        // The entry moved into the freed place is looked at next. The dead
        // trigger's instance is gone: the camera hears of no instance.
        RemoveTriggerAt(i);
        TellTriggerChange(nullptr, nullptr, false);
    }
}

// ---- The camera markup item ----

void CameraManager::LeaveCameraMarkup() {
    LeaveRequest(CAMERA_MarkupRequest(m_cameraMarkup));
    // Cleared before the pass, so the item just left is not applied again.
    m_cameraMarkup = nullptr;
    ProcessCameraRequests();
    if (PlayerCameraActive()) m_game.ClearContextModifiers();
}

void CameraManager::EnterCameraMarkup(MarkupItem* item) {
    // Moving to a new item ends an explicit request. This comes before the item is stored, so the
    // pass it may run does not yet see the new item.
    ClearExplicitRequest();
    m_cameraMarkup = item;
    if (CAMERA_MarkupRequest(item) != nullptr) ProcessCameraRequests();
    // The modifiers are refreshed even when the item carries no request.
    if (PlayerCameraActive()) m_game.RefreshContextModifiers();
}

void CameraManager::UpdateCameraMarkup() {
    const Player* player = OwningPlayer();
    MarkupItem* item = AttachedItem(player);
    if (m_pinned != 0) {
        if (MarkupItem* target = LiveJumpTargetItem(player)) {
            item = target;
        } else {
            // With no live jump target the pin ends, the timer is stopped and the attached item
            // found above is used.
            m_pinned = 0;
            m_requestTimer = -1.0f;
        }
    }
    if (item == m_cameraMarkup) return;
    // The old item is left before the new one is entered; in the other order, leaving would undo
    // the override the new item had just switched on.
    if (m_cameraMarkup != nullptr) LeaveCameraMarkup();
    if (item != nullptr) EnterCameraMarkup(item);
}
