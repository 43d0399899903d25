#pragma once
#include "dspkit/filter/biquad.h"

namespace dspkit {

// Second-order Linkwitz-Riley low-pass (12 dB per octave), bilinear
// transform with the cutoff pre-warped.
template <class T>
class LinkwitzRileyLP : public BiQuad<T> {
public:
    void computeCoefficients() override;
};

extern template class LinkwitzRileyLP<float>;

} // namespace dspkit
