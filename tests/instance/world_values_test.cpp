// The level-switching script values: terrain groups found at each use and
// their shared instance with its thread, cells and lights found at start and
// never read once their unit is gone, and the under-water ray ramps.
#include "instance/values/world_value_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "../script/script_fixture.h"
#include "core/tracker/game_tracker.h"
#include "frame/ray_ramps.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/values/effect_values.h"
#include "game/markup/vq_game_notifier.h"
#include "instance_test_support.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"
#include "data/stream/unit_scene.h"
#include "script/script_image.h"
#include "script/script_object.h"

namespace {

using datagen::ScriptInitial;
using datagen::ScriptMember;
using datagen::ScriptSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;

constexpr uint32_t kGameBaseType = 3500;
constexpr uint32_t kHolderType = 3501;
constexpr uint32_t kPlainType = 3502;
constexpr uint32_t kGroupType = 3503;
constexpr uint32_t kCellType = 3504;
constexpr uint32_t kLightType = 3505;
constexpr uint32_t kRayType = 3506;
constexpr const char* kGame = "game/script/game/game";
constexpr int32_t kUnit = 7;

// Members of the holder: terrain groups 0 and 5 (past the unit's two), a
// group of another unit, cells 1 and 9 (past the unit's three), light 1 and
// ray 0 of the unit.
constexpr uint16_t kGroup = 4, kGroupOutside = 8, kGroupElsewhere = 12, kCell = 16, kCellOutside = 24,
                   kLight = 32, kRay = 40;

// The words become the value's leading fields: Words({7, 1}) starts a cell with unit 7 and index
// 1.
ScriptInitial Words(std::vector<uint32_t> words) {
    std::vector<ScriptInitial> fields;
    for (uint32_t w : words) fields.push_back(ScriptInitial::Word(w));
    return ScriptInitial::Record({ScriptInitial::Record(fields)});
}

// Rows carry no number of their own; a native is identified by the place at which its row is added
// to the type's table.
datagen::ScriptFunctionSpec NativeRow() {
    datagen::ScriptFunctionSpec f;
    f.native = true;
    f.frameSize = 32;
    return f;
}

// Copies the bits of the float, since natives read their arguments as raw words. 2.0f becomes
// 0x40000000, where a cast would give 2.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Builds a script type, the holder, whose members are the values under test, next to stream units
// whose records those values look up. Whether a test loads the unit before or after it starts the
// holder decides what the values find, so the order of Loaded and Started matters in each test.
class WorldValues : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        INSTANCE_RegisterEffectValueClasses();
        // The ray values pass their ramps on through this hook; pointing it at RAY_QueueRamp lets
        // the tests see them in RAY_GetRamps.
        WORLDVALUES_SetRayRampQueue(&RAY_QueueRamp);
        ScriptWorld::SetUp();
        // The unit table and the ramps are global, so they are emptied here and again in TearDown,
        // and a test does not see units or ramps of the one before.
        STREAM_ResetUnitTable();
        RAY_ClearRamps();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        gGT.gameTimeMs = 10000;
        ScriptTypeBuilder gameBase(kGameBaseType, 2, 1);
        gameBase.Name("gamebase").PackagePath(kGame).States({0}).DataSize(4);
        ScriptTypeBuilder holder(kHolderType, 5, 1);
        holder.Name("holder").PackagePath("test/script/test/test").Base(kGameBaseType).Dependency(kGameBaseType);
        // The last member, the ray at offset 40, takes 8 bytes, hence 48. A new member has to
        // raise this size.
        holder.States({0}).DataSize(48);
        for (uint32_t dep : {kGroupType, kCellType, kLightType, kRayType}) holder.Dependency(dep);
        // A member is entered twice at the same offset: once with its type and initial words, once
        // in the list of native members.
        auto member = [&](uint32_t type, uint16_t at, std::vector<uint32_t> words) {
            holder.Member(ScriptMember{ScriptSpec::Native(type), at, Words(std::move(words))});
            holder.NativeMember(type, at);
        };
        member(kGroupType, kGroup, {kUnit, 0});
        member(kGroupType, kGroupOutside, {kUnit, 5});
        member(kGroupType, kGroupElsewhere, {kUnit + 1, 0});
        member(kCellType, kCell, {kUnit, 1});
        member(kCellType, kCellOutside, {kUnit, 9});
        // A light is given by its index alone. Its unit is the one whose script object has the
        // type of the script that holds the value.
        member(kLightType, kLight, {1});
        member(kRayType, kRay, {static_cast<uint32_t>(kUnit)});   // unit 7, key 0
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").Dependency(kGroupType).States({0}).DataSize(8);
        // The same group as the holder's first member, but in a script that does not derive from
        // gamebase; the message quotes its script number 9, not the type id 3502.
        plain.Member(ScriptMember{ScriptSpec::Native(kGroupType), 4, Words({kUnit, 0})});
        plain.NativeMember(kGroupType, 4);
        auto valueType = [&](uint32_t id, uint16_t script, const char* name, uint32_t size, int rows) {
            ScriptTypeBuilder b(id, 2, script);
            b.Name(name).PackagePath(kGame).ValueType().States({0}).DataSize(size);
            for (int row = 0; row < rows; ++row) b.Function(NativeRow());
            return Build(b);
        };
        Load({valueType(kGroupType, 90, "terraingroup", 4, 4), valueType(kCellType, 91, "cell", 8, 5),
              valueType(kLightType, 92, "light", 8, 5), valueType(kRayType, 93, "underwaterray", 8, 5),
              Build(gameBase), Build(holder), Build(plain)});
        GetScriptManager()->SetGameClasses(0, kGameBaseType);
        result = static_cast<uint32_t*>(ArenaZeroed(16));
    }
    void TearDown() override {
        // Units go while their level records, kept in `keep`, still exist. A unit that the test
        // has already dumped sits in a reset slot, which reads as free, so Dump returns at once.
        for (StreamUnit* unit : loaded) Dump(unit);
        for (qel::GCRoot& root : roots) root.Release();
        roots.clear();
        qel::GetDefaultAllocator()->Free(result);
        for (void* p : keep) qel::GetDefaultAllocator()->Free(p);
        RAY_ClearRamps();
        STREAM_ResetUnitTable();
        DestroyScene();
        // The scene's cell groups were made from the data of these fixtures, so the fixtures go
        // after the scene.
        blocks.clear();
        ScriptWorld::TearDown();
    }

    // Zeroed arena memory that lives until TearDown. Loaded depends on the zeroes: flags, counts
    // and pointers it does not set start as 0.
    void* Keep(size_t bytes) {
        keep.push_back(ArenaZeroed(bytes));
        return keep.back();
    }
    // A loaded unit in `slot`: two terrain groups (the first with flags),
    // three cells with their scene cells, two lights and one ray.
    StreamUnit* Loaded(int32_t slot, int32_t unitId) {
        auto* level = static_cast<LevelRecord*>(Keep(sizeof(LevelRecord)));
        level->unitId = unitId;
        auto* groups = static_cast<LevelTerrainGroup*>(Keep(2 * sizeof(LevelTerrainGroup)));
        // GroupFlags reads the collision record of group 0, so that is the group that gets one.
        groups[0].collision = static_cast<LevelTerrainCollision*>(Keep(sizeof(LevelTerrainCollision)));
        level->terrainGroups.count = 2;
        level->terrainGroups.first = groups;
        auto* cells = static_cast<LevelCell*>(Keep(3 * sizeof(LevelCell)));
        level->cells.count = 3;
        level->cells.first = cells;
        auto* lights = static_cast<LevelLight*>(Keep(2 * sizeof(LevelLight)));
        level->lights.count = 2;
        level->lights.first = lights;
        auto* block = static_cast<LevelMarkerBlock*>(Keep(sizeof(LevelMarkerBlock)));
        block->underWaterRayCount = 1;
        block->underWaterRays = static_cast<uint8_t*>(Keep(kLevelUnderWaterRaySize));
        level->markerBlock = block;
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        unit->unitId = unitId;
        unit->loadState = kStreamUnitLoaded;
        unit->level = level;
        // The row must have as many scene cells as the level has cell records, because the loop
        // below pairs them by index.
        blocks.push_back(std::make_unique<SceneBlockFixture>(RowOfCells(3, false)));
        level->sceneBlock = blocks.back()->Data();
        unit->cellGroup = SCENE_GetWorldScene()->AddCellGroup(blocks.back()->Data());
        for (uint32_t i = 0; i < 3; ++i) {
            auto* user = new CellUserData;
            // This ties scene cell i to level cell i, so that switching the record's cell reaches
            // the right scene cell.
            user->record = &cells[i];
            unit->cellGroup->GetCell(i)->SetUserData(user);
        }
        // The notifier is told last, when the unit's level and cell group are in place.
        GetVQGameNotifier().OnUnitLoaded(unit);
        loaded.push_back(unit);
        return unit;
    }
    // The reverse of Loaded: the notifier hears of it while the unit is still whole, then the cell
    // group is released and the slot is reset.
    void Dump(StreamUnit* unit) {
        if (unit->loadState == kStreamUnitFree) return;
        GetVQGameNotifier().OnUnitDumped(unit);
        unit->cellGroup->Release();
        *unit = StreamUnit{};
    }
    qel::ScriptObject* Started(uint32_t typeId, StreamUnit* ownerOf = nullptr) {
        qel::ScriptType* type = Type(typeId);
        qel::ScriptObject* object = type->GetNativeType()->CreateObject(type);
        // Rooted before it is started, as nothing else holds a new object. The unit's script
        // object is also set before the start, because a light searches the units at that moment.
        roots.emplace_back(object);
        if (ownerOf != nullptr) ownerOf->scriptObject = object;   // a unit script of this type
        object->StartObject();
        return object;
    }
    template <class T>
    static T* At(qel::ScriptObject* object, uint16_t offset) {
        return reinterpret_cast<T*>(object->GetData() + offset);
    }
    // Same calling scheme as in a script: `self` is the address of the value inside the holder's
    // data, and the slot is filled with 0xAA so that an unwritten answer does not pass for 0.
    uint32_t Call(uint32_t typeId, uint32_t row, void* self, std::vector<uint32_t> args = {}) {
        result[0] = 0xAAAAAAAAu;
        const uint32_t index = Type(typeId)->GetImage()->functions.Get()[row].nativeFunction;
        qel::NativeFunction f = qel::GetNativeFunction(index);
        EXPECT_NE(f.immediate, nullptr) << row;
        if (f.immediate != nullptr)
            f.immediate(static_cast<qel::ScriptObject*>(self), static_cast<int32_t>(args.size()), args.data(),
                        qel::Ref32<void>(result));
        return result[0];
    }
    uint8_t GroupFlags(StreamUnit* unit) { return unit->level->terrainGroups.first.Get()[0].collision.Get()->flags; }
    // A shared terrain group instance has its own script thread, so this count shows when one
    // retires.
    static size_t Threads() { return GetScriptManager()->GetThreadCount(); }

    uint32_t* result = nullptr;
    std::vector<void*> keep;
    std::vector<std::unique_ptr<SceneBlockFixture>> blocks;
    std::vector<StreamUnit*> loaded;
    // Keeps started objects from being collected; a test clears it to let the holder go.
    std::vector<qel::GCRoot> roots;
};

