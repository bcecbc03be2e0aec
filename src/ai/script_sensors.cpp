/*
 * Runs the script sensors that watch a sphere around an attached anchor and raise a script event
 * on their owner when something enters or leaves it. Script values are counted handles to shared
 * records: copying a value shares the record, and dropping the last count destroys it. Range and
 * sight records are scanned over the instance pool by a script thread of their own, while player
 * records sit in one static list walked by PLAYERSENSORS_Update. A record needs an owner from
 * StartMember and a cloned anchor from the attach native before its events reach a script. Online,
 * a local player's crossing goes to the host as a request and fires here when the response
 * arrives.
 */
#include "ai/script_sensors.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "data/stream/level_record.h"
#include "game/player/player_manager.h"
#include "instance/messages/anchor.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_natives.h"
#include "instance/values/instance_values.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/session_clock_packets.h"
#include "net/sensor_packets.h"
#include "physics/multibody_system.h"
#include "script/core_base.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::Ref32;
using qel::ScriptObject;

namespace {

// Event numbers within NsGameBaseType's events, passed to RaiseScriptEvent.
constexpr uint32_t kRangeEvent = 12;
constexpr uint32_t kSightEvent = 65;
constexpr uint32_t kPlayerEvent = 64;
constexpr uint32_t kSightMask = 0x442C11E3u;
constexpr int32_t kQuerySightTransform = 11;
// Any one of these bits in a player's flags makes the player sensors treat that player as outside.
constexpr uint32_t kPlayerIgnoredStates = 0x348;

// Plain pointers without a count: the constructor adds a record and the destructor removes it. A
// loop that can run script must therefore walk a copy, because the list may change under it.
std::vector<NtPlayerSensorInst*> s_playerSensors;
// Only its parity matters: it picks which alternate sensors an update examines.
uint32_t s_frame = 0;
// Read when a player sensor starts, so a changed table does not touch sensors already started.
std::vector<PlayerSensorRadiusOverride> s_radiusOverrides;

// Left squared so that callers compare it with a squared radius and need no root.
float DistanceSq(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Event arguments are 32-bit words, so a pointer travels as its arena offset and null as 0.
uint32_t Word(const void* p) { return p != nullptr ? qel::ArenaOffsetOf(p) : 0u; }

bool IsInstanceScript(ScriptObject* object) {
    const qel::ScriptManager* manager = GetScriptManager();
    return object != nullptr && manager != nullptr && manager->IsInstanceObject(object);
}

// A null anchor yields the world origin, a real place, so callers must rule out a missing anchor
// before they measure distances.
qel::Vector3 AnchorPosition(const qel::IAnchor* anchor) {
    qel::Vector3 at(0.0f, 0.0f, 0.0f, 0.0f);
    if (anchor != nullptr) anchor->GetPosition(at);
    return at;
}

// The instance's sight point: its query-11 transform's position, else its own.
qel::Vector3 SightPoint(Instance* instance) {
    // The query's answer is the address of a matrix carried as an integer, and 0 means the
    // instance gave none. Row 3 holds the translation.
    const uintptr_t answer = INSTANCE_Query(instance, kQuerySightTransform);
    if (answer != 0) {
        const auto* m = reinterpret_cast<const qel::Matrix4*>(answer);
        return qel::Vector3(m->m[3][0], m->m[3][1], m->m[3][2], 0.0f);
    }
    return instance->position;
}

// Names come from script data: print them bounded.
const char* Printable(const std::string& name) { return name.c_str(); }

template <class T>
T* Adopt(Ref32<T> ref) {
    return ref.Get();
}

// Counts are taken by hand beside the Ref32 assignments, so each Retain needs its matching Drop or
// Release.
template <class T>
void Retain(T* inst) {
    if (inst != nullptr) inst->AddRef();
}

// The handle is cleared before the release, because the release may destroy the record and the
// handle must not still point at it then.
template <class T>
void Drop(Ref32<T>& ref) {
    T* inst = ref.Get();
    ref = Ref32<T>();
    if (inst != nullptr) inst->Release();
}

Player* PlayerOfIndex(int32_t index) { return PlayerManager::GetPlayer(index); }

}  // namespace

// ---- creation record ----

bool SENSOR_ReadCreationRecord(const void* source, bool withName, SensorCreationRecord* out) {
    *out = SensorCreationRecord{};
    // Word 0 is the shape, word 1 packs four flag bytes, word 2 holds the radius and word 3 the
    // name's arena offset. The fourth word is read only when a name is wanted.
    uint32_t words[4] = {};
    // On failure the output keeps its default values. The type classes ignore the result and build
    // the sensor from those defaults.
    if (!qel::ImageWords(source, words, withName ? 4 : 3)) return false;
    out->shapeType = static_cast<int32_t>(words[0]);
    // The flags are unpacked from the lowest byte up: 0x01000101 gives enter 1, exit 1, one-shot 0
    // and enabled 1.
    out->triggerOnEnter = static_cast<uint8_t>(words[1] & 0xFF);
    out->triggerOnExit = static_cast<uint8_t>((words[1] >> 8) & 0xFF);
    out->oneShot = static_cast<uint8_t>((words[1] >> 16) & 0xFF);
    out->enabled = static_cast<uint8_t>((words[1] >> 24) & 0xFF);
    // The word holds the float's bits, so they are copied; a cast would convert the integer value
    // instead.
    std::memcpy(&out->radius, &words[2], 4);
    if (!withName || words[3] == 0) return true;
    const auto* text = static_cast<const char*>(qel::ArenaPointer(words[3]));
    // Only the bytes up to the terminator, and never past the live image.
    size_t n = 0;
    while (n < kSensorNameLimit && qel::ScriptType::LiveImageHolds(text + n, 1) && text[n] != '\0') ++n;
    // Text cut off by the limit or by the end of the image is kept up to that point, and an offset
    // outside the image gives an empty name.
    out->name.assign(text, n);
    return true;
}

// ---- range and sight ----

ScriptInstanceSensorInst::ScriptInstanceSensorInst(const SensorCreationRecord& record, bool isSight)
    : triggerOnEnter(record.triggerOnEnter),
      triggerOnExit(record.triggerOnExit),
      oneShot(record.oneShot),
      enabled(record.enabled),
      name(record.name),
      inside(100),
      shapeType(record.shapeType),
      radiusSquared(record.radius * record.radius),
      sight(isSight) {
    // Fire passes this member's address as the event's first argument, which is why the record
    // carries a handle to itself.
    self.inst = Ref32<ScriptInstanceSensorInst>(this);
    // The record keeps its own count on the thread, given back in the destructor. Without a script
    // manager the thread is not registered.
    thread = new ScriptInstanceSensorThread(this);
    thread->AddRef();
    if (qel::ScriptManager* manager = GetScriptManager()) manager->AddThread(thread);
}

ScriptInstanceSensorInst::~ScriptInstanceSensorInst() {
    inside.clear();
    if (thread != nullptr) {
        // Finish comes before the release because this count need not be the last one, and a
        // thread that outlives the sensor has to be ended first.
        thread->Finish();
        thread->Release();
        thread = nullptr;
    }
    delete anchor;
    anchor = nullptr;
}

// True while the instance is within the sphere, edge included: with radius 5 an offset of (3, 4,
// 0) gives 25 <= 25 and is inside. A shape other than 0 is logged and counts as outside.
bool ScriptInstanceSensorInst::Test(Instance* instance) {
    if (shapeType != 0) {
        QEL_DPRINTF(g_dcScriptLog, sight ? "ERROR!  NtSightSensor is of invalid shape type %i\n"
                                         : "ERROR!  NtRangeSensor is of invalid shape type %i\n",
                    shapeType);
        return false;
    }
    const qel::Vector3 centre = AnchorPosition(anchor);
    // Written as a negated <= so that a distance that is not a number is rejected too.
    if (!(DistanceSq(centre, instance->position) <= radiusSquared)) return false;
    if (!sight) return true;
    // The ray is cast only for instances already in range. A hit means the view is blocked, so an
    // instance that steps behind cover counts as having left a sight sensor.
    CollisionRayRecord ray;
    ray.start = centre;
    ray.end = SightPoint(instance);
    return !CollisionRayQuery(kSightMask, ray, nullptr);
}

void ScriptInstanceSensorInst::Fire(Instance* instance, bool entered) {
    auto* object = static_cast<ScriptObject*>(instance->scriptObject);
    // This check precedes the one-shot step, so an instance without an instance script does not
    // use up the sensor's single event.
    if (!IsInstanceScript(object)) {
        QEL_DPRINTF(g_dcScriptLog, "Sensor %s was not defined in an Instance script, and so cannot triggger\n",
                    Printable(name));
        return;
    }
    // Cleared before the event is raised, so a handler that enables the sensor again has the last
    // word. It is cleared even when the owner is gone.
    if (oneShot) enabled = 0;
    auto* target = static_cast<ScriptObject*>(owner.Get());
    if (target == nullptr) return;
    // The arguments are the sensor handle, the script object of the instance that crossed, and 1
    // for entering or 0 for leaving.
    const uint32_t args[3] = {Word(&self), Word(static_cast<qel::GCObject*>(object)), entered ? 1u : 0u};
    qel::RaiseScriptEvent(target, qel::NsGameBaseType::Events(), sight ? kSightEvent : kRangeEvent, 3, args);
}

// Compares each live instance with the set of serials found inside earlier and fires on a
// difference. A disabled sensor leaves the set as it was, so an instance that left meanwhile is
// noticed as an exit once scanning resumes.
void ScriptInstanceSensorInst::Scan() {
    if (!enabled || anchor == nullptr) return;
    // A fired event may end this record's last value: keep it for the pass.
    AddRef();
    // The enabled flag is tested again for each slot, so a one-shot sensor ends the pass after its
    // first event.
    for (int32_t slot = 0; enabled; ++slot) {
        Instance* instance = INSTANCE_GetPoolRecord(slot);
        if (instance == nullptr) break;
        // A null record ends the pool, while an unused slot or an instance without a script object
        // is merely passed over.
        if (instance->serial == 0 || instance->scriptObject == nullptr) continue;
        const bool in = Test(instance);
        const bool known = inside.count(instance->serial) != 0;
        if (in && !known) {
            // The set is updated before the event and whether or not the flag asks for one. An
            // enter-only sensor thus still notes departures and can fire again on the next entry.
            inside.insert(instance->serial);
            if (triggerOnEnter) Fire(instance, true);
        } else if (!in && known) {
            inside.erase(instance->serial);
            if (triggerOnExit) Fire(instance, false);
        }
    }
    // This may destroy the record, so no member may be touched after it.
    Release();
}

void ScriptInstanceSensorThread::Update(float) {
    auto* sensor = static_cast<ScriptInstanceSensorInst*>(m_sensor.Get());
    if (sensor == nullptr) return;
    sensor->Scan();
}

// The thread lives only as long as its reference still yields a sensor.
bool ScriptInstanceSensorThread::IsAlive() const { return m_sensor.Get() != nullptr; }

// ---- player sensors ----

NtPlayerSensorInst::NtPlayerSensorInst(const SensorCreationRecord& record)
    : shapeType(record.shapeType),
      triggerOnEnter(record.triggerOnEnter),
      triggerOnExit(record.triggerOnExit),
      oneShot(record.oneShot),
      enabled(record.enabled),
      radiusSquared(record.radius * record.radius) {
    // The self handle is what Trigger hands to scripts. These records have no thread; being in the
    // list is what gets them updated.
    self.inst = Ref32<NtPlayerSensorInst>(this);
    s_playerSensors.push_back(this);
}

NtPlayerSensorInst::~NtPlayerSensorInst() {
    s_playerSensors.erase(std::remove(s_playerSensors.begin(), s_playerSensors.end(), this), s_playerSensors.end());
    delete anchor;
    anchor = nullptr;
}

// A missing anchor or a null player counts as outside. A player whose character disappears while
// inside therefore produces an exit.
bool NtPlayerSensorInst::Test(Instance* player) const {
    if (anchor == nullptr || player == nullptr) return false;
    if (shapeType != 0) {
        QEL_DPRINTF(g_dcScriptLog, "ERROR!  NtPlayerSensor is of invalid shape type %i\n", shapeType);
        return false;
    }
    if (DistanceSq(AnchorPosition(anchor), player->position) > radiusSquared) return false;
    // The instance is matched to its player record to read the flags. Taking on an ignored state
    // inside the sphere reads as leaving it, and losing that state as entering again.
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
        const Player* record = PlayerOfIndex(p);
        if (record != nullptr && record->m_instance == player && (record->m_flags & kPlayerIgnoredStates) != 0)
            return false;
    }
    return true;
}

