// Freeing the effects whose owner is gone and the effects of a dumped unit.
#include "render/layer/fx_instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "instance/instance.h"
#include "render/layer/dynamic_light.h"

namespace {

class EffectRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        GetEffectPool().Reset();
        gActiveEffects = nullptr;
        owner.serial = 7;
    }
    void TearDown() override {
        gActiveEffects = nullptr;
        GetEffectPool().Reset();
        DynamicLight_ResetAll();
    }
    // Appends a pool record to the end of the active list.
    FXInstance* Add(Instance* by, uint32_t serial) {
        FXInstance* effect = GetEffectPool().Alloc();
        effect->owner = by;
        effect->ownerSerial = serial;
        FXInstance** end = &gActiveEffects;
        while (*end) end = &(*end)->next;
        *end = effect;
        return effect;
    }
    static std::vector<FXInstance*> Active() {
        std::vector<FXInstance*> list;
        for (FXInstance* e = gActiveEffects; e; e = e->next) list.push_back(e);
        return list;
    }
    Instance owner;
};

}  // namespace

TEST_F(EffectRemoval, OrphanedAndEndingEffectsAreFreedAndTheRestKeepTheirOrder) {
    FXInstance* live = Add(&owner, 7);
    FXInstance* ending = Add(&owner, 7);
    ending->kind = kFxEnding;
    FXInstance* orphan = Add(&owner, 6);
    orphan->kind = kFxKindLight;
    DynamicLightSlot* light = INSTANCE_AddDynamicLight(&owner, -1, 255, 255, 255, 1.0f, 100.0f, -1, 3, nullptr);
    ASSERT_NE(light, nullptr);
    orphan->lightId = light->creation;
    FXInstance* ownerless = Add(nullptr, 0);
    FXInstance* last = Add(&owner, 7);

    RemoveOrphanedEffects();
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{live, ownerless, last}));
    EXPECT_EQ(GetEffectPool().InUseCount(), 3);
    EXPECT_EQ(light->instance, nullptr) << "the orphaned light effect's light goes with it";

    // Nothing left to free: a second pass changes nothing.
    RemoveOrphanedEffects();
    EXPECT_EQ(Active().size(), 3u);
}

TEST_F(EffectRemoval, ADumpedUnitLosesItsEffectsButNotKeptOnesOrOtherUnits) {
    FXInstance* other = Add(&owner, 7);
    other->unitId = 2;
    FXInstance* first = Add(&owner, 7);
    first->unitId = 1;
    FXInstance* kept = Add(&owner, 7);
    kept->unitId = 1;
    kept->flags = kFxFlagKept;
    FXInstance* table = Add(&owner, 7);
    table->unitId = 1;
    table->kind = kFxKindTable;
    gEffectTable[2] = table;
    FXInstance* none = Add(&owner, 7);

    FX_RemoveUnitEffects(-1);
    EXPECT_EQ(Active().size(), 5u) << "effects of no unit belong to no dumped unit";
    FX_RemoveUnitEffects(1);
    EXPECT_EQ(Active(), (std::vector<FXInstance*>{other, kept, none}));
    EXPECT_EQ(gEffectTable[2], nullptr) << "a table effect leaves the effect table";
    EXPECT_EQ(GetEffectPool().InUseCount(), 3);
}
