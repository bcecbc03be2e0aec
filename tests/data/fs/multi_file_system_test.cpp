/*
 * Checks how several file systems stacked in order answer as one, and how a whole file is loaded
 * through such a stack or straight from one layer. Most tests run on an in-memory layer:
 * RequestRead makes a request, Submit queues it and the next Process delivers its bytes to the
 * receiver. The layer's public fields serve as dials, such as short deliveries or a failing
 * Resume, and as counters that show which layer was reached and when a request was freed. The disk
 * tests use a temporary directory and install the stack as the global file system for as long as
 * the fixture lives.
 */
#include "data/fs/multi_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "data/fs/file_receivers.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"

using namespace qel;
using namespace fstest;

namespace {

// An in-memory layer: each submitted request is served whole at the next Process.
class FakeLayer : public FileSystem {
public:
    // Keeps a plain pointer to its layer, which must outlive it: Submit writes to the layer's
    // queue, and the last Release to its counter.
    class Request : public FileRequest {
    public:
        Request(FakeLayer* owner, FileReceiver* receiver, std::string data)
            : m_owner(owner), m_receiver(receiver), m_data(std::move(data)) {}
        void AddRef() override { ++m_refs; }
        // The count starts at 1 for the caller, so the request deletes itself once the caller and
        // whoever called AddRef have let go. The layer's counter goes up first because m_owner
        // dies with the request.
        void Release() override {
            if (--m_refs == 0) {
                ++m_owner->m_requestsFreed;
                delete this;
            }
        }
        void SetExtra(uint32_t) override {}
        void SetSize(uint32_t) override {}
        int32_t GetState() override { return m_state; }
        // The queue takes no reference, so somebody must hold the request until Process has served
        // it.
        void Submit(int32_t) override {
            m_state = kFileRequestQueued;
            m_owner->m_queue.push_back(this);
        }
        // Changes the state alone. A queued request gets ReceiveCancelled at the next Process,
        // while one that was never submitted gets no callback at all.
        void Cancel() override { m_state = kFileRequestCancelled; }
        float GetProgress() override { return 0.0f; }

        FakeLayer* m_owner;
        FileReceiver* m_receiver;
        std::string m_data;
        int32_t m_state = kFileRequestIdle;
        int m_refs = 1;  // the caller's; the fake keeps none of its own
    };

    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t) override {
        // Counted before the lookup, so that asking for an absent name shows up too.
        ++m_readsAsked;
        auto it = m_files.find(name);
        if (it == m_files.end()) return nullptr;
        return new Request(this, receiver, it->second);
    }
    qel::File* OpenFile(const char*) override { return nullptr; }
    bool FileExists(const char* name) override { return m_files.count(name) != 0; }
    uint32_t GetFileSize(const char* name) override {
        auto it = m_files.find(name);
        // The shortfall is taken off in unsigned arithmetic and must not exceed the file's size:
        // 5000 bytes with a shortfall of 4000 report 1000. An absent name reports 0 without it.
        return it == m_files.end() ? 0 : static_cast<uint32_t>(it->second.size()) - m_sizeShortfall;
    }
    void SetLanguageMask(uint32_t mask) override { m_mask = mask; }
    uint32_t GetLanguageMask() override { return m_mask; }
    int32_t GetStatus() override { return m_queue.empty() ? 0 : 1; }
    void Process() override {
        ++m_processed;
        std::vector<Request*> queue;
        // Taking the queue out first lets a receiver submit another read from its callback: that
        // one lands in the emptied m_queue and waits for the next Process, and the loop's vector
        // stays unchanged.
        queue.swap(m_queue);
        for (Request* r : queue) {
            if (r->m_state == kFileRequestCancelled) {
                r->m_receiver->ReceiveCancelled(r);
                continue;
            }
            const auto& d = r->m_data;
            // The full size is announced but less may arrive: 5000 bytes with m_deliverShortBy at
            // 1 announce 5000 and deliver 4999.
            const uint32_t delivered = static_cast<uint32_t>(d.size()) - m_deliverShortBy;
            r->m_receiver->ReceiveStarted(r, static_cast<uint32_t>(d.size()));
            if (delivered) r->m_receiver->ReceiveData(d.data(), delivered, 0);
            // The state changes before the callback, so the receiver already sees a finished
            // request. After the callback r is not touched again, so its last reference may go
            // there.
            r->m_state = kFileRequestDone;
            r->m_receiver->ReceiveCompleted(r);
        }
    }
    void Synchronize() override { ++m_synchronized; }
    void Suspend() override { ++m_suspended; }
    bool Resume() override {
        ++m_resumed;
        // m_suspended is a depth and not a total: a successful Resume takes one off, stopping at
        // 0, and a failed one leaves the layer suspended.
        if (m_suspended > 0 && m_resumeResult) --m_suspended;
        return m_resumeResult;
    }
    bool IsSuspended() override { return m_suspended > 0; }
    void* LockRequestBuffer(FileRequest* request, uint32_t* size) override {
        // The answer is a fixed 7 and the address of this layer's own byte, which tells a test
        // which layer was asked.
        m_lastLocked = request;
        *size = 7;
        return &m_lockByte;
    }
    void UnlockRequestBuffer(FileRequest* request) override { m_lastUnlocked = request; }

