// The cinematic handler playing in-memory data: frames decoded up to the
// clock, events to the receiver table, no births without origins, the end
// marker, bad data and actors that cannot be had.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "datagen/cinematic_writer.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "sound/cinematic_camera_controller.h"
#include "sound/cinematic_handler.h"
#include "sound/subtitle_display.h"
#include "core/options/game_options.h"

namespace {

using qel::CinematicHandlerImpl;

// Receivers and hooks are plain function pointers and cannot capture a fixture, so what they
// report lands in file-scope variables that SetUp resets.
std::vector<int32_t> s_events;
int32_t s_cameraRequests = 0;

void Receive(int32_t eventId, void*) { s_events.push_back(eventId); }

// An actor (object 31999, which is not loaded) with no bones, whose third
// channel carries `plain`, and one event channel (id 7, key 3) after it;
// with `origin`, an origin in unit 1 before them.
datagen::Bytes Cinematic(const std::vector<float>& event, const std::vector<float>& plain, bool origin) {
    datagen::CinematicSpec spec;
    spec.header.eventReceiverKey = 3;
    // An origin takes the first nine channels and pushes the others back. The actor then has three
    // and the event one, so the event sits at channel 3 without an origin and at 12 with one.
    const int32_t base = origin ? 9 : 0;
    if (origin) spec.header.origins.push_back(CinematicOriginEntry{1, 0, 0});
    CinematicActorEntry actor;
    actor.objectId = 31999;
    spec.header.actors.push_back(actor);
    spec.header.events.push_back(CinematicEventEntry{7, base + 3});
    std::vector<std::vector<float>> values;
    // The length of `event` sets the number of frames, and `plain` must have at least as many
    // entries.
    for (size_t f = 0; f < event.size(); ++f) {
        // The zeros fill the origin, if there is one, and the actor's first two channels. With
        // `plain` and `event` behind them a frame has 4 values, or 13 with an origin.
        std::vector<float> v(static_cast<size_t>(base) + 2, 0.0f);
        v.push_back(plain[f]);
        v.push_back(event[f]);
        values.push_back(v);
    }
    return datagen::BuildCinematicData(spec, values, {});
}

// Runs the handler without a sound stream: Play hands it bytes in memory and starts it, the test
// sets clockTime in frames, and Update decodes up to that time. Results are read from the
// handler's own fields, and from the two statics that the receiver and the camera hook fill.
class CinematicPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        s_events.clear();
        s_cameraRequests = 0;
        gGT = GameTracker{};
        gGT.frameTime = 1.0f;
        qel::CinematicHooks hooks;
        hooks.requestCameraStream = [] { ++s_cameraRequests; };
        qel::CINE_SetHooks(hooks);
        // Key 3 matches the eventReceiverKey that Cinematic() writes into its header. With another
        // key the events would not reach Receive.
        ASSERT_TRUE(qel::CINE_RegisterEventReceiver(3, &Receive, nullptr));
    }
    void TearDown() override {
        // The receiver table is global and has room for 32. The table test below needs all of
        // them, so key 3 must not stay behind.
        qel::CINE_UnregisterEventReceiver(3);
        qel::CINE_SetHooks(qel::CinematicHooks{});
    }
    void Play(const datagen::Bytes& bytes) {
        // The handler is given a raw pointer, so the bytes are kept in the fixture. `data` is
        // declared before `h` and therefore outlives it.
        data = bytes;
        h.SetMemoryData(data.data(), static_cast<uint32_t>(data.size()));
        h.Start();
    }
    datagen::Bytes data;
    CinematicHandlerImpl h;
};

