// The natives of the limit value (NtLimit, one axis of an instance's physics
// joint): enabling the axis limit, setting it in degrees or radians, and the
// multibody's requests on the axis. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// NtLimit natives 0-6.
const std::vector<std::pair<uint32_t, uint32_t>>& LimitNativeRows();

}  // namespace qel

// Adds the limit rows to the limit value type; call before the script manager
// is made.
void INSTANCE_RegisterLimitNatives();
