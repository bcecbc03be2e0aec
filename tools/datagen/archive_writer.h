// Writes archives in the game's format: a table of contents at the start of
// part 0 and every file on a 2048-byte sector, split into ".%03d" parts for
// multi-part archives or kept in one file for patches and content packs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/fs/archive_format.h"

namespace datagen {

using Bytes = std::vector<uint8_t>;

// The bytes of every part of an archive, part 0 first.
struct ArchiveImage {
    std::vector<Bytes> parts;
};

class ArchiveWriter {
public:
    // Adds a file under its archived path (hashed as written: case-insensitive,
    // "\" and "/" distinct). Several files may share a path with different
    // language masks: they are the language versions of one file, kept in the
    // order they were added.
    void AddFile(std::string path, Bytes data, uint32_t languageMask = qel::kArchiveAllLanguages,
                 uint32_t extra = 0);
    void AddText(std::string path, std::string_view text,
                 uint32_t languageMask = qel::kArchiveAllLanguages);
    // Adds a file at a fixed sector of the whole archive instead of after the
    // previous one (fixtures for part boundaries); the caller keeps such
    // placements clear of other files.
    void AddFileAt(std::string path, Bytes data, uint32_t location,
                   uint32_t languageMask = qel::kArchiveAllLanguages, uint32_t extra = 0);

    size_t FileCount() const { return m_files.size(); }

    // Lays the files out and returns the parts. Multi-part archives move a file
    // that would cross a part boundary to the start of the next part.
    ArchiveImage Build(bool multiPart) const;

    // "DIR/NAME.000": writes DIR/NAME.000, DIR/NAME.001, ... as the parts need.
    bool WriteMultiPart(const std::filesystem::path& firstPart, std::string* error = nullptr) const;
    // One file holding the whole archive (patches and content packs).
    bool WriteSinglePart(const std::filesystem::path& file, std::string* error = nullptr) const;

private:
    struct File {
        std::string path;
        Bytes data;
        uint32_t languageMask;
        uint32_t extra;
        std::optional<uint32_t> location;
    };
    std::vector<File> m_files;
};

// Names of the archives the game mounts beside "GAMEDATA.000": patches
// "PATCH.%03d" (numbers 0 and 1) and content packs "PACK%i.000" (packs 1 to 5).
std::string PatchArchiveName(int number);
std::string ContentPackArchiveName(int pack);

// Writes bytes to a file, replacing it; creates missing parent folders.
bool WriteFileBytes(const std::filesystem::path& file, const Bytes& bytes, std::string* error = nullptr);

}  // namespace datagen
