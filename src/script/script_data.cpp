/*
 * Walks a type's member descriptions through its base types, and creates, copies, releases, traces
 * and starts values from their type spec. Each value function switches on the kind in the spec's
 * kind word and recurses into fixed arrays and structures, so one spec drives the whole life of a
 * nested value. InitialiseValue and CopyConstructValue write into memory whose old contents they
 * do not release; ReleaseValue then gives back strings, native values and counted references.
 * Containers and objects are left to the collector, which learns of them through TraceValue.
 * StartNestedValues runs over values already constructed and hands an owner to the native ones
 * that want a start call.
 */
#include "script/script_data.h"

#include <algorithm>
#include <cstring>

#include "core/memory/allocator.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_containers.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace qel {

// --- cursors -----------------------------------------------------------------

ScriptDataCursor::ScriptDataCursor(const ScriptType* type) : m_type(type) {
    if (m_type) {
        const ScriptTypeImage* image = m_type->GetImage();
        m_array = image->members.Get();
        m_current = m_array;
        // A type without a member array gets equal current and end pointers, the same state as an
        // exhausted list, so Update moves on to the base type.
        m_end = m_array ? m_array + CountedLength(image->members) : m_array;
    }
    Update();
}

// Moves past exhausted or empty member lists until a type with members is found or the base chain
// ends. The type's own members therefore come before those of its base: with none in the type and
// two in the base, a new cursor already stands on the base's first member. It has to run after
// every change of position.
void ScriptDataCursor::Update() {
    while (m_current == m_end && m_type) {
        m_type = m_type->GetBaseType();
        if (!m_type) break;
        const ScriptTypeImage* image = m_type->GetImage();
        m_array = image->members.Get();
        m_current = m_array;
        m_end = m_array ? m_array + CountedLength(image->members) : m_array;
    }
    // With no type left, current is made equal to end, the state in which Next no longer steps.
    if (!m_type) m_current = m_end;
}

void ScriptDataCursor::Next() {
    // At the end the pointer stays put, so further calls to Next are harmless repeats.
    if (m_current != m_end) ++m_current;
    Update();
}

ScriptUniqueDataCursor::ScriptUniqueDataCursor(const ScriptType* type) : ScriptDataCursor(type) {
    // The first member is reached without a call to Next, so its offset is recorded here;
    // otherwise a base member at the same offset would be returned a second time.
    if (!AtEnd()) m_visited.insert(m_current->offset);
}

// Steps until a member with an unseen offset turns up. Since derived types are walked first, the
// most derived description of an offset wins: offsets 8, 12 in a type and 8, 16 in its base give
// 8, 12, 16.
void ScriptUniqueDataCursor::Next() {
    for (;;) {
        ScriptDataCursor::Next();
        if (AtEnd()) return;
        if (m_visited.insert(m_current->offset).second) return;
    }
}

// --- strings -----------------------------------------------------------------

