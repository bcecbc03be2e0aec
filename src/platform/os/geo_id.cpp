/*
 * Finds the nation id in three steps: GetUserGeoID picks a locale name from the environment,
 * LocaleTerritory cuts out its two letters, and GeoIdForTerritory looks them up in a fixed table.
 * A failure at any step leads to 0: "de_AT.UTF-8" gives "AT" and then 14, while "C" gives an empty
 * territory and 0.
 */
#include "platform/os/geo_id.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

struct Nation {
    char code[3];
    int32_t id;
};

// The nations the region tests name, and the common ones that fall in the
// default group.
constexpr Nation kNations[] = {
    {"AR", 11},  {"AT", 14},  {"AU", 12},  {"AW", 302}, {"BB", 18},  {"BE", 21},  {"BO", 26},  {"BR", 32},
    {"BS", 22},  {"CA", 39},  {"CH", 223}, {"CL", 46},  {"CN", 45},  {"CO", 51},  {"CR", 54},  {"CU", 56},
    {"CZ", 75},  {"DE", 94},  {"DK", 61},  {"DO", 65},  {"EC", 66},  {"ES", 217}, {"FI", 77},  {"FR", 84},
    {"GB", 242}, {"GR", 98},  {"GT", 99},  {"HN", 106}, {"HT", 103}, {"HU", 109}, {"IE", 68},  {"IN", 113},
    {"IT", 118}, {"JM", 124}, {"JP", 122}, {"KR", 134}, {"MC", 158}, {"MH", 199}, {"MX", 166}, {"NI", 182},
    {"NL", 176}, {"NO", 177}, {"NZ", 183}, {"PA", 192}, {"PE", 187}, {"PL", 191}, {"PR", 202}, {"PT", 193},
    {"PY", 185}, {"RU", 203}, {"SE", 221}, {"SR", 181}, {"SV", 72},  {"TR", 235}, {"TT", 225}, {"US", 244},
    {"UY", 246}, {"VE", 249}, {"ZA", 209},
};

}  // namespace

void LocaleTerritory(const char* locale, char out[3]) {
    out[0] = out[1] = out[2] = '\0';
    if (locale == nullptr) return;
    const char* underscore = std::strchr(locale, '_');
    if (underscore == nullptr) return;
    // The territory ends at the codeset or the modifier.
    for (int i = 0; i < 2; ++i) {
        const char c = underscore[1 + i];
        // The terminator is not a letter either, so a name that ends early, such as "de_", returns
        // before anything past its end is read.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            out[0] = '\0';
            return;
        }
        out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const char after = underscore[3];
    // A third character that belongs to the territory makes it invalid rather than shortened:
    // "en_USA" gives an empty result, "en_US@x" gives "US".
    if (after != '\0' && after != '.' && after != '@') out[0] = out[1] = '\0';
}

int32_t GeoIdForTerritory(const char* territory) {
    if (territory == nullptr || std::strlen(territory) != 2) return 0;
    const char code[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(territory[0]))),
                          static_cast<char>(std::toupper(static_cast<unsigned char>(territory[1]))), '\0'};
    for (const Nation& n : kNations)
        if (std::strcmp(n.code, code) == 0) return n.id;
    return 0;
}

int32_t GetUserGeoID(int32_t geoClass) {
    if (geoClass != GEOCLASS_NATION) return 0;
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides, even if it names no territory: with LC_ALL=C the
        // result is 0 whatever LANG says.
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    char territory[3];
    LocaleTerritory(locale, territory);
    return GeoIdForTerritory(territory);
}

}  // namespace qel
