// Sticky values shared by owner and id, kept in the saved sticky lists and
// reported to their listener; game values, difficulty and symbols.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "physics/instance_multibody.h"
#include "instance/model/joint_feedback.h"
#include "instance/values/limit_natives.h"
#include "script/core_base.h"
#include "script/game_values.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/sticky_values.h"
#include "script/sticky_variables.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using qel::NtSticky;
using qel::ScriptObject;

// kOwnerId and kPlainId are built into package 7, the others in package 2, which is why the
// owner's sticky key later comes out as 7 << 16 | 1.
constexpr uint32_t kGameId = 3000, kStickyIntId = 3001, kStickyBoolId = 3002, kOwnerId = 3010, kPlainId = 3011,
                   kLevelInfoId = 3003, kGlobalsRefId = 3004, kLimitId = 3005;
constexpr const char* kGamePath = "game/script/game/game";
// Owner data: event count at 4, last value at 8, a sticky int at 12.
constexpr uint32_t kCountAt = 4, kLastAt = 8, kStickyAt = 12;

// Builds a value type with five natives of one signature. The tests pick natives by row number, so
// the count and order of rows matter more than their declared parameters. The level info and
// globals types reuse this shape although they hold no sticky.
ScriptTypeBuilder StickyType(uint32_t id, uint16_t scriptId, const char* name) {
    ScriptTypeBuilder b(id, 2, scriptId);
    b.Name(name).PackagePath(kGamePath).ValueType().States({0}).DataSize(28);
    for (uint32_t r = 0; r < 5; ++r) b.Function(NativeRow({qel::kKindInt}, qel::kKindInt));
    return b;
}

// "limit": natives 0-6 (a flag; two floats twice; an unused word, two floats
// and an int twice; an int twice).
ScriptTypeBuilder LimitType() {
    // The position of each parameter list is the row that CallValueNative is given: 0 enables, 1
    // and 2 set the range, 3 and 4 add a request, 5 and 6 remove requests by tag. Inserting a row
    // in the middle would shift every later call.
    ScriptTypeBuilder b(kLimitId, 2, 44);
    b.Name("limit").PackagePath(kGamePath).ValueType().States({0}).DataSize(12);
    const uint32_t i = qel::kKindInt, f = qel::kKindFloat, flag = qel::kKindBool;
    const std::vector<std::vector<uint32_t>> rows = {{flag}, {f, f}, {f, f}, {i, f, f, i}, {i, f, f, i}, {i}, {i}};
    for (const auto& params : rows) b.Function(NativeRow(params));
    return b;
}

// What the event 14 handler does besides counting.
enum class OnChange { Count, Unbind, SetAgain };
// A global because the handler is a plain function and gets nothing from the test but its
// arguments. SetUp puts it back to Count so that one test's choice does not reach the next.
OnChange g_onChange = OnChange::Count;

// Copies a four-byte word out of the object's raw data. The offset must leave four bytes inside
// the data size, which is 40 for the owner.
int32_t Word(ScriptObject* o, uint32_t at) {
    int32_t v;
    std::memcpy(&v, o->GetData() + at, 4);
    return v;
}
// Zeroes the whole record first, so the value starts unbound. It gets its index from Bind, or from
// the first Get or Set made through it.
NtSticky Sticky(int32_t key, uint16_t id, uint8_t kind) {
    NtSticky v{};
    v.key = key;
    v.id = id;
    v.kind = kind;
    return v;
}
// Points into the object's own data, so the pointer must not be used after the object has been
// collected. Copy the record if it has to outlive the object.
NtSticky* StickyOf(ScriptObject* o) { return reinterpret_cast<NtSticky*>(o->GetData() + kStickyAt); }

// Runs with the listening object as self, whoever made the change. Argument 0 refers to a
// temporary sticky and argument 1 is the new value.
void OnIntChanged(ScriptObject* self, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    // Counted before the unbind or the nested Set below, so an event heard while this one is still
    // running would show up as an extra count.
    const int32_t count = Word(self, kCountAt) + 1;
    std::memcpy(self->GetData() + kCountAt, &count, 4);
    const int32_t value = qel::ArgI(argc, args, 1);
    std::memcpy(self->GetData() + kLastAt, &value, 4);
    // The temporary names the entry that changed.
    const auto* temp = qel::ArgRef<NtSticky>(argc, args, 0);
    // The temporary must carry the id of the owner's own sticky and be unbound; it names the entry
    // without being its listener.
    EXPECT_TRUE(temp && temp->id == StickyOf(self)->id && !temp->bound);
    if (g_onChange == OnChange::Unbind) qel::Stickies::Unbind(StickyOf(self));
    // This would recurse without end if the listener were still attached during its own event.
    if (g_onChange == OnChange::SetAgain) qel::Stickies::Set(StickyOf(self), qel::kStickyInt, 99);
}

