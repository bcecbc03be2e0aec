// Seed corpora and dictionaries of the fuzz targets, written afresh before each
// run by vemra-fuzz-seeds from the project's own writers, so the repository
// holds no binary inputs. Each target's folder has one file that fills its set:
//
//   VEMRA_FUZZ_SEEDS(archive) {
//       seeds.Input("two-files", BuildSomething());
//       seeds.Word32("version", 19);
//   }
//
// The name is the target's without "fuzz_" (fuzz/archive/fuzz_archive).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzseeds {

using Bytes = std::vector<uint8_t>;

struct SeedSet {
    // One seed input, written as a file of its own.
    void Input(std::string label, Bytes bytes) { inputs.emplace_back(std::move(label), std::move(bytes)); }
    void Input(std::string label, std::string_view text) { Input(std::move(label), Bytes(text.begin(), text.end())); }
    // A dictionary word: bytes the mutator inserts or overwrites as a whole
    // (magic words, version numbers, sizes the format knows).
    void Word(std::string label, std::string_view bytes) { words.emplace_back(std::move(label), Bytes(bytes.begin(), bytes.end())); }
    void Word(std::string label, const Bytes& bytes) { words.emplace_back(std::move(label), bytes); }
    // A 32-bit little-endian word.
    void Word32(std::string label, uint32_t value) {
        words.emplace_back(std::move(label), Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    }

    std::vector<std::pair<std::string, Bytes>> inputs;
    std::vector<std::pair<std::string, Bytes>> words;
};

using SeedWriter = void (*)(SeedSet&);
bool RegisterSeeds(const char* target, SeedWriter writer);

}  // namespace fuzzseeds

#define VEMRA_FUZZ_SEEDS(target)                                                                    \
    static void FuzzSeeds_##target(fuzzseeds::SeedSet& seeds);                                      \
    [[maybe_unused]] static const bool kFuzzSeedsRegistered_##target =                              \
        fuzzseeds::RegisterSeeds(#target, &FuzzSeeds_##target);                                     \
    static void FuzzSeeds_##target(fuzzseeds::SeedSet& seeds)
