/*
 * Derives the high-pass coefficients from prepareDesign's wc, k and d, with b0 = k²/d, b1 = -2 b0
 * and b2 = b0. It writes them straight into the core and leaves wet, dry and the sections flag as
 * they are.
 */
#include "dspkit/filter/highpass.h"

namespace dspkit {

template <class T>
void LinkwitzRileyHP<T>::computeCoefficients()
{
    this->prepareDesign();
    const float wc = this->wc_;
    const float k = this->k_;
    const float d = this->d_;
    const float b0 = k * k / d;
    const float b1 = -2.0f * b0;
    const float a1 = (2.0f * (wc * wc) - 2.0f * (k * k)) / d;
    const float a2 = ((k * k - 2.0f * k * wc) + wc * wc) / d;
    this->core_.b0 = b0;
    this->core_.b1 = b1;
    this->core_.b2 = b0;
    this->core_.a1 = a1;
    this->core_.a2 = a2;
}

template class LinkwitzRileyHP<float>;

} // namespace dspkit
