// The enemies' two behaviour trees built into their arenas (shape, static
// priorities, parent links, type ids, the message list, the init walk and the
// entries without a class), and the context's message deliveries, chain
// queries and relocation.
#include "ai/behavior/enemy_behavior_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_at_cover.h"
#include "ai/behavior/enemy_behavior_combat.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/enemy_fixture.h"
#include "datagen/demo_enemy.h"

namespace {

// Depth first, two spaces a level: "name priority/active".
void Describe(const EnemyBehavior* node, int32_t depth, std::string& out) {
    // Recursion starts at the children, so the node passed in gets no line itself: called on the
    // root, it puts Spawn and its siblings at depth 0. Siblings come out in link order, not sorted
    // by priority.
    for (const EnemyBehavior* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        // Two spaces a level, so Nap_Nap at depth 2 gets four spaces in front of its "2/4".
        out += std::string(static_cast<size_t>(2 * depth), ' ') + EnemyBehaviorName(child) + " " +
               std::to_string(child->priority) + "/" + std::to_string(child->activePriority) + "\n";
        Describe(child, depth + 1, out);
    }
}

// Every child's parent link names its parent; returns the nodes and adds up
// their registered sizes.
int32_t CheckLinks(const EnemyBehavior* node, uint32_t& bytes) {
    int32_t n = 0;
    for (const EnemyBehavior* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        // EXPECT and not ASSERT, so one wrong link does not stop the walk and the count and byte
        // sum still cover the whole tree.
        EXPECT_EQ(child->Parent(), node) << EnemyBehaviorName(child);
        // The size comes from the registry by the node's type id, independent of the arena's own
        // bookkeeping, which is what makes the later comparison with arenaSize mean something.
        bytes += FindBehaviorTypeById(child->GetTypeId())->arenaSize;
        // One for the child plus everything below it. The node passed in is not counted, so a tree
        // of 47 nodes gives 46.
        n += 1 + CheckLinks(child, bytes);
    }
    return n;
}

// Priorities belong to the node and not to its class: Patrol stands at 50/50 under ForcedPatrol
// and at 30/30 under NonCombat, while its three children keep the same values in both places.
const char kGroundTree[] =
    "Spawn 100/100\n"
    "React 95/95\n"
    "  Death 95/95\n"
    "  Stunned 85/90\n"
    "  ReactGrenadeAttach 84/90\n"
    "  Nap 70/70\n"
    "    Nap_Nap 2/4\n"
    "    Nap_Wake 1/3\n"
    "Survival 80/80\n"
    "  PanicDive 80/80\n"
    "  Flee 10/10\n"
    "ReactToPlayerDeath 70/70\n"
    "  ReactToPlayerDeath_Turn 10/12\n"
    "  ReactToPlayerDeath_React 6/8\n"
    "ForcedPatrol 60/60\n"
    "  Patrol 50/50\n"
    "    PatrolAttack 20/20\n"
    "    PatrolAnim 10/10\n"
    "    PatrolMove 5/5\n"
    "Combat 50/50\n"
    "  CloseCombat 50/50\n"
    "    MeleeZombie 50/60\n"
    "    Melee 40/60\n"
    "    Close 30/30\n"
    "    Idle 20/20\n"
    "  MoveToGuardZone 30/30\n"
    "  RangedCombat 20/20\n"
    "    Reload 80/80\n"
    "    Attack 50/50\n"
    "    Close 40/40\n"
    "    Idle 10/10\n"
    "  MeleeZombie 18/60\n"
    "  Close 15/15\n"
    "  Idle 10/10\n"
    "Investigate 30/30\n"
    "  InvestigateStart 1/1\n"
    "  InvestigateMove 1/1\n"
    "  InvestigateEnd 1/1\n"
    "NonCombat 1/1\n"
    "  Patrol 30/30\n"
    "    PatrolAttack 20/20\n"
    "    PatrolAnim 10/10\n"
    "    PatrolMove 5/5\n"
    "  MoveToGuardZone 20/20\n"
    "  Idle 1/1\n"
    "Puppet 1/1\n";

// Without EmergencyMelee and MoveToIdlePosition, which no class serves.
const char kCreatureTree[] =
    "Spawn 100/100\n"
    "React 95/95\n"
    "  Death 95/95\n"
    "  Stunned 85/90\n"
    "  ReactGrenadeAttach 84/90\n"
    "  Nap 70/70\n"
    "    Nap_Nap 2/4\n"
    "    Nap_Wake 1/3\n"
    "Survival 80/80\n"
    "  PanicDive 80/80\n"
    "  Flee 10/10\n"
    "ForcedPatrol 60/60\n"
    "  Patrol 50/50\n"
    "    PatrolAttack 20/20\n"
    "    PatrolAnim 10/10\n"
    "    PatrolMove 5/5\n"
    "Combat 20/20\n"
    "  CloseCombat 51/54\n"
    "    Close 51/54\n"
    "    Melee 40/40\n"
    "    Circle 20/20\n"
    "  Search 25/25\n"
    "    SearchStart 1/1\n"
    "    SearchToLastKnownPos 1/1\n"
    "    SearchIdle 1/1\n"
    "    SearchToPossiblePos 1/1\n"
    "Investigate 10/10\n"
    "  InvestigateStart 1/1\n"
    "  InvestigateMove 1/1\n"
    "  InvestigateEnd 1/1\n"
    "NonCombat 1/1\n"
    "  IdleParent 1/3\n"
    "    Idle 1/3\n"
    "    Circle 2/4\n"
    "  Patrol 15/15\n"
    "    PatrolAttack 20/20\n"
    "    PatrolAnim 10/10\n"
    "    PatrolMove 5/5\n"
    "Puppet 1/1\n";

// Keeps the list's order and its duplicates, since delivery order matters. Two nodes of one class
// give the same name and can be told apart only by their position.
std::vector<std::string> MessageListNames(const EnemyBehaviorTreeContext& context) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < context.messageList.Count(); ++i) names.emplace_back(EnemyBehaviorName(context.messageList[i]));
    return names;
}

