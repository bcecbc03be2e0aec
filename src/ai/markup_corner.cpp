#include "ai/markup_corner.h"

#include <cmath>

#include "instance/markup_item.h"

int32_t MarkupCorner_Classify(Agent*, const qel::Matrix4&, const MarkupItem* item, float parameter) {
    if (item == nullptr || !std::isfinite(parameter) || parameter < 0.0f) return 0;
    if (parameter > static_cast<float>(item->segmentCount)) return 0;
    int32_t segment = static_cast<int32_t>(parameter);
    if (segment >= item->segmentCount && segment > 0) segment = item->segmentCount - 1;
    qel::Vector3 a, b;
    return MarkupItem::GetSegment(item, segment, a, b) ? 1 : 0;
}
