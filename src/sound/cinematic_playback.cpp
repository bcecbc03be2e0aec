// The cinematic handler's stream side: the data ring, the header, frame
// decoding in step with the stream's clock, births, events, the freeze flag,
// the camera transform and the end of the cinematic.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "sound/cinematic_handler.h"
#include "sound/movie_player.h"
#include "sound/multiplex_stream.h"
#include "sound/stream_reading.h"
#include "sound/subtitle_display.h"

namespace qel {

namespace {

// Full cinematics share one ring; a stream with event data only has its own.
constexpr uint32_t kFullRingMask = CinematicHandlerImpl::kFullRingBytes - 1;
// The masks wrap a ring position with a plain AND, which is right only while both ring sizes are
// powers of two.
constexpr uint32_t kSmallRingMask = CinematicHandlerImpl::kSmallRingBytes - 1;
constexpr float kSubtitleTime = 90.0f;
constexpr int32_t kOptionSubtitleLanguage = 11;
constexpr uint8_t kPauseModeMenu = 6;
constexpr uint8_t kPauseModeFullCinematicHeld = 10;
constexpr float kPi = 3.14159265358979f;

// The vector is made on the first call and lives until the program ends, so a handler that uses it
// keeps ownRing at 0 and must not delete it. Handlers with a full cinematic all write to these
// same bytes, so two of them must not be streaming at once.
uint8_t* SharedRing() {
    static std::vector<uint8_t> ring(CinematicHandlerImpl::kFullRingBytes);
    return ring.data();
}

CinematicHooks s_hooks;
// Counts decoded frames over every handler; totalDecoded is the count of one handler.
int32_t s_decodedTotal = 0;

// One slot of a fixed table. A slot is taken while its kind is 2 and free otherwise, whatever its
// key holds, so a key of 0 is as good as any other.
struct EventReceiverEntry {
    int32_t key = 0;
    int32_t kind = 0;   // 2: a receiver is there
    CinematicEventReceiver receiver = nullptr;
    void* context = nullptr;
};
EventReceiverEntry s_receivers[kCinematicEventReceivers];

// Hands the event to one receiver at most. CINE_RegisterEventReceiver keeps a key in a single
// slot, so the first match is the only one; an event whose key has no receiver is dropped without
// a word.
void FireEvent(int32_t key, int32_t eventId) {
    for (const EventReceiverEntry& e : s_receivers)
        if (e.kind == 2 && e.key == key && e.receiver != nullptr) {
            e.receiver(eventId, e.context);
            return;
        }
}

// The angle between a and b at t, the short way round, wrapped into [0, 2 pi).
float BlendAngle(float a, float b, float t) {
    // When the two lie more than half a turn apart, the smaller one is moved up a full turn. With
    // a = 0.1, b = 6.2 and t = 0.5, a becomes 6.383, the blend is 6.292 and the wrap below makes
    // it 0.008, just past zero; a straight blend would have given 3.15, facing the other way. One
    // turn is added at most, so the inputs should be less than a turn or so apart.
    if (std::fabs(a - b) > kPi) {
        if (a < b) a += 2.0f * kPi;
        else b += 2.0f * kPi;
    }
    float v = a + (b - a) * t;
    v = std::fmod(v, 2.0f * kPi);
    // fmod keeps the sign of its input, so -0.5 is still -0.5 here and becomes 5.78.
    if (v < 0.0f) v += 2.0f * kPi;
    return v;
}

const char* StreamName(const MultiplexStreamImpl* stream) { return stream != nullptr ? stream->Name() : "(memory)"; }

// What a decoded frame hands back: subtitles by language, events.
class FrameSink : public ICinematicFrameSink {
public:
    explicit FrameSink(int32_t startMode) : m_startMode(startMode) {}
    void SubtitleLine(int32_t language, const char* line) override {
        if (!Matches(language)) return;
        SubtitleDisplay::Get().Show(line, kSubtitleTime);
        TracePrint("cine", "subtitle %s", line);
    }
    void BadSubtitle() override { SubtitleDisplay::Get().Show("bad subtitle data", kSubtitleTime); }
    void Event(int32_t eventId) override { events.push_back(eventId); }
    // Collected during the decode and fired by DecodeFrames only once the frame is accepted and
    // its channels are copied, so a receiver finds the handler at the new frame. Subtitles do not
    // wait for that: they are shown from inside the decode.
    std::vector<int32_t> events;

private:
    // Start mode 2 shows no subtitles at all. Otherwise an option other than -1 picks exactly that
    // language, whatever the game's own is. With -1, only the game's language can show, and only
    // when forced: with pack 4 and game language 2, lines of language 2 show; with pack 4 and game
    // language 0 nothing does, unless the start mode is 1.
    bool Matches(int32_t language) const {
        if (m_startMode == 2) return false;
        const float option = GetGameOption(kOptionSubtitleLanguage);
        // Converting a NaN or an infinity to an integer is undefined, so such an option counts as
        // -1, not set.
        const int32_t setting = std::isfinite(option) ? static_cast<int32_t>(option) : -1;
        if (setting != -1) return language == setting;
        const int32_t game = SOUND_GetGameLanguage();
        const int32_t pack = NET_SelectedContentPack();
        const bool forced = ((pack == 4 || pack == 5) && game != 0) || m_startMode == 1;
        return forced && language == game;
    }
    int32_t m_startMode;
};

// The live instance an actor names: a player, or an instance of that intro
// unique id.
Instance* FindActorInstance(const CinematicActorRecord& actor) {
    // Births puts the player ids into the records through PlayerIdOf before it asks here. A unique
    // id, once known, wins over the player hook, so a record stays with the instance it was given.
    if (actor.objectId == kCinematicPlayer0 || actor.objectId == kCinematicPlayer1) {
        if (actor.uniqueId != 0) return INSTANCE_FindByIntroUniqueID(actor.uniqueId);
        return s_hooks.playerInstance != nullptr ? s_hooks.playerInstance(actor.objectId == kCinematicPlayer0 ? 0 : 1)
                                                 : nullptr;
    }
    if (actor.uniqueId != 0) return INSTANCE_FindByIntroUniqueID(actor.uniqueId);
    // With no unique id in the record, a positive object id is itself tried as an intro unique id.
    return actor.objectId > 0 ? INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(actor.objectId)) : nullptr;
}

// The loaded object a player's actor is born from in single play; null when
// play is not single or the object is not loaded.
const ObjectTrackerEntry* SinglePlayCharacter(int32_t player) {
    // A missing hook reads as id 0, the same as play that is not single.
    const int32_t id = s_hooks.singlePlayCharacter != nullptr ? s_hooks.singlePlayCharacter(player) : 0;
    return id > 0 ? INSTANCE_GetLoadedObject(id) : nullptr;
}

// "co_kestra" and "co_orrun" objects stand for the two players.
int32_t PlayerIdOf(int32_t objectId) {
    // The name can be looked up only while the object is loaded; until then the id comes back as
    // it went in. The same id can therefore give another answer later, which is why IsReady maps
    // it anew at each call and Births stores the result only when it runs.
    if (objectId <= 0) return objectId;
    const ObjectTrackerEntry* entry = INSTANCE_GetLoadedObject(objectId);
    if (entry == nullptr || entry->name == nullptr) return objectId;
    // Only the first 9 (below, 8) characters are compared, so a name with a suffix after them
    // stands for the player as well.
    if (std::strncmp(entry->name, "co_kestra", 9) == 0) return kCinematicPlayer0;
    if (std::strncmp(entry->name, "co_orrun", 8) == 0) return kCinematicPlayer1;
    return objectId;
}

}  // namespace

