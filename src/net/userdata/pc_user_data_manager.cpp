/*
 * Runs one save-container operation at a time, as a state machine that Update advances: writing a
 * record, reading its header and table, reading one part, or listing files. Starting an operation
 * drops whatever was running, then sets the mode and step. End stores the result and closes the
 * file, and the manager goes idle. A listing reuses the read steps for each file, with
 * m_listReading telling End to hand control back to the listing. The caller's record is held by
 * plain pointer, so it must stay alive until the mode is idle again.
 */
#include "net/userdata/pc_user_data_manager.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/debug/debug_channels.h"
#include "core/util/crc32.h"
#include "platform/online/online_hub.h"
#include "platform/online/user_storage.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
    // Needed before std::equal, which takes its length from the suffix alone and would run past
    // the start of a shorter name.
    if (suffix.size() > name.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        // The casts matter because std::tolower is undefined for negative values, which a plain
        // char can hold for non-ASCII bytes.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Read steps.
constexpr int32_t kReadOpen = 0;
constexpr int32_t kReadFirstWords = 1;
constexpr int32_t kReadIconBlock = 2;
constexpr int32_t kReadHeader = 3;
constexpr int32_t kReadTable = 4;
// Part reads jump here straight from kReadOpen and skip the header steps, because they rely on the
// part table already in the record.
constexpr int32_t kReadEntry = 10;

}  // namespace

// A derived class's override is no longer reached from here, so a derived class must release its
// own resources in its own destructor.
PCUserDataManager::~PCUserDataManager() { PCUserDataManager::Close(); }

// ---- the file operations over local files ------------------------------------------

UserDataResult PCUserDataManager::Open(SaveFileRequest*, bool forWriting) {
    if (forWriting) {
        std::error_code ec;
        const fs::path parent = fs::path(m_path).parent_path();
        // The error is not looked at: if the folder could not be made, the fopen below fails and
        // gives Missing.
        if (!parent.empty()) fs::create_directories(parent, ec);
        // A non-empty m_tempPath marks a write that is not committed yet; Close deletes that file.
        m_tempPath = m_path + ".tmp";
        m_file = std::fopen(m_tempPath.c_str(), "wb");
        if (m_file == nullptr) {
            m_tempPath.clear();
            return UserDataResult::Missing;
        }
        return UserDataResult::Ok;
    }
    m_file = std::fopen(m_path.c_str(), "rb");
    if (m_file == nullptr) return UserDataResult::Missing;
    std::error_code ec;
    m_fileSize = fs::file_size(m_path, ec);
    return ec ? UserDataResult::IoError : UserDataResult::Ok;
}

bool PCUserDataManager::Write(const void* data, size_t size) {
    return size == 0 || (m_file && std::fwrite(data, 1, size, m_file) == size);
}

PCUserDataManager::ReadOutcome PCUserDataManager::Read(void* destination, size_t size, uint64_t offset) {
    if (m_file == nullptr) return ReadOutcome::kFailed;
    // Testing the offset first keeps the subtraction from wrapping, and offset + size is never
    // formed, as it could overflow. With a 100-byte file, offset 90 and size 20 give 20 > 10, so
    // the read is short.
    if (offset > m_fileSize || size > m_fileSize - offset) return ReadOutcome::kShort;
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0) return ReadOutcome::kFailed;
    return std::fread(destination, 1, size, m_file) == size ? ReadOutcome::kDone : ReadOutcome::kFailed;
}

UserDataResult PCUserDataManager::CommitWrite() {
    // The order matters: fflush hands the buffered bytes to the system, fsync puts them on disk,
    // and only then does the rename replace the old save. Renaming earlier could leave the real
    // name on incomplete data after a crash.
    const bool flushed = std::fflush(m_file) == 0 && ::fsync(fileno(m_file)) == 0;
    std::fclose(m_file);
    m_file = nullptr;
    std::error_code ec;
    if (flushed) fs::rename(m_tempPath, m_path, ec);
    // m_tempPath is kept on failure so that the Close in End removes the leftover file; after a
    // successful rename it is cleared, as nothing is left to delete.
    if (!flushed || ec) return UserDataResult::IoError;
    m_tempPath.clear();
    return UserDataResult::Ok;
}

void PCUserDataManager::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_fileSize = 0;
    if (!m_tempPath.empty()) {
        std::error_code ec;
        fs::remove(m_tempPath, ec);
        m_tempPath.clear();
    }
}

