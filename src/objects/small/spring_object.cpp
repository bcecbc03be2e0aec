/*
 * Builds, pushes and steps the damped springs that swing chosen bones of a model. Init gives the
 * instance its state block and its spring set, which is filled from the object's data and from the
 * spring entries of the animation model. After that, the state function turns an impulse message
 * into velocity on one spring, and the per-frame call hands the frame time to the set, which does
 * the stepping. The set hangs on the instance from Init until Init runs again with the
 * tearing-down flag and deletes it.
 */
#include "objects/small/spring_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "instance/model/bone_motion.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/model/instance_model_set.h"
#include "instance/record/instance_pool.h"
#include "instance/model/terrain_height.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"

namespace {
namespace springfam {

constexpr uint32_t kNoAnimationFlag2 = 0x800u;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Null when the whole struct does not lie inside the object's data, so every field of a non-null
// result may be read.
const SpringObjectData* DataOf(const Instance* instance) {
    const auto* data = static_cast<const SpringObjectData*>(instance->objectData);
    return OBJDATA_Contains(instance, data, sizeof(SpringObjectData)) ? data : nullptr;
}

float Unit() { return static_cast<float>(qel::Rand()) / 32767.0f; }

// The animation model's spring entry for the bone (the first whose bone byte
// matches), read only as far as the entries lie in the object's data.
const SpringModelEntry* EntryFor(const Instance* instance, int32_t bone) {
    const ObjectModelSpringEntries* table = ObjectModel_GetSpringEntries(INSTANCE_GetAnimModelData(instance));
    if (table == nullptr) return nullptr;
    const SpringModelEntry* entries = OBJDATA_Ref(instance, table->entries, table->count);
    // Entries that do not fit the object's data come back null, which ends the loop before the
    // first read.
    for (uint32_t i = 0; entries != nullptr && i < table->count; ++i)
        if (entries[i].bone == bone) return &entries[i];
    return nullptr;
}

// An object without a definition block counts as animated.
bool Animated(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block == nullptr || !(block->flags2 & kNoAnimationFlag2);
}

}  // namespace springfam
}  // namespace

// Refills the set rather than adding to it, so the old springs are dropped first. Missing object
// data returns before the set is touched.
void SPRINGOBJ_CreateSpringSet(BoneSpringSet* set, Instance* instance) {
    using namespace springfam;
    if (set == nullptr || instance == nullptr) return;
    const SpringObjectData* data = DataOf(instance);
    if (data == nullptr) return;
    const int32_t bones = INSTANCE_GetBoneCount(instance);
    set->owner = instance;
    set->boneVectors.assign(static_cast<size_t>(bones > 0 ? bones : 0), qel::Vector4());
    set->weakRefs[0].Set(nullptr);
    set->weakRefs[1].Set(nullptr);
    set->familySprings.clear();
    set->familyDisabled = 0;
    if (data->enabled) {
        set->familyActive = true;
        const uint8_t modes[4] = {0, 0, 1, 0};
        std::memcpy(set->modes, modes, sizeof modes);
        set->listHeader[0] = 0;
        set->listHeader[1] = 10;
        std::memcpy(set->values, data->values, sizeof set->values);
        // Read as unsigned, so -1 becomes 65535, whose square still fits 32 bits; 300 gives 90000.
        const uint32_t first = static_cast<uint16_t>(data->values[0]);
        set->firstSquared = first * first;
        set->counter = 0;
    }
    // Definitions only as far as they lie in the object's data.
    const uint8_t* definitions = OBJDATA_Ref(instance, data->definitions, data->count, kSpringDefinitionSize);
    const uint32_t count = definitions != nullptr ? data->count : 0;
    // A count whose records run past the object's data disables the set; a count of zero does not.
    if (data->count != 0 && definitions == nullptr) set->familyDisabled = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* d = definitions + static_cast<size_t>(i) * kSpringDefinitionSize;
        BoneSpringSet::FamilySpring spring;
        int16_t bone;
        std::memcpy(&bone, d + kSpringDefinitionBone, sizeof bone);
        std::memcpy(&spring.impulseScale, d + kSpringDefinitionImpulseScale, sizeof spring.impulseScale);
        const auto* params = reinterpret_cast<const SwayBoneParams*>(d);
        spring.frequency = params->frequency;
        spring.damping = params->damping;
        spring.gustRate = params->gustRate;
        spring.gustStrength = params->gustStrength;
        // The spring keeps an address inside the object's data, not a copy, so that data must
        // outlive the set.
        spring.definition = d;
        spring.bone = bone;
        // A bone outside the model, or one the model has no spring entry
        // for, disables the whole set.
        const SpringModelEntry* entry = bone >= 0 && bone < bones ? EntryFor(instance, bone) : nullptr;
        spring.source = entry;
        if (entry == nullptr) {
            // The spring is still added below with its rest values unset, which keeps one spring
            // per definition in the same order.
            set->familyDisabled = 1;
        } else {
            // The offset is turned by the bone's matrix and the base is added afterwards,
            // unturned. With an identity matrix, offset (0, 0, 10) and base (100, 0, 0) rest at
            // (100, 0, 10).
            const qel::Vector3 local(entry->offset[0] * kSpringGlobalScale, entry->offset[1] * kSpringGlobalScale,
                                     entry->offset[2] * kSpringGlobalScale);
            qel::Vector3 placed = local;
            if (instance->boneMatrices != nullptr) qel::Matrix4TransformPoint(placed, instance->boneMatrices[bone], local);
            spring.rest = qel::Vector3(placed.x + entry->base[0], placed.y + entry->base[1], placed.z + entry->base[2]);
            spring.restOffset = local;
            spring.restBase = qel::Vector3(entry->base[0], entry->base[1], entry->base[2]);
            // A mass of 2 gives 0.25. A mass of zero or less gives 0 instead of a division by
            // zero.
            for (int k = 0; k < 2; ++k) spring.inverseMass[k] = entry->mass[k] > 0.0f ? 1.0f / (2.0f * entry->mass[k]) : 0.0f;
            spring.axisWeights = qel::Vector3(entry->axisWeights[0], entry->axisWeights[1], entry->axisWeights[2]);
        }
        BoneSpring_RandomGustDirection(spring.phase);
        spring.timers[0] = Unit();
        spring.timers[1] = Unit();
        // Needs the rest point from above. Ground at 120 under a rest height of 118.5 marks the
        // spring grounded; a place without terrain does not.
        const int32_t ground = TERRAIN_GetHighestHeightAt(nullptr, spring.rest);
        spring.grounded = ground != kTerrainNoHeight && static_cast<float>(ground) >= spring.rest.z ? 1 : 0;
        set->familySprings.push_back(spring);
    }
    InstanceModelSet::SetBoneVectorsMasked(instance->modelSet, set->boneVectors.data(),
                                           static_cast<int32_t>(set->boneVectors.size()), 15);
    set->familyGroup = data->group;
    // The instance's override replaces the object's group even when its byte is 0.
    if (instance->overrides != nullptr) set->familyGroup = static_cast<const uint8_t*>(instance->overrides)[4];
}

