// An uber object in a save stream: the composite's part, each section's part
// and the link blocks of its joints. The stream has no tags: Load reads
// exactly what Save wrote, in the same order, and checks every count and
// index against what it names before using it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/objects/object_definition.h"
#include "data/save/save_game.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/body_transform.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/joint.h"

namespace {

constexpr uint32_t kClassFlagNoTrackSave = 0x800;
constexpr uint32_t kInstanceFlagHiddenA = 0x200;
constexpr uint32_t kInstanceFlag2HiddenB = 0x200000;
constexpr uint32_t kInstanceFlagPlayAnimPending = 0x4;
constexpr uint32_t kInstanceFlagNoChildCarry = 0x80000;
// In an animation field this value means there is nothing to play, and in a joint link's first
// field it ends the entry early.
constexpr uint16_t kNoRecord = 0xFFFF;
constexpr uint32_t kInstanceFlagsOfItsLife = kInstanceFlagPostBirth | kInstanceFlagSetupDone | kInstanceFlagMini;
// Collision switches cover at most this many primitives.
constexpr int32_t kSavedPrimitives = 256;

bool WriteVector(SaveSizedWriter& w, const qel::Vector3& v) {
    return w.WriteF32(v.x) && w.WriteF32(v.y) && w.WriteF32(v.z) && w.WriteF32(v.w);
}
bool ReadVector(SaveSizedReader& r, qel::Vector3* v) {
    return r.ReadF32(&v->x) && r.ReadF32(&v->y) && r.ReadF32(&v->z) && r.ReadF32(&v->w);
}
// The bits pass through unchanged, so -1 is stored as 0xFFFFFFFF and ReadI32 gives back -1.
bool WriteI32(SaveSizedWriter& w, int32_t v) { return w.WriteU32(static_cast<uint32_t>(v)); }
bool ReadI32(SaveSizedReader& r, int32_t* v) {
    uint32_t bits = 0;
    if (!r.ReadU32(&bits)) return false;
    *v = static_cast<int32_t>(bits);
    return true;
}

// A saved position lies in the world: finite, and not beyond any level.
constexpr float kSavedPlacementRange = 1.0e7f;
// A NaN fails every <= test, so the three range tests reject it along with the infinities. The w
// part only has to be finite, because ReadSaved sets it to zero once the origin is added.
bool SavedPlacement(const qel::Vector3& v) {
    return std::fabs(v.x) <= kSavedPlacementRange && std::fabs(v.y) <= kSavedPlacementRange &&
           std::fabs(v.z) <= kSavedPlacementRange && std::isfinite(v.w);
}
// A saved orientation is a rotation: finite, of about unit length.
bool SavedRotation(const float q[4]) {
    // This is the squared length, so the bounds 0.5 and 2.0 let through lengths from about 0.71 to
    // 1.41. That leaves ample room for rounding but refuses an all-zero quaternion.
    const float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    return std::isfinite(length) && length > 0.5f && length < 2.0f;
}

// Save and ReadSaved both pick the stream layout by this result: with a body, a quaternion and a
// sleep byte follow the offset; without one, a rotation vector does.
Body* BodyOf(const Instance* instance) {
    return instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
}

// The primitives the switches cover: none without a list, else the first 256.
int32_t SavedPrimitiveCount(Instance* instance, InstanceModelState** list) {
    *list = INSTANCE_GetModelRecord(instance);
    // -1 and 0 are different answers. -1 means no switch block is in the stream at all, while a
    // list of 0 primitives still has a word count and one empty word.
    if (*list == nullptr || (*list)->primitives == nullptr) return -1;
    return (*list)->primitiveCount < kSavedPrimitives ? (*list)->primitiveCount : kSavedPrimitives;
}

// Null covers a missing instance, one without an animation component and one with no processors,
// so callers need a single test.
AnimSection* TrackZero(Instance* instance) {
    if (instance == nullptr || instance->anim == nullptr || instance->anim->processorCount <= 0) return nullptr;
    return instance->anim->processors[0].GetSection(0);
}


// A table index as a 16-bit link field (0xFFFF: none or not in the table).
template <typename T>
uint16_t LinkField(const T* first, uint32_t count, const void* record) {
    // Only an index below 0xFFFF comes through the cast as itself, since 0xFFFF is taken for
    // "none".
    const int32_t i = UberTableIndex(first, count, record);
    return i < 0 ? kNoRecord : static_cast<uint16_t>(i);
}

}  // namespace

