// The progress record operations that read the world: the units resident
// when a list is taken.
#include "game/progress/progression_records.h"

#include "data/objects/player_banks.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_progress.h"

