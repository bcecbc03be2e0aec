// The markup a player record holds (attached, targeted, kept): what the markup
// manager answers and forgets of it, the markup tests of the player state
// tables, and the player natives that push one value on the script value
// stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../script/script_fixture.h"
#include "core/fatal/fatal_error.h"
#include "data/objects/object_tracker.h"
#include "game/statecontrol/markup_conditions.h"
#include "game/player/player_manager.h"
#include "game/player/player_script_natives.h"
#include "game/player/player_targets.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"
#include "markup_test_support.h"
#include "physics/multibody_system.h"
#include "script/script_dispatcher.h"
#include "script/script_object.h"
#include "support/test_players.h"

using qel::Vector3;

namespace {

// Sets up one player whose instance carries both the player flag and the player record in its
// extra block. The manager is made anew for each test, while the instance pool and the players are
// global and are reset around it.
struct PlayerMarkup : ::testing::Test {
    void SetUp() override {
        INSTANCE_InitPool();
        // The players must exist before GetPlayer(0) is stored in the extra block below.
        test_players::SetPlayers(1);
        character = INSTANCE_Alloc();
        character->flags |= kInstanceFlagPlayer;
        INSTANCE_EnsureExtraBlock(character)->player = PlayerManager::GetPlayer(0);
        test_players::Place(0, character);
    }
    void TearDown() override {
        PlayerManager::Destroy();
        INSTANCE_InitPool();
    }
    Player& P() { return *PlayerManager::GetPlayer(0); }
    // An item made from a one-record array of that type and points.
    MarkupItem* Item(int8_t type, std::initializer_list<Vector3> points) {
        MarkupRecord* record = records.One(type, points);
        return Add(record);
    }
    // Returns the item made from the record, or null when the manager took none. The used count
    // before and after tells the two apart; without it a refused record would return an older
    // item. The new item is read as the first used one, so this relies on the manager putting new
    // items at the front.
    MarkupItem* Add(MarkupRecord* record) {
        const int32_t before = manager->UsedCount();
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return manager->UsedCount() > before ? manager->FirstUsed() : nullptr;
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    MarkupRecords records;
    Instance* character = nullptr;
};

const Vector3 kFlatA(0, 0, 0), kFlatB(10, 0, 0);

}  // namespace

TEST_F(PlayerMarkup, GetAttachedMarkupAnswersOnlyForPlayerInstances) {
    MarkupItem* item = Item(12, {kFlatA, kFlatB});
    ASSERT_NE(item, nullptr);
    P().m_attachRecord.item = item;
    EXPECT_EQ(manager->GetAttachedMarkup(character), item);
    EXPECT_EQ(manager->GetAttachedMarkup(nullptr), nullptr);

    // The player record stays in place here, so the missing flag alone must stop the answer. The
    // next block tries the opposite, a flag with no record.
    character->flags &= ~kInstanceFlagPlayer;
    EXPECT_EQ(manager->GetAttachedMarkup(character), nullptr) << "no player flag";
    character->flags |= kInstanceFlagPlayer;

    Instance* other = INSTANCE_Alloc();
    other->flags |= kInstanceFlagPlayer;
    EXPECT_EQ(manager->GetAttachedMarkup(other), nullptr) << "player flag without a player record";
}

TEST_F(PlayerMarkup, ForgetRecordRangeClearsOnlyReferencesIntoTheRange) {
    // Four records in one array; the range covers the first three.
    MarkupRecord* unit = records.Array(4);
    // The records are set up alike, so only their place in the array can decide which references
    // are forgotten.
    for (int32_t i = 0; i < 4; ++i) {
        unit[i].type = 12;
        records.SetPoints(&unit[i], {kFlatA, kFlatB});
    }
    std::vector<MarkupItem*> items;
    // The records are added one at a time, so items[i] belongs to unit[i] and the cases below can
    // pick an item by its place in the range.
    for (int32_t i = 0; i < 4; ++i) items.push_back(Add(&unit[i]));
    MarkupItem* elsewhere = Item(12, {kFlatA, kFlatB});
    for (MarkupItem* item : items) ASSERT_NE(item, nullptr);

    // A kept flag of true means the pointer must come through unchanged, which for a null
    // reference means it stays null.
    struct Case {
        const char* what;
        MarkupItem* stored;
        MarkupItem* attached;
        MarkupItem* target;
        bool storedKept, attachedKept, targetKept;
    } cases[] = {
        {"all inside", items[0], items[1], items[2], false, false, false},
        {"past the range's end and another array", items[3], elsewhere, items[3], true, true, true},
        {"mixed", items[2], elsewhere, items[0], false, true, false},
        {"none held", nullptr, nullptr, nullptr, true, true, true},
    };
    for (const Case& c : cases) {
        P().storedMarkup = c.stored;
        P().m_attachRecord.item = c.attached;
        P().targetMarkup = c.target;
        // The range is unit[0] to unit[2]. items[3] comes from the record just past its end, so an
        // end test that is off by one would clear it.
        manager->ForgetRecordRange(unit, 3);
        EXPECT_EQ(P().storedMarkup, c.storedKept ? c.stored : nullptr) << c.what;
        EXPECT_EQ(P().m_attachRecord.item, c.attachedKept ? c.attached : nullptr) << c.what;
        EXPECT_EQ(P().targetMarkup, c.targetKept ? c.target : nullptr) << c.what;
    }

    // items[0] lies inside the range of the loop above, so it would be cleared if a count of 0 or
    // a null start were taken for a real range.
    P().storedMarkup = items[0];
    manager->ForgetRecordRange(unit, 0);
    manager->ForgetRecordRange(nullptr, 3);
    EXPECT_EQ(P().storedMarkup, items[0]) << "an empty range forgets nothing";
    // The players are gone from here on, and TearDown calls Destroy a second time, which therefore
    // has to cope with there being none.
    PlayerManager::Destroy();
    manager->ForgetRecordRange(unit, 3);   // no players: nothing to do
}

TEST_F(PlayerMarkup, TypeConditionsReadTheAttachedKeptAndTargetedItems) {
    MarkupItem* t12 = Item(12, {kFlatA, kFlatB});
    MarkupItem* t13 = Item(13, {kFlatA, kFlatB});
    MarkupItem* t22 = Item(22, {kFlatA, kFlatB});
    ASSERT_NE(t12, nullptr);
    ASSERT_NE(t13, nullptr);
    ASSERT_NE(t22, nullptr);
    // The conditions look at different references. Types 12 and 22 are read from the attached
    // item, type 13 from the kept and the targeted one, which is why a type 13 item that is merely
    // attached satisfies none of them. The balance flag stands in for an attached type 22 item.
    struct Case {
        const char* what;
        MarkupItem* attached;
        MarkupItem* stored;
        MarkupItem* target;
        uint32_t flags;
        bool is12, is22, is13;
    } cases[] = {
        {"nothing held", nullptr, nullptr, nullptr, 0, false, false, false},
        {"attached 12", t12, nullptr, nullptr, 0, true, false, false},
        {"attached 22", t22, nullptr, nullptr, 0, false, true, false},
        {"balance flag without an item", nullptr, nullptr, nullptr, Player::kFlagBalanceMarkup, false, true, false},
        {"kept 13", nullptr, t13, nullptr, 0, false, false, true},
        {"targeted 13 when the kept item is not", nullptr, t12, t13, 0, false, false, true},
        {"13 attached only", t13, nullptr, nullptr, 0, false, false, false},
    };
    for (const Case& c : cases) {
        // All four inputs are rewritten for each row, so nothing carries over from the row before.
        P().m_attachRecord.item = c.attached;
        P().storedMarkup = c.stored;
        P().targetMarkup = c.target;
        P().m_flags = c.flags;
        EXPECT_EQ(MarkupCond_AttachedIsType12(character), c.is12) << c.what;
        EXPECT_EQ(MarkupCond_AttachedIsType22(character), c.is22) << c.what;
        EXPECT_EQ(MarkupCond_TargetIsType13(character), c.is13) << c.what;
    }
    // This instance has neither the player flag nor a player record, and the conditions must
    // answer false for it, just as one does for null.
    Instance* plain = INSTANCE_Alloc();
    EXPECT_FALSE(MarkupCond_AttachedIsType12(plain));
    EXPECT_FALSE(MarkupCond_AttachedIsType22(plain));
    EXPECT_FALSE(MarkupCond_TargetIsType13(nullptr));
    EXPECT_FALSE(MarkupCond_FacingAlongTarget(plain));
}

TEST_F(PlayerMarkup, FacingAlongTheTargetUsesTheToleranceOfTheObjectData) {
    // Object data long enough for the tolerance (10 degrees), and a short one.
    std::vector<uint8_t> data(kPlayerDataFacingTolerance + 4, 0);
    // The tolerance is copied in as four raw bytes, because the object data is a plain byte buffer
    // read at a fixed offset.
    const float tolerance = 10.0f;
    std::memcpy(data.data() + kPlayerDataFacingTolerance, &tolerance, 4);
    ObjectTrackerEntry object;
    object.objectData = data.data();
    object.dataSize = static_cast<uint32_t>(data.size());
    character->object = &object;
    character->objectData = data.data();
    qel::Matrix4 bones[1];
    character->boneMatrices = bones;
    // The flat segment runs level along x. The steep one climbs 10 over a run of 10, so it is at
    // 45 degrees but has the same direction once flattened.
    MarkupItem* flat = Item(13, {kFlatA, kFlatB});
    MarkupItem* steep = Item(13, {kFlatA, Vector3(10, 0, 10)});
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(steep, nullptr);
    flat->flags |= 1u << 25;   // only walkable and hangable kinds count as level
    steep->flags |= 1u << 25;

    // The facing is minus row 1 of bone 0, flattened.
    const auto face = [&](float x, float y, float z) {
        // The row is stored negated, so the arguments of face are the facing itself.
        bones[0].m[1][0] = -x;
        bones[0].m[1][1] = -y;
        bones[0].m[1][2] = -z;
    };
    // The limit is cos 10° = 0.985. A facing of (1, 0.17) is 9.6 degrees off with a cosine of
    // 0.986 and passes; (1, 0.2) is 11.3 degrees off with 0.981 and fails. The sign of the cosine
    // does not matter, so facing against the segment passes too.
    struct Case {
        const char* what;
        float x, y, z;
        bool along;
    } cases[] = {
        {"along", 1, 0, 0, true},
        {"against counts too", -1, 0, 0, true},
        {"inside the tolerance", 1, 0.17f, 0, true},
        {"outside the tolerance", 1, 0.2f, 0, false},
        {"across", 0, 1, 0, false},
        {"straight up: too short to tell", 0, 0, 1, true},
    };
    P().targetMarkup = flat;
    for (const Case& c : cases) {
        face(c.x, c.y, c.z);
        EXPECT_EQ(MARKUP_FacingAlongSegment(character), c.along) << c.what;
        EXPECT_EQ(MarkupCond_FacingAlongTarget(character), c.along) << c.what;
    }
    float dot = 0.0f;
    // A facing with no horizontal part has no direction to compare, so the test answers true and
    // reports a dot of 1, as if perfectly aligned.
    face(0, 0, 1);
    EXPECT_TRUE(MARKUP_FacingAlongSegment(character, &dot));
    EXPECT_EQ(dot, 1.0f);

    face(1, 0, 0);
    // The two functions part here: the plain test compares flattened directions, while the
    // condition also wants the segment itself to be level.
    P().targetMarkup = steep;
    EXPECT_TRUE(MARKUP_FacingAlongSegment(character)) << "the flattened segment still runs along x";
    EXPECT_FALSE(MarkupCond_FacingAlongTarget(character)) << "not horizontal enough";

    // A segment without a horizontal part gives false, the opposite of a facing without one, which
    // gave true above.
    P().targetMarkup = Item(13, {kFlatA, Vector3(0, 0, 10)});
    EXPECT_FALSE(MARKUP_FacingAlongSegment(character)) << "a vertical segment flattens to nothing";

    P().targetMarkup = flat;
    // Only two of the tolerance's four bytes now lie within the stated size. The buffer itself
    // stays whole, so the answer has to come from checking dataSize.
    object.dataSize = kPlayerDataFacingTolerance + 2;
    EXPECT_FALSE(MARKUP_FacingAlongSegment(character)) << "object data too short for the tolerance";
    object.dataSize = static_cast<uint32_t>(data.size());

    // The inputs are taken away one at a time. The bones are put back before the target is
    // cleared, so each failure has a single cause.
    character->boneMatrices = nullptr;
    EXPECT_FALSE(MARKUP_FacingAlongSegment(character)) << "no bone matrices";
    character->boneMatrices = bones;
    P().targetMarkup = nullptr;
    EXPECT_FALSE(MARKUP_FacingAlongSegment(character)) << "no target";
    // object, data and bones are locals of this test. The pointers to them are cleared because the
    // instance outlives them until TearDown resets the pool.
    character->object = nullptr;
    character->objectData = nullptr;
    character->boneMatrices = nullptr;
}

namespace {

constexpr uint32_t kInstanceType = 3400;
constexpr uint32_t kPlayerScript = 3401;

// Answers query 1 alone. The value has its top bit set, so the test also shows that all 32 bits
// reach the script stack unchanged.
uintptr_t ClassMask(Instance*, int32_t query) { return query == 1 ? 0x80000010u : 0; }

// Runs the natives on a real script object whose type derives from the instance type, bound to an
// instance that has player 0 in its extra block. Tests change the player, the extra block or the
// binding and then call the natives.
class PlayerNatives : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        test_players::SetPlayers(1);
        datagen::ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath("game/script/game/game").States({0}).DataSize(4);
        datagen::ScriptTypeBuilder script(kPlayerScript, 5, 1);
        // The script type names the instance type both as its base and as a dependency, so the
        // instance type is built and handed to Load first.
        script.Name("playerscript").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        script.States({0}).DataSize(4);
        Load({Build(instance), Build(script)});
        qel::ScriptType* type = Type(kPlayerScript);
        object = GetScriptManager()->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId);
        // Bind does nothing when the object is not an NsInstance, so a wrong type has to stop the
        // test here instead of passing as an unbound object.
        ASSERT_NE(dynamic_cast<qel::NsInstance*>(object), nullptr);
        character = INSTANCE_Alloc();
        INSTANCE_EnsureExtraBlock(character)->player = PlayerManager::GetPlayer(0);
        character->queryHandler = &ClassMask;
        Bind(character);
    }
    void TearDown() override {
        // The object lets go of the instance before the pool that holds it is reset, and the base
        // class is torn down last.
        Bind(nullptr);
        PlayerManager::Destroy();
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    void Bind(Instance* instance) {
        if (auto* bound = dynamic_cast<qel::NsInstance*>(object)) bound->m_instance = instance;
    }
    Player& P() { return *PlayerManager::GetPlayer(0); }

    qel::ScriptObject* object = nullptr;
    Instance* character = nullptr;
};

