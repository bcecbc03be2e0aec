// Markup records and polylines in the engine arena (their polyline slot is a
// 32-bit arena reference), freed with the fixture.
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/memory/allocator.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"

class MarkupRecords {
public:
    ~MarkupRecords() {
        for (void* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
    }
    // `count` zeroed records in one array.
    MarkupRecord* Array(int32_t count) {
        auto* records = static_cast<MarkupRecord*>(Alloc(sizeof(MarkupRecord) * static_cast<size_t>(count)));
        for (int32_t i = 0; i < count; ++i) records[i] = MarkupRecord{};
        return records;
    }
    // Gives the record a polyline of these points.
    void SetPoints(MarkupRecord* record, std::initializer_list<qel::Vector3> points) {
        SetPoints(record, std::vector<qel::Vector3>(points));
    }
    void SetPoints(MarkupRecord* record, const std::vector<qel::Vector3>& points) {
        auto* block = static_cast<uint8_t*>(Alloc(sizeof(MarkupPolyline) + points.size() * kMarkupPolylinePointSize));
        auto* polyline = reinterpret_cast<MarkupPolyline*>(block);
        *polyline = MarkupPolyline{};
        polyline->count = static_cast<int32_t>(points.size());
        size_t k = 0;
        for (const qel::Vector3& p : points) {
            const float v[4] = {p.x, p.y, p.z, 0.0f};
            std::memcpy(block + sizeof(MarkupPolyline) + k++ * kMarkupPolylinePointSize, v, sizeof v);
        }
        record->polyline = polyline;
    }
    MarkupRecord* One(int8_t type, std::initializer_list<qel::Vector3> points, uint32_t flags = 0) {
        MarkupRecord* record = Array(1);
        record->type = type;
        record->flags = flags;
        if (points.size() > 0) SetPoints(record, points);
        return record;
    }

private:
    void* Alloc(size_t bytes) {
        void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        m_blocks.push_back(block);
        return block;
    }
    std::vector<void*> m_blocks;
};

// Markup items with their own polylines in one manager of their own.
struct MarkupTestItems {
    MarkupRecords records;
    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    MarkupItem* Add(std::initializer_list<qel::Vector3> points, uint32_t flags) {
        MarkupRecord* record = records.One(1, points, flags | kMarkupFlagPolyline);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return manager->FirstUsed();
    }
    // A second item on the record of `item`.
    MarkupItem* AddSame(MarkupItem* item) {
        manager->AddMarkupRecords(item->shape, 1, 0xFFFFFFFFu, nullptr);
        return manager->FirstUsed();
    }
};
