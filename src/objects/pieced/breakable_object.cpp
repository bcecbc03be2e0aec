/*
 * Runs an object that stands as one compound body until a hit response makes it shake or break
 * into loose pieces. Contacts, contact lists, damage and message 44 only store a pending response
 * and a hit point; BREAKABLE_Process takes it up on its next run and hands it to
 * BREAKABLE_Respond, which starts a shake or breaks the object. Breaking swaps the shared body for
 * bodies of the pieces, after which the object follows its first live piece. The bits in
 * familyFlags steer nearly every path, and BREAKABLE_Init must have stored the state block before
 * messages can act on it. A save holds the state and one record per piece slot.
 */
#include "objects/pieced/breakable_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/body_transform.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "instance/markup/markup_manager.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_state.h"
#include "objects/pieced/piece_set.h"
#include "objects/family/radial_blast.h"
#include "render/layer/fx_instance.h"
#include "objects/family/reaction_component.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// Turns a response's shakeDelay from ticks into milliseconds: a delay of 30 gives 999.99, cut to
// 999 ms.
constexpr float kMsPerTick = 33.333f;
// Scales the velocity that message 401 carries down to what the body is given: 60 becomes 2.
constexpr float kPerFrame = 1.0f / 30.0f;
constexpr uint32_t kObjectSecondWordPieced = 0x40000000u;
constexpr uint32_t kInstanceFlag55 = 0x2000000;
constexpr uint32_t kScriptEventBreak = 72;
constexpr uint32_t kDefinitionFlagBit2 = 0x4;   // damage from such an object counts as an object's
constexpr uint32_t kDefinitionFlagBit3 = 0x8;   // contacts of kind 13 from such an object count
// Marks a response's shakeAnim or breakAnim as unset; no animation is started for it.
constexpr uint32_t kNoAnim = 255;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

PieceRecords RecordsOf(const Instance* instance, const BreakableObjectRecord* record) {
    return record != nullptr ? PIECES_Records(instance, record->pieces, record->pieceCount) : PieceRecords{};
}

// A non-null result also means `record` is non-null, so callers may read record->ruleCount after
// testing only the rules.
const HitResponseRule* RulesOf(const Instance* instance, const BreakableObjectRecord* record) {
    return record != nullptr ? OBJDATA_Ref(instance, record->rules, record->ruleCount) : nullptr;
}

const HitResponse* ResponseOf(const Instance* instance, const HitResponseRule& rule) {
    return OBJDATA_Ref(instance, rule.response);
}

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// Gives 0 for a null instance or one without a definition block, so flag tests on a contact's
// `other` simply fail when there is none.
uint32_t DefinitionFlags(const Instance* instance) {
    const ObjectDefinitionBlock* block = instance != nullptr ? INSTANCE_GetDefinitionBlock(instance) : nullptr;
    return block != nullptr ? block->flags : 0;
}

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Clears the pin when something else destroys the joint, so the state never keeps a dead pointer.
// The comparison matters: a joint the object has already let go of must not clear a newer one.
void FixedJointDestroyed(void* userData, Joint* joint) {
    auto* instance = static_cast<Instance*>(userData);
    BreakableObject* data = instance != nullptr ? BREAKABLE_Data(instance) : nullptr;
    if (data != nullptr && data->fixedJoint == joint) data->fixedJoint = nullptr;
}

// The field is emptied before the joint is destroyed, so FixedJointDestroyed finds nothing left to
// clear. The world is only peeked at and the joint checked for life, because either may already be
// gone during teardown.
void DestroyFixedJoint(BreakableObject* data) {
    if (data->fixedJoint == nullptr) return;
    Joint* joint = data->fixedJoint;
    data->fixedJoint = nullptr;
    if (MultibodySystemImpl* world = PeekMultibodySystem(); world != nullptr && world->IsLiveJoint(joint))
        world->DestroyJoint(joint);
}

// The pieces share the intact body: they let go of it before it goes.
void DestroyIntactBody(Instance* instance, BreakableObject* data) {
    // Only pieces that point at the object's own body are cleared; a piece with a body of its own
    // keeps it. The pin goes next, before the body it holds.
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
        if (Instance* piece = data->pieceSet.Piece(i); piece != nullptr && piece->rigidBody == instance->rigidBody)
            piece->rigidBody = nullptr;
    DestroyFixedJoint(data);
    INSTANCE_DestroyPhysics(instance);
}

// Stores a response for the next BREAKABLE_Process instead of acting inside a message, so bodies
// are not swapped in the middle of a contact report. A later hit in the same step replaces an
// earlier one, while a null response leaves the earlier one standing. The two kinds that break at
// once drop the pin here already; the shaking kinds keep it while they shake.
void MakePending(Instance* instance, BreakableObject* data, const HitResponse* response, const Vector3& at) {
    if (response == nullptr) return;
    if (instance->scriptObject != nullptr) FireScriptDeathEvent(instance->scriptObject);
    data->pending = response;
    data->pendingHit = at;
    if (response->kind == kResponseBreak || response->kind == kResponseBreakBlast) DestroyFixedJoint(data);
}

// Every piece back at its rest place, offset by `offset` in world axes.
void PlacePieces(Instance* instance, BreakableObject* data, const Vector3& offset) {
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) {
        Instance* piece = data->pieceSet.Piece(i);
        if (piece == nullptr) continue;
        // A piece at rest has the object's own position and rotation, so its model is laid out
        // around the object's origin. The offset is added to the object's position and not to the
        // piece's, so repeated shake offsets never pile up.
        piece->position = instance->position + offset;
        piece->position.w = 0.0f;
        piece->rotation = instance->rotation;
        // The matrices are derived from position and rotation and would lag behind without this.
        INSTANCE_UpdateMatrices(piece);
    }
}

