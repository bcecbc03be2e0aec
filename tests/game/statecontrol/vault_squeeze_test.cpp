// The vault's probes, choice and classify rays, and the squeeze's side
// probe, in a small world of an optional wall ahead (across y, up to a
// height) and optional walls to either side (across x).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_vault_squeeze.h"
#include "physics/multibody_system.h"

namespace {

using qel::Vector3;

// The wall ahead stands at y = -g_aheadAt (the player faces -y at yaw 0)
// from the floor up to g_aheadTop; the side walls at x = +g_rightAt and
// x = -g_leftAt (0: none). Each ray's start is kept.
float g_aheadAt = 0.0f, g_aheadTop = 0.0f, g_rightAt = 0.0f, g_leftAt = 0.0f, g_frontAt = 0.0f;
std::vector<Vector3> g_starts;

bool CrossWall(float a, float b, float at, CollisionRayRecord& r) {
    if ((a - at) * (b - at) > 0.0f || a == b) return false;
    const float t = (at - a) / (b - a);
    r.end = Vector3(r.start.x + (r.end.x - r.start.x) * t, r.start.y + (r.end.y - r.start.y) * t,
                    r.start.z + (r.end.z - r.start.z) * t);
    return true;
}
bool VaultWorldRays(uint32_t, CollisionRayRecord& r, Instance*) {
    g_starts.push_back(r.start);
    if (g_aheadAt > 0.0f && r.start.z < g_aheadTop && CrossWall(r.start.y, r.end.y, -g_aheadAt, r)) return true;
    if (g_rightAt > 0.0f && CrossWall(r.start.x, r.end.x, g_rightAt, r)) return true;
    if (g_leftAt > 0.0f && CrossWall(r.start.x, r.end.x, -g_leftAt, r)) return true;
    if (g_frontAt > 0.0f && CrossWall(r.start.y, r.end.y, g_frontAt, r)) return true;
    return false;
}

class VaultSqueeze : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
        m_owner.position = Vector3(0, 0, 100);
        m_owner.rotation = Vector3(0, 0, 0);
        g_aheadAt = g_aheadTop = g_rightAt = g_leftAt = g_frontAt = 0.0f;
        g_starts.clear();
        SetCollisionRayQueryStub(&VaultWorldRays);
        m_tuning = static_cast<PlayerSlotActivityTuning*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSlotActivityTuning), qel::kMemTagMisc));
        *m_tuning = PlayerSlotActivityTuning{};
    }
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        ObjectData()->slotActivityTuning = nullptr;
        qel::GetDefaultAllocator()->Free(m_tuning);
        m_owner.boneMatrices = nullptr;
        m_owner.boneCountOverride = 0;
        Processor()->flags &= ~kAnimProcessorUseMarkerB;
        SCAgentFixture::TearDown();
    }
    void UseTuning() { ObjectData()->slotActivityTuning = m_tuning; }
    PlayerSlotActivityTuning* m_tuning = nullptr;
};

TEST_F(VaultSqueeze, TheFirstAgentsTableHoldsTheVaultAndTheSqueezeOnce) {
    const SCActivityRow rows[] = {
        {77, &PSCAF_A_Vault_Choose, nullptr, nullptr, nullptr, nullptr, nullptr},
        {84, &Squeeze_SideProbe, nullptr, nullptr, &Squeeze_SideProbe, nullptr, nullptr},
    };
    ExpectActivityRows(0, rows);
}

