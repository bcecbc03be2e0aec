#include "objects/small/gear_item.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

#include "camera/camera_manager.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channel.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "datagen/object_writer.h"
#include "game/player/global_player_block.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/family/launch_aim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_state.h"
#include "objects/small/personal_light.h"
#include "physics/body.h"
#include "ui/hud_display_masks.h"
#include "ui/hud_flags.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

std::vector<std::string> g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log.emplace_back(text); }

class GearItemTest : public PhysicalBirthTest {
protected:
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.gameTimeMs = 10000;
        gGT.frameTime = 1.0f;
    }
    void TearDown() override {
        PLAYER_TrackedObjectTable() = nullptr;
        PersonalLight::ResetMode();
        PhysicalBirthTest::TearDown();
    }
    Instance* Gear(const datagen::ObjectDefinitionSpec& spec = datagen::DemoGearDefinition()) {
        return BirthObject(spec, Vector3(0, 0, 10, 0), "gear", 3500);
    }
    static datagen::ObjectDefinitionSpec Kind(int32_t kind, uint16_t itemFlags = 0) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
        spec.gear->record.kind = kind;
        spec.gear->record.itemFlags = itemFlags;
        return spec;
    }
    // A plain physical instance to hold things.
    Instance* Holder() {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        ObjectTrackerEntry& entry = Track(spec, "holder", 9);
        return INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, 0);
    }
    static GearData& Data(Instance* i) {
        GearData* d = GEAR_Get(i);
        EXPECT_NE(d, nullptr);
        return *d;
    }
    static void SetCount(Instance* gear, int32_t count) {
        INSTANCE_PostMessage(gear, 115, static_cast<uintptr_t>(static_cast<intptr_t>(count)));
    }
    static void PickUp(Instance* gear, Instance* by, int32_t segment = 0) {
        qel::ScratchMessageData m{0.0f, 0.0f, 0, segment, by};
        INSTANCE_PostMessage(gear, 380, reinterpret_cast<uintptr_t>(&m));
    }
};

TEST(GearObjectData, TheLoaderRefusesGearDataItCannotRead) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
    spec.gear->body = PhysicsBodyRecord{};
    spec.gear->launch = GearLaunchRecord{};
    const datagen::ResSectionSpec built = datagen::BuildObjectSection(3500, spec);
    struct Case {
        const char* what;
        void (*corrupt)(GearObjectRecord& r);
        const char* why;
    } cases[] = {
        {"intact", [](GearObjectRecord&) {}, ""},
        {"kind past the table", [](GearObjectRecord& r) { r.kind = kGearKindCount; }, "gear kind outside the kind table"},
        {"negative kind", [](GearObjectRecord& r) { r.kind = -1; }, "gear kind outside the kind table"},
        {"negative maximum", [](GearObjectRecord& r) { r.maximumCount = -1; }, "gear with a negative count or cooldown"},
        {"negative refill", [](GearObjectRecord& r) { r.refill = -2; }, "gear with a negative count or cooldown"},
        {"negative cooldown", [](GearObjectRecord& r) { r.cooldown = -1; }, "gear with a negative count or cooldown"},
        {"body parameters",
         [](GearObjectRecord& r) { r.body = qel::Ref32<PhysicsBodyRecord>::FromOffset(r.body.Offset() + 100000); },
         "gear body parameters outside the object"},
        {"launch record",
         [](GearObjectRecord& r) { r.launch = qel::Ref32<GearLaunchRecord>::FromOffset(0xFFFFFFF0u); },
         "gear launch record outside the object"},
    };
    for (const Case& k : cases) {
        LoadedSection section(built);
        auto* def = section.As<ObjectDefinition>();
        k.corrupt(*reinterpret_cast<GearObjectRecord*>(def->familyData.Get()));
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(def, section.Size(), &why), k.why[0] == '\0') << k.what;
        EXPECT_EQ(why, k.why) << k.what;
    }
    // Data ending inside the record.
    LoadedSection cut(built);
    auto* def = cut.As<ObjectDefinition>();
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(def, def->familyData.Offset() - qel::ArenaOffsetOf(def) + 100, &why));
}

// A grapple's object holds its rope tuning: the demo grapple loads with its
// lengths and node count in place; one cut inside the tuning is refused.
TEST(GearObjectData, AGrappleWithoutItsRopeTuningIsRefused) {
    const datagen::ResSectionSpec built = datagen::BuildObjectSection(3505, datagen::DemoGrappleDefinition());
    LoadedSection section(built);
    auto* def = section.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, section.Size(), &why)) << why;
    const auto* grapple = reinterpret_cast<const GearGrappleRecord*>(def->familyData.Get());
    EXPECT_EQ(grapple->gear.kind, kGearKindGrapple);
    EXPECT_EQ(grapple->minFreeLength, 50.0f);
    EXPECT_EQ(grapple->minFreeHeldPlayer, 100.0f);
    int32_t nodes = 0;
    std::memcpy(&nodes, reinterpret_cast<const uint8_t*>(grapple) + kGearRopeNodeCountOffset, sizeof nodes);
    EXPECT_EQ(nodes, datagen::kDemoGrappleRopeNodes);

    LoadedSection cut(built);
    def = cut.As<ObjectDefinition>();
    const uint32_t inside = def->familyData.Offset() - qel::ArenaOffsetOf(def) + kGearGrappleRecordMinBytes - 4;
    EXPECT_FALSE(ObjectDefinition_Check(def, inside, &why));
    EXPECT_EQ(why, "grapple rope tuning outside the object");
}

