/*
 * Plays a movie in a blocking loop around one shared state, s_movie, which MOVIE_Open fills and
 * MOVIE_Close empties. Each pass ticks the background systems, decodes a due frame into the
 * texture, moves decoded sound into a ring the mixer plays from, polls the skip input, and then
 * queues the picture and subtitles for drawing. The loop ends on the last frame, a skip, a stop
 * request or the shell shutting down, and those exits share the same clean-up. A suspended device
 * and a pause asked for by the game are tracked separately, so that the end of one does not cancel
 * the other.
 */
#include "sound/movie_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/debug/trace.h"
#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "platform/audio/audio_system.h"
#include "platform/movie/movie_file.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_texture.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/render_layer.h"
#include "sound/sound_groups.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"
#include "sound/subtitle_display.h"
#include "sound/subtitle_file.h"
#include "ui/flow/menu_state_manager.h"

namespace {

using qel::movie::MovieFile;

constexpr const char* kMovieFolder = "movies\\";
constexpr const char* kArchiveSubtitleFormat = "\\zev\\cinematics\\movies\\pc\\%s.sch";
// Aspects are compared as integers scaled by 10000, so 4:3, or 1.3333, becomes 13333.
constexpr int32_t kNarrowAspect = 13333;
constexpr int32_t kLastLanguage = 12;
constexpr int32_t kSubtitlesOff = -1;
constexpr int32_t kOptionSubtitleLanguage = 11;
constexpr int32_t kMenuPressStart = 1;
constexpr int32_t kMenuMainMenu = 2;
constexpr uint32_t kSkipButtonA = 9;
constexpr uint32_t kSkipButtonB = 13;
constexpr uint32_t kMouseLeftButton = 96;
constexpr int32_t kSkipAction = 65;
constexpr uint32_t kSuspendSleepMs = 100;
// The movie's own sound ring in the mixer: about a second and a half at
// 44.1 kHz, filled ahead of the play position as the frames decode.
constexpr uint32_t kSoundRingSamples = 65536;
constexpr uint32_t kSoundMode = qel::audio::kModeOpenMemoryPoint | qel::audio::kModeOpenRaw |
                                qel::audio::kModeLoopNormal | qel::audio::kMode2D;

int32_t (*s_language)() = nullptr;

// The movie's sound: a looping 16-bit voice over our own ring, written behind
// the play position from what the movie decoded.
struct MovieSound {
    std::vector<int16_t> ring;
    qel::audio::Sound* sound = nullptr;
    qel::audio::Channel channel;
    // This and played only count up, and are reduced modulo the ring size only to index the ring.
    // Their difference is the number of samples still waiting to be heard.
    uint32_t written = 0;  // samples written since the start
    uint32_t lastPosition = 0;
    uint32_t played = 0;   // samples played since the start
    bool started = false;

    // Only creates the voice; playback begins in Feed once there is something to hear. On failure
    // sound stays null, which makes Feed do nothing, so the movie plays on silently.
    void Start(int32_t rate) {
        qel::audio::System* system = SOUND_GetAudioSystem();
        if (system == nullptr || rate <= 0) return;
        ring.assign(kSoundRingSamples, 0);
        qel::audio::CreateSoundInfo info;
        // The length is in bytes, two for each 16-bit sample: 65536 samples make 131072 bytes.
        info.length = kSoundRingSamples * 2;
        info.channels = 1;
        info.format = qel::audio::SampleFormat::Pcm16;
        info.defaultFrequency = rate;
        if (system->createSound(ring.data(), kSoundMode, &info, &sound) != qel::audio::kOk) sound = nullptr;
    }

