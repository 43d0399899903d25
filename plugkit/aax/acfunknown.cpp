/*
 * Gives host-facing objects one shared atomic reference count. Each face's first three slots go
 * through outer_ to PrivateUnknown, which forwards to the owner's inner methods. The last Release
 * runs beforeDeletion, then deleteThis, and every construction and destruction moves a
 * process-wide live counter.
 */
#include "plugkit/aax/acfunknown.h"

namespace plugkit {

namespace {

std::atomic<int32_t> liveObjects{0};

} // namespace

aax::ACFRESULT PrivateUnknown::QueryInterface(const aax::acfIID& iid, void** out)
{
    return owner_->innerQueryInterface(iid, out);
}

uint32_t PrivateUnknown::AddRef()
{
    return owner_->innerAddRef();
}

uint32_t PrivateUnknown::Release()
{
    return owner_->innerRelease();
}

CACFUnknown::CACFUnknown() : outer_(&privateUnknown_), privateUnknown_(this)
{
    liveObjects.fetch_add(1);
}

CACFUnknown::~CACFUnknown()
{
    liveObjects.fetch_sub(1);
}

aax::ACFRESULT CACFUnknown::innerQueryInterface(const aax::acfIID& iid, void** out)
{
    if (out == nullptr)
        return aax::kAcfNoInterface;
    *out = nullptr;
    // Identity queries always yield the private unknown, so the pointer is the same whichever face
    // was asked.
    void* face = aax::sameUid(iid, aax::IID_IACFUnknown) ? &privateUnknown_ : interfaceFace(iid);
    if (face == nullptr)
        return aax::kAcfNoInterface;
    *out = face;
    innerAddRef();
    return aax::kAcfOk;
}

uint32_t CACFUnknown::innerAddRef()
{
    return uint32_t(referenceCount_.fetch_add(1) + 1);
}

uint32_t CACFUnknown::innerRelease()
{
    // fetch_sub returns the old count, so an old count of 1 gives 0 and deletes the object.
    int32_t count = referenceCount_.fetch_sub(1) - 1;
    if (count == 0) {
        beforeDeletion();
        deleteThis();
    }
    return uint32_t(count);
}

int32_t liveAcfObjectCount()
{
    return liveObjects.load();
}

} // namespace plugkit
