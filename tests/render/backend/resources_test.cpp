/*
 * Checks how resources are linked into the manager's list and told when the device is created,
 * lost or released. Small counting resources record the calls they get, and tests drive the device
 * through the manager and compare the counts. The fixture acquires a manager but starts no device,
 * so a test decides whether its resources come before or after creation. Later tests cover the
 * separate external list, the settings callback and a list changed from two threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "null_system_fixture.h"
#include "render/backend/device_callback.h"
#include "render/backend/pc_internal_resource.h"

namespace {

using qel::PCDeviceManager;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

struct Counting : qel::PCInternalResource {
    // Called from this constructor's body because the counters and ok are set by then and the
    // overrides below are reachable; a base constructor could not reach them.
    Counting() { CreateIfDeviceReady(); }
    bool OnCreateDevice() override {
        ++created;
        return ok;
    }
    void OnDestroyDevice() override { ++destroyed; }
    int created = 0, destroyed = 0;
    bool ok = true;
};

struct WithLost final : Counting {
    void OnLostDevice() override { ++lost; }
    int lost = 0;
};

// Makes another resource from inside the creation walk.
struct Spawner final : qel::PCInternalResource {
    bool OnCreateDevice() override {
        // The guard keeps a later walk from replacing the child. The child joins the list while
        // the walk is still going, so its constructor and the walk must not both create it.
        if (!child) child = std::make_unique<Counting>();
        return true;
    }
    void OnDestroyDevice() override {}
    std::unique_ptr<Counting> child;
};

class ResourcesTest : public NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
    }
};

TEST_F(ResourcesTest, ResourceMadeWhileTheDeviceRunsIsCreatedAtOnce) {
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    Counting r;
    EXPECT_EQ(r.created, 1);
    manager->ReleaseDevice(PCDeviceManager::kStateNoDevice);
    EXPECT_EQ(r.destroyed, 1);
}

TEST_F(ResourcesTest, ResourceMadeWithoutADeviceWaitsForTheNextCreation) {
    Counting r;
    EXPECT_EQ(r.created, 0);
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    EXPECT_EQ(r.created, 1);
}

TEST_F(ResourcesTest, ResourceMadeDuringTheCreationWalkIsCreatedOnce) {
    Spawner s;
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    ASSERT_NE(s.child, nullptr);
    EXPECT_EQ(s.child->created, 1);
}

TEST_F(ResourcesTest, LostDefaultsToDestroyAndResetToCreate) {
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    Counting plain;
    WithLost own;
    // With false the resources are told of a loss. The plain one has no OnLostDevice of its own
    // and ends up in OnDestroyDevice, while the other gets only its override.
    manager->DestroyAttachedResources(false);
    EXPECT_EQ(plain.destroyed, 1);
    EXPECT_EQ(own.destroyed, 0);
    EXPECT_EQ(own.lost, 1);
    EXPECT_TRUE(manager->CreateAttachedResources(false));
    EXPECT_EQ(plain.created, 2);
}

TEST_F(ResourcesTest, AFailingResourceStopsTheWalk) {
    Counting first, failing, after;
    // No device exists yet, so ok can be cleared before OnCreateDevice is first called. The walk
    // follows construction order: first succeeds, failing returns false, and after is not reached.
    failing.ok = false;
    // The device itself stays: creation reports the device state.
    EXPECT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    EXPECT_EQ(first.created, 1);
    EXPECT_EQ(failing.created, 1);
    EXPECT_EQ(after.created, 0);
    EXPECT_FALSE(manager->IsCreatingAttachedResources());
}

TEST_F(ResourcesTest, FailDeviceReleasesTheDeviceWithTheRefusedState) {
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    qel::PCInternalResource::FailDevice();
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotResettable);
    EXPECT_EQ(manager->Device(), nullptr);
}

TEST_F(ResourcesTest, ResourcesLeaveTheListWhenDestroyed) {
    auto a = std::make_unique<Counting>();
    Counting b;
    // Freed before any device exists: if its link stayed behind, the creation walk below would run
    // into a dead object.
    a.reset();
    ASSERT_TRUE(manager->CreateDevice(ValidSettings(*manager)));
    EXPECT_EQ(b.created, 1);
}

struct External final : qel::PCExternalResource {
    explicit External(qel::PCExternalResource** list) : PCExternalResource(list) {}
};

TEST_F(ResourcesTest, ExternalIdentifiersAreUniqueAndIncreasingAndTheListIsPrepended) {
    // The resources keep this head up to date through its address, so it must outlive them. Three
    // prepends give the order c, b, a; the resets then take out the middle, the head and the last
    // one.
    qel::PCExternalResource* list = nullptr;
    auto a = std::make_unique<External>(&list);
    auto b = std::make_unique<External>(&list);
    auto c = std::make_unique<External>(&list);
    EXPECT_LT(a->Identifier(), b->Identifier());
    EXPECT_LT(b->Identifier(), c->Identifier());
    EXPECT_EQ(list, c.get());
    b.reset();
    EXPECT_EQ(list->Next(), a.get());
    c.reset();
    EXPECT_EQ(list, a.get());
    a.reset();
    EXPECT_EQ(list, nullptr);
}

int g_reloads = 0;
int g_flushes = 0;
PCDeviceManager::Settings g_copied;

TEST_F(ResourcesTest, DeviceCallbackCopiesSettingsAndReloadsOnceOnATextureDetailChange) {
    g_reloads = g_flushes = 0;
    qel::DeviceCallbackHooks hooks;
    hooks.copySettings = [](const PCDeviceManager::Settings& s) { g_copied = s; };
    hooks.reloadResourceFiles = [](int32_t priority, bool wait) {
        EXPECT_EQ(priority, 5);
        EXPECT_TRUE(wait);
        ++g_reloads;
    };
    hooks.flushFrames = [] { ++g_flushes; };
    qel::SetDeviceCallbackHooks(hooks);
    PCDeviceManager::Settings s = ValidSettings(*manager);
    ASSERT_TRUE(manager->CreateDevice(s));
    {
        qel::DeviceCallback callback;
        EXPECT_TRUE(callback.Created());
        EXPECT_EQ(g_copied, s);
        EXPECT_EQ(g_reloads, 0);
        s.textureDetail = 2;
        ASSERT_TRUE(manager->ResetDevice(s));
        EXPECT_EQ(g_reloads, 1);
        EXPECT_EQ(g_copied.textureDetail, 2);
        // The detail is 2 before and after this reset, so the reload count must stay at 1.
        ASSERT_TRUE(manager->ResetDevice(s));
        EXPECT_EQ(g_reloads, 1);
        EXPECT_GE(g_flushes, 3);
    }
    qel::SetDeviceCallbackHooks({});
}

}  // namespace

// The submission job makes resources (stream declarations at their first
// draw) while the game thread makes and frees others as files stream in: the
// list must come out whole, every link agreeing with its neighbour's.
TEST_F(ResourcesTest, ResourcesMadeAndFreedOnTwoThreadsLeaveAWholeList) {
    Counting kept;
    auto churn = [](int rounds, std::vector<std::unique_ptr<Counting>>* survivors) {
        std::vector<std::unique_ptr<Counting>> live;
        for (int i = 0; i < rounds; ++i) {
            live.push_back(std::make_unique<Counting>());
            // Every third round frees one element at a shifting index, so links are cut in varied
            // places: round 2 removes index 2 of 3, round 5 index 0 of 5. The push just before
            // keeps the size above zero. Of 4000 rounds 1333 free one, which leaves 2667 per
            // thread.
            if (i % 3 == 2) live.erase(live.begin() + (i % live.size()));
        }
        *survivors = std::move(live);
    };
    std::vector<std::unique_ptr<Counting>> a, b;
    std::thread job(churn, 4000, &a);
    churn(4000, &b);
    job.join();

    size_t forward = 0;
    const qel::PCInternalResource* last = nullptr;
    for (const qel::PCInternalResource* r = manager->FirstResource(); r; r = r->Next()) {
        ASSERT_EQ(r->Previous(), last) << "at " << forward;
        ASSERT_TRUE(r->IsListed());
        last = r;
        ++forward;
        // The slack of 64 leaves room for kept and the manager's own entries; without a bound, a
        // looped list would keep the walk going forever.
        ASSERT_LE(forward, a.size() + b.size() + 64) << "the list loops";
    }
    // The manager's own resources are listed too; ours are all there.
    size_t ours = 0;
    // Each match adds one, so a survivor missing from the list lowers the sum; 2667 + 2667 = 5334
    // are expected.
    for (const qel::PCInternalResource* r = manager->FirstResource(); r; r = r->Next())
        for (const auto* list : {&a, &b})
            for (const auto& c : *list) ours += r == c.get();
    EXPECT_EQ(ours, a.size() + b.size());
    a.clear();
    b.clear();
    for (const qel::PCInternalResource* r = manager->FirstResource(); r; r = r->Next()) ASSERT_TRUE(r->IsListed());
    EXPECT_TRUE(kept.IsListed());
}
