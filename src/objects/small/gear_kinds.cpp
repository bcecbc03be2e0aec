// The gear kind table and the routines of its kinds. Rows whose routines
// belong to other parts of the game (the grapple, the ring) start as least
// routines here and are replaced in this table, never in a second one.
#include <cstdint>

#include "camera/camera_manager.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "objects/small/gear_item.h"
#include "objects/small/grapple_item.h"
#include "objects/family/object_anim.h"
#include "objects/small/personal_light.h"
#include "objects/small/sticky_bomb.h"
#include "script/gc_handle.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_section.h"
#include "script/script_type.h"
#include "ui/hud_display_masks.h"
#include "ui/hud_flags.h"

namespace {

constexpr uint32_t kDebugUnlimitedUse = 0x10000;   // gGT.featureFlagsA
constexpr int32_t kViewOption = 70;                 // the game option the binocular view changes
constexpr uint32_t kHolderViewFlag = 0x200;         // Instance::flags of the holder while it looks
constexpr uint32_t kBinocularsClearedOnEnd = 0x4300;
// What the looking player asks of its game camera (the code message 131
// carries to the holder).
constexpr int32_t kBinocularsCameraRequest = 6;

enum BinocularsPhase : int32_t { kIdle = 0, kRaising = 1, kInUse = 2, kLowering = 3 };

// The health pack.
constexpr uint32_t kHealthPackHidden = 0x80000200u;   // Instance::flags while carried
constexpr uint32_t kActionUseReleased = 0x8000048u;   // the use action's release reaches the item as a message
constexpr int32_t kQueryFullHealth = 42;
constexpr int32_t kMessageHeal = 5;
constexpr int32_t kAnimEventHealed = 108;
constexpr int32_t kHudFlagHealed = 4;
constexpr int32_t kHudMaskHealth = 4;                  // bit of the second display mask

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// The one binoculars script object of the game: held strongly while a pair
// of binoculars lives. Never destroyed, so no root outlives the collector.
qel::GCRoot& BinocularsRoot() {
    static auto* root = new qel::GCRoot();
    return *root;
}
float s_viewOption = 0.0f;

// --- the health pack and the binoculars process, and least routines of the rows other parts own ---


// A use heals the player holder that is not at full health (query 42), as
// long as uses remain and the cooldown has run out.
void HealthPackUse(Instance* instance, GearData* data, const GearObjectRecord& record) {
    Instance* holder = data->holder.Get();
    if (data->cooldown != 0.0f || holder == nullptr || INSTANCE_GetPlayer(holder) == nullptr) return;
    if (INSTANCE_Query(holder, kQueryFullHealth) != 0 || data->count == 0) return;
    data->cooldown = record.cooldown;
    Player* player = INSTANCE_GetPlayer(holder);
    if (data->count > 0) {
        --data->count;
        if (player->m_inventory != nullptr) player->m_inventory->UpdateHudCounters();
    }
    INSTANCE_PostMessage(holder, kMessageHeal, static_cast<uintptr_t>(static_cast<intptr_t>(record.healAmount)));
    if (record.item.used.animation != -1) {
        INSTANCE_PlayObjectAnimOnce(instance, record.item.used.animation);
        data->flags &= ~kObjStateAnimEnded;
        data->currentAnim = record.item.used;
    }
    player->TriggerAnimEvent(kAnimEventHealed, 255, 0);
    HUD_SetFlag(kHudFlagHealed);
    HUD_ClearDisplayMaskBit(1, kHudMaskHealth);
}

}  // namespace

uintptr_t GEAR_HealthpackHandleMessage(Instance* instance, ObjStateMessage* message) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr || message == nullptr) return PHYSOBJ_HandleMessage(instance, message);
    switch (static_cast<uint32_t>(message->id)) {
    case 343:
        instance->flags &= ~kHealthPackHidden;
        break;
    case 380:
        instance->flags |= kHealthPackHidden;
        break;
    case 412:
    case kActionUseReleased:
        HealthPackUse(instance, data, *record);
        return 0;
    default:
        break;
    }
    return PHYSOBJ_HandleMessage(instance, message);
}

