// The fixture the uber object tests share: physical births on the script
// world with the uber object's native classes loaded, a placed uber object
// bound to a test script (its sections born by the binding), and the small
// section specs most tests build from.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../script/script_fixture.h"
#include "native_class_builder.h"
#include "physical_birth_fixture.h"
#include "data/objects/object_definition.h"
#include "data/objects/uber_object_data.h"
#include "instance/values/instance_script.h"
#include "net/network_manager.h"
#include "objects/uber/uber_object.h"
#include "objects/uber/uber_object_script.h"
#include "support/net_controllers.h"

namespace ubertest {

using datagen::ObjectDefinitionSpec;
using datagen::ScriptTypeBuilder;
using Uber = ObjectDefinitionSpec::Uber;

constexpr uint32_t kTestInstanceClass = 3400, kTestUberClass = 3401, kTestUberScript = 3402, kTestPlainScript = 3403;

// A transition of event kind `kind` to `target`, keyed by `value`.
inline UberTransitionRecord UberEventTransition(uint32_t kind, int32_t target, uint32_t value = 0) {
    UberTransitionRecord t{};
    t.target = target;
    t.conditionKind = kind;
    t.conditionValue = value;
    t.requestId = kUberNoAnimRequest;
    return t;
}

inline UberTransitionRecord UberTimeTransition(int32_t target, float seconds, uint8_t flags = 0, int32_t chance = 0) {
    UberTransitionRecord t{};
    t.target = target;
    t.conditionKind = 1;
    std::memcpy(&t.conditionValue, &seconds, sizeof seconds);
    t.requestType = 0;
    t.requestId = (flags & kUberTransitionPlay) ? 0 : kUberNoAnimRequest;
    t.flags = flags;
    t.chance = chance;
    return t;
}

// Two states, 0 -> 1 after `seconds`, 1 -> 0 after `seconds`.
inline Uber::Section UberToggling(float seconds, uint8_t flags = 0, int32_t chance = 0) {
    Uber::Section s;
    s.record.initialState = 0;
    s.transitions = {UberTimeTransition(1, seconds, flags, chance), UberTimeTransition(0, seconds, flags, chance)};
    Uber::State a, b;
    a.transitions = {0};
    b.transitions = {1};
    s.states = {a, b};
    return s;
}

// The section with a rigid body from its physics data.
inline Uber::Section WithBody(Uber::Section s) {
    s.record.flags = kUberSectionRigidBody;
    PhysicsBodyRecord physics{};
    physics.contact = 1;
    s.physics = physics;
    return s;
}

inline Uber::Section UberOneState() {
    Uber::Section s;
    s.record.initialState = 0;
    s.states.emplace_back();
    return s;
}

inline std::vector<std::string> g_uberEvents;
inline void RecordUberEvent(qel::ScriptObject*, int32_t value, int32_t trigger) {
    g_uberEvents.push_back(std::to_string(value) + "/" + std::to_string(trigger));
}

class UberObjectTest : public PhysicalBirthTestOn<scripttest::ScriptWorld> {
protected:
    // The composite's controllers: stand-ins until a test's session makes the
    // manager's under the same ids.
    InstanceRemoteController remoteStandIn;
    InstanceLocalController localStandIn;
    InstanceRemoteController* remote = &remoteStandIn;
    InstanceLocalController* local = &localStandIn;

    void SetUp() override {
        qel::UBEROBJECT_RegisterNativeClass();
        PhysicalBirthTestOn::SetUp();
        ScriptTypeBuilder script(kTestUberScript, 5, 1);
        script.Name("testuber").PackagePath("test/script/test/test").Base(kTestUberClass).Dependency(kTestUberClass);
        script.States({0}).DataSize(4);
        ScriptTypeBuilder plain(kTestPlainScript, 5, 2);
        plain.Name("testplain").PackagePath("test/script/test/test").Base(kTestInstanceClass).Dependency(kTestInstanceClass);
        plain.States({0}).DataSize(4);
        Load({Build(NativeGameClass(kTestInstanceClass, 1, "instance", 0, 46)),
              Build(NativeGameClass(kTestUberClass, 2, "uberobjectbase", kTestInstanceClass, 14)), Build(script), Build(plain)});
        UberObjectSection::SeedChance(12345678u);
        UberObjectComposite::s_eventHandler = &RecordUberEvent;
        g_uberEvents.clear();
        gGT.frameTime = 30.0f;   // one second a frame
        gGT.stateFlags = 0;
        remoteStandIn.networkId = 40;
        localStandIn.networkId = 41;
    }
    void TearDown() override {
        UberObjectComposite::s_eventHandler = nullptr;
        for (int32_t slot = 0; slot < kInstancePoolSize; ++slot)
            if (Instance* i = INSTANCE_GetPoolRecord(slot)) i->netController = i->localController = nullptr;
        if (GetNetworkManager() != nullptr) DestroyNetworkManager();
        PhysicalBirthTestOn::TearDown();
    }

    // The placed uber object of `uber`, bound to `script` (its sections
    // born by the binding).
    Instance* Place(const Uber& uber, uint32_t script = kTestUberScript, const char* name = "test_uber",
                    const datagen::ObjectModelSpec& model = {}) {
        ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.modelRecords = {model};
        spec.modelSlots = {0};
        spec.uber = uber;
        Instance* instance = BirthObject(spec, qel::Vector3(5, 6, 7), name, 79, 79);
        if (instance != nullptr && script != 0) INSTANCE_BindScriptObject(instance, script, nullptr);
        return instance;
    }
    static UberObjectComposite& CompositeOf(Instance* instance) {
        UberObjectComposite* c = GetUberObjectComposite(instance);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    static void UpdateAll(UberObjectComposite& c) {
        for (int32_t i = 0; i < c.sectionCount; ++i)
            if (UberObjectSection* s = c.GetSection(i)) s->Update();
    }
    NetworkManagerPC* Session(bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        return network;
    }
    // On a client, a placed uber object whose composite the host controls
    // (network id 40); its first section, that entered its initial state.
    UberObjectSection* ClientSection(const Uber& uber, NetworkManagerPC** network) {
        Instance* owner = Place(uber);
        *network = Session(false);
        remote = test_net::FollowPartner(*network, owner, 40);
        UberObjectSection* s = CompositeOf(owner).GetSection(0);
        s->Update();
        return s;
    }
};

// A model whose bone 0 carries a box that takes part in bodies, spheres of
// kinds 8 and 2 and capsules of kinds 8 and 2.
inline datagen::ObjectModelSpec UberBodyModel() {
    datagen::ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 40.0f;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    for (uint8_t kind : {8, 2}) {
        std::vector<uint8_t> sphere(kObjectSphereSize, 0);
        sphere[1] = kind;   // the flags' high byte
        model.spheres.push_back(sphere);
        ObjectBoneCapsuleRecord capsule{};
        capsule.kind = kind;
        model.capsules.push_back(capsule);
    }
    return model;
}

}  // namespace ubertest
