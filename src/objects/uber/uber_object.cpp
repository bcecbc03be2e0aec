/*
 * Runs objects that are built from several section instances under one hidden composite instance,
 * each section being a small state machine described by the object's data. The composite bears the
 * sections, holds handles to them and raises script events when its triggers match, while a
 * section refers back to it through a handle. A section's update tests the transitions of its
 * current state; following one puts the section between states, and a later update enters the
 * target and runs that state's actions. Joint, impulse, signal and command events use the same
 * transition lists. Online, the side with authority decides and broadcasts, and the receive
 * handlers replay its choices with the remote argument set. Family data marks and a tag tell the
 * two kinds of block apart, so a block must be attached before any lookup can find it.
 */
#include "objects/uber/uber_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "data/save/save_game.h"
#include "data/objects/global_banks.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_data.h"
#include "data/objects/online_data_bank.h"
#include "data/stream/level_record.h"
#include "game/combat/health_component.h"
#include "game/player/state_control_packet.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "instance/markup/markup_item.h"
#include "instance/values/instance_script.h"
#include "net/controller_announce_packets.h"
#include "net/packets.h"
#include "net/network_manager.h"
#include "objects/family/network_identity.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/uber/uber_object_script.h"
#include "objects/uber/uber_section_game.h"
#include "physics/body.h"
#include "physics/instance_multibody.h"
#include "render/layer/fx_instance.h"
#include "script/message_channel.h"

namespace {

constexpr uint32_t kInstanceFlagSection = 0x20000;      // first word: born as a section of a composite
constexpr uint32_t kInstanceFlagBorn = 0x2000;          // both words
constexpr uint32_t kInstanceFlag2Hidden = 0x200000;
constexpr uint32_t kInstanceFlag3Composite = 0x100;
// The second-word bit the external-force messages set and clear (actions 30, 31).
constexpr uint32_t kInstanceFlag2ForceBit = 0x2000000;
constexpr uint32_t kInstanceFlag3Local = 0x40000000;
constexpr uint32_t kConditionTimeInState = 1;
constexpr uint64_t kPositionUpdateMs = 200;
constexpr uint8_t kOwnController = 0xFF;

// One generator state shared by the chance draws of all sections, so the order in which sections
// draw affects every later result.
uint32_t s_chanceSeed = 12345678u;

// Never returns null, so callers can hand the result straight to strncmp or to a %s format.
const char* NameOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(unnamed)";
}

// The count of 10 is the length of the prefix, so breakable_crate matches while a name that merely
// contains the word later on does not. The comparison is case sensitive, and the placeholder for a
// missing name can't match.
bool IsLocalByName(const Instance* instance) {
    return std::strncmp(NameOf(instance), "breakable_", 10) == 0;
}

// The local controller wins when both are set; null means that nobody controls the instance. Code
// that needs to know which side controls it uses the two tests that follow instead.
InstanceNetworkController* ControllerOf(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

// An instance that has both controllers counts as locally controlled, so this and the local test
// can't both be true for one instance.
bool HasRemoteController(const Instance* instance) {
    return instance != nullptr && instance->netController != nullptr && instance->localController == nullptr;
}

bool HasLocalController(const Instance* instance) { return instance != nullptr && instance->localController != nullptr; }

// The online data bank's uber-object entries (none without the bank).
const UberOnlineObjectEntry* OnlineEntries(uint32_t* count) {
    *count = 0;
    // The count is already zero at this point, so a caller may loop over it without testing the
    // returned pointer first.
    const GlobalBank& bank = GetGlobalBanks().onlineData;
    if (bank.entry == nullptr || bank.data == nullptr) return nullptr;
    return OnlineDataBank_UberObjects(bank.data, bank.entry->dataSize, count);
}

int32_t ObjectIdOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr ? instance->object->objectId : -1;
}

// The model a section shows: its record's, unless the online bank names its
// object as the one whose model the active content pack picks.
int32_t SectionModel(const Instance* composite, int32_t recordModel) {
    const GlobalBank& bank = GetGlobalBanks().onlineData;
    if (bank.entry == nullptr || bank.data == nullptr) return recordModel;
    // An id of 0 names no object and leaves the record's model in place. For the named object,
    // pack 4 gives model 1, pack 5 gives model 2 and any other pack gives model 0, whatever the
    // record says. The result isn't checked against the model count here; the code that bears the
    // sections does that.
    const uint16_t id = OnlineDataBank_ContentPackObjectId(bank.data, bank.entry->dataSize);
    if (id == 0 || id != ObjectIdOf(composite)) return recordModel;
    const int32_t pack = ContentPack_GetCurrent();
    return pack == 4 ? 1 : pack == 5 ? 2 : 0;
}

// Both marks must be set before the family data is read as this type, since other families keep
// their own data in the same field. The pointer goes back through ObjState because that is the
// type under which it was attached. The tag that separates sections from composites is left to the
// two lookup functions.
UberStateBlock* BlockOf(const Instance* instance) {
    if (instance == nullptr || instance->familyData == nullptr) return nullptr;
    constexpr uint8_t kMarks = kFamilyMarkState | kFamilyMarkUber;
    if ((instance->familyMarks & kMarks) != kMarks) return nullptr;
    return static_cast<UberStateBlock*>(static_cast<ObjState*>(instance->familyData));
}

// The network identity a section's packets carry: its own controller with
// section 0xFF, else its composite's with its index there. False when
// neither has a controller.
bool PacketIdentity(const UberObjectSection& section, uint16_t& id, uint8_t& index) {
    if (const InstanceNetworkController* own = ControllerOf(section.instance)) {
        id = own->networkId;
        index = kOwnController;
        return true;
    }
    Instance* parent = section.instance != nullptr ? section.instance->parent : nullptr;
    const InstanceNetworkController* controller = ControllerOf(parent);
    if (controller == nullptr) return false;
    id = controller->networkId;
    // The parent's own id goes out with 0xFF unless the parent is a composite that lists this
    // section. A lookup that gives -1 must not be cast to a byte by accident, so only an index of
    // 0 or more replaces the default.
    index = kOwnController;
    if (INSTANCE_Query(parent, kQueryUberComposite) != 0)
        if (const UberObjectComposite* composite = GetUberObjectComposite(parent)) {
            const int32_t i = composite->FindSectionIndex(section.instance);
            if (i >= 0) index = static_cast<uint8_t>(i);
        }
    return true;
}

// The section a packet names: the controller's own instance (0xFF) or a
// section of the composite it controls.
UberObjectSection* PacketSection(uint16_t networkId, uint8_t index) {
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr ? network->GetInstanceByNetworkId(networkId, 255) : nullptr;
    if (instance == nullptr) return nullptr;
    // Mirrors the choice made when the packet was addressed: 0xFF means the controlled instance is
    // itself the section, and any other value is an index into the composite it controls. A null
    // composite, an index out of range or a section that is gone gives null.
    if (index == kOwnController) return GetUberObjectSection(instance);
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    return composite != nullptr ? composite->GetSection(index) : nullptr;
}

bool ReceiveEnterState(const UberObjectEnterStatePacket& packet) {
    UberObjectSection* section = PacketSection(packet.NetworkId(), packet.Section());
    // Returns false both for an unknown section and for one that has already taken a transition
    // since its last update. The mark is cleared at the top of the section's update, so an entry
    // can't overtake a transition that arrived in the same interval.
    if (section == nullptr || section->transitionReceived != 0) return false;
    // A state outside the section's list enters nothing (the packet is used up).
    section->EnterState(packet.State(), packet.ActionFlag(), true);
    return true;
}

bool ReceiveFollowTransition(const UberObjectFollowTransitionPacket& packet) {
    UberObjectSection* section = PacketSection(packet.NetworkId(), packet.Section());
    if (section == nullptr) return true;   // dropped
    if (section->transitionReceived != 0) return false;
    // The transition is looked up in the state named by the packet, not in the section's current
    // state, because the sender's index counts within the state it was leaving. The sender
    // therefore passes the index first and the state second when it broadcasts.
    const UberTransitionRecord* transition = section->StateTransition(packet.State(), packet.Transition());
    if (transition == nullptr) return true;   // out of range: ignored
    section->FollowTransition(transition, true);
    section->transitionReceived = 1;
    return true;
}

void ReceivePosition(const AnimatedObjectSyncPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr ? network->GetInstanceByNetworkId(packet.NetworkId(), 255) : nullptr;
    if (instance == nullptr) return;
    if (packet.Section() != kOwnController) {
        const UberObjectComposite* composite = GetUberObjectComposite(instance);
        // A section index is turned into that section's instance here; if it has gone, the
        // instance becomes null and the position is dropped. Only the position field is written in
        // the end, with rotation and velocity left as they are.
        instance = composite != nullptr ? composite->GetSectionInstance(packet.Section()) : nullptr;
    }
    if (instance == nullptr) return;
    instance->position = qel::Vector3(packet.Position(0), packet.Position(1), packet.Position(2));
}

// --- state functions and handlers -----------------------------------------------

// The launcher instruction of a section's animations.
constexpr uint16_t kSectionLaunchInstruction = 138;

// Track 0's callback on a section: the launcher instruction fires the
// section's launcher of that id (no launchers are made yet, and an unknown id
// does nothing); everything else goes on as on other objects (the end marks
// the animation ended).
void SectionAnimCallback(AnimProcessor* processor, int32_t section, const void* pointer, int32_t word, int32_t kind,
                         intptr_t code, intptr_t payload, uintptr_t data) {
    // The low four bits of the code select the kind of event that carries an instruction. The
    // operation and its operand are copied with memcpy so that neither read depends on the
    // payload's alignment; the operand is the 16-bit value directly after the 16-bit operation. A
    // launcher instruction ends here and is not passed on to the general callback.
    if (kind == kAnimCallbackEvent && (code & 0xF) == 2 && payload != 0) {
        uint16_t op = 0;
        std::memcpy(&op, reinterpret_cast<const void*>(payload), sizeof op);
        if (op == kSectionLaunchInstruction) {
            // The operand names the launcher; an unknown id fires nothing.
            int16_t id = 0;
            std::memcpy(&id, reinterpret_cast<const uint8_t*>(payload) + 2, sizeof id);
            Instance* owner = processor != nullptr ? processor->instance : nullptr;
            if (UberObjectSection* s = GetUberObjectSection(owner)) s->FireLauncherById(id);
            return;
        }
    }
    PHYSOBJ_AnimEndCallback(processor, section, pointer, word, kind, code, payload, data);
}

uintptr_t SectionStateFunction(Instance* instance, ObjStateMessage* message) {
    return UberObjectSection::HandleBaseMessage(instance, message);
}