// A grapple's aim-pose models are read only when the set, each model, its
// coefficients and its features lie in the object and the counts fit.
TEST(GearObjectData, TheLoaderRefusesAimPoseModelsItCannotRead) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
    spec.gear->record.kind = kGearKindGrapple;
    datagen::ObjectDefinitionSpec::Gear::AimPoseModel model;
    model.coefficients = {0.0f, 0.0f, 1.0f, 0.5f};   // [1, x]: two rows
    model.features = {GearAimPoseFeature{0, {}, 1.0f}};
    spec.gear->aimPoseModels = {model, model};
    const datagen::ResSectionSpec built = datagen::BuildObjectSection(3510, spec);
    using Set = GearAimPoseSet;
    using Model = GearAimPoseModel;
    struct Case {
        const char* what;
        void (*corrupt)(Set& set, Model& second);
        const char* why;
    } cases[] = {
        {"intact", [](Set&, Model&) {}, ""},
        {"negative count", [](Set& set, Model&) { set.count = -1; }, "gear aim-pose set with a negative count"},
        {"more models than written", [](Set& set, Model&) { set.count = 30000; }, "gear aim-pose models outside the object"},
        {"negative features", [](Set&, Model& m) { m.featureCount = -1; },
         "gear aim-pose model with a bad feature or row count"},
        {"too many features", [](Set&, Model& m) { m.featureCount = kGearAimPoseMaxFeatures + 1; },
         "gear aim-pose model with a bad feature or row count"},
        {"fewer rows than terms", [](Set&, Model& m) { m.termMode = 1; },
         "gear aim-pose model with fewer coefficient rows than its terms"},
        {"coefficients past the object", [](Set&, Model& m) { m.rows = 100000; },
         "gear aim-pose coefficients outside the object"},
        {"features past the object",
         [](Set&, Model& m) { m.features = qel::Ref32<GearAimPoseFeature>::FromOffset(0xFFFFFFF0u); },
         "gear aim-pose features outside the object"},
    };
    for (const Case& k : cases) {
        LoadedSection section(built);
        auto* def = section.As<ObjectDefinition>();
        auto* record = reinterpret_cast<GearObjectRecord*>(def->familyData.Get());
        ASSERT_FALSE(record->aimPoseModels.IsNull());
        Set& set = *record->aimPoseModels.Get();
        ASSERT_EQ(set.count, 2);
        k.corrupt(set, set.models.Get()[1]);
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(def, section.Size(), &why), k.why[0] == '\0') << k.what;
        EXPECT_EQ(why, k.why) << k.what;
    }
    LoadedSection moved(built);
    auto* def = moved.As<ObjectDefinition>();
    auto* record = reinterpret_cast<GearObjectRecord*>(def->familyData.Get());
    record->aimPoseModels = qel::Ref32<GearAimPoseSet>::FromOffset(0xFFFFFFF0u);
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(def, moved.Size(), &why));
    EXPECT_EQ(why, "gear aim-pose set outside the object");
}

TEST(GearKinds, TheTableNamesSevenKinds) {
    const char* names[] = {"Unknown", "Binoculars", "Healthpack", "Grapple", "Sticky Bomb", "Personal Light",
                           "Player Ring"};
    for (int32_t k = 0; k < kGearKindCount; ++k) {
        ASSERT_NE(GEAR_KindRow(k), nullptr) << k;
        EXPECT_STREQ(GEAR_KindRow(k)->name, names[k]);
    }
    EXPECT_EQ(GEAR_KindRow(-1), nullptr);
    EXPECT_EQ(GEAR_KindRow(kGearKindCount), nullptr);
}

// Born with no holder, the demo gear lies loose with nothing to use.
TEST_F(GearItemTest, TheDemoGearIsBornLooseWithCountZero) {
    Instance* gear = Gear();
    ASSERT_NE(gear, nullptr);
    const GearData& data = Data(gear);
    EXPECT_EQ(data.stateFunction, &GEAR_StateFunction);
    EXPECT_EQ(data.flags & kObjStateFlagsAtBirth, kObjStateFlagsAtBirth);
    EXPECT_EQ(data.holder.Get(), nullptr);
    EXPECT_EQ(data.currentAnim.section, -1);
    EXPECT_FLOAT_EQ(data.factor, 1.0f);
    EXPECT_EQ(INSTANCE_Query(gear, 86), 1u);
    EXPECT_EQ(INSTANCE_Query(gear, 87), 0u);
    EXPECT_EQ(INSTANCE_Query(gear, 314), 0u) << "nothing to use";
    EXPECT_EQ(gear->rigidBody, nullptr) << "no body parameters";
    EXPECT_EQ(gear->flags2 & 0x30u, 0x20u);
    EXPECT_EQ(INSTANCE_Query(gear, 52), reinterpret_cast<uintptr_t>(&GEAR_Record(gear)->item));
    // Query 51 is the inventory's item record: the demo gear files into the
    // counted list 3 and shows its live count.
    const auto* item = reinterpret_cast<const ItemRecord*>(INSTANCE_Query(gear, 51));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->list, 3);
    EXPECT_EQ(item->count, 0);
    EXPECT_STREQ(item->name, "gear");
    char text[64];
    GEAR_TraceText(gear, text, sizeof text);
    EXPECT_STREQ(text, " count 0 loose 1 cooldown 0.000");
    SetCount(gear, 2);
    EXPECT_EQ(reinterpret_cast<const ItemRecord*>(INSTANCE_Query(gear, 51))->count, 2) << "the record follows the count";
}

