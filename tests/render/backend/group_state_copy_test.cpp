// A drawing job fills the stream-declaration cache of the group state it
// draws while the game thread copies that state for the next frame: the copy
// reads each cached slot whole, as the value the job left or the empty one
// (run under ThreadSanitizer by the threaded test stage).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "render/backend/pc_render_model.h"

namespace {

TEST(GroupStateCopy, ACopyTakenWhileAJobFillsTheCacheSeesTheSlotWhole) {
    qel::PrimGroupState drawn;
    // Any address stands for a declaration: the copy never follows it.
    auto* decl = reinterpret_cast<qel::PCStreamDecl*>(&drawn);
    std::atomic<bool> stop{false};
    std::thread job([&] {
        while (!stop.load()) {
            drawn.layouts[0].Set(decl);
            drawn.layouts[1].Set(nullptr);
            drawn.layouts[0].Set(nullptr);
            drawn.layouts[1].Set(decl);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const qel::PrimGroupState copy(drawn);
        for (const qel::CachedStreamDecl& slot : copy.layouts) {
            const qel::PCStreamDecl* seen = slot.Get();
            EXPECT_TRUE(seen == nullptr || seen == decl);
        }
    }
    stop.store(true);
    job.join();
}

}  // namespace
