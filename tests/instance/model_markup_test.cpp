// The markup an object's model carries: the loader's check of the model's
// markup table, items made at birth with the instance as owner (not for the
// families that keep none), records whose polyline lies outside the object
// skipped with a line, and everything released at tear-down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../data/objects/loaded_section.h"
#include "core/debug/debug_channel.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_manager.h"

using qel::Vector3;

namespace {

// The sink receives no context pointer, so captured lines go to this file-level list. SetUp clears
// it, so Logged sees only the current test's lines.
std::vector<std::string> g_lines;
void Capture(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }

// A model with two markup records: a type-12 ledge of two points and a type-10
// box.
datagen::ObjectDefinitionSpec LedgeObject(std::optional<uint16_t> family = std::nullopt) {
    datagen::ObjectModelSpec model;
    datagen::ObjectModelSpec::Markup ledge;
    ledge.record.type = 12;
    ledge.record.markupId = 3;
    ledge.points = {Vector3(0, 0, 100), Vector3(50, 0, 100)};
    datagen::ObjectModelSpec::Markup box;
    box.record.type = 10;
    box.record.markupId = 4;
    // The box spans -10 to 10 on each of the three axes.
    for (int k = 0; k < 3; ++k) {
        box.record.minOffset[k] = -10.0f;
        box.record.maxOffset[k] = 10.0f;
    }
    // The order here fixes the record numbers the tests rely on: the ledge is record 0 and the box
    // is record 1.
    model.markup = {ledge, box};
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    spec.family = family;
    return spec;
}

// Fixture with its own markup manager, installed as the global one for the length of a test. A
// test builds a section, births instances from it and then reads the manager's used count.
class ModelMarkup : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        SetMarkupManager(manager.get());
        g_lines.clear();
        // The sink and the threshold are process-wide, so the old values are kept and TearDown
        // puts them back.
        m_oldSink = qel::SetDebugSink(&Capture);
        m_oldThreshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
    }
    void TearDown() override {
        // Instances are destroyed while the manager is still installed, so that they can give
        // their items back to it. The next pointer is read first because `i` must not be used once
        // it is destroyed.
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        // The manager dies with the fixture, so the global pointer is cleared here or it would
        // dangle into the next test.
        SetMarkupManager(nullptr);
        qel::SetDebugSink(m_oldSink);
        qel::SetDebugLogThreshold(m_oldThreshold);
    }
    // Sections outlive the instances born from them (the tear-down reads them).
    LoadedSection& Section(const datagen::ObjectDefinitionSpec& spec, uint32_t id = 30) {
        // Each section sits behind its own pointer, so growing the vector moves only the pointers,
        // and references returned earlier stay valid when a test builds a second section.
        sections.push_back(std::make_unique<LoadedSection>(datagen::BuildObjectSection(id, spec)));
        return *sections.back();
    }
    // One tracker entry serves every birth and is overwritten by each call, so instances alive
    // together should come from the same section. The name set here is the one that appears in the
    // skip line.
    Instance* Birth(LoadedSection& section) {
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        entry.state = kObjectStateLoaded;
        entry.name = "ledge";
        return INSTANCE_BirthObject(1, Vector3(500, 0, 0), Vector3(), nullptr, &entry, 0, false, 0, 0);
    }
    static const ObjectModelMarkupTable* Table(LoadedSection& section) {
        const ObjectDefinition* def = section.As<ObjectDefinition>();
        // Reads the first model only, which is the only one LedgeObject builds.
        return ObjectModel_GetMarkup(def->models.Get()[0].Get());
    }
    bool Logged(const std::string& part) const {
        for (const std::string& l : g_lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<std::unique_ptr<LoadedSection>> sections;
    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    ObjectTrackerEntry entry;
    qel::DebugSink m_oldSink = nullptr;
    int32_t m_oldThreshold = 0;
};

}  // namespace

