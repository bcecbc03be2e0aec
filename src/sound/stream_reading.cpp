/*
 * Reads stream files piece by piece and provides the rings that hold sound data until it is
 * played. RequestRead goes to Issue, which ties an open record to one file request and one
 * SndReceiver. The receiver gathers the delivered bytes, and its Finish reissues a short read or
 * hands the bytes to the completion routine, then deletes the receiver. On the ring side a chain
 * spreads data over several rings, and TransferTo moves it from one ring to a voice buffer, which
 * Consume drains.
 */
#include "sound/stream_reading.h"

#include <algorithm>
#include <cstring>

#include "core/memory/allocator.h"
#include "data/fs/multi_file_system.h"

namespace qel {

// ---- rings ----

RingBuffer::RingBuffer(void* data, uint32_t length, void* owner)
    : m_data(static_cast<uint8_t*>(data)), m_length(length), m_owner(owner) {}

// With length 10, write position 8 and n 5, 2 bytes go to the end, 3 to the start, and the
// position becomes 3. A write that ends exactly at the length wraps to 0, so the position stays
// below the length.
void RingBuffer::Write(const void* source, uint32_t n) {
    n = std::min(n, m_length);
    const auto* src = static_cast<const uint8_t*>(source);
    const uint32_t toEnd = m_length - m_write;
    if (n > toEnd) {
        if (src != nullptr) {
            std::memcpy(m_data + m_write, src, toEnd);
            std::memcpy(m_data, src + toEnd, n - toEnd);
        }
        m_write = n - toEnd;
    } else {
        if (src != nullptr && n > 0) std::memcpy(m_data + m_write, src, n);
        m_write += n;
        if (m_write == m_length) m_write = 0;
    }
    m_filled += n;
}

void RingBuffer::Read(void* destination, uint32_t n) {
    n = std::min(n, m_length);
    auto* dst = static_cast<uint8_t*>(destination);
    const uint32_t toEnd = m_length - m_read;
    if (n > toEnd) {
        if (dst != nullptr) {
            std::memcpy(dst, m_data + m_read, toEnd);
            std::memcpy(dst + toEnd, m_data, n - toEnd);
        }
        m_read = n - toEnd;
    } else {
        if (dst != nullptr && n > 0) std::memcpy(dst, m_data + m_read, n);
        m_read += n;
        if (m_read == m_length) m_read = 0;
    }
    m_filled -= std::min(n, m_filled);
}

// Copies with a local cursor, then lets Read with a null destination move the real position and
// filled count once. A full voice buffer ends the loop early, and the bytes not moved stay in the
// ring.
uint32_t RingBuffer::TransferTo(VoiceBuffer& voice, uint32_t count) {
    count = std::min(count, m_filled);
    uint32_t moved = 0;
    uint32_t at = m_read;
    while (moved < count) {
        // One piece: to the ring's end at most, and what the voice buffer holds.
        const uint32_t piece = std::min({count - moved, m_length - at, voice.Free()});
        if (piece == 0) break;
        voice.Write(m_data + at, piece);
        moved += piece;
        at += piece;
        if (at == m_length) at = 0;
    }
    Read(nullptr, moved);
    return moved;
}

void VoiceBuffer::Write(const void* source, uint32_t count) {
    RingBuffer::Write(source, count);
    starved = false;
}

void VoiceBuffer::Consume(uint32_t bytes) {
    if (m_length == 0) return;
    bytes %= m_length;
    m_read = (m_read + bytes) % m_length;
    // With length 100, filled 30 and 50 consumed, the count becomes 30 + 100 - 50 = 80. `bytes` is
    // below the length by now, so the unsigned result cannot go under zero.
    if (bytes > m_filled) {
        m_filled = m_filled + m_length - bytes;
        starved = true;
    } else {
        m_filled -= bytes;
    }
}

void VoiceBuffer::Silence() {
    // When starved, the filled count covers old data, so clearing just the free space would leave
    // some of it to be heard.
    if (starved) {
        std::memset(m_data, 0, m_length);
        return;
    }
    const uint32_t free = Free();
    const uint32_t first = std::min(free, m_length - m_write);
    std::memset(m_data + m_write, 0, first);
    std::memset(m_data, 0, free - first);
}

// ---- the chain ----

RingBufferChain::~RingBufferChain() {
    // Frees the ring objects only; the memory under them stays with whoever passed it to
    // AddBuffer.
    for (int32_t i = 0; i < m_count; ++i) delete m_buffers[i];
}

bool RingBufferChain::AddBuffer(void* memory, uint32_t length) {
    if (m_count >= kMaxBuffers || memory == nullptr || length == 0) return false;
    m_buffers[m_count] = new RingBuffer(memory, length, this);
    m_capacity += length;
    // Ends are running totals: rings of 100 and 50 give 100 and 150. The chain's offsets use the
    // same scale, so offset 120 is byte 20 of the second ring.
    m_ends[m_count] = m_capacity;
    ++m_count;
    return true;
}

void* RingBufferChain::RemoveLastBuffer() {
    if (m_count == 0) return nullptr;
    --m_count;
    RingBuffer* last = m_buffers[m_count];
    const uint32_t start = m_count > 0 ? m_ends[m_count - 1] : 0;
    if (m_readIndex == m_count) {
        m_readIndex = 0;
        m_readOffset = 0;
    }
    if (m_writeIndex == m_count) {
        m_writeIndex = 0;
        m_writeOffset = 0;
    }
    m_filled -= std::min(last->Filled(), m_filled);
    m_capacity = start;
    void* memory = last->Data();
    delete last;
    m_buffers[m_count] = nullptr;
    return memory;
}

void RingBufferChain::Write(const void* source, uint32_t n) {
    n = std::min(n, m_capacity);
    const auto* src = static_cast<const uint8_t*>(source);
    uint32_t left = n;
    while (left > 0 && m_count > 0) {
        // A piece stops at the ring's end, so the ring's own position wraps to 0 just as the chain
        // moves on. The offset is reset only after the last ring, because it runs across all of
        // them.
        const uint32_t k = std::min(left, m_ends[m_writeIndex] - m_writeOffset);
        m_buffers[m_writeIndex]->Write(src, k);
        if (src != nullptr) src += k;
        left -= k;
        m_writeOffset += k;
        if (m_writeOffset == m_ends[m_writeIndex] && ++m_writeIndex == m_count) {
            m_writeIndex = 0;
            m_writeOffset = 0;
        }
    }
    m_filled += n - left;
}

void RingBufferChain::Read(void* destination, uint32_t n) {
    n = std::min(n, m_capacity);
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t left = n;
    while (left > 0 && m_count > 0) {
        const uint32_t k = std::min(left, m_ends[m_readIndex] - m_readOffset);
        m_buffers[m_readIndex]->Read(dst, k);
        if (dst != nullptr) dst += k;
        left -= k;
        m_readOffset += k;
        if (m_readOffset == m_ends[m_readIndex] && ++m_readIndex == m_count) {
            m_readIndex = 0;
            m_readOffset = 0;
        }
    }
    m_filled -= std::min(n - left, m_filled);
}

// ---- reads ----

namespace {
constexpr int32_t kShortReadRetries = 3;

bool Issue(StreamFileRecord* r, uint32_t offset, uint32_t size, StreamReadCompletion completion,
           MultiplexStreamImpl* stream, int32_t retries);
}  // namespace

SndReceiver::SndReceiver(StreamFileRecord* record, StreamReadCompletion completion, MultiplexStreamImpl* stream,
                         int32_t retries)
    : m_record(record), m_completion(completion), m_stream(stream), m_retries(retries) {
    // Sized from the record, so Issue must store the size there before it creates the receiver.
    m_buffer = static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(record->size != 0 ? record->size : 1, kMemTagMisc));
}

