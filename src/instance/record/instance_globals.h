// What the instance system keeps for the whole process and gives back when it
// shuts down: a broad phase shared by its users, two blocks, one further
// object with a clean-up of its own and a flag word; beside them the enemy
// code's shared record and the geometry world, which belong to their own
// folders. The instance system's users fill them; the release empties them.
#pragma once
#include <cstdint>

class SweepAndPrune;

// An instance-system object that must run its clean-up before it is deleted.
class InstanceSystemObject {
public:
    virtual ~InstanceSystemObject() = default;
    virtual void Cleanup() {}
};

struct InstanceGlobals {
    SweepAndPrune* broadPhase = nullptr;       // SweepAndPrune::Create
    void* blocks[2] = {nullptr, nullptr};      // default-allocator blocks
    InstanceSystemObject* object = nullptr;    // made with new
    uint32_t flags = 0;
};
InstanceGlobals& GetInstanceGlobals();

// Releases the enemy code's shared record, destroys the broad phase and the
// geometry world (each after its own clean-up), frees the two blocks, cleans
// up and deletes the object and clears the flag word. Every global is left
// null; a second call does nothing.
void ReleaseInstanceGlobals();

// Two global objects that the instance model's teardown resets (not
// releases): whoever owns them registers them here.
class ResettableGlobal {
public:
    virtual ~ResettableGlobal() = default;
    virtual void Reset() = 0;
};
inline constexpr int32_t kResettableGlobalCount = 2;
// Registers the object of slot 0 or 1 (null unregisters); other slots are ignored.
void SetResettableGlobal(int32_t slot, ResettableGlobal* object);
ResettableGlobal* GetResettableGlobal(int32_t slot);
// Calls the reset of each registered object.
void ResetGlobalObjects();
