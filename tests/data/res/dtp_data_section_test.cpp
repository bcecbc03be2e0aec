// Data-table items: sharing across files, the pending window, identifier range,
// in-place replacement and the sub-type hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/res/dtp_data_section.h"
#include "data/res/resolve_object.h"
#include "datagen/res_writer.h"
#include "res_test_support.h"

namespace {

// The sub-type sits one bit up in its packed field, so sub-type 50 is stored as 100. The fixup
// part stays 0, since these items carry no fixups.
ResSectionRecord Record(uint32_t id, uint32_t size, uint8_t subType = 0, uint16_t arg = 0) {
    ResSectionRecord r{};
    r.dataSize = size;
    r.type = 7;
    r.handlerArg = arg;
    r.subTypeAndFixupSize = static_cast<uint32_t>(subType) << 1;
    r.id = id;
    return r;
}

// EntryFinished returns its running count, so a test can tell from the value HandleResourceEnd
// gives back that the hook's result was passed on: the first call yields 1.
struct HookLog : qel::ResourceTypeHandler {
    int finished = 0, loaded = 0, gone = 0;
    int32_t EntryFinished(int32_t) override { return ++finished; }
    void EntryLoaded(int32_t) override { ++loaded; }
    void EntryGoingAway(int32_t) override { ++gone; }
};

class DTPTest : public ::testing::Test {
protected:
    // The items live in a store reached through free functions, not in m_dtp, so a new fixture
    // alone would still see items left by an earlier test.
    void SetUp() override { DTP_ClearStore(); }
    void TearDown() override {
        DTP_ClearStore();
        // The hook tests register a HookLog that is a local of the test body. Clearing the slot
        // keeps later tests from reaching an object that has gone.
        RegisterResourceTypeHandler(50, nullptr);
    }
    int32_t Start(uint32_t id, uint32_t size, bool* doNotLoad, uint8_t subType = 0) {
        return m_dtp.StartTypedResource(id, subType, 7, size, doNotLoad);
    }
    DTPDataSection m_dtp;
};

TEST_F(DTPTest, ItemIsHiddenWhilePendingAndVisibleOnceLoaded) {
    // Starts as true so that the false checked below proves the start wrote it.
    bool skip = true;
    const int32_t h = Start(42, 8, &skip);
    EXPECT_EQ(h, 42);
    EXPECT_FALSE(skip);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(m_dtp.HandleResourceData(h, bytes, 8, 0), 8u);
    // All 8 bytes are in, yet the lookup still answers null: HandleResourceLoaded opens the item,
    // not the arrival of its last byte.
    EXPECT_EQ(DTP_GetLoadedData(42), nullptr);
    m_dtp.HandleResourceLoaded(h, Record(42, 8));
    ASSERT_NE(DTP_GetLoadedData(42), nullptr);
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), bytes, 8));
    // Data keeps 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(DTP_GetLoadedData(42)) % 16, 0u);
    // The 7 is the argument passed by Start. The record handed to HandleResourceLoaded carries
    // argument 0 and does not overwrite it.
    EXPECT_EQ(m_dtp.GetResourceArg(h), 7);
    EXPECT_EQ(m_dtp.FindResource(42), 42);
    EXPECT_EQ(m_dtp.FindResource(43), -1);
    // 0 and 0x8000 lie just outside the range 1 .. 0x7FFF and are answered like an item that is
    // absent.
    EXPECT_EQ(DTP_GetLoadedData(0), nullptr);
    EXPECT_EQ(DTP_GetLoadedData(0x8000), nullptr);
}

TEST_F(DTPTest, SecondStartOnlyCountsUpAndTheItemLivesUntilTheLastRelease) {
    bool skip = false;
    const uint8_t first[4] = {1, 1, 1, 1};
    Start(42, 4, &skip);
    m_dtp.HandleResourceData(42, first, 4, 0);
    m_dtp.HandleResourceLoaded(42, Record(42, 4));
    // A start on an existing item returns the same handle and sets the flag, which tells the
    // caller to deliver no data. The count goes from 1 to 2, so two releases are needed below.
    EXPECT_EQ(Start(42, 4, &skip), 42);
    EXPECT_TRUE(skip);
    EXPECT_EQ(m_dtp.GetRefCount(42), 2);
    m_dtp.ReleaseResource(42);
    ASSERT_NE(DTP_GetLoadedData(42), nullptr);
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), first, 4));
    m_dtp.ReleaseResource(42);
    EXPECT_EQ(DTP_GetLoadedData(42), nullptr);
    EXPECT_EQ(m_dtp.GetRefCount(42), 0);
}

