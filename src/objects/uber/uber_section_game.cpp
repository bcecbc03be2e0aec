/*
 * Runs the sections that take damage, are grabbed, react to moves and end themselves. The
 * constructor hooks static functions into the instance, and each finds its section again through
 * that instance. Messages and damage callbacks turn into conditions that may start a transition,
 * while Process advances the section, starts an end sequence once the health is gone and removes
 * the section when the sequence has nothing left to wait for. `transition`, `endSequence` and the
 * initial-pending flag are shared gates that hold back new reactions. Save and ReadSaved extend
 * the base section's data and must keep the same field order.
 */
#include "objects/uber/uber_section_game.h"

#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/save/save_game.h"
#include "game/combat/attack_hit_volumes.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_matrices.h"
#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "instance/messages/instance_query.h"
#include "core/containers/scratch.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "objects/small/engagement_object.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/projectile_hit.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

constexpr int32_t kFamilyProjectile = 7;
constexpr uint32_t kPushKind = 6;
constexpr float kPushStrength = 500.0f;
constexpr float kFadeTicksPerSecond = 30.0f;
// A fade of no length takes the default time.
constexpr float kFadeMinimumTicks = 0.0001f;
// 1/30 per tick, which is a fade of one second at 30 ticks per second.
constexpr float kFadeDefaultRate = 1.0f / kFadeTicksPerSecond;

// Parameters and condition values are stored as plain words; this reads the same bits as a float.
float FloatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const UberObjectData* DataOf(const UberObjectSection& s) {
    const UberObjectComposite* c = s.GetComposite();
    return c != nullptr ? c->Data() : nullptr;
}

// Calls `apply` on each section of the composite that is of this class, this one included. A
// section without a composite is handled alone. The cast gives null for an empty slot or another
// class, and those are skipped.
template <typename F>
void ForEachSectionOf(UberObjectSection& self, F apply) {
    UberObjectComposite* c = self.GetComposite();
    if (c == nullptr) {
        if (auto* s = dynamic_cast<UberObjectSection_VQ8*>(&self)) apply(*s);
        return;
    }
    for (int32_t i = 0; i < c->sectionCount; ++i)
        if (auto* s = dynamic_cast<UberObjectSection_VQ8*>(c->GetSection(i))) apply(*s);
}

// Whether the instance's model places any marker.
bool HasMarkers(Instance* instance) {
    const InstanceModelState* model = INSTANCE_GetModelRecord(instance);
    for (int32_t i = 0; model != nullptr && model->primitives != nullptr && i < model->primitiveCount; ++i)
        if (model->primitives[i].type == kPrimitiveMarker) return true;
    return false;
}

// The player of a player character.
Player* PlayerOfInstance(const Instance* instance) {
    for (int32_t i = 0; instance != nullptr && i < PlayerManager::kMaxPlayers; ++i)
        if (Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->m_instance == instance) return p;
    return nullptr;
}

}  // namespace

UberObjectSection_VQ8* GetUberObjectSectionVQ8(const Instance* instance) {
    // Null for an instance without a section and for a section of another class, so the static
    // handlers must test the result before using it.
    return dynamic_cast<UberObjectSection_VQ8*>(GetUberObjectSection(instance));
}

UberObjectSection* UberObjectComposite_VQ8::CreateSection(Instance* section, const UberSectionRecord* record,
                                                          int32_t index) {
    return new UberObjectSection_VQ8(section, this, record, index);
}

UberObjectSection_VQ8::UberObjectSection_VQ8(Instance* instance_, UberObjectComposite* composite_,
                                             const UberSectionRecord* record_, int32_t index)
    : UberObjectSection(instance_, composite_, record_, index) {
    // These are static functions, so nothing here captures `this`.
    instance->processHandler = &UberObjectSection_VQ8::Process;
    instance->queryHandler = &UberObjectSection_VQ8::Query;
    stateFunction = &UberObjectSection_VQ8::HandleMessage;
    // The records were checked at load to be records of their tables.
    moveList = OBJDATA_Ref(instance, record->initialMoveList);
    tag = OBJDATA_Ref(instance, record->initialTag);
    // A section whose model has markers offers them to every player's
    // point lists.
    if (HasMarkers(instance))
        for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
            if (Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->m_pointLists != nullptr)
                p->m_pointLists->AddInstanceChecked(instance);
    // Health is optional: without a record the section has no component, and the code below tests
    // `instance->health` before using it. The first callback handles hits of amount 0, the second
    // handles damage.
    if (const ObjectHealthRecord* health = OBJDATA_Ref(instance, record->health)) {
        if (qel::HealthComponent* component = INSTANCE_CreateHealthComponentFrom(instance, health)) {
            component->m_damageCallback = &UberObjectSection_VQ8::OnHitWithoutDamage;
            component->m_postDamageCallback = &UberObjectSection_VQ8::OnDamaged;
        }
    }
}

UberObjectSection_VQ8::~UberObjectSection_VQ8() {
    if (instance != nullptr) INSTANCE_DestroyHealthComponent(instance);
}

