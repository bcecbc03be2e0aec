// Opens arbitrary bytes as a multiplexed stream file (written to a temporary
// language folder and read through the disk file system with the driven
// clock): its header is checked, its blocks are read, split and fed (their
// audio decoded into the voice buffers), the stream is started when ready,
// its voices playing in the mixer rendered by hand, and stepped until it
// stops or 120 frames pass, then closed. Nothing may read outside the file's bytes or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/memory/stream_heaps.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "platform/audio/audio_system.h"
#include "platform/os/clock.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace {

struct World {
    std::string root;
    qel::MSFileSystem* disk = nullptr;
    qel::MultiFileSystem multi;
    World() {
        char templ[] = "/tmp/vemra-fuzz-stream-XXXXXX";
        root = mkdtemp(templ);
        std::filesystem::create_directories(root + "/F/audio/streams");
        static std::string s_root;
        s_root = root;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(s_root, ec);
        });
        disk = new qel::MSFileSystem(root.c_str());
        multi.AddLayer(disk, false);
        qel::SetMultiFileSystem(&multi);
        qel::StartDrivenClock();
        qel::CreateStreamHeaps();
        SetDataFolder("F");
        SOUND_InitFMOD();
    }
    // One frame of the mixer (1/30 s at its rate), then the voices' starts.
    void Mix() {
        qel::audio::System* mixer = SOUND_GetAudioSystem();
        if (mixer == nullptr) return;
        int32_t rate = 0, channels = 0;
        mixer->getSoftwareFormat(&rate, nullptr, &channels);
        mixed.assign(static_cast<size_t>(rate / 30) * static_cast<size_t>(channels > 0 ? channels : 1), 0.0f);
        mixer->render(mixed.data(), static_cast<uint32_t>(rate / 30));
        SoundVoiceManager_Update(SOUND_GetVoiceManager(), nullptr);
    }
    std::vector<float> mixed;
    void Pump() {
        for (int i = 0; i < 100000 && multi.GetStatus() != 0; ++i) multi.Process();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static World* world = new World;
    const std::string path = world->root + "/F/audio/streams/fz.mul";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto* stream = new qel::MultiplexStreamImpl;
    if (stream->Open(0, 50, "fz")) {
        for (int frame = 0; frame < 120 && !stream->IsStopped(); ++frame) {
            world->Pump();
            world->Mix();
            qel::MultiplexStream::UpdateAll(1.0f / 30.0f);
            if (stream->IsReady()) stream->Start();
        }
    }
    MultiplexStream_Close(stream);
    world->Pump();
    SOUND_ReleaseStreams();
    return 0;
}
