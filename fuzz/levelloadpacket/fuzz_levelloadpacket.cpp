// The level-start and death-reset packets a partner sends: a received form is
// refused or read, never read past, and a level name read from it is always
// terminated inside its field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/level_load_packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    if (const auto packet = LevelLoadPacket::Read(bytes.data(), bytes.size(), &error)) {
        if (std::strlen(packet->Name()) >= LevelLoadPacket::kNameSize) __builtin_trap();
        uint8_t wire[LevelLoadPacket::kWireSize];
        packet->Write(wire);
        if (wire[0] != LevelLoadPacket::kWireId) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();   // a refusal always says why
    }
    error.clear();
    if (!NotSendingBuffersPacket::Read(bytes.data(), bytes.size(), &error) && error.empty()) __builtin_trap();
    error.clear();
    if (const auto reset = PlayerDeathResetPacket::Read(bytes.data(), bytes.size(), &error)) {
        uint8_t wire[PlayerDeathResetPacket::kWireSize];
        reset->Write(wire);
        if (wire[0] != PlayerDeathResetPacket::kWireId || wire[1] != bytes[1]) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
