// An instance's markup watcher let go of: its release events 39 and 41, and
// 43 only when the markup belongs to an instance of its own intro.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "../../instance/instance_event_scripts.h"
#include "../../script/script_fixture.h"
#include "core/memory/allocator.h"
#include "game/player/markup_attach.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/values/instance_values.h"
#include "script/script_dispatcher.h"
#include "script/script_object.h"

namespace {

constexpr uint32_t kInstanceClass = 3400, kWatcherScript = 3401;

// Holds one script object bound to one instance, and a markup value owned by that object. The link
// is set in both directions: the instance names the object through scriptObject, and the object
// gets the instance through BindInstance.
class MarkupRelease : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        Load({Build(instance_test::InstanceEventClass(kInstanceClass, 1)),
              Build(instance_test::EventCountingScript(kWatcherScript, 2, kInstanceClass, {39, 41, 43}))});
        qel::ScriptType* t = Type(kWatcherScript);
        ASSERT_NE(t, nullptr);
        object = dynamic_cast<qel::NsInstance*>(
            GetScriptManager()->CreateObject(t->GetPackageId(), t->GetImage()->instantiatedId));
        ASSERT_NE(object, nullptr);
        // The cases compare against 31: only the owner with the same introUniqueID may bring event
        // 43.
        watcherInstance.introUniqueID = 31;
        watcherInstance.scriptObject = object;
        object->BindInstance(&watcherInstance);
        // Script values live in the engine arena: the events name them by
        // arena offset.
        value = new (qel::GetDefaultAllocator()->Alloc(sizeof(NtMarkup), qel::kMemTagMisc)) NtMarkup{};
        value->owner.Assign(object);
    }
    // gtest runs TearDown even after a failed ASSERT in SetUp, so either pointer can still be null
    // here. The value was built with placement new, so its destructor is called by hand before the
    // block is freed.
    void TearDown() override {
        if (value != nullptr) {
            value->~NtMarkup();
            qel::GetDefaultAllocator()->Free(value);
        }
        if (object != nullptr) object->BindInstance(nullptr);
        ScriptWorld::TearDown();
    }
    // The counters are 4-byte integers in the script object's data: offset 4 counts event 39,
    // offset 8 event 41 and offset 12 event 43.
    int32_t Heard(uint32_t offset) const {
        int32_t v;
        std::memcpy(&v, object->GetData() + offset, 4);
        return v;
    }

    qel::NsInstance* object = nullptr;
    Instance watcherInstance;
    NtMarkup* value = nullptr;
};

TEST_F(MarkupRelease, AnInstanceWatcherHearsItsIntroHandlerOnlyForMarkupOfItsOwnIntro) {
    Instance character, sameIntro, otherIntro;
    character.introUniqueID = 50;
    sameIntro.introUniqueID = 31;
    otherIntro.introUniqueID = 32;
    struct Case {
        const char* what;
        Instance* owner;
        int32_t intro;
    } cases[] = {{"markup of its own intro", &sameIntro, 1},
                 {"markup of another intro", &otherIntro, 0},
                 {"world markup", nullptr, 0}};
    // One object serves all the cases, so the expected counts are running totals: releases goes 1,
    // 2, 3 while intros stays at 1 after the first case.
    int32_t releases = 0, intros = 0;
    for (const Case& c : cases) {
        MarkupItem item;
        item.owner = c.owner;
        MarkupWatcher_NotifyRelease(MarkupScriptListener(value), MarkupScriptEvent{&item, &character, 0});
        ++releases;
        intros += c.intro;
        EXPECT_EQ(Heard(4), releases) << c.what << ": event 39";
        EXPECT_EQ(Heard(8), releases) << c.what << ": event 41";
        EXPECT_EQ(Heard(12), intros) << c.what << ": event 43";
    }
}

}  // namespace
