// Uber objects (family 79): the placed instance becomes a hidden composite
// that births one section instance per section record of its object data
// (data/objects/uber_object_data.h). Each section runs a small state machine
// from that data: it polls its state's transitions, follows one (animation,
// effect, wake), then enters the target state and runs its actions. In a
// co-op session one machine is the authority for a section and sends every
// transition and state to the partner. Both records are the ObjState-led
// user data of their instances (they are recognised by their tags, which
// follow the ObjState). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/uber_object_data.h"
#include "instance/record/family_data.h"
#include "instance/record/instance.h"
#include "instance/record/instance_handle.h"
#include "objects/family/nav_obstacle.h"
#include "script/script_sequence.h"

class Body;
class Joint;
class UberObjectComposite;
struct GameTracker;
struct SaveSizedWriter;
struct SaveSizedReader;

inline constexpr uint32_t kUberObjectSectionTag = 0xF0012345u;
inline constexpr uint32_t kUberObjectCompositeTag = 0xFEA51B1Eu;
// Room in each of the two collision id lists a state's actions fill.
inline constexpr int32_t kUberCollisionListSize = 256;
inline constexpr int32_t kUberObjectMaxSections = static_cast<int32_t>(kUberMaxSections);

// What the user data of a composite and of a section begin with: the family
// state, then the record's tag.
struct UberStateBlock : ObjState {
    uint32_t tag = 0;
};

// Bits of UberObjectSection::sectionFlags.
inline constexpr uint32_t kUberSectionInitialPending = 0x1;
inline constexpr uint32_t kUberSectionUpright = 0x2;
inline constexpr uint32_t kUberSectionWasUpright = 0x4;
inline constexpr uint32_t kUberSectionFrozen = 0x8;
// Bits 3 to 5: all set while an end sequence runs.
inline constexpr uint32_t kUberSectionEnding = 0x38;
// Bits of UberObjectSection::waitFlags.
inline constexpr uint32_t kUberWaitAnimation = 0x1;
inline constexpr uint32_t kUberWaitFade = 0x4;

// What message 43 carries: a push. A zero point means the body's own
// position; zero vectors (every component within 2^-14) are skipped.
struct UberForceRecord {
    qel::Vector3 point;
    qel::Vector3 impulse;
    qel::Vector3 force;
    qel::Vector3 torque;
    Instance* source = nullptr;
    int32_t value = 0;
    int32_t kind = 0;
};
// The force record as the forces packet names it.
using ExternalForces = UberForceRecord;
// What message 59 carries: `count` entries whose impulse is the second vector.
struct UberImpulseEntry {
    qel::Vector3 unused;
    qel::Vector3 impulse;
};
struct UberImpulseList {
    const UberImpulseEntry* entries = nullptr;
    int32_t count = 0;
};

class UberObjectSection : public UberStateBlock {
public:
    // An anchor on a marker of one section (objects/uber_section_anchor.h).
    class ModelMarkerAnchor;

    UberObjectSection() { tag = kUberObjectSectionTag; }
    // Construction on a born section instance: its handlers, user data and
    // state machine start (the initial state is entered by the first Update).
    // A record with the rigid-body flag gets a body from its physics data on
    // the section's model; none can be made: fatal. The model's markup rides
    // on the section.
    UberObjectSection(Instance* instance, UberObjectComposite* composite, const UberSectionRecord* record,
                      int32_t index);
    virtual ~UberObjectSection();
    virtual bool TestCondition(const UberTransitionRecord* transition);
    virtual void RunAction(const UberActionRecord* action, bool loading, uint8_t* offList, int32_t* offCount,
                           uint8_t* onList, int32_t* onCount, uint8_t* skip);
    // The section's part of a save stream: where it stands relative to its
    // origin, its flag words, animation, state machine, markup and collision
    // switches. Load reads exactly what Save wrote and checks all of it
    // before anything is applied: a short read or a value outside its range
    // or table refuses the part (false, the reason in the reader) and leaves
    // the section as it was.
    virtual bool Save(SaveSizedWriter& writer);
    bool Load(SaveSizedReader& reader);
    // Reads the section's part: with `apply` false it only checks it (the
    // reader moves past it); with `apply` true, after a check passed, it
    // restores it. A subclass reads its part after the base's.
    virtual bool ReadSaved(SaveSizedReader& reader, bool apply);

