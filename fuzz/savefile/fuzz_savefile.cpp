// Feeds arbitrary bytes to the save file reader as a load would: the header,
// part table and CRCs are checked (in memory and through the local worker
// reading the same bytes from a file), then part 0 is checked and every save
// area it claims is built into a save buffer and walked. Part 0 is checked
// where its table entry puts it even when a CRC does not match, so that a
// mutation inside the part reaches the part checks rather than stopping at
// the CRC (fuzz/savepart feeds those checks a compact part of its own). A
// damaged file must come back as a refusal, never a crash or an overread.
// The listing's read of the rich header's level name takes the same bytes,
// and so does the stored form's decoding (a blob is inflated to its size).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/save/local_save.h"
#include "data/save/save_game_info.h"
#include "net/userdata/pc_user_data_manager.h"
#include "net/userdata/user_data_blob.h"
#include "net/userdata/user_data_file.h"

namespace {

const std::string& TempFile() {
    static const std::string path = "/tmp/vemra-fuzz-savefile-" + std::to_string(::getpid()) + ".vemrasave";
    return path;
}

void CheckPart(const uint8_t* part, size_t size) {
    std::string why;
    if (!SAVE_CheckLocalSavePart(part, size, &why)) return;
    static std::vector<uint8_t> buffer(kSaveBufferSize);
    for (int32_t area = 0; area < 2; ++area) SAVE_BufferFromLocalSavePart(part, size, area, buffer.data(), &why);
}

// Where part 0 lies by the file's table, whatever its CRCs say; false when
// the table does not name a part of a save's size inside the file.
bool RawPart0(const uint8_t* data, size_t size, size_t* offset) {
    size_t at = size >= 8 && UserDataLoadU32(data) == kRichHeaderMagic ? kRichHeaderSize : 0;
    if (size < at + kUserDataHeaderSize + kUserDataPartEntrySize) return false;
    at += kUserDataHeaderSize;
    const uint32_t partSize = UserDataLoadU32(data + at), partOffset = UserDataLoadU32(data + at + 4);
    if (partSize != kLocalSavePartSize || partOffset > size || size - partOffset < partSize) return false;
    *offset = partOffset;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stored form first: a blob inflates to its container (checked as
    // any file is), a plain container is taken as it is.
    std::vector<uint8_t> stored;
    if (UserData_DecodeStoredFile(data, size, &stored))
        UserData_ParseFile(stored.data(), stored.size(), nullptr, nullptr);

    UserDataHeader header;
    std::vector<UserDataPart> parts;
    const UserDataResult parsed = UserData_ParseFile(data, size, &header, &parts);
    size_t raw = 0;
    if (parsed == UserDataResult::Ok && header.partCount == 1 && parts[0].size == kLocalSavePartSize)
        CheckPart(data + parts[0].offset, parts[0].size);
    else if (RawPart0(data, size, &raw))
        CheckPart(data + raw, kLocalSavePartSize);

    // The load menu's listing reads the rich header's level name, from the
    // bytes and from the file.
    SAVE_HeaderLevelName(data, size);

    // The worker reads the same bytes from a file, step by step.
    std::FILE* f = std::fopen(TempFile().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    ClearSaveList();
    ListSaveFile("fuzz.vemrasave", TempFile().c_str(), 0, false);
    static PCUserDataManager manager;
    SaveFileRequest request;
    request.SetFileNameUtf8(TempFile().c_str());
    manager.BeginFileOperation(&request);
    for (int i = 0; i < 16 && manager.Mode() != PCUserDataManager::kModeIdle; ++i) manager.Update();
    if (manager.Result() == UserDataResult::Ok && request.complete && request.parts.size() == 1 &&
        request.parts[0].size == kLocalSavePartSize) {
        static std::vector<uint8_t> part(kLocalSavePartSize);
        manager.BeginReadEntry(&request, 0, part.data(), kLocalSavePartSize);
        for (int i = 0; i < 16 && manager.Mode() != PCUserDataManager::kModeIdle; ++i) manager.Update();
        if (manager.Result() == UserDataResult::Ok) CheckPart(part.data(), part.size());
    }
    return 0;
}