SndReceiver::~SndReceiver() { GetDefaultAllocator()->Free(m_buffer); }

uint32_t SndReceiver::ReceiveData(const void* data, uint32_t size, uint32_t offset) {
    const uint32_t room = m_record != nullptr ? m_record->size : 0;
    if (offset < room) {
        const uint32_t n = std::min(size, room - offset);
        std::memcpy(m_buffer + offset, data, n);
        // The furthest byte reached, not a sum, so a range delivered twice counts once. Bytes past
        // the buffer, or after Detach, are dropped, yet the full size is reported as taken.
        m_received = std::max(m_received, offset + n);
    }
    return size;
}

void SndReceiver::Finish(bool cancelled) {
    StreamFileRecord* r = m_record;
    // The record is cleared before anything else: Issue refuses a record that has a request, and
    // the retry below goes through it, as does a new read made from the completion.
    if (r != nullptr && r->receiver == this) {
        if (r->request != nullptr) r->request->Release();
        r->request = nullptr;
        r->receiver = nullptr;
    }
    if (r != nullptr) {
        const uint32_t size = r->size;
        if (!cancelled && m_received < size && m_retries < kShortReadRetries) {
            // The file system delivered less than asked: the same read again.
            if (Issue(r, r->offset, size, m_completion, m_stream, m_retries + 1)) {
                delete this;
                return;
            }
        }
        // The buffer is freed right after this call, so the completion must copy what it wants to
        // keep.
        m_completion(cancelled ? nullptr : m_buffer, cancelled ? size : m_received, m_stream);
    }
    delete this;
}