namespace {

// The network id the sensor is known by on both machines: its anchor
// instance's controller's (0: none).
uint16_t SensorNetworkId(const NtPlayerSensorInst& sensor) {
    const Instance* at = sensor.anchor != nullptr ? sensor.anchor->GetInstance() : nullptr;
    // The local controller is preferred and the network one is the fallback.
    const InstanceNetworkController* c =
        at != nullptr ? (at->localController != nullptr ? at->localController : at->netController) : nullptr;
    return c != nullptr ? c->networkId : 0;
}

}  // namespace

// Either asks the host about a crossing or raises the event here. A null player skips the network
// part and reaches the script as a 0 argument.
void NtPlayerSensorInst::Trigger(Instance* player, bool entered, bool fromResponse) {
    // A response from the host must skip this block, or it would send another request instead of
    // firing.
    if (!fromResponse && player != nullptr) {
        const InstanceNetworkController* local = player->localController;
        const InstanceNetworkController* remote = player->netController;
        // The machine that drives the player claims the trigger; its copy
        // here hears the host's answer instead.
        if (local == nullptr && remote != nullptr && remote->IsRemote()) return;
        const uint16_t sensorId = SensorNetworkId(*this);
        NetworkManagerPC* manager = GetNetworkManager();
        // A sensor known by no id cannot be named to the host: it fires here.
        if (local != nullptr && local->networkId != 0 && sensorId != 0 && manager != nullptr &&
            manager->IsInOnlineSession()) {
            // Returning here leaves a one-shot sensor enabled until the response fires it. The
            // caller has already detected a change of state, so one crossing makes one request.
            manager->SendToHost(SensorRequestPacket(local->networkId, sensorId, entered ? 1 : 0, manager->GetHostTime()));
            return;
        }
    }
    if (oneShot) enabled = 0;
    auto* target = static_cast<ScriptObject*>(owner.Get());
    if (target == nullptr) return;
    auto* object = player != nullptr ? static_cast<qel::GCObject*>(player->scriptObject) : nullptr;
    const uint32_t args[3] = {Word(&self), Word(object), entered ? 1u : 0u};
    qel::RaiseScriptEvent(target, qel::NsGameBaseType::Events(), kPlayerEvent, 3, args);
}

