/*
 * Runs one trigger pass: it walks the registered planes, then the volumes, compares instances'
 * previous and current positions with each shape, and turns crossings, entries and exits into
 * script events. What must last between passes sits in the volume (player bits, notification
 * counts) and in its watcher nodes (state and inside). Events raised during the walk are queued as
 * rooted records and run after the last volume, so handlers find the pass's state complete and
 * cannot disturb the lists being walked. The filter and mode are file-wide values read during the
 * walk, so set them before a pass for them to count in all of it.
 */
#include "game/markup/trigger_processing.h"

#include <cmath>
#include <vector>

#include "ai/enemy_registry.h"
#include "core/math/matrix.h"
#include "data/stream/level_record.h"
#include "game/markup/placed_scripts.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/values/instance_natives.h"
#include "script/core_base.h"
#include "script/gc_handle.h"
#include "script/script_object.h"

namespace {

constexpr float kRaise = 20.0f;
constexpr int32_t kQueryInPlay = 30;

// Null lets all volumes through; the plane test does not consult it.
TriggerFilter s_filter = nullptr;
// At 2, each pass raises the reset event for in-play players who stayed inside a volume.
int32_t s_mode = 0;

// Lifts the tested point 20 units along z, so an instance at z 100 is tested at z 120. Trigger
// positions are not lifted, so sizes and placements have to allow for the offset.
qel::Vector3 Raised(const qel::Vector3& p) { return qel::Vector3(p.x, p.y, p.z + kRaise, 0.0f); }

float DistanceSq(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The point in the frame of a trigger standing at `centre` turned by `angles`.
qel::Vector3 ToLocal(const qel::Vector3& point, const qel::Vector3& centre, const qel::Vector3& angles) {
    // Projecting onto the axes undoes the rotation without inverting a matrix. This relies on the
    // rows being unit length, so that the results compare directly with half extents.
    qel::Matrix4 frame;
    qel::Matrix4BuildRotationZYX(frame, angles);
    const float dx = point.x - centre.x, dy = point.y - centre.y, dz = point.z - centre.z;
    // Rows are the local axes in the world: project onto each.
    return qel::Vector3(dx * frame.m[0][0] + dy * frame.m[0][1] + dz * frame.m[0][2],
                        dx * frame.m[1][0] + dy * frame.m[1][1] + dz * frame.m[1][2],
                        dx * frame.m[2][0] + dy * frame.m[2][1] + dz * frame.m[2][2], 0.0f);
}

// Faces count as inside. The negated comparisons also turn a NaN coordinate into outside.
bool InBox(const qel::Vector3& local, const float half[3]) {
    if (!(std::fabs(local.x) <= half[0])) return false;
    if (!(std::fabs(local.y) <= half[1])) return false;
    return std::fabs(local.z) <= half[2];
}

qel::ScriptObject* ObjectOf(const Instance* instance) {
    return instance != nullptr ? static_cast<qel::ScriptObject*>(instance->scriptObject) : nullptr;
}

// Script arguments are 32-bit words: an object travels as its arena offset, and null as 0.
uint32_t Word(qel::ScriptObject* object) {
    return object != nullptr ? qel::ArenaOffsetOf(static_cast<qel::GCObject*>(object)) : 0u;
}

bool InPlay(Instance* instance) { return INSTANCE_Query(instance, kQueryInPlay) != 0; }

// A script call the pass makes once its walk is done: a handler may stop
// triggers or untrack instances, which changes what the walk is reading.
struct Pending {
    // The roots keep both objects alive from the walk until the flush, since the collector may
    // otherwise take one that an earlier handler released.
    qel::GCRoot trigger;
    // Held by pointer, so the cache must outlive the queue; the callers here pass the caches the
    // types return by reference.
    const qel::ScriptEventCache* cache;
    uint32_t function;
    int32_t argc;
    qel::GCRoot object;
    uint32_t kind;
};
// Non-null during a walk and points at the list on ProcessTriggers' stack; null means Fire calls
// the script at once.
std::vector<Pending>* s_pending = nullptr;

// Queues the event during a walk and raises it directly otherwise. With argc 1 the handler gets
// the object alone; with argc 2 it gets kind first, then the object.
void Fire(qel::ScriptObject* trigger, const qel::ScriptEventCache& cache, uint32_t function, qel::ScriptObject* object,
          int32_t argc = 1, uint32_t kind = 0) {
    if (trigger == nullptr) return;
    Pending p{qel::GCRoot(trigger), &cache, function, argc, qel::GCRoot(object), kind};
    if (s_pending != nullptr) {
        s_pending->push_back(std::move(p));
        return;
    }
    // Both forms share one array: {kind, object} for two arguments, and starting at args + 1
    // leaves just the object for one.
    const uint32_t args[2] = {kind, Word(object)};
    qel::RaiseScriptEvent(trigger, cache, function, argc, argc == 2 ? args : args + 1);
}

// Runs the events in the order they were queued. The object's word is worked out here from its
// root, not saved at queue time.
void Flush(std::vector<Pending>& pending) {
    for (Pending& p : pending) {
        const uint32_t args[2] = {p.kind, Word(p.object.Get<qel::ScriptObject>())};
        qel::RaiseScriptEvent(p.trigger.Get<qel::ScriptObject>(), *p.cache, p.function, p.argc,
                              p.argc == 2 ? args : args + 1);
    }
}

// The combatants the pass tests: the combatant list's entries, then each
// player's character the list does not hold (births do not list players).
std::vector<Instance*> Combatants() {
    std::vector<Instance*> out;
    const CombatantList& list = GetCombatantList();
    // Clamps the count so that a negative or oversized value cannot index outside entries.
    const int32_t n = list.count < 0 ? 0 : (list.count > CombatantList::kCapacity ? CombatantList::kCapacity : list.count);
    // Skips empty slots and instances whose serial is 0, and drops duplicates, so a player's
    // character that is also in the list is tested and counted once per trigger.
    auto add = [&out](Instance* i) {
        if (i == nullptr || i->serial == 0) return;
        for (Instance* o : out)
            if (o == i) return;
        out.push_back(i);
    };
    for (int32_t i = 0; i < n; ++i) add(list.entries[i]);
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
        if (const Player* player = PlayerManager::GetPlayer(p)) add(player->m_instance);
    return out;
}

// The player index of a player's character, or -1.
int32_t PlayerIndexOf(const Instance* instance) {
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
        const Player* player = PlayerManager::GetPlayer(p);
        if (player != nullptr && player->m_instance == instance) return p;
    }
    return -1;
}

// Counts occupied player slots, including players whose character Combatants leaves out. Such a
// player is neither inside nor away, so the totals in ProcessVolume then fall short of this
// number.
int32_t PlayerCount() {
    int32_t n = 0;
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p)
        if (PlayerManager::GetPlayer(p) != nullptr) ++n;
    return n;
}

