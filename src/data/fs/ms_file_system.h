// The disk file system: the only file system that touches the disk.
//
// One queue ordered by priority, a fixed pool of request records and one transfer
// buffer in two halves (priority 0 uses the second half), so an urgent read can
// interrupt a long background read without losing what that read already holds.
// Nothing blocks: each Process advances the request at the head of the queue until
// it has to wait for the disk. Reads are 2048-byte multiples at 2048-byte aligned
// positions, at most 512 KB each, one in flight at a time; consumers see the data
// in place in the transfer buffer.
#pragma once
#include <cstdint>

#include "data/fs/file_system.h"

namespace qel {

class AsyncFile;
class AsyncRead;

// An open OS file; null means not open.
using MSFileHandle = AsyncFile*;

// Where the disk file system's bytes come from. One read in flight at a time.
class MSFileSource {
public:
    virtual MSFileHandle Open(const char* name) = 0;
    virtual void Close(MSFileHandle handle) = 0;
    // Starts a read of `size` bytes at `offset` into `buffer`. True when started;
    // any failure ends the process ("Disc error while reading %s\n").
    virtual bool Read(MSFileHandle handle, uint64_t offset, uint32_t size, void* buffer,
                      const char* name) = 0;
    // 0 while the read is running; 1 when it finished, with the bytes read. A
    // failed read ends the process with the same message.
    virtual int32_t Poll(MSFileHandle handle, uint32_t* bytes, const char* name) = 0;
    // Blocks until the read in flight (if any) has finished; its data is dropped.
    virtual void WaitAndDiscard() = 0;
    // 0 when the file cannot be opened.
    virtual uint32_t GetFileSize(const char* name) = 0;
    virtual uint32_t GetFileSizeByHandle(MSFileHandle handle, const char* name) = 0;
    // The file can be opened and is not empty.
    virtual bool Exists(const char* name) = 0;
    virtual ~MSFileSource();
};

// Files under a root folder (empty: the working directory), names mapped with
// MapPath ("\" to "/", case-insensitive components).
class MSFileSourceDisk : public MSFileSource {
public:
    static constexpr int32_t kRootSize = 260;

    explicit MSFileSourceDisk(const char* root);
    ~MSFileSourceDisk() override;

    MSFileHandle Open(const char* name) override;
    void Close(MSFileHandle handle) override;
    bool Read(MSFileHandle handle, uint64_t offset, uint32_t size, void* buffer,
              const char* name) override;
    int32_t Poll(MSFileHandle handle, uint32_t* bytes, const char* name) override;
    void WaitAndDiscard() override;
    uint32_t GetFileSize(const char* name) override;
    uint32_t GetFileSizeByHandle(MSFileHandle handle, const char* name) override;
    bool Exists(const char* name) override;

    const char* GetRoot() const { return m_root; }

private:
    AsyncRead* m_read;
    char m_root[kRootSize];
};

class MSFileSystem : public FileSystem {
public:
    static constexpr uint32_t kBufferSize = 0x101000;
    static constexpr uint32_t kHalfSize = 0x80800;
    static constexpr uint32_t kMaxRead = 0x80000;
    static constexpr uint32_t kSectorSize = 2048;
    // Skips longer than this become seeks.
    static constexpr uint32_t kSeekThreshold = 0x40000;
    static constexpr int32_t kRequestCount = 512;
    static constexpr int32_t kNameSize = 256;

    class Request;
    class File;

    // Files under `root` (empty: the working directory).
    explicit MSFileSystem(const char* root);
    // Takes ownership of `source` (tests use sources of their own).
    explicit MSFileSystem(MSFileSource* source);
    ~MSFileSystem() override;
    MSFileSystem(const MSFileSystem&) = delete;
    MSFileSystem& operator=(const MSFileSystem&) = delete;

    // Takes a pool record; the read runs from `offset` to the end of the file
    // unless SetSize says otherwise. Null when the pool is exhausted (with a
    // diagnostic). The file is opened when the request starts, not here.
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    // The caller deletes the file. While suspended the file is opened at Resume; a
    // file that cannot be opened otherwise ends the process ("Failed to open %s\n").
    qel::File* OpenFile(const char* name) override;
    // False for an empty file.
    bool FileExists(const char* name) override;
    uint32_t GetFileSize(const char* name) override;
    void SetLanguageMask(uint32_t) override {}
    uint32_t GetLanguageMask() override { return 0; }
    int32_t GetStatus() override;
    // Receivers are called from here; a call made from inside a receiver returns
    // at once.
    void Process() override;
    // Ends the process ("Failed to open %s\n") when the request it waits for
    // cannot open its file; returns at once while suspended or when called from
    // inside a receiver (nothing could move on).
    void Synchronize() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override { return m_suspendCount > 0; }
    void* LockRequestBuffer(FileRequest* request, uint32_t* size) override;
    void UnlockRequestBuffer(FileRequest* request) override;

