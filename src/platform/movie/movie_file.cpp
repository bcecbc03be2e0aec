/*
 * Decodes one movie file with FFmpeg, pairing its picture stream with at most one sound stream,
 * and paces the pictures by the platform clock. Open sets up the decoders; the caller then repeats
 * Wait, DoFrame, CopyToBuffer and NextFrame. DoFrame reads packets until a picture comes out, and
 * sound packets met on the way are converted to mono and queued for ReadSound, so sound arrives
 * only as pictures are decoded. Two counters are kept apart: m_next is the place in the file and
 * returns to 0 on a rewind, while m_clockFrames keeps rising so that timing runs on across loops.
 */
#include "platform/movie/movie_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/os/clock.h"

namespace qel::movie {

namespace {

// At most this much sound waits to be taken; older samples are dropped so a
// caller that never reads cannot make the queue grow without end.
constexpr size_t kMaxQueuedSeconds = 8;

// FFmpeg names 24- and 32-bit formats by byte order in memory but 16-bit ones by the word, so only
// the former look reversed here. A format added here needs its size in CopyFormatBytes too, or
// CopyToBuffer refuses it.
AVPixelFormat PixelFormatOf(uint32_t format) {
    switch (format & ~kCopyAll) {
        case kCopyFormatR8G8B8: return AV_PIX_FMT_BGR24;
        case kCopyFormatX8R8G8B8: return AV_PIX_FMT_BGR0;
        case kCopyFormatA8R8G8B8: return AV_PIX_FMT_BGRA;
        case kCopyFormatA4R4G4B4: return AV_PIX_FMT_RGB444LE;
        case kCopyFormatX1R5G5B5: return AV_PIX_FMT_RGB555LE;
        case kCopyFormatR5G6B5: return AV_PIX_FMT_RGB565LE;
        default: return AV_PIX_FMT_NONE;
    }
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

}  // namespace

uint32_t CopyFormatBytes(uint32_t format) {
    switch (format & ~kCopyAll) {
        case kCopyFormatR8G8B8: return 3;
        case kCopyFormatX8R8G8B8:
        case kCopyFormatA8R8G8B8: return 4;
        case kCopyFormatA4R4G4B4:
        case kCopyFormatX1R5G5B5:
        case kCopyFormatR5G6B5: return 2;
        default: return 0;
    }
}

// Holds all FFmpeg state, which keeps the library's types out of the header, and owns every
// pointer in it.
struct MovieFile::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    // Mutable because CopyToBuffer is const yet may have to build or replace the scaler.
    mutable SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int videoStream = -1;
    int audioStream = -1;
    // Set once the file has run out and both decoders were told so. DecodeNext then reads no more
    // until Rewind clears it.
    bool flushed = false;
    std::vector<int16_t> queue;
    // Index of the first sample not yet taken; it never passes the end of the queue. Taking sound
    // moves this index and leaves the vector alone.
    size_t queueRead = 0;

    // Open can give up at any step. Fields it did not reach are still null, which these FFmpeg
    // functions accept.
    ~Impl() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }

    void QueueSound(const int16_t* samples, size_t count, int32_t rate) {
        // Taken samples are erased only when they make up at least half of the vector, so the cost
        // of moving the rest stays small. With 1000 samples and 500 taken, the first 500 go.
        if (queueRead > 0 && queueRead * 2 >= queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queueRead));
            queueRead = 0;
        }
        queue.insert(queue.end(), samples, samples + count);
        // The sound is mono, so samples equal rate times seconds: at 44100 the limit is 352800.
        const size_t limit = kMaxQueuedSeconds * static_cast<size_t>(rate > 0 ? rate : 1);
        // Drops the oldest samples by moving the read index; a later call reclaims their memory.
        if (queue.size() - queueRead > limit) queueRead = queue.size() - limit;
    }

    // A null packet drains the decoder at the end of the file. One packet may hold several frames,
    // hence the loop.
    void DecodeSound(const AVPacket* p, int32_t rate) {
        if (audio == nullptr || resampler == nullptr) return;
        if (avcodec_send_packet(audio, p) < 0) return;
        while (avcodec_receive_frame(audio, sound) == 0) {
            // An upper bound that includes samples the resampler still holds. The conversion may
            // give fewer, so only the number it returns is queued.
            const int out = swr_get_out_samples(resampler, sound->nb_samples);
            if (out > 0) {
                std::vector<int16_t> converted(static_cast<size_t>(out));
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(converted.data())};
                const int got = swr_convert(resampler, planes, out, const_cast<const uint8_t**>(sound->extended_data),
                                            sound->nb_samples);
                if (got > 0) QueueSound(converted.data(), static_cast<size_t>(got), rate);
            }
            av_frame_unref(sound);
        }
    }
};