// A use needs the cooldown run out and a count left (the debug flag aside);
// an unlimited count (-1) is never decreased.
TEST_F(GearItemTest, AUseNeedsACountAndNoCooldown) {
    struct Case {
        const char* what;
        int32_t count;
        float cooldown;
        uint32_t debug;
        int32_t countAfter;
        bool used;
    } cases[] = {
        {"ready", 3, 0.0f, 0, 2, true},
        {"cooling down", 3, 4.0f, 0, 3, false},
        {"empty", 0, 0.0f, 0, 0, false},
        {"empty with the debug flag", 0, 0.0f, 0x10000, 0, true},
        {"unlimited", -1, 0.0f, 0, -1, true},
    };
    for (const Case& c : cases) {
        Instance* gear = Gear(Kind(0, kGearItemUsedMarker));
        GearData& data = Data(gear);
        if (c.count != 0) SetCount(gear, c.count);
        data.cooldown = c.cooldown;
        gGT.featureFlagsA = c.debug;
        INSTANCE_PostMessage(gear, 412, 0);
        EXPECT_EQ(data.count, c.countAfter) << c.what;
        EXPECT_EQ((data.useFlags & kGearUseMarker) != 0, c.used) << c.what;
        EXPECT_FLOAT_EQ(data.cooldown, c.used ? 15.0f : c.cooldown) << c.what;
        gGT.featureFlagsA = 0;
        INSTANCE_Kill(gear);
    }
}

// The cooldown counts down by the frame time and a use works again at 0;
// messages in the marker range clear the used marker.
TEST_F(GearItemTest, TheCooldownRunsOutWithTheFrames) {
    Instance* gear = Gear(Kind(0, kGearItemToggles | kGearItemSecondToggle | kGearItemUsedMarker));
    GearData& data = Data(gear);
    SetCount(gear, 5);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.useFlags & (kGearUseActive | kGearUseSecond), kGearUseActive | kGearUseSecond);
    EXPECT_EQ(INSTANCE_Query(gear, 315), 1u);
    EXPECT_EQ(INSTANCE_Query(gear, 317), 100u);
    gGT.frameTime = 10.0f;
    GEAR_Process(gear);
    EXPECT_FLOAT_EQ(data.cooldown, 5.0f);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.count, 4) << "still cooling down";
    GEAR_Process(gear);
    EXPECT_FLOAT_EQ(data.cooldown, 0.0f);
    EXPECT_EQ(INSTANCE_Query(gear, 314), 1u);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.count, 3);
    EXPECT_EQ(data.useFlags & (kGearUseActive | kGearUseSecond), 0u) << "toggled back";
    INSTANCE_PostMessage(gear, 0x8000048, 0);
    EXPECT_EQ(data.useFlags & kGearUseMarker, 0u);
}

// Refills add the refill amount and set-count the value, never above the
// maximum; a set-count of 0 changes nothing.
TEST_F(GearItemTest, RefillsNeverPassTheMaximum) {
    Instance* gear = Gear();
    GearData& data = Data(gear);
    struct Step {
        int32_t message;
        int32_t value;
        int32_t count;
    } steps[] = {{81, 0, 2}, {389, 0, 4}, {81, 0, 5}, {389, 0, 5}, {115, 9, 5}, {115, 1, 1}, {115, 0, 1}};
    for (const Step& s : steps) {
        INSTANCE_PostMessage(gear, s.message, static_cast<uintptr_t>(s.value));
        EXPECT_EQ(data.count, s.count) << s.message << " " << s.value;
    }
}

// A restored item takes its saved count and owned byte, and an owned one is
// marked out of play (first flag word 0x200) with "IS" in the log.
TEST_F(GearItemTest, RestoringAnOwnedItemMarksItAndSaysSo) {
    const qel::DebugSink oldSink = qel::SetDebugSink(&Capture);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    struct Case {
        uint8_t attached;
        const char* line;
    } cases[] = {{1, "evControlSaveData: gear gear IS owned\n"}, {0, "evControlSaveData: gear gear IS NOT owned\n"}};
    for (const Case& c : cases) {
        g_log.clear();
        Instance* gear = Gear();
        GearSaveBlock block{3, c.attached, 0};
        InstanceScriptData saved;
        saved.size = sizeof block;
        saved.data = reinterpret_cast<const uint8_t*>(&block);
        INSTANCE_PostMessage(gear, 35, reinterpret_cast<uintptr_t>(&saved));
        EXPECT_EQ(Data(gear).count, 3);
        EXPECT_EQ(Data(gear).owned, c.attached);
        EXPECT_EQ((gear->flags & 0x200u) != 0, c.attached != 0);
        bool logged = false;
        for (const std::string& line : g_log) logged |= line == c.line;
        EXPECT_TRUE(logged) << c.line;
        // A block cut short restores nothing.
        saved.size = 2;
        block.count = 1;
        INSTANCE_PostMessage(gear, 35, reinterpret_cast<uintptr_t>(&saved));
        EXPECT_EQ(Data(gear).count, 3);
        INSTANCE_Kill(gear);
    }
    qel::SetDebugSink(oldSink);
    qel::SetDebugLogThreshold(oldThreshold);
}

