#pragma once
// The VST3 side of IHostCommand: the editor's gestures go to the host's
// component handler as beginEdit, performEdit and endEdit; the host is never
// asked to resize; the host's identity is what initialize found.

#include "plugkit/client/client.h"
#include "plugkit/client/daw.h"

#include <cstdint>

namespace plugkit {

class VST3Client;

class VST3HostCommand : public IHostCommand {
public:
    explicit VST3HostCommand(VST3Client* owner) : owner_(owner) {}

    void beginEdit(int32_t parameterIndex) override;
    void automate(int32_t parameterIndex, float normalizedValue) override;
    void endEdit(int32_t parameterIndex) override;
    bool askHostResize(int32_t width, int32_t height) override;
    DawKind hostKind() override;

private:
    VST3Client* owner_;
};

} // namespace plugkit
