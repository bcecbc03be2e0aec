// The user's nation as the region tests ask for it (GetUserGeoID with
// GEOCLASS_NATION): the territory of the locale (the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty, as "ll_TT.codeset@mod")
// mapped to its nation id. 0 when the locale names no territory or one the
// table does not know. Reads the environment on each call.
#pragma once
#include <cstdint>

namespace qel {

constexpr int32_t GEOCLASS_NATION = 16;

// 0 for any class other than GEOCLASS_NATION.
int32_t GetUserGeoID(int32_t geoClass);
// The nation id of a two-letter territory code (case ignored); 0 unknown.
int32_t GeoIdForTerritory(const char* territory);
// The territory of a locale name ("de_DE.UTF-8" gives "DE"); empty for "C",
// "POSIX" or a name without one. At most two letters are kept.
void LocaleTerritory(const char* locale, char out[3]);

}  // namespace qel
