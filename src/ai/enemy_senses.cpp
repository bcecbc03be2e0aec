/*
 * Keeps a fixed set of records per enemy of the instances it senses, and works out for each what
 * is seen, what is remembered and whether a shot is clear. EnemySensesControl::Update walks the
 * proximity list and adds records; each record then runs as a process of its own, whose Update
 * classifies the target, tests visibility, moves the known position, casts shot rays and may
 * forget. The flags word carries results between these steps, between updates and to other enemies
 * that read the records. EnemySensesPositionUpdate refreshes the known points of hostile records
 * separately. Sense events broadcast here come back through ENEMY_HandleSenseEvent, which passes
 * them to behaviours, targeting and script. SetSenseMode chooses the parameters all of this
 * depends on.
 */
#include "ai/enemy_senses.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_channel.h"
#include "ai/enemy_script_types.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/instance_proximity_list.h"
#include "core/containers/scratch.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "core/debug/trace.h"
#include "instance/record/instance_pool.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace {

using qel::Vector3;

// The answer to this query is the address of a matrix whose fourth row is the position, or 0 when
// the instance has none to give.
constexpr int32_t kQueryAimTransform = 11;
// Any one of the three movable queries answering non-zero is enough for a blocker to count as
// movable.
constexpr int32_t kQueryMovable15 = 15;
constexpr int32_t kQueryMovable28 = 28;
constexpr int32_t kQuerySensable = 30;
constexpr int32_t kQueryCategory = 215;
constexpr int32_t kQuerySamplePoint = 223;
constexpr int32_t kQueryMovable335 = 335;
constexpr int32_t kMessageAlerted = 288;
constexpr int32_t kMessageNotAlerted = 284;
// A class flag of the object, while kInstanceUnsensable below is a flag of the single instance.
// CanSense tests this one first, so it outranks the other.
constexpr uint32_t kObjectAlwaysHostile = 0x20000000u;
constexpr uint32_t kInstanceUnsensable = 0x200;
constexpr float kRaySide = 31.605f;
constexpr float kPeekScaledExtra = 1.2656225464121507f;   // 40 / 31.605
constexpr float kAimLowering = 100.0f;
constexpr float kNoAimRaise = 400.0f;
constexpr float kFriendlyLine = 320.0f;
constexpr float kMovableNear = 1000.0f;
constexpr uint32_t kSightMemory = 15;
constexpr uint32_t kClearShotInterval = 5;
constexpr float kUnseenFollow = 10.0f;
constexpr float kDefaultShotLength = 1000.0f;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

// The helpers below that return a vector build it here, so w is 0 in their results, and Dot leaves
// w out.
Vector3 Point3(float x, float y, float z) { return Vector3(x, y, z, 0.0f); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Point3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Add(const Vector3& a, const Vector3& b) { return Point3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Scale(const Vector3& a, float k) { return Point3(a.x * k, a.y * k, a.z * k); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float LengthSq(const Vector3& a) { return Dot(a, a); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Counts broadcasts, not the enemies that heard them.
int64_t s_senseEvents = 0;

bool IsPlayer(const Instance* instance) { return instance != nullptr && (instance->flags & kInstanceFlagPlayer); }
bool IsEnemyObject(const Instance* instance) {
    return (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) != 0;
}

// The instance a hit belongs to, null for level faces and owner-less shapes.
Instance* HitInstance(const CollisionHit& hit) {
    // A ray blocked by level geometry thus yields null just as an unowned shape does. Callers have
    // to read null as "blocked by something that is no instance", not as "nothing hit".
    if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) return nullptr;
    const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
    return owner != nullptr ? owner->owner : nullptr;
}

const SenseCategoryLists* CategoryLists(const Instance* enemy) {
    return ENEMY_FindComponentAs<SenseCategoryLists>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotSenseCategories);
}

// Category 0 means none. The output is written in that case too, so a caller that ignores the
// result goes on to look up category 0.
bool Category(Instance* instance, int32_t& category) {
    const uintptr_t answer = INSTANCE_Query(instance, kQueryCategory);
    category = static_cast<int32_t>(answer);
    return answer != 0;
}

// List A holds at most eight entries whatever its count says.
uint32_t ListACount(const SenseCategoryLists& lists) {
    return lists.countA < SenseCategoryLists::kListAEntries ? lists.countA : SenseCategoryLists::kListAEntries;
}

// When a category is listed twice, the first entry wins.
const SenseCategoryEntry* FindCategory(const SenseCategoryEntry* entries, uint32_t count, int32_t category) {
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].category == category) return &entries[i];
    return nullptr;
}

float ShotLength(const SenseParams* params) {
    // A length of 0 or less would scale the peek rays by 1000 / 0.
    return params != nullptr && params->clearShotLength > 0.0f ? params->clearShotLength : kDefaultShotLength;
}

// The function numbers are those of the enemy base script, so callers must test
// ENEMY_ScriptIsEnemyType first. That test also rules out an enemy without a script object.
void FireScript(Instance* enemy, uint32_t function, const uint32_t* arg) {
    qel::ScriptObjectHandle handle(enemy->scriptObject);
    if (arg != nullptr) handle.Call(function, *arg);
    else handle.Call(function);
}

// Eye height and the switch for clear-shot tests are read from the mode 0 data whatever mode the
// enemy is in.
const SenseParams* ModeZeroParams(const Instance* enemy) {
    return static_cast<const SenseParams*>(ENEMY_FindSenseParams(ENEMY_GetCurrentComponentSet(enemy), 0));
}

// The notice cone's value, zone A's where it is negative.
int16_t Notice(int16_t notice, int16_t zoneA) { return notice < 0 ? zoneA : notice; }

}  // namespace

// ---- zone test ----

