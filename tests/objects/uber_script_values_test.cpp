// The uber object's script values and the natives that take them: commands
// and queries act only for the script that started them, section instances
// and script objects are handed out through the section index, and a
// trigger reaches the script's uber-object event function.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "uber_fixture.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "script/native_args.h"
#include "script/native_script_type.h"
#include "script/script_type.h"

namespace {

using namespace ubertest;

// Only the memory goes back to the allocator and no destructor runs, so InArena suits plain data
// types whose destructor has nothing to do.
struct Free {
    void operator()(void* p) const { qel::GetDefaultAllocator()->Free(p); }
};
// The natives name memory by 32-bit arena offsets, so values they reach that way are allocated
// here and not on the stack. T{} gives the fields their initial values, and the returned pointer
// owns the block: an offset taken from it holds only while that pointer lives.
template <typename T>
std::unique_ptr<T, Free> InArena() {
    void* p = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
    return std::unique_ptr<T, Free>(new (p) T{});
}
uint32_t Word(const void* p) { return qel::ArenaOffsetOf(p); }

// Only the name, class name and size vary between the rows the tests need. The caller owns the
// result, which is empty when the factory does not know className.
std::unique_ptr<qel::NativeScriptType> ValueType(const char* name, const char* className, uint32_t size) {
    const qel::NativeTypeRow row{"game/script/game/game", name, className, size, 4, 1, false};
    return std::unique_ptr<qel::NativeScriptType>(qel::UBEROBJECT_CreateValueType(row));
}

class UberScriptValuesTest : public UberObjectTest {
protected:
    // One update runs before the composite is handed out, so its sections have entered their
    // initial state when a test looks at them.
    UberObjectComposite& Born(const Uber& uber) {
        UberObjectComposite& c = CompositeOf(Place(uber));
        UpdateAll(c);
        return c;
    }
    // A command or query value of the script data as the value types leave
    // it once started by a member of `owner`.
    struct Value {
        // Kept in the same block as the words, so the offset in words[0] stays valid as long as
        // the value itself.
        qel::UberScriptDescriptor descriptor{};
        // A command uses two words, {descriptor, type}, and a query three, {descriptor, id, type}.
        uint32_t words[3] = {};
    };
    // typeWord is the index of the word that holds the script type: 1 for a command, 2 for a
    // query. A null owner stands for a value that no script object started.
    static std::unique_ptr<Value, Free> Started(int32_t objectId, int32_t number, const qel::ScriptObject* owner,
                                                int32_t typeWord) {
        auto v = InArena<Value>();
        // The descriptor keeps the object id in 16 bits, so a larger id would lose its upper bits
        // here.
        v->descriptor.objectId = static_cast<uint16_t>(objectId);
        v->descriptor.number = number;
        v->words[0] = Word(&v->descriptor);
        v->words[typeWord] = qel::UBEROBJECT_TypeWord(owner != nullptr ? owner->GetType() : nullptr);
        return v;
    }
};

// Empty values take the documented defaults; a source outside the loaded
// script images gives no descriptor; starting a member remembers the
// script type of its owner, and a section id reads its second word.
TEST_F(UberScriptValuesTest, ValuesConstructAndStartAsTheirTypeSays) {
    Instance* owner = Place(Uber{});
    qel::ScriptObject* script = owner->scriptObject;
    ASSERT_NE(script, nullptr);
    const uint32_t own = qel::UBEROBJECT_TypeWord(script->GetType());
    // A constructed value has type 0, so the later checks against own would prove nothing if own
    // were 0 too.
    EXPECT_NE(own, 0u);

    // The sizes are whole words: 8 bytes for {descriptor, type}, 12 for {descriptor, id, type} and
    // 4 for a lone index.
    auto command = ValueType("uberobjectcommand", "NtUberObjectCommand", 8);
    auto event = ValueType("uberobjectevent", "NtUberObjectEvent", 12);
    auto query = ValueType("uberobjectquery", "NtUberObjectQuery", 12);
    auto section = ValueType("uberobjectsectionid", "NtUberObjectSectionID", 4);
    ASSERT_TRUE(command && event && query && section);
    EXPECT_EQ(qel::UBEROBJECT_CreateValueType({"p", "n", "NtSomethingElse", 4, 4, 0, false}), nullptr);

    auto c = InArena<qel::NtUberObjectCommand>();
    *c = {7, 9};
    // The 7 and 9 stored before must be overwritten: null initial data means defaults, not "leave
    // as it is".
    command->ConstructValue(c.get(), nullptr);
    EXPECT_EQ(c->descriptor, 0u);
    EXPECT_EQ(c->type, 0u);
    command->StartMember(c.get(), script, nullptr);
    EXPECT_EQ(c->type, own);

    // Events and queries share the layout {descriptor, id, type}, so one struct serves to check
    // both types.
    for (qel::NativeScriptType* type : {event.get(), query.get()}) {
        auto e = InArena<qel::NtUberObjectEvent>();
        *e = {7, 8, 9};
        type->ConstructValue(e.get(), nullptr);
        EXPECT_EQ(e->descriptor, 0u);
        EXPECT_EQ(e->id, -1);
        EXPECT_EQ(e->type, 0u);
        // These words look like a proper value, a real arena offset and id 5, but lie on the
        // stack. Were they read, the id would become 5 and not -1.
        const uint32_t outside[3] = {Word(e.get()), 5, 6};
        type->ConstructValue(e.get(), outside);
        EXPECT_EQ(e->descriptor, 0u) << "initial data outside every image is not read";
        EXPECT_EQ(e->id, -1);
        const uint8_t* image = Type(kTestUberScript)->GetImageBytes();
        uint32_t second = 0;
        // Copied as bytes, since the image is a byte array; offset 4 is the second 32-bit word.
        std::memcpy(&second, image + 4, 4);
        type->ConstructValue(e.get(), image);
        EXPECT_EQ(e->id, static_cast<int32_t>(second)) << "the id is the second word";
        type->StartMember(e.get(), script, nullptr);
        EXPECT_EQ(e->type, own);
    }

    // A loaded image as initial data: its second word is the section index.
    const uint8_t* image = Type(kTestUberScript)->GetImageBytes();
    uint32_t second = 0;
    std::memcpy(&second, image + 4, 4);
    auto s = InArena<qel::NtUberObjectSectionID>();
    section->ConstructValue(s.get(), image);
    EXPECT_EQ(s->index, static_cast<int32_t>(second));
    // Built over the index just read from the image, so the default must really be written. An
    // empty section id is 0, unlike the -1 of an empty event or query.
    section->ConstructValue(s.get(), nullptr);
    EXPECT_EQ(s->index, 0);
}

// Equals compares the id, and with a script object given, also that the
// value was started by a type of that object's chain.
TEST_F(UberScriptValuesTest, EventsEqualTheirIdWithinTheirScriptsChain) {
    Instance* owner = Place(Uber{});
    // This script is of another type than the owner's, which gives the cases below a chain that
    // lacks the owner's type.
    Instance* other = Place(Uber{}, kTestPlainScript, "test_plain");
    ASSERT_NE(other, nullptr);
    const qel::ScriptObject* mine = owner->scriptObject;
    const qel::ScriptObject* theirs = other->scriptObject;
    ASSERT_NE(theirs, nullptr);
    // The type word of the class itself, not of the script placed on the owner: a value started by
    // a base type must match as well.
    const uint32_t base = qel::UBEROBJECT_TypeWord(Type(kTestUberClass));
    auto answer = InArena<uint32_t>();
    // Each value is {descriptor, id, type}. Without a chain the id must match and the type must
    // not be 0: {0, 4, 0} asked for id 4 is still unequal. With a chain, the type must also be
    // found in it.
    const struct {
        const char* name;
        qel::NtUberObjectEvent value;
        const qel::ScriptObject* chain;
        int32_t id;
        bool equal;
    } cases[] = {
        {"same id, no chain", {0, 4, qel::UBEROBJECT_TypeWord(mine->GetType())}, nullptr, 4, true},
        {"other id", {0, 4, qel::UBEROBJECT_TypeWord(mine->GetType())}, nullptr, 5, false},
        {"never started", {0, 4, 0}, nullptr, 4, false},
        {"its own chain", {0, 4, qel::UBEROBJECT_TypeWord(mine->GetType())}, mine, 4, true},
        {"a base type of the chain", {0, 4, base}, mine, 4, true},
        {"another object's chain", {0, 4, qel::UBEROBJECT_TypeWord(mine->GetType())}, theirs, 4, false},
    };
    for (const auto& k : cases) {
        *answer = 2;
        qel::NtUberObjectEvent_Equals(&k.value, k.chain, k.id, qel::Ref32<void>::FromOffset(Word(answer.get())));
        // The answer was preset to 2, which is neither result, so a native that wrote nothing
        // would fail here. Only the low byte is compared.
        EXPECT_EQ(*answer & 0xFF, k.equal ? 1u : 0u) << k.name;
    }
}

// A query or command started by another object's script is refused with
// the mismatch line, even when its descriptor names this object.
TEST_F(UberScriptValuesTest, ValuesStartedByAnotherScriptAreRefused) {
    Uber uber;
    // A time of 100 is not reached in the single update of Born, so the section stays in state 0
    // until a command moves it.
    uber.sections = {UberToggling(100.0f)};
    // The predicate asks whether section 0 is in state 0, which is true here. A query that answers
    // 0 was therefore refused and not merely false.
    uber.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 0}}};
    uber.commandRows = {{UberCommand{0, 1, 1}}};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    Instance* other = Place(Uber{}, kTestPlainScript, "test_plain");
    // All the values below carry this object's own id, so that the starter's type is the only
    // thing that differs between them.
    const int32_t own = c.owner->object->objectId;
    auto answer = InArena<uint32_t>();
    // The first entry spells out std::pair because the element type of the list is deduced from
    // it; the bare braces after it are converted to that type.
    for (const auto& [starter, holds] : {std::pair{script, true}, {other->scriptObject, false}, {nullptr, false}}) {
        auto query = Started(own, 0, starter, 2);
        // The native receives the value by reference: its one argument is the arena offset of the
        // three words.
        uint32_t args[] = {Word(query->words)};
        *answer = 2;
        scripttest::CapturedLog().clear();
        qel::NsUberObjectBase_TestQuery(script, 1, args, qel::Ref32<void>::FromOffset(Word(answer.get())));
        EXPECT_EQ(*answer & 0xFF, holds ? 1u : 0u);
        // The log is cleared on each pass, so a line from the refusal before cannot satisfy this
        // check.
        if (!holds) {
            EXPECT_TRUE(Logged("uber object query: object mismatch"));
        }
    }
    // The refused command has to come first: once the section's own command has put it in state 1,
    // a state of 0 could no longer show the refusal.
    auto foreign = Started(own, 0, other->scriptObject, 1);
    uint32_t foreignArgs[] = {Word(foreign->words)};
    qel::NsUberObjectBase_RunCommand(script, 1, foreignArgs, {});
    EXPECT_EQ(c.GetSection(0)->state, 0);
    auto mine = Started(own, 0, script, 1);
    uint32_t mineArgs[] = {Word(mine->words)};
    qel::NsUberObjectBase_RunCommand(script, 1, mineArgs, {});
    EXPECT_EQ(c.GetSection(0)->state, 1);
}

