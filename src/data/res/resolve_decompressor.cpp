/*
 * Unpacks block containers while they are read, standing between a caller's receiver and the
 * wrapped file system. RequestRead puts a Receiver in front of the client, and Attach turns it
 * into a decoder when the first bytes are a container's. Each Process call then runs one cycle:
 * retire the finished batch, Deliver its output, pump the wrapped file system so that it learns
 * how much input was consumed, Parse the input now held and queue the next batch. Jobs read that
 * input in place, so while a batch runs Process returns without doing any of this.
 */
#include "data/res/resolve_decompressor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/jobs/job_chain.h"
#include "core/memory/allocator.h"

namespace qel {
namespace {

void DefaultCorruptHandler(const char*, const char*) { FatalError("VOKT file corrupt"); }

ResolveDecompressor::CorruptHandler s_corruptHandler = &DefaultCorruptHandler;

// The output window shared by every decompressor; a second container read that
// overlaps the first gets a window of its own.
uint8_t* s_window = nullptr;
int32_t s_decompressorCount = 0;
bool s_windowBusy = false;

// Writes all-ones into the two completion words named by integer argument 0.
void SignalEntry(JobRecord* record) {
    auto* words = reinterpret_cast<std::atomic<uint32_t>*>(static_cast<uintptr_t>(record->m_ints[0]));
    // The release stores pair with the acquire loads in Busy, so once both words read non-zero the
    // main thread also sees the output the batch wrote.
    words[0].store(0xFFFFFFFFu, std::memory_order_release);
    words[1].store(0xFFFFFFFFu, std::memory_order_release);
}

// The numeric order matters: ReceiveCompleted takes a phase up to kPhaseTable to mean that the
// block table is still incomplete. Header, table and padding are passed once, then align and
// blocks alternate.
constexpr int32_t kPhaseHeader = 0;
constexpr int32_t kPhaseTable = 1;
constexpr int32_t kPhasePadding = 2;
constexpr int32_t kPhaseAlign = 3;
constexpr int32_t kPhaseBlocks = 4;

}  // namespace

// Watches one read from offset 0; once it sees the magic it holds the decoding
// state of that container.
class ResolveDecompressor::Receiver final : public FileReceiver {
public:
    Receiver(ResolveDecompressor* owner, FileReceiver* client, const char* name) : m_owner(owner), m_client(client) {
        std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
    }
    ~Receiver() override = default;

    // While decoding, an offer is answered with a count worked out earlier: m_report holds what
    // Deliver released since the last offer, and the bytes themselves are left for Parse to read
    // under the buffer lock. The first offer therefore returns 0. With 4096 bytes offered and 1000
    // in m_report, 1000 are returned and m_available becomes 3096.
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        if (m_passThrough) {
            if (offset == 0 && IsContainer(data, size)) {
                m_passThrough = false;
                m_owner->Attach(this);
            } else {
                ForwardStarted(m_totalSize);
                return m_client->ReceiveData(data, size, offset);
            }
        }
        if (m_corrupt) return size;
        const uint32_t consumed = m_report;
        m_report = 0;
        // After SkipWholeBlocks the count can exceed the offer; nothing is then left to parse.
        m_available = size > consumed ? size - consumed : 0;
        return consumed;
    }
    void ReceiveStarted(FileRequest* request, uint32_t totalSize) override {
        m_request = request;
        m_totalSize = totalSize;
        m_readStarted = true;
    }
    void ReceiveCancelled(FileRequest* request) override {
        Finish();
        if (m_readStarted) ForwardStarted(m_totalSize);
        // Copied because delete this destroys the member, and the client is told last, when the
        // window and jobs are already given up.
        FileReceiver* client = m_client;
        delete this;
        client->ReceiveCancelled(request);
    }
    void ReceiveCompleted(FileRequest* request) override {
        // The file ended before every block was unpacked and handed over: the
        // client must not take what it got for the whole file.
        if (m_decoding && !m_corrupt && (m_phase <= kPhaseTable || m_block < m_blockCount || m_fill > m_deliverStart))
            ReportCorrupt("the file ends before its blocks do");
        const bool complete = !m_corrupt;
        Finish();
        ForwardStarted(m_totalSize);
        FileReceiver* client = m_client;
        delete this;
        if (complete)
            client->ReceiveCompleted(request);
        else
            client->ReceiveCancelled(request);
    }

