/*
 * Reads files asynchronously, one disk read at a time. Callers get request records from a fixed
 * pool, Submit queues them by priority, and Process steps the queue's head through a state machine
 * that opens, reads and delivers to the receiver. m_transfer holds the disk position and
 * undelivered bytes of the running request; when an urgent request waits, Interrupt parks these in
 * m_saved and the urgent one uses the other half of the buffer. Suspend and Resume close and
 * reopen handles around the queue. An MSFileSource does the actual opening, reading and polling.
 */
#include "data/fs/ms_file_system.h"

#include "core/debug/debug_channels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "core/fatal/fatal_error.h"
#include "platform/os/async_file.h"
#include "platform/os/path.h"

namespace qel {
namespace {

// Request machine states.
enum : int32_t {
    // The numeric order matters: LockRequestBuffer tests the range from kStateIssue to
    // kStateDeliver, and DetachFile takes a cancelled request below kStateFinished as still
    // queued.
    kStateStart = 0,
    kStateIssue = 1,
    kStateReading = 2,
    kStateDeliver = 3,
    kStateInterrupted = 4,
    kStateFinish = 5,
    kStateFinished = 6,
};

constexpr std::align_val_t kBufferAlignment{4096};

MSFileSystem* s_diskFileSystem = nullptr;

// Copies a name into a fixed field; false when it does not fit (a cut name would
// name another file).
bool CopyName(char* field, size_t fieldSize, const char* name) {
    const size_t length = std::strlen(name);
    // The terminator needs a byte too: a 32-byte field takes names of up to 31 characters.
    if (length >= fieldSize) return false;
    std::memcpy(field, name, length + 1);
    return true;
}

uint32_t ClampSize(uint64_t size, const char* name) {
    // Request sizes are 32-bit, and a plain cast would turn a file of exactly 4 GiB into an empty
    // one.
    if (size > 0xFFFFFFFFu) FatalError("Disc error while reading %s\n", name);
    return static_cast<uint32_t>(size);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sources

MSFileSource::~MSFileSource() = default;

MSFileSourceDisk::MSFileSourceDisk(const char* root) : m_read(new AsyncRead()) {
    std::snprintf(m_root, sizeof m_root, "%s", root ? root : "");
}

MSFileSourceDisk::~MSFileSourceDisk() { delete m_read; }

MSFileHandle MSFileSourceDisk::Open(const char* name) {
    if (!name || !*name) return nullptr;
    return AsyncFile::Open(MapPath(m_root, name).c_str());
}

void MSFileSourceDisk::Close(MSFileHandle handle) { delete handle; }

// Only starts the read; the buffer and handle must stay valid until Poll returns 1 or
// WaitAndDiscard has run. All handles share the one m_read, so a second read must not start before
// the first has ended. The result is always true because a failure does not return.
bool MSFileSourceDisk::Read(MSFileHandle handle, uint64_t offset, uint32_t size, void* buffer,
                            const char* name) {
    if (!handle || !m_read->Start(handle, offset, buffer, size))
        FatalError("Disc error while reading %s\n", name);
    return true;
}

int32_t MSFileSourceDisk::Poll(MSFileHandle, uint32_t* bytes, const char* name) {
    switch (m_read->Poll(bytes)) {
        case AsyncReadStatus::kPending:
            return 0;
        case AsyncReadStatus::kDone:
            return 1;
        default:
            FatalError("Disc error while reading %s\n", name);
    }
}

// Must run before a handle in use is closed or the buffer is freed, so that no read is left using
// them.
void MSFileSourceDisk::WaitAndDiscard() { m_read->Cancel(); }

uint32_t MSFileSourceDisk::GetFileSize(const char* name) {
    MSFileHandle handle = Open(name);
    if (!handle) return 0;
    uint64_t size = 0;
    const bool ok = handle->GetSize(&size);
    Close(handle);
    if (!ok) FatalError("Disc error while reading %s\n", name);
    return ClampSize(size, name);
}

uint32_t MSFileSourceDisk::GetFileSizeByHandle(MSFileHandle handle, const char* name) {
    uint64_t size = 0;
    if (!handle || !handle->GetSize(&size)) FatalError("Disc error while reading %s\n", name);
    return ClampSize(size, name);
}

bool MSFileSourceDisk::Exists(const char* name) {
    MSFileHandle handle = Open(name);
    if (!handle) return false;
    uint64_t size = 0;
    const bool ok = handle->GetSize(&size);
    Close(handle);
    // An empty file counts as missing.
    return ok && size != 0;
}

// ---------------------------------------------------------------------------
// The file system

MSFileSystem::MSFileSystem(const char* root) : MSFileSystem(new MSFileSourceDisk(root)) {}

MSFileSystem::MSFileSystem(MSFileSource* source)
    : m_source(source),
      m_buffer(static_cast<uint8_t*>(::operator new(kBufferSize, kBufferAlignment))),
      m_requests(new Request[kRequestCount]) {
    // Built from the last record backwards, so the free list hands out record 0 first.
    for (int32_t i = kRequestCount - 1; i >= 0; --i) {
        m_requests[i].m_fileSystem = this;
        m_requests[i].m_next = m_free;
        m_free = &m_requests[i];
    }
}

MSFileSystem::~MSFileSystem() {
    // The read in flight goes first, since it still writes into m_buffer through a handle that is
    // closed below. File objects may outlive this one: with m_fileSystem cleared, their destructor
    // and calls return at once.
    m_source->WaitAndDiscard();
    for (File* f = m_openFiles; f; f = f->m_next) {
        if (f->m_handle) m_source->Close(f->m_handle);
        f->m_handle = nullptr;
        f->m_fileSystem = nullptr;
    }
    for (int32_t i = 0; i < kRequestCount; ++i) {
        Request& r = m_requests[i];
        if (r.m_inUse && r.m_ownsHandle && r.m_handle) m_source->Close(r.m_handle);
    }
    delete m_source;
    ::operator delete(m_buffer, kBufferAlignment);
    delete[] m_requests;
    if (s_diskFileSystem == this) s_diskFileSystem = nullptr;
}

MSFileSystem::Request* MSFileSystem::TakeRecord(FileReceiver* receiver, const char* name,
                                                uint32_t offset) {
    if (!name || !receiver) return nullptr;
    Request* r = m_free;
    if (!r) {
        QEL_DPRINTF(g_dcResource, "[MSFileSystem::RequestRead] all %d requests in use, cannot read %s\n",
                    kRequestCount, name);
        return nullptr;
    }
    // The name is copied into a spare record first, so a name that is too long leaves the pool
    // unchanged.
    Request fresh;
    if (!CopyName(fresh.m_name, sizeof fresh.m_name, name)) {
        QEL_DPRINTF(g_dcResource, "[MSFileSystem::RequestRead] name too long: %s\n", name);
        return nullptr;
    }
    // The free-list link must be read before the assignment below, which resets every field of the
    // record, m_next and m_fileSystem included.
    m_free = r->m_next;
    *r = fresh;
    r->m_fileSystem = this;
    r->m_inUse = true;
    r->m_receiver = receiver;
    r->m_refCount = 2;  // the caller's and the file system's
    r->m_offset = offset;
    r->m_wholeFile = true;
    return r;
}

FileRequest* MSFileSystem::RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) {
    // Null comes back only for a null argument, an empty pool or a name that is too long. A file
    // that is missing still gets a request; StepStart is where its open is tried.
    Request* r = TakeRecord(receiver, name, offset);
    if (r) r->SetSize(0);
    return r;
}

qel::File* MSFileSystem::OpenFile(const char* name) {
    if (!name) return nullptr;
    auto* f = new File(this);
    if (!CopyName(f->m_name, sizeof f->m_name, name)) {
        delete f;
        FatalError("Failed to open %s\n", name);
    }
    f->m_next = m_openFiles;
    if (m_openFiles) m_openFiles->m_prev = f;
    m_openFiles = f;
    // While suspended the file is listed without a handle, and Resume opens it.
    if (!IsSuspended()) {
        f->m_handle = m_source->Open(name);
        if (!f->m_handle) FatalError("Failed to open %s\n", name);
    }
    return f;
}

bool MSFileSystem::FileExists(const char* name) { return name && m_source->Exists(name); }

uint32_t MSFileSystem::GetFileSize(const char* name) { return name ? m_source->GetFileSize(name) : 0; }

int32_t MSFileSystem::GetStatus() { return m_queue ? 1 : 0; }

int32_t MSFileSystem::GetRequestsInUse() const {
    int32_t n = 0;
    for (int32_t i = 0; i < kRequestCount; ++i) n += m_requests[i].m_inUse ? 1 : 0;
    return n;
}

// Urgent requests use the upper half, so the undelivered bytes of the request they interrupt
// survive in the lower one.
uint8_t* MSFileSystem::HalfFor(const Request* r) {
    return r->m_priority == kFilePriorityUrgent ? m_buffer + kHalfSize : m_buffer;
}

// Keeps equal priorities in the order they were submitted. With priorities 4, 2, 4 queued, a new 2
// gives 4, 2, 2, 4 with the new one third, and a new 0 goes directly behind the head.
void MSFileSystem::Enqueue(Request* r) {
    r->m_next = nullptr;
    ++m_queued;
    if (!m_queue) {
        m_queue = r;
        return;
    }
    // The head is never displaced; behind it, step past everything at least as
    // urgent and, unless this one is urgent, past an interrupted request.
    const int32_t p = r->m_priority;
    Request* prev = m_queue;
    while (prev->m_next) {
        const Request* next = prev->m_next;
        // m_saved has room for one interrupted transfer. A non-urgent request let in ahead of it
        // would overwrite its bytes in the lower half and could be interrupted itself, overwriting
        // m_saved.
        const bool stepPast =
            next->m_priority <= p || (next->m_state == kStateInterrupted && p != kFilePriorityUrgent);
        if (!stepPast) break;
        prev = prev->m_next;
    }
    r->m_next = prev->m_next;
    prev->m_next = r;
}

void MSFileSystem::Unlink(Request* r) {
    Request** link = &m_queue;
    while (*link && *link != r) link = &(*link)->m_next;
    if (!*link) return;
    *link = r->m_next;
    r->m_next = nullptr;
    --m_queued;
}

// Offers the pending bytes to the receiver and turns its answer into consumed bytes and a new skip
// count. With 100 pending and a skip of 20, the receiver sees 80 bytes. If it takes 50, 70 are
// consumed and 30 stay pending; if it answers 130, all 100 are consumed and the next 50 will be
// skipped. compacting must be false while a read is in flight, because that read lands at start +
// pending and this sum must not change.
void MSFileSystem::Deliver(Request* r, uint8_t* half, bool compacting) {
    Transfer& t = m_transfer;
    const uint32_t pending = t.pending;
    if (pending == 0) return;
    const uint32_t skip = r->m_skip;
    if (skip >= pending) {
        r->m_delivered += pending;
        r->m_skip = skip - pending;
        t.pending = 0;
        // With a read in flight, start moves up by what pending loses, so the landing place stays
        // the same. Otherwise the half is empty and can be filled from its beginning.
        t.start = compacting ? 0 : t.start + pending;
        return;
    }
    const uint32_t taken = r->m_receiver->ReceiveData(half + t.start + skip, pending - skip,
                                                      static_cast<uint32_t>(skip + r->m_delivered));
    uint32_t consumed;
    if (static_cast<uint64_t>(taken) + skip > pending) {
        // The receiver wants bytes beyond this offer skipped too.
        consumed = pending;
        r->m_skip = static_cast<uint32_t>(static_cast<uint64_t>(taken) + skip - pending);
    } else {
        consumed = taken + skip;
        r->m_skip = 0;
    }
    // Skipped bytes count as delivered, which keeps the offset passed to the receiver a true
    // position within the read.
    r->m_delivered += consumed;
    if (consumed == pending) {
        t.pending = 0;
        t.start = compacting ? 0 : t.start + pending;
        return;
    }
    const uint32_t rest = pending - consumed;
    if (compacting && r->m_read < r->m_size) {
        // Keep the rest so that it ends on a 4-byte boundary: the next read is
        // appended right behind it.
        const uint32_t newStart = (0u - rest) & 3u;
        // The two ranges may overlap, hence memmove.
        std::memmove(half + newStart, half + t.start + consumed, rest);
        t.start = newStart;
    } else {
        t.start += consumed;
    }
    t.pending = rest;
}

bool MSFileSystem::StepStart(Request* r) {
    if (r->m_cancel) {
        r->m_state = kStateFinish;
        return true;
    }
    if (IsSuspended()) return false;
    // A request made from a file while suspended has no handle yet; the file may have one by now.
    if (!r->m_handle && r->m_file && r->m_file->m_handle) r->m_handle = r->m_file->m_handle;
    if (!r->m_handle) {
        r->m_handle = m_source->Open(r->m_name);
        if (!r->m_handle) return false;  // tried again at the next Process
        r->m_ownsHandle = true;
    }
    // Measured again here because the size found by SetSize may be out of date, or 0 if it was
    // asked for while suspended. An offset at or past the end gives size 0, and the request then
    // completes without data.
    if (r->m_wholeFile) {
        const uint32_t fileSize = m_source->GetFileSizeByHandle(r->m_handle, r->m_name);
        r->m_size = fileSize > r->m_offset ? fileSize - r->m_offset : 0;
    }
    r->m_read = 0;
    r->m_delivered = 0;
    m_transfer = Transfer{};
    m_transfer.diskPos = r->m_offset;
    r->m_receiver->ReceiveStarted(r, r->m_size);
    // The receiver may cancel from inside ReceiveStarted, and the cancelled status must then
    // stand.
    if (!r->m_cancel) r->m_status = kFileRequestReading;
    r->m_state = kStateIssue;
    return true;
}

// Parks the head behind the run of urgent requests that follows it: A(2), U1(0), U2(0), B(4)
// becomes U1, U2, A, B. r must be the head, with an urgent request next and no read in flight,
// since m_transfer is about to serve another request. StepIssue checks this before calling.
void MSFileSystem::Interrupt(Request* r) {
    m_saved = m_transfer;
    m_saved.state = r->m_state;
    r->m_state = kStateInterrupted;
    Request* last = r->m_next;
    while (last->m_next && last->m_next->m_priority == kFilePriorityUrgent) last = last->m_next;
    m_queue = r->m_next;
    r->m_next = last->m_next;
    last->m_next = r;
}

bool MSFileSystem::StepIssue(Request* r, uint8_t* half) {
    if (r->m_cancel) {
        r->m_state = kStateFinish;
        return true;
    }
    if (IsSuspended()) return false;
    const Request* next = r->m_next;
    if (next && next->m_priority == kFilePriorityUrgent && r->m_priority != kFilePriorityUrgent) {
        Interrupt(r);
        return true;
    }
    Transfer& t = m_transfer;
    // At least: a receiver may skip past the end of the read.
    if (static_cast<uint64_t>(r->m_skip) + r->m_delivered >= r->m_size) {
        r->m_state = kStateFinish;
        return true;
    }
    // A long skip moves the disk position instead of reading bytes to throw away. The position
    // stops at a sector start and the remainder stays in m_skip: a target 100 bytes into a sector
    // leaves a skip of 100. Nothing is pending here, because a skip is left over only when an
    // offer was used up.
    if (r->m_skip > kSeekThreshold) {
        const uint64_t target = t.diskPos + r->m_skip;
        const uint64_t boundary = target & ~static_cast<uint64_t>(kSectorSize - 1);
        const uint64_t moved = boundary - t.diskPos;
        t.diskPos = boundary;
        r->m_skip = static_cast<uint32_t>(target - boundary);
        r->m_read += moved;
        r->m_delivered += moved;
    }
    // The receiver is holding back too much to read more behind it. Returning false ends this
    // Process, so the same bytes are offered again at the next one instead of in a tight loop.
    if (t.pending + 2ull * t.start >= kMaxRead) {
        r->m_state = kStateDeliver;
        return false;
    }
    const uint64_t left = r->m_size > r->m_read ? r->m_size - r->m_read : 0;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kMaxRead - t.pending - t.start, left));
    if (n == 0) {
        r->m_state = kStateDeliver;
        return false;
    }
    // Rounds up to whole sectors, which needs kSectorSize to be a power of two. The last read may
    // therefore fetch bytes past the end of the request; StepPoll cuts them off.
    n = (n + kSectorSize - 1) & ~(kSectorSize - 1);
    if (t.pending + n > kHalfSize) n -= kSectorSize;
    n = std::min(n, kMaxRead);
    // The half has room for a whole sector past kMaxRead; never write beyond it.
    n = std::min(n, kHalfSize - t.start - t.pending);
    m_source->Read(r->m_handle, t.diskPos, n, half + t.start + t.pending, r->m_name);
    r->m_state = kStateReading;
    return false;
}

