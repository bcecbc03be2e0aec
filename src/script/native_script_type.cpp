/*
 * Holds two process-wide tables, one numbering native functions and one numbering native types,
 * together with the base behaviour of native types. RegisterNativeScriptTypes creates a type for
 * each registry row and hands it to the script manager. Binding a compiled type stores it in the
 * native type, and SetNative then writes function numbers into that type's image, where
 * GetNativeFunction can turn them back into functions. The manager must therefore exist before
 * registration, and Bind must come before SetNative.
 */
#include "script/native_script_type.h"

#include "script/native_classes.h"

#include <cstring>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

namespace {

// Process-wide tables that are never destroyed: the script system may be
// released from an exit handler, after function-local statics are gone.
std::vector<NativeFunction>& Functions() {
    static auto* functions = new std::vector<NativeFunction>(1);  // index 0: unbound
    return *functions;
}

// An id is a position in this table. Entries are appended or set to null but not removed, so an id
// is not given to a second type.
std::vector<NativeScriptType*>& TypeIds() {
    static auto* ids = new std::vector<NativeScriptType*>(1);  // id 0: none
    return *ids;
}

const NativeTypeRow kRows[] = {
#include "script/native_type_rows.inc"
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kNativeTypeRowCount);

// A registered native type whose own behaviour has not been built yet: the base
// behaviour, and null for its name.
class RegisteredNativeType final : public NativeScriptType {
public:
    explicit RegisteredNativeType(const NativeTypeRow& row)
        : NativeScriptType(row.package, row.name, row.size, row.alignment, row.startFlag != 0) {
        // The base constructor used above makes a value type. For an object row these fields are
        // put back to what the two-argument constructor sets, so that the base CreateObject makes
        // script objects for it.
        if (row.object) {
            m_valueType = 0;
            m_startFlag = 0;
            m_valueSize = m_alignment = 0;
        }
    }
    const char* GetName() const override { return nullptr; }
};

}  // namespace

uint32_t RegisterNativeFunction(ImmediateNative function) {
    auto& f = Functions();
    // Starts at 1 to pass over the unbound entry. The search is linear, which suits registration
    // at start-up better than frequent calls.
    for (uint32_t i = 1; i < f.size(); ++i)
        if (f[i].immediate == function) return i;
    f.push_back(NativeFunction{function, nullptr});
    return static_cast<uint32_t>(f.size() - 1);
}

// Shares one numbering with the immediate overload: if an immediate native got 1, a latent one
// registered next gets 2. Each entry has just one of its two members set, which tells a caller how
// to run it.
uint32_t RegisterNativeFunction(LatentNative function) {
    auto& f = Functions();
    for (uint32_t i = 1; i < f.size(); ++i)
        if (f[i].latent == function) return i;
    f.push_back(NativeFunction{nullptr, function});
    return static_cast<uint32_t>(f.size() - 1);
}

// Answers a copy, since a later registration may move the table's storage and would leave a
// reference dangling.
NativeFunction GetNativeFunction(uint32_t index) {
    const auto& f = Functions();
    return index < f.size() ? f[index] : NativeFunction{};
}

const NativeTypeRow* GetNativeTypeRows() { return kRows; }

void ScriptNativeEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = args != nullptr && argc > 0 ? static_cast<const uint32_t*>(ArenaPointer(args[0])) : nullptr;
    if (self == nullptr || other == nullptr || result.IsNull()) return;
    uint32_t word;
    // The receiver is the address of a value, not necessarily a real script object, so its first
    // word is copied out as raw bytes.
    std::memcpy(&word, static_cast<const void*>(self), 4);
    *static_cast<uint8_t*>(result.Get()) = word == *other ? 1 : 0;
}

// Unlike ScriptNativeEquals, a null argument writes false here. Two words of 5 give 1, but two
// words of 0 give 0.
void ScriptNativeEqualsNonNull(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* other = args != nullptr && argc > 0 ? static_cast<const uint32_t*>(ArenaPointer(args[0])) : nullptr;
    if (self == nullptr || result.IsNull()) return;
    uint32_t word;
    std::memcpy(&word, static_cast<const void*>(self), 4);
    *static_cast<uint8_t*>(result.Get()) = word != 0 && other != nullptr && word == *other ? 1 : 0;
}

void ScriptNativeReturnFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    if (!result.IsNull()) *static_cast<uint8_t*>(result.Get()) = 0;
}

NativeScriptType::NativeScriptType(const char* packagePath, const char* name, uint32_t valueSize, uint32_t alignment,
                                   bool startFlag)
    : m_packagePath(packagePath),
      m_name(name),
      m_valueType(1),
      m_startFlag(startFlag ? 1 : 0),
      m_valueSize(valueSize),
      m_alignment(alignment) {
    TypeIds().push_back(this);
    m_id = static_cast<uint32_t>(TypeIds().size() - 1);
}

NativeScriptType::NativeScriptType(const char* packagePath, const char* name)
    : m_packagePath(packagePath), m_name(name), m_valueType(0), m_startFlag(0), m_valueSize(0), m_alignment(0) {
    TypeIds().push_back(this);
    m_id = static_cast<uint32_t>(TypeIds().size() - 1);
}

NativeScriptType::~NativeScriptType() {
    auto& ids = TypeIds();
    // The slot is emptied rather than erased, because erasing would shift the ids of all later
    // types. FromId then answers null for this id.
    if (m_id < ids.size() && ids[m_id] == this) ids[m_id] = nullptr;
}

NativeScriptType* NativeScriptType::FromId(uint32_t id) {
    const auto& ids = TypeIds();
    return id < ids.size() ? ids[id] : nullptr;
}

// One compiled type is remembered at a time: binding another replaces it, and later SetNative
// calls write to the new one.
bool NativeScriptType::Bind(ScriptType* type) {
    m_boundType = type;
    m_bound = 1;
    type->SetNativeType(this);
    return true;
}

ScriptObject* NativeScriptType::CreateObject(ScriptType* type) {
    // Callers must expect null, both for a value type and for a type whose layout fails the check.
    if (m_valueType || !type->LayoutIsSound()) return nullptr;
    return new ScriptObject(type);
}

// The base hooks do nothing, so a type with values to construct, copy or release must override the
// ones it needs.
void NativeScriptType::DestroyObject(void*) {}
void NativeScriptType::ConstructValue(void*, const void*) {}
void NativeScriptType::DestructValue(void*) {}
void NativeScriptType::CopyValue(void*, const void*) {}
void NativeScriptType::StartMember(void*, ScriptObject*, ScriptFunctionEntry*) {}
void NativeScriptType::DeleteValueHolder(void*) {}
void* NativeScriptType::CreateValueHolder(const void*) { return nullptr; }

bool NativeScriptType::SetNative(uint32_t row, uint32_t function) {
    if (!m_boundType) return false;
    ScriptTypeImage* image = m_boundType->GetImage();
    // The row count comes from the compiled image, which may hold fewer rows than the native side
    // expects. With 5 rows, row 4 is the last one accepted.
    const uint32_t rows = CountedLength(image->functions);
    if (row >= rows) {
        QEL_DPRINTF(g_dcScriptCritical, "Native %u of %s/%s is past the function table of script %d (%u rows)\n", row,
                    m_packagePath, m_name, m_boundType->GetScriptId(), rows);
        return false;
    }
    // Both refusals leave the image untouched, so the row keeps the number it had.
    if (function == 0 || function >= Functions().size()) {
        QEL_DPRINTF(g_dcScriptCritical, "Native %u of %s/%s is not bound to a function\n", row, m_packagePath, m_name);
        return false;
    }
    // Stores the registry index, not an address, so growth of the function table does not affect
    // bound images.
    image->functions.Get()[row].nativeFunction = function;
    return true;
}

void RegisterNativeScriptTypes() {
    ScriptManager* manager = GetScriptManager();
    if (!manager) FatalError("Native script types registered before the script manager exists");
    for (const NativeTypeRow& row : kRows) {
        NativeScriptType* native = CreateNativeClassType(row);
        // Every row yields a type: one without a class of its own still gets its package, name and
        // size from the row, with the base hooks.
        manager->RegisterNativeScriptType(native ? native : new RegisteredNativeType(row));
    }
}

}  // namespace qel