    void Feed(MovieFile& movie) {
        if (sound == nullptr) return;
        if (started) {
            uint32_t position = 0;
            if (channel.getPosition(&position) == qel::audio::kOk) {
                // Adding the ring size before the modulo handles a wrap: from 65000 to 500 gives
                // (500 + 65536 - 65000) % 65536 = 1036 samples. A whole lap between two calls
                // cannot be told from none, so Feed has to run more often than the ring goes
                // round.
                played += (position + kSoundRingSamples - lastPosition) % kSoundRingSamples;
                lastPosition = position;
            }
        }
        // Whatever the mixer played without new sound was silence: skip past it.
        if (written < played) written = played;
        // One sample is kept free so that the write position never catches up with the play
        // position from behind. With 70000 written and 10000 played, 60000 are waiting and 65535 -
        // 60000 = 5535 may be added.
        uint32_t room = kSoundRingSamples - 1 - (written - played);
        while (room > 0 && movie.SoundAvailable() > 0) {
            const uint32_t at = written % kSoundRingSamples;
            // A read must be contiguous, so it stops at the end of the ring; the next turn of the
            // loop carries on from index 0 with the room that is left.
            const uint32_t span = std::min(room, kSoundRingSamples - at);
            const size_t got = movie.ReadSound(ring.data() + at, span);
            if (got == 0) break;
            written += static_cast<uint32_t>(got);
            room -= static_cast<uint32_t>(got);
        }
        // Ahead of the play position the ring holds silence, not an old lap.
        const uint32_t clearFrom = written % kSoundRingSamples;
        // The limit of room keeps the clearing off samples not yet played. At most a quarter of
        // the ring, 16384 samples, is cleared in one call.
        const uint32_t clearCount = std::min<uint32_t>(kSoundRingSamples / 4, room);
        for (uint32_t i = 0; i < clearCount; ++i) ring[(clearFrom + i) % kSoundRingSamples] = 0;
        // Waits for the first decoded samples, so the voice does not start on an empty ring. If
        // playSound fails, started stays false and the next Feed tries again.
        if (!started && written > 0) {
            qel::audio::System* system = SOUND_GetAudioSystem();
            if (system != nullptr && system->playSound(qel::audio::kChannelFree, sound, false, &channel) == qel::audio::kOk) {
                if (qel::audio::ChannelGroup* master = SOUND_GetMasterChannelGroup()) channel.setChannelGroup(master);
                started = true;
            }
        }
    }

    void Pause(bool paused) {
        if (started) channel.setPaused(paused);
    }

    void Stop() {
        if (started) channel.stop();
        // The voice plays straight from the ring's memory, so it is stopped and released before
        // the ring is cleared.
        if (sound != nullptr && SOUND_GetAudioSystem() != nullptr) sound->release();
        sound = nullptr;
        started = false;
        ring.clear();
    }
};

// One movie at a time: everything it holds is freed when it ends.
struct MovieState {
    std::unique_ptr<MovieFile> file;
    std::string name;
    std::vector<uint8_t> frame;  // width x height x 4, A8R8G8B8
    uint32_t pitch = 0;
    qel::PCTexture* texture = nullptr;
    float uScale = 1.0f, vScale = 1.0f;
    float movieAspect = 1.0f;
    float volumeScale = 1.0f;
    bool shown = false;
    SubtitleFile subtitles;
    bool hasSubtitles = false;
    MovieSound sound;
    int32_t tracedFrame = -1;
};

MovieState s_movie;
bool s_stopRequested = false;
bool s_playing = false;
// Set while the game itself holds the movie paused, so that MOVIE_Play does not resume it merely
// because the device has come back.
bool s_pausedByGame = false;
int32_t s_framesShown = 0;

int32_t DisplayAspect() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    return dm != nullptr ? dm->CurrentSettings().aspectRatio : kNarrowAspect;
}

bool DeviceSuspended() {
    const qel::PCDeviceManager* dm = qel::GetDeviceManager();
    if (dm == nullptr) return false;
    const int32_t state = dm->State();
    return state == qel::PCDeviceManager::kStateInactive || state == qel::PCDeviceManager::kStateLost;
}

std::string DiskRoot() {
    qel::MSFileSystem* disk = qel::GetDiskFileSystem();
    if (disk == nullptr) return {};
    auto* source = dynamic_cast<qel::MSFileSourceDisk*>(disk->GetSource());
    return source != nullptr ? source->GetRoot() : std::string();
}

bool IsRegularFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