// The probe runs along the facing axis from the instance moved by the
// offsets; its hit says which side of that axis it lies on.
TEST_F(VaultSqueeze, TheVaultProbeRunsAlongTheFacingAxisAndTellsTheSideOfItsHit) {
    struct Case {
        const char* what;
        Vector3 offsets;
        float distance;
        bool hit;
        Vector3 at;
        float side;
    } cases[] = {
        {"straight ahead", Vector3(0, 0, 10), 100.0f, true, Vector3(0, -50, 110), 1.0f},
        {"offset to the left", Vector3(-20, 0, 10), 100.0f, true, Vector3(-20, -50, 110), -1.0f},
        {"offset to the right", Vector3(20, 0, 10), 100.0f, true, Vector3(20, -50, 110), 1.0f},
        {"short of the wall", Vector3(-20, 0, 10), 40.0f, false, Vector3(), 1.0f},
        {"over the wall", Vector3(-20, 0, 40), 100.0f, false, Vector3(), 1.0f},
        {"no distance", Vector3(-20, 0, 10), 0.0f, false, Vector3(), 1.0f},
        {"a distance not finite", Vector3(-20, 0, 10), INFINITY, false, Vector3(), 1.0f},
    };
    g_aheadAt = 50.0f;
    g_aheadTop = 130.0f;
    for (const Case& c : cases) {
        agent->motion.vault.side = 1.0f;
        Vector3 hit;
        EXPECT_EQ(Vault_Probe(hit, c.offsets, c.distance, agent), c.hit) << c.what;
        EXPECT_EQ(agent->motion.vault.side, c.side) << c.what;
        if (!c.hit) continue;
        EXPECT_NEAR(hit.x, c.at.x, 1e-3f) << c.what;
        EXPECT_NEAR(hit.y, c.at.y, 1e-3f) << c.what;
        EXPECT_NEAR(hit.z, c.at.z, 1e-3f) << c.what;
    }
    // Turned a quarter to the left the player faces +x.
    m_owner.rotation.z = static_cast<float>(qel::kPi) / 2.0f;
    g_rightAt = 30.0f;
    Vector3 hit;
    ASSERT_TRUE(Vault_Probe(hit, Vector3(0, 5, 0), 100.0f, agent));
    EXPECT_NEAR(hit.x, 30.0f, 1e-3f);
    EXPECT_NEAR(hit.y, 5.0f, 1e-3f);
}

// The way is blocked when a probe at either vault height hits; otherwise,
// with no landing target found, the player vaults over. The classify rays
// then pick the clean vault when both are clear, else the hand vault by the
// mirror bit.
TEST_F(VaultSqueeze, TheVaultChoosesByItsProbesAndClassifiesByItsRaysAndTheMirrorBit) {
    struct Case {
        const char* what;
        bool record;
        float wallTop;   // above the instance's feet at z = 100
        bool mirrored;
        int32_t choice;
        int32_t mode;
    } cases[] = {
        {"no tuning: nothing probed", false, 200.0f, false, kVaultOver, kVaultModeClear},
        {"a low wall under both heights", true, 50.0f, false, kVaultOver, kVaultModeHand},
        {"mirrored", true, 50.0f, true, kVaultOver, kVaultModeHandMirrored},
        {"the lower height blocked", true, 70.0f, false, kVaultBlocked, kVaultModeHand},
        {"nothing there", true, 0.0f, false, kVaultOver, kVaultModeClear},
    };
    m_tuning->vaultProbeHeights[0] = 60.0f;
    m_tuning->vaultProbeHeights[1] = 90.0f;
    m_tuning->vaultProbeDistance = 80.0f;
    m_tuning->vaultClassifyHeights[0] = 20.0f;
    m_tuning->vaultClassifyHeights[1] = 95.0f;
    g_aheadAt = 40.0f;
    for (const Case& c : cases) {
        ObjectData()->slotActivityTuning = c.record ? m_tuning : nullptr;
        g_aheadTop = 100.0f + c.wallTop;
        if (c.mirrored)
            Processor()->flags |= kAnimProcessorUseMarkerB;
        else
            Processor()->flags &= ~kAnimProcessorUseMarkerB;
        agent->motion.vault.choice = 7;
        g_starts.clear();
        PSCAF_A_Vault_Choose(agent);
        const VaultRecord& v = agent->motion.vault;
        EXPECT_EQ(v.choice, c.choice) << c.what;
        EXPECT_EQ(v.mode, c.mode) << c.what;
        EXPECT_NEAR(v.origin.z, 100.0f, 1e-5f) << c.what;
        if (!c.record) {
            EXPECT_TRUE(g_starts.empty()) << c.what;
            continue;
        }
        // Two probes at the vault heights, then two classify rays.
        ASSERT_EQ(g_starts.size(), 4u) << c.what;
        EXPECT_FLOAT_EQ(g_starts[0].z, 160.0f) << c.what;
        EXPECT_FLOAT_EQ(g_starts[1].z, 190.0f) << c.what;
        EXPECT_FLOAT_EQ(g_starts[2].z, 120.0f) << c.what;
        EXPECT_FLOAT_EQ(g_starts[3].z, 195.0f) << c.what;
    }
    EXPECT_EQ(VaultRecord{}.choice, kVaultNotChosen) << "no choice before the vault chooses";
}

