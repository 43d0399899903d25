#pragma once
#include "dspkit/filter/biquad.h"

namespace dspkit {

// Second-order Linkwitz-Riley high-pass (12 dB per octave), bilinear
// transform with the cutoff pre-warped.
template <class T>
class LinkwitzRileyHP : public BiQuad<T> {
public:
    void computeCoefficients() override;
};

extern template class LinkwitzRileyHP<float>;

} // namespace dspkit