    // The base state function: moves (33), pushes (43, 59) and the force bit
    // (55, 56), then the shared flag messages.
    static uintptr_t HandleBaseMessage(Instance* instance, ObjStateMessage* message);
    // Applies a push to the section's body (a client leaves a projectile's
    // push to the host's packet; the host sends it on), then tests kinds 6-8.
    void ApplyExternalForces(const UberForceRecord* record, bool fromNetwork);

    void Update();
    bool IsAuthority() const;
    void TestTransitions();
    void FollowTransition(const UberTransitionRecord* transition, bool remote);
    void EnterState(int32_t state, bool loading, bool remote);
    void RunActions(const UberActionRecord* actions, uint32_t count, bool loading);
    void HandleCommand(const UberCommand& command);
    // Event entry points: the first transition of the current state whose
    // condition matches is fired (chance test, then FollowTransition).
    void OnSignal(int32_t key);
    void OnCommandValue(int32_t key);
    void OnConditionKind(int32_t kind);
    // Kind `kind` whose value equals `key`.
    void OnConditionValue(uint32_t kind, int32_t key);
    // A joint with this section as one of its bodies was made (kind 4: the
    // live joint count grows first in any case) or broke (the body wakes,
    // the count falls, then kind 5, and kind 10 when none is left).
    void OnJointCreated(const UberJointRecord* joint, bool fromLoad);
    void OnJointBroken(const UberJointRecord* joint);
    // An impulse list (kind 7: any impulse of at least 1 longer than the
    // value, tested by the authority only); never on a section replicated
    // from the partner. Forces from outside take their transitions (kinds 6
    // impulse, 7 force, 8 torque) in ApplyExternalForces.
    void OnImpulseList(const qel::Vector3* impulses, int32_t count);
    // Starts or stops a joint watch of `kind` (0 position, 1 rate, 2 motor
    // value) on `joint` with the bounds of `watch`; nothing unless both are
    // records of their tables with the same kind, and a watch record whose
    // axis is beyond its kind's axes is named and not started.
    void WatchJoint(int32_t kind, const UberJointRecord* joint, const UberJointWatchRecord* watch, bool start);
    // A watch's report: kind 14 (in range) or 15 (left), keyed by the watch
    // kind, joint and watch records; a section that followed nothing and
    // keeps an obstacle rebuilds it.
    void OnJointWatch(int32_t kind, bool inRange, const UberJointRecord* joint, const UberJointWatchRecord* watch);
    static void JointWatchCallback(int32_t kind, int32_t eventArgument, int32_t jointArgument, int32_t subIndex,
                                   int32_t inside, uintptr_t word1, uintptr_t word2);
    // The base diagnostic of an action kind nobody here handles.
    void UnhandledAction(uint32_t kind) const;
    UberObjectComposite* GetComposite() const;
    // The section's transition index of a record (-1 when not in its array).
    int32_t TransitionIndex(const UberTransitionRecord* transition) const;
    // The current state's transition `i`, null outside its list; the state
    // record of `state`, null outside 0 .. count - 1.
    const UberStateRecord* State(int32_t state) const;
    const UberTransitionRecord* StateTransition(int32_t state, int32_t i) const;

    // Least form of the state entry other subsystems call (a state with the
    // two words they pass: loading and remote).
    static void EnterState(UberObjectSection* section, int32_t state, int32_t loading, int32_t remote);

