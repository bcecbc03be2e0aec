/*
 * Lays out, serializes and checks the container file, and converts the texts it carries. A record
 * is filled through its setters, then ComputeLayout derives offsets and checksums from the sizes,
 * and UserData_BuildFile emits the sections in that same order. UserData_ParseFile goes the other
 * way and checks each layer before using the next. The record only points at part and thumbnail
 * data, so those buffers must stay alive and unchanged until the file is built.
 */
#include "net/userdata/user_data_file.h"

#include <cstring>

#include "core/util/crc32.h"

void UserDataStoreHeader(uint8_t out[kUserDataHeaderSize], const UserDataHeader& h) {
    // This is the order in the file. The header's own CRC comes last, so that it can cover the 24
    // bytes before it.
    const uint32_t words[7] = {h.magic, h.version, h.gameMagic, h.gameDataVersion, h.partCount, h.tableCrc, h.headerCrc};
    for (int i = 0; i < 7; ++i) UserDataStoreU32(out + 4 * i, words[i]);
}

UserDataHeader UserDataLoadHeader(const uint8_t in[kUserDataHeaderSize]) {
    UserDataHeader h;
    h.magic = UserDataLoadU32(in);
    h.version = UserDataLoadU32(in + 4);
    h.gameMagic = UserDataLoadU32(in + 8);
    h.gameDataVersion = UserDataLoadU32(in + 12);
    h.partCount = UserDataLoadU32(in + 16);
    h.tableCrc = UserDataLoadU32(in + 20);
    h.headerCrc = UserDataLoadU32(in + 24);
    return h;
}

std::vector<uint8_t> UserDataStoreTable(const std::vector<UserDataPart>& parts) {
    std::vector<uint8_t> table(parts.size() * kUserDataPartEntrySize);
    for (size_t i = 0; i < parts.size(); ++i) {
        // Entry i starts at 12 * i with size, offset and CRC, the order UserData_ParseFile reads
        // them in.
        UserDataStoreU32(&table[i * 12], parts[i].size);
        UserDataStoreU32(&table[i * 12 + 4], parts[i].offset);
        UserDataStoreU32(&table[i * 12 + 8], parts[i].crc);
    }
    return table;
}

