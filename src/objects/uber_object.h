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

#include "data/objects/uber_object_data.h"
#include "instance/family_data.h"
#include "instance/instance.h"
#include "instance/instance_handle.h"
#include "objects/nav_obstacle.h"
#include "script/script_sequence.h"

class UberObjectComposite;
struct GameTracker;

inline constexpr uint32_t kUberObjectSectionTag = 0xF0012345u;
inline constexpr uint32_t kUberObjectCompositeTag = 0xFEA51B1Eu;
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
// Bits of UberObjectSection::waitFlags.
inline constexpr uint32_t kUberWaitAnimation = 0x1;

class UberObjectSection : public UberStateBlock {
public:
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

private:
    bool UprightNow() const;
    bool FireFirst(bool (*match)(const UberTransitionRecord&, int32_t), int32_t key);
    void Broadcast(bool enter, int32_t a, int32_t b);
};

// The instance's section: its user data when tagged as a section, else null.
UberObjectSection* GetUberObjectSection(const Instance* instance);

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
    int32_t jointLinkCount = 0;          // joint links between section bodies (none built here)
    uint8_t compositeFlags = 0;          // kUberComposite...

    // The boss display's reports left: one per frame, shared by every
    // composite that reports to it.
    static int32_t s_bossDisplayCountdown;
};
inline constexpr uint8_t kUberCompositeMotorBodies = 0x1;
inline constexpr uint8_t kUberCompositeBossDisplay = 0x2;

// The instance's composite: its user data when tagged as a composite, else null.
UberObjectComposite* GetUberObjectComposite(const Instance* instance);
// Makes `block` the instance's family state (and so its composite or
// section record).
void UBEROBJECT_Attach(Instance* instance, UberStateBlock* block);

// False only for a replicated instance that this machine does not own.
bool INSTANCE_MayKillLocally(const Instance* instance);
// Loaded, of family 79, 47 or 6, and without object flag bit 2.
bool OBJECT_IsReplicated(const Instance* instance);

// The family-79 row's handlers and init (the family table installs them).
void UBEROBJECT_Process(Instance* instance);
uintptr_t UBEROBJECT_Query(Instance* instance, int32_t query);
void UBEROBJECT_Init(Instance* instance, GameTracker* gameTracker);
// Installs the composite's script binding and the two packets' receivers.
void UBEROBJECT_InstallHooks();
// The trace keys: on a composite `sections N`, on a section `sec I state S st T`.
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
