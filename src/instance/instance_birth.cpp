/*
 * Turns loaded object definitions and level intros into live instances. A full birth takes a pool
 * record, resets and fills it in INSTANCE_InitFromObject, then sets scale and unit and runs the
 * class set-up, which installs the handlers. After that come the overrides, where the path applies
 * them, a message to the instance and the birth watchers. Intros marked as mini take a shorter
 * path without class set-up, notices or messages. The class table, watcher slots, override
 * handlers, object lookup and spawned-id counter are shared by all births, and no intro can be
 * introduced until an object lookup is installed.
 */
#include "instance/instance_birth.h"

#include <climits>
#include <cmath>
#include <new>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "instance/game_notifier.h"
#include "instance/instance_handle.h"
#include "instance/instance_message.h"
#include "instance/instance_pool.h"

namespace {

constexpr int32_t kMessageSpawned = 41;
constexpr int32_t kMessageIntroduced = 42;
constexpr uint32_t kDefinitionMini = 0x10;
// Second flag word of a definition.
constexpr uint32_t kDefinitionMatrixBit11 = 0x800;
constexpr uint32_t kDefinitionPoseBuffers = 0x20000;
constexpr uint32_t kDefinitionNotMoving = 0x1000000;
constexpr uint32_t kDefinitionNeverInstanced = 0x8000000;
// First flag word of a definition.
constexpr uint32_t kDefinitionFirst800000 = 0x800000;
constexpr uint32_t kDefinitionFirstSwitchedOffBit = 0x80000;
constexpr uint32_t kDefinitionFirst40000000 = 0x40000000;
constexpr uint8_t kDefinitionFirstByteNoSpline = 0x20;

ObjectClass s_classes[kObjectClassCount] = {
    {"physical", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"particle", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"enemy", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"player", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The bits are tested in the order player, enemy, physical, so a definition with both the player
// and the physical bit gets the player row. The result -1 means no class and leads to the default
// handlers and set-up.
int32_t ClassFromDefinition(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    if (block == nullptr) return -1;
    if (block->flags & kObjectClassPlayer) return kObjectClassPlayerRow;
    if (block->flags & kObjectClassEnemy) return kObjectClassEnemyRow;
    if (block->flags & kObjectClassPhysical) return kObjectClassPhysicalRow;
    return -1;
}

// Never null: INSTANCE_SetClassIndexFunction puts the default back when given null, so
// INSTANCE_GetClassIndex calls it unchecked.
InstanceClassIndexFunction s_classIndex = &ClassFromDefinition;

// One request to be told when an instance with a given intro id is born. A slot counts as free
// whenever its handle yields null, so no separate in-use flag is kept.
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
// Only the first s_overrideHandlerCount entries are valid, and each kind appears in them at most
// once.
OverrideEntry s_overrideHandlers[kOverrideHandlerCapacity];
int32_t s_overrideHandlerCount = 0;

uint32_t s_nextSpawnedID = 0x4000;

// Gives 0 when there is no definition block, so every test for a set bit then fails.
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

// False both for an instance without an intro and for an intro without a spline;
// INSTANCE_PostBirth tells the two apart itself.
bool IntroHasSpline(const Instance* instance) {
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    return intro != nullptr && !intro->spline.IsNull();
}

}  // namespace

// An index outside the table, such as the -1 of an instance without a class, gives null. The
// pointer leads into the shared table, so writing through it changes the handlers of later births,
// not those already installed.
ObjectClass* INSTANCE_GetObjectClass(int32_t row) {
    return (row >= 0 && row < kObjectClassCount) ? &s_classes[row] : nullptr;
}

void INSTANCE_SetClassIndexFunction(InstanceClassIndexFunction function) {
    s_classIndex = function != nullptr ? function : &ClassFromDefinition;
}

int32_t INSTANCE_GetClassIndex(const Instance* instance) { return s_classIndex(instance); }

// Goes through instance->object, so it gives null until that field is set, and also for a null
// instance.
const ObjectDefinition* INSTANCE_GetDefinition(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData);
}

const ObjectDefinitionBlock* INSTANCE_GetDefinitionBlock(const Instance* instance) {
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    return def != nullptr ? def->block.Get() : nullptr;
}

void INSTANCE_DefaultProcess(Instance*) {}
void INSTANCE_DefaultCollide(Instance*) {}
uintptr_t INSTANCE_DefaultQuery(Instance*, int32_t) { return 0; }
uintptr_t INSTANCE_DefaultMessage(Instance*, int32_t, uintptr_t) { return 0; }

// An instance already being torn down is left alone, so it never gains the set-up flag here.
void INSTANCE_DefaultSetup(Instance* instance, void*) {
    if (instance->flags & kInstanceFlagTearingDown) return;
    instance->flags |= kInstanceFlagSetupDone;
}

// The row's entry is copied as it stands, null included; the default handler serves only an index
// outside the table. The collide, query and message installers follow the same rule.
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
// There is no default for this handler: without a class it is null.
void INSTANCE_SetClassExtraHandler(Instance* instance) {
    const ObjectClass* c = INSTANCE_GetObjectClass(INSTANCE_GetClassIndex(instance));
    instance->extraHandler = c != nullptr ? c->extra : nullptr;
}

// Resets a pool record and fills in what every full birth shares. Of the values a caller stores
// beforehand, only those saved below survive, so netOrigin may be set before the call while scale,
// units and parent must follow it.
void INSTANCE_InitFromObject(Instance* instance, const ObjectTrackerEntry* object, int32_t /*modelIndex*/,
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
    const uint8_t category = instance->category;
    *instance = Instance();
    instance->chainNext = chainNext;
    instance->chainPrev = chainPrev;
    instance->next = next;
    instance->prev = prev;
    instance->serial = serial;
    instance->netOrigin = netOrigin;
    instance->category = category;

    // Set before the lookups below, which find the definition through this field.
    instance->object = object;
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    instance->objectData = def != nullptr ? static_cast<void*>(def->familyData.Get()) : nullptr;
    instance->position = position;
    instance->rotation = rotation;
    instance->introUniqueID = uniqueID;
    INSTANCE_RegisterUniqueID(instance, uniqueID);
    // At this notice the intro, overrides, self pointer and definition flags are not filled in
    // yet; a listener that needs them has to wait for OnInstanceInitialised.
    GetGameNotifier()->OnInstanceCreated(instance);

    instance->prevPosition = position;
    instance->prevRotation = rotation;
    instance->lastPosition = position;
    instance->intro = intro;
    instance->overrides = overrides;
    instance->self = instance;
    instance->modelHolder = instance;
    instance->boneCountOverride = 0;
    const uint32_t second = SecondWord(instance);
    const uint32_t first = FirstWord(instance);
    if (second & kDefinitionMatrixBit11) instance->matrixFlags |= kMatrixFlagDefinitionBit11;

    // This bit works in reverse: a definition without a block reads as 0 and therefore gets the
    // moving flag.
    if ((second & kDefinitionNotMoving) == 0) instance->flags |= kInstanceFlagMoving;
    if (first & kDefinitionFirst40000000) instance->flags2 |= kInstanceFlag2Definition40000000;
    if (first & kDefinitionFirst800000) instance->flags |= kInstanceFlagDefinition800000;
    if (second & kDefinitionPoseBuffers) instance->flags2 |= kInstanceFlag2PointMasses;
    // Both notices come before the caller has set scale, units and parent and before the class
    // handlers are installed.
    GetGameNotifier()->OnInstanceInitialised(instance);
    GetGameNotifier()->OnInstanceBirthStep(instance);
    // Cleared after the notices, so a controller that a listener assigned during them does not
    // stay.
    instance->netController = nullptr;
    instance->localController = nullptr;
}

// Hands out the current value and then steps: the first call gives 0x4000, the next 0x4001.
uint32_t INSTANCE_NextSpawnedUniqueID() { return s_nextSpawnedID++; }
void INSTANCE_ResetSpawnedUniqueIDs(uint32_t next) { s_nextSpawnedID = next; }

// Spawns an instance that has no intro. The definition is checked before a record is taken, so a
// refused object uses up nothing from the pool. An id of 0 asks for the next spawned id; another
// id is used as given, without a check for a live instance that has it.
Instance* INSTANCE_BirthObject(int32_t unitID, const qel::Vector3& position, const qel::Vector3& rotation,
                               const void* overrides, const ObjectTrackerEntry* object, int32_t modelIndex,
                               bool runEvents, int32_t netOrigin, uint32_t uniqueID) {
    if (object == nullptr || object->objectData == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block != nullptr && (block->flags2 & kDefinitionNeverInstanced)) return nullptr;
    Instance* instance = INSTANCE_Alloc();
    if (instance == nullptr) return nullptr;
    // Stored before the init because the reset keeps this field.
    instance->netOrigin = netOrigin;
    if (uniqueID == 0) uniqueID = INSTANCE_NextSpawnedUniqueID();
    INSTANCE_InitFromObject(instance, object, modelIndex, uniqueID, nullptr, overrides, position, rotation);
    // Written again because a notifier hook may have moved the instance during the init; the
    // requested pose wins.
    instance->position = position;
    instance->rotation = rotation;
    instance->scale = DefinitionScale(instance);
    instance->unitId = unitID;
    instance->homeUnitId = unitID;
    instance->parent = nullptr;
    INSTANCE_PostBirth(instance, runEvents);
    // Applied after the class set-up, so the values in the overrides replace those the set-up
    // chose.
    if (overrides != nullptr) INSTANCE_ApplyIntroOverrides(instance);
    INSTANCE_PostMessage(instance, kMessageSpawned, 0);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

// Spawns a child at its parent's pose and in its parent's unit. The child takes over the parent's
// intro and overrides pointers, so the intro's spline and state also steer its set-up, but the
// overrides are not applied to it here.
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
    // Scales multiply per axis: a parent of (2, 2, 2) and a definition of (1, 0.5, 1) give (2, 1,
    // 2).
    instance->scale = qel::Vector3(parent->scale.x * own.x, parent->scale.y * own.y, parent->scale.z * own.z);
    instance->unitId = parent->unitId;
    // The home unit is the unit the parent is in now, not the parent's own home unit.
    instance->homeUnitId = parent->unitId;
    // Set before INSTANCE_PostBirth so that the class set-up can read the parent.
    instance->parent = parent;
    INSTANCE_PostBirth(instance, runEvents);
    INSTANCE_PostMessage(instance, kMessageSpawned, 0);
    INSTANCE_NotifyBirthWatchers(instance);
    return instance;
}

void INSTANCE_PostBirth(Instance* instance, bool /*runEvents*/) {
    instance->flags |= kInstanceFlagPostBirth;
    // The history is taken again from the final pose, so the instance starts with no apparent
    // movement from the init.
    instance->lastPosition = instance->position;
    instance->prevPosition = instance->position;
    instance->prevRotation = instance->rotation;
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    const uint8_t firstByte = block != nullptr ? static_cast<uint8_t>(block->flags & 0xFF) : 0;
    // An intro without a spline sets the flag. Without any intro only the definition's bit
    // decides: 0x20 in the low byte sets it, a low byte of 0 does not.
    if ((instance->intro != nullptr && !IntroHasSpline(instance)) || (firstByte & kDefinitionFirstByteNoSpline)) {
        instance->flags |= kInstanceFlagNoSpline;
    }
    INSTANCE_SetupClass(instance);
}

// Handlers are installed before the class set-up runs, so a set-up function can replace them for
// its instance; in the other order the installers would overwrite its choice.
void INSTANCE_SetupClass(Instance* instance) {
    INSTANCE_LinkCategory(instance, INSTANCE_CategoryFromFlags(FirstWord(instance)));
    INSTANCE_InstallCollideHandler(instance);
    INSTANCE_InstallProcessHandler(instance);
    INSTANCE_SetQueryHandlerFromClass(instance);
    INSTANCE_SetMessageHandlerFromClass(instance);
    INSTANCE_SetClassExtraHandler(instance);
    INSTANCE_RunClassSetup(instance);
}

// An instance without a class gets the default set-up, while a class row with a null set-up entry
// runs nothing. The flag that records this step is set in both cases.
void INSTANCE_RunClassSetup(Instance* instance) {
    const int32_t row = INSTANCE_GetClassIndex(instance);
    if (row < 0) {
        INSTANCE_DefaultSetup(instance, nullptr);
    } else if (const ObjectClass* c = INSTANCE_GetObjectClass(row); c != nullptr && c->setup != nullptr) {
        c->setup(instance, nullptr);
    }
    instance->flags2 |= kInstanceFlag2ClassSetupRun;
    const auto* intro = static_cast<const LevelIntro*>(instance->intro);
    // Clears bits 0 and 9 of the second flag word. It comes after the set-up so that bits set
    // there are cleared too.
    if (intro != nullptr && (intro->state & kIntroStateClearAfterSetup)) instance->flags2 &= ~0x201u;
}

// Takes the first free slot and returns false when all are taken. One watcher may hold several
// slots.
bool INSTANCE_AddBirthWatcher(Instance* watcher, uint32_t awaitedID, BirthWatcherCallback callback,
                              uintptr_t userData) {
    for (BirthWatcher& w : s_watchers) {
        if (w.watcher.Get() != nullptr) continue;
        w.watcher.Set(watcher);
        w.awaitedID = awaitedID;
        w.callback = callback;
        w.userData = userData;
        // Reading the handle back makes the call fail for a watcher it does not resolve to; such a
        // slot still counts as free.
        return w.watcher.Get() != nullptr;
    }
    return false;
}

// Each request fires once and its slot is then emptied. The loop goes on after a match because
// several watchers may await the same id. A request with a null callback is simply dropped when
// its id arrives.
void INSTANCE_NotifyBirthWatchers(Instance* instance) {
    for (BirthWatcher& w : s_watchers) {
        Instance* watcher = w.watcher.Get();
        if (watcher == nullptr || w.awaitedID != instance->introUniqueID) continue;
        if (w.callback != nullptr) w.callback(watcher, instance, w.userData);
        w.watcher = qel::InstanceHandle{};
    }
}

void INSTANCE_ClearBirthWatchers() {
    for (BirthWatcher& w : s_watchers) w = BirthWatcher{};
}

// Registering a kind again replaces its handler in place, which also works when the table is full.
// A new kind is stored only while fewer than 16 are held.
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
    INSTANCE_RegisterOverrideHandler(kIntroOverrideModelAndParts, &INSTANCE_ApplyModelAndPartOverrides);
    INSTANCE_RegisterOverrideHandler(kIntroOverrideModel, &INSTANCE_ApplyModelOverrides);
}

