// Where a bone would be at a time of a play that is not running: from the
// bone-position table, or evaluated up the bone's chain and cached.
#include "anim/anim_bone_pose_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/memory/allocator.h"
#include "datagen/animation_writer.h"
#include "built_animation.h"
#include "render/backend/model.h"

using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {


// Ten keys of 100: bone 0 moves along x by 10 a key and turns about z by 0.05
// a key (`scale` times), bone 1 turns about z by 0.1 a key; `bones` bones in
// all, the rest without channels.
AnimationSpec Clip(int16_t id, float scale = 1.0f, int32_t bones = 2) {
    AnimationSpec spec;
    spec.id = id;
    spec.keyCount = 10;
    spec.frameTime = 100;
    spec.bones.resize(static_cast<size_t>(bones));
    AnimChannelSpec x{kAnimChannelPerKey, {}, {}}, z0{kAnimChannelPerKey, {}, {}}, z1{kAnimChannelPerKey, {}, {}};
    // Times run one frame ahead of the keys: time 100 shows key 0 and time 1000 shows key 9. At
    // key 4 (time 500) and scale 1, bone 0 stands at x 40 turned 0.2 and bone 1 adds a turn of
    // 0.4. The expected numbers of the tests below are worked out this way.
    for (int i = 0; i < 10; ++i) {
        x.values.push_back(10.0f * i * scale);
        z0.values.push_back(0.05f * i * scale);
        z1.values.push_back(0.1f * i * scale);
    }
    // The channel's index says what it drives: 2 is the turn about z and 6 the movement along x.
    // Bone 1 gets no movement channel, so its place comes from the model's local translation.
    spec.bones[0].channels[2] = z0;
    spec.bones[0].channels[6] = x;
    spec.bones[1].channels[2] = z1;
    return spec;
}

// A bone-position table for bone 1: record k at (k, 2k, 3k), turned 0.01 k about z.
datagen::Bytes PositionTable() {
    datagen::Bytes b;
    auto put = [&b](const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    // Entry count, bone, offset of the records. The header takes 12 bytes, so record 0 starts at
    // byte 12, which is 4 past the offset's own place at byte 8.
    const int32_t header[3] = {1, 1, 4};
    put(header, sizeof header);
    for (int k = 0; k < 10; ++k) {
        // Three floats of position, three of rotation and three left at 0 make 36 bytes a record,
        // with one record for each of the clip's ten keys.
        const float r[9] = {1.0f * k, 2.0f * k, 3.0f * k, 0.0f, 0.0f, 0.01f * k, 0, 0, 0};
        put(r, sizeof r);
    }
    return b;
}

struct Query;
// The hooks below are lambdas without captures, so they reach the running fixture through this
// pointer. It is set for the life of one Query.
Query* g_query = nullptr;
// Just its address is used, as a non-null animation object; the hook that receives it ignores it
// and looks in the fixture's list.
int g_object = 0;

// Feeds the queries from plain vectors: the entry index picks from anims, the request index from
// requests, and model borrows segments. A test adds animations and requests, sets
// entry.requestIndex and calls Ask.
struct Query : ::testing::Test {
    Query() {
        saved = ANIM_GetInstanceHooks();
        g_query = this;
        AnimInstanceHooks hooks;
        // An index past the list gives null, which is how the tests ask for an entry that does not
        // exist.
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry < g_query->anims.size() ? g_query->anims[entry]->Data() : nullptr;
        };
        // The index is signed and tested for being negative before the cast; -1 cast to size_t
        // would be a huge number rather than a refusal with a clear reason.
        hooks.getObjectRequest = [](const Instance*, const void*, int32_t index) -> const AnimRequest* {
            return index >= 0 && static_cast<size_t>(index) < g_query->requests.size() ? g_query->requests[index].get()
                                                                                        : nullptr;
        };
        ANIM_SetInstanceHooks(hooks);
        SetBones(3);
        processor.model = &model;
        entry.animationObject = &g_object;
        entry.requestIndex = 0;
    }
    ~Query() override {
        // Requests are released while the lists they point at still exist; the lists were
        // allocated in AddRequest and are freed here by the fixture.
        for (auto& r : requests) r->Release();
        for (AnimRequestListEntry* l : lists) qel::GetDefaultAllocator()->Free(l);
        // The former hooks go back in before g_query is cleared, so the fixture's lambdas are no
        // longer installed when the pointer they read through becomes null.
        ANIM_SetInstanceHooks(saved);
        g_query = nullptr;
    }
    // Bone 1 hangs from bone 0 at (0, 0, 40), bone 2 from bone 1 at (5, 0, 0).
    void SetBones(int32_t n) {
        // assign may move the storage and resets earlier edits, so the model's count and pointer
        // are set again at the end. A test that wants other parents or translations must change
        // them after this call.
        segments.assign(static_cast<size_t>(n), ModelSegment{});
        segments[0].parent = -1;
        for (int32_t i = 1; i < n; ++i) segments[static_cast<size_t>(i)].parent = i - 1;
        if (n > 1) segments[1].localTranslation = qel::Vector3(0.0f, 0.0f, 40.0f, 0.0f);
        if (n > 2) segments[2].localTranslation = qel::Vector3(5.0f, 0.0f, 0.0f, 0.0f);
        model.segmentCount = n;
        model.segments = segments.data();
    }
    // The position in anims is the entry number a request names: the first animation added is
    // entry 0, the second entry 1.
    void AddAnim(const AnimationSpec& spec) { anims.push_back(std::make_unique<BuiltAnimation>(spec)); }
    // A request of `entries` (animation-list entries) playing once or looping.
    void AddRequest(std::vector<uint16_t> entries, bool loop) {
        auto r = std::make_unique<AnimRequest>();
        // entries must hold at least one element, since the first is read here even when a list
        // replaces it further down.
        r->Init(entries[0], kAnimRequestRateOne, loop ? kAnimPlayLoop : kAnimPlayOnce, 0, 0, 0, 1, -1, 0, 0, 255, -1, 0);
        if (entries.size() > 1) {
            auto* list = static_cast<AnimRequestListEntry*>(
                qel::GetDefaultAllocator()->Alloc(entries.size() * sizeof(AnimRequestListEntry), qel::kMemTagMisc));
            for (size_t i = 0; i < entries.size(); ++i) list[i] = AnimRequestListEntry{entries[i], 1, 0};
            // What Init set up for the single entry is released first; the request then gets the
            // list of several entries in its place.
            r->Release();
            r->listB = list;
            r->listBCount = static_cast<uint32_t>(entries.size());
            // Remembered here because the fixture, not the test, gives the list back to the
            // allocator.
            lists.push_back(list);
        }
        requests.push_back(std::move(r));
    }
    // Mind the order: the query takes rotation before position, while Ask takes position first.
    // Which request is asked about comes from entry.requestIndex, not from an argument.
    bool Ask(int32_t bone, float time, bool includeRoot, qel::Vector4& p, qel::Quat& q) {
        return ANIM_GetBonePoseAtTime(&processor, entry, &q, &p, bone, time, includeRoot);
    }

    AnimInstanceHooks saved;
    // Held by pointer so that a test can put another animation in the same slot, and so that an
    // animation stays where it is when the vector grows.
    std::vector<std::unique_ptr<BuiltAnimation>> anims;
    std::vector<std::unique_ptr<AnimRequest>> requests;
    std::vector<AnimRequestListEntry*> lists;
    std::vector<ModelSegment> segments;
    Model model;
    AnimProcessor processor;
    AnimQueueEntry entry;
};

void ExpectTurnAboutZ(const qel::Quat& q, float angle, const char* label) {
    // A turn by an angle about z is the quaternion (0, 0, sin(angle/2), cos(angle/2)). For 0.3
    // that is z 0.1494 and w 0.9888.
    EXPECT_NEAR(q.z, std::sin(angle / 2.0f), 1e-5f) << label;
    EXPECT_NEAR(q.w, std::cos(angle / 2.0f), 1e-5f) << label;
}

TEST_F(Query, EvaluatedAnswersComposeTheChainAndWrapOrHoldTheTime) {
    // The global cache outlives a test and is keyed by animation id, so the tests here use ids of
    // their own. A shared id could bring back an answer cached from another test's keys.
    AddAnim(Clip(0x301));
    AddRequest({0}, true);
    AddAnim(Clip(0x302));
    AddRequest({1}, false);
    struct Case {
        const char* label;
        int32_t request;
        int32_t bone;
        float time;
        bool root;
        float x, z, turn;
    } cases[] = {
        // Time 300 shows key 2: bone 0 at x 20 turned 0.1, bone 1 turned 0.2 at (0, 0, 40).
        {"with the root", 0, 1, 300.0f, true, 20.0f, 40.0f, 0.3f},
        // The same bone and time without the root: not the answer cached above.
        {"from bone 0", 0, 1, 300.0f, false, 0.0f, 40.0f, 0.2f},
        {"bone 0 without the root", 0, 0, 300.0f, false, 0.0f, 0.0f, 0.0f},
        {"time 0 is answered as 100 (key 0)", 0, 1, 0.0f, true, 0.0f, 40.0f, 0.0f},
        {"a loop at 1.5 durations: at 500 (key 4)", 0, 1, 1500.0f, true, 40.0f, 40.0f, 0.6f},
        {"a play once past its end holds at it (key 9; bone 0 moves by the earlier key)", 1, 0, 5000.0f, true, 80.0f, 0.0f, 0.45f},
    };
    for (const Case& c : cases) {
        // Chooses between the looping request 0 and the play-once request 1; the loop passes 1500
        // on as 500, the other holds 5000 at the clip's end of 1000.
        entry.requestIndex = static_cast<int16_t>(c.request);
        qel::Vector4 p;
        qel::Quat q;
        ASSERT_TRUE(Ask(c.bone, c.time, c.root, p, q)) << c.label;
        EXPECT_NEAR(p.x, c.x, 1e-3f) << c.label;
        EXPECT_NEAR(p.z, c.z, 1e-3f) << c.label;
        ExpectTurnAboutZ(q, c.turn, c.label);
    }
}

TEST_F(Query, AnEvaluatedSingleAnimationAnswerIsCachedAndAMultiAnimationOneIsNot) {
    AddAnim(Clip(0x311));
    AddRequest({0}, false);
    qel::Vector4 first, again;
    qel::Quat q;
    // Time 700 shows key 6, so x is 60. This first query evaluates and leaves its answer under id,
    // bone, time and the root flag.
    ASSERT_TRUE(Ask(1, 700.0f, true, first, q));
    ASSERT_NE(BonePoseCache::Global().Find({0x311, 1, 700.0f, kBonePoseWithRoot}), nullptr);
    // The new keys would give x 120 at time 700. Because the id is the same the cached entry still
    // matches, and an answer of 60 shows that nothing was evaluated.
    anims[0] = std::make_unique<BuiltAnimation>(Clip(0x311, 2.0f));   // the same id, other keys
    ASSERT_TRUE(Ask(1, 700.0f, true, again, q));
    EXPECT_EQ(again.x, first.x) << "the second query is answered from the cache";
    ASSERT_TRUE(Ask(1, 800.0f, true, again, q));
    EXPECT_NEAR(again.x, 140.0f, 1e-3f) << "another time evaluates the new keys";

    AddAnim(Clip(0x312));
    AddRequest({0, 1}, false);
    entry.requestIndex = 1;
    // At time 700 entry 0 stands at x 120 and entry 1 at 60. Replacing entry 0 below moves its
    // share to 180, so a mixed answer must change unless it came from a cache.
    ASSERT_TRUE(Ask(1, 700.0f, true, first, q));
    anims[0] = std::make_unique<BuiltAnimation>(Clip(0x311, 3.0f));
    ASSERT_TRUE(Ask(1, 700.0f, true, again, q));
    EXPECT_NE(again.x, first.x) << "answers of several animations are evaluated each time";
    EXPECT_EQ(BonePoseCache::Global().Find({1, 1, 700.0f, kBonePoseWithRoot}), nullptr) << "nothing under the request index";
    EXPECT_EQ(BonePoseCache::Global().Find({-1, 1, 700.0f, kBonePoseWithRoot}), nullptr);
}

TEST_F(Query, TheBonePositionTableAnswersWithoutEvaluating) {
    AnimationSpec spec = Clip(0x321);
    // The clip keeps its channels, which would put bone 1 at (0, 0, 40) without the root. The
    // table's (1.5, 3, 4.5) cannot be mistaken for that.
    spec.positionTable = PositionTable();
    AddAnim(spec);
    AddRequest({0}, false);
    qel::Vector4 p;
    qel::Quat q;
    ASSERT_TRUE(Ask(1, 250.0f, false, p, q));   // halfway from record 1 to 2
    EXPECT_NEAR(p.x, 1.5f, 1e-5f);
    EXPECT_NEAR(p.y, 3.0f, 1e-5f);
    EXPECT_NEAR(p.z, 4.5f, 1e-5f);
    ExpectTurnAboutZ(q, 0.015f, "the table's rotation");
    EXPECT_EQ(BonePoseCache::Global().Find({0x321, 1, 250.0f, 0}), nullptr) << "table answers are not cached";
    ASSERT_TRUE(Ask(1, 250.0f, true, p, q));
    // The root at 250: x 15, turned 0.075.
    const float c = std::cos(0.075f), s = std::sin(0.075f);
    // The table's place is turned by the root and then moved by it: 15 + 0.9972 * 1.5 - 0.0749 * 3
    // gives x 16.271, and y comes to 3.104. The turns add up, 0.075 + 0.015 = 0.09.
    EXPECT_NEAR(p.x, 15.0f + c * 1.5f - s * 3.0f, 1e-4f);
    EXPECT_NEAR(p.y, s * 1.5f + c * 3.0f, 1e-4f);
    ExpectTurnAboutZ(q, 0.09f, "root and table");

    // Two animations with tables: each has its weight (one track each).
    AddAnim(spec);
    AddRequest({0, 1}, false);
    entry.requestIndex = 1;
    // Asks just for finite numbers: dividing by weights that sum to zero would give a NaN here.
    ASSERT_TRUE(Ask(1, 250.0f, false, p, q));
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(q.w));
}