int32_t MovieLanguage() {
    // A language outside 0 to 12 falls back to 0, which is also the sound track MOVIE_Open resorts
    // to.
    const int32_t language = SOUND_GetGameLanguage();
    return language < 0 || language > kLastLanguage ? 0 : language;
}

// The subtitle file on disk beside the movie, else in the archive.
std::vector<char> ReadSubtitleFile(const char* name) {
    const std::string disk = qel::MapPath(DiskRoot(), std::string(kMovieFolder) + name + ".sch");
    if (std::FILE* f = std::fopen(disk.c_str(), "rb")) {
        std::vector<char> bytes;
        char chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
        // An empty file on disk counts as absent, and the search goes on to the archive.
        if (!bytes.empty()) return bytes;
    }
    char archiveName[300];
    std::snprintf(archiveName, sizeof archiveName, kArchiveSubtitleFormat, name);
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr || !fs->FileExists(archiveName)) return {};
    uint32_t size = 0;
    char* data = LoadWholeFile(archiveName, fs, &size);
    if (data == nullptr) return {};
    std::vector<char> bytes(data, data + size);
    // The loaded block belongs to this function, which copies it into the vector and then frees
    // it.
    delete[] data;
    return bytes;
}

void LoadSubtitles(const char* name) {
    s_movie.hasSubtitles = false;
    // The option only decides whether there are subtitles at all; which language is loaded comes
    // from MovieLanguage.
    if (static_cast<int32_t>(GetGameOption(kOptionSubtitleLanguage)) == kSubtitlesOff) return;
    const std::vector<char> bytes = ReadSubtitleFile(name);
    if (bytes.empty()) return;
    s_movie.hasSubtitles = SubtitleFile_Load(s_movie.subtitles, bytes.data(), bytes.size(), MovieLanguage());
}

void ShowSubtitleLine(const char* line, float time, void*) {
    qel::TracePrint("movie", "subtitle %s", line);
    SubtitleDisplay::Get().Show(line, time);
}

// The cinematic group's volume (1 without one).
float CinematicGroupVolume() {
    const VolumeGroupTable& table = SOUND_GetVolumeGroups();
    if (table.info == nullptr || table.info->indices.Get() == nullptr) return 1.0f;
    const VolumeGroup* group = SOUND_GetGroup(table.info->indices.Get()->cinematic);
    return group != nullptr && group->record != nullptr ? group->record->first.volume : 1.0f;
}

bool InLobbyOrSession() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && (network->IsInLobby() || network->IsInOnlineSession());
}

bool ButtonPressed(const InputController* c, uint32_t button) {
    return c != nullptr && button < c->buttonCount && c->GetButtonTransition(button) == kButtonWentDown;
}

// Zeroes both the current and the previous value, so the press that ended the movie does not
// linger in the controller's button state for whoever reads it next.
void MarkReleased(InputController* c, uint32_t button) {
    if (c == nullptr || button >= c->buttonCount) return;
    c->buttons[button].value = 0.0f;
    c->buttons[button].previous = 0.0f;
}

bool SkipInput() {
    bool skip = false;
    // Both players are polled even after one has asked to skip, so that the buttons of each player
    // who pressed are cleared.
    for (int32_t player = 0; player < 2; ++player) {
        if (!INPUT_IsControllerActive(player)) continue;
        InputController* c = gInputControllers[player];
        const InputActionRecord* action = INPUT_GetActionRecord(player, kSkipAction);
        // Unlike the two buttons, the mouse is tested for being held down and not for a fresh
        // press, so a button already down when the movie starts also counts.
        const bool mouse = c != nullptr && kMouseLeftButton < c->buttonCount &&
                           c->buttons[kMouseLeftButton].value >= kInputButtonDownValue;
        if (ButtonPressed(c, kSkipButtonA) || ButtonPressed(c, kSkipButtonB) || mouse ||
            (action != nullptr && (action->state & kActionPressed) != 0)) {
            MarkReleased(c, kSkipButtonA);
            MarkReleased(c, kSkipButtonB);
            skip = true;
        }
    }
    return skip;
}

}  // namespace

