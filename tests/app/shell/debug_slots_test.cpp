// The debug channel catalogue in a program that links the shell and everything
// below it: no channel of another folder may take a slot ahead of it.
#include <gtest/gtest.h>

#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"

namespace {

TEST(DebugChannelSlots, CatalogueKeepsItsSlotsBesideTheFileSystems) {
    // Uses the file systems, so their code (and any channel it defines) is linked.
    qel::MultiFileSystem files;
    EXPECT_EQ(files.GetLanguageMask(), qel::kAllLanguagesMask);
    EXPECT_EQ(g_dcIKBlend.m_index, 1);
    EXPECT_EQ(g_dcResource.m_index, 11);
    EXPECT_EQ(g_dcRoot.m_index, 25);
    EXPECT_EQ(g_dcUILog.m_index, 59);
    EXPECT_EQ(qel::DebugChannelAt(25), &g_dcRoot);
}

}  // namespace