MovieFile::MovieFile() : m_impl(std::make_unique<Impl>()) {}
MovieFile::~MovieFile() = default;

std::unique_ptr<MovieFile> MovieFile::Open(const std::string& path, int32_t soundTrack, std::string* error) {
    // Returning null from here also destroys the half-built movie, and Impl's destructor frees
    // whatever was already opened.
    auto fail = [&](const std::string& why) -> std::unique_ptr<MovieFile> {
        if (error != nullptr) *error = why;
        return nullptr;
    };
    // This setting is global to FFmpeg in the process, not only for this movie.
    av_log_set_level(AV_LOG_QUIET);
    std::unique_ptr<MovieFile> movie(new MovieFile());
    Impl& m = *movie->m_impl;
    AVDictionary* options = nullptr;
    // A movie is one plain file: whatever it names (other files, URLs) stays out of reach.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&m.format, path.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed before the result
    // is tested, on success and failure alike.
    av_dict_free(&options);
    if (opened < 0) return fail("cannot open " + path + ": " + AvError(opened));
    if (const int info = avformat_find_stream_info(m.format, nullptr); info < 0)
        return fail("cannot read " + path + ": " + AvError(info));
    m.videoStream = av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m.videoStream < 0) return fail(path + " holds no picture");
    const AVStream* vs = m.format->streams[m.videoStream];
    const AVCodecParameters* vp = vs->codecpar;
    if (vp->width <= 0 || vp->height <= 0 || static_cast<uint32_t>(vp->width) > kMaxMovieSide ||
        static_cast<uint32_t>(vp->height) > kMaxMovieSide)
        return fail(path + ": picture size " + std::to_string(vp->width) + " x " + std::to_string(vp->height) +
                    " refused");
    const AVCodec* vc = avcodec_find_decoder(vp->codec_id);
    if (vc == nullptr) return fail(path + ": no decoder for its picture");
    m.video = avcodec_alloc_context3(vc);
    if (m.video == nullptr || avcodec_parameters_to_context(m.video, vp) < 0 || avcodec_open2(m.video, vc, nullptr) < 0)
        return fail(path + ": its picture decoder does not start");
    movie->m_width = static_cast<uint32_t>(vp->width);
    movie->m_height = static_cast<uint32_t>(vp->height);
    // The average rate is preferred; the stream's base rate stands in when the average is unknown.
    AVRational rate = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    // A rate no movie has (below 1 or above 240 frames a second) is taken as 30.
    if (rate.num <= 0 || rate.den <= 0 || rate.num < rate.den || rate.num / rate.den > 240) rate = AVRational{30, 1};
    movie->m_rateNum = static_cast<uint32_t>(rate.num);
    movie->m_rateDen = static_cast<uint32_t>(rate.den);
    // Three sources in falling order of preference: the stream's own count, its duration, then the
    // duration of the whole file. A duration of 900000 in units of 1/90000 second at 30 frames a
    // second gives 300.
    int64_t frames = vs->nb_frames;
    if (frames <= 0 && vs->duration > 0)
        frames = av_rescale_q(vs->duration, vs->time_base, AVRational{rate.den, rate.num});
    if (frames <= 0 && m.format->duration > 0)
        frames = av_rescale_q(m.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{rate.den, rate.num});
    // Unknown: until the data ends.
    movie->m_frames = frames > 0 && frames < INT32_MAX ? static_cast<uint32_t>(frames) : static_cast<uint32_t>(INT32_MAX);

    // Maps the n-th sound stream to its stream index. With a picture in stream 0 and sound in 1
    // and 2, sound track 1 is stream 2.
    std::vector<int> tracks;
    for (unsigned i = 0; i < m.format->nb_streams; ++i)
        if (m.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) tracks.push_back(static_cast<int>(i));
    // Must be set before HasSoundTrack below, which checks against it and so guards the index into
    // tracks.
    movie->m_trackCount = static_cast<int32_t>(tracks.size());
    if (movie->HasSoundTrack(soundTrack)) {
        const int index = tracks[static_cast<size_t>(soundTrack)];
        const AVCodecParameters* ap = m.format->streams[index]->codecpar;
        const AVCodec* ac = avcodec_find_decoder(ap->codec_id);
        // A sound track that cannot be decoded leaves the movie silent rather than unplayable.
        if (ac != nullptr && ap->sample_rate > 0 && ap->sample_rate <= 384000 && ap->ch_layout.nb_channels > 0) {
            m.audio = avcodec_alloc_context3(ac);
            if (m.audio != nullptr && avcodec_parameters_to_context(m.audio, ap) >= 0 &&
                avcodec_open2(m.audio, ac, nullptr) >= 0) {
                // Input and output rates are the same, so only the channel count and the sample
                // format are converted.
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                if (swr_alloc_set_opts2(&m.resampler, &mono, AV_SAMPLE_FMT_S16, m.audio->sample_rate,
                                        &m.audio->ch_layout, m.audio->sample_fmt, m.audio->sample_rate, 0,
                                        nullptr) == 0 &&
                    swr_init(m.resampler) == 0) {
                    // Set only once decoder and resampler both work. Otherwise it stays -1, which
                    // matches no packet, and DecodeNext passes over the sound.
                    m.audioStream = index;
                    movie->m_track = soundTrack;
                    movie->m_soundRate = m.audio->sample_rate;
                } else {
                    swr_free(&m.resampler);
                    avcodec_free_context(&m.audio);
                }
            } else {
                avcodec_free_context(&m.audio);
            }
        }
    }
    m.picture = av_frame_alloc();
    m.sound = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (m.picture == nullptr || m.sound == nullptr || m.packet == nullptr) return fail(path + ": out of memory");
    // Taken last, so the time spent opening the file does not make the first frames late.
    movie->m_start = movie->Now();
    return movie;
}

