// The trace switch: names the game knows are enabled with their arguments, an
// unknown one is reported once and ignored, and lines carry the trace's name.
#include "core/debug/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TraceSwitch, KnownNamesWithArgumentsAreEnabledAndUnknownOnesAreReportedOnce) {
    // Unknown names are reported while the switch is being set, so the capture has to start before
    // that.
    testing::internal::CaptureStderr();
    // The list is split at commas, and the empty piece between two of them passes without a
    // report.
    qel::SetTraceSwitch("nosuch=3,input=all,,alsonot");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "trace: unknown name \"nosuch\" ignored\ntrace: unknown name \"alsonot\" ignored\n");
    EXPECT_TRUE(qel::TraceEnabled("input"));
    EXPECT_STREQ(qel::TraceArgument("input"), "all");
    EXPECT_FALSE(qel::TraceEnabled("nosuch"));
    EXPECT_EQ(qel::TraceArgument("nosuch"), nullptr);

    // A new switch replaces the old one entirely, so the argument "all" is gone.
    qel::SetTraceSwitch("input");
    EXPECT_TRUE(qel::TraceEnabled("input"));
    EXPECT_EQ(qel::TraceArgument("input"), nullptr);
    // The switch is process-wide; null clears it for the next test.
    qel::SetTraceSwitch(nullptr);
}

TEST(TraceSwitch, ANameGivenTwiceCarriesBothArguments) {
    qel::SetTraceSwitch("family=demo_door,input,family=demo_wall");
    // With two arguments for one name, TraceArgument gives the first, while TraceHasArgument looks
    // through both.
    EXPECT_STREQ(qel::TraceArgument("family"), "demo_door");
    EXPECT_TRUE(qel::TraceHasArgument("family", "demo_door"));
    EXPECT_TRUE(qel::TraceHasArgument("family", "demo_wall"));
    EXPECT_FALSE(qel::TraceHasArgument("family", "demo_lever"));
    EXPECT_FALSE(qel::TraceHasArgument("input", "demo_wall"));
    EXPECT_FALSE(qel::TraceHasArgument("family", nullptr));
    qel::SetTraceSwitch(nullptr);
}

TEST(TraceSwitch, LinesCarryTheNameAndOnlyEnabledTracesWrite) {
    qel::SetTraceSwitch("");
    testing::internal::CaptureStderr();
    qel::TracePrint("input", "tick %d", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    qel::SetTraceSwitch("input");
    testing::internal::CaptureStderr();
    qel::TracePrint("input", "0 tick %d", 5);
    // "trace input " and the line break come from TracePrint; the 0 belongs to the caller's own
    // text.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "trace input 0 tick 5\n");
    qel::SetTraceSwitch(nullptr);
}

}  // namespace