// Builds a small class tree for each test: a game base with the event rows, an owner that derives
// from it and holds one sticky int, and the value types whose natives are called directly. Started
// objects are held in m_roots until TearDown.
class StickyValues : public ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterLimitNatives();
        ScriptWorld::SetUp();
        // The sticky lists are global. Entries left by an earlier test would change the counts and
        // indexes that the tests compare with exact numbers.
        GetStickyVariables().Reset();
        g_onChange = OnChange::Count;
        // The game base's rows 13-15 describe the sticky change events.
        ScriptTypeBuilder game(kGameId, 2, 1);
        game.Name("gamebase").PackagePath(kGamePath).States({0, 1});
        for (uint32_t row = 0; row < 16; ++row) {
            ScriptFunctionSpec f = NativeRow({qel::kKindInt, qel::kKindInt});
            // Each row gets the slot of the same number, so row 14 is slot 14, the one the owner
            // overrides.
            f.slot = static_cast<uint16_t>(row);
            game.Function(f);
        }
        // The owner handles them with one native that counts (row 0).
        ScriptTypeBuilder owner(kOwnerId, 7, 1);
        owner.Name("owner").PackagePath("test/script/test/test").Base(kGameId).Dependency(kGameId);
        owner.Dependency(kStickyIntId).States({0, 1}).DataSize(40);
        owner.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), kCountAt, {}});
        owner.Member(ScriptMember{ScriptSpec::Kind(qel::kKindInt), kLastAt, {}});
        // The initial record gives the first word, 5, which becomes the sticky id. The key is not
        // part of the data; it is filled in from the owning script by the time the object has
        // started.
        owner.Member(ScriptMember{ScriptSpec::Native(kStickyIntId), kStickyAt,
                                  ScriptInitial::Record({ScriptInitial::Word(5)})});
        owner.NativeMember(kStickyIntId, kStickyAt);
        ScriptFunctionSpec handler = NativeRow({qel::kKindInt, qel::kKindInt});
        handler.slot = 14;
        // This is the owner's first function, so the row is 0. The native is later patched in at
        // functions[0], which must stay in step with this.
        const int32_t row = static_cast<int32_t>(owner.Function(handler));
        // The owner has two states and the slot names a row for each, so the same handler answers
        // in both.
        owner.Slot(14, {row, row});
        ScriptTypeBuilder plain(kPlainId, 7, 2);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        Load({Build(StickyType(kStickyIntId, 40, "stickyint")), Build(StickyType(kStickyBoolId, 41, "stickybool")),
              Build(StickyType(kLevelInfoId, 42, "levelinfo")), Build(StickyType(kGlobalsRefId, 43, "globalsref")),
              Build(LimitType()),
              Build(game), Build(owner), Build(plain)});
        // The function table belongs to the loaded image, so the native can be put in place only
        // after Load.
        auto* functions = Type(kOwnerId)->GetImage()->functions.Get();
        functions[0].nativeFunction = qel::RegisterNativeFunction(OnIntChanged);
        GetScriptManager()->SetGameClasses(0, kGameId);
    }
    void TearDown() override {
        // Objects are stopped while their roots still hold them. The roots are then dropped before
        // the script world that owns the objects is torn down.
        for (qel::GCRoot& r : m_roots)
            if (ScriptObject* o = r.Get<ScriptObject>()) o->StopObject();
        m_roots.clear();
        ScriptWorld::TearDown();
        GetStickyVariables().Reset();
    }
    // Creates an object from the type's package and script ids, roots it and starts it. The type
    // must already be loaded. The pointer stays good while m_roots holds the object.
    ScriptObject* Start(uint32_t id) {
        qel::ScriptType* t = Type(id);
        ScriptObject* o = GetScriptManager()->CreateObject(t->GetPackageId(), t->GetScriptId());
        // Rooted before it starts, so a collection during the start cannot take it.
        m_roots.emplace_back(o);
        o->StartObject();
        return o;
    }
    std::vector<qel::GCRoot> m_roots;
};

