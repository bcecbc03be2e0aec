// An object's resource file stays loaded while instances of it live, even
// after the unit that asked for it has let it go.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../data/res/res_test_support.h"
#include "data/objects/object_list.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/objects/shared_resources.h"
#include "data/res/resolve_object.h"
#include "datagen/object_list_writer.h"
#include "datagen/object_writer.h"
#include "datagen/res_writer.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"

namespace {

// Ties the list entry to the section in the resource file: both are written under this id, and the
// load asks for it.
constexpr int32_t kStoneId = 5;

// Runs the real loading path over generated data: an archive with the object list and a resource
// file with one object. The tests then follow the uses that keep that file loaded.
class ObjectUsers : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSections("");
        RegisterObjectSection();
        ObjectTracker_Clear();
        ClearWellKnownObjects();
        OBJLIST_Clear();
        // The same folder name as in the list's archive path below; with another one the list text
        // would not be found.
        OBJLIST_SetFolderName("PCENGLISH");
        SharedResource_Reset();
        STREAM_InstallObjectHooks();
        INSTANCE_InitPool();

        datagen::ObjectDefinitionSpec stone;
        stone.modelRecords = {{kObjectModelVersion, 0, 2, 0}};
        stone.modelSlots = {0};
        std::map<int32_t, datagen::ObjectListEntry> list;
        // The listed name matches the file written below as stone.res.
        list[kStoneId] = {"stone", {}};
        datagen::ArchiveWriter archive;
        archive.AddText(datagen::ObjectListTextPath("PCENGLISH"), datagen::BuildObjectListText(list));
        m_stack.MountArchive(archive, 1);
        datagen::ResFileSpec file;
        file.sections = {datagen::BuildObjectSection(kStoneId, stone)};
        m_stack.Write("stone.res", datagen::BuildResFile(file));
        // Comes after the archive is mounted, since the list is read from it.
        ReadObjectListText();
    }
    // Instances go first, while the objects and resource files they use still exist. The files
    // follow, then the tracker, and last the sections and the list.
    void TearDown() override {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        INSTANCE_InitPool();
        m_stack.Drain();
        restest::ReleaseAllResolveObjects();
        m_stack.Drain();
        ObjectTracker_Clear();
        UnregisterObjectSection();
        ShutdownResolveSections();
        OBJLIST_Clear();
        // Replaces the tracker hooks with empty ones, so none carry over into the next test.
        SetObjectTrackerHooks(ObjectTrackerHooks{});
        SharedResource_Reset();
    }
    // Requests the object as a unit would and drains the stream, so the load has finished on
    // return. The request holds one use until STREAM_ReleaseObject; a negative index gives null.
    const ObjectTrackerEntry* Load() {
        const int32_t index = STREAM_RequestObject(kStoneId, false);
        EXPECT_TRUE(m_stack.Drain());
        return index < 0 ? nullptr : ObjectTracker_GetEntry(index);
    }
    Instance* Birth(const ObjectTrackerEntry* object) {
        return INSTANCE_BirthObject(1, qel::Vector3(), qel::Vector3(), nullptr, object, 0, false, 0, 0);
    }
    // Looks the object up by id again instead of keeping an entry pointer, because the entry may
    // no longer be in use after the last release.
    static bool Loaded() {
        const int32_t index = ObjectTracker_FindInUse(kStoneId);
        return index >= 0 && ObjectTracker_GetEntry(index)->objectData != nullptr;
    }

    restest::FsStack m_stack;
};

}  // namespace

TEST_F(ObjectUsers, TheFileGoesWithTheLastInstanceAfterTheUnitLetItGo) {
    const ObjectTrackerEntry* stone = Load();
    ASSERT_NE(stone, nullptr);
    ASSERT_EQ(stone->state, kObjectStateLoaded);
    Instance* first = Birth(stone);
    Instance* second = Birth(stone);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(stone->resolveObject->GetRefCount(), 3) << "the unit's use and one per instance";

    // The count goes from 3 to 2 here, to 1 with the first instance and to 0 with the second,
    // which unloads the file.
    STREAM_ReleaseObject(kStoneId);
    EXPECT_TRUE(Loaded()) << "the instances keep it";
    INSTANCE_Kill(first);
    // Killing alone does not end the instance's use of the file; the destroy pass does, so the
    // checks come after it.
    INSTANCE_DestroyKilled();
    EXPECT_TRUE(Loaded()) << "one instance still keeps it";
    INSTANCE_Kill(second);
    INSTANCE_DestroyKilled();
    EXPECT_FALSE(Loaded()) << "the last instance took the file with it";
    EXPECT_EQ(FirstResolveObject(), nullptr);
}

TEST_F(ObjectUsers, AnInstanceOutlivingTheExitReleaseGivesNothingBack) {
    const ObjectTrackerEntry* stone = Load();
    ASSERT_NE(stone, nullptr);
    Instance* survivor = Birth(stone);
    ASSERT_NE(survivor, nullptr);
    // The exit drops every reference the files still have.
    ReleaseTrackedObjects();
    EXPECT_EQ(FirstResolveObject(), nullptr);
    // Destroying an instance normally gives its use back. Here the file is already gone, so the
    // destroy must cope without it.
    INSTANCE_Destroy(survivor, true);
    EXPECT_EQ(FirstResolveObject(), nullptr);
}