TEST_F(WorldValues, TerrainGroupSwitchesItsTwoDisabledBits) {
    StreamUnit* unit = Loaded(3, kUnit);
    qel::ScriptObject* holder = Started(kHolderType);
    auto* group = At<NtTerrainGroup>(holder, kGroup);
    // 0x81 has neither of the two switched bits, so a write that replaced the byte instead of
    // changing bits 2 and 3 would show: 0x81 | 0x0C is 0x8D.
    unit->level->terrainGroups.first.Get()[0].collision.Get()->flags = 0x81;
    Call(kGroupType, 2, group, {0});
    EXPECT_EQ(GroupFlags(unit), 0x8D) << "bits 2 and 3 set, the others kept";
    EXPECT_EQ(Call(kGroupType, 3, group) & 0xFF, 1u) << "answers the state SetEnabled(false) leaves";
    // The flags are the third byte of the record, so 0x8D appears as 0x8D << 16.
    EXPECT_EQ(Call(kGroupType, 1, group), 0x8D0000u) << "the flag record as one word";
    Call(kGroupType, 2, group, {1});
    EXPECT_EQ(GroupFlags(unit), 0x81);
    EXPECT_EQ(Call(kGroupType, 3, group) & 0xFF, 0u);
    unit->level->terrainGroups.first.Get()[0].collision.Get()->flags = 0x04;
    EXPECT_EQ(Call(kGroupType, 3, group) & 0xFF, 0u) << "one bit is not both";
    EXPECT_FALSE(Logged("can't find terrain group"));
}

