// The layered file system: an ordered list of file systems searched front to
// back, serving each name from the first layer that has it. The game reads
// everything through GetMultiFileSystem().
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/fs/file_system.h"

namespace qel {

class MultiFileSystem : public FileSystem {
public:
    static constexpr int32_t kMaxLayers = 35;
    static constexpr int32_t kLayerNameSize = 32;  // 31 characters and the NUL

    MultiFileSystem();
    // Releases the requests it still holds; the layers are not owned.
    ~MultiFileSystem() override;
    MultiFileSystem(const MultiFileSystem&) = delete;
    MultiFileSystem& operator=(const MultiFileSystem&) = delete;

    // Inserts a layer at the front (all others move down) or appends it; its
    // name starts as "Unnamed". False, with a diagnostic, when all layers are in
    // use.
    bool AddLayer(FileSystem* fileSystem, bool atFront);
    // Removes the first layer holding the file system; later layers move up.
    void RemoveLayer(FileSystem* fileSystem);
    // Names every layer holding the file system (at most 31 characters are kept).
    void SetLayerName(FileSystem* fileSystem, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Index of the first layer whose FileExists(name) is true, -1 when none.
    int32_t FindLayer(const char* name);

    int32_t GetLayerCount() const { return m_layerCount; }
    // Null / "" outside 0 .. GetLayerCount() - 1.
    FileSystem* GetLayer(int32_t index) const;
    const char* GetLayerName(int32_t index) const;

    // Served by the first layer that has the name, else by layer 0; with no
    // layer at all nothing is found (null, false, 0).
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    File* OpenFile(const char* name) override;
    bool FileExists(const char* name) override;
    uint32_t GetFileSize(const char* name) override;
    // Every layer's mask is set; the mask reported is layer 0's (all bits when
    // there is no layer).
    void SetLanguageMask(uint32_t mask) override;
    uint32_t GetLanguageMask() override;
    int32_t GetStatus() override;
    // Processes every layer, then releases the requests it holds that are done
    // or cancelled.
    void Process() override;
    void Synchronize() override;
    void Suspend() override;
    // Resumes every layer, even after one fails; true only when all succeed.
    bool Resume() override;
    bool IsSuspended() override;
    // Forwarded to the layer that made the request; a request not made through
    // this file system gets no buffer.
    void* LockRequestBuffer(FileRequest* request, uint32_t* size) override;
    void UnlockRequestBuffer(FileRequest* request) override;

    // Requests made through RequestRead and not yet seen to end.
    size_t GetHeldRequestCount() const { return m_requests.size(); }

private:
    struct Layer {
        FileSystem* fileSystem = nullptr;
        char name[kLayerNameSize] = {};
    };
    struct HeldRequest {
        FileRequest* request;
        FileSystem* layer;
    };

    FileSystem* SelectLayer(const char* name);
    FileSystem* LayerOfRequest(FileRequest* request) const;

    Layer m_layers[kMaxLayers];
    int32_t m_layerCount = 0;
    // Sorted by request address.
    std::vector<HeldRequest> m_requests;
};

// The single object the game reads through: the installed wrapper when there is
// one, else the multi file system; null before start-up created it.
FileSystem* GetMultiFileSystem();
// The layered file system itself (for mounting), whatever wrapper is installed.
MultiFileSystem* GetMultiFileSystemLayers();
// Installed by the shell at start-up. Not owned.
void SetMultiFileSystem(MultiFileSystem* multiFileSystem);
// The wrapper GetMultiFileSystem returns from game initialisation on; null removes
// it. Not owned.
void SetMultiFileSystemWrapper(FileSystem* wrapper);

// Reads a whole file through `fileSystem`, blocking (it pumps the file system and
// the multi file system). Returns a new[] buffer holding the file and a closing
// NUL that the caller delete[]s, or null when the file is absent or empty or the
// read was cancelled. `size` (optional) receives the byte count, NUL not
// counted. A read that announces a size other than GetFileSize (a compressed
// container) gets a buffer of the announced size.
char* LoadWholeFile(const char* name, FileSystem* fileSystem, uint32_t* size = nullptr);

}  // namespace qel

using qel::GetMultiFileSystem;
using qel::LoadWholeFile;
using qel::MultiFileSystem;