char* ScriptStringCopy(const char* text) {
    // Null stays null and is distinct from empty text, which gets a one-byte block holding just
    // the terminator.
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(GetDefaultAllocator()->Alloc(n + 1, kMemTagMisc));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Takes blocks made by ScriptStringCopy, as both use the default allocator; null is accepted.
void ScriptStringFree(char* text) {
    if (text) GetDefaultAllocator()->Free(text);
}

// --- values ------------------------------------------------------------------

namespace {

// The kind word also carries the holder bit and the fixed array count, so it must be masked before
// it is compared with a kind.
uint32_t Kind(const ScriptTypeSpec& spec) { return spec.kindWord & kKindMask; }
const ScriptTypeSpec* ElementSpec(const ScriptTypeSpec& spec) {
    return static_cast<const ScriptTypeSpec*>(spec.target.Get());
}
const ScriptStructDesc* StructOf(const ScriptTypeSpec& spec) {
    return static_cast<const ScriptStructDesc*>(spec.target.Get());
}
NativeScriptType* NativeOf(const ScriptTypeSpec& spec) {
    ScriptType* type = ScriptSpecType(spec);
    return type ? type->GetNativeType() : nullptr;
}
// Views the four bytes at the address as a 32-bit reference. The caller must know from the kind
// that the value is stored that way.
Ref32<void>& Slot(uint8_t* address) { return *reinterpret_cast<Ref32<void>*>(address); }

// The element spec of a container, or the empty type.
const ScriptTypeSpec& ContainerElement(const ScriptTypeSpec& spec) {
    static const ScriptTypeSpec empty{};
    const ScriptTypeSpec* element = ElementSpec(spec);
    return element ? *element : empty;
}

// The address may be memory that never held a reference, so the slot is nulled before
// StoreReference works on it.
void StoreContainer(uint8_t* address, GCObject* container) {
    auto* slot = reinterpret_cast<Ref32<GCObject>*>(address);
    *slot = nullptr;
    StoreReference(slot, container);
}

// A new container for a kind-7 or kind-8 value, filled from a compiled
// initial list (0 = none).
void InitialiseContainer(const ScriptTypeSpec& spec, uint8_t* address, uint32_t initial) {
    // A compiled list is a count word followed by that many pairs: an element index or key
    // address, then the initial value word.
    const ScriptTypeSpec& element = ContainerElement(spec);
    const auto* list = initial ? static_cast<const uint32_t*>(ArenaPointer(initial)) : nullptr;
    const uint32_t listed = list ? list[0] : 0;
    if (Kind(spec) == kKindDynArray) {
        auto* array = new ScriptDynArrayImpl(element);
        // The container is put in its slot before it is filled, so it can already be reached from
        // there while its elements create further objects.
        StoreContainer(address, array);
        if (listed) array->Reserve(listed);
        // Indices may leave gaps, which SetAt fills with defaults. For integers the words 2, 0, 5,
        // 3, 9 mean two pairs, index 0 = 5 and index 3 = 9, and give the array 5, 0, 0, 9.
        for (uint32_t i = 0; i < listed; ++i) array->SetAt(list[1 + 2 * i], list[2 + 2 * i]);
        return;
    }
    auto* map = new ScriptMapImpl(element);
    StoreContainer(address, map);
    for (uint32_t i = 0; i < listed; ++i)
        map->InsertWithInitialValue(static_cast<const char*>(ArenaPointer(list[1 + 2 * i])), list[2 + 2 * i]);
}

}  // namespace

ScriptType* ScriptSpecType(const ScriptTypeSpec& spec) {
    if (spec.target.IsNull()) return nullptr;
    // With the holder bit set the target is the address of a reference to the type, not the type
    // itself, so one more load is needed. The result can be null when the holder is empty.
    if (spec.kindWord & kKindHolderBit) {
        const auto* holder = static_cast<const Ref32<ScriptType>*>(spec.target.Get());
        return holder->Get();
    }
    return static_cast<ScriptType*>(spec.target.Get());
}

uint32_t ScriptValueSize(const ScriptTypeSpec& spec) {
    switch (Kind(spec)) {
        case kKindNone: return 0;
        case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15: return 1;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            // Elements lie directly after each other with no padding added here, so the loops
            // below step by the bare element size. Three one-byte elements take 3 bytes.
            return element ? ScriptValueSize(*element) * KindArrayCount(spec.kindWord) : 0;
        }
        case kKindNativeValue: {
            NativeScriptType* native = NativeOf(spec);
            return native ? native->GetValueSize() : 0;
        }
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            // The size comes from the description and is not summed from the members, so it can
            // include padding.
            return desc ? desc->size : 0;
        }
        // Numbers, strings, containers, objects and counted references all take one 32-bit word in
        // place.
        default: return 4;
    }
}

uint32_t ScriptValueAlignment(const ScriptTypeSpec& spec) {
    switch (Kind(spec)) {
        case kKindNone: case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15: return 1;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            return element ? ScriptValueAlignment(*element) : 1;
        }
        case kKindNativeValue: {
            // Native values keep 32-bit layouts and copy wider values bytewise,
            // so no access needs more than 4 whatever the type declares.
            NativeScriptType* native = NativeOf(spec);
            const uint32_t declared = native ? native->GetValueAlignment() : 1;
            // Rounds down to 1, 2 or 4: a declared 8 gives 4, 3 gives 2, and 0 gives 1.
            return declared >= 4 ? 4 : declared >= 2 ? 2 : 1;
        }
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            if (!desc) return 1;
            uint32_t alignment = 1;
            const ScriptMemberDesc* members = desc->members.Get();
            // The strictest member decides. Members of size 0 are passed over, since a fixed array
            // of no integers would otherwise raise the alignment to 4 while storing nothing.
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                if (ScriptValueSize(members[i].type) != 0)
                    alignment = std::max(alignment, ScriptValueAlignment(members[i].type));
            return alignment;
        }
        default: return 4;
    }
}