// A registered native is a plain function with no test object to write to, so its calls are noted
// in a global that the test clears first.
std::vector<uint32_t> g_converted;
// The fixed answer 77 differs from the preset 5 and from a null, which shows that the converter's
// result is what reaches the caller.
void Convert(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void> result) {
    g_converted.push_back(qel::ArgWord(argc, args, 0));
    qel::ResultI(result, 77);
}

// The section's instance goes through the converter the call names, or as
// it is without one; a section that is missing answers null.
TEST_F(UberScriptValuesTest, SectionInstancesGoThroughTheCallersConverter) {
    Uber uber;
    // Two sections have the indices 0 and 1, so 2 lies just past the end and -1 before the start.
    uber.sections = {UberOneState(), UberOneState()};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    auto slot = InArena<uint32_t>();
    const auto result = qel::Ref32<void>::FromOffset(Word(slot.get()));
    // Natives are named by number in a call's arguments; a 0 in the same place means no converter.
    const uint32_t converter = qel::RegisterNativeFunction(Convert);
    g_converted.clear();
    for (const auto& [section, expected] : {std::pair{1, Word(c.GetSectionInstance(1))}, {2, 0u}, {-1, 0u}}) {
        uint32_t plain[] = {static_cast<uint32_t>(section), 0};
        *slot = 5;
        qel::NsUberObjectBase_GetSectionInstance(script, 2, plain, result);
        EXPECT_EQ(*slot, expected) << section;
        uint32_t converted[] = {static_cast<uint32_t>(section), converter};
        qel::NsUberObjectBase_GetSectionInstance(script, 2, converted, result);
        // The converter also runs for a missing section, with 0 as its argument, so all three
        // indices give 77.
        EXPECT_EQ(*slot, 77u);
    }
    // One entry for each call that named the converter, in order. The calls without one add
    // nothing.
    EXPECT_EQ(g_converted, (std::vector<uint32_t>{Word(c.GetSectionInstance(1)), 0, 0}));
}