// --- sections ---------------------------------------------------------------

bool UberObjectSection::Save(SaveSizedWriter& w) {
    // Three things about the live instance decide which fields are written: whether it has a body,
    // whether its class flag suppresses the animation track, and whether it has a primitive list.
    // The stream records none of these choices, so the instance must answer them the same way at
    // load time. A failed write returns at once and leaves the earlier fields in the stream.
    if (instance == nullptr || record == nullptr) return false;
    if (Body* body = BodyOf(instance)) {
        const qel::Quat& q = body->GetOrientation();
        // The position is stored relative to the section's origin, and ReadSaved adds the origin
        // the section has at load time. A section 3 units from its origin therefore returns 3
        // units from wherever that origin then is.
        if (!WriteVector(w, body->GetPosition() - origin) || !w.WriteF32(q.x) || !w.WriteF32(q.y) ||
            !w.WriteF32(q.z) || !w.WriteF32(q.w) || !w.WriteU8(body->IsAsleep() ? 1 : 0))
            return false;
    } else if (!WriteVector(w, instance->position - origin) || !WriteVector(w, instance->rotation)) {
        return false;
    }
    if (!w.WriteU32(instance->flags) || !w.WriteU32(instance->flags2) || !w.WriteU32(instance->flags3)) return false;
    if (!(INSTANCE_GetObjectClassFlags(instance) & kClassFlagNoTrackSave)) {
        const uint16_t anim = static_cast<uint16_t>(INSTANCE_GetCurrentAnim(instance, 0) & 0xFFFF);
        const int32_t frame = INSTANCE_GetAnimFrame(instance, 0);
        // Mode 1 stands when there is no track or neither flag is set. Hold is tested first, so a
        // track with both flags is saved as 0 and not as 2. ReadSaved passes the number straight
        // to the play calls and refuses anything above 2.
        uint32_t mode = 1;
        if (AnimSection* track = TrackZero(instance)) {
            if (track->playFlags & kAnimSectionHold)
                mode = 0;
            else if (track->playFlags & kAnimSectionRestart)
                mode = 2;
        }
        // The frame field is unsigned, so a negative frame is raised to 0; a plain cast would turn
        // -1 into 65535.
        if (!w.WriteU16(anim) || !w.WriteU16(static_cast<uint16_t>(frame < 0 ? 0 : frame)) || !w.WriteU32(mode))
            return false;
    }
    // The transition is a pointer into the record's table and means nothing in another run, so its
    // index is stored, with -1 for none.
    if (!WriteI32(w, state) || !w.WriteF32(timeInState) || !w.WriteU32(sectionFlags) ||
        !WriteI32(w, TransitionIndex(transition)) || !w.WriteU32(waitFlags))
        return false;
    // The timer travels as its raw bit pattern in an integer field. ReadSaved copies the bits back
    // into a float and only then tests that the value is finite.
    uint32_t timerBits = 0;
    std::memcpy(&timerBits, &timer, sizeof timerBits);
    if (!w.WriteU32(timerBits) || !w.WriteU32(flags) || !w.WriteU32(armingFlags) || !w.WriteU32(instance->hiddenParts) ||
        !w.WriteU8(static_cast<uint8_t>(instance->modelIndex)) || !w.WriteU8(markupDisabled) || !w.WriteU8(markupBit))
        return false;
    InstanceModelState* list = nullptr;
    const int32_t count = SavedPrimitiveCount(instance, &list);
    if (count < 0) return true;
    // The division always gets one word added: 0 to 31 primitives take 1 word, 32 take 2, 40 take
    // 2 and 256 take 9. An exact multiple of 32 thus ends in an empty word. ReadSaved computes the
    // same formula and refuses any other count.
    const uint32_t words = static_cast<uint32_t>(count) / 32u + 1u;
    if (!w.WriteU32(words)) return false;
    for (uint32_t k = 0; k < words; ++k) {
        uint32_t bits = 0;
        for (int32_t b = 0; b < 32; ++b) {
            const int32_t i = static_cast<int32_t>(k) * 32 + b;
            // Primitive 40 lands in word 1, bit 8. Bits at or past the count stay zero, which
            // ReadSaved insists on.
            if (i < count && list->primitives[i].disabled) bits |= 1u << b;
        }
        if (!w.WriteU32(bits)) return false;
    }
    return true;
}