bool ViewConeContains(const qel::Matrix4& frame, const Vector3& point, float range, float horizontal, float vertical) {
    // The rows of the frame are its side, backward and up axes, with the position in the fourth
    // row. That is why the part of d along the second row is negated to get the distance ahead.
    const Vector3 d = Sub(point, Point3(frame.m[3][0], frame.m[3][1], frame.m[3][2]));
    // Written as a negated comparison so that a point with NaN in it is rejected too. A point
    // exactly at the range is outside.
    if (!(LengthSq(d) < range * range)) return false;
    const Vector3 x = Point3(frame.m[0][0], frame.m[0][1], frame.m[0][2]);
    const Vector3 y = Point3(frame.m[1][0], frame.m[1][1], frame.m[1][2]);
    const Vector3 z = Point3(frame.m[2][0], frame.m[2][1], frame.m[2][2]);
    const float side = Dot(d, x), ahead = -Dot(d, y), up = Dot(d, z);
    // 0 is straight ahead and 180 degrees straight behind. The angles given are measured from the
    // middle to one side: with side 100 and ahead 100 the heading is 45 degrees, inside a
    // horizontal value of 60 and outside one of 30.
    const float heading = std::atan2(side, ahead);
    const float elevation = std::atan2(up, std::sqrt(side * side + ahead * ahead));
    return std::fabs(heading) < horizontal * kDegreesToRadians && std::fabs(elevation) < vertical * kDegreesToRadians;
}

// ---- the control ----

EnemySensesControl::EnemySensesControl(Instance* owner) : EnemyProcess(owner) {
    // The records get their owner at once, before any is registered, because EnemySense::Control
    // finds its way back to the senses through it.
    for (EnemySense& record : records) record.owner.Set(owner);
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "AddSenses", 1);
}

// The process lists refer to the records and to the control by address, so each of them has to
// leave its list before the memory goes away.
EnemySensesControl::~EnemySensesControl() {
    for (int32_t i = kRecords - 1; i >= 0; --i)
        if (records[i].list != nullptr) records[i].list->Remove(&records[i]);
    if (list != nullptr) list->Remove(this);
}

const void* ENEMY_FindSenseParams(const EnemyComponentSet* set, int32_t mode) {
    switch (mode) {
    case 0: return ENEMY_FindComponent(set, kEnemySlotSenseMode0);
    case 1: return ENEMY_FindComponent(set, kEnemySlotSenseMode1);
    case 2: return ENEMY_FindComponent(set, kEnemySlotSenseMode2);
    case 3:
    case 4: {
        // The nap and investigate behaviour data begin with a reference to
        // their sense parameters.
        const auto* behavior = static_cast<const qel::Ref32<void>*>(
            ENEMY_FindComponent(set, mode == 3 ? kEnemySlotNapBehavior : kEnemySlotInvestigateBehavior));
        // A null result here makes SetSenseMode fall back to the mode 0 parameters.
        return behavior != nullptr ? behavior->Get() : nullptr;
    }
    default: return nullptr;
    }
}

// While forceAlertMode is set, every request ends in mode 2. When a mode has no data only the
// parameters fall back: mode 3 without nap data stays mode 3 but uses those of mode 0. The
// parameters come from the component set current now, so a later change of set shows only after
// another call.
void EnemySensesControl::SetSenseMode(int32_t newMode) {
    mode = forceAlertMode ? 2 : newMode;
    const EnemyComponentSet* set = ENEMY_GetCurrentComponentSet(Owner());
    params = ENEMY_FindSenseParams(set, mode);
    if (params == nullptr) params = ENEMY_FindSenseParams(set, 0);
}

EnemySense* EnemySensesControl::FindSenseTracking(const Instance* instance) {
    // Free records have a null target, so without this test a null argument would match the first
    // of them.
    if (instance == nullptr) return nullptr;
    for (EnemySense& record : records)
        if (record.target.Get() == instance) return &record;
    return nullptr;
}

void EnemySensesControl::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    const SenseParams* p = Params();
    if (p == nullptr) {
        const char* name = enemy->object != nullptr && enemy->object->name != nullptr ? enemy->object->name : "?";
        QEL_DPRINTF(ENEMY_Channel(), "%s WARNING: has no senses data!\n", name);
        return;
    }
    // The query must reach as far as the widest of the four ranges. With notice -1, zone A 2000,
    // search 1500 and close 300, the notice value becomes 2000 and so does the radius.
    int16_t radius = Notice(p->notice.range, p->zoneA.range);
    if (p->zoneA.range > radius) radius = p->zoneA.range;
    if (p->searchRange > radius) radius = p->searchRange;
    if (p->closeRadius > radius) radius = p->closeRadius;
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    InstanceProximityList* proximity = InstanceProximityList::Get();
    // The query is made around the enemy's entry in the proximity list, so there is nothing to ask
    // while its position tracker is not registered.
    if (block == nullptr || !block->positionTracker.registered || proximity == nullptr) return;
    proximity->BeginQuery(enemy, static_cast<float>(radius));
    for (Instance* other = proximity->NextInQuery(); other != nullptr; other = proximity->NextInQuery()) {
        // The lookup comes first, so an instance already tracked gets no second record and costs
        // no queries.
        if (FindSenseTracking(other) == nullptr && CanSense(other)) AddSense(other);
        // The calls above can reach other code. Once the enemy itself is no longer in the list,
        // the walk around it cannot go on.
        if (proximity->Find(enemy) < 0) break;
    }
}

bool EnemySensesControl::CanSense(Instance* instance) const {
    if (instance == nullptr || INSTANCE_Query(instance, kQuerySensable) == 0) return false;
    // Objects of this class skip the category, the instance flag and the track limits; they only
    // need to answer the sensable query.
    if (INSTANCE_GetObjectClassFlags(instance) & kObjectAlwaysHostile) return true;
    int32_t category = 0;
    if (!Category(instance, category) || (instance->flags & kInstanceUnsensable)) return false;
    // The limits exist to keep an enemy's records from filling up with its own kind, and a player
    // is exempt from them.
    return IsPlayer(instance) || WithinTrackLimits(instance);
}