const ObjectHealthRecord* UberObjectSection_VQ8::HealthDataEntry(int32_t i) const {
    const UberObjectData* d = DataOf(*this);
    // Valid indices run from 0 to the count minus 1. The sign is tested before the cast to
    // unsigned, and the limit is checked before the table is resolved.
    if (d == nullptr || i < 0 || static_cast<uint32_t>(i) >= d->healthDataCount) return nullptr;
    const ObjectHealthRecord* table = OBJDATA_Ref(instance, d->healthData, d->healthDataCount);
    return table != nullptr ? &table[i] : nullptr;
}

const UberEndSequenceRecord* UberObjectSection_VQ8::EndSequence(int32_t i) const {
    if (record == nullptr || i < 0 || static_cast<uint32_t>(i) >= record->endSequenceCount) return nullptr;
    const UberEndSequenceRecord* list = OBJDATA_Ref(instance, record->endSequences, record->endSequenceCount);
    return list != nullptr ? &list[i] : nullptr;
}

// The inverse of EndSequence. Save writes the result, and RunAction takes 0 or more as proof that
// the record belongs to this section.
int32_t UberObjectSection_VQ8::EndSequenceIndex(const UberEndSequenceRecord* end) const {
    if (record == nullptr) return -1;
    return UberTableIndex(OBJDATA_Ref(instance, record->endSequences, record->endSequenceCount),
                          record->endSequenceCount, end);
}

void UberObjectSection_VQ8::CheckEndSequences() {
    const qel::HealthComponent* health = instance != nullptr ? instance->health : nullptr;
    // Nothing ends while health remains, and a section without a health component does not end
    // this way.
    if (health == nullptr || health->m_health > 0) return;
    for (int32_t i = 0; record != nullptr && static_cast<uint32_t>(i) < record->endSequenceCount; ++i) {
        const UberEndSequenceRecord* end = EndSequence(i);
        if (end == nullptr) return;
        // Type 1 starts unconditionally. Types 2 to 4 need their bit in `armingFlags`, bits 0 to
        // 2: type 3 tests 1 << 1, which is 2. The range test comes first so that the shift count
        // stays valid. The first entry that qualifies is taken, so the order of the list is the
        // priority.
        const bool starts = end->type == 1 || (end->type >= 2 && end->type <= 4 && (armingFlags & (1u << (end->type - 2))));
        if (!starts) continue;
        StartEndSequence(end);
        return;
    }
}

void UberObjectSection_VQ8::StartEndSequence(const UberEndSequenceRecord* end) {
    if (end == nullptr || instance == nullptr) return;
    // Old waits are dropped, then each step adds its own. Process removes the section once no wait
    // is left, so a sequence without such steps ends at the next check.
    waitFlags = 0;
    const UberEndSequenceStep* steps = OBJDATA_Ref(instance, end->steps, end->stepCount);
    for (uint32_t i = 0; steps != nullptr && i < end->stepCount; ++i) {
        if (steps[i].kind == kUberEndStepAnimation) {
            // The animation number is the upper half of the value: 0x00050000 plays animation 5.
            if (instance->anim != nullptr) INSTANCE_PlayObjectAnim(instance, static_cast<int32_t>(steps[i].value >> 16));
            waitFlags |= kUberWaitAnimation;
            // A flag left over from an earlier animation would end the wait at once.
            flags &= ~kObjStateAnimEnded;
        } else if (steps[i].kind == kUberEndStepFade && !(instance->flags & kInstanceFlagFading)) {
            // The value is a float in seconds. 2.0 gives 60 ticks and a rate of 1/60 per tick; 0
            // or a negative length fails the minimum test, which also keeps the division away from
            // zero.
            const float ticks = FloatOf(steps[i].value) * kFadeTicksPerSecond;
            instance->fade = 0.0f;
            instance->fadeTarget = 1.0f;
            instance->fadeMode = 0;
            instance->fadeRate = ticks > kFadeMinimumTicks ? 1.0f / ticks : kFadeDefaultRate;
            // With the flag set, a further fade step in the same list skips this branch, so the
            // first fade step decides the length.
            instance->flags |= kInstanceFlagFading;
            waitFlags |= kUberWaitFade;
        }
    }
    sectionFlags |= kUberSectionEnding;
    endSequence = end;
    // A transition under way is abandoned; from here on `endSequence` blocks new ones from damage
    // and from the pending key.
    transition = nullptr;
}

void UberObjectSection_VQ8::StartEndSequenceOfType(uint32_t type) {
    // A sequence that has started is not replaced, so calling this again has no effect.
    if (endSequence != nullptr || record == nullptr) return;
    for (int32_t i = 0; static_cast<uint32_t>(i) < record->endSequenceCount; ++i)
        if (const UberEndSequenceRecord* end = EndSequence(i); end != nullptr && end->type == type) {
            StartEndSequence(end);
            return;
        }
}

