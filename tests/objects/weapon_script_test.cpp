// The gear's script classes: a "weaponbase" object fires its weapon at a
// target through message 412 and counts the launch; a "portablebase" object
// hangs its instance on another.
#include <gtest/gtest.h>

#include <vector>

#include "game/player/item_record.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "objects/family/object_launch.h"
#include "objects/small/weapon_record.h"
#include "objects/small/weapon_script.h"
#include "script/script_manager.h"
#include "native_class_builder.h"
#include "../script/script_fixture.h"

namespace scripttest {
namespace {

// The ids form one inheritance chain: 2612 derives from 2611, which derives from 2610.
constexpr uint32_t kInstanceClass = 2610, kWeaponClass = 2611, kMyWeapon = 2612;

// Message and query handlers are plain function pointers without a fixture argument, so what they
// record and answer lives in static members. Those outlast a single test and need resetting.
class WeaponScript : public ScriptWorld {
protected:
    void SetUp() override {
        WEAPON_RegisterScriptClasses();
        ScriptWorld::SetUp();
        datagen::ScriptTypeBuilder mine(kMyWeapon, 7, 1);
        mine.Name("myweapon").PackagePath("test/script/test/test").Base(kWeaponClass).Dependency(kWeaponClass);
        mine.States({0}).DataSize(4);
        Load({Build(NativeGameClass(kInstanceClass, 1, "instance", 0, 46)),
              Build(NativeGameClass(kWeaponClass, 2, "weaponbase", kInstanceClass, 1)), Build(mine)});
        weapon.serial = 9;
        weapon.messageHandler = &Record;
        weapon.queryHandler = &Answer;
        WEAPON_SetRecord(&weapon, &record);
        s_launches.clear();
    }
    void TearDown() override {
        // Drops the link to record while both weapon and record, members of this fixture, still
        // exist.
        WEAPON_SetRecord(&weapon, nullptr);
        ScriptWorld::TearDown();
    }
    // Copies the launch data so that a test can inspect it after FireAt has returned. The result 5
    // differs from the 0 of a refusal, which shows that FireAt hands back the handler's answer.
    static uintptr_t Record(Instance*, int32_t message, uintptr_t data) {
        if (message == 412) s_launches.push_back(*reinterpret_cast<const LaunchData*>(data));
        return message == 412 ? 5 : 0;
    }
    // The 1 is a bare nonzero mark and no address of an ItemUseData, so it must not be
    // dereferenced.
    static uintptr_t Answer(Instance*, int32_t query) { return query == 55 && s_hasItem ? 1 : 0; }
    // The target's requirement rows (query 55 of the target).
    static uintptr_t TargetAnswer(Instance*, int32_t query) {
        return query == 55 && s_targetUse != nullptr ? reinterpret_cast<uintptr_t>(s_targetUse) : 0;
    }
    static inline const ItemUseData* s_targetUse = nullptr;
    qel::NsWeaponBase* Make() {
        qel::ScriptType* t = Type(kMyWeapon);
        // The cast gives null for a failed creation as well as for an object of another class, so
        // callers check the result before using it.
        auto* object = dynamic_cast<qel::NsWeaponBase*>(
            GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
        if (object != nullptr) object->BindInstance(&weapon);
        return object;
    }
    static inline std::vector<LaunchData> s_launches;
    static inline bool s_hasItem = true;
    Instance weapon;
    WeaponRecord record;
};

TEST_F(WeaponScript, FireAtLaunchesOnlyForAWeaponWithAnItemRecordAtALiveTargetWithRequirementRows) {
    qel::NsWeaponBase* self = Make();
    ASSERT_NE(self, nullptr);
    EXPECT_NE(self->GetNativePart(), nullptr) << "made with its instance proxy";
    INSTANCE_InitPool();
    Instance* target = INSTANCE_Alloc();
    ASSERT_NE(target, nullptr);
    target->introUniqueID = 4242;
    // FireAt receives a pointer to an id, not an instance; this entry lets 4242 lead to target,
    // while 999 stays unknown.
    INSTANCE_RegisterUniqueID(target, 4242);
    target->position = qel::Vector3(1.0f, 2.0f, 3.0f);
    target->queryHandler = &TargetAnswer;
    const AmmoRequirementRow rows[1] = {AmmoRequirementRow{}};
    ItemUseData targetUse;
    targetUse.upgrades = AmmoRequirementTable{1, rows};
    ItemUseData noRows;
    const uint32_t id = 4242, unknown = 999;
    EXPECT_EQ(self->FireAt(nullptr), 0u);
    EXPECT_EQ(self->FireAt(&unknown), 0u);
    s_hasItem = false;
    // The target gets its valid row first, leaving the weapon's missing item as the only reason
    // for the refusal.
    s_targetUse = &targetUse;
    EXPECT_EQ(self->FireAt(&id), 0u);
    s_hasItem = true;
    // A target whose requirements give no row (none, or a table without
    // rows) is not fired at either.
    const ItemUseData* const withoutRows[] = {nullptr, &noRows};
    for (const ItemUseData* use : withoutRows) {
        s_targetUse = use;
        EXPECT_EQ(self->FireAt(&id), 0u);
    }
    EXPECT_TRUE(s_launches.empty());
    // Five refused calls precede this, and none of them may advance the counter.
    EXPECT_EQ(record.launchCounter, 0);
    s_targetUse = &targetUse;
    EXPECT_EQ(self->FireAt(&id), 5u);
    ASSERT_EQ(s_launches.size(), 1u);
    EXPECT_EQ(record.launchCounter, 1);
    const LaunchData& launch = s_launches[0];
    EXPECT_EQ(launch.target.Get(), target);
    EXPECT_EQ(launch.holder.Get(), &weapon);
    EXPECT_FLOAT_EQ(launch.factor, 1.0f);
    EXPECT_EQ(launch.hasTargetPoint, 1);
    EXPECT_EQ(launch.targetBone, -1);
    // The aim point comes from the target's position (1, 2, 3), hence z = 3.
    EXPECT_FLOAT_EQ(launch.targetPoint.z, 3.0f);
    // targetUse is a local of this test, so the static pointer must not outlive it.
    s_targetUse = nullptr;
    INSTANCE_UnregisterUniqueID(target);
    INSTANCE_InitPool();
}

}  // namespace
}  // namespace scripttest
