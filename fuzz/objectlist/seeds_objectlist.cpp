// Seeds of the object-list target: the demo's lists in both formats, and
// small ones with gaps in the ids and dependency lists.
#include <map>
#include <string>

#include "datagen/object_list_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Tagged(uint8_t tag, const fuzzseeds::Bytes& file) {
    fuzzseeds::Bytes out{tag};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

fuzzseeds::Bytes Text(const std::string& text) { return Tagged(0, fuzzseeds::Bytes(text.begin(), text.end())); }

}  // namespace

VEMRA_FUZZ_SEEDS(objectlist) {
    const auto& demo = datagen::DemoObjects();
    seeds.Input("demo-text", Text(datagen::BuildObjectListText(demo)));
    seeds.Input("demo-binary", Tagged(1, datagen::BuildObjectListBinary(demo)));
    const std::map<int32_t, datagen::ObjectListEntry> small = {
        {1, {"first", {}}}, {7, {"seventh", {1}}}, {32767, {"last", {1, 7}}}};
    seeds.Input("small-text", Text(datagen::BuildObjectListText(small)));
    seeds.Input("small-binary", Tagged(1, datagen::BuildObjectListBinary(small)));
    seeds.Word("line-end", std::string_view("\r\n"));
    seeds.Word32("record-size", 132);
}