// Two rays lowered by the depth, one to each side of the bone's axis over
// the half width: the deeper penetration, as a share of the half width, is
// the body processor's first blend parameter.
TEST_F(VaultSqueeze, TheSqueezeBlendsByTheDeeperOfItsTwoSidePenetrations) {
    struct Case {
        const char* what;
        bool record;
        float width;
        float right, left;   // the side walls' distances (0: none)
        float blend;         // the blend after the probe (0.5 untouched)
        size_t rays;
    } cases[] = {
        {"no tuning", false, 40.0f, 10.0f, 0.0f, 0.5f, 0},
        {"no width", true, 0.0f, 10.0f, 0.0f, 0.5f, 0},
        {"a width not finite", true, NAN, 10.0f, 0.0f, 0.5f, 0},
        {"nothing either side", true, 40.0f, 0.0f, 0.0f, 0.0f, 2},
        {"a wall beyond the reach", true, 40.0f, 60.0f, 0.0f, 0.0f, 2},
        {"the right wall", true, 40.0f, 30.0f, 0.0f, 0.25f, 2},
        {"the left wall", true, 40.0f, 0.0f, 10.0f, 0.75f, 2},
        {"both: the deeper one", true, 40.0f, 30.0f, 10.0f, 0.75f, 2},
        {"touching", true, 40.0f, 0.0f, 0.001f, 1.0f, 2},
    };
    m_tuning->squeezeDepth = 25.0f;
    m_tuning->squeezeBone = 3;   // past the instance's bones: its own side axis
    m_owner.position = Vector3(0, 0, 100);
    for (const Case& c : cases) {
        ObjectData()->slotActivityTuning = c.record ? m_tuning : nullptr;
        m_tuning->squeezeWidth = c.width;
        g_rightAt = c.right;
        g_leftAt = c.left;
        Processor()->blendParams[0] = 0.5f;
        g_starts.clear();
        Squeeze_SideProbe(agent);
        EXPECT_NEAR(Processor()->blendParams[0], c.blend, 1e-4f) << c.what;
        ASSERT_EQ(g_starts.size(), c.rays) << c.what;
        for (const Vector3& s : g_starts) EXPECT_FLOAT_EQ(s.z, 75.0f) << c.what << ": lowered by the depth";
    }
}

TEST_F(VaultSqueeze, TheSqueezeFollowsItsBonesSideAxis) {
    qel::Matrix4 bones[2];
    qel::Matrix4SetIdentity(bones[0]);
    qel::Matrix4SetIdentity(bones[1]);
    // Bone 1's first row points along +y.
    bones[1].m[0][0] = 0.0f;
    bones[1].m[0][1] = 1.0f;
    bones[1].m[1][0] = -1.0f;
    bones[1].m[1][1] = 0.0f;
    m_owner.boneMatrices = bones;
    m_owner.boneCountOverride = 2;
    UseTuning();
    m_tuning->squeezeWidth = 50.0f;
    m_tuning->squeezeBone = 1;
    g_frontAt = 20.0f;   // a wall across +y
    g_rightAt = 5.0f;    // one across +x, which this axis never meets
    Squeeze_SideProbe(agent);
    EXPECT_NEAR(Processor()->blendParams[0], 0.6f, 1e-4f);
}

}  // namespace
