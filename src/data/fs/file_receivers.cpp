/*
 * Copies each offered piece of a read into memory at its offset and reports all of it as taken, so
 * nothing is offered twice or skipped.
 */
#include "data/fs/file_receivers.h"

#include <cstring>

namespace qel {

uint32_t FileUserBufferReceiver::ReceiveData(const void* data, uint32_t size, uint32_t offset) {
    // An empty offer touches neither pointer.
    if (size) std::memcpy(static_cast<uint8_t*>(m_destination) + offset, data, size);
    return size;
}

void FileUserBufferReceiver::ReceiveCancelled(FileRequest*) { delete this; }
void FileUserBufferReceiver::ReceiveCompleted(FileRequest*) { delete this; }

uint32_t FileAllocatedReceiver::ReceiveData(const void* data, uint32_t size, uint32_t offset) {
    if (size) std::memcpy(static_cast<uint8_t*>(m_buffer) + offset, data, size);
    return size;
}

}  // namespace qel