bool MSFileSystem::StepPoll(Request* r, uint8_t* half) {
    Transfer& t = m_transfer;
    uint32_t bytes = 0;
    if (m_source->Poll(r->m_handle, &bytes, r->m_name) == 0) {
        // The read writes behind the pending bytes: hand those over meanwhile.
        if (!r->m_cancel) Deliver(r, half, false);
        return false;
    }
    if (bytes == 0 && !r->m_cancel) {
        // The file ended before the bytes this read still needed: reporting the
        // read as complete would hand over a short file as a whole one.
        FatalError("Disc error while reading %s\n", r->m_name);
    }
    t.pending += bytes;
    t.diskPos += bytes;
    r->m_read += bytes;
    // Drops the bytes that sector rounding fetched beyond the request. With size 5000, 4096
    // already read and 4096 more landing, m_read becomes 8192, the excess is 3192 and 904 bytes
    // are kept. m_read itself stays above m_size, so other tests compare with < and not with
    // equality.
    if (r->m_read > r->m_size) {
        const uint64_t excess = std::min<uint64_t>(r->m_read - r->m_size, bytes);
        t.pending -= static_cast<uint32_t>(excess);
    }
    r->m_state = kStateDeliver;
    return true;
}

bool MSFileSystem::StepDeliver(Request* r, uint8_t* half) {
    if (r->m_cancel) {
        r->m_state = kStateFinish;
        return true;
    }
    // No read is in flight in this state, so the rest may be moved to the front of the half.
    Deliver(r, half, true);
    if (r->m_read < r->m_size) {
        r->m_state = kStateIssue;
        return true;
    }
    if (m_transfer.pending > 0) return false;  // held back: offered again next time
    r->m_state = kStateFinish;
    return true;
}