    std::map<std::string, std::string> m_files;
    std::vector<Request*> m_queue;
    uint32_t m_mask = 1;
    uint32_t m_sizeShortfall = 0;   // GetFileSize reports this much less than the data
    uint32_t m_deliverShortBy = 0;  // a read delivers this much less than it announced
    bool m_resumeResult = true;
    int m_readsAsked = 0, m_processed = 0, m_synchronized = 0, m_suspended = 0, m_resumed = 0;
    int m_requestsFreed = 0;
    char m_lockByte = 0;
    FileRequest* m_lastLocked = nullptr;
    FileRequest* m_lastUnlocked = nullptr;
};

// Reads a name through the multi file system and returns what arrived.
std::string ReadThrough(MultiFileSystem& multi, const char* name) {
    // The receiver lives on this stack frame, so the request has to end before the function
    // returns, hence the pumping below.
    RecordingReceiver r;
    FileRequest* request = multi.RequestRead(&r, name, 0);
    // A refused request must not look like an empty file, which would give an empty string.
    if (!request) return "<none>";
    request->Submit(kFilePriorityNormal);
    PumpUntilEnded(multi, request);
    request->Release();
    return std::string(r.m_taken.begin(), r.m_taken.end());
}

TEST(MultiFileSystem, Lookup_ServesEachNameFromTheFirstLayerThatHasIt) {
    FakeLayer patch, main, loose;
    patch.m_files = {{"a", "patched a"}};
    main.m_files = {{"a", "main a"}, {"b", "main b"}};
    loose.m_files = {{"c", "loose c"}};
    MultiFileSystem multi;
    multi.AddLayer(&main, false);
    multi.AddLayer(&loose, false);
    // Inserting in front moves the others back by one: main goes from layer 0 to 1 and loose from
    // 1 to 2, the numbers the table expects.
    multi.AddLayer(&patch, true);  // in front of all

    struct Case {
        const char* name;
        int32_t layer;
        const char* content;
    };
    const Case cases[] = {
        {"a", 0, "patched a"}, {"b", 1, "main b"}, {"c", 2, "loose c"},
        {"d", -1, "<none>"},  // absent everywhere: layer 0 is asked and fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(multi.FindLayer(c.name), c.layer);
        EXPECT_EQ(multi.FileExists(c.name), c.layer >= 0);
        EXPECT_EQ(ReadThrough(multi, c.name), c.content);
    }
    // The reads of "b" and "c" go straight to the layers that have them. Trying the front layer
    // first for each name would make this 4.
    EXPECT_EQ(patch.m_readsAsked, 2);  // "a" and the absent "d"
    EXPECT_EQ(multi.GetFileSize("b"), 6u);
    EXPECT_EQ(multi.GetFileSize("d"), 0u);

    multi.RemoveLayer(&patch);
    EXPECT_EQ(multi.GetLayerCount(), 2);
    EXPECT_EQ(multi.GetLayer(0), &main);
    EXPECT_EQ(ReadThrough(multi, "a"), "main a");
}