// Binds the owner, applies a radius override and records which players are inside at the start,
// firing an enter for them unless this is a restart.
void NtPlayerSensorInst::Start(ScriptObject* ownerObject, bool restarting) {
    // The owner is set first because Trigger raises its event on it.
    owner.Assign(static_cast<qel::GCObject*>(ownerObject));
    if (IsInstanceScript(ownerObject)) {
        const Instance* instance = INSTANCE_OfScriptObject(ownerObject);
        for (const PlayerSensorRadiusOverride& row : s_radiusOverrides) {
            // The first row with the instance's intro id wins, and its radius replaces the
            // authored one: a row of 6 stores 36.
            if (instance == nullptr || instance->introUniqueID != row.introUniqueId) continue;
            const float before = radiusSquared;
            radiusSquared = row.radius * row.radius;
            const auto* intro = static_cast<const LevelIntro*>(instance->intro);
            const char* introName = intro != nullptr && !intro->name.IsNull() ? intro->name.Get() : "";
            QEL_DPRINTF(g_dcScriptLog,
                        "Special player sensor hack to fix sensor radius not being big enough for intro %.64s : "
                        "(%f -> %f) \n",
                        introName, static_cast<double>(before), static_cast<double>(radiusSquared));
            break;
        }
    }
    // The triggers below run script that may drop the last count on this record.
    AddRef();
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
        const Player* player = PlayerOfIndex(p);
        Instance* character = player != nullptr ? player->m_instance : nullptr;
        // This baseline keeps the update from reporting the same entry again. It is stored for a
        // disabled sensor too, so enabling it later gives no enter for a player who was inside all
        // along. Without an anchor it is 0, and the enter comes from an update after attaching.
        wasInside[p] = Test(character) ? 1 : 0;
        if (wasInside[p] && enabled && triggerOnEnter && !restarting) Trigger(character, true);
    }
    Release();
}

