/*
 * Keeps one file-scope set of hook pointers, replaced whole by each set call, and hands the
 * player's edge probe down on installation.
 */
#include "game/traversal/traversal_hooks.h"

#include "game/player/player_edge_records.h"
#include "game/traversal/edge_probe.h"

namespace {
TraversalStateHooks s_stateHooks;
}  // namespace

void TRAVERSAL_SetStateHooks(const TraversalStateHooks& hooks) { s_stateHooks = hooks; }

const TraversalStateHooks& TRAVERSAL_GetStateHooks() { return s_stateHooks; }

void TRAVERSAL_InstallHooks() { PLAYER_SetEdgeProbe(&PLAYER_ProbeEdges); }