// Ends a request in a fixed order. The record leaves the queue before the receiver is called, so
// the callback may submit new requests, and the file system's reference is released last, so the
// record stays valid during the callback. A handle borrowed from an open file is only forgotten,
// not closed.
void MSFileSystem::Finish(Request* r) {
    if (r->m_ownsHandle && r->m_handle) m_source->Close(r->m_handle);
    r->m_handle = nullptr;
    r->m_ownsHandle = false;
    r->m_state = kStateFinished;
    Unlink(r);
    FileReceiver* receiver = r->m_receiver;
    if (r->m_cancel) {
        r->m_status = kFileRequestCancelled;
        if (receiver) receiver->ReceiveCancelled(r);
    } else {
        r->m_status = kFileRequestDone;
        if (receiver) receiver->ReceiveCompleted(r);
    }
    r->Release();
}

// Advances the head by one state. True means that more can be done at once; false means waiting
// for the disk, for a receiver that holds back, for a file to open or for Resume, and ends the
// loop in Process. StepIssue returns false after starting a read, so that read is first polled by
// a later Process.
bool MSFileSystem::Step() {
    Request* r = m_queue;
    if (!r) return false;
    uint8_t* half = HalfFor(r);
    switch (r->m_state) {
        case kStateStart:
            return StepStart(r);
        case kStateIssue:
            return StepIssue(r, half);
        case kStateReading:
            return StepPoll(r, half);
        case kStateDeliver:
            return StepDeliver(r, half);
        case kStateInterrupted:
            // By now the urgent requests ahead have ended, so m_transfer is free and the saved
            // bytes still lie in the lower half.
            m_transfer = m_saved;
            r->m_state = m_saved.state;
            return true;
        case kStateFinish:
            Finish(r);
            return true;
        default:
            Unlink(r);  // finished requests are never queued; do not loop on one
            return true;
    }
}

