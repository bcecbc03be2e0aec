// Seeds of the link frames: a hello and each control kind as the stand-in
// writes them, a data frame and the kind bytes.
#include <string>

#include "platform/online/peer_links.h"
#include "seeds/seed_registry.h"

// Registers one complete frame for each of seven control kinds, its fields chained onto a
// FrameWriter in the order given, then single-byte words for the kind values.
VEMRA_FUZZ_SEEDS(controlframe) {
    using stm::ControlKind;
    using stm::FrameWriter;
    constexpr uint64_t kLobby = 0x0180000112345678ull;
    constexpr uint64_t kUser = 0x0110000100000b0bull;
    const std::string name = "partner";
    // The name's length goes out as one byte ahead of its characters, 7 for "partner", so no
    // terminator is written.
    const auto length = static_cast<uint8_t>(name.size());
    seeds.Input("hello", FrameWriter(ControlKind::kHello).U64(kUser).Bytes(&length, 1).Bytes(name.data(), name.size()).Frame());
    seeds.Input("join-request", FrameWriter(ControlKind::kJoinRequest).U64(kLobby).Frame());
    seeds.Input("join-reply", FrameWriter(ControlKind::kJoinReply).U64(kLobby).U32(1).Frame());
    seeds.Input("leave", FrameWriter(ControlKind::kLeave).U64(kLobby).Frame());
    seeds.Input("lobby-changed", FrameWriter(ControlKind::kLobbyChanged).U64(kLobby).U64(kUser).U32(1).Frame());
    // Six bytes for five letters: the terminating zero is part of the message.
    seeds.Input("chat", FrameWriter(ControlKind::kChat).U64(kLobby).Bytes("hello", 6).Frame());
    // The count is explicit because the payload has a zero byte in the middle.
    seeds.Input("data", FrameWriter(ControlKind::kData).Bytes("\x05\x00\x01", 3).Frame());
    for (uint8_t kind = 1; kind <= 7; ++kind) seeds.Word("kind" + std::to_string(kind), std::string(1, static_cast<char>(kind)));
}