TEST_F(CinematicPlayback, ATimeSeveralFramesAheadDecodesThemAllAndEachRisingEdgeFires) {
    Play(Cinematic({1, 0, 1, 1, 0, 1, 0}, {5, 5, 6, 7, 7, 7, 7}, false));
    // Time 4.5 lies half a frame after frame 4, so frames 0 to 4 are due at once and t keeps the
    // 0.5. An event fires when its value rises from 0, and the one in frame 0 counts as a rise
    // too.
    h.clockTime = 4.5f;
    h.Update();
    EXPECT_EQ(h.decodedFrames, 5) << "frames 0 to 4 in one update";
    EXPECT_EQ(h.frameNumber, 5);
    EXPECT_FLOAT_EQ(h.t, 0.5f);
    EXPECT_EQ(s_events, (std::vector<int32_t>{7, 7})) << "frame 0 and frame 2 rise; frame 3 holds";
    // The plain channel: previous and current of frame 4.
    EXPECT_FLOAT_EQ(h.channels[2].a, 7.0f);
    EXPECT_FLOAT_EQ(h.channels[2].b, 7.0f);
    EXPECT_EQ(s_cameraRequests, 0) << "no origins: no births, no camera";
    EXPECT_TRUE(h.birthsPending);

    // Far past the end, only frames 5 and 6 are left. Frame 5 rises after the 0 of frame 4 and
    // gives the third event, and the total stops at 7 however often Update is called.
    h.clockTime = 40.0f;
    h.Update();
    EXPECT_EQ(s_events, (std::vector<int32_t>{7, 7, 7}));
    EXPECT_TRUE(h.IsFinished()) << "the end marker";
    EXPECT_FLOAT_EQ(h.channels[2].b, 7.0f) << "the last values stay";
    EXPECT_EQ(h.totalDecoded, 7);
    h.Update();
    EXPECT_EQ(h.totalDecoded, 7);
}

TEST_F(CinematicPlayback, TheCameraControllerIsInstalledWhileACinematicWithCameraTracksPlays) {
    // An origin (0-8) and one camera track (9-24) over three frames.
    datagen::CinematicSpec spec;
    spec.header.origins.push_back(CinematicOriginEntry{0, 0, 0});
    // The number is the track's first channel. The origin's 9 channels and the track's 16 make the
    // 25 values each frame carries.
    spec.header.cameraTracks = {9};
    const datagen::Bytes bytes =
        datagen::BuildCinematicData(spec, std::vector<std::vector<float>>(3, std::vector<float>(25, 0.0f)), {});
    // The first pass stops the handler and then destroys it, the second destroys it while it
    // plays. Both ways must leave no controller installed, since it is a member of the handler and
    // would dangle.
    for (const bool destroy : {false, true}) {
        // Held by pointer, so that the test decides when the handler is destroyed and can look at
        // the global controller afterwards.
        auto handler = std::make_unique<CinematicHandlerImpl>();
        handler->SetMemoryData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        handler->Update();
        EXPECT_EQ(CINEMATIC_GetCameraController(), nullptr) << "not before it plays";
        handler->Start();
        handler->clockTime = 1.0f;
        handler->Update();
        ASSERT_EQ(CINEMATIC_GetCameraController(), &handler->cameraController);
        EXPECT_EQ(handler->cameraController.trackCount, 1);
        EXPECT_TRUE(handler->cameraController.exactFrame) << "a whole frame";
        EXPECT_EQ(s_cameraRequests, 1) << "the births ask for the camera";
        // SetUp runs once for both passes, so the count goes back to 0 here for the second pass to
        // expect 1 again.
        s_cameraRequests = 0;
        if (!destroy) {
            handler->Stop();
            EXPECT_EQ(CINEMATIC_GetCameraController(), nullptr) << "stopped mid-play";
        }
        handler.reset();
        EXPECT_EQ(CINEMATIC_GetCameraController(), nullptr) << "destroyed mid-play";
    }
}

TEST_F(CinematicPlayback, NothingIsDecodedBeforeItStartsOrWhileTheGameIsInItsMenu) {
    Play(Cinematic({0, 1}, {1, 2}, false));
    // Play has already started the handler. Clearing the flag puts it back to the state before the
    // start, with its data in place.
    h.playing = 0;
    h.clockTime = 1.0f;
    h.Update();
    EXPECT_TRUE(h.headerRead) << "the header is read before the start";
    EXPECT_EQ(h.totalDecoded, 0);
    h.Start();
    // The clock already stands at frame 1, so only the game mode holds the decoding back. Once the
    // mode is 0 again, both frames come in one update and none is lost.
    gGT.gameMode = 6;
    h.Update();
    EXPECT_EQ(h.totalDecoded, 0);
    gGT.gameMode = 0;
    h.Update();
    EXPECT_EQ(h.totalDecoded, 2);
}

