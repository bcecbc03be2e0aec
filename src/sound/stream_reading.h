// Reading a multiplexed stream: the open stream file with its one read in
// flight, and the engine's ring buffers the bytes land in (a stream's chain
// of up to 12, and the rings its consumers drain). Everything runs on the
// game thread: reads are overlapped by the file system and complete while
// the main loop pumps it.
#pragma once
#include <cstdint>

#include "data/fs/file_system.h"

namespace qel {

class MultiplexStreamImpl;
class VoiceBuffer;

// The debug layers of the ring buffers add nothing in this build; they keep
// the classes' shape.
class DebugIRingBuffer {
public:
    virtual ~DebugIRingBuffer() = default;
};

class IRingBuffer : public DebugIRingBuffer {
public:
    // A null source or destination moves the position without copying (Read
    // with null discards). Callers keep within the free space and the filled
    // count; a count past the length is cut to it, so nothing outside is touched.
    virtual void Write(const void* source, uint32_t count) = 0;
    virtual void Read(void* destination, uint32_t count) = 0;
};

class DebugRingBuffer : public IRingBuffer {};

// One contiguous ring over memory its owner keeps.
class RingBuffer : public DebugRingBuffer {
public:
    RingBuffer(void* data, uint32_t length, void* owner = nullptr);
    void Write(const void* source, uint32_t count) override;
    void Read(void* destination, uint32_t count) override;
    // Moves up to `count` bytes into the voice buffer, as much as it has
    // room for, in two pieces when the data wraps; returns the bytes moved.
    uint32_t TransferTo(VoiceBuffer& voice, uint32_t count);

    uint32_t Filled() const { return m_filled; }
    uint32_t Length() const { return m_length; }
    uint32_t Free() const { return m_length - m_filled; }
    uint32_t ReadPosition() const { return m_read; }
    uint32_t WritePosition() const { return m_write; }
    uint8_t* Data() const { return m_data; }
    void* Owner() const { return m_owner; }

protected:
    uint32_t m_filled = 0;
    uint8_t* m_data;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    uint32_t m_length;
    void* m_owner;
};

// A ring a stream voice plays from; starved when it ran dry, until written.
class VoiceBuffer : public RingBuffer {
public:
    using RingBuffer::RingBuffer;
    void Write(const void* source, uint32_t count) override;
    // The play position moved `bytes` on: they leave the filled count. More
    // than it held and the buffer starved: the read position went past the
    // written data, so the count gains one length (what lies ahead of the
    // play position up to the write position, a lap round the ring).
    void Consume(uint32_t bytes);
    // Zeroes the free space (everything when starved) without moving the
    // positions: a play position running past the data hears silence.
    void Silence();
    bool starved = false;
};

class DebugRingBufferChain : public IRingBuffer {};

// One logical ring made of up to 12 rings: writes and reads run through the
// buffers in order and wrap from the last to the first.
class RingBufferChain : public DebugRingBufferChain {
public:
    static constexpr int32_t kMaxBuffers = 12;
    RingBufferChain() = default;
    ~RingBufferChain() override;
    RingBufferChain(const RingBufferChain&) = delete;
    RingBufferChain& operator=(const RingBufferChain&) = delete;

    void Write(const void* source, uint32_t count) override;
    void Read(void* destination, uint32_t count) override;
    // False when 12 buffers are in the chain already.
    bool AddBuffer(void* memory, uint32_t length);
    // The last buffer leaves (a cursor on it goes back to the start, its bytes
    // leave the filled count); its memory, for the caller to free, or null.
    void* RemoveLastBuffer();

    uint32_t Capacity() const { return m_capacity; }
    uint32_t Filled() const { return m_filled; }
    uint32_t Free() const { return m_capacity - m_filled; }
    int32_t BufferCount() const { return m_count; }

private:
    uint32_t m_capacity = 0;
    uint32_t m_filled = 0;
    RingBuffer* m_buffers[kMaxBuffers] = {};
    uint32_t m_ends[kMaxBuffers] = {};
    int32_t m_count = 0;
    int32_t m_readIndex = 0;
    int32_t m_writeIndex = 0;
    uint32_t m_readOffset = 0;
    uint32_t m_writeOffset = 0;
};

class SndReceiver;

// An open stream file and its current read.
struct StreamFileRecord {
    File* file = nullptr;
    FileRequest* request = nullptr;
    SndReceiver* receiver = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    MultiplexStreamImpl* stream = nullptr;
    char name[128] = {};
};

// The bytes of a completed read (null when it was cancelled) for the stream.
using StreamReadCompletion = void (*)(const uint8_t* data, uint32_t size, MultiplexStreamImpl* stream);

// A receiver for sound data: one buffer of the request's size; on completion
// the routine gets the bytes, on cancellation no bytes; then the buffer and
// the receiver go and the record's request is cleared. A read that delivers
// fewer bytes than asked is asked again (a few times; then the bytes that came
// are what it gave).
class SndReceiver : public FileReceiver {
public:
    SndReceiver(StreamFileRecord* record, StreamReadCompletion completion, MultiplexStreamImpl* stream,
                int32_t retries = 0);
    ~SndReceiver() override;
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override;
    void ReceiveCancelled(FileRequest* request) override;
    void ReceiveCompleted(FileRequest* request) override;
    // The record goes first: the receiver reports to no one.
    void Detach() { m_record = nullptr; }

private:
    void Finish(bool cancelled);
    StreamFileRecord* m_record;
    StreamReadCompletion m_completion;
    MultiplexStreamImpl* m_stream;
    uint8_t* m_buffer = nullptr;
    uint32_t m_received = 0;
    int32_t m_retries = 0;
};

}  // namespace qel

// Opens a stream file through the multi file system; null when it does not
// exist (or its name does not fit the record's 127 characters).
qel::StreamFileRecord* SNDAPP_StreamOpenFile(const char* name);
// Cancels a read in flight (its receiver reports to no one then), releases
// the file and frees the record.
void SNDAPP_StreamCloseFile(qel::StreamFileRecord* record);
// Cancels the record's current read; its completion runs without data when
// the file system ends it.
void SNDAPP_StreamCancel(qel::StreamFileRecord* record);
// Asks for `size` bytes at `offset` (priority 0) for the stream; false when
// no request could be made.
bool RequestRead(qel::StreamFileRecord* record, uint32_t offset, uint32_t size, qel::StreamReadCompletion completion,
                 qel::MultiplexStreamImpl* stream);
