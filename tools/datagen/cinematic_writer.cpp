/*
 * Packs a cinematic into one byte block: a padded header, frames with run-length coded channel
 * values, and an end marker. BuildCinematicData joins the parts; the demo builder fills a spec, a
 * frame-by-channel table and subtitles for it. Each part pads itself counting from its own start,
 * so the parts stay aligned only when joined whole. The frames carry no channel count, so the
 * table's columns must match what the header's records imply.
 */
#include "datagen/cinematic_writer.h"

#include <cmath>
#include <cstring>

#include "render/layer/demo_render_items.h"
#include "sound/cinematic_camera_controller.h"

namespace datagen {

namespace {

void Put(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutInt(Bytes& b, int32_t v) { Put(b, static_cast<uint32_t>(v)); }
void Pad16(Bytes& b) {
    while (b.size() % kCinematicFrameAlign != 0) b.push_back(0);
}

}  // namespace

// Copies the bits rather than converting the number: 1.0f becomes 0x3F800000, where a cast would
// give 1.
uint32_t FloatWord(float value) {
    uint32_t w = 0;
    std::memcpy(&w, &value, 4);
    return w;
}

Bytes BuildCinematicHeader(const CinematicSpec& spec) {
    const CinematicHeader& h = spec.header;
    Bytes b;
    Put(b, 0);
    Put(b, 0);
    Put(b, 0);   // H, set below
    b.resize(b.size() + kCinematicHeaderSkip, 0);
    PutInt(b, h.unitId);
    Put(b, static_cast<uint32_t>(h.origins.size()));
    for (const CinematicOriginEntry& o : h.origins) {
        PutInt(b, o.unitId);
        PutInt(b, o.objectId);
        PutInt(b, o.firstChannel);
    }
    Put(b, static_cast<uint32_t>(h.actors.size()));
    for (const CinematicActorEntry& a : h.actors) {
        PutInt(b, a.objectId);
        PutInt(b, a.introId);
        Put(b, static_cast<uint32_t>(a.bones.size()));
        PutInt(b, a.kept);
        for (const qel::Matrix4& m : a.bones)
            for (const auto& row : m.m)
                for (float v : row) Put(b, FloatWord(v));
        Put(b, static_cast<uint32_t>(a.attachments.size()));
        Put(b, 0);
        for (const CinematicAttachmentEntry& at : a.attachments) {
            PutInt(b, at.ids[0]);
            PutInt(b, at.ids[1]);
            Put(b, at.flag ? 1 : 0);
            for (int32_t w : at.words) PutInt(b, w);
        }
        PutInt(b, a.extraChannels);
        Put(b, 0);
    }
    Put(b, static_cast<uint32_t>(h.cameraTracks.size()));
    for (int32_t t : h.cameraTracks) PutInt(b, t);
    PutInt(b, h.eventReceiverKey);
    Put(b, static_cast<uint32_t>(h.events.size()));
    for (const CinematicEventEntry& e : h.events) {
        PutInt(b, e.eventId);
        PutInt(b, e.channel);
    }
    Put(b, 0);
    if (spec.withEnds) {
        // One switch covers the whole list: each actor gets a block, in the same order as above,
        // whatever its own hasEnd says.
        for (const CinematicActorEntry& a : h.actors) {
            for (float v : a.endPosition) Put(b, FloatWord(v));
            for (float v : a.endOrientation) Put(b, FloatWord(v));
            Put(b, 0);
        }
    }
    // Taken before Pad16, so the length stored at byte 8 counts the preamble and header but not
    // the padding behind them.
    const uint32_t end = static_cast<uint32_t>(b.size());
    std::memcpy(b.data() + 8, &end, 4);
    Pad16(b);
    return b;
}

Bytes BuildCinematicFrame(int32_t number, const std::vector<uint32_t>& channelWords, const std::string& subtitle) {
    Bytes b;
    Put(b, 0);
    PutInt(b, number);
    for (uint32_t w : channelWords) Put(b, w);
    Put(b, static_cast<uint32_t>(subtitle.size()));
    b.insert(b.end(), subtitle.begin(), subtitle.end());
    // The size leaves out its own four bytes and the padding, so a reader has to round up to find
    // the next frame. With no channel words and no subtitle it is 8, and the frame fills 12 bytes,
    // padded to 16.
    const uint32_t size = static_cast<uint32_t>(b.size() - 4);
    std::memcpy(b.data(), &size, 4);
    Pad16(b);
    return b;
}

Bytes BuildCinematicEnd() {
    Bytes b;
    Put(b, 4);
    PutInt(b, kCinematicEndMarker);
    Pad16(b);
    return b;
}

// Keeps, for each channel, the frames left in its current run and that run's kind. A channel adds
// words only when a run starts or a changing run goes on: 5, 5, 5, 6, 7 gives 3 and 5.0 on frame
// 0, nothing on frames 1 and 2, 0x10000002 and 6.0 on frame 3, and 7.0 on frame 4.
Bytes BuildCinematicFrames(const std::vector<std::vector<float>>& values, const std::vector<std::string>& subtitles) {
    Bytes out;
    const size_t frames = values.size();
    // The first row sets the channel count, so no later row may be shorter. With no rows the
    // output is the end marker alone.
    const size_t channels = frames > 0 ? values[0].size() : 0;
    std::vector<uint32_t> left(channels, 0), flags(channels, 0);
    for (size_t f = 0; f < frames; ++f) {
        std::vector<uint32_t> words;
        for (size_t c = 0; c < channels; ++c) {
            const float v = values[f][c];
            if (left[c] == 0) {
                // A held value runs while it repeats; changing values run until two frames agree.
                size_t run = 1;
                // A run that starts on the last frame has no successor to compare with and counts
                // as held, with length 1.
                const bool held = f + 1 >= frames || values[f + 1][c] == v;
                if (held) {
                    while (f + run < frames && values[f + run][c] == v) ++run;
                } else {
                    while (f + run < frames && values[f + run][c] != values[f + run - 1][c]) ++run;
                }
                // Bit 28 marks a changing run, so a length must stay below that bit. A changing
                // run takes in the first of two equal frames: 1, 2, 3, 3, 3 is a changing run of
                // 3, then a held run of 2.
                flags[c] = held ? 0u : 0x10000000u;
                left[c] = static_cast<uint32_t>(run);
                words.push_back(flags[c] | static_cast<uint32_t>(run));
                words.push_back(FloatWord(v));
            } else if (flags[c] != 0) {
                words.push_back(FloatWord(v));
            }
            --left[c];
        }
        const Bytes frame =
            BuildCinematicFrame(static_cast<int32_t>(f), words, f < subtitles.size() ? subtitles[f] : std::string());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    const Bytes end = BuildCinematicEnd();
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes BuildCinematicData(const CinematicSpec& spec, const std::vector<std::vector<float>>& values,
                         const std::vector<std::string>& subtitles) {
    Bytes b = BuildCinematicHeader(spec);
    const Bytes frames = BuildCinematicFrames(values, subtitles);
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

Bytes DemoCinematicData() {
    constexpr int32_t kUnit = 1;
    // The point crate: a loaded object with no birth effects of its own, so
    // the actor born for the cinematic adds no glow or light to the demo.
    constexpr int32_t kCrateObject = 3610;
    CinematicSpec spec;
    CinematicHeader& h = spec.header;
    h.unitId = kUnit;
    h.origins.push_back(CinematicOriginEntry{kUnit, 0, 0});
    CinematicActorEntry crate;
    crate.objectId = kCrateObject;
    crate.bones.resize(2);
    crate.hasEnd = true;
    h.actors.push_back(crate);
    h.cameraTracks.push_back(static_cast<int32_t>(kDemoCinematicCameraTrack));
    h.eventReceiverKey = kDemoCinematicEventKey;
    h.events.push_back(CinematicEventEntry{kDemoCinematicEventId, static_cast<int32_t>(kDemoCinematicEventChannel)});
    spec.withEnds = true;
    constexpr size_t kChannels = kDemoCinematicEventChannel + 1;
    std::vector<std::vector<float>> values(kDemoCinematicFrames, std::vector<float>(kChannels, 0.0f));
    for (int32_t f = 0; f < kDemoCinematicFrames; ++f) {
        std::vector<float>& v = values[static_cast<size_t>(f)];
        // Each bone's scale is 1; the crate slides along x, its second bone 20 above it.
        for (size_t bone = 0; bone < 2; ++bone) {
            // Channels 0 to 8 belong to the origin and stay 0; three more come before the first
            // bone, so the bones' blocks start at 12 and 26.
            const size_t block = 9 + 3 + 14 * bone;
            v[block] = v[block + 1] = v[block + 2] = 1.0f;
            v[block + 6] = bone == 0 ? 100.0f + 2.0f * static_cast<float>(f) : 0.0f;
            v[block + 8] = bone == 0 ? 0.0f : 20.0f;
        }
        const DemoCinematicShot shot = DemoCinematicShotAt(f);
        float* camera = v.data() + kDemoCinematicCameraTrack;
        for (int32_t k = 0; k < 3; ++k) {
            camera[kCinematicCameraPosition + k] = shot.position[k];
            camera[kCinematicCameraAngles + k] = shot.angles[k];
            camera[kCinematicCameraScale + k] = 1.0f;
        }
        camera[kCinematicCameraFov] = kDemoCinematicFov;
        camera[kCinematicCameraFlags] = static_cast<float>(CinematicCameraController::kTrackActive);
        // Zero for ten frames and then one: the coder makes this two held runs, of 10 and 50.
        v[kDemoCinematicEventChannel] = f >= 10 ? 1.0f : 0.0f;
    }
    std::vector<std::string> subtitles(kDemoCinematicFrames);
    subtitles[5] = "0\rGuide: demo line\r";
    return BuildCinematicData(spec, values, subtitles);
}

DemoCinematicShot DemoCinematicShotAt(int32_t frame) {
    const float* from = demo_render::kViewPosition;
    const float* look = demo_render::kViewTarget;
    const int32_t moving = frame - kDemoCinematicHoldFrames;
    // The push is 0 up to frame 32, then grows over the 27 frames left: frame 41 gives 0.1 * 9 /
    // 27 = 0.033 and frame 59 the full 0.1.
    const float s = moving <= 0 ? 0.0f
                                : kDemoCinematicPushIn * static_cast<float>(moving) /
                                      static_cast<float>(kDemoCinematicFrames - 1 - kDemoCinematicHoldFrames);
    DemoCinematicShot shot;
    for (int32_t k = 0; k < 3; ++k) shot.position[k] = from[k] + (look[k] - from[k]) * s;
    // Yaw about z (0 looks along +y, pi along -y), pitch about x; the track's
    // first angle carries a quarter turn, since the track's up axis is the
    // camera's forward one.
    const float dx = look[0] - from[0], dy = look[1] - from[1], dz = look[2] - from[2];
    // The angles come from the start point, not the moved one; the move runs along that same line,
    // so the direction holds on each frame.
    shot.angles[0] = 1.5707964f + std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    shot.angles[1] = 0.0f;
    shot.angles[2] = std::atan2(-dx, dy);
    return shot;
}

}  // namespace datagen
