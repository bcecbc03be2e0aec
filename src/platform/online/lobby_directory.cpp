/*
 * Keeps each lobby as a small text file that processes share, and supplies the folder, read and
 * write helpers such files go through. Reading runs from an id to a path, through ReadFolderFile
 * to ParseLobbyRecord, and a record comes out only if the lines and the final checks all pass.
 * Writing formats the record, fills a temporary file and renames it over the old one, so a reader
 * meets either the old text or the new. CreateLobbyFile picks the id before the first write, since
 * the id names the file.
 */
#include "platform/online/lobby_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace stm {
namespace {

constexpr char kHeader[] = "vemra-lobby 1";
constexpr char kSuffix[] = ".lobby";

// Space separates words and newline ends a line, so neither may stand raw in a name or value; the
// backslash is escaped because it starts an escape. Bytes from 0x80 up pass unchanged, so UTF-8
// text stays as it is.
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '\\'; }

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Plain char may be signed; bytes from 0x80 up would then be negative and count as <=
        // 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (!NeedsEscape(c)) {
            out += ch;
            continue;
        }
        // Holds four characters and the terminator: a space becomes \x20, so "a b" is stored as
        // a\x20b.
        char buffer[5];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
        out += buffer;
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        // An escape needs three characters after the backslash; one cut short, such as \x4 at the
        // end, fails the whole text.
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int hi = HexDigit(text[i + 2]);
        const int lo = HexDigit(text[i + 3]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
    }
    return true;
}

// Exactly 16 hexadecimal digits.
bool ParseId(std::string_view text, uint64_t* out) {
    if (text.size() != 16) return false;
    uint64_t value = 0;
    for (const char c : text) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    *out = value;
    return true;
}

bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* out) {
    // Ten digits stay far inside int64_t, so the sum cannot overflow before the range test.
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

std::string FormatId(uint64_t id) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, id);
    return buffer;
}

// The words of a line split at single spaces.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t start = 0;
    // With <=, a trailing space yields a last empty word: "data k " gives three words, the third
    // empty, which is how an empty value or member name survives being written and read. An empty
    // line still yields one word, so w[0] exists.
    while (start <= line.size()) {
        const size_t end = line.find(' ', start);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        words.push_back(line.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return words;
}

// Only the low 32 bits count, so an id with high bits set and a zero low half is refused.
bool IsUserId(uint64_t id) { return (id & 0xFFFFFFFFull) != 0; }

bool MakeFolders(const std::string& path) {
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        // Searching from at + 1 skips the leading '/' of an absolute path. For /a/b the passes
        // make /a and then /a/b; on the last one at is npos and substr takes the whole path.
        at = path.find('/', at + 1);
        partial = path.substr(0, at);
        if (partial.empty()) continue;
        // A folder that already exists counts as made, also when another process has just made it.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // write may take only part of the text, hence the loop. An interrupted call is repeated,
        // while a zero result fails instead of looping for ever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint32_t FreshLowBits() {
    // Seeded once per process. Zero is drawn again because ParseLobbyRecord refuses an id whose
    // low half is 0.
    static std::mt19937 generator{std::random_device{}()};
    uint32_t low = 0;
    while (low == 0) low = static_cast<uint32_t>(generator());
    return low;
}

}  // namespace

// The pointer leads into members and is no longer valid once that vector changes.
const LobbyMember* LobbyRecord::Member(uint64_t user) const {
    for (const LobbyMember& m : members)
        if (m.id == user) return &m;
    return nullptr;
}

void LobbyRecord::RemoveMember(uint64_t user) {
    members.erase(std::remove_if(members.begin(), members.end(), [&](const LobbyMember& m) { return m.id == user; }),
                  members.end());
}

std::string LobbyRecord::Data(std::string_view key) const {
    for (const auto& [k, v] : data)
        if (k == key) return v;
    return {};
}

// A key that is too long is refused, but a value that is too long is cut to kLobbyDataMax bytes. A
// known key keeps its place in the order.
bool LobbyRecord::SetData(std::string_view key, std::string_view value) {
    if (key.empty() || key.size() > kLobbyDataMax) return false;
    const std::string_view cut = value.substr(0, std::min(value.size(), kLobbyDataMax));
    for (auto& [k, v] : data) {
        if (k != key) continue;
        v = std::string(cut);
        return true;
    }
    data.emplace_back(std::string(key), std::string(cut));
    return true;
}