// Resetting the count is enough: old entries are no longer searched, and later registrations
// overwrite them.
void INSTANCE_ClearOverrideHandlers() { s_overrideHandlerCount = 0; }

// Runs at most one handler, the one registered for the block's kind; an unknown kind changes
// nothing. The handler gets the address of the payload as bytes and casts it back to the payload
// type.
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

// Truncates toward zero: 3.9 gives 3 and -3.9 gives -3. A value outside the int32 range, such as
// 3e9, gives INT_MIN, because casting it would be undefined behaviour.
int32_t INSTANCE_FloatToInt(float value) {
    // Written as a negated range test so that NaN, which fails both comparisons, is caught as
    // well. The upper bound is exclusive because 2147483648 no longer fits.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT_MIN;
    return static_cast<int32_t>(value);
}

// Zero in a field means "leave as it is", so an override cannot select model 0. With a modelCount
// of 3, index 2 is taken and index 3 is ignored.
void INSTANCE_ApplyModelOverrides(Instance* instance, const uint8_t* bytes) {
    const auto* payload = reinterpret_cast<const IntroOverridePayload*>(bytes);
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (payload->modelIndex != 0 && def != nullptr && payload->modelIndex < def->modelCount) {
        instance->modelIndex = payload->modelIndex;
    }
    // The test is made on the float, before conversion: 0.5 is not zero, so it stores 0.
    if (payload->value1 != 0.0f) instance->value1 = INSTANCE_FloatToInt(payload->value1);
    if (payload->value2 != 0.0f) instance->value2 = INSTANCE_FloatToInt(payload->value2);
}

