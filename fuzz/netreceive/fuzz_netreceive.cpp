// One peer message as the partner would send it, through the network
// manager's dispatcher: every packet is read within the message and within
// its kind's record, names read from one are terminated, and every packet the
// dispatch built goes back to the pool.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/level_load_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {

struct World {
    NetworkManagerPC* net = nullptr;
    World() {
        net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        net->KeepSentLog(false);
        // Handlers that check what they were given and let it go.
        LevelLoadPacket::s_receiveHandler = [](const LevelLoadPacket& p) {
            if (std::strlen(p.Name()) >= LevelLoadPacket::kNameSize) __builtin_trap();
        };
        BufferHeaderPacket::s_receiveHandler = [](const BufferHeaderPacket& p) {
            if (std::strlen(p.LevelName()) >= BufferHeaderPacket::kNameSize) __builtin_trap();
        };
        CurrentBufferPacket::s_receiveHandler = [](const CurrentBufferPacket& p) {
            if (p.Length() > CurrentBufferPacket::kMaxChunk) __builtin_trap();
            if (p.GetSize() != static_cast<int32_t>(SaveBufferChunkData::kHeadSize + p.Length())) __builtin_trap();
            return true;
        };
    }
    static World& Get() {
        static World world;
        return world;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = World::Get();
    NetworkManagerPC* net = world.net;
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    net->ReceivePackets(net->GetRemotePlayer(0), bytes.data(), static_cast<uint32_t>(bytes.size()));
    // What waits is offered once more, then every packet is released.
    net->Update();
    if (net->PacketsInUse() != static_cast<uint32_t>(net->RetryCount())) __builtin_trap();
    net->Reset();
    if (net->PacketsInUse() != 0 || net->RetryCount() != 0) __builtin_trap();
    net->TakeSentPackets();
    return 0;
}
