// The level's markup collection: the water-entry event of an instance
// collects the water-volume markup around it once a level was prepared.
#include "frame/markup_collection.h"

#include <gtest/gtest.h>

#include <memory>

#include "frame/water_clock.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_event_callbacks.h"
#include "instance/markup/markup_manager.h"
#include "../instance/markup_test_support.h"

namespace {

TEST(MarkupCollection, TheWaterEntryEventCollectsTheWaterMarkupAroundTheInstance) {
    INSTANCE_ClearEventCallbacks();
    auto manager = std::make_unique<VQMarkupManager>();
    SetMarkupManager(manager.get());
    MarkupRecords records;
    manager->AddMarkupRecords(records.One(1, {{0, 0, 0}, {20, 0, 0}}), 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* water = manager->FirstUsed();
    ASSERT_NE(water, nullptr);
    water->flags |= 0x100000;

    Instance swimmer{};
    swimmer.serial = 1;
    swimmer.position = qel::Vector3(10, 0, 0);
    Instance dry{};
    dry.serial = 2;
    dry.position = qel::Vector3(500, 500, 500);

    // Nothing is collected before a level registered the collection.
    INSTANCE_RunEventCallbacks(&swimmer, kWaterEntryEvent);
    EXPECT_TRUE(MARKUP_GetCollection().empty());

    MARKUP_StartCollection();
    MARKUP_StartCollection();   // registered once however often a level starts
    INSTANCE_RunEventCallbacks(&swimmer, kWaterEntryEvent);
    INSTANCE_RunEventCallbacks(&dry, kWaterEntryEvent);
    ASSERT_EQ(MARKUP_GetCollection().size(), 1u);
    const MarkupCollectionRecord& record = MARKUP_GetCollection()[0];
    EXPECT_EQ(record.item, water);
    EXPECT_EQ(record.instance.Get(), &swimmer);
    EXPECT_EQ(record.position.x, 10.0f);

    // The next level starts with an empty list.
    MARKUP_StartCollection();
    EXPECT_TRUE(MARKUP_GetCollection().empty());
    INSTANCE_ClearEventCallbacks();
    SetMarkupManager(nullptr);
}

}  // namespace
