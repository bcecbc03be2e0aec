// Checks of unit intros before introduction: every reference inside the
// unit's data and a known object id, else the intro is skipped.
#include "instance/birth/intro_check.h"

#include <gtest/gtest.h>

#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "instance_test_support.h"

using instance_test::ArenaZeroed;
using instance_test::TestObject;

namespace {

ObjectTrackerEntry* g_known = nullptr;
ObjectTrackerEntry* LookUp(int32_t id) { return id == 3 ? g_known : nullptr; }

// One unit's data: two intros, an overrides block with its mask, a name, and
// a block elsewhere in the arena that the bad references point at.
struct UnitData {
    static constexpr uint32_t kSize = 1024;
    uint8_t* base = static_cast<uint8_t*>(ArenaZeroed(kSize));
    uint8_t* elsewhere = static_cast<uint8_t*>(ArenaZeroed(64));
    LevelIntro* intro = reinterpret_cast<LevelIntro*>(base);
    IntroOverrides* overrides = reinterpret_cast<IntroOverrides*>(base + 512);
    uint32_t* mask = reinterpret_cast<uint32_t*>(base + 600);
    char* name = reinterpret_cast<char*>(base + 700);
    SectionSpan span{base, kSize};

    UnitData() {
        intro->objectId = 3;
        intro->uniqueId = 40;
        std::memcpy(name, "crate", 6);
        intro->name = qel::Ref32<char>(name);
        overrides->kind = kIntroOverrideModel;
        overrides->payload.partMask = qel::Ref32<uint32_t>(mask);
        intro->overrides = qel::Ref32<IntroOverrides>(overrides);
    }
    // The block becomes an uber object's kind-17 record naming `count` rows
    // at `rows` (its word 48, the count, is no part mask then).
    void CommandRows(uint8_t* at, uint32_t count, uint8_t* rows) {
        auto* record = reinterpret_cast<IntroCommandRows*>(at);
        record->kind = kIntroOverrideCommandRows;
        record->rowCount = count;
        record->rows = qel::Ref32<int32_t>(reinterpret_cast<int32_t*>(rows));
        intro->overrides = qel::Ref32<IntroOverrides>(reinterpret_cast<IntroOverrides*>(at));
    }
    ~UnitData() {
        qel::GetDefaultAllocator()->Free(base);
        qel::GetDefaultAllocator()->Free(elsewhere);
    }
};

}  // namespace

TEST(IntroCheck, BadReferencesAndUnknownObjectsAreSkipped) {
    INSTANCE_InitPool();
    TestObject object;
    g_known = &object.entry;
    INSTANCE_SetObjectLookup(&LookUp);
    struct Case {
        const char* what;
        void (*spoil)(UnitData&);
        bool ok;
    };
    const Case cases[] = {
        {"sound intro", [](UnitData&) {}, true},
        {"spline outside", [](UnitData& u) { u.intro->spline = qel::Ref32<void>(u.elsewhere); }, false},
        {"overrides outside",
         [](UnitData& u) { u.intro->overrides = qel::Ref32<IntroOverrides>(reinterpret_cast<IntroOverrides*>(u.elsewhere)); },
         false},
        {"overrides running past the end",
         [](UnitData& u) {
             u.intro->overrides =
                 qel::Ref32<IntroOverrides>(reinterpret_cast<IntroOverrides*>(u.base + UnitData::kSize - 8));
         },
         false},
        {"part mask outside",
         [](UnitData& u) { u.overrides->payload.partMask = qel::Ref32<uint32_t>(reinterpret_cast<uint32_t*>(u.elsewhere)); },
         false},
        {"command rows in the unit",
         [](UnitData& u) { u.CommandRows(reinterpret_cast<uint8_t*>(u.overrides), 2, reinterpret_cast<uint8_t*>(u.mask)); },
         true},
        {"command rows outside",
         [](UnitData& u) { u.CommandRows(reinterpret_cast<uint8_t*>(u.overrides), 2, u.elsewhere); }, false},
        {"command rows running past the end",
         [](UnitData& u) { u.CommandRows(reinterpret_cast<uint8_t*>(u.overrides), 2, u.base + UnitData::kSize - 4); },
         false},
        {"command rows record running past the end",
         [](UnitData& u) {
             // Room for a 52-byte block only: its list reference would lie past the unit.
             auto* at = reinterpret_cast<IntroOverrides*>(u.base + UnitData::kSize - sizeof(IntroOverrides));
             at->kind = kIntroOverrideCommandRows;
             u.intro->overrides = qel::Ref32<IntroOverrides>(at);
         },
         false},
        {"name without its end",
         [](UnitData& u) {
             std::memset(u.base + UnitData::kSize - 4, 'x', 4);
             u.intro->name = qel::Ref32<char>(reinterpret_cast<char*>(u.base + UnitData::kSize - 4));
         },
         false},
        {"unknown object", [](UnitData& u) { u.intro->objectId = 9; }, false},
        {"no object", [](UnitData& u) { u.intro->objectId = 0; }, false},
    };
    for (const Case& c : cases) {
        UnitData unit;
        c.spoil(unit);
        EXPECT_EQ(INSTANCE_CheckIntro(unit.intro, unit.span, 2, 0), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(INSTANCE_IntroduceUnitIntro(unit.intro, unit.span, 2, 0, 0, false), nullptr) << c.what;
        }
    }
    UnitData unit;
    EXPECT_EQ(INSTANCE_CheckIntro(nullptr, unit.span, 2, 1), false);
    LevelIntro outside{};
    EXPECT_FALSE(INSTANCE_CheckIntro(&outside, unit.span, 2, 1)) << "an intro that is not in the unit's data";
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
}