// An empty variable counts as unset. With neither set the path is relative, so processes share the
// folder only if they run in the same working directory.
std::string OnlineFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/vemra/online";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.local/share/vemra/online";
    return "vemra-online";
}

std::string LobbyFolder() { return OnlineFolder() + "/lobbies"; }

std::string LobbyFilePath(uint64_t lobbyId) { return LobbyFolder() + "/" + FormatId(lobbyId) + kSuffix; }

bool ParseLobbyRecord(std::string_view text, LobbyRecord* out, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    if (text.size() > kLobbyFileMax) return fail("larger than 64 KiB");
    LobbyRecord record;
    bool header = false, haveId = false, haveOwner = false, haveLimit = false, haveType = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (line != kHeader) return fail("not a lobby file");
            header = true;
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string_view> w = Words(line);
        // The single-use keys also test their flag, so a second id line matches no branch and ends
        // as an unknown line.
        if (w[0] == "id" && w.size() == 2 && !haveId) {
            // A lobby id is never 0 and always carries the lobby bits.
            if (!ParseId(w[1], &record.id) || record.id >> 32 != kLobbyIdHighBits || !IsUserId(record.id))
                return fail("bad id");
            haveId = true;
        } else if (w[0] == "owner" && w.size() == 2 && !haveOwner) {
            if (!ParseId(w[1], &record.owner) || !IsUserId(record.owner)) return fail("bad owner");
            haveOwner = true;
        } else if (w[0] == "limit" && w.size() == 2 && !haveLimit) {
            int64_t limit = 0;
            if (!ParseNumber(w[1], 1, kLobbyMemberLimit, &limit)) return fail("bad member limit");
            record.limit = static_cast<int32_t>(limit);
            haveLimit = true;
        } else if (w[0] == "type" && w.size() == 2 && !haveType) {
            int64_t type = 0;
            if (!ParseNumber(w[1], 0, 3, &type)) return fail("bad lobby type");
            record.type = static_cast<LobbyType>(type);
            haveType = true;
        } else if (w[0] == "member" && w.size() == 4) {
            if (record.members.size() >= static_cast<size_t>(kLobbyMemberLimit)) return fail("more than 2 members");
            LobbyMember member;
            int64_t port = 0;
            if (!ParseId(w[1], &member.id) || !IsUserId(member.id)) return fail("bad member id");
            if (!ParseNumber(w[2], 1, 65535, &port)) return fail("bad member port");
            if (!Unescape(w[3], &member.name) || member.name.size() > kPersonaNameMax) return fail("bad member name");
            if (record.HasMember(member.id)) return fail("member listed twice");
            member.port = static_cast<uint16_t>(port);
            record.members.push_back(std::move(member));
        } else if (w[0] == "data" && (w.size() == 3 || w.size() == 2)) {
            std::string key, value;
            if (!Unescape(w[1], &key) || key.empty() || key.size() > kLobbyDataMax) return fail("bad data key");
            // With two words the value stays empty.
            if (w.size() == 3 && !Unescape(w[2], &value)) return fail("bad data value");
            record.SetData(key, value);
        } else {
            return fail("unknown line");
        }
    }
    if (!header || !haveId || !haveOwner || !haveLimit || !haveType) return fail("incomplete");
    // The limit and owner can be checked only now, because their lines may stand before or after
    // the member lines.
    if (static_cast<int32_t>(record.members.size()) > record.limit) return fail("more members than its limit");
    if (!record.HasMember(record.owner)) return fail("owner is no member");
    *out = std::move(record);
    return true;
}

std::string FormatLobbyRecord(const LobbyRecord& record) {
    std::string text = std::string(kHeader) + "\n";
    text += "id " + FormatId(record.id) + "\n";
    text += "owner " + FormatId(record.owner) + "\n";
    text += "limit " + std::to_string(record.limit) + "\n";
    text += "type " + std::to_string(static_cast<int32_t>(record.type)) + "\n";
    // The name is cut before escaping because the parser measures it after unescaping; a later cut
    // could split an escape.
    for (const LobbyMember& m : record.members)
        text += "member " + FormatId(m.id) + " " + std::to_string(m.port) + " " +
                Escape(std::string_view(m.name).substr(0, std::min(m.name.size(), kPersonaNameMax))) + "\n";
    for (const auto& [k, v] : record.data) text += "data " + Escape(k) + " " + Escape(v) + "\n";
    return text;
}

