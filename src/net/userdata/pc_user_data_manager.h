// The user-data worker over local files: writes a file record, reads a file's
// header and part table, reads one part, and lists the files of a folder, one
// step per Update so the game thread never waits on the disk. Files are
// written to a temporary name and renamed into place, so a failed write never
// leaves half a save behind. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/userdata/user_data_file.h"

struct UserDataFoundFile {
    std::string name;       // plain file name inside the folder
    std::string path;
    int64_t writeTime = 0;  // seconds since the epoch
    bool timeValid = false;
};

class PCUserDataManager {
public:
    static constexpr int32_t kModeWrite = 0;
    static constexpr int32_t kModeRead = 1;
    static constexpr int32_t kModeEnumerate = 2;
    static constexpr int32_t kModeIdle = 3;

    ~PCUserDataManager();

    // Lays the record out (SaveFileRequest::ComputeLayout) and starts writing
    // it to its file name.
    void BeginWrite(SaveFileRequest* record);
    // Starts reading the header and part table into the record; its complete
    // flag is set once every check passed.
    void BeginFileOperation(SaveFileRequest* record);
    // Starts reading part `index` of a record read before into destination
    // (capacity bytes); its CRC is checked.
    void BeginReadEntry(SaveFileRequest* record, uint32_t index, uint8_t* destination, uint32_t capacity);
    // Lists the regular files of folder whose names match pattern ("*.ext",
    // compared without regard to case), one callback per step.
    using EnumerateCallback = void (*)(const UserDataFoundFile& file, void* data);
    UserDataResult Enumerate(const std::string& folder, const char* pattern, EnumerateCallback callback, void* data);

    // One step of the current operation; returns the mode (kModeIdle: done).
    int32_t Update();
    int32_t Mode() const { return m_mode; }
    UserDataResult Result() const { return m_result; }

private:
    void Fail(UserDataResult result);
    void Close();
    void WriteStep();
    void ReadStep();
    void EnumerateStep();
    bool WriteBytes(const void* data, size_t size);
    bool ReadAt(uint64_t offset, void* out, size_t size);

    int32_t m_mode = kModeIdle;
    int32_t m_step = 0;
    UserDataResult m_result = UserDataResult::Ok;
    SaveFileRequest* m_record = nullptr;
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_tempPath;
    uint64_t m_fileSize = 0;
    uint32_t m_entry = 0;
    uint8_t* m_destination = nullptr;
    uint32_t m_capacity = 0;
    bool m_readEntry = false;
    uint32_t m_headerAt = 0;
    std::vector<UserDataFoundFile> m_found;
    size_t m_foundIndex = 0;
    EnumerateCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
};

PCUserDataManager& GetUserDataManager();

// The save folder: $VEMRA_SAVE_DIR, else $XDG_DATA_HOME/vemra/saves, else
// $HOME/.local/share/vemra/saves (a relative "vemra-saves" when none is set).
// Ends with '/'.
std::string UserDataSaveFolder();
// True for a plain file name: not empty, no path separator, not "." or "..".
bool IsPlainFileName(const std::string& name);