// The callback is a plain function pointer, so the lambdas passed in can't capture anything; a
// value they need travels in the data argument. Sections that have gone are skipped.
void ForEachLiveSection(const UberObjectComposite* composite, void (*apply)(Instance*, uintptr_t), uintptr_t data) {
    for (int32_t i = 0; i < composite->sectionCount; ++i)
        if (Instance* s = composite->GetSectionInstance(i)) apply(s, data);
}

uintptr_t CompositeStateFunction(Instance* instance, ObjStateMessage* message) {
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case 7:
        if (composite != nullptr)
            ForEachLiveSection(composite, [](Instance* s, uintptr_t hide) {
                // Message 7 sets or clears the same bits in both branches, so sending it with a
                // nonzero and then a zero value brings these bits back to clear. The composite's
                // own flags are not touched: its constructor hides it for good.
                if (hide != 0) {
                    s->flags2 |= kInstanceFlag2Hidden;
                    s->flags |= 0x8200;
                } else {
                    s->flags2 &= ~kInstanceFlag2Hidden;
                    s->flags &= ~0x8200u;
                }
            }, message->data);
        return 0;
    case 42:
        if (composite != nullptr) ForEachLiveSection(composite, [](Instance* s, uintptr_t) { s->flags &= ~0x20u; }, 0);
        return 0;
    case 47:
        if (composite != nullptr)
            ForEachLiveSection(composite, [](Instance* s, uintptr_t) { s->flags |= 0x80000000u; }, 0);
        return 0;
    case 49:
        if (composite != nullptr)
            ForEachLiveSection(composite, [](Instance* s, uintptr_t) { s->flags &= ~0x80000000u; }, 0);
        return 0;
    case kMessageUberLoad:
        if (UberObjectComposite* c = GetUberObjectComposite(instance); c != nullptr && message->data != 0) {
            const auto* buffer = reinterpret_cast<const UberSaveBuffer*>(message->data);
            // The negative test has to come before the cast below, because a size of -1 would turn
            // into 4294967295 and let the reader run far past the buffer.
            if (buffer->data == nullptr || buffer->size < 0) return 0;
            SaveSizedReader reader{buffer->data, static_cast<uint32_t>(buffer->size)};
            if (!c->Load(reader))
                QEL_DPRINTF(g_dcInstance, "UberObject %s: its saved state is refused: %s\n", NameOf(instance),
                            reader.failure != nullptr ? reader.failure : "it does not fit the object");
        }
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}

void SectionProcess(Instance* instance) {
    if (UberObjectSection* section = GetUberObjectSection(instance)) section->Update();
}

uintptr_t SectionQuery(Instance* instance, int32_t query) {
    // The section shares its composite's script object: its tear-down must
    // leave it bound.
    if (query == kQueryKeepScriptBound) return 1;
    return INSTANCE_DefaultQuery(instance, query);
}

void BindComposite(Instance* instance, uint32_t scriptId, void* scriptData) {
    if (UberObjectComposite* composite = GetUberObjectComposite(instance))
        composite->BindScriptObject(scriptId, scriptData);
}

// Hands out the intro id base: the counter of spawned unique ids.
uint32_t PeekIntroCounter() {
    const uint32_t next = INSTANCE_NextSpawnedUniqueID();
    // The counter is put back to the value just read, so looking at the next id doesn't use one
    // up.
    INSTANCE_ResetSpawnedUniqueIDs(next);
    return next;
}

}  // namespace

// --- recognition ------------------------------------------------------------------

UberObjectSection* GetUberObjectSection(const Instance* instance) {
    // The tag decides the downcast, and a composite or a foreign instance gives null. After the
    // block has been detached during tear-down this returns null too, even though the section
    // object still exists for a moment.
    UberStateBlock* block = BlockOf(instance);
    return block != nullptr && block->tag == kUberObjectSectionTag ? static_cast<UberObjectSection*>(block) : nullptr;
}

UberObjectComposite* GetUberObjectComposite(const Instance* instance) {
    UberStateBlock* block = BlockOf(instance);
    return block != nullptr && block->tag == kUberObjectCompositeTag ? static_cast<UberObjectComposite*>(block)
                                                                     : nullptr;
}

// Passing null detaches: the pointer and all three marks are cleared, and later lookups find
// nothing. The owned mark is cleared in both cases and never set here; the block is deleted
// explicitly in the tear-down path of the init function. The pointer is stored as ObjState, which
// the lookup relies on when it casts back.
void UBEROBJECT_Attach(Instance* instance, UberStateBlock* block) {
    if (instance == nullptr) return;
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = block != nullptr ? static_cast<ObjState*>(block) : nullptr;
    instance->familyMarks &= static_cast<uint8_t>(~(kFamilyMarkOwned | kFamilyMarkState | kFamilyMarkUber));
    if (block != nullptr) instance->familyMarks |= kFamilyMarkState | kFamilyMarkUber;
}

namespace {
// Objects of the replicated families (uber, 47 and 6) without the 0x4 flag
// are shared, unless the online bank's entry for the object lacks its
// replicated bit.
bool SharedObject(const ObjectData* header, int32_t objectId) {
    if (header == nullptr || header->tag != kObjectDataTag) return false;
    if (header->familyId != kObjectFamilyUber && header->familyId != 47 && header->familyId != 6) return false;
    if (header->flags & 0x4) return false;
    // An object that the bank doesn't list stays shared; only an entry with the same id and
    // without the replicated bit turns the answer to false. With several entries for one object, a
    // single one lacking the bit is enough.
    uint32_t count = 0;
    const UberOnlineObjectEntry* entries = OnlineEntries(&count);
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].objectId == objectId && !(entries[i].flags & kUberOnlineReplicated)) return false;
    return true;
}
}  // namespace

bool OBJECT_IsReplicated(const Instance* instance) {
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    if (object == nullptr || object->objectData == nullptr) return false;
    return SharedObject(static_cast<const ObjectData*>(instance->objectData), ObjectIdOf(instance));
}

bool OnlineData_IsRemovalShared(int32_t objectId) {
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    // Without the online data bank nothing is known to be shared.
    const GlobalBank& bank = GetGlobalBanks().onlineData;
    // Differs from the instance test in needing the bank itself: with no bank this answers false,
    // whereas the other function falls through to the shared default.
    if (object == nullptr || bank.entry == nullptr || bank.data == nullptr) return false;
    const auto* definition = static_cast<const ObjectDefinition*>(object->objectData);
    return SharedObject(reinterpret_cast<const ObjectData*>(definition->familyData.Get()), objectId);
}

// Offline, or for an object that isn't replicated, the answer is yes. For a replicated object in a
// session, a remote controller or an identity of kind 2 forbids it. Callers that get false leave
// the instance in place, so they must already have hidden or unlinked it if it should stop taking
// part.
bool INSTANCE_MayKillLocally(const Instance* instance) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsInOnlineSession()) return true;
    if (!OBJECT_IsReplicated(instance)) return true;
    return !HasRemoteController(instance) && INSTANCE_GetNetworkIdentity(instance).kind != 2;
}

// --- the section ---------------------------------------------------------------------

namespace {

static_assert(sizeof(PhysicsBodyRecord) == kUberPhysicsDataSize);

// Declared ahead because the section's condition test needs it, while its body belongs with the
// composite's code further down.
bool PredicateHolds(const UberObjectComposite& composite, const Instance* owner, const UberSectionPredicate* p);

// The id byte of a collision primitive: spheres, boxes, capsules and meshes
// carry it at their own offsets; a record too short for its offset, or
// another kind, has none.
int32_t PrimitiveId(const InstancePrimitive& p) {
    static constexpr struct {
        uint8_t type;
        uint32_t at;
        uint32_t size;
    } kIds[] = {{kPrimitiveSphere, 3, kObjectSphereSize},
                {kPrimitiveBox, 51, kObjectBoxSize},
                {kPrimitiveCapsule, 35, kObjectCapsuleSize},
                {kPrimitiveMesh, 87, kObjectMeshSize}};
    if (p.data == nullptr) return -1;
    for (const auto& k : kIds)
        if (k.type == p.type) return k.at < k.size ? p.data[k.at] : -1;
    return -1;
}

// The primitives whose id is in the off list are switched off, then those in
// the on list on.
void SwitchPrimitives(Instance* instance, const uint8_t* off, int32_t offCount, const uint8_t* on, int32_t onCount) {
    InstanceModelState* list = INSTANCE_GetModelRecord(instance);
    if (list == nullptr || (offCount == 0 && onCount == 0)) return;
    // The off pass runs first, so an id in both lists ends up enabled. With 3 and 4 in the off
    // list and 4 in the on list, primitive 3 is disabled and primitive 4 is enabled. Primitives
    // without an id, and those in neither list, keep their setting.
    for (const bool enable : {false, true}) {
        const uint8_t* ids = enable ? on : off;
        const int32_t n = enable ? onCount : offCount;
        for (int32_t i = 0; i < list->primitiveCount; ++i) {
            InstancePrimitive& p = list->primitives[i];
            const int32_t id = PrimitiveId(p);
            if (id >= 0 && std::find(ids, ids + n, static_cast<uint8_t>(id)) != ids + n) p.disabled = !enable;
        }
    }
}

// Plays a transition's animation over the whole of it on every section of
// the first processor (the frame range birth gave them is dropped). With
// `complement` it starts where the one playing now stands mirrored: played
// fraction f of the old one, it starts at (1 - f) of its own length, so a
// half-opened door closes from half-way. Nothing playing counts as played
// out (the new one starts at its beginning).
void PlayTransitionAnim(Instance* instance, int32_t request, bool complement) {
    AnimProcessor* p = instance->anim->GetProcessor(0);
    float played = 1.0f;
    if (p != nullptr && complement) {
        const float length = p->GetSectionLength(0);
        // The played fraction has to be taken before the new animation replaces the old one. For
        // example, 0.5 into an animation of length 2 gives 0.25, so a new one of length 4 starts
        // at 4 * (1 - 0.25) = 3. The length test avoids a division by zero, and the clamp keeps
        // the start inside the new animation.
        if (length > 0.0f) played = std::clamp(p->GetSection(0)->currentTime / length, 0.0f, 1.0f);
    }
    INSTANCE_PlayObjectAnim(instance, request);
    if (p == nullptr) return;
    for (int32_t i = 0; i < AnimProcessor::kSectionCount; ++i) {
        AnimSection* section = p->GetSection(i);
        // The range is cleared before the start time is set, so the mirrored time applies to the
        // whole animation and not to the leftover range. Sections without an animation have a
        // negative index and get no start time.
        section->firstFrame = 0;
        section->frameCount = 0;
        section->endTime = 0.0f;
        if (complement && section->animIndex >= 0) p->SetSectionTime(i, p->GetSectionLength(i) * (1.0f - played));
    }
}

// The primitives a section's body collides with: every box, and the spheres
// and capsules of shape kind 8 (a sphere's kind is its flags' high byte, a
// capsule's its kind byte).
void EnableBodyPrimitives(Instance* instance) {
    constexpr uint8_t kBodyShapeKind = 8;
    InstanceModelState* list = INSTANCE_GetModelRecord(instance);
    if (list == nullptr) return;
    // This only switches primitives on; those of other kinds keep whatever setting they had, and
    // meshes are never touched. Boxes need no data check because their type alone decides, while
    // spheres and capsules must have data before their kind byte is read.
    for (int32_t i = 0; i < list->primitiveCount; ++i) {
        InstancePrimitive& p = list->primitives[i];
        const bool box = p.type == kPrimitiveBox;
        const bool sphere = p.type == kPrimitiveSphere && p.data != nullptr && p.data[1] == kBodyShapeKind;
        const bool capsule = p.type == kPrimitiveCapsule && p.data != nullptr &&
                             p.data[offsetof(ObjectBoneCapsuleRecord, kind)] == kBodyShapeKind;
        if (box || sphere || capsule) p.disabled = false;
    }
}

}  // namespace

