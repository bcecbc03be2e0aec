// Writers of compiled script types: FunctionBuilder assembles instruction words
// (with labels and the operand words that need fix-ups), ScriptTypeBuilder lays
// out a whole type image (script/script_image.h) and emits it as a resource
// section of type 8 with its fix-up tables. A small text assembler and a
// disassembler sit on top for the demo scripts and golden tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datagen/res_writer.h"
#include "script/script_image.h"

namespace datagen {

// A value type as scripts declare it.
struct ScriptSpec {
    uint32_t kindWord = 0;
    uint32_t typeId = 0;     // kinds 10 and 11: resource id of the script type (0 = none)
    bool holder = false;     // kinds 10 and 11: reach the type through a holder word
    int32_t structIndex = -1;  // kind 12: index into the type's structures
    std::shared_ptr<ScriptSpec> element;  // kinds 6, 7 and 8
    uint16_t id = 0;         // the u16 at +4: a member descriptor's symbol

    static ScriptSpec Kind(uint32_t kind);
    static ScriptSpec Object(uint32_t typeId);
    static ScriptSpec Native(uint32_t typeId);
    static ScriptSpec Struct(int32_t index);
    static ScriptSpec FixedArray(const ScriptSpec& element, uint32_t count);
    static ScriptSpec Container(uint32_t kind, const ScriptSpec& element);
};

// A compiled initial value.
struct ScriptInitial {
    enum Form { kNone, kWord, kText, kList, kKeyedList, kType, kRecord };
    struct Item;       // {element or member index, value}
    struct KeyedItem;  // {key, value}
    ScriptInitial();
    ScriptInitial(const ScriptInitial&);
    ScriptInitial& operator=(const ScriptInitial&);
    ~ScriptInitial();

    Form form = kNone;
    uint32_t word = 0;  // kWord; kType: the resource id
    std::string text;   // kText
    std::vector<Item> list;        // kList
    std::vector<KeyedItem> keyed;  // kKeyedList
    std::vector<ScriptInitial> fields;  // kRecord: one word each (words, texts)

    static ScriptInitial Word(uint32_t w);
    static ScriptInitial Float(float f);
    static ScriptInitial Text(std::string t);
    static ScriptInitial Type(uint32_t id);
    static ScriptInitial List(std::vector<Item> l);
    static ScriptInitial Keyed(std::vector<KeyedItem> l);
    // A native value's initial data: a pointer to consecutive words.
    static ScriptInitial Record(std::vector<ScriptInitial> fields);
};

struct ScriptInitial::Item {
    uint32_t index;
    ScriptInitial value;
};

struct ScriptInitial::KeyedItem {
    std::string key;
    ScriptInitial value;
};

struct ScriptMember {
    ScriptSpec type;
    uint16_t offset = 0;
    ScriptInitial initial;
};

struct ScriptStructSpec {
    uint8_t flags = 0;
    uint16_t size = 0;
    std::vector<ScriptMember> members;
};

class FunctionBuilder {
public:
    struct Label {
        int32_t id = -1;
    };
    // One instruction; `operand` is the 24-bit field.
    FunctionBuilder& Op(uint32_t code, int32_t operand = 0);
    // Extra operand words after the last instruction.
    FunctionBuilder& Word(uint32_t word);
    FunctionBuilder& TypeWord(uint32_t typeResourceId);  // a type reference
    FunctionBuilder& EntryWord(uint32_t row);             // a function entry of this type
    // A function entry of another type written to the same file (BuildScriptFile).
    FunctionBuilder& ForeignEntryWord(uint32_t typeResourceId, uint32_t row);
    FunctionBuilder& InfoWord(uint32_t row);              // a function description of this type
    FunctionBuilder& StructWord(uint32_t index);          // a structure descriptor of this type
    Label NewLabel();
    FunctionBuilder& Bind(Label label);
    // Code 99 or 100 to a label (resolved by Words()).
    FunctionBuilder& Jump(uint32_t code, Label label);

    // The words with jumps resolved; fails (empty, with `error`) on an unbound label.
    std::vector<uint32_t> Words(std::string* error = nullptr) const;

    enum class Fix { kType, kEntry, kInfo, kStruct, kForeignEntry };
    struct Fixup {
        uint32_t word;  // index of the word
        Fix kind;
        uint32_t value;    // kForeignEntry: the type's resource id
        uint32_t row = 0;  // kForeignEntry: the row of its function table
    };
    const std::vector<Fixup>& Fixups() const { return m_fixups; }
    size_t Size() const { return m_words.size(); }

private:
    std::vector<uint32_t> m_words;
    std::vector<Fixup> m_fixups;
    std::vector<int64_t> m_labels;                          // word index, -1 = unbound
    std::vector<std::pair<uint32_t, int32_t>> m_jumps;      // jump word, label
};

struct ScriptFunctionSpec {
    uint8_t kind = qel::kFunctionImmediate;
    uint16_t slot = 0;
    uint16_t functionId = 0;
    uint16_t dumpNumber = 0;
    std::vector<ScriptMember> params;
    ScriptSpec returnType;
    bool native = false;
    uint16_t frameSize = 0;
    uint16_t stackDepth = 0;
    std::vector<ScriptMember> locals;
    std::vector<std::pair<uint32_t, uint32_t>> nativeLocals;  // {type resource id, frame offset}
    FunctionBuilder code;
};

// A native function entry of `frameSize` bytes at table slot `slot`: the
// engine fills it from the native registry when the type binds.
inline ScriptFunctionSpec NativeFunctionSpec(uint16_t frameSize, uint16_t slot = 0) {
    ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = frameSize;
    f.slot = slot;
    return f;
}

class ScriptTypeBuilder {
public:
    ScriptTypeBuilder(uint32_t resourceId, uint16_t packageId, uint16_t scriptId);

