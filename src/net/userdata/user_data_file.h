// The user-data container file: saved games, the profile and screenshots are
// stored in it. Little-endian, no pointers:
//
//   offset         size        content
//   0              8232        optional rich header: "RGMH", version 1, size 8232,
//                              thumbnail offset (uint64, from the end of this
//                              header), thumbnail size, game GUID (16 bytes),
//                              four UTF-16 texts of 1024 units at 40, 2088,
//                              4136 and 6184 (game name, save name, level name,
//                              comments)
//   0 or 8232      28          header: "PCUD", version 256, game magic, game
//                              data version, part count, CRC-32 of the part
//                              table, CRC-32 of the 24 bytes before it
//   then           12 x count  part table: {size, absolute offset, CRC-32 of the part}
//   then           thumbnail   the thumbnail image (rich header only)
//   then           parts       in table order
//
// CRCs are ComputeCrc32 (core/util/crc32.h). The reader checks every magic,
// version, CRC, count, offset and size before it trusts any of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kRichHeaderMagic = 0x484D4752;   // "RGMH"
constexpr uint32_t kRichHeaderVersion = 1;
constexpr uint32_t kRichHeaderSize = 8232;
constexpr uint32_t kRichHeaderGuidOffset = 24;
constexpr uint32_t kRichHeaderTextOffsets[4] = {40, 2088, 4136, 6184};
constexpr uint32_t kRichHeaderTextUnits = 1024;
static_assert(kRichHeaderTextOffsets[3] + 2 * kRichHeaderTextUnits == kRichHeaderSize);
constexpr uint32_t kUserDataMagic = 0x44554350;      // "PCUD"
constexpr uint32_t kUserDataVersion = 256;
constexpr uint32_t kUserDataHeaderSize = 28;
constexpr uint32_t kUserDataPartEntrySize = 12;
// Longest file name in UTF-16 units, terminator included.
constexpr int32_t kUserDataNameUnits = 260;
// More parts than any game file has: a count above it is damage.
constexpr uint32_t kUserDataMaxParts = 64;

struct UserDataHeader {
    uint32_t magic = kUserDataMagic;
    uint32_t version = kUserDataVersion;
    uint32_t gameMagic = 0;
    uint32_t gameDataVersion = 0;
    uint32_t partCount = 0;
    uint32_t tableCrc = 0;
    uint32_t headerCrc = 0;
};

struct UserDataPart {
    uint32_t size = 0;
    uint32_t offset = 0;
    uint32_t crc = 0;
};

// Little-endian helpers of the layout.
inline uint32_t UserDataLoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline void UserDataStoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void UserDataStoreHeader(uint8_t out[kUserDataHeaderSize], const UserDataHeader& h);
UserDataHeader UserDataLoadHeader(const uint8_t in[kUserDataHeaderSize]);
std::vector<uint8_t> UserDataStoreTable(const std::vector<UserDataPart>& parts);

// UTF-8 to UTF-16 into `units` (capacity in units, terminator included): cut
// to fit at a character boundary, always terminated; returns units written
// without the terminator. Invalid bytes become U+FFFD.
int32_t Utf8ToUtf16Cut(const char* text, char16_t* out, int32_t units);
std::string Utf16ToUtf8(const char16_t* text);

// The file record the save code fills and the worker writes or reads back.
class SaveFileRequest {
public:
    char16_t fileName[kUserDataNameUnits] = {};
    bool complete = false;
    bool hasRichHeader = false;
    std::vector<uint8_t> richHeader;   // kRichHeaderSize bytes once set
    const uint8_t* thumbnail = nullptr;
    uint32_t thumbnailSize = 0;
    UserDataHeader header;
    std::vector<UserDataPart> parts;
    std::vector<const uint8_t*> partData;

    // Sets the name (cut to 259 units and terminated).
    void SetFileName(const char16_t* name);
    void SetFileNameUtf8(const char* name);
    // Zeroes the rich header, then fills its fields; texts are UTF-8, cut to
    // 1023 units at a character boundary.
    void SetRichHeader(const char* gameName, const char* saveName, const char* levelName, const char* comments,
                       const uint8_t guid[16], const uint8_t* thumbnailData, uint32_t thumbnailBytes);
    // Reallocates the part arrays only when the count changes or the record is
    // not complete.
    void SetPartCount(uint32_t count);
    // Stores {size, 0, CRC-32 of the data} and the data pointer.
    void SetPart(uint32_t index, const uint8_t* data, uint32_t size);
    // Fills the computed fields before a write: part offsets (running from
    // the end of the table, after the thumbnail with a rich header), the rich
    // header's thumbnail offset, the magic, version and both CRCs.
    void ComputeLayout();
    // Bytes of the whole file as ComputeLayout laid it out.
    uint32_t FileSize() const;
};

// Builds the whole file in memory (tests, datagen and the fuzz seeds write
// files with it; the worker writes the same bytes step by step).
std::vector<uint8_t> UserData_BuildFile(SaveFileRequest& request);

// Results of the worker's operations.
enum class UserDataResult : int32_t { Ok = 0, Pending = 1, Missing = 2, IoError = 3, NotContainer = 4, CrcMismatch = 5 };

// Parses a whole file image: the header, table and CRCs; false with the result
// when any check fails. parts[i] then lie inside `size`.
UserDataResult UserData_ParseFile(const uint8_t* data, size_t size, UserDataHeader* header,
                                  std::vector<UserDataPart>* parts);
