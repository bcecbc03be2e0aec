// The "Allocator" diagnostic channel of the memory code (the catalogue's
// g_dcAllocator). Safe before the channel registers: it then reads as disabled.
#pragma once
#include "core/debug/debug_channel.h"

namespace qel {
DebugChannel& AllocatorChannel();
}