// Entered, left and stayed for an instance that is not a player.
void FireOther(qel::NsTriggerVolumeBase* trigger, Instance* instance, int32_t result) {
    const qel::ScriptEventCache& cache = qel::NsTriggerVolumeBase_Events();
    qel::ScriptObject* object = ObjectOf(instance);
    if (result == kTriggerEntered) Fire(trigger, cache, kVolumeEntered, object);
    else if (result == kTriggerLeft) Fire(trigger, cache, kVolumeLeft, object);
    else if (result == kTriggerStayedInside && !InPlay(instance)) Fire(trigger, cache, kVolumeStayedInside, object);
}

bool Enabled(uint32_t flags) { return (flags & qel::kTriggerEnabled) != 0; }

void ProcessPlane(qel::NsTriggerPlaneBase* plane) {
    const qel::ScriptEventCache& cache = qel::NsTriggerPlaneBase_Events();
    // Watched instances are tested whatever the players flag says, and report the general crossing
    // event even when the instance is a player's character.
    for (InstanceWatcherNode* n = plane->m_watched; n != nullptr; n = n->nextInTrigger) {
        auto* watched = n->root.Get<qel::ScriptObject>();
        const Instance* instance = INSTANCE_OfScriptObject(watched);
        if (instance != nullptr && TriggerPlaneCrossed(instance, plane)) Fire(plane, cache, kPlaneCrossed, watched);
    }
    const bool players = (plane->m_flags & qel::kTriggerPlayers) != 0;
    for (Instance* instance : Combatants()) {
        // The trigger's own instance never sets it off through the combatant list.
        if (instance == plane->m_instance) continue;
        const bool player = PlayerIndexOf(instance) >= 0;
        if (player && !players) continue;
        if (!TriggerPlaneCrossed(instance, plane)) continue;
        Fire(plane, cache, player ? kPlanePlayerCrossed : kPlaneCrossed, ObjectOf(instance));
    }
}