bool EnemySensesControl::WithinTrackLimits(Instance* instance) const {
    const SenseParams* p = Params();
    // For both limits a negative value means no limit, 0 means none at all and a positive value is
    // the largest number tracked.
    if (p == nullptr || (p->sameObjectLimit < 0 && p->enemyLimit < 0)) return true;
    const Instance* enemy = Owner();
    if (const SenseCategoryLists* lists = CategoryLists(enemy)) {
        int32_t category = 0;
        // An instance whose category stands in either list bypasses the limits, whatever the
        // counts are.
        Category(instance, category);
        if (FindCategory(lists->ListB(), lists->countB, category) != nullptr ||
            FindCategory(lists->listA, ListACount(*lists), category) != nullptr)
            return true;
    }
    const bool sameObject = enemy != nullptr && instance->object == enemy->object;
    const bool isEnemy = IsEnemyObject(instance);
    if (p->sameObjectLimit == 0 && sameObject) return false;
    if (p->enemyLimit == 0 && isEnemy) return false;
    int32_t sameCount = 0, enemyCount = 0;
    for (const EnemySense& record : records) {
        const Instance* t = record.target.Get();
        // Records marked hostile or friendly do not use up the limits. With an enemy limit of 2,
        // two unmarked enemies already on record turn away a third, while ten friendly ones would
        // not.
        if (t == nullptr || (record.flags & (kSenseHostile | kSenseFriendly))) continue;
        if (enemy != nullptr && t->object == enemy->object) ++sameCount;
        if (IsEnemyObject(t)) ++enemyCount;
    }
    if (p->enemyLimit > 0 && enemyCount >= p->enemyLimit) return false;
    // A value below 1 passes here: negative sets no limit, and 0 has already turned away instances
    // of the same object above.
    return p->sameObjectLimit < 1 || sameCount < p->sameObjectLimit;
}

// Takes the first record without a target and otherwise evicts one. It does not look for an
// existing record of the instance, so callers must do that with FindSenseTracking first.
EnemySense* EnemySensesControl::AddSense(Instance* instance) {
    Instance* enemy = Owner();
    if (instance == nullptr || enemy == nullptr) return nullptr;
    for (EnemySense& record : records) {
        if (record.target.Get() != nullptr) continue;
        // A record whose target died still sits in its list until its turn.
        if (!record.IsListed() && !RegisterEnemyProcess(enemy, &record, "Sense", 1)) return nullptr;
        // Reset zeroes the flags, so Classify has to follow it, or the new record would be neither
        // hostile nor friendly until its first update.
        record.Reset(instance);
        record.Classify();
        return &record;
    }
    // Every record busy: the one with the largest eviction score.
    EnemySense* best = nullptr;
    // Together with the strict comparison below, a record must score above 0 to be evicted.
    int64_t bestScore = 0;
    // An owner that is a player evicts nothing: once its records are full, the call returns null.
    if (!(enemy->flags & kInstanceFlagPlayer)) {
        for (EnemySense& record : records) {
            const Instance* t = record.target.Get();
            if (t == nullptr) continue;
            // The score is the horizontal distance plus a step for the kind of record. A hostile
            // at 5000 scores 5000, a friendly at 100 scores 1073741924 and an unmarked one at 100
            // scores 1610612836. Unmarked records go first, then friendly, then hostile, the
            // farthest first within each kind.
            int64_t score = static_cast<int64_t>(std::sqrt((t->position.x - enemy->position.x) *
                                                               (t->position.x - enemy->position.x) +
                                                           (t->position.y - enemy->position.y) *
                                                               (t->position.y - enemy->position.y)));
            if (record.flags & kSenseFriendly) score += 0x40000000;
            else if (!(record.flags & kSenseHostile)) score += 0x60000000;
            if (score > bestScore) {
                bestScore = score;
                best = &record;
            }
        }
    }
    if (best == nullptr) return nullptr;
    // Must be posted before Reset, which drops both the target and the alerted mark without
    // telling anyone.
    if (best->alerted && IsPlayer(best->target.Get()))
        INSTANCE_PostMessage(best->target.Get(), kMessageNotAlerted, 0);
    best->Reset(instance);
    best->Classify();
    return best;
}

// The owner must not be null; EnemySense::Update makes sure of that before it calls.
Vector3 EnemySensesControl::EyePoint(qel::Matrix4* view) const {
    const Instance* enemy = Owner();
    qel::Matrix4 frame;
    Matrix4BuildRotationXYZ(frame, enemy->rotation);
    Vector3 eye = enemy->position;
    const auto* head = ENEMY_FindComponentAs<EnemyHeadBoneComponent>(ENEMY_GetCurrentComponentSet(enemy),
                                                                      kEnemySlotHeadBone);
    // The head bone is used only when its index lies within the skeleton and the matrices exist.
    // Otherwise the eye is placed above the instance's position.
    if (head != nullptr && head->headBone >= 0 && head->headBone < INSTANCE_GetBoneCount(enemy) &&
        enemy->boneMatrices != nullptr) {
        const qel::Matrix4& bone = enemy->boneMatrices[head->headBone];
        // Taking the whole bone matrix makes the view cones turn with the head and not with the
        // body.
        frame = bone;
        eye = Point3(bone.m[3][0], bone.m[3][1], bone.m[3][2]);
    } else {
        const SenseParams* zero = ModeZeroParams(enemy);
        // Standing, the eye sits at the mode-0 eye height along the up axis.
        // The enemies keep no other posture yet (a crouch would take its own
        // posture component's height).
        if (zero != nullptr && std::isfinite(zero->eyeHeight))
            eye = Add(eye, Scale(Point3(frame.m[2][0], frame.m[2][1], frame.m[2][2]), zero->eyeHeight));
    }
    // The frame that leaves here carries the eye as its position, because ViewConeContains
    // measures distance and angles from the fourth row.
    frame.m[3][0] = eye.x;
    frame.m[3][1] = eye.y;
    frame.m[3][2] = eye.z;
    frame.m[3][3] = 1.0f;
    if (view != nullptr) *view = frame;
    return eye;
}

// ---- one record ----

EnemySensesControl* EnemySense::Control() const {
    // Reached through the owner's data block instead of a stored pointer, so the answer is null
    // when the owner has no block.
    EnemyDataBlock* block = ENEMY_GetData(Owner());
    return block != nullptr ? &block->senses : nullptr;
}

