// The online stand-in's link frames from a far side: the hello that names it
// and every control frame and message after it, read by a client that owns
// no lobby and a far side whose link is still coming up (nothing is sent).
// A hello it keeps names a user id and at most 63 bytes of name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/online/online_client.h"
#include "platform/online/peer_links.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t user = 0;
    std::string name;
    if (stm::ParseHello(data, size, &user, &name) && ((user & 0xFFFFFFFFull) == 0 || name.size() > 63)) std::abort();

    static stm::OnlineClient client("fuzzhost");
    stm::PeerLink link;
    link.user = 0x0110000100000b0bull;
    link.port = 40001;
    link.name = "partner";
    client.HandleLinkEvent(stm::PeerLinks::EventKind::kControl, link, data, size);
    client.HandleLinkEvent(stm::PeerLinks::EventKind::kUnreliable, link, data, size);
    // What arrived is delivered as records; the client must take them.
    client.RunCallbacks();
    uint32_t waiting = 0;
    while (client.Networking().IsP2PPacketAvailable(&waiting, 0)) {
        std::string buffer(waiting, '\0');
        uint32_t read = 0;
        uint64_t from = 0;
        if (!client.Networking().ReadP2PPacket(buffer.data(), waiting, &read, &from, 0) || read > waiting) std::abort();
    }
    return 0;
}
