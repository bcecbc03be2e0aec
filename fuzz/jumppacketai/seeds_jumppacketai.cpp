// Seeds of the enemy fall packet: a fall in place, a flight with an apex,
// and one with a gravity that is not a number.
#include <cmath>
#include <cstdint>

#include "net/jump_packets.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(jumppacketai) {
    const auto bytesOf = [](const uint8_t* p, int32_t n) { return fuzzseeds::Bytes(p, p + n); };
    seeds.Input("fall", bytesOf(JumpPacketAI(40, qel::Vector3(10.0f, 20.0f, 300.0f), 0.0f, -3.0f).Bytes(),
                                JumpPacketAI::kSize));
    seeds.Input("flight", bytesOf(JumpPacketAI(41, qel::Vector3(-5.0f, 0.0f, 40.0f), 80.0f, -2.0f).Bytes(),
                                  JumpPacketAI::kSize));
    seeds.Input("nan", bytesOf(JumpPacketAI(40, qel::Vector3(0.0f, 0.0f, 0.0f), 0.0f, std::nanf("")).Bytes(),
                               JumpPacketAI::kSize));
}
