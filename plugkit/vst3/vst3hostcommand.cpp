#include "plugkit/vst3/vst3hostcommand.h"

#include "plugkit/vst3/vst3client.h"

namespace plugkit {

// The client's parameter indices are the parameters' VST3 identifiers. The
// host's answers are not examined; without a handler nothing is sent.

void VST3HostCommand::beginEdit(int32_t parameterIndex)
{
    if (vst3::IComponentHandler* handler = owner_->componentHandler())
        handler->beginEdit(vst3::ParamID(parameterIndex));
}

void VST3HostCommand::automate(int32_t parameterIndex, float normalizedValue)
{
    if (vst3::IComponentHandler* handler = owner_->componentHandler())
        handler->performEdit(vst3::ParamID(parameterIndex), double(normalizedValue));
}

void VST3HostCommand::endEdit(int32_t parameterIndex)
{
    if (vst3::IComponentHandler* handler = owner_->componentHandler())
        handler->endEdit(vst3::ParamID(parameterIndex));
}

bool VST3HostCommand::askHostResize(int32_t, int32_t)
{
    return false;
}

DawKind VST3HostCommand::hostKind()
{
    return owner_->hostKind();
}

} // namespace plugkit
