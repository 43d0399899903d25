/*
 * Checks identifyHost, which maps a host's product text to a DawKind by searching for substrings
 * in a fixed order, so the kind that comes first in that order wins wherever its word sits in the
 * text. Matching is case-sensitive, and a match may sit inside another word. Text that matches
 * nothing, including empty or null text, gives unknown.
 */
#include "plugkit/client/daw.h"

#include <gtest/gtest.h>

using plugkit::DawKind;
using plugkit::identifyHost;

TEST(IdentifyHost, ProductStringsToKinds)
{
    struct Case {
        const char* text;
        DawKind kind;
    };
    const Case cases[] = {
        {"reaper64", DawKind::reaper},
        {"REAPER", DawKind::unknown}, // case-sensitive
        {"", DawKind::unknown},
        {"some host", DawKind::unknown},
        {"fruity live", DawKind::fruity},   // fruity is searched before live
        {"oliveoil", DawKind::live},        // substring inside another word
        {"nuendo cubase", DawKind::cubase}, // cubase first, whatever the position
        {"cakewalk", DawKind::cakewalk},
        {"samplitude", DawKind::samplitude},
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
        {"digital performer", DawKind::digital},
        {"audiomulch", DawKind::audiomulch},
        {"presonus studio one", DawKind::presonus},
        {"vst3plugintesthost", DawKind::vst3plugintesthost},
        {"protools", DawKind::protools},
        {"ardour", DawKind::ardour},
        {"standalone", DawKind::standalone},
        {"garageband logic", DawKind::garageband}, // garageband precedes logic in the search order
        {"ardour protools", DawKind::protools},    // protools precedes ardour
        {"standalone live", DawKind::live},
    };
    // Each failure prints its text in quotes, so an empty string still shows.
    for (const Case& c : cases)
        EXPECT_EQ(identifyHost(c.text), c.kind) << '"' << c.text << '"';
    EXPECT_EQ(identifyHost(nullptr), DawKind::unknown);
}
