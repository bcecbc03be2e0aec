#include "ai/enemy_data_block.h"

#include "data/objects/object_definition.h"
#include "instance/instance.h"
#include "instance/instance_pool.h"
#include "instance/markup_item.h"

EnemyDataBlock::EnemyDataBlock(Instance* instance) : senses(instance), targeting(instance) {
    owner.Set(instance);
}

bool EnemyDataBlock::AcceptsMarkup(const MarkupItem* item) {
    return item != nullptr && (item->flags & 0x0E000000u) != 0;
}

EnemyDataBlock* ENEMY_GetData(const Instance* instance) {
    if (instance == nullptr || instance->extra == nullptr) return nullptr;
    if ((INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) == 0) return nullptr;
    return static_cast<EnemyDataBlock*>(INSTANCE_GetFamilyData(instance));
}

float ENEMY_GetLastUpdateInterval(const Instance*) { return 0.0f; }