// The order matters. The base update runs first, then health may start an end sequence, then
// finished waits are cleared, and only then is the end tested. A sequence that waits for nothing
// can therefore start and finish within one call.
void UberObjectSection_VQ8::Process(Instance* instance) {
    auto* self = GetUberObjectSectionVQ8(instance);
    if (self == nullptr || self->gone) return;
    self->Update();
    if (self->endSequence == nullptr) self->CheckEndSequences();
    if (self->flags & kObjStateAnimEnded) self->waitFlags &= ~kUberWaitAnimation;
    // The fade is advanced by STATEOBJ_Process at the bottom, so its end is noticed here on a
    // later call.
    if (!(instance->flags & kInstanceFlagFading)) self->waitFlags &= ~kUberWaitFade;
    if (self->endSequence != nullptr && self->waitFlags == 0) {
        // Its end: gone for good (the partner removes its own copy).
        self->gone = true;
        // The composite is fetched before the kill and the removal, and `self` is not used after
        // them.
        UberObjectComposite* c = self->GetComposite();
        if (INSTANCE_MayKillLocally(instance)) INSTANCE_Kill(instance);
        if (c != nullptr) c->RemoveSection(instance, true);
        return;
    }
    // The key from message 336 is held back until the section is free. -1 means none, and a second
    // message before delivery replaces the first key.
    if (self->pendingKey != -1 && self->transition == nullptr && self->endSequence == nullptr &&
        !(self->sectionFlags & kUberSectionInitialPending)) {
        const int32_t key = self->pendingKey;
        // Cleared before the condition runs, so a key that arrives while it is handled is not
        // lost.
        self->pendingKey = -1;
        // With no attacker, message 521 is passed to the instance in `dibs` instead.
        self->attacker.Set(nullptr);
        self->OnConditionValue(21, key);
    }
    // The section's delayed events, fade and countdown, as every state object's.
    STATEOBJ_Process(instance, &gGT);
}

bool UberObjectSection_VQ8::TestCondition(const UberTransitionRecord* t) {
    // Only kind 18, health at most the value, is decided here. Without a health component it is
    // false.
    if (t == nullptr || t->conditionKind != 18) return UberObjectSection::TestCondition(t);
    const qel::HealthComponent* health = instance != nullptr ? instance->health : nullptr;
    return health != nullptr && static_cast<float>(health->m_health) <= FloatOf(t->conditionValue);
}

// Posts a push of fixed strength that points from the source to this section; `at` is where it
// acts.
void UberObjectSection_VQ8::Push(Instance* source, const qel::Vector3& at) {
    if (instance == nullptr) return;
    UberForceRecord push;
    push.point = at;
    push.source = source;
    push.kind = static_cast<int32_t>(kPushKind);
    // This direction is kept when there is no source or when both positions coincide, which also
    // avoids dividing by a zero length.
    qel::Vector3 away(0.0f, 1.0f, 0.0f);
    if (source != nullptr) {
        const qel::Vector3 d = instance->position - source->position;
        const float length = qel::Vector3Length(d);
        if (length > 0.0f) away = qel::Vector3(d.x / length, d.y / length, d.z / length);
    }
    // A section at (3, 0, 4) from the source has the distance 5 and the direction (0.6, 0, 0.8),
    // so the impulse is (300, 0, 400).
    push.impulse = qel::Vector3(away.x * kPushStrength, away.y * kPushStrength, away.z * kPushStrength);
    // The message carries the address of a local record, which is valid only until this method
    // returns. The base handler passes it to ApplyExternalForces.
    INSTANCE_PostMessage(instance, 43, reinterpret_cast<uintptr_t>(&push));
}

// Kinds 17 (amount at least the value) and 19 (the damage type); kind 18
// (health at most the value) ends the search after its chance test when
// `healthEnds`.
void UberObjectSection_VQ8::FireDamageTransitions(int32_t amount, int32_t damageType, bool healthEnds) {
    if (transition != nullptr || endSequence != nullptr || (sectionFlags & kUberSectionInitialPending)) return;
    const UberStateRecord* s = State(state);
    for (uint32_t i = 0; s != nullptr && i < s->transitionCount; ++i) {
        const UberTransitionRecord* t = s->transitions.Get()[i].Get();
        // The amount is compared with the value read as a float, and equality counts: a value of
        // 10 fires for an amount of 10.
        const bool byAmount = t->conditionKind == 17 && FloatOf(t->conditionValue) <= static_cast<float>(amount);
        // Here the same word is read as an integer, not as float bits.
        const bool byType = t->conditionKind == 19 && static_cast<int32_t>(t->conditionValue) == damageType;
        const bool byHealth = healthEnds && t->conditionKind == 18;
        if (!byAmount && !byType && !byHealth) continue;
        if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) continue;
        if (byHealth) {
            const qel::HealthComponent* h = instance->health;
            // The limit is cut to a whole number: 25.9 becomes 25, so a health of 25 passes and 26
            // does not.
            const auto limit = static_cast<int32_t>(FloatOf(t->conditionValue));
            if (h != nullptr && h->m_health <= limit) FollowTransition(t, false);
            // Returns even when the health is still above the limit. With health 40 and a value of
            // 25 nothing starts, and the records after this one are not tried.
            return;
        }
        FollowTransition(t, false);
        return;
    }
}