// Returns 0 to 99, so a chance of 0 never passes the less-than test and a chance of 100 always
// does. The multiplication wraps at 32 bits on purpose of the unsigned type: from the starting
// seed 12345678 the first draw leaves 153309258 and returns 58, which passes a chance of 60 and
// fails one of 58.
int32_t UberObjectSection::DrawChance() {
    s_chanceSeed *= 0x3CC34E53u;
    return static_cast<int32_t>(s_chanceSeed % 100u);
}

// The seed must not be 0: multiplying keeps it at 0, every later draw would return 0, and any
// chance above 0 would pass. Setting the same seed again repeats the same series of draws.
void UberObjectSection::SeedChance(uint32_t seed) { s_chanceSeed = seed; }

// The parent must be set on the instance beforehand, since the handle is taken from it, and the
// bone matrices must be up to date because the upright test reads them. The block is attached
// before the handlers are installed, as those find the section through the instance. No state is
// entered here: the pending flag leaves that to the first update or to an earlier command.
UberObjectSection::UberObjectSection(Instance* instance_, UberObjectComposite* composite_,
                                     const UberSectionRecord* record_, int32_t index)
    : instance(instance_), record(record_), composite(composite_) {
    tag = kUberObjectSectionTag;
    parentHandle.Set(instance->parent);
    UBEROBJECT_Attach(instance, this);
    instance->processHandler = &SectionProcess;
    instance->queryHandler = &SectionQuery;
    instance->messageHandler = &ObjStateForwardMessage;
    ObjState::ChangeState(instance, &SectionStateFunction, 0);
    if (record->flags & kUberSectionRigidBody) {
        // Physics that the instance already has is removed first, so the body built from the
        // record replaces it. A record that asks for a body must get one; later code treats a null
        // body as a section without physics, so a failure stops the program instead of passing for
        // that case.
        INSTANCE_DestroyPhysics(instance);
        // The data's reference was checked at load to lie inside the object.
        const auto* physics =
            OBJDATA_Ref(instance, qel::Ref32<PhysicsBodyRecord>::FromOffset(record->physics.Offset()));
        if (!INSTANCE_CreatePhysicsFromModel(instance, instance->modelIndex, physics, nullptr, 0.0f) ||
            instance->rigidBody == nullptr)
            FatalError("UberObject: failed to create rigid body");
        EnableBodyPrimitives(instance);
    } else {
        flags = kObjStateFlagsAtBirth;
    }
    // The model's markup rides on the section.
    INSTANCE_AddModelMarkup(instance);
    origin = instance->position;
    // A section born upright doesn't fire the became-upright condition. Its first update moves
    // this bit into the was-upright bit and then sets it again, so both are set, while the
    // condition wants the new bit alone.
    sectionFlags = kUberSectionInitialPending | (UprightNow() ? kUberSectionUpright : 0u);
    instance->flags2 |= 0x200;
    obstacleWanted = (record->flags & kUberSectionObstacle) != 0;
    // Each exclusion toggles the bit given by its number modulo 32, so 33 toggles bit 1, and a
    // number listed twice leaves its bit as it was. The mask must be complete before the obstacle
    // is initialised, which takes it as an argument.
    if (const uint32_t* exclusions = OBJDATA_Ref(instance, record->obstacleExclusions, record->obstacleExclusionCount))
        for (uint32_t i = 0; i < record->obstacleExclusionCount; ++i) obstacleMask ^= 1u << (exclusions[i] % 32u);
    if (obstacleWanted) NAVOBSTACLE_Init(&obstacle, instance, false, static_cast<int32_t>(obstacleMask));
    local = IsLocalByName(instance);
    // The online bank's entries for this section (keyed by its index).
    const NetworkManagerPC* network = GetNetworkManager();
    uint32_t count = 0;
    const UberOnlineObjectEntry* entries = OnlineEntries(&count);
    // Without a network manager or a composite the entries are ignored by emptying the count,
    // which skips the whole loop.
    if (network == nullptr || composite == nullptr) count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].objectId != ObjectIdOf(instance) || entries[i].sections.IsNull()) continue;
        const UberOnlineSectionEntry* list = entries[i].sections.Get();
        for (uint32_t k = 0; k < entries[i].sectionCount; ++k) {
            if (list[k].section != static_cast<uint32_t>(index)) continue;
            // These two settings apply on the host alone. Marking a section local there doesn't
            // change who decides, since the host has authority anyway; it stops the section's
            // state changes and positions from being broadcast.
            if ((list[k].flags & kUberOnlinePositionUpdates) && network->IsHost()) positionUpdates |= 1;
            if (!(list[k].flags & kUberOnlineSectionReplicated) && network->IsHost()) local = true;
            if ((list[k].flags & kUberOnlineBodyFlag) && instance->rigidBody != nullptr)
                static_cast<Body*>(instance->rigidBody)->SetFlagBit9();
        }
    }
}

UberObjectSection::~UberObjectSection() {
    // Pairs with the initialisation in the constructor, so the flag must keep its value for the
    // life of the section.
    if (obstacleWanted) NAVOBSTACLE_Destroy(&obstacle);
}

// The local up axis (the root bone's third row) is within the record's
// angle of world up.
bool UberObjectSection::UprightNow() const {
    // The angle is in degrees and compared as a cosine, so no inverse function is needed. With an
    // angle of 60 the limit is 0.5: a matrix element of 0.7 counts as upright and 0.4 does not. A
    // section without matrices is never upright.
    if (instance == nullptr || record == nullptr || instance->boneMatrices == nullptr) return false;
    return std::cos(record->uprightAngle * static_cast<float>(M_PI) / 180.0f) < instance->boneMatrices[0].m[2][2];
}

// The stored pointer is only tested for null here and never followed. Setting it to null is how
// removal cuts the link at once, even while the handle still resolves to a living parent.
UberObjectComposite* UberObjectSection::GetComposite() const {
    // Through the handle: the composite's instance may be gone (and its pool
    // record taken by another) while the section still lives.
    return composite != nullptr ? GetUberObjectComposite(parentHandle.Get()) : nullptr;
}

// Null is the normal answer for -1, the value held while a transition is under way, so callers
// treat it as having no current state. The negative test must precede the unsigned comparison.
const UberStateRecord* UberObjectSection::State(int32_t number) const {
    if (record == nullptr || number < 0 || static_cast<uint32_t>(number) >= record->stateCount) return nullptr;
    return &record->states.Get()[number];
}

const UberTransitionRecord* UberObjectSection::StateTransition(int32_t number, int32_t i) const {
    const UberStateRecord* s = State(number);
    if (s == nullptr || i < 0 || static_cast<uint32_t>(i) >= s->transitionCount) return nullptr;
    return s->transitions.Get()[i].Get();
}

// Turns a record pointer into its position in the section's table, which is the key that event
// triggers compare with. A pointer outside the table gives -1; the subtraction is done only after
// the range test.
int32_t UberObjectSection::TransitionIndex(const UberTransitionRecord* t) const {
    if (record == nullptr || t == nullptr) return -1;
    const UberTransitionRecord* first = record->transitions.Get();
    if (first == nullptr || t < first || t >= first + record->transitionCount) return -1;
    return static_cast<int32_t>(t - first);
}

// Decides whether this machine may change the section's state by itself. Local sections, offline
// play and the host always may. On a client any controller, local or remote, on the section or its
// parent takes the right away; the section then moves only when packets arrive with the remote
// argument set.
bool UberObjectSection::IsAuthority() const {
    if (instance != nullptr && (instance->flags3 & kInstanceFlag3Local)) return true;
    if (local) return true;
    const NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsInOnlineSession() || network->IsHost()) return true;
    const Instance* parent = instance != nullptr ? instance->parent : nullptr;
    return ControllerOf(instance) == nullptr && ControllerOf(parent) == nullptr;
}

bool UberObjectSection::TestCondition(const UberTransitionRecord* t) {
    if (t == nullptr) return false;
    switch (t->conditionKind) {
    case kConditionTimeInState: {
        // The condition's word holds the bits of a float here, so it is copied and not converted.
        // The small tolerance absorbs rounding from adding up frame times: a value of 2.0 holds
        // from about 1.999 on. Time is added after the test in the update, so a value of 0 holds
        // on the first test after entry.
        float value;
        std::memcpy(&value, &t->conditionValue, sizeof value);
        return timeInState >= value - 0.001f;
    }
    case 3:
        return true;
    case 9: {
        // A predicate of the object's data; none (or one outside it) never holds.
        const UberObjectComposite* c = GetComposite();
        if (c == nullptr) return false;
        // For this kind the same word is an arena offset to a predicate record. It is resolved
        // against the composite's owner, whose object data contains the table, and a null result
        // makes the predicate fail.
        const auto ref = qel::Ref32<UberSectionPredicate>::FromOffset(t->conditionValue);
        return PredicateHolds(*c, c->owner, OBJDATA_Ref(c->owner, ref));
    }
    case 11:   // became upright this frame
        // Both bits are compared at once so that the condition holds for the single update in
        // which the value changes. While the section stays upright both bits are set and the test
        // fails.
        return (sectionFlags & (kUberSectionUpright | kUberSectionWasUpright)) == kUberSectionUpright;
    case 12:   // stopped being upright this frame
        return (sectionFlags & (kUberSectionUpright | kUberSectionWasUpright)) == kUberSectionWasUpright;
    default:
        // The game's own kinds (health among them) are answered by its section.
        return false;
    }
}