bool UberObjectSection::Load(SaveSizedReader& r) {
    // The first pass runs on a copy of the reader, so a refusal changes neither the section nor
    // the position of r. Only the failure reason is carried back to the caller.
    SaveSizedReader check = r;
    if (!ReadSaved(check, false)) {
        r.failure = check.failure;
        return false;
    }
    return ReadSaved(r, true);
}

// One routine serves both passes, so the check and the real load cannot drift apart in what they
// read. With apply false it consumes exactly the same bytes and leaves the section alone. Every
// read and every test comes before the first change; a new field has to keep to that split.
bool UberObjectSection::ReadSaved(SaveSizedReader& r, bool apply) {
    if (instance == nullptr || record == nullptr) return r.Refuse("the section has no instance");
    Body* body = BodyOf(instance);
    qel::Vector3 offset, rotation;
    float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t asleep = 0;
    if (!ReadVector(r, &offset)) return false;
    if (!SavedPlacement(offset)) return r.Refuse("a section offset out of range");
    if (body != nullptr) {
        if (!r.ReadF32(&q[0]) || !r.ReadF32(&q[1]) || !r.ReadF32(&q[2]) || !r.ReadF32(&q[3]) || !r.ReadU8(&asleep))
            return false;
        if (!SavedRotation(q)) return r.Refuse("a body orientation that is no rotation");
        if (asleep > 1) return r.Refuse("a sleep flag out of range");
    } else {
        if (!ReadVector(r, &rotation)) return false;
        if (!std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z) ||
            !std::isfinite(rotation.w))
            return r.Refuse("a rotation out of range");
    }
    uint32_t f1 = 0, f2 = 0, f3 = 0;
    if (!r.ReadU32(&f1) || !r.ReadU32(&f2) || !r.ReadU32(&f3)) return false;
    // The same class test as in Save decides whether the three animation fields are present; a
    // different answer here would shift every later field.
    const bool tracked = !(INSTANCE_GetObjectClassFlags(instance) & kClassFlagNoTrackSave);
    uint16_t anim = kNoRecord, frame = 0;
    uint32_t mode = 0;
    if (tracked) {
        if (!r.ReadU16(&anim) || !r.ReadU16(&frame) || !r.ReadU32(&mode)) return false;
        // An animation the object's rows do not hold plays nothing.
        if (mode > 2) return r.Refuse("an animation play mode out of range");
    }
    int32_t savedState = 0, transitionIndex = 0;
    float time = 0.0f;
    uint32_t savedFlags = 0, wait = 0, timerBits = 0, stateFlags = 0, arming = 0, hidden = 0;
    uint8_t model = 0, disabled = 0, bit = 0;
    if (!ReadI32(r, &savedState) || !r.ReadF32(&time) || !r.ReadU32(&savedFlags) || !ReadI32(r, &transitionIndex) ||
        !r.ReadU32(&wait) || !r.ReadU32(&timerBits) || !r.ReadU32(&stateFlags) || !r.ReadU32(&arming) ||
        !r.ReadU32(&hidden) || !r.ReadU8(&model) || !r.ReadU8(&disabled) || !r.ReadU8(&bit))
        return false;
    float timerValue = 0.0f;
    std::memcpy(&timerValue, &timerBits, sizeof timerValue);
    // A state is -1 (in transition) or one of the section's; a transition
    // index is -1 or one of its transitions.
    if (savedState != -1 && State(savedState) == nullptr) return r.Refuse("a state the section does not have");
    // The cast to unsigned is reached only for values of 0 and up. With 3 transitions, -1, 0, 1
    // and 2 pass, while -2 and 3 are refused.
    if (transitionIndex < -1 || (transitionIndex >= 0 && static_cast<uint32_t>(transitionIndex) >= record->transitionCount))
        return r.Refuse("a transition the section does not have");
    // These two are only required to be finite; a negative or very large time is accepted as
    // saved.
    if (!std::isfinite(time) || !std::isfinite(timerValue)) return r.Refuse("a state time out of range");
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    // The model the instance already has is accepted even when it lies outside the definition's
    // count. With a model count of 0 and a current index of 0, a saved 0 still loads.
    if (def != nullptr && model >= def->modelCount && model != instance->modelIndex)
        return r.Refuse("a model the object does not have");
    if (disabled > 1 || bit > 1) return r.Refuse("a markup flag out of range");
    InstanceModelState* list = nullptr;
    const int32_t count = SavedPrimitiveCount(instance, &list);
    // The array holds 256 / 32 + 1 = 9 words, the most the formula can give. The word count is
    // compared with that formula before the loop, so no index runs past the end.
    uint32_t switches[kSavedPrimitives / 32 + 1] = {};
    if (count >= 0) {
        uint32_t words = 0;
        if (!r.ReadU32(&words)) return false;
        // Exactly the words this instance's primitives need, no bit past them.
        if (words != static_cast<uint32_t>(count) / 32u + 1u) return r.Refuse("collision switches for other primitives");
        for (uint32_t k = 0; k < words; ++k) {
            if (!r.ReadU32(&switches[k])) return false;
            // This is how many primitives remain from this word on. With 40 primitives, word 0 has
            // 40 and needs no test; word 1 has 8, so its bits 8 to 31 must be zero. With 32, word
            // 1 has 0 and must be entirely empty.
            const int32_t past = count - static_cast<int32_t>(k) * 32;
            if (past < 32 && (switches[k] >> (past < 0 ? 0 : past)) != 0)
                return r.Refuse("collision switches for other primitives");
        }
    }
    // The checking pass ends here. Nothing below reads from the stream, so both passes leave the
    // reader at the same place.
    if (!apply) return true;

    if (body != nullptr) {
        qel::Vector3 at = origin + offset;
        at.w = 0.0f;
        body->SetPosition(at);
        body->SetOrientation(qel::Quat(q[0], q[1], q[2], q[3]));
        if (asleep != 0)
            body->Sleep();
        else
            body->Wake();
        // This has to follow the body's new position and orientation, because it reads them to
        // move the instance and its bones.
        SyncInstanceToBody(instance);
        // The previous bone matrices are made equal to the current ones, so the jump to the saved
        // placement does not remain as a difference between the two sets.
        if (instance->boneMatrices != nullptr && instance->prevBoneMatrices != nullptr)
            for (int32_t b = 0; b < INSTANCE_GetBoneCount(instance); ++b)
                instance->prevBoneMatrices[b] = instance->boneMatrices[b];
    } else {
        qel::Vector3 at = origin + offset;
        at.w = 0.0f;
        INSTANCE_SetPosition(instance, &at);
        INSTANCE_SetRotation(instance, &rotation);
    }
    // The bits that record the section instance's own set-up stay as they
    // are: a record that cleared them would keep its teardown from running.
    instance->flags = (f1 & ~kInstanceFlagsOfItsLife) | (instance->flags & kInstanceFlagsOfItsLife);
    // The class set-up bit is likewise taken from the live instance and never from the stream.
    instance->flags2 = (f2 & ~kInstanceFlag2ClassSetupRun) | (instance->flags2 & kInstanceFlag2ClassSetupRun);
    instance->flags3 = f3;
    if (tracked) {
        if (anim != kNoRecord && instance->anim != nullptr) {
            INSTANCE_PlayObjectAnimRow(instance, anim, 0.0f, static_cast<float>(frame), static_cast<int32_t>(mode));
            INSTANCE_SetAnimPlayMode(instance, 0, static_cast<int32_t>(mode));
        }
        // The bit is cleared only after the saved flags are in place, since those may carry it
        // themselves. It is cleared even when there was no animation to play.
        instance->flags &= ~kInstanceFlagPlayAnimPending;
    }
    state = savedState;
    timeInState = time;
    sectionFlags = savedFlags;
    // The index was checked against the transition count above, so the pointer always falls inside
    // the record's own table.
    transition = transitionIndex >= 0 ? &record->transitions.Get()[transitionIndex] : nullptr;
    waitFlags = wait;
    timer = timerValue;
    flags = stateFlags;
    armingFlags = arming;
    instance->hiddenParts = hidden;
    instance->modelIndex = model;
    uint8_t off[kUberCollisionListSize], on[kUberCollisionListSize];
    int32_t offCount = 0, onCount = 0;
    uint8_t skip = 0;
    // The two markup switches are replayed as actions 20 and 21 so that their effects come back,
    // not just the flags. The off and on lists are scratch space that nothing here reads
    // afterwards.
    if (disabled != 0) {
        const UberActionRecord disable{20, {0, 0, 0}};
        RunAction(&disable, false, off, &offCount, on, &onCount, &skip);
    }
    if (bit != 0) {
        const UberActionRecord set{21, {0, 0, 0}};
        RunAction(&set, false, off, &offCount, on, &onCount, &skip);
    }
    // The saved values are stored after the actions have run, so the fields end up exactly as
    // saved whatever the actions left in them.
    markupDisabled = disabled;
    markupBit = bit;
    // The saved switches go in after the markup actions and so override whatever those did to the
    // primitives. A count of -1 skips the loop, which keeps the missing list from being touched.
    for (int32_t i = 0; i < count; ++i) list->primitives[i].disabled = (switches[i / 32] >> (i % 32)) & 1u;
    // The state's actions run last, when the state, flags, timer and switches already hold their
    // saved values.
    if (const UberStateRecord* s = State(state))
        RunActions(OBJDATA_Ref(instance, s->actions, s->actionCount), s->actionCount, true);
    return true;
}