bool UberObjectSection_VQ8::OnHitWithoutDamage(Instance* instance, qel::DamageCallbackData* damage) {
    auto* self = GetUberObjectSectionVQ8(instance);
    // Hits that carry damage are left to OnDamaged, so one hit is not handled twice. The result is
    // true on every path.
    if (self == nullptr || damage == nullptr || damage->amount != 0) return true;
    self->FireDamageTransitions(damage->amount, damage->damageType, false);
    self->Push(damage->source, damage->hit);
    return true;
}

void UberObjectSection_VQ8::OnDamaged(Instance* instance, qel::DamageCallbackData* damage) {
    auto* self = GetUberObjectSectionVQ8(instance);
    if (self == nullptr || damage == nullptr) return;
    // Damage conditions are tried before the push is posted. ApplyExternalForces looks for force
    // conditions only while no transition runs, so damage has the first choice.
    self->FireDamageTransitions(damage->amount, damage->damageType, true);
    if (Instance* source = damage->source) {
        if (source->flags & kInstanceFlagPlayer) {
            // `dibs` keeps whoever caused the latest damage: the player directly, or the shooter
            // of a projectile. Other sources leave the earlier entry in place. Message 521 uses it
            // as a fallback.
            self->dibs.Set(source);
        } else if (INSTANCE_GetFamilyId(source) == kFamilyProjectile) {
            if (const LaunchedObject* projectile = PHYSOBJ_GetLaunchedObject(source))
                self->dibs.Set(projectile->shooter.Get());
        }
    }
    self->Push(damage->source, damage->hit);
}

// Null when the section has no record or names no grab joint. Grab and query 373 both take the
// joint's data from here.
const EngagementGrabJoint* UberObjectSection_VQ8::GrabDescriptor() const {
    if (instance == nullptr || record == nullptr) return nullptr;
    return OBJDATA_Ref(instance, qel::Ref32<EngagementGrabJoint>::FromOffset(record->grab));
}

void UberObjectSection_VQ8::Grab(Instance* grabber) {
    const EngagementGrabJoint* grab = GrabDescriptor();
    // A second grab keeps the joint the first one made.
    if (grab != nullptr && grabJoint == nullptr && grabber != nullptr) {
        // The joint is stored only when its creation succeeds, so after a failure a later grab
        // tries again.
        JointDescription d = EngagementGrabJoint_Description(*grab);
        Joint* joint = nullptr;
        if (PHYSOBJ_CreateJointFromMarker(instance, grabber, &d, &joint)) grabJoint = joint;
    }
    // A snapshot restored by ReadSaved can be applied only once a joint exists. Clearing `present`
    // makes sure it is applied a single time and not on a later grab.
    if (grabJoint != nullptr && grabSnapshot.present != 0) {
        JointSnapshot_Apply(grabSnapshot, grabJoint);
        grabSnapshot.present = 0;
    }
    // These conditions are reported even when no joint was made. The second one is skipped if the
    // first started a transition.
    OnConditionKind(22);
    if (transition == nullptr) OnConditionValue(20, 5);
}

void UberObjectSection_VQ8::OnMoveHit(Instance* playerInstance) {
    const Player* player = PlayerOfInstance(playerInstance);
    // Only a player character with a current target counts, and a section in transition ignores
    // the hit.
    if (player == nullptr || player->m_moveState.target.Get() == nullptr || transition != nullptr) return;
    const uint8_t* move = player->m_moveState.currentMove;
    if (move == nullptr || moveList == nullptr) return;
    const uint8_t* moves = OBJDATA_Ref(instance, moveList->moves, moveList->count, kUberMoveRecordSize);
    for (uint32_t i = 0; moves != nullptr && i < moveList->count; ++i) {
        // The move is matched by address, so it has to be the very record in this section's list;
        // another record with the same id does not count. The list is untyped bytes, hence the
        // step by record size.
        if (moves + i * kUberMoveRecordSize != move) continue;
        int32_t id = 0;
        // The first four bytes of a move record are its id.
        std::memcpy(&id, move, sizeof id);
        OnConditionValue(20, id);
        // Set whether or not the condition started a transition. Message 521 is passed to this
        // instance first.
        attacker.Set(playerInstance);
        return;
    }
}