// Ends a shake without a break. With the shaking bit cleared, the next matching hit can start a
// new shake, which BREAKABLE_Respond refuses while one is running.
void StopShake(Instance* instance, BreakableObject* data) {
    data->familyFlags &= ~kBreakableShaking;
    data->current = nullptr;
    data->shakeElapsed = 0.0f;
    PlacePieces(instance, data, Vector3());
}

// Turns a response pointer into a rule index, because a pointer means nothing in a save. If two
// rules share one response, the first index is given, and it leads back to the same response on
// load. -1 stands for none.
int32_t ResponseIndex(const Instance* instance, const HitResponse* response) {
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    const HitResponseRule* rules = RulesOf(instance, record);
    if (rules == nullptr || response == nullptr) return -1;
    for (uint32_t i = 0; i < record->ruleCount; ++i)
        if (ResponseOf(instance, rules[i]) == response) return static_cast<int32_t>(i);
    return -1;
}

void Break(Instance* instance, const HitResponse* response, const Vector3& hitPoint, bool blast) {
    BreakableObject* data = BREAKABLE_Data(instance);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    // A second break is refused here: the intact body and the obstacle are gone after the first.
    if (data == nullptr || record == nullptr || (data->familyFlags & kBreakableBroken)) return;
    INSTANCE_RaiseScriptEvent(instance, kScriptEventBreak, 0, nullptr);
    // Must be read before DestroyIntactBody, since the loose pieces start with the velocity of the
    // body that is about to go. Without a body they start from rest.
    const Vector3 velocity = BodyOf(instance) != nullptr ? BodyOf(instance)->GetLinearVelocity() : Vector3();
    DestroyIntactBody(instance, data);
    data->familyFlags |= kBreakableBroken;
    data->familyFlags &= ~kBreakableShaking;
    const PieceRecords records = RecordsOf(instance, record);
    const uint32_t flags = response != nullptr ? response->flags : 0;
    // Takes any shake offset out again, so the loose bodies are made at the rest places and not at
    // the last swing.
    PlacePieces(instance, data, Vector3());
    PIECES_MakeBodies(instance, data->pieceSet, velocity, (flags & kResponseNoCollide) != 0, records, kPieceLoose);
    // The object's total mass is reached by the loose bodies (the intact body
    // keeps the pieces' own solid).
    PIECES_ScaleToTotalMass(data->pieceSet, record->totalMass);
    // Runs only after the loose bodies exist. The centre is the hit point if the response asks for
    // it, otherwise the marker on the first live piece that has it, otherwise the object's
    // position. For example, if piece 0 lacks the marker and pieces 1 and 2 have it, piece 1 gives
    // the centre.
    if (blast && response != nullptr && response->blastRadius > 0.0f) {
        Vector3 centre = instance->position;
        qel::Matrix4 marker;
        if (flags & kResponseBlastAtHit) {
            centre = hitPoint;
        } else if (response->blastMarker > 0) {
            for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) {
                const Instance* piece = data->pieceSet.Piece(i);
                if (piece != nullptr && INSTANCE_GetMarkerMatrixByFirstId(piece, response->blastMarker, marker, false)) {
                    centre = Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2], 0.0f);
                    break;
                }
            }
        }
        RadialBlast(instance, centre, response->blastRadius, response->blastStrength, response->blastDamage, 1,
                    flags & kResponseBlastModeMask);
    }
    if (flags & kResponseRemovePoints) data->familyFlags |= kBreakablePointsRemoved;
    if (flags & kResponseRemoveMarkup) {
        // The mark is kept beside the removal because it is saved: BREAKABLE_ReadSave uses it to
        // take the markup off again after a load.
        data->familyFlags |= kBreakableMarkupRemoved;
        if (VQMarkupManager* markup = GetMarkupManager())
            for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
                if (Instance* piece = data->pieceSet.Piece(i); piece != nullptr && piece->markup != nullptr)
                    markup->RemoveInstanceMarkup(piece);
    }
    PIECES_StartFade(data->pieceSet, records);
    if (response != nullptr && response->breakAnim != kNoAnim && instance->anim != nullptr) {
        INSTANCE_PlayObjectAnimOnce(instance, response->breakAnim);
        // Clears an end mark left by an earlier animation; otherwise BREAKABLE_Process would take
        // this one as finished on its next look at the flag.
        data->flags &= ~kObjStateAnimEnded;
        data->familyFlags |= kBreakableBreakAnim;
    }
    // From here on BREAKABLE_Process must not update the obstacle, which is why it tests the
    // broken bit again before doing so.
    if (record->obstacle != 0) NAVOBSTACLE_Destroy(&data->obstacle);
}

// Once broken, damage goes to the pieces and the object's rules no longer count. While intact,
// hits are dropped during a shake or when hits are ignored, and otherwise the first matching rule
// decides.
void Damage(Instance* instance, BreakableObject* data, const DamageMessageData* damage) {
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (damage == nullptr || record == nullptr) return;
    if (data->familyFlags & kBreakableBroken) {
        if (Body* body = BodyOf(instance)) body->Wake();
        PIECES_TakeDamage(instance, damage, data->pieceSet, RecordsOf(instance, record));
        return;
    }
    if (data->familyFlags & (kBreakableShaking | kBreakableIgnoreHits)) return;
    if (Body* body = BodyOf(instance)) body->Wake();
    const HitResponseRule* rules = RulesOf(instance, record);
    if (rules == nullptr) return;
    const HitResponseRule* match = nullptr;
    for (uint32_t i = 0; i < record->ruleCount && match == nullptr; ++i)
        if (BREAKABLE_MatchDamageRule(instance, rules[i], *damage)) match = &rules[i];
    if (match == nullptr) return;
    // Only matching hits count down, and the response comes when the count reaches zero or less.
    // With hitsLeft at 3, two hits leave 2 and 1 and only record the damage; the third leaves 0
    // and makes the response pending. A count that starts at 0 responds to the first hit.
    --data->hitsLeft;
    // These fields answer queries 246 to 248 and are written for each counted hit, also for those
    // that do not yet trigger the response.
    data->damageTime = gGT.gameTimeMs;
    data->damageType = damage->value;
    data->damageShorts[0] = static_cast<int16_t>(PIECES_IndexOf(data->pieceSet, damage->second));
    if (data->hitsLeft > 0) return;
    // Damage without its first vector has no hit point, so the object's position stands in; a
    // blast set to go off at the hit is then centred there.
    const Vector3 at = damage->present[0] ? Vector3(damage->vectors[0][0], damage->vectors[0][1], damage->vectors[0][2], 0.0f)
                                          : instance->position;
    MakePending(instance, data, ResponseOf(instance, *match), at);
}

