#include "platform/online/user_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/online/lobby_directory.h"
#include "platform/online/online_client.h"

namespace stm {
namespace {

constexpr char kStatsFirstLine[] = "vemra-stats 1";
constexpr char kAchievementWord[] = "achievement ";

bool MakeFolders(const std::string& path) {
    size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        const std::string partial = path.substr(0, at);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The size of a regular file (-1: none, or not a regular file).
int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace

std::string RemoteStorageFolder() {
    std::string folder;
    if (const char* dir = std::getenv("VEMRA_SAVE_DIR"); dir && *dir) folder = dir;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) folder = std::string(xdg) + "/vemra/saves";
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::string(home) + "/.local/share/vemra/saves";
    else folder = "vemra-saves";
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool IsRemoteFileName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
    const size_t length = std::strlen(name);
    if (length > static_cast<size_t>(ISteamRemoteStorage::kMaxNameBytes)) return false;
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
    const std::string parent = ParentOf(path);
    if (!parent.empty() && !MakeFolders(parent)) return false;
    // A name of its own per writer, so two threads or processes never share
    // a temporary file; it starts with '.' so listings pass it by.
    static std::atomic<uint32_t> s_serial{0};
    const size_t slash = path.rfind('/');
    const std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp" +
                                  std::to_string(::getpid()) + "-" + std::to_string(++s_serial);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    bool written = true;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// ---- remote storage ----------------------------------------------------------------

std::string ISteamRemoteStorage::Folder() const {
    if (m_folder.empty()) return RemoteStorageFolder();
    return m_folder.back() == '/' ? m_folder : m_folder + "/";
}

bool ISteamRemoteStorage::FileWrite(const char* name, const void* data, int32_t size) {
    if (!IsRemoteFileName(name) || size < 0 || (size > 0 && data == nullptr)) return false;
    int32_t total = 0, available = 0;
    GetQuota(&total, &available);
    const int64_t replaced = std::max<int64_t>(RegularFileSize(Folder() + name), 0);
    if (size > available + replaced) return false;
    return ReplaceFileAtomically(Folder() + name, data, static_cast<size_t>(size));
}

int32_t ISteamRemoteStorage::FileRead(const char* name, void* data, int32_t size) const {
    if (!IsRemoteFileName(name) || size <= 0 || data == nullptr) return 0;
    const int fd = ::open((Folder() + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int32_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<uint8_t*>(data) + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int32_t>(n);
    }
    ::close(fd);
    return done;
}

bool ISteamRemoteStorage::FileExists(const char* name) const {
    return IsRemoteFileName(name) && RegularFileSize(Folder() + name) >= 0;
}

int32_t ISteamRemoteStorage::GetFileSize(const char* name) const {
    if (!IsRemoteFileName(name)) return 0;
    const int64_t size = RegularFileSize(Folder() + name);
    return size < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t ISteamRemoteStorage::GetFileCount() {
    m_listing.clear();
    const std::string folder = Folder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsRemoteFileName(entry->d_name)) continue;
        const int64_t size = RegularFileSize(folder + entry->d_name);
        if (size < 0) continue;
        m_listing.push_back({entry->d_name, static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX))});
    }
    ::closedir(dir);
    // The folder's order is arbitrary; a name order keeps listings repeatable.
    std::sort(m_listing.begin(), m_listing.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return static_cast<int32_t>(m_listing.size());
}

const char* ISteamRemoteStorage::GetFileNameAndSize(int32_t index, int32_t* size) const {
    const bool inside = index >= 0 && static_cast<size_t>(index) < m_listing.size();
    if (size != nullptr) *size = inside ? m_listing[static_cast<size_t>(index)].size : 0;
    return inside ? m_listing[static_cast<size_t>(index)].name.c_str() : "";
}

bool ISteamRemoteStorage::GetQuota(int32_t* total, int32_t* available) const {
    int64_t used = 0;
    const std::string folder = Folder();
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (IsRemoteFileName(entry->d_name)) used += std::max<int64_t>(RegularFileSize(folder + entry->d_name), 0);
        ::closedir(dir);
    }
    if (total != nullptr) *total = kQuotaBytes;
    if (available != nullptr) *available = static_cast<int32_t>(std::max<int64_t>(kQuotaBytes - used, 0));
    return true;
}

// ---- stats -------------------------------------------------------------------------

std::string StatsFilePath(uint64_t userId) {
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".stats", userId);
    return OnlineFolder() + "/stats/" + name;
}

bool IsStatsName(const std::string& name) {
    if (name.empty() || name.size() > kStatsNameMax) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    });
}

std::set<std::string> ReadStatsFile(uint64_t userId) {
    std::set<std::string> achieved;
    std::FILE* file = std::fopen(StatsFilePath(userId).c_str(), "rb");
    if (file == nullptr) return achieved;
    std::vector<char> bytes(kStatsFileMax + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (got > kStatsFileMax) return achieved;
    const std::string text(bytes.data(), got);
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (first) {
            if (line != kStatsFirstLine) return achieved;
            first = false;
            continue;
        }
        const size_t word = sizeof kAchievementWord - 1;
        if (line.compare(0, word, kAchievementWord) != 0 || !IsStatsName(line.substr(word))) break;
        achieved.insert(line.substr(word));
    }
    return achieved;
}

bool WriteStatsFile(uint64_t userId, const std::set<std::string>& achieved) {
    std::string text = std::string(kStatsFirstLine) + "\n";
    for (const std::string& name : achieved)
        if (IsStatsName(name)) text += kAchievementWord + name + "\n";
    return ReplaceFileAtomically(StatsFilePath(userId), text.data(), text.size());
}

void ISteamUserStats::Load() const {
    if (m_loaded) return;
    m_loaded = true;
    const std::set<std::string> stored = ReadStatsFile(m_client.UserId());
    m_achieved.insert(stored.begin(), stored.end());
}

bool ISteamUserStats::GetAchievement(const char* name, bool* achieved) const {
    if (name == nullptr || *name == '\0') return false;
    Load();
    if (achieved != nullptr) *achieved = m_achieved.count(name) != 0;
    return true;
}

bool ISteamUserStats::SetAchievement(const char* name) {
    if (name == nullptr || !IsStatsName(name)) return false;
    Load();
    m_achieved.insert(name);
    return true;
}

bool ISteamUserStats::StoreStats() {
    Load();
    return WriteStatsFile(m_client.UserId(), m_achieved);
}

}  // namespace stm