// Sends no message. A caller that drops an alerted player has to post kMessageNotAlerted itself
// beforehand, as Clear and AddSense do.
void EnemySense::Reset(Instance* instance) {
    target.Set(instance);
    flags = 0;
    alerted = 0;
    targetUnitId = 0;
    sampleIndex = 0;
    targetPosition = knownPoint = lastSeenPosition = previousKnownPoint = Vector3();
    for (int32_t i = 0; i < kSamples; ++i) sampleVisible[i] = sampleClearShot[i] = 0;
    nextClearShotTime = GameTime{};
    blocker = qel::InstanceHandle{};
}

void EnemySense::Clear() {
    Instance* t = target.Get();
    if (alerted && IsPlayer(t)) INSTANCE_PostMessage(t, kMessageNotAlerted, 0);
    Reset(nullptr);
    target = qel::InstanceHandle{};
    // Leaving the process list stops further updates; AddSense registers the record again when it
    // is reused.
    if (list != nullptr) list->Remove(this);
}

void EnemySense::Classify() {
    // Both marks are rebuilt from nothing, so a changed component set or category shows at the
    // next update.
    flags &= ~(kSenseHostile | kSenseFriendly);
    Instance* t = target.Get();
    if (t == nullptr) return;
    if (const SenseCategoryLists* lists = CategoryLists(Owner())) {
        int32_t category = 0;
        Category(t, category);
        // When a category stands in both lists, both marks are set and the weight and value of
        // list B remain, as it is read second. Values are percentages: 75 becomes 0.75.
        if (const SenseCategoryEntry* a = FindCategory(lists->listA, ListACount(*lists), category)) {
            flags |= kSenseHostile;
            categoryWeight = a->weight;
            categoryValue = a->value / 100.0f;
        }
        if (const SenseCategoryEntry* b = FindCategory(lists->ListB(), lists->countB, category)) {
            flags |= kSenseFriendly;
            categoryWeight = b->weight;
            categoryValue = b->value / 100.0f;
        }
    }
    // Adds the hostile mark only; weight and value stay as the lists left them.
    if (INSTANCE_GetObjectClassFlags(t) & kObjectAlwaysHostile) flags |= kSenseHostile;
}

// The target, its record and its hostile or friendly mark stay; only what was perceived goes.
// Since the detected flag is cleared, the next detection counts as a first one again and is
// broadcast by Update.
void EnemySense::Forget() {
    flags &= ~(kSenseDetected | kSenseNoticed | kSenseDetectedNow | kSenseNoticedNow | kSenseZoneVisible |
               kSenseConeVisible | kSenseKnownInView | kSenseKnownSearched | kSenseZoneEver);
    Instance* t = target.Get();
    if (alerted && IsPlayer(t)) {
        INSTANCE_PostMessage(t, kMessageNotAlerted, 0);
        alerted = 0;
    }
}

// A message goes out only when the state changes, so repeated calls with the same value are
// silent. Without a target the mark is still stored but nobody is told.
void EnemySense::SetAlerted(bool on) {
    Instance* t = target.Get();
    if (!alerted && on && t != nullptr) {
        // {the enemy, 0}, valid for this frame only, as the scratch ring's
        // records are.
        auto* payload = static_cast<SenseAlertPayload*>(qel::ScratchRing_Alloc(sizeof(SenseAlertPayload)));
        // When the scratch ring has no room the message is still posted, with 0 as its data, so a
        // receiver must be ready for a missing payload.
        if (payload != nullptr) *payload = SenseAlertPayload{Owner(), 0};
        INSTANCE_PostMessage(t, kMessageAlerted, reinterpret_cast<uintptr_t>(payload));
    } else if (alerted && !on && t != nullptr) {
        INSTANCE_PostMessage(t, kMessageNotAlerted, 0);
    }
    alerted = on ? 1 : 0;
}

void EnemySense::UpdateKnownPosition(const Vector3& point, bool seen) {
    Instance* t = target.Get();
    if (t == nullptr) return;
    if (seen) {
        lastSeenTime = g_enemyTime;
        lastSeenPosition = t->position;
        // Saved before knownPoint is overwritten below, so the two points of successive sightings
        // can be compared.
        previousKnownPoint = knownPoint;
    } else {
        lastUnseenUpdateTime = g_enemyTime;
        // For a short while after the last sighting the enemy still follows the target's true
        // position. Last seen at 100, an update at 106 moves the known point, while one at 111
        // returns here and leaves it where it was.
        if (g_enemyTime.Subtract(lastSeenTime) > kUnseenFollow) return;
    }
    targetPosition = t->position;
    knownPoint = point;
    targetUnitId = t->streamUnitID;
}

Vector3 EnemySense::GetTargetAimPoint() const {
    Instance* t = target.Get();
    if (t == nullptr) return Vector3();
    const uintptr_t answer = INSTANCE_Query(t, kQueryAimTransform);
    if (answer != 0) {
        const auto* m = reinterpret_cast<const qel::Matrix4*>(answer);
        // The aim point is set 100 below the matrix's position. The fallback at the end has no
        // such matrix and goes 400 above the instance's position instead.
        const Vector3 p = Point3(m->m[3][0], m->m[3][1], m->m[3][2] - kAimLowering);
        // A non-finite answer is not a place to aim at.
        if (Finite(p)) return p;
    }
    return Point3(t->position.x, t->position.y, t->position.z + kNoAimRaise);
}

// An index out of range, a target without sample points and a non-finite answer all end in the aim
// point, so a living target yields a usable point.
Vector3 EnemySense::GetSamplePoint(int32_t i) const {
    Instance* t = target.Get();
    if (t == nullptr || i < 0 || i >= kSamples) return GetTargetAimPoint();
    const uintptr_t answer = INSTANCE_QueryWithData(t, kQuerySamplePoint, static_cast<uintptr_t>(i));
    if (answer != 0) {
        const auto* m = reinterpret_cast<const qel::Matrix4*>(answer);
        const Vector3 p = Point3(m->m[3][0], m->m[3][1], m->m[3][2]);
        if (Finite(p)) return p;
    }
    return GetTargetAimPoint();
}

// The lowest visible index wins, so the order of the sample points is also their order of
// preference.
Vector3 EnemySense::GetBestVisiblePoint() const {
    for (int32_t i = 0; i < kSamples; ++i)
        if (sampleVisible[i]) return GetSamplePoint(i);
    return GetTargetAimPoint();
}

