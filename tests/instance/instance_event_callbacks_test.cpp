// The instance event callback table: eight distinct callbacks, a callback
// registered again keeping its entry, and only the event's callbacks running.
#include "instance/messages/instance_event_callbacks.h"

#include <gtest/gtest.h>

#include <vector>

#include "instance/record/instance.h"

namespace {

std::vector<int32_t>& Calls() {
    static std::vector<int32_t> calls;
    return calls;
}
template <int32_t N>
void Record(Instance*) {
    Calls().push_back(N);
}

TEST(InstanceEventCallbacks, EightDistinctCallbacksRunForTheirEventOnly) {
    INSTANCE_ClearEventCallbacks();
    Calls().clear();
    const InstanceEventCallback callbacks[] = {&Record<0>, &Record<1>, &Record<2>, &Record<3>,
                                               &Record<4>, &Record<5>, &Record<6>, &Record<7>};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(INSTANCE_RegisterEventCallback(i < 2 ? 121 : 5, callbacks[i]), i);
    // A callback already there keeps its entry; a ninth finds the table full.
    EXPECT_EQ(INSTANCE_RegisterEventCallback(121, &Record<1>), 1);
    EXPECT_EQ(INSTANCE_RegisterEventCallback(121, &Record<8>), -1);
    EXPECT_EQ(INSTANCE_RegisterEventCallback(121, nullptr), -1);

    Instance instance{};
    INSTANCE_RunEventCallbacks(&instance, 121);
    EXPECT_EQ(Calls(), (std::vector<int32_t>{0, 1}));
    INSTANCE_RunEventCallbacks(nullptr, 121);
    INSTANCE_RunEventCallbacks(&instance, 7);
    EXPECT_EQ(Calls().size(), 2u);
    INSTANCE_ClearEventCallbacks();
}

}  // namespace