// --- the composite ------------------------------------------------------------

namespace {

// The links are split into two blocks by whether their record has a frame owner; Save puts one
// block before the sections and the other after them. The count precedes the entries, so the links
// are walked twice, and both walks must use the same test or the count would be wrong.
bool WriteLinks(const UberObjectComposite& c, SaveSizedWriter& w, bool sectionFrame) {
    const UberObjectData* d = c.Data();
    if (d == nullptr) return false;
    uint16_t count = 0;
    for (const UberJointLink& link : c.links)
        if ((link.record->frameOwner != 0) == sectionFrame) ++count;
    if (!w.WriteU16(count)) return false;
    for (const UberJointLink& link : c.links) {
        if ((link.record->frameOwner != 0) != sectionFrame) continue;
        // A record the table lacks is written as the table's count.
        const int32_t joint = UberTableIndex(d->joints.Get(), d->jointCount, link.record);
        const auto jointField = static_cast<uint16_t>(joint < 0 ? d->jointCount : static_cast<uint32_t>(joint));
        if (!w.WriteU16(jointField) ||
            !w.WriteU16(LinkField(d->jointSettings.Get(), d->jointSettingsCount, link.settings)) ||
            !w.WriteU16(LinkField(d->jointLimits.Get(), d->jointLimitCount, link.limits)) ||
            !w.WriteU16(LinkField(d->jointMotors.Get(), d->jointMotorCount, link.motors)) ||
            !w.WriteU16(static_cast<uint16_t>(link.watches.size())))
            return false;
        for (const UberJointWatchEntry& watch : link.watches)
            if (!w.WriteU8(static_cast<uint8_t>(watch.kind)) || !w.WriteU16(static_cast<uint16_t>(watch.section)) ||
                !w.WriteU16(static_cast<uint16_t>(watch.watch)))
                return false;
    }
    return true;
}

// A 16-bit record field: none, or a record of the table; anything else is
// outside data.
template <typename T>
bool RecordOf(uint16_t field, const T* first, uint32_t count, const T** out) {
    *out = nullptr;
    // With a table of 5, fields 0 to 4 give a record, 0xFFFF succeeds with a null result, and 5
    // fails. Callers must therefore test the pointer as well as the return value.
    if (field == kNoRecord) return true;
    if (first == nullptr || field >= count) return false;
    *out = &first[field];
    return true;
}

// Reads a link block. With `apply` false it only checks it and adds the link
// joints (kind 11) it would make to `linked`; with `apply` true it makes the
// joints and restarts their watches.
bool ReadLinks(UberObjectComposite& c, SaveSizedReader& r, bool apply, std::vector<const UberJointRecord*>* linked) {
    const UberObjectData* d = c.Data();
    if (d == nullptr) return r.Refuse("the object has no uber data");
    uint16_t count = 0;
    if (!r.ReadU16(&count)) return false;
    for (uint16_t n = 0; n < count; ++n) {
        uint16_t jointField = 0, settingsField = 0, limitField = 0, motorField = 0, watchCount = 0;
        if (!r.ReadU16(&jointField)) return false;
        if (jointField == kNoRecord) continue;   // nothing was linked: no watches follow
        if (!r.ReadU16(&settingsField) || !r.ReadU16(&limitField) || !r.ReadU16(&motorField) ||
            !r.ReadU16(&watchCount))
            return false;
        const UberJointSettings* settings = nullptr;
        const UberJointAxisRecord *limits = nullptr, *motors = nullptr;
        if (jointField > d->jointCount || !RecordOf(settingsField, d->jointSettings.Get(), d->jointSettingsCount, &settings) ||
            !RecordOf(limitField, d->jointLimits.Get(), d->jointLimitCount, &limits) ||
            !RecordOf(motorField, d->jointMotors.Get(), d->jointMotorCount, &motors))
            return r.Refuse("a joint link naming records the object does not have");
        // The table's count stands for a record Save could not find: its
        // watches are read and nothing is made.
        const UberJointRecord* record = jointField < d->jointCount ? &d->joints.Get()[jointField] : nullptr;
        // Records already linked are left out because LinkJoints lists them itself, and a repeated
        // record is added once, so each joint gets one expected entry. The list is touched only in
        // the checking pass, which is why the applying pass may hand in null.
        if (!apply && record != nullptr && record->kind == kUberJointKindLink && c.FindLink(record) == nullptr &&
            std::find(linked->begin(), linked->end(), record) == linked->end())
            linked->push_back(record);
        // The joint has to exist before its settings, limits and motors can be applied. If it
        // cannot be made they are skipped, but the watch entries below are still read so that the
        // reader stays in step.
        if (apply && record != nullptr && c.CreateJoint(record, true) != nullptr) {
            if (settings != nullptr) c.ApplyJointSettings(record, settings);
            if (limits != nullptr) c.ApplyJointLimits(record, limits);
            if (motors != nullptr) c.ApplyJointMotors(record, motors);
        }
        for (uint16_t k = 0; k < watchCount; ++k) {
            uint8_t kind = 0;
            uint16_t section = 0, watch = 0;
            if (!r.ReadU8(&kind) || !r.ReadU16(&section) || !r.ReadU16(&watch)) return false;
            // The section and watch indices are tested even for an entry whose record is unknown,
            // so a bad one refuses the load before anything is applied.
            if (kind > 2 || section >= c.sectionCount || watch >= d->jointWatchCount)
                return r.Refuse("a joint watch out of range");
            if (!apply || record == nullptr) continue;
            if (UberObjectSection* s = c.GetSection(section))
                s->WatchJoint(kind, record, &d->jointWatches.Get()[watch], true);
        }
    }
    return true;
}

// Save uses this list to write the link joints and ExpectedLinkJoints uses it to start the list
// for reading, so both follow the order of the links. The offset field carries the joint's index
// in the table, or 0xFFFFFFFF when it is not there. A link without a joint still gets an entry,
// with its state left at the defaults.
void LinkJoints(const UberObjectComposite& c, std::vector<SaveLinkJoint>* out) {
    const UberObjectData* d = c.Data();
    for (const UberJointLink& link : c.links) {
        if (link.record->kind != kUberJointKindLink) continue;
        SaveLinkJoint j;
        j.name = "link";
        const int32_t index = d != nullptr ? UberTableIndex(d->joints.Get(), d->jointCount, link.record) : -1;
        j.offset = static_cast<uint32_t>(index);
        if (link.joint != nullptr) {
            j.engaged = (link.joint->flags & kJointLinkEngaged) != 0;
            j.body1Coord = link.joint->param[0];
            j.body2Coord = link.joint->param[1];
        }
        out->push_back(j);
    }
}

}  // namespace