// The demo unit as datagen writes it: crate_c's placement carries a kind-12
// block whose part mask lies in the unit, so the intro passes the checks and
// its instance takes the two values and hides parts 0 and 31.
TEST(IntroCheck, TheDemoUnitsModelOverridesReachTheInstance) {
    INSTANCE_InitPool();
    INSTANCE_ClearOverrideHandlers();
    INSTANCE_RegisterDefaultOverrideHandlers();
    const datagen::ResSectionSpec section = datagen::BuildLevelSection(datagen::DemoStartLevel());
    const auto size = static_cast<uint32_t>(section.data.size());
    auto* bytes = static_cast<uint8_t*>(ArenaZeroed(size));
    std::memcpy(bytes, section.data.data(), size);
    for (const auto& f : section.table0) {
        const uint32_t offset = qel::ArenaOffsetOf(bytes + f.targetOffset);
        std::memcpy(bytes + f.patchOffset, &offset, 4);
    }
    const auto* level = reinterpret_cast<const LevelRecord*>(bytes);
    LevelIntro* crate = nullptr;
    int32_t index = 0;
    for (uint32_t n = 0; n < level->intros.count; ++n) {
        LevelIntro& intro = level->intros.first.Get()[n];
        if (intro.uniqueId == 103) {
            crate = &intro;
            index = static_cast<int32_t>(n);
        }
    }
    ASSERT_NE(crate, nullptr);
    ASSERT_FALSE(crate->overrides.IsNull());
    EXPECT_EQ(crate->overrides->kind, kIntroOverrideModelAndParts);

    TestObject object;
    static ObjectTrackerEntry* s_crate = nullptr;
    s_crate = &object.entry;
    INSTANCE_SetObjectLookup([](int32_t) { return s_crate; });
    const SectionSpan span(bytes, size);
    Instance* i = INSTANCE_IntroduceUnitIntro(crate, span, 1, index, 0, false);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->value1, 4);
    EXPECT_EQ(i->value2, -2);
    EXPECT_EQ(i->hiddenParts, 0x80000001u);

    // The same placement with its mask reference cut off the unit's end is
    // skipped before anything reads the mask.
    crate->state = 0;
    crate->uniqueId = 104;
    crate->overrides->payload.partMask = qel::Ref32<uint32_t>(reinterpret_cast<uint32_t*>(bytes + size - 2));
    EXPECT_EQ(INSTANCE_IntroduceUnitIntro(crate, span, 1, index, 0, false), nullptr);

    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
    qel::GetDefaultAllocator()->Free(bytes);
}