UserDataResult PCUserDataManager::Enumerate(const std::string& folder, const char* pattern,
                                            EnumerateCallback callback, void* data) {
    Reset();
    m_found.clear();
    std::string suffix = pattern ? pattern : "";
    // Only one leading '*' is understood: "*.sav" becomes the suffix ".sav". A null pattern, ""
    // and "*" all leave an empty suffix, which matches every name.
    if (!suffix.empty() && suffix[0] == '*') suffix.erase(0, 1);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        m_result = UserDataResult::Missing;
        return m_result;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while stepping through the folder ends the scan, and the names gathered so far
        // are still listed.
        if (ec) break;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const std::string name = it->path().filename().string();
        if (IsPlainFileName(name) && EndsWithNoCase(name, suffix)) m_found.push_back(it->path().string());
    }
    // Directory order is arbitrary; a name order keeps listings repeatable.
    std::sort(m_found.begin(), m_found.end());
    // This only queues the listing. The Ok returned means it was started; the callbacks come from
    // later Update calls.
    StartEnumeration(m_found.size(), callback, data);
    return m_result;
}

bool PCUserDataManager::EnumeratedFile(size_t index, std::string* recordName, uint64_t* size) {
    if (index >= m_found.size()) return false;
    std::error_code ec;
    *size = fs::file_size(m_found[index], ec);
    // A size of 0 makes EnumerateStep skip the file, so one that vanished since the scan is passed
    // over without a callback.
    if (ec) *size = 0;
    *recordName = m_found[index];
    return true;
}

// ---- the engine --------------------------------------------------------------------

void PCUserDataManager::End(UserDataResult result) {
    m_result = result;
    if (result != UserDataResult::Ok && result != UserDataResult::Pending && m_record != nullptr)
        QEL_DPRINTF(g_dcPCSave, "user data: %s failed with %d\n", m_path.c_str(), static_cast<int>(result));
    Close();
    // During a listing, the end of one file's read must not make the manager idle. m_mode stays,
    // and m_result waits for EnumerateStep to pass it to the callback.
    if (m_mode == kModeEnumerate && m_listReading) {
        m_listReading = false;   // the listing goes on with the next file
        return;
    }
    m_record = nullptr;
    m_mode = kModeIdle;
    m_step = 0;
}

// Leaves m_result as it was, so callers set it themselves. An unfinished write loses its temporary
// file here through Close.
void PCUserDataManager::Reset() {
    Close();
    m_listReading = false;
    m_record = nullptr;
    m_mode = kModeIdle;
    m_step = 0;
}

void PCUserDataManager::BeginWrite(SaveFileRequest* record) {
    Reset();
    // The header and table are written before the part data, so the layout has to be settled now.
    // The parts and their data must then stay unchanged until the write ends.
    record->ComputeLayout();
    record->complete = false;
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_mode = kModeWrite;
    m_step = 0;
    m_entry = 0;
    m_result = UserDataResult::Pending;
}

// Leaves m_mode alone because two callers share it: BeginFileOperation sets kModeRead afterwards,
// while a listing has to stay in kModeEnumerate.
void PCUserDataManager::StartRead(SaveFileRequest* record) {
    record->complete = false;
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_step = kReadOpen;
    m_readEntry = false;
    m_result = UserDataResult::Pending;
}

void PCUserDataManager::BeginFileOperation(SaveFileRequest* record) {
    Reset();
    StartRead(record);
    m_mode = kModeRead;
}

void PCUserDataManager::BeginReadEntry(SaveFileRequest* record, uint32_t index, uint8_t* destination,
                                       uint32_t capacity) {
    Reset();
    // Unlike StartRead this keeps the record's complete flag, since the record was read before and
    // only its part table is used. The destination must stay valid until the manager is idle.
    m_record = record;
    m_path = Utf16ToUtf8(record->fileName);
    m_mode = kModeRead;
    m_step = kReadOpen;
    m_readEntry = true;
    m_entry = index;
    m_destination = destination;
    m_capacity = capacity;
    m_result = UserDataResult::Pending;
}

void PCUserDataManager::StartEnumeration(size_t count, EnumerateCallback callback, void* data) {
    m_listCount = count;
    m_listIndex = 0;
    m_listReading = false;
    m_callback = callback;
    m_callbackData = data;
    m_result = UserDataResult::Ok;
    // With no files the mode stays idle and the result is Ok, so the callback is never called.
    if (count > 0) m_mode = kModeEnumerate;
}

