// Checks of one intro of a unit's level data before it is introduced. The
// level data come from outside: every reference an intro holds (its name, its
// spline data, its overrides block and that block's part mask) must lie inside
// the unit's data, and its object id must name a tracked object. The unit
// loader's walk over a unit's intros calls these per intro.
#pragma once
#include <cstdint>

#include "data/res/section_span.h"

struct Instance;
struct LevelIntro;

// True when the intro can be read safely; otherwise a line on "Instance"
// names the unit and the intro's index and the reason, and false.
bool INSTANCE_CheckIntro(const LevelIntro* intro, const SectionSpan& unitData, int32_t unitID, int32_t index);

// The checked introduction of intro `index` of a unit: null, without reading
// past the data, for an intro that fails the checks.
Instance* INSTANCE_IntroduceUnitIntro(LevelIntro* intro, const SectionSpan& unitData, int32_t unitID, int32_t index,
                                      int32_t netOrigin, bool force);