// A section's own script object is made once, bound to the section, held
// until the section goes; a missing section answers null.
TEST_F(UberScriptValuesTest, ASectionsScriptObjectIsMadeOnceAndBoundToIt) {
    // The section's own object is made with this script type, as the type check below confirms.
    // The id is global, so it is set back to 0 at the end.
    INSTANCE_SetDefaultScriptId(kTestPlainScript);
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    UberObjectComposite& c = Born(uber);
    qel::ScriptObject* script = c.owner->scriptObject;
    auto slot = InArena<uint32_t>();
    const auto result = qel::Ref32<void>::FromOffset(Word(slot.get()));
    uint32_t args[] = {1};
    qel::NsUberObjectBase_GetSectionScriptObject(script, 1, args, result);
    const uint32_t first = *slot;
    ASSERT_NE(first, 0u);
    auto* object = static_cast<qel::ScriptObject*>(qel::ArenaPointer(first));
    EXPECT_NE(object, script) << "not the composite's";
    EXPECT_EQ(INSTANCE_GetScriptInstance(object), c.GetSectionInstance(1));
    EXPECT_EQ(object->GetType(), Type(kTestPlainScript));
    *slot = 0;
    // The slot was zeroed after the first call, so the old offset can only come back if this call
    // writes it.
    qel::NsUberObjectBase_GetSectionScriptObject(script, 1, args, result);
    EXPECT_EQ(*slot, first) << "the same object again";
    uint32_t missing[] = {4};
    qel::NsUberObjectBase_GetSectionScriptObject(script, 1, missing, result);
    EXPECT_EQ(*slot, 0u);
    // The section lets go of its object when it is destroyed. This root keeps the object alive, so
    // that its binding can still be asked for afterwards.
    qel::GCRoot keep(object);
    INSTANCE_Kill(c.GetSectionInstance(1));
    // The kill alone is not enough for the check: the binding is looked at once the killed
    // instances have been destroyed.
    INSTANCE_DestroyKilled();
    EXPECT_EQ(INSTANCE_GetScriptInstance(object), nullptr) << "unbound when its section went";
    INSTANCE_SetDefaultScriptId(0);
}

