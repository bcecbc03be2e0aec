/*
 * Connects the instance code to the rest of the game through a table of function pointers. The
 * adapters in the unnamed namespace turn each request into calls on saves, sounds, object
 * families, composite objects, the network session, players and enemies; GAME_InstallInstanceHooks
 * gathers them and hands the table over in one call. They keep no state of their own and work on
 * the instance they are given and on globals such as the network manager. Network traffic runs
 * both ways: the birth, warp and animation hooks send packets out, and PlayReceivedAnimation
 * applies an animation that arrives.
 */
#include "game/markup/game_instance_hooks.h"

#include <memory>
#include <new>

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "ai/enemy_shared_state.h"
#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "game/combat/instance_health.h"
#include "game/player/player_manager.h"
#include "game/player/player_operations.h"
#include "game/player/player_targets.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_process.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_services.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/value_packets.h"
#include "objects/small/checkpoint_family.h"
#include "objects/family/object_family.h"
#include "objects/small/spawner.h"
#include "objects/uber/uber_object.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_values.h"
#include "sound/sound_owner.h"

namespace {

// Definition first byte, bit 2: replicated kinds (the AI, spawn and
// networked-object controllers).
constexpr uint8_t kDefinitionFirstByteBit2 = 0x4;
// Class mask bit of the kinds that carry things (their family data is enemy data).
constexpr uint32_t kClassMaskCarries = 0x200;
// Posted by BeforeWarp to a player whose flags carry the bit below.
constexpr int32_t kMsgInstantRespawn = 520;
constexpr uint32_t kPlayerDataInstantRespawn = 0x200;
// A state record's head before its saved words.
constexpr int32_t kStateRecordHead = 12;

// While the service hook is not installed the answer is false, so BeforeWarp then refuses to move
// an instance that has a network controller.
bool IsHost() {
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    return hooks.isHost != nullptr && hooks.isHost();
}

// Gives log lines a printable name: a missing intro and an intro without a name both yield
// "(null)", so a %s never receives a null pointer.
const char* InstanceName(const Instance* instance) {
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    const char* name = intro != nullptr ? intro->name.Get() : nullptr;
    return name != nullptr ? name : "(null)";
}

// --- saves -------------------------------------------------------------------

const uint8_t* SavedStateWords(uint32_t id, int32_t* bytes) {
    // The byte count is written only when a record is found, so the caller must test the returned
    // pointer before it reads the count.
    const uint8_t* state = SAVE_FindStateRecord(id);
    if (state == nullptr) return nullptr;
    *bytes = static_cast<int32_t>(SaveRecordSize(state)) - kStateRecordHead;
    // The result points into the save record itself and is no copy, so it lasts only as long as
    // the record stays where it is. A record of 40 bytes gives 28 bytes of words.
    return state + kStateRecordHead;
}

// Unpacks four 16-bit values from bytes 12 to 19 of the record. The frame and the two clip ends
// are signed, so a stored 0xFFFF comes back as -1. When there is no record the output is left
// untouched.
bool SavedSpline(uint32_t id, SavedSplineState* out) {
    const uint8_t* saved = SAVE_FindSplineRecord(id);
    if (saved == nullptr) return false;
    out->flags = SaveLoadU16(saved + 12);
    out->frame = static_cast<int16_t>(SaveLoadU16(saved + 14));
    out->clipStart = static_cast<int16_t>(SaveLoadU16(saved + 16));
    out->clipEnd = static_cast<int16_t>(SaveLoadU16(saved + 18));
    return true;
}

// --- sounds ------------------------------------------------------------------

void CreateSounds(Instance* instance) {
    // An object without sounds gets no component, and a failed allocation stores null, so the
    // pointer tells later code whether there is anything to command or release.
    if (SOUND_ObjectHasSounds(instance)) instance->sound = new (std::nothrow) SoundComponent(instance);
}

// The component is used without a test: call this only for an instance that has one.
void CommandSounds(Instance* instance, int32_t command) { instance->sound->CommandAll(command); }

// Its sounds are let go (they fade out on their own) before the component
// that tracks them goes.
void ReleaseSounds(Instance* instance) {
    SoundComponent* sound = instance->sound;
    sound->CommandAll(kSoundCommandRelease);
    delete sound;
    // Cleared so that a later look at the instance finds no component instead of the deleted one.
    instance->sound = nullptr;
}

// --- families with data of their own -------------------------------------------

void FamilyRelease(Instance* instance) {
    // Both clean-ups are called without asking for the instance's kind first. A further family
    // with data of its own would add its release here.
    SPAWNER_DestroyState(instance);
    CHECKPOINT_Destroy(instance);
}

// --- composite objects ----------------------------------------------------------

int32_t CompositeSectionCount(Instance* instance) {
    // -1 means that the instance is no composite at all, which is not the same as a composite with
    // 0 sections.
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    return composite != nullptr ? composite->sectionCount : -1;
}

Instance* CompositeSection(Instance* instance, int32_t section) {
    return UberObjectComposite::GetSectionInstance(GetUberObjectComposite(instance), section);
}

// Gives sections that have not entered a state yet (a negative state) their state 0. Sections at 0
// or above are left alone, so progress already made is not undone.
void SettleCompositeSections(Instance* instance) {
    if (const UberObjectComposite* composite = GetUberObjectComposite(instance)) {
        // The second bound keeps the index below the section limit even if the stored count is
        // larger.
        for (int32_t i = 0; i < composite->sectionCount && i < kUberObjectMaxSections; ++i) {
            UberObjectSection* section = GetUberObjectSection(UberObjectComposite::GetSectionInstance(composite, i));
            if (section != nullptr && section->state < 0) UberObjectSection::EnterState(section, 0, 0, 0);
        }
    }
}

// --- network -------------------------------------------------------------------

void CreateSpawnController(Instance* instance, const ObjectTrackerEntry* object, const Instance* generator,
                           const qel::Vector3& position) {
    // Without a network manager the function leaves the instance's local controller as it was.
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    SpawnControllerCreationData data;
    data.generatorIntroUniqueId = generator->introUniqueID;
    const auto* generatorIntro = static_cast<const LevelIntro*>(generator->intro);
    // What the generator lacks goes out as 0: the object id without an intro, the controller id
    // without a controller, and the entry index without a spawner state.
    data.generatorObjectId = generatorIntro != nullptr ? generatorIntro->objectId : 0;
    const InstanceNetworkController* own = INSTANCE_GetNetController(generator);
    data.generatorControllerId = own != nullptr ? own->networkId : 0;
    const SpawnerState* state = SPAWNER_GetState(generator);
    data.entryIndex = state != nullptr ? state->entryIndex : 0;
    data.position[0] = position.x;
    data.position[1] = position.y;
    data.position[2] = position.z;
    data.uniqueId = instance->introUniqueID;
    const auto* def = object != nullptr ? static_cast<const ObjectDefinition*>(object->objectData) : nullptr;
    const ObjectDefinitionBlock* block = def != nullptr ? def->block.Get() : nullptr;
    // Only the low byte of the flags is tested. A missing tracker entry, definition or block
    // counts as the bit being clear, which selects the plain local controller.
    const bool spawnKind = block != nullptr && (static_cast<uint8_t>(block->flags) & kDefinitionFirstByteBit2);
    InstanceNetworkController* controller =
        spawnKind ? network->CreateSpawnLocalController(instance, data) : network->CreateLocalController(instance, data);
    INSTANCE_SetLocalController(instance, controller);
}

// Has two separate outcomes: a networked instance gets a local controller, and one that is not
// networked is only announced with a packet that says it has no controller.
void AnnounceBirthOnDemand(Instance* instance, bool networked) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    if (networked) {
        const ControllerCreationData data{instance->introUniqueID, intro != nullptr ? intro->objectId : 0, nullptr};
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        // The same bit as in CreateSpawnController, but here it selects the AI controller rather
        // than the spawn controller.
        const bool ai = block != nullptr && (static_cast<uint8_t>(block->flags) & kDefinitionFirstByteBit2);
        InstanceNetworkController* controller =
            ai ? network->CreateAILocalController(instance, data) : network->CreateLocalController(instance, data);
        if (controller == nullptr)
            QEL_DPRINTF(g_dcInstance, "InstanceRef::Birth - no local controller for introID %d\n",
                        static_cast<int>(instance->introUniqueID));
        // Also reached when creation failed: the failure is logged, and the null result is passed
        // on as the instance's controller.
        INSTANCE_SetLocalController(instance, controller);
        return;
    }
    // The announcement is for the other players, so it is skipped outside an online session. The
    // networked branch above does not make this test.
    if (!network->IsInOnlineSession()) return;
    network->BroadcastPacket(InstanceCreationNoControllerPacket(
        0, instance->introUniqueID, intro != nullptr ? intro->objectId : 0));
}

