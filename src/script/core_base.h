// The native roots of the game's script classes: NsCoreBase (object thread,
// the shared random generator, the core natives), NsGameBase and
// NsGameGlobalsBase, their native proxies NeCoreBase and NeGameBase, and the
// pattern every native base class follows to bind its natives and events by
// index. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/random.h"
#include "script/native_script_type.h"
#include "script/script_object.h"

namespace qel {

class ObjectThread;

// The native companion of a script object, kept in its native-part word.
class NeCoreBase {
public:
    explicit NeCoreBase(ScriptObject* owner) : m_owner(owner) {}
    virtual ~NeCoreBase() = default;
    ScriptObject* m_owner;
};

class NeGameBase : public NeCoreBase {
public:
    explicit NeGameBase(ScriptObject* owner) : NeCoreBase(owner), m_gameObject(owner) {}
    ScriptObject* m_gameObject;
    float m_debugColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class NsCoreBase : public ScriptObject {
public:
    explicit NsCoreBase(ScriptType* type);
    ~NsCoreBase() override;

    void StartObject() override;
    void StopObject() override;
    // Nothing while the game flow is paused.
    void Update(float dt) override;
    // An ObjectThread once the object has running sequences (one at most).
    void EnsureThread() override;
    void ThreadFinished(ObjectThread* thread) override;
    ObjectThread* GetThread() const { return m_thread; }

    // The generator every NsCoreBase object shares; null while none exists.
    static RandomGenerator* GetRandom();
    static int32_t GetLiveCount();
    // Set once the host sent this generator's seed to its partner.
    static bool SeedSent();
    static void SetSeedSent(bool sent);

private:
    ObjectThread* m_thread = nullptr;  // the manager's reference keeps it
};

class NsGameBase : public NsCoreBase {
public:
    using NsCoreBase::NsCoreBase;
    virtual void GameSlot9(uint32_t) {}
    virtual void GameSlot10(uint32_t) {}
};

class NsGameGlobalsBase : public NsGameBase {
public:
    using NsGameBase::NsGameBase;
};

// A stream unit's script object; its natives and events come with units.
class NeUnit : public NeGameBase {
public:
    explicit NeUnit(ScriptObject* owner) : NeGameBase(owner), m_unitObject(owner) {}
    ScriptObject* m_unitObject;
};

class NsUnit : public NsGameBase {
public:
    using NsGameBase::NsGameBase;
    // The stream unit slot the object belongs to; set when the unit's object
    // is made.
    void* m_unit = nullptr;
    // The slot's first word is its unit id; -1 without a slot.
    int32_t GetUnitId() const {
        int32_t id = -1;
        if (m_unit) std::memcpy(&id, m_unit, 4);
        return id;
    }
};

// Event identifiers a native type caches when it binds a compiled type: the
// function slot of event n of that type's event table.
class ScriptEventCache {
public:
    void Cache(const ScriptType* type, std::initializer_list<uint32_t> events);
    // -1 when the event was not cached.
    int32_t Get(uint32_t event) const { return event < m_ids.size() ? m_ids[event] : -1; }

private:
    std::vector<int32_t> m_ids;
};

// Raises event `event` (its cached identifier) on the object: the function the
// object's current state gives for it is called with the argument words.
void RaiseScriptEvent(ScriptObject* object, const ScriptEventCache& cache, uint32_t event, int32_t argc,
                      const uint32_t* args);

// Native types of the class tree. Binding sets the class's natives by index on
// the compiled type (rows the type does not have are skipped) and caches its
// events; creation makes the object and its proxy.
class NsCoreBaseType : public NativeScriptType {
public:
    NsCoreBaseType(const char* package, const char* name) : NativeScriptType(package, name) {}
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    ScriptObject* CreateObject(ScriptType* type) override;
    void DestroyObject(void* nativePart) override;
    static const ScriptEventCache& Events();

protected:
    // Sets each (row, function) the type's table holds.
    void BindNatives(const std::vector<std::pair<uint32_t, uint32_t>>& natives);
    // The same for the rows libraries above this one added for the class.
    void BindNatives(const char* className);
    virtual ScriptObject* MakeObject(ScriptType* type) { return new NsCoreBase(type); }
    virtual NeCoreBase* MakeProxy(ScriptObject* object) { return new NeCoreBase(object); }
};

class NsGameBaseType : public NsCoreBaseType {
public:
    using NsCoreBaseType::NsCoreBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsGameBase(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeGameBase(object); }
};

class NsGameGlobalsBaseType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    bool Bind(ScriptType* type) override;
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsGameGlobalsBase(type); }
};

class NsUnitType : public NsGameBaseType {
public:
    using NsGameBaseType::NsGameBaseType;
    bool Bind(ScriptType* type) override;
    // Events 4-9 and 16-18.
    static const ScriptEventCache& Events();

protected:
    ScriptObject* MakeObject(ScriptType* type) override { return new NsUnit(type); }
    NeCoreBase* MakeProxy(ScriptObject* object) override { return new NeUnit(object); }
};

using NsUnit_ScriptType = NsUnitType;

// The core natives by index (0-38; 20, 25 and 26 are not natives; 27, the
// screenshot, is added by the network library).
const std::vector<std::pair<uint32_t, uint32_t>>& CoreBaseNatives();

// The partner's side of the co-op seed agreement: seeds the shared generator
// ("... Skipping applying of seed=N" without one).
void ReceiveScriptRandomSeed(uint32_t seed);

// What native 37 (ClearInputs) calls: the input layer's clear of both
// players' controllers, installed by the game at start (the input library
// sits above the script library).
void SetScriptClearInputsHook(void (*hook)());

// Text the print natives have formatted but not yet ended with a line.
const std::string& PendingScriptPrint();

}  // namespace qel
