// The render side of a stream unit: the scene entities of its unit objects
// and placed objects, made when its level data is in and released, with its
// reflection-plane ownership, before that data goes.
#pragma once

struct StreamUnit;

// One entity (lighting mode 2) and drawable for each unit object and each
// placed object drawn as a model; records without a loaded model get none.
// Nothing for an overlay unit, or without a world scene or level data.
void STREAM_InitUnitRender(StreamUnit* unit);
// Releases those entities (and with them their drawables) and takes the
// unit's cells out of the reflection-plane owners. Called by the dump before
// the unit's cell group and lights go.
void STREAM_ReleaseUnitRender(StreamUnit* unit);
// Installs both in the streaming's game-unit hooks.
void RENDER_InstallStreamUnitHooks();