class EnemyBehaviorTrees : public ::testing::Test {
protected:
    // The comma operator sets up the instance pool before the object's data is made, and member
    // order puts both ahead of enemy, which is built from object. Keep these declarations in this
    // order.
    EnemyTestObject object{(INSTANCE_InitPool(), datagen::DemoEnemyData())};
    EnemyTestInstance enemy{object};
    EnemyBehaviorTreeContext& Context() { return enemy.block->behaviorContext; }
    EnemyLineCapture capture;
};

TEST_F(EnemyBehaviorTrees, TheGroundTreeIsBuiltAsDefinedInOneArena) {
    EnemyBehaviorTreeContext& context = Context();
    EXPECT_EQ(context.root, nullptr) << "a new block holds no tree";
    ASSERT_TRUE(BuildBehaviorTree(context, enemy.instance, EnemyBehaviorTree_GroundEnemy::Get()));
    // The root is the arena's first node, at offset zero. The casts to void* let pointers of two
    // types be compared.
    ASSERT_EQ(static_cast<void*>(context.root), static_cast<void*>(context.arena));
    EXPECT_EQ(context.root->Parent(), nullptr);
    EXPECT_EQ(context.root->GetPriority(enemy.instance), -1);
    EXPECT_EQ(context.root->GetActivePriority(enemy.instance), -1);
    std::string shape;
    Describe(context.root, 0, shape);
    EXPECT_EQ(shape, kGroundTree);
    // Starts from the root's own size because CheckLinks adds only the nodes below it.
    uint32_t bytes = BehaviorArenaSize<EnemyBehavior_Root>();
    EXPECT_EQ(CheckLinks(context.root, bytes), 46);
    EXPECT_EQ(context.nodeCount, 47);
    EXPECT_EQ(context.arenaSize, bytes) << "exactly the nodes' sizes";
    // Depth-first order. Patrol is listed twice because the tree holds two Patrol nodes, the first
    // under ForcedPatrol and the second under NonCombat.
    EXPECT_EQ(MessageListNames(context),
              (std::vector<std::string>{"Spawn", "ReactGrenadeAttach", "Nap_Nap", "Nap_Wake", "ReactToPlayerDeath",
                                        "Patrol", "CloseCombat", "Investigate", "Patrol", "Puppet"}));
    // Placed classes take their ids; a class no built tree holds keeps -1.
    EXPECT_EQ(EnemyBehavior_Combat::s_typeId, 11);
    // Type ids are static and outlive a single context, so this holds only as long as nothing in
    // the same program has placed the class.
    EXPECT_EQ(EnemyBehavior_AtCover::s_typeId, -1);
    // The definition is shared through Get(), so a finished build must not leave its builder
    // behind in it.
    EXPECT_EQ(EnemyBehaviorTree_GroundEnemy::Get().builder, nullptr);
    EXPECT_FALSE(BuildBehaviorTree(context, enemy.instance, EnemyBehaviorTree_GroundEnemy::Get()))
        << "a context keeps the tree it holds";
    EXPECT_TRUE(capture.Lines().empty());

    // The message list points at nodes inside the arena, so it has to be emptied together with the
    // arena and the root.
    DestroyBehaviorTree(context);
    EXPECT_EQ(context.arena, nullptr);
    EXPECT_EQ(context.root, nullptr);
    EXPECT_EQ(context.messageList.Count(), 0);
}