uintptr_t UberObjectSection_VQ8::HandleMessage(Instance* instance, ObjStateMessage* message) {
    auto* self = GetUberObjectSectionVQ8(instance);
    // Cases leave with `break`, so messages handled here still reach the base handler below, as do
    // ids that are not listed.
    if (self != nullptr) switch (message->id) {
        case 285:
            if (instance->health != nullptr && message->data != 0) {
                const auto* payload = reinterpret_cast<const DamageMessageData*>(message->data);
                qel::DamageInfo damage;
                damage.amount = static_cast<int32_t>(payload->amount);
                damage.damageType = payload->value;
                damage.source = payload->source;
                // The damage comes back through the callbacks set in the constructor, which start
                // the transitions and the push.
                instance->health->TakeDamage(damage, nullptr);
            }
            break;
        case 336:
            // Only stored here; Process delivers it when the section is free.
            self->pendingKey = static_cast<int32_t>(message->data);
            break;
        case 346:
            self->OnMoveHit(reinterpret_cast<Instance*>(message->data));
            break;
        case 358:
            self->Grab(message->data != 0 ? reinterpret_cast<const UberGrabMessage*>(message->data)->grabber : nullptr);
            break;
        case 391:
            if (self->grabJoint != nullptr) {
                // The callback is removed first, so destroying the joint does not call back into
                // its owner. Clearing the pointer afterwards lets a later grab make a new joint.
                self->grabJoint->SetDestroyCallback(nullptr);
                if (MultibodySystemImpl* world = PeekMultibodySystem()) world->DestroyJoint(self->grabJoint);
                self->grabJoint = nullptr;
            }
            // Reported even when no joint was held.
            self->OnConditionValue(23, 0);
            break;
        case 511:
            self->OnConditionValue(24, 0);
            break;
        case 512:
            QEL_DPRINTF(g_dcInstance, "UberObject section %u (intro %u): message 512\n", self->record->number,
                        instance->introUniqueID);
            self->OnConditionValue(25, 0);
            break;
        case 521: {
            // The message is passed on to the attacker, or to `dibs` when there is none or it is
            // this instance itself. It is not sent back to this instance, which would relay it
            // again.
            Instance* to = self->attacker.Get();
            if (to == nullptr || to == instance) to = self->dibs.Get();
            if (to != nullptr && to != instance) INSTANCE_PostMessage(to, 521, message->data);
            break;
        }
        default:
            break;
        }
    return UberObjectSection::HandleBaseMessage(instance, message);
}

namespace {

// The instance's root frame: the slot before bone 0 when it keeps one, else
// identity at its position.
qel::Matrix4 RootFrame(const Instance* instance) {
    // Index -1 is valid only when the instance keeps a root slot, so that test must come before
    // the access.
    if (instance->boneMatrices != nullptr && INSTANCE_HasRootSlot(instance)) return instance->boneMatrices[-1];
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    return m;
}

uintptr_t ScratchMatrix(const qel::Matrix4& m) {
    // Queries answer with a pointer, and the matrix passed in may be a local or a temporary, so it
    // is copied into scratch memory first.
    auto* copy = static_cast<qel::Matrix4*>(qel::ScratchRing_Alloc(sizeof(qel::Matrix4)));
    *copy = m;
    return reinterpret_cast<uintptr_t>(copy);
}

// Query 221: a scratch copy of the offset from the instance's position to
// the centre of its current model's last sphere of kind 2 (the high byte of
// its flags), placed by the instance's root frame; zero without one.
const float* LastShapeTwoSphereOffset(Instance* instance) {
    const InstanceModelState* model = INSTANCE_GetModelRecord(instance);
    const ObjectBoneSphereRecord* found = nullptr;
    for (int32_t i = 0; model != nullptr && model->primitives != nullptr && i < model->primitiveCount; ++i) {
        const InstancePrimitive& p = model->primitives[i];
        if (p.type != kPrimitiveSphere || p.data == nullptr) continue;
        const auto* sphere = reinterpret_cast<const ObjectBoneSphereRecord*>(p.data);
        // The search does not stop at a match, so the last one wins. Flags of 0x0213 give 2 and
        // match, 0x0113 gives 1 and does not. The cast to 16 bits keeps higher bits and the sign
        // out of the comparison.
        if ((static_cast<uint16_t>(sphere->flags) >> 8) == 2) found = sphere;
    }
    if (found == nullptr) return qel::ScratchRing_AllocVector3(0.0f, 0.0f, 0.0f);
    qel::Vector3 world;
    qel::Matrix4TransformPoint(world, RootFrame(instance),
                               qel::Vector3(found->centre[0], found->centre[1], found->centre[2]));
    // The centre was placed in world space, so the position is subtracted to leave an offset.
    return qel::ScratchRing_AllocVector3(world.x - instance->position.x, world.y - instance->position.y,
                                         world.z - instance->position.z);
}

// Query 225: whether any marker of any model of the object has the flag bit.
bool AnyMarkerHasFlag(const Instance* instance, uint32_t bit) {
    // Looks through all models of the object's definition, not just the one shown now. Null models
    // and bones without markers are passed over.
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || def->models.IsNull()) return false;
    for (int32_t m = 0; m < def->modelCount; ++m) {
        const qel::Ref32<ObjectModelHeader> model = def->models.Get()[m];
        const ObjectModelBoneTable* bones = model.IsNull() ? nullptr : ObjectModel::GetBones(model.Get());
        for (uint32_t b = 0; bones != nullptr && b < bones->boneCount; ++b) {
            const ObjectModelBone& bone = bones->bones.Get()[b];
            const auto* markers = reinterpret_cast<const ObjectMarkerRecord*>(bone.markers.Get());
            for (uint32_t k = 0; markers != nullptr && k < bone.markerCount; ++k)
                if ((markers[k].flags & bit) != 0) return true;
        }
    }
    return false;
}

}  // namespace

