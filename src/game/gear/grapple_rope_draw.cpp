#include "game/gear/grapple_rope_draw.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/math/matrix.h"
#include "game/gear/grapple_rope.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/layer/rope_ribbon.h"

namespace {

constexpr int32_t kQueryHeldItem = 382;
constexpr int32_t kQueryRope = 383;
constexpr int32_t kGrappleEndMarker = 1;

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

float Dot(const qel::Vector3& a, const qel::Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The hand the holder holds the rope with: each hand its player data allows
// (a rope hand marker that is not 0) at that marker; with both, the one whose
// offset from the start lies shorter across the rope's direction.
bool HandPoint(const Instance* holder, const qel::Vector3& start, const qel::Vector3& end, qel::Vector3& out) {
    const PlayerObjectData* data = holder != nullptr ? PLAYER_GetObjectData(holder) : nullptr;
    if (data == nullptr) return false;
    qel::Vector3 along = end - start;
    const float length = std::sqrt(Dot(along, along));
    if (length > 0.0f) along = along * (1.0f / length);
    bool found = false;
    float best = 0.0f;
    for (const uint8_t marker : data->limbs.ropeHandMarkers) {
        if (marker == 0) continue;
        qel::Matrix4 m;
        if (!INSTANCE_GetMarkerMatrixByFirstId(holder, marker, m, false)) continue;
        const qel::Vector3 p = Translation(m);
        const qel::Vector3 d = p - start;
        const qel::Vector3 across = d - along * Dot(d, along);
        const float size = Dot(across, across);
        if (!found || size < best) {
            out = p;
            best = size;
            found = true;
        }
    }
    return found;
}

// The ribbon's look from the grapple item's rope tuning, field by field
// the default where the data is short or the value unusable.
GrappleRibbonDefinition RibbonDefinition(const Instance* item) {
    GrappleRibbonDefinition def = kGrappleDefaultRibbon;
    const uint8_t* bytes = ItemObjectBytes(item, kGrappleRopeTuningOffset + kGrappleTuningRibbon, sizeof def);
    if (bytes == nullptr) return def;
    GrappleRibbonDefinition read;
    std::memcpy(&read, bytes, sizeof read);
    if (std::isfinite(read.width) && read.width >= 0.0f) def.width = read.width;
    if (std::isfinite(read.textureLength) && read.textureLength > 0.0f) def.textureLength = read.textureLength;
    def.materialId = read.materialId;
    def.colour = read.colour;
    return def;
}

}  // namespace

bool PLAYER_GetRopeDrawInput(const Player* player, RopeDrawInput& out) {
    Instance* self = player != nullptr ? player->m_instance : nullptr;
    if (self == nullptr) return false;
    auto* item = reinterpret_cast<Instance*>(INSTANCE_Query(self, kQueryHeldItem));
    auto* rope = item != nullptr ? reinterpret_cast<GrappleRope*>(INSTANCE_Query(item, kQueryRope)) : nullptr;
    if (rope == nullptr) return false;
    // The rope's record has no lightning mode: an out rope draws plain.
    out.flags = (rope->flags & kGrappleRopeFlagOut) ? kRopeActive : 0u;
    const Instance* hook = rope->hook.Get();
    const Instance* holder = rope->user != nullptr ? rope->user : self;
    out.hasGrappleEnd = hook != nullptr;
    out.hasHolder = true;
    if (hook != nullptr) {
        qel::Matrix4 m;
        out.start = INSTANCE_GetMarkerMatrixByFirstId(hook, kGrappleEndMarker, m, false) ? Translation(m) : hook->position;
    }
    out.holder = holder->position;
    out.holderAtStart = (holder->flags & kInstanceFlagKilled) != 0;
    // The grapple end is the hook, at the rope's far end: the ribbon runs
    // from it through the wrap nodes to the hand of the user that holds
    // the rope, so no hand point follows the start.
    out.hasHand = false;
    // The chain's two ends are the user and the root of what the hook
    // holds. The wrap nodes run from the user toward the anchor and the
    // ribbon walks from the grapple end, so they are taken in reverse and
    // the ribbon ends at the user. The swap byte (a rappel from oneself
    // traded user and target) turns the chain round: the nodes in their
    // own order, ending at the target.
    const Instance* ends[2] = {rope->user, rope->target.Get()};
    const bool swapped = rope->m_swapped != 0;
    std::vector<qel::Vector3>& anchors = out.anchors;
    anchors.clear();
    int32_t guard = rope->nodeCount;
    for (const WrapNode* n = rope->m_wrapNodes; n != nullptr && guard-- > 0; n = n->next)
        anchors.emplace_back(n->point.x, n->point.y, n->point.z);
    if (!swapped)
        for (size_t i = 0, j = anchors.size(); i + 1 < j; ++i, --j) std::swap(anchors[i], anchors[j - 1]);
    const Instance* last = swapped ? ends[1] : holder;
    out.hasLastHand = last != nullptr && HandPoint(last, out.start, out.holder, out.lastHand);
    const GrappleRibbonDefinition def = RibbonDefinition(item);
    out.width = def.width;
    out.textureLength = def.textureLength;
    out.material = def.materialId;
    out.colour = def.colour;
    out.attachTextureLength = RopeAttachTextureLength(ends[0], ends[1]);
    out.jitter = &rope->ribbonJitter;
    out.lastEndPoint = &rope->ribbonEndPoint;
    return true;
}

void PLAYER_InstallRopeDrawSource() { RENDER_SetRopeSource(&PLAYER_GetRopeDrawInput); }
