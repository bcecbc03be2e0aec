#include "net/userdata/pc_user_data_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/debug/debug_channels.h"
#include "core/util/crc32.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    if (suffix.size() > name.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

PCUserDataManager::~PCUserDataManager() { Close(); }

void PCUserDataManager::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_tempPath.empty()) {
        std::error_code ec;
        fs::remove(m_tempPath, ec);
        m_tempPath.clear();
    }
    m_record = nullptr;
    m_mode = kModeIdle;
    m_step = 0;
}

void PCUserDataManager::Fail(UserDataResult result) {
    m_result = result;
    QEL_DPRINTF(g_dcPCSave, "user data: %s failed with %d\n", m_path.c_str(), static_cast<int>(result));
    Close();
}

void PCUserDataManager::BeginWrite(SaveFileRequest* record) {
    Close();
    record->ComputeLayout();
    record->complete = false;
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_mode = kModeWrite;
    m_step = 0;
    m_entry = 0;
    m_result = UserDataResult::Pending;
}

void PCUserDataManager::BeginFileOperation(SaveFileRequest* record) {
    Close();
    record->complete = false;
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_mode = kModeRead;
    m_step = 0;
    m_readEntry = false;
    m_result = UserDataResult::Pending;
}

void PCUserDataManager::BeginReadEntry(SaveFileRequest* record, uint32_t index, uint8_t* destination,
                                       uint32_t capacity) {
    Close();
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_mode = kModeRead;
    m_step = 0;
    m_readEntry = true;
    m_entry = index;
    m_destination = destination;
    m_capacity = capacity;
    m_result = UserDataResult::Pending;
}

UserDataResult PCUserDataManager::Enumerate(const std::string& folder, const char* pattern,
                                            EnumerateCallback callback, void* data) {
    Close();
    m_found.clear();
    m_foundIndex = 0;
    m_callback = callback;
    m_callbackData = data;
    std::string suffix = pattern ? pattern : "";
    if (!suffix.empty() && suffix[0] == '*') suffix.erase(0, 1);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        m_result = UserDataResult::Missing;
        return m_result;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const std::string name = it->path().filename().string();
        if (!IsPlainFileName(name) || !EndsWithNoCase(name, suffix)) continue;
        UserDataFoundFile found;
        found.name = name;
        found.path = it->path().string();
        struct stat st {};
        if (::stat(found.path.c_str(), &st) == 0) {
            found.writeTime = static_cast<int64_t>(st.st_mtime);
            found.timeValid = true;
        }
        m_found.push_back(std::move(found));
    }
    // Directory order is arbitrary; a name order keeps listings repeatable.
    std::sort(m_found.begin(), m_found.end(),
              [](const UserDataFoundFile& a, const UserDataFoundFile& b) { return a.name < b.name; });
    m_result = UserDataResult::Ok;
    if (!m_found.empty()) m_mode = kModeEnumerate;
    return m_result;
}

int32_t PCUserDataManager::Update() {
    switch (m_mode) {
    case kModeWrite: WriteStep(); break;
    case kModeRead: ReadStep(); break;
    case kModeEnumerate: EnumerateStep(); break;
    default: break;
    }
    return m_mode;
}

bool PCUserDataManager::WriteBytes(const void* data, size_t size) {
    return size == 0 || (m_file && std::fwrite(data, 1, size, m_file) == size);
}

bool PCUserDataManager::ReadAt(uint64_t offset, void* out, size_t size) {
    if (m_file == nullptr || offset > m_fileSize || size > m_fileSize - offset) return false;
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, m_file) == size;
}

void PCUserDataManager::WriteStep() {
    SaveFileRequest& r = *m_record;
    switch (m_step) {
    case 0: {
        std::error_code ec;
        const fs::path parent = fs::path(m_path).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        m_tempPath = m_path + ".tmp";
        m_file = std::fopen(m_tempPath.c_str(), "wb");
        if (m_file == nullptr) {
            m_tempPath.clear();
            return Fail(UserDataResult::Missing);
        }
        break;
    }
    case 1:
        if (r.hasRichHeader && !WriteBytes(r.richHeader.data(), r.richHeader.size())) return Fail(UserDataResult::IoError);
        break;
    case 2: {
        uint8_t header[kUserDataHeaderSize];
        UserDataStoreHeader(header, r.header);
        if (!WriteBytes(header, sizeof header)) return Fail(UserDataResult::IoError);
        break;
    }
    case 3: {
        const std::vector<uint8_t> table = UserDataStoreTable(r.parts);
        if (!WriteBytes(table.data(), table.size())) return Fail(UserDataResult::IoError);
        break;
    }
    case 4:
        if (r.hasRichHeader && r.thumbnail && !WriteBytes(r.thumbnail, r.thumbnailSize))
            return Fail(UserDataResult::IoError);
        break;
    case 5:
        if (m_entry < r.parts.size()) {
            if (r.partData[m_entry] == nullptr || !WriteBytes(r.partData[m_entry], r.parts[m_entry].size))
                return Fail(UserDataResult::IoError);
            ++m_entry;
            return;  // one part a step
        }
        break;
    default: {
        const bool flushed = std::fflush(m_file) == 0 && ::fsync(fileno(m_file)) == 0;
        std::fclose(m_file);
        m_file = nullptr;
        std::error_code ec;
        if (flushed) fs::rename(m_tempPath, m_path, ec);
        if (!flushed || ec) return Fail(UserDataResult::IoError);
        m_tempPath.clear();
        r.complete = true;
        m_result = UserDataResult::Ok;
        Close();
        return;
    }
    }
    ++m_step;
}

