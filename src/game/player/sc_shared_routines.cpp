// Small routines the player's activities share.
#include "game/player/sc_shared_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "data/objects/object_tracker.h"
#include "game/player/item_record.h"
#include "game/player/markup_attach.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/instance.h"
#include "instance/instance_attach.h"
#include "instance/instance_birth.h"
#include "instance/instance_events.h"
#include "instance/markup_item.h"
#include "instance/player_tuning.h"

namespace {

// Answers questions about the player's markup item, keeps the meter and its HUD copy in step, and
// births prompt objects into slots the caller supplies. The markup tests read the current and
// pending items with their positions, where the whole part of a position is the segment index;
// Player_ReleaseMarkup ends that state. The meter display, the prompt list and the list of
// reported object ids are file-wide and shared by all players.
constexpr int32_t kPropertyMarkupDirection = 133;
constexpr int32_t kMarkupDirectionOn = 52;   // property 133's value when moving on along the item
constexpr float kLookAhead = 0.1f;

MeterDisplay g_meterDisplay;
// Pointers to slots owned elsewhere. A listed slot must stay at its address until
// PLAYER_ClearPrompts, the only code here that takes entries out.
std::vector<PromptSlot*> g_prompts;
std::vector<int32_t> g_unknownPromptObjects;

constexpr uint32_t kSuppressedFlag = 0x200;
constexpr uint32_t kSuppressedFlag2 = 0x200000;
constexpr uint32_t kSuppressedAlways = 0x8000;
constexpr uint8_t kObjectSuppressedByte = 0x10;

// Whether the player's pad shows one button for both prompt actions; the
// pads do not name their bound buttons to the game yet, so every prompt
// shows its own buttons.
bool PromptSharesButton(const Player*) { return false; }

// The range test is negated so that NaN also gives -1, and the cast below never sees a value an
// int32_t cannot hold.
int32_t Floor(float f) {
    // Positions outside the integer range name no segment.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return -1;
    // Floor, not truncation: -0.1 must give -1, which Markup_SegmentIsShort refuses, where a plain
    // cast would give segment 0.
    return static_cast<int32_t>(std::floor(f));
}

}  // namespace

bool g_markupContinueAllowed = false;

void Player_ReleaseMarkup(Player* player) {
    if (player == nullptr) return;
    MarkupItem* item = player->m_support;
    if (item == nullptr) {
        player->previousSupport = nullptr;
        return;
    }
    // The notice needs the item, so it goes out before the pointers are cleared. The position is
    // saved with the item because the two only have meaning together.
    PLAYER_MarkupDetached(item, player->m_instance);
    player->previousSupportPosition = player->supportPosition;
    player->previousSupport = item;
    player->m_support = nullptr;
    player->pendingSupport = nullptr;
}

bool Markup_SegmentIsShort(const MarkupItem* item, int32_t segment) {
    // GetSegment gives the last segment for an index past the end: check the
    // index here so a position beyond the polyline never passes.
    if (item == nullptr || segment < 0 || segment >= item->segmentCount) return false;
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    const qel::Vector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    // Compares squares, which needs no root. A segment of (100, 100, 0) gives 20000 and is short;
    // (150, 50, 0) gives 25000 and is not.
    return qel::Vector3LengthSquared(d) < kMarkupShortSegmentSquared;
}

bool Anim_IsOnHorizontalLedge(const Player* player) {
    return player != nullptr && (player->m_flags & kPlayerFlagOnLedge) != 0 && player->m_support != nullptr &&
           MARKUP_IsHorizontalEnough(player->m_support);
}

bool Anim_MarkupQuery82(const Player* player) {
    return player != nullptr && player->m_support != nullptr && MarkupItem::IsEnabled(player->m_support);
}

bool Anim_CanContinueAlongMarkup(const Player* player) {
    if (player == nullptr || player->m_support == nullptr) return false;
    const MarkupItem* current = player->m_support;
    const float position = player->supportPosition;
    // A short segment underfoot is enough by itself, whatever g_markupContinueAllowed says.
    // Position 2.4 tests segment 2.
    if (Markup_SegmentIsShort(current, Floor(position))) return true;
    if (!g_markupContinueAllowed) return false;
    const Agent* body = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    const SCProperty* direction = body != nullptr ? body->GetPropertyValue(kPropertyMarkupDirection) : nullptr;
    // Without property 133, or with a value other than 52, the look is backward along the item.
    const float ahead =
        direction != nullptr && SCPROPERTY_GetInt(direction) == kMarkupDirectionOn ? kLookAhead : -kLookAhead;
    const float p = position + ahead;
    const MarkupItem* next = player->pendingSupport != nullptr ? player->pendingSupport : current;
    const bool offTheEnd = p < 0.0f || p > static_cast<float>(current->segmentCount);
    // On an item of 4 segments, 3.95 looking forward gives 4.05, past the end, so the next item is
    // tested at its pending position. With no separate pending item, the current one is tested at
    // that same pending position. Otherwise, 2.95 gives 3.05 and segment 3 of the current item is
    // tested.
    if (offTheEnd || next == current) return Markup_SegmentIsShort(next, Floor(player->pendingSupportPosition));
    return Markup_SegmentIsShort(current, Floor(p));
}