// The order is the intro id base, the fired bits, the links without a frame owner, the sections,
// the links with one, and last the link joints. Load applies them in this order too, so the second
// group of links is made only when the sections have their saved placements.
bool UberObjectComposite::Save(SaveSizedWriter& w) {
    if (owner == nullptr || Data() == nullptr) return false;
    if (!w.WriteU32(static_cast<uint32_t>(introIdBase)) || !w.WriteU32(firedOnce) || !WriteLinks(*this, w, false))
        return false;
    for (int32_t i = 0; i < sectionCount; ++i) {
        UberObjectSection* section = GetSection(i);
        // A missing section still takes one byte, so the slots that follow keep their numbers.
        if (!w.WriteU8(section != nullptr ? 1 : 0)) return false;
        if (section != nullptr && !section->Save(w)) return false;
    }
    if (!WriteLinks(*this, w, true)) return false;
    std::vector<SaveLinkJoint> joints;
    LinkJoints(*this, &joints);
    return SAVE_WriteLinkJoints(w, joints.data(), static_cast<int32_t>(joints.size()));
}

namespace {

// The link joints' block: one entry per link joint (kind 11) of the links, in
// their order, and of those the link blocks are about to make.
void ExpectedLinkJoints(const UberObjectComposite& c, const std::vector<const UberJointRecord*>& made,
                        std::vector<SaveLinkJoint>* out) {
    LinkJoints(c, out);
    const UberObjectData* d = c.Data();
    // These joints do not exist yet, so only the name and table index can be filled in; the
    // engaged flag and coordinates come from the stream.
    for (const UberJointRecord* record : made) {
        SaveLinkJoint j;
        j.name = "link";
        j.offset = static_cast<uint32_t>(d != nullptr ? UberTableIndex(d->joints.Get(), d->jointCount, record) : -1);
        out->push_back(j);
    }
}

}  // namespace

