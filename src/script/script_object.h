// Script objects: instances of compiled script types, collected by the garbage
// collector. An object has a data block laid out by its type's member
// descriptors (byte 0 holds the current state), a current state and the
// sequences its state entries and calls started. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/script_image.h"

namespace qel {

class ScriptSequence;
class ScriptType;

class ScriptObject : public GCObject {
public:
    // Registers with the collector, takes a reference on the type, allocates and
    // initialises the data block and joins the type's and the manager's object
    // lists. The object is not started.
    explicit ScriptObject(ScriptType* type);
    ~ScriptObject() override;

    void Trace() override;
    void Finalize() override;
    const char* GetTypeName() const override;
    virtual void StartObject();
    virtual void StopObject();
    virtual void Update(float dt);
    virtual void Flush();
    // Makes sure a thread updates this object's sequences (base: nothing;
    // object types with a native base make an ObjectThread).
    virtual void EnsureThread() {}
    // Called by the object's ObjectThread when it finishes (base: nothing).
    virtual void ThreadFinished(class ObjectThread*) {}

    ScriptType* GetType() const { return m_type; }
    // The object's script type, or one of its bases, is the type of that
    // resource id (the script manager's well-known class ids); false for a
    // null object or an id of no loaded type.
    static bool IsA(const ScriptObject* object, uint32_t typeId);
    uint8_t* GetData() const { return m_data; }
    uint8_t GetState() const { return m_data ? m_data[0] : 0; }

    void AllocateData();
    void FreeData();
    void StopSequences();
    void RunStateEntry();
    // Valid states are 1 to (state count - 1); others are ignored.
    void ChangeState(int32_t state);
    void UpdateSequences(float dt);
    bool HasSequences() const { return m_sequences != nullptr; }
    // Puts a sequence at the head of the running list (shaded while marking);
    // ensures the thread when the list was empty.
    void AddSequence(ScriptSequence* sequence);

    ScriptFunctionEntry* GetStateFunction(uint32_t state, uint32_t slot) const;
    void CallFunction(ScriptFunctionEntry* entry, int32_t argc, const uint32_t* args, Ref32<void> result);

    void* GetNativePart() const { return m_native; }
    void SetNativePart(void* native) { m_native = native; }
    bool m_starting = false;

    // The object whose data block is being initialised (for initialisers that
    // need their owner); null outside.
    static ScriptObject* GetCurrentObject();

private:
    struct SequenceNode {
        SequenceNode* next;
        ScriptSequence* sequence;
    };

    ScriptType* m_type;
    uint8_t* m_data = nullptr;
    SequenceNode* m_sequences = nullptr;
    void* m_native = nullptr;
    bool m_updating = false;
};

// Calls fixed function slots of an object from native code.
class ScriptObjectHandle {
public:
    explicit ScriptObjectHandle(ScriptObject* object = nullptr) : m_object(object) {}
    ScriptObject* Get() const { return m_object; }
    // The slot's function for the object's current state (0 without a data
    // block), called with the arguments.
    void Call(uint32_t slot) const;
    void Call(uint32_t slot, uint32_t arg0) const;
    void Call(uint32_t slot, uint32_t arg0, uint32_t arg1) const;
    void Call(uint32_t slot, uint32_t arg0, uint32_t arg1, uint32_t arg2) const;
    // No arguments and a bool result; false when the function does not set it.
    bool CallBool(uint32_t slot) const;
    // The screen event of a screen object: its no-argument screen function
    // (7) for its current state; nothing for an object that is not a screen.
    void CallScreenEvent() const;

private:
    ScriptFunctionEntry* Lookup(uint32_t slot) const;
    ScriptObject* m_object;
};

}  // namespace qel
