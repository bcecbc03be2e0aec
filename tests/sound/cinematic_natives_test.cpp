// Scripts' cinematics: shared records, the eight stream slots, the start
// time-out, the waits and the variant suffix, on a unit that lists its
// cinematics and stream files on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/stream_heaps.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/cinematic_writer.h"
#include "datagen/res_writer.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/stream_file_writer.h"
#include "net/cinematic_skip_packet.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "platform/os/clock.h"
#include "sound/cinematic.h"
#include "sound/cinematic_handler.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"

using qel::MultiplexStreamImpl;

namespace {

// Id of the one unit SetUp marks as loaded. Tests use kUnit + 1 for a unit that cannot be found.
constexpr int32_t kUnit = 41;

// A full cinematic of `frames` frames with no origins or actors, under
// `seconds` of silent audio.
datagen::MultiplexStreamSpec CinematicStream(int32_t frames, float seconds) {
    datagen::MultiplexStreamSpec s;
    // One second gives 22050 samples. The header takes the same length at 30 frames a second, so
    // 30.0, whatever number of cinematic frames the caller asks for.
    const int32_t samples = static_cast<int32_t>(seconds * 22050.0f);
    s.header = datagen::StreamHeader(22050, 1, samples, seconds * 30.0f);
    s.header.fullCinematic = 1;
    datagen::StreamBlockSpec cinematic;
    cinematic.kind = kStreamBlockCinematic;
    // Each frame is an empty list of values, which fits a spec that declares no channels.
    cinematic.payload = datagen::BuildCinematicData(datagen::CinematicSpec{},
                                                    std::vector<std::vector<float>>(static_cast<size_t>(frames)), {});
    s.blocks.push_back(cinematic);
    // The payload is 36 bytes for each started group of 64 samples. For one second, (22050 + 63) /
    // 64 is 345 groups, which is 12420 zero bytes and covers 22080 samples.
    s.blocks.push_back(datagen::AudioBlock({datagen::Bytes(static_cast<size_t>((samples + 63) / 64) * 36, 0)}));
    return s;
}

// Puts a loaded unit with two listed cinematics into the engine's global tables and writes their
// files to a temporary folder. A test acquires a record by unit and index, loads or plays it, then
// calls Frame until the stream has got as far as the test needs. The slots, the records, gGT and
// the content pack are shared by the whole process, so TearDown has to undo what SetUp and the
// test did.
class CinematicNatives : public ::testing::Test {
protected:
    void SetUp() override {
        qel::StartDrivenClock();
        multi.AddLayer(&disk, false);
        qel::SetMultiFileSystem(&multi);
        qel::CreateStreamHeaps();
        SetDataFolder("PCENGLISH");
        // A mixer that already runs is used as it is. startedMixer makes TearDown shut down only
        // one that this fixture started.
        if (SOUND_GetAudioSystem() == nullptr) {
            SOUND_InitFMOD();
            startedMixer = true;
        }
        // Wipes what an earlier test left in the tracker. One of the tests here raises frameTime
        // to 100, which would upset the counted times of the next.
        gGT = GameTracker{};
        gGT.frameTime = 1.0f;
        // Stream time counted from the frame time: the mixer is not rendered.
        gGT.featureFlagsA = 0x4;
        // The unit's level lists "cine_a" and "cine_b".
        const char* names[2] = {"cine_a", "cine_b"};
        // One block holds the record, a table of two 4-byte references and 16 bytes of text. Each
        // name gets 8 bytes: "cine_a" needs 7 with its terminator.
        const size_t bytes = sizeof(LevelRecord) + 2 * 4 + 16;
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        std::memset(block, 0, bytes);
        auto* level = reinterpret_cast<LevelRecord*>(block);
        auto* table = reinterpret_cast<qel::Ref32<const char>*>(block + sizeof(LevelRecord));
        char* text = reinterpret_cast<char*>(block + sizeof(LevelRecord) + 8);
        for (int i = 0; i < 2; ++i) {
            std::strcpy(text + 8 * i, names[i]);
            table[i] = qel::Ref32<const char>(text + 8 * i);
        }
        // The count bounds the valid indices to 0 and 1. The references point into the same block,
        // so it must stay allocated for as long as the unit slot names the level.
        level->cinematicNames.count = 2;
        level->cinematicNames.first = qel::Ref32<qel::Ref32<const char>>(table);
        // This slot belongs to the global unit table. TearDown writes an empty StreamUnit over it
        // before it frees the block, so that the table is not left pointing at freed memory.
        unit = STREAM_GetUnitSlot(6);
        unit->unitId = kUnit;
        unit->loadState = kStreamUnitLoaded;
        unit->level = level;
        unit->levelSize = static_cast<uint32_t>(sizeof(LevelRecord));
        Write("cine_a", CinematicStream(10, 1.0f));
        Write("cine_b", CinematicStream(10, 1.0f));
    }
    void TearDown() override {
        // Streams close first, while the file system and the stream heaps still exist. The file
        // queue is then pumped until idle before the file system is taken away.
        CINE_ResetStreams();
        SOUND_ReleaseStreams();
        if (startedMixer) SOUND_Shutdown();
        fstest::PumpUntilIdle(multi);
        qel::SetMultiFileSystem(nullptr);
        qel::DestroyStreamHeaps();
        qel::ClearTestClock();
        *unit = StreamUnit{};
        qel::GetDefaultAllocator()->Free(block);
        // Needed even though the variant test ends on pack 0, because a failed ASSERT leaves that
        // test early with another pack selected.
        NET_SelectContentPack(0);
    }
    void Write(const std::string& name, const datagen::MultiplexStreamSpec& spec) {
        // The path follows the folder SetUp passed to SetDataFolder. Both files are written for
        // each name, the .res one from an empty spec.
        dir.Write("PCENGLISH/cinstream/" + name + ".mul", datagen::BuildMultiplexStreamFile(spec));
        dir.Write("PCENGLISH/cinstream/" + name + ".res", datagen::BuildResFile(datagen::ResFileSpec{}));
    }
    // A frame of the streams (counted time: no mixer needed) and the slot table.
    void Frame() {
        // The first pump completes reads asked for since the last frame, so the update can use
        // them. The second completes those the update itself asked for, before the slot table
        // looks at the streams.
        fstest::PumpUntilIdle(multi);
        qel::MultiplexStream::UpdateAll(1.0f / 30.0f);
        fstest::PumpUntilIdle(multi);
        CINE_UpdateStreams();
    }