// Callers choose the test by the pointers they pass: the notice cone is tested only with inCone,
// the zones with inZone or when inCone is null. The return value includes a short memory of sight,
// while lineOfSight reports this one ray.
bool EnemySense::TestVisibility(const Vector3& point, const Vector3& eye, const qel::Matrix4& view,
                                Instance** blocking, Vector3* hitPoint, bool* inCone, bool* inZone,
                                bool* lineOfSight) {
    EnemySensesControl* control = Control();
    const SenseParams* p = control != nullptr ? control->Params() : nullptr;
    if (blocking != nullptr) *blocking = nullptr;
    // When no ray hits, the hit point stays at the eye. Update depends on this: the distance it
    // measures is then 0 and does not count as far.
    if (hitPoint != nullptr) *hitPoint = eye;
    bool cone = false, zone = false;
    if (p != nullptr) {
        if (inCone != nullptr)
            cone = ViewConeContains(view, point, Notice(p->notice.range, p->zoneA.range),
                                    Notice(p->notice.horizontal, p->zoneA.horizontal),
                                    Notice(p->notice.vertical, p->zoneA.vertical));
        if (inZone != nullptr || inCone == nullptr)
            zone = ViewConeContains(view, point, p->zoneA.range, p->zoneA.horizontal, p->zoneA.vertical) ||
                   ViewConeContains(view, point, p->zoneB.range, p->zoneB.horizontal, p->zoneB.vertical);
    }
    if (inCone != nullptr) *inCone = cone;
    if (inZone != nullptr) *inZone = zone;
    // Outside both areas the answer is no at once, even while the memory of an earlier sighting
    // still runs.
    if (!cone && !zone) {
        if (lineOfSight != nullptr) *lineOfSight = false;
        return false;
    }
    bool sight = true;
    // Friendly targets need no ray. The control and its parameters cannot be null here, because
    // cone or zone is true only when the parameters were found.
    if (!(flags & kSenseFriendly) && !control->ignoreLineOfSight && !p->skipLineOfSight) {
        CollisionHit hit;
        if (CollisionRayCast(kSenseRayFlags, eye, point, hit, Owner())) {
            Instance* owner = HitInstance(hit);
            // A ray that ends on the target itself counts as sight. Any other hit blocks it, and
            // blocking then stays null if the hit belongs to no instance.
            sight = owner != nullptr && owner == target.Get();
            if (!sight && blocking != nullptr) *blocking = owner;
            if (hitPoint != nullptr) *hitPoint = hit.position;
        }
    }
    if (lineOfSight != nullptr) *lineOfSight = sight;
    if (sight) {
        // Seen at 200, the target counts as visible until 215 while it stays inside a view area.
        // An obstacle at 210 gives true here but false through lineOfSight.
        sightMemoryUntil = g_enemyTime.Plus(kSightMemory);
        return true;
    }
    return g_enemyTime < sightMemoryUntil;
}

// Only adds flags, so the caller must clear the earlier results first. Besides the centre ray it
// casts two parallel rays and two from the peek positions.
bool EnemySense::TestClearShot(const Vector3& point, const Vector3& start, bool stopEarly) {
    flags |= kSenseClearShotTested;
    EnemySensesControl* control = Control();
    const float length = ShotLength(control != nullptr ? control->Params() : nullptr);
    Vector3 ray = Sub(point, start);
    const float d = std::sqrt(LengthSq(ray));
    // The ray is shortened but not lengthened: at a length of 1000 and a distance of 2500 it is
    // scaled by 0.4, while a target at 600 is tested over 600.
    if (d > length && d > 0.0f) ray = Scale(ray, length / d);
    // The cross product with the up axis is horizontal and at right angles to the ray, which moves
    // the start points sideways without changing their height.
    Vector3 side = Cross(Point3(0.0f, 0.0f, 1.0f), ray);
    const float s = std::sqrt(LengthSq(side));
    if (!(s > 0.0f)) return false;   // a vertical ray has no side
    side = Scale(side, 1.0f / s);
    float s1 = 0.0f, s2 = 0.0f;
    if (control != nullptr) {
        // Both branches yield multiples of kRaySide, which the ray table multiplies in again. A
        // scaled offset of 1 becomes 2.2656 and ends as 31.605 + 40 = 71.605; an unscaled offset
        // of 63.21 becomes 2 and ends as 63.21.
        if (control->peekOffsetsScaled) {
            s1 = control->peekOffsetRight + kPeekScaledExtra;
            s2 = control->peekOffsetLeft + kPeekScaledExtra;
        } else {
            s1 = control->peekOffsetRight / kRaySide;
            s2 = control->peekOffsetLeft / kRaySide;
        }
    }
    // Peek rays are measured against the default length: with a shot length of 2000 they are half
    // as long as the others, with 500 twice as long.
    const Vector3 peekRay = Scale(ray, kDefaultShotLength / length);
    struct Ray {
        Vector3 from;
        Vector3 along;
        uint32_t flag;
    };
    const Ray rays[5] = {
        {start, ray, kSenseCentreClear},
        {Add(start, Scale(side, kRaySide)), ray, kSenseRightClear},
        {Sub(start, Scale(side, kRaySide)), ray, kSenseLeftClear},
        {Add(start, Scale(side, kRaySide * s1)), peekRay, kSenseRightPeekClear},
        {Sub(start, Scale(side, kRaySide * s2)), peekRay, kSenseLeftPeekClear},
    };
    for (const Ray& r : rays) {
        CollisionHit hit;
        // Hitting the target does not block the shot. Only something else in the way does.
        const bool blocked = CollisionRayCast(kSenseRayFlags, r.from, Add(r.from, r.along), hit, Owner()) &&
                             HitInstance(hit) != target.Get();
        if (!blocked) flags |= r.flag;
        else if (stopEarly) break;
    }
    // With stopEarly the first blocked ray ends the loop and the flags of the rays after it stay
    // unset. The centre ray comes first, so if it is blocked none of the five is set by this call.
    return HasClearShot();
}

