/*
 * Turns a comma-separated switch text into a list of named entries and answers queries from it.
 * The queries go through Find, which parses the environment variable if nothing has been parsed
 * yet; the list and its read flag sit in one function-local static. SetTraceSwitch fills the same
 * list from a given text, or resets it so that the next query parses the environment again. Names
 * are checked against the fixed table during parsing, so unknown ones do not reach the list.
 */
#include "core/debug/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qel {
namespace {

// Every trace the game writes.
constexpr const char* kTraceNames[] = {"input", "physics", "clock", "family", "sc", "bone", "player", "player-event",
                                         "graph", "player-move", "move", "player-anim", "limb", "edge",
                                         "markup-follow", "markup-move", "jump", "jump-plan", "anim-target", "targeting",
                                         "player-blend", "pointlist",
                                         "meter", "reticle",
                                         // the player's engagement and water
                                         "engage", "swim", "player-foot",
                                         // the weapons and their shots
                                         "weapon", "shot", "hithook",
                                         // the projectiles
                                         "projectile",
                                         // the cameras
                                         "camera", "camspline",
                                         // the enemy code's
                                         "enemy", "route", "sense", "target",
                                         // the path-finding kit
                                         "navigation",
                                         // the multiplexed streams and the music
                                         "stream", "music",
                                         // the cinematics
                                         "cine",
                                         // the movie player
                                         "movie",
                                         // the co-op session and its mirrored characters
                                         "net", "replication",
                                         // the network error watch
                                         "neterr",
                                         // the game flow and the menus
                                         "flow"};

struct TraceEntry {
    std::string name;
    std::string argument;
    // Sets "bone=", whose argument is empty, apart from a bare "bone", which has none.
    bool hasArgument = false;
};

struct TraceSwitch {
    bool read = false;
    std::vector<TraceEntry> entries;
};

TraceSwitch& Switch() {
    // Built on the first call, so a query made from another file's static initialiser still finds
    // it constructed.
    static TraceSwitch s;
    return s;
}

bool KnownName(const std::string& name) {
    for (const char* known : kTraceNames)
        if (name == known) return true;
    return false;
}

void Parse(const char* text) {
    TraceSwitch& s = Switch();
    s.entries.clear();
    // Set even when text is null, so an unset variable is looked up once and not on every query.
    s.read = true;
    if (text == nullptr) return;
    const std::string all = text;
    size_t pos = 0;
    // Each pass leaves pos one past the comma or the end: for "jump,move" it goes 0, 5, 10, and 10
    // exceeds the size of 9. An empty text or a trailing comma yields an empty item, which is
    // skipped.
    while (pos <= all.size()) {
        size_t comma = all.find(',', pos);
        if (comma == std::string::npos) comma = all.size();
        const std::string item = all.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) continue;
        TraceEntry entry;
        const size_t eq = item.find('=');
        // Without an equals sign eq is npos, and substr then takes the whole item.
        entry.name = item.substr(0, eq);
        if (eq != std::string::npos) {
            entry.argument = item.substr(eq + 1);
            entry.hasArgument = true;
        }
        if (!KnownName(entry.name)) {
            std::fprintf(stderr, "trace: unknown name \"%s\" ignored\n", entry.name.c_str());
            continue;
        }
        s.entries.push_back(entry);
    }
}

const TraceEntry* Find(const char* name) {
    TraceSwitch& s = Switch();
    if (!s.read) Parse(std::getenv("VEMRA_TRACE"));
    if (name == nullptr) return nullptr;
    // The first match wins, so "family=a,family=b" makes TraceArgument give "a".
    for (const TraceEntry& e : s.entries)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace

bool TraceEnabled(const char* name) { return Find(name) != nullptr; }

// The returned text belongs to the stored entry and is valid only until SetTraceSwitch replaces or
// clears the list.
const char* TraceArgument(const char* name) {
    const TraceEntry* e = Find(name);
    return e != nullptr && e->hasArgument ? e->argument.c_str() : nullptr;
}

bool TraceHasArgument(const char* name, const char* argument) {
    // Find also makes sure the switch has been read before the entries are walked below.
    if (Find(name) == nullptr || argument == nullptr) return false;
    for (const TraceEntry& e : Switch().entries)
        if (e.name == name && e.hasArgument && e.argument == argument) return true;
    return false;
}

void TracePrint(const char* name, const char* format, ...) {
    if (!TraceEnabled(name)) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts the fields at 1023 characters; the newline is added afterwards, so a cut line still
    // ends with one.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "trace %s %s\n", name, line);
}

void SetTraceSwitch(const char* text) {
    if (text == nullptr) {
        Switch() = TraceSwitch{};
        return;
    }
    Parse(text);
}

}  // namespace qel