// Picked up it rides its holder, leaves the tracked-object table and is
// owned; dropped it lies loose again. Its save block says whether it hangs
// on a parent.
TEST_F(GearItemTest, PickedUpItRidesItsHolderAndDroppedItLiesLoose) {
    TrackedObjectTable table;
    PLAYER_TrackedObjectTable() = &table;
    Instance* gear = Gear();
    Instance* holder = Holder();
    table.handles[3].Set(gear);
    table.values[3][0] = 7;
    PickUp(gear, holder);
    GearData& data = Data(gear);
    EXPECT_EQ(data.holder.Get(), holder);
    EXPECT_EQ(gear->attachment.parentInstance, holder);
    EXPECT_EQ(data.loose, 0);
    EXPECT_EQ(data.owned, 1);
    EXPECT_EQ(table.handles[3].Get(), nullptr);
    EXPECT_EQ(table.values[3][0], 0);
    EXPECT_EQ(INSTANCE_Query(gear, 98), 1u);
    const auto* saved = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(gear, 23));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->size, static_cast<int32_t>(sizeof(GearSaveBlock)));
    EXPECT_EQ(reinterpret_cast<const GearSaveBlock*>(saved->data)->attached, 1);

    INSTANCE_PostMessage(gear, 343, 0);
    EXPECT_EQ(data.holder.Get(), nullptr);
    EXPECT_EQ(gear->attachment.parentInstance, nullptr);
    EXPECT_EQ(data.loose, 1);
    EXPECT_EQ(INSTANCE_Query(gear, 98), 0u);

    // A pick-up naming nobody changes nothing.
    PickUp(gear, nullptr);
    EXPECT_EQ(data.loose, 1);
    EXPECT_EQ(data.holder.Get(), nullptr);
}

// A holder's animation request (message 388) hangs the item on the segment
// the request names.
TEST_F(GearItemTest, AnAnimationRequestHangsTheItemOnTheSegmentItNames) {
    Instance* gear = Gear();
    Instance* holder = Holder();
    PickUp(gear, holder);
    for (uint8_t anim : {3, 0, 12}) {
        ITEM_PostAnimRequest(gear, false, holder, anim);
        EXPECT_EQ(gear->attachment.parentInstance, holder);
        EXPECT_EQ(gear->attachment.segment, anim);
    }
}

// A loose item with body parameters and the physics flag lies on its own
// body; a sleeping body goes unless the item keeps it.
TEST_F(GearItemTest, ALooseItemWithBodyParametersGetsABody) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
    PhysicsBodyRecord body{};
    body.contact = 1;
    spec.gear->body = body;
    spec.flags |= kObjectPhysicsFromModel;
    spec.modelRecords[0].boxes[0].flags = kPrimitiveTakesPart;
    Instance* gear = Gear(spec);
    auto* b = static_cast<Body*>(gear->rigidBody);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->IsAsleep());
    EXPECT_EQ(INSTANCE_Query(gear, 217), reinterpret_cast<uintptr_t>(OBJDATA_Ref(gear, GEAR_Record(gear)->body)));
    INSTANCE_PostMessage(gear, 54, 1);
    INSTANCE_PostMessage(gear, 406, 0);
    GEAR_Process(gear);
    EXPECT_NE(gear->rigidBody, nullptr) << "kept";
    INSTANCE_PostMessage(gear, 54, 0);
    GEAR_Process(gear);
    EXPECT_EQ(gear->rigidBody, nullptr) << "a sleeping body goes";
    Instance* holder = Holder();
    PickUp(gear, holder);
    INSTANCE_PostMessage(gear, 343, 0);
    ASSERT_NE(gear->rigidBody, nullptr) << "dropped, it lies on a new body";
    EXPECT_FALSE(static_cast<Body*>(gear->rigidBody)->IsAsleep());
}

// Binoculars: a use raises the view (phase 2, the holder's inventory faded
// out, query 314 says no) and message 68 ends it.
// A ring is born drawn only while the gear display option is exactly on, and
// its tear-down leaves the flag alone.
TEST_F(GearItemTest, APlayerRingIsBornShownOnlyWithTheGearDisplayOn) {
    const struct {
        float option;
        bool hidden;
    } cases[] = {{1.0f, false}, {0.0f, true}, {0.5f, true}};
    const float saved = GetGameOption(160);
    for (const auto& c : cases) {
        SetGameOption(160, c.option, true);
        Instance* ring = Gear(Kind(6));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ((ring->flags & kInstanceFlagHidden) != 0, c.hidden) << c.option;
        const uint32_t before = ring->flags;
        ring->flags |= kInstanceFlagTearingDown;
        GEAR_KindRow(6)->init(ring, &gGT);
        EXPECT_EQ(ring->flags & kInstanceFlagHidden, before & kInstanceFlagHidden) << c.option;
        ring->flags &= ~kInstanceFlagTearingDown;
    }
    SetGameOption(160, saved, true);
}