int32_t PCUserDataManager::Update() {
    // While a thread works on the buffers nothing here touches them.
    if (m_mode == kModeIdle || Poll()) return m_mode;
    switch (m_mode) {
    case kModeWrite: WriteStep(); break;
    case kModeRead: ReadStep(); break;
    case kModeEnumerate: EnumerateStep(); break;
    default: break;
    }
    return m_mode;
}

// Writes strictly in sequence, without seeking: rich header if present, header, part table,
// thumbnail, then the parts. The offsets in the table have to agree with this order. A step that
// returns early does not reach the increment at the end and so runs again, unless End was called.
void PCUserDataManager::WriteStep() {
    SaveFileRequest& r = *m_record;
    switch (m_step) {
    case 0:
        if (const UserDataResult opened = Open(m_record, true); opened != UserDataResult::Ok) return End(opened);
        break;
    case 1:
        if (r.hasRichHeader && !Write(r.richHeader.data(), r.richHeader.size())) return End(UserDataResult::IoError);
        break;
    case 2: {
        uint8_t header[kUserDataHeaderSize];
        UserDataStoreHeader(header, r.header);
        if (!Write(header, sizeof header)) return End(UserDataResult::IoError);
        break;
    }
    case 3: {
        const std::vector<uint8_t> table = UserDataStoreTable(r.parts);
        if (!Write(table.data(), table.size())) return End(UserDataResult::IoError);
        break;
    }
    case 4:
        if (r.hasRichHeader && r.thumbnail && !Write(r.thumbnail, r.thumbnailSize)) return End(UserDataResult::IoError);
        break;
    case 5:
        // The step repeats until m_entry reaches the part count. For two parts it runs three
        // times, the last only moving on; with steps 0 to 4 and a commit that is not pending, the
        // write takes nine working updates.
        if (m_entry < r.parts.size()) {
            if (r.partData[m_entry] == nullptr || !Write(r.partData[m_entry], r.parts[m_entry].size))
                return End(UserDataResult::IoError);
            ++m_entry;
            return;  // one part a step
        }
        break;
    default: {
        const UserDataResult committed = CommitWrite();
        if (committed == UserDataResult::Pending) return;   // the store runs: come back after Poll
        // Set only after the commit succeeded, so a complete record means the file is in place.
        if (committed == UserDataResult::Ok) r.complete = true;
        return End(committed);
    }
    }
    ++m_step;
}