uintptr_t UberObjectSection_VQ8::Query(Instance* instance, int32_t query) {
    const auto* self = GetUberObjectSectionVQ8(instance);
    // Without a section of this class or its record, the general answer is used. Results share one
    // integer type: some are pointers, others numbers or 0 and 1, depending on the query.
    if (self == nullptr || self->record == nullptr) return INSTANCE_DefaultQuery(instance, query);
    const UberSectionRecord& r = *self->record;
    switch (query) {
    case 11: {
        // The section's marker frame, else its root frame.
        qel::Matrix4 m;
        // A negative marker id means that the section names none.
        if (r.markerId >= 0 && INSTANCE_GetMarkerMatrixByFirstId(instance, r.markerId, m, false))
            return ScratchMatrix(m);
        return ScratchMatrix(RootFrame(instance));
    }
    case 221:
        return reinterpret_cast<uintptr_t>(LastShapeTwoSphereOffset(instance));
    case 373: {
        const EngagementGrabJoint* grab = self->GrabDescriptor();
        return grab != nullptr ? reinterpret_cast<uintptr_t>(PHYSOBJ_FindJointMarker(instance, grab->marker)) : 0;
    }
    case 224: {
        // The query data is a vector whose first word names the marker on the
        // way in and which holds the marker's world position on the way out.
        auto* vector = reinterpret_cast<float*>(INSTANCE_GetQueryData());
        // The same memory serves as input and output, so the id is copied out before anything is
        // written. On a failure the caller's vector stays unchanged.
        if (vector == nullptr) return 0;
        int32_t id = 0;
        std::memcpy(&id, vector, sizeof id);
        qel::Matrix4 m;
        if (!INSTANCE_GetMarkerMatrixByFirstId(instance, id, m, false)) return 0;
        vector[0] = m.m[3][0];
        vector[1] = m.m[3][1];
        vector[2] = m.m[3][2];
        vector[3] = 1.0f;
        return 1;
    }
    case 225:
        // The remainder keeps the shift inside 32 bits: data of 35 asks for bit 3.
        return AnyMarkerHasFlag(instance, 1u << (INSTANCE_GetQueryData() % 32)) ? 1 : 0;
    case 85:
        // No moves are offered during a transition, in step with OnMoveHit, which ignores hits
        // then.
        return self->transition != nullptr ? 0 : reinterpret_cast<uintptr_t>(self->moveList);
    case 158:
        return static_cast<uintptr_t>(-1);
    case kQueryKeepScriptBound:
        return 1;
    case 374:
        return r.query374;
    case 375:
        return r.queryFlags76 & 1u;
    case 376: {
        const auto* body = static_cast<const Body*>(instance->rigidBody);
        // A section without a body counts as having reached the speed.
        if (body == nullptr) return 1;
        // The body's speed is compared with the same field that query 377 returns.
        return qel::Vector3Length(body->GetLinearVelocity()) >= static_cast<float>(r.distance) ? 1 : 0;
    }
    case 377:
        return static_cast<uintptr_t>(static_cast<intptr_t>(r.distance));
    case 378:
        return static_cast<uintptr_t>(static_cast<intptr_t>(r.value80));
    case 379:
        // Three queries share this field, one bit each: a value of 5 answers 1 here, 0 for 387 and
        // 1 for 392.
        return r.queryFlags82 & 1u;
    case 387:
        return (r.queryFlags82 >> 1) & 1u;
    case 392:
        return (r.queryFlags82 >> 2) & 1u;
    case 404:
        // The step through a signed 32-bit value extends the sign: 0xFFFFFFFF is returned as -1
        // also where pointers are 64 bits wide.
        return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(r.query404)));
    case 217:
        return (r.flags & kUberSectionRigidBody) ? reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, r.physics)) : 0;
    default:
        return INSTANCE_DefaultQuery(instance, query);
    }
}