// While intact, the first matching rule makes its response pending; then, broken or not, the
// contact may push. Ignoring hits drops the contact altogether, the push included, but only while
// the object is intact.
void TakeContact(Instance* instance, BreakableObject* data, const PhysObjContact* contact) {
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (contact == nullptr || record == nullptr) return;
    const bool broken = (data->familyFlags & kBreakableBroken) != 0;
    if (!broken) {
        if (data->familyFlags & kBreakableIgnoreHits) return;
        if (const HitResponseRule* rules = RulesOf(instance, record)) {
            for (uint32_t i = 0; i < record->ruleCount; ++i) {
                if (!BREAKABLE_MatchContactRule(rules[i], *contact)) continue;
                // The rule alone is not enough for kind 13: the other object's definition must
                // carry the bit too, so a contact without another object never matches.
                if (contact->kind == 13 && !(DefinitionFlags(contact->other) & kDefinitionFlagBit3)) continue;
                // Set even when a shake is already running and no new response is taken:
                // BREAKABLE_Process reads it to restart the count of undisturbed time, so
                // continued contact keeps a timed shake going.
                data->familyFlags |= kBreakableHit;
                if (!(data->familyFlags & kBreakableShaking))
                    MakePending(instance, data, ResponseOf(instance, rules[i]), contact->point);
                break;
            }
        }
    }
    // Kind 10 is matched against the rules but gives no push, whether the object is intact or
    // broken.
    if (contact->kind == 10) return;
    Instance* target = instance;
    // The intact body is gone once broken, so the push goes to the piece that was hit. A piece
    // that no longer exists gives null and no push.
    if (broken) target = data->pieceSet.Piece(contact->hitPiece);
    if (target != nullptr) PHYSOBJ_ApplyContactPush(target, contact);
}

// Checks solver contacts against one rule only, the first that has the contact speed flag; later
// rules with the flag are not looked at. The first pair that passes makes the response pending and
// ends the search.
void ContactList(Instance* instance, BreakableObject* data, const ReactionContactList* list) {
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    const HitResponseRule* rules = RulesOf(instance, record);
    if (list == nullptr || rules == nullptr || (data->familyFlags & kBreakableBroken) || list->pairs == nullptr ||
        list->count <= 0)
        return;
    const HitResponseRule* rule = nullptr;
    for (uint32_t i = 0; i < record->ruleCount && rule == nullptr; ++i)
        if (rules[i].flags & kRuleContactSpeed) rule = &rules[i];
    if (rule == nullptr) return;
    for (int32_t c = 0; c < list->count; ++c) {
        const PhysObjContactPair& pair = list->pairs[c];
        const Vector3& v = pair.relativeVelocity;
        // Compares squares to spare a root: relative speeds below 5 are skipped. A velocity of (3,
        // 0, 4) has square 25 and goes on to the next test.
        if (v.x * v.x + v.y * v.y + v.z * v.z < 25.0f) continue;
        // Only the speed along the normal counts, in either direction, so sliding contacts do not
        // trigger. With velocity (3, 0, 4) and normal (0, 0, 1) the value is 4, which passes a
        // firstSpeed of 3.5 but not one of 4. The negated comparison also skips a NaN.
        if (!(std::fabs(qel::Vector3Dot(v, pair.normal)) > rule->firstSpeed)) continue;
        MakePending(instance, data, ResponseOf(instance, *rule), pair.point);
        return;
    }
}

// Makes the object whole again where it stands now, which after a break is the place of its first
// live piece. Pieces already removed stay missing. All family flags are dropped, including those
// that ignore hits or freeze the object. The pieces lose their loose bodies and return to rest
// before the compound body is built from them.
void Rebuild(Instance* instance, BreakableObject* data) {
    data->familyFlags = 0;
    data->current = nullptr;
    data->pending = nullptr;
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) {
        if (Instance* piece = data->pieceSet.Piece(i)) {
            INSTANCE_DestroyPhysics(piece);
            data->pieceSet.states[i].mode = kPieceHidden;
            data->pieceSet.states[i].stamp = 0;
        }
    }
    PlacePieces(instance, data, Vector3());
    BREAKABLE_BuildIntactBody(instance);
}

}  // namespace

// Null for an instance of another family, so callers can pass any instance. The cast through void*
// adjusts no address: the pointer from OBJSTATE_Get must be the very start of the BreakableObject
// that BREAKABLE_Init stored.
BreakableObject* BREAKABLE_Data(const Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyBreakable)) return nullptr;
    return static_cast<BreakableObject*>(static_cast<void*>(OBJSTATE_Get(instance)));
}

// The record is used only if all of it lies within the object's data. An object without one keeps
// its state but has no rules, hits or pieces, so callers must expect null here even when
// BREAKABLE_Data succeeds.
const BreakableObjectRecord* BREAKABLE_Record(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    const auto* at = static_cast<const BreakableObjectRecord*>(instance->objectData);
    return OBJDATA_Contains(instance, at, sizeof(BreakableObjectRecord)) ? at : nullptr;
}

