/*
 * Exercises how debug channels in a tree get their levels and how the threshold filters their
 * output. A channel created with level 0 takes its parent's level, also when the parent registers
 * later. Sink and threshold are process-wide, so the output test puts them back.
 */
#include "core/debug/debug_channel.h"

#include <gtest/gtest.h>

#include <string>

using qel::DebugChannel;
using qel::DebugChannelLevel;

TEST(DebugChannel, InheritsLevelThroughTheTree) {
    DebugChannel parent("P", nullptr, 3);
    DebugChannel child("C", &parent, 0);
    DebugChannel grandchild("G", &child, 0);
    EXPECT_EQ(DebugChannelLevel(child.m_index), 3);
    EXPECT_EQ(DebugChannelLevel(grandchild.m_index), 3);
}

TEST(DebugChannel, ParentRegisteredLaterHandsItsLevelDown) {
    alignas(DebugChannel) unsigned char storage[sizeof(DebugChannel)] = {};  // zeroed, as statics are
    auto* parent = reinterpret_cast<DebugChannel*>(storage);
    // The child names its parent's address before the parent is constructed, as
    // statics of different modules do.
    DebugChannel child("C", parent, 0);
    // The parent is still zeroed memory, so there is no level to inherit yet.
    EXPECT_EQ(DebugChannelLevel(child.m_index), 0);
    // Constructing at the address the child already holds makes registration pass level 2 down to
    // it.
    new (storage) DebugChannel("P", nullptr, 2);
    EXPECT_EQ(DebugChannelLevel(child.m_index), 2);
    DebugChannel own("Own", parent, 4);
    EXPECT_EQ(DebugChannelLevel(own.m_index), 4);
    // Placement new gets no automatic destructor call, so the channel is unregistered by hand.
    parent->~DebugChannel();
    EXPECT_EQ(DebugChannelLevel(child.m_index), 2) << "unregistering leaves children alone";
}

namespace {
std::string g_captured;
void Capture(const DebugChannel* c, const char* text) { g_captured += std::string(c->m_name) + ":" + text; }
int g_formatCalls;
const char* CountingArg() { ++g_formatCalls; return "x"; }
}  // namespace

TEST(DebugChannel, DisabledChannelDoesNotFormat) {
    DebugChannel ch("Quiet", nullptr, 2);
    auto old = qel::SetDebugSink(&Capture);
    qel::SetDebugLogThreshold(1);
    g_captured.clear();
    g_formatCalls = 0;
    // The counter sits in an argument to show that a disabled channel does not even evaluate its
    // arguments.
    QEL_DPRINTF(ch, "value %s\n", CountingArg());
    EXPECT_EQ(g_formatCalls, 0);
    EXPECT_TRUE(g_captured.empty());
    // A channel writes once the threshold reaches its level, here 2.
    qel::SetDebugLogThreshold(2);
    QEL_DPRINTF(ch, "value %d%%\n", 5);
    EXPECT_EQ(g_captured, "Quiet:value 5%\n");
    qel::SetDebugLogThreshold(0);
    qel::SetDebugSink(old);
}
