// Seeds of the attach packets: an owner's item, a section's item, an index
// past the list, and a markup-id packet.
#include <cstdint>

#include "net/jump_packets.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(jumppacket) {
    const auto bytesOf = [](const uint8_t* p, int32_t n) { return fuzzseeds::Bytes(p, p + n); };
    seeds.Input("owner-item", bytesOf(JumpPacketA(40, 255, 1, 0.5f, 0.0f, 2).Bytes(), JumpPacketA::kSize));
    seeds.Input("section-item", bytesOf(JumpPacketA(40, 0, 0, 1.25f, 0.5f, 5).Bytes(), JumpPacketA::kSize));
    seeds.Input("index-past", bytesOf(JumpPacketA(40, 255, 3, 0.5f, 0.0f, 2).Bytes(), JumpPacketA::kSize));
    seeds.Input("markup-id", bytesOf(JumpPacketB(77, 0.5f, 0.0f, 2).Bytes(), JumpPacketB::kSize));
}