TEST_F(DTPTest, ReplaceKeepsCountAndHandleAndRunsTheHooks) {
    HookLog hooks;
    RegisterResourceTypeHandler(50, &hooks);
    bool skip = false;
    Start(42, 4, &skip, 50);
    // The second start brings the count to 2, so the check after the replacement can tell a kept
    // count from one reset to 1.
    Start(42, 4, &skip, 50);
    m_dtp.HandleResourceLoaded(42, Record(42, 4, 50));
    EXPECT_EQ(hooks.loaded, 1);
    // The item grows from 4 to 32 bytes and its argument changes from 7 to 9. The going-away hook
    // runs for the old contents although no reference was released.
    m_dtp.ReplaceResource(42, Record(42, 32, 50, 9));
    EXPECT_EQ(hooks.gone, 1);
    EXPECT_EQ(m_dtp.GetRefCount(42), 2);
    EXPECT_EQ(m_dtp.FindResource(42), 42);
    EXPECT_EQ(m_dtp.GetResourceArg(42), 9);
    EXPECT_EQ(DTP_GetLoadedData(42), nullptr);  // pending again until loaded
    // The reported size covers more than the data: at least 16 bytes on top of the 32, so 48 or
    // more.
    EXPECT_GE(m_dtp.GetResourceSize(42), 32u + 16u);
    // This is the first end reported for the item, as the load above went straight to
    // HandleResourceLoaded; the hook's counter therefore returns 1.
    EXPECT_EQ(m_dtp.HandleResourceEnd(42, Record(42, 32, 50)), 1);
    // The first release only lowers the count from 2 to 1. The second removes the item and raises
    // the hook count from 1 to 2.
    m_dtp.ReleaseResource(42);
    m_dtp.ReleaseResource(42);
    EXPECT_EQ(hooks.gone, 2);
}

TEST_F(DTPTest, CancelDropsTheItemWithoutHooks) {
    HookLog hooks;
    RegisterResourceTypeHandler(50, &hooks);
    bool skip = false;
    Start(42, 4, &skip, 50);
    // The item was started but never loaded, so EntryLoaded has not run and no matching
    // EntryGoingAway is due.
    m_dtp.HandleResourceCancel(42);
    EXPECT_EQ(m_dtp.GetRefCount(42), 0);
    EXPECT_EQ(hooks.gone, 0);
}

TEST_F(DTPTest, TwoFilesShareOneItem) {
    restest::FsStack stack;
    InitResolveSections("");
    datagen::ResFileSpec a, b;
    datagen::ResSectionSpec s;
    s.type = 7;
    s.id = 42;
    s.data = {1, 2, 3, 4};
    a.sections = {s};
    // Same identifier, different bytes: the comparison after both loads shows that the contents of
    // the file loaded first are kept.
    s.data = {9, 9, 9, 9};
    b.sections = {s};
    stack.Write("a.res", datagen::BuildResFile(a));
    stack.Write("b.res", datagen::BuildResFile(b));
    ResolveObject* oa = ResolveObject::Load("a.res", nullptr, nullptr, nullptr, nullptr, 2);
    stack.Drain();
    ResolveObject* ob = ResolveObject::Load("b.res", nullptr, nullptr, nullptr, nullptr, 2);
    stack.Drain();
    ASSERT_TRUE(oa && ob);
    EXPECT_EQ(0, std::memcmp(DTP_GetLoadedData(42), a.sections[0].data.data(), 4));
    EXPECT_EQ(GetSectionHandler(7)->GetRefCount(42), 2);
    oa->Release();
    EXPECT_NE(DTP_GetLoadedData(42), nullptr);
    ob->Release();
    EXPECT_EQ(DTP_GetLoadedData(42), nullptr);
    ShutdownResolveSections();
}

// The identifier comes from the file: one outside 1 .. 0x7FFF refuses the file
// as damaged (the loader's fatal exit by default) and stores nothing.
TEST_F(DTPTest, IdentifierOutOfRangeRefusesTheFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    restest::FsStack stack;
    InitResolveSections("");
    // The values are the one just below the range, the one just above it, and one that turns into
    // -1 when read as a signed handle.
    for (uint32_t id : {0u, 0x8000u, 0xFFFFFFFFu}) {
        datagen::ResFileSpec file;
        datagen::ResSectionSpec s;
        s.type = 7;
        s.id = id;
        s.data = {1, 2, 3, 4};
        file.sections = {s};
        stack.Write("bad.res", datagen::BuildResFile(file));
        // The fatal exit happens in a child process, so this process can load the same file again
        // below with a handler that returns.
        EXPECT_EXIT(
            {
                ResolveObject::Load("bad.res", nullptr, nullptr, nullptr, nullptr, 2);
                stack.Drain();
            },
            restest::ExitedWithFailure, "Corrupt RES file bad.res: .*Out of range DTPData ID!")
            << id;

        // Static because the corrupt handler is a plain function pointer: its lambda cannot
        // capture a local. It is cleared on each round so that an earlier reason cannot satisfy
        // the check.
        static std::string s_reason;
        s_reason.clear();
        SetResolveCorruptHandler([](const char*, const char* why) { s_reason = why; });
        ResolveObject* refused = ResolveObject::Load("bad.res", nullptr, nullptr, nullptr, nullptr, 2);
        stack.Drain();
        SetResolveCorruptHandler(nullptr);
        // Load may hand out an object before the damage is found while draining. That reference
        // has to go before the list of files can be empty.
        if (refused) refused->Release();
        EXPECT_NE(s_reason.find("Out of range DTPData ID!"), std::string::npos) << id;
        EXPECT_EQ(FirstResolveObject(), nullptr) << id;
        // The nearest valid identifiers must stay unused, which shows that a bad one is not
        // clamped into the range.
        for (uint32_t near : {1u, 0x7FFFu}) EXPECT_EQ(m_dtp.GetRefCount(static_cast<int32_t>(near)), 0) << id;
    }
    ShutdownResolveSections();
}

}  // namespace
