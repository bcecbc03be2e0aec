/*
 * Checks that the global release list deletes its objects in the order they were added, including
 * those added while it is being emptied, and can be used again afterwards.
 */
#include "core/util/global_release_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Destructors append here, so the order of deletion can be compared as a whole.
std::vector<std::string> g_deleted;

struct Held {
    explicit Held(std::string n) : name(std::move(n)) {}
    ~Held() { g_deleted.push_back(name); }
    std::string name;
};

// Adds another entry while it is deleted, as an owner releasing its parts may.
struct Owner {
    ~Owner() {
        g_deleted.push_back("owner");
        qel::GlobalReleaseList_AddObject(new Held("part"));
    }
};

TEST(GlobalReleaseList, EmptyingDeletesEveryObjectInOrderAndLeavesTheListEmpty) {
    g_deleted.clear();
    qel::GlobalReleaseList_AddObject(new Held("first"));
    qel::GlobalReleaseList_AddObject(new Owner);
    qel::GlobalReleaseList_AddObject(new Held("last"));
    // A null object is not recorded: the count stays 3 and its release function never runs.
    qel::GlobalReleaseList_Add(nullptr, [](void*) { g_deleted.push_back("null"); });
    EXPECT_EQ(qel::GlobalReleaseList_Count(), 3);

    qel::EmptyGlobalReleaseList();
    // The part joins the list while its owner is deleted, so it comes after "last" but within the
    // same call.
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"first", "owner", "last", "part"}));
    EXPECT_EQ(qel::GlobalReleaseList_Count(), 0);

    qel::EmptyGlobalReleaseList();   // nothing left: nothing happens
    EXPECT_EQ(g_deleted.size(), 4u);
    qel::GlobalReleaseList_AddObject(new Held("again"));
    qel::EmptyGlobalReleaseList();
    EXPECT_EQ(g_deleted.back(), "again");
}

}  // namespace