void UberObjectSection::UnhandledAction(uint32_t kind) const {
    const UberObjectComposite* c = GetComposite();
    QEL_DPRINTF(g_dcInstance, "UberObject %s: section %d does not handle action %u\n", NameOf(instance),
                c != nullptr ? c->FindSectionIndex(instance) : -1, kind);
}

namespace {

// Actions that run when a loaded game re-runs a state's actions.
bool RunsWhenLoading(uint32_t kind) { return kind == 8 || kind == 9 || kind == 29 || kind == 36 || kind == 37; }

// Sets or clears bit 4 of every markup item of the list, then of the lists of
// the instances it owns (a bounded walk).
void SetMarkupBit(MarkupList* list, bool on, int32_t depth) {
    constexpr uint32_t kMarkupBit = 0x10;
    // The depth limit ends the walk when instances own each other in a ring, which would otherwise
    // recurse without end. Depth starts at 0 and 8 is still handled, so at most nine levels of
    // ownership are reached.
    if (list == nullptr || depth > 8) return;
    for (int32_t k = 0; k < list->count; ++k)
        list->items[k]->flags = on ? (list->items[k]->flags | kMarkupBit) : (list->items[k]->flags & ~kMarkupBit);
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
        if (list->owner != nullptr && i->owner == list->owner && i->markup != nullptr && i->markup != list)
            SetMarkupBit(i->markup, on, depth + 1);
}

void Append(uint8_t* list, int32_t* count, uint32_t value) {
    // The list has a fixed size, so entries beyond it are dropped. Only the low byte is kept,
    // because primitive ids are bytes: 0x105 is stored as 5.
    if (list != nullptr && count != nullptr && *count < kUberCollisionListSize)
        list[(*count)++] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

void UberObjectSection::RunAction(const UberActionRecord* action, bool loading, uint8_t* offList, int32_t* offCount,
                                  uint8_t* onList, int32_t* onCount, uint8_t* skip) {
    if (action == nullptr || instance == nullptr) return;
    const uint32_t kind = action->kind;
    const uint32_t p1 = action->params[0], p2 = action->params[1], p3 = action->params[2];
    // When a loaded state is re-entered, actions with one-off effects must not run again. Of the
    // kinds handled in the switch below only 29 gets past this line; the others in the list end in
    // the default branch.
    if (loading && !RunsWhenLoading(kind)) return;
    UberObjectComposite* c = GetComposite();
    // A pointer word must name a record of its table: null does nothing, any
    // other word that is not one is named and does nothing.
    const auto checked = [&](const auto* record, uint32_t word) {
        if (record == nullptr && word != 0)
            QEL_DPRINTF(g_dcInstance, "UberObject %s: action %u of section %d names no record (%u)\n",
                        NameOf(instance), kind, c != nullptr ? c->FindSectionIndex(instance) : -1, word);
        return record;
    };
    // A joint record can only come from a composite that exists, so a non-null result also proves
    // that the composite pointer is valid. The cases that create, destroy, engage and disengage
    // joints rely on this and call through the pointer without testing it again.
    const auto joint = [&](uint32_t word) { return checked(c != nullptr ? c->JointRecord(word) : nullptr, word); };
    Body* body = static_cast<Body*>(instance->rigidBody);
    switch (kind) {
    case 1:
        INSTANCE_SetModel(instance, static_cast<int32_t>(p1 & 0xFF));
        break;
    case 2:
    case 3: {
        // The animation request sits in the upper half of the parameter: 0x00120000 asks for
        // request 18. Kind 2 stops after starting it, while kind 3 also writes an explicit frame
        // range and end time, which must happen afterwards because starting the animation resets
        // both to zero.
        const uint16_t id = static_cast<uint16_t>(p1 >> 16);
        if (id != kUberNoAnimRequest && instance->anim != nullptr) {
            PlayTransitionAnim(instance, id, false);
            AnimProcessor* p = instance->anim->GetProcessor(0);
            for (int32_t i = 0; kind == 3 && p != nullptr && i < AnimProcessor::kSectionCount; ++i) {
                // The play runs over the animation once, to its end.
                AnimSection* section = p->GetSection(i);
                section->flags &= ~kAnimSectionFinished;
                section->firstFrame = 0;
                section->frameCount = section->animIndex >= 0 ? INSTANCE_GetAnimFrameCount(instance, i) : 0;
                section->endTime = p->GetSectionLength(i);
            }
        }
        // The mark left by an earlier animation is cleared, so a transition that waits for an
        // animation can't take the old end for the new one.
        flags &= ~kObjStateAnimEnded;
        break;
    }
    case 4:
        // The section is hidden and unlinked before the kill is considered, since a replicated
        // section under remote control may not be killed here and must still vanish. Removing the
        // last section also kills the composite. The skip mark tells the caller to leave the
        // collision primitives of this instance alone.
        instance->flags |= 0x200;
        instance->flags2 |= kInstanceFlag2Hidden;
        if (c != nullptr) c->RemoveSection(instance, true);
        if (INSTANCE_MayKillLocally(instance)) INSTANCE_Kill(instance);
        if (skip != nullptr) *skip = 1;
        break;
    case 5:
        instance->flags2 |= kInstanceFlag2Hidden;
        break;
    case 6:
        Append(offList, offCount, p1);
        break;
    case 7:
        Append(onList, onCount, p1);
        break;
    case 10: {
        // The parameter is an arena offset to a mask word. The address is checked to lie inside
        // the object's data before the word is read, and a zero offset means no change.
        const auto* word = reinterpret_cast<const uint32_t*>(qel::ArenaBase() + p1);
        if (p1 != 0 && OBJDATA_Contains(instance, word, sizeof *word)) {
            uint32_t mask;
            std::memcpy(&mask, word, sizeof mask);
            instance->hiddenParts = mask;
        } else if (p1 != 0) {
            checked(static_cast<const uint32_t*>(nullptr), p1);
        }
        break;
    }
    case 11:
        if (const UberJointRecord* r = joint(p1)) c->CreateJoint(r, false);
        break;
    case 12:
        if (const UberJointRecord* r = joint(p1)) c->DestroyJoint(r);
        break;
    case 13:
        if (c != nullptr) c->RunCommandRow(static_cast<int32_t>(p1));
        break;
    case 15:
    case 16: {
        // A motor change needs a body that is awake to have an effect, so the body is woken before
        // the records are checked; limits don't do this. The values record is looked up in the
        // limit table for kind 15 and in the motor table for kind 16.
        if (kind == 16 && body != nullptr) body->Wake();
        const UberJointRecord* r = joint(p1);
        const UberJointAxisRecord* values =
            c == nullptr ? nullptr : checked(kind == 15 ? c->JointLimitRecord(p2) : c->JointMotorRecord(p2), p2);
        // The record must fit the joint's kind.
        if (r == nullptr || values == nullptr || values->kind != r->kind) break;
        if (kind == 15) c->ApplyJointLimits(r, values);
        else c->ApplyJointMotors(r, values);
        break;
    }
    case 17:
        if (c != nullptr) c->DestroyAllJoints();
        break;
    case 18:
        // The signal reaches sections of all composites, this section included. If the section is
        // just arriving through a transition, that transition is still set while its actions run,
        // so it doesn't react to its own signal.
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
            if (UberObjectSection* s = GetUberObjectSection(i)) s->OnSignal(static_cast<int32_t>(p1));
        break;
    case 19:
    case 20:
        if (instance->markup == nullptr) break;
        if (kind == 19) MarkupList::EnableAll(instance->markup);
        else MarkupList::DisableAll(instance->markup);
        // The setting is remembered on the section as well as applied to the markup, here and in
        // the next case, so that it can be told later without looking through the items.
        markupDisabled = kind == 20 ? 1 : 0;
        break;
    case 21:
    case 22:
        if (instance->markup == nullptr) break;
        SetMarkupBit(instance->markup, kind == 21, 0);
        markupBit = kind == 21 ? 1 : 0;
        break;
    case 23: {
        if (body != nullptr) body->Wake();
        const UberJointRecord* r = joint(p1);
        const UberJointSettings* settings = c != nullptr ? checked(c->JointSettingsRecord(p2), p2) : nullptr;
        // A settings record fits any kind.
        if (r != nullptr && settings != nullptr) c->ApplyJointSettings(r, settings);
        break;
    }
    case 25:
    case 26: {
        const UberJointRecord* r = joint(p2);
        // The first parameter is passed on as a number, the second names the joint and the third
        // the watch record. Kind 25 passes true and kind 26 false, so the two undo each other only
        // when they carry the same parameters.
        const UberJointWatchRecord* w = c != nullptr ? checked(c->JointWatchRecord(p3), p3) : nullptr;
        if (r != nullptr && w != nullptr) WatchJoint(static_cast<int32_t>(p1), r, w, kind == 25);
        break;
    }
    case 27:
        if (const UberJointRecord* r = joint(p1)) c->EngageLink(r);
        break;
    case 28:
        if (const UberJointRecord* r = joint(p1)) c->DisengageLink(r);
        break;
    case 29:
        FXInstance::CreateFromDtp(instance, instance->object, nullptr, p1);
        break;
    case 30:
        instance->flags2 &= ~kInstanceFlag2ForceBit;
        break;
    case 31:
        instance->flags2 |= kInstanceFlag2ForceBit;
        break;
    case 24:
        if (const UberSpawnRecord* r = SpawnRecord(p1)) SpawnObject(r, false, 0);
        break;
    default:
        // The game's own kinds (8, 9, 14, 32 to 42) belong
        // to the game's section; anything else is unknown.
        UnhandledAction(kind);
        break;
    }
}

void UberObjectSection::RunActions(const UberActionRecord* actions, uint32_t count, bool loading) {
    if (count == 0 || actions == nullptr) return;
    // The collision primitives the actions switch off and on, by id byte.
    uint8_t off[kUberCollisionListSize], on[kUberCollisionListSize];
    int32_t offCount = 0, onCount = 0;
    uint8_t skip = 0;
    // The serial identifies the present use of the pool record. A change after an action means
    // that the instance has gone, and the remaining actions must not run on whatever takes its
    // place.
    const uint32_t serial = instance->serial;
    for (uint32_t i = 0; i < count; ++i) {
        RunAction(&actions[i], loading, off, &offCount, on, &onCount, &skip);
        if (instance->serial != serial) return;   // an action took the section away
    }
    // The switches are collected and applied once after all actions, so the order of off and on
    // actions in the data doesn't matter. On a load those kinds don't run, both lists stay empty
    // and the primitives are left untouched.
    if (skip == 0) SwitchPrimitives(instance, off, offCount, on, onCount);
}

void UberObjectSection::Broadcast(bool enter, int32_t a, int32_t b) {
    uint16_t id = 0;
    uint8_t index = kOwnController;
    NetworkManagerPC* network = GetNetworkManager();
    // With neither the section nor its parent under a controller there is no id that a receiver
    // could look up, so nothing is sent. For an entry the two numbers are the state and the
    // loading flag; for a transition they are its index and the state it leaves. Both travel as
    // signed bytes, so states and indices must stay below 128.
    if (!PacketIdentity(*this, id, index)) {
        if (enter)
            QEL_DPRINTF(g_dcInstance, "[UberObjectSection::EnterState] - SKIP packet, controller(0x%8x) name(%s), introID(%d)\n",
                        0u, NameOf(instance), instance != nullptr ? static_cast<int32_t>(instance->introUniqueID) : 0);
        return;
    }
    if (network == nullptr) return;
    if (enter)
        network->BroadcastPacket(UberObjectEnterStatePacket(id, index, static_cast<int8_t>(a), b != 0));
    else
        network->BroadcastPacket(UberObjectFollowTransitionPacket(
            id, index, static_cast<int8_t>(a), static_cast<int8_t>(b)));
}

// Starts a transition without entering its target. The section holds state -1 and the transition
// record until an update finds that nothing is left to wait for, which is a later update when the
// start came from the update's own test. On a machine without authority the entry comes from a
// packet.
void UberObjectSection::FollowTransition(const UberTransitionRecord* t, bool remote) {
    if (t == nullptr || instance == nullptr) return;
    if (!remote) {
        if (!IsAuthority()) {
            QEL_DPRINTF(g_dcInstance,
                        "[UberObjectSection::FollowTransition] - blocking follow transition, name(%s), introID(%d)\n",
                        NameOf(instance), static_cast<int32_t>(instance->introUniqueID));
            return;
        }
        // The index is searched in the current state, so this must come before the state is set to
        // -1. A record that isn't in that state's list is still followed, but no packet is sent
        // because no index could name it.
        if (const UberStateRecord* s = State(state))
            for (uint32_t i = 0; i < s->transitionCount; ++i)
                if (s->transitions.Get()[i].Get() == t) {
                    if (!local) Broadcast(false, static_cast<int32_t>(i), state);
                    break;
                }
    }
    // Waits left from an earlier transition are dropped. If this one plays no animation to wait
    // for, the flags stay 0 and the target is entered at the next update with authority.
    waitFlags = 0;
    const bool animates = !(instance->flags & kInstanceFlagNoAnimation);
    if ((t->flags & kUberTransitionPlay) && animates && t->requestId != kUberNoAnimRequest) {
        if (instance->anim != nullptr) PlayTransitionAnim(instance, t->requestId, t->flags & kUberTransitionComplement);
        flags &= ~kObjStateAnimEnded;
        if (t->flags & kUberTransitionWaitAnim) waitFlags |= kUberWaitAnimation;
    }
    if ((t->flags & kUberTransitionEffect) && animates)
        FXInstance::CreateFromDtp(instance, instance->object, nullptr, static_cast<uint32_t>(t->effectId));
    if ((t->flags & kUberTransitionWake) && instance->rigidBody != nullptr)
        static_cast<Body*>(instance->rigidBody)->Wake();
    transition = t;
    // The old state is kept because the leave trigger uses it as its key, while the section
    // already reads as -1. Predicates tested by these triggers therefore no longer see the section
    // in the state it is leaving.
    const int32_t old = state;
    state = -1;
    if (UberObjectComposite* c = GetComposite()) {
        c->FireTriggers(instance, kUberTriggerLeft, old);
        c->FireTriggers(instance, kUberTriggerStarted, TransitionIndex(t));
    }
}

// The single way into a state, used by updates, commands and packets alike. The remote argument
// both skips the authority test and prevents the entry from being broadcast back. The loading
// argument limits which of the state's actions run.
void UberObjectSection::EnterState(int32_t number, bool loading, bool remote) {
    if (instance == nullptr) return;
    if (!remote && !IsAuthority()) {
        QEL_DPRINTF(g_dcInstance, "[UberObjectSection::EnterState] - blocking Enter state, name(%s), introID(%d)\n",
                    NameOf(instance), static_cast<int32_t>(instance->introUniqueID));
        return;
    }
    // Entering the present state again does nothing. A transition whose target is the state it
    // left still works, because following it has set the state to -1 in the meantime.
    if (number == state) return;
    const UberStateRecord* s = State(number);
    if (s == nullptr) return;   // a state outside the section's list enters nothing
    // The number is stored before the actions run, so commands they trigger already see the new
    // state, and an action chain that asks for this same state again stops at the test above.
    state = number;
    if (!remote && !local) Broadcast(true, number, loading ? 1 : 0);
    RunActions(OBJDATA_Ref(instance, s->actions, s->actionCount), s->actionCount, loading);
    // Read after the actions, because one of them can cause a nested entry that has already
    // reported the arrival and cleared the transition. The arrival is then not fired a second
    // time.
    const UberTransitionRecord* arrived = transition;
    UberObjectComposite* c = GetComposite();
    if (arrived != nullptr && c != nullptr) c->FireTriggers(instance, kUberTriggerArrived, TransitionIndex(arrived));
    timeInState = 0.0f;
    transition = nullptr;
    if (c != nullptr) c->FireTriggers(instance, kUberTriggerEntered, number);
    // A received entry replaces the initial one. Without this the next update would enter the
    // record's initial state over the state that the other side chose.
    if (remote && !local) sectionFlags &= ~kUberSectionInitialPending;
}

void UberObjectSection::EnterState(UberObjectSection* section, int32_t number, int32_t loading, int32_t remote) {
    if (section != nullptr) section->EnterState(number, loading != 0, remote != 0);
}

void UberObjectSection::TestTransitions() {
    if (!IsAuthority()) return;
    const UberStateRecord* s = State(state);
    if (s == nullptr) return;
    // List order is priority: the first transition whose condition and chance both pass is
    // followed. A failed draw goes on to the next transition, and the draw is repeated at every
    // update while the condition holds, so even a low chance tends to succeed in time.
    for (uint32_t i = 0; i < s->transitionCount; ++i) {
        const UberTransitionRecord* t = s->transitions.Get()[i].Get();
        if (!TestCondition(t)) continue;
        if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) continue;
        FollowTransition(t, false);
        return;
    }
}

bool UberObjectSection::FireFirst(bool (*match)(const UberTransitionRecord&, int32_t), int32_t key) {
    // An event reaching a section that is in transition, frozen or not yet in its initial state is
    // lost, not queued.
    if (transition != nullptr || (sectionFlags & (kUberSectionFrozen | kUberSectionInitialPending))) return false;
    return FireIn(match, key);
}

bool UberObjectSection::FireIn(bool (*match)(const UberTransitionRecord&, int32_t), int32_t key) {
    const UberStateRecord* s = State(state);
    if (s == nullptr) return false;
    for (uint32_t i = 0; i < s->transitionCount; ++i) {
        const UberTransitionRecord* t = s->transitions.Get()[i].Get();
        if (!match(*t, key)) continue;
        // Unlike the test made at each update, a failed draw ends the search here: an event gets
        // one draw for its first matching transition, and later matches are not tried.
        if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) return false;
        FollowTransition(t, false);
        return true;
    }
    return false;
}

