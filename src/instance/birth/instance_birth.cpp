/*
 * Brings instances to life from loaded objects. The spawn, child, level-intro and model-part
 * routes share INSTANCE_InitFromObject, which clears a pool record and hangs the bone buffers,
 * animation, geometries and chains on it; a mini instance fills a smaller set of fields by itself.
 * Each route then adds placement and scale, and depending on the route also class set-up, birth
 * events, overrides, markup and messages, with birth watchers told last. Handlers come from a
 * class row picked through a replaceable index function, and an instance without a row gets the
 * defaults. Class rows, watcher slots, override handlers and the next spawned id are file-wide
 * state shared by all routes.
 */
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_geometries.h"
#include "instance/birth/spline_player.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <new>
#include <strings.h>

#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance_handle.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_process.h"
#include "instance/markup/markup_manager.h"
#include "data/res/section_span.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/record/instance_services.h"
#include "instance/model/pose_model.h"
#include "instance/model/bone_motion.h"
#include "instance/model/anim_graph_holder.h"
#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "core/containers/scratch.h"
#include "instance/messages/trigger_watchers.h"
#include "instance/record/family_data.h"
#include "render/layer/instance_drawable.h"

namespace {

constexpr int32_t kMessageSpawned = 41;
constexpr int32_t kMessageIntroduced = 42;
// Its parameter is a pointer to an InstanceScriptData block, unlike the two messages above, which
// carry plain numbers.
constexpr int32_t kMessageRestoreState = 35;
constexpr uint32_t kDefinitionMini = 0x10;
// Second flag word of a definition.
constexpr uint32_t kDefinitionMatrixBit11 = 0x800;
// Keeps RunBirthEvents from running on the spawn, child, intro and model-part routes. The mini
// route does not look at this bit.
constexpr uint32_t kDefinitionNoEvents = 0x100;
constexpr uint32_t kDefinitionFlipBoneBuffers = 0x400;
constexpr uint32_t kDefinitionMiniAnimated = 0x20;
constexpr uint32_t kDefinitionOwnFade = 0x40;   // the drawable starts at the definition's fade
// Read through BirthUnit by the spawn and child routes only; an intro or a model part is put in
// the unit it was given.
constexpr uint32_t kDefinitionLivesInBaseUnit = 0x200;
constexpr uint32_t kDefinitionAnimFive = kObjectFlagAnimFive;
constexpr uint32_t kDefinitionAnim2000 = 0x2000;
constexpr uint32_t kDefinitionAnim4000 = 0x4000;
constexpr uint32_t kDefinitionPoseBuffers = 0x20000;
constexpr uint32_t kDefinitionNotMoving = 0x1000000;
constexpr uint32_t kDefinitionNeverInstanced = 0x8000000;
// First flag word of a definition.
constexpr uint32_t kDefinitionFirst800000 = 0x800000;
constexpr uint32_t kDefinitionFirstSwitchedOffBit = 0x80000;
constexpr uint32_t kDefinitionFirst40000000 = 0x40000000;
constexpr uint32_t kDefinitionFirstTrackedByFlag = 0x40000;
// This mask and the three below are tested against the low byte of the first flag word, not
// against the whole word.
constexpr uint8_t kDefinitionFirstByteThreeProcessors = 0x4;
constexpr uint8_t kDefinitionFirstByteExtraProcessors = 0x1;
constexpr uint8_t kDefinitionFirstByteNoSpline = 0x20;
constexpr uint8_t kDefinitionFirstBytePoseBuffers = 0x2;

// The rows are reached by index, as the class index function returns it, or by name without regard
// to case. INSTANCE_GetObjectClass hands out a writable pointer to a row, and the handlers start
// out null.
ObjectClass s_classes[kObjectClassCount] = {
    {"physical", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"particle", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"enemy", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"player", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The tests run from player to enemy to physical, so a definition with both the player and the
// enemy bit is a player. Nothing here returns the particle row. The result -1 means classless,
// which also covers an instance without a definition.
int32_t ClassFromDefinition(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr) return -1;
    if (block->flags & kObjectClassPlayer) return kObjectClassPlayerRow;
    if (block->flags & kObjectClassEnemy) return kObjectClassEnemyRow;
    if (block->flags & kObjectClassPhysical) return kObjectClassPhysicalRow;
    return -1;
}

// Never null: INSTANCE_SetClassIndexFunction puts the default back when it is given null, so
// callers use it without a check.
InstanceClassIndexFunction s_classIndex = &ClassFromDefinition;

// One slot of the table of instances waiting for another to be born. A slot counts as free when
// its handle no longer resolves, so a watcher that has died gives up its slot without any call.
struct BirthWatcher {
    qel::InstanceHandle watcher;
    uint32_t awaitedID = 0;
    BirthWatcherCallback callback = nullptr;
    uintptr_t userData = 0;
};
BirthWatcher s_watchers[kBirthWatcherCount];

struct OverrideEntry {
    int32_t kind;
    IntroOverrideHandler handler;
};
constexpr int32_t kOverrideHandlerCapacity = 16;
// Only the first s_overrideHandlerCount entries are in use, and their kinds are distinct because
// registering a known kind replaces its handler.
OverrideEntry s_overrideHandlers[kOverrideHandlerCapacity];
int32_t s_overrideHandlerCount = 0;

// Ids for instances born without one of their own. A caller passes id 0 to ask for the next of
// these.
uint32_t s_nextSpawnedID = 0x4000;

// Without a definition the word reads 0, so every bit counts as clear. That includes bits with an
// inverted sense: an instance with no definition block still gets the moving flag, because the
// not-moving bit is clear.
uint32_t SecondWord(const Instance* instance) {
    const ObjectDefinitionBlock* b = INSTANCE_GetDefinitionBlock(instance);
    return b != nullptr ? b->flags2 : 0;
}
uint32_t FirstWord(const Instance* instance) {
    const ObjectDefinitionBlock* b = INSTANCE_GetDefinitionBlock(instance);
    return b != nullptr ? b->flags : 0;
}

qel::Vector3 DefinitionScale(const Instance* instance) {
    const ObjectDefinitionBlock* b = INSTANCE_GetDefinitionBlock(instance);
    return b != nullptr ? qel::Vector3(b->scale[0], b->scale[1], b->scale[2]) : qel::Vector3(1.0f, 1.0f, 1.0f);
}

// False both for an intro without a spline and for an instance without an intro;
// INSTANCE_PostBirth has to tell these two apart by itself.
bool IntroHasSpline(const Instance* instance) {
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    return intro != nullptr && !intro->spline.IsNull();
}

// Declared early because INSTANCE_InitFromObject calls these three while their bodies sit in a
// later unnamed namespace.
void AllocBoneBuffers(Instance* instance, int32_t bones);
void SetPoseMatrices(Instance* instance);
int32_t ModelBoneCount(const ObjectTrackerEntry* object, int32_t modelIndex);

// Processor count of the animation component from the definition's bits.
int32_t ProcessorCount(uint32_t second, uint8_t firstByte) {
    // The five-processor bit wins over the rest. Otherwise 0x2000 and 0x4000 together give 4,
    // 0x2000 alone 2 and 0x4000 alone 3; only with neither does the first byte choose between 3
    // and 1. The result is at least 1, which CreateAnimComponent relies on when it uses processor
    // 0 without a check.
    if (second & kDefinitionAnimFive) return 5;
    const bool a = (second & kDefinitionAnim2000) != 0;
    const bool b = (second & kDefinitionAnim4000) != 0;
    if (a && b) return 4;
    if (a) return 2;
    if (b) return 3;
    return (firstByte & kDefinitionFirstByteThreeProcessors) ? 3 : 1;
}

// The animation component of an object with an animation set: every
// processor on the model, the default animation on section 0.
void CreateAnimComponent(Instance* instance, int32_t modelIndex) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (block == nullptr || def == nullptr) return;
    // An object animated by a graph stops here and gets no AnimComponent. INSTANCE_DefaultProcess
    // mirrors this by looking for the graph holder before the component.
    if (INSTANCE_CreateAnimGraph(instance, modelIndex)) return;
    const uint8_t firstByte = static_cast<uint8_t>(block->flags);
    AnimComponent* anim = AnimComponent::Create(ProcessorCount(block->flags2, firstByte), instance);
    instance->anim = anim;
    // Such an object keeps its component, but the processors get no model, callbacks or starting
    // animation. The default process and the intro's own animation skip these objects by the same
    // bit.
    if (block->flags2 & kDefinitionMatrixBit11) return;
    // Which root motion a processor extracts is a property of its model record.
    const ObjectModelHeader* header = (modelIndex >= 0 && modelIndex < def->modelCount && !def->models.IsNull())
                                          ? def->models.Get()[modelIndex].Get()
                                          : nullptr;
    // Every processor poses the model with the instance's event callback on
    // its sections and starts at the object's first animation; the others
    // play their own entries (only those the object has).
    auto play = [def](AnimProcessor& p, int32_t entry) {
        if (entry < def->animCount) p.StartAnimRequest(0, entry, 0, 0);
    };
    // Without a drawn model the processors pose the skeleton of the model's
    // segment table.
    const Model* skeleton = instance->model;
    // The index is the entry's distance from entry 0, so the object pointer has to point into the
    // tracker's own table.
    if (skeleton == nullptr && instance->object != nullptr)
        skeleton = OBJECT_GetSkeleton(static_cast<int32_t>(instance->object - ObjectTracker_GetEntry(0)), modelIndex);
    // Every processor first gets entry 0. The requests after the loop then replace it on some of
    // them, and a processor whose entry the object lacks stays on entry 0.
    for (int32_t p = 0; p < anim->processorCount; ++p) {
        AnimProcessor& processor = anim->processors[p];
        processor.modelIndex = modelIndex;
        processor.SetModel(skeleton);
        processor.modelFlags = header != nullptr ? header->flags : 0;
        for (int32_t s = 0; s < AnimProcessor::kSectionCount; ++s) processor.GetSection(s)->callback = &INSTANCE_AnimCallback;
        // The tracks report their events to the instance too (tracks added
        // later inherit the callback of the first).
        processor.SetCallbackForAllTracks(&INSTANCE_AnimTrackCallback, reinterpret_cast<uintptr_t>(instance));
        play(processor, 0);
    }
    anim->processors[0].weight = 1.0f;
    if (anim->processorCount > 1) play(anim->processors[1], 1);
    // Needs at least four processors, because it touches numbers 2 and 3. In an object with 3
    // animations, entry 4 is skipped and processor 2 stays on entry 0, while processor 3 gets
    // entry 2.
    if ((firstByte & kDefinitionFirstByteExtraProcessors) && anim->processorCount > 3) {
        play(anim->processors[2], 4);
        play(anim->processors[3], 2);
    }
    if (anim->processorCount > 4) anim->processors[4].passThrough = true;
    // A negative default in the definition means the first animation.
    const int32_t defaultAnim = block->defaultAnim < 0 ? 0 : block->defaultAnim;
    INSTANCE_PlayAnim(instance, 0, defaultAnim, 0, 0);
    // The object's own program runs beside its default request (the load
    // check keeps the index inside the program table).
    const ObjectAnimProcessorBlock* processors = block->animProcessor.Get();
    // The stored program number counts from 1 so that 0 can mean none: a value of 3 runs program
    // 2.
    if (processors != nullptr && processors->birthProgram != 0)
        anim->processors[0].RunProgram(static_cast<int32_t>(processors->birthProgram - 1), false, nullptr);
}

// One chain record per descriptor of the definition's list (checked when the
// object loaded), its particles at the chain's start; then the pose buffers'
// flag when the definition's first byte asks for them.
void CreateParticleChains(Instance* instance) {
    // Runs after the bone buffers are allocated and posed, because a chain tied to a bone starts
    // at that bone's matrix.
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const qel::Ref32<ParticleChainDescriptor>* list = block != nullptr ? block->particleChains.Get() : nullptr;
    // The list ends at its first null reference, and that is the only thing that gives its length.
    if (list == nullptr) return;
    int32_t count = 0;
    while (!list[count].IsNull()) ++count;
    // An empty list leaves the instance without a chain block and also skips the pose buffers'
    // flag at the end, so that flag needs at least one chain.
    if (count == 0) return;
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* chains = ::new (heap->Alloc(sizeof(InstanceChains), qel::kMemTagMisc)) InstanceChains{};
    // The allocator returns raw memory, so each record is constructed in place in the loop before
    // its fields are set.
    chains->chains = static_cast<InstanceChain*>(heap->Alloc(sizeof(InstanceChain) * count, qel::kMemTagMisc));
    chains->count = count;
    for (int32_t c = 0; c < count; ++c) {
        const ParticleChainDescriptor& d = *list[c].Get();
        InstanceChain& chain = *::new (&chains->chains[c]) InstanceChain{};
        chain.flags = kInstanceChainActive;
        // Raises a count of 0 or less to 1, so both particle arrays below hold at least one
        // particle, and caps it at the chain maximum.
        chain.particleCount = std::clamp(d.particleCount, 1, kParticleChainMaxParticles);
        chain.stiffness = d.stiffness;
        chain.gravityScale = d.gravityScale;
        chain.length = d.length;
        chain.iterations = d.iterations;
        chain.limit = d.limit;
        // A positive scale pulls along negative z; a scale of 0.5 gives half of the chain gravity
        // and 0 gives none.
        chain.gravity = qel::Vector3(0.0f, 0.0f, -d.gravityScale * kParticleChainGravity);
        // The fade is what damping leaves over: damping 0.1 gives 0.9, and damping 1.5 is clamped
        // to 1 and gives 0.
        chain.fade = 1.0f - std::clamp(d.damping, 0.0f, 1.0f);
        // A bone number outside the instance's skeleton does not fail the chain. It is stored as
        // -1 and the chain starts at the instance's position instead.
        const bool onBone = d.bone >= 0 && d.bone < INSTANCE_GetBoneCount(instance) && instance->boneMatrices != nullptr;
        chain.bone = onBone ? d.bone : -1;
        // Row 3 of a bone matrix holds its translation.
        const qel::Vector3 start = onBone ? qel::Vector3(instance->boneMatrices[d.bone].m[3][0],
                                                         instance->boneMatrices[d.bone].m[3][1],
                                                         instance->boneMatrices[d.bone].m[3][2])
                                          : instance->position;
        const size_t bytes = sizeof(qel::Vector3) * static_cast<size_t>(chain.particleCount);
        chain.current = static_cast<qel::Vector3*>(heap->Alloc(bytes, qel::kMemTagMisc));
        chain.previous = static_cast<qel::Vector3*>(heap->Alloc(bytes, qel::kMemTagMisc));
        // Current and previous start equal, so the chain begins with no displacement between its
        // two states.
        for (int32_t p = 0; p < chain.particleCount; ++p) chain.current[p] = chain.previous[p] = start;
    }
    instance->chains = chains;
    // The same flag can also come from a bit of the second flag word in INSTANCE_InitFromObject;
    // either source is enough.
    if (static_cast<uint8_t>(block->flags) & kDefinitionFirstBytePoseBuffers) instance->flags2 |= kInstanceFlag2PointMasses;
}

}  // namespace

