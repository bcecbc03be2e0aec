// The animated prop (family 37) and the timed fade object (family 59).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/math/vector.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/small/small_families.h"
#include "objects/family/state_object.h"
#include "render/backend/model.h"

namespace {
namespace propfam {

// The ids from here down to 21 are those this file handles or posts itself. Message 35 carries
// back what query 23 saved, so the two layouts must stay in step.
constexpr int32_t kMsgRestore = 35;
constexpr int32_t kMsgFreeze = 47;
constexpr int32_t kMsgUnfreeze = 49;
constexpr int32_t kMsgDamage = 285;
constexpr int32_t kMsgAnimEnded = 21;
constexpr uint32_t kInstanceFrozen = 0x80000000u;
constexpr uint32_t kNoAnimationFlag2 = 0x800u;
constexpr uint8_t kPlayTypeKills = 3;
constexpr uint32_t kFadeRestoredClears = 0x8000000u;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// An object without a definition block counts as animated. Only a block with the 0x800 bit set
// turns the animation paths off.
bool Animated(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    return block == nullptr || !(block->flags2 & kNoAnimationFlag2);
}

// Gives the instance a zeroed record of its family, or returns null and leaves the instance
// untouched when the allocation fails.
template <class Record>
Record* Make(Instance* instance) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(Record), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof(Record));
    auto* record = ::new (block) Record{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = record;
    // Get refuses a record without the state mark, so a record stored without this line would be
    // invisible to every handler below.
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    return record;
}

// The cast is unchecked: the family test is what ties the record's type to the instance, so
// `Record` must be the type that this family's init made.
template <class Record>
Record* Get(const Instance* instance, int16_t family) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, family) || !(instance->familyMarks & kFamilyMarkState))
        return nullptr;
    return static_cast<Record*>(instance->familyData);
}

// Checks that the whole struct lies within the object's data before any field is read. Callers
// must expect null and treat the prop as having no settings.
const PropObjectData* PropData(const Instance* instance) {
    const auto* data = static_cast<const PropObjectData*>(instance->objectData);
    return OBJDATA_Contains(instance, data, sizeof(PropObjectData)) ? data : nullptr;
}

const FadeObjectData* FadeData(const Instance* instance) {
    const auto* data = static_cast<const FadeObjectData*>(instance->objectData);
    return OBJDATA_Contains(instance, data, sizeof(FadeObjectData)) ? data : nullptr;
}

// The kind row `kind` when it lies inside the object's rows; null otherwise.
const FadeKindRow* KindRow(const Instance* instance, int32_t kind) {
    const FadeObjectData* data = FadeData(instance);
    // The sign test comes first because the cast would turn a negative kind into a huge unsigned
    // number. With 3 rows, kinds 0 to 2 pass, while 3 and -1 give null.
    if (data == nullptr || kind < 0 || static_cast<uint32_t>(kind) >= data->kindCount) return nullptr;
    const FadeKindRow* rows = OBJDATA_Ref(instance, data->kinds, data->kindCount);
    return rows != nullptr ? rows + kind : nullptr;
}

// A save block of `bytes` in the scratch ring, as query 23 answers it.
uintptr_t SaveBlock(const void* bytes, int32_t size) {
    // Callers pass the address of a local or of a record field, so the bytes are copied and the
    // answer never points at the caller's storage. The result lives in the scratch ring and must
    // not be kept.
    auto* copy = qel::ScratchRing_Alloc(static_cast<size_t>(size));
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    auto* answer = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    answer->size = size;
    answer->data = static_cast<const uint8_t*>(copy);
    return reinterpret_cast<uintptr_t>(answer);
}

// Returns the payload only when it holds at least `size` bytes. A longer block is accepted and its
// tail ignored; a shorter one or a null makes the restore do nothing.
const uint8_t* Saved(uintptr_t data, int32_t size) {
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(data);
    if (saved == nullptr || saved->data == nullptr || saved->size < size) return nullptr;
    return saved->data;
}

// Shared by all fade objects: raised through GIBCHUNK_AddEvent and lowered when an instance marked
// as lead chunk is torn down.
int32_t g_countedFadeObjects = 0;

