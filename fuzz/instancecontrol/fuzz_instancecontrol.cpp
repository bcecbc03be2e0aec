// The control packets a partner sends: a received form is refused or read,
// and neither packet ever takes an instance this machine controls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/instance_control_packets.h"
#include "net/network_manager.h"

namespace {

// This machine controls instance `own` (network id 1 on the host's counter);
// `followed` is the partner's, known here by id 20.
struct World {
    Instance own, followed;
    InstanceNetworkController* ownController = nullptr;
    World() {
        NetworkManagerPC* net = CreateNetworkManager();
        net->SetSession(true, true, 1);
        ownController = net->CreateLocalController(&own, ControllerCreationData{});
        INSTANCE_SetLocalController(&own, ownController);
        net->CreateRemoteController(&followed, 20, NetworkControllerKind::kPlain);
    }
    ~World() {
        NetworkManagerPC* net = GetNetworkManager();
        net->RemoveInstance(&own, false);
        net->RemoveInstance(&followed, false);
        DestroyNetworkManager();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World world;
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto n = static_cast<int32_t>(size);
    if (const auto take = InstanceTakeControlPacket::FromBytes(bytes.data(), n)) take->Receive(nullptr);
    if (const auto sw = InstanceSwitchPacket::FromBytes(bytes.data(), n)) sw->Receive(nullptr);
    if (world.own.localController != world.ownController) __builtin_trap();
    GetNetworkManager()->TakeSentPackets();
    return 0;
}