int64_t MovieFile::Now() const { return ClockTicksToMicroseconds(QueryClockTicks()); }

int64_t MovieFile::DueTime(uint32_t count) const {
    // Worked out from the count each time, so rounding does not add up over a long movie. At
    // 30000/1001, frame 30 is due 1001000 microseconds after the start.
    return m_start + static_cast<int64_t>(static_cast<double>(count) * 1e6 * m_rateDen / m_rateNum);
}

bool MovieFile::Wait() const {
    if (m_paused) return false;
    return Now() < DueTime(m_clockFrames);
}

bool MovieFile::DecodeNext() {
    Impl& m = *m_impl;
    for (;;) {
        // The decoder is asked before it is fed, since earlier packets may still have pictures
        // waiting. EAGAIN means that it needs another packet.
        const int got = avcodec_receive_frame(m.video, m.picture);
        if (got == 0) return true;
        if (got != AVERROR(EAGAIN)) return false;  // the end, or a decoder that gave up
        if (m.flushed) return false;
        const int read = av_read_frame(m.format, m.packet);
        if (read < 0) {
            // A read error is treated like the end of the file. The null packet makes the decoder
            // give up the pictures it was holding back, which the next rounds of the loop collect.
            avcodec_send_packet(m.video, nullptr);
            m.DecodeSound(nullptr, m_soundRate);
            m.flushed = true;
            continue;
        }
        if (m.packet->stream_index == m.videoStream) {
            // A packet the decoder refuses is dropped; the next one may decode.
            avcodec_send_packet(m.video, m.packet);
        } else if (m.packet->stream_index == m.audioStream) {
            m.DecodeSound(m.packet, m_soundRate);
        }
        // Each packet read holds a reference, including those of streams that are not used.
        av_packet_unref(m.packet);
    }
}

