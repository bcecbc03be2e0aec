// The handler table as start-up fills it, and the generic, empty and keyed
// handlers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "data/res/keyed_block_section.h"
#include "sound/sound_resource_types.h"

namespace {

TEST(SectionHandlers, StartUpRegistersTheStandardTypes) {
    // Registration fills global tables that the test reads back through the getters. The same call
    // also stores the root string it is given.
    RegisterSoundAndLightResourceTypes("PCENGLISH\\");
    EXPECT_STREQ(GetResolveDataRoot(), "PCENGLISH\\");
    for (uint32_t type = 0; type < kSectionTypeCount; ++type) {
        // Types 3, 4 and 13 are left without a handler by start-up, so the lookup must give null
        // for them.
        const bool expected = type != 3 && type != 4 && type != 13;
        EXPECT_EQ(GetSectionHandler(type) != nullptr, expected) << type;
    }
    EXPECT_NE(GetSectionHandler(5), GetSectionHandler(12));  // two render-resource instances
    EXPECT_NE(GetResourceTypeHandler(kSoundResourceType), nullptr);
    EXPECT_NE(GetResourceTypeHandler(kLightResourceType), nullptr);
    EXPECT_EQ(GetResourceTypeHandler(50), nullptr);
    // The loop expects a handler for type 14 if it were in range, so 14 must lie past the table
    // and the lookup has to answer null.
    EXPECT_EQ(GetSectionHandler(14), nullptr);
    UnregisterSoundAndLightResourceTypes();
    for (uint32_t type = 0; type < kSectionTypeCount; ++type) EXPECT_EQ(GetSectionHandler(type), nullptr) << type;
}

TEST(SectionHandlers, DataRootIsCutTo127Characters) {
    const std::string longRoot(300, 'r');
    SetResolveDataRoot(longRoot.c_str());
    // 300 characters go in and 127 come back, which with the terminator makes 128 bytes.
    EXPECT_EQ(std::strlen(GetResolveDataRoot()), 127u);
    SetResolveDataRoot("");
}

TEST(SectionHandlers, GenericKeepsBytesInAnArenaBlock) {
    GenericSection generic;
    // The flag starts as the opposite of the expected answer, so the test fails if the call leaves
    // it untouched.
    bool skip = true;
    const int32_t h = generic.StartTypedResource(9, 3, 0, 24, &skip);
    EXPECT_FALSE(skip);
    void* base = generic.GetBaseResourcePointer(h);
    ASSERT_TRUE(qel::ArenaContains(base));
    const char text[] = "generic section bytes";
    // The text is 21 characters and a terminator. 22 bytes written at offset 2 end at byte 24,
    // exactly the size asked for.
    EXPECT_EQ(generic.HandleResourceData(h, text, sizeof text, 2), sizeof text);
    EXPECT_EQ(std::memcmp(static_cast<char*>(base) + 2, text, sizeof text), 0);
    EXPECT_GE(generic.GetResourceSize(h), 24u);
    // A generic resource is looked up by its own handle, not by the id passed at the start.
    EXPECT_EQ(generic.FindResource(static_cast<uint32_t>(h)), h);
    EXPECT_EQ(generic.GetResourceDataPointer(h), base);
    generic.ReleaseResource(h);
}

TEST(SectionHandlers, EmptyNeverLoads) {
    EmptySection empty;
    bool skip = false;
    EXPECT_EQ(empty.StartTypedResource(1, 0, 0, 100, &skip), 0);
    EXPECT_TRUE(skip);
    // The full length is reported as taken although nothing is stored, so a caller counting bytes
    // can move on.
    EXPECT_EQ(empty.HandleResourceData(0, "abc", 3, 0), 3u);
    EXPECT_EQ(empty.GetBaseResourcePointer(0), nullptr);
    EXPECT_EQ(empty.FindResource(1), -1);
}

TEST(SectionHandlers, KeyedSectionSharesByIdAndCountsReferences) {
    KeyedBlockSection keyed;
    bool skip = true;
    const int32_t h = keyed.StartResource(5, 77, 16, &skip);
    EXPECT_FALSE(skip);
    // A second start with the same id gives the same handle, sets skip because the resource
    // already exists, and raises the count to 2.
    EXPECT_EQ(keyed.StartResource(5, 77, 16, &skip), h);
    EXPECT_TRUE(skip);
    EXPECT_EQ(keyed.GetRefCount(h), 2);
    EXPECT_EQ(keyed.GetResourceArg(h), 77);
    EXPECT_EQ(keyed.FindResource(5), h);
    // Bytes that do not fit the resource are taken but not written: the 16 bytes
    // stay as they were (and in sanitizer builds a write past them is reported).
    keyed.HandleResourceData(h, "0123456789abcdef", 16, 0);
    EXPECT_EQ(keyed.HandleResourceData(h, "ABCDEFGHIJKLMNOPXYZ", 19, 0), 19u);
    // Two bytes at offset 15 would end at 17, one past the 16. The whole write is dropped, even
    // the byte that would fit.
    EXPECT_EQ(keyed.HandleResourceData(h, "XY", 2, 15), 2u);
    EXPECT_EQ(std::memcmp(keyed.GetBaseResourcePointer(h), "0123456789abcdef", 16), 0);
    // The first release takes the count from 2 to 1 and the id is still found; the second removes
    // the entry.
    keyed.ReleaseResource(h);
    EXPECT_EQ(keyed.FindResource(5), h);
    keyed.ReleaseResource(h);
    EXPECT_EQ(keyed.FindResource(5), -1);
    EXPECT_EQ(keyed.GetResourceCount(), 0u);
}

}  // namespace
