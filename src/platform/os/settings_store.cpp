/*
 * Keeps typed settings in memory as an ordered list of keys, each with an ordered list of values,
 * and converts that to and from a line-based text file. Load reads the file and hands the text to
 * Parse; Save writes the result of Serialize to a temporary file and renames it into place. Reads
 * go through Find and leave the store alone, while writes go through Slot, which creates what is
 * missing. Writes change memory only, so they reach the disk at the next Save, which needs a path
 * set by Load or SetPath.
 */
#include "platform/os/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace {

// A store larger than this is not ours: only its first part is read.
constexpr size_t kMaxStoreBytes = 1u << 20;
// These two limits hold in both directions: Unescape and ParseHex refuse longer values, and
// WriteString and WriteBinary cut to the same size. A written value is therefore not refused for
// its length when it is loaded again.
constexpr size_t kMaxStringBytes = 4096;
constexpr size_t kMaxBinaryBytes = 4096;

// Makes the lookup form of a name, used for index entries and searches alike. Only ASCII letters
// are folded, so the result does not depend on the locale, and other bytes must match exactly.
std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A carriage return is stripped only at the end, which lets files with CRLF line ends load like
// those with plain newlines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Refuses the characters that would confuse the file form: control characters, "=" and the
// brackets. A backslash is allowed, since key names use it as their separator.
bool ValidName(std::string_view s) {
    if (s.empty() || s.size() > 255) return false;
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the
        // cast keeps UTF-8 names valid.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '=' || c == '[' || c == ']') return false;
    }
    return true;
}

// Decimal (a leading '-' stores the two's complement, as a signed DWORD is
// kept) or 0x-prefixed hexadecimal; anything outside 32 bits fails.
bool ParseDword(std::string_view s, uint32_t& out) {
    if (s.empty()) return false;
    bool negative = false;
    if (s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    uint64_t value = 0;
    // A bare "0x" is too short for this branch and falls through to the decimal loop, which
    // rejects the "x". So does "-0x10", as a sign rules out hexadecimal.
    if (!negative && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        if (s.empty() || s.size() > 8) return false;
        for (char c : s) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            value = value * 16 + static_cast<uint64_t>(d);
        }
        out = static_cast<uint32_t>(value);
        return true;
    }
    // Catches a lone "-" as well. Ten digits cannot overflow the 64-bit accumulator, yet they can
    // exceed 32 bits, as 4294967296 does, so the range is checked after the loop.
    if (s.empty() || s.size() > 10) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (negative) {
        // The lowest accepted number is -2147483648, stored as 0x80000000; "-1" is stored as
        // 0xFFFFFFFF.
        if (value > 0x80000000ull) return false;
        out = static_cast<uint32_t>(0u - static_cast<uint32_t>(value));
        return true;
    }
    if (value > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Inverse of Escape. An unknown escape or a backslash at the very end fails the whole value, and
// Parse then drops that line. The size limit applies to the decoded text, not to the longer
// escaped form.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
            case '\\': out.push_back('\\'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 's': out.push_back(' '); break;
            default: return false;
        }
    }
    return out.size() <= kMaxStringBytes;
}

std::string Escape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        // Blanks at either end would be trimmed away on the next read.
        else if (c == ' ' && (i == 0 || i + 1 == s.size())) out += "\\s";
        else out.push_back(c);
    }
    return out;
}

// Two digits make one byte, high digit first: "1f" gives 1 * 16 + 15 = 31. An empty body is valid
// and gives an empty value. On a bad digit, out may already hold the bytes before it, so callers
// must ignore it on failure.
bool ParseHex(std::string_view s, std::vector<uint8_t>& out) {
    if (s.size() % 2 != 0 || s.size() / 2 > kMaxBinaryBytes) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = s[i + k];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + d;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Creates each prefix in turn: for "/a/b" the empty prefix before the first slash is skipped, then
// "/a" and "/a/b" are made. Existing folders are accepted through EEXIST.
bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return true;
    std::string partial;
    size_t pos = 0;
    while (pos <= dir.size()) {
        const size_t next = dir.find('/', pos);
        const size_t end = next == std::string::npos ? dir.size() : next;
        partial = dir.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    struct stat st;
    // EEXIST is also reported when a plain file has that name, so the final path is checked to be
    // a directory.
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A single write may accept only part of the data, so the loop continues from the bytes already
// taken and repeats a call interrupted by a signal.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SettingsStore::Load(const std::string& path) {
    // The path is kept even if opening fails, so a first run can load nothing, fill the store and
    // let Save create the file.
    m_path = path;
    Clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char buffer[8192];
    size_t n;
    while (text.size() < kMaxStoreBytes && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    if (text.size() > kMaxStoreBytes) text.resize(kMaxStoreBytes);
    Parse(text);
    return true;
}

void SettingsStore::Parse(std::string_view text) {
    Clear();
    // Points into m_keys, which may move its elements when a key is added. That is harmless here
    // because the pointer is set anew from KeySlot's result whenever a header adds one.
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            // Cleared before the header is checked, so the values below a malformed header are
            // dropped instead of landing in the previous key.
            current = nullptr;
            if (line.back() != ']') continue;
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (!ValidName(name)) continue;
            current = &KeySlot(name);
            continue;
        }
        if (!current) continue;
        // The first "=" and then the first ":" split the line, so the value itself may contain
        // both: "Pad = sz:a=b:c" gives the text "a=b:c".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, eq));
        const std::string_view rest = Trim(line.substr(eq + 1));
        const size_t colon = rest.find(':');
        if (!ValidName(name) || colon == std::string_view::npos) continue;
        const std::string_view type = rest.substr(0, colon);
        const std::string_view body = rest.substr(colon + 1);
        Value v;
        v.name = std::string(name);
        if (type == "dword") {
            v.type = SettingType::Dword;
            if (!ParseDword(body, v.dword)) continue;
        } else if (type == "sz") {
            v.type = SettingType::String;
            if (!Unescape(body, v.text)) continue;
        } else if (type == "binary") {
            v.type = SettingType::Binary;
            if (!ParseHex(body, v.bytes)) continue;
        } else {
            continue;
        }
        // A later line of the same name replaces the earlier one.
        auto [at, added] = current->valueIndex.try_emplace(Folded(v.name), current->values.size());
        if (added)
            current->values.push_back(std::move(v));
        else
            current->values[at->second] = std::move(v);
    }
}