// Where the anchor's instance is driven by another machine, the call is ignored and the state
// arrives through PLAYERSENSORS_ApplyEnable. A sensor with no anchor instance is changed on this
// machine only.
void NtPlayerSensor::SetEnabled(NtPlayerSensorInst* sensor, bool value) {
    if (sensor == nullptr) return;
    Instance* instance = sensor->anchor != nullptr ? sensor->anchor->GetInstance() : nullptr;
    if (instance != nullptr) {
        const InstanceNetworkController* remote = instance->netController;
        if (instance->localController == nullptr && remote != nullptr && remote->IsRemote()) return;
        // The packet goes out only on a change, so the old value has to be compared before it is
        // overwritten.
        if (instance->localController != nullptr && (sensor->enabled != 0) != value)
            SensorEnablePacket::Send(instance->localController->networkId, value);
    }
    sensor->enabled = value ? 1 : 0;
}

// Examines alternate sensors on each call, so one whose place in the list stays put is tested
// every second update.
void PLAYERSENSORS_Update() {
    ++s_frame;
    // With three sensors, frame 1 gives parities 1, 2, 3 and examines the middle one; frame 2
    // gives 2, 3, 4 and examines the outer two.
    uint32_t parity = s_frame;
    // A trigger may end a sensor: walk a counted copy of the list.
    std::vector<NtPlayerSensorInst*> sensors = s_playerSensors;
    for (NtPlayerSensorInst* s : sensors) s->AddRef();
    for (NtPlayerSensorInst* sensor : sensors) {
        // The parity advances before the enabled test, so a disabled sensor keeps its turn and
        // does not shift those after it.
        const bool examined = (parity++ & 1u) == 0;
        if (!examined || !sensor->enabled) continue;
        for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
            const Player* player = PlayerOfIndex(p);
            if (player == nullptr) continue;
            Instance* character = player->m_instance;
            // A player slot without a character is still tested: the null gives false, which turns
            // an earlier inside into an exit.
            const bool now = sensor->Test(character);
            const bool was = sensor->wasInside[p] != 0;
            if (sensor->triggerOnExit && was && !now) sensor->Trigger(character, false);
            else if (sensor->triggerOnEnter && !was && now) sensor->Trigger(character, true);
            // Stored whichever flags are set, so that a sensor with only one kind of trigger still
            // follows both directions.
            sensor->wasInside[p] = now ? 1 : 0;
        }
    }
    // Sensors whose last count was dropped during the walk are destroyed here and leave the static
    // list; the copy being walked is not affected.
    for (NtPlayerSensorInst* s : sensors) s->Release();
}