namespace {

// The grapple's birth and tear-down give its rope its markup item and free
// the rope.
void GrappleInit(Instance* instance, GameTracker*) { GRAPPLE_RopeBirthAndTeardown(instance); }
void GrappleProcess(Instance* instance) { GrappleGear::Update(instance); }
// The hook's hit (259, forwarded by its owner) gives the rope its hold.
uintptr_t GrappleMessage(Instance* instance, ObjStateMessage* message) {
    if (message != nullptr && message->id == kGrappleHitMessage) {
        if (const auto* event = reinterpret_cast<const GrappleHitEvent*>(message->data))
            GRAPPLE_AttachRopeOnHit(instance, *event);
    }
    return PHYSOBJ_HandleMessage(instance, message);
}
// A ring being born takes the gear display option at once, so it never shows
// for a frame against it; its class's per-frame handler keeps it up after.
void RingInit(Instance* instance, GameTracker*) { GEAR_ApplyRingDisplay(instance); }
void EmptyProcess(Instance*) {}

// --- the routines of existing parts ----------------------------------------------


// The sticky bomb counts its player holder's throw timer down.
void StickyBombProcess(Instance* instance) {
    const GearData* data = GEAR_Get(instance);
    const Instance* holder = data != nullptr ? data->holder.Get() : nullptr;
    StickyBomb_CountDown(holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr, gGT.frameTime);
}
void LightInit(Instance* instance, GameTracker*) { PersonalLight::GearSetup(instance); }
void LightProcess(Instance* instance) { PersonalLight::Process(instance); }

const GearKindRow s_kinds[kGearKindCount] = {
    {"Unknown", nullptr, &GEAR_UnknownProcess, nullptr, nullptr},
    {"Binoculars", &GEAR_BinocularsInit, &GEAR_BinocularsProcess, &GEAR_BinocularsMessage, &GEAR_BinocularsQuery},
    {"Healthpack", nullptr, nullptr, &GEAR_HealthpackHandleMessage, nullptr},
    {"Grapple", &GrappleInit, &GrappleProcess, &GrappleMessage, &GrappleItem_Query},
    {"Sticky Bomb", &GEAR_StickyBombSetup, &StickyBombProcess, nullptr, nullptr},
    {"Personal Light", &LightInit, &LightProcess, &GEAR_PersonalLightMessage, nullptr},
    {"Player Ring", &RingInit, &EmptyProcess, nullptr, nullptr},
};

CameraManager* HolderCamera(Instance* holder) {
    Player* player = holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr;
    return player != nullptr ? player->m_cameraManager : nullptr;
}

// The holder looks through the binoculars: its own model is not drawn and a
// player's game camera is asked for the binocular view.
void RaiseView(Instance* holder) {
    if (holder == nullptr) return;
    holder->flags |= kHolderViewFlag;
    if (CameraManager* camera = HolderCamera(holder)) camera->RequestGameCamera(kBinocularsCameraRequest);
}

void Lower(Instance* holder, GearData* data) {
    data->phase = kLowering;
    SetGameOption(kViewOption, s_viewOption, true);
    if (holder == nullptr) return;
    INSTANCE_PostMessage(holder, 130, 0);
    holder->flags &= ~kHolderViewFlag;
    if (CameraManager* camera = HolderCamera(holder)) camera->EndGameCameraRequest();
}

void EndView(Instance* holder, GearData* data) {
    data->phase = kIdle;
    GEAR_SetHolderInventoryFade(holder, 0.0f);
    data->useFlags &= ~kBinocularsClearedOnEnd;
}

}  // namespace

const GearKindRow* GEAR_KindRow(int32_t kind) {
    return kind >= 0 && kind < kGearKindCount ? &s_kinds[kind] : nullptr;
}

void GEAR_UnknownProcess(Instance* instance) {
    // The instance's own kind, when it is a row of the table other than this
    // one; a kind outside the rows does nothing.
    const GearObjectRecord* record = GEAR_Record(instance);
    const GearKindRow* row = record != nullptr ? GEAR_KindRow(record->kind) : nullptr;
    if (row == nullptr || row == &s_kinds[0] || row->process == nullptr) return;
    row->process(instance);
}

// While the view is being lowered (state word 3) the holder and what it
// carries are drawn whole again.
void GEAR_BinocularsProcess(Instance* instance) {
    const GearData* data = GEAR_Get(instance);
    if (data != nullptr && data->phase == kLowering) GEAR_SetHolderInventoryFade(data->holder.Get(), 0.0f);
}