// The prop's save block (query 23): flags, section 0's animation, its frame
// and its play state.
struct PropSaveBlock {
    uint32_t flags;
    // 0xFFFF stands for no animation saved, and a restore then leaves the current one alone.
    uint16_t animation;
    uint16_t frame;
    uint32_t playState;   // 0 held, 2 restarting, else 1
};
// The fields take 4 + 2 + 2 + 4 bytes with no padding. The block is copied as raw bytes both ways,
// so a change of layout would change what a saved block means.
static_assert(sizeof(PropSaveBlock) == 12);

}  // namespace propfam
}  // namespace

// ---- animated prop ---------------------------------------------------------------

void PROP_Init(Instance* instance, GameTracker*) {
    using namespace propfam;
    if (instance == nullptr) return;
    // Init is also entered for an instance being torn down, so this test must come before anything
    // that would build a record.
    if (TearingDown(instance)) {
        // The per-model collision words the engagement family clears too.
        instance->collisionWords[0] = instance->collisionWords[1] = 0;
        return;
    }
    // An instance that already has family data keeps it. Going on would replace the pointer to its
    // record.
    if (instance->familyData != nullptr) return;
    const PropObjectData* data = PropData(instance);
    const bool animated = Animated(instance);
    if (animated && data != nullptr) {
        INSTANCE_InitAnimTracks(instance, 1);
        const int32_t segments = instance->model != nullptr ? instance->model->segmentCount : 1;
        // Frames are inclusive from 0: a model of 5 segments gives 0 to 4, and one with no
        // segments, or no model, gives 0 to 0.
        INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, std::max(segments - 1, 0));
        INSTANCE_PlayObjectAnim(instance, 0);
        if (instance->anim != nullptr && instance->anim->processorCount > 0)
            instance->anim->processors[0].ResetCurrentTrackCache();
        INSTANCE_ApplyAnimPlayType(instance, data->playType);
        // When no start animation is set, animation 0 from above stays on the track.
        if (data->startAnim != kObjectAnimNone) INSTANCE_PlayObjectAnim(instance, data->startAnim);
    }
    PropRecord* record = Make<PropRecord>(instance);
    // Without a record, Get returns null, so the process and state functions leave the prop alone,
    // though its animation was already started.
    if (record == nullptr) return;
    record->flags = kObjStateFlagsAtBirth;
    // The record has to be attached before the state is entered, because PROP_StateFunction looks
    // it up for every message.
    ObjState::ChangeState(instance, &PROP_StateFunction, 0);
    // -1 means that no hit has been noted yet; query 246 compares this with the current frame
    // counter.
    record->noteTick = -1;
    record->noteCode[0] = record->noteCode[1] = -1;
    if (animated) INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
}

// Advances the animation, then reacts to its end: it posts message 21 and either kills the prop or
// starts the waiting end row.
void PROP_Process(Instance* instance) {
    using namespace propfam;
    PropRecord* record = Get<PropRecord>(instance, kFamilyAnimatedProp);
    const PropObjectData* data = record != nullptr ? PropData(instance) : nullptr;
    if (data == nullptr || !Animated(instance) || instance->anim == nullptr) return;
    // Freezing stops only the advance. An end already flagged is still handled below.
    if (!(record->flags & kObjStateFrozen)) INSTANCE_UpdateAnimation(instance);
    if (!(record->flags & kObjStateAnimEnded)) return;
    INSTANCE_PostMessage(instance, kMsgAnimEnded, 0);
    // The kill comes before the end row, so a prop of this play type does not go on to its end
    // row.
    if (data->playType == kPlayTypeKills) {
        INSTANCE_Kill(instance);
        return;
    }
    if ((record->pending & kPropPendingRow) && data->endRow != kObjectAnimNone) {
        // The bit is used up here, so the end row plays once for each configured play and does not
        // start itself again when it finishes.
        record->pending &= static_cast<uint8_t>(~kPropPendingRow);
        INSTANCE_PlayObjectAnimRow(instance, data->endRow, 0.0f, 0.0f, kAnimPlayModeRestart);
        // Cleared so that the flag can report the end of the row just started instead of the
        // previous one.
        record->flags &= ~kObjStateAnimEnded;
    }
}