std::vector<std::vector<uint32_t>> g_heard;
void HeardEvent(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    std::vector<uint32_t> words;
    const auto* record = qel::ArgRef<const uint32_t>(argc, args, 0);
    // A call with another argument count or a null record is stored as an empty list: it still
    // counts as a call but fails the comparison of words.
    if (argc == 1 && record != nullptr) words.assign(record, record + 3);
    g_heard.push_back(words);
}

// The class binding caches its function table and the slot of the event
// function; a composite's trigger calls that slot's function of its script
// with one record {event value, trigger, the script's type}.
class UberEventFunctionTest : public UberObjectTest {
protected:
    void SetUp() override {
        // Registered ahead of Load, so that the native class is already known when the type
        // uberobjectbase is loaded.
        qel::UBEROBJECT_RegisterNativeClass();
        // The physical fixture's SetUp is called directly, because this class builds and loads its
        // own script types below, with an event function in the slot.
        PhysicalBirthTestOn::SetUp();
        ScriptTypeBuilder script(kTestUberScript, 5, 1);
        script.Name("testuber").PackagePath("test/script/test/test").Base(kTestUberClass).Dependency(kTestUberClass);
        script.States({0}).DataSize(4);
        script.Slot(qel::kUberObjectEventSlot,
                    {static_cast<int32_t>(script.Function(datagen::NativeFunctionSpec(16, qel::kUberObjectEventSlot)))});
        // The order follows the inheritance: the instance class, then the uber class based on it,
        // then the script based on that.
        Load({Build(NativeGameClass(kTestInstanceClass, 1, "instance", 0, 46)),
              Build(NativeGameClass(kTestUberClass, 2, "uberobjectbase", kTestInstanceClass, 200)), Build(script)});
        // Entry 0 is the function the slot above refers to. Its native can only be set after Load,
        // since the image is reached through the loaded type.
        Type(kTestUberScript)->GetImage()->functions.Get()[0].nativeFunction = qel::RegisterNativeFunction(HeardEvent);
        g_heard.clear();
        gGT.frameTime = 30.0f;
        gGT.stateFlags = 0;
    }
};