// Null for an index out of range, so callers can pass the classless -1 straight in and test only
// the pointer.
ObjectClass* INSTANCE_GetObjectClass(int32_t row) {
    return (row >= 0 && row < kObjectClassCount) ? &s_classes[row] : nullptr;
}

// Compares without regard to case; -1 for a null or unknown name, the same value that stands for
// classless.
int32_t INSTANCE_FindObjectClassRow(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t row = 0; row < kObjectClassCount; ++row)
        if (s_classes[row].name != nullptr && strcasecmp(s_classes[row].name, name) == 0) return row;
    return -1;
}

void INSTANCE_SetClassIndexFunction(InstanceClassIndexFunction function) {
    s_classIndex = function != nullptr ? function : &ClassFromDefinition;
}

int32_t INSTANCE_GetClassIndex(const Instance* instance) { return s_classIndex(instance); }

// Depends on instance->object, so it gives null until INSTANCE_InitFromObject or
// INSTANCE_IntroduceMini has set that field. The flag words, the scale and the class lookup all go
// through here.
const ObjectDefinition* INSTANCE_GetDefinition(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData);
}

const ObjectDefinitionBlock* INSTANCE_GetDefinitionBlock(const Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    return def != nullptr ? def->block.Get() : nullptr;
}

// The per-frame step for instances without a class row. A graph holder takes the whole step when
// there is one; otherwise each processor of the component advances by the frame time, and an
// instance with neither does nothing.
void INSTANCE_DefaultProcess(Instance* instance) {
    // Without an object, or for objects that do not animate, the default
    // process has nothing to do.
    if (instance == nullptr || instance->object == nullptr || (SecondWord(instance) & kDefinitionMatrixBit11)) return;
    if (auto* holder = static_cast<AnimGraphHolder*>(instance->animGraph)) {
        holder->Update(gGT.frameTime);
        return;
    }
    // The owner's advance: layer weights ramp and the tracks move on (the
    // instance pass runs each processor's own update).
    if (AnimComponent* anim = instance->anim)
        for (int32_t p = 0; p < anim->processorCount; ++p) anim->processors[p].Advance(gGT.frameTime);
}
void INSTANCE_DefaultCollide(Instance*) {}