TEST_F(StickyValues, ObjectsOfOneClassShareTheirStickiesAndTheListenerHearsEverySet) {
    ScriptObject* a = Start(kOwnerId);
    ScriptObject* b = Start(kOwnerId);
    EXPECT_EQ(StickyOf(a)->kind, qel::kStickyOwnerScript);
    // The package id is in the high half and the script id in the low half: package 7, script 1
    // gives 458753. Both objects have the same class, hence the same key.
    EXPECT_EQ(StickyOf(a)->key, 7 << 16 | 1);
    EXPECT_EQ(StickyOf(a)->index, StickyOf(b)->index) << "one entry";
    // Written through a but heard by b: the value belongs to the shared entry, and b started last,
    // so it took over as listener.
    qel::Stickies::Set(StickyOf(a), qel::kStickyInt, 7);
    EXPECT_EQ(qel::Stickies::Get(StickyOf(b), qel::kStickyInt), 7u);
    // The entry's listener is the last object that started with it.
    EXPECT_EQ(Word(b, kCountAt), 1);
    EXPECT_EQ(Word(b, kLastAt), 7);
    EXPECT_EQ(Word(a, kCountAt), 0);
    qel::Stickies::Set(StickyOf(a), qel::kStickyInt, 7);
    EXPECT_EQ(Word(b, kCountAt), 2) << "an unchanged value still notifies";

    // What the save stores is what the script set: {key, sticky id, kind} and the word.
    const StickyList& ints = GetStickyVariables().List(0);
    ASSERT_EQ(ints.count, 1);
    // The list's field names differ from the sticky's: id holds the key, slot holds the sticky id,
    // and current holds the owner kind.
    EXPECT_EQ(ints.entries[0].id, 7 << 16 | 1);
    EXPECT_EQ(ints.entries[0].slot, 5);
    EXPECT_EQ(ints.entries[0].current, qel::kStickyOwnerScript);
    int32_t stored;
    // The values are raw bytes, so the first int entry is the first four of them.
    std::memcpy(&stored, ints.values, 4);
    EXPECT_EQ(stored, 7);
}

TEST_F(StickyValues, ListenerIsRestoredAfterItsEventUnlessItUnboundMeanwhile) {
    ScriptObject* o = Start(kOwnerId);
    const NtSticky value = *StickyOf(o);
    NtSticky writer = value;
    // With the bound mark cleared, the copy finds the entry by its key, id and kind. Writes
    // through it do not come from the object's own sticky.
    writer.bound = 0;

    g_onChange = OnChange::SetAgain;
    // The 1 is stored first, then the handler runs and stores 99. The nested write is kept but not
    // heard, so the count is 1 and the entry ends at 99.
    qel::Stickies::Set(&writer, qel::kStickyInt, 1);
    EXPECT_EQ(Word(o, kCountAt), 1) << "the listener is off during its own event";
    EXPECT_EQ(qel::Stickies::Get(&writer, qel::kStickyInt), 99u);
    EXPECT_EQ(qel::Stickies::Listener(qel::kStickyInt, value.index), o) << "put back";

    g_onChange = OnChange::Unbind;
    // The handler lets go during this event. Putting the listener back afterwards without checking
    // would attach an object that had asked to be released.
    qel::Stickies::Set(&writer, qel::kStickyInt, 2);
    EXPECT_EQ(Word(o, kCountAt), 2);
    EXPECT_EQ(qel::Stickies::Listener(qel::kStickyInt, value.index), nullptr) << "it let go during the event";
    EXPECT_FALSE(StickyOf(o)->bound);
    qel::Stickies::Set(&writer, qel::kStickyInt, 3);
    EXPECT_EQ(Word(o, kCountAt), 2);
}

TEST_F(StickyValues, ADestroyedListenerIsNotCalled) {
    ScriptObject* o = Start(kOwnerId);
    // Copied while the object is alive, since StickyOf points into data that goes away with it.
    NtSticky writer = *StickyOf(o);
    writer.bound = 0;
    // Stopping, dropping the root and collecting must come in this order for the object to be
    // really gone before the write. The value still lands, because it lives in the global list and
    // not in the object.
    o->StopObject();
    m_roots.clear();
    qel::GetGarbageCollector()->CollectUntilStable();
    qel::Stickies::Set(&writer, qel::kStickyInt, 4);
    EXPECT_EQ(qel::Stickies::Listener(qel::kStickyInt, writer.index), nullptr);
    EXPECT_EQ(qel::Stickies::Get(&writer, qel::kStickyInt), 4u);
}

