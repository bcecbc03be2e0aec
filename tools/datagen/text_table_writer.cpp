/*
 * Builds the table in one growing buffer, pointing each id's slot at the spot where its text is
 * about to be appended.
 */
#include "datagen/text_table_writer.h"

namespace datagen {

Bytes BuildTextTable(const std::map<int32_t, std::string>& texts) {
    int32_t count = 0;
    // Negative ids never raise the count, so a map holding only those yields a header without
    // slots.
    for (const auto& [id, text] : texts)
        if (id >= count) count = id + 1;

    constexpr size_t kHeaderSize = sizeof(TextTableHeader);
    Bytes out(kHeaderSize + static_cast<size_t>(count) * kTextTableOffsetSize, 0);
    qel::StoreArchiveWord(out.data() + offsetof(TextTableHeader, count), static_cast<uint32_t>(count));
    for (const auto& [id, text] : texts) {
        if (id < 0 || text.empty()) continue;
        qel::StoreArchiveWord(out.data() + kHeaderSize + static_cast<size_t>(id) * kTextTableOffsetSize,
                              static_cast<uint32_t>(out.size()));
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return out;
}

}  // namespace datagen
