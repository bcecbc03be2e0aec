// How the player can pass a markup item at a place along it, as the enemy
// navigation adapter sees it. Least form: the adapter's own classes come with
// the navigation kit; until then every readable place on an item is passable.
#pragma once

#include "core/math/matrix.h"

class Agent;
struct JumpCandidate;
struct MarkupItem;

// 1 passable; 0 when there is no item, the parameter is not finite, or it
// lies off the item's segments (0 .. segment count).
int32_t MarkupCorner_Classify(Agent* agent, const qel::Matrix4& attach, const MarkupItem* item, float parameter);

// A jump's landing on an item whose along value follows a ledge (item flag
// 0x40000000): the attach frame at the candidate's place along the item,
// origin `point`, classified for the agent; true when passable. Every other
// item (and no item) gives false.
bool MarkupCorner_TestAttach(Agent* agent, const JumpCandidate& candidate, const qel::Vector3& point);