int32_t CINE_DecodedFrameTotal() { return s_decodedTotal; }

void CINE_SetHooks(const CinematicHooks& hooks) { s_hooks = hooks; }
const CinematicHooks& CINE_GetHooks() { return s_hooks; }

// Registering a key again replaces its receiver and context in place. Returns false only when the
// key is new and every slot is taken.
bool CINE_RegisterEventReceiver(int32_t key, CinematicEventReceiver receiver, void* context) {
    EventReceiverEntry* free = nullptr;
    for (EventReceiverEntry& e : s_receivers) {
        if (e.kind == 2 && e.key == key) {
            e.receiver = receiver;
            e.context = context;
            return true;
        }
        // The first free slot is only remembered here, as the key may still turn up in a later
        // slot; taking the free one at once could leave the key in the table twice.
        if (e.kind != 2 && free == nullptr) free = &e;
    }
    if (free == nullptr) return false;
    *free = EventReceiverEntry{key, 2, receiver, context};
    return true;
}

// Unlike CINE_RegisterEventReceiver, this leaves a key that is already there alone, even one
// registered with a null receiver. Game code can thus claim a key with null to keep its events
// from the scripts.
void CINE_EnsureEventReceiver(int32_t key, CinematicEventReceiver receiver, void* context) {
    for (const EventReceiverEntry& e : s_receivers)
        if (e.kind == 2 && e.key == key) return;
    CINE_RegisterEventReceiver(key, receiver, context);
}

