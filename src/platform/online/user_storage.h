// Where the online stand-in keeps a user's own data, as the service's servers
// would: remote-storage files in the save folder, and the user's stats in
// one file per user in the online folder.
//
// Stats file "<online folder>/stats/<16 hex digits of the user id>.stats":
//   vemra-stats 1
//   achievement ACHIEVEMENT_02
// one line per achievement the user holds. The file is outside data: a file
// larger than 64 KiB, without the first line, or a line that is not
// "achievement <name>" (name: 1-127 bytes above a space and below 0x7F)
// is ignored from that line on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace stm {

// The save folder: $VEMRA_SAVE_DIR, else $XDG_DATA_HOME/vemra/saves, else
// $HOME/.local/share/vemra/saves (a relative "vemra-saves" when none is set);
// read anew at each call. Ends with '/'.
std::string RemoteStorageFolder();
// A remote file name: not empty, at most 259 bytes, no '/', '\\' or NUL,
// not "." or "..", and not starting with '.' (the stand-in's temporary files).
bool IsRemoteFileName(const char* name);

std::string StatsFilePath(uint64_t userId);
constexpr size_t kStatsFileMax = 64 * 1024;
constexpr size_t kStatsNameMax = 127;
bool IsStatsName(const std::string& name);
// The achievements the user's stats file holds (none when it is missing or bad).
std::set<std::string> ReadStatsFile(uint64_t userId);
// Replaces the file atomically, creating the folders (0700).
bool WriteStatsFile(uint64_t userId, const std::set<std::string>& achieved);

// Replaces `path` with the bytes atomically (a reader sees the old or the
// new file); false when it could not be written.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace stm
