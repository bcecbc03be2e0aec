// The "Allocator" diagnostic channel of the memory code.
#pragma once
#include "core/debug/debug_channel.h"

namespace qel {
DebugChannel& AllocatorChannel();
}