void CINE_UnregisterEventReceiver(int32_t key) {
    // The default entry has kind 0, which makes the slot free for the next new key.
    for (EventReceiverEntry& e : s_receivers)
        if (e.kind == 2 && e.key == key) e = EventReceiverEntry{};
}

// Removes the lights and takes this handler out of the two global pointers that may still refer to
// it. It does not put the actors down: Stop has to be called before for that.
CinematicHandlerImpl::~CinematicHandlerImpl() {
    if (ownRing) delete[] ring;
    for (CinematicActorRecord& actor : actors)
        for (CinematicLightRecord& light : actor.lights) RemoveLight(light);
    if (CINE_GetCurrentHandler() == this) CINE_SetCurrentHandler(nullptr);
    RemoveCameraController();
}

void CinematicHandlerImpl::Init(MultiplexStreamImpl* from, const Config& given, int32_t rate) {
    stream = from;
    config = given;
    sampleRate = rate;
    // Init may run again on the same handler. Only a ring of its own is freed; the flag is then
    // cleared so that the shared ring, if chosen next, is not deleted later.
    if (ownRing) delete[] ring;
    ownRing = false;
    if (from != nullptr && from->HasCinematic()) {
        ring = SharedRing();
        ringMask = kFullRingMask;
    } else {
        // 64-byte aligned by the allocator's new of a byte array of this size.
        ring = new uint8_t[kSmallRingBytes];
        ringMask = kSmallRingMask;
        ownRing = true;
    }
    // Equal positions mean an empty ring. Memory is cleared too, so SetMemoryData has to come
    // after Init to have an effect.
    readPosition = writePosition = 0;
    memory = nullptr;
    animInfo = OBJECT_GetGlobalAnimInfo();
    initialised = 1;
}

// Plays from a block of memory in place of the ring. Only the pointer is kept, so the data must
// stay alive and unchanged as long as the handler decodes from it. While memory is set, it takes
// precedence over the ring in every read and TakeData accepts nothing.
void CinematicHandlerImpl::SetMemoryData(const void* data, uint32_t size) {
    memory = static_cast<const uint8_t*>(data);
    memorySize = data != nullptr ? size : 0;
    readPosition = 0;
    // Without a prior Init there is no ring; marking the handler initialised is enough for Update
    // to run on the memory alone.
    if (!initialised) {
        ringMask = 0;
        initialised = 1;
    }
}

// In the ring the unsigned difference wraps with the mask: in a ring of 1024 bytes, read at 1000
// and write at 10 give 34, the 24 bytes up to the end and the 10 after it. In memory the position
// is capped at the size, so the subtraction cannot go below 0.
uint32_t CinematicHandlerImpl::Available() const {
    if (memory != nullptr) return memorySize - std::min(readPosition, memorySize);
    return (writePosition - readPosition) & ringMask;
}

uint32_t CinematicHandlerImpl::RoomForData() const {
    if (ring == nullptr || memory != nullptr) return 0;
    // One byte is always left empty, or a full ring would have equal positions and look empty. An
    // empty ring of 1024 bytes thus has room for 1023.
    return (readPosition - writePosition - 1) & ringMask;
}

// Takes no more than there is room for and reports nothing back; what does not fit is left unread
// in the chain, and bytesTaken grows by the amount really taken.
void CinematicHandlerImpl::TakeData(IRingBuffer& chain, uint32_t count) {
    count = std::min(count, RoomForData());
    bytesTaken += count;
    while (count > 0) {
        const uint32_t at = writePosition & ringMask;
        // A read stops at the ring's end and the loop takes the rest from its start: with 1024
        // bytes, a write position of 1000 and 100 bytes to take, the parts are 24 and 76.
        const uint32_t part = std::min(count, ringMask + 1 - at);
        chain.Read(ring + at, part);
        writePosition = (writePosition + part) & ringMask;
        count -= part;
    }
}

// The end marker is the only sign of failure: Update returns at once when it sees it, and a bad
// cinematic ends just like one that has played out. The actors stay as they are until Stop.
void CinematicHandlerImpl::Fail(const char* why) {
    QEL_DPRINTF(g_dcCine, "Cinematic %s: %s, finished\n", StreamName(stream), why);
    frameNumber = kCinematicEndMarker;
}