// The sticky bomb's setup keeps nothing of its own: at birth and at
// tear-down it changes nothing another routine reads.
void GEAR_StickyBombSetup(Instance* instance, GameTracker*) {
    if (instance == nullptr || (instance->flags & kInstanceFlagTearingDown)) return;
}

void GEAR_BinocularsInit(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    qel::GCRoot& root = BinocularsRoot();
    if (TearingDown(instance)) {
        if (auto* object = root.Get<qel::ScriptObject>()) object->StopObject();
        root.Release();
        return;
    }
    const GearObjectRecord* record = GEAR_Record(instance);
    qel::ScriptType* type = record != nullptr ? ScriptSection::FindScriptType(record->binocularsScript) : nullptr;
    qel::ScriptManager* manager = GetScriptManager();
    if (type == nullptr || manager == nullptr) return;
    qel::ScriptObject* object = manager->CreateObject(type->GetPackageId(), type->GetScriptId());
    if (object == nullptr) return;
    root.Assign(object);
    object->StartObject();
}

uintptr_t GEAR_BinocularsMessage(Instance* instance, ObjStateMessage* message) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr || message == nullptr) return PHYSOBJ_HandleMessage(instance, message);
    Instance* holder = data->holder.Get();
    switch (message->id) {
    case 412:
        if (holder != nullptr) INSTANCE_PostMessage(holder, 275, 1);
        if (data->count == 0 && !(gGT.featureFlagsA & kDebugUnlimitedUse)) return 0;
        data->useFlags |= kGearUseActive;
        data->cooldown = record->cooldown;
        if (data->count > 0) {
            --data->count;
            if (Player* player = holder != nullptr ? INSTANCE_GetPlayer(holder) : nullptr;
                player != nullptr && player->m_inventory != nullptr)
                player->m_inventory->UpdateHudCounters();
        }
        data->phase = kInUse;
        // The item's script hears of the use (event 70: used, raising the view).
        NsInstance_RaiseEvent70(instance, 1, kInUse);
        RaiseView(holder);
        GEAR_SetHolderInventoryFade(holder, 1.0f);
        if (holder != nullptr) {
            INSTANCE_PostMessage(holder, 8, 0);
            INSTANCE_PostMessage(holder, 131, 6);
        }
        return 0;
    case 421:
        data->phase = kRaising;
        s_viewOption = GetGameOption(kViewOption);
        return 0;
    case 422:
        Lower(holder, data);
        return 0;
    case 363:
        Lower(holder, data);
        EndView(holder, data);
        return 0;
    case 68:
        EndView(holder, data);
        return 0;
    default:
        return PHYSOBJ_HandleMessage(instance, message);
    }
}

uintptr_t GEAR_BinocularsQuery(Instance* instance, int32_t query) {
    const GearData* data = GEAR_Get(instance);
    if (query == 314 && data != nullptr && data->phase != kIdle) return 0;
    return GEAR_BaseQuery(instance, query);
}

uintptr_t GEAR_PersonalLightMessage(Instance* instance, ObjStateMessage* message) {
    GearData* data = GEAR_Get(instance);
    const GearObjectRecord* record = GEAR_Record(instance);
    if (data == nullptr || record == nullptr || message == nullptr) return PHYSOBJ_HandleMessage(instance, message);
    switch (message->id) {
    case 21: {
        const int32_t level = PersonalLight::CurrentMode();
        if (level < 0 || level > 2) return 0;
        const GearAnimPair pair = record->lightLevels[level];
        if (pair.animation == -1) return 0;
        INSTANCE_PlayObjectAnimOnce(instance, pair.animation);
        data->currentAnim = pair;
        return 0;
    }
    case 412:
        if (data->cooldown != 0.0f) return 0;
        data->useFlags ^= (record->itemFlags & kGearItemSecondToggle) ? (kGearUseActive | kGearUseSecond) : kGearUseActive;
        if (record->itemFlags & kGearItemUsedMarker) data->useFlags |= kGearUseMarker;
        data->cooldown = record->cooldown;
        // The game's light mode follows the item at once; the item's own
        // level pair follows at its next animation end (21).
        PersonalLight::UpdateModeFor(instance, (data->useFlags & kGearUseActive) != 0);
        return 0;
    default:
        return PHYSOBJ_HandleMessage(instance, message);
    }
}