    void ReportCorrupt(const char* reason) {
        QEL_DPRINTF(g_dcResource, "[ResolveDecompressor] %s: VOKT file corrupt (%s)\n", m_name, reason);
        s_corruptHandler(m_name, reason);
        m_corrupt = true;
    }
    void ForwardStarted(uint32_t totalSize) {
        if (m_clientStarted) return;
        m_clientStarted = true;
        m_client->ReceiveStarted(m_request, totalSize);
    }
    void Finish() {
        if (m_decoding) m_owner->Detach(this);
    }
    bool Busy() const {
        return m_chain && (m_done[0].load(std::memory_order_acquire) == 0 ||
                           m_done[1].load(std::memory_order_acquire) == 0);
    }
    ContainerBlock Block(uint32_t index) const { return ContainerTableEntry(m_table.data(), index); }

    ResolveDecompressor* m_owner;
    FileReceiver* m_client;
    FileRequest* m_request = nullptr;
    char m_name[256] = {};
    uint32_t m_totalSize = 0;
    uint32_t m_available = 0;  // held bytes not yet reported consumed
    uint32_t m_report = 0;     // consumption to return on the next offer
    bool m_passThrough = true;
    bool m_readStarted = false;
    bool m_clientStarted = false;
    bool m_decoding = false;
    bool m_cancelled = false;
    bool m_corrupt = false;

    int32_t m_phase = kPhaseHeader;
    std::vector<uint8_t> m_table;
    uint32_t m_blockCount = 0;
    uint32_t m_block = 0;
    uint32_t m_partDone = 0;      // table bytes copied
    uint64_t m_inputPos = 0;      // container bytes parsed
    uint32_t m_unreported = 0;    // parsed bytes not yet reported
    uint64_t m_outputOffset = 0;  // output delivered or skipped
    uint32_t m_paddingLeft = 0;
    // One more than the jobs queued in the current batch, so 1 means none.
    uint32_t m_jobCount = 1;

    JobChain* m_chain = nullptr;
    std::atomic<uint32_t> m_done[2] = {0, 0};
    std::atomic<uint32_t> m_failed{0};

    uint8_t* m_window = nullptr;
    bool m_ownsWindow = false;
    // Window bytes from m_deliverStart up to m_fill wait for the client. After a skip
    // m_deliverStart can lie beyond m_fill, which means there is nothing to offer yet.
    uint32_t m_fill = 0;
    uint32_t m_deliverStart = 0;

    Receiver* m_next = nullptr;
};

void ResolveDecompressor::SetCorruptHandler(CorruptHandler handler) {
    s_corruptHandler = handler ? handler : &DefaultCorruptHandler;
}

ResolveDecompressor::ResolveDecompressor(FileSystem* wrapped) : m_wrapped(wrapped) {
    if (s_decompressorCount++ == 0) {
        s_window = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(kContainerWindowSize, kMemTagMisc));
        std::memset(s_window, 0xD0, kContainerWindowSize);
    }
}

ResolveDecompressor::~ResolveDecompressor() {
    // The receivers are not deleted here, as the wrapped file system still has them. Detach
    // destroys their job chains, gives up their windows and clears m_decoding, so a later Finish
    // does not reach for this object.
    while (m_active) {
        Receiver* r = m_active;
        Detach(r);
        r->m_decoding = false;
    }
    if (--s_decompressorCount == 0) {
        GetDefaultAllocator()->Free(s_window);
        s_window = nullptr;
        s_windowBusy = false;
    }
}