// False means either that the data is not all there yet, and the next update tries again, or that
// Fail was called; only frameNumber tells the two apart. Nothing is consumed until the whole
// header has been parsed.
bool CinematicHandlerImpl::ParseHeader() {
    const uint32_t available = Available();
    if (available < kCinematicPreambleBytes) return false;
    std::vector<uint8_t> bytes;
    const uint8_t* data = memory;
    uint32_t size = memorySize;
    uint32_t capacity = memory != nullptr ? memorySize : ringMask;
    if (memory == nullptr) {
        uint8_t preamble[kCinematicPreambleBytes];
        // Copied byte by byte with the mask, since the preamble may run over the ring's end.
        for (uint32_t i = 0; i < kCinematicPreambleBytes; ++i) preamble[i] = ring[(readPosition + i) & ringMask];
        uint32_t end = 0;
        std::memcpy(&end, preamble + 8, 4);
        // The ring holds ringMask bytes at most, so a longer header could never be complete and
        // waiting for it would not end.
        if (end > ringMask) {
            Fail("header end beyond the ring");
            return false;
        }
        const uint32_t first = CINE_FirstFrameOffset(end);
        if (first > ringMask) {
            Fail("header end beyond the ring");
            return false;
        }
        // The header and its padding, all there before it is read.
        if (available < first) return false;
        // The parser gets a straight copy with no wrap in it, and without the padding after the
        // header.
        bytes.resize(end);
        for (uint32_t i = 0; i < end; ++i) bytes[i] = ring[(readPosition + i) & ringMask];
        data = bytes.data();
        size = end;
    }
    std::string why;
    if (!CINE_ParseHeader(data, size, capacity, &header, &why)) {
        Fail(why.c_str());
        return false;
    }
    // Memory data may stop short of the padding, so the step is capped at what is there. For the
    // ring the check above has already made sure of it.
    const uint32_t first = std::min(CINE_FirstFrameOffset(header.headerEnd), Available());
    readPosition = memory != nullptr ? first : (readPosition + first) & ringMask;
    dataOffset = first;
    decoder.Reset(header);
    // One zeroed pair per channel: the values mean nothing until the first frame is decoded, which
    // is why Update waits for totalDecoded before it touches the camera.
    channels.assign(header.channelCount, CinematicChannel{});
    streamUnitID = header.unitId;
    // Cleared first, because resize alone would keep the old records with their saved places and
    // born marks.
    actors.clear();
    actors.resize(header.actors.size());
    for (size_t i = 0; i < header.actors.size(); ++i) {
        const CinematicActorEntry& e = header.actors[i];
        CinematicActorRecord& a = actors[i];
        a.objectId = e.objectId;
        a.introId = e.introId;
        a.introCheck = e.introId;
        a.channelBase = e.firstChannel;
        a.drivenBoneCount = static_cast<int32_t>(e.bones.size());
        a.boneOffsets = e.bones;
    }
    // A key no game code claimed goes to the scripts, so a level's scripts
    // hear the events of every cinematic they play.
    CINE_EnsureEventReceiver(header.eventReceiverKey, &CINE_RaiseScriptEvent, nullptr);
    // Set last: IsReady and Stop take it to mean that the actor records are filled in.
    headerRead = 1;
    return true;
}

// Tells whether each actor could be had now, without birthing or changing anything. An actor
// passes if its instance is alive or if the object to birth it from is loaded, the same two
// sources Births draws on.
bool CinematicHandlerImpl::IsReady() const {
    if (!headerRead) return false;
    for (const CinematicActorRecord& actor : actors) {
        const int32_t id = PlayerIdOf(actor.objectId);
        if (id == kCinematicPlayer0 || id == kCinematicPlayer1) {
            const int32_t player = id == kCinematicPlayer0 ? 0 : 1;
            if (s_hooks.playerInstance != nullptr && s_hooks.playerInstance(player) != nullptr) continue;
            // The second player's actor in single play is born from its
            // character object once that is loaded.
            if (player == 1 && SinglePlayCharacter(1) != nullptr) continue;
            return false;
        }
        if (id > 0 && INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(id)) != nullptr) continue;
        if (id <= 0 || INSTANCE_GetLoadedObject(id) == nullptr) return false;
    }
    return true;
}

// Update reads the header even before this, so IsReady can already answer while the cinematic is
// still held back.
void CinematicHandlerImpl::Start() { playing = 1; }