// Does nothing while the instance is being torn down, so a late call cannot mark it as set up
// again.
void INSTANCE_DefaultSetup(Instance* instance, void*) {
    if (instance->flags & kInstanceFlagTearingDown) return;
    instance->flags |= kInstanceFlagSetupDone;
}

// The default is used only when the class index leads to no row. A row that exists supplies its
// own entry as it stands, even a null one. The collide, query and message setters below work the
// same way.
void INSTANCE_InstallProcessHandler(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->processHandler = c != nullptr ? c->process : &INSTANCE_DefaultProcess;
}
void INSTANCE_InstallCollideHandler(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->collideHandler = c != nullptr ? c->collide : &INSTANCE_DefaultCollide;
}
void INSTANCE_SetQueryHandlerFromClass(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->queryHandler = c != nullptr ? c->query : &INSTANCE_DefaultQuery;
}
void INSTANCE_SetMessageHandlerFromClass(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->messageHandler = c != nullptr ? c->message : &INSTANCE_DefaultMessage;
}
// Has no default: a classless instance gets a null late handler.
void INSTANCE_SetClassExtraHandler(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->lateProcessHandler = c != nullptr ? c->extra : nullptr;
}

// Callers set netOrigin before the call because it survives the clear; the scale, the stream unit
// and the parent are set afterwards because the clear would wipe them. Inside, order matters: the
// object comes before any definition lookup, and the bone buffers come before the animation and
// the chains that use them. Class set-up is left to the caller.
void INSTANCE_InitFromObject(Instance* instance, const ObjectTrackerEntry* object, int32_t modelIndex,
                             uint32_t uniqueID, const void* intro, const void* overrides,
                             const qel::Vector3& position, const qel::Vector3& rotation) {
    // The record is cleared from `object` onward; its place in the lists, its
    // serial and its network origin stay.
    Instance* const chainNext = instance->chainNext;
    Instance* const chainPrev = instance->chainPrev;
    Instance* const next = instance->next;
    Instance* const prev = instance->prev;
    const uint32_t serial = instance->serial;
    const int32_t netOrigin = instance->netOrigin;
    // The category survives the clear as well, together with the chain links. INSTANCE_SetupClass
    // chooses the one that fits the definition later, on the routes that run it.
    const uint8_t category = instance->category;
    *instance = Instance();
    instance->chainNext = chainNext;
    instance->chainPrev = chainPrev;
    instance->next = next;
    instance->prev = prev;
    instance->serial = serial;
    instance->netOrigin = netOrigin;
    instance->category = category;

    instance->object = object;
    // The object's file stays loaded while an instance of it lives; the
    // tear-down gives the reference back.
    ObjectTracker_AddUser(object);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // Points into the loaded object's data and is not a copy, so it relies on the user reference
    // taken just above.
    instance->objectData = def != nullptr ? static_cast<void*>(def->familyData.Get()) : nullptr;
    instance->position = position;
    instance->rotation = rotation;
    instance->introUniqueID = uniqueID;
    INSTANCE_RegisterUniqueID(instance, uniqueID);
    // At this moment the record has its object, pose and registered id, but no bones, animation or
    // intro yet. The call after the chains and cloth comes when those exist.
    GetGameNotifier()->OnInstanceCreated(instance);

    instance->prevPosition = position;
    instance->prevRotation = rotation;
    instance->lastPosition = position;
    instance->intro = intro;
    instance->overrides = overrides;
    // These links point at the record itself, so they are set again for each birth after the
    // clear.
    instance->self = instance;
    instance->attachment.ownerInstance = instance;
    instance->modelHolder = instance;
    instance->boneCountOverride = 0;
    // The object data's culling ranges are not read yet: until they are, a
    // born instance's ranges lie beyond the world, so distance culling (which
    // now sees real player distances) suspends none of them.
    instance->nearRange = instance->farRange = kInstanceRangeUnset;
    const uint32_t second = SecondWord(instance);
    const uint32_t first = FirstWord(instance);
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (second & kDefinitionMatrixBit11) instance->matrixFlags |= kMatrixFlagDefinitionBit11;
    if (def != nullptr) {
        // Object data may hold any float here: converted as the overrides are.
        instance->value1 = INSTANCE_FloatToInt(def->scaleValues[0]);
        instance->value2 = INSTANCE_FloatToInt(def->scaleValues[1]);
    }
    // The allocation may fail and leave this null, which is why the fade near the end is set only
    // when a drawable is found.
    if (instance->drawable == nullptr) instance->drawable = new (std::nothrow) qel::InstanceDrawable(instance);
    // The record keeps the index in one byte, so a caller has to stay within 0 to 255;
    // INSTANCE_BirthFromModel refuses anything larger.
    instance->modelIndex = static_cast<uint8_t>(modelIndex);
    // Selecting the model gives the record its bone buffers, at its pose.
    AllocBoneBuffers(instance, ModelBoneCount(object, modelIndex));
    SetPoseMatrices(instance);
    instance->collisionWords[0] = instance->collisionWords[1] = 0;
    const InstanceGameHooks& game = INSTANCE_GetGameHooks();
    if (game.createSounds != nullptr) game.createSounds(instance);
    CreateAnimComponent(instance, modelIndex);
    if (game.createHealth != nullptr) game.createHealth(instance);

    // The bit has an inverted sense: instances move unless their definition says otherwise.
    if ((second & kDefinitionNotMoving) == 0) instance->flags |= kInstanceFlagMoving;
    if (first & kDefinitionFirst40000000) instance->flags2 |= kInstanceFlag2Definition40000000;
    if (first & kDefinitionFirst800000) instance->flags |= kInstanceFlagDefinition800000;
    // The value 0xFF means the byte is not set; 0 counts as set and raises the flag.
    if (block != nullptr && block->flagByte != 0xFF) instance->flags |= kInstanceFlagDefinitionByte42;
    INSTANCE_BuildModelRecords(instance);
    CreateInstanceGeometries(instance, modelIndex, false);
    CreateParticleChains(instance);
    if (second & kDefinitionPoseBuffers) instance->flags2 |= kInstanceFlag2PointMasses;
    if (block != nullptr && !block->cloth.IsNull() && INSTANCE_GetServiceHooks().createCloth != nullptr)
        INSTANCE_GetServiceHooks().createCloth(instance);
    GetGameNotifier()->OnInstanceInitialised(instance);
    // The instance joins the shared list and gets its own watcher list in the same step, so a
    // member of the tracked list has had its watcher list ensured.
    if (first & kDefinitionFirstTrackedByFlag) {
        INSTANCE_GetTrackedByFlagList().Append(instance);
        WATCHERS_EnsureList(instance);
    }
    // The object's pose models are fitted once, on its first instance.
    if (block != nullptr && block->poseSampleCount > 0) PoseModels::Create(instance);
    INSTANCE_CreateBoneMotion(instance);
    GetGameNotifier()->OnInstanceBirthStep(instance);
    if (qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(instance->drawable))
        drawable->SetFade((second & kDefinitionOwnFade) && block != nullptr ? block->defaultFade : 1.0f);
    instance->netController = nullptr;
    instance->localController = nullptr;
}

