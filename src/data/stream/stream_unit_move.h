// Moving an instance from its stream unit into another loaded unit without
// walking across a portal (the scripts' teleports between units). Main
// thread only.
#pragma once

struct Instance;
struct StreamUnit;

// The instance's unit id becomes the unit's, the unit references' owners hear
// of the change from the current unit to the new one, the instance's two
// unit-switch words are cleared, "STREAM_MoveIntoNewStreamUnit(<unit>)" goes
// to the stream channel and the game's current unit becomes the new one.
// Nothing for a null instance or unit.
void STREAM_MoveIntoNewStreamUnit(Instance* instance, StreamUnit* unit);