// Finds or births an instance for each actor and saves what PutActorsDown needs to undo it. It has
// to run before any frame is decoded, or the saved places could be ones the cinematic itself had
// set.
void CinematicHandlerImpl::Births() {
    for (CinematicActorRecord& actor : actors) {
        actor.objectId = PlayerIdOf(actor.objectId);
        Instance* instance = FindActorInstance(actor);
        const ObjectTrackerEntry* object = nullptr;
        if (instance == nullptr && actor.objectId == kCinematicPlayer1) object = SinglePlayCharacter(1);
        else if (instance == nullptr && actor.objectId > 0) object = INSTANCE_GetLoadedObject(actor.objectId);
        if (object != nullptr) {
            instance = INSTANCE_BirthObject(header.unitId, Vector3(), Vector3(), nullptr, object, 0, true, 0, 0);
            // The partner's stand-in in single play always goes; any other
            // born actor unless its object asks to stay.
            const ObjectDefinitionBlock* block = instance != nullptr ? INSTANCE_GetDefinitionBlock(instance) : nullptr;
            const bool kept = actor.objectId != kCinematicPlayer1 && block != nullptr &&
                              (block->flags2 & kObjectFlagCinematicKept) != 0;
            actor.born = instance != nullptr && !kept ? 1 : 0;
            // Taken before a part is selected below: the whole object was born and is to be
            // removed, while uniqueId will name the part that acts.
            actor.bornUniqueId = actor.born ? instance->introUniqueID : 0;
        }
        // An intro id names the part of a multi-part object that acts.
        if (instance != nullptr && actor.introId != -1 && s_hooks.selectPart != nullptr) {
            if (Instance* part = s_hooks.selectPart(instance, actor.introId)) instance = part;
            else QEL_DPRINTF(g_dcCine, "Cinematic %s: actor %d has no part %d\n", StreamName(stream), actor.objectId,
                             actor.introId);
        }
        actor.instance = instance;
        if (instance == nullptr) {
            QEL_DPRINTF(g_dcCine, "Cinematic %s: actor %d could not be had\n", StreamName(stream), actor.objectId);
            continue;
        }
        // From here on the record can be traced by id, so the end of the cinematic can find out
        // whether the instance still lives instead of trusting a stored pointer.
        actor.uniqueId = instance->introUniqueID;
        actor.savedUnitId = instance->streamUnitID;
        // Read before the flag is set. When two records share an instance, the first saves 0 and
        // the second 1, so only the first will clear the flag.
        actor.wasDriven = (instance->flags & kInstanceFlagCinematicDriven) != 0 ? 1 : 0;
        instance->flags |= kInstanceFlagCinematicDriven;
        actor.savedPosition = instance->position;
        actor.savedRotation = instance->rotation;
    }
    // Cleared even if some actor could not be had; Stop reads it to know that there are saved
    // places to go back to.
    birthsPending = 0;
    if (!header.cameraTracks.empty() && config.takeCamera != 0 && s_hooks.requestCameraStream != nullptr)
        s_hooks.requestCameraStream();
}