bool EnemySense::AllySeesTarget() const {
    EnemySensesControl* control = Control();
    const Instance* mine = target.Get();
    if (control == nullptr || mine == nullptr) return false;
    constexpr uint32_t kAlly = kSenseNoticed | kSenseFriendly | kSenseZoneVisible;
    for (const EnemySense& other : control->records) {
        // The ally has to be noticed, marked friendly and inside a zone of this enemy's own view;
        // one out of sight passes nothing on.
        if (&other == this || (other.flags & kAlly) != kAlly) continue;
        Instance* ally = other.target.Get();
        EnemyDataBlock* block = ENEMY_GetData(ally);
        if (block == nullptr || block->targeting.CurrentTarget() != mine) continue;
        // Having the same current target is not enough; the ally's own record must show it in one
        // of its zones.
        const EnemySense* held = block->senses.FindSenseTracking(mine);
        if (held != nullptr && (held->flags & kSenseZoneVisible)) return true;
    }
    return false;
}

bool EnemySense::FriendlyInLine(const Vector3& eye) const {
    EnemySensesControl* control = Control();
    if (control == nullptr) return false;
    const Vector3 d = Sub(knownPoint, eye);
    const float dd = LengthSq(d);
    for (const EnemySense& other : control->records) {
        if (&other == this || other.target.Get() == nullptr) continue;
        // Every noticed instance in view that is not hostile counts, so unmarked ones hold fire as
        // friendly ones do.
        if (!(other.flags & kSenseNoticed) || (other.flags & kSenseHostile) || !(other.flags & kSenseZoneVisible))
            continue;
        const Vector3 q = Sub(other.knownPoint, eye);
        // The length of the cross product is the length of d times the distance from the line, so
        // both sides can stay squared without a division. Someone 200 beside the line counts and
        // someone 400 beside it does not. The dot product leaves out whoever stands behind the
        // eye.
        if (Dot(d, q) > 0.0f && LengthSq(Cross(d, q)) < dd * kFriendlyLine * kFriendlyLine) return true;
    }
    return false;
}