void MOVIE_DrawFrame() {
    if (s_movie.file == nullptr) return;
    MovieFile& file = *s_movie.file;
    // The rate is a fraction, frames times divisor over rate: frame 300 at 30000/1001 is 300 *
    // 1001 / 30000 = 10.01 seconds. MOVIE_DecodeFrame has by then usually advanced the frame
    // number past the picture on show.
    const float seconds = static_cast<float>(file.FrameNum()) * static_cast<float>(file.FrameRateDiv()) /
                          static_cast<float>(file.FrameRate());
    if (s_movie.hasSubtitles) SubtitleFile_ShowDue(s_movie.subtitles, seconds, &ShowSubtitleLine, nullptr);
    // Cues are served above this test, so subtitles run even while there is no picture to draw
    // yet.
    if (s_movie.texture == nullptr || !s_movie.shown) return;
    const float displayAspect = static_cast<float>(DisplayAspect()) / 10000.0f;
    // The side that would overflow is shrunk. A 16:9 movie on a 4:3 display gives 1.7778 / 1.3333
    // = 1.333, so the half height becomes 0.75; a 4:3 movie on 16:9 gives 0.75, used as the half
    // width.
    const float ratio = displayAspect > 0.0f ? s_movie.movieAspect / displayAspect : 1.0f;
    float halfWidth = 1.0f, halfHeight = 1.0f;
    if (ratio >= 1.0f) {
        halfHeight = 1.0f / ratio;  // bands above and below
    } else {
        halfWidth = ratio;  // bands left and right
    }
    const float fade = 1.0f;
    // With the fade fixed at 1 the level is 128, or 0x80, and the vertex colour comes out as
    // 0x80808080.
    const uint32_t level = static_cast<uint32_t>(std::clamp(128.0f * fade, 0.0f, 128.0f));
    const uint32_t colour = 0x80000000u | level << 16 | level << 8 | level;
    const float u = s_movie.uScale, v = s_movie.vScale;
    qel::PrimitiveVertex quad[4] = {{-halfWidth, halfHeight, 0.0f, colour, 0, 0, 0, 0},
                                    {halfWidth, halfHeight, 0.0f, colour, u, 0, 0, 0},
                                    {halfWidth, -halfHeight, 0.0f, colour, u, v, 0, 0},
                                    {-halfWidth, -halfHeight, 0.0f, colour, 0, v, 0, 0}};
    QueuedPrimitive record;
    record.kind = kQueuedScreenQuads;
    record.count = 1;
    record.flags = qel::kPrimNoCull | (qel::kPrimKindQuads << qel::kPrimKindShift);
    record.texture = s_movie.texture;
    record.vertices = quad;
    record.vertexCount = 4;
    RENDER_QueuePrimitive(record);
}

void SOUND_SetLanguageSource(int32_t (*language)()) { s_language = language; }
int32_t SOUND_GetGameLanguage() { return s_language != nullptr ? s_language() : 0; }

std::string MOVIE_FindFile(const char* name, int32_t displayAspect) {
    if (name == nullptr || name[0] == '\0') return {};
    const std::string root = DiskRoot();
    // On a display of 13333 or less, "intro" is looked up as intro_nw.bik first and then as
    // intro.bik; at 17778 only intro.bik is tried.
    if (displayAspect <= kNarrowAspect) {
        const std::string narrow = qel::MapPath(root, std::string(kMovieFolder) + name + "_nw.bik");
        if (IsRegularFile(narrow)) return narrow;
    }
    const std::string plain = qel::MapPath(root, std::string(kMovieFolder) + name + ".bik");
    return IsRegularFile(plain) ? plain : std::string();
}

bool MOVIE_MaySkip(const char* name, const char* levelName, int32_t menuState) {
    if (levelName != nullptr && levelName[0] != '\0') return true;
    // A state of -1, which MOVIE_Play passes when there is no menu manager, is neither menu and
    // therefore allows the skip.
    if (menuState != kMenuPressStart && menuState != kMenuMainMenu) return true;
    return name != nullptr && std::strcmp(name, "intro") == 0;
}