// Builds one compound body from the live pieces, packed without gaps, so a missing slot does not
// leave a null part. The pieces must stand at their rest places before the call, as BREAKABLE_Init
// and Rebuild arrange. Returns false without state, a record or a body.
bool BREAKABLE_BuildIntactBody(Instance* instance) {
    BreakableObject* data = BREAKABLE_Data(instance);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (data == nullptr || record == nullptr) return false;
    Instance* parts[kPieceSetMaxPieces] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
        if (Instance* piece = data->pieceSet.Piece(i)) parts[n++] = piece;
    const PhysicsBodyRecord* descriptor = OBJDATA_Ref(instance, record->descriptor);
    if (!INSTANCE_CreateCompoundPhysics(instance, parts, n, descriptor)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: no intact body\n", PHYSOBJ_ObjectName(instance));
        return false;
    }
    for (int32_t i = 0; i < n; ++i) parts[i]->flags |= kPieceFlagHeld;
    if (record->pinFlags & kBreakablePinned) {
        // The pin holds the body to the world where it stands now.
        Body* body = BodyOf(instance);
        // If no joint can be made, the object stands unpinned but still counts as built. The user
        // data and the callback are what let FixedJointDestroyed find this object and clear the
        // field.
        data->fixedJoint = GetMultibodySystem().CreateJoint();
        if (data->fixedJoint != nullptr) {
            data->fixedJoint->InitFixed(nullptr, body, body->GetPosition());
            data->fixedJoint->SetUserData(instance);
            data->fixedJoint->SetDestroyCallback(&FixedJointDestroyed);
        }
    }
    return true;
}

// Serves both ends of the object's life: with the teardown flag set it releases everything,
// otherwise it sets the state up. A second call on an object that already has family data changes
// nothing.
void BREAKABLE_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        BreakableObject* data = BREAKABLE_Data(instance);
        if (data == nullptr) return;
        // While intact, the pieces only borrow the object's body, so they let go of it before they
        // are removed. Once broken, their bodies are their own and are left in place for
        // PIECES_Remove.
        if (!(data->familyFlags & kBreakableBroken))
            for (int32_t i = 0; i < data->pieceSet.Slots(); ++i)
                if (Instance* piece = data->pieceSet.Piece(i)) piece->rigidBody = nullptr;
        DestroyFixedJoint(data);
        for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) PIECES_Remove(data->pieceSet, i);
        if (const BreakableObjectRecord* record = BREAKABLE_Record(instance); record != nullptr && record->obstacle != 0)
            NAVOBSTACLE_Destroy(&data->obstacle);
        return;
    }
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(BreakableObject), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) BreakableObject{};
    INSTANCE_EnsureExtraBlock(instance);
    // The block must hang on the instance before ChangeState, because BREAKABLE_StateMain finds
    // its state through BREAKABLE_Data.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kBreakableStateFlags;
    ObjState::ChangeState(instance, &BREAKABLE_StateMain, 0);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    data->hitsLeft = record != nullptr ? record->hits : 0;
    // The reference point for saved piece placements; message 33 moves it along when it shifts the
    // object.
    data->introPosition = instance->position;
    if (ObjectDefinitionBlock* def = const_cast<ObjectDefinitionBlock*>(INSTANCE_GetDefinitionBlock(instance)))
        def->flags2 |= kObjectSecondWordPieced;
    // Drops a body the instance may already have; the compound body takes its place once the
    // pieces exist.
    INSTANCE_DestroyPhysics(instance);
    if (instance->anim != nullptr) {
        INSTANCE_InitAnimTracks(instance, 1);
        INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
    }
    if (record == nullptr) return;
    // The order is fixed: the compound body is made from the born pieces, so it cannot come first.
    PIECES_Birth(instance, data->pieceSet, RecordsOf(instance, record), false);
    BREAKABLE_BuildIntactBody(instance);
    if (record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, false, -1);
}

// Kinds 0 to 5 use six consecutive flag bits, so kind 3 tests kRuleContactKind0 shifted left by 3;
// changing the order of those bits breaks this. Kind 10 needs the speed flag and passes if either
// the impulse or the force is above its own limit. Other kinds not named here never match.
bool BREAKABLE_MatchContactRule(const HitResponseRule& rule, const PhysObjContact& contact) {
    const int32_t k = contact.kind;
    if (k == 10 && (rule.flags & kRuleContactSpeed))
        return Length(contact.impulse) > rule.firstSpeed || Length(contact.force) > rule.secondSpeed;
    if (k >= 0 && k <= 5) return (rule.flags & (kRuleContactKind0 << k)) != 0;
    if (k == 6) return (rule.flags & kRuleContactKind6) != 0;
    if (k == 13) return (rule.kind13 & 1) != 0;
    return false;
}

// The rule's own list of types is tried first and needs no source. A type not in the list can
// still match by flag: 13 has its own bit, and 1 to 3 need a source, either the player or an
// object whose definition carries the bit. Type 2 from the player tests kRuleDamagePlayer1 shifted
// left by 1. For a player source the player bits decide alone.
bool BREAKABLE_MatchDamageRule(const Instance* instance, const HitResponseRule& rule, const DamageMessageData& damage) {
    const int32_t type = damage.value;
    if (const int32_t* types = OBJDATA_Ref(instance, rule.damageTypes, rule.damageTypeCount))
        for (uint32_t i = 0; i < rule.damageTypeCount; ++i)
            if (types[i] == type) return true;
    if (type == 13) return (rule.flags & kRuleDamage13) != 0;
    if (type < 1 || type > 3 || damage.source == nullptr) return false;
    if (damage.source->flags & kInstanceFlagPlayer) return (rule.flags & (kRuleDamagePlayer1 << (type - 1))) != 0;
    if (DefinitionFlags(damage.source) & kDefinitionFlagBit2)
        return (rule.flags & (kRuleDamageObject1 << (type - 1))) != 0;
    return false;
}