// Pushes the first spring on the bone and stops there; a bone without a spring changes nothing.
// The vertical part is dropped: impulse (10, 4, 7) with weights (1, 0.5, 1) and scale 2 becomes
// (20, 4, 0) before the turn.
void SPRINGOBJ_ApplyImpulse(BoneSpringSet* set, const qel::Vector3& impulse, int32_t bone) {
    if (set == nullptr || set->owner == nullptr) return;
    for (BoneSpringSet::FamilySpring& spring : set->familySprings) {
        if (spring.bone != bone) continue;
        qel::Vector3 push(impulse.x * spring.axisWeights.x * spring.impulseScale,
                          impulse.y * spring.axisWeights.y * spring.impulseScale, 0.0f);
        // Into the spring's frame: the owner's turn.
        qel::Matrix4 turn;
        qel::Matrix4BuildRotationZYX(turn, set->owner->rotation);
        qel::Vector3 turned;
        qel::Matrix4TransformVector(turned, turn, push);
        spring.velocity = spring.velocity + turned;
        return;
    }
}

void SPRINGOBJ_Init(Instance* instance, GameTracker*) {
    using namespace springfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        // The spring set goes with the family data (the setup frees the latter).
        delete static_cast<BoneSpringSet*>(instance->boneSprings);
        // Cleared so that a second teardown deletes null, which does nothing.
        instance->boneSprings = nullptr;
        return;
    }
    // Family data already in place means the setup has run, and a second call must not replace it.
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ObjState), qel::kMemTagMisc);
    if (block == nullptr) return;
    std::memset(block, 0, sizeof(ObjState));
    auto* state = ::new (block) ObjState{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = state;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    if (const auto* intro = static_cast<const LevelIntro*>(instance->intro)) {
        instance->position = qel::Vector3(intro->position[0], intro->position[1], intro->position[2]);
        instance->rotation = qel::Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2]);
        // Matching the two keeps the jump to the intro's place from looking like a frame of
        // motion.
        instance->lastPosition = instance->position;
    }
    if (instance->boneSprings == nullptr) {
        auto* set = new BoneSpringSet(instance);
        instance->boneSprings = set;
        SPRINGOBJ_CreateSpringSet(set, instance);
    }
    // Entered last, so the state function finds the family data and the springs in place.
    ObjState::ChangeState(instance, &SPRINGOBJ_StateFunction, 0);
}

void SPRINGOBJ_Process(Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilySpringObject)) return;
    if (auto* set = static_cast<BoneSpringSet*>(instance->boneSprings)) set->UpdateFamily(gGT.frameTime);
}

// Handled messages answer 0, and unknown ones go on to the flag handler. The spring impulse's data
// word is the address of the sender's record, read during this call.
uintptr_t SPRINGOBJ_StateFunction(Instance* instance, ObjStateMessage* message) {
    using namespace springfam;
    if (instance == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case 11:
    case 16:
    case 17: return OBJSTATE_HandleSharedMessages(instance, message);
    case 22:
    // An object without animation answers these two with 0 instead of passing them to the shared
    // handler.
    case 25: return Animated(instance) ? OBJSTATE_HandleSharedMessages(instance, message) : 0;
    case kMsgSpringImpulse: {
        const auto* hit = reinterpret_cast<const SpringImpulseMessage*>(message->data);
        if (hit != nullptr)
            SPRINGOBJ_ApplyImpulse(static_cast<BoneSpringSet*>(instance->boneSprings),
                                   qel::Vector3(hit->impulse[0], hit->impulse[1], hit->impulse[2]), hit->bone);
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}