TEST_F(WorldValues, AnUnresolvedTerrainGroupReportsAndAnswersTheDefaults) {
    Loaded(3, kUnit);
    qel::ScriptObject* holder = Started(kHolderType);
    auto* outside = At<NtTerrainGroup>(holder, kGroupOutside);
    // One call logs two lines: the lookup reports its failure first, then the native that needed
    // the group does.
    Call(kGroupType, 2, outside, {0});
    EXPECT_TRUE(Logged("NtTerrainGroup::ResolveTerrainGroup: can't find terrain group."));
    EXPECT_TRUE(Logged("NtTerrainGroup::SetEnabled: can't find terrain group."));
    EXPECT_EQ(Call(kGroupType, 1, outside), 0u);
    auto* elsewhere = At<NtTerrainGroup>(holder, kGroupElsewhere);
    EXPECT_EQ(Call(kGroupType, 3, elsewhere) & 0xFF, 0u) << "its unit is not loaded";
    EXPECT_TRUE(Logged("NtTerrainGroup::IsEnabled: can't find terrain group."));
    // Resolved at each use: the unit loading later is seen.
    StreamUnit* later = Loaded(4, kUnit + 1);
    Call(kGroupType, 2, elsewhere, {0});
    // The unit's records start zeroed, so after switching off the flags are exactly the two
    // disabled bits.
    EXPECT_EQ(GroupFlags(later), kTerrainGroupDisabledBits);
    // Equals: the same shared instance only.
    auto* group = At<NtTerrainGroup>(holder, kGroup);
    EXPECT_EQ(Call(kGroupType, 0, group, {qel::ArenaOffsetOf(group)}) & 0xFF, 1u);
    EXPECT_EQ(Call(kGroupType, 0, group, {qel::ArenaOffsetOf(elsewhere)}) & 0xFF, 0u);
    // A null argument is answered with 0. An unwritten slot would read 0xAA here and fail the
    // check.
    EXPECT_EQ(Call(kGroupType, 0, group, {0}) & 0xFF, 0u);
}