void UberObjectSection::OnJointCreated(const UberJointRecord* joint, bool fromLoad) {
    // Counted before any early return, loaded joints included, so that the count matches the
    // joints that will later be reported as broken.
    ++liveJoints;
    // A joint a load re-makes fires no transition.
    if (fromLoad || transition != nullptr || (sectionFlags & kUberSectionFrozen) || state == -1) return;
    FireIn([](const UberTransitionRecord& t, int32_t k) {
        return t.conditionKind == 4 && static_cast<int32_t>(t.conditionValue) == k;
    }, static_cast<int32_t>(qel::ArenaOffsetOf(joint)));
}

void UberObjectSection::OnJointBroken(const UberJointRecord* joint) {
    if (instance != nullptr && instance->rigidBody != nullptr) static_cast<Body*>(instance->rigidBody)->Wake();
    // The count is lowered before the transitions are tried and never goes below 0. The general
    // condition for having no joints left is tried second: if the specific one has just started a
    // transition, the guard refuses the general one, so a single break starts at most one.
    if (liveJoints > 0) --liveJoints;
    FireFirst([](const UberTransitionRecord& t, int32_t k) {
        return t.conditionKind == 5 && static_cast<int32_t>(t.conditionValue) == k;
    }, static_cast<int32_t>(qel::ArenaOffsetOf(joint)));
    if (liveJoints == 0)
        FireFirst([](const UberTransitionRecord& t, int32_t) { return t.conditionKind == 10; }, 0);
}

namespace {

// Reads the condition's word as the bits of a float, for kinds whose value is a measure and not a
// key.
float ValueOf(const UberTransitionRecord& t) {
    float value;
    std::memcpy(&value, &t.conditionValue, sizeof value);
    return value;
}

}  // namespace

void UberObjectSection::OnImpulseList(const qel::Vector3* impulses, int32_t count) {
    if (impulses == nullptr || count <= 0 || !IsAuthority()) return;
    // The host passes the authority test even for sections that another machine controls. This
    // second test leaves impulses on those to the controlling side, so the same hit isn't answered
    // twice; local sections answer regardless.
    if (!local && (HasRemoteController(instance) || HasRemoteController(instance != nullptr ? instance->parent : nullptr)))
        return;
    if (transition != nullptr || (sectionFlags & (kUberSectionFrozen | kUberSectionInitialPending))) return;
    const UberStateRecord* s = State(state);
    if (s == nullptr) return;
    // In list order, each impulse of at least 1 looks for the first kind 7
    // whose value it exceeds (compared squared) and whose chance passes (a
    // failed chance goes on to the next); the first it follows ends the
    // search.
    for (int32_t i = 0; i < count; ++i) {
        const float squared = qel::Vector3LengthSquared(impulses[i]);
        // Written as a negated comparison so that an impulse with NaN components is rejected as
        // well. For the threshold test, a value of 5 isn't met by (3, 4, 0), whose square is
        // exactly 25, but is met by (3, 4, 1) with 26.
        if (!(squared >= 1.0f)) continue;
        for (uint32_t k = 0; k < s->transitionCount; ++k) {
            const UberTransitionRecord* t = s->transitions.Get()[k].Get();
            if (t->conditionKind != 7 || !(ValueOf(*t) * ValueOf(*t) < squared)) continue;
            if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) continue;
            FollowTransition(t, false);
            return;
        }
    }
}

