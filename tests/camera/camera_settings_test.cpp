// Camera settings records read by data id, and the checks that keep a damaged
// record from being read outside its data item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera_settings.h"
#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "support/dtp_items.h"

namespace {

// Loads small made-up items into the data store and checks which of them the settings lookups
// accept. The fixture empties the store and diverts debug output into a list of lines, so a test
// can tell a quiet success from a refusal that also reports itself. The last test damages one
// loaded record in place, again and again, and asks for it after each change.
std::vector<std::string> g_lines;
// Copies the text into a string, so a line stays readable after the caller's buffer is gone.
void Capture(const qel::DebugChannel*, const char* text) { g_lines.emplace_back(text); }

class CameraSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DTP_ClearStore();
        g_lines.clear();
        // Installing a sink hands back the one it replaces; TearDown needs it to restore the
        // output.
        m_sink = qel::SetDebugSink(&Capture);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(3);
    }
    void TearDown() override {
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        DTP_ClearStore();
    }
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

TEST_F(CameraSettingsTest, ARecordIsFoundByItsIdAndTheModeItNames) {
    ASSERT_TRUE(testsupport::LoadCameraSettingsItem(70, 12));
    EXPECT_NE(CAMERA_GetSettingsRecord(70, 12), nullptr);
    EXPECT_EQ(CAMERA_GetSettingsRecord(70, 11), nullptr) << "another mode";
    EXPECT_EQ(CAMERA_GetSettingsRecord(71, 12), nullptr) << "not loaded";
    EXPECT_EQ(CAMERA_GetSettingsRecord(-1, 12), nullptr);
    EXPECT_EQ(CAMERA_GetSettingsRecord(0, 12), nullptr);
}

TEST_F(CameraSettingsTest, ATransitionRecordIsReadWithItsPairs) {
    ASSERT_TRUE(testsupport::LoadTransitionSettingsItem(72, 0.4f, {{11, 12, 0.5f}, {12, 11, 0.25f}}));
    const CameraTransitionSettings* record = CAMERA_GetTransitionSettings(72);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->defaultDuration, 0.4f);
    // An ASSERT, because the second pair is read below and must exist.
    ASSERT_EQ(record->pairCount, 2u);
    EXPECT_FLOAT_EQ(record->pairs.Get()[1].duration, 0.25f);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(CameraSettingsTest, ARecordWhosePairsLeaveItsItemCountsAsNotLoadedWithALineOnTheCameraChannel) {
    ASSERT_TRUE(testsupport::LoadTransitionSettingsItem(73, 0.4f, {{11, 12, 0.5f}}));
    auto* record = static_cast<CameraTransitionSettings*>(DTP_GetLoadedData(73));
    struct Case {
        const char* what;
        // 0x40000000 times an element size that is a multiple of 4 is a multiple of 2^32, so a
        // size kept in 32 bits would come out as 0 and seem to fit.
        uint32_t count;
        int32_t pairsOffset;   // from the record; INT32_MIN: null
    } cases[] = {
        {"one pair too many", 2, 28},
        {"a count that wraps the size", 0x40000000u, 28},
        {"pairs before the item", 1, -64},
        {"pairs past the item", 1, 4096},
        {"a count with no pairs", 1, INT32_MIN},
        {"pairs not on a word", 1, 29},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        record->pairCount = c.count;
        // Offset 0 makes the null reference, so INT32_MIN marks that case; a negative offset such
        // as -64 lands before the record.
        record->pairs = qel::Ref32<const CameraTransitionPair>::FromOffset(
            c.pairsOffset == INT32_MIN ? 0u : qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(record)).Offset() + c.pairsOffset);
        EXPECT_EQ(CAMERA_GetTransitionSettings(73), nullptr) << c.what;
        ASSERT_EQ(g_lines.size(), 1u) << c.what;
        EXPECT_NE(g_lines[0].find("camera settings 73 not loaded"), std::string::npos) << g_lines[0];
    }
    // A record too short for its fields, or of another mode.
    ASSERT_TRUE(testsupport::LoadCameraSettingsItem(74, 3, 20));
    EXPECT_EQ(CAMERA_GetTransitionSettings(74), nullptr);
    ASSERT_TRUE(testsupport::LoadCameraSettingsItem(75, 11, 28));
    EXPECT_EQ(CAMERA_GetTransitionSettings(75), nullptr);
}

}  // namespace
