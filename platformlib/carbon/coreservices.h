#pragma once
// CoreServicesLoader: binds the Component Manager functions of Core Services.
#include "plugkit/core/sharedlib.h"

namespace platformlib {

// Bound by CoreServicesLoader; kept, not called by the framework.
extern plugkit::PlatformFunction SetComponentInstanceStorage;
extern plugkit::PlatformFunction GetComponentInstanceStorage;
extern plugkit::PlatformFunction GetComponentInfo;

class CoreServicesLoader : public plugkit::SharedLibLoader {
public:
    bool bindSymbols() override { return bindTable(symbols()); }
    static plugkit::SymbolTable symbols();
};

} // namespace platformlib