// `fromProcess` is true only for the call that ends a shake; BREAKABLE_Process also passes on
// fresh hits, but with false. A shake therefore breaks the object only when its time is up, and
// hits that arrive during it or after a break are dropped.
void BREAKABLE_Respond(Instance* instance, const Vector3& hitPoint, const HitResponse* response, bool fromProcess) {
    BreakableObject* data = BREAKABLE_Data(instance);
    if (data == nullptr || response == nullptr) return;
    const bool shaking = (data->familyFlags & kBreakableShaking) != 0;
    if (shaking && fromProcess) {
        if (response->kind == kResponseShakeBreakBlast) BREAKABLE_BreakAtPoint(instance, response, hitPoint);
        else if (response->kind == kResponseShakeBreak) BREAKABLE_Break(instance, response, hitPoint);
        return;
    }
    if (shaking || (data->familyFlags & kBreakableBroken)) return;
    switch (response->kind) {
    case kResponseBreak: BREAKABLE_Break(instance, response, hitPoint); return;
    case kResponseBreakBlast: BREAKABLE_BreakAtPoint(instance, response, hitPoint); return;
    case kResponseShakeBreak:
    case kResponseShakeBreakBlast:
        data->familyFlags |= kBreakableShaking;
        data->current = response;
        data->shakeElapsed = 0.0f;
        // With a shakeDelay of 30 at game time 5000 the shake ends at 5999. The sum may wrap past
        // 32 bits, which the signed difference in BREAKABLE_Process allows for.
        data->shakeEnd = gGT.gameTimeMs +
                         static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(response->shakeDelay) * kMsPerTick));
        data->shakeAnimated = false;
        if (response->shakeAnim != kNoAnim && instance->anim != nullptr) {
            INSTANCE_PlayObjectAnimOnce(instance, response->shakeAnim);
            data->flags &= ~kObjStateAnimEnded;
            // Makes BREAKABLE_Process run the animation and end the shake with it; a shake without
            // an animation runs on time alone.
            data->shakeAnimated = true;
        }
        return;
    default: return;
    }
}

// Leaves out the blast even when the response has a blast radius.
void BREAKABLE_Break(Instance* instance, const HitResponse* response, const Vector3& hitPoint) {
    Break(instance, response, hitPoint, false);
}

// Adds the blast, though a response with a radius of zero still only breaks the object.
void BREAKABLE_BreakAtPoint(Instance* instance, const HitResponse* response, const Vector3& hitPoint) {
    Break(instance, response, hitPoint, true);
}

// One step of the object: take the pending hit, update the pieces, advance the shake, then the
// animation. A hit that breaks the object here is followed by the broken branch in the same step,
// so the new loose pieces get their first update at once.
void BREAKABLE_Process(Instance* instance) {
    BreakableObject* data = BREAKABLE_Data(instance);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (data == nullptr || record == nullptr) return;
    if (const HitResponse* pending = data->pending) {
        // Emptied before responding, so a hit that comes in while the response runs is kept for
        // the next step and not wiped.
        data->pending = nullptr;
        BREAKABLE_Respond(instance, data->pendingHit, pending, false);
    }
    const PieceRecords records = RecordsOf(instance, record);
    if (data->familyFlags & kBreakableBroken) {
        PIECES_Update(instance, data->pieceSet, records, true);
        // The object has no body of its own after a break, so it takes the place of the first live
        // piece. If that piece is removed, the next live slot takes over.
        for (int32_t i = 0; i < data->pieceSet.Slots(); ++i) {
            if (const Instance* piece = data->pieceSet.Piece(i)) {
                instance->position = piece->position;
                instance->rotation = piece->rotation;
                break;
            }
        }
    } else {
        PIECES_Update(instance, data->pieceSet, records, false);
        if ((data->familyFlags & kBreakableShaking) && data->current != nullptr) {
            const HitResponse& r = *data->current;
            const bool timed = (r.flags & kResponseShakeDuration) != 0;
            // Counts undisturbed time only: any matching contact since the last step sets it back
            // to zero. Without the duration flag it stays at zero and the shake can only end by
            // its delay or its animation.
            data->shakeElapsed = timed && !(data->familyFlags & kBreakableHit) ? data->shakeElapsed + gGT.frameTime : 0.0f;
            // Tested before the delay, so a shake left alone for longer than shakeDuration stops
            // without breaking, even if shakeEnd is reached in the same step.
            if (timed && data->shakeElapsed > static_cast<float>(r.shakeDuration)) {
                StopShake(instance, data);
            } else if (static_cast<int32_t>(gGT.gameTimeMs - data->shakeEnd) >= 0) {
                // Reached once the signed difference is zero or more, which also holds across a
                // wrap of the clock: an end of 0xFFFFFFF0 and a time of 0x10 differ by 32, so the
                // shake is over.
                BREAKABLE_Respond(instance, instance->position, data->current, true);
            } else {
                // The phase comes from the game clock and not from the start of the shake, so
                // objects with equal settings swing in step. At 1200 ms t is 40000. The sine
                // arguments are in radians.
                const float t = static_cast<float>(static_cast<uint32_t>(static_cast<float>(gGT.gameTimeMs) / 0.03f));
                // Only the pieces are moved; the object's position and its body stay put, so the
                // rest place is never lost.
                PlacePieces(instance, data,
                            Vector3(std::sin(t * r.frequency[0]) * r.amplitude[0], std::sin(t * r.frequency[1]) * r.amplitude[1],
                                    std::sin(t * r.frequency[2]) * r.amplitude[2], 0.0f));
            }
        }
        // The broken bit is read again because the end of a shake just above may have broken the
        // object and destroyed its obstacle.
        if (record->obstacle != 0 && !(data->familyFlags & kBreakableBroken)) NAVOBSTACLE_Update(&data->obstacle, instance);
    }
    if (PIECES_RemoveFallen(instance, data->pieceSet)) return;
    // Cleared after the shake has read it, so it covers the contacts between two steps.
    data->familyFlags &= ~kBreakableHit;
    if (data->familyFlags & (kBreakableBreakAnim | kBreakableShaking)) {
        const bool animated = (data->familyFlags & kBreakableBreakAnim) || data->shakeAnimated;
        if (animated) {
            INSTANCE_UpdateAnimation(instance);
            if (data->flags & kObjStateAnimEnded) {
                // A shake whose animation ends before shakeEnd stops here without breaking,
                // because StopShake also drops the response that would have been carried out.
                if ((data->familyFlags & kBreakableShaking) && data->shakeAnimated) StopShake(instance, data);
                data->shakeAnimated = false;
                data->familyFlags &= ~kBreakableBreakAnim;
                FX_KillInstanceEffects(instance, 0);
            }
        }
    }
    PHYSOBJ_UpdateJointWatches(instance);
}

