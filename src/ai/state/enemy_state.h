// An enemy acts through states: stateless type objects shared by every enemy,
// whose per-enemy data lives in the enemy's state machine (a typed data frame
// per layer and a typed payload handed over with the request). Least forms:
// the state interface in its slot order and the records it exchanges; no
// state is registered yet, so a request by name asks for the empty state.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy_message.h"
#include "core/math/vector.h"

struct Instance;

// The 400 bytes of a data frame or payload buffer; what they hold starts on
// a 16-byte boundary inside them.
inline constexpr uint32_t kEnemyStateStorageBytes = 400;

struct EnemyState;

struct EnemyStateDataRecord {
    alignas(16) uint8_t storage[kEnemyStateStorageBytes];
    const char* tag = nullptr;          // the data's type name, null when empty
    uint32_t size = 0;
    const EnemyState* owner = nullptr;  // the state that built the data
    void* Data() { return storage; }
};

struct EnemyStateSwitchBuffer {
    alignas(16) uint8_t storage[kEnemyStateStorageBytes];
    const char* tag = nullptr;
    uint32_t size = 0;
    void* Data() { return storage; }
};

// A request's payload (and, when a switch is applied, the view of the stored
// payload): {data, type name, size}.
struct EnemyStateSwitchRequest {
    const void* data = nullptr;
    const char* typeName = nullptr;
    uint32_t size = 0;
};


struct EnemyState {
    EnemyState(const char* stateName, int32_t basePriority) : priority(basePriority), name(stateName) {}
    EnemyState(const EnemyState&) = delete;
    EnemyState& operator=(const EnemyState&) = delete;

    // True when the frame must be rebuilt for this state; a state without
    // data asks so only for a frame that holds someone's data.
    virtual bool CheckData(const EnemyStateDataRecord& record) const { return record.tag != nullptr; }
    virtual void ConstructData(EnemyStateDataRecord&) const {}
    virtual void DestroyData(EnemyStateDataRecord&) const {}
    virtual void ConstructSwitchData(EnemyStateSwitchBuffer&, const EnemyStateSwitchRequest&) const {}
    virtual void DestroySwitchData(EnemyStateSwitchBuffer&) const {}
    virtual void TranslateData(EnemyStateDataRecord&, const qel::Vector3&) const {}
    virtual void TranslateSwitchData(EnemyStateSwitchBuffer&, const qel::Vector3&) const {}
    virtual void Enter(Instance*, int32_t /*layer*/, const EnemyState* /*previous*/,
                       const EnemyStateSwitchRequest* /*switchInfo*/) const = 0;
    virtual void PreUpdate(Instance*, int32_t) const {}
    virtual void Update(Instance*, int32_t) const {}
    virtual bool HandleMessage(Instance*, int32_t /*layer*/, const EnemyMessage&) const { return false; }
    virtual bool Query(uint32_t* /*out*/, Instance*, int32_t /*layer*/, int32_t /*queryId*/) const { return false; }
    virtual void Exit(Instance*, int32_t /*layer*/, const EnemyState* /*next*/,
                      const EnemyStateSwitchRequest* /*switchInfo*/) const {}
    virtual int32_t RequestPriority(Instance*, int32_t, const EnemyState* requested,
                                    const EnemyStateSwitchRequest*) const {
        return requested != nullptr ? requested->priority : 0;
    }
    virtual int32_t CurrentPriority(Instance*, int32_t) const { return priority; }
    virtual bool CanRunOnLayer(Instance*, int32_t) const { return false; }
    virtual bool AllowsLayerChange(Instance*, int32_t) const { return false; }

    int32_t priority;
    const char* name;

protected:
    ~EnemyState() = default;   // type objects live for the whole run
};

// The registered state of that name; null for a name no state has.
const EnemyState* EnemyStateRegistry_Find(const char* name);
