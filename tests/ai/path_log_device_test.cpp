// The path-finding kit's warning device: there from the start, handed to the
// kit by the navigation start-up, taken back with the kit.
#include <gtest/gtest.h>

#include <string>

#include "ai/path_log_device.h"
#include "ai/sensors.h"
#include "core/debug/debug_channel.h"

namespace {

std::string g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log += text; }

TEST(StartStatePathWarningDevice, TheNavigationStartHandsItToTheKitAndItsWarningsReachTheLog) {
    BFXWarningLogDevice& device = GetBFXWarningLogDevice();
    EXPECT_EQ(NAV_GetLogDevice(), nullptr);
    StartNavigationSystem(nullptr);
    EXPECT_EQ(NAV_GetLogDevice(), &device);

    const qel::DebugSink old = qel::SetDebugSink(&Capture);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_log.clear();
    NAV_GetLogDevice()->Write("no path to target");
    PathLogDevice().Write("dropped");
    qel::SetDebugLogThreshold(oldThreshold);
    qel::SetDebugSink(old);
    EXPECT_EQ(g_log, "Path-finding warning: no path to target\n");

    ReleaseNavigationSystem();
    EXPECT_EQ(NAV_GetLogDevice(), nullptr);
}

}  // namespace