uintptr_t BREAKABLE_StateMain(Instance* instance, ObjStateMessage* message) {
    BreakableObject* data = BREAKABLE_Data(instance);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (data == nullptr) return 0;
    const uintptr_t payload = message->data;
    // The pieces see every message first, and one they take goes no further. The record may be
    // null here, hence the zeros.
    if (PIECES_HandleObjectMessage(instance, data->pieceSet, RecordsOf(instance, record),
                                   record != nullptr ? record->range258 : 0, record != nullptr ? record->value258 : 0,
                                   message))
        return 0;
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case 17: return OBJSTATE_HandleSharedMessages(instance, message);
    case 33:
        // Keeps saved placements in step with a shift of the object, since they are taken against
        // this point.
        if (const auto* v = reinterpret_cast<const Vector3*>(payload)) data->introPosition = data->introPosition + *v;
        return 0;
    case 35: BREAKABLE_ReadSave(instance, reinterpret_cast<const InstanceScriptData*>(payload)); return 0;
    case 43: TakeContact(instance, data, reinterpret_cast<const PhysObjContact*>(payload)); return 0;
    case 44: {
        if (data->familyFlags & kBreakableBroken) return 0;
        const HitResponseRule* rules = RulesOf(instance, record);
        // Message 44 starts a response directly by its id, without a rule match and without using
        // up hits. Only the low 16 bits of the payload are compared, and the first rule with that
        // id wins. The test for rules also covers a null record.
        for (uint32_t i = 0; rules != nullptr && i < record->ruleCount; ++i) {
            const HitResponse* r = ResponseOf(instance, rules[i]);
            if (r != nullptr && r->id == static_cast<int16_t>(payload)) {
                MakePending(instance, data, r, instance->position);
                break;
            }
        }
        return 0;
    }
    case 45:
        if (payload != 0) data->familyFlags |= kBreakableIgnoreHits;
        else data->familyFlags &= ~kBreakableIgnoreHits;
        return 0;
    case 47:
    case 49:
        // The bit is kept here, but the message still goes on to the shared handler.
        if (message->id == 47) data->familyFlags |= kBreakableFrozen;
        else data->familyFlags &= ~kBreakableFrozen;
        return OBJSTATE_HandleSharedMessages(instance, message);
    case 55: instance->flags |= kInstanceFlag55; return 0;
    case 56: instance->flags &= ~kInstanceFlag55; return 0;
    case 59: ContactList(instance, data, reinterpret_cast<const ReactionContactList*>(payload)); return 0;
    case 285: Damage(instance, data, reinterpret_cast<const DamageMessageData*>(payload)); return 0;
    case 309:
        if (data->familyFlags & kBreakableBroken) Rebuild(instance, data);
        return 0;
    case 332:
    case 333:
    case 334: return 0;
    case 401:
        if (const auto* v = reinterpret_cast<const Vector3*>(payload); v != nullptr && BodyOf(instance) != nullptr)
            BodyOf(instance)->SetLinearVelocity(*v * kPerFrame);
        return 0;
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

// Answers must hold up without state or record, so most cases give 0 then. The 16-bit damage
// fields are widened through a signed type, so a negative value stays negative in the query word.
uintptr_t BREAKABLE_Query(Instance* instance, int32_t query) {
    BreakableObject* data = BREAKABLE_Data(instance);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    switch (query) {
    case 1: return 32;
    case 23: return data != nullptr ? reinterpret_cast<uintptr_t>(BREAKABLE_WriteSave(instance)) : 0;
    case 30:
    case 366: return 1;
    case 95: return 0;
    case 204: return data != nullptr && (data->familyFlags & kBreakableBroken) ? 1 : 0;
    case 217: return record != nullptr ? reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->descriptor)) : 0;
    case 246:
        // True for one second after the last counted hit: damage at 5000 ms reads true up to 5999.
        // A time of 0 means no hit yet, and the unsigned subtraction survives a wrap of the clock.
        return data != nullptr && data->damageTime != 0 && gGT.gameTimeMs - data->damageTime < 1000 ? 1 : 0;
    case 247: return data != nullptr ? static_cast<uintptr_t>(data->damageType) : 0;
    case 248: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[0])) : 0;
    case 249: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[1])) : 0;
    case 321: return data != nullptr ? static_cast<uintptr_t>(data->pieceSet.Slots()) : 0;
    case 322: return data != nullptr ? PIECES_QueryArray(data->pieceSet) : 0;
    case 341: return data != nullptr && (data->familyFlags & kBreakableIgnoreHits) ? 1 : 0;
    case 221: {
        // The offset to the last sphere of kind 2 of the current model, in world axes.
        Vector3 offset;
        const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
        // The index is checked against the definition's model count before it is used on
        // modelState.
        if (def != nullptr && instance->modelState != nullptr && instance->modelIndex < def->modelCount) {
            const InstanceModelState& list = instance->modelState[instance->modelIndex];
            for (int32_t p = 0; p < list.primitiveCount; ++p) {
                const InstancePrimitive& e = list.primitives[p];
                if (e.type != kPrimitiveSphere || e.data == nullptr) continue;
                const auto& sphere = *reinterpret_cast<const ObjectBoneSphereRecord*>(e.data);
                // The kind sits in the high byte of the flags: 0x0203 gives 2. The loop does not
                // stop at a match, so a later sphere replaces an earlier one.
                if (static_cast<uint8_t>(static_cast<uint16_t>(sphere.flags) >> 8) != kObjectBoneSphereNoBody) continue;
                qel::Matrix4 turn;
                qel::Matrix4BuildRotationZYX(turn, instance->rotation);
                const Vector3 local(sphere.centre[0], sphere.centre[1], sphere.centre[2], 0.0f);
                qel::Vector3 world;
                qel::Matrix4TransformVector(world, turn, local);
                offset = world;
            }
        }
        return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocVector3(offset.x, offset.y, offset.z));
    }
    case 224: return PIECES_MarkerPositionQuery(data != nullptr ? &data->pieceSet : nullptr, INSTANCE_GetQueryData());
    case 225: return PHYSOBJ_AnyMarkerHasBit(instance, INSTANCE_GetQueryData()) ? 1 : 0;
    case 334: return PIECES_MarkerPieceQuery(data != nullptr ? &data->pieceSet : nullptr, INSTANCE_GetQueryData());
    default: return STATEOBJ_Query(instance, query);
    }
}

