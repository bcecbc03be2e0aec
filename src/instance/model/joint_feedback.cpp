/*
 * Gathers the motion of registered joints and body contacts into pooled records, then turns joint
 * motion into animation events and looping effects. RecordContactEvents fills the current list
 * between passes; RunPass adds the awake joints, sorts by effect source, merges neighbours,
 * carries effects over from the previous pass, resolves the result and swaps the lists.
 * MergeDuplicates and CarryOverPrevious both depend on that sort. Freed records leave null
 * entries, which the later steps skip. One JointFeedback, created on demand, holds both lists and
 * the registrations.
 */
#include "instance/model/joint_feedback.h"

#include <algorithm>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "physics/contact.h"
#include "physics/pair_keys.h"
#include "physics/physics_world.h"
#include "render/layer/loop_effect.h"

namespace {

// The two keys under which a record's refs hold its effects, one for rotation and one for linear
// motion.
constexpr int32_t kRotationKey = 0;
constexpr int32_t kLinearKey = 1;
constexpr float kSlideThreshold = 2.0f;
constexpr float kSpinThreshold = 5.0f;
constexpr int32_t kStopArgument = 4;
// The low 30 bits of jointCount are the count; the top two are carried through unchanged whenever
// the count is rewritten.
constexpr uint32_t kJointCountMask = 0x3FFFFFFF;


void Add4(float* to, const float* from) {
    for (int k = 0; k < 4; ++k) to[k] += from[k];
}
void Scale4(float* v, float by) {
    for (int k = 0; k < 4; ++k) v[k] *= by;
}

// Takes the list entry by reference so that it becomes null along with the record. An effect that
// must stop has to be stopped before this, while the refs can still find it.
void FreeRecord(JointFeedbackRecord*& slot) {
    slot->refs.ReleaseKeyedRefs();
    BodyPairList_Free(slot);
    slot = nullptr;
}

bool EventAllowed(const JointFeedbackRecord& r, uint32_t now) {
    // The first test accepts a clock that has moved back, and keeps the unsigned subtraction from
    // wrapping.
    return r.lastEventTime > now || now - r.lastEventTime >= kJointEventSpacingMs;
}

// The effect under key, made from the record's source when absent or dead.
LoopEffect* TakeEffect(JointFeedbackRecord* r, int32_t key) {
    qel::WeakRef held = r->refs.FindKeyedRef(key);
    if (auto* effect = held.Get<LoopEffect>()) return effect;
    LoopEffect* made = LoopEffect::Create(r->effectSource);
    if (made == nullptr) return nullptr;
    const int32_t index = r->refs.AddKeyedRef(key);
    if (index < 0 || r->refs.SetKeyedRef(index, qel::WeakRef(made)) < 0) {
        // No room to hold it: nothing would ever stop it.
        made->Stop(kStopArgument);
        return nullptr;
    }
    return made;
}

}  // namespace

void MeasureJoint(Joint& joint, JointFeedbackRecord* record, uint32_t pass) {
    // True only if the joint was measured in the pass directly before: a stored 41 in pass 42
    // counts, a stored 40 does not, and 0 means never measured. It must be worked out before the
    // next line overwrites the stored pass.
    record->wasMoving = (joint.feedbackPass != 0 && joint.feedbackPass + 1 == pass) ? 1 : 0;
    joint.feedbackPass = pass;
    const JointMotion& motion = joint.motion;
    if (motion.rotating) {
        record->hasRotation = 1;
        record->rotationSpeed += motion.rotationSpeed;
        // Speeds and positions are kept as sums with a weight, so that records can be merged by
        // plain addition; ResolveJointFeedback divides later.
        record->rotationWeight += 1.0f;
        Add4(record->rotationPositionSum, motion.rotationPosition);
    }
    if (motion.linear) {
        record->hasLinear = 1;
        record->linearA += motion.linearA;
        record->linearB += motion.linearB;
        record->linearWeightA += 1.0f;
        record->linearWeightB += 1.0f;
        Add4(record->linearPositionSum, motion.linearPosition);
    }
    for (int k = 0; k < 4; ++k) {
        record->rotationPlacement[k] = joint.rotationPlacement[k];
        record->linearPlacement[k] = joint.linearPlacement[k];
    }
}

// Made once and kept to the end: freeing its chunk at exit could reach a heap
// the shutdown has already torn down.
qel::FixedAllocator& BodyPairRecordPool() {
    static auto* pool = new qel::FixedAllocator(kBodyPairBlockSize, kBodyPairRecordCount, 0,
                                                alignof(JointFeedbackRecord));
    return *pool;
}

