// Reading a save the running game stored, independently of the game's own
// reader.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The container a stored save holds, read on its own: the game stores a blob
// (its 4-byte uncompressed size, then one zlib stream of the container),
// which is inflated here; a file of the older plain form (first word "RGMH"
// or "PCUD") is the container itself. Empty when the blob does not inflate
// to its size.
inline std::string ReadSaveContainer(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (stored.size() < 4 || stored.compare(0, 4, "RGMH") == 0 || stored.compare(0, 4, "PCUD") == 0) return stored;
    const uint32_t size = static_cast<uint8_t>(stored[0]) | static_cast<uint8_t>(stored[1]) << 8 |
                          static_cast<uint8_t>(stored[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(stored[3])) << 24;
    if (size > 64u * 1024 * 1024) return {};
    std::string file(size, '\0');
    uLongf got = size;
    if (uncompress(reinterpret_cast<Bytef*>(file.data()), &got, reinterpret_cast<const Bytef*>(stored.data() + 4),
                   static_cast<uLong>(stored.size() - 4)) != Z_OK || got != size)
        return {};
    return file;
}