TEST_F(GearItemTest, BinocularsRaiseAndLowerTheView) {
    Instance* gear = Gear(Kind(1));
    Instance* holder = Holder();
    PickUp(gear, holder);
    GearData& data = Data(gear);
    SetCount(gear, 2);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.phase, 2);
    EXPECT_EQ(data.count, 1);
    EXPECT_NE(data.useFlags & kGearUseActive, 0u);
    EXPECT_FLOAT_EQ(holder->fade, 1.0f);
    EXPECT_NE(holder->flags & kInstanceFlagHidden, 0u) << "the looking holder is not drawn";
    data.cooldown = 0.0f;
    EXPECT_EQ(INSTANCE_Query(gear, 314), 0u) << "while the view is up";
    INSTANCE_PostMessage(gear, 422, 0);
    EXPECT_EQ(data.phase, 3);
    EXPECT_EQ(holder->flags & kInstanceFlagHidden, 0u) << "lowered, the holder is drawn again";
    holder->fade = 1.0f;
    GEAR_Process(gear);
    EXPECT_FLOAT_EQ(holder->fade, 0.0f) << "lowering draws the holder whole again";
    INSTANCE_PostMessage(gear, 68, 0);
    EXPECT_EQ(data.phase, 0);
    EXPECT_FLOAT_EQ(holder->fade, 0.0f);
    EXPECT_EQ(data.useFlags & 0x4300u, 0u);
    EXPECT_EQ(INSTANCE_Query(gear, 314), 1u);
    // Out of uses, a use raises nothing.
    SetCount(gear, 0);
    data.count = 0;
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.phase, 0);
}

// A health pack heals a player holder that is hurt, once per cooldown and
// while uses remain (-1 never runs out), playing its used pair and raising
// the HUD's heal flag; a holder at full health or no player is not healed.
// Carried it is hidden, dropped it shows again.
TEST_F(GearItemTest, AHealthPackHealsAHurtPlayerHolderWhileUsesRemain) {
    static std::vector<uintptr_t> heals;
    static uintptr_t fullHealth = 0;
    heals.clear();
    fullHealth = 0;
    test_players::SetPlayers(1);
    Instance* self = Holder();
    test_players::Place(0, self);
    self->queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 42 ? fullHealth : 0; };
    self->messageHandler = [](Instance*, int32_t message, uintptr_t data) -> uintptr_t {
        if (message == 5) heals.push_back(data);
        return 0;
    };
    datagen::ObjectDefinitionSpec spec = Kind(2);
    spec.gear->record.healAmount = 30;
    spec.gear->record.item.used = GearAnimPair{0, -1};
    Instance* pack = Gear(spec);
    PickUp(pack, self);
    EXPECT_EQ(pack->flags & 0x80000200u, 0x80000200u) << "hidden while carried";
    GearData& data = Data(pack);
    HUD_ResetFlags();
    HUD_SetDisplayMaskBit(1, 4);
    struct Case {
        const char* what;
        int16_t count;
        float cooldown;
        uintptr_t full;
        bool heals;
        int16_t countAfter;
    } cases[] = {{"a use", 2, 0.0f, 0, true, 1},
                 {"cooling down", 2, 5.0f, 0, false, 2},
                 {"at full health", 2, 0.0f, 1, false, 2},
                 {"no use left", 0, 0.0f, 0, false, 0},
                 {"unlimited", -1, 0.0f, 0, true, -1}};
    for (const Case& c : cases) {
        heals.clear();
        data.count = c.count;
        data.cooldown = c.cooldown;
        fullHealth = c.full;
        INSTANCE_PostMessage(pack, 412, 0);
        EXPECT_EQ(heals.size(), c.heals ? 1u : 0u) << c.what;
        if (c.heals && !heals.empty()) EXPECT_EQ(heals[0], 30u) << c.what;
        EXPECT_EQ(data.count, c.countAfter) << c.what;
        if (c.heals) EXPECT_FLOAT_EQ(data.cooldown, 15.0f) << c.what;
    }
    EXPECT_TRUE(HUD_TestFlag(4));
    EXPECT_FALSE(HUD_TestDisplayMaskBit(1, 4));
    EXPECT_EQ(data.currentAnim.animation, 0);
    // The use action's release uses it too.
    heals.clear();
    data.count = 1;
    data.cooldown = 0.0f;
    INSTANCE_PostMessage(pack, 0x8000048, 0);
    EXPECT_EQ(heals.size(), 1u);
    // A holder that is no player is not healed.
    Instance* other = Gear(spec);
    Instance* stranger = Holder();
    PickUp(other, stranger);
    Data(other).count = 2;
    heals.clear();
    INSTANCE_PostMessage(other, 412, 0);
    EXPECT_EQ(Data(other).count, 2);
    INSTANCE_PostMessage(pack, 343, 0);
    EXPECT_EQ(pack->flags & 0x80000200u, 0u) << "shown again when dropped";
    HUD_ResetFlags();
    HUD_ResetDisplayMasks();
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// The personal light toggles on use (with its second flag when the item asks)
// only once its cooldown is over, and its process leaves the gear record alone.
TEST_F(GearItemTest, ThePersonalLightTogglesOnUse) {
    Instance* gear = Gear(Kind(5, kGearItemSecondToggle));
    GearData& data = Data(gear);
    EXPECT_EQ(PersonalLight::CurrentMode(), 0);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.useFlags, kGearUseActive | kGearUseSecond);
    EXPECT_EQ(PersonalLight::CurrentMode(), 1) << "the game's light mode follows the item";
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.useFlags, kGearUseActive | kGearUseSecond) << "cooling down";
    data.cooldown = 0.0f;
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.useFlags, 0u);
    EXPECT_EQ(PersonalLight::CurrentMode(), 0);
    GEAR_Process(gear);
    EXPECT_EQ(data.stateFunction, &GEAR_StateFunction);
    EXPECT_EQ(data.flags & kObjStateFlagsAtBirth, kObjStateFlagsAtBirth);
}