void MSFileSystem::Process() {
    if (m_processing) return;  // a receiver pumping from inside a callback
    m_processing = true;
    // Cancelled requests that are not reading (not started, or waiting behind
    // urgent ones) end now rather than when they reach the head.
    for (Request* r = m_queue ? m_queue->m_next : nullptr; r;) {
        // Taken first, because Finish clears r's m_next and may give the record back to the pool.
        Request* next = r->m_next;
        if (r->m_cancel && (r->m_state == kStateStart || r->m_state == kStateInterrupted)) Finish(r);
        r = next;
    }
    while (Step()) {
    }
    m_processing = false;
}

void MSFileSystem::Synchronize() {
    if (m_processing) {
        QEL_DPRINTF(g_dcResource, "[MSFileSystem::Synchronize] called from a receiver, not waiting\n");
        return;
    }
    // Runs until the queue is empty, including requests that receivers submit meanwhile. A
    // receiver that keeps refusing its last bytes keeps this loop going.
    while (GetStatus() == 1) {
        if (IsSuspended()) {
            QEL_DPRINTF(g_dcResource, "[MSFileSystem::Synchronize] suspended, not waiting\n");
            return;
        }
        Process();
        // Waiting cannot end if the head's file will not open.
        Request* head = m_queue;
        if (head && head->m_state == kStateStart && !head->m_cancel && !IsSuspended())
            FatalError("Failed to open %s\n", head->m_name);
        if (head && head->m_state == kStateReading) std::this_thread::yield();
    }
}