TEST_F(CinematicPlayback, AnActorThatCannotBeHadHoldsTheFirstFrame) {
    // The same actor does not hold up a cinematic without origins, because nothing is born there.
    // With an origin its object is needed, so the handler waits before frame 0, and waiting is not
    // the same as finished.
    Play(Cinematic({0, 1}, {1, 2}, true));
    h.clockTime = 1.0f;
    h.Update();
    EXPECT_TRUE(h.headerRead);
    EXPECT_FALSE(h.IsReady()) << "its object is not loaded";
    EXPECT_EQ(h.totalDecoded, 0);
    EXPECT_EQ(s_cameraRequests, 0);
    EXPECT_FALSE(h.IsFinished());
}

TEST_F(CinematicPlayback, BadDataFinishesTheCinematicWithALine) {
    std::vector<std::string> lines;
    // The debug sink is a plain function pointer, so its lambda cannot capture `lines` and reaches
    // it through a static pointer instead.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    const qel::DebugSink previous =
        qel::SetDebugSink([](const qel::DebugChannel*, const char* text) { sink->push_back(text); });
    // The sink and the threshold are global. Both old values are kept here and put back after the
    // cases.
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(3);
    struct Case {
        const char* what;
        void (*spoil)(datagen::Bytes&);
    };
    const Case cases[] = {
        {"a header end past the data", [](datagen::Bytes& b) { b[8] = 0xFF; b[9] = 0xFF; }},
        {"a frame size past the data", [](datagen::Bytes& b) {
             // Finds the first frame: the header's end rounded up to a multiple of 16. The
             // addition binds tighter than the mask, so an end of 40 becomes 55 and then 48, while
             // 48 stays 48.
             const uint32_t first = (b[8] | b[9] << 8) + 15u & ~15u;
             // Sets the third byte of the frame's size, which makes it at least 0x7F0000, over
             // eight million bytes.
             b[first + 2] = 0x7F;
         }},
        {"a cut header", [](datagen::Bytes& b) { b.resize(20); }},
    };
    for (const Case& c : cases) {
        lines.clear();
        datagen::Bytes bytes = Cinematic({0, 1}, {1, 2}, false);
        c.spoil(bytes);
        CinematicHandlerImpl bad;
        bad.SetMemoryData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        bad.Start();
        // A good cinematic of two frames would be finished at this time as well, so IsFinished
        // alone proves little. The line in the log is what shows that the data was refused.
        bad.clockTime = 3.0f;
        bad.Update();
        EXPECT_TRUE(bad.IsFinished()) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines.back().find("Cinematic (memory)"), std::string::npos) << c.what << ": " << lines.back();
    }
    qel::SetDebugSink(previous);
    qel::SetDebugLogThreshold(threshold);
}

TEST_F(CinematicPlayback, SubtitlesShowTheEntriesOfTheSubtitleLanguageWithoutTheirSpeaker) {
    // The option is global and keeps its value after the test, so it is saved here and restored at
    // the end.
    const float option = GetGameOption(11);
    struct Case {
        float setting;
        std::string text;
        const char* shown;
    };
    // A text with no language number and no separators. The display shows a fixed message in its
    // place.
    const std::string long_(4095, 'x');
    const Case cases[] = {
        {0.0f, "0\rGuide: demo line\r 1\rautre\r", "demo line"},
        {1.0f, "0\rGuide: demo line\r 1\rautre\r", "autre"},
        {-1.0f, "0\rGuide: demo line\r", ""},    // off, and nothing forces them
        {0.0f, "", ""},                            // length 0: nothing
        {0.0f, long_, "bad subtitle data"},
    };
    for (const Case& c : cases) {
        SetGameOption(11, c.setting, true);
        // Drops the previous case's line. Otherwise the cases that expect nothing could fail on
        // old text, and a case that shows nothing could pass by it.
        SubtitleDisplay::Get().Clear();
        datagen::CinematicSpec spec;
        // Two frames without channels and one text. A single update after the start is enough to
        // show it.
        data = datagen::BuildCinematicData(spec, std::vector<std::vector<float>>(2), {c.text});
        CinematicHandlerImpl one;
        one.SetMemoryData(data.data(), static_cast<uint32_t>(data.size()));
        one.Start();
        one.Update();
        EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), c.shown) << c.setting << " " << c.text.size();
    }
    SetGameOption(11, option, true);
    SubtitleDisplay::Get().Clear();
}