    // Spawning and launchers (objects/uber_section_spawn.cpp).
    // Spawns the record's object at the section's marker (or root frame),
    // tells it its spawner (498) and runs the record's steps. In a co-op
    // session a replicated object is spawned by the host only, which
    // announces it; `remote` marks the replica's spawn from that announcement
    // with the host's intro unique id. Null when nothing was born.
    Instance* SpawnObject(const UberSpawnRecord* record, bool remote, uint32_t introUniqueId);
    // Fires each launch entry of the launcher from `from` (a section
    // instance) at `target` (null: straight ahead), unless the instance's
    // launch delay has not run out since the last shot.
    void FireLauncher(Instance* from, const UberLauncherRecord* launcher, Instance* target);
    // The launcher of the object's table with this id fires from the section
    // (false when none has it).
    bool FireLauncherById(int32_t id);
    // The records an action word names: a spawn record lying whole inside the
    // object's data with its steps, a record of the launcher table; else null
    // (a non-null word that fails is reported).
    const UberSpawnRecord* SpawnRecord(uint32_t offset) const;
    const UberLauncherRecord* LauncherRecord(uint32_t offset) const;
    // The position of a spawn action among the kind-24 actions of `state`;
    // -1 when it is not one of them.
    int32_t SpawnActionPosition(int32_t state, const UberSpawnRecord* record) const;
    // The spawn record of the `position`-th kind-24 action of `state`.
    const UberSpawnRecord* SpawnRecordAt(int32_t state, int32_t position) const;
    uint32_t launchStamp = 0;   // game time of the last shot (milliseconds)

    // The shared chance generator (one for all sections): seed = seed x
    // 0x3CC34E53, answers seed mod 100. Reseeding is for tests.
    static int32_t DrawChance();
    static void SeedChance(uint32_t seed);

    qel::Vector3 origin;
    Instance* instance = nullptr;
    const UberSectionRecord* record = nullptr;
    UberObjectComposite* composite = nullptr;   // null once the composite dropped it
    qel::InstanceHandle parentHandle;            // the composite's instance
    const UberTransitionRecord* transition = nullptr;   // in progress; null none
    int32_t state = -1;                                 // current; -1 during a transition
    float timeInState = 0.0f;
    uint32_t sectionFlags = 0;
    int32_t liveJoints = 0;
    uint32_t waitFlags = 0;
    bool local = false;                 // nothing of it is sent or awaited
    uint32_t positionUpdates = 0;       // bit 0: the host sends its position
    uint64_t lastPositionUpdate = 0;    // milliseconds
    uint8_t transitionReceived = 0;     // a transition came from the partner this frame
    bool obstacleWanted = false;
    uint32_t obstacleMask = 0xFFFFFFFFu;  // all ones with the exclusion list's bits toggled
    NavObstacleRecord obstacle;
    // The instance credited with the section: set by damage (and by script).
    qel::InstanceHandle dibs;
    uint8_t markupDisabled = 0;   // actions 19 and 20
    uint8_t markupBit = 0;        // actions 21 and 22
    uint32_t armingFlags = 0;     // bits 0-2 arm end sequences of types 2-4
    int32_t healthDataIndex = -1; // -1: the record's own health data
    // The section's own script object (the instance shares its composite's):
    // made when a script first asks for it, released with the section.
    qel::GCRoot scriptRoot;

private:
    bool UprightNow() const;
    // The first matching transition of the current state: FireFirst only
    // while nothing is in progress, frozen or pending; FireIn in any case.
    bool FireFirst(bool (*match)(const UberTransitionRecord&, int32_t), int32_t key);
    bool FireIn(bool (*match)(const UberTransitionRecord&, int32_t), int32_t key);
    void Broadcast(bool enter, int32_t a, int32_t b);
};

// The instance's section: its user data when tagged as a section, else null.
UberObjectSection* GetUberObjectSection(const Instance* instance);

// A joint the composite made between two sections (or a section and the
// world), with the records last applied to it and the watches set on it.
struct UberJointWatchEntry {
    int32_t kind = 0;
    int32_t section = 0;
    int32_t watch = 0;   // index in the watch table
};
struct UberJointLink {
    const UberJointRecord* record = nullptr;
    const UberJointSettings* settings = nullptr;
    const UberJointAxisRecord* limits = nullptr;
    const UberJointAxisRecord* motors = nullptr;
    std::vector<UberJointWatchEntry> watches;
    Joint* joint = nullptr;
    uint8_t monitor[2] = {};   // first value above threshold 1, second above threshold 2
};