void PCUserDataManager::ReadStep() {
    SaveFileRequest& r = *m_record;
    switch (m_step) {
    case 0: {
        m_file = std::fopen(m_path.c_str(), "rb");
        if (m_file == nullptr) return Fail(UserDataResult::Missing);
        std::error_code ec;
        m_fileSize = fs::file_size(m_path, ec);
        if (ec) return Fail(UserDataResult::IoError);
        if (m_readEntry) {
            m_step = 10;
            return;
        }
        uint8_t first[8];
        if (!ReadAt(0, first, 8)) return Fail(UserDataResult::NotContainer);
        if (UserDataLoadU32(first) == kRichHeaderMagic && UserDataLoadU32(first + 4) == kRichHeaderVersion) {
            r.richHeader.assign(kRichHeaderSize, 0);
            if (!ReadAt(0, r.richHeader.data(), kRichHeaderSize)) return Fail(UserDataResult::IoError);
            r.hasRichHeader = true;
            m_headerAt = kRichHeaderSize;
        } else if (UserDataLoadU32(first) == kUserDataMagic && UserDataLoadU32(first + 4) == kUserDataVersion) {
            r.hasRichHeader = false;
            m_headerAt = 0;
        } else {
            return Fail(UserDataResult::NotContainer);
        }
        break;
    }
    case 1: {
        uint8_t header[kUserDataHeaderSize];
        if (!ReadAt(m_headerAt, header, sizeof header)) return Fail(UserDataResult::IoError);
        r.header = UserDataLoadHeader(header);
        if (r.header.magic != kUserDataMagic || r.header.version != kUserDataVersion)
            return Fail(UserDataResult::NotContainer);
        if (qel::ComputeCrc32(header, 24) != r.header.headerCrc) return Fail(UserDataResult::CrcMismatch);
        if (r.header.partCount > kUserDataMaxParts) return Fail(UserDataResult::NotContainer);
        break;
    }
    case 2: {
        std::vector<uint8_t> table(static_cast<size_t>(r.header.partCount) * kUserDataPartEntrySize);
        if (!ReadAt(m_headerAt + kUserDataHeaderSize, table.data(), table.size())) return Fail(UserDataResult::IoError);
        if (qel::ComputeCrc32(table.data(), table.size()) != r.header.tableCrc)
            return Fail(UserDataResult::CrcMismatch);
        r.parts.assign(r.header.partCount, UserDataPart{});
        r.partData.assign(r.header.partCount, nullptr);
        for (uint32_t i = 0; i < r.header.partCount; ++i) {
            const uint8_t* e = &table[i * kUserDataPartEntrySize];
            r.parts[i] = UserDataPart{UserDataLoadU32(e), UserDataLoadU32(e + 4), UserDataLoadU32(e + 8)};
            if (r.parts[i].offset > m_fileSize || r.parts[i].size > m_fileSize - r.parts[i].offset)
                return Fail(UserDataResult::IoError);
        }
        r.complete = true;
        m_result = UserDataResult::Ok;
        Close();
        return;
    }
    case 10: {
        if (m_entry >= r.parts.size() || m_destination == nullptr || r.parts[m_entry].size > m_capacity)
            return Fail(UserDataResult::IoError);
        const UserDataPart part = r.parts[m_entry];
        if (!ReadAt(part.offset, m_destination, part.size)) return Fail(UserDataResult::IoError);
        if (qel::ComputeCrc32(m_destination, part.size) != part.crc) return Fail(UserDataResult::CrcMismatch);
        m_result = UserDataResult::Ok;
        Close();
        return;
    }
    default: return Fail(UserDataResult::IoError);
    }
    ++m_step;
}

void PCUserDataManager::EnumerateStep() {
    if (m_foundIndex < m_found.size()) {
        if (m_callback) m_callback(m_found[m_foundIndex], m_callbackData);
        ++m_foundIndex;
    }
    if (m_foundIndex >= m_found.size()) m_mode = kModeIdle;
}

PCUserDataManager& GetUserDataManager() {
    static PCUserDataManager* s_manager = new PCUserDataManager();
    return *s_manager;
}

std::string UserDataSaveFolder() {
    std::string folder;
    if (const char* dir = std::getenv("VEMRA_SAVE_DIR"); dir && *dir) folder = dir;
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) folder = std::string(xdg) + "/vemra/saves";
    else if (const char* home = std::getenv("HOME"); home && *home) folder = std::string(home) + "/.local/share/vemra/saves";
    else folder = "vemra-saves";
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}