// Serves the watcher list first, then the combatants. Players are tracked by bits and counts;
// other instances just raise events from the test result.
void ProcessVolume(qel::NsTriggerVolumeBase* volume) {
    const qel::ScriptEventCache& cache = qel::NsTriggerVolumeBase_Events();
    for (InstanceWatcherNode* n = volume->m_watched; n != nullptr; n = n->nextInTrigger) {
        Instance* instance = INSTANCE_OfScriptObject(n->root.Get<qel::ScriptObject>());
        // A watched object that no longer has an instance counts as outside, so its node still
        // gets an update and can report the exit.
        const int32_t result = instance != nullptr ? TriggerVolumeTest(instance, volume) : kTriggerOutside;
        if (instance != nullptr) FireOther(volume, instance, result);
        TriggerWatch::Update(n, volume, result == kTriggerEntered || result == kTriggerStayedInside);
    }
    const int32_t players = PlayerCount();
    const bool gate = volume->m_shape.gate != 0;
    int32_t insideCount = 0, awayCount = 0;
    for (Instance* instance : Combatants()) {
        if (instance == volume->m_instance) continue;
        const int32_t result = TriggerVolumeTest(instance, volume);
        const int32_t index = PlayerIndexOf(instance);
        if (index < 0) {
            FireOther(volume, instance, result);
            continue;
        }
        // One bit per player in 8-bit masks, so the index must stay below 8: player 2 uses 1 << 2
        // = 4.
        const auto bit = static_cast<uint8_t>(1u << index);
        qel::ScriptObject* object = ObjectOf(instance);
        auto clear = [&] {
            volume->aliveInside = static_cast<uint8_t>(volume->aliveInside & ~bit);
            volume->deadInside = static_cast<uint8_t>(volume->deadInside & ~bit);
        };
        auto entered = [&] {
            Fire(volume, cache, kVolumePlayerEntered, object);
            if (!gate) ++volume->m_firstNotifications;
            volume->aliveInside = static_cast<uint8_t>(volume->aliveInside | bit);
        };
        // A player out of play counts as away even while lying inside. The dead bit makes the died
        // event fire once; clearing the alive bit makes the player enter afresh when back in play
        // inside the volume.
        if (!InPlay(instance)) {
            ++awayCount;
            if (result == kTriggerStayedInside && (volume->deadInside & bit) == 0) {
                volume->deadInside = static_cast<uint8_t>(volume->deadInside | bit);
                volume->aliveInside = static_cast<uint8_t>(volume->aliveInside & ~bit);
                Fire(volume, cache, kVolumePlayerDied, object);
            }
            continue;
        }
        volume->deadInside = static_cast<uint8_t>(volume->deadInside & ~bit);
        switch (result) {
        case kTriggerStayedInside:
            if (s_mode == 2 || volume->resetRequested != 0) {
                Fire(volume, cache, kVolumePlayerReset, object);
                ++volume->m_firstNotifications;
            }
            // Inside on both positions but with no alive bit, such as after a revival or when the
            // volume was enabled around the player: handled as an entry, since the position test
            // will not report one.
            if ((volume->aliveInside & bit) == 0) entered();
            ++insideCount;
            break;
        case kTriggerEntered:
            entered();
            ++insideCount;
            break;
        case kTriggerLeft:
            Fire(volume, cache, kVolumePlayerLeft, object);
            clear();
            ++awayCount;
            break;
        // Also reached when the filter rejects the volume, so an in-play player's bits are then
        // cleared without a left event.
        default:
            clear();
            ++awayCount;
            break;
        }
    }
    // With two players, one inside and one dead or outside, insideCount is 1 and awayCount is 1.
    // Gate mode 0 needs 2 inside and does nothing; gate mode 1 sees 1 + 1 == 2 with 1 < 2 and
    // notifies. Outside mode 1 needs awayCount 2, so it stays quiet.
    if (volume->outsideMode == 1 && awayCount == players) ++volume->m_secondNotifications;
    if (gate && volume->gateMode == 0 && insideCount == players) ++volume->m_gateNotifications;
    if (gate && volume->gateMode == 1 && insideCount + awayCount == players && insideCount < players)
        ++volume->m_secondNotifications;
    // With no players at all 0 == 0 holds, so allPlayersInside is 1 while anyPlayerInside is 0.
    volume->allPlayersInside = insideCount == players ? 1 : 0;
    volume->anyPlayerInside = insideCount > 0 ? 1 : 0;
    // A request lasts for one processed pass; it is cleared after the loop so that all players
    // inside get the reset event.
    volume->resetRequested = 0;
}

}  // namespace