TEST_F(StickyValues, KeysAndKindsSeparateEntriesAndBoolsTakeOneBitEach) {
    NtSticky a = Sticky(1, 5, qel::kStickyOwnerScript);
    NtSticky sameKeyOtherKind = Sticky(1, 5, qel::kStickyOwnerUnit);
    NtSticky otherId = Sticky(1, 6, qel::kStickyOwnerScript);
    // All three share key 1. The first two differ in kind and the third in id, and either
    // difference is enough for a separate entry.
    for (NtSticky* v : {&a, &sameKeyOtherKind, &otherId}) qel::Stickies::Bind(v, qel::kStickyBool);
    EXPECT_EQ(GetStickyVariables().List(1).count, 3);
    qel::Stickies::Set(&otherId, qel::kStickyBool, 1);
    EXPECT_EQ(qel::Stickies::Get(&a, qel::kStickyBool), 0u);
    EXPECT_EQ(qel::Stickies::Get(&otherId, qel::kStickyBool), 1u);
    // Entries are numbered in the order they were bound, so otherId has index 2, and 1 << 2 is
    // 0x04 in the first byte.
    EXPECT_EQ(GetStickyVariables().List(1).values[0], 0x04) << "entry 2's bit";
    // A value bound before the lists were emptied (a new game) binds again.
    GetStickyVariables().Reset();
    // The value still carries its old binding to index 2, but the list is empty. Get detects this
    // and adds the entry afresh at index 0, so it reads 0 and the count becomes 1.
    EXPECT_EQ(qel::Stickies::Get(&otherId, qel::kStickyBool), 0u);
    EXPECT_EQ(GetStickyVariables().List(1).count, 1);
}

TEST_F(StickyValues, AListenerOfAnEntryThatWasReplacedHearsNothing) {
    ScriptObject* o = Start(kOwnerId);
    // A loaded save puts another entry at the same index.
    GetStickyVariables().Reset();
    // List 0 holds the ints. After the reset the new entry takes index 0, the index the owner's
    // sticky still remembers.
    ASSERT_TRUE(GetStickyVariables().Add(0, 1234, 9, qel::kStickyOwnerScript));
    NtSticky other = Sticky(1234, 9, qel::kStickyOwnerScript);
    // Listeners are looked up by index, so an index match alone would call the owner for a
    // stranger's change. The listener must also still match the entry's identity; here it does not
    // and is dropped.
    qel::Stickies::Set(&other, qel::kStickyInt, 5);
    EXPECT_EQ(other.index, StickyOf(o)->index);
    EXPECT_EQ(Word(o, kCountAt), 0);
    EXPECT_EQ(qel::Stickies::Listener(qel::kStickyInt, other.index), nullptr);
}

// Calls native `row` of the value type `typeId` on `value`, with a result slot.
uint32_t CallValueNative(uint32_t typeId, uint32_t row, void* value, std::vector<uint32_t> args) {
    qel::ScriptType* type = ScriptSection::FindScriptType(typeId);
    qel::NativeFunction f = qel::GetNativeFunction(type->GetImage()->functions.Get()[row].nativeFunction);
    EXPECT_NE(f.immediate, nullptr) << typeId << "/" << row;
    // The result slot comes from the allocator because a Ref32 names memory by a 32-bit arena
    // offset. It is zeroed first, so a native that writes nothing gives 0.
    auto* slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
    *slot = 0;
    if (f.immediate)
        f.immediate(static_cast<ScriptObject*>(value), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(slot));
    // Read before the slot is freed. Natives with a bool result are compared by the low byte of
    // this word, which is why callers mask with 0xFF.
    const uint32_t word = *slot;
    qel::GetDefaultAllocator()->Free(slot);
    return word;
}

