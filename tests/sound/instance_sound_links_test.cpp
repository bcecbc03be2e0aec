// An instance's attached sounds each frame: ended ones go (started sounds one
// per frame), followers move with their bone, marker or instance, and a
// linked track's weight reaches the sound.
#include "sound/instance_sound_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channel.h"
#include "instance/record/instance.h"

namespace {

// The sink is a plain function pointer, so the text it catches is collected here. A test must
// clear it first.
std::string g_said;
void Capture(const qel::DebugChannel*, const char* text) { g_said += text; }

// An instance with its sound component and four sound owners, each kept alive by the reference
// taken here. End drops that reference to play the part of a sound that finishes, and the
// destructor ends those a test has left running.
struct Linked {
    Instance instance;
    SoundComponent links;
    std::vector<qel::SoundOwner*> owners;
    qel::Matrix4 bones[3];
    Linked() {
        links.instance = &instance;
        instance.position = qel::Vector3(1, 2, 3);
        // The matrix pointer starts one element into the array, so bone 0 is bones[1] and bone 1
        // is bones[2]. One matrix therefore lies before bone 0.
        instance.boneMatrices = bones + 1;
        instance.boneCountOverride = 2;
        qel::Matrix4SetTranslation(bones[2], qel::Vector3(7, 8, 9));   // bone 1
        for (int i = 0; i < 4; ++i) {
            owners.push_back(new qel::SoundOwner);
            owners.back()->AddRef();
        }
    }
    ~Linked() {
        for (size_t i = 0; i < owners.size(); ++i) End(i);
    }
    // The sound ends: its owner goes, and so does what its handles name.
    void End(size_t i) {
        if (owners[i] != nullptr) owners[i]->Release();
        // The empty pointer keeps the destructor from releasing the same owner twice.
        owners[i] = nullptr;
    }
    SoundHandle Handle(size_t i) { return SoundHandle(owners[i]); }
    SoundComponent::Attached& Start(size_t i, uint16_t anchor, int16_t track = -1, int16_t processor = 0) {
        SoundComponent::Attached& a = links.sounds.Emplace();
        a.handle = Handle(i);
        a.anchor = anchor;
        a.track = track;
        a.processor = processor;
        return a;
    }
};

TEST(InstanceSoundLinks, TwoStartedSoundsThatEndTogetherGoOverTwoFrames) {
    Linked l;
    l.Start(0, 0);
    l.Start(1, 0);
    l.Start(2, 0);
    l.End(0);
    l.End(1);
    InstanceSoundLinks::Update(&l.links);
    // One entry goes per update, so three become two and then one. The other ended sound moves up
    // to index 0 with an empty handle and waits for the next update.
    EXPECT_EQ(l.links.sounds.Count(), 2);
    EXPECT_TRUE(l.links.sounds[0].handle.IsEmpty()) << "the second one's reference is let go at once";
    InstanceSoundLinks::Update(&l.links);
    ASSERT_EQ(l.links.sounds.Count(), 1);
    EXPECT_EQ(l.links.sounds[0].handle.Get(), l.owners[2]);
}

TEST(InstanceSoundLinks, FollowersTakeTheirPointAndSlotsOfEndedSoundsEmpty) {
    Linked l;
    // The anchor holds the bone number together with the follow flag. Bone 1 stands at (7, 8, 9),
    // hence the y of 8 below. Without the flag the sound gets no position at all.
    l.Start(0, SoundComponent::kSoundFollows | 1);   // bone 1
    l.Start(1, 1);                                   // not following
    SoundComponent::Slot& slot = l.links.slots.Emplace();
    slot.handle = l.Handle(2);
    slot.bone = 0;   // the instance position
    SoundComponent::Slot& ended = l.links.slots.Emplace();
    ended.handle = l.Handle(3);
    l.End(3);
    InstanceSoundLinks::Update(&l.links);
    EXPECT_TRUE(l.owners[0]->hasPosition);
    EXPECT_EQ(l.owners[0]->position.y, 8.0f);
    EXPECT_FALSE(l.owners[1]->hasPosition);
    EXPECT_EQ(l.owners[2]->position.z, 3.0f);
    // An ended slot stays in the list at its index and only its handle is emptied, unlike a
    // started sound, whose entry is removed.
    EXPECT_TRUE(l.links.slots[1].handle.IsEmpty());
}

TEST(InstanceSoundLinks, ATrackWeightReachesTheSoundAndAMissingProcessorIsReported) {
    Linked l;
    l.instance.anim = AnimComponent::Create(1, &l.instance);
    // Two tracks, 0 and 1, on the only processor. Track 1 gives its weight of 0.25 to the first
    // sound, while track 5 and processor 3 do not exist.
    l.instance.anim->processors[0].SetTrackCount(2);
    l.instance.anim->processors[0].weights[1] = 0.25f;
    l.Start(0, 0, 1);
    l.Start(1, 0, 5);                  // no such track: skipped
    l.Start(2, 0, 0, 3);               // no such processor
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_said.clear();
    InstanceSoundLinks::Update(&l.links);
    // Threshold and sink go back before the checks, so that a failing one cannot leave them
    // changed for other tests.
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
    const std::string said = g_said;
    EXPECT_EQ(l.owners[0]->animBlend, 0.25f);
    EXPECT_EQ(l.owners[1]->animBlend, 0.0f);
    EXPECT_NE(said.find("AnimBlend assigned, but AnimProcessor 3 not available - ??"), std::string::npos) << said;
    AnimComponent::Destroy(l.instance.anim);
}

}  // namespace

namespace {

TEST(InstanceSoundLinks, SetItemValueAttachesAPlayingSoundAndEmptiesAFinishedOnesHandle) {
    Linked s;
    SoundHandle playing = s.Handle(0);
    // The caller passes the plain bone number 3, and the follow flag is added inside. The new
    // entry gets a handle of its own to the same owner.
    SoundComponent::Attached* node = s.links.SetItemValue(playing, 3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->anchor, 3 | SoundComponent::kSoundFollows);
    EXPECT_EQ(node->handle.Get(), s.owners[0]);
    EXPECT_EQ(s.links.sounds.Count(), 1);
    EXPECT_EQ(playing.Get(), s.owners[0]) << "the caller's handle is left as it was";
    s.End(1);
    SoundHandle finished = s.Handle(1);
    EXPECT_EQ(s.links.SetItemValue(finished, 0), nullptr);
    EXPECT_TRUE(finished.IsEmpty());
    EXPECT_EQ(s.links.sounds.Count(), 1) << "nothing attached for a sound that ended";
}

}  // namespace