int32_t PLAYERSENSORS_Count() { return static_cast<int32_t>(s_playerSensors.size()); }
// Restarts the alternation only; the registered sensors stay.
void PLAYERSENSORS_Reset() { s_frame = 0; }

// Writes the flag directly instead of going through SetEnabled, so a received change is not sent
// out again. No script runs here, which is why the list can be walked without a copy.
bool PLAYERSENSORS_ApplyEnable(uint16_t networkId, bool value) {
    bool applied = false;
    for (NtPlayerSensorInst* sensor : s_playerSensors) {
        // Id 0 stands for no id and must not match, or it would select all sensors that have no
        // controller.
        if (networkId == 0 || SensorNetworkId(*sensor) != networkId) continue;
        sensor->enabled = value ? 1 : 0;
        applied = true;
    }
    return applied;
}

// Fires all sensors that share the id, since several can be anchored to one instance, and returns
// how many. Distance, enabled state and trigger flags are not tested again. An unknown player or a
// sensor id of 0 gives 0.
int32_t PLAYERSENSORS_ApplyResponse(uint16_t playerId, uint16_t sensorId, bool entered) {
    NetworkManagerPC* manager = GetNetworkManager();
    const InstanceNetworkController* controller = manager != nullptr ? manager->FindController(playerId) : nullptr;
    Instance* player = controller != nullptr ? controller->instance : nullptr;
    if (player == nullptr || sensorId == 0) return 0;
    // A trigger may end a sensor: walk a counted copy of the list.
    std::vector<NtPlayerSensorInst*> sensors = s_playerSensors;
    for (NtPlayerSensorInst* s : sensors) s->AddRef();
    int32_t fired = 0;
    for (NtPlayerSensorInst* sensor : sensors) {
        if (SensorNetworkId(*sensor) != sensorId) continue;
        sensor->Trigger(player, entered, true);
        ++fired;
    }
    for (NtPlayerSensorInst* s : sensors) s->Release();
    return fired;
}