TEST(MultiFileSystem, NoLayers_FindsNothingAndReportsEveryLanguage) {
    MultiFileSystem multi;
    RecordingReceiver r;
    EXPECT_EQ(multi.GetLanguageMask(), kAllLanguagesMask);
    EXPECT_EQ(multi.FindLayer("x"), -1);
    EXPECT_FALSE(multi.FileExists("x"));
    EXPECT_EQ(multi.GetFileSize("x"), 0u);
    EXPECT_EQ(multi.RequestRead(&r, "x", 0), nullptr);
    EXPECT_EQ(multi.OpenFile("x"), nullptr);
    EXPECT_EQ(multi.GetStatus(), 0);
    EXPECT_FALSE(multi.IsSuspended());
    EXPECT_TRUE(multi.Resume());
    EXPECT_EQ(LoadWholeFile("x", &multi), nullptr);
    FakeLayer other;
    FakeLayer::Request stranger(&other, &r, "");
    // Starts at 5 so that the 0 expected below must have been written by the call.
    uint32_t size = 5;
    EXPECT_EQ(multi.LockRequestBuffer(&stranger, &size), nullptr);  // empty request map
    EXPECT_EQ(size, 0u);
    // These calls return nothing to compare; the point is that they come back with no layer and no
    // request to work on.
    multi.UnlockRequestBuffer(&stranger);
    multi.Process();
    multi.Synchronize();
    multi.Suspend();
}

TEST(MultiFileSystem, Layers_AreCappedAtThirtyFive) {
    MultiFileSystem multi;
    std::vector<FakeLayer> layers(MultiFileSystem::kMaxLayers + 1);
    // Even numbers go in front and odd ones at the back, so the list is filled by both ways of
    // adding.
    for (int32_t i = 0; i < MultiFileSystem::kMaxLayers; ++i) EXPECT_TRUE(multi.AddLayer(&layers[i], i % 2 == 0));
    EXPECT_FALSE(multi.AddLayer(&layers.back(), true));
    EXPECT_EQ(multi.GetLayerCount(), MultiFileSystem::kMaxLayers);
    for (int32_t i = 0; i < multi.GetLayerCount(); ++i) EXPECT_NE(multi.GetLayer(i), &layers.back());
}

TEST(MultiFileSystem, SetLayerName_KeepsThirtyOneCharactersOnEveryLayerOfThatFileSystem) {
    FakeLayer shared, other;
    MultiFileSystem multi;
    multi.AddLayer(&shared, false);
    multi.AddLayer(&other, false);
    multi.AddLayer(&shared, false);
    EXPECT_STREQ(multi.GetLayerName(1), "Unnamed");
    multi.SetLayerName(&shared, "PACK%i.000 and a name that runs on and on", 3);
    // The number is filled in first and the result then cut, here just after "runs", so the 31st
    // character is a space.
    EXPECT_STREQ(multi.GetLayerName(0), "PACK3.000 and a name that runs ");
    EXPECT_EQ(std::strlen(multi.GetLayerName(0)), 31u);
    EXPECT_STREQ(multi.GetLayerName(1), "Unnamed");
    EXPECT_STREQ(multi.GetLayerName(2), multi.GetLayerName(0));
    EXPECT_STREQ(multi.GetLayerName(7), "");
}

TEST(MultiFileSystem, Forwarding_ReachesEveryLayerAndCombinesTheirAnswers) {
    FakeLayer front, back;
    MultiFileSystem multi;
    multi.AddLayer(&front, false);
    multi.AddLayer(&back, false);

    multi.SetLanguageMask(6);
    EXPECT_EQ(front.m_mask, 6u);
    EXPECT_EQ(back.m_mask, 6u);
    // Makes the two layers disagree, so that the next line shows whose mask is reported.
    back.m_mask = 1;
    EXPECT_EQ(multi.GetLanguageMask(), 6u);  // layer 0's

    multi.Synchronize();
    EXPECT_EQ(front.m_synchronized + back.m_synchronized, 2);

    multi.Suspend();
    EXPECT_TRUE(multi.IsSuspended());
    front.m_resumeResult = false;
    // The back layer drops to depth 0 while the front one stays at 1, and one suspended layer is
    // enough for the whole to count as suspended.
    EXPECT_FALSE(multi.Resume());
    EXPECT_EQ(back.m_resumed, 1);  // resumed although the front layer failed
    EXPECT_TRUE(multi.IsSuspended());
    front.m_resumeResult = true;
    EXPECT_TRUE(multi.Resume());
    EXPECT_FALSE(multi.IsSuspended());
}