// An initial word of 0 means no compiled value: numbers become 0, containers are created empty and
// object slots become null. Structure members still take the initial words of their own
// descriptions.
void ConstructDefaultValue(const ScriptTypeSpec& spec, uint8_t* address) { InitialiseValue(spec, address, 0); }

// Merges the members' own initial words with a list of overrides in one pass. The pairs must be in
// ascending member index, because a pair is looked at only once the one before it has matched.
// With three members and the words 1, 2, 7, members 0 and 1 keep their own initial word and member
// 2 gets 7.
void InitialiseStructure(const ScriptStructDesc& desc, uint8_t* address, uint32_t initialList) {
    const ScriptMemberDesc* members = desc.members.Get();
    const uint32_t count = CountedLength(desc.members);
    const uint32_t* list = initialList ? static_cast<const uint32_t*>(ArenaPointer(initialList)) : nullptr;
    const uint32_t listed = list ? list[0] : 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ScriptMemberDesc& m = members[i];
        uint32_t word = m.initial;
        if (next < listed && list[1 + 2 * next] == i) {
            word = list[2 + 2 * next];
            ++next;
        }
        InitialiseValue(m.type, address + m.offset, word);
    }
}

// What the initial word means depends on the kind: the value itself for bytes and 4-byte numbers,
// an arena address for strings, lists, native initial data and object types. Whatever was at the
// address is overwritten without release, so a live value must go through ReleaseValue first.
void InitialiseValue(const ScriptTypeSpec& spec, uint8_t* address, uint32_t initial) {
    switch (Kind(spec)) {
        case kKindNone: return;
        case kKindBool: case kKindByte5: case kKindByte9: case kKindByte15:
            *address = static_cast<uint8_t>(initial);
            return;
        case kKindInt: case kKindFloat: case kKindWord14:
            // The bits are copied unchanged, so a float's word holds its encoding: 0x3F800000
            // becomes 1.0.
            std::memcpy(address, &initial, 4);
            return;
        case kKindString: {
            const auto* text = static_cast<const char*>(ArenaPointer(initial));
            // The value owns its own copy of the compiled text, which lets ReleaseValue free it
            // without touching the image.
            Slot(address) = ScriptStringCopy(text);
            return;
        }
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            if (!element) return;
            const uint32_t size = ScriptValueSize(*element);
            const uint32_t count = KindArrayCount(spec.kindWord);
            const uint32_t* list = initial ? static_cast<const uint32_t*>(ArenaPointer(initial)) : nullptr;
            const uint32_t listed = list ? list[0] : 0;
            uint32_t next = 0;
            // Every element is constructed, listed or not. As in InitialiseStructure the pairs
            // must ascend by index, and elements without a pair are initialised with 0.
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t word = 0;
                if (next < listed && list[1 + 2 * next] == i) {
                    word = list[2 + 2 * next];
                    ++next;
                }
                InitialiseValue(*element, address + i * size, word);
            }
            return;
        }
        case kKindDynArray: case kKindMap:
            InitialiseContainer(spec, address, initial);
            return;
        case kKindNativeValue:
            if (NativeScriptType* native = NativeOf(spec)) native->ConstructValue(address, ArenaPointer(initial));
            return;
        case kKindObject: {
            auto& slot = *reinterpret_cast<Ref32<GCObject>*>(address);
            // Nulling the slot first means that each early return below leaves a valid empty
            // reference behind.
            slot = nullptr;
            if (initial == 0) return;
            auto* type = static_cast<ScriptType*>(ArenaPointer(initial));
            // An object is created only for a type that is live, linked and backed by a native
            // type; otherwise the slot stays null.
            if (!ScriptType::IsLiveType(type) || !type->IsLinked() || !type->GetNativeType()) return;
            ScriptObject* object = type->GetNativeType()->CreateObject(type);
            if (!object) return;
            // The reference is stored before StartObject, so the slot already holds the object
            // while its start code runs.
            StoreReference(&slot, static_cast<GCObject*>(object));
            object->StartObject();
            return;
        }
        case kKindStruct:
            if (const ScriptStructDesc* desc = StructOf(spec)) InitialiseStructure(*desc, address, initial);
            return;
        case kKindDtpRef: {
            auto* ref = new ScriptDtpStructRef();
            // This count belongs to the slot and is given back by the Release in ReleaseValue.
            ref->AddRef();
            Slot(address) = ref;
            return;
        }
        default: return;
    }
}