// Writes a header and one record for every slot, live or not, so the size depends only on the slot
// count and a record's place gives its slot. With 3 slots that is one header and three pieces.
// BREAKABLE_ReadSave refuses any other size.
InstanceScriptData* BREAKABLE_WriteSave(Instance* instance) {
    BreakableObject* data = BREAKABLE_Data(instance);
    if (data == nullptr) return nullptr;
    const int32_t n = data->pieceSet.Slots();
    const size_t size = sizeof(BreakableSaveHeader) + sizeof(BreakableSavePiece) * static_cast<size_t>(n);
    auto* bytes = static_cast<uint8_t*>(qel::ScratchRing_Alloc(size));
    auto* out = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
    if (bytes == nullptr || out == nullptr) return nullptr;
    std::memset(bytes, 0, size);
    BreakableSaveHeader h{};
    h.stateFlags = data->flags;
    h.shakeEnd = data->shakeEnd;
    h.response = ResponseIndex(instance, data->current);
    h.kept[0] = data->introPosition.x;
    h.kept[1] = data->introPosition.y;
    h.kept[2] = data->introPosition.z;
    h.hitsLeft = data->hitsLeft;
    h.damageTime = data->damageTime;
    h.damageType = data->damageType;
    // The two shorts are stored in the opposite order to their indices; BREAKABLE_ReadSave mirrors
    // this, so both must change together.
    h.damageValue = data->damageShorts[1];
    h.damagePiece = data->damageShorts[0];
    h.familyFlags = data->familyFlags;
    h.shakeElapsed = data->shakeElapsed;
    std::memcpy(bytes, &h, sizeof h);
    for (int32_t i = 0; i < n; ++i) {
        BreakableSavePiece p{};
        const Instance* piece = data->pieceSet.Piece(i);
        if (piece == nullptr) {
            // A missing piece keeps its record, with a zero placement that the load neither checks
            // nor applies.
            p.flags = kSavedPieceGone;
        } else {
            // Saved against introPosition, which is why the header carries that point as well.
            PIECES_SavePlacement(piece, data->introPosition, p.position, p.rotation);
            if (piece->flags & 0x200u) p.flags |= kSavedPieceHidden;
            if (const auto* body = static_cast<const Body*>(piece->rigidBody); body != nullptr && body->IsAsleep())
                p.flags |= kSavedPieceAsleep;
        }
        std::memcpy(bytes + sizeof h + sizeof p * static_cast<size_t>(i), &p, sizeof p);
    }
    out->size = static_cast<int32_t>(size);
    out->data = bytes;
    return out;
}

namespace {

// Why a saved breakable record cannot be this object's, or null: the whole
// record is checked before any of it is applied.
const char* BreakableSaveRefusal(Instance* instance, const BreakableObjectRecord* record, const BreakableSaveHeader& h,
                                 const uint8_t* pieces, int32_t n) {
    // Without rules the count is 0, so only -1, no response, is accepted.
    const uint32_t rules = RulesOf(instance, record) != nullptr ? record->ruleCount : 0;
    if (h.response < -1 || (h.response >= 0 && static_cast<uint32_t>(h.response) >= rules))
        return "a hit response the object does not have";
    // The placement check takes a rotation too; this fixed one leaves only the position under
    // test.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!PIECES_SavedPlacementInRange(h.kept, zero)) return "an intro position out of range";
    if (!std::isfinite(h.shakeElapsed)) return "a shake time out of range";
    for (int32_t i = 0; i < n; ++i) {
        BreakableSavePiece p;
        std::memcpy(&p, pieces + sizeof p * static_cast<size_t>(i), sizeof p);
        // Any bit beyond the three known ones refuses the whole save.
        if (p.flags & ~(kSavedPieceHidden | kSavedPieceGone | kSavedPieceAsleep)) return "a piece flag out of range";
        if (!(p.flags & kSavedPieceGone) && !PIECES_SavedPlacementInRange(p.position, p.rotation))
            return "a piece placement out of range";
    }
    return nullptr;
}

}  // namespace