using Native = int32_t (*)(qel::ScriptNativeContext&);

struct Pushed {
    const char* name;
    Native native;
    bool isFloat;
};
// The order matters: PushAll returns its words in it, and the tests pick them by index, 2 for the
// attach state and 4 for the meter headroom.
const Pushed kNatives[] = {
    {"script float", qel::PlayerNative_GetScriptFloat, true},
    {"current item list", qel::PlayerNative_GetCurrentItemList, false},
    {"attach state", qel::PlayerNative_GetAttachState, false},
    {"query 1", qel::PlayerNative_GetQuery1, false},
    {"meter headroom", qel::PlayerNative_GetMeterHeadroom, true},
    {"minus one", qel::PlayerNative_GetMinusOne, false},
};

// Runs every native once on one stack; each must push exactly one value.
std::vector<uint32_t> PushAll(qel::ScriptObject* object) {
    // Top starts at 0 and a push raises it before the value is stored, so the first value lands in
    // slots[1] and slots[0] stays unused. The six natives fill slots 1 to 6 of the 8.
    uint32_t slots[8] = {};
    qel::ScriptValueStack stack{slots, 0, 8};
    qel::ScriptNativeContext context{object, &stack};
    std::vector<uint32_t> words;
    int32_t expectedTop = 0;
    for (const Pushed& n : kNatives) {
        // A native returns the new top of the stack. Checking it together with stack.top catches
        // one that pushes nothing, pushes twice or reports the wrong count.
        EXPECT_EQ(n.native(context), ++expectedTop) << n.name;
        EXPECT_EQ(stack.top, expectedTop) << n.name;
        words.push_back(slots[expectedTop]);
    }
    return words;
}

