#pragma once
// What every object the VST3 adapter hands to a host shares: its reference
// count and the checks and answer of queryInterface.

#include "interfaces/vst3/base.h"

#include <atomic>
#include <cstdint>

namespace plugkit {

// One object's reference count: 1 at creation, changed atomically.
class ReferenceCount {
public:
    uint32_t add() { return count_.fetch_add(1) + 1; }
    // The count after this release, read before the object may be gone; the
    // caller destroys the object when it is 0.
    uint32_t drop() { return count_.fetch_sub(1) - 1; }

private:
    std::atomic<uint32_t> count_{1};
};

// The start of every queryInterface: null pointers are kInvalidArgument, and
// obj is cleared before anything else. kResultOk lets the query go on.
vst3::tresult checkQuery(const vst3::TUID iid, void** obj);

// The end of every queryInterface: the face found (null: kNoInterface) goes
// into obj with one more reference.
vst3::tresult answerQuery(vst3::FUnknown* face, void** obj);

} // namespace plugkit