// Returns whether the caller may move the instance itself. Without a controller the answer is true
// and no packet goes out; with one, the host gets true after broadcasting the warp and everyone
// else gets false.
bool BeforeWarp(Instance* instance, const qel::IAnchor* anchor) {
    const bool player = (instance->flags & kInstanceFlagPlayer) != 0;
    if (player && INSTANCE_GetPlayer(instance) != nullptr && (INSTANCE_GetPlayer(instance)->m_flags & kPlayerDataInstantRespawn)) {
        QEL_DPRINTF(g_dcInstance, "NsInstance::WarpTo - player %s, calling evInstantRespawn\n", InstanceName(instance));
        // Posted before the host test below, so a player with the flag receives the message even
        // where the move is then refused.
        INSTANCE_PostMessage(instance, kMsgInstantRespawn, 0);
    }
    // The local controller is preferred when the instance has both.
    InstanceNetworkController* controller = instance->localController != nullptr ? instance->localController : instance->netController;
    if (controller != nullptr) {
        if (!IsHost()) return false;   // the host's packet moves it here
        if (player) {
            controller->EnableApplyReceivedData(true);
            QEL_DPRINTF(g_dcInstance, "EnableApplyReceivedData: enable=%d\n", 1);
        }
        WarpPacketPayload payload;
        payload.networkId = controller->networkId;
        payload.subPart = 255;
        payload.unitId = anchor != nullptr ? anchor->GetStreamUnitID() : 0;
        // This is still the old position, because the move happens after this hook has returned
        // true. Called after the move, it would send the same place as start and end.
        payload.from = instance->position;
        // Without an anchor the packet is still sent, with unit 0 and with the payload's initial
        // values for the destination and rotation.
        if (anchor != nullptr) {
            anchor->GetPosition(payload.to);
            anchor->GetRotation(payload.rotation);
        }
        if (NetworkManagerPC* network = GetNetworkManager()) network->BroadcastPacket(WarpPacket(payload));
    }
    return true;
}