class UberObjectComposite : public UberStateBlock {
public:
    UberObjectComposite() { tag = kUberObjectCompositeTag; }
    // Construction on the placed instance: hidden, no body, no sections yet.
    explicit UberObjectComposite(Instance* owner);
    virtual ~UberObjectComposite();
    virtual void RunCommandRow(int32_t row);
    virtual UberObjectSection* CreateSection(Instance* section, const UberSectionRecord* record, int32_t index);
    virtual void Update();

    Instance* GetSectionInstance(int32_t index) const;
    UberObjectSection* GetSection(int32_t index) const;
    int32_t FindSectionIndex(const Instance* section) const;
    void CreateSections(Instance* owner);
    // Binds the composite's script object and hands it to every section.
    void BindScriptObject(uint32_t scriptId, void* scriptData);
    void RemoveSection(Instance* section, bool dying);
    void FireTriggers(Instance* section, uint32_t kind, int32_t key);
    const UberObjectData* Data() const;

    // Records of the data's tables: null unless `offset` (an arena offset, as
    // an action word holds it) is the start of a record of that table.
    const UberJointRecord* JointRecord(uint32_t offset) const;
    const UberJointSettings* JointSettingsRecord(uint32_t offset) const;
    const UberJointAxisRecord* JointLimitRecord(uint32_t offset) const;
    const UberJointAxisRecord* JointMotorRecord(uint32_t offset) const;
    const UberJointWatchRecord* JointWatchRecord(uint32_t offset) const;
    int32_t JointWatchIndex(const UberJointWatchRecord* watch) const;

    // The joints between sections. CreateJoint answers the record's joint
    // (the one made before when a link holds it); null when body 2's
    // section is missing, the kind makes none or the world has no joint left.
    Joint* CreateJoint(const UberJointRecord* record, bool fromLoad);
    Joint* CreateLinkJoint(const UberJointRecord* record);
    void DestroyJoint(const UberJointRecord* record);
    void DestroyAllJoints();
    void DestroyJointsOfBody(const Instance* section);
    void ApplyJointSettings(const UberJointRecord* record, const UberJointSettings* settings);
    void ApplyJointLimits(const UberJointRecord* record, const UberJointAxisRecord* limits);
    void ApplyJointMotors(const UberJointRecord* record, const UberJointAxisRecord* motors);
    void EngageLink(const UberJointRecord* record);
    void DisengageLink(const UberJointRecord* record);
    void UpdateWatchList(const UberJointRecord* record, int32_t kind, int32_t section, int32_t watch, bool start);
    // Per frame: the monitored joints' values against their thresholds
    // (events 9 to 12 at the monitored section).
    void MonitorJoints();
    // The partner placed joint record `index`'s joint at `anchor` (a world
    // point): both of its anchors move there; an index past the table, or a
    // record without a joint, changes nothing.
    void SetJointAnchor(int32_t index, const qel::Vector3& anchor);
    UberJointLink* FindLink(const UberJointRecord* record);
    int32_t LinkIndex(const UberJointRecord* record) const;
    const UberJointLink* Link(int32_t index) const;
    int32_t LinkCount() const { return static_cast<int32_t>(links.size()); }
    // The joint readout queries (254, 258 to 294) of `data`.
    uintptr_t QueryJoint(int32_t query, uintptr_t data) const;
    static void JointDestroyed(void* composite, Joint* joint);

    // The whole object in a save stream: the intro id base, the fired-once
    // bits, the links (those in the composite's frame before the sections,
    // those in a section's frame after), each section behind its present
    // flag, and the link joints' state. Load checks the whole stream first:
    // a short or out-of-range part refuses it all (false, the reason in the
    // reader) and nothing of it is applied, except that sections not born
    // yet are born, from the saved intro id base once that is in range.
    // Otherwise it kills the sections saved absent and re-makes the joints
    // without their transitions.
    bool Save(SaveSizedWriter& writer);
    bool Load(SaveSizedReader& reader);