uintptr_t PROP_StateFunction(Instance* instance, ObjStateMessage* message) {
    using namespace propfam;
    PropRecord* record = Get<PropRecord>(instance, kFamilyAnimatedProp);
    // With no record or no message, the message pointer itself is the answer, not 0.
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const bool animated = Animated(instance);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case 11:
    case 16:
    case 17: return OBJSTATE_HandleSharedMessages(instance, message);
    case 22:
    // These two go to the shared handler only for animated props; the others answer 0.
    case 25: return animated ? OBJSTATE_HandleSharedMessages(instance, message) : 0;
    case kMsgRestore: {
        const uint8_t* saved = Saved(message->data, sizeof(PropSaveBlock));
        if (saved == nullptr) return 0;
        PropSaveBlock block;
        std::memcpy(&block, saved, sizeof block);
        // The saved flags replace the whole word, including the frozen and ended bits. Query 23
        // has already taken bit 0x400 out of them.
        record->flags = block.flags;
        if (animated && instance->anim != nullptr && block.animation != 0xFFFF) {
            // Puts the row back at its saved frame: a block of animation 3, frame 12, play state 0
            // holds row 3 at frame 12. Any state other than 0 or 2 runs.
            INSTANCE_PlayObjectAnimRow(instance, block.animation, 0.0f, static_cast<float>(block.frame),
                                       block.playState == 0   ? kAnimPlayModeHold
                                       : block.playState == 2 ? kAnimPlayModeRestart
                                                              : kAnimPlayModeRun);
        }
        return 0;
    }
    case kMsgFreeze:
        // Frozen is kept in two places: the record's flag stops PROP_Process from advancing the
        // animation, and the instance carries its own bit. Messages 47 and 49 must change both
        // together.
        record->flags |= kObjStateFrozen;
        instance->flags |= kInstanceFrozen;
        return 0;
    case kMsgUnfreeze:
        record->flags &= ~kObjStateFrozen;
        instance->flags &= ~kInstanceFrozen;
        return 0;
    case kMsgFacePoint: {
        const auto* point = reinterpret_cast<const qel::Vector3*>(message->data);
        if (point == nullptr) return 0;
        // Only the horizontal offset counts. A point straight along +y gives yaw 0, and one along
        // +x gives atan2(-1, 0), a yaw of -90 degrees. Pitch and roll are reset to 0.
        const float dx = point->x - instance->position.x, dy = point->y - instance->position.y;
        // A point directly above, below or at the prop has no heading, so the rotation is kept.
        if (dx == 0.0f && dy == 0.0f) return 0;
        // Yaw 0 faces +y: the same convention as the steered object.
        instance->rotation = qel::Vector3(0.0f, 0.0f, std::atan2(-dx, dy));
        return 0;
    }
    // The hit is only noted here, for queries 246, 247 and 249 to report; this handler takes no
    // hit points away.
    case kMsgDamage: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(message->data);
        if (damage == nullptr) return 0;
        record->noteTick = gGT.gameplayFrameCounter;
        record->noteType = damage->value;
        record->noteCode[1] = damage->bytes[0];
        return 0;
    }
    case kMsgPropPlayConfigured: {
        const PropObjectData* data = PropData(instance);
        // Each of these cases ignores the request: no animation, no readable data or no configured
        // row.
        if (!animated || data == nullptr || data->configuredRow == kObjectAnimNone) return 0;
        INSTANCE_PlayObjectAnimRow(instance, data->configuredRow, 0.0f, 0.0f, kAnimPlayModeRestart);
        if (data->endRow != kObjectAnimNone) {
            record->pending |= kPropPendingRow;
            // An end flag left from an earlier animation would make the next PROP_Process start
            // the end row at once, cutting off the row just begun.
            record->flags &= ~kObjStateAnimEnded;
        }
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t PROP_Query(Instance* instance, int32_t query) {
    using namespace propfam;
    const PropRecord* record = Get<PropRecord>(instance, kFamilyAnimatedProp);
    switch (query) {
    case 1: return 32;
    case 23: {
        if (record == nullptr) break;
        // Starts from the values for a prop with nothing to save about its animation: none, frame
        // 0, running. Bit 0x400 is masked out, so a restore brings it back clear.
        PropSaveBlock block{record->flags & ~0x400u, 0xFFFF, 0, 1};
        if (Animated(instance) && instance->anim != nullptr && instance->anim->processorCount > 0) {
            // Keeping the low 16 bits turns an animation of -1 into 0xFFFF, the same mark that the
            // restore skips.
            block.animation = static_cast<uint16_t>(INSTANCE_GetCurrentAnim(instance, 0) & 0xFFFF);
            // A negative frame is saved as 0, since it would wrap to a large number in the
            // unsigned field.
            block.frame = static_cast<uint16_t>(std::max(INSTANCE_GetAnimFrame(instance, 0), 0));
            const AnimSection* section = OBJANIM_FirstSection(instance);
            const uint16_t play = section != nullptr ? section->playFlags : 0;
            // Hold is tested first, so a section with both bits set is saved as held. Without a
            // section, the state is 1.
            block.playState = (play & kAnimSectionHold) ? 0 : (play & kAnimSectionRestart) ? 2 : 1;
        }
        return SaveBlock(&block, sizeof block);
    }
    case 95: return 1;
    case 98: return 0;
    // True only during the frame in which the damage message arrived; it needs no reset because
    // the counter moves on.
    case 246: return record != nullptr && record->noteTick == gGT.gameplayFrameCounter ? 1 : 0;
    case 247: return record != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(record->noteType)) : 0;
    case 248:
    case 249:
        // Query 248 reads code 0 and query 249 code 1. The signed cast in between keeps a -1 as
        // all ones at pointer width.
        return record != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(record->noteCode[query - 248])) : 0;
    default: break;
    }
    return STATEOBJ_Query(instance, query);
}