MeterDisplay& Meter_Display() { return g_meterDisplay; }

void Meter_Add(Player* player, float x) {
    if (player == nullptr) return;
    Player::Meter& meter = player->meter;
    float maximum = 0.0f;
    // No bytes for the owner's object leaves the maximum at 0. The copy through memcpy reads the
    // float without relying on its alignment.
    if (const uint8_t* p = ItemObjectBytes(meter.owner.Get(), kMeterObjectMaximum, sizeof maximum))
        std::memcpy(&maximum, p, sizeof maximum);
    // A maximum that is not a positive number holds the meter at 0 and shows
    // an empty meter rather than a fraction of nothing.
    if (!(maximum > 0.0f)) maximum = 0.0f;
    const float v = meter.value + x;
    // With a maximum of 100, 80 plus 30 is held at 100 and 80 minus 90 at 0. A sum that is NaN
    // fails both comparisons and becomes 0.
    meter.value = v > maximum ? maximum : (v > 0.0f ? v : 0.0f);
    g_meterDisplay.fraction = maximum > 0.0f ? meter.value / maximum : 0.0f;
    // Set with OR so the other HUD bits survive; it is raised even when the value did not change.
    g_meterDisplay.hudFlags |= kMeterHudChanged;
}

void Player_SetTurnTarget(Player* player, float x) {
    if (player != nullptr) player->turnTargetAngle = qel::AngleWrapTwoPi(x);
}

bool Plane_IsWithin(const qel::Vector3& point, const qel::Vector4& plane) {
    // This is a distance in world units only while the plane's normal has length 1; a longer
    // normal narrows the band. Points on both sides count.
    const float distance = plane.x * point.x + plane.y * point.y + plane.z * point.z + plane.w;
    return std::fabs(distance) <= kPlaneNear;
}

bool Instance_IsSuppressed(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kSuppressedFlag) == 0 || (instance->flags2 & kSuppressedFlag2) == 0)
        return false;
    const ObjectTrackerEntry* object = instance->object;
    // The object's data pointer and size are tested before its first byte is read; an object
    // without data can still be suppressed through the 0x8000 flag.
    const bool objectByte = object != nullptr && object->objectData != nullptr && object->dataSize > 0 &&
                            (*static_cast<const uint8_t*>(object->objectData) & kObjectSuppressedByte) != 0;
    return objectByte || (instance->flags & kSuppressedAlways) != 0;
}

Instance* Player_SpawnPrompt(PromptSlot& slot, const PromptRequest& request) {
    Instance* owner = request.owner;
    // A suppressed owner births nothing new, but a prompt already in the slot is still returned,
    // so a non-null result does not mean this call made it.
    if (owner == nullptr || Instance_IsSuppressed(owner)) return slot.instance.Get();
    // A prompt already shown stays as it is.
    if (Instance* shown = slot.instance.Get()) return shown;
    {
        const int32_t index = ObjectTracker_FindInUse(request.objectId);
        const ObjectTrackerEntry* object = index >= 0 ? ObjectTracker_GetEntry(index) : nullptr;
        if (object == nullptr || object->state != kObjectStateLoaded) {
            // This can be asked again and again while the object is missing, so each id is logged
            // once. The object is still looked up every time, and the prompt appears once it is
            // loaded.
            if (std::find(g_unknownPromptObjects.begin(), g_unknownPromptObjects.end(), request.objectId) ==
                g_unknownPromptObjects.end()) {
                g_unknownPromptObjects.push_back(request.objectId);
                QEL_DPRINTF(g_dcStateControl, "Player_SpawnPrompt: object %d is not loaded\n", request.objectId);
            }
            return nullptr;
        }
        Instance* prompt = INSTANCE_BirthChildObject(owner, object, 0, true, 0, 0);
        if (prompt == nullptr) return nullptr;
        const int32_t event = PromptSharesButton(request.player) ? kPromptEventSharedButton : kPromptEventOwnButtons;
        // The event runs before the slot is filled and the requested position written, so its
        // instructions work on the prompt as birth left it.
        INSTANCE_RunEventInstructions(prompt, nullptr, event, 0, nullptr, nullptr);
        slot.instance.Set(prompt);
        prompt->position = request.position;
        if (request.bone >= 0)
            INSTANCE_AttachTo(&prompt->attachment, owner, 0, static_cast<int16_t>(request.bone), 0, -1);
        // A slot stays listed after its instance is gone, so filling it again must not add a
        // second entry.
        if (std::find(g_prompts.begin(), g_prompts.end(), &slot) == g_prompts.end()) g_prompts.push_back(&slot);
        return prompt;
    }
}

int32_t PLAYER_PromptCount() { return static_cast<int32_t>(g_prompts.size()); }
PromptSlot* PLAYER_Prompt(int32_t i) {
    return i >= 0 && i < PLAYER_PromptCount() ? g_prompts[static_cast<size_t>(i)] : nullptr;
}
// Empties the list only; the slots keep their instances, and a slot whose prompt is still live is
// not listed again by Player_SpawnPrompt, which returns early for it.
void PLAYER_ClearPrompts() { g_prompts.clear(); }
