/*
 * Presents an ordered stack of file systems as one: a name goes to the first layer that has the
 * file, and the calls without a name are mostly passed on to the layers in order. The layers are
 * borrowed, not owned. Requests come from the chosen layer but are also recorded here with a
 * reference, sorted by address, so that buffer calls find their way back to that layer. Process
 * drives the layers and then drops the requests that have ended. LoadWholeFile builds a blocking
 * load on top by pumping Process until its receiver gets its last call.
 */
#include "data/fs/multi_file_system.h"

#include "core/debug/debug_channels.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qel {
namespace {

MultiFileSystem* s_multiFileSystem = nullptr;
FileSystem* s_wrapper = nullptr;

// std::less gives a total order even for unrelated pointers, which the built-in < does not
// promise; the binary searches in m_requests depend on it.
bool ByAddress(const void* a, const void* b) { return std::less<const void*>()(a, b); }

}  // namespace

// Room for 256 held requests up front; this is no limit, the vector still grows beyond it.
MultiFileSystem::MultiFileSystem() { m_requests.reserve(256); }

// Drops the references still held on unfinished requests. Their records belong to the layers, so
// the layers have to outlive this object.
MultiFileSystem::~MultiFileSystem() {
    for (const HeldRequest& held : m_requests) held.request->Release();
    m_requests.clear();
    if (s_multiFileSystem == this) s_multiFileSystem = nullptr;
}

// The order of layers is the search order, so a layer added at the front overrides the others.
// With A, B in place, adding C at the front moves B to 2, then A to 1, and puts C at 0. The shift
// runs from the end so that no entry is overwritten before it is copied.
bool MultiFileSystem::AddLayer(FileSystem* fileSystem, bool atFront) {
    if (!fileSystem) return false;
    if (m_layerCount >= kMaxLayers) {
        QEL_DPRINTF(g_dcResource, "[MultiFileSystem::AddLayer] all %d layers in use\n", kMaxLayers);
        return false;
    }
    const int32_t at = atFront ? 0 : m_layerCount;
    for (int32_t i = m_layerCount; i > at; --i) m_layers[i] = m_layers[i - 1];
    m_layers[at] = Layer{};
    m_layers[at].fileSystem = fileSystem;
    std::snprintf(m_layers[at].name, kLayerNameSize, "%s", "Unnamed");
    ++m_layerCount;
    return true;
}

// Removes the first match only and closes the gap, keeping the search order. Held requests keep
// their pointer to the layer, so the file system must stay alive until they have ended.
void MultiFileSystem::RemoveLayer(FileSystem* fileSystem) {
    for (int32_t i = 0; i < m_layerCount; ++i) {
        if (m_layers[i].fileSystem != fileSystem) continue;
        for (int32_t j = i; j + 1 < m_layerCount; ++j) m_layers[j] = m_layers[j + 1];
        --m_layerCount;
        m_layers[m_layerCount] = Layer{};
        return;
    }
}

void MultiFileSystem::SetLayerName(FileSystem* fileSystem, const char* format, ...) {
    char text[kLayerNameSize];
    va_list args;
    va_start(args, format);
    // Cuts an overlong name to the buffer and always terminates it, so the copies below can take
    // the whole array.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    for (int32_t i = 0; i < m_layerCount; ++i)
        if (m_layers[i].fileSystem == fileSystem) std::memcpy(m_layers[i].name, text, sizeof text);
}

int32_t MultiFileSystem::FindLayer(const char* name) {
    for (int32_t i = 0; i < m_layerCount; ++i)
        if (m_layers[i].fileSystem->FileExists(name)) return i;
    return -1;
}

FileSystem* MultiFileSystem::GetLayer(int32_t index) const {
    return (index >= 0 && index < m_layerCount) ? m_layers[index].fileSystem : nullptr;
}

const char* MultiFileSystem::GetLayerName(int32_t index) const {
    return (index >= 0 && index < m_layerCount) ? m_layers[index].name : "";
}

// When no layer has the file, layer 0 gets the call, so a missing file is handled the way that
// layer handles it. Null only when there are no layers.
FileSystem* MultiFileSystem::SelectLayer(const char* name) {
    if (m_layerCount == 0) return nullptr;
    const int32_t found = FindLayer(name);
    return m_layers[found < 0 ? 0 : found].fileSystem;
}

// Null for a request that was not made here or that Process has already dropped.
FileSystem* MultiFileSystem::LayerOfRequest(FileRequest* request) const {
    auto it = std::lower_bound(m_requests.begin(), m_requests.end(), request,
                               [](const HeldRequest& h, const FileRequest* r) { return ByAddress(h.request, r); });
    return (it != m_requests.end() && it->request == request) ? it->layer : nullptr;
}