    // Section i's live instance; null for an index outside 0 .. count - 1 or
    // a section that is gone.
    static Instance* GetSectionInstance(const UberObjectComposite* composite, int32_t i);

    // The script's uber-object event function: {event value, trigger index,
    // script object}. Installed by the script side; none: the event is only
    // counted.
    using EventHandler = void (*)(qel::ScriptObject* object, int32_t value, int32_t trigger);
    static EventHandler s_eventHandler;
    int32_t eventsFired = 0;

    Instance* owner = nullptr;
    const void* introRecord = nullptr;   // the intro's kind-17 record, kept after its rows ran
    uint32_t firedOnce = 0;
    uint8_t allSectionsBorn = 0;         // the sections were created (once per composite)
    int32_t introIdBase = -1;
    qel::InstanceHandle sections[kUberObjectMaxSections];
    int32_t sectionCount = 0;
    std::vector<UberJointLink> links;   // oldest first (a link's address lasts until the list changes)
    uint8_t compositeFlags = 0;          // kUberComposite...

    // The boss display's reports left: one per frame, shared by every
    // composite that reports to it.
    static int32_t s_bossDisplayCountdown;
};
inline constexpr uint8_t kUberCompositeMotorBodies = 0x1;
inline constexpr uint8_t kUberCompositeBossDisplay = 0x2;
// The boss health display: the UI message channel "BossChan" hears
// "BossUIOn" and "BossHealthPercentage" (the health fraction as a percentage
// with two decimals) of the instance; nothing without a health component.
void ENEMY_SendBossDisplay(Instance* instance);

// Whether predicate `index` of the object's query predicate table holds;
// false for an index at or past the table's count.
bool UBEROBJECT_PredicateHolds(const UberObjectComposite& composite, uint32_t index);

// The instance's composite: its user data when tagged as a composite, else null.
UberObjectComposite* GetUberObjectComposite(const Instance* instance);
// Makes `block` the instance's family state (and so its composite or
// section record).
void UBEROBJECT_Attach(Instance* instance, UberStateBlock* block);

// False only for a replicated instance that this machine does not own.
bool INSTANCE_MayKillLocally(const Instance* instance);
// Loaded, of family 79, 47 or 6, and without object flag bit 2.
bool OBJECT_IsReplicated(const Instance* instance);
// Whether removing an instance of the object is told to the partner: the
// object is loaded and shared as above, and the online data bank is loaded.
bool OnlineData_IsRemovalShared(int32_t objectId);

// What the composite's query 23 answers (its Save in a buffer it reuses, good
// until the next query 23) and its message 35 takes (Load over the bytes):
// the saved-game code's script data record, so a saved game carries the
// stream and its restore hands it back.
using UberSaveBuffer = InstanceScriptData;
inline constexpr int32_t kQueryUberSave = 23;
inline constexpr int32_t kMessageUberLoad = 35;

// Moves the instance to its body and carries its bone matrices (and, unless
// it has 0x80000 in its first flag word, its attached children's) along.
void SyncInstanceToBody(Instance* instance);

// The composite's joint watches (its sections' callbacks run inside) and
// monitors, once a frame from its Update.
void UBEROBJECT_UpdateJoints(UberObjectComposite* composite);

// The host's push on a section (a packet naming no known controller or
// section is dropped).
class ApplyExternalForcesPacket;
void UBEROBJECT_ReceiveExternalForces(const ApplyExternalForcesPacket& packet);

