// Writes environment records: the 12,736-byte record and the data-table item
// (section type 7, sub-type 40) that carries it.
#pragma once
#include <cstdint>

#include "datagen/res_writer.h"
#include "render/layer/demo_render_items.h"
#include "render/backend/formats/environment_format.h"

namespace datagen {

// A record with every block disabled and every value 0.
qel::EnvironmentRecord EmptyEnvironmentRecord();
// The neutral transform: the identity ramp on the diagonal, zeros elsewhere.
void NeutralTransform(qel::ColorTransformTables& tables);
// The record's bytes, little-endian, field by field.
Bytes BuildEnvironmentRecord(const qel::EnvironmentRecord& record);
// The data-table item of an environment record.
ResSectionSpec BuildEnvironmentItemSection(uint32_t id, const qel::EnvironmentRecord& record);

// The demo's environment item: the first colour block enabled with a first
// transform that swaps red and blue, opacity 0; every other block disabled.
constexpr uint32_t kDemoEnvironmentItemId = demo_render::kEnvironmentItem;
qel::EnvironmentRecord DemoEnvironmentRecord();

}  // namespace datagen