// A use by a player whose inventory holds the item launches one projectile
// from it (the item is told 327 and 47 first); a holder that is no player,
// or a player whose inventory lacks the item, launches nothing.
TEST_F(GearItemTest, APlayersUseLaunchesTheItemsProjectile) {
    static ObjectTrackerEntry* s_projectile = nullptr;
    datagen::ObjectDefinitionSpec projectileSpec;
    projectileSpec.flags = kObjectClassPhysical;
    projectileSpec.family = 7;   // a projectile
    projectileSpec.modelRecords = {datagen::ObjectModelSpec{}};
    projectileSpec.modelSlots = {0};
    s_projectile = &Track(projectileSpec, "projectile", 902, 902);
    INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* { return id == 902 ? s_projectile : nullptr; });
    datagen::ObjectDefinitionSpec spec = Kind(0, kGearItemToggles);
    GearLaunchRecord launch{};
    launch.kind = kGearLaunchKindProjectile;
    launch.projectileId = 902;
    launch.speed = 20.0f;
    spec.gear->launch = launch;

    struct Case {
        const char* what;
        bool player;
        bool inInventory;
        bool launched;
    } cases[] = {
        {"a player holding it in its inventory", true, true, true},
        {"a player without it in its inventory", true, false, false},
        {"a holder that is no player", false, false, false},
    };
    for (const Case& c : cases) {
        test_players::SetPlayers(1);
        Instance* holder = Holder();
        Player* player = c.player ? test_players::Place(0, holder) : nullptr;
        Instance* gear = Gear(spec);
        PickUp(gear, holder);
        if (player != nullptr && c.inInventory) player->m_inventory->SetSelectedItem(3, gear);
        SetCount(gear, 2);
        INSTANCE_PostMessage(gear, 412, 1);
        GearData& data = Data(gear);
        Instance* projectile = data.launched.Get();
        EXPECT_EQ(projectile != nullptr, c.launched) << c.what;
        EXPECT_EQ((data.useFlags & kGearUseLaunched) != 0, c.launched) << c.what;
        EXPECT_EQ((gear->flags & 0x80000200u) == 0x80000200u, c.launched) << c.what << ": told 47";
        EXPECT_EQ(data.count, 1) << c.what << ": used either way";
        if (projectile != nullptr) {
            EXPECT_EQ(projectile->object, s_projectile);
            EXPECT_EQ(projectile->flags & 0x4u, 0u);
        }
        test_players::Place(0, nullptr);
        PlayerManager::Destroy();
        INSTANCE_Kill(gear);
    }
    INSTANCE_SetObjectLookup(nullptr);
}

