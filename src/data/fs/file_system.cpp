#include "data/fs/file_system.h"

namespace qel {

DebugChannel g_debugFileSystem("FileSystem", nullptr, 2);

FileReceiver::~FileReceiver() = default;
void FileReceiver::ReceiveStarted(FileRequest*, uint32_t) {}
void FileReceiver::ReceiveCancelled(FileRequest*) {}
void FileReceiver::ReceiveCompleted(FileRequest*) {}

FileRequest::~FileRequest() = default;
File::~File() = default;
FileSystem::~FileSystem() = default;

}  // namespace qel