TEST_F(WorldValues, TerrainGroupOutsideAGameBaseScriptReports) {
    // Starting the object is enough to get the message; no unit has to be loaded.
    Started(kPlainType);
    EXPECT_TRUE(Logged("This TerrainGroup data was defined in a script of type 9, which does not derive from script "
                       "type GameBase, and so will not work (try defining this data in a script of type Unit instead)"));
}

TEST_F(WorldValues, ACopyOutlivesItsSourceAndTheThreadRetiresAfterTheLast) {
    qel::ScriptObject* holder = Started(kHolderType);
    // Taken after the start, so it includes one thread for each of the holder's three groups. The
    // counts below are measured against it.
    const size_t threads = Threads();
    NtTerrainGroupInst* shared = At<NtTerrainGroup>(holder, kGroup)->instance.Get();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->owner.Get(), holder);
    qel::NativeScriptType* type = Type(kGroupType)->GetNativeType();
    auto* copy = static_cast<NtTerrainGroup*>(Keep(sizeof(NtTerrainGroup)));
    type->ConstructValue(copy, nullptr);
    EXPECT_TRUE(copy->instance.IsNull());
    type->CopyValue(copy, At<NtTerrainGroup>(holder, kGroup));
    // A copy onto itself must leave the reference count alone: it stays at 2, one for the holder's
    // value and one for `copy`.
    type->CopyValue(copy, copy);
    EXPECT_EQ(copy->instance.Get(), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);

    // The holder (the source) goes: the copy keeps the instance and its thread.
    roots.clear();
    // The holder has lost its root and is collected here. Its value drops a reference, which
    // leaves 1, and the instance's owner reads as null instead of pointing at the dead object.
    qel::GetGarbageCollector()->CollectUntilStable();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(shared->owner.Get(), nullptr);
    GetScriptManager()->Update(0.0f);
    EXPECT_EQ(Threads(), threads - 2) << "only the threads of the holder's two other groups retire";
    // The last value goes: the next update retires its thread.
    type->DestructValue(copy);
    // Dropping the last reference does not end the thread by itself; the script manager retires it
    // in its next Update.
    EXPECT_EQ(Threads(), threads - 2);
    GetScriptManager()->Update(0.0f);
    EXPECT_EQ(Threads(), threads - 3);
}

