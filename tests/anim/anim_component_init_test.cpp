// The animation component's record and its processor block: the count
// header, the links back to the component, network indices and a block that
// cannot be had.
#include <gtest/gtest.h>

#include "anim/anim_component.h"
#include "core/memory/stack_allocator.h"

namespace {

TEST(AnimComponentInit, TheBlockCarriesTheCountAndEveryProcessorKnowsItsComponent) {
    // A made-up address that is compared and not read through; Init has to do no more than store
    // it.
    Instance* owner = reinterpret_cast<Instance*>(uintptr_t{0x1000});
    AnimComponent component;
    // A stale count, so that the 3 found below must have been written by Init.
    component.processorCount = 99;
    AnimComponent::Init(&component, owner, 3);
    EXPECT_EQ(component.self, &component);
    EXPECT_EQ(component.blendParameter, 1.0f);
    EXPECT_EQ(component.owner, owner);
    ASSERT_EQ(component.processorCount, 3);
    ASSERT_NE(component.processors, nullptr);
    // The count sits in front of the array: stepping back kArrayHeaderBytes from the first
    // processor reaches it.
    const auto* header = reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(component.processors) -
                                                          AnimComponent::kArrayHeaderBytes);
    EXPECT_EQ(*header, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(component.processors[i].component, &component);
        EXPECT_EQ(component.processors[i].instance, owner);
        EXPECT_EQ(component.processors[i].networkIndex, 0) << "no network session";
    }
    // Release clears pointer and count together, so a later walk over the processors finds none.
    AnimComponent::Release(&component);
    EXPECT_EQ(component.processors, nullptr);
    EXPECT_EQ(component.processorCount, 0);
}

TEST(AnimComponentInit, InANetworkSessionEachProcessorTakesItsIndex) {
    ANIM_SetNetworkLoggedOnQuery([] { return true; });
    AnimComponent* component = AnimComponent::Create(4);
    // The query is needed just while Create numbers the processors. It is taken out again before
    // the checks so that later tests run without a session.
    ANIM_SetNetworkLoggedOnQuery(nullptr);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(component->processors[i].networkIndex, i);
    AnimComponent::Destroy(component);
}

TEST(AnimComponentInit, ABlockThatCannotBeHadLeavesNoProcessorsToWalk) {
    qel::StackAllocator empty("empty", 0, 0);   // takes no block: every allocation fails
    AnimComponent component;
    AnimComponent::Init(&component, nullptr, 2, &empty);
    EXPECT_EQ(component.processors, nullptr);
    // Two processors were asked for. Keeping that count beside a null array would send a loop over
    // the count through a null pointer, so it must drop to 0.
    EXPECT_EQ(component.processorCount, 0);
    EXPECT_EQ(component.GetProcessor(0), nullptr);
    AnimComponent::Release(&component);   // nothing to free
}

}  // namespace
