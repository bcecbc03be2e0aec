/*
 * Turns descriptions of script types into binary image sections, and converts function code from
 * and to text. Code reaches a FunctionBuilder as words, by direct calls or through
 * AssembleFunction; jumps are resolved when Words runs, while references to types, functions and
 * structures are kept as fix-ups. ScriptTypeBuilder::Build lays out one type's header, tables and
 * code through ImageWriter and TypeWriter, which record the non-null pointers and type ids for
 * relocation. References into other types stay open until BuildScriptFile, which builds the images
 * first and then links them, because the target offsets exist only after Build.
 */
#include "datagen/script_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

namespace datagen {

using qel::kKindMask;

ScriptSpec ScriptSpec::Kind(uint32_t kind) {
    ScriptSpec s;
    s.kindWord = kind;
    return s;
}
ScriptSpec ScriptSpec::Object(uint32_t typeId) {
    ScriptSpec s = Kind(qel::kKindObject);
    s.typeId = typeId;
    return s;
}
ScriptSpec ScriptSpec::Native(uint32_t typeId) {
    ScriptSpec s = Kind(qel::kKindNativeValue);
    s.typeId = typeId;
    return s;
}
// `index` is the value ScriptTypeBuilder::Struct returned. It is not checked here;
// TypeWriter::Spec rejects one outside the builder's structures when the type is built.
ScriptSpec ScriptSpec::Struct(int32_t index) {
    ScriptSpec s = Kind(qel::kKindStruct);
    s.structIndex = index;
    return s;
}

// The count sits in bits 8 to 15 of the kind word, so 255 is the largest it can express; a count
// of 5 adds 0x500. The element spec is copied, so changing the argument afterwards has no effect
// on the array.
ScriptSpec ScriptSpec::FixedArray(const ScriptSpec& element, uint32_t count) {
    ScriptSpec s = Kind(qel::kKindFixedArray | (count & 0xFF) << 8);
    s.element = std::make_shared<ScriptSpec>(element);
    return s;
}

// The caller picks the kind. For the dynamic array and map kinds TypeWriter::Spec insists on the
// element set here.
ScriptSpec ScriptSpec::Container(uint32_t kind, const ScriptSpec& element) {
    ScriptSpec s = Kind(kind);
    s.element = std::make_shared<ScriptSpec>(element);
    return s;
}

ScriptInitial::ScriptInitial() = default;
ScriptInitial::ScriptInitial(const ScriptInitial&) = default;
ScriptInitial& ScriptInitial::operator=(const ScriptInitial&) = default;
ScriptInitial::~ScriptInitial() = default;

ScriptInitial ScriptInitial::Word(uint32_t w) {
    ScriptInitial i;
    i.form = kWord;
    i.word = w;
    return i;
}
ScriptInitial ScriptInitial::Text(std::string t) {
    ScriptInitial i;
    i.form = kText;
    i.text = std::move(t);
    return i;
}
// Shares the `word` field with the plain word form; only the form differs. That difference makes
// TypeWriter::Initial write the id through TypeRef, so it gets a relocation, where a plain word
// would not.
ScriptInitial ScriptInitial::Type(uint32_t id) {
    ScriptInitial i = Word(id);
    i.form = kType;
    return i;
}

// There is no separate float form: the bit pattern is stored as a plain word, so 1.0f becomes
// 0x3F800000. The memcpy keeps the bits, where a cast would convert the value to the integer 1.
ScriptInitial ScriptInitial::Float(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return Word(w);
}

// Each item names the element it sets, so a list can skip elements. For a structure the index
// picks a member, and one past the last member makes the build fail.
ScriptInitial ScriptInitial::List(std::vector<Item> l) {
    ScriptInitial i;
    i.form = kList;
    i.list = std::move(l);
    return i;
}

ScriptInitial ScriptInitial::Keyed(std::vector<KeyedItem> l) {
    ScriptInitial i;
    i.form = kKeyedList;
    i.keyed = std::move(l);
    return i;
}

// The fields carry no indices; they are written as consecutive words in the order given, each
// against the same type spec as the record itself.
ScriptInitial ScriptInitial::Record(std::vector<ScriptInitial> fields) {
    ScriptInitial i;
    i.form = kRecord;
    i.fields = std::move(fields);
    return i;
}

// --- FunctionBuilder ---------------------------------------------------------

FunctionBuilder& FunctionBuilder::Op(uint32_t code, int32_t operand) {
    m_words.push_back(qel::MakeOp(code, static_cast<uint32_t>(operand)));
    return *this;
}

FunctionBuilder& FunctionBuilder::Word(uint32_t word) {
    m_words.push_back(word);
    return *this;
}

// The fix-up takes the current word count, which is the index of the word about to be pushed. It
// therefore has to be recorded before the push; the other fix-up methods below rely on the same
// order.
FunctionBuilder& FunctionBuilder::TypeWord(uint32_t id) {
    m_fixups.push_back(Fixup{static_cast<uint32_t>(m_words.size()), Fix::kType, id});
    return Word(id);
}

// The row is stored in the word only as a placeholder. Build passes the reference on as a foreign
// entry, and BuildScriptFile checks the row against the other type's function count.
FunctionBuilder& FunctionBuilder::ForeignEntryWord(uint32_t typeResourceId, uint32_t row) {
    m_fixups.push_back(Fixup{static_cast<uint32_t>(m_words.size()), Fix::kForeignEntry, typeResourceId, row});
    m_words.push_back(row);
    return *this;
}

// The row can belong to a function that is added later, since it is checked and turned into an
// offset only in Build. Until then the word holds 0.
FunctionBuilder& FunctionBuilder::EntryWord(uint32_t row) {
    m_fixups.push_back(Fixup{static_cast<uint32_t>(m_words.size()), Fix::kEntry, row});
    return Word(0);
}

FunctionBuilder& FunctionBuilder::InfoWord(uint32_t row) {
    m_fixups.push_back(Fixup{static_cast<uint32_t>(m_words.size()), Fix::kInfo, row});
    return Word(0);
}

FunctionBuilder& FunctionBuilder::StructWord(uint32_t index) {
    m_fixups.push_back(Fixup{static_cast<uint32_t>(m_words.size()), Fix::kStruct, index});
    return Word(0);
}

// A label starts at -1, meaning unbound. Its id is an index into this builder's own table, so it
// has no meaning in another builder.
FunctionBuilder::Label FunctionBuilder::NewLabel() {
    m_labels.push_back(-1);
    return Label{static_cast<int32_t>(m_labels.size() - 1)};
}

// Binds to the index of the next word to be pushed, which may be the end of the code. A label id
// outside the table is ignored, and binding the same label again moves it, for jumps already
// emitted too, since they are resolved later.
FunctionBuilder& FunctionBuilder::Bind(Label label) {
    if (label.id >= 0 && static_cast<size_t>(label.id) < m_labels.size())
        m_labels[label.id] = static_cast<int64_t>(m_words.size());
    return *this;
}

// Notes the position before the operation is pushed and leaves the operand 0, so a jump may come
// before its label is bound.
FunctionBuilder& FunctionBuilder::Jump(uint32_t code, Label label) {
    m_jumps.emplace_back(static_cast<uint32_t>(m_words.size()), label.id);
    return Op(code, 0);
}

// Works on a copy, so the builder keeps its placeholders and can be extended and resolved again.
// An empty result can mean empty code or a failure; only `error` tells them apart, and it is left
// untouched on success, so callers pass an empty string.
std::vector<uint32_t> FunctionBuilder::Words(std::string* error) const {
    std::vector<uint32_t> words = m_words;
    for (const auto& [at, label] : m_jumps) {
        if (label < 0 || static_cast<size_t>(label) >= m_labels.size() || m_labels[label] < 0) {
            if (error) *error = "jump to an unbound label";
            return {};
        }
        // Distances count from the word after the jump. A jump at word 5 to a label at word 2 gets
        // 2 - 6 = -4, and a label at word 6 gives 0.
        const int64_t delta = m_labels[label] - (int64_t{at} + 1);
        words[at] = qel::MakeOp(qel::OpCode(words[at]), static_cast<uint32_t>(delta));
    }
    return words;
}

// --- ScriptTypeBuilder -------------------------------------------------------

ScriptTypeBuilder::ScriptTypeBuilder(uint32_t resourceId, uint16_t packageId, uint16_t scriptId)
    : m_resourceId(resourceId), m_packageId(packageId), m_scriptId(scriptId), m_instantiatedId(scriptId) {}

ScriptTypeBuilder& ScriptTypeBuilder::Name(std::string name) {
    m_name = std::move(name);
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::PackagePath(std::string path) {
    m_packagePath = std::move(path);
    return *this;
}
// Replaces the default, which the constructor sets to the script id.
ScriptTypeBuilder& ScriptTypeBuilder::InstantiatedId(uint16_t id) {
    m_instantiatedId = id;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::Base(uint32_t id) {
    m_base = id;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::ValueType(bool on) {
    m_valueType = on;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::DataSize(uint32_t bytes) {
    m_dataSize = bytes;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::LinkOrder(uint16_t order) {
    m_linkOrder = order;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::Version(uint32_t version) {
    m_version = version;
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::States(std::vector<uint16_t> ids) {
    m_states = std::move(ids);
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::Dependency(uint32_t id) {
    m_dependencies.push_back(id);
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::Member(ScriptMember member) {
    m_members.push_back(std::move(member));
    return *this;
}
ScriptTypeBuilder& ScriptTypeBuilder::NativeMember(uint32_t typeId, uint32_t offset) {
    m_nativeMembers.emplace_back(typeId, offset);
    return *this;
}
// The returned index is what ScriptSpec::Struct and FunctionBuilder::StructWord take. A structure
// may refer to one added later, as indices are checked only in Build.
int32_t ScriptTypeBuilder::Struct(ScriptStructSpec spec) {
    m_structs.push_back(std::move(spec));
    return static_cast<int32_t>(m_structs.size() - 1);
}
// The returned row is used by EntryWord, InfoWord, StateEntry and Slot, and by foreign references
// from other types. Build uses the same row in both the info table and the entry table.
uint32_t ScriptTypeBuilder::Function(ScriptFunctionSpec spec) {
    m_functions.push_back(std::move(spec));
    return static_cast<uint32_t>(m_functions.size() - 1);
}
// States may be set in any order. Gaps are filled with -1, which Build leaves as a null pointer:
// setting state 2 first gives {-1, -1, row}.
ScriptTypeBuilder& ScriptTypeBuilder::StateEntry(uint32_t state, uint32_t row) {
    if (m_stateEntries.size() <= state) m_stateEntries.resize(state + 1, -1);
    m_stateEntries[state] = static_cast<int32_t>(row);
    return *this;
}
// Holds one function row per state, with a negative row meaning none. Slots skipped over stay
// empty and are written as null pointers.
ScriptTypeBuilder& ScriptTypeBuilder::Slot(uint32_t slot, std::vector<int32_t> rowsByState) {
    if (m_slots.size() <= slot) m_slots.resize(slot + 1);
    m_slots[slot] = std::move(rowsByState);
    return *this;
}

namespace {

// Lays out one image: blocks appended at 4-byte boundaries, pointer slots
// recorded as fix-ups.
class ImageWriter {
public:
    // The image starts with its zeroed fixed header, so appended blocks come after it. That is why
    // offset 0 can stand for null in Ptr and Counted.
    explicit ImageWriter(ResSectionSpec* section) : m_section(section) { m_bytes.resize(qel::kScriptImageMinSize); }

    Bytes& BytesRef() { return m_bytes; }
    // Returns an offset, not a pointer, because a later append may reallocate the bytes. New bytes
    // are zero, so a slot that is never written reads as null.
    uint32_t Append(size_t bytes) {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
        const auto at = static_cast<uint32_t>(m_bytes.size());
        m_bytes.resize(m_bytes.size() + bytes, 0);
        return at;
    }
    // A counted array: the count word, then `count` elements; returns the
    // first element's offset (0 for an empty array, which is written as null).
    uint32_t Counted(uint32_t count, uint32_t elementSize) {
        if (count == 0) return 0;
        // Three elements of 8 bytes take 28 bytes: the count at `at`, the first element at `at +
        // 4`. Code holding the returned offset can find the count again 4 bytes before it, as
        // BuildScriptFile does.
        const uint32_t at = Append(4 + size_t{count} * elementSize);
        Put32(at, count);
        return at + 4;
    }
    uint32_t Text(const std::string& text) {
        const uint32_t at = Append(text.size() + 1);
        std::memcpy(m_bytes.data() + at, text.c_str(), text.size() + 1);
        return at;
    }
    void Put32(uint32_t at, uint32_t v) { PutWord(m_bytes, at, v); }
    void Put16(uint32_t at, uint16_t v) {
        m_bytes[at] = static_cast<uint8_t>(v);
        m_bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    void Put8(uint32_t at, uint8_t v) { m_bytes[at] = v; }
    // Writes the target's offset within the image and records the slot, both in bytes, in the
    // section's table0. Null gets no record, so it stays 0.
    void Ptr(uint32_t at, uint32_t target) {
        if (target == 0) {
            Put32(at, 0);
            return;
        }
        Put32(at, target);
        m_section->table0.push_back(ResSectionSpec::Local{at, target});
    }
    // Unlike Ptr, this records the slot as a word index (byte offset / 4), so `at` must be a
    // multiple of 4. Id 0 means no type and gets no record.
    void TypeRef(uint32_t at, uint32_t id) {
        Put32(at, id);
        if (id != 0) m_section->table4.push_back(ResSectionSpec::ById{at / 4, qel::kScriptSectionType});
    }

private:
    ResSectionSpec* m_section;
    Bytes m_bytes;
};

// Byte offsets of the first rows of the three tables that other parts of the image point into.
// Build fills them in as it reserves the tables; TypeWriter holds a reference, so it sees the
// structure offset once that is set.
struct Layout {
    uint32_t structs = 0, events = 0, functions = 0;
};

// Writes type specs, initial values and member arrays for one Build call. Its methods return false
// on the first failure with the reason in m_error, and callers must stop there, as the image is
// then incomplete.
class TypeWriter {
public:
    TypeWriter(ImageWriter& w, const std::vector<ScriptStructSpec>& structs, Layout& layout)
        : w(w), m_structs(structs), m_layout(layout) {}

    // Fills a 12-byte spec at `at`: the kind word, the id at 4, and at 8 whatever the kind needs.
    // Containers append a spec for their element and recurse, so an array of maps becomes a chain
    // of specs joined by pointers.
    bool Spec(uint32_t at, const ScriptSpec& spec) {
        const uint32_t kind = spec.kindWord & kKindMask;
        w.Put32(at, spec.kindWord | (spec.holder ? qel::kKindHolderBit : 0));
        w.Put16(at + 4, spec.id);
        if (kind == qel::kKindFixedArray || kind == qel::kKindDynArray || kind == qel::kKindMap) {
            if (!spec.element) return Fail("container without an element type");
            const uint32_t e = w.Append(sizeof(qel::ScriptTypeSpec));
            w.Ptr(at + 8, e);
            return Spec(e, *spec.element);
        }
        if (kind == qel::kKindNativeValue || kind == qel::kKindObject) {
            // With a holder, the type id goes into a word of its own and the spec points to it;
            // otherwise the id sits in the spec directly. The holder bit in the kind word tells a
            // reader which of the two it has.
            if (spec.holder) {
                const uint32_t h = w.Append(4);
                w.TypeRef(h, spec.typeId);
                w.Ptr(at + 8, h);
            } else {
                w.TypeRef(at + 8, spec.typeId);
            }
            return true;
        }
        if (kind == qel::kKindStruct) {
            if (spec.structIndex < 0 || static_cast<size_t>(spec.structIndex) >= m_structs.size())
                return Fail("structure index out of range");
            // Structure rows are 16 bytes, so index 2 in a table at 100 gives 132. The row's
            // contents may not be written yet; only its place has to be reserved.
            w.Ptr(at + 8, m_layout.structs + static_cast<uint32_t>(spec.structIndex) * 16);
        }
        return true;
    }

    // Finds the type that an initial list's value is written with: the indexed member of a
    // structure, or the shared element type of a container, whatever the index. Null means no such
    // member, or a type without elements.
    const ScriptSpec* MemberSpec(const ScriptSpec& spec, uint32_t index) {
        if ((spec.kindWord & kKindMask) == qel::kKindStruct) {
            const auto& members = m_structs[spec.structIndex].members;
            return index < members.size() ? &members[index].type : nullptr;
        }
        return spec.element.get();
    }

    // Fills the one-word slot at `at`. Plain words go in directly; text, lists and records are
    // appended elsewhere and pointed to, and nested values recurse into the slots of the new
    // block.
    bool Initial(uint32_t at, const ScriptSpec& spec, const ScriptInitial& init) {
        switch (init.form) {
            case ScriptInitial::kNone: w.Put32(at, 0); return true;
            case ScriptInitial::kWord: w.Put32(at, init.word); return true;
            case ScriptInitial::kText: w.Ptr(at, w.Text(init.text)); return true;
            case ScriptInitial::kType: w.TypeRef(at, init.word); return true;
            case ScriptInitial::kList: {
                // A count, then pairs of index and value: pair 1 has its index at `list + 12` and
                // its value at `list + 16`. An empty list still gets a block with count 0, so it
                // differs from no initial value, which is a null word.
                const uint32_t list = w.Append(4 + 8 * init.list.size());
                w.Put32(list, static_cast<uint32_t>(init.list.size()));
                w.Ptr(at, list);
                for (size_t i = 0; i < init.list.size(); ++i) {
                    const uint32_t index = init.list[i].index;
                    const ScriptInitial& value = init.list[i].value;
                    w.Put32(list + 4 + 8 * static_cast<uint32_t>(i), index);
                    const ScriptSpec* element = MemberSpec(spec, index);
                    if (!element) return Fail("initial list names a missing element");
                    if (!Initial(list + 8 + 8 * static_cast<uint32_t>(i), *element, value)) return false;
                }
                return true;
            }
            case ScriptInitial::kRecord: {
                // At least one word is reserved, so an empty record has a block of its own instead
                // of sharing an offset with whatever is appended next.
                const uint32_t record = w.Append(4 * std::max<size_t>(init.fields.size(), 1));
                w.Ptr(at, record);
                for (size_t i = 0; i < init.fields.size(); ++i)
                    if (!Initial(record + 4 * static_cast<uint32_t>(i), spec, init.fields[i])) return false;
                return true;
            }
            case ScriptInitial::kKeyedList: {
                const uint32_t list = w.Append(4 + 8 * init.keyed.size());
                w.Put32(list, static_cast<uint32_t>(init.keyed.size()));
                w.Ptr(at, list);
                for (size_t i = 0; i < init.keyed.size(); ++i) {
                    // The pairs are as in an indexed list, except that the first word points to
                    // the key's text.
                    w.Ptr(list + 4 + 8 * static_cast<uint32_t>(i), w.Text(init.keyed[i].key));
                    if (!spec.element) return Fail("keyed list without an element type");
                    if (!Initial(list + 8 + 8 * static_cast<uint32_t>(i), *spec.element, init.keyed[i].value))
                        return false;
                }
                return true;
            }
        }
        return true;
    }

    // A counted member-descriptor array; returns its offset (0 when empty).
    bool Members(const std::vector<ScriptMember>& members, uint32_t* out) {
        const uint32_t at = w.Counted(static_cast<uint32_t>(members.size()), sizeof(qel::ScriptMemberDesc));
        *out = at;
        for (size_t i = 0; i < members.size(); ++i) {
            // A row is a 12-byte spec, the member's offset at 12 and its initial value at 16. The
            // stride of 20 must match the descriptor size used to reserve the array. For no
            // members `at` is 0 and the loop never runs.
            const uint32_t d = at + static_cast<uint32_t>(i) * 20;
            if (!Spec(d, members[i].type)) return false;
            w.Put16(d + 12, members[i].offset);
            if (!Initial(d + 16, members[i].type, members[i].initial)) return false;
        }
        return true;
    }

    bool Fail(const char* why) {
        m_error = why;
        return false;
    }
    std::string m_error;

private:
    ImageWriter& w;
    const std::vector<ScriptStructSpec>& m_structs;
    Layout& m_layout;
};

}  // namespace

ResSectionSpec ScriptTypeBuilder::Build(std::string* error) const {
    // The list describes only the latest Build, and its offsets belong to that image. Clearing it
    // first keeps a repeated build from adding the same references twice.
    m_foreign.clear();
    ResSectionSpec section;
    section.type = qel::kScriptSectionType;
    section.id = m_resourceId;
    ImageWriter w(&section);
    Layout layout;
    TypeWriter t(w, m_structs, layout);
    // A failure returns an empty section spec, and `error` is written only then. Callers detect
    // failure by a message that is no longer empty.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return ResSectionSpec{};
    };

    w.Put32(0, m_version);
    w.Put8(4, m_valueType ? qel::kScriptTypeFlagValueType : 0);
    w.Put16(8, m_scriptId);
    w.Put16(10, m_instantiatedId);
    if (!m_name.empty()) w.Ptr(12, w.Text(m_name));
    if (!m_packagePath.empty()) {
        const uint32_t desc = w.Append(4);
        w.Ptr(16, desc);
        w.Ptr(desc, w.Text(m_packagePath));
    }
    w.TypeRef(24, m_base);
    w.Put32(28, m_dataSize);

    const uint32_t states = w.Counted(static_cast<uint32_t>(m_states.size()), 4);
    // A state takes 4 bytes with its id in the upper two; the lower two stay 0.
    for (size_t i = 0; i < m_states.size(); ++i) w.Put16(states + 4 * static_cast<uint32_t>(i) + 2, m_states[i]);
    w.Ptr(32, states);

    // The whole table is reserved before any member is written, so a structure's members can point
    // to later structures or to its own row.
    layout.structs = w.Counted(static_cast<uint32_t>(m_structs.size()), 16);
    w.Ptr(40, layout.structs);
    for (size_t i = 0; i < m_structs.size(); ++i) {
        const uint32_t d = layout.structs + 16 * static_cast<uint32_t>(i);
        w.Put8(d + 4, m_structs[i].flags);
        w.Put16(d + 6, m_structs[i].size);
        uint32_t members = 0;
        if (!t.Members(m_structs[i].members, &members)) return fail(t.m_error);
        w.Ptr(d + 12, members);
    }

    uint32_t members = 0;
    if (!t.Members(m_members, &members)) return fail(t.m_error);
    w.Ptr(44, members);

    const uint32_t natives = w.Counted(static_cast<uint32_t>(m_nativeMembers.size()), 8);
    for (size_t i = 0; i < m_nativeMembers.size(); ++i) {
        w.TypeRef(natives + 8 * static_cast<uint32_t>(i), m_nativeMembers[i].first);
        w.Put32(natives + 8 * static_cast<uint32_t>(i) + 4, m_nativeMembers[i].second);
    }
    w.Ptr(48, natives);

    const auto functionCount = static_cast<uint32_t>(m_functions.size());
    // Both tables are reserved before any function body, so code can name functions further down.
    // Row i of one belongs with row i of the other, and the entry points to its info.
    layout.events = w.Counted(functionCount, 28);
    layout.functions = w.Counted(functionCount, 28);
    w.Ptr(52, layout.events);
    w.Ptr(56, layout.functions);
    for (uint32_t i = 0; i < functionCount; ++i) {
        const ScriptFunctionSpec& f = m_functions[i];
        const uint32_t info = layout.events + 28 * i;
        const uint32_t entry = layout.functions + 28 * i;
        w.Put8(info + 5, f.kind);
        w.Put16(info + 6, f.slot);
        w.Put16(info + 8, f.functionId);
        w.Put16(info + 10, f.dumpNumber);
        uint32_t params = 0;
        if (!t.Members(f.params, &params)) return fail(t.m_error);
        w.Ptr(info + 12, params);
        if (!t.Spec(info + 16, f.returnType)) return fail(t.m_error);

        w.Ptr(entry, info);
        w.Put8(entry + 4, f.native ? qel::kFunctionNative : 0);
        w.Put16(entry + 6, f.frameSize);
        w.Put16(entry + 10, f.stackDepth);
        uint32_t locals = 0;
        if (!t.Members(f.locals, &locals)) return fail(t.m_error);
        w.Ptr(entry + 12, locals);
        const uint32_t nativeLocals = w.Counted(static_cast<uint32_t>(f.nativeLocals.size()), 8);
        for (size_t k = 0; k < f.nativeLocals.size(); ++k) {
            w.TypeRef(nativeLocals + 8 * static_cast<uint32_t>(k), f.nativeLocals[k].first);
            w.Put32(nativeLocals + 8 * static_cast<uint32_t>(k) + 4, f.nativeLocals[k].second);
        }
        w.Ptr(entry + 16, nativeLocals);
        // Native functions end here: their code pointer stays null, and any words in their builder
        // are ignored.
        if (f.native) continue;
        std::string why;
        const std::vector<uint32_t> words = f.code.Words(&why);
        if (!why.empty()) return fail(why);
        const uint32_t code = w.Counted(static_cast<uint32_t>(words.size()), 4);
        for (size_t k = 0; k < words.size(); ++k) w.Put32(code + 4 * static_cast<uint32_t>(k), words[k]);
        for (const FunctionBuilder::Fixup& fx : f.code.Fixups()) {
            // Fix-ups count words from the start of the function, so word 3 of code at 400 is at
            // 412. Placeholders are overwritten here, after the plain words have been copied in.
            const uint32_t at = code + 4 * fx.word;
            switch (fx.kind) {
                case FunctionBuilder::Fix::kType: w.TypeRef(at, fx.value); break;
                case FunctionBuilder::Fix::kEntry:
                    if (fx.value >= functionCount) return fail("code names a missing function");
                    w.Ptr(at, layout.functions + 28 * fx.value);
                    break;
                case FunctionBuilder::Fix::kInfo:
                    if (fx.value >= functionCount) return fail("code names a missing function");
                    w.Ptr(at, layout.events + 28 * fx.value);
                    break;
                case FunctionBuilder::Fix::kStruct:
                    if (fx.value >= m_structs.size()) return fail("code names a missing structure");
                    w.Ptr(at, layout.structs + 16 * fx.value);
                    break;
                case FunctionBuilder::Fix::kForeignEntry:
                    // The other type's layout is not known here, so only the place, as a word
                    // index into this image, and the target are kept. For the byte offset 412 that
                    // index is 103.
                    m_foreign.push_back(ForeignEntry{at / 4, fx.value, fx.row});
                    break;
            }
        }
        w.Ptr(entry + 24, code);
    }

    w.Put8(62, static_cast<uint8_t>(m_stateEntries.size()));
    if (!m_stateEntries.empty()) {
        // This table has no count word in front, as its length is in the header at 62. Entries
        // without a function keep the zero they were appended with.
        const uint32_t entries = w.Append(4 * m_stateEntries.size());
        for (size_t s = 0; s < m_stateEntries.size(); ++s) {
            const int32_t row = m_stateEntries[s];
            if (row >= static_cast<int32_t>(functionCount)) return fail("state entry names a missing function");
            if (row >= 0) w.Ptr(entries + 4 * static_cast<uint32_t>(s), layout.functions + 28 * row);
        }
        w.Ptr(64, entries);
    }
    w.Put16(60, static_cast<uint16_t>(m_slots.size()));
    if (!m_slots.empty()) {
        const uint32_t slots = w.Append(4 * m_slots.size());
        w.Ptr(68, slots);
        for (size_t s = 0; s < m_slots.size(); ++s) {
            const auto& rows = m_slots[s];
            if (rows.empty()) continue;
            // Each slot block starts with a word whose low half is the number of states, followed
            // by one pointer per state. Negative rows are left null.
            const uint32_t block = w.Append(4 + 4 * rows.size());
            w.Put16(block, static_cast<uint16_t>(rows.size()));
            for (size_t k = 0; k < rows.size(); ++k) {
                if (rows[k] >= static_cast<int32_t>(functionCount)) return fail("slot names a missing function");
                if (rows[k] >= 0) w.Ptr(block + 4 + 4 * static_cast<uint32_t>(k), layout.functions + 28 * rows[k]);
            }
            w.Ptr(slots + 4 * static_cast<uint32_t>(s), block);
        }
    }
    const uint32_t deps = w.Counted(static_cast<uint32_t>(m_dependencies.size()), 4);
    for (size_t i = 0; i < m_dependencies.size(); ++i) w.TypeRef(deps + 4 * static_cast<uint32_t>(i), m_dependencies[i]);
    w.Ptr(72, deps);
    w.Put16(76, m_linkOrder);
    w.Put16(78, m_packageId);
    // Taken last, since every append above changes the bytes. The relocation tables need no such
    // step; ImageWriter has been adding to them in `section` directly.
    section.data = w.BytesRef();
    return section;
}

// --- text -------------------------------------------------------------------

namespace {

// The position is the operation code, so order matters: the codes 3, 99, 100 and 101 tested below
// are pushi, jmp, jf and callm. Names have to be unique, because the assembler maps each back to
// one code.
const char* const kMnemonics[qel::kOpCodeCount] = {
    "nop", "pop", "push", "pushi", "pushb", "pushw", "ldf.b", "ldf.h", "ldf.w", "lda.f",            // 0-9
    "ldf.r", "self", "lds.b", "lds.h", "lds.w", "lda.s", "lds.r", "ldo.b", "ldo.h", "ldo.w",        // 10-19
    "lda.o", "ldo.r", "ldp.b", "ldp.h", "ldp.w", "lda.p", "ldp.r", "ldx.b", "ldx.h", "ldx.w",       // 20-29
    "lda.x", "ldx.r", "arr.open", "chk.fixed", "chk.dyn", "map.b", "map.h", "map.w", "map.a",       // 30-38
    "map.r", "map.ins", "mapi.b", "mapi.h", "mapi.w", "mapi.a", "mapi.r", "st.b", "st.w",           // 39-47
    "st.obj", "st.str", "st.map", "st.arr", "cp.native", "cp.struct", "cp.bytes", "cpn.obj",        // 48-55
    "cpn.str", "cpn.w", "cpn.w2", "cpn.native", "cpn.struct", "neg.i", "add.i", "sub.i", "mul.i",   // 56-64
    "div.i", "rem.i", "lt.i", "le.i", "eq.i", "eq.b", "neg.f", "add.f", "sub.f", "mul.f",           // 65-74
    "div.f", "lt.f", "le.f", "eq.f", "eq.s", "not.b", "and.b", "or.b", "xor.b", "and.i",            // 75-84
    "or.i", "xor.i", "shl", "sar", "not.i", "f2i", "f2b", "i2f", "i2b", "b2i",                      // 85-94
    "b2f", "s2i", "s2f", "r2b", "jmp", "jf", "callm", "call", "callt", "callv",                     // 95-104
    "callo", "callvo", "child.n", "child", "childt", "childv", "childo", "childvo", "spawn.n",      // 105-113
    "spawn", "spawnt", "spawnv", "spawno", "spawnvo", "childx", "fork", "forkc", "join", "ret",    // 114-123
    "yield", "state", "cast", "new", "wait", "dtp.b", "dtp.h", "dtp.w", "dtp.a", "st.dtp",         // 124-133
};

// Built-in container methods by name, in row order.
const char* const kArrayMethods[] = {"Size", "Clear", "Resize", "Remove", "Push", "Pop"};
// A name's position is its method index in the operand word. The lengths 6 and 4 are repeated in
// ParseBuiltIn and DisassembleCode and must change with these lists.
const char* const kMapMethods[] = {"Size", "Clear", "Find", "Erase"};

// "array:Push" or "map:Find" -> code 101's built-in operand word.
bool ParseBuiltIn(const std::string& w, uint32_t* word) {
    auto match = [&](const char* prefix, const char* const* names, uint32_t count, uint32_t kind) {
        const size_t n = std::strlen(prefix);
        if (w.compare(0, n, prefix) != 0) return false;
        for (uint32_t i = 0; i < count; ++i)
            if (w.substr(n) == names[i]) {
                *word = BuiltInMethodWord(kind, i);
                return true;
            }
        return false;
    };
    // "map:Find" fails the first prefix, then matches "Find" at index 2 of the map names. An
    // unknown name returns false and leaves `word` alone.
    return match("array:", kArrayMethods, 6, qel::kKindDynArray) || match("map:", kMapMethods, 4, qel::kKindMap);
}

bool ParseNumber(const std::string& s, int64_t* v) {
    if (s.empty()) return false;
    char* end = nullptr;
    // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0, so "010" is 8.
    // Anything left after the digits, as in "12x", rejects the token.
    const long long x = std::strtoll(s.c_str(), &end, 0);
    if (*end != 0) return false;
    *v = x;
    return true;
}

}  // namespace

// A code past the table prints as "op200", for example. The assembler does not accept that
// spelling; it takes such codes as a bare number.
std::string OpMnemonic(uint32_t code) {
    if (code < qel::kOpCodeCount) return kMnemonics[code];
    return "op" + std::to_string(code);
}

// Appends to `out` line by line. On failure the operations before the bad line remain in it, so
// the builder should then be discarded.
bool AssembleFunction(const std::string& text, FunctionBuilder* out, std::string* error) {
    std::map<std::string, uint32_t> codes;
    for (uint32_t c = 0; c < qel::kOpCodeCount; ++c) codes[kMnemonics[c]] = c;
    std::map<std::string, FunctionBuilder::Label> labels;
    // Creates the label on first mention, whether that is a jump or the binding line, which is
    // what allows forward jumps by name.
    auto label = [&](const std::string& name) {
        auto it = labels.find(name);
        if (it == labels.end()) it = labels.emplace(name, out->NewLabel()).first;
        return it->second;
    };
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream tokens(line);
        std::vector<std::string> t;
        for (std::string s; tokens >> s;) t.push_back(s);
        if (t.empty()) continue;
        // A label has to stand alone on its line; "loop: nop" would be read as an operation called
        // "loop:".
        if (t.size() == 1 && t[0].back() == ':') {
            out->Bind(label(t[0].substr(0, t[0].size() - 1)));
            continue;
        }
        uint32_t code = 0;
        int64_t n = 0;
        if (auto it = codes.find(t[0]); it != codes.end())
            code = it->second;
        else if (ParseNumber(t[0], &n) && n >= 0 && n < 256)
            code = static_cast<uint32_t>(n);
        else
            return fail("unknown operation '" + t[0] + "'");
        const uint32_t extra = qel::OpExtraWords(code);
        // Operand field: present when more tokens than extra words follow.
        size_t next = 1;
        // For an operation with one extra word, "4 type:9" after the name makes three tokens, so 4
        // is the operand; with "type:9" alone there are two, and the operand is 0.
        if (t.size() > 1 + extra) {
            const std::string& op = t[1];
            if (op[0] == '@') {
                // Words replaces the operand of a label jump with a distance, which only these two
                // operations use.
                if (code != 99 && code != 100) return fail("a label operand needs jmp or jf");
                out->Jump(code, label(op.substr(1)));
            } else if (ParseNumber(op, &n) && n >= -0x800000 && n < 0x1000000) {
                out->Op(code, static_cast<int32_t>(n));
            } else {
                return fail("bad operand '" + op + "'");
            }
            next = 2;
        } else {
            out->Op(code, 0);
        }
        // Catches both missing and surplus words. The operation itself has already been pushed by
        // now.
        if (t.size() - next != extra) return fail(OpMnemonic(code) + " takes " + std::to_string(extra) + " word(s)");
        for (size_t i = next; i < t.size(); ++i) {
            const std::string& w = t[i];
            auto value = [&](size_t prefix, int64_t* v) { return ParseNumber(w.substr(prefix), v) && *v >= 0; };
            // The foreign form, such as "entry:3@50" for row 3 of type 50, is tested first. The
            // plain "entry:" branch could not parse "3@50" as a number.
            if (const size_t atSign = w.find('@'); w.rfind("entry:", 0) == 0 && atSign != std::string::npos) {
                int64_t row = 0, type = 0;
                if (!ParseNumber(w.substr(6, atSign - 6), &row) || !ParseNumber(w.substr(atSign + 1), &type) ||
                    row < 0 || type <= 0)
                    return fail("bad word '" + w + "'");
                out->ForeignEntryWord(static_cast<uint32_t>(type), static_cast<uint32_t>(row));
            } else if (w.rfind("type:", 0) == 0 && value(5, &n))
                out->TypeWord(static_cast<uint32_t>(n));
            else if (w.rfind("entry:", 0) == 0 && value(6, &n))
                out->EntryWord(static_cast<uint32_t>(n));
            else if (w.rfind("info:", 0) == 0 && value(5, &n))
                out->InfoWord(static_cast<uint32_t>(n));
            else if (w.rfind("struct:", 0) == 0 && value(7, &n))
                out->StructWord(static_cast<uint32_t>(n));
            else if (uint32_t builtIn = 0; code == 101 && ParseBuiltIn(w, &builtIn))
                out->Word(builtIn);
            else if (ParseNumber(w, &n))
                out->Word(static_cast<uint32_t>(n));
            else
                return fail("bad word '" + w + "'");
        }
    }
    std::string why;
    // A trial run whose words are dropped; it reports jumps to labels that were never bound. The
    // message carries the number of the last line, not that of the jump.
    out->Words(&why);
    if (!why.empty()) return fail(why);
    return true;
}

// Produces a listing for reading, not for AssembleFunction: each line starts with the word index,
// and jumps show distances in place of labels. Zero operands are omitted.
std::string DisassembleCode(const std::vector<uint32_t>& words) {
    std::ostringstream out;
    for (size_t pc = 0; pc < words.size();) {
        const uint32_t code = qel::OpCode(words[pc]);
        const uint32_t extra = qel::OpExtraWords(code);
        out << pc << ": " << OpMnemonic(code);
        // pushi, jmp and jf have signed operands, so a backward jump prints as -4; for other
        // operations the field is shown unsigned.
        const int32_t operand = (code == 3 || code == 99 || code == 100) ? qel::OpOperandSigned(words[pc])
                                                                          : static_cast<int32_t>(qel::OpOperand(words[pc]));
        if (operand != 0) out << ' ' << operand;
        // The second condition stops at the end of the input when the last operation lacks some of
        // its extra words.
        for (uint32_t i = 0; i < extra && pc + 1 + i < words.size(); ++i) {
            const uint32_t w = words[pc + 1 + i];
            const uint32_t kind = qel::BuiltInMethodKind(w), index = qel::BuiltInMethodIndex(w);
            if (code == 101 && (w & qel::kBuiltInMethodBit) && kind == qel::kKindDynArray && index < 6)
                out << " array:" << kArrayMethods[index];
            else if (code == 101 && (w & qel::kBuiltInMethodBit) && kind == qel::kKindMap && index < 4)
                out << " map:" << kMapMethods[index];
            else
                out << " 0x" << std::hex << w << std::dec;
        }
        out << '\n';
        pc += 1 + extra;
    }
    return out.str();
}

std::vector<ResSectionSpec> BuildScriptFile(const std::vector<const ScriptTypeBuilder*>& types, std::string* error,
                                            uint32_t firstSection) {
    std::vector<ResSectionSpec> sections;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<ResSectionSpec>{};
    };
    // Every image is built before any linking, so types can refer to each other in either
    // direction. Section i comes from types[i], which the second pass depends on.
    for (const ScriptTypeBuilder* t : types) {
        std::string why;
        sections.push_back(t->Build(&why));
        if (!why.empty()) return fail(why);
    }
    for (size_t i = 0; i < types.size(); ++i) {
        for (const ScriptTypeBuilder::ForeignEntry& f : types[i]->ForeignEntries()) {
            // The list size serves as "not found". If two types share a resource id, the later one
            // is taken.
            size_t target = types.size();
            for (size_t k = 0; k < types.size(); ++k)
                if (types[k]->GetResourceId() == f.typeResourceId) target = k;
            if (target == types.size()) return fail("code names a function of a type outside the file");
            // The target image's function table: its slot at 56 holds the
            // table's in-image offset before the fixups run.
            const Bytes& image = sections[target].data;
            if (image.size() < qel::kScriptImageMinSize) return fail("a type without an image");
            uint32_t table = 0;
            std::memcpy(&table, image.data() + 56, 4);
            uint32_t rows = 0;
            // The function count is the word just before the table, put there by Counted. A type
            // without functions has table offset 0, leaving `rows` at 0, and is rejected below.
            if (table >= 4 && table <= image.size()) std::memcpy(&rows, image.data() + table - 4, 4);
            if (table == 0 || f.row >= rows) return fail("code names a missing function of another type");
            // The slot is a word index but the target is a byte offset. With firstSection 2,
            // target 1, a table at 400 and row 3, the reference goes to section 3 at 400 + 84 =
            // 484.
            sections[i].table1.push_back(
                ResSectionSpec::Cross{firstSection + static_cast<uint32_t>(target), f.patchWord, table + 28 * f.row});
        }
    }
    return sections;
}

}  // namespace datagen
