#include "plugkit/vst/vsthostcommand.h"

#include "plugkit/core/fpcontrol.h"

#include <cstring>

namespace plugkit {

VSTHostFromClientPOV::VSTHostFromClientPOV(vst2::AEffect* effect, vst2::audioMasterCallback hostCallback)
    : effect_(effect), hostCallback_(hostCallback)
{
    std::memset(productName_, 0, sizeof productName_);
}

intptr_t VSTHostFromClientPOV::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (hostCallback_ == nullptr)
        return 0;
    HostCallGuard guard;
    return hostCallback_(effect_, opcode, index, value, ptr, opt);
}

void VSTHostFromClientPOV::beginEdit(int32_t parameterIndex)
{
    callHost(vst2::audioMasterBeginEdit, parameterIndex, 0, nullptr, 0.0f);
}

void VSTHostFromClientPOV::automate(int32_t parameterIndex, float normalizedValue)
{
    callHost(vst2::audioMasterAutomate, parameterIndex, 0, nullptr, normalizedValue);
}

void VSTHostFromClientPOV::endEdit(int32_t parameterIndex)
{
    callHost(vst2::audioMasterEndEdit, parameterIndex, 0, nullptr, 0.0f);
}

bool VSTHostFromClientPOV::askHostResize(int32_t width, int32_t height)
{
    return callHost(vst2::audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

DawKind VSTHostFromClientPOV::hostKind()
{
    // The host writes at most 64 bytes by the standard; the buffer is zeroed
    // first and its last byte forced to zero, so a host that writes nothing or
    // forgets the terminator still leaves a text that ends inside it.
    std::memset(productName_, 0, sizeof productName_);
    intptr_t answer = callHost(vst2::audioMasterGetProductString, 0, 0, productName_, 0.0f);
    productName_[sizeof productName_ - 1] = 0;
    return identifyHost(answer == 1 ? productName_ : "unknown");
}

} // namespace plugkit
