// vemra-fuzz-seeds DIR [TARGET]: writes the seed corpus of every fuzz target (or
// of one) into DIR/TARGET/ and its dictionary into DIR/TARGET.dict, replacing
// what an earlier run wrote there.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "seeds/seed_registry.h"

namespace fuzzseeds {
namespace {

// Each VEMRA_FUZZ_SEEDS block puts its writer into one map during static initialization, before
// main reads it. main then picks one writer or walks them all, and WriteSet runs the writer on an
// empty SeedSet and turns the result into one file per input plus one dictionary. The map is a
// local static so that it exists at the first registration, whichever source file's initializers
// run first.
std::map<std::string, SeedWriter>& Registry() {
    static std::map<std::string, SeedWriter> writers;
    return writers;
}

// A failed open leaves the stream in a failed state where write does nothing, so the test at the
// end covers the open too.
bool WriteBytes(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// libFuzzer's dictionary form: name="bytes", with \xNN for anything but
// printable ASCII and with \" and \\ escaped.
std::string DictionaryLine(const std::string& label, const Bytes& bytes) {
    // The label is copied unescaped, so it must hold no quote. Word32("end_record", 255) comes out
    // as end_record="\xFF\x00\x00\x00".
    std::string line = label + "=\"";
    for (uint8_t b : bytes) {
        if (b == '"' || b == '\\') {
            line += '\\';
            line += static_cast<char>(b);
        } else if (b >= 0x20 && b < 0x7F) {
            line += static_cast<char>(b);
        } else {
            // Room for the backslash, the x, two digits and the terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            line += hex;
        }
    }
    return line + "\"\n";
}

bool WriteSet(const std::filesystem::path& dir, const std::string& target, SeedWriter writer) {
    SeedSet set;
    writer(set);
    const std::filesystem::path corpus = dir / target;
    std::error_code ec;
    // Removing the folder first keeps seeds whose labels are gone out of the new corpus.
    // create_directories also makes DIR itself, which the .dict file needs below.
    std::filesystem::remove_all(corpus, ec);
    std::filesystem::create_directories(corpus, ec);
    if (ec) {
        std::fprintf(stderr, "vemra-fuzz-seeds: cannot create %s: %s\n", corpus.c_str(), ec.message().c_str());
        return false;
    }
    for (const auto& [label, bytes] : set.inputs) {
        if (!WriteBytes(corpus / label, bytes)) {
            std::fprintf(stderr, "vemra-fuzz-seeds: cannot write %s\n", (corpus / label).c_str());
            return false;
        }
    }
    // A set without words still writes an empty dictionary, replacing an earlier one.
    std::string dictionary;
    for (const auto& [label, bytes] : set.words) dictionary += DictionaryLine(label, bytes);
    if (!WriteBytes(dir / (target + ".dict"), Bytes(dictionary.begin(), dictionary.end()))) {
        std::fprintf(stderr, "vemra-fuzz-seeds: cannot write %s.dict\n", target.c_str());
        return false;
    }
    std::printf("%s: %zu seeds, %zu dictionary words\n", target.c_str(), set.inputs.size(), set.words.size());
    return true;
}

}  // namespace

// The result exists so that the macro can initialize a constant with this call. A second writer
// for the same target replaces the first.
bool RegisterSeeds(const char* target, SeedWriter writer) {
    Registry()[target] = writer;
    return true;
}

}  // namespace fuzzseeds

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DIR [TARGET]\nwrites the fuzz targets' seed corpora and dictionaries into DIR\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto& registry = fuzzseeds::Registry();
    if (argc == 3) {
        const auto it = registry.find(argv[2]);
        if (it == registry.end()) {
            std::fprintf(stderr, "vemra-fuzz-seeds: no seeds for target \"%s\"\n", argv[2]);
            return 2;
        }
        return fuzzseeds::WriteSet(dir, it->first, it->second) ? 0 : 1;
    }
    // Targets run in name order; the first failure ends the run and leaves the later targets' old
    // output in place.
    for (const auto& [target, writer] : registry)
        if (!fuzzseeds::WriteSet(dir, target, writer)) return 1;
    return 0;
}