TEST_F(StickyValues, LevelInfoTakesOneRealIndexOnce) {
    // Both values live in the arena because the comparison native receives the second one as an
    // arena offset.
    auto* levels = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(8, qel::kMemTagMisc));
    qel::NativeScriptType* native = Type(kLevelInfoId)->GetNativeType();
    native->ConstructValue(&levels[0], nullptr);
    native->ConstructValue(&levels[1], nullptr);
    EXPECT_EQ(levels[0], qel::kLevelInfoUnset);
    EXPECT_EQ(CallValueNative(kLevelInfoId, 3, &levels[0], {}) & 0xFF, 0u) << "not set";
    struct Case {
        int32_t argument, expected;
    } cases[] = {{-5, -1}, {3, 3}, {5, 3}};
    // Traced on one value: -5 is refused and it stays at -1, 3 is taken, and 5 is ignored because
    // a real index is already set.
    for (const Case& c : cases) {
        CallValueNative(kLevelInfoId, 0, &levels[0], {static_cast<uint32_t>(c.argument)});
        EXPECT_EQ(static_cast<int32_t>(CallValueNative(kLevelInfoId, 1, &levels[0], {})), c.expected) << c.argument;
    }
    EXPECT_EQ(CallValueNative(kLevelInfoId, 3, &levels[0], {}) & 0xFF, 1u);
    const uint32_t second = qel::ArenaOffsetOf(&levels[1]);
    // The second value is still unset here, so 3 differs from it. After it is given 3 as well, the
    // two compare equal.
    EXPECT_EQ(CallValueNative(kLevelInfoId, 2, &levels[0], {second}) & 0xFF, 0u);
    CallValueNative(kLevelInfoId, 0, &levels[1], {3});
    EXPECT_EQ(CallValueNative(kLevelInfoId, 2, &levels[0], {second}) & 0xFF, 1u);
    qel::GetDefaultAllocator()->Free(levels);
}

TEST_F(StickyValues, GlobalsReferenceGivesTheGameGlobalsObject) {
    uint32_t value = 0;
    EXPECT_EQ(CallValueNative(kGlobalsRefId, 0, &value, {}), 0u) << "none yet";
    ASSERT_TRUE(GetScriptManager()->CreateGameGlobalsObject(kOwnerId));
    // The result is the arena offset of the object, with 0 standing for none, so it is compared
    // with an offset and not a pointer.
    EXPECT_EQ(CallValueNative(kGlobalsRefId, 0, &value, {}),
              qel::ArenaOffsetOf(GetScriptManager()->GetGameGlobalsObject()));
}

Joint g_limitJoint;
// Answers query 254 for joint 3 only.
uintptr_t AnswerJoint(Instance*, int32_t query) {
    // The joint id travels beside the query in the query data. A 0 answer means no such joint,
    // which the cases with joint 4 rely on.
    return query == 254 && INSTANCE_GetQueryData() == 3 ? reinterpret_cast<uintptr_t>(&g_limitJoint) : 0;
}

