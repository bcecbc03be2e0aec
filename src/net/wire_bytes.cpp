/*
 * Two gatekeepers for received packets, differing in how they report: both log a refusal, and
 * CheckFrame can also hand the reason back.
 */
#include "net/wire_bytes.h"

#include <cstdio>

#include "core/debug/debug_channels.h"

namespace net_wire {

bool WellFormed(const char* packet, const uint8_t* bytes, int32_t size, int32_t expected, uint8_t wireId) {
    // The size is compared before the first byte is read, so a short packet is never indexed. A
    // null pointer is reported as 0 bytes.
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

bool CheckFrame(const char* kind, const uint8_t* bytes, size_t size, size_t wireSize, uint8_t wireId,
                std::string* error) {
    // snprintf cuts a longer reason to 127 characters and a terminator.
    char reason[128] = {};
    if (bytes == nullptr || size != wireSize) {
        std::snprintf(reason, sizeof reason, "%s: %zu bytes, expected %zu", kind, bytes == nullptr ? 0 : size,
                      wireSize);
    } else if (bytes[0] != wireId) {
        std::snprintf(reason, sizeof reason, "%s: identifier %u, expected %u", kind, static_cast<unsigned>(bytes[0]),
                      static_cast<unsigned>(wireId));
    } else {
        return true;
    }
    QEL_DPRINTF(g_dcOnlineMP, "Refused packet: %s\n", reason);
    // The caller may pass null; on success the string is left untouched.
    if (error != nullptr) *error = reason;
    return false;
}

}  // namespace net_wire
