// An enemy acts through states: stateless type objects, one per state class,
// shared by every enemy. What a state remembers for one enemy lives in that
// enemy's state machine: a typed data record per layer, built and destroyed
// by the state itself, and a typed payload (the switch data) handed over with
// the request that chose the state. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ai/enemy_message.h"
#include "core/math/vector.h"

struct Instance;

// The 400 bytes of a data record or payload buffer. The storage itself lies
// on a 16-byte boundary, so its data starts at its first byte; every data and
// payload type fits in the 384 bytes the records promise whatever their
// placement.
inline constexpr uint32_t kEnemyStateStorageBytes = 400;
inline constexpr uint32_t kEnemyStateRecordCapacity = 384;

class EnemyState;

struct EnemyStateDataRecord {
    alignas(16) uint8_t storage[kEnemyStateStorageBytes];
    const char* tag = nullptr;          // the data's type name, null when empty
    uint32_t size = 0;                  // 0 when empty
    const EnemyState* owner = nullptr;  // the state that built the data and destroys it
    void* Data() { return storage; }
    const void* Data() const { return storage; }
};

// A layer's stored payload; it is released through the state it was built for.
struct EnemyStateSwitchBuffer {
    alignas(16) uint8_t storage[kEnemyStateStorageBytes];
    const char* tag = nullptr;
    uint32_t size = 0;
    void* Data() { return storage; }
    const void* Data() const { return storage; }
};

// A request's payload {data, type name, size}; the same record is the view of
// a stored payload that a switch hands to Exit and Enter.
struct EnemyStateSwitchRequest {
    const void* data = nullptr;
    const char* typeName = nullptr;
    uint32_t size = 0;
};

// A data or payload type: its name and size in bytes ({null, 0}: none).
struct EnemyStateRecordType {
    const char* name = nullptr;
    uint32_t size = 0;
};

// The record type of a data or payload struct, which names itself in
// kTypeName; void is none. Types are plain bytes built in place, so they must
// be trivially copyable and fit the records.
template <class T>
constexpr EnemyStateRecordType EnemyStateRecordTypeOf() {
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        static_assert(sizeof(T) <= kEnemyStateRecordCapacity, "a state record type must fit in 384 bytes");
        static_assert(alignof(T) <= 16, "state records are aligned to 16 bytes");
        static_assert(std::is_trivially_copyable_v<T>, "state records are plain bytes");
        return {T::kTypeName, static_cast<uint32_t>(sizeof(T))};
    }
}

// The request record for a payload struct.
template <class T>
EnemyStateSwitchRequest EnemyStateSwitchRequestFor(const T& payload) {
    constexpr EnemyStateRecordType type = EnemyStateRecordTypeOf<T>();
    return EnemyStateSwitchRequest{&payload, type.name, type.size};
}

// The state interface, in slot order. `layer` is 0 (the whole body) or 1
// (the upper body beside certain main states).
class EnemyState {
public:
    constexpr EnemyState(const char* stateName, int32_t basePriority, EnemyStateRecordType data = {},
                         EnemyStateRecordType payload = {})
        : priority(basePriority), name(stateName), dataType(data), switchType(payload) {}
    EnemyState(const EnemyState&) = delete;
    EnemyState& operator=(const EnemyState&) = delete;

    // True when `record` must be rebuilt for this state. A state with data
    // keeps a record tagged with its own type name (compared as text), so
    // states of one family keep their data; one without data asks it only of
    // a record that holds someone's data.
    virtual bool CheckData(const EnemyStateDataRecord& record) const;
    // States with data: the data zeroed and the record tagged with its type
    // and size. Without data: nothing.
    virtual void ConstructData(EnemyStateDataRecord& record) const;
    // States with data: the record emptied. Without data: nothing.
    virtual void DestroyData(EnemyStateDataRecord& record) const;
    // States with a payload type: the request's bytes (as many as the type
    // holds; what a shorter payload lacks is zero) copied into the buffer,
    // tagged with the type and size. Without one: nothing.
    virtual void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const;
    virtual void DestroySwitchData(EnemyStateSwitchBuffer& buffer) const;
    // The world was shifted by `offset`: stored world positions follow.
    virtual void TranslateData(EnemyStateDataRecord&, const qel::Vector3&) const {}
    virtual void TranslateSwitchData(EnemyStateSwitchBuffer&, const qel::Vector3&) const {}
    // The state becomes current on `layer`; `previous` is the state it
    // replaces (null for an empty layer), `switchInfo` the payload view or null.
    virtual void Enter(Instance* instance, int32_t layer, const EnemyState* previous,
                       const EnemyStateSwitchRequest* switchInfo) const = 0;
    virtual void PreUpdate(Instance*, int32_t /*layer*/) const {}
    virtual void Update(Instance*, int32_t /*layer*/) const {}
    // Id 21: an animation finished.
    virtual bool HandleMessage(Instance*, int32_t /*layer*/, const EnemyMessage&) const { return false; }
    // An answering state writes its answer to `out`.
    virtual bool Query(uint32_t* /*out*/, Instance*, int32_t /*layer*/, int32_t /*queryId*/) const { return false; }
    // `next` follows (null for an empty layer); `switchInfo` is the payload
    // view of the request that replaces it, or null.
    virtual void Exit(Instance*, int32_t /*layer*/, const EnemyState* /*next*/,
                      const EnemyStateSwitchRequest* /*switchInfo*/) const {}
    // Asked of the layer's current state: the priority a request gets; the
    // requested state's base priority, 0 for a request to empty the layer.
    virtual int32_t RequestPriority(Instance*, int32_t /*layer*/, const EnemyState* requested,
                                    const EnemyStateSwitchRequest* /*request*/) const {
        return requested != nullptr ? requested->priority : 0;
    }
    // What a request must reach to replace this state.
    virtual int32_t CurrentPriority(Instance*, int32_t /*layer*/) const { return priority; }
    // May the state run (or go on running) on `layer` beside the main state.
    virtual bool CanRunOnLayer(Instance*, int32_t /*layer*/) const { return false; }
    // Asked of the layer-1 state when the main layer receives a request.
    virtual bool AllowsLayerChange(Instance*, int32_t /*layer*/) const { return false; }

    int32_t priority;                   // base priority
    const char* name;                   // the registered name
    EnemyStateRecordType dataType;      // what ConstructData builds
    EnemyStateRecordType switchType;    // what ConstructSwitchData copies

protected:
    ~EnemyState() = default;   // type objects live for the whole run
};

// A state class with its data and payload types (void: none); the sizes are
// checked against the records when the class is compiled.
template <class Data = void, class Switch = void>
class EnemyStateOf : public EnemyState {
protected:
    constexpr EnemyStateOf(const char* stateName, int32_t basePriority)
        : EnemyState(stateName, basePriority, EnemyStateRecordTypeOf<Data>(), EnemyStateRecordTypeOf<Switch>()) {}
    ~EnemyStateOf() = default;
};
