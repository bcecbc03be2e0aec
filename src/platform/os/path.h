// Game file names on the Linux file system: "\" separators become "/", and each
// path component is matched without regard to ASCII case against the entries that
// really exist, so data written as "GAMEDATA.000" is found as "gamedata.000".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// The real path of `name`. A relative name is taken under `root` (empty root: the
// working directory); an absolute name, or one already beginning with the root,
// is used as it is. Components that exist with exactly the given case are used as
// they are; otherwise a directory entry equal to them ignoring ASCII case is
// taken (the exact spelling wins; among several case variants the one that sorts
// first). A component that matches nothing is kept as written, so the result
// names a file that does not exist. Directory listings are cached and re-read when
// the directory changes. Thread-safe.
std::string MapPath(const std::string& root, const std::string& name);

// Drops every cached directory listing.
void ClearPathCache();

struct FoundFile {
    std::string name;  // as stored on disk, without the directory
    bool isDirectory = false;
    uint64_t size = 0;
};

// The entries of the directory part of `pattern` (mapped as MapPath does) whose
// names match its last component: "*" any run of characters, "?" any one
// character, letters without regard to ASCII case. "." and ".." are left out;
// sorted by name. Empty when the directory does not exist.
std::vector<FoundFile> FindFiles(const std::string& root, const std::string& pattern);

// Whether `name` matches the wildcard pattern, ignoring ASCII case.
bool MatchWildcard(const char* pattern, const char* name);

// Removes the regular file named by a NUL-terminated UTF-16 path (taken as it
// is, no case mapping); false when it does not exist, is not a regular file or
// cannot be removed. Unpaired surrogates become U+FFFD.
bool DeleteFileW(const char16_t* path);

}  // namespace qel