// Born to a player (its parent), an item starts with its refill, never more
// than its maximum, and stays collectable until it is picked up.
TEST_F(GearItemTest, AnItemBornToAPlayerStartsWithItsRefill) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    test_players::Place(0, self);
    struct Case {
        int16_t maximum, refill, count;
    } cases[] = {{5, 2, 2}, {1, 3, 1}};
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
        spec.gear->record.maximumCount = c.maximum;
        spec.gear->record.refill = c.refill;
        ObjectTrackerEntry& entry = Track(spec, "gear", 3500);
        Instance* gear = INSTANCE_BirthChildObject(self, &entry, 0, true, 0, 0);
        ASSERT_NE(gear, nullptr);
        EXPECT_EQ(Data(gear).count, c.count);
        EXPECT_EQ(Data(gear).holder.Get(), self);
        EXPECT_EQ(Data(gear).loose, 1) << "still collectable: the inventory takes it";
    }
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// A grapple born to a player puts its two rope models into the player's rope
// slots and takes them out again at its tear-down; other kinds leave them.
TEST_F(GearItemTest, AGrappleFillsItsPlayersRopeSlotsUntilItIsTornDown) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    Player* player = test_players::Place(0, self);
    ASSERT_NE(player, nullptr);
    struct Case {
        int32_t kind;
        uint16_t first, second;
    } cases[] = {{kGearKindGrapple, 11, 12}, {0, 0, 0}};
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Kind(c.kind);
        spec.gear->record.ropeModels[0] = 11;
        spec.gear->record.ropeModels[1] = 12;
        ObjectTrackerEntry& entry = Track(spec, "gear", 3500);
        Instance* gear = INSTANCE_BirthChildObject(self, &entry, 0, true, 0, 0);
        ASSERT_NE(gear, nullptr);
        EXPECT_EQ(player->ropeModelSlots[0], c.first) << c.kind;
        EXPECT_EQ(player->ropeModelSlots[1], c.second) << c.kind;
        INSTANCE_Destroy(gear, false);
        EXPECT_EQ(player->ropeModelSlots[0], 0) << c.kind;
        EXPECT_EQ(player->ropeModelSlots[1], 0) << c.kind;
    }
    // A loose grapple has no player to give its models to.
    Instance* loose = Gear(Kind(kGearKindGrapple));
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(player->ropeModelSlots[0], 0);
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// A player looking through binoculars asks its game camera for the view and
// gives the request back when it lowers them.
TEST_F(GearItemTest, BinocularsAskThePlayersCameraForTheViewWhileRaised) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    Player* player = test_players::Place(0, self);
    ASSERT_NE(player, nullptr);
    CameraManager camera;
    CameraManager* before = player->m_cameraManager;
    player->m_cameraManager = &camera;
    ObjectTrackerEntry& entry = Track(Kind(1), "gear", 3500);
    Instance* gear = INSTANCE_BirthChildObject(self, &entry, 0, true, 0, 0);
    ASSERT_NE(gear, nullptr);
    SetCount(gear, 2);
    Data(gear).cooldown = 0.0f;
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(Data(gear).phase, 2);
    EXPECT_EQ(camera.Game().GameCameraRequest(), 6);
    EXPECT_NE(self->flags & kInstanceFlagHidden, 0u);
    INSTANCE_PostMessage(gear, 422, 0);
    EXPECT_EQ(camera.Game().GameCameraRequest(), 0);
    EXPECT_EQ(self->flags & kInstanceFlagHidden, 0u);
    player->m_cameraManager = before;
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// A player holder whose engagement holds a record (pushing, pulling,
// rolling) is busy: its item is not ready however many uses remain.
TEST_F(GearItemTest, AnItemIsNotReadyWhileItsPlayerHolderIsEngaged) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    Player* player = test_players::Place(0, self);
    ASSERT_NE(player, nullptr);
    ObjectTrackerEntry& entry = Track(datagen::DemoGearDefinition(), "gear", 3500);
    Instance* gear = INSTANCE_BirthChildObject(self, &entry, 0, true, 0, 0);
    ASSERT_NE(gear, nullptr);
    ASSERT_GT(Data(gear).count, 0);
    auto* engagement = new PlayerEngagement(self, nullptr);
    PlayerEngagement* before = player->m_engagement;
    player->m_engagement = engagement;
    const struct {
        int32_t recordKind;
        uintptr_t ready;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        engagement->recordKind = c.recordKind;
        EXPECT_EQ(INSTANCE_Query(gear, 314), c.ready) << c.recordKind;
    }
    player->m_engagement = before;
    delete engagement;
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// The inventory files a gear item by its item record: into the list its
// object data names, while the count of that list's current item stays
// below the new item's limit; an item naming no list is refused.
TEST_F(GearItemTest, TheInventoryTakesAGearItemWhileItsListsCountIsBelowTheLimit) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    test_players::Place(0, self);
    Inventory* inventory = PlayerManager::GetPlayer(0)->m_inventory;
    ASSERT_NE(inventory, nullptr);
    Instance* first = Gear();
    ASSERT_TRUE(inventory->GiveItem(first, false, -1)) << "list 3 is empty";
    ASSERT_EQ(inventory->lists[3].entries.Count(), 1);
    EXPECT_EQ(inventory->GetItemInstance(3, 0), first);
    struct Case {
        int32_t count;
        bool taken;
    } cases[] = {{5, false}, {4, true}};   // the demo gear's limit is 5
    for (const Case& c : cases) {
        inventory->lists[3].current = 0;
        SetCount(first, c.count);
        const int32_t before = inventory->lists[3].entries.Count();
        EXPECT_EQ(inventory->GiveItem(Gear(), false, -1), c.taken) << c.count;
        EXPECT_EQ(inventory->lists[3].entries.Count(), before + (c.taken ? 1 : 0)) << c.count;
    }
    datagen::ObjectDefinitionSpec none = datagen::DemoGearDefinition();
    none.gear->record.itemId = 0xFFFFFFFFu;   // no list
    EXPECT_FALSE(inventory->GiveItem(Gear(none), false, -1));
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// The inventory tells the gear item it files who holds it and its amount:
// the item is picked up by the owner, hung on the amount's segment and is no
// longer loose; its owner link names the owner while its attachment record
// keeps naming the item.
TEST_F(GearItemTest, AFiledGearItemIsPickedUpByItsOwnerAtItsAmount) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    test_players::Place(0, self);
    Inventory* inventory = PlayerManager::GetPlayer(0)->m_inventory;
    ASSERT_NE(inventory, nullptr);
    inventory->owner = self;
    Instance* gear = Gear();
    Data(gear).itemRecord.amount = 2;
    ASSERT_NE(OBJSTATE_Get(gear), nullptr);
    EXPECT_EQ(OBJSTATE_Get(gear)->spare, 0u);
    ASSERT_TRUE(inventory->GiveItem(gear, false, -1));
    EXPECT_EQ(OBJSTATE_Get(gear)->spare, 8u) << "filed: its object state's mode word is 8";
    EXPECT_EQ(Data(gear).holder.Get(), self);
    EXPECT_EQ(Data(gear).loose, 0);
    EXPECT_EQ(Data(gear).owned, 1);
    EXPECT_EQ(gear->attachment.parentInstance, self);
    EXPECT_EQ(gear->attachment.segment, 2);
    EXPECT_EQ(gear->owner, self) << "the owner link";
    EXPECT_EQ(gear->attachment.ownerInstance, gear) << "the attachment still names the item";
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// Query 62 answers the owner that picked the item up, only while the item is
// held by a player whose inventory files it: a loose item, one a player holds
// outside its inventory and one an enemy holds answer nothing.
TEST_F(GearItemTest, TheOwnerIsAnsweredOnlyWhileItsPlayersInventoryHoldsTheItem) {
    test_players::SetPlayers(1);
    Instance* self = Holder();
    test_players::Place(0, self);
    Inventory* inventory = PlayerManager::GetPlayer(0)->m_inventory;
    ASSERT_NE(inventory, nullptr);
    inventory->owner = self;
    Instance* loose = Gear();
    EXPECT_EQ(INSTANCE_Query(loose, 62), 0u) << "nobody picked it up";
    Instance* filed = Gear();
    ASSERT_TRUE(inventory->GiveItem(filed, false, -1));
    EXPECT_EQ(Data(filed).owner.Get(), self);
    EXPECT_EQ(INSTANCE_Query(filed, 62), reinterpret_cast<uintptr_t>(self));
    Instance* handed = Gear();
    PickUp(handed, self);
    EXPECT_EQ(Data(handed).owner.Get(), self);
    EXPECT_EQ(INSTANCE_Query(handed, 62), 0u) << "held, but not in the inventory";
    Instance* enemy = Holder();
    enemy->queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 1 ? 0x100 : 0; };
    Instance* taken = Gear();
    PickUp(taken, enemy);
    EXPECT_EQ(Data(taken).owner.Get(), enemy);
    EXPECT_EQ(INSTANCE_Query(taken, 62), 0u) << "an enemy has no inventory";
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// An enemy that picks the item up uses it without limit (count -1); dropped
// by an enemy it gets back its refill.
TEST_F(GearItemTest, AnEnemysItemIsUnlimitedUntilItDropsIt) {
    Instance* gear = Gear();
    Instance* enemy = Holder();
    enemy->queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 1 ? 0x100 : 0; };
    PickUp(gear, enemy);
    GearData& data = Data(gear);
    EXPECT_EQ(data.count, -1);
    INSTANCE_PostMessage(gear, 412, 0);
    EXPECT_EQ(data.count, -1) << "never decreased";
    INSTANCE_PostMessage(gear, 343, 0);
    EXPECT_EQ(data.count, 2);
    EXPECT_EQ(data.holder.Get(), nullptr);
}