void CinematicHandlerImpl::DecodeFrames() {
    const int32_t startMode = stream != nullptr ? stream->StartMode() : 0;
    decodedFrames = 0;
    // frameNumber is the next frame wanted, so a late update catches up: with a target of 12 and
    // frames 10, 11 and 12 still due, all three are decoded and the loop ends at 13. Every frame
    // in between is decoded, not skipped, so its events and subtitles are not lost.
    while (lastTarget >= frameNumber && frameNumber != kCinematicEndMarker) {
        CinematicBytes bytes;
        // Built anew on each pass, as the read position and the bytes available change with every
        // frame. A mask of 0 goes with memory, which does not wrap.
        bytes.base = memory != nullptr ? memory : ring;
        bytes.size = memory != nullptr ? memorySize : ringMask + 1;
        bytes.mask = memory != nullptr ? 0 : ringMask;
        bytes.read = readPosition;
        bytes.available = Available();
        // Births come first on the first frame: while the actors are not all
        // there, nothing is consumed and the update tries again.
        if (birthsPending && totalDecoded == 0 && !header.origins.empty()) {
            // A cinematic whose header has no origins does not come this way, so its actors are
            // neither awaited nor born.
            if (!IsReady()) return;
            Births();
        }
        FrameSink sink(startMode);
        std::string why;
        const uint32_t capacity = memory != nullptr ? memorySize + kCinematicFrameAlign : ringMask;
        const CinematicFrameDecoder::Result result = decoder.Decode(bytes, dataOffset, capacity, &sink, &why);
        // The handler's own read position has not moved, so the next update starts at the same
        // frame with more data.
        if (result == CinematicFrameDecoder::Result::kWaiting) return;
        if (result == CinematicFrameDecoder::Result::kBad) {
            Fail(why.c_str());
            return;
        }
        readPosition = bytes.read;
        if (result == CinematicFrameDecoder::Result::kEnd) {
            frameNumber = kCinematicEndMarker;
            return;
        }
        // Frames count up from 0: a negative number other than the end
        // marker is no frame of a cinematic.
        if (decoder.FrameNumber() < 0) {
            Fail("a frame number below 0");
            return;
        }
        const std::vector<CinematicChannelState>& decoded = decoder.Channels();
        // The last two decoded values of each channel; the fraction t blends from a to b.
        for (size_t i = 0; i < decoded.size() && i < channels.size(); ++i) {
            channels[i].a = decoded[i].previous;
            channels[i].b = decoded[i].current;
        }
        TracePrint("cine", "%u frame %d fraction %.3f", gMainLoopPass, decoder.FrameNumber(), t);
        for (const int32_t id : sink.events) {
            TracePrint("cine", "%u event %d", gMainLoopPass, id);
            FireEvent(header.eventReceiverKey, id);
        }
        // While set, the camera code holds the previous values instead of blending.
        noInterpolation = decoder.ActorsFrozen() ? 1 : 0;
        if (decoder.ActorsFrozen())
            for (CinematicActorRecord& actor : actors) actor.frameStamp = frameNumber + 1;
        // The next frame to decode; the last number there is stays the last.
        frameNumber = decoder.FrameNumber() < INT32_MAX ? decoder.FrameNumber() + 1 : INT32_MAX;
        ++decodedFrames;
        ++totalDecoded;
        ++s_decodedTotal;
    }
}

// Only the first origin of the current unit counts; without one, both matrices stay identity. Its
// six channels are three for position and three for angles, in that order.
void CinematicHandlerImpl::UpdateCameraTransform() {
    cameraTransform = kMatrix4Identity;
    rootMatrix = kMatrix4Identity;
    noRotation = 0;
    for (const CinematicOriginEntry& origin : header.origins) {
        if (origin.unitId != gGT.currentUnitId) continue;
        const int32_t c = origin.firstChannel;
        Vector3 position(GetChannelValue(this, c), GetChannelValue(this, c + 1), GetChannelValue(this, c + 2), 0.0f);
        Vector3 angles;
        float* a = &angles.x;
        for (int32_t k = 0; k < 3; ++k) {
            const CinematicChannel& ch = channels[static_cast<size_t>(c + 3 + k)];
            a[k] = noInterpolation ? ch.a : BlendAngle(ch.a, ch.b, t);
        }
        // Exactly 0 in all three angles of the current frame; UpdateCameraController lets the
        // tracks' own angles through only then.
        noRotation = channels[static_cast<size_t>(c + 3)].b == 0.0f && channels[static_cast<size_t>(c + 4)].b == 0.0f &&
                             channels[static_cast<size_t>(c + 5)].b == 0.0f
                         ? 1
                         : 0;
        // The origin object's own place, when it lives.
        Matrix4 base = kMatrix4Identity;
        if (origin.objectId > 0)
            if (const Instance* object = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(origin.objectId))) {
                Matrix4BuildRotationXYZ(base, object->rotation);
                base.m[3][0] = object->position.x;
                base.m[3][1] = object->position.y;
                base.m[3][2] = object->position.z;
            }
        // Without a live origin object this is identity, and the animated place below then stands
        // in world terms.
        rootMatrix = base;
        Matrix4 local;
        Matrix4BuildRotationXYZ(local, angles);
        local.m[3][0] = position.x;
        local.m[3][1] = position.y;
        local.m[3][2] = position.z;
        Matrix4Multiply(cameraTransform, base, local);
        return;
    }
}

