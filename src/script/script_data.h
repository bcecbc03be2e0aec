// Walking, initialising, releasing and tracing script data: data cursors over a
// type's member descriptors (own members first, then each base type's), value
// construction from compiled initial values, and data-table structure
// references. Main thread only.
#pragma once
#include <cstdint>
#include <unordered_set>

#include "core/containers/rc_object.h"
#include "script/script_image.h"

namespace qel {

class ScriptType;
class ScriptObject;

class ScriptDataCursor {
public:
    explicit ScriptDataCursor(const ScriptType* type);
    virtual ~ScriptDataCursor() = default;
    virtual void Next();
    bool AtEnd() const { return m_current == m_end; }
    ScriptMemberDesc* Get() const { return m_current; }
    const ScriptType* GetCurrentType() const { return m_type; }

protected:
    void Update();

    const ScriptType* m_type;
    ScriptMemberDesc* m_array = nullptr;
    ScriptMemberDesc* m_current = nullptr;
    ScriptMemberDesc* m_end = nullptr;
};

// Visits each data offset once: a member re-declared by a derived type at a
// base member's offset is seen once, as the derived type declares it.
class ScriptUniqueDataCursor : public ScriptDataCursor {
public:
    explicit ScriptUniqueDataCursor(const ScriptType* type);
    void Next() override;

private:
    std::unordered_set<uint32_t> m_visited;
};

// A reference to an engine data record that scripts read fields of.
class ScriptDtpStructRef : public RCObject {
public:
    explicit ScriptDtpStructRef(void* record = nullptr) : m_record(record) {}
    void* GetRecord() const { return m_record; }
    void SetRecord(void* record) { m_record = record; }

private:
    void* m_record;
};

// Bytes a value of the spec occupies in a data block.
uint32_t ScriptValueSize(const ScriptTypeSpec& spec);
// The byte alignment a value of the spec needs in a data block (1 or 4): the
// engine reads 32-bit words and references in place, so a compiled layout that
// puts one off its alignment is corrupt. A native value whose native type is not
// bound yet counts as 1; it is checked again once the type is linked.
uint32_t ScriptValueAlignment(const ScriptTypeSpec& spec);
// The script type a kind-10 or kind-11 spec names (through its holder).
ScriptType* ScriptSpecType(const ScriptTypeSpec& spec);
// Constructs the value at `address` from its compiled initial value word.
void InitialiseValue(const ScriptTypeSpec& spec, uint8_t* address, uint32_t initial);
// Default construction (initial value word 0).
void ConstructDefaultValue(const ScriptTypeSpec& spec, uint8_t* address);
// Constructs the value at `address` as a copy of `source`.
void CopyConstructValue(const ScriptTypeSpec& spec, uint8_t* address, const uint8_t* source);
void InitialiseStructure(const ScriptStructDesc& desc, uint8_t* address, uint32_t initialList);
// Whether releasing the value does anything (kinds 4, 10, 13, arrays of them,
// structures flagged as needing release).
bool ScriptValueNeedsRelease(const ScriptTypeSpec& spec);
void ReleaseValue(const ScriptTypeSpec& spec, uint8_t* address);
// Shades the collected references the value holds (kinds 7, 8, 11, also in
// fixed arrays and in structures flagged as holding references).
void TraceValue(const ScriptTypeSpec& spec, uint8_t* address);
// StartMember on every native value nested in the value whose native type has
// the start flag.
void StartNestedValues(const ScriptTypeSpec& spec, uint8_t* address, ScriptObject* owner);

// Strings of script data (kind 4) live in the engine arena.
char* ScriptStringCopy(const char* text);
void ScriptStringFree(char* text);

}  // namespace qel
