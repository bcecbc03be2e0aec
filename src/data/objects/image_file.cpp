/*
 * Loads an image file synchronously on top of the asynchronous file system. LoadImageFile puts an
 * ImageLoader on its stack, submits a read and pumps the file system until the loader has had its
 * completed or cancelled call. Meanwhile the loader passes each part to a render image and keeps
 * its own copy of the header, which ImageWhole uses to judge whether enough bytes came. The loader
 * owns the image until TakeImage hands it over.
 */
#include "data/objects/image_file.h"

#include <string>
#include <thread>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_section.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_image.h"

namespace qel {

namespace {

// Null until SetImageLoadWaitHook sets it; the wait loop tests for that.
void (*s_waitHook)() = nullptr;

void ReportUnopened(const std::string& path) { QEL_DPRINTF(g_dcResource, "Cannot open image: %s\n", path.c_str()); }

}  // namespace

ImageLoader::~ImageLoader() {
    // Drops an image nobody took, as when the file turns out to be incomplete.
    if (m_image != nullptr) m_image->Release();
}

void ImageLoader::ReceiveStarted(FileRequest*, uint32_t) {
    // A start after an earlier one discards the previous image and its byte count.
    if (m_image != nullptr) m_image->Release();
    PCRenderDevice* device = GetPCRenderDevice();
    m_image = device != nullptr ? device->CreateRenderImage() : new PCRenderImage(nullptr);
    m_received = 0;
}

uint32_t ImageLoader::ReceiveData(const void* data, uint32_t size, uint32_t offset) {
    if (m_image != nullptr && size != 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_image->ReceiveData(bytes, size, offset);
        // Copies just the part of this block that overlaps the header, which may arrive in pieces.
        // A block at offset 4 fills m_header from index 4 with bytes[0] onwards. The sums are
        // 64-bit so that offset plus size can't wrap.
        for (uint64_t at = offset; at < kRenderImageHeaderSize && at < static_cast<uint64_t>(offset) + size; ++at)
            m_header[at] = bytes[at - offset];
        const uint64_t end = static_cast<uint64_t>(offset) + size;
        // Keeps the furthest end reached, not a sum: 50 bytes at offset 100 give 150, and a later
        // 100 bytes at offset 0 leave it at 150.
        if (end > m_received) m_received = end;
    }
    return size;
}

void ImageLoader::ReceiveCompleted(FileRequest*) {
    m_finished = true;
    m_completed = true;
}

void ImageLoader::ReceiveCancelled(FileRequest*) {
    // Finished without completed is how LoadImageFile tells a cancelled read from a whole one.
    m_finished = true;
    if (m_image != nullptr) m_image->Release();
    m_image = nullptr;
}

PCRenderImage* ImageLoader::TakeImage() {
    PCRenderImage* image = m_image;
    // Clearing the member passes the reference to the caller, so the destructor won't release it.
    m_image = nullptr;
    return image;
}

bool ImageLoader::ImageWhole() const {
    if (m_image == nullptr) return false;
    uint32_t width = 0, height = 0;
    // The image keeps no size when its header named an unknown format or a
    // size of 0.
    m_image->GetSize(&width, &height);
    if (width == 0 || height == 0) return false;
    const RenderImageHeader header = LoadRenderImageHeader(m_header);
    uint32_t format = 0;
    if (m_received < kRenderImageHeaderSize || !RenderImageFormat(header.formatIndex, &format)) return false;
    // Format index 4 names no texel format: nothing to sample, nothing to read.
    const uint64_t texels = format != 0 ? TextureLevelSize(format, header.width, header.height) : 0;
    // The header test above keeps this unsigned subtraction from wrapping. Extra bytes after the
    // texels are accepted.
    return m_received - kRenderImageHeaderSize >= texels;
}

IRenderImage* LoadImageFile(const char* name, uint32_t formatWord) {
    const std::string path = std::string(GetResolveDataRoot()) + "image\\" + (name != nullptr ? name : "") + ".raw";
    FileSystem* fs = GetMultiFileSystem();
    // A read of a file no layer holds would wait for it for ever.
    if (fs == nullptr || !fs->FileExists(path.c_str()) || fs->GetFileSize(path.c_str()) == 0) {
        ReportUnopened(path);
        return nullptr;
    }
    ImageLoader loader(formatWord);
    FileRequest* request = fs->RequestRead(&loader, path.c_str(), 0);
    if (request == nullptr) FatalError("Cannot open image: %s", path.c_str());
    request->Submit(kFilePriorityUrgent);
    bool cancelled = false;
    // The loader lives on this stack: wait for its last call.
    while (!loader.Finished()) {
        fs->Process();
        if (loader.Finished()) break;
        // The hook is held back while a cinematic is current.
        if (gGT.currentCinematic == nullptr && s_waitHook != nullptr) s_waitHook();
        // Cancels once only, then keeps looping, since the loader must outlive the request's last
        // call.
        if (!cancelled && fs->IsSuspended()) {
            request->Cancel();
            cancelled = true;
            continue;
        }
        std::this_thread::yield();
    }
    fs->Process();
    request->Release();
    if (!loader.Completed()) return nullptr;
    if (!loader.ImageWhole()) {
        ReportUnopened(path);
        return nullptr;
    }
    // The caller now holds the image and must release it.
    return loader.TakeImage();
}

void SetImageLoadWaitHook(void (*hook)()) { s_waitHook = hook; }

}  // namespace qel