FileRequest* ResolveDecompressor::RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) {
    if (offset != 0) return m_wrapped->RequestRead(receiver, name, offset);
    auto* detector = new Receiver(this, receiver, name);
    FileRequest* request = m_wrapped->RequestRead(detector, name, 0);
    if (!request) {
        delete detector;
        return nullptr;
    }
    detector->m_request = request;
    return request;
}

int32_t ResolveDecompressor::GetStatus() { return m_wrapped->GetStatus(); }

int32_t ResolveDecompressor::GetActiveCount() const {
    int32_t n = 0;
    for (Receiver* r = m_active; r; r = r->m_next) ++n;
    return n;
}

void ResolveDecompressor::Attach(Receiver* r) {
    r->m_decoding = true;
    r->m_phase = kPhaseHeader;
    if (!s_windowBusy && s_window) {
        s_windowBusy = true;
        r->m_window = s_window;
    } else {
        r->m_window = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(kContainerWindowSize, kMemTagMisc));
        r->m_ownsWindow = true;
    }
    r->m_next = m_active;
    m_active = r;
}

void ResolveDecompressor::Detach(Receiver* r) {
    for (Receiver** link = &m_active; *link; link = &(*link)->m_next) {
        if (*link != r) continue;
        *link = r->m_next;
        break;
    }
    // The chain goes first: its jobs write into the window that is given up next.
    if (r->m_chain) {
        r->m_chain->Destroy();
        delete r->m_chain;
        r->m_chain = nullptr;
    }
    if (r->m_ownsWindow)
        GetDefaultAllocator()->Free(r->m_window);
    else if (r->m_window)
        s_windowBusy = false;
    // With the pointer cleared, a second Detach cannot mark the shared window unused while another
    // read has it.
    r->m_window = nullptr;
    r->m_ownsWindow = false;
    r->m_decoding = false;
}

void ResolveDecompressor::Corrupt(Receiver* r, const char* reason) {
    r->ReportCorrupt(reason);
    // The handler returned: drop the read, pass nothing more on.
    r->m_fill = r->m_deliverStart = 0;
    if (r->m_request) r->m_request->Cancel();
}

void ResolveDecompressor::Process() {
    // A batch still running reads input where the file system below holds it:
    // nothing may move that input until the batch has signalled.
    for (Receiver* r = m_active; r; r = r->m_next)
        if (r->Busy()) return;
    std::vector<Receiver*> active;
    for (Receiver* r = m_active; r; r = r->m_next) active.push_back(r);
    for (Receiver* r : active) {
        if (r->m_chain) {
            r->m_chain->Destroy();
            delete r->m_chain;
            r->m_chain = nullptr;
            // Tested before Deliver runs, so the output of a failed batch is not offered.
            if (r->m_failed.exchange(0) != 0) Corrupt(r, "a zlib block does not inflate to its size");
        }
        if (!r->m_cancelled && r->m_request && r->m_request->GetState() == kFileRequestCancelled) r->m_cancelled = true;
        if (!r->m_cancelled && !r->m_corrupt) Deliver(r);
    }
    // Parse relies on this call: ReceiveData runs inside it, taking m_report and setting
    // m_available. It can also end reads and attach new ones, so the loop below walks the list
    // afresh.
    m_wrapped->Process();
    for (Receiver* r = m_active; r; r = r->m_next) {
        if (r->m_cancelled || r->m_corrupt) continue;
        Parse(r);
        // Parse can return early and leave an old count behind, so the chain is tested as well.
        if (r->m_jobCount > 1 && r->m_chain) {
            m_largestBatch = std::max(m_largestBatch, r->m_jobCount - 1);
            // The barrier holds the signal job back until the copy and inflate jobs before it are
            // done; without it m_done could be set while output is still being written.
            r->m_chain->AddBarrier();
            JobRecord signal;
            signal.Clear();
            signal.AddInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(r->m_done)));
            signal.SetFunction(JobFunction(&SignalEntry, 0));
            r->m_chain->AddJob(signal);
        }
    }
}

void ResolveDecompressor::Synchronize() {
    while (GetStatus() == 1) {
        Process();
        std::this_thread::yield();
    }
}

