#include "game/player/score_popups.h"

namespace {

struct Pool {
    ScorePopup nodes[ScorePopupList::kPoolSize];
    ScorePopup* free = nullptr;
    ScorePopup* active = nullptr;
    bool linked = false;
};

Pool& ThePool() {
    static Pool pool;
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
    for (ScorePopup** link = &pool.active; *link != nullptr; link = &(*link)->next) {
        if (*link != node) continue;
        *link = node->next;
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
        if (node->elapsed < node->lifetime) {
            link = &node->next;
            continue;
        }
        *link = node->next;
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