std::string SettingsStore::Serialize() const {
    std::string out = "# vemra settings: rewritten by the game\n";
    for (const Key& k : m_keys) {
        out += "[" + k.name + "]\n";
        for (const Value& v : k.values) {
            out += v.name + " = ";
            switch (v.type) {
                case SettingType::Dword: out += "dword:" + std::to_string(v.dword); break;
                case SettingType::String: out += "sz:" + Escape(v.text); break;
                case SettingType::Binary: {
                    out += "binary:";
                    static const char* kDigits = "0123456789abcdef";
                    for (uint8_t b : v.bytes) {
                        out.push_back(kDigits[b >> 4]);
                        out.push_back(kDigits[b & 15]);
                    }
                    break;
                }
            }
            out += "\n";
        }
    }
    return out;
}

bool SettingsStore::Save() const {
    if (m_path.empty()) return false;
    const size_t slash = m_path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : m_path.substr(0, slash);
    if (!MakeDirectories(dir)) return false;
    const std::string temp = m_path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The data must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at incomplete content.
    const bool written = WriteAll(fd, Serialize()) && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when writing
    // failed.
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), m_path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Makes the rename itself durable.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder does not fail the save, as the new file is already in
    // place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

SettingsStore::Key* SettingsStore::FindKey(std::string_view key) {
    auto it = m_keyIndex.find(Folded(key));
    return it == m_keyIndex.end() ? nullptr : &m_keys[it->second];
}

std::vector<std::string> SettingsStore::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const Key* k = FindKey(key))
        for (const Value& v : k->values) names.push_back(v.name);
    return names;
}

const SettingsStore::Key* SettingsStore::FindKey(std::string_view key) const {
    auto it = m_keyIndex.find(Folded(key));
    return it == m_keyIndex.end() ? nullptr : &m_keys[it->second];
}

// Finds or appends a key; an existing one keeps its first spelling. The indexes store positions
// rather than pointers, so they survive growth of the vector, whereas the returned reference lasts
// only until another key is added. Code that removed or reordered single keys would have to
// rebuild the index.
SettingsStore::Key& SettingsStore::KeySlot(std::string_view key) {
    auto [at, added] = m_keyIndex.try_emplace(Folded(key), m_keys.size());
    if (added) m_keys.push_back(Key{std::string(key), {}, {}});
    return m_keys[at->second];
}

bool SettingsStore::HasKey(std::string_view key) const { return FindKey(key) != nullptr; }

void SettingsStore::CreateKey(std::string_view key) { KeySlot(key); }

const SettingsStore::Value* SettingsStore::Find(std::string_view key, std::string_view name) const {
    const Key* k = FindKey(key);
    if (!k) return nullptr;
    auto it = k->valueIndex.find(Folded(name));
    return it == k->valueIndex.end() ? nullptr : &k->values[it->second];
}

SettingsStore::Value& SettingsStore::Slot(std::string_view key, std::string_view name) {
    Key& k = KeySlot(key);
    auto [at, added] = k.valueIndex.try_emplace(Folded(name), k.values.size());
    if (added) k.values.push_back(Value{});
    Value& v = k.values[at->second];
    // Resetting the whole value clears the payload of a former type, so turning a string into a
    // dword leaves no old text behind. The name takes the caller's latest spelling.
    v = Value{};
    v.name = std::string(name);
    return v;
}

bool SettingsStore::ReadDword(std::string_view key, std::string_view name, uint32_t& out) const {
    const Value* v = Find(key, name);
    if (!v || v->type != SettingType::Dword) return false;
    out = v->dword;
    return true;
}

bool SettingsStore::ReadString(std::string_view key, std::string_view name, std::string& out) const {
    const Value* v = Find(key, name);
    if (!v || v->type != SettingType::String) return false;
    out = v->text;
    return true;
}

bool SettingsStore::ReadBinary(std::string_view key, std::string_view name, std::vector<uint8_t>& out) const {
    const Value* v = Find(key, name);
    if (!v || v->type != SettingType::Binary) return false;
    out = v->bytes;
    return true;
}

void SettingsStore::WriteDword(std::string_view key, std::string_view name, uint32_t value) {
    Value& v = Slot(key, name);
    v.type = SettingType::Dword;
    v.dword = value;
}

void SettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    Value& v = Slot(key, name);
    v.type = SettingType::String;
    v.text = std::string(value.substr(0, kMaxStringBytes));
}

void SettingsStore::WriteBinary(std::string_view key, std::string_view name, const std::vector<uint8_t>& value) {
    Value& v = Slot(key, name);
    v.type = SettingType::Binary;
    v.bytes.assign(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(std::min(value.size(), kMaxBinaryBytes)));
}

// An empty variable counts as unset. The two standard variables are used only when they hold an
// absolute path, while the override is taken as given, even if relative.
std::string UserSettingsDirectory() {
    const char* over = std::getenv("VEMRA_CONFIG_DIR");
    if (over && *over) return over;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/vemra";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.config/vemra";
    return "vemra-config";
}

std::string UserSettingsPath() { return UserSettingsDirectory() + "/settings.txt"; }

}  // namespace qel