// Load works in three stages: it creates the sections, runs the whole stream through a copy of the
// reader, and then reads it again from r and applies it. On a refusal r has moved past the id base
// only, and no saved section or link state has been applied.
bool UberObjectComposite::Load(SaveSizedReader& r) {
    if (owner == nullptr || Data() == nullptr) return r.Refuse("the object has no uber data");
    uint32_t base = 0;
    if (!r.ReadU32(&base)) return false;
    // The sections' intro unique ids follow the base: it cannot be negative
    // or run past the last id.
    if (static_cast<int32_t>(base) < 0 || base > static_cast<uint32_t>(INT32_MAX - sectionCount))
        return r.Refuse("an intro id base out of range");
    // The base is taken over only while the sections are not all born, and it must be set before
    // they are created because their ids are counted from it.
    if (allSectionsBorn == 0) introIdBase = static_cast<int32_t>(base);
    // The sections must exist before the check: ReadSaved refuses a section without an instance,
    // and it needs the live body, class and primitives to know which fields to expect.
    CreateSections(owner);

    // Everything is checked before anything is applied.
    SaveSizedReader check = r;
    std::vector<const UberJointRecord*> made;
    uint32_t fired = 0;
    bool sound = check.ReadU32(&fired) && ReadLinks(*this, check, false, &made);
    for (int32_t i = 0; sound && i < sectionCount; ++i) {
        uint8_t present = 0;
        if (!check.ReadU8(&present)) {
            sound = false;
        } else if (present > 1) {
            sound = check.Refuse("a section's present flag out of range");
        } else if (present != 0) {
            UberObjectSection* section = GetSection(i);
            // A section that was saved but is not here refuses the load. The opposite case, one
            // saved as absent but present now, is accepted and handled when the state is applied.
            sound = section != nullptr ? section->ReadSaved(check, false) : check.Refuse("a section saved that is gone");
        }
    }
    sound = sound && ReadLinks(*this, check, false, &made);
    std::vector<SaveLinkJoint> joints;
    if (sound) {
        // This has to wait until both link blocks have been checked, since each may add joints to
        // the expected list.
        ExpectedLinkJoints(*this, made, &joints);
        sound = SAVE_ReadLinkJoints(check, joints.data(), static_cast<int32_t>(joints.size()));
    }
    if (!sound) {
        r.failure = check.failure;
        return false;
    }

    // The value comes from the checking pass; the read that follows only moves r past the same
    // word.
    firedOnce = fired;
    r.ReadU32(&fired);
    // The results of these second reads are not tested, because the same bytes have just passed
    // every check.
    ReadLinks(*this, r, true, nullptr);
    for (int32_t i = 0; i < sectionCount; ++i) {
        uint8_t present = 0;
        r.ReadU8(&present);
        if (present != 0) {
            // The section cannot be null here, since the check refused any saved section that was
            // missing.
            GetSection(i)->ReadSaved(r, true);
            continue;
        }
        Instance* s = GetSectionInstance(i);
        if (s == nullptr) continue;
        // This slot was empty when saved, but the instance exists now. It gets both hidden bits
        // and is then killed, so the composite matches the save.
        s->flags |= kInstanceFlagHiddenA;
        s->flags2 |= kInstanceFlag2HiddenB;
        INSTANCE_Kill(s);
    }
    ReadLinks(*this, r, true, nullptr);
    SAVE_ReadLinkJoints(r, joints.data(), static_cast<int32_t>(joints.size()));
    // Each entry names its joint record: a link that could not be made
    // leaves its entry unused.
    const UberObjectData* d = Data();
    for (UberJointLink& link : links) {
        if (link.record->kind != kUberJointKindLink || link.joint == nullptr) continue;
        const auto index = static_cast<uint32_t>(UberTableIndex(d->joints.Get(), d->jointCount, link.record));
        // Entries are matched by table index and not by position, so one joint that failed to form
        // does not shift the state of the others.
        const auto j = std::find_if(joints.begin(), joints.end(), [&](const SaveLinkJoint& e) { return e.offset == index; });
        if (j == joints.end()) continue;
        if (j->engaged)
            link.joint->EngageLink();
        else
            link.joint->DisengageLink();
        // The coordinates are set after the link is engaged or released, so the saved values are
        // the last ones put on the joint.
        link.joint->SetLinkPositions(j->body1Coord, j->body2Coord);
    }
    return true;
}

