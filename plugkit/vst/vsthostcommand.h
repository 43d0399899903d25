#pragma once
// The VST2 side of IHostCommand: gestures, automation, resize requests and the
// host's identity, each as one call of the host's audioMaster callback.

#include "interfaces/vst2/aeffect.h"
#include "plugkit/client/client.h"
#include "plugkit/client/daw.h"

#include <cstdint>

namespace plugkit {

class VSTHostFromClientPOV : public IHostCommand {
public:
    VSTHostFromClientPOV(vst2::AEffect* effect, vst2::audioMasterCallback hostCallback);

    void beginEdit(int32_t parameterIndex) override;
    void automate(int32_t parameterIndex, float normalizedValue) override;
    void endEdit(int32_t parameterIndex) override;
    bool askHostResize(int32_t width, int32_t height) override;
    DawKind hostKind() override;

    // One call of the host callback for this instance, inside the
    // floating-point guard.
    intptr_t callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

private:
    vst2::AEffect* effect_;
    vst2::audioMasterCallback hostCallback_;
    char productName_[96];
};

} // namespace plugkit
