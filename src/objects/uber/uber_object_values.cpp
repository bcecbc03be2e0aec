// The uber object's value types: commands, events and queries name a
// descriptor of the script data and remember the script type whose member
// started them; a section id is a plain index.
#include "objects/uber/uber_object_script.h"

#include <cstring>
#include <new>

#include "core/memory/arena.h"
#include "script/native_args.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

namespace qel {

namespace {

// The word at `index` of initial data lying whole in a loaded script image;
// 0 when it does not.
uint32_t SourceWord(const void* source, uint32_t index) {
    // The check covers everything from `source` through the wanted word, so index 1 asks for 8
    // readable bytes. Callers cannot tell an unreadable word from a stored 0.
    if (source == nullptr || !ScriptType::LiveImageHolds(source, 4 * (index + 1))) return 0;
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(source) + 4 * index, 4);
    return word;
}

// A descriptor reference is kept only when the descriptor lies whole in a
// loaded script image.
uint32_t DescriptorWord(const void* source) {
    // The word is an offset into the arena. It has to be non-zero and below the arena's size
    // before it is turned into a pointer, and then the whole descriptor must lie in a live image;
    // otherwise the reference becomes 0.
    const uint32_t word = SourceWord(source, 0);
    if (word == 0 || word >= ArenaSize()) return 0;
    return ScriptType::LiveImageHolds(ArenaPointer(word), sizeof(UberScriptDescriptor)) ? word : 0;
}

// A null owner gives 0, the word that UBEROBJECT_TypeInChain and NtUberObjectEvent_Equals both
// treat as no type.
uint32_t OwnerTypeWord(const ScriptObject* owner) {
    return UBEROBJECT_TypeWord(owner != nullptr ? owner->GetType() : nullptr);
}

void EventEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    NtUberObjectEvent_Equals(reinterpret_cast<const NtUberObjectEvent*>(self), ArgRef<ScriptObject>(argc, args, 0),
                             ArgI(argc, args, 1), result);
}

class NtUberObjectCommand_ScriptType : public NativeValueType<NtUberObjectCommand> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        // The empty value is built first, so a null source still leaves a constructed object. The
        // owner's type is not read from the source; StartMember writes it.
        auto* value = new (address) NtUberObjectCommand{};
        if (source != nullptr) value->descriptor = DescriptorWord(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) override {
        static_cast<NtUberObjectCommand*>(address)->type = OwnerTypeWord(owner);
    }
};

// Events and queries share their layout and rules.
class NtUberObjectEvent_ScriptType : public NativeValueType<NtUberObjectEvent> {
public:
    explicit NtUberObjectEvent_ScriptType(const NativeTypeRow& row) : NativeValueType(row, {{0, EventEquals}}) {}
    void ConstructValue(void* address, const void* source) override {
        // Initial data that cannot be read leaves the empty value.
        auto* value = new (address) NtUberObjectEvent{0, -1, 0};
        // Both words must be readable. Without this test an unreadable source would get id 0 from
        // SourceWord instead of keeping the empty value's -1.
        if (source == nullptr || !ScriptType::LiveImageHolds(source, 8)) return;
        value->descriptor = DescriptorWord(source);
        value->id = static_cast<int32_t>(SourceWord(source, 1));
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry*) override {
        static_cast<NtUberObjectEvent*>(address)->type = OwnerTypeWord(owner);
    }
};

class NtUberObjectSectionID_ScriptType : public NativeValueType<NtUberObjectSectionID> {
public:
    using NativeValueType::NativeValueType;
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtUberObjectSectionID{};
        // The index comes from the second word of the initial data, the same place as an event's
        // id. A source that cannot be read gives 0.
        if (source != nullptr) value->index = static_cast<int32_t>(SourceWord(source, 1));
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

}  // namespace

uint32_t UBEROBJECT_TypeWord(const ScriptType* type) {
    if (type == nullptr) return 0;
    // The package id goes into the upper 16 bits and the script id is ORed in below it: package 3
    // and script 5 give 0x00030005.
    return static_cast<uint32_t>(type->GetPackageId()) << 16 | type->GetScriptId();
}

bool UBEROBJECT_TypeInChain(const ScriptType* type, uint32_t word) {
    // 0 means no type and is refused before the walk. The walk starts at `type` itself and climbs
    // its bases, so a derived type matches the word of an ancestor, but a base type does not match
    // the word of a type derived from it.
    if (word == 0) return false;
    for (const ScriptType* t = type; t != nullptr; t = t->GetBaseType())
        if (UBEROBJECT_TypeWord(t) == word) return true;
    return false;
}

void NtUberObjectEvent_Equals(const NtUberObjectEvent* value, const ScriptObject* chain, int32_t id,
                              Ref32<void> result) {
    // An event whose type is 0 equals nothing, whatever its id. The type chain is tested only when
    // a chain object is given; without one a matching id is enough.
    bool equal = value != nullptr && value->type != 0 && value->id == id;
    if (equal && chain != nullptr) equal = UBEROBJECT_TypeInChain(chain->GetType(), value->type);
    ResultB(result, equal);
}

NativeScriptType* UBEROBJECT_CreateValueType(const NativeTypeRow& row) {
    // Each match allocates a new type object. A null or unlisted class name gives null, so the
    // caller has to expect that.
    if (row.className == nullptr) return nullptr;
    if (std::strcmp(row.className, "NtUberObjectCommand") == 0) return new NtUberObjectCommand_ScriptType(row);
    if (std::strcmp(row.className, "NtUberObjectEvent") == 0 || std::strcmp(row.className, "NtUberObjectQuery") == 0)
        return new NtUberObjectEvent_ScriptType(row);
    if (std::strcmp(row.className, "NtUberObjectSectionID") == 0) return new NtUberObjectSectionID_ScriptType(row);
    return nullptr;
}

}  // namespace qel
