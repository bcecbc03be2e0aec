// The object attach packet a partner sends: a received form is refused or
// read, and only instances this machine knows are ever handed on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/object_attach_packet.h"

namespace {

// A player (network id 7), an object (id 40) and a composite (id 41) whose
// section 0 is the only section.
struct World {
    Instance player, object, composite, section;
    World() {
        NetworkManagerPC* net = CreateNetworkManager();
        // The partner's: each followed through a remote controller.
        net->CreateRemoteController(&player, 7, NetworkControllerKind::kPlayer);
        net->CreateRemoteController(&object, 40, NetworkControllerKind::kPlain);
        net->CreateRemoteController(&composite, 41, NetworkControllerKind::kPlain);
        ObjectAttachPacket::s_sectionResolver = [](uint16_t id, uint8_t index) -> Instance* {
            return id == 41 && index == 0 ? &Get().section : nullptr;
        };
        ObjectAttachPacket::s_receiveHandler = [](Instance* p, Instance* o) {
            const World& w = Get();
            // Only instances this machine knows (or a section of one) are
            // handed on; whether the sender is a player and the object one it
            // may take is the game handler's check.
            const auto known = [&w](const Instance* i) {
                return i == &w.player || i == &w.object || i == &w.composite;
            };
            if (!known(p) || (!known(o) && o != &w.section)) __builtin_trap();
        };
    }
    static World& Get() {
        static World world;
        return world;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World::Get();
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    if (const auto packet = ObjectAttachPacket::FromBytes(bytes.data(), static_cast<int32_t>(size)))
        packet->Receive(nullptr);
    else if (size == ObjectAttachPacket::kSize && bytes[0] == ObjectAttachPacket::kWireId)
        __builtin_trap();   // a packet of the right size and identifier is always read
    return 0;
}
