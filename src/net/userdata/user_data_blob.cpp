/*
 * Converts containers to and from their stored form, and file names to and from the 8-bit code
 * page. Encoding and decoding each make a single pass with the whole input and output in memory,
 * and both use the same size limit, so whatever the encoder accepts fits the decoder's bounds. The
 * two name conversions share one table, and a character outside the code page comes back as a
 * question mark.
 */
#include "net/userdata/user_data_blob.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr size_t kSizeWord = 4;
constexpr size_t kMaxNameBytes = 259;

// Code points of Windows-1252's 0x80-0x9F (0: no character there).
constexpr char16_t kHighCodes[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// ASCII and 0xA0-0xFF keep their value. The rest is searched in the table, where the index gives
// the byte: 0x20AC is entry 0 and becomes 0x80, 0x0178 is entry 31 and becomes 0x9F.
char ToWindows1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHighCodes[i] != 0 && kHighCodes[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

// Three bytes are enough here, since the callers' values come from single bytes or the 16-bit
// table: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

size_t UserData_MaxStoredSize() { return kSizeWord + compressBound(kUserDataMaxFileSize); }

bool UserData_EncodeBlob(const uint8_t* file, size_t size, std::vector<uint8_t>* blob) {
    if (file == nullptr || size == 0 || size > kUserDataMaxFileSize) return false;
    const uLong bound = compressBound(static_cast<uLong>(size));
    // Sized for the worst case, so one deflate call with Z_FINISH can complete the stream; any
    // result but Z_STREAM_END is a failure.
    blob->assign(kSizeWord + bound, 0);
    UserDataStoreU32(blob->data(), static_cast<uint32_t>(size));
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(file);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = blob->data() + kSizeWord;
    z.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&z, Z_FINISH);
    const uLong written = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END) return false;
    // Cuts the unused room: 1000 bytes deflated to 300 give a blob of 304.
    blob->resize(kSizeWord + written);
    return true;
}

bool UserData_DecodeStoredFile(const uint8_t* stored, size_t size, std::vector<uint8_t>* file) {
    file->clear();
    if (stored == nullptr || size < kSizeWord || size > UserData_MaxStoredSize()) return false;
    const uint32_t first = UserDataLoadU32(stored);
    if (first == kRichHeaderMagic || first == kUserDataMagic) {
        // Tighter than the check above, which also leaves room for the size word and zlib's
        // overhead.
        if (size > kUserDataMaxFileSize) return false;
        file->assign(stored, stored + size);
        return true;
    }
    // The size word is outside data: it is checked before anything is
    // allocated for it.
    if (first == 0 || first > kUserDataMaxFileSize) return false;
    file->assign(first, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        file->clear();
        return false;
    }
    z.next_in = const_cast<Bytef*>(stored + kSizeWord);
    z.avail_in = static_cast<uInt>(size - kSizeWord);
    z.next_out = file->data();
    z.avail_out = first;
    // May return Z_OK with the output full but the end of the stream not yet processed, hence the
    // second call below.
    int result = inflate(&z, Z_SYNC_FLUSH);
    if (result == Z_OK && z.avail_out == 0) {
        // The output is full: the stream must end here, with nothing more.
        uint8_t extra = 0;
        // One spare byte lets inflate go on to the end of the stream. If it gets filled, the
        // stream holds more than the size word announced.
        z.next_out = &extra;
        z.avail_out = 1;
        result = inflate(&z, Z_SYNC_FLUSH);
        if (z.avail_out == 0) result = Z_DATA_ERROR;
    }
    // The length is compared as well: a stream that ends properly after 60 bytes under a size word
    // of 100 is refused.
    const bool whole = result == Z_STREAM_END && z.total_out == first;
    inflateEnd(&z);
    if (!whole) file->clear();
    return whole;
}

std::string UserData_ToWindows1252(const char16_t* name) {
    std::string out;
    for (size_t i = 0; name != nullptr && name[i] != 0 && out.size() < kMaxNameBytes; ++i) {
        char32_t c = name[i];
        // A surrogate pair is one character and gives one question mark, not two. Reading the next
        // unit stays in bounds, because the current one is not the terminator.
        if (c >= 0xD800 && c <= 0xDBFF && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(ToWindows1252(c));
    }
    return out;
}

std::string UserData_Windows1252ToUtf8(const std::string& name) {
    std::string out;
    for (const char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t c = b;
        // Bytes without a character in the table, such as 0x81, become a question mark.
        if (b >= 0x80 && b < 0xA0) c = kHighCodes[b - 0x80] != 0 ? kHighCodes[b - 0x80] : u'?';
        AppendUtf8(&out, c);
    }
    return out;
}