// A controller's body-moved step: the body of `owner` (the controller's
// instance; a composite's section `key`, else the instance itself) goes to
// the partner when due at `now` (the game clock's milliseconds): never while
// the body is released (flag 0x100); every 200 ms (0: every update for the
// sun disc traps; 60 with body flag 0x200; from 2528.4 away up to 2500 +-
// 250 beyond 12642); as offsets from the agreed anchor while the controller
// is anchored and the body within the anchor box, quiet once it has been at
// rest past the rest time-out; otherwise its position in full, for the
// partner to agree on as the new anchor. Nothing for a body that is not
// replicated or a section that is missing.
class InstanceNetworkController;
void SendBodyState(Instance* owner, InstanceNetworkController* controller, uint8_t key, uint32_t now);

// The partner's side of a body's replication (objects/uber_section_receive.cpp),
// for an object this machine follows from the partner: the keyed body (a
// composite's section `key`, else the instance's own) is pushed toward the
// sent state extrapolated over the latency, or snapped onto it when it has
// stayed too far off for longer than the snap delay. A packet naming an
// unknown controller or section, values that are not numbers, or reaching the
// machine that drives the object, is dropped with a line.
class BodyPacket;
void UBEROBJECT_ReceiveBodyState(const BodyPacket& packet);
// A sent orientation x, y, z (x 32,767): w = sqrt(1 - x^2 - y^2 - z^2) when
// that is positive, else 0, normalised; the identity when nothing is left.
qel::Quat UBEROBJECT_DecodeOrientation(const int16_t xyz[3]);
// The extrapolation time of a body state stamped `stamp` when the session
// clock's low 16 bits read `clockLow`: latency x 0.03 + 1 (a negative latency
// takes 65,535 more).
float UBEROBJECT_BodyExtrapolationTime(uint16_t clockLow, uint16_t stamp);

// The partner's side of a section's spawn (objects/uber_section_spawn.cpp):
// the same spawn with the host's intro unique id, followed by a remote
// controller under the announced network id. A packet naming no section, no
// state or no spawn action is dropped.
class InstanceUberSpawnPacket;
void UBEROBJECT_ReceiveSpawn(const InstanceUberSpawnPacket& packet);
// The network identity section packets carry (false: none) and the section
// a packet names.
bool UBEROBJECT_PacketIdentity(const UberObjectSection& section, uint16_t& id, uint8_t& index);
UberObjectSection* UBEROBJECT_PacketSection(uint16_t networkId, uint8_t index);

// The aim point of projectile j of `count` turned about the world z axis
// through `from` by the entry's spread: a fan (mode 1) over -spread..+spread
// degrees (not turned for one projectile), or a uniform draw (mode 2).
qel::Vector3 UBEROBJECT_SpreadAim(const qel::Vector3& from, const qel::Vector3& aim, uint32_t mode, float spread,
                                  int32_t count, int32_t j);

// The family-79 row's handlers and init (the family table installs them).
void UBEROBJECT_Process(Instance* instance);
uintptr_t UBEROBJECT_Query(Instance* instance, int32_t query);
void UBEROBJECT_Init(Instance* instance, GameTracker* gameTracker);
// Installs the composite's script binding and the two packets' receivers.
void UBEROBJECT_InstallHooks();
// The trace keys: on a composite `sections N links L angle A` (A: query 258
// of link 0), on a section `sec I state S st T`.
void UBEROBJECT_TraceText(const Instance* instance, char* out, size_t size);

// What a script waits on until all sections of an uber object are born.
// While the instance of the intro is not there it reports running whatever
// was stopped; once it is, running while not stopped and its composite says
// the sections are not all born (an instance without a composite: finished).
class WaitForAllSectionsBirthSequence : public qel::ScriptSequence {
public:
    explicit WaitForAllSectionsBirthSequence(uint32_t introUniqueId) : m_introUniqueId(introUniqueId) {}
    const char* GetTypeName() const override { return "WaitForAllSectionsBirthSequence"; }
    bool IsRunning() const override;
    void Stop() override { m_running = 0; }
    void Update(float) override {}

private:
    uint8_t m_running = 1;
    uint32_t m_introUniqueId;
};

// The sequence for the owner instance's intro unique id (the uber object
// class's native); null without an owner.
qel::ScriptSequence* CreateWaitForAllSectionsBirthSequence(const Instance* owner);