void UberObjectSection::OnSignal(int32_t key) {
    FireFirst([](const UberTransitionRecord& t, int32_t k) {
        return t.conditionKind == 13 && static_cast<int32_t>(t.conditionValue) == k;
    }, key);
}

void UberObjectSection::OnCommandValue(int32_t key) {
    FireFirst([](const UberTransitionRecord& t, int32_t k) {
        return t.conditionKind == 16 && static_cast<int32_t>(t.conditionValue) == k;
    }, key);
}

void UberObjectSection::OnConditionKind(int32_t kind) {
    FireFirst([](const UberTransitionRecord& t, int32_t k) { return static_cast<int32_t>(t.conditionKind) == k; },
              kind);
}

void UberObjectSection::OnConditionValue(uint32_t kind, int32_t key) {
    // The matcher is a plain function pointer with one integer key and can't capture the kind, so
    // the kind is passed through this static. Matching has finished by the time a transition is
    // followed, so a nested call that overwrites it does no harm; it does tie the method to one
    // thread.
    static uint32_t s_kind = 0;
    s_kind = kind;
    FireFirst([](const UberTransitionRecord& t, int32_t k) {
        return t.conditionKind == s_kind && static_cast<int32_t>(t.conditionValue) == k;
    }, key);
}

void UberObjectSection::HandleCommand(const UberCommand& command) {
    if (!IsAuthority() || record == nullptr) return;
    // Kind 1 jumps straight into a state with no transition involved. Kinds 2 to 4 only raise an
    // event, and whether anything happens depends on the transitions of the current state. Other
    // kinds are ignored.
    if (command.kind == 1) {
        EnterState(command.value, false, false);
        return;
    }
    if (command.kind < 2 || command.kind > 4) return;
    // Events are refused while the initial state is pending, so it is entered now and the flag
    // cleared before the event is raised. Otherwise a command that arrives before the first update
    // would be lost.
    if (sectionFlags & kUberSectionInitialPending) {
        EnterState(record->initialState, false, false);
        sectionFlags &= ~kUberSectionInitialPending;
    }
    if (command.kind == 2) {
        OnConditionKind(command.value);
    } else if (command.kind == 3) {
        OnSignal(command.value);
    } else {
        OnCommandValue(command.value);
    }
}

void UberObjectSection::Update() {
    if (instance == nullptr || record == nullptr) return;
    // Opens the section for the next received transition; until then the receive handlers turn
    // further ones away.
    transitionReceived = 0;
    // A frame time of 1 adds a thirtieth, so 30 units make 1.0 in the state's time. A pause only
    // stops the time: transitions are still tested, and those that don't depend on time can fire.
    const float dt = (gGT.stateFlags & kStateFlagPaused) ? 0.0f : gGT.frameTime / 30.0f;
    // The composite keeps running while a section does, whatever its distance.
    if (Instance* parent = parentHandle.Get(); parent != nullptr && (parent->flags & kInstanceFlagSuspended))
        INSTANCE_Resume(parent);
    if (sectionFlags & kUberSectionInitialPending) {
        // Under a remote controller the initial state is entered as if received, which neither
        // needs authority nor sends a packet. The flag is cleared only after the entry, so events
        // raised by the initial state's actions don't get past the guard.
        const bool remote = HasRemoteController(instance) || HasRemoteController(instance->parent);
        EnterState(record->initialState, false, remote);
        sectionFlags &= ~kUberSectionInitialPending;
    }
    // Advanced before the wait flags are looked at, so an animation that ends in this update lets
    // the target state be entered in the same update.
    if (instance->anim != nullptr) INSTANCE_UpdateAnimation(instance);
    // Moves the upright bit of the last update into the was-upright bit by a shift of one, which
    // works only while the two constants are neighbouring bits. The shift has to come before the
    // upright bit is cleared and measured afresh.
    sectionFlags = (sectionFlags & ~kUberSectionWasUpright) | ((sectionFlags & kUberSectionUpright) << 1);
    sectionFlags &= ~kUberSectionUpright;
    if (UprightNow()) sectionFlags |= kUberSectionUpright;
    if (!(sectionFlags & kUberSectionFrozen)) {
        if (transition != nullptr) {
            if (flags & kObjStateAnimEnded) waitFlags &= ~kUberWaitAnimation;
            // Without authority the section stays between states even when the wait is over, until
            // an entry packet comes in.
            if (waitFlags == 0 && IsAuthority()) EnterState(transition->target, false, false);
        } else {
            TestTransitions();
            timeInState += dt;
        }
    }
    if (obstacleWanted) NAVOBSTACLE_Update(&obstacle, instance);
    // Only the side that holds the local controller sends positions, and a section marked local
    // sends none.
    if (!local && (positionUpdates & 1) &&
        (HasLocalController(instance) || HasLocalController(instance->parent))) {
        const uint64_t now = qel::GetTimeMilliseconds();
        if (now - lastPositionUpdate > kPositionUpdateMs) {
            uint16_t id = 0;
            uint8_t index = kOwnController;
            NetworkManagerPC* network = GetNetworkManager();
            if (network != nullptr && PacketIdentity(*this, id, index)) {
                const float p[3] = {instance->position.x, instance->position.y, instance->position.z};
                network->BroadcastPacket(AnimatedObjectSyncPacket(id, index, p));
            }
            // The time is stored even when no packet could be sent, so a failed attempt is also
            // not repeated until more than 200 ms have passed.
            lastPositionUpdate = now;
        }
    }
}

// --- the composite -----------------------------------------------------------------

UberObjectComposite::EventHandler UberObjectComposite::s_eventHandler = nullptr;

UberObjectComposite::UberObjectComposite(Instance* owner_) : owner(owner_) {
    tag = kUberObjectCompositeTag;
    flags = kObjStateFlagsAtBirth;
    UBEROBJECT_Attach(owner, this);
    // The composite instance is a holder without a picture or a body: its physics goes and it is
    // hidden, while the sections carry models and bodies. Its block is attached first so that the
    // state function can find it.
    owner->flags3 |= kInstanceFlag3Composite;
    ObjState::ChangeState(owner, &CompositeStateFunction, 0);
    INSTANCE_DestroyPhysics(owner);
    owner->flags |= kInstanceFlagHidden;
    owner->flags2 |= kInstanceFlag2Hidden;
    // Hidden, its process still runs: it evaluates the joint watches and
    // monitors (and reports to the boss display).
    owner->flags2 |= kInstanceFlag2ProcessAnyway;
    const UberObjectData* data = Data();
    // A count of 0, used when the data doesn't lie inside the object, makes every loop over
    // sections end at once.
    sectionCount = data != nullptr ? static_cast<int32_t>(data->sectionCount) : 0;
    uint32_t count = 0;
    const UberOnlineObjectEntry* entries = OnlineEntries(&count);
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].objectId != ObjectIdOf(owner)) continue;
        if (entries[i].flags & kUberOnlineMotorBodies) compositeFlags |= kUberCompositeMotorBodies;
        if (entries[i].flags & kUberOnlineBossDisplay) {
            compositeFlags |= kUberCompositeBossDisplay;
            // The countdown is static, so all composites with the display share it: each of their
            // updates uses up one of the ten sends, and a newly made one starts it again.
            s_bossDisplayCountdown = 10;
        }
    }
    if (IsLocalByName(owner)) owner->flags3 |= kInstanceFlag3Local;
}

UberObjectComposite::~UberObjectComposite() {
    if (owner == nullptr) return;   // a record not made on an instance owns nothing
    // Its sections go with it. They are killed, so the next destroy pass takes
    // them: this runs inside a destroy that may be walking the active list.
    for (int32_t i = 0; i < sectionCount; ++i) {
        // The instance is fetched before the handle is cleared, and the handle is cleared before
        // the kill, so nothing that looks up sections from here on finds one that is on its way
        // out.
        Instance* s = GetSectionInstance(i);
        sections[i].Set(nullptr);
        if (s != nullptr) INSTANCE_Kill(s);
    }
    // Its joints name it as their user data: they go now, telling no section
    // (they are all going).
    DestroyAllJoints();
    // Comes after the joints have been destroyed, and the pointer is cleared so that the owner
    // isn't left with a deleted multibody.
    delete owner->multibody;
    owner->multibody = nullptr;
    // Every section of it, dropped earlier or not, forgets it and the script
    // object it lent them.
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        UberObjectSection* section = GetUberObjectSection(i);
        // Found through the parent handle and not the section table, because removed sections are
        // no longer in the table but may still be alive. The handle must be compared before it is
        // cleared below.
        if (section == nullptr || section->parentHandle.Get() != owner) continue;
        section->composite = nullptr;
        section->parentHandle.Set(nullptr);
        i->scriptObject = nullptr;
        i->parent = nullptr;
    }
}

const UberObjectData* UberObjectComposite::Data() const {
    if (owner == nullptr) return nullptr;
    const auto* data = static_cast<const UberObjectData*>(owner->objectData);
    // The extent is checked at each call, so callers can read the fixed part of the data once the
    // result isn't null. Tables it refers to are checked separately when they are resolved.
    return OBJDATA_Contains(owner, data, sizeof(UberObjectData)) ? data : nullptr;
}

Instance* UberObjectComposite::GetSectionInstance(int32_t index) const {
    // Tested against both the count and the array size, since the count comes from the object's
    // data and may be larger than the array. The handle then gives null for a section that has
    // gone.
    if (index < 0 || index >= sectionCount || index >= kUberObjectMaxSections) return nullptr;
    return sections[index].Get();
}

Instance* UberObjectComposite::GetSectionInstance(const UberObjectComposite* composite, int32_t i) {
    return composite != nullptr ? composite->GetSectionInstance(i) : nullptr;
}

UberObjectSection* UberObjectComposite::GetSection(int32_t index) const {
    return GetUberObjectSection(GetSectionInstance(index));
}

int32_t UberObjectComposite::FindSectionIndex(const Instance* section) const {
    if (section == nullptr) return -1;
    for (int32_t i = 0; i < sectionCount && i < kUberObjectMaxSections; ++i)
        if (sections[i].Get() == section) return i;
    return -1;
}

UberObjectSection* UberObjectComposite::CreateSection(Instance* section, const UberSectionRecord* record,
                                                      int32_t index) {
    // The new block attaches itself to the instance, which keeps it from then on; it is deleted
    // when that instance is torn down, not by the composite.
    return new UberObjectSection(section, this, record, index);
}

