/*
 * Derives the low-pass design and stores it through storeDesign, so that the filter runs as two
 * first-order sections.
 */
#include "dspkit/filter/lowpass.h"

namespace dspkit {

template <class T>
void LinkwitzRileyLP<T>::computeCoefficients()
{
    this->prepareDesign();
    const float wc = this->wc_;
    const float k = this->k_;
    const float d = this->d_;
    // Here d equals (k + wc)², so b0 = g0², a2 = pole² and a1 = -2 pole, which makes the biquad
    // exactly the squared section.
    const float b0 = wc * wc / d;
    const float b1 = 2.0f * b0;
    const float a1 = (2.0f * (wc * wc) - 2.0f * (k * k)) / d;
    const float a2 = ((k * k - 2.0f * k * wc) + wc * wc) / d;
    // The section: g0 (1 + z^-1) / (1 - pole z^-1), squared.
    const float g0 = wc / (k + wc);
    const float pole = (k - wc) / (k + wc);
    this->storeDesign(b0, b1, a1, a2, g0, g0, pole);
}

template class LinkwitzRileyLP<float>;

} // namespace dspkit