TEST_F(WorldValues, CellsAreFoundAtStartAndNeverReadOnceTheirUnitIsGone) {
    StreamUnit* unit = Loaded(3, kUnit);
    qel::ScriptObject* holder = Started(kHolderType);
    auto* cell = At<NtCell>(holder, kCell);
    // Index 1 of the unit's three cell records. The value holds the record found at start and does
    // not search again at a call.
    ASSERT_EQ(cell->cell.Get(), unit->level->cells.first.Get() + 1);
    Call(kCellType, 1, cell, {0});
    EXPECT_FALSE(unit->cellGroup->GetCell(1)->IsEnabled());
    EXPECT_TRUE(unit->cellGroup->GetCell(0)->IsEnabled());
    EXPECT_EQ(Call(kCellType, 2, cell) & 0xFF, 0u);
    Call(kCellType, 1, cell, {1});
    EXPECT_EQ(Call(kCellType, 2, cell) & 0xFF, 1u);
    char label[32];
    EXPECT_STREQ(NtCell_DebugLabel(cell, label, sizeof label), "Cell ID[7/1]");
    EXPECT_EQ(Call(kCellType, 0, cell, {qel::ArenaOffsetOf(cell)}) & 0xFF, 1u);

    auto* outside = At<NtCell>(holder, kCellOutside);
    EXPECT_TRUE(outside->cell.IsNull()) << "index past the unit's cells";
    EXPECT_TRUE(Logged("NtCell::Start('7'): could not find cell"));
    EXPECT_STREQ(NtCell_DebugLabel(outside, label, sizeof label), "Bad Cell Init");
    // Compared with itself, so equal pointers are not enough: an unfound cell is unequal even
    // then.
    EXPECT_EQ(Call(kCellType, 0, outside, {qel::ArenaOffsetOf(outside)}) & 0xFF, 0u) << "unset equals nothing";

    Dump(unit);
    // Emptied so that the messages checked next can come from the calls below alone.
    scripttest::CapturedLog().clear();
    Call(kCellType, 1, cell, {0});
    EXPECT_TRUE(Logged("NtCell::SetEnabled(false) => Cell could not be found."));
    EXPECT_EQ(Call(kCellType, 2, cell) & 0xFF, 0u);
    EXPECT_TRUE(Logged("NtCell::IsEnabled() => Cell could not be found."));
    EXPECT_STREQ(NtCell_DebugLabel(cell, label, sizeof label), "Bad Cell Init");
}

TEST_F(WorldValues, ACellOfAUnitNotLoadedAtStartStaysUnfound) {
    qel::ScriptObject* holder = Started(kHolderType);
    // The unit arrives after the start. A terrain group would find it at its next use; a cell
    // searches just once and stays null.
    Loaded(3, kUnit);
    auto* cell = At<NtCell>(holder, kCell);
    EXPECT_TRUE(cell->cell.IsNull());
    Call(kCellType, 1, cell, {1});
    EXPECT_TRUE(Logged("NtCell::SetEnabled(true) => Cell could not be found."));
}

TEST_F(WorldValues, ALightTakesTheLastMatchingUnitsLight) {
    StreamUnit* first = Loaded(2, kUnit);
    StreamUnit* second = Loaded(5, kUnit + 1);
    qel::ScriptObject* holder = Started(kHolderType, first);
    second->scriptObject = holder;
    // Started again now that both units' objects have the holder's type.
    Type(kLightType)->GetNativeType()->StartMember(At<NtLight>(holder, kLight), holder, nullptr);
    auto* light = At<NtLight>(holder, kLight);
    // Both units' objects now have the holder's type. Slot 5 is visited after slot 2 and wins, and
    // index 1 picks the second of its lights.
    ASSERT_EQ(light->light.Get(), second->level->lights.first.Get() + 1);
    Call(kLightType, 1, light, {0});
    EXPECT_EQ(second->level->lights.first.Get()[1].disabled, 1);
    // The light with the same index in the other matching unit must stay untouched.
    EXPECT_EQ(first->level->lights.first.Get()[1].disabled, 0);
    EXPECT_EQ(Call(kLightType, 2, light) & 0xFF, 0u);
    Call(kLightType, 1, light, {1});
    EXPECT_EQ(Call(kLightType, 2, light) & 0xFF, 1u);
    char label[32];
    EXPECT_STREQ(NtLight_DebugLabel(light, label, sizeof label), "Light ID[1]");

    Dump(second);
    second->scriptObject = nullptr;
    scripttest::CapturedLog().clear();
    // The unit in slot 2 still matches, but the light does not fall back on it: once its own unit
    // is gone, it counts as not found.
    EXPECT_EQ(Call(kLightType, 2, light) & 0xFF, 0u);
    EXPECT_TRUE(Logged("NtLight::IsEnabled() => Light 1 could not be found."));
    Call(kLightType, 1, light, {1});
    EXPECT_TRUE(Logged("NtLight::SetEnabled(true) => Light 1 could not be found."));
    EXPECT_STREQ(NtLight_DebugLabel(light, label, sizeof label), "Bad Light Init");
    first->scriptObject = nullptr;
}