// Carries out the kinds that this class knows and hands the rest to the base. Kinds 9, 37, 38 and
// 39 reach every section of the composite, as does kind 8; the others handled here act on this
// section or on one that they name.
void UberObjectSection_VQ8::RunAction(const UberActionRecord* action, bool loading, uint8_t* offList,
                                      int32_t* offCount, uint8_t* onList, int32_t* onCount, uint8_t* skip) {
    if (action == nullptr) return;
    const uint32_t kind = action->kind;
    const uint32_t p1 = action->params[0];
    const bool loadingKind = kind == 8 || kind == 9 || kind == 36 || kind == 37;
    // While loading, kinds 8, 9, 36 and 37 run here and kind 29 goes to the base. The others are
    // dropped.
    if (loading && !loadingKind) {
        if (kind == 29) UberObjectSection::RunAction(action, loading, offList, offCount, onList, onCount, skip);
        return;
    }
    switch (kind) {
    case 8:
    case 9:
        ForEachSectionOf(*this, [kind](UberObjectSection_VQ8& s) {
            // `obstacleWanted` guards both directions, so asking twice for the same state neither
            // builds a second obstacle nor destroys one that is already gone.
            if (kind == 8 && s.obstacleWanted) NAVOBSTACLE_Destroy(&s.obstacle);
            if (kind == 9 && !s.obstacleWanted && s.instance != nullptr)
                NAVOBSTACLE_Init(&s.obstacle, s.instance, false, static_cast<int32_t>(s.obstacleMask));
            s.obstacleWanted = kind == 9;
        });
        return;
    case 14:
        // Only an entry of the object's health data table is taken.
        if (instance->health != nullptr) {
            const ObjectHealthRecord* entry = HealthDataEntry(static_cast<int32_t>(p1));
            // The index changes only after the component has taken the entry. Save writes this
            // index and ReadSaved takes the entry again from it.
            if (entry != nullptr && INSTANCE_ReinitHealthComponentFrom(instance, entry))
                healthDataIndex = static_cast<int32_t>(p1);
        }
        return;
    case 33:
        ApplyAttackRecord(instance, qel::Ref32<ObjectAttackRecord>::FromOffset(p1).Get());
        return;
    case 32:
        // The parameter is a fraction of the maximum, and the result is cut to a whole number: a
        // maximum of 80 and a parameter of 0.25 heal 20.
        if (qel::HealthComponent* h = instance->health)
            h->Heal(static_cast<int32_t>(static_cast<float>(h->m_maximum) * FloatOf(p1)));
        return;
    case 34:
        if (const UberLauncherRecord* launcher = LauncherRecord(p1)) FireLauncher(instance, launcher, nullptr);
        return;
    case 35: {
        const UberLauncherRecord* launcher = LauncherRecord(p1);
        if (launcher == nullptr) return;
        // Another section fires when p2 names one that exists.
        Instance* from = composite != nullptr ? composite->GetSectionInstance(static_cast<int32_t>(action->params[1]))
                                              : nullptr;
        // With no composite or no such section, this section's own instance fires.
        if (from == nullptr) from = instance;
        UberObjectSection* shooter = GetUberObjectSection(from);
        (shooter != nullptr ? shooter : this)->FireLauncher(from, launcher, nullptr);
        return;
    }
    case 36:
        ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(instance);
        return;
    case 37:
        ForEachSectionOf(*this, [](UberObjectSection_VQ8& s) {
            ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(s.instance);
        });
        return;
    case 38:
        // Each section looks in its own list, so the sections may start different sequences of the
        // same type, and those without one are unaffected.
        ForEachSectionOf(*this, [p1](UberObjectSection_VQ8& s) { s.StartEndSequenceOfType(p1); });
        return;
    case 39:
    case 40: {
        const auto ref = qel::Ref32<UberEndSequenceRecord>::FromOffset(p1);
        const UberEndSequenceRecord* end = ref.Get();
        const auto start = [end](UberObjectSection_VQ8& s) {
            // The parameter names a single record, so only sections whose own list holds it may
            // start it. Besides keeping the sequence valid for the section, this gives Save an
            // index to write.
            if (s.endSequence == nullptr && s.EndSequenceIndex(end) >= 0) s.StartEndSequence(end);
        };
        if (kind == 39)
            ForEachSectionOf(*this, start);
        else
            start(*this);
        return;
    }
    case 41:
    case 42: {
        const UberObjectData* d = DataOf(*this);
        if (d == nullptr) return;
        // Only a record of its table (or null) is taken.
        if (kind == 41) {
            const auto* list = qel::Ref32<UberMoveListRecord>::FromOffset(p1).Get();
            // A parameter of 0 clears the list. Any other record must belong to the object's
            // table, since Save stores the choice as an index into that table.
            if (p1 == 0 || UberTableIndex(OBJDATA_Ref(instance, d->moveLists, d->moveListCount), d->moveListCount, list) >= 0)
                moveList = list;
        } else {
            const auto* t = qel::Ref32<UberTagRecord>::FromOffset(p1).Get();
            if (p1 == 0 || UberTableIndex(OBJDATA_Ref(instance, d->sectionTags, d->sectionTagCount), d->sectionTagCount, t) >= 0)
                tag = t;
        }
        return;
    }
    default:
        // This also takes kind 29 outside loading.
        UberObjectSection::RunAction(action, loading, offList, offCount, onList, onCount, skip);
        return;
    }
}

