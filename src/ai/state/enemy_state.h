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
    // `dataType` and `dataSize`: the type name and bytes of its data in a
    // frame (null and 0: no data); the machine checks the size against the
    // frame before the data is built.
    EnemyState(const char* stateName, int32_t basePriority, const char* dataType = nullptr, uint32_t dataSize = 0)
        : priority(basePriority), name(stateName), dataName(dataType), dataBytes(dataSize) {}
    EnemyState(const EnemyState&) = delete;
    EnemyState& operator=(const EnemyState&) = delete;

    // True when the frame must be rebuilt for this state: a state with data
    // keeps a frame that holds data of its type (compared as text), one
    // without asks so only for a frame that holds someone's data.
    virtual bool CheckData(const EnemyStateDataRecord& record) const;
    // The data cleared and the frame's type name and size set (states with
    // data); its release empties the frame.
    virtual void ConstructData(EnemyStateDataRecord& record) const;
    virtual void DestroyData(EnemyStateDataRecord& record) const;
    // The request's bytes copied into the buffer (whose type name and size the
    // machine has set); its release empties the buffer.
    virtual void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const;
    virtual void DestroySwitchData(EnemyStateSwitchBuffer& buffer) const;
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
    const char* dataName;
    uint32_t dataBytes;

protected:
    ~EnemyState() = default;   // type objects live for the whole run
};

// The registered state of that name; null for a name no state has.
const EnemyState* EnemyStateRegistry_Find(const char* name);