void MSFileSystem::Suspend() {
    if (++m_suspendCount != 1) return;
    // The read in flight finishes first (its data is read again after Resume), so
    // no handle is closed under it.
    for (Request* r = m_queue; r; r = r->m_next) {
        if (r->m_state != kStateReading) continue;
        m_source->WaitAndDiscard();
        // The disk position was not advanced for the discarded read, so issuing again fetches the
        // same bytes. Bytes already pending stay in the buffer.
        r->m_state = kStateIssue;
    }
    for (File* f = m_openFiles; f; f = f->m_next) {
        if (!f->m_handle) continue;
        m_source->Close(f->m_handle);
        f->m_handle = nullptr;
    }
    for (Request* r = m_queue; r; r = r->m_next) {
        if (r->m_ownsHandle && r->m_handle) m_source->Close(r->m_handle);
        // m_ownsHandle is left set on purpose: it tells Resume which requests need a handle of
        // their own and which take their file's.
        if (r->m_ownsHandle || r->m_file) r->m_handle = nullptr;
    }
}

bool MSFileSystem::Resume() {
    if (m_suspendCount == 0) return true;
    if (--m_suspendCount > 0) return true;
    bool ok = true;
    for (File* f = m_openFiles; f; f = f->m_next) {
        if (!f->m_handle) f->m_handle = m_source->Open(f->m_name);
        if (!f->m_handle) ok = false;
    }
    for (Request* r = m_queue; r; r = r->m_next) {
        if (r->m_file && !r->m_ownsHandle) {
            r->m_handle = r->m_file->m_handle;
        } else if (r->m_ownsHandle && !r->m_handle) {
            r->m_handle = m_source->Open(r->m_name);
            if (!r->m_handle) ok = false;
        }
    }
    // The count goes back up, so the system stays suspended. Handles that did open are kept, and
    // the next Resume tries only those still absent.
    if (!ok) ++m_suspendCount;
    return ok;
}