FolderFileState ReadFolderFile(const std::string& path, size_t maxBytes, std::string* text) {
    // A file of the online folder is a plain file there, never a link out of it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes open fail on a link with an error other than ENOENT, so a link is kBad and
    // not missing.
    if (fd < 0) return errno == ENOENT ? FolderFileState::kMissing : FolderFileState::kBad;
    text->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return FolderFileState::kBad;
        }
        if (n == 0) break;
        text->append(buffer, static_cast<size_t>(n));
        // Ends the read early for a large file: text passes maxBytes by at most one buffer of 4096
        // bytes.
        if (text->size() > maxBytes) break;
    }
    ::close(fd);
    return text->size() > maxBytes ? FolderFileState::kBad : FolderFileState::kGood;
}

bool WriteFolderFile(const std::string& folder, const std::string& path, const std::string& text) {
    if (!MakeFolders(folder)) return false;
    // It lies beside the target, so the rename stays on one file system and replaces the file in
    // one step; the process id keeps two processes from using the same temporary name.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    // A fresh file, never one a link left there points at.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text);
    // close stands first so that the descriptor is released even after a failed write. rename runs
    // only if writing and closing both worked; otherwise the old file stays as it was.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

LobbyFileState ReadLobbyFile(uint64_t lobbyId, LobbyRecord* out) {
    std::string text;
    // One byte past the limit tells a file that is too large.
    switch (ReadFolderFile(LobbyFilePath(lobbyId), kLobbyFileMax + 1, &text)) {
        case FolderFileState::kMissing: return LobbyFileState::kMissing;
        case FolderFileState::kBad: return LobbyFileState::kBad;
        case FolderFileState::kGood: break;
    }
    LobbyRecord record;
    // The id inside must match the one in the file name, so a copy under another name is refused.
    if (!ParseLobbyRecord(text, &record, nullptr) || record.id != lobbyId) return LobbyFileState::kBad;
    *out = std::move(record);
    return LobbyFileState::kGood;
}

bool WriteLobbyFile(const LobbyRecord& record) {
    return WriteFolderFile(LobbyFolder(), LobbyFilePath(record.id), FormatLobbyRecord(record));
}

bool CreateLobbyFile(LobbyRecord* record) {
    if (!MakeFolders(LobbyFolder())) return false;
    // Only an id already taken leads to another try. Until WriteLobbyFile replaces it, the claimed
    // file is empty and reads as kBad.
    for (int32_t attempt = 0; attempt < 64; ++attempt) {
        const uint64_t id = static_cast<uint64_t>(kLobbyIdHighBits) << 32 | FreshLowBits();
        // Claims the name first, so two creators never share an id.
        const int fd = ::open(LobbyFilePath(id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        ::close(fd);
        record->id = id;
        if (WriteLobbyFile(*record)) return true;
        // Gives the claimed name back, or the empty file would go on being listed. The record
        // keeps the failed id.
        RemoveLobbyFile(id);
        return false;
    }
    return false;
}

void RemoveLobbyFile(uint64_t lobbyId) { ::unlink(LobbyFilePath(lobbyId).c_str()); }

std::vector<uint64_t> ListLobbyFiles() {
    std::vector<uint64_t> ids;
    DIR* dir = ::opendir(LobbyFolder().c_str());
    if (dir == nullptr) return ids;
    constexpr size_t kSuffixLength = sizeof kSuffix - 1;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        uint64_t id = 0;
        // The length test comes first because substr(16) throws on a shorter name. It also drops
        // temporary files, whose names go on after the suffix.
        if (name.size() != 16 + kSuffixLength || name.substr(16) != kSuffix) continue;
        if (ParseId(name.substr(0, 16), &id)) ids.push_back(id);
    }
    ::closedir(dir);
    // readdir promises no order. The ids come from file names alone, so a listed lobby may still
    // turn out kBad or missing when read.
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace stm
