/*
 * Checks that releasing an attachment record deletes its object through the base type, empties the
 * fields, and leaves a second release, or one on null, with nothing to do.
 */
#include "physics/physics_attachment.h"

#include <gtest/gtest.h>

#include "core/memory/allocator.h"

namespace {

int g_destroyed = 0;
struct Counted : PhysicsAttachedObject {
    ~Counted() override { ++g_destroyed; }
};

TEST(ReleasePhysicsAttachment, DeletesTheObjectFreesTheBufferAndEmptiesTheRecord) {
    // The counter is global to the process, so a repeated run of this test has to start it from
    // zero.
    g_destroyed = 0;
    PhysicsAttachment record;
    record.attached = new Counted();
    record.buffer = qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc);
    record.count = 3;
    ReleasePhysicsAttachment(&record);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(record.attached, nullptr);
    EXPECT_EQ(record.buffer, nullptr);
    EXPECT_EQ(record.count, 0);
    // Again, and on nothing: no second delete or free.
    ReleasePhysicsAttachment(&record);
    ReleasePhysicsAttachment(nullptr);
    EXPECT_EQ(g_destroyed, 1);
}

}  // namespace