void* MSFileSystem::LockRequestBuffer(FileRequest* request, uint32_t* size) {
    m_bufferLent = true;
    *size = 0;
    for (Request* r = m_queue; r; r = r->m_next) {
        if (r != request) continue;
        if (r == m_queue && r->m_state >= kStateIssue && r->m_state <= kStateDeliver) {
            *size = m_transfer.pending;
            return m_transfer.pending ? HalfFor(r) + m_transfer.start : nullptr;
        }
        if (r->m_state == kStateInterrupted) {
            *size = m_saved.pending;
            // Only non-urgent requests are interrupted, so the saved bytes are in the lower half.
            return m_saved.pending ? m_buffer + m_saved.start : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

void MSFileSystem::UnlockRequestBuffer(FileRequest*) { m_bufferLent = false; }

// Called while the file's handle is still open, to free the remaining requests from it. A
// cancelled request that Process has not yet finished still counts as queued, because a read may
// be running on that handle.
void MSFileSystem::DetachFile(File* file) {
    for (int32_t i = 0; i < kRequestCount; ++i) {
        Request& r = m_requests[i];
        if (!r.m_inUse || r.m_file != file) continue;
        r.m_file = nullptr;
        const bool queued = r.m_status == kFileRequestQueued || r.m_status == kFileRequestReading ||
                            (r.m_status == kFileRequestCancelled && r.m_state < kStateFinished);
        if (!queued || r.m_ownsHandle) continue;
        // The file's handle is about to close: go on with a handle of our own.
        if (r.m_state == kStateReading) {
            m_source->WaitAndDiscard();
            r.m_state = kStateIssue;
        }
        r.m_handle = nullptr;
        if (IsSuspended()) {
            r.m_ownsHandle = true;  // reopened at Resume
            continue;
        }
        // If the open fails, a request that has not started keeps its place, and StepStart tries
        // again. One that has already delivered data cannot go on and is cancelled.
        r.m_handle = m_source->Open(r.m_name);
        if (r.m_handle)
            r.m_ownsHandle = true;
        else if (r.m_state != kStateStart)
            r.Cancel();
    }
}

void MSFileSystem::CancelIdle(Request* r) {
    // Never queued, so no Process would ever end it: end it now.
    r->m_status = kFileRequestCancelled;
    r->m_state = kStateFinished;
    if (r->m_receiver) r->m_receiver->ReceiveCancelled(r);
    // This is the file system's reference; the caller still holds its own.
    r->Release();
}

// ---------------------------------------------------------------------------
// Requests

void MSFileSystem::Request::AddRef() { ++m_refCount; }

void MSFileSystem::Request::Release() {
    if (m_refCount <= 0) {
        QEL_DPRINTF(g_dcResource, "[MSFileSystem::Request::Release] released too often: %s\n", m_name);
        return;
    }
    // The last reference puts the record on the free list through m_next, the same link the queue
    // uses. The file system's own reference, held until Finish has unlinked the request, keeps the
    // two uses apart.
    if (--m_refCount > 0) return;
    m_inUse = false;
    m_status = kFileRequestIdle;
    m_receiver = nullptr;
    m_file = nullptr;
    m_next = m_fileSystem->m_free;
    m_fileSystem->m_free = this;
}

// An explicit size is not compared with the file here; if the file ends early, StepPoll stops with
// a fatal error. Size 0 sets m_wholeFile, which makes StepStart measure again.
void MSFileSystem::Request::SetSize(uint32_t size) {
    m_wholeFile = size == 0;
    if (size != 0) {
        m_size = size;
        return;
    }
    // The whole file from the start offset on.
    uint32_t fileSize = 0;
    if (m_handle)
        fileSize = m_fileSystem->m_source->GetFileSizeByHandle(m_handle, m_name);
    else if (!m_fileSystem->IsSuspended())
        fileSize = m_fileSystem->m_source->GetFileSize(m_name);
    m_size = fileSize > m_offset ? fileSize - m_offset : 0;
}

void MSFileSystem::Request::Submit(int32_t priority) {
    if (!m_inUse || m_status != kFileRequestIdle || m_state != kStateStart) {
        QEL_DPRINTF(g_dcResource, "[MSFileSystem::Request::Submit] not idle: %s\n", m_name);
        return;
    }
    m_status = kFileRequestQueued;
    m_priority = priority;
    m_fileSystem->Enqueue(this);
}

void MSFileSystem::Request::Cancel() {
    if (!m_inUse || m_status == kFileRequestDone || m_status == kFileRequestCancelled) return;
    // Noted before the status is overwritten. An idle request ends inside this call,
    // ReceiveCancelled included, while a queued one is only flagged and ends in Process.
    const bool idle = m_status == kFileRequestIdle;
    m_cancel = true;
    m_status = kFileRequestCancelled;
    if (idle) m_fileSystem->CancelIdle(this);
}

// ---------------------------------------------------------------------------
// Open files

MSFileSystem::File::~File() {
    if (!m_fileSystem) return;  // the file system went first and closed the handle
    // Must come before the handle is closed below, since queued requests may still be reading
    // through it.
    m_fileSystem->DetachFile(this);
    if (m_prev)
        m_prev->m_next = m_next;
    else
        m_fileSystem->m_openFiles = m_next;
    if (m_next) m_next->m_prev = m_prev;
    if (m_handle) m_fileSystem->m_source->Close(m_handle);
}

FileRequest* MSFileSystem::File::RequestRead(FileReceiver* receiver, const char*, uint32_t offset) {
    if (!m_fileSystem) return nullptr;
    Request* r = m_fileSystem->TakeRecord(receiver, m_name, offset);
    if (!r) return nullptr;
    // Set before SetSize, which then measures through the open handle instead of opening the file
    // by name. m_ownsHandle stays false, so Finish leaves the handle to the file.
    r->m_handle = m_handle;
    r->m_file = this;
    m_lastRequest = r;
    r->SetSize(0);
    return r;
}

uint32_t MSFileSystem::File::GetSize() {
    if (!m_fileSystem) return 0;
    // Without a handle, as during a suspension, the size is looked up by name instead.
    if (m_handle) return m_fileSystem->m_source->GetFileSizeByHandle(m_handle, m_name);
    return m_fileSystem->m_source->GetFileSize(m_name);
}

// ---------------------------------------------------------------------------

MSFileSystem* GetDiskFileSystem() { return s_diskFileSystem; }
// Only stores the pointer; the caller keeps ownership, and the destructor of that file system
// clears it.
void SetDiskFileSystem(MSFileSystem* diskFileSystem) { s_diskFileSystem = diskFileSystem; }

}  // namespace qel
