// Native script types: the native side of compiled script types (how objects
// are created, how values are constructed, copied and destroyed, which native
// functions implement the type's native methods), the registry of native
// functions that function entries name by index, and the two default native
// types. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "core/memory/ref32.h"
#include "script/script_image.h"

namespace qel {

class ScriptObject;
class ScriptSequence;
class ScriptType;

// An immediate native: (self, argument count, argument slots, result address).
using ImmediateNative = void (*)(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// A latent native: (self, argument count, argument slots) -> a sequence or null.
using LatentNative = ScriptSequence* (*)(ScriptObject* self, int32_t argc, const uint32_t* args);

struct NativeFunction {
    ImmediateNative immediate = nullptr;
    LatentNative latent = nullptr;
};

// The one way the machine runs an immediate native: the receiver (a value's
// address, or the script object), the argument words of the function's
// parameter list, lowest first, and the result location (null when the
// function declares none). What the native returns itself is not used.
inline void NativeCall(ImmediateNative native, ScriptObject* receiver, int32_t argc, const uint32_t* args,
                       Ref32<void> result) {
    if (native != nullptr) native(receiver, argc, args, result);
}

// Registers a native function and answers its index (never 0). Registering the
// same function again answers the same index.
uint32_t RegisterNativeFunction(ImmediateNative function);
uint32_t RegisterNativeFunction(LatentNative function);
// The function of an index; null members for 0 or an unknown index.
NativeFunction GetNativeFunction(uint32_t index);

// The equality native several value types share: true when the receiver's
// first word equals the argument value's first word; a null argument writes
// nothing.
void ScriptNativeEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// The same, false (written) unless the receiver's first word is set: values
// that hold a reference are equal only when both refer to one thing.
void ScriptNativeEqualsNonNull(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);
// The shared native that answers false whatever it is asked.
void ScriptNativeReturnFalse(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result);

class NativeScriptType : public RCObject {
public:
    // A value type: its values live inside data blocks (value kind 10).
    NativeScriptType(const char* packagePath, const char* name, uint32_t valueSize, uint32_t alignment,
                     bool startFlag);
    // An object type: its instances are script objects.
    NativeScriptType(const char* packagePath, const char* name);
    ~NativeScriptType() override;

    virtual const char* GetName() const { return ""; }
    // Binds a compiled type: remembers it, sets its native type to this; the
    // registered types then install their native functions with SetNative.
    virtual bool Bind(ScriptType* type);
    // A new, unstarted script object of the type; null for value types.
    virtual ScriptObject* CreateObject(ScriptType* type);
    virtual void DestroyObject(void* nativePart);
    virtual void ConstructValue(void* address, const void* source);
    virtual void DestructValue(void* address);
    virtual void CopyValue(void* destination, const void* source);
    virtual void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function);
    virtual uint32_t GetReportedByteCount() const { return 0; }
    virtual void DeleteValueHolder(void* holder);
    virtual void* CreateValueHolder(const void* source);

    // Writes native function `function` (a registry index) into row n of the
    // bound type's function table. A row past the table is refused; index 0
    // (unbound) is logged on "ScriptCritical" and skipped.
    bool SetNative(uint32_t row, uint32_t function);

    const char* GetPackagePath() const { return m_packagePath; }
    const char* GetTypeName() const { return m_name; }
    bool IsValueType() const { return m_valueType != 0; }
    bool HasStartFlag() const { return m_startFlag != 0; }
    uint32_t GetValueSize() const { return m_valueSize; }
    uint32_t GetValueAlignment() const { return m_alignment; }
    ScriptType* GetBoundType() const { return m_boundType; }
    // The id native-type words in linked images hold (never 0).
    uint32_t GetId() const { return m_id; }
    static NativeScriptType* FromId(uint32_t id);

protected:
    const char* m_packagePath;
    const char* m_name;
    uint8_t m_valueType;
    uint8_t m_startFlag;
    uint32_t m_valueSize;
    uint32_t m_alignment;
    ScriptType* m_boundType = nullptr;
    uint8_t m_bound = 1;

private:
    uint32_t m_id = 0;
};

// Object types without a native base.
class DefaultNativeScript : public NativeScriptType {
public:
    DefaultNativeScript() : NativeScriptType("", "") {}
};

// Value types without a native base: size 1, alignment 1.
class DefaultNativeType : public NativeScriptType {
public:
    DefaultNativeType() : NativeScriptType("", "", 1, 1, false) {}
};

// One row of the registry table: package, name, value size / alignment / start
// flag (object types: size 0 and `object` set).
struct NativeTypeRow {
    const char* package;
    const char* name;
    const char* className;
    uint32_t size;
    uint32_t alignment;
    uint8_t startFlag;
    bool object;
};
constexpr uint32_t kNativeTypeRowCount = 200;
// The registered native types, in registration order.
const NativeTypeRow* GetNativeTypeRows();

// Constructs and registers the 200 native types with the script manager (which
// must exist).
void RegisterNativeScriptTypes();

}  // namespace qel
