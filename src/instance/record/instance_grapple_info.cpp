/*
 * Finds a grapple record by reading the raw override blocks up the attachment chain, with the
 * instance's answer to a query as the other source. A record found in a block is returned in
 * place, not copied, so the pointer is good only while that block's data stays loaded.
 */
#include "instance/record/instance_grapple_info.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

constexpr int32_t kGrappleQueryInfo = 393;
constexpr int32_t kOverrideGrappleInfo = 1028;
constexpr int32_t kGrappleInfoWalk = 64;

}  // namespace

const GrappleInfo* INSTANCE_GetGrappleInfo(Instance* instance) {
    if (instance == nullptr) return nullptr;
    // The first instance up the attachment chain with an override block
    // decides (a chain longer than the walk is taken for a loop).
    const Instance* at = instance;
    for (int32_t depth = 0; at != nullptr && depth < kGrappleInfoWalk; ++depth, at = at->attachment.parentInstance) {
        const auto* block = static_cast<const uint8_t*>(at->overrides);
        // A block too short to hold its kind is passed over like a missing one, and the parent is
        // tried next.
        if (block == nullptr || STREAM_LevelBytesFrom(block) < sizeof(int32_t)) continue;
        int32_t kind = 0;
        std::memcpy(&kind, block, sizeof kind);
        // The query goes to the instance asked about, not to the ancestor whose block ended the
        // walk.
        if (kind != kOverrideGrappleInfo) return reinterpret_cast<const GrappleInfo*>(INSTANCE_Query(instance, kGrappleQueryInfo));
        const uint8_t* payload = block + sizeof(int32_t);
        if (STREAM_LevelBytesFrom(payload) < sizeof(GrappleInfo) ||
            reinterpret_cast<uintptr_t>(payload) % alignof(GrappleInfo) != 0) {
            QEL_DPRINTF(g_dcInstance, "Grapple record of intro %u: override %d runs past its unit or is misaligned, none\n",
                        at->introUniqueID, kOverrideGrappleInfo);
            return nullptr;
        }
        return reinterpret_cast<const GrappleInfo*>(payload);
    }
    if ((instance->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return reinterpret_cast<const GrappleInfo*>(INSTANCE_Query(instance, kGrappleQueryInfo));
}