// Offers the waiting output once and turns parsed input into reportable input according to the
// answer. If the client takes nothing, neither moves and the same bytes are offered again on a
// later cycle. If it takes more than was offered it wants to skip ahead, and whole blocks can be
// passed over without being unpacked.
void ResolveDecompressor::Deliver(Receiver* r) {
    auto reportInput = [r] {
        r->m_report += r->m_unreported;
        r->m_unreported = 0;
    };
    // Once the file's last byte is reported the read completes, so it waits
    // until every block was handled and its output taken; blocks with no bytes
    // at the end of the file would otherwise never be looked at.
    auto reportInputUnlessLast = [r, &reportInput](uint32_t rest) {
        // In a file of 1000 bytes with m_inputPos at 1000, the report waits while rest is not 0 or
        // a block is unhandled; with m_inputPos at 900 it goes out at once.
        if (r->m_inputPos < r->m_totalSize || (rest == 0 && r->m_block >= r->m_blockCount)) reportInput();
    };
    if (r->m_fill <= r->m_deliverStart) {
        reportInputUnlessLast(0);
        return;
    }
    const uint32_t offered = r->m_fill - r->m_deliverStart;
    const uint32_t taken = r->m_client->ReceiveData(r->m_window + r->m_deliverStart, offered,
                                                    static_cast<uint32_t>(r->m_outputOffset));
    if (taken == 0) return;
    r->m_outputOffset += taken;
    if (taken > offered) {
        reportInput();
        SkipWholeBlocks(r, static_cast<uint64_t>(taken) - offered);
        return;
    }
    const uint32_t rest = offered - taken;
    reportInputUnlessLast(rest);
    // Chosen so that start + rest is a multiple of 16, which keeps m_fill, the next block's
    // destination, aligned. For rest = 20 start is 12 and the new m_fill is 32; for rest = 0 both
    // are 0.
    const uint32_t start = (0u - rest) & 15u;
    if (rest) std::memmove(r->m_window + start, r->m_window + r->m_deliverStart + taken, rest);
    r->m_deliverStart = start;
    r->m_fill = start + rest;
}

// Passes over the blocks whose whole output lies inside the excess. With three blocks of 4096
// output bytes left and an excess of 10000, two are passed over and the remaining 1808 become
// m_deliverStart, so the third is unpacked at the window's start and offered from byte 1808 on.
void ResolveDecompressor::SkipWholeBlocks(Receiver* r, uint64_t excess) {
    while (r->m_block < r->m_blockCount) {
        const ContainerBlock block = r->Block(r->m_block);
        const uint64_t output = ContainerBlockOutputSize(block, r->m_block, r->m_blockCount);
        if (excess < output) break;
        const uint64_t aligned = RoundUp16(r->m_inputPos);
        const uint64_t input = aligned - r->m_inputPos + block.packedSize;
        r->m_inputPos += input;
        r->m_report += static_cast<uint32_t>(input);
        excess -= output;
        ++r->m_block;
        ++m_blocksSkipped;
    }
    r->m_phase = kPhaseAlign;
    r->m_fill = 0;
    r->m_deliverStart = static_cast<uint32_t>(std::min<uint64_t>(excess, kContainerWindowSize));
}

// Creates the chain with the first job of a batch, so a cycle that queues none leaves m_chain null
// and Busy false. The completion words are cleared before the job is added.
void ResolveDecompressor::QueueJob(Receiver* r, const JobRecord& record) {
    if (!r->m_chain) {
        r->m_chain = new JobChain();
        r->m_done[0].store(0, std::memory_order_relaxed);
        r->m_done[1].store(0, std::memory_order_relaxed);
    }
    ++r->m_jobCount;
    ++m_jobsQueued;
    r->m_chain->AddJob(record);
}