namespace {
// Objects with second-word bit 0x200 live in the base unit of the unit they
// are born in: an overlay's parent; any other unit is its own base.
int32_t BirthUnit(const ObjectDefinitionBlock* block, int32_t unitID) {
    // For an object with the bit, born in unit 7 whose parent is unit 3, the result is 3. If unit
    // 7 has no parent or is not found, the result stays 7. The callers still store the unit asked
    // for as birthUnitID.
    if (block == nullptr || (block->flags2 & kDefinitionLivesInBaseUnit) == 0) return unitID;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitID);
    return unit != nullptr && unit->parent != nullptr ? unit->parent->unitId : unitID;
}
}  // namespace

// Returns the current value and then steps: after a reset to 0x4000 the first call gives 16384 and
// the next 16385.
uint32_t INSTANCE_NextSpawnedUniqueID() { return s_nextSpawnedID++; }
void INSTANCE_ResetSpawnedUniqueIDs(uint32_t next) { s_nextSpawnedID = next; }

// Spawns an instance that has no intro. It returns null when the object has no data, its
// definition forbids instances or the pool is empty. Overrides are kept in the record from the
// start but take effect only after class set-up and birth events, so those two see the values of
// the definition.
Instance* INSTANCE_BirthObject(int32_t unitID, const qel::Vector3& position, const qel::Vector3& rotation,
                               const void* overrides, const ObjectTrackerEntry* object, int32_t modelIndex,
                               bool runEvents, int32_t netOrigin, uint32_t uniqueID) {
    if (object == nullptr || object->objectData == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    // Tested before the allocation, so a refused birth takes no record from the pool.
    if (block != nullptr && (block->flags2 & kDefinitionNeverInstanced)) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) return nullptr;
    // Has to come before the initialisation, which carries this field across the clear; the call
    // itself gets no origin.
    instance->netOrigin = netOrigin;
    if (uniqueID == 0) uniqueID = INSTANCE_NextSpawnedUniqueID();
    INSTANCE_InitFromObject(instance, object, modelIndex, uniqueID, nullptr, overrides, position, rotation);
    // INSTANCE_PostBirth copies this pose into the previous and last ones, so it has to be final
    // before that call.
    instance->position = position;
    instance->rotation = rotation;
    instance->scale = DefinitionScale(instance);
    instance->scale.w = 0.0f;
    INSTANCE_SetStreamUnitID(instance, BirthUnit(block, unitID));
    instance->birthUnitID = unitID;
    instance->parent = nullptr;
    INSTANCE_PostBirth(instance, runEvents);
    if (overrides != nullptr) INSTANCE_ApplyIntroOverrides(instance);
    INSTANCE_PostMessage(instance, kMessageSpawned, 0);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

// The child takes the parent's intro, overrides and pose. The shared intro then decides the
// child's spline flag in INSTANCE_PostBirth. Unlike a plain spawn, the overrides are only stored
// in the record and not applied here.
Instance* INSTANCE_BirthChildObject(Instance* parent, const ObjectTrackerEntry* object, int32_t modelIndex,
                                    bool runEvents, int32_t netOrigin, uint32_t uniqueID) {
    if (parent == nullptr || object == nullptr || object->objectData == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block != nullptr && (block->flags2 & kDefinitionNeverInstanced)) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) return nullptr;
    instance->netOrigin = netOrigin;
    if (uniqueID == 0) uniqueID = INSTANCE_NextSpawnedUniqueID();
    INSTANCE_InitFromObject(instance, object, modelIndex, uniqueID, parent->intro, parent->overrides,
                            parent->position, parent->rotation);
    instance->position = parent->position;
    instance->rotation = parent->rotation;
    const qel::Vector3 own = DefinitionScale(instance);
    // Scales multiply by component: a parent at 2 and a definition at 0.5 give a child at 1.
    instance->scale = qel::Vector3(parent->scale.x * own.x, parent->scale.y * own.y, parent->scale.z * own.z);
    INSTANCE_SetStreamUnitID(instance, BirthUnit(block, parent->streamUnitID));
    // The unit the parent is in now, which can differ from the unit the parent was born in.
    instance->birthUnitID = parent->streamUnitID;
    // Set after the initialisation, whose clear would drop it, and before INSTANCE_PostBirth, so
    // that the child's class set-up and events can see the parent.
    instance->parent = parent;
    INSTANCE_PostBirth(instance, runEvents);
    INSTANCE_PostMessage(instance, kMessageSpawned, 0);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

namespace {

// The birth's event instructions: key 0, key 46 too while the effect system's
// timed global state runs, then the object's event 0.
constexpr int32_t kBirthEventKey = 0;
constexpr int32_t kBirthTimedStateEventKey = 46;
void RunBirthEvents(Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || def->events.IsNull()) return;
    // The pointer stays the same when a pool record is given up, so only the serial shows whether
    // this is still the same instance. It is compared again after each run of instructions.
    const uint32_t serial = instance->serial;
    INSTANCE_RunEventInstructions(instance, instance->object, kBirthEventKey, 0, &instance->position, def->events.Get());
    if (instance->serial != serial) return;   // an instruction took the instance away
    const InstanceEventHooks& hooks = INSTANCE_GetEventHooks();
    if (hooks.timedGlobalStateRuns != nullptr && hooks.timedGlobalStateRuns()) {
        INSTANCE_RunEventInstructions(instance, instance->object, kBirthTimedStateEventKey, 0, &instance->position,
                                      def->events.Get());
        if (instance->serial != serial) return;
    }
    // Runs only if the instance outlived the instructions; nothing here touches it afterwards, so
    // no further check follows.
    INSTANCE_DispatchObjectEvent(instance, instance->object, 0, nullptr);
}

}  // namespace

// The second half of the spawn and child births; the intro route has its own sequence. Class
// set-up comes before the events, so the handlers are in place when instructions run, and markup
// comes last.
void INSTANCE_PostBirth(Instance* instance, bool runEvents) {
    instance->flags |= kInstanceFlagPostBirth;
    // Previous and last pose equal the current one, so the first frame sees no movement from
    // wherever the record was before.
    instance->lastPosition = instance->position;
    instance->prevPosition = instance->position;
    instance->prevRotation = instance->rotation;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const uint8_t firstByte = block != nullptr ? static_cast<uint8_t>(block->flags & 0xFF) : 0;
    // Two cases switch the spline off: an intro that has none, or the definition's bit. An
    // instance without an intro and without the bit keeps the flag clear, so
    // INSTANCE_RunClassSetup still calls INSTANCE_ApplySplinePose for it.
    if ((instance->intro != nullptr && !IntroHasSpline(instance)) || (firstByte & kDefinitionFirstByteNoSpline)) {
        instance->flags |= kInstanceFlagNoSpline;
    }
    INSTANCE_SetupClass(instance);
    if (runEvents && !(SecondWord(instance) & kDefinitionNoEvents)) RunBirthEvents(instance);
    INSTANCE_AddModelMarkup(instance);
}

