/*
 * Checks that a query sent with a data word returns the handler's answer, or 0 without a handler,
 * and that INSTANCE_GetQueryData gives the word back both inside the handler and after the call.
 */
#include "instance/messages/instance_query.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uintptr_t> g_seenWords;

uintptr_t RecordingHandler(Instance*, int32_t query) {
    g_seenWords.push_back(INSTANCE_GetQueryData());
    // One more than the query, so 333 answers 334.
    return static_cast<uintptr_t>(query) + 1;
}

}  // namespace

TEST(InstanceQueryWithData, WithoutHandlerGivesNullAndKeepsTheWord) {
    Instance instance;
    EXPECT_EQ(INSTANCE_QueryWithData(&instance, 333, 0x1234), 0u);
    EXPECT_EQ(INSTANCE_GetQueryData(), 0x1234u);
}

TEST(InstanceQueryWithData, EachQuerySeesItsOwnWord) {
    g_seenWords.clear();
    Instance instance;
    instance.queryHandler = &RecordingHandler;
    EXPECT_EQ(INSTANCE_QueryWithData(&instance, 333, 11), 334u);
    EXPECT_EQ(INSTANCE_QueryWithData(&instance, 7, 22), 8u);
    EXPECT_EQ(g_seenWords, (std::vector<uintptr_t>{11, 22}));
}