void TRIGGER_SetFilter(TriggerFilter filter) { s_filter = filter; }
void TRIGGER_SetMode(int32_t mode) { s_mode = mode; }
int32_t TRIGGER_GetMode() { return s_mode; }

// Classifies by two tests, previous position against the trigger's previous pose and current
// against current, so a moving volume can also enter or leave around a standing instance. A null
// instance, an unbound trigger, a filter refusal or an unknown shape kind reads as outside.
int32_t TriggerVolumeTest(const Instance* instance, const qel::NsTriggerVolumeBase* trigger) {
    const Instance* self = trigger != nullptr ? trigger->m_instance : nullptr;
    if (instance == nullptr || self == nullptr) return kTriggerOutside;
    if (s_filter != nullptr && !s_filter(trigger)) return kTriggerOutside;
    const qel::TriggerShape& shape = trigger->m_shape;
    const qel::Vector3 before = Raised(instance->prevPosition), now = Raised(instance->position);
    bool was = false, is = false;
    if (shape.kind == qel::kTriggerShapeSphere) {
        // The sphere's surface counts as outside, unlike the faces of a box.
        const float r2 = shape.radius * shape.radius;
        was = DistanceSq(before, self->prevPosition) < r2;
        is = DistanceSq(now, self->position) < r2;
    } else if (shape.kind == qel::kTriggerShapeBox) {
        // The half diagonal bounds the box under any rotation: half extents 3, 4 and 12 give a
        // reach of 13, compared as 169. Both positions must be beyond it to skip the rotation
        // work, because one alone could still mean an entry or an exit.
        const float reach = Length(shape.halfExtents);
        const float reach2 = reach * reach;
        if (DistanceSq(before, self->prevPosition) >= reach2 && DistanceSq(now, self->position) >= reach2)
            return kTriggerOutside;
        was = InBox(ToLocal(before, self->prevPosition, self->prevRotation), shape.halfExtents);
        is = InBox(ToLocal(now, self->position, self->rotation), shape.halfExtents);
    } else {
        return kTriggerOutside;
    }
    if (was && is) return kTriggerStayedInside;
    if (is) return kTriggerEntered;
    if (was) return kTriggerLeft;
    return kTriggerOutside;
}

// Reports a crossing in either direction when the step from previous to current position passes
// through the rectangle. At least one end of the step has to lie within the shape's reach.
bool TriggerPlaneCrossed(const Instance* instance, const qel::NsTriggerPlaneBase* trigger) {
    const Instance* self = trigger != nullptr ? trigger->m_instance : nullptr;
    if (instance == nullptr || self == nullptr) return false;
    const qel::TriggerShape& shape = trigger->m_shape;
    const qel::Vector3 before = Raised(instance->prevPosition), now = Raised(instance->position);
    const float reach = Length(shape.halfExtents);
    const float reach2 = reach * reach;
    if (DistanceSq(before, self->prevPosition) >= reach2 && DistanceSq(now, self->position) >= reach2) return false;
    // The rectangle spans the plane's x and z; its normal is the local y axis.
    const qel::Vector3 a = ToLocal(before, self->position, self->rotation);
    // Both ends go through the trigger's current pose, so that they share one frame and the
    // segment between them can be cut with the plane.
    const qel::Vector3 b = ToLocal(now, self->position, self->rotation);
    // A point exactly on the plane belongs to the positive side: going from -1 to 0 crosses, going
    // from 1 to 0 does not.
    if ((a.y < 0.0f) == (b.y < 0.0f)) return false;
    // The signs differ here, so the divisor cannot be 0. For a.y = 3 and b.y = -1, t is 3 / 4;
    // with a.x = 0 and b.x = 8 the step meets the plane at x = 6.
    const float t = a.y / (a.y - b.y);
    const float x = a.x + (b.x - a.x) * t, z = a.z + (b.z - a.z) * t;
    return std::fabs(x) <= shape.halfExtents[0] && std::fabs(z) <= shape.halfExtents[2];
}

