#pragma once
// The reference-counted base of the objects the AAX adapter hands to its host,
// its non-delegating unknown, and the process-wide count of live objects that
// tells the host whether the DLL may be unloaded.

#include "interfaces/aax/aax.h"

#include <atomic>
#include <cstdint>

namespace plugkit {

class CACFUnknown;

// The object's own IACFUnknown: every interface face forwards its first three
// slots here, so the object has one reference count whichever face the host
// holds.
class PrivateUnknown final : public aax::IACFUnknown {
public:
    explicit PrivateUnknown(CACFUnknown* owner) : owner_(owner) {}
    aax::ACFRESULT QueryInterface(const aax::acfIID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

private:
    CACFUnknown* owner_;
};

// Starts with count 0; the host's first AddRef makes it 1 and its last
// Release destroys the object. Counts change only atomically, so the host may
// AddRef and Release from any thread.
class CACFUnknown {
public:
    CACFUnknown();
    virtual ~CACFUnknown();
    CACFUnknown(const CACFUnknown&) = delete;
    CACFUnknown& operator=(const CACFUnknown&) = delete;

    // Runs just before the object is deleted by its last Release.
    virtual void beforeDeletion() {}
    // destroyObject of the complete object.
    virtual void deleteThis() = 0;
    // Writes null to out, then answers IACFUnknown with the private unknown
    // and any other identifier with the face interfaceFace gives (each with a
    // reference); anything else is refused with 0x80000004. A null out pointer
    // is refused without writing.
    virtual aax::ACFRESULT innerQueryInterface(const aax::acfIID& iid, void** out);
    // The object's face for iid, or null; the base class has none.
    virtual void* interfaceFace(const aax::acfIID& iid) { return nullptr; }
    virtual uint32_t innerAddRef();
    // Returns the decremented count; at 0 the object is deleted.
    virtual uint32_t innerRelease();

    aax::IACFUnknown* privateUnknown() { return &privateUnknown_; }
    int32_t referenceCount() const { return referenceCount_.load(std::memory_order_relaxed); }

protected:
    // Used by the faces' first three slots.
    aax::ACFRESULT outerQueryInterface(const aax::acfIID& iid, void** out) { return outer_->QueryInterface(iid, out); }
    uint32_t outerAddRef() { return outer_->AddRef(); }
    uint32_t outerRelease() { return outer_->Release(); }

private:
    std::atomic<int32_t> referenceCount_{0};
    aax::IACFUnknown* outer_;
    PrivateUnknown privateUnknown_;
};

// The number of CACFUnknown objects alive in the process.
int32_t liveAcfObjectCount();

} // namespace plugkit