// Native arguments are 32-bit words, so the float's bits are copied. A cast would convert the
// number instead, turning 0.5 into 0.
uint32_t FloatArg(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

TEST_F(StickyValues, LimitsReachTheirInstancesJointAndMultibodyData) {
    INSTANCE_InitPool();
    Instance* instance = INSTANCE_Alloc();
    instance->introUniqueID = 77;
    // The limit stores the id 77 and not a pointer, so the instance has to be registered under
    // that id before any native can find it.
    INSTANCE_RegisterUniqueID(instance, 77);
    instance->queryHandler = AnswerJoint;
    InstanceMultibody multibody;
    // The multibody is a local, so the instance must not use it once the test returns.
    instance->multibody = &multibody;
    g_limitJoint = Joint{};
    g_limitJoint.type = kJointUniversal;   // limits on axes 0 and 1
    auto* limit = static_cast<qel::NtLimit*>(qel::GetDefaultAllocator()->Alloc(sizeof(qel::NtLimit), qel::kMemTagMisc));
    Type(kLimitId)->GetNativeType()->ConstructValue(limit, nullptr);
    // The three fields are joined with OR, so the result is 0 exactly when each of them is 0.
    EXPECT_EQ(limit->instance | static_cast<uint32_t>(limit->jointId | limit->axis), 0u) << "constructed to zero";
    *limit = qel::NtLimit{77, 3, 1};

    CallValueNative(kLimitId, 0, limit, {1});
    EXPECT_TRUE(g_limitJoint.IsLimitEnabled(1));
    // For axis 1 the flag is 2 << 1 = 4, and no other bit may be set.
    EXPECT_EQ(g_limitJoint.flags, 2u << 1);
    // Row 1 takes degrees and stores radians: 90 becomes about 1.5708. Row 2 below stores its
    // numbers unconverted.
    CallValueNative(kLimitId, 1, limit, {FloatArg(90.0f), FloatArg(180.0f)});
    EXPECT_NEAR(g_limitJoint.limit[1].low, 1.5707963f, 1e-6f) << "degrees";
    EXPECT_NEAR(g_limitJoint.limit[1].high, 3.1415927f, 1e-6f);
    CallValueNative(kLimitId, 2, limit, {FloatArg(-1.0f), FloatArg(2.0f)});
    EXPECT_EQ(g_limitJoint.limit[1].low, -1.0f) << "as given";
    EXPECT_EQ(g_limitJoint.limit[1].high, 2.0f);
    CallValueNative(kLimitId, 0, limit, {0});
    EXPECT_FALSE(g_limitJoint.IsLimitEnabled(1));

    // Requests: two of kind 0 (tags 9, 10), one of kind 1 (tag 9).
    CallValueNative(kLimitId, 3, limit, {0, FloatArg(0.5f), FloatArg(1.5f), 9});
    CallValueNative(kLimitId, 3, limit, {0, FloatArg(0.5f), FloatArg(1.5f), 10});
    CallValueNative(kLimitId, 4, limit, {0, FloatArg(2.0f), FloatArg(3.0f), 9});
    ASSERT_EQ(multibody.Requests().size(), 3u);
    const MultibodyRequest& first = multibody.Requests()[0];
    EXPECT_EQ(first.kind, 0);
    EXPECT_EQ(first.joint, 3);
    EXPECT_EQ(first.axis, 1);
    EXPECT_EQ(first.x, 0.5f);
    EXPECT_EQ(first.y, 1.5f);
    EXPECT_EQ(first.tag, 9);
    EXPECT_EQ(multibody.Requests()[2].kind, 1);
    // Tag 9 is used by both kinds, so this shows that row 5 removes within kind 0 alone. Tag 10
    // and the kind 1 request remain, in their old order.
    CallValueNative(kLimitId, 5, limit, {9});
    ASSERT_EQ(multibody.Requests().size(), 2u) << "kind 0, tag 9 only";
    EXPECT_EQ(multibody.Requests()[0].tag, 10);
    EXPECT_EQ(multibody.Requests()[1].kind, 1);
    // A tag of -1 matches any tag, within the kind that the row handles. Kind 0 keeps its request
    // with tag 10.
    CallValueNative(kLimitId, 6, limit, {static_cast<uint32_t>(-1)});
    ASSERT_EQ(multibody.Requests().size(), 1u) << "every tag of kind 1";
    EXPECT_EQ(multibody.Requests()[0].kind, 0);

    // An axis the joint cannot limit, another joint, no instance: nothing.
    struct Case {
        qel::NtLimit value;
        const char* what;
    } cases[] = {{{77, 3, 5}, "axis 5"}, {{77, 3, -1}, "axis -1"}, {{77, 4, 1}, "joint 4"},
                 {{0, 3, 1}, "no instance"}, {{78, 3, 1}, "an instance that is not there"}};
    // Taken while the limit on axis 1 is off with range -1 to 2, so an enable or a new range that
    // got through would change the flags or the stored limits.
    const Joint before = g_limitJoint;
    for (const Case& c : cases) {
        *limit = c.value;
        const size_t requests = multibody.Requests().size();
        CallValueNative(kLimitId, 0, limit, {1});
        CallValueNative(kLimitId, 2, limit, {FloatArg(7.0f), FloatArg(8.0f)});
        CallValueNative(kLimitId, 3, limit, {0, FloatArg(7.0f), FloatArg(8.0f), 1});
        EXPECT_EQ(g_limitJoint.flags, before.flags) << c.what;
        EXPECT_EQ(std::memcmp(g_limitJoint.limit, before.limit, sizeof before.limit), 0) << c.what;
        // The request list is the instance's, whatever its joint and axis.
        EXPECT_EQ(multibody.Requests().size(), requests + (c.value.instance == 77 ? 1u : 0u)) << c.what;
    }
    // Covers an instance that exists but has no multibody data. It also detaches the local before
    // the test ends.
    instance->multibody = nullptr;
    *limit = qel::NtLimit{77, 3, 1};
    const size_t requests = multibody.Requests().size();
    CallValueNative(kLimitId, 3, limit, {0, FloatArg(7.0f), FloatArg(8.0f), 1});
    EXPECT_EQ(multibody.Requests().size(), requests) << "no multibody data: nothing";
    qel::GetDefaultAllocator()->Free(limit);
}

using StickyValuesDeath = StickyValues;

// Fills each table to its exact limit. The suite name ends in Death so that gtest runs it ahead of
// the ordinary suites.
TEST_F(StickyValuesDeath, TablesStopTheGameWhenFull) {
    struct Case {
        qel::StickyTable table;
        int32_t limit;
    } cases[] = {{qel::kStickyInt, 512}, {qel::kStickyBool, 4096}, {qel::kStickyFloat, 128}};
    for (const Case& c : cases) {
        GetStickyVariables().Reset();
        for (int32_t i = 0; i < c.limit; ++i) {
            // Each pass uses a new key and so takes a new entry; the indexes run from 0 to the
            // limit less one.
            NtSticky v = Sticky(i, 1, qel::kStickyOwnerScript);
            qel::Stickies::Bind(&v, c.table);
        }
        NtSticky again = Sticky(c.limit - 1, 1, qel::kStickyOwnerScript);
        // The search for a match must come before the check for room, or objects could no longer
        // bind to entries they already share once the table is full.
        qel::Stickies::Bind(&again, c.table);
        EXPECT_EQ(again.index, c.limit - 1) << "an existing entry is found when full";
        NtSticky one = Sticky(c.limit, 1, qel::kStickyOwnerScript);
        // The bind that ends the process runs in a child process, so the loop goes on with the
        // next table.
        EXPECT_EXIT(qel::Stickies::Bind(&one, c.table), ::testing::ExitedWithCode(3),
                    "The maximum number of stickies has been exceeded!");
    }
}

TEST(GameValues, FormatTruncatesOrPrintsBoundedDecimals) {
    struct Case {
        float value;
        int32_t decimals;
        const char* text;
    } cases[] = {{2.7f, 0, "2"}, {-2.7f, 0, "-2"}, {2.7f, -3, "2"}, {2.7f, 2, "2.70"}, {0.5f, 1, "0.5"}};
    // With no decimals, or a negative count, the value is cut toward zero: 2.7 gives 2 and -2.7
    // gives -2, not 3 and -3.
    for (const Case& c : cases) EXPECT_EQ(qel::FormatGameValue(c.value, c.decimals), c.text) << c.value;
    const std::string many = qel::FormatGameValue(2.7f, 400);
    // A request for 400 decimals is cut to the maximum. The 2 counts the leading digit and the
    // point.
    EXPECT_EQ(many.size(), 2u + qel::kGameValueMaxDecimals);
    EXPECT_EQ(many.rfind("2.70000", 0), 0u);
    // The largest floats have 39 digits before the point, so this is the longest text the bound on
    // decimals has to keep in check.
    EXPECT_LT(qel::FormatGameValue(3.4e38f, 400).size(), 1024u);
    EXPECT_EQ(qel::FormatGameValue(std::nanf(""), 0), "-2147483648") << "the interpreter's float-to-int rule";
}

float g_appliedOption = 0.0f;
int32_t RecordOption(float value) {
    g_appliedOption = value;
    return 1;
}

// The one-word handles: a game value reads, formats and (applying it) writes
// its option; a difficulty compares and becomes current; a symbol compares.
TEST_F(StickyValues, GameValuesDifficultiesAndSymbolsCompareReadAndWrite) {
    constexpr uint32_t kGameValueId = 3020, kDifficultyId = 3021, kSymbolId = 3022;
    ScriptTypeBuilder gameValue(kGameValueId, 2, 46);
    gameValue.Name("gamevalue").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    for (uint32_t row = 0; row < 4; ++row) gameValue.Function(NativeRow({qel::kKindInt}, qel::kKindInt));
    ScriptTypeBuilder difficulty(kDifficultyId, 2, 47);
    difficulty.Name("gamedifficulty").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    for (uint32_t row = 0; row < 2; ++row) difficulty.Function(NativeRow({qel::kKindInt}, qel::kKindBool));
    ScriptTypeBuilder symbol(kSymbolId, 1, 48);
    symbol.Name("symbol").PackagePath("game/script/core/core").ValueType().States({0}).DataSize(4);
    symbol.Function(NativeRow({qel::kKindInt}, qel::kKindBool));
    Load({Build(gameValue), Build(difficulty), Build(symbol)});

    ResetGameOptions();
    const GameOptionRoutine routine{70, &RecordOption};
    // Option 70 alone gets an apply routine, which records the value it is given.
    RegisterGameOptionRoutines({&routine, 1});
    // Option 70 twice, option 71, and one outside the table.
    auto* words = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    words[0] = 70;
    words[1] = 70;
    words[2] = 71;
    words[3] = 500;
    // The comparison natives take the other value as an arena offset. These two offsets stay valid
    // for the difficulty and symbol checks, which reuse the same words.
    const uint32_t arg1 = qel::ArenaOffsetOf(&words[1]), arg2 = qel::ArenaOffsetOf(&words[2]);
    EXPECT_EQ(CallValueNative(kGameValueId, 0, &words[0], {arg1}) & 0xFF, 1u);
    EXPECT_EQ(CallValueNative(kGameValueId, 0, &words[0], {arg2}) & 0xFF, 0u);
    EXPECT_EQ(CallValueNative(kGameValueId, 0, &words[0], {0}) & 0xFF, 0u) << "no other value";
    CallValueNative(kGameValueId, 3, &words[0], {FloatArg(2.5f)});
    EXPECT_EQ(g_appliedOption, 2.5f) << "set with its apply routine";
    EXPECT_EQ(GetGameOption(70), 2.5f);
    // Read through the second handle for option 70. The handle holds just the option's number, so
    // a write through one is seen through the other.
    EXPECT_EQ(CallValueNative(kGameValueId, 1, &words[1], {}), FloatArg(2.5f));
    const uint32_t text = CallValueNative(kGameValueId, 2, &words[0], {1});
    // The result word is the arena offset of a newly made string. The caller owns it and releases
    // it with ScriptStringFree.
    auto* formatted = qel::Ref32<char>::FromOffset(text).Get();
    ASSERT_NE(formatted, nullptr);
    EXPECT_STREQ(formatted, "2.5");
    qel::ScriptStringFree(formatted);
    // An option outside the table reads 0 and takes nothing.
    CallValueNative(kGameValueId, 3, &words[3], {FloatArg(9.0f)});
    EXPECT_EQ(CallValueNative(kGameValueId, 1, &words[3], {}), FloatArg(0.0f));
    EXPECT_EQ(GetGameOption(70), 2.5f);

    // Difficulties: equal words, nothing written without another value; the
    // current one is what was made current last.
    words[0] = 2;
    words[1] = 2;
    words[2] = 3;
    EXPECT_EQ(CallValueNative(kDifficultyId, 0, &words[0], {arg1}) & 0xFF, 1u);
    EXPECT_EQ(CallValueNative(kDifficultyId, 0, &words[0], {arg2}) & 0xFF, 0u);
    // Row 1 makes the value it is called on current. Setting 3 and then 2 shows that a later call
    // replaces the earlier one.
    CallValueNative(kDifficultyId, 1, &words[2], {});
    EXPECT_EQ(qel::GetCurrentScriptDifficulty(), 3);
    CallValueNative(kDifficultyId, 1, &words[0], {});
    EXPECT_EQ(qel::GetCurrentScriptDifficulty(), 2);
    // The current difficulty is global, so it is put back to 0 for the tests that follow.
    qel::SetCurrentScriptDifficulty(0);

    // Symbols compare their 16 bits.
    words[0] = 0x1234;
    words[1] = 0x1234;
    words[2] = 0x1235;
    EXPECT_EQ(CallValueNative(kSymbolId, 0, &words[0], {arg1}) & 0xFF, 1u);
    EXPECT_EQ(CallValueNative(kSymbolId, 0, &words[0], {arg2}) & 0xFF, 0u);
    // An argument of 0 means there is no other symbol, which compares as unequal and is not an
    // error.
    EXPECT_EQ(CallValueNative(kSymbolId, 0, &words[0], {0}) & 0xFF, 0u);
    qel::GetDefaultAllocator()->Free(words);
    ResetGameOptions();
}

}  // namespace
}  // namespace scripttest