// Advances one watcher node and raises its enter or exit events with two arguments. State 1 is
// steady watching, 2 the first look, 3 the last one, 4 a full report; state 0 and other values do
// nothing. The first word tells the handler which case it was: 1 for a change, 2 for first or
// last, 3 for a full report.
void TriggerWatch::Update(InstanceWatcherNode* watch, qel::NsTriggerVolumeBase* trigger, bool inside) {
    if (watch == nullptr || trigger == nullptr) return;
    auto* watched = watch->root.Get<qel::ScriptObject>();
    const bool player = PlayerIndexOf(INSTANCE_OfScriptObject(watched)) >= 0;
    const uint32_t enter = player ? kVolumeWatchPlayerEnter : kVolumeWatchEnter;
    const uint32_t exit = player ? kVolumeWatchPlayerExit : kVolumeWatchExit;
    const uint32_t enterExtra = player ? kVolumeWatchPlayerEnterExtra : kVolumeWatchEnterExtra;
    const uint32_t exitExtra = player ? kVolumeWatchPlayerExitExtra : kVolumeWatchExitExtra;
    const qel::ScriptEventCache& cache = qel::NsTriggerVolumeBase_Events();
    const bool was = watch->inside != 0;
    switch (watch->state) {
    // The first look records where the instance is and moves to steady watching, so an instance
    // already inside is reported as entering now and not again on the next pass.
    case 2:
        watch->inside = inside ? 1 : 0;
        watch->state = 1;
        if (inside) Fire(trigger, cache, enter, watched, 2, 2);
        break;
    // Ending a watch closes an open enter with an exit, judged by the stored inside value and not
    // by this pass's test.
    case 3:
        watch->state = 0;
        if (was) Fire(trigger, cache, exit, watched, 2, 2);
        break;
    // Reports the present and the stored side separately, so an instance inside both times raises
    // the enter pair and then the exit pair before steady watching resumes.
    case 4:
        if (inside) {
            Fire(trigger, cache, enter, watched, 2, 3);
            Fire(trigger, cache, enterExtra, watched, 2, 3);
        }
        if (was) {
            Fire(trigger, cache, exit, watched, 2, 3);
            Fire(trigger, cache, exitExtra, watched, 2, 3);
        }
        watch->state = 1;
        watch->inside = inside ? 1 : 0;
        break;
    case 1:
        // Steady watching is edge-triggered: nothing is raised until the test differs from the
        // stored value.
        if (inside == was) break;
        watch->inside = inside ? 1 : 0;
        Fire(trigger, cache, inside ? enter : exit, watched, 2, 1);
        break;
    default:
        break;
    }
}

void ProcessTriggers() {
    // The list lives on this stack frame, and the previous pointer is saved so that a nested pass
    // gives the outer one its queue back.
    std::vector<Pending> pending;
    std::vector<Pending>* outer = s_pending;
    s_pending = &pending;
    for (int32_t i = 0; i < qel::TRIGGER_PlaneCount(); ++i) {
        qel::NsTriggerPlaneBase* plane = qel::TRIGGER_PlaneAt(i);
        if (plane != nullptr && plane->m_instance != nullptr && Enabled(plane->m_flags)) ProcessPlane(plane);
    }
    for (int32_t i = 0; i < qel::TRIGGER_VolumeCount(); ++i) {
        qel::NsTriggerVolumeBase* volume = qel::TRIGGER_VolumeAt(i);
        if (volume != nullptr && volume->m_instance != nullptr && Enabled(volume->m_flags)) ProcessVolume(volume);
    }
    // Must come before the flush: an event that a handler causes through Fire would otherwise be
    // pushed onto the vector Flush is iterating, and a reallocation would leave its references
    // dangling.
    s_pending = outer;
    Flush(pending);
}
