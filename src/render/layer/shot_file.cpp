/*
 * Writes one picture in a single pass: the path's extension picks the encoder, the encoder turns
 * one BGRA row at a time into RGB in a small buffer, and the row goes straight to the open file.
 * Both encoders only report success or failure. Closing the file, and deleting it after a failure,
 * is left to the entry point.
 */
#include "render/layer/shot_file.h"

#include <strings.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace {

constexpr int kJpegQuality = 85;

// The fourth byte of each pixel is dropped, so 10 20 30 FF becomes 30 20 10. The output needs
// width * 3 bytes.
void ToRgbRow(const uint8_t* bgra, uint32_t width, uint8_t* rgb) {
    for (uint32_t x = 0; x < width; ++x) {
        rgb[x * 3 + 0] = bgra[x * 4 + 2];
        rgb[x * 3 + 1] = bgra[x * 4 + 1];
        rgb[x * 3 + 2] = bgra[x * 4 + 0];
    }
}

bool WritePpm(FILE* f, const uint8_t* pixels, uint32_t width, uint32_t height) {
    bool ok = std::fprintf(f, "P6\n%u %u\n255\n", width, height) > 0;
    std::unique_ptr<uint8_t[]> row = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * 3);
    for (uint32_t y = 0; y < height && ok; ++y) {
        ToRgbRow(pixels + static_cast<size_t>(y) * width * 4, width, row.get());
        ok = std::fwrite(row.get(), 3, width, f) == width;
    }
    return ok;
}

// libjpeg reports its errors through a callback that must not return: it
// jumps back to the writer, which then gives up on the file.
struct JpegError {
    // Must stay the first member: OnJpegError casts libjpeg's pointer to this base back to the
    // whole JpegError.
    jpeg_error_mgr base;
    std::jmp_buf back;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }

bool WriteJpeg(FILE* f, const uint8_t* pixels, uint32_t width, uint32_t height) {
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = &OnJpegError;
    // The row buffer outlives the jump: it is made before the jump target.
    std::unique_ptr<uint8_t[]> row = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * 3);
    // Set before jpeg_create_compress, because that call can fail too. Destroying is still valid
    // then, as info starts zeroed and libjpeg skips an object without a memory manager.
    if (setjmp(error.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    // jpeg_set_defaults reads the input colour space, so this has to be set first.
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        ToRgbRow(pixels + static_cast<size_t>(info.next_scanline) * width * 4, width, row.get());
        JSAMPROW rows[1] = {row.get()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool RENDER_ShotIsJpeg(const char* path) {
    if (path == nullptr) return false;
    const char* dot = std::strrchr(path, '.');
    // Only the last dot counts: "a.jpg.ppm" is no JPEG, and a name without a dot becomes a PPM.
    return dot != nullptr && (strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpeg") == 0);
}

bool RENDER_WriteShotFile(const char* path, const uint8_t* bgraPixels, uint32_t width, uint32_t height) {
    if (path == nullptr || bgraPixels == nullptr || width == 0 || height == 0) return false;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    bool ok = RENDER_ShotIsJpeg(path) ? WriteJpeg(f, bgraPixels, width, height) : WritePpm(f, bgraPixels, width, height);
    // fclose stands first so that it runs even after a failed write. Its result matters because
    // buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    // A half-written file would pass for a picture.
    if (!ok) std::remove(path);
    return ok;
}
