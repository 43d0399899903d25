/*
 * Classifies a host by scanning a fixed table of name fragments in order and returning the kind of
 * the first fragment that occurs anywhere in the given text. The match is case-sensitive, and a
 * null text or no match gives unknown.
 */
#include "plugkit/client/daw.h"

#include <cstring>

namespace plugkit {

namespace {

// One table entry: a zero-terminated fragment and the kind it stands for.
struct HostName {
    const char* text;
    DawKind kind;
};

// Searched in this order; the first match wins.
constexpr HostName kHostNames[] = {
    {"reaper", DawKind::reaper},
    {"cubase", DawKind::cubase},
    {"nuendo", DawKind::nuendo},
    {"cakewalk", DawKind::cakewalk},
    {"samplitude", DawKind::samplitude},
    {"fruity", DawKind::fruity},
    {"live", DawKind::live},
    {"melodyne", DawKind::melodyne},
    {"vstmanlib", DawKind::vstmanlib},
    {"aulab", DawKind::aulab},
    {"garageband", DawKind::garageband},
    {"forte", DawKind::forte},
    {"chainer", DawKind::chainer},
    {"audition", DawKind::audition},
    {"orion", DawKind::orion},
    {"sawstudio", DawKind::sawstudio},
    {"logic", DawKind::logic},
    {"digital", DawKind::digital},
    {"audiomulch", DawKind::audiomulch},
    {"presonus", DawKind::presonus},
    {"vst3plugintesthost", DawKind::vst3plugintesthost},
    {"protools", DawKind::protools},
    {"ardour", DawKind::ardour},
    {"standalone", DawKind::standalone},
};

} // namespace

DawKind identifyHost(const char* hostName)
{
    if (hostName == nullptr)
        return DawKind::unknown;
    // Because the table is scanned in order, a text containing several fragments takes the
    // earliest entry. For example, "reaper live" gives reaper, since reaper comes before live.
    for (const HostName& h : kHostNames)
        if (std::strstr(hostName, h.text) != nullptr)
            return h.kind;
    return DawKind::unknown;
}

} // namespace plugkit
