// Feeds arbitrary bytes as a resource file through the streaming loader (over
// an in-memory file system, in odd-sized pieces) and through the whole-file
// validator. Damaged files must be reported, never patched outside a section,
// overread or left half-released; a file the validator accepts must load.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../container/memory_file_system.h"
#include "core/memory/arena.h"
#include "data/fs/multi_file_system.h"
#include "data/res/keyed_block_section.h"
#include "data/res/resolve_object.h"

namespace {

int s_corruptions = 0;
// Rejections for a word an earlier fixup of the section wrote: the validator
// sees the words as the file holds them, so only the loader can make those.
int s_patchedWordRejections = 0;
// VEMRA_FUZZ_VERBOSE=1 prints why the loader turned a file away (replaying a finding).
const bool s_verbose = std::getenv("VEMRA_FUZZ_VERBOSE") != nullptr;
void CountCorrupt(const char* file, const char* why) {
    ++s_corruptions;
    if (std::strstr(why, "outside the arena")) ++s_patchedWordRejections;
    if (s_verbose) std::fprintf(stderr, "corrupt: %s: %s\n", file, why);
}

// Every type but 3 and 4 has a handler; none of them ends the process.
struct Handlers {
    GenericSection generic;
    EmptySection empty;
    KeyedBlockSection keyed[kSectionTypeCount];
    Handlers() {
        for (uint32_t t = 0; t < kSectionTypeCount; ++t) RegisterSectionHandler(t, &keyed[t]);
        RegisterSectionHandler(0, &generic);
        RegisterSectionHandler(1, &empty);
        RegisterSectionHandler(3, nullptr);
        RegisterSectionHandler(4, nullptr);
    }
    size_t Held() const {
        size_t n = 0;
        for (const auto& k : keyed) n += k.GetResourceCount();
        return n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size > (1u << 20)) return 0;
    // Two inputs in three get the right version, so that the search gets past it.
    std::vector<uint8_t> bytes(raw, raw + size);
    if (size >= 4 && size % 3 != 0) {
        bytes[0] = 19;
        bytes[1] = bytes[2] = bytes[3] = 0;
    }
    const uint8_t* data = bytes.data();
    static Handlers handlers;
    SetResolveCorruptHandler(&CountCorrupt);
    s_corruptions = 0;
    s_patchedWordRejections = 0;

    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 1 + static_cast<uint32_t>(size % 997);
    memory.m_files["f.res"] = std::vector<uint8_t>(data, data + size);
    // Every section is valid for language mask 0.
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);

    ResolveObject* object = ResolveObject::Load("f.res", nullptr, nullptr, nullptr, nullptr, 2);
    if (!object) __builtin_trap();
    for (int i = 0; i < 2000000 && memory.GetStatus() == 1; ++i) memory.Process();
    if (memory.GetStatus() == 1) __builtin_trap();  // a stall
    const bool loaded = !object->IsLoading() && s_corruptions == 0;
    while (object->Release() > 0) {
    }
    memory.Process();
    // Dependencies named by the file are absent: nothing else stays loaded.
    if (FirstResolveObject() != nullptr || handlers.Held() != 0) __builtin_trap();

    bool present[kSectionTypeCount];
    GetSectionHandlerPresence(present);
    std::string why;
    const bool valid = qel::ValidateResFile(data, size, present, &why, qel::ArenaSize());
    if (s_verbose) std::fprintf(stderr, "validator: %s\n", valid ? "accepts" : why.c_str());
    if (valid && !loaded && s_patchedWordRejections == 0) __builtin_trap();

    qel::SetMultiFileSystemWrapper(nullptr);
    SetResolveCorruptHandler(nullptr);
    return 0;
}