bool MOVIE_Open(const char* name) {
    // Whatever is still open is freed first. The shared state is filled only after the new file
    // has opened, so a failure below leaves no movie open.
    MOVIE_Close();
    const std::string path = MOVIE_FindFile(name, DisplayAspect());
    if (path.empty()) {
        std::fprintf(stderr, "movie: no file for %s\n", name != nullptr ? name : "");
        return false;
    }
    SubtitleDisplay::Get().Clear();
    // The sound goes to our mixer's output; there is no other sound object to hand over.
    const int32_t track = MovieLanguage();
    std::string error;
    std::unique_ptr<MovieFile> file = MovieFile::Open(path, track, &error);
    // A movie without a track for the game language is opened again with track 0, so that it has
    // sound in some language instead of none.
    if (file != nullptr && track != 0 && !file->HasSoundTrack(track)) {
        file.reset();
        file = MovieFile::Open(path, 0, &error);
    }
    if (file == nullptr) {
        std::fprintf(stderr, "movie: %s\n", error.c_str());
        return false;
    }
    s_movie.file = std::move(file);
    s_movie.name = name;
    MovieFile& m = *s_movie.file;
    // Four bytes a pixel: a 1280 x 720 movie has a pitch of 5120 bytes and a frame buffer of 5120
    // * 720 = 3686400 bytes.
    s_movie.pitch = m.Width() * 4;
    s_movie.frame.assign(static_cast<size_t>(s_movie.pitch) * m.Height(), 0);
    s_movie.texture = new qel::PCTexture();
    s_movie.texture->CreateBlank(m.Width(), m.Height(), 1, 0, true);
    s_movie.uScale = 1.0f;
    s_movie.vScale = 1.0f;
    s_movie.movieAspect = static_cast<float>(m.Width()) / static_cast<float>(m.Height());
    s_movie.volumeScale = 1.0f;
    // Stays false until a first frame has been copied, which keeps MOVIE_DrawFrame from showing
    // the blank texture.
    s_movie.shown = false;
    s_movie.tracedFrame = -1;
    s_movie.sound.Start(m.SoundRate());
    LoadSubtitles(name);
    return true;
}

bool MOVIE_DecodeFrame() {
    // Answers true although nothing is decoded, so that a caller does not mistake a suspended
    // device for the end of the movie.
    if (DeviceSuspended()) return true;
    if (s_movie.file == nullptr) return false;
    MovieFile& m = *s_movie.file;
    while (m.Wait()) qel::SleepMilliseconds(1);
    // Set again for each frame, so a change of the cinematic group's volume is heard while the
    // movie runs.
    m.SetVolume(0, static_cast<int32_t>(qel::movie::kFullVolume * s_movie.volumeScale * CinematicGroupVolume()));
    // A true result means the frame is already late; the loop below then decodes on without
    // copying the frames in between, which lets the picture catch up.
    bool skip = m.DoFrame();
    // Late frames are skipped up to the last one, never past it into the first again.
    while (skip && m.FrameNum() + 1 < m.Frames()) {
        m.NextFrame();
        skip = m.DoFrame();
    }
    if (m.FrameNum() >= m.Frames()) return false;  // the data ended before the frame
    const uint32_t shownFrame = m.FrameNum();
    bool shown = false;
    if (m.CopyToBuffer(s_movie.frame.data(), s_movie.pitch, m.Height(),
                       qel::movie::kCopyFormatA8R8G8B8 | qel::movie::kCopyAll) == 0) {
        if (s_movie.texture != nullptr) s_movie.texture->Upload(s_movie.frame.data());
        s_movie.shown = shown = true;
        ++s_framesShown;
        qel::TracePrint("movie", "%s frame %u", s_movie.name.c_str(), shownFrame);
    }
    // The sound is fed even when the copy failed, because the ring would otherwise run dry while
    // the picture is stuck.
    s_movie.sound.Feed(m);
    m.NextFrame();
    return shown;
}

