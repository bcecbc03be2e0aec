// The decompressing file system: wraps the multi file system so that a file
// stored as a compressed container (container_format.h) is read as if it were
// stored plainly. Every read from offset 0 is watched; when its first bytes are
// the container magic, the raw bytes are consumed here, blocks are unpacked on
// job threads into an output window, and the output is offered to the caller's
// receiver. Other reads pass through untouched.
//
// Main thread only, like every file system. Jobs read the compressed bytes where
// the file system below holds them: that file system is not pumped while a batch
// of jobs runs, and input is reported consumed only after its output was offered.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/jobs/job_harness.h"
#include "data/fs/file_system.h"
#include "data/res/container_format.h"

namespace qel {

class JobChain;

class ResolveDecompressor : public FileSystem {
public:
    class Receiver;

    // A batch holds at most this many copy and inflate jobs.
    static constexpr uint32_t kMaxBatchJobs = 254;
    // Stored blocks are copied at once on the main thread when fewer bytes than
    // this remain in the held input; otherwise a copy job is queued.
    static constexpr uint32_t kInlineCopyLimit = 2048;

    // Called for a damaged container. The default ends the process with
    // "VOKT file corrupt"; tests and fuzzing install one that returns, and the
    // read is then cancelled (the client hears ReceiveCancelled) with nothing of
    // the damaged output passed on.
    using CorruptHandler = void (*)(const char* fileName, const char* reason);
    static void SetCorruptHandler(CorruptHandler handler);

    // Not owned.
    explicit ResolveDecompressor(FileSystem* wrapped);
    // Waits for jobs still running.
    ~ResolveDecompressor() override;
    ResolveDecompressor(const ResolveDecompressor&) = delete;
    ResolveDecompressor& operator=(const ResolveDecompressor&) = delete;

    // Reads from offset 0 are watched for the container magic; others go to the
    // wrapped file system with the caller's receiver. A container's client hears
    // ReceiveStarted with the unpacked size once the block table is read.
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    File* OpenFile(const char* name) override { return m_wrapped->OpenFile(name); }
    bool FileExists(const char* name) override { return m_wrapped->FileExists(name); }
    // The stored size: a container's compressed size.
    uint32_t GetFileSize(const char* name) override { return m_wrapped->GetFileSize(name); }
    void SetLanguageMask(uint32_t mask) override { m_wrapped->SetLanguageMask(mask); }
    uint32_t GetLanguageMask() override { return m_wrapped->GetLanguageMask(); }
    int32_t GetStatus() override;
    // Delivers finished output, pumps the wrapped file system (unless jobs run)
    // and queues the next batch of blocks.
    void Process() override;
    void Synchronize() override;
    void Suspend() override { m_wrapped->Suspend(); }
    bool Resume() override { return m_wrapped->Resume(); }
    bool IsSuspended() override { return m_wrapped->IsSuspended(); }
    void* LockRequestBuffer(FileRequest* request, uint32_t* size) override {
        return m_wrapped->LockRequestBuffer(request, size);
    }
    void UnlockRequestBuffer(FileRequest* request) override { m_wrapped->UnlockRequestBuffer(request); }

    FileSystem* GetWrapped() const { return m_wrapped; }
    // Container reads in progress.
    int32_t GetActiveCount() const;
    // Blocks unpacked (by job or inline) and blocks passed over unread, since
    // construction; diagnostics and tests.
    uint64_t GetBlocksDecoded() const { return m_blocksDecoded; }
    uint64_t GetBlocksSkipped() const { return m_blocksSkipped; }
    uint64_t GetBatchJobsQueued() const { return m_jobsQueued; }
    uint32_t GetLargestBatch() const { return m_largestBatch; }

private:
    friend class Receiver;
    void Attach(Receiver* receiver);
    void Detach(Receiver* receiver);
    void Corrupt(Receiver* receiver, const char* reason);
    void Deliver(Receiver* r);
    void Parse(Receiver* r);
    bool HandleBlock(Receiver* r, const uint8_t* data, uint32_t available, uint32_t* taken);
    void SkipWholeBlocks(Receiver* r, uint64_t excess);
    void QueueJob(Receiver* r, const JobRecord& record);

    FileSystem* m_wrapped;
    Receiver* m_active = nullptr;  // container reads, newest first
    uint64_t m_blocksDecoded = 0;
    uint64_t m_blocksSkipped = 0;
    uint64_t m_jobsQueued = 0;
    uint32_t m_largestBatch = 0;
};

}  // namespace qel

// Inflates one zlib block: source (buffer 0, packed length rounded up to 16),
// destination (integer 0), room (integer 1: unpacked size rounded up to 16),
// packed length (integer 2), unpacked size (integer 3), and the address of a
// failure word (integer 4) that is set to 1 when the block does not inflate to
// its size.
class JobHarness_JobInflate final : public qel::JobHarness {
public:
    static constexpr uint32_t kSizeWord = 46080;

    static void Entry(JobRecord* record);
    static void BuildRecord(JobRecord& record, void* destination, uint32_t room, const void* source,
                            uint32_t packed, uint32_t unpacked, std::atomic<uint32_t>* failed);

    void Execute() override;
};
