#include "ai/instance_proximity_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "instance/record/instance.h"

using qel::Vector3;

TEST(InstanceProximityList, SlotsAreKeptUpdatedAndEmptiedInPlace) {
    InstanceProximityList list;
    Instance a, b;
    EXPECT_EQ(list.Add(&a, Vector3(1.0f, 2.0f, 3.0f), 0x4), 0);
    EXPECT_EQ(list.Add(&b, Vector3(), 0), 1);
    EXPECT_EQ(list.At(0)->halfSize, 2000.0f);
    EXPECT_EQ(list.At(0)->bits, 0x4);
    list.Update(0, Vector3(5.0f, 2.0f, 3.0f), -1.0f);   // keeps its half-size
    EXPECT_EQ(list.At(0)->position.x, 5.0f);
    EXPECT_EQ(list.At(0)->halfSize, 2000.0f);
    list.Update(0, Vector3(6.0f, 2.0f, 3.0f), 50.0f);
    EXPECT_EQ(list.At(0)->halfSize, 50.0f);
    EXPECT_EQ(list.Add(&a, Vector3(6.0f, 2.0f, 3.0f), 0x4), 0) << "listed once, back at the default size";
    EXPECT_EQ(list.At(0)->halfSize, 2000.0f);
    list.Update(-1, Vector3(), 1.0f);   // nothing
    list.Remove(&a);
    EXPECT_EQ(list.Find(&a), -1);
    EXPECT_EQ(list.Count(), 2) << "the count is not lowered";
    EXPECT_EQ(list.Add(&a, Vector3(), 0), 2) << "a removed instance takes a new slot";
}

TEST(InstanceProximityList, AFullListTakesNoMore) {
    InstanceProximityList list;
    std::vector<Instance> many(InstanceProximityList::kCapacity + 1);
    for (int32_t i = 0; i < InstanceProximityList::kCapacity; ++i) EXPECT_EQ(list.Add(&many[i], Vector3(), 0), i);
    EXPECT_EQ(list.Add(&many.back(), Vector3(), 0), -1);
    EXPECT_EQ(list.Add(nullptr, Vector3(), 0), -1);
}