TEST_F(WorldValues, ALightWithoutAMatchingUnitReports) {
    Loaded(2, kUnit);
    // The loaded unit has a light 1, but no script object, so no unit matches the holder's type.
    qel::ScriptObject* holder = Started(kHolderType);
    EXPECT_TRUE(At<NtLight>(holder, kLight)->light.IsNull());
    EXPECT_TRUE(Logged("could not find light 1"));
}

TEST_F(WorldValues, RayRampsReachTheirEndAndAZeroRampEndsAtTheNextUpdate) {
    StreamUnit* unit = Loaded(3, kUnit);
    qel::ScriptObject* holder = Started(kHolderType);
    auto* ray = At<NtUnderWaterRay>(holder, kRay);
    EXPECT_EQ(ray->unitId, kUnit);
    EXPECT_EQ(ray->key, 0);
    UnderWaterRayItem* item = RAY_Find(kUnit, 0);
    ASSERT_NE(item, nullptr);

    // Zero, negative and not-a-number lengths behave alike. NAN needs its own case because
    // comparisons such as seconds <= 0 are false for it.
    for (float seconds : {0.0f, -3.0f, NAN}) {
        // Starts away from the target, so that the 1.0 read after the update can come from the
        // ramp alone.
        item->intensity = 0.25f;
        Call(kRayType, 4, ray, {FloatWord(seconds)});
        ASSERT_EQ(RAY_GetRamps().size(), 1u) << seconds;
        RAY_UpdateRamps();
        EXPECT_EQ(item->intensity, 1.0f) << seconds;
        EXPECT_TRUE(RAY_GetRamps().empty()) << seconds;
    }

    // Row 3 ramps down to 0 where row 4 ramps up to 1. After 500 of 2000 ms the ray has gone from
    // 1 to 1 - 0.25 = 0.75.
    Call(kRayType, 3, ray, {FloatWord(2.0f)});
    gGT.gameTimeMs += 500;
    RAY_UpdateRamps();
    EXPECT_NEAR(item->intensity, 0.75f, 1e-5f) << "a quarter of the way, on the clock in seconds";
    // The clock now stands at 2500 ms, past the ramp's 2000. The intensity stops at exactly 0
    // instead of running on to -0.25, and the entry is removed.
    gGT.gameTimeMs += 2000;
    RAY_UpdateRamps();
    EXPECT_EQ(item->intensity, 0.0f);
    EXPECT_TRUE(RAY_GetRamps().empty());

    // A ray whose unit goes mid-ramp is not written again; its entry goes.
    Call(kRayType, 4, ray, {FloatWord(5.0f)});
    Dump(unit);
    // The entry is still queued when the unit goes; the next update finds no ray for it and drops
    // it.
    RAY_UpdateRamps();
    EXPECT_TRUE(RAY_GetRamps().empty());
    Call(kRayType, 4, ray, {FloatWord(5.0f)});
    EXPECT_TRUE(RAY_GetRamps().empty()) << "no ray: nothing queued";

    NtUnderWaterRay same{kUnit, 0};
    NtUnderWaterRay other{kUnit, 1};
    EXPECT_EQ(Call(kRayType, 0, ray, {qel::ArenaOffsetOf(ray)}) & 0xFF, 1u);
    // The argument is an arena offset, so the value to compare with needs a copy in the arena; the
    // local has no such offset. It differs from the holder's ray in its key alone, 1 against 0.
    auto* otherInArena = static_cast<NtUnderWaterRay*>(Keep(sizeof other));
    *otherInArena = other;
    EXPECT_EQ(Call(kRayType, 0, ray, {qel::ArenaOffsetOf(otherInArena)}) & 0xFF, 0u);
    (void)same;
}

}  // namespace