TEST_F(EnemyBehaviorTrees, TheCreatureTreeLeavesOutTheEntriesNoClassServesAndSaysSoOnce) {
    EnemyBehaviorTree_CreatureVolumetric tree;   // a definition of its own: nothing reported yet
    // The second round builds from the same definition again. It meets the same two unserved
    // entries but adds no line, and it shows that a destroyed context can take a new tree.
    for (int32_t round = 0; round < 2; ++round) {
        EnemyBehaviorTreeContext& context = Context();
        ASSERT_TRUE(BuildBehaviorTree(context, enemy.instance, tree));
        std::string shape;
        Describe(context.root, 0, shape);
        // Siblings keep the definition's order even against their priorities: IdleParent with 1
        // stands before Patrol with 15.
        EXPECT_EQ(shape, kCreatureTree);
        uint32_t bytes = BehaviorArenaSize<EnemyBehavior_Root>();
        EXPECT_EQ(CheckLinks(context.root, bytes), 39);
        EXPECT_EQ(context.arenaSize, bytes) << "the sizing pass left them out too";
        DestroyBehaviorTree(context);
    }
    const std::vector<std::string>& lines = capture.Lines();
    // ASSERT, because the next lines index into the vector. Two rounds with two unserved entries
    // each would give four lines if reports were repeated.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"EmergencyMelee\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"MoveToIdlePosition\""), std::string::npos) << lines[1];
}

// A node that writes what is done to it into a log.
class LogNode final : public EnemyBehavior {
public:
    // Keeps the name pointer and a reference to the caller's log without copying, so both must
    // outlive the node. The default id -1 is the one an unplaced class has.
    LogNode(const char* nodeName, std::vector<std::string>& sink, int32_t id = -1) : name(nodeName), log(sink), typeId(id) {}
    // The id comes from the object and not from a class static, so several nodes of this one class
    // can pose as different behaviours in type queries.
    int32_t GetTypeId() const override { return typeId; }
    void Init(Instance*) override { log.push_back(std::string("init ") + name); }
    // The line is logged before the answer is given, so a node that handles the message still
    // shows up. The handles flag decides whether the delivery goes on below it.
    bool HandleMessage(Instance*, Instance*, int32_t id, uintptr_t) override {
        log.push_back(std::string(name) + " hears " + std::to_string(id));
        return handles;
    }
    void Relocate(const qel::Vector3& offset) override {
        // The x offset is cut to a whole number to keep the text short: 5.0 is logged as "5".
        // Fractions would be lost.
        log.push_back(std::string("relocate ") + name + " " + std::to_string(static_cast<int>(offset.x)));
    }
    const char* name;
    std::vector<std::string>& log;
    int32_t typeId;
    bool handles = false;
};

// root - combat - ranged - attack, and combat - idle, linked as a build leaves
// them before the init walk.
class EnemyBehaviorChain : public EnemyBehaviorTrees {
protected:
    void SetUp() override {
        Append(&root, &combat);
        Append(&combat, &ranged);
        Append(&ranged, &attack);
        Append(&combat, &idle);
    }
    void TearDown() override {
        // The nodes are members of this test and are destroyed before the base class's enemy,
        // whose context would otherwise still point at them.
        Context().root = nullptr;
        Context().activeLeaf = nullptr;
        Context().messageList.Clear();
    }
    static void Append(EnemyBehavior* parent, EnemyBehavior* child) {
        // Until the init walk, lastChildOrParent holds the parent's last child, so appending needs
        // no search: adding idle to combat finds ranged there, sets ranged.nextSibling and stores
        // idle. The walk then turns the field into the parent link, so Append must not be used
        // after it.
        if (parent->firstChild == nullptr) parent->firstChild = child;
        else parent->lastChildOrParent->nextSibling = child;
        parent->lastChildOrParent = child;
    }
    void Linked() {
        InitBehaviorNodes(&root, enemy.instance, 16);
        // The root's field still names combat from the Append. Cleared, it reads as no parent,
        // which is how a climb from a leaf recognises the root.
        root.lastChildOrParent = nullptr;
        Context().root = &root;
        // The root and the four log nodes.
        Context().nodeCount = 5;
        // Drops the "init" lines, so a test sees only what its own calls log.
        log.clear();
    }
    std::vector<std::string> log;
    EnemyBehavior_Root root;
    LogNode combat{"Combat", log, 11}, ranged{"RangedCombat", log, 45}, attack{"Attack", log, 7}, idle{"Idle", log, 18};
};

