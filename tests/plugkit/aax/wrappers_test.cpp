// The host-interface wrappers: answers without a host object, the versions of
// the host controller held and given back, pointer properties kept on the
// plug-in side, and the copy of a property map.

#include "aaxfixture.h"
#include "plugkit/aax/aaxwrappers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace aaxtest;

namespace {

// Wrappers built without a host object return -20004 or -20009 from each call. A hostless property
// map returns 0 from GetProperty and leaves the value untouched.
TEST(AaxWrappers, WithoutAHostObjectEveryCallAnswersItsCode)
{
    plugkit::AAX_VEffectDescriptor descriptor(nullptr);
    EXPECT_EQ(descriptor.AddName("x"), -20004);
    EXPECT_EQ(descriptor.AddComponent(nullptr), -20004);
    EXPECT_EQ(descriptor.AddControlMIDINode(0, 0, "x", 0), -20009);
    // Methods that return objects or plain values answer nullptr or 0 instead of an error code.
    EXPECT_EQ(descriptor.NewPropertyMap(), nullptr);

    plugkit::AAX_VViewContainer view(nullptr);
    EXPECT_EQ(view.GetPtr(), nullptr);
    EXPECT_EQ(view.GetType(), 0);
    EXPECT_EQ(view.GetModifiers(nullptr), -20009);

    plugkit::AAX_VPropertyMap map;
    int32_t value = 3;
    EXPECT_EQ(map.GetProperty(13, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(map.AddProperty(13, 1), -20004);
    EXPECT_EQ(map.AddPropertyWithIDArray(13, nullptr, 0), -20009);

    plugkit::AAX_VController controller(nullptr);
    float rate = 1.0f;
    EXPECT_EQ(controller.GetSampleRate(&rate), -20004);
    int64_t stamp = 9;
    // The timestamp is cleared to 0 even though the call fails, so callers never read the stale 9.
    EXPECT_EQ(controller.GetCurrentAutomationTimestamp(&stamp), -20009);
    EXPECT_EQ(stamp, 0);
    EXPECT_EQ(controller.SendNotification(1), -20009);

    plugkit::AAX_VTransport transport(nullptr);
    double tempo = 0.0;
    EXPECT_EQ(transport.GetCurrentTempo(&tempo), -20004);
    EXPECT_EQ(transport.IsMetronomeEnabled(nullptr), -20009);

    plugkit::AAX_VAutomationDelegate delegate;
    EXPECT_EQ(delegate.PostTouchRequest("0"), -20004);

    plugkit::AAX_VHostServices services(nullptr);
    EXPECT_EQ(services.Assert("f", 1, "n"), -20004);
    EXPECT_EQ(services.StackTrace(0, 0, "m"), -20009);

    plugkit::AAX_VComponentDescriptor component(nullptr);
    EXPECT_EQ(component.AddAudioIn(0), -20004);
    EXPECT_EQ(component.AddTemporaryData(0, 4), -20009);
    EXPECT_EQ(component.AddProcessProc(nullptr, nullptr, 0), -20004);
}

// The controller wrapper holds the host controller in every version the host
// offers, reaches the later versions' methods through them, answers for those
// it was not given, and gives back every reference it took.
TEST(AaxWrappers, ControllerHoldsTheVersionsTheHostOffersAndGivesThemBack)
{
    // When the later versions are offered, the wrapper holds three controller references and the
    // later methods succeed. Otherwise it holds one, those methods return -20009, and their
    // outputs keep -1.
    for (bool later : {true, false}) {
        SCOPED_TRACE(later ? "second and third versions offered" : "first version only");
        Host host;
        Controller* c = host.makeController();
        c->answerLaterControllers = later;
        {
            plugkit::AAX_VController controller(asUnknown(&c->controller));
            // One reference on the controller for each version held, one on
            // the component factory.
            EXPECT_EQ(c->controller.refs, later ? 3 : 1);
            EXPECT_EQ(c->factory.refs, 1);

            float rate = 0.0f;
            EXPECT_EQ(controller.GetSampleRate(&rate), 0);
            EXPECT_EQ(rate, c->sampleRate);
            int32_t latency = -1;
            EXPECT_EQ(controller.GetHybridSignalLatency(&latency), later ? 0 : -20009);
            EXPECT_EQ(latency, later ? c->hybridLatency : -1);
            int32_t platform = -1;
            EXPECT_EQ(controller.GetPlugInTargetPlatform(&platform), later ? 0 : -20009);
            EXPECT_EQ(platform, later ? c->targetPlatform : -1);
        }
        // Once the wrapper goes out of scope, every controller and factory reference has been
        // released.
        EXPECT_EQ(host.heldReferences(), 0);
    }
}

// Of the identifiers tried, only 36 and 42 are accepted; 35, 43, 0 and -1 return -20009 and are
// not stored. The values stay in the wrapper without any host methods.
TEST(AaxWrappers, PointerPropertiesWithoutTheHostsSixtyFourBitMethods)
{
    plugkit::AAX_VPropertyMap map;
    int anchor = 0;
    const void* got = nullptr;
    EXPECT_FALSE(map.GetPointerProperty(36, &got));
    EXPECT_EQ(map.AddPointerProperty(36, &anchor), 0);
    EXPECT_TRUE(map.GetPointerProperty(36, &got));
    EXPECT_EQ(got, &anchor);
    // A null output pointer makes the lookup fail even for a stored identifier.
    EXPECT_FALSE(map.GetPointerProperty(36, nullptr));
    for (int32_t id : {35, 43, 0, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(map.AddPointerProperty(id, &anchor), -20009);
        EXPECT_FALSE(map.GetPointerProperty(id, &got));
    }
    // A null pointer is a storable value: it reads back as present and null.
    EXPECT_EQ(map.AddPointerProperty(42, nullptr), 0);
    EXPECT_TRUE(map.GetPointerProperty(42, &got));
    EXPECT_EQ(got, nullptr);
}

// The copy keeps only identifiers 10 to 401 inclusive, so 9 and 402 are dropped. Values come
// through unchanged; for example, 56 keeps 112.
TEST(AaxWrappers, DuplicateCopiesIdentifiersTenTo401)
{
    Host host;
    {
        plugkit::AAX_VComponentDescriptor component(asUnknown(host.unknown));
        plugkit::AAX_VPropertyMap* source = component.NewPropertyMap();
        ASSERT_NE(source, nullptr);
        for (int32_t id : {9, 10, 56, 401, 402})
            source->AddProperty(id, id * 2);
        plugkit::AAX_VPropertyMap* copy = component.DuplicatePropertyMap(source);
        ASSERT_NE(copy, nullptr);
        for (int32_t id : {9, 10, 56, 401, 402}) {
            SCOPED_TRACE(id);
            int32_t value = -1;
            bool present = copy->GetProperty(id, &value) != 0;
            EXPECT_EQ(present, id >= 10 && id <= 401);
            if (present) {
                EXPECT_EQ(value, id * 2);
            }
        }
    }
    // Both maps and the component have released their host references by the time the scope ends.
    EXPECT_EQ(host.heldReferences(), 0);
}

} // namespace