void UberObjectComposite::CreateSections(Instance* owner_) {
    if (allSectionsBorn != 0 || owner_ == nullptr) return;
    // Set at the start and not at the end, so a call made from within a section's birth events
    // returns at once instead of bearing the sections twice.
    allSectionsBorn = 1;
    const UberObjectData* data = Data();
    if (data == nullptr) return;
    const uint32_t next = PeekIntroCounter();
    // Section i always gets the id base + i. With the counter at 500 and 4 sections, the base
    // becomes 500 and the counter 504. With a base of 500 already set, a counter of 502 is raised
    // to 504 so that no later spawn takes a section's id, while a counter of 600 stays.
    if (introIdBase < 0) {
        introIdBase = static_cast<int32_t>(next);
        INSTANCE_ResetSpawnedUniqueIDs(next + static_cast<uint32_t>(sectionCount));
    } else if (next < static_cast<uint32_t>(introIdBase + sectionCount)) {
        INSTANCE_ResetSpawnedUniqueIDs(static_cast<uint32_t>(introIdBase + sectionCount));
    }
    const UberSectionRecord* records = OBJDATA_Ref(owner_, data->sections, data->sectionCount);
    if (records == nullptr) return;
    const auto bear = [&](int32_t i) {
        if (i < 0 || i >= sectionCount || sections[i].Get() != nullptr) return;
        const UberSectionRecord& r = records[i];
        const auto* def = static_cast<const ObjectDefinition*>(owner_->object->objectData);
        const int32_t chosen = SectionModel(owner_, r.modelIndex);
        // A model number past the object's last model falls back to model 0: with two models,
        // number 2 gives 0.
        const int32_t model = def != nullptr && chosen < def->modelCount ? chosen : 0;
        Instance* s = INSTANCE_Alloc();
        if (s == nullptr) return;
        INSTANCE_InitFromObject(s, owner_->object, model, static_cast<uint32_t>(introIdBase + i), owner_->intro,
                                owner_->overrides, owner_->position, owner_->rotation);
        s->position = owner_->position;
        s->rotation = owner_->rotation;
        s->lastPosition = owner_->lastPosition;
        INSTANCE_SetStreamUnitID(s, owner_->streamUnitID);
        s->birthUnitID = owner_->birthUnitID;
        s->flags |= kInstanceFlagSection;
        // Must be set before the section block is made, because its constructor takes the parent
        // handle from this field.
        s->parent = owner_;
        s->collideHandler = nullptr;
        s->lateProcessHandler = nullptr;
        s->familyMarks |= kFamilyMarkSetup;
        if (s->anim != nullptr) {
            // One track over the model's frames, with no track cached yet.
            INSTANCE_InitAnimTracks(s, 1);
            const int32_t frames = INSTANCE_GetAnimFrameCount(s, 0);
            // The range is inclusive, hence the minus one: 40 frames give 0 to 39.
            if (frames > 0) INSTANCE_SetAnimTrackFrameRange(s, 0, 0, frames - 1);
            INSTANCE_SetAnimTrackCallback(s, 0, &SectionAnimCallback, 0);
            for (int32_t p = 0; p < s->anim->processorCount; ++p) s->anim->processors[p].ResetCurrentTrackCache();
        }
        // Its bones start where it stands.
        INSTANCE_UpdateMatrices(s);
        sections[i].Set(s);
        CreateSection(s, &r, i);
        ObjState::ClearTimers(s);
        if (!r.birthEvents.IsNull()) {
            // The list was checked at load to end inside the object.
            const uint32_t serial = s->serial;
            // Run only after the section is in the table and has its block, so that birth
            // instructions find a complete section. The born flags follow last, and a section
            // removed by its own instructions never receives them.
            INSTANCE_RunEventInstructions(s, s->object, 0, 0, &s->position, r.birthEvents.Get());
            if (s->serial != serial) return;   // an instruction took the section away
            INSTANCE_DispatchObjectEvent(s, s->object, 0, r.birthEvents.Get());
        }
        s->flags |= kInstanceFlagBorn;
        s->flags2 |= kInstanceFlagBorn;
    };
    // Sections listed here are born first, then the rest in index order. The second loop can cover
    // all indices because a living section is skipped: with 2 listed among three sections, the
    // order is 2, 0, 1.
    if (const int32_t* first = OBJDATA_Ref(owner_, data->firstBorn, data->firstBornCount))
        for (uint32_t k = 0; k < data->firstBornCount; ++k) bear(first[k]);
    for (int32_t i = 0; i < sectionCount; ++i) bear(i);
}

namespace {

// Command rows enter states whose actions may run command rows again; two
// states whose rows enter each other would recurse until the stack ran out.
// A chain deeper than this is data at fault and ends where it stands. Rows
// run on the main thread only.
constexpr int32_t kUberCommandRowMaxDepth = 16;
int32_t s_commandRowDepth = 0;

}  // namespace

void UberObjectComposite::RunCommandRow(int32_t row) {
    const UberObjectData* data = Data();
    if (data == nullptr || row < 0 || static_cast<uint32_t>(row) >= data->commandRowCount) return;
    const UberCommandRow* rows = OBJDATA_Ref(owner, data->commandRows, data->commandRowCount);
    if (rows == nullptr) return;
    // The test comes before the increment, so sixteen nested rows run and the seventeenth is
    // refused. Rows that run one after another don't add up, because the depth drops again after
    // each.
    if (s_commandRowDepth >= kUberCommandRowMaxDepth) {
        QEL_DPRINTF(g_dcInstance, "UberObject %s: command row %d runs %d rows deep; the chain stops here\n",
                    NameOf(owner), row, s_commandRowDepth);
        return;
    }
    const UberCommand* commands = OBJDATA_Ref(owner, rows[row].commands, rows[row].count);
    ++s_commandRowDepth;
    // The section is looked up again for each command, since an earlier command can have removed
    // it; commands for a missing section are skipped. The loop has no early exit, which keeps the
    // depth counter balanced.
    for (uint32_t i = 0; commands != nullptr && i < rows[row].count; ++i)
        if (UberObjectSection* section = GetSection(commands[i].section)) section->HandleCommand(commands[i]);
    --s_commandRowDepth;
}

void UberObjectComposite::BindScriptObject(uint32_t scriptId, void* scriptData) {
    // The sections must exist before the script object is made and handed to them, and the birth
    // watchers are told last, when the section already has its script object. The sections only
    // borrow the pointer.
    CreateSections(owner);
    INSTANCE_CreateScriptObject(owner, scriptId, scriptData);
    for (int32_t i = 0; i < sectionCount; ++i) {
        Instance* s = GetSectionInstance(i);
        if (s == nullptr) break;
        s->scriptObject = owner->scriptObject;
        INSTANCE_NotifyBirthWatchers(s);
    }
}

void UberObjectComposite::RemoveSection(Instance* section, bool dying) {
    bool othersGone = true;
    for (int32_t i = 0; i < sectionCount; ++i) {
        Instance* s = sections[i].Get();
        if (s != nullptr && s == section) {
            sections[i].Set(nullptr);
            // Cutting this link also means that the later tear-down of the section finds no
            // composite and doesn't remove it again.
            if (UberObjectSection* removed = GetUberObjectSection(s)) removed->composite = nullptr;
            continue;
        }
        // An instance counts as remaining only while it still has a section block. The scan goes
        // on after the match, since the composite may go only when no other section is left.
        if (GetUberObjectSection(s) != nullptr) othersGone = false;
    }
    if (!othersGone || owner == nullptr) return;
    // The dying mark is set only when an action removed the last section, not when the section was
    // simply torn down.
    if (dying) INSTANCE_SetDying(owner);
    if (INSTANCE_MayKillLocally(owner)) INSTANCE_Kill(owner);
}