// Builds a new value from an existing one and does not release what the target held. Strings,
// containers and structures are duplicated, while objects and counted references are shared with
// the source. A null source gives the default value.
void CopyConstructValue(const ScriptTypeSpec& spec, uint8_t* address, const uint8_t* source) {
    if (!source) {
        ConstructDefaultValue(spec, address);
        return;
    }
    switch (Kind(spec)) {
        case kKindString:
            Slot(address) = ScriptStringCopy(static_cast<const char*>(Slot(const_cast<uint8_t*>(source)).Get()));
            return;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            if (!element) return;
            const uint32_t size = ScriptValueSize(*element);
            for (uint32_t i = 0; i < KindArrayCount(spec.kindWord); ++i)
                CopyConstructValue(*element, address + i * size, source + i * size);
            return;
        }
        case kKindDynArray: {
            GCObject* from = reinterpret_cast<const Ref32<GCObject>*>(source)->Get();
            // The cast gives null for an empty slot as well as for another kind of object. Both
            // cases get a new empty container of the spec's element type, so the copy's slot is
            // filled either way.
            if (auto* array = dynamic_cast<ScriptDynArrayImpl*>(from))
                StoreContainer(address, new ScriptDynArrayImpl(*array));
            else
                StoreContainer(address, new ScriptDynArrayImpl(ContainerElement(spec)));
            return;
        }
        case kKindMap: {
            GCObject* from = reinterpret_cast<const Ref32<GCObject>*>(source)->Get();
            if (auto* map = dynamic_cast<ScriptMapImpl*>(from))
                StoreContainer(address, new ScriptMapImpl(*map));
            else
                StoreContainer(address, new ScriptMapImpl(ContainerElement(spec)));
            return;
        }
        case kKindNativeValue:
            if (NativeScriptType* native = NativeOf(spec)) {
                // CopyValue is given a constructed target, so the value is default-constructed
                // before the source is copied over it.
                native->ConstructValue(address, nullptr);
                native->CopyValue(address, source);
            }
            return;
        case kKindObject:
            // Copies the reference, not the object: afterwards both slots name the same object and
            // changes made through one show through the other.
            StoreReference(reinterpret_cast<Ref32<GCObject>*>(address),
                           reinterpret_cast<const Ref32<GCObject>*>(source)->Get());
            return;
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            if (!desc) return;
            const ScriptMemberDesc* members = desc->members.Get();
            // Members are copied one at a time because a plain byte copy would leave two strings
            // owning one block and counted references without their extra count.
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                CopyConstructValue(members[i].type, address + members[i].offset, source + members[i].offset);
            return;
        }
        case kKindDtpRef: {
            auto* ref = static_cast<ScriptDtpStructRef*>(Slot(const_cast<uint8_t*>(source)).Get());
            // The copy shares the structure, so it takes a count of its own to match its later
            // Release.
            if (ref) ref->AddRef();
            Slot(address) = ref;
            return;
        }
        default:
            std::memcpy(address, source, ScriptValueSize(spec));
            return;
    }
}

// Tells callers whether ReleaseValue has work to do, so whole arrays and structures can be
// skipped. Containers and objects answer false because the collector owns them. A structure
// answers from its flag without looking at its members, so the flag must be set when a member,
// however deeply nested, needs release.
bool ScriptValueNeedsRelease(const ScriptTypeSpec& spec) {
    switch (Kind(spec)) {
        case kKindString: case kKindNativeValue: case kKindDtpRef: return true;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            return element && ScriptValueNeedsRelease(*element);
        }
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            return desc && (desc->flags & kStructNeedsRelease);
        }
        default: return false;
    }
}