TEST_F(Query, BadRequestsAndBonesGetNoAnswerAndLongChainsAreWalkedWhole) {
    // The clip has 45 bones but the model still has 3, so bone 3 is refused because of the model
    // although the animation holds it.
    AddAnim(Clip(0x331, 1.0f, 45));
    AddRequest({0}, false);
    // The sevens are a marker: if a refused query wrote to p before giving up, p.x would no longer
    // be 7.
    qel::Vector4 p(7.0f, 7.0f, 7.0f, 7.0f);
    qel::Quat q;
    struct Case {
        const char* label;
        int16_t request;
        int32_t bone;
    } refused[] = {
        {"a bone past the model", 0, 3},
        {"below the root", 0, -2},
        {"a negative request index", -1, 1},
        {"a request past the table", 5, 1},
    };
    for (const Case& c : refused) {
        entry.requestIndex = c.request;
        EXPECT_FALSE(Ask(c.bone, 300.0f, true, p, q)) << c.label;
        EXPECT_EQ(p.x, 7.0f) << c.label << ": nothing written";
    }
    entry.requestIndex = 0;
    entry.animationObject = nullptr;
    EXPECT_FALSE(Ask(1, 300.0f, true, p, q)) << "no animation object";
    entry.animationObject = &g_object;

    // 45 bones, each hanging from the bone two before it one unit up: bone
    // 44's chain skips every other bone, more ranges than a fixed list of 20.
    SetBones(45);
    // Replaces the parents and translations SetBones gave, including the 40 and the 5 of bones 1
    // and 2.
    for (int32_t i = 1; i < 45; ++i) {
        segments[static_cast<size_t>(i)].parent = i >= 2 ? i - 2 : 0;
        segments[static_cast<size_t>(i)].localTranslation = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    }
    // Time 100 shows key 0, where bone 0 has neither moved nor turned. The answer is then the
    // plain sum of 22 links of one unit, and a walk cut short would come out lower.
    ASSERT_TRUE(Ask(44, 100.0f, true, p, q));
    EXPECT_NEAR(p.z, 22.0f, 1e-4f) << "bones 2, 4, ..., 44";
    EXPECT_NEAR(p.x, 0.0f, 1e-5f);
}