// Copies the rows, so the caller's array need not outlive the call. A null pointer or a count of 0
// or less empties the table.
void PLAYERSENSORS_SetRadiusOverrides(const PlayerSensorRadiusOverride* rows, int32_t count) {
    s_radiusOverrides.assign(rows, rows + (rows != nullptr && count > 0 ? count : 0));
}

// ---- the script types ----

namespace {

// A native receives the address of the script value itself in the guise of an object pointer,
// hence the cast.
ScriptInstanceSensor* SensorValue(ScriptObject* self) { return reinterpret_cast<ScriptInstanceSensor*>(self); }
ScriptInstanceSensorInst* SensorOf(ScriptObject* self) {
    return self != nullptr ? SensorValue(self)->inst.Get() : nullptr;
}
NtPlayerSensorInst* PlayerSensorOf(ScriptObject* self) {
    return self != nullptr ? reinterpret_cast<NtPlayerSensor*>(self)->inst.Get() : nullptr;
}

// An "anchor" argument: the value's address; null when it holds none.
qel::IAnchor* AnchorArg(int32_t argc, const uint32_t* args, int32_t i) {
    const auto* value = qel::ArgRef<NtAnchor>(argc, args, i);
    const AnchorRef* holder = value != nullptr ? value->Get() : nullptr;
    return holder != nullptr ? holder->m_anchor : nullptr;
}

// Changes only the flag; the set of instances inside is kept for the next scan to compare against.
void SensorSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (ScriptInstanceSensorInst* s = SensorOf(self)) s->enabled = qel::ArgB(argc, args, 0) ? 1 : 0;
}
void SensorIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const ScriptInstanceSensorInst* s = SensorOf(self);
    qel::ResultB(result, s != nullptr && s->enabled != 0);
}
// A null anchor leaves the current one in place, unlike the player version, which detaches.
void SensorAttach(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    ScriptInstanceSensorInst* s = SensorOf(self);
    if (s == nullptr) return;
    if (!s->triggerOnEnter && !s->triggerOnExit) {
        QEL_DPRINTF(g_dcScriptLog,
                    "Sensor attach failed for sensor %s; this sensor is not set up to trigger on enter or exit.\n",
                    Printable(s->name));
        return;
    }
    qel::IAnchor* given = AnchorArg(argc, args, 0);
    if (given == nullptr || given == s->anchor) return;
    // The sensor owns a clone, so the script's anchor may go away. The set of instances inside is
    // kept, so moving the sensor shows up as exits and enters on the next scan.
    qel::IAnchor* clone = given->Clone();
    delete s->anchor;
    s->anchor = clone;
}
void SensorEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<ScriptInstanceSensor>(argc, args, 0);
    // Equality means sharing one record: copies of a value are equal, two sensors with the same
    // settings are not, and two empty values are not either.
    qel::ResultB(result, other != nullptr && SensorOf(self) != nullptr && other->inst.Get() == SensorOf(self));
}
void SensorInit(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    QEL_DPRINTF(g_dcScriptLog, "ScriptInstanceSensor Init\n");
}
void SensorNothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

void PlayerSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtPlayerSensor::SetEnabled(PlayerSensorOf(self), qel::ArgB(argc, args, 0));
}
void PlayerIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const NtPlayerSensorInst* s = PlayerSensorOf(self);
    qel::ResultB(result, s != nullptr && s->enabled != 0);
}
void PlayerAttach(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    NtPlayerSensorInst* s = PlayerSensorOf(self);
    if (s == nullptr) return;
    qel::IAnchor* given = AnchorArg(argc, args, 0);
    if (given == s->anchor) return;
    // A null argument clears the anchor, after which players who were inside read as having left
    // at the next examined update.
    qel::IAnchor* clone = given != nullptr ? given->Clone() : nullptr;
    delete s->anchor;
    s->anchor = clone;
}
void PlayerEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = qel::ArgRef<NtPlayerSensor>(argc, args, 0);
    qel::ResultB(result, other != nullptr && PlayerSensorOf(self) != nullptr && other->inst.Get() == PlayerSensorOf(self));
}

// The numbers are the native indices and must match what the script class calls. The table is
// built on first use and shared by the range and sight types.
const qel::NativeRows& SensorRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows({{0, SensorSetEnabled},
                                                             {1, SensorIsEnabled},
                                                             {2, SensorAttach},
                                                             {3, SensorEquals},
                                                             {4, SensorInit},
                                                             {5, SensorNothing}});
    return rows;
}
const qel::NativeRows& PlayerSensorRows() {
    static const qel::NativeRows rows = qel::MakeNativeRows(
        {{0, PlayerSetEnabled}, {1, PlayerIsEnabled}, {2, PlayerAttach}, {3, PlayerEquals}});
    return rows;
}

// The two types differ only in the flag handed to the record, which selects the sight ray and the
// event number.
template <bool kSight>
class SensorType : public qel::NativeValueType<ScriptInstanceSensor> {
public:
    using NativeValueType::NativeValueType;
    // Builds the value in memory the caller supplies. The one count taken here belongs to the
    // value and is given back by DestructValue.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) ScriptInstanceSensor{};
        SensorCreationRecord record;
        if (source != nullptr) SENSOR_ReadCreationRecord(source, true, &record);
        auto* inst = new ScriptInstanceSensorInst(record, kSight);
        Retain(inst);
        value->inst = Ref32<ScriptInstanceSensorInst>(inst);
    }
    void DestructValue(void* address) override { Drop(static_cast<ScriptInstanceSensor*>(address)->inst); }
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<ScriptInstanceSensor*>(destination);
        const auto* from = static_cast<const ScriptInstanceSensor*>(source);
        // Values that already share a record need no work, which also covers two empty ones.
        if (from == nullptr || to == from || to->inst.Get() == from->inst.Get()) return;
        ScriptInstanceSensorInst* inst = from->inst.Get();
        // The new record is retained before the old one is dropped, because that drop may run a
        // destructor.
        Retain(inst);
        Drop(to->inst);
        to->inst = Ref32<ScriptInstanceSensorInst>(inst);
    }
    // Only binds the owner; the events come from later scans.
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        ScriptInstanceSensorInst* inst = static_cast<ScriptInstanceSensor*>(address)->inst.Get();
        if (inst == nullptr || owner == nullptr) return;
        // A member started again keeps its owner.
        if (inst->owner.Get() == static_cast<qel::GCObject*>(owner)) return;
        inst->owner.Assign(static_cast<qel::GCObject*>(owner));
    }