namespace {

// A camera value of the data; one that is no number reads as 0, so nothing
// the camera builds from it (its angles, field of view, the flags' integer)
// is undefined.
float CameraValue(float v) { return std::isfinite(v) ? v : 0.0f; }

// One track's values of the previous (a) or current (b) frame.
CinematicCameraTrackFrame CameraTrackFrame(const std::vector<CinematicChannel>& channels, size_t first, bool current) {
    float v[kCinematicCameraChannels];
    for (uint32_t k = 0; k < kCinematicCameraChannels; ++k) {
        const CinematicChannel& ch = channels[first + k];
        v[k] = CameraValue(current ? ch.b : ch.a);
    }
    CinematicCameraTrackFrame out;
    const float* r = v + kCinematicCameraAngles;
    const float* s = v + kCinematicCameraScale;
    out.angles = Vector3(r[0], r[1], r[2]);
    out.scale = Vector3(s[0], s[1], s[2]);
    out.fov = v[kCinematicCameraFov];
    out.flags = v[kCinematicCameraFlags];
    return out;
}

// The track's place at the fraction (the camera reads the transform as it
// is, so it moves as smoothly as the actors), or the held values.
Matrix4 CameraTrackTransform(const std::vector<CinematicChannel>& channels, size_t first, float t, bool held) {
    float v[6];
    for (uint32_t k = 0; k < 6; ++k) {
        // The first three values are the position, the next three the angles: k = 4 reads the
        // second angle.
        const CinematicChannel& ch = channels[first + (k < 3 ? kCinematicCameraPosition + k : kCinematicCameraAngles + k - 3)];
        const float a = CameraValue(ch.a), b = CameraValue(ch.b);
        v[k] = held ? a : k < 3 ? a + (b - a) * t : BlendAngle(a, b, t);
    }
    Matrix4 m;
    Matrix4BuildRotationXYZ(m, Vector3(v[3], v[4], v[5]));
    m.m[3][0] = v[0];
    m.m[3][1] = v[1];
    m.m[3][2] = v[2];
    return m;
}

// Compares exactly and looks at the 3x3 part only, so an origin that merely moves the camera still
// counts as turning nothing.
bool RotationIsIdentity(const Matrix4& m) {
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

}  // namespace

void CinematicHandlerImpl::UpdateCameraController() {
    // Only a full cinematic (the current one) drives the camera; the parser
    // has checked that every track's channels are in the table.
    if (header.cameraTracks.empty() || (stream != nullptr && !stream->HasCinematic())) return;
    CinematicCameraController& c = cameraController;
    // Tracks beyond the controller's capacity are left out.
    c.trackCount = static_cast<int32_t>(std::min<size_t>(header.cameraTracks.size(), kCinematicCameraTrackCapacity));
    for (int32_t i = 0; i < c.trackCount; ++i) {
        const size_t first = static_cast<size_t>(header.cameraTracks[static_cast<size_t>(i)]);
        if (first + kCinematicCameraChannels > channels.size()) return;
        c.trackIndices[i] = i;
        c.frame[i] = CameraTrackFrame(channels, first, false);
        c.next[i] = CameraTrackFrame(channels, first, true);
        c.frame[i].transform = CameraTrackTransform(channels, first, t, noInterpolation != 0);
        // The full step to the current frame, never held, so next is always the whole later frame.
        c.next[i].transform = CameraTrackTransform(channels, first, 1.0f, false);
        // The camera blends angles straight: the next frame's go the short way round.
        float* now = &c.frame[i].angles.x;
        float* next = &c.next[i].angles.x;
        for (int32_t k = 0; k < 3; ++k) {
            // With now at 6.2 and next at 0.1, next becomes 6.383 and a straight blend crosses
            // zero the short way instead of swinging back through half a circle.
            if (next[k] - now[k] > kPi) next[k] -= 2.0f * kPi;
            else if (now[k] - next[k] > kPi) next[k] += 2.0f * kPi;
        }
    }
    // The values held while the actors are frozen, or at a whole frame.
    c.exactFrame = noInterpolation != 0 || t == 0.0f;
    c.blend = c.exactFrame ? 0.0f : t;
    // The tracks' own angles turn the camera only where the origin turns
    // nothing: they are the camera's angles as they stand.
    c.explicitAngles = noRotation != 0 && RotationIsIdentity(cameraTransform);
    c.root = cameraTransform;
    // The global pointer now refers to a member of this handler, so RemoveCameraController must
    // run before the handler goes.
    CINEMATIC_SetCameraController(&c);
}

void CinematicHandlerImpl::RemoveCameraController() {
    // Compared first, so that a handler that ends late does not take away the controller another
    // one has set since.
    if (CINEMATIC_GetCameraController() == &cameraController) CINEMATIC_SetCameraController(nullptr);
}

void CinematicHandlerImpl::Update() {
    if (!initialised || frameNumber == kCinematicEndMarker) return;
    const bool full = stream != nullptr && stream->HasCinematic();
    if (gGT.gameMode == kPauseModeMenu || (gGT.gameMode == kPauseModeFullCinematicHeld && full)) return;
    // Comes before the check for playing, so the header is parsed as soon as its bytes arrive.
    if (!headerRead && !ParseHeader()) return;
    if (!playing) return;
    const float streamTime = stream != nullptr ? stream->GetPosition() : clockTime;
    const float time = smoother.Next(streamTime, gGT.frameTime);
    smoothedTime = time;
    targetTime = time;
    // A time no frame number holds (or not a number) is held at the ends.
    const float whole = time > 0.0f ? std::floor(std::min(time, 2147483520.0f)) : 0.0f;
    int32_t target = static_cast<int32_t>(whole);
    t = time > 0.0f && time < 2147483520.0f ? time - whole : 0.0f;
    if (target != 0 && ((gGT.stateFlags & kStateFlagPaused) != 0 || (gGT.featureFlagsA & 0x4) != 0)) {
        target = frameNumber;
        t = 0.0f;
    }
    lastTarget = target;
    DecodeFrames();
    if (frameNumber == kCinematicEndMarker) {
        RemoveCameraController();
    } else if (totalDecoded > 0) {
        // Runs on each update and not just when a frame was decoded, since t moves on between
        // frames.
        UpdateCameraTransform();
        UpdateCameraController();
    }
}

// Three outcomes: an actor with an end place goes there if returnActors is 0 or play is online;
// offline with returnActors set, it goes back to its saved place; in any other case it stays where
// the cinematic left it.
void CinematicHandlerImpl::PutActorsDown() {
    if (s_hooks.endCinematicEffects != nullptr) s_hooks.endCinematicEffects();
    const NetworkManagerPC* network = GetNetworkManager();
    const bool online = network != nullptr && network->IsInOnlineSession();
    // The origin of the current unit offsets the end positions.
    Vector3 offset;
    for (const CinematicOriginEntry& origin : header.origins)
        if (origin.unitId == gGT.currentUnitId && origin.objectId > 0)
            if (const Instance* object = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(origin.objectId)))
                offset = object->position;
    // Backwards, so that when two records share an instance, the first one saved has the last word
    // on its place and flag.
    for (size_t k = actors.size(); k-- > 0;) {
        CinematicActorRecord& actor = actors[k];
        Instance* instance = actor.uniqueId != 0 ? INSTANCE_FindByIntroUniqueID(actor.uniqueId) : nullptr;
        actor.instance = nullptr;
        if (instance == nullptr) continue;   // destroyed during playback
        const CinematicActorEntry* entry = k < header.actors.size() ? &header.actors[k] : nullptr;
        if ((config.returnActors == 0 || online) && entry != nullptr && entry->hasEnd) {
            const Vector3 at(entry->endPosition[0] + offset.x, entry->endPosition[1] + offset.y,
                             entry->endPosition[2] + offset.z, 0.0f);
            const Vector3 turn(entry->endOrientation[0], entry->endOrientation[1], entry->endOrientation[2], 0.0f);
            INSTANCE_SetPosition(instance, &at);
            INSTANCE_SetRotation(instance, &turn);
        } else if (config.returnActors != 0 && !online) {
            if (instance->streamUnitID != actor.savedUnitId) INSTANCE_SetStreamUnitID(instance, actor.savedUnitId);
            INSTANCE_SetPosition(instance, &actor.savedPosition);
            INSTANCE_SetRotation(instance, &actor.savedRotation);
        }
        // An instance that was already driven before this cinematic keeps the flag.
        if (!actor.wasDriven) instance->flags &= ~kInstanceFlagCinematicDriven;
    }
    // The born actors go after every actor is down: a part's whole may be
    // another actor's too.
    for (size_t k = actors.size(); k-- > 0;) {
        CinematicActorRecord& actor = actors[k];
        if (!actor.born) continue;
        actor.born = 0;
        // Looked up by id, since another record may have removed the same object already.
        if (Instance* born = actor.bornUniqueId != 0 ? INSTANCE_FindByIntroUniqueID(actor.bornUniqueId) : nullptr)
            INSTANCE_Remove(born);
    }
    // The same test as at the end of Births, so that each camera request is matched by one end.
    if (!header.cameraTracks.empty() && config.takeCamera != 0 && s_hooks.endCameraStream != nullptr)
        s_hooks.endCameraStream();
}

// Puts the actors down only if Births has run; before that the records hold no saved places.
// Reaching the end or failing leaves playing set, so a later Stop still does this, and a second
// Stop does not repeat it.
void CinematicHandlerImpl::Stop() {
    if (playing && headerRead && !birthsPending) PutActorsDown();
    RemoveCameraController();
    playing = 0;
}

}  // namespace qel
