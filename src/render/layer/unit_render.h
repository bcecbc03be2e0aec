// The render side of a stream unit: the scene entities of its unit objects
// and placed objects, made when its level data is in and released, with its
// reflection-plane ownership, before that data goes.
#pragma once
#include <cstdint>

struct LevelStreamGroup;
struct StreamUnit;

// Clears the near-water flag; then the unit's water surfaces join the water
// list (once), and one entity (lighting mode 2) and drawable are made for
// each unit object and each placed object drawn as a model; records without
// a loaded model get none. Nothing but the flag for an overlay unit; no
// entities without a world scene; nothing without level data.
void STREAM_InitUnitRender(StreamUnit* unit);
// The unit's water surfaces leave the list; its entities (and with them
// their drawables) are released, its cross-unit cell links and its listed
// stream groups (runtime terrain links) released, and its cells taken out of
// the reflection-plane owners. Called by the dump before the unit's cell
// group and lights go.
void STREAM_ReleaseUnitRender(StreamUnit* unit);
// A listed stream group of a loaded unit's level is that unit's runtime
// terrain link: its file gives the cells that name the group their heavy
// data. Released, a link whose file is in lets its cells go as reflection
// owners, clears their runtime terrain, tells the streaming callback the
// group is dumped and drops the file; one whose file is still being read
// drops it, which cancels the read. Either way the group leaves the list,
// since its record goes with the level data. Nothing for a group not listed.
void STREAM_ReleaseRuntimeTerrainLink(LevelStreamGroup* link);
// Installs both in the streaming's game-unit hooks.
void RENDER_InstallStreamUnitHooks();
// The unit objects of the units in use that hold a scene entity.
int32_t STREAM_CountUnitObjectEntities();
