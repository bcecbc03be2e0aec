#include "net/wire_bytes.h"

#include "core/debug/debug_channels.h"

namespace net_wire {

bool WellFormed(const char* packet, const uint8_t* bytes, int32_t size, int32_t expected, uint8_t wireId) {
    if (bytes == nullptr || size != expected) {
        QEL_DPRINTF(g_dcOnlineMP, "%s refused: %d bytes, %d expected\n", packet, bytes != nullptr ? size : 0,
                    expected);
        return false;
    }
    if (bytes[0] != wireId) {
        QEL_DPRINTF(g_dcOnlineMP, "%s refused: identifier %u\n", packet, static_cast<unsigned>(bytes[0]));
        return false;
    }
    return true;
}

}  // namespace net_wire
