// The stored form of a user-data container in remote storage: a blob of a
// 32-bit little-endian uncompressed size followed by one zlib stream
// (deflate level 9) of the container file. Files written before blobs were
// the plain container itself; they still load: a stored file whose first
// word is the "RGMH" or "PCUD" tag is taken as it is. A blob's size word is
// bounded far below both tags, so the two forms cannot be confused.
// Thread-safe (no state).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/userdata/user_data_file.h"

// The largest container the game can have: the rich header, the header, a
// full part table and the parts the save code writes, with room to spare.
// A blob announcing more is damaged: it is refused before anything is
// allocated for it.
constexpr uint32_t kUserDataMaxFileSize = 16u * 1024 * 1024;
static_assert(kUserDataMaxFileSize < kUserDataMagic && kUserDataMaxFileSize < kRichHeaderMagic);
// The most bytes a stored file of that container can take.
size_t UserData_MaxStoredSize();

// Compresses a container into its blob; the output space is zlib's bound
// for the length, so a container that does not compress is still stored.
// False for an empty or oversized container or a zlib failure.
bool UserData_EncodeBlob(const uint8_t* file, size_t size, std::vector<uint8_t>* blob);
// The container a stored file holds (a blob inflated, a plain container
// copied). False when the stored size is out of bounds, the stream is
// damaged or ends before or after the stored size.
bool UserData_DecodeStoredFile(const uint8_t* stored, size_t size, std::vector<uint8_t>* file);

// Remote storage names are 8-bit: a UTF-16 name in Windows-1252, "?" for a
// character without a code there, cut at 259 bytes; and back.
std::string UserData_ToWindows1252(const char16_t* name);
std::string UserData_Windows1252ToUtf8(const std::string& name);
