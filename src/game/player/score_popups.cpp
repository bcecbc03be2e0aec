/*
 * Keeps score popups in a fixed pool and draws them as fading screen text. A push moves a node
 * from the free list to the head of the active list, and the frame pass draws the active nodes,
 * ages them and returns the expired ones to the free list. Nothing is allocated, so a node pointer
 * stays readable after its popup ends but may by then belong to another popup.
 */
#include "game/player/score_popups.h"

#include <algorithm>

#include "render/layer/overlay_pass.h"
#include "render/layer/view_queries.h"

namespace {

// A node is in one list at a time, which is why a single next pointer serves both.
struct Pool {
    ScorePopup nodes[ScorePopupList::kPoolSize];
    ScorePopup* free = nullptr;
    ScorePopup* active = nullptr;
    bool linked = false;
};

Pool& ThePool() {
    static Pool pool;
    // The first use, or the first after a reset, clears every node and threads it onto the free
    // list. Each is put in front, so the last array element is handed out first.
    if (!pool.linked) {
        pool.free = nullptr;
        pool.active = nullptr;
        for (ScorePopup& node : pool.nodes) {
            node = ScorePopup{};
            node.next = pool.free;
            pool.free = &node;
        }
        pool.linked = true;
    }
    return pool;
}

}  // namespace

bool ScorePopupList_Push(const qel::Vector3& position, const qel::Vector4& colour, int32_t points, int32_t multiplier,
                         float lifetime, const ScoreTuning* tuning) {
    Pool& pool = ThePool();
    ScorePopup* node = pool.free;
    if (node == nullptr) return false;
    // The free head must move on before the node is cleared, as clearing wipes its next pointer.
    pool.free = node->next;
    *node = ScorePopup{};
    node->position = position;
    node->colour = colour;
    node->points = points;
    node->multiplier = multiplier;
    node->lifetime = lifetime;
    node->tuning = tuning;
    node->next = pool.active;
    pool.active = node;
    return true;
}

ScorePopup* ScorePopupList_Active() { return ThePool().active; }

void ScorePopupList_Retire(ScorePopup* node) {
    Pool& pool = ThePool();
    // Walking the address of each link, not the nodes, lets the head and an inner node be unlinked
    // the same way.
    for (ScorePopup** link = &pool.active; *link != nullptr; link = &(*link)->next) {
        if (*link != node) continue;
        *link = node->next;
        // This redirects next into the free list, so a caller walking the active list must fetch
        // the following node before retiring one.
        node->next = pool.free;
        pool.free = node;
        return;
    }
}

void ScorePopupList_Update(float seconds) {
    Pool& pool = ThePool();
    ScorePopup** link = &pool.active;
    while (*link != nullptr) {
        ScorePopup* node = *link;
        node->elapsed += seconds;
        // Reaching the lifetime exactly counts as expired, and so does a lifetime of 0.
        if (node->elapsed < node->lifetime) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        // The link already points at the following node, so it is not advanced; doing so would
        // skip that node's ageing.
        node->next = pool.free;
        pool.free = node;
    }
}

int32_t ScorePopupList_ActiveCount() {
    int32_t n = 0;
    for (const ScorePopup* node = ThePool().active; node != nullptr; node = node->next) ++n;
    return n;
}

void ScorePopupList_Reset() {
    ThePool().linked = false;
    ThePool();
}

namespace {

constexpr float kVirtualWidth = 512.0f;
constexpr float kVirtualHeight = 448.0f;

uint32_t ChannelByte(float value) {
    // Not a number reads as 0, like any value below the range.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding 0.5 rounds to nearest: 0.5 gives 128, and 1 gives 255.
    return static_cast<uint32_t>(clamped * 255.0f + 0.5f);
}

// The node's colour with its alpha scaled by the time it has left.
uint32_t PopupArgb(const ScorePopup& node) {
    // With a lifetime of 2 and 0.5 elapsed, 0.75 is left, so a full alpha becomes 191. The test
    // avoids dividing by 0.
    const float left = node.lifetime > 0.0f ? 1.0f - node.elapsed / node.lifetime : 0.0f;
    return ChannelByte(node.colour.w * left) << 24 | ChannelByte(node.colour.x) << 16 |
           ChannelByte(node.colour.y) << 8 | ChannelByte(node.colour.z);
}

bool DrawPopup(const ScorePopup& node) {
    qel::Vector3 screen;
    ProjectWorldPointToScreen(node.position, screen);
    // Written as a negated comparison so that a depth that is not a number is rejected too; the
    // range test below does the same.
    if (!(screen.z > 0.0f)) return false;
    if (!(screen.x >= 0.0f && screen.x <= kVirtualWidth && screen.y >= 0.0f && screen.y <= kVirtualHeight))
        return false;
    const uint32_t argb = PopupArgb(node);
    // The text call gets fractions of the screen: 256 by 224 becomes 0.5 by 0.5.
    const float x = screen.x / kVirtualWidth, y = screen.y / kVirtualHeight;
    if (node.multiplier > 1)
        DrawText2D(x, y, argb, kJustifyCentreX | kJustifyCentreY, "%d x%d", node.points, node.multiplier);
    else
        DrawText2D(x, y, argb, kJustifyCentreX | kJustifyCentreY, "%d", node.points);
    return true;
}

}  // namespace

int32_t ScriptHUDMenu_DrawScorePopups(float seconds) {
    int32_t drawn = 0;
    for (const ScorePopup* node = ScorePopupList_Active(); node != nullptr; node = node->next)
        if (DrawPopup(*node)) ++drawn;
    // Ageing comes after the walk because it relinks expired nodes, and so that a popup pushed
    // since the last pass is first drawn at its full alpha.
    ScorePopupList_Update(seconds);
    return drawn;
}
