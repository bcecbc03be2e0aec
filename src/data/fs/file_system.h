// The asynchronous file interface every byte of game data is read through.
//
// A caller asks a file system for a read of a named file from a start offset and
// hands it a receiver. The read becomes a request that is submitted with a
// priority, advanced by the file system's Process (pumped once per main-loop pass,
// or by waiting code itself) and pushed to the receiver piece by piece. The count
// a receiver returns from ReceiveData is the flow control of the whole data layer.
//
// Everything here runs on the main thread and takes no lock.
#pragma once
#include <cstdint>

#include "core/debug/debug_channel.h"

namespace qel {

class FileRequest;

// Submit priorities: lower is more urgent. Priority 0 interrupts a running read of
// any other priority.
constexpr int32_t kFilePriorityUrgent = 0;
constexpr int32_t kFilePriorityNormal = 2;
constexpr int32_t kFilePriorityBackground = 4;

// Status values of FileRequest::GetState.
constexpr int32_t kFileRequestIdle = 0;       // made, not yet submitted
constexpr int32_t kFileRequestQueued = 1;     // submitted, waiting its turn
constexpr int32_t kFileRequestReading = 2;    // started: ReceiveStarted was called
constexpr int32_t kFileRequestDone = 3;       // ReceiveCompleted was called
constexpr int32_t kFileRequestCancelled = 4;  // set at once by Cancel; the receiver
                                              // hears of it at the next Process

// All bits set: every language.
constexpr uint32_t kAllLanguagesMask = 0xFFFFFFFFu;

// The consumer side of a read. ReceiveStarted comes once, before any data;
// ReceiveData any number of times; then exactly one of ReceiveCompleted or
// ReceiveCancelled. A receiver that nobody else owns deletes itself in those two.
class FileReceiver {
public:
    virtual ~FileReceiver();

    // `offset` is the position of data[0] counted from the start of the read.
    // Return how many bytes were taken:
    //  - == size: all of them;
    //  - <  size: the rest is offered again, at the front of the next offer;
    //  - >  size: the excess is a count of following bytes to skip unseen.
    // The data is only valid during the call.
    virtual uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) = 0;
    // `totalSize` is the number of bytes the read will deliver.
    virtual void ReceiveStarted(FileRequest* request, uint32_t totalSize);
    virtual void ReceiveCancelled(FileRequest* request);
    virtual void ReceiveCompleted(FileRequest* request);
};

// One read. Reference counted: the maker holds one reference and the file system
// one until the request ends; a holder must Release what it holds.
class FileRequest {
public:
    virtual void AddRef() = 0;
    // At zero references the request goes back to its file system's pool: do not
    // touch it after the last Release.
    virtual void Release() = 0;
    // A word the file system below may use; the disk file system ignores it.
    virtual void SetExtra(uint32_t extra) = 0;
    // Bytes to read from the start offset; 0 means up to the end of the file. Set
    // before Submit.
    virtual void SetSize(uint32_t size) = 0;
    // One of the kFileRequest... status values.
    virtual int32_t GetState() = 0;
    // Queues the request (status 1). Lower priorities are more urgent.
    virtual void Submit(int32_t priority) = 0;
    // Status becomes 4 at once; the file system finishes the request (and calls
    // ReceiveCancelled) at its next Process, once a read in flight has landed. A
    // request that was never submitted ends at once: cancel one you will not
    // submit, or its record is never given back. No effect on an ended request.
    virtual void Cancel() = 0;
    // 0.0 for disk requests.
    virtual float GetProgress() = 0;
    virtual ~FileRequest();
};

// An open file: reads through it reuse its handle.
class File {
public:
    // `name` is ignored: the file's own name and handle are used. The size of the
    // read runs to the end of the file unless the caller sets it.
    virtual FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) = 0;
    virtual uint32_t GetSize() = 0;
    virtual ~File();
};

class FileSystem {
public:
    // A new request (status 0, not yet submitted; the caller holds one reference),
    // or null when the file cannot be read.
    virtual FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) = 0;
    // An open file the caller deletes, or null.
    virtual File* OpenFile(const char* name) = 0;
    virtual bool FileExists(const char* name) = 0;
    // 0 when absent.
    virtual uint32_t GetFileSize(const char* name) = 0;
    virtual void SetLanguageMask(uint32_t mask) = 0;
    virtual uint32_t GetLanguageMask() = 0;
    // 1 while any request is queued or running, else 0.
    virtual int32_t GetStatus() = 0;
    // Advances the queued requests as far as possible without blocking. Receivers
    // are called from here.
    virtual void Process() = 0;
    // Blocks, processing, until GetStatus is no longer 1.
    virtual void Synchronize() = 0;
    // Stops all disk access; nests.
    virtual void Suspend() = 0;
    // Undoes one Suspend; false when the files could not be reopened (the file
    // system then stays suspended).
    virtual bool Resume() = 0;
    virtual bool IsSuspended() = 0;
    // The bytes of `request` that are read but not yet consumed, valid until
    // UnlockRequestBuffer; null with *size 0 when there are none to lend.
    virtual void* LockRequestBuffer(FileRequest* request, uint32_t* size) = 0;
    virtual void UnlockRequestBuffer(FileRequest* request) = 0;
    virtual ~FileSystem();
};

}  // namespace qel
