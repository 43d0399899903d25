#pragma once
// The host applications the plug-in tells apart (DawKind) and their
// identification from a host's product or application name.
#include <cstdint>

namespace plugkit {

// The host application, as far as the plug-in cares to know it.
enum class DawKind : int32_t {
    unknown = 0,
    reaper = 1,
    protools = 2,
    cubase = 3,
    nuendo = 4,
    cakewalk = 5,
    fruity = 7,
    samplitude = 8,
    live = 9,
    melodyne = 12,
    vstmanlib = 13,
    aulab = 14,
    forte = 15,
    chainer = 16,
    audition = 17,
    orion = 18,
    sawstudio = 20,
    logic = 21,
    garageband = 22,
    digital = 23,
    standalone = 24,
    audiomulch = 25,
    presonus = 26,
    vst3plugintesthost = 27,
    ardour = 28,
};

// Classifies a host from its product or application name (zero-terminated):
// the first of a fixed list of names found in it as a case-sensitive substring.
// A null text is unknown.
DawKind identifyHost(const char* hostName);

} // namespace plugkit