protected:
    const qel::NativeRows& Natives() const override { return SensorRows(); }
};

class PlayerSensorType : public qel::NativeValueType<NtPlayerSensor> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtPlayerSensor{};
        SensorCreationRecord record;
        // Player sensors have no name, so only three words are read.
        if (source != nullptr) SENSOR_ReadCreationRecord(source, false, &record);
        auto* inst = new NtPlayerSensorInst(record);
        Retain(inst);
        value->inst = Ref32<NtPlayerSensorInst>(inst);
    }
    void DestructValue(void* address) override { Drop(static_cast<NtPlayerSensor*>(address)->inst); }
    void CopyValue(void* destination, const void* source) override {
        auto* to = static_cast<NtPlayerSensor*>(destination);
        const auto* from = static_cast<const NtPlayerSensor*>(source);
        if (from == nullptr || to == from || to->inst.Get() == from->inst.Get()) return;
        NtPlayerSensorInst* inst = from->inst.Get();
        Retain(inst);
        Drop(to->inst);
        to->inst = Ref32<NtPlayerSensorInst>(inst);
    }
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        NtPlayerSensorInst* inst = static_cast<NtPlayerSensor*>(address)->inst.Get();
        if (inst == nullptr || owner == nullptr) return;
        // Whether this is a restart is worked out from the old owner before Start replaces it. The
        // same owner again means the baseline is retaken without enter events.
        inst->Start(owner, inst->owner.Get() == static_cast<qel::GCObject*>(owner));
    }

protected:
    const qel::NativeRows& Natives() const override { return PlayerSensorRows(); }
};

// Gives each type class a plain function that the factory registry can hold.
template <class T>
qel::NativeScriptType* Make(const qel::NativeTypeRow& row) {
    return new T(row);
}

// Adapts the signature for the packet handler by dropping the result.
void ApplyEnableFromPacket(uint16_t networkId, bool enable) { PLAYERSENSORS_ApplyEnable(networkId, enable); }

}  // namespace

// A null or unknown class name gives null.
const qel::NativeRows* SENSORS_ScriptTypeRows(const char* className) {
    const std::string name = className != nullptr ? className : "";
    if (name == "NtRangeSensor" || name == "NtSightSensor") return &SensorRows();
    if (name == "NtPlayerSensor") return &PlayerSensorRows();
    return nullptr;
}

void SENSORS_RegisterScriptTypes() {
    qel::RegisterNativeClassFactory("NtRangeSensor", &Make<SensorType<false>>);
    qel::RegisterNativeClassFactory("NtSightSensor", &Make<SensorType<true>>);
    qel::RegisterNativeClassFactory("NtPlayerSensor", &Make<PlayerSensorType>);
    // The handlers are installed along with the types; without them received sensor packets would
    // not reach the functions above.
    SensorEnablePacket::s_receiveHandler = &ApplyEnableFromPacket;
    SensorResponsePacket::s_receiveHandler = [](const SensorResponsePacket& packet) {
        // Any nonzero trigger value counts as entering.
        PLAYERSENSORS_ApplyResponse(packet.PlayerId(), packet.SensorId(), packet.Trigger() != 0);
    };
}