void ReleaseValue(const ScriptTypeSpec& spec, uint8_t* address) {
    switch (Kind(spec)) {
        case kKindString:
            ScriptStringFree(static_cast<char*>(Slot(address).Get()));
            // The slot is cleared after the free, so releasing the same string again does nothing.
            Slot(address) = nullptr;
            return;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            if (!element || !ScriptValueNeedsRelease(*element)) return;
            const uint32_t size = ScriptValueSize(*element);
            for (uint32_t i = 0; i < KindArrayCount(spec.kindWord); ++i) ReleaseValue(*element, address + i * size);
            return;
        }
        case kKindNativeValue:
            if (NativeScriptType* native = NativeOf(spec)) native->DestructValue(address);
            return;
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            if (!desc || !(desc->flags & kStructNeedsRelease)) return;
            const ScriptMemberDesc* members = desc->members.Get();
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                if (ScriptValueNeedsRelease(members[i].type)) ReleaseValue(members[i].type, address + members[i].offset);
            return;
        }
        case kKindDtpRef:
            // Gives back the count taken when the value was initialised or copied; other holders
            // keep the structure alive.
            if (auto* ref = static_cast<ScriptDtpStructRef*>(Slot(address).Get())) ref->Release();
            Slot(address) = nullptr;
            return;
        default: return;
    }
}

// Reports the collected objects a value refers to. It shades just the direct reference; what a
// container holds is left to that container's own Trace.
void TraceValue(const ScriptTypeSpec& spec, uint8_t* address) {
    switch (Kind(spec)) {
        case kKindDynArray: case kKindMap: case kKindObject:
            ShadeGCObject(reinterpret_cast<Ref32<GCObject>*>(address)->Get());
            return;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            if (!element) return;
            // The element kind is tested once for the whole array, so an array of 1000 floats
            // costs one test instead of 1000 calls. Nested arrays and structures pass the test
            // because references may lie deeper in them.
            const uint32_t k = Kind(*element);
            if (k != kKindDynArray && k != kKindMap && k != kKindObject && k != kKindFixedArray && k != kKindStruct)
                return;
            const uint32_t size = ScriptValueSize(*element);
            for (uint32_t i = 0; i < KindArrayCount(spec.kindWord); ++i) TraceValue(*element, address + i * size);
            return;
        }
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            // The flag has to cover nested members too: when it is clear, no member is visited and
            // their references would not be shaded.
            if (!desc || !(desc->flags & kStructHasReferences)) return;
            const ScriptMemberDesc* members = desc->members.Get();
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                TraceValue(members[i].type, address + members[i].offset);
            return;
        }
        default: return;
    }
}

// Searches a constructed value for native values that ask for a start call and gives each one the
// owner. Object references are not followed; InitialiseValue starts the objects it creates.
void StartNestedValues(const ScriptTypeSpec& spec, uint8_t* address, ScriptObject* owner) {
    switch (Kind(spec)) {
        case kKindNativeValue:
            if (NativeScriptType* native = NativeOf(spec))
                if (native->HasStartFlag()) native->StartMember(address, owner, nullptr);
            return;
        case kKindFixedArray: {
            const ScriptTypeSpec* element = ElementSpec(spec);
            if (!element) return;
            const uint32_t size = ScriptValueSize(*element);
            for (uint32_t i = 0; i < KindArrayCount(spec.kindWord); ++i)
                StartNestedValues(*element, address + i * size, owner);
            return;
        }
        case kKindStruct: {
            const ScriptStructDesc* desc = StructOf(spec);
            if (!desc) return;
            const ScriptMemberDesc* members = desc->members.Get();
            for (uint32_t i = 0; i < CountedLength(desc->members); ++i)
                StartNestedValues(members[i].type, address + members[i].offset, owner);
            return;
        }
        case kKindDynArray: {
            auto* array = dynamic_cast<ScriptDynArrayImpl*>(reinterpret_cast<Ref32<GCObject>*>(address)->Get());
            if (!array) return;
            // Count and element address are read anew on each pass, so elements appended by a
            // start call are reached as well.
            for (uint32_t i = 0; i < array->GetCount(); ++i)
                StartNestedValues(array->GetElementType(), array->At(i), owner);
            return;
        }
        case kKindMap: {
            auto* map = dynamic_cast<ScriptMapImpl*>(reinterpret_cast<Ref32<GCObject>*>(address)->Get());
            if (!map) return;
            // Rising indices suit ValueAt, which moves the map's own cursor; the walk therefore
            // changes the map's cursor position though not its entries.
            for (uint32_t i = 0; i < map->GetCount(); ++i)
                StartNestedValues(map->GetValueType(), map->ValueAt(static_cast<int32_t>(i)), owner);
            return;
        }
        default: return;
    }
}

}  // namespace qel