void MOVIE_Close() {
    s_movie.sound.Stop();
    if (s_movie.texture != nullptr) s_movie.texture->Release();
    s_movie.texture = nullptr;
    s_movie.file.reset();
    s_movie.frame.clear();
    s_movie.frame.shrink_to_fit();
    s_movie.subtitles = SubtitleFile{};
    s_movie.hasSubtitles = false;
    s_movie.name.clear();
}

bool MOVIE_Play(const char* name, int loop) {
    // One movie at a time: a movie asked for from inside another's frames is refused.
    if (s_playing) {
        std::fprintf(stderr, "movie: %s refused while %s plays\n", name != nullptr ? name : "", s_movie.name.c_str());
        return false;
    }
    if (!MOVIE_Open(name)) return false;
    s_playing = true;
    // Cleared only once the movie is open, so a stop requested before then has no effect on this
    // movie.
    s_stopRequested = false;
    s_pausedByGame = false;
    bool skipped = false;
    bool wasSuspended = DeviceSuspended();
    IShellServices& shell = GetShellServices();
    // The movie is dereferenced on each pass, so nothing called from inside the loop may open or
    // close one; it should use MOVIE_RequestStop instead.
    while ((loop != 0 || s_movie.file->FrameNum() < s_movie.file->Frames()) && !skipped && !s_stopRequested) {
        MovieFile& m = *s_movie.file;
        shell.TickBackgroundSystems(gGT.frameStep);
        FrameTimer_Update();
        const bool suspended = DeviceSuspended();
        if (suspended && !m.Paused()) {
            m.Pause(true);
            s_movie.sound.Pause(true);
        } else if (!suspended && m.Paused() && !s_pausedByGame) {
            m.Pause(false);
            s_movie.sound.Pause(false);
        }
        // No frame is decoded while suspended, nor on the pass where the state changes. The sleep
        // keeps the idle loop from spinning, but is left out in a lobby or online session, where
        // the pass goes on without delay.
        if (suspended || suspended != wasSuspended) {
            if (!InLobbyOrSession()) qel::SleepMilliseconds(kSuspendSleepMs);
        } else if (!MOVIE_DecodeFrame() && m.FrameNum() >= m.Frames() && (loop == 0 || m.Frames() == 0)) {
            break;  // the file held fewer frames than it said (or none a loop could show)
        }
        wasSuspended = suspended;
        shell.ServiceFileSystem();
        INPUT_UpdateAllControllers();
        const UiMenuStateManager* menus = GetUiMenuStateManager();
        if (MOVIE_MaySkip(s_movie.name.c_str(), gGT.levelName, menus != nullptr ? menus->CurrentState() : -1) &&
            SkipInput()) {
            // In an online session the other machines are sent the skip as well.
            if (NetworkManagerPC* network = GetNetworkManager(); network != nullptr && network->IsInOnlineSession())
                network->BroadcastPacket(MovieSkipPacket());
            skipped = true;
        }
        // Picture and subtitles are drawn before the frame is rendered, the subtitles second.
        MOVIE_DrawFrame();
        DrawSubtitles(false);
        RenderLoadScreenFrame();
        if (!shell.IsRunning()) break;
    }
    MOVIE_Close();
    SubtitleDisplay::Get().Clear();
    s_playing = false;
    return true;
}

// Only raises a flag that MOVIE_Play tests at the top of its loop, so the pass in progress still
// finishes and draws.
void MOVIE_RequestStop() { s_stopRequested = true; }
void MOVIE_SetPaused(bool paused) {
    if (s_movie.file == nullptr) return;
    s_pausedByGame = paused;
    // Picture and sound are paused together; the ring would otherwise play on without new samples
    // from the decoder.
    qel::movie::BinkPause(s_movie.file.get(), paused ? 1 : 0);
    s_movie.sound.Pause(paused);
}
bool MOVIE_IsPlaying() { return s_playing; }

const qel::movie::MovieFile* MOVIE_Current() { return s_movie.file.get(); }
int32_t MOVIE_FramesShown() { return s_framesShown; }