void EnemySense::Update() {
    EnemySensesControl* control = Control();
    Instance* enemy = Owner();
    const SenseParams* p = control != nullptr ? control->Params() : nullptr;
    // 1
    if (p == nullptr || enemy == nullptr) return;
    Instance* t = target.Get();
    if (t == nullptr) {
        // The target no longer exists. Clearing also takes the record off its process list, so it
        // does not run again until it is reused.
        Clear();
        return;
    }
    // 2
    sampleIndex = (sampleIndex + 1) % kSamples;
    qel::Matrix4 view;
    const Vector3 eye = control->EyePoint(&view);
    // One sample point is tested per update, in turn, so the entries of sampleVisible come from
    // different updates and a full round takes kSamples of them.
    const Vector3 sample = GetSamplePoint(static_cast<int32_t>(sampleIndex));
    Classify();
    // Read before the steps below change the flags; step 11 compares it with the result to find
    // the update in which detection began.
    const bool wasDetected = (flags & kSenseDetected) != 0;
    const bool hostile = (flags & kSenseHostile) != 0;
    // 3
    Instance* blocking = nullptr;
    Vector3 hitPoint;
    bool inCone = false, inZone = false, sight = false;
    const bool visible = TestVisibility(sample, eye, view, &blocking, &hitPoint, &inCone, &inZone, &sight);
    bool haveReaction = false;
    Vector3 reaction;
    if (visible) {
        // 4
        if (!(flags & kSenseZoneVisible) && IsPlayer(t) && ENEMY_ScriptIsEnemyType(enemy)) {
            // The condition reads the zone flag as the previous update left it, so the script
            // hears of a player who was not in a zone then.
            FireScript(enemy, 3, nullptr);
            FireScript(enemy, 2, nullptr);
        }
        if (inCone) flags |= 0xA2;
        if (inZone) flags |= 0x8051;
        // These two flags describe a look at a remembered place and lose their meaning once the
        // target itself is in sight.
        flags &= ~(kSenseKnownInView | kSenseKnownSearched);
        // Works with the samples as earlier updates left them, since this update's own result is
        // stored only in step 7.
        UpdateKnownPosition(GetBestVisiblePoint(), true);
        flags &= ~kSenseKnownBehindMover;
        if (hostile) {
            reaction = sample;
            haveReaction = true;
        }
    } else {
        // 5
        flags &= ~(kSenseZoneVisible | kSenseConeVisible);
        lastNotVisibleTime = g_enemyTime;
        const float close = p->closeRadius;
        // Within the close radius, measured from the eye to the sample, a target is sensed without
        // sight. With a radius of 300, one at 299 behind a wall still is. A hostile target is also
        // sensed when an ally sees it.
        if (LengthSq(Sub(sample, eye)) < close * close || (hostile && AllySeesTarget())) {
            flags |= 0x33;
            flags &= ~(kSenseKnownInView | kSenseKnownSearched);
        } else {
            flags &= ~0xF0u;
        }
        // The flag has to be read after the branch above, which has just changed the flags; it
        // decides whether the known point counts as freshly seen.
        UpdateKnownPosition(GetBestVisiblePoint(), (flags & kSenseDetectedNow) != 0);
        // 6
        if (hostile && (flags & kSenseDetected)) {
            Instance* knownBlocker = nullptr;
            Vector3 knownHit;
            bool knownZone = false;
            const bool knownVisible =
                TestVisibility(knownPoint, eye, view, &knownBlocker, &knownHit, nullptr, &knownZone, nullptr);
            const float length = ShotLength(p);
            // True only when something blocks the view beyond shot length. At a length of 1000 a
            // hit at 1200 is far and one at 400 is not; with no hit the point is the eye and the
            // distance 0.
            const bool far = LengthSq(Sub(knownHit, eye)) > length * length;
            if (knownVisible || far || knownZone) {
                reaction = knownPoint;
                haveReaction = true;
            }
            if (!(flags & kSenseDetectedNow)) {
                // Losing the view of the place clears only the first flag. The searched flag stays
                // until the target is sensed again or the record is forgotten or reset.
                if (knownVisible) flags |= kSenseKnownInView | kSenseKnownSearched;
                else flags &= ~kSenseKnownInView;
            }
            flags &= ~kSenseKnownBehindMover;
            // The obstacle must be a body that is not killed, lie within 1000 of the known point
            // and answer one of the movable queries. Only then is the target taken to hide behind
            // something that can be moved.
            if (knownBlocker != nullptr && far && !(knownBlocker->flags & kInstanceFlagKilled) &&
                knownBlocker->rigidBody != nullptr && LengthSq(Sub(knownBlocker->position, knownPoint)) <
                                                     kMovableNear * kMovableNear &&
                (INSTANCE_Query(knownBlocker, kQueryMovable15) != 0 ||
                 INSTANCE_Query(knownBlocker, kQueryMovable28) != 0 ||
                 INSTANCE_Query(knownBlocker, kQueryMovable335) != 0))
                flags |= kSenseKnownBehindMover;
        }
    }
    // 7
    sampleVisible[sampleIndex] = sight ? 1 : 0;
    // 8
    if (blocking == nullptr) {
        // Level geometry arrives here as null as well, so it counts as no blocker. A blocking
        // enemy, in contrast, leaves the earlier blocker in place.
        blocker = qel::InstanceHandle{};
        blockerOffset = Vector3();
    } else if (!IsEnemyObject(blocking)) {
        blocker.Set(blocking);
        // The offset ties the known point to the obstacle, so EnemySensesPositionUpdate can move
        // the point along when the obstacle moves.
        blockerOffset = Sub(knownPoint, blocking->position);
    }
    // 9
    const SenseParams* zero = ModeZeroParams(enemy);
    const bool shotsEnabled = zero != nullptr && zero->clearShots != 0;
    // The rays are costly, so they are cast at most once per interval. In between, the flags of
    // the last test stay valid as long as there is something to react to.
    if (haveReaction && shotsEnabled && g_enemyTime > nextClearShotTime) {
        bool clear = false;
        for (int32_t i = 0; i < kSamples && !clear; ++i) {
            // The loop ends at the first clear sample, so entries after it keep the result of an
            // earlier test.
            sampleClearShot[i] = 0;
            if (!sampleVisible[i]) continue;
            // Cleared before each try, because TestClearShot only adds flags and results of one
            // sample would otherwise mix with those of the next.
            flags &= ~0x37000u;
            clear = TestClearShot(GetSamplePoint(i), enemy->position, true);
            sampleClearShot[i] = clear ? 1 : 0;
        }
        if (!clear) {
            flags &= ~0x37000u;
            // No sample gave a clear shot. This last pass casts all five rays toward the reaction
            // point, so the flags tell which side is open.
            TestClearShot(reaction, enemy->position, false);
        }
        nextClearShotTime = g_enemyTime.Plus(kClearShotInterval);
    } else if (!haveReaction || !shotsEnabled) {
        // Reached when there is nothing to react to or shots are switched off, not while merely
        // waiting for the interval.
        flags &= ~0x77000u;
    }
    // 10
    if (FriendlyInLine(eye)) flags |= kSenseFriendlyInLine;
    else flags &= ~kSenseFriendlyInLine;
    // 11
    if (hostile && !wasDetected && (flags & kSenseDetected)) {
        // The record outlives the delivery, which happens at once.
        InstanceEventData event;
        event.pointA = targetPosition;
        event.pointB = knownPoint;
        event.source = enemy;
        event.second = t;
        event.type = 1;
        // The enemy is the source, so others hear the event by their distance to it and not to the
        // target it has found.
        ENEMY_BroadcastSenseEvent(kEnemyMessageSenseEvent, enemy, reinterpret_cast<uintptr_t>(&event));
        if (IsPlayer(t)) SetAlerted(true);
    }
    // 12
    if (flags & kSenseDetected) {
        const auto* forget = ENEMY_FindComponentAs<EnemyForgetComponent>(ENEMY_GetCurrentComponentSet(enemy),
                                                                         kEnemySlotForgetDelay);
        // A second delay of 0 switches forgetting off, whatever the first one says. Otherwise the
        // delays add up: last seen at 100 with 20 and 5, the target is forgotten after 125.
        if (forget != nullptr && forget->secondDelay != 0) {
            GameTime until = lastSeenTime;
            until.Add(static_cast<float>(forget->firstDelay));
            until.Add(forget->secondDelay);
            if (g_enemyTime > until && !ENEMY_SenseTargetHeld(enemy, t)) Forget();
        }
    }
}

// ---- the refresh at the frame's start ----

void EnemySensesPositionUpdate::Update() {
    EnemyDataBlock* block = ENEMY_GetData(Owner());
    if (block == nullptr) return;
    for (EnemySense& record : block->senses.records) {
        Instance* t = record.target.Get();
        if (t == nullptr || !(record.flags & kSenseHostile)) continue;
        const bool now = (record.flags & kSenseDetectedNow) != 0;
        // Up to 10 after the last sighting nothing is done here, since EnemySense::Update still
        // follows the target in that time. Later only the blocker moves the point.
        if (!now && !(g_enemyTime.Subtract(record.lastSeenTime) > kUnseenFollow)) continue;
        if (now) {
            record.targetPosition = t->position;
            record.knownPoint = record.GetTargetAimPoint();
            continue;
        }
        if (Instance* b = record.blocker.Get()) {
            // Stored with the point at 500 and the blocker at 450, the offset is 50. With the
            // blocker now at 480, moved is 480 + 50 - 500 = 30 and the point goes to 530.
            const Vector3 moved = Sub(Add(b->position, record.blockerOffset), record.knownPoint);
            record.knownPoint = Add(record.knownPoint, moved);
            // Shifted by the same amount, so the distance between the target's position and its
            // known point is kept.
            record.targetPosition = Add(record.targetPosition, moved);
        } else {
            record.blocker = qel::InstanceHandle{};
        }
    }
}

// ---- services ----

