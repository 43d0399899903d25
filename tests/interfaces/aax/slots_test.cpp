// The slot numbers of our AAX and ACF declarations against the published
// slots. A virtual member pointer of this compiler holds 1 + the byte offset
// of the function's entry in the table.

#include "interfaces/aax/aax.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace aax;

namespace {

// Checks that each virtual method declared in the AAX and ACF interface headers sits at an
// expected table slot. slotOf copies a virtual member-function pointer into two pointer-sized
// words and turns the first word into a slot index. The SLOT macro wraps one such check in a gtest
// expectation labelled with the class and method. The tests cover the base ACF interfaces, the
// host-side interfaces, the plugin-side interfaces, and two host classes whose tables begin with a
// destructor slot.
template <class F>
int slotOf(F member)
{
    // A member pointer of any other width would not have the two-word layout decoded below, so it
    // stops the build instead of yielding a wrong slot.
    static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t words[2];
    // memcpy reads the member pointer's bytes without casting it to an unrelated type; only the
    // first word is used and the second is ignored.
    std::memcpy(words, &member, sizeof words);
    // Example with 8-byte pointers: an entry at byte 24 is stored as 25, and (25 - 1) / 8 gives
    // slot 3.
    return int((words[0] - 1) / ptrdiff_t(sizeof(void*)));
}

// The do/while(0) makes the macro act as one statement after an if, and SCOPED_TRACE puts
// "cls::method" on any failure inside the block, so a mismatch names the method that moved.
#define SLOT(cls, method, expected)                                                                                    \
    do {                                                                                                               \
        SCOPED_TRACE(#cls "::" #method);                                                                               \
        EXPECT_EQ(slotOf(&cls::method), expected);                                                                     \
    } while (0)

// The three unknown-interface methods fill slots 0 to 2, so each derived interface's own methods
// begin at 3; a jump such as CreateComponent at 3 and EnumDefinitions at 7 means slots 4 to 6 hold
// methods not checked here.
TEST(AaxSlots, AcfBase)
{
    SLOT(IACFUnknown, QueryInterface, 0);
    SLOT(IACFUnknown, AddRef, 1);
    SLOT(IACFUnknown, Release, 2);
    SLOT(IACFComponentFactory, CreateComponent, 3);
    SLOT(IACFComponentFactory, EnumDefinitions, 7);
    SLOT(IACFPluginDefinition, InitializePlugin, 6);
    SLOT(IACFComponentDefinition, InitializeComponent, 6);
}

// Every _V2 or _V3 method is expected at a slot beyond all those checked for the interface it
// extends, for example AddTemporaryData at 19 after AddMeters at 18, so a versioned interface only
// appends to its base's table.
TEST(AaxSlots, HostInterfaces)
{
    SLOT(AAX_IACFCollection, AddEffect, 7);
    SLOT(AAX_IACFCollection, SetManufacturerName, 8);
    SLOT(AAX_IACFCollection, AddPackageName, 9);
    SLOT(AAX_IACFCollection, SetPackageVersion, 10);
    SLOT(AAX_IACFCollection, SetProperties, 11);
    SLOT(AAX_IACFEffectDescriptor, AddComponent, 3);
    SLOT(AAX_IACFEffectDescriptor, AddName, 4);
    SLOT(AAX_IACFEffectDescriptor, AddCategory, 5);
    SLOT(AAX_IACFEffectDescriptor, AddProcPtr, 7);
    SLOT(AAX_IACFEffectDescriptor, AddMeterDescription, 10);
    SLOT(AAX_IACFEffectDescriptor_V2, AddControlMIDINode, 11);
    SLOT(AAX_IACFComponentDescriptor, Clear, 3);
    SLOT(AAX_IACFComponentDescriptor, AddAudioIn, 5);
    SLOT(AAX_IACFComponentDescriptor, AddAudioOut, 6);
    SLOT(AAX_IACFComponentDescriptor, AddAudioBufferLength, 7);
    SLOT(AAX_IACFComponentDescriptor, AddPrivateData, 13);
    SLOT(AAX_IACFComponentDescriptor, AddMIDINode, 15);
    SLOT(AAX_IACFComponentDescriptor, AddProcessProc_Native, 16);
    SLOT(AAX_IACFComponentDescriptor, AddProcessProc_TI, 17);
    SLOT(AAX_IACFComponentDescriptor, AddMeters, 18);
    SLOT(AAX_IACFComponentDescriptor_V2, AddTemporaryData, 19);
    SLOT(AAX_IACFComponentDescriptor_V3, AddProcessProc, 20);
    SLOT(AAX_IACFPropertyMap, GetProperty, 3);
    SLOT(AAX_IACFPropertyMap, AddProperty, 4);
    SLOT(AAX_IACFPropertyMap, RemoveProperty, 5);
    SLOT(AAX_IACFPropertyMap_V2, AddPropertyWithIDArray, 6);
    SLOT(AAX_IACFPropertyMap_V2, GetPropertyWithIDArray, 7);
    SLOT(AAX_IACFPropertyMap_V3, GetProperty64, 8);
    SLOT(AAX_IACFPropertyMap_V3, AddProperty64, 9);
    SLOT(AAX_IACFController, GetEffectID, 3);
    SLOT(AAX_IACFController, GetSampleRate, 4);
    SLOT(AAX_IACFController, GetInputStemFormat, 5);
    SLOT(AAX_IACFController, GetOutputStemFormat, 6);
    SLOT(AAX_IACFController, SetSignalLatency, 10);
    SLOT(AAX_IACFController, GetNextMIDIPacket, 19);
    SLOT(AAX_IACFController_V2, SendNotification, 20);
    SLOT(AAX_IACFController_V2, GetHostName, 23);
    SLOT(AAX_IACFController_V3, GetIsAudioSuite, 25);
    SLOT(AAX_IACFTransport, GetCurrentTempo, 3);
    SLOT(AAX_IACFTransport, IsTransportPlaying, 5);
    SLOT(AAX_IACFTransport, GetCurrentNativeSampleLocation, 8);
    SLOT(AAX_IACFTransport, GetCurrentTicksPerBeat, 12);
    SLOT(AAX_IACFTransport_V2, IsMetronomeEnabled, 16);
    SLOT(AAX_IACFViewContainer, GetType, 3);
    SLOT(AAX_IACFViewContainer, GetPtr, 4);
    SLOT(AAX_IACFViewContainer, SetViewSize, 6);
    SLOT(AAX_IACFViewContainer, HandleParameterMouseUp, 9);
    SLOT(AAX_IACFViewContainer_V2, HandleMultipleParametersMouseUp, 12);
    SLOT(AAX_IACFAutomationDelegate, RegisterParameter, 3);
    SLOT(AAX_IACFAutomationDelegate, UnregisterParameter, 4);
    SLOT(AAX_IACFAutomationDelegate, PostSetValueRequest, 5);
    SLOT(AAX_IACFAutomationDelegate, PostTouchRequest, 7);
    SLOT(AAX_IACFAutomationDelegate, PostReleaseRequest, 8);
    SLOT(AAX_IACFAutomationDelegate, GetTouchState, 9);
    SLOT(AAX_IACFHostServices, Assert, 3);
    SLOT(AAX_IACFHostServices, Trace, 4);
    SLOT(AAX_IACFHostServices_V2, StackTrace, 5);
}

// One method added, removed or reordered in the middle of an interface shifts every later entry,
// so these checks fail for all methods after the change and not only the one that moved.
TEST(AaxSlots, PluginInterfaces)
{
    SLOT(AAX_IACFEffectParameters_V3, Initialize, 3);
    SLOT(AAX_IACFEffectParameters_V3, GetNumberOfParameters, 6);
    SLOT(AAX_IACFEffectParameters_V3, GetParameterName, 10);
    SLOT(AAX_IACFEffectParameters_V3, GetParameterIDFromIndex, 18);
    SLOT(AAX_IACFEffectParameters_V3, GetParameterValueFromString, 20);
    SLOT(AAX_IACFEffectParameters_V3, SetParameterNormalizedValue, 24);
    SLOT(AAX_IACFEffectParameters_V3, UpdateParameterNormalizedValue, 29);
    SLOT(AAX_IACFEffectParameters_V3, ResetFieldData, 32);
    SLOT(AAX_IACFEffectParameters_V3, SetChunk, 37);
    SLOT(AAX_IACFEffectParameters_V3, CompareActiveChunk, 38);
    SLOT(AAX_IACFEffectParameters_V3, GetNumberOfChanges, 39);
    SLOT(AAX_IACFEffectParameters_V3, DoMIDITransfers, 44);
    SLOT(AAX_IACFEffectParameters_V3, RenderAudio_Hybrid, 45);
    SLOT(AAX_IACFEffectParameters_V3, UpdateControlMIDINodes, 47);
    SLOT(AAX_IACFEffectParameters_V3, GetCurveDataDisplayRange, 49);
    SLOT(AAX_IACFEffectGUI, Initialize, 3);
    SLOT(AAX_IACFEffectGUI, SetViewContainer, 6);
    SLOT(AAX_IACFEffectGUI, GetViewSize, 7);
    SLOT(AAX_IACFEffectGUI, GetCustomLabel, 11);
    SLOT(AAX_IACFEffectGUI, SetControlHighlightInfo, 12);
}

// The host's string and MIDI node in the host compiler's layout: one slot for
// the destructor, so Length is at byte 8, Get at 24, Set at 32, and the node's
// buffer at 8.
TEST(AaxSlots, HostClassesInTheHostCompilersLayout)
{
    // Slot 1 here means the member pointer held 9: byte offset 8 plus one, divided by 8.
    SLOT(AAX_IString, Length, 1);
    SLOT(AAX_IString, MaxLength, 2);
    SLOT(AAX_IString, Get, 3);
    SLOT(AAX_IString, Set, 4);
    SLOT(AAX_IString, assignText, 5);
    SLOT(AAX_IString, assignString, 6);
    SLOT(AAX_IMIDINode, GetNodeBuffer, 1);
    SLOT(AAX_IMIDINode, PostMIDIPacket, 2);
    SLOT(AAX_IMIDINode, GetTransport, 3);
}

} // namespace
