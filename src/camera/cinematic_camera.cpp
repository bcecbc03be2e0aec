#include "camera/cinematic_camera.h"

void CinematicCamera::Translate(const qel::Vector3& delta) {
    BaseCamera::Translate(delta);
    m_eyePoint.x += delta.x;
    m_eyePoint.y += delta.y;
    m_eyePoint.z += delta.z;
}
