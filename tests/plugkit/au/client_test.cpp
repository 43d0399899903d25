// The AU client's host command: gestures become Audio Unit parameter events
// through the bound notify function.
#include "plugkit/au/client.h"

#include <gtest/gtest.h>

#include <vector>

#include "platformlib/carbon/audiounit.h"
#include "tests/support/testclient.h"

using namespace plugkit;

namespace {

struct Posted {
    void* listener;
    void* object;
    platformlib::AudioUnitEvent event;
};
std::vector<Posted> posted;

platformlib::OSStatus recordingNotify(void* listener, void* object, const platformlib::AudioUnitEvent* event)
{
    posted.push_back({listener, object, *event});
    return 0;
}

class AuClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        posted.clear();
        platformlib::AUEventListenerNotify = &recordingNotify;
    }
    void TearDown() override { platformlib::AUEventListenerNotify = nullptr; }
};

} // namespace

TEST(AuRecords, LayoutAsThePlatformDeclaresIt)
{
    const bool wide = sizeof(void*) == 8;
    EXPECT_EQ(sizeof(platformlib::AudioUnitEvent), wide ? 32u : 20u);
    EXPECT_EQ(offsetof(platformlib::AudioUnitEvent, mArgument), wide ? 8u : 4u);
    EXPECT_EQ(sizeof(platformlib::AudioUnitParameter), wide ? 24u : 16u);
}

TEST_F(AuClient, ADragPostsBeginChangesAndEnd)
{
    int unit = 0;
    AUClient au(createObject<plugkit_test::TestClient>(), &unit, DawKind::logic);
    IHostCommand* command = au.client()->hostCommand();
    ASSERT_EQ(command, &au);
    command->beginEdit(1);
    command->automate(1, 0.25f);
    command->automate(1, 0.75f);
    command->endEdit(1);

    const uint32_t types[] = {1, 0, 0, 2};
    ASSERT_EQ(posted.size(), 4u);
    for (size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].listener, nullptr);
        EXPECT_EQ(posted[i].object, nullptr);
        EXPECT_EQ(posted[i].event.mEventType, types[i]);
        EXPECT_EQ(posted[i].event.mArgument.mAudioUnit, &unit);
        EXPECT_EQ(posted[i].event.mArgument.mParameterID, 1u);
        EXPECT_EQ(posted[i].event.mArgument.mScope, 0u);
        EXPECT_EQ(posted[i].event.mArgument.mElement, 0u);
    }
    EXPECT_FALSE(command->askHostResize(600, 300));
    EXPECT_FALSE(command->askHostResize(0, 0));
    EXPECT_EQ(command->hostKind(), DawKind::logic);
}

TEST_F(AuClient, EventsNameTheSecondInstanceWhenTheFirstIsMissing)
{
    int second = 0;
    AUClient au(createObject<plugkit_test::TestClient>(), nullptr, DawKind::unknown);
    au.setSecondInstance(&second);
    au.beginEdit(0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event.mArgument.mAudioUnit, &second);
    EXPECT_EQ(posted[0].event.mArgument.mParameterID, 0u);
}

TEST_F(AuClient, NothingIsPostedWhileNotifyIsUnbound)
{
    platformlib::AUEventListenerNotify = nullptr;
    int unit = 0;
    AUClient au(createObject<plugkit_test::TestClient>(), &unit, DawKind::unknown);
    au.beginEdit(0);
    au.automate(0, 0.5f);
    au.endEdit(0);
    EXPECT_TRUE(posted.empty());
}

TEST_F(AuClient, DefaultConstructedDestroysCleanly)
{
    auto* au = createObject<AUClient>();
    EXPECT_EQ(au->client(), nullptr);
    EXPECT_EQ(au->hostKind(), DawKind::unknown);
    destroyObject(au);
}