    // Records taken from the pool and not yet returned.
    int32_t GetRequestsInUse() const;
    MSFileSource* GetSource() const { return m_source; }

private:
    friend class Request;
    friend class File;
    struct Transfer {
        uint32_t pending = 0;    // bytes read, not yet consumed
        uint32_t start = 0;      // where the pending bytes begin in the half
        uint64_t diskPos = 0;    // position of the next read
        int32_t state = 0;       // request machine state (saved copy only)
    };

    Request* TakeRecord(FileReceiver* receiver, const char* name, uint32_t offset);
    void Enqueue(Request* request);
    void Unlink(Request* request);
    void Deliver(Request* request, uint8_t* half, bool compacting);
    // One step of the head request; false when Process has to stop.
    bool Step();
    bool StepStart(Request* r);
    bool StepIssue(Request* r, uint8_t* half);
    bool StepPoll(Request* r, uint8_t* half);
    bool StepDeliver(Request* r, uint8_t* half);
    void Finish(Request* r);
    void Interrupt(Request* r);
    void CancelIdle(Request* r);
    void DetachFile(File* file);
    uint8_t* HalfFor(const Request* r);

    MSFileSource* m_source;
    uint8_t* m_buffer;
    Transfer m_transfer;
    Transfer m_saved;
    bool m_bufferLent = false;
    Request* m_requests;
    Request* m_queue = nullptr;
    Request* m_free = nullptr;
    int32_t m_queued = 0;
    File* m_openFiles = nullptr;
    int32_t m_suspendCount = 0;
    bool m_processing = false;
};

class MSFileSystem::Request : public FileRequest {
public:
    void AddRef() override;
    void Release() override;
    void SetExtra(uint32_t) override {}
    void SetSize(uint32_t size) override;
    int32_t GetState() override { return m_status; }
    void Submit(int32_t priority) override;
    void Cancel() override;
    float GetProgress() override { return 0.0f; }

    uint32_t GetSize() const { return m_size; }
    uint64_t GetBytesDelivered() const { return m_delivered; }
    int32_t GetPriority() const { return m_priority; }

private:
    friend class MSFileSystem;
    MSFileSystem* m_fileSystem = nullptr;
    bool m_inUse = false;
    MSFileHandle m_handle = nullptr;
    uint32_t m_skip = 0;  // bytes still to skip before data is offered again
    char m_name[kNameSize] = {};
    int32_t m_priority = kFilePriorityNormal;
    bool m_ownsHandle = false;
    bool m_cancel = false;
    bool m_wholeFile = false;  // size follows the file (SetSize(0))
    MSFileSystem::File* m_file = nullptr;
    FileReceiver* m_receiver = nullptr;
    int32_t m_status = kFileRequestIdle;
    int32_t m_refCount = 0;
    uint64_t m_read = 0;       // bytes read from disk (and seeked over)
    uint64_t m_delivered = 0;  // bytes consumed or skipped
    int32_t m_state = 0;       // request machine state
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
    Request* m_next = nullptr;
};

class MSFileSystem::File : public qel::File {
public:
    // The file's handle is used; `name` is ignored.
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    uint32_t GetSize() override;
    // Unlinks and closes. Queued requests made through the file go on with a
    // handle of their own.
    ~File() override;

    const char* GetName() const { return m_name; }

private:
    friend class MSFileSystem;
    explicit File(MSFileSystem* fileSystem) : m_fileSystem(fileSystem) {}

    MSFileSystem* m_fileSystem;
    MSFileHandle m_handle = nullptr;
    char m_name[kNameSize] = {};
    FileRequest* m_lastRequest = nullptr;
    File* m_prev = nullptr;
    File* m_next = nullptr;
};

// The disk file system the shell creates at start-up; null before that.
MSFileSystem* GetDiskFileSystem();
void SetDiskFileSystem(MSFileSystem* diskFileSystem);

}  // namespace qel