namespace {
// The model's markup on the instance; a pieced object's own instance carries
// none (its pieces do) unless `piece` says this is one of its pieces.
void AddModelMarkup(Instance* instance, bool piece) {
    // The model is chosen by animModelIndex, not by the modelIndex that the overrides and
    // INSTANCE_SelectModel change.
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    const int32_t m = instance->animModelIndex;
    if (def == nullptr || def->models.IsNull() || m >= def->modelCount) return;
    const ObjectModelMarkupTable* table = ObjectModel_GetMarkup(def->models.Get()[m].Get());
    if (table == nullptr || table->recordCount == 0 || table->records.IsNull()) return;
    const int32_t family = INSTANCE_GetFamilyId(instance);
    if (!piece && (family == kFamilyArticulated || family == kFamilyBreakable)) return;
    VQMarkupManager* manager = GetMarkupManager();
    if (manager == nullptr) return;
    // The records' polylines are read only where they lie inside the object.
    const SectionSpan span(instance->object->objectData, instance->object->dataSize);
    // The table's count is unsigned while the manager takes a signed one, so a count such as
    // 0xFFFFFFFF is cut to 2147483647 instead of turning negative.
    const auto count = static_cast<int32_t>(std::min<uint32_t>(table->recordCount, INT32_MAX));
    // Lines must lie on the boxes of the bone they ride on.
    MarkupSurfaces surfaces;
    surfaces.bones = ObjectModel::GetBones(def->models.Get()[m].Get());
    manager->AddInstanceMarkup(instance, reinterpret_cast<MarkupRecord*>(table->records.Get()), count, 0xFFFFFFFFu,
                               &span, instance->object->name, &surfaces);
    if ((instance->flags & kInstanceFlagPlayer) != 0) INSTANCE_MarkPlayerCarriedMarkup(instance);
}
}  // namespace

void INSTANCE_AddModelMarkup(Instance* instance) { AddModelMarkup(instance, false); }

// Turns the player's markup of the two carried types from offered to carried by swapping one bit
// for the other in the entry bits. Items owned by another instance are left alone, and a null
// instance or a missing list does nothing.
void INSTANCE_MarkPlayerCarriedMarkup(Instance* instance) {
    MarkupList* list = instance != nullptr ? instance->markup : nullptr;
    for (int32_t k = 0; list != nullptr && k < list->count; ++k) {
        MarkupItem* item = list->items[k];
        if (item == nullptr || item->owner != instance) continue;
        const int32_t type = MarkupItem::GetMarkupType(item);
        if (type == kMarkupTypePlayerCarriedA || type == kMarkupTypePlayerCarriedB)
            item->entryBits = static_cast<uint8_t>((item->entryBits & ~kMarkupEntryOffered) | kMarkupEntryCarried);
    }
}

// The handlers are installed before the class's set-up function runs, so a handler that function
// writes into the record stays.
void INSTANCE_SetupClass(Instance* instance) {
    INSTANCE_LinkCategory(instance, INSTANCE_CategoryFromFlags(FirstWord(instance)));
    INSTANCE_InstallCollideHandler(instance);
    INSTANCE_InstallProcessHandler(instance);
    INSTANCE_SetQueryHandlerFromClass(instance);
    INSTANCE_SetMessageHandlerFromClass(instance);
    INSTANCE_SetClassExtraHandler(instance);
    INSTANCE_RunClassSetup(instance);
}

void INSTANCE_RunClassSetup(Instance* instance) {
    // The chains and springs take their rest state from the model before the
    // class can move a bone.
    INSTANCE_SetupBoneMotion(instance);
    const int32_t row = INSTANCE_GetClassIndex(instance);
    // The default set-up is for classless instances only. A class row without a set-up function
    // runs nothing, and so does an index beyond the table.
    if (row < 0) {
        INSTANCE_DefaultSetup(instance, nullptr);
    } else if (const ObjectClass* c = INSTANCE_GetObjectClass(row); c != nullptr && c->setup != nullptr) {
        c->setup(instance, nullptr);
    }
    // Set whichever branch ran, including the one where no set-up function was found.
    instance->flags2 |= kInstanceFlag2ClassSetupRun;
    // The spline's current frame places the instance, unless its spline is
    // switched off. Not while tearing down: a unit dump may be releasing the
    // spline data the frame would be read from.
    const uint8_t firstByte = static_cast<uint8_t>(FirstWord(instance));
    // The definition's bit is tested as well as the flag because the intro route does not copy the
    // bit into the flag, as INSTANCE_PostBirth does.
    if (!(instance->flags & (kInstanceFlagNoSpline | kInstanceFlagTearingDown)) &&
        !(firstByte & kDefinitionFirstByteNoSpline))
        INSTANCE_ApplySplinePose(instance);
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    // Clears bits 0x1 and 0x200 together. It happens at the end, so the class set-up still saw
    // them.
    if (intro != nullptr && (intro->state & kIntroStateClearAfterSetup)) instance->flags2 &= ~0x201u;
}

// Takes the first slot whose watcher no longer resolves. False means all slots are taken or the
// watcher itself does not resolve. The same watcher may wait twice for one id and is then called
// twice.
bool INSTANCE_AddBirthWatcher(Instance* watcher, uint32_t awaitedID, BirthWatcherCallback callback,
                              uintptr_t userData) {
    for (BirthWatcher& w : s_watchers) {
        if (w.watcher.Get() != nullptr) continue;
        w.watcher.Set(watcher);
        w.awaitedID = awaitedID;
        w.callback = callback;
        w.userData = userData;
        // If the handle did not take the watcher, the slot still counts as free and the next
        // caller may use it.
        return w.watcher.Get() != nullptr;
    }
    return false;
}

// Called with each new instance once its birth is complete. All slots waiting for its id are
// served, not just the first, and each is served once.
void INSTANCE_NotifyBirthWatchers(Instance* instance) {
    for (BirthWatcher& w : s_watchers) {
        Instance* watcher = w.watcher.Get();
        if (watcher == nullptr) {
            // A pointer without a live instance behind it means the watcher died while waiting, so
            // the slot is wiped here.
            if (w.watcher.instance != nullptr) w = BirthWatcher{};
            continue;
        }
        if (w.awaitedID != instance->introUniqueID) continue;
        if (w.callback != nullptr) w.callback(watcher, instance, w.userData);
        // Released only after the callback returns. A watcher added from within the callback
        // therefore lands in another slot and is not wiped by this line.
        w.watcher = qel::InstanceHandle{};
    }
}

// Calls back at once, before returning, when the intro's instance is already live; otherwise it
// waits for the birth. True covers both cases, so a caller has to be ready for the callback to run
// inside this call. False means it will not be called.
bool INSTANCE_WhenIntroPresent(Instance* instance, uint32_t introId, BirthWatcherCallback callback, uintptr_t data) {
    if (instance == nullptr || callback == nullptr) return false;
    if (Instance* present = INSTANCE_FindByIntroUniqueID(introId)) {
        callback(instance, present, data);
        return true;
    }
    if (INSTANCE_AddBirthWatcher(instance, introId, callback, data)) return true;
    QEL_DPRINTF(g_dcInstance, "INSTANCE_WhenIntroPresent: no free entry for intro %u: dropped\n", introId);
    return false;
}

void INSTANCE_ClearBirthWatchersOf(const Instance* watcher) {
    for (BirthWatcher& w : s_watchers) {
        // Compares the stored pointer and not the resolved handle, so the slots are found even
        // when the watcher's handle no longer resolves.
        if (w.watcher.instance == watcher) w = BirthWatcher{};
    }
}

void INSTANCE_ClearBirthWatchers() {
    for (BirthWatcher& w : s_watchers) w = BirthWatcher{};
}

// A kind that is already registered gets its handler replaced in place, so repeated registration
// does not fill the table. A new kind beyond the 16 entries is ignored.
void INSTANCE_RegisterOverrideHandler(int32_t kind, IntroOverrideHandler handler) {
    for (int32_t i = 0; i < s_overrideHandlerCount; ++i) {
        if (s_overrideHandlers[i].kind == kind) {
            s_overrideHandlers[i].handler = handler;
            return;
        }
    }
    if (s_overrideHandlerCount < kOverrideHandlerCapacity) s_overrideHandlers[s_overrideHandlerCount++] = {kind, handler};
}

void INSTANCE_RegisterDefaultOverrideHandlers() {
    // Both kinds share the model and value fields of the payload; the first also applies a mask of
    // parts.
    INSTANCE_RegisterOverrideHandler(kIntroOverrideModelAndParts, &INSTANCE_ApplyModelAndPartOverrides);
    INSTANCE_RegisterOverrideHandler(kIntroOverrideModel, &INSTANCE_ApplyModelOverrides);
}