TEST(MultiFileSystem, HeldRequest_IsReleasedInThePassThatSeesItEnd) {
    FakeLayer layer;
    layer.m_files = {{"a", "12345"}, {"b", "678"}};
    MultiFileSystem multi;
    multi.AddLayer(&layer, false);
    RecordingReceiver ra, rb;
    FileRequest* a = multi.RequestRead(&ra, "a", 0);
    FileRequest* b = multi.RequestRead(&rb, "b", 0);
    // Requests are held from RequestRead on, before anything is submitted.
    EXPECT_EQ(multi.GetHeldRequestCount(), 2u);
    a->Submit(kFilePriorityNormal);
    a->Release();  // the caller lets go at once; the multi file system still holds it
    multi.Process();
    EXPECT_EQ(ra.m_completed, 1);
    EXPECT_EQ(layer.m_requestsFreed, 1);  // released in that same pass
    EXPECT_EQ(multi.GetHeldRequestCount(), 1u);

    // b was never submitted, so the fake sends no callback for it: its state alone shows that it
    // has ended.
    b->Cancel();
    multi.Process();
    EXPECT_EQ(multi.GetHeldRequestCount(), 0u);
    EXPECT_EQ(layer.m_requestsFreed, 1);  // the caller still holds b
    b->Release();
    EXPECT_EQ(layer.m_requestsFreed, 2);
}

TEST(MultiFileSystem, LockRequestBuffer_GoesToTheLayerThatMadeTheRequestOnly) {
    FakeLayer first, second;
    second.m_files = {{"s", "data"}};
    MultiFileSystem multi;
    multi.AddLayer(&first, false);
    multi.AddLayer(&second, false);
    RecordingReceiver r;
    FileRequest* request = multi.RequestRead(&r, "s", 0);
    uint32_t size = 0;
    EXPECT_EQ(multi.LockRequestBuffer(request, &size), &second.m_lockByte);
    EXPECT_EQ(size, 7u);
    multi.UnlockRequestBuffer(request);
    EXPECT_EQ(second.m_lastUnlocked, request);
    EXPECT_EQ(first.m_lastLocked, nullptr);

    // Made on the first layer directly, not through multi, so multi has no record of it although
    // its owner is one of the layers.
    FakeLayer::Request stranger(&first, &r, "");
    size = 99;
    EXPECT_EQ(multi.LockRequestBuffer(&stranger, &size), nullptr);
    EXPECT_EQ(size, 0u);
    multi.UnlockRequestBuffer(&stranger);
    EXPECT_EQ(first.m_lastUnlocked, nullptr);

    // Ending the request lets Process drop the multi file system's hold, which leaves the caller's
    // reference as the last one.
    request->Cancel();
    multi.Process();
    request->Release();
}

TEST(MultiFileSystem, Singleton_IsTheWrapperOnceOneIsInstalled) {
    MultiFileSystem multi;
    FakeLayer wrapper;
    SetMultiFileSystem(&multi);
    EXPECT_EQ(GetMultiFileSystem(), &multi);
    SetMultiFileSystemWrapper(&wrapper);
    EXPECT_EQ(GetMultiFileSystem(), &wrapper);
    EXPECT_EQ(GetMultiFileSystemLayers(), &multi);
    // Both globals are cleared while the objects still exist; they would otherwise point at dead
    // stack objects in later tests.
    SetMultiFileSystemWrapper(nullptr);
    SetMultiFileSystem(nullptr);
    EXPECT_EQ(GetMultiFileSystem(), nullptr);
}

// LoadWholeFile over the real disk file system below a multi file system.
class LoadWholeFileTest : public ::testing::Test {
protected:
    LoadWholeFileTest() : m_disk(m_dir.Path().c_str()) {
        m_multi.AddLayer(&m_disk, false);
        SetMultiFileSystem(&m_multi);
    }
    // Runs before the members are destroyed, so the global does not outlive m_multi.
    ~LoadWholeFileTest() override { SetMultiFileSystem(nullptr); }

    // The order of these members matters: m_disk is built from m_dir's path, and on the way out
    // m_multi goes before the layer it points to.
    TempDir m_dir;
    MSFileSystem m_disk;
    MultiFileSystem m_multi;
};