// Handles one block, or returns false with nothing changed so that Parse stops and the same block
// is tried again on a later cycle. It has to wait when the packed bytes are not all held, the
// window has no room for the output, or the batch is full.
bool ResolveDecompressor::HandleBlock(Receiver* r, const uint8_t* data, uint32_t available, uint32_t* taken) {
    if (r->m_block >= r->m_blockCount) {
        *taken = available;  // trailing bytes: no effect
        return true;
    }
    const ContainerBlock block = r->Block(r->m_block);
    const bool last = r->m_block + 1 == r->m_blockCount;
    // An inflate job's record names the packed size rounded up to 16, so a block's padding must be
    // held too; the last block is taken without it.
    const uint64_t need = last ? block.packedSize : RoundUp16(block.packedSize);
    if (available < need) return false;
    if (block.HasOutput()) {
        const uint32_t unpacked = block.UnpackedSize();
        const uint32_t room = static_cast<uint32_t>(RoundUp16(unpacked));
        if (room > kContainerWindowSize - r->m_fill) return false;
        // The count starts at 1, so this stops the batch once kMaxBatchJobs jobs are queued.
        if (r->m_jobCount > kMaxBatchJobs) return false;
        uint8_t* destination = r->m_window + r->m_fill;
        if (block.IsStored()) {
            // In a block that is not the last, the tail up to the next multiple of 16 is offered
            // to the client as output, so it must be zeroed; the inflate job does the same for its
            // blocks.
            std::memset(destination + unpacked, 0, room - unpacked);
            if (available < kInlineCopyLimit) {
                std::memcpy(destination, data, unpacked);
            } else {
                JobRecord record;
                JobHarness_JobMemCopy::BuildRecord(record, destination, data, unpacked);
                QueueJob(r, record);
            }
        } else {
            JobRecord record;
            JobHarness_JobInflate::BuildRecord(record, destination, room, data, block.packedSize, unpacked,
                                               &r->m_failed);
            QueueJob(r, record);
        }
        r->m_fill += last ? unpacked : room;
        ++m_blocksDecoded;
    }
    *taken = block.packedSize;
    ++r->m_block;
    r->m_phase = kPhaseAlign;
    return true;
}

// Walks the input the file system holds, starting behind the bytes that earlier cycles parsed but
// did not report. It waits while m_report is pending, because the buffer would still begin with
// those consumed bytes and m_unreported would be the wrong position in it.
void ResolveDecompressor::Parse(Receiver* r) {
    if (r->m_report != 0 || r->m_available == 0) return;
    uint32_t held = 0;
    const auto* buffer = static_cast<const uint8_t*>(m_wrapped->LockRequestBuffer(r->m_request, &held));
    if (!buffer) {
        m_wrapped->UnlockRequestBuffer(r->m_request);
        return;
    }
    const uint32_t usable = std::min(r->m_available, held);
    uint32_t pos = r->m_unreported;
    if (!r->m_chain) r->m_jobCount = 1;
    auto take = [r, &pos](uint32_t n) {
        pos += n;
        r->m_inputPos += n;
        r->m_unreported += n;
    };
    bool stopped = false;
    // Every turn takes bytes, moves to another phase or block, or stops.
    while (!stopped && !r->m_corrupt) {
        const uint32_t left = usable - pos;
        switch (r->m_phase) {
            case kPhaseHeader: {
                if (left < kContainerHeaderSize) {
                    stopped = true;
                    break;
                }
                ContainerHeader header;
                // The 64-bit sum keeps a huge blockCount from wrapping, and the test against the
                // file size bounds the table allocation below.
                if (!ParseContainerHeader(buffer + pos, r->m_totalSize, &header) ||
                    kContainerHeaderSize + uint64_t{kContainerTableEntrySize} * header.blockCount +
                            header.paddingLength >
                        r->m_totalSize) {
                    Corrupt(r, "bad header");
                    break;
                }
                r->m_blockCount = header.blockCount;
                r->m_paddingLeft = header.paddingLength;
                r->m_table.assign(size_t{kContainerTableEntrySize} * header.blockCount, 0);
                r->m_partDone = 0;
                take(kContainerHeaderSize);
                r->m_phase = kPhaseTable;
                break;
            }
            case kPhaseTable: {
                const uint32_t want = static_cast<uint32_t>(r->m_table.size()) - r->m_partDone;
                const uint32_t n = std::min(want, left);
                if (n) std::memcpy(r->m_table.data() + r->m_partDone, buffer + pos, n);
                r->m_partDone += n;
                take(n);
                if (r->m_partDone < r->m_table.size()) {
                    stopped = true;
                    break;
                }
                uint64_t output = 0;
                std::string why;
                if (!CheckContainerTable(r->m_table.data(), r->m_blockCount, r->m_paddingLeft, r->m_totalSize,
                                         &output, &why)) {
                    Corrupt(r, why.c_str());
                    break;
                }
                // The unpacked size is known once the table has been checked, so this is the
                // earliest point at which the client can hear of the start.
                r->ForwardStarted(static_cast<uint32_t>(output));
                r->m_phase = kPhasePadding;
                break;
            }
            case kPhasePadding: {
                const uint32_t n = std::min(r->m_paddingLeft, left);
                r->m_paddingLeft -= n;
                take(n);
                if (r->m_paddingLeft) {
                    stopped = true;
                    break;
                }
                r->m_phase = kPhaseAlign;
                break;
            }
            case kPhaseAlign: {
                // At m_inputPos 37 the pad is 11; if just 4 bytes are held they are taken, and the
                // next call finds 7 to go from position 41.
                const uint32_t pad = static_cast<uint32_t>(RoundUp16(r->m_inputPos) - r->m_inputPos);
                if (pad > left) {
                    take(left);
                    stopped = true;
                    break;
                }
                take(pad);
                r->m_phase = kPhaseBlocks;
                break;
            }
            case kPhaseBlocks: {
                uint32_t n = 0;
                if (!HandleBlock(r, buffer + pos, left, &n)) {
                    stopped = true;
                    break;
                }
                take(n);
                // After the last block HandleBlock succeeds even with no bytes left, so the loop
                // has to be ended here.
                if (r->m_block >= r->m_blockCount && usable == pos) stopped = true;
                break;
            }
        }
    }
    m_wrapped->UnlockRequestBuffer(r->m_request);
    r->m_available = 0;
}

}  // namespace qel

