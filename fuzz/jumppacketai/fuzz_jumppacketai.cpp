// An enemy's fall packet from the partner: a received form is refused or
// read; a read packet whose floats are not all finite never reaches the
// handler, and one for a controller this machine does not know waits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/record/instance.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"

namespace {

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Check(Instance*, const qel::Vector3& target, float apex, float gravity) {
    if (!Finite(target) || !std::isfinite(apex) || !std::isfinite(gravity)) __builtin_trap();
}

struct World {
    World() {
        CreateNetworkManager();
        JumpPacketAI::s_receiveHandler = &Check;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const int32_t n = static_cast<int32_t>(size);
    if (const auto packet = JumpPacketAI::FromBytes(bytes.data(), n)) {
        const bool handled = packet->Receive(nullptr);
        // No controller is known here: only a dropped packet is handled.
        if (handled && packet->IsFinite()) __builtin_trap();
    } else if (size == JumpPacketAI::kSize && bytes[0] == JumpPacketAI::kWireId) {
        __builtin_trap();   // a packet of the right size and identifier is always read
    }
    return 0;
}