TEST(BonePositionTable, IsCheckedInsideTheAnimation) {
    struct Case {
        const char* label;
        int32_t count, offset;
        size_t cut;   // bytes taken off the end
        bool ok;
    } cases[] = {
        {"whole", 1, 4, 0, true},
        {"its last record cut off", 1, 4, 4, false},
        {"an entry past the data", 1, 1 << 20, 0, false},
        {"an entry before the header", 1, -4000, 0, false},
        {"more entries than the data holds", 1000, 4, 0, false},
        {"a negative count", -1, 4, 0, false},
    };
    for (const Case& c : cases) {
        AnimationSpec spec = Clip(0x341);
        spec.positionTable = PositionTable();
        // Count and offset are patched into the table before the animation is built around it,
        // whereas the cut is made on the finished bytes.
        std::memcpy(spec.positionTable.data(), &c.count, 4);
        std::memcpy(spec.positionTable.data() + 8, &c.offset, 4);
        datagen::Bytes bytes = datagen::BuildAnimationData(spec);
        bytes.resize(bytes.size() - c.cut);
        // Rounded up to whole 16-byte vectors to give the data their alignment: 100 bytes take 7
        // vectors. The check is still told the exact byte count, so it sees where a cut animation
        // ends.
        std::vector<qel::Vector4> storage((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        std::string why;
        EXPECT_EQ(AnimationData_Check(storage.data(), bytes.size(), &why), c.ok) << c.label << ": " << why;
    }
}

TEST(BonePoseCacheTest, KeysStaySortedByAnimationBoneAndTime) {
    BonePoseCache cache;
    // Given out of order on purpose; sorted they are (-4, 7, 0), (1, 0, 9), (1, 3, 0.5), (1, 3,
    // 1), (2, 0, 5).
    const BonePoseCache::Key keys[] = {{2, 0, 5.0f}, {1, 3, 1.0f}, {1, 3, 0.5f}, {1, 0, 9.0f}, {-4, 7, 0.0f}};
    for (const auto& k : keys) {
        BonePoseCache::Value* v = cache.FindOrInsert(k);
        ASSERT_NE(v, nullptr);
        // The value is filled before the next insertion, which may move the entries. Storing the
        // key's time lets the lookup below prove that values travel with their keys.
        v->position.x = k.time;
    }
    EXPECT_EQ(cache.count, 5u);
    EXPECT_EQ(cache.capacity, 8u) << "1, 2, 4, 8";
    for (uint32_t i = 1; i < cache.count; ++i) EXPECT_TRUE(BonePoseCache::Less(cache.entries[i - 1].key, cache.entries[i].key));
    EXPECT_EQ(cache.FindOrInsert({1, 3, 0.5f})->position.x, 0.5f) << "an existing key is found, not added";
    EXPECT_EQ(cache.count, 5u);
    // Three keys sort before (1, 3, 0.75), so the answer is the place of (1, 3, 1). A key beyond
    // the last one gives the count.
    EXPECT_EQ(cache.LowerBound({1, 3, 0.75f}), 3u);
    EXPECT_EQ(cache.LowerBound({9, 0, 0.0f}), 5u);
    // This cache is local to the test, which returns the entry array to the default allocator
    // itself.
    qel::GetDefaultAllocator()->Free(cache.entries);
}

}  // namespace

namespace {

// An animation entry posed on its own answers as a one-entry request does,
// mirrored only when asked, whatever the processor's own mirror says.
TEST_F(Query, AnEntryPosedOnItsOwnAnswersAsItsRequestAndMirrorsWhenAsked) {
    AnimationSpec spec = Clip(0x322);
    spec.positionTable = PositionTable();
    AddAnim(spec);
    AddRequest({0}, false);
    qel::Vector4 byRequest, byEntry;
    qel::Quat q;
    ASSERT_TRUE(Ask(1, 250.0f, false, byRequest, q));
    // The processor's mirror is set to the opposite of what the call asks, here and again further
    // down, so the result shows that the argument decides.
    processor.programMirror = true;
    ASSERT_TRUE(QueryEntryBonePoseAtTime(&byEntry, &processor, &g_object, 0, nullptr, 1, 250.0f, false, false));
    EXPECT_TRUE(processor.programMirror) << "the processor's mirror is given back";
    EXPECT_NEAR(byEntry.x, byRequest.x, 1e-5f) << "unmirrored although the processor mirrors";
    EXPECT_NEAR(byEntry.z, byRequest.z, 1e-5f);
    processor.programMirror = false;
    ASSERT_TRUE(QueryEntryBonePoseAtTime(&byEntry, &processor, &g_object, 0, nullptr, 1, 250.0f, false, true));
    // Mirroring flips the sign of x: the table's 1.5 becomes -1.5.
    EXPECT_NEAR(byEntry.x, -byRequest.x, 1e-5f);
    EXPECT_FALSE(processor.programMirror);
    // No such entry, no object, a bone past the model: no answer.
    EXPECT_FALSE(QueryEntryBonePoseAtTime(&byEntry, &processor, &g_object, 7, nullptr, 1, 250.0f, false, false));
    EXPECT_FALSE(QueryEntryBonePoseAtTime(&byEntry, &processor, nullptr, 0, nullptr, 1, 250.0f, false, false));
    EXPECT_FALSE(QueryEntryBonePoseAtTime(&byEntry, &processor, &g_object, 0, nullptr, 9, 250.0f, false, false));
}

}  // namespace