void INSTANCE_ApplyModelAndPartOverrides(Instance* instance, const uint8_t* bytes) {
    INSTANCE_ApplyModelOverrides(instance, bytes);
    const auto* payload = reinterpret_cast<const IntroOverridePayload*>(bytes);
    // A null pointer leaves the parts alone, whereas a mask with the value 0 is applied and hides
    // them all.
    if (const uint32_t* mask = payload->partMask.Get()) INSTANCE_ApplyPartMask(instance, *mask);
}

// The mask names the parts to keep: 0x5 gives hidden bits 0xFFFFFFFA, leaving parts 0 and 2 shown.
void INSTANCE_ApplyPartMask(Instance* instance, uint32_t mask) { instance->hiddenParts = ~mask; }

namespace {

// The fourth float of the stored vector is ignored.
qel::Vector3 IntroVector(const float (&v)[4]) { return qel::Vector3(v[0], v[1], v[2]); }

// Printing a null pointer with %s is undefined, so a missing name gets a placeholder text.
const char* IntroName(const LevelIntro* intro) {
    const char* name = intro->name.Get();
    return name != nullptr ? name : "(null)";
}

// The loaded tracker entry of the intro's object, or null.
InstanceObjectLookup s_objectLookup = nullptr;

const ObjectTrackerEntry* LoadedObject(const LevelIntro* intro) { return INSTANCE_GetLoadedObject(intro->objectId); }

// The entry must have object data; INSTANCE_GetLoadedObject guarantees that for the entries passed
// here.
bool HasFirstModel(const ObjectTrackerEntry* entry) {
    const auto* def = static_cast<const ObjectDefinition*>(entry->objectData);
    return def->modelCount > 0 && !def->models.IsNull();
}

// The block is built in place in memory from the default allocator, so that memory has to go back
// to the allocator and not through a plain delete.
InstanceExtraBlock* NewExtraBlock(Instance* instance) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(InstanceExtraBlock), qel::kMemTagMisc);
    return ::new (block) InstanceExtraBlock{instance};
}

}  // namespace