TEST_F(LoadWholeFileTest, LoadWholeFile_ReturnsTheBytesAndAClosingNul) {
    const uint32_t sizes[] = {1, 2048, 5 * 1024 * 1024 + 3};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        m_dir.WritePattern("text/table.bin", size);  // asked for with other case and "\\"
        for (FileSystem* fs : {static_cast<FileSystem*>(&m_multi), static_cast<FileSystem*>(&m_disk)}) {
            uint32_t got = 0;
            // The caller owns the result and frees it with delete[].
            std::unique_ptr<char[]> data(LoadWholeFile("TEXT\\TABLE.bin", fs, &got));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(got, size);
            EXPECT_EQ(std::memcmp(data.get(), Pattern(size).data(), size), 0);
            // The buffer has room for one byte past the size reported, so text can be used as a C
            // string.
            EXPECT_EQ(data[size], '\0');
        }
    }
    EXPECT_EQ(m_disk.GetRequestsInUse(), 0);
    EXPECT_EQ(m_multi.GetHeldRequestCount(), 0u);
}

TEST_F(LoadWholeFileTest, LoadWholeFile_OfAnEmptyOrMissingFileReturnsNone) {
    m_dir.Write("empty.txt", {});
    uint32_t size = 123;
    EXPECT_EQ(LoadWholeFile("empty.txt", &m_multi, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(LoadWholeFile("missing.txt", &m_multi), nullptr);
    EXPECT_EQ(LoadWholeFile("missing.txt", &m_disk), nullptr);
    EXPECT_EQ(LoadWholeFile(nullptr, &m_disk), nullptr);
}

TEST_F(LoadWholeFileTest, LoadWholeFile_WhileSuspendedGivesUpInsteadOfWaitingForever) {
    m_dir.WritePattern("f.bin", 100);
    m_disk.Suspend();
    EXPECT_EQ(LoadWholeFile("f.bin", &m_multi), nullptr);
    m_disk.Resume();
    // Giving up must leave nothing behind: the abandoned read is neither pending nor in use once
    // the disk runs again, and the same file then loads.
    EXPECT_EQ(m_disk.GetStatus(), 0);
    EXPECT_EQ(m_disk.GetRequestsInUse(), 0);
    std::unique_ptr<char[]> data(LoadWholeFile("f.bin", &m_multi));
    EXPECT_NE(data, nullptr);
}

TEST(LoadWholeFile, SizesItsBufferByWhatTheReadAnnouncesAndRefusesShortReads) {
    FakeLayer layer;
    layer.m_files = {{"packed", std::string(5000, 'z')}};
    layer.m_sizeShortfall = 4000;  // a container: stored smaller than it unpacks
    uint32_t size = 0;
    // GetFileSize says 1000 here while ReceiveStarted announces 5000; a buffer sized by the first
    // would be too small.
    std::unique_ptr<char[]> data(LoadWholeFile("packed", &layer, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(std::string(data.get()), std::string(5000, 'z'));

    layer.m_sizeShortfall = 0;
    layer.m_deliverShortBy = 1;  // completes with a byte missing
    // The read still ends with ReceiveCompleted, so completion alone does not prove that all 5000
    // bytes came.
    EXPECT_EQ(LoadWholeFile("packed", &layer), nullptr);
}

TEST(FileReceivers, CopyEveryOfferToItsPlaceAndTakeAllOfIt) {
    char destination[8] = {};
    auto* user = new FileUserBufferReceiver(destination);
    // The last argument is the offset in the destination, so pieces may come out of order: "abc"
    // at 2, then "xy" at 0, give "xyabc", ended by the array's zeros.
    EXPECT_EQ(user->ReceiveData("abc", 3, 2), 3u);
    EXPECT_EQ(user->ReceiveData("xy", 2, 0), 2u);
    EXPECT_STREQ(destination, "xyabc");
    user->ReceiveCompleted(nullptr);  // deletes itself (the sanitizer build checks)

    // The base copies into m_buffer, which the derived type must set in ReceiveStarted. The extra
    // zeroed byte ends the string, and m_storage keeps the pointer to delete.
    struct Allocating : FileAllocatedReceiver {
        void ReceiveStarted(FileRequest*, uint32_t size) override { m_buffer = m_storage = new char[size + 1](); }
        ~Allocating() override { delete[] m_storage; }
        char* m_storage = nullptr;
    } allocating;
    allocating.ReceiveStarted(nullptr, 4);
    EXPECT_EQ(allocating.ReceiveData("qr", 2, 2), 2u);
    EXPECT_EQ(allocating.ReceiveData("op", 2, 0), 2u);
    EXPECT_STREQ(allocating.m_storage, "opqr");
}

}  // namespace
