// Receivers that copy a read into memory.
#pragma once
#include <cstdint>

#include "data/fs/file_system.h"

namespace qel {

// Copies every offered byte to destination + offset and takes all of it. Owns
// nothing; allocate it with new: it deletes itself when the read completes or is
// cancelled. The caller sizes the read (SetSize) to fit the destination.
class FileUserBufferReceiver : public FileReceiver {
public:
    explicit FileUserBufferReceiver(void* destination) : m_destination(destination) {}

    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override;
    void ReceiveCancelled(FileRequest* request) override;
    void ReceiveCompleted(FileRequest* request) override;

protected:
    void* m_destination;
};

// The same copying into m_buffer, for receivers that allocate their buffer in
// ReceiveStarted. m_buffer must be set before the first data arrives.
class FileAllocatedReceiver : public FileReceiver {
public:
    FileAllocatedReceiver() = default;

    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override;

protected:
    void* m_buffer = nullptr;
};

}  // namespace qel
