// The floating score popups: one global pool of nodes in two singly linked
// lists, free and active. The score code pushes a node where points were
// earned; the HUD walks the active list, draws the nodes and retires the ones
// whose time is up. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct ScoreTuning;

struct ScorePopup {
    qel::Vector3 position;
    qel::Vector4 colour;
    int32_t points = 0;
    int32_t multiplier = 0;
    float elapsed = 0.0f;
    float lifetime = 0.0f;
    const ScoreTuning* tuning = nullptr;
    ScorePopup* next = nullptr;
};

class ScorePopupList {
public:
    // Nodes the pool holds: more than a burst of kills can raise before the
    // first of them is retired.
    static constexpr int32_t kPoolSize = 32;
};

// Takes a node from the free pool, fills it and links it first into the
// active list; false (nothing pushed) when the pool is empty.
bool ScorePopupList_Push(const qel::Vector3& position, const qel::Vector4& colour, int32_t points, int32_t multiplier,
                         float lifetime, const ScoreTuning* tuning);
// The first active node (the newest); nodes link to older ones.
ScorePopup* ScorePopupList_Active();
// Moves an active node back to the free pool; a node not in the active list
// is left alone.
void ScorePopupList_Retire(ScorePopup* node);
// Advances every active node by `seconds` and retires those whose elapsed
// time reached their lifetime.
void ScorePopupList_Update(float seconds);
int32_t ScorePopupList_ActiveCount();
// Every node back in the free pool (a level load; tests).
void ScorePopupList_Reset();

// The HUD's popup pass, once a frame before the frame is drawn: each active
// node is queued as screen text where its place falls on the virtual screen
// through the current view ("<points>", or "<points> x<multiplier>" above 1),
// centred, in its colour, its alpha falling to 0 over its lifetime; nodes
// behind the view or off the screen are not drawn but still age. Then every
// node ages by `seconds` and those whose time is up are retired. Returns the
// popups queued.
int32_t ScriptHUDMenu_DrawScorePopups(float seconds);
