// The user-data container engine: writes a file record, reads a file's
// header and part table, reads one part, and lists the stored files, one
// step per Update so the game thread never waits. Its file operations are
// virtual: this class keeps the files in local folders (written to a
// temporary name and renamed into place, so a failed write never leaves half
// a save behind); SteamUserDataManager (steam_user_data_manager.h) keeps them
// in the online layer's remote storage, which is where the game keeps them.
// Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/userdata/user_data_file.h"

class PCUserDataManager {
public:
    static constexpr int32_t kModeWrite = 0;
    static constexpr int32_t kModeRead = 1;
    static constexpr int32_t kModeEnumerate = 2;
    static constexpr int32_t kModeIdle = 3;

    PCUserDataManager() = default;
    PCUserDataManager(const PCUserDataManager&) = delete;
    PCUserDataManager& operator=(const PCUserDataManager&) = delete;
    virtual ~PCUserDataManager();

    // Lays the record out (SaveFileRequest::ComputeLayout) and starts writing
    // it to its file name.
    void BeginWrite(SaveFileRequest* record);
    // Starts reading the header and part table into the record; its complete
    // flag is set once every check passed.
    void BeginFileOperation(SaveFileRequest* record);
    // Starts reading part `index` of a record read before into destination
    // (capacity bytes); its CRC is checked.
    void BeginReadEntry(SaveFileRequest* record, uint32_t index, uint8_t* destination, uint32_t capacity);
    // Lists the stored files: each file of more than one byte has its name put
    // into a record of the manager's and its header and table read; then the
    // callback gets the record and that read's result. Answering false ends
    // the listing. This class lists the regular files of `folder` whose names
    // match `pattern` ("*.ext", compared without regard to case), in name
    // order; a missing folder gives Missing.
    using EnumerateCallback = bool (*)(SaveFileRequest* record, UserDataResult result, void* data);
    virtual UserDataResult Enumerate(const std::string& folder, const char* pattern, EnumerateCallback callback,
                                     void* data);

    // One step of the current operation; returns the mode (kModeIdle: done).
    int32_t Update();
    int32_t Mode() const { return m_mode; }
    UserDataResult Result() const { return m_result; }

protected:
    enum class ReadOutcome { kDone, kPending, kShort, kFailed };

    // Opens the record's file for writing or for reading (Ok, Missing, IoError).
    virtual UserDataResult Open(SaveFileRequest* record, bool forWriting);
    virtual bool Write(const void* data, size_t size);
    // Reads size bytes at offset: kPending asks the caller to come back after
    // Poll, kShort means the file has no such bytes, kFailed a transfer error.
    virtual ReadOutcome Read(void* destination, size_t size, uint64_t offset);
    // The size of the file being read, once a read of it was done.
    virtual uint64_t FileSize() const { return m_fileSize; }
    // True while a thread of the manager's works on its buffers.
    virtual bool Poll() { return false; }
    // The last write step: Ok, Pending (come back after Poll) or a failure.
    virtual UserDataResult CommitWrite();
    // Closes the file, drops what it kept of it and discards an unfinished
    // write.
    virtual void Close();
    // The listing's file `index`: the name to put into the record and its size.
    virtual bool EnumeratedFile(size_t index, std::string* recordName, uint64_t* size);

    // Ends whatever operation runs (its file closed, the manager idle).
    void Reset();
    // Starts a listing of `count` files (none: the manager stays idle).
    void StartEnumeration(size_t count, EnumerateCallback callback, void* data);
    const std::string& Path() const { return m_path; }

private:
    void End(UserDataResult result);
    void StartRead(SaveFileRequest* record);
    void WriteStep();
    void ReadStep();
    void EnumerateStep();

    int32_t m_mode = kModeIdle;
    int32_t m_step = 0;
    UserDataResult m_result = UserDataResult::Ok;
    SaveFileRequest* m_record = nullptr;
    std::string m_path;
    uint32_t m_entry = 0;
    uint8_t* m_destination = nullptr;
    uint32_t m_capacity = 0;
    bool m_readEntry = false;
    uint32_t m_headerAt = 0;
    // Listing.
    size_t m_listCount = 0;
    size_t m_listIndex = 0;
    bool m_listReading = false;
    SaveFileRequest m_listRecord;
    EnumerateCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    // Local files.
    std::FILE* m_file = nullptr;
    std::string m_tempPath;
    uint64_t m_fileSize = 0;
    std::vector<std::string> m_found;
};

// The game's one worker: a SteamUserDataManager over the remote storage of
// the online layer's current user.
PCUserDataManager& GetUserDataManager();

// The save folder: the folder the current user's remote storage keeps its
// files in; without one $VEMRA_SAVE_DIR, else $XDG_DATA_HOME/vemra/saves,
// else $HOME/.local/share/vemra/saves (a relative "vemra-saves" when none is
// set). Ends with '/'.
std::string UserDataSaveFolder();
// True for a plain file name: not empty, no path separator, not "." or "..".
bool IsPlainFileName(const std::string& name);