// After the seek the decoders still hold data from the old place, and after a null packet they
// accept no more input; flushing cures both. The sound queue and m_clockFrames are left alone, so
// sound already queued still plays and the timing goes on.
void MovieFile::Rewind() {
    Impl& m = *m_impl;
    av_seek_frame(m.format, m.videoStream, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(m.video);
    if (m.audio != nullptr) avcodec_flush_buffers(m.audio);
    m.flushed = false;
    m_next = 0;
}

bool MovieFile::DoFrame() {
    if (m_next >= m_frames) Rewind();
    av_frame_unref(m_impl->picture);
    // CopyToBuffer relies on m_decoded to know that the picture frame holds something.
    m_decoded = DecodeNext();
    if (!m_decoded) {
        // The data ends before the count its header gave: the movie ends here.
        m_frames = m_next;
        return false;
    }
    // At 30 frames a second, clock frame 10 is due at 333 ms and counts as late only once frame
    // 11's time, 367 ms, has passed.
    return !m_paused && Now() > DueTime(m_clockFrames + 1);
}

void MovieFile::NextFrame() {
    // Stops at m_frames, which is what makes the next DoFrame rewind. The clock count goes up
    // regardless.
    if (m_next < m_frames) ++m_next;
    ++m_clockFrames;
}

int32_t MovieFile::CopyToBuffer(void* dest, uint32_t destPitch, uint32_t destHeight, uint32_t format) const {
    const Impl& m = *m_impl;
    const AVPixelFormat target = PixelFormatOf(format);
    const uint32_t bytes = CopyFormatBytes(format);
    if (!m_decoded || dest == nullptr || target == AV_PIX_FMT_NONE || bytes == 0) return -1;
    // A 640-pixel line in R8G8B8 needs a pitch of at least 1920 bytes. The upper limit is there
    // because swscale takes the pitch as an int.
    if (destHeight < m_height || destPitch < m_width * bytes || destPitch > INT_MAX) return -1;
    const AVFrame* f = m.picture;
    if (f->width <= 0 || f->height <= 0) return -1;
    // The scaler is reused while sizes and formats stay the same. A picture whose size differs
    // from the header's is scaled to m_width by m_height, so it still fits the buffer just
    // checked.
    m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                    static_cast<int>(m_width), static_cast<int>(m_height), target, SWS_POINT, nullptr,
                                    nullptr, nullptr);
    if (m.scaler == nullptr) return -1;
    uint8_t* planes[4] = {static_cast<uint8_t*>(dest), nullptr, nullptr, nullptr};
    int pitches[4] = {static_cast<int>(destPitch), 0, 0, 0};
    const int lines = sws_scale(m.scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    return lines > 0 ? 0 : -1;
}

void MovieFile::SetVolume(int32_t track, int32_t volume) {
    // Track 0 is accepted whichever track plays. Volume may go up to twice the full level.
    if (track == 0 || track == m_track) m_volume = std::clamp(volume, 0, 2 * kFullVolume);
}

void MovieFile::Pause(bool paused) {
    // A repeated pause must not overwrite m_pausedAt, or the time paused so far would be lost from
    // the correction.
    if (paused == m_paused) return;
    m_paused = paused;
    if (paused) {
        m_pausedAt = Now();
    } else {
        // Moving the start by the length of the pause shifts every due time with it: after a
        // 2-second pause, each frame is due 2 seconds later.
        m_start += Now() - m_pausedAt;
    }
}

size_t MovieFile::SoundAvailable() const { return m_impl->queue.size() - m_impl->queueRead; }

size_t MovieFile::ReadSound(int16_t* out, size_t count) {
    Impl& m = *m_impl;
    const size_t n = std::min(count, SoundAvailable());
    for (size_t i = 0; i < n; ++i) {
        // Applied on reading, so a volume change also reaches sound already queued. Even -32768 at
        // double volume, times 65536, just fits 32 bits; the clamp then limits what is louder than
        // 16 bits can hold.
        const int32_t scaled = static_cast<int32_t>(m.queue[m.queueRead + i]) * m_volume / kFullVolume;
        out[i] = static_cast<int16_t>(std::clamp(scaled, -32768, 32767));
    }
    m.queueRead += n;
    return n;
}

}  // namespace qel::movie