EnemySense* ENEMY_EnsureSenseAlerted(EnemySensesControl* control, Instance* instance) {
    if (control == nullptr || instance == nullptr) return nullptr;
    EnemySense* record = control->FindSenseTracking(instance);
    if (record == nullptr) {
        // Records whose target has died are cleared first and leave their lists, which gives
        // AddSense a free one before it has to evict.
        for (EnemySense& r : control->records)
            if (r.IsListed() && r.target.Get() == nullptr) r.Clear();
        record = control->AddSense(instance);
    }
    if (record != nullptr && record->target.Get() != nullptr) {
        // Neither the sensable test nor visibility is asked: the instance counts as noticed and
        // seen from now on, and the time for following it unseen starts here.
        record->SetAlerted(true);
        record->UpdateKnownPosition(instance->position, true);
    }
    return record;
}

void ENEMY_DisableSenses(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    for (EnemyProcess* process : {static_cast<EnemyProcess*>(&block->grounding),
                                  static_cast<EnemyProcess*>(&block->proxyAdjust),
                                  static_cast<EnemyProcess*>(&block->onScreen)})
        if (process->list != nullptr) process->list->Remove(process);
    // Cleared one by one so that an alerted player gets the message that ends the alert. The data
    // block itself stays.
    for (EnemySense& record : block->senses.records) record.Clear();
    if (block->senses.list != nullptr) block->senses.list->Remove(&block->senses);
    if (block->sensesPositionUpdate.list != nullptr) block->sensesPositionUpdate.list->Remove(&block->sensesPositionUpdate);
}

void ENEMY_ForgetInstance(Instance* enemy, const Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    // Clear also tells an alerted player that it is no longer noticed by this enemy.
    if (EnemySense* record = block->senses.FindSenseTracking(instance)) record->Clear();
}

void ENEMY_ClearHostileSenses(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    // Free records have no flags left after a reset and are passed over.
    for (EnemySense& record : block->senses.records)
        if (record.flags & kSenseHostile) record.Clear();
}

EnemySense* ENEMY_AddSenseIfSensable(Instance* enemy, Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || instance == nullptr) return nullptr;
    // An existing record is returned without asking again whether the instance can be sensed. A
    // new one needs only that query; category and track limits are not tested on this path.
    if (EnemySense* record = block->senses.FindSenseTracking(instance)) return record;
    return INSTANCE_Query(instance, kQuerySensable) != 0 ? block->senses.AddSense(instance) : nullptr;
}

void ENEMY_BroadcastSenseEvent(int32_t kind, Instance* source, uintptr_t event) {
    // Counted before the list is looked up, so a broadcast without a proximity list counts as
    // well.
    ++s_senseEvents;
    if (InstanceProximityList* proximity = InstanceProximityList::Get())
        proximity->BroadcastMessage(source, kind, event);
}

int64_t ENEMY_CountSenseEvents() { return s_senseEvents; }

void ENEMY_HandleSenseEvent(Instance* enemy, const InstanceEventData& event) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    const SenseParams* p = block != nullptr ? block->senses.Params() : nullptr;
    // 1
    if (p == nullptr) return;
    // There are hearing ranges for types 0 to 3. Any other type gets 0 and is dropped by the next
    // test.
    const float range = event.type >= 0 && event.type < 4 ? p->hearing[event.type] : 0.0f;
    // Without a source the distance is 0, so such an event is heard by every enemy with a positive
    // range for its type.
    const Vector3 from = event.source != nullptr ? event.source->position : enemy->position;
    // Strictly inside the range: at 600 an event 599 away is heard and one 600 away is not.
    if (!(range > 0.0f) || !(range * range > LengthSq(Sub(from, enemy->position)))) return;
    // 2
    if (event.type == 2) block->combat.NoticeSenseEvent(event.type);
    // 3
    block->behaviorContext.BroadcastToBehaviors(enemy, event.source, kEnemyMessageSenseEvent,
                                                     reinterpret_cast<uintptr_t>(&event));
    // 4
    if (event.type == 3 && IsPlayer(event.second)) {
        // A record is preferred because it also stores the position. If none can be had, because
        // all are taken and none may be evicted, the override names the instance directly.
        EnemySense* record = ENEMY_EnsureSenseAlerted(&block->senses, event.second);
        if (record != nullptr) block->targeting.SetOverrideFromSense(record, EnemyTargeting::kAlarmScore);
        else block->targeting.SetOverrideInstance(event.second, EnemyTargeting::kAlarmScore);
    }
    // 5
    const Instance* source = event.source;
    // An object attached to a player counts as that player's doing.
    const bool fromPlayer = IsPlayer(source) || (source != nullptr && IsPlayer(source->attachment.parentInstance));
    if (fromPlayer && ENEMY_ScriptIsEnemyType(enemy)) {
        const uint32_t type = static_cast<uint32_t>(event.type);
        FireScript(enemy, 4, &type);
        FireScript(enemy, 2, nullptr);
    }
}

void ENEMY_HandleInstanceSenseEvent(Instance* enemy, Instance* instance) {
    if (instance == nullptr) return;
    InstanceEventData event;
    // Both points, the source and the second instance are the same, so the range is measured to
    // the instance itself, with hearing[0] deciding.
    event.pointA = event.pointB = instance->position;
    event.source = event.second = instance;
    event.type = 0;
    ENEMY_HandleSenseEvent(enemy, event);
}

// Answers false for every pair, so in EnemySense::Update the delay alone decides when a target is
// forgotten.
bool ENEMY_SenseTargetHeld(const Instance*, const Instance*) { return false; }

void ENEMY_TraceSenses(int32_t frame) {
    if (!qel::TraceEnabled("sense")) return;
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr; instance = instance->next) {
        const EnemyDataBlock* block = ENEMY_GetData(instance);
        if (block == nullptr) continue;
        const char* name = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
        for (const EnemySense& record : block->senses.records) {
            const Instance* t = record.target.Get();
            if (t == nullptr) continue;
            const char* targetName = t->object != nullptr && t->object->name != nullptr ? t->object->name : "?";
            // Nine significant digits are enough to restore a float exactly, so traces of two runs
            // can be compared value by value.
            qel::TracePrint("sense", "frame %d %s%02u target %s%02u flags %x known %.9g %.9g %.9g", frame, name,
                            instance->nameNumber, targetName, t->nameNumber, record.flags, record.knownPoint.x,
                            record.knownPoint.y, record.knownPoint.z);
        }
    }
}
