// What a character attaching to or leaving a markup item tells the scripts:
// every live markup value that names the item raises its owner's events (a
// unit's 4 and 6 on attach, 5 and 7 on detach; an instance's 38, 40, 42 and
// 39, 41, 43), and the dispatchers hear of it. The movement code that
// attaches characters calls these. Main thread only.
#pragma once
#include <cstdint>

struct Instance;
struct MarkupItem;

// `character` may be null: the events that carry the character's instance
// reference are then not raised. Returns how many values named the item.
int32_t PLAYER_MarkupAttached(MarkupItem* item, Instance* character);
int32_t PLAYER_MarkupDetached(MarkupItem* item, Instance* character);