// The sending half of PlayReceivedAnimation: the packed byte holds the processor index together
// with the two track flags that the receiver takes apart again. An instance without a network
// controller has no id to send, so nothing goes out for it.
void BroadcastAnimation(Instance* instance, uint32_t requestWord, uint8_t packed, int32_t objectId) {
    const InstanceNetworkController* controller = INSTANCE_GetNetController(instance);
    NetworkManagerPC* net = GetNetworkManager();
    if (controller == nullptr || net == nullptr) return;
    net->BroadcastPacket(AnimationPacket(controller->networkId, requestWord, packed, objectId));
}

// The partner's copy plays what the partner's instance played: the request
// on the processor it names, with the animations of the object it names
// (-1: the instance's own), and the two flags as they were there. An enemy
// that no state drives keeps only its heading.
void PlayReceivedAnimation(Instance* instance, const AnimationPacket& packet) {
    AnimComponent* anim = instance->anim;
    // The index shares its byte with the flag bits, so it is masked first. An index the instance
    // does not have drops the packet: with 3 processors, index 3 plays nothing.
    const int32_t index = packet.Packed() & AnimationPacket::kProcessorMask;
    if (anim == nullptr || anim->processors == nullptr || index >= anim->processorCount) return;
    AnimProcessor& processor = anim->processors[index];
    const void* object = nullptr;
    if (packet.ObjectId() != -1) {
        const ObjectTrackerEntry* entry = ObjectTracker_GetEntry(ObjectTracker_FindInUse(packet.ObjectId()));
        // An id that is not in use here ends the whole request. Going on with a null object would
        // play one of the instance's own animations instead.
        if (entry == nullptr) return;
        object = entry->objectData;
    }
    const AnimRequestRecord record{packet.RequestType(), packet.AnimationId()};
    processor.PlayAnimRequest(&record, object, false);
    if (packet.Packed() & AnimationPacket::kTrackBit3Bit) processor.SetTrackBit3();
    else processor.ClearTrackBit3();
    // The flag goes to the track that is current after the request has been played. Done earlier,
    // it could mark the track of the animation being replaced.
    if (AnimTrack* track = processor.GetTrack(processor.currentTrack)) {
        if (packet.Packed() & AnimationPacket::kFlag100Bit) track->flags |= kAnimTrackDiscardRootRotation;
        else track->flags &= static_cast<uint16_t>(~kAnimTrackDiscardRootRotation);
    }
    const EnemyDataBlock* enemy = ENEMY_GetData(instance);
    // A null first state means that no state drives the enemy. A rotation of (0.2, 0.1, 1.5) is
    // then stored as (0, 0, 1.5).
    if (enemy != nullptr && enemy->stateMachine.current[0] == nullptr)
        INSTANCE_StoreRotation(instance, qel::Vector3(0.0f, 0.0f, instance->rotation.z), "ANIM_PACKET");
}