TEST(CinematicEventTable, HoldsThirtyTwoReceiversAndTakesANewOneForAKeyAgain) {
    // Keys 100 to 131 fill the table, which must be empty before this test. Key 200 is then
    // refused, while key 100 is accepted again because its own entry is reused.
    for (int32_t key = 100; key < 132; ++key) EXPECT_TRUE(qel::CINE_RegisterEventReceiver(key, &Receive, nullptr));
    EXPECT_FALSE(qel::CINE_RegisterEventReceiver(200, &Receive, nullptr)) << "full";
    EXPECT_TRUE(qel::CINE_RegisterEventReceiver(100, &Receive, nullptr)) << "the same key";
    for (int32_t key = 100; key < 132; ++key) qel::CINE_UnregisterEventReceiver(key);
    // The key refused above fits now, so unregistering does give the entries back.
    EXPECT_TRUE(qel::CINE_RegisterEventReceiver(200, &Receive, nullptr));
    qel::CINE_UnregisterEventReceiver(200);
}

}  // namespace

namespace {

// A "co_orrun" actor stands for player 1: with no second player it waits
// for player 1's character object in single play, and for the partner
// otherwise.
TEST_F(CinematicPlayback, ThePartnersActorInSinglePlayWaitsForItsCharacterObject) {
    // The lookup and the hook are lambdas used as plain function pointers. They cannot capture, so
    // the state the cases change is static.
    static int32_t s_character = 0;
    static ObjectTrackerEntry s_objects[2];
    static uint32_t s_data = 0;
    s_objects[0] = ObjectTrackerEntry{};
    s_objects[0].name = "co_orrun_stand";
    s_objects[0].objectId = 40;
    s_objects[0].state = kObjectStateLoaded;
    s_objects[0].objectData = &s_data;
    // Copies the loaded state and the data pointer. Only the name and the id differ, so the second
    // object is a valid character until a case changes its state.
    s_objects[1] = s_objects[0];
    s_objects[1].name = "partner";
    s_objects[1].objectId = 41;
    INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
        for (ObjectTrackerEntry& e : s_objects)
            if (e.objectId == id) return &e;
        return nullptr;
    });
    qel::CinematicHooks hooks;
    hooks.singlePlayCharacter = [](int32_t player) { return player == 1 ? s_character : 0; };
    qel::CINE_SetHooks(hooks);
    datagen::CinematicSpec spec;
    spec.header.origins.push_back(CinematicOriginEntry{1, 0, 0});
    CinematicActorEntry actor;
    actor.objectId = 40;
    spec.header.actors.push_back(actor);
    // Nine values for the origin and three for the actor, in a single frame.
    Play(datagen::BuildCinematicData(spec, {std::vector<float>(12, 0.0f)}, {}));
    h.Update();
    ASSERT_TRUE(h.headerRead);
    struct Case {
        int32_t character;
        uint16_t state;
        bool ready;
    } cases[] = {
        {0, kObjectStateLoaded, false},    // not single play, and no partner
        {41, kObjectStateLoading, false},  // its character is not in yet
        {41, kObjectStateLoaded, true},
        {42, kObjectStateLoaded, false},   // a character no one loaded
    };
    for (const Case& c : cases) {
        s_character = c.character;
        s_objects[1].state = c.state;
        // IsReady looks everything up anew on each call, so the last case is refused although the
        // one before it was ready. Object 40 is loaded throughout, which means each refusal comes
        // from the character and not from the actor's own object.
        EXPECT_EQ(h.IsReady(), c.ready) << c.character << " " << c.state;
    }
    INSTANCE_SetObjectLookup(nullptr);
}

}  // namespace