void INSTANCE_ClearOverrideHandlers() { s_overrideHandlerCount = 0; }

// Does nothing for an instance without overrides or for a kind with no registered handler. The
// search stops at the first match, since kinds are distinct. The handler receives the payload as
// bytes and casts it back to the payload type.
void INSTANCE_ApplyIntroOverrides(Instance* instance) {
    const auto* block = static_cast<const IntroOverrides*>(instance->overrides);
    if (block == nullptr) return;
    for (int32_t i = 0; i < s_overrideHandlerCount; ++i) {
        if (s_overrideHandlers[i].kind != block->kind) continue;
        if (s_overrideHandlers[i].handler != nullptr) {
            s_overrideHandlers[i].handler(instance, reinterpret_cast<const uint8_t*>(&block->payload));
        }
        return;
    }
}

int32_t INSTANCE_FloatToInt(float value) {
    // The test is negated so that a NaN, for which both comparisons are false, also lands here.
    // 3.9 gives 3 and -3.9 gives -3, while 3e9 gives INT_MIN. The check is needed because C++
    // leaves a cast outside the int range undefined.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT_MIN;
    return static_cast<int32_t>(value);
}

// Zero in a payload field means keep what the instance has, so an override cannot ask for model 0
// or for a value of 0. A model index beyond the object's count is ignored. Only the index changes
// here: the bone buffers stay as they were allocated.
void INSTANCE_ApplyModelOverrides(Instance* instance, const uint8_t* bytes) {
    const auto* payload = reinterpret_cast<const IntroOverridePayload*>(bytes);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (payload->modelIndex != 0 && def != nullptr && payload->modelIndex < def->modelCount) {
        instance->modelIndex = payload->modelIndex;
    }
    if (payload->value1 != 0.0f) instance->value1 = INSTANCE_FloatToInt(payload->value1);
    if (payload->value2 != 0.0f) instance->value2 = INSTANCE_FloatToInt(payload->value2);
}

// An index outside the object's models leaves the instance untouched. The collision words are
// reset as at birth, but the bone buffers are not resized.
void INSTANCE_SelectModel(Instance* instance, int32_t modelIndex) {
    if (instance == nullptr) return;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || modelIndex < 0 || modelIndex >= def->modelCount) return;
    instance->modelIndex = static_cast<uint8_t>(modelIndex);
    instance->collisionWords[0] = instance->collisionWords[1] = 0;
}

void INSTANCE_ApplyModelAndPartOverrides(Instance* instance, const uint8_t* bytes) {
    // The model and values go first, so the mask is applied to an instance that already has its
    // final model index.
    INSTANCE_ApplyModelOverrides(instance, bytes);
    const auto* payload = reinterpret_cast<const IntroOverridePayload*>(bytes);
    // A missing mask leaves the parts alone, while a mask that is present and 0 is still applied.
    if (const uint32_t* mask = payload->partMask.Get()) INSTANCE_ApplyPartMask(instance, *mask);
}


namespace {

qel::Vector3 IntroVector(const float (&v)[4]) { return qel::Vector3(v[0], v[1], v[2]); }

const char* IntroName(const LevelIntro* intro) {
    const char* name = intro->name.Get();
    return name != nullptr ? name : "(null)";
}

// The loaded tracker entry of the intro's object, or null.
InstanceObjectLookup s_objectLookup = nullptr;

const ObjectTrackerEntry* LoadedObject(const LevelIntro* intro) { return INSTANCE_GetLoadedObject(intro->objectId); }

// Reads the object's data without a check, so the entry has to come from LoadedObject, which
// returns only entries that have data.
bool HasFirstModel(const ObjectTrackerEntry* entry) {
    const auto* def = static_cast<const ObjectDefinition*>(entry->objectData);
    return def->modelCount > 0 && !def->models.IsNull();
}

// The block starts with a pointer back to its instance. Each introduced instance gets two of them,
// and mini instances get none from here.
InstanceExtraBlock* NewExtraBlock(Instance* instance) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceExtraBlock), qel::kMemTagMisc);
    return ::new (block) InstanceExtraBlock{instance};
}

void* FamilyDataOf(const ObjectTrackerEntry* object) {
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    return def != nullptr ? static_cast<void*>(def->familyData.Get()) : nullptr;
}

// Bones of one of the object's models (at least one: the pose itself).
int32_t ModelBoneCount(const ObjectTrackerEntry* object, int32_t modelIndex) {
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    if (def == nullptr || modelIndex < 0 || modelIndex >= def->modelCount || def->models.IsNull()) return 1;
    const ObjectModelHeader* model = def->models.Get()[modelIndex].Get();
    if (model == nullptr || model->segmentCount < 1) return 1;
    return model->segmentCount;
}

// One block holding both bone buffers, each with the extra matrix in front of
// bone 0. The count override is what the buffers hold (at most 255 bones).
void AllocBoneBuffers(Instance* instance, int32_t bones) {
    // The count is stored in one byte, so 256 would become 0 without this cap. The function does
    // not release an earlier block; INSTANCE_SetBoneCount frees the old one before it calls.
    if (bones > 255) bones = 255;
    // With 30 bones each buffer takes 31 matrices and the block 62. The second buffer starts at
    // matrix 31, and the two bone pointers at matrices 1 and 32, so index -1 of either pointer
    // reaches its front matrix.
    const size_t perBuffer = static_cast<size_t>(bones) + 1;
    auto* block = static_cast<qel::Matrix4*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(qel::Matrix4) * perBuffer * 2, qel::kMemTagMisc));
    for (size_t i = 0; i < perBuffer * 2; ++i) qel::Matrix4SetIdentity(block[i]);
    // The only pointer to hand back to the allocator; the four below point into the same block.
    instance->boneBlock = block;
    instance->boneBufferA = block;
    instance->boneBufferB = block + perBuffer;
    instance->boneMatrices = instance->boneBufferA + 1;
    instance->prevBoneMatrices = instance->boneBufferB + 1;
    instance->boneCountOverride = static_cast<uint8_t>(bones);
}

// Every bone (and the front matrix) at the instance's pose.
void SetPoseMatrices(Instance* instance) {
    qel::Matrix4 pose;
    qel::Matrix4BuildRotationZYX(pose, instance->rotation);
    qel::Matrix4SetTranslation(pose, instance->position);
    // Reads the count that AllocBoneBuffers stored, so the buffers have to be allocated first.
    const int32_t count = INSTANCE_GetBoneCount(instance);
    for (qel::Matrix4* set : {instance->boneMatrices, instance->prevBoneMatrices}) {
        if (set == nullptr) continue;
        // Starts at -1 to cover the front matrix as well. Current and previous matrices get the
        // same pose, so the bones show no motion at first.
        for (int32_t b = -1; b < count; ++b) qel::Matrix4Copy(set[b], pose);
    }
}

}  // namespace

// The closing steps of the intro route: birth events, markup and the script binding. The blend is
// clamped after the events so that whatever an instruction left there ends up in range.
void INSTANCE_FinishIntroduce(Instance* instance, void* scriptData) {
    if (!(SecondWord(instance) & kDefinitionNoEvents)) RunBirthEvents(instance);
    // Written as a negated comparison so that a NaN becomes 0 along with negative values.
    if (!(instance->blend >= 0.0f)) instance->blend = 0.0f;
    if (instance->blend > 1.0f) instance->blend = 1.0f;
    INSTANCE_AddModelMarkup(instance);
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    INSTANCE_BindScriptObject(instance, intro != nullptr ? intro->scriptId : 0, scriptData);
}

// Until a lookup is set, no object counts as loaded and no intro can be introduced.
void INSTANCE_SetObjectLookup(InstanceObjectLookup lookup) { s_objectLookup = lookup; }

