// The backend's pools never call the device while they hold their own lock:
// the GL device takes its context lock in every call, and the submission
// thread enters the pools while it holds that lock, so a pool calling the
// device under its lock can deadlock against it. The null device's resource
// hook stands in for the device's lock: inside each device call it has
// another thread enter the same pool and waits a bounded time for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "null_system_fixture.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/pc_buffer_pools.h"

namespace qel {
namespace {

using namespace std::chrono_literals;

// The pools under test and what the other thread got from them.
struct Pools {
    std::unique_ptr<PCStaticPool> statics;
    std::unique_ptr<BufferTexturePool> textures;
    PoolAllocation first, probed;
    std::atomic<bool> probeGotIt{false};
};

struct LockCase {
    const char* what;
    void (*prepare)(Pools&);  // before the probe is armed
    void (*call)(Pools&);     // the device calls made here are probed
    bool (*probe)(Pools&);    // on the other thread; true when it got what it asked for
};

PoolAllocation Vertices(Pools& p) { return p.statics->AllocVertices(32, 64); }
PoolAllocation Indices(Pools& p) { return p.statics->AllocIndices(96); }

const LockCase kCases[] = {
    {"a vertex block made on first use", [](Pools&) {}, [](Pools& p) { p.first = Vertices(p); },
     [](Pools& p) { return (p.probed = Vertices(p)).node != nullptr; }},
    {"an index block made on first use", [](Pools&) {}, [](Pools& p) { p.first = Indices(p); },
     [](Pools& p) { return (p.probed = Indices(p)).node != nullptr; }},
    {"the blocks released with the device",
     [](Pools& p) {
         p.first = Vertices(p);
         Indices(p);
     },
     [](Pools& p) { p.statics->OnDestroyDevice(); },
     [](Pools& p) { return (p.probed = Vertices(p)).node != nullptr; }},
    {"a render texture made for a size", [](Pools&) {},
     [](Pools& p) { p.textures->AcquireBufferTexture(64, 32, gfx::kFmtA8R8G8B8, kTextureRenderTarget); },
     [](Pools& p) {
         PCBufferTexture* t = p.textures->AcquireBufferTexture(64, 32, gfx::kFmtA8R8G8B8, kTextureRenderTarget);
         if (t) t->Destroy();  // what the submission thread does with a target's texture
         return t != nullptr;
     }},
    {"a depth surface made for a size", [](Pools&) {}, [](Pools& p) { p.textures->AcquireDepthSurface(64, 32); },
     [](Pools& p) { return p.textures->AcquireDepthSurface(64, 32) != nullptr; }},
    {"render textures deleted by a rebuild",
     [](Pools& p) {
         p.textures->AcquireBufferTexture(64, 32, gfx::kFmtA8R8G8B8, kTextureRenderTarget)->Destroy();
         p.textures->AcquireDepthSurface(64, 32);
     },
     [](Pools& p) { p.textures->Clear(); },
     [](Pools& p) { return p.textures->AcquireDepthSurface(16, 16) != nullptr; }},
};

thread_local bool t_probing = false;

class PoolLockOrder : public testing_gfx::NullSystemTest {
protected:
    void Start() {
        ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
        pools.statics = std::make_unique<PCStaticPool>(PCStaticPool::kVertexBlockSize, PCStaticPool::kIndexBlockSize,
                                                       false);
        pools.textures = std::make_unique<BufferTexturePool>();
        system_->Faults().resourceHookUser = this;
        system_->Faults().resourceHook = &Hook;
    }
    // Waits for every probe still running (a stuck one ends once the pool's
    // lock is given up) and reports how many did not finish in time.
    int FinishProbes() {
        std::vector<std::future<void>> pending;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            pending.swap(m_pending);
        }
        for (auto& f : pending) f.wait();
        return m_stuck.load();
    }
    // The pools go before the device, and the fixture can start again.
    void Stop() {
        m_case = nullptr;
        FinishProbes();
        if (system_) system_->Faults().resourceHook = nullptr;
        pools.statics.reset();
        pools.textures.reset();
        NullSystemTest::TearDown();
        system_ = nullptr;
        manager = nullptr;
        pools.first = pools.probed = PoolAllocation{};
        pools.probeGotIt = false;
        m_stuck = 0;
    }
    void TearDown() override { Stop(); }

    static void Hook(void* user) {
        auto* self = static_cast<PoolLockOrder*>(user);
        const LockCase* c = self->m_case.load();
        // Not the probe's own device calls; and once one is stuck the rest
        // would only wait as long again.
        if (t_probing || !c || self->m_stuck > 0) return;
        std::future<void> done = std::async(std::launch::async, [self, c] {
            t_probing = true;
            if (c->probe(self->pools)) self->pools.probeGotIt = true;
        });
        if (done.wait_for(2s) != std::future_status::ready) ++self->m_stuck;
        // Kept, not destroyed here: a stuck probe waits for the lock this
        // thread may be holding.
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_pending.push_back(std::move(done));
    }

    Pools pools;
    std::atomic<const LockCase*> m_case{nullptr};

private:
    std::mutex m_lock;
    std::vector<std::future<void>> m_pending;
    std::atomic<int> m_stuck{0};
};

TEST_F(PoolLockOrder, EveryDeviceCallLeavesThePoolFreeForAnotherThread) {
    for (const LockCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Start();
        c.prepare(pools);
        m_case = &c;
        c.call(pools);
        m_case = nullptr;
        EXPECT_EQ(FinishProbes(), 0) << "another thread could not enter the pool while it called the device";
        EXPECT_TRUE(pools.probeGotIt.load());
        Stop();
    }
}

// Two threads that both find a block without its buffer both make one: the
// first installs it, the other's is released, and both place their pieces in
// the installed one without overlapping.
TEST_F(PoolLockOrder, BlockMadeByTwoThreadsAtOnceEndsAsOneBuffer) {
    Start();
    m_case = &kCases[0];
    pools.first = Vertices(pools);
    m_case = nullptr;
    ASSERT_EQ(FinishProbes(), 0);
    ASSERT_NE(pools.first.node, nullptr);
    ASSERT_NE(pools.probed.node, nullptr);
    EXPECT_EQ(pools.first.vertexBuffer, pools.probed.vertexBuffer);
    EXPECT_NE(pools.first.offset, pools.probed.offset);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer 8388480"), 2);
    PoolAllocation later = Vertices(pools);
    EXPECT_EQ(later.vertexBuffer, pools.first.vertexBuffer);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer 8388480"), 2);
}

// A device destroyed while a block's buffer is being made: the allocation
// fails rather than install a buffer of the old device.
TEST_F(PoolLockOrder, AllocationRacingTheDevicesDestructionFailsCleanly) {
    static const LockCase destroy{"destroyed meanwhile", [](Pools&) {}, [](Pools&) {},
                                  [](Pools& p) {
                                      p.statics->OnDestroyDevice();
                                      return true;
                                  }};
    Start();
    m_case = &destroy;
    pools.first = Vertices(pools);
    m_case = nullptr;
    ASSERT_EQ(FinishProbes(), 0);
    EXPECT_EQ(pools.first.node, nullptr);
    EXPECT_EQ(pools.first.vertexBuffer, nullptr);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);  // not a device failure
    const PoolAllocation again = Vertices(pools);
    ASSERT_NE(again.node, nullptr);
    EXPECT_EQ(again.offset, 0u);  // the failed one gave its range back
}

}  // namespace
}  // namespace qel
