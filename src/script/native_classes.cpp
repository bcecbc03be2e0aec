#include "script/native_classes.h"

#include <cstring>

#include "script/core_base.h"
#include "script/message_channel.h"
#include "script/script_dispatcher.h"
#include "script/script_values.h"

namespace qel {

NativeScriptType* CreateNativeClassType(const NativeTypeRow& row) {
    const char* c = row.className;
    auto is = [&](const char* name) { return c && std::strcmp(c, name) == 0; };
    if (is("NsCoreBase")) return new NsCoreBaseType(row.package, row.name);
    if (is("NsGameBase")) return new NsGameBaseType(row.package, row.name);
    if (is("NsGameGlobalsBase")) return new NsGameGlobalsBaseType(row.package, row.name);
    if (is("NsUnit")) return new NsUnitType(row.package, row.name);
    if (is("NsInstance")) return new NsInstanceType(row.package, row.name);
    if (is("NsDispatcherBase")) return new NsDispatcherBaseType(row.package, row.name);
    if (is("NtVector")) return new NtVectorScriptType(row.package, row.name, false);
    if (is("NtRotation")) return new NtVectorScriptType(row.package, row.name, true);
    if (is("NtPosition")) return new NtPositionScriptType(row.package, row.name);
    if (is("NtMessageChannel")) return new NtMessageChannelScriptType(row.package, row.name);
    return nullptr;
}

}  // namespace qel