TEST_F(UberEventFunctionTest, ATriggerCallsTheScriptsEventFunction) {
    auto* native = dynamic_cast<qel::NsUberObjectBaseType*>(Type(kTestUberClass)->GetNativeType());
    ASSERT_NE(native, nullptr);
    const qel::ScriptFunctionEntry* table = Type(kTestUberClass)->GetImage()->functions.Get();
    // Addresses are compared, so the cache must point into the class's own table and not at
    // copies. Indices 0 to 13 are held and 14 gives null.
    EXPECT_EQ(native->CachedFunction(0), &table[0]);
    EXPECT_EQ(native->CachedFunction(13), &table[13]);
    EXPECT_EQ(native->CachedFunction(14), nullptr) << "the first entry and the 13 after it";
    EXPECT_EQ(qel::NsUberObjectBaseType::Events().Get(qel::kUberObjectEventSlot), 199);

    Instance* owner = Place(Uber{});
    qel::ScriptObject* script = owner->scriptObject;
    ASSERT_NE(script, nullptr);
    qel::UBEROBJECT_RaiseEventFunction(script, 12, 3);
    ASSERT_EQ(g_heard.size(), 1u);
    // Raising 12 with trigger 3 arrives as one record, {12, 3, type word}. The third word is the
    // type of the script called, not something the caller passes.
    EXPECT_EQ(g_heard[0], (std::vector<uint32_t>{12, 3, qel::UBEROBJECT_TypeWord(script->GetType())}));
    qel::UBEROBJECT_RaiseEventFunction(nullptr, 12, 3);
    EXPECT_EQ(g_heard.size(), 1u) << "no script, no call";
}

}  // namespace