// Gives the bit pattern of a float, so float and integer results can be compared as raw words in
// one vector.
uint32_t F(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}
uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

TEST_F(PlayerNatives, EachPushesOneValueFromThePlayerOfTheBoundInstance) {
    P().tuningFloat = 2.5f;
    P().currentItemList = 3;
    P().m_attachRecord.kind = 7;
    // The headroom is the limit less the value, 10 - 2.5 = 7.5.
    P().meter.limit = 10;
    P().meter.value = 2.5f;
    EXPECT_EQ(PushAll(object), (std::vector<uint32_t>{F(2.5f), I(3), I(7), 0x80000010u, F(7.5f), I(-1)}));

    // With this flag set the attach state is 1 whatever the kind; the 7 stored above is still
    // there.
    P().m_attachRecord.flags = 0x10;
    EXPECT_EQ(PushAll(object)[2], I(1)) << "flagged attachment";
    P().meter.value = 12.0f;
    EXPECT_EQ(PushAll(object)[4], F(-2.0f)) << "a meter past its limit gives a negative headroom";
}

TEST_F(PlayerNatives, WithoutAPlayerEachStillPushesItsDefault) {
    // The item list answers -1 when there is no player, not 0. The last native pushes -1 in either
    // case, so it looks the same here as with a player.
    const std::vector<uint32_t> defaults{F(0.0f), I(-1), I(0), I(0), F(0.0f), I(-1)};
    INSTANCE_EnsureExtraBlock(character)->player = nullptr;
    EXPECT_EQ(PushAll(object), defaults) << "instance without a player record";
    Bind(nullptr);
    EXPECT_EQ(PushAll(object), defaults) << "object not bound";
    EXPECT_EQ(PushAll(nullptr), defaults) << "no object";
}

