/*
 * Shared steps of queryInterface: checkQuery rejects null arguments and clears obj, and
 * answerQuery stores the face found with one more reference, or reports kNoInterface.
 */
#include "plugkit/vst3/unknown.h"

namespace plugkit {

using namespace vst3;

tresult checkQuery(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    return iid != nullptr ? kResultOk : kInvalidArgument;
}

tresult answerQuery(FUnknown* face, void** obj)
{
    if (face == nullptr)
        return kNoInterface;
    *obj = face;
    face->addRef();
    return kResultOk;
}

} // namespace plugkit
