/*
 * Parses a cinematic's header into a channel layout, decodes the frames after it into float
 * channels, and smooths the stream time used for playback. CINE_ParseHeader has to succeed first,
 * because it checks the event channel indices that the decoder later uses without a check. Reset
 * then sizes the channel table from that header, and each Decode call takes at most one frame from
 * a ring or linear block, advances the channels and reports subtitles and events to the sink. The
 * time smoother shares no state with the decoder.
 */
#include "sound/cinematic_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Reads words from a linear block, remembering whether any read fell outside it.
struct Linear {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
    bool over = false;

    uint32_t Word() {
        // The first failed read sets `over`, and later reads then return 0 without moving, so a
        // caller can read several words and test once. Testing `at > size` first keeps `size - at`
        // from wrapping.
        if (over || at > size || size - at < 4) {
            over = true;
            return 0;
        }
        uint32_t v = 0;
        std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    float Float() {
        const uint32_t w = Word();
        float f = 0.0f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    // Room for `count` records of `words` words each before `end`.
    bool Fits(uint64_t count, uint64_t words, uint32_t end) const {
        // The product is taken in 64 bits, so a huge 32-bit count cannot wrap to a small size and
        // pass.
        return !over && at <= end && count * words * 4 <= end - at;
    }
};

bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// Returns the padding up to the next boundary, not the rounded offset: 76 gives 4, and 80 gives 0
// because of the outer modulo.
uint32_t AlignUp(uint64_t offset) {
    return static_cast<uint32_t>((kCinematicFrameAlign - offset % kCinematicFrameAlign) % kCinematicFrameAlign);
}

// Frame bytes through the ring's mask (or straight from a linear block).
struct FrameReader {
    const CinematicBytes& bytes;
    uint32_t at;       // offset from bytes.read
    uint32_t limit;    // the frame's end, from bytes.read
    bool over = false;

    uint8_t Byte(uint32_t offset) const {
        const uint32_t p = bytes.read + offset;
        // Masking each byte separately lets a word straddle the ring's end, which is also why
        // Word() assembles its value byte by byte instead of copying four bytes.
        return bytes.base[bytes.mask != 0 ? (p & bytes.mask) : p];
    }
    uint32_t Word() {
        if (over || limit - at < 4) {
            over = true;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte(at + i)) << (8 * i);
        at += 4;
        return v;
    }
    float Float() {
        const uint32_t w = Word();
        float f = 0.0f;
        std::memcpy(&f, &w, 4);
        return f;
    }
};

// Reads through a temporary reader, so the read position stays put and a frame that is still
// incomplete can be tried again. The caller must have four bytes available.
uint32_t PeekWord(const CinematicBytes& b) {
    FrameReader r{b, 0, 4};
    return r.Word();
}

}  // namespace

bool CINE_ParseHeader(const uint8_t* data, uint32_t size, uint32_t maxFrameBytes, CinematicHeader* header,
                      std::string* why) {
    if (data == nullptr || header == nullptr || size < kCinematicPreambleBytes) return Fail(why, "no preamble");
    *header = CinematicHeader{};
    Linear r{data, size, 8};
    const uint32_t end = r.Word();
    // The smallest header end accepted is 12 + 64 = 76, which is also where parsing starts below.
    if (end < kCinematicPreambleBytes + kCinematicHeaderSkip || end > size) return Fail(why, "header end outside the data");
    header->headerEnd = end;
    // From here on, reads stop at the header's end even when `data` holds frame bytes after it.
    r.size = end;
    r.at = kCinematicPreambleBytes + kCinematicHeaderSkip;
    header->unitId = r.Int();
    // Running total of channels in table order: origins, then each actor's bones, attachments and
    // extras, then cameras and events. It is 64-bit so that large counts reach the limit check
    // near the end unwrapped.
    uint64_t channels = 0;

    const uint32_t origins = r.Word();
    // Each count is checked against the remaining header bytes before it drives a loop or a
    // resize, so a bad count cannot cause a huge allocation.
    if (!r.Fits(origins, 3, end)) return Fail(why, "origins run past the header");
    for (uint32_t i = 0; i < origins; ++i) {
        CinematicOriginEntry o;
        o.unitId = r.Int();
        o.objectId = r.Int();
        o.firstChannel = r.Int();
        header->origins.push_back(o);
        channels += kCinematicOriginChannels;
    }

    const uint32_t actors = r.Word();
    if (!r.Fits(actors, 4, end)) return Fail(why, "actors run past the header");
    for (uint32_t i = 0; i < actors; ++i) {
        CinematicActorEntry a;
        a.objectId = r.Int();
        a.introId = r.Int();
        const uint32_t bones = r.Word();
        a.kept = r.Int();
        if (!r.Fits(bones, 16, end)) return Fail(why, "bone matrices run past the header");
        // Actors carry no channel index in the data; theirs is the running total, so the additions
        // must stay in this order. With one origin the first actor starts at 9; if it has two
        // bones, one attachment and no extras, the next starts at 9 + 2 * 14 + 3 + 10 = 50.
        a.firstChannel = static_cast<int32_t>(std::min<uint64_t>(channels, INT32_MAX));
        a.bones.resize(bones);
        for (qel::Matrix4& m : a.bones) {
            for (auto& row : m.m)
                for (float& v : row) v = r.Float();
            m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
            m.m[3][3] = 1.0f;
        }
        channels += uint64_t{kCinematicBoneChannels} * bones + kCinematicActorExtraChannels;
        const uint32_t attachments = r.Word();
        // Skips a word between the count and the records; dropping this read would shift all that
        // follows.
        r.Word();
        if (!r.Fits(attachments, 6, end)) return Fail(why, "attachments run past the header");
        a.attachments.resize(attachments);
        for (CinematicAttachmentEntry& at : a.attachments) {
            at.ids[0] = r.Int();
            at.ids[1] = r.Int();
            at.flag = r.Word() != 0;
            for (int32_t& w : at.words) w = r.Int();
        }
        channels += uint64_t{kCinematicAttachmentChannels} * attachments;
        // This count adds channels but has no records in the header, so there is nothing to check
        // with Fits; an excessive value is refused by the channel limit below.
        const uint32_t extra = r.Word();
        r.Word();
        a.extraChannels = static_cast<int32_t>(std::min<uint32_t>(extra, INT32_MAX));
        channels += extra;
        header->actors.push_back(std::move(a));
        if (r.over) return Fail(why, "actors run past the header");
    }

    const uint32_t tracks = r.Word();
    if (tracks > kCinematicMaxCameraTracks) return Fail(why, "more than 8 camera tracks");
    if (!r.Fits(tracks, 1, end)) return Fail(why, "camera tracks run past the header");
    for (uint32_t i = 0; i < tracks; ++i) header->cameraTracks.push_back(r.Int());
    channels += uint64_t{kCinematicCameraChannels} * tracks;

    header->eventReceiverKey = r.Int();
    const uint32_t events = r.Word();
    if (!r.Fits(events, 2, end)) return Fail(why, "event channels run past the header");
    for (uint32_t i = 0; i < events; ++i) {
        CinematicEventEntry e;
        e.eventId = r.Int();
        e.channel = r.Int();
        header->events.push_back(e);
    }
    channels += events;
    r.Word();   // not read by the game
    if (r.over) return Fail(why, "header cut short");
    // The end positions are optional: they are read when bytes remain before the header's end, 28
    // per actor, the seventh word being skipped. Without them hasEnd stays false.
    if (r.at < end && actors > 0) {
        if (!r.Fits(actors, 7, end)) return Fail(why, "end positions run past the header");
        for (CinematicActorEntry& a : header->actors) {
            for (float& v : a.endPosition) v = r.Float();
            for (float& v : a.endOrientation) v = r.Float();
            r.Word();
            a.hasEnd = true;
        }
    }
    // The first frame carries a run word and a value for every channel.
    const uint64_t firstFrame = 16 + channels * 8;
    if (channels > INT32_MAX || firstFrame > maxFrameBytes) return Fail(why, "channel table larger than a frame can carry");
    header->channelCount = static_cast<uint32_t>(channels);
    // Origin, camera and event indices come from the data and can be checked only now that the
    // total is known. Sums are widened to 64 bits so that an index near the maximum cannot wrap.
    for (const CinematicOriginEntry& o : header->origins)
        if (o.firstChannel < 0 || uint64_t(o.firstChannel) + kCinematicOriginChannels > channels)
            return Fail(why, "origin channels past the table");
    for (const int32_t first : header->cameraTracks)
        if (first < 0 || uint64_t(first) + kCinematicCameraChannels > channels)
            return Fail(why, "camera track channels past the table");
    for (const CinematicEventEntry& e : header->events)
        if (e.channel < 0 || uint32_t(e.channel) >= channels) return Fail(why, "event channel past the table");
    return true;
}

uint32_t CINE_FirstFrameOffset(uint32_t headerEnd) { return headerEnd + AlignUp(headerEnd); }

void CinematicFrameDecoder::Reset(const CinematicHeader& header) {
    // Keeps a pointer, not a copy: the header must stay alive and in place for as long as Decode
    // is called.
    m_header = &header;
    m_channels.assign(header.channelCount, CinematicChannelState{});
    m_frameNumber = 0;
    m_decoded = 0;
    m_frozen = false;
}

namespace {

// The entries of a frame's subtitle text: "<language>\r<text>\r", whitespace
// between them; each line of the text from after its first ": ".
void ReadSubtitles(const std::vector<char>& text, ICinematicFrameSink* sink) {
    size_t at = 0;
    const size_t n = text.size();
    while (at < n) {
        while (at < n && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at >= n) return;
        bool digits = false, negative = false;
        int64_t language = 0;
        if (text[at] == '-') {
            negative = true;
            ++at;
        }
        while (at < n && std::isdigit(static_cast<unsigned char>(text[at]))) {
            language = std::min<int64_t>(language * 10 + (text[at] - '0'), INT32_MAX);
            digits = true;
            ++at;
        }
        if (!digits || at >= n || text[at] != '\r') return;   // not an entry: the rest is dropped
        ++at;
        const size_t start = at;
        while (at < n && text[at] != '\r') ++at;
        // Only the stored text is cut to the limit; `at` has already moved to the closing '\r', so
        // the next entry is still found. A last entry without '\r' is accepted.
        std::string entry(text.data() + start, std::min(at - start, kCinematicSubtitleCharacters));
        if (at < n) ++at;
        size_t from = 0;
        // Each line is reported separately: "3\rAnn: Go\nWait\r" gives "Go" and "Wait" for
        // language 3. The `<=` makes an empty entry yield one empty line.
        while (from <= entry.size()) {
            size_t lineEnd = entry.find('\n', from);
            if (lineEnd == std::string::npos) lineEnd = entry.size();
            std::string line = entry.substr(from, lineEnd - from);
            const size_t speaker = line.find(": ");
            if (speaker != std::string::npos) line = line.substr(speaker + 2);
            if (sink != nullptr) sink->SubtitleLine(static_cast<int32_t>(negative ? -language : language), line.c_str());
            from = lineEnd + 1;
        }
    }
}

}  // namespace

CinematicFrameDecoder::Result CinematicFrameDecoder::Decode(CinematicBytes& bytes, uint64_t& offset,
                                                            uint32_t maxFrameBytes, ICinematicFrameSink* sink,
                                                            std::string* why) {
    if (m_header == nullptr) return Result::kWaiting;
    if (bytes.available < 4) return Result::kWaiting;
    const uint32_t frameSize = PeekWord(bytes);
    // A frame with its size word and padding must fit the ring at once, or it could never be read.
    if (frameSize < 4 || uint64_t{frameSize} + 4 + kCinematicFrameAlign - 1 > maxFrameBytes) {
        if (why != nullptr) *why = "frame size larger than the ring";
        return Result::kBad;
    }
    // Alignment follows the offset in the data, not the position in the ring. At offset 80 with a
    // frame size of 20 the frame ends at 104, so 8 bytes of padding bring the next one to 112.
    const uint32_t padding = AlignUp(offset + 4 + uint64_t{frameSize});
    // The waiting checks all come before any channel changes, so the caller can repeat the call
    // once more bytes have arrived.
    if (bytes.available - 4 < frameSize) return Result::kWaiting;
    // In a ring the padding comes with the stream: wait for it so the next frame starts on its boundary.
    if (bytes.mask != 0 && bytes.available - 4 - frameSize < padding) return Result::kWaiting;
    FrameReader r{bytes, 4, 4 + frameSize};
    const int32_t number = static_cast<int32_t>(r.Word());
    auto consume = [&] {
        // A linear block may end without the last frame's padding, so no more than what is present
        // is consumed.
        const uint32_t total = 4 + frameSize + std::min(padding, bytes.available - 4 - frameSize);
        bytes.read = bytes.mask != 0 ? (bytes.read + total) & bytes.mask : bytes.read + total;
        bytes.available -= total;
        offset += total;
    };
    // Tested before the channel loop so that the last frame's values survive the end marker.
    if (number == kCinematicEndMarker) {
        m_frameNumber = kCinematicEndMarker;
        consume();
        return Result::kEnd;
    }
    for (CinematicChannelState& c : m_channels) {
        float value = c.current;
        // A run with flags 0 stores one value and holds it; with any flag set, each frame of the
        // run stores its own. Run word 0x00000003 takes a float now and no bytes in the next two
        // frames, while 0x10000003 takes a float in all three. Length 0 acts like length 1: the
        // next frame reads a new run word.
        if (c.framesLeft == 0) {
            const uint32_t run = r.Word();
            c.flags = run & kCinematicRunFlagsMask;
            c.framesLeft = run & kCinematicRunLengthMask;
            value = r.Float();
        } else if (c.flags != 0) {
            value = r.Float();
        }
        if (c.framesLeft > 0) --c.framesLeft;
        // No frame came before the first: its values are also the previous
        // ones, so nothing read between frames starts from the empty table
        // (a camera at the world's origin with no field of view, actors
        // from nothing).
        c.previous = m_decoded == 0 ? value : c.current;
        c.current = value;
    }
    if (r.over) {
        if (why != nullptr) *why = "frame does not cover its runs";
        return Result::kBad;
    }
    const uint32_t length = r.Word();
    if (r.over) {
        if (why != nullptr) *why = "frame does not cover its subtitle";
        return Result::kBad;
    }
    // The text is not read here, but consume() steps by the frame size, so the next frame is still
    // found.
    if (length >= kCinematicBadSubtitleLength) {
        if (sink != nullptr) sink->BadSubtitle();
    } else if (length > 0) {
        if (r.limit - r.at < length) {
            if (why != nullptr) *why = "frame does not cover its subtitle";
            return Result::kBad;
        }
        std::vector<char> text(length);
        for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char>(r.Byte(r.at + i));
        ReadSubtitles(text, sink);
    }
    const bool first = m_decoded == 0;
    for (const CinematicEventEntry& e : m_header->events) {
        const CinematicChannelState& c = m_channels[static_cast<uint32_t>(e.channel)];
        // An event fires when its channel rises from exactly 0 to a positive value: 0 to 1 fires,
        // 1 to 1 does not. The first frame needs its own test because its previous values equal
        // its current ones.
        if (c.current > 0.0f && (c.previous == 0.0f || first) && sink != nullptr) sink->Event(e.eventId);
    }
    if (!m_header->cameraTracks.empty()) {
        const uint64_t freeze = uint64_t(m_header->cameraTracks[0]) + kCinematicFreezeChannelOffset;
        const float flag = freeze < m_channels.size() ? m_channels[freeze].current : 0.0f;
        // The low bit of the value's whole part; a value that is no number is no flag.
        m_frozen = std::isfinite(flag) && std::fmod(std::fabs(std::trunc(flag)), 2.0f) == 1.0f;
    }
    m_frameNumber = number;
    ++m_decoded;
    consume();
    return Result::kDecoded;
}

void CinematicTimeSmoother::Store(float time, float frameTime) {
    m_times[m_next] = time;
    m_frameTimes[m_next] = frameTime;
    m_next = (m_next + 1) % kPairs;
    // m_count stops at the window size, while m_stored goes on counting and decides when Next
    // starts to smooth.
    if (m_count < kPairs) ++m_count;
    ++m_stored;
    m_last = time;
}

float CinematicTimeSmoother::Predict(float frameTime) const {
    if (m_count == 0) return 0.0f;
    // Before the window fills this is slot 0; once full it equals m_next, the slot to be
    // overwritten next.
    const int32_t oldest = (m_next - m_count + kPairs) % kPairs;
    float sumTimes = 0.0f, sumFrameTimes = 0.0f, sumRates = 0.0f;
    int32_t rates = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t slot = (oldest + i) % kPairs;
        sumTimes += m_times[slot];
        sumFrameTimes += m_frameTimes[slot];
        // The oldest pair has no predecessor in the window, so it gives no rate; a zero frame time
        // is left out to avoid dividing by it.
        if (i > 0 && m_frameTimes[slot] > 0.0f) {
            const int32_t before = (slot + kPairs - 1) % kPairs;
            sumRates += (m_times[slot] - m_times[before]) / m_frameTimes[slot];
            ++rates;
        }
    }
    if (sumFrameTimes < 0.001f) return m_last;
    const float meanTime = sumTimes / static_cast<float>(m_count);
    const float meanRate = rates > 0 ? sumRates / static_cast<float>(rates) : 0.0f;
    // The mean time lies near the middle of the window, so it is carried forward by half the
    // window plus one frame. Times 1 to 10 with frame times of 1 predict 5.5 + 1 * (1 + 5) = 11.5.
    return meanTime + meanRate * (frameTime + 0.5f * sumFrameTimes);
}

float CinematicTimeSmoother::Next(float streamTime, float frameTime) {
    // The stream time is returned unchanged until eleven pairs are stored; times of zero or less
    // are not stored and do not count.
    if (m_stored < 11) {
        if (streamTime > 0.0f) Store(streamTime, frameTime);
        return streamTime;
    }
    float t = Predict(frameTime);
    t += (streamTime - t) * kStep;
    t = std::clamp(t, streamTime - 1.0f, streamTime + 1.0f);
    // Coming after the clamp, this wins over it: if the stream drops from 20 to 10, the result
    // stays at the last time, 20, and not 11.
    t = std::max(t, m_last);
    // Stores the smoothed time rather than the stream's, so later predictions build on what was
    // returned.
    Store(t, frameTime);
    return t;
}