// Refused for an instance with a drawn model and for counts below 1, which leaves the old buffers
// in place. On success the old block is freed and all bones return to the instance's pose, so bone
// pointers taken earlier are no longer valid.
bool INSTANCE_SetBoneCount(Instance* instance, int32_t bones) {
    if (instance == nullptr || instance->model != nullptr || bones < 1) return false;
    if (instance->boneBlock != nullptr) qel::GetDefaultAllocator()->Free(instance->boneBlock);
    AllocBoneBuffers(instance, bones);
    SetPoseMatrices(instance);
    return true;
}

const ObjectTrackerEntry* INSTANCE_GetLoadedObject(int32_t objectId) {
    const ObjectTrackerEntry* entry = s_objectLookup != nullptr ? s_objectLookup(objectId) : nullptr;
    if (entry == nullptr || entry->state != kObjectStateLoaded || entry->objectData == nullptr) return nullptr;
    return entry;
}

// A shorter birth that bypasses INSTANCE_InitFromObject: no class set-up, geometries, chains,
// overrides or messages. The clear keeps just the list links and the serial.
Instance* INSTANCE_IntroduceMini(LevelIntro* intro, int32_t unitID) {
    const ObjectTrackerEntry* object = LoadedObject(intro);
    if (object == nullptr) return nullptr;
    Instance* instance = INSTANCE_AllocMini();
    if (instance == nullptr) return nullptr;
    Instance* const next = instance->next;
    Instance* const prev = instance->prev;
    const uint32_t serial = instance->serial;
    *instance = Instance();
    instance->next = next;
    instance->prev = prev;
    instance->serial = serial;
    // Marked only after the object was found and a record obtained, so a failed attempt leaves the
    // intro unmarked.
    intro->state |= kIntroStateHandled;
    instance->intro = intro;
    instance->introUniqueID = static_cast<uint32_t>(intro->uniqueId);
    INSTANCE_SetMiniIds(instance, static_cast<uint32_t>(intro->uniqueId), unitID);
    instance->nameNumber = intro->nameNumber;
    instance->position = IntroVector(intro->position);
    instance->rotation = IntroVector(intro->rotation);
    instance->prevPosition = instance->position;
    instance->prevRotation = instance->rotation;
    instance->lastPosition = instance->position;
    // Set before the scale and the two values below, because those reach the definition through
    // this field.
    instance->object = object;
    ObjectTracker_AddUser(object);
    instance->objectData = FamilyDataOf(object);
    // Mini intros carry their scale in a field of their own; the full route reads intro->scale
    // under the same flag.
    instance->scale = (intro->flags113 & kIntro113Scale) ? IntroVector(intro->miniScale) : DefinitionScale(instance);
    instance->streamUnitID = unitID;
    instance->birthUnitID = unitID;
    instance->animVariant = 0xFF;
    instance->self = instance;
    instance->attachment.ownerInstance = instance;
    instance->modelHolder = instance;
    if (const ObjectDefinition* def = INSTANCE_GetDefinition(instance)) {
        instance->value1 = INSTANCE_FloatToInt(def->scaleValues[0]);
        instance->value2 = INSTANCE_FloatToInt(def->scaleValues[1]);
    }
    // A mini instance uses the object's first model for its bone count.
    AllocBoneBuffers(instance, ModelBoneCount(object, 0));
    SetPoseMatrices(instance);
    instance->flags |= kInstanceFlagMini;
    INSTANCE_BuildModelRecords(instance);
    // A mini instance runs only its key-0 instructions at birth; it gets an
    // animation component here only when its definition asks to play at once.
    if (const ObjectDefinition* def = INSTANCE_GetDefinition(instance); def != nullptr && !def->events.IsNull())
        INSTANCE_RunEventInstructions(instance, object, 0, 0, &instance->position, def->events.Get());
    // The event instructions may have taken the instance away, so the serial has to match before
    // anything is played on it.
    if (instance->serial == serial && (SecondWord(instance) & kDefinitionMiniAnimated))
        INSTANCE_EnsureAnimAndPlay(instance, 0);
    return instance;
}

// How a refusal leaves the intro matters. An intro that is already known, or whose object cannot
// be instanced, is marked as handled. An object that is not loaded or a full pool returns null
// without setting the mark.
Instance* INSTANCE_IntroduceFromIntro(const IntroduceRequest& request) {
    LevelIntro* intro = request.intro;
    if (intro == nullptr) return nullptr;
    const uint32_t id = static_cast<uint32_t>(intro->uniqueId);
    // Introduced at most once per game: a live instance, a saved one (the
    // save restore re-introduces it) or a dead one keeps the intro out.
    if (INSTANCE_IsIntroKnown(id)) {
        intro->state |= kIntroStateHandled;
        // A forced request is marked as handled too but goes on with the introduction.
        if (!request.force) return nullptr;
    }
    const ObjectTrackerEntry* object = LoadedObject(intro);
    if (object == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    const uint32_t second = block != nullptr ? block->flags2 : 0;
    // This route gives the instance model 0, so an object without models cannot be introduced.
    if (!HasFirstModel(object) || (second & kDefinitionNeverInstanced)) {
        intro->state |= kIntroStateHandled;
        return nullptr;
    }
    // Either the object's definition or the intro alone can make the instance a mini one. It
    // leaves here after its watchers are told, without the script binding, overrides and messages
    // below.
    if ((second & kDefinitionMini) || (intro->flags113 & kIntro113Mini)) {
        Instance* mini = INSTANCE_IntroduceMini(intro, request.unitID);
        if (mini != nullptr) INSTANCE_NotifyBirthWatchers(mini);
        return mini;
    }
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Out of instances (%d live) introducing %s (intro %u)\n", INSTANCE_GetLiveCount(),
                    IntroName(intro), id);
        return nullptr;
    }
    intro->state |= kIntroStateHandled;
    instance->netOrigin = request.netOrigin;
    const qel::Vector3 position = IntroVector(intro->position);
    const qel::Vector3 rotation = IntroVector(intro->rotation);
    // The overrides are only stored at this point; they are applied after class set-up, events and
    // markup.
    INSTANCE_InitFromObject(instance, object, 0, id, intro, intro->overrides.Get(), position, rotation);
    // The value 0xFFFF means the intro names no animation. Any other value replaces the default
    // that the initialisation started, so this has to come after it.
    if (!(second & kDefinitionMatrixBit11) && intro->initialAnim != 0xFFFF)
        INSTANCE_PlayAnim(instance, 0, intro->initialAnim, 0, 0);
    instance->extra = NewExtraBlock(instance);
    instance->extra2 = NewExtraBlock(instance);
    instance->nameNumber = intro->nameNumber;
    instance->birthUnitID = request.unitID;
    INSTANCE_SetStreamUnitID(instance, request.unitID);
    instance->position = position;
    instance->rotation = rotation;
    instance->prevPosition = position;
    instance->prevRotation = rotation;
    instance->scale = (intro->flags113 & kIntro113Scale) ? qel::Vector3(intro->scale[0], intro->scale[1], intro->scale[2])
                                                         : DefinitionScale(instance);
    instance->scale.w = 0.0f;
    // An intro that was recorded as dead can get here through a forced request; with its instance
    // live again the record is dropped.
    INSTANCE_ClearIntroDead(instance);
    if (intro->flags112 & kIntro112Flags3) instance->flags3 |= kInstanceFlag3Intro112Bit1;
    if (intro->flags113 & kIntro113Flags2High) instance->flags2 |= kInstanceFlag2Intro113Bit6;
    if (intro->flags113 & kIntro113KeepSaved) instance->flags2 |= kInstanceFlag2KeepSaved;
    if (intro->state & kIntroStateFlags2) instance->flags2 |= kInstanceFlag2Intro114Bit0;
    if (block != nullptr && (block->flags & kDefinitionFirstSwitchedOffBit)) instance->flags |= kInstanceFlagHidden;
    // The player exists before the class set-up, which applies its frame; a
    // classless placement at its spline's end starts there, heading back, and
    // keeps the pose it has.
    if (SplineAnimPlayer* player = INSTANCE_CreateSplinePlayer(instance);
        player != nullptr && player->data != nullptr && (intro->state & kIntroStateAtSplineEnd) &&
        INSTANCE_GetClassIndex(instance) < 0) {
        // Frames count from 0, so a spline of 100 frames ends at frame 99. The lower bound keeps
        // an empty spline at frame 0.
        player->SetFrame(std::max(player->GetFrameCount() - 1, 0));
        player->ToggleDirection();
        instance->flags |= kInstanceFlagNoSpline;
    }
    // Comes after the intro's flags and the spline player, because class set-up reads both.
    INSTANCE_SetupClass(instance);
    if (second & kDefinitionFlipBoneBuffers) {
        // Bone 0 follows the extra front matrix in each buffer.
        INSTANCE_FlipBoneBuffers(instance, 1);
        INSTANCE_FlipBoneBuffers(instance, 1);
        // Settle the chains so they do not drop from the start on the first frames.
        INSTANCE_RunParticleChainSteps(instance, kParticleChainPreRunSteps);
    }
    if ((intro->state & kIntroStateSwitchedOff) && !GetGameNotifier()->ShouldSwitchOffIntroduced(instance)) {
        instance->flags |= kInstanceFlagHidden;
        instance->flags2 |= kInstanceFlag2SwitchedOff;
    }
    INSTANCE_FinishIntroduce(instance, request.scriptData);
    INSTANCE_ApplyIntroOverrides(instance);
    int32_t bytes = 0;
    const auto savedWords = INSTANCE_GetGameHooks().savedStateWords;
    if (const uint8_t* state = savedWords != nullptr ? savedWords(id, &bytes) : nullptr) {
        // The saved words, in the scratch ring.
        if (bytes > 0) {
            // The message gets a copy of the saved words, not a pointer into the save's own
            // storage. Ring memory is reused, so a receiver has to take what it needs rather than
            // keep the pointer.
            auto* words = static_cast<uint8_t*>(qel::ScratchRing_Alloc(static_cast<size_t>(bytes)));
            std::memcpy(words, state, static_cast<size_t>(bytes));
            auto* saved = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
            *saved = InstanceScriptData{bytes, words};
            INSTANCE_PostMessage(instance, kMessageRestoreState, reinterpret_cast<uintptr_t>(saved));
        }
    }
    // Posted after the saved state, so that message comes first for an instance that has one.
    INSTANCE_PostMessage(instance, kMessageIntroduced, 1);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