    ScriptTypeBuilder& Name(std::string name);
    ScriptTypeBuilder& PackagePath(std::string path);
    ScriptTypeBuilder& InstantiatedId(uint16_t id);
    ScriptTypeBuilder& Base(uint32_t baseResourceId);
    ScriptTypeBuilder& ValueType(bool on = true);
    ScriptTypeBuilder& DataSize(uint32_t bytes);
    ScriptTypeBuilder& LinkOrder(uint16_t order);
    ScriptTypeBuilder& Version(uint32_t version);
    // State table: one id per state, state 0 first.
    ScriptTypeBuilder& States(std::vector<uint16_t> ids);
    ScriptTypeBuilder& Dependency(uint32_t resourceId);
    ScriptTypeBuilder& Member(ScriptMember member);
    ScriptTypeBuilder& NativeMember(uint32_t typeResourceId, uint32_t offset);
    // Returns the structure's index.
    int32_t Struct(ScriptStructSpec spec);
    // Returns the function's row (its description is the event row of the same index).
    uint32_t Function(ScriptFunctionSpec spec);
    // Entry function of a state (row), for states 0 .. n - 1.
    ScriptTypeBuilder& StateEntry(uint32_t state, uint32_t row);
    // Function slot: one row per state from state 0 (-1 = none).
    ScriptTypeBuilder& Slot(uint32_t slot, std::vector<int32_t> rowsByState);

    uint32_t GetResourceId() const { return m_resourceId; }
    // Words of the last Build that name another type's function entry.
    struct ForeignEntry {
        uint32_t patchWord;
        uint32_t typeResourceId;
        uint32_t row;
    };
    const std::vector<ForeignEntry>& ForeignEntries() const { return m_foreign; }
    // The section (type 8) with its fix-ups; empty data and `error` on a bad
    // label or reference.
    ResSectionSpec Build(std::string* error = nullptr) const;

private:
    uint32_t m_resourceId;
    uint16_t m_packageId, m_scriptId, m_instantiatedId;
    uint32_t m_version = qel::kScriptImageVersion;
    std::string m_name, m_packagePath;
    uint32_t m_base = 0;
    bool m_valueType = false;
    uint32_t m_dataSize = 4;
    uint16_t m_linkOrder = 0;
    std::vector<uint16_t> m_states;
    std::vector<uint32_t> m_dependencies;
    std::vector<ScriptMember> m_members;
    std::vector<std::pair<uint32_t, uint32_t>> m_nativeMembers;
    std::vector<ScriptStructSpec> m_structs;
    std::vector<ScriptFunctionSpec> m_functions;
    std::vector<int32_t> m_stateEntries;
    std::vector<std::vector<int32_t>> m_slots;
    mutable std::vector<ForeignEntry> m_foreign;
};

// The sections of types written to one file, with each reference to another
// type's function entry resolved to that type's section (a table-1 fixup).
// The sections go into the file from index `firstSection` on, in list order.
// Empty with `error` when a type fails or names a type outside the list.
std::vector<ResSectionSpec> BuildScriptFile(const std::vector<const ScriptTypeBuilder*>& types,
                                            std::string* error = nullptr, uint32_t firstSection = 0);

// Code 101's operand word naming built-in container method `index` of `kind`
// (7 dynamic array, 8 map); the link step turns it into that method's row.
inline uint32_t BuiltInMethodWord(uint32_t kind, uint32_t index) {
    return qel::kBuiltInMethodBit | (kind & 0xFF) << 8 | index << 16;
}

// Text assembly, one instruction per line:
//   name:                    a label
//   <mnemonic|code> [operand] [extra words]
// Operands and words: integers, @label (jumps), type:<id>, entry:<row>,
// info:<row>, struct:<index>, entry:<row>@<type id> (another type's entry, for
// BuildScriptFile); code 101 also takes a built-in container method
// (array:Size, array:Clear, array:Resize, array:Remove, array:Push, array:Pop,
// map:Size, map:Clear, map:Find, map:Erase). '#' starts a comment.
bool AssembleFunction(const std::string& text, FunctionBuilder* out, std::string* error);
// One line per instruction: "<index>: <mnemonic> [operand] [words]".
std::string DisassembleCode(const std::vector<uint32_t>& words);
// The mnemonic of a code ("op<N>" for the ignored ones).
std::string OpMnemonic(uint32_t code);

}  // namespace datagen