// Message 43 places and moves the body where its vectors are finite; 401
// pushes it by a thirtieth of its vector; neither needs a body.
TEST_F(GearItemTest, PlacingAndPushingMoveOnlyWhatIsFinite) {
    Instance* bodiless = Gear();
    GearPlaceMessage nowhere{Vector3(1, 2, 3, 0), Vector3(), Vector3(), Vector3()};
    INSTANCE_PostMessage(bodiless, 43, reinterpret_cast<uintptr_t>(&nowhere));
    const Vector3 push(30, 0, 0, 0);
    INSTANCE_PostMessage(bodiless, 401, reinterpret_cast<uintptr_t>(&push));
    EXPECT_EQ(bodiless->rigidBody, nullptr);

    datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
    spec.gear->body = PhysicsBodyRecord{};
    spec.flags |= kObjectPhysicsFromModel;
    spec.modelRecords[0].boxes[0].flags = kPrimitiveTakesPart;
    Instance* gear = Gear(spec);
    auto* body = static_cast<Body*>(gear->rigidBody);
    ASSERT_NE(body, nullptr);
    const float nan = std::nanf("");
    GearPlaceMessage place{Vector3(nan, 0, 0, 0), Vector3(3, 0, 0, 0), Vector3(nan, nan, nan, 0), Vector3()};
    const Vector3 before = body->GetPosition();
    body->SetAngularVelocity(Vector3(0, 0, 1, 0));
    body->Sleep();
    INSTANCE_PostMessage(gear, 43, reinterpret_cast<uintptr_t>(&place));
    EXPECT_FLOAT_EQ(body->GetPosition().x, before.x) << "kept its own place";
    EXPECT_FALSE(body->IsAsleep());
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 3.0f);
    EXPECT_FLOAT_EQ(body->GetAngularVelocity().z, 1.0f) << "not finite: kept";
    INSTANCE_PostMessage(gear, 401, reinterpret_cast<uintptr_t>(&push));
    EXPECT_NEAR(body->GetLinearVelocity().x, 4.0f, 1e-4f);
}

// A player interacts with its engaged object only within the object's
// interaction radius of its root raised by the fixed height offset.
TEST_F(GearItemTest, APlayerInteractsOnlyWithinTheObjectsRadius) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoLeverDefinition();
    spec.engagement->record.interactionRadius = 50.0f;
    Instance* lever = BirthObject(spec, Vector3(0, 0, 0, 0), "lever", 716);
    ASSERT_NE(lever, nullptr);
    Instance* self = Holder();
    Player player{nullptr, 0};
    player.m_instance = self;
    EXPECT_FALSE(PlayerWithinInteractionRadius(&player)) << "nothing engaged";
    player.engagedObject = lever;
    const Vector3 root = lever->boneMatrices != nullptr
                             ? Vector3(lever->boneMatrices[0].m[3][0], lever->boneMatrices[0].m[3][1],
                                       lever->boneMatrices[0].m[3][2], 0.0f)
                             : lever->position;
    struct Case {
        float x, z;
        bool within;
    } cases[] = {{0.0f, kInteractionHeightOffset, true}, {49.0f, kInteractionHeightOffset, true},
                 {51.0f, kInteractionHeightOffset, false}, {0.0f, 0.0f, false}};
    for (const Case& c : cases) {
        self->position = Vector3(root.x + c.x, root.y, root.z + c.z, 0.0f);
        EXPECT_EQ(PlayerWithinInteractionRadius(&player), c.within) << c.x << " " << c.z;
    }
    // An engaged object of another family has no radius.
    player.engagedObject = Gear();
    self->position = player.engagedObject->position;
    EXPECT_FALSE(PlayerWithinInteractionRadius(&player));
    EXPECT_FALSE(PlayerWithinInteractionRadius(nullptr));
    player.engagedObject = nullptr;
}

}  // namespace