qel::FixedAllocator& SmallRecordPool() {
    static auto* pool = new qel::FixedAllocator(kSmallRecordBlockSize, kSmallRecordInitialCount,
                                                kSmallRecordGrowthCount, 0);
    return *pool;
}

namespace {

// While this is null, a pair added without its own handler gets no record, which is the case for
// every contact.
PairHandlerLookup s_pairHandlerLookup = nullptr;
JointFeedback* s_bodyPairList = nullptr;

// A body's owner instance, its parent instead while it is attached to another.
Instance* PairOwner(const Body* body) {
    auto* owner = body != nullptr ? static_cast<Instance*>(body->GetUserData()) : nullptr;
    // Climbs a single level: the parent is used even if it is itself attached to something.
    if (owner != nullptr && (owner->flags & kInstanceFlagAttachedPart) && owner->attachment.parentInstance != nullptr)
        owner = owner->attachment.parentInstance;
    return owner;
}

}  // namespace

void BODYPAIR_SetPairHandlerLookup(PairHandlerLookup lookup) { s_pairHandlerLookup = lookup; }

const JointFeedbackHandler* LookupPairHandler(const Body* first, const Body* second) {
    if (s_pairHandlerLookup == nullptr) return nullptr;
    return s_pairHandlerLookup(PairOwner(first), PairOwner(second));
}