// --- players and enemies -----------------------------------------------------------

// The player lets go of what it holds: the held object's script hears it
// (with the player's script object), and the handle moves to the
// previously-held slot.
void ReleasePlayerHeld(Player* player, const Instance* character) {
    // The event needs both script objects; if either is missing, only the event is skipped and the
    // slots below are still moved and cleared.
    Instance* held = player->held.Get();
    if (held != nullptr && held->scriptObject != nullptr && character->scriptObject != nullptr) {
        // Script arguments are 32-bit words, so the object travels as its offset and not as a
        // pointer.
        const uint32_t args[1] = {qel::Ref32<qel::GCObject>(static_cast<qel::GCObject*>(character->scriptObject)).Offset()};
        INSTANCE_RaiseScriptEvent(held, qel::kInstanceEventReleased, 1, args);
    }
    // Copied before the held slot is emptied, or the handle would be lost. If nothing was held,
    // the previous slot becomes empty as well.
    player->previousHeld = player->held;
    player->previousHeldMode = player->heldMode;
    player->held = qel::InstanceHandle{};
    player->heldMode = 0;
    // A carry that is still pending keeps its vector.
    if (!player->carryPending) player->carryVector = qel::Vector3();
}

void ReleaseCarried(Instance* instance) {
    // The player flag is tested first, so a player is not put through the class query and its
    // family data is not read as enemy data.
    if (instance->flags & kInstanceFlagPlayer) {
        if (INSTANCE_GetPlayer(instance) != nullptr) ReleasePlayerHeld(INSTANCE_GetPlayer(instance), instance);
    } else if (static_cast<uint32_t>(INSTANCE_Query(instance, kQueryClassMask)) & kClassMaskCarries) {
        // Instances of that class keep an enemy data block as their family data.
        if (auto* enemy = static_cast<EnemyDataBlock*>(instance->familyData)) enemy->carryVector = qel::Vector3();
    }
}