FileRequest* MultiFileSystem::RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) {
    FileSystem* layer = SelectLayer(name);
    if (!layer) return nullptr;
    FileRequest* request = layer->RequestRead(receiver, name, offset);
    if (!request) return nullptr;
    auto it = std::lower_bound(m_requests.begin(), m_requests.end(), request,
                               [](const HeldRequest& h, const FileRequest* r) { return ByAddress(h.request, r); });
    if (it == m_requests.end() || it->request != request) {
        m_requests.insert(it, HeldRequest{request, layer});
        // The extra reference also keeps the record from going back to its pool, so its address
        // stays unique in the list while it is held.
        request->AddRef();  // held until the request ends
    }
    return request;
}

File* MultiFileSystem::OpenFile(const char* name) {
    FileSystem* layer = SelectLayer(name);
    return layer ? layer->OpenFile(name) : nullptr;
}

bool MultiFileSystem::FileExists(const char* name) { return FindLayer(name) >= 0; }

uint32_t MultiFileSystem::GetFileSize(const char* name) {
    FileSystem* layer = SelectLayer(name);
    return layer ? layer->GetFileSize(name) : 0;
}

void MultiFileSystem::SetLanguageMask(uint32_t mask) {
    for (int32_t i = 0; i < m_layerCount; ++i) m_layers[i].fileSystem->SetLanguageMask(mask);
}

// Layer 0 answers for all, since SetLanguageMask gives every layer the same mask.
uint32_t MultiFileSystem::GetLanguageMask() {
    return m_layerCount > 0 ? m_layers[0].fileSystem->GetLanguageMask() : kAllLanguagesMask;
}

int32_t MultiFileSystem::GetStatus() {
    for (int32_t i = 0; i < m_layerCount; ++i)
        if (m_layers[i].fileSystem->GetStatus() == 1) return 1;
    return 0;
}

void MultiFileSystem::Process() {
    // Layers run before the scan: receivers called from here may add requests to m_requests, and
    // requests that end in this pass are dropped in the same pass.
    for (int32_t i = 0; i < m_layerCount; ++i) m_layers[i].fileSystem->Process();
    std::vector<FileRequest*> ended;
    // remove_if keeps the order of the remaining entries, so the list stays sorted for
    // lower_bound.
    auto keep = std::remove_if(m_requests.begin(), m_requests.end(), [&ended](const HeldRequest& h) {
        const int32_t state = h.request->GetState();
        if (state != kFileRequestDone && state != kFileRequestCancelled) return false;
        ended.push_back(h.request);
        return true;
    });
    m_requests.erase(keep, m_requests.end());
    // Released only after the erase, so the list no longer names a record that may be reused.
    for (FileRequest* request : ended) request->Release();
}

void MultiFileSystem::Synchronize() {
    for (int32_t i = 0; i < m_layerCount; ++i) m_layers[i].fileSystem->Synchronize();
}

void MultiFileSystem::Suspend() {
    for (int32_t i = 0; i < m_layerCount; ++i) m_layers[i].fileSystem->Suspend();
}

bool MultiFileSystem::Resume() {
    bool ok = true;
    // Resume stands before ok so that the remaining layers are still resumed after one has failed.
    for (int32_t i = 0; i < m_layerCount; ++i) ok = m_layers[i].fileSystem->Resume() && ok;
    return ok;
}

bool MultiFileSystem::IsSuspended() {
    for (int32_t i = 0; i < m_layerCount; ++i)
        if (m_layers[i].fileSystem->IsSuspended()) return true;
    return false;
}

void* MultiFileSystem::LockRequestBuffer(FileRequest* request, uint32_t* size) {
    *size = 0;
    FileSystem* layer = LayerOfRequest(request);
    return layer ? layer->LockRequestBuffer(request, size) : nullptr;
}

void MultiFileSystem::UnlockRequestBuffer(FileRequest* request) {
    if (FileSystem* layer = LayerOfRequest(request)) layer->UnlockRequestBuffer(request);
}

// An installed wrapper takes the place of the layered file system for general callers;
// GetMultiFileSystemLayers still reaches the layers themselves.
FileSystem* GetMultiFileSystem() { return s_wrapper ? s_wrapper : s_multiFileSystem; }
MultiFileSystem* GetMultiFileSystemLayers() { return s_multiFileSystem; }
void SetMultiFileSystem(MultiFileSystem* multiFileSystem) { s_multiFileSystem = multiFileSystem; }
void SetMultiFileSystemWrapper(FileSystem* wrapper) { s_wrapper = wrapper; }

