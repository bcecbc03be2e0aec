/*
 * Gives receivers empty defaults for start, cancel and completion, so a subclass has to write only
 * ReceiveData itself.
 */
#include "data/fs/file_system.h"

namespace qel {

FileReceiver::~FileReceiver() = default;
void FileReceiver::ReceiveStarted(FileRequest*, uint32_t) {}
void FileReceiver::ReceiveCancelled(FileRequest*) {}
void FileReceiver::ReceiveCompleted(FileRequest*) {}

FileRequest::~FileRequest() = default;
File::~File() = default;
FileSystem::~FileSystem() = default;

}  // namespace qel
