// Checks of unit intros before introduction: every reference inside the
// unit's data and a known object id, else the intro is skipped.
#include "instance/intro_check.h"

#include <gtest/gtest.h>

#include "data/stream/level_record.h"
#include "instance/instance_birth.h"
#include "instance/instance_pool.h"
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
        if (!c.ok) EXPECT_EQ(INSTANCE_IntroduceUnitIntro(unit.intro, unit.span, 2, 0, 0, false), nullptr) << c.what;
    }
    UnitData unit;
    EXPECT_EQ(INSTANCE_CheckIntro(nullptr, unit.span, 2, 1), false);
    LevelIntro outside{};
    EXPECT_FALSE(INSTANCE_CheckIntro(&outside, unit.span, 2, 1)) << "an intro that is not in the unit's data";
    INSTANCE_SetObjectLookup(nullptr);
    INSTANCE_InitPool();
}
