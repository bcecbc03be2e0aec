/*
 * Finds the real spelling of a path by walking it one component at a time and asking the file
 * system about each; a cached, case-folded directory listing is consulted only where the exact
 * spelling fails. FindFiles uses the same walk for the directory part of its pattern, then filters
 * a freshly read listing through MatchWildcard. The cache is one process-wide map under a mutex,
 * shared by the lookups and ClearPathCache. DeleteFileW stands apart: it converts its UTF-16 path
 * to UTF-8 and uses neither the walk nor the cache.
 */
#include "platform/os/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace qel {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(const std::string& s) {
    std::string out(s);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string ForwardSlashes(const std::string& s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Entry names of a directory, sorted.
bool ReadDirectory(const std::string& dir, std::vector<std::string>* names) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names->push_back(n);
    }
    closedir(d);
    std::sort(names->begin(), names->end());
    return true;
}

// Case-folded entry name → the spelling on disk, per directory. A listing is valid
// while the directory's identity and change time stay as they were.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed = {};
    std::unordered_map<std::string, std::string> byLowerName;
};

std::mutex s_cacheMutex;
std::unordered_map<std::string, Listing> s_cache;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The on-disk spelling of `component` in `dir`, ignoring case; empty when none.
std::string FindCaseVariant(const std::string& dir, const std::string& component) {
    struct stat st;
    if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    // A directory seen for the first time gets an empty Listing here, whose zeroed stamp differs
    // from the real one and so leads to the read below.
    Listing& listing = s_cache[dir];
    if (listing.device != st.st_dev || listing.inode != st.st_ino ||
        !SameTime(listing.changed, st.st_mtim)) {
        std::vector<std::string> names;
        listing.byLowerName.clear();
        if (!ReadDirectory(dir, &names)) return {};
        // Sorted input and emplace (which keeps the first) make the choice among
        // several case variants stable.
        for (const std::string& n : names) listing.byLowerName.emplace(LowerAscii(n), n);
        // The stamp kept is the one taken before the names were read. Storing a time taken after
        // the read could hide an entry added in between.
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.changed = st.st_mtim;
    }
    auto it = listing.byLowerName.find(LowerAscii(component));
    return it == listing.byLowerName.end() ? std::string() : it->second;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string MapPath(const std::string& root, const std::string& name) {
    // Both strings are normalised first so that the prefix test compares like with like. That test
    // wants a separator after the root: with root "game", "game/a.dat" counts as under it, while
    // "gamedata/a.dat" does not and becomes "game/gamedata/a.dat".
    const std::string n = ForwardSlashes(name);
    const std::string r = ForwardSlashes(root);
    // A name already under the root is not prefixed twice.
    const bool underRoot = !r.empty() && n.compare(0, r.size(), r) == 0 &&
                           (n.size() == r.size() || r.back() == '/' || n[r.size()] == '/');
    std::string full;
    if (r.empty() || (!n.empty() && n[0] == '/') || underRoot) {
        full = n;
    } else {
        full = r;
        if (full.back() != '/') full.push_back('/');
        full.append(n);
    }

    std::string out;
    size_t pos = 0;
    if (!full.empty() && full[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool found = true;  // every component so far exists
    // Doubled and trailing slashes yield empty components, which are skipped: "a//b/" comes out as
    // "a/b".
    while (pos <= full.size()) {
        size_t end = full.find('/', pos);
        if (end == std::string::npos) end = full.size();
        const std::string component = full.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        const std::string dir = out;
        std::string candidate = out;
        if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
        const size_t componentAt = candidate.size();
        candidate.append(component);
        // After the first miss the rest is appended as written, without further file system calls.
        // An exact match is tried before the listing, so it takes no lock. "." and ".." must pass
        // here because listings leave them out.
        if (!found || component == "." || component == ".." || Exists(candidate)) {
            out = candidate;
            continue;
        }
        const std::string variant = FindCaseVariant(dir, component);
        if (variant.empty()) {
            found = false;
            out = candidate;
        } else {
            candidate.replace(componentAt, std::string::npos, variant);
            out = candidate;
        }
    }
    return out;
}

void ClearPathCache() {
    std::lock_guard<std::mutex> lock(s_cacheMutex);
    s_cache.clear();
}

// Greedy match that remembers only the latest star. On a mismatch the pattern returns to just
// after that star, which then swallows one more character. With "*.dat" and "a.b.dat", the first
// "." matches, "d" fails against "b", and the retries move on until the second "." starts the
// match that succeeds. Once the name is used up, only stars may remain in the pattern.
bool MatchWildcard(const char* pattern, const char* name) {
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::vector<FoundFile> FindFiles(const std::string& root, const std::string& pattern) {
    const std::string p = ForwardSlashes(pattern);
    const size_t slash = p.rfind('/');
    const std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string dir;
    // Without a slash the root itself is listed; it is passed as the name, with an empty root, so
    // that it is case-mapped but not prefixed to itself. A slash at index 0 needs the explicit
    // "/", since the empty substring would select the root instead.
    if (slash == std::string::npos)
        dir = root.empty() ? std::string() : MapPath(std::string(), ForwardSlashes(root));
    else
        dir = MapPath(root, slash == 0 ? std::string("/") : p.substr(0, slash));

    std::vector<std::string> names;
    std::vector<FoundFile> found;
    if (!ReadDirectory(dir, &names)) return found;
    for (const std::string& n : names) {
        if (!MatchWildcard(mask.c_str(), n.c_str())) continue;
        FoundFile f;
        f.name = n;
        struct stat st;
        std::string full = dir;
        if (!full.empty() && full.back() != '/') full.push_back('/');
        full.append(n);
        // An entry whose stat fails, such as a dangling link, is still reported, as a
        // non-directory of size 0.
        if (stat(full.c_str(), &st) == 0) {
            f.isDirectory = S_ISDIR(st.st_mode);
            f.size = f.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
        }
        found.push_back(f);
    }
    return found;
}

namespace {

std::string Utf16PathToUtf8(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        // Reading text[i + 1] stays inside the string, because a terminator there fails the range
        // test. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below
        // as F0 9F 98 80.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool DeleteFileW(const char16_t* path) {
    if (path == nullptr || path[0] == 0) return false;
    std::error_code ec;
    const std::filesystem::path p(Utf16PathToUtf8(path));
    // symlink_status does not follow links, so a link to a regular file is refused rather than
    // removed.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec))) return false;
    return std::filesystem::remove(p, ec) && !ec;
}

}  // namespace qel
