// Pictures of the data folder: "image\<name>.raw" files, each a render image
// blob (the 128-byte header and one level of texels of
// render/backend/formats/render_image_format.h) that is streamed into a
// render image of the render device as it is read. Main thread only.
#pragma once
#include <cstdint>

#include "data/fs/file_system.h"
#include "render/backend/formats/render_image_format.h"

namespace qel {

class PCRenderImage;
class IRenderImage;

// The receiver of one image read: the render device makes the image when the
// read starts and every byte goes into it. The loader keeps the image until
// it is taken; a loader dropped with its image releases it.
class ImageLoader : public FileReceiver {
public:
    // The render images here take their format from their header: a non-zero
    // format word is kept and has nothing further to set.
    explicit ImageLoader(uint32_t formatWord) : m_formatWord(formatWord) {}
    ~ImageLoader() override;

    void ReceiveStarted(FileRequest* request, uint32_t totalSize) override;
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override;
    void ReceiveCompleted(FileRequest* request) override;
    void ReceiveCancelled(FileRequest* request) override;

    bool Finished() const { return m_finished; }
    bool Completed() const { return m_completed; }
    // Null before the read starts, after a cancel and once taken.
    PCRenderImage* TakeImage();
    // Whether every byte the header calls for arrived and the header names a
    // known format and a size above 0.
    bool ImageWhole() const;

private:
    PCRenderImage* m_image = nullptr;
    uint8_t m_header[kRenderImageHeaderSize] = {};
    uint32_t m_formatWord;
    uint64_t m_received = 0;
    bool m_finished = false;
    bool m_completed = false;
};

// Reads "<data root>image\<name>.raw" through the multi file system and waits
// for it, pumping the file system (and, through the installed wait hook, the
// streams and the sound while no cinematic plays). A missing or empty file,
// one whose texels run short of what its header names, or a header with an
// unknown format or a size of 0, gives null and "Cannot open image: <path>".
// Null too when the file system is suspended during the wait. The caller owns
// the image (its Release gives it up). A read that cannot even be requested
// is fatal.
IRenderImage* LoadImageFile(const char* name, uint32_t formatWord);

// Run at each wait step of LoadImageFile while no cinematic plays; the sound
// layer installs it. Null: nothing.
void SetImageLoadWaitHook(void (*hook)());

}  // namespace qel