const MarkupItem* PlayerTargetMarkup(int32_t player) { return PLAYER_GetTargetMarkup(player); }

// Clears the players' references to markup whose shape lies in a memory range. The range includes
// its start and excludes its end: for 0x1000 to 0x2000, a shape at 0x1000 matches and one at
// 0x2000 does not.
void ForgetPlayerMarkup(uintptr_t begin, uintptr_t end) {
    // The shape's address decides, not the item's own, and an item without a shape is kept. Since
    // the item is read to find its shape, this has to run while the item's memory is still valid.
    const auto inRange = [&](MarkupItem*& item) {
        if (item == nullptr || item->shape == nullptr) return;
        const auto at = reinterpret_cast<uintptr_t>(item->shape);
        if (at >= begin && at < end) item = nullptr;
    };
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr) continue;
        inRange(player->storedMarkup);
        inRange(player->m_attachRecord.item);
        inRange(player->targetMarkup);
    }
}

// Meant for an instance that has a Player, because the pointer is followed without a test.
MarkupItem* PlayerAttachedMarkup(Instance* instance) { return INSTANCE_GetPlayer(instance)->m_attachRecord.item; }

}  // namespace

// The table is built on the stack and filled completely before it is handed over, so the instance
// code does not see it half set. The pointers refer to plain functions and to lambdas without
// captures, which stay valid for the whole run.
void GAME_InstallInstanceHooks() {
    InstanceGameHooks hooks;
    hooks.isIntroDead = &SAVE_IsIntroDead;
    hooks.markIntroDead = &SAVE_MarkIntroDead;
    hooks.clearIntroDead = &SAVE_ClearIntroDead;
    hooks.removeIntroRecord = &SAVE_RemoveIntroRecord;
    // Reduces the record pointer to yes or no, so the instance code needs no knowledge of the
    // record's layout.
    hooks.hasInstanceRecord = [](uint32_t id) { return SAVE_FindInstanceRecord(id) != nullptr; };
    hooks.savedStateWords = &SavedStateWords;
    hooks.savedSplineState = &SavedSpline;
    hooks.createSounds = &CreateSounds;
    hooks.commandSounds = &CommandSounds;
    hooks.releaseSounds = &ReleaseSounds;
    hooks.createHealth = &INSTANCE_CreateHealthComponent;
    hooks.destroyHealth = &INSTANCE_DestroyHealthComponent;
    hooks.familyRelease = &FamilyRelease;
    hooks.compositeSectionCount = &CompositeSectionCount;
    hooks.compositeSection = &CompositeSection;
    hooks.settleCompositeSections = &SettleCompositeSections;
    hooks.createSpawnController = &CreateSpawnController;
    hooks.announceBirthOnDemand = &AnnounceBirthOnDemand;
    hooks.beforeWarp = &BeforeWarp;
    hooks.placePlayer = &PLAYER_PlaceByWarp;
    hooks.broadcastAnimation = &BroadcastAnimation;
    AnimationPacket::s_playHandler = &PlayReceivedAnimation;
    // A player's position packets carry two blend values of its base
    // processor.
    PlayerLocalController::s_blendValues = [](const Instance* instance, float out[2]) {
        const AnimComponent* anim = instance->anim;
        // On this path the two output values are not written, so the caller must have given them a
        // value beforehand.
        if (anim == nullptr || anim->processors == nullptr || anim->processorCount < 1) return;
        out[0] = anim->processors[0].blendParams[0];
        out[1] = anim->processors[0].blendParams[1];
    };
    hooks.releaseCarried = &ReleaseCarried;
    hooks.playerTargetMarkup = &PlayerTargetMarkup;
    hooks.forgetPlayerMarkup = &ForgetPlayerMarkup;
    hooks.playerAttachedMarkup = &PlayerAttachedMarkup;
    hooks.releaseSharedEnemyRecord = &ReleaseSharedEnemyRecord;
    INSTANCE_SetGameHooks(hooks);
}