TEST_F(EnemyBehaviorChain, TheInitWalkLinksEachChildToItsParentBeforeItsOwnChildren) {
    // The count leaves out the root passed in. Attack comes before Idle in the log because the
    // walk finishes ranged's subtree before moving on to ranged's sibling.
    EXPECT_EQ(InitBehaviorNodes(&root, enemy.instance, 16), 4);
    EXPECT_EQ(log, (std::vector<std::string>{"init Combat", "init RangedCombat", "init Attack", "init Idle"}));
    EXPECT_EQ(combat.Parent(), &root);
    EXPECT_EQ(ranged.Parent(), &combat);
    EXPECT_EQ(attack.Parent(), &ranged);
    EXPECT_EQ(idle.Parent(), &combat);
}

TEST_F(EnemyBehaviorChain, TheActiveChainHearsAMessageFromTheTopDown) {
    Linked();
    EnemyBehaviorTreeContext& context = Context();
    EXPECT_FALSE(context.SendMessageToActiveChain(enemy.instance, nullptr, 200, 0));
    EXPECT_TRUE(log.empty()) << "an empty chain calls nothing";
    // Setting the leaf is enough: the rest of the chain is found through the parent links, then
    // served from the top, although the links lead upwards.
    context.activeLeaf = &attack;
    EXPECT_FALSE(context.SendMessageToActiveChain(enemy.instance, nullptr, 200, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Combat hears 200", "RangedCombat hears 200", "Attack hears 200"}));
    log.clear();
    // With ranged handling the message, delivery stops there: attack hears nothing and the call
    // returns true.
    ranged.handles = true;
    EXPECT_TRUE(context.SendMessageToActiveChain(enemy.instance, nullptr, 202, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Combat hears 202", "RangedCombat hears 202"}));
    // A chain cut off from the root hears nothing.
    log.clear();
    // The climb from attack now ends at ranged instead of the root. Neither of them is called,
    // even though ranged would still handle the message.
    ranged.lastChildOrParent = nullptr;
    EXPECT_FALSE(context.SendMessageToActiveChain(enemy.instance, nullptr, 205, 0));
    EXPECT_TRUE(log.empty());
    ranged.lastChildOrParent = &combat;

    // The active query starts at activeLeaf, here attack, and finds 45 one step up at ranged.
    // IsTypeInChain starts at the node it is given, so it needs no active chain.
    EXPECT_TRUE(context.IsBehaviorActive(45));
    EXPECT_TRUE(context.IsTypeInChain(&attack, 11));
    EXPECT_FALSE(context.IsBehaviorActive(18));
    // From idle the climb passes combat and the root. Attack sits in a sibling's subtree, so its
    // id 7 is not found.
    EXPECT_FALSE(context.IsTypeInChain(&idle, 7));
    EXPECT_FALSE(context.IsTypeInChain(nullptr, 11));
}

TEST_F(EnemyBehaviorChain, MessageListMembersHearBroadcastsActiveOrNot) {
    Linked();
    EnemyBehaviorTreeContext& context = Context();
    // Listed against the tree's order, in which attack comes before idle, so the log shows that a
    // broadcast follows the list. Combat and ranged are not listed and hear nothing.
    context.messageList.Append(&idle);
    context.messageList.Append(&attack);
    context.BroadcastToBehaviors(enemy.instance, nullptr, 21, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"Idle hears 21", "Attack hears 21"})) << "no chain is active";
    log.clear();
    // The last argument narrows the delivery to one type id: 7 is attack, so idle with 18 is
    // passed over although it is listed.
    context.SendMessageToBehaviors(enemy.instance, nullptr, 189, 0, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"Attack hears 189"}));

    // A world shift reaches every node but the root, parents first.
    log.clear();
    // No leaf is active and only two nodes are listed, so reaching all four takes a walk of the
    // tree itself.
    context.RelocateBehaviors(qel::Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(log, (std::vector<std::string>{"relocate Combat 5", "relocate RangedCombat 5", "relocate Attack 5",
                                             "relocate Idle 5"}));
}

}  // namespace