void JobHarness_JobInflate::Entry(JobRecord* record) { qel::JobHarnessEntry<JobHarness_JobInflate>(record); }

void JobHarness_JobInflate::BuildRecord(JobRecord& record, void* destination, uint32_t room, const void* source,
                                        uint32_t packed, uint32_t unpacked, std::atomic<uint32_t>* failed) {
    record.Clear();
    record.SetFlag0();
    record.AddBuffer(const_cast<void*>(source), static_cast<uint32_t>(qel::RoundUp16(packed)));
    // The integers must be added in the order in which Execute reads them back from m_ints.
    record.AddInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(destination)));
    record.AddInt64(static_cast<int64_t>(room));
    record.AddInt64(static_cast<int64_t>(packed));
    record.AddInt64(static_cast<int64_t>(unpacked));
    record.AddInt64(static_cast<int64_t>(reinterpret_cast<uintptr_t>(failed)));
    record.SetSizeWord(kSizeWord);
    record.SetScratchSize(0);
    record.SetFunction(JobFunction(&Entry, 0));
}

void JobHarness_JobInflate::Execute() {
    auto* destination = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m_record.m_ints[0]));
    const auto room = static_cast<uint32_t>(m_record.m_ints[1]);
    const auto packed = static_cast<uint32_t>(m_record.m_ints[2]);
    const auto unpacked = static_cast<uint32_t>(m_record.m_ints[3]);
    auto* failed = reinterpret_cast<std::atomic<uint32_t>*>(static_cast<uintptr_t>(m_record.m_ints[4]));
    // The failure word is stored before the batch's signal job runs, so Process finds it when it
    // retires the batch.
    if (!qel::InflateContainerBlock(m_record.m_buffers[0].m_pointer, packed, destination, room, unpacked)) {
        failed->store(1, std::memory_order_release);
        return;
    }
    std::memset(destination + unpacked, 0, room - unpacked);
}
