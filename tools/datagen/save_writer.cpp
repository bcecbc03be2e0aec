/*
 * Builds demo saves in memory from the inside out: a fresh save buffer supplies the records of a
 * save part, and the part goes into a user data file with an optional rich header. A separate path
 * encodes small PNG icons chunk by chunk and adds them to an archive. Nothing is kept between
 * calls, so the same input gives the same bytes.
 */
#include "datagen/save_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "data/save/local_save.h"
#include "data/save/save_buffer.h"
#include "net/userdata/user_data_file.h"

namespace datagen {

namespace {

void PutBE32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PngChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the four type letters and the data but not the length, so those two are
    // joined first. The length written before them counts the data alone.
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBE32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

Bytes BuildLevelIconPng(int32_t index) {
    constexpr uint32_t kSide = 8;
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBE32(header, kSide);
    PutBE32(header, kSide);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    PngChunk(png, "IHDR", header);
    Bytes raw;
    for (uint32_t y = 0; y < kSide; ++y) {
        raw.push_back(0);  // filter: none
        // Indices 0 to 7 give reds of 0 to 224, and x and y reach 16 * 7 = 112, so the casts to a
        // byte lose nothing for the demo icons.
        for (uint32_t x = 0; x < kSide; ++x)
            raw.insert(raw.end(), {static_cast<uint8_t>(32 * index), static_cast<uint8_t>(16 * x), static_cast<uint8_t>(16 * y)});
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    // compress lowers size from the worst-case bound to the real length; without this cut the IDAT
    // chunk would carry unused bytes after the stream.
    packed.resize(size);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    return png;
}

void AddDemoSaveIcons(ArchiveWriter& archive) {
    for (int32_t i = 0; i < 8; ++i) archive.AddFile(SAVE_IconPath(i), BuildLevelIconPng(i));
}

Bytes BuildFreshSaveBuffer() {
    Bytes buffer(kSaveBufferSize, 0);
    // A record starts with a word holding its length in 32-bit words above the low eight bits and
    // its type below them. A 64-byte record would store 16 << 8 plus the type.
    SaveStoreU32(&buffer[0], (kProfileRecordSize / 4) << 8 | kSaveTypeFixed);
    SaveStoreU32(&buffer[kProfileRecordSize], (kProfileRecordSize / 4) << 8 | kSaveTypeFixed);
    SaveStoreU32(&buffer[kSaveProgressOffset], (kProgressRecordSize / 4) << 8 | kSaveTypeFixed);
    SaveStoreU16(&buffer[profile::kVersion.offset], kProfileVersionCurrent);
    SaveStoreU16(&buffer[kProfileRecordSize + profile::kVersion.offset], kProfileVersionCurrent);
    SaveStoreU16(&buffer[kSaveProgressOffset + profile::kVersion.offset], kProfileVersionCurrent);
    // The used count is the byte offset just past the progress record.
    SaveStoreU32(&buffer[kSaveUsedOffset], kSaveProgressOffset + kProgressRecordSize);
    SaveStoreU32(&buffer[kSaveEndMarkerOffset], kSaveEndMarker);
    return buffer;
}

Bytes BuildLocalSavePart(const LocalSaveSpec& spec) {
    const Bytes buffer = BuildFreshSaveBuffer();
    Bytes part(kLocalSavePartSize, 0);
    std::memcpy(part.data(), buffer.data(), 2 * kProfileRecordSize);
    part[profile::kIconDigit.offset] = static_cast<uint8_t>(spec.iconDigit);
    // The area mask goes into both profile records, while the icon digit above is set in the first
    // one alone.
    part[profile::kSaveAreasPresent.offset] = spec.areas;
    part[kProfileRecordSize + profile::kSaveAreasPresent.offset] = spec.areas;
    for (int32_t area = 0; area < 2; ++area) {
        if ((spec.areas & (1u << area)) == 0) continue;
        std::memcpy(&part[kLocalSaveAreaOffset[area]], &buffer[kSaveProgressOffset], kLocalSaveAreaSize);
        // The slot byte is 2 for the first area and 3 for the second. A mask of 2 therefore skips
        // area 0 and writes just the copy with slot byte 3.
        part[kLocalSaveAreaOffset[area] + kProgressSlotByteOffset] = static_cast<uint8_t>(2 + area);
    }
    return part;
}

Bytes BuildLocalSaveFile(const LocalSaveSpec& spec) {
    const Bytes part = BuildLocalSavePart(spec);
    SaveFileRequest request;
    request.header.gameMagic = kLocalSaveGameMagic;
    request.header.gameDataVersion = spec.gameDataVersion;
    if (spec.richHeader) {
        const uint8_t guid[16] = {};
        request.SetRichHeader("vemra", "", "demo", "", guid, spec.thumbnail.empty() ? nullptr : spec.thumbnail.data(),
                              static_cast<uint32_t>(spec.thumbnail.size()));
    }
    request.SetPartCount(1);
    request.SetPart(0, part.data(), static_cast<uint32_t>(part.size()));
    return UserData_BuildFile(request);
}

}  // namespace datagen