int32_t Utf8ToUtf16Cut(const char* text, char16_t* out, int32_t units) {
    // Without room for even a terminator, nothing is written.
    if (units <= 0) return 0;
    int32_t n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        // The default for a byte that starts no valid sequence: it gives one U+FFFD and the scan
        // moves on by a single byte.
        uint32_t cp = 0xFFFD;
        int len = 1;
        if (p[0] < 0x80) {
            cp = p[0];
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            len = 2;
            // An overlong form is refused: C1 81 would decode to 0x41, which fits one byte. Both
            // bytes are consumed for one U+FFFD.
            if (cp < 0x80) cp = 0xFFFD;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            len = 3;
            // Surrogate values are refused along with overlong forms; passed through, they would
            // be unpaired halves in the UTF-16 output.
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        } else if ((p[0] & 0xF8) == 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
            cp = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        const int32_t need = cp >= 0x10000 ? 2 : 1;
        // Stop before a character that would not fit whole beside the terminator.
        if (n + need > units - 1) break;
        if (need == 2) {
            // For U+1F600 the remainder is 0xF600: its upper bits give 0xD83D, its low ten bits
            // 0xDE00.
            out[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<char16_t>(cp);
        }
        p += len;
    }
    // The loop keeps one unit free for this. With room for 4 units and 2 written, a surrogate pair
    // no longer fits, so the text ends at 2.
    out[n] = 0;
    return n;
}

std::string Utf16ToUtf8(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t cp = *p;
        // A pair is joined into one code point and its second unit skipped; a half without its
        // partner becomes U+FFFD. Looking at p[1] is in bounds, as the current unit is not the
        // terminator.
        if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void SaveFileRequest::SetFileName(const char16_t* name) {
    int32_t n = 0;
    for (; name && name[n] && n < kUserDataNameUnits - 1; ++n) fileName[n] = name[n];
    fileName[n] = 0;
}

// A null name gives an empty one.
void SaveFileRequest::SetFileNameUtf8(const char* name) { Utf8ToUtf16Cut(name, fileName, kUserDataNameUnits); }

void SaveFileRequest::SetRichHeader(const char* gameName, const char* saveName, const char* levelName,
                                    const char* comments, const uint8_t guid[16], const uint8_t* thumbnailData,
                                    uint32_t thumbnailBytes) {
    // Zeroing also terminates the texts: at most 1023 of the 1024 units are filled below. The
    // thumbnail offset at 12 stays zero until ComputeLayout, as it depends on the number of parts.
    richHeader.assign(kRichHeaderSize, 0);
    hasRichHeader = true;
    UserDataStoreU32(&richHeader[0], kRichHeaderMagic);
    UserDataStoreU32(&richHeader[4], kRichHeaderVersion);
    UserDataStoreU32(&richHeader[8], kRichHeaderSize);
    UserDataStoreU32(&richHeader[20], thumbnailData ? thumbnailBytes : 0);
    if (guid) std::memcpy(&richHeader[kRichHeaderGuidOffset], guid, 16);
    const char* texts[4] = {gameName, saveName, levelName, comments};
    for (int i = 0; i < 4; ++i) {
        char16_t wide[kRichHeaderTextUnits];
        const int32_t n = Utf8ToUtf16Cut(texts[i], wide, kRichHeaderTextUnits);
        for (int32_t u = 0; u < n; ++u) {
            // Low byte first, whatever the machine's byte order: unit 2 of the save name goes to
            // bytes 2092 and 2093.
            richHeader[kRichHeaderTextOffsets[i] + 2 * u] = static_cast<uint8_t>(wide[u]);
            richHeader[kRichHeaderTextOffsets[i] + 2 * u + 1] = static_cast<uint8_t>(wide[u] >> 8);
        }
    }
    thumbnail = thumbnailData;
    // Zero without a thumbnail, so the layout reserves no space for data that UserData_BuildFile
    // leaves out.
    thumbnailSize = thumbnailData ? thumbnailBytes : 0;
}

void SaveFileRequest::SetPartCount(uint32_t count) {
    // A complete record with the same count keeps its entries and data pointers.
    if (count != parts.size() || !complete) {
        parts.assign(count, UserDataPart{});
        partData.assign(count, nullptr);
    }
    header.partCount = count;
}

void SaveFileRequest::SetPart(uint32_t index, const uint8_t* data, uint32_t size) {
    // SetPartCount has to come first: an index outside the arrays is ignored.
    if (index >= parts.size()) return;
    // The CRC is taken now, so changing the data afterwards would make the built file fail its
    // check. The offset stays zero until ComputeLayout.
    parts[index] = UserDataPart{size, 0, qel::ComputeCrc32(data, size)};
    partData[index] = data;
}

void SaveFileRequest::ComputeLayout() {
    header.magic = kUserDataMagic;
    header.version = kUserDataVersion;
    header.partCount = static_cast<uint32_t>(parts.size());
    // Offsets count from the start of the file. Three parts give 28 + 36 = 64, where the first
    // part lies if there is no rich header.
    uint32_t offset = kUserDataHeaderSize + kUserDataPartEntrySize * header.partCount;
    if (hasRichHeader) {
        offset += kRichHeaderSize;
        // Stored relative to the end of the rich header, unlike the part offsets. With three parts
        // it is 64, while the thumbnail sits at 8296 in the file; if it has 1000 bytes, the first
        // part starts at 9296.
        UserDataStoreU32(&richHeader[12], offset - kRichHeaderSize);
        // Upper half of the 64-bit thumbnail offset.
        UserDataStoreU32(&richHeader[16], 0);
        UserDataStoreU32(&richHeader[20], thumbnailSize);
        offset += thumbnailSize;
    }
    for (UserDataPart& part : parts) {
        part.offset = offset;
        offset += part.size;
    }
    const std::vector<uint8_t> table = UserDataStoreTable(parts);
    // The order matters: the table needs the final offsets, and the header CRC covers the table
    // CRC.
    header.tableCrc = qel::ComputeCrc32(table.data(), table.size());
    uint8_t bytes[kUserDataHeaderSize];
    UserDataStoreHeader(bytes, header);
    // Only the first 24 bytes are summed, so the old headerCrc stored in the last four has no
    // effect.
    header.headerCrc = qel::ComputeCrc32(bytes, 24);
}

// Adds up the same sections as ComputeLayout but needs only the sizes, not the offsets.
uint32_t SaveFileRequest::FileSize() const {
    uint32_t size = kUserDataHeaderSize + kUserDataPartEntrySize * static_cast<uint32_t>(parts.size());
    if (hasRichHeader) size += kRichHeaderSize + thumbnailSize;
    for (const UserDataPart& part : parts) size += part.size;
    return size;
}

std::vector<uint8_t> UserData_BuildFile(SaveFileRequest& request) {
    // Changes the record: its offsets and checksums are computed here, so the caller need not do
    // it first.
    request.ComputeLayout();
    std::vector<uint8_t> file;
    file.reserve(request.FileSize());
    if (request.hasRichHeader) file.insert(file.end(), request.richHeader.begin(), request.richHeader.end());
    uint8_t header[kUserDataHeaderSize];
    UserDataStoreHeader(header, request.header);
    file.insert(file.end(), header, header + kUserDataHeaderSize);
    const std::vector<uint8_t> table = UserDataStoreTable(request.parts);
    file.insert(file.end(), table.begin(), table.end());
    // The thumbnail goes between table and parts, since the part offsets already count it.
    if (request.hasRichHeader && request.thumbnail)
        file.insert(file.end(), request.thumbnail, request.thumbnail + request.thumbnailSize);
    for (size_t i = 0; i < request.parts.size(); ++i)
        if (request.partData[i]) file.insert(file.end(), request.partData[i], request.partData[i] + request.parts[i].size);
    return file;
}

UserDataResult UserData_ParseFile(const uint8_t* data, size_t size, UserDataHeader* outHeader,
                                  std::vector<UserDataPart>* outParts) {
    // The first eight bytes are read below to tell the two forms apart.
    if (size < 8) return UserDataResult::NotContainer;
    size_t at = 0;
    if (UserDataLoadU32(data) == kRichHeaderMagic && UserDataLoadU32(data + 4) == kRichHeaderVersion) {
        at = kRichHeaderSize;
    } else if (UserDataLoadU32(data) != kUserDataMagic || UserDataLoadU32(data + 4) != kUserDataVersion) {
        return UserDataResult::NotContainer;
    }
    // The file is cut short. Passing this check also keeps the later size - at from wrapping.
    if (size < at + kUserDataHeaderSize) return UserDataResult::IoError;
    const UserDataHeader header = UserDataLoadHeader(data + at);
    // After a rich header this is the first look at the inner header; for a plain file it repeats
    // the test above.
    if (header.magic != kUserDataMagic || header.version != kUserDataVersion) return UserDataResult::NotContainer;
    if (qel::ComputeCrc32(data + at, 24) != header.headerCrc) return UserDataResult::CrcMismatch;
    // Bounds the table to 64 * 12 = 768 bytes before its size is used.
    if (header.partCount > kUserDataMaxParts) return UserDataResult::NotContainer;
    at += kUserDataHeaderSize;
    const size_t tableBytes = static_cast<size_t>(header.partCount) * kUserDataPartEntrySize;
    if (size - at < tableBytes) return UserDataResult::IoError;
    if (qel::ComputeCrc32(data + at, tableBytes) != header.tableCrc) return UserDataResult::CrcMismatch;
    std::vector<UserDataPart> parts(header.partCount);
    for (uint32_t i = 0; i < header.partCount; ++i) {
        const uint8_t* e = data + at + i * kUserDataPartEntrySize;
        parts[i] = UserDataPart{UserDataLoadU32(e), UserDataLoadU32(e + 4), UserDataLoadU32(e + 8)};
        // Compared by subtraction, since the sum of two 32-bit values could wrap. In a file of
        // 1000 bytes, a part of 200 at offset 900 is refused, as only 100 remain.
        if (parts[i].offset > size || parts[i].size > size - parts[i].offset) return UserDataResult::IoError;
        if (qel::ComputeCrc32(data + parts[i].offset, parts[i].size) != parts[i].crc) return UserDataResult::CrcMismatch;
    }
    // The outputs are written only after every check has passed, so a failure leaves them as they
    // were. Either may be null.
    if (outHeader) *outHeader = header;
    if (outParts) *outParts = std::move(parts);
    return UserDataResult::Ok;
}