namespace {

bool PredicateHolds(const UberObjectComposite& composite, const Instance* owner, const UberSectionPredicate* p) {
    // All entries must hold, but an empty list counts as false, not true. An index out of range or
    // an unknown kind also fails the whole predicate, even where the entry asks for a section that
    // is gone.
    if (p == nullptr || p->count == 0) return false;
    const UberPredicateEntry* entries = OBJDATA_Ref(owner, p->entries, p->count);
    if (entries == nullptr) return false;
    for (uint32_t i = 0; i < p->count; ++i) {
        const UberPredicateEntry& e = entries[i];
        if (e.section < 0 || e.section >= composite.sectionCount) return false;
        const UberObjectSection* section = composite.GetSection(e.section);
        if (e.kind == kUberPredicateInState) {
            if (section == nullptr || section->state != e.state) return false;
        } else if (e.kind == kUberPredicateGone) {
            if (section != nullptr) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool UBEROBJECT_PredicateHolds(const UberObjectComposite& composite, uint32_t index) {
    const UberObjectData* data = composite.Data();
    if (data == nullptr || index >= data->queryPredicateCount) return false;
    const UberSectionPredicate* table = OBJDATA_Ref(composite.owner, data->queryPredicates, data->queryPredicateCount);
    return table != nullptr && PredicateHolds(composite, composite.owner, &table[index]);
}

void UberObjectComposite::FireTriggers(Instance* section, uint32_t kind, int32_t key) {
    qel::ScriptObject* script = owner != nullptr ? owner->scriptObject : nullptr;
    if (dynamic_cast<qel::NsUberObjectBase*>(script) == nullptr) return;
    const UberObjectData* data = Data();
    if (data == nullptr) return;
    // A section that isn't in the table gives -1 here, so triggers for real sections can't match
    // it. This is why triggers have to be fired while the section is still listed.
    const int32_t s = FindSectionIndex(section);
    const UberEventTrigger* triggers = OBJDATA_Ref(owner, data->triggers, data->triggerCount);
    for (uint32_t i = 0; triggers != nullptr && i < data->triggerCount; ++i) {
        const UberEventTrigger& t = triggers[i];
        if (t.section != s || t.kind != kind || t.key != key) continue;
        // Once bits cover triggers 0 to 31; a later once trigger fires like
        // an ordinary one.
        const bool once = t.once != 0 && i < 32;
        if (once && (firedOnce & (1u << i))) continue;
        // A trigger without predicates never fires. Otherwise each listed predicate must hold, and
        // the loop stops at the first that fails.
        if (t.predicateCount == 0) continue;
        const auto* list = OBJDATA_Ref(owner, t.predicates, t.predicateCount);
        if (list == nullptr) continue;
        bool all = true;
        for (uint32_t p = 0; all && p < t.predicateCount; ++p)
            all = PredicateHolds(*this, owner, OBJDATA_Ref(owner, list[p]));
        if (!all) continue;
        if (t.once != 0 && i >= 32)
            QEL_DPRINTF(g_dcInstance, "Object %s: once trigger %u is past the once bits, fired as an ordinary one\n",
                        NameOf(owner), i);
        // An event value of 0 stands for the object's own id, so data can leave it out; the
        // trigger's index goes along as the second number.
        const int32_t value = t.eventValue != 0 ? t.eventValue : owner->object->objectId;
        ++eventsFired;
        if (s_eventHandler != nullptr) s_eventHandler(script, value, static_cast<int32_t>(i));
        if (once) firedOnce |= 1u << i;
    }
}

int32_t UberObjectComposite::s_bossDisplayCountdown = 0;

void UberObjectComposite::Update() {
    UBEROBJECT_UpdateJoints(this);
    if (!(compositeFlags & kUberCompositeBossDisplay) || s_bossDisplayCountdown <= 0) return;
    --s_bossDisplayCountdown;
    ENEMY_SendBossDisplay(owner);
}

void ENEMY_SendBossDisplay(Instance* instance) {
    if (instance == nullptr || instance->health == nullptr) return;
    // The channel lives on the stack, so it has to be unregistered before the function returns;
    // the only early exit after this point is the one where registration itself failed.
    qel::NtMessageChannel channel{};
    channel.mode = 0;   // send only
    qel::MessageChannelEntry* entry = qel::MessageChannels::Register("BossChan", &channel);
    if (entry == nullptr) return;
    channel.entry = qel::Ref32<qel::MessageChannelEntry>(entry);
    qel::MessageChannels::Send(entry, 0, "BossUIOn", &channel);
    // Sent in hundredths of a percent so that an integer keeps two decimals: a fraction of 0.5 is
    // sent as 5000 and full health as 10000. The cast cuts off what is left.
    const auto percent = static_cast<int32_t>(instance->health->GetHealthFraction() * 100.0f * 100.0f);
    qel::MessageChannels::Send(entry, percent, "BossHealthPercentage", &channel);
    qel::MessageChannels::Unregister(entry, &channel);
}

// --- the family row ------------------------------------------------------------------

void UBEROBJECT_Process(Instance* instance) {
    if (UberObjectComposite* composite = GetUberObjectComposite(instance)) composite->Update();
}

uintptr_t UBEROBJECT_Query(Instance* instance, int32_t query) {
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    if (composite == nullptr) return INSTANCE_DefaultQuery(instance, query);
    switch (query) {
    case 254:
        return composite->QueryJoint(query, INSTANCE_GetQueryData());
    case 307:
        return static_cast<uintptr_t>(composite->LinkCount());
    case kQueryUberComposite:
        return 1;
    case kInstanceQueryWantsSave:
        return 1;   // its sections' state goes with it
    // The state is written twice: a counting pass finds the size, then a second pass fills a
    // buffer of exactly that size. Both passes must see the same state. The buffer and its header
    // are static, so the returned address stays good only until the next such query to any
    // composite, and a caller has to copy the bytes before asking again. A failed pass answers 0.
    case kQueryUberSave: {
        static std::vector<uint8_t> s_bytes;
        static UberSaveBuffer s_header;
        auto* c = const_cast<UberObjectComposite*>(composite);
        SaveSizedWriter measure;
        measure.countOnly = true;
        if (!c->Save(measure)) return 0;
        s_bytes.assign(measure.used, 0);
        SaveSizedWriter writer{0, measure.used, s_bytes.data(), false};
        if (!c->Save(writer)) return 0;
        s_header = UberSaveBuffer{static_cast<int32_t>(writer.used), s_bytes.data()};
        return reinterpret_cast<uintptr_t>(&s_header);
    }
    case 393:
        // Answers the address just past the fixed part of the intro's command record, or 0 if the
        // intro had no such record.
        return composite->introRecord != nullptr
                   ? reinterpret_cast<uintptr_t>(static_cast<const uint8_t*>(composite->introRecord) +
                                                 sizeof(IntroCommandRows))
                   : 0;
    default:
        if (query >= 258 && query <= 294 && query != 288) return composite->QueryJoint(query, INSTANCE_GetQueryData());
        return INSTANCE_DefaultQuery(instance, query);
    }
}

namespace {

// The intro's extra data at birth: its generic part (model byte and the two
// settings, whatever its kind); a kind-17 record then runs its command rows
// in order and stays the composite's intro record. The intro check at load
// keeps the row list inside the unit.
void ApplyIntroExtraData(Instance* instance, UberObjectComposite* composite) {
    const auto* block = static_cast<const uint8_t*>(instance->overrides);
    if (block == nullptr) return;
    INSTANCE_ApplyModelOverrides(instance, block + offsetof(IntroOverrides, payload));
    int32_t kind = 0;
    // The kind is the first word of the block and is copied out before the block is read as any
    // particular record. The model settings above apply to every kind; the cast below is valid
    // only for the command-row kind.
    std::memcpy(&kind, block, sizeof kind);
    if (kind != kIntroOverrideCommandRows) return;
    const auto* record = reinterpret_cast<const IntroCommandRows*>(block);
    if (const int32_t* rows = record->rows.Get())
        for (uint32_t i = 0; i < record->rowCount; ++i) composite->RunCommandRow(rows[i]);
    composite->introRecord = record;
}

}  // namespace

void UBEROBJECT_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // Serves both ends of an instance's life, told apart by the tearing-down flag. At birth it
    // makes a composite only when none is attached, which keeps a repeated call from replacing it.
    // At tear-down the instance may be a composite or a section, and each needs its own order of
    // steps.
    if (!(instance->flags & kInstanceFlagTearingDown)) {
        if (GetUberObjectComposite(instance) == nullptr) ApplyIntroExtraData(instance, new UberObjectComposite_VQ8(instance));
        return;
    }
    if (UberObjectComposite* composite = GetUberObjectComposite(instance)) {
        // Detached before it is deleted, so that lookups made while the destructor runs don't find
        // a half-destroyed composite.
        UBEROBJECT_Attach(instance, nullptr);
        delete composite;
        return;
    }
    if (UberObjectSection* section = GetUberObjectSection(instance)) {
        UBEROBJECT_Attach(instance, nullptr);
        instance->scriptObject = nullptr;   // its composite's, lent to it
        qel::UBEROBJECT_ReleaseSectionScriptObject(*section);
        // Asked before the section is removed, because removal ends the link. Removing the last
        // section may kill the composite, but killed instances wait for a later destroy pass, so
        // its joints can still be taken down on the next line. The section itself is deleted last.
        if (UberObjectComposite* composite = section->GetComposite()) {
            composite->RemoveSection(instance, false);
            // Its joints go with it (the other section is told).
            composite->DestroyJointsOfBody(instance);
        }
        delete section;
    }
}

bool UBEROBJECT_PacketIdentity(const UberObjectSection& section, uint16_t& id, uint8_t& index) {
    return PacketIdentity(section, id, index);
}

UberObjectSection* UBEROBJECT_PacketSection(uint16_t networkId, uint8_t index) {
    return PacketSection(networkId, index);
}

void UBEROBJECT_InstallHooks() {
    INSTANCE_SetCompositeBindHook(&BindComposite);
    UberObjectComposite::s_eventHandler = &qel::UBEROBJECT_RaiseEventFunction;
    InstanceUberSpawnPacket::s_receiveHandler = &UBEROBJECT_ReceiveSpawn;
    UberObjectEnterStatePacket::s_receiveHandler = &ReceiveEnterState;
    UberObjectFollowTransitionPacket::s_receiveHandler = &ReceiveFollowTransition;
    AnimatedObjectSyncPacket::s_receiveHandler = &ReceivePosition;
    ApplyExternalForcesPacket::s_receiveHandler = &UBEROBJECT_ReceiveExternalForces;
    BodyPacket::s_receiveHandler = &UBEROBJECT_ReceiveBodyState;
    // Reports a section as busy from the moment it takes a received transition until its next
    // update, matching the test in the receive handlers above.
    TransitionPacket::s_instanceBusy = [](const Instance* instance) {
        const UberObjectSection* section = GetUberObjectSection(instance);
        return section != nullptr && section->transitionReceived != 0;
    };
    JointAnchorUpdatePacket::s_receiveHandler = [](const JointAnchorUpdatePacket& packet) {
        NetworkManagerPC* network = GetNetworkManager();
        Instance* instance = network != nullptr ? network->GetInstanceByNetworkId(packet.NetworkId(), 255) : nullptr;
        // An unknown network id, a missing network manager and an instance that isn't a composite
        // all end in a null here, and the update is dropped.
        if (UberObjectComposite* composite = GetUberObjectComposite(instance))
            composite->SetJointAnchor(packet.JointIndex(),
                                      qel::Vector3(packet.Anchor(0), packet.Anchor(1), packet.Anchor(2)));
    };
}

void UBEROBJECT_TraceText(const Instance* instance, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // The text is terminated at once, so an instance that is neither kind leaves an empty string,
    // and longer text is cut to the buffer's size.
    out[0] = '\0';
    if (const UberObjectComposite* composite = GetUberObjectComposite(instance)) {
        // The answer is a pointer-sized word; its low 32 bits are taken and read as signed, so a
        // word ending in 0xFFFFFFFF shows as -1.
        const auto angle = static_cast<int32_t>(static_cast<uint32_t>(composite->QueryJoint(258, 0)));
        std::snprintf(out, size, " sections %d links %d angle %d", composite->sectionCount, composite->LinkCount(),
                      angle);
    } else if (const UberObjectSection* section = GetUberObjectSection(instance)) {
        const UberObjectComposite* composite = section->GetComposite();
        const int32_t index = composite != nullptr ? composite->FindSectionIndex(instance) : -1;
        std::snprintf(out, size, " sec %d state %d st %.4f", index, section->state,
                      static_cast<double>(section->timeInState));
    }
}

// --- the script's wait ----------------------------------------------------------------

bool WaitForAllSectionsBirthSequence::IsRunning() const {
    const Instance* instance = INSTANCE_FindByIntroUniqueID(m_introUniqueId);
    // An instance that can't be found keeps the wait going, as it may not be born yet. Once it
    // exists, the wait ends when section creation has begun, or at once if it isn't a composite.
    if (instance == nullptr) return true;
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    return m_running != 0 && composite != nullptr && composite->allSectionsBorn == 0;
}

qel::ScriptSequence* CreateWaitForAllSectionsBirthSequence(const Instance* owner) {
    if (owner == nullptr) return nullptr;
    // The sequence keeps the unique id and not the pointer, so it looks the instance up afresh at
    // each test and never holds on to one that has gone.
    return new WaitForAllSectionsBirthSequence(owner->introUniqueID);
}