// ---- timed fade object -------------------------------------------------------------

int32_t FADEOBJ_CountedLive() { return propfam::g_countedFadeObjects; }
void GIBCHUNK_AddEvent() { ++propfam::g_countedFadeObjects; }
void GIBCHUNK_ResetEvents() { propfam::g_countedFadeObjects = 0; }

// The result points into the fade object's own record, so it is valid only as long as that record.
// Instances of other families give null.
GibChunkFamily* GIBCHUNK_Get(Instance* instance) {
    FadeObjectRecord* record = propfam::Get<FadeObjectRecord>(instance, kFamilyFadeObject);
    return record != nullptr ? &record->chunk : nullptr;
}

// Finds the chunk table from the loaded object alone, with no instance needed, and returns it only
// when the table and all its entries lie inside the object's data and are aligned.
const GibChunkObjectData* GIBCHUNK_Table(const ObjectTrackerEntry* object) {
    if (object == nullptr || object->objectData == nullptr || object->dataSize < sizeof(ObjectDefinition)) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(object->objectData);
    const auto inside = [&](uint32_t offset, uint64_t bytes) {
        if (offset == 0) return false;
        const uintptr_t at = qel::ArenaBase() + offset;
        // Compares by subtraction so that a large size cannot wrap: with 100 bytes of data, an
        // offset of 90 leaves 10, and a request for 20 fails. An offset of 0 means no reference.
        return at >= base && at - base <= object->dataSize && object->dataSize - (at - base) >= bytes;
    };
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const uint32_t at = def->familyData.Offset();
    if (!inside(at, sizeof(GibChunkObjectData)) || at % alignof(GibChunkObjectData) != 0) return nullptr;
    const auto* table = reinterpret_cast<const GibChunkObjectData*>(qel::ArenaBase() + at);
    if (table->chunkCount < 0) return nullptr;
    // An empty table is valid without a chunk list. The size is multiplied in 64 bits, so a large
    // count cannot wrap to a small one and pass.
    if (table->chunkCount > 0 &&
        (!inside(table->chunks.Offset(), uint64_t{sizeof(GibChunkEntry)} * static_cast<uint32_t>(table->chunkCount)) ||
         table->chunks.Offset() % alignof(GibChunkEntry) != 0))
        return nullptr;
    return table;
}