namespace {

// Collects a whole file. Announced sizes other than the probed one (a container
// that unpacks to more) get a buffer of their own; bytes beyond the announced size
// or a read that ends short make the load fail rather than hand over a wrong file.
class WholeFileReceiver : public FileReceiver {
public:
    // One byte more than the file, for the terminator Take writes. The 1ull makes the sum 64-bit,
    // so a size of 0xFFFFFFFF does not wrap to 0.
    explicit WholeFileReceiver(uint32_t size) : m_buffer(new char[size + 1ull]), m_capacity(size) {}
    ~WholeFileReceiver() override { delete[] m_buffer; }

    void ReceiveStarted(FileRequest*, uint32_t totalSize) override {
        if (totalSize == m_capacity) return;
        delete[] m_buffer;
        m_buffer = new char[totalSize + 1ull];
        m_capacity = totalSize;
    }
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        // Summed in 64 bits so that a large offset cannot wrap past the check. With a capacity of
        // 100, 20 bytes at offset 90 give 110: the block is dropped whole and the load marked as
        // failed.
        if (static_cast<uint64_t>(offset) + size > m_capacity) {
            m_overflow = true;
        } else if (size) {
            std::memcpy(m_buffer + offset, data, size);
            m_received += size;
        }
        // Reports the full size even for a dropped block, so the read carries on to its end and
        // LoadWholeFile judges the result.
        return size;
    }
    void ReceiveCancelled(FileRequest*) override { m_finished = true; }
    void ReceiveCompleted(FileRequest*) override {
        m_finished = true;
        m_completed = true;
    }

    // Hands the buffer to the caller, who frees it with delete[]; the destructor then finds null.
    // Call it once only.
    char* Take() {
        char* b = m_buffer;
        m_buffer = nullptr;
        b[m_capacity] = '\0';
        return b;
    }

    char* m_buffer;
    uint32_t m_capacity;
    uint64_t m_received = 0;
    bool m_overflow = false;
    // Set by the last call of either kind, while m_completed is set only when the read was not
    // cancelled.
    bool m_finished = false;
    bool m_completed = false;
};

}  // namespace

// Returns a zero-terminated buffer the caller owns, or null with *size at 0 for a missing, empty,
// cancelled or incomplete file. Not for use inside a disk file system receiver: Process returns at
// once there, and the wait would not end.
char* LoadWholeFile(const char* name, FileSystem* fileSystem, uint32_t* size) {
    if (size) *size = 0;
    if (!name || !fileSystem) return nullptr;
    const uint32_t fileSize = fileSystem->GetFileSize(name);
    if (fileSize == 0) return nullptr;
    WholeFileReceiver receiver(fileSize);
    FileRequest* request = fileSystem->RequestRead(&receiver, name, 0);
    if (!request) return nullptr;
    request->Submit(kFilePriorityUrgent);
    FileSystem* multi = GetMultiFileSystem();
    bool cancelled = false;
    // The receiver lives on this stack: wait for its last call, not only for the
    // request's state.
    while (!receiver.m_finished) {
        fileSystem->Process();
        // Keeps the layers moving too, in case the given file system reads through them; skipped
        // when they are the same object, which has just been processed.
        if (multi && multi != fileSystem) multi->Process();
        // Checked before the suspend test so that a load that has just finished is not cancelled.
        if (receiver.m_finished) break;
        if (!cancelled && fileSystem->IsSuspended()) {
            // Nothing is read while suspended and nothing here resumes.
            request->Cancel();
            // Cancel is sent once; the loop goes on until the receiver has been told.
            cancelled = true;
            continue;
        }
        std::this_thread::yield();
    }
    // Another pass lets the layered file system drop its own reference if the request had not
    // reached its end state at the last scan.
    if (multi) multi->Process();
    request->Release();
    if (!receiver.m_completed) return nullptr;
    if (receiver.m_overflow || receiver.m_received != receiver.m_capacity) {
        QEL_DPRINTF(g_dcResource, "[LoadWholeFile] %s: read %llu of %u bytes%s\n", name,
                    static_cast<unsigned long long>(receiver.m_received), receiver.m_capacity,
                    receiver.m_overflow ? ", more than announced" : "");
        return nullptr;
    }
    // An announced size of 0 passes the check above with 0 of 0 bytes received, but still counts
    // as no file.
    if (receiver.m_capacity == 0) return nullptr;
    if (size) *size = receiver.m_capacity;
    return receiver.Take();
}

}  // namespace qel