void SndReceiver::ReceiveCancelled(FileRequest*) { Finish(true); }
void SndReceiver::ReceiveCompleted(FileRequest*) { Finish(false); }

namespace {
bool Issue(StreamFileRecord* r, uint32_t offset, uint32_t size, StreamReadCompletion completion,
           MultiplexStreamImpl* stream, int32_t retries) {
    if (r == nullptr || r->file == nullptr || r->request != nullptr) return false;
    r->offset = offset;
    r->size = size;
    r->stream = stream;
    auto* receiver = new SndReceiver(r, completion, stream, retries);
    FileRequest* request = r->file->RequestRead(receiver, r->name, offset);
    if (request == nullptr) {
        delete receiver;
        return false;
    }
    // Both pointers are set before Submit, because a request that ended inside it would reach
    // Finish, which checks r->receiver.
    r->request = request;
    r->receiver = receiver;
    request->SetSize(size);
    request->Submit(kFilePriorityUrgent);
    return true;
}
}  // namespace

}  // namespace qel

qel::StreamFileRecord* SNDAPP_StreamOpenFile(const char* name) {
    qel::FileSystem* fs = qel::GetMultiFileSystem();
    if (fs == nullptr || name == nullptr || std::strlen(name) >= sizeof(qel::StreamFileRecord::name)) return nullptr;
    if (!fs->FileExists(name)) return nullptr;
    qel::File* file = fs->OpenFile(name);
    if (file == nullptr) return nullptr;
    auto* r = new qel::StreamFileRecord;
    r->file = file;
    std::strncpy(r->name, name, sizeof r->name - 1);
    return r;
}

void SNDAPP_StreamCancel(qel::StreamFileRecord* r) {
    if (r != nullptr && r->request != nullptr) r->request->Cancel();
}

void SNDAPP_StreamCloseFile(qel::StreamFileRecord* r) {
    if (r == nullptr) return;
    // Detaching comes first: the cancellation may reach the receiver now or after the record is
    // deleted, and without a record it just deletes itself. Finish then no longer releases the
    // request, so that happens here.
    if (r->receiver != nullptr) r->receiver->Detach();
    if (r->request != nullptr) {
        r->request->Cancel();
        r->request->Release();
    }
    delete r->file;
    delete r;
}

bool RequestRead(qel::StreamFileRecord* r, uint32_t offset, uint32_t size, qel::StreamReadCompletion completion,
                 qel::MultiplexStreamImpl* stream) {
    return qel::Issue(r, offset, size, completion, stream, 0);
}