TEST_F(ModelMarkup, BirthGivesTheInstanceAnItemPerRecordAndTearDownTakesThemBack) {
    LoadedSection& section = Section(LedgeObject());
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(section.As<ObjectDefinition>(), section.Size(), &why)) << why;
    const ObjectModelMarkupTable* table = Table(section);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->recordCount, 2u);

    Instance* i = Birth(section);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->markup, nullptr);
    ASSERT_EQ(i->markup->count, 2);
    EXPECT_EQ(manager->UsedCount(), 2);
    const auto* records = reinterpret_cast<const MarkupRecord*>(table->records.Get());
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(i->markup->items[k]->owner, i);
        // An item refers to the record inside the section itself and not to a copy, which is why
        // the section has to outlive the instance.
        EXPECT_EQ(i->markup->items[k]->shape, &records[k]);
    }
    EXPECT_EQ(i->markup->items[0]->segmentCount, 1) << "the ledge's two points";
    EXPECT_NE(i->markup->items[1]->flags & kMarkupFlagOriented, 0u) << "the type-10 box";
    EXPECT_EQ(manager->FindMarkup(3, 0), i->markup->items[0]);

    // Both births use the same section, so the two instances share the records but not the items:
    // 2 + 2 = 4 used.
    Instance* second = Birth(section);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(manager->UsedCount(), 4) << "each instance owns its own items";
    INSTANCE_Destroy(i, false);
    EXPECT_EQ(manager->UsedCount(), 2);
    EXPECT_EQ(second->markup->count, 2) << "the other instance keeps its items";
}

TEST_F(ModelMarkup, FamiliesThirtyAndThirtyFourKeepNoModelMarkup) {
    struct Case {
        std::optional<uint16_t> family;
        // Expected number of items for one birth: both records, or none for the families that keep
        // no markup. Family 33 sits beside 34 to show that the rule is not a range from 30 to 34.
        int32_t items;
    } cases[] = {{std::nullopt, 2}, {uint16_t{33}, 2}, {uint16_t{34}, 0}, {uint16_t{30}, 0}};
    for (const Case& c : cases) {
        LoadedSection& section = Section(LedgeObject(c.family));
        // Counting the difference keeps each case independent of what the earlier ones left; the
        // check after the loop shows that they left nothing.
        const int32_t before = manager->UsedCount();
        Instance* i = Birth(section);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(manager->UsedCount() - before, c.items) << (c.family ? *c.family : -1);
        INSTANCE_Destroy(i, false);
    }
    EXPECT_EQ(manager->UsedCount(), 0);
}

TEST_F(ModelMarkup, APolylineOutsideTheObjectSkipsItsRecordWithALine) {
    LoadedSection& section = Section(LedgeObject());
    auto* records = reinterpret_cast<MarkupRecord*>(Table(section)->records.Get());
    // Point the ledge's polyline at bytes that are not the object's.
    LoadedSection& elsewhere = Section(LedgeObject(), 31);
    // The other section stays loaded in the fixture, so the polyline is readable memory and only
    // its place outside this object makes the record unusable.
    records[0].polyline = reinterpret_cast<MarkupRecord*>(Table(elsewhere)->records.Get())[0].polyline;
    std::string why;
    EXPECT_TRUE(ObjectDefinition_Check(section.As<ObjectDefinition>(), section.Size(), &why))
        << "the object loads; the record is skipped where it is used: " << why;
    Instance* i = Birth(section);
    ASSERT_NE(i, nullptr);
    ASSERT_NE(i->markup, nullptr);
    ASSERT_EQ(i->markup->count, 1);
    // Items are packed without gaps: with record 0 skipped, record 1 becomes item 0. An item's
    // index is therefore not its record's index.
    EXPECT_EQ(i->markup->items[0]->shape, &records[1]);
    EXPECT_TRUE(Logged("Skipping markup record 0 of ledge: polyline outside its data"));
}

TEST_F(ModelMarkup, AMarkupTableOutsideTheObjectFailsTheCheck) {
    LoadedSection& whole = Section(LedgeObject());
    auto* table = const_cast<ObjectModelMarkupTable*>(Table(whole));
    std::string why;
    // A count of 1000 makes the table reach past the end of the section. Putting 2 back makes the
    // check pass again, so the count alone caused the failure.
    table->recordCount = 1000;
    EXPECT_FALSE(ObjectDefinition_Check(whole.As<ObjectDefinition>(), whole.Size(), &why));
    EXPECT_EQ(why, "model markup outside the object");
    table->recordCount = 2;
    EXPECT_TRUE(ObjectDefinition_Check(whole.As<ObjectDefinition>(), whole.Size(), &why)) << why;
}

TEST_F(ModelMarkup, WithoutAManagerBirthMakesNoMarkup) {
    // This undoes the installation made in SetUp. The fixture's manager still exists, so its count
    // can show that birth did not reach it.
    SetMarkupManager(nullptr);
    LoadedSection& section = Section(LedgeObject());
    Instance* i = Birth(section);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->markup, nullptr);
    EXPECT_EQ(manager->UsedCount(), 0);
}
