// The output's thread mixes while the caller's thread plays, moves and stops
// channels: everything the two share goes through the system's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio_test_support.h"
#include "platform/audio/audio_output.h"

using namespace qel::audio;

namespace {

// Pulls blocks on a thread of its own, as SDL's device does.
class ThreadOutput final : public Output {
public:
    int32_t DriverCount() override { return 1; }
    void DriverInfo(int32_t, std::string* name, uint32_t* caps, SpeakerMode* mode) override {
        if (name) *name = "thread";
        if (caps) *caps = 0;
        if (mode) *mode = SpeakerMode::Stereo;
    }
    // Starts the mixing thread. The source is kept as a bare pointer, so it must stay alive until
    // Close has joined the thread.
    Result Open(int32_t, int32_t channels, uint32_t frames, MixSource* source) override {
        // Set before the thread starts, or its loop could see false and end at once.
        m_run = true;
        m_thread = std::thread([this, channels, frames, source] {
            std::vector<float> block(frames * static_cast<size_t>(channels));
            while (m_run.load()) {
                source->Mix(block.data(), frames);
                s_blocks.fetch_add(1);
            }
        });
        return kOk;
    }
    void Close() override {
        // The flag must drop before the join, or the join would wait for ever. Close has to run
        // before the object goes, since destroying a joinable std::thread ends the program.
        m_run = false;
        if (m_thread.joinable()) m_thread.join();
    }
    // Static because the system creates the output through the factory and the test never holds
    // the instance.
    static std::atomic<int> s_blocks;

private:
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};
std::atomic<int> ThreadOutput::s_blocks{0};

std::unique_ptr<Output> MakeThreadOutput() { return std::make_unique<ThreadOutput>(); }

}  // namespace

TEST(MixerThreads, TheOutputThreadMixesWhileTheGameThreadChangesChannels) {
    Memory_Initialize(nullptr, 0);
    // Installed before the system is created, so the driver count of 1 below comes from
    // ThreadOutput.
    SetAutoOutputFactory(&MakeThreadOutput);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOk);
    int32_t drivers = 0;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 1);
    system->setDSPBufferSize(128, 2);
    ASSERT_EQ(system->init(512, 0), kOk);
    const std::vector<uint8_t> bank = datagen::BuildSampleBank(datagen::SineSamples(440.0f, 0.1f, 48000), 48000);
    CreateSoundInfo info;
    info.length = static_cast<uint32_t>(bank.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(bank.data(), kModeOpenMemory | kModeLoopNormal, &info, &sound), kOk);
    ChannelGroup* group = nullptr;
    system->createChannelGroup("g", &group);
    // Every third round stops its channel: 67 stop and 133 keep looping, well within the 512
    // channels of init.
    for (int round = 0; round < 200; ++round) {
        Channel ch;
        // Starts paused, so the mixing thread cannot sound the channel before its group, volume
        // and frequency are set.
        system->playSound(kChannelFree, sound, true, &ch);
        ch.setChannelGroup(group);
        ch.setVolume(0.1f);
        ch.setFrequency(40000.0f + round);
        ch.setPaused(false);
        group->setVolume(round % 2 ? 0.5f : 1.0f);
        if (round % 3 == 0) ch.stop();
        system->update();
    }
    // Waits for four more blocks, which shows that the thread is still mixing after all the
    // changes. If the lock were stuck, the test would hang here.
    const int before = ThreadOutput::s_blocks.load();
    while (ThreadOutput::s_blocks.load() < before + 4) std::this_thread::yield();
    uint64_t clock = 0;
    system->getDSPClock(&clock);
    EXPECT_GT(clock, 0u);
    system->release();
    // The factory is global, so it is cleared for later tests.
    SetAutoOutputFactory(nullptr);
}
