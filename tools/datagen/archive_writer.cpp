/*
 * Collects files in memory and lays them out as an archive image, which is then written to disk as
 * one file or several parts. Build works in two orders: data is placed in the order files were
 * added, while the table is sorted by path hash, with an index list linking the two. Sectors must
 * be settled before the table is filled, and the table must be complete before the parts can be
 * sized and the data copied in. Building leaves the writer unchanged, so it can be repeated.
 */
#include "datagen/archive_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>

namespace datagen {
namespace {

using qel::kArchivePartSize;
using qel::kArchiveSectorSize;

// Rounds up to whole sectors: 0 bytes need 0, 1 byte needs 1 and 2049 bytes need 2.
uint64_t SectorsFor(uint64_t bytes) { return (bytes + kArchiveSectorSize - 1) / kArchiveSectorSize; }

}  // namespace

void ArchiveWriter::AddFile(std::string path, Bytes data, uint32_t languageMask, uint32_t extra) {
    // An empty location leaves the choice of sector to Build.
    m_files.push_back({std::move(path), std::move(data), languageMask, extra, std::nullopt});
}

void ArchiveWriter::AddText(std::string path, std::string_view text, uint32_t languageMask) {
    AddFile(std::move(path), Bytes(text.begin(), text.end()), languageMask);
}

void ArchiveWriter::AddFileAt(std::string path, Bytes data, uint32_t location, uint32_t languageMask,
                              uint32_t extra) {
    m_files.push_back({std::move(path), std::move(data), languageMask, extra, location});
}

ArchiveImage ArchiveWriter::Build(bool multiPart) const {
    const uint32_t count = static_cast<uint32_t>(m_files.size());

    // Sectors in file order: the table first, then each file after the last.
    std::vector<uint32_t> location(count);
    uint64_t nextSector = SectorsFor(qel::ArchiveIndexBytes(count));
    for (uint32_t i = 0; i < count; ++i) {
        const File& f = m_files[i];
        // A fixed file does not move nextSector, so the files after it carry on behind the last
        // one placed automatically.
        if (f.location) {
            location[i] = *f.location;
            continue;
        }
        uint64_t start = nextSector * kArchiveSectorSize;
        // Offset of the file inside its part. A file that ends exactly on the boundary stays where
        // it is, and the move applies only to files no larger than a part.
        const uint64_t within = start % kArchivePartSize;
        // A file never straddles two parts: the reader reads each file from one.
        if (multiPart && within + f.data.size() > kArchivePartSize && f.data.size() <= kArchivePartSize)
            start += kArchivePartSize - within;
        location[i] = static_cast<uint32_t>(start / kArchiveSectorSize);
        // An empty file still takes one sector, so the next file gets a different location.
        nextSector = start / kArchiveSectorSize + std::max<uint64_t>(SectorsFor(f.data.size()), 1);
    }

    // The table is sorted by hash; a stable sort keeps language versions in the
    // order they were added.
    std::vector<uint32_t> hash(count);
    for (uint32_t i = 0; i < count; ++i) hash[i] = qel::ArchivePathHash(m_files[i].path.c_str());
    // Sorts indices rather than files, so hash, location and m_files all stay in the order of
    // adding.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return hash[a] < hash[b]; });

    Bytes table(qel::ArchiveIndexBytes(count), 0);
    qel::StoreArchiveWord(table.data(), count);
    uint8_t* hashes = table.data() + qel::kArchiveHeaderSize;
    // All hashes come first and all entries after them; slot n of one array belongs to slot n of
    // the other.
    uint8_t* entries = hashes + static_cast<size_t>(count) * qel::kArchiveHashSize;
    for (uint32_t slot = 0; slot < count; ++slot) {
        const uint32_t i = order[slot];
        const File& f = m_files[i];
        qel::StoreArchiveWord(hashes + slot * qel::kArchiveHashSize, hash[i]);
        uint8_t* e = entries + static_cast<size_t>(slot) * qel::kArchiveEntrySize;
        qel::StoreArchiveWord(e, static_cast<uint32_t>(f.data.size()));
        qel::StoreArchiveWord(e + 4, location[i]);
        qel::StoreArchiveWord(e + 8, f.languageMask);
        qel::StoreArchiveWord(e + 12, f.extra);
    }

    // Reads the finished table back to learn how long each part must be, so it has to follow the
    // loop that fills the entries.
    qel::ArchiveIndex index;
    index.Parse(table.data(), table.size());
    const std::vector<uint64_t> sizes = index.RequiredPartSizes(multiPart);
    ArchiveImage image;
    image.parts.resize(sizes.size());
    for (size_t p = 0; p < sizes.size(); ++p) image.parts[p].assign(sizes[p], 0);
    std::copy(table.begin(), table.end(), image.parts[0].begin());
    for (uint32_t i = 0; i < count; ++i) {
        // Only the location matters for placement here. The copy relies on the part sizes computed
        // above to hold the whole file.
        const qel::ArchivePlacement at =
            qel::PlaceArchiveEntry({0, location[i], 0, 0}, multiPart);
        std::copy(m_files[i].data.begin(), m_files[i].data.end(),
                  image.parts[at.part].begin() + static_cast<std::ptrdiff_t>(at.offset));
    }
    return image;
}

bool ArchiveWriter::WriteMultiPart(const std::filesystem::path& firstPart, std::string* error) const {
    const ArchiveImage image = Build(true);
    const std::string name = firstPart.filename().string();
    for (uint32_t p = 0; p < image.parts.size(); ++p) {
        const auto file = firstPart.parent_path() / qel::ArchivePartName(name, p, true);
        // Stops at the first part that fails; parts written before it remain on disk.
        if (!WriteFileBytes(file, image.parts[p], error)) return false;
    }
    return true;
}

bool ArchiveWriter::WriteSinglePart(const std::filesystem::path& file, std::string* error) const {
    const ArchiveImage image = Build(false);
    return WriteFileBytes(file, image.parts[0], error);
}

std::string PatchArchiveName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "PATCH.%03d", number);
    return name;
}

std::string ContentPackArchiveName(int pack) {
    char name[32];
    std::snprintf(name, sizeof name, "PACK%i.000", pack);
    return name;
}

bool WriteFileBytes(const std::filesystem::path& file, const Bytes& bytes, std::string* error) {
    std::error_code ec;
    // The result in ec is not examined: if the folder is missing, opening the file fails and is
    // reported below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered bytes, so a late write error shows in the stream state only after
    // this call.
    if (out) out.close();
    if (!out) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace datagen