JointFeedbackRecord* BodyPairList::Add(Body* first, Body* second, const JointFeedbackHandler* handler) {
    // A full list refuses new records instead of growing; callers have to take null as an answer.
    if (count >= capacity || records == nullptr) return nullptr;
    if (handler == nullptr) handler = LookupPairHandler(first, second);
    if (handler == nullptr) return nullptr;
    void* block = BodyPairRecordPool().Alloc(kBodyPairBlockSize, qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    // Constructed inside a pool block, so it must end through BodyPairList_Free, never through
    // delete.
    auto* record = new (block) JointFeedbackRecord;
    // CollectRecords replaces this pair key with a joint key; contact records keep it.
    record->key = MakePairKey(first, second);
    record->handler = handler;
    record->effectSource = handler->effectSource;
    record->owner.Set(handler->owner);
    records[count++] = record;
    return record;
}

void ClassifyContactImpactOrScrape(JointFeedbackRecord* sample, const ContactPoint& c) {
    if (sample == nullptr) return;
    // Positive when the bodies approach against the normal. With normal (0, 1, 0) and relative
    // velocity (3, -2, 0) this is 2.
    const float closing = -qel::Vector3Dot(c.normal, c.relativeVelocity);
    if (closing >= kContactImpactSpeed) {
        sample->hasImpact = 1;
        sample->impactPoint = c.position;
        sample->impactSpeed = closing;
        sample->impactWeight = 1.0f;
    } else if (closing >= -10000.0f) {
        constexpr float kDegrees = 57.2957763671875f;
        sample->hasSlide = 1;
        sample->slidePoint = c.position;
        // Adding the normal part back leaves the sliding motion along the surface: the same
        // example gives (3, 0, 0), a speed of 3. This relies on a normal of unit length.
        sample->slideSpeed = qel::Vector3Length(c.relativeVelocity + c.normal * closing);
        float turn = 0.0f;
        // The sizes of the two spins are added, so opposite turns do not cancel: 1 and 2 radians
        // per second give 3, about 172 degrees.
        if (c.secondBody != nullptr) turn += qel::Vector3Length(c.secondBody->GetAngularVelocity());
        if (c.firstBody != nullptr) turn += qel::Vector3Length(c.firstBody->GetAngularVelocity());
        sample->turnSpeed = turn * kDegrees;
        sample->slideWeight = sample->turnWeight = 1.0f;
    } else {
        // Bodies parting faster than 10000 also end here, which leaves otherInstance unset as
        // well.
        return;   // not a number: nothing written
    }
    const auto* owner = c.secondGeometry != nullptr ? static_cast<const GeometryOwner*>(c.secondGeometry->userData) : nullptr;
    if (owner != nullptr && owner->owner != nullptr) sample->otherInstance.Set(owner->owner);
}

int32_t RecordContactEvents(ContactPoint* points, int32_t count) {
    // The records wait in the shared current list until the next RunPass, and take up room there
    // that the joints also need.
    BodyPairList& list = GetJointFeedback().current;
    for (int32_t i = 0; i < count; ++i)
        ClassifyContactImpactOrScrape(list.Add(points[i].firstBody, points[i].secondBody, nullptr), points[i]);
    return 1;
}

void BodyPairList_Free(JointFeedbackRecord* record) {
    if (record == nullptr) return;
    // Add used placement new, so the destructor is run by hand before the block returns to its
    // pool.
    record->~JointFeedbackRecord();
    BodyPairRecordPool().Free(record);
}

void ResolveJointFeedback(JointFeedbackRecord* r) {
    if (r->hasRotation && r->rotationWeight > 0.0f) {
        // Turns sums into averages: two merged records with speeds 4 and 8 have weight 2 and
        // resolve to 6. The weight test keeps an empty sum from being divided by zero.
        Scale4(r->rotationPositionSum, 1.0f / r->rotationWeight);
        r->rotationSpeed /= r->rotationWeight;
    }
    const float linearWeight = std::max(r->linearWeightA, r->linearWeightB);
    if (r->hasLinear && linearWeight > 0.0f) {
        Scale4(r->linearPositionSum, 1.0f / linearWeight);
        r->linearA /= linearWeight;
        r->linearB /= linearWeight;
    }
    if (Instance* owner = r->owner.Get()) {
        const uint32_t now = gGT.gameTimeMs;
        if (EventAllowed(*r, now)) {
            int32_t event = 0;
            const float* at = nullptr;
            // The first matching case wins, so a joint that begins to rotate and slide in one pass
            // reports the start alone.
            if (r->hasRotation && !r->wasMoving) {
                event = kJointEventStart;
                at = r->rotationPositionSum;
            } else if (r->hasLinear && !r->wasMoving && r->linearA > kSlideThreshold) {
                event = kJointEventSlide;
                at = r->linearPositionSum;
            } else if (r->wasMoving && r->hasRotation && r->rotationSpeed > kSpinThreshold) {
                event = kJointEventSpin;
                at = r->rotationPositionSum;
            }
            if (event != 0) {
                const qel::Vector3 position(at[0], at[1], at[2]);
                INSTANCE_TriggerAnimEvent(owner, event, 255, 0, &position);
                // Stamped only when an event was really sent, so quiet passes do not lengthen the
                // wait.
                r->lastEventTime = now;
            }
        }
    }
    // Effects are handled apart from events: a vanished owner or the event spacing does not hold
    // them back.
    if (r->effectSource == nullptr || (!r->hasRotation && !r->hasLinear)) return;
    if (r->hasRotation) {
        if (LoopEffect* effect = TakeEffect(r, kRotationKey)) {
            effect->flags |= kLoopEffectMarked;
            if (r->rotationSpeed > effect->intensity) {
                effect->Place(r->rotationPlacement);
                effect->intensity = r->rotationSpeed;
            } else {
                effect->intensity = 0.0f;
            }
        }
    }
    if (r->hasLinear) {
        if (LoopEffect* effect = TakeEffect(r, kLinearKey)) {
            effect->Place(r->linearPlacement);
            effect->values[0] = r->linearA;
            effect->values[1] = r->linearB;
            effect->flags &= ~kLoopEffectMarked;
        }
    }
}

void FinishJointFeedback(BodyPairList& previous, BodyPairList& current) {
    for (int32_t i = 0; i < previous.count; ++i) {
        JointFeedbackRecord*& r = previous.records[i];
        if (r == nullptr) continue;
        // Whatever is still listed here found no successor in CarryOverPrevious, so its motion has
        // ended and its loop must stop before the record goes.
        if (LoopEffect* loop = KeyedRefs_GetEffect(r->refs, kLinearKey)) loop->Stop(kStopArgument);
        FreeRecord(r);
    }
    previous.count = 0;
    for (int32_t i = 0; i < current.count; ++i) {
        JointFeedbackRecord* r = current.records[i];
        if (r == nullptr) continue;
        ResolveJointFeedback(r);
        // Rotation effects are dropped from the record after each pass, which leaves the linear
        // one to be taken over by the next.
        r->refs.ClearKeyedRef(kRotationKey);
    }
}

JointFeedback::JointFeedback(int32_t capacity) {
    capacity = std::max(capacity, 0);
    current.capacity = previous.capacity = capacity;
    // The trailing parentheses start every entry at null. Add stops at the capacity, so the extra
    // entry is never filled; a negative capacity was raised to 0 and gives a list that refuses
    // everything.
    current.records = new JointFeedbackRecord*[static_cast<size_t>(capacity) + 1]();
    previous.records = new JointFeedbackRecord*[static_cast<size_t>(capacity) + 1]();
}

JointFeedback::~JointFeedback() {
    for (BodyPairList* list : {&previous, &current}) {
        for (int32_t i = 0; i < list->count; ++i)
            if (list->records[i] != nullptr) {
                // Must come before FreeRecord, after which nothing here could reach the running
                // effects.
                KeyedRefs::StopAll(list->records[i]->refs);
                FreeRecord(list->records[i]);
            }
        delete[] list->records;
    }
    delete[] joints;
}

void JointFeedback::RegisterJoint(Joint* joint, const JointFeedbackHandler* handler) {
    const uint32_t n = jointCount & kJointCountMask;
    if (n == jointCapacity) {
        // Capacity runs 8, 16, 32 and so on. Growth moves the array, so pointers from FindJoint do
        // not survive it.
        const uint32_t grown = jointCapacity == 0 ? 8 : jointCapacity * 2;
        auto* bigger = new Registration[grown];
        std::copy(joints, joints + n, bigger);
        delete[] joints;
        joints = bigger;
        jointCapacity = grown;
    }
    // Clears what an earlier, since removed, registration may have left in this entry. Duplicates
    // are not checked: a joint registered twice is listed twice.
    joints[n] = Registration{};
    joints[n].joint = joint;
    joints[n].handler = handler;
    jointCount = (jointCount & ~kJointCountMask) | (n + 1);
}

void JointFeedback::UnregisterJoint(Joint* joint) {
    const uint32_t n = jointCount & kJointCountMask;
    for (uint32_t i = 0; i < n; ++i) {
        if (joints[i].joint != joint) continue;
        // Closes the gap by shifting the rest down, which keeps registration order: A, B, C
        // without B becomes A, C. Only the first match is removed.
        std::copy(joints + i + 1, joints + n, joints + i);
        jointCount = (jointCount & ~kJointCountMask) | (n - 1);
        return;
    }
}

const JointFeedback::Registration* JointFeedback::FindJoint(const Joint* joint) const {
    const uint32_t n = jointCount & kJointCountMask;
    for (uint32_t i = 0; i < n; ++i)
        if (joints[i].joint == joint) return &joints[i];
    return nullptr;
}

void JointFeedback::CollectRecords(JointFeedback& m) {
    const uint32_t n = m.jointCount & kJointCountMask;
    for (uint32_t i = 0; i < n; ++i) {
        Joint* joint = m.joints[i].joint;
        if (joint == nullptr) continue;
        Body* first = joint->GetFirstBody();
        Body* second = joint->GetSecondBody();
        // One sleeping body is enough to skip the joint. It is then not measured, so on waking it
        // counts as newly moving.
        if ((first != nullptr && first->IsAsleep()) || (second != nullptr && second->IsAsleep())) continue;
        // A joint registered without a handler has no one to tell.
        if (m.joints[i].handler == nullptr) continue;
        JointFeedbackRecord* record = m.current.Add(first, second, m.joints[i].handler);
        // The handler is known to be set, so null means no room or no memory; the remaining joints
        // are left out of this pass.
        if (record == nullptr) return;
        record->key = MakeJointKey(joint);
        MeasureJoint(*joint, record, m.pass);
    }
}

void JointFeedback::MergeDuplicates(JointFeedback& m) {
    JointFeedbackRecord** r = m.current.records;
    // Sums move forward, so a run of equal sources collapses into its last record. Speeds 1, 2 and
    // 3 with weight 1 each become 3 with weight 2, then 6 with weight 3, which later resolves to
    // 2.
    for (int32_t i = 0; i + 1 < m.current.count; ++i) {
        JointFeedbackRecord* a = r[i];
        JointFeedbackRecord* b = r[i + 1];
        if (a == nullptr || b == nullptr || a->effectSource != b->effectSource) continue;
        b->rotationSpeed += a->rotationSpeed;
        b->linearA += a->linearA;
        b->linearB += a->linearB;
        b->rotationWeight += a->rotationWeight;
        b->linearWeightA += a->linearWeightA;
        b->linearWeightB += a->linearWeightB;
        Add4(b->rotationPositionSum, a->rotationPositionSum);
        Add4(b->linearPositionSum, a->linearPositionSum);
        b->hasRotation |= a->hasRotation;
        b->hasLinear |= a->hasLinear;
        b->wasMoving |= a->wasMoving;
        // Nulls the earlier entry without closing the gap, so the list stays sorted and its count
        // unchanged.
        FreeRecord(r[i]);
    }
}

void JointFeedback::CarryOverPrevious(JointFeedback& m) {
    int32_t qi = 0, pi = 0;
    JointFeedbackRecord** q = m.current.records;
    JointFeedbackRecord** p = m.previous.records;
    // Walks two sorted lists side by side and advances whichever has the smaller source. The
    // previous list is last pass's current one, so it has the same order.
    while (qi < m.current.count && pi < m.previous.count) {
        if (q[qi] == nullptr) {
            ++qi;
            continue;
        }
        if (p[pi] == nullptr) {
            ++pi;
            continue;
        }
        const auto kq = reinterpret_cast<uintptr_t>(q[qi]->effectSource);
        const auto kp = reinterpret_cast<uintptr_t>(p[pi]->effectSource);
        if (kq < kp) {
            ++qi;
            continue;
        }
        if (kq > kp) {
            ++pi;
            continue;
        }
        JointFeedbackRecord* now = q[qi];
        // Hands the running effects to the new record before the old one is freed, so a continuing
        // motion keeps its loop instead of starting another.
        KeyedRefs::TakeOver(now->refs, p[pi]->refs);
        // The event spacing is measured across frames, so the time of the last
        // event moves to the record that continues the motion.
        now->lastEventTime = p[pi]->lastEventTime;
        FreeRecord(p[pi]);
        if (now->wasMoving) {
            for (int k = 0; k < 4; ++k) now->linearPositionSum[k] = now->rotationPositionSum[k];
            now->linearA = now->rotationSpeed;
            now->linearB = 0.0f;
            now->linearWeightA = now->linearWeightB = now->rotationWeight;
            now->hasRotation = 0;
            now->hasLinear = 1;
        }
        ++qi;
        ++pi;
    }
}

void JointFeedback::RunPass(JointFeedback& m) {
    // Raised before collecting, because MeasureJoint compares each joint's stored pass with this
    // number.
    ++m.pass;
    CollectRecords(m);
    // Stable, so records with one key keep their collection order.
    std::stable_sort(m.current.records, m.current.records + m.current.count,
                     [](const JointFeedbackRecord* a, const JointFeedbackRecord* b) {
                         // Compared as integers, since ordering unrelated pointers directly is
                         // unspecified. Both records are read without a null test, so the sort has
                         // to run before merging starts to leave null entries.
                         return reinterpret_cast<uintptr_t>(a->effectSource) <
                                reinterpret_cast<uintptr_t>(b->effectSource);
                     });
    MergeDuplicates(m);
    CarryOverPrevious(m);
    FinishJointFeedback(m.previous, m.current);
    if (m.previous.count != 0 || m.current.count != 0)
        QEL_DPRINTF(g_dcMultibodySystem, "JointFeedback: %d records\n", static_cast<int>(m.current.count));
    // The resolved records become the previous list for the next pass, and the emptied one is
    // reused for collecting. The debug output below therefore reads previous.
    std::swap(m.current, m.previous);
    m.current.count = 0;
    if (m.debug) {
        for (int32_t i = 0; i < m.previous.count; ++i) {
            const JointFeedbackRecord* r = m.previous.records[i];
            if (r == nullptr) continue;
            QEL_DPRINTF(g_dcMultibodySystem, "joint %d: rotation %.3f linear %.3f %.3f\n", static_cast<int>(i),
                        static_cast<double>(r->rotationSpeed), static_cast<double>(r->linearA),
                        static_cast<double>(r->linearB));
        }
    }
}

bool CreateBodyPairList(const BodyPairListDesc& desc) {
    // The first call decides the capacity; later ones succeed without looking at their
    // description.
    if (s_bodyPairList != nullptr) return true;
    auto* list = new (std::nothrow) JointFeedback(desc.capacity);
    if (list == nullptr) return false;
    list->flag = static_cast<uint8_t>(desc.flag & 0xFF);
    s_bodyPairList = list;   // kept to the end, like the pool
    return true;
}

JointFeedback& GetJointFeedback() {
    // Falls back to the default description, so a chosen capacity needs CreateBodyPairList to run
    // before the first use.
    if (s_bodyPairList == nullptr) CreateBodyPairList(BodyPairListDesc{});
    return *s_bodyPairList;
}