void FADEOBJ_Init(Instance* instance, GameTracker*) {
    using namespace propfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        // The setup gives the record back; only the gib budget is ours.
        const FadeObjectRecord* record = Get<FadeObjectRecord>(instance, kFamilyFadeObject);
        // Only lead chunks give back their place in the count. The test above 0 matters because
        // GIBCHUNK_ResetEvents can zero the count while lead chunks still live, and it must not go
        // negative.
        if (record != nullptr && record->chunk.leadChunk && g_countedFadeObjects > 0) --g_countedFadeObjects;
        return;
    }
    if (instance->familyData != nullptr) return;
    FadeObjectRecord* record = Make<FadeObjectRecord>(instance);
    if (record == nullptr) return;
    record->flags = kFadeObjectFlags;
    // Its time runs from its birth: a start of 0 would end at once any fade
    // object born later than its duration into the game.
    record->startTime = gGT.gameTimeMs;
    // 1 is the unfaded end of the range; PROCESS lowers it towards 0 as the time runs out.
    record->value = 1.0f;
    ObjState::ChangeState(instance, &FADEOBJ_StateFunction, 0);
}

void FADEOBJ_Process(Instance* instance) {
    using namespace propfam;
    FadeObjectRecord* record = Get<FadeObjectRecord>(instance, kFamilyFadeObject);
    const FadeObjectData* data = record != nullptr ? FadeData(instance) : nullptr;
    // A killed instance is left alone, so its end is not handled a second time.
    if (data == nullptr || (instance->flags & kInstanceFlagKilled)) return;
    if (record->restored) instance->flags &= ~kFadeRestoredClears;
    // The upper limit keeps the milliseconds within an int32: 2.0e6 seconds is 2,000,000,000,
    // below 2,147,483,647. An infinite or NaN duration counts as 0.
    const float seconds = std::isfinite(data->duration) ? std::clamp(data->duration, 0.0f, 2.0e6f) : 0.0f;
    const int32_t duration = static_cast<int32_t>(seconds * 1000.0f);
    const uint32_t end = record->startTime + static_cast<uint32_t>(duration);
    // The difference is taken unsigned and then read as signed, so it survives the clock wrapping:
    // a start of 4294967000 with duration 1000 ends at 704, and at time 4294967200 there are 800
    // ms left.
    const int32_t left = static_cast<int32_t>(end - gGT.gameTimeMs);
    if (left <= 0) {
        // The kind decides the end: a row with the keep flag loses only its physics, while other
        // rows, or a kind without a row, kill the instance.
        const FadeKindRow* row = KindRow(instance, record->kind);
        if (row != nullptr && (row->flags & kFadeKindKeepsInstance))
            INSTANCE_DestroyPhysics(instance);
        else
            INSTANCE_Kill(instance);
        return;
    }
    // The share of time left, passed on as model parameter 0: 500 ms left of 2000 gives 0.25.
    // Expired objects have returned above, so neither number is 0 here.
    record->value = static_cast<float>(left) / static_cast<float>(duration);
    INSTANCE_SetModelParam(instance, 0, qel::Vector4(record->value, 0.0f, 0.0f, 0.0f));
    INSTANCE_UpdateAnimation(instance);
}

uintptr_t FADEOBJ_StateFunction(Instance* instance, ObjStateMessage* message) {
    using namespace propfam;
    FadeObjectRecord* record = Get<FadeObjectRecord>(instance, kFamilyFadeObject);
    if (record == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case kMsgRestore: {
        const uint8_t* saved = Saved(message->data, 4);
        if (saved == nullptr) return 0;
        int32_t kind = 0;
        std::memcpy(&kind, saved, sizeof kind);
        // Set before the kind is checked, so even a block with an unusable kind counts as restored
        // and PROCESS clears the 0x8000000 instance flag from then on.
        record->restored = 1;
        // A kind past the object's rows selects nothing and keeps the old one.
        if (const FadeKindRow* row = KindRow(instance, kind)) {
            // Kind and model change together, so the end rule and query 217 read the same row that
            // the model came from.
            record->kind = kind;
            INSTANCE_SetModel(instance, row->model);
        }
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t FADEOBJ_Query(Instance* instance, int32_t query) {
    using namespace propfam;
    const FadeObjectRecord* record = Get<FadeObjectRecord>(instance, kFamilyFadeObject);
    // Only the kind is saved. The start time is not, so a restored object counts its fade from the
    // time set when it was born.
    if (record != nullptr && query == 23) return SaveBlock(&record->kind, 4);
    if (record != nullptr && query == 217) {
        const FadeKindRow* row = KindRow(instance, record->kind);
        // A kind with no valid row answers 0, which looks the same as a row whose value is 0.
        return row != nullptr ? row->value : 0;
    }
    return STATEOBJ_Query(instance, query);
}