namespace {

// A loaded object with no models, its definition in the engine arena.
struct BareObject {
    ObjectTrackerEntry entry;
    void* blocks[2] = {nullptr, nullptr};
    BareObject(int16_t id, uint32_t flags2) {
        for (size_t k = 0; k < 2; ++k) {
            // Block 0 is the definition the tracker entry points to, and block 1 the part it
            // refers to, which holds the flags and the scale. Both are zeroed, so they list no
            // models.
            const size_t bytes = k == 0 ? sizeof(ObjectDefinition) : sizeof(ObjectDefinitionBlock);
            blocks[k] = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
            std::memset(blocks[k], 0, bytes);
        }
        auto* block = static_cast<ObjectDefinitionBlock*>(blocks[1]);
        block->flags2 = flags2;
        // The zeroed block would give the object a scale of 0.
        block->scale[0] = block->scale[1] = block->scale[2] = 1.0f;
        static_cast<ObjectDefinition*>(blocks[0])->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = blocks[0];
        entry.objectId = id;
        entry.state = kObjectStateLoaded;
        entry.name = "bare";
    }
    // The instances born from this object still refer to it, so the pool must be reset before the
    // object goes out of scope.
    ~BareObject() {
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }
};

// Three actors: one born of a plain object, one born of an object that
// asks to stay, and one already alive that the pose moved into the
// cinematic's unit. The end removes only the first, frees all three from
// cinematic control and sends the live one back to its place and its unit.
TEST_F(CinematicPlayback, TheEndRemovesTheBornActorsItDoesNotKeepAndSendsTheLiveOnesBack) {
    INSTANCE_InitPool();
    // Static for the captureless lookup lambda. The pointers are stale once the test returns, so
    // the lookup is cleared before that.
    static BareObject* s_objects[2];
    BareObject plain(50, 0), kept(51, kObjectFlagCinematicKept);
    s_objects[0] = &plain;
    s_objects[1] = &kept;
    INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
        for (BareObject* o : s_objects)
            if (o->entry.objectId == id) return &o->entry;
        return nullptr;
    });
    // Born in unit 2 at x = 5, before the cinematic exists. This is the place and the unit that
    // the end must restore.
    Instance* live = INSTANCE_BirthObject(2, qel::Vector3(5, 0, 0, 0), qel::Vector3(), nullptr, &plain.entry, 0,
                                          false, 0, 0);
    ASSERT_NE(live, nullptr);
    const uint32_t liveId = live->introUniqueID;

    datagen::CinematicSpec spec;
    spec.header.unitId = 1;
    spec.header.origins.push_back(CinematicOriginEntry{1, 0, 0});
    // An actor's id names either an object to give birth to or an instance that is already alive.
    // The third entry passes the live instance's own id.
    for (const int32_t id : {50, 51, static_cast<int32_t>(liveId)}) {
        CinematicActorEntry actor;
        actor.objectId = id;
        spec.header.actors.push_back(actor);
    }
    // The origin's nine values and three for each of the three actors make 18.
    Play(datagen::BuildCinematicData(spec, std::vector<std::vector<float>>(3, std::vector<float>(18, 0.0f)), {}));
    h.Update();
    ASSERT_EQ(h.totalDecoded, 1);
    ASSERT_FALSE(h.birthsPending);
    // The ids are read before Stop, and the instances are looked up by id afterwards, because the
    // pointer to a removed instance says nothing about whether it is still in the pool.
    const uint32_t bornId = h.actors[0].uniqueId, keptId = h.actors[1].uniqueId;
    Instance* born = INSTANCE_FindByIntroUniqueID(bornId);
    Instance* stays = INSTANCE_FindByIntroUniqueID(keptId);
    ASSERT_NE(born, nullptr);
    ASSERT_NE(stays, nullptr);
    EXPECT_EQ(h.actors[2].uniqueId, liveId) << "a live instance is taken, not born";
    for (const Instance* i : {born, stays, live})
        EXPECT_NE(i->flags & kInstanceFlagCinematicDriven, 0u);
    // Stands in for a pose that carried the actor into the cinematic's unit. Unless it is moved,
    // the checks after Stop would hold without anything being restored.
    INSTANCE_SetStreamUnitID(live, 1);
    live->position = qel::Vector3(9, 9, 9, 0);

    // Only one of the three frames has been decoded, so stopping midway has to clean up just as
    // the end does.
    h.Stop();
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(bornId), nullptr) << "born for the cinematic: removed";
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(keptId), stays) << "its object keeps it";
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(liveId), live);
    for (const Instance* i : {stays, live})
        EXPECT_EQ(i->flags & kInstanceFlagCinematicDriven, 0u) << "control given back";
    EXPECT_EQ(live->streamUnitID, 2) << "back in the unit it stood in";
    EXPECT_FLOAT_EQ(live->position.x, 5.0f);
    EXPECT_FLOAT_EQ(live->position.y, 0.0f);

    INSTANCE_SetObjectLookup(nullptr);
    // The kept and the live instance are still in the pool, and their objects are freed when the
    // test returns.
    INSTANCE_InitPool();
}

}  // namespace