bool UberObjectSection_VQ8::Save(SaveSizedWriter& w) {
    // The base data comes first, and ReadSaved reads it first as well.
    if (!UberObjectSection::Save(w)) return false;
    const UberObjectData* d = DataOf(*this);
    // The current records are saved as table indices, with -1 for none.
    const int32_t moveIndex =
        d != nullptr ? UberTableIndex(OBJDATA_Ref(instance, d->moveLists, d->moveListCount), d->moveListCount, moveList) : -1;
    const int32_t tagIndex =
        d != nullptr ? UberTableIndex(OBJDATA_Ref(instance, d->sectionTags, d->sectionTagCount), d->sectionTagCount, tag) : -1;
    // Health is saved as a fraction of the maximum, which ReadSaved can apply after it has chosen
    // the health entry. Without a component 1 is written, so the layout does not change.
    const float fraction = instance->health != nullptr ? instance->health->GetHealthFraction() : 1.0f;
    JointSnapshot::Capture(&grabSnapshot, grabJoint);
    uint8_t snapshot[kJointSnapshotBytes];
    JointSnapshot_Store(grabSnapshot, snapshot);
    // The order is end sequence, move list, tag, health fraction, health entry, joint snapshot,
    // and ReadSaved depends on it. The chain stops at the first write that fails.
    return w.WriteU32(static_cast<uint32_t>(EndSequenceIndex(endSequence))) &&
           w.WriteU32(static_cast<uint32_t>(moveIndex)) && w.WriteU32(static_cast<uint32_t>(tagIndex)) &&
           w.WriteF32(fraction) && w.WriteU32(static_cast<uint32_t>(healthDataIndex)) &&
           w.WriteBytes(snapshot, kJointSnapshotBytes);
}

bool UberObjectSection_VQ8::ReadSaved(SaveSizedReader& r, bool apply) {
    if (!UberObjectSection::ReadSaved(r, apply)) return false;
    uint32_t endField = 0, moveField = 0, tagField = 0, healthField = 0;
    float fraction = 1.0f;
    uint8_t snapshot[kJointSnapshotBytes];
    // All fields are read into locals first, so data that is too short changes nothing in this
    // class.
    if (!r.ReadU32(&endField) || !r.ReadU32(&moveField) || !r.ReadU32(&tagField) || !r.ReadF32(&fraction) ||
        !r.ReadU32(&healthField) || !r.ReadBytes(snapshot, kJointSnapshotBytes))
        return false;
    const UberObjectData* d = DataOf(*this);
    const auto end = static_cast<int32_t>(endField), move = static_cast<int32_t>(moveField),
               tagIndex = static_cast<int32_t>(tagField), healthIndex = static_cast<int32_t>(healthField);
    // Each index is -1 or a record of its table.
    const uint32_t moves = d != nullptr ? d->moveListCount : 0, tags = d != nullptr ? d->sectionTagCount : 0;
    // With two sequences, -1, 0 and 1 pass; 2 and -2 are refused. The other indices follow the
    // same pattern.
    if (end < -1 || (end >= 0 && EndSequence(end) == nullptr)) return r.Refuse("an end sequence the section does not have");
    if (move < -1 || (move >= 0 && static_cast<uint32_t>(move) >= moves)) return r.Refuse("a move list the object does not have");
    if (tagIndex < -1 || (tagIndex >= 0 && static_cast<uint32_t>(tagIndex) >= tags))
        return r.Refuse("a section tag the object does not have");
    if (healthIndex != -1 && HealthDataEntry(healthIndex) == nullptr) return r.Refuse("health data the object does not have");
    // A section born with more than its maximum saves more than 1.
    if (!(fraction >= 0.0f) || !std::isfinite(fraction)) return r.Refuse("a health fraction out of range");
    JointSnapshot restored;
    if (!JointSnapshot_Read(snapshot, &restored)) return r.Refuse("a grab joint snapshot out of range");
    // Every check of this class comes before this line. A call without `apply` therefore validates
    // the same data without changing the fields below.
    if (!apply) return true;
    endSequence = end >= 0 ? EndSequence(end) : nullptr;
    // `d` cannot be null here: an index of 0 or more has passed the test against the count, and
    // that count is 0 without data.
    moveList = move >= 0 ? &OBJDATA_Ref(instance, d->moveLists, d->moveListCount)[move] : nullptr;
    tag = tagIndex >= 0 ? &OBJDATA_Ref(instance, d->sectionTags, d->sectionTagCount)[tagIndex] : nullptr;
    // Covers a section that still uses its original health record. If another entry is taken
    // below, the fraction is applied again to the new maximum.
    if (instance->health != nullptr) instance->health->SetHealthPercentage(fraction);
    healthDataIndex = healthIndex;
    // A section that had taken another entry of the table takes it again,
    // at the saved fraction of that entry's maximum.
    if (healthIndex >= 0 && instance->health != nullptr &&
        INSTANCE_ReinitHealthComponentFrom(instance, HealthDataEntry(healthIndex)))
        instance->health->SetHealthPercentage(fraction);
    // The joint is not rebuilt here; the snapshot waits until Grab has one to apply it to.
    grabSnapshot = restored;
    return true;
}
