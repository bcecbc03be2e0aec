// The camera base: a fresh camera, translation, looking along a direction and
// the rotation vector, with the inputs that name no frame.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "camera/debug_cameras.h"
#include "camera/cinematic_camera.h"

namespace {

using qel::Matrix4;
using qel::Vector3;

// Checks the camera base through FreeCamera and CinematicCamera, comparing matrices element by
// element. The matrices keep their axes in rows 0 to 2 and the position in row 3. State flows both
// ways: SetRotation, Translate and LookAlong shape the matrices, while UpdateRotationFromMatrix
// reads angles back out of one. Input that gives no valid frame must leave the earlier state as it
// was, so those tests set a known state first and compare after the refusal. A tolerance of zero
// asks for exact equality.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

TEST(BaseCamera, AFreshCameraIsTheIdentityAtTheOriginWithAQuarterTurnFieldOfView) {
    FreeCamera camera;
    ExpectMatrixNear(camera.GetCameraTransform(), qel::kMatrix4Identity, 0.0f);
    ExpectMatrixNear(camera.GetViewMatrix(), qel::kMatrix4Identity, 0.0f);
    EXPECT_EQ(camera.Position().x, 0.0f);
    EXPECT_EQ(camera.Position().z, 0.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 1.5707964f);
    // A new camera already has a nonzero handle that resolves back to the same object.
    EXPECT_NE(camera.Handle(), 0u);
    EXPECT_EQ(CAMERA_FromHandle(camera.Handle()), &camera);
}

TEST(BaseCamera, TranslateMovesThePositionAndTheViewMatrixFollows) {
    FreeCamera camera;
    camera.Translate(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(camera.Position().x, 1.0f);
    EXPECT_EQ(camera.Position().y, 2.0f);
    EXPECT_EQ(camera.Position().z, 3.0f);
    const Matrix4& view = camera.GetViewMatrix();
    EXPECT_FLOAT_EQ(view.m[3][0], -1.0f);
    EXPECT_FLOAT_EQ(view.m[3][1], -2.0f);
    EXPECT_FLOAT_EQ(view.m[3][2], -3.0f);
    // A turned camera: the view's position row is the negated position
    // through the transposed rotation.
    CinematicCamera turned;
    // The quarter turn makes the order matter: negating the position without rotating it would not
    // bring the camera's own position to the view origin.
    turned.SetRotation(Vector3(0.0f, 0.0f, 1.5707964f));
    turned.Translate(Vector3(1.0f, 2.0f, 3.0f));
    Vector3 back;
    qel::Matrix4TransformPoint(back, turned.GetViewMatrix(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(back.x, 0.0f, 1e-5f);
    EXPECT_NEAR(back.y, 0.0f, 1e-5f);
    EXPECT_NEAR(back.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(turned.GetEyePoint().y, 2.0f) << "the cinematic camera's eye moves along";
}

TEST(BaseCamera, LookAlongBuildsRightDownForwardAndRefusesADirectionWithoutAFrame) {
    FreeCamera camera;
    // Forward is +y and up is +z, so right = forward x up = (1,0,0) and down = forward x right =
    // (0,0,-1).
    ASSERT_TRUE(camera.LookAlong(Vector3(5.0f, 6.0f, 7.0f), Vector3(0.0f, 1.0f, 0.0f)));
    const Matrix4& m = camera.GetCameraTransform();
    const float expected[4][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {5, 6, 7}};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6f) << r << "," << c;
    // m is bound by reference, so the comparison after each refusal needs its own copy.
    const Matrix4 before = m;
    const struct {
        const char* what;
        Vector3 forward;
    } refused[] = {
        {"zero", Vector3(0.0f, 0.0f, 0.0f)},
        {"straight up", Vector3(0.0f, 0.0f, 1.0f)},
        {"straight down", Vector3(0.0f, 0.0f, -3.0f)},
        {"not a number", Vector3(std::nanf(""), 1.0f, 0.0f)},
    };
    // Each refused call passes (1,1,1) instead of (5,6,7), so the exact comparison also catches a
    // position written before the direction was rejected.
    for (const auto& c : refused) {
        EXPECT_FALSE(camera.LookAlong(Vector3(1.0f, 1.0f, 1.0f), c.forward)) << c.what;
        ExpectMatrixNear(camera.GetCameraTransform(), before, 0.0f);
    }
}

TEST(BaseCamera, TheRotationComesFromTheMatrixInTheUprightFrameAndABrokenMatrixKeepsTheOldOne) {
    const Vector3 angles(0.3f, -0.2f, 1.1f);
    const Matrix4 m = CAMERA_MatrixFromRotation(angles, Vector3(4.0f, 5.0f, 6.0f));
    qel::Vector4 back;
    ASSERT_TRUE(CAMERA_RotationFromMatrix(m, back));
    EXPECT_NEAR(back.x, angles.x, 1e-3f);
    EXPECT_NEAR(back.y, angles.y, 1e-3f);
    EXPECT_NEAR(back.z, angles.z, 1e-3f);
    // The identity camera looks along +z with +y down: a quarter turn up about x.
    ASSERT_TRUE(CAMERA_RotationFromMatrix(qel::kMatrix4Identity, back));
    EXPECT_NEAR(back.x, 1.5707964f, 1e-3f);

    CinematicCamera camera;
    camera.SetRotation(angles);
    Matrix4 broken = m;
    broken.m[0][0] *= 2.0f;   // not orthonormal
    // The nines mark the output, so a write to x on the failing path would show.
    qel::Vector4 kept(9.0f, 9.0f, 9.0f, 0.0f);
    EXPECT_FALSE(CAMERA_RotationFromMatrix(broken, kept));
    EXPECT_EQ(kept.x, 9.0f);
    camera.SetCameraMatrix(broken);
    camera.UpdateRotationFromMatrix();
    EXPECT_FLOAT_EQ(camera.GetRotation().z, angles.z) << "the previous rotation stays";
    Matrix4 nan = m;
    // Ordered comparisons with NaN are false, so a check that only looks for too large an error
    // would let this matrix through.
    nan.m[1][1] = std::nanf("");
    camera.SetCameraMatrix(nan);
    camera.UpdateRotationFromMatrix();
    EXPECT_FALSE(std::isnan(camera.GetRotation().x));
}

}  // namespace
