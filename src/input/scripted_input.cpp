/*
 * Plays a text script back as control events, timed by main-loop pass. Parsing yields a list of
 * lines, setting it sorts the list by pass and rewinds the cursor, and appending first moves the
 * lines now due into the players' held lists, then emits the held values as events. The list, the
 * cursor and both held lists are module state that is reset together, so no held value outlives
 * its script.
 */
#include "input/scripted_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/tracker/game_tracker.h"
#include "input/player_devices.h"

namespace {

// A control in the mouse's part of the player device's index space.
bool IsMouseControl(const ControlRef& c) {
    if (c.kind == ControlKind::Axis) return c.index >= kMouseAxisBase && c.index < kMouseAxisBase + kMouseAxisSlots;
    return c.index >= kMouseButtonBase && c.index < kMouseButtonBase + kMouseButtonSlots;
}

// A control and its latest value. Apply overwrites a matching entry, so a player's list has at
// most one per control.
struct Held {
    ControlRef control;
    float value;
};

std::vector<ScriptedInputLine> s_lines;
// The first line not yet applied. Lines before it are not looked at again for playback, which is
// why s_lines must be sorted by pass.
size_t s_next = 0;
std::vector<Held> s_held[2];

bool Fail(std::string* error, const char* fileName, int32_t line, const std::string& what) {
    if (error != nullptr) *error = std::string(fileName != nullptr ? fileName : "") + ":" + std::to_string(line) + ": " + what;
    return false;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        // Trailing blanks end in an empty run, which is no field. The views point into the
        // caller's text and last only as long as it does.
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool ParsePass(std::string_view text, uint32_t* pass) {
    // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits.
    if (text.empty() || text.size() > 9) return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    *pass = value;
    return true;
}

bool ParseValue(std::string_view text, float* value) {
    // strtof needs a terminated string, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(copy.c_str(), &end);
    // The end test refuses a tail such as "0.5x"; "inf" and "nan" do parse, so they need the
    // finite test.
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

void Apply(const ScriptedInputLine& line) {
    std::vector<Held>& held = s_held[line.player];
    for (Held& h : held) {
        if (h.control == line.control) {
            h.value = line.value;
            return;
        }
    }
    held.push_back(Held{line.control, line.value});
}

}  // namespace

bool INPUT_ParseScriptedInput(std::string_view text, const char* fileName, std::vector<ScriptedInputLine>* out,
                              std::string* error) {
    std::vector<ScriptedInputLine> lines;
    int32_t number = 0;
    size_t at = 0;
    // With `<=`, a text ending in a newline gives one last empty line, which is skipped: for "#\n"
    // `at` goes 0, 2, 3 and the loop ends. An empty text therefore parses to an empty script.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.empty()) continue;
        if (fields.size() != 3) return Fail(error, fileName, number, "expected <pass> <control name> <value>");
        ScriptedInputLine parsed;
        parsed.line = number;
        if (!ParsePass(fields[0], &parsed.pass)) return Fail(error, fileName, number, "bad pass number");
        std::string_view name = fields[1];
        // The prefix counts only with a name after it, and "2:" gives player 1 counted from 0.
        // Without it the player stays 0.
        if (name.size() > 2 && (name[0] == '1' || name[0] == '2') && name[1] == ':') {
            parsed.player = name[0] - '1';
            name.remove_prefix(2);
        }
        if (!LookupControlName(name, &parsed.control))
            return Fail(error, fileName, number, "unknown control name \"" + std::string(name) + "\"");
        if (!ParseValue(fields[2], &parsed.value)) return Fail(error, fileName, number, "bad number");
        const float low = parsed.control.kind == ControlKind::Axis ? -1.0f : 0.0f;
        if (parsed.value < low || parsed.value > 1.0f) return Fail(error, fileName, number, "value out of range");
        lines.push_back(parsed);
    }
    // Written only on success, so a bad line leaves the caller's list as it was.
    if (out != nullptr) *out = std::move(lines);
    return true;
}

bool INPUT_LoadScriptedInput(const char* path, std::string* error) {
    INPUT_ClearScriptedInput();
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        if (error != nullptr) *error = std::string(path != nullptr ? path : "") + ": cannot be read";
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    // Must be asked before fclose, which ends the stream's life.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        if (error != nullptr) *error = std::string(path) + ": cannot be read";
        return false;
    }
    std::vector<ScriptedInputLine> lines;
    if (!INPUT_ParseScriptedInput(text, path, &lines, error)) return false;
    INPUT_SetScriptedInput(std::move(lines));
    return true;
}

void INPUT_SetScriptedInput(std::vector<ScriptedInputLine> lines) {
    INPUT_ClearScriptedInput();
    // Stable, so lines of the same pass keep their file order and the later one wins in Apply.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ScriptedInputLine& a, const ScriptedInputLine& b) { return a.pass < b.pass; });
    s_lines = std::move(lines);
}

void INPUT_ClearScriptedInput() {
    s_lines.clear();
    s_next = 0;
    s_held[0].clear();
    s_held[1].clear();
}

bool INPUT_HasScriptedInput() { return !s_lines.empty(); }

// Looks at the whole script, including lines already applied or not yet due.
bool INPUT_ScriptedInputNamesMouse() {
    for (const ScriptedInputLine& line : s_lines)
        if (IsMouseControl(line.control)) return true;
    return false;
}

int32_t INPUT_AppendScriptedEvents(int32_t player, InputEvent* out, int32_t n, int32_t max, uint32_t time) {
    if (player < 0 || player > 1 || out == nullptr) return n;
    while (s_next < s_lines.size() && s_lines[s_next].pass <= gMainLoopPass) Apply(s_lines[s_next++]);
    for (const Held& h : s_held[player]) {
        // Controls that do not fit stay held and are offered again on the next call.
        if (n >= max) break;
        out[n++] = InputEvent{h.control.kind == ControlKind::Axis ? kInputEventAxis : kInputEventButton, h.control.index,
                              time, h.value, IsMouseControl(h.control) ? kInputSourceMouse : kInputSourcePad};
    }
    return n;
}