Instance* INSTANCE_Introduce(LevelIntro* intro, int32_t unitID, int32_t netOrigin, bool force) {
    IntroduceRequest request;
    request.intro = intro;
    request.unitID = unitID;
    request.netOrigin = netOrigin;
    request.force = force;
    return INSTANCE_IntroduceFromIntro(request);
}

// Any one of three answers is enough: a live instance, a saved record or a recorded death. Without
// the save hook the middle test counts as no.
bool INSTANCE_IsIntroKnown(uint32_t uniqueID) {
    const auto saved = INSTANCE_GetGameHooks().hasInstanceRecord;
    return INSTANCE_FindByIntroUniqueID(uniqueID) != nullptr || (saved != nullptr && saved(uniqueID)) ||
           INSTANCE_IsIntroDead(uniqueID);
}

void INSTANCE_ClearIntroDead(Instance* instance) {
    const auto clear = INSTANCE_GetGameHooks().clearIntroDead;
    if (instance != nullptr && clear != nullptr) clear(instance->introUniqueID);
}

// Births the object at the given position with the generator's rotation and unit, using model 0
// and running its events. Class set-up and events therefore run at the definition's scale; the
// generator's own scale replaces it only at the end.
Instance* INSTANCE_SpawnForGenerator(const ObjectTrackerEntry* object, const void* overrides, uint32_t scriptID,
                                     Instance* generator, const qel::Vector3& position, uint32_t uniqueID) {
    if (object == nullptr || generator == nullptr) return nullptr;
    const InstanceServiceHooks& hooks = INSTANCE_GetServiceHooks();
    const bool online = hooks.isOnline != nullptr && hooks.isOnline();
    const bool host = hooks.isHost != nullptr && hooks.isHost();
    Instance* instance = INSTANCE_BirthObject(generator->streamUnitID, position, generator->rotation, overrides, object, 0,
                                              true, 0, uniqueID);
    if (instance == nullptr) return nullptr;
    // Replicated kinds spawned by the host are networked, with a local
    // controller whose creation data lets the partner make the same spawn.
    if (online && host && hooks.isNetworkedKind != nullptr && hooks.isNetworkedKind(instance)) {
        instance->netOrigin = 1;
        if (const auto create = INSTANCE_GetGameHooks().createSpawnController)
            create(instance, object, generator, position);
    }
    // Places the instance once more after class set-up and events have run, so the requested
    // position wins over anything they did.
    INSTANCE_SetPosition(instance, &position);
    INSTANCE_BindScriptObject(instance, scriptID, nullptr);
    const auto* intro = static_cast<const LevelIntro*>(generator->intro);
    // A scale on the generator's intro passes to what it spawns; otherwise the object's own
    // definition decides.
    instance->scale = (intro != nullptr && (intro->flags113 & kIntro113Scale))
                          ? qel::Vector3(intro->scale[0], intro->scale[1], intro->scale[2])
                          : DefinitionScale(instance);
    instance->scale.w = 0.0f;
    return instance;
}

// Asks only whether the tracker has an entry, whatever its load state; INSTANCE_GetLoadedObject
// also wants the data to be there.
bool INSTANCE_IsTrackedObject(int32_t objectId) {
    return s_objectLookup != nullptr && s_objectLookup(objectId) != nullptr;
}

// Makes an instance that stands for one model of an object, such as a piece. There is no class
// set-up, no spawned message and no call to birth watchers, and the id is a fresh spawned one.
Instance* INSTANCE_BirthFromModel(int32_t unitID, const qel::Vector3& position, const qel::Vector3& rotation,
                                  const ObjectTrackerEntry* object, int32_t modelIndex, const ModelBirthOptions& options) {
    if (object == nullptr || object->objectData == nullptr || modelIndex < 0) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    // The index has to fit the record's single byte; 256 would otherwise be stored as 0.
    if (modelIndex >= def->modelCount || modelIndex > 255) return nullptr;
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block != nullptr && (block->flags2 & kDefinitionNeverInstanced)) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) return nullptr;
    INSTANCE_InitFromObject(instance, object, modelIndex, INSTANCE_NextSpawnedUniqueID(), nullptr, nullptr, position,
                            rotation);
    // Replaces the buffers sized for the model. It has no effect on an instance with a drawn
    // model, because INSTANCE_SetBoneCount refuses that.
    if (options.matrixCount > 0) INSTANCE_SetBoneCount(instance, std::min(options.matrixCount, 255));
    instance->scale = DefinitionScale(instance);
    instance->scale.w = 0.0f;
    INSTANCE_SetStreamUnitID(instance, unitID);
    instance->birthUnitID = unitID;
    // The post-birth flag is set by hand because INSTANCE_PostBirth, which would also set up a
    // class, is not called for parts.
    instance->flags |= kInstanceFlagAttachedPart | kInstanceFlagPostBirth;
    if (options.runEvents && !(SecondWord(instance) & kDefinitionNoEvents)) RunBirthEvents(instance);
    // An event instruction may have released the instance, which shows as serial 0, and markup has
    // to stay off such a record. The true argument lets pieces of articulated and breakable
    // objects carry the markup that their owner does not.
    if (!options.noMarkup && instance->serial != 0) AddModelMarkup(instance, true);
    return instance;
}

void INSTANCE_ReleaseModelInstance(Instance* instance) {
    // A serial of 0 marks a released record, so releasing it a second time does nothing.
    if (instance == nullptr || instance->serial == 0) return;
    instance->flags |= kInstanceFlagHidden;
    // The physics objects go while the instance is still whole, before INSTANCE_Kill takes it
    // away; an instance with neither skips the hook.
    if (instance->rigidBody != nullptr || instance->physicsProxy != nullptr)
        if (const auto destroy = INSTANCE_GetServiceHooks().destroyPhysics) destroy(instance);
    INSTANCE_Kill(instance);
}