void INSTANCE_SetObjectLookup(InstanceObjectLookup lookup) { s_objectLookup = lookup; }

// Gives an entry only when it is fully loaded and has data, so callers may use objectData
// unchecked. Until a lookup is installed every id gives null.
const ObjectTrackerEntry* INSTANCE_GetLoadedObject(int32_t objectId) {
    const ObjectTrackerEntry* entry = s_objectLookup != nullptr ? s_objectLookup(objectId) : nullptr;
    if (entry == nullptr || entry->state != kObjectStateLoaded || entry->objectData == nullptr) return nullptr;
    return entry;
}

// Builds a mini instance straight from the intro, without INSTANCE_InitFromObject: no notifier
// hook is called, no class handler is installed and no message is posted. Birth watchers are left
// to the caller.
Instance* INSTANCE_IntroduceMini(LevelIntro* intro, int32_t unitID) {
    const ObjectTrackerEntry* object = LoadedObject(intro);
    if (object == nullptr) return nullptr;
    Instance* instance = INSTANCE_AllocMini();
    if (instance == nullptr) return nullptr;
    // The links and the serial belong to the record's place in the pool, so they are carried
    // across the reset.
    Instance* const next = instance->next;
    Instance* const prev = instance->prev;
    const uint32_t serial = instance->serial;
    *instance = Instance();
    instance->next = next;
    instance->prev = prev;
    instance->serial = serial;
    // Marked only once a record is in hand, so a missing object or an empty pool leaves the intro
    // open to another try.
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
    instance->object = object;
    // Needs the object field set just above: the fallback scale is read from the definition
    // through it.
    instance->scale = (intro->flags113 & kIntro113Scale) ? IntroVector(intro->miniScale) : DefinitionScale(instance);
    instance->unitId = unitID;
    instance->homeUnitId = unitID;
    instance->animVariant = 0xFF;
    instance->self = instance;
    instance->modelHolder = instance;
    instance->flags |= kInstanceFlagMini;
    return instance;
}