    bool startedMixer = false;
    uint8_t* block = nullptr;
    StreamUnit* unit = nullptr;
    // Members are built in the order they are declared: disk takes its path from dir, so dir must
    // come first. They are destroyed in reverse, so multi goes before the disk layer it points to.
    fstest::TempDir dir;
    qel::MSFileSystem disk{dir.Path().c_str()};
    qel::MultiFileSystem multi;
};

// Acquiring the same unit and index again returns the same record and adds a reference, so three
// acquires give two records. Releasing b takes one reference from the record a still uses, and
// only the release that drops the last one skips the cinematic.
TEST_F(CinematicNatives, TwoValuesOfOneCinematicShareARecordAndReleasingOneDoesNotSkipIt) {
    CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
    CinematicRecord* b = CINE_AcquireRecord(kUnit, 0);
    CinematicRecord* other = CINE_AcquireRecord(kUnit, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(CINE_RecordCount(), 2);
    ASSERT_TRUE(CINE_Play(a, true));
    // Play returns before the stream runs, since its files are read during the frames. The limit
    // of 20 turns a stream that never starts into a failed ASSERT instead of an endless loop.
    for (int i = 0; i < 20 && !CINE_IsPlaying(a); ++i) Frame();
    ASSERT_TRUE(CINE_IsPlaying(a));
    CINE_ReleaseRecord(b);
    EXPECT_TRUE(CINE_IsPlaying(a)) << "one value left";
    EXPECT_EQ(CINE_RecordCount(), 2);
    CINE_ReleaseRecord(a);
    EXPECT_EQ(CINE_RecordCount(), 1) << "the last release removes it";
    EXPECT_EQ(CINE_CurrentCinematicId(), 0) << "and skips it";
    CINE_ReleaseRecord(other);
    EXPECT_EQ(CINE_RecordCount(), 0);
}

TEST_F(CinematicNatives, LoadFillsASlotAndRefusesWhatIsNotThere) {
    CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
    // Records are handed out without checking the index or the unit; the refusal comes from Load.
    // With two names listed, 2 is the first index past the end.
    CinematicRecord* past = CINE_AcquireRecord(kUnit, 2);
    CinematicRecord* none = CINE_AcquireRecord(kUnit + 1, 0);
    CinematicRecord* minus = CINE_AcquireRecord(kUnit, -1);
    EXPECT_FALSE(CINE_Play(a, false)) << "not loaded, not asked to load";
    EXPECT_FALSE(CINE_Load(past)) << "an index past the list";
    EXPECT_FALSE(CINE_Load(none)) << "no unit";
    EXPECT_FALSE(CINE_Load(minus));
    ASSERT_TRUE(CINE_Load(a));
    EXPECT_TRUE(CINE_IsLoaded(a));
    const CinematicStreamSlot* slot = CINE_GetSlot(0);
    EXPECT_EQ(slot->slotId % 2, 0);
    EXPECT_EQ(slot->slotId, a->slotId);
    EXPECT_EQ(slot->startTimeout, 450.0f);
    EXPECT_EQ(CINE_FindSlotByName("cine_a"), a->slotId);
    EXPECT_EQ(CINE_FindSlotByName("cine_b"), -1);
    // The other seven slots, then none.
    for (int i = 1; i < kCinematicSlotCount; ++i) {
        // The same record comes back on each pass with one more reference, and each Load takes
        // another slot although the cinematic already has one.
        CinematicRecord* r = CINE_AcquireRecord(kUnit, 1);
        ASSERT_TRUE(CINE_Load(r)) << i;
        // Slot ids go up in steps of two, so neighbouring slots differ by 2 and all ids have the
        // parity checked on slot 0.
        EXPECT_EQ(CINE_GetSlot(i)->slotId, CINE_GetSlot(i - 1)->slotId + 2);
    }
    // A cinematic that is already loaded needs a free slot too.
    EXPECT_FALSE(CINE_Load(a)) << "no free slot";
    CINE_CloseStreamSlot(a->slotId);
    EXPECT_FALSE(CINE_IsLoaded(a));
    EXPECT_EQ(CINE_GetSlot(0)->stream, nullptr);
    for (CinematicRecord* r : {a, past, none, minus}) CINE_ReleaseRecord(r);
    // The loop's pointer is out of scope, so one more acquire fetches the record again. That makes
    // eight references, and the loop below gives back all eight.
    CinematicRecord* second = CINE_AcquireRecord(kUnit, 1);
    for (int i = 0; i < kCinematicSlotCount; ++i) CINE_ReleaseRecord(second);   // seven loads and this one
    EXPECT_EQ(CINE_RecordCount(), 0);
}

TEST_F(CinematicNatives, ALoadedCinematicNeverPlayedClosesOnce450HaveBeenCounted) {
    CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
    ASSERT_TRUE(CINE_Load(a));
    // Each frame now counts 100 towards the limit of 450: four frames make 400 and leave the slot
    // open, the fifth goes past it.
    gGT.frameTime = 100.0f;
    for (int i = 0; i < 4; ++i) {
        Frame();
        EXPECT_TRUE(CINE_IsLoaded(a)) << i;
    }
    Frame();   // 500 counted
    EXPECT_FALSE(CINE_IsLoaded(a));
    CINE_ReleaseRecord(a);
}

TEST_F(CinematicNatives, TheWaitsEndAtTheStartAtTheirTimeAndWhenTheCinematicStops) {
    CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
    ASSERT_TRUE(CINE_Play(a, true));
    // The three waits differ only in their time. 0 ends as soon as the cinematic plays, 5 when the
    // stream's position gets there, and the largest float is never reached, so that one can only
    // end because the cinematic stops.
    NtCineSequence start(a, 0.0f);
    NtCineSequence time(a, 5.0f);
    NtCineSequence end(a, std::numeric_limits<float>::max());
    start.Update(0.0f);
    EXPECT_TRUE(start.IsRunning()) << "not playing yet";
    int32_t frames = 0;
    for (; frames < 60 && end.IsRunning(); ++frames) {
        Frame();
        // The waits are updated after the frame, so they judge the state the checks below also
        // see.
        for (NtCineSequence* s : {&start, &time, &end}) s->Update(0.0f);
        if (CINE_IsPlaying(a)) EXPECT_FALSE(start.IsRunning());
        if (time.IsRunning() && CINE_IsPlaying(a))
            EXPECT_LT(CINE_RecordStream(a)->GetPosition(), 5.0f);
    }
    EXPECT_FALSE(end.IsRunning()) << "the cinematic's end, not its time";
    EXPECT_FALSE(time.IsRunning());
    EXPECT_LT(frames, 60);
    CINE_ReleaseRecord(a);
}

TEST_F(CinematicNatives, ThePartnersSkipClosesTheNamedStreamOnly) {
    // Receive reaches the cinematics through this static hook, so it must be set before the first
    // packet. It is cleared at the end because it would outlive the test.
    CinematicSkipPacket::s_hooks.skipCinematic = &CINE_ReceiveSkip;
    CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
    CinematicRecord* b = CINE_AcquireRecord(kUnit, 1);
    // One stream is only loaded and the other is current, which lets the test tell closing by name
    // from closing whatever happens to be open.
    ASSERT_TRUE(CINE_Load(a));
    ASSERT_TRUE(CINE_Play(b, true));
    EXPECT_TRUE(CinematicSkipPacket("cine_c").Receive(nullptr)) << "consumed";
    EXPECT_TRUE(CINE_IsLoaded(a) && CINE_IsLoaded(b)) << "an unknown name closes nothing";
    // No frame has run since Play, so it is Play itself that makes the slot current.
    const int32_t current = CINE_CurrentCinematicId();
    EXPECT_EQ(current, b->slotId);
    EXPECT_TRUE(CinematicSkipPacket("cine_b").Receive(nullptr));
    EXPECT_FALSE(CINE_IsLoaded(b));
    EXPECT_TRUE(CINE_IsLoaded(a));
    EXPECT_EQ(CINE_CurrentCinematicId(), 0) << "the skipped one was current";
    // A peer's name that fills the record without an end is read whole, all
    // 128 characters, and read no further.
    CinematicSkipPacket full;
    std::memset(full.Record().name, 'c', sizeof full.Record().name);
    // One character more than the record's name field, for the terminator that Name adds.
    char name[CinematicSkipPacket::kNameSize + 1];
    full.Name(name);
    EXPECT_EQ(std::strlen(name), sizeof full.Record().name);
    EXPECT_TRUE(full.Receive(nullptr));
    EXPECT_TRUE(CINE_IsLoaded(a));
    CinematicSkipPacket::s_hooks = {};
    CINE_ReleaseRecord(a);
    CINE_ReleaseRecord(b);
}

// Skipping in an online game tells the partner, once, which stream goes,
// before the slot closes; offline nothing is sent.
TEST_F(CinematicNatives, AnOnlineSkipSendsOnePacketNamingTheStreamBeforeItCloses) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    // Without the log, TakeSentPackets would have nothing to show.
    network->KeepSentLog(true);
    CinematicRecord* b = CINE_AcquireRecord(kUnit, 1);
    ASSERT_TRUE(CINE_Play(b, true));
    for (int i = 0; i < 30 && !CINE_IsPlaying(b); ++i) Frame();
    ASSERT_TRUE(CINE_IsPlaying(b));
    // Taking the packets empties the log, so that whatever was sent while the cinematic started is
    // not counted against the skip.
    network->TakeSentPackets();
    CINE_Skip(b);
    EXPECT_FALSE(CINE_IsLoaded(b));
    std::vector<std::string> skipped;
    for (const auto& p : network->TakeSentPackets())
        if (const auto* skip = dynamic_cast<const CinematicSkipPacket*>(p.get())) {
            char name[CinematicSkipPacket::kNameSize + 1];
            skip->Name(name);
            skipped.push_back(name);
        }
    // Comparing the whole list checks the name and also that exactly one skip packet went out.
    EXPECT_EQ(skipped, std::vector<std::string>{"cine_b"});
    CINE_Skip(b);
    EXPECT_TRUE(network->TakeSentPackets().empty()) << "a closed cinematic is not skipped again";
    CINE_ReleaseRecord(b);
    DestroyNetworkManager();
}

TEST_F(CinematicNatives, ThePackVariantIsTakenWhenItsFileIsThere) {
    // This is the only variant file on disk, so pack 4 finds it while packs 5 and 0 end up with
    // the plain name.
    Write("cine_a_vx", CinematicStream(10, 1.0f));
    struct Case {
        int32_t pack;
        const char* name;
    };
    for (const Case c : {Case{4, "cine_a_vx"}, Case{5, "cine_a"}, Case{0, "cine_a"}}) {
        // The pack is chosen before the record is acquired and loaded, so the choice of file sees
        // it.
        NET_SelectContentPack(c.pack);
        CinematicRecord* a = CINE_AcquireRecord(kUnit, 0);
        ASSERT_TRUE(CINE_Load(a)) << c.pack;
        EXPECT_STREQ(CINE_RecordStream(a)->Name(), c.name) << c.pack;
        CINE_ReleaseRecord(a);
        // Closes the streams, so that the next pack opens its own and is not judged by the name of
        // this one.
        CINE_ResetStreams();
    }
}

}  // namespace