// Returns false with the object unchanged if the size or any value is refused. Otherwise it breaks
// the object if the save was broken, places the pieces and then restores the fields.
bool BREAKABLE_ReadSave(Instance* instance, const InstanceScriptData* in) {
    BreakableObject* data = BREAKABLE_Data(instance);
    if (data == nullptr) return false;
    const int32_t n = data->pieceSet.Slots();
    const size_t size = sizeof(BreakableSaveHeader) + sizeof(BreakableSavePiece) * static_cast<size_t>(n);
    if (in == nullptr || in->data == nullptr || in->size < 0 || static_cast<size_t>(in->size) != size) {
        QEL_DPRINTF(g_dcInstance, "Object %s: its saved state is refused: a record of %d bytes for %zu\n",
                    PHYSOBJ_ObjectName(instance), in != nullptr ? in->size : 0, size);
        return false;
    }
    BreakableSaveHeader h;
    std::memcpy(&h, in->data, sizeof h);
    const BreakableObjectRecord* record = BREAKABLE_Record(instance);
    if (const char* why = BreakableSaveRefusal(instance, record, h, in->data + sizeof h, n)) {
        QEL_DPRINTF(g_dcInstance, "Object %s: its saved state is refused: %s\n", PHYSOBJ_ObjectName(instance), why);
        return false;
    }
    const Vector3 introAt(h.kept[0], h.kept[1], h.kept[2], 0.0f);
    const bool broken = (h.familyFlags & kBreakableBroken) != 0;
    // Catches up with a break made before the save, quietly: no script event, blast or animation,
    // and the pieces start at rest. This tests the object's present flag, so familyFlags must not
    // be overwritten until later.
    if (broken && !(data->familyFlags & kBreakableBroken)) {
        for (int32_t i = 0; i < n; ++i) {
            BreakableSavePiece p;
            std::memcpy(&p, in->data + sizeof h + sizeof p * static_cast<size_t>(i), sizeof p);
            // Lost pieces go before PIECES_MakeBodies, so no loose body is made for them and they
            // take no share of the total mass.
            if (p.flags & kSavedPieceGone) PIECES_Remove(data->pieceSet, i);
        }
        DestroyIntactBody(instance, data);
        const PieceRecords records = RecordsOf(instance, record);
        PIECES_MakeBodies(instance, data->pieceSet, Vector3(), false, records, kPieceLoose);
        PIECES_ScaleToTotalMass(data->pieceSet, record != nullptr ? record->totalMass : 0.0f);
        if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Destroy(&data->obstacle);
    }
    for (int32_t i = 0; i < n; ++i) {
        BreakableSavePiece p;
        std::memcpy(&p, in->data + sizeof h + sizeof p * static_cast<size_t>(i), sizeof p);
        Instance* piece = data->pieceSet.Piece(i);
        if (piece == nullptr) continue;
        // Placed against the saved intro position, since the object's own is only replaced further
        // down. While intact the pieces stay at the object's place, so their saved placements are
        // not used.
        if (broken) PIECES_RestorePlacement(piece, introAt, p.position, p.rotation, (p.flags & kSavedPieceAsleep) == 0);
        PIECES_SetVisible(piece, (p.flags & kSavedPieceHidden) == 0);
    }
    data->flags = h.stateFlags;
    data->shakeEnd = h.shakeEnd;
    const HitResponseRule* rules = RulesOf(instance, record);
    data->current = rules != nullptr && h.response >= 0 && static_cast<uint32_t>(h.response) < record->ruleCount
                        ? ResponseOf(instance, rules[h.response])
                        : nullptr;
    if (std::isfinite(h.kept[0]) && std::isfinite(h.kept[1]) && std::isfinite(h.kept[2]))
        data->introPosition = Vector3(h.kept[0], h.kept[1], h.kept[2], 0.0f);
    data->hitsLeft = h.hitsLeft;
    data->damageTime = h.damageTime;
    data->damageType = h.damageType;
    data->damageShorts[0] = h.damagePiece;
    data->damageShorts[1] = h.damageValue;
    data->familyFlags = h.familyFlags;
    // Shaking without a response could never end, since BREAKABLE_Process needs `current` to
    // advance it, and BREAKABLE_Respond would refuse every hit meanwhile.
    if ((data->familyFlags & kBreakableShaking) && data->current == nullptr) data->familyFlags &= ~kBreakableShaking;
    data->shakeElapsed = std::isfinite(h.shakeElapsed) ? h.shakeElapsed : 0.0f;
    // The save holds only the mark, so the markup is taken off the live pieces again.
    if (data->familyFlags & kBreakableMarkupRemoved)
        if (VQMarkupManager* markup = GetMarkupManager())
            for (int32_t i = 0; i < n; ++i)
                if (Instance* piece = data->pieceSet.Piece(i); piece != nullptr && piece->markup != nullptr)
                    markup->RemoveInstanceMarkup(piece);
    return true;
}

// Returns what snprintf reports, the full length even when the text was cut. " pieces 3 broken 1"
// gives 18; with a size of 10, nine characters and the terminator are written and the result is
// still 18.
int32_t BREAKABLE_TraceText(const Instance* instance, char* out, int32_t size) {
    const BreakableObject* data = BREAKABLE_Data(instance);
    if (data == nullptr || out == nullptr || size <= 0) return 0;
    return std::snprintf(out, static_cast<size_t>(size), " pieces %d broken %d", PIECES_LiveCount(data->pieceSet),
                         (data->familyFlags & kBreakableBroken) ? 1 : 0);
}