// Brings in the instance of a level intro. The handled bit in the intro's state separates final
// outcomes from those worth repeating: it is set when the instance exists or can never be made,
// and left as it was when the object is not loaded or the pool is empty.
Instance* INSTANCE_IntroduceFromIntro(const IntroduceRequest& request) {
    LevelIntro* intro = request.intro;
    if (intro == nullptr) return nullptr;
    const uint32_t id = static_cast<uint32_t>(intro->uniqueId);
    // An instance with this id is already live, so the intro counts as handled. With force set a
    // second one with the same id is still made.
    if (INSTANCE_FindByIntroUniqueID(id) != nullptr) {
        intro->state |= kIntroStateHandled;
        if (!request.force) return nullptr;
    }
    const ObjectTrackerEntry* object = LoadedObject(intro);
    if (object == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    const uint32_t second = block != nullptr ? block->flags2 : 0;
    // Another try would not change a definition without models or one marked as never instanced,
    // so the intro is closed here.
    if (!HasFirstModel(object) || (second & kDefinitionNeverInstanced)) {
        intro->state |= kIntroStateHandled;
        return nullptr;
    }
    // Either the definition or the single intro can ask for the mini form.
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
    INSTANCE_InitFromObject(instance, object, 0, id, intro, intro->overrides.Get(), position, rotation);
    // Allocated after the init, whose reset would have dropped the pointers.
    instance->extra = NewExtraBlock(instance);
    instance->extra2 = NewExtraBlock(instance);
    instance->nameNumber = intro->nameNumber;
    instance->homeUnitId = request.unitID;
    instance->unitId = request.unitID;
    instance->scale = (intro->flags113 & kIntro113Scale) ? qel::Vector3(intro->scale[0], intro->scale[1], intro->scale[2])
                                                         : DefinitionScale(instance);
    if (intro->flags112 & kIntro112Flags3) instance->flags3 |= kInstanceFlag3Intro112Bit1;
    if (intro->flags113 & kIntro113Flags2High) instance->flags2 |= kInstanceFlag2Intro113Bit6;
    if (intro->flags113 & kIntro113KeepSaved) instance->flags2 |= kInstanceFlag2KeepSaved;
    if (intro->state & kIntroStateFlags2) instance->flags2 |= kInstanceFlag2Intro114Bit0;
    if (block != nullptr && (block->flags & kDefinitionFirstSwitchedOffBit)) instance->flags |= kInstanceFlagHidden;
    // The unit, scale and intro flags are set by now, so the class set-up can rely on them.
    INSTANCE_SetupClass(instance);
    // Follows the set-up so that a class set-up cannot switch the instance on again.
    if (intro->state & kIntroStateSwitchedOff) {
        instance->flags |= kInstanceFlagHidden;
        instance->flags2 |= kInstanceFlag2SwitchedOff;
    }
    INSTANCE_ApplyIntroOverrides(instance);
    // The data word is 1 here, while spawned instances get their own message with 0. Overrides are
    // already in place when the handler sees it, and watchers hear last.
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
