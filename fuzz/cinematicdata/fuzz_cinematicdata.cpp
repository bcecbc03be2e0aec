// Reads arbitrary bytes as cinematic data: the header is parsed against a
// small ring's capacity, then every frame is decoded twice, once from the
// whole block and once through a 4 KB ring fed a few bytes at a time across
// its wrap, until the end marker, bad data or no progress. Nothing may read
// outside the bytes or the ring, and both ways must agree. Last, the bytes
// play as a cinematic held in memory by a handler, up to a far time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/cinematic_data.h"
#include "sound/cinematic_handler.h"

namespace {

constexpr uint32_t kRing = 4096;

struct Sink final : ICinematicFrameSink {
    uint64_t seen = 0;
    void SubtitleLine(int32_t language, const char* line) override {
        seen += static_cast<uint64_t>(language) + std::string(line).size();
    }
    void BadSubtitle() override { ++seen; }
    void Event(int32_t id) override { seen += static_cast<uint64_t>(id); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    {
        // The handler copies nothing: it reads the caller's bytes in place.
        std::vector<uint8_t> held(data, data + size);
        qel::CinematicHandlerImpl handler;
        handler.SetMemoryData(held.data(), n);
        handler.Start();
        for (float t : {0.0f, 3.5f, 1000.0f, 1e7f}) {
            handler.clockTime = t;
            handler.Update();
        }
        handler.Stop();
    }
    CinematicHeader header;
    std::string why;
    if (!CINE_ParseHeader(data, n, kRing - 1, &header, &why)) return 0;
    const uint32_t first = CINE_FirstFrameOffset(header.headerEnd);
    if (first > n) return 0;

    CinematicFrameDecoder whole;
    whole.Reset(header);
    Sink wholeSink;
    CinematicBytes linear{data, n, 0, first, n - first};
    uint64_t offset = first;
    std::vector<int32_t> frames;
    for (int i = 0; i < 100000; ++i) {
        if (whole.Decode(linear, offset, kRing - 1, &wholeSink, &why) != CinematicFrameDecoder::Result::kDecoded) break;
        frames.push_back(whole.FrameNumber());
    }

    CinematicFrameDecoder ringed;
    ringed.Reset(header);
    Sink ringSink;
    std::vector<uint8_t> ring(kRing);
    CinematicBytes bytes{ring.data(), kRing, kRing - 1, 0, 0};
    uint32_t write = 0;
    size_t fed = first;
    uint64_t ringOffset = first;
    size_t matched = 0;
    for (int step = 0; step < 200000; ++step) {
        for (int k = 0; k < 7 && fed < size && bytes.available < kRing - 1; ++k) {
            ring[write] = data[fed++];
            write = (write + 1) & (kRing - 1);
            ++bytes.available;
        }
        const CinematicFrameDecoder::Result r = ringed.Decode(bytes, ringOffset, kRing - 1, &ringSink, &why);
        if (r == CinematicFrameDecoder::Result::kDecoded) {
            if (matched >= frames.size() || frames[matched] != ringed.FrameNumber()) std::abort();
            ++matched;
            continue;
        }
        if (r != CinematicFrameDecoder::Result::kWaiting || fed >= size) break;
    }
    return 0;
}