void PCUserDataManager::ReadStep() {
    SaveFileRequest& r = *m_record;
    // A read that waits for its bytes keeps its step and asks again.
    auto read = [&](void* out, size_t size, uint64_t offset, UserDataResult shortResult) {
        // When this gives false, End may already have run and cleared m_record and m_step, so the
        // caller must return at once and change nothing.
        const ReadOutcome got = Read(out, size, offset);
        if (got == ReadOutcome::kPending) return false;
        if (got == ReadOutcome::kShort) End(shortResult);
        if (got == ReadOutcome::kFailed) End(UserDataResult::IoError);
        return got == ReadOutcome::kDone;
    };
    switch (m_step) {
    case kReadOpen: {
        if (const UserDataResult opened = Open(m_record, false); opened != UserDataResult::Ok) return End(opened);
        m_step = m_readEntry ? kReadEntry : kReadFirstWords;
        return;
    }
    case kReadFirstWords: {
        uint8_t first[8];
        // A file under eight bytes cannot hold either signature, so it counts as not a container
        // rather than as a transfer error.
        if (!read(first, 8, 0, UserDataResult::NotContainer)) return;
        if (UserDataLoadU32(first) == kRichHeaderMagic && UserDataLoadU32(first + 4) == kRichHeaderVersion) {
            r.hasRichHeader = true;
            m_headerAt = kRichHeaderSize;
            m_step = kReadIconBlock;
        } else if (UserDataLoadU32(first) == kUserDataMagic && UserDataLoadU32(first + 4) == kUserDataVersion) {
            r.hasRichHeader = false;
            m_headerAt = 0;
            m_step = kReadHeader;
        } else {
            return End(UserDataResult::NotContainer);
        }
        return;
    }
    case kReadIconBlock:
        r.richHeader.assign(kRichHeaderSize, 0);
        // Starts at offset 0 again, so the stored block includes the eight bytes already examined.
        if (!read(r.richHeader.data(), kRichHeaderSize, 0, UserDataResult::IoError)) return;
        m_step = kReadHeader;
        return;
    case kReadHeader: {
        uint8_t header[kUserDataHeaderSize];
        if (!read(header, sizeof header, m_headerAt, UserDataResult::IoError)) return;
        r.header = UserDataLoadHeader(header);
        // Behind a rich header the container's own signature has not been seen yet, so it is
        // tested here for both file forms.
        if (r.header.magic != kUserDataMagic || r.header.version != kUserDataVersion)
            return End(UserDataResult::NotContainer);
        if (qel::ComputeCrc32(header, 24) != r.header.headerCrc) return End(UserDataResult::CrcMismatch);
        // Checked before the next step sizes its buffer from this count, which bounds the
        // allocation.
        if (r.header.partCount > kUserDataMaxParts) return End(UserDataResult::NotContainer);
        m_step = kReadTable;
        return;
    }
    case kReadTable: {
        std::vector<uint8_t> table(static_cast<size_t>(r.header.partCount) * kUserDataPartEntrySize);
        if (!read(table.data(), table.size(), m_headerAt + kUserDataHeaderSize, UserDataResult::IoError)) return;
        if (qel::ComputeCrc32(table.data(), table.size()) != r.header.tableCrc) return End(UserDataResult::CrcMismatch);
        r.parts.assign(r.header.partCount, UserDataPart{});
        // Reading the table loads no part data. The pointers stay null, and WriteStep refuses a
        // record in which one still is.
        r.partData.assign(r.header.partCount, nullptr);
        const uint64_t fileSize = FileSize();
        for (uint32_t i = 0; i < r.header.partCount; ++i) {
            const uint8_t* e = &table[i * kUserDataPartEntrySize];
            r.parts[i] = UserDataPart{UserDataLoadU32(e), UserDataLoadU32(e + 4), UserDataLoadU32(e + 8)};
            // Written so that offset + size cannot overflow: in a 1000-byte file, offset 900 and
            // size 200 give 200 > 100 and fail. The record may then be partly filled, so complete
            // is the flag to go by.
            if (r.parts[i].offset > fileSize || r.parts[i].size > fileSize - r.parts[i].offset)
                return End(UserDataResult::IoError);
        }
        r.complete = true;
        return End(UserDataResult::Ok);
    }
    case kReadEntry: {
        if (m_entry >= r.parts.size() || m_destination == nullptr || r.parts[m_entry].size > m_capacity)
            return End(UserDataResult::IoError);
        const UserDataPart part = r.parts[m_entry];
        if (!read(m_destination, part.size, part.offset, UserDataResult::IoError)) return;
        // The bytes are already in the caller's buffer at this point, so after a mismatch its
        // contents must not be used.
        if (qel::ComputeCrc32(m_destination, part.size) != part.crc) return End(UserDataResult::CrcMismatch);
        return End(UserDataResult::Ok);
    }
    default: return End(UserDataResult::IoError);
    }
}

void PCUserDataManager::EnumerateStep() {
    if (m_listReading) {
        ReadStep();
        if (m_listReading) return;   // the header read goes on
        const UserDataResult result = m_result;
        // The record passed is the manager's own and is overwritten for the next file, so a
        // callback must copy what it wants to keep. It is called for failed reads too.
        const bool more = m_callback == nullptr || m_callback(&m_listRecord, result, m_callbackData);
        if (!more) m_listIndex = m_listCount;
    }
    // Files of one byte or less hold nothing: the next one is taken at once.
    while (!m_listReading && m_listIndex < m_listCount) {
        std::string name;
        uint64_t size = 0;
        // The index moves on before the file is read, so a file that fails is not tried again.
        const bool listed = EnumeratedFile(m_listIndex++, &name, &size);
        if (!listed || size <= 1) continue;
        m_listRecord = SaveFileRequest{};
        m_listRecord.SetFileNameUtf8(name.c_str());
        StartRead(&m_listRecord);
        // Ends the loop: one file is queued here, and the next Update opens it.
        m_listReading = true;
    }
    if (!m_listReading) {
        // The listing as a whole ends with Ok even if the last file failed; each file's own result
        // went only to the callback.
        m_result = UserDataResult::Ok;
        m_record = nullptr;
        m_mode = kModeIdle;
        m_step = 0;
    }
}

std::string UserDataSaveFolder() {
    const stm::ISteamRemoteStorage* storage = stm::SteamRemoteStorage();
    return storage != nullptr ? storage->Folder() : stm::RemoteStorageFolder();
}

bool IsPlainFileName(const std::string& name) {
    // Both separators are refused because on POSIX a backslash is an ordinary character in a file
    // name and would otherwise pass.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}