// --- following the body ------------------------------------------------------------

namespace {

// Each bone matrix is multiplied by the same change, which keeps the current pose while the whole
// moves. An instance with the no-carry flag still has its own bones moved when its parent is
// carried; the flag only stops the walk from going on to its children.
void CarryBones(Instance* instance, const qel::Matrix4& change, bool children) {
    const int32_t count = INSTANCE_GetBoneCount(instance);
    for (int32_t b = 0; b < count && instance->boneMatrices != nullptr; ++b) {
        qel::Matrix4 moved;
        // The product goes into a temporary because the bone matrix is also an input.
        qel::Matrix4Multiply(moved, instance->boneMatrices[b], change);
        instance->boneMatrices[b] = moved;
    }
    if (!children) return;
    for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
        CarryBones(child, change, !(child->flags & kInstanceFlagNoChildCarry));
}

}  // namespace

void SyncInstanceToBody(Instance* instance) {
    const Body* body = BodyOf(instance);
    if (body == nullptr) return;
    qel::Matrix4 inverse, change;
    // The old placement must be taken before the next call overwrites it. The change is the
    // inverse of the old placement times the new one: if the instance goes from x = 10 to x = 13
    // without turning, the change is a shift of 3, and a bone at x = 12 ends at x = 15.
    const qel::Matrix4 before = INSTANCE_PlacementMatrix(instance);
    SetInstanceTransformFromBody(instance, body);
    const qel::Matrix4 after = INSTANCE_PlacementMatrix(instance);
    qel::Matrix4Invert(inverse, before);
    qel::Matrix4Multiply(change, inverse, after);
    CarryBones(instance, change, !(instance->flags & kInstanceFlagNoChildCarry));
}