// What the stand-in ray query saw: the segment, whom it ignored and whether
// the world drew rays meanwhile.
struct SeenRay {
    int32_t calls = 0;
    qel::Vector3 start, end;
    const Instance* ignore = nullptr;
    uint8_t drawing = 0;
    bool hit = false;
} s_seenRay;
// Reads hit as the answer to give and fills in the other fields. The drawing state is read here
// because this call happens during the path test, when drawing must be on.
bool SeeRay(uint32_t, CollisionRayRecord& record, Instance* ignore) {
    ++s_seenRay.calls;
    s_seenRay.start = record.start;
    s_seenRay.end = record.end;
    s_seenRay.ignore = ignore;
    s_seenRay.drawing = GetMultibodySystem().GetDebugDrawRays();
    return s_seenRay.hit;
}

// The ray test runs the character's path test only when it is enabled, with
// the world drawing rays during it and not after; the way free gives 1.
TEST_F(PlayerNatives, RayTestRunsTheEnabledPathTestWithRayDrawingAroundIt) {
    GetMultibodySystem();
    SetCollisionRayQueryStub(&SeeRay);
    character->position = qel::Vector3(10.0f, 20.0f, 30.0f);
    P().m_pathTest.target = qel::Vector3(100.0f, 20.0f, 30.0f);
    // The ray starts this far above the character: 30 + 5 = 35 in z.
    P().m_pathTest.startHeight = 5.0f;
    struct Case {
        const char* what;
        uint32_t flags;
        bool hit;
        int32_t calls;
        uint32_t result;
    } cases[] = {
        {"not enabled", kPlayerPathTestEnabled >> 1, false, 0, 0},
        {"enabled, way free", kPlayerPathTestEnabled, false, 1, 1},
        {"enabled, way blocked", kPlayerPathTestEnabled | 1u, true, 1, 0},
    };
    for (const Case& c : cases) {
        // The record is cleared before the row's answer is put in, otherwise the call count would
        // add up over the rows.
        s_seenRay = SeenRay{};
        s_seenRay.hit = c.hit;
        P().m_pathTest.flags = c.flags;
        uint32_t slots[2] = {};
        qel::ScriptValueStack stack{slots, 0, 2};
        qel::ScriptNativeContext context{object, &stack};
        EXPECT_EQ(qel::PlayerRayTestNative(context), 1) << c.what;
        EXPECT_EQ(slots[1], c.result) << c.what;
        EXPECT_EQ(s_seenRay.calls, c.calls) << c.what;
        EXPECT_EQ(GetMultibodySystem().GetDebugDrawRays(), 0) << c.what << ": drawing is off after the test";
        // Without a ray the record is still blank, so there is nothing more to compare.
        if (c.calls == 0) continue;
        EXPECT_EQ(s_seenRay.drawing, 1) << c.what;
        EXPECT_EQ(s_seenRay.start.z, 35.0f) << c.what << ": from the start height above the character";
        EXPECT_EQ(s_seenRay.end.x, 100.0f) << c.what;
        EXPECT_EQ(s_seenRay.ignore, character) << c.what;
    }
    // The path test stays enabled in the player's record, so the lack of a player is the one thing
    // that can stop the ray.
    P().m_pathTest.flags = kPlayerPathTestEnabled;
    INSTANCE_EnsureExtraBlock(character)->player = nullptr;
    uint32_t slots[2] = {};
    qel::ScriptValueStack stack{slots, 0, 2};
    qel::ScriptNativeContext context{object, &stack};
    s_seenRay = SeenRay{};
    EXPECT_EQ(qel::PlayerRayTestNative(context), 1);
    EXPECT_EQ(slots[1], 0u) << "no player: false";
    EXPECT_EQ(s_seenRay.calls, 0);
    // The stub is global and would otherwise go on answering ray queries in later tests.
    SetCollisionRayQueryStub(nullptr);
    ReleaseMultibodySystem();
}

TEST(PlayerNativesDeathTest, NoValueStackTakesTheFatalPath) {
    qel::ScriptNativeContext context{nullptr, nullptr};
    // The variable is set before EXPECT_EXIT because the statement runs in a child process, which
    // takes over the environment as it is then. The child must end with the main thread's fatal
    // exit code and print the message below.
    setenv("VEMRA_HEADLESS", "1", 1);
    EXPECT_EXIT(qel::PlayerNative_GetMinusOne(context), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "value stack overflow");
}
